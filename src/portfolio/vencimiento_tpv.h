// The due date a ticket or till invoice leaves when it is collected on account: what the
// customer still owes for it.
#pragma once

#include <memory>

#include "portfolio/vencimiento.h"

class TCliente;

class TVencimientoTPV : public TVencimiento {
 public:
  TVencimientoTPV();
  ~TVencimientoTPV() override;

  void Clear() override {}
  char GetTipo() const override { return 'T'; }

  char COBRADO = 'N';  // 'S' once collected
  std::unique_ptr<TCliente> Cliente;
};
