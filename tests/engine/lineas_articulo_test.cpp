// A waiter adds articles to a table's ticket: what the line says and costs, its extras, the
// quantity summed into an equal line, the price asked for, the kitchen-order number, the lots of
// an article whose values come from stock, and what is refused or fails.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "catalogue/articulo.h"
#include "catalogue/comentario.h"
#include "catalogue/conjunto_desgloses.h"
#include "catalogue/extra_articulo.h"
#include "engine/lineas_prueba.h"

namespace {

using testing_support::LineasPrueba;
using testing_support::Resultado;

// Adds nothing to its base but a suite name of its own; LineaLote below extends it with stock by
// lots.
class LineaArticulo : public LineasPrueba {};

TEST_F(LineaArticulo, TheLineSaysWhatItSellsWhoSoldItAndAtWhatPrice) {
  Llamada();
  // Loads the waiter's record into the ticket; the line's commission of 2.5 is expected from
  // there.
  ticket->Vendedor.Select(Sesion().Query());
  const Resultado r = Articulo("CANA", "2");
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.indice, 0);
  EXPECT_FALSE(r.pedirPrecio);
  TLineaVenta& l = Linea(0);
  EXPECT_EQ(l.CONCEPTO, "Caña");
  EXPECT_EQ(l.CANTIDAD, 2);
  EXPECT_EQ(l.PRECIO, 2.0);
  EXPECT_EQ(l.CODTARIFA, "1");
  EXPECT_EQ(l.ID_TERMINAL_LIN, "TAB1");
  EXPECT_EQ(l.Documento, ticket.get());
  EXPECT_FALSE(l.INVITACION);
  EXPECT_TRUE(l.IncluidaEnCuenta);
  EXPECT_GT(l.HORA.value, 0);
  EXPECT_EQ(l.Vendedor.GetVendedor(), "0001");
  EXPECT_EQ(l.PORCOMISION, 2.5) << "Ana's own commission";
  EXPECT_NEAR(ticket->ImporteTotal, 4.4, 1e-9) << "2 x 2.00 plus 10 % VAT";

  // Without a quantity the line gets one unit. It raises the total by 5.50, from 4.40 to 9.90.
  const Resultado r2 = Articulo("PATATAS");
  EXPECT_EQ(r2.indice, 1);
  EXPECT_EQ(Linea(1).CANTIDAD, 1);
  EXPECT_NEAR(ticket->ImporteTotal, 9.9, 1e-9);
}

// Empty or unreadable text counts as 1, and a lone minus as -1. None of these is reported as an
// error.
TEST_F(LineaArticulo, TheQuantityTextGivesTheLinesQuantity) {
  const struct {
    const char* texto;
    double cantidad;
  } casos[] = {{"", 1}, {"-", -1}, {"2.5", 2.5}, {"x", 1}, {"-2", -2}};
  for (const auto& c : casos) {
    const Resultado r = Articulo("CANA", c.texto);
    ASSERT_EQ(r.error, "") << c.texto;
    // Accumulation is off here, so every call appends a line and the index returned has to be used
    // to find it.
    EXPECT_EQ(Linea(r.indice).CANTIDAD, c.cantidad) << c.texto;
  }
  EXPECT_NEAR(Linea(1).BASE, -2.0, 1e-9) << "a negative line has negative amounts";
}

TEST_F(LineaArticulo, ALineAddedAfterTheBillWasPrintedIsLeftOutOfThatBill) {
  // Marks the bill as printed already; the line added next must then not claim to have been on it.
  ticket->ImpresoBorrador = true;
  const Resultado r = Articulo("CANA");
  ASSERT_EQ(r.error, "");
  EXPECT_FALSE(Linea(0).IncluidaEnCuenta);
}

TEST_F(LineaArticulo, ARefusalLeavesTheTicketAsItWas) {
  Articulo("CANA");
  ticket->Localizador.SetLocalizador("");
  Resultado r = Articulo("PATATAS");
  EXPECT_EQ(r.error, "Seleccione un Localizador!");
  // The 0 returned with a refusal is also the index of the beer, so a caller has to look at the
  // error text before using the index.
  EXPECT_EQ(r.indice, 0);
  EXPECT_EQ(Lineas(), 1);

  ticket->Localizador.SetLocalizador("M01");
  // The limit is a session text and is compared with the fractional quantity, so 5.5 is over 5.
  session.Put("MAX_CANTIDAD", "5");
  r = Articulo("PATATAS", "5.5");
  EXPECT_EQ(r.error, "Ha superado la cantidad máxima permitida por l&iacute;nea!\r\rLa cantidad maxima establecida es 5");
  EXPECT_EQ(r.indice, 0);
  EXPECT_EQ(Lineas(), 1);
}

