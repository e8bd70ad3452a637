// Random sequences of two sessions' writes on due dates (inserts from both connections at once,
// copies loaded and deleted later, payments, remittances and postings by the other session), each
// step checked against a small model: every key taken once, a remitted, posted or paid due date
// never deleted, a copy older than the due date's last write (or of a due date deleted since,
// whose key another may have taken) deletes nothing, a refused delete writes nothing.
#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/state.h>

#include <exception>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/query.h"
#include "support/consultas.h"
#include "support/generado.h"
#include "support/recording_notifier.h"
#include "support/test_database.h"
#include "support/vencimientos_prueba.h"

namespace vp = testing_support::vencimientos_prueba;

namespace {

// What must hold of one due date, by the order it was inserted in.
struct VtoModelo {
  char tipo;
  bool remesado = false, contabilizado = false, pagado = false, borrado = false;
  int escrituras = 0;  // the writes of its row since its insert: a copy that knew fewer is stale
  // What its delete must refuse: a remitted or posted due date, and an invoice kind's paid one.
  bool Protegido() const { return remesado || contabilizado || (pagado && (tipo == 'C' || tipo == 'P')); }
};

// A session's copy: the due date it stands for (by order) and the writes of its row it knew.
struct CopiaModelo {
  int id;
  int escrituras;
};

struct Modelo {
  std::vector<VtoModelo> vtos;
  std::vector<CopiaModelo> copias[2];

  std::vector<int> Vivos() const {
    std::vector<int> out;
    for (size_t i = 0; i < vtos.size(); ++i)
      if (!vtos[i].borrado) out.push_back(static_cast<int>(i));
    return out;
  }
};

// The two sessions on one fresh database, the keys the due dates took and each session's copies.
struct Sistema {
  Sistema() : otra(tdb.AttachAgain()) { tdb.Exec(vp::kParteYFacturas); }
  db::Database& Sesion(int s) { return s == 0 ? tdb.database() : *otra; }

  testing_support::TestDatabase tdb;
  std::unique_ptr<db::Database> otra;
  std::vector<int> claves;
  std::vector<std::unique_ptr<TVencimiento>> copias[2];
};

using Orden = rc::state::Command<Modelo, Sistema>;

// Checks the stored due dates against `m`: each one not deleted is there with the marks the model
// gave it, each deleted one is gone, and nothing else is stored.
void Comprobar(const Modelo& m, Sistema& sis) {
  db::Transaction tr(sis.tdb.database());
  int vivos = 0;
  for (size_t i = 0; i < m.vtos.size(); ++i) {
    const VtoModelo& v = m.vtos[i];
    const std::string guardado = testing_support::FilaTexto(
        tr, "SELECT V.REMESADO, V.CONTABILIZADO, COALESCE(C.COBRADO, P.PAGADO, 'N') FROM VENCIMIENTO V "
            "LEFT JOIN VENCIMIENTOCOBRO C ON C.VENCIMIENTO_=V.VENCIMIENTO_ "
            "LEFT JOIN VENCIMIENTOPAGO P ON P.VENCIMIENTO_=V.VENCIMIENTO_ WHERE V.VENCIMIENTO_=" +
                std::to_string(sis.claves[i]));
    if (v.borrado) {
      // Its key is free again: a due date inserted since may have taken it.
      bool tomada = false;
      for (const int j : m.Vivos()) tomada = tomada || sis.claves[j] == sis.claves[i];
      if (!tomada) RC_ASSERT(guardado == std::string());
      continue;
    }
    ++vivos;
    const auto sn = [](bool b) { return std::string(b ? "S;" : "N;"); };
    RC_ASSERT(guardado == sn(v.remesado) + sn(v.contabilizado) + sn(v.pagado));
  }
  RC_ASSERT(testing_support::Contar(tr, "SELECT COUNT(*) FROM VENCIMIENTO") == vivos);
}

// Both sessions insert a due date at the same moment, each on its connection and thread.
struct InsertarALaVez : Orden {
  char tipos[2] = {*rc::gen::elementOf(std::string("CPTUAB")), *rc::gen::elementOf(std::string("CPTUAB"))};

