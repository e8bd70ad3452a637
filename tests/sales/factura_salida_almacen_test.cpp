// The sales invoice over delivery notes: numbering, totals from the notes, due dates with the
// customer's balance, the e-invoice header, deletion and the rectifying invoice.
#include <gtest/gtest.h>

#include <cfenv>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/articulo_propio.h"
#include "catalogue/iva.h"
#include "customers/cliente.h"
#include "platform/db/query.h"
#include "platform/picture.h"
#include "portfolio/forma_pago.h"
#include "portfolio/vencimiento_cobro.h"
#include "portfolio/vto_anticipo.h"
#include "sales/factura_directa_venta.h"
#include "sales/factura_rectificativa.h"
#include "sales/factura_salida_almacen.h"
#include "stock/almacen.h"
#include "stock_documents/albaran_venta.h"
#include "stock_documents/documento_almacen.h"
#include "stock_documents/linea_almacen.h"
#include "support/cajas_a_la_vez.h"
#include "support/consultas.h"
#include "support/recording_notifier.h"
#include "support/test_database.h"
#include "tickets/tipo_venta.h"
#include "tills/serie.h"
#include "tills/ticket_bai.h"

using testing_support::TestDatabase;

namespace {

// One line of a note: quantity, price and VAT rate (no surcharge).
struct LineaNotaFactura {
  double cantidad, precio, iva;
};

// Series 1 (next invoice 5), customer 40 who owes 100 and has paid 30 of it, and the delivery
// notes of series 1 that the tests invoice.
class FacturaVentaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tdb.Exec(
        "INSERT INTO SERIE (SERIE_, DESCRIPCION, SIGUIENTEFACTURA, INIFACTURAVENTA) VALUES (1, 'Tienda', 5, 1);"
        "INSERT INTO CLIENTE (CLIENTE_, NOMBRE, NIF, DTO, DEBE, HABER, SALDO) "
        "VALUES (40, 'Ana', '12345678Z', 0, 100, 30, 70);"
        "INSERT INTO CLIENTE (CLIENTE_, NOMBRE, DTO, DEBE, HABER, SALDO) VALUES (41, 'Luis', 0, 0, 0, 0);");
  }

  // A delivery note of customer 40 in series 1, paid in `plazos` equal instalments by payment
  // method `forma` ('M' amounts: no instalments), its total set from its lines at 100 % and the
  // VAT of each.
  std::unique_ptr<TSalidaAlmacen> Nota(int numero, const std::vector<LineaNotaFactura>& lineas,
                                       int forma = 1, int plazos = 2, char modo = 'I', bool guardar = true) {
    auto n = std::make_unique<TSalidaAlmacen>();
    n->SetTipo(tipo_documento::Albaran);
    n->Serie->SERIE_ = 1;
    n->Numero = numero;
    n->Fecha = TDateTime::FromParts(2026, 12, 1);
    n->Cliente->CLIENTE_ = 40;
    n->Cliente->NOMBRE = "Ana";
    n->FormaPago->FORMAPAGO_ = static_cast<int16_t>(forma);
    n->FormaPago->NVENCIMIENTOS = static_cast<int16_t>(plazos);
    n->FormaPago->TIPOIMPORTES = modo;
    n->FormaPago->VTOS_AL_FRA = 'A';
    for (int i = 0; i < plazos && i < 6; ++i) n->FormaPago->DIA[i] = static_cast<int16_t>(30 * (i + 1));
    double total = 0;
    for (const LineaNotaFactura& d : lineas) {
      auto l = std::make_unique<TLineaAlmacen>();
      l->SetPropietario(n.get());
      l->Articulo->articulo_ = "VINO";
      l->Articulo->Iva->IVA_ = d.iva == 21 ? 1 : 2;
      l->Articulo->Iva->IVA = d.iva;
      l->CANTIDAD = d.cantidad;
      l->PRECIO = d.precio;
      total += d.cantidad * d.precio * (1 + d.iva / 100);
      n->Lineas.push_back(std::move(l));
    }
    n->ImporteTotal = total;
    if (guardar)
      Exec("INSERT INTO SALIDAALMACEN (TIPO_, SERIE_, NUMEROSALIDA_, CLIENTE_, FECHA, COBRADO) VALUES (10, 1, " +
           std::to_string(numero) + ", 40, '2026-12-01', 'N')");
    return n;
  }

  // An invoice of series 1 over the notes, numbered, totalled and given its due dates.
  void Facturar(TFacturaSalidaAlmacen& f, std::vector<std::unique_ptr<TSalidaAlmacen>>& notas,
                bool agrupar = true) {
    for (auto& n : notas) ASSERT_TRUE(f.AddAlbaran(n.get(), nullptr, nullptr));
    f.Serie->Select(q);
    f.GetPrimerNumeroLibre(q);
    f.SetFechaCierre(TDateTime::FromParts(2026, 12, 10));
    f.CalcTotales(q);
    f.CalcVencimientos(q, agrupar);
  }

  // `f` invoicing note 1 alone, of one line of 100 without VAT, through Facturar; the fixture
  // keeps the note for as long as the test runs.
  void FacturarNotaDe100(TFacturaSalidaAlmacen& f) {
    notasFacturadas.push_back(Nota(1, {{1, 100, 0}}));
    Facturar(f, notasFacturadas);
  }

  // An advance of customer 40 of `importe` taken on delivery note 1 of series 1: its due date
  // `vto` and the movement that opens it, not yet paid.
  void AnticipoDeNota(int vto, double importe) {
    const std::string v = std::to_string(vto), i = std::to_string(importe);
    Exec("INSERT INTO VENCIMIENTO (VENCIMIENTO_, TIPO, FECHA, CONCEPTO, IMPORTE) VALUES (" + v +
         ", 'A', '2026-11-20', 'Anticipo', " + i + ")");
    Exec("INSERT INTO VTOANTICOBRO (VENCIMIENTO_, CLIENTE_, SERIE_, NUMEROSALIDA_, TIPO_, NUMERO) VALUES (" + v +
         ", 40, 1, 1, 10, 1)");
    Exec("INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, FECHA, CONCEPTO, DEBE) VALUES (" + v +
         ", 1, 'C', '2026-11-20', 'Anticipo', " + i + ")");
  }

  Variant Columna(const std::string& columna, int numero, const std::string& tabla = "FACTURA") {
    db::Query c(tr);
    c.SetSql("SELECT " + columna + " FROM " + tabla + " WHERE SERIE_ = 1 AND FACTURA_ = :N");
    c.ParamByName("N").SetInteger(numero);
    c.Open();
    return c.RecordCount() ? c.Fields(0).AsVariant() : Variant();
  }
  int Contar(const std::string& sql) { return testing_support::Contar(tr, sql); }
  void Exec(const std::string& sql) { testing_support::Ejecutar(tr, sql); }
  // Loads invoice `numero` of series 1 into `leida` (any kind of sales invoice); what its Select
  // answers, 1 when the invoice is found.
  template <class Factura>
  int Leer(Factura& leida, int numero) {
    leida.Serie->SERIE_ = 1;
    leida.Numero = numero;
    return leida.Select(q);
  }
  // DEBE, HABER and SALDO of customer 40 as stored now.
  std::vector<double> Saldos() { return testing_support::SaldosCliente(tr, 40); }
  // IMPORTE of the stored due dates of an invoice, in instalment order.
  std::vector<double> ImportesVencimientos(int numero) {
    std::vector<double> out;
    db::Query c(tr);
    c.SetSql(
        "SELECT V.IMPORTE FROM VENCIMIENTO V JOIN VENCIMIENTOCOBRO C ON C.VENCIMIENTO_ = V.VENCIMIENTO_ "
        "WHERE C.SERIE_ = 1 AND C.FACTURA_ = :N ORDER BY C.NUMERO");
    c.ParamByName("N").SetInteger(numero);
    c.Open();
    for (c.First(); !c.Eof(); c.Next()) out.push_back(c.Fields(0).AsDouble());
    return out;
  }

  TestDatabase tdb;
  db::Transaction tr{tdb.database()};
  db::Statement st{tr};
  db::Query q{tr};
  std::vector<std::unique_ptr<TSalidaAlmacen>> notasFacturadas;
};

TEST_F(FacturaVentaTest, FirstFreeNumberFromTheLargerOfTheTwoCounters) {
  struct {
    const char* caso;
    int siguiente, inicial;
    std::vector<int> guardadas;
    int esperado;
  } casos[] = {
      {"gaps after the start value", 5, 1, {5, 6, 8}, 7},
      {"nothing stored at or above the start", 5, 1, {1, 2}, 5},
      {"the first-invoice number is larger", 3, 100, {3, 4}, 100},
      {"a till invoice of the series takes its number too", 7, 1, {}, 8},
  };
  int caso = 0;
  for (const auto& k : casos) {
    SCOPED_TRACE(k.caso);
    const int serie = 10 + caso++;
    Exec("INSERT INTO SERIE (SERIE_, SIGUIENTEFACTURA, INIFACTURAVENTA) VALUES (" + std::to_string(serie) + ", " +
         std::to_string(k.siguiente) + ", " + std::to_string(k.inicial) + ")");
    for (int n : k.guardadas)
      Exec("INSERT INTO FACTURA (SERIE_, FACTURA_, TIPO_FACTURA) VALUES (" + std::to_string(serie) + ", " +
           std::to_string(n) + ", 2)");
    if (k.guardadas.empty())
      Exec("INSERT INTO FACTURA (SERIE_, FACTURA_, TIPO_FACTURA, CAJA_) VALUES (" + std::to_string(serie) +
           ", 7, 1, 3)");
    TFacturaSalidaAlmacen f;
    f.Serie->SERIE_ = serie;
    f.Serie->Select(q);
    EXPECT_EQ(f.GetPrimerNumeroLibre(q).ToInt(), k.esperado);
    EXPECT_EQ(f.Numero, k.esperado);
  }
}

