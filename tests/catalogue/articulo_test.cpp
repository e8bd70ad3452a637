#include <functional>
#include "catalogue/articulo.h"

#include "articulo_fixture.h"
#include "support/articulo_cargado.h"
#include "catalogue/familia.h"
#include "catalogue/kit.h"
#include "foundation/ficheros.h"
#include "catalogue/iva.h"
#include "catalogue/valor_propiedad.h"
#include "catalogue/magnitud.h"
#include "catalogue/sub_familia.h"
#include "catalogue/tasa.h"
#include "platform/db/error.h"
#include "platform/variant.h"
#include "stock/stock.h"
#include "purchasing/proveedor.h"

namespace {

using testing_support::TodoLoCargado;

TEST_F(ArticuloTest, ANewArticleHasTheDefaultsOfTheTill) {
  const TDateTime antes = TDateTime::Now();
  TArticulo a;
  EXPECT_EQ(a.LongitudCodigo, 14);
  EXPECT_EQ(a.Tabla, "ARTICULO");
  EXPECT_EQ(a.factor, 1.0);
  EXPECT_EQ(a.factorcompra, 1.0);
  EXPECT_EQ(a.pordto_maximo, -1.0);
  EXPECT_EQ(a.ordart, 1);
  EXPECT_TRUE(a.AFECTA_STOCK);
  EXPECT_TRUE(a.extrasauto);
  EXPECT_EQ(a.facturable, "S");
  EXPECT_EQ(a.colorboton, 0x65CB85);
  EXPECT_GE(a.fechaalta.value, antes.value);
  EXPECT_EQ(a.IvaCompra->IVA_, -1);
  EXPECT_FLAGS(a, true, false, false);
}

// An article alone, without any classification object attached, stores and loads: the codes
// of what is missing are written as NULL (and the supplier as empty text).
TEST_F(ArticuloTest, AnArticleWithoutClassificationObjectsStoresAndLoads) {
  TArticulo a;
  a.articulo_ = "SUELTO";
  a.fechabaja = TDateTime(0.5);
  ASSERT_EQ(a.Insert(s), 1);
  EXPECT_EQ(Ver("SELECT MAGNITUD_, IVA_, IVACOMPRA_, SUBFAMILIA_, FAMILIA_, FECHABAJA, DESCRIPCION2N, TIPO2N, GRUPO_,"
                " FONTSTYLE, TASA_, PORTASA, IMPTASA, CTACONTASAVEN, INTST_CN8, PORDTO_MAXIMO, MARCA_,"
                " ULTPROVEEDOR, PROVEEDOR_ FROM ARTICULO"),
            "<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>|"
            "<null>|<null>|<null>||;");
  TArticulo b;
  b.articulo_ = "SUELTO";
  ASSERT_EQ(b.Select(q), 1);
  EXPECT_EQ(b.pordto_maximo, -1.0);
  EXPECT_EQ(b.Fuente, a.Fuente);  // the default font has no style
  EXPECT_EQ(b.Tasa, nullptr);
  AnadirCodigo(b, "123");
  AnadirRef(b, "P001", "R-1");
  b.Almacenes.emplace_back(std::make_unique<TAlmacen>())->SetCodigo("001");
  ASSERT_EQ(b.Update(s), 1);
  EXPECT_EQ(Ver("SELECT MAGNITUD_, IVA_, SUBFAMILIA_, FAMILIA_ FROM CODIGOBARRAS"), "<null>|<null>|<null>|<null>;");
  EXPECT_EQ(Ver("SELECT IVA_, PROVEEDORHABITUAL_ FROM REFSPROVEEDOR"), "<null>|;");
  EXPECT_EQ(Ver("SELECT IVA_ FROM ARTALMACEN"), "<null>;");
  EXPECT_EQ(b.Delete(s), 1);
}

TEST_F(ArticuloTest, FullArticleRoundTrip) {
  TArticuloPropio a;
  Rellenar(*a);
  ASSERT_EQ(a->Insert(s), 1);
  EXPECT_FLAGS(*a, false, false, false);
  EXPECT_EQ(Ver("SELECT MAGNITUD_, IVA_, SUBFAMILIA_, FAMILIA_, ULTPROVEEDOR, PROVEEDOR_, MARCA_, FONTSTYLE FROM ARTICULO"),
            "UD|2|REFR|BEB|P001|P001|COLA|2;");
  EXPECT_EQ(Ver("SELECT ALMACEN_, STOCK, FAMILIA_ FROM ARTALMACEN ORDER BY ALMACEN_"), "001|24|BEB;002|24|BEB;");
  EXPECT_EQ(Ver("SELECT * FROM CODIGOBARRAS"), "8410001000011|EAN13|COLA33|REFR|BEB|2|UD|0;");
  EXPECT_EQ(Ver("SELECT * FROM REFSPROVEEDOR"), "COLA33|P001|CC-33|UD|2|REFR|BEB|P001;");
  EXPECT_EQ(Ver("SELECT GRUPOEXTRA_, ORDENEXTRA, MINEXTRAS, MAXEXTRAS FROM ARTGRUPOEXTRA"), "HIELO|1|<null>|<null>;");
  EXPECT_EQ(Ver("SELECT CODIMPRE_ FROM ARTIMPRE"), "BARRA;");
  EXPECT_EQ(Ver("SELECT CODMON_ FROM ARTMONITOR"), "M1;");
  EXPECT_EQ(Ver("SELECT CODALER_ FROM ARTALER"), "GLU;");
  EXPECT_EQ(Ver("SELECT PROPIEDAD_ FROM ART_PROP"), "TAM;");

  TArticuloPropio b;
  b->articulo_ = "COLA33";
  ASSERT_EQ(b->Select(q), 1);
  b->LoadGruposExtras(q);
  b->LoadMonitores(q);
  b->LoadAlergenos(q);
  b->LoadAlmacenes(q);
  EXPECT_FLAGS(*b, false, false, true);
  EXPECT_EQ(b->nombre, "Cola 33 cl");
  EXPECT_EQ(b->tarifa2s, 2.75);
  EXPECT_EQ(b->Iva->IVA_, 2);
  EXPECT_EQ(b->Iva->IVA, 10.0);
  EXPECT_EQ(b->Magnitud->MAGNITUD_, "UD");
  EXPECT_EQ(b->SubFamilia->SUBFAMILIA_, "REFR");
  EXPECT_EQ(b->Familia->FAMILIA_, "BEB");
  EXPECT_EQ(b->Proveedor->PROVEEDOR_, "P001");
  EXPECT_EQ(b->Marca->MARCA_, "COLA");
  // Bold and underlined is stored as underlined, the single code the till reads.
  EXPECT_EQ(b->Fuente.Nombre, a->Fuente.Nombre);
  EXPECT_EQ(b->Fuente.Estilo, TFuenteBoton::Subrayada);
  ASSERT_EQ(b->GruposExtras.size(), 1u);
  EXPECT_EQ(b->GruposExtras[0]->MINEXTRAS, 1);  // the group's own limits apply
  EXPECT_EQ(b->GruposExtras[0]->MAXEXTRAS, 2);
  EXPECT_EQ(b->GruposExtras[0]->DESCGRUPOEXTRA, "Hielo y limón");
  ASSERT_EQ(b->Monitores.size(), 1u);
  EXPECT_TRUE(b->TieneMonitor("M1"));
  ASSERT_EQ(b->Alergenos.size(), 1u);
  EXPECT_EQ(b->Alergenos[0]->Nombre, "Gluten");
  ASSERT_EQ(b->Propiedades->GetCount(), 1);
  ASSERT_EQ(b->Almacenes.size(), 2u);
  EXPECT_EQ(b->Almacenes[1]->NOMBRE, "Terraza");
  EXPECT_EQ(b->Almacenes[1]->Articulo, &*b);

  // The update drops a warehouse and adds another, swaps the barcode and the reference, moves
  // the article to the other monitor and gives it a second allergen.
  a->Almacenes.erase(a->Almacenes.begin());
  a->Almacenes.emplace_back(std::make_unique<TAlmacen>())->SetCodigo("003");
  a->Almacenes[0]->SetStock(99);
  a->ClearCodigosBarras();
  AnadirCodigo(*a, "8410001000028");
  a->ClearRefsProveedor();
  AnadirRef(*a, "P001", "CC-33-B");
  a->Monitores[0]->Codigo = "M2";
  a->Alergenos.emplace_back(std::make_unique<TAlergeno>())->Codigo = "LAC";
  a->nombre = "Cola 33 cl lata";
  ASSERT_EQ(a->Update(s), 1);
  EXPECT_FLAGS(*a, false, false, true);
  // Update keeps the stored quantity of a warehouse row it keeps.
  EXPECT_EQ(Ver("SELECT ALMACEN_, STOCK FROM ARTALMACEN ORDER BY ALMACEN_"), "002|24;003|0;");
  EXPECT_EQ(Ver("SELECT CODIGO_ FROM CODIGOBARRAS"), "8410001000028;");
  EXPECT_EQ(Ver("SELECT REFARTICULO_ FROM REFSPROVEEDOR"), "CC-33-B;");
  EXPECT_EQ(Ver("SELECT CODMON_ FROM ARTMONITOR"), "M2;");
  EXPECT_EQ(Ver("SELECT CODALER_ FROM ARTALER ORDER BY CODALER_"), "GLU;LAC;");
  db::Query q2(tr);
  ASSERT_EQ(a->UpdateCompleto(s, q2, true), 1);
  EXPECT_EQ(Ver("SELECT ALMACEN_, STOCK FROM ARTALMACEN ORDER BY ALMACEN_"), "002|99;003|0;");

  TArticuloPropio c;
  c->articulo_ = "COLA33";
  ASSERT_EQ(c->Select(q), 1);
  c->LoadAlergenos(q);
  c->LoadMonitores(q);
  EXPECT_EQ(c->nombre, "Cola 33 cl lata");
  EXPECT_EQ(c->Alergenos.size(), 2u);
  EXPECT_TRUE(c->TieneMonitor("M2"));
  EXPECT_FALSE(c->TieneMonitor("M1"));

  // The delete takes the stock rows, barcodes and supplier references with the row; the
  // profile and relation rows stay.
  ASSERT_EQ(c->Delete(s), 1);
  EXPECT_FLAGS(*c, false, false, false);
  EXPECT_EQ(Ver("SELECT COUNT(*) FROM ARTICULO"), "0;");
  EXPECT_EQ(Dependientes("COLA33"),
            "ARTALMACEN|0;CODIGOBARRAS|0;REFSPROVEEDOR|0;ART_PERFIL|0;ARTGRUPOEXTRA|1;ARTIMPRE|1;ARTMONITOR|1;"
            "ARTALER|2;ART_PROP|1;FICHERO_ARTICULO|0;DESGLOSE|0;DESG_ALMACEN|0;DESG_PROP_VAL|0;");
}

// "code:value price stock-per-warehouse" of each breakdown, in set order.
std::string Desgloses(const TArticulo& a) {
  std::string out;
  for (const auto& d : a.Desgloses->Lista) {
    out += std::to_string(d->DESGLOSE_) + ":";
    for (const auto& v : d->Valores) out += v->VALOR;
    out += " " + FormatNumber(d->TARIFA1);
    for (const auto& st : d->Stocks)
      out += " " + st->Almacen->GetCodigo() + "=" + FormatNumber(st->STOCK) + "/" + FormatNumber(st->EXMAX);
    out += ";";
  }
  return out;
}

TEST_F(ArticuloTest, FullArticleRoundTripWithBreakdowns) {
  tdb.Exec(
      "INSERT INTO VALOR_PROP (PROPIEDAD_, VALOR, DESCRIPCION, ORDEN) VALUES ('TAM', 'P', 'Pequeña', 1);"
      "INSERT INTO VALOR_PROP (PROPIEDAD_, VALOR, DESCRIPCION, ORDEN) VALUES ('TAM', 'G', 'Grande', 2);");
  TArticuloPropio a;
  Rellenar(*a);
  a->ClearCodigosBarras();
  AnadirDesglose(*a, 1, "P", "Pequeña", 2.0, 10);
  AnadirDesglose(*a, 2, "G", "Grande", 3.5, 4).AddCodigoBarras("8410001000035", "EAN13");
  ASSERT_EQ(a->Insert(s), 1);
  EXPECT_EQ(Ver("SELECT DESGLOSE_, TARIFA1 FROM DESGLOSE ORDER BY 1"), "1|2;2|3.5;");
  EXPECT_EQ(Ver("SELECT DESGLOSE_, VALOR_ FROM DESG_PROP_VAL ORDER BY 1"), "1|P;2|G;");
  EXPECT_EQ(Ver("SELECT CODIGO_, DESGLOSE_ FROM CODIGOBARRAS"), "8410001000035|2;");

  // The load builds the breakdowns through the article: both stored, none to add.
  TArticuloPropio b;
  b->articulo_ = "COLA33";
  ASSERT_EQ(b->SelectPerfil(q, false), 1);
  EXPECT_FLAGS(*b, false, false, true);
  EXPECT_EQ(Desgloses(*b), "1:P 2 001=10/0;2:G 3.5 001=4/0;");
  EXPECT_EQ(b->GetDesglose(1)->GetDescripcion(), "Tamaño: Grande");
  ASSERT_EQ(b->GetDesglose(1)->CodigosBarras.size(), 1u);
  EXPECT_EQ(b->GetDesglose(1)->Articulo, &*b);

  // The large one gets a new price, a maximum in the bar and a stock row in the terrace; the
  // update writes only the breakdown marked modified, and never rewrites a stored quantity.
  TDesglose& grande = *b->GetDesglose(1);
  grande.TARIFA1 = 3.8;
  grande.Stocks[0]->STOCK = 99;
  grande.Stocks[0]->EXMAX = 12;
  grande.AddStock("002", 6);
  grande.SetModificado(true);
  b->GetDesglose(0)->TARIFA1 = 0.5;  // not marked: left alone
  ASSERT_EQ(b->Update(s), 1);

  TArticuloPropio c;
  c->articulo_ = "COLA33";
  ASSERT_EQ(c->SelectPerfil(q, false), 1);
  EXPECT_EQ(Desgloses(*c), "1:P 2 001=10/0;2:G 3.8 001=4/12 002=6/0;");
  EXPECT_TRUE(c->GetDesglose(1)->EsIgual(&grande));

  // The breakdowns with their values and stock stay; the barcode of one goes with the article.
  ASSERT_EQ(c->Delete(s), 1);
  EXPECT_EQ(Dependientes("COLA33"),
            "ARTALMACEN|0;CODIGOBARRAS|0;REFSPROVEEDOR|0;ART_PERFIL|0;ARTGRUPOEXTRA|0;ARTIMPRE|0;ARTMONITOR|0;"
            "ARTALER|0;ART_PROP|1;FICHERO_ARTICULO|0;DESGLOSE|2;DESG_ALMACEN|3;DESG_PROP_VAL|2;");
}

// Codes with quotes, and references holding the pair separator the stored rows were once
// matched by, are kept and dropped exactly.
TEST_F(ArticuloTest, ReconciliationKeepsAndDropsCodesWithQuotesAndSeparators) {
  TArticuloPropio a;
  Rellenar(*a);
  a->ClearCodigosBarras();
  a->ClearRefsProveedor();
  AnadirCodigo(*a, "84'10");
  AnadirCodigo(*a, "X') OR ('1'='1");
  AnadirRef(*a, "C", "A-#-B");
  AnadirRef(*a, "B-#-C", "A");  // joined with "-#-" both read "A-#-B-#-C"
  AnadirRef(*a, "P'2", "O'Neil");
  ASSERT_EQ(a->Insert(s), 1);
  EXPECT_EQ(Ver("SELECT COUNT(*) FROM CODIGOBARRAS"), "2;");
  EXPECT_EQ(Ver("SELECT COUNT(*) FROM REFSPROVEEDOR"), "3;");

  a->CodigosBarras.erase(a->CodigosBarras.begin() + 1);
  a->RefsProveedor.erase(a->RefsProveedor.begin() + 1);
  ASSERT_EQ(a->Update(s), 1);
  EXPECT_EQ(Ver("SELECT CODIGO_ FROM CODIGOBARRAS"), "84'10;");
  EXPECT_EQ(Ver("SELECT PROVEEDOR_, REFARTICULO_ FROM REFSPROVEEDOR ORDER BY PROVEEDOR_"), "C|A-#-B;P'2|O'Neil;");
}

TEST_F(ArticuloTest, UpdateNeverTouchesTheBarcodesOfBreakdowns) {
  TArticuloPropio a;
  Rellenar(*a);
  ASSERT_EQ(a->Insert(s), 1);
  db::Statement otro(tr);
  otro.SetSql("INSERT INTO CODIGOBARRAS (CODIGO_, ARTICULO_, DESGLOSE_) VALUES ('VAR-1', 'COLA33', 3)");
  otro.ExecQuery();
  a->ClearCodigosBarras();
  ASSERT_EQ(a->Update(s), 1);
  EXPECT_EQ(Ver("SELECT CODIGO_, DESGLOSE_ FROM CODIGOBARRAS"), "VAR-1|3;");
  ASSERT_EQ(a->Delete(s), 1);
  EXPECT_EQ(Ver("SELECT COUNT(*) FROM CODIGOBARRAS"), "0;");
}

// The till program reads FONTSTYLE as one code: several styles store the strongest one.
TEST_F(ArticuloTest, TheFontStyleIsStoredAsTheTillsSingleCode) {
  struct CasoFuente {
    const char* regla;
    int estilo;
    const char* columna;
    int leido;
  };
  const CasoFuente casos[] = {
      {"no style is NULL", 0, "<null>", 0},
      {"bold alone is 0", TFuenteBoton::Negrita, "0", TFuenteBoton::Negrita},
      {"italic alone is 1", TFuenteBoton::Cursiva, "1", TFuenteBoton::Cursiva},
      {"underlined alone is 2", TFuenteBoton::Subrayada, "2", TFuenteBoton::Subrayada},
      {"struck out alone is 3", TFuenteBoton::Tachada, "3", TFuenteBoton::Tachada},
      {"bold and underlined is 2", TFuenteBoton::Negrita | TFuenteBoton::Subrayada, "2", TFuenteBoton::Subrayada},
      {"bold and italic is 1", TFuenteBoton::Negrita | TFuenteBoton::Cursiva, "1", TFuenteBoton::Cursiva},
      {"all four is 3", 15, "3", TFuenteBoton::Tachada},
  };
  int n = 0;
  for (const CasoFuente& c : casos) {
    SCOPED_TRACE(c.regla);
    TArticulo a;
    a.articulo_ = "F" + std::to_string(++n);
    a.Fuente = TFuenteBoton{"Verdana", 1, 9, c.estilo};
    ASSERT_EQ(a.Insert(s), 1);
    EXPECT_EQ(Ver("SELECT FONTSTYLE FROM ARTICULO WHERE ARTICULO_ = '" + a.articulo_ + "'"), std::string(c.columna) + ";");
    TArticulo b;
    b.articulo_ = a.articulo_;
    ASSERT_EQ(b.Select(q), 1);
    EXPECT_EQ(b.Fuente.Estilo, c.leido);
  }
}

TEST_F(ArticuloTest, LoadingAStoredRowAppliesTheDefaultsOfMissingValues) {
  tdb.Exec(
      "INSERT INTO ARTICULO (ARTICULO_, NOMBRE, COLORBOTON, FONTNAME, FONTCOLOR, FONTSIZE, FONTSTYLE, PORDTO_MAXIMO, TASA_)"
      " VALUES ('VIEJO', 'Viejo', NULL, '', 5, 30, 2, NULL, NULL);"
      "INSERT INTO ARTICULO (ARTICULO_, NOMBRE, COLORBOTON, FONTNAME, FONTCOLOR, FONTSIZE, FONTSTYLE, TASA_)"
      " VALUES ('RARO', 'Raro', 255, 'Courier', 5, 12, 4, 1);"
      "INSERT INTO TASAS (TASA_, NOMBRE_TASA, PORCENTAJE_TASA) VALUES (1, 'Envases', 2);");
  TArticulo viejo;
  viejo.articulo_ = "VIEJO";
  ASSERT_EQ(viejo.Select(q), 1);
  EXPECT_EQ(viejo.colorboton, 0x5F9E08);
  EXPECT_EQ(viejo.Fuente.Nombre, "Arial");
  EXPECT_EQ(viejo.Fuente.Tamano, 7);
  EXPECT_EQ(viejo.Fuente.Estilo, TFuenteBoton::Negrita);
  EXPECT_EQ(viejo.pordto_maximo, -1.0);
  EXPECT_EQ(viejo.Tasa, nullptr);
  TArticulo raro;
  raro.articulo_ = "RARO";
  ASSERT_EQ(raro.Select(q), 1);
  EXPECT_EQ(raro.colorboton, 255);
  EXPECT_EQ(raro.Fuente.Estilo, 0);  // 4 names no style
  ASSERT_NE(raro.Tasa, nullptr);
  EXPECT_EQ(raro.Tasa->NOMBRE_TASA, "Envases");
}

// Other documents join ARTICULO with only part of its columns.
TEST_F(ArticuloTest, ARowWithoutTheLaterColumnsLoadsAndOneWithoutArtwebFails) {
  tdb.Exec("INSERT INTO ARTICULO (ARTICULO_, NOMBRE, AFECTA_STOCK, ORDART) VALUES ('PAN', 'Pan', 'N', 4)");
  const std::string comunes =
      "ARTICULO_, NOMBRE, FECHAALTA, FECHABAJA, MAGNITUD_, IVA_, IVACOMPRA_, SUBFAMILIA_, FAMILIA_, TARIFA1, TARIFA2,"
      " TARIFA3, TARIFA1S, TARIFA2S, TARIFA3S, MARGENFIJO, MARGENT1, MARGENT2, MARGENT3, MARGENT1S, MARGENT2S,"
      " MARGENT3S, MARGENCOMT1, MARGENCOMT2, MARGENCOMT3, MARGENCOMT1S, MARGENCOMT2S, MARGENCOMT3S, PTP,"
      " PRECIOCOSTE, PUNTOVERDE, FACTOR, FACTORCOMPRA, TEXTO, CTACONVEN, CTACONCOM, ULTPROVEEDOR, REFPROVEEDOR,"
      " IMAGEN, GRUPO_, POSICION, COLORBOTON, FONTNAME, TASA_, IMPTASA, PORTASA, CTACONTASAVEN, CTACONTASACOM,"
      " TEXTOAMPLIADO, PESO, PORTES, FIANZA, ART_ASOCIADO_, LITROS, PORDTO_MAXIMO, SINCRONIZADO, TIMEUPDATE,"
      " INTST_CN8, DTO_COMPRA, COSTE_BRUTO, MARCA_";
  TArticuloPropio a;
  a->ordart = 9;
  a->AFECTA_STOCK = true;
  q.SetSql("SELECT " + comunes + ", ARTWEB FROM ARTICULO");
  q.Open();
  a->LoadFromDataSet(q);
  q.Close();
  EXPECT_EQ(a->nombre, "Pan");
  EXPECT_EQ(a->ordart, 9);          // kept: the row has no ORDART
  EXPECT_TRUE(a->AFECTA_STOCK);     // kept: the row has no AFECTA_STOCK
  q.SetSql("SELECT " + comunes + " FROM ARTICULO");
  q.Open();
  EXPECT_THROW(a->LoadFromDataSet(q), db::Error);
  q.Close();
}

TEST_F(ArticuloTest, ClearKeepsColourFontAllergensAndTheAttachedObjects) {
  TArticuloPropio a;
  Rellenar(*a);
  a->colorboton = 12;
  a->Clear();
  EXPECT_EQ(a->colorboton, 12);
  EXPECT_EQ(a->Fuente.Nombre, "Verdana");
  EXPECT_EQ(a->Alergenos.size(), 1u);
  EXPECT_TRUE(a->Almacenes.empty());
  EXPECT_TRUE(a->CodigosBarras.empty());
  EXPECT_TRUE(a->Impresoras.empty());
  EXPECT_EQ(a->articulo_, "");
  EXPECT_EQ(a->factor, 1.0);
  EXPECT_EQ(a->Iva, a.iva.get());
  EXPECT_EQ(a->Iva->IVA_, 0);
  EXPECT_EQ(a->Proveedor->PROVEEDOR_, "");
  EXPECT_FLAGS(*a, true, false, false);
}

TEST_F(ArticuloTest, AssignCopiesDeeplyAndPointsTheCopiesAtTheCopy) {
  TArticuloPropio a;
  Rellenar(*a);
  a->OrdenEnviado = true;
  a->NumLinComanda = 4;
  TArticuloPropio b;
  b->Fuente.Nombre = "Propia";
  b->Assign(*a);
  EXPECT_EQ(b->articulo_, "COLA33");
  EXPECT_EQ(b->Iva->IVA_, 2);
  EXPECT_NE(b->Iva, a->Iva);
  EXPECT_EQ(b->SubFamilia->Familia->FAMILIA_, "BEB");
  EXPECT_EQ(b->Proveedor->PROVEEDOR_, "P001");
  EXPECT_EQ(b->Fuente.Nombre, "Propia");
  ASSERT_EQ(b->Almacenes.size(), 2u);
  EXPECT_EQ(b->Almacenes[0]->Articulo, &*b);
  EXPECT_EQ(b->Monitores.size(), 1u);
  EXPECT_TRUE(b->CodigosBarras.empty());  // barcodes and references stay with their article
  EXPECT_TRUE(b->RefsProveedor.empty());
  EXPECT_TRUE(b->OrdenEnviado);
  EXPECT_EQ(b->NumLinComanda, 4);
  AnadirDesglose(*a, 1, "P", "Pequeña", 2.0, 10);
  b->Assign(*a);
  ASSERT_EQ(b->Desgloses->Count(), 1);
  EXPECT_NE(b->GetDesglose(0), a->GetDesglose(0));
  EXPECT_EQ(b->Desgloses->Articulo, &*b);
  EXPECT_EQ(b->GetDesglose(0)->Articulo, &*b) << "the copy's breakdowns belong to the copy";
  EXPECT_EQ(b->GetDesglose(0)->Valores[0]->VALOR, "P");
  TArticulo suelto;  // nothing attached: the classification is skipped
  suelto.Assign(*a);
  EXPECT_EQ(suelto.articulo_, "COLA33");
}

// A dish read once and copied to the other lines of a document that name it: each copy, made on
// an article built as the first one was, is what its own load gives, for articles at the edges
// (every column NULL; a full one with unit, VAT rates, tax, brand, supplier, properties, stored,
// generated and barcoded breakdowns and attached files; one with a tax without VAT rates), built
// as a menu course builds its dishes or bare; and changing a copy leaves the origin as it was read.
TEST_F(ArticuloTest, ACopyOfALoadedArticleIsWhatALoadGives) {
  ASSERT_NO_FATAL_FAILURE(ArticulosDeLosBordes());
  const auto& maneras = kManeras;
  for (const char* codigo : {"COLA33", "PELADO", "RARO"}) {
    for (const auto& [manera, construir] : maneras) {
      SCOPED_TRACE(std::string(codigo) + " " + manera);
      auto cargar = [&] {
        auto p = construir();
        (*p)->SetCodigo(codigo);
        EXPECT_EQ((*p)->SelectPerfil(q, false), 1);
        return p;
      };
      const std::string esperado = TodoLoCargado(**cargar());
      if (std::string(codigo) == "COLA33" && manera == maneras[0].first) {
        ASSERT_NE(esperado.find("desglose N--0/0/ 3|"), std::string::npos) << esperado;  // built by the load
        ASSERT_NE(esperado.find("codigo 8410001000035|EAN13||0 desglose propio del articulo"), std::string::npos)
            << esperado;
        ASSERT_NE(esperado.find("iva de la tasa --C"), std::string::npos) << esperado;
        ASSERT_NE(esperado.find("fichero /docs/ficha.pdf|Ficha|"), std::string::npos) << esperado;
        ASSERT_NE(esperado.find("proveedor N--0/0/ P001|"), std::string::npos) << esperado;
      }
      auto leido = cargar();
      for (int vez = 0; vez < 2; ++vez) {
        auto copia = construir();
        (*copia)->SetCodigo(codigo);
        (*copia)->CopiarCargado(**leido);
        EXPECT_EQ(TodoLoCargado(**copia), esperado);
        // Whatever a line then changes in its copy is its own.
        TArticulo& c = **copia;
        c.nombre = "cambiado";
        if (c.Magnitud) c.Magnitud->DESCRIPCION = "cambiada";
        if (c.Iva) c.Iva->IVA = 99;
        c.IvaCompra->REC = 99;
        if (c.SubFamilia) c.SubFamilia->SUBFAMILIA_ = "X";
        if (c.Familia) c.Familia->FAMILIA_ = "X";
        if (c.Proveedor) c.Proveedor->PROVEEDOR_ = "X";
        c.Marca->MARCA_ = "X";
        if (c.Tasa) c.Tasa->IvaVenta->IVA = 99;
        for (auto& p : c.Propiedades->Lista) {
          p->NOMBRE = "cambiada";
          for (auto& v : p->Valores) v->VALOR = "X";
        }
        for (auto& d : c.Desgloses->Lista) {
          d->Seleccionado = !d->Seleccionado;
          d->Nuevo = !d->Nuevo;
          for (auto& v : d->Valores) v->Propiedad->NOMBRE = "cambiada";
          for (auto& st : d->Stocks) st->Almacen->SetCodigo("X");
          for (auto& cb : d->CodigosBarras) cb->codigo_ = "X";
        }
        if (c.Ficheros->GetCount() > 0) c.Ficheros->GetItem(0).Path = "cambiado";
        c.SetModificado(true);
      }
      EXPECT_EQ(TodoLoCargado(**leido), esperado);
    }
  }
}

// The dishes a set menu names, loaded together, are each what its own load gives, and their load
// reports the same records: for the articles at the edges, one with two properties and files
// stored between other articles' (stored out of their sorted order, as a load keeps them), a code
// with trailing spaces, a code twice, a code without a row, more codes than one read binds, and
// one of another profile among them; with the profile of the terminal's buttons or none, built as
// a menu course builds its dishes or bare.
TEST_F(ArticuloTest, ArticlesLoadedTogetherAreEachWhatItsOwnLoadGives) {
  ASSERT_NO_FATAL_FAILURE(ArticulosDeLosBordes());
  tdb.Exec(
      "INSERT INTO PROPIEDAD (PROPIEDAD_, NOMBRE) VALUES ('ENV', 'Envase');"
      "INSERT INTO VALOR_PROP (PROPIEDAD_, VALOR, DESCRIPCION, ORDEN) VALUES ('ENV', 'V', 'Vidrio', 1);"
      "INSERT INTO ART_PROP (ARTICULO_, PROPIEDAD_) VALUES ('RARO', 'TAM');"
      "INSERT INTO ART_PROP (ARTICULO_, PROPIEDAD_) VALUES ('RARO', 'ENV');"
      "INSERT INTO FICHERO_ARTICULO (ARTICULO_, PATH, DESCRIPCION) VALUES ('RARO', '/z/etiqueta.png', 'Etiqueta');"
      "INSERT INTO FICHERO_ARTICULO (ARTICULO_, PATH) VALUES ('PELADO', '/pelado.png');"
      "INSERT INTO FICHERO_ARTICULO (ARTICULO_, PATH, FECHA) VALUES ('RARO', '/a/ficha.pdf', '2026-01-02 03:04:05');"
      "INSERT INTO FICHERO_ARTICULO (ARTICULO_, PATH) VALUES ('RARO', '/m/foto.jpg');"
      "INSERT INTO ART_PERFIL (PERFIL_, ARTICULO_, GRUPO_, POSICION) VALUES ('BARRA', 'COLA33', 'Barra', 4);"
      "INSERT INTO ART_PERFIL (PERFIL_, ARTICULO_, GRUPO_, POSICION) VALUES ('TERRAZA', 'RARO', 'Terraza', 9);");
  for (int i = 1; i <= 18; ++i) {
    const std::string codigo = "SERIE" + std::to_string(i);
    tdb.Exec("INSERT INTO ARTICULO (ARTICULO_, NOMBRE, TARIFA1) VALUES ('" + codigo + "', 'Serie " +
             std::to_string(i) + "', " + std::to_string(i) + ");");
    if (i % 3 == 0) tdb.Exec("INSERT INTO FICHERO_ARTICULO (ARTICULO_, PATH) VALUES ('" + codigo + "', '/s.png');");
  }
  // Each code with the profile it is loaded for; an empty profile is the one of the whole list.
  std::vector<std::pair<std::string, std::string>> platos = {
      {"RARO", ""}, {"COLA33", ""}, {"PELADO", ""}, {"NOEXISTE", ""}, {"PELADO  ", ""}, {"COLA33", ""},
      {"RARO", "TERRAZA"}};
  for (int i = 18; i >= 1; --i) platos.emplace_back("SERIE" + std::to_string(i), "");

  const TDateTime antes = TDateTime::Now();
  for (const char* perfil : {"", "BARRA"}) {
    for (const auto& [manera, construir] : kManeras) {
      SCOPED_TRACE(std::string("perfil '") + perfil + "' " + manera);
      auto nuevo = [&](const std::pair<std::string, std::string>& plato) {
        auto p = construir();
        (*p)->SetCodigo(plato.first);
        (*p)->PerfilTerminal = plato.second.empty() ? perfil : plato.second;
        return p;
      };
      std::vector<std::unique_ptr<TArticuloPropio>> juntos;
      std::vector<TArticulo*> articulos;
      for (const auto& plato : platos) articulos.push_back(juntos.emplace_back(nuevo(plato))->articulo.get());
      const std::vector<int> cuentas = TArticulo::SelectPerfiles(q, articulos, false);
      ASSERT_EQ(cuentas.size(), platos.size());
      for (size_t i = 0; i < platos.size(); ++i) {
        SCOPED_TRACE("'" + platos[i].first + "' " + platos[i].second);
        auto solo = nuevo(platos[i]);
        EXPECT_EQ(cuentas[i], (*solo)->SelectPerfil(q, false));
        if (cuentas[i] == 0) {
          // A code without a row keeps the creation date its object took when it was made, the
          // moment of making it: that moment is this test's (TodoLoCargado compares it as such,
          // since two objects made apart may straddle a second).
          EXPECT_GE(articulos[i]->fechaalta.value, antes.value);
          EXPECT_GE((*solo)->fechaalta.value, antes.value);
        }
        EXPECT_EQ(TodoLoCargado(*articulos[i]), TodoLoCargado(**solo));
      }
      // The edges are what the test means them to be.
      const std::string raro = TodoLoCargado(*articulos[0]);
      EXPECT_LT(raro.find("PROPIEDAD_=ENV"), raro.find("PROPIEDAD_=TAM")) << raro;
      EXPECT_LT(raro.find("fichero /z/etiqueta.png"), raro.find("fichero /a/ficha.pdf")) << raro;
      EXPECT_LT(raro.find("fichero /a/ficha.pdf"), raro.find("fichero /m/foto.jpg")) << raro;
      EXPECT_EQ(cuentas[3], 0);
      EXPECT_NE(TodoLoCargado(*articulos[4]).find("fichero /pelado.png"), std::string::npos);
    }
  }
}

TEST_F(ArticuloTest, ExtrasAreNumberedInTheOrderAdded) {
  TArticulo a;
  EXPECT_EQ(a.GetImporteExtras(), 0);
  a.AddExtraArticulo()->IncPrecio = 0.5;
  a.AddExtraComentario();
  TExtraArticulo* tercero = a.AddExtraArticulo();
  tercero->IncPrecio = 1.25;
  EXPECT_EQ(tercero->Orden, 3);
  EXPECT_EQ(a.GetImporteExtras(), 1.75);
  ASSERT_NE(tercero->Articulo, nullptr);
  EXPECT_NE((*tercero->Articulo)->SubFamilia->Familia, nullptr);
  EXPECT_EQ(a.ClearExtras(), 3);
}

TEST_F(ArticuloTest, ProfileReadAndWrite) {
  TArticuloPropio a;
  Rellenar(*a);
  ASSERT_EQ(a->Insert(s), 1);
  // The bar's terminals show the cola in their own group and place.
  a->PerfilTerminal = "BARRA";
  a->grupo_ = "Bebidas";
  a->posicion = 7;
  EXPECT_EQ(a->SavePerfil(s), 1);
  EXPECT_EQ(Ver("SELECT PERFIL_, GRUPO_, POSICION FROM ART_PERFIL"), "BARRA|Bebidas|7;");
  EXPECT_EQ(Ver("SELECT GRUPO_, POSICION FROM ARTICULO"), "Refrescos|3;");
  a->PerfilTerminal = "TERRAZA_NORTE";
  a->grupo_ = "Sombra";
  a->posicion = 9;
  EXPECT_EQ(a->SavePerfil(s), 1);
  EXPECT_EQ(Ver("SELECT PERFIL_ FROM ART_PERFIL ORDER BY PERFIL_"), "BARRA;TERRAZA_NO;");
  a->PerfilTerminal = "BARRA";

  struct Caso {
    const char* regla;
    const char* perfil;
    const char* grupo;
    int posicion;
  };
  const Caso casos[] = {{"a profile with its own row gives its group and place", "BARRA", "Bebidas", 7},
                        {"a profile without a row gives the article's own", "TERRAZA", "Refrescos", 3},
                        {"no profile gives the article's own", "", "Refrescos", 3},
                        {"only the first ten characters of the profile count", "TERRAZA_NOROESTE", "Sombra", 9}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.regla);
    TArticuloPropio b;
    b->articulo_ = "COLA33";
    b->PerfilTerminal = c.perfil;
    ASSERT_EQ(b->Select(q), 1);
    EXPECT_EQ(b->grupo_, c.grupo);
    EXPECT_EQ(b->posicion, c.posicion);
  }