TEST_F(LineaArticulo, AnUnknownArticleFailsAndLeavesNoLine) {
  Articulo("CANA");
  Resultado r;
  try {
    // Calls the engine directly to look at both ways the failure is told: the exception and the
    // `error` argument must carry the same text.
    r.indice = Llamada().AddLineaTicket(*ticket, "NOEXISTE", "", nullptr, r.error, r.pedirPrecio, "TAB1");
    FAIL() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Error añadiendo línea. Artículo, no encontrado: NOEXISTE");
  }
  EXPECT_EQ(r.error, "Error añadiendo línea. Artículo, no encontrado: NOEXISTE");
  // The line begun for the unknown article is gone, and the beer added before it is still there.
  EXPECT_EQ(Lineas(), 1);
}

TEST_F(LineaArticulo, ExtrasAreArticlesOrCommentsAndAddTheirIncrementsToThePrice) {
  // In each element "a" is an article's code, "c" the text, "T" the price increment, "U" the
  // factor and "J" the group. Increments may be texts or plain numbers, as "1.5" and 2 show.
  const Resultado r = Articulo(
      "ENTRECOT", "",
      R"([{"a":"PATATAS","c":"Bravas","T":"1.5","U":"0.5","J":"GUARN"},{"c":"Poco hecho","J":"PUNTO"},)"
      R"({"a":"NOEXISTE","T":2}])");
  ASSERT_EQ(r.error, "");
  const TArticulo& art = *Linea(0).Articulo;
  ASSERT_EQ(art.Extras.size(), 3u);
  const TExtraArticulo& patatas = *art.Extras[0];
  ASSERT_TRUE(patatas.Articulo);
  EXPECT_EQ((*patatas.Articulo)->articulo_, "PATATAS");
  EXPECT_EQ((*patatas.Articulo)->nombre, "Bravas") << "the device's name replaces the article's";
  EXPECT_EQ(patatas.IncPrecio, 1.5);
  EXPECT_EQ(patatas.Factor, 0.5);
  EXPECT_EQ(patatas.Grupo, "GUARN");
  const TExtraArticulo& punto = *art.Extras[1];
  ASSERT_TRUE(punto.Comentario);
  EXPECT_EQ(punto.Comentario->Texto, "Poco hecho");
  // What an element leaves out takes a neutral value: no increment, and a factor of 1.
  EXPECT_EQ(punto.IncPrecio, 0);
  EXPECT_EQ(punto.Factor, 1);
  EXPECT_EQ((*art.Extras[2]->Articulo)->articulo_, "NOEXISTE") << "an unknown extra keeps its code";
  // 1.5 + 0 + 2. The factor of 0.5 on the potatoes does not scale their increment, or the sum
  // would be 2.75.
  EXPECT_EQ(art.ImporteExtras, 3.5);
  EXPECT_NEAR(Linea(0).PRECIO, 19.0909 + 3.5, 1e-9);
}

// What was read before the bad element is kept, and everything after it is lost, even a valid
// "Otro". The line is still added, and the caller gets no error.
TEST_F(LineaArticulo, ReadingExtrasStopsAtTheFirstElementThatCannotBeRead) {
  const struct {
    const char* json;
    size_t extras;
  } casos[] = {
      {R"([{"c":"Sin sal"},{"c":"Con hielo","T":"abc"},{"c":"Otro"}])", 1},
      {R"([{"c":"Sin sal"},{"U":"nan"}])", 1},
      {R"([{"c":"Sin sal"},7,{"c":"Otro"}])", 1},
      {R"([{"T":"abc"}])", 0},
      {R"([])", 0},
      {R"({"c":"no es una lista"})", 0},
  };
  // A text that is no list at all gives no extras, just as an empty list does, and "nan" is
  // refused as a factor.
  for (const auto& c : casos) {
    const Resultado r = Articulo("CANA", "", c.json);
    ASSERT_EQ(r.error, "") << c.json;
    EXPECT_EQ(Linea(r.indice).Articulo->Extras.size(), c.extras) << c.json;
  }
}

