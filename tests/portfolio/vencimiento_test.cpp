/*
 * Exercises due dates of three kinds, TVencimientoCobro, TVencimientoPago and TVencimientoTPV,
 * from numbering and insert through update, delete, loading, balances, advances and copying. A
 * test usually fills an object in memory, hands it the statement s or the query q, and then reads
 * the stored rows back as texts through Filas. Exec and Movimiento write raw rows without going
 * through the due date classes, which lets a test set up states directly. The helpers, s and q all
 * work in the one transaction tr, which no test commits itself, so what one step writes the next
 * one sees.
 */
#include "portfolio/vencimiento.h"

#include <gtest/gtest.h>

#include "customers/cliente.h"
#include "platform/db/query.h"
#include "portfolio/concepto_cartera.h"
#include "portfolio/movimiento_cartera.h"
#include "portfolio/vencimiento_cobro.h"
#include "portfolio/vencimiento_pago.h"
#include "portfolio/vencimiento_tpv.h"
#include "support/recording_notifier.h"
#include "support/test_database.h"

using testing_support::RecordingNotifier;
using testing_support::TestDatabase;

namespace {

// A bar's portfolio: customer 5 "Ana" with her account, on a fresh database per test.
class VencimientoTest : public ::testing::Test {
 protected:
  VencimientoTest() : tr(tdb.database()), s(tr), q(tr) {
    tdb.Exec("INSERT INTO CLIENTE (CLIENTE_, NOMBRE, CTACONTABLE) VALUES (5, 'Ana', '430000005');");
  }

  // Every row of `sql` as texts ("<null>" for NULL), read in this test's transaction.
  std::vector<std::vector<std::string>> Filas(const std::string& sql) {
    db::Query r(tr);
    r.SetSql(sql);
    r.Open();
    std::vector<std::vector<std::string>> out;
    for (r.First(); !r.Eof(); r.Next()) {
      std::vector<std::string> fila;
      // NULL gets its own text, so an expected row can tell a column left NULL from one that holds
      // a zero or an empty text.
      for (int i = 0; i < r.FieldCount(); ++i)
        fila.push_back(r.Fields(i).IsNull() ? "<null>" : r.Fields(i).AsString());
      out.push_back(fila);
    }
    r.Close();
    return out;
  }
  void Exec(const std::string& sql) {
    db::Statement x(tr);
    x.SetSql(sql);
    x.ExecQuery();
  }
  // subtipo and tipo are pasted into the SQL as they come, so a text value must bring its own
  // quotes ("'T'") while NULL goes bare. The amounts pass through std::to_string, which writes six
  // decimals: 100.456 becomes 100.456000, and anything finer would be lost.
  void Movimiento(int vencimiento, int numero, double debe, double haber, const char* subtipo = "NULL",
                  const char* tipo = "'C'") {
    Exec("INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, DEBE, HABER, SUBTIPO) VALUES (" +
         std::to_string(vencimiento) + ", " + std::to_string(numero) + ", " + tipo + ", " + std::to_string(debe) +
         ", " + std::to_string(haber) + ", " + subtipo + ")");
  }
  // A till due date of 80 owed by customer 5 for ticket 345 of till 1, series 2.
  std::unique_ptr<TVencimientoTPV> DeTicket(int caja = 1, int serie = 2, int numero = 345) {
    // The due date is only built in memory; nothing is stored until a test calls Insert. The
    // customer is set on the ticket and not on the due date itself, and the insert test still
    // expects CLIENTE_ 5 in the till row. Tests that need an invoice move Ticket into FacturaTPV.
    auto v = std::make_unique<TVencimientoTPV>();
    v->Ticket = std::make_unique<TDocumentoVencimientoTPV>();
    v->Ticket->Caja = caja;
    v->Ticket->Serie = serie;
    v->Ticket->Numero = numero;
    v->Ticket->Cliente->SetCodigo(5);
    v->FECHA = TDateTime::FromParts(2026, 12, 13, 21, 30);
    v->NUMERO = 1;
    v->IMPORTE = 80;
    v->CONCEPTO = TVencimientoTPV::ConceptoDocumento(false, caja, serie, numero);
    return v;
  }

