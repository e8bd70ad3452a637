// The purchase delivery note: construction, caption and the header loaders.
#include "stock_documents/albaran_compra.h"


#include "catalogue/iva.h"
#include "platform/db/query.h"
#include "portfolio/forma_pago.h"
#include "purchasing/proveedor.h"
#include "sales/forma_envio.h"
#include "stock/almacen.h"
#include "stock_documents/nota_almacen.h"
#include "tills/serie.h"
#include "tills/vendedor.h"

// Names the purchase note and fills its header from a row already fetched. LeerDatos also gets a
// query, with which it looks up the supplier, the VAT of the special tax and the advances;
// LeerClave works from the row and selects nothing itself. Orders and quotations run this code
// too, so Tipo decides whether advances are read and which error prefix is given.
TAlbaranCompra::TAlbaranCompra() {
  NombreDisplay = "Albarán Compra";
  CodigoEntidad = "ALBC";
  NombreClase = "TAlbaranCompra";
}

TAlbaranCompra::~TAlbaranCompra() = default;

std::string TAlbaranCompra::PrefijoError(const std::string& operacion) const {
  // A quotation reports nothing of a failed copy of its row.
  if (Tipo == tipo_documento::Presupuesto && operacion == "SetDatos") return {};
  return TAlbaranAlmacen::PrefijoError(operacion);
}

// The lookups run on b while columns of r are still to be read, so b must not be the query that r
// comes from.
void TAlbaranCompra::LeerDatos(db::DataSet& r, db::Query& b) {
  nota_almacen::LeerImportes(*this, r);
  NOMPROVEEDOR = nota_almacen::Texto(r, "NOMPROVEEDOR");
  nota_almacen::LeerPortes(*this, r, &b);
  Proveedor->SetCodigo(nota_almacen::Texto(r, "PROVEEDOR_"));
  Proveedor->Select(b);
  nota_almacen::LeerAlmacenVendedor(*this, r, &b);
  OBSERVACIONES = nota_almacen::Texto(r, "OBSERVACIONES");
  nota_almacen::LeerTasas(*this, r);
  PORIMPESPECIAL = nota_almacen::Doble(r, "PORIMPESPECIAL");
  TOTALIMPESPECIAL = nota_almacen::Doble(r, "TOTALIMPESPECIAL");
  IvaImpEspecial->IVA_ = nota_almacen::Entero(r, "PORIVAIMPESPECIAL");
  // A code of 0 or less stands for no VAT row, and the lookup is skipped.
  if (IvaImpEspecial->IVA_ > 0) IvaImpEspecial->Select(b);
  IMPIVAIMPESPECIAL = nota_almacen::Doble(r, "IMPIVAIMPESPECIAL");
  RECIMPESPECIAL = nota_almacen::Doble(r, "RECIMPESPECIAL");
  if (Tipo == tipo_documento::Albaran) {
    ANTICIPO = nota_almacen::Doble(r, "ANTICIPO");
    ANTICIPOTOTAL = nota_almacen::Doble(r, "ANTICIPOTOTAL");
    LoadAnticipos(b);
  }
  FINALIZADO = nota_almacen::Marca(r, "FINALIZADO");
  // These follow Proveedor->Select, so the values stored on the note are the ones left in the
  // supplier object.
  Proveedor->SetIntstCondiciones(nota_almacen::Texto(r, "CONDICIONES_"));
  Proveedor->SetIntstNaturaleza(nota_almacen::Entero(r, "NATURALEZA_"));
  Proveedor->SetIntstTransporte(nota_almacen::Entero(r, "TRANSPORTE_"));
  Proveedor->SetIntstPuerto(nota_almacen::Entero(r, "PUERTO_"));
  Proveedor->SetIntstReg(nota_almacen::Entero(r, "REG_"));
  LoadFirma(r, "EA_FIRMA", "EA_FECHAFIRMA");
  nota_almacen::CargarFormaEnvio(*FormaEnvio, r);
}

// The nullptr in place of a query tells the shared readers that no lookup is possible. The
// supplier and the special tax's VAT get their codes but are not selected, so names and rates must
// not be expected from them afterwards.
void TAlbaranCompra::LeerClave(db::DataSet& r) {
  nota_almacen::LeerImportes(*this, r);
  NOMPROVEEDOR = nota_almacen::Texto(r, "NOMPROVEEDOR");
  nota_almacen::LeerPortes(*this, r, nullptr);
  Proveedor->SetCodigo(nota_almacen::Texto(r, "PROVEEDOR_"));
  nota_almacen::LeerAlmacenVendedor(*this, r, nullptr);
  OBSERVACIONES = nota_almacen::Texto(r, "OBSERVACIONES");
  PORRETENCION = nota_almacen::Doble(r, "PORRETENCION");
  nota_almacen::LeerTasas(*this, r);
  IvaImpEspecial->IVA_ = nota_almacen::Entero(r, "PORIVAIMPESPECIAL");
  IMPIVAIMPESPECIAL = nota_almacen::Doble(r, "IMPIVAIMPESPECIAL");
  RECIMPESPECIAL = nota_almacen::Doble(r, "RECIMPESPECIAL");
  PORIMPESPECIAL = nota_almacen::Doble(r, "PORIMPESPECIAL");
  TOTALIMPESPECIAL = nota_almacen::Doble(r, "TOTALIMPESPECIAL");
}

int TAlbaranCompra::LoadLineas(db::Query& q) { return nota_almacen::CargarLineas(q, *this, {}, {}, nullptr); }
