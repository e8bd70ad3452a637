// Over a real socket: the list of tickets open at the tables with their kitchen state, parking a
// device's ticket, which never leaves two parked rows for one ticket, and switching tables, which
// hands a parked ticket to one device at a time.
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "api/servidor_tickets.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "tills/serie.h"

using testing_support::ClienteDispositivo;
using testing_support::ServidorTickets;

namespace {

class Aparcar : public ServidorTickets {
 protected:
  int Filas(const std::string& tabla) { return std::stoi(Scalar("SELECT COUNT(*) FROM " + tabla)); }
};

// Tickets 8, 5 and 7 wait at the bar's tables, 6 at a terrace table. The kitchen has finished
// everything of 5, reported a problem with a drink of 6, got one dish of 8 under way and finished
// another, and has nothing of 7.
class ListaAparcados : public Aparcar {
 protected:
  void SetUp() override {
    Aparcar::SetUp();
    working->Exec(R"(
      INSERT INTO MONITORCOCINA (CODMON_, DESCMON) VALUES ('COC', 'Cocina');
      INSERT INTO TICKET_APARCADO (TICKET_, SERIE_, CAJA_, TURNO, VENDEDOR_, NOMVENDEDOR, ALMACEN_, LOCALIZADOR,
                                   TIPOLOCALIZADOR, NCOMENSALES, BASE, IMPORTETOTAL, REFERENCIA, ID)
        VALUES (8, 1, 1, 1, '0002', 'Luis', '001', 'M05', 'MESA', 5, 10, 11, 'cumple', 'g-8');
      INSERT INTO TICKET_APARCADO (TICKET_, SERIE_, CAJA_, TURNO, VENDEDOR_, NOMVENDEDOR, ALMACEN_, LOCALIZADOR,
                                   TIPOLOCALIZADOR, NCOMENSALES, IMPORTETOTAL, VALIDADO, IMPRESOBORRADOR, ID)
        VALUES (5, 1, 1, 1, '0001', 'Ana', '001', 'M01', 'MESA', 3, 24.5, 'S', 'S', 'g-5');
      INSERT INTO TICKET_APARCADO (TICKET_, SERIE_, CAJA_, TURNO, VENDEDOR_, ALMACEN_, LOCALIZADOR, NCOMENSALES, ID)
        VALUES (7, 1, 1, 1, '0001', '001', 'M03', 2, 'g-7');
      INSERT INTO TICKET_APARCADO (TICKET_, SERIE_, CAJA_, TURNO, VENDEDOR_, ALMACEN_, LOCALIZADOR, NCOMENSALES,
                                   MAXORDENVIADO, ID)
        VALUES (6, 1, 2, 1, '0003', '001', 'M09', 4, 2, 'g-6');
      INSERT INTO COMANDA (IDCOMANDA, TICKET_APARCADO, SERIE_APARCADO) VALUES (5, 5, 1);
      INSERT INTO COMANDA (IDCOMANDA, TICKET_APARCADO, SERIE_APARCADO) VALUES (6, 6, 1);
      INSERT INTO COMANDA (IDCOMANDA, TICKET_APARCADO, SERIE_APARCADO) VALUES (8, 8, 1);
      INSERT INTO LINEACOMANDA (IDCOMANDA, TICKET_APARCADO, SERIE_APARCADO, NUM_LIN, CODMON_, ESTADO_PREP, FINALIZADO)
        VALUES (5, 5, 1, 0, 'COC', 3, 1);
      INSERT INTO LINEACOMANDA (IDCOMANDA, TICKET_APARCADO, SERIE_APARCADO, NUM_LIN, CODMON_, ESTADO_PREP, FINALIZADO)
        VALUES (5, 5, 1, 1, 'COC', 3, 1);
      INSERT INTO LINEACOMANDA (IDCOMANDA, TICKET_APARCADO, SERIE_APARCADO, NUM_LIN, CODMON_, ESTADO_PREP, ESEXTRA)
        VALUES (6, 6, 1, 0, 'COC', -1, 1);
      INSERT INTO LINEACOMANDA (IDCOMANDA, TICKET_APARCADO, SERIE_APARCADO, NUM_LIN, CODMON_, ESTADO_PREP)
        VALUES (6, 6, 1, 1, 'COC', 2);
      INSERT INTO LINEACOMANDA (IDCOMANDA, TICKET_APARCADO, SERIE_APARCADO, NUM_LIN, CODMON_, ESTADO_PREP)
        VALUES (8, 8, 1, 0, 'COC', 1);
      INSERT INTO LINEACOMANDA (IDCOMANDA, TICKET_APARCADO, SERIE_APARCADO, NUM_LIN, CODMON_, ESTADO_PREP, FINALIZADO)
        VALUES (8, 8, 1, 1, 'COC', 3, 1);
    )");
  }

