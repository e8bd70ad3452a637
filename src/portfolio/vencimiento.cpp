#include "portfolio/vencimiento.h"

#include "platform/db/dataset.h"
#include "portfolio/movimiento_cartera.h"

TVencimiento::TVencimiento() = default;

TVencimiento::~TVencimiento() = default;

int TVencimiento::ClearMovimientos() {
  const int n = static_cast<int>(Movimientos.size());
  Movimientos.clear();
  return n;
}

void TVencimiento::LoadFromDataSet(db::DataSet& data) {
  VENCIMIENTO_ = data.FieldByName("VENCIMIENTO_").AsInteger();
  FECHA = data.FieldByName("FECHA").AsDateTime();
  NUMERO = static_cast<uint16_t>(data.FieldByName("NUMERO").AsInteger());
  CONCEPTO = data.FieldByName("CONCEPTO").AsString();
  IMPORTE = data.FieldByName("IMPORTE").AsDouble();
  TIPOPAGO = data.FieldByName("TIPOPAGO").AsString();
  const std::string estado = data.FieldByName("ESTADO").AsString();
  ESTADO = estado.empty() ? '\0' : estado[0];
  REMESADO = data.FieldByName("REMESADO").AsString() == "S";
  CONTABILIZADO = data.FieldByName("CONTABILIZADO").AsString() == "S";
  REFERENCIA = data.FieldByName("REFERENCIA").AsString();
  DEVUELTO = data.FieldByName("DEVUELTO").AsString() == "S";
  // A movement's own seller, when the row carries one, wins over the due date's.
  if (db::Field* mov = data.FindField("MOV_VENDEDOR_")) {
    if (!mov->IsNull()) VENDEDOR_ = mov->AsString();
  } else if (db::Field* v = data.FindField("VENDEDOR_")) {
    if (!v->IsNull()) VENDEDOR_ = v->AsString();
  }
  Cargado = true;
  Nuevo = false;
  Modificado = false;
}