TEST_F(FacturaVentaTest, TwoConnectionsNumberingAtOnceNeverTakeOneNumber) {
  const auto r = testing_support::NumerarALaVez(tdb, 10, [](int, db::Database& conexion, int) {
    db::Transaction t(conexion);
    db::Statement s(t);
    db::Query c(t);
    TFacturaSalidaAlmacen f;
    f.Serie->SERIE_ = 1;
    f.Serie->Select(c);
    const int numero = f.GetPrimerNumeroLibre(c).ToInt();
    f.Cliente.SetCodigo(41);
    f.Save(s);
    t.Commit();
    return std::optional<int>(numero);
  });
  EXPECT_EQ(r.fallos, 0) << r.primerFallo;
  EXPECT_EQ(r.Repetidos(), std::vector<int>{});
  EXPECT_EQ(r.numeros.size(), 20u);
}

TEST_F(FacturaVentaTest, ANoteJoinsOnlyWhenItFitsTheInvoice) {
  auto primera = Nota(1, {{1, 10, 21}}, 1, 2, 'I', false);
  primera->IvaPortes->IVA_ = 1;
  TFacturaSalidaAlmacen f;
  ASSERT_TRUE(f.AddAlbaran(primera.get(), nullptr, nullptr));
  EXPECT_TRUE(primera->GetFacturado());
  EXPECT_TRUE(primera->FINALIZADO);
  EXPECT_TRUE(f.GetNuevo());
  EXPECT_EQ(f.GetSerieCodigo(), 1);
  EXPECT_EQ(f.Cliente.CLIENTE_, 40);
  EXPECT_FALSE(f.AddAlbaran(primera.get(), nullptr, nullptr)) << "an invoiced note is refused";
  EXPECT_FALSE(f.AddAlbaran(nullptr, nullptr, nullptr));

  auto otroCliente = Nota(2, {{1, 10, 21}}, 1, 2, 'I', false);
  otroCliente->Cliente->CLIENTE_ = 41;
  otroCliente->IvaPortes->IVA_ = 1;
  EXPECT_FALSE(f.AddAlbaran(otroCliente.get(), nullptr, nullptr));
  auto otroIva = Nota(3, {{1, 10, 21}}, 1, 2, 'I', false);
  otroIva->IvaPortes->IVA_ = 2;
  EXPECT_FALSE(f.AddAlbaran(otroIva.get(), nullptr, nullptr));
  auto otraSerie = Nota(4, {{1, 10, 21}}, 1, 2, 'I', false);
  otraSerie->IvaPortes->IVA_ = 1;
  otraSerie->Serie->SERIE_ = 2;
  EXPECT_FALSE(f.AddAlbaran(otraSerie.get(), nullptr, nullptr));
  TSerie serie;
  serie.SERIE_ = 1;
  EXPECT_TRUE(f.AddAlbaran(otraSerie.get(), nullptr, &serie)) << "a series given lets any series in";
  EXPECT_FALSE(otroCliente->GetFacturado());
  EXPECT_EQ(f.Albaranes.size(), 2u);

  // With no carriage VAT yet (key -1) any note's carriage VAT is accepted.
  TFacturaSalidaAlmacen g;
  auto sinIva = Nota(5, {{1, 10, 21}}, 1, 2, 'I', false);
  ASSERT_TRUE(g.AddAlbaran(sinIva.get(), nullptr, nullptr));
  auto conIva = Nota(6, {{1, 10, 21}}, 1, 2, 'I', false);
  conIva->IvaPortes->IVA_ = 2;
  EXPECT_TRUE(g.AddAlbaran(conIva.get(), nullptr, nullptr));
}

// The invoice takes the sale type of its first note and gathers no note of another one; a note
// that carries no sale type fits any invoice. The type is stored and read back with the invoice.
TEST_F(FacturaVentaTest, AnInvoiceKeepsTheSaleTypeOfItsNotes) {
  Exec("INSERT INTO TIPOVENTA (TIPOVENTA_, DESCTIPOVENTA) VALUES ('MAY', 'Mayorista')");
  auto notaDeVenta = [](int numero, const std::string& tipo, const std::string& descripcion) {
    auto n = std::make_unique<TAlbaranVenta>();
    n->Serie->SERIE_ = 1;
    n->Numero = numero;
    n->Cliente->CLIENTE_ = 40;
    n->TipoVenta->TIPOVENTA_ = tipo;
    n->TipoVenta->DESCTIPOVENTA = descripcion;
    return n;
  };
  auto mayorista = notaDeVenta(1, "MAY", "Mayorista");
  TFacturaSalidaAlmacen f;
  ASSERT_TRUE(f.AddAlbaran(mayorista.get(), nullptr, nullptr));
  EXPECT_EQ(f.TipoVenta.TIPOVENTA_, "MAY");
  EXPECT_EQ(f.TipoVenta.DESCTIPOVENTA, "Mayorista");
  mayorista->TipoVenta->TIPOVENTA_ = "MIN";
  EXPECT_EQ(f.TipoVenta.TIPOVENTA_, "MAY") << "the invoice holds its own copy";

  auto minorista = notaDeVenta(2, "MIN", "Mayorista");
  EXPECT_FALSE(f.AddAlbaran(minorista.get(), nullptr, nullptr));
  auto otraDescripcion = notaDeVenta(3, "MAY", "Minorista");
  EXPECT_FALSE(f.AddAlbaran(otraDescripcion.get(), nullptr, nullptr));
  auto igual = notaDeVenta(4, "MAY", "Mayorista");
  EXPECT_TRUE(f.AddAlbaran(igual.get(), nullptr, nullptr));
  auto sinTipo = Nota(5, {{1, 10, 21}}, 1, 2, 'I', false);
  sinTipo->IvaPortes->IVA_ = igual->IvaPortes->IVA_;
  EXPECT_TRUE(f.AddAlbaran(sinTipo.get(), nullptr, nullptr));
  EXPECT_EQ(f.Albaranes.size(), 3u);

  TFacturaSalidaAlmacen guardada;
  guardada.Serie->SERIE_ = 1;
  guardada.Cliente.SetCodigo(41);
  guardada.Numero = 7;
  guardada.TipoVenta.Assign(f.TipoVenta);
  ASSERT_EQ(guardada.Save(st), 1);
  EXPECT_EQ(Columna("TIPOVENTA_", 7).ToString(), "MAY");
  EXPECT_EQ(Columna("DESCTIPOVENTA", 7).ToString(), "Mayorista");
  TFacturaSalidaAlmacen leida;
  ASSERT_EQ(Leer(leida, 7), 1);
  EXPECT_TRUE(leida.TipoVenta.IsEqual(f.TipoVenta));
}

TEST_F(FacturaVentaTest, TotalsOfTwoNotesWithTheirDiscountCarriageAndRates) {
  std::vector<std::unique_ptr<TSalidaAlmacen>> notas;
  notas.push_back(Nota(1, {{1, 100, 21}}));
  notas[0]->PORDTO = 10;
  notas[0]->IMPORTEDTO = 10;
  notas.push_back(Nota(2, {{1, 1.004, 10}, {1, 1.004, 10}}));
  notas[1]->PORTES = 5.004;
  notas[1]->IVAPORTES = 1.05;
  notas[1]->IvaPortes->IVA_ = 1;
  notas[1]->IvaPortes->IVA = 21;
  notas[0]->IvaPortes->IVA_ = 1;
  notas[0]->IvaPortes->IVA = 21;
  TFacturaSalidaAlmacen f;
  std::fesetround(FE_TONEAREST);
  Facturar(f, notas);
  EXPECT_EQ(std::fegetround(), FE_TONEAREST) << "the rounding direction is put back";
  // 90.00 of the first note, 2.00 of the second (lines rounded one by one) and 5.00 carriage.
  EXPECT_NEAR(f.BASE, 97.00, 1e-9);
  EXPECT_NEAR(f.CuantiaIva, 18.90 + 0.20 + 1.05, 1e-9);
  EXPECT_NEAR(f.ImporteTotal, f.BASE + f.CuantiaIva + f.CuantiaRecargo + f.ImporteRecFinanciero, 1e-12);
  EXPECT_NEAR(f.ImporteDto, 10, 1e-9);
  EXPECT_NEAR(f.PORTES, 5.00, 1e-9);
  EXPECT_NEAR(f.Base, 100 - 10 + 2.00, 1e-9);
}

// The totals leave the amounts by rate, the exempt base, the percentages, the withholding and the
// levies at 0 whatever the lines carry; what a caller sets afterwards is what is stored. A line
// with a 15 % withholding counts in the base before the withholding.
TEST_F(FacturaVentaTest, TotalsLeaveTheAmountsByRateWithholdingAndLeviesAtZero) {
  std::vector<std::unique_ptr<TSalidaAlmacen>> notas;
  notas.push_back(Nota(1, {{1, 100, 21}}));
  notas[0]->Lineas[0]->PORRETENCION = 15;
  notas[0]->PORDTO = 10;
  notas.push_back(Nota(2, {{1, 10, 0}, {1, 20, 10}}));
  TFacturaSalidaAlmacen f;
  f.Base1 = f.ImporteIva1 = f.Recargo1 = f.BaseExenta = f.IMPRETENCION = f.TOTALTASAS = 7;
  Facturar(f, notas);
  EXPECT_NEAR(f.BASE, 90 + 30, 1e-9);
  struct {
    const char* campo;
    double valor;
  } ceros[] = {
      {"BASE1", f.Base1}, {"BASE2", f.Base2}, {"BASE3", f.Base3}, {"BASEEXENTA", f.BaseExenta},
      {"IMPORTEIVA1", f.ImporteIva1}, {"IMPORTEIVA2", f.ImporteIva2}, {"IMPORTEIVA3", f.ImporteIva3},
      {"RECARGO1", f.Recargo1}, {"RECARGO2", f.Recargo2}, {"RECARGO3", f.Recargo3},
      {"PORDTO", f.PorDto}, {"PORRECFINANCIERO", f.PorRecFinanciero}, {"IMPRETENCION", f.IMPRETENCION},
      {"TOTALTASAS", f.TOTALTASAS}, {"TOTALIVA_TASAS", f.TOTALIVA_TASAS},
      {"TOTALRECARGO_TASAS", f.TOTALRECARGO_TASAS},
  };
  for (const auto& c : ceros) EXPECT_EQ(c.valor, 0) << c.campo;
  f.SetImpRetencion(13.5);
  ASSERT_EQ(f.Save(st), 1);
  EXPECT_NEAR(Columna("IMPRETENCION", 5).ToDouble(), 13.5, 1e-9);
  EXPECT_EQ(Columna("BASE1", 5).ToDouble(), 0);
}

