// The open ticket of a table: parked, read back by another device, parked again, validated and
// removed, and two tills parking at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "catalogue/conjunto_desgloses.h"
#include "catalogue/desglose.h"
#include "catalogue/extra_articulo.h"
#include "catalogue/grupo.h"
#include "catalogue/menu_tpv.h"
#include "platform/db/error.h"
#include "support/cajas_a_la_vez.h"
#include "tickets/ticket_aparcado_fixture.h"

namespace {

// The second park is made from the reloaded object, not from `t`, so it checks that a ticket
// rebuilt from the database knows its own row well enough to write over it instead of taking a new
// number.
TEST_F(TicketAparcadoTest, ParkReloadAndParkAgainKeepsOneTicketWithTheNewLines) {
  TTicket t;
  Rellenar(t);
  t.GUID = "g-1";
  t.IdTerminal = "PDA1";
  t.Referencia = "R-9";
  t.NumComanda = 77;
  Linea(t, "CAFE", 2);
  Linea(t, "TOSTADA", 1, 2.5).SetComentario("sin mantequilla");
  t.Aparcar(s, q);
  ASSERT_TRUE(t.Aparcado);
  const int numero = t.NumeroAparcado;
  EXPECT_GT(numero, 0);
  EXPECT_EQ(t.Numero, numero);
  EXPECT_EQ(t.SerieAparcado, 1);
  EXPECT_EQ(t.CajaAparcado, 1);

  auto leido = Recargar(numero);
  ASSERT_TRUE(leido->Aparcado);
  EXPECT_EQ(leido->NumeroAparcado, numero);
  EXPECT_EQ(leido->CajaAparcado, 1);
  EXPECT_EQ(leido->Vendedor.GetVendedor(), "ANA");
  EXPECT_EQ(leido->Localizador.LOCALIZADOR_, "M01");
  // Rellenar sets no tariff, so this value has to come from the LOCALIZADOR row of M01, which the
  // fixture stores with T2.
  EXPECT_EQ(leido->Localizador.TARIFA, "T2");
  EXPECT_EQ(leido->Cliente.CLIENTE_, 40);
  EXPECT_EQ(leido->GUID, "g-1");
  EXPECT_EQ(leido->IdTerminal, "PDA1");
  EXPECT_EQ(leido->Referencia, "R-9");
  EXPECT_EQ(leido->NumComanda, 77);
  EXPECT_EQ(leido->EstadoPrep, "0");
  EXPECT_FALSE(leido->Impreso);
  EXPECT_FALSE(leido->GetValidadoAparcado());
  ASSERT_EQ(leido->GetListaLineas().size(), 2u);
  EXPECT_EQ(leido->GetLinea(0)->Articulo->articulo_, "CAFE");
  EXPECT_DOUBLE_EQ(leido->GetLinea(0)->CANTIDAD, 2);
  EXPECT_EQ(leido->GetLinea(1)->COMENTARIO, "sin mantequilla");
  EXPECT_DOUBLE_EQ(leido->GetLinea(1)->PRECIO, 2.5);

  // The device adds water and drops the coffee; the next park replaces the lines as a whole. The
  // toast keeps the number it was first stored with, and the water takes one the table never used.
  leido->GetListaLineas().erase(leido->GetListaLineas().begin());
  // Linea gives the water no line number; parking does. The coffee had 0 and the toast 1, so the
  // water must get 2. The 0 that the coffee left free is not handed out again, and the toast does
  // not move down to it.
  Linea(*leido, "AGUA", 3);
  leido->Aparcar(s, q);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO"), 1);
  EXPECT_EQ(Ver("SELECT ARTICULO_, NUM_LIN_ART FROM LINEAVENTA_APARCADO ORDER BY NUM_LIN_ART"),
            "TOSTADA|1;AGUA|2;");
  // The reloaded copy was given neither value here, so both have to survive the trip through the
  // row for the second park to store them again.
  EXPECT_EQ(Ver("SELECT ID, ID_TERMINAL FROM TICKET_APARCADO"), "g-1|PDA1;");
  auto otraVez = Recargar(numero);
  ASSERT_EQ(otraVez->GetListaLineas().size(), 2u);
  EXPECT_EQ(otraVez->GetLinea(1)->Articulo->articulo_, "AGUA");
}

// Compares the stored rows before and after a reload and a second park. Anything lost or
// renumbered when the breakdown, extras or menu dishes are rebuilt into objects shows up as a
// difference between the two strings.
TEST_F(TicketAparcadoTest, ALineWithBreakdownExtrasAndAMenuComesBackTheSameAndParksAgainAlike) {
  tdb.Exec(
      "INSERT INTO PROPIEDAD (PROPIEDAD_, NOMBRE) VALUES ('TAM', 'Tamaño');"
      "INSERT INTO ART_PROP (ARTICULO_, PROPIEDAD_) VALUES ('TOSTADA', 'TAM');"
      "INSERT INTO ARTICULO (ARTICULO_, NOMBRE) VALUES ('LECHE', 'Leche');"
      "INSERT INTO ARTICULO (ARTICULO_, NOMBRE) VALUES ('MDIA', 'Menú del día');"
      "INSERT INTO ARTICULO (ARTICULO_, NOMBRE) VALUES ('SOPA', 'Sopa');"
      "INSERT INTO ARTICULO (ARTICULO_, NOMBRE) VALUES ('POLLO', 'Pollo');"
      "INSERT INTO MENU (MENU_, NOMBRE) VALUES ('MDIA', 'Menú del día');");
  TTicket t;
  Rellenar(t);
  TLineaVenta& tostada = Linea(t, "TOSTADA", 2, 2.5);
  // The breakdown is left as new, so parking has to write its value; the property and its link to
  // the toast are inserted above for it.
  Desglosar(tostada, {{"TAM", "G", "Grande"}});
  TExtraArticulo* leche = tostada.Articulo->AddExtraArticulo();
  (*leche->Articulo)->SetCodigo("LECHE");
  (*leche->Articulo)->SetNombre("Leche");
  leche->IncPrecio = 0.2;
  tostada.Articulo->AddExtraComentario()->Comentario->SetTexto("muy hecha");
  MenuDelDia(t);
  Linea(t, "CAFE", 1);
  t.Aparcar(s, q);
  // Taken before the reload as the reference for the last comparison. It covers lines, dishes and
  // extras, but not the breakdown values, which are counted apart at the end.
  const std::string guardadas = LineasGuardadas(t.NumeroAparcado);

  auto leido = Recargar(t.NumeroAparcado);
  // Three lines come back although dishes and extras have stored rows of their own: the reload
  // must hang those under the toast and the menu and not list them as lines.
  ASSERT_EQ(leido->GetListaLineas().size(), 3u);
  const TLineaVenta& t2 = *leido->GetLinea(0);
  ASSERT_NE(t2.Articulo->Desgloses->GetSeleccionado(), nullptr);
  EXPECT_EQ(t2.Articulo->Desgloses->GetSeleccionado()->Valores.size(), 1u);
  ASSERT_EQ(t2.Articulo->Extras.size(), 2u);
  const TLineaVenta& m2 = *leido->GetLinea(1);
  ASSERT_TRUE(m2.EsMenu);
  ASSERT_NE(m2.Menu, nullptr);
  ASSERT_EQ(m2.Menu->CountGrupos(), 2);
  EXPECT_EQ(m2.Menu->GetGrupo(1)->GetArticulo(0)->articulo_, "POLLO");
  EXPECT_EQ(leido->GetLinea(2)->Articulo->articulo_, "CAFE");

  // Parked again unchanged, the stored rows are the same rows: nothing stale, nothing doubled.
  leido->Aparcar(s, q);
  EXPECT_EQ(LineasGuardadas(t.NumeroAparcado), guardadas);
  // One breakdown value was chosen, so a second park that added its value without removing the old
  // one would give 2.
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM VAL_PROP_LINEAVENTA_APARCADO"), 1);
}

// What an empty or unset value of the header is stored as.
TEST_F(TicketAparcadoTest, EmptyValuesAreStoredAsNull) {
  // `preparar` alters a filled ticket just before it is parked; `columnas` goes into the SELECT as
  // it stands, and `esperado` is the row as Ver prints it, with "|" between columns, ";" after the
  // row and "<null>" for a null.
  struct Caso {
    const char* regla;
    void (*preparar)(TTicket&);
    const char* columnas;
    const char* esperado;
  };
  // In the points case the ticket has 5 points but no card number, and the points are dropped with
  // it. In the last case 0.1f widened to double is 0.100000001490116, where a double 0.1 would
  // have been stored as 0.1.
  const Caso casos[] = {
      {"no table: no table, kind or diners", [](TTicket& t) { t.Localizador.LOCALIZADOR_.clear(); },
       "LOCALIZADOR, TIPOLOCALIZADOR, NCOMENSALES", "<null>|<null>|<null>;"},
      {"a GUID or terminal of spaces is none", [](TTicket& t) { t.GUID = t.IdTerminal = "  "; },
       "ID, ID_TERMINAL", "<null>|<null>;"},
      {"leading spaces are kept", [](TTicket& t) { t.GUID = " g"; }, "ID", " g;"},
      {"no bill time nor course call", [](TTicket&) {}, "HORAIMPCUENTA, HORAENVORDEN",
       "<null>|<null>;"},
      {"no card: no points either", [](TTicket& t) { t.MovPuntos = 5; },
       "TFIDE_NUMERO_, TFIDE_MOV_PUNTOS", "<null>|<null>;"},
      {"no final ticket", [](TTicket&) {}, "TICKET_DEF, SERIE_DEF", "<null>|<null>;"},
      {"a hotel charge is stored from its single-precision value",
       [](TTicket& t) { t.ImportePosarin = 0.1f; }, "POSARIN", "0.100000001490116;"},
  };
  // The parked tickets of earlier cases stay in the table, so each check selects its row by
  // number.
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.regla);
    TTicket t;
    Rellenar(t);
    Linea(t, "CAFE", 1);
    c.preparar(t);
    t.Aparcar(s, q);
    EXPECT_EQ(Ver(std::string("SELECT ") + c.columnas +
                  " FROM TICKET_APARCADO WHERE TICKET_ = " + std::to_string(t.NumeroAparcado)),
              c.esperado);
  }
}

