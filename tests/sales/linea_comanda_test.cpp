// What the kitchen monitors get of a sale line: its rows, their property values and extras, and
// how a later send rewrites them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "catalogue/catalogo_fixture.h"
#include "catalogue/conjunto_desgloses.h"
#include "catalogue/desglose.h"
#include "catalogue/extra_articulo.h"
#include "catalogue/grupo.h"
#include "catalogue/menu_tpv.h"
#include "catalogue/propiedad.h"
#include "sales/linea_venta.h"
#include "tickets/ticket.h"
#include "tills/caja.h"
#include "tills/monitor_cocina.h"
#include "tills/serie.h"

namespace {

// A ticket of till 3 (series 7) parked as number 15 of series 7, whose kitchen order (the header
// its monitors' rows belong to) was made by its first send.
class Comandas : public CatalogoTest {
 protected:
  Comandas() {
    ticket.Caja().SetCaja(3);
    ticket.Caja().Serie.SetSerie(7);
    ticket.SetNumeroAparcado(15);
    ticket.SetSerieAparcado(7);
    ticket.SetCajaAparcado(3);
    tdb.Exec("INSERT INTO COMANDA (IDCOMANDA, TICKET_APARCADO, SERIE_APARCADO, CAJA_APARCADO) VALUES (15, 15, 7, 3);");
  }
  // A coffee line of the ticket at position `numero`.
  static void Linea(TLineaVenta& l, TTicket& t, int numero, double cantidad) {
    TArticulo& a = *l.Articulo;
    a.SetCodigo("CAFE");
    a.Iva->SetCodigo(2);
    a.Magnitud->SetCodigo("U");
    a.SubFamilia->SetCodigo("CAL");
    a.Familia->SetCodigo("BEB");
    l.SetConcepto("Café");
    l.Vendedor.SetVendedor("V1");
    l.SetNumLinArt(numero);
    l.SetCantidad(cantidad);
    l.Documento = &t;
  }
  static void Enrutar(TArticulo& a, const char* monitor) {
    auto m = std::make_unique<TMonitorCocina>();
    m->Codigo = monitor;
    a.Monitores.push_back(std::move(m));
  }
  std::string Filas(const std::string& columnas, const std::string& donde = "1=1") {
    return Ver("SELECT " + columnas + " FROM LINEACOMANDA WHERE " + donde +
               " ORDER BY CODMON_, NUM_LIN, NUM_LIN_COMANDA, ESEXTRA, CONCEPTO");
  }
  TTicket ticket;
};

TEST_F(Comandas, AResendRewritesTheLinesRowsAndKeepsEveryValueOnce) {
  TLineaVenta l;
  Linea(l, ticket, 2, 2);
  auto d = std::make_unique<TDesglose>();
  d->Articulo = &*l.Articulo;
  d->SetCodigo(4);
  d->Seleccionado = true;
  d->SetNuevo(false);
  d->AddValor("TAM", "G", "Grande");
  d->AddValor("LECHE", "AV", "Avena");
  l.Articulo->Desgloses->Add(std::move(d));
  TExtraArticulo* azucar = l.Articulo->AddExtraArticulo();
  (*azucar->Articulo)->SetCodigo("AZU");
  (*azucar->Articulo)->SetNombre("Azúcar");
  azucar->SetGrupo("ENDUL");
  l.Articulo->AddExtraComentario()->Comentario->SetTexto("muy caliente");

  l.UpdateLineaComanda(s, "M1", 100);
  l.UpdateLineaComanda(s, "M2", 100);
  // The monitor starts preparing the line and finishes its first sent copy on M1.
  s.SetSql("UPDATE LINEACOMANDA SET ESTADO_PREP = 2, FINALIZADO = 1 "
           "WHERE CODMON_ = 'M1' AND ESEXTRA = 0");
  s.Execute();
  const std::string primeraId = Filas("IDLIN_COMANDA", "CODMON_ = 'M1' AND ESEXTRA = 0");

  l.SetCantidad(3);
  l.Articulo->Extras.pop_back();  // the comment is taken off the line
  l.UpdateLineaComanda(s, "M1", 101);

  EXPECT_EQ(Filas("CODMON_, IDCOMANDA, IDENVIO_COMANDA, NUM_LIN, NUM_LIN_COMANDA, ARTICULO_, "
                  "CONCEPTO, CANTIDAD, ESEXTRA, ESTADO_PREP, FINALIZADO, TICKET_APARCADO, "
                  "SERIE_APARCADO, CAJA_APARCADO, GRUPOEXTRA_, NUMEXTRAS"),
            "M1|15|101|2|2|CAFE|Café|3|0|2|1|15|7|3|<null>|1;"
            "M1|15|101|2|2|AZU|Azúcar|3|1|0|1|15|7|3|ENDUL|0;"
            "M2|15|100|2|2|CAFE|Café|2|0|0|0|15|7|3|<null>|2;"
            "M2|15|100|2|2|AZU|Azúcar|2|1|0|0|15|7|3|ENDUL|0;"
            "M2|15|100|2|2|<null>|muy caliente|2|1|0|0|15|7|3||0;");
  // Every row of one send carries the id its article row drew; a resend draws a new one.
  const std::string id = Filas("IDLIN_COMANDA", "CODMON_ = 'M1' AND ESEXTRA = 0");
  EXPECT_NE(id, primeraId);
  EXPECT_EQ(Filas("IDLIN_COMANDA", "CODMON_ = 'M1' AND ESEXTRA = 1"), id);
  EXPECT_EQ(Ver("SELECT CAJA_, SERIE_, TICKET_, NUM_LIN, PROPIEDAD_, DESGLOSE_, ARTICULO_, VALOR_, "
                "VALOR_LIN FROM VAL_PROP_LINEACOMANDA ORDER BY PROPIEDAD_"),
            "3|7|15|2|LECHE|4|CAFE|AV|Avena;3|7|15|2|TAM|4|CAFE|G|Grande;");
}

TEST_F(Comandas, ACancellationHasARowOfItsOwnAndEmptyTextsAreNull) {
  TLineaVenta cafe;
  Linea(cafe, ticket, 0, 2);
  cafe.UpdateLineaComanda(s, "M1", 100);
  TLineaVenta anula;
  Linea(anula, ticket, 1, -2);
  anula.SetLinAnulada(true);
  anula.LineaAnulada = &cafe;
  anula.SetIdTerminalLin("  ");
  anula.UpdateLineaComanda(s, "M1", 101);
  EXPECT_EQ(Filas("NUM_LIN, IDENVIO_COMANDA, CANTIDAD, LIN_ANULADA, NUM_LIN_ANULADA, CODBARRAS, "
                  "ID_TERMINAL_LIN, OFERTA_, COMBINADO_, CODIMPRE_, CODIGOMENU, GRUPO"),
            "0|100|2|0|<null>|<null>|<null>|<null>|<null>|<null>|0|;"
            "1|101|-2|1|0|<null>|<null>|<null>|<null>|<null>|0|;");
}

// Two menu lines whose dishes both take number 1000; the second line is a cancellation.
TEST_F(Comandas, DishesOfASetMenuGoToTheirMonitorOnceEach) {
  TLineaVenta menus[2];
  for (int i = 0; i < 2; ++i) {
    TLineaVenta& l = menus[i];
    Linea(l, ticket, i, i == 0 ? 1 : -1);
    l.Articulo->SetCodigo("MDIA");
    l.SetConcepto("Menú del día");
    l.Menu = std::make_unique<TMenuTPV>();
    TGrupo& primeros = l.Menu->AddGrupo("Primeros", 1, 1);
    TArticulo& sopa = primeros.AddArticulo("SOPA");
    sopa.SetNombre("Sopa");
    sopa.Cantidad = 2;
    Enrutar(sopa, "M1");
    (*sopa.AddExtraArticulo()->Articulo)->SetCodigo("PAN");
    TGrupo& segundos = l.Menu->AddGrupo("Segundos", 1, 1);
    TArticulo& flan = segundos.AddArticulo("FLAN");  // served from the other monitor
    Enrutar(flan, "M2");
  }
  for (int vez = 0; vez < 2; ++vez)
    for (auto& l : menus) l.UpdateLineaComanda(s, "M1", 100 + vez);
  EXPECT_EQ(Filas("NUM_LIN, NUM_LIN_COMANDA, NUM_LIN_MENU, ARTICULO_, CANTIDAD, ESEXTRA, GRUPO, "
                  "CODIGOMENU, CONCEPTOMENU, PARTEDEMENU, IDENVIO_COMANDA"),
            "0|1000|1000|SOPA|2|0|Primeros|MDIA|Menú del día|S|101;"
            "0|1000|1000|PAN|2|1|Primeros|MDIA|<null>|N|101;"
            "1|1000|1000|SOPA|-2|0|Primeros|MDIA|Menú del día|S|101;"
            "1|1000|1000|PAN|2|1|Primeros|MDIA|<null>|N|101;");

  // Once printed and unchanged a dish has nothing more to send, unless the menu line changed.
  TArticulo& sopa = *menus[0].Menu->GetGrupo(0)->GetArticulo(0);
  sopa.SetComandaImpresa(true);
  menus[0].UpdateLineaComanda(s, "M1", 102);
  EXPECT_EQ(Filas("IDENVIO_COMANDA", "NUM_LIN = 0 AND ESEXTRA = 0"), "101;");
  menus[0].SetActCom(true);
  menus[0].UpdateLineaComanda(s, "M1", 103);
  EXPECT_EQ(Filas("IDENVIO_COMANDA", "NUM_LIN = 0 AND ESEXTRA = 0"), "103;");
}

}  // namespace
