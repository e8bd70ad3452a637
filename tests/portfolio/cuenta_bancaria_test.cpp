#include "portfolio/cuenta_bancaria.h"

#include <gtest/gtest.h>

#include "platform/db/query.h"
#include "portfolio/banco.h"
#include "support/test_database.h"

using testing_support::TestDatabase;

namespace {

TEST(CuentaBancaria, LargeAccountNumbersStayWholeThroughEveryStatement) {
  TestDatabase tdb;
  db::Transaction tr(tdb.database());
  db::Statement st(tr);
  db::Query q(tr);
  TBanco banco;
  banco.SetClave(2100, 15);
  TCuentaBancaria c;
  c.Banco = &banco;
  c.CUENTA_ = 9876543210.0;
  c.DC = 45;
  c.PROPIA = true;
  c.CTACONTABLE = "5720001";
  ASSERT_EQ(c.Insert(st), 1);
  EXPECT_FALSE(c.Nuevo || c.Cargado);

  TCuentaBancaria r;
  r.Banco = &banco;
  r.CUENTA_ = 9876543210.0;
  ASSERT_EQ(r.Select(q), 1);
  EXPECT_TRUE(r.PROPIA);
  EXPECT_EQ(r.DC, 45);
  EXPECT_EQ(r.CTACONTABLE, "5720001");

  r.IBAN = "ES7621000015459876543210";
  r.DC = 46;
  EXPECT_EQ(r.UpdateIBAN(st), 1);
  EXPECT_TRUE(r.Cargado);
  r.CTACONTABLE = "5720009";
  EXPECT_EQ(r.Update(st), 1);

  // Navigation over a list of the branch's accounts.
  q.SetSql("SELECT * FROM CUENTABANCARIA ORDER BY CUENTA_");
  q.Open();
  TCuentaBancaria n;
  n.Banco = &banco;
  n.DataSetNavegacion = &q;
  ASSERT_TRUE(n.First());
  EXPECT_DOUBLE_EQ(n.GetCuenta(), 9876543210.0);
  ASSERT_TRUE(n.FindFirst());
  EXPECT_EQ(n.IBAN, "ES7621000015459876543210");
  EXPECT_EQ(n.DC, 46);
  q.Close();

  EXPECT_EQ(r.Delete(st), 1);
  EXPECT_EQ(r.Select(q), 0);
}

TEST(CuentaBancaria, AssignCopiesTheAccountNotTheBankNorTheFlags) {
  TBanco b1, b2;
  TCuentaBancaria a, b;
  a.Banco = &b1;
  a.CUENTA_ = 42;
  a.DC = 3;
  a.PROPIA = true;
  a.IBAN = "X";
  a.SetNuevo(false);
  b.Banco = &b2;
  b.Assign(a);
  EXPECT_DOUBLE_EQ(b.CUENTA_, 42);
  EXPECT_EQ(b.DC, 3);
  EXPECT_TRUE(b.PROPIA);
  EXPECT_EQ(b.IBAN, "X");
  EXPECT_EQ(b.Banco, &b2);
  EXPECT_TRUE(b.Nuevo);
}

}  // namespace
