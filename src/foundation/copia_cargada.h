// What a copy of a row loaded, column by column, and the one way a write from that copy reaches
// the row: it writes only the columns the copy changed, each compared under the row's hold with
// the value the copy loaded. A column the copy did not change (a mark another session set, what
// an invoice drew on an advance, what a till sold) is never written back; a changed column whose
// stored value is no longer what the copy loaded refuses the write with the stale-copy warning,
// nothing written (ECopiaAntigua, told by the db::EscribirDesdeCopia scope the door runs in).
//
// The write is the optimistic update: "UPDATE t SET c=:new WHERE key AND c IS NOT DISTINCT FROM
// :loaded" over the changed columns, zero rows changed being a refusal; a row another transaction
// holds is waited for (db::EscribirSiSigue), so a store that meets a till's sale or another
// session's posting in progress finds what it committed. A delete from a copy states every column
// the copy loaded. A copy that inserted its row knows what it wrote, as if it had loaded it. A
// copy that never loaded nor wrote its row (built by hand) knows nothing to compare and writes as
// it stands.
//
// The doors, every statement that writes one of these rows from a copy of it, are not listed
// here: scripts/check-doors finds each statement of the back office that writes a row and, with
// --list, prints how it is kept (through here, a relative update, an insert of a row of its own,
// or the one-line reason beside it); the test "doors" fails on one that goes around them without
// a reason. The rows kept this way: the common row of a due date (held first, and only at a
// version its copy knows: portfolio/vencimiento_guardado.h) and a portfolio movement (an own
// advance of a note or order stored again with its document among them), an article's stock row,
// a loyalty card's columns of its customer's row and a stock-document line's bought mark.
// Each door runs in a db::EscrituraDeCopia (platform/db/fila_de_copia.h) of its own or of the
// store it is part of, so a refusal gives back everything the write did; and what the copy learns
// from a write of its own (Escribir, Borrar) is given back with it (db::AlDeshacer): a write undone
// by its scope or by its transaction's rollback leaves the copy knowing what it knew before, so
// that its next write carries the change again instead of finding nothing to write.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/fila_de_copia.h"
#include "platform/variant.h"

namespace db {
class DataSet;
class Transaction;
}  // namespace db

// Column name and value, in the order a write lists them.
using ValoresDeFila = std::vector<std::pair<std::string, Variant>>;

class TCopiaCargada {
 public:
  TCopiaCargada() = default;
  // A copy of the memory is a memory of its own: the undo actions of the original's writes never
  // reach it.
  TCopiaCargada(const TCopiaCargada& otra) : columnas_(otra.columnas_) {}
  TCopiaCargada& operator=(const TCopiaCargada& otra) {
    columnas_ = otra.columnas_;
    return *this;
  }

  // Keeps what the copy loaded from the current record of `fila`: `escritos` are the values the
  // copy would write as it stands now (each column by the write's own rule), and the record's
  // own value of each of those columns is what a later write compares under the row's hold.
  void Cargar(const ValoresDeFila& escritos, db::DataSet& fila);
  // After the copy wrote `escritos` itself (an insert, or Escribir): they are what it knows.
  void Escrita(const ValoresDeFila& escritos);
  // The copy knows no stored row (new, or cleared).
  void Olvidar() { columnas_.clear(); }
  bool Conocida() const { return !columnas_.empty(); }

  // The columns of `escritos` whose value differs from what the copy loaded or last wrote.
  ValoresDeFila Cambiadas(const ValoresDeFila& escritos) const;
  // What the row held of `columna` when the copy loaded or last wrote it; unassigned when the
  // copy knows no such column.
  Variant Guardado(const std::string& columna) const;

  // Writes the columns of `escritos` that the copy changed into `fila`, each only where the row
  // still holds what the copy loaded, and answers 1. A copy that changed nothing writes nothing
  // and answers 1 while the row is stored. Throws ECopiaAntigua for `documento` when the row is
  // gone or a changed column holds something else; then nothing was written. What the copy
  // learns from the write is undone with it. REQUIRES Conocida. Database errors reach the caller.
  int Escribir(db::Transaction& transaction, const db::Fila& fila, const ValoresDeFila& escritos,
               const std::string& documento);
  // Deletes `fila` only while every column the copy loaded still holds what it loaded, and
  // answers 1; throws ECopiaAntigua for `documento` otherwise (or when the row is gone), nothing
  // deleted. A delete undone leaves the copy knowing the row again. REQUIRES Conocida.
  int Borrar(db::Transaction& transaction, const db::Fila& fila, const std::string& documento);

 private:
  struct Columna {
    std::string nombre;
    Variant escrito;   // as the copy would write it when unchanged
    Variant guardado;  // as the row stored it when loaded or last written
    bool operator==(const Columna& otra) const;
  };
  const Columna* Buscar(const std::string& nombre) const;
  // The copy's memory before a write of `transaction` was `antes`: it comes back should the write
  // be undone while the memory is still what the write left (a copy loaded again since from the
  // row as the write left it knows nothing else; one that found another value keeps it).
  void Provisional(db::Transaction& transaction, std::vector<Columna> antes);

  std::vector<Columna> columnas_;
  // Lives as long as this object: the undo actions of its writes reach it through a weak handle.
  std::shared_ptr<TCopiaCargada*> vida_;
};

// The values of the columns of declaration `definicion` that an UPDATE of `objeto` writes (not
// its key, nor the columns only read or only inserted), by their NULL rule.
template <class D, class T>
ValoresDeFila ValoresEscritos(const D& definicion, const T& objeto) {
  ValoresDeFila v;
  for (const auto& c : definicion.columnas())
    if (c.escribir && c.actualizar && !c.clave) v.emplace_back(c.nombre, definicion.Valor(objeto, c));
  return v;
}

// Replaces the value of `columna` in `valores` (a column the class binds by a rule of its own).
inline void PonerValor(ValoresDeFila& valores, const std::string& columna, Variant valor) {
  for (auto& [nombre, v] : valores)
    if (nombre == columna) v = std::move(valor);
}
