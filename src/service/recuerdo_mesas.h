// What the service remembers of its tables that decides a reply and that no stored row says: who
// holds a table open, where a table that left the floor went, which tables' last kitchen send
// failed, and which device collected each part of a split bill. A service that stops, is killed
// or restarts answers the same afterwards: all of it is kept in the service's own SQLite store in
// the data folder (kAlmacen, through platform/sqlite_store.h: WAL, full sync, never through a
// link or a second name), each note a row written and committed in a small transaction of its
// own, read where it is needed. A note that cannot be stored throws ENotaNoAnotada, and the change
// it was to describe is not made (its door answers the device with the exception's text); the
// reason goes to the registro given to Abrir.
//
// What it keeps, each list bounded to kMaximo entries and kDuracion (the oldest rows go first,
// through the index by time, in the transaction of the note that passes the bound), the time of
// each entry read from the clock handed to the constructor. The failed sends, the collections by
// device and the kitchen's tables live with their table instead: while it is parked (a device's
// view of it is on record) and kDuracion after it leaves; past the bound, those of tables that
// left go first. One whose table is not known yet is taken as one of a table still parked until
// the service's start ties it (kMesaPorSaber, AtarNotas).
// - holds: parked ticket (TMesaAparcada) -> the user and device that took it and when (the HTTP
//   session only while this run lasts, in memory: its id is a key to the session and is not
//   written down). Changed by a device taking, parking or sending a table; written when the
//   holder changes, or its time was last written more than kRefrescoRetencion ago, while its
//   table's row is locked and before it is committed (Retener throws when it cannot be stored,
//   and the take is refused).
// - tables that left: parked ticket, and the table's GUID -> merged into which parked ticket and
//   table, or cancelled. Changed by a merge and a cancel, before they are committed (TNotaDeCambio).
// - failed sends: table's GUID (TMesaGUID) -> when its last kitchen send failed, or began and has
//   not reached the kitchen yet, and its parked ticket (not known yet for a table a send is about
//   to park for the first time, until the send says how it ended or the next start reads it from
//   the till: AtarNotas). Changed by a send before it stores the table (in progress,
//   TNotaDeCambio), when it failed and when it reached the kitchen (AnotarEnvio, after the print:
//   the note in progress already says what a failure to write these would leave); and by a
//   merge, which hands the origin's failure to the destination that takes its lines (TNotaDeCambio,
//   before the merge is committed). Which dishes the kitchen never got is not kept here: the
//   stored lines say it (COMANDAIMPRESA and UDS_COMANDA).
// - collections by device: final document (TDocumentoFinal) of a parked table's collection,
//   whole or a part of its bill -> the device that collected it (Dispositivo: "id" of its login
//   object, else its session's digest; a call with neither is not kept), and the parked ticket it
//   was collected from. Changed by the
//   collection once its document has its number, before it is committed (TNotaDeCambio): the
//   stored documents say what was sold, never by which device.
// - the collections still to finish (TDocumentoFinal -> TCobroPendiente: the receipt to print,
//   the room charge to post, as engine/cobro_pendiente.h notes them), noted before the till's
//   commit, cleared when done, finished by the collection's repeat and listed at start.
// - what each device last saw of a parked table (TVistaMesa -> an opaque state text), forgotten
//   all at once for a table that leaves (service/vista_mesas.h).
// - beside the lists, the notes put before a change whose end is not settled yet, with what each
//   replaced and the row that tells the end (CambioPendiente, service/nota_de_cambio.h): settled
//   by that end (Asentar), and by the rows at the next start. Its table came without a new version
//   of the store: one without it gets it empty, and an earlier program leaves it alone.
// - the table the kitchen was last told a parked ticket sits at, for a kitchen without an order
//   header to say it (TMesaAparcada -> table code and kind): noted before a move is committed,
//   cleared once the move's table-change slip printed or none was due (TMesaEnCocina's doors,
//   api/metodos_aparcados.cpp).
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
// - a collection of a parked table (whole or a part) asked for again, once the table owes nothing
//   of it or has left, is answered with the document that device collected for it, and only that
//   one: another device's (or one no longer on record) is refused with what the collection says
//   of a changed table, or of one that left (Cobro::Repetido in the collection);
// - a collection asked again, and the service's start, finish what a collection committed and
//   did not finish: its receipt, its room charge (engine/cobro_pendiente.h);
// - a move asked again after its table-change slip failed (or was cut off) prints the slip from
//   the table the kitchen has (CambiarLocalizadorTicketAparcado).
//
// One write discipline for every note, holds included: written and synced in its own transaction
// before the call that needs it goes on, on the caller's thread. A hold decides replies as much as
// any other note (another device's write of the table is refused by it), so a hold handed to a
// writer thread to write later would leave a window in which a service killed after the take's
// reply forgets the hold and lets a second device write the table the first still holds; and a
// second discipline would need its own rules for what is still pending and for a write that fails
// after the take was answered. The cost is one sync of the store per written hold (a few ms; the
// same with every list at its bound, recuerdo_lleno_bench), and a holder taking its table again
// is written at most once every kRefrescoRetencion.
//
// Its writes (each one transaction of the store; the first five refuse their change when they
// throw): Retener (a take: metodos_recuperar's Bloquear, and TTicket::ValidarAparcado through
// TGuardaLlamada::Retenido), SalidaPrevia (cancel, merge), EnvioEnCursoPrevio (kitchen send, and
// a merge's hand-over of a failed send), PartePrevia (a parked table's collection, whole or a
// part), CobroPendientePrevio, CobroTerminado and CobroQueda (a collection's receipt and room
// charge, through TCobroPorTerminar, TerminarAlRepetir and TerminarAlArrancar), AnotarVista and OlvidarVistas
// (what each device saw), CocinaPrevia and CocinaAvisada (a move's slip), each TNotaDeCambio settled
// by its change's end; AnotarEnvio after a send's print (never throws: logged); AtarNotas (the service's start,
// service/notas_por_atar.h). Its reads throw ENotaNoAnotada,
// naming no file, when the store cannot be read. Its files: the store kAlmacen, its "-wal" and
// "-shm" (each checked as SQLite opens it: platform/sqlite_files.h); a store of an earlier version
// than kVersionAlmacen is brought to it in place (the columns added since, with 0 or ""); one that
// is damaged at start, of a later version or without its version's columns, is put aside
// as "<kAlmacen>.dañado-<n>" and a new one made, and an empty one logged as notes lost; a "-wal"
// removed while the service runs is moved into the store at the next write, which says so in the
// log and opens the store anew; the file kFicheroAnterior that an earlier version kept, read once into the store
// and removed, with the temporaries its writer left ("mesas.dat.XXXXXX").
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "service/nota_de_cambio.h"

