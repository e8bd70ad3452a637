// Bonos sold to customers: their numbering per delegation block, the sale in the document's
// column, reading them back and recording consumption; two tills selling at once.
#include <gtest/gtest.h>

#include <thread>

#include "catalogue/bono.h"
#include "filas.h"
#include "numeracion.h"
#include "platform/db/query.h"
#include "support/recording_notifier.h"
#include "support/test_database.h"

namespace {

using testing_support::Filas;

// The articles CAFE and ZUMO are stored for each test, as the parts of the sample bono refer to
// them by code.
class CliBonoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tdb.Exec(
        "INSERT INTO IVA VALUES (21, 21, 5.2);"
        "INSERT INTO ARTICULO (ARTICULO_, NOMBRE, IVA_, AFECTA_STOCK) VALUES ('CAFE', 'Café', 21, 'S');"
        "INSERT INTO ARTICULO (ARTICULO_, NOMBRE, IVA_, AFECTA_STOCK) VALUES ('ZUMO', 'Zumo', 21, 'S');");
  }
  // Ten coffees and five juices.
  static void Bono(TBono& b) {
    // Number and document column are left unset, so each test supplies them before calling Vender.
    // The parts keep this order: index 0 is CAFE and index 1 is ZUMO.
    b.SetCodigo("BDES");
    b.SetNombre("Bono desayunos");
    b.AddComponente("CAFE", 10);
    b.AddComponente("ZUMO", 5);
  }
  testing_support::RecordingNotifier notes;
  testing_support::TestDatabase tdb;
};

TEST(CliBonoNumeracion, TheLowestFreeNumberOfTheRangeItSearches) {
  struct Caso {
    const char* nombre;
    std::vector<int> guardados;
    int bloque;
    // Only a delegation above 0 confines the search to its block. With -1 or 0 it starts from 1
    // whatever the block is: block 5 with delegation 0, and 1 and 2 stored, gives 3.
    int delegacion;
    int esperado;
  };
  // Block n begins at n * 1000000 + 1, so b3 itself lies outside block 3 and b3 + 1 is its first
  // number.
  const int b3 = 3000000;
  const Caso casos[] = {
      {"no delegation, nothing stored", {}, 0, -1, 1},
      {"no delegation, a gap", {1, 2, 3, 5}, 0, -1, 4},
      {"no delegation, 1 free", {2, 3}, 0, -1, 1},
      {"delegation 0 numbers globally", {1, 2}, 5, 0, 3},
      {"the third of block 3", {b3 + 1, b3 + 2}, 3, 3, b3 + 3},
      {"an empty block, whatever the others hold", {1, 2, 2000001, 4000001}, 3, 3, b3 + 1},
      {"block 0 with a delegation", {1, 2}, 0, 7, 3},
      {"the neighbours' edges are not the block's", {b3, b3 + 1000000, b3 + 1}, 3, 3, b3 + 2},
      {"a block starts past the last of the one before", {1999999, 2000000}, 2, 1, 2000001},
      {"the global search does not skip blocks", {1, 2, 3}, 0, -1, 4},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    TBono b;
    EXPECT_EQ(testing_support::CodigoPropuesto("CLIBONO", "IDCLIBONO_", c.guardados,
                                               [&](db::Query& q) {
                                                 // The helper supplies a query but the method wants a
                                                 // statement, so one is opened on the query's own
                                                 // transaction.
                                                 db::Statement s(q.transaction());
                                                 return b.GetSiguienteIdCliBono(s, c.bloque, c.delegacion);
                                               }),
              c.esperado);
    // The number is kept in the object as well as returned, which lets a sale follow without
    // setting it by hand.
    EXPECT_EQ(b.idclibono_, c.esperado);
  }
}

