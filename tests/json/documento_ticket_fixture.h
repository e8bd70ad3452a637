// The demo restaurant with its menu, drinks and combinations, plus an octopus served by the half or
// whole portion and a menu that offers it both ways, and a mapper on a call's session container;
// sale lines of every kind to write.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "foundation/conexion_bd.h"
#include "catalogue/conjunto_desgloses.h"
#include "catalogue/extra_articulo.h"
#include "catalogue/menu_tpv.h"
#include "json/json_transform.h"
#include "platform/rest/json_text.h"
#include "platform/rest/session.h"
#include "service/instalacion_prueba.h"
#include "service/mesavant_session_data.h"
#include "sales/documento_venta.h"
#include "tills/caja.h"
#include "sales/linea_venta.h"

// When the lines below were added.
inline const TDateTime kHora = TDateTime::FromParts(2026, 12, 13, 13, 5, 9);
// The day of the sale below: its shift's opening, its closing and its bill.
inline const TDateTime kTurno = TDateTime::FromParts(2026, 12, 13, 8, 0, 0);
// The bill comes before the closing, and both differ from the shift's opening, so a document that
// swaps two of these dates does not match.
inline const TDateTime kCierre = TDateTime::FromParts(2026, 12, 13, 14, 30, 0);
inline const TDateTime kCuenta = TDateTime::FromParts(2026, 12, 13, 14, 20, 45);

// The keys of an object in order, separated by blanks.
inline std::string Claves(const rapidjson::Value& o) {
  // Keeps the order in which the members were written, so a comparison also catches a key out of
  // place. The value must be an object; an empty one gives "".
  std::string out;
  for (auto it = o.MemberBegin(); it != o.MemberEnd(); ++it) {
    if (!out.empty()) out += ' ';
    out += it->name.GetString();
  }
  return out;
}

class DocumentoTicketTest : public testing_support::InstalacionPrueba {
 protected:
  void SetUp() override {
    InstalacionPrueba::SetUp();
    working->Exec(testing_support::SchemaFile("demo/working_articulos.sql"));
    working->Exec(testing_support::SchemaFile("demo/working_compuestos.sql"));
    // The octopus has two portions: DESGLOSE 1 is the half, with factor 0.5, and 2 the whole, with
    // factor 1. The value ' MED ' keeps its blanks in both tables, so the rows match as text. In
    // the menu's first course the half costs 2 more and the whole 4 more, beside a salad without
    // portions; the hake is the second course.
    working->Exec(
        "INSERT INTO PROPIEDAD (PROPIEDAD_, NOMBRE) VALUES ('RACION', 'Ración');"
        "INSERT INTO VALOR_PROP (PROPIEDAD_, VALOR, DESCRIPCION, ORDEN, VALCOMBINABLE) VALUES ('RACION', ' MED ', "
        "'Media', 1, 1);"
        "INSERT INTO VALOR_PROP (PROPIEDAD_, VALOR, DESCRIPCION, ORDEN, VALCOMBINABLE) VALUES ('RACION', 'ENT', "
        "'Entera', 2, 1);"
        "INSERT INTO ARTICULO (ARTICULO_, MAGNITUD_, IVA_, SUBFAMILIA_, FAMILIA_, NOMBRE, FECHAALTA, TARIFA1, "
        "FACTOR, ORDART, AFECTA_STOCK) VALUES ('PULPO', 'UD', 2, 'ENTR', 'COM', 'Pulpo', '2026-01-01', 12, 2, 1, 'N');"
        "INSERT INTO ART_PROP (ARTICULO_, PROPIEDAD_) VALUES ('PULPO', 'RACION');"
        "INSERT INTO DESGLOSE (DESGLOSE_, ARTICULO_, FACTOR) VALUES (1, 'PULPO', 0.5);"
        "INSERT INTO DESGLOSE (DESGLOSE_, ARTICULO_, FACTOR) VALUES (2, 'PULPO', 1);"
        "INSERT INTO DESG_PROP_VAL (PROPIEDAD_, VALOR_, DESGLOSE_, ARTICULO_) VALUES ('RACION', ' MED ', 1, 'PULPO');"
        "INSERT INTO DESG_PROP_VAL (PROPIEDAD_, VALOR_, DESGLOSE_, ARTICULO_) VALUES ('RACION', 'ENT', 2, 'PULPO');"
        "INSERT INTO ARTICULO (ARTICULO_, MAGNITUD_, IVA_, SUBFAMILIA_, FAMILIA_, NOMBRE, FECHAALTA, TARIFA1, ORDART, "
        "AFECTA_STOCK) VALUES ('MENUPUL', 'UD', 2, 'MENU', 'MEN', 'Menú gallego', '2026-01-01', 20, 1, 'N');"
        "INSERT INTO MENU (MENU_, NOMBRE, NPLATOS, FIJO, ARTINDIVIDUAL) VALUES ('MENUPUL', 'Menú gallego', 2, 1, 0);" +
        Plato(0, "PULPO", "1", 1, 2, 0) + Plato(0, "PULPO", "2", 1, 4, 1) + Plato(0, "ENSALADA", "NULL", 2, 0.5, 2) +
        Plato(1, "MERLUZA", "NULL", 1, 0, 0));
    // The session is made current first, then the session data is built and opened, and the mapper
    // comes last because it is constructed on that data. If opening fails, the ASSERT leaves SetUp
    // and the test body does not run.
    scope = std::make_unique<rest::ScopedCurrentSession>(&session);
    sesion = std::make_unique<TMesavantSessionData>();
    ASSERT_TRUE(sesion->setMesavantBD(1, true));
    t = std::make_unique<TJSONTransform>(*sesion);
  }

