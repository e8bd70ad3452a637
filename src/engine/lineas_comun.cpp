// The steps every add-line operation of the engine shares: the frame that turns refusals into the
// caller's error text, accumulation into an equal line, price and commission, the ticket's
// kitchen-order number and the recomputation of its amounts.
#include "engine/lineas_comun.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "catalogue/articulo.h"
#include "catalogue/comentario.h"
#include "catalogue/conjunto_desgloses.h"
#include "catalogue/conjunto_propiedades.h"
#include "catalogue/extra_articulo.h"
#include "engine/motor_comun.h"
#include "platform/db/query.h"
#include "platform/rest/json_text.h"
#include "platform/text.h"
#include "sales/linea_venta.h"
#include "service/mesavant_session_data.h"
#include "tickets/ticket.h"
#include "tills/caja.h"

TLineaVenta& TCartovaMethods::LineaEnCurso::Anadir(const std::string& idTerminal, double cantidad) {
  primera = ticket.GetNumLineas() == 0;
  auto nueva = std::make_unique<TLineaVenta>();
  nueva->CANTIDAD = cantidad;
  nueva->Documento = &ticket;
  if (ticket.ImpresoBorrador) nueva->IncluidaEnCuenta = false;
  nueva->HORA = TDateTime::Now();
  nueva->INVITACION = false;
  nueva->ID_TERMINAL_LIN = idTerminal;
  // The line counts for the waiter who serves the ticket from the start, so that its commission
  // is that waiter's and not the one of a line without seller.
  nueva->Vendedor.Assign(ticket.Vendedor);
  linea = nueva.get();
  TListaLineas& lista = ticket.GetListaLineas();
  lista.push_back(std::move(nueva));
  indice = static_cast<int>(lista.size()) - 1;
  return *linea;
}

void TCartovaMethods::LineaEnCurso::Quitar() {
  if (!linea) return;
  TListaLineas& lista = ticket.GetListaLineas();
  const auto it = std::find_if(lista.begin(), lista.end(), [&](const auto& l) { return l.get() == linea; });
  if (it != lista.end()) lista.erase(it);
  linea = nullptr;
}

int TCartovaMethods::AnadirLinea(TTicket& ticket, std::string& error,
                                 const std::function<int(LineaEnCurso&)>& pasos) {
  error.clear();
  LineaEnCurso enCurso(ticket);
  try {
    return pasos(enCurso);
  } catch (const ETicketNoValido& e) {
    enCurso.Quitar();
    error = e.what();
    throw std::runtime_error(error);
  } catch (const ECancelado&) {
    // A line no stock could serve is dropped without a word; the index then names no line.
    enCurso.Quitar();
    return static_cast<int>(ticket.GetListaLineas().size());
  } catch (const EExcepcionNegocio& e) {
    // A refused line never stays half made in the ticket.
    enCurso.Quitar();
    error = e.what();
    return 0;
  } catch (const std::exception& e) {
    enCurso.Quitar();
    error = motor::TextoFallo(e);
    motor::Registrar(kLogError, "Sistema", e.what());
    throw std::runtime_error(error);
  }
}

int TCartovaMethods::Acumular(TTicket& ticket, LineaEnCurso& nueva, double incremento,
                              const std::string& idTerminal, db::Query& recalculo, bool soloAnterior,
                              const std::function<bool(TLineaVenta&)>& igual) {
  if (!OpcionActiva("FIEACUMULAR_CANTIDADES_LINEAD_HUELLA_CLI") || nueva.indice < 1) return -1;
  const int desde = soloAnterior ? nueva.indice - 1 : 0;
  for (int i = desde; i < nueva.indice; ++i) {
    TLineaVenta* l = ticket.GetLinea(i);
    if (!l || !igual(*l)) continue;
    // The till sums quantities in single precision: both are rounded to it, then added there.
    l->CANTIDAD = static_cast<float>(l->CANTIDAD) + static_cast<float>(incremento);
    l->ID_TERMINAL_LIN = idTerminal;
    nueva.Quitar();
    RecalcularImportes(ticket, recalculo);
    return i;
  }
  return -1;
}

int TCartovaMethods::TerminarLinea(TTicket& ticket, LineaEnCurso& nueva, bool conExtras,
                                   bool& pedirPrecio, bool numeroTrasImportes) {
  TLineaVenta& linea = *nueva.linea;
  const double tarifa = GetTarifaEspecial(ticket, linea);
  linea.PRECIO = tarifa;
  TArticulo& articulo = *linea.Articulo;
  if (conExtras && !articulo.Extras.empty()) {
    articulo.SetImporteExtras(articulo.GetImporteExtras());
    linea.PRECIO += articulo.ImporteExtras;
  }
  // An article without a price in the tariff has its price typed in by the waiter, extras
  // included: the line waits at 0 for it.
  if (OpcionActiva("PEDIR_TARIFA") && tarifa == 0 && !linea.INVITACION && !linea.ENOFERTA) {
    linea.PRECIO = 0;
    pedirPrecio = true;
  }
  linea.PORCOMISION = linea.GetPorComisionVendedor(SessionData.Query());
  if (nueva.primera && !numeroTrasImportes) TomarNumComanda(ticket);
  RecalcularImportes(ticket, SessionData.QueryTPV());
  if (nueva.primera && numeroTrasImportes) TomarNumComanda(ticket);
  return nueva.indice;
}

