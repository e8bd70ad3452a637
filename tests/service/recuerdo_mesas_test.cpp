// What the service remembers of its tables across a restart, and the file it keeps it in.
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "service/recuerdo_mesas.h"
#include "support/test_database.h"

namespace {

using Reloj = TRecuerdoMesas::Reloj;
using testing_support::TempFolder;

std::string Leer(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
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
// session, whose id is no part of the file), the merged and the cancelled table by number and by
// GUID, the failed send that no later send ended, and the device that collected each part (a
// ticket and an invoice of the same number told apart; a part without a device is not kept).
TEST(RecuerdoMesas, WhatOneRunKeepsTheNextReads) {
  TempFolder carpeta;
  const std::string fichero = (carpeta.path() / "mesas.dat").string();
  {
    TRecuerdoMesas antes;
    antes.Abrir(fichero, nullptr);
    antes.Retener("casa.fdb", 7, 1, {"sesion-secreta", "luis", "tab3"}, std::chrono::minutes(30));
    antes.AnotarSalida("casa.fdb", 7, 1, "g7", {TRecuerdoMesas::Destino::Agrupada, 8, 1, "M02"});
    antes.AnotarSalida("casa.fdb", 9, 1, "", {});
    antes.AnotarEnvio("casa.fdb", "g8", true);
    antes.AnotarEnvio("casa.fdb", "g10", true);
    antes.AnotarEnvio("casa.fdb", "g10", false);
    antes.AnotarParte("casa.fdb", false, 1, 7, "tab1");
    antes.AnotarParte("casa.fdb", true, 1, 7, "tab3");
    antes.AnotarParte("casa.fdb", false, 1, 8, "");
  }
  EXPECT_EQ(Leer(fichero).find("sesion-secreta"), std::string::npos);

  TRecuerdoMesas despues;
  std::vector<std::string> avisos;
  despues.Abrir(fichero, [&](const std::string& t) { avisos.push_back(t); });
  EXPECT_TRUE(avisos.empty());
  const auto t = despues.Retencion("casa.fdb", 7, 1);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->login, "luis");
  EXPECT_EQ(t->dispositivo, "tab3");
  EXPECT_EQ(t->sesion, "");
  EXPECT_TRUE(t->deAntes);
  EXPECT_FALSE(despues.Retencion("otra.fdb", 7, 1));
  for (const auto& s : {despues.SalidaPorNumero("casa.fdb", 7, 1), despues.SalidaPorGUID("casa.fdb", "g7")}) {
    ASSERT_TRUE(s);
    EXPECT_EQ(s->destino, TRecuerdoMesas::Destino::Agrupada);
    EXPECT_EQ(s->numero, 8);
    EXPECT_EQ(s->localizador, "M02");
  }
  ASSERT_TRUE(despues.SalidaPorNumero("casa.fdb", 9, 1));
  EXPECT_EQ(despues.SalidaPorNumero("casa.fdb", 9, 1)->destino, TRecuerdoMesas::Destino::Anulada);
  EXPECT_FALSE(despues.SalidaPorGUID("casa.fdb", ""));
  EXPECT_TRUE(despues.EnvioFallido("casa.fdb", "g8"));
  EXPECT_FALSE(despues.EnvioFallido("casa.fdb", "g10")) << "a later send went through";
  EXPECT_EQ(despues.CobradorDeParte("casa.fdb", false, 1, 7), "tab1");
  EXPECT_EQ(despues.CobradorDeParte("casa.fdb", true, 1, 7), "tab3");
  EXPECT_FALSE(despues.CobradorDeParte("casa.fdb", false, 1, 8));
  EXPECT_FALSE(despues.CobradorDeParte("otra.fdb", false, 1, 7));
}

// A note put before the change it speaks of is committed is on disk when it returns. Confirmed,
// it stays; not confirmed (the change failed), it goes and what it replaced comes back, in memory
// and in the file; one that another change put again meanwhile is that change's, and stays.
TEST(RecuerdoMesas, ANoteWhoseChangeIsNotCommittedGoesAndWhatItReplacedComesBack) {
  using Destino = TRecuerdoMesas::Destino;
  TempFolder carpeta;
  const std::string fichero = (carpeta.path() / "mesas.dat").string();
  TRecuerdoMesas recuerdo;
  recuerdo.Abrir(fichero, nullptr);
  recuerdo.AnotarSalida("casa.fdb", 7, 1, "g7", {});
  recuerdo.AnotarParte("casa.fdb", false, 1, 5, "tab1");
  // What `r` says of every note of the test: the exits of tables 7 and 9 (by number and by
  // GUID), the sends of g8 and g10 in progress, and who collected parts 5 and 6.
  const auto notas = [](const TRecuerdoMesas& r) {
    const auto salida = [](const std::optional<TRecuerdoMesas::Salida>& s) -> std::string {
      if (!s) return "-";
      return s->destino == Destino::Anulada ? "anulada" : "en " + std::to_string(s->numero);
    };
    return salida(r.SalidaPorNumero("casa.fdb", 7, 1)) + " " + salida(r.SalidaPorGUID("casa.fdb", "g7")) + " " +
           salida(r.SalidaPorGUID("casa.fdb", "g7b")) + " " + salida(r.SalidaPorNumero("casa.fdb", 9, 1)) + " " +
           (r.EnvioFallido("casa.fdb", "g8") ? "g8" : "-") + " " + (r.EnvioFallido("casa.fdb", "g10") ? "g10" : "-") +
           " " + r.CobradorDeParte("casa.fdb", false, 1, 5).value_or("-") + " " +
           r.CobradorDeParte("casa.fdb", false, 1, 6).value_or("-");
  };
  const auto enElFichero = [&] {
    TRecuerdoMesas leido;
    leido.Abrir(fichero, nullptr);
    return notas(leido);
  };
  ASSERT_EQ(notas(recuerdo), "anulada anulada - - - - tab1 -");
  {
    TNotaPrevia agrupada = recuerdo.SalidaPrevia("casa.fdb", 7, 1, "g7b", {Destino::Agrupada, 8, 1, "M02"});
    TNotaPrevia anulada = recuerdo.SalidaPrevia("casa.fdb", 9, 1, "g9", {});
    TNotaPrevia g8 = recuerdo.EnvioEnCursoPrevio("casa.fdb", "g8");
    TNotaPrevia g10 = recuerdo.EnvioEnCursoPrevio("casa.fdb", "g10");
    TNotaPrevia parte5 = recuerdo.PartePrevia("casa.fdb", false, 1, 5, "tab3");
    TNotaPrevia parte6 = recuerdo.PartePrevia("casa.fdb", false, 1, 6, "tab3");
    const std::string todas = "en 8 - en 8 anulada g8 g10 tab3 tab3";
    EXPECT_EQ(notas(recuerdo), todas);
    EXPECT_EQ(enElFichero(), todas) << "on disk before the change is committed";
    anulada.Confirmar();
    g10.Confirmar();
    // Another collection stored part 6 meanwhile, and noted it.
    recuerdo.AnotarParte("casa.fdb", false, 1, 6, "tab2");
  }
  const std::string quedan = "anulada anulada - anulada - g10 tab1 tab2";
  EXPECT_EQ(notas(recuerdo), quedan);
  EXPECT_EQ(enElFichero(), quedan);
}

// A link at the file's name is neither read nor written through: the service reports it and puts
// a file of its own in its place.
TEST(RecuerdoMesas, ALinkAtTheFilesNameIsNeitherReadNorWrittenThrough) {
  TempFolder carpeta;
  const auto fichero = carpeta.path() / "mesas.dat";
  const auto ajeno = carpeta.path() / "ajeno";
  const std::string contenido = R"({"fallidos":[{"bd":"casa.fdb","guid":"g1","t":)" +
                                std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   Reloj::now().time_since_epoch())
                                                   .count()) +
                                "}]}";
  std::ofstream(ajeno) << contenido;
  std::filesystem::create_symlink(ajeno, fichero);
  TRecuerdoMesas recuerdo;
  std::vector<std::string> avisos;
  recuerdo.Abrir(fichero.string(), [&](const std::string& t) { avisos.push_back(t); });
  EXPECT_EQ(avisos.size(), 1u);
  EXPECT_FALSE(recuerdo.EnvioFallido("casa.fdb", "g1"));
  recuerdo.AnotarEnvio("casa.fdb", "g2", true);
  EXPECT_FALSE(std::filesystem::is_symlink(fichero));
  EXPECT_NE(Leer(fichero).find("g2"), std::string::npos);
  EXPECT_EQ(Leer(ajeno), contenido);
}

}  // namespace
