/*
 * Checks the number proposed for a new voucher and which of its dates reach the table. Each case
 * works on its own data.
 */
#include "customers/vale.h"

#include <gtest/gtest.h>

#include "platform/db/query.h"
#include "numeracion.h"
#include "support/test_database.h"

using testing_support::TestDatabase;

namespace {

// The proposal is the lowest free number from 1 up: 1, 2 and 4 give 3, while 2 and 3 give 1.
// Negative numbers do not count, so -5 and 1 give 2.
TEST(Vale, NextNumber) {
  struct Caso {
    std::vector<int> numeros;
    int esperado;
  } casos[] = {{{}, 1}, {{1, 2, 4}, 3}, {{1, 2, 3}, 4}, {{2, 3}, 1}, {{-5, 1}, 2}};
  for (const Caso& caso : casos) {
    TVale v;
    EXPECT_EQ(testing_support::CodigoPropuesto("VALE", "VALE_", caso.numeros,
                                               [&](db::Query& q) { return int(v.GetNextCode(q).ToInt64()); }),
              caso.esperado);
  }
}

TEST(Vale, IssuedOnADayWithoutExpiryOrCancellation) {
  TestDatabase tdb;
  TVale v;
  v.VALE_ = 1;
  v.CLIENTE_ = 4;
  v.IMPORTE = 25;
  // The 0.75 is 18:00, which the insert drops: the issue date reads back as midnight.
  v.FECHAEXPED = TDateTime(TDateTime::FromParts(2026, 6, 15).value + 0.75);
  v.CADUCIDAD = TDateTime::FromParts(2026, 12, 31);
  v.FECHACANCELACION = TDateTime::FromParts(2026, 7, 1);
  db::Transaction tr(tdb.database());
  db::Statement s(tr);
  ASSERT_EQ(v.Insert(s), 1);
  db::Query q(tr);
  TVale leido;
  leido.SetKey(Variant(1));
  ASSERT_EQ(leido.Select(q), 1);
  EXPECT_EQ(leido.FECHAEXPED.value, TDateTime::FromParts(2026, 6, 15).value);
  EXPECT_TRUE(leido.CADUCIDAD.IsZero());
  EXPECT_TRUE(leido.FECHACANCELACION.IsZero());
  // Never set here, so the value comes from storing the voucher.
  EXPECT_FALSE(leido.TIMEUPDATE.IsZero());
  EXPECT_EQ(leido.CLIENTE_, 4);
}

}  // namespace