  // Releases in the reverse order of SetUp, the mapper before the data it was built on, and all of
  // it before the base class tears down. Resetting an empty pointer does nothing, so this also
  // holds after a SetUp that stopped early.
  void TearDown() override {
    t.reset();
    sesion.reset();
    scope.reset();
    InstalacionPrueba::TearDown();
  }

  // One dish row of the menu. `desglose` goes in unquoted, so "NULL" becomes an SQL null for a
  // dish without portions, while "1" selects the half. Course 0 is labelled Primeros and any other
  // Segundos.
  static std::string Plato(int curso, const std::string& articulo, const std::string& desglose, double cantidad,
                           double incremento, int orden) {
    const char* descripcion = curso == 0 ? "'Primeros'" : "'Segundos'";
    return "INSERT INTO ARTMENU (MENU_, ORDGRUPO, ARTICULO_, DESGLOSE_, CANTIDAD, DESCRIPCION, MINPLATOS, MAXPLATOS, "
           "INCPRECIO, MORDART, GORDART) VALUES ('MENUPUL', " + std::to_string(curso) + ", '" + articulo + "', " +
           desglose + ", " + std::to_string(cantidad) + ", " + descripcion + ", 1, 1, " + std::to_string(incremento) +
           ", " + std::to_string(curso + 1) + ", " + std::to_string(orden) + ");";
  }

  // A sale of till 3 (series 2, warehouse ALM) in shift 7, waiter Luis at the terrace table T03
  // with 6 diners, customer 40, closed, with remarks and every amount set.
  static void VentaRica(TDocumentoVenta& v) {
    // The document number is not set here; the caller gives it.
    v.Caja().CAJA_ = 3;
    v.Caja().Serie.SetSerie(2);
    v.Caja().Almacen.SetCodigo("ALM");
    v.Turno.TURNO = 7;
    v.Turno.FECHA_APERTURA = kTurno;
    v.Vendedor.SetVendedor("0002");
    v.Vendedor.Nombre = "Luis";
    v.Localizador.SetLocalizador("T03");
    v.Localizador.TIPO = "TERRAZA";
    v.Localizador.NCOMENSALES = 6;
    v.Cliente.SetCodigo(40);
    v.Cliente.NOMBRE = "Ana Soler";
    v.FechaCierre = kCierre;
    v.Observaciones = "Sin gluten";
    // The amounts are assigned, not computed: the total 23.1 is the base 21 plus 2.1, and 1.05 is
    // 5 per cent of the base. ImporteTotal and APagar hold the same value.
    v.CuantiaIva = 2.1;
    v.CuantiaRecargo = 0.52;
    v.PorDto = 5;
    v.ImporteDto = 1.05;
    v.Base = 21;
    v.ImporteTotal = 23.1;
    v.Contado = 20;
    v.Cuenta = 3.1;
    v.Tarjeta = 1.5;
    v.Vale = 2.25;
    v.Cambio = 0.65;
    v.APagar = 23.1;
  }

  // Uses EXPECT because ASSERT only compiles in functions returning void. After a parse error the
  // test goes on with the returned document, and the failure shows the text.
  static rapidjson::Document Json(const std::string& text) {
    rapidjson::Document d;
    d.Parse(text.c_str());
    EXPECT_FALSE(d.HasParseError()) << text;
    return d;
  }

  // The code must be set before Select, which reads the article from the demo data, and the
  // concept is copied from the name only after that. The price is the caller's, not the article's
  // tariff.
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
  // The returned reference is to the extra itself, which the pointer in Extras owns, so it stays
  // good when more extras are added, for as long as the article keeps this one.
  static TExtraArticulo& Comentario(TArticulo& a, const std::string& grupo, const std::string& texto) {
    auto& e = *a.Extras.emplace_back(std::make_unique<TExtraArticulo>());
    e.SetGrupo(grupo);
    e.Comentario = std::make_unique<TComentario>();
    e.Comentario->SetTexto(texto);
    return e;
  }
  // Not static, unlike Comentario, because the side is itself an article and is read through the
  // session's query.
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
  // The dish belongs to the group; callers adjust its portion, supplement and quantity through the
  // reference after the article has been read.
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
    menu->Menu = std::make_unique<TMenuTPV>();
    menu->EsMenu = true;
    menu->Menu->SetCodigo("MENUPUL");
    TArticulo& pulpo = PlatoDe(menu->Menu->AddGrupo("Primeros", 1, 1), "PULPO");
    // Selects the half portion with the supplement of 2 that its menu row has. The factor is then
    // set to 1 explicitly, although the portion is stored with 0.5.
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
    // The one line given a number here. The others keep the default, which the invoice tests read
    // as -1 on the first two, so a writer that numbered the lines in place would be noticed.
    tinto->NUM_LIN_ART = 9;

    auto entero = Linea("PULPO", 1, 12);
    entero->Articulo->Desgloses->Seleccionar(2);
    entero->LIN_ANULADA = true;
    // A plain pointer to the croquettes line, taken before the move below empties `croquetas`.
    // Moving the unique_ptr does not move the line, so the pointer holds as long as the list keeps
    // that line.
    entero->LineaAnulada = croquetas.get();

    // Tests address the lines by this order: 0 croquettes, 1 menu, 2 summer red, 3 octopus.
    lineas.push_back(std::move(croquetas));
    lineas.push_back(std::move(menu));
    lineas.push_back(std::move(tinto));
    lineas.push_back(std::move(entero));
  }

  // Declared before `scope`, which is given its address, so it is destroyed after it.
  rest::Session session{"s1"};
  std::unique_ptr<rest::ScopedCurrentSession> scope;
  std::unique_ptr<TMesavantSessionData> sesion;
  std::unique_ptr<TJSONTransform> t;
};