  ClienteDispositivo::Respuesta Lista(const std::string& todos, int caja, const std::string& mesa = "") {
    return Llamar(tablet, "GetTicketsAparcadosJSON", "\"" + todos + "\"," + std::to_string(caja) + ",\"" + mesa + "\"");
  }

  // The parked numbers of a reply, in its order.
  static std::vector<int> Numeros(const ClienteDispositivo::Respuesta& r) {
    std::vector<int> n;
    for (const auto& t : r.result()[0].GetArray()) n.push_back(t["a"].GetInt());
    return n;
  }
};

TEST_F(ListaAparcados, OneTillOrEveryTillInAscendingNumber) {
  const struct {
    const char* todos;
    int caja;
    const char* mesa;
    std::vector<int> numeros;
  } casos[] = {
      {"S", 0, "", {5, 6, 7, 8}},
      {"S", 2, "", {5, 6, 7, 8}},
      {"N", 1, "", {5, 7, 8}},
      {"s", 2, "", {6}},
      {"", 1, "M09", {5, 7, 8}},  // the table asked for changes nothing
      {"", 3, "", {}},
  };
  for (const auto& c : casos) {
    auto r = Lista(c.todos, c.caja, c.mesa);
    EXPECT_EQ(Numeros(r), c.numeros) << c.todos << " " << c.caja;
    EXPECT_EQ(r.error(), "");
  }
  EXPECT_TRUE(LogHas("Enviados 4 tickets aparcados."));
  EXPECT_TRUE(LogHas("Enviados 0 tickets aparcados."));
}

TEST_F(ListaAparcados, EachEntryIsTheParkedHeaderWithItsKitchenState) {
  working->Exec("UPDATE TICKET_APARCADO SET NUMCOMANDA = 12 WHERE TICKET_ = 8;");
  auto r = Lista("S", 0);
  ASSERT_EQ(r.result()[0].Size(), 4u);
  const struct {
    int numero;
    const char* estado;  // "" when the entry has no "EC"
  } estados[] = {{5, "3"}, {6, "-1"}, {7, ""}, {8, "1"}};
  for (size_t i = 0; i < std::size(estados); ++i) {
    const auto& t = r.result()[0][static_cast<rapidjson::SizeType>(i)];
    ASSERT_EQ(t["a"].GetInt(), estados[i].numero);
    EXPECT_EQ(t.HasMember("EC") ? t["EC"].GetString() : "", std::string(estados[i].estado)) << estados[i].numero;
    EXPECT_EQ(t["D"].Size(), 0u);  // no lines in a list entry
    EXPECT_FALSE(t.HasMember("w"));  // nor the parked key of a working ticket
    EXPECT_FALSE(t.HasMember("z"));  // nor its kitchen-order number: a list entry is no working copy
  }
  const auto& cinco = r.result()[0][0];
  EXPECT_STREQ(cinco["g"].GetString(), "M01");
  EXPECT_EQ(cinco["h"].GetInt(), 3);  // the diners stored with the ticket, not the table's 4
  EXPECT_EQ(cinco["s"].GetDouble(), 24.5);
  EXPECT_STREQ(cinco["u"].GetString(), "S");
  EXPECT_STREQ(cinco["t"].GetString(), "S");
  EXPECT_STREQ(cinco["f"].GetString(), "0001");
  EXPECT_STREQ(cinco["ID"].GetString(), "g-5");
  const auto& seis = r.result()[0][1];
  EXPECT_EQ(seis["b"].GetInt(), 2);
  EXPECT_EQ(seis["C"].GetInt(), 2);
  EXPECT_FALSE(seis.HasMember("u"));
  const auto& ocho = r.result()[0][3];
  EXPECT_STREQ(ocho["Z"].GetString(), "cumple");
  EXPECT_EQ(ocho["r"].GetDouble(), 10);
}

TEST_F(Aparcar, ParkingStoresTheTicketAsSentUnlocked) {
  const std::string ticket = Ticket("M01", Linea("CANA", 2, 2.2) + "," + Linea("TERCIO", 1, 9), R"(,"ID":"g-1")");
  auto r = Llamar(tablet, "AparcarTicketJSON", ticket);
  EXPECT_EQ(r.error(0), "");
  EXPECT_EQ(Filas("TICKET_APARCADO"), 1);
  const std::string numero = Scalar("SELECT TICKET_ FROM TICKET_APARCADO");
  EXPECT_EQ(Scalar("SELECT LOCALIZADOR || '/' || CAJA_ || '/' || SERIE_ || '/' || VALIDADO || '/' || ID "
                   "FROM TICKET_APARCADO"),
            "M01/1/1/N/g-1");
  // The device's prices stand: parking reprices nothing.
  EXPECT_EQ(Scalar("SELECT LIST(ARTICULO_ || ':' || CANTIDAD || ':' || PRECIO, ' ') FROM "
                   "(SELECT * FROM LINEAVENTA_APARCADO ORDER BY NUM_LIN)"),
            "CANA:2.000000000000000:2.200000000000000 TERCIO:1.000000000000000:9.000000000000000");
  EXPECT_EQ(Scalar("SELECT CODOPER || ' ' || DESCOPER FROM LOG"),
            "UPDTICKET Aparcar ticket: 01/01/" + std::string(7 - numero.size(), '0') + numero);
  EXPECT_TRUE(LogHas("AparcarTicketJSON::Ticket aparcado en el localizador M01"));
}

// A table's ticket holds what its collection will take: a line beyond the till's numbers is
// refused when parked, first or again, and what was parked stays as it was.
TEST_F(Aparcar, ATicketBeyondTheTillsNumbersIsNeverParked) {
  const struct {
    const char* regla;
    std::string linea;
    const char* error;
  } casos[] = {
      {"a quantity of 1e308", Linea("CANA", 1e308, 2.2), "La cantidad de la línea 2"},
      {"a price of 1e308", Linea("CANA", 1, 1e308), "El precio de la línea 2"},
      {"a price of a thousand million", Linea("CANA", 1, 1e9), "El precio de la línea 2"},
      {"a million and one units", Linea("CANA", 1000001, 1), "La cantidad de la línea 2"},
      {"a discount of 10 % that takes nothing off", R"({"a":"CANA","l":1,"m":2.2,"q":10,"r":0})",
       "El descuento de la línea 2"},
      {"a discount per unit above the price, which pays the customer", R"({"a":"CANA","l":1,"m":2.2,"r":5})",
       "El descuento de la línea 2"},
      {"a discount per unit that raises the price", R"({"a":"CANA","l":1,"m":2.2,"r":-5})",
       "El descuento de la línea 2"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.regla);
    auto nuevo = Llamar(tablet, "AparcarTicketJSON", Ticket("M02", Linea("COLA", 1, 2.3) + "," + c.linea));
    EXPECT_NE(nuevo.error(0).find(c.error), std::string::npos) << nuevo.error(0);
    EXPECT_EQ(Filas("TICKET_APARCADO WHERE LOCALIZADOR = 'M02'"), 0);
  }
  // Parked within bounds, then sent again beyond them: the parked ticket keeps its line.
  const std::string bien = Ticket("M01", Linea("CANA", 2, 2.2), R"(,"ID":"g-1")");
  EXPECT_EQ(Llamar(tablet, "AparcarTicketJSON", bien).error(0), "");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.regla);
    auto otra = Llamar(tablet, "AparcarTicketJSON", Ticket("M01", Linea("COLA", 1, 2.3) + "," + c.linea, R"(,"ID":"g-1")"));
    EXPECT_NE(otra.error(0).find(c.error), std::string::npos) << otra.error(0);
  }
  EXPECT_EQ(Scalar("SELECT LIST(ARTICULO_ || ':' || CANTIDAD || ':' || PRECIO) FROM LINEAVENTA_APARCADO"),
            "CANA:2.000000000000000:2.200000000000000");
}

