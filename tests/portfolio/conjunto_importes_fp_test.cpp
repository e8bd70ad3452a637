/*
 * Checks a set of payment amounts, each pairing a copied payment method with a sum, both in memory
 * and stored with a document. Adding an item also raises a running total, which SetTotal can
 * overwrite and which Assign and Load work out anew from the items. Insert, Load and Delete take a
 * table descriptor, so the same steps serve tickets, invoices and till movements. A loaded item
 * joins the text and account saved with the document to the method's current terms in FORMAPAGO.
 */
#include "portfolio/conjunto_importes_fp.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/db/query.h"
#include "portfolio/forma_pago.h"
#include "support/test_database.h"

using testing_support::TestDatabase;

namespace {

// A payment method as the caller holds it; the set must copy it.
struct Metodo {
  Metodo(int codigo, const char* descripcion, const char* cuenta = "") {
    f.FORMAPAGO_ = static_cast<int16_t>(codigo);
    f.DESCRIPCION = descripcion;
    f.CTACONTABLE = cuenta;
  }
  // Lets a Metodo be passed wherever a payment method is expected, even as a temporary that is
  // gone once the call ends.
  operator const TFormaPago&() const { return f; }
  TFormaPago f;
};

TEST(ConjuntoImportesFP, AmountsKeepTheirOrderAndAddUp) {
  TConjuntoImportesFP set;
  EXPECT_EQ(set.GetCount(), 0);
  EXPECT_EQ(set.GetTotal(), 0);
  set.Clear();
  EXPECT_EQ(set.GetCount(), 0);

  Metodo bizum(1, "Bizum"), cheque(3, "Cheque restaurante");
  set.AddImporte(bizum, 10.50);
  set.AddImporte(cheque, 4.25);
  set.AddImporte(bizum, 0);   // two items of one method stay two items
  set.AddImporte(cheque, -1);  // refunds are taken as given
  ASSERT_EQ(set.GetCount(), 4);
  EXPECT_EQ(set.GetItem(0).FormaPago->GetCodigo(), 1);
  EXPECT_EQ(set.GetItem(1).FormaPago->GetDescripcion(), "Cheque restaurante");
  EXPECT_DOUBLE_EQ(set.GetItem(1).Importe, 4.25);
  // 10.50 + 4.25 + 0 - 1 = 13.75.
  EXPECT_DOUBLE_EQ(set.GetTotal(), 13.75);
  // Four items make 0 to 3 the valid indexes; the first one past the end and a negative one both
  // throw.
  EXPECT_THROW(set.GetItem(4), std::out_of_range);
  EXPECT_THROW(set.GetItem(-1), std::out_of_range);

  // The set keeps copies: the caller's method can change without touching it.
  bizum.f.DESCRIPCION = "Otro";
  EXPECT_EQ(set.GetItem(0).FormaPago->GetDescripcion(), "Bizum");
}

TEST(ConjuntoImportesFP, SetTotalOverwritesAndAssignRecomputes) {
  TConjuntoImportesFP set;
  set.AddImporte(Metodo(1, "Bizum"), 10.50);
  set.AddImporte(Metodo(3, "Cheque"), 4.25);
  // Only the total changes; the items stay. The next amount is added to that total, giving 0 + 5 =
  // 5 while the items add up to 19.75.
  set.SetTotal(0);
  EXPECT_EQ(set.GetCount(), 2);
  set.AddImporte(Metodo(4, "Transferencia"), 5);
  EXPECT_DOUBLE_EQ(set.GetTotal(), 5);

  TConjuntoImportesFP copy;
  copy.AddImporte(Metodo(9, "Anterior"), 99);
  // The earlier 99 is dropped, and the new total is 10.50 + 4.25 + 5.
  copy.Assign(set);
  ASSERT_EQ(copy.GetCount(), 3);
  EXPECT_DOUBLE_EQ(copy.GetTotal(), 19.75);  // the sum of the items, not the source's total
  // Each set has its own method objects, which is why the copy still reads "Transferencia" after
  // the source is cleared.
  EXPECT_NE(copy.GetItem(0).FormaPago.get(), set.GetItem(0).FormaPago.get());

  set.Clear();
  EXPECT_EQ(set.GetCount(), 0);
  EXPECT_EQ(set.GetTotal(), 0);
  EXPECT_EQ(copy.GetItem(2).FormaPago->GetDescripcion(), "Transferencia");
}

TEST(ConjuntoImportesFP, TillFlagIsNotCopiedButIsLoaded) {
  Metodo tarjeta(2, "Tarjeta");
  tarjeta.f.TPV = true;
  TConjuntoImportesFP set;
  set.AddImporte(tarjeta, 1);
  EXPECT_FALSE(set.GetItem(0).FormaPago->TPV);
}

class ImportesFPStored : public ::testing::Test {
 protected:
  void SetUp() override {
    // The rows differ on purpose: a till method with 2 instalments and an account, a plain method
    // with an account, and one whose account is NULL.
    tdb.Exec(
        "INSERT INTO FORMAPAGO (FORMAPAGO_, DESCRIPCION, NVENCIMIENTOS, TPV, CTACONTABLE) VALUES (1, 'Bizum', 2, 1, '5720001');"
        "INSERT INTO FORMAPAGO (FORMAPAGO_, DESCRIPCION, NVENCIMIENTOS, TPV, CTACONTABLE) VALUES (3, 'Cheque', 0, 0, '5720003');"
        "INSERT INTO FORMAPAGO (FORMAPAGO_, DESCRIPCION, NVENCIMIENTOS, TPV, CTACONTABLE) VALUES (4, 'Vale', 0, 0, NULL);");
  }
  TestDatabase tdb;
};

TEST_F(ImportesFPStored, EveryHolderTableRoundTripsInOrder) {
  // The descriptor supplies the table name and the column of the document number, so a further
  // holder table can be covered by adding it to this list.
  for (const TTablaImportesFP* t :
       {&TTablaImportesFP::Ticket, &TTablaImportesFP::Factura, &TTablaImportesFP::MovimientoCaja}) {
    db::Transaction tr(tdb.database());
    db::Statement st(tr);
    db::Query q(tr);
    TConjuntoImportesFP set;
    set.AddImporte(Metodo(3, "Cheque de empresa", "  "), 4.25);  // blank account: stored NULL
    set.AddImporte(Metodo(1, "Bizum (ticket)", "5729999"), 10.5);
    set.AddImporte(Metodo(4, "Vale"), 2);
    EXPECT_EQ(set.Insert(st, *t, 7, 120), 3) << t->Tabla;
    // Another document of the series, which the load must not pick up.
    TConjuntoImportesFP other;
    other.AddImporte(Metodo(1, "Bizum"), 99);
    other.Insert(st, *t, 7, 121);

    q.SetSql(std::string("SELECT NUMERO, CTACONTABLEFP FROM ") + t->Tabla + " WHERE " +
             t->ColumnaNumero + " = 120 ORDER BY NUMERO");
    q.Open();
    ASSERT_EQ(q.RecordCount(), 3);
    // NUMERO is the item's position counted from 0; the order of the set survives storage through
    // it.
    EXPECT_EQ(q.FieldByName("NUMERO").AsInteger(), 0);
    EXPECT_TRUE(q.FieldByName("CTACONTABLEFP").IsNull());
    q.Close();

    TConjuntoImportesFP back;
    // Something for Load to discard: the set must end with three items and 4.25 + 10.5 + 2 =
    // 16.75, without the 50.
    back.AddImporte(Metodo(9, "Resto"), 50);
    ASSERT_EQ(back.Load(q, *t, 7, 120), 3) << t->Tabla;
    ASSERT_EQ(back.GetCount(), 3);
    EXPECT_DOUBLE_EQ(back.GetTotal(), 16.75);
    const TFormaPago& cheque = *back.GetItem(0).FormaPago;
    EXPECT_EQ(cheque.GetCodigo(), 3);
    EXPECT_EQ(cheque.GetDescripcion(), "Cheque de empresa");  // the text stored with the document
    EXPECT_EQ(cheque.GetCtaContable(), "5720003");             // NULL falls back to the method's
    const TFormaPago& bizum = *back.GetItem(1).FormaPago;
    EXPECT_EQ(bizum.GetDescripcion(), "Bizum (ticket)");
    EXPECT_EQ(bizum.GetCtaContable(), "5729999");
    EXPECT_TRUE(bizum.TPV);                 // the method's current terms
    // FORMAPAGO has 2 for this method, but with TPV set it loads as 0.
    EXPECT_EQ(bizum.NVENCIMIENTOS, 0);      // a till method has no instalments
    EXPECT_DOUBLE_EQ(back.GetItem(2).Importe, 2);
    // Neither the document nor the method has an account here, so the fallback ends in an empty
    // text.
    EXPECT_EQ(back.GetItem(2).FormaPago->GetCtaContable(), "");

    // Three rows and not four: document 121 of the same series is untouched.
    EXPECT_EQ(TConjuntoImportesFP::Delete(st, *t, 7, 120), 3);
    EXPECT_EQ(back.Load(q, *t, 7, 120), 0);
    // Finding no rows still empties the set, which held three items until now.
    EXPECT_EQ(back.GetCount(), 0);
    EXPECT_EQ(back.GetTotal(), 0);
  }
}

TEST_F(ImportesFPStored, AddFromDataSetTakesTheRowAndAFailedReadAddsNothing) {
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  TConjuntoImportesFP set;
  q.SetSql("SELECT * FROM FORMAPAGO WHERE FORMAPAGO_ = 1");
  q.Open();
  // Reads the method from the row the query stands on and does not move it, as the RecNo check
  // shows, so a caller can use this inside its own loop.
  set.AddFromDataSet(q, 7.5);
  ASSERT_EQ(set.GetCount(), 1);
  EXPECT_EQ(set.GetItem(0).FormaPago->GetDescripcion(), "Bizum");
  EXPECT_TRUE(set.GetItem(0).FormaPago->TPV);
  EXPECT_EQ(q.RecNo(), 0);
  q.Close();

  // Gives one row whose code column holds text that cannot be read as a number, which makes the
  // read fail midway.
  q.SetSql("SELECT 'no es un número' AS FORMAPAGO_ FROM RDB$DATABASE");
  q.Open();
  EXPECT_ANY_THROW(set.AddFromDataSet(q, 100));
  // The item and the total change together or not at all: the total stays at 7.5 rather than
  // 107.5.
  EXPECT_EQ(set.GetCount(), 1);
  EXPECT_DOUBLE_EQ(set.GetTotal(), 7.5);
}

TEST_F(ImportesFPStored, AnEmptySetWritesNoRow) {
  db::Transaction tr(tdb.database());
  db::Statement st(tr);
  db::Query q(tr);
  TConjuntoImportesFP set;
  EXPECT_EQ(set.Insert(st, TTablaImportesFP::Ticket, 1, 1), 0);
  q.SetSql("SELECT COUNT(*) AS N FROM TICKET_FP");
  q.Open();
  EXPECT_EQ(q.FieldByName("N").AsInteger(), 0);
}

}  // namespace
