#include "stock_documents/factura_directa_entrada.h"

#include <stdexcept>

#include "platform/db/query.h"
#include "purchasing/proveedor.h"
#include "stock/almacen.h"
#include "stock_documents/factura_almacen.h"
#include "tills/serie.h"

TFacturaDirectaEntrada::TFacturaDirectaEntrada() : TFacturaDirectaAlmacen("TFacturaDirectaEntrada") {}

void TFacturaDirectaEntrada::Numerar(db::Statement& statement, db::Query& query, bool siempre) {
  Factura->Serie->Select(query);
  if (!siempre && Factura->Numero != 0) return;  // a numbered invoice keeps its number and the counter
  const int numero = Factura->GetSiguienteNumero(query).ToInt();
  Factura->Serie->SetSigFacturaCompra(statement, numero + 1);
  Factura->Numero = Factura->Serie->SIGFACTURACOMPRA - 1;
}

int TFacturaDirectaEntrada::Save(db::Statement& statement) {
  db::Query query(statement.transaction());
  {
    TSerie serie;
    serie.SERIE_ = Albaran->GetSerieCodigo();
    if (serie.Select(query) == 0) throw std::runtime_error("¡La serie indicada no existe!");
    if (!Albaran->Proveedor->Exists(query)) throw std::runtime_error("¡El proveedor indicado no existe!");
    TAlmacen almacen;
    almacen.ALMACEN_ = Albaran->Almacen->ALMACEN_;
    if (almacen.Select(query) <= 0) throw std::runtime_error("¡El almacén indicado no existe!");
  }
  Albaran->SetFinalizado(false);
  if (Albaran->Save(statement) == 0) return 0;
  Albaran->ActualizarStock(statement);
  AsignarAlbaran(query);
  Numerar(statement, query, false);
  Factura->SetFecha(Albaran->GetFecha());
  // The due dates split the invoice's total, which is computed here whoever called.
  Factura->CalcTotales(query);
  Factura->CalcVencimientos(query, factura_almacen::AgruparVencimientosFP(statement.transaction()));
  Factura->FDirecta = 1;
  const int filas = Factura->Save(statement);
  TomarClave();
  Nuevo = Modificado = false;
  return filas;
}

int TFacturaDirectaEntrada::Update(db::Statement& statement) {
  db::Query query(statement.transaction());
  Albaran->SaveOrUpdate(statement);
  Albaran->ActualizarStock(statement);
  AsignarAlbaran(query);
  Factura->SetNuevo(false);
  Factura->FDirecta = 1;
  Factura->CalcTotales(query);
  const int filas = Factura->Update(statement);
  Nuevo = Modificado = false;
  return filas > 0 ? 1 : 0;
}

void TFacturaDirectaEntrada::SaveOrUpdateNota(db::Statement& statement, db::Query&) {
  // A new one goes through Save, which stores the note once; a stored one is rewritten as Update
  // does (the rebuilt invoice is stored, not inserted again).
  if (Nuevo)
    Save(statement);
  else
    Update(statement);
}

void TFacturaDirectaEntrada::SaveNumerada(db::Statement& statement, db::Query& query) {
  if (Albaran->Save(statement) == 0) return;
  Albaran->ActualizarStock(statement);
  AsignarAlbaran(query);
  Numerar(statement, query, true);
  TomarClave();
  Factura->FDirecta = 1;
  Factura->Save(statement);
  Nuevo = Modificado = false;
}

int TFacturaDirectaEntrada::Select(db::Query& query) {
  Albaran->Select(query);
  const int filas = Factura->Select(query);
  ImporteTotal = Factura->ImporteTotal;
  TomarClave();
  if (filas > 0) Nuevo = Modificado = false;
  return filas;
}
