#include "service/bloqueos_aparcados.h"

#include "platform/db/database.h"
#include "platform/db/lock_retry.h"
#include "platform/db/query.h"
#include "platform/rest/session.h"
#include "sales/linea_venta.h"
#include "service/mesas_cerradas.h"
#include "service/mesavant_session_data.h"
#include "service/paradero_aparcado.h"
#include "service/sesion_dispositivo.h"
#include "tickets/huella_aparcado.h"
#include "tickets/lineas_por_numero.h"
#include "tickets/ticket.h"
#include "tills/permiso.h"
#include "tills/usuario.h"

namespace {
// The refusal of a copy that charges less for another waiter's line than stored.
constexpr const char* kRebajarPrecioAjeno = "No tiene permisos para rebajar el precio de las líneas de otro camarero.";
}  // namespace

TBloqueosAparcados::TBloqueosAparcados(rest::SessionManager* sesiones, TRecuerdoMesas* recuerdo)
    : sesiones_(sesiones),
      propio_(recuerdo ? nullptr : std::make_unique<TRecuerdoMesas>()),
      recuerdo_(recuerdo ? *recuerdo : *propio_) {}

void TBloqueosAparcados::SetDuracion(std::chrono::milliseconds duracion) {
  std::lock_guard lock(mutex_);
  duracion_ = duracion;
}

std::chrono::milliseconds TBloqueosAparcados::Duracion() const {
  std::lock_guard lock(mutex_);
  return duracion_;
}

void TBloqueosAparcados::Retener(const std::string& bd, int numero, int serie, Titular titular) {
  recuerdo_.Retener({bd, numero, serie}, std::move(titular), Duracion());
}

std::optional<TBloqueosAparcados::Titular> TBloqueosAparcados::EnVigor(const std::string& bd, int numero,
                                                                       int serie) const {
  std::optional<Titular> t = recuerdo_.Retencion({bd, numero, serie});
  if (!t || recuerdo_.Ahora() - t->desde >= Duracion()) return std::nullopt;
  // A hold from before the start taken by a device known only by its session ended with that
  // session: no login after the restart can be that device, and the table would stay held for
  // every device until its time ran out.
  if (t->deAntes && t->dispositivo.empty()) return std::nullopt;
  if (sesiones_ && !t->deAntes) {
    // A session that ended, or on which someone else logged in since, holds nothing.
    const std::shared_ptr<rest::Session> sesion = sesiones_->Peek(t->sesion);
    if (!sesion || TSesionDispositivo(sesion.get()).Usuario() != t->login) return std::nullopt;
  }
  return t;
}

bool TBloqueosAparcados::Mismo(const Titular& t, const Titular& quien) {
  if (!t.sesion.empty() && t.sesion == quien.sesion) return true;
  return !t.dispositivo.empty() && t.dispositivo == quien.dispositivo && !t.login.empty() && t.login == quien.login;
}

TGuardaLlamada::TGuardaLlamada(TBloqueosAparcados& bloqueos, TMesavantSessionData& sesion,
                               std::string dispositivo)
    : bloqueos_(bloqueos), sesion_(sesion), dispositivo_(std::move(dispositivo)) {}

TBloqueosAparcados::Titular TGuardaLlamada::Llamante() const {
  TBloqueosAparcados::Titular t;
  if (rest::Session* s = sesion_.DSSession) {
    t.sesion = s->id();
    t.login = TSesionDispositivo(s).Usuario();
  }
  t.dispositivo = dispositivo_;
  return t;
}

bool TGuardaLlamada::DeOtro(int numero, int serie) const noexcept {
  return DeOtroSalvoError([&] {
    const auto titular = bloqueos_.EnVigor(sesion_.DatabaseName(), numero, serie);
    return titular && !TBloqueosAparcados::Mismo(*titular, Llamante());
  });
}

bool TGuardaLlamada::Propio(int numero, int serie) const noexcept {
  try {
    const auto titular = bloqueos_.EnVigor(sesion_.DatabaseName(), numero, serie);
    return titular && TBloqueosAparcados::Mismo(*titular, Llamante());
  } catch (...) {
    return false;
  }
}

bool TGuardaLlamada::DeOtroSalvoError(const std::function<bool()>& comprobar) noexcept {
  try {
    return comprobar();
  } catch (...) {
    // Not knowing who holds the table refuses the write: the table may be another device's.
    return true;
  }
}

