// A ticket set aside under a number of its own: numbered by the first free number, rewritten
// with its lines, read back line for line and deleted with everything hanging from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "catalogue/conjunto_desgloses.h"
#include "catalogue/desglose.h"
#include "catalogue/extra_articulo.h"
#include "catalogue/grupo.h"
#include "catalogue/menu_tpv.h"
#include "catalogue/valor_propiedad.h"
#include "platform/db/error.h"
#include "tickets/ticket_aparcado_fixture.h"

namespace {

// A set-aside ticket needs its header row before its lines can be written, so the tests call
// Reservar first and UpdateReservado afterwards.
class TicketReservadoTest : public TicketAparcadoTest {
 protected:
  // The header row the till program leaves for reserved number `numero`.
  void Reservar(int numero) {
    // The total of 0 and the NULL reference are there to be overwritten: after UpdateReservado
    // they must read as the ticket's own values.
    tdb.Exec("INSERT INTO TICKET_RESERVADO (TICKET_, CAJA_, TURNO, VENDEDOR_, NOMVENDEDOR, "
             "ALMACEN_, FECHA_APERTURA, CLIENTE_, NOMCLI, LOCALIZADOR, TIPOLOCALIZADOR, "
             "NCOMENSALES, IMPORTETOTAL, REFERENCIA, ID_TERMINAL) VALUES (" +
             std::to_string(numero) +
             ", 1, 3, 'ANA', 'Ana G.', 'ALM', '2026-12-14', 40, 'Ana', 'M01', 'MESA', 4, 0, "
             "NULL, 'PDA7')");
  }
  // Only the number is set before reading, so whatever the tests find in the returned ticket came
  // from the stored rows. A failed read is reported by EXPECT and the ticket still returned, as
  // ASSERT cannot be used in a function that returns a value.
  std::unique_ptr<TTicket> Leer(int numero) {
    auto t = std::make_unique<TTicket>();
    t->Numero = numero;
    EXPECT_EQ(t->SelectReservado(q), 1);
    return t;
  }
};

TEST_F(TicketReservadoTest, TheNextNumberIsTheFirstOneMissingFromOne) {
  struct Caso {
    const char* regla;
    std::vector<int> guardados;
    int siguiente;
  };
  // The search starts at 1 and takes the lowest number not in use, not the highest plus one: 1, 2,
  // 5 give 3. A stored 0 neither counts as used nor moves the start.
  const Caso casos[] = {
      {"none stored: 1", {}, 1},
      {"1, 2, 3: 4", {1, 2, 3}, 4},
      {"1, 2, 4: the gap 3", {1, 2, 4}, 3},
      {"1, 2, 5: the gap 3", {1, 2, 5}, 3},
      {"starting at 2: 1", {2, 3}, 1},
      {"numbers below 1 are no gap: 0, 1, 2 give 3", {0, 1, 2}, 3},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.regla);
    // Without this the numbers of the earlier cases would fill the gaps of the next.
    tdb.Exec("DELETE FROM TICKET_RESERVADO");
    for (int n : c.guardados) Reservar(n);
    TTicket t;
    EXPECT_EQ(t.GetNumeroReservado(q), c.siguiente);
    // The number is both returned and left in the ticket, ready for it to be stored.
    EXPECT_EQ(t.Numero, c.siguiente);
  }
}

