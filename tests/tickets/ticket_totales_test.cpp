// The header amounts of a ticket as the till shows them: derived from the lines, rounded to cents
// only at the total, VAT and surcharge, the base absorbing the difference.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/articulo_propio.h"
#include "platform/db/query.h"
#include "sales/linea_venta.h"
#include "support/test_database.h"
#include "tickets/ticket.h"
#include "tills/caja.h"

using testing_support::TestDatabase;

namespace {

// One line as entered: quantity, unit price, and the discount, VAT and surcharge as percentages.
struct Linea {
  double cantidad, precio, dto, iva, rec;
};

// The cases fill this by position, so a new field in the middle shifts every value after it. The
// last two expected values, the discount percentage and its amount, may be left out and are then
// 0.
struct Caso {
  const char* regla;
  std::vector<Linea> lineas;
  bool preciosConIva = false;
  bool recargoIncluido = false;
  bool exento = false;
  bool serieConRecargo = false;
  double dtoCliente = 0;
  // expected header
  double base, iva, recargo, total;
  double porDto = 0, importeDto = 0;
};

// Sets only what a sale enters; the line's base, VAT and net amount are left for
// CalcImportesLineas to work out.
void Anadir(TTicket& t, const Linea& l) {
  auto linea = std::make_unique<TLineaVenta>();
  linea->CANTIDAD = l.cantidad;
  linea->PRECIO = l.precio;
  linea->DTO = l.dto;
  linea->Articulo.iva->IVA = l.iva;
  linea->Articulo.iva->REC = l.rec;
  t.GetListaLineas().push_back(std::move(linea));
}

class TicketTotales : public ::testing::Test {
 protected:
  TestDatabase tdb;
  db::Transaction tr{tdb.database()};
  db::Query q{tr};
};

TEST_F(TicketTotales, HeaderAmountsFollowTheLinesTaxesAndTheCustomersTerms) {
  // In the last case the lines come to 3.45 at 10% and 2.35 at 21%. Their bases, 3.1364 and
  // 1.9421, add up to 5.0785, and their VAT, 0.3136 and 0.4079, to 0.7215. Rounding gives a total
  // of 5.80 and VAT of 0.72, and the base is the rest, 5.08. In the case holding VAT and surcharge
  // the price is divided by 1 + 0.21 + 0.052, so 126.2 gives 100.
  const Caso casos[] = {
      {"prices without VAT: VAT is added on top", {{1, 10, 0, 10, 0}}, false, false, false, false,
       0, 10, 1, 0, 11},
      {"prices with VAT: the base is what remains", {{1, 10, 0, 10, 0}}, true, false, false, false,
       0, 9.09, 0.91, 0, 10},
      {"an exempt customer pays no VAT, even on prices with VAT", {{1, 10, 0, 10, 0}}, true, false,
       true, false, 0, 10, 0, 0, 10},
      {"an exempt customer pays no VAT on prices without it", {{2, 10, 0, 21, 5.2}}, false, false,
       true, true, 0, 20, 0, 0, 20},
      {"a line discount lowers the line's amount", {{2, 10, 10, 10, 0}}, false, false, false, false,
       0, 18, 1.8, 0, 19.8},
      {"the customer's discount comes off base, VAT and surcharge", {{1, 100, 0, 21, 0}}, false,
       false, false, false, 10, 90, 18.9, 0, 108.9, 10, 10},
      {"a series with surcharge adds it on the base", {{1, 100, 0, 21, 5.2}}, false, false, false,
       true, 0, 100, 21, 5.2, 126.2},
      {"prices holding VAT and surcharge split into base, VAT and surcharge",
       {{1, 126.2, 0, 21, 5.2}}, true, true, false, true, 0, 100, 21, 5.2, 126.2},
      {"without surcharge on customer or series none is charged", {{1, 100, 0, 21, 5.2}}, false,
       false, false, false, 0, 100, 21, 0, 121},
      {"halves of a cent round away from zero", {{1, 0.125, 0, 0, 0}}, false, false, false, false,
       0, 0.13, 0, 0, 0.13},
      {"negative halves too", {{-1, 0.125, 0, 0, 0}}, false, false, false, false, 0, -0.13, 0, 0,
       -0.13},
      {"1.005 is stored just below 1.005 and rounds down", {{1, 1.005, 0, 0, 0}}, false, false,
       false, false, 0, 1.00, 0, 0, 1.00},
      {"several lines and rates add up before rounding",
       {{3, 1.15, 0, 10, 0}, {1, 2.35, 0, 21, 0}}, true, false, false, false, 0, 5.08, 0.72, 0,
       5.80},
  };
  for (const Caso& c : casos) {
    TTicket t;
    for (const Linea& l : c.lineas) Anadir(t, l);
    t.Cliente.EXENTOIVA = c.exento;
    t.Cliente.DTO = c.dtoCliente;
    t.Caja().Serie.CONRECARGO = c.serieConRecargo;
    // A bonus left from before must not survive: the calculation sets it to 0, so the amount to
    // pay is the whole total and not the total less 4.
    t.Bonificacion = 4;
    t.CalcImportesLineas(c.preciosConIva, c.recargoIncluido, false, q);
    SCOPED_TRACE(c.regla);
    // The tolerance covers only binary representation; an amount left unrounded, such as 9.0909
    // for 9.09, would fail.
    EXPECT_NEAR(t.Base, c.base, 1e-9);
    EXPECT_NEAR(t.CuantiaIva, c.iva, 1e-9);
    EXPECT_NEAR(t.CuantiaRecargo, c.recargo, 1e-9);
    EXPECT_NEAR(t.ImporteTotal, c.total, 1e-9);
    // The parts must add up to the total after rounding, which holds because the base is what
    // remains of it.
    EXPECT_NEAR(t.Base + t.CuantiaIva + t.CuantiaRecargo, t.ImporteTotal, 1e-9);
    EXPECT_EQ(t.PorDto, c.porDto);
    EXPECT_NEAR(t.ImporteDto, c.importeDto, 1e-9);
    EXPECT_EQ(t.Bonificacion, 0);
    EXPECT_EQ(t.APagar, t.ImporteTotal);
  }
}

TEST_F(TicketTotales, LineAmountsAreKeptUnrounded) {
  TTicket t;
  Anadir(t, {1, 10, 0, 10, 0});
  t.CalcImportesLineas(true, false, false, q);
  const TLineaVenta& l = *t.GetLinea(0);
  // Of the price of 10 with VAT, 9.0909... is base and the other 0.9090... is VAT. Rounding here
  // would let cent differences pile up over the lines before the header adds them.
  EXPECT_DOUBLE_EQ(l.BASE, 10 / 1.1);
  EXPECT_DOUBLE_EQ(l.CUANTIAIVA, 10 - 10 / 1.1);
  EXPECT_EQ(l.IVA, 10);
  EXPECT_EQ(l.ImporteNeto, 10);
}

// Which notices each totals operation sends, in order, and what it does with the bonus.
TEST_F(TicketTotales, NoticesAndBonusByOperation) {
  std::string avisos;
  TTicket t;
  t.OnAntesCalcTotales = [&](void*) { avisos += "antes;"; };
  t.OnCambio = [&](void*) { avisos += "cambio;"; };
  t.Bonificacion = 5;
  t.Cliente.DTO = 7;

  t.ResetTotales();
  EXPECT_EQ(avisos, "cambio;");
  // With no lines the total is 0, and the amount to pay is the total less the bonus: 0 - 5. The
  // customer's 7% is copied to the header even though there is nothing to discount.
  EXPECT_EQ(t.APagar, -5);
  EXPECT_EQ(t.PorDto, 7);
  EXPECT_EQ(t.ImporteDto, 0);

  avisos.clear();
  // Unlike the reset, this also sends the notice that comes before the calculation; the bonus is
  // kept.
  t.CalcTotales(q);
  EXPECT_EQ(avisos, "antes;cambio;");
  EXPECT_EQ(t.Bonificacion, 5);
  EXPECT_EQ(t.APagar, -5);

  avisos.clear();
  // The line calculation is silent and drops the bonus, so a caller that needs either has to see
  // to it afterwards.
  t.CalcImportesLineas(false, false, false, q);
  EXPECT_EQ(avisos, "");
  EXPECT_EQ(t.Bonificacion, 0);
}

}  // namespace