  // The declaration order matters: C++ builds members from top to bottom and destroys them in
  // reverse. The database must exist before tr, and tr before s and q, which are bound to it; on
  // the way out s and q go first.
  TestDatabase tdb;
  RecordingNotifier notes;
  db::Transaction tr;
  db::Statement s;
  db::Query q;
};

TEST_F(VencimientoTest, KeysAndInstalmentsTakeTheFirstFreeNumber) {
  struct Case {
    std::vector<int> claves;
    // The number expected is the lowest one not in use, not the highest plus one: {1, 3} gives 2,
    // {2, 3} gives 1, and only an unbroken run such as {1, 2, 3} continues at 4. An empty table
    // starts at 1.
    int esperada;
  } cases[] = {{{}, 1}, {{1, 2, 3}, 4}, {{1, 3}, 2}, {{2, 3}, 1}};
  for (const Case& c : cases) {
    Exec("DELETE FROM VENCIMIENTO");
    for (int k : c.claves) Exec("INSERT INTO VENCIMIENTO (VENCIMIENTO_, TIPO) VALUES (" + std::to_string(k) + ", 'T')");
    TVencimientoTPV v;
    EXPECT_EQ(v.GetNextCode(q).ToInt(), c.esperada) << ::testing::PrintToString(c.claves);
  }

  // Instalments of a till invoice are numbered within that invoice, till and series.
  Exec("INSERT INTO VENCIMIENTOTPV (VENCIMIENTO_, CAJA_, SERIE_, FACTURA_, NUMERO) VALUES (10, 1, 2, 7, 1)");
  Exec("INSERT INTO VENCIMIENTOTPV (VENCIMIENTO_, CAJA_, SERIE_, FACTURA_, NUMERO) VALUES (11, 1, 2, 7, 3)");
  Exec("INSERT INTO VENCIMIENTOTPV (VENCIMIENTO_, CAJA_, SERIE_, FACTURA_, NUMERO) VALUES (12, 2, 2, 7, 2)");
  TVencimientoTPV fac;
  fac.FacturaTPV = std::make_unique<TDocumentoVencimientoTPV>();
  fac.FacturaTPV->Caja = 1;
  fac.FacturaTPV->Serie = 2;
  fac.FacturaTPV->Numero = 7;
  // Till 1 already holds instalments 1 and 3 of invoice 7, so the gap at 2 is handed out. The
  // stored 2 belongs to till 2 and does not count here; once Caja is 2, it is the only one that
  // counts, and 1 is free.
  EXPECT_EQ(fac.GetNextNumero(q), 2);
  fac.FacturaTPV->Caja = 2;
  EXPECT_EQ(fac.GetNextNumero(q), 1);
  // Instalment numbers exist only for invoices: a due date that has a Ticket and no FacturaTPV is
  // refused with a logic_error instead of getting a number.
  EXPECT_THROW(DeTicket()->GetNextNumero(q), std::logic_error);
}

TEST_F(VencimientoTest, ATicketsDueDateIsStoredWithItsOriginMovementUnderAFreeKey) {
  Exec("INSERT INTO VENCIMIENTO (VENCIMIENTO_, TIPO) VALUES (1, 'C')");
  auto v = DeTicket();
  v->VENCIMIENTO_ = 1;  // taken: the first free key replaces it
  EXPECT_EQ(v->Insert(s), 1);
  EXPECT_EQ(v->VENCIMIENTO_, 2);
  EXPECT_FALSE(v->Nuevo || v->Modificado || v->Cargado);
  // The 21:30 given to FECHA does not reach the text read back, which is a date alone. The seller
  // was left empty in the object and is stored as NULL, and the marks nobody set are stored as
  // "N".
  EXPECT_EQ(Filas("SELECT TIPO, FECHA, CONCEPTO, IMPORTE, ESTADO, REMESADO, CONTABILIZADO, DEVUELTO, VENDEDOR_ "
                  "FROM VENCIMIENTO WHERE VENCIMIENTO_=2"),
            (std::vector<std::vector<std::string>>{
                {"T", "13/12/2026", "Vto. Ticket: 001/0002/0000345", "80", "N", "N", "N", "N", "<null>"}}));
  EXPECT_EQ(Filas("SELECT CLIENTE_, SERIE_, CAJA_, FACTURA_, TICKET_, NUMERO, COBRADO FROM VENCIMIENTOTPV"),
            (std::vector<std::vector<std::string>>{{"5", "2", "1", "<null>", "345", "1", "N"}}));
  // Insert also fills the in-memory list: the origin movement is there without a reload, numbered
  // 1 and pointing back at the due date that holds it. That pointer is a plain address, so the due
  // date must stay where it is while its movements are in use.
  ASSERT_EQ(v->Movimientos.size(), 1u);
  const TMovimientoCartera& origen = *v->Movimientos[0];
  EXPECT_EQ(origen.NUMERO, 1);
  EXPECT_EQ(origen.Vencimiento, v.get());
  EXPECT_EQ(Filas("SELECT NUMERO, TIPO_, FECHA, CONCEPTO, DEBE, HABER, SUBTIPO FROM MOVIMIENTOCARTERA"),
            (std::vector<std::vector<std::string>>{
                {"1", "C", "13/12/2026", "Vto. Ticket: 001/0002/0000345", "80", "0", "T"}}));
}

TEST_F(VencimientoTest, TheTillRowNamesTheDocumentAndLeavesZerosNull) {
  struct Case {
    bool factura;
    int serie, numero;
    std::vector<std::string> fila;  // SERIE_, CAJA_, FACTURA_, TICKET_
  } cases[] = {
      {false, 2, 345, {"2", "1", "<null>", "345"}},
      {true, 2, 345, {"2", "1", "345", "<null>"}},
      {false, 0, 345, {"<null>", "1", "<null>", "345"}},
      {true, 3, 0, {"3", "1", "<null>", "<null>"}},
  };
  for (const Case& c : cases) {
    // The query below has no WHERE, so the till row of the previous case must be gone. Deleting
    // the common row is enough, because the till row goes with it.
    Exec("DELETE FROM VENCIMIENTO");
    auto v = DeTicket(1, c.serie, c.numero);
    // Moving the pointer turns the same document into an invoice and leaves Ticket null, so the
    // due date never has both. The number then lands in FACTURA_ instead of TICKET_.
    if (c.factura) v->FacturaTPV = std::move(v->Ticket);
    v->Insert(s);
    EXPECT_EQ(Filas("SELECT SERIE_, CAJA_, FACTURA_, TICKET_ FROM VENCIMIENTOTPV"),
              std::vector<std::vector<std::string>>{c.fila})
        << (c.factura ? "invoice " : "ticket ") << c.serie << "/" << c.numero;
  }
  // Four due dates were inserted, each with its origin movement, and the common row was deleted
  // before each new case. Only the movement of the last one can remain.
  EXPECT_EQ(Filas("SELECT COUNT(*) FROM MOVIMIENTOCARTERA"), std::vector<std::vector<std::string>>{{"1"}})
      << "deleting the common rows took their movements";

  // Without a document the common row is written and the till row cannot be.
  TVencimientoTPV huerfano;
  huerfano.IMPORTE = 5;
  EXPECT_THROW(huerfano.Insert(s), std::exception);
}

// A cobro carries its amount in DEBE and a pago in HABER, with TIPO_ "C" and "P" to match. The
// seller of the due date is copied to its movement too, and stays NULL in both rows when it is
// empty.
TEST_F(VencimientoTest, TheOriginMovementIsOnTheSideTheKindOwesIt) {
  TVencimientoCobro cobro;
  cobro.IMPORTE = 12.5;
  TVencimientoPago pago;
  pago.IMPORTE = 12.5;
  pago.VENDEDOR_ = "LUIS";
  cobro.Insert(s);
  pago.Insert(s);
  EXPECT_EQ(cobro.VENCIMIENTO_, 1);
  EXPECT_EQ(pago.VENCIMIENTO_, 2);
  EXPECT_EQ(Filas("SELECT VENCIMIENTO_, TIPO_, DEBE, HABER, VENDEDOR_ FROM MOVIMIENTOCARTERA ORDER BY 1"),
            (std::vector<std::vector<std::string>>{{"1", "C", "12.5", "0", "<null>"}, {"2", "P", "0", "12.5", "LUIS"}}));
  EXPECT_EQ(Filas("SELECT TIPO, VENDEDOR_ FROM VENCIMIENTO ORDER BY VENCIMIENTO_"),
            (std::vector<std::vector<std::string>>{{"C", "<null>"}, {"P", "LUIS"}}));
}

// REMESADO is set to true in memory and still reads "N" afterwards, while CONTABILIZADO, changed
// in the same way, is written. The origin movement is not touched either: the due date goes to 90
// and its DEBE stays at 80, so after an Update the two can differ.
TEST_F(VencimientoTest, UpdateWritesTheCommonRowButNeverTheRemittedMark) {
  auto v = DeTicket();
  v->Insert(s);
  v->REMESADO = true;
  v->IMPORTE = 90;
  v->CONCEPTO = "Corregido";
  v->CONTABILIZADO = true;
  EXPECT_EQ(v->Update(s), 1);
  EXPECT_TRUE(v->Cargado);
  EXPECT_EQ(Filas("SELECT IMPORTE, CONCEPTO, REMESADO, CONTABILIZADO FROM VENCIMIENTO"),
            (std::vector<std::vector<std::string>>{{"90", "Corregido", "N", "S"}}));
  EXPECT_EQ(Filas("SELECT DEBE FROM MOVIMIENTOCARTERA"), std::vector<std::vector<std::string>>{{"80"}});
}

TEST_F(VencimientoTest, RemittedAndPostedDueDatesAreNotDeleted) {
  struct Case {
    bool remesado, contabilizado;
    int clave;
    const char* aviso;
  } cases[] = {
      {true, false, 42, "No se puede eliminar un vencimiento remesado (0000042)"},
      {false, true, 7, "No se puede eliminar un vencimiento contabilizado (0000007)"},
      {true, true, 42, "No se puede eliminar un vencimiento remesado (0000042)"},
  };
  for (const Case& c : cases) {
    // The count below must be exactly one warning, so those of the previous case have to go first.
    notes.Clear();
    Exec("INSERT INTO VENCIMIENTO (VENCIMIENTO_, TIPO, REMESADO, CONTABILIZADO) VALUES (" + std::to_string(c.clave) +
         ", 'T', '" + (c.remesado ? "S" : "N") + "', '" + (c.contabilizado ? "S" : "N") + "')");
    TVencimientoTPV v;
    v.VENCIMIENTO_ = c.clave;
    v.REMESADO = c.remesado;
    v.CONTABILIZADO = c.contabilizado;
    v.Cargado = true;
    // A refused delete returns 0 and leaves the object as it was, still Cargado, with its row in
    // place. The caller learns the reason only from the warning.
    EXPECT_EQ(v.Delete(s), 0);
    EXPECT_TRUE(v.Cargado);
    const auto e = notes.entries();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].text, c.aviso);
    EXPECT_EQ(e[0].caption, "Eliminar vencimiento");
    EXPECT_EQ(e[0].kind, Notifier::Kind::Warning);
    EXPECT_EQ(Filas("SELECT COUNT(*) FROM VENCIMIENTO WHERE VENCIMIENTO_=" + std::to_string(c.clave)),
              std::vector<std::vector<std::string>>{{"1"}});
    // The first and third cases both use key 42, so the row a refused delete left behind must be
    // removed before the key is inserted again.
    Exec("DELETE FROM VENCIMIENTO");
  }

  // A collected till due date can go, and its till row and movements go with it.
  auto cobrado = DeTicket();
  cobrado->COBRADO = 'S';
  cobrado->Insert(s);
  Movimiento(cobrado->VENCIMIENTO_, 2, 0, 80, "'T'");
  EXPECT_EQ(cobrado->Delete(s), 1);
  EXPECT_FALSE(cobrado->Nuevo || cobrado->Modificado || cobrado->Cargado);
  EXPECT_EQ(Filas("SELECT (SELECT COUNT(*) FROM VENCIMIENTOTPV), (SELECT COUNT(*) FROM MOVIMIENTOCARTERA) "
                  "FROM RDB$DATABASE"),
            (std::vector<std::vector<std::string>>{{"0", "0"}}));
}

