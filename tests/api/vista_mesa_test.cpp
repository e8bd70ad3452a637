// Over a real socket: a device's copy of a table is judged by the state of the table that device
// last saw (a take, or its own write or part). Ana works the floor on two tablets, "tab1" and
// "tab3"; a copy from the tablet that has not seen what the other did is refused, whatever it
// adds, drops, splits or moves, and nothing of it is written or printed; a copy from the tablet
// that saw the table as it stands is the waiter's word; a tablet the service knows nothing of
// meets the rules that hold without it.
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/mesa_prueba.h"
#include "support/generado.h"
#include "tickets/ticket.h"

using testing_support::ClienteDispositivo;
using testing_support::MesaPrueba;

namespace {

class VistaMesa : public MesaPrueba {
 protected:
  void SetUp() override {
    MesaPrueba::SetUp();
    segunda = Cliente();
    Entrar(segunda, "ana", "ana1", "tab3");
  }

 public:
  using MesaPrueba::ConHora;
  using MesaPrueba::Documento;
  using MesaPrueba::Filas;
  using MesaPrueba::Llamar;
  using MesaPrueba::Linea;
  using MesaPrueba::Cliente;
  using MesaPrueba::Entrar;
  using MesaPrueba::Impresos;
  using MesaPrueba::Reiniciar;
  using MesaPrueba::dataFolder;
  using MesaPrueba::spool;
  using MesaPrueba::ImpresoraTickets;
  using MesaPrueba::impresoraTickets;
  void Ejecutar(const std::string& sql) { working->Exec(sql); }
  // A world of its own for a generated case, so that a shrunk sequence replays alone: the service,
  // its data folder and store, the databases and the printers' folder made anew, and Ana logged in
  // on "tab1" and "tab3".
  void MundoNuevo() {
    server.reset();
    data.reset();
    for (const auto& s : sessions.List()) sessions.Close(s.id);
    db::ConnectionPool::Shared().Clear();
    working.reset();
    systemDB.reset();
    std::filesystem::remove_all(spool());
    methods = rest::MethodTable("TMesavantServerMethods");
    SetUp();
  }

  using MesaPrueba::Primera;
  using MesaPrueba::Tableta;
  Tableta Segunda() { return {&segunda, "ana", "tab3"}; }

  // A new table at M01 parked by `t` from `lineas` (each line with its moment), GUID `guid`:
  // its parked number.
  int Nueva(const Tableta& t, const std::vector<Linea>& lineas, const std::string& guid) {
    auto r = Llamar(*t.cliente, t.login, t.id, "AparcarTicketJSON",
                    ConHora(Documento("M01", lineas, R"("ID":")" + guid + R"(")")) + ",\"\"");
    EXPECT_EQ(r.error(0), "");
    return Contar("SELECT TICKET_ FROM TICKET_APARCADO WHERE ID = '" + guid + "'");
  }
  // `t` takes parked ticket `numero`: the error text.
  std::string Tomar(const Tableta& t, int numero) {
    return Llamar(*t.cliente, t.login, t.id, "AparcarYRecuperarTicketJSON",
                  R"({"D":[]},1,)" + std::to_string(numero) + R"(,1,1,"",0,0,0,"")")
        .error();
  }
  // `t` parks `lineas` at M01 over parked ticket `numero` (GUID `guid`): the error text.
  std::string Aparcar(const Tableta& t, int numero, const std::string& guid, const std::vector<Linea>& lineas) {
    return Llamar(*t.cliente, t.login, t.id, "AparcarTicketJSON",
                  ConHora(Documento("M01", lineas, Cabecera(numero, guid, R"("F":0)"))) + ",\"\"")
        .error(0);
  }
  // The header of a copy of parked ticket `numero`, GUID `guid`, with `extra`.
  static std::string Cabecera(int numero, const std::string& guid, const std::string& extra) {
    return R"("v":"S","w":)" + std::to_string(numero) + R"(,"x":1,"y":1,"ID":")" + guid + R"(",)" + extra;
  }

  // A door that writes a device's copy over a parked table.
  struct Puerta {
    const char* nombre;
    std::function<std::string(VistaMesa&, const Tableta&, int numero, const std::string& guid,
                              const std::string& documentoSinCabecera)>
        escribir;  // the error text
  };
  // The copy as `lineas` at table `mesa`, written through each door.
  static std::vector<Puerta> Puertas() {
    return {
        {"parked",
         [](VistaMesa& f, const Tableta& t, int n, const std::string& g, const std::string& lineasMesa) {
           return f.Llamar(*t.cliente, t.login, t.id, "AparcarTicketJSON", Con(lineasMesa, n, g, R"("F":0)") + ",\"\"")
               .error(0);
         }},
        {"sent to the kitchen",
         [](VistaMesa& f, const Tableta& t, int n, const std::string& g, const std::string& lineasMesa) {
           return f.Llamar(*t.cliente, t.login, t.id, "EnviarComandaV5JSON",
                           Con(lineasMesa, n, g, R"("ap":"S")") + ",\"\"")
               .error();
         }},
        {"moved to table M04",
         [](VistaMesa& f, const Tableta& t, int n, const std::string& g, const std::string& lineasMesa) {
           std::string d = Con(lineasMesa, n, g, R"("F":0)");
           const std::string de = R"("g":"M01")";
           d.replace(d.find(de), de.size(), R"("g":"M04")");
           return f.Llamar(*t.cliente, t.login, t.id, "CambiarLocalizadorTicketAparcado", d + ",\"\"").error(1);
         }},
    };
  }
  // `documento` (a ticket document without the parked header) with the header of parked ticket
  // `numero`.
  static std::string Con(const std::string& documento, int numero, const std::string& guid, const std::string& extra) {
    std::string d = documento;
    d.insert(d.find(R"("D":[)"), Cabecera(numero, guid, extra) + ",");
    return d;
  }

  // What parked ticket `numero` holds: "<table>:<article>|<quantity>|<sent>;..." in its order.
  std::string Mesa(int numero) {
    return Filas("SELECT LOCALIZADOR FROM TICKET_APARCADO WHERE TICKET_ = " + std::to_string(numero)) + ":" +
           Filas("SELECT ARTICULO_, CAST(CANTIDAD AS INTEGER), COMANDAIMPRESA FROM LINEAVENTA_APARCADO WHERE TICKET_ "
                 "= " +
                 std::to_string(numero) + " ORDER BY NUM_LIN");
  }
  // The units of each article parked or on a final document.
  std::string Unidades() {
    return Filas(
        "SELECT ARTICULO_, CAST(SUM(CANTIDAD) AS INTEGER) FROM (SELECT ARTICULO_, CANTIDAD FROM LINEAVENTA UNION ALL "
        "SELECT ARTICULO_, CANTIDAD FROM LINEAVENTA_APARCADO) GROUP BY 1 ORDER BY 1");
  }
  // A part of parked ticket `numero` paid by `t` in cash: the error text.
  std::string Parte(const Tableta& t, int numero, const std::string& guid, const std::vector<Linea>& lineas,
                    const std::string& pago) {
    auto r = Llamar(*t.cliente, t.login, t.id, "CobrarTicketJSON",
                    ConHora(Documento("M01", lineas, Cabecera(numero, guid, pago))) + R"(,0,1,0,"M01","")");
    return r.error();
  }

