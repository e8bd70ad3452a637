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
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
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
#include "platform/db/lock_retry.h"
#include "platform/db/query.h"
#include "platform/rest/json_text.h"
#include "platform/text.h"
#include "sales/factura_tpv.h"
#include "sales/linea_venta.h"
#include "service/mesavant_server_data.h"
#include "service/mesavant_session_data.h"
#include "service/recuerdo_mesas.h"
#include "stock/almacen.h"
#include "tickets/guarda_aparcado.h"
#include "tickets/huella_aparcado.h"
#include "tickets/lineas_pagadas.h"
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

// The message of a counter that only finds numbers already used in its series.
std::string MensajeNumeroExistente(const char* documento, int numero, int serie) {
  return std::string("Número de ") + documento + " " + std::to_string(numero) + " ya existente para la serie " +
         std::to_string(serie) + ".\r\n\r\nRevise contadores en esa serie.";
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
  sql.SetSql("UPDATE TICKET_APARCADO SET TICKET_ = TICKET_ WHERE TICKET_ = :TICKET_ AND SERIE_ = :SERIE_");
  sql.ParamByName("TICKET_").SetInteger(t.NumeroAparcado);
  sql.ParamByName("SERIE_").SetInteger(t.SerieAparcado);
  // A lock that met a row another device was changing and changed nothing is taken again while
  // the row is there: only a ticket no longer parked answers false.
  const int filas = db::ExecuteOnExistingRow(
      sql, "SELECT 1 FROM TICKET_APARCADO WHERE TICKET_ = :TICKET_ AND SERIE_ = :SERIE_", std::chrono::seconds(30));
  sql.Close();
  return filas > 0;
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
  if (NumeracionPropia(lineas)) return;
  for (size_t i = 0; i < lineas.size(); ++i)
    if (lineas[i]) lineas[i]->SetNumLinArt(static_cast<int>(i));
}

void TCartovaMethods::ActualizarStock(TTicket& ticket, db::Statement& statement) {
  AplicarStock(ticket, LeerStock(ticket, statement.transaction()), statement);
}


namespace {

// One collection in the making: the call's engine and container, the ticket, what the request
// and the device asked for, and what comes back.
struct Cobro {
  TCartovaMethods& motor;
  TMesavantSessionData& sesion;
  TTicket& ticket;
  const rapidjson::Value& peticion;
  std::string& resultado;
  std::string& error;
  bool imprimir;
  bool hotel;
  // One part of a split bill: the lines of the device's copy it leaves at 0 for the other parts.
  // Null when the whole ticket is collected.
  const TListaLineas* otrasPartes;
  // The caller's device (TRecuerdoMesas::Dispositivo): a table's collection, whole or a part, is
  // answered to it alone when asked again.
  const std::string& dispositivo;
  bool guardado = false;  // committed: nothing is undone any more
  bool repetido = false;  // an earlier collection of the same sale answered instead
  // The document stored, or the earlier one that answered.
  TDocumentoFinal documento{};
  // The room charge as written in the hotel's transaction, for the note of what is left.
  hotel::Cargo cargo{};

  // Documents printed from a device are numbered at the main till when the terminal says so;
  // `caja` takes the main till (with its series and warehouse) when its series is another; true
  // when it did.
  bool CajaPrincipal(TCaja& caja) {
    sesion.LoadCajaPrincipal();
    if (!imprimir || !motor.OpcionActiva("CAJA_PRINCIPAL") || caja.Serie.SERIE_ == sesion.Caja->Serie.SERIE_)
      return false;
    caja.Assign(*sesion.Caja);
    return true;
  }

  // What the sale must be before it is numbered; a room charge pays the whole ticket by itself.
  void Comprobar() {
    TCartovaMethods::ComprobarTicketFinal(ticket);
    TCartovaMethods::ComprobarCodigos(ticket, sesion.QueryTPV());
    if (!hotel) TCartovaMethods::ComprobarPago(ticket);
  }

  // The number drawn from `serie` was found on a stored document: nothing of the collection is
  // kept, the counter's advance neither, and `error` says why.
  void NumeroExistente(const char* documento, int numero, int serie) {
    Deshacer();
    error = MensajeNumeroExistente(documento, numero, serie);
    Registrar(kLogError, error);
  }