// The presence of the MOV_VENDEDOR_ column decides which seller is read. If it is there but NULL,
// VENDEDOR_ is not used as a fallback: "ANA" is ignored and the object keeps "PREVIO". Only a data
// set without that column takes the seller from VENDEDOR_, and a NULL there also keeps the
// previous value.
TEST_F(VencimientoTest, LoadingTakesTheMovementsSellerOverTheDueDates) {
  struct Case {
    const char* columnas;
    const char* esperado;
  } cases[] = {
      {"CAST(NULL AS VARCHAR(10)) AS MOV_VENDEDOR_, 'ANA' AS VENDEDOR_", "PREVIO"},
      {"'LUIS' AS MOV_VENDEDOR_, 'ANA' AS VENDEDOR_", "LUIS"},
      {"'ANA' AS VENDEDOR_", "ANA"},
      {"CAST(NULL AS VARCHAR(10)) AS VENDEDOR_", "PREVIO"},
  };
  for (const Case& c : cases) {
    db::Query r(tr);
    // RDB$DATABASE is Firebird's one-row system table, so the SELECT yields exactly one made-up
    // row without storing anything.
    r.SetSql(std::string("SELECT 3 AS VENCIMIENTO_, DATE '2026-12-13' AS FECHA, 2 AS NUMERO, 'x' AS CONCEPTO, "
                         "1.5 AS IMPORTE, 'Efectivo' AS TIPOPAGO, '' AS ESTADO, 'S' AS REMESADO, 'N' AS "
                         "CONTABILIZADO, 'r' AS REFERENCIA, 'S' AS DEVUELTO, ") +
             c.columnas + " FROM RDB$DATABASE");
    r.Open();
    TVencimientoCobro v;
    v.VENDEDOR_ = "PREVIO";
    v.LoadFromDataSet(r);
    EXPECT_EQ(v.VENDEDOR_, c.esperado) << c.columnas;
    EXPECT_EQ(v.VENCIMIENTO_, 3);
    EXPECT_EQ(v.ESTADO, '\0');
    EXPECT_TRUE(v.REMESADO && v.DEVUELTO && !v.CONTABILIZADO);
    EXPECT_TRUE(v.Cargado && !v.Nuevo);
  }
}

