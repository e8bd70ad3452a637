// Over a real socket, the joints between the table's doors: a move whose table-change slip failed
// followed by a merge, a send, another move or a collection; a bill followed by a move; a bill
// asked while another tablet holds the table; a part, then the bill, then the rest; a move by a
// tablet that saw the table as it stands dropping what it may not drop; and the hold of a tablet
// whose login names no device meeting a tablet of the same waiter. Each checks what the table
// owes afterwards, what was sold and what was printed.
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/sondas_mesa.h"
#include "tickets/ticket.h"

using testing_support::SondasMesa;

namespace {

class SondasRonda : public SondasMesa {
 public:
  using SondasMesa::Reiniciar;
  // Every logged-in tablet prints the table-change slip.
  void ConCambios() {
    for (auto* c : {&tablet, &segunda, &sinId, &luis}) sessions.Find(c->session())->Put("IMPRIMIR_CAMBIO_LOCALIZADOR", "S");
  }
  // The bill, parked after it when `aparcar`.
  std::string CuentaAparcada(const Tableta& t, const std::string& doc) {
    return Llamar(*t.cliente, t.login, t.id, "ImprimirCuentaJSON", doc + ",1,\"\"").error();
  }
  // Table `g` opened at M01 by the first tablet, its beer sent, then taken and moved to M04 while
  // the printers' folder is away: the move is stored and its slip failed. Its parked number.
  int MovidaSinAviso(const std::string& g) {
    const int n = Nueva(Primera(), "M01", {{"CANA", 1, 2, 0}}, g);
    EXPECT_EQ(Enviar(Primera(), Copia("M01", {{"CANA", 1, 2, 0}}, n, g, R"("ap":"S")")), "");
    ConCambios();
    EXPECT_EQ(Tomar(Primera(), n), "");
    SinImpresora();
    EXPECT_EQ(Mover(Primera(), Copia("M04", {{"CANA", 1, 2, 0}}, n, g, R"("F":0)")),
              "Error enviando el documento a la impresora");
    ConImpresora();
    return n;
  }
  // How many of each printer's jobs hold `texto` ("barra": 1, "cocina": 1 ...).
  std::map<std::string, int> Veces(const std::string& texto) {
    std::map<std::string, int> out;
    if (!std::filesystem::exists(spool())) return out;
    for (const auto& f : std::filesystem::directory_iterator(spool())) {
      const std::string nombre = f.path().stem().string();
      const size_t a = nombre.find('_'), b = nombre.rfind('_');
      if (a != b && testing_support::LeerFichero(f.path()).find(texto) != std::string::npos)
        ++out[nombre.substr(a + 1, b - a - 1)];
    }
    return out;
  }
  // `veces` as "barra:1,cocina:1".
  static std::string Texto(const std::map<std::string, int>& veces) {
    std::string out;
    for (const auto& [impresora, n] : veces) out += (out.empty() ? "" : ",") + impresora + ":" + std::to_string(n);
    return out;
  }
};

using LR = SondasMesa::LineaCopia;

// A move of a copy that lacks the flan the kitchen has: from a tablet the service knows nothing of
// (it never took the table), refused as the park door refuses it, and nothing is written or
// printed; from the tablet that holds the table, the waiter's word, as her park would be. Luis,
// moving Ana's table with a copy that lacks her cola, is refused for want of the right: the cola is
// never lost.
TEST_F(SondasRonda, AMoveDroppingASentDishOrAnotherWaitersLine) {
  const std::string g = "g-mover-enviado";
  const int n = Nueva(Primera(), "M01", {{"CANA", 1, 2, 0}, {"FLAN", 1, 4.5, 1}}, g);
  ASSERT_EQ(Enviar(Primera(), Copia("M01", {{"CANA", 1, 2, 0}, {"FLAN", 1, 4.5, 1}}, n, g, R"("ap":"S")")), "");
  ConCambios();
  const std::string foto = Foto(), impreso = Impreso();
  EXPECT_EQ(Mover(SinId(), Copia("M04", {{"CANA", 1, 2, 0}}, n, g, R"("F":0)")), TTicket::kMesaCambiada);
  EXPECT_EQ(Foto(), foto);
  EXPECT_EQ(Impreso(), impreso) << "a refused move prints no slip";
  ASSERT_EQ(Tomar(Primera(), n), "");
  EXPECT_EQ(Mover(Primera(), Copia("M04", {{"CANA", 1, 2, 0}}, n, g, R"("F":0)")), "");
  EXPECT_EQ(Mesa(n), "M04:CANA|1|S");

  const std::string h = "g-mover-ajena";
  const int m = Nueva(Primera(), "M02", {{"CANA", 1, 2, 0}, {"COLA", 1, 2.5, 1}}, h);
  ASSERT_EQ(Tomar(Luis(), m), "");
  const std::string dicho = Mover(Luis(), Copia("M06", {{"CANA", 1, 2, 0}}, m, h, R"("F":0)"));
  EXPECT_EQ(dicho, "No tiene permisos para quitar o rebajar las líneas de otro camarero.");
  EXPECT_EQ(Mesa(m), "M02:CANA|1|N;COLA|1|N");
}

// With the kitchen on printers only, a move from M01 to M04 whose slip failed, then each row's
// call: the kitchen is told the table it has, once, whatever came between.
TEST_F(SondasRonda, AMoveWhoseSlipFailedThenAnotherCallTellsTheKitchenOnce) {
  const struct {
    const char* como;
    // After the failed move of table n (GUID g) to M04: the call, and the text the kitchen's
    // slips must then hold once each.
    std::function<void(SondasRonda&, int n, const std::string& g)> luego;
    std::vector<std::string> unaVez;
    const char* impresoras;  // the slips' printers
  } casos[] = {
      {"another move, to M05",
       [](SondasRonda& f, int n, const std::string& g) {
         EXPECT_EQ(f.Mover(f.Primera(), Copia("M05", {{"CANA", 1, 2, 0}}, n, g, R"("F":0)")), "");
         EXPECT_EQ(f.Mover(f.Primera(), Copia("M05", {{"CANA", 1, 2, 0}}, n, g, R"("F":0)")), "");
       },
       {"Antes:   M01", "Ahora:   M05"}, "barra:1"},
      {"another move, after a restart, to M05",
       [](SondasRonda& f, int n, const std::string& g) {
         f.Reiniciar();
         f.ConCambios();
         EXPECT_EQ(f.Tomar(f.Primera(), n), "");
         EXPECT_EQ(f.Mover(f.Primera(), Copia("M05", {{"CANA", 1, 2, 0}}, n, g, R"("F":0)")), "");
       },
       {"Antes:   M01", "Ahora:   M05"}, "barra:1"},
  };
  int vez = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.como);
    std::filesystem::remove_all(spool());
    const std::string g = "g-fallo-" + std::to_string(++vez);
    const int n = MovidaSinAviso(g);
    c.luego(*this, n, g);
    for (const std::string& t : c.unaVez) EXPECT_EQ(Texto(Veces(t)), c.impresoras) << t;
  }
}

