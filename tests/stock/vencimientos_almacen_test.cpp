#include "stock_documents/vencimientos_almacen.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "customers/cliente.h"
#include "platform/db/query.h"
#include "portfolio/forma_pago.h"
#include "portfolio/vencimiento_cobro.h"
#include "portfolio/vencimiento_pago.h"
#include "purchasing/proveedor.h"
#include "stock_documents/documento_almacen.h"
#include "support/consultas.h"
#include "support/test_database.h"
#include "tills/serie.h"

namespace {

TDateTime Dia(int y, int m, int d, int h = 0) { return TDateTime::FromParts(y, m, d, h); }

// A delivery note of 100.00 taken by invoice 123 of series 1, on both sides.
struct Documentos {
  TSalidaAlmacen salida;
  TEntradaAlmacen entrada;
  TFacturaDocumento factura{Dia(2026, 1, 30), 1, 123};
  Documentos() {
    for (TDocumentoAlmacen* d : {static_cast<TDocumentoAlmacen*>(&salida), static_cast<TDocumentoAlmacen*>(&entrada)}) {
      d->Factura = &factura;
      d->ImporteTotal = 100;
      d->Fecha = Dia(2026, 1, 10);
      d->FormaPago->NVENCIMIENTOS = 1;
      d->FormaPago->TIPOIMPORTES = 'I';
      d->FormaPago->VTOS_AL_FRA = 'A';
      d->FormaPago->DIA[0] = 30;
    }
  }
  void DiasPago(int a, int b = 0) {
    salida.Cliente->DIAPAGO1 = entrada.Proveedor->DIAPAGO1 = a;
    salida.Cliente->DIAPAGO2 = entrada.Proveedor->DIAPAGO2 = b;
  }
  void Forma(std::function<void(TFormaPago&)> f) {
    f(*salida.FormaPago);
    f(*entrada.FormaPago);
  }
  template <class V>
  static std::vector<double> Importes(const std::vector<std::unique_ptr<V>>& l) {
    std::vector<double> out;
    for (auto& v : l) out.push_back(v->IMPORTE);
    return out;
  }
};

// One due date's date on each side for the terms of the trade's cases.
TEST(VencimientosAlmacen, DueDatesOfTheTradesCases) {
  struct Caso {
    const char* caso;
    char desde;
    TDateTime fechaDoc, fechaFactura;
    int diaPago;
    TDateTime esperadaSalida, esperadaEntrada;
  } casos[] = {
      {"30 days from a January note lose two days", 'A', Dia(2026, 1, 10), Dia(2026, 1, 1), 0, Dia(2026, 2, 7),
       Dia(2026, 2, 7)},
      {"30 days from an invoice of 30 January", 'F', Dia(2026, 1, 1), Dia(2026, 1, 30), 0, Dia(2026, 2, 28),
       Dia(2026, 2, 27)},
      {"30 days from an invoice of 15 January", 'F', Dia(2026, 1, 1), Dia(2026, 1, 15), 0, Dia(2026, 2, 14),
       Dia(2026, 2, 12)},
      {"payment day 10 after 30 days from 10 March", 'A', Dia(2026, 3, 10, 15), Dia(2026, 1, 1), 10,
       Dia(2026, 4, 10), Dia(2026, 4, 10)},
      {"payment day 9 falls short of the 30 days and moves a month", 'A', Dia(2026, 3, 10, 15), Dia(2026, 1, 1),
       9, Dia(2026, 5, 9), Dia(2026, 5, 9)},
      {"payment day 5 after the 20th goes to next month", 'A', Dia(2026, 4, 20), Dia(2026, 1, 1), 5,
       Dia(2026, 6, 5), Dia(2026, 6, 5)},
      {"payment day 5 after the 20th of December goes to January", 'A', Dia(2026, 11, 20), Dia(2026, 1, 1), 5,
       Dia(2027, 1, 5), Dia(2027, 1, 5)},
      {"payment day 31 in April is the 30th", 'A', Dia(2026, 3, 20), Dia(2026, 1, 1), 31, Dia(2026, 4, 30),
       Dia(2026, 4, 30)},
  };
  testing_support::TestDatabase tdb;
  db::Transaction tr(tdb.database());
  db::Query query(tr);
  db::Query* q = &query;
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.caso);
    Documentos d;
    d.factura.Fecha = k.fechaFactura;
    d.salida.Fecha = d.entrada.Fecha = k.fechaDoc;
    d.Forma([&](TFormaPago& f) { f.VTOS_AL_FRA = k.desde; });
    d.DiasPago(k.diaPago);
    std::vector<std::unique_ptr<TVencimientoCobro>> cobros;
    std::vector<std::unique_ptr<TVencimientoPago>> pagos;
    ASSERT_EQ(d.salida.CalcVencimientos(&cobros, *q, 0), 1);
    ASSERT_EQ(d.entrada.CalcVencimientos(&pagos, *q, 0), 1);
    EXPECT_EQ(cobros[0]->FECHA.FormatDate(), k.esperadaSalida.FormatDate());
    EXPECT_EQ(pagos[0]->FECHA.FormatDate(), k.esperadaEntrada.FormatDate());
  }
}

