// Due dates written by two sessions: a copy loaded before another session remitted, posted or paid
// its due date never deletes it, and due dates inserted at once on two connections never share a
// key, whatever their kind.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "customers/cliente.h"
#include "platform/db/query.h"
#include "portfolio/vencimiento_cobro.h"
#include "portfolio/vencimiento_pago.h"
#include "portfolio/vencimiento_tpv.h"
#include "portfolio/vto_anticipo.h"
#include "purchasing/proveedor.h"
#include "support/cajas_a_la_vez.h"
#include "support/consultas.h"
#include "support/recording_notifier.h"
#include "support/test_database.h"
#include "support/vencimientos_prueba.h"

using testing_support::Contar;
using testing_support::FilaTexto;
using testing_support::RecordingNotifier;
using testing_support::TestDatabase;
namespace vp = testing_support::vencimientos_prueba;

namespace {

class VencimientoALaVezTest : public ::testing::Test {
 protected:
  VencimientoALaVezTest() { tdb.Exec(vp::kParteYFacturas); }

  // What another session commits on due date `v` between the copy's load and its write.
  void OtraSesion(const std::string& sql, int v) {
    auto otra = tdb.AttachAgain();
    db::Transaction tr(*otra);
    vp::Escribir(tr, sql, v);
    tr.Commit();
  }
  // A due date of kind `tipo` stored by this session, and the copy of it a test writes from: the
  // one that stored it, or with `cargada` one loaded afterwards (Select).
  std::unique_ptr<TVencimiento> CopiaGuardada(char tipo, bool cargada) {
    std::unique_ptr<TVencimiento> copia = vp::Nuevo(tipo);
    {
      db::Transaction tr(tdb.database());
      db::Statement s(tr);
      copia->Insert(s);
      tr.Commit();
    }
    if (!cargada) return copia;
    const int v = copia->VENCIMIENTO_;
    copia = vp::Nuevo(tipo);
    copia->VENCIMIENTO_ = v;
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    EXPECT_GE(copia->Select(q), 1) << tipo;
    return copia;
  }
  // Everything stored of due date `v`: its common row's marks, its kind's mark and its movements.
  std::string Guardado(int v) {
    db::Transaction tr(tdb.database());
    return vp::Guardado(tr, v);
  }

