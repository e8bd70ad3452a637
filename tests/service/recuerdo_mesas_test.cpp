// What the service remembers of its tables across a restart, and the store it keeps it in.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/state.h>

#include "platform/sqlite_store.h"
#include "support/generado.h"
#include "service/bloqueos_aparcados.h"
#include "service/notas_por_atar.h"
#include "service/recuerdo_mesas.h"
#include "support/test_database.h"

namespace {

using Reloj = TRecuerdoMesas::Reloj;
// The change a note is put before, whose end each test tells the note itself (Asentar).
const TTestigo kCambio{TTestigo::Fila::MesaEscrita, "casa.fdb", 1, 1, "", 2, 1};
using testing_support::TempFolder;
namespace fs = std::filesystem;

std::string LeerBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

long long MsDe(Reloj::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// A clock the test moves by hand.
struct RelojMano {
  Reloj::time_point ahora = Reloj::time_point(std::chrono::hours(480000));
  TRecuerdoMesas::FuenteReloj Fuente() {
    return [this] { return ahora; };
  }
};

// The store of a data folder, opened as the service opens it, with what it reports.
struct Abierto {
  std::vector<std::string> avisos;
  std::unique_ptr<TRecuerdoMesas> r;
  Abierto(const fs::path& carpeta, RelojMano& reloj, size_t maximo = TRecuerdoMesas::kMaximo) {
    r = std::make_unique<TRecuerdoMesas>(reloj.Fuente(), maximo);
    r->Abrir(carpeta.string(), [this](const std::string& t) { avisos.push_back(t); });
  }
  TRecuerdoMesas* operator->() { return r.get(); }
  std::string Avisos() const {
    std::string todo;
    for (const auto& a : avisos) todo += a + "\n";
    return todo;
  }
};

// Runs the scene `escena` of tests/support/almacen_aparte.cpp on the store of `carpeta`, by the
// clock `reloj`, in a process of its own (exec'd, then killed by itself); what it printed.
std::string EnOtroProceso(const fs::path& carpeta, const RelojMano& reloj, const std::string& escena) {
  const TempFolder salida;
  const std::string fichero = (salida.path() / "salida").string();
  posix_spawn_file_actions_t acciones;
  posix_spawn_file_actions_init(&acciones);
  posix_spawn_file_actions_addopen(&acciones, 1, fichero.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> argumentos = {MESAVANT_ALMACEN_APARTE, carpeta.string(),
                                         std::to_string(MsDe(reloj.ahora)), escena};
  std::vector<char*> argv;
  for (auto& a : argumentos) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t hijo = 0;
  const int rc = ::posix_spawn(&hijo, argv[0], &acciones, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&acciones);
  if (rc != 0) {
    ADD_FAILURE() << MESAVANT_ALMACEN_APARTE << ": " << std::strerror(rc);
    return "";
  }
  int estado = 0;
  EXPECT_EQ(::waitpid(hijo, &estado, 0), hijo);
  EXPECT_TRUE(WIFSIGNALED(estado) && WTERMSIG(estado) == SIGKILL) << "status " << estado;
  return LeerBytes(fichero);
}

// Past its count the oldest entry goes, whichever key it has and however often the others were
// put again; an entry put again counts from its new time.
TEST(TablaPorEdad, PastItsBoundTheOldestGoFirst) {
  TablaPorEdad<std::string, int> tabla;
  std::vector<std::string> quitadas;
  tabla.alQuitar = [&](const std::string& clave, const int&) { quitadas.push_back(clave); };
  const Reloj::time_point t0{};
  const auto en = [&](int s) { return t0 + std::chrono::seconds(s); };
  tabla.Poner("c", 1, en(1), 3);
  tabla.Poner("a", 2, en(2), 3);
  tabla.Poner("b", 3, en(3), 3);
  tabla.Poner("c", 4, en(4), 3);  // put again: now the newest
  EXPECT_TRUE(quitadas == std::vector<std::string>{"c"}) << "putting again replaces";
  tabla.Poner("d", 5, en(5), 3);
  EXPECT_EQ(tabla.size(), 3u);
  EXPECT_FALSE(tabla.Buscar("a")) << "the oldest";
  ASSERT_TRUE(tabla.Buscar("c"));
  EXPECT_EQ(tabla.Buscar("c")->valor, 4);
  EXPECT_TRUE(tabla.OlvidarAntesDe(en(5)));
  EXPECT_FALSE(tabla.Buscar("b"));
  EXPECT_FALSE(tabla.Buscar("c"));
  EXPECT_TRUE(tabla.Buscar("d"));
  EXPECT_FALSE(tabla.OlvidarAntesDe(en(5))) << "nothing older is left";
  EXPECT_TRUE(quitadas == (std::vector<std::string>{"c", "a", "b", "c"}));
}

// A second run reads what the first wrote: the hold (as taken before the start, without its
// session, whose id is never written), the merged and the cancelled table by number and by
// GUID, the failed send that no later send ended, and the device that collected each part (a
// ticket and an invoice of the same number told apart; a part without a device is not kept).
TEST(RecuerdoMesas, WhatOneRunKeepsTheNextReads) {
  TempFolder carpeta;
  RelojMano reloj;
  {
    Abierto antes(carpeta.path(), reloj);
    antes->Retener({"casa.fdb", 7, 1}, {"sesion-secreta", "luis", "tab3"}, std::chrono::minutes(30));
    antes->AnotarSalida({"casa.fdb", 7, 1}, "g7", {TRecuerdoMesas::Destino::Agrupada, 8, 1, "M02"});
    antes->AnotarSalida({"casa.fdb", 9, 1}, "", {});
    antes->AnotarEnvio({"casa.fdb", "g8"}, true, {});
    antes->AnotarEnvio({"casa.fdb", "g10"}, true, {});
    antes->AnotarEnvio({"casa.fdb", "g10"}, false, {});
    antes->AnotarParte({"casa.fdb", false, 1, 7}, "tab1", {});
    antes->AnotarParte({"casa.fdb", true, 1, 7}, "tab3", {});
    antes->AnotarParte({"casa.fdb", false, 1, 8}, "", {});
    EXPECT_EQ(antes.Avisos(), "");
  }
  EXPECT_EQ(LeerBytes(carpeta.path() / "mesas.db").find("sesion-secreta"), std::string::npos);
  EXPECT_NE(LeerBytes(carpeta.path() / "mesas.db").find("tab3"), std::string::npos) << "on disk once closed";

  Abierto despues(carpeta.path(), reloj);
  EXPECT_EQ(despues.Avisos(), "");
  const auto t = despues->Retencion({"casa.fdb", 7, 1});
  ASSERT_TRUE(t);
  EXPECT_EQ(t->login, "luis");
  EXPECT_EQ(t->dispositivo, "tab3");
  EXPECT_EQ(t->sesion, "");
  EXPECT_TRUE(t->deAntes);
  EXPECT_FALSE(despues->Retencion({"otra.fdb", 7, 1}));
  for (const auto& s : {despues->SalidaPorNumero({"casa.fdb", 7, 1}), despues->SalidaPorGUID({"casa.fdb", "g7"})}) {
    ASSERT_TRUE(s);
    EXPECT_EQ(s->destino, TRecuerdoMesas::Destino::Agrupada);
    EXPECT_EQ(s->numero, 8);
    EXPECT_EQ(s->localizador, "M02");
  }
  ASSERT_TRUE(despues->SalidaPorNumero({"casa.fdb", 9, 1}));
  EXPECT_EQ(despues->SalidaPorNumero({"casa.fdb", 9, 1})->destino, TRecuerdoMesas::Destino::Anulada);
  EXPECT_FALSE(despues->SalidaPorGUID({"casa.fdb", ""}));
  EXPECT_TRUE(despues->EnvioFallido({"casa.fdb", "g8"}));
  EXPECT_FALSE(despues->EnvioFallido({"casa.fdb", "g10"})) << "a later send went through";
  EXPECT_EQ(despues->CobradorDeParte({"casa.fdb", false, 1, 7}), "tab1");
  EXPECT_EQ(despues->CobradorDeParte({"casa.fdb", true, 1, 7}), "tab3");
  EXPECT_FALSE(despues->CobradorDeParte({"casa.fdb", false, 1, 8}));
  EXPECT_FALSE(despues->CobradorDeParte({"otra.fdb", false, 1, 7}));
}

// What every note of the test says, in one line: the exits of tables 7 and 9 (by number and by
// GUID), the sends of g8 and g10 in progress, and who collected parts 5 and 6.
std::string Notas(const TRecuerdoMesas& r) {
  using Destino = TRecuerdoMesas::Destino;
  const auto salida = [](const std::optional<TRecuerdoMesas::Salida>& s) -> std::string {
    if (!s) return "-";
    return s->destino == Destino::Anulada ? "anulada" : "en " + std::to_string(s->numero);
  };
  return salida(r.SalidaPorNumero({"casa.fdb", 7, 1})) + " " + salida(r.SalidaPorGUID({"casa.fdb", "g7"})) + " " +
         salida(r.SalidaPorGUID({"casa.fdb", "g7b"})) + " " + salida(r.SalidaPorNumero({"casa.fdb", 9, 1})) + " " +
         (r.EnvioFallido({"casa.fdb", "g8"}) ? "g8" : "-") + " " + (r.EnvioFallido({"casa.fdb", "g10"}) ? "g10" : "-") +
         " " + r.CobradorDeParte({"casa.fdb", false, 1, 5}).value_or("-") + " " +
         r.CobradorDeParte({"casa.fdb", false, 1, 6}).value_or("-");
}

// A note put before the change it speaks of is committed is in the store when it returns: a
// service killed before the commit (a process of its own killed without closing anything) leaves
// it for the next run. Confirmed, it stays; not confirmed (the change failed), it goes and what it
// replaced comes back, in memory and in the store; one that another change put again meanwhile
// is that change's, and stays.
TEST(RecuerdoMesas, ANoteWhoseChangeIsNotCommittedGoesAndWhatItReplacedComesBack) {
  using Destino = TRecuerdoMesas::Destino;
  TempFolder carpeta;
  RelojMano reloj;
  {
    Abierto r(carpeta.path(), reloj);
    r->AnotarSalida({"casa.fdb", 7, 1}, "g7", {});
    r->AnotarParte({"casa.fdb", false, 1, 5}, "tab1", {});
  }
  const std::string todas = "en 8 - en 8 anulada g8 g10 tab3 tab3";
  // Killed with every note put and no change committed.
  EXPECT_NE(EnOtroProceso(carpeta.path(), reloj, "previas").find("anotadas 6"), std::string::npos);
  {
    Abierto r(carpeta.path(), reloj);
    EXPECT_EQ(Notas(*r.r), todas) << "in the store before the change is committed";
    // The next run starts over from the first notes.
    r->AnotarSalida({"casa.fdb", 7, 1}, "g7", {});
    r->AnotarSalida({"casa.fdb", 9, 1}, "g9x", {Destino::Agrupada, 3, 1, "M03"});
  }
  {
    Abierto r(carpeta.path(), reloj);
    // What the kill left of 9, 8, 10 and 6 goes first, through notes taken back.
    (void)r->EnvioEnCursoPrevio({"casa.fdb", "g8"}, {}, {});
    r->AnotarEnvio({"casa.fdb", "g8"}, false, {});
    r->AnotarEnvio({"casa.fdb", "g10"}, false, {});
    r->AnotarParte({"casa.fdb", false, 1, 5}, "tab1", {});
    r->AnotarParte({"casa.fdb", false, 1, 6}, "tab0", {});
    (void)r->SalidaPrevia({"casa.fdb", 9, 1}, "g9", {}, {});
    ASSERT_EQ(Notas(*r.r), "anulada anulada - anulada - - tab1 tab0");
    {
      const TNotaDeCambio agrupada =
          r->SalidaPrevia({"casa.fdb", 7, 1}, "g7b", {Destino::Agrupada, 8, 1, "M02"}, kCambio);
      const TNotaDeCambio anulada = r->SalidaPrevia({"casa.fdb", 9, 1}, "g9", {Destino::Agrupada, 4, 1, "M04"}, kCambio);
      const TNotaDeCambio g8 = r->EnvioEnCursoPrevio({"casa.fdb", "g8"}, {}, kCambio);
      const TNotaDeCambio g10 = r->EnvioEnCursoPrevio({"casa.fdb", "g10"}, {}, kCambio);
      const TNotaDeCambio parte5 = r->PartePrevia({"casa.fdb", false, 1, 5}, "tab3", {}, kCambio);
      const TNotaDeCambio parte6 = r->PartePrevia({"casa.fdb", false, 1, 6}, "tab3", {}, kCambio);
      EXPECT_EQ(Notas(*r.r), "en 8 - en 8 en 4 g8 g10 tab3 tab3");
      g10.Asentar(FinCambio::Hecho);
      // Another collection stored part 6 meanwhile, and noted it.
      r->AnotarParte({"casa.fdb", false, 1, 6}, "tab2", {});
      for (const TNotaDeCambio* n : {&agrupada, &anulada, &g8, &parte5, &parte6}) n->Asentar(FinCambio::NoHecho);
    }
    const std::string quedan = "anulada anulada - anulada - g10 tab1 tab2";
    EXPECT_EQ(Notas(*r.r), quedan);
  }
  Abierto r(carpeta.path(), reloj);
  EXPECT_EQ(Notas(*r.r), "anulada anulada - anulada - g10 tab1 tab2") << "after a reopen";
}

// One row per list of the store: how the test puts its i-th note (a TNotaDeCambio, or none for a
// hold, which is no such note) and reads it back ("" when not on record), whether its notes go
// twelve hours after they were put (what a device saw of a table goes when the table leaves, a
// duty of a collection when it is done) and whether the store's bound lets them go (never a duty
// still due).
struct PuertaNota {
  const char* nombre;
  std::function<TNotaDeCambio(TRecuerdoMesas&, int)> poner;
  std::function<std::string(const TRecuerdoMesas&, int)> leer;
  bool previa = true;
  bool caduca = true;
  bool acotada = true;
};

std::vector<PuertaNota> Puertas() {
  const auto mesa = [](int i) { return TMesaAparcada{"casa.fdb", i, 1}; };
  const auto documento = [](int i) { return TDocumentoFinal{"casa.fdb", true, 2, i}; };
  return {
      {"salida",
       [=](TRecuerdoMesas& r, int i) {
         return r.SalidaPrevia(mesa(i), "g" + std::to_string(i), {TRecuerdoMesas::Destino::Agrupada, 50 + i, 1, "M"},
                               kCambio);
       },
       [=](const TRecuerdoMesas& r, int i) {
         const auto a = r.SalidaPorNumero(mesa(i)), b = r.SalidaPorGUID({"casa.fdb", "g" + std::to_string(i)});
         return a && b ? std::to_string(a->numero) + "/" + std::to_string(b->numero) : std::string();
       }},
      {"envío en curso",
       // Of a table no device has a view of (one whose send is to park it is ANoteLivesAsLongAsItsTable's).
       [=](TRecuerdoMesas& r, int i) {
         return r.EnvioEnCursoPrevio({"casa.fdb", "g" + std::to_string(i)}, mesa(100 + i), kCambio);
       },
       [](const TRecuerdoMesas& r, int i) {
         return r.EnvioFallido({"casa.fdb", "g" + std::to_string(i)}) ? std::string("fallido") : std::string();
       }},
      {"parte", [=](TRecuerdoMesas& r, int i) { return r.PartePrevia(documento(i), "tab" + std::to_string(i), {}, kCambio); },
       [=](const TRecuerdoMesas& r, int i) { return r.CobradorDeParte(documento(i)).value_or(""); }},
      {"vista",
       [=](TRecuerdoMesas& r, int i) {
         r.AnotarVista({mesa(i), "tab1"}, "v" + std::to_string(i));
         return TNotaDeCambio();
       },
       [=](const TRecuerdoMesas& r, int i) { return r.Vista({mesa(i), "tab1"}).value_or(""); }, false, false},
      {"cobro pendiente",
       [=](TRecuerdoMesas& r, int i) { return r.CobroPendientePrevio(documento(i), {true, false, "x"}, kCambio); },
       [=](const TRecuerdoMesas& r, int i) {
         for (const auto& [d, p] : r.CobrosPendientes())
           if (d.numero == i && d.factura && d.serie == 2) return std::string(p.recibo ? "recibo" : "") + p.detalle;
         return std::string();
       },
       true, false, false},
      {"mesa en cocina",
       [=](TRecuerdoMesas& r, int i) { return r.CocinaPrevia(mesa(i), {"M" + std::to_string(i), "M"}, kCambio); },
       [=](const TRecuerdoMesas& r, int i) {
         const auto c = r.Cocina(mesa(i));
         return c ? c->localizador : std::string();
       }},
      {"retención",
       [=](TRecuerdoMesas& r, int i) {
         r.Retener(mesa(i), {"s", "luis", "tab" + std::to_string(i)}, std::chrono::hours(1));
         return TNotaDeCambio();
       },
       [=](const TRecuerdoMesas& r, int i) {
         const auto t = r.Retencion(mesa(i));
         return t ? t->dispositivo : std::string();
       },
       false},
  };
}

// Every list of the store, door by door: a note written is read back, in this run and after a
// reopen; one taken back is gone; one older than twelve hours by the clock handed in is not read
// and its row goes with the next note, but what a device saw of a table still parked and a duty
// of a collection still due; past the bound the oldest row goes, but a duty still due.
TEST(RecuerdoMesas, EachListWritesTakesBackExpiresAndKeepsItsBound) {
  for (const PuertaNota& p : Puertas()) {
    SCOPED_TRACE(p.nombre);
    TempFolder carpeta;
    RelojMano reloj;
    const size_t lista = static_cast<size_t>(&p - &Puertas()[0]);
    (void)lista;
    {
      Abierto r(carpeta.path(), reloj, 3);
      p.poner(*r.r, 1).Asentar(FinCambio::Hecho);
      EXPECT_NE(p.leer(*r.r, 1), "") << "written";
      if (p.previa) {
        p.poner(*r.r, 2).Asentar(FinCambio::NoHecho);  // never committed: taken back at once
        EXPECT_EQ(p.leer(*r.r, 2), "") << "taken back";
      }
    }
    {
      Abierto r(carpeta.path(), reloj, 3);
      EXPECT_EQ(r.Avisos(), "");
      EXPECT_NE(p.leer(*r.r, 1), "") << "after a reopen";
      EXPECT_EQ(p.leer(*r.r, 2), "") << "taken back, after a reopen";
      reloj.ahora += std::chrono::hours(12) - std::chrono::milliseconds(1);
      EXPECT_NE(p.leer(*r.r, 1), "") << "not yet twelve hours old";
      reloj.ahora += std::chrono::milliseconds(1);
      EXPECT_EQ(p.leer(*r.r, 1) == "", p.caduca) << "twelve hours old";
      // At the bound of three: the oldest goes, whatever its key.
      for (int i = 3; i <= 6; ++i) {
        p.poner(*r.r, i).Asentar(FinCambio::Hecho);
        reloj.ahora += std::chrono::seconds(1);
      }
      EXPECT_EQ(p.leer(*r.r, 3) == "", p.acotada) << "the oldest, past the bound";
      for (int i = 4; i <= 6; ++i) EXPECT_NE(p.leer(*r.r, i), "") << i;
      if (!p.caduca && p.acotada) {
        EXPECT_EQ(p.leer(*r.r, 1), "") << "older than the oldest, past the bound";
      }
      size_t total = 0;
      for (size_t c : r->Cuentas()) total += c;
      EXPECT_EQ(total, p.acotada ? 3u : 5u) << "the expired row went with the next note, the oldest with the bound";
    }
  }
}

// Whether a checkpoint run from a connection of its own moves the whole journal of the store in
// `carpeta` into the store's file: none of the store's connections keeps a read open, which would
// hold every later commit in the journal.
bool DiarioPasaEntero(const fs::path& carpeta) {
  const auto db = sqlite::Database::OpenReader((carpeta / TRecuerdoMesas::kAlmacen).string());
  sqlite::Statement& s = db->Prepared("PRAGMA wal_checkpoint(PASSIVE)");
  if (!s.Step()) return false;
  const bool entero = s.Integer(0) == 0 && s.Integer(1) == s.Integer(2);
  s.Reset();
  return entero;
}

// Every list of the store, door by door: after the opening, a note, reads of a note on record and
// of one that is not, a note taken back, one that passes the bound and one that expires the rest,
// the journal passes whole into the store, so that it stays within what a checkpoint holds however
// long the service runs.
TEST(RecuerdoMesas, NoDoorHoldsTheJournalOpen) {
  for (const PuertaNota& p : Puertas()) {
    SCOPED_TRACE(p.nombre);
    TempFolder carpeta;
    RelojMano reloj;
    Abierto r(carpeta.path(), reloj, 2);
    const auto paso = [&](const char* que, const std::function<void()>& hacer) {
      hacer();
      EXPECT_TRUE(DiarioPasaEntero(carpeta.path())) << que;
    };
    paso("la apertura", [] {});
    paso("una nota", [&] { p.poner(*r.r, 1).Asentar(FinCambio::Hecho); });
    paso("una lectura de una nota anotada", [&] { EXPECT_NE(p.leer(*r.r, 1), ""); });
    paso("una lectura de una nota que no consta", [&] { EXPECT_EQ(p.leer(*r.r, 9), ""); });
    paso("una nota retirada", [&] { p.poner(*r.r, 2).Asentar(FinCambio::NoHecho); });
    paso("una nota que pasa el límite", [&] {
      p.poner(*r.r, 3).Asentar(FinCambio::Hecho);
      p.poner(*r.r, 4).Asentar(FinCambio::Hecho);
    });
    paso("una nota que hace caducar las demás", [&] {
      reloj.ahora += std::chrono::hours(13);
      p.poner(*r.r, 5).Asentar(FinCambio::Hecho);
    });
    EXPECT_EQ(r.Avisos(), "");
  }
}

// A journal past its bound passes into the store's file on the store's own thread: the file comes
// to hold what the notes wrote (waited for a bounded while).
TEST(RecuerdoMesas, AJournalPastItsBoundPassesIntoTheStore) {
  TempFolder carpeta;
  RelojMano reloj;
  Abierto r(carpeta.path(), reloj);
  const fs::path almacen = carpeta.path() / TRecuerdoMesas::kAlmacen;
  // Each note takes a page of its own and a few more in the journal: together past its bound.
  const int notas = sqlite::Database::kCheckpointPages / 2;
  for (int i = 0; i < notas; ++i) r->AnotarParte({"casa.fdb", false, 1, i}, std::string(4000, 'p'), {});
  // At least the pages of the first eighth of the bound are in the file.
  const uintmax_t esperado = static_cast<uintmax_t>(sqlite::Database::kCheckpointPages) * 4096 / 8;
  for (int i = 0; i < 3000 && fs::file_size(almacen) < esperado; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(fs::file_size(almacen), esperado) << "journal: " << fs::file_size(carpeta.path() / "mesas.db-wal");
  EXPECT_EQ(r->CobradorDeParte({"casa.fdb", false, 1, 7}), std::string(4000, 'p'));
  EXPECT_EQ(r.Avisos(), "");
}

// Where the store cannot be written (a folder the service may not write in, a folder or a link at
// the store's name), every note and every read throws (a read's text naming no file of the
// server); the reason is reported once at the opening and again with each refusal, and what a
// link names is left as it was.
TEST(RecuerdoMesas, ANoteThatCannotBeStoredIsRefused) {
  struct Caso {
    const char* nombre;
    std::function<void(const fs::path&)> preparar;
  };
  const std::vector<Caso> casos = {
      {"una carpeta sin permiso de escritura", [](const fs::path& c) { ::chmod(c.c_str(), 0500); }},
      {"una carpeta con el nombre del almacén", [](const fs::path& c) { fs::create_directory(c / "mesas.db"); }},
      {"un enlace con el nombre del almacén",
       [](const fs::path& c) {
         std::ofstream(c / "ajeno") << "ajeno";
         fs::create_symlink(c / "ajeno", c / "mesas.db");
       }},
      {"un segundo nombre del almacén",
       [](const fs::path& c) {
         std::ofstream(c / "ajeno") << "";
         fs::create_hard_link(c / "ajeno", c / "mesas.db");
       }},
      {"un enlace con el nombre del diario",
       [](const fs::path& c) {
         std::ofstream(c / "ajeno") << "ajeno";
         fs::create_symlink(c / "ajeno", c / "mesas.db-wal");
       }},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    if (::geteuid() == 0 && std::string(caso.nombre).find("permiso") != std::string::npos) continue;
    for (const PuertaNota& p : Puertas()) {
      SCOPED_TRACE(p.nombre);
      TempFolder carpeta;
      caso.preparar(carpeta.path());
      RelojMano reloj;
      Abierto r(carpeta.path(), reloj);
      EXPECT_NE(r.Avisos().find("No se puede abrir el almacén"), std::string::npos) << r.Avisos();
      try {
        p.poner(*r.r, 1).Asentar(FinCambio::Hecho);
        ADD_FAILURE() << "a note that could not be stored went through";
      } catch (const ENotaNoAnotada& e) {
        EXPECT_NE(std::string(e.what()).find("no se ha hecho nada"), std::string::npos) << e.what();
      }
      EXPECT_NE(r.avisos.back().find("No se ha podido anotar"), std::string::npos) << r.Avisos();
      // A read fails one way, naming no file of the server.
      try {
        p.leer(*r.r, 1);
        ADD_FAILURE() << "a read of a store that cannot be opened answered";
      } catch (const ENotaNoAnotada& e) {
        EXPECT_EQ(std::string(e.what()).find(carpeta.path().string()), std::string::npos) << e.what();
      }
      EXPECT_NE(r.avisos.back().find("No se ha podido leer el almacén"), std::string::npos) << r.Avisos();
      // What a link or a second name reaches is left as it was.
      if (fs::is_regular_file(carpeta.path() / "ajeno")) {
        EXPECT_TRUE(LeerBytes(carpeta.path() / "ajeno") == "ajeno" || LeerBytes(carpeta.path() / "ajeno").empty());
      }
      ::chmod(carpeta.path().c_str(), 0700);
    }
  }
}

// The tables of a store of version 1 whose notes named no table (the failed sends, the parts
// collected by device), made in `carpeta`'s store as that version made them.
void AlmacenDeVersion1(const fs::path& carpeta) {
  auto db = sqlite::Database::Open((carpeta / "mesas.db").string());
  db->Exec("CREATE TABLE fallidos (bd TEXT NOT NULL, guid TEXT NOT NULL, t INTEGER NOT NULL, nota INTEGER NOT NULL, "
           "PRIMARY KEY (bd, guid))");
  db->Exec("CREATE INDEX fallidos_edad ON fallidos (t, nota)");
  db->Exec("CREATE TABLE partes (bd TEXT NOT NULL, factura INTEGER NOT NULL, serie INTEGER NOT NULL, numero INTEGER "
           "NOT NULL, dispositivo TEXT NOT NULL, t INTEGER NOT NULL, nota INTEGER NOT NULL, PRIMARY KEY (bd, factura, "
           "serie, numero))");
  db->Exec("CREATE INDEX partes_edad ON partes (t, nota)");
  db->Exec("CREATE TABLE cocinas (bd TEXT NOT NULL, numero INTEGER NOT NULL, serie INTEGER NOT NULL, localizador "
           "TEXT NOT NULL, tipo TEXT NOT NULL, t INTEGER NOT NULL, nota INTEGER NOT NULL, PRIMARY KEY (bd, numero, "
           "serie))");
  db->Exec("PRAGMA user_version = 1");
}

// The notes that live with their table, each put for a table (i its note's number) and read back
// ("" when not on record): a failed kitchen send (by the table's GUID), the device that collected a
// part (by the part's document) and the table a kitchen was last told. Some name no table when
// they are put (`porSaber`): the send in progress that is to park a new table, and the notes a
// store of version 1 holds (`version1` writes them there for table i, dated `t`); the start ties
// them to it (TRecuerdoMesas::AtarNotas).
struct NotaDeMesa {
  const char* nombre;
  std::function<void(TRecuerdoMesas&, int, const TMesaAparcada&)> poner;
  std::function<std::string(const TRecuerdoMesas&, int)> leer;
  bool porSaber = false;
  std::function<void(sqlite::Database&, int, long long t)> version1 = {};
};

std::vector<NotaDeMesa> NotasDeMesa() {
  const auto guid = [](int i) { return TMesaGUID{"casa.fdb", "g" + std::to_string(i)}; };
  const auto documento = [](int i) { return TDocumentoFinal{"casa.fdb", false, 1, i}; };
  const auto fallido = [=](const TRecuerdoMesas& r, int i) {
    return r.EnvioFallido(guid(i)) ? std::string("fallido") : std::string();
  };
  const auto cobrador = [=](const TRecuerdoMesas& r, int i) { return r.CobradorDeParte(documento(i)).value_or(""); };
  const auto nada = [](TRecuerdoMesas&, int, const TMesaAparcada&) {};
  return {
      {"envío fallido", [=](TRecuerdoMesas& r, int i, const TMesaAparcada& m) { r.AnotarEnvio(guid(i), true, m); },
       fallido},
      {"envío en curso",
       [=](TRecuerdoMesas& r, int i, const TMesaAparcada& m) { (void)r.EnvioEnCursoPrevio(guid(i), m, {}); },
       fallido},
      {"parte", [=](TRecuerdoMesas& r, int i, const TMesaAparcada& m) { r.AnotarParte(documento(i), "tab1", m); },
       cobrador},
      {"parte previa",
       [=](TRecuerdoMesas& r, int i, const TMesaAparcada& m) { (void)r.PartePrevia(documento(i), "tab1", m, {}); },
       cobrador},
      {"mesa en cocina",
       [](TRecuerdoMesas& r, int, const TMesaAparcada& m) { (void)r.CocinaPrevia(m, {"M", "M"}, {}); },
       [](const TRecuerdoMesas& r, int i) {
         const auto c = r.Cocina({"casa.fdb", i, 1});
         return c ? c->localizador : std::string();
       }},
      // A kill after the send committed the new table and before it said how it ended.
      {"envío en curso de una mesa nueva",
       [=](TRecuerdoMesas& r, int i, const TMesaAparcada&) {
         (void)r.EnvioEnCursoPrevio(guid(i), {"casa.fdb", 0, 0}, {});
       },
       fallido, true},
      {"envío fallido de la versión 1", nada, fallido, true,
       [](sqlite::Database& db, int i, long long t) {
         db.Exec("INSERT INTO fallidos VALUES ('casa.fdb', 'g" + std::to_string(i) + "', " + std::to_string(t) + ", " +
                 std::to_string(i) + ")");
       }},
      {"parte de la versión 1", nada, cobrador, true,
       [](sqlite::Database& db, int i, long long t) {
         db.Exec("INSERT INTO partes VALUES ('casa.fdb', 0, 1, " + std::to_string(i) + ", 'tab1', " +
                 std::to_string(t) + ", " + std::to_string(i) + ")");
       }},
  };
}

// The number of the table a note whose table is not known yet was put for (NotasDeMesa's i).
int NumeroDeNota(const TRecuerdoMesas::NotaPorAtar& n) {
  return n.lista == TRecuerdoMesas::kFallidos ? std::stoi(n.envio.guid.substr(1)) : n.documento.numero;
}

// A table open all day: what each device saw of it, its failed kitchen send, the devices that
// collected its parts and the table its kitchen was last told live as long as the table is
// parked, however old; once it leaves, what the devices saw goes and the rest live their twelve
// hours more. A note of a table no device has a view of lives twelve hours. A note whose table is
// not known yet (a store of version 1 brought to this one, a send of a new table cut off before
// it said how it ended) is kept however old until the start ties it by what the till says: to its
// table still parked, or to none (its table parked nowhere), from when on it lives twelve hours.
// A duty of a collection is kept until done.
TEST(RecuerdoMesas, ANoteLivesAsLongAsItsTable) {
  for (const NotaDeMesa& n : NotasDeMesa()) {
    SCOPED_TRACE(n.nombre);
    TempFolder carpeta;
    RelojMano reloj;
    if (n.version1) {
      AlmacenDeVersion1(carpeta.path());
      auto db = sqlite::Database::Open((carpeta.path() / "mesas.db").string());
      for (int i : {7, 8}) n.version1(*db, i, MsDe(reloj.ahora));
    }
    Abierto r(carpeta.path(), reloj);
    EXPECT_EQ(r.Avisos(), "");
    // Each note's number is its table's, so that the kitchen's table is read by it too.
    const TMesaAparcada mesa{"casa.fdb", 7, 1}, otra{"casa.fdb", 8, 1};
    r->AnotarVista({mesa, "tab1"}, "v1");
    n.poner(*r.r, 7, mesa);
    n.poner(*r.r, 8, otra);
    (void)r->CobroPendientePrevio({"casa.fdb", false, 1, 9}, {true, true, ""}, {});
    // Note i is read twelve hours less a millisecond from now, and no longer at twelve (the view
    // of `barre` written at each step sweeps what is past its time).
    const auto DoceHoras = [&](int i, const TVistaMesa& barre, const std::string& desde) {
      reloj.ahora += std::chrono::hours(12) - std::chrono::milliseconds(1);
      r->AnotarVista(barre, "v");
      EXPECT_NE(n.leer(*r.r, i), "") << "within twelve hours of " << desde;
      reloj.ahora += std::chrono::milliseconds(1);
      r->AnotarVista(barre, "v");
      EXPECT_EQ(n.leer(*r.r, i), "") << "twelve hours after " << desde;
    };
    reloj.ahora += std::chrono::hours(30);
    r->AnotarVista({mesa, "tab2"}, "v2");  // sweeps what is past its time
    EXPECT_EQ(r->Vista({mesa, "tab1"}).value_or(""), "v1");
    EXPECT_NE(n.leer(*r.r, 7), "") << "its table is still parked";
    EXPECT_EQ(r->CobrosPendientes().size(), 1u);
    if (!n.porSaber) {
      EXPECT_EQ(n.leer(*r.r, 8), "") << "a table no device has a view of is not known to be parked";
      EXPECT_TRUE(r->NotasPorAtar().empty());
    } else {
      EXPECT_NE(n.leer(*r.r, 8), "") << "its table not known yet";
      // The start ties them as the till says: 7 still parked, 8's GUID parked nowhere.
      std::vector<std::pair<TRecuerdoMesas::NotaPorAtar, TMesaAparcada>> atar;
      for (const auto& nota : r->NotasPorAtar())
        atar.emplace_back(nota, NumeroDeNota(nota) == 7 ? mesa : TMesaAparcada{"casa.fdb", 0, 0});
      EXPECT_EQ(atar.size(), 2u);
      r->AtarNotas(atar);
      EXPECT_TRUE(r->NotasPorAtar().empty());
      DoceHoras(8, {mesa, "tab2"}, "the tie, tied to no table");
      EXPECT_NE(n.leer(*r.r, 7), "") << "tied to its table, still parked";
    }
    r->OlvidarVistas(mesa);
    EXPECT_FALSE(r->Vista({mesa, "tab2"}));
    DoceHoras(7, {otra, "tab1"}, "the table's exit");
    EXPECT_EQ(r->CobrosPendientes().size(), 1u) << "a duty still due never expires";
  }
}

// Past the bound, the notes of tables that left go first, oldest first, and those of tables still
// parked only when no other is left; the note just put always stays.
TEST(RecuerdoMesas, PastTheBoundTheNotesOfTablesThatLeftGoFirst) {
  for (const NotaDeMesa& n : NotasDeMesa()) {
    if (n.porSaber) continue;
    SCOPED_TRACE(n.nombre);
    TempFolder carpeta;
    RelojMano reloj;
    Abierto r(carpeta.path(), reloj, 3);
    const auto mesa = [](int i) { return TMesaAparcada{"casa.fdb", i, 1}; };
    // Tables 1, 4 and 5 parked; 2, 3 and 6 left (no view on record).
    for (int i : {1, 4, 5}) r->AnotarVista({mesa(i), "tab1"}, "v");
    const auto poner = [&](int i) {
      n.poner(*r.r, i, mesa(i));
      reloj.ahora += std::chrono::seconds(1);
    };
    for (int i = 1; i <= 4; ++i) poner(i);
    const auto quedan = [&] {
      std::string texto;
      for (int i = 1; i <= 6; ++i) texto += n.leer(*r.r, i).empty() ? "-" : std::to_string(i);
      return texto;
    };
    EXPECT_EQ(quedan(), "1-34--") << "the oldest of the tables that left";
    poner(5);
    EXPECT_EQ(quedan(), "1--45-") << "the next table that left";
    poner(6);
    EXPECT_EQ(quedan(), "---456") << "the note just put stays: the oldest of a table still parked goes";
  }
}

// A hold taken again by its holder is written again only after kRefrescoRetencion, and is in
// force for the hold's time from when it was last taken in this run, by the clock handed in; a
// hold read after a restart counts from when it was last written.
TEST(RecuerdoMesas, AHoldIsRefreshedAndEndsByTheClockHandedIn) {
  TempFolder carpeta;
  RelojMano reloj;
  const Reloj::time_point inicio = reloj.ahora;
  struct Paso {
    std::chrono::seconds tras;   // since the start
    bool tomar;                  // the holder takes the table again then
    bool enVigor;                // a hold of ten minutes is in force then
    std::chrono::seconds desde;  // the hold's time in this run
  };
  const std::vector<Paso> pasos = {
      {std::chrono::seconds(0), true, true, std::chrono::seconds(0)},
      {std::chrono::seconds(30), true, true, std::chrono::seconds(30)},
      {std::chrono::seconds(599), false, true, std::chrono::seconds(30)},
      {std::chrono::seconds(629), false, true, std::chrono::seconds(30)},
      {std::chrono::seconds(630), false, false, std::chrono::seconds(30)},
      {std::chrono::seconds(640), true, true, std::chrono::seconds(640)},
  };
  {
    Abierto r(carpeta.path(), reloj);
    TBloqueosAparcados bloqueos(nullptr, r.r.get());
    bloqueos.SetDuracion(std::chrono::minutes(10));
    for (const Paso& paso : pasos) {
      SCOPED_TRACE(paso.tras.count());
      reloj.ahora = inicio + paso.tras;
      if (paso.tomar) bloqueos.Retener("casa.fdb", 7, 1, {"s1", "luis", "tab1"});
      EXPECT_EQ(bloqueos.EnVigor("casa.fdb", 7, 1).has_value(), paso.enVigor);
      ASSERT_TRUE(r->Retencion({"casa.fdb", 7, 1}));
      EXPECT_EQ(r->Retencion({"casa.fdb", 7, 1})->desde, inicio + paso.desde);
    }
  }
  // The take at 30 s was not written (the same holder within a minute); the one at 640 s was.
  Abierto r(carpeta.path(), reloj);
  ASSERT_TRUE(r->Retencion({"casa.fdb", 7, 1}));
  EXPECT_EQ(r->Retencion({"casa.fdb", 7, 1})->desde, inicio + std::chrono::seconds(640));
  EXPECT_TRUE(r->Retencion({"casa.fdb", 7, 1})->deAntes);
}

// What an earlier version kept in mesas.dat is read once into the store and the file removed,
// with the temporaries its writer left when killed; an entry dated in the future (a clock that
// went back across the restart) is taken as made at the start, so that a hold does not last for
// as long as the clock went back.
TEST(RecuerdoMesas, AnEarlierVersionsFileIsReadOnceIntoTheStore) {
  TempFolder carpeta;
  RelojMano reloj;
  const long long ahora = MsDe(reloj.ahora);
  std::ofstream(carpeta.path() / "mesas.dat")
      << R"({"retenidas":[{"bd":"casa.fdb","n":7,"s":1,"login":"luis","dispositivo":"tab3","t":)" << ahora + 5 * 3600000
      << R"(}],"salidas":[{"bd":"casa.fdb","n":9,"s":1,"guid":"g9","agrupada":1,"destino_n":8,"destino_s":1,"localizador":"M02","t":)"
      << ahora - 1000 << R"(}],"fallidos":[{"bd":"casa.fdb","guid":"g8","t":)" << ahora - 13 * 3600000
      << R"(},{"bd":"casa.fdb","guid":"g10","t":)" << ahora
      << R"(}],"partes":[{"bd":"casa.fdb","factura":1,"s":1,"n":5,"dispositivo":"tab1","t":)" << ahora << "}]}";
  std::ofstream(carpeta.path() / "mesas.dat.Ab12Cd") << "{";
  std::ofstream(carpeta.path() / "mesas.dat.guardar") << "not a temporary";
  {
    Abierto r(carpeta.path(), reloj);
    EXPECT_EQ(r.Avisos(), "");
    EXPECT_FALSE(fs::exists(carpeta.path() / "mesas.dat"));
    EXPECT_FALSE(fs::exists(carpeta.path() / "mesas.dat.Ab12Cd"));
    EXPECT_TRUE(fs::exists(carpeta.path() / "mesas.dat.guardar"));
    ASSERT_TRUE(r->Retencion({"casa.fdb", 7, 1}));
    EXPECT_EQ(r->Retencion({"casa.fdb", 7, 1})->desde, reloj.ahora) << "a time in the future is taken as now";
    ASSERT_TRUE(r->SalidaPorGUID({"casa.fdb", "g9"}));
    EXPECT_EQ(r->SalidaPorGUID({"casa.fdb", "g9"})->localizador, "M02");
    EXPECT_FALSE(r->EnvioFallido({"casa.fdb", "g8"})) << "older than twelve hours";
    EXPECT_TRUE(r->EnvioFallido({"casa.fdb", "g10"}));
    EXPECT_EQ(r->CobradorDeParte({"casa.fdb", true, 1, 5}), "tab1");
  }
  // Read once: a file of the same name made later is read again, but what the store holds stays.
  Abierto r(carpeta.path(), reloj);
  EXPECT_TRUE(r->EnvioFallido({"casa.fdb", "g10"}));
}

// A link at the earlier version's name is never read through: it is put aside, the file it names
// is left as it was, and the notes go to the store.
TEST(RecuerdoMesas, ALinkAtTheEarlierFilesNameIsNeitherReadNorWrittenThrough) {
  TempFolder carpeta;
  RelojMano reloj;
  const auto fichero = carpeta.path() / "mesas.dat";
  const auto ajeno = carpeta.path() / "ajeno";
  const std::string contenido =
      R"({"fallidos":[{"bd":"casa.fdb","guid":"g1","t":)" + std::to_string(MsDe(reloj.ahora)) + "}]}";
  std::ofstream(ajeno) << contenido;
  fs::create_symlink(ajeno, fichero);
  Abierto r(carpeta.path(), reloj);
  EXPECT_EQ(r.avisos.size(), 1u) << r.Avisos();
  EXPECT_FALSE(r->EnvioFallido({"casa.fdb", "g1"}));
  r->AnotarEnvio({"casa.fdb", "g2"}, true, {});
  EXPECT_TRUE(r->EnvioFallido({"casa.fdb", "g2"}));
  EXPECT_FALSE(fs::is_symlink(fichero));
  EXPECT_TRUE(fs::is_symlink(carpeta.path() / "mesas.dat.dañado-1"));
  EXPECT_EQ(LeerBytes(ajeno), contenido);
}

// A store this version cannot use (no database, a truncated one, another version's, tables
// without this version's columns) is put aside for a look (never overwritten) and a new one made,
// which takes notes, and the log says the notes it kept are not read; an empty one is taken as a
// new store and the log says its notes are gone. One made before versions were kept, with this
// version's tables, is kept whole and carries the version from then on.
TEST(RecuerdoMesas, AStoreThisVersionCannotUseIsKeptAsideAndANewOneMade) {
  struct Caso {
    const char* nombre;
    std::function<void(const fs::path&)> preparar;
    const char* aviso;  // what the log says; empty when nothing
    bool aparte;        // put aside
  };
  RelojMano reloj;
  const auto conNotas = [&](const fs::path& f) {
    Abierto r(f.parent_path(), reloj);
    for (int i = 0; i < 200; ++i) r->AnotarParte({"casa.fdb", false, 1, i}, std::string(200, 'p'), {});
  };
  const auto sobre = [](const fs::path& f, const std::string& sql) {
    auto db = sqlite::Database::Open(f.string());
    db->Exec(sql);
  };
  const std::vector<Caso> casos = {
      {"no es una base de datos",
       [](const fs::path& f) { std::ofstream(f, std::ios::binary) << std::string(8192, 'x'); }, "está dañado", true},
      {"cortada por la mitad",
       [&](const fs::path& f) {
         conNotas(f);
         fs::resize_file(f, fs::file_size(f) / 2);
       },
       "está dañado", true},
      {"de una versión posterior",
       [&](const fs::path& f) {
         conNotas(f);
         sobre(f, "PRAGMA user_version = " + std::to_string(TRecuerdoMesas::kVersionAlmacen + 1));
       },
       "es de otra versión", true},
      {"con una tabla sin una columna de esta versión",
       [&](const fs::path& f) {
         sobre(f, "CREATE TABLE partes (bd TEXT NOT NULL, factura INTEGER NOT NULL, serie INTEGER NOT NULL, "
                  "numero INTEGER NOT NULL, t INTEGER NOT NULL, nota INTEGER NOT NULL)");
       },
       "le falta la columna dispositivo", true},
      {"vacío", [](const fs::path& f) { std::ofstream(f, std::ios::binary).flush(); }, "se han perdido", false},
      {"hecho antes de guardar su versión",
       [&](const fs::path& f) {
         conNotas(f);
         sobre(f, "PRAGMA user_version = 0");
       },
       "", false},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    TempFolder carpeta;
    const auto almacen = carpeta.path() / "mesas.db";
    caso.preparar(almacen);
    const std::string antes = LeerBytes(almacen);
    {
      Abierto r(carpeta.path(), reloj);
      if (*caso.aviso) {
        EXPECT_NE(r.Avisos().find(caso.aviso), std::string::npos) << r.Avisos();
      } else {
        EXPECT_EQ(r.Avisos(), "");
      }
      EXPECT_EQ(fs::exists(carpeta.path() / "mesas.db.dañado-1"), caso.aparte);
      if (caso.aparte) {
        EXPECT_NE(r.Avisos().find("mesas.db.dañado-1"), std::string::npos) << r.Avisos();
        EXPECT_NE(r.Avisos().find("no se leen"), std::string::npos) << r.Avisos();
        EXPECT_TRUE(LeerBytes(carpeta.path() / "mesas.db.dañado-1") == antes) << "put aside as it was";
      }
      if (!*caso.aviso) {
        EXPECT_EQ(r->CobradorDeParte({"casa.fdb", false, 1, 7}), std::string(200, 'p')) << "kept";
      }
      r->AnotarParte({"casa.fdb", false, 1, 1000}, "tab1", {});
      EXPECT_EQ(r->CobradorDeParte({"casa.fdb", false, 1, 1000}), "tab1");
    }
    auto db = sqlite::Database::Open(almacen.string());
    auto& version = db->Prepared("PRAGMA user_version");
    ASSERT_TRUE(version.Step());
    EXPECT_EQ(version.Integer(0), TRecuerdoMesas::kVersionAlmacen) << "the store carries its version";
  }
}

// A store of the version before (its failed sends and parts tied to no table) is brought to this
// version in place when the service is upgraded: nothing is put aside, no note is lost, those
// tied to no table are kept however old until the start ties them (their table not known yet),
// and the new notes are tied to their table.
TEST(RecuerdoMesas, AStoreOfTheVersionBeforeIsBroughtToThisOneWithItsNotes) {
  TempFolder carpeta;
  RelojMano reloj;
  const std::string t = std::to_string(MsDe(reloj.ahora));
  AlmacenDeVersion1(carpeta.path());
  {
    auto db = sqlite::Database::Open((carpeta.path() / "mesas.db").string());
    db->Exec("INSERT INTO fallidos VALUES ('casa.fdb', 'g8', " + t + ", 1)");
    db->Exec("INSERT INTO partes VALUES ('casa.fdb', 0, 1, 5, 'tab1', " + t + ", 2)");
    db->Exec("INSERT INTO cocinas VALUES ('casa.fdb', 7, 1, 'M07', 'M', " + t + ", 3)");
  }
  const TMesaAparcada mesa{"casa.fdb", 7, 1};
  {
    Abierto r(carpeta.path(), reloj);
    EXPECT_EQ(r.Avisos(), "");
    EXPECT_FALSE(fs::exists(carpeta.path() / "mesas.db.dañado-1"));
    EXPECT_TRUE(r->EnvioFallido({"casa.fdb", "g8"}));
    EXPECT_EQ(r->CobradorDeParte({"casa.fdb", false, 1, 5}), "tab1");
    ASSERT_TRUE(r->Cocina(mesa));
    EXPECT_EQ(r->Cocina(mesa)->localizador, "M07");
    EXPECT_EQ(r->Cuentas()[TRecuerdoMesas::kPartes], 1u);
    // The new notes, tied to a table still parked.
    r->AnotarVista({mesa, "tab1"}, "v");
    r->AnotarEnvio({"casa.fdb", "g9"}, true, mesa);
    r->AnotarParte({"casa.fdb", false, 1, 6}, "tab2", mesa);
  }
  {
    auto db = sqlite::Database::Open((carpeta.path() / "mesas.db").string());
    auto& version = db->Prepared("PRAGMA user_version");
    ASSERT_TRUE(version.Step());
    EXPECT_EQ(version.Integer(0), TRecuerdoMesas::kVersionAlmacen);
    EXPECT_EQ(TRecuerdoMesas::kVersionAlmacen, 2);
  }
  reloj.ahora += std::chrono::hours(12);
  Abierto r(carpeta.path(), reloj);
  EXPECT_EQ(r.Avisos(), "");
  r->AnotarVista({mesa, "tab2"}, "v");  // sweeps what is past its time
  EXPECT_TRUE(r->EnvioFallido({"casa.fdb", "g8"})) << "its table not known yet";
  EXPECT_EQ(r->CobradorDeParte({"casa.fdb", false, 1, 5}), "tab1");
  const auto porAtar = r->NotasPorAtar();
  ASSERT_EQ(porAtar.size(), 2u);
  EXPECT_EQ(porAtar[0].lista, TRecuerdoMesas::kFallidos);
  EXPECT_EQ(porAtar[0].envio.guid, "g8");
  EXPECT_EQ(porAtar[1].lista, TRecuerdoMesas::kPartes);
  EXPECT_EQ(porAtar[1].documento.numero, 5);
  EXPECT_TRUE(r->Cocina(mesa)) << "its table still parked";
  EXPECT_TRUE(r->EnvioFallido({"casa.fdb", "g9"}));
  EXPECT_EQ(r->CobradorDeParte({"casa.fdb", false, 1, 6}), "tab2");
}

// At the start, each note whose table is not known yet is tied by what the till says of the table
// it names: a failed send by its GUID, a part by its document's GUID, each to the parked ticket
// of that GUID (which lives while a device's view of it is on record); a GUID parked nowhere, a
// document not stored or stored without GUID name no table, and the note lives twelve hours from
// the tie. The notes of a database that cannot be read stay as they are, said in the log, for a
// later start.
TEST(NotasPorAtar, TheStartTiesEachNoteToItsTableAsTheTillSaysIt) {
  testing_support::TestDatabase tdb{testing_support::Schema::Working};
  tdb.Exec(
      "INSERT INTO TICKET_APARCADO (TICKET_, SERIE_, ID) VALUES (31, 1, 'g31');"
      "INSERT INTO TICKET_APARCADO (TICKET_, SERIE_, ID) VALUES (32, 1, 'gp');"
      "INSERT INTO TICKET (TICKET_, SERIE_, ID) VALUES (41, 1, 'gp');"
      "INSERT INTO TICKET (TICKET_, SERIE_, ID) VALUES (42, 1, 'gx');"
      "INSERT INTO TICKET (TICKET_, SERIE_) VALUES (43, 1);"
      "INSERT INTO FACTURA (FACTURA_, SERIE_, ID) VALUES (44, 1, 'gp');");
  TempFolder carpeta;
  RelojMano reloj;
  AlmacenDeVersion1(carpeta.path());
  struct Caso {
    const char* nota;
    std::string insert;  // the note as version 1 kept it
    std::function<bool(const TRecuerdoMesas&)> hay;
    bool conSuMesa;  // tied to a table still parked: read twelve hours after the tie
  };
  const auto fallido = [](const char* bd, const char* guid) {
    return [=](const TRecuerdoMesas& r) { return r.EnvioFallido({bd, guid}); };
  };
  const auto parte = [](bool factura, int numero) {
    return [=](const TRecuerdoMesas& r) { return r.CobradorDeParte({"casa.fdb", factura, 1, numero}).has_value(); };
  };
  const std::string t = std::to_string(MsDe(reloj.ahora));
  const std::vector<Caso> casos = {
      {"a send of a table still parked", "fallidos VALUES ('casa.fdb', 'g31', " + t + ", 1)",
       fallido("casa.fdb", "g31"), true},
      {"a send whose table is parked nowhere", "fallidos VALUES ('casa.fdb', 'g99', " + t + ", 2)",
       fallido("casa.fdb", "g99"), false},
      {"a part of a table still parked", "partes VALUES ('casa.fdb', 0, 1, 41, 'tab1', " + t + ", 3)",
       parte(false, 41), true},
      {"an invoiced part of a table still parked", "partes VALUES ('casa.fdb', 1, 1, 44, 'tab1', " + t + ", 4)",
       parte(true, 44), true},
      {"the collection of a table that left", "partes VALUES ('casa.fdb', 0, 1, 42, 'tab1', " + t + ", 5)",
       parte(false, 42), false},
      {"a document without GUID", "partes VALUES ('casa.fdb', 0, 1, 43, 'tab1', " + t + ", 6)", parte(false, 43),
       false},
      {"a collection never committed", "partes VALUES ('casa.fdb', 0, 1, 45, 'tab1', " + t + ", 7)",
       parte(false, 45), false},
  };
  {
    auto db = sqlite::Database::Open((carpeta.path() / "mesas.db").string());
    for (const Caso& c : casos) db->Exec("INSERT INTO " + c.insert);
    db->Exec("INSERT INTO fallidos VALUES ('otra.fdb', 'g31', " + t + ", 8)");
  }
  Abierto r(carpeta.path(), reloj);
  for (int numero : {31, 32}) r->AnotarVista({{"casa.fdb", numero, 1}, "tab1"}, "v");
  reloj.ahora += std::chrono::hours(30);
  std::vector<std::string> avisos;
  notas_por_atar::Atar(
      *r.r,
      [&](const std::string& bd) -> std::unique_ptr<db::Database> {
        if (bd != "casa.fdb") throw std::runtime_error("no se encuentra " + bd);
        return tdb.AttachAgain();
      },
      [&](const std::string& texto) { avisos.push_back(texto); });
  ASSERT_EQ(avisos.size(), 1u);
  EXPECT_NE(avisos[0].find("No se han podido atar a sus mesas las notas de otra.fdb: no se encuentra otra.fdb"),
            std::string::npos)
      << avisos[0];
  const auto porAtar = r->NotasPorAtar();
  ASSERT_EQ(porAtar.size(), 1u) << "the database that could not be read";
  EXPECT_EQ(porAtar[0].envio.bd, "otra.fdb");
  for (const Caso& c : casos) EXPECT_TRUE(c.hay(*r.r)) << c.nota << ": within twelve hours of the tie";
  reloj.ahora += std::chrono::hours(12);
  r->AnotarVista({{"casa.fdb", 31, 1}, "tab2"}, "v");  // sweeps what is past its time
  for (const Caso& c : casos) EXPECT_EQ(c.hay(*r.r), c.conSuMesa) << c.nota << ": twelve hours after the tie";
  EXPECT_TRUE(r->EnvioFallido({"otra.fdb", "g31"})) << "its table still not known";
}

// A journal removed while the service runs (or replaced by a link) is noticed at the next note,
// which moves it whole into the store and starts a journal of the folder's own, and the log says
// what became of it; with no note after it, the checkpointer's look notices it and moves it: a
// service killed afterwards has lost no note it acknowledged, and no table the opening made.
TEST(RecuerdoMesas, AJournalRemovedWhileTheServiceRunsLosesNoNote) {
  struct Caso {
    const char* escena;
    int notas;
    const char* dicho;  // what the killed service said of its journal
  };
  for (const Caso& c : {Caso{"diario-borrado", 20, "mesas.db-wal se ha borrado mientras el servicio lo usaba"},
                        Caso{"diario-enlazado", 20,
                             "mesas.db-wal se ha sustituido por un enlace mientras el servicio lo usaba"},
                        Caso{"diario-sin-nota", 10,
                             "mesas.db-wal se ha borrado mientras el servicio lo usaba: lo que guardaba se ha "
                             "pasado al almacén."},
                        Caso{"diario-al-abrir", 0, ""}}) {
    SCOPED_TRACE(c.escena);
    TempFolder carpeta;
    RelojMano reloj;
    const std::string salida = EnOtroProceso(carpeta.path(), reloj, c.escena);
    EXPECT_NE(salida.find("anotadas " + std::to_string(c.notas)), std::string::npos) << salida;
    EXPECT_NE(salida.find(c.dicho), std::string::npos) << salida;
    {
      // What the kill left holds the store's tables at this version, whatever became of the journal.
      auto db = sqlite::Database::Open((carpeta.path() / TRecuerdoMesas::kAlmacen).string());
      auto& tablas = db->Prepared("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'partes'");
      ASSERT_TRUE(tablas.Step());
      EXPECT_EQ(tablas.Integer(0), 1) << "the tables the opening made were lost with the journal";
      tablas.Reset();
      auto& version = db->Prepared("PRAGMA user_version");
      ASSERT_TRUE(version.Step());
      EXPECT_NE(version.Integer(0), 0);
      version.Reset();
    }
    Abierto r(carpeta.path(), reloj);
    EXPECT_EQ(r.Avisos(), "");
    for (int i = 0; i < c.notas; ++i)
      EXPECT_EQ(r->CobradorDeParte({"casa.fdb", false, 1, i}), "tab" + std::to_string(i)) << "note " << i;
  }
}

// The store of a process that does not hold the data folder answers nothing from memory: every
// note and every read is refused, a hold included, and nothing it was asked is kept.
TEST(RecuerdoMesas, AStoreWithoutTheDataFolderAnswersNothingFromMemory) {
  const auto r = TRecuerdoMesas::SinAlmacen("sin carpeta");
  const TMesaAparcada mesa{"casa.fdb", 7, 1};
  EXPECT_THROW(r->AnotarParte({"casa.fdb", false, 1, 1}, "tab1", mesa), ENotaNoAnotada);
  EXPECT_THROW(r->CobradorDeParte({"casa.fdb", false, 1, 1}), ENotaNoAnotada);
  EXPECT_THROW(r->Retener(mesa, {"s1", "luis", "tab1"}, std::chrono::minutes(30)), ENotaNoAnotada);
  EXPECT_THROW(r->Retencion(mesa), ENotaNoAnotada);
  EXPECT_THROW(r->AnotarVista({mesa, "tab1"}, "v"), ENotaNoAnotada);
  EXPECT_THROW(r->EnvioFallido({"casa.fdb", "g7"}), ENotaNoAnotada);
  EXPECT_THROW(r->CobrosPendientes(), ENotaNoAnotada);
}

// The store's doors as a state machine against a model map: the parts collected by device, put
// for no table or for table 7, confirmed, taken back, expired by the clock and read again after
// a reopen (a note left pending at a reopen is a service killed before its commit: it stays);
// table 7 parked (a device's view of it noted) and leaving; the store starting as one of version 1
// with parts whose table is not known yet, each tied by the start to table 7 or to none.
struct ModeloNotas {
  static constexpr int kSinMesa = 0, kMesa = 7;
  struct Entrada {
    std::string dispositivo;
    long long t;
    int nota;
    int mesa;  // kSinMesa, kMesa, or TRecuerdoMesas::kMesaPorSaber
  };
  struct Pendiente {
    int numero;
    int nota;
    std::optional<Entrada> antes;
  };
  std::map<int, Entrada> partes;
  std::vector<Pendiente> pendientes;
  long long ahora = 0;
  int notas = 0;
  bool aparcada = false;  // table 7

  // The note lives by its table: not known yet, or table 7 while parked.
  bool PorSuMesa(const Entrada& e) const {
    return e.mesa == TRecuerdoMesas::kMesaPorSaber || (e.mesa == kMesa && aparcada);
  }
  bool Legible(const Entrada& e) const { return PorSuMesa(e) || e.t > ahora - kDoceHorasModelo; }
  // What a write of the store sweeps first.
  void Barrer() {
    for (auto it = partes.begin(); it != partes.end();)
      it = !PorSuMesa(it->second) && it->second.t < ahora - kDoceHorasModelo ? partes.erase(it) : std::next(it);
  }
  static constexpr long long kDoceHorasModelo = 12LL * 3600 * 1000;
};

struct SistemaNotas {
  fs::path carpeta;
  RelojMano reloj;
  Reloj::time_point inicio = reloj.ahora;
  std::unique_ptr<Abierto> abierto;
  std::vector<TNotaDeCambio> pendientes;
  void Reabrir() {
    // Left pending in the store, they read as notes that stand.
    pendientes.clear();
    abierto.reset();
    abierto = std::make_unique<Abierto>(carpeta, reloj);
  }
};

const TMesaAparcada kMesaModelo{"casa.fdb", ModeloNotas::kMesa, 1};
TDocumentoFinal DocumentoModelo(int numero) { return {"casa.fdb", false, 1, numero}; }

void Comprobar(const ModeloNotas& m, SistemaNotas& s) {
  size_t porAtar = 0;
  for (int n = 1; n <= 3; ++n) {
    const auto it = m.partes.find(n);
    const std::string esperado = it != m.partes.end() && m.Legible(it->second) ? it->second.dispositivo : "-";
    RC_ASSERT(s.abierto->r->CobradorDeParte(DocumentoModelo(n)).value_or("-") == esperado);
    if (it != m.partes.end() && it->second.mesa == TRecuerdoMesas::kMesaPorSaber) ++porAtar;
  }
  RC_ASSERT(s.abierto->r->NotasPorAtar().size() == porAtar);
  RC_ASSERT(s.abierto->r->Cuentas()[TRecuerdoMesas::kPartes] == m.partes.size());
  RC_ASSERT(DiarioPasaEntero(s.carpeta));
}

// Runs a command's step on the system, then checks it against the model after the step.
template <class Paso>
void Comprobado(const rc::state::Command<ModeloNotas, SistemaNotas>& c, const ModeloNotas& m, SistemaNotas& s,
                Paso&& paso) {
  paso();
  ModeloNotas despues = m;
  c.apply(despues);
  Comprobar(despues, s);
}

struct Poner : rc::state::Command<ModeloNotas, SistemaNotas> {
  int numero = *rc::gen::inRange(1, 4);
  std::string dispositivo = *rc::gen::element<std::string>("tab1", "tab2", "tab3");
  int mesa = *rc::gen::element(ModeloNotas::kSinMesa, ModeloNotas::kMesa);
  void apply(ModeloNotas& m) const override {
    m.Barrer();
    std::optional<ModeloNotas::Entrada> antes;
    if (m.partes.count(numero)) antes = m.partes[numero];
    m.partes[numero] = {dispositivo, m.ahora, ++m.notas, mesa};
    m.pendientes.push_back({numero, m.notas, antes});
  }
  void run(const ModeloNotas& m, SistemaNotas& s) const override {
    Comprobado(*this, m, s, [&] {
      s.pendientes.push_back(s.abierto->r->PartePrevia(
          DocumentoModelo(numero), dispositivo, mesa == ModeloNotas::kMesa ? kMesaModelo : TMesaAparcada{}, kCambio));
    });
  }
  void show(std::ostream& os) const override {
    os << "Poner(" << numero << ", " << dispositivo << ", mesa " << mesa << ")";
  }
};

// Confirms (or takes back) the pending note at `cual`.
template <bool kConfirmar>
struct Resolver : rc::state::Command<ModeloNotas, SistemaNotas> {
  size_t cual;
  explicit Resolver(const ModeloNotas& m) {
    RC_PRE(!m.pendientes.empty());
    cual = *rc::gen::inRange<size_t>(0, m.pendientes.size());
  }
  void checkPreconditions(const ModeloNotas& m) const override { RC_PRE(cual < m.pendientes.size()); }
  void apply(ModeloNotas& m) const override {
    const ModeloNotas::Pendiente p = m.pendientes[cual];
    m.pendientes.erase(m.pendientes.begin() + static_cast<long>(cual));
    if (kConfirmar) return;
    const auto it = m.partes.find(p.numero);
    if (it == m.partes.end() || it->second.nota != p.nota) {
      // Another note was put over it since: that note stays, and were it taken back too, what comes
      // back is what this one replaced, as this one never stood.
      for (ModeloNotas::Pendiente& q : m.pendientes)
        if (q.numero == p.numero && q.antes && q.antes->nota == p.nota) q.antes = p.antes;
      return;
    }
    if (p.antes)
      it->second = *p.antes;
    else
      m.partes.erase(it);
  }
  void run(const ModeloNotas& m, SistemaNotas& s) const override {
    Comprobado(*this, m, s, [&] {
      s.pendientes[cual].Asentar(kConfirmar ? FinCambio::Hecho : FinCambio::NoHecho);
      s.pendientes.erase(s.pendientes.begin() + static_cast<long>(cual));
    });
  }
  void show(std::ostream& os) const override { os << (kConfirmar ? "Confirmar(" : "Retirar(") << cual << ")"; }
};

struct Pasar : rc::state::Command<ModeloNotas, SistemaNotas> {
  int horas = *rc::gen::inRange(1, 8);
  void apply(ModeloNotas& m) const override { m.ahora += horas * 3600LL * 1000; }
  void run(const ModeloNotas& m, SistemaNotas& s) const override {
    Comprobado(*this, m, s, [&] { s.reloj.ahora += std::chrono::hours(horas); });
  }
  void show(std::ostream& os) const override { os << "Pasar(" << horas << " h)"; }
};

struct Reabrir : rc::state::Command<ModeloNotas, SistemaNotas> {
  void apply(ModeloNotas& m) const override {
    m.pendientes.clear();
    for (auto& [n, e] : m.partes) e.t = std::min(e.t, m.ahora);
  }
  void run(const ModeloNotas& m, SistemaNotas& s) const override {
    Comprobado(*this, m, s, [&] { s.Reabrir(); });
  }
  void show(std::ostream& os) const override { os << "Reabrir"; }
};

// A device takes table 7: it is parked from then on (its view written, which sweeps first).
struct Aparcar : rc::state::Command<ModeloNotas, SistemaNotas> {
  void apply(ModeloNotas& m) const override {
    m.Barrer();
    m.aparcada = true;
  }
  void run(const ModeloNotas& m, SistemaNotas& s) const override {
    Comprobado(*this, m, s, [&] { s.abierto->r->AnotarVista({kMesaModelo, "tab1"}, "v"); });
  }
  void show(std::ostream& os) const override { os << "Aparcar"; }
};

// Table 7 leaves: the notes tied to it count their hours from now.
struct Salir : rc::state::Command<ModeloNotas, SistemaNotas> {
  void apply(ModeloNotas& m) const override {
    m.aparcada = false;
    for (auto& [n, e] : m.partes)
      if (e.mesa == ModeloNotas::kMesa) e.t = m.ahora;
  }
  void run(const ModeloNotas& m, SistemaNotas& s) const override {
    Comprobado(*this, m, s, [&] { s.abierto->r->OlvidarVistas(kMesaModelo); });
  }
  void show(std::ostream& os) const override { os << "Salir"; }
};

// The start ties the note of part `numero` as the till says: to table 7, or to none. A note
// whose table is known (put since) is left as it is.
struct Atar : rc::state::Command<ModeloNotas, SistemaNotas> {
  int numero = *rc::gen::inRange(1, 4);
  int mesa = *rc::gen::element(ModeloNotas::kSinMesa, ModeloNotas::kMesa);
  void apply(ModeloNotas& m) const override {
    const auto it = m.partes.find(numero);
    if (it == m.partes.end() || it->second.mesa != TRecuerdoMesas::kMesaPorSaber) return;
    it->second.mesa = mesa;
    it->second.t = m.ahora;
  }
  void run(const ModeloNotas& m, SistemaNotas& s) const override {
    Comprobado(*this, m, s, [&] {
      TRecuerdoMesas::NotaPorAtar nota;
      nota.lista = TRecuerdoMesas::kPartes;
      nota.documento = DocumentoModelo(numero);
      s.abierto->r->AtarNotas({{nota, mesa == ModeloNotas::kMesa ? kMesaModelo : TMesaAparcada{"casa.fdb", 0, 0}}});
    });
  }
  void show(std::ostream& os) const override { os << "Atar(" << numero << ", mesa " << mesa << ")"; }
};

TEST(RecuerdoMesas, TheStoresDoorsAgreeWithAModelMap) {
  // A fixed seed and bounded runs in the suite; RC_PARAMS gives longer ones. The parameters are
  // this test's own: the other generated tests of the program keep theirs.
  testing_support::ComprobarGenerado([] {
    TempFolder carpeta;
    SistemaNotas s;
    s.carpeta = carpeta.path();
    ModeloNotas inicial;
    inicial.ahora = MsDe(s.reloj.ahora);
    // Half the cases start from a store of version 1 holding some parts.
    if (*rc::gen::arbitrary<bool>()) {
      AlmacenDeVersion1(carpeta.path());
      auto db = sqlite::Database::Open((carpeta.path() / "mesas.db").string());
      for (int n = 1; n <= 3; ++n) {
        if (!*rc::gen::arbitrary<bool>()) continue;
        const std::string dispositivo = "tab" + std::to_string(n);
        db->Exec("INSERT INTO partes VALUES ('casa.fdb', 0, 1, " + std::to_string(n) + ", '" + dispositivo + "', " +
                 std::to_string(inicial.ahora) + ", " + std::to_string(n) + ")");
        inicial.partes[n] = {dispositivo, inicial.ahora, n, TRecuerdoMesas::kMesaPorSaber};
        inicial.notas = n;
      }
    }
    s.abierto = std::make_unique<Abierto>(carpeta.path(), s.reloj);
    rc::state::check(inicial, s,
                     rc::state::gen::execOneOfWithArgs<Poner, Resolver<true>, Resolver<false>, Pasar, Reabrir, Aparcar,
                                                       Salir, Atar>());
    s.pendientes.clear();
  }, testing_support::ParametrosFijos(40, 40, 88));
}

}  // namespace
