// The kitchen order of a parked ticket: what each send writes for the kitchen monitors, the marks
// it leaves, and the counts the course calls and table-change slips ask for.
#include <stdexcept>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/grupo.h"
#include "catalogue/menu_tpv.h"
#include "platform/db/error.h"
#include "tickets/copia_sin_nota.h"
#include "tickets/lineas_por_numero.h"
#include "tickets/ticket_aparcado_fixture.h"

namespace {

class TicketComandasTest : public TicketAparcadoTest {
 protected:
  // The ticket parked at M01 with coffee (bar), toast (bar and kitchen) and water (no monitor).
  void Aparcar(TTicket& t) {
    Rellenar(t);
    Linea(t, "CAFE", 1);
    Linea(t, "TOSTADA", 2);
    Linea(t, "AGUA", 1);
    t.Aparcar(s, q);
  }
  // The send numbers of the kitchen rows, line by line and monitor by monitor.
  std::string Envios() {
    return Ver("SELECT NUM_LIN, CODMON_, IDENVIO_COMANDA FROM LINEACOMANDA ORDER BY NUM_LIN, CODMON_");
  }
};

TEST_F(TicketComandasTest, AFirstSendWritesEveryMonitorsRowsAndMarksEveryLine) {
  TTicket t;
  Aparcar(t);
  EXPECT_EQ(t.EnviarComanda(s, q), 3);
  const int envio = Contar("SELECT MAX(IDENVIO_COMANDA) FROM LINEACOMANDA");
  const std::string e = std::to_string(envio);
  EXPECT_EQ(Envios(), "0|BARRA|" + e + ";1|BARRA|" + e + ";1|COCINA|" + e + ";");
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(t.GetLinea(i)->COMANDAIMPRESA) << "water is marked though no monitor shows it";
    EXPECT_DOUBLE_EQ(t.GetLinea(i)->UDS_COMANDA, t.GetLinea(i)->CANTIDAD);
  }
  EXPECT_EQ(Ver("SELECT IDCOMANDA, TICKET_APARCADO, SERIE_APARCADO, CAJA_APARCADO, LOCALIZADOR, "
                "NCOMENSALES FROM COMANDA"),
            std::to_string(t.NumeroAparcado) + "|" + std::to_string(t.NumeroAparcado) +
                "|1|1|M01|4;");
  EXPECT_EQ(t.GetNumEnComanda(), 3);
}

TEST_F(TicketComandasTest, ASendAfterAnotherTakesOnlyWhatChanged) {
  TTicket t;
  Aparcar(t);
  t.EnviarComanda(s, q);
  t.MarcarComandaImpresa(s);
  const std::string cabecera = Ver("SELECT * FROM COMANDA");
  const std::string primero = Envios();

  // Nothing new: no send number, no rows, no marks.
  const int generador = Contar("SELECT gen_id(IDENVIO_COMANDA, 0) FROM RDB$DATABASE");
  t.EnviarComanda(s, q);
  EXPECT_EQ(Contar("SELECT gen_id(IDENVIO_COMANDA, 0) FROM RDB$DATABASE"), generador);
  EXPECT_EQ(Envios(), primero);

  // More coffee: only the coffee row goes again, with the whole new quantity.
  t.GetLinea(0)->SetCantidad(3);
  t.Aparcar(s, q);
  t.EnviarComanda(s, q);
  const std::string e = std::to_string(generador + 1);
  EXPECT_EQ(Ver("SELECT NUM_LIN, CODMON_, CANTIDAD FROM LINEACOMANDA WHERE IDENVIO_COMANDA = " + e),
            "0|BARRA|3;");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM LINEACOMANDA"), 3);
  EXPECT_EQ(Ver("SELECT * FROM COMANDA"), cabecera) << "the header stays as the first send wrote it";
}

