/*
 * Loads the portfolio movements of customers and suppliers from one seeded set of books and checks
 * their order, contents and counts. The constructor inserts the documents, then the due dates,
 * then the movements; the tests load through a query and compare the list as text built by
 * Entradas. Customer lists run from invoice due dates to advances to till due dates, supplier
 * lists from invoices to advances. Each entry carries a due date object, which the tests downcast
 * to reach its invoice, ticket or advance document. LoadVencimientos replaces the list and
 * LoadAnticipos appends to it, and what they return can differ from the list's length.
 */
#include "portfolio/cartera.h"

#include <gtest/gtest.h>

#include <string>

#include "customers/cliente.h"
#include "platform/db/query.h"
#include "portfolio/movimiento_cartera.h"
#include "portfolio/vencimiento_cobro.h"
#include "portfolio/vencimiento_pago.h"
#include "portfolio/vencimiento_tpv.h"
#include "portfolio/vto_anticipo.h"
#include "purchasing/proveedor.h"
#include "support/test_database.h"

using testing_support::TestDatabase;

namespace {

// A shop's books. Customer 5 "Ana": sales invoice 3/15 (closed on the 10th at 20:15, its date kept
// beside that as the invoice code stores it) with instalment 2 partly collected, its rectifying
// invoice 8/2 with a collected instalment, an advance paid on order 3/41 of which 30 are used, and
// ticket 345 of till 1 left on account. Customer 6 owes an instalment without invoice; customer 7
// has only an advance.
// Supplier P01: purchase invoice 4/20 with one instalment partly paid, and an advance on delivery
// note 4/42 with two payments and a customer's movement booked on it by mistake.
class CarteraTest : public ::testing::Test {
 protected:
  CarteraTest() : tr(tdb.database()), q(tr) {
    // Each due date takes two rows with the same VENCIMIENTO_: one in VENCIMIENTO with kind and
    // amount, one in a table chosen by the kind that names the party and document. Kind C goes
    // with VENCIMIENTOCOBRO, A with VTOANTICOBRO, T with VENCIMIENTOTPV, P with VENCIMIENTOPAGO
    // and B with VTOANTIPAGO. A new seed needs both rows, plus its movements below.
    tdb.Exec(
        "INSERT INTO CLIENTE (CLIENTE_, NOMBRE, CTACONANTICIPOS) VALUES (5, 'Ana', '438000005');"
        "INSERT INTO CLIENTE (CLIENTE_, NOMBRE) VALUES (6, 'Luis');"
        "INSERT INTO CLIENTE (CLIENTE_, NOMBRE) VALUES (7, 'Eva');"
        "INSERT INTO PROVEEDOR (PROVEEDOR_, NOMBRE, CTACONANTICIPOS) VALUES ('P01', 'Lácteos', '407000001');"
        "INSERT INTO SERIE (SERIE_, DESCRIPCION, RECTIFICATIVA) VALUES (3, 'Facturas', 'N');"
        "INSERT INTO SERIE (SERIE_, DESCRIPCION, RECTIFICATIVA) VALUES (8, 'Rectificativas', 'S');"
        "INSERT INTO FACTURA (SERIE_, FACTURA_, CLIENTE_, FECHACIERRE, FECHA_APERTURA) VALUES (3, 15, 5, "
        "'2026-12-10 20:15:00', '2026-12-10');"
        "INSERT INTO FACTURA (SERIE_, FACTURA_, CLIENTE_, FECHACIERRE, SERIEFRA_RECTIFICADA_, NUMFRA_RECTIFICADA_) "
        "VALUES (8, 2, 5, '2026-12-11 09:00:00', 3, 15);"
        "INSERT INTO TICKET (CAJA_, SERIE_, TICKET_, FECHA_APERTURA) VALUES (1, 2, 345, '2026-12-12');"
        "INSERT INTO SALIDAALMACEN (TIPO_, SERIE_, NUMEROSALIDA_, CLIENTE_, FECHA) VALUES (9, 3, 41, 5, '2026-11-02');"
        "INSERT INTO ENTRADAALMACEN (TIPO_, SERIE_, NUMEROENTRADA_, PROVEEDOR_, FECHA) VALUES (10, 4, 42, 'P01', "
        "'2026-11-03');"
        "INSERT INTO FACTURACOMPRA (SERIEFAC_, FACTURA_, PROVEEDOR_, FECHA) VALUES (4, 20, 'P01', '2026-11-30');"
        // customer 5
        "INSERT INTO VENCIMIENTO (VENCIMIENTO_, TIPO, IMPORTE, TIPOPAGO, REMESADO, DEVUELTO, CONTABILIZADO) "
        "VALUES (1, 'C', 60, 'Recibo', 'S', 'N', 'S');"
        "INSERT INTO VENCIMIENTOCOBRO (VENCIMIENTO_, CLIENTE_, SERIE_, FACTURA_, NUMERO, COBRADO, REMESA_) VALUES "
        "(1, 5, 3, 15, 2, 'N', 4);"
        "INSERT INTO VENCIMIENTO (VENCIMIENTO_, TIPO, IMPORTE) VALUES (2, 'C', -10);"
        "INSERT INTO VENCIMIENTOCOBRO (VENCIMIENTO_, CLIENTE_, SERIE_, FACTURA_, NUMERO, COBRADO) VALUES "
        "(2, 5, 8, 2, 1, 'S');"
        "INSERT INTO VENCIMIENTO (VENCIMIENTO_, TIPO, IMPORTE) VALUES (3, 'A', 100);"
        "INSERT INTO VTOANTICOBRO (VENCIMIENTO_, CLIENTE_, SERIE_, NUMEROSALIDA_, TIPO_, NUMERO) VALUES "
        "(3, 5, 3, 41, 9, 1);"
        "INSERT INTO VENCIMIENTO (VENCIMIENTO_, TIPO, IMPORTE) VALUES (4, 'T', 80);"
        "INSERT INTO VENCIMIENTOTPV (VENCIMIENTO_, CLIENTE_, SERIE_, CAJA_, TICKET_, NUMERO, COBRADO) VALUES "
        "(4, 5, 2, 1, 345, 1, 'N');"
        // customers 6 and 7
        "INSERT INTO VENCIMIENTO (VENCIMIENTO_, TIPO, IMPORTE) VALUES (5, 'C', 9);"
        "INSERT INTO VENCIMIENTOCOBRO (VENCIMIENTO_, CLIENTE_, NUMERO, COBRADO) VALUES (5, 6, 1, 'N');"
        "INSERT INTO VENCIMIENTO (VENCIMIENTO_, TIPO, IMPORTE) VALUES (6, 'A', 25);"
        "INSERT INTO VTOANTICOBRO (VENCIMIENTO_, CLIENTE_, NUMERO) VALUES (6, 7, 1);"
        // supplier P01
        "INSERT INTO VENCIMIENTO (VENCIMIENTO_, TIPO, IMPORTE, TIPOPAGO) VALUES (10, 'P', 40, 'Transferencia');"
        "INSERT INTO VENCIMIENTOPAGO (VENCIMIENTO_, PROVEEDOR_, SERIE_, FACTURA_, NUMERO, PAGADO) VALUES "
        "(10, 'P01', 4, 20, 1, 'N');"
        "INSERT INTO VENCIMIENTO (VENCIMIENTO_, TIPO, IMPORTE) VALUES (11, 'B', 70);"
        "INSERT INTO VTOANTIPAGO (VENCIMIENTO_, PROVEEDOR_, SERIE_, NUMEROENTRADA_, TIPO_, NUMERO) VALUES "
        "(11, 'P01', 4, 42, 10, 1);");
    //          due date, number, side, debit, credit, subtype, date, used
    Movimiento(1, 1, "C", 60, 0, "NULL", "2026-12-10");
    // Collecting 20 of the 60 leaves 40 open, which is why COBRADO is still 'N' on due date 1.
    Movimiento(1, 2, "C", 0, 20, "NULL", "2026-12-20");
    Movimiento(2, 1, "C", -10, 0, "NULL", "2026-12-11");
    Movimiento(3, 1, "C", 100, 0, "'A'", "2026-11-02");
    // An advance has two sides: movement 1 is its origin on the debit side, movement 2 the payment
    // on the credit side. Lists show only the payment. Here 30 of 100 are used, so 70 can still be
    // applied.
    Movimiento(3, 2, "C", 0, 100, "'A'", "2026-11-02", 30);
    Movimiento(4, 1, "C", 80, 0, "'T'", "2026-12-12");
    Movimiento(5, 1, "C", 9, 0, "NULL", "2026-12-01");
    Movimiento(6, 1, "C", 25, 0, "'A'", "2026-12-01");
    Movimiento(6, 2, "C", 0, 25, "'A'", "2026-12-01");
    // Supplier entries mirror the customer's: the invoice stands in credit and payments in debit,
    // here 15 paid of 40.
    Movimiento(10, 1, "P", 0, 40, "NULL", "2026-11-30");
    Movimiento(10, 2, "P", 15, 0, "NULL", "2026-12-15");
    Movimiento(11, 1, "P", 0, 70, "'A'", "2026-11-03");
    // Together with movement 4 this pays the whole advance, 50 + 20 = 70. The two dates differ, so
    // the newest-first order can be checked.
    Movimiento(11, 2, "P", 50, 0, "'A'", "2026-11-03");
    // Side C on a supplier's due date: the supplier's list has to pass over this row.
    Movimiento(11, 3, "C", 1, 0, "NULL", "2026-11-25");
    Movimiento(11, 4, "P", 20, 0, "'A'", "2026-11-20");
  }

