// A dated follow-up note on a customer.
#pragma once

#include <string>

#include "platform/date_time.h"

namespace db {
class DataSet;
}
class TCliente;

class TObservacionSeguimiento {
 public:
  // FECHA and OBSERVACIONES, each only when the row has it; the customer is left alone.
  void LoadFromDataSet(db::DataSet& ds);

  TDateTime FECHA;
  std::string OBSERVACIONES;
  TCliente* Cliente = nullptr;  // the owning customer, not owned
};
