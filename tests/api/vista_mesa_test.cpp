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
  // What Mesa(n) reads after a copy whose lines are `lineas` ("<article>|<quantity>|N;...") was
  // written through door `p`: at M04 when it moved the table, every line marked sent when it sent
  // it to the kitchen.
  static std::string EscritaPor(const Puerta& p, std::string lineas) {
    if (std::string(p.nombre) == "sent to the kitchen")
      for (size_t i = lineas.find("|N"); i != std::string::npos; i = lineas.find("|N", i)) lineas.replace(i, 2, "|S");
    return (std::string(p.nombre) == "moved to table M04" ? "M04:" : "M01:") + lineas;
  }
  // No table, line or sale left, for the next row of a test.
  void Vaciar() {
    working->Exec("DELETE FROM LINEAVENTA; DELETE FROM TICKET; DELETE FROM LINEAVENTA_APARCADO; "
                  "DELETE FROM TICKET_APARCADO;");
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
      Vaciar();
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

// The first tablet pays one of two beers; the reply is lost, and before it asks again the second
// tablet writes the table. The part asked again with the very copy it was collected from is that
// part (its device's note says it was its last write), before and after a restart, whatever the
// table still owes and whoever holds it, saying it was paid already as the table still owes the
// other beer; once the first tablet takes the table again, an equal part is a new one.
TEST_F(VistaMesa, ADevicesOwnPartAskedAgainAfterAnotherWroteTheTableIsThatPart) {
  const struct {
    const char* como;
    bool tomada;  // the first tablet took the table before its part (else the service has no note of it)
    std::function<void(VistaMesa&, int n, const std::string& g)> otra;  // what the second tablet does then
    const char* queda;                                                  // the table afterwards
  } casos[] = {
      {"it parks the table with a second cola", true,
       [](VistaMesa& f, int n, const std::string& g) {
         ASSERT_EQ(f.Tomar(f.Segunda(), n), "");
         ASSERT_EQ(f.Aparcar(f.Segunda(), n, g, {{"CANA", 1, 2}, {"COLA", 2, 2.5}}), "");
       },
       "M01:CANA|1|S;COLA|2|S"},
      {"it pays the cola", true,
       [](VistaMesa& f, int n, const std::string& g) {
         ASSERT_EQ(f.Parte(f.Segunda(), n, g, {{"CANA", 0, 2}, {"COLA", 1, 2.5}}, R"("F":2.5)"), "");
       },
       "M01:CANA|1|S;COLA|0|S"},
      {"it sends the table to the kitchen", true,
       [](VistaMesa& f, int n, const std::string& g) {
         ASSERT_EQ(f.Tomar(f.Segunda(), n), "");
         ASSERT_EQ(f.Llamar(f.segunda, "ana", "tab3", "EnviarComandaV5JSON",
                            ConHora(Documento("M01", {{"CANA", 1, 2}, {"COLA", 1, 2.5}}, Cabecera(n, g, R"("ap":"S")"))) +
                                ",\"\"")
                       .error(),
                   "");
       },
       "M01:CANA|1|S;COLA|1|S"},
      {"it takes the table and holds it", true,
       [](VistaMesa& f, int n, const std::string&) { ASSERT_EQ(f.Tomar(f.Segunda(), n), ""); },
       "M01:CANA|1|S;COLA|1|S"},
      {"the first tablet never took it; the second parks it with a second cola", false,
       [](VistaMesa& f, int n, const std::string& g) {
         ASSERT_EQ(f.Tomar(f.Segunda(), n), "");
         ASSERT_EQ(f.Aparcar(f.Segunda(), n, g, {{"CANA", 1, 2}, {"COLA", 2, 2.5}}), "");
       },
       "M01:CANA|1|N;COLA|2|N"},
  };
  const auto cobrar = [&](int n, const std::string& g) {
    auto r = Llamar(tablet, "ana", "tab1", "CobrarTicketJSON",
                    ConHora(Documento("M01", {{"CANA", 1, 2}, {"COLA", 0, 2.5}}, Cabecera(n, g, R"("F":2)"))) +
                        R"(,0,1,0,"M01","")");
    return std::string(r.result()[0]["O"].GetString()) + "|" + r.error();
  };
  int vez = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.como);
    const std::string g = "g-suya-" + std::to_string(++vez);
    const int n = Nueva(Segunda(), {{"CANA", 2, 2}, {"COLA", 1, 2.5}}, g);
    if (c.tomada) {
      // Taken and sent: the service notes what the first tablet saw, and its hold ends.
      ASSERT_EQ(Tomar(Primera(), n), "");
      ASSERT_EQ(Llamar("EnviarComandaV5JSON",
                       ConHora(Documento("M01", {{"CANA", 2, 2}, {"COLA", 1, 2.5}}, Cabecera(n, g, R"("ap":"S")"))) +
                           ",\"\"")
                    .error(),
                "");
    }
    const std::string suya = cobrar(n, g);
    ASSERT_EQ(suya.substr(0, 2), "1/");
    ASSERT_EQ(suya.back(), '|');
    // The table still owes a beer: the same request may be another diner's.
    const std::string numero = suya.substr(0, suya.size() - 1);
    const std::string otraVez = suya + "Cobrado " + numero + ", pero: " + testing_support::ParteYaCobrada(numero);
    c.otra(*this, n, g);
    const std::string unidades = Unidades();
    EXPECT_EQ(cobrar(n, g), otraVez);
    Reiniciar();
    tablet = Cliente();
    Entrar(tablet, "ana", "ana1", "tab1");
    segunda = Cliente();
    Entrar(segunda, "ana", "ana1", "tab3");
    EXPECT_EQ(cobrar(n, g), otraVez) << "after a restart";
    EXPECT_EQ(Unidades(), unidades) << "nothing sold twice";
    EXPECT_EQ(Mesa(n), c.queda);
    // The first tablet's take is a write of its own after the part: the same part now pays the
    // beer still owed.
    if (Filas("SELECT VALIDADO FROM TICKET_APARCADO WHERE TICKET_ = " + std::to_string(n)) == "S") {
      ASSERT_EQ(Aparcar(Segunda(), n, g, {{"CANA", 1, 2}, {"COLA", 1, 2.5}}), "") << "the second tablet lets it go";
    }
    ASSERT_EQ(Tomar(Primera(), n), "");
    const std::string otra = cobrar(n, g);
    EXPECT_NE(otra, suya);
    EXPECT_EQ(otra.substr(0, 2), "1/");
    EXPECT_EQ(Filas("SELECT CAST(SUM(L.CANTIDAD) AS INTEGER) FROM LINEAVENTA L JOIN TICKET T ON T.TICKET_ = "
                    "L.TICKET_ AND T.SERIE_ = L.SERIE_ WHERE L.ARTICULO_ = 'CANA' AND T.ID = '" + g + "'"),
              "2")
        << "each beer sold once";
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
      EXPECT_EQ(Mesa(n), EscritaPor(p, c.queda));
      Vaciar();
    }
  }
}

