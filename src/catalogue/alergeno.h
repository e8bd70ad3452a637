// An allergen an article may contain (gluten, nuts ...), with the picture shown beside it.
// The allergen catalogue is kept by the till program; the order server reads it.
#pragma once

#include <string>

#include "catalogue/dispositivo_salida.h"

class TAlergeno : public TDispositivoSalida {
 public:
  TAlergeno();
  ~TAlergeno() override;

  // Code, description and picture path empty, linked articles freed; a new row.
  void Clear() override;
  // Reads "CODALER_", "DESCALER" and "PATHIMG", all required; the flags are left as they are
  // (Select clears Nuevo and Modificado after loading).
  bool LoadFromDataSet(db::DataSet& data) override;
  // Allergens are looked up by their code only, through Select; this finds nothing.
  bool BuscarCodigo(db::Query& query, bool porNombre) override;

  // Copies code, description and picture path; nothing else.
  TAlergeno& Assign(const TAlergeno& other);

  std::string PathImg;  // path of the allergen's picture
};