  ClienteDispositivo segunda{0};
};

// Each row: what happens to the table after the second tablet last saw it, and the copy that
// tablet then writes, through each door. The copy is refused with the text every door gives a
// changed table, and the table, the kitchen's slips and what is sold stay as they were.
TEST_F(VistaMesa, ACopyFromADeviceThatDidNotSeeTheTableAsItStandsIsRefusedAtEveryDoor) {
  const struct {
    const char* como;
    std::vector<Linea> mesa;  // parked by the first tablet, the second takes it and parks it back
    // What the first tablet does after that, on table `n` (GUID `g`).
    std::function<void(VistaMesa&, int n, const std::string& g)> entretanto;
    std::vector<Linea> copia;  // the second tablet's copy, written through each door
    const char* queda;         // the table afterwards, whatever the door
  } casos[] = {
      {"a part paid one of two beers; the copy splits the beer line in two (the paid unit comes back)",
       {{"CANA", 2, 2}, {"COLA", 1, 2.5}},
       [](VistaMesa& f, int n, const std::string& g) {
         ASSERT_EQ(f.Tomar(f.Primera(), n), "");
         ASSERT_EQ(f.Parte(f.Primera(), n, g, {{"CANA", 1, 2}, {"COLA", 0, 2.5}}, R"("F":2)"), "");
         ASSERT_EQ(f.Llamar("AparcarTicketJSON",
                            ConHora(Documento("M01", {{"CANA", 1, 2}, {"COLA", 1, 2.5}}, Cabecera(n, g, R"("F":0)"))) +
                                ",\"\"")
                       .error(0),
                   "");
       },
       {{"CANA", 1, 2}, {"COLA", 1, 2.5}, {"CANA", 1, 2}},
       "M01:CANA|1|N;COLA|1|N"},
      {"the other tablet added water, never sent; the copy leaves it out",
       {{"CANA", 1, 2}},
       [](VistaMesa& f, int n, const std::string& g) {
         ASSERT_EQ(f.Tomar(f.Primera(), n), "");
         ASSERT_EQ(f.Aparcar(f.Primera(), n, g, {{"CANA", 1, 2}, {"AGUA", 1, 1.5}}), "");
       },
       {{"CANA", 1, 2}},
       "M01:CANA|1|N;AGUA|1|N"},
      {"another table merged into it brought a coffee in; the copy leaves it out",
       {{"CANA", 1, 2}},
       [](VistaMesa& f, int n, const std::string& g) {
         const int otra = f.Nueva(f.Primera(), {{"CAFE", 1, 1.3}}, g + "-otra");
         ASSERT_EQ(f.Llamar("AgruparTickets", Documento("M02", {}, "\"a\":" + std::to_string(otra)) + "," +
                                                  Documento("M01", {}, "\"a\":" + std::to_string(n)) + ",\"\"")
                       .error(0),
                   "");
       },
       {{"CANA", 1, 2}},
       "M01:CANA|1|N;CAFE|1|N"},
      {"the other tablet moved the table to M05; the copy would take it back",
       {{"CANA", 1, 2}},
       [](VistaMesa& f, int n, const std::string& g) {
         ASSERT_EQ(f.Tomar(f.Primera(), n), "");
         std::string d = ConHora(Documento("M05", {{"CANA", 1, 2}}, Cabecera(n, g, R"("F":0)")));
         ASSERT_EQ(f.Llamar("CambiarLocalizadorTicketAparcado", d + ",\"\"").error(1), "");
         // Parked again where it now stands, which ends the first tablet's hold.
         ASSERT_EQ(f.Llamar("AparcarTicketJSON", d + ",\"\"").error(0), "");
       },
       {{"CANA", 1, 2}},
       "M05:CANA|1|N"},
  };
  int vez = 0;
  for (const auto& c : casos) {
    for (const Puerta& p : Puertas()) {
      SCOPED_TRACE(std::string(c.como) + ", " + p.nombre);
      const std::string g = "g-" + std::to_string(++vez);
      const int n = Nueva(Primera(), c.mesa, g);
      ASSERT_EQ(Tomar(Segunda(), n), "");
      ASSERT_EQ(Llamar(segunda, "ana", "tab3", "AparcarTicketJSON",
                       ConHora(Documento("M01", c.mesa, Cabecera(n, g, R"("F":0)"))) + ",\"\"")
                    .error(0),
                "");
      c.entretanto(*this, n, g);
      const std::string antes = Unidades();
      const auto impresos = Impresos();
      EXPECT_EQ(p.escribir(*this, Segunda(), n, g, ConHora(Documento("M01", c.copia))), TTicket::kMesaCambiada);
      EXPECT_EQ(Mesa(n), c.queda);
      EXPECT_EQ(Unidades(), antes);
      EXPECT_EQ(Impresos(), impresos) << "nothing printed for a refused copy";
      working->Exec("DELETE FROM LINEAVENTA; DELETE FROM TICKET; DELETE FROM LINEAVENTA_APARCADO; "
                    "DELETE FROM TICKET_APARCADO;");
    }
  }
}

// Each row: what happens to the table after the second tablet last saw it, and the copy that
// tablet then collects whole. A collection pays only what the table still owes: a line the stale
// copy holds and the table does not was taken off by the other tablet, and the collection is
// refused with the text of a changed table; nothing is sold or printed.
TEST_F(VistaMesa, AStaleCopyCollectedWholePaysOnlyWhatTheTableOwes) {
  const struct {
    const char* como;
    std::function<void(VistaMesa&, int n, const std::string& g)> entretanto;
    std::vector<Linea> copia;
    const char* queda;
  } casos[] = {
      {"the other tablet dropped the flan, never sent; the copy still lists it",
       [](VistaMesa& f, int n, const std::string& g) {
         ASSERT_EQ(f.Tomar(f.Primera(), n), "");
         ASSERT_EQ(f.Aparcar(f.Primera(), n, g, {{"CANA", 2, 2}, {"COLA", 1, 2}}), "");
       },
       {{"CANA", 2, 2}, {"COLA", 1, 2}, {"FLAN", 1, 2}}, "M01:CANA|2|N;COLA|1|N"},
      {"a part paid one of two beers; the copy splits the beer line in two",
       [](VistaMesa& f, int n, const std::string& g) {
         ASSERT_EQ(f.Tomar(f.Primera(), n), "");
         ASSERT_EQ(f.Parte(f.Primera(), n, g, {{"CANA", 1, 2}, {"COLA", 0, 2}, {"FLAN", 0, 2}}, R"("F":2)"), "");
         ASSERT_EQ(f.Aparcar(f.Primera(), n, g, {{"CANA", 1, 2}, {"COLA", 1, 2}, {"FLAN", 1, 2}}), "");
       },
       {{"CANA", 1, 2}, {"COLA", 1, 2}, {"FLAN", 1, 2}, {"CANA", 1, 2}}, "M01:CANA|1|N;COLA|1|N;FLAN|1|N"},
  };
  int vez = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.como);
    const std::string g = "g-cobro-" + std::to_string(++vez);
    const std::vector<Linea> mesa = {{"CANA", 2, 2}, {"COLA", 1, 2}, {"FLAN", 1, 2}};
    const int n = Nueva(Primera(), mesa, g);
    ASSERT_EQ(Tomar(Segunda(), n), "");
    ASSERT_EQ(Aparcar(Segunda(), n, g, mesa), "");
    c.entretanto(*this, n, g);
    const std::string antes = Unidades();
    const auto impresos = Impresos();
    double total = 0;
    for (const Linea& l : c.copia) total += l.cantidad * l.precio;
    EXPECT_EQ(Llamar(segunda, "ana", "tab3", "CobrarTicketJSON",
                     ConHora(Documento("M01", c.copia, Cabecera(n, g, R"("F":)" + FormatNumber(total)))) +
                         R"(,0,0,0,"M01","")")
                  .error(),
              TTicket::kMesaCambiada);
    EXPECT_EQ(Mesa(n), c.queda);
    EXPECT_EQ(Unidades(), antes);
    EXPECT_EQ(Impresos(), impresos) << "nothing printed for a refused collection";
  }
}

