// The catalogue's promotions on a whole ticket. Offers are rebuilt, never patched: every
// recomputation of a new or changed ticket takes them all off its lines and applies them again
// to the lines that are free for them (no offer yet, no hand-given discount, no redeemed points).
// A line carries at most one offer; an X-for-Y offer may split a line in two.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "catalogue/articulo.h"
#include "catalogue/oferta.h"
#include "platform/db/query.h"
#include "sales/linea_venta.h"
#include "tickets/ticket.h"
#include "tills/turno.h"

namespace {

bool Libre(const TLineaVenta& l) {
  return !l.OfertaAplicada && l.DTO == 0 && l.TFIDE_PUNTOS_CANJEADOS == 0;
}

const std::string& Articulo(const TLineaVenta& l) { return l.Articulo->articulo_; }
std::string Marca(const TLineaVenta& l) { return l.Articulo->CodigoMarca(); }
std::string SubFamilia(const TLineaVenta& l) { return l.Articulo->CodigoSubFamilia(); }

// How an offer reaches a line: through its article, else its brand, else its subfamily.
enum class Alcance { Ninguno, Articulo, Marca, SubFamilia };

Alcance AlcanceDe(const TOferta& o, const TLineaVenta& l) {
  if (o.ContieneArticulo(Articulo(l))) return Alcance::Articulo;
  if (o.ContieneMarca(Marca(l))) return Alcance::Marca;
  if (o.ContieneSubFamilia(SubFamilia(l))) return Alcance::SubFamilia;
  return Alcance::Ninguno;
}

// The line carries the offer: a marker of the offer's kind with its key, kind and promotion code.
void Marcar(TLineaVenta& l, const TOferta& o) {
  std::unique_ptr<TOferta> marca = TOferta::Crear(o.Tipo());
  marca->SetCodigo(o.GetCodigo());
  marca->SetTipo(o.TIPO_);
  marca->SetCodigoPromocion(o.CODIGO_PROMOCION);
  l.Oferta = std::move(marca);
  l.SetOfertaAplicada(true);
}

// The line sold at the offer's price. Its own price is kept in PRECIO_TAR, so that taking the
// offer off (once its hours are over, say) gives the line its price back.
void PonerPrecio(TLineaVenta& l, double precio, const TOferta& o) {
  if (l.PRECIO_TAR <= 0) l.PRECIO_TAR = l.PRECIO;
  l.SetPrecio(precio);
  l.CalcImportes();
  Marcar(l, o);
}

void PonerDescuento(TLineaVenta& l, double dto, const TOferta& o) {
  l.SetDto(dto);
  l.SetImporteDto(l.PRECIO * dto / 100);
  l.CalcImportes();
  Marcar(l, o);
}

// The ticket's lines while one offer found for line `l` is applied to them.
class Pasada {
 public:
  Pasada(TListaLineas& lineas, TLineaVenta& l) : lineas_(lineas), l_(l) {}

  void Aplicar(const TOfertaDto& o, Alcance alcance);
  void Aplicar(const TOfertaVol& o, Alcance alcance);
  void Aplicar(const TOfertaXY& o, Alcance alcance);

 private:
  // Calls `f` with every other free line of the same article as the line being served.
  template <class F>
  void OtrasDelArticulo(F f) {
    for (auto& k : lineas_)
      if (k && k.get() != &l_ && Libre(*k) && Articulo(*k) == Articulo(l_)) f(*k);
  }
  // Inserts a copy of the line at `pos` right after it, with all its units but `quedan`, which
  // stay on the line; both are recomputed. The copy is taken before `cambio` changes the line.
  template <class F>
  void Partir(size_t pos, double quedan, F cambio) {
    TLineaVenta& k = *lineas_[pos];
    auto resto = std::make_unique<TLineaVenta>();
    resto->Assign(k);
    cambio(k);
    k.SetCantidad(quedan);
    k.CalcImportes();
    resto->SetCantidad(resto->CANTIDAD - quedan);
    resto->CalcImportes();
    lineas_.insert(lineas_.begin() + static_cast<std::ptrdiff_t>(pos) + 1, std::move(resto));
  }