// A move whose slip failed, then the table leaves (merged into M02, or collected whole): the move
// asked again says where the table went and prints nothing; a new table opened afterwards and sent
// from M07, then moved to M01, tells the kitchen of its own move.
TEST_F(SondasRonda, AMoveWhoseSlipFailedThenTheTableLeftLeavesNoKitchenTableBehind) {
  const struct {
    const char* como;
    std::function<void(SondasRonda&, int n, const std::string& g)> salir;
    const char* donde;
  } casos[] = {
      {"merged into M02",
       [](SondasRonda& f, int n, const std::string&) {
         const int destino = f.Nueva(f.Segunda(), "M02", {{"CAFE", 1, 1.3, 0}}, "g-destino-fallo");
         ASSERT_EQ(f.Agrupar(f.Primera(), n, destino), "");
       },
       "agrupado en la mesa M02"},
      {"collected whole",
       [](SondasRonda& f, int n, const std::string& g) {
         ASSERT_EQ(f.Cobrar(f.Primera(), Copia("M04", {{"CANA", 1, 2, 0}}, n, g, R"("F":2)"), false).substr(0, 2), "1/");
       },
       "ya se ha cobrado"},
  };
  int vez = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.como);
    working->Exec("DELETE FROM LINEACOMANDA; DELETE FROM COMANDA; DELETE FROM LINEAVENTA_APARCADO; "
                  "DELETE FROM TICKET_APARCADO;");
    std::filesystem::remove_all(spool());
    const std::string g = "g-salida-" + std::to_string(++vez);
    const int n = MovidaSinAviso(g);
    const std::string mover = Copia("M04", {{"CANA", 1, 2, 0}}, n, g, R"("F":0)");
    c.salir(*this, n, g);
    const std::string impreso = Impreso();
    const std::string dicho = Mover(Primera(), mover);
    EXPECT_NE(dicho.find(c.donde), std::string::npos) << dicho;
    EXPECT_EQ(Impreso(), impreso) << "the repeat of a move of a table that left prints nothing";
    // A new table, sent at M07 and moved to M01.
    const std::string h = g + "-nueva";
    const int m = Nueva(Primera(), "M07", {{"AGUA", 1, 1.5, 0}}, h);
    ASSERT_EQ(Enviar(Primera(), Copia("M07", {{"AGUA", 1, 1.5, 0}}, m, h, R"("ap":"S")")), "");
    ASSERT_EQ(Tomar(Primera(), m), "");
    std::filesystem::remove_all(spool());
    EXPECT_EQ(Mover(Primera(), Copia("M01", {{"AGUA", 1, 1.5, 0}}, m, h, R"("F":0)")), "") << "table " << m << " after " << n;
    EXPECT_EQ(Texto(Veces("Antes:   M07")), "barra:1") << Impreso();
    EXPECT_EQ(Texto(Veces("Ahora:   M01")), "barra:1") << Impreso();
  }
}

