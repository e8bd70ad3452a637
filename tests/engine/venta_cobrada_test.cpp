// What a collection reads of the sale's stored documents: it runs while the till's series is held,
// so it must reach the documents by their GUID and their lines by key, never by reading a line
// table whole, whatever the engine knows of the indexes (on a database filled after its indexes
// were made, it knows nothing).
#include <gtest/gtest.h>

#include "engine/venta_cobrada.h"
#include "platform/db/query.h"
#include "support/consultas.h"
#include "support/test_database.h"

namespace {

using testing_support::Schema;
using testing_support::TestDatabase;

class VentaCobrada : public ::testing::Test {
 protected:
  TestDatabase tdb{Schema::Working};
};

TEST_F(VentaCobrada, TheDocumentsOfASaleAreReadByTheirGUIDAndKeyNeverByWholeLineTables) {
  // Two thousand tickets and two thousand invoices of six lines each, of other sales; then a sale
  // collected as a ticket and an invoice. A line's set menu rows share its number: only the
  // line's own (the first) counts.
  tdb.Exec(
      "SET TERM ^ ;"
      "EXECUTE BLOCK AS DECLARE N INTEGER = 0; DECLARE K INTEGER; BEGIN WHILE (N < 2000) DO BEGIN"
      "  INSERT INTO TICKET (TICKET_, SERIE_, CAJA_, ID, IMPORTETOTAL) VALUES (:N, 1, 1, 'otra' || :N, 12);"
      "  INSERT INTO FACTURA (FACTURA_, SERIE_, CAJA_, ID, IMPORTETOTAL) VALUES (:N, 1, 1, 'otra' || :N, 12);"
      "  K = 0; WHILE (K < 6) DO BEGIN"
      "    INSERT INTO LINEAVENTA (TICKET_, SERIE_, CAJA_, NUM_LIN, NUM_LIN_ART, CANTIDAD, PRECIO)"
      "      VALUES (:N, 1, 1, :K, :K, 1, 2);"
      "    INSERT INTO LINEAFACTURA (FACTURA_, SERIE_, CAJA_, NUM_LIN, NUM_LIN_ART, CANTIDAD, PRECIO)"
      "      VALUES (:N, 1, 1, :K, :K, 1, 2);"
      "    K = K + 1; END"
      "  N = N + 1; END END^"
      "SET TERM ; ^"
      "INSERT INTO TICKET (TICKET_, SERIE_, CAJA_, ID, IMPORTETOTAL) VALUES (5000, 1, 1, 'mesa7', 4.2);"
      "INSERT INTO LINEAVENTA (TICKET_, SERIE_, CAJA_, NUM_LIN, NUM_LIN_ART, CANTIDAD, PRECIO) VALUES (5000, 1, 1, 1, 1, 2, 1.5);"
      "INSERT INTO LINEAVENTA (TICKET_, SERIE_, CAJA_, NUM_LIN, NUM_LIN_ART, CANTIDAD, PRECIO) VALUES (5000, 1, 1, 2, 1, 1, 0);"
      "INSERT INTO LINEAVENTA (TICKET_, SERIE_, CAJA_, NUM_LIN, NUM_LIN_ART, CANTIDAD, PRECIO) VALUES (5000, 1, 1, 3, 2, 1, 1.2);"
      "INSERT INTO FACTURA (FACTURA_, SERIE_, CAJA_, ID, IMPORTETOTAL) VALUES (7000, 2, 1, 'mesa7', 9.9);"
      "INSERT INTO LINEAFACTURA (FACTURA_, SERIE_, CAJA_, NUM_LIN, NUM_LIN_ART, CANTIDAD, PRECIO) VALUES (7000, 2, 1, 1, 3, 1, 9.9);");

  const int64_t antes = testing_support::LecturasEnOrden(tdb.database());
  std::vector<venta::Documento> documentos;
  {
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    documentos = venta::Documentos(q, "mesa7", {});
    tr.Commit();
  }
  // Past the monitoring tables' own rows, no table was read in order.
  EXPECT_LT(testing_support::LecturasEnOrden(tdb.database()) - antes, 100);

  ASSERT_EQ(documentos.size(), 2u);
  EXPECT_FALSE(documentos[0].factura);
  EXPECT_EQ(documentos[0].Nombre(), "el ticket 1/5000");
  EXPECT_EQ(documentos[0].total, 420);
  EXPECT_EQ(documentos[0].lineas,
            (std::vector<venta::Linea>{{1, "", 2000, 15000}, {2, "", 1000, 12000}}));
  EXPECT_EQ(documentos[1].Nombre(), "la factura 2/7000");
  EXPECT_EQ(documentos[1].lineas, (std::vector<venta::Linea>{{3, "", 1000, 99000}}));
}

}  // namespace
