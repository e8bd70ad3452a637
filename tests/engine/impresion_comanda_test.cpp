// Kitchen orders: each kitchen printer gets the lines still to send of the articles routed to it
// (a printer of a room only for that room's tables), printed from the ticket's print copy, which
// is gone afterwards whatever happened.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "catalogue/comentario.h"
#include "catalogue/extra_articulo.h"
#include "engine/impresion_prueba.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "service/copias_dejadas.h"
#include "service/mesavant_server_data.h"

namespace {

using testing_support::ImpresionPrueba;

class Comanda : public ImpresionPrueba {
 protected:
  void SetUp() override {
    ImpresionPrueba::SetUp();
    // The terrace has a bar printer of its own, which also takes the beer; its row names the
    // layout with the till's own Windows path, and prints with the template of that file name.
    working->Exec(
        "INSERT INTO IMPRESORA (CODIMPRE_, DESCICOM, IMPSISTEMA, FMTCOMANDA, SALON_) "
        "VALUES ('TER', 'Barra terraza', 'terraza', 'C:\\Cartova\\Formatos\\comanda.rpt', 2);"
        "INSERT INTO ARTIMPRE (ARTICULO_, CODIMPRE_) VALUES ('CANA', 'TER');");
  }

  // A table's round: two beers, and croquettes of which one of three went out already, without
  // salt and with aioli on the side.
  std::unique_ptr<TTicket> Ronda(const std::string& mesa) {
    auto t = Ticket(mesa);
    Linea(*t, "CANA", "Caña", 2);
    TLineaVenta& croquetas = Linea(*t, "CROQUETAS", "Croquetas de jamón", 3, 1);
    croquetas.SetComentario("sin sal");
    croquetas.Articulo->AddExtraComentario()->Comentario->SetTexto("alioli aparte");
    return t;
  }
};

TEST_F(Comanda, EachPrinterGetsTheUnitsStillToSendOfItsOwnArticles) {
  const std::string cerveza = "2 x Caña";
  const std::string croquetas = "2 x Croquetas de jamón";
  struct Caso {
    const char* regla;
    const char* mesa;
    std::map<std::string, std::vector<std::string>> muestra;
  };
  const Caso casos[] = {
      {"a dining-room table: the terrace printer is not its room's",
       "M01",
       {{"barra", {cerveza, "Mesa M01", "COMANDA 7", "Camarero: Ana"}},
        {"cocina", {croquetas, "    > sin sal\n", "    + alioli aparte\n"}}}},
      {"a terrace table: the terrace printer prints its beer too",
       "M09",
       {{"barra", {cerveza}}, {"terraza", {cerveza, "Mesa M09"}}, {"cocina", {croquetas}}}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.regla);
    VaciarSpool();
    auto t = Ronda(c.mesa);
    std::string error;
    Llamada().EnviarComanda(*t, error);
    EXPECT_EQ(error, "");
    const auto impresos = Impresos();
    EXPECT_EQ(impresos.size(), c.muestra.size());
    for (const auto& [impresora, textos] : c.muestra) {
      ASSERT_EQ(impresos.count(impresora), 1u) << impresora;
      ASSERT_EQ(impresos.at(impresora).size(), 1u) << impresora;
      const std::string& papel = impresos.at(impresora).front();
      for (const std::string& texto : textos) EXPECT_NE(papel.find(texto), std::string::npos) << texto << " in\n" << papel;
    }
    // The beer never reaches the kitchen, nor the croquettes the bar.
    EXPECT_EQ(impresos.at("cocina").front().find("Caña"), std::string::npos);
    EXPECT_EQ(impresos.at("barra").front().find("Croquetas"), std::string::npos);
    EXPECT_EQ(CopiasSinBorrar(), 0);
    EXPECT_FALSE(data->Printing.load());
    EXPECT_GT(t->GetNumeroTemp(), 0);
  }
  EXPECT_TRUE(LogHas("ImprimeComanda::Formato:C:\\Cartova\\Formatos\\comanda.rpt"));
  EXPECT_TRUE(LogHas("ImprimeComanda::Impresora:terraza"));
  EXPECT_TRUE(LogHas("ImprimeComanda::Enviada impresión de comanda"));
}

TEST_F(Comanda, WhatIsAlreadyInTheKitchenOrCancelledPrintsAsTheKitchenMustSeeIt) {
  auto t = Ticket();
  Linea(*t, "CANA", "Caña", 2, 2);          // all sent: nothing to print
  Linea(*t, "PATATAS", "Patatas bravas", -2);  // cancelled before it went out
  std::string error;
  Llamada().EnviarComanda(*t, error);
  EXPECT_EQ(error, "");
  const auto impresos = Impresos();
  EXPECT_EQ(impresos.count("barra"), 0u);
  ASSERT_EQ(impresos.count("cocina"), 1u);
  EXPECT_NE(impresos.at("cocina").front().find("-2 x Patatas bravas"), std::string::npos);
  EXPECT_EQ(CopiasSinBorrar(), 0);
}

// A second bar printer code on the bar's queue: one slip for the queue, with the report file and
// copies of the code whose line comes first; a name in other letters is the same queue.
TEST_F(Comanda, TwoPrinterCodesOnOneQueuePrintOneSlip) {
  using testing_support::Veces;
  for (const char* nombre : {"barra", "BARRA"}) {
    SCOPED_TRACE(nombre);
    VaciarSpool();
    working->Exec("DELETE FROM ARTIMPRE WHERE CODIMPRE_ = 'BAR2'; DELETE FROM IMPRESORA WHERE CODIMPRE_ = 'BAR2';");
    working->Exec(
        "INSERT INTO IMPRESORA (CODIMPRE_, DESCICOM, IMPSISTEMA, FMTCOMANDA, COPIASTICKET) "
        "VALUES ('BAR2', 'Barra 2', '" + std::string(nombre) + "', 'comanda.rpt', 3);"
        "INSERT INTO ARTIMPRE (ARTICULO_, CODIMPRE_) VALUES ('PATATAS', 'BAR2');");
    auto t = Ticket();
    Linea(*t, "PATATAS", "Patatas bravas", 1);
    Linea(*t, "CANA", "Caña", 1);
    std::string error;
    Llamada().EnviarComanda(*t, error);
    EXPECT_EQ(error, "");
    auto impresos = Impresos();
    impresos.erase("cocina");
    ASSERT_EQ(impresos.size(), 1u);
    ASSERT_EQ(impresos.count(nombre), 1u);
    ASSERT_EQ(impresos.at(nombre).size(), 1u);
    const std::string& papel = impresos.at(nombre).front();
    EXPECT_NE(papel.find("1 x Patatas bravas"), std::string::npos) << papel;
    EXPECT_NE(papel.find("1 x Caña"), std::string::npos) << papel;
    EXPECT_EQ(Veces(papel, "\x1d\x56\x30"), 3) << "the copies of the code that comes first";
  }
}

TEST_F(Comanda, AFailedPrinterReportsItsErrorLetsTheOthersPrintAndLeavesNoCopyBehind) {
  struct Caso {
    const char* regla;
    const char* preparar;  // SQL run before the print
    const char* deshacer;  // and after it
    bool cups;             // print to CUPS instead of the spool folder
    std::string error;
    std::string log;
    int impresos;  // printers that got their order
  };
  const char* const kFormatoBar = "UPDATE IMPRESORA SET FMTCOMANDA = 'comanda.rpt' WHERE CODIMPRE_ = 'BAR'";
  const Caso casos[] = {
      {"the bar's report file is missing", "UPDATE IMPRESORA SET FMTCOMANDA = 'no_existe.rpt' WHERE CODIMPRE_ = 'BAR'",
       kFormatoBar, false, "No se encuentra el fichero de formato no_existe.rpt",
       "EnviarComanda::Error imprimiendo comanda: No se encuentra el fichero de formato no_existe.rpt", 1},
      {"the bar's report file is named by a path whose file name has no template",
       "UPDATE IMPRESORA SET FMTCOMANDA = 'C:\\Cartova\\Formatos\\no_existe.rpt' WHERE CODIMPRE_ = 'BAR'",
       kFormatoBar, false, "No se encuentra el fichero de formato C:\\Cartova\\Formatos\\no_existe.rpt",
       "EnviarComanda::Error imprimiendo comanda: No se encuentra el fichero de formato C:\\Cartova", 1},
      {"the bar's report file is no report file: skipped, not an error",
       "UPDATE IMPRESORA SET FMTCOMANDA = 'comanda.txt' WHERE CODIMPRE_ = 'BAR'", kFormatoBar, false, "",
       "EnviarComanda::Formato no CrystalReports: comanda.txt", 1},
      {"an error that names a failure of the report engine itself: the kitchen waits, nothing restarts",
       "UPDATE IMPRESORA SET FMTCOMANDA = 'No se puede conectar.rpt' WHERE CODIMPRE_ = 'BAR'", kFormatoBar, false,
       "No se encuentra el fichero de formato No se puede conectar.rpt",
       "EnviarComanda::Impresión interrumpida por un error del motor de informes", 0},
      {"no CUPS queue answers", "", "", true, "Error en manejador impresora!",
       "EnviarComanda::Error imprimiendo comanda: Error en manejador impresora! (printer 'barra'", 0},
      {"the ticket's waiter is not on file", "UPDATE VENDEDOR SET VENDEDOR_ = '0009' WHERE VENDEDOR_ = '0001'",
       "UPDATE VENDEDOR SET VENDEDOR_ = '0001' WHERE VENDEDOR_ = '0009'", false, "Debe seleccionar un vendedor!",
       "EnviarComanda::Error Integ_476, TicketTemp_vend : Debe seleccionar un vendedor!", 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.regla);
    VaciarSpool();
    if (*c.preparar) working->Exec(c.preparar);
    if (c.cups) Configurar("");
    auto t = Ticket();
    Linea(*t, "CANA", "Caña", 1);
    Linea(*t, "CROQUETAS", "Croquetas de jamón", 1);
    std::string error;
    Llamada().EnviarComanda(*t, error);
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(LogHas(c.log)) << c.log;
    EXPECT_EQ(static_cast<int>(Impresos().size()), c.impresos);
    EXPECT_EQ(CopiasSinBorrar(), 0);
    EXPECT_FALSE(data->Printing.load());
    llamada.reset();
    if (*c.deshacer) working->Exec(c.deshacer);
    if (c.cups) Configurar(spool().string());
  }
  EXPECT_TRUE(control.actions().empty());
}

// The seller is checked before the copy is numbered: numbering holds the till's series row, which
// another till (here another attachment) may be holding, and a missing seller fails either way.
TEST_F(Comanda, ASellerMissingOrNotOnFileIsRefusedWithoutWaitingForTheSeriesRow) {
  struct Caso {
    const char* regla;
    const char* vendedor;          // the ticket's seller
    const char* vendedorApertura;  // the shift's opening seller
    const char* error;
  };
  const Caso casos[] = {
      {"a seller not on file", "0009", "", "Debe seleccionar un vendedor!"},
      {"no seller, and an opening seller not on file", "", "0009", "Debe seleccionar un vendedor!"},
      {"no seller at all", "", "", "Debe seleccionar un camarero!"},
  };
  auto otra = working->AttachAgain();
  db::Transaction ocupada(*otra);
  db::Statement serie(ocupada);
  ocupada.Start();
  serie.SetSql("UPDATE SERIE SET SERIE_ = SERIE_ WHERE SERIE_ = 1");
  serie.ExecQuery();
  serie.Close();
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.regla);
    auto t = Ticket();
    t->Vendedor.SetVendedor(c.vendedor);
    t->Turno.VendedorApertura.SetVendedor(c.vendedorApertura);
    Linea(*t, "CANA", "Caña", 1);
    std::string error;
    TCartovaMethods& motor = Llamada();
    auto envio = std::async(std::launch::async, [&] {
      const rest::ScopedCurrentSession actual(&session);
      motor.EnviarComanda(*t, error);
    });
    // A call that waits for the held row never ends by itself: the row is let go so that the
    // test ends, and the wait is the failure.
    if (envio.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << "the call waited for the series row";
      ocupada.Rollback();
      envio.wait();
      return;
    }
    envio.get();
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(Impresos().size(), 0u);
    EXPECT_FALSE(data->Printing.load());
    llamada.reset();
  }
  ocupada.Rollback();
  EXPECT_EQ(CopiasSinBorrar(), 0);
}