TEST_F(Aparcar, ParkingAgainUpdatesTheRowThatHoldsTheTicketsGUID) {
  const std::string primero = Ticket("M01", Linea("CANA", 2, 2.2), R"(,"ID":"g-1")");
  Llamar(tablet, "AparcarTicketJSON", primero);
  working->Exec("UPDATE TICKET_APARCADO SET VALIDADO = 'S';");
  // A retry of the same call, then the copy of a device that never heard of the parked row.
  Llamar(tablet, "AparcarTicketJSON", primero);
  auto r = Llamar(tablet, "AparcarTicketJSON",
                  Ticket("M01", Linea("CANA", 2, 2.2) + "," + Linea("COLA", 1, 2.3), R"(,"ID":"g-1")"));
  EXPECT_EQ(r.error(0), "");
  EXPECT_EQ(Filas("TICKET_APARCADO"), 1);
  EXPECT_EQ(Filas("LINEAVENTA_APARCADO"), 2);
  EXPECT_EQ(Scalar("SELECT VALIDADO FROM TICKET_APARCADO"), "N");  // parking releases the lock
  // Another ticket at the same table is a ticket of its own.
  Llamar(tablet, "AparcarTicketJSON", Ticket("M01", Linea("CANA", 1, 2.2), R"(,"ID":"g-2")"));
  EXPECT_EQ(Filas("TICKET_APARCADO"), 2);
}

