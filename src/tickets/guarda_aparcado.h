// Who may write a table's parked ticket. A device that takes a table holds it open (the row's
// VALIDADO "S") and, while its hold lasts, only that device writes the ticket. The service puts a
// guard in place on the thread of each call it serves, and every write of a parked row asks it
// first; without a guard (tools, the ticket's own tests) every write goes through.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/excepciones.h"
#include "tickets/copia_sin_nota.h"

class TTicket;
class TLineaVenta;
namespace db {
class Query;
class Statement;
class Transaction;
}

// The refusal of a write to a table that another device holds open.
class ETicketBloqueado : public EExcepcionNegocio {
 public:
  ETicketBloqueado() : EExcepcionNegocio(kTexto) {}
  static constexpr const char* kTexto = "Ticket bloqueado recuperado en otra sesión.";
};

class TGuardaAparcado {
 public:
  virtual ~TGuardaAparcado() = default;

  // Before the caller writes the parked ticket `numero` of series `serie` in the transaction of
  // `statement`: takes its row in that transaction, so that a device taking the table waits until
  // the write is committed or undone, and throws ETicketBloqueado when another device's hold on
  // it is in force. A row that is not there passes. Database errors reach the caller. Leaves
  // `statement` closed, its text replaced.
  virtual void AntesDeEscribir(db::Statement& statement, int numero, int serie) = 0;
  // The caller has marked the parked ticket held (VALIDADO "S") in its transaction: the hold is
  // the caller's from now on. Throws when the hold cannot be noted: the caller's transaction is
  // then not to be committed.
  virtual void Retenido(int numero, int serie) = 0;
  // Before the caller replaces the stored parked ticket `guardado` (as stored: its seller, its
  // lines with theirs, its held mark) with `copia`, a device's copy, which brings its own lines
  // and seller. `enCopia()` gives, for each stored line, the copy's line that is that line, or
  // null (tickets/lineas_por_numero.h), paired on its first call, which throws std::runtime_error
  // with TTicket::kMesaCambiada when the copy cannot be read so: what the call may not do whatever
  // the lines are is refused before it is asked. Throws EPermisos when the call may not. Nothing
  // is refused by default.
  using Parejas = std::function<const std::vector<const TLineaVenta*>&()>;
  virtual void AntesDeReemplazar(const TTicket& guardado, const TTicket& copia, const Parejas& enCopia) {
    (void)guardado;
    (void)copia;
    (void)enCopia;
  }
  // Whether the call may make a table or line that waiter `vendedor` stored another waiter's (or
  // nobody's): a copy names its own seller, which is what the device wants, not what is true.
  // Everything may by default.
  virtual bool PuedeCambiarVendedor(const std::string& vendedor) {
    (void)vendedor;
    return true;
  }
  // Before a collection of `copia`, a device's copy of the parked ticket `guardado` (as stored),
  // stores anything: throws EPermisos when the call may not collect it as the copy prices it.
  // REQUIRES the copy's lines numbered as the table's (NumerarComoLaMesa, tickets/lineas_pagadas.h).
  // Nothing is refused by default.
  virtual void AntesDeCobrar(const TTicket& guardado, const TTicket& copia) {
    (void)guardado;
    (void)copia;
  }
  // Whether this call's device holds the parked ticket (no other device wrote it since the
  // device took it). False by default.
  virtual bool Retiene(int numero, int serie) const noexcept {
    (void)numero;
    (void)serie;
    return false;
  }
  // Before the caller parks `ticket` as a device sent it, first or again: throws
  // ETicketNoValido when the ticket names what is not on file (read on `query`), so that a table
  // never holds what its collection would refuse. Nothing is refused by default.
  virtual void AntesDeAparcar(const TTicket& ticket, db::Query& query) {
    (void)ticket;
    (void)query;
  }