  // The final ticket a consolidation stored for the table, which the collection brings up to date
  // instead of storing another while no collection has paid it: the one the parked row names,
  // else the one the device's copy names.
  int numeroFinal = 0, serieFinal = 0;
  bool finalPendiente = false;
  bool aparcadoTomado = false;  // TomarMesa holds the table's parked row
  // What the device last saw of the table TomarMesa took: as it stood, a state it is no longer in,
  // or nothing on record.
  TGuardaAparcado::Vista vista = TGuardaAparcado::Vista::SinNota;
  // The table's parked ticket as stored, held by TomarMesa, and what it still owes.
  std::unique_ptr<TTicket> mesa = std::make_unique<TTicket>();
  // The table LeerMesaAntes read into `mesa`, and its fingerprint then, when that read stood.
  struct LecturaPrevia {
    int numero, serie;
    THuellaAparcado huella;
  };
  std::optional<LecturaPrevia> leidaAntes{};
  std::unique_ptr<TCuentaMesa> cuenta{};

  // A collection asked for again after its reply was lost finds the document it stored: one of
  // this kind carrying the ticket's GUID with the same lines (their line numbers included,
  // so that two parts of a split bill that sell the same article at the same price differ), the
  // same total and the same payment (a part paid in cash and an equal one paid by card are two
  // sales). It is asked where the sale's table owes nothing of what the collection asks (while it
  // does, the collection is another part), and, for a part, first among the parts after which
  // nothing was written on the table (PartesSinEscribirDesde): the device's own last part. A collection of a parked table, whole or a
  // part, is answered only with one this device collected (TRecuerdoMesas keeps which): an equal
  // one another device made is that device's sale, never this one's, and neither is a document
  // on record as another device's for a copy that names no parked table. True, with that document
  // as the result and nothing kept of this one, when it is there.
  bool Repetido(bool factura, const std::vector<venta::Documento>& documentos) {
    if (ticket.GUID.empty()) return false;
    const std::vector<venta::Linea> lineas = venta::LineasDe(ticket);
    const long long total = std::llround(ticket.ImporteTotal * 100);
    const venta::Pago pago = venta::PagoDe(ticket);
    const auto igual = [&](const venta::Documento& d, bool numeros) {
      return d.factura == factura && d.total == total && d.pago == pago &&
             (numeros ? d.lineas == lineas : SinNumeros(d.lineas) == SinNumeros(lineas)) && DeEsteDispositivo(d);
    };
    // A device asks again for its latest call: of equal documents, the latest answers.
    const venta::Documento* suyo = nullptr;
    for (const venta::Documento& d : documentos)
      if (igual(d, true)) suyo = &d;
    // A part of a parked table stores each line under the table's place for it, which the copy
    // that asked for it may number otherwise (a line left out before it): then the one document
    // with the same lines, whatever their numbers, is the part's.
    if (!suyo && ticket.NumeroAparcado > 0)
      for (const venta::Documento& d : documentos) {
        if (!igual(d, false)) continue;
        if (suyo) return false;
        suyo = &d;
      }
    if (suyo) {
      const venta::Documento& d = *suyo;
      Deshacer();
      ticket.Numero = d.numero;
      documento = {sesion.DatabaseName(), d.factura, d.serie, d.numero};
      resultado = std::to_string(d.serie) + "/" + std::to_string(d.numero);
      repetido = true;
      Registrar(kLogWarning, std::string(factura ? "Factura" : "Ticket") + " ya cobrado como " + resultado +
                                 ": no se guarda otra vez");
      return true;
    }
    return false;
  }

  // Document `d` may answer this device: for a collection of a parked table, it is on record as
  // this device's; for one that names none, it is on record as no other device's.
  bool DeEsteDispositivo(const venta::Documento& d) const {
    const std::optional<std::string> quien =
        TRecuerdoMesas::Servicio().CobradorDeParte({sesion.DatabaseName(), d.factura, d.serie, d.numero});
    if (ticket.NumeroAparcado > 0) return quien && !dispositivo.empty() && *quien == dispositivo;
    return !quien || *quien == dispositivo;
  }

  // The lines without their numbers, ordered.
  static std::vector<std::tuple<std::string, long long, long long>> SinNumeros(const std::vector<venta::Linea>& lineas) {
    std::vector<std::tuple<std::string, long long, long long>> sin;
    for (const auto& [numero, articulo, cantidad, precio] : lineas) sin.emplace_back(articulo, cantidad, precio);
    std::sort(sin.begin(), sin.end());
    return sin;
  }

