// What a collected ticket leaves on the customer's account: its till due date, stored with the
// ticket and read back with it, and the customer's debit and balance that it moves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "customers/cliente.h"
#include "platform/db/query.h"
#include "portfolio/conjunto_importes_fp.h"
#include "portfolio/forma_pago.h"
#include "portfolio/vencimiento_tpv.h"
#include "support/consultas.h"
#include "support/test_database.h"
#include "tickets/ticket.h"
#include "tills/caja.h"

using testing_support::TestDatabase;

namespace {

// Till 2 of a bar numbering in series 1; customer 40 owes 100 and has paid 30 of it.
class TicketPagosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tdb.Exec(
        "INSERT INTO CLIENTE (CLIENTE_, NOMBRE, DTO, DEBE, HABER, SALDO) VALUES (40, 'Ana', 0, 100, 30, 70);"
        "INSERT INTO FORMAPAGO (FORMAPAGO_, DESCRIPCION, CTACONTABLE) VALUES (1, 'Bizum', '570');"
        "INSERT INTO FORMAPAGO (FORMAPAGO_, DESCRIPCION, CTACONTABLE) VALUES (2, 'Cheque', '571');"
        "INSERT INTO FORMAPAGO (FORMAPAGO_, DESCRIPCION, CTACONTABLE) VALUES (3, 'Vale', '572');");
  }
  // Ticket `numero` of till 2, closed on 13/12/2026 at 21:30, customer 40 as loaded now.
  void Rellenar(TTicket& t, int numero, double cuenta) {
    t.Numero = numero;
    t.Caja().CAJA_ = 2;
    t.Caja().Serie.SERIE_ = 1;
    t.Caja().Almacen.ALMACEN_ = "ALM";
    t.Turno.TURNO = 3;
    t.Turno.FECHA_APERTURA = TDateTime::FromParts(2026, 12, 13);
    t.FechaApertura = TDateTime::FromParts(2026, 12, 13, 20, 0);
    t.FechaCierre = TDateTime::FromParts(2026, 12, 13, 21, 30);
    t.Cliente.SetCodigo(40);
    t.Cliente.LoadSaldo(q);
    t.Cuenta = cuenta;
    t.ImporteTotal = 40;
    t.APagar = 40;
  }
  // DEBE, HABER and SALDO of customer 40 as stored now.
  std::vector<double> Saldos() { return testing_support::SaldosCliente(tr, 40); }
  int Contar(const std::string& sql) { return testing_support::Contar(tr, sql); }
  void Exec(const std::string& sql) { testing_support::Ejecutar(tr, sql); }

  TestDatabase tdb;
  db::Transaction tr{tdb.database()};
  db::Statement st{tr};
  db::Query q{tr};
};

TEST_F(TicketPagosTest, ATicketCollectedPartlyOnAccountStoresOneDueDateAndMovesTheBalanceOnce) {
  TTicket t;
  Rellenar(t, 125, 25.5);
  for (int fp = 1; fp <= 3; ++fp) {
    TFormaPago forma;
    forma.FORMAPAGO_ = fp;
    forma.Select(q);
    t.GetImportesFP().AddImporte(forma, fp * 2.5);
  }
  t.CrearVencimiento(t.Cuenta);
  ASSERT_TRUE(t.Vencimiento);
  EXPECT_EQ(t.Vencimiento->CONCEPTO, "Vto. Ticket: 002/0001/0000125");
  EXPECT_EQ(t.InsertTicket(st, false), 1);

  EXPECT_EQ(Saldos(), (std::vector<double>{125.5, 30, 95.5}));
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_FP WHERE SERIE_ = 1 AND TICKET_ = 125"), 3);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM VENCIMIENTOTPV WHERE CLIENTE_ = 40 AND CAJA_ = 2 AND SERIE_ = 1 "
                   "AND TICKET_ = 125 AND NUMERO = 1 AND COBRADO = 'N'"),
            1);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM VENCIMIENTO WHERE TIPO = 'T' AND IMPORTE = 25.5 AND "
                   "FECHA = DATE '2026-12-13' AND CONCEPTO = 'Vto. Ticket: 002/0001/0000125'"),
            1);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM MOVIMIENTOCARTERA WHERE DEBE = 25.5 AND NUMERO = 1"), 1);

  // Read back with the ticket: the due date and the three payments.
  TTicket leido;
  leido.Numero = 125;
  leido.Caja().CAJA_ = 2;
  leido.Caja().Serie.SERIE_ = 1;
  ASSERT_EQ(leido.Select(q), 1);
  ASSERT_TRUE(leido.Vencimiento);
  EXPECT_EQ(leido.Vencimiento->IMPORTE, 25.5);
  EXPECT_EQ(leido.Vencimiento->Cliente->CLIENTE_, 40);
  ASSERT_TRUE(leido.Vencimiento->Ticket);
  EXPECT_EQ(leido.Vencimiento->Ticket->Numero, 125);
  EXPECT_EQ(leido.GetImportesFP().GetCount(), 3);
  EXPECT_DOUBLE_EQ(leido.GetImportesFP().GetTotal(), 15);
}

