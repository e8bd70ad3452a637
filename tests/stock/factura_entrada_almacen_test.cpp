// The purchase invoice over purchase delivery notes: numbering, the notes it links, due dates
// with an advance and the supplier's balance, a changed amount, and the refusal to delete an
// invoice with a remitted due date.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "portfolio/forma_pago.h"
#include "portfolio/vencimiento_pago.h"
#include "purchasing/proveedor.h"
#include "stock_documents/albaran_compra.h"
#include "stock_documents/documento_almacen.h"
#include "stock_documents/documento_compra.h"
#include "stock_documents/factura_entrada_almacen.h"
#include "stock_documents/linea_almacen.h"
#include "support/consultas.h"
#include "support/recording_notifier.h"
#include "support/test_database.h"
#include "tills/serie.h"

using testing_support::TestDatabase;

namespace {

// Series 1 and supplier "P1", who owes 10 and is owed 40, and the purchase notes of series 1
// that the tests invoice.
class FacturaCompraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Exec("INSERT INTO SERIE (SERIE_, DESCRIPCION, SIGFACTURACOMPRA, INIFACTURACOMPRA) VALUES (1, 'Compras', 5, 1)");
    Exec("INSERT INTO PROVEEDOR (PROVEEDOR_, NOMBRE, DEBE, HABER, SALDO) VALUES ('P1', 'Bodegas', 10, 40, 30)");
  }

  // A stored purchase note of supplier P1 in series 1 whose one line is worth `importe` (no VAT),
  // paid in `plazos` equal instalments by payment method `forma`.
  std::unique_ptr<TEntradaAlmacen> Nota(int numero, double importe, int forma, int plazos) {
    auto n = std::make_unique<TEntradaAlmacen>();
    n->SetTipo(tipo_documento::Albaran);
    n->Serie->SERIE_ = 1;
    n->Numero = numero;
    n->Fecha = TDateTime::FromParts(2026, 12, 1);
    n->Proveedor->SetCodigo("P1");
    n->Proveedor->NOMBRE = "Bodegas";
    n->FormaPago->FORMAPAGO_ = static_cast<int16_t>(forma);
    n->FormaPago->NVENCIMIENTOS = static_cast<int16_t>(plazos);
    n->FormaPago->TIPOIMPORTES = 'I';
    n->FormaPago->VTOS_AL_FRA = 'A';
    for (int i = 0; i < plazos; ++i) n->FormaPago->DIA[i] = static_cast<int16_t>(30 * (i + 1));
    auto l = std::make_unique<TLineaAlmacen>();
    l->SetPropietario(n.get());
    l->ImporteNeto = importe;
    n->Lineas.push_back(std::move(l));
    n->ImporteTotal = importe;
    Exec("INSERT INTO ENTRADAALMACEN (TIPO_, SERIE_, NUMEROENTRADA_, PROVEEDOR_, FECHA, PAGADO) VALUES (10, 1, " +
         std::to_string(numero) + ", 'P1', '2026-12-01', 'N')");
    return n;
  }

  // Invoice 7 of series 1 over two notes: one of 200 in two instalments, one of 100 in one, with
  // an advance of 50; totalled and given its grouped due dates.
  void Facturar(TFacturaEntradaAlmacen& f) {
    notas.push_back(Nota(1, 200, 1, 2));
    notas.push_back(Nota(2, 100, 2, 1));
    for (auto& n : notas) ASSERT_TRUE(f.AddAlbaran(n.get(), &q));
    f.Numero = 7;
    f.SetFecha(TDateTime::FromParts(2026, 12, 10));
    f.SetAnticipoTotal(50);
    f.CalcTotales(q);
    f.CalcVencimientos(q, true);
  }

  // Invoice 7 stored anew as Facturar makes it, over an empty ledger: no invoice, note or due date
  // stored before it, and supplier P1 back at DEBE 10, HABER 40, SALDO 30.
  void FacturarDeNuevo(TFacturaEntradaAlmacen& f) {
    Exec("DELETE FROM VENCIMIENTO");
    Exec("DELETE FROM FACTURACOMPRA");
    Exec("DELETE FROM ENTRADAALMACEN");
    Exec("UPDATE PROVEEDOR SET DEBE = 10, HABER = 40, SALDO = 30");
    notas.clear();
    Facturar(f);
    ASSERT_EQ(f.Save(st), 1);
  }

  // An advance of 50 (due date 900) paid to supplier P1 on note 1, its payment booked as movement 2.
  void AnticipoDeLaNota1() {
    Exec("INSERT INTO VENCIMIENTO (VENCIMIENTO_, TIPO, FECHA, CONCEPTO, IMPORTE) VALUES (900, 'B', '2026-11-20', "
         "'Anticipo', 50)");
    Exec("INSERT INTO VTOANTIPAGO (VENCIMIENTO_, PROVEEDOR_, SERIE_, NUMEROENTRADA_, TIPO_, NUMERO) VALUES (900, 'P1', 1, "
         "1, 10, 1)");
    Exec("INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, FECHA, CONCEPTO, HABER) VALUES (900, 1, 'P', "
         "'2026-11-20', 'Anticipo', 50)");
    Exec("INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, FECHA, CONCEPTO, DEBE, SUBTIPO) "
         "VALUES (900, 2, 'P', '2026-11-20', 'Pago anticipo', 50, 'A')");
  }

  // DEBE, HABER and SALDO of supplier P1 as stored now.
  std::string Saldos() { return FilaTexto("SELECT DEBE, HABER, SALDO FROM PROVEEDOR WHERE PROVEEDOR_ = 'P1'"); }
  // NUMERO:IMPORTE of the stored due dates of invoice 7.
  std::string Vencimientos() {
    return FilaTexto(
        "SELECT LIST(P.NUMERO || ':' || CAST(V.IMPORTE AS NUMERIC(10,2)), ' ') FROM "
        "(SELECT * FROM VENCIMIENTOPAGO WHERE SERIE_ = 1 AND FACTURA_ = 7 ORDER BY NUMERO) P "
        "JOIN VENCIMIENTO V ON V.VENCIMIENTO_ = P.VENCIMIENTO_");
  }
  std::string FilaTexto(const std::string& sql) { return testing_support::FilaTexto(tr, sql); }
  int Contar(const std::string& sql) { return testing_support::Contar(tr, sql); }
  void Exec(const std::string& sql) { testing_support::Ejecutar(tr, sql); }
  // Loads invoice `numero` of series 1 into `leida`; what its Select answers, 1 when it is found.
  int Leer(TFacturaEntradaAlmacen& leida, int numero) {
    leida.Serie->SERIE_ = 1;
    leida.Numero = numero;
    return leida.Select(q);
  }

  TestDatabase tdb;
  db::Transaction tr{tdb.database()};
  db::Statement st{tr};
  db::Query q{tr};
  std::vector<std::unique_ptr<TEntradaAlmacen>> notas;
};

