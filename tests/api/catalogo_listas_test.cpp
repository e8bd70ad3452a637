// The catalogue lists a device downloads, over a real socket, each checked as the exact reply it
// gets: families and subfamilies (with code lists), properties and their values, button groups
// with the favourite group and the terminal profiles, extras and hidden breakdowns, and the
// series with the device's options.
#include <fstream>
#include <span>
#include <string>

#include <gtest/gtest.h>

#include "api/cliente_dispositivo.h"
#include "platform/rest/json_text.h"

using testing_support::ClienteDispositivo;
using testing_support::ServidorPrueba;

namespace {

// Seeds one small catalogue and logs one device in; the tests then call a list method by name and
// compare the whole reply text. The rows sit at the edges of the lists: families '01' and '1'
// differ only by the leading character that a code list loses, O'B carries a quote, and NULL
// names, sizes and images must arrive as "" or 0. GoogleTest builds a new fixture and runs SetUp
// again for each test, so a changed row here alters the expected text of more than one test.
class Listas : public ServidorPrueba {
 protected:
  // The base set-up has to run first, because the rows go in through working and the device comes
  // from Cliente(). The login comes last and is the one the later calls depend on, since they send
  // no password.
  void SetUp() override {
    ServidorPrueba::SetUp();
    // How some rows come out: VALCOMBINABLE 1 is sent as "S", while 2 and NULL are both "N".
    // Colour 255 becomes 16711680, because red moves from the lowest byte to the highest, while
    // 65280 stays the same, green being the middle byte. Extra PUNTO has no minimum for A1, so the
    // group's 1 is sent, but A1's own maximum of 2 wins over the group's 3. Breakdown 3 is hidden
    // and 4 is visible, so only 3 is listed. Profile B is inserted before A so that the reply's
    // order by code shows.
    working->Exec(R"(
      INSERT INTO FAMILIA (FAMILIA_, NOMBRE) VALUES ('01', 'Bebidas');
      INSERT INTO FAMILIA (FAMILIA_, NOMBRE) VALUES ('02', 'Comidas');
      INSERT INTO FAMILIA (FAMILIA_, NOMBRE) VALUES ('1', 'Otras');
      INSERT INTO FAMILIA (FAMILIA_, NOMBRE) VALUES ('O''B', 'Con comilla');
      INSERT INTO SUBFAMILIA (SUBFAMILIA_, FAMILIA_, NOMBRE) VALUES ('AB', '01', 'Aguas');
      INSERT INTO SUBFAMILIA (SUBFAMILIA_, FAMILIA_, NOMBRE) VALUES ('CD', '02', NULL);
      INSERT INTO PROPIEDAD (PROPIEDAD_, NOMBRE, DESCRIPCION) VALUES ('TALLA', 'Talla', 'Talla de la prenda');
      INSERT INTO VALOR_PROP (PROPIEDAD_, VALOR, DESCRIPCION, ORDEN, VALCOMBINABLE) VALUES ('TALLA', 'L', 'Grande', 2, 1);
      INSERT INTO VALOR_PROP (PROPIEDAD_, VALOR, DESCRIPCION, ORDEN, VALCOMBINABLE) VALUES ('TALLA', 'M', NULL, NULL, 2);
      INSERT INTO VALOR_PROP (PROPIEDAD_, VALOR, ORDEN, VALCOMBINABLE) VALUES ('TALLA', 'S', 1, NULL);
      INSERT INTO ARTICULO (ARTICULO_, NOMBRE) VALUES ('A1', 'Camiseta');
      INSERT INTO ART_PROP (ARTICULO_, PROPIEDAD_) VALUES ('A1', 'TALLA');
      INSERT INTO GRUPOBOTONERA VALUES ('01', 'Cervezas', 1, 255, 9, 'cerv.png');
      INSERT INTO GRUPOBOTONERA VALUES ('02', 'Vinos', 2, 65280, NULL, NULL);
      INSERT INTO GRUPOBOTONERA VALUES ('03', 'Cafés', 3, 16777215, 8, '');
      INSERT INTO PERFIL_TERM (PERFIL_, DESCPERFIL) VALUES ('B', 'Barra');
      INSERT INTO PERFIL_TERM (PERFIL_, DESCPERFIL) VALUES ('A', 'Terraza');
      INSERT INTO GRUPOBTN_PERFIL (PERFIL_, GRUPO_, POSICION, VISIBLE) VALUES ('A', '02', 7, 0);
      INSERT INTO CONFIG (SECTION, OPTIONNAME, OPTIONVALUE) VALUES ('FInicial', 'GrupoFavorito', '03');
      INSERT INTO GRUPOEXTRA VALUES ('PUNTO', 'Punto de la carne', 1, 3);
      INSERT INTO ARTGRUPOEXTRA (GRUPOEXTRA_, ARTICULO_, ORDENEXTRA, MINEXTRAS, MAXEXTRAS) VALUES ('PUNTO', 'A1', 1, NULL, 2);
      INSERT INTO ARTGRUPOEXTRA (GRUPOEXTRA_, ARTICULO_, ORDENEXTRA) VALUES ('NADA', 'A1', 2);
      INSERT INTO DESGLOSE (ARTICULO_, DESGLOSE_, VISIBLE) VALUES ('A1', 3, 0);
      INSERT INTO DESGLOSE (ARTICULO_, DESGLOSE_, VISIBLE) VALUES ('A1', 4, 1);
      INSERT INTO DESG_PROP_VAL (PROPIEDAD_, VALOR_, DESGLOSE_, ARTICULO_) VALUES ('TALLA', 'L', 3, 'A1');
      INSERT INTO DESG_PROP_VAL (PROPIEDAD_, VALOR_, DESGLOSE_, ARTICULO_) VALUES ('TALLA', 'M', 4, 'A1');
      UPDATE SERIE SET NIF = 'B12345678', PROVINCIA_ = 41, TELEFONO1 = '954000000' WHERE SERIE_ = 1;
    )");
    // Replaces the placeholder client the member was built with, before anything is posted.
    tablet = Cliente();
    // This call carries the password; Llamar sends an empty one with the same user and terminal. A
    // fatal failure in SetUp makes GoogleTest skip the test body, so a refused login shows up here
    // and not as a series of wrong lists.
    ASSERT_TRUE(tablet.Post("LoginJSON", "[" + Login("ana", "ana1", "tab1") + ",\"\"]").result()[0].GetBool());
  }

