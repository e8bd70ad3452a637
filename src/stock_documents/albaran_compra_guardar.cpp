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
      {"PORIVAIMPESPECIAL", "PORIVAIMPESPECIAL", nota_almacen::EnteroONulo(a.IvaImpEspecial->IVA_)},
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

std::function<void(db::Statement&)> FirmaAlbaranCompra(TAlbaranCompra& a) {
  return [&a](db::Statement& st) { a.SetFirmaParams(st, "EA_FIRMA", "EA_FECHAFIRMA"); };
}

}  // namespace

void TAlbaranCompra::Validar(db::Query& q, bool validarProveedor) {
  if (Serie->Select(q) <= 0) throw std::runtime_error("¡La serie indicada no existe!");
  if (FormaPago->FORMAPAGO_ != 0 && !FormaPago->Exists(q))
    throw std::runtime_error("¡La forma de pago indicada no existe!");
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
  if (Almacen->Select(q) <= 0) throw std::runtime_error("¡El almacén indicado no existe!");
}

int TAlbaranCompra::SaveValidado(db::Statement& st, bool validar) {
  int filas = 0;
  try {
    if (Tipo == tipo_documento::Albaran) nota_almacen::ComprobarAnticipo(*this);
    db::Query q(st.transaction());
    Validar(q, validar);
    // Everything written from here on goes together or not at all.
    db::Savepoint punto(st.transaction());
    if (Numero == 0 && (Tipo == tipo_documento::Albaran || Tipo == tipo_documento::Pedido)) {
      const int n = GetSiguienteNumero(q).ToInt();
      if (Tipo == tipo_documento::Albaran) {
        Serie->SetSigAlbaranCompra(st, n + 1);
        Numero = Serie->SIGALBARANCOMPRA - 1;
      } else {
        Serie->SetSigPedidoCompra(st, n + 1);
        Numero = Serie->SIGPEDIDOCOMPRA - 1;
      }
    }
    filas = nota_almacen::InsertarCabecera(st, *this, FilaAlbaranCompra(*this), FirmaAlbaranCompra(*this));
    InsertLineas(st);
    if (Tipo == tipo_documento::Albaran) nota_almacen::GuardarAnticipos(st, *this);
    punto.Release();
    LineasGuardadas();
    Nuevo = false;
    Modificado = false;
  } catch (const std::exception& e) {
    filas = 0;
    nota_almacen::InformarError(*this, PrefijoError("Save"), e.what());
  }
  Notificar(OnCambio);
  return filas;
}

int TAlbaranCompra::Update(db::Statement& st) {
  int filas = 0;
  try {
    if (Tipo == tipo_documento::Albaran) nota_almacen::ComprobarAnticipo(*this);
    db::Query q(st.transaction());
    Validar(q, true);
    db::Savepoint punto(st.transaction());
    filas = nota_almacen::ActualizarCabecera(st, *this, FilaAlbaranCompra(*this), {"FACTURADO", "SERVIDO", "PEDIDO"},
                                             FirmaAlbaranCompra(*this));
    if (Tipo == tipo_documento::Albaran) nota_almacen::GuardarAnticipos(st, *this);
    if (Tipo == tipo_documento::Albaran || Tipo == tipo_documento::Pedido || Tipo == tipo_documento::Presupuesto)
      UpdateLineas(st);
    punto.Release();
    LineasGuardadas();
    // Only a stored note is neither new nor modified: a refused update stays unsaved.
    Nuevo = false;
    Modificado = false;
  } catch (const std::exception& e) {
    filas = 0;
    nota_almacen::InformarError(*this, PrefijoError("Update"), e.what());
  }
  return filas;
}

int TAlbaranCompra::Save(db::Statement& st) { return SaveValidado(st, true); }
