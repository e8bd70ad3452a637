// A dimension in which an article comes in variants (size, colour, lot, expiry date) with its
// values. Values may be fixed (VALOR_PROP rows), typed on each sale line (variable values), or
// limited per article to those its stored breakdowns use (dynamic values).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/valor_propiedad.h"
#include "foundation/columnas.h"

class TPropiedad : public TObjetoTabla<TPropiedad> {
 public:
  TPropiedad();
  ~TPropiedad() override;
  static const Columnas<TPropiedad>& Definicion();
  static constexpr unsigned kLanzan = Errores::Lanzan;

  // Also frees the values.
  void Clear() override;
  // Every column is required; a flag is true only when its number is 1. The values are not
  // touched.
  bool LoadFromDataSet(db::DataSet& data) override;
  // When the property is stored, loads its row (not its values) and answers true.
  bool Exists(db::Query& query) override;
  // Writes the row and then its values, all or nothing. Errors reach the caller.
  int Insert(db::Statement& statement) override;
  // SelectArticulo without an article: every stored value.
  int Select(db::Query& query) override;
  // Delete removes the row only; the VALOR_PROP rows stay.
  // Writes the row and replaces the stored values by those in memory, all or nothing.
  int Update(db::Statement& statement) override;
  std::string GetImagen() override { return IMAGEN; }

  // Copies the columns and a copy of every value.
  TPropiedad& Assign(const TPropiedad& other);
  // Whether the codes differ once blanks and control characters are trimmed from both ends;
  // letter case counts.
  bool EsDistinto(const TPropiedad& other) const;
  // Loads the property of PROPIEDAD_ and its values for the article (see LoadValores); the
  // record count, 0 when it is not stored (the object is then left as it was).
  int SelectArticulo(db::Query& query, const std::string& articulo);
  // Replaces the values: for a property with dynamic values and a given article, those the
  // article's stored breakdowns use (once per use); otherwise every VALOR_PROP row. In ORDEN order.
  int LoadValores(db::Query& query, const std::string& articulo);
  void ClearValores();
  void InsertValores(db::Statement& statement);
  int DeleteValores(db::Statement& statement);

  void SetCodigo(const std::string& codigo) { PROPIEDAD_ = codigo; }
  void SetNombre(const std::string& nombre) { NOMBRE = nombre; }
  void SetDescripcion(const std::string& descripcion) { DESCRIPCION = descripcion; }
  void SetValoresVariables(bool v) { VALORESVARIABLES = v; }

  // A code or value as the comparisons see it: blanks and control characters (codes up to 32)
  // removed from both ends.
  static std::string_view Recortado(std::string_view texto);

  std::string PROPIEDAD_;
  std::string NOMBRE;
  std::string DESCRIPCION;
  std::string IMAGEN;
  bool VALORESVARIABLES = false;  // typed on each sale line
  bool VALORESNUMERICOS = false;
  bool VALORESFECHA = false;
  bool VALORESFECHACAD = false;
  int CONTADOR_GA = 1;
  std::string MASCARA_GA;
  int NUMDIGITCONTADOR = 4;
  // Owned; each points back to this property.
  std::vector<std::unique_ptr<TValorPropiedad>> Valores;
  bool VALORESDINAMICOS = false;  // per article, only the values its breakdowns use
};
