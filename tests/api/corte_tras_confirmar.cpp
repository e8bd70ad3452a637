/*
 * Replaces the process's fsync and fdatasync so that a watcher runs just before the store's
 * journal is synced. While its condition is still false, CorteTrasConfirmar rereads store and
 * journal at each such sync; Dejar writes a kept pair to disk. One mutex guards the watcher and
 * the kept copy.
 */
#include "api/corte_tras_confirmar.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <utility>

#include "support/leer_fichero.h"

namespace {

std::mutex vigiaDiarioMutex;
std::function<void(const std::string& diario)> vigiaDiario;

// The path of descriptor `fd` when it is the store's journal; empty otherwise.
std::string DiarioDelDescriptor(int fd) {
  char enlace[64], ruta[4096];
  std::snprintf(enlace, sizeof enlace, "/proc/self/fd/%d", fd);
  // readlink adds no terminating zero, so the text is built from the returned length.
  const ssize_t n = ::readlink(enlace, ruta, sizeof ruta - 1);
  if (n <= 0) return {};
  const std::string texto(ruta, static_cast<size_t>(n));
  return texto.ends_with("mesas.db-wal") ? texto : std::string();
}

void AntesDeSincronizarDiario(int fd) {
  const std::string diario = DiarioDelDescriptor(fd);
  if (diario.empty()) return;
  std::lock_guard lock(vigiaDiarioMutex);
  // Runs with the mutex held: a watcher that syncs the journal or calls VigilarDiario or Copia
  // would deadlock.
  if (vigiaDiario) vigiaDiario(diario);
}

}  // namespace

extern "C" int fdatasync(int fd) noexcept {
  using Real = int (*)(int);
  // RTLD_NEXT finds the next definition after this one; calling fdatasync by name would recurse.
  static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "fdatasync"));
  AntesDeSincronizarDiario(fd);
  return real(fd);
}

extern "C" int fsync(int fd) noexcept {
  using Real = int (*)(int);
  static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "fsync"));
  AntesDeSincronizarDiario(fd);
  return real(fd);
}

namespace testing_support {

void VigilarDiario(std::function<void(const std::string& diario)> vigia) {
  std::lock_guard lock(vigiaDiarioMutex);
  vigiaDiario = std::move(vigia);
}

CorteTrasConfirmar::CorteTrasConfirmar(const std::filesystem::path& almacen, std::function<bool()> hecho)
    : almacen_(almacen), hecho_(std::move(hecho)) {
  copia_ = Leer();
  VigilarDiario([this](const std::string&) {
    // With the condition false, false, then true at three syncs, the second sync's copy stays.
    if (!hecho_()) copia_ = Leer();
  });
}

// Waits for a running watcher, so none uses this object afterwards.
CorteTrasConfirmar::~CorteTrasConfirmar() { VigilarDiario(nullptr); }

CorteTrasConfirmar::Almacen CorteTrasConfirmar::Copia() const {
  std::lock_guard lock(vigiaDiarioMutex);
  return copia_;
}

void CorteTrasConfirmar::Dejar(const std::filesystem::path& almacen, const Almacen& copia) {
  std::ofstream(almacen, std::ios::binary | std::ios::trunc) << copia.base;
  const std::filesystem::path diario = almacen.string() + "-wal";
  // A journal left from before must not be paired with this base.
  if (copia.diario.empty())
    std::filesystem::remove(diario);
  else
    std::ofstream(diario, std::ios::binary | std::ios::trunc) << copia.diario;
}

CorteTrasConfirmar::Almacen CorteTrasConfirmar::Leer() const {
  return {LeerFichero(almacen_), LeerFichero(almacen_.string() + "-wal")};
}

}  // namespace testing_support
