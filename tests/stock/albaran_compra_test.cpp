#include "stock_documents/albaran_compra.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "catalogue/articulo.h"
#include "catalogue/conjunto_desgloses.h"
#include "catalogue/conjunto_propiedades.h"
#include "catalogue/desglose.h"
#include "catalogue/propiedad.h"
#include "catalogue/iva.h"
#include "foundation/excepciones.h"
#include "platform/db/query.h"
#include "platform/picture.h"
#include "portfolio/forma_pago.h"
#include "purchasing/posible_proveedor.h"
#include "purchasing/proveedor.h"
#include "sales/forma_envio.h"
#include "stock/almacen.h"
#include "stock_documents/linea_almacen.h"
#include "stock_documents/nota_almacen.h"
#include "stock_documents/vencimientos_almacen.h"
#include "stock/documento_almacen_bd.h"
#include "tills/serie.h"

namespace {

// A purchase order of the tests: a note document of kind 9 that may be made out to a prospect.
class PedidoCompraPrueba : public TAlbaranCompra {
 public:
  PedidoCompraPrueba() {
    Tipo = tipo_documento::Pedido;
    SetEsPedido(true);
    SetActualizaStock(false);
  }
  TPosibleProveedor* GetPosibleProveedor() const override { return Posible.get(); }
  std::unique_ptr<TPosibleProveedor> Posible = std::make_unique<TPosibleProveedor>();
};

// Series 1 (purchase-note counter at 5, notes from 1), supplier P1, the central warehouse holding
// no row yet of a wine bought by the case of 12, a payment method and a shipping method.
class AlbaranCompraBd : public DocumentoAlmacenBd {
 protected:
  AlbaranCompraBd() {
    tdb.Exec(
        "INSERT INTO SERIE (SERIE_, DESCRIPCION, SIGALBARANCOMPRA, INIALBARANCOMPRA) VALUES (1, 'Tienda', 5, 1);"
        "INSERT INTO PROVEEDOR (PROVEEDOR_, NOMBRE) VALUES ('P1', 'Bodegas Sur');"
        "INSERT INTO ALMACEN (ALMACEN_, NOMBRE) VALUES ('001', 'Central');"
        "INSERT INTO IVA (IVA_, IVA, REC) VALUES (1, 21, 5.2);"
        "INSERT INTO ARTICULO (ARTICULO_, NOMBRE, IVA_, IVACOMPRA_, FACTOR, FACTORCOMPRA) "
        "VALUES ('VINO', 'Vino', 1, 1, 1, 12);"
        "INSERT INTO FORMAPAGO (FORMAPAGO_, DESCRIPCION) VALUES (3, 'Contado');"
        "INSERT INTO FORMAENVIO (FORMAENVIO_, DESCRIPCION) VALUES ('MRW', 'Mensajero');");
  }

  static void Cabecera(TAlbaranCompra& a) {
    a.Serie->SERIE_ = 1;
    a.Proveedor->SetCodigo("P1");
    a.Proveedor->NOMBRE = "Bodegas Sur";
    a.Almacen->ALMACEN_ = "001";
    a.Fecha = TDateTime::FromParts(2026, 3, 2);
  }
  static TLineaAlmacen& AnadirLinea(TEntradaAlmacen& d, double cantidad, double precio) {
    auto l = std::make_unique<TLineaAlmacen>();
    l->SetPropietario(&d);
    l->Articulo->articulo_ = "VINO";
    l->Articulo->factor = 1;
    l->Articulo->factorcompra = 12;
    l->Articulo->AFECTA_STOCK = true;
    l->Articulo->IvaCompra->IVA_ = 1;
    l->Articulo->IvaCompra->IVA = 21;
    l->CONCEPTO = "Vino";
    l->CANTIDAD = cantidad;
    l->PRECIO = precio;
    d.Lineas.push_back(std::move(l));
    return *d.Lineas.back();
  }
  // A stored purchase order 1/10 of supplier P1 whose lines have these quantities and served
  // quantities.
  void PedidoGuardado(const std::vector<std::pair<double, double>>& lineas) {
    tdb.Exec("INSERT INTO ENTRADAALMACEN (TIPO_, SERIE_, NUMEROENTRADA_, PROVEEDOR_, ALMACEN_) "
             "VALUES (9, 1, 10, 'P1', '001');");
    for (size_t i = 0; i < lineas.size(); ++i)
      tdb.Exec("INSERT INTO LINEAENTRADA (TIPO_, SERIE_, NUMERO_, NUM_LIN, ARTICULO_, CONCEPTO, CANTIDAD, "
               "CANT_SERVIDA, PRECIO, SERVIDO) VALUES (9, 1, 10, " +
               std::to_string(i) + ", 'VINO', 'Vino', " + std::to_string(lineas[i].first) + ", " +
               std::to_string(lineas[i].second) + ", 5, " + (lineas[i].second > 0 ? "2" : "0") + ");");
  }