// A device that saw the table as it stands names each stored line by the number the table keeps
// for it, and by nothing else. Table [CANA 2, CANA 1, COLA 1], every line added in one second; a
// part paid one beer of line 0. The tablet that paid it writes a copy whose numbers name lines of
// other articles: whether its two beers of line 1 raise line 0 (putting the paid beer back, to be
// sold again) or line 1 cannot be told, and the copy is refused at every door with nothing written
// or printed. (Paired by the moment each line was added, it raised line 1 and the table owed a beer
// more than was ordered and not paid.) A copy numbered by its places past a line paid whole reads
// one way only, and is written. A copy that splits a line of two beers into two of one, the second
// at its end at the line's moment, holds a line that is that line's share or a new beer: refused (as
// a new beer the kitchen got it a second time).
TEST_F(VistaMesa, ACopyFromADeviceWithANoteNamesItsLinesByTheirNumbersOnly) {
  const struct {
    const char* como;
    std::vector<Linea> mesa;  // parked by the first tablet
    std::vector<Linea> parte;  // the part it then pays
    std::vector<Linea> copia;  // its copy after the part, each line numbered by its place
    const char* queda;          // the table's lines afterwards (moved: at M04); null: refused
  } casos[] = {
      {"renumbered: the beers after the cola", {{"CANA", 2, 2}, {"CANA", 1, 2}, {"COLA", 1, 2.5}},
       {{"CANA", 1, 2}, {"CANA", 0, 2}, {"COLA", 0, 2.5}}, {{"COLA", 1, 2.5}, {"CANA", 2, 2}, {"CANA", 1, 2}},
       nullptr},
      {"numbered by places past the beer paid whole", {{"CANA", 1, 2}, {"COLA", 1, 2.5}, {"FLAN", 1, 4.5}},
       {{"CANA", 1, 2}, {"COLA", 0, 2.5}, {"FLAN", 0, 4.5}}, {{"COLA", 1, 2.5}, {"FLAN", 2, 4.5}},
       "CANA|0|N;COLA|1|N;FLAN|2|N"},
      {"a line split in two", {{"CANA", 2, 2}, {"COLA", 1, 2.5}}, {{"CANA", 0, 2}, {"COLA", 1, 2.5}},
       {{"CANA", 1, 2}, {"COLA", 0, 2.5}, {"CANA", 1, 2}}, nullptr},
  };
  int vez = 0;
  for (const auto& c : casos) {
    for (const Puerta& p : Puertas()) {
      SCOPED_TRACE(std::string(c.como) + ", " + p.nombre);
      const std::string g = "g-numero-" + std::to_string(++vez);
      const int n = Nueva(Primera(), c.mesa, g);
      double pago = 0;
      for (const Linea& l : c.parte) pago += l.cantidad * l.precio;
      ASSERT_EQ(Parte(Primera(), n, g, c.parte, R"("F":)" + FormatNumber(pago)), "");
      const std::string mesa = Mesa(n), unidades = Unidades();
      const auto impresos = Impresos();
      const std::string error = p.escribir(*this, Primera(), n, g, ConHora(Documento("M01", c.copia)));
      if (c.queda) {
        EXPECT_EQ(error, "");
        EXPECT_EQ(Mesa(n), EscritaPor(p, c.queda));
      } else {
        EXPECT_EQ(error, TTicket::kMesaCambiada);
        EXPECT_EQ(Mesa(n) + " " + Unidades(), mesa + " " + unidades) << "nothing written for a refused copy";
        EXPECT_EQ(Impresos(), impresos) << "nothing printed for a refused copy";
      }
      Vaciar();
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

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <sstream>

#include <rapidcheck.h>
#include <rapidcheck/state.h>

#include "support/leer_fichero.h"
#include "tickets/guarda_aparcado.h"

namespace {

using UnidadesPiso = std::map<std::string, int>;  // article -> units
using PagoPiso = std::map<int, std::pair<std::string, int>>;  // line number -> article, units paid

// What the floor holds at one moment, as it is read back after a call.
struct EstadoPiso {
  std::string foto;                   // every parked table and sale row: what a refused call leaves
  std::map<std::string, int> trabajos;  // printer -> jobs
  UnidadesPiso enComanda;                  // units on the kitchen slips printed so far
  // Each parked line (its parked number times 1000 plus its line number) -> units of its article the
  // kitchen has (UDS_COMANDA): a line deleted in the call that sends others takes nothing off what
  // those others add.
  std::map<int, UnidadesPiso> enviado;
  std::map<std::string, UnidadesPiso> vendido;  // the sale's GUID -> units on its final documents
  UnidadesPiso stock;                           // the bar's warehouse, articles that move stock
};

// One line of a parked table: the number it keeps for the table's life, its article, its units,
// the units of them the kitchen has, the moment it was added and whether a send marked it as sent
// (a line paid whole stays so, its units gone).
struct LineaPiso {
  int num = 0;
  std::string articulo;
  int cantidad = 0, enviado = 0;
  std::string hora = "12:00:00";
  bool impresa = false;
  bool operator==(const LineaPiso&) const = default;
};
using LineasPiso = std::vector<LineaPiso>;  // a table's by number; a copy's in its order

// How a table left the floor.
enum class SalidaPiso { Aparcada, Cobrada, Agrupada, Anulada };

// What the model says a call answers: a text exactly or by its beginning, a print that failed
// after the call did what it wrote, a commit a kill stopped, or a collection's warning of units
// the kitchen never got; and, of a part asked again while the table still owes what it asks,
// beside it, that the part was paid already as the number the reply gives.
struct RespuestaPiso {
  enum class Forma { Exacta, Empieza, FalloImpresion, Corte, Aviso } forma = Forma::Exacta;
  std::string texto;
  UnidadesPiso aviso;
  bool yaCobrada = false;

  static RespuestaPiso Bien() { return {}; }
  static RespuestaPiso Texto(const std::string& t) { return {Forma::Exacta, t, {}}; }
  static RespuestaPiso Empieza(const std::string& t) { return {Forma::Empieza, t, {}}; }
  static RespuestaPiso Fallo() { return {Forma::FalloImpresion, "a print failure", {}}; }
  static RespuestaPiso Corte() { return {Forma::Corte, "a commit cut", {}}; }
  static RespuestaPiso Avisa(const UnidadesPiso& u) {
    return u.empty() ? Bien() : RespuestaPiso{Forma::Aviso, "a warning of unsent units", u};
  }
  bool operator==(const RespuestaPiso&) const = default;
  // Whether the call wrote what it was asked: its answer is no refusal.
  bool Hecha() const { return forma == Forma::Aviso || forma == Forma::FalloImpresion || texto.empty(); }
};

std::ostream& operator<<(std::ostream& os, const RespuestaPiso& r) {
  os << "\"" << r.texto << "\"";
  for (const auto& [a, u] : r.aviso) os << " " << u << " " << a;
  if (r.yaCobrada) os << ", the part paid already";
  return os;
}

// A parked table as the model holds it: its place and lines, where it went once it left, whose
// hold is in force on it, whether its last kitchen send failed and which line numbers the
// documents of its sale hold.
struct MesaPiso {
  std::string guid, lugar = "M01";
  LineasPiso lineas;
  SalidaPiso salida = SalidaPiso::Aparcada;
  int destino = 0;            // merged into this parked number
  std::string lugarDestino;   // at this place
  bool salidaAnotada = false;  // the service's store says where it went
  int titular = -1;            // the device whose hold is in force; -1: none
  int sesionTitular = 0;       // its session, for a device known by its session alone
  bool envioFallido = false;
  std::set<int> vendidas;      // line numbers the sale's documents hold
  UnidadesPiso vendido;        // units the sale's documents sold
  int documentos = 0;          // the sale's documents (the table's bill is none)
  std::set<std::pair<std::string, std::string>> momentosVendidos;  // each sold line's article and moment
  // Its writes counted: each rewrites its rows, so that a device handed it before is behind.
  int version = 0;
  // The device (and its session) whose note is the last one written of the table: a note stands
  // once another note of the table is written, and while it has not, a write of the table that
  // notes nothing (a merge into it) leaves it not known, but for the part it names as its own
  // change (`sinAsentarParte`), which its stored document tells.
  int sinAsentar = -1, sesionSinAsentar = 0;
  bool sinAsentarParte = false;
  // The place the kitchen was last told, while a move's slip is still to print.
  std::optional<std::string> cocinaEn;
  // The collections of it, each as the device that made it sent it and as it was answered.
  struct Cobro {
    int d = 0, sesion = 0;
    bool parte = false;
    LineasPiso lineas;
    int version = 0;  // the table's, once the collection stored
    PagoPiso pago;  // the article and units it paid of each line, by the line's number
    UnidadesPiso sinEnviar;   // the units it paid that the kitchen did not have
    bool operator==(const Cobro&) const = default;
  };
  std::vector<Cobro> cobros;
  bool operator==(const MesaPiso&) const = default;

  bool Fuera() const { return salida != SalidaPiso::Aparcada; }
  // Its place and lines as stored.
  std::string Estado() const {
    std::string e = lugar;
    for (const LineaPiso& l : lineas)
      e += ";" + std::to_string(l.num) + "|" + l.articulo + "|" + std::to_string(l.cantidad) + "|" +
           std::to_string(l.enviado) + "|" + l.hora;
    return e;
  }
  // The number a line the table never held takes: after every number its lines and its sale's
  // documents hold.
  int NumeroNuevo() const {
    int n = -1;
    for (const LineaPiso& l : lineas) n = std::max(n, l.num);
    if (!vendidas.empty()) n = std::max(n, *vendidas.rbegin());
    return n + 1;
  }
  const LineaPiso* Linea(int num) const {
    for (const LineaPiso& l : lineas)
      if (l.num == num) return &l;
    return nullptr;
  }
  bool Debe() const {
    return std::any_of(lineas.begin(), lineas.end(), [](const LineaPiso& l) { return l.cantidad > 0; });
  }
  // Whether the table, still parked, owes every unit collection `k` paid of its lines.
  bool DebeOtraVez(const Cobro& k) const {
    return !Fuera() && std::all_of(k.pago.begin(), k.pago.end(), [&](const auto& p) {
             const LineaPiso* l = Linea(p.first);
             return l && l->articulo == p.second.first && l->cantidad >= p.second.second;
           });
  }
};

// A device's copy of the table at a place: the parked number, the place and lines it names.
struct CopiaPiso {
  int numero = 0;
  std::string mesa = "M01";
  LineasPiso lineas;
};

// The calls the floor's devices make.
enum class TipoPiso { Tomar, Aparcar, Enviar, Mover, Parte, Entera, Agrupar, Anular, Cuenta, CuentaAparcada };

// The floor as Ana's four tablets work it: two places, each with its parked table (opened again
// once the one before left). The model holds every table it ever saw, what each device was
// handed of each (the service's note of it, when the service has one), and each device's copy of
// each place (what it was last handed or left) and an older copy it kept. From these alone it
// predicts every answer before the call is made, and what the floor then holds.
struct Piso {
  VistaMesa* f;
  std::vector<VistaMesa::Tableta> tabs;
  std::map<int, MesaPiso> mesas;  // parked number -> table
  int hueco[2] = {0, 0};          // the parked number at each place
  struct Dispositivo {
    // parked number -> the version of it the service noted it saw (-1: a note of nothing seen)
    std::map<int, int> nota;
    // parked number -> its collection (in the table's `cobros`) that was the device's last write
    std::map<int, size_t> parte;
    int sesion = 0;                   // its login's session, counted
    CopiaPiso copia[2], guardada[2];
  };
  // Ana's three tablets with an id, and the fourth, whose login names none: the service knows it
  // by its session alone, and has no note of it once it logs in again.
  static constexpr int kTabletas = 4, kSinId = 3;
  Dispositivo disp[kTabletas];
  int abiertas = 0;  // tables opened in this case, for their GUIDs
  int primera = 0;   // the first parked number of this case
  int vuelta = 0;
  int horas = 0;     // moments given to lines added, so that each is the device's own

  // A device's call; each is kept, to be asked again as if its reply was lost.
  struct Llamada {
    TipoPiso tipo = TipoPiso::Tomar;
    int d = 0, numero = 0, otra = 0;
    CopiaPiso copia;     // what it sends of the table
    bool cortada = false;  // its commit cut after its note was written, as a kill stops it
    std::function<std::string()> hacer;
    std::string error;  // what it answered
    bool hecha = false;  // it wrote what it was asked
    int paso = -1;       // the step it ran at

    // Device `d`'s call of kind `tipo` on table `numero`, sending `copia` of it, made by `hacer`.
    static Llamada De(TipoPiso tipo, int d, int numero, const CopiaPiso& copia, std::function<std::string()> hacer) {
      Llamada ll;
      ll.tipo = tipo;
      ll.d = d;
      ll.numero = numero;
      ll.copia = copia;
      ll.hacer = std::move(hacer);
      return ll;
    }
  } ultima;                     // the last call made, as its device meant it
  std::vector<Llamada> hechas;  // every call made in this case, as its device meant it
  int pasos = 0;  // calls made (a restart is none)

  // Which printers fail now: none; every one (a file stands where the spool folder was, the
  // folder with what was printed kept aside); the kitchen's "cocina" alone (its layouts, the
  // kitchen order's and the table-change slip's, gone); or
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
        f->Ejecutar("UPDATE IMPRESORA SET FMTCOMANDA = 'C:\\Cartova\\Formatos\\comanda.rpt', FMTCOMANDACAMBIOLOC = "
                    "'C:\\Cartova\\Formatos\\cambio_localizador.rpt' WHERE CODIMPRE_ = 'COC'");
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
        f->Ejecutar("UPDATE IMPRESORA SET FMTCOMANDA = 'C:\\Cartova\\Formatos\\comanda_perdida.rpt', "
                    "FMTCOMANDACAMBIOLOC = 'C:\\Cartova\\Formatos\\cambio_perdido.rpt' WHERE CODIMPRE_ = 'COC'");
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
  // Whether the kitchen printer of `articulo` fails now (a flan is the kitchen's, every drink the
  // bar's).
  bool FallaCocinaDe(const std::string& articulo) const {
    return impresoras == Impresoras::SinCarpeta || (impresoras == Impresoras::SinCocina && articulo == "FLAN");
  }
  bool FallaCaja() const { return impresoras == Impresoras::SinCarpeta || impresoras == Impresoras::SinCaja; }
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
  // What a device is told of a commit that failed (as the test's stand-in for a kill fails it).
  static constexpr const char* kCorte = kTextoErrorBaseDatos;

  // `error` without what a part asked again says of itself while the table still owes what it asks
  // (that it was paid already as the number "Cobrado <number>, pero: " gives), nor that beginning
  // when nothing else follows; whether it said it.
  static bool QuitarYaCobrada(std::string& error) {
    static const std::regex cobrado(R"(^Cobrado (1/[0-9]+), pero: )");
    std::smatch m;
    if (!std::regex_search(error, m, cobrado)) return false;
    const std::string nota = testing_support::ParteYaCobrada(m[1].str());
    const size_t inicio = m.length(0);
    size_t desde = error.find(nota), largo = nota.size();
    if (desde == std::string::npos) return false;
    if (desde > inicio && error[desde - 1] == ' ') {
      --desde;
      ++largo;
    } else if (desde + largo < error.size() && error[desde + largo] == ' ') {
      ++largo;
    }
    error.erase(desde, largo);
    if (error.size() == inicio) error.clear();
    return true;
  }
  static bool Coincide(const RespuestaPiso& r, std::string error) {
    if (QuitarYaCobrada(error) != r.yaCobrada) return false;
    using F = RespuestaPiso::Forma;
    switch (r.forma) {
      case F::Exacta:
        return error == r.texto;
      case F::Empieza:
        return error.rfind(r.texto, 0) == 0;
      case F::FalloImpresion:
        return FalloImpresion(error);
      case F::Corte:
        return error.find(kCorte) != std::string::npos;
      case F::Aviso:
        return Avisado(error) == r.aviso;
    }
    return false;
  }
  // The units a collection's warning names.
  static UnidadesPiso Avisado(const std::string& error) {
    UnidadesPiso avisado;
    const size_t aviso = error.find(kSinEnviar);
    if (aviso == std::string::npos) return avisado;
    static const std::regex unidades(R"(([0-9]+) ([A-Za-z]+))");
    const std::string lista = error.substr(aviso + std::string(kSinEnviar).size());
    for (std::sregex_iterator m(lista.begin(), lista.end(), unidades), fin; m != fin; ++m) {
      std::string a = (*m)[2];
      std::transform(a.begin(), a.end(), a.begin(), [](unsigned char c) { return std::toupper(c); });
      avisado[a] += std::stoi((*m)[1]);
    }
    return avisado;
  }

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
    e.enviado = PorClave<int>(f->Filas(
        "SELECT TICKET_ * 1000 + NUM_LIN_ART, ARTICULO_, CAST(SUM(UDS_COMANDA) AS INTEGER) FROM LINEAVENTA_APARCADO "
        "GROUP BY 1, 2"));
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
  // Parked table `numero` as stored, in the form of MesaPiso::Estado; empty when it is not parked.
  std::string Guardada(int numero) {
    const std::string n = std::to_string(numero);
    const std::string lugar = f->Filas("SELECT LOCALIZADOR FROM TICKET_APARCADO WHERE TICKET_ = " + n);
    if (lugar.empty()) return "";
    std::string e = lugar;
    std::stringstream filas(
        f->Filas("SELECT NUM_LIN_ART, ARTICULO_, CAST(CANTIDAD AS INTEGER), CAST(UDS_COMANDA AS INTEGER), "
                 "SUBSTRING(CAST(CAST(HORA AS TIME) AS VARCHAR(13)) FROM 1 FOR 8) FROM LINEAVENTA_APARCADO WHERE "
                 "TICKET_ = " + n + " ORDER BY NUM_LIN_ART"));
    for (std::string fila; std::getline(filas, fila, ';');) e += ";" + fila;
    return e;
  }
  // The copy of table `numero` a device is handed as the model holds it.
  CopiaPiso Tal(int numero) const {
    const MesaPiso& m = mesas.at(numero);
    return {numero, m.lugar, m.lineas};
  }
  // Device `d`'s copies of the table at each place where it stands, as it is handed the table.
  void Entregar(int d, int numero, bool guardar) {
    for (int h = 0; h < 2; ++h)
      if (hueco[h] == numero) {
        if (guardar) disp[d].guardada[h] = disp[d].copia[h];
        disp[d].copia[h] = Tal(numero);
      }
  }
  // A new table at place `h`, parked by device `d`; with a gap in its numbers (`conHueco`), as a
  // device leaves one where it deleted a line before the first park, so that its numbers are not
  // its lines' places.
  void Abrir(int d, int h, bool conHueco) {
    const std::string guid = "g-piso-" + std::to_string(vuelta) + "-" + std::to_string(++abiertas);
    MesaPiso m;
    m.guid = guid;
    m.lineas = {{0, "CANA", 2, 0}, {1, "COLA", 1, 0}, {2, "FLAN", 1, 0}};
    if (conHueco) m.lineas = {{0, "CANA", 2, 0}, {2, "COLA", 1, 0}, {3, "FLAN", 1, 0}};
    const VistaMesa::Tableta t = tabs[d];
    const auto r = f->Llamar(*t.cliente, t.login, t.id, "AparcarTicketJSON",
                             Documento({0, m.lugar, m.lineas}, guid, "") + ",\"\"");
    RC_ASSERT(r.error(0) == std::string());
    const int n = std::stoi(f->Filas("SELECT TICKET_ FROM TICKET_APARCADO WHERE ID = '" + guid + "'"));
    hueco[h] = n;
    if (primera == 0) primera = n;
    mesas[n] = m;
    Anotar(d, n);
    disp[d].copia[h] = disp[d].guardada[h] = Tal(n);
  }
  // A ticket document of copy `c` with GUID `guid` and `extra` header members: each line with the
  // number and moment it was handed with, as a device sends it.
  static std::string Documento(const CopiaPiso& c, const std::string& guid, const std::string& extra) {
    std::string cabecera = R"("ID":")" + guid + R"(")";
    if (c.numero > 0) cabecera = VistaMesa::Cabecera(c.numero, guid, extra);
    std::string d = VistaMesa::Documento(c.mesa, {}, cabecera);
    std::string lineas;
    const std::string hoy = TDateTime::Today().FormatDate();
    for (const LineaPiso& l : c.lineas)
      lineas += std::string(lineas.empty() ? "" : ",") + R"({"a":")" + l.articulo + R"(","b":)" +
                std::to_string(l.num) + R"(,"c":")" + l.articulo + R"(","e":2,"j":"0001","x":")" + hoy + " " + l.hora +
                R"(","l":)" + std::to_string(l.cantidad) + R"(,"m":2})";
    d.replace(d.find(R"("D":[])"), 6, R"("D":[)" + lineas + "]");
    return d;
  }

  // ---- The model's rules: each predicts a call's answer and applies what it did. ----

  // Whether a hold other than device `d`'s (in its session) is in force on `m`: only the holder
  // writes or takes the table then.
  bool DeOtro(const MesaPiso& m, int d) const {
    if (m.titular < 0) return false;
    if (m.titular != d) return true;
    return d == kSinId && m.sesionTitular != disp[d].sesion;
  }
  static std::string Cabecera(int numero) {
    return "El ticket aparcado 1/" + std::to_string(numero) + " ya no está en la mesa: ";
  }
  // Where table `numero`, which left, went, as a door tells it: what the service's store noted of
  // a merge or a cancel, else what the sale's documents say (to a call that names the table by
  // its GUID: a take, a merge and a cancel name it by its number alone), else `propio` (when
  // given) or that another device merged or cancelled it.
  RespuestaPiso Paradero(int numero, const char* propio, bool porGuid = true) const {
    const MesaPiso& m = mesas.at(numero);
    if (m.salidaAnotada && m.salida == SalidaPiso::Anulada) return RespuestaPiso::Texto(Cabecera(numero) + "la mesa se ha anulado.");
    if (m.salidaAnotada && m.salida == SalidaPiso::Agrupada)
      return RespuestaPiso::Texto(Cabecera(numero) + "la mesa se ha agrupado en la mesa " + m.lugarDestino +
                                  " (ticket aparcado 1/" + std::to_string(m.destino) + ").");
    if (porGuid && (!m.vendidas.empty() || m.salida == SalidaPiso::Cobrada))
      return RespuestaPiso::Empieza(Cabecera(numero) + "la mesa ya se ha cobrado (");
    if (propio) return RespuestaPiso::Texto(propio);
    return RespuestaPiso::Texto(Cabecera(numero) + "otro dispositivo lo ha agrupado con otra mesa o anulado.");
  }
  // What device `d` saw of `m` as the service judges it: nothing on record, the table as it
  // stands, or an earlier state.
  TGuardaAparcado::Vista VistaDe(int d, int numero) const {
    const auto it = disp[d].nota.find(numero);
    if (it == disp[d].nota.end() || it->second < 0) return TGuardaAparcado::Vista::SinNota;
    return it->second == mesas.at(numero).version ? TGuardaAparcado::Vista::AlDia : TGuardaAparcado::Vista::Atrasada;
  }
  // Which line of copy `c` is each stored line of `m` (null when none), read in three ways, the
  // first that reads holding; nothing when none does.
  // - By numbers: under a stored line's number, the copy's line of its article at its moment is
  //   that line; beside it (of another article, or of its article at another moment, which alone
  //   under the number is a line added where the device deleted the stored one) and under a number
  //   no stored line carries, a line is the stored
  //   line of its article and moment that no copy line names by its number, when exactly one is and
  //   no other line is it too, and new when none is. Only lines of other articles under a stored
  //   line's number, or two of its article neither at its moment or both, do not read.
  // - By places: the copy's lines in the order of their numbers (no number twice) are the table's
  //   lines in order, each of the same article and moment, lines at 0 left out and lines past the table's last
  //   new, where of the readings that name the most stored lines there is exactly one.
  // - By numbers, where a stored line not at 0 with only lines of other articles under its number,
  //   its own article nowhere in the copy, was deleted.
  // - By moments: the copy's lines of one article and moment are the table's of that article and
  //   moment, in the order of the table and of the copy's numbers (no number twice), where there
  //   are as many; new where the table has none.
  // Each holds only where no line read as new says a stored line's article and moment: it would be
  // that line, or a share of it split off.
  static std::optional<std::vector<const LineaPiso*>> EnCopia(const MesaPiso& m, const CopiaPiso& c) {
    if (auto en = PorNumeros(m, c, false); en && SinNuevaDudosa(m, c, *en)) return en;
    if (auto en = PorLugares(m, c); en && SinNuevaDudosa(m, c, *en)) return en;
    if (auto en = PorNumeros(m, c, true); en && SinNuevaDudosa(m, c, *en)) return en;
    if (auto en = PorMomentos(m, c); en && SinNuevaDudosa(m, c, *en)) return en;
    return std::nullopt;
  }
  static std::optional<std::vector<const LineaPiso*>> PorMomentos(const MesaPiso& m, const CopiaPiso& c) {
    // Per article and moment: the copy's lines, and the table's, in order.
    std::map<std::pair<std::string, std::string>, std::pair<std::vector<const LineaPiso*>, std::vector<size_t>>> de;
    for (const LineaPiso& l : c.lineas) de[{l.articulo, l.hora}].first.push_back(&l);
    for (size_t k = 0; k < m.lineas.size(); ++k) de[{m.lineas[k].articulo, m.lineas[k].hora}].second.push_back(k);
    std::vector<const LineaPiso*> en(m.lineas.size(), nullptr);
    for (const auto& [clave, lineas] : de) {
      const auto& [suyas, mesa] = lineas;
      if (suyas.empty() || mesa.empty()) continue;
      if (suyas.size() != mesa.size()) return std::nullopt;
      std::vector<const LineaPiso*> porNumero = suyas;
      std::stable_sort(porNumero.begin(), porNumero.end(),
                       [](const LineaPiso* a, const LineaPiso* b) { return a->num < b->num; });
      for (size_t i = 1; i < porNumero.size(); ++i)
        if (porNumero[i]->num == porNumero[i - 1]->num) return std::nullopt;
      for (size_t i = 0; i < porNumero.size(); ++i) en[mesa[i]] = porNumero[i];
    }
    return en;
  }
  static std::optional<std::vector<const LineaPiso*>> PorNumeros(const MesaPiso& m, const CopiaPiso& c,
                                                                 bool borradas) {
    std::vector<const LineaPiso*> en(m.lineas.size(), nullptr);
    std::vector<const LineaPiso*> sueltas;  // not named by their number
    for (size_t k = 0; k < m.lineas.size(); ++k) {
      const LineaPiso& g = m.lineas[k];
      std::vector<const LineaPiso*> bajo;
      for (const LineaPiso& l : c.lineas)
        if (l.num == g.num) bajo.push_back(&l);
      if (bajo.empty()) continue;
      const auto deSuArticulo =
          std::count_if(bajo.begin(), bajo.end(), [&](const LineaPiso* l) { return l->articulo == g.articulo; });
      if (deSuArticulo == 0) {
        const bool nombrada = std::any_of(c.lineas.begin(), c.lineas.end(),
                                          [&](const LineaPiso& l) { return l.articulo == g.articulo; });
        if (!borradas || g.cantidad == 0 || nombrada) return std::nullopt;
      }
      for (const LineaPiso* l : bajo) {
        const bool esElla = l->articulo == g.articulo && l->hora == g.hora;
        if (esElla && en[k]) return std::nullopt;
        if (esElla) en[k] = l;
        else sueltas.push_back(l);
      }
      if (deSuArticulo > 1 && !en[k]) return std::nullopt;
    }
    for (const LineaPiso& l : c.lineas)
      if (!m.Linea(l.num)) sueltas.push_back(&l);
    std::vector<const LineaPiso*> porHora(m.lineas.size(), nullptr);
    for (const LineaPiso* a : sueltas) {
      std::vector<size_t> puede;
      for (size_t k = 0; k < m.lineas.size(); ++k)
        if (!en[k] && m.lineas[k].articulo == a->articulo && m.lineas[k].hora == a->hora) puede.push_back(k);
      if (puede.size() > 1 || (puede.size() == 1 && porHora[puede.front()])) return std::nullopt;
      if (puede.size() == 1) porHora[puede.front()] = a;
    }
    for (size_t k = 0; k < m.lineas.size(); ++k)
      if (porHora[k]) en[k] = porHora[k];
    return en;
  }
  static std::optional<std::vector<const LineaPiso*>> PorLugares(const MesaPiso& m, const CopiaPiso& c) {
    std::vector<const LineaPiso*> orden;
    for (const LineaPiso& l : c.lineas) orden.push_back(&l);
    std::stable_sort(orden.begin(), orden.end(), [](const LineaPiso* a, const LineaPiso* b) { return a->num < b->num; });
    for (size_t i = 1; i < orden.size(); ++i)
      if (orden[i]->num == orden[i - 1]->num) return std::nullopt;
    // Every reading of the copy's lines from `i` on as the table's from `k` on, with the stored
    // lines it names.
    std::vector<std::pair<int, std::vector<const LineaPiso*>>> lecturas;
    std::vector<const LineaPiso*> lectura(m.lineas.size(), nullptr);
    const std::function<void(size_t, size_t, int)> leer = [&](size_t i, size_t k, int nombradas) {
      if (k == m.lineas.size()) {
        lecturas.push_back({nombradas, lectura});
        return;
      }
      if (m.lineas[k].cantidad == 0) leer(i, k + 1, nombradas);
      if (i < orden.size() && orden[i]->articulo == m.lineas[k].articulo && orden[i]->hora == m.lineas[k].hora) {
        lectura[k] = orden[i];
        leer(i + 1, k + 1, nombradas + 1);
        lectura[k] = nullptr;
      }
    };
    leer(0, 0, 0);
    int mas = -1, veces = 0;
    for (const auto& [n, l] : lecturas) {
      if (n > mas) mas = n, veces = 0;
      if (n == mas) ++veces;
    }
    if (veces != 1) return std::nullopt;
    for (const auto& [n, l] : lecturas)
      if (n == mas) return l;
    return std::nullopt;
  }
  // No line of `c` that `en` reads as new says the article and moment of a stored line.
  static bool SinNuevaDudosa(const MesaPiso& m, const CopiaPiso& c, const std::vector<const LineaPiso*>& en) {
    for (const LineaPiso& l : c.lineas) {
      if (Empareja(en, l)) continue;
      for (const LineaPiso& g : m.lineas)
        if (g.articulo == l.articulo && g.hora == l.hora) return false;
    }
    return true;
  }
  static bool Empareja(const std::vector<const LineaPiso*>& en, const LineaPiso& l) {
    return std::find(en.begin(), en.end(), &l) != en.end();
  }
  // A copy from a device the service has no note of only adds: every stored line on it once,
  // word for word (a line at 0 may be left out), nothing new of the article and moment of a
  // stored line, at the table's place unless the call moves it.
  static bool SoloAnyade(const MesaPiso& m, const CopiaPiso& c, bool mueve) {
    if (!mueve && c.mesa != m.lugar) return false;
    for (const LineaPiso& g : m.lineas) {
      int veces = 0;
      bool igual = false;
      for (const LineaPiso& l : c.lineas)
        if (l.num == g.num) {
          ++veces;
          igual = l.articulo == g.articulo && l.cantidad == g.cantidad && l.hora == g.hora;
        }
      if (veces > 1 || (veces == 0 && g.cantidad != 0) || (veces == 1 && !igual)) return false;
    }
    for (const LineaPiso& l : c.lineas) {
      if (m.Linea(l.num)) continue;
      for (const LineaPiso& g : m.lineas)
        if (g.articulo == l.articulo && g.hora == l.hora) return false;
    }
    return true;
  }
  // The table as copy `c` leaves it, once the copy may write it: each stored line the copy stands
  // for takes its units, keeping its number, moment and kitchen marks; a stored line at 0 stays,
  // the others go, and each line the table does not hold is added under the number the device gave
  // it when the table never used that number (the first line under it), else under the next the
  // table never used.
  static void Escribir(MesaPiso& m, const CopiaPiso& c, const std::vector<const LineaPiso*>& en) {
    LineasPiso nuevas;
    for (size_t k = 0; k < m.lineas.size(); ++k) {
      LineaPiso g = m.lineas[k];
      if (en[k]) {
        g.cantidad = en[k]->cantidad;
        nuevas.push_back(g);
      } else if (g.cantidad == 0) {
        nuevas.push_back(g);
      }
    }
    const int nuevo = m.NumeroNuevo();
    std::set<int> propios;
    for (const LineaPiso& l : c.lineas)
      if (!Empareja(en, l) && l.num >= nuevo) propios.insert(l.num);
    std::set<int> dados;
    int numero = nuevo;
    for (const LineaPiso& l : c.lineas) {
      if (Empareja(en, l)) continue;
      int n = l.num;
      if (n < nuevo || !dados.insert(n).second) {
        while (propios.count(numero)) ++numero;
        n = numero++;
      }
      nuevas.push_back({n, l.articulo, l.cantidad, 0, l.hora});
    }
    std::sort(nuevas.begin(), nuevas.end(), [](const LineaPiso& a, const LineaPiso& b) { return a.num < b.num; });
    m.lineas = nuevas;
    m.lugar = c.mesa;
  }
  // The units a send prints: each line's units the kitchen does not have.
  static std::map<std::string, int> PorEnviar(const MesaPiso& m) {
    std::map<std::string, int> u;
    for (const LineaPiso& l : m.lineas)
      if (l.cantidad > l.enviado) u[l.articulo] += l.cantidad - l.enviado;
    return u;
  }

  // A write of device `d`'s copy `c` over its table (a park, a send, a move, a bill parked after
  // it or not): the answer, the model moved on as the write leaves the floor.
  RespuestaPiso EscribirCopia(TipoPiso tipo, int d, const CopiaPiso& c) {
    MesaPiso& m = mesas.at(c.numero);
    const bool mueve = tipo == TipoPiso::Mover;
    if (m.Fuera())
      return Paradero(c.numero, mueve ? "El ticket aparcado no se encuentra. No se puede realizar el cambio de localizador."
                                      : nullptr);
    const bool cuenta = tipo == TipoPiso::Cuenta || tipo == TipoPiso::CuentaAparcada;
    const TGuardaAparcado::Vista vista = VistaDe(d, c.numero);
    // A bill is judged before it prints; from a device the service has no note of, one not parked
    // after prints the table as stored and writes nothing.
    if (cuenta && vista == TGuardaAparcado::Vista::Atrasada) return RespuestaPiso::Texto(TTicket::kMesaCambiada);
    if (tipo == TipoPiso::Cuenta && vista == TGuardaAparcado::Vista::SinNota)
      return FallaCaja() ? RespuestaPiso::Fallo() : RespuestaPiso::Bien();
    if (DeOtro(m, d)) return RespuestaPiso::Texto(ETicketBloqueado::kTexto);
    if (vista == TGuardaAparcado::Vista::Atrasada) return RespuestaPiso::Texto(TTicket::kMesaCambiada);
    if (vista == TGuardaAparcado::Vista::SinNota && !SoloAnyade(m, c, mueve))
      return RespuestaPiso::Texto(TTicket::kMesaCambiada);
    const auto lectura = EnCopia(m, c);
    if (!lectura) return RespuestaPiso::Texto(TTicket::kMesaCambiada);
    const std::vector<const LineaPiso*>& en = *lectura;
    // A copy may not put back units a document of the sale sold from a line.
    for (size_t k = 0; k < m.lineas.size(); ++k)
      if (en[k] && en[k]->cantidad > m.lineas[k].cantidad && m.vendidas.count(m.lineas[k].num))
        return RespuestaPiso::Texto(TTicket::kMesaCambiada);
    const std::string estaba = m.lugar;
    const LineasPiso antes = m.lineas;
    Escribir(m, c, en);
    // A park ends the hold; the device that held the table goes on holding it through a move or
    // a bill not parked after it.
    if ((tipo != TipoPiso::Cuenta && !mueve) || m.titular != d) m.titular = -1;
    RespuestaPiso r = RespuestaPiso::Bien();
    if (cuenta && FallaCaja()) r = RespuestaPiso::Fallo();
    // A move tells the kitchen that has dishes of the table where it went, once it is committed,
    // on the printers of those dishes: the table's as it stood before the move, the dishes the
    // copy deletes with it among them. One whose slip failed is told by the next move.
    if (mueve) {
      const std::string cocina = m.cocinaEn.value_or(estaba);
      bool enCocina = false, falla = false;
      for (const LineaPiso& l : antes)
        if (l.impresa) enCocina = true, falla |= FallaCocinaDe(l.articulo);
      m.cocinaEn.reset();
      if (enCocina && cocina != m.lugar && falla) {
        m.cocinaEn = cocina;
        r = RespuestaPiso::Fallo();
      }
    }
    // A bill parked after it parks the table again as stored once it printed.
    if (tipo == TipoPiso::CuentaAparcada) ++m.version;
    if (tipo == TipoPiso::Enviar) {
      bool falla = false;
      for (const auto& [a, u] : PorEnviar(m)) falla |= FallaCocinaDe(a);
      m.envioFallido = falla;
      if (falla) {
        r = RespuestaPiso::Fallo();
      } else {
        // Every line of the table is marked sent with the units it holds now: a line a part paid
        // from, whose sent units were more, comes down to them.
        for (LineaPiso& l : m.lineas) l.enviado = l.cantidad, l.impresa = true;
      }
    }
    ++m.version;
    Anotar(d, c.numero);
    return r;
  }

  // Device `d` saw table `numero` as it now stands: noted, and the note before it of the table
  // stands. Any part of the table it made before is no longer its last write.
  void Anotar(int d, int numero) {
    MesaPiso& m = mesas.at(numero);
    disp[d].nota[numero] = m.version;
    disp[d].parte.erase(numero);
    m.sinAsentar = d;
    m.sesionSinAsentar = disp[d].sesion;
    m.sinAsentarParte = false;
  }
  // `m` written without a note: the last note of it, not settled yet, is not known any more; a
  // part that was its own change stays known by its document.
  void SinAnotar(MesaPiso& m) {
    if (m.sinAsentar >= 0 && disp[m.sinAsentar].sesion == m.sesionSinAsentar)
      for (const auto& [n, x] : mesas)
        if (&x == &m) {
          Dispositivo& x2 = disp[m.sinAsentar];
          if (m.sinAsentarParte && x2.parte.count(n)) {
            x2.nota[n] = -1;
          } else {
            x2.nota.erase(n);
            x2.parte.erase(n);
          }
        }
    m.sinAsentar = -1;
  }
  // The table leaves the floor: what the devices saw of it and its hold go.
  void Sale(MesaPiso& m, int numero, SalidaPiso salida) {
    m.salida = salida;
    m.salidaAnotada = salida != SalidaPiso::Cobrada;
    m.titular = -1;
    for (Dispositivo& x : disp) x.nota.erase(numero), x.parte.erase(numero);
  }

  // A collection of device `d`'s copy `c`, a part (`parte`: one unit of its first line still
  // owed) or whole: the answer, the model moved on.
  RespuestaPiso Cobrar(int d, const CopiaPiso& c, bool parte) {
    MesaPiso& m = mesas.at(c.numero);
    // A collection the device made of the table, asked again with the very copy it collected
    // from, is that collection: once the table left, or while it is the part that was the
    // device's last write on the table, whatever others wrote since and whoever holds it now.
    // While the table still owes what the part asks, the same request may be another diner's
    // equal part: the reply says the part was paid already. A part's copy is the very one where
    // it pays the same units of the same lines of the table: a device that numbers its copy by
    // places sends its repeat and a new equal part alike, told apart by nothing.
    const auto ultima = disp[d].parte.find(c.numero);
    std::optional<size_t> suyo;
    const auto deEste = [&](const MesaPiso::Cobro& k) {
      return k.d == d && k.sesion == disp[d].sesion && k.parte == parte;
    };
    const std::optional<PagoPiso> paga = parte && !m.Fuera() ? std::optional(Paga(m, c)) : std::nullopt;
    for (size_t i = 0; i < m.cobros.size(); ++i) {
      const MesaPiso::Cobro& k = m.cobros[i];
      const bool misma = MismaCopia(k.lineas, c.lineas) || (paga && *paga == k.pago);
      if (deEste(k) && misma && (m.Fuera() || (ultima != disp[d].parte.end() && ultima->second == i))) suyo = i;
    }
    // Once the table left, a copy numbered otherwise than the one collected from (by places, or as
    // the table numbered it) is that collection where it asks the same units of the same articles,
    // and no other collection of the device did.
    if (!suyo && m.Fuera())
      for (size_t i = 0; i < m.cobros.size(); ++i) {
        if (!deEste(m.cobros[i]) || Articulos(m.cobros[i].lineas) != Articulos(c.lineas)) continue;
        if (suyo) {
          suyo.reset();
          break;
        }
        suyo = i;
      }
    if (suyo) {
      const MesaPiso::Cobro& k = m.cobros[*suyo];
      RespuestaPiso r = Aviso(m, k.sinEnviar);
      r.yaCobrada = m.DebeOtraVez(k);
      return r;
    }
    if (!m.Fuera() && DeOtro(m, d)) return RespuestaPiso::Texto(ETicketBloqueado::kTexto);
    if (m.Fuera()) return Paradero(c.numero, nullptr);
    const TGuardaAparcado::Vista vista = VistaDe(d, c.numero);
    const auto lectura = EnCopia(m, c);
    if (!lectura) return RespuestaPiso::Texto(TTicket::kMesaCambiada);
    const std::vector<const LineaPiso*>& en = *lectura;
    // A part names every stored line still owed; a whole collection keeps every stored line at its
    // units; neither asks more of a line than the table owes.
    for (size_t k = 0; k < m.lineas.size(); ++k) {
      const int pide = en[k] ? en[k]->cantidad : 0;
      if (m.lineas[k].cantidad > 0 && !en[k]) return RespuestaPiso::Texto(TTicket::kMesaCambiada);
      if (!parte && pide < m.lineas[k].cantidad) return RespuestaPiso::Texto(TTicket::kMesaCambiada);
      if (pide > m.lineas[k].cantidad) return RespuestaPiso::Texto(TTicket::kMesaCambiada);
    }
    // A line the table does not hold is a dish added on the device, sold with the collection: from
    // a device not behind the table while nothing of the sale was collected; after that, only from
    // a device that saw the table as it stands, where no document of the sale sold its article at
    // its moment (a line a part paid that was never on the table).
    std::vector<const LineaPiso*> nuevas;
    for (const LineaPiso& l : c.lineas) {
      if (Empareja(en, l) || l.cantidad == 0) continue;
      const bool antes = m.documentos == 0 && vista != TGuardaAparcado::Vista::Atrasada;
      const bool alDia =
          vista == TGuardaAparcado::Vista::AlDia && !m.momentosVendidos.count({l.articulo, l.hora});
      if (!antes && !alDia) return RespuestaPiso::Texto(TTicket::kMesaCambiada);
      nuevas.push_back(&l);
    }
    UnidadesPiso noEnviadas;
    PagoPiso pago;
    ++m.version;
    for (size_t k = 0; k < m.lineas.size(); ++k) {
      if (!en[k] || en[k]->cantidad == 0) continue;
      LineaPiso& l = m.lineas[k];
      const int paga = en[k]->cantidad;
      pago[l.num] = {l.articulo, paga};
      // A part's units are the unsent ones first.
      const int sinEnviar = std::max(0, l.cantidad - l.enviado);
      if (sinEnviar > 0) noEnviadas[l.articulo] += std::min(sinEnviar, paga);
      // The sent units it pays go with it: the line counts as sent only what it holds of them.
      l.enviado -= std::max(0, paga - sinEnviar);
      l.cantidad -= paga;
      m.vendidas.insert(l.num);
      m.vendido[l.articulo] += paga;
      m.momentosVendidos.insert({l.articulo, l.hora});
    }
    // Each dish added on the device goes on the document under a number the table never used, as
    // one the kitchen never got.
    for (const LineaPiso* l : nuevas) {
      m.vendidas.insert(m.NumeroNuevo());
      m.vendido[l->articulo] += l->cantidad;
      m.momentosVendidos.insert({l->articulo, l->hora});
      noEnviadas[l->articulo] += l->cantidad;
    }
    ++m.documentos;
    if (!m.Debe()) {
      Sale(m, c.numero, SalidaPiso::Cobrada);
    } else {
      // The part is the device's last write; a device behind the table, or with nothing seen,
      // goes on seeing what it saw.
      if (vista == TGuardaAparcado::Vista::AlDia) {
        Anotar(d, c.numero);
      } else {
        disp[d].nota.emplace(c.numero, -1);
        m.sinAsentar = d;
        m.sesionSinAsentar = disp[d].sesion;
      }
      disp[d].parte[c.numero] = m.cobros.size();
      m.sinAsentarParte = true;
    }
    const RespuestaPiso r = Aviso(m, noEnviadas);
    m.cobros.push_back({d, disp[d].sesion, parte, c.lineas, m.version, pago, noEnviadas});
    return r;
  }
  // The answer of a collection of `m` whose units `noEnviadas` the kitchen did not have, on its
  // first call and on every repeat alike: those units, while the table's last send failed.
  static RespuestaPiso Aviso(const MesaPiso& m, const UnidadesPiso& noEnviadas) {
    return RespuestaPiso::Avisa(m.envioFallido ? noEnviadas : UnidadesPiso{});
  }
  // What copy `c` pays of each line, by the number the line has: the table's, where the copy reads
  // against `m` and names every line `m` still owes (a line it adds then takes a number the table
  // never used), else its own.
  static PagoPiso Paga(const MesaPiso& m, const CopiaPiso& c) {
    PagoPiso pago;
    const auto en = EnCopia(m, c);
    bool nombra = en.has_value();
    for (size_t k = 0; nombra && k < m.lineas.size(); ++k) nombra = m.lineas[k].cantidad == 0 || (*en)[k];
    if (nombra) {
      for (size_t k = 0; k < m.lineas.size(); ++k)
        if ((*en)[k] && (*en)[k]->cantidad > 0) pago[m.lineas[k].num] = {m.lineas[k].articulo, (*en)[k]->cantidad};
      for (const LineaPiso& l : c.lineas)
        if (!Empareja(*en, l) && l.cantidad > 0) pago[m.NumeroNuevo()] = {l.articulo, l.cantidad};
      return pago;
    }
    for (const LineaPiso& l : c.lineas)
      if (l.cantidad > 0) pago[l.num] = {l.articulo, l.cantidad};
    return pago;
  }
  // The units each line of `lineas` asks, by article, whatever its number.
  static std::multiset<std::pair<std::string, int>> Articulos(const LineasPiso& lineas) {
    std::multiset<std::pair<std::string, int>> a;
    for (const LineaPiso& l : lineas)
      if (l.cantidad > 0) a.insert({l.articulo, l.cantidad});
    return a;
  }
  static bool MismaCopia(const LineasPiso& a, const LineasPiso& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const LineaPiso& x, const LineaPiso& y) {
      return x.num == y.num && x.articulo == y.articulo && x.cantidad == y.cantidad && x.hora == y.hora;
    });
  }

  // A device whose write or part left it seeing the table as it stands has its copy as stored.
  RespuestaPiso Entregado(const Llamada& ll, const RespuestaPiso& r) {
    if (r.Hecha() && !mesas.at(ll.copia.numero).Fuera() && VistaDe(ll.d, ll.copia.numero) == TGuardaAparcado::Vista::AlDia)
      Entregar(ll.d, ll.copia.numero, false);
    return r;
  }
  // Predicts call `ll`'s answer and moves the model on as the call leaves the floor. A call whose
  // commit a kill stopped changed nothing, and its device's note is the one before it.
  RespuestaPiso Prever(const Llamada& ll) {
    if (!ll.cortada) return PreverHecha(ll);
    const std::map<int, MesaPiso> eran = mesas;
    std::map<int, int> notas[kTabletas];
    std::map<int, size_t> partes[kTabletas];
    CopiaPiso copias[kTabletas][2][2];
    for (int d = 0; d < kTabletas; ++d) {
      notas[d] = disp[d].nota;
      partes[d] = disp[d].parte;
      for (int h = 0; h < 2; ++h) copias[d][h][0] = disp[d].copia[h], copias[d][h][1] = disp[d].guardada[h];
    }
    const RespuestaPiso r = PreverHecha(ll);
    if (mesas == eran) return r;
    const bool anotada = mesas.at(ll.numero).sinAsentar == ll.d;
    mesas = eran;
    for (int d = 0; d < kTabletas; ++d) {
      disp[d].nota = notas[d];
      disp[d].parte = partes[d];
      for (int h = 0; h < 2; ++h) disp[d].copia[h] = copias[d][h][0], disp[d].guardada[h] = copias[d][h][1];
    }
    // The note the call wrote reads as the one before it, and is the table's last until another
    // is written; a part it names was never stored.
    if (anotada) {
      mesas.at(ll.numero).sinAsentar = ll.d;
      mesas.at(ll.numero).sesionSinAsentar = disp[ll.d].sesion;
      mesas.at(ll.numero).sinAsentarParte = false;
    }
    return RespuestaPiso::Corte();
  }
  RespuestaPiso PreverHecha(const Llamada& ll) {
    switch (ll.tipo) {
      case TipoPiso::Tomar: {
        MesaPiso& m = mesas.at(ll.numero);
        if (m.Fuera())
          return Paradero(ll.numero, "El ticket solicitado ya no se ha encontrado. Vuelva a seleccionar un ticket.",
                          false);
        if (DeOtro(m, ll.d)) return RespuestaPiso::Texto(ETicketBloqueado::kTexto);
        m.titular = ll.d;
        m.sesionTitular = disp[ll.d].sesion;
        Anotar(ll.d, ll.numero);
        Entregar(ll.d, ll.numero, true);
        return RespuestaPiso::Bien();
      }
      case TipoPiso::Aparcar:
      case TipoPiso::Enviar:
      case TipoPiso::Mover:
      case TipoPiso::Cuenta:
      case TipoPiso::CuentaAparcada:
        return Entregado(ll, EscribirCopia(ll.tipo, ll.d, ll.copia));
      case TipoPiso::Parte:
      case TipoPiso::Entera:
        return Entregado(ll, Cobrar(ll.d, ll.copia, ll.tipo == TipoPiso::Parte));
      case TipoPiso::Agrupar: {
        MesaPiso& origen = mesas.at(ll.numero);
        MesaPiso& destino = mesas.at(ll.otra);
        constexpr const char* kNoEsta = "El ticket aparcado no se encuentra. No se pueden agrupar los tickets.";
        // The same merge again, from any device, is done; so is the same cancel.
        if (origen.salida == SalidaPiso::Agrupada && origen.salidaAnotada && origen.destino == ll.otra)
          return RespuestaPiso::Bien();
        // Both are named by their numbers alone.
        if (origen.Fuera()) return Paradero(ll.numero, kNoEsta, false);
        if (destino.Fuera()) return Paradero(ll.otra, kNoEsta, false);
        if (DeOtro(origen, ll.d) || DeOtro(destino, ll.d)) return RespuestaPiso::Texto(ETicketBloqueado::kTexto);
        // The origin's lines keep their order and gaps, after every number the destination used.
        const int desplazamiento = std::max(static_cast<int>(destino.lineas.size()), destino.NumeroNuevo());
        for (LineaPiso l : origen.lineas) {
          l.num += desplazamiento;
          destino.lineas.push_back(l);
        }
        destino.envioFallido = destino.envioFallido || origen.envioFallido;
        // The destination is rewritten from its stored rows: every device's copy of it is behind,
        // and nobody holds it.
        ++destino.version;
        destino.titular = -1;
        SinAnotar(destino);
        Sale(origen, ll.numero, SalidaPiso::Agrupada);
        origen.destino = ll.otra;
        origen.lugarDestino = destino.lugar;
        return RespuestaPiso::Bien();
      }
      case TipoPiso::Anular: {
        MesaPiso& m = mesas.at(ll.numero);
        if (m.salida == SalidaPiso::Anulada && m.salidaAnotada) return RespuestaPiso::Bien();
        if (m.Fuera()) return Paradero(ll.numero, "El ticket aparcado no se encuentra. No se puede anular.", false);
        if (DeOtro(m, ll.d)) return RespuestaPiso::Texto(ETicketBloqueado::kTexto);
        Sale(m, ll.numero, SalidaPiso::Anulada);
        return RespuestaPiso::Bien();
      }
    }
    return {};
  }

  // Runs call `ll` and checks it against the model: its answer is the one predicted from the
  // model alone before it was made, and afterwards every table stands as the model says. Besides:
  // - a refused call wrote and printed nothing;
  // - every kitchen slip printed names exactly the units the call marked as sent, so that every
  //   dish the kitchen is said to have is on one slip, and no dish is on two, but for a send whose
  //   slip failed: it marks nothing, and its printers that worked printed only units still unsent;
  // - no job reaches a failing printer;
  // - each sale's documents hold what the model says its collections sold, and the warehouse
  //   moved once per unit sold.
  // A call asked again right after it (its reply lost, nothing else asked since) by the same
  // device is answered as the first was, word for word: a collection, a merge or a cancel it made
  // changes nothing more, and any other call is judged again, as it is idempotent. A call asked
  // again later, after other calls, restarts or the store put aside, is predicted by the model's
  // rules as any call is: answered as the first where the service holds what decides it (a
  // collection by the device that made it, with the very copy, while nothing was written on the
  // table since, or once the table left; a merge or cancel noted), else judged as a new call (a
  // copy from a device without a note may only add lines).
  enum class Repeticion { No, Seguida, Despues };
  // The answer to the last call asked again right after it: its first answer, but that a part
  // the device's last write on a table that still owes what it asks says it was paid already,
  // whether the first answer said so or not.
  RespuestaPiso ComoLaPrimera(const Llamada& ll) const {
    std::string primera = ultima.error;
    QuitarYaCobrada(primera);
    RespuestaPiso r = RespuestaPiso::Texto(primera);
    if (ll.tipo != TipoPiso::Parte) return r;
    const MesaPiso& m = mesas.at(ll.numero);
    const auto parte = disp[ll.d].parte.find(ll.numero);
    r.yaCobrada = parte != disp[ll.d].parte.end() && m.DebeOtraVez(m.cobros[parte->second]);
    return r;
  }
  void Paso(Llamada ll, Repeticion repeticion = Repeticion::No) {
    const bool comoLaPrimera = repeticion == Repeticion::Seguida && ultima.hecha && ultima.paso == pasos - 1 &&
                               (ll.tipo == TipoPiso::Parte || ll.tipo == TipoPiso::Entera ||
                                ll.tipo == TipoPiso::Agrupar || ll.tipo == TipoPiso::Anular);
    const RespuestaPiso esperada = comoLaPrimera ? ComoLaPrimera(ll) : Prever(ll);
    const EstadoPiso antes = Leer();
    const std::string error = ll.hacer();
    const EstadoPiso despues = Leer();
    RC_LOG() << "step " << pasos << " (call " << static_cast<int>(ll.tipo) << " of tablet " << ll.d
             << (repeticion == Repeticion::No ? "" : ", asked again") << ") on table " << ll.numero << ": \"" << error
             << "\", predicted " << esperada << std::endl;
    if (!ll.copia.lineas.empty()) {
      RC_LOG() << "  its copy: " << ll.copia.mesa;
      for (const LineaPiso& l : ll.copia.lineas)
        RC_LOG() << ";" << l.num << "|" << l.articulo << "|" << l.cantidad << "|" << l.hora;
      RC_LOG() << std::endl;
    }
    RC_ASSERT(Coincide(esperada, error));
    if (repeticion == Repeticion::No) {
      ultima = ll;
      ultima.error = error;
      ultima.hecha = esperada.Hecha();
      hechas.push_back(ll);
    }
    // A call asked again later leaves none to ask again right after it.
    ultima.paso = repeticion == Repeticion::Despues ? -1 : pasos;
    ++pasos;

    const bool fallo = esperada.forma == RespuestaPiso::Forma::FalloImpresion;
    if (impresoras == Impresoras::SinCarpeta) RC_ASSERT(despues.trabajos == antes.trabajos);
    // Kitchen slips: what the call marked as sent on each line of a table that stayed, once; a
    // merge moves the kitchen's marks with the lines and prints none.
    UnidadesPiso marcado;
    if (ll.tipo != TipoPiso::Agrupar)
      for (const auto& [n, uds] : despues.enviado)
        for (const auto& [a, u] : uds) marcado[a] += std::max(0, u - De(antes.enviado, n)[a]);
    const UnidadesPiso impreso = Suma(despues.enComanda, antes.enComanda, -1);
    if (fallo) {
      if (ll.tipo == TipoPiso::Enviar) RC_ASSERT(Sin0(marcado).empty());
    } else {
      RC_ASSERT(impreso == Sin0(marcado));
    }
    UnidadesPiso vendidoConStock = Suma(Todo(despues.vendido), Todo(antes.vendido), -1);
    std::erase_if(vendidoConStock, [&](const auto& v) { return !antes.stock.count(v.first); });
    RC_ASSERT(Suma(antes.stock, despues.stock, -1) == vendidoConStock);
    if (!esperada.Hecha() || comoLaPrimera) {
      RC_ASSERT(despues.foto == antes.foto);
      // Only a repeat may have printed, and only on the till's printer: its bill again.
      auto trabajos = despues.trabajos, eran = antes.trabajos;
      if (comoLaPrimera) trabajos["caja"] = eran["caja"];
      RC_ASSERT(trabajos == eran);
    }
    Comprobar(despues);
  }
  // Every table the model knows stands as it says: parked at its place with its lines (number,
  // article, units, units sent, moment), or gone; and each sale sold what it says.
  void Comprobar(const EstadoPiso& e) {
    for (const auto& [n, m] : mesas) {
      RC_LOG() << "table " << n << ": " << Guardada(n) << std::endl;
      RC_ASSERT(Guardada(n) == (m.Fuera() ? std::string() : m.Estado()));
      const auto v = e.vendido.find(m.guid);
      RC_ASSERT((v == e.vendido.end() ? UnidadesPiso{} : v->second) == Sin0(m.vendido));
    }
  }

  // The service stopped and started again on its data folder; each tablet logs in again, the
  // one without an id in a new session. With `apartado`, the service's store found damaged at the
  // start (the store and its journal overwritten while the service was down): put aside, every
  // note gone: what each device saw, the holds, where a merged or cancelled table went, whose
  // last send failed, and what a repeat would be answered with.
  void Reiniciar(bool apartado = false) {
    const std::filesystem::path almacen = f->dataFolder() / TMesavantServerData::kRecuerdoMesas;
    f->Reiniciar([&] {
      if (!apartado) return;
      for (const std::string& fichero : {almacen.string(), almacen.string() + "-wal"})
        std::ofstream(fichero, std::ios::trunc) << std::string(8192, 'x');
    });
    for (size_t i = 1; i < tabs.size(); ++i) {
      *tabs[i].cliente = f->Cliente();
      f->Entrar(*tabs[i].cliente, tabs[i].login, "ana1", tabs[i].id);
    }
    // A device known by its session alone is another device in its new session, and its holds
    // ended with the run that knew it.
    ++disp[kSinId].sesion;
    disp[kSinId].nota.clear();
    disp[kSinId].parte.clear();
    // A call asked again from now on comes after the restart.
    ultima.paso = -1;
    for (auto& [n, m] : mesas)
      if (m.titular == kSinId || apartado) m.titular = -1;
    if (!apartado) return;
    for (Dispositivo& d : disp) d.nota.clear(), d.parte.clear();
    for (auto& [n, m] : mesas) {
      m.envioFallido = false;
      m.salidaAnotada = false;
      m.cobros.clear();
      m.cocinaEn.reset();
    }
  }
  // Runs `ll`, now and then (`cortar`) cut between its notes and its commit: while CAMBIO_CORTADO
  // has a row, a commit of a transaction that wrote or removed a parked ticket's header fails, as
  // a kill between the two stops it. Asked again, it is the call as the device meant it.
  void PasoCortado(Llamada ll, bool cortar) {
    if (!cortar) return Paso(ll);
    const std::function<std::string()> hacer = ll.hacer;
    VistaMesa* fixture = f;
    ll.cortada = true;
    ll.hacer = [=] {
      fixture->Ejecutar("INSERT INTO CAMBIO_CORTADO VALUES (1)");
      const std::string error = hacer();
      fixture->Ejecutar("DELETE FROM CAMBIO_CORTADO");
      return error;
    };
    Paso(ll);
    ultima.cortada = hechas.back().cortada = false;
    ultima.hacer = hechas.back().hacer = hacer;
  }
  // The tablet without an id logs in again (its app started again, an hour idle): the service
  // knows it as another device, and its old session, still open, keeps what it holds.
  void SesionNueva() {
    *tabs[kSinId].cliente = f->Cliente();
    f->Entrar(*tabs[kSinId].cliente, tabs[kSinId].login, "ana1", tabs[kSinId].id);
    ++disp[kSinId].sesion;
    disp[kSinId].nota.clear();
    disp[kSinId].parte.clear();
    if (ultima.d == kSinId) ultima.paso = -1;
  }
};