  // Looked up by name when the code is empty, without regard to case.
  TArticuloPropio porNombre;
  porNombre->nombre = "COLA 33 CL";
  ASSERT_EQ(porNombre->Select(q), 1);
  EXPECT_EQ(porNombre->articulo_, "COLA33");
  TArticuloPropio nada;
  EXPECT_EQ(nada->Select(q), 0);
  EXPECT_FLAGS(*nada, true, false, false);

  // A blank group under a profile removes the profile's row; without a profile the article's
  // own group is stored as it is, and only an empty one becomes NULL.
  a->grupo_ = "  ";
  EXPECT_EQ(a->SavePerfil(s), 1);
  EXPECT_EQ(Ver("SELECT PERFIL_ FROM ART_PERFIL"), "TERRAZA_NO;");
  a->PerfilTerminal.clear();
  EXPECT_EQ(a->SavePerfil(s), 1);
  EXPECT_EQ(Ver("SELECT '[' || GRUPO_ || ']' FROM ARTICULO"), "[  ];");
  a->grupo_.clear();
  EXPECT_EQ(a->SavePerfil(s), 1);
  EXPECT_EQ(Ver("SELECT GRUPO_ FROM ARTICULO"), "<null>;");
}

TEST_F(ArticuloTest, ChecksOfStockWarehouseAndExistence) {
  TArticuloPropio a;
  Rellenar(*a);
  a->AFECTA_STOCK = false;
  ASSERT_EQ(a->Insert(s), 1);
  TArticulo b;
  b.articulo_ = "COLA33";
  EXPECT_TRUE(b.Exists(q));
  EXPECT_EQ(b.nombre, "Cola 33 cl");
  EXPECT_FALSE(b.LoadAfectaStock(q));
  EXPECT_TRUE(b.ExistsEnAlmacen(q, "002"));
  EXPECT_FALSE(b.ExistsEnAlmacen(q, "003"));
  EXPECT_EQ(b.CountMonitores(s), 1);
  b.articulo_ = "NADA";
  EXPECT_FALSE(b.Exists(q));
  EXPECT_FALSE(b.LoadAfectaStock(q));
  EXPECT_EQ(b.InsertPropiedades(s), 0);
}

}  // namespace

