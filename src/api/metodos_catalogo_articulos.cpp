// The articles of the device's button pads: those of one button group (and code range) that are
// valid today and have a stock row in the device's warehouse, as article documents.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "api/lectura_catalogo.h"
#include "api/marco_llamada.h"
#include "catalogue/articulo.h"
#include "foundation/string_utils.h"
#include "json/json_miembro.h"
#include "platform/db/query.h"
#include "platform/rest/call.h"
#include "platform/rest/json_text.h"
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

// The button group's and code range's conditions of the listing, as further "AND" lines: the
// group (an empty group: articles without one) and the code range. Every value is a parameter.
void CondicionesGrupo(db::SqlCommand& q, const FiltroArticulos& f) {
  q.AddSql(f.grupo.empty() ? "AND (A.GRUPO_ = '' OR A.GRUPO_ IS NULL)"
                           : "AND UPPER(A.GRUPO_) = UPPER(" + TextoCodigo("GRUPO") + ")");
  if (f.rango)
    q.AddSql("AND UPPER(A.ARTICULO_) >= UPPER(" + TextoCodigo("ART_INI") + ") AND UPPER(A.ARTICULO_) <= UPPER(" +
             TextoCodigo("ART_FIN") + ")");
  if (!f.grupo.empty()) EnlazarCodigo(q, "GRUPO", f.grupo);
  if (f.rango) {
    EnlazarCodigo(q, "ART_INI", f.inicio);
    EnlazarCodigo(q, "ART_FIN", f.fin);
  }
}

// The joins and conditions of the listing after its FROM: a stock row in the warehouse (any
// quantity, not NULL), valid today, in the group (an empty group: articles without one), in the
// code range. Every value is a parameter.
void Condiciones(db::SqlCommand& q, const FiltroArticulos& f) {
  q.AddSql("JOIN ARTALMACEN AAL ON AAL.ARTICULO_=A.ARTICULO_ AND AAL.ALMACEN_=" + TextoCodigo("ALMACEN_"));
  q.AddSql("WHERE AAL.STOCK IS NOT NULL");
  q.AddSql("AND (A.FECHAALTA IS NULL OR CAST(A.FECHAALTA AS DATE) <= CURRENT_DATE)");
  q.AddSql("AND (A.FECHABAJA IS NULL OR A.FECHABAJA = '1899-12-30' OR A.FECHABAJA > CURRENT_DATE)");
  CondicionesGrupo(q, f);
  EnlazarCodigo(q, "ALMACEN_", f.almacen);
}

// The listing's columns, in this order: what the article document shows (the button group and
// position the profile's row gives, where it gives them), the profile's visibility, and the
// article's own group for the listing's order.
enum Columna {
  cArticulo, cMagnitudCodigo, cSubfamilia, cFamilia, cMagnitud, cNombre, cGrupo, cPosicion, cPosicionGAMV,
  cColor, cFuente, cTamanoFuente, cIva, cIvaPorcentaje, cRec, cTarifa1, cTarifa1S, cTarifa2, cTarifa2S,
  cTarifa3, cTarifa3S, cIvaCompra, cIvaCompraPorcentaje, cRecCompra, cPrecioCoste, cPorTasa, cImpTasa,
  cOrden, cImagen, cExtrasAuto, cMarca, cVisible, cGrupoArticulo,
};
constexpr const char* kSelectListado =
    "SELECT A.ARTICULO_, A.MAGNITUD_, A.SUBFAMILIA_, A.FAMILIA_, M.DESCRIPCION, A.NOMBRE, "
    "COALESCE(AP.GRUPO_,A.GRUPO_) AS GRUPO_, COALESCE(AP.POSICION,A.POSICION) AS POSICION, A.POSICIONGAMV, "
    "A.COLORBOTON, A.FONTNAME, A.FONTSIZE, A.IVA_, I.IVA, I.REC, A.TARIFA1, A.TARIFA1S, A.TARIFA2, A.TARIFA2S, "
    "A.TARIFA3, A.TARIFA3S, A.IVACOMPRA_, IC.IVA AS IVA1, IC.REC AS REC1, A.PRECIOCOSTE, A.PORTASA, A.IMPTASA, "
    "A.ORDART, A.IMAGEN, A.EXTRASAUTO, A.MARCA_, COALESCE(AP.VISIBLE,1) AS VISIBLE_PERFIL, "
    "A.GRUPO_ AS GRUPO_ARTICULO";