TEST_F(FacturaCompraTest, AFreshPurchaseDocumentIsEmpty) {
  TFacturaEntradaAlmacen f;
  const TDocumentoCompra& d = f;
  EXPECT_EQ(d.SUBTOTAL + d.TOTALIVA + d.BASE1 + d.IVA3 + d.RECARGO2 + d.PORDTO, 0);
  EXPECT_EQ(d.NOMPROVEEDOR, "");
  EXPECT_EQ(d.Proveedor->PROVEEDOR_, "");
  EXPECT_EQ(f.GetTipo(), tipo_documento::Factura);
  EXPECT_EQ(f.CRITERIOCAJA, 'N');
  EXPECT_EQ(f.IvaPortes->IVA_, -1);
  f.Serie->SERIE_ = 3;
  f.Numero = 42;
  EXPECT_EQ(f.GetDescripcion(), "Factura de Compra : 0003/0000042");
}

TEST_F(FacturaCompraTest, FirstFreeNumberFromTheLargerOfTheTwoCounters) {
  struct {
    const char* caso;
    int siguiente, inicial;
    std::vector<int> guardadas;
    int esperado;
  } casos[] = {
      {"a gap after the start value", 5, 1, {5, 6, 8}, 7},
      {"the first-invoice number is larger", 3, 100, {}, 100},
  };
  int serie = 10;
  for (const auto& k : casos) {
    SCOPED_TRACE(k.caso);
    ++serie;
    Exec("INSERT INTO SERIE (SERIE_, SIGFACTURACOMPRA, INIFACTURACOMPRA) VALUES (" + std::to_string(serie) + ", " +
         std::to_string(k.siguiente) + ", " + std::to_string(k.inicial) + ")");
    for (int n : k.guardadas)
      Exec("INSERT INTO FACTURACOMPRA (SERIEFAC_, FACTURA_) VALUES (" + std::to_string(serie) + ", " +
           std::to_string(n) + ")");
    TFacturaEntradaAlmacen f;
    f.Serie->SERIE_ = serie;
    f.Serie->Select(q);
    EXPECT_EQ(f.GetSiguienteNumero(q).ToInt(), k.esperado);
    EXPECT_EQ(f.Numero, k.esperado);
  }
}

