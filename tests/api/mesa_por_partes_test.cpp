// Over a real socket: a table whose bill is paid in parts. The parked table is the record of what
// it still owes: each part takes its units off it in the collection that stores the part, and the
// table leaves its place only when nothing is left. A part asking more than the table owes, or
// naming a table that is no longer parked, is refused; a part asked for again after a lost reply
// is told apart from another part by what the table still owes and by how it was paid.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "api/mesa_prueba.h"
#include "platform/rest/json_text.h"
#include "tickets/ticket.h"

using testing_support::ClienteDispositivo;
using testing_support::MesaPrueba;

namespace {

class MesaPorPartes : public MesaPrueba {
 protected:
  void SetUp() override {
    MesaPrueba::SetUp();
    otro = Cliente();
    Entrar(otro, "luis", "luis2", "tab2");
  }

  // The reply of CobrarTicketJSON as "<series/number or blank>|<error>", asked by `login` on
  // device `c` (tablet `id`).
  std::string Cobrar(ClienteDispositivo& c, const std::string& login, const std::string& id,
                     const std::string& documento, int dividido) {
    auto r = Llamar(c, login, id, "CobrarTicketJSON", documento + ",0," + std::to_string(dividido) + R"(,0,"M01","")");
    if (r.status != 200) return r.body;
    return std::string(r.result()[0]["O"].GetString()) + "|" + r.error();
  }
  // Asked by Ana on her tablet.
  std::string Cobrar(const std::string& documento, int dividido = 1) {
    return Cobrar(tablet, "ana", "tab1", documento, dividido);
  }
  // What parked ticket `numero` still holds: "<article>|<quantity>;..." in its order, "" when
  // it is no longer parked.
  std::string Queda(int numero) {
    return Filas("SELECT L.ARTICULO_, CAST(L.CANTIDAD AS INTEGER) FROM LINEAVENTA_APARCADO L WHERE L.TICKET_ = " +
                 std::to_string(numero) + " ORDER BY L.NUM_LIN");
  }
  // The units of each article sold by every final ticket: "<article>|<units>;...".
  std::string Vendido() {
    return Filas("SELECT ARTICULO_, CAST(SUM(CANTIDAD) AS INTEGER) FROM LINEAVENTA GROUP BY ARTICULO_ ORDER BY 1");
  }
  int Stock(const std::string& articulo) {
    return Contar("SELECT CAST(STOCK AS INTEGER) FROM ARTALMACEN WHERE ALMACEN_ = '001' AND ARTICULO_ = '" + articulo +
                  "'");
  }
  // The header of a copy of parked ticket `numero` (GUID `guid`) with `pago`.
  static std::string Mesa(int numero, const std::string& guid, const std::string& pago) {
    return R"("v":"S","w":)" + std::to_string(numero) + R"(,"x":1,"y":1,"ID":")" + guid + R"(",)" + pago;
  }
  // Units per article sold by the final documents plus those still parked.
  std::map<std::string, int> Unidades() {
    std::map<std::string, int> hay;
    for (const char* sql : {"SELECT ARTICULO_, CAST(SUM(CANTIDAD) AS INTEGER) FROM LINEAVENTA GROUP BY 1",
                            "SELECT ARTICULO_, CAST(SUM(CANTIDAD) AS INTEGER) FROM LINEAFACTURA GROUP BY 1",
                            "SELECT ARTICULO_, CAST(SUM(CANTIDAD) AS INTEGER) FROM LINEAVENTA_APARCADO GROUP BY 1"}) {
      const std::string filas = Filas(sql);
      for (size_t p = 0; p < filas.size();) {
        const size_t fin = std::min(filas.find(';', p), filas.size()), barra = filas.find('|', p);
        if (barra < fin) hay[filas.substr(p, barra - p)] += std::stoi(filas.substr(barra + 1, fin - barra - 1));
        p = fin + 1;
      }
    }
    return hay;
  }

  ClienteDispositivo otro{0};  // Luis's tablet
};

// Each row is one table and the parts its diners pay, one after the other, from whichever
// device: every part is stored, takes its units off the parked table, and the table stays parked
// with what is left until the last unit is paid.
TEST_F(MesaPorPartes, EachPartTakesItsUnitsOffTheTableUntilNothingIsLeft) {
  struct Parte {
    bool deLuis;  // collected by Luis on his tablet, else by Ana on hers
    std::vector<Linea> lineas;
    const char* pago;
    const char* queda;  // what the parked table holds after it
  };
  const struct {
    const char* como;
    std::vector<Linea> mesa;
    std::vector<Parte> partes;
  } casos[] = {
      {"three beers on one line paid one, then two",
       {{"CANA", 3, 2}},
       {{false, {{"CANA", 1, 2}}, R"("F":2)", "CANA|2"}, {false, {{"CANA", 2, 2}}, R"("F":4)", ""}}},
      {"Luis collects the beer of Ana's table; her two entrecots stay on it",
       {{"ENTRECOT", 2, 18}, {"CANA", 1, 2}},
       {{true, {{"ENTRECOT", 0, 18}, {"CANA", 1, 2}}, R"("F":2)", "ENTRECOT|2;CANA|0"},
        {false, {{"ENTRECOT", 2, 18}, {"CANA", 0, 2}}, R"("H":36)", ""}}},
      {"one entrecot at a time, by two waiters",
       {{"ENTRECOT", 2, 18}, {"CANA", 1, 2}},
       {{false, {{"ENTRECOT", 1, 18}, {"CANA", 0, 2}}, R"("F":18)", "ENTRECOT|1;CANA|1"},
        {true, {{"ENTRECOT", 1, 18}, {"CANA", 1, 2}}, R"("F":20)", ""}}},
  };
  int mesa = 10, numero = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.como);
    ++mesa;
    const std::string guid = "g-" + std::to_string(mesa);
    Aparcado(mesa, "M01", c.mesa, true, guid);
    for (const Parte& p : c.partes) {
      const std::string documento = Documento("M01", p.lineas, Mesa(mesa, guid, p.pago));
      const std::string r = p.deLuis ? Cobrar(otro, "luis", "tab2", documento, 1) : Cobrar(documento);
      EXPECT_EQ(r, "1/" + std::to_string(++numero) + "|");
      EXPECT_EQ(Queda(mesa), p.queda);
      if (*p.queda) {
        EXPECT_EQ(Contar("SELECT COUNT(*) FROM COMANDA WHERE TICKET_APARCADO = " + std::to_string(mesa)), 1)
            << "the kitchen order stays with the table while something is owed";
      }
    }
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO WHERE TICKET_ = " + std::to_string(mesa)), 0);
  }
  EXPECT_EQ(Vendido(), "CANA|5;ENTRECOT|4");
  EXPECT_EQ(Stock("CANA"), 43);
}

// Ana's tablet raises the beers of table 7 from 1 to 3 and sends it; Luis's tablet, still
// holding the copy of one beer, collects that beer as one diner's part. The part is a sale of
// one beer; the two beers and the cola it never saw stay on the table and are collected after.
TEST_F(MesaPorPartes, AnOlderPartThatAsksLessLeavesTheRestOnTheTable) {
  Aparcado(7, "M01", {{"CANA", 1, 2}, {"COLA", 1, 2.5}}, true, "g7");
  ASSERT_EQ(Llamar("AparcarYRecuperarTicketJSON", R"({"D":[]},1,7,1,1,"",0,0,0,"")").error(), "");
  ASSERT_EQ(Llamar("EnviarComandaV5JSON",
                   Documento("M01", {{"CANA", 3, 2}, {"COLA", 1, 2.5}}, Mesa(7, "g7", R"("ap":"S")")) + ",\"\"")
                .error(),
            "");
  EXPECT_EQ(Cobrar(otro, "luis", "tab2", Documento("M01", {{"CANA", 1, 2}, {"COLA", 0, 2.5}}, Mesa(7, "g7", R"("F":2)")),
                   1),
            "1/1|");
  EXPECT_EQ(Queda(7), "CANA|2;COLA|1");
  // A part for more beers than are left is refused, and the table stays as it is.
  EXPECT_EQ(Cobrar(otro, "luis", "tab2", Documento("M01", {{"CANA", 3, 2}, {"COLA", 0, 2.5}}, Mesa(7, "g7", R"("F":6)")),
                   1),
            " |la mesa ha cambiado: recupérela de nuevo");
  EXPECT_EQ(Queda(7), "CANA|2;COLA|1");
  // The rest, collected whole.
  EXPECT_EQ(Cobrar(Documento("M01", {{"CANA", 2, 2}, {"COLA", 1, 2.5}}, Mesa(7, "g7", R"("F":6.5)")), 0), "1/2|");
  EXPECT_EQ(Queda(7), "");
  EXPECT_EQ(Vendido(), "CANA|3;COLA|1");
  EXPECT_EQ(Filas("SELECT IMPORTETOTAL FROM TICKET ORDER BY TICKET_"), "2;6.5");
}

// Two diners each pay one of the two beers of one line, one in cash and one by card: two sales.
// Each asked for again after its reply was lost answers its own ticket, once the table owes
// nothing more. A bill never parked has no table to count on: the same line paid again otherwise
// is refused, never answered with the other part's number.
TEST_F(MesaPorPartes, EqualPartsPaidInCashAndByCardAreTwoSales) {
  Aparcado(7, "M01", {{"CANA", 2, 2}}, true, "g7");
  const std::string enEfectivo = Documento("M01", {{"CANA", 1, 2}}, Mesa(7, "g7", R"("F":2)"));
  const std::string conTarjeta = Documento("M01", {{"CANA", 1, 2}}, Mesa(7, "g7", R"("H":2)"));
  EXPECT_EQ(Cobrar(enEfectivo), "1/1|");
  EXPECT_EQ(Cobrar(conTarjeta), "1/2|");
  EXPECT_EQ(Cobrar(conTarjeta), "1/2|");
  EXPECT_EQ(Cobrar(enEfectivo), "1/1|");
  EXPECT_EQ(Filas("SELECT TICKET_, CONTADO, TARJETA FROM TICKET ORDER BY TICKET_"), "1|2|0;2|0|2");
  EXPECT_EQ(Stock("CANA"), 46);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM LOG"), 2) << "one sale in the operation log per part";

  const std::string barra = R"("ID":"g-barra",)";
  EXPECT_EQ(Cobrar(Documento("M01", {{"CANA", 1, 2}}, barra + R"("F":2)")), "1/3|");
  EXPECT_EQ(Cobrar(Documento("M01", {{"CANA", 1, 2}}, barra + R"("H":2)")),
            " |La línea 1 (CANA) de este ticket ya se ha cobrado en el ticket 1/3: no se puede cobrar otra vez.");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET"), 3);
}

// After one diner's part, the rest of table 7 is parked again, or sent to the kitchen with a
// flan, by a device that took the table back: the rest is collected, every unit once.
TEST_F(MesaPorPartes, TheRestParkedAgainAfterAPartIsCollected) {
  const struct {
    const char* como;
    const char* metodo;
    std::vector<Linea> resto;  // the device's copy parked again
    const char* quedaAparcado;
  } casos[] = {
      {"parked again as the device took it back", "AparcarTicketJSON", {{"CANA", 0, 2}, {"CAFE", 1, 1.3}},
       "CANA|0;CAFE|1"},
      {"parked again without the line paid, which stays at 0", "AparcarTicketJSON", {{"CAFE", 1, 1.3}},
       "CANA|0;CAFE|1"},
      {"sent to the kitchen with a flan", "EnviarComandaV5JSON", {{"CANA", 0, 2}, {"CAFE", 1, 1.3}, {"FLAN", 1, 4.5}},
       "CANA|0;CAFE|1;FLAN|1"},
  };
  int mesa = 10;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.como);
    working->Exec("DELETE FROM LINEAVENTA; DELETE FROM TICKET;");
    const std::string guid = "g-" + std::to_string(++mesa);
    Aparcado(mesa, "M01", {{"CANA", 2, 2}, {"CAFE", 1, 1.3}}, true, guid);
    ASSERT_EQ(Cobrar(Documento("M01", {{"CANA", 2, 2}, {"CAFE", 0, 1.3}}, Mesa(mesa, guid, R"("F":4)"))).substr(0, 2),
              "1/");
    ASSERT_EQ(Llamar("AparcarYRecuperarTicketJSON",
                     R"({"D":[]},1,)" + std::to_string(mesa) + R"(,1,1,"",0,0,0,"")")
                  .error(),
              "");
    const std::string extra = std::string(c.metodo) == "EnviarComandaV5JSON" ? R"("ap":"S")" : R"("F":0)";
    auto aparcado = Llamar(c.metodo, Documento("M01", c.resto, Mesa(mesa, guid, extra)) + ",\"\"");
    ASSERT_EQ(std::string(c.metodo) == "AparcarTicketJSON" ? aparcado.error(0) : aparcado.error(), "");
    ASSERT_EQ(Queda(mesa), c.quedaAparcado);
    // Each remaining line paid by a part of its own, as the device now numbers the table.
    for (size_t i = 0; i < c.resto.size(); ++i) {
      if (c.resto[i].cantidad == 0) continue;
      std::vector<Linea> parte = c.resto;
      for (size_t k = 0; k < parte.size(); ++k)
        if (k != i) parte[k].cantidad = 0;
      const std::string pago = R"("F":)" + FormatNumber(parte[i].cantidad * parte[i].precio);
      const std::string r = Cobrar(Documento("M01", parte, Mesa(mesa, guid, pago)));
      EXPECT_TRUE(r.rfind("1/", 0) == 0 && r.back() == '|') << parte[i].articulo << ": " << r;
    }
    EXPECT_EQ(Queda(mesa), "");
    EXPECT_EQ(Filas("SELECT ARTICULO_, CAST(SUM(CANTIDAD) AS INTEGER) FROM LINEAVENTA GROUP BY ARTICULO_ ORDER BY 1"),
              c.resto.size() == 3 ? "CAFE|1;CANA|2;FLAN|1" : "CAFE|1;CANA|2");
  }
  EXPECT_EQ(Stock("CANA"), 48 - 6);
  EXPECT_EQ(Stock("CAFE"), 48 - 3);
}

