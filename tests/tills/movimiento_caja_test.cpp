/*
 * Exercises the till movement: how it gets its number, how Insert, Update and Select treat the row
 * together with its payment amounts and portfolio movements, and what Clear and Assign copy or
 * keep. A movement learns its till, series, store and opening date from the shift that owns its
 * set, so most tests build a shift first and add the movement to it. Insert takes the lowest free
 * number of the series and moves the series counter while holding the series row until the
 * transaction ends. The two tests with parallel connections depend on that hold. Helpers that
 * check the result read in transactions of their own, after a commit.
 */
#include "tills/movimiento_caja.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "customers/cliente.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "portfolio/concepto_cartera.h"
#include "portfolio/conjunto_importes_fp.h"
#include "portfolio/forma_pago.h"
#include "portfolio/movimiento_cartera.h"
#include "portfolio/vencimiento_tpv.h"
#include "support/cajas_a_la_vez.h"
#include "support/recording_notifier.h"
#include "support/test_database.h"
#include "tills/caja.h"
#include "tills/concepto_movimiento_caja.h"
#include "tills/conjunto_movimientos_caja.h"
#include "tills/recuento_saldo_final.h"
#include "tills/turno.h"

using testing_support::RecordingNotifier;
using testing_support::TestDatabase;

namespace {

// One fixed opening time, because the shift stores it with the movement and the test reads it back
// for comparison.
TDateTime Apertura() { return TDateTime::FromParts(2026, 5, 12, 8, 30); }

// The bar's till 1 numbers in series 5 from store "BAR"; shift 3 opened on 12/05/2026. Concepts:
// 1 change float (type 0), 2 payment to a supplier (type 1), 3 customer payment (type 2).
// Payment methods 1 card (own account), 2 transfer (blank account), 3 voucher. Customer 7.
class MovimientoCajaTest : public ::testing::Test {
 protected:
  // The customer and the payment methods have names and accounts of their own here, so a test can
  // tell a value stored with the movement from one looked up through a code.
  void SetUp() override {
    tdb.Exec(
        "INSERT INTO SERIE (SERIE_, DESCRIPCION, CRITERIOCAJA, SIGMOVIMIENTOCAJA) VALUES (5, 'Barra', 'N', 1);"
        "INSERT INTO SERIE (SERIE_, DESCRIPCION, CRITERIOCAJA, SIGMOVIMIENTOCAJA) VALUES (6, 'Terraza', 'N', 1);"
        "INSERT INTO CONCEPTOMOVIMIENTOCAJA (CONCEPTO_, TIPOMOVIMIENTO, DESCRIPCIONCONCEPTO, CTACONTABLE)"
        " VALUES (1, 0, 'Fondo de caja', '5700000');"
        "INSERT INTO CONCEPTOMOVIMIENTOCAJA (CONCEPTO_, TIPOMOVIMIENTO, DESCRIPCIONCONCEPTO, CTACONTABLE)"
        " VALUES (2, 1, 'Pago proveedor', '4000000');"
        "INSERT INTO CONCEPTOMOVIMIENTOCAJA (CONCEPTO_, TIPOMOVIMIENTO, DESCRIPCIONCONCEPTO, CTACONTABLE)"
        " VALUES (3, 2, 'Cobro cliente', '4300000');"
        "INSERT INTO FORMAPAGO (FORMAPAGO_, DESCRIPCION, CTACONTABLE) VALUES (1, 'Tarjeta', '5720000');"
        "INSERT INTO FORMAPAGO (FORMAPAGO_, DESCRIPCION, CTACONTABLE) VALUES (2, 'Transferencia', '5721000');"
        "INSERT INTO FORMAPAGO (FORMAPAGO_, DESCRIPCION, CTACONTABLE) VALUES (3, 'Vale', '4380000');"
        "INSERT INTO CLIENTE (CLIENTE_, NIF, NOMBRE) VALUES (7, 'B12345678', 'Bodegas Soto');");
  }
  // Sets the keys that place a movement and reads nothing from the database, so two calls give two
  // separate shifts that mean the same place.
  static std::unique_ptr<TTurno> Turno(int serie = 5) {
    auto t = std::make_unique<TTurno>();
    t->Caja->SetCaja(1);
    t->Caja->Serie.SetSerie(serie);
    t->Caja->Almacen.SetCodigo("BAR");
    t->SetTurno(3);
    t->SetFechaApertura(Apertura());
    return t;
  }
  // The set inside the shift owns the movement, so the returned reference is good only while the
  // shift lives. Being in that set is also what lets Insert find the series and the till.
  static TMovimientoCaja& Nuevo(TTurno& t, int concepto = 1, double importe = 100) {
    TMovimientoCaja& m = t.MovimientosCaja->Add(std::make_unique<TMovimientoCaja>());
    m.Concepto->CONCEPTO_ = concepto;
    m.FECHAHORA = TDateTime::FromParts(2026, 5, 12, 13, 15, 20);
    m.IMPORTE = importe;
    return m;
  }
  // Adds an amount paid with a payment method made on the spot.
  static void Pagado(TMovimientoCaja& m, int codigo, const char* descripcion, const char* cuenta,
                     double importe) {
    TFormaPago f;
    // The member is a 16-bit number, hence the explicit cast.
    f.FORMAPAGO_ = static_cast<int16_t>(codigo);
    f.DESCRIPCION = descripcion;
    f.CTACONTABLE = cuenta;
    m.ImportesFP->AddImporte(f, importe);
  }
  // Reads in its own transaction and returns the numbers in ascending order. Tests call it after
  // committing, because it is meant to show what was really stored.
  std::vector<int> Numeros(int serie = 5) {
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    q.SetSql("SELECT MOVIMIENTO_ FROM MOVIMIENTOCAJA WHERE SERIE_ = :S ORDER BY 1");
    q.ParamByName("S").SetInteger(serie);
    q.Open();
    std::vector<int> out;
    for (int i = 0; i < q.RecordCount(); ++i) {
      q.MoveTo(i);
      out.push_back(q.Fields(0).AsInteger());
    }
    return out;
  }
  // Returns the counter in the table, which is separate from the copy held by the shift's Serie
  // object.
  int Contador(int serie = 5) {
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    q.SetSql("SELECT SIGMOVIMIENTOCAJA FROM SERIE WHERE SERIE_ = :S");
    q.ParamByName("S").SetInteger(serie);
    q.Open();
    return q.Fields(0).AsInteger();
  }
  // Reads the first field of the first row without looking at the row count, so it suits queries
  // such as COUNT(*) that always give one row.
  int Filas(const std::string& sql) {
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    q.SetSql(sql);
    q.Open();
    return q.Fields(0).AsInteger();
  }
  TestDatabase tdb;
  RecordingNotifier notes;
};

TEST_F(MovimientoCajaTest, NewAndClearedMovement) {
  TMovimientoCaja m;
  EXPECT_EQ(m.MOVIMIENTO_, -1);
  EXPECT_TRUE(m.FECHAHORA.IsZero());
  EXPECT_EQ(m.Cliente, nullptr);
  EXPECT_TRUE(m.Nuevo);
  EXPECT_TRUE(m.Tabla.empty());
  EXPECT_FALSE(m.CodigoSecuencial);

  m.MOVIMIENTO_ = 9;
  m.DESCRIPCION = "x";
  m.IMPORTE = 5;
  m.CONTADO = 3;
  m.TARJETA = 2;
  m.CONTABILIZADO = true;
  m.TPVPC_REDSYS = "r";
  m.Recuento->SetCant050E(2);
  m.Cliente = std::make_unique<TCliente>();
  Pagado(m, 1, "Tarjeta", "", 2);
  m.MovimientosCartera.push_back(std::make_unique<TMvtoCarteraCobro>());
  // Taken before Clear, so the time that Clear puts in FECHAHORA cannot lie before it. The 1e-6
  // below leaves room for rounding.
  const TDateTime antes = TDateTime::Now();
  // Clear does not lead back to a new object. A new movement has no time, whereas a cleared one
  // has the current time, and the cash amount, the card amount and the customer remain. Code that
  // reuses a movement must set those three itself.
  m.Clear();
  EXPECT_EQ(m.MOVIMIENTO_, -1);
  EXPECT_GE(m.FECHAHORA, TDateTime(antes.value - 1e-6));  // now
  EXPECT_EQ(m.DESCRIPCION, "");
  EXPECT_EQ(m.IMPORTE, 0);
  EXPECT_FALSE(m.CONTABILIZADO);
  EXPECT_EQ(m.TPVPC_REDSYS, "");
  EXPECT_EQ(m.Recuento->CANT050E, 0);
  EXPECT_TRUE(m.MovimientosCartera.empty());
  EXPECT_EQ(m.ImportesFP->GetCount(), 0);
  EXPECT_EQ(m.ImportesFP->GetTotal(), 0);
  // Kept: cash and card amounts and the customer.
  EXPECT_EQ(m.CONTADO, 3);
  EXPECT_EQ(m.TARJETA, 2);
  EXPECT_NE(m.Cliente, nullptr);
  EXPECT_TRUE(m.Nuevo);  // the flags are not touched
}

// The stored counter starts at 50 and has no influence on the number. For "1,2,4" the first gap is
// 3, and the counter becomes 4 although 4 is taken. For "2,3" the number is 1 and the counter 2.
// The counter is therefore the last number given plus one and not a promise that the next number
// is free.
TEST_F(MovimientoCajaTest, NumbersTakeTheFirstGapOfTheSeriesAndMoveTheCounter) {
  struct Case {
    const char* existentes;
    int numero, contador;
  } cases[] = {{"", 1, 2}, {"1,2,3", 4, 5}, {"1,2,4", 3, 4}, {"2,3", 1, 2}};
  for (const Case& c : cases) {
    // A database for each case, so no case sees the rows of another. The variable does not hide
    // the namespace in db::Transaction below, since only namespaces, types and templates are
    // considered for a name before "::".
    TestDatabase db;
    db.Exec(
        "INSERT INTO SERIE (SERIE_, CRITERIOCAJA, SIGMOVIMIENTOCAJA) VALUES (5, 'N', 50);"
        "INSERT INTO SERIE (SERIE_, CRITERIOCAJA, SIGMOVIMIENTOCAJA) VALUES (6, 'N', 1);"
        "INSERT INTO CONCEPTOMOVIMIENTOCAJA (CONCEPTO_, TIPOMOVIMIENTO) VALUES (1, 0);"
        // Another series' numbers never count.
        "INSERT INTO MOVIMIENTOCAJA (CAJA_, TURNO_, SERIE_, FECHA_APERTURA_, MOVIMIENTO_) VALUES (1, 1, 6, '2026-01-01', 1);"
        "INSERT INTO MOVIMIENTOCAJA (CAJA_, TURNO_, SERIE_, FECHA_APERTURA_, MOVIMIENTO_) VALUES (1, 1, 6, '2026-01-01', 2);");
    std::string s = c.existentes;
    // Splits the list at the commas. "1,2,4" gives 1 from position 0, 2 from position 2 and 4 from
    // position 4, where no comma follows and the loop ends. An empty list skips the loop.
    for (size_t pos = 0; !s.empty() && pos <= s.size();) {
      const size_t fin = s.find(',', pos);
      const std::string n = s.substr(pos, fin == std::string::npos ? std::string::npos : fin - pos);
      db.Exec("INSERT INTO MOVIMIENTOCAJA (CAJA_, TURNO_, SERIE_, FECHA_APERTURA_, MOVIMIENTO_) VALUES (1, 1, 5, '2026-01-01', " + n + ");");
      if (fin == std::string::npos) break;
      pos = fin + 1;
    }
    db::Transaction tr(db.database());
    db::Statement st(tr);
    auto t = Turno();
    TMovimientoCaja& m = Nuevo(*t);
    EXPECT_EQ(m.Insert(st), 1) << c.existentes;
    EXPECT_EQ(m.MOVIMIENTO_, c.numero) << c.existentes;
    // The object in memory must follow the table, so the counter is checked here and again in the
    // row.
    EXPECT_EQ(t->Caja->Serie.SIGMOVIMIENTOCAJA, c.contador) << c.existentes;
    EXPECT_FALSE(m.Nuevo || m.Modificado || m.Cargado);
    // Uses the transaction of the Insert, because nothing has been committed.
    db::Query q(tr);
    q.SetSql("SELECT SIGMOVIMIENTOCAJA FROM SERIE WHERE SERIE_ = 5");
    q.Open();
    EXPECT_EQ(q.Fields(0).AsInteger(), c.contador) << c.existentes;
  }
}

TEST_F(MovimientoCajaTest, AMovementWithPortfolioMovementsAndAmountsReadsBackEqual) {
  {
    // The movement is written and committed inside this block. The blocks after it open new
    // transactions and build new objects, so what they see can only come from the database.
    db::Transaction tr(tdb.database());
    db::Statement st(tr);
    auto t = Turno();
    // The figures agree with one another: 20.5 in cash, 30 by card and 10 + 15 + 5 by other
    // methods make 80.5, and so do the two due dates of 60 and 20.5.
    TMovimientoCaja& m = Nuevo(*t, 3, 80.5);
    m.DESCRIPCION = "Cobro ticket a cuenta";
    m.REFERENCIA = "T-000123";
    m.CONTADO = 20.5;
    m.TARJETA = 30;
    m.CTACONTABLE = "5700001";
    m.CONTABILIZADO = true;
    m.TPVPC_CECABANK = "cecabank-ref";
    m.TPVPC_REDSYS = "redsys-ref";
    m.Cliente = std::make_unique<TCliente>();
    // Sets the code alone. The tax number and the name checked later have to come from the
    // customer's row.
    m.Cliente->SetCodigo(7);
    // Goes through the class's own table of members and gives the fifteen counts the values 1 to
    // 15, so two columns exchanged anywhere would be noticed.
    for (size_t i = 0; i < 15; ++i) (*m.Recuento).*TRecuentoSaldoFinal::kColumnas[i].miembro = static_cast<int>(i + 1);
    Pagado(m, 1, "Tarjeta visa", "5720009", 10);
    // An account made of spaces counts as blank. It is stored as NULL, and on reading the account
    // of the payment method, 5721000, takes its place.
    Pagado(m, 2, "Transferencia", "   ", 15);
    Pagado(m, 3, "Vale", "4380000", 5);
    // Two till due dates settled by the payment; due date 40 already has its origin movement.
    TVencimientoTPV v40, v41;
    v40.VENCIMIENTO_ = 40;
    v41.VENCIMIENTO_ = 41;
    v41.VENDEDOR_ = "ANA";
    // Puts a movement with number 1 on due date 40 beforehand, so the one inserted for that due
    // date has to take 2, while due date 41 starts at 1.
    tdb.Exec("INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, DEBE) VALUES (40, 1, 'C', 60);");
    for (TVencimientoTPV* v : {&v40, &v41}) {
      auto mc = std::make_unique<TMvtoCarteraCobro>();
      // The movement holds a pointer to a local due date, so v40 and v41 must still exist when
      // Insert runs.
      mc->Vencimiento = v;
      mc->FECHA = TDateTime::FromParts(2026, 5, 12, 13, 15);
      mc->CONCEPTO = "Cobro";
      mc->ConceptoCartera->SetCodigo(2);
      mc->SetImporte(v == &v40 ? 60 : 20.5);
      m.MovimientosCartera.push_back(std::move(mc));
    }
    EXPECT_EQ(m.Insert(st), 1);
    EXPECT_EQ(m.MOVIMIENTO_, 1);
    EXPECT_EQ(m.MovimientosCartera[0]->NUMERO, 2);  // the first free number of due date 40
    EXPECT_EQ(m.MovimientosCartera[1]->NUMERO, 1);
    // The reads below use other transactions, so the rows must be committed first.
    tr.Commit();
  }

  // The stored rows: amounts numbered 0, 1, 2; a blank account is stored as NULL.
  {
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    q.SetSql("SELECT NUMERO, FORMAPAGO_, DESCFORMAPAGO, CTACONTABLEFP, IMPORTE FROM MOVIMIENTOCAJA_FP WHERE SERIE_ = 5 AND MOVIMIENTO_ = 1 ORDER BY NUMERO");
    q.Open();
    ASSERT_EQ(q.RecordCount(), 3);
    // Positions count from 0, so this is the second amount, the transfer with the blank account.
    q.MoveTo(1);
    EXPECT_EQ(q.FieldByName("NUMERO").AsInteger(), 1);
    EXPECT_TRUE(q.FieldByName("CTACONTABLEFP").IsNull());
    q.Close();
    q.SetSql("SELECT OTRASFP, SINCRONIZADO, CONTABILIZADO, CLIENTE_, ALMACEN_, CAJA_, TURNO_, FECHA_APERTURA_ FROM MOVIMIENTOCAJA WHERE SERIE_ = 5 AND MOVIMIENTO_ = 1");
    q.Open();
    // The column holds the sum of the amounts by payment method, 10 + 15 + 5.
    EXPECT_DOUBLE_EQ(q.FieldByName("OTRASFP").AsDouble(), 30);
    EXPECT_EQ(q.FieldByName("SINCRONIZADO").AsString(), "N");
    EXPECT_EQ(q.FieldByName("CONTABILIZADO").AsString(), "S");
    EXPECT_EQ(q.FieldByName("CLIENTE_").AsInteger(), 7);
    EXPECT_EQ(q.FieldByName("ALMACEN_").AsString(), "BAR");
    EXPECT_EQ(q.FieldByName("TURNO_").AsInteger(), 3);
    EXPECT_EQ(q.FieldByName("FECHA_APERTURA_").AsDateTime(), Apertura());
    q.Close();
    q.SetSql("SELECT VENCIMIENTO_, NUMERO, SUBTIPO, SERIE_MOV_, MOVIMIENTOCAJA_, VENDEDOR_, HABER FROM MOVIMIENTOCARTERA WHERE MOVIMIENTOCAJA_ = 1 ORDER BY 1");
    q.Open();
    // The movement that due date 40 already had is not tied to a till movement, so the filter
    // leaves it out. Ordering by the first column puts due date 40 first.
    ASSERT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.FieldByName("SUBTIPO").AsString(), "T");  // a till due date's subtype
    EXPECT_EQ(q.FieldByName("SERIE_MOV_").AsInteger(), 5);
    // Due date 40 was given no seller, and an empty one is written as NULL.
    EXPECT_TRUE(q.FieldByName("VENDEDOR_").IsNull());
    q.Next();
    EXPECT_EQ(q.FieldByName("VENDEDOR_").AsString(), "ANA");  // the due date's seller
  }

