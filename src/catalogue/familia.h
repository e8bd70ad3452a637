// The first level of the article classification, with its two accounting accounts. A family is
// also the set of subfamilies it has loaded.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "catalogue/sub_familia.h"
#include "foundation/columnas.h"
#include "foundation/conjunto_base_class.h"
#include "foundation/reciclado.h"

class TFamilia;

// The family's row as a business object. Clearing it also frees the loaded subfamilies.
class TRegistroFamilia : public TObjetoTabla<TFamilia> {
 public:
  void Clear() override;
};

// The family's subfamilies as a set: loading, clearing and walking them.
class TConjuntoSubFamilias : public TConjuntoBaseClass {
 public:
  TConjuntoSubFamilias();
  ~TConjuntoSubFamilias() override;

  int Load(db::Query& query) override { return LoadSubFamilias(query); }
  void Clear() override { ClearSubFamilias(); }
  TSubFamilia* GetItem(int index) override { return SubFamilias.at(index).get(); }
  int GetCount() const override { return static_cast<int>(SubFamilias.size()); }
  TSubFamilia* GetSubFamilia(int index) { return GetItem(index); }

  void ClearSubFamilias();
  // Appends every subfamily of the table in code order (the list is not emptied first and the
  // rows are not limited to this family), with code, name and accounts; the row count.
  int LoadSubFamilias(db::Query& query);

  std::vector<std::unique_ptr<TSubFamilia>> SubFamilias;
};

class TFamilia : public TRegistroFamilia, public TConjuntoSubFamilias, public Reciclado<TFamilia> {
 public:
  TFamilia();
  ~TFamilia() override;
  static const Columnas<TFamilia>& Definicion();
  static constexpr unsigned kLanzan = Errores::Consulta;

  // Clear on a family is the business object's: fields reset and subfamilies freed.
  using TRegistroFamilia::Clear;

  // LoadFromDataSet: code from "FAMILIA_" (required); name and accounts from the subfamily
  // query's aliases ("NOMFAM", "CTACONF_VENTAS", "CTACONF_COMPRAS") or else the table's own
  // columns. Insert stores the code upper-cased; Select matches it exactly. Assign copies code,
  // name and both accounts; not the subfamilies.
  void SetCodigo(const std::string& codigo) { FAMILIA_ = codigo; }
  void SetNombre(const std::string& nombre) { NOMBRE = nombre; }

  std::string FAMILIA_;
  std::string NOMBRE;
  std::string CTACON;          // sales account
  std::string CTACON_COMPRAS;  // purchase account
};
