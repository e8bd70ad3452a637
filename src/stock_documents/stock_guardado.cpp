// The stored form of a delivery note that every stock move of a note goes by.
#include "stock_documents/stock_guardado.h"

#include "platform/db/query.h"
#include "stock_documents/albaran_almacen.h"
#include "stock_documents/documento_almacen.h"

template <class D>
TStockGuardado<D>::TStockGuardado(db::Query& query, const TAlbaranAlmacen<D>& copia) {
  std::unique_ptr<TDocumentoAlmacen> leida =
      CrearDocumentoAlmacen(copia.Lado, copia.GetTipo(), copia.GetSerieCodigo(), copia.GetNumero());
  if (auto* nota = dynamic_cast<TAlbaranAlmacen<D>*>(leida.get())) {
    leida.release();
    guardada_.reset(nota);
    if (guardada_->Select(query) <= 0) guardada_.reset();
  }
  query.Close();
}

template <class D>
TStockGuardado<D>::~TStockGuardado() = default;

template <class D>
bool TStockGuardado<D>::Mover(db::Statement& statement, bool aplicar) {
  if (!guardada_ || guardada_->GetStock() == aplicar || !guardada_->MueveStock()) return false;
  guardada_->MoverLineas(statement, aplicar);
  return true;
}

template <class D>
void TStockGuardado<D>::Devolver(db::Statement& statement, TAlbaranAlmacen<D>& copia) {
  Mover(statement, false);
  copia.SetStock(false);
}

template <class D>
void TStockGuardado<D>::Reaplicar(db::Statement& statement, db::Query& query, TAlbaranAlmacen<D>& copia) {
  if (!Mover(statement, false)) {
    // Nothing moved back: the copy is as applied as the stored note, whatever it held.
    copia.SetStock(guardada_ && guardada_->GetStock());
    return;
  }
  TStockGuardado<D>(query, copia).Mover(statement, true);
  copia.SetStock(true);
  if (copia.GuardaSincronizado()) copia.SetSincronizado(false);
}

template class TStockGuardado<TSalidaAlmacen>;
template class TStockGuardado<TEntradaAlmacen>;
