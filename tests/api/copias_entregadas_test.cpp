// What the service hands a device it reads back: a copy made from a take's or a line's reply, as a
// device's JSON reader keeps it (of a member named twice, the last value: the line's place), with
// the ordinary edits (lines deleted, articles added, lines at 0 hidden, lines numbered by their
// places), is parked, sent or collected at the first try.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "api/sondas_mesa.h"
#include "support/leer_fichero.h"
#include "support/test_database.h"
#include "platform/rest/json_text.h"

namespace {

using CopiasEntregadas = testing_support::SondasMesa;

// A device reads a reply as most JSON readers do: of a member named twice, the last value.
void ComoLoLee(const rapidjson::Value& v, rapidjson::Value& out, rapidjson::Document::AllocatorType& a) {
  if (v.IsObject()) {
    out.SetObject();
    for (const auto& m : v.GetObject()) {
      rapidjson::Value valor;
      ComoLoLee(m.value, valor, a);
      const auto ya = out.FindMember(m.name.GetString());
      if (ya != out.MemberEnd())
        ya->value = valor;
      else
        out.AddMember(rapidjson::Value(m.name, a), valor, a);
    }
  } else if (v.IsArray()) {
    out.SetArray();
    for (const auto& e : v.GetArray()) {
      rapidjson::Value valor;
      ComoLoLee(e, valor, a);
      out.PushBack(valor, a);
    }
  } else {
    out.CopyFrom(v, a);
  }
}

// A ticket document as the device keeps it, and the edits a waiter makes on it.
struct CopiaDispositivo {
  rapidjson::Document d;

  explicit CopiaDispositivo(const rapidjson::Value& respuesta) { ComoLoLee(respuesta, d, d.GetAllocator()); }
  rapidjson::Value& Lineas() { return d["D"]; }
  static bool DeLinea(const rapidjson::Value& o) {
    const auto esMarca = [&](const char* k) { return o.HasMember(k) && o[k].IsString() && o[k] == "S"; };
    return !esMarca("K") && !esMarca("I");
  }
  // The line of `articulo` with its set-menu dishes and extras taken off; `cuantas` of them.
  void Borrar(const std::string& articulo) {
    rapidjson::Value& lineas = Lineas();
    for (rapidjson::SizeType i = 0; i < lineas.Size(); ++i) {
      if (!DeLinea(lineas[i]) || lineas[i]["a"] != articulo.c_str()) continue;
      rapidjson::SizeType fin = i + 1;
      while (fin < lineas.Size() && !DeLinea(lineas[fin])) ++fin;
      lineas.Erase(lineas.Begin() + i, lineas.Begin() + fin);
      return;
    }
    FAIL() << "no line of " << articulo;
  }
  // Lines at 0 taken off, as a device hiding them sends its copy.
  void SinPagadas() {
    rapidjson::Value& lineas = Lineas();
    for (rapidjson::SizeType i = 0; i < lineas.Size();) {
      if (DeLinea(lineas[i]) && !lineas[i].HasMember("l"))
        Borrar(lineas[i]["a"].GetString());
      else
        ++i;
    }
  }
  // The lines numbered 0, 1, 2... by their places, set-menu dishes and extras taking none.
  void PorLugares() {
    int b = 0;
    for (auto& o : Lineas().GetArray())
      if (DeLinea(o)) o["b"].SetInt(b++);
  }
  // A line of `articulo` the device added at its end, numbered by its place.
  void Anadir(const std::string& articulo, double precio, const std::string& hora) {
    int b = 0;
    for (const auto& o : Lineas().GetArray())
      if (DeLinea(o)) ++b;
    rapidjson::Document l;
    l.Parse((R"({"a":")" + articulo + R"(","b":)" + std::to_string(b) + R"(,"c":")" + articulo +
             R"(","e":2,"j":"0001","x":")" + TDateTime::Today().FormatDate() + " " + hora + R"(","l":1,"m":)" +
             FormatNumber(precio) + "}")
                .c_str());
    rapidjson::Value v;
    v.CopyFrom(l, d.GetAllocator());
    Lineas().PushBack(v, d.GetAllocator());
  }
  // A part of the bill: `cuantas` of each article named, the rest at 0 (set-menu dishes follow
  // their menu), paid in cash `importe`.
  void Parte(const std::map<std::string, double>& cuantas, double importe) {
    double menu = 0;
    for (auto& o : Lineas().GetArray()) {
      if (DeLinea(o)) {
        const auto c = cuantas.find(o["a"].GetString());
        menu = c == cuantas.end() ? 0 : c->second;
        o.RemoveMember("l");
        if (menu != 0) o.AddMember("l", menu, d.GetAllocator());
      } else if (o.HasMember("l")) {
        o["l"].SetDouble(menu);
      }
    }
    Pagar(importe);
  }
  void Pagar(double importe) {
    d.RemoveMember("F");
    d.AddMember("F", importe, d.GetAllocator());
  }
  std::string Texto() const { return rest::ToJsonText(d); }
};

