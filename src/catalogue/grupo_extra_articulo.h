// A group of extras (sauces, cooking points ...): the extras it offers in order and how many of
// them a diner picks. Read through an article's link it takes the link's place and bounds.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "catalogue/extra_articulo.h"
#include "foundation/columnas.h"

class TGrupoExtraArticulo : public TObjetoTabla<TGrupoExtraArticulo> {
 public:
  TGrupoExtraArticulo();
  ~TGrupoExtraArticulo() override;
  // Code and description are required. The link's "ARTICULO_", "ORDENEXTRA", "MINEXTRAS" and
  // "MAXEXTRAS" are read when present, the bounds in preference to the group's own "MINIMO" and
  // "MAXIMO". A bound of 0 (stored as NULL) means none. Database errors of select and delete
  // reach the caller.
  static const Columnas<TGrupoExtraArticulo>& Definicion();
  static constexpr unsigned kLanzan = Errores::Consulta | Errores::Borrado;

  // Fields to their defaults (order 1, no bounds) and the extras freed.
  void Clear() override;
  // The row, then its extras; the flags of a stored row. Errors reach the caller.
  int Insert(db::Statement& statement) override;
  // The row with its extras in order; the record count, 0 when there is no such group.
  int Select(db::Query& query) override;
  // The row, then its extras replaced.
  int Update(db::Statement& statement) override;
  // Every field and a copy of each extra.
  TGrupoExtraArticulo& Assign(const TGrupoExtraArticulo& other);

  // One EXTRAART row per extra, in list order, ordered by its number; the extras written.
  int InsertExtras(db::Statement& statement);
  int DeleteExtras(db::Statement& statement);
  // The group's extras in their numeric order, each article read whole (the row's own name for
  // it, when stored, replacing the article's); the record count.
  int LoadExtras(db::Query& query);
  void ClearExtras() { Extras.clear(); }
  TExtraArticulo* GetExtra(int index) const { return Extras.at(index).get(); }

  std::string GRUPOEXTRA_;  // at most 8 characters
  std::string ARTICULO_;    // the article of the link it was read through, if any
  int ORDENEXTRA = 1;       // its place among an article's groups
  int MINEXTRAS = 0;        // 0: no minimum
  int MAXEXTRAS = 0;        // 0: no maximum
  std::string DESCGRUPOEXTRA;
  std::vector<std::unique_ptr<TExtraArticulo>> Extras;
};
