// The ticket document: its keys as the writer puts them, the entries of lines, set-menu dishes and
// extras, the reader's rules (flags, absent keys, old dates, guarded kinds of line) and a round
// trip of every kind of line.
#include <functional>

#include <gtest/gtest.h>

#include "catalogue/combinado.h"
#include "catalogue/conjunto_desgloses.h"
#include "catalogue/desglose.h"
#include "catalogue/extra_articulo.h"
#include "catalogue/menu_tpv.h"
#include "catalogue/oferta.h"
#include "documento_ticket_fixture.h"
#include "platform/db/query.h"
#include "sales/linea_venta.h"
#include "tills/caja.h"

namespace {

using rapidjson::Value;

// The keys of an object in order, separated by blanks.
std::string Claves(const Value& o) {
  std::string out;
  for (auto it = o.MemberBegin(); it != o.MemberEnd(); ++it) {
    if (!out.empty()) out += ' ';
    out += it->name.GetString();
  }
  return out;
}

const TDateTime kHora = TDateTime::FromParts(2026, 12, 13, 13, 5, 9);

class DocumentoTicket : public DocumentoTicketTest {
 protected:
  std::unique_ptr<TLineaVenta> Linea(const std::string& articulo, double cantidad, double precio) {
    auto l = std::make_unique<TLineaVenta>();
    l->Articulo->SetCodigo(articulo);
    l->Articulo->Select(sesion->Query());
    l->CONCEPTO = l->Articulo->nombre;
    l->CANTIDAD = cantidad;
    l->PRECIO = precio;
    l->HORA = kHora;
    return l;
  }
  static TExtraArticulo& Comentario(TArticulo& a, const std::string& grupo, const std::string& texto) {
    auto& e = *a.Extras.emplace_back(std::make_unique<TExtraArticulo>());
    e.SetGrupo(grupo);
    e.Comentario = std::make_unique<TComentario>();
    e.Comentario->SetTexto(texto);
    return e;
  }
  TExtraArticulo& ExtraArticulo(TArticulo& a, const std::string& grupo, const std::string& codigo, double inc,
                                double factor) {
    auto& e = *a.Extras.emplace_back(std::make_unique<TExtraArticulo>());
    e.SetGrupo(grupo);
    e.SetIncremento(inc);
    e.SetFactor(factor);
    e.Articulo = std::make_unique<TArticuloPropio>();
    (*e.Articulo)->SetCodigo(codigo);
    (*e.Articulo)->Select(sesion->Query());
    return e;
  }
  TArticulo& PlatoDe(TGrupo& g, const std::string& codigo) {
    TArticulo& p = g.AddArticulo(codigo);
    p.Select(sesion->Query());
    return p;
  }

  // A ticket's lines of every kind: croquettes with a comment and a side, the Galician menu with
  // the half octopus (with a comment) and the hake, a summer red (a combination) numbered 7, and a
  // whole octopus that cancels the croquettes.
  void Lineas(TListaLineas& lineas) {
    auto croquetas = Linea("CROQUETAS", 2, 7.5);
    Comentario(*croquetas->Articulo, "PUNTO", "Poco hecho");
    ExtraArticulo(*croquetas->Articulo, "GUARN", "PATATAS", 1.5, 0.5);

    auto menu = Linea("MENUPUL", 1, 20);
    menu->Menu = std::make_shared<TMenuTPV>();
    menu->EsMenu = true;
    menu->Menu->SetCodigo("MENUPUL");
    TArticulo& pulpo = PlatoDe(menu->Menu->AddGrupo("Primeros", 1, 1), "PULPO");
    pulpo.Desgloses->Seleccionar(1);
    pulpo.IncPrecio = 2;
    pulpo.SetFactor(1);
    pulpo.Cantidad = 1;
    pulpo.SetComandaImpresa(true);
    Comentario(pulpo, "PUNTO", "Al punto");
    TArticulo& merluza = PlatoDe(menu->Menu->AddGrupo("Segundos", 1, 1), "MERLUZA");
    merluza.Cantidad = 1;
    merluza.SetOrdArt(2);

    auto tinto = Linea("TINTOVER", 1, 3.5);
    tinto->NUM_LIN_ART = 9;

    auto entero = Linea("PULPO", 1, 12);
    entero->Articulo->Desgloses->Seleccionar(2);
    entero->LIN_ANULADA = true;
    entero->LineaAnulada = croquetas.get();

    lineas.push_back(std::move(croquetas));
    lineas.push_back(std::move(menu));
    lineas.push_back(std::move(tinto));
    lineas.push_back(std::move(entero));
  }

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
         l.Menu = std::make_shared<TMenuTPV>();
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
         l.Menu = std::make_shared<TMenuTPV>();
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
    menu->Menu = std::make_shared<TMenuTPV>();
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

}  // namespace
