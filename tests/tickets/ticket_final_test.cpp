// The final ticket as the till stores it when a sale is collected: its TICKET row, its payment
// rows, its lines, and how a new final number is found.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/memory_budget.h"
#include "portfolio/conjunto_importes_fp.h"
#include "portfolio/forma_pago.h"
#include "catalogue/grupo.h"
#include "catalogue/menu_tpv.h"
#include "sales/linea_venta.h"
#include "support/consultas.h"
#include "support/test_database.h"
#include "tickets/ticket.h"
#include "tills/caja.h"
#include "tills/ticket_bai.h"

using testing_support::TestDatabase;

namespace {

// A bar with tills 1 and 2 numbering tickets in series 1, a customer on file, the articles its
// lines sell and three ways of paying.
class TicketFinalTest : public ::testing::Test {
 protected:
  // Customer 40 is the one Rellenar puts on each ticket. The accounts 570 to 572 belong to the
  // payment methods themselves, and the payments test relies on 571 being what method 2 shows when
  // its payment row has no account.
  void SetUp() override {
    tdb.Exec(
        "INSERT INTO CLIENTE (CLIENTE_, NOMBRE, DTO) VALUES (40, 'Ana', 0);"
        "INSERT INTO ARTICULO (ARTICULO_, NOMBRE) SELECT 'CAFE', 'Café' FROM RDB$DATABASE UNION ALL "
        "SELECT 'MD', 'Menú del día' FROM RDB$DATABASE UNION ALL SELECT 'SOPA', 'Sopa' FROM RDB$DATABASE "
        "UNION ALL SELECT 'POLLO', 'Pollo' FROM RDB$DATABASE;"
        "INSERT INTO FORMAPAGO (FORMAPAGO_, DESCRIPCION, CTACONTABLE) VALUES (1, 'Bizum', '570');"
        "INSERT INTO FORMAPAGO (FORMAPAGO_, DESCRIPCION, CTACONTABLE) VALUES (2, 'Cheque', '571');"
        "INSERT INTO FORMAPAGO (FORMAPAGO_, DESCRIPCION, CTACONTABLE) VALUES (3, 'Vale', '572');");
  }
  // A collected ticket of till `caja`, table M01, customer 40, 12.10 paid in cash.
  void Rellenar(TTicket& t, int numero, int caja = 1) {
    // Fills the object in memory only; nothing reaches the database until Insertar. The amounts
    // agree with one another: base 11 plus tax 1.1 gives the total of 12.1, all of it in Contado.
    // A TDateTime counts days with the time as a fraction, so 46368.5 is noon and 46368.75 is
    // 18:00 of the day the shift opened. Tests that want another value must set it after this
    // call, or it is overwritten.
    t.Numero = numero;
    t.Caja().CAJA_ = caja;
    t.Caja().Serie.SERIE_ = 1;
    t.Caja().Almacen.ALMACEN_ = "ALM";
    t.Turno.TURNO = 3;
    t.Turno.FECHA_APERTURA = TDateTime(46368);
    t.Vendedor.SetVendedor("ANA");
    t.Vendedor.Nombre = "Ana G.";
    t.Localizador.LOCALIZADOR_ = "M01";
    t.Localizador.TIPO = "MESA";
    t.Localizador.NCOMENSALES = 4;
    t.Cliente.CLIENTE_ = 40;
    t.Cliente.NOMBRE = "Ana";
    t.FechaApertura = TDateTime(46368.5);
    t.FechaCierre = TDateTime(46368.75);
    t.Base = 11;
    t.CuantiaIva = 1.1;
    t.ImporteTotal = 12.1;
    t.APagar = 12.1;
    t.Contado = 12.1;
    t.Observaciones = "terraza";
    t.Referencia = "R-9";
    t.NumComanda = 77;
  }
  // Writes through the statement of the fixture's transaction, the same one Columna and Contar
  // read in, so the checks see the row without a commit here. The result is InsertTicket's own, 1
  // when the ticket row was stored.
  int Insertar(TTicket& t) {
    const int n = t.InsertTicket(st, false);
    return n;
  }
  // Reads one column of a series 1 ticket straight from the table, so a check does not depend on
  // TTicket's own loading. The column name has to be joined into the text because SQL takes
  // parameters for values, not for identifiers. Both a NULL and a number with no row come back as
  // an empty Variant.
  Variant Columna(const std::string& columna, int numero = 5) {
    db::Query c(tr);
    c.SetSql("SELECT " + columna + " FROM TICKET WHERE SERIE_ = 1 AND TICKET_ = :N");
    c.ParamByName("N").SetInteger(numero);
    c.Open();
    return c.RecordCount() ? c.Fields(0).AsVariant() : Variant();
  }
  int Contar(const std::string& sql) { return testing_support::Contar(tr, sql); }
  // The order of these members matters: C++ builds them from top to bottom and destroys them in
  // reverse. The transaction needs the open database, and the statement and query need the
  // transaction, so each must be declared after what it uses.
  TestDatabase tdb;
  db::Transaction tr{tdb.database()};
  db::Statement st{tr};
  db::Query q{tr};
};

TEST_F(TicketFinalTest, AStoredTicketReadsBackAsItWasWritten) {
  TTicket t;
  Rellenar(t, 5);
  t.GUID = "g-5";
  t.IdTerminal = "PDA1";
  t.NumeroTarjeta = "F-1";
  t.MovPuntos = 6;
  t.SerieTicketRect = 1;
  t.NumeroTicketRect = 2;
  t.HoraImpCuenta = TDateTime(46368.6);
  t.EnviadoEmail = true;
  t.Impreso = false;
  ASSERT_EQ(Insertar(t), 1);
  // Storing the ticket also clears its new and modified marks, so the object counts as equal to
  // its row from here on.
  EXPECT_FALSE(t.GetNuevo());
  EXPECT_FALSE(t.GetModificado());

  // A second object does the reading, so every value checked below must have come from the
  // database. Series and number are enough to find the ticket; the till is left unset and is
  // itself read back from the row.
  TTicket leido;
  leido.Numero = 5;
  leido.Caja().Serie.SERIE_ = 1;
  ASSERT_EQ(leido.Select(q), 1);
  EXPECT_EQ(leido.Caja().CAJA_, 1);
  EXPECT_EQ(leido.Caja().Almacen.ALMACEN_, "ALM");
  EXPECT_EQ(leido.Turno.TURNO, 3);
  EXPECT_EQ(leido.Turno.FECHA_APERTURA.value, 46368);
  EXPECT_EQ(leido.Vendedor.GetVendedor(), "ANA");
  EXPECT_EQ(leido.Vendedor.Nombre, "Ana G.");
  EXPECT_EQ(leido.Localizador.LOCALIZADOR_, "M01");
  EXPECT_EQ(leido.Localizador.NCOMENSALES, 4);
  EXPECT_EQ(leido.Cliente.CLIENTE_, 40);
  EXPECT_EQ(leido.Cliente.NOMBRE, "Ana");
  EXPECT_DOUBLE_EQ(leido.FechaCierre.value, 46368.75);
  EXPECT_DOUBLE_EQ(leido.ImporteTotal, 12.1);
  EXPECT_DOUBLE_EQ(leido.Contado, 12.1);
  EXPECT_EQ(leido.Observaciones, "terraza");
  EXPECT_EQ(leido.Referencia, "R-9");
  EXPECT_EQ(leido.NumComanda, 77);
  EXPECT_EQ(leido.GUID, "g-5");
  EXPECT_EQ(leido.IdTerminal, "PDA1");
  EXPECT_EQ(leido.NumeroTarjeta, "F-1");
  EXPECT_EQ(leido.MovPuntos, 6);
  EXPECT_EQ(leido.SerieTicketRect, 1);
  EXPECT_EQ(leido.NumeroTicketRect, 2);
  EXPECT_TRUE(leido.EnviadoEmail);
  EXPECT_FALSE(leido.Impreso);
  // No TicketBaiId was given to the stored ticket, so the load has no record to attach.
  EXPECT_EQ(leido.TicketBai, nullptr);
}

// What an empty or missing value is stored as.
// Lines as the till stores them: a set menu followed by its dishes course by course, a plain
// line, and a line cancelling the first.
TEST_F(TicketFinalTest, StoredLinesReadBackAsMenusWithTheirCoursesAndPlainLines) {
  // The five rows below must load as three lines. The menu row and its two dishes share CODIGOMENU
  // 'MD' and NUM_LIN_ART 0 and become one line; the two coffees have CODIGOMENU '0' and become
  // plain lines with NUM_LIN_ART 1 and 2. NUM_LIN runs over all the rows, from 0 to 4.
  TTicket t;
  Rellenar(t, 5);
  Insertar(t);
  tdb.Exec(
      "INSERT INTO LINEAVENTA (TICKET_, CAJA_, SERIE_, NUM_LIN, NUM_LIN_ART, ARTICULO_, CONCEPTO,"
      " CODIGOMENU, CANTIDAD, PRECIO, BASE, RECARGO, CUANTIADTO, ESEXTRA) VALUES "
      "(5, 1, 1, 0, 0, 'MD', 'Menu del dia', 'MD', 2, 12, 20, 1, 4, 0);"
      "INSERT INTO LINEAVENTA (TICKET_, CAJA_, SERIE_, NUM_LIN, NUM_LIN_ART, ARTICULO_, CONCEPTO,"
      " CODIGOMENU, GRUPO, CANTIDAD, FACTORV, ESEXTRA) VALUES "
      "(5, 1, 1, 1, 0, 'SOPA', 'Sopa', 'MD', 'Primeros', -1, 1, 0);"
      "INSERT INTO LINEAVENTA (TICKET_, CAJA_, SERIE_, NUM_LIN, NUM_LIN_ART, ARTICULO_, CONCEPTO,"
      " CODIGOMENU, GRUPO, CANTIDAD, FACTORV, ESEXTRA) VALUES "
      "(5, 1, 1, 2, 0, 'POLLO', 'Pollo', 'MD', 'Segundos', 1, 1, 0);"
      "INSERT INTO LINEAVENTA (TICKET_, CAJA_, SERIE_, NUM_LIN, NUM_LIN_ART, ARTICULO_, CONCEPTO,"
      " CODIGOMENU, CANTIDAD, PRECIO, CODBARRAS, RAPEL_CODIGO, ESEXTRA, UDS_COMANDA) VALUES "
      "(5, 1, 1, 3, 1, 'CAFE', 'Cafe', '0', 1, 1.5, '8400', 3, 0, 1);"
      "INSERT INTO LINEAVENTA (TICKET_, CAJA_, SERIE_, NUM_LIN, NUM_LIN_ART, ARTICULO_, CONCEPTO,"
      " CODIGOMENU, CANTIDAD, PRECIO, NUM_LIN_ANULADA, ESEXTRA) VALUES "
      "(5, 1, 1, 4, 2, 'CAFE', 'Cafe', '0', -1, 1.5, 1, 0);");

  TTicket leido;
  leido.Numero = 5;
  leido.Caja().Serie.SERIE_ = 1;
  ASSERT_EQ(leido.Select(q), 1);
  ASSERT_EQ(leido.GetNumLineas(), 3);
  const TLineaVenta& menu = *leido.GetLinea(0);
  ASSERT_TRUE(menu.EsMenu);
  // Two menus at 12 less the discount of 4 make 20, the same as the stored BASE.
  EXPECT_DOUBLE_EQ(menu.ImporteNeto, 2 * 12 - 4);
  // The row stores the surcharge as an amount and the line shows it as a percentage: 1 on a base
  // of 20 is 5.
  EXPECT_DOUBLE_EQ(menu.PorRecargo, 5);
  // The menu's groups are built from the GRUPO of the dish rows, in the order in which the rows
  // come.
  ASSERT_EQ(menu.Menu->CountGrupos(), 2);
  EXPECT_EQ(menu.Menu->GetGrupo(0)->Descripcion, "Primeros");
  EXPECT_EQ(menu.Menu->GetGrupo(1)->Descripcion, "Segundos");
  ASSERT_EQ(menu.Menu->GetGrupo(0)->CountArticulos(), 1);
  EXPECT_EQ(menu.Menu->GetGrupo(0)->GetArticulo(0)->articulo_, "SOPA");
  EXPECT_EQ(menu.Menu->GetGrupo(0)->GetArticulo(0)->Cantidad, -1);  // a return keeps its sign
  const TLineaVenta& cafe = *leido.GetLinea(1);
  EXPECT_FALSE(cafe.EsMenu);
  EXPECT_EQ(cafe.Articulo->articulo_, "CAFE");
  EXPECT_EQ(cafe.CODBARRAS, "8400");
  EXPECT_EQ(cafe.RAPEL_CODIGO, 3);
  EXPECT_EQ(cafe.UDS_COMANDA, 1);  // the units that went to the kitchen
  // NUM_LIN_ANULADA holds the NUM_LIN_ART of the cancelled line, not its NUM_LIN. The value 1
  // therefore means the first coffee (NUM_LIN 3, NUM_LIN_ART 1) and not the soup, whose NUM_LIN is
  // 1. The pointer must lead to the very line object the ticket holds.
  EXPECT_EQ(leido.GetLinea(2)->LineaAnulada, &cafe);
}

// A line that cancels one not read before it is a broken ticket: the load says so instead of
// handing back half a ticket.
TEST_F(TicketFinalTest, ALineCancellingALaterOneFailsTheLoad) {
  // The single line stored below has NUM_LIN_ART 0 and says it cancels 3, a place no line read so
  // far has, so the link cannot be made.
  TTicket t;
  Rellenar(t, 5);
  Insertar(t);
  tdb.Exec(
      "INSERT INTO LINEAVENTA (TICKET_, CAJA_, SERIE_, NUM_LIN, NUM_LIN_ART, ARTICULO_, "
      "CODIGOMENU, CANTIDAD, NUM_LIN_ANULADA, ESEXTRA) VALUES (5, 1, 1, 0, 0, 'CAFE', '0', -1, 3, 0);");
  TTicket leido;
  leido.Numero = 5;
  leido.Caja().Serie.SERIE_ = 1;
  EXPECT_ANY_THROW(leido.Select(q));
}

// Tickets read while other calls hold the whole memory budget: a usual one goes at once; one whose
// lines need more than a small share waits for it holding none of its rows, then reads every line
// stored by then, with a share of the lines' memory for each row it read. Before its share it
// only counts its lines: the document's query sorts every row it joins before it returns the
// first, in the engine's memory, so even a read cut short would take the whole document's sort
// outside the budget.
TEST_F(TicketFinalTest, ALargeTicketReadWaitsForItsMemoryWithoutItsRowsAndThenReadsEveryLine) {
  TTicket t;
  Rellenar(t, 5);
  Insertar(t);
  // Adds lines for places desde up to but not including hasta, so (0, 90) followed by (90, 95)
  // leaves 95 lines without a gap or a repeat. The block has semicolons inside it, so the script
  // changes its terminator to ^ around it.
  auto lineas = [&](int desde, int hasta) {
    tdb.Exec("SET TERM ^ ;"
             "EXECUTE BLOCK AS DECLARE N INTEGER = " + std::to_string(desde) + "; BEGIN WHILE (N < " +
             std::to_string(hasta) + ") DO BEGIN "
             "  INSERT INTO LINEAVENTA (TICKET_, CAJA_, SERIE_, NUM_LIN, NUM_LIN_ART, ARTICULO_, CONCEPTO, CODIGOMENU,"
             "    CANTIDAD, PRECIO, ESEXTRA) VALUES (5, 1, 1, :N, :N, 'CAFE', 'Cafe', '0', 1, 1.5, 0);"
             "  N = N + 1; END END^"
             "SET TERM ; ^");
  };
  lineas(0, 90);  // 90 lines: more than a small share
  // The budget is shared by the whole process, so a limit left behind would reach the tests that
  // run later. The guard below puts it back to 0 however the test is left.
  MemoryBudget& budget = MemoryBudget::Process();
  budget.SetLimit(4 << 20);
  struct SinLimite {
    ~SinLimite() { MemoryBudget::Process().SetLimit(0); }
  } sinLimite;
  // Waits for a condition instead of a fixed time, which makes the order of the threads certain on
  // a slow machine too. It has no time limit.
  auto esperar = [](auto hecho) {
    while (!hecho()) std::this_thread::yield();
  };

  std::atomic<bool> llena{false}, salir{false};
  // Holds the entire budget until salir is set. The reservation lasts as long as the Call in this
  // thread, so returning from the lambda is what frees it. Until both threads are joined the test
  // uses EXPECT and not ASSERT: an early return would destroy a joinable std::thread, which ends
  // the program.
  std::thread otra([&] {
    const MemoryBudget::Call call;
    budget.Reserve(budget.limit());
    llena = true;
    esperar([&] { return salir.load(); });
  });
  // Without this wait the loads below could run before the budget is full, and nothing would have
  // to wait.
  esperar([&] { return llena.load(); });
  {
    // A usual ticket goes at once, its share taken from the rows read.
    TTicket usual;
    Rellenar(usual, 6);
    Insertar(usual);
    tdb.Exec("INSERT INTO LINEAVENTA (TICKET_, CAJA_, SERIE_, NUM_LIN, NUM_LIN_ART, ARTICULO_, CODIGOMENU, ESEXTRA) "
             "SELECT 6, 1, 1, NUM_LIN, NUM_LIN, ARTICULO_, '0', 0 FROM LINEAVENTA WHERE TICKET_ = 5 AND NUM_LIN < 3;");
    // The Call ends with this block and gives its three shares back, so they do not appear in the
    // figures taken for the large read.
    const MemoryBudget::Call call;
    EXPECT_EQ(usual.LoadLineas(q), 3);
    // The three shares come on top of a budget that is already full: a small read is counted but
    // is not made to wait.
    EXPECT_EQ(budget.reserved(), budget.limit() + 3 * kMemoriaPorLinea);
  }
  TTicket leido;
  leido.Numero = 5;
  leido.Caja().Serie.SERIE_ = 1;
  int filas = -1;
  uint64_t parte = 0;
  // The rows the reading attachment has read so far, as the engine counts them.
  const int lector = Contar("SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
  // The counters are read from a second connection so that looking at them does not add to the
  // reader's own counts.
  const auto monitor = tdb.AttachAgain();
  // Each call opens a new transaction because Firebird keeps the monitoring tables as a fixed
  // snapshot for the length of a transaction; reusing one would return the first figures again.
  auto filasLeidas = [&] {
    db::Transaction mira(*monitor);
    return testing_support::Contar(mira,
                                   "SELECT R.MON$RECORD_SEQ_READS + R.MON$RECORD_IDX_READS FROM MON$ATTACHMENTS A "
                                   "JOIN MON$RECORD_STATS R ON R.MON$STAT_ID = A.MON$STAT_ID "
                                   "WHERE A.MON$ATTACHMENT_ID = " + std::to_string(lector));
  };
  // Taken after the small ticket was loaded, so the later difference holds just what the waiting
  // read has done.
  const int antes = filasLeidas();
  std::thread lectura([&] {
    const MemoryBudget::Call call;
    filas = leido.LoadLineas(q);
    parte = budget.reserved();  // the other call has ended by now
  });
  // Once one call is waiting, the reader has counted its lines and stopped, so its state can be
  // checked from this thread.
  esperar([&] { return budget.waiting() == 1; });
  EXPECT_FALSE(q.Active());
  EXPECT_EQ(leido.GetNumLineas(), 0);
  // The three lines of ticket 6 are in the same table but are not part of the 90.
  EXPECT_EQ(filasLeidas() - antes, 90) << "the 90 line rows counted once, and no row joined to them";
  // These lines must be stored before salir is set. The other way round, the read could finish
  // with 90 lines before the last five exist.
  lineas(90, 95);  // stored while the read waits
  salir = true;
  otra.join();
  lectura.join();
  EXPECT_EQ(filas, 95);
  ASSERT_EQ(leido.GetNumLineas(), 95);
  EXPECT_EQ(leido.GetLinea(94)->NUM_LIN_ART, 94);
  // The shares follow the 95 rows read, not the 90 counted before the wait. The value was taken
  // inside the reading thread, while its Call still held them.
  EXPECT_EQ(parte, 95 * kMemoriaPorLinea);
  // Both calls have ended, and each has returned what it held.
  EXPECT_EQ(budget.reserved(), 0u);
}

TEST_F(TicketFinalTest, DeletingTheLinesTakesTheirPropertyValues) {
  TTicket t;
  Rellenar(t, 5);
  Insertar(t);
  tdb.Exec(
      "INSERT INTO LINEAVENTA (TICKET_, CAJA_, SERIE_, NUM_LIN, ARTICULO_) VALUES (5, 1, 1, 0, 'CAFE');"
      "INSERT INTO VAL_PROP_LINEAVENTA (TICKET_, CAJA_, SERIE_, NUM_LIN, PROPIEDAD_, VALOR_) "
      "VALUES (5, 1, 1, 0, 'TAM', 'G');");
  // The result counts the line rows alone; the property value removed with the line is not added
  // to it.
  EXPECT_EQ(t.DeleteLineas(st), 1);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM VAL_PROP_LINEAVENTA"), 0);
}

TEST_F(TicketFinalTest, EmptyValuesAreStoredAsNull) {
  // Each case spoils a complete ticket in one respect, then names the columns that must be NULL
  // and those that must hold a value.
  struct Caso {
    const char* regla;
    void (*preparar)(TTicket&);
    std::vector<const char*> nulas;
    std::vector<const char*> conValor;
  };
  const Caso casos[] = {
      {"no table: no table, kind or diners",
       [](TTicket& t) { t.Localizador.LOCALIZADOR_.clear(); },
       {"LOCALIZADOR", "TIPOLOCALIZADOR", "NCOMENSALES"}, {}},
      {"rectified series 0: neither rectified value",
       [](TTicket& t) {
         // The series decides for both columns: with series 0 the number 4 is dropped too.
         t.SerieTicketRect = 0;
         t.NumeroTicketRect = 4;
       },
       {"SERIE_TICKET_RECT", "NUMERO_TICKET_RECT"}, {}},
      {"blank GUID, terminal and card; no bill time",
       [](TTicket& t) {
         // Text made up of spaces counts as empty. The 3 points are dropped as well, since points
         // are stored only along with a card number.
         t.GUID = "  ";
         t.IdTerminal = " ";
         t.NumeroTarjeta = "";
         t.MovPuntos = 3;
         // A time of day with no date part, 0.4, does not count as a bill time.
         t.HoraImpCuenta = TDateTime(0.4);
       },
       {"ID", "ID_TERMINAL", "TFIDE_NUMERO_", "TFIDE_MOV_PUNTOS", "HORAIMPCUENTA"}, {}},
      {"a card keeps its points", [](TTicket& t) { t.NumeroTarjeta = "F-2"; }, {},
       {"TFIDE_NUMERO_", "TFIDE_MOV_PUNTOS"}},
  };
  int numero = 10;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.regla);
    TTicket t;
    // Each case gets its own number, 11 to 14, because a series cannot hold the same number twice.
    // Columna must then be given that number, as its default is 5.
    Rellenar(t, ++numero);
    c.preparar(t);
    Insertar(t);
    for (const char* col : c.nulas) EXPECT_TRUE(Columna(col, numero).IsEmpty()) << col;
    // The card case sets no points, yet its points column must still hold a value and not NULL.
    for (const char* col : c.conValor) EXPECT_FALSE(Columna(col, numero).IsEmpty()) << col;
  }
}

