/*
 * Checks the cash movement concept record: its default state, the choice of the next code, a full
 * store, load and delete cycle, copying, and moving through an open query. Each test runs on its
 * own fixture database and adds the rows it needs. Objects find their row by CONCEPTO_, so the
 * tests set it before calling Select. The expected flags tell a fresh, a loaded and a deleted
 * record apart.
 */
#include "tills/concepto_movimiento_caja.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/db/error.h"
#include "platform/db/query.h"
#include "support/test_database.h"

using testing_support::TestDatabase;

namespace {

class ConceptoMovimientoCajaTest : public ::testing::Test {
 protected:
  // Builds one script with an INSERT per code, all of kind 0 and with the other columns left out.
  // An empty list runs nothing, which leaves the table as it was.
  void Seed(const std::vector<int>& codes) {
    std::string sql;
    for (int c : codes)
      sql += "INSERT INTO CONCEPTOMOVIMIENTOCAJA (CONCEPTO_, TIPOMOVIMIENTO) VALUES (" +
             std::to_string(c) + ", 0);";
    if (!sql.empty()) tdb.Exec(sql);
  }
  TestDatabase tdb;
};

TEST_F(ConceptoMovimientoCajaTest, NewAndClearedConcepts) {
  TConceptoMovimientoCaja c;
  // A new object starts at -1, whereas Clear sets 0, so the two states are not interchangeable.
  EXPECT_EQ(c.CONCEPTO_, -1);
  EXPECT_EQ(c.TIPOMOVIMIENTO, 0);
  EXPECT_TRUE(c.DESCRIPCIONCONCEPTO.empty());
  EXPECT_TRUE(c.Nuevo);
  EXPECT_EQ(c.NombreEntidad, "Concepto Mvto Caja");
  c.Clear();
  EXPECT_EQ(c.CONCEPTO_, 0);
}

TEST_F(ConceptoMovimientoCajaTest, NextCodeIsTheFirstGap) {
  struct Caso {
    std::vector<int> codes;
    int next;
  };
  const std::vector<Caso> casos = {
      {{1, 2, 4}, 3}, {{2, 3}, 1}, {{1, 2, 3}, 4}, {{}, 1}, {{-1, 1, 2}, 4}, {{0}, 2}};
  for (const Caso& c : casos) {
    // The cases share one database, so the codes of the previous case must go before the next are
    // added.
    tdb.Exec("DELETE FROM CONCEPTOMOVIMIENTOCAJA");
    Seed(c.codes);
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    TConceptoMovimientoCaja concepto;
    EXPECT_EQ(concepto.GetNextCode(q), Variant(c.next)) << ::testing::PrintToString(c.codes);
  }
}

TEST_F(ConceptoMovimientoCajaTest, StoreLoadAndDelete) {
  db::Transaction tr(tdb.database());
  db::Statement st(tr);
  db::Query q(tr);
  TConceptoMovimientoCaja c;
  c.CONCEPTO_ = 3;
  c.TIPOMOVIMIENTO = 1;
  c.DESCRIPCIONCONCEPTO = "Pago a proveedor";
  c.CTACONTABLE = "4000001";
  ASSERT_EQ(c.Insert(st), 1);
  EXPECT_FALSE(c.Nuevo || c.Modificado || c.Cargado);

  TConceptoMovimientoCaja r;
  r.CONCEPTO_ = 3;
  ASSERT_EQ(r.Select(q), 1);
  EXPECT_TRUE(r.Cargado);
  EXPECT_EQ(r.TIPOMOVIMIENTO, 1);
  EXPECT_EQ(r.GetDescripcion(), "Pago a proveedor");
  EXPECT_EQ(r.CTACONTABLE, "4000001");
  EXPECT_EQ(r.GetKey(), Variant(3));

  r.TIPOMOVIMIENTO = 7;  // any other kind is kept as given
  r.DESCRIPCIONCONCEPTO = "Otro";
  EXPECT_EQ(r.Update(st), 1);
  EXPECT_TRUE(r.Cargado);

  // A failed Select returns 0 and changes neither the fields nor the Nuevo flag.
  TConceptoMovimientoCaja missing;
  missing.CONCEPTO_ = 9;
  missing.TIPOMOVIMIENTO = 5;
  EXPECT_EQ(missing.Select(q), 0);
  EXPECT_EQ(missing.TIPOMOVIMIENTO, 5);
  EXPECT_TRUE(missing.Nuevo);

  TConceptoMovimientoCaja u;
  u.CONCEPTO_ = 3;
  u.Select(q);
  EXPECT_EQ(u.TIPOMOVIMIENTO, 7);
  EXPECT_EQ(u.Delete(st), 1);
  // Delete also drops the Cargado flag that Select had set, leaving the object neither new nor
  // loaded.
  EXPECT_FALSE(u.Nuevo || u.Modificado || u.Cargado);
  EXPECT_EQ(u.Select(q), 0);
}

TEST_F(ConceptoMovimientoCajaTest, LoadNeedsEveryColumnAndAssignKeepsFlags) {
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  Seed({4});
  // Leaves out the description and the account on purpose: loading must fail with db::Error
  // instead of filling the fields it can find.
  q.SetSql("SELECT CONCEPTO_, TIPOMOVIMIENTO FROM CONCEPTOMOVIMIENTOCAJA");
  q.Open();
  TConceptoMovimientoCaja c;
  EXPECT_THROW(c.LoadFromDataSet(q), db::Error);

  TConceptoMovimientoCaja a, b;
  a.CONCEPTO_ = 2;
  a.TIPOMOVIMIENTO = 1;
  a.DESCRIPCIONCONCEPTO = "Cambio";
  a.SetNuevo(false);
  b.Assign(a);
  EXPECT_EQ(b.CONCEPTO_, 2);
  EXPECT_EQ(b.DESCRIPCIONCONCEPTO, "Cambio");
  EXPECT_TRUE(b.Nuevo);
}

TEST_F(ConceptoMovimientoCajaTest, NavigationReadsOnlyTheCode) {
  tdb.Exec("INSERT INTO CONCEPTOMOVIMIENTOCAJA VALUES (1, 0, 'Fondo', '');"
           "INSERT INTO CONCEPTOMOVIMIENTOCAJA VALUES (2, 1, 'Retirada', '');");
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  q.SetSql("SELECT * FROM CONCEPTOMOVIMIENTOCAJA ORDER BY CONCEPTO_");
  q.Open();
  TConceptoMovimientoCaja c;
  // The record keeps just the address of the query, so q must stay open and outlive the
  // navigation.
  c.DataSetNavegacion = &q;
  ASSERT_TRUE(c.First());
  EXPECT_EQ(c.CONCEPTO_, 1);
  EXPECT_TRUE(c.Next());
  EXPECT_EQ(c.CONCEPTO_, 2);
  EXPECT_TRUE(c.DESCRIPCIONCONCEPTO.empty());
  // First and Next take the code alone from the query; FindFirst goes back to the first row and
  // loads the whole record, so the description is now filled.
  ASSERT_TRUE(c.FindFirst());
  EXPECT_EQ(c.DESCRIPCIONCONCEPTO, "Fondo");
}

}  // namespace