// Luis's tablet keeps its copy of table 7 while Ana's merges table 7 into table 8: a part of
// the old table 7 is refused, saying where the table went, and so is parking its copy again; the
// beer is sold once, with table 8. Once table 8 is collected, its key names a table collected.
TEST_F(MesaPorPartes, APartOfATableMergedIntoAnotherIsRefused) {
  Aparcado(7, "M01", {{"CANA", 1, 2}, {"COLA", 1, 2.5}}, true, "g7");
  Aparcado(8, "M02", {{"AGUA", 1, 1.5}}, true, "g8");
  ASSERT_EQ(Llamar("AgruparTickets", Documento("M01", {}, R"("a":7)") + "," + Documento("M02", {}, R"("a":8)") + ",\"\"")
                .error(0),
            "");
  const std::string gone = "El ticket aparcado 1/7 ya no está en la mesa: ";
  EXPECT_EQ(Cobrar(otro, "luis", "tab2", Documento("M01", {{"CANA", 1, 2}, {"COLA", 0, 2.5}}, Mesa(7, "g7", R"("F":2)")),
                   1),
            " |" + gone + "la mesa se ha agrupado en la mesa M02 (ticket aparcado 1/8).");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET"), 0);
  EXPECT_EQ(Cobrar(Documento("M02", {{"AGUA", 1, 1.5}, {"CANA", 1, 2}, {"COLA", 1, 2.5}}, Mesa(8, "g8", R"("F":6)")), 0),
            "1/1|");
  EXPECT_EQ(Vendido(), "AGUA|1;CANA|1;COLA|1");
  EXPECT_EQ(Stock("CANA"), 47);

  // Parking again a copy of a table that is gone says what became of it.
  auto r = Llamar(otro, "luis", "tab2", "AparcarTicketJSON",
                  Documento("M02", {{"AGUA", 1, 1.5}}, Mesa(8, "g8", R"("F":0)")) + ",\"\"");
  EXPECT_EQ(r.error(0), "El ticket aparcado 1/8 ya no está en la mesa: la mesa ya se ha "
                        "cobrado (el ticket 1/1) y no queda nada por cobrar.");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO"), 0);
}

}  // namespace

namespace {

// Ana's and Luis's tablets collect the two parts of one table at the same moment, round after
// round, each part sometimes asked twice after a lost reply: both parts are stored once each,
// the table goes with its last unit, the series has no gap and the stock moves once per unit.
TEST_F(MesaPorPartes, TwoDevicesPayingTwoPartsAtOnceStoreBothAndLeaveNothing) {
  constexpr int kVueltas = 5;
  for (int vuelta = 0; vuelta < kVueltas; ++vuelta) {
    SCOPED_TRACE(vuelta);
    const int mesa = 30 + vuelta;
    const std::string guid = "g-vuelta-" + std::to_string(vuelta);
    Aparcado(mesa, "M01", {{"CANA", 3, 2}, {"CAFE", 1, 1.3}}, true, guid);
    const std::string suya = Documento("M01", {{"CANA", 2, 2}, {"CAFE", 0, 1.3}}, Mesa(mesa, guid, R"("F":4)"));
    const std::string mia = Documento("M01", {{"CANA", 1, 2}, {"CAFE", 1, 1.3}}, Mesa(mesa, guid, R"("H":3.3)"));
    std::string deLuis, deAna;
    std::thread luis([&] { deLuis = Cobrar(otro, "luis", "tab2", suya, 1); });
    deAna = Cobrar(mia);
    luis.join();
    EXPECT_EQ(deLuis.back(), '|') << deLuis;
    EXPECT_EQ(deAna.back(), '|') << deAna;
    EXPECT_NE(deLuis, deAna);
    // Both replies were lost: each part is asked for again and answers its own ticket.
    EXPECT_EQ(Cobrar(otro, "luis", "tab2", suya, 1), deLuis);
    EXPECT_EQ(Cobrar(mia), deAna);
    EXPECT_EQ(Queda(mesa), "");
  }
  EXPECT_EQ(Filas("SELECT COUNT(*), MIN(TICKET_), MAX(TICKET_) FROM TICKET"), "10|1|10");
  EXPECT_EQ(Contar("SELECT SIGUIENTETICKET FROM SERIE WHERE SERIE_ = 1"), 11);
  EXPECT_EQ(Vendido(), "CAFE|5;CANA|15");
  EXPECT_EQ(Stock("CANA"), 48 - 15);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO"), 0);
}

// A part paid as a till invoice to a customer and a part paid as a ticket: each takes its units
// off the table; the invoice asked again answers the invoice.
TEST_F(MesaPorPartes, APartInvoicedToACustomerCountsAsAnyOther) {
  Aparcado(7, "M01", {{"CANA", 2, 2}, {"CAFE", 1, 1.3}}, true, "g7");
  const std::string factura =
      Documento("M01", {{"CANA", 1, 2}, {"CAFE", 1, 1.3}}, Mesa(7, "g7", R"("i":"3","F":3.3)"));
  auto facturar = [&] {
    auto r = Llamar("CobrarTicketJSON", factura + R"(,1,1,0,"M01","")");
    return std::string(r.result()[0]["O"].GetString()) + "|" + r.error();
  };
  EXPECT_EQ(facturar(), "1/1|");
  EXPECT_EQ(Queda(7), "CANA|1;CAFE|0");
  EXPECT_EQ(Cobrar(Documento("M01", {{"CANA", 1, 2}, {"CAFE", 0, 1.3}}, Mesa(7, "g7", R"("F":2)"))), "1/1|");
  EXPECT_EQ(Queda(7), "");
  EXPECT_EQ(facturar(), "1/1|");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM FACTURA"), 1);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET"), 1);
  EXPECT_EQ(Stock("CANA"), 46);
}

}  // namespace

namespace {

// Ana's second tablet took table 7 before a diner paid the two beers. Parking, sending or moving
// that copy as it is would put the two beers back on the table to be sold again: each is
// refused, and the table keeps only the coffee it owes. A waiter who raises a line nobody paid
// from still does.
TEST_F(MesaPorPartes, AnOlderCopyNeverPutsPaidUnitsBackOnTheTable) {
  Aparcado(7, "M01", {{"CANA", 2, 2}, {"CAFE", 1, 1.3}}, true, "g7");
  const std::vector<Linea> vieja = {{"CANA", 2, 2}, {"CAFE", 1, 1.3}};
  ClienteDispositivo segunda = Cliente();
  Entrar(segunda, "ana", "ana1", "tab3");
  ASSERT_EQ(Cobrar(Documento("M01", {{"CANA", 2, 2}, {"CAFE", 0, 1.3}}, Mesa(7, "g7", R"("F":4)"))), "1/1|");
  const struct {
    const char* como;
    const char* metodo;
    const char* extra;
    int indiceError;
  } casos[] = {
      {"parked", "AparcarTicketJSON", R"("F":0)", 0},
      {"sent to the kitchen", "EnviarComandaV5JSON", R"("ap":"S")", -1},
      {"moved to another table", "CambiarLocalizadorTicketAparcado", R"("F":0)", 1},
  };
  // The same copy naming no parked ticket, kept over the table of its GUID: the table it would
  // replace is the one the part was paid from.
  {
    SCOPED_TRACE("kept over the table by its GUID");
    auto r = Llamar(segunda, "ana", "tab3", "SincronizarTicketJSON",
                    Documento("M01", vieja, R"("ID":"g7","fe":1)") + ",1,\"\"");
    EXPECT_NE(r.error(1).find("la mesa ha cambiado"), std::string::npos) << r.body;
    EXPECT_EQ(Queda(7), "CANA|0;CAFE|1");
  }
  for (const auto& c : casos) {
    SCOPED_TRACE(c.como);
    auto r = Llamar(segunda, "ana", "tab3", c.metodo, Documento("M01", vieja, Mesa(7, "g7", c.extra)) + ",\"\"");
    EXPECT_NE((c.indiceError < 0 ? r.error() : r.error(c.indiceError)).find("la mesa ha cambiado"), std::string::npos)
        << r.body;
    EXPECT_EQ(Queda(7), "CANA|0;CAFE|1");
  }
  // Collected whole as it is, the copy would sell the beers again.
  EXPECT_EQ(Cobrar(segunda, "ana", "tab3", Documento("M01", vieja, Mesa(7, "g7", R"("F":5.3)")), 0),
            " |la mesa ha cambiado: recupérela de nuevo");
  EXPECT_EQ(Queda(7), "CANA|0;CAFE|1");
  // Two coffees instead of one: the coffee was never paid from, and the raise of the waiter who
  // took the table stands.
  ASSERT_EQ(Llamar("AparcarYRecuperarTicketJSON", R"({"D":[]},1,7,1,1,"",0,0,0,"")").error(), "");
  ASSERT_EQ(Llamar("AparcarTicketJSON", Documento("M01", {{"CANA", 0, 2}, {"CAFE", 2, 1.3}}, Mesa(7, "g7", R"("F":0)")) +
                                            ",\"\"")
                .error(0),
            "");
  EXPECT_EQ(Queda(7), "CANA|0;CAFE|2");
  EXPECT_EQ(Cobrar(Documento("M01", {{"CANA", 0, 2}, {"CAFE", 2, 1.3}}, Mesa(7, "g7", R"("F":2.6)")), 0), "1/2|");
  EXPECT_EQ(Vendido(), "CAFE|2;CANA|2");
}

}  // namespace

namespace {

// Table 7 sent to the kitchen through Ana's tablet, then one diner's part paid: what is left on
// the table keeps what was stored with it (the sent marks, the table's hold) and its total is what it still owes; a later send of the rest with a flan prints only the flan.
TEST_F(MesaPorPartes, WhatIsLeftKeepsItsSentMarksAndOwesItsTotal) {
  auto enviado = Llamar("EnviarComandaV5JSON",
                        ConHora(Documento("M01", {{"CANA", 2, 2}, {"CAFE", 1, 1.3}}, R"("ID":"g-cocina","ap":"S")")) +
                            ",\"\"");
  ASSERT_EQ(enviado.error(), "");
  const int mesa = Contar("SELECT TICKET_ FROM TICKET_APARCADO");
  const auto antes = Impresos();
  const std::string marcas = "SELECT COMANDAIMPRESA FROM LINEAVENTA_APARCADO ORDER BY NUM_LIN";
  ASSERT_EQ(Filas(marcas), "S;S");
  working->Exec("UPDATE TICKET_APARCADO SET VALIDADO = 'S'");
  ASSERT_EQ(Cobrar(Documento("M01", {{"CANA", 1, 2}, {"CAFE", 1, 1.3}}, Mesa(mesa, "g-cocina", R"("F":3.3)"))), "1/1|");
  EXPECT_EQ(Queda(mesa), "CANA|1;CAFE|0");
  EXPECT_EQ(Filas(marcas), "S;S");
  EXPECT_EQ(Filas("SELECT IMPORTETOTAL, VALIDADO FROM TICKET_APARCADO"), "2|S");
  working->Exec("UPDATE TICKET_APARCADO SET VALIDADO = 'N'");

  // The device's copy names each line by the moment it was added, as the table's.
  ASSERT_EQ(Llamar("EnviarComandaV5JSON", ConHora(Documento("M01", {{"CANA", 1, 2}, {"CAFE", 0, 1.3}, {"FLAN", 1, 4.5}},
                                                            Mesa(mesa, "g-cocina", R"("ap":"S")"))) +
                                              ",\"\"")
                .error(),
            "");
  EXPECT_EQ(Queda(mesa), "CANA|1;CAFE|0;FLAN|1");
  int nuevos = 0;
  for (const auto& [impresora, n] : Impresos()) nuevos += n;
  for (const auto& [impresora, n] : antes) nuevos -= n;
  EXPECT_EQ(nuevos, 1) << "one slip, for the flan";
}

}  // namespace

