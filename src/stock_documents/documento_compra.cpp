#include "stock_documents/documento_compra.h"

#include "purchasing/proveedor.h"

TDocumentoCompra::TDocumentoCompra() : Proveedor(std::make_unique<TProveedor>()) {
  EsFacturaTicket = true;
  NombreClase = "TDocumentoCompra";
}

TDocumentoCompra::~TDocumentoCompra() = default;
