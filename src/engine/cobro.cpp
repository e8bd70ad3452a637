// Collecting a table's ticket: the open ticket a device built and parked becomes a final ticket of
// its till (or a till invoice), numbered from the series' counter, with what is left on account,
// the stock it sold taken out of the till's warehouse, optionally charged to a hotel room, and the
// parked ticket gone (one part of a split bill takes only its units off the parked ticket, which
// goes with its last unit); then it is printed.
//
// Everything the collection writes in the working database (the counter, the document, the
// customer's balance, the stock and what the parked ticket gives up) goes into the till
// transaction and is committed at once: a collection is stored whole or not at all.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "catalogue/articulo.h"
#include "catalogue/combinado.h"
#include "catalogue/conjunto_desgloses.h"
#include "catalogue/desglose.h"
#include "catalogue/extra_articulo.h"
#include "catalogue/grupo.h"
#include "catalogue/menu_tpv.h"
#include "engine/cartova_methods.h"
#include "engine/cobro_pendiente.h"
#include "engine/cuenta_mesa.h"
#include "engine/hotel.h"
#include "engine/motor_comun.h"
#include "engine/venta_cobrada.h"
#include "foundation/conexion_bd.h"
#include "foundation/string_utils.h"
#include "platform/db/error.h"
#include "platform/db/fila_de_copia.h"
#include "platform/db/lock_retry.h"
#include "platform/db/query.h"
#include "platform/rest/json_text.h"
#include "platform/text.h"
#include "sales/factura_tpv.h"
#include "sales/linea_venta.h"
#include "service/mesavant_server_data.h"
#include "service/mesavant_session_data.h"
#include "service/recuerdo_mesas.h"
#include "service/sesion_dispositivo.h"
#include "service/vista_mesas.h"
#include "stock/almacen.h"
#include "tickets/guarda_aparcado.h"
#include "tickets/huella_aparcado.h"
#include "tickets/lineas_pagadas.h"
#include "tickets/lineas_por_numero.h"
#include "tickets/ticket.h"
#include "tills/caja.h"
#include "tills/serie.h"

namespace {

// A stored document is logged at the level of a finished job.
constexpr LogLevel kLogDocumento = static_cast<LogLevel>(3);

void Registrar(LogLevel nivel, const std::string& mensaje) {
  if (TMesavantServerData* d = TMesavantServerData::Instance()) d->WriteLog(nivel, "Sistema", mensaje);
}

int Entero(const std::string& texto, const std::string& que) {
  const std::optional<int> v = text::ParseInteger<int>(texto, text::NumberRules{text::Blanks::Whitespace, true});
  if (!v) throw std::runtime_error("'" + texto + "' no es un valor entero válido para " + que);
  return *v;
}

// The selected breakdown of an article, or null.
TDesglose* Seleccionado(const TArticulo& a) { return a.Desgloses ? a.Desgloses->GetSeleccionado() : nullptr; }

// The room of the request: where the collection charges the ticket.
struct Habitacion {
  std::string habitacion;
  int serie = 0, reserva = 0, detalle = 0;
};

Habitacion HabitacionDe(const rapidjson::Value& peticion) {
  Habitacion h;
  h.habitacion = rest::MemberText(peticion, "hot_hab");
  h.serie = Entero(rest::MemberText(peticion, "hot_ser"), "la serie de la reserva");
  h.reserva = Entero(rest::MemberText(peticion, "hot_res"), "la reserva");
  h.detalle = Entero(rest::MemberText(peticion, "hot_det"), "la habitación de la reserva");
  return h;
}

// The text of a room charge: the template with the ticket's data in place of its tokens.
std::string TextoCargo(const std::string& mascara, const TTicket& t) {
  const TDateTime ahora = TDateTime::Now();
  std::string texto = mascara;
  const std::pair<const char*, std::string> marcas[] = {
      {"<CAJA>", std::to_string(t.Caja().CAJA_)},
      {"<SERIE>", std::to_string(t.Caja().Serie.SERIE_)},
      {"<TICKET>", std::to_string(t.Numero)},
      {"<CLIENTE>", std::to_string(t.Cliente.CLIENTE_)},
      {"<NOMCLI>", t.Cliente.NOMBRE},
      {"<APE1CLI>", t.Cliente.APELLIDO1},
      {"<APE2CLI>", t.Cliente.APELLIDO2},
      {"<FECHA>", ahora.FormatDate()},
      {"<HORA>", ahora.FormatTime().substr(0, 5)},
  };
  for (const auto& [marca, valor] : marcas) texto = ReplaceAll(texto, marca, valor);
  return texto;
}

}  // namespace

bool motor::TomarAparcado(const TTicket& t, db::Statement& sql) {
  sql.Close();
  // A lock that met a row another device was changing and changed nothing is taken again while
  // the row is there: only a ticket no longer parked answers false.
  const db::Fila aparcado{"TICKET_APARCADO",
                          {{"TICKET_", Variant(t.NumeroAparcado)}, {"SERIE_", Variant(t.SerieAparcado)}}};
  return db::Retener(sql.transaction(), aparcado, 0, std::chrono::seconds(30)) == db::Retencion::Retenida;
}

struct TCartovaMethods::MovimientosStock {
  // One move: an article's stock, or a breakdown's (which finds its own rows), by `cantidad`;
  // for a set menu's dish, by `cantidad` per whole unit of `plato` as it stands when the move is
  // made (a part of a split bill learns how many dishes it sells once it holds the table).
  struct Movimiento {
    TArticulo* articulo;
    TDesglose* desglose;
    double cantidad;
    const TArticulo* plato = nullptr;
  };
  std::vector<Movimiento> movimientos;
  // The components of the combined dishes of set menus, read for their moves.
  std::vector<std::unique_ptr<TCombinado>> combinados;
};

TCartovaMethods::MovimientosStock TCartovaMethods::LeerStock(TTicket& ticket, db::Transaction& transaction) {
  MovimientosStock plan;
  db::Query aux(transaction);
  const TArticulo* plato = nullptr;  // the set menu's dish whose moves are being read, if any
  auto mover = [&](TArticulo& articulo, double cantidad) {
    plan.movimientos.push_back({&articulo, nullptr, cantidad, plato});
  };
  auto desglose = [&](TDesglose& d, double cantidad) {
    // A breakdown's own stock rows are read when the line did not bring them.
    if (d.TieneValoresFijos() && d.Stocks.empty()) d.LoadStock(aux);
    plan.movimientos.push_back({nullptr, &d, cantidad, plato});
  };
  auto extras = [&](TArticulo& articulo, double cantidad) {
    for (const auto& e : articulo.Extras)
      if (e && e->Articulo) mover(**e->Articulo, e->Factor * cantidad);
  };

  for (const auto& l : ticket.GetListaLineas()) {
    if (!l) continue;
    TArticulo& art = *l->Articulo;
    const double cantidad = l->CANTIDAD;
    art.LoadAfectaStock(aux);
    const auto* combinado = dynamic_cast<const TCombinado*>(l->Kit.get());
    if (TDesglose* d = Seleccionado(art)) {
      if (d->TieneValoresFijos() && !combinado) mover(art, cantidad * d->FACTOR);
      desglose(*d, cantidad * (d->FACTOR != 0 ? d->FACTOR : art.factor));
    } else {
      mover(art, cantidad * art.factor);
    }
    extras(art, cantidad);
    if (combinado)
      for (int i = 0; i < combinado->CountComponentes(); ++i) {
        TArticulo& parte = *combinado->GetComponente(i);
        mover(parte, parte.factor * cantidad);
      }
    // A set menu moves each chosen dish by its own whole units, as the ticket's own stock walk
    // does; the line's quantity only says whether it was sold or given back, and a line at 0
    // (a menu another part of the bill paid) sells none.
    if (!l->Menu || std::fabs(cantidad) < 0.0005) continue;
    const double signo = cantidad < 0 ? -1 : 1;
    for (int g = 0; g < l->Menu->CountGrupos(); ++g) {
      TGrupo& grupo = *l->Menu->GetGrupo(g);
      for (int i = 0; i < grupo.CountArticulos(); ++i) {
        TArticulo& p = *grupo.GetArticulo(i);
        plato = &p;
        if (TDesglose* d = Seleccionado(p)) {
          if (d->TieneValoresFijos()) mover(p, p.factor * signo);
          desglose(*d, p.factor * signo);
        } else {
          mover(p, p.factor * signo);
        }
        if (p.EsCombinado(aux)) {
          TCombinado& c = *plan.combinados.emplace_back(std::make_unique<TCombinado>());
          c.SetCodigo(p.articulo_);
          c.LoadComponentes(aux);
          for (int k = 0; k < c.CountComponentes(); ++k) {
            TArticulo& parte = *c.GetComponente(k);
            mover(parte, p.factor * parte.factor * signo);
          }
        }
        extras(p, signo);
        plato = nullptr;
      }
    }
  }
  return plan;
}