namespace {

// The bill of table 7 was made final (next action 9) and one diner paid his part with it. The
// rest is made final again for the other diner, and paid: each final ticket sells its own lines.
TEST_F(MesaPorPartes, TheRestOfAConsolidatedTableIsMadeFinalAgainAndPaid) {
  Aparcado(7, "M01", {{"AGUA", 1, 1.5}, {"JARRA", 1, 9.9}}, true, "g7");
  const std::string mesa = R"("v":"S","w":7,"x":1,"y":1,"ID":"g7")";
  auto consolidado = Llamar("SincronizarTicketJSON",
                            Documento("M01", {{"AGUA", 1, 1.5}, {"JARRA", 1, 9.9}}, mesa) + ",9,\"\"");
  ASSERT_EQ(consolidado.error(1), "");
  const std::string cabecera = mesa + R"(,"A":1,"B":1)";
  EXPECT_EQ(Cobrar(Documento("M01", {{"AGUA", 1, 1.5}, {"JARRA", 0, 9.9}}, cabecera + R"(,"F":1.5)")), "1/1|");
  EXPECT_EQ(Queda(7), "AGUA|0;JARRA|1");
  auto otraVez = Llamar("SincronizarTicketJSON",
                        Documento("M01", {{"AGUA", 0, 1.5}, {"JARRA", 1, 9.9}}, cabecera) + ",9,\"\"");
  EXPECT_EQ(otraVez.error(1), "");
  EXPECT_EQ(Cobrar(Documento("M01", {{"AGUA", 0, 1.5}, {"JARRA", 1, 9.9}}, cabecera + R"(,"F":9.9)"), 0), "1/2|");
  EXPECT_EQ(Queda(7), "");
  EXPECT_EQ(Filas("SELECT TICKET_, IMPORTETOTAL, CONTADO FROM TICKET ORDER BY TICKET_"), "1|1.5|1.5;2|9.9|9.9");
  EXPECT_EQ(Vendido(), "AGUA|1;JARRA|1");
}

// The bill of a table made final, then a part invoiced to a customer: the invoice is a document
// of its own and leaves the bill to the table, so the ticket that pays the rest is that bill and
// no final ticket holds units another document sold.
TEST_F(MesaPorPartes, APartInvoicedLeavesAConsolidatedTablesBillForTheRest) {
  Aparcado(9, "M01", {{"CANA", 2, 2}, {"CAFE", 1, 1.3}}, true, "g9");
  ASSERT_EQ(Llamar("SincronizarTicketJSON",
                   Documento("M01", {{"CANA", 2, 2}, {"CAFE", 1, 1.3}}, Mesa(9, "g9", R"("F":0)")) + ",9,\"\"")
                .error(1),
            "");
  ASSERT_EQ(Contar("SELECT TICKET_DEF FROM TICKET_APARCADO WHERE TICKET_ = 9"), 1);
  auto r = Llamar("CobrarTicketJSON",
                  Documento("M01", {{"CANA", 1, 2}, {"CAFE", 0, 1.3}}, Mesa(9, "g9", R"("i":"3","F":2)")) +
                      R"(,1,1,0,"M01","")");
  EXPECT_EQ(std::string(r.result()[0]["O"].GetString()) + "|" + r.error(), "1/1|");
  EXPECT_EQ(Filas("SELECT TICKET_DEF FROM TICKET_APARCADO WHERE TICKET_ = 9"), "1") << "the bill is still the table's";
  EXPECT_EQ(Cobrar(Documento("M01", {{"CANA", 1, 2}, {"CAFE", 1, 1.3}}, Mesa(9, "g9", R"("F":3.3)")), 0), "1/1|");
  EXPECT_EQ(Queda(9), "");
  EXPECT_EQ(Filas("SELECT TICKET_, CONTADO FROM TICKET"), "1|3.3");
  EXPECT_EQ(Vendido(), "CAFE|1;CANA|1") << "the tickets sell what the invoice did not";
}

// The bill of a table made final, and a part whose ticket carries no payment amount (a free
// water, nothing paid): that part is a sale all the same, and the rest, paid straight away or made
// final again first, is a ticket of its own that never overwrites it.
TEST_F(MesaPorPartes, APartThatPaysNothingOfAConsolidatedTableIsASaleOfItsOwn) {
  int mesa = 20, numero = 0;
  for (const bool finalOtraVez : {false, true}) {
    SCOPED_TRACE(finalOtraVez ? "the rest made final again" : "the rest paid straight away");
    ++mesa;
    const std::string guid = "g-" + std::to_string(mesa);
    Aparcado(mesa, "M01", {{"AGUA", 1, 0}, {"JARRA", 1, 9.9}}, true, guid);
    ASSERT_EQ(Llamar("SincronizarTicketJSON",
                     Documento("M01", {{"AGUA", 1, 0}, {"JARRA", 1, 9.9}}, Mesa(mesa, guid, R"("F":0)")) + ",9,\"\"")
                  .error(1),
              "");
    const int parte = ++numero;
    ASSERT_EQ(Contar("SELECT TICKET_DEF FROM TICKET_APARCADO WHERE TICKET_ = " + std::to_string(mesa)), parte);
    const std::string cabecera = Mesa(mesa, guid, R"("A":1,"B":)" + std::to_string(parte));
    EXPECT_EQ(Cobrar(Documento("M01", {{"AGUA", 1, 0}, {"JARRA", 0, 9.9}}, cabecera)), "1/" + std::to_string(parte) + "|");
    EXPECT_EQ(Queda(mesa), "AGUA|0;JARRA|1");
    const std::string resto = Documento("M01", {{"AGUA", 0, 0}, {"JARRA", 1, 9.9}}, cabecera);
    if (finalOtraVez) {
      EXPECT_EQ(Llamar("SincronizarTicketJSON", resto + ",9,\"\"").error(1), "");
    }
    EXPECT_EQ(Cobrar(Documento("M01", {{"AGUA", 0, 0}, {"JARRA", 1, 9.9}}, cabecera + R"(,"F":9.9)"), 0),
              "1/" + std::to_string(++numero) + "|");
    EXPECT_EQ(Queda(mesa), "");
    EXPECT_EQ(Filas("SELECT ARTICULO_, CAST(CANTIDAD AS INTEGER) FROM LINEAVENTA WHERE TICKET_ = " +
                    std::to_string(parte) + " AND CANTIDAD <> 0"),
              "AGUA|1")
        << "the free water's part still sells it";
  }
  EXPECT_EQ(Vendido(), "AGUA|2;JARRA|2");
}

}  // namespace

namespace {

// Two of Ana's tablets work the same tables, each from the copy it took: parts, whole
// collections, parks, merges and parts asked again after a lost reply, in the orders a busy
// evening mixes them (a tablet's next part equal to its last one is that part asked again: the
// third beer is paid by card). After every step each unit ordered is either still parked or sold by exactly
// one final document, and the stock has moved once per unit sold.
TEST_F(MesaPorPartes, EveryUnitIsParkedOrSoldOnceWhateverTheDevicesDo) {
  enum class Paso { Parte, Entera, Aparcar, Agrupar };
  struct Accion {
    Paso paso;
    int dispositivo;  // 0 or 1
    int mesa;         // the parked key the copy names (the destination, for a merge)
    std::vector<Linea> lineas;
    const char* pago;
    bool aceptada;
  };
  const struct {
    const char* como;
    std::vector<std::pair<int, std::vector<Linea>>> mesas;  // parked key (at table "M<key>") and its lines
    std::vector<Accion> acciones;
  } casos[] = {
      {"two devices, parts, a part asked again and a stale whole copy",
       {{41, {{"CANA", 3, 2}, {"CAFE", 2, 1.3}}}},
       {{Paso::Parte, 0, 41, {{"CANA", 1, 2}, {"CAFE", 0, 1.3}}, R"("F":2)", true},
        {Paso::Parte, 1, 41, {{"CANA", 1, 2}, {"CAFE", 1, 1.3}}, R"("H":3.3)", true},
        {Paso::Parte, 0, 41, {{"CANA", 1, 2}, {"CAFE", 0, 1.3}}, R"("H":2)", true},
        {Paso::Parte, 0, 41, {{"CANA", 1, 2}, {"CAFE", 0, 1.3}}, R"("H":2)", true},
        {Paso::Entera, 1, 41, {{"CANA", 3, 2}, {"CAFE", 2, 1.3}}, R"("F":8.6)", false},
        {Paso::Aparcar, 1, 41, {{"CANA", 3, 2}, {"CAFE", 2, 1.3}}, R"("F":0)", false},
        {Paso::Entera, 0, 41, {{"CANA", 0, 2}, {"CAFE", 1, 1.3}}, R"("F":1.3)", true},
        {Paso::Parte, 1, 41, {{"CANA", 1, 2}, {"CAFE", 1, 1.3}}, R"("H":3.3)", true}}},
      {"a part, then the table merged into another, then a stale part and the merged table",
       {{42, {{"CANA", 2, 2}, {"COLA", 1, 2.5}}}, {43, {{"AGUA", 1, 1.5}}}},
       {{Paso::Parte, 0, 42, {{"CANA", 1, 2}, {"COLA", 0, 2.5}}, R"("F":2)", true},
        {Paso::Agrupar, 0, 43, {}, "", true},
        {Paso::Parte, 1, 42, {{"CANA", 1, 2}, {"COLA", 1, 2.5}}, R"("F":4.5)", false},
        {Paso::Entera, 1, 43, {{"AGUA", 1, 1.5}, {"CANA", 1, 2}, {"COLA", 1, 2.5}}, R"("F":6)", true},
        {Paso::Parte, 0, 42, {{"CANA", 1, 2}, {"COLA", 0, 2.5}}, R"("F":2)", true}}},
      {"the rest parked again without the paid line and paid in two parts",
       {{44, {{"CANA", 2, 2}, {"CAFE", 1, 1.3}, {"AGUA", 2, 1.5}}}},
       {{Paso::Parte, 0, 44, {{"CANA", 2, 2}, {"CAFE", 0, 1.3}, {"AGUA", 1, 1.5}}, R"("F":5.5)", true},
        {Paso::Aparcar, 0, 44, {{"CAFE", 1, 1.3}, {"AGUA", 1, 1.5}}, R"("F":0)", true},
        {Paso::Parte, 1, 44, {{"CANA", 1, 2}, {"CAFE", 0, 1.3}, {"AGUA", 0, 1.5}}, R"("F":2)", false},
        {Paso::Parte, 0, 44, {{"CAFE", 1, 1.3}, {"AGUA", 0, 1.5}}, R"("F":1.3)", true},
        {Paso::Parte, 1, 44, {{"CAFE", 0, 1.3}, {"AGUA", 1, 1.5}}, R"("H":1.5)", true},
        {Paso::Parte, 1, 44, {{"CAFE", 0, 1.3}, {"AGUA", 1, 1.5}}, R"("H":1.5)", true}}},
  };
  ClienteDispositivo segunda = Cliente();
  Entrar(segunda, "ana", "ana1", "tab3");
  ClienteDispositivo* dispositivos[] = {&tablet, &segunda};
  const char* ids[] = {"tab1", "tab3"};
  std::map<std::string, int> pedido;  // units ordered per article, over every table
  const int canas = Stock("CANA");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.como);
    for (const auto& [numero, lineas] : c.mesas) {
      const std::string n = std::to_string(numero), guid = "g-" + n;
      Aparcado(numero, "M" + n.substr(1), lineas, true, guid);
      for (const Linea& l : lineas) pedido[l.articulo] += static_cast<int>(l.cantidad);
      // Ana's first tablet was handed the table and left it as it was: her later copies are the
      // waiter's word.
      ASSERT_EQ(Llamar("AparcarYRecuperarTicketJSON", R"({"D":[]},1,)" + n + R"(,1,1,"",0,0,0,"")").error(), "");
      ASSERT_EQ(Llamar("AparcarTicketJSON", Documento("M" + n.substr(1), lineas, Mesa(numero, guid, R"("F":0)")) + ",\"\"")
                    .error(0),
                "");
    }
    int paso = 0;
    for (const Accion& a : c.acciones) {
      SCOPED_TRACE(++paso);
      const std::string guid = "g-" + std::to_string(a.mesa);
      const std::string mesa = "M" + std::to_string(a.mesa).substr(1);
      std::string error;
      if (a.paso == Paso::Agrupar) {
        const int origen = c.mesas.front().first;
        error = Llamar(*dispositivos[a.dispositivo], "ana", ids[a.dispositivo], "AgruparTickets",
                       Documento("M" + std::to_string(origen).substr(1), {}, "\"a\":" + std::to_string(origen)) + "," +
                           Documento(mesa, {}, "\"a\":" + std::to_string(a.mesa)) + ",\"\"")
                    .error(0);
      } else if (a.paso == Paso::Aparcar) {
        error = Llamar(*dispositivos[a.dispositivo], "ana", ids[a.dispositivo], "AparcarTicketJSON",
                       Documento(mesa, a.lineas, Mesa(a.mesa, guid, a.pago)) + ",\"\"")
                    .error(0);
      } else {
        const std::string r = Cobrar(*dispositivos[a.dispositivo], "ana", ids[a.dispositivo],
                                     Documento(mesa, a.lineas, Mesa(a.mesa, guid, a.pago)), a.paso == Paso::Parte);
        error = r.substr(r.find('|') + 1);
        EXPECT_EQ(error.empty(), r[0] != ' ') << r;
      }
      EXPECT_EQ(error.empty(), a.aceptada) << error;
      EXPECT_EQ(Unidades(), pedido);
    }
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO"), 0);
  }
  EXPECT_EQ(Stock("CANA"), canas - pedido["CANA"]);
  EXPECT_EQ(Filas("SELECT COUNT(*), MAX(TICKET_) FROM TICKET"), Filas("SELECT COUNT(*), COUNT(*) FROM TICKET"));
}

}  // namespace

