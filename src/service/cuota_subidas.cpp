#include "service/cuota_subidas.h"

#include <sys/stat.h>

#include <algorithm>
#include <stdexcept>

#include "platform/folder_files.h"

namespace fs = std::filesystem;

namespace {

// The bytes of the folder's files, without the one about to be written over; the folder is read
// without following a link at its name or at its files.
uint64_t BytesCarpeta(const files::Folder& carpeta, const std::string& sin) {
  uint64_t total = 0;
  for (const files::Folder::Entry& e : carpeta.Entries())
    if (S_ISREG(e.st.st_mode) && e.name != sin) total += static_cast<uint64_t>(e.st.st_size);
  return total;
}

}  // namespace

CuotaSubidas::CuotaSubidas() : CuotaSubidas(Ajustes{}) {}

CuotaSubidas::CuotaSubidas(Ajustes ajustes) : ajustes_(ajustes) {}

void CuotaSubidas::Subir(const fs::path& carpeta, const std::string& dispositivo, const std::string& nombre,
                         uint64_t bytes, const std::function<void()>& escribir) {
  std::lock_guard lock(mutex_);
  if (bytes > ajustes_.maxBytesPorDispositivo)
    throw std::runtime_error("La configuración de " + dispositivo + " supera los " +
                             std::to_string(ajustes_.maxBytesPorDispositivo) + " bytes que puede guardar.");
  if (!dispositivos_.count(dispositivo) && dispositivos_.size() >= ajustes_.maxDispositivos) {
    // The device that uploaded least recently is forgotten (its files stay).
    auto viejo = std::min_element(dispositivos_.begin(), dispositivos_.end(),
                                  [](const auto& a, const auto& b) { return a.second.uso < b.second.uso; });
    dispositivos_.erase(viejo);
  }
  Dispositivo& d = dispositivos_[dispositivo];
  d.uso = ++subidas_;
  // A name used before is written over: it leaves the list and comes back as the newest.
  auto mismo = std::find_if(d.subidas.begin(), d.subidas.end(), [&](const Subida& s) { return s.nombre == nombre; });
  if (mismo != d.subidas.end()) {
    d.bytes -= mismo->bytes;
    d.subidas.erase(mismo);
  }
  const files::Folder abierta(carpeta.string());
  while (!d.subidas.empty() &&
         (d.subidas.size() + 1 > ajustes_.maxFicherosPorDispositivo || d.bytes + bytes > ajustes_.maxBytesPorDispositivo)) {
    abierta.Remove(d.subidas.front().nombre);
    d.bytes -= d.subidas.front().bytes;
    d.subidas.pop_front();
  }
  if (BytesCarpeta(abierta, nombre) + bytes > ajustes_.maxBytesCarpeta)
    throw std::runtime_error("Configuración rechazada: la carpeta de configuraciones ha llegado a su límite de " +
                             std::to_string(ajustes_.maxBytesCarpeta) + " bytes.");
  escribir();
  d.subidas.push_back({nombre, bytes});
  d.bytes += bytes;
}

std::deque<std::string> CuotaSubidas::Ficheros(const std::string& dispositivo) const {
  std::lock_guard lock(mutex_);
  std::deque<std::string> nombres;
  auto it = dispositivos_.find(dispositivo);
  if (it != dispositivos_.end())
    for (const Subida& s : it->second.subidas) nombres.push_back(s.nombre);
  return nombres;
}