namespace sqlite {
class Database;
}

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

// A parked ticket of a working database.
struct TMesaAparcada {
  std::string bd;
  int numero = 0;
  int serie = 0;
};
// A table by its GUID, in a working database.
struct TMesaGUID {
  std::string bd;
  std::string guid;
};
// A final document of a working database: a ticket, or a till invoice when `factura`.
struct TDocumentoFinal {
  std::string bd;
  bool factura = false;
  int serie = 0;
  int numero = 0;
};
// A device's view of a parked table: "id" of its login object.
struct TVistaMesa {
  TMesaAparcada mesa;
  std::string dispositivo;
};
// What a collection still has to do once its document is committed.
struct TCobroPendiente {
  bool recibo = false;           // the receipt to print
  bool cargoHabitacion = false;  // the room charge to post
  std::string detalle;           // anything else the collection needs, as it writes it
};

// A note that could not be stored: its change is not made. what() is the device's answer.
class ENotaNoAnotada : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TRecuerdoMesas {
 public:
  using Reloj = std::chrono::system_clock;
  // The clock every note's time is read from.
  using FuenteReloj = std::function<Reloj::time_point()>;
  static constexpr std::chrono::hours kDuracion{12};
  static constexpr size_t kMaximo = 50000;
  // A hold taken again by its holder is written again only after this long.
  static constexpr std::chrono::seconds kRefrescoRetencion{60};
  // An earlier version's file larger than a full memory can be is not read.
  static constexpr size_t kMaximoFichero = size_t{64} << 20;
  // The store in the data folder, and the file an earlier version kept instead.
  static constexpr const char* kAlmacen = "mesas.db";
  static constexpr const char* kFicheroAnterior = "mesas.dat";
  // The version of the store's tables this program reads and writes, which the store carries
  // (SQLite's user_version; 0 in a store made before versions were kept, taken as version 1 when
  // its tables have version 1's columns).
  // Version 2 ties the failed sends and the collections by device to their parked ticket; a
  // store of version 1 is brought to it in place, its notes kept, their table not known yet
  // (kMesaPorSaber) until the service's start ties them (AtarNotas).
  static constexpr int64_t kVersionAlmacen = 2;
  // The parked number of a note that lives with its table while that table is not known yet: a
  // note brought from a store of version 1, or a kitchen send's in progress that is to park a new
  // table. Such a note is taken as one of a table still parked (no age; past the bound, it goes
  // after those of tables that left) until AtarNotas ties it.
  static constexpr int kMesaPorSaber = -1;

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