// What a device saw outlives a restart of the service: the second tablet's copy, made before the
// first added a drink the kitchen never had, is refused after a real stop and start as it would
// have been before it, and the drink stays on the table.
TEST_F(VistaMesa, WhatADeviceSawOutlivesARestart) {
  const std::string g = "g-reinicio";
  const int n = Nueva(Primera(), {{"CANA", 1, 2}}, g);
  ASSERT_EQ(Tomar(Segunda(), n), "");
  ASSERT_EQ(Llamar(segunda, "ana", "tab3", "AparcarTicketJSON",
                   ConHora(Documento("M01", {{"CANA", 1, 2}}, Cabecera(n, g, R"("F":0)"))) + ",\"\"")
                .error(0),
            "");
  Reiniciar();
  tablet = Cliente();
  Entrar(tablet, "ana", "ana1", "tab1");
  segunda = Cliente();
  Entrar(segunda, "ana", "ana1", "tab3");
  ASSERT_EQ(Tomar(Primera(), n), "");
  ASSERT_EQ(Llamar("AparcarTicketJSON",
                   ConHora(Documento("M01", {{"CANA", 1, 2}, {"AGUA", 1, 1.5}}, Cabecera(n, g, R"("F":0)"))) + ",\"\"")
                .error(0),
            "");
  EXPECT_EQ(Llamar(segunda, "ana", "tab3", "AparcarTicketJSON",
                   ConHora(Documento("M01", {{"CANA", 1, 2}}, Cabecera(n, g, R"("F":0)"))) + ",\"\"")
                .error(0),
            TTicket::kMesaCambiada);
  EXPECT_EQ(Mesa(n), "M01:CANA|1|N;AGUA|1|N");
}

// Each row: a copy the service judges as the waiter's word, or by the rules that hold without a
// record, through each door; every one is written.
TEST_F(VistaMesa, ACopyFromADeviceThatSawTheTableAsItStandsIsTheWaitersWord) {
  const struct {
    const char* como;
    std::function<void(VistaMesa&, int n, const std::string& g)> antes;  // after the first tablet parked it
    bool segunda;                                                       // the copy is the second tablet's
    std::vector<Linea> copia;
    const char* queda;  // the table's lines afterwards (moved: at M04)
  } casos[] = {
      {"the tablet that parked it raises the beer", {}, false, {{"CANA", 2, 2}, {"AGUA", 1, 1.5}},
       "CANA|2|N;AGUA|1|N"},
      {"the tablet that took it back adds a flan",
       [](VistaMesa& f, int n, const std::string&) { ASSERT_EQ(f.Tomar(f.Segunda(), n), ""); }, true,
       {{"CANA", 1, 2}, {"AGUA", 1, 1.5}, {"FLAN", 1, 4.5}}, "CANA|1|N;AGUA|1|N;FLAN|1|N"},
      {"the tablet that paid a part writes what is left",
       [](VistaMesa& f, int n, const std::string& g) {
         ASSERT_EQ(f.Tomar(f.Segunda(), n), "");
         ASSERT_EQ(f.Parte(f.Segunda(), n, g, {{"CANA", 1, 2}, {"AGUA", 0, 1.5}}, R"("F":2)"), "");
       },
       true, {{"CANA", 0, 2}, {"AGUA", 1, 1.5}}, "CANA|0|N;AGUA|1|N"},
      {"a tablet the service knows nothing of keeps every line: the rules without a record", {}, true,
       {{"CANA", 1, 2}, {"AGUA", 1, 1.5}, {"CAFE", 1, 1.3}}, "CANA|1|N;AGUA|1|N;CAFE|1|N"},
  };
  int vez = 0;
  for (const auto& c : casos) {
    for (const Puerta& p : Puertas()) {
      SCOPED_TRACE(std::string(c.como) + ", " + p.nombre);
      const std::string g = "g-bien-" + std::to_string(++vez);
      const int n = Nueva(Primera(), {{"CANA", 1, 2}, {"AGUA", 1, 1.5}}, g);
      if (c.antes) c.antes(*this, n, g);
      EXPECT_EQ(p.escribir(*this, c.segunda ? Segunda() : Primera(), n, g, ConHora(Documento("M01", c.copia))), "");
      const bool enviado = std::string(p.nombre) == "sent to the kitchen";
      std::string queda = c.queda;
      if (enviado)
        for (size_t i = queda.find("|N"); i != std::string::npos; i = queda.find("|N", i)) queda.replace(i, 2, "|S");
      EXPECT_EQ(Mesa(n), std::string(std::string(p.nombre) == "moved to table M04" ? "M04:" : "M01:") + queda);
      working->Exec("DELETE FROM LINEAVENTA; DELETE FROM TICKET; DELETE FROM LINEAVENTA_APARCADO; "
                    "DELETE FROM TICKET_APARCADO;");
    }
  }
}

// A tablet whose login names no device is known by its session: its stale copy is refused all the
// same.
TEST_F(VistaMesa, ADeviceWithoutAnIdIsKnownByItsSession) {
  ClienteDispositivo sinId = Cliente();
  Entrar(sinId, "ana", "ana1", "");
  const Tableta t{&sinId, "ana", ""};
  const int n = Nueva(Primera(), {{"CANA", 1, 2}}, "g-sin-id");
  ASSERT_EQ(Tomar(t, n), "");
  ASSERT_EQ(Llamar(sinId, "ana", "", "AparcarTicketJSON",
                   ConHora(Documento("M01", {{"CANA", 1, 2}}, Cabecera(n, "g-sin-id", R"("F":0)"))) + ",\"\"")
                .error(0),
            "");
  ASSERT_EQ(Tomar(Primera(), n), "");
  ASSERT_EQ(Llamar("AparcarTicketJSON", ConHora(Documento("M01", {{"CANA", 1, 2}, {"AGUA", 1, 1.5}},
                                                          Cabecera(n, "g-sin-id", R"("F":0)"))) +
                                            ",\"\"")
                .error(0),
            "");
  EXPECT_EQ(Llamar(sinId, "ana", "", "AparcarTicketJSON",
                   ConHora(Documento("M01", {{"CANA", 1, 2}}, Cabecera(n, "g-sin-id", R"("F":0)"))) + ",\"\"")
                .error(0),
            TTicket::kMesaCambiada);
  EXPECT_EQ(Mesa(n), "M01:CANA|1|N;AGUA|1|N");
}

// Luis takes back Ana's table and sends it with a flan while the kitchen printer cannot print:
// the send parked the table and ended his hold. Nobody changed the table since: his repeat is his
// own write again, and goes through; the flan reaches the kitchen once.
TEST_F(VistaMesa, AWaitersOwnSendCutByAFailedPrintIsHisOnItsRepeat) {
  ClienteDispositivo luis = Cliente();
  Entrar(luis, "luis", "luis2", "tab2");
  const int n = Nueva(Primera(), {{"CANA", 1, 2}}, "g-flan");
  ASSERT_EQ(Tomar({&luis, "luis", "tab2"}, n), "");
  // The spool folder is away: a file stands where it was.
  std::filesystem::remove_all(spool());
  std::ofstream(spool()) << "x";
  const auto envio = [&] {
    std::string d = ConHora(Documento("M01", {{"CANA", 1, 2}, {"FLAN", 1, 4.5}}, Cabecera(n, "g-flan", R"("ap":"S")")));
    return Llamar(luis, "luis", "tab2", "EnviarComandaV5JSON", d + ",\"\"").error();
  };
  ASSERT_NE(envio(), "");
  ASSERT_EQ(Mesa(n), "M01:CANA|1|N;FLAN|1|N") << "the failed send parked the table";
  std::filesystem::remove(spool());
  EXPECT_EQ(envio(), "");
  EXPECT_EQ(Mesa(n), "M01:CANA|1|S;FLAN|1|S");
  EXPECT_EQ(Impresos()["cocina"], 1);
}

}  // namespace

