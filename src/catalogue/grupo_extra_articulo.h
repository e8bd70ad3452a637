// A group of extras an article offers (sauces, cooking points ...), with its place among the
// article's groups and how many extras a diner picks from it.
#pragma once

#include <string>

namespace db {
class DataSet;
}

class TGrupoExtraArticulo {
 public:
  // Reads "GRUPOEXTRA_", "ARTICULO_", "ORDENEXTRA", "MINEXTRAS", "MAXEXTRAS" and, when present,
  // "DESCGRUPOEXTRA".
  void LoadFromDataSet(db::DataSet& data);
  TGrupoExtraArticulo& Assign(const TGrupoExtraArticulo& other) {
    *this = other;
    return *this;
  }

  std::string GRUPOEXTRA_;
  std::string ARTICULO_;
  int ORDENEXTRA = 0;
  int MINEXTRAS = 0;  // 0: the group's own minimum applies
  int MAXEXTRAS = 0;  // 0: the group's own maximum applies
  std::string DESCGRUPOEXTRA;
};
