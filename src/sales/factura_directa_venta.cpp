#include "sales/factura_directa_venta.h"

#include <vector>

#include "customers/cliente.h"
#include "customers/direccion_envio.h"
#include "customers/subcuenta.h"
#include "platform/db/query.h"
#include "portfolio/forma_pago.h"
#include "sales/factura_salida_almacen.h"
#include "stock_documents/albaran_venta.h"
#include "stock_documents/factura_almacen.h"
#include "tills/serie.h"
#include "tills/vendedor.h"

TFacturaDirectaSalida::TFacturaDirectaSalida()
    : TFacturaDirectaAlmacen("TFacturaDirectaSalida", factura_directa::Venta) {}

bool TFacturaDirectaSalida::AgruparVencimientosFP(db::Transaction& transaction) {
  return factura_almacen::AgruparVencimientosFP(transaction);
}

void TFacturaDirectaSalida::UpdateConQuery(db::Statement& statement, db::Query& query) {
  Reescribir(statement, query);
}

void TFacturaDirectaSalida::SaveConQuery(db::Statement& statement, db::Query& query) {
  GuardarSinComprobar(statement, query, false);
}

int TFacturaDirectaSalida::Select(db::Query& query) {
  Factura->Serie->SERIE_ = Serie->SERIE_;
  Factura->Numero = Numero;
  const int filas = Factura->Select(query);
  bool primera = true;
  for (const auto& nota : Factura->Albaranes) {
    const auto* venta = dynamic_cast<const TAlbaranVenta*>(nota.get());
    if (!venta) continue;
    if (primera) {
      // The first note is the direct invoice's own note, loaded as stored (its key, header, lines
      // and stock state): rewriting or deleting the direct invoice then rewrites or deletes that
      // note, instead of storing a copy of it or leaving it behind.
      primera = false;
      Albaran->SetTipo(venta->GetTipo());
      Albaran->Serie->SERIE_ = venta->GetSerieCodigo();
      Albaran->Numero = venta->Numero;
      Albaran->Select(query);
      continue;
    }
    Albaran->AssignLineas(*venta);
  }
  Factura->ClearLineas();
  Factura->ClearVencimientos();
  ImporteTotal = Factura->ImporteTotal;
  TomarClave();
  if (filas > 0) Nuevo = Modificado = false;
  return filas;
}

void TFacturaDirectaSalida::ClearFirma() {
  TDocumento::ClearFirma();
  Factura->ClearFirma();
}