  // The references of the stored note 1/n to the order's lines, as "note line>order line" in
  // order, one direction and the other.
  std::string Referencias(int numero) {
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    q.SetSql("SELECT NUM_LIN, NUM_LIN_REF FROM REFERENCIASENTRADA WHERE TIPO_=10 AND SERIE_=1 AND NUMERO_=" +
             std::to_string(numero) + " ORDER BY NUM_LIN");
    q.Open();
    std::string s;
    for (q.First(); !q.Eof(); q.Next())
      s += std::to_string(q.Fields(0).AsInteger()) + ">" + std::to_string(q.Fields(1).AsInteger()) + " ";
    q.Close();
    q.SetSql("SELECT NUM_LIN_REF, NUM_LIN FROM REFERENCIASENTRADA WHERE TIPO_REF=10 AND SERIE_REF=1 AND NUMERO_REF=" +
             std::to_string(numero) + " ORDER BY NUM_LIN_REF");
    q.Open();
    s += "|";
    for (q.First(); !q.Eof(); q.Next())
      s += " " + std::to_string(q.Fields(0).AsInteger()) + "<" + std::to_string(q.Fields(1).AsInteger());
    return s;
  }

  // Loads the stored order 1/10, receives it into `nota` and stores the note.
  void RecibirPedido(PedidoCompraPrueba& pedido, TAlbaranCompra& nota) {
    pedido.Serie->SERIE_ = 1;
    pedido.SetNumero(10);
    EnTransaccion([&](db::Statement& st, db::Query& q) {
      pedido.Select(q);
      ASSERT_EQ(nota.ServirDocumento(&pedido, q, st), 1);
      nota.CalcTotales(q);
      ASSERT_EQ(nota.Save(st), 1);
    });
  }
};

TEST_F(AlbaranCompraBd, NewNoteIsNumberedAfterTheStoredOnesAndLoadsBack) {
  tdb.Exec(
      "INSERT INTO ENTRADAALMACEN (TIPO_, SERIE_, NUMEROENTRADA_) VALUES (10, 1, 5);"
      "INSERT INTO ENTRADAALMACEN (TIPO_, SERIE_, NUMEROENTRADA_) VALUES (10, 1, 6);");
  TAlbaranCompra a;
  Cabecera(a);
  AnadirLinea(a, 3, 10);
  a.FormaPago->FORMAPAGO_ = 3;
  a.FormaEnvio->FORMAENVIO_ = "MRW";
  a.PORRETENCION = 15;
  int filas = 0;
  EnTransaccion([&](db::Statement& st, db::Query& q) {
    a.CalcTotales(q);
    filas = a.Save(st);
  });
  EXPECT_TRUE(avisos.texts().empty());
  ASSERT_EQ(filas, 1);
  EXPECT_EQ(a.GetNumero(), 7);
  EXPECT_EQ(a.GetDescripcion(), "Albarán de Compra : 0001/0000007");
  EXPECT_EQ(Numero("SELECT SIGALBARANCOMPRA FROM SERIE WHERE SERIE_=1"), 8);
  EXPECT_EQ(Numero("SELECT PORRETENCION FROM ENTRADAALMACEN WHERE NUMEROENTRADA_=7"), 0);
  EXPECT_EQ(Numero("SELECT TOTAL FROM ENTRADAALMACEN WHERE NUMEROENTRADA_=7"), 36.3);

  TAlbaranCompra b;
  b.Serie->SERIE_ = 1;
  b.SetNumero(7);
  EnTransaccion([&](db::Statement&, db::Query& q) { EXPECT_EQ(b.Select(q), 1); });
  EXPECT_EQ(b.Proveedor->NOMBRE, "Bodegas Sur");
  EXPECT_EQ(b.FormaPago->DESCRIPCION, "Contado");
  // The shipping method keeps its own description, not the payment method's.
  EXPECT_EQ(b.FormaEnvio->FORMAENVIO_, "MRW");
  EXPECT_EQ(b.FormaEnvio->DESCRIPCION, "Mensajero");
  ASSERT_EQ(b.Lineas.size(), 1u);
  EXPECT_EQ(b.Lineas[0]->CANTIDAD, 3);
  EXPECT_EQ(b.Lineas[0]->Articulo->factorcompra, 12);
  EXPECT_EQ(b.Lineas[0]->Almacen->ALMACEN_, "001");
  EXPECT_FALSE(b.GetNuevo());

  // A note numbered by hand keeps its number and leaves the counter alone.
  TAlbaranCompra c;
  Cabecera(c);
  c.SetNumero(20);
  EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(c.Save(st), 1); });
  EXPECT_EQ(c.GetNumero(), 20);
  EXPECT_EQ(Numero("SELECT SIGALBARANCOMPRA FROM SERIE WHERE SERIE_=1"), 8);
}

