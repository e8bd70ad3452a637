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
  using MesaPrueba::Llamar;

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
      {"the tablet that parked it drops a line it added and never sent", {}, false, {{"CANA", 1, 2}},
       "CANA|1|N"},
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