// A parked table names the final ticket its bill was made into (the consolidation writes it on the
// row): a copy parked over the table keeps the stored one, whatever it names itself, while that
// ticket exists.
TEST_F(TicketAparcadoTest, AFinalTicketThatIsGoneIsForgotten) {
  TTicket t;
  Rellenar(t);
  Linea(t, "CAFE", 1);
  // No TICKET row 7 exists yet, so parking must clear the reference both on the object and in the
  // row.
  t.TicketDef = 7;
  t.SerieDef = 1;
  t.Aparcar(s, q);
  EXPECT_EQ(t.TicketDef, 0);
  EXPECT_EQ(t.SerieDef, 0);
  EXPECT_EQ(Ver("SELECT TICKET_DEF, SERIE_DEF FROM TICKET_APARCADO"), "<null>|<null>;");

  tdb.Exec("INSERT INTO TICKET (TICKET_, SERIE_, CAJA_) VALUES (7, 1, 1)");
  // Stands in for the consolidation, which writes the final ticket on the row without the object
  // `t` knowing of it.
  db::Statement escribir(tr);
  escribir.SetSql("UPDATE TICKET_APARCADO SET TICKET_DEF = 7, SERIE_DEF = 1");
  escribir.ExecQuery();
  t.TicketDef = t.SerieDef = 0;  // a copy from before the bill was made final
  t.Aparcar(s, q);
  EXPECT_EQ(Ver("SELECT TICKET_DEF, SERIE_DEF FROM TICKET_APARCADO"), "7|1;");
  // The park also brings the stored reference back into the object, which had been set to 0 just
  // before.
  EXPECT_EQ(t.TicketDef, 7);

  escribir.Close();
  escribir.SetSql("DELETE FROM TICKET");
  escribir.ExecQuery();
  // By now `t` names ticket 7 itself, and so does the row; the reference still has to go, because
  // the ticket it points to was deleted.
  t.Aparcar(s, q);
  EXPECT_EQ(Ver("SELECT TICKET_DEF, SERIE_DEF FROM TICKET_APARCADO"), "<null>|<null>;");
}

