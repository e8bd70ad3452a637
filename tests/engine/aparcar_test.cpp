// Parking a table's ticket and settling a GUID that another parked ticket carries.
#include <gtest/gtest.h>

#include <string>

#include "engine/mesa_prueba.h"

namespace {

using testing_support::MesaPrueba;

// Cases park tickets through the engine as a given user and then read the parked tables directly,
// because the ticket object alone would not show duplicates or leftover lines.
class Aparcamiento : public MesaPrueba {
 protected:
  struct Usuario {
    const char* login;
    const char* pass;
  };
  static constexpr Usuario kEncargada{"ana", "ana1"};  // profile with every right
  static constexpr Usuario kCamarero{"luis", "luis2"};  // a waiter without "TICK_BORRA"

  // Parks `t` in a call of its own by `u`; the error text.
  std::string Aparcar(TTicket& t, Usuario u = kEncargada) {
    // Starts with a text of its own, so an empty result proves that the call cleared it.
    std::string error = "antes";
    Llamada(u.login, u.pass).AparcarTicket(t, error);
    return error;
  }
  int ConGUID(const std::string& guid) {
    return Contar("SELECT COUNT(*) FROM TICKET_APARCADO WHERE ID = '" + guid + "'");
  }
  // Counts by ticket number alone, without series or till, which is enough while the numbers in a
  // case differ.
  int LineasDe(int numero) {
    return Contar("SELECT COUNT(*) FROM LINEAVENTA_APARCADO WHERE TICKET_ = " + std::to_string(numero));
  }
  // A SQL script run with "^" ending its statements (triggers).
  void Script(const std::string& sql) { working->Exec("SET TERM ^ ;\n" + sql + "^\nSET TERM ; ^\n"); }
};

TEST_F(Aparcamiento, ATicketIsInsertedOnceAndThenUpdatesItsOwnRow) {
  auto t = Ticket("G-1");
  ASSERT_EQ(Aparcar(*t), "");
  EXPECT_TRUE(t->Aparcado);
  const int n = t->NumeroAparcado;
  EXPECT_GT(n, 0);
  EXPECT_EQ(t->SerieAparcado, 1);
  EXPECT_EQ(t->CajaAparcado, 1);
  EXPECT_EQ(Filas("SELECT TICKET_, SERIE_, CAJA_, ID, LOCALIZADOR FROM TICKET_APARCADO"),
            std::to_string(n) + "|1|1|G-1|M01;");
  // The test ticket comes with two lines, the starting point for the line counts in the other
  // cases.
  EXPECT_EQ(LineasDe(n), 2);

  Linea(*t, "CAFE", 1, 1.3);
  ASSERT_EQ(Aparcar(*t), "");
  EXPECT_EQ(t->NumeroAparcado, n);
  EXPECT_EQ(Aparcados(), 1);
  // Parking again replaces the stored lines: two plus the added one make 3, where appending would
  // leave 5.
  EXPECT_EQ(LineasDe(n), 3);
  EXPECT_EQ(LogCount("Ticket aparcado"), 2);
}

// Luis's table.
TEST_F(Aparcamiento, ASecondDevicesTicketWithTheSameGuidUpdatesTheParkedRow) {
  auto primero = Ticket("G-2");
  // With Luis as seller of the parked ticket, the rule about another waiter's table stays out of
  // the way when he parks over it.
  primero->Vendedor.SetVendedor("0002");
  ASSERT_EQ(Aparcar(*primero), "");
  // The second device never saw the parked number: it sends the ticket as new.
  auto segundo = Ticket("G-2");
  Linea(*segundo, "CAFE", 1, 1.3);
  ASSERT_EQ(Aparcar(*segundo, kCamarero), "");
  // The ticket sent as new takes over the number of the parked row, so the device can go on with
  // it from here.
  EXPECT_EQ(segundo->NumeroAparcado, primero->NumeroAparcado);
  EXPECT_TRUE(segundo->Aparcado);
  EXPECT_EQ(ConGUID("G-2"), 1);
  EXPECT_EQ(LineasDe(primero->NumeroAparcado), 3);
  EXPECT_TRUE(LogHas("luis, Usuario luis: tomar el ticket aparcado " + std::to_string(primero->NumeroAparcado)));
}

// The device's own ticket is from till 1, series 1 and table M01. Sharing any one of the three
// with the parked ticket is enough for a waiter; sharing none takes the right. The last row shares
// the series and so passes that check, but is refused because it would move the ticket from M05 to
// M01.
TEST_F(Aparcamiento, TakingOverAnotherTicketNeedsItsTillSeriesOrTableOrTheRight) {
  const struct {
    int caja, serie;
    const char* mesa;
    Usuario usuario;
    bool tomado;
    const char* caso;
    bool otraMesa = false;  // the device never saw the table, whose place its ticket changes
  } casos[] = {
      {3, 2, "M05", kCamarero, false, "another till, series and table: a waiter may not"},
      {3, 2, "M05", kEncargada, true, "the one in charge may, from the device that parked it"},
      {3, 2, "M01", kCamarero, true, "the same table"},
      {2, 1, "M05", kCamarero, false, "the same series, from a device with no note of the table", true},
  };
  int i = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    // Each row gets its own GUID, so the tickets parked by earlier rows do not match.
    const std::string guid = "G-3-" + std::to_string(++i);
    // Luis's own: another waiter's table is a matter of its own (the right to delete tickets).
    auto otro = Ticket(guid, c.caja, c.serie, c.mesa);
    otro->Vendedor.SetVendedor("0002");
    ASSERT_EQ(Aparcar(*otro), "");
    auto propio = Ticket(guid);
    const std::string error = Aparcar(*propio, c.usuario);
    EXPECT_EQ(ConGUID(guid), 1);
    if (c.tomado) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(propio->NumeroAparcado, otro->NumeroAparcado);
      // A ticket taken over carries its own table with it, so a row parked at M05 ends up at M01.
      EXPECT_EQ(Scalar("SELECT LOCALIZADOR FROM TICKET_APARCADO WHERE ID = '" + guid + "'"), "M01");
    } else if (c.otraMesa) {
      // A different refusal from the one below: it concerns the changed table, not the user's
      // rights.
      EXPECT_EQ(error, TTicket::kMesaCambiada);
      EXPECT_FALSE(propio->Aparcado);
      EXPECT_EQ(Scalar("SELECT LOCALIZADOR FROM TICKET_APARCADO WHERE ID = '" + guid + "'"), "M05");
    } else {
      EXPECT_EQ(error, "No tiene permisos para tomar el ticket aparcado " + std::to_string(otro->NumeroAparcado) +
                           " de la serie 2 (caja 3, mesa M05) con el GUID " + guid +
                           ": es de otra caja, serie y mesa.");
      EXPECT_FALSE(propio->Aparcado);
      // A refused ticket must not keep the number of the row it failed to take, or its next
      // parking could pass for an update of that row.
      EXPECT_EQ(propio->NumeroAparcado, 0);
      EXPECT_EQ(Scalar("SELECT LOCALIZADOR FROM TICKET_APARCADO WHERE ID = '" + guid + "'"), "M05");
      EXPECT_TRUE(LogHas("luis, Rechazado: tomar el ticket aparcado"));
    }
  }
}