TEST_F(AlbaranCompraBd, TotalsFollowTheSuppliersVatRules) {
  struct Caso {
    const char* nombre;
    std::function<void(TAlbaranCompra&)> preparar;
    double base, iva, recargo, total;
  };
  const Caso casos[] = {
      {"plain", [](TAlbaranCompra&) {}, 100, 21, 0, 121},
      {"10 % off the document", [](TAlbaranCompra& a) { a.PORDTO = 10; }, 90, 18.9, 0, 108.9},
      {"EU supplier: no VAT", [](TAlbaranCompra& a) { a.Proveedor->CEE = "S"; }, 100, 0, 0, 100},
      {"operation 04: no VAT", [](TAlbaranCompra& a) { a.Proveedor->TIPOOPER = "04"; }, 100, 0, 0, 100},
      {"VAT kind 2: no carriage VAT", [](TAlbaranCompra& a) { a.Proveedor->TIPOIVA = 2; a.PORTES = 10; },
       110, 0, 0, 110},
      {"VAT kind 3: carriage surcharge", [](TAlbaranCompra& a) { a.Proveedor->TIPOIVA = 3; a.PORTES = 10; },
       110, 23.1, 0.52, 133.62},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    TAlbaranCompra a;
    Cabecera(a);
    AnadirLinea(a, 10, 10);
    a.IvaPortes->IVA_ = 1;
    a.IvaPortes->IVA = 21;
    a.IvaPortes->REC = 5.2;
    c.preparar(a);
    EnTransaccion([&](db::Statement&, db::Query& q) { a.CalcTotales(q); });
    EXPECT_NEAR(a.TOTALBASE, c.base, 1e-9);
    EXPECT_NEAR(a.TOTALIVA, c.iva, 1e-9);
    EXPECT_NEAR(a.TOTALRECARGO, c.recargo, 1e-9);
    EXPECT_NEAR(a.ImporteTotal, c.total, 1e-9);
  }
}

// A row with every column (the delivery conditions included) is copied whole, the invoice link
// from an attached invoice; a row without the package count stops the copy, with the message of
// a note or an order and silently for a quotation.
TEST_F(AlbaranCompraBd, SetDatosReadsTheRowOrStopsWithTheKindsMessage) {
  tdb.Exec(
      "INSERT INTO ENTRADAALMACEN (TIPO_, SERIE_, NUMEROENTRADA_, PROVEEDOR_, ALMACEN_, FACTURADO, SERIEFAC_, "
      "FACTURA_, NUMBULTOS, FORMAENVIO_) VALUES (10, 1, 1, 'P1', '001', 'S', 3, 30, 2, 'MRW');"
      "INSERT INTO ENTRADAALMACEN (TIPO_, SERIE_, NUMEROENTRADA_, PROVEEDOR_, ALMACEN_) VALUES (9, 1, 1, 'P1', '001');"
      "INSERT INTO ENTRADAALMACEN (TIPO_, SERIE_, NUMEROENTRADA_, PROVEEDOR_, ALMACEN_) VALUES (8, 1, 1, 'P1', '001');");
  auto fila = [&](int tipo, const std::string& sinColumna) {
    db::Transaction tr(tdb.database());
    db::Query meta(tr);
    meta.SetSql("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME='ENTRADAALMACEN'");
    meta.Open();
    std::string columnas;
    for (meta.First(); !meta.Eof(); meta.Next())
      if (meta.Fields(0).AsString() != sinColumna)
        columnas += (columnas.empty() ? "E." : ", E.") + meta.Fields(0).AsString();
    return "SELECT " + columnas +
           ", 'FOB' AS CONDICIONES_, 1 AS NATURALEZA_, 2 AS TRANSPORTE_, 3 AS PUERTO_, 4 AS REG_, FP.*, FE.* "
           "FROM ENTRADAALMACEN E LEFT JOIN FORMAPAGO FP ON E.FORMAPAGO_=FP.FORMAPAGO_ "
           "LEFT JOIN FORMAENVIO FE ON E.FORMAENVIO_=FE.FORMAENVIO_ WHERE E.TIPO_=" + std::to_string(tipo);
  };
  struct Caso {
    const char* caso;
    std::string sql;
    std::string mensaje;
    std::string almacen;
  };
  const Caso casos[] = {
      {"whole row", fila(10, ""), "", "001"},
      {"note without packages", fila(10, "NUMBULTOS"), "SetDatos - Albarán de Compra: \n\n", ""},
      {"order without packages", fila(9, "NUMBULTOS"), "SetDatos - Pedido de Compra: \n\n", ""},
      {"quotation without packages", fila(8, "NUMBULTOS"), "", ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.caso);
    avisos.Clear();
    TAlbaranCompra b;
    TFacturaDocumento factura{TDateTime::FromParts(2026, 4, 1), 8, 80};
    b.Factura = &factura;
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    q.SetSql(c.sql);
    q.Open();
    EXPECT_EQ(b.SetDatos(q), 0);
    if (c.mensaje.empty()) {
      EXPECT_TRUE(avisos.texts().empty()) << (avisos.texts().empty() ? "" : avisos.texts()[0]);
    } else {
      ASSERT_EQ(avisos.texts().size(), 1u);
      EXPECT_EQ(avisos.texts()[0].rfind(c.mensaje, 0), 0u);
    }
    EXPECT_EQ(b.Almacen->ALMACEN_, c.almacen);
  }
  TAlbaranCompra b;
  TFacturaDocumento factura{TDateTime::FromParts(2026, 4, 1), 8, 80};
  b.Factura = &factura;
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  q.SetSql(fila(10, ""));
  q.Open();
  b.SetDatos(q);
  EXPECT_EQ(b.SERIEFAC_, 8);
  EXPECT_EQ(b.NumeroFactura, 80);
  EXPECT_EQ(b.NUMBULTOS, 2);
  EXPECT_EQ(b.Proveedor->NOMBRE, "Bodegas Sur");
  EXPECT_EQ(b.Proveedor->INTST_CONDICIONES_, "FOB");
  EXPECT_EQ(b.Proveedor->INTST_REG_, 4);
  EXPECT_EQ(b.FormaEnvio->FORMAENVIO_, "MRW");
}

