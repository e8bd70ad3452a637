// Bills, tickets and invoices: printed on the printer the terminal is set up with for each kind
// of document, or the one of the table's room; the report gets the document's own rows. A
// document that does not print is an error for the caller.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "engine/impresion_prueba.h"
#include "platform/db/query.h"
#include "service/mesavant_server_data.h"
#include "service/sesion_dispositivo.h"
#include "tills/impresora.h"
#include "support/test_database.h"

namespace {

using testing_support::ImpresionPrueba;
using testing_support::Veces;

// The report reads its rows from the database by number, till and series, so Mesa alone is not
// enough to print: Copia has to store the print copy before a bill, and Final the ticket's own
// rows before a ticket.
class Documentos : public ImpresionPrueba {
 protected:
  void SetUp() override {
    // Runs first because it loads the demo printers and points the report engine at the test's
    // spool folder; the INSERT and UPDATE below build on that data.
    ImpresionPrueba::SetUp();
    // The terminal's printer for tickets and invoices, as its login writes it into the session.
    session.Put("FORMATO_BORRADOR", "cuenta.rpt");
    session.Put("FORMATO_TICKET", "ticket.rpt");
    session.Put("FORMATO_FACTURA", "factura.rpt");
    // Tickets and invoices get different printers, so that a document sent to the wrong one shows
    // up under the wrong name in the spool.
    session.Put("IMPRESORA_TICKETS", "caja");
    session.Put("IMPRESORA_FACTURAS", "oficina");
    // The count is kept as text, and it also governs invoices: the dining-room invoice below is
    // expected twice from "oficina".
    session.Put("COPIAS_TICKET", "2");
    // The terrace prints its own tickets and invoices.
    working->Exec(
        "INSERT INTO IMPRESORA (CODIMPRE_, DESCICOM, IMPSISTEMA, FMTTICKET, FMTTICKETBORRADOR, FMTFACTURA, "
        "COPIASTICKET) VALUES ('TERT', 'Caja terraza', 'terraza', 'ticket.rpt', 'cuenta.rpt', 'factura.rpt', 1);"
        "UPDATE SALON SET CODIMPRETICKETS_ = 'TERT', CODIMPREFACTURAS_ = 'TERT' WHERE SALON_ = 2;");
  }

  // The table's ticket with a beer and croquettes, its amounts computed.
  std::unique_ptr<TTicket> Mesa(const std::string& mesa) {
    auto t = Ticket(mesa);
    Linea(*t, "CANA", "Caña", 2);
    Linea(*t, "CROQUETAS", "Croquetas de jamón", 1);
    // Replaces the fixed 20.5 that Ticket() puts in the total: 2 x 2.50 plus 1 x 2.50 gives the
    // 7.50 the bill must show.
    t->CalcImportesYTotales(false, false);
    return t;
  }

  // The ticket's print copy, as the bill's caller writes it before printing.
  void Copia(TTicket& t) {
    TMesavantSessionData& s = Sesion();
    // Starts a transaction only when none is open, since the session's transaction may already be
    // running when the helper is called.
    if (!s.TransactionTPV().InTransaction()) s.TransactionTPV().Start();
    // The temporary number has to be drawn before InsertTemp, because the copy's rows are stored
    // under it and ImprimeCuenta later looks them up by it.
    t.GetSiguienteNumeroTemp(s.QueryTPV(), s.SQLTPV());
    s.QueryTPV().Close();
    t.InsertTemp(s.SQLTPV());
    // Until this commit the copy is visible to its own transaction alone.
    s.TransactionTPV().Commit();
  }

