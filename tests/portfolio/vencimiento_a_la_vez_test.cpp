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
  // Everything stored of due date `v`: its common row's marks, its kind's mark and its movements.
  std::string Guardado(int v) {
    db::Transaction tr(tdb.database());
    return vp::Guardado(tr, v);
  }

  TestDatabase tdb;
  RecordingNotifier notes;
};

// Each row: a kind of due date, stored and loaded by this session (the copy), what another
// session then commits on it, and the refusal the copy's delete must meet, with nothing written.
TEST_F(VencimientoALaVezTest, AStaleCopyNeverDeletesWhatAnotherSessionRemittedPostedOrPaid) {
  struct Case {
    char tipo;
    const char* otra;  // another session's write, %V the due date
    const char* aviso;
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
  };
  for (const Case& c : cases) {
    std::unique_ptr<TVencimiento> copia = vp::Nuevo(c.tipo);
    {
      db::Transaction tr(tdb.database());
      db::Statement s(tr);
      copia->Insert(s);
      tr.Commit();
    }
    const int v = copia->VENCIMIENTO_;
    const std::string clave = SieteDigitos(v);
    OtraSesion(c.otra, v);
    const std::string antes = Guardado(v);
    SCOPED_TRACE(std::string(1, c.tipo) + " " + c.otra);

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
// above is the other session's doing.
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
  EXPECT_TRUE(notes.entries().empty());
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