TEST_F(VencimientoTest, BalancesAndSettlementComeFromTheStoredMovements) {
  Movimiento(1, 1, 100.456, 0);
  Movimiento(1, 2, 0, 50);
  Movimiento(2, 1, 40, 0, "NULL", "'P'");
  Movimiento(2, 2, 0, 100, "NULL", "'P'");
  Movimiento(3, 1, 100.004, 0);
  Movimiento(3, 2, 0, 100.001);
  Movimiento(4, 1, 100, 0);
  Movimiento(4, 2, 0, 99.99);
  TVencimientoCobro cobro;
  TVencimientoPago pago;
  TVencimientoTPV tpv;
  struct Case {
    TVencimiento* v;
    int clave;
    double saldo;
    // The balance is rounded to cents before it is judged. Due date 1 leaves 100.456 - 50 =
    // 50.456, so 50.46; due date 3 leaves 0.003, which becomes 0 and counts as settled, while the
    // 0.01 of due date 4 does not. A pago subtracts the other way, 100 - 40 = 60. Key 9 has no
    // movements: its balance is 0, yet it is not settled.
    bool liquidado;
  } cases[] = {
      {&cobro, 1, 50.46, false}, {&pago, 2, 60, false},  {&tpv, 3, 0, true},
      {&tpv, 4, 0.01, false},    {&cobro, 9, 0, false},  // no movements
  };
  for (const Case& c : cases) {
    c.v->VENCIMIENTO_ = c.clave;
    EXPECT_NEAR(c.v->GetSaldo(q), c.saldo, 1e-9) << "due date " << c.clave;
    EXPECT_EQ(c.v->IsLiquidado(q), c.liquidado) << "due date " << c.clave;
  }
}

