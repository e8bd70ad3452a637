// Storing the purchase delivery note (and the orders and quotations stored like it): the checks
// of its references, its numbering, the header row, its lines and advances.
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalogue/iva.h"
#include "platform/db/query.h"
#include "platform/db/savepoint.h"
#include "portfolio/forma_pago.h"
#include "purchasing/posible_proveedor.h"
#include "purchasing/proveedor.h"
#include "sales/forma_envio.h"
#include "stock/almacen.h"
#include "stock_documents/albaran_compra.h"
#include "stock_documents/nota_almacen.h"
#include "tills/serie.h"
#include "tills/vendedor.h"

namespace {

using nota_almacen::SN;

// The header row as SaveValidado writes it (Update leaves out FACTURADO, SERVIDO and PEDIDO).
std::vector<nota_almacen::Columna> FilaAlbaranCompra(const TAlbaranCompra& a) {
  std::vector<nota_almacen::Columna> fila = {
      {"PROVEEDOR_", "PROVEEDOR_", Variant(a.Proveedor->PROVEEDOR_)},
      {"VENDEDOR_", "VENDEDOR_", nota_almacen::TextoONulo(a.CodigoVendedor)},
      {"NOMPROVEEDOR", "NOMPROVEEDOR", Variant(a.Proveedor->NOMBRE)},
      {"IMPIVAIMPESPECIAL", "IMPIVAIMPESPECIAL", Variant(a.IMPIVAIMPESPECIAL)},
      {"PORIVAIMPESPECIAL", "PORIVAIMPESPECIAL", Variant(a.IvaImpEspecial->IVA_)},
      {"RECIMPESPECIAL", "RECIMPESPECIAL", Variant(a.RECIMPESPECIAL)},
      {"PORIMPESPECIAL", "PORIMPESPECIAL", Variant(a.PORIMPESPECIAL)},
      {"TOTALIMPESPECIAL", "TOTALIMPESPECIAL", Variant(a.TOTALIMPESPECIAL)},
      {"EA_FIRMA", "EA_FIRMA", Variant::Null()},  // bound by SetFirmaParams
      {"EA_FECHAFIRMA", "EA_FECHAFIRMA", Variant::Null()},
      {"FORMAENVIO_", "FormaEnvio_", nota_almacen::TextoONulo(a.FormaEnvio->FORMAENVIO_)},
  };
  // The columns both sides store alike.
  const auto comunes = nota_almacen::ColumnasComunes(a);
  fila.insert(fila.end(), comunes.begin(), comunes.end());
  return fila;
}

}  // namespace

std::vector<nota_almacen::Columna> TAlbaranCompra::FilaCabecera(bool) const { return FilaAlbaranCompra(*this); }

void TAlbaranCompra::ValidarParte(db::Query& q, bool validarProveedor) {
  TPosibleProveedor* posible = GetPosibleProveedor();
  // A quotation's party is checked always; an order's and a note's when asked.
  if (posible && (validarProveedor || Tipo == tipo_documento::Presupuesto)) {
    const bool sinProveedor = nota_almacen::EnBlanco(Proveedor->PROVEEDOR_);
    const bool sinPosible = nota_almacen::EnBlanco(posible->POSIBLEPROVEEDOR_);
    if (sinProveedor && sinPosible) throw std::runtime_error("¡Indique un proveedor/posible proveedor!");
    if (!sinProveedor && !Proveedor->Exists(q)) throw std::runtime_error("¡El proveedor indicado no existe!");
    if (!sinPosible && !posible->Exists(q)) throw std::runtime_error("¡El posible proveedor indicado no existe!");
  } else if (!posible && validarProveedor && !Proveedor->Exists(q)) {
    throw std::runtime_error("¡El proveedor indicado no existe!");
  }
}

int TAlbaranCompra::SaveValidado(db::Statement& st, bool validar) { return Guardar(st, validar); }

int TAlbaranCompra::Save(db::Statement& st) { return SaveValidado(st, true); }
