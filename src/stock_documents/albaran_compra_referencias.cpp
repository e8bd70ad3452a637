// The purchase delivery note and the documents it was made from: deletion with its references and
// lines, renumbering with every row that hangs from it, its source orders and quotations, and the
// receipt of an order's or quotation's pending lines into the note.
#include <memory>
#include <string>
#include <vector>

#include "catalogue/articulo.h"
#include "catalogue/conjunto_desgloses.h"
#include "catalogue/conjunto_propiedades.h"
#include "catalogue/desglose.h"
#include "catalogue/iva.h"
#include "catalogue/magnitud.h"
#include "foundation/excepciones.h"
#include "platform/db/fila_de_copia.h"
#include "platform/db/query.h"
#include "platform/db/savepoint.h"
#include "portfolio/forma_pago.h"
#include "purchasing/posible_proveedor.h"
#include "purchasing/proveedor.h"
#include "sales/forma_envio.h"
#include "stock/almacen.h"
#include "stock_documents/albaran_compra.h"
#include "stock_documents/linea_almacen.h"
#include "stock_documents/nota_almacen.h"
#include "stock_documents/nota_facturada.h"
#include "stock_documents/pedido_almacen.h"
#include "tills/serie.h"
#include "tills/vendedor.h"

int TAlbaranCompra::LoadPropuestas(db::Statement& st, TListaDocumentosEntrada& lista) {
  return CargarOrigenes(st, lista, tipo_documento::Presupuesto, "Propuestas - Cargar: \n\n");
}

namespace {

// A line sold by boxes of an article with properties whose values are typed at sale time counts
// its pending quantity in boxes.
bool PorCajasCompra(const TArticulo& a) {
  return a.Magnitud && a.Magnitud->PORCAJAS && a.Propiedades && !a.Propiedades->Lista.empty() &&
         a.TieneValoresDinamicos();
}

}  // namespace

int TAlbaranCompra::ServirDocumento(TEntradaAlmacen* origen, db::Query& q, db::Statement& st) {
  if (!origen || origen->GetServido() == 1) return 0;
  // A receipt refused before it is taken writes nothing, the hold on this note's version
  // included: another copy of the note stays current.
  db::EscrituraDeCopia intento(q.transaction());
  // No stale copy of this note is served into.
  if (!VersionAlDia(q.transaction())) return 0;
  // A note invoiced as stored takes no line: the invoice's totals stand on its lines.
  if (Tipo == tipo_documento::Albaran) {
    db::Query facturada(q.transaction());
    if (!nota_facturada::PuedeTomarLineas(facturada, *this)) return 0;
  }
  if (!Lineas.empty() &&
      (GetSerieCodigo() != origen->GetSerieCodigo() || Proveedor->PROVEEDOR_ != origen->Proveedor->PROVEEDOR_))
    return 0;
  // What is left of each line to receive is what its row says, read under the row's lock: a copy
  // loaded before another note received the order takes nothing twice. A line received whole
  // since is skipped; a copy with nothing else to receive is refused before anything is written,
  // the locks of the reading given back, and so is one whose stored lines are gone (the order
  // deleted at this moment, which is waited for). A source line never stored has nothing to
  // compare.
  {
    bool recibidas = false, quedan = false;
    for (auto& fuente : origen->Lineas) {
      if (fuente->SERVIDO == 1) continue;
      pedido_almacen::LineaTomada tomada;
      const bool leida = pedido_almacen::LeerLineaTomada(*origen, fuente->NUM_LIN_ART, q.transaction(), tomada);
      if (!leida && fuente->NumLinGuardada >= 0) {
        AvisarCopiaAntigua(origen->GetDescripcion());
        return 0;
      }
      if (leida && !pedido_almacen::MismaCantidad(tomada.servida, fuente->CANT_SERVIDA)) {
        fuente->CANT_SERVIDA = tomada.servida;
        if (!(fuente->CANTIDAD - fuente->CANT_SERVIDA > 0)) {
          fuente->SERVIDO = 1;
          recibidas = true;
          continue;
        }
      }
      quedan = true;
    }
    // Nor is a stale copy of the source served from: its version is compared once its lines are
    // held, so that a rewrite committed while their locks were waited for is seen.
    if (!origen->VersionVigente(q.transaction())) return 0;
    // Nothing left to receive: a copy that learnt it only now is stale; one that knew it already
    // (every line received, as its own receipt left it) has nothing to take.
    if (!quedan) {
      if (recibidas) AvisarCopiaAntigua(origen->GetDescripcion());
      return 0;
    }
  }
  // The receipt is taken: what it writes from here on stands as before.
  intento.Hecha();
  auto* pedido = dynamic_cast<TAlbaranCompra*>(origen);
  if (Lineas.empty()) {
    Nuevo = true;
    Modificado = true;
    Serie->SERIE_ = origen->GetSerieCodigo();
    Serie->Select(q);
    Fecha = TDateTime::Now();
    Vendedor->Assign(*origen->Vendedor);
    CodigoVendedor = origen->CodigoVendedor;
    Proveedor->Assign(*origen->Proveedor);
    NOMPROVEEDOR = origen->Proveedor->NOMBRE;
    Almacen->Assign(*origen->Almacen);
    PORDTO = origen->PORDTO;
    PORTES = origen->PORTES;
    PorRecFinanciero = origen->GetPorRecFinanciero();
    NUMBULTOS = origen->NUMBULTOS;
    FormaPago->Assign(*origen->FormaPago);
    IvaPortes->Assign(*origen->IvaPortes);
    // The note's own number: the first free one of its series, the counter left as it is.
    {
      const int tipo = Tipo;
      Tipo = tipo_documento::Albaran;
      GetSiguienteNumero(q);
      Tipo = tipo;
    }
    if (pedido && origen->GetTipo() == tipo_documento::Pedido) {
      FormaEnvio->Assign(*pedido->FormaEnvio);
      TPosibleProveedor* posible = pedido->GetPosibleProveedor();
      if (posible && !nota_almacen::EnBlanco(posible->POSIBLEPROVEEDOR_)) {
        posible->Select(q);
        if (posible->Proveedor->PROVEEDOR_.empty()) {
          TProveedor proveedor;
          // The order whose prospect was to be promoted stays to be saved again; a promotion the
          // user cancelled reaches the caller as a cancellation without a text.
          try {
            posible->TraspasarAProveedor(st, proveedor);
          } catch (const ECancelado&) {
            pedido->SetModificado(true);
            throw ECancelado("");
          } catch (...) {
            pedido->SetModificado(true);
            throw;
          }
          Proveedor->Assign(proveedor);
        } else {
          Proveedor->SetCodigo(posible->Proveedor->PROVEEDOR_);
          Proveedor->Select(q);
        }
      }
    }
  }
  for (auto& fuente : origen->Lineas) {
    if (fuente->SERVIDO == 1) continue;
    fuente->LoadImagen(q);
    auto linea = std::make_unique<TLineaAlmacen>();
    linea->Assign(*fuente);
    linea->SetPropietario(this);
    linea->ClearReferencias();
    double pendiente = fuente->CANTIDAD - fuente->CANT_SERVIDA;
    const TArticulo& a = *linea->Articulo;
    const bool cajas = PorCajasCompra(a);
    if (cajas && a.factor != 0) pendiente /= a.factor;
    linea->LineaEnlazada = fuente.get();
    fuente->LineaEnlazada = linea.get();
    linea->SetNumLinArt(static_cast<int>(Lineas.size()));
    fuente->SERVIDO = 1;
    linea->CANTIDAD = pendiente;
    linea->CANT_SERVIDA = pendiente;
    fuente->CANT_SERVIDA = fuente->CANTIDAD;
    if (cajas) {
      linea->CANTIDAD *= a.factor;
      linea->CANT_SERVIDA *= a.factor;
    }
    // The line's served quantity and state follow in one relative update, as a sales serve's do:
    // a line received in full is stored as served, so that a copy loaded later takes nothing.
    fuente->ServirCantidad(st, linea->CANT_SERVIDA);
    Lineas.push_back(std::move(linea));
  }
  if (RepartirPorDesgloses()) {
    int i = 0;
    for (auto& l : Lineas) l->SetNumLinArt(i++);
  }
  nota_almacen::EscribirReferenciasEnlazadas(st, *this);
  VersionPropia(q.transaction());
  return 1;
}

