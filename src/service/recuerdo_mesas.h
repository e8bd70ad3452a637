// What the service remembers of its tables that decides a reply and that no stored row says: who
// holds a table open, where a table that left the floor went, which tables' last kitchen send
// failed, and which device collected each part of a split bill. A service that stops, is killed
// or restarts answers the same afterwards: all of it is kept in one file of the service's own in
// the data folder, written whole (a new file renamed over the old one, never through a link) on
// each change and read when the service starts.
//
// What it keeps, each bounded to kMaximo entries and kDuracion (the oldest go first, cheaply):
// - holds: parked ticket (database, number, series) -> the user and device that took it and
//   when (the HTTP session only while this run lasts: its id is a key to the session and is not
//   written down). Changed by a device taking, parking or sending a table; written when the
//   holder changes, or its time was last written more than kRefrescoRetencion ago, by a writer
//   of its own: a hold is noted while its table's row (and a new table's series) is locked, and
//   no device of the till waits for the disk meanwhile.
// - tables that left: parked ticket (database, number, series), and the table's GUID -> merged
//   into which parked ticket and table, or cancelled. Changed by a merge and a cancel, before
//   they are committed (TNotaPrevia).
// - failed sends: table's GUID (database) -> when its last kitchen send failed, or began and
//   has not reached the kitchen yet. Changed by a send before it stores the table (in progress,
//   TNotaPrevia: the send waits for the writer thread, which writes the sends of that moment at
//   once, and a send that stores nothing takes it back), when it failed (written at once) and
//   when it reached the kitchen (written by the writer thread); and by a merge, which hands the
//   origin's failure to the destination that takes its lines (written at once, before the merge
//   is committed). Which dishes the kitchen never got is not kept here: the stored lines say it
//   (COMANDAIMPRESA and UDS_COMANDA).
// - parts collected: final document (database, ticket or invoice, series, number) of a part of a
//   parked table -> the device that collected it ("id" of its login object; a device without one
//   is not kept). Changed by the collection of a part once its document has its number, before it
//   is committed (TNotaPrevia: the writer thread writes the parts of that moment at once, and the
//   collection waits for it, holding the series row; one not committed is taken back): the
//   stored documents say what was sold, never by which device.
//
// The replies that depend on it (its doors):
// - every write of a table another device holds (park, send, synchronisation, move, merge,
//   cancel, collection, take-back) is refused with "Ticket bloqueado recuperado en otra sesión.",
//   and the holder's own goes through, another waiter's table included ("No tiene permisos para
//   aparcar sobre la mesa de otro camarero." otherwise): TBloqueosAparcados::EnVigor, read by
//   TGuardaLlamada::DeOtro and Propio (AntesDeEscribir, PuedeEscribir, AntesDeReemplazar);
// - a merge or cancel asked again after its reply was lost is answered as done
//   (AgruparTickets, AnularTicketAparcado);
// - a park, part or send naming a table that left is told where it went, and a kitchen send
//   repeated for it prints nothing and never parks the table anew (TMesasCerradas::Paradero,
//   ParaderoMesa through TCartovaMethods::ParaderoAparcado and MesaYaCerrada,
//   TGuardaLlamada::AntesDeAparcar);
// - a collection of a table whose last send failed, or that took the lines of such a table in a
//   merge, names the dishes the kitchen never got
//   (TCartovaMethods::AvisarSinEnviar: "El envío a cocina de esta mesa falló; no consta
//   enviado: …");
// - a part of a parked table asked for again, once the table owes nothing of it or has left, is
//   answered with the document that device collected for it, and only that one: another
//   device's part (or one no longer on record) is refused with what the collection says of a
//   changed table, or of one that left (Cobro::Repetido in the collection).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>

#include "service/nota_previa.h"

// A map bounded by age and count: each entry carries when it was put, and an index by that time
// lets the oldest go without walking the rest.
template <class Clave, class Valor>
class TablaPorEdad {
 public:
  using Reloj = std::chrono::system_clock;
  struct Entrada {
    Valor valor;
    Reloj::time_point cuando;
  };

  // Called with each entry that goes, whatever the reason.
  std::function<void(const Clave&, const Valor&)> alQuitar;

