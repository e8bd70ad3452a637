// The second level of the article classification, inside a family: its accounts, the stock
// formula of its articles and the properties its articles vary in.
#pragma once

#include <memory>
#include <string>

#include "catalogue/conjunto_propiedades.h"
#include "foundation/columnas.h"
#include "foundation/reciclado.h"

class TFamilia;

class TSubFamilia : public TObjetoTabla<TSubFamilia>, public Reciclado<TSubFamilia> {
 public:
  TSubFamilia();
  ~TSubFamilia() override;
  static const Columnas<TSubFamilia>& Definicion();
  static constexpr unsigned kLanzan = Errores::Consulta;

  // Also clears the referred family (when there is one) and empties the property set.
  void Clear() override;
  // Code from "SUBFAMILIA_" (required); name and accounts from the joined row's aliases or the
  // table's own columns; the referred family from the same row (a failure there is ignored);
  // the formula only when present.
  bool LoadFromDataSet(db::DataSet& data) override;
  // Writes the row and one SUBF_PROP row per property, all or nothing. Requires the family.
  int Insert(db::Statement& statement) override;
  // The row joined with its family (a subfamily whose family row is missing is not found).
  // Errors reach the caller.
  int Select(db::Query& query) override;
  // Writes the row and rewrites its SUBF_PROP rows, all or nothing: when a property row cannot be
  // written, the error reaches the caller and the stored rows stay as they were. Requires the
  // family.
  int Update(db::Statement& statement) override;

  // Copies the fields, a deep copy of the properties and, when both have one, the family's
  // fields; not the family reference nor the flags.
  TSubFamilia& Assign(const TSubFamilia& other);
  void SetCodigo(const std::string& codigo) { SUBFAMILIA_ = codigo; }
  void SetNombre(const std::string& nombre) { NOMBRE = nombre; }
  void SetCtaConVentas(const std::string& cuenta) { CTACON = cuenta; }
  void SetCtaConCompras(const std::string& cuenta) { CTACON_COMPRAS = cuenta; }

  // One SUBF_PROP row per property of the set, in order; the number of properties.
  int InsertPropiedades(db::Statement& statement);
  int DeletePropiedades(db::Statement& statement);

  std::string NOMBRE;
  std::string CTACON;          // sales account
  std::string CTACON_COMPRAS;  // purchase account
  std::string FORMULASTOCK;
  // Not stored: the price of a reduced unit when an X-for-Y offer names this subfamily.
  double IncPrecio = 0;
  // The family it belongs to; set and freed by whoever builds the subfamily. May be absent.
  TFamilia* Familia = nullptr;
  // Owned. No operation of the subfamily reads SUBF_PROP: it holds what was copied or added.
  std::unique_ptr<TConjuntoPropiedades> Propiedades;
  std::string SUBFAMILIA_;

 private:
  void RequerirFamilia() const;
};
