// A note written before a commit of a working database follows that commit one way: by what the
// rows say was committed, never by whether Commit() returned. Each list of notes the service
// writes before a commit, over the four ways a change ends: the service killed before the commit
// (the note stored, the transaction never committed, the service started again on the same store
// and database), a commit that fails, a commit whose reply is lost (the engine committed and the
// caller was told it failed), and a commit.
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/state.h>

#include "platform/db/database.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/db/transaction_number.h"
#include "service/nota_de_cambio.h"
#include "service/recuerdo_mesas.h"
#include "service/vista_mesas.h"
#include "support/generado.h"
#include "support/test_database.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Schema;
using testing_support::TempFolder;
using testing_support::TestDatabase;

const std::string kBd = "casa.fdb";

enum class Final { Muerte, Fallo, RespuestaPerdida, Confirmado };

const char* Nombre(Final f) {
  switch (f) {
    case Final::Muerte: return "killed before the commit";
    case Final::Fallo: return "a commit that fails";
    case Final::RespuestaPerdida: return "a commit whose reply is lost";
    case Final::Confirmado: return "a commit";
  }
  return "";
}

// The commit probe of the ending under way: throws before the engine's commit (a commit that
// fails) or after it (a reply lost).
std::optional<bool> cortarConfirmado;
void Sonda(bool confirmado) {
  if (cortarConfirmado && *cortarConfirmado == confirmado) throw db::Error("la conexión se ha perdido");
}

// The service's store in a data folder of its own, and the working database, fresh for each case.
struct Mundo {
  TempFolder carpeta;
  TestDatabase bd{Schema::Working};
  std::vector<std::string> avisos;
  std::unique_ptr<TRecuerdoMesas> recuerdo;
  std::unique_ptr<TVistaMesas> vistas;

  Mundo() {
    Abrir();
    bd.Exec("INSERT INTO TICKET_APARCADO (TICKET_, SERIE_, ID, LOCALIZADOR) VALUES (7, 1, 'g7', 'M1');"
            "INSERT INTO TICKET_APARCADO (TICKET_, SERIE_, ID, LOCALIZADOR) VALUES (8, 1, 'g8', 'M8');");
  }
  ~Mundo() { db::SetCommitProbe(nullptr); }

  void Abrir() {
    recuerdo = std::make_unique<TRecuerdoMesas>();
    recuerdo->Abrir(carpeta.path().string(), [this](const std::string& t) { avisos.push_back(t); });
    vistas = std::make_unique<TVistaMesas>(*recuerdo);
  }
  // The service started again on the same store and database: the notes whose change's end was
  // not settled are settled by the rows first, as the start does.
  void Reiniciar() {
    vistas.reset();
    recuerdo.reset();
    Abrir();
    AsentarPendientes(*recuerdo, [this](const std::string& nombre) {
      if (nombre != kBd) throw std::runtime_error("otra base de datos: " + nombre);
      return bd.AttachAgain();
    });
  }
  // The committed version of parked ticket 7/1's header, as the view notes read it.
  int64_t VersionMesa7() {
    db::Transaction t(bd.database(), {.readOnly = true});
    db::Query q(t);
    q.SetSql("SELECT RDB$RECORD_VERSION FROM TICKET_APARCADO WHERE TICKET_ = 7 AND SERIE_ = 1");
    q.Open();
    const int64_t v = q.Eof() ? 0 : q.Fields(0).AsInt64();
    q.Close();
    t.Commit();
    return v;
  }
  void Ejecutar(db::Transaction& t, const std::string& sql) {
    db::Query q(t);
    q.SetSql(sql);
    q.ExecSql();
  }
  // The store's files as they stand.
  std::map<std::string, std::string> Copia() const {
    std::map<std::string, std::string> ficheros;
    for (const char* fin : {"", "-wal"}) {
      const fs::path f = carpeta.path() / (std::string(TRecuerdoMesas::kAlmacen) + fin);
      if (!fs::exists(f)) continue;
      std::ifstream in(f, std::ios::binary);
      std::ostringstream texto;
      texto << in.rdbuf();
      ficheros[fin] = texto.str();
    }
    return ficheros;
  }
  // Puts `copia` back as a killed service left its files.
  void Dejar(const std::map<std::string, std::string>& copia) const {
    for (const char* fin : {"", "-wal", "-shm"}) {
      const fs::path f = carpeta.path() / (std::string(TRecuerdoMesas::kAlmacen) + fin);
      fs::remove(f);
      if (const auto it = copia.find(fin); it != copia.end()) std::ofstream(f, std::ios::binary) << it->second;
    }
  }