namespace {

// After a part, Ana's tablet parks the rest of table 7 without the paid beers (they stay on the
// table at 0); her second tablet still numbers the table as it was, each line known by the moment
// it was added.
// It collects the rest whole: the beers at 0 ask nothing, and the rest is sold.
TEST_F(MesaPorPartes, AnOlderCopyWithThePaidLineAtZeroCollectsTheRest) {
  ASSERT_EQ(Llamar("AparcarTicketJSON", ConHora(Documento("M01", {{"CANA", 2, 2}, {"CAFE", 1, 1.3}, {"AGUA", 1, 1.5}},
                                                          R"("ID":"g-hora")")) +
                                            ",\"\"")
                .error(0),
            "");
  const int mesa = Contar("SELECT TICKET_ FROM TICKET_APARCADO");
  ASSERT_EQ(Cobrar(ConHora(Documento("M01", {{"CANA", 2, 2}, {"CAFE", 0, 1.3}, {"AGUA", 0, 1.5}},
                                     Mesa(mesa, "g-hora", R"("F":4)")))),
            "1/1|");
  ASSERT_EQ(Llamar("AparcarTicketJSON",
                   ConHora(Documento("M01", {{"CAFE", 1, 1.3}, {"AGUA", 1, 1.5}}, Mesa(mesa, "g-hora", R"("F":0)"))) +
                       ",\"\"")
                .error(0),
            "");
  ASSERT_EQ(Queda(mesa), "CANA|0;CAFE|1;AGUA|1");
  ClienteDispositivo segunda = Cliente();
  Entrar(segunda, "ana", "ana1", "tab3");
  EXPECT_EQ(Cobrar(segunda, "ana", "tab3",
                   ConHora(Documento("M01", {{"CANA", 0, 2}, {"CAFE", 1, 1.3}, {"AGUA", 1, 1.5}},
                                     Mesa(mesa, "g-hora", R"("F":2.8)"))),
                   0),
            "1/2|");
  EXPECT_EQ(Queda(mesa), "");
  EXPECT_EQ(Vendido(), "AGUA|1;CAFE|1;CANA|2");
}

}  // namespace

namespace {

// A door through which a device's copy of a table reaches the parked ticket.
enum class Puerta { Aparcar, Enviar, Mover, PorGUID, Entera, Parte };

// Ana's second tablet (tab3) keeps its copy of table 8, a beer and a cola, from before a diner paid
// the beer; her first tablet (tab1) then parks the rest without the paid line. Through any door the
// old copy would bring the paid beer back to be sold again: each refuses it, and the table keeps the
// beer at 0 in its place. Copies of the table as it stands pass every door. Whatever each door did,
// once the rest is collected the beer is in exactly one final ticket, every unit ordered is parked
// or sold once, and the stock has moved once per unit sold.
TEST_F(MesaPorPartes, APaidLineNeverComesBackThroughAnyDoor) {
  const std::vector<Linea> vieja = {{"CANA", 1, 2}, {"COLA", 1, 2.5}};
  const std::vector<Linea> sinLaPagada = {{"COLA", 1, 2.5}};
  const std::vector<Linea> comoEsta = {{"CANA", 0, 2}, {"COLA", 1, 2.5}};
  const struct {
    const char* como;
    Puerta puerta;
    bool segunda;  // written from tab3, which took its copy before the part; else from tab1
    std::vector<Linea> copia;
    bool aceptada;
    const char* queda;  // the parked table after it
    int colas;          // colas sold in the end
    const char* medio = "F";  // how a collection pays: cash, or card ("H")
  } casos[] = {
      {"the older copy parked", Puerta::Aparcar, true, vieja, false, "CANA|0;COLA|1", 1},
      {"the older copy sent to the kitchen", Puerta::Enviar, true, vieja, false, "CANA|0;COLA|1", 1},
      {"the older copy moved to another table", Puerta::Mover, true, vieja, false, "CANA|0;COLA|1", 1},
      {"the older copy kept over the table by its GUID", Puerta::PorGUID, true, vieja, false, "CANA|0;COLA|1", 1},
      {"the older copy collected whole", Puerta::Entera, true, vieja, false, "CANA|0;COLA|1", 1},
      {"the older copy's beer paid by card as a part", Puerta::Parte, true, {{"CANA", 1, 2}, {"COLA", 0, 2.5}}, false,
       "CANA|0;COLA|1", 1, "H"},
      // (equal to the first part, but from another device: never answered with that part's number)
      {"the older copy's beer paid in cash as a part", Puerta::Parte, true, {{"CANA", 1, 2}, {"COLA", 0, 2.5}}, false,
       "CANA|0;COLA|1", 1},
      {"the rest parked again without the paid line", Puerta::Aparcar, false, sinLaPagada, true, "CANA|0;COLA|1", 1},
      {"the rest moved without the paid line", Puerta::Mover, false, sinLaPagada, true, "CANA|0;COLA|1", 1},
      {"the rest collected whole without the paid line", Puerta::Entera, false, sinLaPagada, true, "", 1},
      // (tab3 has no note of the table: it may only add lines, and a raise of a stored one is not)
      {"the table as it stands sent with a second cola", Puerta::Enviar, true, {{"CANA", 0, 2}, {"COLA", 2, 2.5}},
       false, "CANA|0;COLA|1", 1},
      {"the table as it stands collected whole", Puerta::Entera, true, comoEsta, true, "", 1},
  };
  ClienteDispositivo segunda = Cliente();
  Entrar(segunda, "ana", "ana1", "tab3");
  const int canas = Stock("CANA"), colas = Stock("COLA");
  int mesa = 50, vendidas = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.como);
    ++mesa;
    const std::string guid = "g-puerta-" + std::to_string(mesa);
    Aparcado(mesa, "M08", vieja, true, guid);
    ASSERT_EQ(Cobrar(Documento("M08", {{"CANA", 1, 2}, {"COLA", 0, 2.5}}, Mesa(mesa, guid, R"("F":2)"))).substr(0, 2),
              "1/");
    ASSERT_EQ(Llamar("AparcarYRecuperarTicketJSON", R"({"D":[]},1,)" + std::to_string(mesa) + R"(,1,1,"",0,0,0,"")")
                  .error(),
              "");
    ASSERT_EQ(Llamar("AparcarTicketJSON", Documento("M08", sinLaPagada, Mesa(mesa, guid, R"("F":0)")) + ",\"\"")
                  .error(0),
              "");
    ASSERT_EQ(Queda(mesa), "CANA|0;COLA|1");
    std::map<std::string, int> antes = Unidades();

    ClienteDispositivo& quien = c.segunda ? segunda : tablet;
    const char* id = c.segunda ? "tab3" : "tab1";
    double importe = 0;
    for (const Linea& l : c.copia) importe += l.cantidad * l.precio;
    const std::string pago = "\"" + std::string(c.medio) + "\":" + FormatNumber(importe);
    std::string error;
    switch (c.puerta) {
      case Puerta::Aparcar:
        error = Llamar(quien, "ana", id, "AparcarTicketJSON",
                       Documento("M08", c.copia, Mesa(mesa, guid, R"("F":0)")) + ",\"\"")
                    .error(0);
        break;
      case Puerta::Enviar:
        error = Llamar(quien, "ana", id, "EnviarComandaV5JSON",
                       Documento("M08", c.copia, Mesa(mesa, guid, R"("ap":"S")")) + ",\"\"")
                    .error();
        break;
      case Puerta::Mover:
        error = Llamar(quien, "ana", id, "CambiarLocalizadorTicketAparcado",
                       Documento("M14", c.copia, Mesa(mesa, guid, R"("F":0)")) + ",\"\"")
                    .error();
        break;
      case Puerta::PorGUID:
        error = Llamar(quien, "ana", id, "SincronizarTicketJSON",
                       Documento("M08", c.copia, R"("ID":")" + guid + R"(","fe":1)") + ",1,\"\"")
                    .error(1);
        break;
      case Puerta::Entera:
      case Puerta::Parte: {
        const std::string r =
            Cobrar(quien, "ana", id, Documento("M08", c.copia, Mesa(mesa, guid, pago)), c.puerta == Puerta::Parte);
        error = r.substr(r.find('|') + 1);
        EXPECT_EQ(error.empty(), r[0] != ' ') << r;
        break;
      }
    }
    if (c.aceptada) {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_NE(error.find(TTicket::kMesaCambiada), std::string::npos) << error;
    }
    EXPECT_EQ(Queda(mesa), c.queda);
    if (c.colas > 1) ++antes["COLA"];  // the waiter's second cola
    EXPECT_EQ(Unidades(), antes);

    // The rest, collected whole as it stands.
    if (*c.queda) {
      const std::vector<Linea> resto = {{"CANA", 0, 2}, {"COLA", static_cast<double>(c.colas), 2.5}};
      EXPECT_EQ(Cobrar(Documento("M08", resto, Mesa(mesa, guid, R"("F":)" + FormatNumber(2.5 * c.colas))), 0).back(),
                '|');
    }
    EXPECT_EQ(Queda(mesa), "");
    EXPECT_EQ(Filas("SELECT COUNT(*), CAST(SUM(L.CANTIDAD) AS INTEGER) FROM LINEAVENTA L JOIN TICKET T ON "
                    "T.TICKET_ = L.TICKET_ AND T.SERIE_ = L.SERIE_ WHERE T.ID = '" + guid +
                    "' AND L.ARTICULO_ = 'CANA' AND L.CANTIDAD <> 0"),
              "1|1")
        << "the beer is in one final ticket";
    EXPECT_EQ(Filas("SELECT CAST(SUM(L.CANTIDAD) AS INTEGER) FROM LINEAVENTA L JOIN TICKET T ON T.TICKET_ = "
                    "L.TICKET_ AND T.SERIE_ = L.SERIE_ WHERE T.ID = '" + guid + "' AND L.ARTICULO_ = 'COLA'"),
              std::to_string(c.colas));
    vendidas += c.colas;
  }
  EXPECT_EQ(Stock("CANA"), canas - static_cast<int>(std::size(casos)));
  EXPECT_EQ(Stock("COLA"), colas - vendidas);
}

