// What a stored delivery note has applied to stock is what its stored lines and its stored STOCK
// flag say, not what a copy of it in memory holds: the copy may carry quantities it never stored,
// none of the ones it did, or a flag another connection has turned since. Every stock move of a
// note therefore moves the stored lines, read under the header row's lock, by the stored flag:
// - applying and taking back a note (TAlbaranAlmacen::ActualizarStock / RevertirStock), whose copy
//   is first compared with the stored version (a stale copy moves nothing: the user is warned);
// - a note's insert (TAlbaranAlmacen::Save): nothing is applied for a note not stored yet, so it
//   is stored as not applied whatever its copy's flag says (a copy of an applied note);
// - a note's rewrite (TAlbaranAlmacen::Update, and so a direct invoice's rewrite), which never
//   writes the flag from its copy: a note stored as applied has the lines it stored taken back and
//   the lines it now stores applied, so that it stays applied by what it stores (Reaplicar);
// - a note's delete (TAlbaranAlmacen::Delete, and so a direct invoice's delete and the notes an
//   invoice deletes with it): what its stored lines applied is taken back before they go
//   (Devolver).
#pragma once

#include <memory>

namespace db {
class Query;
class Statement;
}  // namespace db
template <class DocumentoLado>
class TAlbaranAlmacen;
class TSalidaAlmacen;
class TEntradaAlmacen;

// The stored form of a delivery note (or of an order or quotation of side D), read before it is
// written: kind, series and number are the copy's.
template <class D>
class TStockGuardado {
 public:
  // Reads the document of `copia`'s kind, series and number as stored, with its lines and stock
  // state; nothing is written. A document not stored reads as nothing applied.
  TStockGuardado(db::Query& query, const TAlbaranAlmacen<D>& copia);
  ~TStockGuardado();

  // Moves the stored lines into stock (`aplicar`) or back out of it when the stored flag says the
  // other state, and stores the flag; nothing when it already says `aplicar`, when the document
  // moves no stock, or when it is not stored. True when stock moved. Errors reach the caller.
  bool Mover(db::Statement& statement, bool aplicar);
  // Takes back what the stored lines applied (nothing when they were not applied) and marks
  // `copia` as not applied, so that its ActualizarStock then applies what is stored.
  void Devolver(db::Statement& statement, TAlbaranAlmacen<D>& copia);
  // After `copia`'s own store rewrote the note read here (its lines, never its flag): when it was
  // stored as applied, what its lines as read here applied is taken back and the lines now stored
  // are applied (read anew through `query`), the flag staying on; nothing moves when it was not.
  // `copia` then holds the stored flag, whatever it held before.
  void Reaplicar(db::Statement& statement, db::Query& query, TAlbaranAlmacen<D>& copia);

 private:
  std::unique_ptr<TAlbaranAlmacen<D>> guardada_;  // null when not stored
};

template <class D>
TStockGuardado(db::Query&, const TAlbaranAlmacen<D>&) -> TStockGuardado<D>;

extern template class TStockGuardado<TSalidaAlmacen>;
extern template class TStockGuardado<TEntradaAlmacen>;