  // Makes the change `cambiar` (its rows and its note, in transaction `t`) and ends it as `final`
  // says; a killed service is started again on the store as the kill left it.
  void Terminar(const std::function<void(db::Transaction&)>& cambiar, Final final) {
    db::Transaction t(bd.database());
    t.Start();
    cambiar(t);
    if (final == Final::Muerte) {
      const auto copia = Copia();
      // The engine rolls back what a dead service left; the store stays as it was at the kill.
      t.Rollback();
      vistas.reset();
      recuerdo.reset();
      Dejar(copia);
      Reiniciar();
      return;
    }
    db::SetCommitProbe(&Sonda);
    if (final == Final::Fallo) cortarConfirmado = false;
    if (final == Final::RespuestaPerdida) cortarConfirmado = true;
    try {
      t.Commit();
      EXPECT_EQ(final, Final::Confirmado);
    } catch (const db::Error&) {
      EXPECT_NE(final, Final::Confirmado);
      // What a door does when its commit throws.
      if (t.InTransaction()) t.Rollback();
    }
    cortarConfirmado.reset();
    db::SetCommitProbe(nullptr);
  }
};

// One list of notes: what exists before the change, the change with its note as the door writes
// it, and the note as read, committed and not.
struct ListaDeNotas {
  const char* nombre;
  std::function<void(Mundo&)> antes;
  std::function<void(Mundo&, db::Transaction&)> cambiar;
  std::function<std::string(Mundo&)> leer;
  std::string confirmada;  // read once the change committed
  std::string sinConfirmar;  // read when it never did
};