using PuertaPiso = rc::state::Command<Piso, Piso>;

// One of 0 .. n - 1, each as likely whatever the size of the sequence (a range is otherwise
// narrowed at small sizes, so that short sequences would name one device and one place only).
int Uno(int n) { return *rc::gen::resize(100, rc::gen::inRange(0, n)); }
int Tableta() { return Uno(Piso::kTabletas); }

// Copy `c` as a device reads the service's reply that handed it the table out: the reply gives each
// line its number, then its place among the lines, under the same member ("b"); a JSON reader that
// keeps the last value of a member numbers each line by its place.
void PorSusLugares(CopiaPiso& c) {
  for (size_t i = 0; i < c.lineas.size(); ++i) c.lineas[i].num = static_cast<int>(i);
}

// A call of device `d` through `metodo` with `argumentos` after its login: the error text at
// `indice` of the reply.
std::function<std::string()> LlamadaPiso(Piso& p, int d, const std::string& metodo, const std::string& argumentos,
                                         size_t indice) {
  const VistaMesa::Tableta tab = p.tabs[d];
  VistaMesa* f = p.f;
  return [=] { return f->Llamar(*tab.cliente, tab.login, tab.id, metodo, argumentos).error(indice); };
}
std::string GuidDe(const Piso& p, int numero) {
  const auto it = p.mesas.find(numero);
  return it == p.mesas.end() ? "" : it->second.guid;
}