  db::Transaction tr(tdb.database());
  db::Query q(tr);
  auto t = Turno();
  TMovimientoCaja& r = t->MovimientosCaja->Add(std::make_unique<TMovimientoCaja>());
  // The number completes the key; the rest of the place comes from a shift built like the one used
  // for writing.
  r.MOVIMIENTO_ = 1;
  ASSERT_EQ(r.Select(q), 1);
  EXPECT_EQ(r.FECHAHORA, TDateTime::FromParts(2026, 5, 12, 13, 15, 20));
  EXPECT_EQ(r.Concepto->CONCEPTO_, 3);
  EXPECT_EQ(r.Concepto->DESCRIPCIONCONCEPTO, "Cobro cliente");
  // Nobody set this type before saving. It comes from the row of concept 3.
  EXPECT_EQ(r.TipoMovimiento, 2);
  EXPECT_EQ(r.DESCRIPCION, "Cobro ticket a cuenta");
  EXPECT_EQ(r.REFERENCIA, "T-000123");
  EXPECT_DOUBLE_EQ(r.IMPORTE, 80.5);
  EXPECT_DOUBLE_EQ(r.CONTADO, 20.5);
  EXPECT_DOUBLE_EQ(r.TARJETA, 30);
  EXPECT_EQ(r.CTACONTABLE, "5700001");  // the movement's own account, not the concept's
  EXPECT_TRUE(r.CONTABILIZADO);
  EXPECT_EQ(r.TPVPC_CECABANK, "cecabank-ref");
  EXPECT_EQ(r.TPVPC_REDSYS, "redsys-ref");
  ASSERT_NE(r.Cliente, nullptr);
  EXPECT_EQ(r.Cliente->CLIENTE_, 7);
  EXPECT_EQ(r.Cliente->NIF, "B12345678");
  EXPECT_EQ(r.Cliente->NOMBRE, "Bodegas Soto");
  for (size_t i = 0; i < 15; ++i)
    EXPECT_EQ((*r.Recuento).*TRecuentoSaldoFinal::kColumnas[i].miembro, static_cast<int>(i + 1))
        << TRecuentoSaldoFinal::kColumnas[i].nombre;