TEST_F(FacturaVentaTest, EmptyInvoiceTotalsZeroAndStoresPaidWithoutLines) {
  TFacturaSalidaAlmacen f;
  f.Serie->SERIE_ = 1;
  f.Cliente.SetCodigo(41);
  f.CalcTotales(q);
  EXPECT_EQ(f.ImporteTotal, 0);
  f.Numero = 3;
  ASSERT_EQ(f.Save(st), 1);
  EXPECT_EQ(Columna("COBRADO", 3).ToString(), "S");
  EXPECT_EQ(Columna("NUMLINEAS", 3).ToInt(), 0);
  EXPECT_EQ(Columna("TIPO_FACTURA", 3).ToInt(), 2);
  EXPECT_EQ(Columna("PORRETENCION", 3).ToDouble(), 0);
  EXPECT_EQ(Columna("CCARTANTICIPO", 3).ToString(), "0");
  EXPECT_TRUE(Columna("CAJA_", 3).IsNull());
  EXPECT_TRUE(Columna("VENDEDOR_", 3).IsNull());
  EXPECT_TRUE(Columna("CUENTA_COBRO", 3).IsNull());
  EXPECT_TRUE(Columna("TIPOVENTA_", 3).IsNull());
}

TEST_F(FacturaVentaTest, DueDatesMergedOrNotByPaymentMethod) {
  struct {
    const char* caso;
    bool agrupar;
    int formaSegunda;
    std::vector<double> importes;
  } casos[] = {
      {"same method, merged", true, 1, {75, 75}},
      {"same method, not merged", false, 1, {50, 50, 25, 25}},
      {"different methods, merged", true, 2, {50, 50, 25, 25}},
  };
  for (const auto& k : casos) {
    SCOPED_TRACE(k.caso);
    std::vector<std::unique_ptr<TSalidaAlmacen>> notas;
    notas.push_back(Nota(1, {{1, 100, 0}}, 1, 2, 'I', false));
    notas.push_back(Nota(2, {{1, 50, 0}}, k.formaSegunda, 2, 'I', false));
    TFacturaSalidaAlmacen f;
    Facturar(f, notas, k.agrupar);
    ASSERT_EQ(f.Vencimientos.size(), k.importes.size());
    for (size_t i = 0; i < k.importes.size(); ++i) {
      EXPECT_NEAR(f.Vencimientos[i]->IMPORTE, k.importes[i], 1e-9) << i;
      EXPECT_EQ(f.Vencimientos[i]->NUMERO, i + 1);
    }
    EXPECT_EQ(f.Vencimientos[0]->CONCEPTO, "Vto. Fra. 0001/0000005-01");
  }
}

TEST_F(FacturaVentaTest, AnAdvanceBecomesTheLastDueDateAndReducesTheInstalments) {
  for (char modo : {'I', 'M'}) {
    SCOPED_TRACE(modo);
    std::vector<std::unique_ptr<TSalidaAlmacen>> notas;
    notas.push_back(Nota(1, {{1, 100, 0}}, 1, 2, modo, false));
    notas.push_back(Nota(2, {{1, 50, 0}}, 1, 2, modo, false));
    TFacturaSalidaAlmacen f;
    f.SetAnticipoTotal(30);
    Facturar(f, notas);
    const std::vector<double> esperados = modo == 'I' ? std::vector<double>{60, 60, 30} : std::vector<double>{120, 30};
    ASSERT_EQ(f.Vencimientos.size(), esperados.size());
    for (size_t i = 0; i < esperados.size(); ++i) EXPECT_NEAR(f.Vencimientos[i]->IMPORTE, esperados[i], 1e-9);
    EXPECT_EQ(f.Vencimientos.back()->CONCEPTO, "Cobro por Anticipo");
    EXPECT_EQ(f.Vencimientos.back()->NUMERO, 1);
    EXPECT_EQ(f.Vencimientos.front()->NUMERO, 2);
    if (modo == 'M') {
      EXPECT_EQ(f.Vencimientos.front()->CONCEPTO, "Vto. Fra. 0001/0000005-02");
    }
  }
}

TEST_F(FacturaVentaTest, AnAdvanceWithoutADueDateToCarryItIsRefusedBeforeAnythingIsWritten) {
  std::vector<std::unique_ptr<TSalidaAlmacen>> notas;
  notas.push_back(Nota(1, {{1, 100, 0}}, 1, 2, 'M'));
  TFacturaSalidaAlmacen f;
  f.SetAnticipoTotal(30);
  Facturar(f, notas, false);
  ASSERT_TRUE(f.Vencimientos.empty());
  EXPECT_THROW(f.Save(st), EFacturaSinVencimientos);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM FACTURA"), 0);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM SALIDAALMACEN WHERE FACTURADO = 'S'"), 0);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM VENCIMIENTO"), 0);
  EXPECT_EQ(Saldos(), (std::vector<double>{100, 30, 70}));
}

// Two notes stored as one invoice: totals, due dates, the notes linked, the customer's balance
// moved by the total; rewriting the invoice and its due dates twice moves it no further.
TEST_F(FacturaVentaTest, InvoiceOfTwoNotesUpdatedTwiceMovesTheBalanceOnce) {
  std::vector<std::unique_ptr<TSalidaAlmacen>> notas;
  notas.push_back(Nota(1, {{2, 50, 21}}));
  notas.push_back(Nota(2, {{1, 50, 21}}));
  TFacturaSalidaAlmacen f;
  Facturar(f, notas);
  ASSERT_EQ(f.Numero, 5);
  EXPECT_NEAR(f.ImporteTotal, 181.50, 1e-9);
  ASSERT_EQ(f.Save(st), 1);
  EXPECT_FALSE(f.GetNuevo());
  EXPECT_NEAR(Columna("IMPORTETOTAL", 5).ToDouble(), 181.50, 1e-9);
  EXPECT_EQ(Columna("NUMLINEAS", 5).ToInt(), 2);
  EXPECT_EQ(Columna("COBRADO", 5).ToString(), "N");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM SALIDAALMACEN WHERE SERIEFAC_ = 1 AND NUMEROFAC_ = 5 AND FACTURADO = 'S'"), 2);
  const std::vector<double> plazos = ImportesVencimientos(5);
  ASSERT_EQ(plazos.size(), 2u);
  EXPECT_NEAR(plazos[0] + plazos[1], 181.50, 1e-9);
  const std::vector<double> despues = {100 + 181.5, 30, 70 + 181.5};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(Saldos()[i], despues[i], 1e-9);

  for (int vez = 0; vez < 2; ++vez) {
    SCOPED_TRACE(vez);
    f.SaveOrUpdate(st);
    f.DeleteVencimientos(st);
    f.Cliente.LoadSaldo(q);
    f.CalcVencimientos(q, true);
    f.InsertVencimientos(st, true);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(Saldos()[i], despues[i], 1e-9);
    EXPECT_EQ(ImportesVencimientos(5).size(), 2u);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM SALIDAALMACEN WHERE SERIEFAC_ = 1 AND NUMEROFAC_ = 5"), 2);
  }
}

// An update rewrites the invoice's row with its new total but leaves its due dates and the
// customer's balance as stored: remaking them is its caller's step (the direct invoice does it).
TEST_F(FacturaVentaTest, AnUpdateWithAnotherTotalLeavesTheDueDatesAndBalanceToItsCaller) {
  TFacturaSalidaAlmacen f;
  FacturarNotaDe100(f);
  ASSERT_EQ(f.Save(st), 1);
  const std::vector<double> antes = Saldos();
  // The note stores the line its copy holds: an invoice is rewritten only from copies of what its
  // notes store. The caller gives the invoice another total (as a direct invoice does over its
  // rewritten note).
  Exec("INSERT INTO LINEASALIDA (TIPO_, SERIE_, NUMERO_, NUM_LIN, ARTICULO_, CANTIDAD, PRECIO) VALUES (10, 1, 1, 0, "
       "'VINO', 1, 100)");
  Exec("UPDATE SALIDAALMACEN SET CODIVAPORTES = -1 WHERE NUMEROSALIDA_ = 1");
  f.Albaranes[0]->Lineas[0]->NumLinGuardada = 0;
  f.ImporteTotal = 160;
  testing_support::RecordingNotifier avisos;
  EXPECT_EQ(f.Update(st), 1);
  EXPECT_NEAR(Columna("IMPORTETOTAL", 5).ToDouble(), 160, 1e-9);
  const std::vector<double> plazos = ImportesVencimientos(5);
  ASSERT_EQ(plazos.size(), 2u);
  for (double p : plazos) EXPECT_NEAR(p, 50, 1e-9);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(Saldos()[i], antes[i], 1e-9) << i;
  EXPECT_TRUE(avisos.entries().empty());
}

