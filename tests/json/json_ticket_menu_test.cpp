// A set menu ordered on a device: the dishes checked against the menu as stored now, their price
// and units taken from it, dishes no longer offered left out with a warning.
#include <gtest/gtest.h>

#include "catalogue/conjunto_desgloses.h"
#include "catalogue/extra_articulo.h"
#include "catalogue/menu_tpv.h"
#include "documento_ticket_fixture.h"

namespace {

class ImportacionMenu : public DocumentoTicketTest {
 protected:
  // Imports `json` into a fresh menu; the warning and the printed flag (true before).
  TMenuTPV& Importar(const std::string& json) {
    menu = std::make_unique<TMenuTPV>();
    aviso.clear();
    impreso = true;
    t->ToLineasMenu(Json(json), *menu, aviso, impreso);
    return *menu;
  }
  // The dishes of each course as "CODE xunits +supplement *factor", courses separated by "|".
  std::string Platos() const {
    std::string out;
    for (const auto& g : menu->Grupos) {
      if (g != menu->Grupos.front()) out += " |";
      for (const auto& p : g->Articulos) {
        const TArticulo& a = **p;
        out += " " + a.articulo_ + " x" + rest::ToJsonText(rapidjson::Value(a.Cantidad)) + " +" +
               rest::ToJsonText(rapidjson::Value(a.IncPrecio)) + " *" + rest::ToJsonText(rapidjson::Value(a.factor));
      }
    }
    return out;
  }

