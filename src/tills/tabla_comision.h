// A waiter commission table: the commission percentages per article, subfamily or family that
// a waiter earns. All tables share COMISIONVENDEDOR, one table being the rows of one number.
#pragma once

#include <memory>
#include <vector>

#include "foundation/columnas.h"

class TLineaTablaComision;

class TTablaComision : public TObjetoTabla<TTablaComision> {
 public:
  TTablaComision();
  ~TTablaComision() override;

  // The number, the key of every row of the table; the lines are written and read by hand.
  static const Columnas<TTablaComision>& Definicion();

  // Number 0, no lines, a new table.
  void Clear() override;
  // The lowest table number not in use, from 1 up to 32767 at most (an integer Variant). The
  // query is left open. Errors reach the caller.
  Variant GetNextCode(db::Query& query) override;
  // Takes the number of the current row and, when the rows carry lines, every line from there to
  // the end (the row that marks an empty table is skipped), numbered 0, 1, 2 ... in that order.
  bool LoadFromDataSet(db::DataSet& data) override;
  // Stores the lines, or a single marker row when the table has none. The number of rows
  // written. Errors reach the caller.
  int Insert(db::Statement& statement) override;
  // Loads the table of this number with its lines and their names; the record count (the empty
  // table's marker row counts). Errors reach the caller.
  int Select(db::Query& query) override;
  // Rewrites the whole table: its rows are deleted and the current lines stored. A failed delete
  // is reported through the notifier and the lines are stored all the same.
  int Update(db::Statement& statement) override;

  // Appends the line (taking ownership), tying it to this table and numbering it by position.
  TLineaTablaComision* AddLinea(std::unique_ptr<TLineaTablaComision> linea);
  // Frees every line; the number freed.
  int ClearLineas();
  // The number and a copy of every line of `origen`, owned by this table.
  TTablaComision& Assign(const TTablaComision& origen);
  void SetCodigo(int v) { Codigo = v; }
  int GetCount() const { return static_cast<int>(Lineas.size()); }
  TLineaTablaComision* GetLinea(int index) const { return Lineas.at(index).get(); }

  int Codigo = 0;  // TABLACOMISION_, 1 to 32767
  std::vector<std::unique_ptr<TLineaTablaComision>> Lineas;
};
