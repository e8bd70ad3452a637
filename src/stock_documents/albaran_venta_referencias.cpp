// The sales delivery note and the documents it was made from: deletion with its references and
// lines, renumbering with every row that hangs from it, its source orders and quotations, the
// serving of one source line into the note, and the copy of another note's lines.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalogue/iva.h"
#include "customers/cliente.h"
#include "customers/contacto.h"
#include "customers/posible_cliente.h"
#include "customers/tarjeta_fidelizacion.h"
#include "platform/db/fila_de_copia.h"
#include "platform/db/lock_retry.h"
#include "platform/db/savepoint.h"
#include "platform/db/query.h"
#include "platform/notifier.h"
#include "stock/almacen.h"
#include "stock_documents/albaran_venta.h"
#include "stock_documents/nota_almacen.h"
#include "stock_documents/nota_facturada.h"
#include "stock_documents/pedido_almacen.h"
#include "stock_documents/linea_almacen.h"
#include "tickets/tipo_venta.h"
#include "tills/serie.h"
#include "tills/vendedor.h"


void TAlbaranVenta::ComprobarBorrado() {
  if (MovPuntos != 0)
    throw std::runtime_error("No se pueden eliminar documentos con movimiento de puntos de fidelización");
}

void TAlbaranVenta::AntesDeBorrarCabecera(db::Statement& st) {
  // puerta-segura: the repair orders a deleted note closed are opened again, by its key: nothing of a copy
  nota_almacen::EjecutarClave(st,
                              "UPDATE ORDEN_REPARACION SET FINALIZADA='N', FACTURADA='N' WHERE TIPO_ALB_ = :TIPO_ AND "
                              "SERIE_ALB_ = :SERIE_ AND NUMERO_ALB_ = :NUMERO_",
                              *this);
}

std::vector<nota_almacen::TablaDocumento> TAlbaranVenta::TablasPropias() const {
  return {{"ORDEN_REPARACION", "TIPO_ALB_", "SERIE_ALB_", "NUMERO_ALB_", ""}};
}

int TAlbaranVenta::LoadPresupuestos(db::Statement& st, TListaDocumentosSalida& lista) {
  return CargarOrigenes(st, lista, tipo_documento::Presupuesto, "Presupuestos - Cargar: \n\n");
}

