// A process of its own that holds a data folder's store as the service does, runs one of the
// tests' scenes on it and ends as a killed service does, closing nothing: the tests start it
// (exec'd, never a fork of the threaded test process) and read the store it leaves.
//
//   almacen_aparte <folder> <clock in ms> <scene>
//
// Scenes:
//   previas          every kind of note put before its change, none confirmed;
//   diario-borrado   10 notes, the journal removed, 10 more;
//   diario-enlazado  10 notes, the journal replaced by a link to a file outside, 10 more;
//   diario-al-abrir  the store opened and its journal removed at once, no note;
//   diario-sin-nota  10 notes, the journal removed, and no note after it: the kill comes once
//                    the store has said it noticed (or after a minute, when it never does).
// Each line the store reports, and "anotadas N" (the notes acknowledged), go to the standard
// output. It ends killed (SIGKILL) once its scene is done; with status 2 when the scene is unknown.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "service/recuerdo_mesas.h"

namespace {

void Escribir(const std::string& linea) {
  std::fwrite(linea.data(), 1, linea.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "uso: almacen_aparte <carpeta> <reloj en ms> <escena>\n");
    return 2;
  }
  const std::filesystem::path carpeta = argv[1];
  const auto ahora = TRecuerdoMesas::Reloj::time_point(std::chrono::milliseconds(std::atoll(argv[2])));
  const std::string escena = argv[3];
  auto* r = new TRecuerdoMesas([ahora] { return ahora; });
  // Each line the store reports is printed, and waited for by the scenes that need it.
  static std::mutex mutex;
  static std::condition_variable dicho;
  static std::vector<std::string> lineas;
  r->Abrir(carpeta.string(), [](const std::string& linea) {
    Escribir(linea);
    std::lock_guard lock(mutex);
    lineas.push_back(linea);
    dicho.notify_all();
  });
  const auto esperar = [](const std::string& texto) {
    std::unique_lock lock(mutex);
    dicho.wait_for(lock, std::chrono::minutes(1), [&] {
      for (const std::string& l : lineas)
        if (l.find(texto) != std::string::npos) return true;
      return false;
    });
  };
  const std::filesystem::path diario = carpeta / (std::string(TRecuerdoMesas::kAlmacen) + "-wal");
  int anotadas = 0;
  const auto anotar = [&](int i) {
    try {
      r->AnotarParte({"casa.fdb", false, 1, i}, "tab" + std::to_string(i), {});
      ++anotadas;
    } catch (const ENotaNoAnotada&) {
    }
  };
  if (escena == "previas") {
    using Destino = TRecuerdoMesas::Destino;
    // Each note put before a change that the kill leaves unsettled.
    const TTestigo cambio{TTestigo::Fila::MesaEscrita, "casa.fdb", 1, 1, "", 2, 1};
    auto* notas = new std::vector<TNotaDeCambio>;
    notas->push_back(r->SalidaPrevia({"casa.fdb", 7, 1}, "g7b", {Destino::Agrupada, 8, 1, "M02"}, cambio));
    notas->push_back(r->SalidaPrevia({"casa.fdb", 9, 1}, "g9", {}, cambio));
    notas->push_back(r->EnvioEnCursoPrevio({"casa.fdb", "g8"}, {}, cambio));
    notas->push_back(r->EnvioEnCursoPrevio({"casa.fdb", "g10"}, {}, cambio));
    notas->push_back(r->PartePrevia({"casa.fdb", false, 1, 5}, "tab3", {}, cambio));
    notas->push_back(r->PartePrevia({"casa.fdb", false, 1, 6}, "tab3", {}, cambio));
    anotadas = static_cast<int>(notas->size());
  } else if (escena == "diario-al-abrir") {
    std::filesystem::remove(diario);
  } else if (escena == "diario-sin-nota") {
    for (int i = 0; i < 10; ++i) anotar(i);
    std::filesystem::remove(diario);
    esperar("-wal se ha borrado");
  } else if (escena == "diario-borrado" || escena == "diario-enlazado") {
    for (int i = 0; i < 10; ++i) anotar(i);
    std::filesystem::remove(diario);
    if (escena == "diario-enlazado") std::filesystem::create_symlink(carpeta / "fuera", diario);
    for (int i = 10; i < 20; ++i) anotar(i);
  } else {
    std::fprintf(stderr, "escena desconocida: %s\n", escena.c_str());
    return 2;
  }
  Escribir("anotadas " + std::to_string(anotadas));
  // Killed: nothing is closed, nothing folded into the file.
  ::kill(::getpid(), SIGKILL);
  return 0;
}