#include <cstdlib>
#include <regex>
#include <sstream>

#include <rapidcheck.h>
#include <rapidcheck/state.h>

#include "support/leer_fichero.h"

namespace {

using UnidadesPiso = std::map<std::string, int>;  // article -> units

// What the floor holds at one moment, as the model reads it back.
struct EstadoPiso {
  std::string foto;                   // every parked table and sale row: what a refused call leaves
  std::map<std::string, int> trabajos;  // printer -> jobs
  UnidadesPiso enComanda;                  // units on the kitchen slips printed so far
  std::map<int, UnidadesPiso> aparcado;    // parked number -> what it still owes
  std::map<int, UnidadesPiso> enviado;     // parked number -> units the kitchen has (UDS_COMANDA)
  std::map<int, UnidadesPiso> sinEnviar;   // parked number -> units of its lines the kitchen never got
  std::map<std::string, UnidadesPiso> vendido;  // the sale's GUID -> units on its final documents
  UnidadesPiso stock;                           // the bar's warehouse, articles that move stock
};

// The floor as three tablets of Ana's work it: two places, each with its parked table (opened
// again once the one before left), each device's copy of each place (what it was last handed or
// left) and an older copy it kept, and what the model holds of every table it ever saw: the
// version of it each device last saw, and what it owes.
struct Piso {
  VistaMesa* f;
  std::vector<VistaMesa::Tableta> tabs;
  struct Mesa {
    std::string guid;
    int version = 0;
    bool fuera = false;  // collected whole, merged into the other or cancelled
    UnidadesPiso pedido;     // every unit ordered on it and not cancelled: parked or sold under its GUID
    bool envioFallido = false;  // its last kitchen send stored it and did not reach the kitchen
  };
  std::map<int, Mesa> mesas;  // parked number -> table
  int hueco[2] = {0, 0};      // the parked number at each place
  struct Copia {
    int numero = 0;
    std::string mesa = "M01";
    std::vector<VistaMesa::Linea> lineas;
  };
  struct Dispositivo {
    std::map<int, int> vista;  // parked number -> version last seen
    Copia copia[2], guardada[2];
  };
  // Ana's three tablets with an id, and the fourth, whose login names none: the service knows it
  // by its session alone, and has no note of it once it logs in again.
  static constexpr int kTabletas = 4, kSinId = 3;
  Dispositivo disp[kTabletas];
  UnidadesPiso stock0, vendido0;  // the warehouse and what was sold when the case began
  int abiertas = 0;           // tables opened in this case, for their GUIDs
  int primera = 0;            // the first parked number of this case
  int vuelta = 0;

  // The last call, to repeat as if its reply was lost.
  enum class Tipo { Tomar, Copia, Envio, Parte, Entera, Agrupar, Anular, Cuenta, CuentaAparcada, Abrir };
  struct Llamada {
    Tipo tipo = Tipo::Tomar;
    int d = 0, numero = 0, otra = 0;
    std::function<std::string()> hacer;
    std::set<std::string> cobrados;  // a collection: the articles its copy collects
    bool hecha = false;  // answered without an error
    int paso = -1;       // the step it ran at
    bool cortada = false;  // cut after its note was written, before its change committed
  } ultima;
  int pasos = 0;  // calls made (a restart is none)

  // Which printers fail now: none; every one (a file stands where the spool folder was, the
  // folder with what was printed kept aside); the kitchen's "cocina" alone (its layout gone); or
  // the till's, which prints the bills (the devices' sessions name none).
  enum class Impresoras { Todas, SinCarpeta, SinCocina, SinCaja };
  Impresoras impresoras = Impresoras::Todas;
  // Where the jobs printed so far are.
  std::filesystem::path Carpeta() const {
    return impresoras == Impresoras::SinCarpeta ? std::filesystem::path(f->spool().string() + "-aparte") : f->spool();
  }
  void Imprimir(Impresoras nuevas) {
    const std::filesystem::path aparte = f->spool().string() + "-aparte";
    switch (impresoras) {
      case Impresoras::SinCarpeta:
        std::filesystem::remove(f->spool());
        std::filesystem::rename(aparte, f->spool());
        break;
      case Impresoras::SinCocina:
        f->Ejecutar("UPDATE IMPRESORA SET FMTCOMANDA = 'C:\\Cartova\\Formatos\\comanda.rpt' WHERE CODIMPRE_ = 'COC'");
        break;
      case Impresoras::SinCaja:
        CajaDeCuentas("caja");
        break;
      case Impresoras::Todas:
        break;
    }
    impresoras = nuevas;
    switch (nuevas) {
      case Impresoras::SinCarpeta:
        std::filesystem::create_directories(f->spool());
        std::filesystem::rename(f->spool(), aparte);
        std::ofstream(f->spool()) << "fuera";
        break;
      case Impresoras::SinCocina:
        f->Ejecutar("UPDATE IMPRESORA SET FMTCOMANDA = 'C:\\Cartova\\Formatos\\comanda_perdida.rpt' WHERE CODIMPRE_ = 'COC'");
        break;
      case Impresoras::SinCaja:
        CajaDeCuentas("");
        break;
      case Impresoras::Todas:
        break;
    }
  }
  // The printer every device's session names for bills, and every login from now on.
  void CajaDeCuentas(const std::string& nombre) {
    f->impresoraTickets = nombre;
    for (const VistaMesa::Tableta& t : tabs) f->ImpresoraTickets(*t.cliente, nombre);
  }
  // The error texts of a print that failed after the call did what it wrote: the printer could
  // not be opened or take the job, or the printer's layout is missing.
  static bool FalloImpresion(const std::string& error) {
    for (const char* t : {"Error enviando el documento a la impresora", "Error en manejador impresora!",
                          "No se encuentra el fichero de formato"})
      if (error.find(t) != std::string::npos) return true;
    return false;
  }
  // A collection of a table whose last kitchen send failed tells the units the kitchen never got
  // of the lines it collects, after this text.
  static constexpr const char* kSinEnviar = "El envío a cocina de esta mesa falló; no consta enviado: ";