TEST_F(LineaArticulo, WithAccumulationOnAnEqualLineTakesTheQuantity) {
  session.Put("FIEACUMULAR_CANTIDADES_LINEAD_HUELLA_CLI", "S");
  // The ticket holds: 0 Caña x3, 1 Patatas bravas sent to the kitchen (routed to a monitor),
  // 2 Tercio sent to the bar (routed to no monitor), 3 Refresco de cola given away, 4 Agua as a
  // cancelling line.
  Articulo("CANA", "3");
  Articulo("PATATAS");
  Articulo("TERCIO");
  Articulo("COLA");
  Articulo("AGUA");
  // Sent lines are set up in two kinds, since only the one routed to a kitchen monitor is closed
  // to further units.
  Linea(1).SetComandaImpresa(true);
  Linea(2).SetComandaImpresa(true);
  Linea(3).INVITACION = true;
  Linea(4).LIN_ANULADA = true;
  ASSERT_EQ(Lineas(), 5);

  const struct {
    const char* caso;
    const char* articulo;
    const char* cantidad;
    const char* extras;
    int indice;
    int lineas;
    double cantidadFinal;
  } casos[] = {
      {"the same plain article", "CANA", "", "", 0, 5, 4},
      {"one taken back", "CANA", "-", "", 0, 5, 3},
      {"a decimal quantity, summed in single precision", "CANA", "0.1", "", 0, 5, 3.1f},
      {"sent to a kitchen monitor: a new line", "PATATAS", "", "", 5, 6, 1},
      {"sent, but to no monitor: summed", "TERCIO", "2", "", 2, 6, 3},
      {"an invitation never takes it", "COLA", "", "", 6, 7, 1},
      {"nor a cancelling line", "AGUA", "", "", 7, 8, 1},
      {"a new line with extras stands apart", "CANA", "", R"([{"c":"Con limón"}])", 8, 9, 1},
      {"a plain one goes to the plain line, not to the one with extras", "CANA", "", "", 0, 9, 4.1f},
  };
  // The cases work on one ticket and build on each other: every index, line count and quantity
  // depends on those before it, so they cannot be reordered or dropped singly.
  for (const auto& c : casos) {
    const Resultado r = Articulo(c.articulo, c.cantidad, c.extras);
    EXPECT_EQ(r.error, "") << c.caso;
    EXPECT_EQ(r.indice, c.indice) << c.caso;
    EXPECT_EQ(Lineas(), c.lineas) << c.caso;
    // Both quantities are taken to single precision and added there: 3 + 0.1 is 3.1f exactly.
    EXPECT_EQ(Linea(r.indice).CANTIDAD, c.cantidadFinal) << c.caso;
  }
  EXPECT_EQ(Linea(0).ID_TERMINAL_LIN, "TAB1");
  // The float is widened on purpose: 4.1f differs from 4.1 by about 1e-7, more than the tolerance
  // allows.
  EXPECT_NEAR(Linea(0).BASE, double{4.1f} * 2.0, 1e-9) << "the amounts follow the new quantity";
}

// Summing is opt-in: with the option not set, the same article twice gives two lines.
TEST_F(LineaArticulo, WithoutAccumulationEveryAdditionIsALine) {
  Articulo("CANA");
  const Resultado r = Articulo("CANA");
  EXPECT_EQ(r.indice, 1);
  EXPECT_EQ(Lineas(), 2);
}

TEST_F(LineaArticulo, TheKitchenOrderNumberIsDrawnOnceByTheFirstLine) {
  session.Put("GENERAR_NUM_COMANDA", "S");
  Llamada();
  {
    db::Statement s(Sesion().TransactionTPV());
    // The series holds the next number to give out, so the first line must take 41 and leave 42
    // behind.
    s.SetSql("UPDATE SERIE SET SIGNUMCOMANDA = 41 WHERE SERIE_ = 1");
    s.ExecQuery();
    // Commits the new counter before the engine draws from it.
    Sesion().TransactionTPV().Commit();
  }
  Articulo("CANA");
  EXPECT_EQ(ticket->NumComanda, 41);
  EXPECT_EQ(Leer("SELECT SIGNUMCOMANDA FROM SERIE WHERE SERIE_ = 1"), "42");
  // The ticket has its number by now, so the second line must not move the counter.
  Articulo("PATATAS");
  EXPECT_EQ(ticket->NumComanda, 41);
  EXPECT_EQ(Leer("SELECT SIGNUMCOMANDA FROM SERIE WHERE SERIE_ = 1"), "42");

  // All its lines taken out on the device, the ticket still keeps its number.
  ticket->ClearLineas();
  // The ticket has no lines again at this point, which shows that drawing depends on the ticket's
  // number and not on its line count.
  Articulo("CANA");
  EXPECT_EQ(ticket->NumComanda, 41);
  EXPECT_EQ(Leer("SELECT SIGNUMCOMANDA FROM SERIE WHERE SERIE_ = 1"), "42");

  // Without the option a new ticket draws none.
  session.Put("GENERAR_NUM_COMANDA", "N");
  ticket = TicketMesa();
  ticket->Localizador.SetTarifa("1");
  Articulo("CANA");
  EXPECT_EQ(ticket->NumComanda, 0);
  EXPECT_EQ(Leer("SELECT SIGNUMCOMANDA FROM SERIE WHERE SERIE_ = 1"), "42");
}