// Follows one ticket through write, read, a second write with a line less, and a second read. The
// second round matters as much as the first: the places of the remaining lines change, and rows of
// the first write must not survive.
TEST_F(TicketReservadoTest, ARewrittenTicketReadsBackWithItsBreakdownMenuExtrasAndCancellations) {
  tdb.Exec(
      "INSERT INTO PROPIEDAD (PROPIEDAD_, NOMBRE) VALUES ('TAM', 'Tamaño');"
      "INSERT INTO PROPIEDAD (PROPIEDAD_, NOMBRE) VALUES ('PAN', 'Pan');"
      "INSERT INTO PROPIEDAD (PROPIEDAD_, NOMBRE) VALUES ('UNTAR', 'Untar');"
      "INSERT INTO ART_PROP (ARTICULO_, PROPIEDAD_) VALUES ('TOSTADA', 'TAM');"
      "INSERT INTO ART_PROP (ARTICULO_, PROPIEDAD_) VALUES ('TOSTADA', 'PAN');"
      "INSERT INTO ART_PROP (ARTICULO_, PROPIEDAD_) VALUES ('TOSTADA', 'UNTAR');"
      "INSERT INTO ARTICULO (ARTICULO_, NOMBRE) VALUES ('LECHE', 'Leche');"
      "INSERT INTO ARTICULO (ARTICULO_, NOMBRE) VALUES ('MDIA', 'Menú del día');"
      "INSERT INTO ARTICULO (ARTICULO_, NOMBRE) VALUES ('SOPA', 'Sopa');"
      "INSERT INTO ARTICULO (ARTICULO_, NOMBRE) VALUES ('POLLO', 'Pollo');"
      "INSERT INTO MENU (MENU_, NOMBRE) VALUES ('MDIA', 'Menú del día');");
  Reservar(5);
  TTicket t;
  Rellenar(t);
  t.Numero = 5;
  t.Referencia = "R-5";
  TLineaVenta& tostada = Linea(t, "TOSTADA", 2, 2.5);
  // Three properties on one line mean three stored values for it, which the reader has to gather
  // back into a single selected breakdown.
  Desglosar(tostada, {{"TAM", "G", "Grande"}, {"PAN", "I", "Integral"}, {"UNTAR", "T", "Tomate"}});
  TExtraArticulo* leche = tostada.Articulo->AddExtraArticulo();
  (*leche->Articulo)->SetCodigo("LECHE");
  (*leche->Articulo)->SetNombre("Leche");
  MenuDelDia(t);
  TLineaVenta& cafe = Linea(t, "CAFE", 1);
  TLineaVenta& anula = Linea(t, "CAFE", -1);
  anula.SetLinAnulada(true);
  // In memory the link is a pointer; in the table it is a line number. The toast is 0, the menu 1
  // and this coffee 2, so 2 is what gets stored.
  anula.LineaAnulada = &cafe;

  EXPECT_EQ(t.UpdateReservado(s), 1);
  // NUMLINEAS is 4, for toast, menu, coffee and its cancellation: the milk and the menu's dishes
  // have rows of their own but do not count as lines.
  EXPECT_EQ(Ver("SELECT CAJA_, VENDEDOR_, CLIENTE_, NUMLINEAS, IMPORTETOTAL, REFERENCIA, "
                "ID_TERMINAL FROM TICKET_RESERVADO"),
            "1|ANA|40|4|12.1|R-5|PDA7;");
  // The cancelling line names the cancelled one by its place in the ticket.
  EXPECT_EQ(Ver("SELECT NUM_LIN_ANULADA FROM LINEAVENTA_RESERVADO WHERE LIN_ANULADA = 1"),
            "2;");

  auto leido = Leer(5);
  EXPECT_EQ(leido->Caja().CAJA_, 1);
  EXPECT_EQ(leido->Caja().Almacen.ALMACEN_, "ALM");
  EXPECT_EQ(leido->Turno.TURNO, 3);
  EXPECT_EQ(leido->Vendedor.Nombre, "Ana G.");
  EXPECT_EQ(leido->Cliente.CLIENTE_, 40);
  EXPECT_EQ(leido->NomCli, "Ana");
  EXPECT_EQ(leido->Localizador.LOCALIZADOR_, "M01");
  EXPECT_DOUBLE_EQ(leido->ImporteTotal, 12.1);
  EXPECT_EQ(leido->Referencia, "R-5");
  EXPECT_EQ(leido->IdTerminal, "PDA7");
  // Three joined value rows are one line; the menu's dish rows are no lines of their own.
  ASSERT_EQ(leido->GetListaLineas().size(), 4u);
  const TLineaVenta& t2 = *leido->GetLinea(0);
  ASSERT_NE(t2.Articulo->Desgloses->GetSeleccionado(), nullptr);
  std::vector<std::string> valores;
  for (const auto& v : t2.Articulo->Desgloses->GetSeleccionado()->Valores)
    valores.push_back(v->VALOR);
  // Sorted because the order in which the values are read back is not part of the check.
  std::sort(valores.begin(), valores.end());
  EXPECT_EQ(valores, (std::vector<std::string>{"G", "I", "T"}));
  ASSERT_EQ(t2.Articulo->Extras.size(), 1u);
  const TLineaVenta& m2 = *leido->GetLinea(1);
  ASSERT_TRUE(m2.EsMenu);
  ASSERT_EQ(m2.Menu->CountGrupos(), 2);
  EXPECT_EQ(m2.Menu->GetGrupo(0)->GetArticulo(0)->articulo_, "SOPA");
  EXPECT_EQ(m2.Menu->GetGrupo(1)->GetArticulo(0)->articulo_, "POLLO");
  // Compares addresses: the stored number must lead to the very line loaded in this ticket, not to
  // a copy of it.
  EXPECT_EQ(leido->GetLinea(3)->LineaAnulada, leido->GetLinea(2));

  // Rewritten without the toast, no row of it is left behind, its property values included.
  leido->GetListaLineas().erase(leido->GetListaLineas().begin());
  // With the toast gone the coffee moves from place 2 to 1, so the cancellation's stored number
  // has to be rewritten as well. From the erase on, `t2` refers to a destroyed line and must not
  // be used.
  leido->UpdateReservado(s);
  // The extra is looked for too, since its row carries its own article code and a search for the
  // toast alone would miss it.
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM LINEAVENTA_RESERVADO WHERE ARTICULO_ IN ('TOSTADA', "
                   "'LECHE')"),
            0);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM VAL_PROP_LINEAVENTA_RESERVADO"), 0);
  auto otraVez = Leer(5);
  ASSERT_EQ(otraVez->GetListaLineas().size(), 3u);
  EXPECT_EQ(otraVez->GetLinea(2)->LineaAnulada, otraVez->GetLinea(1));
}

