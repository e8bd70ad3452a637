// Taking a sale document's due dates back out, as a collected table's ticket or a till invoice
// written again does: its own due dates and movements go, among thousands of other documents'.
#include "sales/vencimiento_documento.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "portfolio/vencimiento_tpv.h"
#include "sales/factura_tpv.h"
#include "support/consultas.h"
#include "support/test_database.h"
#include "tickets/ticket.h"
#include "tills/caja.h"

using testing_support::TestDatabase;

namespace {

// Customer 40 owes 100 and has paid 30 of it. Till 2 of series 1 holds two thousand due dates of
// other tickets and two thousand of other invoices, each with the movement that posted it.
class VencimientoDocumento : public ::testing::Test {
 protected:
  void SetUp() override {
    tdb.Exec(
        "INSERT INTO CLIENTE (CLIENTE_, NOMBRE, DTO, DEBE, HABER, SALDO) VALUES (40, 'Ana', 0, 100, 30, 70);"
        "SET TERM ^ ;"
        "EXECUTE BLOCK AS DECLARE N INTEGER = 0; BEGIN WHILE (N < 4000) DO BEGIN"
        "  INSERT INTO VENCIMIENTO (VENCIMIENTO_, TIPO, IMPORTE) VALUES (100000 + :N, 'T', 5);"
        "  INSERT INTO VENCIMIENTOTPV (VENCIMIENTO_, CLIENTE_, CAJA_, SERIE_, TICKET_, FACTURA_, NUMERO)"
        "    VALUES (100000 + :N, 41, 2, 1, IIF(MOD(:N, 2) = 0, :N, NULL), IIF(MOD(:N, 2) = 1, :N, NULL), 1);"
        "  INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, DEBE, HABER, SUBTIPO)"
        "    VALUES (100000 + :N, 1, 'C', 5, 0, 'T');"
        "  N = N + 1; END END^"
        "SET TERM ; ^");
  }
  // DEBE, HABER and SALDO of customer 40 as stored now.
  std::vector<double> Saldos() { return testing_support::SaldosCliente(tr, 40); }
  int Contar(const std::string& sql) { return testing_support::Contar(tr, sql); }

  TestDatabase tdb;
  db::Transaction tr{tdb.database()};
  db::Statement st{tr};
  db::Query q{tr};
};

TEST_F(VencimientoDocumento, TakingOneDocumentsDueDatesOutLeavesEveryOtherDocumentsOwn) {
  struct Caso {
    const char* documento;
    std::unique_ptr<TDocumentoVenta> (*nuevo)();
    const char* columna;
  };
  const Caso casos[] = {
      {"a ticket", [] { return std::unique_ptr<TDocumentoVenta>(new TTicket); }, "TICKET_"},
      {"a till invoice", [] { return std::unique_ptr<TDocumentoVenta>(new TFacturaTPV); }, "FACTURA_"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.documento);
    // Number 5001 of till 2: 25.5 left on account, of which 5 was collected since.
    std::unique_ptr<TDocumentoVenta> d = c.nuevo();
    d->Numero = 5001;
    d->Caja().CAJA_ = 2;
    d->Caja().Serie.SERIE_ = 1;
    d->FechaCierre = TDateTime::FromParts(2026, 12, 13, 21, 30);
    d->Cliente.SetCodigo(40);
    const std::unique_ptr<TVencimientoTPV> v = vencimiento_documento::Crear(*d, 25.5);
    ASSERT_EQ(vencimiento_documento::Insertar(*d, v.get(), st), 1);
    testing_support::Ejecutar(tr, "INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, DEBE, HABER, SUBTIPO) "
                                  "VALUES (" + std::to_string(v->VENCIMIENTO_) + ", 2, 'C', 0, 5, 'T')");
    testing_support::Ejecutar(tr, "UPDATE CLIENTE SET HABER = HABER + 5, SALDO = SALDO - 5 WHERE CLIENTE_ = 40");

    vencimiento_documento::Borrar(*d, st);

    // Its due date, its row naming the document and both its movements are gone, and what they
    // posted came off the customer; the other documents' due dates stay.
    EXPECT_EQ(Saldos(), (std::vector<double>{100, 30, 70}));
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM VENCIMIENTO WHERE VENCIMIENTO_ = " + std::to_string(v->VENCIMIENTO_)), 0);
    EXPECT_EQ(Contar(std::string("SELECT COUNT(*) FROM VENCIMIENTOTPV WHERE CAJA_ = 2 AND SERIE_ = 1 AND ") +
                     c.columna + " = 5001"),
              0);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM VENCIMIENTO"), 4000);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM VENCIMIENTOTPV WHERE TICKET_ = 3 OR FACTURA_ = 3"), 1);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM MOVIMIENTOCARTERA"), 4000);
  }
}

}  // namespace
