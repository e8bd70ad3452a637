#include "engine/cuenta_mesa.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/db/query.h"
#include "platform/db/rows.h"
#include "catalogue/articulo.h"
#include "catalogue/grupo.h"
#include "catalogue/menu_tpv.h"
#include "sales/linea_venta.h"
#include "tickets/ticket.h"

namespace {

// Quantities are kept to the thousandth.
constexpr double kMargenCuenta = 0.0005;

bool NadaQueda(double cantidad) { return std::fabs(cantidad) < kMargenCuenta; }

double AlMilesimo(double cantidad) { return std::round(cantidad * 1000) / 1000; }

// Each dish of `menu` that stands at the same place of the same course of `segun` as the same
// article takes that dish's quantity times `factor`.
void EscalarPlatos(TMenuTPV& menu, const TMenuTPV& segun, double factor) {
  for (int g = 0; g < menu.CountGrupos() && g < segun.CountGrupos(); ++g) {
    TGrupo& grupo = *menu.GetGrupo(g);
    const TGrupo& suyo = *segun.GetGrupo(g);
    for (int i = 0; i < grupo.CountArticulos() && i < suyo.CountArticulos(); ++i) {
      TArticulo& plato = *grupo.GetArticulo(i);
      const TArticulo& guardado = *suyo.GetArticulo(i);
      if (plato.articulo_ == guardado.articulo_) plato.Cantidad = AlMilesimo(guardado.Cantidad * factor);
    }
  }
}

}  // namespace

TCuentaMesa::TCuentaMesa(TTicket& guardado, const TTicket& cobro, std::vector<const TLineaVenta*> enCopia,
                         bool parte, const std::vector<venta::Documento>& vendidos, TGuardaAparcado::Vista vista)
    : guardado_(guardado), cobro_(cobro), enCopia_(std::move(enCopia)), parte_(parte), yaCobrada_(!vendidos.empty()) {
  const bool yaCobrada = yaCobrada_, atrasada = vista == TGuardaAparcado::Vista::Atrasada;
  // A whole table collected before any part of it was paid, by a device that saw it as it stands
  // (or one the service knows nothing of), may bring more than was parked (a dish added on the
  // device): nothing of it is paid yet.
  if (!parte_ && !yaCobrada && !atrasada) return;
  // Once a part is paid, a line the table does not hold is nothing it owes: it was paid and
  // left the table, or the copy numbers the table otherwise than it stands now, unless it is one
  // the device added since it saw the table as it stands. Neither is one in the copy of a device
  // behind the table: another device took it off.
  if (yaCobrada || atrasada)
    for (const auto& l : cobro_.GetListaLineas())
      if (l && !NadaQueda(l->CANTIDAD) && Ajena(*l) && !AnyadidaAlDia(*l, vendidos, vista)) debe_ = false;
  const TListaLineas& suyas = guardado_.GetListaLineas();
  for (size_t k = 0; k < suyas.size() && debe_; ++k) {
    const TLineaVenta* pide = Paga(k);
    if (!suyas[k] || !pide || NadaQueda(pide->CANTIDAD)) continue;
    const double queda = suyas[k]->CANTIDAD;
    debe_ = !NadaQueda(queda) && (pide->CANTIDAD < 0) == (queda < 0) &&
            std::fabs(pide->CANTIDAD) <= std::fabs(queda) + kMargenCuenta;
  }
}

const TLineaVenta* TCuentaMesa::Paga(size_t k) const {
  // The lines of the copy left at 0 for other parts are not the collection's: they pay nothing.
  const TLineaVenta* pide = k < enCopia_.size() ? enCopia_[k] : nullptr;
  const TListaLineas& propias = cobro_.GetListaLineas();
  const bool delCobro = std::any_of(propias.begin(), propias.end(), [&](const auto& l) { return l.get() == pide; });
  return pide && delCobro ? pide : nullptr;
}