// Each due date is stored by its own insert, pointed at the invoice: its VENCIMIENTOCOBRO row
// names the invoice and the customer, and the due date, stored or reloaded, knows its invoice, so
// that it cannot be deleted on its own.
TEST_F(FacturaVentaTest, EachDueDateIsStoredPointingAtItsInvoice) {
  TFacturaSalidaAlmacen f;
  FacturarNotaDe100(f);
  ASSERT_EQ(f.Save(st), 1);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM VENCIMIENTOCOBRO"), 2);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM VENCIMIENTOCOBRO WHERE SERIE_ = 1 AND FACTURA_ = 5 AND CLIENTE_ = 40 "
                   "AND COBRADO = 'N'"),
            2);
  EXPECT_EQ(Contar("SELECT COUNT(DISTINCT NUMERO) FROM VENCIMIENTOCOBRO"), 2);

  TFacturaSalidaAlmacen leida;
  ASSERT_EQ(Leer(leida, 5), 1);
  for (TFacturaSalidaAlmacen* factura : {&f, &leida}) {
    ASSERT_EQ(factura->Vencimientos.size(), 2u);
    for (const auto& v : factura->Vencimientos) {
      ASSERT_NE(v->Factura, nullptr);
      EXPECT_EQ(v->Factura->Serie, 1);
      EXPECT_EQ(v->Factura->Numero, 5);
      EXPECT_EQ(v->Factura->Cliente->CLIENTE_, 40);
      EXPECT_EQ(v->Cliente->CLIENTE_, 40);
    }
  }
  testing_support::RecordingNotifier avisos;
  EXPECT_EQ(leida.Vencimientos[0]->Delete(st), 0);
  ASSERT_EQ(avisos.entries().size(), 1u);
  EXPECT_NE(avisos.entries()[0].text.find("Está asociado a la factura 0001/0000005"), std::string::npos);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM VENCIMIENTOCOBRO"), 2);
}

// An advance of 30 paid on the first note is booked against the invoice: the invoice's advance
// due date draws it, the advance records what was used, the customer's credit takes it once, and
// the note's advance is gathered, referenced and loaded once although it has two later movements.
TEST_F(FacturaVentaTest, AnAdvanceOfANoteIsBookedOnceAgainstTheInvoice) {
  Exec("INSERT INTO CONCEPTOCARTERA (CONCEPTO_, TIPO_, DESCRIPCION, PARTIDA) VALUES (1, 'C', 'Anticipo', 'H')");
  AnticipoDeNota(900, 30);
  Exec("INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, CONCEPTO_, FECHA, CONCEPTO, HABER, SUBTIPO) "
       "VALUES (900, 2, 'C', 1, '2026-11-20', 'Cobro anticipo', 30, 'A')");
  Exec("INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, CONCEPTO_, FECHA, CONCEPTO, HABER, SUBTIPO) "
       "VALUES (900, 3, 'C', 1, '2026-11-21', 'Resto', 0, 'A')");
  std::vector<std::unique_ptr<TSalidaAlmacen>> notas;
  notas.push_back(Nota(1, {{1, 100, 0}}));
  notas.push_back(Nota(2, {{1, 50, 0}}));
  TFacturaSalidaAlmacen f;
  f.SetAnticipoTotal(30);
  Facturar(f, notas);
  ASSERT_EQ(f.Save(st), 1);
  const std::vector<double> plazos = ImportesVencimientos(5);
  ASSERT_EQ(plazos.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(plazos[i], i == 0 ? 30 : 60, 1e-9) << "the advance is instalment 1";
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM REFERENCIASVTO WHERE VENCIMIENTO_ = 900 AND SERIE_REF = 1 AND "
                   "FACTURA_REF = 5 AND ES = 'S' AND IMPORTE_REF = 30"),
            1);
  auto usado = [&] {
    db::Query c(tr);
    c.SetSql("SELECT USADO FROM MOVIMIENTOCARTERA WHERE VENCIMIENTO_ = 900 AND NUMERO = 2");
    c.Open();
    return c.Fields(0).AsDouble();
  };
  EXPECT_NEAR(usado(), 30, 1e-9);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM MOVIMIENTOCARTERA WHERE VTO_REF = 900 AND NUM_REF = 2 AND SUBTIPO = 'F'"), 1);
  const std::vector<double> esperados = {100 + 150, 30 + 30, 70 + 120};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(Saldos()[i], esperados[i], 1e-9) << i;

  // Rewritten: the advance gets back what the old due dates drew and is drawn again, once.
  f.DeleteVencimientos(st);
  EXPECT_NEAR(usado(), 0, 1e-9);
  f.CalcVencimientos(q, true);
  f.InsertVencimientos(st, true);
  EXPECT_NEAR(usado(), 30, 1e-9);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(Saldos()[i], esperados[i], 1e-9) << i;

  // Stored again over the stored ones: they are replaced, the advance drawn and the balance
  // moved once.
  f.CalcVencimientos(q, true);
  f.InsertVencimientos(st, true);
  EXPECT_EQ(ImportesVencimientos(5).size(), 3u);
  EXPECT_NEAR(usado(), 30, 1e-9);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM MOVIMIENTOCARTERA WHERE VTO_REF = 900 AND NUM_REF = 2"), 1);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(Saldos()[i], esperados[i], 1e-9) << i;

  TFacturaSalidaAlmacen leida;
  ASSERT_EQ(Leer(leida, 5), 1);
  ASSERT_EQ(leida.Anticipos.size(), 1u);
  EXPECT_EQ(leida.Anticipos[0]->VENCIMIENTO_, 900);
  EXPECT_NEAR(leida.Anticipos[0]->IMPORTE_REF, 30, 1e-9);
  EXPECT_EQ(leida.Vencimientos.size(), 3u);
}

// The invoice draws the 30 of the advance collected on its note 1; the note, loaded and stored
// again, rewrites its own advance but leaves what the invoice wrote on drawing on it: the
// invoice's reference stays, the advance stays used by 30, the invoice still loads it, and
// taking the invoice's due dates away gives the 30 back once.
TEST_F(FacturaVentaTest, StoringAnInvoicedNoteAgainKeepsTheInvoicesUseOfItsAdvance) {
  Exec("INSERT INTO ALMACEN (ALMACEN_, NOMBRE) VALUES ('TDA', 'Tienda')");
  AnticipoDeNota(900, 30);
  Exec("INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, FECHA, CONCEPTO, HABER, SUBTIPO) "
       "VALUES (900, 2, 'C', '2026-11-20', 'Cobro anticipo', 30, 'A')");
  std::vector<std::unique_ptr<TSalidaAlmacen>> notas;
  notas.push_back(Nota(1, {{1, 100, 0}}));
  TFacturaSalidaAlmacen f;
  f.SetAnticipoTotal(30);
  Facturar(f, notas);
  ASSERT_EQ(f.Save(st), 1);
  Exec("UPDATE SALIDAALMACEN SET ALMACEN_ = 'TDA'");
  const char* referencia =
      "SELECT COUNT(*) FROM REFERENCIASVTO WHERE VENCIMIENTO_ = 900 AND SERIE_REF = 1 AND FACTURA_REF = 5 AND "
      "ES = 'S' AND IMPORTE_REF = 30";
  auto usado = [&] {
    db::Query c(tr);
    c.SetSql("SELECT USADO FROM MOVIMIENTOCARTERA WHERE VENCIMIENTO_ = 900 AND NUMERO = 2");
    c.Open();
    return c.Fields(0).AsDouble();
  };
  ASSERT_EQ(Contar(referencia), 1);
  ASSERT_NEAR(usado(), 30, 1e-9);

  TAlbaranVenta nota;
  nota.Serie->SERIE_ = 1;
  nota.Numero = 1;
  ASSERT_EQ(nota.Select(q), 1);
  ASSERT_EQ(nota.Anticipos.size(), 1u);
  testing_support::RecordingNotifier avisos;
  EXPECT_EQ(nota.Update(st), 1);
  EXPECT_TRUE(avisos.texts().empty());
  EXPECT_EQ(Contar(referencia), 1);
  EXPECT_NEAR(usado(), 30, 1e-9);

  TFacturaSalidaAlmacen leida;
  ASSERT_EQ(Leer(leida, 5), 1);
  ASSERT_EQ(leida.Anticipos.size(), 1u);
  EXPECT_NEAR(leida.Anticipos[0]->IMPORTE_REF, 30, 1e-9);
  leida.DeleteVencimientos(st);
  EXPECT_NEAR(usado(), 0, 1e-9);
}

// Storing the due dates again replaces the stored ones: while one of them is collected, partly
// collected or remitted, the store is refused with a warning and nothing is written, so that no
// collection is taken back off the customer's account.
TEST_F(FacturaVentaTest, StoringTheDueDatesAgainIsRefusedWhileOneIsCollectedOrRemitted) {
  struct {
    const char* caso;
    bool cobro;         // a collection of 50 booked on due date 1 and on the customer's account
    const char* marca;  // what else marks it
  } casos[] = {
      {"collected", true, "UPDATE VENCIMIENTOCOBRO SET COBRADO = 'S' WHERE NUMERO = 1"},
      {"partly collected: a collection not yet flagged", true, ""},
      {"remitted", false,
       "UPDATE VENCIMIENTO SET REMESADO = 'S' WHERE VENCIMIENTO_ = (SELECT VENCIMIENTO_ FROM VENCIMIENTOCOBRO WHERE "
       "NUMERO = 1)"},
  };
  for (const auto& k : casos) {
    SCOPED_TRACE(k.caso);
    Exec("DELETE FROM VENCIMIENTO");
    Exec("DELETE FROM FACTURA");
    Exec("DELETE FROM SALIDAALMACEN");
    Exec("UPDATE CLIENTE SET DEBE = 100, HABER = 30, SALDO = 70 WHERE CLIENTE_ = 40");
    notasFacturadas.clear();
    TFacturaSalidaAlmacen f;
    FacturarNotaDe100(f);
    ASSERT_EQ(f.Save(st), 1);
    if (k.cobro) {
      Exec("INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, FECHA, CONCEPTO, HABER) SELECT VENCIMIENTO_, "
           "2, 'C', '2027-01-10', 'Cobro', 50 FROM VENCIMIENTOCOBRO WHERE NUMERO = 1");
      Exec("UPDATE CLIENTE SET HABER = HABER + 50, SALDO = SALDO - 50 WHERE CLIENTE_ = 40");
    }
    if (*k.marca) Exec(k.marca);
    const std::vector<double> saldos = Saldos(), plazos = ImportesVencimientos(5);
    ASSERT_EQ(saldos, (std::vector<double>{200, k.cobro ? 80.0 : 30.0, k.cobro ? 120.0 : 170.0}));
    ASSERT_EQ(plazos.size(), 2u);

    testing_support::RecordingNotifier avisos;
    f.CalcVencimientos(q, true);
    f.InsertVencimientos(st, true);
    EXPECT_EQ(avisos.texts(),
              std::vector<std::string>{
                  "No se puede modificar la factura 0001/0000005 ya que tiene vencimientos cobrados y/o remesados"});
    EXPECT_EQ(Saldos(), saldos);
    EXPECT_EQ(ImportesVencimientos(5), plazos);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM MOVIMIENTOCARTERA WHERE NUMERO = 2 AND HABER = 50"), k.cobro ? 1 : 0);
  }
}

