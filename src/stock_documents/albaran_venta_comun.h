// What the files of the sales delivery note share: reading a row's columns by name, the select
// list of a join in which every column name appears once (the first table that has it gives it),
// and the caption that the note's messages carry.
#pragma once

#include <string>
#include <vector>

#include "platform/db/dataset.h"

namespace db {
class Transaction;
}

namespace albaran_venta {

// Caption of the note's message boxes: the program's name.
inline constexpr const char* kTitulo = "MesavantServerSvc";

// One piece of a select list: every column of `tabla` under `alias`, or, with `tabla` empty, the
// fixed expression `expresion` whose result is named `nombre`.
struct ParteSelect {
  std::string tabla;
  std::string alias;
  std::string expresion;
  std::string nombre;
};

// "A.X, A.Y, B.Z, D.F AS G": the columns of the pieces in order, each name once; a name already
// given by an earlier piece is left out, so that it resolves to the first table that has it.
// The columns are read from the database's metadata on `transaction`.
std::string ListaColumnas(db::Transaction& transaction, const std::vector<ParteSelect>& partes);

inline std::string Texto(db::DataSet& r, const char* c) {
  db::Field& f = r.FieldByName(c);
  return f.IsNull() ? std::string() : f.AsString();
}
inline double Doble(db::DataSet& r, const char* c) { return r.FieldByName(c).AsDouble(); }
inline int Entero(db::DataSet& r, const char* c) { return r.FieldByName(c).AsInteger(); }
inline bool Marca(db::DataSet& r, const char* c) { return r.FieldByName(c).AsString() == "S"; }
inline const char* SN(bool v) { return v ? "S" : "N"; }

}  // namespace albaran_venta