  const Entrada* Buscar(const Clave& clave) const {
    const auto it = entradas_.find(clave);
    return it == entradas_.end() ? nullptr : &it->second.entrada;
  }
  // Puts `valor` at `clave` as of `cuando`; past `maximo` entries the oldest go.
  void Poner(const Clave& clave, Valor valor, Reloj::time_point cuando, size_t maximo) {
    Quitar(clave);
    const auto edad = porEdad_.emplace(cuando, clave);
    entradas_.emplace(clave, Fila{Entrada{std::move(valor), cuando}, edad});
    while (entradas_.size() > maximo) Quitar(porEdad_.begin()->second);
  }
  bool Quitar(const Clave& cual) {
    const auto it = entradas_.find(cual);
    if (it == entradas_.end()) return false;
    // `cual` may be the index's own copy, which goes here.
    const Clave clave = it->first;
    porEdad_.erase(it->second.edad);
    const Valor valor = std::move(it->second.entrada.valor);
    entradas_.erase(it);
    if (alQuitar) alQuitar(clave, valor);
    return true;
  }
  // Every entry put before `limite` goes. Returns whether any did.
  bool OlvidarAntesDe(Reloj::time_point limite) {
    bool alguna = false;
    while (!porEdad_.empty() && porEdad_.begin()->first < limite) alguna |= Quitar(porEdad_.begin()->second);
    return alguna;
  }
  // `f(clave, entrada)` for each entry, oldest first.
  template <class F>
  void ParaCada(F&& f) const {
    for (const auto& [cuando, clave] : porEdad_) f(clave, entradas_.at(clave).entrada);
  }
  size_t size() const { return entradas_.size(); }

 private:
  struct Fila {
    Entrada entrada;
    typename std::multimap<Reloj::time_point, Clave>::iterator edad;
  };
  std::map<Clave, Fila> entradas_;
  std::multimap<Reloj::time_point, Clave> porEdad_;
};

class TRecuerdoMesas {
 public:
  using Reloj = std::chrono::system_clock;
  static constexpr std::chrono::hours kDuracion{12};
  static constexpr size_t kMaximo = 50000;
  // A hold taken again by its holder is written again only after this long.
  static constexpr std::chrono::seconds kRefrescoRetencion{60};
  // A file larger than a full memory can be is not read.
  static constexpr size_t kMaximoFichero = size_t{64} << 20;

  // Who holds a table.
  struct Titular {
    std::string sesion;       // the HTTP session's id; empty for a call without one
    std::string login;        // the user logged in on it when the table was taken
    std::string dispositivo;  // "id" of the device's login object
    Reloj::time_point desde{};
    // Taken before this service started: its session ended with the run that knew it.
    bool deAntes = false;
  };

  enum class Destino { Agrupada, Anulada };
  // What became of a table that left: merged into the parked ticket `numero` of series `serie`
  // at table `localizador`, or cancelled (the rest empty).
  struct Salida {
    Destino destino = Destino::Anulada;
    int numero = 0;
    int serie = 0;
    std::string localizador;
  };

  // Writes and reads nothing until Abrir.
  TRecuerdoMesas();
  // Writes what is still to be written.
  ~TRecuerdoMesas();
  // The service's: the running data module's (TMesavantServerData::Recuerdo), else one of the
  // process's own, in memory only. Thread-safe.
  static TRecuerdoMesas& Servicio();
  TRecuerdoMesas(const TRecuerdoMesas&) = delete;
  TRecuerdoMesas& operator=(const TRecuerdoMesas&) = delete;

  // Reads `fichero` (an entry in memory is kept over the file's), and writes it whole on each
  // change from now on. A file that cannot be read is reported through `registro` and replaced
  // by the next change, and a write that fails is reported the same way; the service goes on
  // with what it remembers in memory. Never throws.
  void Abrir(const std::string& fichero, std::function<void(const std::string&)> registro) noexcept;

  // Holds. Retener puts `titular` (with `desde` set to now) on parked ticket `numero`/`serie` of
  // database `bd`, forgetting holds older than `duracion` on the way. Retencion is the hold on
  // record, whatever its age.
  void Retener(const std::string& bd, int numero, int serie, Titular titular, std::chrono::milliseconds duracion);
  std::optional<Titular> Retencion(const std::string& bd, int numero, int serie) const;

  // Tables that left. Anotar: the parked ticket `numero`/`serie` of `bd`, with GUID `guid` (empty
  // when none), left as `salida` says.
  void AnotarSalida(const std::string& bd, int numero, int serie, const std::string& guid, const Salida& salida);
  std::optional<Salida> SalidaPorNumero(const std::string& bd, int numero, int serie) const;
  std::optional<Salida> SalidaPorGUID(const std::string& bd, const std::string& guid) const;

