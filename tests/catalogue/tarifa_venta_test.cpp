/*
 * Saves and reads sales tariffs with their lines, and checks what each line stores for its
 * article, VAT, dates and breakdown. The Linea helper puts rows straight into the table, Leida
 * reads a tariff back through the class, and Ver shows what a save left behind. Saving writes the
 * list of lines anew, so many tests compare the whole table after Insert or Update. Lines reach
 * the tariff's code through a pointer to their tariff, and they own their article, so copies are
 * checked for both.
 */
#include "catalogue/tarifa_venta.h"

#include <gtest/gtest.h>

#include <memory>

#include "catalogue/articulo.h"
#include "catalogue/conjunto_desgloses.h"
#include "catalogue/desgloses_fixture.h"
#include "catalogue/familia.h"
#include "catalogue/iva.h"
#include "catalogue/sub_familia.h"
#include "purchasing/proveedor.h"

namespace {

// Tariff 5, "Socios", as a customer's TABLA_DTOS names it.
class TarifaVenta : public DesglosesTest {
 protected:
  // The base class prepares its own data first; this adds the VAT rate 21 and the tariff 5 that
  // Linea writes into its rows.
  void SetUp() override {
    DesglosesTest::SetUp();
    tdb.Exec("INSERT INTO IVA (IVA_, IVA, REC) VALUES (21, 21, 5.2);"
             "INSERT INTO TARIFAVENTA (TARIFA_, DESCTARIFA) VALUES (5, 'Socios');");
  }
  // Goes round the tariff class, so a test can store line numbers with gaps or a breakdown that
  // does not exist. The statement `s` is shared with the tests and is closed before it gets a new
  // text.
  void Linea(int numlin, const char* articulo, int desglose, double ptv) {
    s.Close();
    s.SetSql("INSERT INTO TARIFASVENTA (TARIFA_, NUMLIN_, ARTICULO_, PTV, DESGLOSE_, PERIODOACTIVO, "
             "IVA_) VALUES (5, :N, :A, :P, :D, 'S', 21)");
    s.ParamByName("N").SetInteger(numlin);
    s.ParamByName("A").SetString(articulo);
    s.ParamByName("P").SetDouble(ptv);
    s.ParamByName("D").SetInteger(desglose);
    s.ExecQuery();
  }
  // The result of Select is not checked, so a code that is not stored gives back a tariff without
  // lines.
  std::unique_ptr<TTarifaVenta> Leida(int codigo = 5) {
    auto t = std::make_unique<TTarifaVenta>();
    t->SetCodigo(codigo);
    t->Select(q);
    return t;
  }
};

TEST_F(TarifaVenta, ATariffWithoutLines) {
  TTarifaVenta t;
  t.SetCodigo(5);
  // A tariff without lines still gives 1; with two lines the next test gets 2 from the same call.
  EXPECT_EQ(t.Select(q), 1);
  EXPECT_EQ(t.DESCTARIFA, "Socios");
  EXPECT_TRUE(t.Lineas.empty());
  EXPECT_FLAGS(t, false, false, true);
  EXPECT_TRUE(t.Exists(q));
  t.SetCodigo(6);
  EXPECT_FALSE(t.Exists(q));
  EXPECT_EQ(t.TARIFA_, 6);
}

TEST_F(TarifaVenta, SavingRewritesTheLinesNumberedFromZero) {
  // The rows are stored as 7 and then 3 but read by line number, so CAFE comes first. The save
  // renumbers them 0 and 1, and the added line becomes 2.
  Linea(7, "AGUA", 0, 1.2);
  Linea(3, "CAFE", 0, 1.1);
  TTarifaVenta t;
  t.SetCodigo(5);
  ASSERT_EQ(t.Select(q), 2);
  ASSERT_EQ(t.Lineas.size(), 2u);
  EXPECT_EQ(t.GetLinea(0)->Articulo->articulo_, "CAFE");
  EXPECT_EQ(t.GetLinea(0)->NUMLIN_, 3);
  EXPECT_TRUE(t.GetLinea(0)->PERIODOACTIVO);
  EXPECT_EQ(t.GetLinea(0)->Iva->IVA, 21);
  t.AddLinea()->PTV = 2;
  t.DESCTARIFA = "Socios 2027";
  ASSERT_EQ(t.Update(s), 1);
  EXPECT_EQ(Ver("SELECT NUMLIN_, ARTICULO_, PTV FROM TARIFASVENTA ORDER BY NUMLIN_"),
            "0|CAFE|1.1;1|AGUA|1.2;2|<null>|2;");
  EXPECT_EQ(Ver("SELECT DESCTARIFA FROM TARIFAVENTA"), "Socios 2027;");
}

TEST_F(TarifaVenta, EmptyCodesNoVatAndNoDatesAreNull) {
  TTarifaVenta t;
  t.SetCodigo(8);
  // Both pointers are used after another AddLinea and `sinNada` even after the Insert, so a tariff
  // must keep its lines at fixed addresses.
  TLineaTarifaVenta* sinNada = t.AddLinea();
  TLineaTarifaVenta* conIvaCero = t.AddLinea();
  // A VAT code of 0 is stored as NULL, just like that of the line where no code was set.
  conIvaCero->Iva->SetCodigo(0);
  conIvaCero->Familia->SetCodigo("BEB");
  conIvaCero->SubFamilia->SetCodigo("REFR");
  const TDateTime antes = TDateTime::Now();
  ASSERT_EQ(t.Insert(s), 1);
  EXPECT_EQ(Ver("SELECT ARTICULO_, FAMILIA_, SUBFAMILIA_, IVA_, FECHAINICIAL, FECHAFINAL, DESGLOSE_ "
                "FROM TARIFASVENTA ORDER BY NUMLIN_"),
            "<null>|<null>|<null>|<null>|<null>|<null>|0;<null>|BEB|REFR|<null>|<null>|<null>|0;");
  auto leida = Leida(8);
  // A TDateTime counts days, so 1.0 / 86400 is one second of leeway.
  EXPECT_GE(leida->GetLinea(0)->FECHAALTA.value, antes.value - 1.0 / 86400) << "added now";
  EXPECT_FALSE(sinNada->Nuevo);
}

TEST_F(TarifaVenta, DatesAreStoredAsTheyAre) {
  TTarifaVenta t;
  t.SetCodigo(9);
  TLineaTarifaVenta* l = t.AddLinea();
  l->FECHAALTA = TDateTime::FromParts(2026, 12, 1, 17, 30);
  // The two validity dates keep their time of day, down to the second in the final one, while the
  // 17:30 of FECHAALTA is lost.
  l->FECHAINICIAL = TDateTime::FromParts(2027, 1, 1, 8, 0);
  l->FECHAFINAL = TDateTime::FromParts(2027, 1, 31, 23, 59, 59);
  t.Insert(s);
  auto leida = Leida(9);
  EXPECT_EQ(leida->GetLinea(0)->FECHAALTA, TDateTime::FromParts(2026, 12, 1)) << "the day added";
  EXPECT_EQ(leida->GetLinea(0)->FECHAINICIAL, l->FECHAINICIAL);
  EXPECT_EQ(leida->GetLinea(0)->FECHAFINAL, l->FECHAFINAL);
}

TEST_F(TarifaVenta, TheStoredBreakdownSurvivesASave) {
  {
    TDesglose d;
    d.Articulo = &camiseta;
    d.SetCodigo(4);
    d.AddValor("COLOR", "AZUL", "Azul");
    d.AddValor("TALLA", "M", "Mediana");
    d.Insert(s);
  }
  Linea(0, "CAMI", 4, 9.5);
  Linea(1, "AGUA", 1, 1);  // an article without breakdowns
  Linea(2, "AGUA", 3, 1);  // a breakdown that does not exist
  auto t = Leida();
  EXPECT_EQ(t->GetLinea(0)->Articulo->Desgloses->GetCodigoSeleccionado(), 4);
  EXPECT_EQ(t->GetLinea(0)->Articulo->Desgloses->GetSeleccionado()->GetDescripcion(), "Color: Azul, Talla: Mediana");
  EXPECT_EQ(t->GetLinea(1)->Articulo->Desgloses->Count(), 1);
  EXPECT_EQ(t->GetLinea(1)->Articulo->Desgloses->GetCodigoSeleccionado(), 1);
  // No breakdown of AGUA has code 3, so nothing is selected and the save turns that 3 into 0. Code
  // 1 on the same article does find a selection and is kept.
  EXPECT_EQ(t->GetLinea(2)->Articulo->Desgloses->GetSeleccionado(), nullptr);
  t->Update(s);
  EXPECT_EQ(Ver("SELECT DESGLOSE_ FROM TARIFASVENTA ORDER BY NUMLIN_"), "4;1;0;");
}

TEST_F(TarifaVenta, ACopysLinesBelongToTheCopy) {
  Linea(0, "CAMI", 0, 9.5);
  auto origen = Leida();
  TTarifaVenta copia;
  copia.Assign(*origen);
  // The code changes after the lines were copied, yet they are stored under 12, because each line
  // takes the code from the tariff it points to.
  copia.SetCodigo(12);
  EXPECT_EQ(copia.GetLinea(0)->Tarifa, &copia);
  EXPECT_EQ(copia.GetLinea(0)->Articulo->articulo_, "CAMI");
  EXPECT_EQ(copia.GetLinea(0)->Iva->IVA_, 21);
  copia.Insert(s);
  EXPECT_EQ(Ver("SELECT TARIFA_, ARTICULO_, PTV FROM TARIFASVENTA ORDER BY TARIFA_"),
            "5|CAMI|9.5;12|CAMI|9.5;");
}

TEST_F(TarifaVenta, DeleteRemovesTheTariffAndLeavesItsLines) {
  Linea(0, "CAMI", 0, 9.5);
  Linea(1, "AGUA", 0, 1);
  TTarifaVenta t;
  t.SetCodigo(5);
  // The code is enough: the tariff was not loaded first.
  EXPECT_EQ(t.Delete(s), 1);
  EXPECT_FLAGS(t, false, false, false);
  EXPECT_EQ(Ver("SELECT COUNT(*) FROM TARIFASVENTA"), "2;");
  EXPECT_EQ(Ver("SELECT COUNT(*) FROM TARIFAVENTA"), "0;");
  // A new tariff of the same key starts from its own lines only.
  TTarifaVenta nueva;
  nueva.SetCodigo(5);
  nueva.AddLinea()->Articulo->SetCodigo("CAFE");
  ASSERT_EQ(nueva.Insert(s), 1);
  EXPECT_EQ(Ver("SELECT ARTICULO_ FROM TARIFASVENTA"), "CAFE;");
}

TEST_F(TarifaVenta, NextCodeIsTheFirstFreeNumber) {
  TTarifaVenta t;
  // Tariff 5 is already stored, so the answer is the lowest gap and not the highest code plus one.
  EXPECT_EQ(t.GetNextCode(q).ToInt(), 1);
  tdb.Exec("INSERT INTO TARIFAVENTA (TARIFA_, DESCTARIFA) VALUES (1, 'General')");
  EXPECT_EQ(t.GetNextCode(q).ToInt(), 2);
}

// A line's article comes with the objects it borrows, its usual supplier among them, so the
// supplier read with it or copied from another line has somewhere to go.
TEST_F(TarifaVenta, ALinesArticleHoldsItsOwnSupplier) {
  TLineaTarifaVenta a, b;
  ASSERT_NE(a.Articulo->Proveedor, nullptr);
  EXPECT_NE(a.Articulo->Proveedor, b.Articulo->Proveedor);
  a.Articulo->Proveedor->PROVEEDOR_ = "P01";
  // The supplier's code is copied into the supplier that `b` already owns; sharing the pointer
  // would leave two articles with the same object.
  b.Assign(a);
  EXPECT_EQ(b.Articulo->CodigoProveedor(), "P01");
  EXPECT_NE(b.Articulo->Proveedor, a.Articulo->Proveedor);
}

}  // namespace