TEST_F(AlbaranCompraBd, RefusalsAreReportedWithTheirPrefix) {
  struct Caso {
    const char* nombre;
    std::function<void(TAlbaranCompra&)> preparar;
    std::string aviso;
  };
  const Caso casos[] = {
      {"no series", [](TAlbaranCompra& a) { a.Serie->SERIE_ = 9; },
       "Save - Albarán de Compra: \n\n¡La serie indicada no existe!"},
      {"no supplier", [](TAlbaranCompra& a) { a.Proveedor->SetCodigo("ZZ"); },
       "Save - Albarán de Compra: \n\n¡El proveedor indicado no existe!"},
      {"no warehouse", [](TAlbaranCompra& a) { a.Almacen->ALMACEN_ = "999"; },
       "Save - Albarán de Compra: \n\n¡El almacén indicado no existe!"},
      {"advance above total", [](TAlbaranCompra& a) { a.ANTICIPOTOTAL = 100.01; a.SetImporteTotal(100); },
       "El anticipo no puede superar el total del documento"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    avisos.Clear();
    TAlbaranCompra a;
    Cabecera(a);
    c.preparar(a);
    EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(a.Save(st), 0); });
    ASSERT_EQ(avisos.texts().size(), 1u);
    EXPECT_EQ(avisos.texts()[0], c.aviso);
  }
  EXPECT_EQ(Numero("SELECT COUNT(*) FROM ENTRADAALMACEN"), 0);
  // Without the supplier check an unknown supplier is stored.
  TAlbaranCompra a;
  Cabecera(a);
  a.Proveedor->SetCodigo("ZZ");
  EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(a.SaveValidado(st, false), 1); });
}

TEST_F(AlbaranCompraBd, ARefusedUpdateStaysModifiedAndUnsaved) {
  TAlbaranCompra a;
  Cabecera(a);
  EnTransaccion([&](db::Statement& st, db::Query&) { ASSERT_EQ(a.Save(st), 1); });
  struct Caso {
    const char* nombre;
    std::function<void(TAlbaranCompra&)> estropear, arreglar;
  };
  const Caso casos[] = {
      {"no warehouse", [](TAlbaranCompra& n) { n.Almacen->ALMACEN_ = "999"; },
       [](TAlbaranCompra& n) { n.Almacen->ALMACEN_ = "001"; }},
      {"advance above total", [](TAlbaranCompra& n) { n.ANTICIPOTOTAL = 100.01; n.SetImporteTotal(100); },
       [](TAlbaranCompra& n) { n.ANTICIPOTOTAL = 0; }},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    avisos.Clear();
    a.REFERENCIA = "cambiada";
    a.SetModificado(true);
    c.estropear(a);
    EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(a.Update(st), 0); });
    EXPECT_EQ(avisos.texts().size(), 1u);
    EXPECT_TRUE(a.GetModificado());
    EXPECT_EQ(Texto("SELECT REFERENCIA FROM ENTRADAALMACEN"), "");
    c.arreglar(a);
  }
  avisos.Clear();
  EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(a.Update(st), 1); });
  EXPECT_TRUE(avisos.texts().empty());
  EXPECT_FALSE(a.GetModificado());
  EXPECT_FALSE(a.GetNuevo());
  EXPECT_EQ(Texto("SELECT REFERENCIA FROM ENTRADAALMACEN"), "cambiada");
}