// One allergen of a listed article: the article's code and the allergen's.
struct Alergeno {
  std::string articulo, codigo;
};
bool PorArticulo(const Alergeno& a, const Alergeno& b) { return a.articulo < b.articulo; }

// The allergens of the articles of the group (and code range), by the article's code (compared
// byte by byte, as the listing's codes are) and, within one article, by ascending allergen code.
// Only codes of the allergen table count. The listing's further conditions are left out: an
// article it leaves out is never looked up. The articles are read first and their allergens by
// the key of the allergen table (the outer joins keep that order), so that each article's row
// is read once, not once per allergen.
std::vector<Alergeno> Alergenos(db::Query& q, const FiltroArticulos& f) {
  q.Close();
  q.ClearSql();
  q.AddSql("SELECT A.ARTICULO_, AL.CODALER_ FROM ARTICULO A");
  q.AddSql("LEFT OUTER JOIN ARTALER AA ON AA.ARTICULO_=A.ARTICULO_");
  q.AddSql("LEFT OUTER JOIN ALERGENO AL ON AL.CODALER_=AA.CODALER_");
  q.AddSql("WHERE AL.CODALER_ IS NOT NULL");
  CondicionesGrupo(q, f);
  q.AddSql("ORDER BY A.ARTICULO_, AL.CODALER_");
  q.Open();
  std::vector<Alergeno> out;
  out.reserve(static_cast<size_t>(q.RecordCount()));
  for (q.First(); !q.Eof(); q.Next()) out.push_back({q.StringAt(0), q.StringAt(1)});
  q.Close();
  // The database's order of the codes need not be their byte order; each article's allergens
  // keep theirs.
  std::stable_sort(out.begin(), out.end(), PorArticulo);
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
  for (q.First(); !q.Eof(); q.Next()) claves.push_back({q.StringAt(cGrupoArticulo), q.StringAt(cArticulo), q.RecNo()});
  std::sort(claves.begin(), claves.end(), [](const Clave& a, const Clave& b) {
    return std::tie(a.grupo, a.codigo) < std::tie(b.grupo, b.codigo);
  });
  std::vector<int> orden;
  orden.reserve(claves.size());
  for (const Clave& c : claves) orden.push_back(c.fila);
  return orden;
}

