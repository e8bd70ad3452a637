// What a stored delivery note has applied to stock is what its stored lines say, not what a copy
// of it in memory holds: the copy may carry quantities it never stored, or none of the ones it
// did. A rewrite therefore takes the stored lines back out of stock before the copy is stored and
// applied, so that the stock moves by what changed; a delete takes back what is stored.
#pragma once

#include "platform/db/query.h"

namespace stock_guardado {

// Takes back what the stored note of `nota`'s kind, series and number applied to stock, reading
// the note and its lines as stored (Nota is the side's delivery note), and marks `nota` as not
// applied, so that its ActualizarStock then applies what it holds. Only the stock is moved; a
// note not stored, or whose stock is not applied, moves nothing. Errors reach the caller.
template <class Nota>
void Revertir(db::Statement& statement, Nota& nota) {
  Nota guardada;
  guardada.SetTipo(nota.GetTipo());
  guardada.Serie->SERIE_ = nota.GetSerieCodigo();
  guardada.Numero = nota.Numero;
  {
    db::Query query(statement.transaction());
    if (guardada.Select(query) > 0) guardada.RevertirStock(statement);
  }
  nota.SetStock(false);
}

}  // namespace stock_guardado
