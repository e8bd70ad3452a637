// The ticket as a record: what a new ticket holds and what a reset keeps for the next sale.
#include "tickets/ticket.h"

#include <gtest/gtest.h>

#include "portfolio/conjunto_importes_fp.h"
#include "portfolio/vencimiento_tpv.h"
#include "sales/linea_venta.h"
#include "tills/caja.h"

namespace {

TEST(TicketRecord, ANewTicketIsAPrintedUnparkedTicketWithNothingOnIt) {
  TTicket t;
  EXPECT_EQ(t.GetTipo(), 13);
  EXPECT_EQ(t.NombreClase, "TTicket");
  EXPECT_TRUE(t.Impreso);
  EXPECT_FALSE(t.Aparcado);
  EXPECT_EQ(t.EstadoPrep, "0");
  EXPECT_EQ(t.GetNumLineas(), 0);
  EXPECT_EQ(t.GetImportesFP().GetCount(), 0);
  // The public pointers refer to the ticket's own lists, so both ways of reaching them see the
  // same entries.
  EXPECT_EQ(t.Lineas, &t.GetListaLineas());
  EXPECT_EQ(t.ImportesFP, &t.GetImportesFP());
  EXPECT_EQ(t.Vencimiento, nullptr);
  EXPECT_TRUE(t.GetNuevo());
  EXPECT_EQ(t.GetDescripcion(), "");
  EXPECT_EQ(t.Delegacion, -1);
}

TEST(TicketRecord, TheHighestCourseSentOnlyRisesUntilItIsReset) {
  struct Paso {
    int valor;
    int queda;
  };
  // A lower value is ignored (2 after 3 leaves 3), but 0 is taken as the reset: it brings 5 down
  // to 0, and from there 1 counts as a rise again.
  const Paso pasos[] = {{3, 3}, {2, 3}, {5, 5}, {0, 0}, {1, 1}};
  TTicket t;
  for (const Paso& p : pasos) {
    t.SetMaxOrdenEnviado(p.valor);
    EXPECT_EQ(t.MaxOrdenEnviado, p.queda) << "after " << p.valor;
  }
}

// GetLinea goes by position in the list, empty entries included, so a loop bounded by GetNumLineas
// would stop at 2 and miss the line at position 2. ClearLineas returns the entries it removed, 3
// here, not the 2 lines counted.
TEST(TicketRecord, EmptyEntriesOfTheLineListAreNotCounted) {
  TTicket t;
  t.GetListaLineas().push_back(std::make_unique<TLineaVenta>());
  t.GetListaLineas().push_back(nullptr);
  t.GetListaLineas().push_back(std::make_unique<TLineaVenta>());
  EXPECT_EQ(t.GetNumLineas(), 2);
  EXPECT_EQ(t.GetLinea(1), nullptr);
  EXPECT_EQ(t.ClearLineas(), 3);
  EXPECT_EQ(t.GetNumLineas(), 0);
}

// A till reuses one ticket object from sale to sale: the reset empties the sale and keeps what a
// device sends once for the whole ticket.
TEST(TicketRecord, ClearEmptiesTheSaleAndKeepsWhatTheDeviceSentOnce) {
  // Each field gets a value different from the one expected after the reset, so a field that Clear
  // skipped would show. That is why Impreso is set to false here: its reset value is true.
  TTicket t;
  t.GetListaLineas().push_back(std::make_unique<TLineaVenta>());
  t.Vencimiento = std::make_unique<TVencimientoTPV>();
  t.Numero = 12;
  t.Turno.TURNO = 4;
  t.Turno.FECHA_APERTURA = TDateTime(45000);
  t.Caja().CAJA_ = 2;
  t.Localizador.LOCALIZADOR_ = "M01";
  t.Localizador.TIPO = "MESA";
  t.Localizador.NCOMENSALES = 4;
  t.Cliente.CLIENTE_ = 40;
  t.Base = 10;
  t.ImporteTotal = 11;
  t.Cuenta = 5;
  t.Bonificacion = 1;
  t.APagar = 10;
  t.GetImportesFP().SetTotal(3);
  t.Validado = t.Sincronizado = true;
  t.Observaciones = "sin sal";
  t.NumeroTemp = 3;
  t.Impreso = false;
  t.ImpresoBorrador = true;
  t.Aparcado = true;
  t.EstadoPrep = "2";
  t.TicketDef = 7;
  t.SerieDef = 1;
  t.NumeroAparcado = 90;
  t.SerieAparcado = 1;
  t.SetMaxOrdenEnviado(2);
  // Kept:
  t.NumComanda = 8;
  t.Referencia = "R-1";
  t.GUID = "guid-1";
  t.CajaAparcado = 2;
  t.NumeroTicketRect = 3;
  t.SerieTicketRect = 1;
  t.TpvpcCecabank = "cb";
  t.TpvpcRedsys = "rs";
  t.IdTerminal = "PDA1";
  t.TicketBaiId = 9;

  t.Clear();

  EXPECT_EQ(t.GetNumLineas(), 0);
  EXPECT_EQ(t.Vencimiento, nullptr);
  EXPECT_EQ(t.Numero, 0);
  EXPECT_EQ(t.Turno.TURNO, 0);
  // The shift is reset only in part: its number goes to 0 and its opening date stays.
  EXPECT_EQ(t.Turno.FECHA_APERTURA.value, 45000);
  EXPECT_EQ(t.Caja().CAJA_, 0);
  // The locator keeps its code but loses its type and diners, and its tariff goes to "1" rather
  // than to empty.
  EXPECT_EQ(t.Localizador.LOCALIZADOR_, "M01");
  EXPECT_EQ(t.Localizador.TIPO, "");
  EXPECT_EQ(t.Localizador.NCOMENSALES, 0);
  EXPECT_EQ(t.Localizador.TARIFA, "1");
  EXPECT_EQ(t.Cliente.CLIENTE_, 0);
  // The five amounts were all set positive, 37 together, so a leftover in one cannot be cancelled
  // by another. The sum of the four numbers checked further down works the same way.
  EXPECT_EQ(t.Base + t.ImporteTotal + t.Cuenta + t.Bonificacion + t.APagar, 0);
  EXPECT_EQ(t.GetImportesFP().Total, 0);
  EXPECT_FALSE(t.Validado || t.Sincronizado);
  EXPECT_EQ(t.Observaciones, "");
  EXPECT_EQ(t.NumeroTemp, 0);
  EXPECT_TRUE(t.Impreso);
  EXPECT_FALSE(t.ImpresoBorrador || t.Aparcado);
  EXPECT_EQ(t.EstadoPrep, "0");
  EXPECT_EQ(t.TicketDef + t.SerieDef + t.NumeroAparcado + t.SerieAparcado, 0);
  EXPECT_EQ(t.MaxOrdenEnviado, 0);

  EXPECT_EQ(t.NumComanda, 8);
  EXPECT_EQ(t.Referencia, "R-1");
  EXPECT_EQ(t.GUID, "guid-1");
  EXPECT_EQ(t.CajaAparcado, 2);
  EXPECT_EQ(t.NumeroTicketRect, 3);
  EXPECT_EQ(t.SerieTicketRect, 1);
  EXPECT_EQ(t.TpvpcCecabank, "cb");
  EXPECT_EQ(t.TpvpcRedsys, "rs");
  EXPECT_EQ(t.IdTerminal, "PDA1");
  EXPECT_EQ(t.TicketBaiId, 9);
}

}  // namespace