// The mark lives on the object and in the row. The reload reads the row's mark, and the second
// park has to reset both, since a changed ticket would otherwise keep a validation given to its
// earlier content.
TEST_F(TicketAparcadoTest, ValidatingMarksTheRowUntilTheNextPark) {
  TTicket t;
  Rellenar(t);
  Linea(t, "CAFE", 1);
  t.Aparcar(s, q);
  EXPECT_EQ(t.ValidarAparcado(s, true), 1);
  EXPECT_TRUE(t.GetValidadoAparcado());
  EXPECT_TRUE(Recargar(t.NumeroAparcado)->GetValidadoAparcado());
  t.Aparcar(s, q);
  EXPECT_FALSE(t.GetValidadoAparcado());
  EXPECT_EQ(Ver("SELECT VALIDADO FROM TICKET_APARCADO"), "N;");
}

TEST_F(TicketAparcadoTest, RemovingByEitherKeyTakesLinesAndKeepsKitchenOrdersUnlessAsked) {
  // `porAparcado` picks the key DeleteAparcado uses. Recargar sets `Numero` to the parked number,
  // so both keys lead to the same row and the cases differ in what is left afterwards.
  struct Caso {
    const char* regla;
    bool porAparcado;
    bool eliminarComandas;
    int comandasQuedan;
  };
  const Caso casos[] = {
      {"collected: parked key, orders kept", true, false, 1},
      {"merged away: ticket key, orders kept", false, false, 1},
      {"collected with orders removed", true, true, 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.regla);
    auto t = std::make_unique<TTicket>();
    Rellenar(*t);
    Linea(*t, "CAFE", 1);
    t->Aparcar(s, q);
    const int numero = t->NumeroAparcado;
    db::Statement comanda(tr);
    // The order takes the ticket's number as its own IDCOMANDA, which is how the count at the end
    // of the case finds it.
    comanda.SetSql(
        "INSERT INTO COMANDA (IDCOMANDA, TICKET_APARCADO, SERIE_APARCADO, CAJA_APARCADO) "
        "VALUES (:N, :N, 1, 1)");
    comanda.ParamByName("N").SetInteger(numero);
    comanda.ExecQuery();
    t = Recargar(numero);
    // Set after the reload because the choice belongs to the object, and `t` has just been
    // replaced by a new one.
    t->SetEliminarComandaCerrarVenta(c.eliminarComandas);
    EXPECT_EQ(t->DeleteAparcado(s, c.porAparcado), 1);
    EXPECT_FALSE(t->Aparcado);
    // Removing by the parked key leaves the ticket its number; removing by the ticket key sets it
    // to 0. The parked number is cleared either way.
    EXPECT_EQ(t->Numero, c.porAparcado ? numero : 0);
    EXPECT_EQ(t->NumeroAparcado, 0);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM LINEAVENTA_APARCADO WHERE TICKET_ = " +
                     std::to_string(numero)),
              0);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM COMANDA WHERE IDCOMANDA = " + std::to_string(numero)),
              c.comandasQuedan);
  }
}

