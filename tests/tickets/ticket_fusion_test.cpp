// Two tables made one, and the parked ticket a device's ticket duplicates by its GUID.
#include <gtest/gtest.h>

#include "tickets/ticket_aparcado_fixture.h"

namespace {

class TicketFusionTest : public TicketAparcadoTest {
 protected:
  // Parks a ticket of `n` lines (coffee, toast, water...) at `mesa` and sends its kitchen order.
  int AparcarYEnviar(const std::string& mesa, int n) {
    TTicket t;
    Rellenar(t, 1, mesa);
    const char* articulos[] = {"CAFE", "TOSTADA", "AGUA"};
    for (int i = 0; i < n; ++i) Linea(t, articulos[i % 3], i + 1);
    t.Aparcar(s, q);
    t.EnviarComanda(s, q);
    t.MarcarComandaImpresa(s);
    return t.NumeroAparcado;
  }
  // The merge as the server method drives it: both reloaded, the origin's lines and kitchen
  // orders moved onto the destination, the destination written, the origin removed.
  std::unique_ptr<TTicket> Agrupar(int origen, int destino) {
    auto o = Recargar(origen);
    auto d = Recargar(destino);
    d->AgruparTicket(q, s, o->Numero, o->Caja().CAJA_, o->Caja().Serie.SERIE_);
    d->Aparcar(s, q);
    o->DeleteAparcado(s, false);
    return d;
  }
};

TEST_F(TicketFusionTest, MergingThreeLinesIntoTwoMovesLinesAndKitchenOrders) {
  const int origen = AparcarYEnviar("M01", 3);
  const int destino = AparcarYEnviar("M02", 2);
  const int filasCocina = Contar("SELECT COUNT(*) FROM LINEACOMANDA");
  auto d = Agrupar(origen, destino);

  ASSERT_EQ(d->GetListaLineas().size(), 5u);
  EXPECT_EQ(d->Numero, destino);
  EXPECT_EQ(d->Caja().Serie.SERIE_, 1);
  const char* esperados[] = {"CAFE", "TOSTADA", "CAFE", "TOSTADA", "AGUA"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(d->GetLinea(i)->Articulo->articulo_, esperados[i]) << i;
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO"), 1);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM LINEAVENTA_APARCADO WHERE TICKET_ = " +
                   std::to_string(destino)),
            5);
  // Every kitchen row now belongs to the destination, at its line's new place.
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM LINEACOMANDA"), filasCocina);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM LINEACOMANDA WHERE TICKET_APARCADO <> " +
                   std::to_string(destino) + " OR IDCOMANDA <> " + std::to_string(destino)),
            0);
  EXPECT_EQ(Ver("SELECT DISTINCT NUM_LIN FROM LINEACOMANDA ORDER BY 1"), "0;1;2;3;");
  EXPECT_EQ(Ver("SELECT LOCALIZADOR, NCOMENSALES FROM COMANDA"), "M02|4;");

  // A moved line changed and sent again rewrites its own row instead of adding one.
  auto recargado = Recargar(destino);
  recargado->GetLinea(3)->SetActCom(true);
  recargado->Aparcar(s, q);
  recargado->EnviarComanda(s, q);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM LINEACOMANDA"), filasCocina);
}

TEST_F(TicketFusionTest, AnOriginsKitchenOrderBecomesTheDestinationsWhenItHadNone) {
  const int origen = AparcarYEnviar("M01", 2);
  TTicket d;
  Rellenar(d, 1, "");
  Linea(d, "AGUA", 1);
  d.Aparcar(s, q);
  Agrupar(origen, d.NumeroAparcado);
  // The moved order takes the destination's identity and its empty table, as texts, not NULLs.
  EXPECT_EQ(Ver("SELECT IDCOMANDA, TICKET_APARCADO, LOCALIZADOR, TIPOLOCALIZADOR FROM COMANDA"),
            std::to_string(d.NumeroAparcado) + "|" + std::to_string(d.NumeroAparcado) + "||;");
}

