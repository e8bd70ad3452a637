#include "portfolio/forma_pago.h"

#include <gtest/gtest.h>

#include "platform/db/query.h"
#include "portfolio/banco.h"
#include "portfolio/cuenta_bancaria.h"
#include "support/recording_notifier.h"
#include "support/test_database.h"

using testing_support::TestDatabase;

namespace {

class FormaPagoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tdb.Exec(
        // A card paid at the till, a 30/60 transfer and a method without collection bank.
        "INSERT INTO FORMAPAGO (FORMAPAGO_, DESCRIPCION, NVENCIMIENTOS, TIPOPAGO, TIPOIMPORTES,"
        " VTOS_AL_FRA, ESTADORECIBOS, DIA1, DIA2, POR1, POR2, ENTIDAD_PAGO, SUCURSAL_PAGO,"
        " CUENTA_PAGO, ENTIDAD_COBRO, SUCURSAL_COBRO, CUENTA_COBRO, TPV, CTACONTABLE) VALUES"
        " (2, 'Transferencia 30/60', 2, 'TR', 'D', 'A', 'P', 30, 60, 40, 60, 2100, 15, 9876543210,"
        "  182, 7, 1234, 0, '5720002');"
        "INSERT INTO FORMAPAGO (FORMAPAGO_, DESCRIPCION, NVENCIMIENTOS, TIPOIMPORTES, TPV)"
        " VALUES (5, 'Tarjeta', 3, '', 1);"
        "INSERT INTO FORMAPAGO (FORMAPAGO_, DESCRIPCION, ENTIDAD_PAGO, SUCURSAL_PAGO, CUENTA_PAGO,"
        " ENTIDAD_COBRO, TPV) VALUES (6, 'Recibo', 2100, 15, NULL, NULL, 0);");
  }
  TestDatabase tdb;
  testing_support::RecordingNotifier notes;
};

TEST_F(FormaPagoTest, ClearGivesTheDefaultTerms) {
  TFormaPago f;
  f.FORMAPAGO_ = 9;
  f.TPV = true;
  f.DIA[3] = 5;
  f.CuentaPago->CUENTA_ = 5;
  f.CuentaPago->Banco->ENTIDAD = 5;
  f.Clear();
  EXPECT_EQ(f.FORMAPAGO_, 0);
  EXPECT_EQ(f.TIPOPAGO, "CH");
  EXPECT_EQ(f.TIPOIMPORTES, 'I');
  EXPECT_EQ(f.VTOS_AL_FRA, 'F');
  EXPECT_EQ(f.ESTADORECIBOS, 'N');
  EXPECT_EQ(f.DIA[3], 0);
  EXPECT_FALSE(f.TPV);
  EXPECT_EQ(f.CuentaPago->CUENTA_, 0);
  EXPECT_EQ(f.CuentaPago->Banco->ENTIDAD, 0);
  EXPECT_TRUE(f.Nuevo);
  EXPECT_EQ(f.Tabla, "FORMAPAGO");
  EXPECT_EQ(f.NombreEntidad, "Forma Pago");
}

TEST_F(FormaPagoTest, SelectReadsTermsAndAccounts) {
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  TFormaPago f;
  f.SetKey(Variant(2));
  ASSERT_EQ(f.Select(q), 1);
  EXPECT_TRUE(f.Cargado);
  EXPECT_EQ(f.GetDescripcion(), "Transferencia 30/60");
  EXPECT_EQ(f.NVENCIMIENTOS, 2);
  EXPECT_EQ(f.TIPOPAGO, "TR");
  EXPECT_EQ(f.TIPOIMPORTES, 'D');
  EXPECT_EQ(f.VTOS_AL_FRA, 'A');
  EXPECT_EQ(f.ESTADORECIBOS, 'P');
  EXPECT_EQ(f.DIA[1], 60);
  EXPECT_EQ(f.POR[0], 40);
  EXPECT_EQ(f.CuentaPago->Banco->ENTIDAD, 2100);
  EXPECT_EQ(f.CuentaPago->Banco->SUCURSAL, 15);
  EXPECT_DOUBLE_EQ(f.CuentaPago->CUENTA_, 9876543210.0);
  EXPECT_EQ(f.CuentaCobro->Banco->ENTIDAD, 182);
  EXPECT_EQ(f.GetCtaContable(), "5720002");

  TFormaPago none;
  none.SetKey(Variant(77));
  EXPECT_EQ(none.Select(q), 0);
  EXPECT_TRUE(none.Nuevo);
}