  ASSERT_EQ(r.ImportesFP->GetCount(), 3);
  EXPECT_DOUBLE_EQ(r.ImportesFP->GetTotal(), 30);
  EXPECT_EQ(r.ImportesFP->GetItem(0).FormaPago->GetDescripcion(), "Tarjeta visa");  // as stored
  // The account used in this payment, not the 5720000 of method 1 in the table. A stored text wins
  // over the method's present data.
  EXPECT_EQ(r.ImportesFP->GetItem(0).FormaPago->GetCtaContable(), "5720009");
  EXPECT_EQ(r.ImportesFP->GetItem(1).FormaPago->GetCtaContable(), "5721000");  // the method's own
  EXPECT_DOUBLE_EQ(r.ImportesFP->GetItem(2).Importe, 5);

  ASSERT_EQ(r.MovimientosCartera.size(), 2u);
  const TMovimientoCartera& a = *r.MovimientosCartera[0];
  // Select builds the due date object itself, as the ones used for writing are gone.
  EXPECT_EQ(a.Vencimiento->VENCIMIENTO_, 40);
  EXPECT_EQ(a.NUMERO, 2);
  EXPECT_DOUBLE_EQ(a.HABER, 60);  // a new customer concept books on HABER
  EXPECT_EQ(a.CONCEPTO, "Cobro");
  EXPECT_EQ(a.ConceptoCartera->Codigo, 2);
  EXPECT_EQ(a.SUBTIPO, 'T');
  EXPECT_EQ(a.MOVIMIENTOCAJA_, r.MOVIMIENTO_);
  EXPECT_TRUE(a.SERIE_MOV_.has_value());
  EXPECT_EQ(r.MovimientosCartera[1]->Vencimiento->VENCIMIENTO_, 41);
  EXPECT_DOUBLE_EQ(r.MovimientosCartera[1]->HABER, 20.5);
  EXPECT_EQ(r.MovimientosCartera[1]->VENDEDOR_, "ANA");
}