TEST_F(TicketComandasTest, WhichLinesGo) {
  struct Caso {
    const char* regla;
    double enviadas, cantidad;
    bool impresa, actcom;
    bool va;
    double udsDespues;
  };
  const Caso casos[] = {
      {"raised from 1 to 3 after sending", 1, 3, true, false, true, 3},
      {"lowered from 3 to 1", 3, 1, true, false, false, 3},
      {"lowered from 3 to 1 and changed", 3, 1, true, true, true, 1},
      {"new with no quantity", 0, 0, false, false, false, 0},
      {"a cancellation of one unit", 0, -1, false, false, true, -1},
      {"sent and unchanged", 2, 2, true, false, false, 2},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.regla);
    TTicket t;
    Rellenar(t);
    TLineaVenta& l = Linea(t, "CAFE", c.cantidad);
    l.COMANDAIMPRESA = c.impresa;
    l.UDS_COMANDA = c.enviadas;
    l.ACTCOM = c.actcom;
    t.Aparcar(s, q);
    const int antes = Contar("SELECT COUNT(*) FROM LINEACOMANDA");
    t.EnviarComanda(s, q);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM LINEACOMANDA") - antes, c.va ? 1 : 0);
    EXPECT_DOUBLE_EQ(l.UDS_COMANDA, c.udsDespues);
    EXPECT_FALSE(l.ACTCOM && c.va);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM COMANDA WHERE IDCOMANDA = " +
                     std::to_string(t.NumeroAparcado)),
              c.va ? 1 : 0);
  }
}

TEST_F(TicketComandasTest, AFailedSendLeavesNoLineMarkedAsSent) {
  TTicket t;
  Rellenar(t);
  TLineaVenta& cafe = Linea(t, "CAFE", 1);
  t.Aparcar(s, q);
  // A line whose article code the kitchen tables cannot hold makes the send fail half-way.
  Linea(t, "ARTICULO-DEMASIADO-LARGO", 1);
  EXPECT_THROW(t.EnviarComanda(s, q), db::Error);
  EXPECT_FALSE(cafe.COMANDAIMPRESA);
  EXPECT_DOUBLE_EQ(cafe.UDS_COMANDA, 0);
}

TEST_F(TicketComandasTest, ANoLocatorTicketsHeaderHasNullTable) {
  TTicket t;
  Rellenar(t, 1, "");
  Linea(t, "CAFE", 1);
  t.Aparcar(s, q);
  t.EnviarComanda(s, q);
  EXPECT_EQ(Ver("SELECT LOCALIZADOR, TIPOLOCALIZADOR, NCOMENSALES FROM COMANDA"),
            "<null>|<null>|<null>;");
}

TEST_F(TicketComandasTest, MarkingTheStoredLinesMarksEveryLineOfTheParkedTicket) {
  TTicket t;
  Aparcar(t);
  EXPECT_EQ(t.MarcarComandaImpresa(s), 3);
  EXPECT_EQ(Ver("SELECT COMANDAIMPRESA, UDS_COMANDA, ACTCOM FROM LINEAVENTA_APARCADO "
                "ORDER BY NUM_LIN_ART"),
            "S|1|0;S|2|0;S|1|0;");
}

