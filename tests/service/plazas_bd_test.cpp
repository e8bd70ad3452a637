#include "service/plazas_bd.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/state.h>

#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/memory_budget.h"
#include "platform/db/row_queue.h"
#include "platform/waits_behind.h"
#include "support/generado.h"
#include "support/hasta.h"
#include "support/test_database.h"

namespace {

// Waits, without a time assumption, until `condition` holds.
template <class F>
void Esperar(F condition) {
  while (!condition()) std::this_thread::yield();
}

// A new call of its own thread: it takes a place (waiting for one when none is free) and says so
// in `dentro`.
std::thread Nueva(TPlazasBD& plazas, std::atomic<bool>& dentro) {
  return std::thread([&plazas, &dentro] {
    TPlazasBD::Plaza p = plazas.Tomar();
    dentro = true;
  });
}

// A call of its own thread that takes a place and holds it until `salir`.
std::thread Ocupa(TPlazasBD& plazas, const std::atomic<bool>& salir) {
  return std::thread([&plazas, &salir] {
    TPlazasBD::Plaza p = plazas.Tomar();
    Esperar([&] { return salir.load(); });
  });
}

TEST(PlazasBD, ACallWaitsForAFreePlaceAndAContainerInsideAnotherTakesNone) {
  TPlazasBD plazas(1);
  std::atomic<bool> dentro{false};
  std::thread segunda;
  {
    TPlazasBD::Plaza primera = plazas.Tomar();
    {
      TPlazasBD::Plaza anidada = plazas.Tomar();  // the same call: no second place, no wait
      EXPECT_EQ(plazas.ocupadas(), 1);
    }
    EXPECT_EQ(plazas.ocupadas(), 1);
    segunda = std::thread([&] {
      TPlazasBD::Plaza p = plazas.Tomar();
      dentro = true;
    });
    Esperar([&] { return plazas.esperando() == 1; });
    EXPECT_FALSE(dentro.load());
  }
  segunda.join();
  EXPECT_TRUE(dentro.load());
  EXPECT_EQ(plazas.ocupadas(), 0);
  EXPECT_EQ(plazas.esperando(), 0);
}

// A call that gives its place back for a while lets a waiting call in, and when it takes a place
// again it waits like any other call.
TEST(PlazasBD, APlaceGivenBackLetsAnotherCallInAndIsTakenAgainWhenFree) {
  TPlazasBD plazas(1);
  TPlazasBD::Plaza propia = plazas.Tomar();
  EXPECT_TRUE(propia.Sola());
  {
    TPlazasBD::Plaza anidada = plazas.Tomar();
    EXPECT_FALSE(anidada.Sola());  // it took no place
    EXPECT_FALSE(propia.Sola());   // another holder on the thread counts on it
  }
  std::atomic<bool> dentro{false}, salir{false};
  propia.Devolver();
  std::thread otra([&] {
    TPlazasBD::Plaza p = plazas.Tomar();
    dentro = true;
    Esperar([&] { return salir.load(); });
  });
  Esperar([&] { return dentro.load(); });
  std::thread vuelta([&] { propia.Retomar(); });
  Esperar([&] { return plazas.esperando() == 1; });
  salir = true;
  otra.join();
  vuelta.join();
  EXPECT_EQ(plazas.ocupadas(), 1);
  EXPECT_EQ(plazas.esperando(), 0);
}

// A call that gave its place back (a print held back, a wait for a ticket's turn) comes back ahead
// of calls that have no place yet, and is not kept waiting by a place whose call waits behind
// another call of the service: that call may be waiting for the very one coming back.
TEST(PlazasBD, ACallComingBackGoesAheadOfNewCallsAndPastCallsHeldBehindAnother) {
  TPlazasBD plazas(1);
  TPlazasBD::Plaza propia = plazas.Tomar();
  propia.Devolver();
  std::atomic<bool> dentro{false}, retenida{false}, salir{false}, nueva{false}, vuelta{false};
  std::thread otra([&] {
    TPlazasBD::Plaza p = plazas.Tomar();
    dentro = true;
    Esperar([&] { return retenida.load() || salir.load(); });
    if (retenida) {
      const TPlazasBD::Retenida detras(plazas);
      Esperar([&] { return salir.load(); });
    }
  });
  Esperar([&] { return dentro.load(); });
  std::thread tercera = Nueva(plazas, nueva);
  Esperar([&] { return plazas.esperando() == 1; });
  std::thread volver([&] {
    propia.Retomar();
    vuelta = true;
  });
  Esperar([&] { return plazas.esperando() == 2; });
  // The holder of the one place now waits behind the call coming back, which goes in.
  retenida = true;
  Esperar([&] { return vuelta.load(); });
  volver.join();
  EXPECT_EQ(plazas.ocupadas(), 2);
  EXPECT_EQ(plazas.retenidas(), 1);
  EXPECT_FALSE(nueva.load());
  salir = true;
  otra.join();
  EXPECT_EQ(plazas.retenidas(), 0);
  EXPECT_FALSE(nueva.load());  // the place is the returned call's
  {
    TPlazasBD::Plaza suelta = std::move(propia);
  }
  tercera.join();
  EXPECT_TRUE(nueva.load());
  EXPECT_EQ(plazas.ocupadas(), 0);
}

// The same without a call held behind: of a new call and one coming back, both waiting when the
// place comes free, the one coming back takes it.
TEST(PlazasBD, WhenAPlaceComesFreeACallComingBackTakesItBeforeANewOne) {
  TPlazasBD plazas(1);
  TPlazasBD::Plaza propia = plazas.Tomar();
  propia.Devolver();
  std::atomic<bool> salir{false}, nueva{false}, vuelta{false};
  std::thread ocupa = Ocupa(plazas, salir);
  Esperar([&] { return plazas.ocupadas() == 1; });
  std::thread tercera = Nueva(plazas, nueva);
  Esperar([&] { return plazas.esperando() == 1; });
  std::thread volver([&] {
    propia.Retomar();
    vuelta = true;
  });
  Esperar([&] { return plazas.esperando() == 2; });
  salir = true;
  ocupa.join();
  Esperar([&] { return vuelta.load(); });
  volver.join();
  EXPECT_FALSE(nueva.load());
  {
    TPlazasBD::Plaza suelta = std::move(propia);
  }
  tercera.join();
  EXPECT_TRUE(nueva.load());
}

// A new call that holds a turn others wait for (the head of a row's queue, kept for it while it ran
// again) takes a place at once, past the bound and before the new calls that asked first: the
// calls behind that turn may hold every place while they wait on it.
TEST(PlazasBD, ANewCallHoldingATurnTakesItsPlaceAtOncePastTheBound) {
  TPlazasBD plazas(1);
  std::atomic<bool> salir{false}, sinTurno{false}, conTurno{false};
  std::thread ocupa = Ocupa(plazas, salir);
  Esperar([&] { return plazas.ocupadas() == 1; });
  std::thread primera = Nueva(plazas, sinTurno);
  Esperar([&] { return plazas.esperando() == 1; });
  {
    const behind::Turn turno;
    TPlazasBD::Plaza p = plazas.Tomar();
    EXPECT_EQ(plazas.ocupadas(), 2);
  }
  EXPECT_FALSE(sinTurno.load());
  EXPECT_EQ(plazas.esperando(), 1);
  salir = true;
  ocupa.join();
  primera.join();
  EXPECT_TRUE(sinTurno.load());
  EXPECT_EQ(plazas.ocupadas(), 0);
}

// A call that waits behind another call of the service (a ticket's turn, the memory for large
// documents) and cannot give its place back holds back no new call meanwhile.
TEST(PlazasBD, ThePlaceOfACallWaitingBehindAnotherHoldsBackNoOne) {
  TPlazasBD plazas(1);
  std::atomic<bool> nueva{false};
  TPlazasBD::Plaza propia = plazas.Tomar();
  {
    const TPlazasBD::Retenida detras(plazas);
    std::thread otra = Nueva(plazas, nueva);
    otra.join();
    EXPECT_TRUE(nueva.load());
  }
  EXPECT_EQ(plazas.retenidas(), 0);
  EXPECT_EQ(plazas.ocupadas(), 1);
}

// A place that comes free goes to the call that has waited longest: calls get their places in the
// order they asked for them, each handed over to one call alone, instead of every waiting call
// waking to race for it (on a busy evening a call could lose that race again and again).
TEST(PlazasBD, WaitingCallsGetTheirPlacesInTheOrderTheyAsked) {
  constexpr int kLlamadas = 8;
  TPlazasBD plazas(1);
  std::mutex m;
  std::vector<int> orden;
  std::vector<std::thread> llamadas;
  {
    TPlazasBD::Plaza primera = plazas.Tomar();
    for (int i = 0; i < kLlamadas; ++i) {
      llamadas.emplace_back([&, i] {
        TPlazasBD::Plaza p = plazas.Tomar();
        std::lock_guard lock(m);
        orden.push_back(i);
      });
      Esperar([&] { return plazas.esperando() == i + 1; });
    }
  }
  for (auto& t : llamadas) t.join();
  const std::vector<int> esperado = {0, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(orden, esperado);
  EXPECT_EQ(plazas.ocupadas(), 0);
  EXPECT_EQ(plazas.esperando(), 0);
}

// Every place is held by a call queued for one busy row (kitchen sends numbering in one series):
// a device's read, which touches no such row, still gets a place at once, and the queued calls
// keep their order on the row.
TEST(PlazasBD, AReaderGetsAPlaceWhileEveryPlaceHolderWaitsInARowQueue) {
  behind::SetHook(&TPlazasBD::EsperarDetrasDeOtra);
  testing_support::TestDatabase tdb;
  TPlazasBD plazas(2);
  std::atomic<bool> titularDentro{false}, soltar{false}, enCola{false}, servida{false}, lector{false};
  std::thread titular([&] {
    TPlazasBD::Plaza p = plazas.Tomar();
    auto propia = tdb.AttachAgain();
    db::Transaction tr(*propia);
    db::QueueForRow(tr, "SERIE 1");
    titularDentro = true;
    Esperar([&] { return soltar.load(); });
    tr.Commit();
  });
  Esperar([&] { return titularDentro.load(); });
  std::thread encolada([&] {
    TPlazasBD::Plaza p = plazas.Tomar();
    auto propia = tdb.AttachAgain();
    db::Transaction tr(*propia);
    enCola = true;
    db::QueueForRow(tr, "SERIE 1");
    servida = true;
    tr.Commit();
  });
  Esperar([&] { return enCola.load(); });
  std::thread lectura = Nueva(plazas, lector);
  // Bounded, so that a reader held behind the queue fails the test instead of hanging it.
  EXPECT_TRUE(testing_support::Hasta([&] { return lector.load(); }));
  EXPECT_FALSE(servida.load());
  soltar = true;
  titular.join();
  encolada.join();
  lectura.join();
  EXPECT_TRUE(servida.load());
  EXPECT_EQ(plazas.ocupadas(), 0);
  EXPECT_EQ(plazas.retenidas(), 0);
}

// Waits until `condition` holds, or gives up after some seconds and returns false: a test that
// would otherwise hang fails instead.
template <class F>
bool EsperarAcotado(F condition) {
  return testing_support::Hasta(condition);
}

// Attachments the calls of a test hold now.
std::atomic<int> gEnlaces{0};

// One call as the service's frame runs it: its memory share outlives its runs; each run takes its
// place and then its attachment, and a run that gives everything up to wait is run again once the
// wait is made. Returns how many times it ran again.
template <class Trabajo>
int LlamadaDelServicio(TPlazasBD& plazas, MemoryBudget& memoria, const testing_support::TestDatabase& tdb,
                       Trabajo trabajo) {
  const MemoryBudget::Call parte(memoria);
  behind::Rerun rerun;
  for (;;) {
    rerun.WaitNow();
    try {
      TPlazasBD::Plaza p = plazas.Tomar();
      auto enlace = tdb.AttachAgain();
      ++gEnlaces;
      struct Fin {
        ~Fin() { --gEnlaces; }
      } fin;
      db::Transaction tr(*enlace);
      trabajo(tr);
    } catch (const behind::WaitFirst&) {
    }
    if (!rerun.Asked()) return rerun.runs();
  }
}

// A call that holds the row "SERIE 1" until `soltar`, run as the service runs a call; returns once
// it holds the row.
std::thread TitularDeLaFila(TPlazasBD& plazas, MemoryBudget& memoria, const testing_support::TestDatabase& tdb,
                            const std::atomic<bool>& soltar) {
  std::atomic<bool> dentro{false};
  std::thread titular([&plazas, &memoria, &tdb, &soltar, &dentro] {
    LlamadaDelServicio(plazas, memoria, tdb, [&](db::Transaction& tr) {
      db::QueueForRow(tr, "SERIE 1");
      dentro = true;
      Esperar([&] { return soltar.load(); });
      tr.Commit();
    });
  });
  Esperar([&] { return dentro.load(); });
  return titular;
}

// Rows in LINEA_PRUEBA, the table the tests' calls write.
int LineasEscritas(testing_support::TestDatabase& tdb) {
  db::Transaction tr(tdb.database());
  db::Query cuenta(tr);
  cuenta.SetSql("SELECT COUNT(*) FROM LINEA_PRUEBA");
  cuenta.Open();
  return cuenta.Fields(0).AsInteger();
}

// A call that has to wait behind another (for the memory of a large document, a busy row's turn,
// or memory while it holds a turn others may wait for) gives up its place and attachment while it
// waits: the attachments stay bounded by the places whatever waits. What it wrote before the wait
// is undone and written again by its next run, which finds what it waited for its own. A row's
// waiter runs again once it is at the head of the row's queue, and waits there for the row with
// its attachment and its place uncounted, so that the row does not stand idle while it reads
// again; there is one such call per row.
TEST(PlazasBD, ACallThatWaitsBehindAnotherHoldsNeitherPlaceNorAttachmentAndRunsAgain) {
  behind::SetHook(&TPlazasBD::EsperarDetrasDeOtra);
  constexpr uint64_t kLimite = 64ull << 20;
  struct Caso {
    const char* que;
    // What the call in the way holds while the test looks (it runs with a place and an
    // attachment, as a call does), until `soltar`.
    void (*estorbo)(db::Transaction& tr, MemoryBudget& memoria);
    // What the waiting call asks after writing its line.
    void (*pide)(db::Transaction& tr, MemoryBudget& memoria);
    // It waits at the head of a row's queue, having run again.
    bool alFrente = false;
  };
  const Caso casos[] = {
      {"the memory for a large document",
       [](db::Transaction&, MemoryBudget& m) { m.Reserve(kLimite); },
       [](db::Transaction&, MemoryBudget& m) { m.Reserve(kLimite / 2); }},
      {"a busy row's turn",
       [](db::Transaction& tr, MemoryBudget&) { db::QueueForRow(tr, "SERIE 1"); },
       [](db::Transaction& tr, MemoryBudget&) { db::QueueForRow(tr, "SERIE 1"); }, true},
      {"memory, while holding a turn others may wait for",
       [](db::Transaction&, MemoryBudget& m) { m.Reserve(kLimite); },
       [](db::Transaction&, MemoryBudget& m) {
         const behind::Turn turno;
         m.Reserve(kLimite / 2);
       }},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    testing_support::TestDatabase tdb;
    tdb.Exec("CREATE TABLE LINEA_PRUEBA (N INTEGER);");
    MemoryBudget memoria;
    memoria.SetLimit(kLimite);
    TPlazasBD plazas(2);
    std::atomic<bool> dentro{false}, soltar{false}, otraDentro{false};
    std::atomic<int> empezadas{0};
    std::atomic<uint64_t> maximo{0};
    std::thread estorbo([&] {
      LlamadaDelServicio(plazas, memoria, tdb, [&](db::Transaction& tr) {
        c.estorbo(tr, memoria);
        dentro = true;
        Esperar([&] { return soltar.load(); });
        if (tr.InTransaction()) tr.Commit();
      });
    });
    Esperar([&] { return dentro.load(); });
    int corridas = -1;
    std::thread espera([&] {
      corridas = LlamadaDelServicio(plazas, memoria, tdb, [&](db::Transaction& tr) {
        ++empezadas;
        db::Statement linea(tr);
        linea.SetSql("INSERT INTO LINEA_PRUEBA (N) VALUES (1)");
        linea.ExecQuery();
        c.pide(tr, memoria);
        maximo = std::max<uint64_t>(maximo.load(), memoria.reserved());
        tr.Commit();
      });
    });
    // The waiting call has given everything up: the one in the way holds the only place and
    // attachment taken (a row's waiter at the head its attachment and an uncounted place besides),
    // and a third call gets the other place at once. Bounded, so that a call that keeps its
    // attachment fails the test instead of hanging it.
    const int tomadas = c.alFrente ? 2 : 1;
    const bool soloElEstorbo = EsperarAcotado([&] {
      return empezadas.load() == tomadas && gEnlaces.load() == tomadas && plazas.ocupadas() == tomadas &&
             plazas.retenidas() == tomadas - 1 && plazas.esperando() == 0;
    });
    EXPECT_TRUE(soloElEstorbo) << "attachments " << gEnlaces.load() << ", places " << plazas.ocupadas();
    std::thread otra([&] {
      TPlazasBD::Plaza p = plazas.Tomar();
      otraDentro = true;
    });
    EXPECT_TRUE(EsperarAcotado([&] { return otraDentro.load(); }));
    soltar = true;
    otra.join();
    estorbo.join();
    espera.join();
    EXPECT_EQ(corridas, 1);
    EXPECT_LE(maximo.load(), kLimite);
    EXPECT_EQ(memoria.reserved(), 0u);
    EXPECT_EQ(LineasEscritas(tdb), 1);  // the first run's line was undone
    EXPECT_EQ(db::RowQueuesInUse(), 0u);
  }
}

// Calls queued for a busy row behind the one at its head hold nothing, whether they can run again
// or not; the row is then taken in the order the calls asked, each writing once.
TEST(PlazasBD, BehindTheHeadOfARowsQueueCallsHoldNothingAndKeepTheirOrder) {
  behind::SetHook(&TPlazasBD::EsperarDetrasDeOtra);
  testing_support::TestDatabase tdb;
  tdb.Exec("CREATE TABLE LINEA_PRUEBA (N INTEGER);");
  MemoryBudget memoria;
  TPlazasBD plazas(4);
  std::atomic<bool> soltar{false};
  std::thread titular = TitularDeLaFila(plazas, memoria, tdb, soltar);
  const auto escribe = [&](int n) {
    return [&, n](db::Transaction& tr) {
      db::QueueForRow(tr, "SERIE 1");
      db::Statement linea(tr);
      linea.SetSql("INSERT INTO LINEA_PRUEBA (N) VALUES (" + std::to_string(n) + ")");
      linea.ExecQuery();
      tr.Commit();
    };
  };
  std::vector<std::thread> llamadas;
  std::vector<int> corridas(4, -1);
  // Two calls that can run again, then one that cannot (it has stored something: it runs outside
  // a frame), then one more that can, each queued once the one before has: a call that runs again
  // keeps its place in the queue from its first wait on, so the n-th is queued once n wait.
  db::Transaction mira(tdb.database());
  for (int n = 1; n <= 4; ++n) {
    if (n == 3) {
      llamadas.emplace_back([&, n] {
        TPlazasBD::Plaza p = plazas.Tomar();
        auto enlace = tdb.AttachAgain();
        ++gEnlaces;
        db::Transaction tr(*enlace);
        escribe(n)(tr);
        --gEnlaces;
        corridas[n - 1] = 0;
      });
    } else {
      llamadas.emplace_back([&, n] { corridas[n - 1] = LlamadaDelServicio(plazas, memoria, tdb, escribe(n)); });
    }
    Esperar([&] { return db::WaitingForRow(mira, "SERIE 1") == static_cast<size_t>(n); });
  }
  // The holder, the call at the head (run again, waiting with its attachment) and the call that
  // cannot run again hold attachments; the others hold nothing, and no place is counted but the
  // holder's.
  EXPECT_TRUE(EsperarAcotado([&] { return gEnlaces.load() == 3 && plazas.ocupadas() - plazas.retenidas() == 1; }))
      << "attachments " << gEnlaces.load() << ", places " << plazas.ocupadas() << " (" << plazas.retenidas()
      << " uncounted)";
  soltar = true;
  titular.join();
  for (std::thread& t : llamadas) t.join();
  EXPECT_EQ(corridas, (std::vector<int>{1, 1, 0, 1}));
  auto tr = std::make_unique<db::Transaction>(tdb.database());
  db::Query orden(*tr);
  orden.SetSql("SELECT N FROM LINEA_PRUEBA ORDER BY RDB$DB_KEY");
  orden.Open();
  std::vector<int> escritas;
  for (; !orden.Eof(); orden.Next()) escritas.push_back(orden.Fields(0).AsInteger());
  EXPECT_EQ(escritas, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(db::RowQueuesInUse(), 0u);
  EXPECT_EQ(plazas.ocupadas(), 0);
  EXPECT_EQ(gEnlaces.load(), 0);
}

// A call that reads what it will write under a busy row comes to the head of the row's queue
// before it reads: it reads once, in the run that goes on to take the row, while the call before
// it finishes. A free row, or a call that cannot run again, goes on to read at once.
TEST(PlazasBD, ACallComesToTheHeadOfABusyRowBeforeItReadsAndReadsOnce) {
  behind::SetHook(&TPlazasBD::EsperarDetrasDeOtra);
  struct Caso {
    const char* que;
    bool ocupada;     // another call holds the row
    bool puedeVolver;  // the call runs in the service's frame, with nothing stored
    int corridas;      // times the call ran again
  };
  const Caso casos[] = {
      {"a free row", false, true, 0},
      {"a busy row", true, true, 1},
      {"a busy row, for a call that cannot run again", true, false, 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    testing_support::TestDatabase tdb;
    tdb.Exec("CREATE TABLE LINEA_PRUEBA (N INTEGER);");
    MemoryBudget memoria;
    TPlazasBD plazas(4);
    std::atomic<bool> soltar{false};
    std::thread titular;
    if (c.ocupada) titular = TitularDeLaFila(plazas, memoria, tdb, soltar);
    std::atomic<int> leidas{0};
    const auto trabajo = [&](db::Transaction& tr) {
      db::ComeToHeadOfRow(tr, "SERIE 1");
      ++leidas;
      db::QueueForRow(tr, "SERIE 1");
      db::Statement linea(tr);
      linea.SetSql("INSERT INTO LINEA_PRUEBA (N) VALUES (1)");
      linea.ExecQuery();
      tr.Commit();
    };
    int corridas = -1;
    std::thread llamada([&] {
      if (c.puedeVolver) {
        corridas = LlamadaDelServicio(plazas, memoria, tdb, trabajo);
        return;
      }
      auto enlace = tdb.AttachAgain();
      db::Transaction tr(*enlace);
      trabajo(tr);
      corridas = 0;
    });
    if (c.ocupada) {
      // The call reads while the holder still holds the row.
      EXPECT_TRUE(EsperarAcotado([&] { return leidas.load() > 0; }));
      soltar = true;
      titular.join();
    }
    llamada.join();
    EXPECT_EQ(leidas.load(), 1) << "read again after it had read";
    EXPECT_EQ(corridas, c.corridas);
    EXPECT_EQ(LineasEscritas(tdb), 1);
    EXPECT_EQ(db::RowQueuesInUse(), 0u);
  }
}

// Calls that can no longer run again and wait for a busy row keep their attachments: only as many
// as there are places go uncounted, so that a crowd of devices sending at once cannot open an
// attachment each. Waits behind a call that may come back for its own place are never counted.
TEST(PlazasBD, AsManyRowWaitsAsPlacesGoUncountedAndNoMore) {
  TPlazasBD plazas(1);
  std::atomic<bool> soltar{false};
  std::atomic<int> esperandoFila{0};
  const auto enFila = [&] {
    TPlazasBD::Plaza p = plazas.Tomar();
    TPlazasBD::EsperarDetrasDeOtra(
        [&] {
          ++esperandoFila;
          Esperar([&] { return soltar.load(); });
        },
        behind::Kind::Row);
  };
  std::thread primera(enFila);
  Esperar([&] { return esperandoFila.load() == 1; });
  EXPECT_EQ(plazas.retenidas(), 1);
  std::thread segunda(enFila);  // it gets the place the first one does not count
  Esperar([&] { return esperandoFila.load() == 2; });
  EXPECT_EQ(plazas.retenidas(), 1);
  std::atomic<bool> tercera{false};
  std::thread otra = Nueva(plazas, tercera);
  // Bounded: a third call let in past the bound fails the test rather than hanging it.
  testing_support::Hasta([&] { return plazas.esperando() == 1 || tercera.load(); });
  EXPECT_EQ(plazas.esperando(), 1);
  EXPECT_FALSE(tercera.load());
  soltar = true;
  primera.join();
  segunda.join();
  otra.join();
  EXPECT_TRUE(tercera.load());
  EXPECT_EQ(plazas.retenidas(), 0);
  EXPECT_EQ(plazas.ocupadas(), 0);
}


// A call on a thread of its own, driven one door at a time (a place's doors are used on the thread
// that holds it): it takes a place, gives it back, takes it again coming back, and leaves, as it
// is told. Each place it gets is noted in `orden` under its name.
class LlamadaGuiada {
 public:
  // TomarLigera takes the place as a light read (TPlazasBD::LecturaLigera).
  enum class Puerta { Tomar, TomarLigera, Devolver, Retomar, Salir };

  LlamadaGuiada(TPlazasBD& plazas, std::string nombre, std::mutex& m, std::vector<std::string>& orden)
      : plazas_(plazas), nombre_(std::move(nombre)), m_(m), orden_(orden), hilo_([this] { Correr(); }) {}
  // Leaves when it holds its place, or once the place it waits for is its own.
  ~LlamadaGuiada() {
    {
      std::lock_guard lock(mp_);
      fin_ = true;
    }
    cv_.notify_one();
    hilo_.join();
  }
  LlamadaGuiada(const LlamadaGuiada&) = delete;
  LlamadaGuiada& operator=(const LlamadaGuiada&) = delete;

  void Pasar(Puerta p) {
    {
      std::lock_guard lock(mp_);
      puertas_.push_back(p);
    }
    cv_.notify_one();
  }
  // Holds a place now.
  bool dentro() const { return dentro_.load(); }
  const std::string& nombre() const { return nombre_; }

 private:
  void Correr() {
    std::optional<TPlazasBD::Plaza> plaza;
    for (;;) {
      Puerta p;
      {
        std::unique_lock lock(mp_);
        cv_.wait(lock, [&] { return fin_ || !puertas_.empty(); });
        if (puertas_.empty()) break;
        p = puertas_.front();
        puertas_.pop_front();
      }
      switch (p) {
        case Puerta::Tomar:
          plaza.emplace(plazas_.Tomar());
          Entra();
          break;
        case Puerta::TomarLigera: {
          const TPlazasBD::LecturaLigera ligera;
          plaza.emplace(plazas_.Tomar());
          Entra();
          break;
        }
        case Puerta::Retomar:
          plaza->Retomar();
          Entra();
          break;
        case Puerta::Devolver:
          dentro_ = false;
          plaza->Devolver();
          break;
        case Puerta::Salir:
          dentro_ = false;
          plaza.reset();
          break;
      }
    }
    dentro_ = false;
    plaza.reset();
  }
  void Entra() {
    {
      std::lock_guard lock(m_);
      orden_.push_back(nombre_);
    }
    dentro_ = true;
  }

  TPlazasBD& plazas_;
  const std::string nombre_;
  std::mutex& m_;
  std::vector<std::string>& orden_;
  std::mutex mp_;
  std::condition_variable cv_;
  std::deque<Puerta> puertas_;
  bool fin_ = false;
  std::atomic<bool> dentro_{false};
  std::thread hilo_;
};

// With both lanes waiting, the places that come free go to a call coming back and a new call in
// turn, each lane in its own order: a new call (a device's light read) waits behind as many sends
// coming back as new calls are ahead of it, plus one, never behind the whole crowd of them; and
// calls coming back are not starved by new calls arriving all the time.
TEST(PlazasBD, CallsComingBackAndNewCallsTakeTheFreePlacesInTurn) {
  struct Caso {
    const char* que;
    const char* llegadas;  // in the order they ask: V a call coming back, N a new one
    const char* orden;     // the order they get the one place
  };
  const Caso casos[] = {
      {"a crowd coming back, then new calls", "VVVNNN", "V1N1V2N2V3N3"},
      {"new calls, then a crowd coming back", "NNNVVV", "V1N1V2N2V3N3"},
      {"a light read behind four sends coming back", "VVVVN", "V1N1V2V3V4"},
      {"one send coming back among many new calls", "NNNNV", "V1N1N2N3N4"},
      {"only new calls, in the order they asked", "NNN", "N1N2N3"},
      {"only calls coming back, in the order they asked", "VVV", "V1V2V3"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    TPlazasBD plazas(1);
    std::mutex m;
    std::vector<std::string> orden;
    std::vector<std::unique_ptr<LlamadaGuiada>> llamadas;
    int v = 0, n = 0;
    // The calls that come back took their place once and gave it back.
    for (const char* l = c.llegadas; *l; ++l) {
      const bool vuelve = *l == 'V';
      llamadas.push_back(std::make_unique<LlamadaGuiada>(
          plazas, std::string(1, *l) + std::to_string(vuelve ? ++v : ++n), m, orden));
      if (!vuelve) continue;
      llamadas.back()->Pasar(LlamadaGuiada::Puerta::Tomar);
      Esperar([&] { return llamadas.back()->dentro(); });
      llamadas.back()->Pasar(LlamadaGuiada::Puerta::Devolver);
      Esperar([&] { return plazas.ocupadas() == 0; });
    }
    {
      std::lock_guard lock(m);
      orden.clear();
    }
    std::atomic<bool> salir{false};
    std::thread ocupa = Ocupa(plazas, salir);
    Esperar([&] { return plazas.ocupadas() == 1; });
    int esperando = 0;
    for (auto& llamada : llamadas) {
      const bool vuelve = llamada->nombre()[0] == 'V';
      llamada->Pasar(vuelve ? LlamadaGuiada::Puerta::Retomar : LlamadaGuiada::Puerta::Tomar);
      llamada->Pasar(LlamadaGuiada::Puerta::Salir);
      ++esperando;
      Esperar([&] { return plazas.esperando() == esperando; });
    }
    salir = true;
    ocupa.join();
    Esperar([&] { return plazas.esperando() == 0 && plazas.ocupadas() == 0; });
    llamadas.clear();
    std::string visto;
    for (const std::string& o : orden) visto += o;
    EXPECT_EQ(visto, c.orden);
  }
}

// Light reads (L) beside the other calls (N, and V1 a call coming back), one door at a time: "+" a
// call takes a place, "-" it leaves, "<" it gives its place back, ">" it comes back; after each
// door, the calls that hold a place. A light read takes a reserve place while every other place is
// held and the other calls wait; past the reserve it waits only behind light reads; the reserve is
// never another call's, and a place another call waits for is never a light read's.
TEST(PlazasBD, ALightReadWaitsOnlyBehindLightReadsAndItsLaneKeepsItsBound) {
  struct Paso {
    const char* llamada;
    char puerta;
    const char* dentro;  // the calls holding a place after the door, in the order they were first named
  };
  struct Caso {
    const char* que;
    int plazas;
    int reserva;
    std::vector<Paso> pasos;
  };
  const Caso casos[] = {
      {"a light read takes the reserve while the other place is held and new and returning calls wait",
       2, 1,
       {{"V1", '+', "V1"}, {"V1", '<', ""}, {"N1", '+', "N1"}, {"N2", '+', "N1"}, {"V1", '>', "N1"},
        {"L1", '+', "N1 L1"}, {"L1", '-', "N1"}, {"N1", '-', "V1"}, {"V1", '-', "N2"}, {"N2", '-', ""}}},
      {"light reads past the reserve wait for it, and a place a new call waits for is the new call's",
       2, 1,
       {{"N1", '+', "N1"}, {"L1", '+', "N1 L1"}, {"L2", '+', "N1 L1"}, {"N2", '+', "N1 L1"},
        {"N1", '-', "L1 N2"}, {"L1", '-', "L2 N2"}, {"N2", '-', "L2"}, {"L2", '-', ""}}},
      {"a light read waiting takes a place no other call waits for, and the reserve is never a new call's",
       2, 1,
       {{"N1", '+', "N1"}, {"L1", '+', "N1 L1"}, {"L2", '+', "N1 L1"}, {"N1", '-', "L1 L2"},
        {"N2", '+', "L1 L2"}, {"L1", '-', "L2"}, {"L2", '-', "N2"}, {"N2", '-', ""}}},
      {"a light read coming back from a wait comes back by its own lane, ahead of the calls waiting",
       2, 1,
       {{"L1", '+', "L1"}, {"L1", '<', ""}, {"N1", '+', "N1"}, {"N2", '+', "N1"}, {"L1", '>', "L1 N1"},
        {"N1", '-', "L1 N2"}, {"L1", '-', "N2"}, {"N2", '-', ""}}},
      {"two reserve places among three: two light reads beside a held place and waiting calls",
       3, 2,
       {{"N1", '+', "N1"}, {"N2", '+', "N1"}, {"L1", '+', "N1 L1"}, {"L2", '+', "N1 L1 L2"},
        {"L3", '+', "N1 L1 L2"}, {"L1", '-', "N1 L2 L3"}, {"N1", '-', "N2 L2 L3"}, {"N2", '-', "L2 L3"},
        {"L2", '-', "L3"}, {"L3", '-', ""}}},
      {"without a reserve a light read waits as a new call, in the order it asked",
       1, 0,
       {{"N1", '+', "N1"}, {"L1", '+', "N1"}, {"N2", '+', "N1"}, {"N1", '-', "L1"}, {"L1", '-', "N2"},
        {"N2", '-', ""}}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    TPlazasBD plazas(c.plazas, c.reserva);
    std::mutex m;
    std::vector<std::string> orden;
    std::vector<std::unique_ptr<LlamadaGuiada>> llamadas;
    std::vector<bool> pidio;  // asked for a place and has not left or given it back
    const auto llamada = [&](const std::string& nombre) -> size_t {
      for (size_t i = 0; i < llamadas.size(); ++i)
        if (llamadas[i]->nombre() == nombre) return i;
      llamadas.push_back(std::make_unique<LlamadaGuiada>(plazas, nombre, m, orden));
      pidio.push_back(false);
      return llamadas.size() - 1;
    };
    for (const Paso& p : c.pasos) {
      SCOPED_TRACE(std::string(p.llamada) + p.puerta);
      const size_t i = llamada(p.llamada);
      const bool ligera = p.llamada[0] == 'L';
      switch (p.puerta) {
        case '+':
          llamadas[i]->Pasar(ligera ? LlamadaGuiada::Puerta::TomarLigera : LlamadaGuiada::Puerta::Tomar);
          pidio[i] = true;
          break;
        case '-': llamadas[i]->Pasar(LlamadaGuiada::Puerta::Salir); pidio[i] = false; break;
        case '<': llamadas[i]->Pasar(LlamadaGuiada::Puerta::Devolver); pidio[i] = false; break;
        default: llamadas[i]->Pasar(LlamadaGuiada::Puerta::Retomar); pidio[i] = true; break;
      }
      const std::string esperado = p.dentro;
      const auto visto = [&] {
        std::string dentro;
        for (const auto& l : llamadas)
          if (l->dentro()) dentro += (dentro.empty() ? "" : " ") + l->nombre();
        return dentro;
      };
      const int piden = static_cast<int>(std::count(pidio.begin(), pidio.end(), true));
      const bool igual = EsperarAcotado([&] {
        const std::string v = visto();
        const int dentro = v.empty() ? 0 : static_cast<int>(std::count(v.begin(), v.end(), ' ')) + 1;
        return v == esperado && plazas.esperando() == piden - dentro && plazas.ocupadas() == dentro;
      });
      EXPECT_TRUE(igual) << "inside: " << visto() << "; waiting " << plazas.esperando();
      EXPECT_LE(plazas.enReserva(), c.reserva);
      EXPECT_LE(plazas.ocupadas(), c.plazas);
      if (!igual) break;
    }
    for (auto& l : llamadas) l->Pasar(LlamadaGuiada::Puerta::Salir);
    llamadas.clear();
    EXPECT_EQ(plazas.ocupadas(), 0);
    EXPECT_EQ(plazas.enReserva(), 0);
  }
}

// A small model of the queue: the places and the light reads' reserve among them, the calls
// inside (and which hold a reserve place), the three lanes in the order their calls asked, and the
// lane the last place handed over went to. After each door it says which calls hold a place and
// checks that no waiting call has been overtaken by more calls of the other lane than calls of its
// own were ahead of it, plus one; that the reserve holds light reads alone and no more than it
// has; that a light read waits only while the reserve is all held; and that no place is a light
// read's while another call waits for one.
struct ModeloPlazas {
  struct Espera {
    int llamada;
    int delante;  // of its own lane, when it asked
    int pasada = 0;  // calls of the other lane handed a place since
  };
  enum class Estado { Esperando, Dentro, Devuelta, Fuera };
  int plazas = 2;
  int reserva = 0;
  std::vector<Estado> llamadas;
  std::vector<bool> ligera;     // a light read
  std::vector<bool> enReserva;  // holds a reserve place
  std::deque<Espera> nuevas, volviendo, ligeras;
  bool ultimaNueva = true;

  int dentro() const { return static_cast<int>(std::count(llamadas.begin(), llamadas.end(), Estado::Dentro)); }
  int reservadas() const { return static_cast<int>(std::count(enReserva.begin(), enReserva.end(), true)); }
  bool libre() const { return dentro() - reservadas() < plazas - reserva; }
  bool nadie() const { return nuevas.empty() && volviendo.empty() && ligeras.empty(); }
  std::vector<int> En(Estado e) const {
    std::vector<int> r;
    for (size_t i = 0; i < llamadas.size(); ++i)
      if (llamadas[i] == e) r.push_back(static_cast<int>(i));
    return r;
  }
  void Pedir(int i, bool vuelve) {
    const bool carrilLigero = ligera[i] && reserva > 0;
    std::deque<Espera>& cola = carrilLigero ? ligeras : vuelve ? volviendo : nuevas;
    if (carrilLigero && reservadas() < reserva) {
      llamadas[i] = Estado::Dentro;
      enReserva[i] = true;
    } else if (libre() && nadie()) {
      llamadas[i] = Estado::Dentro;
    } else {
      llamadas[i] = Estado::Esperando;
      cola.push_back({i, static_cast<int>(cola.size())});
    }
    Comprobar();
  }
  void Soltar(int i, Estado e) {
    llamadas[i] = e;
    enReserva[i] = false;
    Repartir();
  }
  void Repartir() {
    while (reservadas() < reserva && !ligeras.empty()) {
      llamadas[ligeras.front().llamada] = Estado::Dentro;
      enReserva[ligeras.front().llamada] = true;
      ligeras.pop_front();
    }
    while (libre() && !nadie()) {
      if (nuevas.empty() && volviendo.empty()) {
        llamadas[ligeras.front().llamada] = Estado::Dentro;
        ligeras.pop_front();
        continue;
      }
      const bool nueva = volviendo.empty() || (!nuevas.empty() && !ultimaNueva);
      ultimaNueva = nueva;
      std::deque<Espera>& cola = nueva ? nuevas : volviendo;
      llamadas[cola.front().llamada] = Estado::Dentro;
      cola.pop_front();
      for (Espera& e : nueva ? volviendo : nuevas) {
        ++e.pasada;
        RC_ASSERT(e.pasada <= e.delante + 1);
      }
    }
    Comprobar();
  }
  void Comprobar() const {
    RC_ASSERT(dentro() <= plazas);
    RC_ASSERT(reservadas() <= reserva);
    for (size_t i = 0; i < llamadas.size(); ++i) {
      if (enReserva[i]) RC_ASSERT(ligera[i] && llamadas[i] == Estado::Dentro);
      // A light read waits only behind light reads: the reserve is all theirs, and no other place
      // is free.
      if (llamadas[i] == Estado::Esperando && ligera[i]) RC_ASSERT(reservadas() == reserva && !libre());
    }
    // A place no other call waits for is never left free while a light read waits for one.
    if (!ligeras.empty()) RC_ASSERT(!libre() || !(nuevas.empty() && volviendo.empty()));
  }
};

// The queue itself, with one guided call per call of the model.
struct ColaPlazas {
  ColaPlazas(int n, int reserva) : plazas(n, reserva) {}
  ~ColaPlazas() {
    // Every call leaves (those waiting once they are in): the last place is given back.
    for (auto& l : llamadas) l->Pasar(LlamadaGuiada::Puerta::Salir);
    llamadas.clear();
  }
  TPlazasBD plazas;
  std::mutex m;
  std::vector<std::string> orden;
  std::vector<std::unique_ptr<LlamadaGuiada>> llamadas;
};

using PuertaPlazas = rc::state::Command<ModeloPlazas, ColaPlazas>;

// After a door, the queue settles (each call given a place wakes and says so) into what the model
// says: the same calls inside, as many waiting, no more places held than there are.
void CompararPlazas(const ModeloPlazas& modelo, ColaPlazas& cola) {
  const auto iguales = [&] {
    if (cola.plazas.ocupadas() != modelo.dentro()) return false;
    if (cola.plazas.esperando() != static_cast<int>(modelo.nuevas.size() + modelo.volviendo.size() + modelo.ligeras.size()))
      return false;
    if (cola.plazas.enReserva() != modelo.reservadas()) return false;
    for (size_t i = 0; i < cola.llamadas.size(); ++i)
      if (cola.llamadas[i]->dentro() != (modelo.llamadas[i] == ModeloPlazas::Estado::Dentro)) return false;
    return true;
  };
  const bool igual = EsperarAcotado(iguales);
  std::ostringstream dentro;
  for (size_t i = 0; i < cola.llamadas.size(); ++i)
    if (cola.llamadas[i]->dentro()) dentro << i << ' ';
  RC_ASSERT(cola.plazas.ocupadas() <= modelo.plazas);
  RC_ASSERT(cola.plazas.enReserva() <= modelo.reserva);
  if (!igual) RC_FAIL("the queue does not hold what the model says: inside " + dentro.str());
}

// A new call, a light read with `ligera`.
template <bool ligera>
struct NuevaLlamadaPlaza : PuertaPlazas {
  void checkPreconditions(const ModeloPlazas& m) const override { RC_PRE(m.llamadas.size() < 8u); }
  void apply(ModeloPlazas& m) const override {
    m.llamadas.push_back(ModeloPlazas::Estado::Fuera);
    m.ligera.push_back(ligera);
    m.enReserva.push_back(false);
    m.Pedir(static_cast<int>(m.llamadas.size()) - 1, false);
  }
  void run(const ModeloPlazas& m, ColaPlazas& c) const override {
    c.llamadas.push_back(std::make_unique<LlamadaGuiada>(c.plazas, std::to_string(c.llamadas.size()), c.m, c.orden));
    c.llamadas.back()->Pasar(ligera ? LlamadaGuiada::Puerta::TomarLigera : LlamadaGuiada::Puerta::Tomar);
    ModeloPlazas despues = m;
    apply(despues);
    CompararPlazas(despues, c);
  }
  void show(std::ostream& os) const override { os << (ligera ? "new light read" : "new call"); }
};

// A door of one call of the model in state `desde`.
template <ModeloPlazas::Estado desde, LlamadaGuiada::Puerta puerta>
struct PuertaDeUna : PuertaPlazas {
  explicit PuertaDeUna(const ModeloPlazas& m) {
    const std::vector<int> posibles = m.En(desde);
    if (!posibles.empty()) llamada = *rc::gen::elementOf(posibles);
  }
  int llamada = -1;
  void checkPreconditions(const ModeloPlazas& m) const override {
    const bool puede = llamada >= 0 && static_cast<size_t>(llamada) < m.llamadas.size() && m.llamadas[llamada] == desde;
    RC_PRE(puede);
  }
  void apply(ModeloPlazas& m) const override {
    switch (puerta) {
      case LlamadaGuiada::Puerta::Devolver:
        m.Soltar(llamada, ModeloPlazas::Estado::Devuelta);
        break;
      case LlamadaGuiada::Puerta::Retomar:
        m.Pedir(llamada, true);
        break;
      default:
        m.Soltar(llamada, ModeloPlazas::Estado::Fuera);
        break;
    }
  }
  void run(const ModeloPlazas& m, ColaPlazas& c) const override {
    c.llamadas[llamada]->Pasar(puerta);
    ModeloPlazas despues = m;
    apply(despues);
    CompararPlazas(despues, c);
  }
  void show(std::ostream& os) const override {
    os << (puerta == LlamadaGuiada::Puerta::Devolver  ? "give back "
           : puerta == LlamadaGuiada::Puerta::Retomar ? "come back "
                                                     : "leave ")
       << llamada;
  }
};
using DevuelvePlaza = PuertaDeUna<ModeloPlazas::Estado::Dentro, LlamadaGuiada::Puerta::Devolver>;
using VuelvePlaza = PuertaDeUna<ModeloPlazas::Estado::Devuelta, LlamadaGuiada::Puerta::Retomar>;
using SalePlaza = PuertaDeUna<ModeloPlazas::Estado::Dentro, LlamadaGuiada::Puerta::Salir>;

// Seeded random sequences of the queue's doors (take, take as a light read, give back, come back,
// leave) over one to three places, a reserve of none up to all but one of them, and up to eight
// calls, each step checked against the model: the places and the reserve are bounded, every place
// goes to the call the lanes' turn says, a light read waits only behind light reads, and no
// waiting call is overtaken past its bound. The suite runs a fixed seed and short sequences; RC_PARAMS runs longer ones.
TEST(PlazasBD, TheQueuesDoorsFollowItsModel) {
  testing_support::ComprobarGenerado(
      [] {
        ModeloPlazas modelo;
        // At full size: inRange scales its values down with the test's size, and the suite's sizes
        // are small.
        modelo.plazas = *rc::gen::resize(100, rc::gen::inRange(1, 4));
        modelo.reserva = *rc::gen::resize(100, rc::gen::inRange(0, modelo.plazas));
        ColaPlazas cola(modelo.plazas, modelo.reserva);
        rc::state::check(modelo, cola,
                         rc::state::gen::execOneOfWithArgs<NuevaLlamadaPlaza<false>, NuevaLlamadaPlaza<true>, DevuelvePlaza,
                                                           VuelvePlaza, SalePlaza>());
      },
      testing_support::ParametrosFijos(60, 40, 8808));
}

}  // namespace
