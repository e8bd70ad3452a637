#include "api/lectura_catalogo.h"

#include <stdexcept>

#include "api/marco_llamada.h"
#include "foundation/config_file_storage.h"
#include "foundation/string_utils.h"
#include "json/json_transform.h"
#include "platform/db/query.h"
#include "service/mesavant_session_data.h"

namespace api {

db::Query& Consulta(Llamada& ll, std::span<const char* const> lineas) {
  db::Query& q = ll.Sesion().Query();
  q.Close();
  q.ClearSql();
  for (const char* l : lineas) q.AddSql(l);
  return q;
}

void RegistrarCatalogo(rest::MethodTable& table) {
  RegistrarCatalogoListas(table);
  RegistrarCatalogoSalones(table);
  RegistrarCatalogoArticulos(table);
}

rapidjson::Value Objeto(db::DataSet& fila, std::span<const Campo> campos, rapidjson::Document::AllocatorType& a) {
  rapidjson::Value o(rapidjson::kObjectType);
  for (const Campo& c : campos) {
    db::Field& f = fila.FieldByName(c.columna);
    const rapidjson::Value::StringRefType clave(c.miembro);
    switch (c.valor) {
      case Valor::Texto: JSONAddPair(o, c.miembro, f.AsString(), a); break;
      case Valor::Entero: o.AddMember(clave, f.IsNull() ? 0 : f.AsInteger(), a); break;
      case Valor::Numero: o.AddMember(clave, f.IsNull() ? 0.0 : f.AsDouble(), a); break;
      case Valor::SN: JSONAddPair(o, c.miembro, !f.IsNull() && f.AsInteger() == 1 ? "S" : "N", a); break;
      case Valor::Color: o.AddMember(clave, ColorRGB(f.IsNull() ? 0 : f.AsInteger()), a); break;
    }
  }
  return o;
}

int ResponderFilas(Llamada& ll, db::Query& q, std::span<const Campo> campos) {
  if (!q.Prepared()) q.Prepare();
  q.Open();
  int n = 0;
  for (q.First(); !q.Eof(); q.Next(), ++n) ll.Elemento([&](auto& a) { return Objeto(q, campos, a); });
  return n;
}

void ElementoTexto(Llamada& ll, const char* miembro, const std::string& valor) {
  ll.Elemento([&](auto& a) {
    rapidjson::Value o(rapidjson::kObjectType);
    JSONAddPair(o, miembro, valor, a);
    return o;
  });
}

std::vector<std::string> ListaCodigos(std::string_view argumento) {
  return SplitCommaText(DropFirstChar(argumento));
}

namespace {
// Each code is one bound parameter of the statement: a list is bounded well below what a
// statement's parameters can carry.
constexpr size_t kMaxCodigos = 200;
// Longer than every code column.
constexpr size_t kLargoCodigo = 60;
}  // namespace

std::string TextoCodigo(const char* nombre) {
  return std::string("CAST(:") + nombre + " AS VARCHAR(" + std::to_string(kLargoCodigo) + "))";
}

void EnlazarCodigo(db::SqlCommand& q, const std::string& nombre, const std::string& valor) {
  q.ParamByName(nombre).SetString(Utf8Left(valor, kLargoCodigo));
}

void FiltrarCodigos(db::SqlCommand& q, const char* apertura, const char* columna,
                    const std::vector<std::string>& codigos) {
  if (codigos.empty()) return;
  if (codigos.size() > kMaxCodigos)
    throw std::runtime_error("La lista tiene más de " + std::to_string(kMaxCodigos) + " códigos");
  q.AddSql(apertura);
  for (size_t i = 0; i < codigos.size(); ++i)
    q.AddSql(std::string(" OR UPPER(") + columna + ")=UPPER(" + TextoCodigo(("CODIGO" + std::to_string(i)).c_str()) + ")");
  q.AddSql(" )");
  for (size_t i = 0; i < codigos.size(); ++i) EnlazarCodigo(q, "CODIGO" + std::to_string(i), codigos[i]);
}

int32_t ColorRGB(int32_t bgr) {
  const auto v = static_cast<uint32_t>(bgr);
  return static_cast<int32_t>(((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16));
}

}  // namespace api
