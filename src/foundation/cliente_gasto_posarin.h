// A customer whose tickets are charged to a hotel room, with the hotel's expense article that
// the charge is posted under.
#pragma once

#include <cstdint>
#include <string>

struct TClienteGastoPosarin {
  int32_t Cliente = 0;         // CLIENTE_
  std::string ArticuloGasto;   // the hotel product's expense article code
};
