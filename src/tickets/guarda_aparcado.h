// Who may write a table's parked ticket. A device that takes a table holds it open (the row's
// VALIDADO "S") and, while its hold lasts, only that device writes the ticket. The service puts a
// guard in place on the thread of each call it serves, and every write of a parked row asks it
// first; without a guard (tools, the ticket's own tests) every write goes through.
#pragma once

#include <string>

#include "foundation/excepciones.h"

class TTicket;
namespace db {
class Query;
class Statement;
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
  // and seller. Throws EPermisos when the call may not. Nothing is refused by default.
  virtual void AntesDeReemplazar(const TTicket& guardado, const TTicket& copia) {
    (void)guardado;
    (void)copia;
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

  // The guard in place on the calling thread; null when none.
  static TGuardaAparcado* Actual();
  // AntesDeEscribir, Retenido, AntesDeReemplazar, AntesDeAparcar and AntesDeCobrar of the guard
  // in place, when there is one.
  static void ComprobarEscritura(db::Statement& statement, int numero, int serie);
  static void AnotarRetenido(int numero, int serie);
  // AntesDeReemplazar, and then `copia` keeps the sellers stored on `guardado` that the call may
  // not change (TTicket::ConservarVendedores) and the final ticket the table's bill was made into
  // (its TicketDef and SerieDef, whatever the copy names) and, unless this call's device holds the
  // table, must keep what the kitchen has of it (TTicket::ComprobarAlDia); then the copy is judged by
  // what the table's parts have paid, takes the stored sent marks and keeps the lines paid whole
  // (JuzgarCopia, read on `query`): every write of a parked row from a device's copy goes
  // through here.
  static void ComprobarReemplazo(const TTicket& guardado, TTicket& copia, db::Query& query);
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