  std::unique_ptr<TMenuTPV> menu;
  std::string aviso;
  bool impreso = true;
};

constexpr const char* kCabecera = R"({"a":"MENUPUL","y":"MENUPUL","c":"Menú gallego","u":"N","PC":3,"H":"S"})";

TEST_F(ImportacionMenu, AHeadAloneGivesTheMenuWithoutCourses) {
  Importar(std::string("[{\"a\":\"CAFE\"},") + kCabecera + "]");
  EXPECT_EQ(menu->Codigo, "MENUPUL");
  EXPECT_EQ(menu->Articulo->nombre, "Menú gallego");
  EXPECT_EQ(menu->CountGrupos(), 0);
  EXPECT_EQ(menu->PosComensal, 3);
  EXPECT_EQ(menu->Dividir, 2);
  EXPECT_FALSE(impreso);
  EXPECT_EQ(aviso, "");

  Importar(R"([{"a":"CAFE"}])");  // no head: nothing imported, the flag untouched
  EXPECT_EQ(menu->Codigo, "");
  EXPECT_TRUE(impreso);
}

TEST_F(ImportacionMenu, DishesTakeTheStoredSupplementAndUnitsNeverTheDevicesOnes) {
  struct Caso {
    const char* nombre;
    const char* platos;
    const char* esperado;
  } casos[] = {
      {"units are truncated, absent units are 0",
       R"({"a":"ENSALADA","K":"S","I":"N","l":2.7,"T":9,"U":9,"m":9},{"a":"MERLUZA","K":"S","I":"N","L":1})",
       " ENSALADA x2 +0.5 *2 | MERLUZA x0 +0 *1"},
      {"without a variant the first stored entry of the code is taken",
       R"({"a":"PULPO","K":"S","I":"N","l":1})", " PULPO x1 +2 *1 |"},
      {"the variant's value matches the stored one trimmed",
       R"({"a":"PULPO","K":"S","I":"N","l":1,"H":"ENT","G":"Entera"},{"a":"PULPO","K":"S","I":"N","l":1,"H":"MED","G":"Media"})",
       " PULPO x1 +4 *1 PULPO x1 +2 *1 |"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Importar(std::string("[") + kCabecera + "," + c.platos + "]");
    EXPECT_EQ(Platos(), c.esperado);
    EXPECT_EQ(aviso, "");
    EXPECT_TRUE(menu->FIJO);
  }
  // The chosen variant is the dish's only selected one.
  Importar(std::string("[") + kCabecera + R"(,{"a":"PULPO","K":"S","I":"N","H":"ENT","G":"Entera","c":"Pulpo",)" +
           R"("v":4,"w":"S","u":"S","i":"sin aceite","PC":2,"AC":"S"}])");
  const TArticulo& pulpo = *menu->GetGrupo(0)->GetArticulo(0);
  EXPECT_EQ(pulpo.Desgloses->GetCodigoSeleccionado(), 2);
  int seleccionados = 0;
  for (const auto& d : pulpo.Desgloses->Lista) seleccionados += d->Seleccionado;
  EXPECT_EQ(seleccionados, 1);
  EXPECT_EQ(pulpo.nombre, "Pulpo");
  EXPECT_EQ(pulpo.ordart, 4);
  EXPECT_TRUE(pulpo.OrdenEnviado);
  EXPECT_TRUE(pulpo.ComandaImpresa);
  EXPECT_TRUE(pulpo.ActCom);
  EXPECT_EQ(pulpo.Comentario, "sin aceite");
  EXPECT_EQ(pulpo.PosComensal, 2);
}

TEST_F(ImportacionMenu, DishesNoLongerOnTheMenuAreLeftOutWithTheirExtrasAndAWarning) {
  working->Exec("UPDATE ARTICULO SET FECHABAJA = '2026-01-01' WHERE ARTICULO_ = 'ENSALADA';");
  Importar(std::string("[") + kCabecera +
           R"(,{"a":"PULPO","K":"S","I":"N","l":1,"H":"med","G":"Media","c":"Pulpo medio"},)"
           R"({"a":"","c":"Sin sal","K":"S","I":"S","J":"PUNTO"},)"
           R"({"a":"ENSALADA","K":"S","I":"N","l":1,"c":"Ensalada"},)"
           R"({"a":"MERLUZA","K":"S","I":"N","L":1,"l":1,"c":"Merluza"},)"
           R"({"a":"","c":"Sin limón","K":"S","I":"S","J":"PUNTO"},)"
           R"({"a":"PATATAS","c":"","K":"S","I":"S","J":"GUARN","T":1.5}])");
  EXPECT_EQ(aviso,
            "El artículo Pulpo medio ya no existe en el menú y no se ha incluido.\n\n"
            "El artículo Ensalada ya no existe en el menú y no se ha incluido.");
  EXPECT_TRUE(LogHas("El artículo Ensalada ya no existe en el menú y no se ha incluido."));
  EXPECT_EQ(Platos(), " | MERLUZA x1 +0 *1");
  const auto& extras = menu->GetGrupo(1)->GetArticulo(0)->Extras;
  ASSERT_EQ(extras.size(), 2u);
  ASSERT_TRUE(extras[0]->Comentario);
  EXPECT_EQ(extras[0]->Comentario->Texto, "Sin limón");
  EXPECT_EQ(extras[0]->IncPrecio, 0);
  EXPECT_EQ(extras[0]->Factor, 1);
  ASSERT_TRUE(extras[1]->Articulo);
  EXPECT_EQ(extras[1]->GetDescripcion(), "Patatas bravas");
  EXPECT_EQ(extras[1]->IncPrecio, 1.5);
  EXPECT_EQ(extras[1]->Grupo, "GUARN");
}

TEST_F(ImportacionMenu, MalformedItemsStopTheImport) {
  const char* casos[] = {
      R"({"a":"ENSALADA","K":"S"})",                                 // no "I"
      R"({"a":"ENSALADA","K":"S","I":"N","L":2})",                   // no such course
      R"({"a":"ENSALADA","K":"S","I":"N","l":"mucho"})",             // not a number
      R"({"a":"ENSALADA","K":"S","I":"N","PC":"1.5"})",              // not an integer
      R"({"a":"","c":"Sin sal","K":"S","I":"S","J":"PUNTO"})",       // an extra before any dish
      R"({"a":"ENSALADA","K":"S","I":"N","l":1e300})",               // no whole number
  };
  for (const char* item : casos) {
    SCOPED_TRACE(item);
    EXPECT_THROW(Importar(std::string("[") + kCabecera + "," + item + "]"), std::runtime_error);
  }
  // A menu that is not stored has no courses for its dishes.
  EXPECT_THROW(Importar(R"([{"y":"NOHAY"},{"a":"FLAN","K":"S","I":"N"}])"), std::runtime_error);
  // A dish with a variant whose stored entry has none.
  EXPECT_THROW(Importar(std::string("[") + kCabecera + R"(,{"a":"ENSALADA","K":"S","I":"N","H":"X","G":"Y"}])"),
               std::runtime_error);
}

}  // namespace