struct PisoTomar : PuertaPiso {
  int d = Tableta(), h = Uno(2);
  void run(const Piso&, Piso& p) const override {
    const int n = p.hueco[h];
    p.Paso(Piso::Llamada::De(TipoPiso::Tomar, d, n, {},
                             LlamadaPiso(p, d, "AparcarYRecuperarTicketJSON",
                                         R"({"D":[]},1,)" + std::to_string(n) + R"(,1,1,"",0,0,0,"")", 1)));
  }
  void show(std::ostream& os) const override { os << "take " << d << " " << h; }
};

// A park (0), send (1) or move (2) of the device's copy as it has it, with a line added, with its
// last line left out, of an older copy it kept, with a line split in two or its first two lines
// renumbered, or with its first line deleted and a line added, which the device numbers by its
// place (the number of a line it keeps, once the table's numbers have a gap: of another article,
// or of that line's own); or numbered by places as a device reads the service's reply that hands
// the table out (each line's last "b"), as it is or with its lines at 0 hidden and a line added
// at its end; or with its last line deleted and a line of another article, or of its own, added
// under its number, as the service's reply numbers the line it adds; now and then cut after its note was
// written and before its change committed, and now and then asked again at once, its reply lost.
struct PisoEscribir : PuertaPiso {
  int d = Tableta(), h = Uno(2), puerta = Uno(3), forma = Uno(10);
  bool cortada = Uno(5) == 0, suArticulo = Uno(2) == 0, otraVez = Uno(4) == 0;
  void run(const Piso&, Piso& p) const override {
    CopiaPiso c = forma == 3 ? p.disp[d].guardada[h] : p.disp[d].copia[h];
    if (c.numero == 0) return;
    // A line the device adds of `articulo`, numbered `num`, at a moment of its own.
    const auto anyadir = [&](int num, const std::string& articulo) {
      char hora[16];
      ++p.horas;
      std::snprintf(hora, sizeof hora, "13:%02d:%02d", p.horas / 60 % 60, p.horas % 60);
      c.lineas.push_back({num, articulo, 1, 0, hora});
    };
    // The first article the copy has no line of.
    const auto otro = [&]() -> std::string {
      for (const char* a : {"AGUA", "CAFE", "FLAN", "COLA", "CANA"})
        if (std::none_of(c.lineas.begin(), c.lineas.end(), [&](const LineaPiso& l) { return l.articulo == a; }))
          return a;
      return "";
    };
    if (forma == 1) {
      // Numbered after its copy's lines.
      int num = -1;
      for (const auto& l : c.lineas) num = std::max(num, l.num);
      if (const std::string a = otro(); !a.empty()) anyadir(num + 1, a);
    }
    if (forma == 6 && c.lineas.size() > 1) {
      c.lineas.erase(c.lineas.begin());
      const int lugar = static_cast<int>(c.lineas.size());
      std::string a = otro();
      for (const auto& l : c.lineas)
        if (suArticulo && l.num == lugar) a = l.articulo;
      if (!a.empty()) anyadir(lugar, a);
    }
    if (forma == 2 && c.lineas.size() > 1) c.lineas.pop_back();
    if (forma == 4) {
      // A line split in two on the device: a unit of it in a line of its own, added at the same
      // moment.
      int num = -1;
      for (const auto& l : c.lineas) num = std::max(num, l.num);
      for (auto& l : c.lineas)
        if (l.cantidad >= 2) {
          --l.cantidad;
          const LineaPiso otra{num + 1, l.articulo, 1, 0, l.hora};
          c.lineas.push_back(otra);
          break;
        }
    }
    // The first two lines renumbered on the device, each under the other's number.
    if (forma == 5 && c.lineas.size() > 1) std::swap(c.lineas[0].num, c.lineas[1].num);
    // Numbered by places, as handed; then without the lines at 0 and with a line added at the end.
    if (forma == 8)
      std::erase_if(c.lineas, [](const LineaPiso& l) { return l.cantidad == 0; });
    if (forma >= 7) PorSusLugares(c);
    if (forma == 8)
      if (const std::string a = otro(); !a.empty()) anyadir(static_cast<int>(c.lineas.size()), a);
    if (forma == 9 && c.lineas.size() > 1) {
      const LineaPiso borrada = c.lineas.back();
      c.lineas.pop_back();
      if (const std::string a = suArticulo ? borrada.articulo : otro(); !a.empty()) anyadir(borrada.num, a);
    }
    if (puerta == 2) c.mesa = c.mesa == "M04" ? "M01" : "M04";
    const std::string doc = Piso::Documento(c, GuidDe(p, c.numero), puerta == 1 ? R"("ap":"S")" : R"("F":0)");
    const TipoPiso tipo = puerta == 0 ? TipoPiso::Aparcar : puerta == 1 ? TipoPiso::Enviar : TipoPiso::Mover;
    const char* metodo = puerta == 0 ? "AparcarTicketJSON" : puerta == 1 ? "EnviarComandaV5JSON"
                                                                         : "CambiarLocalizadorTicketAparcado";
    p.PasoCortado(Piso::Llamada::De(tipo, d, c.numero, c, LlamadaPiso(p, d, metodo, doc + ",\"\"", puerta == 0 ? 0 : 1)),
                  cortada);
    // Its reply lost, the device asks it again at once.
    if (otraVez) p.Paso(p.ultima, Piso::Repeticion::Seguida);
  }
  void show(std::ostream& os) const override {
    os << "write " << d << " " << h << " door " << puerta << " form " << forma << ((forma == 6 || forma == 9) && suArticulo ? " same article" : "")
       << (cortada ? " cut" : "") << (otraVez ? ", asked again" : "");
  }
};

