// The version of a stored document that a copy in memory stands for: the record version of its
// header row, which Firebird keeps for every row (the number of the transaction that wrote it).
// A copy remembers the version it was loaded at, and a store compares it with the stored row
// under that row's lock, so that a copy older than what another connection stored since is
// refused instead of overwriting it. The copy's own stores move it on, so storing one copy twice
// is never stale.
//
// The writes that change a row on the strength of what a copy says, each checking that row as
// stored under its lock first (a stale copy: a warning, 0, nothing written):
// - stock applied to or taken back from a note (TAlbaranAlmacen::ActualizarStock, RevertirStock):
//   the note's version, then the stored lines move by the stored flag (stock_guardado.h); what a
//   direct invoice's rewrite or delete, or an invoice deleted with its notes, takes back is what
//   the stored lines applied;
// - the quantities received of a purchase order's or quotation's lines
//   (TAlbaranCompra::ServirDocumento): each line's row read under its lock, what is left of it to
//   receive taken from what is stored (pedido_almacen::LeerLineaTomada);
// - the quantity served of a customer order's or quotation's line (TAlbaranVenta::ServirLinea):
//   the line's row read again, one served whole since refused (the serve adds to what is stored
//   in one relative update, so it holds no lock before);
// - an order's or quotation's lines rewritten or dropped by its store (TAlbaranAlmacen::Update): a
//   line whose quantity the copy changes, or that it drops, must still have what the copy knew was
//   served or ordered of it (pedido_almacen::LineasTomadasAlDia);
// - the quantities ordered of a quotation's lines when it is ordered whole
//   (TPedidoAlmacen::PedirDocumento): each line's row read under its lock, what is left of it to
//   order taken from what is stored; a copy with nothing left to order refused
//   (pedido_almacen::QuedaPorTomar);
// - the quantity bought of a customer order's line (TPedidoCompra::ComprarLinea), which is set,
//   not raised: the line's row read under its lock must still hold what the copy loaded or last
//   bought (pedido_almacen::LeerLineaTomada).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace db {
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
  bool Coincide(int64_t version, int64_t actual) const;

  int64_t cargada_ = 0;  // the version the copy was loaded at, or the one its last check found
  int64_t propia_ = 0;   // the transaction of the copy's last check or store
};
