// What became of the parked tables that left the floor while the service runs: merged into another
// table, or cancelled. A device that lost the reply of a merge, a cancel or a kitchen send asks
// again; what it asked for is done, and the repeat is answered from here instead of being met as
// a table that is not there (or, for a send, as a new table). A service that starts again knows
// none of them; a collected table is known by its stored document instead.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

namespace db {
class Query;
}

class TMesasCerradas {
 public:
  using Clock = std::chrono::steady_clock;
  // How long and how many tables are remembered: a repeat comes within seconds of what it repeats.
  static constexpr std::chrono::hours kDuracion{12};
  static constexpr size_t kMaximo = 50000;

  enum class Destino { Agrupada, Anulada };
  // What became of a table: merged into the parked ticket `numero` of series `serie` at table
  // `localizador`, or cancelled (the rest empty).
  struct Salida {
    Destino destino = Destino::Anulada;
    int numero = 0;
    int serie = 0;
    std::string localizador;
  };

  // The service's own, shared by every call. Thread-safe.
  static TMesasCerradas& Servicio();

  // The parked ticket `numero` of series `serie` of database `bd`, whose GUID is `guid` (empty
  // when none), left as `salida` says: its removal is committed. The oldest are forgotten past
  // the bounds.
  void Anotar(const std::string& bd, int numero, int serie, const std::string& guid, const Salida& salida);
  // What became of that parked ticket, or of the table of that GUID; none when not known.
  std::optional<Salida> PorNumero(const std::string& bd, int numero, int serie) const;
  std::optional<Salida> PorGUID(const std::string& bd, const std::string& guid) const;
  // What became of it, to follow "la mesa se ha ": "agrupado en la mesa M02 (ticket aparcado
  // 1/8)" or "anulado".
  static std::string Texto(const Salida& salida);
  // What became of the table of GUID `guid` of database `bd` that no parked ticket carries any
  // more, to follow "se ha ": as this service saw it leave (Texto), else as its stored document
  // says ("cobrado como el ticket 1/5", "cobrado como la factura 1/2"); empty when nothing is
  // known or a parked ticket still carries the GUID. Reads on `query` (the caller's transaction).
  // Database errors reach the caller.
  std::string Paradero(db::Query& query, const std::string& bd, const std::string& guid) const;

 private:
  struct Entrada {
    Salida salida;
    Clock::time_point cuando;
  };
  void Olvidar(Clock::time_point ahora);

  mutable std::mutex mutex_;
  std::map<std::tuple<std::string, int, int>, Entrada> porNumero_;
  std::map<std::pair<std::string, std::string>, Entrada> porGUID_;
};