// One unit of the first line the device's copy still owes, as a part; or its copy whole, now and
// then with a dish the device added at its end; now and then from the copy numbered by places, as
// a device reads the reply that handed it the table; now and then cut before its commit.
struct PisoCobrar : PuertaPiso {
  int d = Tableta(), h = Uno(2);
  bool entera = Uno(4) == 0, cortada = Uno(5) == 0, lugares = Uno(3) == 0, anyade = Uno(3) == 0;
  void run(const Piso&, Piso& p) const override {
    CopiaPiso c = p.disp[d].copia[h];
    if (lugares) PorSusLugares(c);
    int total = 0;
    bool una = false;
    for (auto& l : c.lineas) {
      if (!entera) l.cantidad = !una && l.cantidad > 0 ? 1 : 0;
      una |= l.cantidad > 0;
      total += 2 * l.cantidad;
    }
    // A dish the device adds at its end as it collects the table whole: of the first article the
    // copy has no line of, numbered after its lines, at a moment of its own.
    if (entera && anyade && c.numero != 0) {
      int num = -1;
      for (const auto& l : c.lineas) num = std::max(num, l.num);
      for (const char* a : {"AGUA", "CAFE", "FLAN", "COLA", "CANA"}) {
        if (std::any_of(c.lineas.begin(), c.lineas.end(), [&](const LineaPiso& l) { return l.articulo == a; }))
          continue;
        char hora[16];
        ++p.horas;
        std::snprintf(hora, sizeof hora, "13:%02d:%02d", p.horas / 60 % 60, p.horas % 60);
        c.lineas.push_back({num + 1, a, 1, 0, hora});
        una = true;
        total += 2;
        break;
      }
    }
    if (!una) return;
    const std::string doc = Piso::Documento(c, GuidDe(p, c.numero), R"("F":)" + std::to_string(total));
    p.PasoCortado(Piso::Llamada::De(entera ? TipoPiso::Entera : TipoPiso::Parte, d, c.numero, c,
                                    LlamadaPiso(p, d, "CobrarTicketJSON",
                                                doc + ",0," + (entera ? "0" : "1") + R"(,0,"M01","")", 1)),
                  cortada);
  }
  void show(std::ostream& os) const override {
    os << (entera ? "collect " : "part ") << d << " " << h << (lugares ? " by places" : "")
       << (entera && anyade ? " with a dish of its own" : "") << (cortada ? " cut" : "");
  }
};

