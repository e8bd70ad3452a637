#include "sales/factura_directa_venta.h"

#include <stdexcept>
#include <vector>

#include "customers/cliente.h"
#include "customers/direccion_envio.h"
#include "customers/subcuenta.h"
#include "platform/db/query.h"
#include "portfolio/forma_pago.h"
#include "sales/factura_salida_almacen.h"
#include "stock/almacen.h"
#include "stock_documents/albaran_venta.h"
#include "stock_documents/factura_almacen.h"
#include "tills/serie.h"
#include "tills/vendedor.h"

TFacturaDirectaSalida::TFacturaDirectaSalida() : TFacturaDirectaAlmacen("TFacturaDirectaSalida") {}

bool TFacturaDirectaSalida::AgruparVencimientosFP(db::Transaction& transaction) {
  return factura_almacen::AgruparVencimientosFP(transaction);
}

int TFacturaDirectaSalida::Save(db::Statement& statement) {
  db::Query query(statement.transaction());
  {
    TSerie serie;
    serie.SERIE_ = Albaran->GetSerieCodigo();
    if (serie.Select(query) == 0) throw std::runtime_error("¡La serie indicada no existe!");
    if (!Albaran->Cliente->Exists(query)) throw std::runtime_error("¡El cliente indicado no existe!");
    TAlmacen almacen;
    almacen.ALMACEN_ = Albaran->Almacen->ALMACEN_;
    if (almacen.Select(query, true) <= 0) throw std::runtime_error("¡El almacén indicado no existe!");
  }
  Albaran->SetFinalizado(false);
  if (Albaran->Save(statement) == 0) return 0;
  Albaran->ActualizarStock(statement);

  AsignarAlbaran(query);
  Factura->SetPorDto(Albaran->PORDTO);
  Factura->Serie->Select(query);
  if (Factura->Numero == 0) {
    const int numero = Factura->GetPrimerNumeroLibre(query).ToInt();
    Factura->Serie->SetSiguienteFactura(statement, numero + 1);
    Factura->Numero = Factura->Serie->SIGUIENTEFACTURA - 1;
  }
  Factura->SetFechaCierre(Albaran->GetFecha());
  Factura->CalcTotales(query);
  Factura->SetPorDto(Albaran->PORDTO);
  Factura->CalcVencimientos(query, AgruparVencimientosFP(statement.transaction()));
  Factura->FDirecta = 1;
  const int filas = Factura->Save(statement);
  TomarClave();
  Nuevo = Modificado = false;
  return filas;
}

int TFacturaDirectaSalida::Update(db::Statement& statement) {
  db::Query query(statement.transaction());
  // The rewrite makes the invoice's due dates again: a collected or remitted one refuses it, with
  // a warning, before anything is written.
  if (!factura_almacen::ComprobarVencimientosRehacibles(query, LadoFactura::Venta, Factura->GetSerieCodigo(),
                                                        Factura->Numero))
    return 0;
  UpdateConQuery(statement, query);
  Factura->DeleteVencimientos(statement);
  Factura->CalcVencimientos(query, AgruparVencimientosFP(statement.transaction()));
  Factura->InsertVencimientos(statement, true);
  Nuevo = Modificado = false;
  return 1;
}

void TFacturaDirectaSalida::UpdateConQuery(db::Statement& statement, db::Query& query) {
  Albaran->SaveOrUpdate(statement);
  Albaran->ActualizarStock(statement);
  AsignarAlbaran(query);
  Factura->SetNuevo(false);
  Factura->FDirecta = 1;
  Factura->SaveOrUpdate(statement);
  Nuevo = Modificado = false;
}

void TFacturaDirectaSalida::SaveConQuery(db::Statement& statement, db::Query& query) {
  Albaran->Save(statement);
  Albaran->ActualizarStock(statement);
  AsignarAlbaran(query);
  Factura->FDirecta = 1;
  Factura->Save(statement);
  TomarClave();
  Nuevo = Modificado = false;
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

