// The direct purchase invoice: one note stored once and brought into stock once, the invoice
// numbered from the series' purchase-invoice counter (or keeping its number) and stored direct,
// and what stops it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "portfolio/forma_pago.h"
#include "purchasing/proveedor.h"
#include "stock/almacen.h"
#include "stock_documents/albaran_compra.h"
#include "stock_documents/factura_directa_entrada.h"
#include "stock_documents/factura_entrada_almacen.h"
#include "stock_documents/linea_almacen.h"
#include "support/consultas.h"
#include "support/recording_notifier.h"
#include "support/test_database.h"
#include "tills/serie.h"

using testing_support::TestDatabase;

namespace {

// Series 1 with the purchase-invoice counter at 10 and invoices 10 and 11 stored, supplier P1,
// the central warehouse and a wine bought by the case of 12, paid in one instalment at 30 days.
class FacturaDirectaCompraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Exec("INSERT INTO SERIE (SERIE_, DESCRIPCION, SIGFACTURACOMPRA, INIFACTURACOMPRA, SIGALBARANCOMPRA, "
         "INIALBARANCOMPRA) VALUES (1, 'Compras', 10, 1, 1, 1)");
    Exec("INSERT INTO FACTURACOMPRA (SERIEFAC_, FACTURA_) VALUES (1, 10)");
    Exec("INSERT INTO FACTURACOMPRA (SERIEFAC_, FACTURA_) VALUES (1, 11)");
    Exec("INSERT INTO PROVEEDOR (PROVEEDOR_, NOMBRE, DEBE, HABER, SALDO) VALUES ('P1', 'Bodegas Sur', 0, 0, 0)");
    Exec("INSERT INTO ALMACEN (ALMACEN_, NOMBRE) VALUES ('001', 'Central')");
    Exec("INSERT INTO IVA (IVA_, IVA, REC) VALUES (1, 21, 5.2)");
    Exec("INSERT INTO ARTICULO (ARTICULO_, NOMBRE, IVA_, IVACOMPRA_, FACTOR, FACTORCOMPRA) "
         "VALUES ('VINO', 'Vino', 1, 1, 1, 12)");
    Exec("INSERT INTO FORMAPAGO (FORMAPAGO_, DESCRIPCION) VALUES (3, 'A 30 dias')");
  }

  // The wrapper's note: 2 cases of wine at 10 (VAT 21 %) from P1 into the central warehouse.
  void Preparar(TFacturaDirectaEntrada& d) {
    TAlbaranCompra& a = *d.Albaran;
    a.Serie->SERIE_ = 1;
    a.Proveedor->SetCodigo("P1");
    a.Proveedor->NOMBRE = "Bodegas Sur";
    a.Almacen->ALMACEN_ = "001";
    a.Fecha = TDateTime::FromParts(2026, 3, 2);
    a.FormaPago->FORMAPAGO_ = 3;
    a.FormaPago->NVENCIMIENTOS = 1;
    a.FormaPago->TIPOIMPORTES = 'I';
    a.FormaPago->VTOS_AL_FRA = 'A';
    a.FormaPago->DIA[0] = 30;
    auto l = std::make_unique<TLineaAlmacen>();
    l->SetPropietario(&a);
    l->Articulo->articulo_ = "VINO";
    l->Articulo->factor = 1;
    l->Articulo->factorcompra = 12;
    l->Articulo->AFECTA_STOCK = true;
    l->Articulo->IvaCompra->IVA_ = 1;
    l->Articulo->IvaCompra->IVA = 21;
    l->CONCEPTO = "Vino";
    l->CANTIDAD = 2;
    l->PRECIO = 10;
    a.Lineas.push_back(std::move(l));
    d.CalcTotales(q);
  }

  std::string Fila(const std::string& sql) { return testing_support::FilaTexto(tr, sql); }
  int Contar(const std::string& sql) { return testing_support::Contar(tr, sql); }
  void Exec(const std::string& sql) { testing_support::Ejecutar(tr, sql); }
  std::string Estado() {
    return Fila("SELECT (SELECT SIGFACTURACOMPRA FROM SERIE WHERE SERIE_ = 1), "
                "(SELECT COUNT(*) FROM FACTURACOMPRA), (SELECT COUNT(*) FROM ENTRADAALMACEN), "
                "(SELECT COUNT(*) FROM VENCIMIENTOPAGO), (SELECT COALESCE(SUM(STOCK), 0) FROM ARTALMACEN) "
                "FROM RDB$DATABASE");
  }

  TestDatabase tdb;
  db::Transaction tr{tdb.database()};
  db::Statement st{tr};
  db::Query q{tr};
};

