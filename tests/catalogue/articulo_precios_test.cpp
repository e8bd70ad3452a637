/*
 * Checks the price an article or one of its breakdowns sells at under a tariff code, and the
 * offers that hold for it at a given moment. The price fixture builds the article in memory and
 * stores tariff lines under its code; the offers fixture extends it with offer rows and the brand
 * and subfamily that link them. Only the update test inserts the article itself, so the other
 * look-ups work from the object's codes and the rows stored under them. Both rule tables run in a
 * loop over one shared article.
 */
#include <array>

#include "articulo_fixture.h"
#include "catalogue/desglose.h"
#include "catalogue/oferta.h"

namespace {

class PreciosTest : public ArticuloTest {
 protected:
  // This override replaces the base one, so it calls it first to get the catalogue rows. The six
  // prices differ, so a result without an increment shows which of them was read.
  void SetUp() override {
    ArticuloTest::SetUp();
    a->articulo_ = "CANA";
    a->tarifa1 = 1.0;
    a->tarifa2 = 2.0;
    a->tarifa3 = 3.0;
    a->tarifa1s = 1.1;
    a->tarifa2s = 2.2;
    a->tarifa3s = 3.3;
    // Tariff "HH" (happy hour) prices the article and breakdown 2; "CERO" gives it away.
    tdb.Exec(
        "INSERT INTO TARIFARTLIN VALUES ('HH', 'CANA', NULL, 0.8, 0.88);"
        "INSERT INTO TARIFARTLIN VALUES ('HH', 'CANA', 2, 1.6, 1.76);"
        "INSERT INTO TARIFARTLIN VALUES ('2S', 'CANA', NULL, 7, 7.7);"
        "INSERT INTO TARIFARTLIN VALUES ('CERO', 'CANA', NULL, 0, 0);");
  }
  TArticuloPropio a;
};

// A breakdown of the article with the six built-in prices given (tariffs 1 to 3, then with tax).
std::unique_ptr<TDesglose> Desglose(TArticulo& a, int codigo, std::array<double, 6> p = {}) {
  auto d = std::make_unique<TDesglose>();
  // A plain pointer back to the article, which must outlive the breakdown. The breakdown is not
  // added to the article's own list.
  d->Articulo = &a;
  d->SetCodigo(codigo);
  // An omitted array is all zeros, and a price of 0 means the breakdown has none of its own and
  // sells at the article's.
  d->TARIFA1 = p[0];
  d->TARIFA2 = p[1];
  d->TARIFA3 = p[2];
  d->TARIFA1S = p[3];
  d->TARIFA2S = p[4];
  d->TARIFA3S = p[5];
  return d;
}

struct CasoPrecio {
  const char* regla;
  const char* tarifa;
  int desglose;  // 0: the article itself; 1: a breakdown without prices; 2: one with its own
  // Picks the price with tax, unless the code already does: 3S gives 3.3 even when this is false.
  bool conIva;
  // A percentage: 10 turns 2.0 into 2.2.
  double incremento;
  double precio;
};

// A stored line is tried before the built-in prices, so 2S gives 7.0 and not 2.2. A code with
// neither, such as OTRA, falls back to tariff 1. An increment of 10 applied twice, once for the
// breakdown and once for the article, would give 2.42 instead of 2.2.
TEST_F(PreciosTest, PriceForATariffCode) {
  const CasoPrecio casos[] = {
      {"tariff 1 without tax", "1", 0, false, 0, 1.0},
      {"tariff 2 with blanks around it is built in", " 2 ", 0, false, 0, 2.0},
      {"tariff 3 with tax", "3", 0, true, 0, 3.3},
      {"1S names tariff 1 with tax even without tax asked", "1S", 0, false, 0, 1.1},
      {"2S has a line of its own, which wins", "2S", 0, false, 0, 7.0},
      {"3S without a line falls to the built-in price with tax", "3S", 0, false, 0, 3.3},
      {"lower-case 1s is not 1S", "1s", 0, false, 0, 1.0},
      {"a two-character code such as 12 is not built in", "12", 0, true, 0, 1.1},
      {"a sales tariff's line without tax", "HH", 0, false, 0, 0.8},
      {"a sales tariff's line with tax", "HH", 0, true, 0, 0.88},
      {"a line priced 0 gives 0", "CERO", 0, true, 0, 0.0},
      {"a sales tariff without a line gives tariff 1", "OTRA", 0, false, 0, 1.0},
      {"the increment raises the price once", "2", 0, false, 10, 2.2},
      {"a breakdown's own line", "HH", 2, false, 0, 1.6},
      {"a breakdown without its own line takes its own built-in price", "3", 2, false, 0, 30.0},
      {"a breakdown priced 0 sells at the article's price", "2", 1, false, 0, 2.0},
      {"a breakdown priced 0 in a sales tariff takes the article's line", "HH", 1, true, 0, 0.88},
      {"the increment applies once to the article's price of a breakdown", "2", 1, false, 10, 2.2},
  };
  // Started here so that the check after the loop can tell whether a look-up ended it.
  tr.Start();
  const auto sinPrecios = Desglose(*a, 1);
  const auto conPrecios = Desglose(*a, 2, {10, 20, 30, 11, 22, 33});
  for (const CasoPrecio& c : casos) {
    SCOPED_TRACE(c.regla);
    const TDesglose* d = c.desglose == 1 ? sinPrecios.get() : c.desglose == 2 ? conPrecios.get() : nullptr;
    // Compared with a tolerance because raising a price by a percentage is not exact in binary
    // floating point.
    EXPECT_NEAR(a->GetPrecioTarifa(s, c.tarifa, d, c.conIva, c.incremento), c.precio, 1e-9);
  }
  EXPECT_TRUE(tr.InTransaction());  // the caller's transaction is left as it was
}

// The counterpart of the check above: here nobody starts the transaction, so the look-up must not
// leave one open.
TEST_F(PreciosTest, ALookUpOnAnIdleTransactionLeavesItIdle) {
  db::Transaction otra(tdb.database());
  db::Statement st(otra);
  EXPECT_EQ(a->GetPrecioTarifa(st, "HH", nullptr, false, 0), 0.8);
  EXPECT_FALSE(otra.InTransaction());
}

TEST_F(PreciosTest, UpdateTarifasStoresTheSixPrices) {
  // The update needs a stored row to change, and its result of 1 is that row.
  ASSERT_EQ(a->Insert(s), 1);
  a->tarifa3s = 9.5;
  EXPECT_EQ(a->UpdateTarifas(s), 1);
  // An insert leaves all three flags false; the third turns true after an update.
  EXPECT_FLAGS(*a, false, false, true);
  EXPECT_EQ(Ver("SELECT TARIFA1, TARIFA3S FROM ARTICULO"), "1|9.5;");
}

// The weekday mask of an offer is checked against the database server's today: masks are built
// from it, so the cases hold on any day the tests run.
class OfertasTest : public PreciosTest {
 protected:
  void SetUp() override {
    PreciosTest::SetUp();
    // Firebird counts weekdays from Sunday as 0, while the masks start on Monday. Adding 6 modulo
    // 7 shifts them: Sunday 0 becomes 6, Monday 1 becomes 0.
    q.SetSql("SELECT MOD(EXTRACT(WEEKDAY FROM CURRENT_DATE) + 6, 7) FROM RDB$DATABASE");
    q.Open();
    const int hoy = q.Fields(0).AsInteger();  // 0 Monday ... 6 Sunday
    q.Close();
    std::string soloHoy(7, '0'), menosHoy(7, '1');
    // On a Wednesday the index is 2, giving 0010000 for today only and 1101111 for every other
    // day.
    soloHoy[hoy] = '1';
    menosHoy[hoy] = '0';
    // These codes tie the article to offers 2 and 3, whose detail rows name only a brand or a
    // subfamily.
    a->Marca->MARCA_ = "COLA";
    a->SubFamilia->SUBFAMILIA_ = "REFR";
    // 1: the article's, from 01/06/2026 13:00 to 30/06/2026 23:59, today's weekday only.
    // 2: the brand's, every day of June. 3: the subfamily's, every weekday but today's.
    // 4: names the article and its brand, every day. 5: another article's.
    tdb.Exec(
        "INSERT INTO OFERTA (OFERTA_, TIPO_) VALUES (1, 1);"
        "INSERT INTO OFERTA_DTO (OFERTA_, FECHAINI, HORAINI, FECHAFIN, HORAFIN, DIASEMANA) VALUES (1, '2026-06-01', '13:00', '2026-06-30', '23:59', '" + soloHoy + "');"
        "INSERT INTO OFERTA (OFERTA_, TIPO_) VALUES (2, 2);"
        "INSERT INTO OFERTA_XY (OFERTA_, FECHAINI, HORAINI, FECHAFIN, HORAFIN, DIASEMANA) VALUES (2, '2026-06-01', '00:00', '2026-06-30', '23:59', '1111111');"
        "INSERT INTO OFERTA (OFERTA_, TIPO_) VALUES (3, 3);"
        "INSERT INTO OFERTA_VOL (OFERTA_, FECHAINI, HORAINI, FECHAFIN, HORAFIN, DIASEMANA) VALUES (3, '2026-06-01', '00:00', '2026-06-30', '23:59', '" + menosHoy + "');"
        "INSERT INTO OFERTA (OFERTA_, TIPO_) VALUES (4, 1);"
        "INSERT INTO OFERTA_DTO (OFERTA_, FECHAINI, HORAINI, FECHAFIN, HORAFIN, DIASEMANA) VALUES (4, '2026-06-01', '00:00', '2026-06-30', '23:59', '1111111');"
        "INSERT INTO OFERTA (OFERTA_, TIPO_) VALUES (5, 1);"
        "INSERT INTO OFERTA_DTO (OFERTA_, FECHAINI, HORAINI, FECHAFIN, HORAFIN, DIASEMANA) VALUES (5, '2026-06-01', '00:00', '2026-06-30', '23:59', '1111111');"
        "INSERT INTO OFERTADETALLE (OFERTA_, TIPO, ARTICULO) VALUES (1, 'DTO', 'CANA');"
        "INSERT INTO OFERTADETALLE (OFERTA_, TIPO, MARCA_) VALUES (2, 'XY', 'COLA');"
        "INSERT INTO OFERTADETALLE (OFERTA_, TIPO, SUBFAMILIA) VALUES (3, 'VOL', 'REFR');"
        "INSERT INTO OFERTADETALLE (OFERTA_, TIPO, ARTICULO) VALUES (4, 'DTO', 'CANA');"
        "INSERT INTO OFERTADETALLE (OFERTA_, TIPO, MARCA_) VALUES (4, 'DTO', 'COLA');"
        "INSERT INTO OFERTADETALLE (OFERTA_, TIPO, ARTICULO) VALUES (5, 'DTO', 'OTRA');");
  }
  // Gives type and number of each offer in list order, such as "DTO1 DTO4 XY2 ", or empty text
  // when none holds. Each load has to replace the previous list, since the cases reuse the
  // article.
  std::string Cargadas(TDateTime momento) {
    a->LoadOfertas(q, momento);
    std::string out;
    for (const auto& o : a->Ofertas) out += o->Tipo() + std::to_string(o->OFERTA_) + " ";
    return out;
  }
};

// Offer 3 is missing from every case because its mask leaves out the server's today, and offer 5
// because it names another article. Offer 4 matches by article and by brand but is listed once, in
// the article's pass.
TEST_F(OfertasTest, OffersValidAtAMomentInPassOrder) {
  struct Caso {
    const char* regla;
    TDateTime momento;
    const char* ofertas;
  };
  const Caso casos[] = {
      {"a Monday at 12:59 is before the article's offer starts", TDateTime::FromParts(2026, 6, 1, 12, 59), "DTO4 XY2 "},
      {"a Monday at 13:00: article, then brand; the shared offer once", TDateTime::FromParts(2026, 6, 1, 13, 0),
       "DTO1 DTO4 XY2 "},
      {"a Saturday: the server's weekday counts, not the moment's", TDateTime::FromParts(2026, 6, 6, 13, 0),
       "DTO1 DTO4 XY2 "},
      {"a Sunday likewise", TDateTime::FromParts(2026, 6, 7, 13, 0), "DTO1 DTO4 XY2 "},
      {"after the window nothing", TDateTime::FromParts(2026, 7, 1, 0, 0), ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.regla);
    EXPECT_EQ(Cargadas(c.momento), c.ofertas);
  }
  // The last case left the list empty, so the offers of 13:00 are loaded again; the first is offer
  // 1.
  a->LoadOfertas(q, TDateTime::FromParts(2026, 6, 1, 13, 0));
  ASSERT_FALSE(a->Ofertas.empty());
  // The first and last 1 coincide in a mask with a single day. Another row's 1111111 would give
  // positions 0 and 6.
  EXPECT_EQ(a->Ofertas[0]->GetDiasSemana().find('1'), a->Ofertas[0]->GetDiasSemana().rfind('1'))
      << "each offer loads its own row";
}

}  // namespace