// A bill printed from the copy of the tablet that saw the table as it stands (written first as the
// table), then a move of that copy by the same tablet: the move goes through and keeps the water
// the bill wrote.
TEST_F(SondasRonda, ABillThenAMoveByTheSameTablet) {
  const std::string g = "g-cuenta-mover";
  const int n = Nueva(Primera(), "M01", {{"CANA", 2, 2, 0}}, g);
  ASSERT_EQ(Tomar(Primera(), n), "");
  const std::vector<LR> lineas = {{"CANA", 2, 2, 0}, {"AGUA", 1, 1.5, 1}};
  ASSERT_EQ(Cuenta(Primera(), Copia("M01", lineas, n, g, R"("F":0)")), "");
  EXPECT_EQ(Mesa(n), "M01:CANA|2|N;AGUA|1|N");
  EXPECT_EQ(Mover(Primera(), Copia("M04", lineas, n, g, R"("F":0)")), "");
  EXPECT_EQ(Mesa(n), "M04:CANA|2|N;AGUA|1|N");
}

// The first tablet holds the table; the second, which saw it as it stands, asks for its bill
// (parked after it or not) with a water added. The table is the first tablet's while it holds it:
// the water is not written over its hold, and the first tablet's own park of what it has goes
// through.
TEST_F(SondasRonda, ABillAskedWhileAnotherTabletHoldsTheTableDoesNotWriteOverTheHold) {
  for (const bool aparcar : {false, true}) {
    SCOPED_TRACE(aparcar ? "parked after the bill" : "the bill alone");
    const std::string g = aparcar ? "g-retenida-cuenta-2" : "g-retenida-cuenta-1";
    const int n = Nueva(Primera(), "M01", {{"CANA", 2, 2, 0}}, g);
    ASSERT_EQ(Tomar(Segunda(), n), "");
    ASSERT_EQ(Aparcar(Segunda(), Copia("M01", {{"CANA", 2, 2, 0}}, n, g, R"("F":0)")), "");
    ASSERT_EQ(Tomar(Primera(), n), "");
    const std::string copia = Copia("M01", {{"CANA", 2, 2, 0}, {"AGUA", 1, 1.5, 1}}, n, g, R"("F":0)");
    const std::string impreso = Impreso();
    const std::string dicho = aparcar ? CuentaAparcada(Segunda(), copia) : Cuenta(Segunda(), copia);
    EXPECT_EQ(Mesa(n), "M01:CANA|2|N") << dicho;
    EXPECT_EQ(dicho, "Ticket bloqueado recuperado en otra sesión.");
    EXPECT_EQ(Impreso(), impreso) << "a bill refused prints nothing";
    EXPECT_EQ(Aparcar(Primera(), Copia("M01", {{"CANA", 2, 2, 0}, {"CAFE", 1, 1.3, 1}}, n, g, R"("F":0)")), "");
    EXPECT_EQ(Mesa(n), "M01:CANA|2|N;CAFE|1|N");
  }
}