void TCartovaMethods::AplicarStock(TTicket& ticket, const MovimientosStock& plan, db::Statement& statement) {
  TAlmacen cursor;
  cursor.SetCodigo(ticket.Caja().Almacen.GetCodigo());
  for (const MovimientosStock::Movimiento& m : plan.movimientos) {
    const double cantidad = m.plato ? m.cantidad * std::trunc(m.plato->Cantidad) : m.cantidad;
    if (m.desglose) {
      m.desglose->ActualizarStock(statement, cursor, cantidad);
      continue;
    }
    cursor.SetArticulo(m.articulo);
    struct Suelta {
      TAlmacen& a;
      ~Suelta() { a.SetArticulo(nullptr); }
    } suelta{cursor};
    cursor.DescontarStock(statement, cantidad);
  }
}

void TCartovaMethods::NumerarComoLaCopia(TTicket& ticket) {
  TListaLineas& lineas = ticket.GetListaLineas();
  if (std::any_of(lineas.begin(), lineas.end(), [](const auto& l) { return l && l->NUM_LIN_ART >= 0; })) return;
  for (size_t i = 0; i < lineas.size(); ++i)
    if (lineas[i]) lineas[i]->SetNumLinArt(static_cast<int>(i));
}

void TCartovaMethods::NumerarNuevas(TTicket& ticket, const TListaLineas* otras) {
  int siguiente = 0;
  auto mayor = [&](const TListaLineas& lineas) {
    for (const auto& l : lineas)
      if (l) siguiente = std::max(siguiente, l->NUM_LIN_ART + 1);
  };
  mayor(ticket.GetListaLineas());
  if (otras) mayor(*otras);
  std::set<int> usados;
  for (const auto& l : ticket.GetListaLineas())
    if (l && (l->NUM_LIN_ART < 0 || !usados.insert(l->NUM_LIN_ART).second)) l->SetNumLinArt(siguiente++);
}

void TCartovaMethods::ActualizarStock(TTicket& ticket, db::Statement& statement) {
  AplicarStock(ticket, LeerStock(ticket, statement.transaction()), statement);
}