  void apply(Modelo& m) const override {
    for (int s = 0; s < 2; ++s) {
      m.copias[s].push_back({static_cast<int>(m.vtos.size()), 0});
      m.vtos.push_back(VtoModelo{tipos[s]});
    }
  }
  void run(const Modelo& m, Sistema& sis) const override {
    std::unique_ptr<TVencimiento> nuevos[2];
    std::string fallos[2];
    std::vector<std::thread> hilos;
    for (int s = 0; s < 2; ++s)
      hilos.emplace_back([&, s] {
        try {
          nuevos[s] = vp::Nuevo(tipos[s]);
          db::Transaction tr(sis.Sesion(s));
          db::Statement st(tr);
          nuevos[s]->Insert(st);
          tr.Commit();
        } catch (const std::exception& e) {
          fallos[s] = e.what();
        }
      });
    for (auto& h : hilos) h.join();
    RC_ASSERT(fallos[0] == std::string());
    RC_ASSERT(fallos[1] == std::string());
    const int a = nuevos[0]->VENCIMIENTO_, b = nuevos[1]->VENCIMIENTO_;
    RC_ASSERT(a != b);
    for (const int i : m.Vivos()) RC_ASSERT(sis.claves[i] != a && sis.claves[i] != b);
    for (int s = 0; s < 2; ++s) {
      sis.claves.push_back(nuevos[s]->VENCIMIENTO_);
      sis.copias[s].push_back(std::move(nuevos[s]));
    }
    Comprobar(nextState(m), sis);
  }
  void show(std::ostream& os) const override { os << "InsertarALaVez(" << tipos[0] << ", " << tipos[1] << ")"; }
};

// A session deletes a due date from one of its copies, current or stale, or of a due date deleted
// since (whose key a due date inserted since may have taken).
struct Borrar : Orden {
  explicit Borrar(const Modelo& m) {
    sesion = *rc::gen::inRange(0, 2);
    RC_PRE(!m.copias[sesion].empty());
    copia = *rc::gen::inRange<size_t>(0, m.copias[sesion].size());
  }
  int sesion;
  size_t copia;

  void checkPreconditions(const Modelo& m) const override {
    const bool valido = copia < m.copias[sesion].size();
    RC_PRE(valido);
  }
  // Whether the copy's delete is to delete its due date: current, and nothing forbids it.
  static bool Borra(const Modelo& m, const CopiaModelo& c) {
    const VtoModelo& v = m.vtos[c.id];
    return !v.borrado && c.escrituras == v.escrituras && !v.Protegido();
  }
  void apply(Modelo& m) const override {
    const CopiaModelo& c = m.copias[sesion][copia];
    if (Borra(m, c)) m.vtos[c.id].borrado = true;
  }
  void run(const Modelo& m, Sistema& sis) const override {
    const CopiaModelo& c = m.copias[sesion][copia];
    const int clave = sis.claves[c.id];
    // A deleted due date's key may name another one now; none when it is free.
    bool tomada = !m.vtos[c.id].borrado;
    for (const int j : m.Vivos()) tomada = tomada || sis.claves[j] == clave;
    testing_support::RecordingNotifier avisos;
    std::string antes;
    {
      db::Transaction tr(sis.tdb.database());
      antes = vp::Guardado(tr, clave);
    }
    db::Transaction tr(sis.Sesion(sesion));
    db::Statement st(tr);
    const int filas = sis.copias[sesion][copia]->Delete(st);
    tr.Commit();
    if (Borra(m, c)) {
      RC_ASSERT(filas == 1);
      RC_ASSERT(avisos.entries().empty());
    } else {
      RC_ASSERT(filas == 0);
      db::Transaction lee(sis.tdb.database());
      RC_ASSERT(vp::Guardado(lee, clave) == antes);
      RC_ASSERT(avisos.entries().size() == (tomada ? 1u : 0u));
    }
    Comprobar(nextState(m), sis);
  }
  void show(std::ostream& os) const override { os << "Borrar(sesion " << sesion << ", copia " << copia << ")"; }
};

// A session loads a current copy of a stored due date (Select).
struct Cargar : Orden {
  explicit Cargar(const Modelo& m) {
    std::vector<int> vivos;
    for (const int i : m.Vivos())
      if (m.vtos[i].tipo != 'B') vivos.push_back(i);
    RC_PRE(!vivos.empty());
    sesion = *rc::gen::inRange(0, 2);
    id = *rc::gen::elementOf(vivos);
  }
  int sesion, id;
  // A supplier's advance on no document names no supplier its Select could join: it is never
  // loaded, only kept as stored.
  bool Valido(const Modelo& m) const {
    return id >= 0 && id < static_cast<int>(m.vtos.size()) && !m.vtos[id].borrado && m.vtos[id].tipo != 'B';
  }