bool TCuentaMesa::QuedaPorCobrar(db::Query& query, int numero, int serie) {
  query.Close();
  query.SetSql(
      "SELECT FIRST 1 1 FROM LINEAVENTA_APARCADO WHERE TICKET_ = :TICKET_ AND SERIE_ = :SERIE_ AND "
      "ABS(CANTIDAD) >= 0.0005");
  query.ParamByName("TICKET_").SetInteger(numero);
  query.ParamByName("SERIE_").SetInteger(serie);
  return db::AnyRow(query);
}

bool TCuentaMesa::Ajena(const TLineaVenta& linea) const {
  return std::find(enCopia_.begin(), enCopia_.end(), &linea) == enCopia_.end();
}

bool TCuentaMesa::AnyadidaAlDia(const TLineaVenta& linea, const std::vector<venta::Documento>& vendidos,
                                TGuardaAparcado::Vista vista) {
  if (vista != TGuardaAparcado::Vista::AlDia || !linea.HoraDelDispositivo) return false;
  const std::string momento = linea.HORA.FormatDateTime();
  return std::none_of(vendidos.begin(), vendidos.end(), [&](const venta::Documento& d) {
    return std::any_of(d.momentos.begin(), d.momentos.end(), [&](const auto& m) {
      return std::get<1>(m) == linea.Articulo->articulo_ && std::get<2>(m) == momento;
    });
  });
}

void TCuentaMesa::PlatosDeLosMenus() {
  if (!parte_ && !yaCobrada_) return;
  const TListaLineas& suyas = guardado_.GetListaLineas();
  for (size_t k = 0; k < suyas.size(); ++k) {
    const TLineaVenta* pide = Paga(k);
    if (!suyas[k] || !pide || !pide->Menu || !suyas[k]->Menu || NadaQueda(suyas[k]->CANTIDAD)) continue;
    EscalarPlatos(*pide->Menu, *suyas[k]->Menu, pide->CANTIDAD / suyas[k]->CANTIDAD);
  }
}

double TCuentaMesa::Queda(size_t k) const {
  const TLineaVenta* pide = Paga(k);
  return pide ? AlMilesimo(guardado_.GetListaLineas()[k]->CANTIDAD - pide->CANTIDAD)
              : guardado_.GetListaLineas()[k]->CANTIDAD;
}

bool TCuentaMesa::SeSalda() const {
  if (!parte_) return true;
  const TListaLineas& suyas = guardado_.GetListaLineas();
  for (size_t k = 0; k < suyas.size(); ++k)
    if (suyas[k] && !NadaQueda(Queda(k))) return false;
  return true;
}

double TCuentaMesa::EnviadasQueToma(const TLineaVenta& linea, double unidades) {
  const double sinEnviar = std::max(0.0, std::fabs(linea.CANTIDAD) - std::fabs(linea.UDS_COMANDA));
  return std::fabs(unidades) - std::min(std::fabs(unidades), sinEnviar);
}

bool TCuentaMesa::Descontar() {
  if (!parte_) return true;
  TListaLineas& suyas = guardado_.GetListaLineas();
  for (size_t k = 0; k < suyas.size(); ++k) {
    if (!suyas[k] || !Paga(k)) continue;
    TLineaVenta& linea = *suyas[k];
    const double queda = Queda(k);
    // The sent units the part takes go with its document: the rest counts only its own as sent,
    // so that units later added to it go to the kitchen.
    const double enviadas = std::max(
        0.0, std::fabs(linea.UDS_COMANDA) - EnviadasQueToma(linea, std::fabs(linea.CANTIDAD) - std::fabs(queda)));
    if (linea.Menu && !NadaQueda(linea.CANTIDAD)) EscalarPlatos(*linea.Menu, *linea.Menu, queda / linea.CANTIDAD);
    linea.SetCantidad(queda);
    linea.SetUdsComanda(AlMilesimo(linea.UDS_COMANDA < 0 ? -enviadas : enviadas));
  }
  enCopia_.clear();
  // A paid line stays on the table at 0 while other lines are owed: every line keeps its place,
  // by which each copy of the table, taken before or after this part, names it.
  return std::all_of(suyas.begin(), suyas.end(), [](const auto& l) { return !l || NadaQueda(l->CANTIDAD); });
}