// A waiter's copy of another waiter's table, parked over it by its GUID, would replace its lines
// and its seller: it takes the right to delete tickets, as cancelling that table does.
TEST_F(Aparcamiento, ParkingOverAnotherWaitersTableNeedsTheRightToDeleteTickets) {
  auto deAna = Ticket("G-5");
  ASSERT_EQ(Aparcar(*deAna), "");
  // The waiter goes first: his refusal has to leave seller 0001 in the row, and the second pass
  // then changes it to 0002. In the other order the row would already hold 0002 and the refusal
  // would show nothing.
  for (const Usuario& u : {kCamarero, kEncargada}) {
    SCOPED_TRACE(u.login);
    auto copia = Ticket("G-5");
    copia->Vendedor.SetVendedor("0002");
    const bool puede = std::string(u.login) == "ana";
    EXPECT_EQ(Aparcar(*copia, u), puede ? "" : "No tiene permisos para aparcar sobre la mesa de otro camarero.");
    EXPECT_EQ(Scalar("SELECT VENDEDOR_ FROM TICKET_APARCADO WHERE ID = 'G-5'"), puede ? "0002" : "0001");
  }
  EXPECT_EQ(ConGUID("G-5"), 1);
}

TEST_F(Aparcamiento, ALineOfAMissingArticleRollsBackAndTellsTheDeviceToUpdate) {
  auto t = Ticket("G-4");
  Linea(*t, "NOEXISTE", 1, 1);
  const std::string error = Aparcar(*t);
  EXPECT_EQ(error, "Artículo no existe. Debe actualizar los artículos en el dispositivo móvil con Mesav@nt.");
  EXPECT_EQ(Aparcados(), 0);
  // The two good lines go as well, since the parking is undone as a whole.
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM LINEAVENTA_APARCADO"), 0);
  // The ticket claims no parked row that the rollback took away.
  EXPECT_FALSE(t->Aparcado);
  EXPECT_EQ(t->NumeroAparcado, 0);
  EXPECT_TRUE(LogHas("Sistema, Error aparcando ticket: Artículo no existe."));
  // The code of the missing article is written to the log, while the text returned to the device
  // does not name it.
  EXPECT_TRUE(LogHas("'NOEXISTE'"));
  EXPECT_TRUE(LogHas("Sistema, Debe actualizar los artículos en el dispositivo móvil con Mesav@nt."));
  EXPECT_FALSE(LogHas("Ticket aparcado"));
}

