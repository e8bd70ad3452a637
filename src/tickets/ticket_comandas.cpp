// The kitchen order of a parked ticket: its COMANDA header and the rows each kitchen monitor
// shows (written by the sale lines), the marks of what has gone to the kitchen, and the counts
// the course calls and table-change slips ask for.
#include <cmath>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "catalogue/articulo.h"
#include "catalogue/grupo.h"
#include "catalogue/menu_tpv.h"
#include "platform/date_time.h"
#include "platform/db/query.h"
#include "platform/db/rows.h"
#include "platform/text.h"
#include "sales/linea_venta.h"
#include "tickets/ticket.h"
#include "tills/monitor_cocina.h"

namespace {

template <class F>
void ParaCadaPlato(TMenuTPV& menu, F f) {
  for (const auto& grupo : menu.Grupos)
    for (const auto& plato : grupo->Articulos) f(**plato);
}

// The monitors of the dishes of a set menu that have something to send (every dish when the
// line itself changed), each once, in the order they first appear course by course.
std::vector<std::string> MonitoresMenu(TMenuTPV& menu, bool lineaCambiada, db::Query& query) {
  std::vector<std::string> codigos;
  ParaCadaPlato(menu, [&](TArticulo& plato) {
    if (plato.ComandaImpresa && !plato.ActCom && !lineaCambiada) return;
    plato.LoadMonitores(query);
    for (const auto& m : plato.Monitores) {
      bool visto = false;
      for (const std::string& c : codigos) visto = visto || text::SameText(c, m->Codigo);
      if (!visto) codigos.push_back(m->Codigo);
    }
  });
  return codigos;
}

// A line goes to the kitchen when units were added since the last send (any new line, one with
// a negative quantity too), when a dish of its set menu is new or changed, or when it changed.
bool TieneQueEnviar(const TLineaVenta& l) {
  return std::fabs(l.UDS_COMANDA) < std::fabs(l.CANTIDAD) ||
         (l.EsMenu && l.Menu && l.Menu->CountPendientesImprimir() > 0) || l.ACTCOM;
}

// The kitchen marks of one line as they were before a send, to be put back when the send fails:
// the caller's rollback takes the rows away, and the ticket must not claim what is not stored.
struct MarcasLinea {
  TLineaVenta* linea;
  bool impresa;
  double uds;
  bool actcom;
  std::vector<std::pair<bool, bool>> platos;  // each dish's printed and changed marks

  explicit MarcasLinea(TLineaVenta& l)
      : linea(&l), impresa(l.COMANDAIMPRESA), uds(l.UDS_COMANDA), actcom(l.ACTCOM) {
    if (l.EsMenu && l.Menu)
      ParaCadaPlato(*l.Menu, [&](TArticulo& p) { platos.emplace_back(p.ComandaImpresa, p.ActCom); });
  }
  void Restaurar() const {
    linea->COMANDAIMPRESA = impresa;
    linea->UDS_COMANDA = uds;
    linea->ACTCOM = actcom;
    size_t i = 0;
    if (linea->EsMenu && linea->Menu)
      ParaCadaPlato(*linea->Menu, [&](TArticulo& p) {
        if (i < platos.size()) std::tie(p.ComandaImpresa, p.ActCom) = platos[i++];
      });
  }
};

int SiguienteEnvio(db::Query& query) {
  query.Close();
  query.SetSql("SELECT gen_id(IDENVIO_COMANDA,1) AS IDENVIO FROM RDB$DATABASE;");
  query.Open();
  const int envio = query.FieldByName("IDENVIO").AsInteger();
  query.Close();
  return envio;
}

}  // namespace