  static UnidadesPiso Sumar(const std::string& filas) {
    UnidadesPiso u;
    std::stringstream s(filas);
    for (std::string fila; std::getline(s, fila, ';');)
      if (const size_t b = fila.find('|'); b != std::string::npos) u[fila.substr(0, b)] += std::stoi(fila.substr(b + 1));
    return u;
  }
  template <class K>
  static std::map<K, UnidadesPiso> PorClave(const std::string& filas) {
    std::map<K, UnidadesPiso> out;
    std::stringstream s(filas);
    for (std::string fila; std::getline(s, fila, ';');) {
      const size_t a = fila.find('|'), b = fila.rfind('|');
      if (a == std::string::npos || a == b) continue;
      K k;
      std::stringstream(fila.substr(0, a)) >> k;
      out[k][fila.substr(a + 1, b - a - 1)] += std::stoi(fila.substr(b + 1));
    }
    return out;
  }
  // Units on the kitchen orders in the spool folder ("2 x FLAN" lines of a "COMANDA" slip), each
  // file read once: a file printed is never written again.
  std::map<std::string, UnidadesPiso> leidas;  // kitchen slip file -> its units
  UnidadesPiso Comandas() {
    UnidadesPiso total;
    if (!std::filesystem::is_directory(Carpeta())) return total;
    static const std::regex linea(R"(([0-9]+(?:[.,][0-9]+)?) x ([A-Z]+))");
    for (const auto& e : std::filesystem::directory_iterator(Carpeta())) {
      const std::string ruta = e.path().filename().string();
      auto it = leidas.find(ruta);
      if (it == leidas.end()) {
        UnidadesPiso u;
        const std::string texto = testing_support::LeerFichero(e.path());
        if (texto.find("COMANDA") != std::string::npos)
          for (std::sregex_iterator m(texto.begin(), texto.end(), linea), fin; m != fin; ++m)
            u[(*m)[2]] += std::stoi((*m)[1]);
        it = leidas.emplace(ruta, u).first;
      }
      for (const auto& [a, n] : it->second) total[a] += n;
    }
    return total;
  }
  EstadoPiso Leer() {
    EstadoPiso e;
    const std::string desde = std::to_string(primera), venta = "'g-piso-" + std::to_string(vuelta) + "-'";
    e.foto = f->Filas("SELECT TICKET_, LOCALIZADOR FROM TICKET_APARCADO WHERE TICKET_ >= " + desde + " ORDER BY 1") +
             "/" +
             f->Filas("SELECT TICKET_, NUM_LIN, ARTICULO_, CANTIDAD, COMANDAIMPRESA, UDS_COMANDA FROM "
                      "LINEAVENTA_APARCADO WHERE TICKET_ >= " + desde + " ORDER BY 1, 2") +
             "/" +
             f->Filas("SELECT T.TICKET_, T.ID, L.NUM_LIN, L.ARTICULO_, L.CANTIDAD FROM TICKET T JOIN LINEAVENTA L ON "
                      "L.TICKET_ = T.TICKET_ AND L.SERIE_ = T.SERIE_ WHERE T.ID STARTING WITH " + venta +
                      " ORDER BY 1, 3");
    e.trabajos = VistaMesa::Impresos(Carpeta());
    e.enComanda = Comandas();
    e.aparcado = PorClave<int>(
        f->Filas("SELECT TICKET_, ARTICULO_, CAST(SUM(CANTIDAD) AS INTEGER) FROM LINEAVENTA_APARCADO GROUP BY 1, 2"));
    e.enviado = PorClave<int>(f->Filas(
        "SELECT TICKET_, ARTICULO_, CAST(SUM(UDS_COMANDA) AS INTEGER) FROM LINEAVENTA_APARCADO GROUP BY 1, 2"));
    e.sinEnviar = PorClave<int>(
        f->Filas("SELECT TICKET_, ARTICULO_, CAST(SUM(IIF(CANTIDAD > UDS_COMANDA, CANTIDAD - UDS_COMANDA, 0)) AS "
                 "INTEGER) FROM LINEAVENTA_APARCADO GROUP BY 1, 2"));
    e.vendido = PorClave<std::string>(
        f->Filas("SELECT T.ID, L.ARTICULO_, CAST(SUM(L.CANTIDAD) AS INTEGER) FROM TICKET T JOIN LINEAVENTA L ON "
                 "L.TICKET_ = T.TICKET_ AND L.SERIE_ = T.SERIE_ GROUP BY 1, 2"));
    e.stock = Sumar(f->Filas("SELECT S.ARTICULO_, CAST(S.STOCK AS INTEGER) FROM ARTALMACEN S JOIN ARTICULO A ON "
                             "A.ARTICULO_ = S.ARTICULO_ WHERE S.ALMACEN_ = '001' AND A.AFECTA_STOCK = 'S'"));
    return e;
  }
  static UnidadesPiso Todo(const std::map<std::string, UnidadesPiso>& porVenta) {
    UnidadesPiso u;
    for (const auto& [g, v] : porVenta)
      for (const auto& [a, n] : v) u[a] += n;
    return u;
  }
  static UnidadesPiso Sin0(UnidadesPiso u) {
    std::erase_if(u, [](const auto& p) { return p.second == 0; });
    return u;
  }
  static UnidadesPiso Suma(const UnidadesPiso& a, const UnidadesPiso& b, int signo = 1) {
    UnidadesPiso u = a;
    for (const auto& [k, n] : b) u[k] += signo * n;
    return Sin0(u);
  }
  static UnidadesPiso De(const std::map<int, UnidadesPiso>& m, int n) {
    const auto it = m.find(n);
    return it == m.end() ? UnidadesPiso{} : it->second;
  }
  std::string Localizador(int numero) {
    return f->Filas("SELECT LOCALIZADOR FROM TICKET_APARCADO WHERE TICKET_ = " + std::to_string(numero));
  }
  Copia Tal(int numero) {
    Copia c{numero, Localizador(numero), {}};
    std::stringstream filas(f->Filas("SELECT ARTICULO_, CAST(CANTIDAD AS INTEGER) FROM LINEAVENTA_APARCADO WHERE "
                                     "TICKET_ = " + std::to_string(numero) + " ORDER BY NUM_LIN"));
    for (std::string fila; std::getline(filas, fila, ';');)
      if (const size_t b = fila.find('|'); b != std::string::npos)
        c.lineas.push_back({fila.substr(0, b), static_cast<double>(std::stoi(fila.substr(b + 1))), 2});
    return c;
  }
  // A new table at place `h`, parked by device `d`.
  void Abrir(int d, int h) {
    const std::string guid = "g-piso-" + std::to_string(vuelta) + "-" + std::to_string(++abiertas);
    const std::vector<VistaMesa::Linea> lineas = {{"CANA", 2, 2}, {"COLA", 1, 2}, {"FLAN", 1, 2}};
    const VistaMesa::Tableta t = tabs[d];
    const auto r = f->Llamar(*t.cliente, t.login, t.id, "AparcarTicketJSON",
                             VistaMesa::ConHora(VistaMesa::Documento("M01", lineas, R"("ID":")" + guid + R"(")")) +
                                 ",\"\"");
    RC_ASSERT(r.error(0) == std::string());
    const int n = std::stoi(f->Filas("SELECT TICKET_ FROM TICKET_APARCADO WHERE ID = '" + guid + "'"));
    hueco[h] = n;
    if (primera == 0) primera = n;
    mesas[n] = {guid, 0, false, {{"CANA", 2}, {"COLA", 1}, {"FLAN", 1}}};
    disp[d].vista[n] = 0;
    disp[d].copia[h] = disp[d].guardada[h] = Tal(n);
  }

