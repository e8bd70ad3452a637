/*
 * Tests a single breakdown, TDesglose, and the stock formula it relies on. The formula cases call
 * CalcularFormulaStock directly with text values. The rest build a breakdown in memory, write it
 * through the statement s and read the tables back as text, with columns split by bars and rows
 * ended by semicolons. Two kinds of article run through them: the T-shirt, whose breakdowns have
 * rows and stock of their own, and the cheese, whose values are typed at the sale, so nothing is
 * stored and the article's stock moves instead.
 */
#include "catalogue/desglose.h"

#include <gtest/gtest.h>

#include <cmath>

#include "catalogue/codigo_barras.h"
#include "catalogue/desgloses_fixture.h"
#include "catalogue/formula_stock.h"
#include "catalogue/propiedad.h"
#include "catalogue/valor_propiedad.h"
#include "stock/stock.h"

namespace {

// Values reach the formula as text, p1 being the first. Names work in either case, a decimal comma
// or point is accepted and outer spaces are ignored. Worked cases: 500*6/1000 is 3, and -1+2^3 is
// 7. In the last one the third value is absent, so 4+2*0 gives 4.
TEST(FormulaStock, ComputesOverTheValuesOfTheBreakdown) {
  struct Caso {
    const char* formula;
    int propiedades;
    std::vector<std::string> valores;
    double esperado;
  } casos[] = {
      {"p1*p2/1000", 2, {"250", "4"}, 1},
      {"p1*p2/1000", 2, {"500", "6"}, 3},
      {"P1*2", 1, {"1.5"}, 3},
      {"p1*2", 1, {"1,5"}, 3},
      {"p1*2", 1, {" 2 "}, 4},
      {"-p1+2^3", 1, {"1"}, 7},
      {"p2*2", 2, {"M", "3"}, 6},  // a value the formula does not use may be text
      {"", 3, {}, 1},
      {"sgn(p1)+sign(p1)", 1, {"-3"}, -2},
      {"abs(p1)+sqrt(16)", 1, {"-3"}, 7},
      {"ln(exp(2))", 0, {}, 2},
      {"tg(0)+sin(0)+cos(0)", 0, {}, 1},
      {"ctg(1)*tg(1)", 0, {}, 1},
      {"arcsin(1)*2-arccos(-1)", 0, {}, 0},
      {"arctg(1)*4-arcctg(1)*4", 0, {}, 0},
      {"sh(0)+ch(0)+th(0)", 0, {}, 1},
      {"cth(1)*th(1)", 0, {}, 1},
      {"heaviside(p1)+h(0)", 1, {"-1"}, 1},
      // A value the formula uses that is no number, or that the breakdown lacks, counts as 0.
      {"p1*2+1", 1, {"dos"}, 1},
      {"p1*2+1", 1, {"1.000,5"}, 1},
      {"p1*2+1", 1, {""}, 1},
      {"p1+p2*p3", 3, {"4", "2"}, 4},
  };
  for (const auto& c : casos)
    EXPECT_NEAR(CalcularFormulaStock(c.formula, c.propiedades, c.valores), c.esperado, 1e-12) << c.formula;
}

// Bad values count as 0, but a bad formula or a result that is not finite throws. "uno" shows both
// rules at work: it becomes 0, and 1/0 then fails. p4 is refused although four values are passed,
// since the number of properties sets the limit.
TEST(FormulaStock, WhatCannotBeComputedIsAnErrorNotAZero) {
  struct Caso {
    const char* que;
    const char* formula;
    int propiedades;
    std::vector<std::string> valores;
  } casos[] = {
      {"formula that does not parse", "p1*", 1, {"2"}},
      {"unknown function", "foo(p1)", 1, {"2"}},
      {"variable beyond the properties", "p4", 3, {"1", "2", "3", "4"}},
      {"no finite result", "1/p1", 1, {"0"}},
      {"no finite result from a value that is no number", "1/p1", 1, {"uno"}},
  };
  for (const auto& c : casos)
    EXPECT_THROW(CalcularFormulaStock(c.formula, c.propiedades, c.valores), EFormulaStock) << c.que;
}

class Desglose : public DesglosesTest {
 protected:
  // A red size M T-shirt, breakdown 3, with stock in both warehouses and two barcodes.
  void Camiseta(TDesglose& d) {
    // The article is linked first, as the breakdown's rows carry its code. Code 3 is set by hand
    // and is the one the queries below look for.
    d.Articulo = &camiseta;
    d.SetCodigo(3);
    d.TARIFA1 = 12.5;
    d.TARIFA2S = 11;
    d.FACTOR = 1;
    d.MARGENT1 = 30;
    d.IMAGEN = "rojo-m.png";
    d.FECHACAD = TDateTime::FromParts(2027, 3, 31);
    d.AddValor("COLOR", "ROJO", "Rojo", "Color");
    d.AddValor("TALLA", "M", "Mediana", "Talla");
    d.AddStock("001", 10, 2, 20);
    d.AddStock("002", 4);
    d.AddCodigoBarras("8400000000031", "EAN13");
    // The apostrophe checks that a barcode is stored as it is, whatever characters it has.
    d.AddCodigoBarras("A'1");
  }
};

TEST_F(Desglose, InsertWritesRowValuesStockAndBarcodes) {
  TDesglose d;
  Camiseta(d);
  // Both flags are raised beforehand so that finding them down afterwards proves Insert lowered
  // them.
  d.SetNuevo(true);
  d.SetModificado(true);
  ASSERT_EQ(d.Insert(s), 1);
  EXPECT_FLAGS(d, false, false, false);
  EXPECT_EQ(Ver("SELECT DESGLOSE_, TARIFA1, TARIFA2S, MARGENT1, IMAGEN, FECHACAD, VISIBLE FROM DESGLOSE"),
            "3|12.5|11|30|rojo-m.png|31/03/2027|1;");
  EXPECT_EQ(Ver("SELECT PROPIEDAD_, VALOR_ FROM DESG_PROP_VAL WHERE DESGLOSE_=3 ORDER BY 1"),
            "COLOR|ROJO;TALLA|M;");
  // Warehouse 002 was added without limits, so its minimum and maximum are stored as 0.
  EXPECT_EQ(Ver("SELECT ALMACEN_, STOCK, EXMIN, EXMAX FROM DESG_ALMACEN ORDER BY 1"),
            "001|10|2|20;002|4|0|0;");
  EXPECT_EQ(Ver("SELECT CODIGO_, ARTICULO_, DESGLOSE_, IVA_ FROM CODIGOBARRAS ORDER BY 1"),
            "8400000000031|CAMI|3|<null>;A'1|CAMI|3|<null>;");
  EXPECT_TRUE(d.Exists(q));
}

// Update brings the stored stock rows and barcodes in line with the lists in memory: entries gone
// from a list lose their row, new ones gain one, and kept ones get their limits rewritten. The
// quantity in stock is left out, so 10 stays although the entry says 99.
TEST_F(Desglose, UpdateReconcilesStockRowsAndBarcodes) {
  TDesglose d;
  Camiseta(d);
  d.Insert(s);
  d.Stocks.erase(d.Stocks.begin() + 1);  // no longer kept in the cellar
  d.Stocks[0]->STOCK = 99;               // the stored stock is not rewritten by an update
  d.Stocks[0]->EXMAX = 30;
  d.CodigosBarras.erase(d.CodigosBarras.begin() + 1);
  d.AddCodigoBarras("8400000000048");
  d.TARIFA1 = 13;
  ASSERT_EQ(d.Update(s), 1);
  EXPECT_FLAGS(d, false, false, true);
  EXPECT_EQ(Ver("SELECT ALMACEN_, STOCK, EXMAX FROM DESG_ALMACEN"), "001|10|30;");
  EXPECT_EQ(Ver("SELECT CODIGO_ FROM CODIGOBARRAS ORDER BY 1"), "8400000000031;8400000000048;");
  EXPECT_EQ(Ver("SELECT TARIFA1 FROM DESGLOSE"), "13;");
  // Empty lists count as "none", so the update deletes every stock row and barcode of the
  // breakdown. The property values are not part of this matching.
  d.ClearStock();
  d.ClearCodigosBarras();
  d.Update(s);
  EXPECT_EQ(Ver("SELECT COUNT(*) FROM DESG_ALMACEN"), "0;");
  EXPECT_EQ(Ver("SELECT COUNT(*) FROM CODIGOBARRAS"), "0;");
  EXPECT_EQ(Ver("SELECT COUNT(*) FROM DESG_PROP_VAL"), "2;") << "the values stay";
}

// The code stays with the article that had it, and the insert does not fail on the clash. The
// single row returned shows that no second one was added.
TEST_F(Desglose, ABarcodeThatStandsForAnotherArticleIsLeftThere) {
  tdb.Exec("INSERT INTO CODIGOBARRAS (CODIGO_, ARTICULO_, DESGLOSE_) VALUES ('8400000000031', 'OTRO', 0)");
  TDesglose d;
  Camiseta(d);
  d.Insert(s);
  EXPECT_EQ(Ver("SELECT ARTICULO_ FROM CODIGOBARRAS WHERE CODIGO_='8400000000031'"), "OTRO;");
}

// One property with values typed at the sale is enough to skip all writing, the stock and barcodes
// included. Insert returns 0, yet still lowers the flags, so the breakdown does not look pending.
TEST_F(Desglose, VariableValuesAreNeverStored) {
  TDesglose d;
  d.Articulo = &queso;
  d.AddValor("PESO", "250", "250").Propiedad->SetValoresVariables(true);
  d.AddStock("001", 5);
  d.AddCodigoBarras("999");
  d.SetModificado(true);
  EXPECT_EQ(d.Insert(s), 0);
  EXPECT_FLAGS(d, false, false, false);
  // Adds up the rows of the four tables in one query. RDB$DATABASE is Firebird's one-row system
  // table, used here to select a plain expression.
  EXPECT_EQ(Ver("SELECT (SELECT COUNT(*) FROM DESGLOSE) + (SELECT COUNT(*) FROM DESG_PROP_VAL) + "
                "(SELECT COUNT(*) FROM DESG_ALMACEN) + (SELECT COUNT(*) FROM CODIGOBARRAS) FROM RDB$DATABASE"),
            "0;");
}

// The article decides which of the two amounts is written. With a percentage on the article the
// breakdown's 7 goes in and its 0.4 does not; with only a fixed amount it is the reverse; with
// neither, both are stored as 0.
TEST_F(Desglose, ExtraTaxColumnsFollowTheArticlesKindOfTax) {
  struct Caso {
    double porTasaArticulo, impTasaArticulo;
    const char* fila;
  } casos[] = {{5, 0.3, "7|0;"}, {0, 0.3, "0|0.4;"}, {0, 0, "0|0;"}};
  for (const auto& c : casos) {
    camiseta.SetPorTasa(c.porTasaArticulo);
    camiseta.SetImpTasa(c.impTasaArticulo);
    s.Close();
    // Each case inserts again and the query has no filter, so the previous row must go first.
    s.SetSql("DELETE FROM DESGLOSE");
    s.ExecQuery();
    TDesglose d;
    d.Articulo = &camiseta;
    d.SetPorTasa(7);
    d.SetImpTasa(0.4);
    d.Insert(s);
    EXPECT_EQ(Ver("SELECT PORTASA, IMPTASA FROM DESGLOSE"), c.fila) << c.porTasaArticulo;
  }
}

TEST_F(Desglose, AnExpiryDateWithoutAWholeDayIsNone) {
  TDesglose d;
  d.Articulo = &camiseta;
  // Half a day and no whole one: a time without a date, which is stored as null.
  d.FECHACAD = TDateTime(0.5);
  d.AddValor("COLOR", "ROJO", "Rojo");
  d.Insert(s);
  EXPECT_EQ(Ver("SELECT FECHACAD FROM DESGLOSE"), "<null>;");
  EXPECT_EQ(d.GetDescripcion(), "Color: Rojo") << "named by the article's property";
}

// Values are joined by commas, each preceded by its property's name when there is one; LOTE has no
// name here and no article to take it from, so L7 stands alone. The date follows the last value
// after a space. GetDescripcionValores gives the same text without the names.
TEST_F(Desglose, DescriptionNamesEachPropertyAndTheExpiryDate) {
  TDesglose d;
  EXPECT_EQ(d.GetDescripcion(), "");
  d.FECHACAD = TDateTime::FromParts(2026, 1, 5);
  EXPECT_EQ(d.GetDescripcion(), "") << "no values, no text even with a date";
  d.AddValor("COLOR", "ROJO", "Rojo", "Color");
  d.AddValor("TALLA", "M", "Mediana", "Talla");
  d.AddValor("LOTE", "L7", "L7");
  EXPECT_EQ(d.GetDescripcion(), "Color: Rojo, Talla: Mediana, L7 05/01/2026");
  EXPECT_EQ(d.GetDescripcionValores(), "Rojo, Mediana, L7 05/01/2026");
}

TEST_F(Desglose, ComparisonLeavesOutMarginsPurchaseFactorExpiryAndVisibility) {
  TDesglose a, b;
  Camiseta(a);
  b.Assign(a);
  EXPECT_TRUE(b.CodigosBarras.empty()) << "barcodes are not copied";
  EXPECT_EQ(b.Stocks.size(), 2u);
  // The copied stock entries must point back at their new owner; still pointing at a, they would
  // dangle once a is gone.
  EXPECT_EQ(b.Stocks[0]->Desglose, &b);
  b.MARGENT1 = 1;
  b.FACTORCOMPRA = 6;
  b.FECHACAD = TDateTime();
  b.VISIBLE = false;
  EXPECT_TRUE(a.EsIgual(&b));
  // The value with index 1 is the size. Changing its code from M to L is what tells the two apart,
  // after four other changes did not.
  b.Valores[1]->SetValor("L");
  EXPECT_TRUE(a.EsDistinto(&b));
  EXPECT_TRUE(a.EsDistinto(nullptr));
}

// ActualizarStock subtracts the quantity sold, so -2 is a return and takes 10 to 12. It needs the
// warehouse's entry to be loaded and gives false otherwise. For an article that does not affect
// stock it gives true and moves nothing.
TEST_F(Desglose, FixedValuesMoveTheirOwnStockRow) {
  TDesglose d;
  Camiseta(d);
  d.Insert(s);
  d.ClearStock();
  EXPECT_FALSE(d.ActualizarStock(s, bar, 1)) << "no entry loaded for the warehouse";
  ASSERT_EQ(d.LoadStock(q), 2);
  EXPECT_TRUE(d.ActualizarStock(s, bar, -2));
  EXPECT_EQ(Ver("SELECT STOCK FROM DESG_ALMACEN WHERE ALMACEN_='001'"), "12;");
  // The row in the database is now 12. The entry in memory is not refreshed, so reload it before
  // relying on its quantity.
  EXPECT_EQ(d.Stocks[d.IndexOfStock(bar)]->STOCK, 10) << "the entry keeps what was loaded";
  camiseta.SetAfectaStock(false);
  EXPECT_TRUE(d.ActualizarStock(s, bar, 5));
  EXPECT_EQ(Ver("SELECT STOCK FROM DESG_ALMACEN WHERE ALMACEN_='001'"), "12;");
}

// The factor is 500*6/1000 = 3, so selling 3 takes 9 from the article's 100 and leaves 91. A
// warehouse without a row for the article gives false, and no row is created. The warehouse object
// ends with no article attached, even after an exception.
TEST_F(Desglose, VariableValuesMoveTheArticlesStockByTheFormula) {
  TDesglose d;
  d.Articulo = &queso;
  d.AddValor("PESO", "500", "500").Propiedad->SetValoresVariables(true);
  d.AddValor("PIEZAS", "6", "6").Propiedad->SetValoresVariables(true);
  EXPECT_DOUBLE_EQ(d.CalcFactorStock(), 3);
  EXPECT_TRUE(d.ActualizarStock(s, bar, 3));
  EXPECT_EQ(Ver("SELECT STOCK FROM ARTALMACEN WHERE ALMACEN_='001'"), "91;");
  EXPECT_EQ(bar.Articulo, nullptr);
  EXPECT_FALSE(d.ActualizarStock(s, bodega, 3)) << "no stock row of the article there";
  EXPECT_EQ(Ver("SELECT COUNT(*) FROM ARTALMACEN"), "1;");

  // A weight that is no number counts as 0: the sale moves no stock and nothing is reported.
  d.Valores[0]->SetDescripcion("medio kilo");
  EXPECT_DOUBLE_EQ(d.CalcFactorStock(), 0);
  EXPECT_TRUE(d.ActualizarStock(s, bar, 3));
  EXPECT_EQ(Ver("SELECT STOCK FROM ARTALMACEN WHERE ALMACEN_='001'"), "91;") << "nothing moved";
  EXPECT_EQ(bar.Articulo, nullptr);
  // A formula that cannot be computed moves nothing either, and says so.
  queso.formulastock = "p1/p1";
  EXPECT_THROW(d.ActualizarStock(s, bar, 3), EFormulaStock);
  EXPECT_EQ(Ver("SELECT STOCK FROM ARTALMACEN WHERE ALMACEN_='001'"), "91;");
  EXPECT_EQ(bar.Articulo, nullptr);
}

// A text value such as S does no harm here: with no formula to use it, the factor is 1.
TEST_F(Desglose, WithoutAFormulaTheQuantityMovesUnchanged) {
  TDesglose d;
  d.Articulo = &camiseta;
  d.AddValor("TALLA", "S", "Pequeña");
  EXPECT_DOUBLE_EQ(d.CalcFactorStock(), 1.0);
}

}  // namespace