TEST_F(FacturaDirectaCompraTest, TakesTheNextFreeNumberStoresTheNoteOnceAndMovesStockOnce) {
  TFacturaDirectaEntrada d;
  Preparar(d);
  EXPECT_EQ(d.Save(st), 1);
  EXPECT_EQ(d.Numero, 12);
  EXPECT_EQ(d.GetDescripcion(), "Factura de Compra : 0001/0000012");
  EXPECT_FALSE(d.GetNuevo());
  EXPECT_EQ(Fila("SELECT SIGFACTURACOMPRA FROM SERIE WHERE SERIE_ = 1"), "13;");
  EXPECT_EQ(Fila("SELECT FDIRECTA, PROVEEDOR_, NUMLINEAS, TOTAL, FECHA FROM FACTURACOMPRA WHERE FACTURA_ = 12"),
            "1;P1;1;24.2;02/03/2026;");
  EXPECT_EQ(Fila("SELECT COUNT(*), MIN(FACTURA_), MIN(FACTURADO) FROM ENTRADAALMACEN"), "1;12;S;");
  EXPECT_EQ(Fila("SELECT STOCK FROM ARTALMACEN WHERE ALMACEN_ = '001' AND ARTICULO_ = 'VINO'"), "24;");
  EXPECT_EQ(Fila("SELECT COUNT(*), SUM(V.IMPORTE) FROM VENCIMIENTOPAGO P JOIN VENCIMIENTO V ON "
                 "V.VENCIMIENTO_ = P.VENCIMIENTO_ WHERE P.SERIE_ = 1 AND P.FACTURA_ = 12"),
            "1;24.2;");
  EXPECT_EQ(Fila("SELECT HABER, SALDO FROM PROVEEDOR WHERE PROVEEDOR_ = 'P1'"), "24.2;24.2;");

  // Stored again as a stored direct invoice: the note is rewritten, not added, and its stock
  // stays applied once.
  db::Query otra(tr);
  d.SaveOrUpdateNota(st, otra);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM ENTRADAALMACEN"), 1);
  EXPECT_EQ(Fila("SELECT STOCK FROM ARTALMACEN WHERE ALMACEN_ = '001' AND ARTICULO_ = 'VINO'"), "24;");

  // Deleted: the invoice, its due date and its balance go, the note leaves stock and goes.
  testing_support::RecordingNotifier avisos;
  EXPECT_EQ(d.Delete(st), 1);
  EXPECT_EQ(Estado(), "13;2;0;0;0;");
  EXPECT_EQ(Fila("SELECT HABER, SALDO FROM PROVEEDOR WHERE PROVEEDOR_ = 'P1'"), "0;0;");
  EXPECT_TRUE(avisos.texts().empty()) << "the wrapper deletes its own note without asking";
}

TEST_F(FacturaDirectaCompraTest, ANewWrapperStoredThroughSaveOrUpdateNotaStoresItsNoteOnce) {
  TFacturaDirectaEntrada d;
  Preparar(d);
  d.SaveOrUpdateNota(st, q);
  EXPECT_EQ(Estado(), "13;3;1;1;24;");
}