TEST_F(Aparcar, TwoParksOfOneNewTicketAtOnceLeaveOneRow) {
  ClienteDispositivo otra = Cliente();
  Entrar(otra, "ana", "ana1", "tab1");
  for (int vuelta = 0; vuelta < 4; ++vuelta) {
    const std::string ticket =
        Ticket("M04", Linea("CANA", 1, 2.2), R"(,"ID":"doble-)" + std::to_string(vuelta) + "\"");
    std::thread reintento([&] { Llamar(otra, "AparcarTicketJSON", ticket); });
    Llamar(tablet, "AparcarTicketJSON", ticket);
    reintento.join();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM TICKET_APARCADO WHERE ID = 'doble-" + std::to_string(vuelta) + "'"), "1");
  }
}

// A device retrying the park of a new ticket whose first park was stored (its reply lost) takes
// the parked ticket over and updates it: it waits for no other call holding the till's series
// row, however long that call holds it (a park of thousands of lines, a collection).
TEST_F(Aparcar, AParkRepeatedForATicketParkedAlreadyWaitsForNoSeriesTurn) {
  const std::string ticket = Ticket("M01", Linea("CANA", 2, 2.2), R"(,"ID":"g-3")");
  Llamar(tablet, "AparcarTicketJSON", ticket);

  const std::unique_ptr<db::Database> otra = working->AttachAgain();
  db::Transaction serie(*otra, {.wait = true});
  db::Statement bloqueo(serie);
  serie.Start();
  TSerie::Bloquear(bloqueo, 1);
  ClienteDispositivo::Respuesta r;
  std::thread reintento([&] {
    r = Llamar(tablet, "AparcarTicketJSON",
               Ticket("M01", Linea("CANA", 2, 2.2) + "," + Linea("COLA", 1, 2.3), R"(,"ID":"g-3")"));
  });
  reintento.join();  // with the series row still held
  serie.Commit();
  EXPECT_EQ(r.error(0), "");
  EXPECT_EQ(Filas("TICKET_APARCADO"), 1);
  EXPECT_EQ(Filas("LINEAVENTA_APARCADO"), 2);
}

TEST_F(Aparcar, WhatIsNotParked) {
  const struct {
    std::string ticket;
    bool falla;
    const char* registro;
  } casos[] = {
      // Without lines: nothing parked, both records still written.
      {Ticket("M02", ""), false, "AparcarTicketJSON::Ticket aparcado en el localizador M02"},
      {R"({"g":"M02","D":{}})", true, "Error aparcando ticket: "},
      {Ticket("M02", R"({"l":1})"), true, "Error aparcando ticket: "},  // a line without its article
  };
  for (const auto& c : casos) {
    auto r = Llamar(tablet, "AparcarTicketJSON", c.ticket);
    EXPECT_EQ(r.error(0).empty(), !c.falla) << c.ticket << ": " << r.error(0);
    EXPECT_TRUE(LogHas(c.registro)) << c.registro;
    EXPECT_EQ(Filas("TICKET_APARCADO"), 0) << c.ticket;
    EXPECT_EQ(Filas("LINEAVENTA_APARCADO"), 0) << c.ticket;
  }
  // A login object naming another user than the session's.
  auto r = Llamar(tablet, "AparcarTicketJSON", Ticket("M02", Linea("CANA", 1, 2.2)), "luis");
  EXPECT_NE(r.error(0), "");
  EXPECT_EQ(Filas("TICKET_APARCADO"), 0);
}

// Switching tables: Ana's tablet parked the ticket of table M01; another tablet takes it over.
class CambioDeMesa : public Aparcar {
 protected:
  void SetUp() override {
    Aparcar::SetUp();
    Llamar(tablet, "AparcarTicketJSON", Ticket("M01", Linea("CANA", 2, 2.2), R"(,"ID":"g-1")"));
    numero = Scalar("SELECT TICKET_ FROM TICKET_APARCADO");
    segunda = Cliente();
    Entrar(segunda, "luis", "luis2", "tab2");
  }
  // `d` hands in `actual` and asks for the ticket of M01.
  ClienteDispositivo::Respuesta Tomar(ClienteDispositivo& d, const std::string& login, const std::string& id,
                                      const std::string& actual) {
    return Llamar(d, "AparcarYRecuperarTicketJSON",
                  actual + ",1," + numero + R"(,1,1,"M01","12/05/2026","12/05/2026",0)", login, id);
  }