// A device's copy of a parked table from a device the service has no note of: it may only add.
// Every stored line stays on it under its number, as stored (article, quantity, seller, moment,
// no further sent than stored), split into no second line, at the table's place; a line paid
// whole (at 0) may be left out.
TEST_F(TicketComandasTest, ACopyWithoutANoteMayOnlyAddToTheTable) {
  TTicket t;
  Aparcar(t);
  t.MarcarComandaImpresa(s);
  Linea(t, "CAFE", 1);  // a second coffee, not sent
  t.Aparcar(s, q);
  const auto guardado = Recargar(t.NumeroAparcado);
  ASSERT_EQ(guardado->GetNumLineas(), 4);
  // The water sent and paid since: nothing of it left on the table.
  ASSERT_EQ(guardado->GetLinea(2)->Articulo->articulo_, "AGUA");
  guardado->GetLinea(2)->CANTIDAD = 0;
  const TDateTime hora = guardado->GetLinea(1)->HORA;

  struct LineaCopia {
    const char* articulo;
    double cantidad;
    int numero;  // -1: none, a line the device added
    bool conHora = false;
    const char* vendedor = "";
    bool enviada = false;
  };
  const struct {
    const char* copia;
    std::vector<LineaCopia> lineas;
    bool rechazada;
    const char* mesa = "M01";
    LugarDeCopia lugar = LugarDeCopia::ElMismo;
  } casos[] = {
      {"the table as stored", {{"CAFE", 1, 0}, {"TOSTADA", 2, 1}, {"AGUA", 0, 2}, {"CAFE", 1, 3}}, false},
      {"with a line of its own without a number", {{"CAFE", 1, 0}, {"TOSTADA", 2, 1}, {"CAFE", 1, 3}, {"CAFE", 1, -1}},
       false},
      {"with a line of its own", {{"CAFE", 1, 0}, {"TOSTADA", 2, 1}, {"CAFE", 1, 3}, {"TOSTADA", 1, 7}}, false},
      {"without the water all paid", {{"CAFE", 1, 0}, {"TOSTADA", 2, 1}, {"CAFE", 1, 3}}, false},
      {"with the toast at its moment", {{"CAFE", 1, 0}, {"TOSTADA", 2, 1, true}, {"CAFE", 1, 3}}, false},
      {"moved by a move", {{"CAFE", 1, 0}, {"TOSTADA", 2, 1}, {"CAFE", 1, 3}}, false, "M04", LugarDeCopia::Nuevo},
      {"without the coffee not sent", {{"CAFE", 1, 0}, {"TOSTADA", 2, 1}, {"AGUA", 0, 2}}, true},
      {"without the toasts", {{"CAFE", 1, 0}, {"CAFE", 1, 3}}, true},
      {"with one toast more", {{"CAFE", 1, 0}, {"TOSTADA", 3, 1}, {"CAFE", 1, 3}}, true},
      {"with one toast less", {{"CAFE", 1, 0}, {"TOSTADA", 1, 1}, {"CAFE", 1, 3}}, true},
      {"with the toast split in two", {{"CAFE", 1, 0}, {"TOSTADA", 1, 1, true}, {"CAFE", 1, 3}, {"TOSTADA", 1, 4, true}},
       true},
      {"with the toasts split under one number", {{"CAFE", 1, 0}, {"TOSTADA", 1, 1}, {"TOSTADA", 1, 1}, {"CAFE", 1, 3}},
       true},
      {"with the toasts split at the same moment",
       {{"CAFE", 1, 0}, {"TOSTADA", 2, 1}, {"CAFE", 1, 3}, {"TOSTADA", 1, 4, true}}, true},
      {"with a coffee added under the toasts' number, beside them",
       {{"CAFE", 1, 0}, {"TOSTADA", 2, 1}, {"CAFE", 1, 1}, {"CAFE", 1, 3}}, true},
      {"renumbered", {{"CAFE", 1, 0}, {"TOSTADA", 2, 1}, {"CAFE", 1, 2}}, true},
      {"numbering none, by its places", {{"CAFE", 1, -1}, {"TOSTADA", 2, -1}, {"AGUA", 0, -1}, {"CAFE", 1, -1}},
       false},
      {"numbering none, without the water all paid", {{"CAFE", 1, -1}, {"TOSTADA", 2, -1}, {"CAFE", 1, -1}}, true},
      {"with another seller on the toast", {{"CAFE", 1, 0}, {"TOSTADA", 2, 1, false, "LUIS"}, {"CAFE", 1, 3}}, true},
      {"with the coffee not sent marked sent", {{"CAFE", 1, 0}, {"TOSTADA", 2, 1}, {"CAFE", 1, 3, false, "", true}},
       true},
      {"at another table", {{"CAFE", 1, 0}, {"TOSTADA", 2, 1}, {"CAFE", 1, 3}}, true, "M04"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.copia);
    TTicket copia;
    Rellenar(copia, 1, c.mesa);
    for (const LineaCopia& l : c.lineas) {
      TLineaVenta& linea = Linea(copia, l.articulo, l.cantidad);
      linea.NUM_LIN_ART = l.numero;
      if (l.conHora) {
        linea.HORA = hora;
        linea.HoraDelDispositivo = true;
      }
      if (*l.vendedor) linea.Vendedor.SetVendedor(l.vendedor);
      linea.COMANDAIMPRESA = l.enviada;
    }
    if (c.rechazada) {
      EXPECT_THROW(
          {
            try {
              ComprobarCopiaSinNota(*guardado, copia, c.lugar);
            } catch (const std::runtime_error& e) {
              EXPECT_STREQ(e.what(), TTicket::kMesaCambiada);
              throw;
            }
          },
          std::runtime_error);
    } else {
      EXPECT_NO_THROW(ComprobarCopiaSinNota(*guardado, copia, c.lugar));
    }
  }
}

