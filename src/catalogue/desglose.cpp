#include "catalogue/desglose.h"

#include "platform/db/dataset.h"

TDesglose::TDesglose() = default;

TDesglose::~TDesglose() = default;

void TDesglose::Clear() {
  DESGLOSE_ = 1;
  Stocks.clear();
  Nuevo = true;
  Modificado = Cargado = false;
}

void TDesglose::LoadFromDataSet(db::DataSet& data) {
  DESGLOSE_ = data.FieldByName("DESGLOSE_").AsInteger();
  Cargado = true;
  Nuevo = Modificado = false;
}