// The error occurs in a portfolio movement, while the movement also has an amount to store. The
// checks look for remains in the movement rows, the series counter, the amounts and the portfolio.
// Insert must undo its own work, because the caller commits after the exception.
TEST_F(MovimientoCajaTest, AFailingStepLeavesNothingOfTheMovement) {
  db::Transaction tr(tdb.database());
  db::Statement st(tr);
  auto t = Turno();
  TMovimientoCaja& m = Nuevo(*t);
  Pagado(m, 1, "Tarjeta", "5720000", 10);
  TVencimientoTPV v;
  v.VENCIMIENTO_ = 40;
  auto mc = std::make_unique<TMvtoCarteraCobro>();
  mc->Vencimiento = &v;
  mc->CONTRAPARTIDA = std::string(500, '4');  // longer than the column: the insert fails
  m.MovimientosCartera.push_back(std::move(mc));
  EXPECT_THROW(m.Insert(st), db::Error);
  // The caller's transaction goes on, without any part of the movement.
  tr.Commit();
  EXPECT_TRUE(Numeros().empty());
  // The counter is back at 1, so the failed attempt uses up no number.
  EXPECT_EQ(Contador(), 1);
  EXPECT_EQ(Filas("SELECT COUNT(*) FROM MOVIMIENTOCAJA_FP"), 0);
  EXPECT_EQ(Filas("SELECT COUNT(*) FROM MOVIMIENTOCARTERA"), 0);
}