namespace {

// One collection's call: the call's engine and container, the device's copy, and what the request
// and the device asked for. Each step of the collection is handed it with what the steps before it
// decided.
struct Cobro {
  TCartovaMethods& motor;
  TMesavantSessionData& sesion;
  TTicket& ticket;
  const rapidjson::Value& peticion;
  bool imprimir;
  bool factura;  // a till invoice, else a final ticket
  bool hotel;    // charged to the request's room
  // One part of a split bill: the lines of the device's copy it leaves at 0 for the other parts.
  // Null when the whole ticket is collected.
  const TListaLineas* otrasPartes;
  // The caller's device (TRecuerdoMesas::Dispositivo): a table's collection, whole or a part, is
  // answered to it alone when asked again.
  const std::string& dispositivo;
};

// Undoes everything the collection wrote: the counter, the document, the stock, what the parked
// ticket gave up and the room charge.
void DeshacerCobro(const Cobro& c) noexcept {
  for (auto transaccion : {&TMesavantSessionData::TransactionTPV, &TMesavantSessionData::Transaction}) {
    try {
      db::Transaction& t = (c.sesion.*transaccion)();
      if (t.InTransaction()) t.Rollback();
    } catch (...) {
    }
  }
  if (c.hotel) {
    try {
      db::Transaction& t = c.sesion.QueryPosarin().transaction();
      if (t.InTransaction()) t.Rollback();
    } catch (...) {
    }
  }
  c.ticket.Numero = 0;
}

// Reads the hotel settings of the session again and opens the hotel database. It renews the
// call's database objects, so it comes before anything is written.
void AbrirHotel(const Cobro& c) {
  if (const std::unique_ptr<TConexionBD> bd = c.sesion.setMesavantBD(c.motor.OpcionEntera("FIELD_BD"), true))
    c.sesion.setSessionBD(*bd);
  c.sesion.ConnectPosarinDB();
  if (!c.sesion.PosarinConnected()) throw std::runtime_error("No se puede conectar con la BBDD de Posar@n");
  db::Transaction& tr = c.sesion.QueryPosarin().transaction();
  tr.EnsureStarted();
  tr.Commit();
}

// Documents printed from a device are numbered at the main till when the terminal says so; `caja`
// takes the main till (with its series and warehouse) when its series is another; true when it did.
bool CajaPrincipalDelCobro(const Cobro& c, TCaja& caja) {
  c.sesion.LoadCajaPrincipal();
  if (!c.imprimir || !c.motor.OpcionActiva("CAJA_PRINCIPAL") || caja.Serie.SERIE_ == c.sesion.Caja->Serie.SERIE_)
    return false;
  caja.Assign(*c.sesion.Caja);
  return true;
}

// What the sale must be before it is numbered; a room charge pays the whole ticket by itself.
void ComprobarVenta(const Cobro& c) {
  TCartovaMethods::ComprobarTicketFinal(c.ticket);
  TCartovaMethods::ComprobarCodigos(c.ticket, c.sesion.QueryTPV());
  if (!c.hotel) TCartovaMethods::ComprobarPago(c.ticket);
}

// ---- reading the table ----

// The parked ticket that carries the copy's GUID (the first by number and series): its number,
// series and till. None for a copy without a GUID.
struct Identidad {
  int numero, serie, caja;
};
std::optional<Identidad> AparcadoDelGUID(const Cobro& c) {
  if (c.ticket.GUID.empty()) return std::nullopt;
  db::Query& q = c.sesion.QueryTPV();
  q.Close();
  q.SetSql("SELECT FIRST 1 TICKET_, SERIE_, CAJA_ FROM TICKET_APARCADO WHERE ID = :ID ORDER BY TICKET_, SERIE_");
  q.ParamByName("ID").SetString(c.ticket.GUID);
  q.Open();
  std::optional<Identidad> hay;
  if (q.RecordCount() > 0)
    hay = Identidad{q.FieldByName("TICKET_").AsInteger(), q.FieldByName("SERIE_").AsInteger(),
                    q.FieldByName("CAJA_").AsInteger()};
  q.Close();
  return hay;
}

// Parked ticket `numero` of series `serie` as stored, read on `q`.
std::unique_ptr<TTicket> LeerAparcado(db::Query& q, int numero, int serie) {
  auto mesa = std::make_unique<TTicket>();
  mesa->Numero = numero;
  mesa->Caja().Serie.SERIE_ = serie;
  mesa->SelectAparcado(q);
  return mesa;
}

// A copy that names no parked ticket but carries the GUID of one is a copy of that table: it is
// collected as the table.
void BuscarAparcadoPorGUID(const Cobro& c) {
  if (c.ticket.NumeroAparcado > 0) return;
  if (const std::optional<Identidad> a = AparcadoDelGUID(c)) {
    c.ticket.SetNumeroAparcado(a->numero);
    c.ticket.SetSerieAparcado(a->serie);
    c.ticket.SetCajaAparcado(a->caja);
    c.ticket.SetAparcado(true);
  }
}

// The table a collection read before the series row was taken, and its fingerprint then.
struct LecturaPrevia {
  int numero, serie;
  THuellaAparcado huella;
  std::unique_ptr<TTicket> mesa;
};

// The table the copy names (or the one parked under its GUID), read whole before the series row
// is taken: reading its lines costs a statement or more per line, and every device of the till
// would wait for them. When the row is busy, the collection comes to the head of its queue first
// (TSerie::LlegarAlTurno), so that the table is read once, there. The read stands only when
// nothing was written on the table while it was made; none when it did not.
std::optional<LecturaPrevia> LeerMesaAntes(const Cobro& c) {
  try {
    int numero = c.ticket.NumeroAparcado, serie = c.ticket.SerieAparcado;
    db::Query& q = c.sesion.QueryTPV();
    if (numero <= 0) {
      if (const std::optional<Identidad> a = AparcadoDelGUID(c)) {
        numero = a->numero;
        serie = a->serie;
      }
    }
    if (numero <= 0) return std::nullopt;
    THuellaAparcado antes = THuellaAparcado::Tomar(q, numero, serie);
    if (!antes.Existe()) return std::nullopt;
    std::unique_ptr<TTicket> mesa = LeerAparcado(q, numero, serie);
    if (!THuellaAparcado::Tomar(q, numero, serie).Igual(antes)) return std::nullopt;
    return LecturaPrevia{numero, serie, std::move(antes), std::move(mesa)};
  } catch (const std::exception&) {
    // What failed here is met again, and answered, where the table is read under its lock.
    c.sesion.QueryTPV().Close();
    return std::nullopt;
  }
}

// What taking the table found: the parked ticket the copy names, its row held by this collection,
// as stored now; null when the copy names none or it is no longer parked.
struct MesaTomada {
  std::unique_ptr<TTicket> mesa;
  // Another device's hold on the table refuses this collection (ETicketBloqueado): only its
  // device's own last part asked again, which writes nothing, is answered (Decidir).
  bool deOtro = false;
  // For a part while another device holds the table, the table as stored, read once for that
  // answer (its row is the other device's to write).
  std::unique_ptr<TTicket> deOtroLeida;
  // The table as stored: the one taken, else the one read under another device's hold; null when
  // neither.
  const TTicket* Leida() const { return mesa ? mesa.get() : deOtroLeida.get(); }
};

// Takes the row of `serie` (which numbers the document) and then the parked row, as a
// consolidation takes them: a second device collecting the same table waits for the first and
// then finds what it left. The table read before the series row is used when nothing was written
// on it since; else it is read again under its lock.
MesaTomada TomarMesa(const Cobro& c, int serie) {
  db::Statement& sql = c.sesion.SQLTPV();
  TSerie::LlegarAlTurno(sql.transaction(), serie);
  std::optional<LecturaPrevia> antes = LeerMesaAntes(c);
  TSerie::Bloquear(sql, serie);
  BuscarAparcadoPorGUID(c);
  MesaTomada tomada;
  if (c.ticket.NumeroAparcado <= 0 || !motor::TomarAparcado(c.ticket, sql)) return tomada;
  try {
    TGuardaAparcado::ComprobarEscritura(sql, c.ticket.NumeroAparcado, c.ticket.SerieAparcado);
  } catch (const ETicketBloqueado&) {
    tomada.deOtro = true;
    if (c.otrasPartes)
      tomada.deOtroLeida = LeerAparcado(c.sesion.QueryTPV(), c.ticket.NumeroAparcado, c.ticket.SerieAparcado);
    return tomada;
  }
  if (antes && antes->numero == c.ticket.NumeroAparcado && antes->serie == c.ticket.SerieAparcado &&
      THuellaAparcado::Tomar(c.sesion.QueryTPV(), antes->numero, antes->serie).IgualTrasBloquear(antes->huella)) {
    tomada.mesa = std::move(antes->mesa);
    return tomada;
  }
  tomada.mesa = LeerAparcado(c.sesion.QueryTPV(), c.ticket.NumeroAparcado, c.ticket.SerieAparcado);
  return tomada;
}

// ---- judging the copy ----

// What the judgement of the copy against the table it took decided.
struct Juicio {
  // What the device last saw of the table: as it stands, a state it is no longer in, or nothing on
  // record.
  TGuardaAparcado::Vista vista = TGuardaAparcado::Vista::SinNota;
  // False when the copy was refused as from a changed table: such a copy may be its device's own
  // last part asked again after another device changed the table (Decidir refuses it otherwise).
  bool admitida = true;
  // The copy's line for each stored line (ParejasPorNumeroOLugar with the other parts' lines).
  std::vector<const TLineaVenta*> enCopia;
};

// The device's copy against the parked ticket as stored now: a copy that lacks a stored line or
// lowers its quantity was made before another device changed the table (or leaves out what it
// should pay), and a part of a split bill names every stored line, those it does not pay at 0.
void ComprobarCopiaCobrada(const Cobro& c, const TTicket& guardado, const std::vector<const TLineaVenta*>& enCopia) {
  const TListaLineas& suyas = guardado.GetListaLineas();
  for (size_t k = 0; k < suyas.size(); ++k)
    if (suyas[k] && (c.otrasPartes ? !enCopia[k] && !TTicket::ConservaLinea(*suyas[k], nullptr)
                                   : !TTicket::ConservaLinea(*suyas[k], enCopia[k])))
      throw std::runtime_error(TTicket::kMesaCambiada);
}

// The document's lines carry the table's sent marks, never the copy's word about them: what the
// kitchen got of a line is what its stored marks say, and a part's units are the unsent ones
// first. The warning of dishes the kitchen never got reads them from the stored document.
void EnviadoComoLaMesa(const TTicket& mesa, const std::vector<const TLineaVenta*>& enCopia) {
  const TListaLineas& suyas = mesa.GetListaLineas();
  for (size_t k = 0; k < suyas.size() && k < enCopia.size(); ++k) {
    if (!suyas[k] || !enCopia[k]) continue;
    // The copy's own line (the pairing hands it read-only), which this collection stores.
    TLineaVenta& l = const_cast<TLineaVenta&>(*enCopia[k]);
    const double enviadas = TCuentaMesa::EnviadasQueToma(*suyas[k], l.CANTIDAD);
    l.UDS_COMANDA = l.CANTIDAD < 0 ? -enviadas : enviadas;
  }
}

// While another device holds the table, only this device's own last part asked again is answered
// (Decidir), and it is told by the numbers the part stored its lines under, the table's: a copy
// numbered by its places names them otherwise. Its lines take the table's numbers, read against
// the table as stored (`leida`); nothing else of it is judged, and a copy that cannot be read
// keeps its own.
void NumerarComoLaMesaLeida(const Cobro& c, const TTicket& leida) {
  try {
    NumerarComoLaMesa(leida, c.ticket, ParejasPorNumeroOLugar(leida, c.ticket, c.otrasPartes), c.sesion.QueryTPV());
  } catch (const std::runtime_error& e) {
    if (std::string(e.what()) != TTicket::kMesaCambiada) throw;
  }
}

// The copy's lines against the table's, paired by the numbers the table's lines keep: the ledger's
// checks, then the lines take the table's numbers and sent marks. A copy refused as from a changed
// table is judged not admitted instead of thrown: it is answered only as its device's own last part
// asked again (Decidir). (A line the copy of a device behind the table holds and the table does not
// is no longer owed: TCuentaMesa.)
Juicio JuzgarCopiaCobrada(const Cobro& c, const MesaTomada& tomada) {
  Juicio juicio;
  if (!tomada.mesa) {
    if (tomada.deOtroLeida) NumerarComoLaMesaLeida(c, *tomada.deOtroLeida);
    return juicio;
  }
  TTicket& mesa = *tomada.mesa;
  // The collection keeps the ledger's rule (it pays only what the table still owes), and from a
  // device behind the table nothing the table no longer holds; a device that saw the table as it
  // stands sees what its part leaves.
  juicio.vista = TGuardaAparcado::VistaDeLlamada(c.ticket.NumeroAparcado, c.ticket.SerieAparcado, c.sesion.QueryTPV());
  try {
    juicio.enCopia = ParejasPorNumeroOLugar(mesa, c.ticket, c.otrasPartes);
    ComprobarCopiaCobrada(c, mesa, juicio.enCopia);
    // The document names each line by the table's number for it, as every later copy does.
    NumerarComoLaMesa(mesa, c.ticket, juicio.enCopia, c.sesion.QueryTPV());
    TGuardaAparcado::ComprobarCobro(mesa, c.ticket);
  } catch (const std::runtime_error& e) {
    if (std::string(e.what()) != TTicket::kMesaCambiada) throw;
    juicio.admitida = false;
    return juicio;
  }
  EnviadoComoLaMesa(mesa, juicio.enCopia);
  return juicio;
}

// ---- deciding: a sale, or a call asked again ----

// The final ticket a consolidation stored for the table, which the collection brings up to date
// instead of storing another while no collection has paid it: the one the parked row names, else
// the one the device's copy names.
struct FinalDeMesa {
  int numero = 0, serie = 0;
  bool pendiente = false;     // no collection has paid it, and this one, a ticket, pays it
  bool cuentaDeMesa = false;  // the unpaid bill the parked row names, whatever this collection is
};

// What the collection decided: the earlier document that answers the call asked again, or a sale,
// with what it takes off the table it took (none for a copy of no parked table).
struct Decision {
  std::optional<TDocumentoFinal> anterior;
  // The earlier document answers the device's own last part asked again while the table still
  // owes what it asks: the request may as well be another diner's equal part, which nothing
  // stored pays, and the reply says so.
  bool parteIgualDebida = false;
  FinalDeMesa final;
  std::unique_ptr<TCuentaMesa> cuenta;
};

FinalDeMesa FinalDeLaMesa(const Cobro& c, const MesaTomada& tomada) {
  const bool delAparcado = tomada.mesa && tomada.mesa->TicketDef > 0;
  FinalDeMesa final{delAparcado ? tomada.mesa->TicketDef : c.ticket.TicketDef,
                    delAparcado ? tomada.mesa->SerieDef : c.ticket.SerieDef};
  if (final.numero <= 0) return final;
  const TTicket::EstadoFinal estado = TTicket::EstadoTicketFinal(c.sesion.QueryTPV(), final.numero, final.serie);
  if (!c.factura && estado == TTicket::EstadoFinal::NoGuardado)
    throw std::runtime_error("No existe el ticket " + std::to_string(final.numero) + " de la serie " +
                             std::to_string(final.serie) + " que se consolidó de esta mesa.");
  // Only a ticket pays the table's bill: an invoice is a document of its own and leaves the bill
  // to the table, for the ticket that pays it later.
  final.pendiente = !c.factura && estado == TTicket::EstadoFinal::SinCobrar;
  final.cuentaDeMesa = delAparcado && estado == TTicket::EstadoFinal::SinCobrar;
  return final;
}

// Document `d` may answer this device: for a collection of a parked table, it is on record as
// this device's; for one that names none, it is on record as no other device's.
bool DeEsteDispositivo(const Cobro& c, const venta::Documento& d) {
  const std::optional<std::string> quien =
      c.sesion.Recuerdo().CobradorDeParte({c.sesion.DatabaseName(), d.factura, d.serie, d.numero});
  if (c.ticket.NumeroAparcado > 0) return quien && !c.dispositivo.empty() && *quien == c.dispositivo;
  return !quien || *quien == c.dispositivo;
}

// The lines without their numbers, ordered.
std::vector<std::tuple<std::string, long long, long long>> SinNumeros(const std::vector<venta::Linea>& lineas) {
  std::vector<std::tuple<std::string, long long, long long>> sin;
  for (const auto& [numero, articulo, cantidad, precio] : lineas) sin.emplace_back(articulo, cantidad, precio);
  std::sort(sin.begin(), sin.end());
  return sin;
}

// A collection asked for again after its reply was lost finds the document it stored: one of
// this kind carrying the ticket's GUID with the same lines (their line numbers included, so that
// two parts of a split bill that sell the same article at the same price differ), the same total
// and the same payment (a part paid in cash and an equal one paid by card are two sales). It is
// asked of the device's own last part of a table still parked (UltimaParteDelDispositivo), and of
// every document of the sale once its table left or for a sale no parked table stands for. A
// collection of a parked table, whole or a part, is answered only with one this device collected
// (TRecuerdoMesas keeps which): an equal one another device made is that device's sale, never this
// one's, and neither is a document on record as another device's for a copy that names no parked
// table.
std::optional<TDocumentoFinal> CobroAnterior(const Cobro& c, const std::vector<venta::Documento>& documentos) {
  if (c.ticket.GUID.empty()) return std::nullopt;
  const std::vector<venta::Linea> lineas = venta::LineasDe(c.ticket);
  const long long total = std::llround(c.ticket.ImporteTotal * 100);
  const venta::Pago pago = venta::PagoDe(c.ticket);
  const auto igual = [&](const venta::Documento& d, bool numeros) {
    return d.factura == c.factura && d.total == total && d.pago == pago &&
           (numeros ? d.lineas == lineas : SinNumeros(d.lineas) == SinNumeros(lineas)) && DeEsteDispositivo(c, d);
  };
  // A device asks again for its latest call: of equal documents, the latest answers.
  const venta::Documento* suyo = nullptr;
  for (const venta::Documento& d : documentos)
    if (igual(d, true)) suyo = &d;
  // A part of a parked table stores each line under the table's place for it, which the copy
  // that asked for it may number otherwise (a line left out before it): then the one document
  // with the same lines, whatever their numbers, is the part's.
  if (!suyo && c.ticket.NumeroAparcado > 0)
    for (const venta::Documento& d : documentos) {
      if (!igual(d, false)) continue;
      if (suyo) return std::nullopt;
      suyo = &d;
    }
  if (!suyo) return std::nullopt;
  return TDocumentoFinal{c.sesion.DatabaseName(), suyo->factura, suyo->serie, suyo->numero};
}

// Whether part `d` is what the copy of `c` asks, where the part sold lines the device added that
// were never on the table: the service numbers such a line itself, after every number the sale
// used, so the same copy asked again numbers it past the part's own. The lines under numbers the
// table holds are the same (number, article, units and price); each of the others is the one of
// the same article, units, price and moment the device said it added it (a line that says none is
// never matched so).
bool MismaParteConNuevas(const Cobro& c, const MesaTomada& tomada, const venta::Documento& d) {
  const TTicket* mesa = tomada.Leida();
  if (!mesa) return false;
  std::set<int> suyos;
  for (const auto& l : mesa->GetListaLineas())
    if (l) suyos.insert(l->NUM_LIN_ART);
  // (article, units, price, moment) of the lines under numbers the table does not hold.
  using Nueva = std::tuple<std::string, long long, long long, std::string>;
  std::vector<venta::Linea> deLaMesa, copiaDeLaMesa;
  std::vector<Nueva> nuevas, copiaNuevas;
  for (const venta::Linea& l : d.lineas) {
    if (suyos.count(std::get<0>(l))) {
      deLaMesa.push_back(l);
      continue;
    }
    std::string momento;
    for (const auto& [numero, articulo, m] : d.momentos)
      if (numero == std::get<0>(l) && articulo == std::get<1>(l)) momento = m;
    if (momento.empty()) return false;
    nuevas.emplace_back(std::get<1>(l), std::get<2>(l), std::get<3>(l), momento);
  }
  for (const auto& l : c.ticket.GetListaLineas()) {
    if (!l) continue;
    const venta::Linea linea = venta::LineaDe(*l);
    if (suyos.count(l->NUM_LIN_ART)) {
      copiaDeLaMesa.push_back(linea);
      continue;
    }
    if (!l->HoraDelDispositivo) return false;
    copiaNuevas.emplace_back(std::get<1>(linea), std::get<2>(linea), std::get<3>(linea), l->HORA.FormatDateTime());
  }
  if (nuevas.empty()) return false;
  std::sort(deLaMesa.begin(), deLaMesa.end());
  std::sort(copiaDeLaMesa.begin(), copiaDeLaMesa.end());
  std::sort(nuevas.begin(), nuevas.end());
  std::sort(copiaNuevas.begin(), copiaNuevas.end());
  return deLaMesa == copiaDeLaMesa && nuevas == copiaNuevas;
}

// The document of the sale that was this device's last write on the table it took: the part its
// note names (TGuardaAparcado::UltimaParteDeLlamada), when the sale holds it stored. A part asked
// again by that device with the very copy it collected from (CobroAnterior) is that part, whatever
// the table still owes and whatever other devices wrote on it since; once the device wrote
// anything else on the table its note names no part, and an equal part is a new one.
std::vector<venta::Documento> UltimaParteDelDispositivo(const Cobro& c, const MesaTomada& tomada,
                                                       const std::vector<venta::Documento>& documentos) {
  const std::string parte =
      TGuardaAparcado::UltimaParteDeLlamada(c.ticket.NumeroAparcado, c.ticket.SerieAparcado, c.sesion.QueryTPV());
  if (parte.empty()) return {};
  // The very copy names the part's lines by the numbers the document stores them under: an equal
  // part of other lines (the other of two beers on two lines) is another part.
  const std::vector<venta::Linea> lineas = venta::LineasDe(c.ticket);
  for (const venta::Documento& d : documentos)
    if (TVistaMesas::Parte(d.factura, d.serie, d.numero) == parte &&
        (d.lineas == lineas || MismaParteConNuevas(c, tomada, d)))
      return {d};
  return {};
}

// Whether the table taken, as stored now, still owes every unit the part `parte` sold: each of the
// part's lines, by the number the table keeps for it, still holds as many units of its article,
// with the same sign. A table another device holds is the one read for it (MesaTomada::Leida).
bool MesaDebeLaParte(const MesaTomada& tomada, const venta::Documento& parte) {
  const TTicket* mesa = tomada.Leida();
  if (!mesa) return false;
  const TListaLineas& suyas = mesa->GetListaLineas();
  return std::all_of(parte.lineas.begin(), parte.lineas.end(), [&](const venta::Linea& vendida) {
    const int numero = std::get<0>(vendida);
    const std::string& articulo = std::get<1>(vendida);
    const long long milesimas = std::get<2>(vendida);
    if (milesimas == 0) return true;
    return std::any_of(suyas.begin(), suyas.end(), [&](const auto& l) {
      if (!l || l->NUM_LIN_ART != numero || l->Articulo->articulo_ != articulo) return false;
      const long long queda = std::llround(l->CANTIDAD * 1000);
      return (queda < 0) == (milesimas < 0) && std::llabs(queda) >= std::llabs(milesimas);
    });
  });
}

// A sale that no parked table stands for (collected straight from the device) sells no line
// twice: a line whose number a stored document of the sale holds was collected by it (an
// earlier part, or the whole table from another device).
void ComprobarNoCobradas(const Cobro& c, const std::vector<venta::Documento>& documentos) {
  for (const auto& l : c.ticket.GetListaLineas()) {
    if (!l) continue;
    for (const venta::Documento& d : documentos)
      for (const venta::Linea& cobrada : d.lineas)
        if (std::get<0>(cobrada) == l->NUM_LIN_ART)
          throw std::runtime_error("La línea " + std::to_string(l->NUM_LIN_ART + 1) + " (" + l->Articulo->articulo_ +
                                   ") de este ticket ya se ha cobrado en " + d.Nombre() +
                                   ": no se puede cobrar otra vez.");
  }
}

// What the table still owes decides: a collection it owes is a sale; one it does not is the call
// of an earlier collection asked again, or a copy older than the table, refused. A table no longer
// parked is collected no more, and a sale that names no table collects no line twice.
Decision Decidir(const Cobro& c, const MesaTomada& tomada, const Juicio& juicio) {
  Decision decision;
  // What the sale sold: the table's bill, which this collection pays while unpaid, is none of it.
  const venta::Vendido vendido = venta::LeerVendido(c.sesion.QueryTPV(), c.ticket.GUID);
  const std::vector<venta::Documento>& documentos = vendido.Documentos();
  // The device's own last part asked again with the very copy it collected from is that part,
  // whatever the table still owes, even from a copy now refused as behind the table or while
  // another device holds the table. While the table still owes what it asks, the same request
  // may be another diner's equal part: it is answered with the part all the same (nothing is
  // stored that nobody asked for), and the reply says how the other part is paid.
  if ((tomada.mesa || tomada.deOtro) && c.otrasPartes) {
    const std::vector<venta::Documento> ultima = UltimaParteDelDispositivo(c, tomada, documentos);
    if ((decision.anterior = CobroAnterior(c, ultima))) {
      decision.parteIgualDebida = MesaDebeLaParte(tomada, ultima.front());
      return decision;
    }
  }
  if (tomada.deOtro) throw ETicketBloqueado();
  decision.final = FinalDeLaMesa(c, tomada);
  if (tomada.mesa) {
    // Anything else from a copy refused as behind the table, or asking what the table no longer
    // owes, is refused: an earlier collection of the device it equals is no answer to it (it may
    // be a new part alike, which nothing stored pays).
    if (!juicio.admitida) throw std::runtime_error(TTicket::kMesaCambiada);
    auto cuenta = std::make_unique<TCuentaMesa>(*tomada.mesa, c.ticket, juicio.enCopia, c.otrasPartes != nullptr,
                                                documentos, juicio.vista);
    if (!cuenta->Debe()) throw std::runtime_error(TTicket::kMesaCambiada);
    cuenta->PlatosDeLosMenus();
    decision.cuenta = std::move(cuenta);
    return decision;
  }
  // With no table to number them, the lines the device added take numbers after the copy's own.
  TCartovaMethods::NumerarNuevas(c.ticket, c.otrasPartes);
  if ((decision.anterior = CobroAnterior(c, documentos))) return decision;
  // The parked ticket leaves its table only when nothing is left on it: a copy that names it
  // after that asks for what was paid, or for a table merged into another or cancelled.
  if (c.ticket.NumeroAparcado > 0)
    throw std::runtime_error(c.motor.ParaderoAparcado(c.ticket, c.sesion.QueryTPV()));
  ComprobarNoCobradas(c, documentos);
  return decision;
}

// ---- storing the document ----

// The message of a counter that only finds numbers already used in its series.
std::runtime_error NumeroExistente(const char* documento, int numero, int serie) {
  return std::runtime_error(std::string("Número de ") + documento + " " + std::to_string(numero) +
                            " ya existente para la serie " + std::to_string(serie) +
                            ".\r\n\r\nRevise contadores en esa serie.");
}

// The final document a collection stores: a final ticket of the till (or the one consolidated
// earlier, brought up to date, while no collection has paid it: the first part of a split bill
// takes it, the later parts are tickets of their own), or a till invoice for the ticket's
// customer, who may not be the cash customer. Made ready before the table is taken: its totals,
// its checks and the stock moves it will make are read before the series row is held, since from
// then on every device of the till waits for it.
class DocumentoDelCobro {
 public:
  virtual ~DocumentoDelCobro() = default;
  // The series that numbers it.
  virtual int Serie() = 0;
  // Numbers and stores it in the till's transaction with its due date and stock moves, telling
  // `numerado` what it is stored as once its number is known, before its rows are written. Throws
  // when its number is found on a stored document.
  using Numerado = std::function<void(const TDocumentoFinal&)>;
  virtual TDocumentoFinal Guardar(const FinalDeMesa& final, const Numerado& numerado) = 0;
  // Prints its receipt; a failure is written into `fallo`.
  virtual void Imprimir(std::string& fallo) = 0;
  // The log's words for a stored one.
  virtual const char* Registro() const = 0;

