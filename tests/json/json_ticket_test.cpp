// The ticket document: its keys as the writer puts them, the entries of lines, set-menu dishes and
// extras, the reader's rules (flags, absent keys, old dates, guarded kinds of line) and a round
// trip of every kind of line.
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/combinado.h"
#include "catalogue/conjunto_desgloses.h"
#include "catalogue/desglose.h"
#include "catalogue/extra_articulo.h"
#include "catalogue/iva.h"
#include "catalogue/kit.h"
#include "catalogue/valor_propiedad.h"
#include "foundation/ficheros.h"
#include "catalogue/menu_tpv.h"
#include "catalogue/oferta.h"
#include "documento_ticket_fixture.h"
#include "json/json_miembro.h"
#include "json/json_ticket_valores.h"
#include "platform/db/query.h"
#include "sales/linea_venta.h"
#include "support/articulo_cargado.h"
#include "tills/caja.h"
#include "tills/vendedor.h"

namespace {

using rapidjson::Value;

class DocumentoTicket : public DocumentoTicketTest {
 protected:
  std::string Escribir(TListaLineas& lineas, rapidjson::Document& doc) {
    TCaja caja;
    caja.CAJA_ = 1;
    caja.Serie.SetSerie(2);
    doc.SetArray();
    t->FromLineas(lineas, 15, caja, doc, doc.GetAllocator());
    return rest::ToJsonText(doc);
  }
};

// ---- the line object, key by key ----

TEST_F(DocumentoTicket, LineObjectWritesEachKeyUnderItsCondition) {
  struct Caso {
    const char* nombre;
    std::function<void(TLineaVenta&)> preparar;
    const char* json;
  } casos[] = {
      {"a line with nothing set", [](TLineaVenta&) {}, R"({"v":1,"x":"30/12/1899 00:00:00"})"},
      {"every key of a line",
       [](TLineaVenta& l) {
         TArticulo& a = *l.Articulo;
         a.SetCodigo("CROQUETAS");
         l.NUM_LIN_ART = 4;
         l.CONCEPTO = "Croquetas";
         l.Articulo.magnitud->MAGNITUD_ = "UD";
         l.Articulo.iva->IVA_ = 2;
         l.Articulo.subFamilia->SUBFAMILIA_ = "ENTR";
         l.Articulo.familia->FAMILIA_ = "COM";
         l.Articulo.proveedor->PROVEEDOR_ = "P1";
         a.preciocoste = 2.25;
         l.COMENTARIO = "sin sal";
         l.Vendedor.SetVendedor("0002");
         l.Menu = std::make_unique<TMenuTPV>();
         l.EsMenu = true;
         l.INVITACION = true;
         l.CANTIDAD = 2;
         l.PRECIO = 7.5;
         a.Extras.emplace_back(std::make_unique<TExtraArticulo>())->SetIncremento(1.5);
         l.BASE = 13.64;
         l.IVA = 10;
         l.CUANTIAIVA = 1.36;
         l.DTO = 5;
         l.PorRecargo = 1.4;
         l.RECARGO = 0.19;
         l.CUANTIADTO = 2.5;  // the per-unit discount is 0: the line's total goes in "r"
         l.COMANDAIMPRESA = true;
         l.ACTCOM = true;
         a.SetOrdArt(2);
         l.ORDENVIADO = true;
         l.HORA = kHora;
         a.SetFactor(2);
         l.UDS_COMANDA = 2;
         l.ID_TERMINAL_LIN = "PDA1";
         l.OfertaAplicada = true;
         l.Oferta = TOferta::CrearTipo(2);
         l.Oferta->SetCodigo(7);
         a.PosComensal = 3;
         l.ESTADO_ART = 1;
         l.ARTCARGAUTO = true;
         l.CODTARIFA = "2";
       },
       R"({"a":"CROQUETAS","b":4,"c":"Croquetas","d":"UD","e":2,"f":"ENTR","g":"COM","h":"P1","co":2.25,)"
       R"("i":"sin sal","j":"0002","y":"CROQUETAS","k":"S","l":2,"m":7.5,"ce":1.5,"n":13.64,"o":10,"p":1.36,)"
       R"("q":5,"s":1.4,"t":0.19,"r":2.5,"u":"S","AC":"S","v":2,"w":"S","x":"13/12/2026 13:05:09","U":2,"X":2,)"
       R"("Y":"PDA1","OF":"S","OC":7,"PC":3,"ST":1,"CA":"S","CT":"2"})"},
      {"the per-unit discount wins over the line's",
       [](TLineaVenta& l) {
         l.ImporteDto = 0.5;
         l.CUANTIADTO = 1;
       },
       R"({"r":0.5,"v":1,"x":"30/12/1899 00:00:00"})"},
      {"an offer code only with the offer applied",
       [](TLineaVenta& l) {
         l.Oferta = TOferta::CrearTipo(2);
         l.Oferta->SetCodigo(7);
       },
       R"({"v":1,"x":"30/12/1899 00:00:00"})"},
      {"a menu held but not marked is no menu line",
       [](TLineaVenta& l) {
         l.Articulo->SetCodigo("MENUDIA");
         l.Menu = std::make_unique<TMenuTPV>();
       },
       R"({"a":"MENUDIA","v":1,"x":"30/12/1899 00:00:00"})"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    TLineaVenta l;
    l.Articulo.iva->IVA_ = -1;
    c.preparar(l);
    rapidjson::Document d;
    EXPECT_EQ(rest::ToJsonText(t->FromLineaVenta(&l, d.GetAllocator())), c.json);
  }
  rapidjson::Document d;
  EXPECT_EQ(rest::ToJsonText(t->FromLineaVenta(nullptr, d.GetAllocator())), R"({"num_linea":"-1"})");
}

// ---- the entries of "D" ----

TEST_F(DocumentoTicket, EntriesFollowTheirLinesAndCarryTheirPositions) {
  TListaLineas lineas;
  Lineas(lineas);
  rapidjson::Document d;
  Escribir(lineas, d);
  struct Entrada {
    const char* claves;
  } esperadas[] = {
      // croquettes: no line number yet, so one "b"; its extras follow
      {"a c d e f g l m ce v x b C D E F"},
      {"b T U a i c I J F S x l e"},
      {"b T U a i c I J F S x l e"},
      // the menu line, its half octopus (breakdown replaces "U", name gets the variant), its
      // comment, then the hake
      {"a c d e f g y l m v x b C D E"},
      {"b l m a y g K M v u x S e G H U c"},
      {"b a i c e I J K S x l u"},
      {"b l a c y g L K M v x S e"},
      // the summer red: numbered 9 at position 7, a combination
      {"a b c d e f g l m v x b C D E R"},
      // the whole octopus: its variant has factor 1, so no "U"; it cancels the croquettes
      {"a c d e f g l m v x b C D E A B G H"},
  };
  ASSERT_EQ(d.Size(), std::size(esperadas));
  for (rapidjson::SizeType i = 0; i < d.Size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Claves(d[i]), esperadas[i].claves);
  }
  auto texto = [&](int i, const char* k) { return rest::MemberText(d[i], k); };
  // A line's first "b" is its number, the last its index; sub-entries point to their parent's.
  std::string bes;
  for (auto it = d[7].MemberBegin(); it != d[7].MemberEnd(); ++it)
    if (it->name == "b") bes += std::to_string(it->value.GetInt()) + " ";
  EXPECT_EQ(bes, "9 7 ");
  EXPECT_EQ(texto(1, "S"), "0");
  EXPECT_EQ(texto(2, "S"), "0");
  EXPECT_EQ(texto(4, "S"), "3");
  EXPECT_EQ(texto(5, "S"), "4");
  EXPECT_EQ(texto(6, "S"), "3");
  // the croquettes took their position as their number
  EXPECT_EQ(lineas[0]->NUM_LIN_ART, 0);
  EXPECT_EQ(lineas[1]->NUM_LIN_ART, 3);
  // a comment extra: "a" empty, "i" and "c" the text, "T" and "U" even at 0 and 1
  EXPECT_EQ(rest::ToJsonText(d[1]),
            R"({"b":1,"T":0,"U":1,"a":"","i":"Poco hecho","c":"Poco hecho","I":"S","J":"PUNTO","F":"N","S":0,)"
            R"("x":"13/12/2026 13:05:09","l":1,"e":1})");
  EXPECT_EQ(texto(2, "T"), "1.5");
  EXPECT_EQ(texto(2, "U"), "0.5");
  EXPECT_EQ(texto(2, "c"), "Patatas bravas");
  // the dish: course 0 of the stored menu writes no "L"; the hake's course 1 does
  EXPECT_EQ(texto(4, "G"), "Media");
  EXPECT_EQ(texto(4, "H"), "MED");  // trimmed, as the reader compares it
  EXPECT_EQ(texto(4, "c"), "Pulpo Media");
  EXPECT_EQ(texto(4, "u"), "S");
  EXPECT_EQ(texto(5, "u"), "S");  // the dish extra repeats its dish's sent flag
  EXPECT_EQ(texto(6, "L"), "1");
  EXPECT_EQ(texto(6, "M"), "Segundos");
  EXPECT_EQ(texto(8, "B"), "0");
  EXPECT_EQ(texto(8, "H"), "ENT");
}

TEST_F(DocumentoTicket, DishesOfCoursesTheStoredMenuLacksGoWithoutCourse) {
  for (const char* codigo : {"MENUPUL", "YANOESTA"}) {
    SCOPED_TRACE(codigo);
    TListaLineas lineas;
    auto menu = Linea(codigo, 1, 20);
    menu->Articulo->SetCodigo(codigo);
    menu->Menu = std::make_unique<TMenuTPV>();
    menu->EsMenu = true;
    PlatoDe(menu->Menu->AddGrupo("Postres", 1, 1), "FLAN");
    PlatoDe(menu->Menu->AddGrupo("Segundos", 1, 1), "MERLUZA");
    lineas.push_back(std::move(menu));
    rapidjson::Document d;
    Escribir(lineas, d);
    ASSERT_EQ(d.Size(), 3u);
    EXPECT_FALSE(rest::HasMember(d[1], "L"));
    EXPECT_EQ(rest::HasMember(d[2], "L"), std::string(codigo) == "MENUPUL");
  }
}

// ---- reading ----

TEST_F(DocumentoTicket, EveryKindOfLineSurvivesARoundTrip) {
  TListaLineas lineas;
  Lineas(lineas);
  rapidjson::Document primero;
  Escribir(lineas, primero);  // numbers the lines
  rapidjson::Document segundo;
  const std::string enviado = Escribir(lineas, segundo);

  TListaLineas leidas;
  t->ToLineas(Json(enviado), leidas, nullptr);
  ASSERT_EQ(leidas.size(), 4u);
  rapidjson::Document vuelta;
  EXPECT_EQ(Escribir(leidas, vuelta), enviado);

  EXPECT_TRUE(leidas[1]->EsMenu);
  ASSERT_TRUE(leidas[1]->Menu);
  EXPECT_EQ(leidas[1]->Menu->GetGrupo(0)->GetArticulo(0)->Extras.size(), 1u);
  EXPECT_TRUE(leidas[2]->EsKit);
  EXPECT_EQ(leidas[3]->LineaAnulada, leidas[0].get());
  EXPECT_EQ(leidas[0]->Articulo->Extras[1]->IncPrecio, 1.5);
}

// A document that names the same sellers and the same set-menu dishes on many lines: every line
// gets its seller and its dishes whole, and the document writes back as it came.
TEST_F(DocumentoTicket, RepeatedSellersAndDishesSurviveARoundTrip) {
  TListaLineas lineas;
  for (int vez = 0; vez < 3; ++vez) Lineas(lineas);
  const char* vendedores[] = {"0001", "0002"};
  for (std::size_t i = 0; i < lineas.size(); ++i) {
    lineas[i]->Vendedor.SetVendedor(vendedores[i % 2]);
    ASSERT_EQ(lineas[i]->Vendedor.Select(sesion->Query()), 1);
  }
  rapidjson::Document primero;
  Escribir(lineas, primero);  // numbers the lines
  rapidjson::Document segundo;
  const std::string enviado = Escribir(lineas, segundo);

  TListaLineas leidas;
  t->ToLineas(Json(enviado), leidas, nullptr);
  ASSERT_EQ(leidas.size(), lineas.size());
  rapidjson::Document vuelta;
  EXPECT_EQ(Escribir(leidas, vuelta), enviado);

  for (std::size_t i = 0; i < leidas.size(); ++i) {
    SCOPED_TRACE(i);
    const TVendedor& v = leidas[i]->Vendedor;
    EXPECT_EQ(v.GetVendedor(), vendedores[i % 2]);
    EXPECT_EQ(v.Nombre, i % 2 ? "Luis" : "Ana");
    EXPECT_EQ(v.NombreCompleto, i % 2 ? "Luis Pérez Mora" : "Ana García Soler");
    EXPECT_EQ(v.Comision, i % 2 ? 0 : 2.5);
    EXPECT_EQ(v.GetCodigoPerfil(), i % 2 ? "CAM" : "ENC");
    EXPECT_FALSE(v.Nuevo);
    EXPECT_FALSE(v.Modificado);
    if (!leidas[i]->EsMenu) continue;
    const TArticulo& pulpo = *leidas[i]->Menu->GetGrupo(0)->GetArticulo(0);
    const TArticulo& merluza = *leidas[i]->Menu->GetGrupo(1)->GetArticulo(0);
    EXPECT_EQ(pulpo.nombre, "Pulpo Media");
    EXPECT_EQ(pulpo.Desgloses->GetCodigoSeleccionado(), 1);
    EXPECT_EQ(pulpo.Extras.size(), 1u);
    EXPECT_EQ(merluza.articulo_, "MERLUZA");
    EXPECT_EQ(merluza.Extras.size(), 0u);
  }
}

// Codes that name the same row differently (a trailing blank) or no row at all, repeated over the
// lines of a document: every line gets what its own read of its own code gives, and no two lines
// share a profile.
TEST_F(DocumentoTicket, EachLineGetsWhatItsOwnReadOfItsSellerAndVatRateGives) {
  const char* codigos[][2] = {{"0002", "2"}, {"0002 ", "1"}, {"0002", "2"}, {"9999", "99"},
                              {"0001", "1"},  {"9999", "99"}, {"0002 ", "2"}};
  std::string texto = "[";
  for (const auto& [vendedor, iva] : codigos)
    texto += std::string(texto.size() > 1 ? "," : "") + R"({"a":"CAFE","j":")" + vendedor + R"(","e":)" + iva + "}";
  texto += "]";
  TListaLineas leidas;
  t->ToLineas(Json(texto), leidas, nullptr);
  ASSERT_EQ(leidas.size(), std::size(codigos));
  for (std::size_t i = 0; i < leidas.size(); ++i) {
    SCOPED_TRACE(i);
    TLineaVenta propia;
    propia.Vendedor.SetVendedor(codigos[i][0]);
    propia.Vendedor.Select(sesion->Query());
    propia.Articulo->Iva->IVA_ = std::stoi(codigos[i][1]);
    propia.Articulo->Iva->Select(sesion->Query());
    const TVendedor& v = leidas[i]->Vendedor;
    const TVendedor& w = propia.Vendedor;
    EXPECT_EQ(v.GetVendedor(), w.GetVendedor());
    EXPECT_EQ(v.Nombre, w.Nombre);
    EXPECT_EQ(v.NombreCompleto, w.NombreCompleto);
    EXPECT_EQ(v.GetLogin(), w.GetLogin());
    EXPECT_EQ(v.GetCodigoPerfil(), w.GetCodigoPerfil());
    EXPECT_EQ(v.DefValues.Serie, w.DefValues.Serie);
    EXPECT_EQ(v.Comision, w.Comision);
    EXPECT_EQ(v.Nuevo, w.Nuevo);
    EXPECT_EQ(v.Cargado, w.Cargado);
    EXPECT_EQ(v.Ficheros->GetCount(), w.Ficheros->GetCount());
    for (std::size_t k = 0; k < i; ++k) EXPECT_NE(v.Perfil.get(), leidas[k]->Vendedor.Perfil.get());
    const TIva& a = *leidas[i]->Articulo->Iva;
    const TIva& b = *propia.Articulo->Iva;
    EXPECT_EQ(a.IVA_, b.IVA_);
    EXPECT_EQ(a.IVA, b.IVA);
    EXPECT_EQ(a.REC, b.REC);
    EXPECT_EQ(a.Cargado, b.Cargado);
    EXPECT_EQ(a.Nuevo, b.Nuevo);
  }
  EXPECT_EQ(leidas[0]->Vendedor.Nombre, "Luis");
  EXPECT_EQ(leidas[3]->Vendedor.GetVendedor(), "9999");
  EXPECT_EQ(leidas[3]->Vendedor.Nombre, "");
  EXPECT_EQ(leidas[0]->Articulo->Iva->IVA, 10);
}

// The supplier code of each line ("h") is the line's own: it is written back and stored as sent,
// a line whose supplier is changed changes no other line of the same code, and a line without
// one has none.
TEST_F(DocumentoTicket, EachLineKeepsItsOwnSupplierCode) {
  TListaLineas leidas;
  t->ToLineas(Json(R"([{"a":"CAFE","h":"P1"},{"a":"CANA","h":"P2"},{"a":"COLA","h":"P1"},{"a":"AGUA"},)"
                   R"({"a":"CAFE","h":"P1 "}])"),
              leidas, nullptr);
  ASSERT_EQ(leidas.size(), 5u);
  const char* esperados[] = {"P1", "P2", "P1", "", "P1 "};
  for (std::size_t i = 0; i < leidas.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(leidas[i]->Articulo->CodigoProveedor(), esperados[i]);
    rapidjson::Document d;
    const rapidjson::Value escrito = t->FromLineaVenta(leidas[i].get(), d.GetAllocator());
    const rapidjson::Value::ConstMemberIterator h = escrito.FindMember("h");
    if (*esperados[i])
      EXPECT_TRUE(h != escrito.MemberEnd() && h->value.GetString() == std::string(esperados[i]));
    else
      EXPECT_TRUE(h == escrito.MemberEnd());
  }
  leidas[0]->Articulo->Proveedor->PROVEEDOR_ = "P9";
  leidas[0]->Articulo->Proveedor->NOMBRE = "Otro";
  EXPECT_EQ(leidas[0]->Articulo->CodigoProveedor(), "P9");
  EXPECT_EQ(leidas[2]->Articulo->CodigoProveedor(), "P1");
  EXPECT_EQ(leidas[2]->Articulo->Proveedor->NOMBRE, "");
  TLineaVenta copia;
  copia.Assign(*leidas[2]);
  EXPECT_EQ(copia.Articulo->CodigoProveedor(), "P1");
}

// The stored menu the readers check dishes against, read from the menu's rows alone: the same
// courses and, dish by dish, the same code, name, supplement, units, course order and chosen
// variant as the whole load, also for a dish offered twice in a course with different variants.
TEST_F(DocumentoTicket, MenuDishesReadAloneAreTheWholeLoadsDishes) {
  for (const char* codigo : {"MENUPUL", "MENUDIA", "YANOESTA"}) {
    SCOPED_TRACE(codigo);
    TMenuTPV entero, platos;
    entero.SetCodigo(codigo);
    platos.SetCodigo(codigo);
    const int filas = entero.Select(sesion->Query());
    EXPECT_EQ(platos.SelectPlatos(sesion->Query()), filas);
    EXPECT_EQ(platos.Codigo, entero.Codigo);
    EXPECT_EQ(platos.Nombre, entero.Nombre);
    EXPECT_EQ(platos.NPLATOS, entero.NPLATOS);
    EXPECT_EQ(platos.FIJO, entero.FIJO);
    EXPECT_EQ(platos.ARTINDIVIDUAL, entero.ARTINDIVIDUAL);
    ASSERT_EQ(platos.CountGrupos(), entero.CountGrupos());
    for (int g = 0; g < entero.CountGrupos(); ++g) {
      const TGrupo& a = *platos.GetGrupo(g);
      const TGrupo& b = *entero.GetGrupo(g);
      EXPECT_EQ(a.Orden, b.Orden);
      EXPECT_EQ(a.Descripcion, b.Descripcion);
      EXPECT_EQ(a.MinPlatos, b.MinPlatos);
      EXPECT_EQ(a.MaxPlatos, b.MaxPlatos);
      ASSERT_EQ(a.Articulos.size(), b.Articulos.size());
      for (std::size_t k = 0; k < a.Articulos.size(); ++k) {
        const TArticulo& x = **a.Articulos[k];
        const TArticulo& y = **b.Articulos[k];
        EXPECT_EQ(x.articulo_, y.articulo_);
        EXPECT_EQ(x.nombre, y.nombre);
        EXPECT_EQ(x.IncPrecio, y.IncPrecio);
        EXPECT_EQ(x.factor, y.factor);
        EXPECT_EQ(x.ordart, y.ordart);
        EXPECT_EQ(x.GrupoMenu, &a);
        const TDesglose* dx = x.Desgloses->GetSeleccionado();
        const TDesglose* dy = y.Desgloses->GetSeleccionado();
        ASSERT_EQ(dx != nullptr, dy != nullptr);
        if (!dx) continue;
        EXPECT_EQ(dx->GetCodigo(), dy->GetCodigo());
        ASSERT_EQ(dx->Valores.size(), dy->Valores.size());
        for (std::size_t v = 0; v < dx->Valores.size(); ++v) {
          EXPECT_EQ(dx->Valores[v]->VALOR, dy->Valores[v]->VALOR);
          EXPECT_EQ(dx->Valores[v]->DESCRIPCION, dy->Valores[v]->DESCRIPCION);
        }
      }
    }
  }
}

TEST_F(DocumentoTicket, ReaderTakesFlagsOnlyAsSAndLeavesAbsentKeys) {
  struct Caso {
    const char* json;
    std::function<void(const TLineaVenta&)> comprobar;
  } casos[] = {
      {R"({"a":"CAFE","k":"s","w":"N","AC":"S"})",
       [](const TLineaVenta& l) {
         EXPECT_FALSE(l.INVITACION);
         EXPECT_FALSE(l.ORDENVIADO);
         EXPECT_TRUE(l.ACTCOM);
       }},
      {R"({"a":"CAFE"})",  // what the line held stays; the time becomes now
       [](const TLineaVenta& l) {
         EXPECT_EQ(l.CANTIDAD, 3);
         EXPECT_EQ(l.CONCEPTO, "antes");
         EXPECT_TRUE(l.INVITACION);
         EXPECT_GT(l.HORA, TDateTime::FromParts(2020, 1, 1));
       }},
      {R"({"a":"CAFE","x":"01/01/1990 10:00:00"})",
       [](const TLineaVenta& l) { EXPECT_GT(l.HORA, TDateTime::FromParts(2020, 1, 1)); }},
      {R"({"a":"CAFE","x":"30/12/1899 00:00:00"})", [](const TLineaVenta& l) { EXPECT_EQ(l.HORA, TDateTime()); }},
      {R"({"a":"CAFE","x":"13/12/2026 13:05:09","l":"1.5","m":2})",
       [](const TLineaVenta& l) {
         EXPECT_EQ(l.HORA, kHora);
         EXPECT_EQ(l.CANTIDAD, 1.5);
         EXPECT_EQ(l.PRECIO, 2);
       }},
      {R"({"a":"CAFE","r":2.5})",
       [](const TLineaVenta& l) {
         EXPECT_EQ(l.ImporteDto, 2.5);
         EXPECT_EQ(l.CUANTIADTO, 2.5);
       }},
      {R"({"a":"CAFE","l":4,"u":"S","X":1})",  // "X" after "u": the units sent are 1
       [](const TLineaVenta& l) {
         EXPECT_TRUE(l.COMANDAIMPRESA);
         EXPECT_EQ(l.UDS_COMANDA, 1);
       }},
      {R"({"a":"CAFE","b":7,"b":3})", [](const TLineaVenta& l) { EXPECT_EQ(l.NUM_LIN_ART, 7); }},
      {R"({"a":"CAFE","e":2,"j":"0002","OC":5})",
       [](const TLineaVenta& l) {
         EXPECT_EQ(l.Articulo->Iva->IVA, 10);  // reloaded
         EXPECT_EQ(l.Vendedor.GetVendedor(), "0002");
         ASSERT_TRUE(l.Oferta);
         EXPECT_EQ(l.Oferta->Tipo(), "XY");
         EXPECT_EQ(l.Oferta->GetCodigo(), 5);
       }},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.json);
    TLineaVenta l;
    l.CANTIDAD = 3;
    l.CONCEPTO = "antes";
    l.INVITACION = true;
    t->ToLineaVenta(Json(c.json), l);
    c.comprobar(l);
  }
}