TEST_F(VencimientoTest, MovementsLoadInOrderAndOnlyLaterTillMovementsAreDeleted) {
  Movimiento(6, 3, 0, 10, "'F'");
  Movimiento(6, 1, 80, 0, "'T'");
  Movimiento(6, 2, 0, 20, "'T'");
  Movimiento(6, 4, 0, 5, "'T'", "'P'");
  TVencimientoTPV v;
  v.VENCIMIENTO_ = 6;
  EXPECT_EQ(v.LoadMovimientos(q), 4);
  ASSERT_EQ(v.Movimientos.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(v.Movimientos[i]->NUMERO, i + 1);
    EXPECT_EQ(v.Movimientos[i]->Vencimiento, &v);
    // Movement 4 was stored with TIPO_ "P" and still answers "C", so the type of a loaded movement
    // does not come from its row.
    EXPECT_EQ(v.Movimientos[i]->GetTipo(), 'C');
  }
  // Of the four rows only number 2 goes. Number 1 is the origin, number 3 has another SUBTIPO and
  // number 4 another TIPO_. The list in memory is not updated by this: ClearMovimientos still
  // counts 4.
  EXPECT_EQ(v.DeleteMovimientos(s), 1);
  EXPECT_EQ(Filas("SELECT NUMERO FROM MOVIMIENTOCARTERA ORDER BY NUMERO"),
            (std::vector<std::vector<std::string>>{{"1"}, {"3"}, {"4"}}));
  EXPECT_EQ(v.ClearMovimientos(), 4);
  EXPECT_TRUE(v.Movimientos.empty());

  // The invoice kinds keep only the origin of their own side.
  Movimiento(7, 1, 0, 50, "NULL", "'P'");
  Movimiento(7, 2, 20, 0, "NULL", "'P'");
  Movimiento(7, 3, 20, 0, "NULL", "'C'");
  TVencimientoPago pago;
  pago.VENCIMIENTO_ = 7;
  // Both objects use key 7, so each count of 1 shows that a kind reaches only movements of its own
  // TIPO_. A pago that ignored it would take rows 2 and 3 and return 2.
  EXPECT_EQ(pago.DeleteMovimientos(s), 1);
  TVencimientoCobro cobro;
  cobro.VENCIMIENTO_ = 7;
  EXPECT_EQ(cobro.DeleteMovimientos(s), 1);
}

