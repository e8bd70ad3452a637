// The brake on password guessing, on a clock the test moves: free failures, growing waits, the
// lock and its end, a success that forgets, the bound on what is remembered, and a lock that no
// number of made-up logins can push out.
#include "service/freno_login.h"

#include <gtest/gtest.h>

namespace {

using Veredicto = FrenoLogin::Veredicto;
using std::chrono::milliseconds;

class Freno : public ::testing::Test {
 protected:
  FrenoLogin Make(size_t maxEntradas = 100) {
    FrenoLogin::Ajustes a;
    a.maxEntradas = maxEntradas;
    a.reloj = [this] { return now; };
    return FrenoLogin(a);
  }
  FrenoLogin::Clock::time_point now = FrenoLogin::Clock::now();
};

TEST_F(Freno, FailuresBuyLongerWaitsThenALock) {
  FrenoLogin f = Make();
  // (what happens, verdict of the next attempt right away, verdict after waiting `espera`)
  struct Paso {
    int fallo;
    Veredicto enseguida;
    milliseconds espera;
  } pasos[] = {
      {1, Veredicto::Permitido, milliseconds(0)},    {2, Veredicto::Permitido, milliseconds(0)},
      {3, Veredicto::Espera, milliseconds(1000)},    {4, Veredicto::Espera, milliseconds(2000)},
      {5, Veredicto::Espera, milliseconds(4000)},    {6, Veredicto::Espera, milliseconds(8000)},
      {7, Veredicto::Espera, milliseconds(16000)},   {8, Veredicto::Espera, milliseconds(32000)},
      {9, Veredicto::Espera, milliseconds(60000)},   // the waits stop growing at a minute
      {10, Veredicto::Bloqueado, milliseconds(15 * 60 * 1000)},
  };
  for (const Paso& p : pasos) {
    EXPECT_EQ(f.Fallo("10.0.0.5", "ana"), p.fallo == 10) << p.fallo;
    EXPECT_EQ(f.Consultar("10.0.0.5", "ana"), p.enseguida) << p.fallo;
    if (p.espera.count()) {
      now += p.espera - milliseconds(1);
      EXPECT_EQ(f.Consultar("10.0.0.5", "ana"), p.enseguida) << p.fallo;
      now += milliseconds(1);
    }
    EXPECT_EQ(f.Consultar("10.0.0.5", "ana"), Veredicto::Permitido) << p.fallo;
  }
  // After the lock the pair starts over with its free failures.
  f.Fallo("10.0.0.5", "ana");
  EXPECT_EQ(f.Consultar("10.0.0.5", "ana"), Veredicto::Permitido);
}

TEST_F(Freno, PairsAreApartAndASuccessForgets) {
  FrenoLogin f = Make();
  for (int i = 0; i < 3; ++i) f.Fallo("10.0.0.5", "ana");
  EXPECT_EQ(f.Consultar("10.0.0.5", "ana"), Veredicto::Espera);
  EXPECT_EQ(f.Consultar("10.0.0.6", "ana"), Veredicto::Permitido);  // another device
  EXPECT_EQ(f.Consultar("10.0.0.5", "luis"), Veredicto::Permitido);  // another login
  f.Exito("10.0.0.5", "ana");
  EXPECT_EQ(f.Consultar("10.0.0.5", "ana"), Veredicto::Permitido);
  EXPECT_EQ(f.size(), 0u);
}

TEST_F(Freno, RemembersAtMostItsBoundForgettingFirstWhatHasNothingUnderWay) {
  FrenoLogin f = Make(3);
  for (int i = 0; i < 3; ++i) f.Fallo("10.0.0.5", "ana");  // in its first wait
  for (const char* otro : {"b", "c", "d"}) f.Fallo("10.0.0.9", otro);
  EXPECT_EQ(f.size(), 3u);
  // "b" went, the oldest with nothing under way; "ana" is kept while it must wait.
  EXPECT_EQ(f.Consultar("10.0.0.5", "ana"), Veredicto::Espera);
  for (int i = 0; i < 2; ++i) f.Fallo("10.0.0.9", "c");  // refreshed, and now in a wait too
  f.Fallo("10.0.0.9", "e");                              // "d" goes
  EXPECT_EQ(f.Consultar("10.0.0.9", "c"), Veredicto::Espera);
  // Once its wait is over, "ana" holds nothing and is the oldest: the next newcomer replaces it.
  now += milliseconds(1000);
  f.Fallo("10.0.0.9", "f");
  EXPECT_EQ(f.size(), 3u);
  for (int i = 0; i < 2; ++i) f.Fallo("10.0.0.5", "ana");
  EXPECT_EQ(f.Consultar("10.0.0.5", "ana"), Veredicto::Permitido);  // its count started over
}

TEST_F(Freno, MadeUpLoginsNeverUnlockALockedLogin) {
  FrenoLogin f = Make(10000);
  for (int i = 0; i < 10; ++i) f.Fallo("10.0.0.5", "ana");
  ASSERT_EQ(f.Consultar("10.0.0.5", "ana"), Veredicto::Bloqueado);
  // More failures than the brake remembers, with made-up logins: from the same device, which
  // soon locks the device whole, and then from a thousand others.
  for (int i = 0; i < 10200; ++i) f.Fallo("10.0.0.5", "inventado" + std::to_string(i));
  EXPECT_EQ(f.Consultar("10.0.0.5", "ana"), Veredicto::Bloqueado);
  EXPECT_EQ(f.Consultar("10.0.0.5", "luis"), Veredicto::Bloqueado);  // the device is locked whole
  for (int i = 0; i < 10200; ++i)
    f.Fallo("10.1." + std::to_string(i % 1000 / 250) + "." + std::to_string(i % 250), "otro" + std::to_string(i));
  EXPECT_EQ(f.Consultar("10.0.0.5", "ana"), Veredicto::Bloqueado);
  EXPECT_EQ(f.Consultar("10.0.0.6", "ana"), Veredicto::Permitido);  // the user on another device
  EXPECT_LE(f.size(), 10000u);
  EXPECT_LE(f.direcciones(), 10000u);
  // The locks run out.
  now += milliseconds(15 * 60 * 1000);
  EXPECT_EQ(f.Consultar("10.0.0.5", "ana"), Veredicto::Permitido);
  EXPECT_EQ(f.Consultar("10.0.0.5", "luis"), Veredicto::Permitido);
}

}  // namespace