// Ana's first tablet (tab1) made the bill of table 8 final: ticket 1/N holds its two beers,
// unpaid. Her second tablet (tab3) still holds its copy from before, which names no final ticket.
// Through whichever door that copy reaches the table, the table keeps its final ticket, and its
// collection stores the sale under that number: the beers are in one final ticket, paid, and no
// number names a sale nobody collected.
TEST_F(MesaPorPartes, AConsolidatedTablesFinalTicketOutlivesAnOlderCopyThroughAnyDoor) {
  const struct {
    const char* como;
    Puerta puerta;
    std::vector<Linea> copia;  // tab3's copy
  } casos[] = {
      {"the older copy parked", Puerta::Aparcar, {{"CANA", 2, 2}}},
      {"the older copy sent to the kitchen with a flan", Puerta::Enviar, {{"CANA", 2, 2}, {"FLAN", 1, 4.5}}},
      {"the older copy moved to another table", Puerta::Mover, {{"CANA", 2, 2}}},
      {"the older copy kept over the table by its GUID", Puerta::PorGUID, {{"CANA", 2, 2}}},
  };
  ClienteDispositivo segunda = Cliente();
  Entrar(segunda, "ana", "ana1", "tab3");
  int mesa = 60;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.como);
    ++mesa;
    const std::string guid = "g-final-" + std::to_string(mesa);
    const std::string n = std::to_string(mesa);
    Aparcado(mesa, "M08", {{"CANA", 2, 2}}, true, guid);
    working->Exec("UPDATE LINEAVENTA_APARCADO SET COMANDAIMPRESA = 'S', UDS_COMANDA = CANTIDAD WHERE TICKET_ = " + n);
    ASSERT_EQ(Llamar("ConsolidarCuentaJSON", Documento("M08", {{"CANA", 2, 2}}, Mesa(mesa, guid, R"("h":2)")) + ",\"\"")
                  .error(),
              "");
    const std::string final = Filas("SELECT SERIE_DEF || '/' || TICKET_DEF FROM TICKET_APARCADO WHERE TICKET_ = " + n);
    ASSERT_NE(final, "0/0");

    std::string error;
    switch (c.puerta) {
      case Puerta::Aparcar:
        error = Llamar(segunda, "ana", "tab3", "AparcarTicketJSON",
                       Documento("M08", c.copia, Mesa(mesa, guid, R"("F":0)")) + ",\"\"")
                    .error(0);
        break;
      case Puerta::Enviar:
        error = Llamar(segunda, "ana", "tab3", "EnviarComandaV5JSON",
                       Documento("M08", c.copia, Mesa(mesa, guid, R"("ap":"S")")) + ",\"\"")
                    .error();
        break;
      case Puerta::Mover:
        error = Llamar(segunda, "ana", "tab3", "CambiarLocalizadorTicketAparcado",
                       Documento("M14", c.copia, Mesa(mesa, guid, R"("F":0)")) + ",\"\"")
                    .error();
        break;
      case Puerta::PorGUID:
        error = Llamar(segunda, "ana", "tab3", "SincronizarTicketJSON",
                       Documento("M08", c.copia, R"("ID":")" + guid + R"(","fe":1)") + ",1,\"\"")
                    .error(1);
        break;
      default:
        FAIL() << "no such door here";
    }
    EXPECT_EQ(error, "");
    // The table as parked now (a copy kept by its GUID is parked under a key of its own).
    const std::string aparcada = "FROM TICKET_APARCADO WHERE ID = '" + guid + "'";
    EXPECT_EQ(Filas("SELECT SERIE_DEF || '/' || TICKET_DEF " + aparcada), final);
    const int ahora = Contar("SELECT TICKET_ " + aparcada);

    double importe = 0;
    for (const Linea& l : c.copia) importe += l.cantidad * l.precio;
    EXPECT_EQ(Cobrar(Documento("M08", c.copia, Mesa(ahora, guid, R"("F":)" + FormatNumber(importe))), 0), final + "|");
    EXPECT_EQ(Filas("SELECT T.SERIE_ || '/' || T.TICKET_, T.CONTADO, CAST(SUM(L.CANTIDAD) AS INTEGER) FROM TICKET T "
                    "JOIN LINEAVENTA L ON L.TICKET_ = T.TICKET_ AND L.SERIE_ = T.SERIE_ WHERE T.ID = '" + guid +
                    "' AND L.ARTICULO_ = 'CANA' GROUP BY 1, 2"),
              final + "|" + FormatNumber(importe) + "|2")
        << "the beers in one final ticket, paid";
  }
}

// Two set menus of the day on one line, each with its three dishes at 2: paid one menu at a time,
// by a part each, or whole. Each way the final tickets hold two of each dish, and the stocked
// dessert moves by two.
TEST_F(MesaPorPartes, ASetMenuPaidInPartsSellsEachDishOnce) {
  working->Exec(testing_support::SchemaFile("demo/working_compuestos.sql"));
  working->Exec(
      "UPDATE ARTICULO SET AFECTA_STOCK = 'S' WHERE ARTICULO_ = 'FLAN';\n"
      "UPDATE OR INSERT INTO ARTALMACEN (ARTICULO_, ALMACEN_, SUBFAMILIA_, FAMILIA_, IVA_, STOCK, EXMIN, MAGNITUD_, "
      "SINCRONIZADO_ARTALM) VALUES ('FLAN', '001', 'POST', 'COM', 2, 48, 12, 'UD', 'N') MATCHING (ARTICULO_, ALMACEN_);");
  // The table's document with `menus` menus on its line, each dish at `platos`.
  const auto conMenus = [&](const std::string& cabecera, int menus, int platos) {
    const std::string n = std::to_string(platos);
    std::string d = Documento("M01", {}, cabecera);
    d.replace(d.rfind("[]"), 2,
              R"([{"a":"MENUDIA","b":0,"c":"MENUDIA","e":2,"j":"0001","l":)" + std::to_string(menus) +
                  R"(,"m":14,"y":"MENUDIA"},{"a":"ENSALADA","K":"S","I":"N","l":)" + n +
                  R"(,"L":0},{"a":"MERLUZA","K":"S","I":"N","l":)" + n + R"(,"L":1},{"a":"FLAN","K":"S","I":"N","l":)" +
                  n + R"(,"L":2}])");
    return d;
  };
  const struct {
    const char* como;
    std::vector<int> partes;  // menus paid by each collection; 0 collects the table whole
  } casos[] = {
      {"one menu at a time", {1, 1}},
      {"both at once, as a part", {2}},
      {"the table whole", {0}},
  };
  int flanes = Stock("FLAN");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.como);
    working->Exec("DELETE FROM LINEAVENTA; DELETE FROM TICKET;");
    const std::string guid = std::string("g-menu-") + std::to_string(c.partes.size()) + "-" + std::to_string(c.partes[0]);
    ASSERT_EQ(Llamar("AparcarTicketJSON", conMenus(R"("ID":")" + guid + R"(")", 2, 2) + ",\"\"").error(0), "");
    const int mesa = Contar("SELECT TICKET_ FROM TICKET_APARCADO WHERE ID = '" + guid + "'");
    bool tarjeta = false;
    for (const int menus : c.partes) {
      const int pide = menus == 0 ? 2 : menus;
      // The device's copy keeps the dishes as it has them, for the whole line. One diner pays in
      // cash, the next by card: the same part asked again by its device would be that part.
      const std::string pago = (tarjeta ? R"("H":)" : R"("F":)") + std::to_string(14 * pide);
      tarjeta = !tarjeta;
      const std::string r = Cobrar(conMenus(Mesa(mesa, guid, pago), pide, 2), menus == 0 ? 0 : 1);
      EXPECT_EQ(r.substr(0, 2), "1/") << r;
      EXPECT_EQ(r.back(), '|') << r;
    }
    EXPECT_EQ(Queda(mesa), "");
    EXPECT_EQ(Filas("SELECT ARTICULO_, CAST(SUM(CANTIDAD) AS INTEGER) FROM LINEAVENTA GROUP BY 1 ORDER BY 1"),
              "ENSALADA|2;FLAN|2;MENUDIA|2;MERLUZA|2");
    flanes -= 2;
    EXPECT_EQ(Stock("FLAN"), flanes);
  }
}

// After a diner paid the beer of table 7, the bill printed for the rest from the device's copy,
// which holds the beer at 0, lists only what the table still owes.
TEST_F(MesaPorPartes, TheBillPrintedAfterAPartListsWhatIsStillOwed) {
  Aparcado(7, "M01", {{"CANA", 1, 2}, {"COLA", 1, 2.5}}, true, "g7");
  ASSERT_EQ(Cobrar(Documento("M01", {{"CANA", 1, 2}, {"COLA", 0, 2.5}}, Mesa(7, "g7", R"("F":2)"))), "1/1|");
  auto r = Llamar("ImprimirCuentaJSON", Documento("M01", {{"CANA", 0, 2}, {"COLA", 1, 2.5}}, Mesa(7, "g7", R"("F":0)")) +
                                            ",0,\"\"");
  ASSERT_EQ(r.error(), "");
  ASSERT_EQ(Impresos(), (std::map<std::string, int>{{"caja", 1}}));
  std::string cuenta;
  for (const auto& f : std::filesystem::directory_iterator(spool())) {
    std::ifstream in(f.path(), std::ios::binary);
    cuenta.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  EXPECT_NE(cuenta.find("COLA"), std::string::npos) << cuenta;
  EXPECT_EQ(cuenta.find("CANA"), std::string::npos) << cuenta;
  EXPECT_EQ(Queda(7), "CANA|0;COLA|1");
}

}  // namespace

namespace {

// Ana's first tablet (tab1) pays one beer of a table in cash; her second tablet (tab3), from its
// copy taken before, asks for the same part, paid the same way, once the table owes nothing of it:
// while the table is still parked, after it was merged into another, and after its rest was
// collected. The second tablet is
// refused (told where the table went, once it left) and nothing is stored; the first tablet asking
// again after a lost reply is answered with its own ticket. Both hold after the service stopped
// and started again.
TEST_F(MesaPorPartes, AnEqualPartFromAnotherDeviceIsNeverAnsweredWithTheFirstPartsNumber) {
  const struct {
    const char* como;
    int numero;                // the table's parked key
    std::vector<Linea> mesa;   // what it holds
    int destino;               // the parked key of the table it is merged into; 0 when none
    bool resto;                // tab1 collects the rest of the table after its part
    std::string rechazo;       // the reply to tab3's part
  } casos[] = {
      {"the table still parked, owing only the cola", 7, {{"CANA", 1, 2}, {"COLA", 1, 2.5}}, 0, false,
       std::string(" |") + TTicket::kMesaCambiada},
      {"the table merged into another", 17, {{"CANA", 2, 2}, {"COLA", 1, 2.5}}, 18, false,
       " |El ticket aparcado 1/17 ya no está en la mesa: la mesa se ha agrupado en la mesa M02 (ticket aparcado "
       "1/18)."},
      {"the rest of the table collected", 27, {{"CANA", 1, 2}, {"COLA", 1, 2.5}}, 0, true,
       " |El ticket aparcado 1/27 ya no está en la mesa: la mesa ya se ha cobrado (el ticket 1/3, el ticket 1/4) y "
       "no queda nada por cobrar."},
  };
  ClienteDispositivo segunda = Cliente();
  Entrar(segunda, "ana", "ana1", "tab3");
  const auto parte = [&](int numero) {
    return Documento("M01", {{"CANA", 1, 2}, {"COLA", 0, 2.5}}, Mesa(numero, "g" + std::to_string(numero), R"("F":2)"));
  };
  std::vector<std::string> suyas;  // tab1's ticket per case
  for (const auto& c : casos) {
    SCOPED_TRACE(c.como);
    Aparcado(c.numero, "M01", c.mesa, true, "g" + std::to_string(c.numero));
    suyas.push_back(Cobrar(parte(c.numero)));
    ASSERT_EQ(suyas.back().substr(0, 2), "1/");
    if (c.destino) {
      Aparcado(c.destino, "M02", {{"AGUA", 1, 1.5}}, true, "g" + std::to_string(c.destino));
      ASSERT_EQ(Llamar("AgruparTickets", Documento("M01", {}, "\"a\":" + std::to_string(c.numero)) + "," +
                                             Documento("M02", {}, "\"a\":" + std::to_string(c.destino)) + ",\"\"")
                    .error(0),
                "");
    }
    if (c.resto) {
      ASSERT_EQ(Cobrar(Documento("M01", {{"CANA", 0, 2}, {"COLA", 1, 2.5}},
                                 Mesa(c.numero, "g" + std::to_string(c.numero), R"("F":2.5)")),
                       0)
                    .substr(0, 2),
                "1/");
    }
  }
  const std::map<std::string, int> unidades = Unidades();
  const int tickets = Contar("SELECT COUNT(*) FROM TICKET"), canas = Stock("CANA");
  for (const bool reiniciado : {false, true}) {
    SCOPED_TRACE(reiniciado ? "after a restart" : "before a restart");
    if (reiniciado) {
      Reiniciar();
      segunda = Cliente();
      Entrar(segunda, "ana", "ana1", "tab3");
    }
    for (size_t k = 0; k < std::size(casos); ++k) {
      SCOPED_TRACE(casos[k].como);
      EXPECT_EQ(Cobrar(segunda, "ana", "tab3", parte(casos[k].numero), 1), casos[k].rechazo);
      EXPECT_EQ(Cobrar(parte(casos[k].numero)), suyas[k]) << "tab1's own part asked again";
    }
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET"), tickets);
    EXPECT_EQ(Unidades(), unidades);
    EXPECT_EQ(Stock("CANA"), canas);
  }
}

}  // namespace