 protected:
  explicit DocumentoDelCobro(const Cobro& c) : c_(c) {}
  const Cobro& c_;
  TCartovaMethods::MovimientosStock stock_;
};

class TicketDelCobro final : public DocumentoDelCobro {
 public:
  explicit TicketDelCobro(const Cobro& c) : DocumentoDelCobro(c) {
    TTicket& ticket = c.ticket;
    ticket.SetImpreso(c.imprimir);
    c.motor.CalcularTotales(ticket);
    ticket.SetFechaCierre(TDateTime::Now());
    CajaPrincipalDelCobro(c, ticket.Caja());
    motor::QuitarLineasVacias(ticket);
    ComprobarVenta(c);
    stock_ = c.motor.LeerStock(ticket, c.sesion.TransactionTPV());
  }
  int Serie() override { return c_.ticket.Caja().Serie.SERIE_; }
  TDocumentoFinal Guardar(const FinalDeMesa& final, const Numerado& numerado) override {
    TTicket& ticket = c_.ticket;
    db::Statement& sql = c_.sesion.SQLTPV();
    TSerie& serie = ticket.Caja().Serie;
    if (!final.pendiente) {
      ticket.Numero = serie.TomarNumero(TSerie::Contador::Ticket, sql, c_.sesion.QueryTPV());
      if (ticket.Exists(c_.sesion.QueryTPV())) throw NumeroExistente("ticket", ticket.Numero, serie.SERIE_);
    }
    const TDocumentoFinal guardado{c_.sesion.DatabaseName(), false, final.pendiente ? final.serie : serie.SERIE_,
                                   final.pendiente ? final.numero : ticket.Numero};
    numerado(guardado);
    if (ticket.Cuenta > 0) ticket.CrearVencimiento(ticket.Cuenta);
    ticket.SetSincronizado(false);
    if (final.pendiente) {
      ticket.TicketDef = final.numero;
      ticket.SerieDef = final.serie;
      ticket.Numero = final.numero;
      serie.SERIE_ = final.serie;
      if (ticket.Update(sql) == 0)
        throw std::runtime_error("No existe el ticket " + std::to_string(final.numero) + " de la serie " +
                                 std::to_string(final.serie) + " que se consolidó de esta mesa.");
    } else {
      // A later part of a table consolidated earlier is a ticket of its own.
      ticket.TicketDef = ticket.SerieDef = 0;
      ticket.InsertTicket(sql, false);
    }
    c_.motor.AplicarStock(ticket, stock_, sql);
    return guardado;
  }
  void Imprimir(std::string& fallo) override { c_.motor.ImprimeTicket(c_.ticket, fallo); }
  const char* Registro() const override { return "Ticket creado correctamente: "; }
};

class FacturaDelCobro final : public DocumentoDelCobro {
 public:
  explicit FacturaDelCobro(const Cobro& c) : DocumentoDelCobro(c) {
    TTicket& ticket = c.ticket;
    c.motor.CalcularTotales(ticket);
    factura_.Cliente.CLIENTE_ = ticket.Cliente.CLIENTE_;
    const bool contado = !c.motor.GetOpcion("CLIENTE_CONTADO").empty() &&
                         factura_.Cliente.CLIENTE_ == c.motor.OpcionEntera("CLIENTE_CONTADO");
    if (contado || factura_.Cliente.Select(c.sesion.Query()) == 0)
      throw std::runtime_error("Seleccione un cliente distinto del de contado");
    // The invoice does not look at a final ticket consolidated earlier from the table: that ticket
    // stays stored as it is, and the invoice is a document of its own.
    factura_.AssignTicket(ticket);
    motor::QuitarLineasVacias(ticket);
    ComprobarVenta(c);
    // The ticket lends its lines to the invoice while the invoice is stored and printed.
    TListaLineas& lineas = ticket.GetListaLineas();
    factura_.PrestarLineas(lineas);
    prestamo_.emplace(factura_, ticket);
    for (const auto& l : lineas) l->Documento = &factura_;
    factura_.NumLineas = factura_.GetNumLineas();
    factura_.SetFechaCierre(TDateTime::Now());
    if (CajaPrincipalDelCobro(c, factura_.Caja())) ticket.Caja().Assign(*c.sesion.Caja);
    stock_ = c.motor.LeerStock(ticket, c.sesion.TransactionTPV());
  }
  int Serie() override { return factura_.Caja().Serie.SERIE_; }
  TDocumentoFinal Guardar(const FinalDeMesa&, const Numerado& numerado) override {
    TTicket& ticket = c_.ticket;
    TSerie& serie = factura_.Caja().Serie;
    factura_.Numero = serie.TomarNumero(TSerie::Contador::Factura, c_.sesion.SQLTPV(), c_.sesion.QueryTPV());
    if (ticket.Cuenta > 0) factura_.CrearVencimiento(c_.sesion.QueryTPV(), ticket.Cuenta);
    if (factura_.Exists(c_.sesion.QueryTPV())) throw NumeroExistente("factura", factura_.Numero, serie.SERIE_);
    const TDocumentoFinal guardado{c_.sesion.DatabaseName(), true, serie.SERIE_, factura_.Numero};
    numerado(guardado);
    factura_.Save(c_.sesion.SQLTPV());
    // Storing the due date added what is left on account to the customer's balance; the invoice
    // takes that amount off the stored balance again (nothing left on account moves nothing).
    factura_.Cliente.RestarSaldo(ticket.Cuenta);
    factura_.Cliente.UpdateSaldo(c_.sesion.SQLTPV());
    c_.motor.AplicarStock(ticket, stock_, c_.sesion.SQLTPV());
    return guardado;
  }
  void Imprimir(std::string& fallo) override { c_.motor.ImprimeFactura(factura_.Numero, c_.ticket, fallo); }
  const char* Registro() const override { return "Factura creada correctamente: "; }