TEST_F(AlbaranCompraBd, StockComesInOnceAndGoesOutOnce) {
  TAlbaranCompra a;
  Cabecera(a);
  AnadirLinea(a, 3, 10);
  // A note that is not stored moves nothing.
  EnTransaccion([&](db::Statement& st, db::Query&) { a.ActualizarStock(st); });
  EXPECT_FALSE(a.GetStock());
  EnTransaccion([&](db::Statement& st, db::Query&) {
    ASSERT_EQ(a.Save(st), 1);
    a.ActualizarStock(st);
    a.ActualizarStock(st);
  });
  // The missing stock row is made and raised by 3 × 12 once.
  EXPECT_EQ(Numero("SELECT STOCK FROM ARTALMACEN WHERE ARTICULO_='VINO' AND ALMACEN_='001'"), 36);
  EXPECT_EQ(Numero("SELECT COUNT(*) FROM ENTRADAALMACEN WHERE STOCK='S'"), 1);
  EnTransaccion([&](db::Statement& st, db::Query&) {
    a.RevertirStock(st);
    a.RevertirStock(st);
  });
  EXPECT_EQ(Numero("SELECT STOCK FROM ARTALMACEN WHERE ARTICULO_='VINO' AND ALMACEN_='001'"), 0);
  EXPECT_EQ(Numero("SELECT COUNT(*) FROM ENTRADAALMACEN WHERE STOCK='N'"), 1);
  // An order never moves stock.
  PedidoCompraPrueba p;
  Cabecera(p);
  AnadirLinea(p, 3, 10);
  EnTransaccion([&](db::Statement& st, db::Query&) {
    ASSERT_EQ(p.Save(st), 1);
    p.ActualizarStock(st);
  });
  EXPECT_FALSE(p.GetStock());
  EXPECT_EQ(Numero("SELECT STOCK FROM ARTALMACEN WHERE ARTICULO_='VINO' AND ALMACEN_='001'"), 0);
}

TEST_F(AlbaranCompraBd, OrderServedIntoANewNoteKeepsWhatWasServedWhenTheNoteGoes) {
  PedidoGuardado({{10, 4}});
  tdb.Exec("INSERT INTO ENTRADAALMACEN (TIPO_, SERIE_, NUMEROENTRADA_) VALUES (10, 1, 5);");
  PedidoCompraPrueba pedido;
  TAlbaranCompra a;
  RecibirPedido(pedido, a);
  // The note takes the first free number of its series and leaves the counter as it was.
  EXPECT_EQ(a.GetNumero(), 6);
  EXPECT_EQ(Numero("SELECT SIGALBARANCOMPRA FROM SERIE WHERE SERIE_=1"), 5);
  ASSERT_EQ(a.Lineas.size(), 1u);
  EXPECT_EQ(a.Lineas[0]->CANTIDAD, 6);
  EXPECT_EQ(a.Lineas[0]->CANT_SERVIDA, 6);
  EXPECT_EQ(a.Proveedor->PROVEEDOR_, "P1");
  EXPECT_EQ(pedido.Lineas[0]->SERVIDO, 1);
  EXPECT_EQ(Numero("SELECT CANT_SERVIDA FROM LINEAENTRADA WHERE TIPO_=9 AND NUMERO_=10"), 10);
  EXPECT_EQ(Referencias(6), "0>0 | 0<0");
  // Served in full: nothing more is taken.
  TAlbaranCompra otra;
  pedido.SetServido(1);
  EnTransaccion([&](db::Statement& st, db::Query& q) { EXPECT_EQ(otra.ServirDocumento(&pedido, q, st), 0); });
  EXPECT_TRUE(otra.Lineas.empty());

  EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(a.Delete(st), 1); });
  EXPECT_EQ(Numero("SELECT COUNT(*) FROM ENTRADAALMACEN WHERE TIPO_=10 AND NUMEROENTRADA_=6"), 0);
  EXPECT_EQ(Numero("SELECT COUNT(*) FROM LINEAENTRADA WHERE TIPO_=10"), 0);
  EXPECT_EQ(Numero("SELECT COUNT(*) FROM REFERENCIASENTRADA"), 0);
  EXPECT_EQ(Numero("SELECT CANT_SERVIDA FROM LINEAENTRADA WHERE TIPO_=9 AND NUMERO_=10"), 10);
}

// A receipt stores the order line's served state with what it received, as a serve does: a line
// received in full is stored as served, so that a copy of the order loaded afterwards has nothing
// left to receive and makes no note of nothing; and the copy the receipt was made from, which
// knows every line received, takes nothing either (0, nothing written, nobody told).
TEST_F(AlbaranCompraBd, AnOrderReceivedInFullLoadedAgainReceivesNothing) {
  struct Caso {
    double cantidad, servida;
    int servido;  // the line's served state stored after the receipt
  } casos[] = {{10, 4, 1}, {10, 0, 1}};
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.servida);
    tdb.Exec("DELETE FROM REFERENCIASENTRADA; DELETE FROM LINEAENTRADA; DELETE FROM ENTRADAALMACEN;");
    PedidoGuardado({{k.cantidad, k.servida}});
    PedidoCompraPrueba pedido;
    TAlbaranCompra primera;
    RecibirPedido(pedido, primera);
    EXPECT_EQ(Numero("SELECT CANT_SERVIDA FROM LINEAENTRADA WHERE TIPO_=9 AND NUMERO_=10"), k.cantidad);
    EXPECT_EQ(Numero("SELECT SERVIDO FROM LINEAENTRADA WHERE TIPO_=9 AND NUMERO_=10"), k.servido);
    PedidoCompraPrueba otraCopia;
    otraCopia.Serie->SERIE_ = 1;
    otraCopia.SetNumero(10);
    TAlbaranCompra segunda;
    EnTransaccion([&](db::Statement& st, db::Query& q) {
      ASSERT_EQ(otraCopia.Select(q), 1);
      EXPECT_EQ(segunda.ServirDocumento(&otraCopia, q, st), 0);
    });
    EXPECT_TRUE(segunda.Lineas.empty());
    // Nor does the copy the receipt was made from, which knows it received every line.
    TAlbaranCompra tercera;
    EnTransaccion([&](db::Statement& st, db::Query& q) { EXPECT_EQ(tercera.ServirDocumento(&pedido, q, st), 0); });
    EXPECT_TRUE(tercera.Lineas.empty());
    EXPECT_EQ(Numero("SELECT COUNT(*) FROM ENTRADAALMACEN WHERE TIPO_=10"), 1);
    EXPECT_EQ(Numero("SELECT CANT_SERVIDA FROM LINEAENTRADA WHERE TIPO_=9 AND NUMERO_=10"), k.cantidad);
    EXPECT_TRUE(avisos.texts().empty());
  }
}