// Each row: a table parked by Ana on tab1, what was done to it since, and the copy she then makes
// on the same tablet from a reply of the service (a take, or a line added to the copy the take
// handed her) and writes. The copy is taken at the first try, and the table holds what she wrote.
TEST_F(CopiasEntregadas, ACopyMadeFromTheServicesOwnRepliesIsTakenAtTheFirstTry) {
  working->Exec(testing_support::SchemaFile("demo/working_compuestos.sql"));
  const std::string hoy = TDateTime::Today().FormatDate();
  const std::string menu = R"({"a":"MENUDIA","b":0,"c":"MENUDIA","e":2,"j":"0001","x":")" + hoy +
                           R"( 12:00:00","l":2,"m":14,"y":"MENUDIA"},{"a":"ENSALADA","K":"S","I":"N","l":2,"L":0},)"
                           R"({"a":"MERLUZA","K":"S","I":"N","l":2,"L":1},{"a":"FLAN","K":"S","I":"N","l":2,"L":2})";
  struct Caso {
    const char* como;
    std::vector<LineaCopia> mesa;  // what Ana parks first
    bool conMenu;                  // her first copy begins with two set menus
    // What is done before her take: a part she pays from her first copy, or nothing.
    std::function<void(CopiasEntregadas&, int numero, const std::string& guid)> antes;
    // Her edit of the copy she was handed; whether she then adds a line through the service.
    std::function<void(CopiaDispositivo&)> edicion;
    const char* anadeServicio;  // an article added by AddLineaTicket_v2, or null
    const char* puerta;         // "park", "send" or "collect"
    const char* queda;          // what the table holds after (its lines), or "" when it left
    const char* vendido;        // what the final tickets sold
  };
  const auto pagaPrimero = [](const char* articulo) {
    return [articulo](CopiasEntregadas& f, int numero, const std::string& guid) {
      std::vector<LineaCopia> lineas = {{"CANA", 1, 2, 0}, {"COLA", 1, 2.5, 1}};
      for (auto& l : lineas)
        if (l.articulo != articulo) l.cantidad = 0;
      const double importe = std::string(articulo) == "CANA" ? 2 : 2.5;
      ASSERT_EQ(f.Cobrar(f.Primera(), (Copia("M01", lineas, numero, guid, R"("F":)" + FormatNumber(importe))),
                         true)
                    .substr(0, 2),
                "1/");
    };
  };
  const auto nada = [](CopiasEntregadas&, int, const std::string&) {};
  const Caso casos[] = {
      {"a table with set menus collected whole",
       {{"CANA", 1, 2, 1}},
       true,
       nada,
       [](CopiaDispositivo& c) { c.Pagar(30); },
       nullptr,
       "collect",
       "",
       "CANA|1;ENSALADA|2;FLAN|2;MENUDIA|2;MERLUZA|2"},
      {"one set menu paid as a part",
       {{"CANA", 1, 2, 1}},
       true,
       nada,
       [](CopiaDispositivo& c) { c.Parte({{"MENUDIA", 1}}, 14); },
       nullptr,
       "collect",
       "MENUDIA|1|N;ENSALADA|1|N;MERLUZA|1|N;FLAN|1|N;CANA|1|N",
       "ENSALADA|1;FLAN|1;MENUDIA|1;MERLUZA|1"},
      {"the cola deleted and a water added through the service",
       {{"CANA", 1, 2, 0}, {"COLA", 1, 2.5, 1}},
       false,
       nada,
       [](CopiaDispositivo& c) { c.Borrar("COLA"); },
       "AGUA",
       "park",
       "CANA|1|N;AGUA|1|N",
       ""},
      {"the cola paid whole, hidden, and a water added through the service",
       {{"CANA", 1, 2, 0}, {"COLA", 1, 2.5, 1}},
       false,
       pagaPrimero("COLA"),
       [](CopiaDispositivo& c) { c.SinPagadas(); },
       "AGUA",
       "park",
       "CANA|1|N;COLA|0|N;AGUA|1|N",
       "COLA|1"},
      {"the beer paid whole, hidden, the rest numbered by places and a beer added",
       {{"CANA", 1, 2, 0}, {"COLA", 1, 2.5, 1}},
       false,
       pagaPrimero("CANA"),
       [](CopiaDispositivo& c) {
         c.SinPagadas();
         c.PorLugares();
         c.Anadir("CANA", 2, "13:00:00");
       },
       nullptr,
       "send",
       "CANA|0|S;COLA|1|S;CANA|1|S",
       "CANA|1"},
      {"a flan added on her other tablet under a number past the table's last, collected whole",
       {{"CANA", 1, 2, 0}},
       false,
       [](CopiasEntregadas& f, int numero, const std::string& guid) {
         ASSERT_EQ(f.Aparcar(f.Segunda(), Copia("M16", {{"CANA", 1, 2, 0}, {"FLAN", 1, 4.5, 2, "12:05:00"}}, numero, guid, "")),
                   "");
       },
       [](CopiaDispositivo& c) { c.Pagar(6.5); },
       nullptr,
       "collect",
       "",
       "CANA|1;FLAN|1"},
      // Past the set menus' dishes, the number of her line's place is one the table keeps for
      // another line: the lines are told by the moments they were handed out with.
      {"with set menus, the beer deleted and a beer added at her end, sent",
       {{"CANA", 1, 2, 1}, {"COLA", 1, 2.5, 2}},
       true,
       nada,
       [](CopiaDispositivo& c) {
         c.Borrar("CANA");
         c.Anadir("CANA", 2, "13:00:00");
       },
       nullptr,
       "send",
       "MENUDIA|2|S;ENSALADA|2|S;MERLUZA|2|S;FLAN|2|S;COLA|1|S;CANA|1|S",
       ""},
      {"with set menus, the beer deleted and a water added at her end, parked",
       {{"CANA", 1, 2, 1}, {"COLA", 1, 2.5, 2}},
       true,
       nada,
       [](CopiaDispositivo& c) {
         c.Borrar("CANA");
         c.Anadir("AGUA", 1.5, "13:00:00");
       },
       nullptr,
       "park",
       "MENUDIA|2|N;ENSALADA|2|N;MERLUZA|2|N;FLAN|2|N;COLA|1|N;AGUA|1|N",
       ""},
  };
  int mesa = 0;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.como);
    const std::string guid = "g-entregada-" + std::to_string(++mesa);
    std::string primera = (Copia("M1" + std::to_string(mesa), c.mesa, 0, guid, ""));
    if (c.conMenu) primera.replace(primera.rfind("\"D\":[") + 5, 0, menu + ",");
    ASSERT_EQ(Aparcar(Primera(), primera), "") << [&] {
      std::string t;
      for (const auto& l : LogLines()) t += l + "\n";
      return t;
    }();
    const int n = Contar("SELECT TICKET_ FROM TICKET_APARCADO WHERE ID = '" + guid + "'");
    c.antes(*this, n, guid);
    auto tomada = Tomada(Primera(), n);
    ASSERT_EQ(tomada.error(), "");
    CopiaDispositivo copia(tomada.result()[0]);
    c.edicion(copia);
    if (c.anadeServicio) {
      auto anadida = Llamar(tablet, "ana", "tab1", "AddLineaTicket_v2",
                            copia.Texto() + R"(,{"art":")" + c.anadeServicio + R"("},[],"")");
      ASSERT_EQ(anadida.error(), "");
      copia = CopiaDispositivo(anadida.result()[0]);
    }
    const std::string puerta = c.puerta;
    if (puerta == "park") {
      EXPECT_EQ(Aparcar(Primera(), copia.Texto()), "");
    } else if (puerta == "send") {
      EXPECT_EQ(Enviar(Primera(), copia.Texto()), "");
    } else {
      const std::string r = Cobrar(Primera(), copia.Texto(), std::string(c.queda) != "");
      EXPECT_EQ(r.substr(0, 2), "1/") << r;
    }
    EXPECT_EQ(Filas("SELECT ARTICULO_, CAST(CANTIDAD AS INTEGER), COMANDAIMPRESA FROM LINEAVENTA_APARCADO WHERE "
                    "TICKET_ = " + std::to_string(n) + " ORDER BY NUM_LIN"),
              c.queda);
    EXPECT_EQ(Vendido(), c.vendido);
    working->Exec("DELETE FROM LINEAVENTA; DELETE FROM TICKET;");
  }
}

}  // namespace

