// One value of an article property (a size, a colour): a row of VALOR_PROP, or the value that a
// breakdown or a sale line holds for one property.
#pragma once

#include <memory>
#include <string>

namespace db {
class DataSet;
class Statement;
}  // namespace db
class TPropiedad;
class TDesglose;
template <class T>
class Columnas;

class TValorPropiedad {
 public:
  TValorPropiedad();
  ~TValorPropiedad();
  TValorPropiedad(const TValorPropiedad&) = delete;
  TValorPropiedad& operator=(const TValorPropiedad&) = delete;

  // The VALOR_PROP columns; the property's code is written from Propiedad and never read.
  static const Columnas<TValorPropiedad>& Definicion();

  // Copies value, description, order and combinable; not the property nor the breakdown.
  void Assign(const TValorPropiedad& other);
  // Whether the two value texts differ once blanks and control characters are trimmed from
  // both ends; letter case counts.
  bool EsDistinto(const TValorPropiedad& other) const;
  // Reads each column only when present: "VALOR", then "VALOR_" (a joined row's wins),
  // "DESCRIPCION", "ORDEN", "VALCOMBINABLE" (true only for 1). References are not touched.
  void LoadFromDataSet(db::DataSet& data);
  // Writes the VALOR_PROP row; 0 and nothing written when the value has no property.
  int Insert(db::Statement& statement);

  void SetValor(const std::string& valor) { VALOR = valor; }
  void SetDescripcion(const std::string& descripcion) { DESCRIPCION = descripcion; }
  // Makes the value the owner of a property object of its own (the way a breakdown's values
  // hold theirs) and points Propiedad at it.
  void PoseerPropiedad(std::unique_ptr<TPropiedad> propiedad);

  std::string VALOR;
  std::string DESCRIPCION;
  int ORDEN = 1;
  bool VALCOMBINABLE = false;
  // Not owned, unless given with PoseerPropiedad; in a property's own list it points back to it.
  TPropiedad* Propiedad = nullptr;
  // The breakdown that holds the value, if any; not owned.
  TDesglose* Desglose = nullptr;

 private:
  std::unique_ptr<TPropiedad> propiedadPropia_;
};
