// The articles of the device's button pads: those of one button group (and code range) that are
// valid today and have a stock row in the device's warehouse, as article documents.
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "api/lectura_catalogo.h"
#include "api/marco_llamada.h"
#include "catalogue/alergeno.h"
#include "catalogue/articulo_propio.h"
#include "foundation/string_utils.h"
#include "json/json_miembro.h"
#include "json/json_transform.h"
#include "platform/db/query.h"
#include "platform/rest/call.h"
#include "service/mesavant_session_data.h"

namespace api {
namespace {

using rest::Direction;
using rest::Kind;

struct FiltroArticulos {
  std::string grupo, almacen, inicio, fin, perfil;
  bool rango = false;     // only codes from `inicio` to `fin`
  bool perfilado = false;  // the profile's placement and a "visible" member
};

// The joins and conditions of the listing after its FROM: a stock row in the warehouse (any
// quantity, not NULL), valid today, in the group (an empty group: articles without one), in the
// code range. Every value is a parameter.
void Condiciones(db::SqlCommand& q, const FiltroArticulos& f) {
  q.AddSql("JOIN ARTALMACEN AAL ON AAL.ARTICULO_=A.ARTICULO_ AND AAL.ALMACEN_=" + TextoCodigo("ALMACEN_"));
  q.AddSql("WHERE AAL.STOCK IS NOT NULL");
  q.AddSql("AND (A.FECHAALTA IS NULL OR CAST(A.FECHAALTA AS DATE) <= CURRENT_DATE)");
  q.AddSql("AND (A.FECHABAJA IS NULL OR A.FECHABAJA = '1899-12-30' OR A.FECHABAJA > CURRENT_DATE)");
  q.AddSql(f.grupo.empty() ? "AND (A.GRUPO_ = '' OR A.GRUPO_ IS NULL)"
                           : "AND UPPER(A.GRUPO_) = UPPER(" + TextoCodigo("GRUPO") + ")");
  if (f.rango)
    q.AddSql("AND UPPER(A.ARTICULO_) >= UPPER(" + TextoCodigo("ART_INI") + ") AND UPPER(A.ARTICULO_) <= UPPER(" +
             TextoCodigo("ART_FIN") + ")");
  EnlazarCodigo(q, "ALMACEN_", f.almacen);
  if (!f.grupo.empty()) EnlazarCodigo(q, "GRUPO", f.grupo);
  if (f.rango) {
    EnlazarCodigo(q, "ART_INI", f.inicio);
    EnlazarCodigo(q, "ART_FIN", f.fin);
  }
}

// The article's columns as the listing reads them: the ones its document shows as they stand;
// every other column the article load requires as a NULL of its type, and the optional ones not
// at all. The button group and position come first from the profile (see ListarArticulos).
const std::string& ColumnasListado() {
  static const std::string columnas = [] {
    const std::set<std::string> mostradas = {
        "ARTICULO_", "MAGNITUD_", "IVA_",     "IVACOMPRA_", "SUBFAMILIA_", "FAMILIA_",    "NOMBRE",
        "TARIFA1",   "TARIFA1S",  "TARIFA2",  "TARIFA2S",   "TARIFA3",     "TARIFA3S",    "PRECIOCOSTE",
        "POSICIONGAMV", "IMAGEN", "PORTASA",  "IMPTASA",    "ORDART",      "EXTRASAUTO",  "MARCA_"};
    auto nulo = [](TipoColumna tipo) -> const char* {
      switch (tipo) {
        case TipoColumna::Texto: return "CAST(NULL AS VARCHAR(1))";
        case TipoColumna::Entero: return "CAST(NULL AS INTEGER)";
        case TipoColumna::Entero64: return "CAST(NULL AS BIGINT)";
        case TipoColumna::Numero: return "CAST(NULL AS DOUBLE PRECISION)";
        case TipoColumna::Logico: return "CAST(NULL AS SMALLINT)";
        case TipoColumna::Flag: return "CAST(NULL AS CHAR(1))";
        case TipoColumna::Fecha: return "CAST(NULL AS TIMESTAMP)";
        case TipoColumna::Hora: return "CAST(NULL AS TIME)";
      }
      return "NULL";
    };
    // The button colour and font; no tax, so the load builds no tax object.
    std::string out = "A.COLORBOTON, A.FONTNAME, A.FONTSIZE, CAST(NULL AS INTEGER) AS FONTCOLOR, "
                      "CAST(NULL AS SMALLINT) AS FONTSTYLE, CAST(NULL AS INTEGER) AS TASA_";
    for (const auto& c : TArticulo::Definicion().columnas()) {
      if (c.nombre == "GRUPO_" || c.nombre == "POSICION") continue;
      if (mostradas.count(c.nombre))
        out += ", A." + c.nombre;
      else if (!c.opcional)
        out += std::string(", ") + nulo(c.tipo) + " AS " + c.nombre;
    }
    return out;
  }();
  return columnas;
}

// The allergens of every listed article, by article code, each list by ascending code.
std::map<std::string, std::vector<std::unique_ptr<TAlergeno>>> Alergenos(db::Query& q, const FiltroArticulos& f) {
  q.Close();
  q.ClearSql();
  q.AddSql("SELECT AA.ARTICULO_ AS ARTICULO_ALERGENO, AL.* FROM ARTALER AA");
  q.AddSql("JOIN ALERGENO AL ON AA.CODALER_=AL.CODALER_");
  q.AddSql("JOIN ARTICULO A ON A.ARTICULO_=AA.ARTICULO_");
  Condiciones(q, f);
  q.AddSql("ORDER BY AA.ARTICULO_, AL.CODALER_");
  q.Open();
  std::map<std::string, std::vector<std::unique_ptr<TAlergeno>>> out;
  for (q.First(); !q.Eof(); q.Next())
    out[q.FieldByName("ARTICULO_ALERGENO").AsString()].emplace_back(std::make_unique<TAlergeno>())->LoadFromDataSet(q);
  q.Close();
  return out;
}

// The rows of the open listing in the listing's order: by the article's own group, then code.
// Sorted here rather than by the database, which would sort the whole width of every row.
std::vector<int> OrdenListado(db::Query& q) {
  struct Clave {
    std::string grupo, codigo;
    int fila;
  };
  std::vector<Clave> claves;
  claves.reserve(static_cast<size_t>(q.RecordCount()));
  db::Field& grupo = q.FieldByName("GRUPO_ARTICULO");
  db::Field& codigo = q.FieldByName("ARTICULO_");
  for (q.First(); !q.Eof(); q.Next()) claves.push_back({grupo.AsString(), codigo.AsString(), q.RecNo()});
  std::sort(claves.begin(), claves.end(), [](const Clave& a, const Clave& b) {
    return std::tie(a.grupo, a.codigo) < std::tie(b.grupo, b.codigo);
  });
  std::vector<int> orden;
  orden.reserve(claves.size());
  for (const Clave& c : claves) orden.push_back(c.fila);
  return orden;
}

// Lists the articles as documents; how many. The listing reads each article's whole row with
// the article's own load (group and position from the profile where it places the article), so
// an article costs no further reads; the allergens of all of them come in one more read.
int ListarArticulos(Llamada& ll, const FiltroArticulos& f) {
  TMesavantSessionData& sesion = ll.Sesion();
  TJSONTransform transform(sesion);
  auto alergenos = Alergenos(sesion.QueryAux(), f);
  db::Query& q = sesion.Query();
  q.Close();
  q.ClearSql();
  // The article with its sale and purchase VAT rates and its unit, placed by the profile's row.
  q.AddSql("SELECT COALESCE(AP.GRUPO_,A.GRUPO_) AS GRUPO_,COALESCE(AP.POSICION,A.POSICION) AS POSICION, " +
           ColumnasListado() +
           ", I.IVA, I.REC, IC.IVA AS IVA1, IC.REC AS REC1, M.DESCRIPCION, COALESCE(AP.VISIBLE,1) AS VISIBLE_PERFIL, "
           "A.GRUPO_ AS GRUPO_ARTICULO");
  q.AddSql("FROM ARTICULO A");
  q.AddSql("LEFT OUTER JOIN IVA I ON A.IVA_=I.IVA_");
  q.AddSql("LEFT OUTER JOIN IVA IC ON A.IVACOMPRA_=IC.IVA_");
  q.AddSql("LEFT OUTER JOIN MAGNITUD M ON A.MAGNITUD_=M.MAGNITUD_");
  q.AddSql("LEFT OUTER JOIN ART_PERFIL AP ON A.ARTICULO_=AP.ARTICULO_ AND AP.PERFIL_=:PERFIL_");
  Condiciones(q, f);
  // The article load compares the profile by its first 10 characters.
  q.ParamByName("PERFIL_").SetString(Utf8Left(f.perfil, 10));
  q.Open();
  // One article object for every row: each load reads every member the document shows.
  TArticuloPropio art;
  art->PerfilTerminal = f.perfil;
  for (const int fila : OrdenListado(q)) {
    q.MoveTo(fila);
    art->LoadFromDataSet(q);
    art->SetColorBoton(ColorRGB(art->colorboton));
    art->Alergenos.clear();
    if (auto it = alergenos.find(art->articulo_); it != alergenos.end()) art->Alergenos = std::move(it->second);
    if (f.perfilado && f.grupo.empty()) art->SetGrupo("");
    ll.Elemento([&](auto& a) {
      rapidjson::Value doc = transform.FromArticulo(*art, a);
      if (f.perfilado) JSONAddPair(doc, "visible", q.FieldByName("VISIBLE_PERFIL").AsInteger() == 1 ? "S" : "N", a);
      return doc;
    });
  }
  return ll.Elementos();
}

void LogCuenta(Llamada& ll, int n, const std::string& grupo) {
  if (n > 0) ll.Log(kLogRecoveredSession, "Exportados " + std::to_string(n) + " artículos del grupo " + grupo);
}

void GetArticulosJSON(Llamada& ll) {
  FiltroArticulos f;
  f.grupo = DropFirstChar(ll.call.Text("grupo"));
  f.almacen = DropFirstChar(ll.call.Text("almacen_"));
  const int n = ListarArticulos(ll, f);
  ll.Log(kLogRecoveredSession, ll.Sesion().Query().Sql());
  ll.Log(kLogRecoveredSession,
         "Exportados " + std::to_string(n) + " artículos del grupo " + f.grupo + " del almacen " + f.almacen);
  LogCuenta(ll, n, f.grupo);
}

void GetArticulosFiltroJSON(Llamada& ll) {
  FiltroArticulos f;
  f.grupo = DropFirstChar(ll.call.Text("grupo"));
  f.inicio = DropFirstChar(ll.call.Text("art_ini"));
  f.fin = DropFirstChar(ll.call.Text("art_fin"));
  f.almacen = DropFirstChar(ll.call.Text("almacen_"));
  f.rango = true;
  LogCuenta(ll, ListarArticulos(ll, f), f.grupo);
}

void GetArticulosFiltroV2JSON(Llamada& ll) {
  const rapidjson::Value& datos = ll.call.Json("JSONDatos");
  auto miembro = [&](const char* nombre) { return RemoveChar(json::MemberText(datos, nombre), U'^'); };
  FiltroArticulos f;
  f.grupo = miembro("FIELD_GRUPO");
  f.inicio = miembro("FIELD_ART_INI");
  f.fin = miembro("FIELD_ART_FIN");
  f.almacen = miembro("FIELD_ALMACEN");
  f.perfil = json::MemberText(datos, "FIELD_PERFIL_TERMINAL");
  f.rango = f.perfilado = true;
  LogCuenta(ll, ListarArticulos(ll, f), f.grupo);
}

}  // namespace

void RegistrarCatalogoArticulos(rest::MethodTable& t) {
  const rest::Param error{"error", Kind::Text, Direction::Var};
  const rest::Param jsonLogin{"JSONLogin", Kind::Json, Direction::In};
  auto texto = [](const char* nombre) { return rest::Param{nombre, Kind::Text, Direction::In}; };
  const Variante variante{.prefijoError = "Error exportando artículos: "};
  Publicar(t, {
      {"GetArticulosJSON", {jsonLogin, texto("grupo"), texto("almacen_"), error}, Kind::Json, GetArticulosJSON,
       variante},
      {"GetArticulosFiltroJSON",
       {jsonLogin, texto("grupo"), texto("art_ini"), texto("art_fin"), texto("almacen_"), error}, Kind::Json,
       GetArticulosFiltroJSON, variante},
      {"GetArticulosFiltroV2JSON", {jsonLogin, {"JSONDatos", Kind::Json, Direction::In}, error}, Kind::Json,
       GetArticulosFiltroV2JSON, variante},
  });
}

}  // namespace api
