// A purchase document: the invoice a supplier sends. Beside what every document holds it keeps
// its supplier (owned, filled in place), its seller, the supplier's name as stored with it, and
// its money totals with their split by VAT rate. The purchase invoice derives from it.
#pragma once

#include <memory>
#include <string>

#include "sales/documento.h"
#include "tills/vendedor.h"

class TProveedor;

namespace db {
class DataSet;
}  // namespace db

class TDocumentoCompra : public TDocumento {
 public:
  // Every amount 0, an empty supplier of its own.
  TDocumentoCompra();
  ~TDocumentoCompra() override;

  // Reads the header from the current row of a dataset.
  virtual void SetDatos(db::DataSet& fila) = 0;
  // Loads the delivery notes of the stored invoice; rows found.
  virtual int LoadAlbaranes(db::Query& query) = 0;
  // Releases every delivery note of the stored invoice; rows affected.
  virtual int UnlinkAlbaranes(db::Statement& statement) = 0;

  TVendedor Vendedor;  // VENDEDOR_, NOMVENDEDOR
  std::unique_ptr<TProveedor> Proveedor;  // PROVEEDOR_; lives as long as the document
  std::string NOMPROVEEDOR;
  double PORDTO = 0, IMPORTEDTO = 0, SUBTOTAL = 0, TOTALIVA = 0, TOTALRECARGO = 0;
  double BASE1 = 0, BASE2 = 0, BASE3 = 0, BASEEXENTA = 0;
  double IVA1 = 0, IVA2 = 0, IVA3 = 0;
  double RECARGO1 = 0, RECARGO2 = 0, RECARGO3 = 0;
};