namespace {

// The print jobs in `carpeta` as name -> text.
std::map<std::string, std::string> Trabajos(const std::filesystem::path& carpeta) {
  std::map<std::string, std::string> trabajos;
  if (std::filesystem::exists(carpeta))
    for (const auto& f : std::filesystem::directory_iterator(carpeta))
      trabajos[f.path().filename().string()] = testing_support::LeerFichero(f.path());
  return trabajos;
}

// Ana deletes the cola the bar has made and adds a cola again, on the copy the service handed her
// (a line added through the service, or by the device at its end): the number of its place is the
// deleted cola's, and the moment it says is its own. The new cola reaches the bar once, under a
// number the table never used; the same send asked again prints nothing more.
TEST_F(CopiasEntregadas, ASentLineDeletedAndAddedAgainIsANewLine) {
  const struct {
    const char* como;
    std::function<void(CopiaDispositivo&)> anadir;  // null: added through the service
  } casos[] = {
      {"through the service", nullptr},
      {"by the device at its end", [](CopiaDispositivo& c) { c.Anadir("COLA", 2.5, "13:00:00"); }},
  };
  int mesa = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.como);
    const std::string guid = "g-otra-cola-" + std::to_string(++mesa);
    const std::string nombre = "M2" + std::to_string(mesa);
    ASSERT_EQ(Enviar(Primera(), Copia(nombre, {{"CANA", 1, 2, 0}, {"COLA", 1, 2.5, 1}}, 0, guid, R"("ap":"S")")), "");
    const int n = Contar("SELECT TICKET_ FROM TICKET_APARCADO WHERE ID = '" + guid + "'");
    ASSERT_EQ(Mesa(n), nombre + ":CANA|1|S;COLA|1|S");
    auto tomada = Tomada(Primera(), n);
    ASSERT_EQ(tomada.error(), "");
    CopiaDispositivo copia(tomada.result()[0]);
    copia.Borrar("COLA");
    if (c.anadir) {
      c.anadir(copia);
    } else {
      auto anadida = Llamar(tablet, "ana", "tab1", "AddLineaTicket_v2", copia.Texto() + R"(,{"art":"COLA"},[],"")");
      ASSERT_EQ(anadida.error(), "");
      copia = CopiaDispositivo(anadida.result()[0]);
    }
    const auto antes = Trabajos(spool());
    ASSERT_EQ(Enviar(Primera(), copia.Texto()), "");
    std::string impreso;
    for (const auto& [trabajo, texto] : Trabajos(spool()))
      if (!antes.count(trabajo)) impreso += texto;
    // A slip names a line by its concept: the article's name, or what the device wrote.
    std::transform(impreso.begin(), impreso.end(), impreso.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_NE(impreso.find("cola"), std::string::npos) << "the new cola reaches the bar:\n" << impreso;
    EXPECT_EQ(impreso.find("caña"), std::string::npos) << "the beer is not made again:\n" << impreso;
    EXPECT_EQ(Filas("SELECT NUM_LIN_ART || ':' || ARTICULO_ FROM LINEAVENTA_APARCADO WHERE TICKET_ = " +
                    std::to_string(n) + " ORDER BY NUM_LIN"),
              "0:CANA;2:COLA");
    const std::string foto = Foto();
    const auto trabajos = Trabajos(spool());
    EXPECT_EQ(Enviar(Primera(), copia.Texto()), "") << "the same send asked again";
    EXPECT_EQ(Foto(), foto) << "nothing written again";
    EXPECT_EQ(Trabajos(spool()).size(), trabajos.size()) << "nothing printed again";
  }
}

}  // namespace


