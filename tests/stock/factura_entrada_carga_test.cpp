// Loading a purchase invoice: the rows of its notes by kind, its carriage and special-tax VAT
// codes stored as NULL, and its signature when the invoice is not found.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "catalogue/iva.h"
#include "platform/db/query.h"
#include "platform/picture.h"
#include "stock_documents/albaran_compra.h"
#include "stock_documents/factura_entrada_almacen.h"
#include "support/consultas.h"
#include "support/test_database.h"
#include "tills/serie.h"

namespace {

class FacturaCompraCargaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tdb.Exec(
        "INSERT INTO SERIE (SERIE_, DESCRIPCION) VALUES (1, 'Compras');"
        "INSERT INTO PROVEEDOR (PROVEEDOR_, NOMBRE) VALUES ('P1', 'Bodegas');"
        "INSERT INTO FACTURACOMPRA (SERIEFAC_, FACTURA_, PROVEEDOR_, FECHA, CODIVAPORTES, PORIVAIMPESPECIAL) "
        "VALUES (1, 42, 'P1', '2026-12-01', NULL, NULL);");
  }
  // Invoice 1/42 read from the database.
  int Leer(TFacturaEntradaAlmacen& f, int numero = 42) {
    f.Serie->SERIE_ = 1;
    f.Numero = numero;
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    return f.Select(q);
  }
  testing_support::TestDatabase tdb;
};

TEST_F(FacturaCompraCargaTest, NotesOfOtherKindsLoadAsPlainEntryDocuments) {
  for (int tipo : {8, 9, 10})
    tdb.Exec("INSERT INTO ENTRADAALMACEN (TIPO_, SERIE_, NUMEROENTRADA_, PROVEEDOR_, SERIEFAC_, FACTURA_) VALUES (" +
             std::to_string(tipo) + ", 1, 5, 'P1', 1, 42)");
  TFacturaEntradaAlmacen f;
  ASSERT_EQ(Leer(f), 1);
  ASSERT_EQ(f.Albaranes.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const TEntradaAlmacen& a = *f.Albaranes[i];
    SCOPED_TRACE(a.GetTipo());
    EXPECT_EQ(a.GetTipo(), 8 + static_cast<int>(i));
    EXPECT_EQ(a.GetNumero(), 5);
    EXPECT_EQ(a.NombreClase, a.GetTipo() == 10 ? "TAlbaranCompra" : "TEntradaAlmacen");
    EXPECT_EQ(dynamic_cast<const TAlbaranCompra*>(&a) != nullptr, a.GetTipo() == 10);
  }
}

TEST_F(FacturaCompraCargaTest, NullVatCodesReadAsZero) {
  TFacturaEntradaAlmacen f;
  ASSERT_EQ(Leer(f), 1);
  EXPECT_EQ(f.IvaPortes->IVA_, 0);
  EXPECT_EQ(f.IvaImpEspecial->IVA_, 0);
}

TEST_F(FacturaCompraCargaTest, AnInvoiceNotFoundKeepsNoSignature) {
  TFacturaEntradaAlmacen f;
  f.Firma = std::make_unique<Picture>(2, 2, ColorType::Rgb);
  EXPECT_EQ(Leer(f, 43), 0);
  EXPECT_TRUE(!f.Firma || f.Firma->Empty());
}

}  // namespace