  // Keeps its notes in memory until Abrir; `reloj` (the system clock when empty) dates them, and
  // each list keeps `maximo` entries at most (kMaximo; fewer in tests of the bound).
  explicit TRecuerdoMesas(FuenteReloj reloj = {}, size_t maximo = kMaximo);
  ~TRecuerdoMesas();
  // A store that refuses every note and read (ENotaNoAnotada, `razon` in what it reports): for a
  // process that does not hold the data folder (the console), so that nothing is answered from a
  // memory standing in for the service's store. Abrir gives it a store.
  static std::unique_ptr<TRecuerdoMesas> SinAlmacen(const std::string& razon);
  TRecuerdoMesas(const TRecuerdoMesas&) = delete;
  TRecuerdoMesas& operator=(const TRecuerdoMesas&) = delete;

  // Now, by the clock handed in.
  Reloj::time_point Ahora() const;

  // Keeps the notes from now on in the store kAlmacen of the data folder `carpeta` (made when
  // missing), dropping what was noted in memory. At the start of a run: a store of an earlier
  // version is brought to this one in place; one that is no database, fails its check or is
  // another version's is put aside and a new one made; an empty
  // one is reported as notes lost; the rows a clock that went back
  // left in the future are dated now; what a killed run left beside the store is folded into it;
  // the file kFicheroAnterior is read into the store and removed (one that cannot be read is put
  // aside), and its writer's temporaries are removed. Each of these is reported through
  // `registro`. A store that cannot be opened (a read-only folder, a folder or link at its name)
  // is reported the same way, and every note refused until it can be (each write tries again).
  // Never throws. REQUIRES: this process holds the folder (files::FolderLock).
  void Abrir(const std::string& carpeta, std::function<void(const std::string&)> registro) noexcept;

  // Holds. Retener puts `titular` (with `desde` set to now) on `mesa`, forgetting holds older
  // than `duracion` on the way; throws ENotaNoAnotada when it must be written and cannot be.
  // Retencion is the hold on record, whatever its age.
  void Retener(const TMesaAparcada& mesa, Titular titular, std::chrono::milliseconds duracion);
  std::optional<Titular> Retencion(const TMesaAparcada& mesa) const;

  // Tables that left: `mesa`, with GUID `guid` (empty when none), left as `salida` says.
  // AnotarSalida throws ENotaNoAnotada when it cannot be stored.
  void AnotarSalida(const TMesaAparcada& mesa, const std::string& guid, const Salida& salida);
  std::optional<Salida> SalidaPorNumero(const TMesaAparcada& mesa) const;
  std::optional<Salida> SalidaPorGUID(const TMesaGUID& mesa) const;

