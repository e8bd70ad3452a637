// How much of the configurations folder the devices may fill with the configurations they upload:
// each device (its network address) keeps at most a few files and bytes there, its oldest
// uploads going as new ones come, and the folder as a whole has a cap.
//
// Thread-safe: uploads run one at a time through it. What each device uploaded is remembered in
// memory (a bounded number of devices); the folder's cap holds across restarts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>

class CuotaSubidas {
 public:
  struct Ajustes {
    size_t maxFicherosPorDispositivo = 10;
    uint64_t maxBytesPorDispositivo = 5'000'000;
    uint64_t maxBytesCarpeta = 200'000'000;  // every file of the folder together
    size_t maxDispositivos = 1000;           // devices remembered; the least recent goes first
  };

  CuotaSubidas();
  explicit CuotaSubidas(Ajustes ajustes);

  // Stores an upload of `bytes` from `dispositivo` as the file `nombre` of `carpeta` through
  // `escribir` (which writes the file), first removing the device's oldest uploads that the new
  // one would put past its bounds. A name the device used before is written over. Throws
  // std::runtime_error, writing nothing, when the upload alone is larger than a device may keep
  // or the folder would pass its cap; whatever `escribir` throws reaches the caller.
  void Subir(const std::filesystem::path& carpeta, const std::string& dispositivo, const std::string& nombre,
             uint64_t bytes, const std::function<void()>& escribir);

  // The files remembered of a device, oldest first.
  std::deque<std::string> Ficheros(const std::string& dispositivo) const;
  const Ajustes& ajustes() const { return ajustes_; }

 private:
  struct Subida {
    std::string nombre;
    uint64_t bytes = 0;
  };
  struct Dispositivo {
    std::deque<Subida> subidas;  // oldest first
    uint64_t bytes = 0;
    uint64_t uso = 0;  // when it last uploaded, in uploads counted
  };

  Ajustes ajustes_;
  mutable std::mutex mutex_;
  std::map<std::string, Dispositivo> dispositivos_;
  uint64_t subidas_ = 0;
};