bool TAlbaranCompra::RepartirPorDesgloses() {
  bool insertadas = false;
  for (size_t i = 0; i < Lineas.size(); ++i) {
    TLineaAlmacen& l = *Lineas[i];
    TArticulo& a = *l.Articulo;
    if (l.Desglosada || !a.Desgloses || a.Desgloses->Lista.empty() || !a.Propiedades || !a.TieneValoresDinamicos())
      continue;
    const bool cajas = a.Magnitud && a.Magnitud->PORCAJAS;
    const double factor = cajas ? a.factor : 1.0;
    size_t siguiente = i + 1;
    bool primero = true;
    for (size_t k = 0; k < a.Desgloses->Lista.size(); ++k) {
      TDesglose& d = *a.Desgloses->Lista[k];
      if (d.CantidadAsignada == 0) continue;
      // A quantity in units is turned into boxes once.
      if (cajas && a.factor != 0 && DesglosesEnCajas.insert(&d).second) d.CantidadAsignada /= a.factor;
      const std::string descripcion = d.GetDescripcion();
      const std::string concepto = descripcion.empty() ? l.CONCEPTO : a.nombre + " " + descripcion;
      if (primero) {
        primero = false;
        d.Seleccionado = true;
        l.CANTIDAD = l.CANT_SERVIDA = d.CantidadAsignada * factor;
        l.CONCEPTO = concepto;
        l.Desglosada = 1;
        continue;
      }
      auto copia = std::make_unique<TLineaAlmacen>();
      copia->Assign(l);
      copia->SetPropietario(this);
      copia->Articulo->Desgloses->LimpiarSeleccion(true);
      copia->Articulo->Desgloses->Lista.at(k)->Seleccionado = true;
      copia->CANTIDAD = copia->CANT_SERVIDA = d.CantidadAsignada * factor;
      copia->CONCEPTO = concepto;
      copia->Desglosada = 1;
      // Each piece keeps its own reference to the source line.
      copia->LineaEnlazada = l.LineaEnlazada;
      d.Seleccionado = false;
      d.CantidadAsignada = 0;
      Lineas.insert(Lineas.begin() + static_cast<std::ptrdiff_t>(siguiente++), std::move(copia));
      insertadas = true;
    }
  }
  return insertadas;
}