TEST_F(AlbaranCompraBd, RemovedLineTakesItsReferencesAndTheRestMoveWithTheirLines) {
  PedidoGuardado({{2, 0}, {3, 0}, {4, 0}});
  PedidoCompraPrueba pedido;
  TAlbaranCompra a;
  RecibirPedido(pedido, a);
  const int n = a.GetNumero();
  EXPECT_EQ(Referencias(n), "0>0 1>1 2>2 | 0<0 1<1 2<2");
  TAlbaranCompra b;
  b.Serie->SERIE_ = 1;
  b.SetNumero(n);
  EnTransaccion([&](db::Statement& st, db::Query& q) {
    ASSERT_EQ(b.Select(q), 1);
    ASSERT_EQ(b.Lineas.size(), 3u);
    b.Lineas.erase(b.Lineas.begin() + 1);
    EXPECT_EQ(b.Update(st), 1);
  });
  EXPECT_TRUE(avisos.texts().empty());
  // The third line is now the second and points at the order's third line; nothing points at
  // the removed one, whose order line keeps what it was served.
  EXPECT_EQ(Referencias(n), "0>0 1>2 | 0<0 1<2");
  EXPECT_EQ(Numero("SELECT CANT_SERVIDA FROM LINEAENTRADA WHERE TIPO_=9 AND NUM_LIN=1"), 3);
  EXPECT_EQ(Numero("SELECT CANT_SERVIDA FROM LINEAENTRADA WHERE TIPO_=9 AND NUM_LIN=2"), 4);
  EXPECT_EQ(Numero("SELECT CANTIDAD FROM LINEAENTRADA WHERE TIPO_=10 AND NUM_LIN=1"), 4);

  // Renumbered, the note takes its lines and references along.
  EnTransaccion([&](db::Statement& st, db::Query&) {
    b.SetNumero(50);
    EXPECT_EQ(b.UpdateNumeracion(st, 1, n), 1);
  });
  EXPECT_EQ(Referencias(n), "|");
  EXPECT_EQ(Referencias(50), "0>0 1>2 | 0<0 1<2");
  EXPECT_EQ(Numero("SELECT COUNT(*) FROM LINEAENTRADA WHERE TIPO_=10 AND NUMERO_=50"), 2);
}

// A stored note of three lines has its first one removed in memory and then receives order
// 1/10: the received line, and only it, is linked with the order line once the note is stored.
TEST_F(AlbaranCompraBd, ALineReceivedAfterAnotherWasRemovedIsTheOneLinkedWithItsSource) {
  PedidoGuardado({{5, 0}});
  TAlbaranCompra nota;
  Cabecera(nota);
  for (int i = 0; i < 3; ++i) AnadirLinea(nota, 1, 1).CONCEPTO = "L" + std::to_string(i);
  EnTransaccion([&](db::Statement& st, db::Query&) { ASSERT_EQ(nota.Save(st), 1); });
  nota.Lineas.erase(nota.Lineas.begin());
  PedidoCompraPrueba pedido;
  pedido.Serie->SERIE_ = 1;
  pedido.SetNumero(10);
  EnTransaccion([&](db::Statement& st, db::Query& q) {
    ASSERT_EQ(pedido.Select(q), 1);
    ASSERT_EQ(nota.ServirDocumento(&pedido, q, st), 1);
    ASSERT_EQ(nota.Update(st), 1);
  });
  EXPECT_TRUE(avisos.texts().empty());
  EXPECT_EQ(Referencias(nota.GetNumero()), "2>0 | 2<0");
  EXPECT_DOUBLE_EQ(Numero("SELECT CANTIDAD FROM LINEAENTRADA WHERE TIPO_=10 AND NUM_LIN=2"), 5);
}