// A device sends its ticket again: its lines take what the parked copy says went to the kitchen,
// line by line, where the line is the same line: the one under its number (a copy numbered by its
// places past lines paid whole read so) unless it says another moment, or else the one of its
// article and moment; a line the table does not hold is a new dish, and a copy whose lines cannot
// be told apart cannot be read.
TEST_F(TicketComandasTest, ALineTakesTheSentMarksOfItsOwnStoredLineOnly) {
  tdb.Exec("INSERT INTO ARTICULO (ARTICULO_, NOMBRE) VALUES ('MDIA', 'Menú del día');"
           "INSERT INTO ARTICULO (ARTICULO_, NOMBRE) VALUES ('SOPA', 'Sopa');"
           "INSERT INTO ARTICULO (ARTICULO_, NOMBRE) VALUES ('POLLO', 'Pollo');"
           "INSERT INTO MENU (MENU_, NOMBRE) VALUES ('MDIA', 'Menú del día');");
  const auto a = [](int minuto) { return TDateTime::FromParts(2026, 5, 12, 13, minuto); };
  // Stored and sent: a coffee added at 13:00, two toasts at 13:01 and the day's menu at 13:02.
  TTicket enviado;
  Rellenar(enviado);
  Linea(enviado, "CAFE", 1).SetHora(a(0));
  Linea(enviado, "TOSTADA", 2).SetHora(a(1));
  MenuDelDia(enviado).SetHora(a(2));
  enviado.Aparcar(s, q);
  enviado.MarcarComandaImpresa(s);
  const auto guardado = Recargar(enviado.NumeroAparcado);

  struct Linea_ {
    const char* articulo;
    double cantidad;
    int numero;  // NUM_LIN_ART the device sends; -1: none (a line it added)
    int minuto;  // added at 13:mm, as the device says; -1: sent without its moment
  };
  struct Caso {
    const char* regla;
    std::vector<Linea_> lineas;
    const char* marcas;  // each line's units sent and sent mark ("2S"), a menu's dishes after "/"
  };
  const Caso casos[] = {
      {"the same ticket sent again", {{"CAFE", 1, 0, 0}, {"TOSTADA", 2, 1, 1}, {"MDIA", 1, 2, 2}},
       "1S 2S 1S/SS"},
      {"the toast deleted and added again, without a number", {{"CAFE", 1, 0, 0}, {"TOSTADA", 2, -1, 5}},
       "1S 0N"},
      {"the toast deleted and added again under a number the table never had",
       {{"CAFE", 1, 0, 0}, {"TOSTADA", 2, 7, 5}}, "1S 0N"},
      // (the service hands lines out numbered by their places, a set menu's dishes between)
      {"the toast under a number the table never had, at its moment", {{"CAFE", 1, 0, 0}, {"TOSTADA", 2, 7, 1}},
       "1S 2S"},
      // (its number is the stored toast's, but the moment it says is not: the device deleted the
      // toast and added one in its place)
      {"the toast under its number at another moment", {{"CAFE", 1, 0, 0}, {"TOSTADA", 2, 1, 5}}, "1S 0N"},
      {"a third toast on the same line", {{"CAFE", 1, 0, 0}, {"TOSTADA", 3, 1, 1}}, "1S 2S"},
      {"sent again without the moments, under the same numbers", {{"CAFE", 1, 0, -1}, {"TOSTADA", 2, 1, -1}},
       "1S 2S"},
      {"numbering none, by its places", {{"CAFE", 1, -1, -1}, {"TOSTADA", 2, -1, -1}}, "1S 2S"},
      // Numbers that name stored lines of other articles: each line is told by its moment.
      {"the coffee deleted: the lines after it moved up", {{"TOSTADA", 2, 0, 1}, {"MDIA", 1, 1, 2}}, "2S 1S/SS"},
      // Nor by its moment: which line is which cannot be told.
      {"a second coffee under the toast's number, at the coffee's moment", {{"CAFE", 1, 1, 0}, {"CAFE", 1, 0, 0}},
       "refused"},
      // Every line deleted and a water added, numbered by its place: no copy line names a stored
      // line's article.
      {"another article under the coffee's number", {{"AGUA", 1, 0, 0}}, "0N"},
      {"the coffee split in two lines under its number", {{"CAFE", 1, 0, 0}, {"CAFE", 1, 0, 0}}, "refused"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.regla);
    TTicket t;
    Rellenar(t);
    for (const Linea_& l : c.lineas) {
      TLineaVenta& linea = std::string(l.articulo) == "MDIA" ? MenuDelDia(t) : Linea(t, l.articulo, l.cantidad);
      linea.SetHora(a(l.minuto < 0 ? 30 : l.minuto));
      linea.HoraDelDispositivo = l.minuto >= 0;
      linea.SetNumLinArt(l.numero);
    }
    std::string marcas;
    try {
      t.TomarEnviado(*guardado, ParejasPorNumeroOLugar(*guardado, t));
      for (int i = 0; i < t.GetNumLineas(); ++i) {
        const TLineaVenta& l = *t.GetLinea(i);
        marcas += (i ? " " : "") + std::to_string(static_cast<int>(l.UDS_COMANDA)) + (l.COMANDAIMPRESA ? "S" : "N");
        if (l.Menu) {
          marcas += "/";
          for (const auto& g : l.Menu->Grupos)
            for (const auto& p : g->Articulos) marcas += (**p).ComandaImpresa ? "S" : "N";
        }
      }
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), TTicket::kMesaCambiada);
      marcas = "refused";
    }
    EXPECT_EQ(marcas, c.marcas);
  }
}

