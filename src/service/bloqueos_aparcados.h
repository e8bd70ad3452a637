// The tables that devices hold open. A device that takes a table's parked ticket marks its row
// held (VALIDADO "S"); the service remembers which session, user and device took it and when
// (TRecuerdoMesas, which keeps the user and device across a restart). A hold is in force while
// that session is open with that user logged in, and for a set time after it was taken; a hold
// taken before the service started again is in force for its time, for the same user on the same
// device (its session ended with the run that knew it). The row's mark and a hold in force
// together keep other devices from writing the ticket.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "service/recuerdo_mesas.h"
#include "service/vista_mesas.h"
#include "tickets/guarda_aparcado.h"

class TMesavantSessionData;
class TUsuario;
namespace rest {
class SessionManager;
}

class TBloqueosAparcados {
 public:
  using Clock = TRecuerdoMesas::Reloj;
  // How long a hold lasts when the service's settings say nothing.
  static constexpr std::chrono::milliseconds kDuracionDefecto{30 * 60 * 1000};

  // Who holds a table.
  using Titular = TRecuerdoMesas::Titular;

  // `sesiones`: the open HTTP sessions; null when there are none to ask (a hold then ends only
  // with its time). `recuerdo`: where the holds are kept; null keeps them in memory only.
  // REQUIRES: both outlive this object.
  explicit TBloqueosAparcados(rest::SessionManager* sesiones, TRecuerdoMesas* recuerdo = nullptr);

  // How long a hold lasts after it was taken. Changing it applies to every hold.
  void SetDuracion(std::chrono::milliseconds duracion);
  std::chrono::milliseconds Duracion() const;

  // `titular` holds parked ticket `numero` of series `serie` of database `bd` from now on. Holds
  // whose time has run out are forgotten on the way. Throws ENotaNoAnotada when the hold cannot
  // be stored (TRecuerdoMesas::Retener). Thread-safe.
  void Retener(const std::string& bd, int numero, int serie, Titular titular);
  // The hold in force on that parked ticket; none when nobody took it or the hold has ended (its
  // time ran out, by the clock of the TRecuerdoMesas given, its session ended, or another user
  // logged in on it; a hold from before the start ends only with its time, or at the start when
  // its device was known by its session alone). Thread-safe.
  std::optional<Titular> EnVigor(const std::string& bd, int numero, int serie) const;
  // Whether `quien` is the holder `t`: the same session, or the same user on the same device (a
  // device that logged in again, or after a restart, holds what it held before).
  static bool Mismo(const Titular& t, const Titular& quien);

  // What each device last saw of the tables, kept in the service's store (TRecuerdoMesas).
  TVistaMesas& Vistas() { return vistas_; }

 private:
  rest::SessionManager* sesiones_;
  std::unique_ptr<TRecuerdoMesas> propio_;  // when none was given
  TRecuerdoMesas& recuerdo_;
  mutable std::mutex mutex_;  // guards duracion_
  std::chrono::milliseconds duracion_ = kDuracionDefecto;
  TVistaMesas vistas_{recuerdo_};
};

// The guard of one call: what the call may write of the parked tickets of its working database,
// as the holds of TBloqueosAparcados and the rows' marks say. Made by the call's session
// container; it is the guard in place on the thread that makes it while it lives.
class TGuardaLlamada final : public TGuardaAparcado {
 public:
  // `dispositivo`: "id" of the call's login object (empty when none: the device is then its HTTP
  // session for what it saw of a table).
  TGuardaLlamada(TBloqueosAparcados& bloqueos, TMesavantSessionData& sesion, std::string dispositivo);

  void AntesDeEscribir(db::Statement& statement, int numero, int serie) override;
  // Throws ENotaNoAnotada when the hold cannot be stored: the take is then refused.
  void Retenido(int numero, int serie) override;
  // A device's copy replaces another waiter's table (its stored seller is not the calling user's)
  // only when this device took the table and holds it, or saw the table as it stands (its own
  // write repeated over a table nobody changed since), or the user holds the right to delete
  // tickets that cancelling the table needs: the copy brings its own lines and seller. Holding a
  // table, or serving it, lets the copy add to it; a copy that drops or lowers a line another
  // waiter stored needs that right all the same.
  void AntesDeReemplazar(const TTicket& guardado, const TTicket& copia, const Parejas& enCopia) override;
  // The caller is waiter `vendedor`, or holds the right to delete tickets.
  bool PuedeCambiarVendedor(const std::string& vendedor) override;
  // A collection that charges less a unit for a line another waiter stored than stored needs
  // the right to delete tickets, as lowering its quantity does.
  void AntesDeCobrar(const TTicket& guardado, const TTicket& copia) override;
  bool Retiene(int numero, int serie) const noexcept override { return Propio(numero, serie); }
  // A device's ticket is parked only with codes on file and diners in range
  // (TTicket::ComprobarCodigos), as its collection will ask, and never as a new table for a GUID
  // whose table left (TMesasCerradas::Paradero).
  void AntesDeAparcar(const TTicket& ticket, db::Query& query) override;
  // What the call's device last saw of the table (TVistaMesas), judged against the table's state
  // as `query` reads it; the table's state is read only when the device has a note on it.
  Vista VistaDe(int numero, int serie, db::Query& query) override;
  void Visto(int numero, int serie, db::Query& query, const std::string& parte) override;
  std::string UltimaParte(int numero, int serie, db::Query& query) override;
  void Salida(int numero, int serie, db::Transaction& transaction) noexcept override;
  // Where the table went as the service noted it, else as the sale's documents say
  // (ParaderoConocido).
  std::string Paradero(int numero, int serie, const std::string& guid, db::Transaction& transaction) override;

  // Whether another device's hold on the parked ticket is in force. Reads no row: the caller
  // knows whether the row is marked held. When the holds cannot be read it answers that one is,
  // so that an error refuses the write instead of letting it through. Never throws.
  bool DeOtro(int numero, int serie) const noexcept;
  // Whether this call's device holds the parked ticket: a hold in force that is the caller's.
  // Reads no row. Answers false when the holds cannot be read. Never throws.
  bool Propio(int numero, int serie) const noexcept;
  // What DeOtro answers for its check of the holds: the check's answer, or true when it throws.
  static bool DeOtroSalvoError(const std::function<bool()>& comprobar) noexcept;
  // Takes the parked ticket's row in the transaction of `statement` (waiting for a writer that
  // holds it) and tells whether this call may write it: the row is there and it is not marked
  // held, or the hold is this device's own or no longer in force. Database errors reach the
  // caller.
  bool PuedeEscribir(db::Statement& statement, int numero, int serie);

 private:
  enum class Fila { NoEsta, Libre, Marcada };
  // Takes the row and reads its mark.
  Fila Tomar(db::Statement& statement, int numero, int serie);
  TBloqueosAparcados::Titular Llamante() const;
  // The user logged in on the call, loaded as the ticket engine loads it.
  TUsuario& UsuarioLlamante();
  // The call's device for TVistaMesas: its login's "id", else its HTTP session, with the user
  // logged in on it; empty when none.
  std::string DispositivoVista() const;
  TMesaVista Mesa(int numero, int serie) const;
  // Throws EPermisos(texto) unless the caller holds the right to delete tickets.
  void ExigirBorrar(const char* texto);

  TBloqueosAparcados& bloqueos_;
  TMesavantSessionData& sesion_;
  std::string dispositivo_;
  // The tables this call's device was judged to have seen as they stood.
  std::set<std::pair<int, int>> alDia_;
  TGuardaAparcado::Ambito ambito_{this};
};
