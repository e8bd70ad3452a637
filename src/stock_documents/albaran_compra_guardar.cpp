// Storing the purchase delivery note (and the orders and quotations stored like it): the checks
// of its references, its numbering, the header row, its lines and advances.
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalogue/iva.h"
#include "platform/text.h"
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
  return {
      {"NUMEROENTRADA_", "NUMEROENTRADA_", Variant(a.Numero)},
      {"SERIE_", "SERIE_", Variant(a.GetSerieCodigo())},
      {"TIPO_", "TIPO_", Variant(a.Tipo)},
      {"PROVEEDOR_", "PROVEEDOR_", Variant(a.Proveedor->PROVEEDOR_)},
      {"ALMACEN_", "ALMACEN_", Variant(a.Almacen->ALMACEN_)},
      {"VENDEDOR_", "VENDEDOR_", nota_almacen::TextoONulo(a.CodigoVendedor)},
      {"NOMVENDEDOR", "NOMVENDEDOR", Variant(a.Vendedor->Nombre)},
      {"FECHA", "FECHA", Variant(a.Fecha)},
      {"NUMLINEAS", "NUMLINEAS", Variant(static_cast<int>(a.Lineas.size()))},
      {"NOMPROVEEDOR", "NOMPROVEEDOR", Variant(a.Proveedor->NOMBRE)},
      {"PORDTO", "PORDTO", Variant(a.PORDTO)},
      {"IMPORTEDTO", "IMPORTEDTO", Variant(a.IMPORTEDTO)},
      {"PORRECFINANCIERO", "PORRECFINANCIERO", Variant(a.PorRecFinanciero)},
      {"IMPORTERECFINANCIERO", "IMPORTERECFINANCIERO", Variant(a.ImporteRecFinanciero)},
      {"BASE1", "BASE1", Variant(a.BASE1)},
      {"BASE2", "BASE2", Variant(a.BASE2)},
      {"BASE3", "BASE3", Variant(a.BASE3)},
      {"BASEEXENTA", "BASEEXENTA", Variant(a.BASEEXENTA)},
      {"IVA1", "IVA1", Variant(a.IVA1)},
      {"IVA2", "IVA2", Variant(a.IVA2)},
      {"IVA3", "IVA3", Variant(a.IVA3)},
      {"RECARGO1", "RECARGO1", Variant(a.RECARGO1)},
      {"RECARGO2", "RECARGO2", Variant(a.RECARGO2)},
      {"RECARGO3", "RECARGO3", Variant(a.RECARGO3)},
      {"TOTALBASE", "TOTALBASE", Variant(a.TOTALBASE)},
      {"TOTALIVA", "TOTALIVA", Variant(a.TOTALIVA)},
      {"TOTALRECARGO", "TOTALRECARGO", Variant(a.TOTALRECARGO)},
      {"TOTAL", "TOTAL", Variant(a.ImporteTotal)},
      {"STOCK", "STOCK", Variant(SN(a.Stock))},
      {"REFERENCIA", "REFERENCIA", Variant(a.REFERENCIA)},
      {"FACTURADO", "FACTURADO", Variant(SN(a.Facturado))},
      {"NUMBULTOS", "NUMBULTOS", Variant(a.NUMBULTOS)},
      {"SUBTOTAL", "SUBTOTAL", Variant(a.SUBTOTAL)},
      {"PORTES", "PORTES", Variant(a.PORTES)},
      {"CODIVAPORTES", "CODIVAPORTES", nota_almacen::EnteroONulo(a.IvaPortes->IVA_)},
      {"PAGADO", "PAGADO", Variant(SN(a.Cobrado))},
      {"IVAPORTES", "IVAPORTES", Variant(a.IVAPORTES)},
      {"RECPORTES", "RECPORTES", Variant(a.RECPORTES)},
      {"SERVIDO", "SERVIDO", Variant(0)},
      {"PEDIDO", "PEDIDO", Variant(0)},
      {"FORMAPAGO_", "FORMAPAGO_",
       a.FormaPago->FORMAPAGO_ == 0 ? Variant::Null() : Variant(static_cast<int>(a.FormaPago->FORMAPAGO_))},
      {"IMPIVAIMPESPECIAL", "IMPIVAIMPESPECIAL", Variant(a.IMPIVAIMPESPECIAL)},
      {"PORIVAIMPESPECIAL", "PORIVAIMPESPECIAL", nota_almacen::EnteroONulo(a.IvaImpEspecial->IVA_)},
      {"RECIMPESPECIAL", "RECIMPESPECIAL", Variant(a.RECIMPESPECIAL)},
      {"PORIMPESPECIAL", "PORIMPESPECIAL", Variant(a.PORIMPESPECIAL)},
      {"TOTALIMPESPECIAL", "TOTALIMPESPECIAL", Variant(a.TOTALIMPESPECIAL)},
      {"OBSERVACIONES", "OBSERVACIONES", Variant(a.OBSERVACIONES)},
      {"PORRETENCION", "PORRETENCION", Variant(0.0)},
      {"IMPRETENCION", "IMPRETENCION", Variant(a.IMPRETENCION)},
      {"TOTALTASAS", "TOTALTASAS", Variant(a.TOTALTASAS)},
      {"ANTICIPO", "ANTICIPO", Variant(a.ANTICIPO)},
      {"CCARTANTICIPO", "CCARTANTICIPO", Variant::Null()},
      {"ANTICIPOTOTAL", "ANTICIPOTOTAL", Variant(a.ANTICIPOTOTAL)},
      {"FINALIZADO", "FINALIZADO", Variant(SN(a.FINALIZADO))},
      {"TOTALIVA_TASAS", "TOTALIVA_TASAS", Variant(a.TOTALIVA_TASAS)},
      {"TOTALRECARGO_TASAS", "TOTALRECARGO_TASAS", Variant(a.TOTALRECARGO_TASAS)},
      {"EA_FIRMA", "EA_FIRMA", Variant::Null()},  // bound by SetFirmaParams
      {"EA_FECHAFIRMA", "EA_FECHAFIRMA", Variant::Null()},
      {"FORMAENVIO_", "FormaEnvio_", nota_almacen::TextoONulo(a.FormaEnvio->FORMAENVIO_)},
  };
}