TEST_F(Comanda, AnEmptyTicketIsRefusedBeforeAnythingIsWritten) {
  auto t = Ticket();
  std::string error;
  Llamada().EnviarComanda(*t, error);
  EXPECT_EQ(error, "Ticket vacio!");
  EXPECT_TRUE(LogHas("EnviarComanda::Error ticket no válido : Ticket vacio!"));
  EXPECT_EQ(Impresos().size(), 0u);
  EXPECT_EQ(CopiasSinBorrar(), 0);
  EXPECT_FALSE(data->Printing.load());
}

// The held-back print's call has nothing uncommitted: its database place is free for other calls
// during the wait, and it prints on a database opened again.
TEST_F(Comanda, APrintWhileAnotherKitchenPrintRunsWaitsAndStillPrints) {
  data->Printing = true;  // another kitchen-family print holds the flag
  auto t = Ticket();
  Linea(*t, "CANA", "Caña", 1);
  std::string error;
  TCartovaMethods& motor = Llamada();
  EXPECT_EQ(data->PlazasBD().ocupadas(), 1);
  std::atomic<bool> hecho{false};
  std::atomic<int> menos{1};
  std::thread mirar([&] {
    while (!hecho.load()) {
      menos = std::min(menos.load(), data->PlazasBD().ocupadas());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  motor.EnviarComanda(*t, error);
  hecho = true;
  mirar.join();
  EXPECT_EQ(menos.load(), 0);
  EXPECT_EQ(error, "");
  EXPECT_TRUE(LogHas("Impresión retardada."));
  EXPECT_EQ(Impresos().count("barra"), 1u);
  EXPECT_FALSE(data->Printing.load());
}

// Numbering a print copy locks every copy of the till (SELECT ... WITH LOCK) until it commits: a
// copy another call is removing meanwhile waits for that commit instead of being left behind.
TEST_F(Comanda, APrintCopyLockedByAnotherNumberingIsStillRemovedOnceThatOneCommits) {
  auto t = Ticket();
  Linea(*t, "CANA", "Caña", 1);
  TCartovaMethods& motor = Llamada();
  db::Transaction& temp = Sesion().TransactionTemp();
  temp.EnsureStarted();
  t->GetSiguienteNumeroTemp(Sesion().QueryTemp(), Sesion().SQLTemp());
  t->InsertTemp(Sesion().SQLTemp());
  temp.Commit();
  ASSERT_EQ(Filas("TICKET_TEMP"), 1);

  auto otra = working->AttachAgain();
  db::Transaction numerando(*otra, {.wait = true});
  db::Query bloqueo(numerando);
  bloqueo.SetSql("SELECT ticket_ FROM ticket_temp WHERE serie_ = 1 AND caja_ = 1 ORDER BY ticket_ ASC WITH LOCK");
  bloqueo.Open();
  ASSERT_EQ(bloqueo.RecordCount(), 1);
  auto fin = std::async(std::launch::async, [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    numerando.Commit();
  });
  EXPECT_TRUE(motor.EliminarTicketTemp(t->GetNumeroTemp(), 1, Sesion().SQL(), 1));
  fin.get();
  EXPECT_EQ(CopiasSinBorrar(), 0);
}

// A print copy that cannot be removed stays behind with one record, which says why it could not
// be removed; the send is not failed for it, and the next print removes it once nothing stops its
// removal.
TEST_F(Comanda, APrintCopyLeftBehindIsLoggedOnceAndRemovedByTheNextPrint) {
  // A copy's removal fails while the generator is above 0 (a generator changes for every
  // attachment at once, whatever their transactions).
  working->Exec(
      "CREATE EXCEPTION COPIA_RETENIDA 'la copia sigue retenida';"
      "CREATE GENERATOR COPIA_RETENIDA;"
      "SET GENERATOR COPIA_RETENIDA TO 1;"
      "SET TERM ^ ;"
      "CREATE TRIGGER NO_BORRAR_COPIA FOR TICKET_TEMP BEFORE DELETE AS BEGIN "
      "IF (GEN_ID(COPIA_RETENIDA, 0) > 0) THEN EXCEPTION COPIA_RETENIDA; END^"
      "SET TERM ; ^");
  auto t = Ticket();
  Linea(*t, "CANA", "Caña", 1);
  std::string error;
  Llamada().EnviarComanda(*t, error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(LogCount("EnviarComanda::Error eliminando ticket temporal :"), 1) << "no record";
  EXPECT_EQ(LogCount("la copia sigue retenida"), 1) << "the record names no reason, or a second record";
  EXPECT_GT(CopiasSinBorrar(), 0);
  EXPECT_EQ(TCopiasDejadas::Servicio().Cuantas(), 1u);
  EXPECT_TRUE(control.actions().empty());

  working->Exec("SET GENERATOR COPIA_RETENIDA TO 0;");
  auto otra = Ticket("M02");
  Linea(*otra, "CANA", "Caña", 1);
  Llamada().EnviarComanda(*otra, error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(CopiasSinBorrar(), 0);
  EXPECT_EQ(TCopiasDejadas::Servicio().Cuantas(), 0u);
}

// A copy whose removal met a row another transaction held (as a stopped service's are, until the
// engine ends them) is removed by the next print of any kind once the row is free.
TEST_F(Comanda, ACopyLeftBehindByAHeldRowGoesAtTheNextPrintOfAnyKind) {
  session.Put("IMPRIMIR_CAMBIO_LOCALIZADOR", "S");
  session.Put("FORMATO_BORRADOR", "cuenta.rpt");
  session.Put("IMPRESORA_TICKETS", "caja");
  session.Put("COPIAS_TICKET", "1");
  TLocalizador barra;
  barra.LOCALIZADOR_ = "B01";
  barra.TIPO = "BARRA";
  const struct {
    const char* puerta;
    std::function<void(TCartovaMethods&, std::string&)> imprimir;
  } puertas[] = {
      {"a kitchen order", [&](TCartovaMethods& m, std::string& e) { auto r = Ronda("M02"); m.EnviarComanda(*r, e); }},
      {"a course call",
       [&](TCartovaMethods& m, std::string& e) {
         auto r = Ticket("M02");
         Linea(*r, "CROQUETAS", "Croquetas de jamón", 1, 1, 2);
         r->SetMaxOrdenEnviado(1);
         m.EnviarOrden(*r, "2", e);
       }},
      {"a table change",
       [&](TCartovaMethods& m, std::string& e) {
         auto r = Ticket("M02");
         Linea(*r, "CANA", "Caña", 1, 1);
         m.CambioLocalizador(*r, barra, e);
       }},
      {"a bill", [&](TCartovaMethods& m, std::string& e) { auto r = Ronda("M02"); m.ImprimirCuentaOConsolidar(*r, e); }},
  };
  for (const auto& p : puertas) {
    SCOPED_TRACE(p.puerta);
    TCartovaMethods& motor = Llamada();
    auto t = Ronda("M01");
    db::Transaction& temp = Sesion().TransactionTemp();
    temp.EnsureStarted();
    t->GetSiguienteNumeroTemp(Sesion().QueryTemp(), Sesion().SQLTemp());
    t->InsertTemp(Sesion().SQLTemp());
    temp.Commit();
    const int copia = t->GetNumeroTemp();
    const std::string donde = " WHERE TICKET_ = " + std::to_string(copia);
    auto otra = working->AttachAgain();
    db::Transaction retiene(*otra);
    db::Statement fila(retiene);
    retiene.Start();
    fila.SetSql("UPDATE TICKET_TEMP SET TICKET_ = TICKET_" + donde);
    fila.ExecQuery();
    EXPECT_FALSE(motor.EliminarTicketTemp(copia, 1, Sesion().SQL(), 1));
    EXPECT_EQ(Filas("TICKET_TEMP" + donde), 1);
    EXPECT_EQ(TCopiasDejadas::Servicio().Cuantas(), 1u);

    retiene.Rollback();
    std::string error;
    p.imprimir(Llamada(), error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(CopiasSinBorrar(), 0);
    EXPECT_EQ(TCopiasDejadas::Servicio().Cuantas(), 0u);
  }
}

TEST_F(Comanda, TheKitchenOrderNumberIsTheSeriesCounterWhichMovesOn) {
  working->Exec("UPDATE SERIE SET SIGNUMCOMANDA = 41 WHERE SERIE_ = 1");
  auto t = Ticket();
  t->NumComanda = 0;
  std::string error;
  Llamada().GenerarNumComanda(*t, error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(t->NumComanda, 41);
  EXPECT_EQ(Scalar("SELECT SIGNUMCOMANDA FROM SERIE WHERE SERIE_ = 1"), "42");
}

TEST_F(Comanda, ReportFileNamesEndingInRptAreReportFiles) {
  const struct {
    const char* nombre;
    bool es;
  } casos[] = {{"comanda.rpt", true}, {"COMANDA.Rpt", true}, {"comandarpt", true}, {"rpt", true},
               {"comanda.rpx", false}, {"pt", false},        {"", false}};
  for (const auto& c : casos) EXPECT_EQ(TCartovaMethods::EsFormatoRPT(c.nombre), c.es) << c.nombre;
}

TEST_F(Comanda, ReportEngineErrorNumbersAreLoggedAndNeverStopTheService) {
  const struct {
    int32_t numero;
    const char* texto;
  } casos[] = {{static_cast<int32_t>(0x80047E44), "Table could not be found"},
               {static_cast<int32_t>(0x80047E48), "Logon failed"},
               {5, "Sistema, 5"}};
  TCartovaMethods& motor = Llamada();
  for (const auto& c : casos) {
    motor.RegistrarErrorInforme(c.numero);
    EXPECT_TRUE(LogHas(c.texto)) << c.texto;
  }
  EXPECT_TRUE(control.actions().empty());
}

}  // namespace