// The table at place `h` merged into the table at the other place.
struct PisoAgrupar : PuertaPiso {
  int d = Tableta(), h = Uno(2);
  bool cortada = Uno(5) == 0;
  void run(const Piso&, Piso& p) const override {
    const int origen = p.hueco[h], destino = p.hueco[1 - h];
    Piso::Llamada ll = Piso::Llamada::De(
        TipoPiso::Agrupar, d, origen, {},
        LlamadaPiso(p, d, "AgruparTickets",
                    VistaMesa::Documento("M01", {}, "\"a\":" + std::to_string(origen)) + "," +
                        VistaMesa::Documento("M02", {}, "\"a\":" + std::to_string(destino)) + ",\"\"",
                    0));
    ll.otra = destino;
    p.PasoCortado(ll, cortada);
  }
  void show(std::ostream& os) const override { os << "merge " << d << " " << h << (cortada ? " cut" : ""); }
};

// The table at place `h` cancelled.
struct PisoAnular : PuertaPiso {
  int d = Tableta(), h = Uno(2);
  bool cortada = Uno(5) == 0;
  void run(const Piso&, Piso& p) const override {
    const int n = p.hueco[h];
    p.PasoCortado(Piso::Llamada::De(TipoPiso::Anular, d, n, {},
                                    LlamadaPiso(p, d, "AnularTicketAparcado",
                                                VistaMesa::Documento("M01", {}, "\"a\":" + std::to_string(n)) + ",\"\"",
                                                0)),
                  cortada);
  }
  void show(std::ostream& os) const override { os << "cancel " << d << " " << h << (cortada ? " cut" : ""); }
};

