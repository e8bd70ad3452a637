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
    const bool cargado = rapel.Select(carga) > 0;
    if (cargado) rapel.Calcular(carga);
    if (registro == RegistroRapel::Aplicar) {
      // The line's own share: the agreement's running total belongs to the agreement, and
      // written on every line it would be counted once per line.
      l->SetRapelCodigo(codigo);
      l->SetRapelGenerado(cargado ? rapel.GetImporteLinea(l->CANTIDAD, a.litros, l->BASE, l->CUANTIAIVA) : 0);
    } else {
      l->SetRapelCodigo(0);
      l->SetRapelGenerado(0);
    }
    guardar(*l);
  }
}