  void checkPreconditions(const Modelo& m) const override {
    RC_PRE(Valido(m));
  }
  void apply(Modelo& m) const override { m.copias[sesion].push_back({id, m.vtos[id].escrituras}); }
  void run(const Modelo& m, Sistema& sis) const override {
    std::unique_ptr<TVencimiento> copia = vp::Nuevo(m.vtos[id].tipo);
    copia->VENCIMIENTO_ = sis.claves[id];
    db::Transaction tr(sis.Sesion(sesion));
    db::Query q(tr);
    RC_ASSERT(copia->Select(q) >= 1);
    tr.Commit();
    sis.copias[sesion].push_back(std::move(copia));
    Comprobar(nextState(m), sis);
  }
  void show(std::ostream& os) const override { os << "Cargar(sesion " << sesion << ", vto " << id << ")"; }
};

// A session remits, posts or pays in full (with the kind's mark) a stored due date.
struct Marcar : Orden {
  enum Que { Remesa, Contabiliza, Paga };
  explicit Marcar(const Modelo& m) {
    que = static_cast<Que>(*rc::gen::inRange(0, 3));
    std::vector<int> candidatos;
    for (const int i : m.Vivos())
      if (Cabe(m.vtos[i])) candidatos.push_back(i);
    RC_PRE(!candidatos.empty());
    sesion = *rc::gen::inRange(0, 2);
    id = *rc::gen::elementOf(candidatos);
  }
  Que que;
  int sesion, id;
  bool Valido(const Modelo& m) const { return id >= 0 && id < static_cast<int>(m.vtos.size()) && !m.vtos[id].borrado; }

  bool Cabe(const VtoModelo& v) const {
    switch (que) {
      case Remesa: return !v.remesado;
      case Contabiliza: return !v.contabilizado;
      case Paga: return !v.pagado && (v.tipo == 'C' || v.tipo == 'P');
    }
    return false;
  }
  // Checked in plain C++: inside RC_PRE a && evaluates both sides, so m.vtos[id] would be read for
  // an id that a shrunk sequence no longer has.
  void checkPreconditions(const Modelo& m) const override {
    const bool cabe = Valido(m) && Cabe(m.vtos[id]);
    RC_PRE(cabe);
  }
  void apply(Modelo& m) const override {
    VtoModelo& v = m.vtos[id];
    (que == Remesa ? v.remesado : que == Contabiliza ? v.contabilizado : v.pagado) = true;
    ++v.escrituras;
  }
  void run(const Modelo& m, Sistema& sis) const override {
    const char* sql = que == Remesa        ? vp::kRemesar
                      : que == Contabiliza ? vp::kContabilizar
                      : m.vtos[id].tipo == 'C' ? vp::kCobrarEntero
                                               : vp::kPagarEntero;
    db::Transaction tr(sis.Sesion(sesion));
    vp::Escribir(tr, sql, sis.claves[id]);
    tr.Commit();
    Comprobar(nextState(m), sis);
  }
  void show(std::ostream& os) const override {
    os << (que == Remesa ? "Remesar" : que == Contabiliza ? "Contabilizar" : "Pagar") << "(sesion " << sesion
       << ", vto " << id << ")";
  }
};

TEST(VencimientosGenerados, TwoSessionsInsertingDeletingPayingAndRemittingKeepTheDueDatesWhole) {
  testing_support::ComprobarGenerado(
      [] {
        Sistema sis;
        rc::state::check(Modelo{}, sis,
                         rc::state::gen::execOneOfWithArgs<InsertarALaVez, InsertarALaVez, Borrar, Cargar, Marcar>());
      },
      testing_support::ParametrosFijos(12, 30));
}

}  // namespace