TEST_F(MovimientoCajaTest, TwoMovementsSavedAtOnceNeverShareANumber) {
  constexpr int kPorCaja = 25;
  // Each call has a connection from the helper and a transaction of its own. The commit belongs
  // inside, since it lets go of the series row that the other till is waiting for. The number is
  // returned after the commit, so a number reported is a number stored.
  const auto r = testing_support::NumerarALaVez(tdb, kPorCaja, [](int, db::Database& conexion, int) {
    db::Transaction tr(conexion);
    db::Statement st(tr);
    auto t = Turno();
    TMovimientoCaja& m = Nuevo(*t);
    m.Insert(st);
    tr.Commit();
    return std::optional<int>(m.MOVIMIENTO_);
  });
  EXPECT_EQ(r.fallos, 0) << r.primerFallo;
  EXPECT_EQ(r.Repetidos(), std::vector<int>{});
  // What was stored is what the tills were told.
  const std::vector<int> numeros = Numeros();
  EXPECT_EQ(numeros, r.numeros);
  ASSERT_EQ(numeros.size(), 2u * kPorCaja);
  // Two tills with 25 movements give 50 different numbers. As the last is 50, there is no gap from
  // 1 to 50, and the counter must stand at 51.
  EXPECT_EQ(numeros.back(), 2 * kPorCaja);
  EXPECT_EQ(Contador(), 2 * kPorCaja + 1);
}