TGuardaLlamada::Fila TGuardaLlamada::Tomar(db::Statement& statement, int numero, int serie) {
  statement.Close();
  // puerta-segura: reads the table's mark under its hold at once; an UPDATE would post the devices' change event
  statement.SetSql("SELECT VALIDADO FROM TICKET_APARCADO WHERE TICKET_ = :TICKET_ AND SERIE_ = :SERIE_ WITH LOCK");
  statement.ParamByName("TICKET_").SetInteger(numero);
  statement.ParamByName("SERIE_").SetInteger(serie);
  const Fila fila = db::RetryIfLocked(statement.transaction(), [&] {
    statement.ExecQuery();
    if (statement.RecordCount() == 0) return Fila::NoEsta;
    return statement.FieldByName("VALIDADO").AsString() == "S" ? Fila::Marcada : Fila::Libre;
  });
  statement.Close();
  return fila;
}

bool TGuardaLlamada::PuedeEscribir(db::Statement& statement, int numero, int serie) {
  const Fila fila = Tomar(statement, numero, serie);
  return fila == Fila::Libre || (fila == Fila::Marcada && !DeOtro(numero, serie));
}

void TGuardaLlamada::AntesDeEscribir(db::Statement& statement, int numero, int serie) {
  if (Tomar(statement, numero, serie) == Fila::Marcada && DeOtro(numero, serie)) throw ETicketBloqueado();
}

TUsuario& TGuardaLlamada::UsuarioLlamante() {
  TUsuario& usuario = sesion_.Usuario;
  // The user is loaded as the ticket engine loads it, for a call that made no engine.
  if (usuario.GetLogin().empty() && sesion_.DSSession) {
    const std::string login = TSesionDispositivo(sesion_.DSSession).Usuario();
    if (!login.empty()) usuario.LoadSesion(sesion_.Query(), login);
  }
  return usuario;
}

void TGuardaLlamada::ExigirBorrar(const char* texto) {
  if (!UsuarioLlamante().TieneDerecho(sesion_.Query(), derechos::kBorrarTickets)) throw EPermisos(texto);
}

bool TGuardaLlamada::PuedeCambiarVendedor(const std::string& vendedor) {
  TUsuario& usuario = UsuarioLlamante();
  return vendedor == usuario.GetVendedor() || usuario.TieneDerecho(sesion_.Query(), derechos::kBorrarTickets);
}

void TGuardaLlamada::AntesDeReemplazar(const TTicket& guardado, const TTicket&, const Parejas& parejas) {
  const std::string yo = UsuarioLlamante().GetVendedor();
  if (guardado.Vendedor.GetVendedor() != yo &&
      !(guardado.GetValidadoAparcado() && Propio(guardado.NumeroAparcado, guardado.SerieAparcado)) &&
      !alDia_.contains({guardado.NumeroAparcado, guardado.SerieAparcado}))
    ExigirBorrar("No tiene permisos para aparcar sobre la mesa de otro camarero.");
  const TListaLineas& suyas = guardado.GetListaLineas();
  const std::vector<const TLineaVenta*>& enCopia = parejas();
  for (size_t k = 0; k < suyas.size(); ++k) {
    if (!suyas[k] || guardado.VendedorDeLinea(*suyas[k]) == yo) continue;
    if (!TTicket::ConservaLinea(*suyas[k], enCopia[k]))
      ExigirBorrar("No tiene permisos para quitar o rebajar las líneas de otro camarero.");
    else if (!TTicket::ConservaPrecio(*suyas[k], *enCopia[k]))
      ExigirBorrar(kRebajarPrecioAjeno);
  }
}

void TGuardaLlamada::AntesDeCobrar(const TTicket& guardado, const TTicket& copia) {
  const std::string yo = UsuarioLlamante().GetVendedor();
  const TListaLineas& suyas = guardado.GetListaLineas();
  // The collection numbered the copy's lines by the table's already: each is the stored line
  // under its number.
  const std::vector<const TLineaVenta*> enCopia = ParejasPorNumero(guardado, copia);
  for (size_t k = 0; k < suyas.size(); ++k)
    if (suyas[k] && enCopia[k] && guardado.VendedorDeLinea(*suyas[k]) != yo &&
        !TTicket::ConservaPrecio(*suyas[k], *enCopia[k]))
      ExigirBorrar(kRebajarPrecioAjeno);
}

void TGuardaLlamada::AntesDeAparcar(const TTicket& ticket, db::Query& query) {
  ticket.ComprobarCodigos(query);
  // A new table for a GUID whose table was merged, cancelled or collected is a copy of that
  // table asked for again: parked, its lines would be sold twice.
  if (ticket.Aparcado || ticket.GUID.empty()) return;
  const std::string paradero = TMesasCerradas(sesion_.Recuerdo())
                                   .Paradero(query, sesion_.DatabaseName(), ticket.GUID, ticket.TicketDef, ticket.SerieDef);
  if (!paradero.empty())
    throw ETicketNoValido("La mesa de este ticket ya se ha " + paradero + ": no se aparca otra vez.");
}