TEST_F(FacturaDirectaCompraTest, ANumberedInvoiceKeepsItsNumberAndTheCounter) {
  TFacturaDirectaEntrada d;
  Preparar(d);
  d.Factura->Numero = 40;
  EXPECT_EQ(d.Save(st), 1);
  EXPECT_EQ(d.Numero, 40);
  EXPECT_EQ(Fila("SELECT SIGFACTURACOMPRA FROM SERIE WHERE SERIE_ = 1"), "10;");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM FACTURACOMPRA WHERE FACTURA_ = 40 AND FDIRECTA = 1"), 1);

}

// Storing a numbered direct invoice always takes the next free number of the series, whatever
// number the invoice held, and moves the counter past it.
TEST_F(FacturaDirectaCompraTest, SaveNumeradaTakesTheNextFreeNumberEvenOverAGivenOne) {
  TFacturaDirectaEntrada d;
  Preparar(d);
  d.Factura->Numero = 41;
  d.SaveNumerada(st, q);
  EXPECT_EQ(d.Numero, 12);
  EXPECT_EQ(d.Factura->Numero, 12);
  EXPECT_EQ(Fila("SELECT SIGFACTURACOMPRA FROM SERIE WHERE SERIE_ = 1"), "13;");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM FACTURACOMPRA WHERE FACTURA_ = 12 AND FDIRECTA = 1"), 1);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM FACTURACOMPRA WHERE FACTURA_ = 41"), 0);
}

TEST_F(FacturaDirectaCompraTest, NothingIsStoredWhenTheSupplierTheNoteOrTheInvoiceIsRefused) {
  const std::string antes = Estado();
  {
    TFacturaDirectaEntrada d;
    Preparar(d);
    d.Albaran->Proveedor->SetCodigo("NOHAY");
    try {
      d.Save(st);
      ADD_FAILURE() << "an unknown supplier is refused";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "¡El proveedor indicado no existe!");
    }
  }
  EXPECT_EQ(Estado(), antes);
  {
    // The note refuses an unknown payment method: the invoice stops with it.
    testing_support::RecordingNotifier avisos;
    TFacturaDirectaEntrada d;
    Preparar(d);
    d.Albaran->FormaPago->FORMAPAGO_ = 99;
    EXPECT_EQ(d.Save(st), 0);
    EXPECT_TRUE(d.GetNuevo());
    EXPECT_EQ(avisos.texts().size(), 1u);
    TFacturaDirectaEntrada numerada;
    Preparar(numerada);
    numerada.Albaran->FormaPago->FORMAPAGO_ = 99;
    numerada.SaveNumerada(st, q);
  }
  EXPECT_EQ(Estado(), antes);
  {
    // The invoice refuses its store (its number is invoice 11's, whose due date carries a payment):
    // the note it was to cover is neither stored nor brought into stock, by either way of storing.
    Exec("INSERT INTO VENCIMIENTO (VENCIMIENTO_, TIPO, IMPORTE) VALUES (900, 'P', 50)");
    Exec("INSERT INTO VENCIMIENTOPAGO (VENCIMIENTO_, PROVEEDOR_, SERIE_, FACTURA_, NUMERO) "
         "VALUES (900, 'P1', 1, 11, 1)");
    Exec("INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, DEBE, HABER) VALUES (900, 2, 'P', 20, 0)");
    const std::string conPago = Estado();
    testing_support::RecordingNotifier avisos;
    TFacturaDirectaEntrada d;
    Preparar(d);
    d.Factura->Numero = 11;
    EXPECT_EQ(d.Save(st), 0);
    EXPECT_TRUE(d.GetNuevo());
    EXPECT_TRUE(d.Albaran->GetNuevo()) << "the note is still to be stored";
    EXPECT_EQ(d.Albaran->GetNumero(), 0);
    EXPECT_EQ(Estado(), conPago);
    d.SaveOrUpdateNota(st, q);
    EXPECT_EQ(Estado(), conPago);
    EXPECT_EQ(avisos.texts(), std::vector<std::string>(2, "No se puede modificar la factura 0001/0000011 ya que tiene "
                                                          "vencimientos pagados y/o remesados"));
    // Given a free number, the same copy stores note and invoice once.
    avisos.Clear();
    d.Factura->Numero = 40;
    EXPECT_EQ(d.Save(st), 1);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM ENTRADAALMACEN"), 1);
    EXPECT_EQ(Fila("SELECT STOCK FROM ARTALMACEN WHERE ALMACEN_ = '001' AND ARTICULO_ = 'VINO'"), "24;");
    EXPECT_TRUE(avisos.texts().empty());
  }
}

