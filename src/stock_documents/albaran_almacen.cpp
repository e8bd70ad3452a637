// The delivery note of either side: the operations both notes run alike.
#include "stock_documents/albaran_almacen.h"

#include <cfenv>
#include <cstdio>
#include <stdexcept>

#include "platform/db/query.h"
#include "platform/notifier.h"
#include "sales/forma_envio.h"
#include "stock_documents/nota_almacen.h"

template <class D>
TAlbaranAlmacen<D>::TAlbaranAlmacen() : FormaEnvio(std::make_unique<TFormaEnvio>()) {
  this->Tipo = tipo_documento::Albaran;
}

template <class D>
TAlbaranAlmacen<D>::~TAlbaranAlmacen() = default;

template <class D>
std::string TAlbaranAlmacen<D>::GetDescripcion() {
  char texto[96];
  std::snprintf(texto, sizeof texto, "%s : %04d/%07d", NombreNota(), this->GetSerieCodigo(), this->Numero);
  return texto;
}

template <class D>
int TAlbaranAlmacen<D>::CargarOrigenes(db::Statement& st, Lista& lista, int tipo, const std::string& prefijo) {
  try {
    return nota_almacen::CargarOrigenes(st, *this, tipo, [&lista](std::unique_ptr<TDocumentoAlmacen> d) {
      lista.emplace_back(static_cast<D*>(d.release()));
    });
  } catch (const std::exception& e) {
    Notifier::Current().Message(Notifier::Kind::Error, nota_almacen::kTitulo, prefijo + e.what());
    return 0;
  }
}

template <class D>
int TAlbaranAlmacen<D>::LoadReferencias(db::Statement& st, Lista& lista) {
  return CargarOrigenes(st, lista, tipo_documento::Pedido, std::string("Update - ") + NombreNota() + ": \n\n");
}

template <class D>
int TAlbaranAlmacen<D>::UpdateServido(db::Statement& st, Lista& lista) {
  int filas = 0;
  try {
    db::Query q(st.transaction());
    filas = nota_almacen::ActualizarServidoLista(st, q, lista, tipo_documento::Pedido);
  } catch (const std::exception& e) {
    Notifier::Current().Message(Notifier::Kind::Error, nota_almacen::kTitulo,
                                std::string("Update - ") + NombreNota() + ": \n\n" + e.what());
  }
  return filas;
}

template <class D>
std::vector<nota_almacen::TablaDocumento> TAlbaranAlmacen<D>::TablasPropias() const {
  return {};
}

template <class D>
int TAlbaranAlmacen<D>::UpdateNumeracion(db::Statement& st, int serieAnterior, int numeroAnterior) {
  this->Nuevo = false;
  this->Modificado = false;
  try {
    // The document's own kind moves, so that an order or quotation moves its own rows.
    return nota_almacen::Renumerar(st, *this, serieAnterior, numeroAnterior, TablasPropias());
  } catch (const std::exception& e) {
    Notifier::Current().Message(Notifier::Kind::Error, nota_almacen::kTitulo,
                                std::string("UpdateNumeración - ") + NombreNota() + ": \n\n" + e.what());
    return 0;
  }
}

template <class D>
void TAlbaranAlmacen<D>::CalcDescuentosLinea(TLineaAlmacen& l) {
  nota_almacen::CalcDescuentosLinea(l);
}

template <class D>
int TAlbaranAlmacen<D>::DeleteReferenciasYLineas(db::Statement& st) {
  return nota_almacen::DeleteReferenciasYLineas(st, *this);
}

template <class D>
bool TAlbaranAlmacen<D>::Exists(db::Query& q) {
  return nota_almacen::Existe(q, *this);
}

template <class D>
int TAlbaranAlmacen<D>::UpdateEstadoStock(db::Statement& st) {
  return nota_almacen::GuardarEstadoStock(st, *this, GuardaSincronizado() ? &this->Sincronizado : nullptr);
}

template <class D>
void TAlbaranAlmacen<D>::EmpezarTotales() {
  std::fesetround(FE_UPWARD);
  this->Notificar(this->OnAntesCalcTotales);
  this->TOTALBASE = 0;
  this->TOTALIVA = 0;
  this->TOTALRECARGO = 0;
  this->TOTALIVA_TASAS = 0;
  this->TOTALRECARGO_TASAS = 0;
}

template class TAlbaranAlmacen<TSalidaAlmacen>;
template class TAlbaranAlmacen<TEntradaAlmacen>;
