/*
 * Checks levies and the two VAT rates that each one owns, one for sales and one for purchases. The
 * tests follow the VAT keys from the object to the table and back, where a key of 0 or less is
 * stored as NULL. A row of TASAS alone brings the keys, while a joined row brings the percentages
 * too.
 */
#include "catalogue/tasa.h"

#include "catalogo_fixture.h"
#include "platform/db/error.h"

namespace {

using TasaTest = CatalogoTest;

TEST_F(TasaTest, NewLevyWritesNullVatKeys) {
  TTasa t;
  EXPECT_EQ(t.TASA_, 0);
  EXPECT_EQ(t.NOMBRE_TASA, "");
  // A new levy starts with both keys at -1 and Clear sets them to 0; the two forms are stored
  // alike, as NULL.
  EXPECT_EQ(t.IvaVenta->IVA_, -1);
  EXPECT_EQ(t.IvaCompra->IVA_, -1);
  EXPECT_FLAGS(t, true, false, false);
  EXPECT_EQ(t.NombreEntidad, "Tasa");
  EXPECT_EQ(t.CodigoEntidad, "TASA");
  t.SetCodigo(1);
  EXPECT_EQ(t.Insert(s), 1);
  EXPECT_FLAGS(t, false, false, false);
  EXPECT_EQ(Ver("SELECT * FROM TASAS"), "1||<null>|<null>|0|0|N||;");

  // After Clear the VAT keys are 0: still NULL.
  TTasa c;
  c.IvaVenta->SetCodigo(3);
  c.Clear();
  EXPECT_EQ(c.IvaVenta->IVA_, 0);
  EXPECT_EQ(c.IvaCompra->IVA_, 0);
  c.SetCodigo(2);
  c.Insert(s);
  EXPECT_EQ(Ver("SELECT IVAVENTA_TASA_, IVACOMPRA_TASA_ FROM TASAS WHERE TASA_ = 2"), "<null>|<null>;");
}

TEST_F(TasaTest, RoundTripKeepsVatKeysButNotTheirPercentages) {
  TTasa t;
  t.SetCodigo(4);
  t.NOMBRE_TASA = "Ecotasa";
  t.PORCENTAJE_TASA = 1.5;
  t.IMPORTE_TASA = 0.25;
  t.TASA_INCLUIDA = true;
  t.CCVENTA_TASA = "7000001";
  t.CCCOMPRA_TASA = "6000001";
  t.IvaVenta->SetCodigo(7);
  t.IvaCompra->SetCodigo(8);
  EXPECT_EQ(t.Insert(s), 1);
  EXPECT_EQ(Ver("SELECT * FROM TASAS"), "4|Ecotasa|7|8|1.5|0.25|S|7000001|6000001;");

  TTasa r;
  r.SetCodigo(4);
  // A mark that shows whether Select touches the percentage: the key becomes 7 and the 99 stays.
  r.IvaVenta->SetIva(99);
  ASSERT_EQ(r.Select(q), 1);
  EXPECT_FLAGS(r, false, false, true);
  EXPECT_EQ(r.GetDescripcion(), "Ecotasa");
  EXPECT_EQ(r.IvaVenta->IVA_, 7);
  EXPECT_EQ(r.IvaCompra->IVA_, 8);
  EXPECT_EQ(r.IvaVenta->IVA, 99);  // a row of TASAS carries no percentages
  EXPECT_TRUE(r.TASA_INCLUIDA);
  EXPECT_EQ(r.IMPORTE_TASA, 0.25);
  EXPECT_EQ(r.CCCOMPRA_TASA, "6000001");

  r.TASA_INCLUIDA = false;
  // Going back to -1 takes the stored 8 away and leaves NULL.
  r.IvaCompra->SetCodigo(-1);
  r.NOMBRE_TASA = "Tasa envases";
  EXPECT_EQ(r.Update(s), 1);
  EXPECT_FLAGS(r, false, false, false);
  EXPECT_EQ(Ver("SELECT NOMBRE_TASA, IVAVENTA_TASA_, IVACOMPRA_TASA_, TASA_INCLUIDA FROM TASAS"),
            "Tasa envases|7|<null>|N;");

  EXPECT_EQ(r.Delete(s), 1);
  EXPECT_FLAGS(r, false, false, true);
  EXPECT_EQ(Ver("SELECT * FROM TASAS"), "");
}

TEST_F(TasaTest, IncludedIsTrueOnlyForCapitalS) {
  tdb.Exec(
      "INSERT INTO TASAS (TASA_, TASA_INCLUIDA) VALUES (1, 'S');"
      "INSERT INTO TASAS (TASA_, TASA_INCLUIDA) VALUES (2, 's');"
      "INSERT INTO TASAS (TASA_, TASA_INCLUIDA) VALUES (3, '');"
      "INSERT INTO TASAS (TASA_, TASA_INCLUIDA) VALUES (4, NULL);");
  // Just row 1 holds the capital letter; small "s", the empty text and NULL all load as false.
  for (int k = 1; k <= 4; ++k) {
    TTasa t;
    t.SetCodigo(k);
    ASSERT_EQ(t.Select(q), 1);
    EXPECT_EQ(t.TASA_INCLUIDA, k == 1) << k;
  }
}

// The article's row joins the levy and both its VAT rates, whose columns arrive as IVA2/REC2
// (purchase) and IVA3/REC3 (sale).
TEST_F(TasaTest, LoadsBothVatRatesFromTheArticlesJoinedRow) {
  tdb.Exec(
      "INSERT INTO IVA VALUES (1, 21, 5.2); INSERT INTO IVA VALUES (2, 10, 1.4);"
      "INSERT INTO IVA VALUES (3, 4, 0.5);"
      "INSERT INTO TASAS VALUES (5, 'Ecotasa', 3, 2, 2, 0.1, 'S', 'V', 'C');");
  q.SetSql(
      "SELECT I.*, IC.*, T.*, ICT.*, IVT.* FROM IVA I JOIN IVA IC ON IC.IVA_ = 1 "
      "JOIN TASAS T ON T.TASA_ = 5 LEFT OUTER JOIN IVA ICT ON ICT.IVA_ = T.IVACOMPRA_TASA_ "
      "LEFT OUTER JOIN IVA IVT ON IVT.IVA_ = T.IVAVENTA_TASA_ WHERE I.IVA_ = 1");
  q.Open();
  TTasa t;
  t.LoadFromDataSet(q);
  EXPECT_EQ(t.TASA_, 5);
  EXPECT_EQ(t.IvaVenta->IVA_, 3);
  EXPECT_EQ(t.IvaVenta->IVA, 4);
  EXPECT_EQ(t.IvaVenta->REC, 0.5);
  EXPECT_EQ(t.IvaCompra->IVA_, 2);
  EXPECT_EQ(t.IvaCompra->IVA, 10);
  EXPECT_EQ(t.IvaCompra->REC, 1.4);
  EXPECT_TRUE(t.IvaVenta->Cargado);

  q.Close();
  q.SetSql("SELECT NOMBRE_TASA FROM TASAS");
  q.Open();
  EXPECT_THROW(TTasa().LoadFromDataSet(q), db::Error);  // the key column is required
}

TEST_F(TasaTest, AssignMakesAnIndependentCopy) {
  TTasa a;
  a.SetCodigo(3);
  a.NOMBRE_TASA = "Tasa";
  a.PORCENTAJE_TASA = 2;
  a.IvaVenta->SetCodigo(7);
  a.IvaVenta->SetIva(21);
  a.IvaCompra->SetCodigo(8);
  a.IvaCompra->SetRec(1.4);
  TTasa b;
  b.Assign(a);
  EXPECT_EQ(b.IvaVenta->IVA_, 7);
  EXPECT_EQ(b.IvaVenta->IVA, 21);
  EXPECT_EQ(b.IvaCompra->IVA_, 8);
  EXPECT_EQ(b.IvaCompra->REC, 1.4);
  EXPECT_NE(b.IvaVenta.get(), a.IvaVenta.get());
  // Changed after the copy, so a shared VAT object would show as 1 in `b`.
  a.IvaVenta->SetCodigo(1);
  EXPECT_EQ(b.IvaVenta->IVA_, 7);
  EXPECT_EQ(b.NOMBRE_TASA, "Tasa");
  EXPECT_EQ(b.PORCENTAJE_TASA, 2);
}

TEST_F(TasaTest, NextCodeIsSequential) {
  // With 1, 2 and 4 taken the next code is 3, the first gap.
  tdb.Exec("INSERT INTO TASAS (TASA_) VALUES (1); INSERT INTO TASAS (TASA_) VALUES (2);"
           "INSERT INTO TASAS (TASA_) VALUES (4);");
  EXPECT_EQ(TTasa().GetNextCode(q), Variant(3));
}

}  // namespace