TEST_F(TicketAparcadoTest, ReloadingWhatIsNotThereLeavesTheTicketNotParked) {
  auto nada = Recargar(999);
  // Recargar discards the result of its own read, so the ticket is read again here to check that
  // nothing found returns 0.
  EXPECT_EQ(nada->SelectAparcado(q), 0);
  EXPECT_FALSE(nada->Aparcado);
  // A header whose lines are gone reloads as not parked.
  TTicket t;
  Rellenar(t);
  Linea(t, "CAFE", 1);
  t.Aparcar(s, q);
  t.DeleteLineasAparcado(s, true);
  EXPECT_FALSE(Recargar(t.NumeroAparcado)->Aparcado);
}

TEST_F(TicketAparcadoTest, ATicketWhoseCustomerRowIsGoneIsStillFound) {
  TTicket t;
  Rellenar(t);
  // The fixture files customer 40 alone. A reload that required a matching CLIENTE row would lose
  // the whole ticket, lines included.
  t.Cliente.CLIENTE_ = 41;  // no such customer on file
  Linea(t, "CAFE", 1);
  t.Aparcar(s, q);
  auto leido = Recargar(t.NumeroAparcado);
  EXPECT_TRUE(leido->Aparcado);
  EXPECT_EQ(leido->Cliente.CLIENTE_, 41);
  EXPECT_EQ(leido->GetListaLineas().size(), 1u);
}