TEST_F(TicketFinalTest, PaymentsAreStoredInOrderReadBackAndDeletedWithTheTicket) {
  TTicket t;
  Rellenar(t, 5);
  // The three payments add up to 12.1, the figure expected in OTRASFP and in the total of the
  // loaded set.
  const double importes[] = {5, 4.5, 2.6};
  for (int i = 0; i < 3; ++i) {
    TFormaPago fp;
    fp.FORMAPAGO_ = static_cast<int16_t>(i + 1);
    fp.DESCRIPCION = "pago " + std::to_string(i + 1);
    // The second payment gets an account of spaces; the others get 570 and 572, the same as their
    // methods have.
    fp.CTACONTABLE = i == 1 ? "   " : "57" + std::to_string(i);
    t.GetImportesFP().AddImporte(fp, importes[i]);
  }
  Insertar(t);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_FP WHERE SERIE_=1 AND TICKET_=5"), 3);
  EXPECT_DOUBLE_EQ(Columna("OTRASFP").ToDouble(), 12.1);

  TTicket leido;
  leido.Numero = 5;
  leido.Caja().Serie.SERIE_ = 1;
  leido.Select(q);
  ASSERT_EQ(leido.GetImportesFP().GetCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(leido.GetImportesFP().GetItem(i).FormaPago->GetCodigo(), i + 1);
    EXPECT_EQ(leido.GetImportesFP().GetItem(i).FormaPago->GetDescripcion(),
              "pago " + std::to_string(i + 1));
    EXPECT_DOUBLE_EQ(leido.GetImportesFP().GetItem(i).Importe, importes[i]);
  }
  // A method stored without an account shows the method's own.
  EXPECT_EQ(leido.GetImportesFP().GetItem(1).FormaPago->GetCtaContable(), "571");
  EXPECT_DOUBLE_EQ(leido.GetImportesFP().Total, 12.1);

  // Removes the payment rows together with the ticket, while the result counts the ticket row
  // alone.
  EXPECT_EQ(leido.Delete(st), 1);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_FP WHERE SERIE_=1 AND TICKET_=5"), 0);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET"), 0);
}

