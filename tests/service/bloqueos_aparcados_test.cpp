// Who holds a table open and until when: the holds the service remembers, without a database.
#include <chrono>
#include <new>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "platform/rest/session.h"
#include "service/bloqueos_aparcados.h"
#include "service/sesion_dispositivo.h"

namespace {

using Titular = TBloqueosAparcados::Titular;

// A match needs the same session id, or the same user and device together: {"s2", "ana", "tab1"}
// passes on the second rule, while {"s2", "luis", "tab1"} shares only the device and fails.
TEST(BloqueosAparcados, TheHolderIsItsSessionOrItsUserOnItsDevice) {
  const Titular ana{"s1", "ana", "tab1"};
  const struct {
    const char* regla;
    Titular quien;
    bool mismo;
  } casos[] = {
      {"the same session", {"s1", "ana", "tab1"}, true},
      {"the same session, whatever the device says", {"s1", "ana", ""}, true},
      {"the same user on the same device in a new session", {"s2", "ana", "tab1"}, true},
      {"the same user on another device", {"s2", "ana", "tab2"}, false},
      {"another user on the same device", {"s2", "luis", "tab1"}, false},
      {"a call without session or device", {"", "", ""}, false},
  };
  for (const auto& c : casos) EXPECT_EQ(TBloqueosAparcados::Mismo(ana, c.quien), c.mismo) << c.regla;
  // Both sides are equal field by field and still don't match, so two empty session ids or device
  // names must not be compared as equal; otherwise two calls that carry only a user name would
  // pass for one holder.
  EXPECT_FALSE(TBloqueosAparcados::Mismo(Titular{"", "ana", ""}, Titular{"", "ana", ""}))
      << "nothing names a holder without session and device";
}

TEST(BloqueosAparcados, AHoldLastsWhileItsSessionHasItsUserAndItsTimeRuns) {
  rest::SessionManager sesiones;
  sesiones.set_login_key(TSesionDispositivo::ClaveUsuario());
  auto sesion = sesiones.Create();
  TSesionDispositivo(sesion.get()).SetUsuario("ana");
  TBloqueosAparcados bloqueos(&sesiones);
  bloqueos.Retener("casa.fdb", 7, 1, Titular{sesion->id(), "ana", "tab1"});

  // An ASSERT, since the next line dereferences the result and an empty one must end the test
  // here.
  ASSERT_TRUE(bloqueos.EnVigor("casa.fdb", 7, 1));
  EXPECT_EQ(bloqueos.EnVigor("casa.fdb", 7, 1)->dispositivo, "tab1");
  EXPECT_FALSE(bloqueos.EnVigor("casa.fdb", 7, 2)) << "another series";
  EXPECT_FALSE(bloqueos.EnVigor("otra.fdb", 7, 1)) << "another database";

  // The session's user is looked at on each query, and a mismatch doesn't erase the hold: once
  // "ana" is back it is in force again without another Retener.
  TSesionDispositivo(sesion.get()).SetUsuario("luis");
  EXPECT_FALSE(bloqueos.EnVigor("casa.fdb", 7, 1)) << "another user logged in on the session";
  TSesionDispositivo(sesion.get()).SetUsuario("ana");
  ASSERT_TRUE(bloqueos.EnVigor("casa.fdb", 7, 1));
  sesiones.Close(sesion->id());
  EXPECT_FALSE(bloqueos.EnVigor("casa.fdb", 7, 1)) << "the session ended";

  // The closed session's hold can't come back, so a fresh one under an open session leaves time as
  // the only thing that can end it.
  auto otra = sesiones.Create();
  TSesionDispositivo(otra.get()).SetUsuario("ana");
  bloqueos.Retener("casa.fdb", 7, 1, Titular{otra->id(), "ana", "tab1"});
  ASSERT_TRUE(bloqueos.EnVigor("casa.fdb", 7, 1));
  // The duration is shortened after Retener, so it has to apply to holds already made; sleeping 30
  // ms passes the 20 ms limit.
  bloqueos.SetDuracion(std::chrono::milliseconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(bloqueos.EnVigor("casa.fdb", 7, 1)) << "its time ran out";
}

TEST(BloqueosAparcados, WithoutSessionsToAskOnlyTheTimeEndsAHold) {
  TBloqueosAparcados bloqueos(nullptr);
  EXPECT_EQ(bloqueos.Duracion(), TBloqueosAparcados::kDuracionDefecto);
  // The empty session id would match no open session, but with a null manager that isn't checked.
  bloqueos.Retener("casa.fdb", 7, 1, Titular{"", "ana", "tab1"});
  EXPECT_TRUE(bloqueos.EnVigor("casa.fdb", 7, 1));
}

// A check of the holds that fails refuses the write, as another device's hold would.
TEST(BloqueosAparcados, AFailedCheckOfTheHoldsCountsAsAnotherDevicesHold) {
  // The explicit bool is needed because a lambda that only throws would be deduced as returning
  // void.
  EXPECT_TRUE(TGuardaLlamada::DeOtroSalvoError([]() -> bool { throw std::runtime_error("sin memoria"); }));
  // bad_alloc doesn't derive from runtime_error, so catching only the latter would let this one
  // escape.
  EXPECT_TRUE(TGuardaLlamada::DeOtroSalvoError([]() -> bool { throw std::bad_alloc(); }));
  EXPECT_TRUE(TGuardaLlamada::DeOtroSalvoError([] { return true; }));
  EXPECT_FALSE(TGuardaLlamada::DeOtroSalvoError([] { return false; })) << "a check that answers is taken as it is";
}

}  // namespace
