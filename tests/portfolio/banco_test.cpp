/*
 * Exercises how a bank branch and its accounts move between a TBanco object and the database.
 * Every test starts from the same seeded branch 2100/15, whose accounts are 7, 42 and 9876543210.
 * The account list is binding only once Select has read it: saving then deletes stored accounts
 * that are absent from it, whereas a branch filled by LoadFromDataSet leaves them in place. Tests
 * that check the result through StoredAccounts commit first, because that helper reads in a
 * transaction of its own.
 */
#include "portfolio/banco.h"

#include <gtest/gtest.h>

#include "platform/db/query.h"
#include "portfolio/cuenta_bancaria.h"
#include "support/test_database.h"

using testing_support::TestDatabase;

namespace {

class BancoTest : public ::testing::Test {
 protected:
  // Branch 2100/15 with three accounts, one of them not the business's own.
  void SetUp() override {
    tdb.Exec(
        "INSERT INTO PAIS (PAIS_, PAIS, ISO3166_2, ISO3166_3) VALUES (724, 'España', 'ES', 'ESP');"
        "INSERT INTO BANCO (ENTIDAD, SUCURSAL, NOMBREENTIDAD, BIC, PAIS_, PROVINCIA_)"
        " VALUES (2100, 15, 'Caja del Puerto', 'CPTOESBB', 724, 0);"
        "INSERT INTO CUENTABANCARIA (ENTIDAD, SUCURSAL, CUENTA_, DC, PROPIA, IBAN)"
        " VALUES (2100, 15, 9876543210, 45, 'S', 'ES7621000015459876543210');"
        "INSERT INTO CUENTABANCARIA (ENTIDAD, SUCURSAL, CUENTA_, DC, PROPIA) VALUES (2100, 15, 42, 1, 's');"
        "INSERT INTO CUENTABANCARIA (ENTIDAD, SUCURSAL, CUENTA_, DC, PROPIA) VALUES (2100, 15, 7, 2, 'S');");
  }
  // Opens its own transaction and so sees committed work only; callers commit first. Sorting by
  // CUENTA_ lets them compare the whole vector, and AsInt64 is needed because 9876543210 does not
  // fit in 32 bits.
  std::vector<int64_t> StoredAccounts() {
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    q.SetSql("SELECT CUENTA_ FROM CUENTABANCARIA WHERE ENTIDAD = 2100 AND SUCURSAL = 15 ORDER BY CUENTA_");
    q.Open();
    std::vector<int64_t> out;
    for (q.First(); !q.Eof(); q.Next()) out.push_back(q.FieldByName("CUENTA_").AsInt64());
    return out;
  }
  TestDatabase tdb;
};

TEST_F(BancoTest, SelectLoadsTheBranchWithItsAccounts) {
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  TBanco b;
  b.SetKey(Variant("2100;15"));
  ASSERT_EQ(b.Select(q), 1);
  EXPECT_EQ(b.GetDescripcion(), "Caja del Puerto");
  EXPECT_EQ(b.BIC, "CPTOESBB");
  EXPECT_FALSE(b.Nuevo);
  ASSERT_EQ(b.Cuentas.size(), 3u);
  // Accounts come in ascending order of number: 7, 42, 9876543210.
  EXPECT_DOUBLE_EQ(b.Cuentas[0]->CUENTA_, 7);
  EXPECT_DOUBLE_EQ(b.Cuentas[2]->CUENTA_, 9876543210.0);  // beyond 32 bits, still whole
  EXPECT_EQ(b.Cuentas[2]->IBAN, "ES7621000015459876543210");
  EXPECT_FALSE(b.Cuentas[1]->PROPIA);  // lower-case s is not own
  EXPECT_EQ(b.Cuentas[1]->Banco, &b);
  EXPECT_EQ(b.Pais.GetCodigo(), 724);
  // The branch's country also reaches the province, although the row holds 0 in PROVINCIA_.
  EXPECT_EQ(b.Provincia.GetPais().GetCodigo(), 724);

  // With true only the business's own accounts load, so 42 drops out and 7 and 9876543210 remain.
  // The list is replaced, not extended: 2 entries, not 5.
  EXPECT_EQ(b.LoadCuentas(q, true), 2);
  EXPECT_EQ(b.Cuentas.size(), 2u);
  EXPECT_EQ(b.GetKey(), Variant("2100;15"));
}

TEST_F(BancoTest, SavingALoadedBankMakesTheStoredAccountsThoseOfTheList) {
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  db::Statement st(tr);
  TBanco b;
  b.SetClave(2100, 15);
  ASSERT_EQ(b.Select(q), 1);
  b.Cuentas.erase(b.Cuentas.begin());  // account 7 goes
  b.Cuentas[0]->DC = 99;               // account 42 changes
  // DC was assigned directly as a field, so the account is marked as changed by hand.
  b.Cuentas[0]->SetModificado(true);
  // No branch is set on the new account, yet it ends up stored under 2100/15: saving the bank
  // files it there.
  auto nueva = std::make_unique<TCuentaBancaria>();
  nueva->CUENTA_ = 1234567890;
  nueva->PROPIA = true;
  b.Cuentas.push_back(std::move(nueva));
  // The result 1 does not count account changes: one was removed, one altered and one added.
  EXPECT_EQ(b.Update(st), 1);
  EXPECT_TRUE(b.Cargado);
  tr.Commit();
  EXPECT_EQ(StoredAccounts(), (std::vector<int64_t>{42, 1234567890, 9876543210}));

  db::Transaction tr2(tdb.database());
  db::Query q2(tr2);
  TCuentaBancaria c;
  // The account takes its entity and branch from the bank it points to; CUENTA_ completes the key.
  c.Banco = &b;
  c.CUENTA_ = 42;
  ASSERT_EQ(c.Select(q2), 1);
  EXPECT_EQ(c.DC, 99);
}

TEST_F(BancoTest, AnEmptyLoadedListDeletesEveryAccountOfTheBranch) {
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  db::Statement st(tr);
  TBanco b;
  b.SetClave(2100, 15);
  b.Select(q);
  // Emptying the list does not undo its loaded state, so the save takes zero accounts as the full
  // list and removes all three rows.
  b.ClearCuentas();
  b.Update(st);
  tr.Commit();
  EXPECT_TRUE(StoredAccounts().empty());
}

TEST_F(BancoTest, SavingABankWhoseAccountsWereNeverLoadedKeepsThem) {
  db::Transaction tr(tdb.database());
  db::Statement st(tr);
  db::Query q(tr);
  // Filled from a joined row, as the owners of an account do: the list was never read.
  q.SetSql("SELECT * FROM BANCO WHERE ENTIDAD = 2100");
  q.Open();
  TBanco b;
  b.LoadFromDataSet(q);
  q.Close();
  b.BIC = "NUEVOBIC";
  EXPECT_EQ(b.Update(st), 1);
  auto extra = std::make_unique<TCuentaBancaria>();
  extra->CUENTA_ = 555;
  // The list holds only 555, but since it was never loaded, accounts 7, 42 and 9876543210 survive
  // and 555 joins them.
  b.Cuentas.push_back(std::move(extra));
  b.Update(st);  // a new account is still stored
  tr.Commit();
  EXPECT_EQ(StoredAccounts(), (std::vector<int64_t>{7, 42, 555, 9876543210}));
}

TEST_F(BancoTest, NewBankStoresNullProvinceAndDefaultCountry) {
  db::Transaction tr(tdb.database());
  db::Statement st(tr);
  db::Query q(tr);
  TBanco b;
  b.SetClave(49, 1);
  b.NOMBREENTIDAD = "Banco Nuevo";
  ASSERT_EQ(b.Insert(st), 1);
  EXPECT_FALSE(b.Nuevo || b.Cargado);
  q.SetSql("SELECT PROVINCIA_, PAIS_ FROM BANCO WHERE ENTIDAD = 49");
  q.Open();
  // An unset province is written as NULL, not 0, while an untouched country is written as 724.
  EXPECT_TRUE(q.FieldByName("PROVINCIA_").IsNull());
  EXPECT_EQ(q.FieldByName("PAIS_").AsInteger(), 724);
  q.Close();

  // Code 0 means no country and reaches the column as NULL.
  b.Pais.SetCodigo(0);
  b.Update(st);
  q.SetSql("SELECT PAIS_ FROM BANCO WHERE ENTIDAD = 49");
  q.Open();
  EXPECT_TRUE(q.FieldByName("PAIS_").IsNull());
  q.Close();

  b.BIC = "ZZZ";
  EXPECT_EQ(b.UpdateBIC(st), 1);
  EXPECT_EQ(b.Delete(st), 1);
  EXPECT_FALSE(b.Cargado);
}

TEST_F(BancoTest, LoadingWithoutTheCountryColumnKeepsBothCountryCodes) {
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  q.SetSql("SELECT ENTIDAD, SUCURSAL, NOMBREENTIDAD FROM BANCO");
  q.Open();
  TBanco b;
  // Two different codes, so that copying one country over the other would show.
  b.Pais.SetCodigo(250);
  b.Provincia.GetPais().SetCodigo(251);
  b.LoadFromDataSet(q);
  EXPECT_EQ(b.Pais.GetCodigo(), 250);
  EXPECT_EQ(b.Provincia.GetPais().GetCodigo(), 251);
  EXPECT_EQ(b.ENTIDAD, 2100);
}

}  // namespace
