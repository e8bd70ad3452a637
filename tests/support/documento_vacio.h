// Documents that store and read nothing themselves, for tests of what a document does in memory
// (its steps, amounts and lines) without a row behind it. A test derives from one and overrides
// only what it watches.
#pragma once

#include <string>

#include "sales/documento.h"
#include "sales/documento_venta.h"

namespace testing_support {

// Any kind of document: every storage step does nothing and reports no row touched.
template <class Base = TDocumento>
class DocumentoVacio : public Base {
 public:
  int Delete(db::Statement&) override { return 0; }
  int Update(db::Statement&) override { return 0; }
  int Save(db::Statement&) override { return 0; }
  int Select(db::Query&) override { return 0; }
  int ClearLineas() override { return 0; }
  void Hook13() override {}
  std::string GetDescripcion() override { return {}; }
};

// A sales document that, besides, finds no row of its own and loads or deletes no lines.
class DocumentoVentaVacio : public DocumentoVacio<TDocumentoVenta> {
 public:
  void SetDatos(db::DataSet&) override {}
  bool Exists(db::Query&) override { return false; }
  int LoadLineas(db::Query&) override { return 0; }
  int DeleteLineas(db::Statement&) override { return 0; }
};

}  // namespace testing_support
