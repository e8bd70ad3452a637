// The purchase order: what it adds to the order of either side (its supplier, prospect and
// reception dates), the header it takes from a purchase quotation, and the customer-order lines
// it buys.
#include "stock_documents/pedido_compra.h"

#include "catalogue/articulo.h"
#include "platform/db/fila_de_copia.h"
#include "platform/db/query.h"
#include "platform/db/savepoint.h"
#include "portfolio/forma_pago.h"
#include "purchasing/posible_proveedor.h"
#include "purchasing/proveedor.h"
#include "stock_documents/linea_almacen.h"
#include "stock_documents/nota_almacen.h"
#include "stock_documents/pedido_compra_comun.h"
#include "stock_documents/propuesta_compra.h"

TPedidoCompra::TPedidoCompra()
    : TPedidoAlmacen("Pedido Compra", "PEDC", "TPedidoCompra"),
      PosibleProveedor(std::make_unique<TPosibleProveedor>()) {}

TPedidoCompra::~TPedidoCompra() = default;

// ---- stored form ----

int TPedidoCompra::SaveValidado(db::Statement& st, bool validar) {
  return GuardarPedido(st, [&] { return TAlbaranCompra::SaveValidado(st, validar); });
}

std::vector<std::string> TPedidoCompra::ColumnasPedido(bool actualizando) const {
  return {actualizando ? "POSIBLEPROVEEDOR_=:POSIBLEPROVEEDOR_, ESTADOPEDIDO=:ESTADOPEDIDO, SERVIDO=:SERVIDO, "
                         "FECHAPREVRECEPCION=:FECHAPREVRECEPCION, finalizado=:finalizado, NOMPROVEEDOR=:NOMPROVEEDOR"
                       : "POSIBLEPROVEEDOR_=:POSIBLEPROVEEDOR_, ESTADOPEDIDO=:ESTADOPEDIDO, SERVIDO=:SERVIDO, "
                         "FECHAPREVRECEPCION=:FECHAPREVRECEPCION, FINALIZADO=:FINALIZADO, NOMPROVEEDOR=:NOMPROVEEDOR"};
}

void TPedidoCompra::EnlazarPedido(db::Statement& st) {
  pedido_compra_comun::EnlazarPosibleProveedor(st, *PosibleProveedor, *Proveedor);
}

// ---- loading ----

void TPedidoCompra::LeerPropiasPedido(db::DataSet& r, db::Query* cargar) {
  PosibleProveedor->SetCodigo(nota_almacen::Texto(r, "POSIBLEPROVEEDOR_"));
  if (cargar) PosibleProveedor->Select(*cargar);
}

int TPedidoCompra::LoadLineas(db::Query& q) {
  const int filas = TAlbaranCompra::LoadLineas(q);
  q.Close();
  return filas;
}

// ---- filling ----

bool TPedidoCompra::MismaParte(const TDocumentoAlmacen& origen) const {
  return Proveedor->PROVEEDOR_ == static_cast<const TEntradaAlmacen&>(origen).Proveedor->PROVEEDOR_;
}

void TPedidoCompra::TomarParte(TDocumentoAlmacen& origen, bool) {
  auto& o = static_cast<TEntradaAlmacen&>(origen);
  Proveedor->Assign(*o.Proveedor);
  NOMPROVEEDOR = Proveedor->NOMBRE;
  if (auto* propuesta = dynamic_cast<TPropuestaCompra*>(&o)) PosibleProveedor->Assign(*propuesta->PosibleProveedor);
}

int TPedidoCompra::CrearDesdeDocumento(TPropuestaCompra& origen, db::Query& q) {
  const int resultado = PedirDocumento(origen, q);
  FECHAPREVRECEPCION = pedido_almacen::FechaPrevistaDesde(origen.FECHARECEPCION);
  return resultado;
}

bool TPedidoCompra::CabeceraDeCompra(const TSalidaAlmacen& pedido, const std::string& proveedor, db::Query& q) {
  if (!Lineas.empty()) return GetSerieCodigo() == pedido.GetSerieCodigo() && Proveedor->PROVEEDOR_ == proveedor;
  CopiarCabecera(pedido, q, kIvaPortes);
  TProveedor delArticulo;
  delArticulo.SetCodigo(proveedor);
  delArticulo.Select(q);
  Proveedor->Assign(delArticulo);
  NOMPROVEEDOR = Proveedor->NOMBRE;
  FormaPago->Assign(*Proveedor->FormaPago);
  return true;
}

int TPedidoCompra::ComprarLinea(TLineaAlmacen* origen, db::Query& q, db::Statement& st, double cantidad) {
  if (!origen || !origen->SalidaAlmacen || origen->SalidaAlmacen->GetTipo() != tipo_documento::Pedido) return 0;
  if (!(cantidad > 0)) return 0;
  // A purchase refused before it is taken writes nothing, the hold on this order's version and
  // the line's lock included: another copy of the order stays current.
  db::EscrituraDeCopia intento(q.transaction());
  // No stale copy of this order is bought into.
  if (!VersionAlDia(q.transaction())) return 0;
  // The bought quantity is set, not raised: it must still be what the copy knows, read under the
  // line's lock, or another session's purchase since would be lost.
  pedido_almacen::LineaTomada tomada;
  // A line the copy loaded as stored and gone since (its order deleted at this moment) is as
  // stale as one bought from since.
  const bool leida =
      pedido_almacen::LeerLineaTomada(*origen->SalidaAlmacen, origen->NUM_LIN_ART, q.transaction(), tomada);
  if (leida ? !pedido_almacen::MismaCantidad(tomada.comprada, origen->CANT_COMPRADA) : origen->NumLinGuardada >= 0) {
    AvisarCopiaAntigua(origen->SalidaAlmacen->GetDescripcion());
    return 0;
  }
  // Nor is a stale copy of the customer order bought from: its version is compared once the line
  // is held, so that a rewrite committed while its lock was waited for is seen.
  if (!origen->SalidaAlmacen->VersionVigente(q.transaction())) return 0;
  const std::string proveedor = origen->Articulo->CodigoProveedor();
  if (!CabeceraDeCompra(*origen->SalidaAlmacen, proveedor, q)) return 0;
  intento.Hecha();

  // A copy of the customer-order line at the article's cost price, without discounts.
  TLineaAlmacen& comprada = pedido_almacen::NuevaLinea(*this, *origen);
  comprada.SERVIDO = 0;
  comprada.PEDIDO = 0;
  comprada.DTO = 0;
  comprada.ImporteDto = 0;
  comprada.DTO2 = comprada.IMPDTO2 = 0;
  comprada.DTO3 = comprada.IMPDTO3 = 0;
  comprada.DTO4 = comprada.IMPDTO4 = 0;
  comprada.PRECIO = origen->Articulo->preciocoste;
  comprada.CANTIDAD = cantidad;

  origen->COMPRADO = 1;
  // The line's row is held since it was read: no other purchase has come in between.
  origen->UpdateComprado(st, cantidad);
  comprada.InsertReferencia(st, &comprada, origen);
  comprada.InsertReferencia(st, origen, &comprada);
  // The references are written: the lines keep no link, so that no later step writes them again.
  comprada.LineaEnlazada = nullptr;
  origen->LineaEnlazada = nullptr;
  VersionPropia(q.transaction());
  return 1;
}