 private:
  // The ticket's lines given back to it, whatever ends the invoice's life.
  struct Prestamo {
    TFacturaTPV& factura;
    TTicket& ticket;
    ~Prestamo() {
      for (const auto& l : ticket.GetListaLineas()) l->Documento = &ticket;
      factura.DevolverLineas();
    }
  };
  TFacturaTPV factura_;
  std::optional<Prestamo> prestamo_;
};

std::unique_ptr<DocumentoDelCobro> DocumentoDe(const Cobro& c) {
  if (c.factura) return std::make_unique<FacturaDelCobro>(c);
  return std::make_unique<TicketDelCobro>(c);
}

// Charges the stored ticket to the request's room: one expense for the whole ticket, or one per
// line (a second apart) when the terminal says so or the lines' VAT rates differ. Returns the
// charge as written in the hotel's transaction, for the note of what is left.
hotel::Cargo CargarHabitacion(const Cobro& c) {
  const Habitacion h = HabitacionDe(c.peticion);
  if (!c.sesion.Config) throw std::runtime_error("No se ha podido cargar la configuración del terminal");
  const std::string articulo = c.sesion.Config->GetClienteGastoPosarin(c.ticket.Cliente.CLIENTE_);
  hotel::Cargo cargo{};
  cargo.bd = c.sesion.QueryPosarin().transaction().database().settings().database;
  const std::string texto = TextoCargo(c.motor.GetOpcion("POSARIN_MASK"), c.ticket);
  const TListaLineas& lineas = c.ticket.GetListaLineas();
  bool porLinea = c.sesion.Config->Posarin.CargosHotel_Desglosado;
  for (const auto& l : lineas) porLinea = porLinea || l->IVA != lineas.front()->IVA;
  bool cargado = true;
  TDateTime fecha = TDateTime::Now();
  if (porLinea) {
    for (size_t i = 0; cargado && i < lineas.size(); ++i) {
      cargado = c.motor.FCargaGastoCartova(h.habitacion, Utf8Left(lineas[i]->CONCEPTO + " - " + texto, 100),
                                           h.detalle, h.reserva, h.serie, articulo, lineas[i].get(), nullptr, fecha,
                                           &cargo.gastos);
      fecha = TDateTime(fecha.value + 1.0 / 86400);
    }
  } else {
    cargado = c.motor.FCargaGastoCartova(h.habitacion, Utf8Left(texto, 100), h.detalle, h.reserva, h.serie,
                                         articulo, nullptr, &c.ticket, fecha, &cargo.gastos);
  }
  if (!cargado) throw std::runtime_error("Error cargando ticket a Posarin");
  return cargo;
}

// ---- taking it off the table ----

// What the collection paid goes off the parked ticket it took, in the transaction of its
// document; the parked ticket (with its kitchen orders when the terminal says so) goes when
// nothing is left on it.
void QuitarDeLaMesa(const Cobro& c, const MesaTomada& tomada, const Decision& decision,
                    const TDocumentoFinal& documento) {
  if (!decision.cuenta) return;
  TTicket& mesa = *tomada.mesa;
  if (decision.cuenta->Descontar()) {
    // An invoice that takes the table's last units leaves its bill unpaid for good: the bill stays
    // the table's, never a sale, once no parked row names it (venta::CuentaFacturada).
    if (c.factura && decision.final.cuentaDeMesa)
      venta::CuentaFacturada(c.sesion.SQLTPV(), decision.final.numero, decision.final.serie);
    c.ticket.DeleteAparcado(c.sesion.SQLTPV(), true);
    return;
  }
  if (mesa.Cliente.CLIENTE_ != 0) mesa.Cliente.Select(c.sesion.QueryTPV());
  c.motor.CalcularTotales(mesa);
  // A device that holds the table goes on holding what is left of it.
  mesa.Validado = mesa.GetValidadoAparcado();
  // The bill this part paid is a sale now: the table no longer names it (venta::LeerFinal).
  if (decision.final.pendiente) mesa.TicketDef = mesa.SerieDef = 0;
  mesa.UpdateAparcado(c.sesion.SQLTPV());
  // The part is the device's last write on the table, for its repeat (UltimaParte): a device that
  // paid it from the table as it stood sees the table as the part left it; any other goes on seeing
  // what it saw.
  TGuardaAparcado::AnotarParte(mesa.NumeroAparcado, mesa.SerieAparcado, c.sesion.QueryTPV(),
                               TVistaMesas::Parte(documento.factura, documento.serie, documento.numero));
}

// ---- committing it with its notes ----

// The note that a collection of a parked table is this device's (TRecuerdoMesas::PartePrevia),
// written to the service's store on a thread of its own while the collection writes its document
// and takes it off the table: the store's wait for its disk runs beside the till's inserts instead
// of after them, while every device of the till waits for the series row. The note is on the disk
// before the commit (Seguir), or the collection is not made; one whose collection fails before
// its commit is followed to the rollback, which settles it as any note of a change not made.
class NotaDeParte {
 public:
  // Starts writing the note of document `documento`, paid by `c` from the table `mesa` stands
  // for (the table itself while the part leaves some of it owed, none once it pays the rest).
  NotaDeParte(const Cobro& c, const TDocumentoFinal& documento, const TMesaAparcada& mesa)
      : caja_(c.sesion.TransactionTPV()) {
    // The till's transaction is this thread's: its number is read here, before the store's
    // thread starts.
    const TTestigo testigo =
        TTestigo::Documento(caja_, documento.bd, documento.factura, documento.serie, documento.numero);
    auto escribir = [&recuerdo = c.sesion.Recuerdo(), documento, dispositivo = c.dispositivo, mesa, testigo] {
      return recuerdo.PartePrevia(documento, dispositivo, mesa,
                                  testigo);  // nota-sin-cambio: NotaDeParte follows it on the caller's thread
    };
    try {
      escrita_ = std::async(std::launch::async, escribir);
    } catch (const std::system_error&) {
      // No thread to be had: the note is written on this one when it is waited for.
      escrita_ = std::async(std::launch::deferred, std::move(escribir));
    }
  }
  NotaDeParte(const NotaDeParte&) = delete;
  NotaDeParte& operator=(const NotaDeParte&) = delete;
  // A collection that fails before its commit still waits for its note, and hands it to the
  // rollback that follows.
  ~NotaDeParte() {
    if (!escrita_.valid()) return;
    try {
      escrita_.get().Seguir(caja_);
    } catch (...) {
      // Not stored (the store said why in its log): nothing to settle.
    }
  }
  // Waits until the note is on the disk and has the till's transaction settle it when it ends.
  // Throws what writing it threw (ENotaNoAnotada): the collection is then not made.
  void Seguir() { escrita_.get().Seguir(caja_); }

