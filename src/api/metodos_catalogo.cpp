// The catalogue lists a device downloads to take orders: families, subfamilies, properties and
// their values, button groups with the favourite one and the terminal profiles, extras and
// comments, hidden breakdowns, combinations and set menus, and the series with the device's
// options. Each is one statement, one object per row.
#include <span>
#include <string>
#include <vector>

#include "api/lectura_catalogo.h"
#include "api/marco_llamada.h"
#include "engine/cartova_methods.h"
#include "foundation/config_file.h"
#include "foundation/config_file_storage.h"
#include "foundation/string_utils.h"
#include "json/json_miembro.h"
#include "platform/db/query.h"
#include "platform/rest/call.h"
#include "platform/variant.h"
#include "service/mesavant_session_data.h"
#include "service/sesion_dispositivo.h"

namespace api {
namespace {

using rest::Direction;
using rest::Kind;
using enum Valor;

// A list read: its statement, its members, and its success record ("Exportadas " + count +
// noun), written also for an empty list when `logSiempre`.
struct Lista {
  // The statement comes in pieces that Consulta receives together; some pieces end without a space
  // before the next keyword, so they rely on being added as separate lines. The spans own nothing:
  // they point at the constexpr arrays below, which live as long as the program.
  std::span<const char* const> sql;
  // Each entry names the JSON member, the result column it is read from and how the value is
  // written. The column is the name in the result set, so a column renamed in the statement needs
  // its alias kept in step here.
  std::span<const Campo> campos;
  // The count is glued between the two texts with nothing added, so the space after this one and
  // the space before the noun belong to the texts: 12 families give "Exportadas 12 familias." The
  // ending of the word follows the gender of the noun.
  const char* inicioLog;
  const char* nombreLog;
  // When false, an empty result leaves no success record at all.
  bool logSiempre;
};

// Needs the number of rows already written, so it can only run after ResponderFilas has returned.
void LogLista(Llamada& ll, const Lista& l, int n) {
  if (n > 0 || l.logSiempre) ll.Log(kLogRecoveredSession, l.inicioLog + std::to_string(n) + l.nombreLog);
}

// Taking the list as a template argument gives every list its own function with the plain
// signature the method table expects, without writing one handler per list. It works only for
// lists with static storage, such as the constexpr objects below.
template <const Lista& L>
void Leer(Llamada& ll) {
  // Evaluated from the inside out: prepare the statement, write the rows, then log their count. An
  // exception in either of the first two steps skips the success record.
  LogLista(ll, L, ResponderFilas(ll, Consulta(ll, L.sql), L.campos));
}

// The same list limited to the codes of the device's code list (all rows for an empty list).
template <const Lista& L, const char* Columna>
void LeerFiltro(Llamada& ll, const char* argumento) {
  // The statement is still only text at this point, so a condition can be added before
  // ResponderFilas reads its rows.
  db::Query& q = Consulta(ll, L.sql);
  // The opening text brings its own WHERE, so a list used here must not have one in its statement.
  // The false term 1=0 gives the codes an OR chain to join; left alone it would match no row,
  // which is why an empty list must add nothing.
  FiltrarCodigos(q, " WHERE ( 1=0 ", Columna, ListaCodigos(ll.call.Text(argumento)));
  LogLista(ll, L, ResponderFilas(ll, q, L.campos));
}

// ---- families, subfamilies, properties ----
constexpr const char* kSqlFamilias[] = {"SELECT FAMILIA_, NOMBRE FROM FAMILIA"};
constexpr Campo kFamilias[] = {{"familia_", "FAMILIA_", Texto}, {"nombre", "NOMBRE", Texto}};
constexpr Lista kListaFamilias{kSqlFamilias, kFamilias, "Exportadas ", " familias.", true};
// A named array because a string literal cannot be a template argument, while the address of a
// static array can.
constexpr char kColFamilia[] = "FAMILIA_";

constexpr const char* kSqlSubfamilias[] = {"SELECT SUBFAMILIA_, FAMILIA_, NOMBRE FROM SUBFAMILIA"};
constexpr Campo kSubfamilias[] = {
    {"subfamilia_", "SUBFAMILIA_", Texto}, {"familia_", "FAMILIA_", Texto}, {"nombre", "NOMBRE", Texto}};
constexpr Lista kListaSubfamilias{kSqlSubfamilias, kSubfamilias, "Exportadas ", " subfamilias.", true};
constexpr char kColSubfamilia[] = "SUBFAMILIA_";

constexpr const char* kSqlPropiedades[] = {"SELECT PROPIEDAD_, NOMBRE, DESCRIPCION FROM PROPIEDAD"};
constexpr Campo kPropiedades[] = {
    {"propiedad_", "PROPIEDAD_", Texto}, {"nombre", "NOMBRE", Texto}, {"descripcion", "DESCRIPCION", Texto}};
constexpr Lista kListaPropiedades{kSqlPropiedades, kPropiedades, "Exportadas ", " propiedades.", true};

constexpr const char* kSqlValores[] = {
    "SELECT PROPIEDAD_, VALOR, DESCRIPCION, ORDEN, VALCOMBINABLE FROM VALOR_PROP"};
// One object per value, so a property with three values appears three times with the same
// "propiedad_". The device ties them to the property list through that code.
constexpr Campo kValores[] = {{"propiedad_", "PROPIEDAD_", Texto},
                              {"valor", "VALOR", Texto},
                              {"descripcion", "DESCRIPCION", Texto},
                              {"orden", "ORDEN", Entero},
                              {"combinable", "VALCOMBINABLE", SN}};
constexpr Lista kListaValores{kSqlValores, kValores, "Exportadas ", " valores de propiedades.", true};

// Plain link rows: an article with two properties gives two objects, and an article without any
// does not appear.
constexpr const char* kSqlArtProp[] = {"SELECT ARTICULO_, PROPIEDAD_ FROM ART_PROP"};
constexpr Campo kArtProp[] = {{"articulo_", "ARTICULO_", Texto}, {"propiedad_", "PROPIEDAD_", Texto}};
constexpr Lista kListaArtProp{kSqlArtProp, kArtProp, "Exportadas ", " propiedades de artículos.", true};

// The argument name must match the text parameter declared for this method in
// RegistrarCatalogoListas.
void GetFamiliasFiltroJSON(Llamada& ll) { LeerFiltro<kListaFamilias, kColFamilia>(ll, "familias"); }
void GetSubfamiliasFiltroJSON(Llamada& ll) { LeerFiltro<kListaSubfamilias, kColSubfamilia>(ll, "subfamilias"); }

// ---- combinations and set menus ----
constexpr const char* kSqlCombinables[] = {
    "SELECT AC.COMBINADO_ AS COMBINADO_, AC.ARTICULO_ AS ARTICULO_, NOMBRE, PROPIEDAD_, VALOR_PROP ",
    "FROM ARTCOMBINADO AC", "LEFT JOIN COMBINADO C ON C.COMBINADO_=AC.COMBINADO_ "};
// The name comes through a left join, so a row of ARTCOMBINADO whose combination has no COMBINADO
// row is still listed, with NOMBRE as NULL.
constexpr Campo kCombinables[] = {{"combinado_", "COMBINADO_", Texto},
                                  {"articulo_", "ARTICULO_", Texto},
                                  {"nombre", "NOMBRE", Texto},
                                  {"propiedad_", "PROPIEDAD_", Texto},
                                  {"valor_prop", "VALOR_PROP", Texto}};
constexpr Lista kListaCombinables{kSqlCombinables, kCombinables, "Exportados ", " artículos combinables", false};

// Limits the combination list to an inclusive range of article codes, ignoring case. The codes are
// compared as text, not as numbers: a range from "1" to "10" does not take in "2", because "2"
// sorts after "10".
void GetArticulosCombinablesFiltroJSON(Llamada& ll) {
  db::Query& q = Consulta(ll, kListaCombinables.sql);
  // Only parameter placeholders go into the text, never the received codes. The names used here
  // must be the ones bound just below, before the rows are read.
  q.AddSql("WHERE UPPER(AC.ARTICULO_)>=UPPER(" + TextoCodigo("ART_INI") + ") AND UPPER(AC.ARTICULO_)<=UPPER(" +
           TextoCodigo("ART_FIN") + ")");
  // The first character of each received limit is not part of the code and is dropped before
  // binding.
  EnlazarCodigo(q, "ART_INI", DropFirstChar(ll.call.Text("art_ini")));
  EnlazarCodigo(q, "ART_FIN", DropFirstChar(ll.call.Text("art_fin")));
  // Uses the same field array as the unfiltered list, so both methods give objects of the same
  // shape.
  LogLista(ll, kListaCombinables, ResponderFilas(ll, q, kCombinables));
}

constexpr const char* kSqlMenus[] = {"SELECT MENU_, NOMBRE, NPLATOS, FIJO, ARTINDIVIDUAL FROM MENU "};
// "fijo" is written as the integer in the column, unlike the flags of other lists, which use SN.
// "art_sueltos" is filled from ARTINDIVIDUAL.
constexpr Campo kMenus[] = {{"menu_", "MENU_", Texto},
                            {"nombre", "NOMBRE", Texto},
                            {"nplatos", "NPLATOS", Entero},
                            {"fijo", "FIJO", Entero},
                            {"art_sueltos", "ARTINDIVIDUAL", Entero}};
constexpr Lista kListaMenus{kSqlMenus, kMenus, "Exportados ", " menús", false};

// The left joins keep a dish without a breakdown as one row with NULL property columns. A dish
// whose breakdown has two property values, say a size and a sauce, gives two rows that repeat the
// menu, group and article and differ only in the property. The two DESCRIPCION columns need their
// aliases to be told apart: one describes the menu group, the other the property value.
constexpr const char* kSqlArtMenus[] = {
    "SELECT AM.MENU_ AS MENU_, AM.ORDGRUPO AS ORDGRUPO, AM.ARTICULO_ AS ARTICULO_, AM.DESCRIPCION AS DESCRIPCION_GRUPO, ",
    "AM.MAXPLATOS AS MAXPLATOS, AM.MINPLATOS AS MINPLATOS, AM.INCPRECIO AS INCPRECIO, AM.MORDART AS MORDART, AM.DESGLOSE_ AS DESGLOSE_, ",
    "AM.GORDART AS GORDART, VP.PROPIEDAD_ AS PROPIEDAD_, VP.VALOR AS VALOR, VP.DESCRIPCION AS DESCRIPCION_DESGLOSE FROM ARTMENU AM ",
    "LEFT JOIN DESGLOSE D ON D.ARTICULO_=AM.ARTICULO_ AND D.DESGLOSE_=AM.DESGLOSE_ ",
    "LEFT JOIN DESG_PROP_VAL DPV ON DPV.ARTICULO_=AM.ARTICULO_ AND DPV.DESGLOSE_=AM.DESGLOSE_ ",
    "LEFT JOIN VALOR_PROP VP ON VP.PROPIEDAD_=DPV.PROPIEDAD_ AND VP.VALOR=DPV.VALOR_ "};
// Two orders travel here: "orden_comanda" comes from MORDART and "orden_en_grupo" from GORDART.
// The price increment is the only column written as a Numero; the counts and orders are integers.
constexpr Campo kArtMenus[] = {{"menu_", "MENU_", Texto},
                               {"ordgrupo", "ORDGRUPO", Entero},
                               {"articulo_", "ARTICULO_", Texto},
                               {"descripcion_grupo_menu", "DESCRIPCION_GRUPO", Texto},
                               {"maxplatos", "MAXPLATOS", Entero},
                               {"minplatos", "MINPLATOS", Entero},
                               {"incprecio", "INCPRECIO", Numero},
                               {"orden_comanda", "MORDART", Entero},
                               {"desglose_", "DESGLOSE_", Entero},
                               {"orden_en_grupo", "GORDART", Entero},
                               {"propiedad_", "PROPIEDAD_", Texto},
                               {"valor", "VALOR", Texto},
                               {"descripcion_desglose", "DESCRIPCION_DESGLOSE", Texto}};
constexpr Lista kListaArtMenus{kSqlArtMenus, kArtMenus, "Exportados ", " artículos de menús", false};

// ---- extras, comments, hidden breakdowns ----
constexpr const char* kSqlExtras[] = {
    "SELECT AGE.GRUPOEXTRA_, AGE.ARTICULO_, AGE.ORDENEXTRA, COALESCE (AGE.MINEXTRAS, G.MINIMO) AS MINEXTRAS, COALESCE (AGE.MAXEXTRAS, G.MAXIMO) AS MAXEXTRAS, ",
    "GE.DESCGRUPOEXTRA ", "FROM ARTGRUPOEXTRA AGE JOIN GRUPOEXTRA G ON AGE.GRUPOEXTRA_=G.GRUPOEXTRA_",
    "LEFT JOIN GRUPOEXTRA GE ON AGE.GRUPOEXTRA_=GE.GRUPOEXTRA_ "};
// The limits set for the article win over those of the extras group, and the group's apply only
// where the article's are NULL. With a group minimum of 1, an article row holding NULL gives 1,
// while one holding 0 keeps 0. The inner join leaves out rows whose group does not exist.
constexpr Campo kExtras[] = {{"grupoextra_", "GRUPOEXTRA_", Texto},      {"articulo_", "ARTICULO_", Texto},
                             {"ordgrupoextra", "ORDENEXTRA", Entero},    {"descripcion", "DESCGRUPOEXTRA", Texto},
                             {"minextras", "MINEXTRAS", Entero},         {"maxextras", "MAXEXTRAS", Entero}};
constexpr Lista kListaExtras{kSqlExtras, kExtras, "Exportados ", " extras", false};

constexpr const char* kSqlArticulosExtras[] = {
    "SELECT GRUPOEXTRA_, ORDENEXTRA, FACTOREXTRA, INCEXTRA, ARTICULO_, DESCEXTRA, COMENTARIO FROM EXTRAART "};
// ORDENEXTRA is here the place of an extra and goes out as "ordextra"; in the list of extras
// groups above, the column of the same name comes from another table and goes out as
// "ordgrupoextra".
constexpr Campo kArticulosExtras[] = {{"grupoextra_", "GRUPOEXTRA_", Texto}, {"ordextra", "ORDENEXTRA", Entero},
                                      {"factorextra", "FACTOREXTRA", Numero}, {"incextra", "INCEXTRA", Numero},
                                      {"articulo_", "ARTICULO_", Texto},     {"descextra", "DESCEXTRA", Texto},
                                      {"comentario", "COMENTARIO", Texto}};
constexpr Lista kListaArticulosExtras{kSqlArticulosExtras, kArticulosExtras, "Exportados ", " artículos extras",
                                      false};

// The comments are gathered from the sales lines already entered, not from a table of their own.
// DISTINCT covers the whole row in spite of the parentheses, so a comment used in two families
// comes out twice, once with each. NULL comments are dropped as well, since comparing NULL is
// never true.
constexpr const char* kSqlComentarios[] = {
    "SELECT DISTINCT (COMENTARIO), FAMILIA_ FROM LINEAVENTA WHERE COMENTARIO <> '' "};
constexpr Campo kComentarios[] = {{"comentario", "COMENTARIO", Texto}, {"familia", "FAMILIA_", Texto}};
constexpr Lista kListaComentarios{kSqlComentarios, kComentarios, "Exportados ", " comentarios", false};

constexpr const char* kSqlDesgloses[] = {
    "SELECT DPV.ARTICULO_ AS ARTICULO_, DPV.DESGLOSE_ AS DESGLOSE_, PROPIEDAD_, VALOR_, VISIBLE", "FROM DESGLOSE D",
    "LEFT JOIN DESG_PROP_VAL DPV ON DPV.ARTICULO_=D.ARTICULO_ AND DPV.DESGLOSE_=D.DESGLOSE_", "WHERE VISIBLE=0"};
// A breakdown with several property values takes several objects, one per value. "desglose" is
// written as text here, while the set menu articles write DESGLOSE_ as an integer, so a reader
// matching the two has to convert.
constexpr Campo kDesgloses[] = {{"articulo", "ARTICULO_", Texto},
                                {"desglose", "DESGLOSE_", Texto},
                                {"propiedad", "PROPIEDAD_", Texto},
                                {"valor", "VALOR_", Texto},
                                {"visible", "VISIBLE", SN}};
// Logged even with zero rows, unlike the other lists of this section.
constexpr Lista kListaDesgloses{kSqlDesgloses, kDesgloses, "Exportadas ", " desgloses no visibles.", true};

// ---- button groups and terminal profiles ----
constexpr Campo kGrupos[] = {{"grupo_", "GRUPO_", Texto},         {"descripcion", "DESCRIPCION", Texto},
                             {"posicion", "POSICION", Entero},    {"colorboton", "COLOR", Color},
                             {"fontsize", "FONTSIZE", Entero},    {"imagen", "IMAGEN", Texto},
                             {"visible", "VISIBLE", SN}};
// All the fields but the last, 6 of 7, for the statement below, which selects no VISIBLE column.
// "visible" must therefore stay the last entry of kGrupos, and a new field shared by both
// statements has to go before it.
constexpr std::span<const Campo> kGruposSinPerfil(kGrupos, std::size(kGrupos) - 1);
constexpr const char* kSqlGrupos[] = {"SELECT GRUPO_, DESCRIPCION, POSICION, COLOR, FONTSIZE, IMAGEN FROM GRUPOBOTONERA"};

// The favourite button group of the working database's configuration, as the last element.
void GrupoFavorito(Llamada& ll) {
  const auto opciones = ll.Sesion().DBStorage().Open();
  // The empty default means the element is written even when no favourite is configured. The
  // doubled backslash is a single one in the key.
  ElementoTexto(ll, "grupofavorito", opciones->ReadString("FInicial\\GrupoFavorito", ""));
}

// Shared by the full and the filtered method; an empty code list gives all groups. The favourite
// follows the groups as an extra element that the count does not include: with 5 groups the answer
// has 6 elements and the log says 5.
void Grupos(Llamada& ll, const std::vector<std::string>& codigos) {
  db::Query& q = Consulta(ll, kSqlGrupos);
  FiltrarCodigos(q, " WHERE ( 1=0 ", "GRUPO_", codigos);
  const int n = ResponderFilas(ll, q, kGruposSinPerfil);
  GrupoFavorito(ll);
  ll.Log(kLogRecoveredSession, "Exportados " + std::to_string(n) + " grupos.");
}

void GetGruposJSON(Llamada& ll) { Grupos(ll, {}); }
void GetGruposFiltroJSON(Llamada& ll) { Grupos(ll, ListaCodigos(ll.call.Text("grupos"))); }

// Lists the groups as one terminal profile places them. A profile row overrides the group's own
// position: a group at 3 with a profile position of 7 goes out at 7, and without a profile row it
// stays at 3 and counts as visible.
void GetGruposFiltroV2JSON(Llamada& ll) {
  const rapidjson::Value& datos = ll.call.Json("JSONDatos");
  // The members are read by name below, which needs a JSON object; any other value ends the call
  // before the session's query is touched.
  if (!datos.IsObject()) throw std::runtime_error("Los datos del dispositivo no son un objeto JSON");
  // The markers are removed from the whole text before it is split, so "^A,^B" gives the codes A
  // and B.
  const std::vector<std::string> codigos = SplitCommaText(RemoveChar(json::MemberText(datos, "FIELD_GRUPO"), U'^'));
  // This is the session's own query object and may still hold an earlier statement, so it is
  // closed and emptied before the new text is added.
  db::Query& q = ll.Sesion().Query();
  q.Close();
  q.ClearSql();
  q.AddSql("SELECT GB.GRUPO_, GB.DESCRIPCION, COALESCE(GBP.POSICION, GB.POSICION) AS POSICION, GB.COLOR, GB.FONTSIZE, GB.IMAGEN, COALESCE(GBP.VISIBLE, 1) AS VISIBLE ");
  q.AddSql("FROM GRUPOBOTONERA GB ");
  // The profile is tested in the join and not in the WHERE, because there it would drop the groups
  // that have no row for this profile.
  q.AddSql("LEFT JOIN GRUPOBTN_PERFIL GBP ON GBP.GRUPO_=GB.GRUPO_ AND GBP.PERFIL_=" + TextoCodigo("PERFIL_") + " ");
  // The true condition lets the code filter start with AND and keeps the statement valid when
  // there are no codes to add.
  q.AddSql("WHERE 1=1 ");
  // The column needs its table prefix, because both joined tables have a GRUPO_.
  FiltrarCodigos(q, " AND ( 1=0 ", "GB.GRUPO_", codigos);
  EnlazarCodigo(q, "PERFIL_", json::MemberText(datos, "FIELD_PERFIL_TERMINAL"));
  // The full field list, since this statement does supply VISIBLE.
  const int n = ResponderFilas(ll, q, kGrupos);
  // Without groups the method stops before the favourite is written, and the outcome is logged as
  // an error. The older group methods send the favourite even when no group matched.
  if (n == 0) {
    ll.Log(kLogError,
           "No hay grupos para exportar, revise los filtros de importación de datos del dispositivo movil.");
    return;
  }
  ll.Log(kLogRecoveredSession, "Exportados******** " + std::to_string(n) + " grupos.");
  GrupoFavorito(ll);
}

constexpr const char* kSqlTerminales[] = {"SELECT PERFIL_, DESCPERFIL FROM PERFIL_TERM ORDER BY PERFIL_"};
constexpr Campo kTerminales[] = {{"perfil_", "PERFIL_", Texto}, {"descripcion", "DESCPERFIL", Texto}};

void GetTerminalesJSON(Llamada& ll) {
  // The log has a singular and a plural form, and an empty result is not logged.
  const int n = ResponderFilas(ll, Consulta(ll, kSqlTerminales), kTerminales);
  if (n == 1)
    ll.Log(kLogRecoveredSession, "Exportado 1 perfil de terminal.");
  else if (n > 1)
    ll.Log(kLogRecoveredSession, "Exportados " + std::to_string(n) + " perfiles de terminales.");
}

// ---- series and the device's options ----
constexpr const char* kSqlSeries[] = {"SELECT SERIE_, DESCRIPCION, NIF, NOMBRE_FISCAL, NOMBRE_COMERCIAL, ",
                                      "DIRECCION, POBLACION, PROVINCIA_, CPOSTAL, TELEFONO1, TELEFONO2, ",
                                      "FAX, EMAIL, WWW, REG_MERCANTIL ", "FROM SERIE "};
constexpr Campo kSeries[] = {{"serie_", "SERIE_", Entero},
                             {"nombre", "DESCRIPCION", Texto},
                             {"nif", "NIF", Texto},
                             {"nombre_fiscal", "NOMBRE_FISCAL", Texto},
                             {"nombre_comercial", "NOMBRE_COMERCIAL", Texto},
                             {"direccion", "DIRECCION", Texto},
                             {"poblacion", "POBLACION", Texto},
                             {"provincia_", "PROVINCIA_", Entero},
                             {"cpostal", "CPOSTAL", Texto},
                             {"telefono1", "TELEFONO1", Texto},
                             {"telefono2", "TELEFONO2", Texto},
                             {"fax", "FAX", Texto},
                             {"email", "EMAIL", Texto},
                             {"www", "WWW", Texto},
                             {"reg_mercantil", "REG_MERCANTIL", Texto}};

// One new-kitchen-order article as the device reads it: code, per-diner flag, factor.
std::string LineaNuevaComanda(const TArticuloNuevaComanda& l) {
  // The fields are told apart by position alone, without quotes: article 12, counted per diner,
  // begins "12,True," and ends with the formatted factor. The device gets the words True and False
  // here, not the flags used in the lists.
  return l.Articulo + "," + (l.FComensales ? "True" : "False") + "," + FormatNumber(l.Factor);
}

// One answer carries two things: first an object per series, then the device's options, each as an
// element of its own. The order is fixed: four options, the new-kitchen-order lines, the remaining
// options. The loops rely on OpcionesDispositivo giving at least four entries.
void GetSeriesJSON(Llamada& ll) {
  TMesavantSessionData& sesion = ll.Sesion();
  const int n = ResponderFilas(ll, Consulta(ll, kSqlSeries), kSeries);
  const TSesionDispositivo claves(sesion.DSSession);
  const auto opciones = claves.OpcionesDispositivo();
  // The options as login stored them; only the new-kitchen-order list is read afresh, between
  // the first four and the last three.
  for (size_t i = 0; i < 4; ++i) ElementoTexto(ll, opciones[i].miembro, opciones[i].valor);
  // Must come before FtNuevaComanda is read. The configuration to load is the one whose number the
  // device's session keeps as text.
  sesion.LoadConfigFile(json::Integer(claves.ConfigBD()));
  // A null list adds no "lin_com" element; otherwise each article gives one, under the same member
  // name.
  if (sesion.FtNuevaComanda)
    for (const TArticuloNuevaComanda& l : *sesion.FtNuevaComanda) ElementoTexto(ll, "lin_com", LineaNuevaComanda(l));
  for (size_t i = 4; i < opciones.size(); ++i) ElementoTexto(ll, opciones[i].miembro, opciones[i].valor);
  // Counts the series only: 2 series, 7 options and 3 new-kitchen-order lines make 12 elements,
  // and the log says 2.
  ll.Log(kLogRecoveredSession, "Exportadas " + std::to_string(n) + " series.");
}

// A set-up aid: one test page of the bill report on the ticket printer of the caller's
// session. Its outcome is told by the log lines of the test only; the caller gets no answer.
void PrintEx(Llamada& ll) {
  // The engine works on the caller's session and lasts only for this call.
  TCartovaMethods motor(ll.Sesion());
  motor.PruebaImpresion();
}

}  // namespace

// Ties each public method name to its parameters, result kind, handler and error prefix. The
// handlers fetch their arguments by name, so renaming a parameter here means renaming it in the
// handler too. Plain lists use an instantiation of Leer directly; those with a filter, a favourite
// or options have a function of their own.
void RegistrarCatalogoListas(rest::MethodTable& t) {
  // Declared Var, unlike the input parameters, and placed last in every method here that has
  // parameters.
  const rest::Param error{"error", Kind::Text, Direction::Var};
  const rest::Param jsonLogin{"JSONLogin", Kind::Json, Direction::In};
  auto texto = [](const char* nombre) { return rest::Param{nombre, Kind::Text, Direction::In}; };
  const rest::Param jsonDatos{"JSONDatos", Kind::Json, Direction::In};
  // Sets only the error prefix and leaves the other settings of Variante at their defaults.
  // PrintEx does the reverse: it names its container and no prefix, as it takes no login and
  // returns nothing.
  auto variante = [](const char* prefijo) { return Variante{.prefijoError = prefijo}; };
  Publicar(t, {
      {"GetFamiliasJSON", {jsonLogin, error}, Kind::Json, Leer<kListaFamilias>,
       variante("Error exportando familias: ")},
      {"GetFamiliasFiltroJSON", {jsonLogin, texto("familias"), error}, Kind::Json, GetFamiliasFiltroJSON,
       variante("Error exportando familias: ")},
      {"GetSubfamiliasJSON", {jsonLogin, error}, Kind::Json, Leer<kListaSubfamilias>,
       variante("Error exportando subfamilias: ")},
      {"GetSubfamiliasFiltroJSON", {jsonLogin, texto("subfamilias"), error}, Kind::Json, GetSubfamiliasFiltroJSON,
       variante("Error exportando subfamilias: ")},
      {"GetPropiedadesJSON", {jsonLogin, error}, Kind::Json, Leer<kListaPropiedades>,
       variante("Error exportando propiedades: ")},
      {"GetValoresPropiedadesJSON", {jsonLogin, error}, Kind::Json, Leer<kListaValores>,
       variante("Error exportando valores de propiedades: ")},
      {"GetArtPropJSON", {jsonLogin, error}, Kind::Json, Leer<kListaArtProp>,
       variante("Error exportando propiedades de artículos: ")},
      {"GetArticulosCombinablesJSON", {jsonLogin, error}, Kind::Json, Leer<kListaCombinables>,
       variante("Error exportando artículos combinables: ")},
      {"GetArticulosCombinablesFiltroJSON", {jsonLogin, texto("art_ini"), texto("art_fin"), error}, Kind::Json,
       GetArticulosCombinablesFiltroJSON, variante("Error exportando artículos combinables: ")},
      {"GetArtMenusJSON", {jsonLogin, error}, Kind::Json, Leer<kListaArtMenus>,
       variante("Error exportando artículos de menús: ")},
      {"GetMenusJSON", {jsonLogin, error}, Kind::Json, Leer<kListaMenus>, variante("Error exportando menús: ")},
      {"GetComentariosJSON", {jsonLogin, error}, Kind::Json, Leer<kListaComentarios>,
       variante("Error exportando comentarios: ")},
      {"GetGruposJSON", {jsonLogin, error}, Kind::Json, GetGruposJSON, variante("Error exportando grupos: ")},
      {"GetGruposFiltroJSON", {jsonLogin, texto("grupos"), error}, Kind::Json, GetGruposFiltroJSON,
       variante("Error exportando grupos: ")},
      {"GetSeriesJSON", {jsonLogin, error}, Kind::Json, GetSeriesJSON, variante("Error exportando series: ")},
      {"GetArticulosExtrasJSON", {jsonLogin, error}, Kind::Json, Leer<kListaArticulosExtras>,
       variante("Error exportando artículos extras: ")},
      {"GetExtrasJSON", {jsonLogin, error}, Kind::Json, Leer<kListaExtras>, variante("Error exportando extras: ")},
      {"GetTerminalesJSON", {jsonLogin, error}, Kind::Json, GetTerminalesJSON,
       variante("Error exportando perfiles de terminales: ")},
      {"GetGruposFiltroV2JSON", {jsonLogin, jsonDatos, error}, Kind::Json, GetGruposFiltroV2JSON,
       variante("Error exportando grupos: ")},
      {"GetDesglosesJSON", {jsonLogin, error}, Kind::Json, Leer<kListaDesgloses>,
       variante("Error exportando desgloses no visibles: ")},
      {"PrintEx", {}, Kind::None, PrintEx, {.contenedor = Contenedor::SinLogin}},
  });
}

}  // namespace api