  // What this call's device last saw of a parked table, against the table as it stands now
  // (TVistaMesas): nothing on record, the table as it stands, or an earlier state of it.
  enum class Vista { SinNota, AlDia, Atrasada };
  // The state of parked ticket `numero`/`serie` that this call's device last saw, judged against
  // the ticket as `query`'s transaction reads it now (under the row's lock, when the caller is
  // about to write it). Nothing on record by default.
  virtual Vista VistaDe(int numero, int serie, db::Query& query) {
    (void)numero;
    (void)serie;
    (void)query;
    return Vista::SinNota;
  }
  // This call's device was handed the parked ticket as `query`'s transaction reads it now, or
  // left it so by its own write: noted for the device, and taken back unless that transaction
  // commits. With `parte` (TVistaMesas::Parte), the write is that part of the bill: noted as the
  // device's last write, and the device goes on seeing the table as it saw it when the call was
  // judged (VistaDe) behind it or with nothing on record. Throws when the note cannot be made (the
  // change is then refused). Nothing by default.
  virtual void Visto(int numero, int serie, db::Query& query, const std::string& parte) {
    (void)numero;
    (void)serie;
    (void)query;
    (void)parte;
  }
  // The part of the bill that was this call's device's last write on the parked ticket
  // (TVistaMesas::UltimaParte), to be found among the sale's stored documents; empty when none.
  // None by default.
  virtual std::string UltimaParte(int numero, int serie, db::Query& query) {
    (void)numero;
    (void)serie;
    (void)query;
    return {};
  }
  // Where parked ticket `numero` of series `serie` (GUID `guid`), which is no longer parked, went
  // as far as this call's service knows, read in `transaction`: the text for the device, empty
  // when nothing is known. Nothing is known by default.
  virtual std::string Paradero(int numero, int serie, const std::string& guid, db::Transaction& transaction) {
    (void)numero;
    (void)serie;
    (void)guid;
    (void)transaction;
    return {};
  }
  // The parked ticket leaves the floor in `transaction`: once that commits, nothing more is kept
  // of what any device saw of it. Nothing by default.
  virtual void Salida(int numero, int serie, db::Transaction& transaction) noexcept {
    (void)numero;
    (void)serie;
    (void)transaction;
  }

  // VistaDe of the guard in place (SinNota without one), throwing std::runtime_error with
  // TTicket::kMesaCambiada when the device's last-seen state is behind the table's: a copy made
  // from it would undo what it never saw, whatever it adds, drops, splits or moves.
  static Vista JuzgarVista(int numero, int serie, db::Query& query);
  // VistaDe of the guard in place, SinNota without one; refuses nothing.
  static Vista VistaDeLlamada(int numero, int serie, db::Query& query);
  // Visto (with no part, or with `parte`), UltimaParte and Salida of the guard in place, when
  // there is one.
  static void AnotarVisto(int numero, int serie, db::Query& query);
  static void AnotarParte(int numero, int serie, db::Query& query, const std::string& parte);
  static std::string UltimaParteDeLlamada(int numero, int serie, db::Query& query);
  static void AnotarSalida(int numero, int serie, db::Transaction& transaction) noexcept;
  // The text for a device whose copy names parked ticket `numero`/`serie` (GUID `guid`) that is
  // no longer parked: Paradero of the guard in place, else what the sale's final documents say
  // (ParaderoMesa, read on `statement`, whose text is replaced). Database errors reach the caller.
  static std::string ParaderoDeLlamada(db::Statement& statement, int numero, int serie, const std::string& guid);

  // The guard in place on the calling thread; null when none.
  static TGuardaAparcado* Actual();
  // AntesDeEscribir, Retenido, AntesDeReemplazar, AntesDeAparcar and AntesDeCobrar of the guard
  // in place, when there is one.
  static void ComprobarEscritura(db::Statement& statement, int numero, int serie);
  static void AnotarRetenido(int numero, int serie);
  // JuzgarVista (a copy from a device that has not seen the table as it stands is refused), then
  // AntesDeReemplazar, with the copy's lines paired with the stored ones by the numbers the
  // table's lines keep, a copy numbered by its places past lines paid whole read so when the table
  // reads so in exactly one way (ParejasPorNumeroOLugar, tickets/lineas_por_numero.h: a copy it
  // cannot read is refused with TTicket::kMesaCambiada), then a copy from a device's call the
  // service has no note for only adds to the table, at its place unless `lugar` is LugarDeCopia::Nuevo (ComprobarCopiaSinNota,
  // tickets/copia_sin_nota.h), and then `copia` keeps the sellers stored on `guardado` that the call may
  // not change (TTicket::ConservarVendedores) and the final ticket the table's bill was made into
  // (its TicketDef and SerieDef, whatever the copy names); then the copy is judged by what the
  // table's parts have paid, takes the stored sent marks and keeps the lines paid whole
  // (JuzgarCopia, read on `query`): every write of a parked row from a device's copy goes through
  // here, before anything is written or printed. The caller notes what its write left
  // (AnotarVisto). Returns what the device saw (never Atrasada).
  static Vista ComprobarReemplazo(const TTicket& guardado, TTicket& copia, db::Query& query,
                                  LugarDeCopia lugar = LugarDeCopia::ElMismo);
  static void ComprobarAparcar(const TTicket& ticket, db::Query& query);
  static void ComprobarCobro(const TTicket& guardado, const TTicket& copia);
  // Whether the guard in place says this call's device holds the parked ticket.
  static bool RetenidoPorLlamada(int numero, int serie) noexcept;

  // Puts a guard in place on the calling thread while in scope (the one before comes back).
  class Ambito {
   public:
    explicit Ambito(TGuardaAparcado* guarda);
    ~Ambito();
    Ambito(const Ambito&) = delete;
    Ambito& operator=(const Ambito&) = delete;

   private:
    TGuardaAparcado* anterior_;
  };
};