// The bill printed from the device's copy, parked after it or not.
struct PisoCuenta : PuertaPiso {
  int d = Tableta(), h = Uno(2);
  bool aparcar = Uno(2) == 0;
  void run(const Piso&, Piso& p) const override {
    const CopiaPiso c = p.disp[d].copia[h];
    if (c.numero == 0) return;
    const std::string doc = Piso::Documento(c, GuidDe(p, c.numero), R"("F":0)");
    p.Paso(Piso::Llamada::De(aparcar ? TipoPiso::CuentaAparcada : TipoPiso::Cuenta, d, c.numero, c,
                             LlamadaPiso(p, d, "ImprimirCuentaJSON", doc + "," + (aparcar ? "1" : "0") + ",\"\"", 1)));
  }
  void show(std::ostream& os) const override { os << "bill " << d << " " << h << (aparcar ? " parked" : ""); }
};

// A new table at a place whose table left.
struct PisoAbrir : PuertaPiso {
  int d = Tableta(), h = Uno(2);
  bool conHueco = Uno(2) == 0;
  void run(const Piso&, Piso& p) const override {
    if (!p.mesas[p.hueco[h]].Fuera()) return;
    p.Abrir(d, h, conHueco);
    ++p.pasos;
  }
  void show(std::ostream& os) const override { os << "open " << d << " " << h << (conHueco ? " with a gap" : ""); }
};