TEST_F(FacturaCompraTest, ANoteJoinsOnlyWhenItFitsTheInvoice) {
  auto primera = Nota(1, 10, 1, 1);
  TFacturaEntradaAlmacen f;
  ASSERT_TRUE(f.AddAlbaran(primera.get(), &q));
  EXPECT_TRUE(primera->GetFacturado());
  EXPECT_EQ(f.GetSerieCodigo(), 1);
  EXPECT_EQ(f.Proveedor->PROVEEDOR_, "P1");
  EXPECT_EQ(f.NOMPROVEEDOR, "Bodegas");
  EXPECT_FALSE(f.AddAlbaran(primera.get(), &q)) << "an invoiced note is refused";
  auto otroProveedor = Nota(2, 10, 1, 1);
  otroProveedor->Proveedor->SetCodigo("P2");
  EXPECT_FALSE(f.AddAlbaran(otroProveedor.get(), &q));
  auto otraSerie = Nota(3, 10, 1, 1);
  otraSerie->Serie->SERIE_ = 2;
  EXPECT_FALSE(f.AddAlbaran(otraSerie.get(), &q));
  EXPECT_EQ(f.Albaranes.size(), 1u);
}

TEST_F(FacturaCompraTest, TwoNotesWithAnAdvanceGiveTheirDueDatesAndTheSuppliersBalance) {
  TFacturaEntradaAlmacen f;
  Facturar(f);
  ASSERT_EQ(f.ImporteTotal, 300);
  ASSERT_EQ(f.Vencimientos.size(), 4u);
  EXPECT_EQ(f.Save(st), 1);

  EXPECT_EQ(Vencimientos(), "1:50.00 2:83.33 3:83.33 4:83.34;");
  EXPECT_EQ(FilaTexto("SELECT TOTAL, NUMLINEAS, PAGADO, PROVEEDOR_, NOMPROVEEDOR FROM FACTURACOMPRA "
                      "WHERE SERIEFAC_ = 1 AND FACTURA_ = 7"),
            "300;2;N;P1;Bodegas;");
  EXPECT_EQ(FilaTexto("SELECT LIST(NUMEROENTRADA_ || FACTURADO || FACTURA_) FROM ENTRADAALMACEN WHERE SERIEFAC_ = 1"),
            "1S7,2S7;");
  // The 300 the invoice owes went on HABER by an increment; no advance was drawn.
  EXPECT_EQ(Saldos(), "10;340;330;");

  // Loaded back whole.
  TFacturaEntradaAlmacen leida;
  EXPECT_EQ(Leer(leida, 7), 1);
  EXPECT_EQ(leida.ImporteTotal, 300);
  EXPECT_EQ(leida.Proveedor->PROVEEDOR_, "P1");
  EXPECT_EQ(leida.Albaranes.size(), 2u);
  ASSERT_EQ(leida.Vencimientos.size(), 4u);
  EXPECT_EQ(leida.Vencimientos[0]->Factura->Numero, 7);

  // Deleting it gives back what it posted and releases the notes.
  testing_support::RecordingNotifier avisos;
  EXPECT_EQ(leida.Delete(st), 1);
  EXPECT_EQ(Saldos(), "10;40;30;");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM VENCIMIENTOPAGO"), 0);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM ENTRADAALMACEN WHERE FACTURA_ IS NOT NULL OR FACTURADO = 'S'"), 0);
  EXPECT_TRUE(avisos.texts().empty());
}

TEST_F(FacturaCompraTest, ARemittedDueDateRefusesTheDeleteWithNothingChanged) {
  TFacturaEntradaAlmacen f;
  Facturar(f);
  f.Save(st);
  Exec("UPDATE VENCIMIENTO SET REMESADO = 'S' WHERE VENCIMIENTO_ = (SELECT MIN(VENCIMIENTO_) FROM VENCIMIENTOPAGO)");
  const std::string antes = Saldos() + Vencimientos();

  testing_support::RecordingNotifier avisos;
  TFacturaEntradaAlmacen leida;
  Leer(leida, 7);
  leida.FDirecta = 1;  // not even asked about its notes
  EXPECT_EQ(leida.Delete(st), 0);
  EXPECT_EQ(avisos.texts(),
            std::vector<std::string>{
                "No se puede eliminar la factura 0001/0000007 ya que tiene vencimientos pagados y/o remesados"});
  EXPECT_EQ(Saldos() + Vencimientos(), antes);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM FACTURACOMPRA"), 1);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM ENTRADAALMACEN WHERE FACTURA_ = 7"), 2);
}