  // Failed sends: the last kitchen send of the table of `guid` failed (`fallido`), or went
  // through (forgetting an earlier failure). An empty GUID is not kept.
  void AnotarEnvio(const std::string& bd, const std::string& guid, bool fallido);
  bool EnvioFallido(const std::string& bd, const std::string& guid) const;

  // Parts collected: the part of a parked table stored as document `serie`/`numero` (a till
  // invoice when `factura`, else a ticket) of `bd` was collected by device `dispositivo`. Returns
  // once it is on disk, written by the writer thread together with what other calls changed
  // meanwhile. An empty device is not kept.
  void AnotarParte(const std::string& bd, bool factura, int serie, int numero, const std::string& dispositivo);
  // The device that collected that document as a part; none when not on record.
  std::optional<std::string> CobradorDeParte(const std::string& bd, bool factura, int serie, int numero) const;

  // The same notes put before the change they speak of is committed (TNotaPrevia): on disk when
  // they return, and taken back, with what each replaced put back, unless confirmed.
  TNotaPrevia SalidaPrevia(const std::string& bd, int numero, int serie, const std::string& guid,
                           const Salida& salida);
  // The kitchen send of the table of `guid` is about to store the table and print: it counts as
  // failed until AnotarEnvio says otherwise, so that a service cut off meanwhile (killed,
  // stopped) still warns a collection of the table; written by the writer thread together with
  // what other calls changed meanwhile. An empty GUID is not kept.
  TNotaPrevia EnvioEnCursoPrevio(const std::string& bd, const std::string& guid);
  TNotaPrevia PartePrevia(const std::string& bd, bool factura, int serie, int numero, const std::string& dispositivo);

 private:
  using PorNumero = std::tuple<std::string, int, int>;
  using PorGUID = std::pair<std::string, std::string>;
  using PorDocumento = std::tuple<std::string, bool, int, int>;  // database, invoice, series, number
  struct SalidaGuardada {
    Salida salida;
    std::string guid;
  };

  // Forgets what is older than kDuracion. REQUIRES: mutex_ held.
  bool OlvidarViejos(Reloj::time_point ahora);
  // The whole file's text. REQUIRES: mutex_ held.
  std::string Texto() const;
  // Reads `texto` into memory. REQUIRES: mutex_ held. Throws std::runtime_error on a bad file.
  void Leer(const std::string& texto, Reloj::time_point ahora);
  // Writes the file with what is in memory now, unless a newer picture was written meanwhile.
  // `lock` holds mutex_ and is released on the way (left held when nothing is written).
  void Guardar(std::unique_lock<std::mutex>& lock) noexcept;
  // Puts `valor` at `clave` of `tabla` and returns once it is on disk, with what the entry held
  // before kept for TNotaPrevia to put back.
  template <class Clave, class Valor>
  TNotaPrevia Previa(TablaPorEdad<Clave, Valor>& tabla, const Clave& clave, Valor valor);
  // Has the writer thread write the file soon (started on first use); returns the change's
  // number for EsperarEscrito. REQUIRES: mutex_ held by `lock`.
  uint64_t GuardarLuego();
  // Waits until the writer has written change `numero`. REQUIRES: mutex_ held by `lock`.
  void EsperarEscrito(std::unique_lock<std::mutex>& lock, uint64_t numero);
  void Escritor() noexcept;

  struct Retenida {
    Titular titular;
    Reloj::time_point escrita;  // the `desde` last written to the file
  };

  mutable std::mutex mutex_;
  TablaPorEdad<PorNumero, Retenida> retenidas_;
  TablaPorEdad<PorNumero, SalidaGuardada> salidas_;
  std::map<PorGUID, PorNumero> salidasPorGUID_;
  TablaPorEdad<PorGUID, bool> fallidos_;
  TablaPorEdad<PorDocumento, std::string> partes_;  // -> the device
  std::string fichero_;
  std::function<void(const std::string&)> registro_;
  uint64_t cambios_ = 0;  // pictures taken for the file

  std::mutex escritura_;  // one writer of the file at a time
  uint64_t escrito_ = 0;  // the newest picture written

  // The writer thread and what it is asked (under mutex_): the changes handed to it are numbered,
  // and a caller that must see its change on disk waits until the writer has written that far
  // (calls at once share one write).
  std::thread escritor_;
  std::condition_variable despertar_;
  std::condition_variable escrito_cv_;
  bool pendiente_ = false;
  bool acabar_ = false;
  uint64_t pedidos_ = 0;   // changes handed to the writer
  uint64_t hechos_ = 0;    // of those, written (or given up after a failed write)
};
