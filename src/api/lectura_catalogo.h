// The catalogue read that most of the device's download methods are: one statement on the
// call's main query, one object per row with a fixed list of members, written out row by row.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <rapidjson/document.h>

namespace db {
class DataSet;
class Query;
class SqlCommand;
}  // namespace db

namespace rest {
class MethodTable;
}

namespace api {

class Llamada;

// How a column becomes a member.
enum class Valor {
  Texto,   // a JSON string; NULL gives ""
  Entero,  // a JSON number from the column as a 32-bit integer; NULL gives 0
  Numero,  // a JSON number from the column as a double; NULL gives 0
  SN,      // "S" when the column is 1, else "N" (NULL too)
  Color,   // a stored blue-green-red colour sent as red-green-blue (see ColorRGB)
};

struct Campo {
  const char* miembro;
  const char* columna;
  Valor valor;
};

// The call's main query, closed and holding `lineas` as its statement (parameters to be set).
db::Query& Consulta(Llamada& ll, std::span<const char* const> lineas);

// Opens the query and writes one object of `campos` per row as an element of the reply; how many.
int ResponderFilas(Llamada& ll, db::Query& q, std::span<const Campo> campos);
// The object of `campos` for the current row of `fila`.
rapidjson::Value Objeto(db::DataSet& fila, std::span<const Campo> campos, rapidjson::Document::AllocatorType& a);
// An element {"<miembro>": "<valor>"} of the reply.
void ElementoTexto(Llamada& ll, const char* miembro, const std::string& valor);

// The codes of a device's code list: its first character dropped, the rest split as comma text.
std::vector<std::string> ListaCodigos(std::string_view argumento);
// A device's text compared with a code column, as SQL: the parameter `nombre` cast to a text
// longer than any code, so that a longer text matches nothing instead of failing the statement.
std::string TextoCodigo(const char* nombre);
// Binds the parameter of TextoCodigo; the text is cut where no code can reach.
void EnlazarCodigo(db::SqlCommand& q, const std::string& nombre, const std::string& valor);
// With at least one code, adds the lines `apertura` ("WHERE ( 1=0 " or " AND ( 1=0 "), one
// " OR UPPER(<columna>)=UPPER(<TextoCodigo CODIGO<n>>)" per code with the code bound, and " )".
// Throws std::runtime_error for a list of more than 200 codes.
void FiltrarCodigos(db::SqlCommand& q, const char* apertura, const char* columna,
                    const std::vector<std::string>& codigos);

// The groups of methods of the catalogue download, each registered by its own file.
void RegistrarCatalogoArticulos(rest::MethodTable& table);
void RegistrarCatalogoListas(rest::MethodTable& table);
void RegistrarCatalogoSalones(rest::MethodTable& table);

// Exchanges the lowest and the third byte and clears the highest: 255 gives 16711680.
int32_t ColorRGB(int32_t bgr);

}  // namespace api