  // The ticket stored as final ticket `numero`.
  void Final(TTicket& t, int numero) {
    TMesavantSessionData& s = Sesion();
    // The number must be on the ticket before InsertTicket, which stores the rows under it. Final
    // works on Transaction() and SQL(), whereas Copia uses the separate TPV transaction.
    t.SetNumero(numero);
    if (!s.Transaction().InTransaction()) s.Transaction().Start();
    t.InsertTicket(s.SQL(), false);
    s.Transaction().Commit();
  }
};

// Runs each kind of document once for a table whose room names no printer (M01) and once for one
// whose room does (M09). The first takes the printer and copies from the session, the second from
// the room's IMPRESORA row.
TEST_F(Documentos, EachDocumentPrintsItsOwnRowsOnItsPrinterWithItsCopies) {
  struct Caso {
    const char* regla;
    const char* mesa;
    const char* documento;  // "cuenta", "ticket" or "factura"
    std::string impresora;
    int copias;
    // Texts that must all occur somewhere in the printed job; their order and the rest of the
    // layout are not checked.
    std::vector<std::string> muestra;
  };
  const Caso casos[] = {
      {"a dining-room bill: the terminal's ticket printer, twice", "M01", "cuenta", "caja", 2,
       {"CUENTA   Mesa M01", "2 x Caña  5.00", "1 x Croquetas de jamón  2.50", "TOTAL  7.50", "Casa Demo"}},
      {"a terrace bill: the room's printer and copies", "M09", "cuenta", "terraza", 1, {"CUENTA   Mesa M09"}},
      {"a dining-room ticket", "M01", "ticket", "caja", 2, {"Ticket 1/31   Caja 1", "2 x Caña  5.00"}},
      {"a terrace ticket", "M09", "ticket", "terraza", 1, {"Ticket 1/31"}},
      {"a dining-room invoice: the terminal's invoice printer", "M01", "factura", "oficina", 2,
       {"FACTURA 1/8", "Cliente: Bar Pepe", "3 x Tortilla  9.00"}},
      {"a terrace invoice", "M09", "factura", "terraza", 1, {"FACTURA 1/8"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.regla);
    // Without this the jobs of earlier cases would still be in the folder, and the check for
    // exactly one printer would count them too.
    VaciarSpool();
    // Ticket 31 and invoice 8 are used again by later cases, so the rows of the case before have
    // to go first.
    working->Exec("DELETE FROM LINEAVENTA; DELETE FROM TICKET; DELETE FROM LINEAFACTURA; DELETE FROM FACTURA;");
    auto t = Mesa(c.mesa);
    TCartovaMethods& motor = Llamada();
    std::string error;
    const std::string documento = c.documento;
    if (documento == "cuenta") {
      Copia(*t);
      motor.ImprimeCuenta(*t, error);
    } else if (documento == "ticket") {
      Final(*t, 31);
      motor.ImprimeTicket(*t, error);
    } else {
      // The invoice's rows deliberately differ from the ticket's: finding "3 x Tortilla  9.00"
      // shows that they come from invoice 8 and not from the ticket passed in. The ticket still
      // matters for its table, which decides between "oficina" and "terraza".
      working->Exec(
          "INSERT INTO FACTURA (FACTURA_, SERIE_, CAJA_, NOMCLI, IMPORTETOTAL) VALUES (8, 1, 1, 'Bar Pepe', 9);"
          "INSERT INTO LINEAFACTURA (FACTURA_, CAJA_, SERIE_, NUM_LIN, CONCEPTO, CANTIDAD, PRECIO, BASE) "
          "VALUES (8, 1, 1, 0, 'Tortilla', 3, 3, 9);");
      motor.ImprimeFactura(8, *t, error);
    }
    EXPECT_EQ(error, "");
    const auto impresos = Impresos();
    // These two stop the test on failure, because at() below throws for a printer that received
    // nothing.
    ASSERT_EQ(impresos.size(), 1u);
    ASSERT_EQ(impresos.count(c.impresora), 1u) << c.impresora;
    const std::string& papel = impresos.at(c.impresora).front();
    // The copies go out as one job.
    EXPECT_EQ(Veces(papel, "\x1d\x56\x30"), c.copias) << papel;
    for (const std::string& texto : c.muestra) EXPECT_NE(papel.find(texto), std::string::npos) << texto << " in\n" << papel;
  }
  // VaciarSpool leaves the log alone, so the lines of all the cases can be looked up here, after
  // the loop.
  EXPECT_TRUE(LogHas("ImprimeCuenta::Formato:cuenta.rpt"));
  EXPECT_TRUE(LogHas("ImprimeCuenta::Impresora:caja"));
  EXPECT_TRUE(LogHas("ImprimeTicket::Impresora de tickets: terraza - Formato:ticket.rpt"));
  EXPECT_TRUE(LogHas("ImprimeFactura::Impresora de facturas: oficina - Formato:factura.rpt"));
}

// A line prints what it costs: after its own discount or offer, with its VAT, less its share of
// the customer's discount; the printed lines add up to the printed total.
TEST_F(Documentos, EachLinePrintsWhatItCostsAndTheLinesAddUpToTheTotal) {
  // Worked amounts: the beers are 2 x 2.50 = 5.00, less the customer's 10 % = 4.50, plus 10 % VAT
  // = 4.95. The croquettes are 2.50 less 20 % = 2.00, then 1.80, then 1.98. The water is
  // discounted in full, so 4.95 + 1.98 + 0.00 = 6.93.
  const std::vector<std::string> muestra = {"2 x Caña  4.95", "1 x Croquetas de jamón  1.98", "1 x Agua  0.00",
                                            "TOTAL  6.93"};
  // The three documents read different tables, yet must show the same lines and the same total.
  for (const char* documento : {"cuenta", "ticket", "factura"}) {
    SCOPED_TRACE(documento);
    VaciarSpool();
    working->Exec("DELETE FROM LINEAVENTA; DELETE FROM TICKET; DELETE FROM LINEAFACTURA; DELETE FROM FACTURA;");
    auto t = Ticket("M01");
    // This discount applies to the whole ticket, on top of each line's own, and so has to be set
    // before the totals are computed.
    t->Cliente.DTO = 10;
    const struct {
      const char *articulo, *nombre;
      double cantidad, dto;
    } lineas[] = {{"CANA", "Caña", 2, 0}, {"CROQUETAS", "Croquetas de jamón", 1, 20}, {"AGUA", "Agua", 1, 100}};
    for (const auto& c : lineas) {
      TLineaVenta& l = Linea(*t, c.articulo, c.nombre, c.cantidad);
      l.Articulo.iva->IVA = 10;
      l.SetDto(c.dto);
      // The percentage and its amount are set separately. The amount is per unit: 20 % of 2.50 is
      // 0.50, and 100 % is the full 2.50.
      l.SetImporteDto(l.PRECIO * c.dto / 100);
    }
    t->CalcImportesYTotales(false, false);
    // Checks the engine's own total before anything is printed, so that a wrong figure on paper
    // can be put down to the printing.
    ASSERT_NEAR(t->ImporteTotal, 6.93, 1e-9);
    TCartovaMethods& motor = Llamada();
    std::string error;
    const std::string clase = documento;
    if (clase == "cuenta") {
      Copia(*t);
      motor.ImprimeCuenta(*t, error);
    } else if (clase == "ticket") {
      Final(*t, 31);
      motor.ImprimeTicket(*t, error);
    } else {
      // BASE is net of the line's discount but not of the customer's, which stands in the header
      // as PORDTO. The printed amount is therefore (5 + 0.5) less 10 % = 4.95 for the beers and (2
      // + 0.2) less 10 % = 1.98 for the croquettes.
      working->Exec(
          "INSERT INTO FACTURA (FACTURA_, SERIE_, CAJA_, NOMCLI, PORDTO, IMPORTETOTAL) VALUES (8, 1, 1, 'Bar Pepe', 10, 6.93);"
          "INSERT INTO LINEAFACTURA (FACTURA_, CAJA_, SERIE_, NUM_LIN, CONCEPTO, CANTIDAD, PRECIO, DTO, BASE, CUANTIAIVA) "
          "VALUES (8, 1, 1, 0, 'Caña', 2, 2.5, 0, 5, 0.5);"
          "INSERT INTO LINEAFACTURA (FACTURA_, CAJA_, SERIE_, NUM_LIN, CONCEPTO, CANTIDAD, PRECIO, DTO, BASE, CUANTIAIVA) "
          "VALUES (8, 1, 1, 1, 'Croquetas de jamón', 1, 2.5, 20, 2, 0.2);"
          "INSERT INTO LINEAFACTURA (FACTURA_, CAJA_, SERIE_, NUM_LIN, CONCEPTO, CANTIDAD, PRECIO, DTO, BASE, CUANTIAIVA) "
          "VALUES (8, 1, 1, 2, 'Agua', 1, 2.5, 100, 0, 0);");
      motor.ImprimeFactura(8, *t, error);
    }
    EXPECT_EQ(error, "");
    const auto impresos = Impresos();
    ASSERT_EQ(impresos.size(), 1u);
    // The printer's name is of no interest here; the assertion above guarantees that there is
    // exactly one to take.
    const std::string& papel = impresos.begin()->second.front();
    for (const std::string& texto : muestra) EXPECT_NE(papel.find(texto), std::string::npos) << texto << " in\n" << papel;
  }
}

// Each case spoils one session setting and expects the reason in `error`, the same reason in the
// log behind a prefix, and nothing in the spool.
TEST_F(Documentos, ADocumentThatDoesNotPrintComesBackAsAnError) {
  struct Caso {
    const char* regla;
    const char* opcion;
    const char* valor;
    std::string error;
    std::string log;
  };
  // The prefix tells the stages apart: ImprimeCuenta1 for a report file that is not found,
  // ImprimeCuenta2 for a copy count that cannot be converted. The caller gets the text without the
  // prefix. With an empty setting the message simply ends after "formato ".
  const Caso casos[] = {
      {"the bill's report file is missing", "FORMATO_BORRADOR", "no_existe.rpt",
       "No se encuentra el fichero de formato no_existe.rpt",
       "ImprimeCuenta1::Error imprimiendo. No se encuentra el fichero de formato no_existe.rpt"},
      {"no report file at all", "FORMATO_BORRADOR", "", "No se encuentra el fichero de formato ",
       "ImprimeCuenta1::Error imprimiendo. No se encuentra el fichero de formato"},
      {"a path outside the report folder names only its file name, which has no template",
       "FORMATO_BORRADOR", "/etc/passwd", "No se encuentra el fichero de formato /etc/passwd",
       "ImprimeCuenta1::Error imprimiendo. No se encuentra el fichero de formato /etc/passwd"},
      {"copies that are no number", "COPIAS_TICKET", "dos", "'dos' no es un valor entero válido",
       "ImprimeCuenta2::Error imprimiendo : 'dos' no es un valor entero válido"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.regla);
    VaciarSpool();
    // Kept so that the end of the loop can put it back; otherwise the case about copies would
    // still carry the bad report name of the case before it.
    const std::string antes = session.Get(c.opcion);
    session.Put(c.opcion, c.valor);
    auto t = Mesa("M01");
    TCartovaMethods& motor = Llamada();
    Copia(*t);
    std::string error;
    motor.ImprimeCuenta(*t, error);
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(LogHas(c.log)) << c.log;
    // Holds for the bad copy count as well: no single copy goes out as a fallback.
    EXPECT_EQ(Impresos().size(), 0u);
    session.Put(c.opcion, antes);
  }
}

TEST_F(Documentos, AnInvoiceToAQueueThatDoesNotAnswerIsAnError) {
  // An empty spool folder makes the engine print through CUPS, where no queue "oficina" answers.
  // Nothing has to be undone, because SetUp writes the configuration anew for every test.
  Configurar("");
  auto t = Mesa("M01");
  std::string error;
  // The test stores no invoice 8, and still the error expected is the printer's.
  Llamada().ImprimeFactura(8, *t, error);
  EXPECT_EQ(error, "Error en manejador impresora!");
  // The log adds the printer's name to the caller's message. The text searched for stops right
  // after the name, so whatever follows it is left open.
  EXPECT_TRUE(LogHas("ImprimeFactura::Error imprimiendo. Error en manejador impresora! (printer 'oficina'"));
}

// A room without a printer of its own (M01) and a table that does not exist (ZZZ) both give a null
// pointer rather than a failure; printing then falls back on the terminal's printer, as the M01
// cases of the first test show.
TEST_F(Documentos, TheRoomPrinterIsTheOneItsRoomNamesForThatKindOfDocument) {
  TCartovaMethods& motor = Llamada();
  const struct {
    const char* mesa;
    const char* tipo;
    const char* codigo;  // "" none
  } casos[] = {{"M09", "T", "TERT"}, {"M09", "F", "TERT"}, {"M01", "T", ""}, {"ZZZ", "T", ""}};
  for (const auto& c : casos) {
    const std::unique_ptr<TImpresora> impresora = motor.GetImpresoraLocalizador(c.mesa, c.tipo);
    // Maps a null result to the empty string, so that "no printer" can be compared in the same way
    // as a code.
    EXPECT_EQ(impresora ? impresora->Codigo : std::string(), c.codigo) << c.mesa << " " << c.tipo;
  }
}

TEST_F(Documentos, ThePrinterTestLogsEachStepAndPrintsTheBillReport) {
  // The printer test refuses to run without a user in the session, as the first case of the next
  // test shows.
  TSesionDispositivo(&session).SetUsuario("ana");
  Llamada().PruebaImpresion();
  const std::vector<std::string> pasos = {"**********************************",
                                          "Iniciando prueba impresión tickets",
                                          "Seleccionando formato cuenta.rpt",
                                          "Seleccionando impresora: caja",
                                          "Handler de impresora seleccionado",
                                          "Impresora detectada",
                                          "Información de impresora obtenida",
                                          "Impresora seleccionada correctamente: caja",
                                          "Prueba enviada a impresión"};
  // Index of the step looked for next. It advances only when a log line contains that step, so the
  // steps must appear in this order while other lines may stand between them. The "Debug, " prefix
  // relies on LogDebug=1 in the configuration Configurar writes.
  size_t siguiente = 0;
  for (const std::string& linea : LogLines())
    if (siguiente < pasos.size() && linea.find("Debug, " + pasos[siguiente]) != std::string::npos) ++siguiente;
  // On failure the message names the first step that was not reached; the bounds check keeps it
  // from reading past the end.
  EXPECT_EQ(siguiente, pasos.size()) << "missing: " << (siguiente < pasos.size() ? pasos[siguiente] : "");
  const auto impresos = Impresos();
  ASSERT_EQ(impresos.count("caja"), 1u);
  // No ticket is given to the printer test, so the bill report comes out in its form without
  // lines.
  EXPECT_NE(impresos.at("caja").front().find("cuenta sin lineas"), std::string::npos);
}

TEST_F(Documentos, ThePrinterTestStopsAtTheFirstFailureAndSaysWhy) {
  struct Caso {
    const char* regla;
    const char* usuario;
    const char* formato;
    // True to print through CUPS, where the printer does not answer, instead of into the spool
    // folder.
    bool cups;
    std::string log;
    // Whether the run gets as far as choosing the printer. The user and the report file are
    // checked before that, so only the printer failure reaches it.
    bool eligeImpresora;
  };
  const Caso casos[] = {
      {"no one logged in", "", "cuenta.rpt", false,
       "Error imprimiendo : La prueba de impresión necesita una sesión iniciada", false},
      {"a missing bill report", "ana", "no_existe.rpt", false,
       "Error imprimiendo : No se encuentra el fichero de formato no_existe.rpt", false},
      {"no printer answers", "ana", "cuenta.rpt", true, "Error imprimiendo : Error en manejador impresora!", true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.regla);
    VaciarSpool();
    // The log keeps growing over the cases, so each one compares counts from before and after its
    // own run instead of asking whether a text is present.
    const int fallos = LogCount(c.log), elegidas = LogCount("Seleccionando impresora: caja"),
              enviadas = LogCount("Prueba enviada a impresión");
    TSesionDispositivo(&session).SetUsuario(c.usuario);
    session.Put("FORMATO_BORRADOR", c.formato);
    if (c.cups) Configurar("");
    Llamada().PruebaImpresion();
    EXPECT_EQ(LogCount(c.log), fallos + 1) << c.log;
    EXPECT_EQ(LogCount("Seleccionando impresora: caja"), elegidas + (c.eligeImpresora ? 1 : 0));
    EXPECT_EQ(LogCount("Prueba enviada a impresión"), enviadas);
    EXPECT_EQ(Impresos().size(), 0u);
    // Back to the spool folder, so that a case added after this one would not print through CUPS.
    if (c.cups) Configurar(spool().string());
  }
}

// The two sessions print at the same moment from different databases under the same ticket number,
// till and series. If either thread used the other's connection or rows, the wrong dish would
// appear on its paper.
TEST_F(Documentos, BillsOfTwoWorkingDatabasesPrintedAtOnceShowEachItsOwnRows) {
  // A second restaurant on database 2, each with a print copy of the same number and till.
  testing_support::TestDatabase otra(testing_support::Schema::Working, dbFolder(), "OTRA.FDB");
  otra.Exec(testing_support::SchemaFile("demo/working.sql"));
  // Registers the second file as connection 2, the number the login below asks for.
  systemDB->Exec("INSERT INTO CONEXIONBD (ID, DESCRIPCION, IP, PORT, PATH, PREFIJOCFG, ORDEN) VALUES (2, 'Otra', "
                 "'0.0.0.0', 3050, '" + otra.path() + "', 0, 2);");
  rest::Session segunda{"segunda"};
  {
    // Makes `segunda` the current session for this block only, so that the login's database entry
    // is stored in it and not in the fixture's session.
    rest::ScopedCurrentSession en(&segunda);
    TMesavantSessionData login;
    auto entrada = login.setMesavantBD(2, true);
    ASSERT_TRUE(entrada);
    login.setSessionBD(*entrada);
  }
  for (const char* clave : {"FORMATO_BORRADOR", "COPIAS_TICKET"}) segunda.Put(clave, session.Get(clave));
  // A printer name of its own lets the spool files be told apart by restaurant.
  segunda.Put("IMPRESORA_TICKETS", "otra");
  // Ticket, till and series are all 1 in both databases; the dish's name is the only thing that
  // differs.
  const auto copia = [](const std::string& plato) {
    return "INSERT INTO TICKET_TEMP (TICKET_, CAJA_, SERIE_, IMPORTETOTAL) VALUES (1, 1, 1, 5);"
           "INSERT INTO LINEAVENTA_TEMP (TICKET_, CAJA_, SERIE_, NUM_LIN, CONCEPTO, CANTIDAD, PRECIO) "
           "VALUES (1, 1, 1, 0, '" + plato + "', 1, 5);";
  };
  working->Exec(copia("Plato de Casa Demo"));
  otra.Exec(copia("Plato de la otra casa"));

  constexpr int kVeces = 4;
  std::vector<std::string> errores;
  std::mutex m;
  const auto imprimir = [&](rest::Session* s) {
    // Each thread sets its own current session, which the TMesavantSessionData built below without
    // arguments then works on.
    rest::ScopedCurrentSession en(s);
    for (int i = 0; i < kVeces; ++i) {
      TMesavantSessionData sesion;
      TCartovaMethods motor(sesion);
      TTicket t;
      // Only the key is filled in. The ticket has no lines, so the dish on the paper can come only
      // from the print copy in the database.
      t.Caja().CAJA_ = 1;
      t.Caja().Serie.SERIE_ = 1;
      t.SetNumeroTemp(1);
      std::string error;
      motor.ImprimeCuenta(t, error);
      // Guards `errores`, which both threads write to. It is taken after the printing, so the
      // print runs themselves can overlap.
      std::lock_guard l(m);
      if (!error.empty()) errores.push_back(error);
    }
  };
  std::thread a(imprimir, &session), b(imprimir, &segunda);
  // Both threads must have ended before `errores` is read without the lock and the spool files are
  // counted.
  a.join();
  b.join();
  // The message is evaluated only when the check fails, that is, when front() has an element to
  // return.
  EXPECT_TRUE(errores.empty()) << errores.front();
  const auto impresos = Impresos();
  ASSERT_EQ(impresos.count("caja"), 1u);
  ASSERT_EQ(impresos.count("otra"), 1u);
  // One job per round: none was lost, and none was overwritten by the other thread's.
  EXPECT_EQ(impresos.at("caja").size(), static_cast<size_t>(kVeces));
  EXPECT_EQ(impresos.at("otra").size(), static_cast<size_t>(kVeces));
  for (const std::string& papel : impresos.at("caja")) {
    EXPECT_NE(papel.find("Plato de Casa Demo"), std::string::npos);
    EXPECT_EQ(papel.find("otra casa"), std::string::npos);
  }
  for (const std::string& papel : impresos.at("otra")) {
    EXPECT_NE(papel.find("Plato de la otra casa"), std::string::npos);
    EXPECT_EQ(papel.find("Plato de Casa Demo"), std::string::npos);
  }
}

}  // namespace