// An advance of 50 paid to the supplier on the first note is booked against the invoice once:
// one reference, its payment used by 50, the supplier's DEBE up by 50; storing the due dates a
// second time (after deleting them) leaves all of it as one storing does.
TEST_F(FacturaCompraTest, AnAdvanceOfANoteIsBookedOnceEvenWhenTheDueDatesAreStoredAgain) {
  AnticipoDeLaNota1();
  auto comprobar = [&] {
    EXPECT_EQ(Vencimientos(), "1:50.00 2:83.33 3:83.33 4:83.34;");
    EXPECT_EQ(FilaTexto("SELECT COUNT(*), SUM(IMPORTE_REF) FROM REFERENCIASVTO WHERE VENCIMIENTO_ = 900 AND "
                        "SERIE_REF = 1 AND FACTURA_REF = 7 AND ES = 'E'"),
              "1;50;");
    EXPECT_EQ(FilaTexto("SELECT USADO FROM MOVIMIENTOCARTERA WHERE VENCIMIENTO_ = 900 AND NUMERO = 2"), "50;");
    // HABER takes the 300 owed, DEBE the 50 the advance covers.
    EXPECT_EQ(Saldos(), "60;340;280;");
  };
  TFacturaEntradaAlmacen f;
  Facturar(f);
  ASSERT_EQ(f.Save(st), 1);
  {
    SCOPED_TRACE("stored once");
    comprobar();
  }
  EXPECT_EQ(f.AnticiposAplicar.size(), 1u);

  f.DeleteVencimientos(st);
  EXPECT_EQ(Saldos(), "10;40;30;");
  EXPECT_EQ(FilaTexto("SELECT USADO FROM MOVIMIENTOCARTERA WHERE VENCIMIENTO_ = 900 AND NUMERO = 2"), "0;");
  f.CalcVencimientos(q, true);
  EXPECT_EQ(f.SaveVencimientos(st), 4);
  {
    SCOPED_TRACE("stored again");
    comprobar();
  }
  EXPECT_EQ(f.AnticiposAplicar.size(), 1u);

  // Stored once more over the stored ones: they are replaced, not added to.
  EXPECT_EQ(f.SaveVencimientos(st), 4);
  {
    SCOPED_TRACE("stored over the stored ones");
    comprobar();
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM MOVIMIENTOCARTERA WHERE VTO_REF = 900 AND NUM_REF = 2"), 1);
  }
}

// The invoice draws the 50 of the advance paid on its note 1; the note, loaded and stored again,
// rewrites its own advance but leaves what the invoice wrote on drawing on it: the invoice's
// reference stays, the advance stays used by 50, the invoice still loads it, and taking the
// invoice's due dates away gives the 50 back once.
TEST_F(FacturaCompraTest, StoringAnInvoicedNoteAgainKeepsTheInvoicesUseOfItsAdvance) {
  Exec("INSERT INTO ALMACEN (ALMACEN_, NOMBRE) VALUES ('001', 'Central')");
  AnticipoDeLaNota1();
  TFacturaEntradaAlmacen f;
  Facturar(f);
  ASSERT_EQ(f.Save(st), 1);
  Exec("UPDATE ENTRADAALMACEN SET ALMACEN_ = '001'");
  const std::string referencia =
      "SELECT COUNT(*), SUM(IMPORTE_REF) FROM REFERENCIASVTO WHERE VENCIMIENTO_ = 900 AND SERIE_REF = 1 AND "
      "FACTURA_REF = 7 AND ES = 'E'";
  const std::string usado = "SELECT USADO FROM MOVIMIENTOCARTERA WHERE VENCIMIENTO_ = 900 AND NUMERO = 2";
  ASSERT_EQ(FilaTexto(referencia), "1;50;");
  ASSERT_EQ(FilaTexto(usado), "50;");

  testing_support::RecordingNotifier avisos;
  TAlbaranCompra nota;
  nota.Serie->SERIE_ = 1;
  nota.Numero = 1;
  ASSERT_EQ(nota.Select(q), 1);
  EXPECT_EQ(nota.Update(st), 1);
  EXPECT_EQ(nota.Anticipos.size(), 1u);
  EXPECT_TRUE(avisos.texts().empty());
  EXPECT_EQ(FilaTexto(referencia), "1;50;");
  EXPECT_EQ(FilaTexto(usado), "50;");

  TFacturaEntradaAlmacen leida;
  ASSERT_EQ(Leer(leida, 7), 1);
  ASSERT_EQ(leida.Anticipos.size(), 1u);
  EXPECT_EQ(leida.Anticipos[0]->IMPORTE_REF, 50);
  leida.DeleteVencimientos(st);
  EXPECT_EQ(FilaTexto(usado), "0;");
}