TEST_F(CliBonoTest, SellingStoresTheCustomerBonoAndItsUnits) {
  TBono b;
  Bono(b);
  const int numero = testing_support::Escribir(tdb, [&](db::Statement& s) {
    // The number is taken in the transaction that also makes the sale, and before Vender, which
    // stores the number it finds in the object.
    b.GetSiguienteIdCliBono(s, 2, 2);
    // The column named here decides where the document number goes: 123 lands in TICKET_ and
    // FACTURA_ stays NULL.
    b.SetCampoDocumento("ticket_");
    b.SetSerie(4);
    b.SetNDoc(123);
    b.SetDelegacion(2);
    b.SetObservaciones("pagado en efectivo");
    // TDateTime counts days from 1899-12-30, so 46100 is the 2026-03-19 expected below.
    b.SetFechaCaducidad(TDateTime(46100));
    // The result counts the parts stored: two articles, not their fifteen units.
    EXPECT_EQ(b.Vender(s, 17), 2);
    return b.idclibono_;
  });
  EXPECT_EQ(numero, 2000001);
  // FECHA is checked for presence only, because the sale fills it with the current time.
  EXPECT_EQ(Filas(tdb, "SELECT CLIENTE_ || '|' || BONO_ || '|' || NOMBRE || '|' || SERIE_ || '|' || TICKET_ || '|' || "
                       "COALESCE(FACTURA_, 'null') || '|' || DELEGACION || '|' || OBSERVACIONES || '|' || "
                       "CAST(FECHACADUCIDAD AS DATE) || '|' || IIF(FECHA IS NULL, 'sin', 'con') FROM CLIBONO"),
            "17|BDES|Bono desayunos|4|123|null|2|pagado en efectivo|2026-03-19|con;");
  EXPECT_EQ(Filas(tdb, "SELECT ARTICULO_ || '|' || CAST(UDS AS INTEGER) FROM ARTCLIBONO ORDER BY ARTICULO_"), "CAFE|10;ZUMO|5;");

  // Read back: the document as "TICKET", the units bought as the parts.
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  TBono leido;
  leido.SetCodigo("BDES");
  EXPECT_EQ(leido.SelectCliBono(q, numero), 2);
  EXPECT_EQ(leido.idclibono_, numero);
  EXPECT_EQ(leido.DocVenta, "TICKET");
  EXPECT_EQ(leido.ndoc_, 123);
  EXPECT_EQ(leido.delegacion, 2);
  ASSERT_EQ(leido.CountComponentes(), 2);
  // The units bought come back as the part's factor; those consumed are 0, as no consumption has
  // been recorded.
  EXPECT_EQ(leido.GetComponente(1)->factor, 5);
  EXPECT_EQ(leido.GetComponente(1)->UdsConsumidas, 0);
}

TEST_F(CliBonoTest, TheDocumentColumnComesFromAClosedSet) {
  struct Caso {
    const char* columna;
    bool vende;
    // Looked at only when the sale is expected to succeed.
    const char* leido;
  };
  // Upper and lower case are both accepted. Being a real column is not enough: "observaciones"
  // exists in CLIBONO and is still refused.
  const Caso casos[] = {
      {"factura_", true, "FACTURA"},
      {"TICKET_", true, "TICKET"},
      {"", false, ""},
      {"ticket_, cliente_", false, ""},
      {"observaciones", false, ""},
  };
  int numero = 100;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.columna);
    TBono b;
    Bono(b);
    b.SetIdCliBono(++numero);
    b.SetCampoDocumento(c.columna);
    b.SetNDoc(9);
    db::Transaction tr(tdb.database());
    db::Statement s(tr);
    if (c.vende) {
      EXPECT_EQ(b.Vender(s, 1), 2);
      db::Query q(tr);
      TBono leido;
      EXPECT_EQ(leido.SelectCliBono(q, numero), 2);
      EXPECT_EQ(leido.DocVenta, c.leido);
    } else {
      // The refusal has to come before anything is written. The count runs in the same
      // transaction, so it would see even an uncommitted row.
      EXPECT_THROW(b.Vender(s, 1), std::invalid_argument);
      db::Query q(tr);
      q.SetSql("SELECT COUNT(*) FROM CLIBONO");
      q.Open();
      EXPECT_EQ(q.Fields(0).AsInteger(), 0);
      q.Close();
    }
    // Undoing each case keeps the table empty for the next one; otherwise the two sales at the top
    // would spoil the count of 0 in the refused cases.
    tr.Rollback();
  }
}