  // Failed sends: the last kitchen send of the table failed (`fallido`), or went through
  // (forgetting an earlier failure). An empty GUID is not kept. The note lives with the parked
  // ticket `aparcada` (numero and serie, in the same database; 0 when the send parked nothing).
  // Written after the print: a write that fails is reported and leaves the note in progress
  // standing. Never throws.
  void AnotarEnvio(const TMesaGUID& mesa, bool fallido, const TMesaAparcada& aparcada) noexcept;
  bool EnvioFallido(const TMesaGUID& mesa) const;

  // The device a note names: "id" of its login object `id`, else, for a login without one, its
  // HTTP session `sesion` (by the session id's digest, never the id itself, which is the
  // session's key; such a device is known while its session lasts). Empty without either.
  static std::string Dispositivo(const std::string& id, const std::string& sesion);

  // Collections by device: the table's collection stored as `documento` (a part of its bill, or
  // the whole table) was made by device `dispositivo` (Dispositivo) from the parked ticket `mesa`
  // (numero and serie, in the same database), and lives with it. An empty device is not kept.
  // AnotarParte throws ENotaNoAnotada when it cannot be stored.
  void AnotarParte(const TDocumentoFinal& documento, const std::string& dispositivo, const TMesaAparcada& mesa);
  // The device that collected that document from a parked table; none when not on record.
  std::optional<std::string> CobradorDeParte(const TDocumentoFinal& documento) const;

  // The same notes put before the change they speak of is committed (service/nota_de_cambio.h):
  // committed to the store when they return, with what each replaced and the row that tells the
  // change's end (`testigo`; none: the note stands as written), and settled by that end
  // (TNotaDeCambio: taken back, what it replaced put back, when the change never committed). Each
  // throws ENotaNoAnotada when the note cannot be stored: the change must then not be made.
  TNotaDeCambio SalidaPrevia(const TMesaAparcada& mesa, const std::string& guid, const Salida& salida,
                             const TTestigo& testigo);
  // The kitchen send of the table is about to store the table and print (or a merge hands the
  // origin's failed send to it): it counts as failed until AnotarEnvio says otherwise, so that a
  // service cut off meanwhile still warns a collection of the table. An empty GUID is not kept.
  // `aparcada` as AnotarEnvio's: the table's parked ticket when it has one already; with none
  // (0), the send is to park it, and the note's table is not known (kMesaPorSaber) until
  // AnotarEnvio, after the print, or the next start (AtarNotas) ties it.
  TNotaDeCambio EnvioEnCursoPrevio(const TMesaGUID& mesa, const TMesaAparcada& aparcada, const TTestigo& testigo);
  TNotaDeCambio PartePrevia(const TDocumentoFinal& documento, const std::string& dispositivo, const TMesaAparcada& mesa,
                            const TTestigo& testigo);

  // What device `vista.dispositivo` last saw of the table, as the caller writes it (opaque:
  // service/vista_mesas.h), put in one write with each other device's note on the same table
  // mapped through `otras` (the note kept as it returns it, removed when it returns none).
  // Throws ENotaNoAnotada.
  void AnotarVista(const TVistaMesa& vista, const std::string& valor,
                   const std::function<std::optional<std::string>(const std::string&)>& otras = {});
  std::optional<std::string> Vista(const TVistaMesa& vista) const;
  // Every device's view of the table goes (the table left). Throws ENotaNoAnotada.
  void OlvidarVistas(const TMesaAparcada& mesa);

