// Which line of a device's copy is which line of its parked table: the one under its number, and
// nothing else; a collection also reads a copy numbered by its places past the lines paid whole.
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sales/linea_venta.h"
#include "tickets/lineas_por_numero.h"
#include "tickets/ticket.h"
#include "tickets/ticket_aparcado_fixture.h"

namespace {

using LineasPorNumeroTest = TicketAparcadoTest;

// A line of a ticket built in memory: its article, units and number (-1: none).
struct LineaNumerada {
  const char* articulo;
  double cantidad;
  int numero;
};

void Llenar(TTicket& t, const std::vector<LineaNumerada>& lineas) {
  for (const LineaNumerada& l : lineas) TicketAparcadoTest::Linea(t, l.articulo, l.cantidad).NUM_LIN_ART = l.numero;
}

// The pairing as "<copy line's place or ->;..." per stored line, or "refused".
template <class F>
std::string Parejas(const TTicket& copia, F&& emparejar) {
  try {
    const std::vector<const TLineaVenta*> parejas = emparejar();
    std::string texto;
    for (const TLineaVenta* l : parejas) {
      std::string lugar = "-";
      for (size_t i = 0; i < copia.GetListaLineas().size(); ++i)
        if (copia.GetListaLineas()[i].get() == l) lugar = std::to_string(i);
      texto += (texto.empty() ? "" : ";") + lugar;
    }
    return texto;
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), TTicket::kMesaCambiada);
    return "refused";
  }
}

// The table: a coffee paid whole (line 0, at 0), a beer at 2 (line 1), a beer at 3 (line 2) and a
// water (line 4; line 3 was deleted).
TEST_F(LineasPorNumeroTest, ACopyNamesAStoredLineByItsNumberAlone) {
  TTicket guardado;
  Llenar(guardado, {{"CAFE", 0, 0}, {"CANA", 1, 1}, {"CANA", 1, 2}, {"AGUA", 1, 4}});
  const struct {
    const char* copia;
    std::vector<LineaNumerada> lineas;
    const char* porNumero;  // ParejasPorNumero
    const char* cobro;      // ParejasPorNumeroOLugar, the collection's
  } casos[] = {
      {"the table as handed", {{"CAFE", 0, 0}, {"CANA", 1, 1}, {"CANA", 1, 2}, {"AGUA", 1, 4}}, "0;1;2;3", "0;1;2;3"},
      {"in another order", {{"AGUA", 1, 4}, {"CANA", 1, 2}, {"CANA", 1, 1}}, "-;2;1;0", "-;2;1;0"},
      {"the paid coffee left out, a line added without a number",
       {{"CANA", 1, 1}, {"CANA", 1, 2}, {"TE", 1, -1}, {"AGUA", 1, 4}}, "-;0;1;3", "-;0;1;3"},
      {"a line under a number the table never had", {{"CANA", 1, 1}, {"CANA", 1, 3}}, "-;0;-;-", "-;0;-;-"},
      {"a beer split in two under one number", {{"CANA", 1, 1}, {"CANA", 1, 1}, {"CANA", 1, 2}}, "refused", "refused"},
      {"a number the table holds for another article", {{"AGUA", 1, 1}}, "refused", "refused"},
      {"numbering none, by its places", {{"CAFE", 0, -1}, {"CANA", 1, -1}, {"CANA", 1, -1}}, "0;1;2;-", "0;1;2;-"},
      {"by its places past the paid coffee", {{"CANA", 1, 0}, {"CANA", 1, 1}, {"AGUA", 1, 2}}, "refused", "-;0;1;2"},
      {"by its places past the paid coffee, short of the water", {{"CANA", 1, 0}, {"CANA", 1, 1}}, "refused",
       "refused"},
      {"by its places, a line of another article", {{"CANA", 1, 0}, {"AGUA", 1, 1}, {"CANA", 1, 2}}, "refused",
       "refused"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.copia);
    TTicket copia;
    Llenar(copia, c.lineas);
    EXPECT_EQ(Parejas(copia, [&] { return ParejasPorNumero(guardado, copia); }), c.porNumero);
    EXPECT_EQ(Parejas(copia, [&] { return ParejasPorNumeroOLugar(guardado, copia); }), c.cobro);
  }
}

// Two lines paid whole of one article leave a copy numbered by its places two readings: which of
// them it kept cannot be told, and it is refused.
TEST_F(LineasPorNumeroTest, ACopyByPlacesThatReadsTwoWaysIsRefused) {
  TTicket guardado;
  Llenar(guardado, {{"CANA", 0, 0}, {"CANA", 1, 1}, {"CANA", 0, 2}, {"AGUA", 1, 3}});
  TTicket copia;
  Llenar(copia, {{"CANA", 0, 0}, {"CANA", 1, 1}, {"AGUA", 1, 2}});
  EXPECT_EQ(Parejas(copia, [&] { return ParejasPorNumeroOLugar(guardado, copia); }), "refused");
}

}  // namespace