  // The documents of the sale after whose collection nothing was written on the table's lines: a
  // part stores its document and takes its units off the lines in one transaction, so no line row
  // is of a later transaction (RDB$RECORD_VERSION) than the document's row. One of them that this
  // device collected, with the request's lines, total and payment (Repetido), is the device's last
  // write on the table, asked again.
  std::vector<venta::Documento> PartesSinEscribirDesde(const std::vector<venta::Documento>& documentos) {
    std::vector<venta::Documento> intactas;
    db::Query& q = sesion.QueryTPV();
    const std::vector<venta::Linea> lineas = venta::LineasDe(ticket);
    for (const venta::Documento& d : documentos) {
      // Only a document of the request's very lines, each under its number, can answer it: the
      // others cost no read.
      if (d.lineas != lineas) continue;
      q.Close();
      q.SetSql(std::string("SELECT 1 FROM RDB$DATABASE WHERE NOT EXISTS (SELECT 1 FROM LINEAVENTA_APARCADO L WHERE "
                           "L.TICKET_ = :APARCADO AND L.SERIE_ = :SERIE_APARCADO AND L.RDB$RECORD_VERSION > (SELECT "
                           "D.RDB$RECORD_VERSION FROM ") +
               (d.factura ? "FACTURA D WHERE D.FACTURA_" : "TICKET D WHERE D.TICKET_") +
               " = :NUMERO AND D.SERIE_ = :SERIE))");
      q.ParamByName("APARCADO").SetInteger(ticket.NumeroAparcado);
      q.ParamByName("SERIE_APARCADO").SetInteger(ticket.SerieAparcado);
      q.ParamByName("NUMERO").SetInteger(d.numero);
      q.ParamByName("SERIE").SetInteger(d.serie);
      q.Open();
      if (q.RecordCount() > 0) intactas.push_back(d);
      q.Close();
    }
    return intactas;
  }

  // A sale that no parked table stands for (collected straight from the device) sells no line
  // twice: a line whose number a stored document of the sale holds was collected by it (an
  // earlier part, or the whole table from another device).
  void ComprobarNoCobradas(const std::vector<venta::Documento>& documentos) {
    for (const auto& l : ticket.GetListaLineas()) {
      if (!l) continue;
      for (const venta::Documento& d : documentos)
        for (const venta::Linea& cobrada : d.lineas)
          if (std::get<0>(cobrada) == l->NUM_LIN_ART)
            throw std::runtime_error("La línea " + std::to_string(l->NUM_LIN_ART + 1) + " (" + l->Articulo->articulo_ +
                                     ") de este ticket ya se ha cobrado en " + d.Nombre() +
                                     ": no se puede cobrar otra vez.");
    }
  }

  // The device's copy against the parked ticket as stored now: a copy that lacks a stored line or
  // lowers its quantity was made before another device changed the table (or leaves out what it
  // should pay), and a part of a split bill names every stored line, those it does not pay at 0.
  // `enCopia`: the copy's line for each stored line (TTicket::LineasEnCopia with `otrasPartes`).
  void ComprobarCopia(const TTicket& guardado, const std::vector<const TLineaVenta*>& enCopia) {
    const TListaLineas& suyas = guardado.GetListaLineas();
    for (size_t k = 0; k < suyas.size(); ++k)
      if (suyas[k] && (otrasPartes ? !enCopia[k] && !TTicket::ConservaLinea(*suyas[k], nullptr)
                                   : !TTicket::ConservaLinea(*suyas[k], enCopia[k])))
        throw std::runtime_error(TTicket::kMesaCambiada);
  }

  // The copy's lines against the table's, `enCopia` their pairing: the ledger's checks, then the
  // lines take the table's numbers. False when the copy is refused as from a changed table and
  // its device's note on the table is behind it: such a copy may be that device's own collection
  // asked again after another device changed the table, looked for before it is refused. The
  // refusals of a device up to date, or of one the service has no note of, are thrown. (A line
  // such a device's copy holds and the table does not is no longer owed: TCuentaMesa.)
  bool CopiaAdmitida(const std::vector<const TLineaVenta*>& enCopia) {
    try {
      ComprobarNumeracion(*mesa, enCopia, ticket, otrasPartes);
      ComprobarCopia(*mesa, enCopia);
      // The document names each line by the table's number for it, as every later copy does.
      NumerarComoLaMesa(*mesa, ticket, enCopia, sesion.QueryTPV());
      TGuardaAparcado::ComprobarCobro(*mesa, ticket);
      return true;
    } catch (const std::runtime_error& e) {
      if (vista != TGuardaAparcado::Vista::Atrasada || std::string(e.what()) != TTicket::kMesaCambiada) throw;
      return false;
    }
  }

  // The document's lines carry the table's sent marks, never the copy's word about them: what the
  // kitchen got of a line is what its stored marks say, and a part's units are the unsent ones
  // first. The warning of dishes the kitchen never got reads them from the stored document.
  void EnviadoComoLaMesa(const std::vector<const TLineaVenta*>& enCopia) {
    const TListaLineas& suyas = mesa->GetListaLineas();
    for (size_t k = 0; k < suyas.size() && k < enCopia.size(); ++k) {
      if (!suyas[k] || !enCopia[k]) continue;
      // The copy's own line (the pairing hands it read-only), which this collection stores.
      TLineaVenta& l = const_cast<TLineaVenta&>(*enCopia[k]);
      const double sinEnviar = std::max(0.0, std::fabs(suyas[k]->CANTIDAD) - std::fabs(suyas[k]->UDS_COMANDA));
      const double enviadas = std::fabs(l.CANTIDAD) - std::min(std::fabs(l.CANTIDAD), sinEnviar);
      l.UDS_COMANDA = l.CANTIDAD < 0 ? -enviadas : enviadas;
    }
  }

