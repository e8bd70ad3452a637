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
// The writes this guards, one entry each (the door, then where it checks):
// - header of a note, order or quotation, both sides: TAlbaranAlmacen::Update (VersionAlDia)
// - header of an invoice over notes, both sides: TFacturaSobreNotas::Update (VersionAlDia)
// - direct invoice, its note and invoice as a pair: TFacturaDirectaAlmacen::Update (VersionAlDia)
// - till invoice, header, lines, payments and due date: TFacturaTPV::Update (ComprobarBloqueando)
// - notes an invoice links: factura_almacen::NotasAlDia (the held copy's version, ComprobarBloqueando:
//   an invoice is not made from a note stored since; then, under that hold, what the invoice
//   takes of the copy's lines (their VAT and surcharge rates among it) and its discount, financial
//   surcharge and carriage read against the stored ones,
//   nota_facturada::ComoGuardada: nor from a copy edited inside the invoice or keeping what its
//   refused store never wrote), then LigarNota (GuardarSiSigue: invoiced by
//   no other invoice); a note's insert claims no invoice: TAlbaranAlmacen::Save (not invoiced)
// - notes an invoice drops: factura_almacen::LiberarNotas (each through db::RetryIfLocked, only
//   while it still names the invoice; a note still held after the wait, the stale-copy warning)
// - advances an invoice draws on: factura_almacen::TomarDeAnticipo (GuardarSiSigue: within the amount)
// - own advances of a note or order and their movements, those the copy holds:
//   TDocumentoAlmacen::ActualizarAnticipo (held by QuitarAnticiposParaGuardar, then updated in
//   place with only what the copy changed, foundation/copia_cargada.h; never lowered below what
//   the advance has given)
// - own advances a note's or order's copy leaves out: TDocumentoAlmacen::QuitarAnticiposParaGuardar
//   (held, then read: as the copy loaded or last stored it, AnticiposConocidos, else the stale-copy
//   warning; drawn by an invoice, remitted, posted or carrying a movement after its origin, else
//   refused with the advance's own message; an invoiced note's advance stands until the invoice
//   lets it go)
// - advances of other documents a note applies (REFERENCIASVTO): TDocumentoAlmacen::InsertReferenciasVto
//   (the advance held, then what it has given to other documents read: never past its amount)
// - renumbering of a note, order or quotation, both sides: TAlbaranAlmacen::UpdateNumeracion
//   (ComprobarBloqueando at the old key before anything moves; only then the moved row's version
//   becomes the copy's)
// - due dates an invoice replaces or removes: vencimientos_con_pago::PuedenQuitarse (held until done)
// - due date a till invoice replaces or removes: TFacturaTPV::VencimientoCobrado (held until done)
// - payment booked on a due date: TMovimientoCartera::Insert (TVencimiento::Retener)
// - delete of a due date from its copy: TVencimiento::Delete (held only at the record version the
//   copy loaded or last wrote, then read: vencimiento_guardado.h; a copy of a due date deleted
//   since never deletes the one that took its number)
// - delete of a portfolio movement: TMovimientoCartera::Delete (the due date held, then its marks
//   and the movement's posted mark and concept read as stored: vencimiento_guardado.h; then the
//   row deleted only as the copy loaded it, foundation/copia_cargada.h)
// - update of a due date or a portfolio movement from its copy: TVencimiento::Update,
//   TMovimientoCartera::Update (only the columns the copy changed, each compared with what it
//   loaded: foundation/copia_cargada.h)
// - delete of a note or order, or of an invoice with its notes: TDocumentoAlmacen::AnticiposSinPago;
//   a note's, nota_facturada::PuedeBorrarse too (its row held, then read: no invoice names it)
// - what an invoice stands on in a note it covers (its lines, its discount, surcharge and carriage
//   amounts), both sides: TAlbaranAlmacen::Update (nota_facturada::PuedeReescribirse: the row held,
//   then read: a note invoiced as stored keeps them as stored whatever its copy's flags; the direct
//   invoice rewriting its own note with itself excepted); a line served or received into an
//   invoiced note: TAlbaranVenta::ServirLinea, TAlbaranCompra::ServirDocumento
//   (nota_facturada::PuedeTomarLineas, the same read)
// - delete of an invoice: TFacturaSobreNotas::Eliminar (vencimientos_con_pago::PuedenQuitarse)
// - stock a note applies or takes back: TAlbaranAlmacen::ActualizarStock, RevertirStock (VersionAlDia,
//   then the stored lines by the stored flag: stock_guardado.h; also a direct invoice's rewrite or
//   delete and an invoice deleted with its notes)
// A source's version (VersionVigente) is compared only once the source lines taken from are held,
// never before: a rewrite of the source holds those lines until it commits, so a rewrite committed
// while their locks were waited for is seen.
// - quantities received of an order's or quotation's lines: TAlbaranCompra::ServirDocumento
//   (pedido_almacen::LeerLineaTomada: what is left to receive, from the row under its lock; a line
//   gone since is refused; then VersionVigente)
// - quantity served of a customer order's or quotation's line: TAlbaranVenta::ServirLinea
//   (the line's lock, VersionVigente, the line read again: one served whole or gone since is refused)
// - an order's or quotation's lines rewritten or dropped by its store: TAlbaranAlmacen::Update
//   (pedido_almacen::LineasTomadasAlDia: what was served or ordered of each line since)
// - quantity ordered of a quotation's line: TPedidoAlmacen::PedirLineaDe
//   (pedido_almacen::LeerLineaTomada: a line gone since is refused; then VersionVigente; one
//   db::EscribirDesdeCopia, so that a refusal gives back the order's hold)
// - quantities ordered of a quotation ordered whole: TPedidoAlmacen::PedirDocumento
//   (pedido_almacen::QuedaPorTomar: a copy with nothing left to order, or whose lines are gone,
//   is refused; then VersionVigente, and each new line made from its source row as it stands;
//   one db::EscribirDesdeCopia as well)
// - quantity bought of a customer order's line, which is set, not raised: TPedidoCompra::ComprarLinea
//   (pedido_almacen::LeerLineaTomada: the row is there and still holds what the copy knew; then
//   VersionVigente)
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