// An advance referenced to the invoice but not paid yet (no payment movement) is still one of
// the invoice's advances when it is loaded.
TEST_F(FacturaVentaTest, AnUnpaidAdvanceReferencedToTheInvoiceLoadsWithIt) {
  TFacturaSalidaAlmacen f;
  f.Serie->SERIE_ = 1;
  f.Cliente.SetCodigo(40);
  f.Numero = 5;
  ASSERT_EQ(f.Save(st), 1);
  AnticipoDeNota(901, 25);
  Exec("INSERT INTO REFERENCIASVTO (VENCIMIENTO_, ES, SERIE_, NUMERODOC_, TIPODOC_, SERIE_REF, FACTURA_REF, IMPORTE_REF) "
       "VALUES (901, 'S', 1, 1, 10, 1, 5, 25)");
  TFacturaSalidaAlmacen leida;
  ASSERT_EQ(Leer(leida, 5), 1);
  ASSERT_EQ(leida.Anticipos.size(), 1u);
  EXPECT_EQ(leida.Anticipos[0]->VENCIMIENTO_, 901);
  EXPECT_NEAR(leida.Anticipos[0]->IMPORTE_REF, 25, 1e-9);
  EXPECT_EQ(leida.Anticipos[0]->Documento.Numero, 1);
}

TEST_F(FacturaVentaTest, ARefusedDeleteKeepsEverything) {
  TFacturaSalidaAlmacen f;
  FacturarNotaDe100(f);
  f.FDirecta = 1;
  ASSERT_EQ(f.Save(st), 1);
  Exec("UPDATE VENCIMIENTO SET REMESADO = 'S' WHERE VENCIMIENTO_ = (SELECT MIN(VENCIMIENTO_) FROM VENCIMIENTOCOBRO)");
  const auto saldos = Saldos();
  testing_support::RecordingNotifier avisos;
  EXPECT_EQ(f.Delete(st), 0);
  ASSERT_EQ(avisos.entries().size(), 1u) << "refused before the question on the notes";
  EXPECT_EQ(avisos.entries()[0].caption, "Eliminar factura");
  EXPECT_EQ(avisos.entries()[0].text,
            "No se puede eliminar la factura 0001/0000005 ya que tiene vencimientos cobrados y/o remesados");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM FACTURA"), 1);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM VENCIMIENTOCOBRO"), 2);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM SALIDAALMACEN"), 1);
  EXPECT_EQ(Saldos(), saldos);
}

TEST_F(FacturaVentaTest, DeleteTakesTheDueDatesOffTheBalanceAndAsksWithTheSafeDefault) {
  TFacturaSalidaAlmacen f;
  FacturarNotaDe100(f);
  f.FDirecta = 1;
  ASSERT_EQ(f.Save(st), 1);
  testing_support::RecordingNotifier avisos;
  EXPECT_EQ(f.Delete(st), 1);
  ASSERT_EQ(avisos.entries().size(), 1u);
  EXPECT_EQ(avisos.entries()[0].text, "¿Eliminar albarán asociado?");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM FACTURA"), 0);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM VENCIMIENTO"), 0);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM SALIDAALMACEN"), 1) << "the safe answer keeps the note";
  const std::vector<double> antes = {100, 30, 70};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(Saldos()[i], antes[i], 1e-9);
}

// Deleting an invoice frees the delivery notes it invoiced, so that another invoice may take them.
TEST_F(FacturaVentaTest, DeletingAnInvoiceFreesItsNotesForAnotherInvoice) {
  std::vector<std::unique_ptr<TSalidaAlmacen>> notas;
  notas.push_back(Nota(1, {{1, 100, 0}}));
  notas.push_back(Nota(2, {{1, 50, 0}}));
  TFacturaSalidaAlmacen f;
  Facturar(f, notas);
  ASSERT_EQ(f.Save(st), 1);
  ASSERT_EQ(Contar("SELECT COUNT(*) FROM SALIDAALMACEN WHERE FACTURADO = 'S' AND NUMEROFAC_ = 5"), 2);
  TFacturaSalidaAlmacen leida;
  ASSERT_EQ(Leer(leida, 5), 1);
  EXPECT_EQ(leida.Delete(st), 1);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM SALIDAALMACEN"), 2);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM SALIDAALMACEN WHERE FACTURADO = 'N' AND FINALIZADO = 'N' AND "
                   "SERIEFAC_ IS NULL AND NUMEROFAC_ IS NULL AND FECHAFAC IS NULL"),
            2);
}

TEST_F(FacturaVentaTest, EInvoiceHeaderRowOnlyWhenSomethingIsSet) {
  TFacturaSalidaAlmacen f;
  f.Serie->SERIE_ = 1;
  f.Cliente.SetCodigo(41);
  f.Numero = 9;
  f.SetFechaOperacion(TDateTime(0.5));  // a time of day only counts as empty
  ASSERT_EQ(f.Save(st), 1);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM FACE_AMP_CABE_FAC"), 0);
  f.SetSubvenImp(12.5);
  f.Update(st);
  EXPECT_NEAR(Columna("SUBVEN_IMP", 9, "FACE_AMP_CABE_FAC").ToDouble(), 12.5, 1e-9);
  EXPECT_TRUE(Columna("FECHA_OPERACION", 9, "FACE_AMP_CABE_FAC").IsNull());
  EXPECT_TRUE(Columna("LITERAL_LEGAL", 9, "FACE_AMP_CABE_FAC").IsNull());
  f.SetSubvenImp(0);
  f.SetLiteralLegal("Exenta");
  f.SetPeriodoFacIni(TDateTime::FromParts(2026, 11, 1, 10, 0));
  f.Update(st);
  TFacturaSalidaAlmacen leida;
  ASSERT_EQ(Leer(leida, 9), 1);
  EXPECT_EQ(leida.LiteralLegal, "Exenta");
  EXPECT_EQ(leida.PeriodoFacIni.value, TDateTime::FromParts(2026, 11, 1).value);
  EXPECT_EQ(leida.SubvenImp, 0);
  f.SetLiteralLegal("");
  f.SetPeriodoFacIni(TDateTime());
  f.Update(st);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM FACE_AMP_CABE_FAC"), 0);
}

TEST_F(FacturaVentaTest, ALoadedInvoiceKeepsItsSignatureThroughAnUpdate) {
  TFacturaSalidaAlmacen f;
  f.Serie->SERIE_ = 1;
  f.Cliente.SetCodigo(41);
  f.Numero = 4;
  f.Firma = std::make_unique<Picture>(2, 2, ColorType::Rgb);
  f.FechaFirma = TDateTime::FromParts(2026, 12, 10, 9, 30);
  ASSERT_EQ(f.Save(st), 1);
  const std::string firma = Columna("FV_FIRMA", 4).ToString();
  ASSERT_FALSE(firma.empty());
  TFacturaSalidaAlmacen leida;
  ASSERT_EQ(Leer(leida, 4), 1);
  ASSERT_TRUE(leida.Firma);
  EXPECT_EQ(leida.FechaFirma.value, f.FechaFirma.value);
  leida.SetReferencia("R-1");
  EXPECT_EQ(leida.Update(st), 1);
  EXPECT_EQ(Columna("FV_FIRMA", 4).ToString(), firma);
  EXPECT_EQ(Columna("REFERENCIA", 4).ToString(), "R-1");
  EXPECT_EQ(Columna("SINCRONIZADO", 4).ToString(), "N");
}

TEST_F(FacturaVentaTest, ALoadedInvoiceBringsTheTicketBaiRecordItPointsTo) {
  Exec("INSERT INTO TICKETBAI (TICKETBAI_ID, TIPO_DOC, SERIE_, NUMERO_, IDTBAI) VALUES (7, 'FV', 1, 4, 'TBAI-7')");
  struct Caso {
    int id;
    bool registro;
    std::string idtbai;
  };
  // No id, an id with its record, an id whose record is missing (a record of its key alone).
  for (const Caso& c : {Caso{0, false, ""}, Caso{7, true, "TBAI-7"}, Caso{8, true, ""}}) {
    SCOPED_TRACE(c.id);
    Exec("DELETE FROM FACTURA");
    TFacturaSalidaAlmacen f;
    f.Serie->SERIE_ = 1;
    f.Cliente.SetCodigo(41);
    f.Numero = 4;
    ASSERT_EQ(f.Save(st), 1);
    Exec("UPDATE FACTURA SET TICKETBAI_ID = " + std::to_string(c.id) + " WHERE SERIE_ = 1 AND FACTURA_ = 4");
    TFacturaSalidaAlmacen leida;
    ASSERT_EQ(Leer(leida, 4), 1);
    EXPECT_EQ(leida.TicketBaiId, c.id);
    ASSERT_EQ(leida.TicketBai != nullptr, c.registro);
    if (!c.registro) continue;
    EXPECT_EQ(leida.TicketBai->TICKETBAI_ID, c.id);
    EXPECT_EQ(leida.TicketBai->IDTBAI, c.idtbai);
  }
}