TEST_F(AlbaranCompraBd, ALineOfValuesTypedAtReceiptIsSplitByItsAllocatedBreakdowns) {
  PedidoCompraPrueba pedido;
  Cabecera(pedido);
  pedido.SetNumero(10);
  TLineaAlmacen& fuente = AnadirLinea(pedido, 5, 10);
  fuente.SetNumLinArt(0);
  TArticulo& a = *fuente.Articulo;
  a.nombre = "Camisa";
  auto talla = std::make_unique<TPropiedad>();
  talla->PROPIEDAD_ = "T";
  talla->NOMBRE = "Talla";
  talla->VALORESDINAMICOS = true;
  a.Propiedades->Lista.push_back(std::move(talla));
  const std::pair<const char*, double> desgloses[] = {{"Mediana", 2}, {"Grande", 0}, {"Enorme", 3}};
  int codigo = 0;
  for (const auto& [descripcion, asignada] : desgloses) {
    auto d = std::make_unique<TDesglose>();
    d->DESGLOSE_ = ++codigo;
    d->AddValor("T", descripcion, descripcion);
    d->CantidadAsignada = asignada;
    a.Desgloses->Add(std::move(d));
  }
  TAlbaranCompra nota;
  EnTransaccion([&](db::Statement& st, db::Query& q) { ASSERT_EQ(nota.ServirDocumento(&pedido, q, st), 1); });
  ASSERT_EQ(nota.Lineas.size(), 2u);
  EXPECT_EQ(nota.Lineas[0]->CANTIDAD, 2);
  EXPECT_EQ(nota.Lineas[0]->CONCEPTO, "Camisa Talla: Mediana");
  EXPECT_EQ(nota.Lineas[0]->Articulo->Desgloses->GetSeleccionado()->DESGLOSE_, 1);
  EXPECT_EQ(nota.Lineas[1]->CANTIDAD, 3);
  EXPECT_EQ(nota.Lineas[1]->CANT_SERVIDA, 3);
  EXPECT_EQ(nota.Lineas[1]->CONCEPTO, "Camisa Talla: Enorme");
  EXPECT_EQ(nota.Lineas[1]->Articulo->Desgloses->GetSeleccionado()->DESGLOSE_, 3);
  EXPECT_EQ(nota.Lineas[1]->NUM_LIN_ART, 1);
  // Both pieces refer to the order's line, and it to both.
  EXPECT_EQ(Referencias(nota.GetNumero()), "0>0 1>0 | 0<0 1<0");
}

TEST_F(AlbaranCompraBd, CancelledPromotionOfTheProspectRaisesWithoutAText) {
  tdb.Exec(
      "INSERT INTO POSIBLEPROVEEDOR (POSIBLEPROVEEDOR_, NOMBRE) VALUES ('P1', 'Vinos Norte');"
      "INSERT INTO ENTRADAALMACEN (TIPO_, SERIE_, NUMEROENTRADA_, ALMACEN_) VALUES (9, 1, 10, '001');"
      "INSERT INTO LINEAENTRADA (TIPO_, SERIE_, NUMERO_, NUM_LIN, ARTICULO_, CANTIDAD) "
      "VALUES (9, 1, 10, 0, 'VINO', 2);");
  PedidoCompraPrueba pedido;
  pedido.Serie->SERIE_ = 1;
  pedido.SetNumero(10);
  pedido.Posible->SetCodigo("P1");
  TAlbaranCompra a;
  EnTransaccion([&](db::Statement& st, db::Query& q) {
    pedido.Select(q);
    // The prospect's code is a supplier's already; the service cancels the question.
    try {
      a.ServirDocumento(&pedido, q, st);
      ADD_FAILURE() << "no error";
    } catch (const ECancelado& e) {
      EXPECT_EQ(std::string(e.what()), "");
    }
  });
  EXPECT_TRUE(pedido.GetModificado());
  EXPECT_EQ(Numero("SELECT COUNT(*) FROM PROVEEDOR"), 1);
}

TEST_F(AlbaranCompraBd, UpdatingOrDeletingAReceiptLeavesTheOrderLineAsStored) {
  // Purchase order 1/10 of a supplier trading inside the EU: one line of 10 cases of 12, in 3
  // packages, with a picture and its Intrastat row.
  tdb.Exec("UPDATE PROVEEDOR SET CEE='S' WHERE PROVEEDOR_='P1'");
  PedidoCompraPrueba pedido;
  Cabecera(pedido);
  pedido.Proveedor->CEE = "S";
  pedido.SetNumero(10);
  TLineaAlmacen& l = AnadirLinea(pedido, 10, 5);
  l.BULTOSLIN = 3;
  l.Articulo->intst_cn8 = 22042100;
  l.Imagen = Picture(2, 2, ColorType::Rgb);
  EnTransaccion([&](db::Statement& st, db::Query&) { ASSERT_EQ(pedido.Save(st), 1); });
  const std::string fila = "FROM LINEAENTRADA WHERE TIPO_=9 AND SERIE_=1 AND NUMERO_=10 AND NUM_LIN=0";
  auto comprobar = [&](double servida) {
    EXPECT_DOUBLE_EQ(Numero("SELECT FACTORC " + fila), 12);
    EXPECT_EQ(Numero("SELECT BULTOSLIN " + fila), 3);
    EXPECT_FALSE(Valor("SELECT LSIMG " + fila).IsNull());
    EXPECT_EQ(Numero("SELECT COUNT(*) FROM INTST_DECLARACION WHERE ES='E' AND TIPO_=9 AND NUMERO_=10"), 1);
    EXPECT_DOUBLE_EQ(Numero("SELECT CANT_SERVIDA " + fila), servida);
    // Received in full, the line is stored as served; the note's store and delete keep it.
    EXPECT_EQ(Numero("SELECT SERVIDO " + fila), servida == 10 ? 1 : 0);
  };
  comprobar(0);
  TAlbaranCompra nota;
  RecibirPedido(pedido, nota);
  comprobar(10);
  nota.Lineas[0]->CANTIDAD = nota.Lineas[0]->CANT_SERVIDA = 4;
  EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(nota.Update(st), 1); });
  comprobar(10);
  EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(nota.Delete(st), 1); });
  comprobar(10);
  EXPECT_TRUE(avisos.texts().empty());
}