TEST_F(DocumentoTicket, KindsOfLineFollowTheirKeysAndAFailedKindKeepsTheLine) {
  struct Caso {
    const char* nombre;
    const char* d;
    const char* lineas;  // article of each line read, with "+n" for n extras and "*" for a menu
  } casos[] = {
      {"breakdown keys on a menu line are ignored",
       R"([{"a":"MENUPUL","y":"MENUPUL","H":"MED","G":"Media"}])", "MENUPUL*"},
      {"an extra after a line without F is a line",
       R"([{"a":"CAFE"},{"a":"","c":"Solo","I":"S","J":"X"}])", "CAFE ''"},
      {"extras follow a line with F",
       R"([{"a":"CAFE","F":"S"},{"a":"","c":"Solo","I":"S","J":"X"},{"a":"LIMON","I":"S","J":"X"},{"a":"AGUA"}])",
       "CAFE+2 AGUA"},
      {"an extra without its group ends the extras; the rest are lines",
       R"([{"a":"CAFE","F":"S"},{"a":"","c":"Solo","I":"S","J":"X"},{"a":"LIMON","I":"S"},{"a":"AGUA","I":"S","J":"X"}])",
       "CAFE+1 AGUA"},
      {"a combination by parts that finds nothing reads no extras",
       R"([{"a":"CAFE","N":"CAFE","O":"AGUA","F":"S"},{"a":"LIMON","I":"S","J":"X"}])", "CAFE LIMON"},
      {"a combination by parts found takes its base article",
       R"([{"a":"X","N":"LIMON","O":"VINOTINTO","d":"UD"}])", "VINOTINTO"},
      {"a menu whose stored menu is gone keeps the line; its dishes become lines",
       R"([{"a":"NOHAY","y":"NOHAY"},{"a":"FLAN","K":"S"}])", "NOHAY FLAN"},
      {"a dish of a course the menu lacks ends the menu",
       R"([{"a":"MENUPUL","y":"MENUPUL"},{"a":"ENSALADA","K":"S"},{"a":"FLAN","K":"S","L":5},{"a":"CAFE","K":"S"}])",
       "MENUPUL CAFE"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    TListaLineas leidas;
    t->ToLineas(Json(c.d), leidas, nullptr);
    std::string vistas;
    for (const auto& l : leidas) {
      if (!vistas.empty()) vistas += ' ';
      vistas += l->Articulo->articulo_.empty() ? "''" : l->Articulo->articulo_;
      if (!l->Articulo->Extras.empty()) vistas += "+" + std::to_string(l->Articulo->Extras.size());
      if (l->EsMenu) vistas += "*";
    }
    EXPECT_EQ(vistas, c.lineas);
  }
}

TEST_F(DocumentoTicket, ReadExtrasAndCombinationsTakeWhatTheDatabaseHolds) {
  TListaLineas leidas;
  t->ToLineas(Json(R"([{"a":"CAFE","F":"S","B":5},{"a":"","i":"no","c":"Solo","I":"S","J":"X"},)"
                   R"({"a":"PATATAS","c":"","I":"S","J":"GUARN","U":0.5},)"
                   R"({"a":"X","N":"LIMON","O":"VINOTINTO","d":"UD","f":"ENTR"}])"),
              leidas, nullptr);
  ASSERT_EQ(leidas.size(), 2u);
  EXPECT_EQ(leidas[0]->LineaAnulada, nullptr);  // only lines read before count
  const auto& extras = leidas[0]->Articulo->Extras;
  ASSERT_EQ(extras.size(), 2u);
  ASSERT_TRUE(extras[0]->Comentario);
  EXPECT_EQ(extras[0]->Comentario->Texto, "Solo");
  EXPECT_EQ(extras[0]->Factor, 1);
  EXPECT_EQ(extras[0]->IncPrecio, 0);
  ASSERT_TRUE(extras[1]->Articulo);
  EXPECT_EQ(extras[1]->GetDescripcion(), "Patatas bravas");
  EXPECT_EQ(extras[1]->Factor, 0.5);
  const TLineaVenta& tinto = *leidas[1];
  ASSERT_TRUE(tinto.EsKit);
  EXPECT_EQ(tinto.Kit->Codigo, "TINTOVER");
  EXPECT_EQ(tinto.Kit->CountComponentes(), 2);
  EXPECT_EQ(tinto.Articulo->CodigoMagnitud(), "");  // what "d" and "f" set is dropped
  EXPECT_EQ(tinto.Articulo->CodigoSubFamilia(), "");
}

TEST_F(DocumentoTicket, BreakdownLineSelectsEveryVariantWithThatValue) {
  // a second variant with the same value: both are selected
  working->Exec("INSERT INTO DESGLOSE (DESGLOSE_, ARTICULO_, FACTOR) VALUES (3, 'PULPO', 1);"
                "INSERT INTO DESG_PROP_VAL (PROPIEDAD_, VALOR_, DESGLOSE_, ARTICULO_) VALUES ('RACION', ' MED ', 3, "
                "'PULPO');");
  struct Caso {
    const char* json;
    std::vector<int> seleccionados;
  } casos[] = {
      {R"([{"a":"PULPO","H":"MED","G":"Media"}])", {1, 3}},
      {R"([{"a":"PULPO","H":"ENT","G":"Entera"}])", {2}},
      {R"([{"a":"PULPO","H":"med","G":"Media"}])", {}},
      {R"([{"a":"PULPO","H":" MED ","G":"Media"}])", {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.json);
    TListaLineas leidas;
    t->ToLineas(Json(c.json), leidas, nullptr);
    ASSERT_EQ(leidas.size(), 1u);
    std::vector<int> vistos;
    for (const auto& d : leidas[0]->Articulo->Desgloses->Lista)
      if (d->Seleccionado) vistos.push_back(d->DESGLOSE_);
    EXPECT_EQ(vistos, c.seleccionados);
  }
}

TEST_F(DocumentoTicket, MenuDishesTakeSupplementAndUnitsFromTheStoredMenu) {
  TListaLineas leidas;
  t->ToLineas(Json(R"([{"a":"MENUPUL","y":"MENUPUL","c":"Menú","PC":2},)"
                   R"({"a":"PULPO","K":"S","H":"ENT","G":"Entera","m":0,"U":9,"l":1,"c":"Pulpo Entera"},)"
                   R"({"a":"","c":"Sin sal","I":"S","K":"S","J":"PUNTO"},)"
                   R"({"a":"CAFE","K":"S","L":1,"U":3,"m":7},)"
                   R"({"a":"ENSALADA","K":"S"}])"),
              leidas, nullptr);
  ASSERT_EQ(leidas.size(), 1u);
  const TMenuTPV& menu = *leidas[0]->Menu;
  EXPECT_EQ(menu.Articulo->PosComensal, 2);
  ASSERT_EQ(menu.CountGrupos(), 2);
  ASSERT_EQ(menu.GetGrupo(0)->CountArticulos(), 2);  // a dish without "L" goes to the first course
  const TArticulo& pulpo = *menu.GetGrupo(0)->GetArticulo(0);
  EXPECT_EQ(pulpo.IncPrecio, 4);
  EXPECT_EQ(pulpo.factor, 1);
  EXPECT_EQ(pulpo.Desgloses->GetCodigoSeleccionado(), 2);
  EXPECT_EQ(pulpo.Extras.size(), 1u);
  const TArticulo& cafe = *menu.GetGrupo(1)->GetArticulo(0);  // not on the menu: its own "U"
  EXPECT_EQ(cafe.factor, 3);
  EXPECT_EQ(cafe.IncPrecio, 0);
  EXPECT_EQ(menu.GetGrupo(0)->GetArticulo(1)->IncPrecio, 0.5);
  EXPECT_EQ(menu.GetGrupo(0)->GetArticulo(1)->factor, 2);
}

// A document naming one dish on many menu lines reads it once: each dish is still what the same
// entry gives in a document of its own (where it is the only dish of its code), whatever the
// lines before it chose, added or changed on their copies: another variant, an extra, a comment,
// the same code with a trailing blank, a code without a row.
TEST_F(DocumentoTicket, EachDishGetsWhatItsOwnReadOfItsCodeGives) {
  const std::string cabecera = R"({"a":"MENUPUL","y":"MENUPUL","c":"Menú"})";
  const std::vector<std::vector<std::string>> platos = {
      {R"({"a":"PULPO","K":"S","H":"ENT","G":"Entera","i":"Templado"})",
       R"({"a":"","c":"Sin sal","I":"S","K":"S","J":"PUNTO"})"},
      {R"({"a":"PULPO","K":"S","H":"MED","G":"Media","l":2})"},
      {R"({"a":"MERLUZA","K":"S","L":1,"c":"Merluza a la gallega"})"},
      {R"({"a":"PULPO","K":"S","H":"ENT","G":"Entera"})"},
      {R"({"a":"PULPO ","K":"S","H":"ENT","G":"Entera"})"},
      {R"({"a":"NOEXISTE","K":"S","U":3})"},
      {R"({"a":"MERLUZA","K":"S","L":1})"},
      {R"({"a":"NOEXISTE","K":"S"})"},
      {R"({"a":"PULPO","K":"S"})"},
  };
  // Two menu lines: the first four dishes in the first, the rest in the second.
  std::string todo = "[" + cabecera;
  for (std::size_t i = 0; i < platos.size(); ++i) {
    if (i == 4) todo += "," + cabecera;
    for (const std::string& e : platos[i]) todo += "," + e;
  }
  todo += "]";
  TListaLineas leidas;
  t->ToLineas(Json(todo), leidas, nullptr);
  ASSERT_EQ(leidas.size(), 2u);
  std::vector<const TArticulo*> leidos;
  for (const auto& l : leidas) {
    ASSERT_TRUE(l->EsMenu);
    for (int g = 0; g < l->Menu->CountGrupos(); ++g)
      for (int k = 0; k < l->Menu->GetGrupo(g)->CountArticulos(); ++k) leidos.push_back(l->Menu->GetGrupo(g)->GetArticulo(k));
  }
  ASSERT_EQ(leidos.size(), platos.size());
  TMenuTPV guardado;
  guardado.SetCodigo("MENUPUL");
  ASSERT_GT(guardado.SelectPlatos(sesion->Query()), 0);
  // Dishes of one line come course by course.
  const std::size_t orden[] = {0, 1, 3, 2, 4, 5, 7, 8, 6};
  for (std::size_t n = 0; n < platos.size(); ++n) {
    const std::size_t i = orden[n];
    SCOPED_TRACE(platos[i][0]);
    std::string solo = "[" + cabecera;
    for (const std::string& e : platos[i]) solo += "," + e;
    solo += "]";
    TListaLineas propias;
    t->ToLineas(Json(solo), propias, nullptr);
    ASSERT_EQ(propias.size(), 1u);
    const TMenuTPV& menu = *propias[0]->Menu;
    const TArticulo* propio = nullptr;
    for (int g = 0; g < menu.CountGrupos(); ++g)
      if (menu.GetGrupo(g)->CountArticulos() == 1) propio = menu.GetGrupo(g)->GetArticulo(0);
    ASSERT_NE(propio, nullptr);
    // The dish as a load of its own and the menu's rules make it, built here step by step.
    const rapidjson::Document e = Json(platos[i][0]);
    const std::string codigo = json::ticket::Leer(e, "a"), h = json::ticket::Leer(e, "H"), g = json::ticket::Leer(e, "G");
    const int curso = json::ticket::Tiene(e, "L") ? json::ticket::LeerEntero(e, "L") : 0;
    auto fresco = TKit::NuevoArticulo();
    TArticulo& r = **fresco;
    r.SetCodigo(codigo);
    r.GrupoMenu = guardado.GetGrupo(curso);
    r.SelectPerfil(sesion->Query(), false);
    if (const TArticulo* igual = json::ticket::PlatoGuardado(*guardado.GetGrupo(curso), codigo, h, g, r)) {
      r.IncPrecio = igual->IncPrecio;
      r.SetFactor(igual->factor);
    } else {
      r.SetFactor(json::ticket::Tiene(e, "U") ? json::ticket::LeerDecimal(e, "U") : 1);
    }
    json::ticket::Si(e, "l", r.Cantidad);
    r.SetComentario(json::ticket::Leer(e, "i"));
    r.SetNombre(json::ticket::Leer(e, "c"));
    for (std::size_t x = 1; x < platos[i].size(); ++x) r.Extras.push_back(std::make_unique<TExtraArticulo>());
    const std::string esperado = testing_support::TodoLoCargado(r);
    EXPECT_EQ(testing_support::TodoLoCargado(*leidos[n]), esperado);
    EXPECT_EQ(testing_support::TodoLoCargado(*propio), esperado);
    ASSERT_EQ(leidos[n]->Extras.size(), propio->Extras.size());
    for (std::size_t e = 0; e < propio->Extras.size(); ++e) {
      EXPECT_EQ(leidos[n]->Extras[e]->Orden, propio->Extras[e]->Orden);
      EXPECT_EQ(leidos[n]->Extras[e]->Comentario != nullptr, propio->Extras[e]->Comentario != nullptr);
    }
  }
  EXPECT_EQ(leidos[0]->Desgloses->GetCodigoSeleccionado(), 2);
  EXPECT_EQ(leidos[1]->Desgloses->GetCodigoSeleccionado(), 1);
  EXPECT_EQ(leidos[0]->Comentario, "Templado");
  EXPECT_EQ(leidos[2]->Comentario, "");
  EXPECT_EQ(leidos[0]->Extras.size(), 1u);
  EXPECT_EQ(leidos[2]->Extras.size(), 0u);
  EXPECT_EQ(leidos[4]->articulo_, "PULPO");  // the trailing blank reads the same row
  EXPECT_EQ(leidos[5]->nombre, "");          // no row: nothing loaded
  EXPECT_EQ(leidos[5]->factor, 3);
  EXPECT_NE(leidos[0]->Desgloses->GetItem(0), leidos[1]->Desgloses->GetItem(0));
}

// A document naming one combination on many lines reads it once: every line's combination is
// what its own reading of its own code gives (the same code with a trailing blank, an article that
// is not a combination, a code without a row, a line that does not ask), whatever a line before
// it did with its copy.
TEST_F(DocumentoTicket, EachCombinationLineGetsWhatItsOwnReadOfItsCodeGives) {
  const char* lineas[][2] = {{"TINTOVER", "S"}, {"TINTOVER", "S"}, {"TINTOVER ", "S"}, {"CAFE", "S"},
                             {"NOEXISTE", "S"}, {"TINTOVER", ""},  {"TINTOVER", "S"}};
  std::string texto = "[";
  for (const auto& [codigo, r] : lineas)
    texto += std::string(texto.size() > 1 ? "," : "") + R"({"a":")" + codigo + R"(")" + (*r ? R"(,"R":"S")" : "") + "}";
  texto += "]";
  TListaLineas leidas;
  t->ToLineas(Json(texto), leidas, nullptr);
  ASSERT_EQ(leidas.size(), std::size(lineas));
  for (std::size_t i = 0; i < leidas.size(); ++i) {
    SCOPED_TRACE(i);
    TArticulo articulo;
    articulo.SetCodigo(lineas[i][0]);
    const bool kit = *lineas[i][1] && articulo.EsCombinado(sesion->Query());
    EXPECT_EQ(leidas[i]->EsKit, kit);
    ASSERT_EQ(leidas[i]->Kit != nullptr, kit);
    if (!kit) continue;
    TCombinado propio;
    propio.SetCodigo(lineas[i][0]);
    propio.LoadComponentes(sesion->Query());
    const auto* leido = dynamic_cast<const TCombinado*>(leidas[i]->Kit.get());
    ASSERT_NE(leido, nullptr);
    EXPECT_EQ(testing_support::PartesCargadas(*leido), testing_support::PartesCargadas(propio));
    // What a line then does with its parts is its own.
    leidas[i]->Kit->GetComponente(0)->SetFactor(9);
    leidas[i]->Kit->AddComponente("X", 1);
  }
  EXPECT_TRUE(leidas[0]->EsKit);
  EXPECT_TRUE(leidas[2]->EsKit);  // the trailing blank names the same row
  EXPECT_FALSE(leidas[3]->EsKit);
  EXPECT_FALSE(leidas[4]->EsKit);
}

// The members of an entry found at once are the object's own look-up's: the first of a repeated
// name, names of any length (the empty one, one holding a NUL, one that is another's prefix), an
// absent name, an object too large to index, something that is not an object.
TEST(MiembrosDeUnaEntrada, FindWhatTheObjectsOwnLookUpFinds) {
  std::string grande = "{";
  for (int i = 0; i < 70; ++i) grande += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  grande += ",\"k3\":\"otra\"}";
  const std::string textos[] = {
      R"({"a":"uno","b":2,"a":"dos","":"vacio","ab":1.5,"a\u0000b":"nul","abc":true,"J":"S","x":null})",
      grande,
      R"({})",
      R"(["a","b"])",
      R"("a")",
  };
  const char* claves[] = {"a", "b", "", "ab", "abc", "J", "x", "k3", "k69", "k70", "z", "A", "ABC"};
  for (const std::string& texto : textos) {
    SCOPED_TRACE(texto.substr(0, 60));
    rapidjson::Document d;
    d.Parse(texto.c_str());
    ASSERT_FALSE(d.HasParseError());
    const json::ticket::Miembros m(d);
    for (const char* k : claves) {
      SCOPED_TRACE(k);
      EXPECT_EQ(m.Buscar(k), rest::FindMemberValue(d, k));
      EXPECT_EQ(json::ticket::Tiene(m, k), json::ticket::Tiene(d, k));
      EXPECT_EQ(json::ticket::Leer(m, k), json::ticket::Leer(d, k));
      EXPECT_EQ(json::ticket::LeerMarca(m, k), json::ticket::LeerMarca(d, k));
    }
  }
}

// An entry's numbers read as their text reads: integers in and out of range, decimals, texts,
// truth values, NULL and absent members, into whole numbers and decimals alike, with the same
// refusals.
TEST(MiembrosDeUnaEntrada, NumbersReadAsTheirTextReads) {
  rapidjson::Document d;
  d.Parse(R"({"a":0,"b":-5,"c":2147483647,"d":-2147483648,"e":2147483648,"f":-2147483649,"g":1.0,)"
          R"("h":2.5,"i":"7","j":" 7","k":true,"l":null,"m":1e3,"n":-0,"o":9007199254740993,"p":"1,5"})");
  ASSERT_FALSE(d.HasParseError());
  const json::ticket::Miembros m(d);
  auto resultado = [](auto leer) {
    try {
      return FormatNumber(leer());
    } catch (const std::exception& e) {
      return std::string("error: ") + e.what();
    }
  };
  for (const char* k : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "z"}) {
    SCOPED_TRACE(k);
    const std::string texto = rest::MemberText(d, k);
    const std::string entero = resultado([&] { return static_cast<double>(json::Integer(texto)); });
    const std::string decimal = resultado([&] { return json::Decimal(texto); });
    EXPECT_EQ(resultado([&] { return static_cast<double>(json::ticket::LeerEntero(d, k)); }), entero);
    EXPECT_EQ(resultado([&] { return static_cast<double>(json::ticket::LeerEntero(m, k)); }), entero);
    EXPECT_EQ(resultado([&] { return json::ticket::LeerDecimal(d, k); }), decimal);
    EXPECT_EQ(resultado([&] { return json::ticket::LeerDecimal(m, k); }), decimal);
    if (!json::ticket::Tiene(d, k)) continue;
    EXPECT_EQ(resultado([&] {
                int campo = 0;
                json::ticket::Si(m, k, campo);
                return static_cast<double>(campo);
              }),
              entero);
    EXPECT_EQ(resultado([&] {
                double campo = 0;
                json::ticket::Si(d, k, campo);
                return campo;
              }),
              decimal);
  }
}

// A JSON decimal reads bit for bit as its text reads (the refusals too), and a mark is "S" alone:
// decimals of every size and number of digits, the edges of the double (largest, smallest,
// subnormal, the largest whose digits overflow), negative zero, values a rounding to fifteen
// digits changes, random bit patterns and decimals with up to seventeen digits.
TEST(MiembrosDeUnaEntrada, DecimalsAndMarksReadExactlyAsTheirText) {
  std::vector<double> valores = {0.0, -0.0, 1.5, -2.25, 0.1, 0.2, 0.3, 1.0 / 3, 2.0 / 3, 1e15, 1e16, 123456789012345.6,
                                 1234567890123456.7, 9007199254740993.0, 1e-7, 1.5e-7, 1e300, -1e-300, DBL_MAX,
                                 -DBL_MAX, 1.7976931348623e308, DBL_MIN, DBL_TRUE_MIN, 4.9406564584124654e-324,
                                 2.2250738585072009e-308, 0.30000000000000004, 99999999999999.99, 0.999999999999999944,
                                 5e-324, 1e22, 1e23, 2147483648.0, -2147483649.0, 3.0, 1e3};
  std::mt19937_64 azar(20261214);
  for (int i = 0; i < 20000; ++i) {
    const double d = std::bit_cast<double>(azar());
    if (std::isfinite(d)) valores.push_back(d);
  }
  for (int i = 0; i < 20000; ++i) {
    const int digitos = 1 + static_cast<int>(azar() % 17), exponente = static_cast<int>(azar() % 40) - 20;
    valores.push_back(std::stod(std::to_string(azar() % 100000000000000000ull).substr(0, digitos) + "e" +
                                std::to_string(exponente)));
  }
  auto resultado = [](auto leer) -> std::string {
    try {
      const double d = leer();
      return std::to_string(std::bit_cast<uint64_t>(d));
    } catch (const std::exception& e) {
      return std::string("error: ") + e.what();
    }
  };
  for (const double valor : valores) {
    rapidjson::Document d(rapidjson::kObjectType);
    d.AddMember("v", valor, d.GetAllocator());
    ASSERT_TRUE(d["v"].IsDouble());
    const json::ticket::Miembros m(d);
    const std::string texto = rest::MemberText(d, "v");
    const std::string esperado = resultado([&] { return json::Decimal(texto); });
    SCOPED_TRACE(texto);
    ASSERT_EQ(resultado([&] { return json::ticket::LeerDecimal(d, "v"); }), esperado);
    ASSERT_EQ(resultado([&] { return json::ticket::LeerDecimal(m, "v"); }), esperado);
    ASSERT_EQ(resultado([&] {
                double campo = -1;
                json::ticket::Si(m, "v", campo);
                return campo;
              }),
              esperado);
  }
  // Parsed from a document's text as well, where the number's reading is RapidJSON's own.
  rapidjson::Document d;
  d.Parse(R"({"a":0.1,"b":-0.0,"c":1.7976931348623157e308,"d":4.9e-324,"e":0.30000000000000004})");
  ASSERT_FALSE(d.HasParseError());
  for (const char* k : {"a", "b", "c", "d", "e"}) {
    SCOPED_TRACE(k);
    EXPECT_EQ(resultado([&] { return json::ticket::LeerDecimal(d, k); }),
              resultado([&] { return json::Decimal(rest::MemberText(d, k)); }));
  }
  // Marks: "S" alone, whatever the kind of value.
  d.Parse(R"({"a":"S","b":"s","c":"SS","d":"","e":true,"f":1,"g":null,"h":["S"],"i":{"S":"S"},"j":"S\u0000"})");
  ASSERT_FALSE(d.HasParseError());
  const json::ticket::Miembros m(d);
  for (const char* k : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "z"}) {
    SCOPED_TRACE(k);
    const bool esperado = rest::MemberText(d, k) == "S";
    EXPECT_EQ(json::ticket::LeerMarca(d, k), esperado);
    EXPECT_EQ(json::ticket::LeerMarca(m, k), esperado);
    bool campo = !esperado;
    json::ticket::Si(m, k, campo);
    if (json::ticket::Tiene(d, k)) {
      EXPECT_EQ(campo, esperado);
    }
  }
}