  std::string numero;
  ClienteDispositivo segunda{0};
};

TEST_F(CambioDeMesa, TheTicketAskedForIsHandedOverLockedAndTheCurrentOneParkedOnlyWhenKept) {
  // Luis hands in a new ticket of M02 without saying what to keep: it is not parked.
  auto r = Tomar(segunda, "luis", "tab2", Ticket("M02", Linea("COLA", 1, 2.3), R"(,"ID":"g-2")"));
  ASSERT_EQ(r.error(), "") << r.body;
  const auto& t = r.result()[0];
  EXPECT_STREQ(t["g"].GetString(), "M01");
  EXPECT_STREQ(t["u"].GetString(), "S");
  ASSERT_EQ(t["D"].Size(), 1u);
  EXPECT_STREQ(t["D"][0]["a"].GetString(), "CANA");
  EXPECT_EQ(Scalar("SELECT VALIDADO FROM TICKET_APARCADO WHERE TICKET_ = " + numero), "S");
  EXPECT_EQ(Filas("TICKET_APARCADO"), 1);
  EXPECT_TRUE(LogHas("Descartado ticket para mantener el aparcado en Cartova"));
  EXPECT_TRUE(LogHas("Seleccionar ticket aparcado: 01/01/"));

  // Ana wants it back while Luis holds it: refused, and her ticket of M03 is not parked either.
  auto bloqueado = Tomar(tablet, "ana", "tab1", Ticket("M03", Linea("CANA", 1, 2.2), R"(,"ID":"g-3","fe":1)"));
  EXPECT_EQ(bloqueado.error(), "Ticket bloqueado recuperado en otra sesión.");
  EXPECT_EQ(Texto(bloqueado.result()[0]), R"({"D":[]})");
  EXPECT_EQ(Filas("TICKET_APARCADO"), 1);

  // Luis parks it again (releasing it); Ana takes it, keeping her own ticket of M03 ("fe" 1).
  Llamar(segunda, "AparcarTicketJSON", Texto(t), "luis", "tab2");
  auto devuelto = Tomar(tablet, "ana", "tab1", Ticket("M03", Linea("CANA", 1, 2.2), R"(,"ID":"g-3","fe":1)"));
  EXPECT_EQ(devuelto.error(), "");
  EXPECT_EQ(Filas("TICKET_APARCADO"), 2);
  EXPECT_EQ(Scalar("SELECT VALIDADO FROM TICKET_APARCADO WHERE LOCALIZADOR = 'M03'"), "N");
  EXPECT_TRUE(LogHas("Aparcado ticket existente"));
}

TEST_F(CambioDeMesa, WhatCannotBeHandedOver) {
  const struct {
    std::string numero, actual, error;
  } casos[] = {
      {"999", Ticket("M02", ""), "El ticket solicitado ya no se ha encontrado. Vuelva a seleccionar un ticket."},
      {numero, Ticket("M02", Linea("COLA", 1, 2.3), R"(,"fe":"uno")"), "'uno' no es un valor entero válido"},
  };
  for (const auto& c : casos) {
    auto r = Llamar(segunda, "AparcarYRecuperarTicketJSON",
                    c.actual + ",1," + c.numero + R"(,1,1,"M01","12/05/2026","12/05/2026",0)", "luis", "tab2");
    EXPECT_EQ(r.error(), c.error);
    EXPECT_EQ(Texto(r.result()[0]), R"({"D":[]})");
    EXPECT_EQ(Scalar("SELECT VALIDADO FROM TICKET_APARCADO"), "N");
  }
}

TEST_F(CambioDeMesa, OfTwoDevicesTakingTheSameTableAtOnceOnlyOneGetsIt) {
  for (int vuelta = 0; vuelta < 5; ++vuelta) {
    working->Exec("UPDATE TICKET_APARCADO SET VALIDADO = 'N';");
    ClienteDispositivo::Respuesta a, b;
    std::thread otra([&] { b = Tomar(segunda, "luis", "tab2", Ticket("M02", "")); });
    a = Tomar(tablet, "ana", "tab1", Ticket("M03", ""));
    otra.join();
    const int tomados = (a.error().empty() ? 1 : 0) + (b.error().empty() ? 1 : 0);
    EXPECT_EQ(tomados, 1) << a.error() << " | " << b.error();
    for (const auto* r : {&a, &b}) {
      if (!r->error().empty()) {
        EXPECT_EQ(r->error(), "Ticket bloqueado recuperado en otra sesión.");
      }
    }
  }
}

}  // namespace