TEST_F(FacturaVentaTest, RectifyingInvoiceRefusedWhileTheRectifiedOneIsMissing) {
  TFacturaSalidaRectificativa r;
  EXPECT_EQ(r.GetTipo(), tipo_documento::FacturaRectificativa);
  EXPECT_TRUE(r.FraRectificativa);
  r.Serie->SERIE_ = 1;
  r.Cliente.SetCodigo(41);
  r.Numero = 20;
  r.FacturaRectificada = std::make_unique<TFacturaSalidaAlmacen>();
  r.FacturaRectificada->Serie->SERIE_ = 1;
  r.FacturaRectificada->Numero = 12;
  {
    testing_support::RecordingNotifier avisos;
    EXPECT_EQ(r.Save(st), 0);
    ASSERT_EQ(avisos.entries().size(), 1u);
    EXPECT_EQ(avisos.entries()[0].caption, "Guardar Factura Rectificativa");
    EXPECT_EQ(avisos.entries()[0].text, "¡La factura a rectificar no existe!");
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM FACTURA"), 0);
  }
  Exec("INSERT INTO FACTURA (SERIE_, FACTURA_, TIPO_FACTURA, COBRADO) VALUES (1, 12, 2, 'S')");
  EXPECT_EQ(r.Save(st), 1);
  EXPECT_EQ(Columna("SERIEFRA_RECTIFICADA_", 20).ToInt(), 1);
  EXPECT_EQ(Columna("NUMFRA_RECTIFICADA_", 20).ToInt(), 12);
  EXPECT_EQ(Columna("COBRADO", 20).ToString(), "S") << "without due dates it takes the rectified one's";

  TFacturaSalidaRectificativa leida;
  ASSERT_EQ(Leer(leida, 20), 1);
  EXPECT_TRUE(leida.FraRectificativa);
  ASSERT_TRUE(leida.FacturaRectificada);
  EXPECT_EQ(leida.FacturaRectificada->Numero, 12);
  TFacturaSalidaAlmacen rectificada;
  ASSERT_EQ(Leer(rectificada, 12), 1);
  EXPECT_TRUE(rectificada.FraRectificada);
  EXPECT_FALSE(rectificada.FraRectificativa);
}

// A direct invoice of wine from warehouse TDA, paid in two instalments of 30 and 60 days.
class FacturaDirectaTest : public FacturaVentaTest {
 protected:
  void SetUp() override {
    FacturaVentaTest::SetUp();
    tdb.Exec(
        "INSERT INTO ALMACEN (ALMACEN_, NOMBRE) VALUES ('TDA', 'Tienda');"
        "INSERT INTO ARTICULO (ARTICULO_, NOMBRE) VALUES ('VINO', 'Vino');"
        "INSERT INTO ARTALMACEN (ARTICULO_, ALMACEN_, STOCK) VALUES ('VINO', 'TDA', 10);"
        "INSERT INTO FORMAPAGO (FORMAPAGO_, DESCRIPCION, NVENCIMIENTOS, TIPOIMPORTES, VTOS_AL_FRA, DIA1, DIA2) "
        "VALUES (1, 'Giro', 2, 'I', 'A', 30, 60);");
  }
  // The note of the sale: two bottles at 50 plus 21 % VAT, dated 1 December.
  void Rellenar(TFacturaDirectaSalida& d) {
    TAlbaranVenta& a = *d.Albaran;
    a.Serie->SERIE_ = 1;
    a.Cliente->CLIENTE_ = 40;
    a.Cliente->Select(q);
    a.Almacen->ALMACEN_ = "TDA";
    a.Fecha = TDateTime::FromParts(2026, 12, 1);
    a.FormaPago->FORMAPAGO_ = 1;
    a.FormaPago->Select(q);
    auto l = std::make_unique<TLineaAlmacen>();
    l->SetPropietario(&a);
    l->Articulo->articulo_ = "VINO";
    l->Articulo->Iva->IVA_ = 1;
    l->Articulo->Iva->IVA = 21;
    l->CANTIDAD = 2;
    l->PRECIO = 50;
    a.Lineas.push_back(std::move(l));
    d.CalcTotales(q);
  }
  double Stock() { return testing_support::StockAlmacen(tr, "TDA")["VINO"]; }
};

TEST_F(FacturaDirectaTest, StoredInOneStepNumberedWithItsDueDatesAndStockOnce) {
  TFacturaDirectaSalida d;
  Rellenar(d);
  EXPECT_NEAR(d.ImporteTotal, 121, 1e-9);
  ASSERT_EQ(d.Save(st), 1);
  EXPECT_FALSE(d.GetNuevo());
  EXPECT_EQ(d.Numero, 5);
  EXPECT_EQ(d.Serie->SERIE_, 1);
  EXPECT_EQ(Contar("SELECT SIGUIENTEFACTURA FROM SERIE WHERE SERIE_ = 1"), 6);
  EXPECT_EQ(Columna("FDIRECTA", 5).ToInt(), 1);
  EXPECT_NEAR(Columna("IMPORTETOTAL", 5).ToDouble(), 121, 1e-9);
  EXPECT_EQ(Columna("FECHACIERRE", 5).ToDateTime().value, TDateTime::FromParts(2026, 12, 1).value);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM SALIDAALMACEN WHERE TIPO_ = 10 AND SERIEFAC_ = 1 AND NUMEROFAC_ = 5 "
                   "AND FACTURADO = 'S' AND STOCK = 'S'"),
            1);
  EXPECT_NEAR(Stock(), 8, 1e-9);
  const std::vector<double> plazos = ImportesVencimientos(5);
  ASSERT_EQ(plazos.size(), 2u);
  EXPECT_NEAR(plazos[0] + plazos[1], 121, 1e-9);
  EXPECT_NEAR(Saldos()[2], 70 + 121, 1e-9);

  // Rewritten twice: the stock and the balance move no further, the flag stays.
  for (int vez = 0; vez < 2; ++vez) {
    EXPECT_EQ(d.Update(st), 1);
    EXPECT_NEAR(Stock(), 8, 1e-9);
    EXPECT_NEAR(Saldos()[0], 100 + 121, 1e-9);
    EXPECT_NEAR(Saldos()[2], 70 + 121, 1e-9);
    EXPECT_EQ(Columna("FDIRECTA", 5).ToInt(), 1);
    EXPECT_EQ(ImportesVencimientos(5).size(), 2u);
  }

  // Read back: the invoice's note merged into the one note.
  TFacturaDirectaSalida leida;
  ASSERT_EQ(Leer(leida, 5), 1);
  ASSERT_EQ(leida.Albaran->Lineas.size(), 1u);
  EXPECT_EQ(leida.Albaran->Cliente->CLIENTE_, 40);
  EXPECT_NEAR(leida.ImporteTotal, 121, 1e-9);
  EXPECT_TRUE(leida.Factura->Albaranes.empty());
}

TEST_F(FacturaDirectaTest, TheFirstFreeNumberMovesTheCounterPastIt) {
  Exec("INSERT INTO FACTURA (SERIE_, FACTURA_, TIPO_FACTURA) VALUES (1, 5, 2)");
  Exec("INSERT INTO FACTURA (SERIE_, FACTURA_, TIPO_FACTURA) VALUES (1, 6, 2)");
  TFacturaDirectaSalida d;
  Rellenar(d);
  ASSERT_EQ(d.Save(st), 1);
  EXPECT_EQ(d.Numero, 7);
  EXPECT_EQ(Contar("SELECT SIGUIENTEFACTURA FROM SERIE WHERE SERIE_ = 1"), 8);

  TFacturaDirectaSalida numerada;
  Rellenar(numerada);
  numerada.Factura->Numero = 40;
  ASSERT_EQ(numerada.Save(st), 1);
  EXPECT_EQ(numerada.Numero, 40);
  EXPECT_EQ(Contar("SELECT SIGUIENTEFACTURA FROM SERIE WHERE SERIE_ = 1"), 8) << "a given number leaves the counter";
}

TEST_F(FacturaDirectaTest, ChecksRefuseInOrderBeforeAnythingIsWritten) {
  struct {
    const char* caso;
    int serie, cliente;
    const char* almacen;
    const char* mensaje;
  } casos[] = {
      {"series first", 9, 99, "XXX", "¡La serie indicada no existe!"},
      {"then the customer", 1, 99, "XXX", "¡El cliente indicado no existe!"},
      {"then the warehouse", 1, 40, "XXX", "¡El almacén indicado no existe!"},
  };
  for (const auto& k : casos) {
    SCOPED_TRACE(k.caso);
    TFacturaDirectaSalida d;
    Rellenar(d);
    d.Albaran->Serie->SERIE_ = k.serie;
    d.Albaran->Cliente->CLIENTE_ = k.cliente;
    d.Albaran->Almacen->ALMACEN_ = k.almacen;
    testing_support::RecordingNotifier avisos;
    try {
      d.Save(st);
      ADD_FAILURE() << "not refused";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), k.mensaje);
    }
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM SALIDAALMACEN"), 0);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM FACTURA"), 0);
  }
}

TEST_F(FacturaDirectaTest, GroupingSwitchReadFromTheWorkingDatabaseTrueWhenAbsent) {
  EXPECT_TRUE(TFacturaDirectaSalida::AgruparVencimientosFP(tr));
  for (const auto& [valor, esperado] : std::vector<std::pair<std::string, bool>>{{"N", false}, {"False", false}, {"1", true}, {"S", true}}) {
    SCOPED_TRACE(valor);
    Exec("UPDATE OR INSERT INTO CONFIG (SECTION, OPTIONNAME, OPTIONVALUE) VALUES ('General', "
         "'AgruparVencimientosFP', '" + valor + "') MATCHING (SECTION, OPTIONNAME)");
    EXPECT_EQ(TFacturaDirectaSalida::AgruparVencimientosFP(tr), esperado);
  }
}