  // The reply's result as JSON text, and its error.
  std::pair<std::string, std::string> Llamar(const std::string& metodo, const std::string& argumentos = "") {
    // The arguments are raw JSON text, so the caller writes the quotes and escapes. The separating
    // comma is added only when there are some: no arguments give [login,""], and "_01,02" gives
    // [login,"_01,02",""].
    auto r = tablet.Post(metodo, "[" + Login("ana", "", "tab1") + (argumentos.empty() ? "" : ",") + argumentos +
                                     ",\"\"]");
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and so do not
    // compile in a function that returns a pair.
    EXPECT_EQ(r.status, 200) << r.body;
    // Without a 200 the body may not hold a result, so it is returned as it came; the caller's
    // comparison then fails and shows it.
    if (r.status != 200) return {r.body, ""};
    // The result is written back to text, so a comparison also checks the order of the members,
    // the way numbers are written, and that no member is missing or added.
    return {rest::ToJsonText(r.result()[0]), r.error()};
  }

  // Each call answers exactly its reply with an empty error and, where given, logs its line.
  struct Caso {
    const char* metodo;
    // JSON text exactly as Llamar places it in the request; an empty string means a method without
    // arguments.
    std::string argumentos;
    std::string respuesta;
    // A nullptr leaves the log unchecked for that case.
    const char* log;
  };
  // Calls run one after another in table order. The checks are EXPECTs, so one wrong reply does
  // not hide the following ones, and each message names the method and arguments because all cases
  // fail at the same source lines. The span accepts a table of any length.
  void Comprobar(std::span<const Caso> casos) {
    for (const Caso& c : casos) {
      const auto [respuesta, error] = Llamar(c.metodo, c.argumentos);
      EXPECT_EQ(respuesta, c.respuesta) << c.metodo << " " << c.argumentos;
      EXPECT_EQ(error, "") << c.metodo << " " << c.argumentos;
      if (c.log) {
        EXPECT_TRUE(LogHas(c.log)) << c.log;
      }
    }
  }

