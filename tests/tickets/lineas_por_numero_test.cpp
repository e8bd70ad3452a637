// Which line of a device's copy is which line of its parked table: the one under its number, and
// nothing else; a collection also reads a copy numbered by its places past the lines paid whole.
#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/generado.h"

#include "sales/linea_venta.h"
#include "tickets/lineas_por_numero.h"
#include "tickets/ticket.h"
#include "tickets/ticket_aparcado_fixture.h"

namespace {

using LineasPorNumeroTest = TicketAparcadoTest;

// A line of a ticket built in memory: its article, units, number (-1: none) and the moment it was
// added, as the device says it (none: the line says no moment).
struct LineaNumerada {
  const char* articulo;
  double cantidad;
  int numero;
  const char* hora = nullptr;
};

void Llenar(TTicket& t, const std::vector<LineaNumerada>& lineas) {
  for (const LineaNumerada& l : lineas) {
    TLineaVenta& linea = TicketAparcadoTest::Linea(t, l.articulo, l.cantidad);
    linea.NUM_LIN_ART = l.numero;
    if (l.hora) {
      linea.HORA = TDateTime(46368.0 + TDateTime::ParseTimeOfDay(l.hora)->value);
      linea.HoraDelDispositivo = true;
    }
  }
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

// Copy `lineas` (the row `como`) of `guardado` is paired as `porNumero` says by ParejasPorNumero
// and as `cobro` says by ParejasPorNumeroOLugar.
void EsperarParejas(const TTicket& guardado, const char* como, const std::vector<LineaNumerada>& lineas,
                    const std::string& porNumero, const std::string& cobro) {
  SCOPED_TRACE(como);
  TTicket copia;
  Llenar(copia, lineas);
  EXPECT_EQ(Parejas(copia, [&] { return ParejasPorNumero(guardado, copia); }), porNumero);
  EXPECT_EQ(Parejas(copia, [&] { return ParejasPorNumeroOLugar(guardado, copia); }), cobro);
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
      {"a number the table holds for another article, of a line the copy leaves out", {{"AGUA", 1, 1}}, "refused",
       "refused"},
      {"every line deleted and a tea added under the beer's number", {{"TE", 1, 1}}, "refused", "-;-;-;-"},
      {"the water deleted and a tea added under its number", {{"CAFE", 0, 0}, {"CANA", 1, 1}, {"CANA", 1, 2}, {"TE", 1, 4}},
       "refused", "0;1;2;-"},
      {"the beer and the water swapped", {{"CAFE", 0, 0}, {"AGUA", 1, 1}, {"CANA", 1, 2}, {"CANA", 1, 4}}, "refused",
       "refused"},
      {"a line added by its place, which a deleted line made a kept line's number",
       {{"CANA", 1, 1}, {"CANA", 1, 2}, {"TE", 1, 2}}, "-;0;1;-", "-;0;1;-"},
      {"a beer added by its place under a kept beer's number", {{"CANA", 1, 1}, {"CANA", 1, 1}}, "refused",
       "refused"},
      {"numbering none, by its places", {{"CAFE", 0, -1}, {"CANA", 1, -1}, {"CANA", 1, -1}}, "0;1;2;-", "0;1;2;-"},
      {"by its places past the paid coffee", {{"CANA", 1, 0}, {"CANA", 1, 1}, {"AGUA", 1, 2}}, "refused", "-;0;1;2"},
      {"by its places past the paid coffee, short of the water", {{"CANA", 1, 0}, {"CANA", 1, 1}}, "refused",
       "refused"},
      {"by its places past the paid coffee, a tea added at the end",
       {{"CANA", 1, 0}, {"CANA", 1, 1}, {"AGUA", 1, 2}, {"TE", 1, 3}}, "refused", "-;0;1;2"},
      {"by its places past the paid coffee, short of the water, a tea added",
       {{"CANA", 1, 0}, {"CANA", 1, 1}, {"TE", 1, 2}}, "refused", "refused"},
      {"by the places the service hands out, a set menu's dishes numbered between",
       {{"CANA", 1, 0}, {"CANA", 1, 5}, {"AGUA", 1, 6}}, "refused", "-;0;1;2"},
      {"by its places, a line of another article", {{"CANA", 1, 0}, {"AGUA", 1, 1}, {"CANA", 1, 2}}, "refused",
       "refused"},
  };
  for (const auto& c : casos) EsperarParejas(guardado, c.copia, c.lineas, c.porNumero, c.cobro);
}

// The table of the tests below, each line with the moment it was added.
void ConMomentos(TTicket& guardado) {
  Llenar(guardado, {{"CANA", 1, 1, "12:00:00"},
                    {"PATATAS", 1, 2, "12:30:00"},
                    {"CANA", 1, 3, "12:40:00"},
                    {"CAFE", 0, 4, "12:50:00"},
                    {"AGUA", 1, 5, "13:00:00"},
                    {"AGUA", 1, 6, "13:00:00"}});
}

// The table: a beer (number 1, added at 12:00; number 0 was a cola, deleted), bravas the device
// added at 12:30 under the beer's number and the table stored under 2, a second beer it added at
// 12:40 beside the first (stored under 3), a coffee paid whole, and two waters added in one second.
// A device numbers a line it adds by its place: a line under a kept line's number that is not
// that line is named by its article and moment, the stored line of both that no copy line names by
// its number, when exactly one is; else it is new, or refused when which it is cannot be told.
TEST_F(LineasPorNumeroTest, ALineThatCannotBeNamedByItsNumberIsNamedByItsMoment) {
  TTicket guardado;
  ConMomentos(guardado);
  const struct {
    const char* copia;
    std::vector<LineaNumerada> lineas;
    const char* parejas;          // by ParejasPorNumero, and by ParejasPorNumeroOLugar unless:
    const char* cobro = nullptr;  // by ParejasPorNumeroOLugar
  } casos[] = {
      {"the bravas' send asked again: they are the bravas it stored",
       {{"CANA", 1, 1, "12:00:00"}, {"PATATAS", 1, 1, "12:30:00"}}, "0;1;-;-;-;-"},
      {"bravas added under the beer's number at a moment of their own are new",
       {{"CANA", 1, 1, "12:00:00"}, {"PATATAS", 1, 1, "14:00:00"}}, "0;-;-;-;-;-"},
      {"bravas added under the beer's number without a moment are new",
       {{"CANA", 1, 1, "12:00:00"}, {"PATATAS", 1, 1}}, "0;-;-;-;-;-"},
      // A copy from a device with no note is refused for them by its own rule (ComprobarCopiaSinNota).
      {"bravas under the beer's number at the moment of the stored ones, which keep theirs, are a share split off",
       {{"CANA", 1, 1, "12:00:00"}, {"PATATAS", 1, 2, "12:30:00"}, {"PATATAS", 1, 1, "12:30:00"}}, "0;1;-;-;-;-",
       "refused"},
      {"a beer added beside the kept beer at a moment of its own is new",
       {{"CANA", 1, 1, "12:00:00"}, {"CANA", 1, 1, "14:00:00"}}, "0;-;-;-;-;-"},
      {"that send asked again: the second beer is the one it stored, in either order",
       {{"CANA", 1, 1, "12:40:00"}, {"CANA", 1, 1, "12:00:00"}}, "1;-;0;-;-;-"},
      {"the coffee paid whole, under the beer's number at its moment, is that coffee",
       {{"CANA", 1, 1, "12:00:00"}, {"CAFE", 1, 1, "12:50:00"}}, "0;-;-;1;-;-"},
      {"two beers under one number at the kept beer's moment: split on the device",
       {{"CANA", 1, 1, "12:00:00"}, {"CANA", 1, 1, "12:00:00"}}, "refused"},
      // Read by their moments, which no stored line says: two new beers, every other line deleted.
      {"two beers under one number, neither at the kept beer's moment",
       {{"CANA", 1, 1, "14:00:00"}, {"CANA", 1, 1, "14:10:00"}}, "refused", "-;-;-;-;-;-"},
      {"a beer beside the kept beer without a moment", {{"CANA", 1, 1, "12:00:00"}, {"CANA", 1, 1}}, "refused"},
      {"water under the beer's number at the moment two stored waters share",
       {{"CANA", 1, 1, "12:00:00"}, {"AGUA", 1, 1, "13:00:00"}}, "refused"},
      {"two bravas under the beer's number, both at the stored bravas' moment",
       {{"CANA", 1, 1, "12:00:00"}, {"PATATAS", 1, 1, "12:30:00"}, {"PATATAS", 1, 1, "12:30:00"}}, "refused"},
      // A line the device was handed keeps its moment: one of its article under its number that
      // says another is a line the device added in its place, once it deleted it.
      {"the first beer deleted and a beer added in its place, at a moment of its own",
       {{"CANA", 1, 1, "14:00:00"}, {"PATATAS", 1, 2, "12:30:00"}, {"CANA", 1, 3, "12:40:00"},
        {"CAFE", 0, 4, "12:50:00"}, {"AGUA", 1, 5, "13:00:00"}, {"AGUA", 1, 6, "13:00:00"}},
       "-;1;2;3;4;5"},
      {"the two beers under each other's numbers, each at its own moment",
       {{"CANA", 1, 1, "12:40:00"}, {"CANA", 1, 3, "12:00:00"}}, "1;-;0;-;-;-"},
  };
  for (const auto& c : casos) EsperarParejas(guardado, c.copia, c.lineas, c.parejas, c.cobro ? c.cobro : c.parejas);
  // A part of a split bill: the bravas it leaves at 0 for the other parts are named alike.
  TTicket parte, otras;
  Llenar(parte, {{"CANA", 1, 1, "12:00:00"}});
  Llenar(otras, {{"PATATAS", 0, 1, "12:30:00"}});
  const std::vector<const TLineaVenta*> parejas = ParejasPorNumeroOLugar(guardado, parte, &otras.GetListaLineas());
  EXPECT_EQ(parejas[0], parte.GetListaLineas()[0].get());
  EXPECT_EQ(parejas[1], otras.GetListaLineas()[0].get());
}

// The service hands a table out numbered by places, where a set menu's dishes and a line's extras
// take numbers of their own: a copy line under a number the table never used that says a stored
// line's article and moment is that line for a door that reads the service's own replies, and new
// for a copy from a device the service has no note of. The table as in the test above.
TEST_F(LineasPorNumeroTest, ALineUnderANumberTheTableNeverUsedIsNamedByItsMoment) {
  TTicket guardado;
  ConMomentos(guardado);
  const struct {
    const char* copia;
    std::vector<LineaNumerada> lineas;
    const char* porNumero;
    const char* cobro;
  } casos[] = {
      {"the bravas past a set menu's dishes", {{"CANA", 1, 1, "12:00:00"}, {"PATATAS", 1, 9, "12:30:00"}},
       "0;-;-;-;-;-", "0;1;-;-;-;-"},
      {"bravas of a moment of their own are new", {{"CANA", 1, 1, "12:00:00"}, {"PATATAS", 1, 9, "14:00:00"}},
       "0;-;-;-;-;-", "0;-;-;-;-;-"},
      {"a water at the moment two stored waters share, read by its place",
       {{"CANA", 1, 1, "12:00:00"}, {"PATATAS", 1, 2, "12:30:00"}, {"CANA", 1, 3, "12:40:00"},
        {"CAFE", 0, 4, "12:50:00"}, {"AGUA", 1, 9, "13:00:00"}, {"AGUA", 1, 10, "13:00:00"}},
       "0;1;2;3;-;-", "0;1;2;3;4;5"},
      {"only bravas under the beer's number: every other line deleted", {{"PATATAS", 1, 1, "12:30:00"}}, "refused",
       "-;0;-;-;-;-"},
      {"a beer split off the kept one under a number the table never used (as a device numbers it past the last)",
       {{"CANA", 1, 1, "12:00:00"}, {"CANA", 1, 9, "12:00:00"}}, "0;-;-;-;-;-", "refused"},
      {"a second beer under the bravas' number at the kept beer's moment",
       {{"CANA", 1, 1, "12:00:00"}, {"CANA", 1, 2, "12:00:00"}}, "refused", "refused"},
      {"by those places, the second beer deleted and a beer added in its place at a moment of its own",
       {{"CANA", 1, 0, "12:00:00"}, {"PATATAS", 1, 1, "12:30:00"}, {"CANA", 1, 2, "14:00:00"},
        {"CAFE", 0, 3, "12:50:00"}, {"AGUA", 1, 4, "13:00:00"}, {"AGUA", 1, 5, "13:00:00"}},
       "refused", "0;1;-;3;4;5"},
      // Past a set menu's dishes, the first beer deleted and a tea the device numbered by a place
      // of its own, which the table keeps for the bravas: read by the lines' moments.
      {"past a set menu, a beer deleted and a tea added under the bravas' number",
       {{"PATATAS", 1, 11, "12:30:00"}, {"CANA", 1, 12, "12:40:00"}, {"CAFE", 0, 13, "12:50:00"},
        {"AGUA", 1, 14, "13:00:00"}, {"AGUA", 1, 15, "13:00:00"}, {"TE", 1, 2, "14:00:00"}},
       "refused", "-;0;1;2;3;4"},
      {"the same, the tea saying no moment",
       {{"PATATAS", 1, 11, "12:30:00"}, {"CANA", 1, 12, "12:40:00"}, {"CAFE", 0, 13, "12:50:00"},
        {"AGUA", 1, 14, "13:00:00"}, {"AGUA", 1, 15, "13:00:00"}, {"TE", 1, 2}},
       "refused", "-;0;1;2;3;4"},
      {"the same, and a beer saying no moment at the end: it could be the deleted beer",
       {{"PATATAS", 1, 11, "12:30:00"}, {"CANA", 1, 12, "12:40:00"}, {"CAFE", 0, 13, "12:50:00"},
        {"AGUA", 1, 14, "13:00:00"}, {"AGUA", 1, 15, "13:00:00"}, {"TE", 1, 2, "14:00:00"}, {"CANA", 1, 16}},
       "refused", "refused"},
      {"the same, a beer saying no moment, whose number puts it in the first beer's place: that beer",
       {{"PATATAS", 1, 11, "12:30:00"}, {"CANA", 1, 12, "12:40:00"}, {"CAFE", 0, 13, "12:50:00"},
        {"AGUA", 1, 14, "13:00:00"}, {"AGUA", 1, 15, "13:00:00"}, {"CANA", 1, 2}},
       "refused", "5;0;1;2;3;4"},
      {"the same, the waters of one moment listed the other way round: each by its number",
       {{"PATATAS", 1, 11, "12:30:00"}, {"CANA", 1, 12, "12:40:00"}, {"CAFE", 0, 13, "12:50:00"},
        {"AGUA", 1, 15, "13:00:00"}, {"AGUA", 1, 14, "13:00:00"}, {"TE", 1, 2, "14:00:00"}},
       "refused", "-;0;1;2;4;3"},
      {"the same, the waters of one moment under one number: which is which cannot be told",
       {{"PATATAS", 1, 11, "12:30:00"}, {"CANA", 1, 12, "12:40:00"}, {"CAFE", 0, 13, "12:50:00"},
        {"AGUA", 1, 14, "13:00:00"}, {"AGUA", 1, 14, "13:00:00"}, {"TE", 1, 2, "14:00:00"}},
       "refused", "refused"},
      {"the same, one of the waters of one moment deleted too: which cannot be told",
       {{"PATATAS", 1, 11, "12:30:00"}, {"CANA", 1, 12, "12:40:00"}, {"CAFE", 0, 13, "12:50:00"},
        {"AGUA", 1, 14, "13:00:00"}, {"TE", 1, 2, "14:00:00"}},
       "refused", "refused"},
      {"the whole table by the places the service handed out",
       {{"CANA", 1, 0, "12:00:00"}, {"PATATAS", 1, 1, "12:30:00"}, {"CANA", 1, 2, "12:40:00"},
        {"CAFE", 0, 3, "12:50:00"}, {"AGUA", 1, 4, "13:00:00"}, {"AGUA", 1, 5, "13:00:00"}},
       "refused", "0;1;2;3;4;5"},
  };
  for (const auto& c : casos) EsperarParejas(guardado, c.copia, c.lineas, c.porNumero, c.cobro);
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

// Generated tables and copies, each pairing predicted from the copy's making: a copy keeps some
// of the table's lines under their numbers with their moments, in any order, and adds lines
// without a number; one that splits a line under its number (the same moment), or gives a kept
// line another article, is refused. Lines added under a kept line's number, of another article or
// of its own at a moment of their own (one, or two alike), or without a moment, are each the stored
// line of their article and moment that the copy does not keep, when exactly one is and no other
// line claims it; new when none is; else refused. A copy of new lines alone is read by its places,
// a line at a stored line's place saying another moment being one added there.
TEST_F(LineasPorNumeroTest, AGeneratedCopyIsPairedByTheNumbersItKeeps) {
  testing_support::ComprobarGenerado(
      [] {
        const std::vector<std::string> articulos = {"CANA", "COLA", "CAFE"};
        static const char* const kHoras[] = {"12:00:00", "12:00:01", "12:00:02"};
        const auto hora = [] { return kHoras[*rc::gen::inRange(0, 3)]; };
        const int m = *rc::gen::inRange(1, 7);
        TTicket guardado;
        std::vector<LineaNumerada> mesa;
        int numero = 0;
        for (int k = 0; k < m; ++k) {
          numero += *rc::gen::inRange(1, 3);
          mesa.push_back(
              {articulos[*rc::gen::inRange<size_t>(0, 3)].c_str(), double(*rc::gen::inRange(0, 3)), numero, hora()});
        }
        Llenar(guardado, mesa);
        // The copy: the kept lines in a shuffled order, then new lines; the place each stored
        // line is at in the copy (-1: left out).
        std::vector<int> lugar(m, -1);
        std::vector<LineaNumerada> suyas;
        const auto guarda = *rc::gen::container<std::vector<int>>(m, rc::gen::inRange(0, 2));
        const auto claves = *rc::gen::container<std::vector<int>>(m, rc::gen::inRange(0, 100));
        std::vector<int> orden(m);
        std::iota(orden.begin(), orden.end(), 0);
        std::stable_sort(orden.begin(), orden.end(), [&](int a, int b) { return claves[a] < claves[b]; });
        for (int k : orden)
          if (guarda[k]) {
            lugar[k] = static_cast<int>(suyas.size());
            suyas.push_back(mesa[k]);
          }
        const int nuevas = *rc::gen::inRange(0, 3);
        for (int i = 0; i < nuevas; ++i)
          suyas.push_back({articulos[*rc::gen::inRange<size_t>(0, 3)].c_str(), 1, -1, hora()});
        // Spoilt, when there is a kept line: split (its number twice, its moment), or another
        // article under it. Or lines added under a kept line's number by their place: of another
        // article, or of its own at another moment; once or twice alike, now and then without a
        // moment.
        const int estropeo = suyas.empty() || lugar == std::vector<int>(m, -1) ? 0 : *rc::gen::inRange(0, 5);
        bool rechazada = false;
        std::vector<int> deMas;  // the places of the lines added under a kept line's number
        if (estropeo > 0) {
          int k = 0;
          while (lugar[k] < 0) ++k;
          if (estropeo == 1) {
            suyas.push_back(mesa[k]);
            rechazada = true;
          } else if (estropeo == 2) {
            suyas[lugar[k]].articulo = std::string(mesa[k].articulo) == "CANA" ? "COLA" : "CANA";
            rechazada = true;
          } else {
            const char* articulo = estropeo == 3 ? articulos[*rc::gen::inRange<size_t>(0, 3)].c_str() : mesa[k].articulo;
            const char* momento = *rc::gen::inRange(0, 5) == 0 ? nullptr : hora();
            if (articulo == std::string(mesa[k].articulo) && (!momento || momento == std::string(mesa[k].hora)))
              momento = nullptr, rechazada = true;  // not told apart from the kept line
            const int veces = *rc::gen::inRange(1, 3);
            for (int i = 0; i < veces; ++i) {
              deMas.push_back(static_cast<int>(suyas.size()));
              suyas.push_back({articulo, 1, mesa[k].numero, momento});
            }
          }
        }
        // Which stored line each line added under a kept number is: of its article and moment,
        // not kept; -1 new; refused when two stored lines could be it, or two lines claim one.
        std::vector<int> pareja = lugar;
        for (int i : deMas) {
          if (rechazada || !suyas[i].hora) continue;
          int es = -1, cuantas = 0;
          for (int k = 0; k < m; ++k)
            if (lugar[k] < 0 && std::string(mesa[k].articulo) == suyas[i].articulo &&
                std::string(mesa[k].hora) == suyas[i].hora)
              es = k, ++cuantas;
          if (cuantas > 1 || (es >= 0 && pareja[es] >= 0)) rechazada = true;
          else if (es >= 0) pareja[es] = i;
        }
        TTicket copia;
        Llenar(copia, suyas);
        std::string esperado;
        const bool numerada = std::any_of(suyas.begin(), suyas.end(), [](const auto& l) { return l.numero >= 0; });
        if (rechazada) {
          esperado = "refused";
        } else if (!numerada) {
          // Only new lines: a copy that numbers none counts by its places. The line at a stored
          // line's number is that line when it says its moment, and one added in its place when
          // it says another, which is the stored line of its article and moment not named by its
          // number, when exactly one is and no other such line claims it.
          std::vector<int> porLugar(m, -1);
          std::vector<int> sueltas;
          for (int k = 0; k < m; ++k) {
            const int i = mesa[k].numero;
            if (i >= static_cast<int>(suyas.size())) continue;
            if (std::string(suyas[i].articulo) != mesa[k].articulo) esperado = "refused";
            else if (std::string(suyas[i].hora) == mesa[k].hora) porLugar[k] = i;
            else sueltas.push_back(i);
          }
          std::vector<int> porMomento(m, -1);
          for (int i : sueltas) {
            int es = -1, cuantas = 0;
            for (int k = 0; k < m; ++k)
              if (porLugar[k] < 0 && std::string(mesa[k].articulo) == suyas[i].articulo &&
                  std::string(mesa[k].hora) == suyas[i].hora)
                es = k, ++cuantas;
            if (cuantas > 1 || (es >= 0 && porMomento[es] >= 0)) esperado = "refused";
            else if (es >= 0) porMomento[es] = i;
          }
          if (esperado.empty())
            for (int k = 0; k < m; ++k) {
              const int i = porLugar[k] >= 0 ? porLugar[k] : porMomento[k];
              esperado += (k ? ";" : "") + (i < 0 ? std::string("-") : std::to_string(i));
            }
        } else {
          for (int k = 0; k < m; ++k) esperado += (k ? ";" : "") + (pareja[k] < 0 ? "-" : std::to_string(pareja[k]));
        }
        RC_ASSERT(Parejas(copia, [&] { return ParejasPorNumero(guardado, copia); }) == esperado);
      },
      testing_support::ParametrosFijos(300, 100));
}

// Generated tables, numbered 0, 1, 2... by their places, some lines paid whole, and copies that
// leave out some of the paid lines and number what is left by their places: the collection reads
// such a copy by its places exactly when one choice of paid lines left out gives the copy's
// articles (counted here by trying every choice); by its numbers when each names a stored line of
// its article; else it is refused.
TEST_F(LineasPorNumeroTest, AGeneratedCopyByPlacesIsReadOnlyWhenItReadsOneWay) {
  testing_support::ComprobarGenerado(
      [] {
        const std::vector<std::string> articulos = {"CANA", "COLA"};
        const int m = *rc::gen::inRange(1, 8);
        TTicket guardado;
        std::vector<LineaNumerada> mesa;
        std::vector<int> pagadas;
        for (int k = 0; k < m; ++k) {
          const bool pagada = *rc::gen::arbitrary<bool>();
          if (pagada) pagadas.push_back(k);
          mesa.push_back({articulos[*rc::gen::inRange<size_t>(0, 2)].c_str(), pagada ? 0.0 : 1.0, k});
        }
        Llenar(guardado, mesa);
        std::vector<bool> fuera(m, false);
        for (int k : pagadas) fuera[k] = *rc::gen::arbitrary<bool>();
        std::vector<LineaNumerada> suyas;
        std::vector<int> origen;  // the stored line each copy line was made from
        for (int k = 0; k < m; ++k)
          if (!fuera[k]) {
            suyas.push_back({mesa[k].articulo, mesa[k].cantidad, static_cast<int>(suyas.size())});
            origen.push_back(k);
          }
        TTicket copia;
        Llenar(copia, suyas);
        const auto articulosDe = [&](const std::vector<bool>& sin) {
          std::vector<std::string> a;
          for (int k = 0; k < m; ++k)
            if (!sin[k]) a.push_back(mesa[k].articulo);
          return a;
        };
        std::vector<std::string> deLaCopia;
        for (const auto& l : suyas) deLaCopia.push_back(l.articulo);
        std::string esperado;
        bool porNumero = true;
        for (size_t i = 0; i < suyas.size(); ++i) porNumero = porNumero && deLaCopia[i] == mesa[i].articulo;
        if (porNumero) {
          for (int k = 0; k < m; ++k)
            esperado += (k ? ";" : "") + (k < static_cast<int>(suyas.size()) ? std::to_string(k) : std::string("-"));
        } else {
          int lecturas = 0;
          std::vector<bool> leida;
          for (unsigned eleccion = 0; eleccion < (1u << pagadas.size()); ++eleccion) {
            std::vector<bool> sin(m, false);
            for (size_t p = 0; p < pagadas.size(); ++p) sin[pagadas[p]] = (eleccion >> p) & 1u;
            if (articulosDe(sin) == deLaCopia) {
              ++lecturas;
              leida = sin;
            }
          }
          if (lecturas != 1) {
            esperado = "refused";
          } else {
            std::vector<std::string> lugares(m, "-");
            for (int k = 0, i = 0; k < m; ++k)
              if (!leida[k]) lugares[k] = std::to_string(i++);
            for (int k = 0; k < m; ++k) esperado += (k ? ";" : "") + lugares[k];
          }
        }
        RC_ASSERT(Parejas(copia, [&] { return ParejasPorNumeroOLugar(guardado, copia); }) == esperado);
      },
      testing_support::ParametrosFijos(300, 100));
}

}  // namespace
