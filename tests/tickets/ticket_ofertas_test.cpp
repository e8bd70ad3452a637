// The catalogue's promotions applied to a whole ticket: which lines take which offer, how an
// X-for-Y offer splits lines into given-away, paid-for and left-over units, and that taking the
// offers off gives every line back what it had.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "catalogue/catalogo_fixture.h"
#include "catalogue/oferta.h"
#include "catalogue/marca.h"
#include "catalogue/sub_familia.h"
#include "sales/linea_venta.h"
#include "tickets/ticket.h"
#include "tills/turno.h"

namespace {

// Offers valid all of 2026, every day, at any time.
std::string Cabecera(int codigo, int tipo, bool acumula) {
  // Only the parent row is written here; Dto, XY and Vol each append the child row that carries
  // the terms. The type, 1, 2 or 3, has to match that child table, because Det derives its own
  // TIPO text from it.
  return "INSERT INTO OFERTA (OFERTA_, TIPO_, ACUMULA_POR_ART) VALUES (" + std::to_string(codigo) +
         ", " + std::to_string(tipo) + (acumula ? ", 'S');" : ", 'N');");
}
// Four SQL values in the order FECHAINI, HORAINI, FECHAFIN, HORAFIN. The helpers splice them in as
// they are, so every column list must name those four together and in that order.
const char* const kValidez = "'2026-01-01', '00:00:00', '2026-12-31', '23:59:59'";

// An offer gives either a percentage or a price, and the cases pass 0 for the one that does not
// apply: Dto(1, 0, 1.5) sells at 1.5, Dto(2, 10, 0) takes 10 % off.
std::string Dto(int codigo, double dto, double precio) {
  return Cabecera(codigo, 1, true) +
         "INSERT INTO OFERTA_DTO (OFERTA_, FECHAINI, HORAINI, FECHAFIN, HORAFIN, DTO, PRECIO) "
         "VALUES (" + std::to_string(codigo) + ", " + kValidez + ", " + std::to_string(dto) + ", " +
         std::to_string(precio) + ");";
}
// With x = 2 and y = 1, each two units are charged as one. `acumula` set to false lets units of
// different articles in the scope make up the X together, and `dosPorUno` turns on the switch
// under which units of one side earn discounted units of the other.
std::string XY(int codigo, int x, int y, bool acumula = true, bool dosPorUno = false) {
  return Cabecera(codigo, 2, acumula) +
         "INSERT INTO OFERTA_XY (OFERTA_, FECHAINI, HORAINI, FECHAFIN, HORAFIN, X, Y, "
         "TIPO2X1DTOARTCHECKED) VALUES (" + std::to_string(codigo) + ", " + kValidez + ", " +
         std::to_string(x) + ", " + std::to_string(y) + ", " + (dosPorUno ? "1" : "0") + ");";
}
// A `maximo` of 0 means no upper bound: 6 units take an offer with limits 3 and 0, but not one
// with limits 3 and 5.
std::string Vol(int codigo, double minimo, double maximo, double dto, double precio,
                bool acumula = true) {
  return Cabecera(codigo, 3, acumula) +
         "INSERT INTO OFERTA_VOL (OFERTA_, FECHAINI, HORAINI, FECHAFIN, HORAFIN, VOLVENTAMIN, "
         "VOLVENTAMAX, DTO, PRECIO) VALUES (" + std::to_string(codigo) + ", " + kValidez + ", " +
         std::to_string(minimo) + ", " + std::to_string(maximo) + ", " + std::to_string(dto) +
         ", " + std::to_string(precio) + ");";
}
// A scope entry of an offer already written: `columna` is ARTICULO, SUBFAMILIA or MARCA_.
std::string Det(int codigo, const char* columna, const char* valor, int aplicaDto = 0,
                double incOfer = 0) {
  // The row is selected from OFERTA, so this statement must run after the offer's header: with no
  // header the SELECT finds nothing and the INSERT adds no row, without an error. TIPO follows the
  // header too: 1 gives 'DTO', 2 gives 'XY', anything else 'VOL'.
  return std::string("INSERT INTO OFERTADETALLE (OFERTA_, TIPO, ") + columna +
         ", APLICADTO, INCOFER) SELECT OFERTA_, CASE TIPO_ WHEN 1 THEN 'DTO' WHEN 2 THEN 'XY' "
         "ELSE 'VOL' END, '" + valor + "', " + std::to_string(aplicaDto) + ", " +
         std::to_string(incOfer) + " FROM OFERTA WHERE OFERTA_ = " + std::to_string(codigo) + ";";
}

// The cases fill this by position, so the order of the members matters: {"CANA", 1, 2, 0, 30} is
// one unit at 2 with no discount and 30 points. A new member belongs at the end, with a default.
struct Linea {
  const char* articulo;
  double cantidad;
  double precio;
  double dto = 0;
  int puntos = 0;
  const char* subfamilia = "CERV";
  const char* marca = "";
};

std::string Num(double v) {
  char b[32];
  // %g keeps six significant digits and drops trailing zeros, so 0.6 prints as "0.6" even when the
  // sum behind it is a hair off, and 5e9 prints as "5e+09". Differences beyond the sixth digit do
  // not show in the compared text.
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

// "CANA 2x1.5 -10% (0.3) #4" per line: article, units, price, discount with its amount, offer.
std::string Describir(TTicket& t) {
  std::string out;
  for (const auto& l : t.GetListaLineas()) {
    out += l->Articulo->articulo_ + " " + Num(l->CANTIDAD) + "x" + Num(l->PRECIO);
    // A price offer leaves DTO at 0 and shows only through PRECIO and the offer's code. The amount
    // in brackets is for the whole line: 3 units at 2 with 10 % give 0.6.
    if (l->DTO != 0) out += " -" + Num(l->DTO) + "% (" + Num(l->CUANTIADTO) + ")";
    if (l->Oferta) out += " #" + std::to_string(l->Oferta->GetCodigo());
    // The flag and the pointer must agree. A mismatch in either direction adds text that no
    // expected string holds, so every comparison also checks this.
    if (l->OfertaAplicada != (l->Oferta != nullptr)) out += " (flag without offer)";
    out += "; ";
  }
  return out;
}

class TicketOfertasTest : public CatalogoTest {
 protected:
  TicketOfertasTest() {
    // Monday 14/12/2026, 19:00.
    t.Turno.FECHA_APERTURA = TDateTime::FromParts(2026, 12, 14);
    // This is the moment the offer's validity dates are held against; the lines carry a time of
    // their own, set in Anadir. Tests move the two separately.
    t.Turno.FechaHora = TDateTime::FromParts(2026, 12, 14, 19, 0);
  }
  // Adds a line as it would stand before any offer, with its amounts computed. The returned
  // reference stays good while the ticket keeps that line, even if the list grows, since the line
  // lives on the heap; clearing the lines ends it.
  TLineaVenta& Anadir(const Linea& d) {
    auto l = std::make_unique<TLineaVenta>();
    l->Articulo->SetCodigo(d.articulo);
    l->Articulo.subFamilia->SUBFAMILIA_ = d.subfamilia;
    l->Articulo->Marca->MARCA_ = d.marca;
    l->SetConcepto(d.articulo);
    l->SetCantidad(d.cantidad);
    l->SetPrecio(d.precio);
    l->SetDto(d.dto);
    // The amount is per unit, not per line: a price of 2 with 5 % gives 0.1 whatever the quantity.
    l->SetImporteDto(d.precio * d.dto / 100);
    l->SetPuntosCanjeados(d.puntos);
    l->SetHora(TDateTime::FromParts(2026, 12, 14, 19, 0));
    l->Documento = &t;
    l->CalcImportes();
    // Taken before the move, which leaves `l` empty.
    TLineaVenta& r = *l;
    t.GetListaLineas().push_back(std::move(l));
    return r;
  }

  TTicket t;
};

// Each case writes its own offers, fills the ticket and compares the text of all its lines after
// one AplicarOfertas, so a line wrongly touched, split or reordered fails as surely as a wrong
// price.
TEST_F(TicketOfertasTest, EachFreeLineTakesTheFirstOfferThatChangesIt) {
  struct Caso {
    const char* regla;
    std::string ofertas;
    std::vector<Linea> lineas;
    const char* esperado;
  };
  // For X-for-Y, 5 units in a three for two hold one full group of 3: one unit free, two paid, and
  // 5 - 3 = 2 left without offer. A split line leaves its parts in that order. Whether an offer
  // improves the price is asked only of the line that takes it first: at 1.2 a line refuses the
  // price 1.5, yet a second CANA at 1 is raised to 1.5 because the first one, at 2, took the
  // offer.
  const Caso casos[] = {
      {"a price offer lowers the price", Dto(1, 0, 1.5) + Det(1, "ARTICULO", "CANA"),
       {{"CANA", 1, 2}}, "CANA 1x1.5 #1; "},
      {"a price offer dearer than the line is passed over for the next one",
       Dto(1, 0, 1.5) + Det(1, "ARTICULO", "CANA") + Dto(2, 10, 0) + Det(2, "SUBFAMILIA", "CERV"),
       {{"CANA", 1, 1.2}}, "CANA 1x1.2 -10% (0.12) #2; "},
      {"a discount gives its percentage of each unit's price",
       Dto(1, 10, 0) + Det(1, "ARTICULO", "CANA"), {{"CANA", 3, 2}},
       "CANA 3x2 -10% (0.6) #1; "},
      {"the article's other lines share the offer",
       Dto(1, 10, 0) + Det(1, "ARTICULO", "CANA"), {{"CANA", 1, 2}, {"TUBO", 1, 3}, {"CANA", 2, 2.2}},
       "CANA 1x2 -10% (0.2) #1; TUBO 1x3; CANA 2x2.2 -10% (0.44) #1; "},
      {"a subfamily offer reaches each line of the subfamily",
       Dto(1, 10, 0) + Det(1, "SUBFAMILIA", "CERV"), {{"CANA", 1, 2}, {"TUBO", 1, 3}},
       "CANA 1x2 -10% (0.2) #1; TUBO 1x3 -10% (0.3) #1; "},
      {"an offer through the brand", Dto(1, 0, 1) + Det(1, "MARCA_", "MAHOU"),
       {{"CANA", 1, 2, 0, 0, "CERV", "MAHOU"}, {"TUBO", 1, 3, 0, 0, "CERV", "OTRA"}},
       "CANA 1x1 #1; TUBO 1x3; "},
      {"a hand-given discount or redeemed points keep the line out of offers",
       Dto(1, 10, 0) + Det(1, "ARTICULO", "CANA"), {{"CANA", 1, 2, 5}, {"CANA", 1, 2, 0, 30}},
       "CANA 1x2 -5% (0.1); CANA 1x2; "},
      {"the article's other lines take its price offer whatever their own price",
       Dto(1, 0, 1.5) + Det(1, "ARTICULO", "CANA"), {{"CANA", 1, 2}, {"CANA", 1, 1}},
       "CANA 1x1.5 #1; CANA 1x1.5 #1; "},

      {"two for one on one line of 3: given away, paid for, left over",
       XY(1, 2, 1) + Det(1, "ARTICULO", "CANA"), {{"CANA", 3, 2}},
       "CANA 1x2 -100% (2) #1; CANA 1x2 #1; CANA 1x2; "},
      {"two for one on two lines: the cheaper unit is the free one",
       XY(1, 2, 1) + Det(1, "ARTICULO", "CANA"), {{"CANA", 1, 3}, {"CANA", 1, 2}},
       "CANA 1x3 #1; CANA 1x2 -100% (2) #1; "},
      {"three for two on 5 units: one free, two paid, two left without offer",
       XY(1, 3, 2) + Det(1, "ARTICULO", "CANA"), {{"CANA", 5, 2}},
       "CANA 1x2 -100% (2) #1; CANA 2x2 #1; CANA 2x2; "},
      {"X-for-Y over the scope's articles when it does not add up per article",
       XY(1, 2, 1, false) + Det(1, "ARTICULO", "CANA") + Det(1, "ARTICULO", "TUBO"),
       {{"CANA", 1, 2}, {"TUBO", 1, 3}}, "CANA 1x2 -100% (2) #1; TUBO 1x3 #1; "},
      {"fewer units than X: nothing", XY(1, 3, 2) + Det(1, "ARTICULO", "CANA"),
       {{"CANA", 2, 2}}, "CANA 2x2; "},
      {"the reduced unit is sold at the scope entry's price",
       XY(1, 2, 1) + Det(1, "ARTICULO", "CANA", 0, 0.5), {{"CANA", 2, 2}},
       "CANA 1x0.5 #1; CANA 1x2 #1; "},
      {"2x1 switch: one unit bought gives one discounted unit of the other side",
       XY(1, 2, 1, false, true) + Det(1, "ARTICULO", "HAMB") + Det(1, "ARTICULO", "REFRESCO", 1, 1),
       {{"HAMB", 1, 8}, {"REFRESCO", 2, 2.5}},
       "HAMB 1x8 #1; REFRESCO 1x1 #1; REFRESCO 1x2.5; "},
      {"2x1 switch: the discounted side alone gives nothing",
       XY(1, 2, 1, false, true) + Det(1, "ARTICULO", "REFRESCO", 1),
       {{"REFRESCO", 2, 2.5}}, "REFRESCO 2x2.5; "},
      {"an X-for-Y offer that gives nothing away does nothing",
       XY(1, 0, 0) + Det(1, "ARTICULO", "CANA"), {{"CANA", 3, 2}}, "CANA 3x2; "},
      {"units beyond an int: two for one on five thousand million",
       XY(1, 2, 1) + Det(1, "ARTICULO", "CANA"), {{"CANA", 5e9, 2}},
       "CANA 2.5e+09x2 -100% (5e+09) #1; CANA 2.5e+09x2 #1; "},
      {"units beyond an int with the 2x1 switch",
       XY(1, 2, 1, false, true) + Det(1, "ARTICULO", "HAMB") + Det(1, "ARTICULO", "REFRESCO", 1, 1),
       {{"HAMB", 5e9, 8}, {"REFRESCO", 5e9, 2.5}}, "HAMB 5e+09x8 #1; REFRESCO 5e+09x1 #1; "},

      {"volume: 3 units from two lines take the price",
       Vol(1, 3, 0, 0, 1.1) + Det(1, "ARTICULO", "CAFE"), {{"CAFE", 2, 1.3}, {"CAFE", 1, 1.3}},
       "CAFE 2x1.1 #1; CAFE 1x1.1 #1; "},
      {"volume counts whole units after each line: 1.5 + 1.5 is below 3",
       Vol(1, 3, 0, 0, 1.1) + Det(1, "ARTICULO", "CAFE"), {{"CAFE", 1.5, 1.3}, {"CAFE", 1.5, 1.3}},
       "CAFE 1.5x1.3; CAFE 1.5x1.3; "},
      {"volume beyond an int", Vol(1, 3, 0, 0, 1.1) + Det(1, "ARTICULO", "CAFE"), {{"CAFE", 3e10, 1.3}},
       "CAFE 3e+10x1.1 #1; "},
      {"volume with no upper bound", Vol(1, 3, 0, 10, 0) + Det(1, "ARTICULO", "CAFE"),
       {{"CAFE", 6, 1}}, "CAFE 6x1 -10% (0.6) #1; "},
      {"volume above its maximum", Vol(1, 3, 5, 10, 0) + Det(1, "ARTICULO", "CAFE"),
       {{"CAFE", 6, 1}}, "CAFE 6x1; "},
      {"volume over the subfamily without adding up per article",
       Vol(1, 2, 0, 10, 0, false) + Det(1, "SUBFAMILIA", "CERV"),
       {{"CANA", 1, 2}, {"TUBO", 1, 3}, {"CAFE", 1, 1, 0, 0, "INF"}},
       "CANA 1x2 -10% (0.2) #1; TUBO 1x3 -10% (0.3) #1; CAFE 1x1; "},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.regla);
    // The cases reuse the codes 1 and 2, so the offers of the one before must be gone before the
    // next are inserted.
    tdb.Exec("DELETE FROM OFERTADETALLE; DELETE FROM OFERTA;");
    tdb.Exec(c.ofertas);
    // The fixture's ticket is shared by all the cases; lines left over would add units to the next
    // count.
    t.ClearLineas();
    for (const Linea& l : c.lineas) Anadir(l);
    t.AplicarOfertas(q);
    EXPECT_EQ(Describir(t), c.esperado);
  }
}

TEST_F(TicketOfertasTest, TakingOffersOffGivesEveryLineBackWhatItHad) {
  // The scope entry's price of 1 makes the two for one sell one REFRESCO at 1 instead of giving it
  // away, so this covers a replaced price and a split line, while CANA covers a percentage.
  tdb.Exec(XY(1, 2, 1) + Det(1, "ARTICULO", "REFRESCO", 0, 1) + Dto(2, 10, 0) +
           Det(2, "ARTICULO", "CANA"));
  Anadir({"REFRESCO", 2, 2.5});
  Anadir({"CANA", 1, 2});
  Anadir({"TUBO", 1, 3, 5});
  t.AplicarOfertas(q);
  ASSERT_EQ(Describir(t), "REFRESCO 1x1 #1; REFRESCO 1x2.5 #1; CANA 1x2 -10% (0.2) #2; TUBO 1x3 -5% (0.15); ");
  // Three lines had an offer: the two halves of REFRESCO and CANA. TUBO has only its hand-given
  // discount and is not counted.
  EXPECT_EQ(t.QuitarOfertas(), 3);
  // Split lines stay split; the hand-given discount stays.
  EXPECT_EQ(Describir(t), "REFRESCO 1x2.5; REFRESCO 1x2.5; CANA 1x2; TUBO 1x3 -5% (0.15); ");
  EXPECT_DOUBLE_EQ(t.GetLinea(0)->BASE, 2.5);
  EXPECT_DOUBLE_EQ(t.GetLinea(0)->PRECIO_TAR, 0);

  // Applied again, the same offers come back the same way.
  t.AplicarOfertas(q);
  // The two REFRESCO units now sit on separate lines, and the group of two is still found, because
  // units are counted across the article's lines.
  EXPECT_EQ(Describir(t), "REFRESCO 1x1 #1; REFRESCO 1x2.5 #1; CANA 1x2 -10% (0.2) #2; TUBO 1x3 -5% (0.15); ");
}

TEST_F(TicketOfertasTest, AnOfferOverBeforeTheNextRecomputationLeavesTheOwnPriceBehind) {
  // A price for the evening of 14/12/2026 until 20:00.
  tdb.Exec(Cabecera(1, 1, true) +
           "INSERT INTO OFERTA_DTO (OFERTA_, FECHAINI, HORAINI, FECHAFIN, HORAFIN, DTO, PRECIO) "
           "VALUES (1, '2026-12-14', '18:00:00', '2026-12-14', '20:00:00', 0, 1.5);" +
           Det(1, "ARTICULO", "CANA"));
  // A price offer does not split the line, so this reference still names the ticket's only line
  // after both recomputations.
  TLineaVenta& cana = Anadir({"CANA", 2, 2});
  t.SetNuevo(true);
  t.CalcImportesLineas(false, false, true, q);
  EXPECT_EQ(Describir(t), "CANA 2x1.5 #1; ");
  EXPECT_DOUBLE_EQ(t.ImporteTotal, 3);

  // Only the shift's clock moves past 20:00; the line keeps its 19:00. The offer still ends, so
  // its validity dates are judged by the shift's time and not by the line's.
  t.Turno.FechaHora = TDateTime::FromParts(2026, 12, 14, 20, 30);
  t.CalcImportesLineas(false, false, true, q);
  EXPECT_EQ(Describir(t), "CANA 2x2; ");
  // Back to 2 units at their own price of 2, where the offer had made it 2 x 1.5 = 3.
  EXPECT_DOUBLE_EQ(cana.BASE, 4);
  EXPECT_DOUBLE_EQ(t.ImporteTotal, 4);

  // Offers off: a ticket neither new nor changed keeps what it has.
  t.Turno.FechaHora = TDateTime::FromParts(2026, 12, 14, 19, 0);
  // The clock is inside the offer's period again, so the price of 1.5 would return if offers were
  // applied. With both flags off they are not.
  t.SetNuevo(false);
  t.SetModificado(false);
  t.CalcImportesLineas(false, false, true, q);
  EXPECT_EQ(Describir(t), "CANA 2x2; ");
}

TEST_F(TicketOfertasTest, AnOfferHoldsOnlyInItsHoursOfTheLinesTime) {
  tdb.Exec(Dto(1, 0, 1.5) + Det(1, "ARTICULO", "CANA") +
           "INSERT INTO OFERTAHORARIO (OFERTA_, DESDE, HASTA) VALUES (1, '18:00:00', '20:00:00');");
  Anadir({"CANA", 1, 2});
  Anadir({"CANA", 1, 2}).SetHora(TDateTime::FromParts(2026, 12, 14, 21, 0));
  // The line served at 21:00 is reached from the first line's offer all the same.
  t.AplicarOfertas(q);
  EXPECT_EQ(Describir(t), "CANA 1x1.5 #1; CANA 1x1.5 #1; ");

  t.QuitarOfertas();
  // Both lines are now outside 18:00 to 20:00, so none is left to take the offer first and pass it
  // on. The shift's clock still says 19:00, which shows that the daily hours are checked against
  // the line.
  t.GetLinea(0)->SetHora(TDateTime::FromParts(2026, 12, 14, 21, 0));
  t.AplicarOfertas(q);
  EXPECT_EQ(Describir(t), "CANA 1x2; CANA 1x2; ");
}

}  // namespace