TEST_F(LineaArticulo, APriceIsAskedForWhenTheTariffGivesNoneAndTheLineWaitsAtZero) {
  // Tariff 3 gives the demo's articles no price.
  const struct {
    const char* caso;
    const char* pedir;
    const char* tarifa;
    const char* extras;
    bool invitacion;
    double precio;
    bool pedirPrecio;
  } casos[] = {
      {"no price in the tariff", "S", "3", "", false, 0, true},
      {"the option off", "N", "3", "", false, 0, false},
      {"a price in the tariff", "S", "1", "", false, 2.0, false},
      {"priced extras wait for the typed price too", "S", "3", R"([{"c":"Con limón","T":"0.5"}])", false, 0, true},
      {"priced extras without asking", "N", "3", R"([{"c":"Con limón","T":"0.5"}])", false, 0.5, false},
      {"a priced article keeps its extras", "S", "1", R"([{"c":"Con limón","T":"0.5"}])", false, 2.5, false},
      {"extras without a price", "S", "3", R"([{"c":"Con limón"}])", false, 0, true},
  };
  for (const auto& c : casos) {
    session.Put("PEDIR_TARIFA", c.pedir);
    ticket->Localizador.SetTarifa(c.tarifa);
    const Resultado r = Articulo("CANA", "", c.extras);
    ASSERT_EQ(r.error, "") << c.caso;
    EXPECT_NEAR(Linea(r.indice).PRECIO, c.precio, 1e-9) << c.caso;
    EXPECT_EQ(r.pedirPrecio, c.pedirPrecio) << c.caso;
  }
}

// The house red sold by lots: its lot property takes its values from the stock in the warehouse.
class LineaLote : public LineaArticulo {
 protected:
  void SetUp() override {
    LineaArticulo::SetUp();
    // Lot 1 expires first and has 2 bottles; lot 2 expires later and has 6. Both have a tariff
    // price of 0, so that the article's own price has to step in.
    working->Exec(R"(
      INSERT INTO PROPIEDAD (PROPIEDAD_, NOMBRE, VALORESDINAMICOS) VALUES ('LOTE', 'Lote', 1);
      INSERT INTO VALOR_PROP (PROPIEDAD_, VALOR, DESCRIPCION, ORDEN, VALCOMBINABLE) VALUES ('LOTE', 'L1', 'Lote 1', 1, 1);
      INSERT INTO VALOR_PROP (PROPIEDAD_, VALOR, DESCRIPCION, ORDEN, VALCOMBINABLE) VALUES ('LOTE', 'L2', 'Lote 2', 2, 1);
      INSERT INTO ART_PROP (ARTICULO_, PROPIEDAD_) VALUES ('RIOJA', 'LOTE');
      INSERT INTO DESGLOSE (DESGLOSE_, ARTICULO_, TARIFA1, FECHACAD) VALUES (1, 'RIOJA', 0, '2027-01-01');
      INSERT INTO DESGLOSE (DESGLOSE_, ARTICULO_, TARIFA1, FECHACAD) VALUES (2, 'RIOJA', 0, '2027-06-01');
      INSERT INTO DESG_PROP_VAL (PROPIEDAD_, VALOR_, DESGLOSE_, ARTICULO_) VALUES ('LOTE', 'L1', 1, 'RIOJA');
      INSERT INTO DESG_PROP_VAL (PROPIEDAD_, VALOR_, DESGLOSE_, ARTICULO_) VALUES ('LOTE', 'L2', 2, 'RIOJA');
      INSERT INTO DESG_ALMACEN (ALMACEN_, DESGLOSE_, ARTICULO_, STOCK, DESGFECHAALTA) VALUES ('001', 1, 'RIOJA', 2, CURRENT_TIMESTAMP);
      INSERT INTO DESG_ALMACEN (ALMACEN_, DESGLOSE_, ARTICULO_, STOCK, DESGFECHAALTA) VALUES ('001', 2, 'RIOJA', 6, CURRENT_TIMESTAMP);
    )");
  }
};

