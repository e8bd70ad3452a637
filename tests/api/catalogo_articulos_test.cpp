// The articles a device puts on its button pads, over a real socket: which articles a group,
// a code range and a terminal profile list (valid today, with a stock row in the warehouse),
// the article document member by member and, for articles at every edge of their columns, as
// the article's own load gives it, the cleaning of the device's arguments, and a large group
// read in one call.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/cliente_dispositivo.h"
#include "api/lectura_catalogo.h"
#include "catalogue/alergeno.h"
#include "catalogue/articulo_propio.h"
#include "json/json_transform.h"
#include "platform/db/query.h"
#include "platform/rest/json_text.h"
#include "service/mesavant_session_data.h"

using testing_support::ClienteDispositivo;
using testing_support::ServidorPrueba;

namespace {

// A beer group with articles at every edge of the listing: valid, withdrawn, not yet on sale,
// without a stock row or with a NULL one, in lower case; two articles without group; a wine in
// the second warehouse only; and the terrace profile that moves and hides some of them.
class Articulos : public ServidorPrueba {
 protected:
  void SetUp() override {
    ServidorPrueba::SetUp();
    working->Exec(R"(
      INSERT INTO IVA VALUES (1, 21, 5.2);
      INSERT INTO IVA VALUES (2, 10, 1.4);
      INSERT INTO MAGNITUD (MAGNITUD_, DESCRIPCION) VALUES ('UD', 'Unidades');
      INSERT INTO FAMILIA (FAMILIA_, NOMBRE) VALUES ('BEB', 'Bebidas');
      INSERT INTO SUBFAMILIA (SUBFAMILIA_, FAMILIA_, NOMBRE) VALUES ('CERV', 'BEB', 'Cervezas');
      INSERT INTO ALERGENO VALUES ('LAC', 'Lácteos', '');
      INSERT INTO ALERGENO VALUES ('GLU', 'Gluten', '');
      INSERT INTO ALMACEN (ALMACEN_, NOMBRE) VALUES ('002', 'Bodega');
      INSERT INTO ARTICULO (ARTICULO_, MAGNITUD_, IVA_, IVACOMPRA_, SUBFAMILIA_, FAMILIA_, NOMBRE, TARIFA1, TARIFA1S,
                            TARIFA2, TARIFA2S, PRECIOCOSTE, GRUPO_, POSICION, COLORBOTON, ORDART, EXTRASAUTO, IMAGEN)
        VALUES ('A001', 'UD', 2, 1, 'CERV', 'BEB', 'Caña', 2, 2.2, 2.5, 2.75, 0.8, 'Cervezas', 4, 255, 2, 0, 'cana.png');
      INSERT INTO ARTALER VALUES ('A001', 'LAC');
      INSERT INTO ARTALER VALUES ('A001', 'GLU');
      INSERT INTO ARTICULO (ARTICULO_, NOMBRE, GRUPO_, EXTRASAUTO) VALUES ('A002', 'Jarra', 'cervezas', 2);
      INSERT INTO ARTICULO (ARTICULO_, NOMBRE, GRUPO_, FECHABAJA) VALUES ('A003', 'Tercio', 'Cervezas', '1899-12-30');
      INSERT INTO ARTICULO (ARTICULO_, NOMBRE, GRUPO_, FECHABAJA) VALUES ('A004', 'Retirada', 'Cervezas', CURRENT_DATE);
      INSERT INTO ARTICULO (ARTICULO_, NOMBRE, GRUPO_, FECHAALTA) VALUES ('A005', 'Nueva', 'Cervezas', CURRENT_DATE + 1);
      INSERT INTO ARTICULO (ARTICULO_, NOMBRE, GRUPO_) VALUES ('A006', 'Sin almacén', 'Cervezas');
      INSERT INTO ARTICULO (ARTICULO_, NOMBRE, GRUPO_) VALUES ('A007', 'Stock nulo', 'Cervezas');
      INSERT INTO ARTICULO (ARTICULO_, NOMBRE, GRUPO_) VALUES ('B001', 'Sin grupo', NULL);
      INSERT INTO ARTICULO (ARTICULO_, NOMBRE, GRUPO_) VALUES ('B002', 'Grupo vacío', '');
      INSERT INTO ARTICULO (ARTICULO_, NOMBRE, GRUPO_) VALUES ('C001', 'Rioja', 'Vinos');
      INSERT INTO ARTALMACEN (ARTICULO_, ALMACEN_, STOCK) VALUES ('A001', '001', 5);
      INSERT INTO ARTALMACEN (ARTICULO_, ALMACEN_, STOCK) VALUES ('A002', '001', 0);
      INSERT INTO ARTALMACEN (ARTICULO_, ALMACEN_, STOCK) VALUES ('A003', '001', -2);
      INSERT INTO ARTALMACEN (ARTICULO_, ALMACEN_, STOCK) VALUES ('A004', '001', 1);
      INSERT INTO ARTALMACEN (ARTICULO_, ALMACEN_, STOCK) VALUES ('A005', '001', 1);
      INSERT INTO ARTALMACEN (ARTICULO_, ALMACEN_, STOCK) VALUES ('A007', '001', NULL);
      INSERT INTO ARTALMACEN (ARTICULO_, ALMACEN_, STOCK) VALUES ('B001', '001', 1);
      INSERT INTO ARTALMACEN (ARTICULO_, ALMACEN_, STOCK) VALUES ('B002', '001', 1);
      INSERT INTO ARTALMACEN (ARTICULO_, ALMACEN_, STOCK) VALUES ('C001', '002', 1);
      INSERT INTO PERFIL_TERM (PERFIL_, DESCPERFIL) VALUES ('T1', 'Terraza');
      INSERT INTO ART_PERFIL (PERFIL_, ARTICULO_, GRUPO_, POSICION, VISIBLE) VALUES ('T1', 'A001', 'Terraza', 7, 0);
      INSERT INTO ART_PERFIL (PERFIL_, ARTICULO_, GRUPO_, POSICION, VISIBLE) VALUES ('T1', 'B001', 'Terraza', 3, 1);
    )");
    tablet = Cliente();
    ASSERT_TRUE(tablet.Post("LoginJSON", "[" + Login("ana", "ana1", "tab1") + ",\"\"]").result()[0].GetBool());
  }