  // The stored document (or the earlier one that answered) and the table's last kitchen send
  // failed: the device is told the document's dishes the kitchen never got, before anything else
  // the collection has to say, on the first call and on every repeat alike. A failure to read
  // them is logged: the collection stands.
  void AvisarSinEnviar() noexcept {
    if (!guardado && !repetido) return;
    try {
      std::string aviso;
      motor.AvisarSinEnviar(ticket.GUID, documento.factura, documento.serie, documento.numero, aviso);
      if (!aviso.empty()) error = aviso + (error.empty() ? "" : " " + error);
    } catch (const std::exception& e) {
      Registrar(kLogError, std::string("No se han podido leer las líneas sin enviar a cocina del cobro: ") + e.what());
    }
  }

  // The parked ticket that carries the copy's GUID (the first by number and series): its number,
  // series and till. None for a copy without a GUID.
  struct Identidad {
    int numero, serie, caja;
  };
  std::optional<Identidad> AparcadoDelGUID() {
    if (ticket.GUID.empty()) return std::nullopt;
    db::Query& q = sesion.QueryTPV();
    q.Close();
    q.SetSql("SELECT FIRST 1 TICKET_, SERIE_, CAJA_ FROM TICKET_APARCADO WHERE ID = :ID ORDER BY TICKET_, SERIE_");
    q.ParamByName("ID").SetString(ticket.GUID);
    q.Open();
    std::optional<Identidad> hay;
    if (q.RecordCount() > 0)
      hay = Identidad{q.FieldByName("TICKET_").AsInteger(), q.FieldByName("SERIE_").AsInteger(),
                      q.FieldByName("CAJA_").AsInteger()};
    q.Close();
    return hay;
  }

  // A copy that names no parked ticket but carries the GUID of one is a copy of that table: it
  // is collected as the table.
  void BuscarAparcadoPorGUID() {
    if (ticket.NumeroAparcado > 0) return;
    if (const std::optional<Identidad> a = AparcadoDelGUID()) {
      ticket.SetNumeroAparcado(a->numero);
      ticket.SetSerieAparcado(a->serie);
      ticket.SetCajaAparcado(a->caja);
      ticket.SetAparcado(true);
    }
  }

  // The table the copy names (or the one parked under its GUID), read whole before the series
  // row is taken: reading its lines costs a statement or more per line, and every device of the
  // till would wait for them. When the row is busy, TomarMesa comes to the head of its queue first
  // (TSerie::LlegarAlTurno), so that the table is read once, there. The read stands only when
  // nothing was written on the table while it was made; TomarMesa uses it only when nothing was
  // written since, and reads again otherwise.
  void LeerMesaAntes() {
    try {
      int numero = ticket.NumeroAparcado, serie = ticket.SerieAparcado;
      db::Query& q = sesion.QueryTPV();
      if (numero <= 0) {
        if (const std::optional<Identidad> a = AparcadoDelGUID()) {
          numero = a->numero;
          serie = a->serie;
        }
      }
      if (numero <= 0) return;
      THuellaAparcado antes = THuellaAparcado::Tomar(q, numero, serie);
      if (!antes.Existe()) return;
      mesa->Numero = numero;
      mesa->Caja().Serie.SERIE_ = serie;
      mesa->SelectAparcado(q);
      if (THuellaAparcado::Tomar(q, numero, serie).Igual(antes)) leidaAntes = LecturaPrevia{numero, serie, std::move(antes)};
    } catch (const std::exception&) {
      // What failed here is met again, and answered, where the table is read under its lock.
      sesion.QueryTPV().Close();
      leidaAntes.reset();
    }
  }

  // True when `mesa` holds the table TomarMesa took, as LeerMesaAntes read it, and nothing was
  // written on the table since. REQUIRES: the table's parked row locked by this call.
  bool MesaLeidaSigue() {
    if (!leidaAntes || leidaAntes->numero != ticket.NumeroAparcado || leidaAntes->serie != ticket.SerieAparcado)
      return false;
    return THuellaAparcado::Tomar(sesion.QueryTPV(), ticket.NumeroAparcado, ticket.SerieAparcado)
        .IgualTrasBloquear(leidaAntes->huella);
  }