TEST_F(TicketFinalTest, ATicketNotStoredIsNotFoundAndAnUpdateWritesNothing) {
  TTicket t;
  Rellenar(t, 9);
  TFormaPago fp;
  fp.FORMAPAGO_ = 1;
  t.GetImportesFP().AddImporte(fp, 3);
  EXPECT_FALSE(t.Exists(q));
  // With no ticket row to update, the payment held in memory must not be written either, or it
  // would be left without a ticket.
  EXPECT_EQ(t.Update(st), 0);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_FP"), 0);

  TTicket leido;
  leido.Numero = 9;
  leido.Caja().Serie.SERIE_ = 1;
  // A ticket that is not there is reported by a result of 0, not by an exception.
  EXPECT_EQ(leido.Select(q), 0);
  EXPECT_EQ(leido.GetImportesFP().GetCount(), 0);
}

TEST_F(TicketFinalTest, AnUpdateRewritesTheHeaderButATicketMadeFinalKeepsItsPrintedMark) {
  TTicket t;
  Rellenar(t, 5);
  t.Impreso = false;
  Insertar(t);
  EXPECT_TRUE(t.Exists(q));

  t.Impreso = true;
  t.Contado = 20;
  // While TicketDef is not 0 an update writes the other values, such as Contado, but leaves the
  // stored IMPRESO alone: it stays N although Impreso is now true.
  t.TicketDef = 5;
  EXPECT_EQ(t.Update(st), 1);
  EXPECT_EQ(Columna("IMPRESO").ToString(), "N");
  EXPECT_DOUBLE_EQ(Columna("CONTADO").ToDouble(), 20);

  // With TicketDef back at 0 the same update writes the mark, and the Impreso set earlier is
  // stored as S.
  t.TicketDef = 0;
  t.Vendedor.SetVendedor("LUIS");
  EXPECT_EQ(t.Update(st), 1);
  EXPECT_EQ(Columna("IMPRESO").ToString(), "S");
  EXPECT_EQ(Columna("VENDEDOR_").ToString(), "LUIS");
}