// A paid due date refuses a rewrite that changes the total, before anything is written: the
// note, its stock, the invoice and its due dates stay as stored. The same total is rewritten.
TEST_F(FacturaDirectaCompraTest, APaidDueDateRefusesANewTotalWithNothingWritten) {
  TFacturaDirectaEntrada d;
  Preparar(d);
  ASSERT_EQ(d.Save(st), 1);
  Exec("UPDATE VENCIMIENTOPAGO SET PAGADO = 'S'");
  const std::string guardado = Estado();
  const std::string importes = "SELECT (SELECT TOTAL FROM ENTRADAALMACEN), (SELECT MAX(CANTIDAD) FROM LINEAENTRADA), "
                               "(SELECT TOTAL FROM FACTURACOMPRA WHERE FACTURA_ = 12), (SELECT SUM(V.IMPORTE) FROM "
                               "VENCIMIENTO V JOIN VENCIMIENTOPAGO P ON P.VENCIMIENTO_ = V.VENCIMIENTO_) FROM RDB$DATABASE";
  ASSERT_EQ(Fila(importes), "24.2;2;24.2;24.2;");
  d.Albaran->Lineas[0]->CANTIDAD = 3;
  {
    testing_support::RecordingNotifier avisos;
    EXPECT_EQ(d.Update(st), 0);
    ASSERT_EQ(avisos.entries().size(), 1u);
    EXPECT_EQ(avisos.entries()[0].caption, "Modificar factura");
    EXPECT_EQ(avisos.entries()[0].text,
              "No se puede modificar la factura 0001/0000012 ya que tiene vencimientos pagados y/o remesados");
  }
  EXPECT_EQ(Fila(importes), "24.2;2;24.2;24.2;");
  EXPECT_EQ(Estado(), guardado);

  d.Albaran->Lineas[0]->CANTIDAD = 2;
  d.Albaran->Lineas[0]->COMENTARIO = "Caja abierta";
  testing_support::RecordingNotifier avisos;
  EXPECT_EQ(d.Update(st), 1);
  EXPECT_TRUE(avisos.entries().empty());
  EXPECT_EQ(Fila("SELECT COMENTARIO FROM LINEAENTRADA"), "Caja abierta;");
  EXPECT_EQ(Fila(importes), "24.2;2;24.2;24.2;");
  EXPECT_EQ(Estado(), guardado);
}

// A rewrite whose note refuses to be stored (an unknown payment method) stops there: the note
// says why, and neither it nor the invoice is rewritten.
TEST_F(FacturaDirectaCompraTest, ANoteThatRefusesTheRewriteStopsIt) {
  TFacturaDirectaEntrada d;
  Preparar(d);
  ASSERT_EQ(d.Save(st), 1);
  const std::string guardado = Estado() + Fila("SELECT TOTAL FROM FACTURACOMPRA WHERE FACTURA_ = 12");
  d.Albaran->Lineas[0]->CANTIDAD = 3;
  d.Albaran->FormaPago->FORMAPAGO_ = 99;
  testing_support::RecordingNotifier avisos;
  EXPECT_EQ(d.Update(st), 0);
  EXPECT_EQ(avisos.texts().size(), 1u);
  EXPECT_EQ(Estado() + Fila("SELECT TOTAL FROM FACTURACOMPRA WHERE FACTURA_ = 12"), guardado);
  EXPECT_EQ(Fila("SELECT MAX(CANTIDAD) FROM LINEAENTRADA"), "2;");
}

