#include "catalogue/oferta.h"

#include "platform/db/query.h"

std::unique_ptr<TOferta> TOferta::Crear(const std::string& tipo) {
  if (tipo == "XY") return std::make_unique<TOfertaXY>();
  if (tipo == "VOL") return std::make_unique<TOfertaVol>();
  if (tipo == "DTO") return std::make_unique<TOfertaDto>();
  return nullptr;
}

int TOferta::Select(db::Query& q) {
  q.Close();
  // The table name is the kind's own constant, never outside input.
  q.SetSql(std::string("SELECT * FROM ") + TablaTipo() + " WHERE OFERTA_ = :OFERTA_");
  q.ParamByName("OFERTA_").SetInteger(OFERTA_);
  q.Open();
  const int count = q.RecordCount();
  if (count > 0) {
    q.First();
    FECHAINI = q.FieldByName("FECHAINI").AsDateTime();
    HORAINI = q.FieldByName("HORAINI").AsDateTime();
    FECHAFIN = q.FieldByName("FECHAFIN").AsDateTime();
    HORAFIN = q.FieldByName("HORAFIN").AsDateTime();
    DIASEMANA = q.FieldByName("DIASEMANA").AsString();
  }
  q.Close();
  return count;
}
