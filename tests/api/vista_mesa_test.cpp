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

  struct Tableta {
    ClienteDispositivo* cliente;
    std::string login;
    std::string id;
  };
  Tableta Primera() { return {&tablet, "ana", "tab1"}; }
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
         ASSERT_EQ(f.Llamar("AparcarTicketJSON",
                            ConHora(Documento("M01", {{"CANA", 1, 2}, {"AGUA", 1, 1.5}}, Cabecera(n, g, R"("F":0)"))) +
                                ",\"\"")
                       .error(0),
                   "");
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
#include <sstream>

#include <rapidcheck.h>
#include <rapidcheck/state.h>

namespace {

// The floor as three tablets of Ana's work it: two tables, each device's copy of each (what it was
// last handed or left) and an older copy it kept, and the version of each table the model counts.
struct Piso {
  VistaMesa* f;
  std::vector<VistaMesa::Tableta> tabs;
  struct Mesa {
    int numero = 0;
    std::string guid;
    int version = 0;
  };
  struct Copia {
    std::string mesa = "M01";
    std::vector<VistaMesa::Linea> lineas;
  };
  struct Dispositivo {
    std::map<int, int> vista;  // table -> version last seen
    std::map<int, Copia> copia, guardada;
  };
  Mesa mesas[2];
  Dispositivo disp[3];
  std::function<std::string()> ultima;  // the last call, to repeat as if its reply was lost
  int ultimaD = 0, ultimaT = 0;
  bool ultimaCobro = false;

  std::vector<VistaMesa::Linea> Guardadas(int t) {
    std::vector<VistaMesa::Linea> l;
    std::stringstream filas(f->Filas("SELECT ARTICULO_, CAST(CANTIDAD AS INTEGER) FROM LINEAVENTA_APARCADO WHERE TICKET_ = " +
                                     std::to_string(mesas[t].numero) + " ORDER BY NUM_LIN"));
    for (std::string fila; std::getline(filas, fila, ';');)
      if (const size_t b = fila.find('|'); b != std::string::npos)
        l.push_back({fila.substr(0, b), static_cast<double>(std::stoi(fila.substr(b + 1))), 2});
    return l;
  }
  Copia Tal(int t) {
    return {f->Filas("SELECT LOCALIZADOR FROM TICKET_APARCADO WHERE TICKET_ = " + std::to_string(mesas[t].numero)),
            Guardadas(t)};
  }
  // What a refused call must leave as it was: the tables' rows and the sales.
  std::string Foto() {
    return f->Filas("SELECT TICKET_, LOCALIZADOR FROM TICKET_APARCADO ORDER BY 1") + "/" +
           f->Filas("SELECT TICKET_, NUM_LIN, ARTICULO_, CANTIDAD FROM LINEAVENTA_APARCADO ORDER BY 1, 2") + "/" +
           f->Filas("SELECT ARTICULO_, CANTIDAD FROM LINEAVENTA ORDER BY 1, 2");
  }
  std::string Vendido() { return f->Filas("SELECT ARTICULO_, CAST(SUM(CANTIDAD) AS INTEGER) FROM LINEAVENTA GROUP BY 1 ORDER BY 1"); }