  // Everything the collection settles before it numbers or stores anything, with the row of
  // `serie` (which numbers it) held first and then the parked row, as a consolidation takes them:
  // the parked ticket is held (a second device collecting the same table waits for the first and
  // then finds what it left) and the copy must have everything stored on it; the table must still
  // owe what the collection asks, else an earlier collection of the same sale answers a retry; a
  // table no longer parked is collected no more; and no line is collected twice. False when an
  // earlier collection answered.
  bool TomarMesa(bool factura, int serie) {
    db::Statement& sql = sesion.SQLTPV();
    TSerie::LlegarAlTurno(sql.transaction(), serie);
    LeerMesaAntes();
    TSerie::Bloquear(sql, serie);
    BuscarAparcadoPorGUID();
    bool tomado = false;
    std::vector<const TLineaVenta*> enCopia;
    bool admitida = true;  // the copy passed CopiaAdmitida
    if (ticket.NumeroAparcado > 0 && motor::TomarAparcado(ticket, sql)) {
      tomado = true;
      TGuardaAparcado::ComprobarEscritura(sql, ticket.NumeroAparcado, ticket.SerieAparcado);
      if (!MesaLeidaSigue()) {
        mesa = std::make_unique<TTicket>();
        mesa->Numero = ticket.NumeroAparcado;
        mesa->Caja().Serie.SERIE_ = ticket.SerieAparcado;
        mesa->SelectAparcado(sesion.QueryTPV());
      }
      // The collection keeps the ledger's rule (it pays only what the table still owes), and from
      // a device behind the table nothing the table no longer holds; a device that saw the table
      // as it stands sees what its part leaves.
      vista = TGuardaAparcado::VistaDeLlamada(ticket.NumeroAparcado, ticket.SerieAparcado, sesion.QueryTPV());
      enCopia = ticket.LineasEnCopia(*mesa, otrasPartes);
      admitida = CopiaAdmitida(enCopia);
      if (admitida) EnviadoComoLaMesa(enCopia);
    }
    const bool delAparcado = tomado && mesa->TicketDef > 0;
    numeroFinal = delAparcado ? mesa->TicketDef : ticket.TicketDef;
    serieFinal = delAparcado ? mesa->SerieDef : ticket.SerieDef;
    if (numeroFinal > 0) {
      const TTicket::EstadoFinal estado = TTicket::EstadoTicketFinal(sesion.QueryTPV(), numeroFinal, serieFinal);
      if (!factura && estado == TTicket::EstadoFinal::NoGuardado)
        throw std::runtime_error("No existe el ticket " + std::to_string(numeroFinal) + " de la serie " +
                                 std::to_string(serieFinal) + " que se consolidó de esta mesa.");
      // Only a ticket pays the table's bill: an invoice is a document of its own and leaves the
      // bill to the table, for the ticket that pays it later.
      finalPendiente = !factura && estado == TTicket::EstadoFinal::SinCobrar;
    }
    // What the sale sold: the table's bill, which this collection pays while unpaid, is none of it.
    const venta::Vendido vendido = venta::LeerVendido(sesion.QueryTPV(), ticket.GUID);
    const std::vector<venta::Documento>& documentos = vendido.Documentos();
    if (tomado) {
      // A copy refused from a device that last saw the table otherwise than it stands may be that
      // device's own collection asked again after its reply was lost: answered with what it stored.
      if (!admitida) {
        if (Repetido(factura, documentos)) return false;
        throw std::runtime_error(TTicket::kMesaCambiada);
      }
      // The device's own last part asked again with the very copy it collected from is that part,
      // whatever the table still owes.
      if (otrasPartes && Repetido(factura, PartesSinEscribirDesde(documentos))) return false;
      // What the table still owes decides: a collection it owes is a sale; one it does not is the
      // retry of an earlier collection, or a copy older than the table.
      cuenta = std::make_unique<TCuentaMesa>(*mesa, ticket, std::move(enCopia), otrasPartes != nullptr,
                                             !documentos.empty(), vista == TGuardaAparcado::Vista::Atrasada);
      if (!cuenta->Debe()) {
        if (Repetido(factura, documentos)) return false;
        throw std::runtime_error(TTicket::kMesaCambiada);
      }
      cuenta->PlatosDeLosMenus();
      aparcadoTomado = true;
      return true;
    }
    if (Repetido(factura, documentos)) return false;
    // The parked ticket leaves its table only when nothing is left on it: a copy that names it
    // after that asks for what was paid, or for a table merged into another or cancelled.
    if (ticket.NumeroAparcado > 0)
      throw std::runtime_error(motor.ParaderoAparcado(ticket, sesion.QueryTPV()));
    ComprobarNoCobradas(documentos);
    return true;
  }