namespace {

// The demo restaurant's menu loads through the article's own reads.
TEST(MenuDemoTest, EveryDemoArticleLoadsWithItsRouting) {
  testing_support::TestDatabase tdb;
  tdb.Exec(testing_support::SchemaFile("demo/working.sql"));
  tdb.Exec(testing_support::SchemaFile("demo/working_articulos.sql"));
  tdb.Exec(testing_support::SchemaFile("demo/working_salones.sql"));
  db::Transaction tr(tdb.database());
  db::Query q(tr), codigos(tr);
  db::Statement s(tr);
  codigos.SetSql("SELECT ARTICULO_ FROM ARTICULO ORDER BY ARTICULO_");
  codigos.Open();
  EXPECT_GE(codigos.RecordCount(), 40);
  int conAlergenos = 0, conMonitor = 0;
  std::string desgloses;
  for (codigos.First(); !codigos.Eof(); codigos.Next()) {
    TArticuloPropio a;
    a->articulo_ = codigos.Fields(0).AsString();
    SCOPED_TRACE(a->articulo_);
    ASSERT_EQ(a->Select(q), 1);
    EXPECT_GT(a->tarifa1s, a->tarifa1);
    EXPECT_GT(a->Iva->IVA, 0);
    conAlergenos += a->LoadAlergenos(q) > 0;
    conMonitor += a->CountMonitores(s) > 0;
    for (const auto& d : a->Desgloses->Lista) {
      EXPECT_EQ(d->Articulo, &*a);
      EXPECT_EQ(d->Valores.size(), static_cast<size_t>(a->Propiedades->GetCount()));
    }
    desgloses += a->articulo_ + ":" + std::to_string(a->Desgloses->Count()) + " ";
    if (a->articulo_ == "SUDADERA") {
      // The four stored variants, each with its stock in the bar and its barcode; none to add.
      EXPECT_FALSE(a->Modificado);
      for (const auto& d : a->Desgloses->Lista) {
        EXPECT_FALSE(d->Nuevo);
        EXPECT_EQ(d->Stocks.size(), 1u);
        EXPECT_EQ(d->CodigosBarras.size(), 1u);
      }
      EXPECT_EQ(a->GetDesglose(3)->GetDescripcion(), "Color: Negro, Talla: Grande");
    }
  }
  EXPECT_GT(conAlergenos, 10);
  EXPECT_GT(conMonitor, 10);
  // The T-shirt's sizes are completed from its property; the cheese's values are typed at sale.
  EXPECT_NE(desgloses.find("CAMISETA:2 "), std::string::npos);
  EXPECT_NE(desgloses.find("QUESOCUNA:0 "), std::string::npos);
  EXPECT_NE(desgloses.find("SUDADERA:4 "), std::string::npos);
  TCodigoBarras scan;
  EXPECT_TRUE(scan.BuscarArticulo(q, "8410000000042"));
  EXPECT_EQ(scan.ArticuloEncontrado, "COLA");
}

}  // namespace