// Storing the due dates again replaces the stored ones: while one of them is paid, partly paid
// or remitted, the store is refused with a warning and nothing is written, so that no payment is
// taken back off the supplier's account.
TEST_F(FacturaCompraTest, StoringTheDueDatesAgainIsRefusedWhileOneIsPaidOrRemitted) {
  struct {
    const char* caso;
    const char* pago;  // what settles due date 2 (83.33), after the invoice is stored
    const char* saldos;
  } casos[] = {
      {"paid", "UPDATE VENCIMIENTOPAGO SET PAGADO = 'S' WHERE SERIE_ = 1 AND FACTURA_ = 7 AND NUMERO = 2",
       "93.33;340;246.67;"},
      {"partly paid: a payment not yet flagged", "", "93.33;340;246.67;"},
      {"remitted", "UPDATE VENCIMIENTO SET REMESADO = 'S' WHERE VENCIMIENTO_ = (SELECT VENCIMIENTO_ FROM "
                   "VENCIMIENTOPAGO WHERE SERIE_ = 1 AND FACTURA_ = 7 AND NUMERO = 2)",
       "10;340;330;"},
  };
  for (const auto& k : casos) {
    SCOPED_TRACE(k.caso);
    TFacturaEntradaAlmacen f;
    ASSERT_NO_FATAL_FAILURE(FacturarDeNuevo(f));
    const bool conPago = std::string(k.caso) != "remitted";
    if (conPago) {
      // A payment of 83.33 booked on due date 2 and on the supplier's account.
      Exec("INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, FECHA, CONCEPTO, DEBE) SELECT VENCIMIENTO_, "
           "2, 'P', '2027-01-10', 'Pago', 83.33 FROM VENCIMIENTOPAGO WHERE SERIE_ = 1 AND FACTURA_ = 7 AND NUMERO = 2");
      Exec("UPDATE PROVEEDOR SET DEBE = DEBE + 83.33, SALDO = SALDO - 83.33 WHERE PROVEEDOR_ = 'P1'");
    }
    if (*k.pago) Exec(k.pago);
    const std::string antes = Vencimientos();
    ASSERT_EQ(Saldos(), k.saldos);

    testing_support::RecordingNotifier avisos;
    f.CalcVencimientos(q, true);
    EXPECT_EQ(f.SaveVencimientos(st), 0);
    EXPECT_EQ(avisos.texts(),
              std::vector<std::string>{
                  "No se puede modificar la factura 0001/0000007 ya que tiene vencimientos pagados y/o remesados"});
    EXPECT_EQ(Saldos(), k.saldos);
    EXPECT_EQ(Vencimientos(), antes);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM MOVIMIENTOCARTERA WHERE NUMERO = 2 AND DEBE = 83.33"), conPago ? 1 : 0);
  }
}

// An advance referenced to the invoice but not paid yet (no payment movement) is still one of
// the invoice's advances when it is loaded.
TEST_F(FacturaCompraTest, AnUnpaidAdvanceReferencedToTheInvoiceLoadsWithIt) {
  TFacturaEntradaAlmacen f;
  Facturar(f);
  ASSERT_EQ(f.Save(st), 1);
  Exec("INSERT INTO VENCIMIENTO (VENCIMIENTO_, TIPO, FECHA, CONCEPTO, IMPORTE) VALUES (901, 'B', '2026-11-20', 'Anticipo', 25)");
  Exec("INSERT INTO VTOANTIPAGO (VENCIMIENTO_, PROVEEDOR_, SERIE_, NUMEROENTRADA_, TIPO_, NUMERO) VALUES (901, 'P1', 1, 1, 10, 1)");
  Exec("INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, FECHA, CONCEPTO, HABER) VALUES (901, 1, 'P', '2026-11-20', 'Anticipo', 25)");
  Exec("INSERT INTO REFERENCIASVTO (VENCIMIENTO_, ES, SERIE_, NUMERODOC_, TIPODOC_, SERIE_REF, FACTURA_REF, IMPORTE_REF) "
       "VALUES (901, 'E', 1, 1, 10, 1, 7, 25)");
  TFacturaEntradaAlmacen leida;
  ASSERT_EQ(Leer(leida, 7), 1);
  ASSERT_EQ(leida.Anticipos.size(), 1u);
  EXPECT_EQ(leida.Anticipos[0]->VENCIMIENTO_, 901);
  EXPECT_EQ(leida.Anticipos[0]->IMPORTE_REF, 25);
  EXPECT_EQ(leida.Anticipos[0]->Documento.Parte, "P1");
}