  // A collection still to finish: noted before the till's commit, cleared (CobroTerminado, which
  // throws ENotaNoAnotada) once done; CobrosPendientes lists those on record, oldest first.
  TNotaDeCambio CobroPendientePrevio(const TDocumentoFinal& documento, const TCobroPendiente& pendiente,
                                     const TTestigo& testigo);
  void CobroTerminado(const TDocumentoFinal& documento);
  // What is left of the collection of `documento` once a finisher has done some of it (`queda`;
  // nothing left clears the note). When the store cannot write it (a full disk, a write that
  // fails), what is left is kept in memory for the rest of this run instead and read over the
  // row by CobroPendiente and CobrosPendientes, so that a receipt printed or a charge posted is
  // not done again while the service runs because its note could not be rewritten; it then throws
  // ENotaNoAnotada (reported once, as any note that cannot be stored), and the row, which a
  // later start reads, stays as it was.
  void CobroQueda(const TDocumentoFinal& documento, const TCobroPendiente& queda);
  // What is left of the collection of `documento`; none when nothing is on record.
  std::optional<TCobroPendiente> CobroPendiente(const TDocumentoFinal& documento) const;
  std::vector<std::pair<TDocumentoFinal, TCobroPendiente>> CobrosPendientes() const;

  // The table the kitchen was last told parked ticket `mesa` sits at, while a move's slip is
  // still to print: noted before the move is committed (CocinaPrevia), cleared once the slip
  // printed or none was due (CocinaAvisada, which throws ENotaNoAnotada); none when not on record.
  struct MesaEnCocina {
    std::string localizador;
    std::string tipo;
  };
  TNotaDeCambio CocinaPrevia(const TMesaAparcada& mesa, const MesaEnCocina& enCocina, const TTestigo& testigo);

  // A note put before its change whose end is not settled yet: its number, the row that tells the
  // end, and when it was put.
  struct CambioPendiente {
    int64_t nota = 0;
    TTestigo testigo;
    Reloj::time_point cuando;
  };
  // Settles note `nota` by its change's end (service/nota_de_cambio.h): committed, the note stands
  // (its pending mark goes with the store's next write, so that nothing waits for the disk right
  // after a commit); never committed, the note goes and what it replaced comes back, unless
  // another note replaced it since; not known, nothing changes. Never throws: a note that cannot
  // be settled is logged and stays pending.
  void Asentar(int64_t nota, FinCambio fin) noexcept;
  // The notes whose end is not settled, oldest first. Throws ENotaNoAnotada.
  std::vector<CambioPendiente> CambiosPendientes() const;
  void CocinaAvisada(const TMesaAparcada& mesa);
  std::optional<MesaEnCocina> Cocina(const TMesaAparcada& mesa) const;

  // The lists of the store, and a row's key or value columns.
  enum Lista { kRetenidas, kSalidas, kFallidos, kPartes, kVistas, kCobros, kCocinas, kListas };

  // A note whose table is not known yet (kMesaPorSaber): a failed send (`lista` kFallidos, by
  // the table's GUID `envio`) or a collection by device (kPartes, by its `documento`).
  struct NotaPorAtar {
    Lista lista = kFallidos;
    TMesaGUID envio;
    TDocumentoFinal documento;
    const std::string& Bd() const { return lista == kFallidos ? envio.bd : documento.bd; }
  };
  // Those on record, oldest first. Throws ENotaNoAnotada when the store cannot be read.
  std::vector<NotaPorAtar> NotasPorAtar() const;
  // Ties each note to its table as the till says it: the parked ticket `mesa` (numero > 0, in the
  // note's database) it lives with, or none (numero 0: its table is not parked, and the note
  // lives kDuracion from now, as one of a table that leaves now). A note tied or gone since is
  // left as it is. One write of the store; throws ENotaNoAnotada when it cannot be stored.
  void AtarNotas(const std::vector<std::pair<NotaPorAtar, TMesaAparcada>>& atar);
  // Entries on record in each list, by Lista.
  std::array<size_t, kListas> Cuentas() const;

  using Valor = std::variant<int64_t, std::string>;
  using Fila = std::vector<Valor>;

 private:
  struct Anterior {
    Fila valor;
    int64_t t = 0;
    int64_t nota = 0;
  };
  struct Leida {
    Fila valor;
    Reloj::time_point cuando;
  };

