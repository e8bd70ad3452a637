/*
 * Keeps a mutex-guarded set ordered by database first, so one database's copies sit together; De
 * hands out a snapshot, and an entry stays until Quitada or the cap drops it.
 */
#include "service/copias_dejadas.h"

#include <limits>

#include "service/mesavant_server_data.h"

TCopiasDejadas& TCopiasDejadas::Servicio() {
  if (TMesavantServerData* datos = TMesavantServerData::Instance()) return datos->CopiasDejadas();
  static TCopiasDejadas enMemoria;
  return enMemoria;
}

void TCopiasDejadas::Anotar(const Copia& copia) {
  std::lock_guard lock(mutex_);
  // Noting a copy twice keeps one entry; past the cap the smallest goes, possibly this one.
  copias_.insert(copia);
  while (copias_.size() > kMaximo) copias_.erase(copias_.begin());
}

std::vector<TCopiasDejadas::Copia> TCopiasDejadas::De(const std::string& bd) const {
  std::lock_guard lock(mutex_);
  std::vector<Copia> suyas;
  // Starts at the lowest possible numero of bd and stops at the next database's first entry.
  for (auto it = copias_.lower_bound(Copia{bd, std::numeric_limits<int>::min(), 0, 0}); it != copias_.end() && it->bd == bd; ++it)
    suyas.push_back(*it);
  return suyas;
}

void TCopiasDejadas::Quitada(const Copia& copia) {
  std::lock_guard lock(mutex_);
  copias_.erase(copia);
}

size_t TCopiasDejadas::Cuantas() const {
  std::lock_guard lock(mutex_);
  return copias_.size();
}
