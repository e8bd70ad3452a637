// The listings behind the devices' open-tickets screen and the consultation of past documents.
#include "sales/conjunto_docs_venta.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/query.h"
#include "sales/documento_venta.h"
#include "support/test_database.h"
#include "tills/caja.h"
#include "tills/localizador.h"

using testing_support::TestDatabase;

namespace {

// A bar with two tills of series 1: tables M01 and M02 in its dining room.
class ListadosTest : public ::testing::Test {
 protected:
  // Customers 0 and 40 are on file because the listing of final tickets leaves out tickets whose
  // customer is not. The two table rows supply the descriptions the listings show.
  void SetUp() override {
    tdb.Exec(
        "INSERT INTO LOCALIZADOR (LOCALIZADOR_, TIPO, DESCLOC) VALUES ('M01', 'MESA', 'Ventana');"
        "INSERT INTO LOCALIZADOR (LOCALIZADOR_, TIPO, DESCLOC) VALUES ('M02', 'MESA', 'Terraza');"
        "INSERT INTO CLIENTE (CLIENTE_, NOMBRE) VALUES (0, 'Contado');"
        "INSERT INTO CLIENTE (CLIENTE_, NOMBRE) VALUES (40, 'Ana');");
  }
  // Rewinds the open query and reads one column from every row as text, so a test can compare a
  // whole column at once. NULL comes out as an empty text, and the query is left at its end.
  std::vector<std::string> Columna(const char* nombre) {
    std::vector<std::string> out;
    for (q.First(); !q.Eof(); q.Next()) out.push_back(q.FieldByName(nombre).AsString());
    return out;
  }
  // The order matters: the transaction needs the database and the query needs the transaction.
  // They are destroyed in reverse, so nothing outlives what it works on.
  TestDatabase tdb;
  db::Transaction tr{tdb.database()};
  db::Query q{tr};
  TCaja caja;
};

// Parked tickets 7 (till 1, M01), 8 (till 2, M02, validated), 9 (till 2, a table that is not in
// LOCALIZADOR) and their kitchen-order lines.
class AparcadosTest : public ListadosTest {
 protected:
  void SetUp() override {
    ListadosTest::SetUp();
    // Ticket 8 goes in before 7, so a list in number order must come from the listing's own
    // sorting and not from the order of insertion.
    tdb.Exec(
        "INSERT INTO TICKET_APARCADO (TICKET_, SERIE_, CAJA_, LOCALIZADOR, VALIDADO) "
        "VALUES (8, 1, 2, 'M02', 'S');"
        "INSERT INTO TICKET_APARCADO (TICKET_, SERIE_, CAJA_, LOCALIZADOR, VALIDADO) "
        "VALUES (7, 1, 1, 'M01', 'N');"
        "INSERT INTO TICKET_APARCADO (TICKET_, SERIE_, CAJA_, LOCALIZADOR, VALIDADO) "
        "VALUES (9, 1, 2, 'B07', 'N');");
    // Ticket 7: dishes in states 1 and 3, a finished dish, an extra in state -1 and a finished
    // extra. Ticket 8: one finished dish.
    const char* lineas[] = {
        "7, 1, 0, 1, 0",  "7, 2, 0, 3, 0",  "7, 3, 0, 4, 1", "7, 4, 1, -1, 0",
        "7, 5, 1, 5, 1",  "8, 1, 0, 2, 1",
    };
    // The kitchen orders of tickets 7 and 8 (their parked numbers), whose rows these are.
    tdb.Exec(
        "INSERT INTO COMANDA (IDCOMANDA, TICKET_APARCADO, SERIE_APARCADO) VALUES (7, 7, 1);"
        "INSERT INTO COMANDA (IDCOMANDA, TICKET_APARCADO, SERIE_APARCADO) VALUES (8, 8, 1);");
    for (const char* l : lineas)
      tdb.Exec(std::string("INSERT INTO LINEACOMANDA (IDCOMANDA, CODMON_, SERIE_APARCADO, "
                           "TICKET_APARCADO, NUM_LIN, ESEXTRA, ESTADO_PREP, FINALIZADO) VALUES "
                           "(") + std::string(l, 1) + ", 'COC', 1, " + l + ");");
  }
};

TEST_F(AparcadosTest, EveryTillsParkedTicketsComeInNumberOrderWithTheirKitchenState) {
  // The default till passed here does not narrow the list: tickets of tills 1 and 2 both come
  // back. Ticket 9 is listed too, although its table has no description and it has no kitchen
  // order.
  EXPECT_EQ(TConjuntoDocsVenta::GetTicketsAparcados(q, caja, nullptr, false), 3);
  EXPECT_EQ(Columna("TICKET_"), (std::vector<std::string>{"7", "8", "9"}));
  EXPECT_EQ(Columna("CAJA_"), (std::vector<std::string>{"1", "2", "2"}));
  EXPECT_EQ(Columna("DESCLOC"), (std::vector<std::string>{"Ventana", "Terraza", ""}));
  // Highest unfinished dish, lowest unfinished state from -1 (extras too), finished dishes.
  EXPECT_EQ(Columna("ESTADO_PREP"), (std::vector<std::string>{"3", "", ""}));
  // Ticket 7 has unfinished dishes in states 1 and 3 and an unfinished extra in -1, so the highest
  // dish state is 3 and the lowest overall is -1. Its finished extra is not counted, which leaves
  // one finished dish. Ticket 8 has nothing unfinished, hence the empty states beside a count of
  // 1.
  EXPECT_EQ(Columna("ESTADO_PREP_INC"), (std::vector<std::string>{"-1", "", ""}));
  EXPECT_EQ(Columna("COUNT_ESTADO_FIN"), (std::vector<std::string>{"1", "1", "0"}));
  // Moves to ticket 9 to tell a real NULL from an empty text, which Columna cannot do.
  q.Last();
  EXPECT_TRUE(q.FieldByName("ESTADO_PREP").IsNull());
}

TEST_F(AparcadosTest, ATableAndTheValidatedOnlySwitchNarrowTheList) {
  struct Caso {
    const char* regla;
    const char* mesa;
    bool validados;
    std::vector<std::string> tickets;
  };
  // The two conditions combine: ticket 7 is on M01 but not validated, so asking for both gives no
  // rows. The code with a quote in it must simply match nothing; pasted into the statement it
  // would break the SQL.
  const Caso casos[] = {
      {"one table", "M01", false, {"7"}},
      {"validated ones", nullptr, true, {"8"}},
      {"a table and validated", "M02", true, {"8"}},
      {"a validated ticket of another table", "M01", true, {}},
      {"a table code is a value, never SQL", "M0'", false, {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.regla);
    TLocalizador mesa;
    if (c.mesa) mesa.LOCALIZADOR_ = c.mesa;
    // A null table means every table, so the pointer is passed only when the case names one. The
    // returned number must agree with the rows that can be read, including 0 for none.
    const int n = TConjuntoDocsVenta::GetTicketsAparcados(q, caja, c.mesa ? &mesa : nullptr,
                                                         c.validados);
    EXPECT_EQ(n, static_cast<int>(c.tickets.size()));
    EXPECT_EQ(Columna("TICKET_"), c.tickets);
    q.Close();
  }
}

// Final tickets 1..3 of series 1 and invoices 1..2, by waiter, shift day and closing time.
class DocumentosTest : public ListadosTest {
 protected:
  void SetUp() override {
    ListadosTest::SetUp();
    // Ticket 1 closes one second before midnight and ticket 2 exactly at midnight, though both
    // shifts opened on the 12th, so opening and closing day can be told apart. Ticket 1 has two
    // payments, which must not list it twice. Ticket 2 has an unpaid due date, ticket 3 is on
    // invoice 12, and ticket 4 names a customer that does not exist.
    tdb.Exec(
        "INSERT INTO TICKET (TICKET_, SERIE_, CAJA_, CLIENTE_, VENDEDOR_, FECHA_APERTURA, "
        "FECHACIERRE, LOCALIZADOR, IMPORTETOTAL) VALUES (1, 1, 1, 0, 'ANA', '2026-12-12', "
        "'2026-12-12 23:59:59', 'M01', 10);"
        "INSERT INTO TICKET (TICKET_, SERIE_, CAJA_, CLIENTE_, VENDEDOR_, FECHA_APERTURA, "
        "FECHACIERRE, IMPORTETOTAL, CUENTA) VALUES (2, 1, 2, 40, 'LUIS', '2026-12-12', "
        "'2026-12-13 00:00:00', 20, 20);"
        "INSERT INTO TICKET (TICKET_, SERIE_, CAJA_, CLIENTE_, VENDEDOR_, FECHA_APERTURA, "
        "FECHACIERRE, IMPORTETOTAL) VALUES (3, 1, 1, 0, 'ANA', '2026-12-13', "
        "'2026-12-13 10:00:00', 30);"
        "INSERT INTO TICKET (TICKET_, SERIE_, CAJA_, CLIENTE_, VENDEDOR_) "
        "VALUES (4, 1, 1, 999, 'ANA');"
        "INSERT INTO TICKET_FP (SERIE_, TICKET_, NUMERO, FORMAPAGO_, IMPORTE) VALUES (1, 1, 0, 1, 5);"
        "INSERT INTO TICKET_FP (SERIE_, TICKET_, NUMERO, FORMAPAGO_, IMPORTE) VALUES (1, 1, 1, 2, 5);"
        "INSERT INTO VENCIMIENTOTPV (VENCIMIENTO_, CLIENTE_, SERIE_, CAJA_, TICKET_, NUMERO, "
        "COBRADO) VALUES (1, 40, 1, 2, 2, 1, 'N');"
        "INSERT INTO LINEAFACTURA (FACTURA_, CAJA_, SERIE_, NUM_LIN, SERIE_TICKET, NUM_TICKET) "
        "VALUES (12, 1, 1, 0, 1, 3);"
        "INSERT INTO TICKETBAI (TICKETBAI_ID, TIPO_DOC, SERIE_, NUMERO_, ESTADO_ENVIO) "
        "VALUES (5, 'TI', 1, 1, 'ENVIADO');"
        "INSERT INTO FACTURA (FACTURA_, SERIE_, CAJA_, CLIENTE_, VENDEDOR_, FECHA_APERTURA, "
        "FECHACIERRE, IMPORTETOTAL) VALUES (1, 1, 1, 40, 'ANA', '2026-12-12', "
        "'2026-12-12 13:00:00', 50);"
        "INSERT INTO FACTURA (FACTURA_, SERIE_, CAJA_, CLIENTE_, VENDEDOR_, FECHA_APERTURA, "
        "FECHACIERRE, IMPORTETOTAL) VALUES (2, 1, 1, 40, 'LUIS', '2026-12-13', "
        "'2026-12-13 13:00:00', 60);");
  }
  // Whole numbers are days and the fraction is the time of day, so adding 0.7 to a day means 16:48
  // on it.
  static TDateTime Dia(int d) { return TDateTime(46356 + d); }  // Dia(13) is 13/12/2026
};

TEST_F(DocumentosTest, TicketsOfCustomersOnFileNewestFirstWithInvoiceDueDateAndTicketBai) {
  // An empty filter lists everything except ticket 4, whose customer 999 is not on file.
  EXPECT_EQ(TConjuntoDocsVenta::GetTickets(q, {}), 3);
  EXPECT_EQ(Columna("TICKET_"), (std::vector<std::string>{"3", "2", "1"}));
  // The invoice number is made of the series padded to four digits and the number padded to seven,
  // so series 1 and invoice 12 give 0001/0000012.
  EXPECT_EQ(Columna("FACTURATICKET"), (std::vector<std::string>{"0001/0000012", "", ""}));
  // A ticket without due dates counts as collected; only ticket 2, with one marked 'N', shows as
  // pending.
  EXPECT_EQ(Columna("COBRADO"), (std::vector<std::string>{"S", "N", "S"}));
  EXPECT_EQ(Columna("TICKETBAI_ESTADO"), (std::vector<std::string>{"", "", "ENVIADO"}));
  EXPECT_EQ(Columna("DESCLOC"), (std::vector<std::string>{"", "", "Ventana"}));
  EXPECT_EQ(Columna("NOMBRE"), (std::vector<std::string>{"Contado", "Ana", "Contado"}));
}

TEST_F(DocumentosTest, TheFilterNarrowsTicketsAndInvoicesAlike) {
  struct Caso {
    const char* regla;
    TFiltroDocumentos filtro;
    std::vector<std::string> tickets, facturas;
  };
  // The filter holds the opening day, the closing day and the waiter, and empty values do not
  // restrict. A closing day covers midnight up to 23:59:59 and its time of day is ignored: 16:48
  // on the 13th still finds ticket 2, closed at 00:00:00. Codes that are too long must give no
  // rows, rather than an error or the rows of a shortened code.
  const Caso casos[] = {
      {"shift opened on the 12th", {Dia(12), {}, ""}, {"2", "1"}, {"1"}},
      {"closed on the 12th, up to 23:59:59", {{}, Dia(12), ""}, {"1"}, {"1"}},
      {"closed on the 13th, from midnight", {{}, TDateTime(Dia(13).value + 0.7), ""}, {"3", "2"},
       {"2"}},
      {"one waiter", {{}, {}, "ANA"}, {"3", "1"}, {"1"}},
      {"waiter and day", {Dia(13), {}, "ANA"}, {"3"}, {}},
      {"a waiter code is a value, never SQL", {{}, {}, "A' -"}, {}, {}},
      {"a code longer than any waiter's matches none", {{}, {}, "ANA' OR '1'='1"}, {}, {}},
      {"a code longer than the filter takes matches none", {{}, {}, std::string(70, 'A')}, {}, {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.regla);
    // Both listings run on the same query with the same filter, one straight after the other, so
    // the second must replace the first one's statement and results.
    TConjuntoDocsVenta::GetTickets(q, c.filtro);
    EXPECT_EQ(Columna("TICKET_"), c.tickets);
    TConjuntoDocsVenta::GetFacturas(q, c.filtro);
    EXPECT_EQ(Columna("FACTURA_"), c.facturas);
    q.Close();
  }
}

// Columns that only have a meaning for tickets are still present and empty, so code that reads one
// listing can read the other. The newest invoice comes first, hence number 2 in the first row.
TEST_F(DocumentosTest, InvoicesCarryTheTicketListingsShape) {
  ASSERT_EQ(TConjuntoDocsVenta::GetFacturas(q, {}), 2);
  q.First();
  EXPECT_TRUE(q.FieldByName("FACTURATICKET").IsNull());
  EXPECT_TRUE(q.FieldByName("FACTURADO").IsNull());
  EXPECT_EQ(q.FieldByName("POSARIN").AsDouble(), 0);
  EXPECT_EQ(q.FieldByName("COBRADO").AsString(), "S");
  EXPECT_EQ(q.FieldByName("FACTURA_").AsInteger(), 2);
}

TEST(ConjuntoDocsVenta, ClearCountsTheEntriesItVisits) {
  TConjuntoDocsVenta c;
  EXPECT_EQ(c.Clear(), 0);
  // Null entries are counted and removed like others, so Clear must not dereference what it
  // visits. On an empty list it returns 0.
  c.Documentos().push_back(nullptr);
  c.Documentos().push_back(nullptr);
  EXPECT_EQ(c.Clear(), 2);
  EXPECT_TRUE(c.Documentos().empty());
}

}  // namespace