  // The open store; opened again when it could not be. Throws sqlite::Error. REQUIRES: escritura_.
  sqlite::Database& Almacen() const;
  // Makes the lists' tables and reads their counts. REQUIRES: escritura_ held, db_ open.
  void PrepararTablas(Reloj::time_point inicio);
  // The earlier version's file, into the store; its temporaries gone. REQUIRES: escritura_.
  void Migrar(const std::string& carpeta, Reloj::time_point ahora);
  // `clave`'s row of `lista`; none when absent or kDuracion old. Takes the reader's lock.
  std::optional<Leida> Leer(Lista lista, const Fila& clave) const;
  // The same on `db`. REQUIRES: its lock held.
  std::optional<Leida> Leer(sqlite::Database& db, Lista lista, const Fila& clave) const;
  // `f(db)` on the connection for reads under its lock: the reader's, which a writer's sync never
  // holds up, or the only one (in memory); in a sqlite::Database::Reading, so that no read of `f`
  // is left open. A store that is not open is opened again first. A read that cannot be made
  // fails one way: reported through registro_ and thrown as ENotaNoAnotada, whose text names no
  // file of the server.
  template <class F>
  auto Leyendo(F&& f) const;
  // After each commit on db_: when its journal had lost its name and was moved into the file
  // (sqlite::Database::JournalMoved), reports it and opens the store's connections anew, on a
  // journal of the folder's own. REQUIRES: escritura_.
  void TrasConfirmar();
  // Puts `valor` at `clave` of `lista` as of now in one transaction (forgetting what is past the
  // bounds), and returns the note's number, with what the row held before in `antes`. Throws
  // ENotaNoAnotada, naming `que`. REQUIRES: escritura_.
  // `ademas`, when given, writes in the same transaction of the store before it commits, and
  // returns how many rows of `lista` it removed.
  int64_t Poner(Lista lista, const Fila& clave, const Fila& valor, std::optional<Anterior>& antes, const char* que,
                const std::function<int64_t(sqlite::Database&)>& ademas = {});
  // Removes the rows of `lista` whose first columns of the key are `clave`. Throws as Poner.
  // `ademas`, when given, writes first in the same transaction of the store.
  void Quitar(Lista lista, const Fila& clave, const char* que,
              const std::function<void(sqlite::Database&)>& ademas = {});
  // Poner as a note to be confirmed: taken back (the row put back as `antes` held it) unless it
  // is, and left when another note replaced it since.
  TNotaDeCambio Previa(Lista lista, const Fila& clave, const Fila& valor, const char* que, const TTestigo& testigo);
  // Reports `texto` through registro_ (never throws).
  void Avisar(const std::string& texto) const noexcept;
  [[noreturn]] void Rechazar(const char* que, const std::string& razon) const;

  FuenteReloj reloj_;
  const int64_t maximo_;
  // Writes (and the opening) one at a time, on db_, the writer's connection; reads on lector_, a
  // connection of their own, under lectura_ (in memory, on db_ under escritura_); mutex_ guards
  // retenidas_ and cobrosSinAnotar_ alone. Taken in that order.
  mutable std::mutex escritura_;
  mutable std::mutex lectura_;
  mutable std::mutex mutex_;
  mutable std::unique_ptr<sqlite::Database> db_;
  mutable std::unique_ptr<sqlite::Database> lector_;
  std::string almacen_;  // the store's path; empty in memory
  mutable std::string problema_;  // why the store could not be opened
  std::function<void(const std::string&)> registro_;
  std::array<int64_t, kListas> cuentas_{};
  int64_t notas_ = 0;  // the last note's number

  // The holds of this run, with their sessions (not written down).
  struct Retenida {
    Titular titular;
    Reloj::time_point escrita;  // the `desde` last written to the store
  };
  using PorNumero = std::tuple<std::string, int, int>;
  TablaPorEdad<PorNumero, Retenida> retenidas_;
  // What is left of collections whose note CobroQueda could not rewrite, by their key, for this
  // run: read over the rows.
  std::map<Fila, TCobroPendiente> cobrosSinAnotar_;
  // Notes settled as committed whose pending mark the store's next write removes (under mutex_).
  std::vector<int64_t> asentadas_;
};