namespace {

// Another tablet pays a part of table A, collects it whole, makes its bill final or sends it to
// the kitchen with a flan at the moment Ana's tablet merges table B into it, cancels it, or merges
// it into table B, round after round. Whichever door comes first, the other meets the table as the
// first left it: a merge never writes back the units a part sold nor drops the dishes a send
// added, a cancel never answers as done a table that was sold or made final, and a final ticket
// never keeps lines that went to another table or were cancelled. Once what is left is collected,
// every unit ordered is parked or in exactly one final ticket, and every final ticket is paid.
TEST_F(MesaPorPartes, TwoDoorsOnOneTableAtOnceEachMeetTheTableTheOtherLeft) {
  enum class DeLuis { Parte, Entera, Consolidar, Enviar };
  enum class DeAna { AgruparEnA, AgruparA, AnularA };
  const struct {
    const char* como;
    DeLuis luis;  // on Luis's tablet; a send, which adds to Ana's table, on her second tablet
    DeAna ana;
  } casos[] = {
      {"a beer of table A paid while table B is merged into it", DeLuis::Parte, DeAna::AgruparEnA},
      {"table A sent with a flan while table B is merged into it", DeLuis::Enviar, DeAna::AgruparEnA},
      {"table A collected whole while it is cancelled", DeLuis::Entera, DeAna::AnularA},
      {"table A sent with a flan while it is cancelled", DeLuis::Enviar, DeAna::AnularA},
      {"table A's bill made final while it is merged into table B", DeLuis::Consolidar, DeAna::AgruparA},
      {"table A's bill made final while it is cancelled", DeLuis::Consolidar, DeAna::AnularA},
  };
  ClienteDispositivo segunda = Cliente();
  Entrar(segunda, "ana", "ana1", "tab3");
  constexpr int kVueltas = 6;
  // Table A's copy as Luis's tablet holds it, `pago` after its header.
  const auto copiaDeA = [&](int a, const std::vector<Linea>& lineas, const std::string& pago) {
    return Documento("M01", lineas, Mesa(a, "g" + std::to_string(a), pago));
  };
  // Ana takes parked ticket `numero` back and collects it whole, when it is still parked.
  const auto cobrarLoQueQueda = [&](int numero) {
    if (Contar("SELECT COUNT(*) FROM TICKET_APARCADO WHERE TICKET_ = " + std::to_string(numero)) == 0) return;
    auto tomada = Llamar("AparcarYRecuperarTicketJSON", R"({"D":[]},1,)" + std::to_string(numero) +
                                                            R"(,1,1,"",0,0,0,"")");
    ASSERT_EQ(tomada.error(), "");
    rapidjson::Document copia;
    copia.CopyFrom(tomada.result()[0], copia.GetAllocator());
    copia.AddMember("F", copia["s"].GetDouble(), copia.GetAllocator());
    ASSERT_EQ(Llamar("CobrarTicketJSON", rest::ToJsonText(copia) + R"(,0,0,0,"M02","")").error(1), "");
  };
  int a = 100;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.como);
    for (int vuelta = 0; vuelta < kVueltas; ++vuelta, a += 2) {
      SCOPED_TRACE(vuelta);
      const int b = a + 1;
      std::map<std::string, int> pedido = Unidades();  // what is parked or sold, and what this round orders
      pedido["CANA"] += 3;
      pedido["CAFE"] += 1;
      pedido["AGUA"] += 1;
      Aparcado(a, "M01", {{"CANA", 3, 2}, {"CAFE", 1, 1.3}}, true, "g" + std::to_string(a));
      Aparcado(b, "M02", {{"AGUA", 1, 1.5}}, true, "g" + std::to_string(b));
      // Both tables were sent: the kitchen has every dish of them.
      working->Exec("UPDATE LINEAVENTA_APARCADO SET COMANDAIMPRESA = 'S', UDS_COMANDA = CANTIDAD WHERE TICKET_ IN (" + std::to_string(a) +
                    ", " + std::to_string(b) + ")");
      std::string luis, ana;
      std::map<std::string, int> impresosAntes = Impresos();
      const auto deLuis = [&] {
        switch (c.luis) {
          case DeLuis::Parte:
            luis = Cobrar(otro, "luis", "tab2", copiaDeA(a, {{"CANA", 1, 2}, {"CAFE", 0, 1.3}}, R"("F":2)"), 1);
            break;
          case DeLuis::Entera:
            luis = Cobrar(otro, "luis", "tab2", copiaDeA(a, {{"CANA", 3, 2}, {"CAFE", 1, 1.3}}, R"("F":7.3)"), 0);
            break;
          case DeLuis::Consolidar:
            luis = "|" + Llamar(otro, "luis", "tab2", "ConsolidarCuentaJSON",
                                copiaDeA(a, {{"CANA", 3, 2}, {"CAFE", 1, 1.3}}, R"("h":2)") + ",\"\"")
                             .error();
            break;
          case DeLuis::Enviar:
            luis = "|" + Llamar(segunda, "ana", "tab3", "EnviarComandaV5JSON",
                                copiaDeA(a, {{"CANA", 3, 2}, {"CAFE", 1, 1.3}, {"FLAN", 1, 4.5}}, R"("ap":"S")") +
                                    ",\"\"")
                             .error();
            break;
        }
      };
      const std::string mesaA = Documento("M01", {}, "\"a\":" + std::to_string(a));
      const std::string mesaB = Documento("M02", {}, "\"a\":" + std::to_string(b));
      const auto deAna = [&] {
        switch (c.ana) {
          case DeAna::AgruparEnA:
            ana = Llamar("AgruparTickets", mesaB + "," + mesaA + ",\"\"").error(0);
            break;
          case DeAna::AgruparA:
            ana = Llamar("AgruparTickets", mesaA + "," + mesaB + ",\"\"").error(0);
            break;
          case DeAna::AnularA:
            ana = Llamar("AnularTicketAparcado", mesaA + ",\"\"").error(0);
            break;
        }
      };
      // Each round the other door is asked for first.
      std::thread primera(vuelta % 2 ? std::function<void()>(deAna) : std::function<void()>(deLuis));
      (vuelta % 2 ? std::function<void()>(deLuis) : std::function<void()>(deAna))();
      primera.join();
      const bool cobrada = luis.substr(0, 2) == "1/" && luis.back() == '|';
      const bool enviada = c.luis == DeLuis::Enviar && luis == "|";
      EXPECT_EQ(Impresos()["cocina"] - impresosAntes["cocina"], enviada ? 1 : 0)
          << "the flan's slip, printed once when its send is done";
      // Exactly one of a whole collection, or a final bill, and a cancel of the same table is done.
      if (c.ana == DeAna::AnularA && c.luis != DeLuis::Enviar) {
        const bool hecho = c.luis == DeLuis::Entera ? cobrada : luis == "|";
        EXPECT_NE(hecho, ana.empty()) << "Luis: " << luis << "; Ana: " << ana;
      }
      if (enviada) pedido["FLAN"] += 1;
      if (c.ana == DeAna::AnularA && ana.empty()) {
        pedido["CANA"] -= 3;
        pedido["CAFE"] -= 1;
        if (enviada) pedido["FLAN"] -= 1;
      }
      std::erase_if(pedido, [](const auto& p) { return p.second == 0; });
      cobrarLoQueQueda(a);
      cobrarLoQueQueda(b);
      EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO"), 0);
      EXPECT_EQ(Unidades(), pedido) << "Luis: " << luis << "; Ana: " << ana;
      EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET WHERE COALESCE(CONTADO, 0) + COALESCE(TARJETA, 0) = 0"), 0) << "a final ticket nobody paid";
    }
  }
}

}  // namespace

namespace {

// A line of a device's copy with the number the device was handed for it ("b"); -1 sends none,
// as for a line the device added.
struct LineaNumerada {
  std::string articulo;
  double cantidad = 1;
  double precio = 1;
  int b = -1;
};

// A parked line keeps the number it was first stored with, whatever a park leaves out or adds
// before it: a part's document names the line by that number, and so does every later copy. Each
// row is table 8 parked as `mesa` (numbered 0, 1, ...) with no moments and no kitchen order, a
// part paid by Ana's first tablet (tab1), then her first tablet's park of `antes` (accepted), then
// a copy parked by her second tablet (tab3), which took its copy of the table before the part
// (or after it, listing what is owed). Whatever is accepted, every unit ordered is parked or sold
// once, and the rest collected whole sells what is left.
TEST_F(MesaPorPartes, AParkedLineKeepsItsNumberWhateverACopyLeavesOutOrAdds) {
  const auto documento = [](const std::vector<LineaNumerada>& lineas, const std::string& extra) {
    std::string d = Documento("M08", {}, extra);
    std::string entradas;
    for (const LineaNumerada& l : lineas) {
      std::string o = LineaJSON({l.articulo, l.cantidad, l.precio});
      const size_t b = o.find(R"("b":0,)");
      o.replace(b, 6, l.b < 0 ? std::string() : R"("b":)" + std::to_string(l.b) + ",");
      entradas += (entradas.empty() ? "" : ",") + o;
    }
    return d.replace(d.rfind("[]"), 2, "[" + entradas + "]");
  };
  const struct {
    const char* como;
    std::vector<Linea> mesa;
    std::vector<Linea> parte;            // the part tab1 pays, a line per line of the table
    std::vector<LineaNumerada> antes;    // parked by tab1 after the part; none when empty
    std::vector<LineaNumerada> copia;    // parked by tab3
    bool aceptada;
    const char* queda;  // the parked table after tab3's park: "<article>|<quantity>|<number>;..."
    const char* nuevas;  // the article tab3's copy orders again, accepted: its units join the table
  } casos[] = {
      {"the beer deleted and the cola paid: tab3's copy raises the paid cola by its number",
       {{"CANA", 1, 2}, {"COLA", 1, 2.5}},
       {{"CANA", 0, 2}, {"COLA", 1, 2.5}},
       {{"COLA", 0, 2.5, 1}},
       {{"CANA", 1, 2, 0}, {"COLA", 1, 2.5, 1}},
       false,
       "COLA|0|1",
       ""},
      {"two lines added on top of an older copy, renumbered by their places",
       {{"CANA", 1, 2}, {"CANA", 1, 2}, {"COLA", 1, 2.5}},
       {{"CANA", 1, 2}, {"CANA", 0, 2}, {"COLA", 0, 2.5}},
       {},
       {{"AGUA", 1, 1.5, 0}, {"CAFE", 1, 1.3, 1}, {"CANA", 1, 2, 2}, {"CANA", 1, 2, 3}, {"COLA", 1, 2.5, 4}},
       false,
       "CANA|0|0;CANA|1|1;COLA|1|2",
       ""},
      {"what is owed with a new beer, after the beer was paid whole",
       {{"CANA", 1, 2}, {"COLA", 1, 2.5}},
       {{"CANA", 1, 2}, {"COLA", 0, 2.5}},
       {},
       {{"COLA", 1, 2.5, 1}, {"CANA", 1, 2}},
       true,
       "CANA|0|0;COLA|1|1;CANA|1|2",
       "CANA"},
      // (tab3 has no note of the table: which of its lines is which cannot be told by their places)
      {"what is owed with a new beer, numbered by their places",
       {{"CANA", 1, 2}, {"COLA", 1, 2.5}},
       {{"CANA", 1, 2}, {"COLA", 0, 2.5}},
       {},
       {{"COLA", 1, 2.5, 0}, {"CANA", 1, 2, 1}},
       false,
       "CANA|0|0;COLA|1|1",
       ""},
  };
  ClienteDispositivo segunda = Cliente();
  Entrar(segunda, "ana", "ana1", "tab3");
  int mesa = 80;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.como);
    ++mesa;
    const std::string guid = "g-numero-" + std::to_string(mesa);
    Aparcado(mesa, "M08", c.mesa, false, guid);
    double importe = 0;
    for (const Linea& l : c.parte) importe += l.cantidad * l.precio;
    ASSERT_EQ(Cobrar(Documento("M08", c.parte, Mesa(mesa, guid, R"("F":)" + FormatNumber(importe)))).substr(0, 2), "1/");
    if (!c.antes.empty()) {
      ASSERT_EQ(Llamar("AparcarYRecuperarTicketJSON", R"({"D":[]},1,)" + std::to_string(mesa) + R"(,1,1,"",0,0,0,"")")
                    .error(),
                "");
      ASSERT_EQ(Llamar("AparcarTicketJSON", documento(c.antes, Mesa(mesa, guid, R"("F":0)")) + ",\"\"").error(0), "");
    }
    std::map<std::string, int> antes = Unidades();
    const std::string error =
        Llamar(segunda, "ana", "tab3", "AparcarTicketJSON", documento(c.copia, Mesa(mesa, guid, R"("F":0)")) + ",\"\"")
            .error(0);
    if (c.aceptada) {
      EXPECT_EQ(error, "");
      ++antes[c.nuevas];
    } else {
      EXPECT_NE(error.find(TTicket::kMesaCambiada), std::string::npos) << error;
    }
    const std::string n = std::to_string(mesa);
    EXPECT_EQ(Filas("SELECT ARTICULO_, CAST(CANTIDAD AS INTEGER), NUM_LIN_ART FROM LINEAVENTA_APARCADO WHERE TICKET_ = " +
                    n + " ORDER BY NUM_LIN"),
              c.queda);
    EXPECT_EQ(Unidades(), antes);