// The article document (see TJSONTransform::FromArticulo) of the current row, written straight
// from the row with what the article load would have put in the article: NULL reads as the
// empty text or 0, a NULL colour as the load's default, no font name as the load's font; the
// names of the subfamily, family and brand and the extra tax's description are never read, and
// the extra tax counts as included. `sinGrupo`: "grupo_" goes empty. `visible`: the profile's
// "visible" member ends the document.
void EscribirArticulo(std::string& out, const db::SqlCommand& q, std::span<const Alergeno> alergenos, bool sinGrupo,
                      bool visible) {
  // Each member's key is written with the comma before it, its quotes and its colon; a member
  // whose value never changes is one fixed text.
  auto fijo = [&](std::string_view t) { out += t; };
  auto texto = [&](std::string_view k, int col) {
    out += k;
    rest::AppendJsonString(out, q.StringAt(col));
  };
  auto entero = [&](std::string_view k, int64_t v) {
    out += k;
    rest::AppendJsonNumber(out, v);
  };
  auto numero = [&](std::string_view k, int col) {
    out += k;
    rest::AppendJsonNumber(out, q.DoubleAt(col));
  };
  // A column read as the load reads an integer member: 32 bits, NULL as 0.
  auto columnaEntera = [&](int col) -> int32_t { return static_cast<int32_t>(q.Int64At(col)); };
  const int32_t color = q.IsNullAt(cColor) ? TArticulo::kColorSinColor : columnaEntera(cColor);
  texto("{\"articulo_\":", cArticulo);
  texto(",\"magnitud_\":", cMagnitudCodigo);
  texto(",\"subfamilia_\":", cSubfamilia);
  texto(",\"familia_\":", cFamilia);
  texto(",\"magnitud\":", cMagnitud);
  fijo(",\"subfamilia\":\"\",\"familia\":\"\"");
  texto(",\"nombre\":", cNombre);
  if (sinGrupo)
    fijo(",\"grupo_\":\"\"");
  else
    texto(",\"grupo_\":", cGrupo);
  entero(",\"posicion\":", columnaEntera(cPosicion));
  entero(",\"posiciongamv\":", columnaEntera(cPosicionGAMV));
  entero(",\"colorboton\":", ColorRGB(color));
  entero(",\"fontsize\":", q.StringAt(cFuente).empty() ? TArticulo::kTamanoSinFuente : columnaEntera(cTamanoFuente));
  entero(",\"iva_\":", columnaEntera(cIva));
  numero(",\"iva\":", cIvaPorcentaje);
  numero(",\"rec\":", cRec);
  numero(",\"tarifa1\":", cTarifa1);
  numero(",\"tarifa1s\":", cTarifa1S);
  numero(",\"tarifa2\":", cTarifa2);
  numero(",\"tarifa2s\":", cTarifa2S);
  numero(",\"tarifa3\":", cTarifa3);
  numero(",\"tarifa3s\":", cTarifa3S);
  entero(",\"ivacompra_\":", columnaEntera(cIvaCompra));
  numero(",\"ivacompra\":", cIvaCompraPorcentaje);
  numero(",\"reccompra\":", cRecCompra);
  numero(",\"preciocoste\":", cPrecioCoste);
  fijo(",\"desc_tasa\":\"\"");
  numero(",\"portasa\":", cPorTasa);
  numero(",\"imptasa\":", cImpTasa);
  fijo(",\"tasa_inc\":\"S\"");
  entero(",\"orden_comanda\":", columnaEntera(cOrden));
  texto(",\"imagen\":", cImagen);
  const bool extrasAuto = !q.IsNullAt(cExtrasAuto) && columnaEntera(cExtrasAuto) != 0;
  fijo(extrasAuto ? ",\"extras_auto\":\"S\"" : ",\"extras_auto\":\"N\"");
  texto(",\"marca_\":", cMarca);
  fijo(",\"marca\":\"\",\"alergenos\":[");
  for (size_t i = 0; i < alergenos.size(); ++i) {
    if (i) out += ',';
    rest::AppendJsonString(out, alergenos[i].codigo);
  }
  out += ']';
  if (visible) fijo(columnaEntera(cVisible) == 1 ? ",\"visible\":\"S\"" : ",\"visible\":\"N\"");
  out += '}';
}

// Lists the articles as documents; how many. One read gives every listed article's row with
// what its document shows (group and position from the profile where it places the article),
// one more the allergens of all of them; each document is written straight from its row.
int ListarArticulos(Llamada& ll, const FiltroArticulos& f) {
  TMesavantSessionData& sesion = ll.Sesion();
  const std::vector<Alergeno> alergenos = Alergenos(sesion.QueryAux(), f);
  db::Query& q = sesion.Query();
  q.Close();
  q.ClearSql();
  // The article with its sale and purchase VAT rates and its unit, placed by the profile's row.
  q.AddSql(kSelectListado);
  q.AddSql("FROM ARTICULO A");
  q.AddSql("LEFT OUTER JOIN IVA I ON A.IVA_=I.IVA_");
  q.AddSql("LEFT OUTER JOIN IVA IC ON A.IVACOMPRA_=IC.IVA_");
  q.AddSql("LEFT OUTER JOIN MAGNITUD M ON A.MAGNITUD_=M.MAGNITUD_");
  q.AddSql("LEFT OUTER JOIN ART_PERFIL AP ON A.ARTICULO_=AP.ARTICULO_ AND AP.PERFIL_=:PERFIL_");
  Condiciones(q, f);
  // The article load compares the profile by its first 10 characters.
  q.ParamByName("PERFIL_").SetString(Utf8Left(f.perfil, 10));
  q.Open();
  const bool sinGrupo = f.perfilado && f.grupo.empty();
  for (const int fila : OrdenListado(q)) {
    q.MoveTo(fila);
    const auto [desde, hasta] =
        std::equal_range(alergenos.begin(), alergenos.end(), Alergeno{q.StringAt(cArticulo), {}}, PorArticulo);
    ll.ElementoEscrito([&](std::string& out) {
      EscribirArticulo(out, q, std::span<const Alergeno>(desde, hasta), sinGrupo, f.perfilado);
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
