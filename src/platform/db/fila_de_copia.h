// A write made on the strength of a copy of a row: the row's hold, taken with or without the
// record version the copy knew, and the scope every such write runs in, whose save point gives
// back what the write did, its holds included, whenever the write is refused or fails. A door
// that writes from a copy needs no save point of its own: a refusal inside the scope leaves the
// transaction as it was before the write, so that every other copy of the row stays current.
//
// A refusal of a stale copy is ECopiaAntigua, thrown by the guarded write that found the row
// otherwise than the copy expects; the scope turns it into the stale-copy warning and 0.
#pragma once

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/savepoint.h"
#include "platform/variant.h"

namespace db {

class SqlCommand;
class Statement;
class Transaction;

// One row, named by its table and its key columns with their values. Named by the leading
// columns of its key only, it stands for every row under them (a hold then holds them all).
struct Fila {
  std::string tabla;
  std::vector<std::pair<std::string, Variant>> clave;

  // "K1=:K1 AND K2=:K2" over the key columns.
  std::string Donde() const;
  // Binds the key columns' parameters of `sql`.
  void Enlazar(SqlCommand& sql) const;
};

// What a hold found.
enum class Retencion {
  Retenida,     // the row is held until the transaction ends
  OtraVersion,  // stored, but not at the version asked for: nothing was held
  NoGuardada,   // the row is not stored (or was removed by the transaction waited for)
};

// Holds `fila` until `transaction` ends: a write of the row that changes nothing, so that no
// other transaction writes it meanwhile; another transaction's hold or write is waited out. With
// `version` (a record version, RDB$RECORD_VERSION) other than 0, the row is held only while it
// still carries that version. The hold moves the row's version on to this transaction's.
// Every hold of a row in a transaction, whatever its family, is this one. Another transaction's
// hold is waited for up to db::kLockWait, or `espera`; past it the engine's lock conflict reaches
// the caller, as do database errors.
Retencion Retener(Transaction& transaction, const Fila& fila, int64_t version = 0);
Retencion Retener(Transaction& transaction, const Fila& fila, int64_t version, std::chrono::milliseconds espera);

// The row's record version as `transaction` reads it now (the transaction that wrote it last);
// 0 when the row is not stored.
int64_t Version(Transaction& transaction, const Fila& fila);

// Runs `escritura`, an UPDATE or DELETE whose SQL and parameters are set and whose WHERE states
// what the copy expects to find in the row besides its key, and answers the rows it changed.
// `sigueSql` selects the same row in that state (its parameters take the write's values of the
// same names): a row another transaction holds is waited for while the select still finds it so,
// as the engine may pass over it; a row found otherwise leaves the write's 0. Closes `escritura`.
int EscribirSiSigue(Statement& escritura, std::string_view sigueSql);

}  // namespace db

// A guarded write found its row otherwise than the copy it wrote for expects: another connection
// (or another copy in the same transaction) changed it since the copy was loaded. The write from
// a copy that made it undoes what it wrote (EscrituraDeCopia) and refuses with AvisarCopiaAntigua
// for `documento`, the description of the stale copy.
class ECopiaAntigua : public std::runtime_error {
 public:
  explicit ECopiaAntigua(std::string documento)
      : std::runtime_error(documento + ": ha sido modificado por otro usuario desde que se cargó"),
        documento_(std::move(documento)) {}
  const std::string& Documento() const { return documento_; }

 private:
  std::string documento_;
};

// The refusal of a stale copy as the user reads it: a warning naming `documento`.
void AvisarCopiaAntigua(const std::string& documento);

namespace db {

// The scope of one write from a copy. Construction sets a save point on the transaction; Hecha
// keeps what was written since; leaving the scope otherwise (a refusal, an exception) undoes it,
// holds included.
class EscrituraDeCopia {
 public:
  explicit EscrituraDeCopia(Transaction& transaction) : punto_(transaction) {}
  void Hecha() { punto_.Release(); }

 private:
  Savepoint punto_;
};

// Runs `escritura` (answering its rows; 0 for a refusal it has already told) as one write from a
// copy: an answer of 0 gives back everything it did, and so does an exception; ECopiaAntigua is
// told with the stale-copy warning and answered 0, any other exception reaches the caller.
template <class F>
int EscribirDesdeCopia(Transaction& transaction, F&& escritura) {
  EscrituraDeCopia scope(transaction);
  int filas = 0;
  try {
    filas = escritura();
  } catch (const ECopiaAntigua& e) {
    AvisarCopiaAntigua(e.Documento());
    return 0;
  }
  if (filas > 0) scope.Hecha();
  return filas;
}

}  // namespace db