namespace {

// A diner has paid his beer as a part; Ana then adds a water on her tablet, on the copy the service
// handed her of the table as it stands, and collects the rest with it, whole or as the last part:
// the water is a new sale, as it would be before any part. A water that was never on the table
// and was paid in a part is not owed again, whatever copy still holds it; nor is a line added by
// a tablet the service never handed the table, which may be one a part paid.
//
// How the rest is asked: from a new take with the water added (whole, or as a part), from the
// copy the part was paid from, or from her other tablet's copy, made without a take.
enum class Resto { Entera, Parte, MismaCopia, OtraTableta };

TEST_F(CopiasEntregadas, ALineAddedOnTheDeviceAfterAPartIsSoldWithTheRest) {
  const struct {
    const char* como;
    // The part paid first: from the copy of her take, with the water added on it first, or not.
    bool aguaEnLaParte;
    Resto resto;
    const char* respuesta;  // the rest's refusal; null: collected
    const char* vendido;
  } casos[] = {
      {"a water added after the part, the rest collected whole", false, Resto::Entera, nullptr,
       "AGUA|1;CANA|2"},
      {"a water added after the part, paid with the rest as the last part", false, Resto::Parte, nullptr,
       "AGUA|1;CANA|2"},
      {"a water the part paid, the same copy collected whole", true, Resto::MismaCopia,
       " |la mesa ha cambiado: recupérela de nuevo", "AGUA|1;CANA|1"},
      {"a water added by a tablet never handed the table", false, Resto::OtraTableta,
       " |la mesa ha cambiado: recupérela de nuevo", "CANA|1"},
  };
  int mesa = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.como);
    const std::string guid = "g-agua-" + std::to_string(++mesa);
    const int n = Nueva(Primera(), "M3" + std::to_string(mesa), {{"CANA", 2, 2, 0}}, guid);
    const auto tomar = [&] {
      auto tomada = Tomada(Primera(), n);
      EXPECT_EQ(tomada.error(), "");
      return CopiaDispositivo(tomada.result()[0]);
    };
    CopiaDispositivo primera = tomar();
    if (c.aguaEnLaParte) primera.Anadir("AGUA", 1.5, "13:00:00");
    {
      CopiaDispositivo parte(primera.d);
      if (c.aguaEnLaParte)
        parte.Parte({{"CANA", 1}, {"AGUA", 1}}, 3.5);
      else
        parte.Parte({{"CANA", 1}}, 2);
      const std::string r = Cobrar(Primera(), parte.Texto(), true);
      ASSERT_TRUE(r.starts_with("1/") && r.ends_with("|")) << r;
    }
    std::string r;
    if (c.resto == Resto::MismaCopia) {
      primera.Pagar(5.5);
      r = Cobrar(Primera(), primera.Texto(), false);
    } else if (c.resto == Resto::OtraTableta) {
      // Her first tablet lets the table go.
      CopiaDispositivo suelta = tomar();
      ASSERT_EQ(Aparcar(Primera(), suelta.Texto()), "");
      r = Cobrar(Segunda(),
                 Copia("M3" + std::to_string(mesa), {{"CANA", 1, 2, 0}, {"AGUA", 1, 1.5, 1, "13:00:00"}}, n, guid,
                       R"("F":3.5)"),
                 false);
    } else {
      CopiaDispositivo resto = tomar();
      resto.Anadir("AGUA", 1.5, "13:00:00");
      if (c.resto == Resto::Entera) {
        resto.Pagar(3.5);
        r = Cobrar(Primera(), resto.Texto(), false);
      } else {
        resto.Parte({{"CANA", 1}, {"AGUA", 1}}, 3.5);
        r = Cobrar(Primera(), resto.Texto(), true);
      }
    }
    if (c.respuesta)
      EXPECT_EQ(r, c.respuesta);
    else
      EXPECT_TRUE(r.starts_with("1/") && r.ends_with("|")) << r;
    EXPECT_EQ(Vendido(), c.vendido);
    working->Exec("DELETE FROM LINEAVENTA; DELETE FROM TICKET;");
  }
}

}  // namespace

