// A note follows its commit one way: by what the rows say was committed. A note that decides a
// later reply is stored in the service's own store (TRecuerdoMesas) before the change of a working
// database it speaks of is committed: written after the commit, a service killed between the two
// (kill -9, a power cut) would answer the change's repeat as if it had never been made (a cancel or
// a merge as a table not found, a part of a split bill as a changed table, a collection of a table
// whose kitchen send was cut off without the dishes the kitchen never got, a room charge never
// posted). Whether the change committed is then read from the database, never from whether
// Commit() returned: a commit whose reply is lost (a remote server's connection lost in the
// commit) has committed all the same, and a commit that returned may be followed by a kill before
// anything else is written.
//
// Each note carries the change's identity and the row that tells its end (TTestigo): the engine's
// number of the change's transaction, which every row it writes carries once committed
// (RDB$RECORD_VERSION), and the version of that row committed before the change; or, for a change
// that removes a parked ticket, that ticket's row. The note's row in the store keeps what it
// replaced, so that settling it needs nothing held in memory. Once the change's transaction ends
// (committed, failed, rolled back or destroyed), the row is read in a transaction of its own and
// the note settled (FinCambio): committed, it stands; never committed, it goes and what it replaced
// comes back; not known (the database cannot be read, or another writer wrote the row since), it
// stays to be settled again. A service killed before the end leaves it to the next start
// (AsentarPendientes, run by the data module before anything reads the notes) and the service's
// timer (engine/cobro_pendiente.h's TerminarDebidos). A note of
// an unknown end reads as a note that stands: its readers look at the rows first (a table noted as
// left that is still parked has not left; a send noted in progress names only the dishes the
// stored lines say were never sent; a part noted for a document answers a repeat only with a
// stored document; a collection's duty is done only for a document the till holds).
//
// Its doors, each list of notes with the change it comes before and the row that tells its end
// (scripts/check-notes fails on a note written before a commit that does not go through here):
// - tables that left (TMesasCerradas::AnotarAntes, SalidaPrevia): a cancel (AnularTicketAparcado)
//   and a merge's origin (AgruparTickets), told by the origin's parked row, gone once committed;
// - failed sends (EnvioEnCursoPrevio): a kitchen send in progress (AnotarEnvioEnCurso) before the
//   send stores the table, told by the table's row by its GUID; a merge handing the origin's failed
//   send to the destination, told by the origin's parked row;
// - collections by device (PartePrevia) and what a collection still has to finish (its receipt and
//   room charge, CobroPendientePrevio through TCobroPorTerminar): the collection (ConfirmarCobro),
//   told by its document's row;
// - the kitchen's table (CocinaPrevia): a move (CambiarLocalizadorTicketAparcado), told by the
//   parked ticket's header;
// - what each device saw of a table (service/vista_mesas.h): its note carries the same identity
//   in its text and is settled by the same rule (FinPorVersion) as it is read; and forgotten when
//   the table leaves (TGuardaLlamada::Salida), once the table's parked row says it left
//   (SeguirCambio).
// Not such a note: a hold (TRecuerdoMesas::Retener, written while its table's row is locked and
// before its take is committed; a take that is not committed leaves a hold on a row not marked
// held, which holds nothing), and the notes written after what they speak of (AnotarEnvio after
// the print, CobroQueda, CobroTerminado, CocinaAvisada).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace db {
class Database;
class Transaction;
}  // namespace db
class TRecuerdoMesas;

// How a change ended, as its rows tell.
enum class FinCambio { Hecho, NoHecho, NoSe };

// The end of the change of transaction `cambio` on a row whose committed version was `antes`
// before it, read now as `confirmada` (0: no committed row): the change's own version, committed;
// the version from before, never committed; any other, not known (another writer since).
FinCambio FinPorVersion(int64_t cambio, int64_t antes, int64_t confirmada);

// The row of a working database that tells whether a change committed.
struct TTestigo {
  enum class Fila : int64_t {
    Ninguna = 0,      // no change to follow: the note stands as written
    MesaEscrita = 1,  // parked ticket numero/serie's header, written by the change
    MesaQuitada = 2,  // parked ticket numero/serie, removed by the change
    MesaPorGUID = 3,  // the parked ticket of GUID `guid`, stored by the change
    Ticket = 4,       // final ticket numero of series serie, stored by the change
    Factura = 5,      // till invoice numero of series serie, stored by the change
  };
  Fila fila = Fila::Ninguna;
  std::string bd;  // the working database's entry name, as the notes name it
  int numero = 0;
  int serie = 0;
  std::string guid;
  int64_t cambio = 0;  // the change's transaction (0 for MesaQuitada, which needs none)
  int64_t antes = 0;   // the row's committed version before the change (MesaEscrita, MesaPorGUID)

  // The witness of a change that `transaction` is making: reads its number and, where the rule
  // needs it, the row's version committed before it. Throws db::Error.
  static TTestigo MesaEscrita(db::Transaction& transaction, const std::string& bd, int numero, int serie);
  static TTestigo MesaQuitada(const std::string& bd, int numero, int serie);
  static TTestigo MesaPorGUID(db::Transaction& transaction, const std::string& bd, const std::string& guid);
  static TTestigo Documento(db::Transaction& transaction, const std::string& bd, bool factura, int serie,
                            int numero);

  // How the change ended, read on `database` in a transaction of its own. Throws db::Error.
  FinCambio Leer(db::Database& database) const;
};

// Once `transaction` ends, however it ends, `asentar` is called with the change's end as `testigo`
// reads it on the transaction's attachment (NoSe when it cannot be read). `asentar` must not throw.
// Throws only what registering throws (memory).
void SeguirCambio(db::Transaction& transaction, const TTestigo& testigo, std::function<void(FinCambio)> asentar);

// A note written before its change is committed: settled by its rows (Seguir), or by an end
// already known (Asentar). A note that is neither stays to be settled at the next start.
class [[nodiscard]] TNotaDeCambio {
 public:
  TNotaDeCambio() = default;  // no note
  TNotaDeCambio(TRecuerdoMesas* recuerdo, int64_t nota, TTestigo testigo)
      : recuerdo_(recuerdo), nota_(nota), testigo_(std::move(testigo)) {}

  // Settled once `transaction`, the change's, ends. REQUIRES: the store outlives the transaction.
  void Seguir(db::Transaction& transaction) const;
  // Settled now by `fin`. Never throws (a store that cannot be written is logged, and the note
  // stays for the next start).
  void Asentar(FinCambio fin) const noexcept;
  int64_t Nota() const { return nota_; }

 private:
  TRecuerdoMesas* recuerdo_ = nullptr;
  int64_t nota_ = 0;
  TTestigo testigo_;
};

// At the service's start and on its timer: every note whose change's end is not settled yet is
// settled by its rows, read on the database `abrir` attaches for its entry name (null: not
// reachable now). A note whose end is still not known after kDuracion stands. Never throws.
void AsentarPendientes(TRecuerdoMesas& recuerdo,
                       const std::function<std::unique_ptr<db::Database>(const std::string& bd)>& abrir) noexcept;