  ClienteDispositivo::Respuesta Llamar(const std::string& metodo, const std::string& argumentos) {
    return tablet.Post(metodo, "[" + Login("ana", "", "tab1") + "," + argumentos + ",\"\"]");
  }
  // The article codes of a reply, sorted (the order within a group is not part of the reply).
  static std::vector<std::string> Codigos(const rapidjson::Value& lista) {
    std::vector<std::string> out;
    for (const auto& a : lista.GetArray()) out.push_back(a["articulo_"].GetString());
    std::sort(out.begin(), out.end());
    return out;
  }
  static const rapidjson::Value* Buscar(const rapidjson::Value& lista, const std::string& codigo) {
    for (const auto& a : lista.GetArray())
      if (codigo == a["articulo_"].GetString()) return &a;
    return nullptr;
  }

  ClienteDispositivo tablet{0};
};

TEST_F(Articulos, WhichArticlesEachReadLists) {
  const std::string v2 = R"("FIELD_ART_INI":"A000","FIELD_ART_FIN":"C999","FIELD_ALMACEN":"^001^")";
  struct Case {
    const char* metodo;
    std::string argumentos;
    std::vector<std::string> codigos;
  } cases[] = {
      // The first character of each argument is the device's and never part of the value.
      {"GetArticulosJSON", R"("xcervezas","_001")", {"A001", "A002", "A003"}},
      {"GetArticulosJSON", R"("_","_001")", {"B001", "B002"}},
      {"GetArticulosJSON", R"("","_001")", {"B001", "B002"}},
      {"GetArticulosJSON", R"("_Cervezas","001")", {}},
      {"GetArticulosJSON", R"("_Vinos","_002")", {"C001"}},
      {"GetArticulosJSON", R"("_x' OR '1'='1","_001")", {}},
      {"GetArticulosJSON", R"("_CervezasCervezasCervezasCervezas","_0011")", {}},
      {"GetArticulosFiltroJSON", R"("_Cervezas","_a001","_A002","_001")", {"A001", "A002"}},
      {"GetArticulosFiltroJSON", R"("_Cervezas","A001","A999","_001")", {}},  // from 001 to 999
      {"GetArticulosFiltroJSON", R"("_Cervezas","_A0011111111111111111","_A0021111111111111111","_001")", {"A002"}},
      {"GetArticulosFiltroV2JSON", R"({"FIELD_GRUPO":"^Cervezas^","FIELD_PERFIL_TERMINAL":"T1",)" + v2 + "}",
       {"A001", "A002", "A003"}},
      {"GetArticulosFiltroV2JSON", R"({"FIELD_GRUPO":"^","FIELD_PERFIL_TERMINAL":"T1",)" + v2 + "}", {"B001", "B002"}},
      {"GetArticulosFiltroV2JSON", R"({"FIELD_GRUPO":"Cervezas","FIELD_ART_INI":"A000","FIELD_ART_FIN":"A999"})", {}},
      {"GetArticulosFiltroV2JSON", R"({"FIELD_GRUPO":"Cervezas","FIELD_ALMACEN":"001","FIELD_ART_INI":"A000"})", {}},
  };
  for (const Case& c : cases) {
    auto r = Llamar(c.metodo, c.argumentos);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(Codigos(r.result()[0]), c.codigos) << c.metodo << " " << c.argumentos;
    EXPECT_EQ(r.error(), "") << c.metodo << " " << c.argumentos;
  }
}

TEST_F(Articulos, TheArticleDocumentMemberByMember) {
  auto r = Llamar("GetArticulosJSON", R"("_Cervezas","_001")");
  const rapidjson::Value* cana = Buscar(r.result()[0], "A001");
  ASSERT_NE(cana, nullptr) << r.body;
  // The stored colour 255 (red, blue-green-red) goes as red-green-blue; no font gives size 7;
  // names the article load does not read stay empty; allergens by ascending code.
  EXPECT_EQ(rest::ToJsonText(*cana),
            R"({"articulo_":"A001","magnitud_":"UD","subfamilia_":"CERV","familia_":"BEB","magnitud":"Unidades",)"
            R"("subfamilia":"","familia":"","nombre":"Caña","grupo_":"Cervezas","posicion":4,"posiciongamv":0,)"
            R"("colorboton":16711680,"fontsize":7,"iva_":2,"iva":10,"rec":1.4,"tarifa1":2,"tarifa1s":2.2,)"
            R"("tarifa2":2.5,"tarifa2s":2.75,"tarifa3":0,"tarifa3s":0,"ivacompra_":1,"ivacompra":21,"reccompra":5.2,)"
            R"("preciocoste":0.8,"desc_tasa":"","portasa":0,"imptasa":0,"tasa_inc":"S","orden_comanda":2,)"
            R"("imagen":"cana.png","extras_auto":"N","marca_":"","marca":"","alergenos":["GLU","LAC"]})");
  const rapidjson::Value* jarra = Buscar(r.result()[0], "A002");
  ASSERT_NE(jarra, nullptr);
  EXPECT_EQ((*jarra)["colorboton"].GetInt(), 564831);  // no colour: the load's 6266376
  EXPECT_STREQ((*jarra)["extras_auto"].GetString(), "S");
  EXPECT_EQ((*jarra)["alergenos"].Size(), 0u);
  EXPECT_TRUE(LogHas("Exportados 3 artículos del grupo Cervezas del almacen 001"));
  EXPECT_TRUE(LogHas("Exportados 3 artículos del grupo Cervezas"));

  auto vacio = Llamar("GetArticulosJSON", R"("_Ninguno","_001")");
  EXPECT_EQ(vacio.result()[0].Size(), 0u);
  EXPECT_TRUE(LogHas("Exportados 0 artículos del grupo Ninguno del almacen 001"));
  EXPECT_FALSE(LogHas("Exportados 0 artículos del grupo Ninguno\r"));
}

// An article with its own font, a tax, a brand and the third tariff: the document shows the
// font's size, the article's own tax percentage and amount and the brand's code; the tax's
// name and the brand's name are not read.
TEST_F(Articulos, AnArticleWithFontTaxAndBrand) {
  working->Exec(R"(
    INSERT INTO TASAS (TASA_, NOMBRE_TASA, IVAVENTA_TASA_, IVACOMPRA_TASA_, PORCENTAJE_TASA, IMPORTE_TASA,
                       TASA_INCLUIDA) VALUES (3, 'Envases', 2, 1, 4, 0.1, 'S');
    INSERT INTO MARCA (MARCA_, MARCA) VALUES ('M1', 'Casera');
    INSERT INTO ARTICULO (ARTICULO_, MAGNITUD_, IVA_, IVACOMPRA_, NOMBRE, TARIFA3, TARIFA3S, GRUPO_, POSICION,
                          POSICIONGAMV, COLORBOTON, FONTNAME, FONTCOLOR, FONTSIZE, FONTSTYLE, TASA_, PORTASA, IMPTASA,
                          MARCA_, TEXTO, EXTRASAUTO)
      VALUES ('E001', 'UD', 2, 1, 'Gaseosa', 1.5, 1.65, 'Refrescos', 2, 5, 65280, 'Tahoma', 255, 12, 1, 3, 4, 0.1,
              'M1', 'Texto largo', 1);
    INSERT INTO ARTALMACEN (ARTICULO_, ALMACEN_, STOCK) VALUES ('E001', '001', 3);
  )");
  auto r = Llamar("GetArticulosJSON", R"("_Refrescos","_001")");
  ASSERT_EQ(r.result()[0].Size(), 1u) << r.body;
  EXPECT_EQ(rest::ToJsonText(r.result()[0][0]),
            R"({"articulo_":"E001","magnitud_":"UD","subfamilia_":"","familia_":"","magnitud":"Unidades",)"
            R"("subfamilia":"","familia":"","nombre":"Gaseosa","grupo_":"Refrescos","posicion":2,"posiciongamv":5,)"
            R"("colorboton":65280,"fontsize":12,"iva_":2,"iva":10,"rec":1.4,"tarifa1":0,"tarifa1s":0,)"
            R"("tarifa2":0,"tarifa2s":0,"tarifa3":1.5,"tarifa3s":1.65,"ivacompra_":1,"ivacompra":21,"reccompra":5.2,)"
            R"("preciocoste":0,"desc_tasa":"","portasa":4,"imptasa":0.1,"tasa_inc":"S","orden_comanda":1,)"
            R"("imagen":"","extras_auto":"S","marca_":"M1","marca":"","alergenos":[]})");
}

// The listing writes each document straight from its row; the document must be, byte for byte,
// the one of the article's own load (its load by code with the profile, the colour turned to
// red-green-blue, its allergens) through the article mapper. Articles at every edge: NULLs in
// every column, texts that need escaping, fonts with and without a name, numbers of every
// shape, codes of missing VAT rates, unit and brand, allergens out of order and one the
// allergen table lacks, an allergen row naming its article with a trailing blank (the same code
// to the database), groups differing in letter case, and profile rows (also the empty
// profile, which a read without profile uses) with and without group, position and visibility.
TEST_F(Articulos, EachDocumentIsTheArticleMappedFromItsOwnLoad) {
  working->Exec(R"(
    INSERT INTO ALERGENO VALUES ('SUL', 'Sulfitos', '');
    INSERT INTO ALERGENO VALUES ('cru', 'Crustáceos', '');
    INSERT INTO MARCA (MARCA_, MARCA) VALUES ('M1', 'Casera');
    INSERT INTO TASAS (TASA_, NOMBRE_TASA, IVAVENTA_TASA_, IVACOMPRA_TASA_, PORCENTAJE_TASA, IMPORTE_TASA,
                       TASA_INCLUIDA) VALUES (3, 'Envases', 2, 1, 4, 0.1, 'N');
    INSERT INTO ARTICULO (ARTICULO_, MAGNITUD_, IVA_, IVACOMPRA_, SUBFAMILIA_, FAMILIA_, NOMBRE, TARIFA1, TARIFA1S,
                          TARIFA2, TARIFA2S, TARIFA3, TARIFA3S, PRECIOCOSTE, GRUPO_, POSICION, POSICIONGAMV,
                          COLORBOTON, FONTNAME, FONTCOLOR, FONTSIZE, FONTSTYLE, TASA_, PORTASA, IMPTASA, ORDART,
                          EXTRASAUTO, MARCA_, IMAGEN)
      VALUES ('S001', 'UD', 2, 1, 'CERV', 'BEB', 'Ca"ña \ de	casa', 1.0/3, 2.2, 1e20, -0.5, 123456789.125, 0.1,
              1e-7, 'Surtido', 12, 3, 65280, 'Tahoma', 255, 12, 1, 3, 4, 0.1, 5, 7, 'M1', 'ñ/"x".png');
    INSERT INTO ARTICULO (ARTICULO_, NOMBRE, GRUPO_, POSICION, POSICIONGAMV, COLORBOTON, FONTNAME, FONTSIZE, ORDART,
                          EXTRASAUTO, TARIFA1, TARIFA1S, TARIFA2, TARIFA2S, TARIFA3, TARIFA3S, PRECIOCOSTE, PORTASA,
                          IMPTASA)
      VALUES ('S002', NULL, 'surtido', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
              NULL, NULL, NULL);
    INSERT INTO ARTICULO (ARTICULO_, MAGNITUD_, IVA_, IVACOMPRA_, NOMBRE, GRUPO_, COLORBOTON, FONTNAME, FONTSIZE,
                          EXTRASAUTO, MARCA_)
      VALUES ('S003', 'KG', 9, 8, 'Sin tablas', 'SURTIDO', -1, '  ', 9, 0, 'NOHAY');
    INSERT INTO ARTICULO (ARTICULO_, NOMBRE, GRUPO_, COLORBOTON, FONTNAME, FONTSIZE, IMAGEN)
      VALUES ('s004', 'Línea' || ASCII_CHAR(10) || 'dos ' || ASCII_CHAR(1), 'Surtido', 305419896, '', 12, '');
    INSERT INTO ARTICULO (ARTICULO_, NOMBRE, GRUPO_, POSICION) VALUES ('S005', 'Perfil vacío', 'Surtido', 1);
    INSERT INTO ARTICULO (ARTICULO_, NOMBRE, GRUPO_, POSICION) VALUES ('S006', 'Perfil sin datos', 'Surtido', 2);
    INSERT INTO ARTICULO (ARTICULO_, NOMBRE, GRUPO_, POSICION) VALUES ('S007', 'Sin grupo', NULL, 2);
    INSERT INTO ARTALMACEN (ARTICULO_, ALMACEN_, STOCK) SELECT ARTICULO_, '001', 1 FROM ARTICULO
      WHERE ARTICULO_ STARTING WITH 'S' OR ARTICULO_ STARTING WITH 's';
    INSERT INTO ARTALER VALUES ('S001', 'SUL');
    INSERT INTO ARTALER VALUES ('S001', 'cru');
    INSERT INTO ARTALER VALUES ('S001', 'ZZZ');
    INSERT INTO ARTALER VALUES ('S001', 'GLU');
    INSERT INTO ARTALER VALUES ('S003', 'LAC');
    INSERT INTO ARTALER VALUES ('s004', 'ZZZ');
    INSERT INTO ARTALER VALUES ('S006 ', 'GLU');
    INSERT INTO ART_PERFIL (PERFIL_, ARTICULO_, GRUPO_, POSICION, VISIBLE) VALUES ('', 'S005', 'Barra', 8, 0);
    INSERT INTO ART_PERFIL (PERFIL_, ARTICULO_, GRUPO_, POSICION, VISIBLE) VALUES ('T1', 'S001', 'Terraza', 4, 0);
    INSERT INTO ART_PERFIL (PERFIL_, ARTICULO_, GRUPO_, POSICION, VISIBLE) VALUES ('T1', 'S006', NULL, NULL, NULL);
    INSERT INTO ART_PERFIL (PERFIL_, ARTICULO_, GRUPO_, POSICION, VISIBLE) VALUES ('T1', 'S003', 'Terraza', 6, 2);
    INSERT INTO ART_PERFIL (PERFIL_, ARTICULO_, GRUPO_, POSICION, VISIBLE) VALUES ('T1', 'S007', 'Terraza', 5, 1);
  )");
  TMesavantSessionData sesion;
  TJSONTransform transform(sesion);
  db::Transaction tr(working->database());
  db::Query q(tr);
  // The reply text the article's own load gives for the articles of `lista`, in its order.
  auto esperada = [&](const rapidjson::Value& lista, const std::string& perfil, bool perfilado, bool sinGrupo) {
    std::string out = "{\"result\":[[";
    for (const auto& a : lista.GetArray()) {
      TArticuloPropio art;
      art->SetCodigo(a["articulo_"].GetString());
      art->PerfilTerminal = perfil;
      EXPECT_EQ(art->SelectPerfil(q, false), 1) << a["articulo_"].GetString();
      art->SetColorBoton(api::ColorRGB(art->colorboton));
      art->LoadAlergenos(q);
      if (sinGrupo) art->SetGrupo("");
      rapidjson::Document d;
      rapidjson::Value doc = transform.FromArticulo(*art, d.GetAllocator());
      if (perfilado) {
        q.Close();
        q.SetSql("SELECT COALESCE(MAX(COALESCE(VISIBLE, 1)), 1) FROM ART_PERFIL WHERE PERFIL_=:P AND ARTICULO_=:A");
        q.ParamByName("P").SetString(perfil);
        q.ParamByName("A").SetString(art->articulo_);
        q.Open();
        doc.AddMember("visible", rapidjson::StringRef(q.Fields(0).AsInteger() == 1 ? "S" : "N"), d.GetAllocator());
        q.Close();
      }
      if (out.back() == '}') out += ',';
      out += rest::ToJsonText(doc);
    }
    return out + "],\"\"]}";
  };
  const std::string rango = R"("FIELD_ART_INI":"S000","FIELD_ART_FIN":"S999","FIELD_ALMACEN":"001")";
  struct Case {
    const char* metodo;
    std::string argumentos;
    const char* perfil;
    size_t articulos;
  } cases[] = {
      {"GetArticulosJSON", R"("_surtido","_001")", "", 6},
      {"GetArticulosFiltroJSON", R"("_Surtido","_S002","_S005","_001")", "", 4},
      {"GetArticulosFiltroV2JSON", R"({"FIELD_GRUPO":"SURTIDO","FIELD_PERFIL_TERMINAL":"T1",)" + rango + "}", "T1", 6},
  };
  for (const Case& c : cases) {
    auto r = Llamar(c.metodo, c.argumentos);
    ASSERT_EQ(r.status, 200) << r.body;
    ASSERT_EQ(r.result()[0].Size(), c.articulos) << c.metodo << " " << r.body;
    const bool perfilado = std::string(c.metodo) == "GetArticulosFiltroV2JSON";
    EXPECT_EQ(r.body, esperada(r.result()[0], c.perfil, perfilado, false)) << c.metodo;
  }
  // Without group the profile's group is not sent.
  auto sinGrupo =
      Llamar("GetArticulosFiltroV2JSON", R"({"FIELD_GRUPO":"","FIELD_PERFIL_TERMINAL":"T1",)" + rango + "}");
  ASSERT_EQ(sinGrupo.status, 200);
  ASSERT_EQ(sinGrupo.result()[0].Size(), 1u) << sinGrupo.body;
  EXPECT_EQ(sinGrupo.body, esperada(sinGrupo.result()[0], "T1", true, true));
}

TEST_F(Articulos, TheTerminalProfilePlacesAndHides) {
  const std::string rango = R"("FIELD_ART_INI":"A000","FIELD_ART_FIN":"C999","FIELD_ALMACEN":"001")";
  auto grupo = Llamar("GetArticulosFiltroV2JSON", R"({"FIELD_GRUPO":"Cervezas","FIELD_PERFIL_TERMINAL":"T1",)" + rango + "}");
  const rapidjson::Value& lista = grupo.result()[0];
  const rapidjson::Value* cana = Buscar(lista, "A001");
  ASSERT_NE(cana, nullptr) << grupo.body;
  EXPECT_STREQ((*cana)["grupo_"].GetString(), "Terraza");
  EXPECT_EQ((*cana)["posicion"].GetInt(), 7);
  EXPECT_STREQ((*cana)["visible"].GetString(), "N");
  EXPECT_STREQ((cana->MemberEnd() - 1)->name.GetString(), "visible");
  const rapidjson::Value* jarra = Buscar(lista, "A002");  // no profile row: its own placement
  EXPECT_STREQ((*jarra)["grupo_"].GetString(), "cervezas");
  EXPECT_STREQ((*jarra)["visible"].GetString(), "S");

  // Articles without group keep the profile's position but are sent without a group.
  auto sinGrupo = Llamar("GetArticulosFiltroV2JSON", R"({"FIELD_GRUPO":"^","FIELD_PERFIL_TERMINAL":"T1",)" + rango + "}");
  const rapidjson::Value* b001 = Buscar(sinGrupo.result()[0], "B001");
  ASSERT_NE(b001, nullptr) << sinGrupo.body;
  EXPECT_STREQ((*b001)["grupo_"].GetString(), "");
  EXPECT_EQ((*b001)["posicion"].GetInt(), 3);
}

TEST_F(Articulos, AGroupOfFiveThousandArticlesInOneCall) {
  working->Exec(R"(
    SET TERM ^ ;
    EXECUTE BLOCK AS
      DECLARE i INTEGER = 0;
    BEGIN
      WHILE (i < 5000) DO BEGIN
        INSERT INTO ARTICULO (ARTICULO_, NOMBRE, GRUPO_, IVA_, MAGNITUD_, POSICION, TARIFA1)
          VALUES ('M' || LPAD(:i, 5, '0'), 'Artículo ' || :i, 'MUCHOS', 2, 'UD', :i, CAST(:i AS DOUBLE PRECISION) / 100);
        INSERT INTO ARTALMACEN (ARTICULO_, ALMACEN_, STOCK) VALUES ('M' || LPAD(:i, 5, '0'), '001', :i);
        INSERT INTO ARTALER VALUES ('M' || LPAD(:i, 5, '0'), 'GLU');
        i = i + 1;
      END
    END^
    SET TERM ; ^
  )");
  auto r = Llamar("GetArticulosJSON", R"("_muchos","_001")");
  ASSERT_EQ(r.status, 200);
  const rapidjson::Value& lista = r.result()[0];
  ASSERT_EQ(lista.Size(), 5000u);
  for (const auto& a : lista.GetArray()) {
    ASSERT_EQ(a["alergenos"].Size(), 1u) << a["articulo_"].GetString();
    ASSERT_EQ(a["iva"].GetDouble(), 10);
  }
  const rapidjson::Value* ultimo = Buscar(lista, "M04999");
  ASSERT_NE(ultimo, nullptr);
  EXPECT_EQ((*ultimo)["tarifa1"].GetDouble(), 49.99);
  EXPECT_TRUE(LogHas("Exportados 5000 artículos del grupo muchos"));
}

}  // namespace