TEST_F(TicketPagosTest, NothingOnAccountLeavesTheDebitAndCreditAsTheyWere) {
  Exec("UPDATE CLIENTE SET SALDO = 0 WHERE CLIENTE_ = 40");  // out of step with DEBE - HABER
  TTicket t;
  Rellenar(t, 7, 0);
  EXPECT_EQ(t.InsertVencimiento(st), 0);
  EXPECT_EQ(Saldos(), (std::vector<double>{100, 30, 70}));
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM VENCIMIENTO"), 0);
}

// Another till moved the customer between this ticket's load and its store: both count.
TEST_F(TicketPagosTest, TheBalanceMovesByWhatTheTicketAddsWhateverOtherTillsDidMeanwhile) {
  TTicket t;
  Rellenar(t, 8, 20);
  Exec("UPDATE CLIENTE SET DEBE = DEBE + 10, SALDO = SALDO + 10 WHERE CLIENTE_ = 40");
  t.CrearVencimiento(t.Cuenta);
  t.InsertVencimiento(st);
  EXPECT_EQ(Saldos(), (std::vector<double>{130, 30, 100}));

  // Taking the ticket's due date back out, after a collection of 5 on it, also leaves the other
  // till's 10 in place.
  Exec("INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, DEBE, HABER, SUBTIPO) VALUES (" +
       std::to_string(t.Vencimiento->VENCIMIENTO_) + ", 2, 'C', 0, 5, 'T')");
  Exec("UPDATE CLIENTE SET HABER = HABER + 5, SALDO = SALDO - 5 WHERE CLIENTE_ = 40");
  t.DeleteVencimientos(st);
  EXPECT_EQ(Saldos(), (std::vector<double>{110, 30, 80}));
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM VENCIMIENTO"), 0);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM VENCIMIENTOTPV"), 0);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM MOVIMIENTOCARTERA"), 0);
}

TEST_F(TicketPagosTest, ATicketWithTwoDueDatesLoadsTheFirstAndDeletesBoth) {
  TTicket t;
  Rellenar(t, 9, 10);
  t.CrearVencimiento(10);
  t.InsertVencimiento(st);
  TTicket segundo;
  Rellenar(segundo, 9, 4);
  segundo.CrearVencimiento(4);
  segundo.Vencimiento->NUMERO = 2;
  segundo.InsertVencimiento(st);
  EXPECT_EQ(Saldos(), (std::vector<double>{114, 30, 84}));

  TTicket leido;
  Rellenar(leido, 9, 0);
  EXPECT_EQ(leido.LoadVencimiento(q), 2);
  ASSERT_TRUE(leido.Vencimiento);
  EXPECT_EQ(leido.Vencimiento->NUMERO, 1);
  EXPECT_EQ(leido.Vencimiento->IMPORTE, 10);

  leido.DeleteVencimientos(st);
  EXPECT_EQ(Saldos(), (std::vector<double>{100, 30, 70}));
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM VENCIMIENTO"), 0);

  // A ticket without due dates changes no customer.
  leido.DeleteVencimientos(st);
  EXPECT_EQ(Saldos(), (std::vector<double>{100, 30, 70}));
}

}  // namespace