// A payment of part of the due date holds as a full one does: a rewrite with a new total and a
// delete are refused with their warnings, answer 0 and leave the note, its stock, the invoice,
// its due date, the payment and the supplier's balance as stored.
TEST_F(FacturaDirectaCompraTest, APartPaymentRefusesANewTotalAndTheDeleteWithNothingWritten) {
  TFacturaDirectaEntrada d;
  Preparar(d);
  ASSERT_EQ(d.Save(st), 1);
  Exec("INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, FECHA, CONCEPTO, DEBE) SELECT VENCIMIENTO_, 2, "
       "'P', '2026-04-01', 'Pago', 10 FROM VENCIMIENTOPAGO");
  Exec("UPDATE PROVEEDOR SET DEBE = DEBE + 10, SALDO = SALDO - 10 WHERE PROVEEDOR_ = 'P1'");
  const std::string guardado =
      "SELECT (SELECT TOTAL FROM ENTRADAALMACEN), (SELECT MAX(CANTIDAD) FROM LINEAENTRADA), (SELECT TOTAL FROM "
      "FACTURACOMPRA WHERE FACTURA_ = 12), (SELECT SUM(V.IMPORTE) FROM VENCIMIENTO V JOIN VENCIMIENTOPAGO P ON "
      "P.VENCIMIENTO_ = V.VENCIMIENTO_), (SELECT COUNT(*) || '/' || SUM(COALESCE(DEBE, 0)) FROM MOVIMIENTOCARTERA), "
      "(SELECT DEBE || '/' || HABER || '/' || SALDO FROM PROVEEDOR WHERE PROVEEDOR_ = 'P1') FROM RDB$DATABASE";
  const std::string antes = Estado() + Fila(guardado);
  ASSERT_EQ(Contar("SELECT COUNT(*) FROM MOVIMIENTOCARTERA WHERE NUMERO = 2 AND DEBE = 10"), 1);
  d.Albaran->Lineas[0]->CANTIDAD = 3;
  {
    testing_support::RecordingNotifier avisos;
    EXPECT_EQ(d.Update(st), 0);
    EXPECT_EQ(avisos.texts(), std::vector<std::string>{"No se puede modificar la factura 0001/0000012 ya que tiene "
                                                       "vencimientos pagados y/o remesados"});
    EXPECT_EQ(Estado() + Fila(guardado), antes);
  }
  testing_support::RecordingNotifier avisos;
  EXPECT_EQ(d.Delete(st), 0);
  EXPECT_EQ(avisos.texts(), std::vector<std::string>{"No se puede eliminar la factura 0001/0000012 ya que tiene "
                                                     "vencimientos pagados y/o remesados"});
  EXPECT_EQ(Estado() + Fila(guardado), antes);
}

// A rewrite with another quantity brings the difference into stock, once however often it is
// stored; a delete takes out what the stored note brought in, whatever the copy holds.
TEST_F(FacturaDirectaCompraTest, StockFollowsEveryRewriteAndTheDeleteTakesOutWhatIsStored) {
  TFacturaDirectaEntrada d;
  Preparar(d);
  ASSERT_EQ(d.Save(st), 1);
  const std::string stock = "SELECT STOCK FROM ARTALMACEN WHERE ALMACEN_ = '001' AND ARTICULO_ = 'VINO'";
  ASSERT_EQ(Fila(stock), "24;");
  struct {
    double cajas;
    const char* stock;
  } pasos[] = {{3, "36;"}, {3, "36;"}, {1, "12;"}};
  for (const auto& k : pasos) {
    SCOPED_TRACE(k.cajas);
    d.Albaran->Lineas[0]->CANTIDAD = k.cajas;
    d.CalcTotales(q);
    EXPECT_EQ(d.Update(st), 1);
    EXPECT_EQ(Fila(stock), k.stock);
  }
  d.Albaran->Lineas[0]->CANTIDAD = 5;  // never stored
  testing_support::RecordingNotifier avisos;
  EXPECT_EQ(d.Delete(st), 1);
  EXPECT_EQ(Fila(stock), "0;");
  EXPECT_EQ(Estado(), "13;2;0;0;0;");
}

}  // namespace