TEST_F(FacturaDirectaTest, DeleteRefusedKeepsNoteAndStockElseRevertsTheStock) {
  TFacturaDirectaSalida d;
  Rellenar(d);
  ASSERT_EQ(d.Save(st), 1);
  Exec("UPDATE VENCIMIENTOCOBRO SET COBRADO = 'S' WHERE NUMERO = 1");
  {
    testing_support::RecordingNotifier avisos;
    EXPECT_EQ(d.Delete(st), 0);
    EXPECT_EQ(avisos.entries().size(), 1u);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM FACTURA"), 1);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM SALIDAALMACEN"), 1);
    EXPECT_NEAR(Stock(), 8, 1e-9);
  }
  Exec("UPDATE VENCIMIENTOCOBRO SET COBRADO = 'N'");
  testing_support::RecordingNotifier avisos;
  EXPECT_EQ(d.Delete(st), 1);
  EXPECT_TRUE(avisos.entries().empty()) << "the direct invoice deletes its note without asking";
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM FACTURA"), 0);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM SALIDAALMACEN"), 0);
  EXPECT_NEAR(Stock(), 10, 1e-9);
  EXPECT_NEAR(Saldos()[2], 70, 1e-9);
}

TEST_F(FacturaDirectaTest, LoadingAnInvoiceSkipsRowsOfOtherKindsButCountsThem) {
  TFacturaDirectaSalida d;
  Rellenar(d);
  ASSERT_EQ(d.Save(st), 1);
  Exec("INSERT INTO SALIDAALMACEN (TIPO_, SERIE_, NUMEROSALIDA_, CLIENTE_, SERIEFAC_, NUMEROFAC_) VALUES (9, 1, 3, 40, 1, 5)");
  TFacturaSalidaAlmacen f;
  f.Serie->SERIE_ = 1;
  f.Numero = 5;
  EXPECT_EQ(f.LoadLineas(q), 2);
  ASSERT_EQ(f.Albaranes.size(), 1u);
  EXPECT_NE(dynamic_cast<TAlbaranVenta*>(f.Albaranes[0].get()), nullptr);
  EXPECT_EQ(f.Albaranes[0]->Lineas.size(), 1u);
  EXPECT_EQ(f.DeleteLineas(st), 2) << "every note of the invoice in the database is released";
}

// A direct invoice loaded afresh is the stored one: its note is the stored note, so rewriting it
// moves neither stock nor the customer's balance again and keeps its due dates in its series,
// and deleting it takes its note and the stock back.
TEST_F(FacturaDirectaTest, ALoadedDirectInvoiceRewritesAndDeletesWhatWasStored) {
  {
    TFacturaDirectaSalida d;
    Rellenar(d);
    ASSERT_EQ(d.Save(st), 1);
  }
  const std::vector<double> guardada = {100 + 121, 30, 70 + 121};
  auto cargar = [&](TFacturaDirectaSalida& leida) {
    ASSERT_EQ(Leer(leida, 5), 1);
  };
  for (int vez = 0; vez < 2; ++vez) {
    SCOPED_TRACE(vez);
    TFacturaDirectaSalida leida;
    cargar(leida);
    EXPECT_EQ(leida.Update(st), 1);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(Saldos()[i], guardada[i], 1e-9) << i;
    EXPECT_EQ(ImportesVencimientos(5).size(), 2u);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM VENCIMIENTOCOBRO"), 2) << "no due date outside the invoice's series";
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM SALIDAALMACEN"), 1);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM SALIDAALMACEN WHERE SERIEFAC_ = 1 AND NUMEROFAC_ = 5 AND FACTURADO = 'S'"), 1);
    EXPECT_NEAR(Stock(), 8, 1e-9);
    EXPECT_EQ(Columna("FDIRECTA", 5).ToInt(), 1);
  }

  TFacturaDirectaSalida leida;
  cargar(leida);
  testing_support::RecordingNotifier avisos;
  EXPECT_EQ(leida.Delete(st), 1);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM FACTURA"), 0);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM SALIDAALMACEN"), 0) << "the note goes with its direct invoice";
  EXPECT_NEAR(Stock(), 10, 1e-9);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(Saldos()[i], (std::vector<double>{100, 30, 70})[i], 1e-9) << i;
}

// Rewriting a direct invoice makes its due dates again, so a collected one refuses the rewrite
// with nothing written.
TEST_F(FacturaDirectaTest, ACollectedDueDateRefusesTheRewriteWithNothingWritten) {
  TFacturaDirectaSalida d;
  Rellenar(d);
  ASSERT_EQ(d.Save(st), 1);
  Exec("UPDATE VENCIMIENTOCOBRO SET COBRADO = 'S' WHERE NUMERO = 1");
  d.Albaran->Lineas[0]->CANTIDAD = 3;
  testing_support::RecordingNotifier avisos;
  EXPECT_EQ(d.Update(st), 0);
  ASSERT_EQ(avisos.entries().size(), 1u);
  EXPECT_EQ(avisos.entries()[0].caption, "Modificar factura");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM VENCIMIENTOCOBRO WHERE SERIE_ = 1 AND FACTURA_ = 5"), 2);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM VENCIMIENTOCOBRO WHERE COBRADO = 'S'"), 1);
  EXPECT_NEAR(Columna("IMPORTETOTAL", 5).ToDouble(), 121, 1e-9);
  EXPECT_NEAR(Stock(), 8, 1e-9);
  EXPECT_NEAR(Saldos()[2], 70 + 121, 1e-9);
}

}  // namespace

namespace {

// What a payment on a due date must keep as it is: the invoices and their totals, the due dates
// with their marks, the portfolio movements, the customer's balance, the notes with their lines
// and links, and the stock.
std::string GuardadoVenta(db::Transaction& tr) {
  return testing_support::FilaTexto(
      tr,
      "SELECT (SELECT LIST(SERIE_ || '/' || FACTURA_ || '=' || IMPORTETOTAL) FROM FACTURA), "
      "(SELECT LIST(V.VENCIMIENTO_ || ':' || V.IMPORTE || C.COBRADO || COALESCE(V.REMESADO, '-')) FROM VENCIMIENTO V "
      "JOIN VENCIMIENTOCOBRO C ON C.VENCIMIENTO_ = V.VENCIMIENTO_), "
      "(SELECT COUNT(*) || '/' || SUM(COALESCE(DEBE, 0)) || '/' || SUM(COALESCE(HABER, 0)) FROM MOVIMIENTOCARTERA), "
      "(SELECT DEBE || '/' || HABER || '/' || SALDO FROM CLIENTE WHERE CLIENTE_ = 40), "
      "(SELECT LIST(NUMEROSALIDA_ || FACTURADO || COALESCE(NUMEROFAC_, 0) || STOCK) FROM SALIDAALMACEN), "
      "(SELECT COUNT(*) || '/' || SUM(CANTIDAD) FROM LINEASALIDA), "
      "(SELECT SUM(STOCK) FROM ARTALMACEN) FROM RDB$DATABASE");
}

}  // namespace

// A due date collected, partly collected or remitted holds a payment that neither a rewrite nor a
// delete of its invoice may take back: on the invoice over notes and on the direct invoice, a
// rewrite with a new total and a delete are refused with their warnings, answer 0 and write
// nothing.
TEST_F(FacturaDirectaTest, ACollectionOnADueDateRefusesEveryRewriteAndDeleteOfItsInvoice) {
  struct {
    const char* caso;
    bool cobro;         // a collection of 50 on due date 1, on the customer's account
    const char* marca;  // what else marks due date 1 (FACTURA_ bound by the test)
  } pagos[] = {
      {"collected", true, "UPDATE VENCIMIENTOCOBRO SET COBRADO = 'S' WHERE SERIE_ = 1 AND FACTURA_ = %d AND NUMERO = 1"},
      {"partly collected", true, ""},
      {"remitted", false,
       "UPDATE VENCIMIENTO SET REMESADO = 'S' WHERE VENCIMIENTO_ = (SELECT VENCIMIENTO_ FROM VENCIMIENTOCOBRO "
       "WHERE SERIE_ = 1 AND FACTURA_ = %d AND NUMERO = 1)"},
  };
  int nota = 100;
  for (const auto& k : pagos) {
    for (const bool directa : {false, true}) {
      SCOPED_TRACE(std::string(k.caso) + (directa ? ", direct invoice" : ", invoice over notes"));
      TFacturaDirectaSalida d;
      TFacturaSalidaAlmacen sobreNotas;
      std::vector<std::unique_ptr<TSalidaAlmacen>> notas;
      int numero = 0;
      if (directa) {
        Rellenar(d);
        ASSERT_EQ(d.Save(st), 1);
        numero = d.Numero;
      } else {
        notas.push_back(Nota(++nota, {{1, 100, 0}}));
        Facturar(sobreNotas, notas);
        ASSERT_EQ(sobreNotas.Save(st), 1);
        numero = sobreNotas.Numero;
      }
      const std::string n = std::to_string(numero);
      if (k.cobro) {
        Exec("INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, FECHA, CONCEPTO, HABER) SELECT VENCIMIENTO_, "
             "2, 'C', '2027-01-10', 'Cobro', 50 FROM VENCIMIENTOCOBRO WHERE SERIE_ = 1 AND FACTURA_ = " + n +
             " AND NUMERO = 1");
        Exec("UPDATE CLIENTE SET HABER = HABER + 50, SALDO = SALDO - 50 WHERE CLIENTE_ = 40");
      }
      if (*k.marca) {
        char sql[300];
        std::snprintf(sql, sizeof sql, k.marca, numero);
        Exec(sql);
      }
      const std::string antes = GuardadoVenta(tr);
      const std::string clave = "0001/" + std::string(7 - n.size(), '0') + n;

      if (directa) {
        d.Albaran->Lineas[0]->CANTIDAD = 3;
        testing_support::RecordingNotifier avisos;
        EXPECT_EQ(d.Update(st), 0);
        EXPECT_EQ(avisos.texts(), std::vector<std::string>{"No se puede modificar la factura " + clave +
                                                           " ya que tiene vencimientos cobrados y/o remesados"});
        EXPECT_EQ(GuardadoVenta(tr), antes);
      }
      testing_support::RecordingNotifier avisos;
      EXPECT_EQ(directa ? d.Delete(st) : sobreNotas.Delete(st), 0);
      EXPECT_EQ(avisos.texts(), std::vector<std::string>{"No se puede eliminar la factura " + clave +
                                                         " ya que tiene vencimientos cobrados y/o remesados"});
      EXPECT_EQ(GuardadoVenta(tr), antes);
    }
  }
}