std::vector<ListaDeNotas> Listas() {
  const TMesaAparcada mesa7{kBd, 7, 1};
  const auto nada = [](Mundo&) {};
  return {
      {"a cancelled table (tables that left)", nada,
       [=](Mundo& m, db::Transaction& t) {
         m.recuerdo->SalidaPrevia(mesa7, "g7", {}, TTestigo::MesaQuitada(kBd, 7, 1)).Seguir(t);
         m.Ejecutar(t, "DELETE FROM TICKET_APARCADO WHERE TICKET_ = 7 AND SERIE_ = 1");
       },
       [=](Mundo& m) {
         const auto s = m.recuerdo->SalidaPorNumero(mesa7);
         return !s ? std::string("-") : s->destino == TRecuerdoMesas::Destino::Anulada ? "anulada" : "agrupada";
       },
       "anulada", "-"},
      {"a merged table's failed send handed to its destination (failed sends)", nada,
       [=](Mundo& m, db::Transaction& t) {
         m.recuerdo->EnvioEnCursoPrevio({kBd, "g8"}, {kBd, 8, 1}, TTestigo::MesaQuitada(kBd, 7, 1)).Seguir(t);
         m.Ejecutar(t, "UPDATE TICKET_APARCADO SET LOCALIZADOR = 'M8' WHERE TICKET_ = 8 AND SERIE_ = 1");
         m.Ejecutar(t, "DELETE FROM TICKET_APARCADO WHERE TICKET_ = 7 AND SERIE_ = 1");
       },
       [](Mundo& m) { return m.recuerdo->EnvioFallido({kBd, "g8"}) ? "fallido" : "-"; }, "fallido", "-"},
      {"a kitchen send in progress of a parked table (failed sends)", nada,
       [=](Mundo& m, db::Transaction& t) {
         m.recuerdo->EnvioEnCursoPrevio({kBd, "g7"}, mesa7, TTestigo::MesaPorGUID(t, kBd, "g7")).Seguir(t);
         m.Ejecutar(t, "UPDATE TICKET_APARCADO SET LOCALIZADOR = 'M2' WHERE ID = 'g7'");
       },
       [](Mundo& m) { return m.recuerdo->EnvioFallido({kBd, "g7"}) ? "fallido" : "-"; }, "fallido", "-"},
      {"a kitchen send in progress that parks a new table (failed sends)", nada,
       [=](Mundo& m, db::Transaction& t) {
         m.recuerdo->EnvioEnCursoPrevio({kBd, "g9"}, {kBd, 0, 0}, TTestigo::MesaPorGUID(t, kBd, "g9")).Seguir(t);
         m.Ejecutar(t, "INSERT INTO TICKET_APARCADO (TICKET_, SERIE_, ID, LOCALIZADOR) VALUES (9, 1, 'g9', 'M9')");
       },
       [](Mundo& m) { return m.recuerdo->EnvioFallido({kBd, "g9"}) ? "fallido" : "-"; }, "fallido", "-"},
      {"the device that collected a part (collections by device)",
       [=](Mundo& m) { m.recuerdo->AnotarParte({kBd, false, 1, 5}, "tab0", mesa7); },
       [=](Mundo& m, db::Transaction& t) {
         m.recuerdo->PartePrevia({kBd, false, 1, 5}, "tab1", mesa7, TTestigo::Documento(t, kBd, false, 1, 5)).Seguir(t);
         m.Ejecutar(t, "INSERT INTO TICKET (TICKET_, SERIE_) VALUES (5, 1)");
       },
       [](Mundo& m) { return m.recuerdo->CobradorDeParte({kBd, false, 1, 5}).value_or("-"); }, "tab1", "tab0"},
      {"a collection's room charge still to post (collections to finish)", nada,
       [=](Mundo& m, db::Transaction& t) {
         m.recuerdo->CobroPendientePrevio({kBd, true, 2, 5}, {false, true, "{}"}, TTestigo::Documento(t, kBd, true, 2, 5))
             .Seguir(t);
         m.Ejecutar(t, "INSERT INTO FACTURA (FACTURA_, SERIE_) VALUES (5, 2)");
       },
       [](Mundo& m) {
         const auto p = m.recuerdo->CobroPendiente({kBd, true, 2, 5});
         return p && p->cargoHabitacion ? "cargo" : "-";
       },
       "cargo", "-"},
      {"the table the kitchen was told before a move (kitchen tables)",
       [=](Mundo& m) { (void)m.recuerdo->CocinaPrevia(mesa7, {"M0", "M"}, {}); },
       [=](Mundo& m, db::Transaction& t) {
         m.recuerdo->CocinaPrevia(mesa7, {"M1", "M"}, TTestigo::MesaEscrita(t, kBd, 7, 1)).Seguir(t);
         m.Ejecutar(t, "UPDATE TICKET_APARCADO SET LOCALIZADOR = 'M2' WHERE TICKET_ = 7 AND SERIE_ = 1");
       },
       [=](Mundo& m) {
         const auto c = m.recuerdo->Cocina(mesa7);
         return c ? c->localizador : std::string("-");
       },
       "M1", "M0"},
      {"what each device saw of a table that leaves (views forgotten)",
       [=](Mundo& m) { m.vistas->Anotar(mesa7, "tab1", {"e1", 0, 0, {}, {}, {}}); },
       [=](Mundo& m, db::Transaction& t) {
         SeguirCambio(t, TTestigo::MesaQuitada(kBd, 7, 1), [&vistas = *m.vistas, mesa7](FinCambio fin) {
           if (fin == FinCambio::Hecho) vistas.Olvidar(mesa7);
         });
         m.Ejecutar(t, "DELETE FROM TICKET_APARCADO WHERE TICKET_ = 7 AND SERIE_ = 1");
       },
       [=](Mundo& m) {
         const auto n = m.vistas->NotaDe(mesa7, "tab1");
         return n ? n->estado : std::string("-");
       },
       // A kill before the commit leaves the table parked, and what the device saw of it.
       "-", "e1"},
      {"what a device saw of a table it wrote (views)",
       [=](Mundo& m) { m.vistas->Anotar(mesa7, "tab1", {"e1", 0, 0, {}, {}, {}}); },
       [=](Mundo& m, db::Transaction& t) {
         const int64_t antes = m.VersionMesa7();
         m.Ejecutar(t, "UPDATE TICKET_APARCADO SET LOCALIZADOR = 'M2' WHERE TICKET_ = 7 AND SERIE_ = 1");
         m.vistas->Anotar(mesa7, "tab1", {"e2", db::TransactionNumber(t), antes, "e1", {}, {}});
       },
       [=](Mundo& m) {
         const std::string visto = m.vistas->Visto(mesa7, "tab1", [&] { return m.VersionMesa7(); });
         return visto.empty() ? std::string("-") : visto;
       },
       "e2", "e1"},
  };
}

