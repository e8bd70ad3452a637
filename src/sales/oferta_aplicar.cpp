#include "sales/oferta_aplicar.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/oferta.h"
#include "sales/documento_venta.h"
#include "sales/linea_venta.h"

namespace {

// The document's last line, or null when it has none.
TLineaVenta* UltimaLinea(TDocumentoVenta& documento) {
  if (!documento.Lineas || documento.Lineas->empty()) return nullptr;
  return documento.Lineas->back().get();
}

// The values a price change touches on a line and its document, to put back when the change
// fails half-way (the line's recalculation included).
struct Copia {
  explicit Copia(const TLineaVenta& l, const TDocumentoVenta& d)
      : concepto(l.CONCEPTO), precio(l.PRECIO), base(l.BASE), neto(l.ImporteNeto), dto(l.DTO),
        importeDto(l.ImporteDto), cuantiaDto(l.CUANTIADTO), cuantiaIva(l.CUANTIAIVA), recargo(l.RECARGO),
        enOferta(l.ENOFERTA), baseDocumento(d.Base) {}
  void Restaurar(TLineaVenta& l, TDocumentoVenta& d) const {
    l.CONCEPTO = concepto, l.PRECIO = precio, l.BASE = base, l.ImporteNeto = neto, l.DTO = dto;
    l.ImporteDto = importeDto, l.CUANTIADTO = cuantiaDto, l.CUANTIAIVA = cuantiaIva, l.RECARGO = recargo;
    l.ENOFERTA = enOferta;
    d.Base = baseDocumento;
  }
  std::string concepto;
  double precio, base, neto, dto, importeDto, cuantiaDto, cuantiaIva, recargo;
  bool enOferta;
  double baseDocumento;
};

// Runs `cambio` on the last line; when it throws, the line and the document's BASE go back to
// what they were.
template <class F>
EfectoOferta CambiarUltimaLinea(TDocumentoVenta& documento, F cambio) {
  TLineaVenta* l = UltimaLinea(documento);
  if (!l) return EfectoOferta::SinEfecto;
  const Copia copia(*l, documento);
  try {
    return cambio(*l) ? EfectoOferta::Aplicada : EfectoOferta::SinEfecto;
  } catch (const std::exception&) {
    copia.Restaurar(*l, documento);
    return EfectoOferta::Fallida;
  }
}

template <class O>
EfectoOferta Precio(const O& oferta, TDocumentoVenta& documento) {
  return CambiarUltimaLinea(documento, [&](TLineaVenta& l) {
    // The whole line changes price, so BASE changes by every unit's difference.
    documento.SetBase(documento.Base + l.CANTIDAD * (oferta.PRECIO - l.PRECIO));
    l.SetPrecio(oferta.PRECIO);
    l.SetEnOferta(true);
    l.CalcImportes();
    return true;
  });
}

template <class O>
EfectoOferta Descuento(const O& oferta, TDocumentoVenta& documento) {
  return CambiarUltimaLinea(documento, [&](TLineaVenta& l) {
    if (l.CANTIDAD == 0) return false;  // no unit to spread the discount over
    const double total = l.CANTIDAD * l.PRECIO * oferta.DTO / 100;
    char porcentaje[64];
    std::snprintf(porcentaje, sizeof porcentaje, " %.2f%%", oferta.DTO);
    l.SetConcepto(l.CONCEPTO + porcentaje);
    l.SetDto(oferta.DTO);
    l.SetImporteDto(total / l.CANTIDAD);
    l.SetCuantiaDto(total);
    l.SetEnOferta(true);
    l.CalcImportes();
    documento.SetBase(documento.Base - total);
    return true;
  });
}

template <class O>
EfectoOferta PrecioODescuento(const O& oferta, TDocumentoVenta& documento) {
  if (oferta.PRECIO > 0) return Precio(oferta, documento);
  if (oferta.DTO > 0) return Descuento(oferta, documento);
  return EfectoOferta::SinEfecto;
}

// One article's lines regrouped: the paid line, a copy of `modelo` with the units paid, and the
// free line with the units given away (none when there are none).
struct Grupo {
  const TLineaVenta* modelo = nullptr;
  double cantidad = 0;
};

void AnadirGrupo(const TOfertaXY& oferta, TDocumentoVenta& documento, const Grupo& g, TListaLineas& destino) {
  const double gratis = oferta.GetUnidadesGratis(g.cantidad);
  auto pagada = std::make_unique<TLineaVenta>();
  pagada->Assign(*g.modelo);
  pagada->Documento = &documento;
  pagada->SetCantidad(g.cantidad - gratis);
  std::unique_ptr<TLineaVenta> libre;
  if (gratis > 0) {
    libre = std::make_unique<TLineaVenta>();
    libre->Assign(*pagada);
    libre->Documento = &documento;
    libre->SetCantidad(gratis);
    libre->SetConcepto(libre->CONCEPTO + " " + std::to_string(oferta.X) + "x" + std::to_string(oferta.Y));
    libre->SetPrecio(0);
  }
  destino.push_back(std::move(pagada));
  if (libre) destino.push_back(std::move(libre));
}

// Splits the document's lines by `coincide`, groups the matching ones by `clave` (groups in the
// order of their first line, `ultimaComoModelo` taking each group's last line as the model, else
// its first) and, when any line matched, makes the document's list the other lines in order
// followed by each group's paid and free lines. The list is replaced only once every new line is
// built, so a failure leaves it as it was.
template <class Coincide, class Clave>
EfectoOferta Reagrupar(const TOfertaXY& oferta, TDocumentoVenta& documento, Coincide coincide, Clave clave,
                       bool ultimaComoModelo) {
  if (!oferta.Activa() || !documento.Lineas) return EfectoOferta::SinEfecto;
  try {
    TListaLineas& lineas = *documento.Lineas;
    std::vector<std::string> claves;
    std::vector<Grupo> grupos;
    for (const auto& l : lineas) {
      if (!l || !coincide(*l)) continue;
      const std::string k = clave(*l);
      size_t i = 0;
      while (i < claves.size() && claves[i] != k) ++i;
      if (i == claves.size()) {
        claves.push_back(k);
        grupos.push_back({l.get(), 0});
      }
      grupos[i].cantidad += l->CANTIDAD;
      if (ultimaComoModelo) grupos[i].modelo = l.get();
    }
    if (grupos.empty()) return EfectoOferta::SinEfecto;
    TListaLineas nuevas;
    for (const Grupo& g : grupos) AnadirGrupo(oferta, documento, g, nuevas);
    TListaLineas resultado;
    resultado.reserve(lineas.size() + nuevas.size());
    for (auto& l : lineas)
      if (!l || !coincide(*l)) resultado.push_back(std::move(l));
    for (auto& l : nuevas) resultado.push_back(std::move(l));
    lineas.swap(resultado);  // the matching lines go with `resultado`
    return EfectoOferta::Aplicada;
  } catch (const std::exception&) {
    return EfectoOferta::Fallida;
  }
}

}  // namespace