TEST(VencimientosAlmacen, AmountsNumbersAndConcepts) {
  testing_support::TestDatabase tdb;
  db::Transaction tr(tdb.database());
  db::Query query(tr);
  db::Query* q = &query;
  {
    Documentos d;
    d.Forma([](TFormaPago& f) {
      f.NVENCIMIENTOS = 3;
      f.TIPOPAGO = "REC";
      f.ESTADORECIBOS = 'P';
    });
    d.salida.Serie->RECTIFICATIVA = d.entrada.Serie->RECTIFICATIVA = true;
    d.salida.Cliente->CLIENTE_ = 8;
    std::vector<TVencimiento*> deFactura;
    d.salida.VencimientosFactura = &deFactura;
    std::vector<std::unique_ptr<TVencimientoCobro>> cobros;
    std::vector<std::unique_ptr<TVencimientoPago>> pagos;
    EXPECT_EQ(d.salida.CalcVencimientos(&cobros, *q, 0), 3);
    EXPECT_EQ(d.entrada.CalcVencimientos(&pagos, *q, 0), 3);
    EXPECT_EQ(Documentos::Importes(cobros), (std::vector<double>{33.33, 33.33, 33.34}));
    EXPECT_EQ(Documentos::Importes(pagos), (std::vector<double>{33.33, 33.33, 33.34}));
    EXPECT_EQ(cobros[2]->NUMERO, 3);
    EXPECT_EQ(cobros[0]->CONCEPTO, "Vto. Fra/Rect. 0001/0000123-01");
    EXPECT_EQ(pagos[0]->CONCEPTO, "Vto. Fra. 0001/0000123-01");
    EXPECT_EQ(cobros[0]->TIPOPAGO, "REC");
    EXPECT_EQ(cobros[0]->ESTADO, 'P');
    EXPECT_EQ(cobros[0]->Cliente->CLIENTE_, 8);
    EXPECT_EQ(deFactura.size(), 3u);
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  }
  {
    // A list numbered up to 4 goes on from 5; only the new entries are adjusted.
    Documentos d;
    d.entrada.ImporteTotal = 10.01;
    d.entrada.FormaPago->NVENCIMIENTOS = 2;
    std::vector<std::unique_ptr<TVencimientoPago>> pagos;
    for (int n : {3, 4}) {
      pagos.push_back(std::make_unique<TVencimientoPago>());
      pagos.back()->NUMERO = n;
      pagos.back()->IMPORTE = 7;
    }
    EXPECT_EQ(d.entrada.CalcVencimientos(&pagos, *q, 0), 2);
    EXPECT_EQ(pagos[2]->NUMERO, 5);
    EXPECT_NEAR(pagos[1]->IMPORTE, 7, 1e-9);
    EXPECT_NEAR(pagos[2]->IMPORTE + pagos[3]->IMPORTE, 10.01, 1e-9);
  }
  {
    // A till payment method makes nothing and the last due date takes the total.
    Documentos d;
    d.salida.FormaPago->NVENCIMIENTOS = 0;
    std::vector<std::unique_ptr<TVencimientoCobro>> cobros;
    EXPECT_EQ(d.salida.CalcVencimientos(&cobros, *q, 0), 0);
    EXPECT_TRUE(cobros.empty());
    for (int n : {1, 2}) {
      cobros.push_back(std::make_unique<TVencimientoCobro>());
      cobros.back()->NUMERO = n;
      cobros.back()->IMPORTE = 5;
    }
    EXPECT_EQ(d.salida.CalcVencimientos(&cobros, *q, 0), 0);
    EXPECT_NEAR(cobros[1]->IMPORTE, 105, 1e-9);
    d.salida.FormaPago->NVENCIMIENTOS = 3;
    d.salida.FormaPago->TIPOIMPORTES = 'M';
    EXPECT_EQ(d.salida.CalcVencimientos(&cobros, *q, 0), 0);
    EXPECT_EQ(d.salida.CalcVencimientos(nullptr, *q, 0), 0);
  }
}