  // What the collection paid goes off the parked ticket taken by TomarMesa, with the document
  // stored; the parked ticket (with its kitchen orders when the terminal says so) goes when
  // nothing is left on it.
  void QuitarDeLaMesa() {
    if (!aparcadoTomado) return;
    if (!cuenta->Descontar()) {
      if (mesa->Cliente.CLIENTE_ != 0) mesa->Cliente.Select(sesion.QueryTPV());
      motor.CalcularTotales(*mesa);
      // A device that holds the table goes on holding what is left of it.
      mesa->Validado = mesa->GetValidadoAparcado();
      // The bill this part paid is a sale now: the table no longer names it (venta::LeerFinal).
      if (finalPendiente) mesa->TicketDef = mesa->SerieDef = 0;
      mesa->UpdateAparcado(sesion.SQLTPV());
      // The device that paid the part from the table as it stood sees the table as the part left it.
      if (vista == TGuardaAparcado::Vista::AlDia) TGuardaAparcado::AnotarVisto(mesa->NumeroAparcado, mesa->SerieAparcado, sesion.QueryTPV());
      return;
    }
    ticket.DeleteAparcado(sesion.SQLTPV(), true);
  }

  // Commits what the collection wrote and names the stored document in the result. A collection
  // of a parked table, whole or a part, is noted as this device's before it is committed (a
  // service killed between the two would refuse the device's repeat of a collection it stored),
  // so that only this device's repeat is answered with it; so is what is left to do after the
  // till's commit (`porTerminar`: the receipt, the room charge). Both notes go when the commit
  // fails. Nothing waits for the disk between the till's commit and the hotel's.
  void Confirmar(bool factura, int serie, int numero, const char* registro,
                 std::optional<TCobroPorTerminar>& porTerminar) {
    documento = {sesion.DatabaseName(), factura, serie, numero};
    TNotaPrevia cobrador = AnotarCobrador();
    porTerminar.emplace(documento, imprimir, hotel ? &cargo : nullptr);
    sesion.TransactionTPV().Commit();
    cobrador.Confirmar();
    porTerminar->Confirmar();
    guardado = true;
    resultado = std::to_string(serie) + "/" + std::to_string(numero);
    if (hotel) {
      try {
        sesion.QueryPosarin().transaction().Commit();
      } catch (const std::exception& e) {
        // The till holds the sale all the same, the collection stays this device's, and the
        // charge stays noted for the repeat or the next start.
        throw std::runtime_error("El ticket " + resultado +
                                 " se ha cobrado pero el cargo a la habitación no se ha podido guardar: " + e.what());
      }
      porTerminar->CargoHecho();
    }
    Registrar(kLogDocumento, registro + resultado);
  }

  // A collection of a parked table noted as this device's collection of `documento`, to be
  // confirmed once the document is committed. A note that cannot be stored throws
  // (ENotaNoAnotada) before the commit: the collection is then not made.
  TNotaPrevia AnotarCobrador() {
    if (!aparcadoTomado) return {};
    return TRecuerdoMesas::Servicio().PartePrevia(documento, dispositivo);
  }

  // Prints the stored document's receipt through `imprimirlo` (which writes a failure into the
  // text it is given); a failure becomes the collection's error. Returns it (empty when printed).
  template <class F>
  std::string Recibo(F&& imprimirlo) {
    std::string fallo;
    imprimirlo(fallo);
    if (!fallo.empty()) error = fallo;
    return fallo;
  }

  // The receipt printed after the commit, and the note of what was left cleared when nothing is.
  template <class F>
  void Terminar(std::optional<TCobroPorTerminar>& porTerminar, F&& imprimirlo) {
    if (imprimir && Recibo(imprimirlo).empty()) porTerminar->ReciboHecho();
    porTerminar->Cerrar();
  }

  // The collection asked again was answered with its stored document: what that collection
  // left to do (its receipt, its room charge) is done now.
  void TerminarRepetido() {
    if (!repetido) return;
    ticket.Caja().Serie.SERIE_ = documento.serie;
    TerminarAlRepetir(
        documento,
        [&] {
          return Recibo([&](std::string& fallo) {
            documento.factura ? motor.ImprimeFactura(documento.numero, ticket, fallo)
                              : motor.ImprimeTicket(ticket, fallo);
          });
        },
        error);
  }

  // Reads the hotel settings of the session again and opens the hotel database. It renews the
  // call's database objects, so it comes before anything is written.
  void AbrirHotel() {
    if (const std::unique_ptr<TConexionBD> bd = sesion.setMesavantBD(motor.OpcionEntera("FIELD_BD"), true))
      sesion.setSessionBD(*bd);
    sesion.ConnectPosarinDB();
    if (!sesion.PosarinConnected()) throw std::runtime_error("No se puede conectar con la BBDD de Posar@n");
    db::Transaction& tr = sesion.QueryPosarin().transaction();
    tr.EnsureStarted();
    tr.Commit();
  }

