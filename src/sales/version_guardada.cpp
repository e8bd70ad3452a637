#include "sales/version_guardada.h"

#include "platform/db/lock_retry.h"
#include "platform/db/query.h"
#include "platform/notifier.h"

namespace {

db::Fila FilaVersionada(const TFilaDocumento& fila) {
  db::Fila f{fila.tabla, {}};
  for (const auto& [columna, valor] : fila.clave) f.clave.emplace_back(columna, Variant(valor));
  return f;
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
  return db::Version(transaction, FilaVersionada(fila));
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
  if (db::Retener(transaction, FilaVersionada(fila), version) != db::Retencion::Retenida) return !conocida;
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

int GuardarSiSigue(db::Statement& update, std::string_view sigueSql, const std::string* documento) {
  const int filas = db::EscribirSiSigue(update, sigueSql);
  if (filas == 0 && documento) throw ECopiaAntigua(*documento);
  return filas;
}