int TAlbaranVenta::ServirLinea(TLineaAlmacen* origen, db::Query& q, double cantidad) {
  if (!origen || !origen->SalidaAlmacen) return 0;
  TSalidaAlmacen& fuente = *origen->SalidaAlmacen;
  db::Statement st(q.transaction());
  // A serve refused before it is taken writes nothing, the hold on this note's version included:
  // another copy of the note stays current.
  db::EscrituraDeCopia intento(q.transaction());
  if (origen->SERVIDO == 1) return 0;
  // No stale copy of this note is served into.
  if (!VersionAlDia(q.transaction())) return 0;
  // A note invoiced as stored takes no line: the invoice's totals stand on its lines.
  if (Tipo == tipo_documento::Albaran) {
    db::Query facturada(q.transaction());
    if (!nota_facturada::PuedeTomarLineas(facturada, *this)) return 0;
  }
  // The source line as stored, with its references, read under its lock: a delete of its document
  // or another serve at this moment is waited for and then seen. A line served whole since the
  // copy was loaded, or gone since, is the copy's staleness: nothing is served. The quantity may
  // exceed what the line still has pending (a delivery can bring more than was ordered): the serve
  // adds to what is stored in one relative update below. Nothing or less is not served.
  pedido_almacen::BloquearLinea(*origen, q.transaction());
  // Nor is a stale copy of the source served from: its version is compared once the line is held,
  // so that a rewrite committed while its lock was waited for is seen.
  if (!fuente.VersionVigente(q.transaction())) return 0;
  if (origen->LoadLinea(q, true) == 0) {
    AvisarCopiaAntigua(fuente.GetDescripcion());
    return 0;
  }
  if (origen->SERVIDO == 1) {
    AvisarCopiaAntigua(fuente.GetDescripcion());
    return 0;
  }
  if (!(cantidad > 0)) return 0;
  auto* pedido = dynamic_cast<TAlbaranVenta*>(&fuente);
  TPosibleCliente* posible =
      pedido && fuente.GetTipo() == tipo_documento::Pedido ? pedido->GetPosibleCliente() : nullptr;
  if (Lineas.empty()) {
    // The serve is taken: what it writes from here on stands as before.
    intento.Hecha();
    Nuevo = true;
    Modificado = true;
    Serie->SERIE_ = fuente.GetSerieCodigo();
    Serie->Select(q);
    Fecha = TDateTime::Now();
    Vendedor->Assign(*fuente.Vendedor);
    CodigoVendedor = fuente.CodigoVendedor;
    Cliente->Assign(*fuente.Cliente);
    NOMCLI = Cliente->NOMBRE;
    NumeroTarjeta = Cliente->Tarjeta ? Cliente->Tarjeta->TFIDE_NUMERO_ : std::string();
    Almacen->Assign(*fuente.Almacen);
    PORDTO = fuente.PORDTO;
    PORTES = fuente.PORTES;
    IvaPortes->Assign(*fuente.IvaPortes);
    GetSiguienteNumero(q);
    if (posible && posible->POSIBLECLIENTE_ != 0) {
      const int codigo = posible->Cliente ? posible->Cliente->CLIENTE_ : 0;
      if (codigo != 0) {
        Cliente->AssignPosibleCliente(*posible);
        Cliente->CLIENTE_ = codigo;
      } else {
        TCliente nuevo;
        nuevo.Clear();
        nuevo.AssignPosibleCliente(*posible);
        nuevo.InsertConCodigoLibre(st, q, 1, 999999);
        if (posible->Cliente) posible->Cliente->CLIENTE_ = nuevo.CLIENTE_;
        posible->Update(st);
        Cliente->Assign(nuevo);
        Notifier::Current().Message(Notifier::Kind::Information, nota_almacen::kTitulo,
                                    "El posible cliente " + nuevo.NOMBRE +
                                        "\nha sido traspasado a la tabla clientes \ncon código '" +
                                        std::to_string(nuevo.CLIENTE_) + "'");
      }
    }
    // A note that could not be stored takes no line.
    if (Save(st) == 0) return 0;
  } else {
    const bool mismaSerie = GetSerieCodigo() == fuente.GetSerieCodigo();
    const bool mismoCliente =
        Cliente->CLIENTE_ == fuente.Cliente->CLIENTE_ ||
        (posible && posible->Cliente && posible->Cliente->CLIENTE_ == Cliente->CLIENTE_);
    if (!mismaSerie || !mismoCliente) return 0;
    intento.Hecha();
  }
  Modificado = true;
  auto linea = std::make_unique<TLineaAlmacen>();
  linea->Assign(*origen);
  linea->SetPropietario(this);
  linea->ClearReferencias();
  linea->SetNumLinArt(static_cast<int>(Lineas.size()));
  linea->LineaEnlazada = origen;
  origen->LineaEnlazada = linea.get();
  linea->CANTIDAD = cantidad;
  linea->CANT_SERVIDA = cantidad;
  CalcDescuentosLinea(*linea);
  Lineas.push_back(std::move(linea));
  // The source line takes the quantity in one relative update of its served columns: another
  // note serving it at the same moment holds its row only until it commits.
  db::RetryIfLocked(q.transaction(), [&] { origen->ServirCantidad(st, cantidad); });
  nota_almacen::EscribirReferenciasEnlazadas(st, *this);
  VersionPropia(q.transaction());
  return 1;
}

void TAlbaranVenta::AssignLineas(const TAlbaranVenta& o) {
  for (const auto& origen : o.Lineas) {
    auto l = std::make_unique<TLineaAlmacen>();
    l->Assign(*origen);
    l->PEDIDO = 0;
    l->SERVIDO = 0;
    l->SetPropietario(this);
    l->ClearReferencias();
    Lineas.push_back(std::move(l));
  }
  Almacen->Assign(*o.Almacen);
  PORTES = o.PORTES;
  IvaPortes->Assign(*o.IvaPortes);
  ContactoCliente->Assign(*o.ContactoCliente);
  Autorizado->Assign(*o.Autorizado);
  TipoVenta->Assign(*o.TipoVenta);
}