// Grouping by payment method merges the instalments of notes split alike, position by position;
// notes of one method split differently keep their own instalments.
TEST_F(FacturaCompraTest, GroupingMergesOnlyNotesSplitAlike) {
  struct {
    const char* caso;
    int plazosSegunda;
    std::vector<double> esperados;
  } casos[] = {
      {"both in two instalments", 2, {150, 150}},
      {"two and one instalments", 1, {100, 100, 100}},
  };
  int numero = 0;
  for (const auto& k : casos) {
    SCOPED_TRACE(k.caso);
    std::vector<std::unique_ptr<TEntradaAlmacen>> propias;
    propias.push_back(Nota(++numero, 200, 1, 2));
    propias.push_back(Nota(++numero, 100, 1, k.plazosSegunda));
    TFacturaEntradaAlmacen f;
    for (auto& n : propias) ASSERT_TRUE(f.AddAlbaran(n.get(), &q));
    f.CalcTotales(q);
    f.CalcVencimientos(q, true);
    std::vector<double> importes;
    for (size_t i = 0; i < f.Vencimientos.size(); ++i) {
      importes.push_back(std::round(f.Vencimientos[i]->IMPORTE * 100) / 100);
      EXPECT_EQ(f.Vencimientos[i]->NUMERO, i + 1);
    }
    EXPECT_EQ(importes, k.esperados);
  }
}

// An advance total with no due date to carry it is refused before anything is written.
TEST_F(FacturaCompraTest, AnAdvanceWithoutADueDateToCarryItIsRefusedBeforeAnythingIsWritten) {
  notas.push_back(Nota(1, 200, 1, 2));
  TFacturaEntradaAlmacen f;
  ASSERT_TRUE(f.AddAlbaran(notas[0].get(), &q));
  f.Numero = 7;
  f.SetAnticipoTotal(50);
  f.CalcTotales(q);
  ASSERT_TRUE(f.Vencimientos.empty());
  EXPECT_THROW(f.Save(st), EFacturaSinVencimientos);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM FACTURACOMPRA"), 0);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM ENTRADAALMACEN WHERE FACTURADO = 'S'"), 0);
  EXPECT_EQ(Saldos(), "10;40;30;");
}

TEST_F(FacturaCompraTest, AChangedAmountRegeneratesTheDueDates) {
  TFacturaEntradaAlmacen f;
  Facturar(f);
  // The notes store the lines their copies hold: an invoice is rewritten only from copies of what
  // its notes store.
  for (const auto& n : f.Albaranes) {
    const TLineaAlmacen& l = *n->Lineas[0];
    auto v = [](double x) { return std::to_string(x); };
    Exec("INSERT INTO LINEAENTRADA (TIPO_, SERIE_, NUMERO_, NUM_LIN, CANTIDAD, PRECIO, DTO, DTO2, DTO3, DTO4, "
         "PORRETENCION, IMPORTETOTAL) VALUES (10, 1, " + std::to_string(n->Numero) + ", 0, " + v(l.CANTIDAD) + ", " +
         v(l.PRECIO) + ", " + v(l.DTO) + ", " + v(l.DTO2) + ", " + v(l.DTO3) + ", " + v(l.DTO4) + ", " +
         v(l.PORRETENCION) + ", " + v(l.ImporteNeto) + ")");
    n->Lineas[0]->NumLinGuardada = 0;
  }
  Exec("UPDATE ENTRADAALMACEN SET CODIVAPORTES = -1");
  f.Save(st);
  // The second note now stores 160, and the invoice's copy of it holds the same.
  Exec("UPDATE LINEAENTRADA SET IMPORTETOTAL = 160 WHERE NUMERO_ = 2");
  f.Albaranes[1]->Lineas[0]->ImporteNeto = 160;
  f.Albaranes[1]->ImporteTotal = 160;
  f.CalcTotales(q);
  ASSERT_EQ(f.ImporteTotal, 360);
  testing_support::RecordingNotifier avisos;
  EXPECT_EQ(f.Update(st), 1);
  EXPECT_EQ(FilaTexto("SELECT TOTAL FROM FACTURACOMPRA"), "360;");
  EXPECT_EQ(Vencimientos(), "1:50.00 2:83.33 3:83.33 4:143.34;");
  EXPECT_EQ(Saldos(), "10;400;390;");

  // Once a due date is remitted, a new amount is refused and nothing is written.
  Exec("UPDATE VENCIMIENTO SET REMESADO = 'S'");
  f.Albaranes[1]->Lineas[0]->ImporteNeto = 100;
  f.Albaranes[1]->ImporteTotal = 100;
  f.CalcTotales(q);
  EXPECT_EQ(f.Update(st), 0);
  EXPECT_EQ(FilaTexto("SELECT TOTAL FROM FACTURACOMPRA"), "360;");
  EXPECT_EQ(Saldos(), "10;400;390;");
  ASSERT_EQ(avisos.texts().size(), 1u);
  EXPECT_NE(avisos.texts()[0].find("0001/0000007"), std::string::npos);
}


