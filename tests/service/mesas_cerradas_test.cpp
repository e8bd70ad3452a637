// What a table that left was collected as, told from the sale's documents when this service noted
// nothing of how it left: the same cases every reader of those documents is tried on
// (tickets/vendido_prueba.h), the table merged into another that takes over its bill.
#include <gtest/gtest.h>

#include "platform/db/query.h"
#include "service/mesas_cerradas.h"
#include "service/recuerdo_mesas.h"
#include "support/test_database.h"
#include "tickets/vendido_prueba.h"

namespace {

TEST(MesasCerradasParadero, ATableThatLeftIsCollectedAsTheSalesDocumentsSayNeverAsItsUnpaidBill) {
  using namespace vendido_prueba;
  TRecuerdoMesas recuerdo;  // in memory: nothing noted
  const TMesasCerradas cerradas(recuerdo);
  for (const vendido_prueba::Caso& caso : Casos()) {
    SCOPED_TRACE(caso.nombre);
    testing_support::TestDatabase tdb{testing_support::Schema::Working};
    tdb.Exec(caso.filas);
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    // A table still parked under the GUID has not left.
    EXPECT_EQ(cerradas.Paradero(q, "bd", kGUID), "");
    q.SetSql(kAgrupada);
    q.ExecSql();
    EXPECT_EQ(cerradas.Paradero(q, "bd", kGUID), caso.cerrada);
  }
}

}  // namespace
