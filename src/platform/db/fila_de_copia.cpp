#include "platform/db/fila_de_copia.h"

#include "platform/db/lock_retry.h"
#include "platform/db/query.h"
#include "platform/notifier.h"

namespace db {

std::string Fila::Donde() const {
  std::string donde;
  for (const auto& [columna, valor] : clave) donde += (donde.empty() ? "" : " AND ") + columna + "=:" + columna;
  return donde;
}

void Fila::Enlazar(SqlCommand& sql) const {
  for (const auto& [columna, valor] : clave) sql.ParamByName(columna) = valor;
}

int64_t Version(Transaction& transaction, const Fila& fila) {
  Query q(transaction);
  q.SetSql("SELECT RDB$RECORD_VERSION FROM " + fila.tabla + " WHERE " + fila.Donde());
  fila.Enlazar(q);
  q.Open();
  const int64_t version = q.Eof() || q.Fields(0).IsNull() ? 0 : q.Fields(0).AsInt64();
  q.Close();
  return version;
}

Retencion Retener(Transaction& transaction, const Fila& fila, int64_t version) {
  return Retener(transaction, fila, version, kLockWait);
}

Retencion Retener(Transaction& transaction, const Fila& fila, int64_t version, std::chrono::milliseconds espera) {
  std::string asignacion;
  for (const auto& [columna, valor] : fila.clave) asignacion += (asignacion.empty() ? "" : ", ") + columna + "=" + columna;
  const std::string donde = " WHERE " + fila.Donde() + (version != 0 ? " AND RDB$RECORD_VERSION=:VERSION_VISTA" : "");
  Statement st(transaction);
  st.SetSql("UPDATE " + fila.tabla + " SET " + asignacion + donde);
  fila.Enlazar(st);
  if (version != 0) st.ParamByName("VERSION_VISTA").SetInteger(version);
  const int filas = ExecuteOnExistingRow(st, "SELECT 1 FROM " + fila.tabla + donde, espera);
  st.Close();
  if (filas > 0) return Retencion::Retenida;
  return version != 0 && Version(transaction, fila) != 0 ? Retencion::OtraVersion : Retencion::NoGuardada;
}

int EscribirSiSigue(Statement& escritura, std::string_view sigueSql) {
  const int filas = ExecuteOnExistingRow(escritura, sigueSql);
  escritura.Close();
  return filas;
}

}  // namespace db

void AvisarCopiaAntigua(const std::string& documento) {
  Notifier::Current().Message(Notifier::Kind::Warning, kTituloAplicacion,
                              documento +
                                  "\n\nHa sido modificado por otro usuario desde que se cargó. Vuelva a "
                                  "cargarlo: no se ha guardado nada.");
}