// A due date paid, partly paid or remitted holds a payment that neither a new total, nor taking
// the due dates away, nor a delete of the invoice may take back: each is refused with its
// warning, answers 0 and writes nothing.
TEST_F(FacturaCompraTest, APaymentOnADueDateRefusesANewTotalAndTheDelete) {
  struct {
    const char* caso;
    bool pago;          // a payment of 40 on due date 2, on the supplier's account
    const char* marca;  // what else marks due date 2
  } casos[] = {
      {"paid", true, "UPDATE VENCIMIENTOPAGO SET PAGADO = 'S' WHERE SERIE_ = 1 AND FACTURA_ = 7 AND NUMERO = 2"},
      {"partly paid", true, ""},
      {"remitted", false,
       "UPDATE VENCIMIENTO SET REMESADO = 'S' WHERE VENCIMIENTO_ = (SELECT VENCIMIENTO_ FROM VENCIMIENTOPAGO WHERE "
       "SERIE_ = 1 AND FACTURA_ = 7 AND NUMERO = 2)"},
  };
  const std::string guardado =
      "SELECT (SELECT LIST(FACTURA_ || '=' || TOTAL) FROM FACTURACOMPRA), (SELECT COUNT(*) || '/' || "
      "SUM(COALESCE(DEBE, 0)) FROM MOVIMIENTOCARTERA), (SELECT LIST(NUMEROENTRADA_ || FACTURADO || "
      "COALESCE(FACTURA_, 0)) FROM ENTRADAALMACEN), (SELECT LIST(P.PAGADO || COALESCE(V.REMESADO, '-')) FROM "
      "VENCIMIENTOPAGO P JOIN VENCIMIENTO V ON V.VENCIMIENTO_ = P.VENCIMIENTO_) FROM RDB$DATABASE";
  for (const auto& k : casos) {
    SCOPED_TRACE(k.caso);
    TFacturaEntradaAlmacen f;
    ASSERT_NO_FATAL_FAILURE(FacturarDeNuevo(f));
    if (k.pago) {
      Exec("INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, FECHA, CONCEPTO, DEBE) SELECT VENCIMIENTO_, "
           "2, 'P', '2027-01-10', 'Pago', 40 FROM VENCIMIENTOPAGO WHERE SERIE_ = 1 AND FACTURA_ = 7 AND NUMERO = 2");
      Exec("UPDATE PROVEEDOR SET DEBE = DEBE + 40, SALDO = SALDO - 40 WHERE PROVEEDOR_ = 'P1'");
    }
    if (*k.marca) Exec(k.marca);
    const std::string antes = Saldos() + Vencimientos() + FilaTexto(guardado);

    f.Albaranes[1]->Lineas[0]->ImporteNeto = 160;
    f.Albaranes[1]->ImporteTotal = 160;
    f.CalcTotales(q);
    ASSERT_EQ(f.ImporteTotal, 360);
    {
      testing_support::RecordingNotifier avisos;
      EXPECT_EQ(f.Update(st), 0);
      EXPECT_EQ(avisos.texts(),
                std::vector<std::string>{
                    "No se puede modificar la factura 0001/0000007 ya que tiene vencimientos pagados y/o remesados"});
      EXPECT_EQ(Saldos() + Vencimientos() + FilaTexto(guardado), antes);
    }
    TFacturaEntradaAlmacen leida;
    ASSERT_EQ(Leer(leida, 7), 1);
    {
      testing_support::RecordingNotifier avisos;
      EXPECT_EQ(leida.DeleteVencimientos(st), 0);
      EXPECT_EQ(avisos.texts(),
                std::vector<std::string>{
                    "No se puede modificar la factura 0001/0000007 ya que tiene vencimientos pagados y/o remesados"});
      EXPECT_EQ(Saldos() + Vencimientos() + FilaTexto(guardado), antes);
    }
    testing_support::RecordingNotifier avisos;
    EXPECT_EQ(leida.Delete(st), 0);
    EXPECT_EQ(avisos.texts(),
              std::vector<std::string>{
                  "No se puede eliminar la factura 0001/0000007 ya que tiene vencimientos pagados y/o remesados"});
    EXPECT_EQ(Saldos() + Vencimientos() + FilaTexto(guardado), antes);
  }
}