// Every list of notes written before a commit, over the four endings: the note stands exactly
// when the rows say its change committed, in this run and after a restart on the same store.
TEST(NotaDeCambio, EachListFollowsItsCommitByTheRows) {
  for (const ListaDeNotas& lista : Listas()) {
    for (const Final final : {Final::Muerte, Final::Fallo, Final::RespuestaPerdida, Final::Confirmado}) {
      SCOPED_TRACE(std::string(lista.nombre) + ", " + Nombre(final));
      Mundo m;
      lista.antes(m);
      const std::string esperado =
          final == Final::RespuestaPerdida || final == Final::Confirmado ? lista.confirmada : lista.sinConfirmar;
      m.Terminar([&](db::Transaction& t) { lista.cambiar(m, t); }, final);
      EXPECT_EQ(lista.leer(m), esperado);
      m.Reiniciar();
      EXPECT_EQ(lista.leer(m), esperado) << "after a restart";
      EXPECT_TRUE(m.recuerdo->CambiosPendientes().empty()) << "every end is settled";
    }
  }
}

// A note whose change's end cannot be read when the change ends (the database out of reach, as a
// connection lost in the commit leaves it) stands meanwhile, as a note read before its rows, and is
// settled by the rows at the next start.
TEST(NotaDeCambio, AnEndNotReadableThenIsSettledAtTheNextStart) {
  for (const bool confirmado : {false, true}) {
    SCOPED_TRACE(confirmado ? "committed" : "not committed");
    Mundo m;
    const TDocumentoFinal documento{kBd, false, 1, 6};
    TTestigo testigo;
    {
      db::Transaction t(m.bd.database());
      t.Start();
      testigo = TTestigo::Documento(t, kBd, false, 1, 6);
      m.Ejecutar(t, "INSERT INTO TICKET (TICKET_, SERIE_) VALUES (6, 1)");
      // Settled as the end read then says: not known.
      m.recuerdo->CobroPendientePrevio(documento, {true, false, ""}, testigo).Asentar(FinCambio::NoSe);
      confirmado ? t.Commit() : t.Rollback();
    }
    EXPECT_TRUE(m.recuerdo->CobroPendiente(documento).has_value()) << "stands while not known";
    ASSERT_EQ(m.recuerdo->CambiosPendientes().size(), 1u);
    m.Reiniciar();
    EXPECT_EQ(m.recuerdo->CobroPendiente(documento).has_value(), confirmado);
    EXPECT_TRUE(m.recuerdo->CambiosPendientes().empty());
  }
}

// A note replaced by another change's note before its own change ended: taken back, it leaves the
// other's note, and what that one would put back is what the first replaced.
TEST(NotaDeCambio, ANoteTakenBackLeavesTheNoteThatReplacedItAndHandsItWhatItReplaced) {
  Mundo m;
  const TMesaAparcada mesa7{kBd, 7, 1};
  const TTestigo cambio{TTestigo::Fila::MesaEscrita, kBd, 7, 1, "", 2, 1};
  (void)m.recuerdo->CocinaPrevia(mesa7, {"M0", "M"}, {});
  const TNotaDeCambio primera = m.recuerdo->CocinaPrevia(mesa7, {"M1", "M"}, cambio);
  const TNotaDeCambio segunda = m.recuerdo->CocinaPrevia(mesa7, {"M2", "M"}, cambio);
  primera.Asentar(FinCambio::NoHecho);
  EXPECT_EQ(m.recuerdo->Cocina(mesa7)->localizador, "M2");
  segunda.Asentar(FinCambio::NoHecho);
  EXPECT_EQ(m.recuerdo->Cocina(mesa7)->localizador, "M0");
}

// ---- generated: changes of two tables and two documents ending every way, restarts among them ----

// What must hold: the kitchen's table of parked tickets 7 and 8 and the device that collected
// documents 1 to 3, as the committed changes left them.
struct ModeloCambios {
  std::map<int, std::string> cocina;       // parked ticket -> table told
  std::map<int, std::string> cobrador;     // document -> device
};

struct MundoGenerado {
  std::unique_ptr<Mundo> mundo = std::make_unique<Mundo>();
};

bool Confirma(Final f) { return f == Final::RespuestaPerdida || f == Final::Confirmado; }