TEST_F(VencimientoTest, TheUsedPartOfAnAdvanceIsSummedPerDocument) {
  Exec("INSERT INTO REFERENCIASVTO (VENCIMIENTO_, ES, TIPO_REF, SERIE_REF, NUMDOC_REF, FACTURA_REF, IMPORTE_REF) "
       "VALUES (8, 'S', 1, 2, 30, 0, 10)");
  Exec("INSERT INTO REFERENCIASVTO (VENCIMIENTO_, ES, TIPO_REF, SERIE_REF, NUMDOC_REF, FACTURA_REF, IMPORTE_REF) "
       "VALUES (8, 'S', 1, 2, 31, 0, 15)");
  Exec("INSERT INTO REFERENCIASVTO (VENCIMIENTO_, ES, TIPO_REF, SERIE_REF, NUMDOC_REF, FACTURA_REF, IMPORTE_REF) "
       "VALUES (8, 'S', 0, 2, 0, 77, 4)");
  Exec("INSERT INTO REFERENCIASVTO (VENCIMIENTO_, ES, TIPO_REF, SERIE_REF, NUMDOC_REF, FACTURA_REF, IMPORTE_REF) "
       "VALUES (8, 'E', 1, 2, 30, 0, 100)");
  struct Case {
    int tipo, serie, doc, factura;
    char es;
    double suma;
  } cases[] = {
      {1, 2, 30, 0, 'S', 10}, {1, 2, 0, 77, 'S', 4}, {0, 2, 0, 0, 'S', 29},
      {1, 2, 30, 0, 'E', 100}, {1, 3, 0, 0, 'S', 0}, {2, 2, 30, 0, 'S', 0},
  };
  TVencimientoCobro anticipo;
  anticipo.VENCIMIENTO_ = 8;
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(anticipo.GetSumaUsado(q, c.tipo, c.serie, c.doc, c.factura, c.es), c.suma)
        << c.tipo << "/" << c.serie << "/" << c.doc << "/" << c.factura << c.es;
}

