// Over a real socket: a table worked by Ana on two tablets ("tab1", "tab3"), by a tablet whose
// login names no device, and by Luis ("tab2"), through the doors a waiter reaches (take, park,
// send, move, bill, part, whole collection, merge, cancel) with the service stopped and started
// between two steps, replies lost and asked again, and stale copies written late. Each sequence
// checks what a table owes afterwards: every unit parked or sold once, nothing another device
// added lost, and a refused call writing and printing nothing.
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <tuple>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/sondas_mesa.h"
#include "tickets/ticket.h"

using testing_support::ClienteDispositivo;
using testing_support::SondasMesa;

namespace {

using L = SondasMesa::LineaCopia;

// Each row: what the first tablet does to the table after the second last saw it; then the
// second tablet's copy of before, with a beer split off its line, through the bill and both kinds
// of collection. Each refuses it with the text every door gives a changed table, and nothing is
// written, sold or printed.
TEST_F(SondasMesa, AStaleCopyIsRefusedByTheBillAndByEveryCollection) {
  const struct {
    const char* como;
    std::function<void(SondasMesa&, int n, const std::string& g)> entretanto;
  } casos[] = {
      {"a part paid one of the two beers",
       [](SondasMesa& f, int n, const std::string& g) {
         ASSERT_EQ(f.Cobrar(f.Primera(), Copia("M08", {{"CANA", 1, 2, 0}, {"COLA", 0, 2.5, 1}}, n, g, R"("F":2)"), true)
                       .substr(0, 2),
                   "1/");
         ASSERT_EQ(f.Aparcar(f.Primera(), Copia("M08", {{"CANA", 1, 2, 0}, {"COLA", 1, 2.5, 1}}, n, g, R"("F":0)")), "");
       }},
      {"a water added, never sent",
       [](SondasMesa& f, int n, const std::string& g) {
         ASSERT_EQ(f.Aparcar(f.Primera(), Copia("M08", {{"CANA", 2, 2, 0}, {"COLA", 1, 2.5, 1}, {"AGUA", 1, 1.5, 2}}, n,
                                                g, R"("F":0)")),
                   "");
       }},
      {"the table moved to M05",
       [](SondasMesa& f, int n, const std::string& g) {
         const std::string d = Copia("M05", {{"CANA", 2, 2, 0}, {"COLA", 1, 2.5, 1}}, n, g, R"("F":0)");
         ASSERT_EQ(f.Mover(f.Primera(), d), "");
         ASSERT_EQ(f.Aparcar(f.Primera(), d), "");
       }},
  };
  const char* puertas[] = {"bill", "part", "whole collection"};
  int vez = 0;
  for (const auto& c : casos) {
    for (const char* puerta : puertas) {
      SCOPED_TRACE(std::string(c.como) + ", " + puerta);
      const std::string g = "g-cuenta-" + std::to_string(++vez);
      const int n = Nueva(Primera(), "M08", {{"CANA", 2, 2, 0}, {"COLA", 1, 2.5, 1}}, g);
      ASSERT_EQ(Tomar(Segunda(), n), "");
      ASSERT_EQ(Aparcar(Segunda(), Copia("M08", {{"CANA", 2, 2, 0}, {"COLA", 1, 2.5, 1}}, n, g, R"("F":0)")), "");
      ASSERT_EQ(Tomar(Primera(), n), "");
      c.entretanto(*this, n, g);
      const std::string foto = Foto(), impreso = Impreso();
      const std::string copia =
          Copia("M08", {{"CANA", 1, 2, 0}, {"COLA", 1, 2.5, 1}, {"CANA", 1, 2, 2}}, n, g, R"("F":6.5)");
      if (std::string(puerta) == "bill")
        EXPECT_EQ(Cuenta(Segunda(), copia), TTicket::kMesaCambiada);
      else
        EXPECT_EQ(Cobrar(Segunda(), copia, std::string(puerta) == "part"), std::string(" |") + TTicket::kMesaCambiada);
      EXPECT_EQ(Foto(), foto);
      EXPECT_EQ(Impreso(), impreso) << "nothing printed for a refused copy";
    }
  }
}

// A tablet pays a part; another tablet then adds a water. The first tablet's part asked again
// after its reply was lost is answered with its number (saying it was paid already, as the table
// still owes the other beer); any other collection from its copy of
// before the water is refused, and nothing more is sold. Once that tablet wrote the table after
// its part, the part is no longer its last write: the same call from its stale copy is refused.
TEST_F(SondasMesa, AStaleTabletsOwnPartAskedAgainIsAnsweredWithItsNumber) {
  const std::string g = "g-propia";
  const int n = Nueva(Primera(), "M08", {{"CANA", 2, 2, 0}, {"COLA", 1, 2.5, 1}}, g);
  const std::string parte = Copia("M08", {{"CANA", 1, 2, 0}, {"COLA", 0, 2.5, 1}}, n, g, R"("F":2)");
  ASSERT_EQ(Cobrar(Segunda(), parte, true), "1/1|");
  ASSERT_EQ(Tomar(Primera(), n), "");
  ASSERT_EQ(Aparcar(Primera(), Copia("M08", {{"CANA", 1, 2, 0}, {"COLA", 1, 2.5, 1}, {"AGUA", 1, 1.5, 2}}, n, g,
                                     R"("F":0)")),
            "");
  EXPECT_EQ(Cobrar(Segunda(), parte, true), "1/1|Cobrado 1/1, pero: " + testing_support::ParteYaCobrada("1/1"));
  EXPECT_EQ(Cobrar(Segunda(), Copia("M08", {{"CANA", 0, 2, 0}, {"COLA", 1, 2.5, 1}}, n, g, R"("F":2.5)"), true),
            std::string(" |") + TTicket::kMesaCambiada);
  EXPECT_EQ(Vendido(), "CANA|1");
  EXPECT_EQ(Mesa(n), "M08:CANA|1|N;COLA|1|N;AGUA|1|N");
  ASSERT_EQ(Tomar(Segunda(), n), "");
  ASSERT_EQ(Aparcar(Segunda(), Copia("M08", {{"CANA", 1, 2, 0}, {"COLA", 1, 2.5, 1}, {"AGUA", 1, 1.5, 2}}, n, g,
                                      R"("F":0)")),
            "");
  ASSERT_EQ(Tomar(Primera(), n), "");
  ASSERT_EQ(Aparcar(Primera(), Copia("M08", {{"CANA", 1, 2, 0}, {"COLA", 1, 2.5, 1}, {"AGUA", 2, 1.5, 2}}, n, g,
                                     R"("F":0)")),
            "");
  EXPECT_EQ(Cobrar(Segunda(), parte, true), std::string(" |") + TTicket::kMesaCambiada);
  EXPECT_EQ(Vendido(), "CANA|1");
}

// Another tablet's move back to the table of before, the table-change slip on and the table's
// beer in the kitchen: refused, before and after a restart, and no slip printed. A tablet without
// an id that took the table before the move is refused the same way.
TEST_F(SondasMesa, AStaleMoveBackPrintsNoTableChange) {
  const std::string g = "g-vuelta";
  const int n = Nueva(Primera(), "M01", {{"CANA", 1, 2, 0}}, g);
  ASSERT_EQ(Enviar(Primera(), Copia("M01", {{"CANA", 1, 2, 0}}, n, g, R"("ap":"S")")), "");
  const auto conCambios = [&] {
    for (auto* c : {&tablet, &segunda, &sinId}) sessions.Find(c->session())->Put("IMPRIMIR_CAMBIO_LOCALIZADOR", "S");
  };
  conCambios();
  for (const Tableta& t : {Segunda(), SinId()}) {
    ASSERT_EQ(Tomar(t, n), "");
    ASSERT_EQ(Aparcar(t, Copia("M01", {{"CANA", 1, 2, 0}}, n, g, R"("F":0)")), "");
  }
  ASSERT_EQ(Tomar(Primera(), n), "");
  const std::string aqui = Copia("M05", {{"CANA", 1, 2, 0}}, n, g, R"("F":0)");
  ASSERT_EQ(Mover(Primera(), aqui), "");
  // Parked again where it now stands, which ends the first tablet's hold.
  ASSERT_EQ(Aparcar(Primera(), aqui), "");
  const std::string foto = Foto(), impreso = Impreso();
  EXPECT_EQ(Mover(Segunda(), Copia("M01", {{"CANA", 1, 2, 0}}, n, g, R"("F":0)")), TTicket::kMesaCambiada);
  EXPECT_EQ(Mover(SinId(), Copia("M01", {{"CANA", 1, 2, 0}}, n, g, R"("F":0)")), TTicket::kMesaCambiada);
  Reiniciar();
  conCambios();
  EXPECT_EQ(Mover(Segunda(), Copia("M01", {{"CANA", 1, 2, 0}}, n, g, R"("F":0)")), TTicket::kMesaCambiada);
  EXPECT_EQ(Foto(), foto);
  EXPECT_EQ(Impreso(), impreso);
}

// A table whole collected by one tablet, the same collection then asked by another tablet (also
// after a restart, and by a tablet without an id): never answered with the first tablet's number,
// and nothing stored; the first tablet's own repeat still is.
TEST_F(SondasMesa, AWholeCollectionAskedByAnotherTabletIsNotAnsweredAsItsOwn) {
  for (int caso = 0; caso < 3; ++caso) {
    SCOPED_TRACE(caso == 0 ? "another tablet" : caso == 1 ? "after a restart" : "a tablet without an id");
    const std::string g = "g-entera-" + std::to_string(caso);
    const int n = Nueva(Primera(), "M01", {{"CANA", 2, 2, 0}}, g);
    const std::string cobro = Copia("M01", {{"CANA", 2, 2, 0}}, n, g, R"("F":4)");
    const std::string primero = Cobrar(Primera(), cobro, false);
    ASSERT_EQ(primero, "1/" + std::to_string(caso + 1) + "|");
    if (caso == 1) Reiniciar();
    const std::string otro = Cobrar(caso == 2 ? SinId() : Segunda(), cobro, false);
    EXPECT_EQ(otro.substr(0, 2), " |") << otro;
    EXPECT_EQ(Cobrar(Primera(), cobro, false), primero);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET WHERE ID = '" + g + "'"), 1);
  }
  EXPECT_EQ(Vendido(), "CANA|6");
}

// A waiter's own send cut by a failed print, asked again once the service has stopped and
// started again (Luis, another waiter's table), or at once by a tablet without an id: his own
// write again; the flan reaches the kitchen once.
TEST_F(SondasMesa, AnOwnSendCutByAFailedPrintIsHisAfterARestartAndWithoutAnId) {
  for (int caso = 0; caso < 2; ++caso) {
    SCOPED_TRACE(caso == 0 ? "Luis, after a restart" : "a tablet without an id");
    const std::string g = "g-flan-" + std::to_string(caso);
    const int n = Nueva(Primera(), "M01", {{"CANA", 1, 2, 0}}, g);
    ASSERT_EQ(Tomar(caso ? SinId() : Luis(), n), "");
    SinImpresora();
    const std::string envio = Copia("M01", {{"CANA", 1, 2, 0}, {"FLAN", 1, 4.5, 1}}, n, g, R"("ap":"S")");
    ASSERT_NE(Enviar(caso ? SinId() : Luis(), envio), "");
    ConImpresora();
    if (caso == 0) Reiniciar();
    EXPECT_EQ(Enviar(caso ? SinId() : Luis(), envio), "");
    EXPECT_EQ(Mesa(n), "M01:CANA|1|S;FLAN|1|S");
    EXPECT_EQ(Impresos()["cocina"], 1);
    std::filesystem::remove_all(spool());
  }
}

// A part paid, then the table merged into another: the part asked again is answered with its
// number, and the other table's collection sells what was left, each unit once.
TEST_F(SondasMesa, APartThenAMergeSellsEachUnitOnce) {
  const std::string g = "g-parte-agrupada";
  const int n = Nueva(Primera(), "M01", {{"CANA", 2, 2, 0}, {"COLA", 1, 2.5, 1}}, g);
  const std::string parte = Copia("M01", {{"CANA", 1, 2, 0}, {"COLA", 0, 2.5, 1}}, n, g, R"("F":2)");
  ASSERT_EQ(Cobrar(Primera(), parte, true), "1/1|");
  const int destino = Nueva(Segunda(), "M02", {{"CAFE", 1, 1.3, 0}}, "g-destino");
  ASSERT_EQ(Agrupar(Primera(), n, destino), "");
  EXPECT_EQ(Cobrar(Primera(), parte, true), "1/1|");
  ASSERT_EQ(Tomar(Segunda(), destino), "");
  EXPECT_EQ(Filas("SELECT ARTICULO_, CAST(CANTIDAD AS INTEGER) FROM LINEAVENTA_APARCADO WHERE TICKET_ = " +
                  std::to_string(destino) + " ORDER BY NUM_LIN"),
            "CAFE|1;CANA|1;COLA|1");
  // The copy names each line by the number the table handed it.
  std::vector<L> lineas = {{"CAFE", 1, 1.3, 0}, {"CANA", 1, 2, 0}, {"COLA", 1, 2.5, 0}};
  for (size_t i = 0; i < lineas.size(); ++i)
    lineas[i].b = Contar("SELECT NUM_LIN_ART FROM LINEAVENTA_APARCADO WHERE TICKET_ = " + std::to_string(destino) +
                         " AND ARTICULO_ = '" + lineas[i].articulo + "'");
  EXPECT_EQ(Cobrar(Segunda(), Copia("M02", lineas, destino, "g-destino", R"("F":5.8)"), false), "1/2|");
  EXPECT_EQ(Vendido(), "CAFE|1;CANA|2;COLA|1");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO"), 0);
}

// Still wrong: the stale copy of a table merged into another after a part was paid is told the
// table was collected (park, send) or is not found (move), and its bill prints from the copy.
TEST_F(SondasMesa, AStaleCopyOfATableMergedAfterAPartIsToldWhereItWentAtEveryDoor) {
  const std::string g = "g-agrupada";
  const int n = Nueva(Primera(), "M01", {{"CANA", 2, 2, 0}}, g);
  ASSERT_EQ(Tomar(Segunda(), n), "");
  ASSERT_EQ(Aparcar(Segunda(), Copia("M01", {{"CANA", 2, 2, 0}}, n, g, R"("F":0)")), "");
  ASSERT_EQ(Tomar(Primera(), n), "");
  ASSERT_EQ(Cobrar(Primera(), Copia("M01", {{"CANA", 1, 2, 0}}, n, g, R"("F":2)"), true), "1/1|");
  ASSERT_EQ(Aparcar(Primera(), Copia("M01", {{"CANA", 1, 2, 0}}, n, g, R"("F":0)")), "");
  const int destino = Nueva(Primera(), "M02", {{"CAFE", 1, 1.3, 0}}, "g-destino");
  ASSERT_EQ(Agrupar(Primera(), n, destino), "");
  const std::string foto = Foto(), impreso = Impreso();
  const std::string s = Copia("M01", {{"CANA", 2, 2, 0}}, n, g, R"("F":4)");
  const std::map<std::string, std::string> dicho = {
      {"park", Aparcar(Segunda(), s)},
      {"send", Enviar(Segunda(), Copia("M01", {{"CANA", 2, 2, 0}}, n, g, R"("ap":"S")"))},
      {"move", Mover(Segunda(), Copia("M04", {{"CANA", 2, 2, 0}}, n, g, R"("F":0)"))},
      {"part", Cobrar(Segunda(), Copia("M01", {{"CANA", 1, 2, 0}}, n, g, R"("F":2)"), true)},
      {"whole collection", Cobrar(Segunda(), s, false)},
      {"bill", Cuenta(Segunda(), s)},
  };
  for (const auto& [puerta, texto] : dicho)
    EXPECT_NE(texto.find("agrupado en la mesa M02"), std::string::npos) << puerta << ": " << texto;
  EXPECT_EQ(Foto(), foto);
  EXPECT_EQ(Impreso(), impreso) << "no bill printed from a copy of a table that left";
}

// With the kitchen on printers only (no kitchen order header keeps the kitchen's table), a move
// whose slip failed is stored and answered with the printer's error; its repeat, at once or after
// a restart, prints the slip from the table the kitchen has, once; a further repeat prints nothing.
TEST_F(SondasMesa, AMoveWhoseSlipFailedPrintsItWhenAskedAgainWithThePrintersOnly) {
  for (const bool reinicio : {false, true}) {
    SCOPED_TRACE(reinicio ? "repeated after a restart" : "repeated at once");
    const std::string g = reinicio ? "g-cambio-2" : "g-cambio-1";
    const int n = Nueva(Primera(), "M01", {{"CANA", 1, 2, 0}}, g);
    ASSERT_EQ(Enviar(Primera(), Copia("M01", {{"CANA", 1, 2, 0}}, n, g, R"("ap":"S")")), "");
    sessions.Find(tablet.session())->Put("IMPRIMIR_CAMBIO_LOCALIZADOR", "S");
    ASSERT_EQ(Tomar(Primera(), n), "");
    const std::string mover = Copia("M04", {{"CANA", 1, 2, 0}}, n, g, R"("F":0)");
    SinImpresora();
    EXPECT_EQ(Mover(Primera(), mover), "Error enviando el documento a la impresora");
    ConImpresora();
    EXPECT_EQ(Mesa(n).substr(0, 4), "M04:") << "the move is stored";
    if (reinicio) {
      Reiniciar();
      sessions.Find(tablet.session())->Put("IMPRIMIR_CAMBIO_LOCALIZADOR", "S");
    }
    EXPECT_EQ(Mover(Primera(), mover), "");
    const std::string impreso = Impreso();
    EXPECT_NE(impreso.find("Ahora:   M04"), std::string::npos) << "the kitchen is told";
    EXPECT_EQ(Mover(Primera(), mover), "");
    EXPECT_EQ(Impreso(), impreso) << "a further repeat prints nothing more";
    std::filesystem::remove_all(spool());
  }
}

// A table held by a tablet without an id is not held after a restart by the session that ended
// with it: that tablet, logged in again, or another can take it (and then holds it).
TEST_F(SondasMesa, AHoldOfATabletWithoutAnIdEndsWithItsSessionAtARestart) {
  for (const bool ellaMisma : {true, false}) {
    SCOPED_TRACE(ellaMisma ? "the same tablet" : "another tablet");
    const std::string g = ellaMisma ? "g-retenida-1" : "g-retenida-2";
    const int n = Nueva(Primera(), "M01", {{"CANA", 2, 2, 0}}, g);
    ASSERT_EQ(Tomar(SinId(), n), "");
    EXPECT_EQ(Tomar(Primera(), n), "Ticket bloqueado recuperado en otra sesión.") << "held before the restart";
    Reiniciar();
    EXPECT_EQ(Tomar(ellaMisma ? SinId() : Primera(), n), "");
    EXPECT_EQ(Tomar(ellaMisma ? Primera() : SinId(), n), "Ticket bloqueado recuperado en otra sesión.")
        << "the new hold stands";
  }
}

}  // namespace
