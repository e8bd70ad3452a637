// The unit of measure an article is sold in, with whether its quantities are sexagesimal (hours
// and minutes) and whether the article is sold by boxes.
#pragma once

#include "foundation/columnas.h"
#include "foundation/reciclado.h"

class TMagnitud : public TObjetoTabla<TMagnitud>, public Reciclado<TMagnitud> {
 public:
  TMagnitud();
  static const Columnas<TMagnitud>& Definicion();
  static constexpr unsigned kLanzan = Errores::Consulta;

  // LoadFromDataSet requires "magnitud_"; the other columns are read only when present (an
  // absent one keeps the field). The flags are true only for the text "S". Insert stores the
  // code upper-cased; Select matches it as it stands.
  void SetCodigo(const std::string& codigo) { MAGNITUD_ = codigo; }
  void SetPorCajas(bool porCajas) { PORCAJAS = porCajas; }

  std::string MAGNITUD_;
  std::string DESCRIPCION;
  bool SEXAGESIMAL = false;
  bool PORCAJAS = false;  // sold by boxes
  std::string RETO_CODUD;  // the unit's code in the external catalogue
};
