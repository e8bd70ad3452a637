// The purchase delivery note: construction, caption and the header loaders.
#include "stock_documents/albaran_compra.h"

#include <cstdio>

#include "sales/forma_envio.h"

TAlbaranCompra::TAlbaranCompra() : FormaEnvio(std::make_unique<TFormaEnvio>()) {
  NombreDisplay = "Albarán Compra";
  CodigoEntidad = "ALBC";
  NombreClase = "TAlbaranCompra";
  Tipo = tipo_documento::Albaran;
}

TAlbaranCompra::~TAlbaranCompra() = default;

std::string TAlbaranCompra::GetDescripcion() {
  char texto[96];
  std::snprintf(texto, sizeof texto, "Albarán de Compra : %04d/%07d", GetSerieCodigo(), Numero);
  return texto;
}

int TAlbaranCompra::Delete(db::Statement&) { return 0; }
int TAlbaranCompra::Update(db::Statement&) { return 0; }
int TAlbaranCompra::Save(db::Statement& statement) { return SaveValidado(statement, true); }
int TAlbaranCompra::Select(db::Query&) { return 0; }
void TAlbaranCompra::CalcTotales(db::Query&) {}
void TAlbaranCompra::ActualizarStock(db::Statement&) {}
void TAlbaranCompra::RevertirStock(db::Statement&) {}
int TAlbaranCompra::SetDatos(db::DataSet&) { return 0; }
int TAlbaranCompra::LoadByKey(db::Query&) { return 0; }
int TAlbaranCompra::UpdateServido(db::Statement&, TListaDocumentosEntrada&) { return 0; }
int TAlbaranCompra::LoadReferencias(db::Statement&, TListaDocumentosEntrada&) { return 0; }
int TAlbaranCompra::SaveValidado(db::Statement&, bool) { return 0; }
int TAlbaranCompra::ServirDocumento(TEntradaAlmacen*, db::Query&, db::Statement&) { return 0; }
int TAlbaranCompra::UpdateNumeracion(db::Statement&, int, int) { return 0; }
void TAlbaranCompra::CalcDescuentosLinea(TLineaAlmacen&) {}
int TAlbaranCompra::DeleteReferenciasYLineas(db::Statement&) { return 0; }
int TAlbaranCompra::LoadLineas(db::Query&) { return 0; }
int TAlbaranCompra::LoadPropuestas(db::Statement&, TListaDocumentosEntrada&) { return 0; }
bool TAlbaranCompra::Exists(db::Query&) { return false; }
int TAlbaranCompra::UpdateEstadoStock(db::Statement&) { return 0; }