  void Movimiento(int vencimiento, int numero, const char* tipo, double debe, double haber, const char* subtipo,
                  const char* fecha, double usado = 0) {
    // The text of subtipo goes into the statement as it is, so callers pass NULL or bring their
    // own quotes, as in "'A'". tipo and fecha are quoted here and must come bare.
    tdb.Exec("INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, DEBE, HABER, SUBTIPO, FECHA, USADO) "
             "VALUES (" + std::to_string(vencimiento) + ", " + std::to_string(numero) + ", '" + tipo + "', " +
             std::to_string(debe) + ", " + std::to_string(haber) + ", " + subtipo + ", '" + fecha + "', " +
             std::to_string(usado) + ");");
  }
  // "due date/movement" of every entry, in list order.
  static std::string Entradas(const TCartera& c) {
    // An empty list gives an empty string; otherwise a single space separates the entries, so a
    // text comparison checks order, repeats and length at once.
    std::string out;
    for (const auto& m : c.Movimientos)
      out += (out.empty() ? "" : " ") + std::to_string(m->Vencimiento->VENCIMIENTO_) + "/" + std::to_string(m->NUMERO);
    return out;
  }

  // The order of these members matters: the transaction is built on the database and the query on
  // the transaction, and destruction runs the other way round.
  TestDatabase tdb;
  db::Transaction tr;
  db::Query q;
};

TEST_F(CarteraTest, ACustomersPortfolioListsInvoicesThenAdvancesThenTillDueDates) {
  TCliente ana;
  ana.SetCodigo(5);
  ASSERT_EQ(ana.Cartera->Cliente, &ana);
  TCarteraCobros& cartera = *ana.Cartera;
  // The 3 stands for 1/1, 1/2 and 2/1. The list itself has five entries, since the advance 3/2 and
  // the ticket 4/1 are loaded too without being counted. Movement 3/1, the origin of the advance,
  // is left out.
  EXPECT_EQ(cartera.LoadVencimientos(q, false), 3) << "the invoice due dates' rows alone";
  EXPECT_EQ(Entradas(cartera), "1/1 1/2 2/1 3/2 4/1");

  // An ordinary invoice's instalment, its number apart from the movement's, the invoice closed
  // on its own closing date and knowing the invoice that rectifies it.
  const TMovimientoCartera& cobro = *cartera.Movimientos[1];
  EXPECT_EQ(cobro.GetTipo(), 'C');
  EXPECT_EQ(cobro.HABER, 20);
  // REMESA_ is stored with the due date, in VENCIMIENTOCOBRO, but is carried on the movement.
  EXPECT_EQ(cobro.REMESA_, 4);
  // Casting to a reference throws std::bad_cast on a mismatch, so this line also checks that the
  // entry has the right kind of due date.
  const auto& v1 = dynamic_cast<const TVencimientoCobro&>(*cobro.Vencimiento);
  EXPECT_EQ(v1.NUMERO, 2);
  EXPECT_EQ(v1.IMPORTE, 60);
  EXPECT_EQ(v1.COBRADO, 'N');
  EXPECT_EQ(v1.TIPOPAGO, "Recibo");
  EXPECT_TRUE(v1.REMESADO && v1.CONTABILIZADO && !v1.DEVUELTO);
  EXPECT_EQ(v1.Cliente->CLIENTE_, 5);
  ASSERT_TRUE(v1.Factura);
  EXPECT_TRUE(v1.PoseeDocumento);
  EXPECT_FALSE(v1.Factura->EsRectificativa);
  EXPECT_EQ(v1.Factura->Numero, 15);
  EXPECT_EQ(v1.Factura->Serie, 3);
  EXPECT_EQ(v1.Factura->Cliente->CLIENTE_, 5);
  // The row has 20:15 in FECHACIERRE, while the value expected here is the plain day, as in
  // FECHA_APERTURA.
  EXPECT_EQ(v1.Factura->FechaCierre.value, TDateTime::FromParts(2026, 12, 10).value) << "the invoice's date";
  // Only the row of 8/2 stores the link, in SERIEFRA_RECTIFICADA_ and NUMFRA_RECTIFICADA_. The row
  // of 3/15 names no other invoice, so this direction comes from looking for the invoice that
  // points at it.
  ASSERT_TRUE(v1.Factura->FacturaRectificativa);
  EXPECT_TRUE(v1.Factura->FacturaRectificativa->EsRectificativa);
  EXPECT_EQ(v1.Factura->FacturaRectificativa->Numero, 2);
  EXPECT_EQ(v1.Factura->FacturaRectificativa->Serie, 8);
  // Movements 1/1 and 1/2 stem from one stored due date, yet each has an object of its own, so a
  // change made through one entry does not show in the other.
  EXPECT_NE(cartera.Movimientos[0]->Vencimiento, cobro.Vencimiento) << "a due date per entry";

  // The rectifying invoice knows the invoice it rectifies.
  const auto& v2 = dynamic_cast<const TVencimientoCobro&>(*cartera.Movimientos[2]->Vencimiento);
  EXPECT_EQ(v2.COBRADO, 'S');
  ASSERT_TRUE(v2.Factura);
  EXPECT_TRUE(v2.Factura->EsRectificativa);
  ASSERT_TRUE(v2.Factura->FacturaRectificada);
  EXPECT_EQ(v2.Factura->FacturaRectificada->Numero, 15);
  EXPECT_EQ(v2.Factura->FacturaRectificada->Serie, 3);
  // No seeded invoice rectifies 8/2, so the link back stays empty.
  EXPECT_FALSE(v2.Factura->FacturaRectificativa);

  // The advance's payment (not its origin), on the order it was paid on.
  const TMovimientoCartera& adelanto = *cartera.Movimientos[3];
  EXPECT_EQ(adelanto.USADO, 30);
  EXPECT_EQ(adelanto.REMESA_, 0);
  const auto& v3 = dynamic_cast<const TVtoAnticipoCobro&>(*adelanto.Vencimiento);
  // The due date's number, 1, is distinct from the movement's, which is 2 here, though both fields
  // are called NUMERO.
  EXPECT_EQ(v3.NUMERO, 1);
  EXPECT_EQ(v3.Cliente->CLIENTE_, 5);
  ASSERT_TRUE(v3.Documento.Asignado);
  EXPECT_EQ(v3.Documento.Tipo, 9);
  EXPECT_EQ(v3.Documento.Serie, 3);
  EXPECT_EQ(v3.Documento.Numero, 41);
  // The other party is held as text, so customer 5 becomes "5".
  EXPECT_EQ(v3.Documento.Parte, "5");
  EXPECT_EQ(v3.Documento.Fecha.value, TDateTime::FromParts(2026, 11, 2).value);

  // The ticket left on account, with the opening date of its shift.
  const auto& v4 = dynamic_cast<const TVencimientoTPV&>(*cartera.Movimientos[4]->Vencimiento);
  EXPECT_FALSE(v4.FacturaTPV);
  ASSERT_TRUE(v4.Ticket);
  EXPECT_TRUE(v4.PoseeTicket);
  EXPECT_EQ(v4.Ticket->Numero, 345);
  EXPECT_EQ(v4.Ticket->Caja, 1);
  EXPECT_EQ(v4.Ticket->Serie, 2);
  // The seeded TICKET row names no customer; the 5 stands on the due date's row.
  EXPECT_EQ(v4.Ticket->Cliente->CLIENTE_, 5);
  EXPECT_EQ(v4.Ticket->FechaApertura.value, TDateTime::FromParts(2026, 12, 12).value);

  // Loading again replaces the list; clearing the customer empties it.
  EXPECT_EQ(cartera.LoadVencimientos(q, false), 3);
  // Five again rather than ten, though the return value would be 3 either way.
  EXPECT_EQ(cartera.Movimientos.size(), 5u);
  ana.Clear();
  EXPECT_TRUE(cartera.Movimientos.empty());
}

TEST_F(CarteraTest, TheFlagsNarrowTheListAndAdvancesAppend) {
  TCarteraCobros cartera;
  TCliente ana;
  ana.SetCodigo(5);
  // A portfolio also works apart from a customer's own: pointing Cliente at a customer is enough
  // to narrow the load.
  cartera.Cliente = &ana;
  // The flag drops due date 2, marked 'S', with its movement. Due date 1 keeps both of its
  // movements, because a partly collected instalment still counts as open. The advance stays with
  // 70 unused, and so does the unpaid ticket.
  EXPECT_EQ(cartera.LoadVencimientos(q, true), 2);
  EXPECT_EQ(Entradas(cartera), "1/1 1/2 3/2 4/1") << "the collected instalment left out";

  cartera.ClearMovimientos();
  EXPECT_EQ(cartera.LoadAnticipos(q, true), 1);
  EXPECT_EQ(cartera.LoadAnticipos(q, false), 1);
  EXPECT_EQ(Entradas(cartera), "3/2 3/2") << "appended, not replaced";
  // USADO now equals the 100 paid in, so nothing of the advance is left to apply.
  tdb.Exec("UPDATE MOVIMIENTOCARTERA SET USADO = 100 WHERE VENCIMIENTO_ = 3 AND NUMERO = 2;");
  // Begun after the update, so the new USADO is visible to it whatever the first transaction has
  // already read.
  db::Transaction otra(tdb.database());
  db::Query r(otra);
  EXPECT_EQ(cartera.LoadAnticipos(r, true), 0) << "an advance used up";

  // A customer with an advance only: entries, but no invoice rows.
  TCliente eva;
  eva.SetCodigo(7);
  // A result of 0 does not mean an empty list: advances are loaded but not counted, so test
  // Movimientos instead.
  EXPECT_EQ(eva.Cartera->LoadVencimientos(r, false), 0);
  EXPECT_EQ(Entradas(*eva.Cartera), "6/2");
  // Due date 6 was seeded without order columns, which leaves its document unassigned rather than
  // filled with zeros.
  EXPECT_FALSE(dynamic_cast<const TVtoAnticipoCobro&>(*eva.Cartera->Movimientos[0]->Vencimiento).Documento.Asignado);

  // Without a customer, everyone's.
  TCarteraCobros todas;
  // Counts 1/1, 1/2, 2/1 and 5/1. Due date 5 belongs to this group even though it names no
  // invoice.
  EXPECT_EQ(todas.LoadVencimientos(r, false), 4);
  // Grouping by kind comes before the customer: 5/1 of customer 6 stands ahead of customer 5's
  // advance 3/2.
  EXPECT_EQ(Entradas(todas), "1/1 1/2 2/1 5/1 3/2 6/2 4/1");
  // The result is the number of entries removed.
  EXPECT_EQ(todas.ClearMovimientos(), 7);
}

TEST_F(CarteraTest, ASuppliersPortfolioListsInvoicesThenItsOwnAdvanceMovementsNewestFirst) {
  TProveedor lacteos;
  lacteos.SetCodigo("P01");
  ASSERT_EQ(lacteos.Cartera->Proveedor, &lacteos);
  TCarteraPagos& cartera = *lacteos.Cartera;
  EXPECT_EQ(cartera.LoadVencimientos(q, false), 2);
  // The payment of 20 November, 11/4, precedes that of 3 November, 11/2. The origin 11/1 and the
  // customer-side 11/3 do not appear.
  EXPECT_EQ(Entradas(cartera), "10/1 10/2 11/4 11/2");

  const auto& v = dynamic_cast<const TVencimientoPago&>(*cartera.Movimientos[1]->Vencimiento);
  EXPECT_EQ(cartera.Movimientos[1]->GetTipo(), 'P');
  EXPECT_EQ(cartera.Movimientos[1]->DEBE, 15);
  EXPECT_EQ(v.PAGADO, 'N');
  EXPECT_EQ(v.TIPOPAGO, "Transferencia");
  EXPECT_EQ(v.Proveedor->PROVEEDOR_, "P01");
  ASSERT_TRUE(v.Factura);
  EXPECT_EQ(v.Factura->Numero, 20);
  EXPECT_EQ(v.Factura->Serie, 4);
  EXPECT_EQ(v.Factura->Fecha.value, TDateTime::FromParts(2026, 11, 30).value);
  EXPECT_EQ(v.Factura->Proveedor->PROVEEDOR_, "P01");

  const auto& a = dynamic_cast<const TVtoAnticipoPago&>(*cartera.Movimientos[2]->Vencimiento);
  EXPECT_EQ(a.Proveedor->PROVEEDOR_, "P01");
  // The test set only the supplier's code, so the name has to come from the database.
  EXPECT_EQ(a.Proveedor->NOMBRE, "Lácteos");
  ASSERT_TRUE(a.Documento.Asignado);
  EXPECT_EQ(a.Documento.Numero, 42);
  EXPECT_EQ(a.Documento.Serie, 4);
  // The delivery note is stored with TIPO_ 10, but here the kind reads 0, unlike the customer's
  // listing, which gives 9 for its order. Code that handles both must not tell documents apart by
  // Tipo.
  EXPECT_EQ(a.Documento.Tipo, 0) << "the supplier's listing leaves the kind unset";
  EXPECT_EQ(a.Documento.Fecha.value, TDateTime::FromParts(2026, 11, 3).value);

  cartera.ClearMovimientos();
  // Three rows pass the query, 11/4, 11/3 and 11/2, but only the two on side P enter the list.
  EXPECT_EQ(cartera.LoadAnticipos(q, false), 3) << "the customer's movement is counted, not listed";
  EXPECT_EQ(cartera.Movimientos.size(), 2u);
  lacteos.Clear();
  EXPECT_TRUE(cartera.Movimientos.empty());
}

}  // namespace