namespace {

// A part that pays a line Ana added on her tablet, asked again with the very copy after its reply
// was lost, is that part: the service numbered the new line itself, and the same copy asked again
// is told by the line's moment. A water she adds later, at a moment of its own, is another part.
TEST_F(CopiasEntregadas, APartOfALineTheDeviceAddedAskedAgainIsThatPart) {
  const struct {
    const char* como;
    bool antesUnaCana;  // a beer paid as a part first, the table then taken again
  } casos[] = {{"the first part", false}, {"a part after another", true}};
  int mesa = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.como);
    const std::string guid = "g-repite-" + std::to_string(++mesa);
    const int n = Nueva(Primera(), "M4" + std::to_string(mesa), {{"CANA", 2, 2, 0}}, guid);
    const auto tomar = [&] {
      auto tomada = Tomada(Primera(), n);
      EXPECT_EQ(tomada.error(), "");
      return CopiaDispositivo(tomada.result()[0]);
    };
    if (c.antesUnaCana) {
      CopiaDispositivo cana = tomar();
      cana.Parte({{"CANA", 1}}, 2);
      ASSERT_TRUE(Cobrar(Primera(), cana.Texto(), true).starts_with("1/"));
    }
    CopiaDispositivo copia = tomar();
    copia.Anadir("AGUA", 1.5, "13:00:00");
    copia.Parte({{"AGUA", 1}}, 1.5);
    const std::string primera = Cobrar(Primera(), copia.Texto(), true);
    ASSERT_TRUE(primera.starts_with("1/") && primera.ends_with("|")) << primera;
    const std::string foto = Foto();
    EXPECT_EQ(Cobrar(Primera(), copia.Texto(), true), primera) << "asked again after its reply was lost";
    EXPECT_EQ(Foto(), foto) << "nothing stored twice";
    CopiaDispositivo otra = tomar();
    otra.Anadir("AGUA", 1.5, "13:05:00");
    otra.Parte({{"AGUA", 1}}, 1.5);
    const std::string segunda = Cobrar(Primera(), otra.Texto(), true);
    EXPECT_TRUE(segunda.starts_with("1/") && segunda != primera) << segunda;
    EXPECT_EQ(Vendido(), c.antesUnaCana ? "AGUA|2;CANA|1" : "AGUA|2");
    working->Exec("DELETE FROM LINEAVENTA; DELETE FROM TICKET;");
  }
}

}  // namespace

