#include "tickets/huella_aparcado.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include "platform/db/database.h"
#include "platform/db/lock_retry.h"
#include "platform/db/lectura_confirmada.h"
#include "platform/db/query.h"
#include "platform/db/transaction_number.h"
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
  const db::Field* fuera[] = {&query.FieldByName("VALIDADO"), &query.FieldByName("ESTADO_PREP"),
                              &query.FieldByName("TICKET_DEF"), &query.FieldByName("SERIE_DEF")};
  for (int i = 0; i < query.FieldCount(); ++i) {
    db::Field& f = query.Fields(i);
    h.cabecera_.push_back(f.IsNull() ? std::nullopt : std::optional<std::string>(f.AsString()));
    h.deLaMesa_.push_back(std::find(std::begin(fuera), std::end(fuera), &f) == std::end(fuera));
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

std::string THuellaAparcado::Estado() const {
  if (!existe_) return {};
  // FNV-1a over the columns and rows, each value closed by a byte no text holds.
  uint64_t h = 1469598103934665603ull;
  const auto mezclar = [&h](std::string_view bytes) {
    for (const unsigned char c : bytes) {
      h ^= c;
      h *= 1099511628211ull;
    }
    h ^= 0xff;
    h *= 1099511628211ull;
  };
  for (size_t i = 0; i < cabecera_.size(); ++i) {
    if (!deLaMesa_[i]) continue;
    mezclar(cabecera_[i] ? "v" + *cabecera_[i] : std::string("n"));
  }
  for (const auto& [tabla, linea, version] : filas_)
    mezclar(std::to_string(tabla) + ":" + std::to_string(linea) + ":" + std::to_string(version));
  char texto[24];
  std::snprintf(texto, sizeof texto, "%016llx", static_cast<unsigned long long>(h));
  return texto;
}

int64_t THuellaAparcado::Transaccion(db::Query& query) { return db::TransactionNumber(query.transaction()); }

int64_t THuellaAparcado::VersionConfirmada(db::Query& query, int numero, int serie) {
  int64_t version = 0;
  db::LeerConfirmado(query.transaction().database(), [&](db::Transaction& lectura) {
    db::Query q(lectura);
    q.SetSql("SELECT RDB$RECORD_VERSION FROM TICKET_APARCADO WHERE TICKET_ = :TICKET_ AND SERIE_ = :SERIE_");
    Enlazar(q, numero, serie);
    q.Open();
    version = q.RecordCount() == 0 ? 0 : q.Fields(0).AsInt64();
    q.Close();
  });
  return version;
}

void THuellaAparcado::Marcar(db::Query& query, int numero, int serie) {
  query.Close();
  // puerta-segura: a hold that writes nothing: an UPDATE of the parked table would post the devices' change event
  query.SetSql("SELECT TICKET_ FROM TICKET_APARCADO WHERE TICKET_ = :TICKET_ AND SERIE_ = :SERIE_ WITH LOCK");
  Enlazar(query, numero, serie);
  db::RetryIfLocked(query.transaction(), [&] {
    query.Open();
    query.Close();
  });
}