TEST_F(TicketAparcadoTest, ParkingOverARowThatIsGoneFailsWithoutWritingLines) {
  TTicket t;
  Rellenar(t);
  Linea(t, "CAFE", 1);
  t.Aparcar(s, q);
  db::Statement borrar(tr);
  borrar.SetSql("DELETE FROM TICKET_APARCADO");
  borrar.ExecQuery();
  // `t` still counts as parked under its old number, so this park updates a row instead of
  // inserting one. With the row gone it must throw, or the lines would be stored under no header.
  EXPECT_THROW(t.Aparcar(s, q), db::Error);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM LINEAVENTA_APARCADO"), 1);  // the old ones, untouched
}

// Each till parks its own tickets on its own connection; the series row makes them take turns.
TEST_F(TicketAparcadoTest, TwoTillsParkingAtOnceGetDistinctNumbersAndLoseNoLines) {
  constexpr int kPorCaja = 25;
  // Runs once for each ticket a till parks. `caja` is 0 or 1 and becomes till 1 at M01 or till 2
  // at M02; the number returned is what the check for repeats compares.
  const auto r = testing_support::NumerarALaVez(tdb, kPorCaja, [this](int caja, db::Database& conexion, int) {
    db::Transaction::Options esperar;
    // A till that finds the series row locked waits for the other's commit; without waiting it
    // would fail with a lock conflict and be counted in `fallos`.
    esperar.wait = true;
    db::Transaction tc(conexion, esperar);
    // Hides the fixture's `s` on purpose of scope: the work here must run on this till's own
    // connection and transaction.
    db::Statement s(tc);
    db::Query c(tc);
    TTicket t;
    Rellenar(t, caja + 1, caja ? "M02" : "M01");
    Linea(t, "CAFE", 1);
    Linea(t, "TOSTADA", 2);
    t.Aparcar(s, c);
    tc.Commit();
    return std::optional<int>(t.NumeroAparcado);
  });
  EXPECT_EQ(r.fallos, 0) << r.primerFallo;
  EXPECT_EQ(r.Repetidos(), std::vector<int>{});
  // Started after both tills have finished, so that it sees everything they committed.
  db::Transaction lectura(tdb.database());
  db::Query c(lectura);
  c.SetSql(
      "SELECT COUNT(*), COUNT(DISTINCT TICKET_), SUM(CASE WHEN CAJA_ = 2 THEN 1 ELSE 0 END) "
      "FROM LINEAVENTA_APARCADO");
  c.Open();
  // Two tills park 25 tickets of two lines: 100 lines, 50 distinct numbers, and 50 lines belonging
  // to till 2. A shared number would lower the second figure, and lines overwritten by the other
  // till would lower the first.
  EXPECT_EQ(c.Fields(0).AsInteger(), 4 * kPorCaja);
  EXPECT_EQ(c.Fields(1).AsInteger(), 2 * kPorCaja);
  EXPECT_EQ(c.Fields(2).AsInteger(), 2 * kPorCaja);
}

}  // namespace
