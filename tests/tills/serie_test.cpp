/*
 * Exercises the invoicing series record, table SERIE, both as stored data and as the source of
 * document numbers for several tills. As data it is inserted, loaded, updated, copied and cleared,
 * with country, province and municipality held as objects of their own. As a number source,
 * TomarNumero returns the counter's value from before its increment, inside the caller's
 * transaction, so a commit spends the number and a rollback returns it. The later tests hold the
 * row on one connection while another asks for it, or run tills in parallel, to pin the waiting,
 * the lock conflicts and the unbroken numbering.
 */
#include "tills/serie.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "customers/municipio.h"
#include "platform/db/error.h"
#include "platform/db/lock_retry.h"
#include "platform/db/query.h"
#include "support/cajas_a_la_vez.h"
#include "support/recording_notifier.h"
#include "support/test_database.h"

using testing_support::RecordingNotifier;
using testing_support::TestDatabase;

namespace {

class SerieTest : public ::testing::Test {
 protected:
  // A bar's ticket series (5) with its counters part-way through the year.
  void SetUp() override {
    // The four counters differ from one another and from the construction value 1, so a mix-up of
    // columns shows. Country 250 gets a row, while the default 724 is left without one.
    tdb.Exec(
        "INSERT INTO PAIS (PAIS_, PAIS, ISO3166_2, ISO3166_3) VALUES (250, 'Francia', 'FR', 'FRA');"
        "INSERT INTO SERIE (SERIE_, DESCRIPCION, SIGUIENTETICKET, SIGUIENTEFACTURA, SIGNUMCOMANDA,"
        " SIGALBARANVENTA, CRITERIOCAJA, PAIS_) VALUES (5, 'Barra', 5, 20, 7, 3, 'N', 250);");
  }
  int Stored(const char* column, int serie = 5) {
    // A transaction of its own sees only what the tests have committed, which is what makes this a
    // check on commit and rollback. The column name is joined into the text because an SQL
    // parameter can stand for a value but not for a name.
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    q.SetSql(std::string("SELECT ") + column + " FROM SERIE WHERE SERIE_ = :S");
    q.ParamByName("S").SetInteger(serie);
    q.Open();
    return q.FieldByName(column).AsInteger();
  }
  // Every column of SERIE but the ones named, as a query's select list.
  std::string ColumnsExcept(std::initializer_list<std::string> skip) {
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    // Firebird's system table lists the columns. Its names are padded with blanks, hence the TRIM,
    // without which the comparison with skip would not match. Unquoted names are stored in upper
    // case, so skip must be given in upper case too.
    q.SetSql("SELECT TRIM(RDB$FIELD_NAME) AS N FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'SERIE' ORDER BY RDB$FIELD_POSITION");
    q.Open();
    std::string list;
    for (q.First(); !q.Eof(); q.Next()) {
      const std::string n = q.FieldByName("N").AsString();
      if (std::find(skip.begin(), skip.end(), n) != skip.end()) continue;
      list += (list.empty() ? "" : ", ") + n;
    }
    return list;
  }
  TestDatabase tdb;
  RecordingNotifier notes;
};

TEST_F(SerieTest, NewSeriesHasItsConstructionValues) {
  TSerie s;
  EXPECT_EQ(s.SERIE_, 0);
  EXPECT_EQ(s.SIGUIENTETICKET, 1);
  EXPECT_EQ(s.SIGMOVIMIENTOCAJA, 1);
  EXPECT_EQ(s.INIRESERVAHOTEL, 1);
  EXPECT_EQ(s.INIOFERTACLI, 1);
  EXPECT_EQ(s.CRITERIOCAJA, 'N');
  // The default country has both code and name although the object was given no query to read them
  // with.
  EXPECT_EQ(s.Pais.PAIS_, 724);
  EXPECT_EQ(s.Pais.PAIS, "España");
  EXPECT_EQ(s.Municipio->MUNICIPIO_, 0);
  EXPECT_TRUE(s.Nuevo);
  EXPECT_FALSE(s.Cargado);
  EXPECT_EQ(s.Tabla, "SERIE");
  EXPECT_TRUE(s.CodigoSecuencial);

  // Moves fields away from their starting values first, so that Clear has something to undo; it
  // returns to the construction values, not to zeros.
  s.SIGUIENTETICKET = 9;
  s.SERIE_ = 3;
  s.CRITERIOCAJA = 'S';
  s.Pais.SetCodigo(250);
  s.Clear();
  EXPECT_EQ(s.SERIE_, 0);
  EXPECT_EQ(s.SIGUIENTETICKET, 1);
  EXPECT_EQ(s.CRITERIOCAJA, 'N');
  EXPECT_EQ(s.Pais.PAIS_, 724);
}

TEST_F(SerieTest, InsertSelectUpdateRoundTrip) {
  db::Transaction tr(tdb.database());
  db::Statement st(tr);
  db::Query q(tr);
  TSerie s;
  s.SERIE_ = 8;
  s.DESCRIPCION = "Terraza";
  s.NIF = "B12345678";
  s.SIGNUMCOMANDA = 40;
  s.SIGMOVIMIENTOCAJA = 99;  // never written by Insert
  s.RECTIFICATIVA = true;
  s.FmtFacturaVenta = "factura.rpt";
  s.PrinterFmtUdsClienteArticulo = "laser";
  s.TEXTORGPD = "Sus datos se tratan conforme a la ley.";
  s.CONRECARGO = true;
  s.Provincia.SetCodigo(28);
  s.Provincia.SetNombre("Madrid");
  s.Municipio->SetCodigo(79);
  s.Municipio->SetNombre("Madrid");
  ASSERT_EQ(s.Insert(st), 1);
  EXPECT_FALSE(s.Nuevo || s.Modificado || s.Cargado);

  // Reads the raw columns instead of going through TSerie, so an error made the same way in
  // writing and reading cannot hide. Flags are stored as 'S' or 'N'.
  q.SetSql("SELECT * FROM SERIE WHERE SERIE_ = 8");
  q.Open();
  EXPECT_EQ(q.FieldByName("SIGMOVIMIENTOCAJA").AsInteger(), 1);  // the column's default
  EXPECT_EQ(q.FieldByName("PROVINCIA").AsString(), "Madrid");
  EXPECT_EQ(q.FieldByName("PROVINCIA_").AsInteger(), 28);
  EXPECT_EQ(q.FieldByName("PAIS_").AsInteger(), 724);
  EXPECT_EQ(q.FieldByName("RECTIFICATIVA").AsString(), "S");
  EXPECT_EQ(q.FieldByName("RETENCIONES").AsString(), "N");
  q.Close();

  TSerie r;
  r.SetSerie(8);
  ASSERT_EQ(r.Select(q), 1);
  EXPECT_TRUE(r.Cargado);
  EXPECT_FALSE(r.Nuevo);
  EXPECT_EQ(r.GetDescripcion(), "Terraza");
  EXPECT_EQ(r.SIGNUMCOMANDA, 40);
  EXPECT_TRUE(r.RECTIFICATIVA);
  EXPECT_TRUE(r.CONRECARGO);
  EXPECT_EQ(r.FmtFacturaVenta, "factura.rpt");
  EXPECT_EQ(r.PrinterFmtUdsClienteArticulo, "laser");
  EXPECT_EQ(r.TEXTORGPD, "Sus datos se tratan conforme a la ley.");
  EXPECT_EQ(r.Provincia.GetCodigo(), 28);
  EXPECT_EQ(r.Municipio->MUNICIPIO_, 79);
  EXPECT_EQ(r.Municipio->MUNICIPIO, "Madrid");
  EXPECT_EQ(r.Pais.PAIS, "España");  // 724 has no PAIS row: the default country's name

  // A load followed by an update keeps the stored province text and offer counters.
  tdb.Exec("UPDATE SERIE SET INIOFERTACLI = 30 WHERE SERIE_ = 5");
  TSerie u;
  u.SetSerie(5);
  // tr is read committed by default, so it sees the offer counter of 30 set after it began. Its
  // own uncommitted row is series 8, which does not collide with a change to series 5.
  ASSERT_EQ(u.Select(q), 1);
  EXPECT_EQ(u.Pais.PAIS, "Francia");
  u.DESCRIPCION = "Barra nueva";
  EXPECT_EQ(u.Update(st), 1);
  EXPECT_TRUE(u.Cargado);
  q.SetSql("SELECT DESCRIPCION, INIOFERTACLI, SIGUIENTETICKET FROM SERIE WHERE SERIE_ = 5");
  q.Open();
  EXPECT_EQ(q.FieldByName("DESCRIPCION").AsString(), "Barra nueva");
  // The construction value is 1, so an Update that wrote this counter without its having been
  // loaded would have turned 30 into 1.
  EXPECT_EQ(q.FieldByName("INIOFERTACLI").AsInteger(), 30);
  EXPECT_EQ(q.FieldByName("SIGUIENTETICKET").AsInteger(), 5);
  EXPECT_TRUE(notes.texts().empty());
}

TEST_F(SerieTest, ZeroCodesAreWrittenAsNullAndEmptySchemeReadsAsNoCharacter) {
  db::Transaction tr(tdb.database());
  db::Statement st(tr);
  db::Query q(tr);
  TSerie s;
  s.SERIE_ = 9;
  // Code 0 stands for "none". Province and municipality start at 0, but the country starts at 724
  // and has to be zeroed by hand.
  s.Pais.SetCodigo(0);
  s.CRITERIOCAJA = '\0';
  ASSERT_EQ(s.Insert(st), 1);
  q.SetSql("SELECT PROVINCIA_, PAIS_, MUNICIPIO_, MUNICIPIO, CRITERIOCAJA FROM SERIE WHERE SERIE_ = 9");
  q.Open();
  for (const char* c : {"PROVINCIA_", "PAIS_", "MUNICIPIO_", "MUNICIPIO", "CRITERIOCAJA"})
    EXPECT_TRUE(q.FieldByName(c).IsNull()) << c;
  q.Close();
  TSerie r;
  r.SetSerie(9);
  r.Select(q);
  // r was built with 'N', so the load has actively replaced it: a NULL scheme becomes the null
  // character and not the default.
  EXPECT_EQ(r.CRITERIOCAJA, '\0');

  tdb.Exec("UPDATE SERIE SET CRITERIOCAJA = 'S', TASAS = 's' WHERE SERIE_ = 5");
  r.SetSerie(5);
  r.Select(q);
  EXPECT_EQ(r.CRITERIOCAJA, 'S');
  EXPECT_FALSE(r.TASAS);  // only an upper-case S sets a flag
}

TEST_F(SerieTest, InsertFailureIsReportedAndGivesZero) {
  db::Transaction tr(tdb.database());
  db::Statement st(tr);
  TSerie s;
  s.SERIE_ = 5;  // already stored
  // The duplicate key does not come out as an exception. Insert turns it into a notification and a
  // 0, so a caller has to look at the result.
  EXPECT_EQ(s.Insert(st), 0);
  ASSERT_EQ(notes.texts().size(), 1u);
  // rfind from position 0 that returns 0 means "starts with"; whatever text follows the heading is
  // left open.
  EXPECT_EQ(notes.texts()[0].rfind("Save - Series de facturación: \n\n", 0), 0u);
  // The flags change only on success, so the object still counts as unsaved.
  EXPECT_TRUE(s.Nuevo);
}

TEST_F(SerieTest, OptionalGroupsStopAtTheirFirstMissingColumn) {
  // Gives the columns values unlike those of a new object, so that a loaded field can be told from
  // one left alone.
  tdb.Exec("UPDATE SERIE SET CTACON_COMPRAS = '600', SIGPEDIDOVENTA = 12, REG_MERCANTIL = 'RM',"
           " RETENCIONES = 'S', PROVINCIA_ = 46, FmtAlbaranVenta = 'alb.rpt', ROPO = 'R-1',"
           " CONRECARGO = 'S', CRITERIOCAJA = 'S' WHERE SERIE_ = 5");
  db::Transaction tr(tdb.database());
  db::Query q(tr);

  // Without CTACON_COMPRAS: group A keeps every earlier value, the rest still loads.
  q.SetSql("SELECT " + ColumnsExcept({"CTACON_COMPRAS"}) + " FROM SERIE WHERE SERIE_ = 5");
  q.Open();
  TSerie a;
  // A marker: the row holds 12, so finding 77 after the load proves that the group stopped before
  // reaching this column.
  a.SIGPEDIDOVENTA = 77;
  a.LoadFromDataSet(q);
  EXPECT_EQ(a.SIGUIENTEFACTURA, 20);
  EXPECT_EQ(a.CTACON_COMPRAS, "");
  EXPECT_EQ(a.SIGPEDIDOVENTA, 77);
  EXPECT_EQ(a.FmtAlbaranVenta, "alb.rpt");
  EXPECT_EQ(a.ROPO, "R-1");
  EXPECT_TRUE(a.CONRECARGO);
  EXPECT_EQ(a.CRITERIOCAJA, 'S');
  EXPECT_TRUE(a.Cargado);

  // Without SIGMOVIMIENTOCAJA: group A loads up to REG_MERCANTIL and keeps what follows.
  q.SetSql("SELECT " + ColumnsExcept({"SIGMOVIMIENTOCAJA"}) + " FROM SERIE WHERE SERIE_ = 5");
  q.Open();
  TSerie b;
  // Markers again: the row holds province 46 and country 250, and both come after the missing
  // column, so 3 and 999 must survive.
  b.Provincia.SetCodigo(3);
  b.Pais.SetCodigo(999);
  b.LoadFromDataSet(q);
  EXPECT_EQ(b.SIGPEDIDOVENTA, 12);
  EXPECT_EQ(b.REG_MERCANTIL, "RM");
  // The row says 'S', but this column also follows the gap and keeps its construction value.
  EXPECT_FALSE(b.RETENCIONES);
  EXPECT_EQ(b.Provincia.GetCodigo(), 3);
  EXPECT_EQ(b.Pais.GetCodigo(), 999);
  EXPECT_EQ(b.FmtAlbaranVenta, "alb.rpt");

  // Without CRITERIOCAJA the load fails after everything before it was read.
  q.SetSql("SELECT " + ColumnsExcept({"CRITERIOCAJA"}) + " FROM SERIE WHERE SERIE_ = 5");
  q.Open();
  TSerie c;
  // Unlike the optional groups, this column is required. The exception leaves the object partly
  // filled, with ROPO already read, and Cargado still false is the sign that the load did not
  // finish.
  EXPECT_THROW(c.LoadFromDataSet(q), db::Error);
  EXPECT_EQ(c.ROPO, "R-1");
  EXPECT_FALSE(c.Cargado);
}

TEST_F(SerieTest, AssignKeepsTheCashMovementCounterAndCustomerUnitFormats) {
  TSerie a, b;
  a.SERIE_ = 4;
  a.DESCRIPCION = "Sala";
  a.SIGMOVIMIENTOCAJA = 40;
  a.FmtUdsClienteArticulo = "a.rpt";
  a.SIGUIENTETICKET = 300;
  a.CRITERIOCAJA = 'S';
  a.Provincia.SetCodigo(8);
  a.Pais.SetCodigo(250);
  a.Municipio->SetCodigo(19);
  // Lowers the flag in the source; otherwise both objects would be new, and a copied flag could
  // not be noticed.
  a.SetNuevo(false);
  // The target gets its own values in the two fields that Assign skips. Had they been copied, 40
  // and "a.rpt" would appear instead.
  b.SIGMOVIMIENTOCAJA = 7;
  b.FmtUdsClienteArticulo = "b.rpt";
  b.Assign(a);
  EXPECT_EQ(b.SERIE_, 4);
  EXPECT_EQ(b.DESCRIPCION, "Sala");
  EXPECT_EQ(b.SIGUIENTETICKET, 300);
  EXPECT_EQ(b.SIGMOVIMIENTOCAJA, 7);
  EXPECT_EQ(b.FmtUdsClienteArticulo, "b.rpt");
  EXPECT_EQ(b.CRITERIOCAJA, 'S');
  EXPECT_EQ(b.Provincia.GetCodigo(), 8);
  EXPECT_EQ(b.Pais.GetCodigo(), 250);
  EXPECT_EQ(b.Municipio->MUNICIPIO_, 19);
  EXPECT_TRUE(b.Nuevo);  // flags are not copied
}

TEST_F(SerieTest, NumberingCommitSpendsTheNumberAndRollbackGivesItBack) {
  {
    db::Transaction tr(tdb.database());
    db::Statement st(tr);
    db::Query q(tr);
    TSerie s;
    s.SetSerie(5);
    // The 1 is the number of rows changed, not a ticket number; the counter itself goes from 5 to
    // 6.
    EXPECT_EQ(s.IncSiguienteTicket(st), 1);
    EXPECT_EQ(s.GetSiguienteTicket(q), 6);  // the read-back sees the increment
    EXPECT_EQ(s.SIGUIENTETICKET, 1);        // the object is not touched
    tr.Rollback();
  }
  EXPECT_EQ(Stored("SIGUIENTETICKET"), 5);

  struct Caso {
    TSerie::Contador contador;
    const char* columna;
    int antes;
  };
  for (const Caso& c : {Caso{TSerie::Contador::Ticket, "SIGUIENTETICKET", 5},
                        Caso{TSerie::Contador::Factura, "SIGUIENTEFACTURA", 20},
                        Caso{TSerie::Contador::Comanda, "SIGNUMCOMANDA", 7}}) {
    db::Transaction tr(tdb.database());
    db::Statement st(tr);
    db::Query q(tr);
    TSerie s;
    s.SetSerie(5);
    EXPECT_EQ(s.TomarNumero(c.contador, st, q), c.antes) << c.columna;
    tr.Rollback();
    EXPECT_EQ(Stored(c.columna), c.antes) << "a rolled-back number is handed out again";
    // The same transaction object works on after its rollback. For tickets it hands out 5 again
    // and then 6, and the commit leaves 7 stored, which is the starting value plus 2.
    EXPECT_EQ(s.TomarNumero(c.contador, st, q), c.antes);
    EXPECT_EQ(s.TomarNumero(c.contador, st, q), c.antes + 1);
    tr.Commit();
    EXPECT_EQ(Stored(c.columna), c.antes + 2);
  }
}

// A counter stored as NULL (written by another program, say) stands for one never advanced:
// numbering from it hands out 1 and then 2, instead of leaving the counter NULL and handing out
// the same number to every document.
TEST_F(SerieTest, ACounterStoredAsNullNumbersFromOne) {
  const struct {
    TSerie::Contador contador;
    const char* columna;
  } casos[] = {{TSerie::Contador::Ticket, "SIGUIENTETICKET"},
               {TSerie::Contador::Factura, "SIGUIENTEFACTURA"},
               {TSerie::Contador::Comanda, "SIGNUMCOMANDA"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.columna);
    tdb.Exec(std::string("UPDATE SERIE SET ") + c.columna + " = NULL WHERE SERIE_ = 5;");
    {
      db::Transaction tr(tdb.database());
      db::Statement st(tr);
      db::Query q(tr);
      TSerie s;
      s.SetSerie(5);
      // NULL is taken as 1: the first call hands out 1 and leaves 2, the second hands out 2 and
      // leaves 3, the value found after the commit.
      EXPECT_EQ(s.TomarNumero(c.contador, st, q), 1);
      EXPECT_EQ(s.TomarNumero(c.contador, st, q), 2);
      tr.Commit();
    }
    EXPECT_EQ(Stored(c.columna), 3);
  }
}

TEST_F(SerieTest, SeriesWithoutRowNumbersNothing) {
  db::Transaction tr(tdb.database());
  db::Statement st(tr);
  db::Query q(tr);
  TSerie s;
  s.SetSerie(77);
  // A marker for the setter below: the object takes the new value only when a row was written, so
  // it stays 4 for series 77 and becomes 10 for series 5.
  s.SIGALBARANVENTA = 4;
  EXPECT_EQ(s.GetSiguienteTicket(q), 0);
  EXPECT_EQ(s.IncSiguienteTicket(st), 0);
  EXPECT_EQ(s.SetSigAlbaranVenta(st, 10), 0);
  EXPECT_EQ(s.SIGALBARANVENTA, 4);
  // Zero rows changed must not pass for a number, so taking one from a series without a row throws
  // instead of returning 0.
  EXPECT_THROW(s.TomarNumero(TSerie::Contador::Ticket, st, q), db::Error);

  s.SetSerie(5);
  EXPECT_EQ(s.SetSigAlbaranVenta(st, 10), 1);
  EXPECT_EQ(s.SIGALBARANVENTA, 10);
  // Insert leaves this counter to the column's default, so its value is stored here through its
  // own setter.
  EXPECT_EQ(s.SetSigMovimientoCaja(st, 41), 1);
  EXPECT_EQ(s.SIGMOVIMIENTOCAJA, 41);
  tr.Commit();
  EXPECT_EQ(Stored("SIGALBARANVENTA"), 10);
  EXPECT_EQ(Stored("SIGMOVIMIENTOCAJA"), 41);
}

TEST_F(SerieTest, SnapshotTransactionMeetingALockedSeriesFailsWithoutANumber) {
  // A second connection plays the other till. It is declared before the transaction that uses it,
  // so it is destroyed after it.
  auto other = tdb.AttachAgain();
  db::Transaction holder(tdb.database());
  db::Statement hs(holder);
  TSerie h;
  h.SetSerie(5);
  ASSERT_EQ(h.IncSiguienteTicket(hs), 1);  // the row is now locked

  db::Transaction::Options opt;
  // A snapshot transaction cannot update a row that another has changed and committed since it
  // began. Waiting would not help it even if the holder committed, so a lock conflict is the only
  // proper outcome.
  opt.isolation = db::Transaction::Isolation::Snapshot;
  db::Transaction tr(*other, opt);
  db::Statement st(tr);
  db::Query q(tr);
  TSerie s;
  s.SetSerie(5);
  try {
    s.TomarNumero(TSerie::Contador::Ticket, st, q, std::chrono::milliseconds(50));
    FAIL() << "a locked series must not hand out a number";
  } catch (const db::Error& e) {
    EXPECT_TRUE(e.IsLockConflict()) << e.what();
  }
  tr.Rollback();
  holder.Rollback();
  // Both sides rolled back, so the holder's increment is gone as well and the counter is at 5
  // again.
  EXPECT_EQ(Stored("SIGUIENTETICKET"), 5);
}

TEST_F(SerieTest, AHeldSeriesRowIsWaitedForBrieflyThenRefused) {
  auto other = tdb.AttachAgain();
  {
    // The other till commits its ticket 5 within the wait: this one gets 6.
    db::Transaction holder(tdb.database());
    db::Statement hs(holder);
    db::Query hq(holder);
    TSerie h;
    h.SetSerie(5);
    ASSERT_EQ(h.TomarNumero(TSerie::Contador::Ticket, hs, hq), 5);
    // Commits from another thread because this one is about to block in TomarNumero. The default
    // wait has to be longer than these 150 ms for the call to succeed.
    std::thread commit([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      holder.Commit();
    });
    db::Transaction tr(*other);
    db::Statement st(tr);
    db::Query q(tr);
    TSerie s;
    s.SetSerie(5);
    // The increment goes through only once the holder has committed 6, so 6 is handed out and 7 is
    // left behind. A value read before the wait would have repeated ticket 5.
    EXPECT_EQ(s.TomarNumero(TSerie::Contador::Ticket, st, q), 6);
    // Must come before the block ends: the thread uses holder by reference, and destroying a
    // std::thread that was not joined terminates the program.
    commit.join();
    tr.Commit();
  }
  {
    // A till that keeps the row past the wait: the other gets a clear lock conflict, no number.
    db::Transaction holder(tdb.database());
    db::Statement hs(holder);
    TSerie h;
    h.SetSerie(5);
    // The holder touches the order counter while the other till wants to write the delivery note
    // counter. The lock covers the whole row, so the two conflict although the columns differ.
    ASSERT_EQ(h.IncSigNumComanda(hs), 1);
    db::Transaction tr(*other);
    db::Statement st(tr);
    db::Query q(tr);
    TSerie s;
    s.SetSerie(5);
    // The setter is passed no wait, so the limit is set on the object; TomarNumero below gets its
    // limit as an argument.
    s.EsperaBloqueo = std::chrono::milliseconds(100);
    try {
      s.SetSigAlbaranVenta(st, 50);
      FAIL() << "the held row must not be written";
    } catch (const db::Error& e) {
      EXPECT_TRUE(e.IsLockConflict()) << e.what();
    }
    // Still the construction value, since the object was never loaded and the refused write must
    // not change it.
    EXPECT_EQ(s.SIGALBARANVENTA, 1);
    EXPECT_THROW(s.TomarNumero(TSerie::Contador::Comanda, st, q, std::chrono::milliseconds(100)),
                 db::Error);
    tr.Rollback();
    holder.Rollback();
  }
  // Tickets 5 and 6 were committed, so 7 is next. The other two counters keep their starting
  // values because the second block rolled everything back.
  EXPECT_EQ(Stored("SIGUIENTETICKET"), 7);
  EXPECT_EQ(Stored("SIGNUMCOMANDA"), 7);
  EXPECT_EQ(Stored("SIGALBARANVENTA"), 3);
}

TEST_F(SerieTest, TwoTillsNumberingAtOnceNeverShareANumber) {
  constexpr int kPorCaja = 1000;
  tdb.Exec("UPDATE SERIE SET SIGUIENTETICKET = 1 WHERE SERIE_ = 5");
  const auto r = testing_support::NumerarALaVez(tdb, kPorCaja, [](int caja, db::Database& conexion, int n) {
    TSerie s;
    s.SetSerie(5);
    // A new transaction for each ticket keeps the row locked for one number at a time, which lets
    // the other till in between.
    db::Transaction tr(conexion);  // read committed, no wait: conflicts are retried
    db::Statement st(tr);
    db::Query q(tr);
    const int numero = s.TomarNumero(TSerie::Contador::Ticket, st, q);
    // Every tenth ticket of the first till is abandoned: its number must come back.
    if (caja == 0 && n % 10 == 0) {
      tr.Rollback();
      // The empty result marks a round that kept no number, so the abandoned one is not taken for
      // a repeat when it is handed out again.
      return std::optional<int>();
    }
    tr.Commit();
    return std::optional<int>(numero);
  });
  EXPECT_EQ(r.fallos, 0) << r.primerFallo;
  EXPECT_EQ(r.Repetidos(), std::vector<int>{});
  const std::vector<int>& todos = r.numeros;
  ASSERT_FALSE(todos.empty());
  // No gaps either: the committed numbers are exactly 1..N.
  EXPECT_EQ(todos.front(), 1);
  // With no repeats, a first number of 1 and a last equal to the count leave no room for a gap. If
  // 1900 numbers were kept, the last is 1900 and the counter stands at 1901. Taking them from the
  // two ends relies on the list being in ascending order.
  EXPECT_EQ(todos.back(), static_cast<int>(todos.size()));
  EXPECT_EQ(Stored("SIGUIENTETICKET"), static_cast<int>(todos.size()) + 1);
  // The second till abandons nothing, so every one of its rounds must have produced a number.
  EXPECT_EQ(r.guardados[1], kPorCaja);
}

// Two tills number tickets while other programs write the same series row on connections of their
// own (another counter, outside this service's queue for the row): no till is refused its number
// or told the series is not there, and the numbers stay unique and without gaps.
TEST_F(SerieTest, NumberingWhileAnotherProgramWritesTheSeriesNeverFails) {
  constexpr int kPorCaja = 300;
  tdb.Exec("UPDATE SERIE SET SIGUIENTETICKET = 1 WHERE SERIE_ = 5");
  // Atomic because more than one writer adds to it at the same time.
  std::atomic<int> escrituras{0};
  const auto r = testing_support::NumerarALaVez(
      tdb, kPorCaja,
      [&](int caja, db::Database& conexion, int) {
        db::Transaction tr(conexion);
        // Of the four participants, 0 and 1 number tickets, while 2 and 3 act as the other
        // program.
        if (caja >= 2) {
          // Another program: it takes the row for a moment and gives it back.
          db::Statement st(tr);
          st.SetSql("UPDATE SERIE SET SIGALBARANCOMPRA = SIGALBARANCOMPRA + 1 WHERE SERIE_ = 5");
          try {
            // Tries again when the row is locked. An error that still gets out is dropped below,
            // because only the tills are required never to fail.
            db::RetryIfLocked(tr, [&] { st.ExecQuery(); });
            tr.Commit();
            // Reached only after a commit, so it counts writes that really landed. The check that
            // it is above zero shows that the tills did have company on the row.
            ++escrituras;
          } catch (const db::Error&) {
          }
          return std::optional<int>();
        }
        db::Statement st(tr);
        db::Query q(tr);
        TSerie s;
        s.SetSerie(5);
        // Nothing is caught on this path, so a refusal would leave the callback as an exception
        // instead of passing for a round without a number.
        const int numero = s.TomarNumero(TSerie::Contador::Ticket, st, q);
        tr.Commit();
        return std::optional<int>(numero);
      },
      4);
  EXPECT_EQ(r.fallos, 0) << r.primerFallo;
  EXPECT_GT(escrituras, 0);
  EXPECT_EQ(r.Repetidos(), std::vector<int>{});
  ASSERT_FALSE(r.numeros.empty());
  EXPECT_EQ(r.numeros.front(), 1);
  EXPECT_EQ(r.numeros.back(), static_cast<int>(r.numeros.size()));
  EXPECT_EQ(Stored("SIGUIENTETICKET"), static_cast<int>(r.numeros.size()) + 1);
}

}  // namespace
