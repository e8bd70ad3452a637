// Loading a purchase invoice: the rows of its notes by kind, its carriage and special-tax VAT
// codes stored as NULL, its signature when the invoice is not found, and the advances applied to
// its notes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/iva.h"
#include "platform/db/query.h"
#include "platform/picture.h"
#include "portfolio/vto_anticipo.h"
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

// The advance of purchase order 3, paid and then moved twice more, applied by 10 to the invoice's
// note 1 and by 15 to its note 2: the invoice lists it once for each note, whatever the movements
// booked on it.
TEST_F(FacturaCompraCargaTest, AnOrdersAdvanceAppliedToTwoNotesIsListedForEach) {
  tdb.Exec(
      "INSERT INTO ENTRADAALMACEN (TIPO_, SERIE_, NUMEROENTRADA_, PROVEEDOR_, SERIEFAC_, FACTURA_) VALUES (10, 1, 1, "
      "'P1', 1, 42);"
      "INSERT INTO ENTRADAALMACEN (TIPO_, SERIE_, NUMEROENTRADA_, PROVEEDOR_, SERIEFAC_, FACTURA_) VALUES (10, 1, 2, "
      "'P1', 1, 42);"
      "INSERT INTO VENCIMIENTO (VENCIMIENTO_, TIPO, FECHA, CONCEPTO, IMPORTE) VALUES (900, 'B', '2026-11-20', "
      "'Anticipo', 25);"
      "INSERT INTO VTOANTIPAGO (VENCIMIENTO_, PROVEEDOR_, SERIE_, NUMEROENTRADA_, TIPO_, NUMERO) VALUES (900, 'P1', 1, "
      "3, 9, 1);");
  for (int n = 1; n <= 3; ++n)
    tdb.Exec("INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, CONCEPTO_, FECHA, CONCEPTO, DEBE) VALUES "
             "(900, " + std::to_string(n) + ", 'P', " + std::to_string(n + 4) + ", '2026-11-20', 'Anticipo', 25)");
  for (const auto& [nota, importe] : {std::pair{1, 10}, std::pair{2, 15}})
    tdb.Exec("INSERT INTO REFERENCIASVTO (VENCIMIENTO_, ES, SERIE_, NUMERODOC_, TIPODOC_, TIPO_REF, SERIE_REF, "
             "NUMDOC_REF, IMPORTE_REF) VALUES (900, 'E', 1, 3, 9, 10, 1, " + std::to_string(nota) + ", " +
             std::to_string(importe) + ")");
  TFacturaEntradaAlmacen f;
  ASSERT_EQ(Leer(f), 1);
  // Advance, amount, note it is applied to, portfolio concept (that of the first movement after
  // the origin), and the order it was paid on.
  std::vector<std::string> leidos;
  for (const auto& a : f.Anticipos)
    leidos.push_back(std::to_string(a->VENCIMIENTO_) + " " + std::to_string(static_cast<int>(a->IMPORTE_REF)) +
                     " nota " + std::to_string(a->NUMDOC_REF) + " concepto " + std::to_string(a->CON_CARTERA) +
                     " pedido " + std::to_string(a->Documento.Tipo) + "/" + std::to_string(a->Documento.Numero) +
                     " " + a->Documento.Parte);
  EXPECT_EQ(leidos, (std::vector<std::string>{"900 10 nota 1 concepto 6 pedido 9/3 P1",
                                              "900 15 nota 2 concepto 6 pedido 9/3 P1"}));
}

TEST_F(FacturaCompraCargaTest, AnInvoiceNotFoundKeepsNoSignature) {
  TFacturaEntradaAlmacen f;
  f.Firma = std::make_unique<Picture>(2, 2, ColorType::Rgb);
  EXPECT_EQ(Leer(f, 43), 0);
  EXPECT_TRUE(!f.Firma || f.Firma->Empty());
}

}  // namespace