// A note that an invoice covers holds what the invoice drew on its advance: deleting it is
// refused with a warning and nothing goes; once the invoice is deleted (giving the advance back)
// the note is free, but its advance still carries the payment made on it, which a delete never
// takes back: the note stays, with its advance.
TEST_F(FacturaCompraTest, ANoteAnInvoiceCoversIsRefusedDeletion) {
  Exec("INSERT INTO ALMACEN (ALMACEN_, NOMBRE) VALUES ('001', 'Central')");
  AnticipoDeLaNota1();
  TFacturaEntradaAlmacen f;
  Facturar(f);
  ASSERT_EQ(f.Save(st), 1);
  Exec("UPDATE ENTRADAALMACEN SET ALMACEN_ = '001'");
  const std::string usado = "SELECT USADO FROM MOVIMIENTOCARTERA WHERE VENCIMIENTO_ = 900 AND NUMERO = 2";
  const std::string antes = Saldos() + Vencimientos() + FilaTexto(usado) +
                            FilaTexto("SELECT COUNT(*) FROM VENCIMIENTO") + FilaTexto("SELECT COUNT(*) FROM ENTRADAALMACEN");
  ASSERT_EQ(FilaTexto(usado), "50;");

  TAlbaranCompra nota;
  nota.Serie->SERIE_ = 1;
  nota.Numero = 1;
  ASSERT_EQ(nota.Select(q), 1);
  {
    testing_support::RecordingNotifier avisos;
    EXPECT_EQ(nota.Delete(st), 0);
    EXPECT_EQ(avisos.texts(), std::vector<std::string>{"No se puede eliminar el albarán 0001/0000001.\r\nEstá "
                                                       "asociado a la factura 0001/0000007"});
    EXPECT_EQ(Saldos() + Vencimientos() + FilaTexto(usado) + FilaTexto("SELECT COUNT(*) FROM VENCIMIENTO") +
                  FilaTexto("SELECT COUNT(*) FROM ENTRADAALMACEN"),
              antes);
  }

  // The invoice, whose only settled due date is the one its own advance covers, is deleted and
  // gives the advance back; the note is then refused for its paid advance alone.
  TFacturaEntradaAlmacen leida;
  ASSERT_EQ(Leer(leida, 7), 1);
  testing_support::RecordingNotifier avisos;
  EXPECT_EQ(leida.Delete(st), 1);
  EXPECT_EQ(FilaTexto(usado), "0;");
  EXPECT_EQ(Saldos(), "10;40;30;");
  EXPECT_TRUE(avisos.texts().empty());
  ASSERT_EQ(nota.Select(q), 1);
  EXPECT_EQ(nota.Delete(st), 0);
  EXPECT_EQ(avisos.texts(), std::vector<std::string>{"No se puede eliminar el albarán 0001/0000001 ya que tiene "
                                                     "anticipos pagados y/o remesados"});
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM VENCIMIENTO WHERE VENCIMIENTO_ = 900"), 1);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM MOVIMIENTOCARTERA WHERE VENCIMIENTO_ = 900"), 2);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM ENTRADAALMACEN WHERE NUMEROENTRADA_ = 1"), 1);
}

// The invoice draws on the advance's payment movement whatever its number, and gives back to that
// same movement what it drew: a payment booked as movement 3 (no movement 2) is used by 50, then
// by nothing once the invoice's due dates go.
TEST_F(FacturaCompraTest, AnAdvanceIsDrawnAndGivenBackOnTheMovementItWasPaidWith) {
  Exec("INSERT INTO VENCIMIENTO (VENCIMIENTO_, TIPO, FECHA, CONCEPTO, IMPORTE) VALUES (900, 'B', '2026-11-20', 'Anticipo', 50)");
  Exec("INSERT INTO VTOANTIPAGO (VENCIMIENTO_, PROVEEDOR_, SERIE_, NUMEROENTRADA_, TIPO_, NUMERO) VALUES (900, 'P1', 1, 1, 10, 1)");
  Exec("INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, FECHA, CONCEPTO, HABER) VALUES (900, 1, 'P', '2026-11-20', 'Anticipo', 50)");
  Exec("INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, FECHA, CONCEPTO, DEBE, SUBTIPO, USADO) "
       "VALUES (900, 3, 'P', '2026-11-20', 'Pago anticipo', 50, 'A', 0)");
  TFacturaEntradaAlmacen f;
  Facturar(f);
  ASSERT_EQ(f.Save(st), 1);
  const std::string usados = "SELECT LIST(NUMERO || ':' || CAST(COALESCE(USADO, 0) AS INTEGER)) FROM MOVIMIENTOCARTERA WHERE VENCIMIENTO_ = 900";
  EXPECT_EQ(FilaTexto(usados), "1:0,3:50;");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM MOVIMIENTOCARTERA WHERE VTO_REF = 900 AND NUM_REF = 3"), 1);
  f.DeleteVencimientos(st);
  EXPECT_EQ(FilaTexto(usados), "1:0,3:0;");
}

}  // namespace
