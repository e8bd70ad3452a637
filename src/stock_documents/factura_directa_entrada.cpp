#include "stock_documents/factura_directa_entrada.h"

#include "platform/db/query.h"

TFacturaDirectaEntrada::TFacturaDirectaEntrada()
    : TFacturaDirectaAlmacen("TFacturaDirectaEntrada", factura_directa::Compra) {}

void TFacturaDirectaEntrada::SaveOrUpdateNota(db::Statement& statement, db::Query&) {
  // A new one goes through Save, which stores the note once; a stored one is rewritten as Update
  // does (the rebuilt invoice is stored, not inserted again).
  if (Nuevo)
    Save(statement);
  else
    Update(statement);
}

void TFacturaDirectaEntrada::SaveNumerada(db::Statement& statement, db::Query& query) {
  GuardarSinComprobar(statement, query, true);
}

int TFacturaDirectaEntrada::Select(db::Query& query) {
  Albaran->Select(query);
  const int filas = Factura->Select(query);
  ImporteTotal = Factura->ImporteTotal;
  TomarClave();
  if (filas > 0) Nuevo = Modificado = false;
  return filas;
}