 private:
  db::Transaction& caja_;
  std::future<TNotaDeCambio> escrita_;
};

// Starts the note of `c`'s collection `documento` when it pays a parked table for a device that
// names itself (a repeat of it is answered only for that device).
void AnotarParte(const Cobro& c, const Decision& decision, const TDocumentoFinal& documento,
                 std::optional<NotaDeParte>& parte) {
  if (!decision.cuenta || c.dispositivo.empty()) return;
  const bool saldada = decision.cuenta->SeSalda();
  parte.emplace(c, documento,
                TMesaAparcada{c.sesion.DatabaseName(), saldada ? 0 : c.ticket.NumeroAparcado,
                              saldada ? 0 : c.ticket.SerieAparcado});
}

// Commits what the collection wrote. A collection of a parked table, whole or a part, is noted as
// this device's before it is committed (`parte`, written meanwhile: a service killed between the
// two would refuse the device's repeat of a collection it stored), so that only this device's
// repeat is answered with it; so is what is left to do after the till's commit (`porTerminar`: the receipt, with the
// entry whose settings print it, and the room charge). Both notes go when the document's row says
// the commit never happened (service/nota_de_cambio.h). A note
// that cannot be stored throws (ENotaNoAnotada) before the commit: the collection is then not made.
void ConfirmarCobro(const Cobro& c, const TDocumentoFinal& documento, std::optional<NotaDeParte>& parte,
                    const std::optional<hotel::Cargo>& cargo, std::optional<TCobroPorTerminar>& porTerminar) {
  db::Transaction& caja = c.sesion.TransactionTPV();
  // Both notes are settled by the document's row once the till's transaction ends: a commit whose
  // reply was lost stored the sale all the same, and its duties stand.
  if (parte) parte->Seguir();
  // The receipt prints on the terminal settings of the database entry this device logged in with,
  // which the note names, so that the service can print it without the device.
  const TSesionDispositivo sesion(c.sesion.DSSession);
  porTerminar.emplace(c.sesion.Recuerdo(), documento, c.imprimir,
                      sesion.TieneBD() ? std::optional<int>(sesion.BD()) : std::nullopt, cargo ? &*cargo : nullptr, caja,
                      [&] {
                        return TTestigo::Documento(caja, documento.bd, documento.factura, documento.serie,
                                                   documento.numero);
                      });
  caja.Commit();
}

// The room charge committed in the hotel after the till's commit, with nothing waiting for the
// disk between the two. When it fails the till holds the sale all the same, the collection stays
// this device's, and the charge stays noted for the repeat, the timer or the next start.
void ConfirmarCargo(const Cobro& c, const std::string& resultado, TCobroPorTerminar& porTerminar) {
  if (!c.hotel) return;
  try {
    c.sesion.QueryPosarin().transaction().Commit();
  } catch (const std::exception& e) {
    Registrar(kLogError, "El cargo a la habitación del ticket " + resultado + " no se ha podido guardar: " + e.what());
    throw std::runtime_error(CargoNoGuardado("ticket " + resultado, e));
  }
  porTerminar.CargoHecho();
}

// ---- finishing its duties ----

// Prints the stored document's receipt through `imprimirlo` (which writes a failure into the text
// it is given); a failure becomes the collection's error. Returns it (empty when printed).
template <class F>
std::string Recibo(std::string& error, F&& imprimirlo) {
  std::string fallo;
  imprimirlo(fallo);
  if (!fallo.empty()) error = fallo;
  return fallo;
}

// The receipt printed after the commit, and the note of what was left cleared when nothing is.
void TerminarDeberes(const Cobro& c, DocumentoDelCobro& documento, TCobroPorTerminar& porTerminar,
                     std::string& error) {
  if (c.imprimir && Recibo(error, [&](std::string& fallo) { documento.Imprimir(fallo); }).empty())
    porTerminar.ReciboHecho();
  porTerminar.Cerrar();
}

std::string NombreDe(const TDocumentoFinal& d) { return std::to_string(d.serie) + "/" + std::to_string(d.numero); }

// The collection asked again is answered with its stored document `anterior`, and nothing of this
// call is kept; what that collection left to do (its receipt, its room charge) is done now.
// Returns the answer.
std::string ResponderRepetido(const Cobro& c, const TDocumentoFinal& anterior, std::string& error) {
  DeshacerCobro(c);
  c.ticket.Numero = anterior.numero;
  const std::string respuesta = NombreDe(anterior);
  Registrar(kLogWarning, std::string(c.factura ? "Factura" : "Ticket") + " ya cobrado como " + respuesta +
                             ": no se guarda otra vez");
  c.ticket.Caja().Serie.SERIE_ = anterior.serie;
  TerminarAlRepetir(
      c.sesion.Recuerdo(), anterior,
      [&] {
        return Recibo(error, [&](std::string& fallo) {
          anterior.factura ? c.motor.ImprimeFactura(anterior.numero, c.ticket, fallo)
                           : c.motor.ImprimeTicket(c.ticket, fallo);
        });
      },
      error);
  return respuesta;
}

// `texto` put before what the collection has to say in `error`.
void Anteponer(std::string& error, const std::string& texto) {
  if (!texto.empty()) error = texto + (error.empty() ? "" : " " + error);
}

// ---- warning of unsent dishes ----

// The stored document (or the earlier one that answered) and the table's last kitchen send
// failed: the device is told the document's dishes the kitchen never got, before anything else
// the collection has to say, on the first call and on every repeat alike. A failure to read them
// is logged: the collection stands.
void AvisarSinEnviarDelCobro(const Cobro& c, const TDocumentoFinal& documento, std::string& error) noexcept {
  try {
    std::string aviso;
    c.motor.AvisarSinEnviar(c.ticket.GUID, documento.factura, documento.serie, documento.numero, aviso);
    Anteponer(error, aviso);
  } catch (const std::exception& e) {
    Registrar(kLogError, std::string("No se han podido leer las líneas sin enviar a cocina del cobro: ") + e.what());
  }
}

}  // namespace

