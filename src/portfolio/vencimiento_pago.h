// An instalment owed to a supplier on a purchase invoice.
#pragma once

#include "portfolio/vencimiento.h"

class TVencimientoPago : public TVencimiento {
 public:
  TVencimientoPago();

  void Clear() override {}
  char GetTipo() const override { return 'P'; }

  char PAGADO = 'N';  // 'S' once paid
};