namespace {

// Ana deletes the cola of a table and parks it: its numbers have a gap. She pays the water from her
// copy, numbered by places, and her second tablet then takes the table. The part asked again from
// the first tablet, its reply lost, is that part, whoever holds the table now.
TEST_F(CopiasEntregadas, APartByPlacesAskedAgainWhileAnotherDeviceHoldsTheTableIsThatPart) {
  const int n = Nueva(Primera(), "M51", {{"CANA", 1, 2, 0}, {"COLA", 1, 2.5, 1}, {"AGUA", 1, 1.5, 2}}, "g-hueco");
  auto tomada = Tomada(Primera(), n);
  ASSERT_EQ(tomada.error(), "");
  CopiaDispositivo copia(tomada.result()[0]);
  copia.Borrar("COLA");
  ASSERT_EQ(Aparcar(Primera(), copia.Texto()), "");
  ASSERT_EQ(Filas("SELECT NUM_LIN_ART || ':' || ARTICULO_ FROM LINEAVENTA_APARCADO WHERE TICKET_ = " +
                  std::to_string(n) + " ORDER BY NUM_LIN"),
            "0:CANA;2:AGUA");
  // Her tablet numbers what it parked by places, and pays the water from it.
  copia.PorLugares();
  copia.Parte({{"AGUA", 1}}, 1.5);
  const std::string parte = Cobrar(Primera(), copia.Texto(), true);
  ASSERT_TRUE(parte.starts_with("1/") && parte.ends_with("|")) << parte;
  ASSERT_EQ(Tomar(Segunda(), n), "");
  const std::string foto = Foto();
  EXPECT_EQ(Cobrar(Primera(), copia.Texto(), true), parte);
  EXPECT_EQ(Foto(), foto);
  EXPECT_EQ(Vendido(), "AGUA|1");
}

}  // namespace