TEST_F(TicketComandasTest, CoursesToCallCountSentLinesWithACourseNotYetCalled) {
  struct Caso {
    const char* regla;
    int orden;
    bool impresa, ordenEnviado;
    int pendientes;
  };
  const Caso casos[] = {
      {"sent, second course, not called", 2, true, false, 1},
      {"sent, no course", 0, true, false, 0},
      {"not sent", 2, false, false, 0},
      {"course already called", 2, true, true, 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.regla);
    TTicket t;
    TLineaVenta& l = Linea(t, "CAFE", 1);
    l.Articulo->ordart = c.orden;
    l.COMANDAIMPRESA = c.impresa;
    l.ORDENVIADO = c.ordenEnviado;
    EXPECT_EQ(t.GetNumPendientesOrden(), c.pendientes);
  }
}

TEST_F(TicketComandasTest, ASetMenuGoesDishByDishAndThenOnlyTheChangedDish) {
  tdb.Exec(
      "INSERT INTO ARTICULO (ARTICULO_, NOMBRE) VALUES ('MDIA', 'Menú del día');"
      "INSERT INTO ARTICULO (ARTICULO_, NOMBRE) VALUES ('SOPA', 'Sopa');"
      "INSERT INTO ARTICULO (ARTICULO_, NOMBRE) VALUES ('POLLO', 'Pollo');"
      "INSERT INTO MENU (MENU_, NOMBRE) VALUES ('MDIA', 'Menú del día');"
      "INSERT INTO ARTMONITOR (ARTICULO_, CODMON_) VALUES ('SOPA', 'COCINA');"
      "INSERT INTO ARTMONITOR (ARTICULO_, CODMON_) VALUES ('POLLO', 'COCINA');");
  TTicket t;
  Rellenar(t);
  TLineaVenta& menu = Linea(t, "MDIA", 1, 12);
  menu.EsMenu = true;
  menu.Menu = std::make_unique<TMenuTPV>();
  menu.Menu->SetCodigo("MDIA");
  menu.Menu->AddGrupo("Primeros", 1, 1).AddArticulo("SOPA").SetNombre("Sopa");
  TArticulo& pollo = menu.Menu->AddGrupo("Segundos", 1, 1).AddArticulo("POLLO");
  pollo.SetNombre("Pollo");
  t.Aparcar(s, q);
  t.EnviarComanda(s, q);
  EXPECT_EQ(Ver("SELECT ARTICULO_, CODMON_ FROM LINEACOMANDA ORDER BY NUM_LIN_MENU"),
            "SOPA|COCINA;POLLO|COCINA;");
  EXPECT_EQ(menu.Menu->CountPendientesImprimir(), 0);
  EXPECT_EQ(t.GetNumEnComanda(), 2);

  // Nothing pending: the menu does not go.
  const int generador = Contar("SELECT gen_id(IDENVIO_COMANDA, 0) FROM RDB$DATABASE");
  t.EnviarComanda(s, q);
  EXPECT_EQ(Contar("SELECT gen_id(IDENVIO_COMANDA, 0) FROM RDB$DATABASE"), generador);

  // The chicken changed: only its row carries the new send.
  pollo.SetActCom(true);
  t.EnviarComanda(s, q);
  EXPECT_EQ(Ver("SELECT ARTICULO_ FROM LINEACOMANDA WHERE IDENVIO_COMANDA = " +
                std::to_string(generador + 1)),
            "POLLO;");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM LINEACOMANDA"), 2);
}