std::string TCartovaMethods::CobrarTicket(TTicket& ticket, const rapidjson::Value& peticion, std::string& resultado,
                                          std::string& error, bool imprimir, bool factura, bool* repetido,
                                          const TListaLineas* otrasPartes, const std::string& dispositivo) {
  resultado = "0";
  if (repetido) *repetido = false;
  const std::string quien =
      TRecuerdoMesas::Dispositivo(dispositivo, SessionData.DSSession ? SessionData.DSSession->id() : std::string());
  const Cobro cobro{*this,   SessionData, ticket,      peticion, imprimir,
                    factura, !factura && rest::HasMember(peticion, "hot_res"), otrasPartes, quien};
  bool guardado = false;  // committed: nothing is undone any more
  try {
    if (cobro.hotel) AbrirHotel(cobro);
    NumerarComoLaCopia(ticket);
    // The collections of one sale (its GUID) take turns, so that what one finds stored of the
    // sale is never what another is storing at the same moment, whatever series each numbers in.
    const TurnoTicket turno(*this, ticket);
    SessionData.TransactionTPV().EnsureStarted();
    CompletarIva(ticket, SessionData.QueryTPV());
    std::unique_ptr<DocumentoDelCobro> documento = DocumentoDe(cobro);
    const MesaTomada tomada = TomarMesa(cobro, documento->Serie());
    const Juicio juicio = JuzgarCopiaCobrada(cobro, tomada);
    const Decision decision = Decidir(cobro, tomada, juicio);
    if (decision.anterior) {
      documento.reset();
      resultado = ResponderRepetido(cobro, *decision.anterior, error);
      if (repetido) *repetido = true;
      if (decision.parteIgualDebida) Anteponer(error, venta::ParteYaCobrada(resultado));
      AvisarSinEnviarDelCobro(cobro, *decision.anterior, error);
      return resultado;
    }
    std::optional<NotaDeParte> parte;
    const TDocumentoFinal guardadoComo = documento->Guardar(
        decision.final, [&](const TDocumentoFinal& numerado) { AnotarParte(cobro, decision, numerado, parte); });
    QuitarDeLaMesa(cobro, tomada, decision, guardadoComo);
    std::optional<hotel::Cargo> cargo;
    if (cobro.hotel) cargo = CargarHabitacion(cobro);
    std::optional<TCobroPorTerminar> porTerminar;
    ConfirmarCobro(cobro, guardadoComo, parte, cargo, porTerminar);
    guardado = true;
    resultado = NombreDe(guardadoComo);
    ConfirmarCargo(cobro, resultado, *porTerminar);
    Registrar(kLogDocumento, documento->Registro() + resultado);
    TerminarDeberes(cobro, *documento, *porTerminar, error);
    documento.reset();
    AvisarSinEnviarDelCobro(cobro, guardadoComo, error);
  } catch (const std::exception& e) {
    if (!guardado) {
      DeshacerCobro(cobro);
      resultado = "0";
    }
    error = motor::TextoFallo(e);
    Registrar(kLogError, e.what());
  }
  return resultado;
}