TEST_F(CliBonoTest, DatesWithoutValueAndABonoWithoutParts) {
  TBono b;
  b.SetCodigo("VACIO");
  b.SetIdCliBono(5);
  b.SetCampoDocumento("factura_");
  const TDateTime antes = TDateTime::Now();
  // A bono without parts can be sold and reports 0. The expiry date was not set and is stored as
  // NULL, not as day 0.
  EXPECT_EQ(testing_support::Escribir(tdb, [&](db::Statement& s) { return b.Vender(s, 3); }), 0);
  EXPECT_EQ(Filas(tdb, "SELECT COALESCE(CAST(FECHACADUCIDAD AS VARCHAR(30)), 'NULL') FROM CLIBONO"), "NULL;");
  EXPECT_EQ(Filas(tdb, "SELECT COUNT(*) FROM ARTCLIBONO"), "0;");
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  TBono leido;
  // The number is set here because the 0 passed to SelectCliBono makes it use the object's own.
  leido.SetIdCliBono(5);
  // Without article rows the outer join gives one empty part.
  EXPECT_EQ(leido.SelectCliBono(q, 0), 1);
  // One second of margin, 1/86400 of a day, for a fraction that may be lost in storing the date.
  EXPECT_GE(leido.fecha.value, antes.value - 1.0 / 86400);
  ASSERT_EQ(leido.CountComponentes(), 1);
  // A count of 1 is therefore no proof that the bono has an article; the empty code tells the two
  // apart.
  EXPECT_EQ(leido.GetComponente(0)->articulo_, "");
}

TEST_F(CliBonoTest, ConsumptionAndDeletion) {
  TBono b;
  Bono(b);
  b.SetIdCliBono(8);
  b.SetCampoDocumento("ticket_");
  testing_support::Escribir(tdb, [&](db::Statement& s) { return b.Vender(s, 1); });
  b.GetComponente(0)->UdsConsumidas = 2;
  EXPECT_EQ(testing_support::Escribir(tdb,
                                      [&](db::Statement& s) {
                                        // The 0 again stands for the object's own number, 8. Every
                                        // part gets a row, even ZUMO with nothing consumed.
                                        b.InsertConsumo(s, "V01", 0);
                                        return 0;
                                      }),
            0);
  EXPECT_EQ(Filas(tdb, "SELECT IDCLIBONO_ || '|' || VENDEDOR_ || '|' || ARTICULO_ || '|' || CAST(UDS AS INTEGER) FROM "
                       "CONSUMO_ARTCLIBONO ORDER BY ARTICULO_"),
            "8|V01|CAFE|2;8|V01|ZUMO|0;");
  // Deleting also clears the object, number and code included, so whatever is still needed from it
  // must be read beforehand.
  EXPECT_EQ(testing_support::Escribir(tdb, [&](db::Statement& s) { return b.DeleteCliBono(s, 0); }), 1);
  EXPECT_EQ(b.idclibono_, 0);
  EXPECT_EQ(b.Codigo, "");
  EXPECT_EQ(Filas(tdb, "SELECT COUNT(*) FROM CLIBONO"), "0;");
}

TEST_F(CliBonoTest, TwoTillsSellingAtOnceNeverShareANumber) {
  // Each till has its own connection and transaction, so neither sees what the other has not
  // committed.
  auto otra = tdb.AttachAgain();
  db::Transaction t1(tdb.database());
  db::Transaction t2(*otra);
  db::Statement s1(t1);
  db::Statement s2(t2);
  TBono b1;
  TBono b2;
  for (TBono* b : {&b1, &b2}) {
    Bono(*b);
    b->SetCampoDocumento("ticket_");
  }
  // Both find the first number of block 4 before either has stored it.
  EXPECT_EQ(b1.GetSiguienteIdCliBono(s1, 4, 4), 4000001);
  EXPECT_EQ(b2.GetSiguienteIdCliBono(s2, 4, 4), 4000001);
  // From here the first till holds 4000001 in an uncommitted row, and the second till's attempt at
  // that number has to wait for its outcome.
  b1.Vender(s1, 1);
  // The second waits for the first till and takes the next number once it has committed.
  std::thread primera([&] {
    // The commit needs another thread because the second sale blocks this one. The pause gives
    // that sale time to run into the open transaction first.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    t1.Commit();
  });
  b2.Vender(s2, 2);
  // The thread uses t1 by reference and must be joined before either goes out of scope.
  primera.join();
  t2.Commit();
  // Vender may replace the number proposed earlier, so the valid one is read from the object after
  // the sale.
  EXPECT_EQ(b2.idclibono_, 4000002);
  EXPECT_EQ(Filas(tdb, "SELECT IDCLIBONO_ || '|' || CLIENTE_ FROM CLIBONO ORDER BY 1"), "4000001|1;4000002|2;");
  // Two parts for each of the two sales; the collision leaves no extra rows.
  EXPECT_EQ(Filas(tdb, "SELECT COUNT(*) FROM ARTCLIBONO"), "4;");
}

}  // namespace