    // The rest, collected whole as the table hands it: each line under its number.
    std::vector<LineaNumerada> resto;
    double queda = 0;
    const std::string filas = Filas("SELECT ARTICULO_, CANTIDAD, PRECIO, NUM_LIN_ART FROM LINEAVENTA_APARCADO WHERE "
                                    "TICKET_ = " + n + " ORDER BY NUM_LIN_ART");
    for (size_t p = 0; p < filas.size();) {
      const size_t fin = std::min(filas.find(';', p), filas.size());
      std::vector<std::string> campos;
      for (size_t q = p; q <= fin;) {
        const size_t corte = std::min(filas.find('|', q), fin);
        campos.push_back(filas.substr(q, corte - q));
        q = corte + 1;
      }
      resto.push_back({campos[0], std::stod(campos[1]), std::stod(campos[2]), std::stoi(campos[3])});
      queda += resto.back().cantidad * resto.back().precio;
      p = fin + 1;
    }
    const std::string r = Cobrar(documento(resto, Mesa(mesa, guid, R"("F":)" + FormatNumber(queda))), 0);
    EXPECT_EQ(r.back(), '|') << r;
    EXPECT_EQ(Queda(mesa), "");
    EXPECT_EQ(Unidades(), antes) << "every unit is sold once";
  }
}

// A device whose login object carries no "id" is known by its session: its part of a table,
// asked again after its reply was lost, is answered with its ticket; the same part asked from
// another device is not.
TEST_F(MesaPorPartes, ADeviceWithoutIdGetsItsOwnPartsRepeat) {
  Aparcado(7, "M01", {{"CANA", 2, 2}, {"CAFE", 1, 1.3}}, false, "g7");
  ClienteDispositivo sinId = Cliente();
  const std::string login = R"({"FIELD_BD":1,"FIELD_LOGIN":"ana","FIELD_PASS":"ana1"})";
  auto entrada = sinId.Post("LoginJSON", "[" + login + ",\"\"]");
  ASSERT_TRUE(entrada.json.IsObject() && entrada.result()[0].GetBool()) << entrada.body;
  const std::string parte =
      Documento("M01", {{"CANA", 1, 2}, {"CAFE", 0, 1.3}}, Mesa(7, "g7", R"("F":2)")) + R"(,0,1,0,"M01")";
  const auto cobrar = [&](ClienteDispositivo& c, const std::string& quien) {
    auto r = c.Post("CobrarTicketJSON", "[" + quien + "," + parte + ",\"\"]");
    if (r.status != 200) return r.body;
    return std::string(r.result()[0]["O"].GetString()) + "|" + r.error();
  };
  const std::string sinIdLlamada = R"({"FIELD_BD":1,"FIELD_LOGIN":"ana"})";
  EXPECT_EQ(cobrar(sinId, sinIdLlamada), "1/1|");
  // A second part of the same beer is still owed: collect it so the table owes no beer.
  EXPECT_EQ(Cobrar(Documento("M01", {{"CANA", 1, 2}, {"CAFE", 0, 1.3}}, Mesa(7, "g7", R"("F":2)"))), "1/2|");
  EXPECT_EQ(cobrar(sinId, sinIdLlamada), "1/1|");
  EXPECT_EQ(cobrar(otro, Login("luis", "", "tab2")).substr(0, 2), " |");
  EXPECT_EQ(Vendido(), "CANA|2");
  EXPECT_EQ(Queda(7), "CANA|0;CAFE|1");
}

// A part pays one of two colas; the waiter deletes the other and orders a cola again: the new
// line takes a number the table never used, not the deleted line's, which the part's document
// names. A part paying the new cola exactly as the first part paid is then a sale of its own, not
// the first part asked again, and every unit is sold once.
TEST_F(MesaPorPartes, ALineAddedAfterTheHighestWasDeletedNeverTakesANumberAPartNamed) {
  const std::string guid = "g-mayor";
  Aparcado(81, "M08", {{"CANA", 1, 2}, {"COLA", 2, 2.5}}, false, guid);
  const std::string cola = R"("F":2.5)";
  ASSERT_EQ(Cobrar(Documento("M08", {{"CANA", 0, 2}, {"COLA", 1, 2.5}}, Mesa(81, guid, cola))).substr(0, 2), "1/");
  ASSERT_EQ(Llamar("AparcarYRecuperarTicketJSON", R"({"D":[]},1,81,1,1,"",0,0,0,"")").error(), "");
  // The other cola deleted, then a cola ordered again (a line the device numbers after its own).
  ASSERT_EQ(Llamar("AparcarTicketJSON", Documento("M08", {{"CANA", 1, 2}}, Mesa(81, guid, R"("F":0)")) + ",\"\"").error(0),
            "");
  ASSERT_EQ(Llamar("AparcarTicketJSON",
                   Documento("M08", {{"CANA", 1, 2}, {"COLA", 1, 2.5}}, Mesa(81, guid, R"("F":0)")) + ",\"\"")
                .error(0),
            "");
  EXPECT_EQ(Filas("SELECT ARTICULO_, CAST(CANTIDAD AS INTEGER), NUM_LIN_ART FROM LINEAVENTA_APARCADO WHERE TICKET_ = 81 "
                  "ORDER BY NUM_LIN"),
            "CANA|1|0;COLA|1|2");
  // The table as the device is handed it: the new cola under its number.
  const std::string numeradas = R"([{"a":"CANA","b":0,"c":"CANA","e":2,"j":"0001","l":0,"m":2},)"
                                R"({"a":"COLA","b":2,"c":"COLA","e":2,"j":"0001","l":1,"m":2.5}])";
  std::string parte = Documento("M08", {}, Mesa(81, guid, cola));
  parte.replace(parte.rfind("[]"), 2, numeradas);
  const std::string segunda = Cobrar(parte);
  EXPECT_EQ(segunda.substr(0, 2), "1/") << segunda;
  EXPECT_EQ(Queda(81), "CANA|1;COLA|0");
  EXPECT_EQ(Cobrar(Documento("M08", {{"CANA", 1, 2}}, Mesa(81, guid, R"("F":2)")), 0).back(), '|');
  EXPECT_EQ(Queda(81), "");
  EXPECT_EQ(Vendido(), "CANA|1;COLA|2") << "every unit sold once";
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET WHERE ID = '" + guid + "'"), 3);
}

}  // namespace

namespace {

// Table 9 holds a coffee and two beers of one article at two prices, 2 and 3. A diner pays the
// coffee; Ana's tablet, which leaves the paid coffee out and has just added a water it has not
// parked yet (a line without a number), collects the beer at 3 as the next diner's part. Each
// line of its copy is the table's line of the same number: the part pays line 2, the beer at 3,
// and the beer at 2 stays owed, whatever places the lines hold in the copy.
TEST_F(MesaPorPartes, APartPaysTheLinesItsCopyNumbersWhateverTheirPlaces) {
  const std::string guid = "g-numeros";
  Aparcado(9, "M01", {{"CAFE", 1, 1.3}, {"CANA", 1, 2}, {"CANA", 1, 3}}, false, guid);
  ASSERT_EQ(Cobrar(Documento("M01", {{"CAFE", 1, 1.3}, {"CANA", 0, 2}, {"CANA", 0, 3}}, Mesa(9, guid, R"("F":1.3)"))),
            "1/1|");
  ASSERT_EQ(Queda(9), "CAFE|0;CANA|1;CANA|1");
  std::string agua = LineaJSON({"AGUA", 0, 1.5});
  agua.erase(agua.find(R"("b":0,)"), 6);
  std::string parte = Documento("M01", {}, Mesa(9, guid, R"("F":3)"));
  parte.replace(parte.rfind("[]"), 2, "[" + LineaJSON({"CANA", 0, 2}, 1) + "," + LineaJSON({"CANA", 1, 3}, 2) + "," +
                                          agua + "]");
  EXPECT_EQ(Cobrar(parte), "1/2|");
  EXPECT_EQ(Queda(9), "CAFE|0;CANA|1;CANA|0") << "the beer at 2 is still owed";
  EXPECT_EQ(Filas("SELECT NUM_LIN_ART, PRECIO FROM LINEAVENTA WHERE ARTICULO_ = 'CANA'"), "2|3");
  // The rest, the beer at 2, collected from the table as it stands: the beers came to 5.
  EXPECT_EQ(Cobrar(Documento("M01", {{"CAFE", 0, 1.3}, {"CANA", 1, 2}, {"CANA", 0, 3}}, Mesa(9, guid, R"("F":2)"))),
            "1/3|");
  EXPECT_EQ(Queda(9), "");
  EXPECT_EQ(Filas("SELECT CAST(SUM(CANTIDAD * PRECIO) AS INTEGER) FROM LINEAVENTA WHERE ARTICULO_ = 'CANA'"), "5");
}

}  // namespace

namespace {

// A table's bill made final while only free lines (the house's invitations) are left on it (a
// ticket of 0 that no collection paid), then the table collected by an invoice: the bill stays the table's and is no
// sale, as a bill of any amount stays when an invoice takes its table; a ticket that pays it is a
// sale, 0 or not. Each row: what the table holds, the parts paid before the bill, the collections
// after it, and where a copy of the table is then told it went.
TEST_F(MesaPorPartes, ABillOfFreeLinesLeftByAnInvoiceIsNeverASale) {
  struct Caso {
    const char* nombre;
    std::vector<Linea> lineas;
    std::vector<int> antes;                  // units of each line paid in cash as one part before the bill
    std::vector<std::pair<std::vector<int>, bool>> despues;  // units of each line, invoiced: the collections after
    // The sale's documents, as a copy of the table is told where it went: each an invoice or a
    // ticket, and its place among the case's documents of its kind (1 the first).
    std::vector<std::pair<bool, int>> paradero;
  };
  const Caso casos[] = {
      {"the rest of free lines invoiced whole", {{"CANA", 1, 2}, {"AGUA", 1, 0}}, {1, 0}, {{{0, 1}, true}},
       {{false, 1}, {true, 1}}},
      {"a bill of free lines alone invoiced whole", {{"AGUA", 1, 0}, {"CAFE", 1, 0}}, {}, {{{1, 1}, true}},
       {{true, 1}}},
      {"a bill of some amount invoiced whole", {{"CANA", 1, 2}, {"AGUA", 1, 0}}, {}, {{{1, 1}, true}},
       {{true, 1}}},
      {"a free line invoiced, then the other", {{"AGUA", 1, 0}, {"CAFE", 1, 0}}, {}, {{{1, 0}, true}, {{0, 1}, true}},
       {{true, 1}, {true, 2}}},
      {"a free line invoiced, then the other paid by a ticket", {{"AGUA", 1, 0}, {"CAFE", 1, 0}}, {},
       {{{1, 0}, true}, {{0, 1}, false}}, {{false, 1}, {true, 1}}},
  };
  int mesa = 40;
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    ++mesa;
    // The case's documents are numbered after those of the cases before.
    const int tickets = Contar("SELECT COALESCE(MAX(TICKET_), 0) FROM TICKET"),
              facturas = Contar("SELECT COALESCE(MAX(FACTURA_), 0) FROM FACTURA");
    std::string paradero;
    for (const auto& [factura, k] : caso.paradero)
      paradero += (paradero.empty() ? "" : ", ") + std::string(factura ? "la factura 1/" : "el ticket 1/") +
                  std::to_string((factura ? facturas : tickets) + k);
    const std::string guid = "gl-" + std::to_string(mesa);
    Aparcado(mesa, "M01", caso.lineas, true, guid);
    const auto copia = [&](const std::vector<int>& unidades, const std::string& pago) {
      std::vector<Linea> lineas = caso.lineas;
      for (size_t i = 0; i < lineas.size(); ++i) lineas[i].cantidad = unidades[i];
      // A line of no price is the house's invitation: no tariff prices it again.
      std::string d = Documento("M01", lineas, Mesa(mesa, guid, pago));
      for (size_t p = d.find(R"("m":0})"); p != std::string::npos; p = d.find(R"("m":0})", p))
        d.replace(p, 6, R"("m":0,"k":"S"})");
      return d;
    };
    std::vector<int> debe(caso.lineas.size(), 1);
    if (!caso.antes.empty()) {
      ASSERT_EQ(Cobrar(copia(caso.antes, R"("F":2)")), "1/" + std::to_string(tickets + 1) + "|");
      for (size_t i = 0; i < debe.size(); ++i) debe[i] -= caso.antes[i];
    }
    ASSERT_EQ(Llamar("SincronizarTicketJSON", copia(debe, R"("F":0)") + ",9,\"\"").error(1), "");
    const int cuenta = Contar("SELECT TICKET_DEF FROM TICKET_APARCADO WHERE TICKET_ = " + std::to_string(mesa));
    EXPECT_EQ(Llamar("AnularTicketAparcado", Documento("M01", {}, R"("a":)" + std::to_string(mesa)) + ",\"\"").error(0),
              "No se puede anular: la cuenta de la mesa M01 está consolidada en el ticket 1/" +
                  std::to_string(cuenta) + ". Cóbrela.");
    for (const auto& [unidades, factura] : caso.despues) {
      double total = 0;
      for (size_t i = 0; i < unidades.size(); ++i) total += unidades[i] * caso.lineas[i].precio;
      const std::string pago = std::string(factura ? R"("i":"3",)" : "") + R"("F":)" + FormatNumber(total);
      // What the table owes whole is collected as the whole table, anything less as a part.
      const bool parte = unidades != debe;
      auto r = Llamar("CobrarTicketJSON", copia(unidades, pago) + "," + (factura ? "1" : "0") + "," +
                                              (parte ? "1" : "0") + R"(,0,"M01","")");
      EXPECT_EQ(r.error(1), "");
      for (size_t i = 0; i < debe.size(); ++i) debe[i] -= unidades[i];
    }
    EXPECT_EQ(Queda(mesa), "");
    EXPECT_EQ(Llamar("AparcarTicketJSON", copia(std::vector<int>(debe.size(), 1), R"("F":0)") + ",\"\"").error(0),
              "El ticket aparcado 1/" + std::to_string(mesa) + " ya no está en la mesa: la mesa ya se ha cobrado (" +
                  paradero + ") y no queda nada por cobrar.");
  }
}

}  // namespace

