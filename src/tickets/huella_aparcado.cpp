#include "tickets/huella_aparcado.h"

#include <string>

#include "platform/db/query.h"
#include "tickets/ticket_columnas.h"

namespace {

void Enlazar(db::Query& query, int numero, int serie) {
  query.ParamByName("TICKET_").SetInteger(numero);
  query.ParamByName("SERIE_").SetInteger(serie);
}

}  // namespace

THuellaAparcado THuellaAparcado::Tomar(db::Query& query, int numero, int serie) {
  THuellaAparcado h;
  query.Close();
  query.SetSql(std::string(ticket_columnas::kSelectAparcado).append("WHERE TA.TICKET_ = :TICKET_ AND TA.SERIE_ = :SERIE_"));
  Enlazar(query, numero, serie);
  query.Open();
  if (query.RecordCount() == 0) {
    query.Close();
    return h;
  }
  query.First();
  for (int i = 0; i < query.FieldCount(); ++i) {
    db::Field& f = query.Fields(i);
    h.cabecera_.push_back(f.IsNull() ? std::nullopt : std::optional<std::string>(f.AsString()));
  }
  query.Close();
  query.SetSql(
      "SELECT 0, 0, RDB$RECORD_VERSION FROM TICKET_APARCADO WHERE TICKET_ = :TICKET_ AND SERIE_ = :SERIE_ "
      "UNION ALL SELECT 1, NUM_LIN, RDB$RECORD_VERSION FROM LINEAVENTA_APARCADO "
      "WHERE TICKET_ = :TICKET_ AND SERIE_ = :SERIE_ "
      "UNION ALL SELECT 2, NUM_LIN, RDB$RECORD_VERSION FROM VAL_PROP_LINEAVENTA_APARCADO "
      "WHERE TICKET_ = :TICKET_ AND SERIE_ = :SERIE_ ORDER BY 1, 2, 3");
  Enlazar(query, numero, serie);
  query.Open();
  // A header gone between the two reads leaves no version of it: the fingerprint then tells that
  // the ticket changed.
  for (query.First(); !query.Eof(); query.Next()) {
    const std::array<int64_t, 3> fila{query.Fields(0).AsInt64(), query.Fields(1).AsInt64(), query.Fields(2).AsInt64()};
    if (fila[0] == 0)
      h.versionCabecera_ = fila[2];
    else
      h.filas_.push_back(fila);
  }
  query.Close();
  h.existe_ = true;
  return h;
}

bool THuellaAparcado::Igual(const THuellaAparcado& otra) const {
  return IgualTrasBloquear(otra) && versionCabecera_ == otra.versionCabecera_;
}

bool THuellaAparcado::IgualTrasBloquear(const THuellaAparcado& antes) const {
  return existe_ && antes.existe_ && versionCabecera_ != 0 && antes.versionCabecera_ != 0 &&
         cabecera_ == antes.cabecera_ && filas_ == antes.filas_;
}