TEST_F(TicketFusionTest, AnOriginWithoutKitchenOrdersChangesNone) {
  TTicket o;
  Rellenar(o);
  Linea(o, "CAFE", 1);
  o.Aparcar(s, q);
  const int destino = AparcarYEnviar("M02", 1);
  const std::string antes = Ver("SELECT * FROM COMANDA");
  auto d = Agrupar(o.NumeroAparcado, destino);
  EXPECT_EQ(d->GetListaLineas().size(), 2u);
  EXPECT_EQ(Ver("SELECT * FROM COMANDA"), antes);
}

// The origin's lines keep their places relative to one another: a line that cancels another
// still names that same line once both follow the destination's.
TEST_F(TicketFusionTest, AMergedCancellationCancelsItsOwnLine) {
  TTicket o;
  Rellenar(o);
  TLineaVenta& servida = Linea(o, "TOSTADA", 2);
  servida.SetLinAnulada(true);
  Linea(o, "TOSTADA", -1).LineaAnulada = &servida;
  o.Aparcar(s, q);
  const int destino = AparcarYEnviar("M02", 2);
  auto d = Agrupar(o.NumeroAparcado, destino);

  ASSERT_EQ(d->GetListaLineas().size(), 4u);
  EXPECT_EQ(d->GetLinea(3)->LineaAnulada, d->GetLinea(2));
  EXPECT_EQ(Ver("SELECT NUM_LIN_ART, ARTICULO_, NUM_LIN_ANULADA FROM LINEAVENTA_APARCADO WHERE TICKET_ = " +
                std::to_string(destino) + " ORDER BY NUM_LIN_ART"),
            "0|CAFE|<null>;1|TOSTADA|<null>;2|TOSTADA|<null>;3|TOSTADA|2;");
  auto recargado = Recargar(destino);
  ASSERT_EQ(recargado->GetListaLineas().size(), 4u);
  EXPECT_EQ(recargado->GetLinea(3)->LineaAnulada, recargado->GetLinea(2));
  EXPECT_EQ(recargado->GetLinea(1)->LineaAnulada, nullptr);
}

TEST_F(TicketFusionTest, DuplicateGUIDsAreFoundOnlyInOtherParkedTickets) {
  TTicket propio;
  Rellenar(propio);
  propio.GUID = "g-7";
  Linea(propio, "CAFE", 1);
  propio.Aparcar(s, q);
  EXPECT_FALSE(propio.ExisteGUIDAparcado(s)) << "its own row is no duplicate";

  TTicket nuevo;
  Rellenar(nuevo);
  nuevo.GUID = "g-7";
  EXPECT_TRUE(nuevo.ExisteGUIDAparcado(s)) << "a ticket never parked sees every holder";
  nuevo.GUID = "";
  EXPECT_FALSE(nuevo.ExisteGUIDAparcado(s));
  nuevo.GUID = "   ";
  EXPECT_FALSE(nuevo.ExisteGUIDAparcado(s));

  // The device's ticket adopts the stored one.
  TTicket almacenado;
  almacenado.GUID = "g-7";
  ASSERT_EQ(almacenado.SelectAparcadoPorGUID(q), 1);
  EXPECT_TRUE(almacenado.Aparcado);
  EXPECT_EQ(almacenado.NumeroAparcado, propio.NumeroAparcado);
  EXPECT_EQ(almacenado.Numero, propio.NumeroAparcado);
  EXPECT_EQ(almacenado.Caja().Serie.SERIE_, 1);

  TTicket nadie;
  Linea(nadie, "CAFE", 1);
  nadie.GUID = "g-8";
  EXPECT_EQ(nadie.SelectAparcadoPorGUID(q), 0);
  EXPECT_FALSE(nadie.Aparcado);
  EXPECT_TRUE(nadie.GetListaLineas().empty());
}

}  // namespace