std::function<void(db::Statement&)> FirmaAlbaranCompra(TAlbaranCompra& a) {
  return [&a](db::Statement& st) { a.SetFirmaParams(st, "EA_FIRMA", "EA_FECHAFIRMA"); };
}

bool EnBlancoCompra(const std::string& v) { return text::IsBlankText(v, text::Blanks::Control); }

}  // namespace

void TAlbaranCompra::Validar(db::Query& q, bool validarProveedor) {
  if (Serie->Select(q) <= 0) throw std::runtime_error("¡La serie indicada no existe!");
  if (FormaPago->FORMAPAGO_ != 0 && !FormaPago->Exists(q))
    throw std::runtime_error("¡La forma de pago indicada no existe!");
  TPosibleProveedor* posible = GetPosibleProveedor();
  // A quotation's party is checked always; an order's and a note's when asked.
  if (posible && (validarProveedor || Tipo == tipo_documento::Presupuesto)) {
    const bool sinProveedor = EnBlancoCompra(Proveedor->PROVEEDOR_);
    const bool sinPosible = EnBlancoCompra(posible->POSIBLEPROVEEDOR_);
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
    Nuevo = false;
    Modificado = false;
    db::Query q(st.transaction());
    Validar(q, true);
    db::Savepoint punto(st.transaction());
    // What the stored lines served of their source lines before they are rewritten.
    const auto servidoAntes = nota_almacen::ServidoGuardado(q, *this);
    filas = nota_almacen::ActualizarCabecera(st, *this, FilaAlbaranCompra(*this), {"FACTURADO", "SERVIDO", "PEDIDO"},
                                             FirmaAlbaranCompra(*this));
    if (Tipo == tipo_documento::Albaran) nota_almacen::GuardarAnticipos(st, *this);
    if (Tipo == tipo_documento::Albaran || Tipo == tipo_documento::Pedido || Tipo == tipo_documento::Presupuesto)
      UpdateLineas(st);
    nota_almacen::AjustarServido(st, *this, servidoAntes);
    punto.Release();
  } catch (const std::exception& e) {
    filas = 0;
    nota_almacen::InformarError(*this, PrefijoError("Update"), e.what());
  }
  return filas;
}

int TAlbaranCompra::Save(db::Statement& st) { return SaveValidado(st, true); }