TEST_F(VencimientoTest, DrawingOnAnAdvanceSettlesTheDueDateOnlyWhenItCoversIt) {
  // The advance: due date 50 with its payment movement 2.
  TVencimientoCobro adelanto;
  adelanto.VENCIMIENTO_ = 50;
  TMvtoCarteraCobro pagoAnticipo;
  // The advance is never stored here. The drawing takes its reference from these objects: VTO_REF
  // is the key of the due date pointed at, 50, and NUM_REF is the movement's NUMERO, 2.
  pagoAnticipo.Vencimiento = &adelanto;
  pagoAnticipo.NUMERO = 2;
  pagoAnticipo.FECHA = TDateTime::FromParts(2026, 11, 2);
  pagoAnticipo.CONCEPTO = "Anticipo";
  pagoAnticipo.CONTRAPARTIDA = "5700";
  pagoAnticipo.ConceptoCartera->SetCodigo(3);

  struct Case {
    double importe;
    bool liquidado;
  } cases[] = {{60, false}, {100, true}};
  // Drawing 60 on a due date of 100 leaves 40 owed, so COBRADO stays "N"; drawing 100 leaves
  // nothing and turns it to "S", in the object and in the stored till row alike. The due date of
  // the first case stays stored, which is why the query below filters by key.
  for (const Case& c : cases) {
    auto v = DeTicket();
    v->IMPORTE = 100;
    v->Insert(s);
    v->AplicarAnticipo(q, pagoAnticipo, c.importe);
    EXPECT_EQ(v->COBRADO, c.liquidado ? 'S' : 'N') << c.importe;
    ASSERT_EQ(v->Movimientos.size(), 2u);
    const TMovimientoCartera& m = *v->Movimientos[1];
    EXPECT_EQ(m.NUMERO, 2);
    EXPECT_DOUBLE_EQ(m.HABER, c.importe);
    EXPECT_EQ(m.VTO_REF, 50);
    EXPECT_EQ(m.NUM_REF, 2);
    const std::string k = std::to_string(v->VENCIMIENTO_);
    EXPECT_EQ(Filas("SELECT M.CONCEPTO_, M.CONCEPTO, M.CONTRAPARTIDA, M.VTO_REF, M.NUM_REF, T.COBRADO "
                    "FROM MOVIMIENTOCARTERA M JOIN VENCIMIENTOTPV T ON T.VENCIMIENTO_=M.VENCIMIENTO_ "
                    "WHERE M.NUMERO=2 AND M.VENCIMIENTO_=" + k),
              (std::vector<std::vector<std::string>>{{"3", "Anticipo", "5700", "50", "2", c.liquidado ? "S" : "N"}}));
  }

  TVencimientoTPV sinMovimientos;
  // AplicarAnticipo needs the origin movement in Movimientos, where Insert puts it. With an empty
  // list it throws out_of_range.
  EXPECT_THROW(sinMovimientos.AplicarAnticipo(q, pagoAnticipo, 10), std::out_of_range);
}

TEST_F(VencimientoTest, ACopyForADocumentKeepsItsOwnCollectedMark) {
  auto origen = DeTicket();
  origen->VENCIMIENTO_ = 4;
  origen->COBRADO = 'S';
  origen->DEVUELTO = true;
  origen->VENDEDOR_ = "ANA";
  origen->CID = "{X}";
  origen->Cliente->SetCodigo(5);
  origen->Cliente->SetNombre("Ana");
  origen->Ticket->FechaCierre = TDateTime::FromParts(2026, 12, 13);
  TVencimientoTPV copia;
  // Assign keeps the key, the concept, the returned mark and the customer, but COBRADO starts
  // again at "N", and the seller and CID are not carried over.
  copia.Assign(*origen);
  EXPECT_EQ(copia.COBRADO, 'N');
  EXPECT_TRUE(copia.VENDEDOR_.empty() && copia.CID.empty());
  EXPECT_EQ(copia.VENCIMIENTO_, 4);
  EXPECT_EQ(copia.CONCEPTO, "Vto. Ticket: 001/0002/0000345");
  EXPECT_TRUE(copia.DEVUELTO);
  EXPECT_EQ(copia.Cliente->NOMBRE, "Ana");
  ASSERT_TRUE(copia.Ticket);
  // The copy must have a document of its own: each due date holds its Ticket in a unique_ptr, and
  // two of them on one object would destroy it twice.
  EXPECT_NE(copia.Ticket.get(), origen->Ticket.get());
  EXPECT_TRUE(copia.PoseeTicket);
  EXPECT_EQ(copia.Ticket->Numero, 345);
  EXPECT_EQ(copia.Ticket->Cliente->CLIENTE_, 5);
  EXPECT_FALSE(copia.FacturaTPV);

  // Till, series and number are padded to 3, 4 and 7 digits. The padding is a minimum, so an
  // eight-digit number is written whole and not cut.
  EXPECT_EQ(TVencimientoTPV::ConceptoDocumento(true, 12, 3, 12345678), "Vto. Fac TPV: 012/0003/12345678");
}

