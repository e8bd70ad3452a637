// The print copy of a ticket: numbered by the first free number of its till and series, and
// written with the header and lines the reports read.
#include <gtest/gtest.h>

#include <vector>

#include "tickets/ticket_aparcado_fixture.h"

namespace {

using TicketTempTest = TicketAparcadoTest;

// The case rows go in by plain SQL, so the number returned depends only on what the table holds,
// not on an earlier call of the ticket.
TEST_F(TicketTempTest, TheNumberIsTheFirstGapOfItsOwnTillAndSeries) {
  struct Fila {
    int ticket, caja, serie;
  };
  struct Caso {
    const char* regla;
    std::vector<Fila> filas;
    int esperado;
  };
  // The search starts at 1 rather than at the lowest stored number: with 2 and 3 taken the answer
  // is 1. In the last case number 1 is held once by till 2 and once by series 2, so a row counts
  // only when till and series both match.
  const Caso casos[] = {
      {"no copies", {}, 1},
      {"1, 2 and 4 taken", {{1, 1, 1}, {2, 1, 1}, {4, 1, 1}}, 3},
      {"2 and 3 taken", {{2, 1, 1}, {3, 1, 1}}, 1},
      {"1 and 2 taken", {{1, 1, 1}, {2, 1, 1}}, 3},
      {"another till's and another series' copies do not count", {{1, 2, 1}, {1, 1, 2}}, 1},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.regla);
    // All cases share the fixture's transaction, so rows of the previous case would otherwise fill
    // gaps in this one.
    db::Statement limpiar(tr);
    limpiar.SetSql("DELETE FROM TICKET_TEMP");
    limpiar.ExecQuery();
    for (const Fila& f : c.filas) {
      db::Statement ins(tr);
      ins.SetSql("INSERT INTO TICKET_TEMP (TICKET_, CAJA_, SERIE_) VALUES (:T, :C, :S)");
      ins.ParamByName("T").SetInteger(f.ticket);
      ins.ParamByName("C").SetInteger(f.caja);
      ins.ParamByName("S").SetInteger(f.serie);
      ins.ExecQuery();
    }
    TTicket t;
    Rellenar(t);
    EXPECT_EQ(t.GetSiguienteNumeroTemp(q, s), c.esperado);
    EXPECT_EQ(t.GetNumeroTemp(), c.esperado);
    q.Close();
  }
}

TEST_F(TicketTempTest, TheCopyCarriesTheHeaderAndEveryLine) {
  TTicket t;
  Rellenar(t);
  // A blank seller on the header counts as none: the stored code becomes LUIS, set on the CAFE
  // line, while the name column still reads Ana G.
  t.Vendedor.SetVendedor(" ");
  // With the locator code emptied, its type and number of diners are written as null too.
  t.Localizador.LOCALIZADOR_.clear();
  t.Bonificacion = 1.5;
  t.APagar = 10.6;
  Linea(t, "CAFE", 2).Vendedor.SetVendedor("LUIS");
  Linea(t, "TOSTADA", 1);
  t.GetSiguienteNumeroTemp(q, s);
  q.Close();
  // The result is 1 although two lines are written as well, so it does not count the lines.
  EXPECT_EQ(t.InsertTemp(s), 1);
  EXPECT_EQ(Ver("SELECT TICKET_, CAJA_, SERIE_, VENDEDOR_, NOMVENDEDOR, LOCALIZADOR, "
                "TIPOLOCALIZADOR, NCOMENSALES, NUMLINEAS, BONIFICACION, APAGAR, HORAIMPCUENTA "
                "FROM TICKET_TEMP"),
            "1|1|1|LUIS|Ana G.|<null>|<null>|<null>|2|1.5|10.6|<null>;");
  EXPECT_EQ(Ver("SELECT TICKET_, CAJA_, SERIE_, ARTICULO_, NUM_LIN_ART FROM LINEAVENTA_TEMP "
                "ORDER BY NUM_LIN_ART"),
            "1|1|1|CAFE|0;1|1|1|TOSTADA|1;");

  // A ticket with neither a seller nor lines names no seller.
  TTicket vacio;
  Rellenar(vacio);
  vacio.Vendedor.SetVendedor("");
  vacio.GetSiguienteNumeroTemp(q, s);
  q.Close();
  // The first copy is still stored under number 1.
  EXPECT_EQ(vacio.NumeroTemp, 2);
  vacio.InsertTemp(s);
  EXPECT_EQ(Ver("SELECT VENDEDOR_ FROM TICKET_TEMP WHERE TICKET_ = 2"), "<null>;");
}

}  // namespace