TEST_F(MovimientoCajaTest, AHeldSeriesRowMakesTheSecondMovementWaitNotDuplicate) {
  // The second thread needs another connection to the same database, so that its transaction
  // really competes with the first.
  auto otra = tdb.AttachAgain();
  db::Transaction primera(tdb.database());
  db::Statement s1(primera);
  auto t1 = Turno();
  EXPECT_EQ(Nuevo(*t1).Insert(s1), 1);  // number 1, series row held until commit

  // Written by the thread and read by the test, hence atomic.
  std::atomic<int> numero{0};
  // Captures by reference, so the thread has to be joined before otra and numero go out of scope.
  std::thread segunda([&] {
    db::Transaction tr(*otra);
    db::Statement st(tr);
    auto t2 = Turno();
    TMovimientoCaja& m = Nuevo(*t2);
    m.Insert(st);
    numero = m.MOVIMIENTO_;
    tr.Commit();
  });
  // Gives the second Insert time to reach the held row before the commit. If the thread starts
  // late it finds number 1 already committed and still takes 2, so the delay affects what is
  // exercised and not the result.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Ends the hold on the series row. The second movement can then see number 1 and go on with 2.
  primera.Commit();
  segunda.join();
  EXPECT_EQ(numero.load(), 2);
  EXPECT_EQ(Numeros(), (std::vector<int>{1, 2}));
}

TEST_F(MovimientoCajaTest, UpdateRewritesTheAmountsButNotThePortfolioMovements) {
  db::Transaction tr(tdb.database());
  db::Statement st(tr);
  auto t = Turno();
  TMovimientoCaja& m = Nuevo(*t, 2, 45);
  Pagado(m, 1, "Tarjeta", "5720000", 10);
  Pagado(m, 3, "Vale", "", 5);
  TVencimientoTPV v;
  v.VENCIMIENTO_ = 40;
  auto mc = std::make_unique<TMvtoCarteraCobro>();
  mc->Vencimiento = &v;
  m.MovimientosCartera.push_back(std::move(mc));
  m.Cliente = std::make_unique<TCliente>();
  m.Cliente->SetCodigo(7);
  ASSERT_EQ(m.Insert(st), 1);

  // Empties the amounts in memory only. Update then has to remove the two stored rows and bring
  // OTRASFP from 15 down to 0.
  m.ImportesFP->Clear();
  m.DESCRIPCION = "Pago a Bodegas";
  // A movement without a customer must write NULL over the 7 stored before.
  m.Cliente.reset();
  EXPECT_EQ(m.Update(st), 1);
  EXPECT_TRUE(m.Cargado);
  EXPECT_FALSE(m.Nuevo);
  db::Query q(tr);
  q.SetSql("SELECT COUNT(*) FROM MOVIMIENTOCAJA_FP");
  q.Open();
  EXPECT_EQ(q.Fields(0).AsInteger(), 0);
  q.Close();
  q.SetSql("SELECT DESCRIPCION, CLIENTE_, OTRASFP FROM MOVIMIENTOCAJA WHERE SERIE_ = 5 AND MOVIMIENTO_ = 1");
  q.Open();
  EXPECT_EQ(q.FieldByName("DESCRIPCION").AsString(), "Pago a Bodegas");
  EXPECT_TRUE(q.FieldByName("CLIENTE_").IsNull());
  EXPECT_DOUBLE_EQ(q.FieldByName("OTRASFP").AsDouble(), 0);
  q.Close();
  q.SetSql("SELECT COUNT(*) FROM MOVIMIENTOCARTERA");
  q.Open();
  // The portfolio movement written by Insert is still there and has not been written a second
  // time, so changes to that list are not saved through Update.
  EXPECT_EQ(q.Fields(0).AsInteger(), 1);
}

// When no row is found, Select returns 0 with both lists already emptied, while the plain fields
// keep their earlier contents. The result has to be checked before the fields are used.
TEST_F(MovimientoCajaTest, SelectOfAMissingNumberKeepsTheFieldsAndEmptiesTheLists) {
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  auto t = Turno();
  TMovimientoCaja& m = t->MovimientosCaja->Add(std::make_unique<TMovimientoCaja>());
  m.MOVIMIENTO_ = 99;
  m.DESCRIPCION = "previa";
  Pagado(m, 1, "Tarjeta", "", 3);
  m.MovimientosCartera.push_back(std::make_unique<TMvtoCarteraCobro>());
  EXPECT_EQ(m.Select(q), 0);
  EXPECT_EQ(m.DESCRIPCION, "previa");
  EXPECT_TRUE(m.MovimientosCartera.empty());
  EXPECT_EQ(m.ImportesFP->GetCount(), 0);
}