EfectoOferta AplicarOferta(TOferta& oferta, TDocumentoVenta& documento) {
  if (auto* o = dynamic_cast<TOfertaDto*>(&oferta)) return AplicarOferta(*o, documento);
  if (auto* o = dynamic_cast<TOfertaVol*>(&oferta)) return AplicarOferta(*o, documento);
  if (auto* o = dynamic_cast<TOfertaXY*>(&oferta)) return AplicarOferta(*o, documento);
  return EfectoOferta::SinEfecto;
}

EfectoOferta AplicarOferta(const TOfertaDto& oferta, TDocumentoVenta& documento) {
  return PrecioODescuento(oferta, documento);
}
EfectoOferta AplicarOferta(const TOfertaVol& oferta, TDocumentoVenta& documento) {
  return PrecioODescuento(oferta, documento);
}
EfectoOferta AplicarPrecio(const TOfertaDto& oferta, TDocumentoVenta& documento) { return Precio(oferta, documento); }
EfectoOferta AplicarPrecio(const TOfertaVol& oferta, TDocumentoVenta& documento) { return Precio(oferta, documento); }
EfectoOferta AplicarDto(const TOfertaDto& oferta, TDocumentoVenta& documento) { return Descuento(oferta, documento); }
EfectoOferta AplicarDto(const TOfertaVol& oferta, TDocumentoVenta& documento) { return Descuento(oferta, documento); }

EfectoOferta AplicarOferta(const TOfertaXY& oferta, TDocumentoVenta& documento) {
  if (oferta.SubFamiliaAplicar) return AplicarSubFamilia(oferta, documento);
  if (oferta.ArticuloAplicar) return AplicarArticulo(oferta, documento);
  return EfectoOferta::SinEfecto;
}

EfectoOferta AplicarArticulo(const TOfertaXY& oferta, TDocumentoVenta& documento) {
  if (!oferta.ArticuloAplicar) return EfectoOferta::SinEfecto;
  const std::string codigo = oferta.ArticuloAplicar->articulo_;
  return Reagrupar(
      oferta, documento, [&](const TLineaVenta& l) { return l.Articulo->articulo_ == codigo; },
      [](const TLineaVenta&) { return std::string(); }, true);
}

EfectoOferta AplicarSubFamilia(const TOfertaXY& oferta, TDocumentoVenta& documento) {
  if (!oferta.SubFamiliaAplicar) return EfectoOferta::SinEfecto;
  const std::string codigo = oferta.SubFamiliaAplicar->SUBFAMILIA_;
  return Reagrupar(
      oferta, documento, [&](const TLineaVenta& l) { return l.Articulo->CodigoSubFamilia() == codigo; },
      [](const TLineaVenta& l) { return l.Articulo->articulo_; }, false);
}