TEST_F(TicketReservadoTest, ANumberWithoutHeaderIsNeitherReadNorWritten) {
  TTicket t;
  Rellenar(t);
  t.Numero = 9;
  Linea(t, "CAFE", 1);
  // The missing header makes the write fail with a database error instead of creating one, and the
  // count below shows that no line is left without a header.
  EXPECT_THROW(t.UpdateReservado(s), db::Error);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM LINEAVENTA_RESERVADO"), 0);

  // Nothing to read: the ticket stays as it was.
  EXPECT_EQ(t.SelectReservado(q), 0);
  // The seller and the line come from the setup above; a read that finds no header must not clear
  // them.
  EXPECT_EQ(t.Vendedor.GetVendedor(), "ANA");
  EXPECT_EQ(t.GetListaLineas().size(), 1u);
}

TEST_F(TicketReservadoTest, DeletingTakesLinesPropertyValuesAndHeaderOfThatNumberOnly) {
  tdb.Exec("INSERT INTO PROPIEDAD (PROPIEDAD_, NOMBRE) VALUES ('TAM', 'Tamaño');"
           "INSERT INTO ART_PROP (ARTICULO_, PROPIEDAD_) VALUES ('TOSTADA', 'TAM');");
  // Both tickets have the same content and differ only in their number, so a deletion that matched
  // anything else would show in the rows left.
  for (int numero : {1, 2}) {
    Reservar(numero);
    TTicket t;
    Rellenar(t);
    t.Numero = numero;
    Desglosar(Linea(t, "TOSTADA", 1), {{"TAM", "G", "Grande"}}, false);
    Linea(t, "CAFE", 1);
    t.UpdateReservado(s);
  }
  TTicket t;
  t.Numero = 1;
  // The ticket has a number and no lines loaded, so the deletion has to find everything by that
  // number. It returns 1 although several rows go.
  EXPECT_EQ(t.DeleteReservado(s), 1);
  EXPECT_EQ(Ver("SELECT TICKET_ FROM TICKET_RESERVADO"), "2;");
  EXPECT_EQ(Ver("SELECT DISTINCT TICKET_ FROM LINEAVENTA_RESERVADO"), "2;");
  EXPECT_EQ(Ver("SELECT TICKET_ FROM VAL_PROP_LINEAVENTA_RESERVADO"), "2;");
}

TEST_F(TicketReservadoTest, ARowThatCannotBeReadWholeFailsTheLoad) {
  Reservar(3);
  // A cancelling line naming a line the ticket does not have.
  tdb.Exec("INSERT INTO LINEAVENTA_RESERVADO (TICKET_, CAJA_, NUM_LIN, ARTICULO_, CANTIDAD, "
           "LIN_ANULADA, NUM_LIN_ANULADA, NUM_LIN_ART) VALUES (3, 1, 0, 'CAFE', -1, 1, 4, 0)");
  TTicket t;
  t.Numero = 3;
  EXPECT_ANY_THROW(t.SelectReservado(q));
}

}  // namespace