// The lines of a purchase document by its kind: the article's sales and purchase VAT loaded by
// their keys (the purchase one then takes the line's VAT), the quantity the kind stands for (none
// for a kind without one), and an order's query left open after its last row.
TEST_F(AlbaranCompraBd, LinesLoadTheArticlesVatAndTheQuantityOfTheirKind) {
  tdb.Exec(
      "INSERT INTO IVA (IVA_, IVA, REC) VALUES (2, 10, 1.4);"
      "UPDATE ARTICULO SET IVA_=2, IVACOMPRA_=2 WHERE ARTICULO_='VINO';");
  struct {
    int tipo;
    double cantidad;
    bool abierta;
  } casos[] = {{tipo_documento::Albaran, 3, false}, {tipo_documento::Pedido, 2, true},
               {tipo_documento::Presupuesto, 5, false}, {20, 1, false}};
  for (const auto& k : casos) {
    SCOPED_TRACE(k.tipo);
    const std::string t = std::to_string(k.tipo);
    tdb.Exec("INSERT INTO LINEAENTRADA (TIPO_, SERIE_, NUMERO_, NUM_LIN, ARTICULO_, CONCEPTO, CANTIDAD, CANT_SERVIDA, "
             "CANT_PEDIDA, IVA_, IVA, RECARGO) VALUES (" + t + ", 1, 30, 0, 'VINO', 'Vino', 5, 3, 2, 1, 21, 5.2)");
    auto d = CrearDocumentoAlmacen(LadoAlmacen::Entrada, k.tipo, 1, 30);
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    EXPECT_EQ(nota_almacen::CargarLineas(q, *d, {}, {}, nullptr), 1);
    EXPECT_EQ(q.Active(), k.abierta);
    q.Close();
    ASSERT_EQ(d->Lineas.size(), 1u);
    const TArticulo& a = *d->Lineas[0]->Articulo;
    EXPECT_DOUBLE_EQ(d->Lineas[0]->CANTIDAD, k.cantidad);
    ASSERT_NE(a.Iva, nullptr);
    EXPECT_EQ(a.Iva->IVA_, 2);
    EXPECT_DOUBLE_EQ(a.Iva->IVA, 10);
    EXPECT_DOUBLE_EQ(a.Iva->REC, 1.4);
    EXPECT_EQ(a.IvaCompra->IVA_, 1);
    EXPECT_DOUBLE_EQ(a.IvaCompra->IVA, 21);
  }
}

// The article table lacks a column that a line's article reads from the line query: on the entry
// side the error reaches the caller and the lines built so far stay in the note; the sales loader
// passes over a failure of the article's own columns and loads the line with what it read.
TEST_F(AlbaranCompraBd, AnErrorReadingALinesArticleReachesTheCallerOfThePurchaseLoader) {
  tdb.Exec("ALTER TABLE ARTICULO DROP LITROS");
  for (bool salida : {false, true}) {
    SCOPED_TRACE(salida ? "exit" : "entry");
    const LadoAlmacen& lado = salida ? LadoAlmacen::Salida : LadoAlmacen::Entrada;
    tdb.Exec(std::string("INSERT INTO ") + lado.tablaLineas +
             " (TIPO_, SERIE_, NUMERO_, NUM_LIN, ARTICULO_, CONCEPTO, CANTIDAD) VALUES (10, 1, 30, 0, 'VINO', 'Vino', 5)");
    auto d = CrearDocumentoAlmacen(lado, tipo_documento::Albaran, 1, 30);
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    if (salida) {
      EXPECT_EQ(nota_almacen::CargarLineas(q, *d, {}, {}, nullptr), 1);
    } else {
      EXPECT_THROW(nota_almacen::CargarLineas(q, *d, {}, {}, nullptr), std::exception);
    }
    ASSERT_EQ(d->Lineas.size(), 1u);
    EXPECT_EQ(d->Lineas[0]->Articulo->articulo_, "VINO");
    EXPECT_EQ(d->Lineas[0]->CONCEPTO, "Vino");
    if (salida) {
      EXPECT_DOUBLE_EQ(d->Lineas[0]->CANTIDAD, 5);
    }
  }
}

}  // namespace