TEST_F(MovimientoCajaTest, LoadReadsTheAccountedFlagExactlyAndOptionalGatewayTexts) {
  tdb.Exec(
      "INSERT INTO MOVIMIENTOCAJA (CAJA_, TURNO_, SERIE_, FECHA_APERTURA_, MOVIMIENTO_, CONCEPTO_, CONTABILIZADO,"
      " TPVPC_CECABANK) VALUES (1, 3, 5, '2026-05-12', 1, 1, 's', 'ceca');");
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  // The join is needed because the load also takes the type and description of the concept from
  // the row.
  q.SetSql("SELECT M.*, CM.* FROM MOVIMIENTOCAJA M JOIN CONCEPTOMOVIMIENTOCAJA CM ON M.CONCEPTO_ = CM.CONCEPTO_");
  q.Open();
  TMovimientoCaja m;
  // Set beforehand, so that false afterwards proves that the load wrote it. The row holds a
  // lower-case 's'.
  m.CONTABILIZADO = true;
  m.LoadFromDataSet(q);
  EXPECT_FALSE(m.CONTABILIZADO);  // only an upper-case S counts
  EXPECT_EQ(m.TPVPC_CECABANK, "ceca");
  EXPECT_EQ(m.TipoMovimiento, 0);
  q.Close();
  q.SetSql("SELECT M.MOVIMIENTO_, M.FECHAHORA, M.CONCEPTO_, CM.TIPOMOVIMIENTO, CM.DESCRIPCIONCONCEPTO, M.CTACONTABLE,"
           " M.DESCRIPCION, M.REFERENCIA, M.IMPORTE, M.CONTADO, M.TARJETA, M.CONTABILIZADO, M.CLIENTE_,"
           " M.CANT001C, M.CANT002C, M.CANT005C, M.CANT010C, M.CANT020C, M.CANT050C, M.CANT001E, M.CANT002E,"
           " M.CANT005E, M.CANT010E, M.CANT020E, M.CANT050E, M.CANT100E, M.CANT200E, M.CANT500E"
           " FROM MOVIMIENTOCAJA M JOIN CONCEPTOMOVIMIENTOCAJA CM ON M.CONCEPTO_ = CM.CONCEPTO_");
  q.Open();
  // The query above lists its columns and leaves out the two gateway texts. They are optional for
  // the load, unlike a missing column in a printer's row, so old texts survive when an object is
  // loaded again.
  m.TPVPC_CECABANK = "anterior";
  m.TPVPC_REDSYS = "anterior";
  m.LoadFromDataSet(q);  // a row without the gateway columns keeps the previous texts
  EXPECT_EQ(m.TPVPC_CECABANK, "anterior");
  EXPECT_EQ(m.TPVPC_REDSYS, "anterior");
}

TEST_F(MovimientoCajaTest, TheSetFilesMovementsByTypeAndCopiesThemFresh) {
  TConjuntoMovimientosCaja conjunto;
  auto tipo = [](int t) {
    auto m = std::make_unique<TMovimientoCaja>();
    m->TipoMovimiento = t;
    m->DESCRIPCION = "tipo " + std::to_string(t);
    return m;
  };
  // Added in the order 2, 0, 1, so the lists by type cannot be right by position alone. Type 2
  // appears in neither of the two lists checked here and counts only in the total.
  TMovimientoCaja& dos = conjunto.Add(tipo(2));
  TMovimientoCaja& cero = conjunto.Add(tipo(0));
  TMovimientoCaja& uno = conjunto.Add(tipo(1));
  EXPECT_EQ(conjunto.Count(), 3);
  // The list holds the address of the movement in the set, not a copy of it.
  EXPECT_EQ(conjunto.Tipo0, std::vector<TMovimientoCaja*>{&cero});
  EXPECT_EQ(conjunto.Tipo1, std::vector<TMovimientoCaja*>{&uno});
  EXPECT_EQ(dos.Conjunto, &conjunto);

  TConjuntoMovimientosCaja destino;
  destino.Add(tipo(0));
  // The movement that destino had is dropped first, which gives 3 and not 4. The copies are new
  // objects that point back to destino, so changing one does not touch the source.
  destino.Assign(conjunto);
  ASSERT_EQ(destino.Count(), 3);  // the earlier movement is gone
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(destino.GetItem(i).DESCRIPCION, conjunto.GetItem(i).DESCRIPCION);
    EXPECT_NE(&destino.GetItem(i), &conjunto.GetItem(i));
    EXPECT_EQ(destino.GetItem(i).Conjunto, &destino);
  }
  EXPECT_EQ(destino.Tipo0.size(), 1u);
  EXPECT_EQ(destino.Tipo1.size(), 1u);
}