// A rectifying invoice stored again while one of its due dates is collected is refused whole:
// 0, its warning, and neither its row nor its due dates change.
TEST_F(FacturaVentaTest, ARectifyingInvoiceStoredAgainOverACollectedDueDateAnswersZero) {
  Exec("INSERT INTO FACTURA (SERIE_, FACTURA_, TIPO_FACTURA, COBRADO) VALUES (1, 12, 2, 'N')");
  Exec("INSERT INTO FACTURA (SERIE_, FACTURA_, TIPO_FACTURA, COBRADO) VALUES (1, 13, 2, 'N')");
  TFacturaSalidaRectificativa r;
  notasFacturadas.push_back(Nota(1, {{1, 100, 0}}));
  Facturar(r, notasFacturadas);
  r.FacturaRectificada = std::make_unique<TFacturaSalidaAlmacen>();
  r.FacturaRectificada->Serie->SERIE_ = 1;
  r.FacturaRectificada->Numero = 12;
  ASSERT_EQ(r.Save(st), 1);
  Exec("INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, FECHA, CONCEPTO, HABER) SELECT VENCIMIENTO_, "
       "2, 'C', '2027-01-10', 'Cobro', 50 FROM VENCIMIENTOCOBRO WHERE SERIE_ = 1 AND FACTURA_ = 5 AND NUMERO = 1");
  Exec("UPDATE VENCIMIENTOCOBRO SET COBRADO = 'S' WHERE SERIE_ = 1 AND FACTURA_ = 5 AND NUMERO = 1");
  const std::string antes = GuardadoVenta(tr) + testing_support::FilaTexto(
                                                    tr, "SELECT NUMFRA_RECTIFICADA_ FROM FACTURA WHERE FACTURA_ = 5");
  r.FacturaRectificada->Numero = 13;
  testing_support::RecordingNotifier avisos;
  EXPECT_EQ(r.Save(st), 0);
  EXPECT_EQ(avisos.texts(),
            std::vector<std::string>{
                "No se puede modificar la factura 0001/0000005 ya que tiene vencimientos cobrados y/o remesados"});
  EXPECT_EQ(GuardadoVenta(tr) + testing_support::FilaTexto(tr, "SELECT NUMFRA_RECTIFICADA_ FROM FACTURA WHERE FACTURA_ = 5"),
            antes);
}

// A rewrite of a direct invoice with another quantity moves the stock by the difference, once
// however often it is stored; a delete gives back what the stored note took, whatever the copy
// being deleted holds in memory.
TEST_F(FacturaDirectaTest, StockFollowsEveryRewriteAndTheDeleteGivesBackWhatIsStored) {
  TFacturaDirectaSalida d;
  Rellenar(d);
  ASSERT_EQ(d.Save(st), 1);
  ASSERT_NEAR(Stock(), 8, 1e-9);
  struct {
    double cantidad, stock;
  } pasos[] = {{3, 7}, {3, 7}, {1, 9}};
  for (const auto& k : pasos) {
    SCOPED_TRACE(k.cantidad);
    d.Albaran->Lineas[0]->CANTIDAD = k.cantidad;
    EXPECT_EQ(d.Update(st), 1);
    EXPECT_NEAR(Stock(), k.stock, 1e-9);
  }
  // Loaded afresh and rewritten with its own quantity: nothing moves.
  TFacturaDirectaSalida leida;
  ASSERT_EQ(Leer(leida, 5), 1);
  leida.Albaran->Lineas[0]->CANTIDAD = 4;
  EXPECT_EQ(leida.Update(st), 1);
  EXPECT_NEAR(Stock(), 6, 1e-9);
  // The copy now holds 7 bottles it never stored: the delete gives back the 4 that are stored.
  leida.Albaran->Lineas[0]->CANTIDAD = 7;
  EXPECT_EQ(leida.Delete(st), 1);
  EXPECT_NEAR(Stock(), 10, 1e-9);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM SALIDAALMACEN"), 0);
}

// A direct invoice deleted as a plain invoice, the user saying its note goes too: the note's stock,
// as its stored lines applied it, comes back before the note goes.
TEST_F(FacturaDirectaTest, AnInvoiceDeletedWithItsNoteGivesBackWhatTheNoteApplied) {
  TFacturaDirectaSalida d;
  Rellenar(d);
  ASSERT_EQ(d.Save(st), 1);
  ASSERT_NEAR(Stock(), 8, 1e-9);
  TFacturaSalidaAlmacen f;
  ASSERT_EQ(Leer(f, 5), 1);
  testing_support::RecordingNotifier avisos;
  avisos.AnswerAsks(true);
  EXPECT_EQ(f.Delete(st), 1);
  EXPECT_EQ(avisos.texts(), std::vector<std::string>{"¿Eliminar albarán asociado?"});
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM FACTURA"), 0);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM SALIDAALMACEN"), 0);
  EXPECT_NEAR(Stock(), 10, 1e-9);
}

// A delivery note that an invoice covers holds what the invoice drew on its advance: its delete
// is refused with a warning and nothing goes. Deleting the invoice gives the advance back, but the
// note's advance still carries the collection made on it, which a delete never takes back: the
// note stays, and a rectifying invoice, which would take its notes with it, is not deleted.
TEST_F(FacturaVentaTest, ANoteAnInvoiceCoversIsRefusedDeletionUntilTheInvoiceGoes) {
  Exec("INSERT INTO ALMACEN (ALMACEN_, NOMBRE) VALUES ('TDA', 'Tienda')");
  for (const bool rectificativa : {false, true}) {
    SCOPED_TRACE(rectificativa ? "rectifying invoice" : "invoice");
    Exec("DELETE FROM VENCIMIENTO");
    Exec("DELETE FROM SALIDAALMACEN");
    Exec("UPDATE CLIENTE SET DEBE = 100, HABER = 30, SALDO = 70 WHERE CLIENTE_ = 40");
    AnticipoDeNota(900, 30);
    Exec("INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, FECHA, CONCEPTO, HABER, SUBTIPO) "
         "VALUES (900, 2, 'C', '2026-11-20', 'Cobro anticipo', 30, 'A')");
    Exec("UPDATE CLIENTE SET HABER = HABER + 30, SALDO = SALDO - 30 WHERE CLIENTE_ = 40");
    std::vector<std::unique_ptr<TSalidaAlmacen>> notas;
    notas.push_back(Nota(1, {{1, 100, 0}}));
    std::unique_ptr<TFacturaSalidaAlmacen> f;
    if (rectificativa) {
      Exec("UPDATE OR INSERT INTO FACTURA (SERIE_, FACTURA_, TIPO_FACTURA) VALUES (1, 12, 2) MATCHING (SERIE_, FACTURA_)");
      auto r = std::make_unique<TFacturaSalidaRectificativa>();
      r->FacturaRectificada = std::make_unique<TFacturaSalidaAlmacen>();
      r->FacturaRectificada->Serie->SERIE_ = 1;
      r->FacturaRectificada->Numero = 12;
      f = std::move(r);
    } else {
      f = std::make_unique<TFacturaSalidaAlmacen>();
    }
    f->SetAnticipoTotal(30);
    Facturar(*f, notas);
    ASSERT_EQ(f->Save(st), 1);
    Exec("UPDATE SALIDAALMACEN SET ALMACEN_ = 'TDA'");
    const std::string usado = "SELECT USADO FROM MOVIMIENTOCARTERA WHERE VENCIMIENTO_ = 900 AND NUMERO = 2";
    ASSERT_EQ(testing_support::FilaTexto(tr, usado), "30;");
    const std::string antes = GuardadoVenta(tr) + testing_support::FilaTexto(tr, usado);

    TAlbaranVenta nota;
    nota.Serie->SERIE_ = 1;
    nota.Numero = 1;
    ASSERT_EQ(nota.Select(q), 1);
    {
      testing_support::RecordingNotifier avisos;
      EXPECT_EQ(nota.Delete(st), 0);
      EXPECT_EQ(avisos.texts(), std::vector<std::string>{"No se puede eliminar el albarán 0001/0000001.\r\nEstá "
                                                         "asociado a la factura 0001/0000005"});
      EXPECT_EQ(GuardadoVenta(tr) + testing_support::FilaTexto(tr, usado), antes);
    }

    const std::vector<std::string> anticipoCobrado = {
        "No se puede eliminar el albarán 0001/0000001 ya que tiene anticipos cobrados y/o remesados"};
    testing_support::RecordingNotifier avisos;
    if (rectificativa) {
      EXPECT_EQ(f->Delete(st), 0);
      EXPECT_EQ(avisos.texts(), anticipoCobrado);
      EXPECT_EQ(GuardadoVenta(tr) + testing_support::FilaTexto(tr, usado), antes);
    } else {
      EXPECT_EQ(f->Delete(st), 1);
      EXPECT_TRUE(avisos.texts().empty());
      EXPECT_EQ(Saldos(), (std::vector<double>{100, 60, 40})) << "only the advance's own collection stays";
      EXPECT_EQ(testing_support::FilaTexto(tr, usado), "0;");
      ASSERT_EQ(nota.Select(q), 1);
      EXPECT_EQ(nota.Delete(st), 0);
      EXPECT_EQ(avisos.texts(), anticipoCobrado);
      EXPECT_EQ(Contar("SELECT COUNT(*) FROM VENCIMIENTO WHERE VENCIMIENTO_ = 900"), 1);
      EXPECT_EQ(Contar("SELECT COUNT(*) FROM SALIDAALMACEN"), 1);
    }
  }
}
