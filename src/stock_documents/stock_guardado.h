// What a stored delivery note has applied to stock is what its stored lines say, not what a copy
// of it in memory holds: the copy may carry quantities it never stored, or none of the ones it
// did. A rewrite therefore takes the stored lines back out of stock and applies the copy's once
// it is stored, so that the stock moves by what changed; a delete takes back what is stored.
#pragma once

#include "platform/db/query.h"

// The stored form of a delivery note (Nota is the side's note), read before the copy is stored.
template <class Nota>
class TStockGuardado {
 public:
  // Reads the note of `copia`'s kind, series and number as stored, with its lines and stock
  // state; nothing is written. A note not stored reads as nothing applied.
  TStockGuardado(db::Query& query, const Nota& copia) {
    guardada_.SetTipo(copia.GetTipo());
    guardada_.Serie->SERIE_ = copia.GetSerieCodigo();
    guardada_.Numero = copia.Numero;
    leida_ = guardada_.Select(query) > 0;
    query.Close();
  }
  // Takes back what the stored lines applied to stock (nothing when it was not applied) and
  // marks `copia` as not applied, so that its ActualizarStock then applies what it holds.
  // Errors reach the caller.
  void Devolver(db::Statement& statement, Nota& copia) {
    if (leida_) guardada_.RevertirStock(statement);
    copia.SetStock(false);
  }

 private:
  Nota guardada_;
  bool leida_ = false;
};