  TListaLineas& lineas_;
  TLineaVenta& l_;
};

void Pasada::Aplicar(const TOfertaDto& o, Alcance alcance) {
  if (o.PRECIO > 0) {
    if (o.PRECIO > l_.PRECIO) return;  // dearer than the line: the next offer may do better
    PonerPrecio(l_, o.PRECIO, o);
    // The other lines of the article are sold at the offer's price too, whatever their own: the
    // article's offer price is one price for all its units.
    if (alcance == Alcance::Articulo) OtrasDelArticulo([&](TLineaVenta& k) { PonerPrecio(k, o.PRECIO, o); });
  } else if (o.DTO > 0) {
    PonerDescuento(l_, o.DTO, o);
    if (alcance == Alcance::Articulo)
      OtrasDelArticulo([&](TLineaVenta& k) { PonerDescuento(k, o.DTO, o); });
  }
}

void Pasada::Aplicar(const TOfertaVol& o, Alcance alcance) {
  auto cuenta = [&](const TLineaVenta& k) {
    if (!Libre(k)) return false;
    if (o.ACUMULA_POR_ART) return Articulo(k) == Articulo(l_);
    switch (alcance) {
      case Alcance::Articulo: return Articulo(k) == Articulo(l_);
      case Alcance::Marca: return Marca(k) == Marca(l_);
      case Alcance::SubFamilia: return SubFamilia(k) == SubFamilia(l_);
      case Alcance::Ninguno: break;
    }
    return false;
  };
  // The volume counts whole units, the running sum cut to a whole number after each line (kept in
  // a double: a line's quantity may be beyond any int).
  double volumen = 0;
  for (const auto& k : lineas_)
    if (k && cuenta(*k)) volumen = std::trunc(volumen + k->CANTIDAD);
  if (!o.EnVolumen(volumen)) return;
  for (auto& k : lineas_) {
    if (!k || !cuenta(*k)) continue;
    if (o.PRECIO > 0) {
      if (k->PRECIO >= o.PRECIO) PonerPrecio(*k, o.PRECIO, o);
    } else if (o.DTO > 0) {
      PonerDescuento(*k, o.DTO, o);
    }
  }
}

void Pasada::Aplicar(const TOfertaXY& o, Alcance alcance) {
  // An offer that gives nothing away (X not above 0, Y not below X) does nothing.
  if (!o.Activa()) return;
  auto cuenta = [&](const TLineaVenta& k) {
    if (!Libre(k)) return false;
    if (o.ACUMULA_POR_ART) return Articulo(k) == Articulo(l_);
    switch (alcance) {
      case Alcance::Articulo: return o.ContieneArticulo(Articulo(k), false);
      case Alcance::Marca: return o.ContieneMarca(Marca(k), false);
      case Alcance::SubFamilia: return o.ContieneSubFamilia(SubFamilia(k), false);
      case Alcance::Ninguno: break;
    }
    return false;
  };
  const bool dosPorUno = o.TIPO2X1DTOARTCHECKED;
  // With the 2x1 switch, the discounted side: lines the scope marks as taking the reduced unit.
  auto reducida = [&](const TLineaVenta& k) {
    return o.ContieneSubFamilia(SubFamilia(k), true) || o.ContieneMarca(Marca(k), true) ||
           o.ContieneArticulo(Articulo(k), true);
  };

  // The lines that count, cheapest first; equal prices keep the ticket's order.
  double total = 0, reducidas = 0, compradas = 0;
  std::vector<size_t> orden;
  for (size_t p = 0; p < lineas_.size(); ++p) {
    const TLineaVenta* k = lineas_[p].get();
    if (!k || !cuenta(*k)) continue;
    total += k->CANTIDAD;
    if (dosPorUno) (reducida(*k) ? reducidas : compradas) += k->CANTIDAD;
    auto antes = orden.begin();
    while (antes != orden.end() && lineas_[*antes]->PRECIO <= k->PRECIO) ++antes;
    orden.insert(antes, p);
  }
  if (o.X > total) return;

  // How many times the offer holds: with the 2x1 switch one per bought unit while reduced units
  // remain (a part of a unit counting as one); otherwise the whole sets of X units. Counts of
  // units are whole numbers kept in doubles, as large as the lines' quantities.
  const auto unidades = [](double q) { return q > 0 ? std::ceil(q) : 0.0; };
  const double veces = dosPorUno ? std::min(unidades(compradas), unidades(reducidas)) : std::trunc(total / o.X);
  double gratis = (o.X - o.Y) * veces;
  double cubiertas = o.X * veces;

  // The units given away (or sold at the detail entry's price), cheapest lines first.
  for (size_t i = 0; i < orden.size() && gratis > 0; ++i) {
    const size_t pos = orden[i];
    TLineaVenta& k = *lineas_[pos];
    if (dosPorUno && !reducida(k)) continue;
    const TArticulo* porArticulo = o.GetArticulo(Articulo(k));
    const TSubFamilia* porSubFamilia = porArticulo ? nullptr : o.GetSubFamilia(SubFamilia(k));
    const TMarca* porMarca = porArticulo || porSubFamilia ? nullptr : o.GetMarca(Marca(k));
    const double precio = porArticulo     ? porArticulo->IncPrecio
                          : porSubFamilia ? porSubFamilia->IncPrecio
                          : porMarca      ? porMarca->IncPrecio
                                          : 0;
    auto regalar = [&](TLineaVenta& r) {
      if (precio > 0) {
        r.PRECIO_TAR = r.PRECIO;
        r.SetPrecio(precio);
      } else {
        r.SetDto(100);
        r.SetImporteDto(r.PRECIO);
      }
    };
    const double q = k.CANTIDAD;
    if (gratis >= q) {
      regalar(k);
      gratis = std::trunc(gratis - q);
      k.CalcImportes();
      Marcar(k, o);
      cubiertas = std::trunc(cubiertas - q);
    } else {
      Partir(pos, gratis, regalar);
      Marcar(k, o);
      for (size_t& s : orden)
        if (s > pos) ++s;
      orden.push_back(pos + 1);
      cubiertas -= gratis;
      gratis = 0;
    }
  }

  // The units paid for under the offer keep their price and carry the offer.
  for (size_t i = 0; i < orden.size() && cubiertas > 0; ++i) {
    const size_t pos = orden[i];
    TLineaVenta& k = *lineas_[pos];
    if (k.OfertaAplicada || (dosPorUno && reducida(k))) continue;
    const double q = k.CANTIDAD;
    if (cubiertas >= q) {
      Marcar(k, o);
      cubiertas = std::trunc(cubiertas - q);
    } else {
      Partir(pos, cubiertas, [](TLineaVenta&) {});
      Marcar(k, o);
      cubiertas = 0;
    }
  }
}

}  // namespace