TEST_F(DocumentoTicket, ARefusedDocumentAddsNoLine) {
  struct Caso {
    const char* d;
    const char* mensaje;
  } casos[] = {
      {R"({"a":"CAFE"})", "El campo D del ticket no es una lista"},
      {R"([{"a":"CAFE"},3])", "La entrada 1 del ticket no es un objeto JSON"},
      {R"([{"a":"CAFE"},{"b":4,"c":"x"}])",
       "El artículo de la línea 4 no existe en Cart@va. Debe eliminarlo y actualizar los artículos de Mesavant."},
      {R"([{"c":"x"}])",
       "Algún artículo de la comanda no existe en Cart@va. Debe eliminarlo y actualizar los artículos de Mesavant."},
      {R"([{"a":"CAFE"},{"a":"AGUA","l":"dos"}])", "'dos' no es un valor numérico válido"},
      {R"([{"a":"CAFE","x":"ayer"}])", "'ayer' no es una fecha válida"},
      {R"([{"a":"CAFE","b":"1.5"}])", "'1.5' no es un valor entero válido"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.d);
    TListaLineas lineas;
    lineas.push_back(std::make_unique<TLineaVenta>());
    try {
      t->ToLineas(Json(c.d), lineas, nullptr);
      ADD_FAILURE() << "read";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.mensaje);
    }
    EXPECT_EQ(lineas.size(), 1u);
  }
  std::string muchas = "[";
  for (rapidjson::SizeType i = 0; i <= TJSONTransform::kMaxEntradas; ++i) muchas += i ? ",{}" : "{}";
  TListaLineas lineas;
  EXPECT_THROW(t->ToLineas(Json(muchas + "]"), lineas, nullptr), std::runtime_error);
}

}  // namespace