// 10.01 in two equal instalments is 5.00 and 5.01 on both sides: half of the stored total is a
// little under 5.005, and the last instalment takes the cent left.
TEST(VencimientosAlmacen, TenPointZeroOneInTwoEqualInstalments) {
  testing_support::TestDatabase tdb;
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  Documentos d;
  d.salida.ImporteTotal = d.entrada.ImporteTotal = 10.01;
  d.Forma([](TFormaPago& f) { f.NVENCIMIENTOS = 2; });
  std::vector<std::unique_ptr<TVencimientoCobro>> cobros;
  std::vector<std::unique_ptr<TVencimientoPago>> pagos;
  ASSERT_EQ(d.salida.CalcVencimientos(&cobros, q, 0), 2);
  ASSERT_EQ(d.entrada.CalcVencimientos(&pagos, q, 0), 2);
  for (const auto& importes : {Documentos::Importes(cobros), Documentos::Importes(pagos)}) {
    ASSERT_EQ(importes.size(), 2u);
    EXPECT_NEAR(importes[0], 5.00, 1e-9);
    EXPECT_NEAR(importes[1], 5.01, 1e-9);
  }
}

// A due date made for an invoice names that invoice and carries a copy of the invoice's party;
// while the invoice names none, the document's.
TEST(VencimientosAlmacen, DueDatesNameTheirInvoiceAndItsParty) {
  testing_support::TestDatabase tdb;
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  TCliente clienteFactura;
  clienteFactura.CLIENTE_ = 9;
  TProveedor proveedorFactura;
  proveedorFactura.SetCodigo("P9");
  for (bool conParte : {false, true}) {
    SCOPED_TRACE(conParte ? "the invoice's party" : "the document's party");
    Documentos d;
    d.salida.Cliente->CLIENTE_ = 8;
    d.entrada.Proveedor->SetCodigo("P8");
    if (conParte) {
      d.factura.Cliente = &clienteFactura;
      d.factura.Proveedor = &proveedorFactura;
    }
    std::vector<std::unique_ptr<TVencimientoCobro>> cobros;
    std::vector<std::unique_ptr<TVencimientoPago>> pagos;
    ASSERT_EQ(d.salida.CalcVencimientos(&cobros, q, 0), 1);
    ASSERT_EQ(d.entrada.CalcVencimientos(&pagos, q, 0), 1);
    EXPECT_EQ(cobros[0]->Cliente->CLIENTE_, conParte ? 9 : 8);
    ASSERT_TRUE(cobros[0]->Factura);
    EXPECT_EQ(cobros[0]->Factura->Numero, 123);
    EXPECT_EQ(cobros[0]->Factura->Serie, 1);
    EXPECT_EQ(cobros[0]->Factura->Cliente->CLIENTE_, conParte ? 9 : 8);
    EXPECT_EQ(pagos[0]->Proveedor->PROVEEDOR_, conParte ? "P9" : "P8");
    ASSERT_TRUE(pagos[0]->Factura);
    EXPECT_EQ(pagos[0]->Factura->Numero, 123);
    EXPECT_EQ(pagos[0]->Factura->Serie, 1);
    EXPECT_EQ(pagos[0]->Factura->Fecha.FormatDate(), Dia(2026, 1, 30).FormatDate());
    EXPECT_EQ(pagos[0]->Factura->Proveedor->PROVEEDOR_, conParte ? "P9" : "P8");
  }
}

