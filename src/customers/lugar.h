// Where an address-bearing row (shipping address, contact, sub-account) places itself.
#pragma once

#include <string>

namespace db {
class DataSet;
}
class TMunicipio;
class TPais;
class TProvincia;

namespace clientes {

// Reads the province and country names (under the row's own column names) into both the texts
// and the objects, the province and country codes (the country's also into the province's own
// country) and the municipality; each only when the row has the column.
void LeerLugar(db::DataSet& ds, const char* columnaProvincia, const char* columnaPais,
               std::string& provincia, std::string& pais, TProvincia& p, TPais& c, TMunicipio& m);

}  // namespace clientes
