// One right of the till (deleting lines, working on printed bills, configuration ...) and the
// value a profile grants for it: a set of the bits 8, 4, 2 and 1, 15 being every right.
#pragma once

#include <string>

#include "foundation/objeto_gestion.h"

class TPermiso : public TObjetoGestion {
 public:
  TPermiso();
  ~TPermiso() override;

  // A permission keeps its fields: it is only ever filled by loading or by its owner.
  void Clear() override {}
  // Reads the aliased columns of a profile's permission rows ("PERM_PERMISO_", "PERM_NOMBRE",
  // "PERM_DESCRIPCION", and when present "PERM_CATEGORIA", "PERM_VALORACTIVO", "PERM_VALOR").
  void LoadFromDataSet(db::DataSet& data) override;
  // Stores the PERMISO row (code, name, description). Errors reach the caller.
  int Insert(db::Statement& statement) override;
  // Loads the PERMISO row of the code; the record count. Errors reach the caller.
  int Select(db::Query& query) override;
  int Delete(db::Statement&) override { return 0; }
  int Update(db::Statement&) override { return 0; }
  Variant GetKey() override { return Variant(Codigo); }
  void SetKey(const Variant& key) override { Codigo = key.ToString(); }
  std::string GetDescripcion() override { return Nombre; }

  std::string Codigo;
  std::string Nombre;
  std::string Descripcion;
  int Valor = 0;
  std::string Categoria;
  int ValorActivo = 0;
};