TEST(VencimientosAlmacen, ManyInstalmentsStayInBounds) {
  testing_support::TestDatabase tdb;
  db::Transaction tr(tdb.database());
  db::Query query(tr);
  db::Query* q = &query;
  for (char tipo : {'D', 'I'}) {
    for (int n : {8, 150}) {
      Documentos d;
      d.Forma([&](TFormaPago& f) {
        f.TIPOIMPORTES = tipo;
        f.NVENCIMIENTOS = static_cast<int16_t>(n);
        f.DIA[0] = 1;
        f.POR = {10, 10, 10, 10, 10, 10};
      });
      std::vector<std::unique_ptr<TVencimientoCobro>> cobros;
      ASSERT_EQ(d.salida.CalcVencimientos(&cobros, *q, 0), n);
      double suma = 0;
      for (auto& v : cobros) suma += v->IMPORTE;
      EXPECT_NEAR(suma, 100, 1e-6) << tipo << n;
      EXPECT_EQ(cobros.back()->FECHA.FormatDate(), TDateTime(d.salida.Fecha.value + n).FormatDate());
    }
  }
}

}  // namespace

#include "portfolio/movimiento_cartera.h"
#include "portfolio/vto_anticipo.h"

namespace {

class AnticiposBd : public ::testing::Test {
 protected:
  int Cuenta(const std::string& sql) {
    db::Query q(tr);
    q.SetSql(sql);
    q.Open();
    return q.Fields(0).AsInteger();
  }
  // An empty advance of the side: a customer's on the exit side, a supplier's on the entry side.
  static std::unique_ptr<TVtoAnticipo> Nuevo(bool salida) {
    if (salida) return std::make_unique<TVtoAnticipoCobro>();
    return std::make_unique<TVtoAnticipoPago>();
  }
  // A new advance of the side, of `importe` on 2 March.
  static std::unique_ptr<TVtoAnticipo> Anticipo(bool salida, double importe) {
    std::unique_ptr<TVtoAnticipo> a = Nuevo(salida);
    a->FECHA = Dia(2026, 3, 2);
    a->IMPORTE = importe;
    a->NUMERO = 1;
    return a;
  }
  // The side's application of advance `vto` (taken on order `pedido` of series 1) to delivery
  // note `numDoc` of series 1, of `importe`.
  static std::unique_ptr<TVtoAnticipo> Aplicado(bool salida, int vto, double importe, int numDoc, int pedido) {
    std::unique_ptr<TVtoAnticipo> r = Nuevo(salida);
    r->VENCIMIENTO_ = vto;
    r->SetImporteRef(importe);
    r->SetTipoRef(tipo_documento::Albaran);
    r->SetSerieRef(1);
    r->SetNumDocRef(numDoc);
    r->Documento = {true, tipo_documento::Pedido, 1, pedido, ""};
    return r;
  }
  testing_support::TestDatabase tdb;
  db::Transaction tr{tdb.database()};
  db::Statement st{tr};
  db::Query q{tr};
};

TEST_F(AnticiposBd, AdvanceSavedLoadedBackAppliedAndDeleted) {
  for (bool salida : {true, false}) {
    SCOPED_TRACE(salida ? "exit" : "entry");
    const LadoAlmacen& lado = salida ? LadoAlmacen::Salida : LadoAlmacen::Entrada;
    auto pedido = CrearDocumentoAlmacen(lado, tipo_documento::Pedido, 1, 42);
    pedido->Anticipos.push_back(Anticipo(salida, 50));
    pedido->SaveAnticipos(st);
    const int vto = pedido->Anticipos[0]->VENCIMIENTO_;
    EXPECT_EQ(pedido->Anticipos[0]->CONCEPTO, "Anticipo Pedido 0001/0000042");
    EXPECT_EQ(pedido->Anticipos[0]->Movimientos.size(), 2u);

    auto leido = CrearDocumentoAlmacen(lado, tipo_documento::Pedido, 1, 42);
    leido->LoadAnticipos(q);
    ASSERT_EQ(leido->Anticipos.size(), 1u);
    EXPECT_EQ(leido->Anticipos[0]->VENCIMIENTO_, vto);
    EXPECT_DOUBLE_EQ(leido->Anticipos[0]->IMPORTE, 50);
    EXPECT_EQ(leido->Anticipos[0]->CONCEPTO, "Anticipo Pedido 0001/0000042");
    EXPECT_EQ(leido->Anticipos[0]->Movimientos.size(), 2u);
    EXPECT_EQ(leido->Anticipos[0]->Documento.Numero, 42);

    // A delivery note applies 20 of it; a reference of 0, or one naming nothing, is not stored
    // on the customer side.
    auto albaran = CrearDocumentoAlmacen(lado, tipo_documento::Albaran, 1, 7);
    const struct {
      double importe;
      int numDoc;
    } aplicados[] = {{20, 7}, {0, 7}, {5, 0}};
    for (const auto& k : aplicados)
      albaran->AnticiposAplicados.push_back(Aplicado(salida, vto, k.importe, k.numDoc, 42));
    EXPECT_EQ(albaran->InsertReferenciasVto(st), salida ? 1 : 2);
    auto albaranLeido = CrearDocumentoAlmacen(lado, tipo_documento::Albaran, 1, 7);
    albaranLeido->LoadAnticipos(q);
    ASSERT_EQ(albaranLeido->AnticiposAplicados.size(), 1u);
    EXPECT_DOUBLE_EQ(albaranLeido->AnticiposAplicados[0]->IMPORTE_REF, 20);
    EXPECT_EQ(albaranLeido->AnticiposAplicados[0]->VENCIMIENTO_, vto);

    // The order's advances go with their rows and movements, and the references made from the
    // order with them.
    pedido->DeleteVencimientosAnticipo(st);
    EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM VENCIMIENTO"), 0);
    EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM VTOANTICOBRO") + Cuenta("SELECT COUNT(*) FROM VTOANTIPAGO"), 0);
    EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM MOVIMIENTOCARTERA"), 0);
    EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM REFERENCIASVTO"), 0);
  }
}

// An advance with several later movements comes from the queries once per movement: the order
// still holds it once (with all its movements) among its own advances, and the delivery note it is
// applied to once among the applied ones, next to a second advance of one movement.
TEST_F(AnticiposBd, AnAdvanceWithSeveralMovementsIsReadOnce) {
  for (bool salida : {true, false}) {
    SCOPED_TRACE(salida ? "exit" : "entry");
    const LadoAlmacen& lado = salida ? LadoAlmacen::Salida : LadoAlmacen::Entrada;
    const int numeroPedido = salida ? 42 : 43;
    auto pedido = CrearDocumentoAlmacen(lado, tipo_documento::Pedido, 1, numeroPedido);
    for (double importe : {50, 30}) pedido->Anticipos.push_back(Anticipo(salida, importe));
    pedido->SaveAnticipos(st);
    const int varios = pedido->Anticipos[0]->VENCIMIENTO_, uno = pedido->Anticipos[1]->VENCIMIENTO_;
    for (int numero : {3, 4})
      testing_support::Ejecutar(tr, "INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, SUBTIPO, HABER) "
                                    "VALUES (" + std::to_string(varios) + ", " + std::to_string(numero) +
                                    ", '" + (salida ? "C" : "P") + "', 'A', 1)");

    auto leido = CrearDocumentoAlmacen(lado, tipo_documento::Pedido, 1, numeroPedido);
    EXPECT_EQ(leido->LoadAnticipos(q), 2) << "one row per advance, whatever its movements";
    ASSERT_EQ(leido->Anticipos.size(), 2u);
    EXPECT_EQ(leido->Anticipos[0]->VENCIMIENTO_, varios);
    EXPECT_EQ(leido->Anticipos[0]->Movimientos.size(), 4u);
    EXPECT_EQ(leido->Anticipos[1]->VENCIMIENTO_, uno);

    auto albaran = CrearDocumentoAlmacen(lado, tipo_documento::Albaran, 1, numeroPedido);
    for (int vto : {varios, uno})
      albaran->AnticiposAplicados.push_back(Aplicado(salida, vto, 10, numeroPedido, numeroPedido));
    ASSERT_EQ(albaran->InsertReferenciasVto(st), 2);
    auto albaranLeido = CrearDocumentoAlmacen(lado, tipo_documento::Albaran, 1, numeroPedido);
    albaranLeido->LoadAnticipos(q);
    ASSERT_EQ(albaranLeido->AnticiposAplicados.size(), 2u);
    std::multiset<int> claves;
    for (const auto& a : albaranLeido->AnticiposAplicados) claves.insert(a->VENCIMIENTO_);
    EXPECT_EQ(claves, (std::multiset<int>{varios, uno}));

    // Stored again, the note writes one reference per advance.
    albaranLeido->DeleteReferenciasVto(st);
    EXPECT_EQ(albaranLeido->InsertReferenciasVto(st), 2);
  }
}

// An order's advance applied to two notes and booked on since it was stored: storing the order
// again leaves both applications, the notes' rows, as they are (neither lost nor doubled) and
// books every movement again, each with its own number and figures.
TEST_F(AnticiposBd, StoringAnOrderAgainKeepsEveryApplicationAndMovementOfItsAdvance) {
  for (bool salida : {true, false}) {
    SCOPED_TRACE(salida ? "exit" : "entry");
    const LadoAlmacen& lado = salida ? LadoAlmacen::Salida : LadoAlmacen::Entrada;
    const std::string es = salida ? "S" : "E";
    auto pedido = CrearDocumentoAlmacen(lado, tipo_documento::Pedido, 1, 42);
    pedido->Anticipos.push_back(Anticipo(salida, 50));
    pedido->SaveAnticipos(st);
    const std::string vto = std::to_string(pedido->Anticipos[0]->VENCIMIENTO_);
    for (const char* nota : {"7", "8"})
      testing_support::Ejecutar(tr, "INSERT INTO REFERENCIASVTO (VENCIMIENTO_, ES, SERIE_, NUMERODOC_, TIPODOC_, "
                                    "TIPO_REF, SERIE_REF, NUMDOC_REF, IMPORTE_REF) VALUES (" + vto + ", '" + es +
                                    "', 1, 42, 9, 10, 1, " + nota + ", " + nota + ")");
    testing_support::Ejecutar(tr, "INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, SUBTIPO, CONCEPTO, "
                                  "DEBE, HABER, USADO) VALUES (" + vto + ", 3, '" + (salida ? "C" : "P") +
                                  "', 'A', 'Devolución', 4, 0, 2)");
    const std::string movimientos =
        "SELECT LIST(NUMERO || ':' || DEBE || ':' || HABER || ':' || USADO, ' ') FROM (SELECT * FROM "
        "MOVIMIENTOCARTERA WHERE VENCIMIENTO_=" + vto + " ORDER BY NUMERO)";
    const auto antes = [&] {
      db::Query l(tr);
      l.SetSql(movimientos);
      l.Open();
      return l.Fields(0).AsString();
    }();

    auto leido = CrearDocumentoAlmacen(lado, tipo_documento::Pedido, 1, 42);
    leido->LoadAnticipos(q);
    ASSERT_EQ(leido->AnticiposAplicados.size(), 2u);
    // What storing the order does with its advances.
    leido->QuitarAnticiposParaGuardar(st);
    leido->SaveAnticipos(st);
    EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM REFERENCIASVTO WHERE TIPODOC_=9 AND NUMERODOC_=42"), 2);
    EXPECT_EQ(Cuenta("SELECT SUM(IMPORTE_REF) FROM REFERENCIASVTO WHERE TIPODOC_=9 AND NUMERODOC_=42"), 15);
    db::Query l(tr);
    l.SetSql(movimientos);
    l.Open();
    EXPECT_EQ(l.Fields(0).AsString(), antes);
    l.Close();
    EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM MOVIMIENTOCARTERA WHERE VENCIMIENTO_=" + vto), 3);
    leido->DeleteVencimientosAnticipo(st);
  }
}

}  // namespace