  // Runs `llamada` (its error text) and checks, against what the model holds, what must hold
  // after it:
  // - a refused call wrote and printed nothing; a call on a table that left changes nothing;
  // - a copy written over a table came from a device that saw the table as it stood, or one the
  //   service has no record of;
  // - every unit ordered on a table is parked on it or on a final document of its sale, once;
  //   a merge moves what the table owes, a cancel drops it;
  // - every kitchen slip printed names exactly the units the call marked as sent, so that every
  //   dish the kitchen is said to have is on one slip, and no dish is on two, but for a send whose
  //   slip failed: it keeps the table as written, marks nothing and answers the printer's failure,
  //   and what the printers that worked printed is printed again by the send that follows;
  // - a print fails only on a printer that is failing, and after what its call wrote, which
  //   stands; no job reaches a failing printer;
  // - a collection of a table whose last kitchen send failed names the units of what it collects
  //   that the kitchen never got, and a collection of any other table names none;
  // - the warehouse moved once per unit sold;
  // - the repeat of a call answered before, with nothing else done since, is answered as done and
  //   changes nothing.
  void Paso(Tipo tipo, int d, int numero, int otra, std::function<std::string()> hacer, bool repeticion = false,
            const std::set<std::string>& cobrados = {}) {
    const EstadoPiso antes = Leer();
    const Mesa* m = mesas.count(numero) ? &mesas[numero] : nullptr;
    const bool fuera = !m || m->fuera || (tipo == Tipo::Agrupar && (!mesas.count(otra) || mesas[otra].fuera));
    const bool alDia = m && disp[d].vista.count(numero) && disp[d].vista[numero] == m->version;
    const bool conNota = m && disp[d].vista.count(numero);
    // A part asked again while the table still owes its units is another diner's equal part: the
    // request cannot tell them apart, and the ledger sells it again as long as it is owed.
    const bool repite = repeticion && ultima.hecha && ultima.paso == pasos - 1 && tipo != Tipo::Parte;
    const std::string error = hacer();
    const EstadoPiso despues = Leer();
    RC_LOG() << "step " << pasos << " on table " << numero << ": \"" << error << "\"" << std::endl;
    const bool fallo = FalloImpresion(error);
    if (fallo) RC_ASSERT(impresoras != Impresoras::Todas);
    if (impresoras == Impresoras::SinCarpeta) RC_ASSERT(despues.trabajos == antes.trabajos);
    const size_t aviso = error.find(kSinEnviar);
    const bool cobro = tipo == Tipo::Parte || tipo == Tipo::Entera;
    // What the call wrote stands: a print that failed after it, a collection's warning.
    const bool hecho = error.empty() || fallo || (cobro && aviso != std::string::npos);
    const bool copia = tipo == Tipo::Copia || tipo == Tipo::Envio || tipo == Tipo::CuentaAparcada;
    // A copy from a device behind the table is refused, whatever it adds, drops or moves.
    if (copia && conNota && !alDia && !fuera) RC_ASSERT(!error.empty() && !fallo);
    // A device's own write asked again after a cut one is judged by the table as it still stands.
    if (copia && repeticion && ultima.cortada && alDia && !fuera) RC_ASSERT(error != TTicket::kMesaCambiada);
    // A device the service has no note of only adds to the table.
    if (copia && !conNota && !fuera && despues.foto != antes.foto)
      for (const auto& [a, u] : De(antes.aparcado, numero)) RC_ASSERT(De(despues.aparcado, numero)[a] >= u);
    if (!repeticion) ultima = {tipo, d, numero, otra, hacer, cobrados, false, -1};
    ultima.hecha = error.empty();
    ultima.paso = pasos++;

    // Kitchen slips: what the call marked as sent on each table that stayed, once; a merge moves
    // the kitchen's marks with the lines and prints none.
    UnidadesPiso marcado;
    if (tipo != Tipo::Agrupar)
      for (const auto& [n, uds] : despues.enviado)
        for (const auto& [a, u] : uds) marcado[a] += std::max(0, u - De(antes.enviado, n)[a]);
    const UnidadesPiso impreso = Suma(despues.enComanda, antes.enComanda, -1);
    if (fallo) {
      // A send is marked only once every printer of it printed: one cut by a failing printer
      // marks nothing, the printers that worked have printed units still unsent, and its repeat
      // prints them again with what the failing printer never got.
      if (tipo == Tipo::Envio) RC_ASSERT(Sin0(marcado).empty());
      for (const auto& [a, u] : impreso) RC_ASSERT(u <= De(despues.sinEnviar, numero)[a]);
    } else {
      RC_ASSERT(impreso == Sin0(marcado));
    }
    UnidadesPiso vendidoConStock = Suma(Todo(despues.vendido), Todo(antes.vendido), -1);
    std::erase_if(vendidoConStock, [&](const auto& v) { return !antes.stock.count(v.first); });
    RC_ASSERT(Suma(antes.stock, despues.stock, -1) == vendidoConStock);
    if (!hecho || repite || fuera) {
      RC_ASSERT(despues.foto == antes.foto);
      // Only a repeat may have printed, and only on the till's printer: its bill or receipt again.
      // A refused call, a bill of a copy of a table that left included, prints nothing.
      auto trabajos = despues.trabajos, eran = antes.trabajos;
      if (repite) trabajos["caja"] = eran["caja"];
      RC_ASSERT(trabajos == eran);
      if (repite) RC_ASSERT(error.empty() || fallo);
      Comprobar(despues);
      return;
    }
    const bool sigue = despues.aparcado.count(numero) || Localizador(numero) != "";
    Mesa& mesa = mesas[numero];
    if (cobro) {
      // The warning names each line's units the kitchen never got, of the lines collected.
      UnidadesPiso avisado;
      if (aviso != std::string::npos) {
        static const std::regex unidades(R"(([0-9]+) ([A-Z]+))");
        const std::string lista = error.substr(aviso + std::string(kSinEnviar).size());
        for (std::sregex_iterator m(lista.begin(), lista.end(), unidades), fin; m != fin; ++m)
          avisado[(*m)[2]] += std::stoi((*m)[1]);
      }
      UnidadesPiso debido;
      if (mesa.envioFallido)
        for (const auto& [a, u] : De(antes.sinEnviar, numero))
          if (cobrados.count(a)) debido[a] = u;
      debido = Sin0(debido);
      RC_ASSERT((aviso == std::string::npos) == avisado.empty());
      if (tipo == Tipo::Entera) {
        RC_ASSERT(avisado == debido);
      } else {
        // A part names the one line it collects, of the lines of its article.
        for (const auto& [a, u] : avisado) RC_ASSERT(u <= debido[a]);
      }
    }
    switch (tipo) {
      case Tipo::Tomar:
        RC_ASSERT(despues.foto == antes.foto);
        for (int h = 0; h < 2; ++h)
          if (hueco[h] == numero) {
            disp[d].guardada[h] = disp[d].copia[h];
            disp[d].copia[h] = Tal(numero);
          }
        disp[d].vista[numero] = mesa.version;
        break;
      case Tipo::Envio:
        if (error.empty()) mesa.envioFallido = false;
        if (fallo) mesa.envioFallido = true;
        [[fallthrough]];
      case Tipo::Copia:
      case Tipo::CuentaAparcada:
        RC_ASSERT(Todo(despues.vendido) == Todo(antes.vendido));
        // A device the service never handed the table meets the rules that hold without a record;
        // a bill is judged before it prints, whatever its park then writes.
        if ((despues.foto != antes.foto || tipo == Tipo::CuentaAparcada) && conNota) RC_ASSERT(alDia);
        if (despues.foto != antes.foto) ++mesa.version;
        mesa.pedido = Suma(mesa.pedido, Suma(De(despues.aparcado, numero), De(antes.aparcado, numero), -1));
        disp[d].vista[numero] = mesa.version;
        for (int h = 0; h < 2; ++h)
          if (hueco[h] == numero) disp[d].copia[h] = Tal(numero);
        break;
      case Tipo::Cuenta:
        // Nothing is printed from a copy of a table its device has not seen as it stands.
        if (conNota) RC_ASSERT(alDia);
        RC_ASSERT(despues.foto == antes.foto);
        break;
      case Tipo::Parte:
      case Tipo::Entera:
        if (despues.foto != antes.foto) ++mesa.version;
        if (!sigue) {
          mesa.fuera = true;
        } else if (alDia) {
          disp[d].vista[numero] = mesa.version;
          for (int h = 0; h < 2; ++h)
            if (hueco[h] == numero) disp[d].copia[h] = Tal(numero);
        }
        break;
      case Tipo::Agrupar:
        RC_ASSERT(Todo(despues.vendido) == Todo(antes.vendido));
        mesas[otra].pedido = Suma(mesas[otra].pedido, De(antes.aparcado, numero));
        mesa.pedido = Suma(mesa.pedido, De(antes.aparcado, numero), -1);
        ++mesas[otra].version;
        mesa.fuera = true;
        break;
      case Tipo::Anular:
        RC_ASSERT(Todo(despues.vendido) == Todo(antes.vendido));
        mesa.pedido = Suma(mesa.pedido, De(antes.aparcado, numero), -1);
        mesa.fuera = true;
        break;
      case Tipo::Abrir:
        break;
    }
    Comprobar(despues);
  }
  // Every table the model knows owes what it was ordered: parked, or sold under its GUID; a table
  // that left is parked no more.
  void Comprobar(const EstadoPiso& e) {
    for (const auto& [n, mesa] : mesas) {
      const auto v = e.vendido.find(mesa.guid);
      const UnidadesPiso vendido = v == e.vendido.end() ? UnidadesPiso{} : v->second;
      RC_ASSERT(Suma(De(e.aparcado, n), vendido) == Sin0(mesa.pedido));
      if (mesa.fuera) RC_ASSERT(Localizador(n) == std::string());
    }
  }