  // Built with 0 only so that the fixture can be constructed; SetUp assigns the real client.
  ClienteDispositivo tablet{0};
};

// Code lists, traced: "01,02" loses its first character and becomes 1,02, which finds '02' and
// '1', sent in code order and not in the order asked. The list with O'B names 01 twice and still
// gets that family once. A lone comma leaves an empty list, which means every family and not none.
// ",ab" finds subfamily AB, so letter case does not matter.
TEST_F(Listas, EachListAsTheDeviceGetsIt) {
  // Group lists, traced: profile A has a row for group 02 only, so 02 takes position 7 and "N"
  // from it, while 03 keeps its own position 3 and is visible. The closing favourite entry is not
  // counted in the log, so four array elements are logged as 3 groups. The favourite is sent even
  // when the filter leaves it out, as with 01,02, but a V2 filter that finds no group gets a bare
  // []. Property values come by value (L, M, S) and not by their order numbers 2, 0 and 1.
  const Caso cases[] = {
      {"GetFamiliasJSON", "",
       R"([{"familia_":"01","nombre":"Bebidas"},{"familia_":"02","nombre":"Comidas"},{"familia_":"1","nombre":"Otras"},)"
       R"({"familia_":"O'B","nombre":"Con comilla"}])",
       "Exportadas 4 familias."},
      // The first character is the device's; commas, blanks and quotes as a comma text.
      {"GetFamiliasFiltroJSON", R"(",01,02")", R"([{"familia_":"01","nombre":"Bebidas"},{"familia_":"02","nombre":"Comidas"}])",
       "Exportadas 2 familias."},
      {"GetFamiliasFiltroJSON", R"("x01 ,  02")", R"([{"familia_":"01","nombre":"Bebidas"},{"familia_":"02","nombre":"Comidas"}])", nullptr},
      {"GetFamiliasFiltroJSON", R"("01,02")", R"([{"familia_":"02","nombre":"Comidas"},{"familia_":"1","nombre":"Otras"}])", nullptr},
      {"GetFamiliasFiltroJSON", R"(",\"O'B\",01,01")", R"([{"familia_":"01","nombre":"Bebidas"},{"familia_":"O'B","nombre":"Con comilla"}])", nullptr},
      // Codes are values, never SQL; one longer than any code matches nothing.
      {"GetFamiliasFiltroJSON", R"(",x') OR (1=1")", "[]", "Exportadas 0 familias."},
      {"GetFamiliasFiltroJSON", R"(",01ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ")", "[]", nullptr},
      {"GetFamiliasFiltroJSON", R"(",")", R"([{"familia_":"01","nombre":"Bebidas"},{"familia_":"02","nombre":"Comidas"},{"familia_":"1","nombre":"Otras"},{"familia_":"O'B","nombre":"Con comilla"}])", nullptr},
      {"GetSubfamiliasJSON", "",
       R"([{"subfamilia_":"AB","familia_":"01","nombre":"Aguas"},{"subfamilia_":"CD","familia_":"02","nombre":""}])",
       "Exportadas 2 subfamilias."},
      {"GetSubfamiliasFiltroJSON", R"(",ab")", R"([{"subfamilia_":"AB","familia_":"01","nombre":"Aguas"}])", nullptr},
      {"GetPropiedadesJSON", "", R"([{"propiedad_":"TALLA","nombre":"Talla","descripcion":"Talla de la prenda"}])",
       "Exportadas 1 propiedades."},
      {"GetValoresPropiedadesJSON", "",
       R"([{"propiedad_":"TALLA","valor":"L","descripcion":"Grande","orden":2,"combinable":"S"},)"
       R"({"propiedad_":"TALLA","valor":"M","descripcion":"","orden":0,"combinable":"N"},)"
       R"({"propiedad_":"TALLA","valor":"S","descripcion":"","orden":1,"combinable":"N"}])",
       "Exportadas 3 valores de propiedades."},
      {"GetArtPropJSON", "", R"([{"articulo_":"A1","propiedad_":"TALLA"}])", "Exportadas 1 propiedades de artículos."},
      // Colours go red-green-blue; the favourite group closes the list.
      {"GetGruposJSON", "",
       R"([{"grupo_":"01","descripcion":"Cervezas","posicion":1,"colorboton":16711680,"fontsize":9,"imagen":"cerv.png"},)"
       R"({"grupo_":"02","descripcion":"Vinos","posicion":2,"colorboton":65280,"fontsize":0,"imagen":""},)"
       R"({"grupo_":"03","descripcion":"Cafés","posicion":3,"colorboton":16777215,"fontsize":8,"imagen":""},)"
       R"({"grupofavorito":"03"}])",
       "Exportados 3 grupos."},
      {"GetGruposFiltroJSON", R"("_01,02")",
       R"([{"grupo_":"01","descripcion":"Cervezas","posicion":1,"colorboton":16711680,"fontsize":9,"imagen":"cerv.png"},)"
       R"({"grupo_":"02","descripcion":"Vinos","posicion":2,"colorboton":65280,"fontsize":0,"imagen":""},)"
       R"({"grupofavorito":"03"}])",
       "Exportados 2 grupos."},
      {"GetGruposFiltroV2JSON", R"({"FIELD_GRUPO":"^02^,^03^","FIELD_PERFIL_TERMINAL":"A"})",
       R"([{"grupo_":"02","descripcion":"Vinos","posicion":7,"colorboton":65280,"fontsize":0,"imagen":"","visible":"N"},)"
       R"({"grupo_":"03","descripcion":"Cafés","posicion":3,"colorboton":16777215,"fontsize":8,"imagen":"","visible":"S"},)"
       R"({"grupofavorito":"03"}])",
       "Exportados******** 2 grupos."},
      {"GetGruposFiltroV2JSON", R"({"FIELD_GRUPO":"09"})", "[]",
       "No hay grupos para exportar, revise los filtros de importación de datos del dispositivo movil."},
      {"GetTerminalesJSON", "", R"([{"perfil_":"A","descripcion":"Terraza"},{"perfil_":"B","descripcion":"Barra"}])",
       "Exportados 2 perfiles de terminales."},
      // A group missing from GRUPOEXTRA is left out; the article's limits come before the group's.
      {"GetExtrasJSON", "",
       R"([{"grupoextra_":"PUNTO","articulo_":"A1","ordgrupoextra":1,"descripcion":"Punto de la carne","minextras":1,"maxextras":2}])",
       "Exportados 1 extras"},
      {"GetDesglosesJSON", "", R"([{"articulo":"A1","desglose":"3","propiedad":"TALLA","valor":"L","visible":"N"}])",
       "Exportadas 1 desgloses no visibles."},
  };
  Comprobar(cases);
}

// Covers the lists that join several tables, where one row can turn into several entries or
// several rows into one, and then two of them with their tables emptied.
TEST_F(Listas, CombinationsSetMenusExtrasAndComments) {
  working->Exec(R"(
    INSERT INTO PROPIEDAD (PROPIEDAD_, NOMBRE) VALUES ('COLOR', 'Color');
    INSERT INTO VALOR_PROP (PROPIEDAD_, VALOR, DESCRIPCION) VALUES ('COLOR', 'ROJO', 'Rojo');
    INSERT INTO DESG_PROP_VAL (PROPIEDAD_, VALOR_, DESGLOSE_, ARTICULO_) VALUES ('COLOR', 'ROJO', 3, 'A1');
    INSERT INTO COMBINADO (COMBINADO_, ARTICULO_, NOMBRE, PROPIEDAD_, VALOR_PROP) VALUES ('C1', 'A1', 'Tinto de verano', 'TALLA', 'L');
    INSERT INTO ARTCOMBINADO (COMBINADO_, ARTICULO_) VALUES ('C1', 'A001');
    INSERT INTO ARTCOMBINADO (COMBINADO_, ARTICULO_) VALUES ('C1', 'B002');
    INSERT INTO ARTCOMBINADO (COMBINADO_, ARTICULO_) VALUES ('C1', 'a500');
    INSERT INTO MENU (MENU_, NOMBRE, NPLATOS, FIJO, ARTINDIVIDUAL) VALUES ('M1', 'Menú del día', 2, 1, NULL);
    INSERT INTO ARTMENU (MENU_, ORDGRUPO, ARTICULO_, DESGLOSE_, DESCRIPCION, MINPLATOS, MAXPLATOS, INCPRECIO, MORDART, GORDART)
      VALUES ('M1', 1, 'A1', 3, 'Primeros', 1, 1, 1.5, 2, 1);
    INSERT INTO ARTMENU (MENU_, ORDGRUPO, ARTICULO_, DESCRIPCION, INCPRECIO, MORDART, GORDART)
      VALUES ('M1', 2, 'A2', 'Postres', NULL, 3, 1);
    INSERT INTO EXTRAART (GRUPOEXTRA_, ORDENEXTRA, FACTOREXTRA, INCEXTRA, ARTICULO_, DESCEXTRA) VALUES ('PUNTO', 1, 0.5, 1.25, 'A1', 'Poco hecho');
    INSERT INTO LINEAVENTA (TICKET_, CAJA_, SERIE_, NUM_LIN, COMENTARIO, FAMILIA_) VALUES (1, 1, 1, 1, 'sin hielo', '01');
    INSERT INTO LINEAVENTA (TICKET_, CAJA_, SERIE_, NUM_LIN, COMENTARIO, FAMILIA_) VALUES (1, 1, 1, 2, 'sin hielo', '01');
    INSERT INTO LINEAVENTA (TICKET_, CAJA_, SERIE_, NUM_LIN, COMENTARIO, FAMILIA_) VALUES (1, 1, 1, 3, 'sin hielo', '02');
    INSERT INTO LINEAVENTA (TICKET_, CAJA_, SERIE_, NUM_LIN, COMENTARIO, FAMILIA_) VALUES (1, 1, 1, 4, '', '01');
    INSERT INTO LINEAVENTA (TICKET_, CAJA_, SERIE_, NUM_LIN, COMENTARIO, FAMILIA_) VALUES (1, 1, 1, 5, NULL, '01');
  )");
  // The combinable articles show two different comparisons. The reply is ordered with capitals
  // first (A001, B002, a500), but the range A001 to A999 ignores case: it takes a500 and leaves
  // B002 out. Without a leading character to lose, "A001" and "A999" become 001 and 999, a range
  // that holds none of the three codes.
  const Caso cases[] = {
      {"GetArticulosCombinablesJSON", "",
       R"([{"combinado_":"C1","articulo_":"A001","nombre":"Tinto de verano","propiedad_":"TALLA","valor_prop":"L"},)"
       R"({"combinado_":"C1","articulo_":"B002","nombre":"Tinto de verano","propiedad_":"TALLA","valor_prop":"L"},)"
       R"({"combinado_":"C1","articulo_":"a500","nombre":"Tinto de verano","propiedad_":"TALLA","valor_prop":"L"}])",
       "Exportados 3 artículos combinables"},
      // The device's first character is dropped from both ends of the range.
      {"GetArticulosCombinablesFiltroJSON", R"("_A001","_A999")",
       R"([{"combinado_":"C1","articulo_":"A001","nombre":"Tinto de verano","propiedad_":"TALLA","valor_prop":"L"},)"
       R"({"combinado_":"C1","articulo_":"a500","nombre":"Tinto de verano","propiedad_":"TALLA","valor_prop":"L"}])",
       "Exportados 2 artículos combinables"},
      {"GetArticulosCombinablesFiltroJSON", R"("A001","A999")", "[]", nullptr},
      {"GetArticulosCombinablesFiltroJSON", R"("_Z' OR ''='","_A")", "[]", nullptr},
      {"GetMenusJSON", "", R"([{"menu_":"M1","nombre":"Menú del día","nplatos":2,"fijo":1,"art_sueltos":0}])",
       "Exportados 1 menús"},
      // A dish whose breakdown has two property values comes once per value.
      {"GetArtMenusJSON", "",
       R"([{"menu_":"M1","ordgrupo":1,"articulo_":"A1","descripcion_grupo_menu":"Primeros","maxplatos":1,"minplatos":1,)"
       R"("incprecio":1.5,"orden_comanda":2,"desglose_":3,"orden_en_grupo":1,"propiedad_":"TALLA","valor":"L",)"
       R"("descripcion_desglose":"Grande"},)"
       R"({"menu_":"M1","ordgrupo":1,"articulo_":"A1","descripcion_grupo_menu":"Primeros","maxplatos":1,"minplatos":1,)"
       R"("incprecio":1.5,"orden_comanda":2,"desglose_":3,"orden_en_grupo":1,"propiedad_":"COLOR","valor":"ROJO",)"
       R"("descripcion_desglose":"Rojo"},)"
       R"({"menu_":"M1","ordgrupo":2,"articulo_":"A2","descripcion_grupo_menu":"Postres","maxplatos":1,"minplatos":0,)"
       R"("incprecio":0,"orden_comanda":3,"desglose_":0,"orden_en_grupo":1,"propiedad_":"","valor":"",)"
       R"("descripcion_desglose":""}])",
       "Exportados 3 artículos de menús"},
      {"GetArticulosExtrasJSON", "",
       R"([{"grupoextra_":"PUNTO","ordextra":1,"factorextra":0.5,"incextra":1.25,"articulo_":"A1","descextra":"Poco hecho",)"
       R"("comentario":""}])",
       "Exportados 1 artículos extras"},
      // The same comment once per family; empty and NULL comments give nothing.
      {"GetComentariosJSON", "", R"([{"comentario":"sin hielo","familia":"01"},{"comentario":"sin hielo","familia":"02"}])",
       "Exportados 2 comentarios"},
  };
  // Must run before the DELETE below, since the table expects the menu and the extra to be there.
  Comprobar(cases);
  working->Exec("DELETE FROM MENU; DELETE FROM EXTRAART;");
  EXPECT_EQ(Llamar("GetMenusJSON").first, "[]");
  EXPECT_EQ(Llamar("GetArticulosExtrasJSON").first, "[]");
  // An empty menu or extras list writes no count at all, unlike the families and hidden
  // breakdowns, which do log a zero. The text stops after the number so that it matches whatever
  // noun would follow.
  EXPECT_FALSE(LogHas("Exportados 0 "));
}

// The steps build on one another: tables are emptied first, then a list over the limit is sent,
// and a table is dropped last because nothing after it can read that table.
TEST_F(Listas, EmptyTablesAndFailures) {
  // Rows that refer to others are deleted before the rows they refer to, such as GRUPOBTN_PERFIL
  // before GRUPOBOTONERA. The two literals are joined into one text, so each statement needs its
  // own semicolon. Profile A is kept on purpose to get a list of exactly one.
  working->Exec("DELETE FROM GRUPOBTN_PERFIL; DELETE FROM GRUPOBOTONERA; DELETE FROM DESG_PROP_VAL; DELETE FROM DESGLOSE;"
                "DELETE FROM ARTGRUPOEXTRA; DELETE FROM PERFIL_TERM WHERE PERFIL_ = 'B'; DELETE FROM CONFIG;");
  // The full list is closed by the favourite entry even when there are no groups. The value was
  // '03' when the device logged in and is empty now, so the reply follows the CONFIG table as it
  // is at the call.
  EXPECT_EQ(Llamar("GetGruposJSON").first, R"([{"grupofavorito":""}])");
  // A filter object without any field is accepted, and with no groups to send the favourite entry
  // is left out too.
  EXPECT_EQ(Llamar("GetGruposFiltroV2JSON", "{}").first, "[]");
  EXPECT_EQ(Llamar("GetDesglosesJSON").first, "[]");
  // Hidden breakdowns log their zero, while the extras checked next stay silent; the two
  // behaviours are pinned side by side.
  EXPECT_TRUE(LogHas("Exportadas 0 desgloses no visibles."));
  EXPECT_EQ(Llamar("GetExtrasJSON").first, "[]");
  EXPECT_FALSE(LogHas("Exportados 0 extras"));
  EXPECT_EQ(Llamar("GetTerminalesJSON").first, R"([{"perfil_":"A","descripcion":"Terraza"}])");
  // One profile has its own singular sentence, not the plural one with a 1 in it.
  EXPECT_TRUE(LogHas("Exportado 1 perfil de terminal."));
  // A failure of the statement: the device gets the database's fixed text, the log the detail.
  // A code list is bounded.
  std::string lista = "\",";
  // Codes 0 to 200 make 201, one more than the limit. The comma the text starts with is the
  // character that gets dropped, so it takes no code away.
  for (int i = 0; i < 201; ++i) lista += std::to_string(i) + ",";
  const auto larga = Llamar("GetFamiliasFiltroJSON", lista + "\"");
  EXPECT_EQ(larga.first, "[]");
  // The refusal travels in the reply's error with status 200, which Llamar checks, and the result
  // is still an array.
  EXPECT_EQ(larga.second, "La lista tiene más de 200 códigos");
  // Removing the table makes the statement itself fail, which an empty table would not do.
  working->Exec("DROP TABLE ART_PROP;");
  const auto [respuesta, error] = Llamar("GetArtPropJSON");
  EXPECT_EQ(respuesta, "[]");
  // Only the presence of an error is checked, as its wording belongs to the database layer; the
  // log is likewise matched up to the colon, where the detail begins.
  EXPECT_NE(error, "");
  EXPECT_TRUE(LogHas("Error exportando propiedades de artículos: "));
}

// The reply is one array that mixes two kinds of entry: first the series, then the options, each
// an object with a single member that the device can tell apart by its name.
TEST_F(Listas, SeriesWithTheDeviceOptions) {
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the call reads it. The login is already done, so these lines can only reach the
  // reply if the file is read at the call. The reply swaps the last two columns, A12,0.5,False
  // becoming "A12,False,0.5", and keeps the file's order, B0001 before A12.
  std::ofstream(dataFolder() / "nucom.dat") << "ARTICULO_,FACTOR,FCOMENSALES\nB0001,1,True\nA12,0.5,False\n";
  // This series has only a code and a description, so it shows how the rest goes out: texts as ""
  // and the province as 0.
  working->Exec("INSERT INTO SERIE (SERIE_, DESCRIPCION) VALUES (2, 'Terraza');");
  const auto [respuesta, error] = Llamar("GetSeriesJSON");
  EXPECT_EQ(error, "");
  // The options as login stored them in the session, with the new-order articles read afresh.
  EXPECT_EQ(respuesta,
            R"([{"serie_":1,"nombre":"Serie general","nif":"B12345678","nombre_fiscal":"","nombre_comercial":"Casa Demo",)"
            R"("direccion":"","poblacion":"","provincia_":41,"cpostal":"","telefono1":"954000000","telefono2":"","fax":"",)"
            R"("email":"","www":"","reg_mercantil":""},)"
            R"({"serie_":2,"nombre":"Terraza","nif":"","nombre_fiscal":"","nombre_comercial":"","direccion":"",)"
            R"("poblacion":"","provincia_":0,"cpostal":"","telefono1":"","telefono2":"","fax":"","email":"","www":"",)"
            R"("reg_mercantil":""},)"
            R"({"iva_incluido":"S"},{"ndecimales":"2"},{"cambiar_tarifa_cambio_localizador":"N"},{"vostrel_api_key":""},)"
            R"({"lin_com":"B0001,True,1"},{"lin_com":"A12,False,0.5"},)"
            R"({"venta_apertura":"N"},{"comanda_auto_pedir_comensales":"S"},{"posarin_activado":"N"}])");
  // Only the series are counted: the array has 11 entries, of which 2 are series and 9 are
  // options.
  EXPECT_TRUE(LogHas("Exportadas 2 series."));
}

}  // namespace