TEST_F(TicketFinalTest, SingleColumnUpdatesTouchOnlyTheirTicket) {
  TTicket t;
  Rellenar(t, 5);
  Insertar(t);
  TTicket otro;
  Rellenar(otro, 5, 2);
  // The second ticket has the same number, so it needs another series: one series cannot hold
  // number 5 twice, even from two tills.
  otro.Caja().Serie.SERIE_ = 2;
  Insertar(otro);

  struct Caso {
    const char* columna;
    int (TTicket::*actualizar)(db::Statement&);
    void (*cambiar)(TTicket&);
    std::string esperado;
  };
  const Caso casos[] = {
      {"VALIDADO", &TTicket::Validar, [](TTicket& x) { x.Validado = true; }, "S"},
      {"IMPRESO", &TTicket::UpdateImpreso, [](TTicket& x) { x.Impreso = false; }, "N"},
      {"CONTADO", &TTicket::UpdateContado, [](TTicket& x) { x.Contado = 50; }, "50"},
      {"CAMBIO", &TTicket::UpdateCambio, [](TTicket& x) { x.Cambio = 7.9; }, "7.9"},
      {"TICKETBAI_ID", &TTicket::UpdateTicketBaiId, [](TTicket& x) { x.TicketBaiId = 31; }, "31"},
      {"ENVIADO_EMAIL", &TTicket::UpdateEnviadoEmail, [](TTicket& x) { x.EnviadoEmail = true; },
       "S"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.columna);
    // Both tickets were filled alike, so the value of this one before the change is also what the
    // other must still show afterwards. This holds because each column appears once in the list.
    const std::string antes = Columna(c.columna).ToString();
    c.cambiar(t);
    EXPECT_EQ((t.*c.actualizar)(st), 1);
    EXPECT_EQ(Columna(c.columna).ToString(), c.esperado);
    db::Query c2(tr);
    c2.SetSql(std::string("SELECT ") + c.columna + " FROM TICKET WHERE SERIE_ = 2");
    c2.Open();
    EXPECT_EQ(c2.Fields(0).AsString(), antes);
  }
  // Those that name the till do not reach the same number stored under another till.
  t.Caja().CAJA_ = 2;
  // The loop left IMPRESO at N, so setting the mark to true makes a write that reached the row
  // visible.
  t.Impreso = true;
  EXPECT_EQ(t.UpdateImpreso(st), 0);
  EXPECT_EQ(Columna("IMPRESO").ToString(), "N");
}

