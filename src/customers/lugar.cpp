/*
 * Fills the place of a record from one row, keeping the name texts and the place objects in step.
 */
#include "customers/lugar.h"

#include "customers/lectura.h"
#include "customers/municipio.h"
#include "customers/pais.h"
#include "customers/provincia.h"

namespace clientes {

void LeerLugar(db::DataSet& ds, const char* columnaProvincia, const char* columnaPais,
               std::string& provincia, std::string& pais, TProvincia& p, TPais& c, TMunicipio& m) {
  if (LeerSiHay(ds, columnaProvincia, provincia)) p.SetNombre(provincia);
  if (LeerSiHay(ds, columnaPais, pais)) c.SetNombre(pais);
  LeerSiHay(ds, "PROVINCIA_", p.PROVINCIA_);
  // The province's key includes its own country's code, so without this copy a later Select on the
  // province could look under another country.
  if (LeerSiHay(ds, "PAIS_", c.PAIS_)) p.GetPais().SetCodigo(c.PAIS_);
  LeerSiHay(ds, "MUNICIPIO_", m.MUNICIPIO_);
  LeerSiHay(ds, "MUNICIPIO", m.MUNICIPIO);
}

}  // namespace clientes