void TGuardaLlamada::Retenido(int numero, int serie) {
  bloqueos_.Retener(sesion_.DatabaseName(), numero, serie, Llamante());
}

std::string TGuardaLlamada::DispositivoVista() const {
  // Another user logged in on the same device never saw what the first was handed.
  const TBloqueosAparcados::Titular yo = Llamante();
  const std::string login = yo.login.empty() ? sesion_.Usuario.GetLogin() : yo.login;
  // A device without an id is known by its session, whose id is its key: only its digest is
  // written down (TRecuerdoMesas::Dispositivo).
  const std::string dispositivo = TRecuerdoMesas::Dispositivo(yo.dispositivo, yo.sesion);
  if (dispositivo.empty()) return {};
  return (yo.dispositivo.empty() ? "" : "id:") + dispositivo + "|" + login;
}

TMesaVista TGuardaLlamada::Mesa(int numero, int serie) const { return TMesaVista{sesion_.DatabaseName(), numero, serie}; }

TGuardaAparcado::Vista TGuardaLlamada::VistaDe(int numero, int serie, db::Query& query) {
  alDia_.erase({numero, serie});
  const std::string visto = bloqueos_.Vistas().Visto(Mesa(numero, serie), DispositivoVista(), [&] {
    return THuellaAparcado::VersionConfirmada(query, numero, serie);
  });
  if (visto.empty()) return Vista::SinNota;
  if (visto != THuellaAparcado::Tomar(query, numero, serie).Estado()) return Vista::Atrasada;
  alDia_.insert({numero, serie});
  return Vista::AlDia;
}

void TGuardaLlamada::Visto(int numero, int serie, db::Query& query, const std::string& parte) {
  const std::string dispositivo = DispositivoVista();
  if (dispositivo.empty()) return;
  const THuellaAparcado huella = THuellaAparcado::Tomar(query, numero, serie);
  if (!huella.Existe()) return;
  // The note names the transaction that makes its change, written on the table's header, so that
  // the transaction's end alone tells whether the note stands (service/vista_mesas.h).
  const int64_t cambio = THuellaAparcado::Transaccion(query);
  if (huella.VersionCabecera() != cambio) THuellaAparcado::Marcar(query, numero, serie);
  TVistaMesas::Nota nota{huella.Estado(), cambio, THuellaAparcado::VersionConfirmada(query, numero, serie), {}, parte,
                         {}};
  const TMesaVista mesa = Mesa(numero, serie);
  TVistaMesas& vistas = bloqueos_.Vistas();
  const std::optional<TVistaMesas::Nota> antes = vistas.NotaDe(mesa, dispositivo);
  if (antes && antes->cambio == cambio) {
    // Noted already by this transaction: what the device saw before it still comes first.
    nota.antes = antes->antes;
    nota.previa = antes->previa;
    nota.partePrevia = antes->partePrevia;
  } else if (antes) {
    nota.previa = antes->Vigente(nota.antes);
    nota.partePrevia = antes->ParteVigente(nota.antes);
  }
  // A part paid from a copy the table had moved past (or with nothing on record) leaves the
  // device where it was: it saw neither the table before the part nor after it.
  if (!parte.empty() && !alDia_.contains({numero, serie}))
    nota.estado = antes && antes->cambio == cambio ? antes->estado : nota.previa;
  vistas.Anotar(mesa, dispositivo, nota);
}

std::string TGuardaLlamada::UltimaParte(int numero, int serie, db::Query& query) {
  return bloqueos_.Vistas().UltimaParte(Mesa(numero, serie), DispositivoVista(), [&] {
    return THuellaAparcado::VersionConfirmada(query, numero, serie);
  });
}

void TGuardaLlamada::Salida(int numero, int serie, db::Transaction& transaction) noexcept {
  try {
    // Once the table's row says it left: a removal whose commit lost its reply has left too.
    const TMesaVista mesa = Mesa(numero, serie);
    SeguirCambio(transaction, TTestigo::MesaQuitada(mesa.bd, mesa.numero, mesa.serie),
                 [&vistas = bloqueos_.Vistas(), mesa](FinCambio fin) {
      if (fin != FinCambio::Hecho) return;
      try {
        vistas.Olvidar(mesa);
      } catch (...) {
        // Its notes stay until they age out: a table that left is never parked again under its
        // number, and the store reported what it could not write.
      }
    });
  } catch (...) {
    // Its notes stay until they age out: a table that left is never parked again under its number.
  }
}

std::string TGuardaLlamada::Paradero(int numero, int serie, const std::string& guid, db::Transaction& transaction) {
  db::Query query(transaction);
  return ParaderoConocido(sesion_.Recuerdo(), query, sesion_.DatabaseName(), numero, serie, guid);
}