TEST_F(TicketFinalTest, ALoadedTicketCarriesItsTicketBaiRecord) {
  tdb.Exec("INSERT INTO TICKETBAI (TICKETBAI_ID, TIPO_DOC, SERIE_, NUMERO_, IDTBAI) "
           "VALUES (31, 'TI', 1, 5, 'TBAI-1');");
  TTicket t;
  Rellenar(t, 5);
  // The ticket row carries the id of the record stored above, and the load follows it.
  t.TicketBaiId = 31;
  Insertar(t);
  TTicket leido;
  leido.Numero = 5;
  leido.Caja().Serie.SERIE_ = 1;
  leido.Select(q);
  ASSERT_NE(leido.TicketBai, nullptr);
  EXPECT_EQ(leido.TicketBai->IDTBAI, "TBAI-1");
}

TEST_F(TicketFinalTest, ATicketWhoseTicketBaiRecordCannotBeReadLoadsWithoutIt) {
  // A record table of an older database that lacks a column the record reads.
  tdb.Exec("ALTER TABLE TICKETBAI DROP ESTADO_ENVIO;");
  tdb.Exec("INSERT INTO TICKETBAI (TICKETBAI_ID, TIPO_DOC, SERIE_, NUMERO_, IDTBAI) "
           "VALUES (31, 'TI', 1, 5, 'TBAI-1');");
  TTicket t;
  Rellenar(t, 5);
  t.TicketBaiId = 31;
  Insertar(t);
  TTicket leido;
  leido.Numero = 5;
  leido.Caja().Serie.SERIE_ = 1;
  // The failed read of the record does not fail the ticket: its own row still loads in full,
  // including the id 31, and only the pointer to the record stays null.
  EXPECT_EQ(leido.Select(q), 1);
  EXPECT_EQ(leido.TicketBai, nullptr);
  EXPECT_EQ(leido.TicketBaiId, 31);
  EXPECT_EQ(leido.Observaciones, "terraza");
}