  // The service stopped and started again on its data folder; each tablet logs in again, and the
  // one without an id in a new session. With `apartado`, the service's store found damaged at the
  // start (the store and its journal overwritten while the service was down): put aside, every
  // note gone, what each device saw among them, and no call can be answered as before.
  void Reiniciar(bool apartado = false) {
    const std::filesystem::path almacen = f->dataFolder() / TMesavantServerData::kRecuerdoMesas;
    f->Reiniciar([&] {
      if (!apartado) return;
      for (const std::string fichero : {almacen.string(), almacen.string() + "-wal"})
        std::ofstream(fichero, std::ios::trunc) << std::string(8192, 'x');
    });
    for (size_t i = 1; i < tabs.size(); ++i) {
      *tabs[i].cliente = f->Cliente();
      f->Entrar(*tabs[i].cliente, tabs[i].login, "ana1", tabs[i].id);
    }
    disp[kSinId].vista.clear();
    if (!apartado) return;
    for (Dispositivo& d : disp) d.vista.clear();
    for (auto& [n, mesa] : mesas) mesa.envioFallido = false;
    ultima.hacer = nullptr;
  }
  // The tablet without an id logs in again (its app started again, an hour idle).
  void SesionNueva() {
    *tabs[kSinId].cliente = f->Cliente();
    f->Entrar(*tabs[kSinId].cliente, tabs[kSinId].login, "ana1", tabs[kSinId].id);
    disp[kSinId].vista.clear();
  }
};

using PuertaPiso = rc::state::Command<Piso, Piso>;

// One of 0 .. n - 1, each as likely whatever the size of the sequence (a range is otherwise
// narrowed at small sizes, so that short sequences would name one device and one place only).
int Uno(int n) { return *rc::gen::resize(100, rc::gen::inRange(0, n)); }
int Tableta() { return Uno(Piso::kTabletas); }

// The header of device `d`'s copy of the table at place `h` as a call sends it.
std::string CopiaEnPiso(const Piso& p, const Piso::Copia& c, const std::string& extra) {
  const auto it = p.mesas.find(c.numero);
  const std::string guid = it == p.mesas.end() ? "" : it->second.guid;
  return VistaMesa::ConHora(VistaMesa::Documento(c.mesa, c.lineas, VistaMesa::Cabecera(c.numero, guid, extra)));
}

struct PisoTomar : PuertaPiso {
  int d = Tableta(), h = Uno(2);
  void run(const Piso&, Piso& p) const override {
    const VistaMesa::Tableta tab = p.tabs[d];
    VistaMesa* f = p.f;
    const int n = p.hueco[h];
    p.Paso(Piso::Tipo::Tomar, d, n, 0, [=] { return f->Tomar(tab, n); });
  }
  void show(std::ostream& os) const override { os << "take " << d << " " << h; }
};

// A park (0), send (1) or move (2) of the device's copy as it has it, with a line added, with its
// last line left out, or of an older copy it kept; now and then cut after its note was written
// and before its change committed (the commit fails, as a kill stops it).
struct PisoEscribir : PuertaPiso {
  int d = Tableta(), h = Uno(2), puerta = Uno(3),
      forma = Uno(4);
  bool cortada = Uno(5) == 0;
  void run(const Piso&, Piso& p) const override {
    Piso::Copia c = forma == 3 ? p.disp[d].guardada[h] : p.disp[d].copia[h];
    if (c.numero == 0) return;
    if (forma == 1) {
      for (const char* a : {"AGUA", "CAFE", "FLAN", "COLA", "CANA"}) {
        bool hay = false;
        for (const auto& l : c.lineas) hay |= l.articulo == a;
        if (!hay) {
          c.lineas.push_back({a, 1, 2});
          break;
        }
      }
    }
    if (forma == 2 && !c.lineas.empty()) c.lineas.pop_back();
    if (puerta == 2) c.mesa = c.mesa == "M04" ? "M01" : "M04";
    const std::string doc = CopiaEnPiso(p, c, puerta == 1 ? R"("ap":"S")" : R"("F":0)");
    const VistaMesa::Tableta tab = p.tabs[d];
    VistaMesa* f = p.f;
    const int pu = puerta;
    const auto escribir = [=] {
      if (pu == 0) return f->Llamar(*tab.cliente, tab.login, tab.id, "AparcarTicketJSON", doc + ",\"\"").error(0);
      if (pu == 1) return f->Llamar(*tab.cliente, tab.login, tab.id, "EnviarComandaV5JSON", doc + ",\"\"").error();
      return f->Llamar(*tab.cliente, tab.login, tab.id, "CambiarLocalizadorTicketAparcado", doc + ",\"\"").error(1);
    };
    const Piso::Tipo tipo = pu == 1 ? Piso::Tipo::Envio : Piso::Tipo::Copia;
    if (!cortada) {
      p.Paso(tipo, d, c.numero, 0, escribir);
      return;
    }
    p.Paso(tipo, d, c.numero, 0, [=] {
      f->Ejecutar("INSERT INTO CAMBIO_CORTADO VALUES (1)");
      const std::string error = escribir();
      f->Ejecutar("DELETE FROM CAMBIO_CORTADO");
      return error;
    });
    // Asked again, it is the write as the device meant it.
    p.ultima.hacer = escribir;
    p.ultima.cortada = true;
  }
  void show(std::ostream& os) const override {
    os << "write " << d << " " << h << " door " << puerta << " form " << forma << (cortada ? " cut" : "");
  }
};

// One unit of the first line the device's copy still owes, as a part; or its copy whole.
struct PisoCobrar : PuertaPiso {
  int d = Tableta(), h = Uno(2);
  bool entera = Uno(4) == 0;
  void run(const Piso&, Piso& p) const override {
    Piso::Copia c = p.disp[d].copia[h];
    double total = 0;
    bool una = false;
    for (auto& l : c.lineas) {
      if (!entera) l.cantidad = !una && l.cantidad > 0 ? 1 : 0;
      una |= l.cantidad > 0;
      total += l.cantidad * l.precio;
    }
    if (!una) return;
    const std::string doc = CopiaEnPiso(p, c, R"("F":)" + FormatNumber(total));
    const VistaMesa::Tableta tab = p.tabs[d];
    VistaMesa* f = p.f;
    const bool e = entera;
    std::set<std::string> cobrados;
    for (const auto& l : c.lineas)
      if (l.cantidad > 0) cobrados.insert(l.articulo);
    p.Paso(
        e ? Piso::Tipo::Entera : Piso::Tipo::Parte, d, c.numero, 0,
        [=] {
          return f->Llamar(*tab.cliente, tab.login, tab.id, "CobrarTicketJSON",
                           doc + ",0," + (e ? "0" : "1") + R"(,0,"M01","")")
              .error();
        },
        false, cobrados);
  }
  void show(std::ostream& os) const override { os << (entera ? "collect " : "part ") << d << " " << h; }
};

// The table at place `h` merged into the table at the other place.
struct PisoAgrupar : PuertaPiso {
  int d = Tableta(), h = Uno(2);
  void run(const Piso&, Piso& p) const override {
    const int origen = p.hueco[h], destino = p.hueco[1 - h];
    const std::string args = VistaMesa::Documento("M01", {}, "\"a\":" + std::to_string(origen)) + "," +
                             VistaMesa::Documento("M02", {}, "\"a\":" + std::to_string(destino)) + ",\"\"";
    const VistaMesa::Tableta tab = p.tabs[d];
    VistaMesa* f = p.f;
    p.Paso(Piso::Tipo::Agrupar, d, origen, destino,
           [=] { return f->Llamar(*tab.cliente, tab.login, tab.id, "AgruparTickets", args).error(0); });
  }
  void show(std::ostream& os) const override { os << "merge " << d << " " << h; }
};

// The table at place `h` cancelled.
struct PisoAnular : PuertaPiso {
  int d = Tableta(), h = Uno(2);
  void run(const Piso&, Piso& p) const override {
    const int n = p.hueco[h];
    const std::string args = VistaMesa::Documento("M01", {}, "\"a\":" + std::to_string(n)) + ",\"\"";
    const VistaMesa::Tableta tab = p.tabs[d];
    VistaMesa* f = p.f;
    p.Paso(Piso::Tipo::Anular, d, n, 0,
           [=] { return f->Llamar(*tab.cliente, tab.login, tab.id, "AnularTicketAparcado", args).error(0); });
  }
  void show(std::ostream& os) const override { os << "cancel " << d << " " << h; }
};

// The bill printed from the device's copy, parked after it or not.
struct PisoCuenta : PuertaPiso {
  int d = Tableta(), h = Uno(2);
  bool aparcar = Uno(2) == 0;
  void run(const Piso&, Piso& p) const override {
    const Piso::Copia c = p.disp[d].copia[h];
    if (c.numero == 0) return;
    const std::string doc = CopiaEnPiso(p, c, R"("F":0)");
    const VistaMesa::Tableta tab = p.tabs[d];
    VistaMesa* f = p.f;
    const std::string a = aparcar ? "1" : "0";
    p.Paso(aparcar ? Piso::Tipo::CuentaAparcada : Piso::Tipo::Cuenta, d, c.numero, 0, [=] {
      return f->Llamar(*tab.cliente, tab.login, tab.id, "ImprimirCuentaJSON", doc + "," + a + ",\"\"").error();
    });
  }
  void show(std::ostream& os) const override { os << "bill " << d << " " << h << (aparcar ? " parked" : ""); }
};

// A new table at a place whose table left.
struct PisoAbrir : PuertaPiso {
  int d = Tableta(), h = Uno(2);
  void run(const Piso&, Piso& p) const override {
    if (!p.mesas[p.hueco[h]].fuera) return;
    p.Abrir(d, h);
    ++p.pasos;
  }
  void show(std::ostream& os) const override { os << "open " << d << " " << h; }
};

struct PisoRepetir : PuertaPiso {
  void run(const Piso&, Piso& p) const override {
    if (!p.ultima.hacer) return;
    const Piso::Llamada u = p.ultima;
    p.Paso(u.tipo, u.d, u.numero, u.otra, u.hacer, true, u.cobrados);
  }
  void show(std::ostream& os) const override { os << "repeat"; }
};

// A printer fails, or every printer prints again: as often as all of them fail together, the
// kitchen's alone or the till's alone.
struct PisoImpresoras : PuertaPiso {
  int que = Uno(6);
  Piso::Impresoras Cuales() const {
    constexpr Piso::Impresoras kCuales[] = {Piso::Impresoras::Todas,     Piso::Impresoras::Todas,
                                            Piso::Impresoras::Todas,     Piso::Impresoras::SinCarpeta,
                                            Piso::Impresoras::SinCocina, Piso::Impresoras::SinCaja};
    return kCuales[que];
  }
  void run(const Piso&, Piso& p) const override { p.Imprimir(Cuales()); }
  void show(std::ostream& os) const override {
    constexpr const char* kNombres[] = {"back", "back", "back", "spool gone", "kitchen printer fails",
                                        "till printer fails"};
    os << "printers " << kNombres[que];
  }
};

struct PisoReiniciar : PuertaPiso {
  bool apartado = Uno(3) == 0;
  void run(const Piso&, Piso& p) const override { p.Reiniciar(apartado); }
  void show(std::ostream& os) const override { os << "restart" << (apartado ? ", store put aside" : ""); }
};

struct PisoSesionNueva : PuertaPiso {
  void run(const Piso&, Piso& p) const override { p.SesionNueva(); }
  void show(std::ostream& os) const override { os << "tablet without an id logs in again"; }
};

// Seeded random sequences of three tablets taking, parking, sending, moving, billing, collecting
// (parts and whole), merging and cancelling two tables, opening new ones where they left, writing
// copies they kept from earlier, repeating calls whose reply was lost and living through real
// stops and starts of the service, each step checked against the model of what each table owes
// (Piso::Paso). The suite runs a fixed seed and short sequences; RC_PARAMS runs longer ones.
TEST_F(VistaMesa, TheFloorsDoorsFollowTheModelOfWhatEachDeviceSaw) {
  ClienteDispositivo tercera{0}, sinId{0};
  // A write cut after its note was written: while CAMBIO_CORTADO has a row, a commit of a
  // transaction that wrote a parked ticket's header fails, as a kill between the two stops it.
  const auto corte = [this] {
    Ejecutar(
        "CREATE TABLE CAMBIO_CORTADO (X INTEGER);"
        "CREATE EXCEPTION E_CAMBIO_CORTADO 'cambio cortado';"
        "SET TERM ^ ;"
        "CREATE TRIGGER CORTE_APARCADO FOR TICKET_APARCADO AFTER UPDATE AS BEGIN "
        "RDB$SET_CONTEXT('USER_TRANSACTION', 'APARCADO', '1'); END^"
        "CREATE TRIGGER CORTE_COMMIT ON TRANSACTION COMMIT AS BEGIN "
        "IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'APARCADO') = '1' AND EXISTS (SELECT 1 FROM CAMBIO_CORTADO)) THEN "
        "EXCEPTION E_CAMBIO_CORTADO; END^"
        "SET TERM ; ^");
    // A database trigger is read when a connection attaches.
    db::ConnectionPool::Shared().Clear();
  };
  int vuelta = 0;
  testing_support::ComprobarGenerado(
      [&] {
        MundoNuevo();
        tercera = Cliente();
        sinId = Cliente();
        Entrar(tercera, "ana", "ana1", "tab4");
        Entrar(sinId, "ana", "ana1", "");
        corte();
        Piso piso;
        piso.f = this;
        piso.tabs = {Primera(), Segunda(), {&tercera, "ana", "tab4"}, {&sinId, "ana", ""}};
        piso.vuelta = ++vuelta;
        for (int h = 0; h < 2; ++h) piso.Abrir(0, h);
        // Every printer prints again when the case ends, however it ends.
        struct Reponer {
          Piso& piso;
          ~Reponer() {
            try {
              piso.Imprimir(Piso::Impresoras::Todas);
            } catch (...) {
            }
          }
        } reponer{piso};
        Piso modelo;
        rc::state::check(modelo, piso,
                         rc::state::gen::execOneOfWithArgs<
                             PisoTomar, PisoTomar, PisoTomar, PisoEscribir, PisoEscribir, PisoEscribir, PisoEscribir,
                             PisoCobrar, PisoCobrar, PisoAgrupar, PisoAnular, PisoCuenta, PisoAbrir, PisoAbrir,
                             PisoRepetir, PisoReiniciar, PisoSesionNueva, PisoImpresoras, PisoImpresoras>());
      },
      testing_support::ParametrosFijos(20, 40, 8908));
}

}  // namespace