void Comprobar(const ModeloCambios& modelo, Mundo& m) {
  for (const int mesa : {7, 8}) {
    const auto c = m.recuerdo->Cocina({kBd, mesa, 1});
    const auto it = modelo.cocina.find(mesa);
    RC_ASSERT((c ? c->localizador : std::string("-")) == (it == modelo.cocina.end() ? "-" : it->second));
  }
  for (int numero = 1; numero <= 3; ++numero) {
    const auto it = modelo.cobrador.find(numero);
    RC_ASSERT(m.recuerdo->CobradorDeParte({kBd, false, 1, numero}).value_or("-") ==
              (it == modelo.cobrador.end() ? "-" : it->second));
  }
}

// Command `c`'s change (`cambiar`) made and ended as `final` says, then the world checked against
// the model as `c` leaves it.
template <class Orden, class Cambiar>
void Cambiado(const Orden& c, const ModeloCambios& modelo, Mundo& m, Final final, Cambiar&& cambiar) {
  m.Terminar([&](db::Transaction& t) { cambiar(m, t); }, final);
  ModeloCambios despues = modelo;
  c.apply(despues);
  Comprobar(despues, m);
}

Final FinalGenerado() {
  return *rc::gen::element(Final::Muerte, Final::Fallo, Final::RespuestaPerdida, Final::Confirmado);
}

struct Mover : rc::state::Command<ModeloCambios, MundoGenerado> {
  int mesa = *rc::gen::element(7, 8);
  std::string localizador = *rc::gen::element<std::string>("A", "B", "C");
  Final final = FinalGenerado();
  void apply(ModeloCambios& modelo) const override {
    if (Confirma(final)) modelo.cocina[mesa] = localizador;
  }
  void run(const ModeloCambios& modelo, MundoGenerado& s) const override {
    Cambiado(*this, modelo, *s.mundo, final, [&](Mundo& m, db::Transaction& t) {
      m.recuerdo->CocinaPrevia({kBd, mesa, 1}, {localizador, "M"}, TTestigo::MesaEscrita(t, kBd, mesa, 1)).Seguir(t);
      m.Ejecutar(t, "UPDATE TICKET_APARCADO SET LOCALIZADOR = '" + localizador + "' WHERE TICKET_ = " +
                        std::to_string(mesa) + " AND SERIE_ = 1");
    });
  }
  void show(std::ostream& os) const override {
    os << "Mover(" << mesa << ", " << localizador << ", " << Nombre(final) << ")";
  }
};

struct Cobrar : rc::state::Command<ModeloCambios, MundoGenerado> {
  int numero = *rc::gen::inRange(1, 4);
  std::string dispositivo = *rc::gen::element<std::string>("tab1", "tab2");
  Final final = FinalGenerado();
  // A document is stored once: a number already committed is not collected again.
  void checkPreconditions(const ModeloCambios& modelo) const override { RC_PRE(modelo.cobrador.count(numero) == 0u); }
  void apply(ModeloCambios& modelo) const override {
    if (Confirma(final)) modelo.cobrador[numero] = dispositivo;
  }
  void run(const ModeloCambios& modelo, MundoGenerado& s) const override {
    Cambiado(*this, modelo, *s.mundo, final, [&](Mundo& m, db::Transaction& t) {
      m.recuerdo->PartePrevia({kBd, false, 1, numero}, dispositivo, {kBd, 7, 1}, TTestigo::Documento(t, kBd, false, 1, numero))
          .Seguir(t);
      m.Ejecutar(t, "INSERT INTO TICKET (TICKET_, SERIE_) VALUES (" + std::to_string(numero) + ", 1)");
    });
  }
  void show(std::ostream& os) const override {
    os << "Cobrar(" << numero << ", " << dispositivo << ", " << Nombre(final) << ")";
  }
};

struct Reiniciar : rc::state::Command<ModeloCambios, MundoGenerado> {
  void run(const ModeloCambios& modelo, MundoGenerado& s) const override {
    s.mundo->Reiniciar();
    Comprobar(modelo, *s.mundo);
    RC_ASSERT(s.mundo->recuerdo->CambiosPendientes().empty());
  }
  void show(std::ostream& os) const override { os << "Reiniciar"; }
};

// Seeded sequences of changes ending every way, restarts among them, each step checked against
// the model: a note stands exactly when its change committed. Each case runs in a world of its own.
TEST(NotaDeCambio, NotesAgreeWithAModelOfCommittedChanges) {
  testing_support::ComprobarGenerado(
      [] {
        MundoGenerado s;
        rc::state::check(ModeloCambios{}, s, rc::state::gen::execOneOfWithArgs<Mover, Cobrar, Reiniciar>());
      },
      testing_support::ParametrosFijos(25, 12));
}

}  // namespace