TEST_F(TicketComandasTest, ASetMenuBecomesOneLinePerChosenDish) {
  for (const int cantidad : {1, 2}) {
    SCOPED_TRACE(cantidad);
    TTicket t;
    Linea(t, "CAFE", 1);
    TLineaVenta& menu = Linea(t, "MENUDIA", 1, 12);
    menu.EsMenu = true;
    menu.Menu = std::make_unique<TMenuTPV>();
    TGrupo& primero = menu.Menu->AddGrupo("Primeros", 1, 2);
    primero.AddArticulo("SOPA").SetNombre("Sopa");
    TArticulo& ensalada = primero.AddArticulo("ENSALADA");
    ensalada.SetNombre("Ensalada");
    ensalada.Cantidad = 3;
    menu.Menu->AddGrupo("Segundos", 1, 1).AddArticulo("POLLO").SetNombre("Pollo");

    EXPECT_EQ(t.DesglosarMenu(menu, q, cantidad), 3);
    EXPECT_FALSE(menu.EsMenu);
    EXPECT_EQ(menu.Menu, nullptr);
    ASSERT_EQ(t.GetListaLineas().size(), 5u);
    const char* platos[] = {"Sopa", "Ensalada", "Pollo"};
    const double cantidades[] = {1, 3, 1};
    for (int i = 0; i < 3; ++i) {
      const TLineaVenta& l = *t.GetLinea(2 + i);
      EXPECT_EQ(l.CONCEPTO, platos[i]);
      EXPECT_EQ(l.NUM_LIN_ART, 2 + i);
      EXPECT_DOUBLE_EQ(l.PRECIO, 0);
      EXPECT_DOUBLE_EQ(l.CANTIDAD, cantidad == 1 ? cantidades[i] : cantidad);
    }
    EXPECT_EQ(t.DesglosarMenu(*t.GetLinea(0), q, 1), 0) << "a line without a menu adds nothing";
  }
}

}  // namespace
