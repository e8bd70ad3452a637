// The version of a stored document that a copy in memory stands for, and the rule every write
// made on the strength of a copy keeps: it first checks the row it changes as stored, under that
// row's lock, and finding it otherwise than the copy says is a refusal (a warning, 0, and nothing
// written), never an overwrite.
//
// For the header row that is its record version, which Firebird keeps for every row (the number
// of the transaction that wrote it): a copy remembers the version it was loaded at, and a store
// compares it with the stored row under that row's lock, so that a copy older than what another
// connection stored since is refused instead of overwriting it. The copy's own stores move it
// on, so storing one copy twice is never stale. For the rows a document touches beside its header
// (rows that other documents or payments also write), the write states what it expects to find,
// in SQL (`... WHERE FACTURADO='N'`), through GuardarSiSigue, and answers ECopiaAntigua when the
// row is otherwise; the document's store catches it and refuses the whole store. The row's hold,
// with or without its version, and the scope of a write from a copy, whose save point gives back
// what a refused write held, are platform/db/fila_de_copia.h; a write from a copy of a due date, a
// movement, an advance or master data writes only the columns the copy changed
// (foundation/copia_cargada.h).
//
// One rule holds for every such write: it changes only what the copy says it changes, and marks
// nothing as the copy's own without comparing it first. What the copy leaves out (a line, an own
// advance) is taken as the user's wish to delete it only when it is what the copy loaded, compared
// under its lock; anything another session booked since stays, and the store is refused with the
// stale-copy warning instead. What the copy leaves out as it loaded it, but that carries money
// which the document's own delete would refuse to take back (an advance remitted, paid or drawn by
// an invoice), is refused as that delete is, with nothing deleted. Every check that refuses a write
// reads the row it guards under its lock, never the copy's flags.
//
// The writes this guards are not listed here, where a list would go stale: scripts/check-doors
// finds every statement of the back office that writes a row and, with --list, prints each with
// how it is kept (this rule, the changed columns' comparison, a relative update, an insert of a
// row of its own, or the one-line reason beside it); the test "doors" fails on one that goes
// around them without a reason.
//
// A source's version (VersionVigente) is compared only once the source lines taken from are held,
// never before: a rewrite of the source holds those lines until it commits, so a rewrite committed
// while their locks were waited for is seen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/fila_de_copia.h"

namespace db {
class Statement;
class Transaction;
}  // namespace db

// The header row a document is stored in: its table and the key columns with their values.
struct TFilaDocumento {
  std::string tabla;
  std::vector<std::pair<std::string, int>> clave;
};

class TVersionGuardada {
 public:
  // Reads the stored row's version in `transaction` and keeps it as the one the copy was loaded
  // at; none when the row is not stored. Read before the row's columns are, so that a copy never
  // stands for a newer version than the one it holds.
  void Cargar(db::Transaction& transaction, const TFilaDocumento& fila);
  // The copy stands for no stored version (new, or never loaded): there is nothing to compare.
  void Olvidar();
  bool Conocida() const { return cargada_ != 0 || propia_ != 0; }

  // Whether the copy may be stored over the row, or written through: true when it knows no version
  // (nothing to compare), or when the row still carries the version the copy was loaded at or last
  // stored. The row, when stored, is then locked until `transaction` ends, so that no other
  // connection stores it in between, and its version moves on to this transaction's, which the
  // copy takes. False when the row carries another version or is gone. A lock held by another
  // transaction is waited out (as db::RetryIfLocked does); database errors reach the caller.
  bool ComprobarBloqueando(db::Transaction& transaction, const TFilaDocumento& fila);
  // The same comparison without the lock, leaving the row and its version as they are: for the
  // copy of a document that lines are served or ordered from, which other connections may serve
  // from at the same moment (each serve is a relative update of the source line).
  bool Comprobar(db::Transaction& transaction, const TFilaDocumento& fila);
  // After the copy's own store in `transaction`, once everything is written: the row's version
  // (now this transaction's) becomes the copy's, besides the one it was compared with, so that a
  // transaction rolled back afterwards leaves the copy matching the row as it then is.
  void Guardada(db::Transaction& transaction, const TFilaDocumento& fila);

 private:
  // The stored row's version; 0 when the row is not stored.
  static int64_t Leer(db::Transaction& transaction, const TFilaDocumento& fila);
  bool Coincide(int64_t version) const;

  int64_t cargada_ = 0;  // the version the copy was loaded at, or the one its last check found
  int64_t propia_ = 0;   // the transaction of the copy's last check or store
};

// Runs `update`, whose SQL and parameters are set and whose WHERE states what the copy expects to
// find in the row (besides its key), and answers the rows it changed. `sigueSql` is a select of
// the same row in that state (its parameters take the update's values of the same names): a row
// another transaction holds is waited for while the select still finds it so, as the embedded
// engine may pass over it; a row found otherwise leaves the update's 0. With `documento` given, 0
// rows changed throws ECopiaAntigua for it.
int GuardarSiSigue(db::Statement& update, std::string_view sigueSql, const std::string* documento = nullptr);
