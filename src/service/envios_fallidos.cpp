/*
 * Keeps, in one map shared by all callers, the time of the last failed kitchen send per database
 * and GUID; a later success erases it.
 */
#include "service/envios_fallidos.h"

#include <iterator>

TEnviosFallidos& TEnviosFallidos::Servicio() {
  static TEnviosFallidos envios;
  return envios;
}

void TEnviosFallidos::Anotar(const std::string& bd, const std::string& guid, bool fallido) {
  if (guid.empty()) return;
  const Clock::time_point ahora = Clock::now();
  std::lock_guard lock(mutex_);
  if (!fallido) {
    fallidos_.erase({bd, guid});
    return;
  }
  fallidos_[{bd, guid}] = ahora;
  if (fallidos_.size() <= kMaximo) return;
  // Reached only above kMaximo: expired failures go first, and only if that is not enough does the
  // oldest one go.
  for (auto it = fallidos_.begin(); it != fallidos_.end();)
    it = ahora - it->second >= kDuracion ? fallidos_.erase(it) : std::next(it);
  while (fallidos_.size() > kMaximo) {
    auto viejo = fallidos_.begin();
    for (auto it = fallidos_.begin(); it != fallidos_.end(); ++it)
      if (it->second < viejo->second) viejo = it;
    fallidos_.erase(viejo);
  }
}

bool TEnviosFallidos::Fallido(const std::string& bd, const std::string& guid) const {
  if (guid.empty()) return false;
  std::lock_guard lock(mutex_);
  const auto it = fallidos_.find({bd, guid});
  // An entry past kDuracion counts as not failed even while it still sits in the map.
  return it != fallidos_.end() && Clock::now() - it->second < kDuracion;
}