void TCartovaMethods::TomarNumComanda(TTicket& ticket) {
  // A ticket keeps the number it drew with its first line, also after its lines were all taken
  // out again: the kitchen may already know it by that number.
  if (!OpcionActiva("GENERAR_NUM_COMANDA") || ticket.NumComanda > 0) return;
  db::Transaction& tpv = SessionData.TransactionTPV();
  try {
    tpv.EnsureStarted();
    TSerie& serie = ticket.Caja().Serie;
    serie.IncSigNumComanda(SessionData.SQLTPV());
    ticket.SetNumComanda(serie.GetSigNumComanda(SessionData.QueryTPV()) - 1);
    tpv.Commit();
  } catch (const std::exception&) {
    try {
      if (tpv.InTransaction()) tpv.Rollback();
    } catch (const std::exception&) {
    }
  }
}

void TCartovaMethods::RecalcularImportes(TTicket& ticket, db::Query& query) {
  ticket.CalcImportesLineas(OpcionActiva("IVA_INCLUIDO"), OpcionActiva("REC_INCLUIDO"),
                            OpcionActiva("USAR_OFERTAS"), query);
}

namespace {

// Increments and factors of extras: plain decimals, never NaN or infinity.
constexpr text::NumberRules kNumeroExtra{text::Blanks::SpaceTab, true, true, false, false};

struct DatosExtra {
  std::string articulo, comentario, grupo;
  bool conGrupo = false;
  double incremento = 0, factor = 1;
};

// The keys of one element; none when the element is no object or "T" or "U" is no number.
std::optional<DatosExtra> Datos(const rapidjson::Value& e) {
  if (!e.IsObject()) return std::nullopt;
  DatosExtra d;
  d.articulo = rest::MemberText(e, "a");
  d.comentario = rest::MemberText(e, "c");
  for (auto [clave, valor] : {std::pair{"T", &d.incremento}, std::pair{"U", &d.factor}}) {
    if (!rest::HasMember(e, clave)) continue;
    const std::optional<double> v = text::ParseDecimal(rest::MemberText(e, clave), kNumeroExtra);
    if (!v) return std::nullopt;
    *valor = *v;
  }
  d.conGrupo = rest::HasMember(e, "J");
  if (d.conGrupo) d.grupo = rest::MemberText(e, "J");
  return d;
}

}  // namespace

void LeerExtras(TArticulo& articulo, const rapidjson::Value* extras, db::Query& query) {
  if (!extras || !extras->IsArray()) return;
  for (const rapidjson::Value& e : extras->GetArray()) {
    const std::optional<DatosExtra> d = Datos(e);
    if (!d) return;
    TExtraArticulo& extra = d->articulo.empty() ? *articulo.AddExtraComentario() : *articulo.AddExtraArticulo();
    extra.SetIncremento(d->incremento);
    extra.SetFactor(d->factor);
    if (d->conGrupo) extra.SetGrupo(d->grupo);
    try {
      if (!d->articulo.empty()) {
        TArticulo& suyo = **extra.Articulo;
        suyo.SetCodigo(d->articulo);
        suyo.Select(query);
        if (!d->comentario.empty()) suyo.SetNombre(d->comentario);
      } else {
        extra.Comentario->SetTexto(d->comentario);
      }
    } catch (const std::exception&) {
      // The extra stays, holding what it had: the kitchen still sees the code or the comment.
    }
  }
}

std::string NombreLimpio(const TArticulo& articulo) {
  return std::string(text::TrimRight(articulo.nombre, text::Blanks::Control));
}

bool TienePropiedades(const TArticulo& a) { return a.Propiedades && a.Propiedades->GetCount() > 0; }

TDesglose* DesgloseElegido(const TArticulo& a) { return a.Desgloses ? a.Desgloses->GetSeleccionado() : nullptr; }

bool AcumulaLineaSencilla(const TLineaVenta& otra, const TArticulo& articulo, const std::string& codigo) {
  const TArticulo& suyo = *otra.Articulo;
  if (otra.EsMenu || !suyo.Extras.empty() || !articulo.Extras.empty()) return false;
  if (suyo.articulo_ != codigo || otra.LIN_ANULADA || otra.INVITACION) return false;
  if (!TienePropiedades(articulo)) return true;
  const TDesglose* a = DesgloseElegido(suyo);
  const TDesglose* b = DesgloseElegido(articulo);
  return a && b && a->GetCodigo() == b->GetCodigo();
}