// A part, then the bill from the copy of the tablet that paid it, then the rest collected whole:
// each unit sold once, and the bill lists what the table owed. A bill from a copy still listing the
// paid beer prints no second beer and brings it back to nobody.
TEST_F(SondasRonda, APartThenTheBillThenTheRestSellsEachUnitOnce) {
  for (const int cervezas : {1, 2}) {
    SCOPED_TRACE(cervezas == 1 ? "the bill lists what is owed" : "the bill's copy still lists the paid beer");
    const std::string g = "g-parte-cuenta-" + std::to_string(cervezas);
    working->Exec("DELETE FROM LINEAVENTA; DELETE FROM TICKET;");
    const int n = Nueva(Primera(), "M01", {{"CANA", 2, 2, 0}, {"COLA", 1, 2.5, 1}}, g);
    ASSERT_EQ(Tomar(Primera(), n), "");
    ASSERT_EQ(Cobrar(Primera(), Copia("M01", {{"CANA", 1, 2, 0}, {"COLA", 0, 2.5, 1}}, n, g, R"("F":2)"), true)
                  .substr(0, 2),
              "1/");
    std::filesystem::remove_all(spool());
    const std::string dicho =
        Cuenta(Primera(), Copia("M01", {{"CANA", double(cervezas), 2, 0}, {"COLA", 1, 2.5, 1}}, n, g, R"("F":0)"));
    EXPECT_EQ(Mesa(n), "M01:CANA|1|N;COLA|1|N") << dicho;
    if (cervezas == 1) {
      EXPECT_EQ(dicho, "");
      EXPECT_NE(Impreso().find("TOTAL  4.50"), std::string::npos) << Impreso();
    } else {
      EXPECT_EQ(dicho, TTicket::kMesaCambiada) << "the copy would bring the paid beer back";
      EXPECT_EQ(Impreso(), "") << "a bill refused prints nothing";
    }
    EXPECT_EQ(Cobrar(Primera(), Copia("M01", {{"CANA", 1, 2, 0}, {"COLA", 1, 2.5, 1}}, n, g, R"("F":4.5)"), false)
                  .substr(0, 2),
              "1/");
    EXPECT_EQ(Vendido(), "CANA|2;COLA|1");
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO WHERE ID = '" + g + "'"), 0);
  }
}

// A tablet whose login names no device holds the table; Ana's tablet with an id comes: the table
// is held from it, and its copy is not written over the hold. After a restart the hold ended with
// its session: Ana's tablet takes the table, and the tablet without an id, logged in again, is
// then refused its old copy while she holds it.
TEST_F(SondasRonda, AHoldWithoutAnIdMeetsATabletOfTheSameWaiter) {
  const std::string g = "g-sin-id";
  const int n = Nueva(Primera(), "M01", {{"CANA", 1, 2, 0}}, g);
  ASSERT_EQ(Tomar(SinId(), n), "");
  EXPECT_EQ(Tomar(Primera(), n), "Ticket bloqueado recuperado en otra sesión.");
  const std::string foto = Foto();
  EXPECT_NE(Aparcar(Primera(), Copia("M01", {{"CANA", 1, 2, 0}, {"AGUA", 1, 1.5, 1}}, n, g, R"("F":0)")), "");
  EXPECT_EQ(Foto(), foto);
  Reiniciar();
  ASSERT_EQ(Tomar(Primera(), n), "");
  EXPECT_NE(Aparcar(SinId(), Copia("M01", {{"CANA", 1, 2, 0}, {"CAFE", 1, 1.3, 1}}, n, g, R"("F":0)")), "");
  EXPECT_EQ(Mesa(n), "M01:CANA|1|N");
  EXPECT_EQ(Aparcar(Primera(), Copia("M01", {{"CANA", 1, 2, 0}, {"COLA", 1, 2.5, 1}}, n, g, R"("F":0)")), "");
  EXPECT_EQ(Mesa(n), "M01:CANA|1|N;COLA|1|N");
}

}  // namespace