TEST_F(MovimientoCajaTest, AssignCopiesWhatItShouldAndNothingMore) {
  auto t = Turno();
  TMovimientoCaja& origen = Nuevo(*t, 3, 80);
  origen.MOVIMIENTO_ = 12;
  origen.Concepto->DESCRIPCIONCONCEPTO = "Cobro cliente";
  origen.DESCRIPCION = "d";
  origen.REFERENCIA = "r";
  origen.TipoMovimiento = 2;
  origen.CONTADO = 50;
  origen.TARJETA = 30;
  origen.CTACONTABLE = "570";
  origen.CONTABILIZADO = true;
  origen.TPVPC_CECABANK = "c";
  origen.TPVPC_REDSYS = "s";
  origen.Recuento->SetCant020E(4);
  origen.Cliente = std::make_unique<TCliente>();
  origen.Cliente->SetCodigo(7);
  origen.Cliente->NOMBRE = "Bodegas Soto";
  Pagado(origen, 1, "Tarjeta", "", 10);
  // Makes the total disagree with the single amount of 10. The target must show 10, which proves
  // that its total is worked out again from the copied items.
  origen.ImportesFP->SetTotal(99);
  TVencimientoTPV v;
  v.VENCIMIENTO_ = 40;
  auto mc = std::make_unique<TMvtoCarteraCobro>();
  mc->Vencimiento = &v;
  // Given a value so that the 0 in the copy means "not copied" and not "never set".
  mc->VTO_REF = 3;
  mc->HABER = 80;
  mc->ConceptoCartera->SetCodigo(2);
  origen.MovimientosCartera.push_back(std::move(mc));
  // Both flags are set opposite to those of a new object, so a target that took them over would be
  // noticed.
  origen.SetNuevo(false);
  origen.SetCargado(true);

  TMovimientoCaja destino;
  // Assign does not empty the portfolio list. This one stays at position 0 and the copy is added
  // at position 1, so assigning twice to the same target would add the movements twice.
  destino.MovimientosCartera.push_back(std::make_unique<TMvtoCarteraCobro>());  // stays
  destino.Assign(origen);
  EXPECT_EQ(destino.MOVIMIENTO_, 12);
  EXPECT_EQ(destino.FECHAHORA, origen.FECHAHORA);
  EXPECT_EQ(destino.Concepto->CONCEPTO_, 3);
  EXPECT_EQ(destino.Concepto->DESCRIPCIONCONCEPTO, "Cobro cliente");
  EXPECT_EQ(destino.DESCRIPCION, "d");
  EXPECT_EQ(destino.REFERENCIA, "r");
  EXPECT_DOUBLE_EQ(destino.IMPORTE, 80);
  EXPECT_EQ(destino.TipoMovimiento, 2);
  EXPECT_DOUBLE_EQ(destino.CONTADO, 50);
  EXPECT_DOUBLE_EQ(destino.TARJETA, 30);
  EXPECT_EQ(destino.Recuento->CANT020E, 4);
  EXPECT_EQ(destino.CTACONTABLE, "570");
  EXPECT_TRUE(destino.CONTABILIZADO);
  EXPECT_EQ(destino.TPVPC_CECABANK, "c");
  EXPECT_EQ(destino.TPVPC_REDSYS, "s");
  ASSERT_NE(destino.Cliente, nullptr);
  // The target gets a customer of its own, so either movement can be destroyed without affecting
  // the other.
  EXPECT_NE(destino.Cliente.get(), origen.Cliente.get());
  EXPECT_EQ(destino.Cliente->NOMBRE, "Bodegas Soto");
  ASSERT_EQ(destino.ImportesFP->GetCount(), 1);
  EXPECT_DOUBLE_EQ(destino.ImportesFP->GetTotal(), 10);  // the sum of the copied items
  // The portfolio movements are appended as copies tied to the target; references and due
  // date are not copied.
  ASSERT_EQ(destino.MovimientosCartera.size(), 2u);
  const TMovimientoCartera& copia = *destino.MovimientosCartera[1];
  EXPECT_EQ(copia.MOVIMIENTOCAJA_, destino.MOVIMIENTO_);
  EXPECT_DOUBLE_EQ(copia.HABER, 80);
  EXPECT_EQ(copia.ConceptoCartera->Codigo, 2);
  EXPECT_EQ(copia.VTO_REF, 0);
  EXPECT_EQ(copia.Vencimiento, nullptr);
  // Not copied: the set and the state flags.
  EXPECT_EQ(destino.Conjunto, nullptr);
  EXPECT_TRUE(destino.Nuevo);
  EXPECT_FALSE(destino.Cargado);

  // A customer of the target stays when the source has none.
  TMovimientoCaja sinCliente;
  // A source without a customer does not remove the one in the target. Assigning to a used object
  // can therefore leave customer 7 on a movement that should have none.
  destino.Assign(sinCliente);
  ASSERT_NE(destino.Cliente, nullptr);
  EXPECT_EQ(destino.Cliente->CLIENTE_, 7);
}

TEST_F(MovimientoCajaTest, AMovementOutsideAShiftCannotBePlaced) {
  db::Transaction tr(tdb.database());
  db::Statement st(tr);
  TMovimientoCaja suelto;
  // A std::logic_error and not a db::Error: the caller has left out the shift, and the database
  // has no part in it.
  EXPECT_THROW(suelto.Insert(st), std::logic_error);
  // Belonging to a set is not enough. This set hangs on a till without a shift, so there is no
  // shift number or opening date to store.
  TCaja caja;  // a till's own set belongs to no shift
  TMovimientoCaja& m = caja.MovimientosCaja->Add(std::make_unique<TMovimientoCaja>());
  EXPECT_THROW(m.Insert(st), std::logic_error);
  EXPECT_FALSE(tr.InTransaction());  // refused before anything reached the database
}

}  // namespace