TEST_F(FormaPagoTest, TillMethodsHaveNoInstalmentsAndStoreThatWay) {
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  db::Statement st(tr);
  TFormaPago f;
  f.SetKey(Variant(5));
  ASSERT_EQ(f.Select(q), 1);
  EXPECT_TRUE(f.TPV);
  EXPECT_EQ(f.NVENCIMIENTOS, 0);
  EXPECT_EQ(f.TIPOIMPORTES, '\0');  // empty column
  EXPECT_EQ(f.Update(st), 1);
  q.SetSql("SELECT NVENCIMIENTOS, TPV FROM FORMAPAGO WHERE FORMAPAGO_ = 5");
  q.Open();
  EXPECT_EQ(q.FieldByName("NVENCIMIENTOS").AsInteger(), 0);
  EXPECT_EQ(q.FieldByName("TPV").AsInteger(), 1);
}

TEST_F(FormaPagoTest, MissingBankColumnsClearWhatTheyFeed) {
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  TFormaPago f;
  f.CuentaCobro->Banco->ENTIDAD = 99;
  f.CuentaCobro->Banco->SUCURSAL = 98;
  f.SetKey(Variant(6));
  ASSERT_EQ(f.Select(q), 1);
  EXPECT_EQ(f.CuentaCobro->Banco->ENTIDAD, 0);  // NULL entity: collection bank cleared
  EXPECT_EQ(f.CuentaCobro->Banco->SUCURSAL, 0);
  EXPECT_EQ(f.CuentaPago->CUENTA_, 0);          // NULL account: payment account cleared ...
  EXPECT_EQ(f.CuentaPago->Banco->ENTIDAD, 2100);  // ... its bank keeps what the row gave
  EXPECT_EQ(f.CuentaPago->Banco->SUCURSAL, 15);
}

TEST_F(FormaPagoTest, InsertWritesNullsForMissingAccountsAndBlankAccountingAccounts) {
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  db::Statement st(tr);
  struct Caso {
    int codigo;
    const char* cuenta;
    bool nulo;
  };
  for (const Caso& c : {Caso{10, "   ", true}, Caso{11, "", true}, Caso{12, " 572 ", false}}) {
    TFormaPago f;
    f.Clear();
    f.FORMAPAGO_ = static_cast<int16_t>(c.codigo);
    f.CTACONTABLE = c.cuenta;
    f.CuentaPago->Banco->ENTIDAD = 2100;  // a bank without an account number
    f.CuentaPago->Banco->SUCURSAL = 15;
    ASSERT_EQ(f.Insert(st), 1);
    EXPECT_FALSE(f.Nuevo || f.Cargado);
    q.SetSql("SELECT * FROM FORMAPAGO WHERE FORMAPAGO_ = :F");
    q.ParamByName("F").SetInteger(c.codigo);
    q.Open();
    EXPECT_EQ(q.FieldByName("CTACONTABLE").IsNull(), c.nulo) << c.codigo;
    if (!c.nulo) {
      EXPECT_EQ(q.FieldByName("CTACONTABLE").AsString(), c.cuenta);
    }
    EXPECT_TRUE(q.FieldByName("CUENTA_PAGO").IsNull());
    EXPECT_EQ(q.FieldByName("ENTIDAD_PAGO").AsInteger(), 2100);
    EXPECT_TRUE(q.FieldByName("ENTIDAD_COBRO").IsNull());
    EXPECT_EQ(q.FieldByName("TIPOPAGO").AsString(), "CH");
    EXPECT_EQ(q.FieldByName("TPV").AsInteger(), 0);
    q.Close();
  }
}

TEST_F(FormaPagoTest, AssignCopiesTermsButNotTheTillFlagNorTheBanks) {
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  TFormaPago a, b;
  a.SetKey(Variant(2));
  a.Select(q);
  a.TPV = true;
  b.CuentaPago->Banco->ENTIDAD = 1;
  b.Assign(a);
  EXPECT_EQ(b.GetCodigo(), 2);
  EXPECT_EQ(b.DIA, a.DIA);
  EXPECT_EQ(b.POR, a.POR);
  EXPECT_EQ(b.TIPOIMPORTES, 'D');
  EXPECT_DOUBLE_EQ(b.CuentaPago->CUENTA_, 9876543210.0);
  EXPECT_EQ(b.GetCtaContable(), "5720002");
  EXPECT_FALSE(b.TPV);
  EXPECT_EQ(b.CuentaPago->Banco->ENTIDAD, 1);
  EXPECT_TRUE(b.Nuevo);

  TFormaPago c;
  c.FORMAPAGO_ = 2;
  EXPECT_TRUE(c.Equals(a));  // only the code counts
  c.FORMAPAGO_ = 3;
  EXPECT_FALSE(c.Equals(a));
}

}  // namespace