// The header of the ticket's kitchen order, written by the first send that has something to
// send; later sends leave it as it is.
static void AsegurarCabeceraComanda(const TTicket& t, db::Statement& statement, db::Query& query) {
  query.Close();
  query.SetSql("SELECT IDCOMANDA FROM COMANDA WHERE IDCOMANDA=:IDCOMANDA");
  query.ParamByName("IDCOMANDA").SetInteger(t.NumeroAparcado);
  if (db::AnyRow(query)) return;
  const bool sinLocalizador = t.Localizador.LOCALIZADOR_.empty();
  statement.Close();
  statement.ClearSql();
  statement.AddSql(
      "INSERT INTO COMANDA (IDCOMANDA, TICKET_APARCADO, SERIE_APARCADO, CAJA_APARCADO, "
      "LOCALIZADOR, TIPOLOCALIZADOR, NCOMENSALES, FECHAHORAENVIO, NUMCOMANDA, MAXORDENVIADO, "
      "HORAENVORDEN)");
  statement.AddSql(
      "VALUES (:IDCOMANDA, :TICKET_APARCADO, :SERIE_APARCADO, :CAJA_APARCADO, :LOCALIZADOR, "
      ":TIPOLOCALIZADOR, :NCOMENSALES, :FECHAHORAENVIO, :NUMCOMANDA, :MAXORDENVIADO, "
      ":HORAENVORDEN)");
  statement.ParamByName("IDCOMANDA").SetInteger(t.NumeroAparcado);
  statement.ParamByName("TICKET_APARCADO").SetInteger(t.NumeroAparcado);
  statement.ParamByName("SERIE_APARCADO").SetInteger(t.SerieAparcado);
  statement.ParamByName("CAJA_APARCADO").SetInteger(t.CajaAparcado);
  if (sinLocalizador) {
    statement.ParamByName("LOCALIZADOR").SetNull();
    statement.ParamByName("TIPOLOCALIZADOR").SetNull();
    statement.ParamByName("NCOMENSALES").SetNull();
  } else {
    statement.ParamByName("LOCALIZADOR").SetString(t.Localizador.LOCALIZADOR_);
    statement.ParamByName("TIPOLOCALIZADOR").SetString(t.Localizador.TIPO);
    statement.ParamByName("NCOMENSALES").SetInteger(t.Localizador.NCOMENSALES);
  }
  statement.ParamByName("FECHAHORAENVIO").SetDateTime(TDateTime::Now());
  statement.ParamByName("NUMCOMANDA").SetInteger(t.NumComanda);
  statement.ParamByName("MAXORDENVIADO").SetInteger(static_cast<int16_t>(t.MaxOrdenEnviado));
  statement.ParamByName("HORAENVORDEN").SetDateTime(t.HoraEnvOrden);
  db::ExecuteAndClose(statement);
}

TTicket::MonitoresComanda TTicket::LeerMonitoresComanda(db::Query& query) {
  MonitoresComanda monitores(lineas_.size());
  for (size_t i = 0; i < lineas_.size(); ++i) {
    if (!lineas_[i]) continue;
    TLineaVenta& linea = *lineas_[i];
    if (!TieneQueEnviar(linea)) continue;
    if (linea.EsMenu && linea.Menu) {
      monitores[i] = MonitoresMenu(*linea.Menu, linea.ACTCOM, query);
    } else {
      linea.Articulo->LoadMonitores(query);
      for (const auto& m : linea.Articulo->Monitores) monitores[i].push_back(m->Codigo);
    }
  }
  return monitores;
}

int TTicket::EnviarComanda(db::Statement& statement, db::Query& query) {
  return EnviarComanda(statement, query, LeerMonitoresComanda(query));
}

int TTicket::EnviarComanda(db::Statement& statement, db::Query& query, const MonitoresComanda& monitores) {
  if (monitores.size() != lineas_.size())
    throw std::logic_error("TTicket::EnviarComanda: los monitores leídos son de otras líneas");
  int envio = 0;
  std::vector<MarcasLinea> enviadas;
  try {
    for (size_t i = 0; i < lineas_.size(); ++i) {
      if (!lineas_[i]) continue;
      TLineaVenta& linea = *lineas_[i];
      if (!TieneQueEnviar(linea)) continue;
      if (envio <= 0) envio = SiguienteEnvio(query);
      if (NumeroAparcado > 0) AsegurarCabeceraComanda(*this, statement, query);
      enviadas.emplace_back(linea);
      for (const std::string& monitor : monitores[i]) linea.UpdateLineaComanda(statement, monitor, envio);
      linea.SetComandaImpresa(true);
      linea.SetActCom(false);
      if (linea.EsMenu && linea.Menu) linea.Menu->MarcarImpresos();
    }
  } catch (...) {
    for (const MarcasLinea& m : enviadas) m.Restaurar();
    throw;
  }
  return static_cast<int>(lineas_.size());
}