  // Runs `llamada` (its error text) for device `d` on table `t` and checks what must hold: a
  // refused call wrote nothing; a park, send or move sells nothing and, accepted, came from a
  // device that saw the table as it stood; a collection neither adds nor loses a unit.
  void Paso(int d, int t, bool cobro, bool copiaDelDispositivo, std::function<std::string()> llamada) {
    const std::string antes = Foto(), vendido = Vendido(), unidades = f->Unidades();
    const bool alDia = disp[d].vista.count(t) && disp[d].vista[t] == mesas[t].version;
    const std::string error = llamada();
    ultima = llamada;
    ultimaD = d;
    ultimaT = t;
    ultimaCobro = cobro;
    if (!error.empty()) {
      RC_ASSERT(Foto() == antes);
      return;
    }
    if (cobro) {
      RC_ASSERT(f->Unidades() == unidades);
    } else {
      RC_ASSERT(Vendido() == vendido);
      // A device the service never handed the table meets the rules that hold without a record.
      if (copiaDelDispositivo && Foto() != antes && disp[d].vista.count(t)) RC_ASSERT(alDia);
    }
    if (Foto() == antes) return;
    ++mesas[t].version;
    if (alDia || !cobro) {
      disp[d].vista[t] = mesas[t].version;
      disp[d].copia[t] = Tal(t);
    }
  }
};

using PuertaPiso = rc::state::Command<Piso, Piso>;

struct TomarMesa : PuertaPiso {
  int d = *rc::gen::inRange(0, 3), t = *rc::gen::inRange(0, 2);
  void run(const Piso&, Piso& p) const override {
    const std::string antes = p.Foto();
    const std::string error = p.f->Tomar(p.tabs[d], p.mesas[t].numero);
    RC_ASSERT(p.Foto() == antes);
    if (!error.empty()) return;
    p.disp[d].guardada[t] = p.disp[d].copia[t];
    p.disp[d].copia[t] = p.Tal(t);
    p.disp[d].vista[t] = p.mesas[t].version;
  }
  void show(std::ostream& os) const override { os << "take " << d << " " << t; }
};

// A park (0), send (1) or move (2) of the device's copy as it has it, with a line added, with its
// last line left out, or of an older copy it kept.
struct EscribirCopia : PuertaPiso {
  int d = *rc::gen::inRange(0, 3), t = *rc::gen::inRange(0, 2), puerta = *rc::gen::inRange(0, 3),
      forma = *rc::gen::inRange(0, 4);
  void run(const Piso&, Piso& p) const override {
    Piso::Copia c = forma == 3 ? p.disp[d].guardada[t] : p.disp[d].copia[t];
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
    const Piso::Mesa m = p.mesas[t];
    const VistaMesa::Tableta tab = p.tabs[d];
    VistaMesa* f = p.f;
    const int pu = puerta;
    p.Paso(d, t, false, true, [=] {
      const std::string doc = VistaMesa::ConHora(VistaMesa::Documento(
          c.mesa, c.lineas, VistaMesa::Cabecera(m.numero, m.guid, pu == 1 ? R"("ap":"S")" : R"("F":0)")));
      if (pu == 0) return f->Llamar(*tab.cliente, tab.login, tab.id, "AparcarTicketJSON", doc + ",\"\"").error(0);
      if (pu == 1) return f->Llamar(*tab.cliente, tab.login, tab.id, "EnviarComandaV5JSON", doc + ",\"\"").error();
      return f->Llamar(*tab.cliente, tab.login, tab.id, "CambiarLocalizadorTicketAparcado", doc + ",\"\"").error(1);
    });
  }
  void show(std::ostream& os) const override {
    os << "write " << d << " " << t << " door " << puerta << " form " << forma;
  }
};

// One unit of the first line the device's copy still owes, as a part; or its copy whole.
struct Cobrar : PuertaPiso {
  int d = *rc::gen::inRange(0, 3), t = *rc::gen::inRange(0, 2);
  bool entera = *rc::gen::inRange(0, 4) == 0;
  void run(const Piso&, Piso& p) const override {
    std::vector<VistaMesa::Linea> lineas = p.disp[d].copia[t].lineas;
    double total = 0;
    bool una = false;
    for (auto& l : lineas) {
      if (!entera) l.cantidad = !una && l.cantidad > 0 ? 1 : 0;
      una |= l.cantidad > 0;
      total += l.cantidad * l.precio;
    }
    RC_PRE(una);
    const Piso::Mesa m = p.mesas[t];
    const VistaMesa::Tableta tab = p.tabs[d];
    VistaMesa* f = p.f;
    const std::string mesa = p.disp[d].copia[t].mesa;
    const bool e = entera;
    p.Paso(d, t, true, true, [=] {
      const std::string doc = VistaMesa::ConHora(
          VistaMesa::Documento(mesa, lineas, VistaMesa::Cabecera(m.numero, m.guid, R"("F":)" + FormatNumber(total))));
      return f->Llamar(*tab.cliente, tab.login, tab.id, "CobrarTicketJSON",
                       doc + ",0," + (e ? "0" : "1") + R"(,0,"M01","")")
          .error();
    });
  }
  void show(std::ostream& os) const override { os << (entera ? "collect " : "part ") << d << " " << t; }
};

struct Repetir : PuertaPiso {
  void checkPreconditions(const Piso& p) const override { RC_PRE(static_cast<bool>(p.ultima)); }
  void run(const Piso&, Piso& p) const override {
    const auto ultima = p.ultima;
    p.Paso(p.ultimaD, p.ultimaT, p.ultimaCobro, true, ultima);
  }
  void show(std::ostream& os) const override { os << "repeat"; }
};

// Seeded random sequences of three tablets taking, parking, sending, moving and collecting two
// tables (parts and whole), writing copies they kept from earlier and repeating calls whose reply
// was lost, each step checked against the model: a refused call wrote nothing, a copy written
// came from a device that saw the table as it stood, and no unit is added or lost by a
// collection nor sold by a park, send or move. The suite runs a fixed seed and short sequences;
// RC_PARAMS runs longer ones.
TEST_F(VistaMesa, TheFloorsDoorsFollowTheModelOfWhatEachDeviceSaw) {
  ClienteDispositivo tercera = Cliente();
  Entrar(tercera, "ana", "ana1", "tab4");
  int vuelta = 0;
  testing_support::ComprobarGenerado(
      [&] {
        Piso piso;
        piso.f = this;
        piso.tabs = {Primera(), Segunda(), {&tercera, "ana", "tab4"}};
        ++vuelta;
        for (int t = 0; t < 2; ++t) {
          piso.mesas[t].guid = "g-piso-" + std::to_string(vuelta) + "-" + std::to_string(t);
          piso.mesas[t].numero = Nueva(Primera(), {{"CANA", 2, 2}, {"COLA", 1, 2}}, piso.mesas[t].guid);
          piso.disp[0].vista[t] = 0;
          piso.disp[0].copia[t] = piso.disp[0].guardada[t] = piso.Tal(t);
        }
        Piso modelo;
        rc::state::check(modelo, piso, rc::state::gen::execOneOfWithArgs<TomarMesa, EscribirCopia, Cobrar, Repetir>());
      },
      testing_support::ParametrosFijos(12, 40, 8908));
}

}  // namespace