// The device's ticket parked under its own number, and another parked ticket with the same GUID
// and a kitchen order, parked after it.
class DuplicadoGUID : public Aparcamiento {
 protected:
  // Parking the second ticket under a GUID already in the table would update the first row instead
  // of adding one. So the first is parked with no GUID, the second with the real one, and SQL then
  // gives the first row the same value.
  void Preparar(const std::string& guid) {
    propio = Ticket("");
    ASSERT_EQ(Aparcar(*propio), "");
    otro = Ticket(guid);
    // Makes three lines against the two of the device's ticket, so the line count tells which copy
    // an object holds.
    Linea(*otro, "CAFE", 3, 1.3);
    ASSERT_EQ(Aparcar(*otro), "");
    working->Exec("UPDATE TICKET_APARCADO SET ID = '" + guid + "' WHERE TICKET_ = " +
                  std::to_string(propio->NumeroAparcado) +
                  ";INSERT INTO COMANDA (IDCOMANDA, TICKET_APARCADO, SERIE_APARCADO, CAJA_APARCADO) VALUES (" +
                  std::to_string(otro->NumeroAparcado) + ", " + std::to_string(otro->NumeroAparcado) + ", 1, 1);");
    // The object needs the GUID too, since the check starts from the ticket in memory and not from
    // its row.
    propio->SetGUID(guid);
  }
  // True means that the caller must stop and not go on with the ticket.
  bool Comprobar(int opcion, std::string& error, Usuario u = kEncargada) {
    return Llamada(u.login, u.pass).ComprobarDuplicadoTicketGUID(*propio, opcion, error);
  }
  std::string Quedan() {
    return Filas("SELECT TICKET_ FROM TICKET_APARCADO WHERE ID = '" + propio->GUID + "' ORDER BY TICKET_");
  }
  // Written in the form Quedan returns, lowest number first. That holds because the device's
  // ticket is parked before the other one.
  std::string Ambos() const {
    return std::to_string(propio->NumeroAparcado) + ";" + std::to_string(otro->NumeroAparcado) + ";";
  }
  int ComandasDelOtro() {
    return Contar("SELECT COUNT(*) FROM COMANDA WHERE IDCOMANDA = " + std::to_string(otro->NumeroAparcado));
  }
  std::unique_ptr<TTicket> propio, otro;
};

