// An instalment a customer owes on a sales invoice.
#pragma once

#include "portfolio/vencimiento.h"

class TVencimientoCobro : public TVencimiento {
 public:
  TVencimientoCobro();

  void Clear() override {}
  char GetTipo() const override { return 'C'; }

  char COBRADO = 'N';  // 'S' once collected
};