// Its reply lost, a device asks the same again: the last call right after it, before anything
// else; or a call `atras` calls before the last, after other calls, restarts, new sessions or the
// store put aside.
struct PisoRepetir : PuertaPiso {
  int atras = Uno(3) == 0 ? 0 : Uno(6);
  void run(const Piso&, Piso& p) const override {
    if (atras == 0 && p.ultima.hacer && p.ultima.paso == p.pasos - 1)
      return p.Paso(p.ultima, Piso::Repeticion::Seguida);
    if (p.hechas.size() <= static_cast<size_t>(atras)) return;
    p.Paso(p.hechas[p.hechas.size() - 1 - atras], Piso::Repeticion::Despues);
  }
  void show(std::ostream& os) const override {
    if (atras == 0) os << "repeat";
    else os << "repeat the call " << atras << " before the last";
  }
};

// The latest part of the bill asked again by its device, however many calls came after it: the
// part is answered as first while it is that device's last write on its table, whatever the other
// devices wrote since; else it is judged as a new call.
struct PisoRepetirParte : PuertaPiso {
  void run(const Piso&, Piso& p) const override {
    for (size_t k = p.hechas.size(); k-- > 0;)
      if (p.hechas[k].tipo == TipoPiso::Parte) return p.Paso(p.hechas[k], Piso::Repeticion::Despues);
  }
  void show(std::ostream& os) const override { os << "repeat the last part"; }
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

// Seeded random sequences of four tablets (one whose login names no device) taking, parking,
// sending, moving, billing, collecting (parts and whole), merging and cancelling two tables,
// opening new ones where they left, writing copies they kept from earlier, writes cut between
// their note and their commit, repeating calls whose reply was lost (right after, or after other
// calls, restarts and the store put aside), logging in again and living
// through real stops and starts of the service, its store put aside among them. Each call's
// answer is predicted by the model (Piso::Prever) before it is made, and the floor is checked
// against the model after it (Piso::Paso). The suite runs a fixed seed and short sequences;
// RC_PARAMS runs longer ones.
TEST_F(VistaMesa, TheFloorsDoorsFollowTheModelOfWhatEachDeviceSaw) {
  ClienteDispositivo tercera{0}, sinId{0};
  // A call cut after its notes were written (Piso::PasoCortado): while CAMBIO_CORTADO has a row, a
  // commit of a transaction that wrote or removed a parked ticket's header fails, as a kill
  // between the two stops it.
  const auto corte = [this] {
    Ejecutar(
        "CREATE TABLE CAMBIO_CORTADO (X INTEGER);"
        "CREATE EXCEPTION E_CAMBIO_CORTADO 'cambio cortado';"
        "SET TERM ^ ;"
        "CREATE TRIGGER CORTE_APARCADO FOR TICKET_APARCADO AFTER UPDATE OR DELETE AS BEGIN "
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
        for (int h = 0; h < 2; ++h) piso.Abrir(0, h, h == 1);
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
                             PisoRepetir, PisoRepetir, PisoRepetirParte, PisoReiniciar, PisoSesionNueva, PisoImpresoras,
                             PisoImpresoras>());
      },
      testing_support::ParametrosFijos(20, 40, 8908));
}

}  // namespace