TEST_F(TicketFinalTest, TwoTillsOfOneSeriesCannotStoreTheSameNumber) {
  TTicket a, b;
  // The till has no part in what makes a number unique. Series 1 and number 5 are taken once till
  // 1 has stored them, so the insert from till 2 is refused by the database.
  Rellenar(a, 5, 1);
  Rellenar(b, 5, 2);
  Insertar(a);
  EXPECT_THROW(Insertar(b), db::Error);
}

TEST_F(TicketFinalTest, TheFirstFreeNumberOfASeriesFillsTheFirstGapOverAllTills) {
  // The search starts at 1. With 1, 2 and 4 stored the answer is 3, with 2 coming from the other
  // till; a stored 0 does not count, so 0, 1 and 2 also give 3. Without a gap it is the number
  // after the last.
  struct Caso {
    const char* regla;
    std::vector<std::pair<int, int>> guardados;  // number, till
    int libre;
  };
  const Caso casos[] = {
      {"empty series", {}, 1},
      {"1, 2, 4", {{1, 1}, {2, 2}, {4, 1}}, 3},
      {"0, 1, 2", {{0, 1}, {1, 1}, {2, 2}}, 3},
      {"no gap", {{1, 1}, {2, 1}}, 3},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.regla);
    // Empties the table so that tickets from the case before do not fill this one's gaps.
    db::Statement borrar(tr);
    borrar.SetSql("DELETE FROM TICKET");
    borrar.ExecQuery();
    for (auto [numero, caja] : c.guardados) {
      TTicket g;
      Rellenar(g, numero, caja);
      Insertar(g);
    }
    TTicket t;
    t.Caja().Serie.SERIE_ = 1;
    // Only the series is set, as the search covers all its tills. The number found is both
    // returned and left in the ticket.
    EXPECT_EQ(t.GetPrimerNumeroLibre(q).ToInt(), c.libre);
    EXPECT_EQ(t.Numero, c.libre);
  }
}

TEST_F(TicketFinalTest, TheLastNumberIsPerTillAndSeries) {
  TTicket t;
  t.Caja().CAJA_ = 1;
  t.Caja().Serie.SERIE_ = 1;
  // A till that has stored nothing in the series gives 0.
  EXPECT_EQ(t.GetUltimoNumero(q), 0);
  for (auto [numero, caja] : {std::pair{1, 1}, {2, 2}, {3, 1}, {7, 2}}) {
    TTicket g;
    Rellenar(g, numero, caja);
    Insertar(g);
  }
  // Till 1 stored 1 and 3, till 2 stored 2 and 7, so the 7 must not affect the answer for till 1.
  EXPECT_EQ(t.GetUltimoNumero(q), 3);
  t.Caja().CAJA_ = 2;
  EXPECT_EQ(t.GetUltimoNumero(q), 7);
}

}  // namespace