  TestDatabase tdb;
  RecordingNotifier notes;
};

// Another session deletes due date %V and stores a supplier's advance of 90, which takes the freed
// number, as the next due date inserted does.
constexpr const char* kBorrarYReusar =
    "DELETE FROM VENCIMIENTO WHERE VENCIMIENTO_=%V;"
    "INSERT INTO VENCIMIENTO (VENCIMIENTO_, TIPO, FECHA, CONCEPTO, IMPORTE) VALUES (%V, 'B', '2027-02-01', 'Otro', 90);"
    "INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, DEBE, HABER, SUBTIPO) VALUES (%V, 1, 'P', 0, 90, 'A');"
    "INSERT INTO VTOANTIPAGO (VENCIMIENTO_, PROVEEDOR_, NUMERO) VALUES (%V, 'P01', 1)";
// Another session books a collection of 10 on due date %V, holding it first as a payment does.
constexpr const char* kCobrarParte =
    "UPDATE VENCIMIENTO SET VENCIMIENTO_=VENCIMIENTO_ WHERE VENCIMIENTO_=%V;"
    "INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, DEBE, HABER) VALUES (%V, 2, 'C', 0, 10)";
constexpr const char* kCopiaAntigua =
    "El vencimiento %V ha sido modificado por otro usuario desde que se cargó. Vuelva a cargarlo: no se ha "
    "eliminado nada.";

// Each row: a kind of due date, stored by this session, which keeps the copy it stored or loads
// one (Select), what another session then commits on it, and the refusal the copy's delete must
// meet, with nothing written.
TEST_F(VencimientoALaVezTest, AStaleCopyNeverDeletesWhatAnotherSessionRemittedPostedOrPaid) {
  struct Case {
    char tipo;
    const char* otra;  // another session's write, %V the due date
    const char* aviso;
    bool cargada = false;  // the copy is loaded after the store, not the one that stored
  } cases[] = {
      {'C', vp::kRemesar, "No se puede eliminar un vencimiento remesado (%V)"},
      {'C', vp::kContabilizar, "No se puede eliminar un vencimiento contabilizado (%V)"},
      {'C', vp::kCobrarEntero, "No se puede eliminar un vencimiento cobrado (%V)"},
      {'P', vp::kRemesar, "No se puede eliminar un vencimiento remesado (%V)"},
      {'P', vp::kPagarEntero, "No se puede eliminar un vencimiento pagado (%V)"},
      {'T', vp::kRemesar, "No se puede eliminar un vencimiento remesado (%V)"},
      {'T', vp::kContabilizar, "No se puede eliminar un vencimiento contabilizado (%V)"},
      {'A', vp::kRemesar, "No se puede eliminar un vencimiento remesado (%V)"},
      {'B', vp::kContabilizar, "No se puede eliminar un vencimiento contabilizado (%V)"},
      {'C', vp::kRemesar, "No se puede eliminar un vencimiento remesado (%V)", true},
      // Nothing but its number names a due date: a copy of one deleted since never deletes the due
      // date of another kind and party that took its number.
      {'C', kBorrarYReusar, kCopiaAntigua},
      {'T', kBorrarYReusar, kCopiaAntigua},
      {'A', kBorrarYReusar, kCopiaAntigua},
      {'P', kBorrarYReusar, kCopiaAntigua, true},
      {'A', kBorrarYReusar, kCopiaAntigua, true},
      // A row written since is not the one the copy loaded, whatever its marks say.
      {'A', kCobrarParte, kCopiaAntigua},
      {'T', kCobrarParte, kCopiaAntigua, true},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TVencimiento> copia = CopiaGuardada(c.tipo, c.cargada);
    const int v = copia->VENCIMIENTO_;
    const std::string clave = SieteDigitos(v);
    OtraSesion(c.otra, v);
    const std::string antes = Guardado(v);
    ASSERT_NE(antes, "");
    SCOPED_TRACE(std::string(1, c.tipo) + " " + c.otra + (c.cargada ? " (loaded)" : ""));

    notes.Clear();
    db::Transaction tr(tdb.database());
    db::Statement s(tr);
    EXPECT_EQ(copia->Delete(s), 0);
    tr.Commit();
    EXPECT_EQ(Guardado(v), antes);
    const auto e = notes.entries();
    ASSERT_EQ(e.size(), 1u);
    std::string aviso = c.aviso;
    aviso.replace(aviso.find("%V"), 2, clave);
    EXPECT_EQ(e[0].text, aviso);
    EXPECT_EQ(e[0].kind, Notifier::Kind::Warning);
  }
}

// The same copies, with nothing written meanwhile, are deleted with their movements: the refusal
// above is the other session's doing. So is a copy loaded, or written by itself, in a later
// transaction.
TEST_F(VencimientoALaVezTest, ACopyOfADueDateNobodyTouchedIsDeleted) {
  for (char tipo : {'C', 'P', 'T', 'A', 'B'}) {
    std::unique_ptr<TVencimiento> copia = vp::Nuevo(tipo);
    db::Transaction tr(tdb.database());
    db::Statement s(tr);
    copia->Insert(s);
    EXPECT_EQ(copia->Delete(s), 1) << tipo;
    tr.Commit();
    EXPECT_EQ(Guardado(copia->VENCIMIENTO_), "") << tipo;
  }
  // (A supplier's advance on no document names no supplier its Select could join.)
  for (char tipo : {'C', 'P', 'T', 'A'}) {
    std::unique_ptr<TVencimiento> guardado = vp::Nuevo(tipo), copia = vp::Nuevo(tipo);
    {
      db::Transaction tr(tdb.database());
      db::Statement s(tr);
      guardado->Insert(s);
      tr.Commit();
    }
    copia->VENCIMIENTO_ = guardado->VENCIMIENTO_;
    {
      db::Transaction tr(tdb.database());
      db::Query q(tr);
      ASSERT_GE(copia->Select(q), 1) << tipo;
    }
    {
      db::Transaction tr(tdb.database());
      db::Statement s(tr);
      copia->CONCEPTO = "Revisado";
      EXPECT_EQ(copia->Update(s), 1) << tipo;
      tr.Commit();
    }
    db::Transaction tr(tdb.database());
    db::Statement s(tr);
    EXPECT_EQ(copia->Delete(s), 1) << tipo;
    tr.Commit();
    EXPECT_EQ(Guardado(copia->VENCIMIENTO_), "") << tipo;
  }
  EXPECT_TRUE(notes.entries().empty());
}

// The collected or paid mark a copy stores (UpdateCobrado, UpdatePagado, the till's UpdateCobrado)
// lands only on the due date the copy knows. Each row: a kind, stored by this session, which keeps
// the copy it stored or loads one (Select); another session deletes it and stores a due date of
// the same kind and party that takes its number, or books on it; the copy's mark is then refused
// with the stale-copy warning, 0 and nothing written. With nothing written meanwhile, the same
// copy stores its mark.
TEST_F(VencimientoALaVezTest, AStaleCopysMarkNeverLandsOnTheDueDateThatTookItsNumber) {
  // Another session deletes due date %V and stores another of the kind and party of the row.
  const auto reusar = [](char tipo) -> std::string {
    const std::string comun =
        "DELETE FROM VENCIMIENTO WHERE VENCIMIENTO_=%V;"
        "INSERT INTO VENCIMIENTO (VENCIMIENTO_, TIPO, FECHA, CONCEPTO, IMPORTE) VALUES (%V, '" +
        std::string(1, tipo) + "', '2027-02-01', 'Otro', 90);"
        "INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, DEBE, HABER) VALUES (%V, 1, '" +
        (tipo == 'P' ? "P', 0, 90)" : "C', 90, 0)") + ";";
    switch (tipo) {
      case 'C':
        return comun + "INSERT INTO VENCIMIENTOCOBRO (VENCIMIENTO_, CLIENTE_, NUMERO, COBRADO) VALUES (%V, 5, 1, 'N')";
      case 'P':
        return comun + "INSERT INTO VENCIMIENTOPAGO (VENCIMIENTO_, PROVEEDOR_, NUMERO, PAGADO) "
                       "VALUES (%V, 'P01', 1, 'N')";
      default:
        return comun + "INSERT INTO VENCIMIENTOTPV (VENCIMIENTO_, CLIENTE_, CAJA_, SERIE_, TICKET_, NUMERO, COBRADO) "
                       "VALUES (%V, 5, 1, 2, 346, 1, 'N')";
    }
  };
  // The copy's mark set and stored.
  const auto marcar = [](TVencimiento& v, db::Statement& s) {
    if (auto* c = dynamic_cast<TVencimientoCobro*>(&v)) {
      c->COBRADO = 'S';
      return c->UpdateCobrado(s);
    }
    if (auto* p = dynamic_cast<TVencimientoPago*>(&v)) {
      p->PAGADO = 'S';
      return p->UpdatePagado(s);
    }
    auto& t = dynamic_cast<TVencimientoTPV&>(v);
    t.COBRADO = 'S';
    return t.UpdateCobrado(s);
  };
  struct Case {
    char tipo;
    bool reusado;          // the number taken by another due date; else a collection booked on it
    bool cargada = false;  // the copy is loaded after the store, not the one that stored
  } cases[] = {
      {'C', true}, {'P', true}, {'T', true}, {'C', true, true}, {'P', true, true}, {'T', true, true},
      {'C', false}, {'T', false, true},
  };
  for (const Case& c : cases) {
    for (bool otraSesion : {true, false}) {
      SCOPED_TRACE(std::string(1, c.tipo) + (c.reusado ? " number taken" : " booked on") +
                   (c.cargada ? " (loaded)" : "") + (otraSesion ? "" : ", nothing written meanwhile"));
      std::unique_ptr<TVencimiento> copia = CopiaGuardada(c.tipo, c.cargada);
      const int v = copia->VENCIMIENTO_;
      if (otraSesion) OtraSesion(c.reusado ? reusar(c.tipo) : kCobrarParte, v);
      const std::string antes = Guardado(v);
      ASSERT_NE(antes, "");

      notes.Clear();
      db::Transaction tr(tdb.database());
      db::Statement s(tr);
      EXPECT_EQ(marcar(*copia, s), otraSesion ? 0 : 1);
      tr.Commit();
      if (otraSesion) {
        EXPECT_EQ(Guardado(v), antes);
        EXPECT_EQ(notes.texts(), std::vector<std::string>{"Vencimiento " + SieteDigitos(v) +
                                                          "\n\nHa sido modificado por otro usuario desde que se "
                                                          "cargó. Vuelva a cargarlo: no se ha guardado nada."});
      } else {
        EXPECT_NE(Guardado(v), antes);
        EXPECT_EQ(notes.entries().size(), 0u);
      }
      db::Transaction borrar(tdb.database());
      vp::Escribir(borrar, "DELETE FROM VENCIMIENTO WHERE VENCIMIENTO_=%V", v);
      borrar.Commit();
    }
  }
}

// Every door that inserts due dates, two tills at once, each on its connection: all stored, none
// refused, every key taken once.
TEST_F(VencimientoALaVezTest, DueDatesInsertedAtOnceOnTwoConnectionsNeverShareAKey) {
  constexpr int kPorCaja = 15;
  struct Case {
    const char* puerta;
    char tipos[2];  // the kind each till inserts
  } cases[] = {
      {"two sales invoices", {'C', 'C'}},
      {"two purchase invoices", {'P', 'P'}},
      {"two advances", {'A', 'B'}},
      {"two tills of different series leaving tickets on account", {'T', 'U'}},
      {"a purchase invoice and a till", {'P', 'T'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.puerta);
    tdb.Exec("DELETE FROM VENCIMIENTO;");
    const auto r = testing_support::NumerarALaVez(tdb, kPorCaja, [&](int caja, db::Database& conexion, int) {
      std::unique_ptr<TVencimiento> v = vp::Nuevo(c.tipos[caja]);
      db::Transaction tr(conexion);
      db::Statement s(tr);
      v->Insert(s);
      tr.Commit();
      return std::optional<int>(v->VENCIMIENTO_);
    });
    EXPECT_EQ(r.fallos, 0) << r.primerFallo;
    EXPECT_EQ(r.Repetidos(), std::vector<int>{});
    db::Transaction tr(tdb.database());
    EXPECT_EQ(Contar(tr, "SELECT COUNT(*) FROM VENCIMIENTO"), 2 * kPorCaja);
    EXPECT_EQ(Contar(tr, "SELECT COUNT(*) FROM MOVIMIENTOCARTERA WHERE NUMERO=1"), 2 * kPorCaja);
  }
}

}  // namespace