  // Charges the stored ticket to the request's room: one expense for the whole ticket, or one
  // per line (a second apart) when the terminal says so or the lines' VAT rates differ.
  void CargarHabitacion() {
    const Habitacion h = HabitacionDe(peticion);
    if (!sesion.Config) throw std::runtime_error("No se ha podido cargar la configuración del terminal");
    const std::string articulo = sesion.Config->GetClienteGastoPosarin(ticket.Cliente.CLIENTE_);
    cargo.bd = sesion.QueryPosarin().transaction().database().settings().database;
    const std::string texto = TextoCargo(motor.GetOpcion("POSARIN_MASK"), ticket);
    const TListaLineas& lineas = ticket.GetListaLineas();
    bool porLinea = sesion.Config->Posarin.CargosHotel_Desglosado;
    for (const auto& l : lineas) porLinea = porLinea || l->IVA != lineas.front()->IVA;
    bool cargado = true;
    TDateTime fecha = TDateTime::Now();
    if (porLinea) {
      for (size_t i = 0; cargado && i < lineas.size(); ++i) {
        cargado = motor.FCargaGastoCartova(h.habitacion, Utf8Left(lineas[i]->CONCEPTO + " - " + texto, 100),
                                           h.detalle, h.reserva, h.serie, articulo, lineas[i].get(), nullptr, fecha,
                                           &cargo.gastos);
        fecha = TDateTime(fecha.value + 1.0 / 86400);
      }
    } else {
      cargado = motor.FCargaGastoCartova(h.habitacion, Utf8Left(texto, 100), h.detalle, h.reserva, h.serie,
                                         articulo, nullptr, &ticket, fecha, &cargo.gastos);
    }
    if (!cargado) throw std::runtime_error("Error cargando ticket a Posarin");
  }

  // A final ticket of the till (or the one consolidated earlier, brought up to date, while no
  // collection has paid it: the first part of a split bill takes it, the later parts are tickets
  // of their own).
  void EnTicket() {
    ticket.SetImpreso(imprimir);
    motor.CalcularTotales(ticket);
    ticket.SetFechaCierre(TDateTime::Now());
    CajaPrincipal(ticket.Caja());
    motor::QuitarLineasVacias(ticket);
    Comprobar();
    db::Statement& sql = sesion.SQLTPV();
    // What the stock moves need is read before the series row is held: from then on every device
    // of the till waits for it.
    const TCartovaMethods::MovimientosStock stock = motor.LeerStock(ticket, sesion.TransactionTPV());
    TSerie& serie = ticket.Caja().Serie;
    if (!TomarMesa(false, serie.SERIE_)) return;
    if (!finalPendiente) {
      ticket.Numero = serie.TomarNumero(TSerie::Contador::Ticket, sql, sesion.QueryTPV());
      if (ticket.Exists(sesion.QueryTPV())) return NumeroExistente("ticket", ticket.Numero, serie.SERIE_);
    }
    if (ticket.Cuenta > 0) ticket.CrearVencimiento(ticket.Cuenta);
    QuitarDeLaMesa();
    ticket.SetSincronizado(false);
    if (finalPendiente) {
      ticket.TicketDef = numeroFinal;
      ticket.SerieDef = serieFinal;
      ticket.Numero = numeroFinal;
      serie.SERIE_ = serieFinal;
      if (ticket.Update(sql) == 0)
        throw std::runtime_error("No existe el ticket " + std::to_string(numeroFinal) + " de la serie " +
                                 std::to_string(serieFinal) + " que se consolidó de esta mesa.");
    } else {
      // A later part of a table consolidated earlier is a ticket of its own.
      ticket.TicketDef = ticket.SerieDef = 0;
      ticket.InsertTicket(sql, false);
    }
    motor.AplicarStock(ticket, stock, sql);
    if (hotel) CargarHabitacion();
    std::optional<TCobroPorTerminar> porTerminar;
    Confirmar(false, ticket.Caja().Serie.SERIE_, ticket.Numero, "Ticket creado correctamente: ", porTerminar);
    Terminar(porTerminar, [&](std::string& fallo) { motor.ImprimeTicket(ticket, fallo); });
  }

