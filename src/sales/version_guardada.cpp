#include "sales/version_guardada.h"

#include "platform/db/lock_retry.h"
#include "platform/db/query.h"
#include "platform/notifier.h"

namespace {

// "K1=:K1 AND K2=:K2" over the row's key.
std::string CondicionFilaVersionada(const TFilaDocumento& fila) {
  std::string donde;
  for (const auto& [columna, valor] : fila.clave) donde += (donde.empty() ? "" : " AND ") + columna + "=:" + columna;
  return donde;
}

void EnlazarFilaVersionada(db::SqlCommand& sql, const TFilaDocumento& fila) {
  for (const auto& [columna, valor] : fila.clave) sql.ParamByName(columna).SetInteger(valor);
}

int64_t NumeroTransaccionEnCurso(db::Transaction& transaction) {
  db::Query q(transaction);
  q.SetSql("SELECT CURRENT_TRANSACTION FROM RDB$DATABASE");
  q.Open();
  const int64_t t = q.Fields(0).AsInt64();
  q.Close();
  return t;
}

}  // namespace

int64_t TVersionGuardada::Leer(db::Transaction& transaction, const TFilaDocumento& fila) {
  db::Query q(transaction);
  q.SetSql("SELECT RDB$RECORD_VERSION FROM " + fila.tabla + " WHERE " + CondicionFilaVersionada(fila));
  EnlazarFilaVersionada(q, fila);
  q.Open();
  const int64_t version = q.Eof() || q.Fields(0).IsNull() ? 0 : q.Fields(0).AsInt64();
  q.Close();
  return version;
}

void TVersionGuardada::Cargar(db::Transaction& transaction, const TFilaDocumento& fila) {
  cargada_ = Leer(transaction, fila);
  propia_ = 0;
}

void TVersionGuardada::Olvidar() { cargada_ = propia_ = 0; }

bool TVersionGuardada::Coincide(int64_t version) const {
  // A row this very transaction wrote is the copy's only when the copy's own lock or store wrote
  // it: another copy stored in the same transaction makes this one as stale as a store of another
  // connection does.
  return version != 0 && (version == cargada_ || version == propia_);
}

bool TVersionGuardada::Comprobar(db::Transaction& transaction, const TFilaDocumento& fila) {
  if (!Conocida()) return true;
  transaction.EnsureStarted();
  return Coincide(Leer(transaction, fila));
}

bool TVersionGuardada::ComprobarBloqueando(db::Transaction& transaction, const TFilaDocumento& fila) {
  transaction.EnsureStarted();
  const bool conocida = Conocida();
  const int64_t actual = NumeroTransaccionEnCurso(transaction);
  const int64_t version = Leer(transaction, fila);
  if (conocida && !Coincide(version)) return false;
  if (version == 0) return !conocida;
  // The lock is a write of the row that changes nothing, allowed only over the version just
  // compared: a store committed by another connection in between leaves nothing to lock. It moves
  // the row's version on, so that every other copy is older than what is stored from now on.
  db::Statement st(transaction);
  std::string asignacion;
  for (const auto& [columna, valor] : fila.clave) asignacion += (asignacion.empty() ? "" : ", ") + columna + "=" + columna;
  st.SetSql("UPDATE " + fila.tabla + " SET " + asignacion + " WHERE " + CondicionFilaVersionada(fila) +
            " AND RDB$RECORD_VERSION=:VERSION_COMPARADA");
  EnlazarFilaVersionada(st, fila);
  st.ParamByName("VERSION_COMPARADA").SetInteger(version);
  const int filas = db::RetryIfLocked(transaction, [&] { return db::ExecuteAndClose(st); });
  if (filas != 1) return !conocida;
  // The row now carries this transaction's version, and keeps it if the transaction commits, even
  // when the store that follows is refused; should it roll back, the row goes back to the version
  // just compared. The copy stands for both. The number is read again: a transaction that had only
  // read until the lock writes under a number of its own from it on.
  if (version != actual) cargada_ = version;
  propia_ = NumeroTransaccionEnCurso(transaction);
  return true;
}

void TVersionGuardada::Guardada(db::Transaction& transaction, const TFilaDocumento& fila) {
  const int64_t version = Leer(transaction, fila);
  if (version != 0) propia_ = version;
}

void AvisarCopiaAntigua(const std::string& documento) {
  Notifier::Current().Message(Notifier::Kind::Warning, kTituloAplicacion,
                              documento +
                                  "\n\nHa sido modificado por otro usuario desde que se cargó. Vuelva a "
                                  "cargarlo: no se ha guardado nada.");
}

int GuardarSiSigue(db::Statement& update, std::string_view sigueSql, const std::string* documento) {
  const int filas = db::ExecuteOnExistingRow(update, sigueSql);
  update.Close();
  if (filas == 0 && documento) throw ECopiaAntigua(*documento);
  return filas;
}
