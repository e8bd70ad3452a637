/*
 * Finds each line's agreement through one query, loads and recounts it through a second, then sets
 * code and amount on the line before handing it to `guardar`, so the callback stores finished
 * values.
 */
#include "sales/rapeles_lineas.h"

#include "customers/rapel.h"
#include "platform/db/query.h"
#include "sales/linea_venta.h"
#include "sales/linea_venta_fila.h"

void RegistrarRapeles(TListaLineas& lineas, int cliente, const TDateTime& dia, db::Statement& statement,
                      RegistroRapel registro, const std::function<void(TLineaVenta&)>& guardar) {
  db::Query busqueda(statement.transaction());
  db::Query carga(statement.transaction());
  for (auto& l : lineas) {
    if (!l) continue;
    const TArticulo& a = *l->Articulo;
    const int codigo = TRapel::Buscar(busqueda, cliente, a.articulo_, CodigoFamilia(a), a.CodigoSubFamilia(), dia);
    if (codigo == 0) continue;
    TRapel rapel;
    rapel.SetCodigo(codigo);
    // When Select finds no row the recount is skipped, yet applying still records the code, with
    // an amount of 0.
    const bool cargado = rapel.Select(carga) > 0;
    if (cargado) rapel.Calcular(carga);
    if (registro == RegistroRapel::Aplicar) {
      // The line records where the agreement stands with this sale counted: the whole amount it
      // has generated so far.
      l->SetRapelCodigo(codigo);
      l->SetRapelGenerado(cargado ? rapel.IMPORTE_GENERADO : 0);
    } else {
      l->SetRapelCodigo(0);
      l->SetRapelGenerado(0);
    }
    guardar(*l);
  }
}