// Option 1 removes the other parked copy together with its kitchen order. Option 2 leaves both
// rows and loads the other copy into the device's ticket. The other values tried, 0 and 3, stop
// with an error and change nothing.
TEST_F(DuplicadoGUID, EachOptionKeepsOneCopyOrStops) {
  enum Queda { SoloPropio, LosDos };
  const struct {
    int opcion;
    bool parar;
    const char* error;
    Queda quedan;
    bool devuelveElOtro;  // the device's ticket comes back as the other copy
    int comandas;
    const char* registro;
  } casos[] = {
      {1, false, "", SoloPropio, false, 0, "Sistema, El ticket aparcado duplicado se ha eliminado."},
      {2, false, "", LosDos, true, 1, "Sistema, Devuelto el ticket aparcado."},
      {0, true, "GUID Duplicado", LosDos, false, 1, nullptr},
      {3, true, "GUID Duplicado", LosDos, false, 1, nullptr},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE("option " + std::to_string(c.opcion));
    Preparar("G-5-" + std::to_string(c.opcion));
    // Taken before the call because option 2 overwrites the number in the ticket. Building the
    // expected text afterwards would give the other copy's number twice.
    const int numeroPropio = propio->NumeroAparcado;
    const std::string ambos = Ambos();
    std::string error;
    EXPECT_EQ(Comprobar(c.opcion, error), c.parar);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(propio->NumeroAparcado, c.devuelveElOtro ? otro->NumeroAparcado : numeroPropio);
    EXPECT_EQ(propio->GetListaLineas().size(), c.devuelveElOtro ? 3u : 2u);
    EXPECT_EQ(Quedan(), c.quedan == SoloPropio ? std::to_string(numeroPropio) + ";" : ambos);
    EXPECT_EQ(ComandasDelOtro(), c.comandas);
    if (c.registro) {
      EXPECT_TRUE(LogHas(c.registro));
    }
  }
}

TEST_F(DuplicadoGUID, AGuidNoOtherParkedTicketCarriesGoesOnUntouched) {
  Preparar("G-6-otro");
  auto solo = Ticket("G-6");
  ASSERT_EQ(Aparcar(*solo), "");
  const int n = solo->NumeroAparcado;
  std::string error;
  // Option 0 would stop on a duplicate, so going on shows that the ticket's own row is not counted
  // as one.
  EXPECT_FALSE(Llamada().ComprobarDuplicadoTicketGUID(*solo, 0, error));
  EXPECT_EQ(error, "");
  EXPECT_EQ(solo->NumeroAparcado, n);
  EXPECT_EQ(solo->GetListaLineas().size(), 2u);
  // The two tickets from the preparation and this one: none was removed.
  EXPECT_EQ(Aparcados(), 3);
}

TEST_F(DuplicadoGUID, AWaiterMayNotDropOrTakeAnotherPartOfTheHousesTicket) {
  Preparar("G-7");
  // Moves the other copy away from the ticket's till, series and table, so that nothing in common
  // lets the waiter take it.
  working->Exec("UPDATE TICKET_APARCADO SET CAJA_ = 3, SERIE_ = 2, LOCALIZADOR = 'M05' WHERE TICKET_ = " +
                std::to_string(otro->NumeroAparcado));
  for (int opcion : {1, 2}) {
    SCOPED_TRACE(opcion);
    std::string error;
    EXPECT_TRUE(Comprobar(opcion, error, kCamarero));
    // Searching backwards from position 0 finds the text only at the very beginning, so this
    // checks how the message starts.
    EXPECT_EQ(error.rfind("No tiene permisos para ", 0), 0u) << error;
    EXPECT_EQ(Quedan(), Ambos());
    EXPECT_EQ(ComandasDelOtro(), 1);
    EXPECT_EQ(propio->GetListaLineas().size(), 2u);
  }
}

TEST_F(DuplicadoGUID, AnyErrorInTheCheckStopsAndKeepsBothCopies) {
  Preparar("G-8");
  // The trigger makes the removal asked for by option 1 fail inside the database. The body of the
  // trigger holds semicolons, hence the other terminator.
  Script(
      "CREATE EXCEPTION APARCADO_FIJO 'No se puede borrar'^\n"
      "CREATE TRIGGER APARCADO_NO_SE_BORRA FOR TICKET_APARCADO BEFORE DELETE AS BEGIN EXCEPTION APARCADO_FIJO; END");
  std::string error;
  EXPECT_TRUE(Comprobar(1, error));
  EXPECT_EQ(error, kTextoErrorBaseDatos) << "the database's own text goes to the log only";
  EXPECT_TRUE(LogHas("No se puede borrar"));
  EXPECT_EQ(Quedan(), Ambos());
  // Two lines of one ticket and three of the other: the failed removal leaves no ticket stripped
  // of its lines.
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM LINEAVENTA_APARCADO"), 5);
  EXPECT_TRUE(LogHas("Sistema, Error en ComprobarDuplicadoTicketGUID: "));
}

}  // namespace