TEST_F(VencimientoTest, SelectFindsTheDueDateWithItsDocumentAndCustomer) {
  Exec("INSERT INTO TICKET (CAJA_, SERIE_, TICKET_, FECHACIERRE) VALUES (1, 2, 345, '2026-12-13 21:30:00')");
  // The invoice closes on another day than the ticket, so a Select that took the date from the
  // wrong document would show up below.
  Exec("INSERT INTO FACTURA (CAJA_, SERIE_, FACTURA_, FECHACIERRE) VALUES (1, 2, 9, '2026-12-10 10:00:00')");
  auto ticket = DeTicket();
  ticket->COBRADO = 'S';
  ticket->Insert(s);
  auto factura = DeTicket(1, 2, 9);
  factura->FacturaTPV = std::move(factura->Ticket);
  factura->Insert(s);
  Exec("UPDATE VENCIMIENTO SET CID = '{C1}'");

  struct Case {
    int clave;
    bool esFactura;
    int numero;
    TDateTime cierre;
    char cobrado;
  } cases[] = {{ticket->VENCIMIENTO_, false, 345, TDateTime::FromParts(2026, 12, 13), 'S'},
               {factura->VENCIMIENTO_, true, 9, TDateTime::FromParts(2026, 12, 10), 'N'}};
  for (const Case& c : cases) {
    TVencimientoTPV v;
    v.VENCIMIENTO_ = c.clave;
    // Select returns 2 for a single due date found, so a caller should compare with zero and not
    // with one.
    EXPECT_EQ(v.Select(q), 2);
    EXPECT_EQ(v.IMPORTE, 80);
    EXPECT_EQ(v.NUMERO, 1);
    EXPECT_EQ(v.CID, "{C1}");
    EXPECT_EQ(v.COBRADO, c.cobrado);
    EXPECT_EQ(v.Cliente->CLIENTE_, 5);
    EXPECT_EQ(v.Cliente->NOMBRE, "Ana");
    EXPECT_EQ(v.Cliente->CTACONTABLE, "430000005");
    // Bound by reference, because a unique_ptr cannot be copied. The lines below check that the
    // other pointer is null and that the ownership flag of the right document is set:
    // PoseeDocumento for the invoice, PoseeTicket for the ticket.
    const auto& doc = c.esFactura ? v.FacturaTPV : v.Ticket;
    ASSERT_TRUE(doc) << c.clave;
    EXPECT_FALSE(c.esFactura ? v.Ticket : v.FacturaTPV);
    EXPECT_TRUE(c.esFactura ? v.PoseeDocumento : v.PoseeTicket);
    EXPECT_EQ(doc->Numero, c.numero);
    EXPECT_EQ(doc->Caja, 1);
    EXPECT_EQ(doc->Serie, 2);
    EXPECT_EQ(doc->FechaCierre.value, c.cierre.value) << "the closing date of its own document";
    EXPECT_EQ(doc->Cliente->NOMBRE, "Ana");
  }

  TVencimientoTPV falta;
  falta.VENCIMIENTO_ = 99;
  falta.IMPORTE = 3;
  // A key that is not stored gives 0 and leaves the object alone: the amount set before the call
  // survives and Nuevo stays true.
  EXPECT_EQ(falta.Select(q), 0);
  EXPECT_EQ(falta.IMPORTE, 3);
  EXPECT_TRUE(falta.Nuevo);
}

}  // namespace