TEST_F(LineaLote, TheLineTakesItsQuantityFromTheLotThatExpiresFirst) {
  // Mode 1 goes by the earliest expiry date, so lot 1 is taken although lot 2 has more stock.
  session.Put("STOCK_PROP_DIN", "1");
  const Resultado r = Articulo("RIOJA", "1");
  ASSERT_EQ(r.error, "");
  const TDesglose* lote = Linea(0).Articulo->Desgloses->GetSeleccionado();
  ASSERT_NE(lote, nullptr);
  EXPECT_EQ(lote->GetCodigo(), 1);
  EXPECT_EQ(Linea(0).CANTIDAD, 1);
  EXPECT_EQ(Linea(0).CONCEPTO, "Botella Rioja crianza");
  EXPECT_NEAR(Linea(0).PRECIO, 16.3636, 1e-9) << "a lot without a price sells at its article's";

  session.Put("STOCK_PROP_DIN", "2");
  // The three bottles fit in lot 2's stock of 6; lot 1, with 2, could not have covered them.
  const Resultado r2 = Articulo("RIOJA", "3");
  ASSERT_EQ(r2.error, "");
  EXPECT_EQ(Linea(1).Articulo->Desgloses->GetSeleccionado()->GetCodigo(), 2) << "mode 2: latest first";
  EXPECT_EQ(Linea(1).CANTIDAD, 3);
}

// The dropped line leaves no text, and its index is the number of lines: it names no line.
TEST_F(LineaLote, ALineNoLotCanServeIsDroppedSilently) {
  Articulo("CANA");
  session.Put("STOCK_PROP_DIN", "1");
  // Zero and negative quantities ask for nothing that a lot could supply.
  for (const char* cantidad : {"0", "-", "-2"}) {
    const Resultado r = Articulo("RIOJA", cantidad);
    EXPECT_EQ(r.error, "") << cantidad;
    EXPECT_EQ(r.indice, 1) << cantidad;
    EXPECT_EQ(Lineas(), 1) << cantidad;
  }
  // With both lots empty, an ordinary quantity is dropped in the same way.
  working->Exec("UPDATE DESG_ALMACEN SET STOCK = 0 WHERE ARTICULO_ = 'RIOJA';");
  const Resultado r = Articulo("RIOJA", "1");
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.indice, 1);
  EXPECT_EQ(Lineas(), 1);
}

TEST_F(LineaLote, WithoutAllocationTheRequestedQuantityStays) {
  // With no allocation mode set, no lot is chosen and stock by lot sets no bound: 4 is more than
  // lot 1 holds, and it still stays on one line.
  const Resultado r = Articulo("RIOJA", "4");
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(Linea(0).CANTIDAD, 4);
  EXPECT_EQ(Linea(0).Articulo->Desgloses->GetSeleccionado(), nullptr);
  EXPECT_EQ(Linea(0).CONCEPTO, "Botella Rioja crianza");
}

TEST_F(LineaLote, AnAllocationModeThatIsNoNumberFailsTheLine) {
  // The setting must be a number. Otherwise the call throws, having filled in the error text, and
  // the line it had begun is taken out again.
  session.Put("STOCK_PROP_DIN", "uno");
  std::string error;
  bool pedir = false;
  EXPECT_THROW(Llamada().AddLineaTicket(*ticket, "RIOJA", "1", nullptr, error, pedir, "TAB1"), std::runtime_error);
  EXPECT_NE(error, "");
  EXPECT_EQ(Lineas(), 0);
}

TEST_F(LineaLote, WithAccumulationOnlyTheSameLotIsSummed) {
  session.Put("STOCK_PROP_DIN", "1");
  session.Put("FIEACUMULAR_CANTIDADES_LINEAD_HUELLA_CLI", "S");
  Articulo("RIOJA", "1");
  Resultado r = Articulo("RIOJA", "1");
  EXPECT_EQ(r.indice, 0) << "lot 1 still has a bottle";
  EXPECT_EQ(Linea(0).CANTIDAD, 2);
  // Nothing of lot 1 is parked, so it still comes first; lines of other lots stand apart.
  Linea(0).Articulo->Desgloses->Seleccionar(2);
  r = Articulo("RIOJA", "1");
  EXPECT_EQ(r.indice, 1);
  EXPECT_EQ(Lineas(), 2);
}

}  // namespace