int TTicket::QuitarOfertas() {
  int quitadas = 0;
  for (auto& l : lineas_) {
    if (!l || (!l->Oferta && !l->OfertaAplicada)) continue;
    l->Oferta.reset();
    l->SetDto(0);
    l->SetImporteDto(0);
    l->SetCuantiaDto(0);
    // The price the offer replaced comes back once; later price changes are the line's own.
    if (l->PRECIO_TAR > 0) {
      l->SetPrecio(l->PRECIO_TAR);
      l->PRECIO_TAR = 0;
    }
    l->CalcImportes();
    l->SetOfertaAplicada(false);
    ++quitadas;
  }
  return quitadas;
}

void TTicket::AplicarOfertas(db::Query& query) {
  // One moment for every line: the shift's day at the time of day the device last sent.
  const TDateTime momento(Turno.FECHA_APERTURA.DatePart().value +
                          Turno.FechaHora.TimePart().value);
  // Lines an offer inserts are visited too.
  for (size_t i = 0; i < lineas_.size(); ++i) {
    TLineaVenta* l = lineas_[i].get();
    if (!l || !Libre(*l)) continue;
    TArticulo& articulo = *l->Articulo;
    articulo.LoadOfertas(query, momento);
    for (const auto& oferta : articulo.Ofertas) {
      if (l->OfertaAplicada || l->TFIDE_PUNTOS_CANJEADOS != 0) break;
      if (!oferta->EnHorario(l->HORA)) continue;
      const Alcance alcance = AlcanceDe(*oferta, *l);
      Pasada pasada(lineas_, *l);
      if (auto* o = dynamic_cast<const TOfertaDto*>(oferta.get())) pasada.Aplicar(*o, alcance);
      else if (auto* o = dynamic_cast<const TOfertaXY*>(oferta.get())) pasada.Aplicar(*o, alcance);
      else if (auto* o = dynamic_cast<const TOfertaVol*>(oferta.get())) pasada.Aplicar(*o, alcance);
    }
  }
}
