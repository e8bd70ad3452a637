#include "portfolio/movimiento_cartera.h"

#include <gtest/gtest.h>

#include <utility>

#include "platform/db/query.h"
#include "portfolio/concepto_cartera.h"
#include "portfolio/vencimiento_cobro.h"
#include "portfolio/vencimiento_pago.h"
#include "portfolio/vencimiento_tpv.h"
#include "portfolio/vto_anticipo.h"
#include "support/movimientos_a_la_vez.h"
#include "support/recording_notifier.h"
#include "support/test_database.h"
#include "support/vencimientos_prueba.h"

using testing_support::RecordingNotifier;
using testing_support::TestDatabase;
namespace vp = testing_support::vencimientos_prueba;

namespace {

class MovimientoCarteraTest : public ::testing::Test {
 protected:
  void Seed(int vencimiento, std::initializer_list<int> numeros) {
    for (int n : numeros)
      tdb.Exec("INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_) VALUES (" +
               std::to_string(vencimiento) + ", " + std::to_string(n) + ", 'C');");
  }
  TestDatabase tdb;
  RecordingNotifier notes;
};

TEST_F(MovimientoCarteraTest, NextNumberIsTheFirstGapOfTheDueDate) {
  Seed(1, {1, 2, 3});
  Seed(2, {1, 3});
  Seed(4, {2});
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  struct Case {
    int vencimiento, esperado;
  } cases[] = {{1, 4}, {2, 2}, {3, 1}, {4, 1}};
  for (const Case& c : cases) {
    TVencimientoTPV v;
    v.VENCIMIENTO_ = c.vencimiento;
    TMvtoCarteraCobro m;
    m.Vencimiento = &v;
    EXPECT_EQ(m.GetNextNumero(q), c.esperado) << "due date " << c.vencimiento;
  }
}

TEST_F(MovimientoCarteraTest, AnAmountGoesToTheSideItsConceptNames) {
  TMvtoCarteraCobro cobro;
  EXPECT_EQ(cobro.GetTipo(), 'C');
  cobro.DEBE = 7;
  cobro.SetImporte(50);  // a new customer concept books on HABER
  EXPECT_DOUBLE_EQ(cobro.HABER, 50);
  EXPECT_DOUBLE_EQ(cobro.DEBE, 7);

  TMvtoCarteraPago pago;
  EXPECT_EQ(pago.GetTipo(), 'P');
  pago.SetImporte(30);
  EXPECT_DOUBLE_EQ(pago.DEBE, 30);

  TMvtoCarteraCobro sinLado;
  sinLado.ConceptoCartera->SetPartida('\0');
  sinLado.SetImporte(10);
  EXPECT_DOUBLE_EQ(sinLado.DEBE, 0);
  EXPECT_DOUBLE_EQ(sinLado.HABER, 0);

  TMovimientoCartera plano;  // no concept, no side
  EXPECT_EQ(plano.GetTipo(), '\0');
  plano.SetImporte(10);
  EXPECT_DOUBLE_EQ(plano.HABER, 0);
}

// Each row: a due date of a kind stored with its origin, what is then stored on it (marks, further
// movements), and a copy of one of its movements, whose due date's copy knows nothing of those
// marks or says the opposite: the delete decides from the stored rows, read under the due date's
// hold. A refusal is a warning and 0, with nothing deleted.
TEST_F(MovimientoCarteraTest, DeleteRefusesWhatTheAccountsStillNeed) {
  tdb.Exec(vp::kParteYFacturas);
  struct Caso {
    const char* nombre;
    char tipo;            // the due date's kind (vencimientos_prueba::Nuevo)
    std::string guardar;  // stored on due date %V after its insert (%T the movements' side)
    int numero;           // the movement deleted
    bool copiaDice;       // the copies say collected or paid, remitted and posted
    int filas;
    const char* aviso;  // %V the due date; empty: none
  };
  constexpr const char* kMovimientos =
      "INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, DEBE, HABER) VALUES (%V, 2, '%T', 0, 0);"
      "INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, DEBE, HABER, CONTABILIZADO) VALUES "
      "(%V, 3, '%T', 0, 0, 'S');"
      "INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, DEBE, HABER, CONCEPTO_) VALUES (%V, 4, '%T', 0, 0, 4)";
  const Caso casos[] = {
      {"the origin of a collected due date", 'C', "UPDATE VENCIMIENTOCOBRO SET COBRADO='S' WHERE VENCIMIENTO_=%V", 1,
       false, 0, "No se puede eliminar un movimiento de un vencimiento cobrado (%V)"},
      {"the origin of a paid due date", 'P', "UPDATE VENCIMIENTOPAGO SET PAGADO='S' WHERE VENCIMIENTO_=%V", 1, false,
       0, "No se puede eliminar un movimiento de un vencimiento pagado (%V)"},
      {"a posted movement", 'C', kMovimientos, 3, false, 0, "No se puede eliminar un movimiento contabilizado"},
      {"a movement without concept of a remitted due date", 'P',
       "UPDATE VENCIMIENTO SET REMESADO='S' WHERE VENCIMIENTO_=%V", 1, false, 0,
       "No se puede eliminar un movimiento de un vencimiento remesado (%V)"},
      {"a later movement of a collected due date", 'C',
       "UPDATE VENCIMIENTOCOBRO SET COBRADO='S' WHERE VENCIMIENTO_=%V", 2, false, 1, ""},
      {"a movement with a concept of a remitted due date", 'P',
       std::string("UPDATE VENCIMIENTO SET REMESADO='S' WHERE VENCIMIENTO_=%V;") + kMovimientos, 4, false, 1, ""},
      {"the origin of a collected till due date", 'T', "UPDATE VENCIMIENTOTPV SET COBRADO='S' WHERE VENCIMIENTO_=%V",
       1, false, 1, ""},
      {"copies that say collected, remitted and posted of rows that are not", 'C', "", 1, true, 1, ""},
      {"a movement the copy says is posted and that is not", 'P', "", 2, true, 1, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    std::unique_ptr<TVencimiento> guardado = vp::Nuevo(c.tipo);
    {
      db::Transaction tr(tdb.database());
      db::Statement s(tr);
      guardado->Insert(s);
      const char lado = c.tipo == 'P' ? 'P' : 'C';
      std::string sql = c.guardar;
      for (auto at = sql.find("%T"); at != std::string::npos; at = sql.find("%T")) sql.replace(at, 2, 1, lado);
      if (!sql.empty()) vp::Escribir(tr, sql, guardado->VENCIMIENTO_);
      if (c.numero == 2 && sql.find("NUMERO") == std::string::npos)
        vp::Escribir(tr, std::string("INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, DEBE, HABER) VALUES "
                                     "(%V, 2, '") + lado + "', 0, 0)",
                     guardado->VENCIMIENTO_);
      tr.Commit();
    }
    const int v = guardado->VENCIMIENTO_;
    // The copies: a due date of the kind under the key, and one of its movements.
    std::unique_ptr<TVencimiento> copiaVto = vp::Nuevo(c.tipo);
    copiaVto->VENCIMIENTO_ = v;
    copiaVto->REMESADO = copiaVto->CONTABILIZADO = c.copiaDice;
    if (auto* cobro = dynamic_cast<TVencimientoCobro*>(copiaVto.get())) cobro->COBRADO = c.copiaDice ? 'S' : 'N';
    if (auto* pago = dynamic_cast<TVencimientoPago*>(copiaVto.get())) pago->PAGADO = c.copiaDice ? 'S' : 'N';
    std::unique_ptr<TMovimientoCartera> copia;
    if (c.tipo == 'P')
      copia = std::make_unique<TMvtoCarteraPago>();
    else
      copia = std::make_unique<TMvtoCarteraCobro>();
    copia->Vencimiento = copiaVto.get();
    copia->NUMERO = static_cast<uint16_t>(c.numero);
    copia->CONTABILIZADO = c.copiaDice;
    const auto movimientos = [&] {
      db::Transaction tr(tdb.database());
      return testing_support::Contar(tr, "SELECT COUNT(*) FROM MOVIMIENTOCARTERA WHERE VENCIMIENTO_=" +
                                             std::to_string(v));
    };
    const int antes = movimientos();
    notes.Clear();
    {
      db::Transaction tr(tdb.database());
      db::Statement s(tr);
      EXPECT_EQ(copia->Delete(s), c.filas);
      tr.Commit();
    }
    EXPECT_EQ(movimientos(), antes - c.filas);
    if (*c.aviso) {
      std::string aviso = c.aviso;
      if (const auto at = aviso.find("%V"); at != std::string::npos) aviso.replace(at, 2, SieteDigitos(v));
      ASSERT_EQ(notes.entries().size(), 1u);
      EXPECT_EQ(notes.entries()[0].text, aviso);
      EXPECT_EQ(notes.entries()[0].caption, "Eliminar movimiento");
      EXPECT_EQ(notes.entries()[0].kind, Notifier::Kind::Warning);
    } else {
      EXPECT_TRUE(notes.entries().empty());
    }
  }
}

TEST_F(MovimientoCarteraTest, InsertWritesNullsSubtypesAndTheDueDatesSeller) {
  db::Transaction tr(tdb.database());
  db::Statement s(tr);
  db::Query q(tr);
  TVencimientoTPV tpv;
  tpv.VENCIMIENTO_ = 9;
  tpv.VENDEDOR_ = "ANA";
  TMvtoCarteraCobro m;
  m.Vencimiento = &tpv;
  m.NUMERO = 2;
  m.FECHA = TDateTime::FromParts(2026, 5, 12, 18, 45);
  m.CONCEPTO = "Cobro";
  m.SUBTIPO = 'F';  // built as an applied advance, but a till due date's subtype wins
  m.SetImporte(25);
  EXPECT_EQ(m.Insert(s), 1);
  EXPECT_FALSE(m.Nuevo || m.Modificado || m.Cargado);
  q.SetSql("SELECT * FROM MOVIMIENTOCARTERA WHERE VENCIMIENTO_ = 9 AND NUMERO = 2");
  q.Open();
  EXPECT_EQ(q.FieldByName("TIPO_").AsString(), "C");
  EXPECT_EQ(q.FieldByName("SUBTIPO").AsString(), "T");
  EXPECT_EQ(q.FieldByName("VENDEDOR_").AsString(), "ANA");
  EXPECT_EQ(q.FieldByName("FECHA").AsDateTime(), TDateTime::FromParts(2026, 5, 12));
  for (const char* nulo : {"CONCEPTO_", "CONTRAPARTIDA", "REMESA_", "VTO_REF", "NUM_REF", "SERIE_MOV_", "MOVIMIENTOCAJA_"})
    EXPECT_TRUE(q.FieldByName(nulo).IsNull()) << nulo;
  q.Close();

  // Updating writes the movement's own seller only: none now.
  m.CONTRAPARTIDA = "4300000";
  m.REMESA_ = 5;
  EXPECT_EQ(m.Update(s), 1);
  EXPECT_TRUE(m.Cargado);
  q.Open();
  EXPECT_TRUE(q.FieldByName("VENDEDOR_").IsNull());
  EXPECT_EQ(q.FieldByName("CONTRAPARTIDA").AsString(), "4300000");
  EXPECT_EQ(q.FieldByName("REMESA_").AsInteger(), 5);
  q.Close();

  // The subtype rule, case by case.
  struct Case {
    char lado, clase, propio;
    const char* esperado;  // null: NULL
  } cases[] = {{'C', 'T', '\0', "T"}, {'C', 'A', 'F', "A"}, {'P', 'B', '\0', "A"},
               {'C', 'C', 'F', "F"}, {'P', 'P', '\0', nullptr}, {'P', 'A', '\0', nullptr}};
  struct Clase : TVencimiento {
    explicit Clase(char c) : c_(c) {}
    void Clear() override {}
    char GetTipo() const override { return c_; }
    int GetNextNumero(db::Query&) override { return 1; }
    std::unique_ptr<TMovimientoCartera> NewMovimientoInicial() override { return nullptr; }
    double GetSaldo(db::Query&) override { return 0; }
    int DeleteMovimientos(db::Statement&) override { return 0; }
    char c_;
  };
  int numero = 10;
  for (const Case& c : cases) {
    Clase v(c.clase);
    v.VENCIMIENTO_ = 9;
    std::unique_ptr<TMovimientoCartera> mv;
    if (c.lado == 'C')
      mv = std::make_unique<TMvtoCarteraCobro>();
    else
      mv = std::make_unique<TMvtoCarteraPago>();
    mv->Vencimiento = &v;
    mv->NUMERO = static_cast<uint16_t>(++numero);
    mv->SUBTIPO = c.propio;
    mv->Insert(s);
    q.SetSql("SELECT SUBTIPO FROM MOVIMIENTOCARTERA WHERE VENCIMIENTO_ = 9 AND NUMERO = " + std::to_string(numero));
    q.Open();
    if (c.esperado)
      EXPECT_EQ(q.Fields(0).AsString(), c.esperado) << c.lado << c.clase;
    else
      EXPECT_TRUE(q.Fields(0).IsNull()) << c.lado << c.clase;
    q.Close();
  }
}

TEST_F(MovimientoCarteraTest, SelectLoadsTheRowOfItsSide) {
  tdb.Exec(
      "INSERT INTO MOVIMIENTOCARTERA (FECHA, TIPO_, CONCEPTO_, VENCIMIENTO_, NUMERO, CONCEPTO, DEBE, HABER,"
      " CONTABILIZADO, CONTRAPARTIDA, SUBTIPO, USADO, VTO_REF, NUM_REF, VENDEDOR_, REMESA_)"
      " VALUES ('2026-05-12', 'C', 3, 9, 2, 'Cobro', 0, 40, 'S', '4300000', 'F', 1.5, 8, 2, 'LUIS', 11);");
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  TVencimientoTPV v;
  v.VENCIMIENTO_ = 9;
  TMvtoCarteraCobro m;
  m.Vencimiento = &v;
  m.NUMERO = 2;
  ASSERT_EQ(m.Select(q), 1);
  EXPECT_EQ(m.ConceptoCartera->Codigo, 3);
  EXPECT_EQ(m.CONCEPTO, "Cobro");
  EXPECT_DOUBLE_EQ(m.HABER, 40);
  EXPECT_TRUE(m.CONTABILIZADO);
  EXPECT_EQ(m.CONTRAPARTIDA, "4300000");
  EXPECT_EQ(m.SUBTIPO, 'F');
  EXPECT_DOUBLE_EQ(m.USADO, 1.5);
  EXPECT_EQ(m.VTO_REF, 8);
  EXPECT_EQ(m.NUM_REF, 2);
  EXPECT_EQ(m.VENDEDOR_, "LUIS");
  EXPECT_EQ(m.REMESA_, 11);
  EXPECT_TRUE(m.Cargado);

  // Cash movements are numbered per series: only the one of the movement's series is joined.
  tdb.Exec(
      "UPDATE MOVIMIENTOCARTERA SET SERIE_MOV_ = 5, MOVIMIENTOCAJA_ = 1;"
      "INSERT INTO CONCEPTOMOVIMIENTOCAJA (CONCEPTO_, TIPOMOVIMIENTO, DESCRIPCIONCONCEPTO) VALUES (1, 2, 'Cobro');"
      "INSERT INTO MOVIMIENTOCAJA (CAJA_, TURNO_, SERIE_, FECHA_APERTURA_, MOVIMIENTO_, CONCEPTO_, DESCRIPCION)"
      " VALUES (1, 1, 5, '2026-05-12', 1, 1, 'Barra');"
      "INSERT INTO MOVIMIENTOCAJA (CAJA_, TURNO_, SERIE_, FECHA_APERTURA_, MOVIMIENTO_, CONCEPTO_, DESCRIPCION)"
      " VALUES (2, 1, 6, '2026-05-12', 1, 1, 'Terraza');");
  db::Transaction tr2(tdb.database());
  db::Query q2(tr2);
  EXPECT_EQ(m.Select(q2), 1);

  TMvtoCarteraPago otroLado;  // the supplier side has no such row
  otroLado.Vencimiento = &v;
  otroLado.NUMERO = 2;
  EXPECT_EQ(otroLado.Select(q), 0);
}

TEST_F(MovimientoCarteraTest, AssignAndClearKeepTheirLinks) {
  TVencimientoTPV v;
  TMvtoCarteraCobro origen;
  origen.Vencimiento = &v;
  origen.FECHA = TDateTime::FromParts(2026, 5, 12);
  origen.CONCEPTO = "Cobro";
  origen.NUMERO = 3;
  origen.DEBE = 1;
  origen.HABER = 2;
  origen.CONTABILIZADO = true;
  origen.CONTRAPARTIDA = "430";
  origen.USADO = 4;
  origen.SUBTIPO = 'F';
  origen.VTO_REF = 5;
  origen.NUM_REF = 6;
  origen.REMESA_ = 7;
  origen.VENDEDOR_ = "ANA";
  origen.ConceptoCartera->SetCodigo(8);
  TMvtoCarteraCobro copia;
  copia.Assign(origen);
  EXPECT_EQ(copia.FECHA, origen.FECHA);
  EXPECT_EQ(copia.CONCEPTO, "Cobro");
  EXPECT_EQ(copia.NUMERO, 3);
  EXPECT_DOUBLE_EQ(copia.HABER, 2);
  EXPECT_TRUE(copia.CONTABILIZADO);
  EXPECT_EQ(copia.CONTRAPARTIDA, "430");
  EXPECT_DOUBLE_EQ(copia.USADO, 4);
  EXPECT_EQ(copia.SUBTIPO, 'F');
  EXPECT_EQ(copia.REMESA_, 7);
  EXPECT_EQ(copia.VENDEDOR_, "ANA");
  EXPECT_EQ(copia.ConceptoCartera->Codigo, 8);
  EXPECT_EQ(copia.VTO_REF, 0);
  EXPECT_EQ(copia.NUM_REF, 0);
  EXPECT_EQ(copia.Vencimiento, nullptr);

  origen.Clear();
  EXPECT_EQ(origen.NUMERO, 0);
  EXPECT_EQ(origen.ConceptoCartera->Codigo, 0);
  EXPECT_EQ(origen.SUBTIPO, '\0');
  EXPECT_FALSE(origen.Nuevo);
  EXPECT_EQ(origen.Vencimiento, &v);  // kept
  EXPECT_EQ(origen.VENDEDOR_, "ANA");
}

TEST_F(MovimientoCarteraTest, UsedAmountIsAddedOnTheAdvancePayment) {
  tdb.Exec(
      "INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, SUBTIPO, USADO) VALUES (5, 2, 'C', 'A', 10);"
      "INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, SUBTIPO, USADO) VALUES (5, 3, 'C', 'F', 0);");
  db::Transaction tr(tdb.database());
  db::Statement s(tr);
  TVencimientoTPV v;
  v.VENCIMIENTO_ = 5;
  TMvtoCarteraCobro m;
  m.Vencimiento = &v;
  m.NUMERO = 3;
  m.USADO = 10;
  EXPECT_EQ(m.UpdateUsado(s, 15), 1);
  EXPECT_DOUBLE_EQ(m.USADO, 10);
  db::Query q(tr);
  q.SetSql("SELECT USADO FROM MOVIMIENTOCARTERA WHERE VENCIMIENTO_ = 5 ORDER BY NUMERO");
  q.Open();
  EXPECT_DOUBLE_EQ(q.Fields(0).AsDouble(), 25);
}

// Two connections each hold the advance payment as read before either writes: both amounts
// are added to the stored value, and each movement learns the total stored after its write.
TEST_F(MovimientoCarteraTest, UsedAmountsOfTwoConnectionsAddUp) {
  tdb.Exec("INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, SUBTIPO, USADO) VALUES (5, 2, 'C', 'A', 10);"
           "INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, SUBTIPO, USADO) VALUES (6, 2, 'C', 'A', NULL);");
  auto otra = tdb.AttachAgain();
  db::Transaction trA(tdb.database()), trB(*otra);
  TVtoAnticipoCobro v;
  v.VENCIMIENTO_ = 5;
  TMvtoCarteraCobro a, b;
  for (auto [m, tr] : {std::pair{&a, &trA}, std::pair{&b, &trB}}) {
    m->Vencimiento = &v;
    m->NUMERO = 2;
    db::Query q(*tr);
    ASSERT_EQ(m->Select(q), 1);
    EXPECT_DOUBLE_EQ(m->USADO, 10);
  }
  db::Statement sA(trA), sB(trB);
  EXPECT_EQ(a.UpdateUsado(sA, 5), 1);
  EXPECT_DOUBLE_EQ(a.USADO, 15);
  trA.Commit();
  EXPECT_EQ(b.UpdateUsado(sB, 7), 1);
  EXPECT_DOUBLE_EQ(b.USADO, 22);
  trB.Commit();

  db::Transaction tr(tdb.database());
  db::Query q(tr);
  q.SetSql("SELECT USADO FROM MOVIMIENTOCARTERA WHERE NUMERO = 2 ORDER BY VENCIMIENTO_");
  q.Open();
  EXPECT_DOUBLE_EQ(q.Fields(0).AsDouble(), 22);

  // A payment with nothing recorded as used yet takes the amount.
  TVtoAnticipoCobro sinUso;
  sinUso.VENCIMIENTO_ = 6;
  TMvtoCarteraCobro c;
  c.Vencimiento = &sinUso;
  c.NUMERO = 2;
  db::Statement s(tr);
  EXPECT_EQ(c.UpdateUsado(s, 4), 1);
  EXPECT_DOUBLE_EQ(c.USADO, 4);
}

// Several connections draw on one advance payment at once: every use changes the advance's row and
// counts once.
TEST_F(MovimientoCarteraTest, UsesOfOneAdvanceFromSeveralConnectionsAtOnceAllCount) {
  tdb.Exec("INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, SUBTIPO, USADO) VALUES (5, 2, 'C', 'A', 10);");
  const auto r = testing_support::MoverALaVez(tdb, 100, [](int, db::Database& conexion, int) {
    db::Transaction tr(conexion);
    db::Statement s(tr);
    TVtoAnticipoCobro v;
    v.VENCIMIENTO_ = 5;
    TMvtoCarteraCobro m;
    m.Vencimiento = &v;
    m.NUMERO = 2;
    const bool conFila = m.UpdateUsado(s, 0.5) == 1;
    tr.Commit();
    return conFila;
  });
  EXPECT_EQ(r.sinFila, 0);
  // A connection starved of its lock wait on an overloaded machine is refused and stores nothing.
  EXPECT_LE(r.fallos, 8) << r.primerFallo;
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  q.SetSql("SELECT USADO FROM MOVIMIENTOCARTERA WHERE VENCIMIENTO_ = 5 AND NUMERO = 2");
  q.Open();
  EXPECT_DOUBLE_EQ(q.Fields(0).AsDouble(), 10 + 0.5 * r.guardados);
}

}  // namespace