  // A till invoice for the ticket's customer, who may not be the cash customer. The ticket
  // lends its lines to the invoice while the invoice is stored.
  void EnFactura() {
    motor.CalcularTotales(ticket);
    TFacturaTPV factura;
    factura.Cliente.CLIENTE_ = ticket.Cliente.CLIENTE_;
    const bool contado = !motor.GetOpcion("CLIENTE_CONTADO").empty() &&
                         factura.Cliente.CLIENTE_ == motor.OpcionEntera("CLIENTE_CONTADO");
    if (contado || factura.Cliente.Select(sesion.Query()) == 0)
      throw std::runtime_error("Seleccione un cliente distinto del de contado");
    // The invoice does not look at a final ticket consolidated earlier from the table: that ticket
    // stays stored as it is, and the invoice is a document of its own.
    factura.AssignTicket(ticket);
    motor::QuitarLineasVacias(ticket);
    Comprobar();
    TListaLineas& lineas = ticket.GetListaLineas();
    factura.PrestarLineas(lineas);
    struct Devolver {
      TFacturaTPV& f;
      TTicket& t;
      ~Devolver() {
        for (const auto& l : t.GetListaLineas()) l->Documento = &t;
        f.DevolverLineas();
      }
    } devolver{factura, ticket};
    for (const auto& l : lineas) l->Documento = &factura;
    factura.NumLineas = factura.GetNumLineas();
    factura.SetFechaCierre(TDateTime::Now());
    if (CajaPrincipal(factura.Caja())) ticket.Caja().Assign(*sesion.Caja);
    const TCartovaMethods::MovimientosStock stock = motor.LeerStock(ticket, sesion.TransactionTPV());
    TSerie& serie = factura.Caja().Serie;
    if (!TomarMesa(true, serie.SERIE_)) return;
    factura.Numero = serie.TomarNumero(TSerie::Contador::Factura, sesion.SQLTPV(), sesion.QueryTPV());
    if (ticket.Cuenta > 0) factura.CrearVencimiento(sesion.QueryTPV(), ticket.Cuenta);
    if (factura.Exists(sesion.QueryTPV())) return NumeroExistente("factura", factura.Numero, serie.SERIE_);
    QuitarDeLaMesa();
    factura.Save(sesion.SQLTPV());
    // Storing the due date added what is left on account to the customer's balance; the invoice
    // takes that amount off the stored balance again (nothing left on account moves nothing).
    factura.Cliente.RestarSaldo(ticket.Cuenta);
    factura.Cliente.UpdateSaldo(sesion.SQLTPV());
    motor.AplicarStock(ticket, stock, sesion.SQLTPV());
    std::optional<TCobroPorTerminar> porTerminar;
    Confirmar(true, serie.SERIE_, factura.Numero, "Factura creada correctamente: ", porTerminar);
    Terminar(porTerminar, [&](std::string& fallo) { motor.ImprimeFactura(factura.Numero, ticket, fallo); });
  }

  // Undoes everything the collection wrote: the counter, the document, the stock, the removal
  // of the parked ticket and the room charge.
  void Deshacer() noexcept {
    for (auto transaccion : {&TMesavantSessionData::TransactionTPV, &TMesavantSessionData::Transaction}) {
      try {
        db::Transaction& t = (sesion.*transaccion)();
        if (t.InTransaction()) t.Rollback();
      } catch (...) {
      }
    }
    if (hotel) {
      try {
        db::Transaction& t = sesion.QueryPosarin().transaction();
        if (t.InTransaction()) t.Rollback();
      } catch (...) {
      }
    }
    ticket.Numero = 0;
    resultado = "0";
  }
};

}  // namespace

std::string TCartovaMethods::CobrarTicket(TTicket& ticket, const rapidjson::Value& peticion, std::string& resultado,
                                          std::string& error, bool imprimir, bool factura, bool* repetido,
                                          const TListaLineas* otrasPartes, const std::string& dispositivo) {
  resultado = "0";
  const std::string quien =
      TRecuerdoMesas::Dispositivo(dispositivo, SessionData.DSSession ? SessionData.DSSession->id() : std::string());
  Cobro cobro{*this, SessionData, ticket, peticion, resultado, error, imprimir,
              !factura && rest::HasMember(peticion, "hot_res"), otrasPartes, quien};
  try {
    if (cobro.hotel) cobro.AbrirHotel();
    NumerarComoLaCopia(ticket);
    // The collections of one sale (its GUID) take turns, so that what one finds stored of the
    // sale is never what another is storing at the same moment, whatever series each numbers in.
    const TurnoTicket turno(*this, ticket);
    SessionData.TransactionTPV().EnsureStarted();
    CompletarIva(ticket, SessionData.QueryTPV());
    factura ? cobro.EnFactura() : cobro.EnTicket();
    cobro.TerminarRepetido();
    cobro.AvisarSinEnviar();
  } catch (const std::exception& e) {
    if (!cobro.guardado) cobro.Deshacer();
    error = motor::TextoFallo(e);
    Registrar(kLogError, e.what());
  }
  if (repetido) *repetido = cobro.repetido;
  return resultado;
}