namespace {

// The bill of table A was made final, and table A merged into table B, which takes that bill over.
// Every collection of table B, a part or the whole table, is table B's sale: stored under table
// B's GUID, answered with its number when asked again (also after a restart), counted by every
// later copy (the payer's copy from before a part, parked again, puts no paid unit back), and
// named when a copy of table B is told where it went. Each row: what A and B hold and the
// collections of B in order, each with the units of B's lines it pays (B's own lines first).
TEST_F(MesaPorPartes, AMergedTablesCollectionsAreTheDestinationsOwnSale) {
  struct Cobro {
    std::vector<int> unidades;
    const char* pago;
    bool parte;
  };
  const struct {
    const char* como;
    int origen, destino;
    std::vector<Linea> deOrigen, deDestino;
    std::vector<Cobro> cobros;
    const char* vendido;  // what B's sale sold
  } casos[] = {
      {"a part paid, then the rest", 7, 8, {{"CANA", 2, 2}, {"COLA", 1, 2.5}}, {{"AGUA", 1, 1.5}},
       {{{1, 0, 0}, R"("F":1.5)", true}, {{0, 2, 1}, R"("F":6.5)", false}}, "AGUA|1;CANA|2;COLA|1"},
      {"collected whole", 17, 18, {{"CANA", 1, 2}}, {{"AGUA", 1, 1.5}}, {{{1, 1}, R"("F":3.5)", false}},
       "AGUA|1;CANA|1"},
  };
  std::vector<std::pair<std::string, std::string>> hechos;  // every collection and its reply
  for (const auto& c : casos) {
    SCOPED_TRACE(c.como);
    const std::string guidOrigen = "g" + std::to_string(c.origen), guid = "g" + std::to_string(c.destino);
    Aparcado(c.origen, "M01", c.deOrigen, true, guidOrigen);
    Aparcado(c.destino, "M02", c.deDestino, true, guid);
    ASSERT_EQ(Llamar("SincronizarTicketJSON", Documento("M01", c.deOrigen, Mesa(c.origen, guidOrigen, R"("F":0)")) +
                                                  ",9,\"\"")
                  .error(1),
              "");
    const int cuenta = Contar("SELECT TICKET_DEF FROM TICKET_APARCADO WHERE TICKET_ = " + std::to_string(c.origen));
    ASSERT_EQ(Llamar("AgruparTickets", Documento("M01", {}, "\"a\":" + std::to_string(c.origen)) + "," +
                                           Documento("M02", {}, "\"a\":" + std::to_string(c.destino)) + ",\"\"")
                  .error(0),
              "");
    EXPECT_EQ(Filas("SELECT ID FROM TICKET WHERE TICKET_ = " + std::to_string(cuenta)), guid)
        << "the bill is the destination's";
    ASSERT_EQ(Llamar("AparcarYRecuperarTicketJSON", R"({"D":[]},1,)" + std::to_string(c.destino) + R"(,1,1,"",0,0,0,"")")
                  .error(1),
              "");
    // Table B's lines as a device has them: its own, then A's after them.
    std::vector<Linea> mesa = c.deDestino;
    mesa.insert(mesa.end(), c.deOrigen.begin(), c.deOrigen.end());
    const auto copia = [&](const std::vector<int>& unidades, const std::string& pago) {
      std::vector<Linea> lineas = mesa;
      for (size_t i = 0; i < lineas.size(); ++i) lineas[i].cantidad = unidades[i];
      return Documento("M02", lineas, Mesa(c.destino, guid, pago));
    };
    std::vector<int> debe;
    for (const Linea& l : mesa) debe.push_back(static_cast<int>(l.cantidad));
    int numero = cuenta;
    for (const Cobro& k : c.cobros) {
      const std::string documento = copia(k.unidades, k.pago);
      const std::string r = Cobrar(documento, k.parte ? 1 : 0);
      EXPECT_EQ(r, "1/" + std::to_string(numero) + "|") << "the first pays the bill B took over";
      EXPECT_EQ(Filas("SELECT ID FROM TICKET WHERE TICKET_ = " + std::to_string(numero)), guid);
      EXPECT_EQ(Cobrar(documento, k.parte ? 1 : 0), r) << "asked again";
      hechos.emplace_back(documento + (k.parte ? "|1" : "|0"), r);
      for (size_t i = 0; i < debe.size(); ++i) debe[i] -= k.unidades[i];
      numero = Contar("SELECT MAX(TICKET_) FROM TICKET") + 1;
      if (!k.parte) continue;
      // The payer parks the copy it had before the part: the paid units stay off the table.
      std::vector<int> antes;
      for (const Linea& l : mesa) antes.push_back(static_cast<int>(l.cantidad));
      const std::string queda = Queda(c.destino);
      EXPECT_EQ(Llamar("AparcarTicketJSON", copia(antes, R"("F":0)") + ",\"\"").error(0), TTicket::kMesaCambiada);
      EXPECT_EQ(Queda(c.destino), queda);
    }
    EXPECT_EQ(Queda(c.destino), "");
    EXPECT_EQ(Filas("SELECT L.ARTICULO_, CAST(SUM(L.CANTIDAD) AS INTEGER) FROM LINEAVENTA L JOIN TICKET T ON "
                    "T.TICKET_ = L.TICKET_ AND T.SERIE_ = L.SERIE_ WHERE T.ID = '" + guid + "' GROUP BY 1 ORDER BY 1"),
              c.vendido);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET WHERE ID = '" + guidOrigen + "'"), 0);
    std::string lista;
    for (int n = cuenta; n < numero; ++n) lista += (lista.empty() ? "" : ", ") + std::string("el ticket 1/") + std::to_string(n);
    EXPECT_EQ(Llamar("AparcarTicketJSON", copia(std::vector<int>(mesa.size(), 1), R"("F":0)") + ",\"\"").error(0),
              "El ticket aparcado 1/" + std::to_string(c.destino) + " ya no está en la mesa: la mesa ya se ha cobrado (" +
                  lista + ") y no queda nada por cobrar.");
  }
  const int tickets = Contar("SELECT COUNT(*) FROM TICKET");
  Reiniciar();
  for (const auto& [peticion, respuesta] : hechos) {
    const size_t barra = peticion.rfind('|');
    EXPECT_EQ(Cobrar(peticion.substr(0, barra), std::stoi(peticion.substr(barra + 1))), respuesta)
        << "asked again after a restart";
  }
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET"), tickets);
}

// Two diners each pay one beer of a line of two, in cash, one after the other, from Ana's one
// copy of the table: the second request is the first one word for word. While the table still
// owes that beer, the request is answered with the first part's number, saying so and how the
// other diner's beer is paid: after taking the table again. Taken again, the same request is the
// other diner's part, a sale of its own; asked again once the table owes nothing of it, it is
// answered as its first reply was.
TEST_F(MesaPorPartes, AnEqualPartFromTheSameCopyIsAnsweredSoThatBothReadingsEndRight) {
  Aparcado(7, "M01", {{"CANA", 2, 2}}, true, "g7");
  const std::string parte = Documento("M01", {{"CANA", 1, 2}}, Mesa(7, "g7", R"("F":2)"));
  EXPECT_EQ(Cobrar(parte), "1/1|");
  const std::string yaCobrada = "1/1|Cobrado 1/1, pero: " + testing_support::ParteYaCobrada("1/1");
  EXPECT_EQ(Cobrar(parte), yaCobrada);
  EXPECT_EQ(Cobrar(parte), yaCobrada) << "nothing was stored";
  EXPECT_EQ(Queda(7), "CANA|1");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET"), 1);
  ASSERT_EQ(Llamar("AparcarYRecuperarTicketJSON", R"({"D":[]},1,7,1,1,"",0,0,0,"")").error(1), "");
  EXPECT_EQ(Cobrar(parte), "1/2|") << "the other diner's beer";
  EXPECT_EQ(Queda(7), "");
  EXPECT_EQ(Cobrar(parte), "1/2|");
  EXPECT_EQ(Vendido(), "CANA|2");
  EXPECT_EQ(Stock("CANA"), 46);
}

}  // namespace

namespace {

// A part takes a line's unsent units first, and the sent units it pays go with it: what is left
// counts as sent only the units it holds. Two beers sent at M01, a part pays one; M01 is merged
// into M02, whose sale never sold that line, and a device raises the beer there to two: the send
// takes the second beer to the bar. (The rest counted both beers as sent: the raise went
// nowhere, and the take handed the device a line of one beer marked two sent.)
TEST_F(MesaPorPartes, TheSentUnitsAPartPaysLeaveTheLineWithIt) {
  ASSERT_EQ(Llamar("EnviarComandaV5JSON", ConHora(Documento("M01", {{"CANA", 2, 2}}, R"("ID":"g-a","ap":"S")")) + ",\"\"")
                .error(),
            "");
  const int a = Contar("SELECT TICKET_ FROM TICKET_APARCADO WHERE ID = 'g-a'");
  ASSERT_EQ(Cobrar(Documento("M01", {{"CANA", 1, 2}}, Mesa(a, "g-a", R"("F":2)"))).substr(0, 2), "1/");
  const std::string marcas = "SELECT ARTICULO_, CAST(CANTIDAD AS INTEGER), CAST(UDS_COMANDA AS INTEGER), "
                             "COMANDAIMPRESA FROM LINEAVENTA_APARCADO ORDER BY TICKET_, NUM_LIN";
  EXPECT_EQ(Filas(marcas), "CANA|1|1|S");
  EXPECT_EQ(Filas("SELECT CAST(UDS_COMANDA AS INTEGER) FROM LINEAVENTA"), "1") << "the part took a sent beer";

  ASSERT_EQ(Llamar("EnviarComandaV5JSON",
                   ConHora(Documento("M02", {{"AGUA", 1, 1.5}}, R"("ID":"g-b","ap":"S")"), "12:10:00") + ",\"\"")
                .error(),
            "");
  const int b = Contar("SELECT TICKET_ FROM TICKET_APARCADO WHERE ID = 'g-b'");
  ASSERT_EQ(Llamar("AgruparTickets", Documento("M01", {}, R"("a":)" + std::to_string(a)) + "," +
                                         Documento("M02", {}, R"("a":)" + std::to_string(b)) + ",\"\"")
                .error(0),
            "");
  auto tomada = Llamar("AparcarYRecuperarTicketJSON", R"({"D":[]},1,)" + std::to_string(b) + R"(,1,1,"",0,0,0,"")");
  ASSERT_EQ(tomada.error(), "");
  std::string copia = rest::ToJsonText(tomada.result()[0]);
  const size_t cana = copia.find(R"("a":"CANA")");
  ASSERT_NE(cana, std::string::npos);
  EXPECT_EQ(copia.find(R"("X":1)", cana), copia.find(R"("X":)", cana)) << "handed out with one beer sent";
  copia.replace(copia.find(R"("l":1)", cana), 5, R"("l":2)");
  copia.insert(copia.size() - 1, R"(,"ap":"S")");
  const auto antes = Impresos();
  ASSERT_EQ(Llamar("EnviarComandaV5JSON", copia + ",\"\"").error(), "");
  EXPECT_NE(Impresos(), antes) << "the second beer goes to the bar";
  EXPECT_EQ(Filas(marcas), "AGUA|1|1|S;CANA|2|2|S");
}

}  // namespace
