#include "service/mesas_cerradas.h"

#include <iterator>

TMesasCerradas& TMesasCerradas::Servicio() {
  static TMesasCerradas mesas;
  return mesas;
}

void TMesasCerradas::Olvidar(Clock::time_point ahora) {
  const auto viejas = [&](auto& mapa) {
    for (auto it = mapa.begin(); it != mapa.end();)
      it = ahora - it->second.cuando >= kDuracion ? mapa.erase(it) : std::next(it);
  };
  viejas(porNumero_);
  viejas(porGUID_);
  // Past the count, the oldest go first.
  const auto sobrantes = [&](auto& mapa) {
    while (mapa.size() > kMaximo) {
      auto vieja = mapa.begin();
      for (auto it = mapa.begin(); it != mapa.end(); ++it)
        if (it->second.cuando < vieja->second.cuando) vieja = it;
      mapa.erase(vieja);
    }
  };
  sobrantes(porNumero_);
  sobrantes(porGUID_);
}

void TMesasCerradas::Anotar(const std::string& bd, int numero, int serie, const std::string& guid,
                            const Salida& salida) {
  const Clock::time_point ahora = Clock::now();
  std::lock_guard lock(mutex_);
  porNumero_[{bd, numero, serie}] = Entrada{salida, ahora};
  if (!guid.empty()) porGUID_[{bd, guid}] = Entrada{salida, ahora};
  // Forgetting walks every entry: done once in a while, not on every table.
  if (porNumero_.size() > kMaximo || porNumero_.size() % 256 == 0) Olvidar(ahora);
}

std::optional<TMesasCerradas::Salida> TMesasCerradas::PorNumero(const std::string& bd, int numero, int serie) const {
  std::lock_guard lock(mutex_);
  const auto it = porNumero_.find({bd, numero, serie});
  if (it == porNumero_.end() || Clock::now() - it->second.cuando >= kDuracion) return std::nullopt;
  return it->second.salida;
}

std::optional<TMesasCerradas::Salida> TMesasCerradas::PorGUID(const std::string& bd, const std::string& guid) const {
  if (guid.empty()) return std::nullopt;
  std::lock_guard lock(mutex_);
  const auto it = porGUID_.find({bd, guid});
  if (it == porGUID_.end() || Clock::now() - it->second.cuando >= kDuracion) return std::nullopt;
  return it->second.salida;
}

std::string TMesasCerradas::Texto(const Salida& salida) {
  if (salida.destino == Destino::Anulada) return "anulado";
  return "agrupado en la mesa " + salida.localizador + " (ticket aparcado " + std::to_string(salida.serie) + "/" +
         std::to_string(salida.numero) + ")";
}