int TTicket::MarcarComandaImpresa(db::Statement& statement) {
  statement.Close();
  statement.ClearSql();
  statement.AddSql(
      "UPDATE LINEAVENTA_APARCADO SET COMANDAIMPRESA='S', UDS_COMANDA=CANTIDAD, ACTCOM=0");
  statement.AddSql("WHERE TICKET_ = :TICKET_ AND SERIE_ = :SERIE_ AND CAJA_=:CAJA_");
  statement.ParamByName("TICKET_").SetInteger(NumeroAparcado);
  statement.ParamByName("SERIE_").SetInteger(SerieAparcado);
  statement.ParamByName("CAJA_").SetInteger(CajaAparcado);
  return db::ExecuteAndClose(statement);
}

namespace {

// The sent marks of `g`, the stored form of line `l`, where they say more than the line's own.
void TomarMarcas(TLineaVenta& l, const TLineaVenta& g) {
  if (std::fabs(g.UDS_COMANDA) > std::fabs(l.UDS_COMANDA)) l.UDS_COMANDA = g.UDS_COMANDA;
  if (g.COMANDAIMPRESA) l.COMANDAIMPRESA = true;
  if (!l.EsMenu || !l.Menu || !g.EsMenu || !g.Menu) return;
  // A dish is the same dish at the same place of the same course.
  const auto& grupos = l.Menu->Grupos;
  const auto& guardados = g.Menu->Grupos;
  for (size_t k = 0; k < grupos.size() && k < guardados.size(); ++k)
    for (size_t j = 0; j < grupos[k]->Articulos.size() && j < guardados[k]->Articulos.size(); ++j) {
      TArticulo& plato = **grupos[k]->Articulos[j];
      const TArticulo& enviado = **guardados[k]->Articulos[j];
      if (plato.articulo_ == enviado.articulo_ && enviado.ComandaImpresa) plato.ComandaImpresa = true;
    }
}

}  // namespace

void TTicket::TomarEnviado(const TTicket& guardado, const std::vector<const TLineaVenta*>& enCopia) {
  const auto& suyas = guardado.lineas_;
  for (size_t k = 0; k < suyas.size(); ++k)
    if (suyas[k] && enCopia[k]) TomarMarcas(const_cast<TLineaVenta&>(*enCopia[k]), *suyas[k]);
}

bool TTicket::ConservaLinea(const TLineaVenta& guardada, const TLineaVenta* copia) {
  // Quantities are kept to the thousandth. A stored line at 0 (a line of the table paid whole by
  // a part of its bill) owes nothing: a copy without it loses nothing.
  const double margen = 0.0005;
  if (!copia) return std::fabs(guardada.CANTIDAD) < margen;
  const double antes = guardada.CANTIDAD, ahora = copia->CANTIDAD;
  return antes >= 0 ? ahora >= antes - margen : ahora <= antes + margen;
}

int TTicket::GetNumPendientesOrden() {
  int n = 0;
  for (const auto& l : lineas_) {
    if (!l) continue;
    if (!l->ORDENVIADO && l->Articulo->ordart > 0 && l->COMANDAIMPRESA) ++n;
    if (l->EsMenu && l->Menu) n += l->Menu->CountPendientesOrden();
  }
  return n;
}

int TTicket::GetNumEnComanda() {
  int n = 0;
  for (const auto& l : lineas_) {
    if (!l) continue;
    if (l->EsMenu && l->Menu)
      n += l->Menu->CountImpresos();
    else if (l->COMANDAIMPRESA)
      ++n;
  }
  return n;
}

int TTicket::DesglosarMenu(TLineaVenta& lineaMenu, db::Query& query, int cantidad) {
  if (!lineaMenu.Menu) return 0;
  // From here the line is a plain line with the menu's article and price; the menu's dishes
  // become lines of their own.
  const std::shared_ptr<TMenuTPV> menu = std::move(lineaMenu.Menu);
  lineaMenu.Menu.reset();
  lineaMenu.EsMenu = false;
  int anadidas = 0;
  for (const auto& grupo : menu->Grupos) {
    for (const auto& entrada : grupo->Articulos) {
      const TArticulo& plato = **entrada;
      TLineaVenta& linea = *lineas_.emplace_back(std::make_unique<TLineaVenta>());
      linea.Assign(lineaMenu);
      linea.SetNumLinArt(static_cast<int>(lineas_.size()) - 1);
      linea.Documento = this;
      linea.SetHora(TDateTime::Now());
      linea.SetCantidad(cantidad == 1 ? plato.Cantidad : cantidad);
      linea.Articulo->Assign(plato);
      linea.Articulo->LoadGruposExtras(query);
      linea.SetConcepto(plato.nombre);
      linea.SetPrecio(0);
      ++anadidas;
    }
  }
  return anadidas;
}
