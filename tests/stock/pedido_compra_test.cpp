/*
 * Checks how purchase quotations, purchase orders and receiving notes pass quantities, states and
 * links to one another through the database. Most tests start from a stored quotation, order it or
 * a customer order line into a purchase order inside a transaction, save both sides, and then
 * compare the rows with the objects in memory. Taking a line changes the source object as well as
 * the new document, so a test that expects the source's header to be up to date must save the
 * source too. Checks that sales and purchase orders have in common run through shared templates,
 * which are given small functions for the purchase side.
 */
#include "stock_documents/pedido_compra.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "catalogue/articulo.h"
#include "customers/cliente.h"
#include "foundation/excepciones.h"
#include "platform/db/query.h"
#include "purchasing/posible_proveedor.h"
#include "purchasing/proveedor.h"
#include "stock/almacen.h"
#include "stock_documents/albaran_compra.h"
#include "stock_documents/linea_almacen.h"
#include "stock_documents/pedido_cliente.h"
#include "stock_documents/propuesta_compra.h"
#include "stock/documentos_almacen_prueba.h"
#include "tills/serie.h"

namespace {

// A stored document of either side is made as the class of its kind, which loads it whole.
TEST(DocumentosAlmacen, StoredDocumentsAreMadeAsTheirOwnKind) {
  // The expected description is the document's label, the series padded to four digits and the
  // number padded to seven: series 2, number 7 reads 0002/0000007.
  struct {
    bool salida;
    int tipo;
    std::string clase, descripcion;
  } casos[] = {
      {true, tipo_documento::Presupuesto, "TPresupuesto", "Presupuesto de Venta : 0002/0000007"},
      {true, tipo_documento::Pedido, "TPedidoCliente", "Pedido de Venta : 0002/0000007"},
      {true, tipo_documento::Albaran, "TAlbaranVenta", "Albarán de Venta : 0002/0000007"},
      {false, tipo_documento::Presupuesto, "TPropuestaCompra", "Presupuesto de Compra : 0002/0000007"},
      {false, tipo_documento::Pedido, "TPedidoCompra", "Pedido de Compra : 0002/0000007"},
      {false, tipo_documento::Albaran, "TAlbaranCompra", "Albarán de Compra : 0002/0000007"},
  };
  for (const auto& k : casos) {
    // Side and type together choose the class: the same type gives a sales or a purchase document
    // depending on the side, so neither is enough alone.
    auto d = CrearDocumentoAlmacen(k.salida ? LadoAlmacen::Salida : LadoAlmacen::Entrada, k.tipo, 2, 7);
    EXPECT_EQ(d->NombreClase, k.clase);
    EXPECT_EQ(d->GetTipo(), k.tipo);
    EXPECT_EQ(d->GetDescripcion(), k.descripcion);
    EXPECT_EQ(d->GetEsPedido(), k.tipo == tipo_documento::Pedido) << k.clase;
    EXPECT_EQ(d->GetEsPresupuesto(), k.tipo == tipo_documento::Presupuesto) << k.clase;
    EXPECT_EQ(d->Lado.salida, k.salida);
    // Orders and quotations never move stock.
    EXPECT_EQ(d->GetActualizaStock(), k.tipo == tipo_documento::Albaran) << k.clase;
  }
}

// A restaurant buys its wine from Bodegas Norte (P1) and its cheese from Lacteos Sur (P2); series
// 1 numbers purchase quotations from 7 and purchase orders from 1, series 2 is another shop's.
// Quotation 7 of series 1 (from P1, reception promised next week at 15:00) has a line of 10
// bottles of which 4 are ordered already and a line of 5. Wine costs 3, cheese 2.
class PedidoCompraTest : public pruebas_almacen::DocumentosAlmacenTest {
 protected:
  // The order of steps matters: the series row must exist before the quotation is saved, because
  // Save takes number 7 from its counter, and the lines must be stored before the last update can
  // mark 4 bottles as ordered.
  void SetUp() override {
    tdb.Exec(
        "INSERT INTO SERIE (SERIE_, DESCRIPCION, SIGPRESUPUESTOCOMPRA, SIGPEDIDOCOMPRA, SIGPEDIDOVENTA) "
        "VALUES (1, 'Tienda', 7, 1, 20);"
        "INSERT INTO SERIE (SERIE_, DESCRIPCION) VALUES (2, 'Otra');"
        "INSERT INTO ALMACEN (ALMACEN_, NOMBRE) VALUES ('001', 'Bodega');"
        "INSERT INTO PROVEEDOR (PROVEEDOR_, NOMBRE) VALUES ('P1', 'Bodegas Norte');"
        "INSERT INTO PROVEEDOR (PROVEEDOR_, NOMBRE) VALUES ('P2', 'Lacteos Sur');"
        "INSERT INTO POSIBLEPROVEEDOR (POSIBLEPROVEEDOR_, NOMBRE) VALUES ('PP1', 'Granja Este');"
        "INSERT INTO CLIENTE (CLIENTE_, NOMBRE) VALUES (1, 'Bar Central');"
        "INSERT INTO ARTICULO (ARTICULO_, NOMBRE, PROVEEDOR_, PRECIOCOSTE) VALUES ('VINO', 'Vino', 'P1', 3);"
        "INSERT INTO ARTICULO (ARTICULO_, NOMBRE, PROVEEDOR_, PRECIOCOSTE) VALUES ('QUESO', 'Queso', 'P2', 2);");
    // A date is a count of days with the time as a fraction: 15.0 / 24 adds 0.625 of a day, which
    // is 15:00. The time is there so that the tests can see an order keep only the day.
    recepcion = TDateTime(TDateTime::Today().value + 7 + 15.0 / 24);
    TPropuestaCompra p;
    Cabecera(p, "P1");
    p.SetFechaRecepcion(recepcion);
    Linea(p, 10);
    Linea(p, 5);
    EnTransaccion([&](db::Statement& st, db::Query&) { ASSERT_EQ(p.Save(st), 1); });
    // The condition names neither series nor number, which is enough only because quotation 7 is
    // the one document of its type stored at this point.
    tdb.Exec("UPDATE LINEAENTRADA SET CANT_PEDIDA=4 WHERE TIPO_=8 AND NUM_LIN=0;");
  }

  // Fills the header in memory only. Any supplier code other than P1 gets the name of P2, so a
  // third supplier needs its own name set afterwards.
  static void Cabecera(TEntradaAlmacen& d, const std::string& proveedor, int serie = 1) {
    d.Serie->SetSerie(serie);
    d.Almacen->ALMACEN_ = "001";
    d.Proveedor->SetCodigo(proveedor);
    d.Proveedor->NOMBRE = proveedor == "P1" ? "Bodegas Norte" : "Lacteos Sur";
  }
  // Adds a line owned by the document and returns a reference to it. The reference survives
  // further additions, since the list holds pointers, but not the removal of the line. Any article
  // other than VINO is treated as cheese from P2.
  static TLineaAlmacen& Linea(TDocumentoAlmacen& d, double cantidad, const std::string& articulo = "VINO") {
    auto l = std::make_unique<TLineaAlmacen>();
    l->SetPropietario(&d);
    l->Articulo->articulo_ = articulo;
    l->Articulo->Proveedor->PROVEEDOR_ = articulo == "VINO" ? "P1" : "P2";
    l->Articulo->preciocoste = articulo == "VINO" ? 3 : 2;
    l->CONCEPTO = articulo;
    l->CANTIDAD = cantidad;
    // The price of 5 differs from both cost prices, 3 and 2, so a line bought at cost can be told
    // from one that kept its selling price.
    l->PRECIO = 5;
    d.Lineas.push_back(std::move(l));
    return *d.Lineas.back();
  }

  double Pedida(int linea) {
    // Reads the stored quantity, not the one in a loaded copy, so it shows what the database holds
    // whatever the objects in memory say.
    return Valor("SELECT CANT_PEDIDA FROM LINEAENTRADA WHERE TIPO_=8 AND SERIE_=1 AND NUMERO_=7 AND NUM_LIN=" +
                 std::to_string(linea))
        .ToDouble();
  }


  // A purchase order stored from the whole of quotation 7.
  std::unique_ptr<TPedidoCompra> PedidoDeLaPropuesta() {
    // Works on a freshly read quotation, so the 4 bottles already ordered are seen and the order
    // takes 6 and 5.
    auto propuesta = Leer<TPropuestaCompra>(7);
    auto pedido = std::make_unique<TPedidoCompra>();
    EnTransaccion([&](db::Statement& st, db::Query& q) {
      EXPECT_EQ(pedido->CrearDesdeDocumento(*propuesta, q), 1);
      pedido->SaveOrUpdate(st);
      // Saving the quotation as well stores its lines as ordered; tests using this helper rely on
      // finding PEDIDO at 1 there.
      propuesta->SaveOrUpdate(st);
    });
    return pedido;
  }

  // Holds day and time. Compare it whole with a quotation's reception date, but through DatePart
  // with the expected date of an order.
  TDateTime recepcion;
};

// Covers the number drawn from the series counter, the supplier name stored with and without a
// prospect, and the reading back of both.
TEST_F(PedidoCompraTest, APurchaseQuotationNumbersItselfAndStoresItsOwnColumns) {
  EXPECT_EQ(Cuenta("SELECT SIGPRESUPUESTOCOMPRA FROM SERIE WHERE SERIE_=1"), 8);  // quotation 7, counter 8
  const std::string fila = "FROM ENTRADAALMACEN WHERE TIPO_=8 AND SERIE_=1 AND NUMEROENTRADA_=7";
  EXPECT_EQ(Texto("SELECT NOMPROVEEDOR " + fila), "Bodegas Norte");  // no prospect: the supplier's name
  // Texto gives the text <NULL> for a null column, so this tells a missing prospect from an empty
  // code.
  EXPECT_EQ(Texto("SELECT POSIBLEPROVEEDOR_ " + fila), "<NULL>");
  EXPECT_EQ(Valor("SELECT FECHARECEPCION " + fila).ToDateTime(), recepcion);
  EXPECT_TRUE(Valor("SELECT FECHAVIGENCIA " + fila).IsNull());
  EXPECT_EQ(Cuenta("SELECT PEDIDO " + fila), 0);

  // A quotation from a prospect carries the prospect's name; read back whole.
  TPropuestaCompra otra;
  Cabecera(otra, "P2");
  // The quotation now has both a supplier, P2, and a prospect. The prospect's name wins in
  // NOMPROVEEDOR, which is why Granja Este is expected below and not Lacteos Sur.
  otra.PosibleProveedor->SetCodigo("PP1");
  otra.PosibleProveedor->NOMBRE = "Granja Este";
  otra.SetEstadoPropuesta(3);
  Linea(otra, 2, "QUESO");
  EnTransaccion([&](db::Statement& st, db::Query&) { ASSERT_EQ(otra.Save(st), 1); });
  // The quotation made in SetUp took 7 and left the counter at 8, so this one takes 8 and leaves
  // 9.
  EXPECT_EQ(otra.GetNumero(), 8);
  EXPECT_EQ(Cuenta("SELECT SIGPRESUPUESTOCOMPRA FROM SERIE WHERE SERIE_=1"), 9);
  EXPECT_EQ(Texto("SELECT NOMPROVEEDOR FROM ENTRADAALMACEN WHERE TIPO_=8 AND NUMEROENTRADA_=8"), "Granja Este");
  auto leida = Leer<TPropuestaCompra>(8);
  EXPECT_EQ(leida->PosibleProveedor->POSIBLEPROVEEDOR_, "PP1");
  EXPECT_EQ(leida->PosibleProveedor->NOMBRE, "Granja Este");
  EXPECT_EQ(leida->GetEstadoPropuesta(), 3);
  EXPECT_EQ(leida->GetDescripcion(), "Presupuesto de Compra : 0001/0000008");
  EXPECT_TRUE(avisos.texts().empty());
}

// Unlike the sales quotation, a partly ordered purchase quotation keeps its stored state.
TEST_F(PedidoCompraTest, UpdatingAQuotationStoresStateOneOnlyOnceWhollyOrdered) {
  // The header's PEDIDO is worked out from the flags of the lines: 0 when none is ordered, 2 when
  // some are, 1 when all are. The two last fields separate the state written to the row from the
  // one left in the object.
  struct {
    const char* caso;
    int pedidoLineas[2];
    int pedido, estadoGuardado, estadoRetenido;
  } casos[] = {
      {"nothing ordered", {0, 0}, 0, 3, 3},
      {"partly ordered: the held state stored", {1, 0}, 2, 3, 3},
      {"wholly ordered: 1 stored and held", {1, 1}, 1, 1, 1},
  };
  const std::string fila = "FROM ENTRADAALMACEN WHERE TIPO_=8 AND SERIE_=1 AND NUMEROENTRADA_=7";
  for (const auto& k : casos) {
    SCOPED_TRACE(k.caso);
    // Each round reads the quotation again and sets the state and both line flags itself, so its
    // result does not lean on what the previous round stored.
    auto propuesta = Leer<TPropuestaCompra>(7);
    propuesta->SetEstadoPropuesta(3);
    for (int i : {0, 1}) propuesta->Lineas[i]->PEDIDO = k.pedidoLineas[i];
    propuesta->SetModificado(true);
    EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(propuesta->Update(st), 1); });
    EXPECT_EQ(Cuenta("SELECT PEDIDO " + fila), k.pedido);
    EXPECT_EQ(Cuenta("SELECT ESTADOPROPUESTA " + fila), k.estadoGuardado);
    EXPECT_EQ(propuesta->GetEstadoPropuesta(), k.estadoRetenido);
  }
  EXPECT_TRUE(avisos.texts().empty());
}

TEST_F(PedidoCompraTest, QuotationSevenOrderedIntoAPurchaseOrderWithItsReferences) {
  auto propuesta = Leer<TPropuestaCompra>(7);
  TPedidoCompra pedido;
  // Taking the lines and saving both documents share one transaction, so the quantities, the links
  // and the new order belong to the same unit of work.
  EnTransaccion([&](db::Statement& st, db::Query& q) {
    ASSERT_EQ(pedido.CrearDesdeDocumento(*propuesta, q), 1);
    ASSERT_EQ(pedido.Lineas.size(), 2u);
    EXPECT_DOUBLE_EQ(pedido.Lineas[0]->CANTIDAD, 6);  // what was left of 10 with 4 ordered
    EXPECT_DOUBLE_EQ(pedido.Lineas[0]->CANT_PEDIDA, 6);
    EXPECT_DOUBLE_EQ(pedido.Lineas[1]->CANTIDAD, 5);
    EXPECT_EQ(propuesta->Lineas[0]->PEDIDO, 1);
    EXPECT_EQ(pedido.Proveedor->PROVEEDOR_, "P1");
    EXPECT_EQ(pedido.NOMPROVEEDOR, "Bodegas Norte");
    // The order has its number as soon as it takes the quotation, before it is saved; the links
    // need it, since they name the order by series and number.
    EXPECT_EQ(pedido.GetNumero(), 1);
    // Only the day is carried over: next week at 15:00 becomes next week at 00:00.
    EXPECT_EQ(pedido.GetFechaPrevRecepcion(), recepcion.DatePart());
    pedido.SaveOrUpdate(st);
    EXPECT_FALSE(pedido.GetNuevo());
    // This stores the quotation's header as ordered, which is what the checks of PEDIDO and
    // ESTADOPROPUESTA below read.
    propuesta->SaveOrUpdate(st);
  });
  EXPECT_TRUE(avisos.texts().empty());
  EXPECT_DOUBLE_EQ(Pedida(0), 10);
  EXPECT_DOUBLE_EQ(Pedida(1), 5);
  const std::string orden = "FROM ENTRADAALMACEN WHERE TIPO_=9 AND SERIE_=1 AND NUMEROENTRADA_=1";
  EXPECT_EQ(Cuenta("SELECT SERVIDO " + orden), 0);
  EXPECT_EQ(Texto("SELECT NOMPROVEEDOR " + orden), "Bodegas Norte");
  EXPECT_EQ(Valor("SELECT FECHAPREVRECEPCION " + orden).ToDateTime(), recepcion.DatePart());
  EXPECT_EQ(Cuenta("SELECT SIGPEDIDOCOMPRA FROM SERIE WHERE SERIE_=1"), 1);  // numbered, not counted
  const std::string cotizacion = "FROM ENTRADAALMACEN WHERE TIPO_=8 AND SERIE_=1 AND NUMEROENTRADA_=7";
  EXPECT_EQ(Cuenta("SELECT PEDIDO " + cotizacion), 1);
  EXPECT_EQ(Cuenta("SELECT ESTADOPROPUESTA " + cotizacion), 1);
  // Each pair of lines is linked twice, once from the order to the quotation and once back, so
  // either document can find the other. Both ends carry E because both are purchase documents.
  for (int linea : {0, 1}) {
    const std::string l = std::to_string(linea);
    EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM REFERENCIASENTRADA WHERE TIPO_=9 AND NUMERO_=1 AND NUM_LIN=" + l +
                     " AND TIPO_REF=8 AND NUMERO_REF=7 AND NUM_LIN_REF=" + l + " AND ES='E' AND ES_REF='E'"),
              1);
    EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM REFERENCIASENTRADA WHERE TIPO_=8 AND NUMERO_=7 AND NUM_LIN=" + l +
                     " AND TIPO_REF=9 AND NUMERO_REF=1 AND NUM_LIN_REF=" + l + " AND ES='E' AND ES_REF='E'"),
              1);
  }
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM REFERENCIASSALIDA"), 0);

  auto leido = Leer<TPedidoCompra>(1);
  ASSERT_EQ(leido->Lineas.size(), 2u);
  EXPECT_DOUBLE_EQ(leido->Lineas[0]->CANTIDAD, 6);
  EXPECT_EQ(leido->GetFechaPrevRecepcion(), recepcion.DatePart());
  EXPECT_EQ(leido->GetDescripcion(), "Pedido de Compra : 0001/0000001");
  {
    // Reading the lines again gives their count and leaves the query closed.
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    // Loading replaces the lines already held instead of adding to them: the count stays at 2 and
    // does not become 4.
    EXPECT_EQ(leido->LoadLineas(q), 2);
    EXPECT_FALSE(q.Active());
    EXPECT_EQ(leido->Lineas.size(), 2u);
  }

  // Everything is ordered now: another order takes nothing but the expected date.
  auto ordenada = Leer<TPropuestaCompra>(7);
  EXPECT_EQ(ordenada->GetPedido(), 1);
  TPedidoCompra otro;
  // A result of 0 means that no line was taken, not that the order is untouched: its expected date
  // is set all the same.
  EnTransaccion([&](db::Statement&, db::Query& q) { EXPECT_EQ(otro.CrearDesdeDocumento(*ordenada, q), 0); });
  EXPECT_TRUE(otro.Lineas.empty());
  EXPECT_EQ(otro.GetFechaPrevRecepcion(), recepcion.DatePart());
}

// Ordered whole, each quotation line is read again with the lines that refer to it: here the
// line of an earlier order that took 4 of its 10.
TEST_F(PedidoCompraTest, EachQuotationLineIsReadAgainWithItsReferences) {
  // Stores order 5 by hand with a link only from its line to the quotation's line, which is enough
  // for it to be found. Its 4 bottles match the 4 that SetUp marked as ordered.
  tdb.Exec(
      "INSERT INTO ENTRADAALMACEN (TIPO_, SERIE_, NUMEROENTRADA_, PROVEEDOR_, ALMACEN_) VALUES (9, 1, 5, 'P1', '001');"
      "INSERT INTO LINEAENTRADA (TIPO_, SERIE_, NUMERO_, NUM_LIN, ARTICULO_, CONCEPTO, CANTIDAD) "
      "VALUES (9, 1, 5, 0, 'VINO', 'VINO', 4);"
      "INSERT INTO REFERENCIASENTRADA (TIPO_, SERIE_, NUMERO_, NUM_LIN, TIPO_REF, SERIE_REF, NUMERO_REF, NUM_LIN_REF, "
      "ES, ES_REF) VALUES (9, 1, 5, 0, 8, 1, 7, 0, 'E', 'E');");
  auto propuesta = Leer<TPropuestaCompra>(7);
  // A plain load leaves the references empty; it is CrearDesdeDocumento that fills them.
  ASSERT_TRUE(propuesta->Lineas[0]->Referencias.empty());
  TPedidoCompra pedido;
  EnTransaccion([&](db::Statement&, db::Query& q) { ASSERT_EQ(pedido.CrearDesdeDocumento(*propuesta, q), 1); });
  // Only the earlier order's line is listed; the 6 bottles taken by the new order in this same
  // call are not.
  ASSERT_EQ(propuesta->Lineas[0]->Referencias.size(), 1u);
  const TLineaAlmacen& r = *propuesta->Lineas[0]->Referencias[0];
  // The referring line comes with a document of its own as owner, from which its type and number
  // can be read.
  ASSERT_NE(r.Propietario(), nullptr);
  EXPECT_EQ(r.Propietario()->GetTipo(), tipo_documento::Pedido);
  EXPECT_EQ(r.Propietario()->GetNumero(), 5);
  EXPECT_DOUBLE_EQ(r.CANTIDAD, 4);
  EXPECT_TRUE(propuesta->Lineas[1]->Referencias.empty());
  // The earlier order is not subtracted a second time: what is left comes to 10 - 4 = 6.
  EXPECT_DOUBLE_EQ(pedido.Lineas[0]->CANTIDAD, 6);
}

TEST_F(PedidoCompraTest, AnOrderedQuantityIsTakenWholeEvenBeyondWhatIsLeft) {
  auto propuesta = Leer<TPropuestaCompra>(7);
  TLineaAlmacen& linea = *propuesta->Lineas[0];  // 10, 4 ordered: 6 to order
  TPedidoCompra pedido;
  // The shared check takes quantities through the first function and reads the stored result
  // through the second. The two links counted afterwards show that each quantity taken made a line
  // with its own link.
  ComprobarCantidadPedida<TPedidoCompra>(
      pedido, linea, [](TPedidoCompra& p, TLineaAlmacen* l, db::Query& q, double c) { return p.PedirLinea(l, q, c); },
      [&] { return Pedida(0); });
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM REFERENCIASENTRADA WHERE TIPO_=9 AND TIPO_REF=8 AND NUM_LIN_REF=0"), 2);

  // Another supplier's or series' order takes nothing.
  for (const auto& [proveedor, serie] : std::vector<std::pair<std::string, int>>{{"P2", 1}, {"P1", 2}}) {
    TPedidoCompra otro;
    // The order has its header and a line before it is offered the quotation. An empty order would
    // instead take supplier and series from its source, as the other tests here rely on.
    Cabecera(otro, proveedor, serie);
    Linea(otro, 1);
    EnTransaccion([&](db::Statement&, db::Query& q) {
      EXPECT_EQ(otro.PedirLinea(propuesta->Lineas[1].get(), q, 1), 0);
      EXPECT_EQ(otro.CrearDesdeDocumento(*propuesta, q), 0);
    });
    EXPECT_EQ(otro.Lineas.size(), 1u);
  }
  EXPECT_DOUBLE_EQ(Pedida(1), 0);
}

TEST_F(PedidoCompraTest, ACustomerOrderLineIsBoughtAtCostPriceWithReferencesOnBothSides) {
  TPedidoCliente venta;
  // The header is filled by hand because Cabecera takes only purchase documents.
  venta.Serie->SetSerie(1);
  venta.Almacen->ALMACEN_ = "001";
  venta.Cliente->SetCodigo(1);
  venta.Cliente->NOMBRE = "Bar Central";
  TLineaAlmacen& vino = Linea(venta, 5);
  // The discounts are set so that the zeros expected on the purchase line prove that sales
  // discounts are not carried over.
  vino.DTO = 10;
  vino.DTO2 = 5;
  Linea(venta, 2, "QUESO");
  EnTransaccion([&](db::Statement& st, db::Query&) { ASSERT_EQ(venta.Save(st), 1); });
  const int numeroVenta = venta.GetNumero();
  // Done before the order is read, so that the loaded line already knows of 3 bought out of 5.
  tdb.Exec("UPDATE LINEASALIDA SET CANT_COMPRADA=3 WHERE TIPO_=9 AND NUM_LIN=0;");
  auto pedidoCliente = Leer<TPedidoCliente>(numeroVenta);
  ASSERT_EQ(pedidoCliente->Lineas.size(), 2u);
  TLineaAlmacen& linea = *pedidoCliente->Lineas[0];

  TPedidoCompra compra;
  EnTransaccion([&](db::Statement& st, db::Query& q) {
    // 5 with 3 bought: no quantity is bought but one above 0, and it is not limited to the 2 left.
    EXPECT_EQ(compra.ComprarLinea(&linea, q, st, 0), 0);
    // A refused quantity must leave no trace: the order still has no lines and its number is still
    // 0, so the refusal comes before any numbering.
    EXPECT_EQ(compra.ComprarLinea(&linea, q, st, -1), 0);
    EXPECT_TRUE(compra.Lineas.empty());
    EXPECT_EQ(compra.GetNumero(), 0);
    ASSERT_EQ(compra.ComprarLinea(&linea, q, st, 5), 1);
    // The cheese comes from another supplier: not through this order.
    EXPECT_EQ(compra.ComprarLinea(pedidoCliente->Lineas[1].get(), q, st, 1), 0);
  });
  ASSERT_EQ(compra.Lineas.size(), 1u);
  const TLineaAlmacen& comprada = *compra.Lineas[0];
  // The price is the wine's cost of 3, not the 5 at which the customer order sells it.
  EXPECT_DOUBLE_EQ(comprada.PRECIO, 3);
  EXPECT_DOUBLE_EQ(comprada.CANTIDAD, 5);
  EXPECT_DOUBLE_EQ(comprada.DTO, 0);
  EXPECT_DOUBLE_EQ(comprada.DTO2, 0);
  EXPECT_DOUBLE_EQ(comprada.IMPDTO2, 0);
  // The new line belongs to the purchase side alone: it points to this order and no longer to a
  // sales document.
  EXPECT_EQ(comprada.EntradaAlmacen, &compra);
  EXPECT_EQ(comprada.SalidaAlmacen, nullptr);
  EXPECT_EQ(compra.Proveedor->PROVEEDOR_, "P1");
  EXPECT_EQ(compra.NOMPROVEEDOR, "Bodegas Norte");
  EXPECT_EQ(compra.GetSerieCodigo(), 1);
  EXPECT_EQ(compra.GetNumero(), 1);
  EXPECT_EQ(compra.Almacen->ALMACEN_, "001");
  // The line passed in is marked as well as its row, so the caller's copy agrees with the
  // database.
  EXPECT_EQ(linea.COMPRADO, 1);

  // The bought quantity is set, not added to: 5, not 8.
  const std::string lineaVenta = "FROM LINEASALIDA WHERE TIPO_=9 AND NUMERO_=" + std::to_string(numeroVenta) +
                                 " AND NUM_LIN=0";
  EXPECT_DOUBLE_EQ(Valor("SELECT CANT_COMPRADA " + lineaVenta).ToDouble(), 5);
  EXPECT_EQ(Cuenta("SELECT COMPRADO " + lineaVenta), 1);
  const std::string venta0 = " AND SERIE_REF=1 AND NUMERO_REF=" + std::to_string(numeroVenta) + " AND NUM_LIN_REF=0";
  // ComprarLinea has written the sales line and both links before the purchase order itself is
  // stored, so the order must still be saved or the links would name a document without a row.
  // Both documents are of type 9, and only the letters E and S tell which side each end is on.
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM REFERENCIASENTRADA WHERE TIPO_=9 AND SERIE_=1 AND NUMERO_=1 AND NUM_LIN=0 "
                   "AND ES='E' AND ES_REF='S' AND TIPO_REF=9" + venta0),
            1);
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM REFERENCIASSALIDA WHERE TIPO_=9 AND NUMERO_=" + std::to_string(numeroVenta) +
                   " AND NUM_LIN=0 AND ES='S' AND ES_REF='E' AND TIPO_REF=9 AND NUMERO_REF=1 AND NUM_LIN_REF=0"),
            1);
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM REFERENCIASENTRADA"), 1);
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM REFERENCIASSALIDA"), 1);

  // Stored, the purchase order keeps the cost price; the customer order is partly bought.
  EnTransaccion([&](db::Statement& st, db::Query&) { compra.SaveOrUpdate(st); });
  EXPECT_FALSE(compra.GetNuevo());
  EXPECT_DOUBLE_EQ(Valor("SELECT PRECIO FROM LINEAENTRADA WHERE TIPO_=9 AND NUMERO_=1 AND NUM_LIN=0").ToDouble(), 3);
  // The customer order was not stored again after the purchase, yet a fresh read gives 1: the wine
  // is bought through an order and the cheese is not.
  EXPECT_EQ(Leer<TPedidoCliente>(numeroVenta)->GetComprado(), 1);
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM REFERENCIASENTRADA"), 1);  // storing writes no link again

  // Deleting the purchase order takes its links on both sides with it.
  auto leida = Leer<TPedidoCompra>(1);
  EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(leida->Delete(st), 1); });
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM REFERENCIASENTRADA"), 0);
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM REFERENCIASSALIDA"), 0);
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM LINEAENTRADA WHERE TIPO_=9"), 0);
  EXPECT_TRUE(avisos.texts().empty());
}

TEST_F(PedidoCompraTest, UpdatingOrDeletingTheOrderLeavesTheQuotationAsOrdered) {
  auto pedido = PedidoDeLaPropuesta();
  ASSERT_DOUBLE_EQ(Pedida(0), 10);
  ASSERT_DOUBLE_EQ(Pedida(1), 5);
  // Changes the quantity and the ordered quantity together, then updates in a transaction of its
  // own. The count starts at -1, so an update that never ran cannot pass for one that changed 0
  // rows.
  auto cambiar = [&](double cantidad) {
    pedido->Lineas[0]->CANTIDAD = cantidad;
    pedido->Lineas[0]->CANT_PEDIDA = cantidad;
    pedido->SetModificado(true);
    int filas = -1;
    EnTransaccion([&](db::Statement& st, db::Query&) { filas = pedido->Update(st); });
    return filas;
  };
  // 6 ordered become 2, then 9 (more than the quotation line holds): the order stores each, the
  // quotation line keeps what it had ordered.
  for (double cantidad : {2.0, 9.0}) {
    SCOPED_TRACE(cantidad);
    EXPECT_EQ(cambiar(cantidad), 1);
    EXPECT_FALSE(pedido->GetModificado());
    EXPECT_DOUBLE_EQ(Valor("SELECT CANT_PEDIDA FROM LINEAENTRADA WHERE TIPO_=9 AND NUM_LIN=0").ToDouble(), cantidad);
    EXPECT_DOUBLE_EQ(Pedida(0), 10);
    // The flag is 1 because PedidoDeLaPropuesta saved the quotation too; updating the order does
    // not touch it.
    EXPECT_EQ(Cuenta("SELECT PEDIDO FROM LINEAENTRADA WHERE TIPO_=8 AND NUM_LIN=0"), 1);
  }
  EXPECT_TRUE(avisos.texts().empty());
  // Without its second line: the two links of the line go, the quotation line keeps its quantity.
  pedido->Lineas.pop_back();
  // The update compares nothing by hand here: dropping the line from the list is enough for its
  // links to go from both directions.
  EXPECT_EQ(cambiar(6), 1);
  EXPECT_DOUBLE_EQ(Pedida(0), 10);
  EXPECT_DOUBLE_EQ(Pedida(1), 5);
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM REFERENCIASENTRADA WHERE (TIPO_=9 AND NUM_LIN=1) OR (TIPO_REF=9 AND "
                   "NUM_LIN_REF=1)"),
            0);
  // Of the four links, two per line, the first line's pair remains.
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM REFERENCIASENTRADA"), 2);
  // Deleted, the order takes its links with it and moves no quantity back to the quotation.
  auto leido = Leer<TPedidoCompra>(1);
  EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(leido->Delete(st), 1); });
  EXPECT_DOUBLE_EQ(Pedida(0), 10);
  EXPECT_DOUBLE_EQ(Pedida(1), 5);
  // The minimum over both quotation lines is 1, so neither has gone back to being open for
  // ordering.
  EXPECT_EQ(Cuenta("SELECT MIN(PEDIDO) FROM LINEAENTRADA WHERE TIPO_=8"), 1);
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM REFERENCIASENTRADA"), 0);
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM ENTRADAALMACEN WHERE TIPO_=9"), 0);
}

TEST_F(PedidoCompraTest, UpdatingAReceivedOrderStoresStateOneAndTheReceptionDate) {
  // The shared check is given the purchase side's parts: how to fill an order, its real date
  // column and setter, and further checks on the stored row. The order has supplier P1 and
  // prospect PP1, so the name check shows which one wins.
  ComprobarActualizacionServida<TPedidoCompra>(
      [](TPedidoCompra& p) {
        Cabecera(p, "P1");
        p.PosibleProveedor->SetCodigo("PP1");
        p.PosibleProveedor->NOMBRE = "Granja Este";
        Linea(p, 4);
      },
      "FECHAREALRECEPCION", [](TPedidoCompra& p, TDateTime f) { p.SetFechaRealRecepcion(f); },
      [&](const std::string& fila) {
        // Made out to a prospect: the prospect's name.
        EXPECT_EQ(Texto("SELECT NOMPROVEEDOR " + fila), "Granja Este");
        EXPECT_EQ(Texto("SELECT POSIBLEPROVEEDOR_ " + fila), "PP1");
      });
}

TEST_F(PedidoCompraTest, AnAdvanceAboveTheTotalIsRefusedAndNothingIsWritten) {
  ComprobarAnticipoPedido<TPedidoCompra>([](TPedidoCompra& p) { Cabecera(p, "P1"); });
}

TEST_F(PedidoCompraTest, StoringAStaleOrderKeepsWhatAnotherSessionReceivedAndTheLinesPicture) {
  // The last two arguments are the quantity and state expected on the line: receiving all 10 gives
  // 10 and state 1, while state 2 would mean partly received.
  ComprobarServidoEntreSesiones<TPedidoCompra>(
      [](TPedidoCompra& p) -> TLineaAlmacen& {
        Cabecera(p, "P1");
        return Linea(p, 10);
      },
      [](TPedidoCompra& b, db::Query& q) {
        // Received whole into a note.
        TAlbaranCompra nota;
        // The statement is opened on the query's own transaction, so the received quantities and
        // the note are written together.
        db::Statement st(q.transaction());
        ASSERT_EQ(nota.ServirDocumento(&b, q, st), 1);
        nota.SaveOrUpdate(st);
      },
      10, 1);
}

TEST_F(PedidoCompraTest, PendingAmountByHowFarTheOrderIsReceived) { ComprobarImportePendiente<TPedidoCompra>(); }

// The chain of a purchase: quotation 7 is ordered, the order is received into a delivery note.
TEST_F(PedidoCompraTest, AQuotationOrderedAndTheOrderReceivedIntoANote) {
  auto pedido = PedidoDeLaPropuesta();
  // The order is received from a fresh read, so the chain runs on what was stored and not on the
  // object that created it.
  auto leido = Leer<TPedidoCompra>(1);
  TAlbaranCompra nota;
  EnTransaccion([&](db::Statement& st, db::Query& q) {
    ASSERT_EQ(nota.ServirDocumento(leido.get(), q, st), 1);
    nota.SaveOrUpdate(st);
    // The order, received in memory, is stored again; the note's sources take its state.
    leido->SetModificado(true);
    leido->SaveOrUpdate(st);
    TListaDocumentosEntrada pedidos;
    nota.LoadReferencias(st, pedidos);
    // Both lines of the note come from the same order, which is listed once and not once per line.
    ASSERT_EQ(pedidos.size(), 1u);
    nota.UpdateServido(st, pedidos);
  });
  EXPECT_FALSE(nota.GetNuevo());
  ASSERT_EQ(nota.Lineas.size(), 2u);
  EXPECT_DOUBLE_EQ(nota.Lineas[0]->CANTIDAD, 6);
  EXPECT_EQ(nota.Proveedor->PROVEEDOR_, "P1");
  const std::string notaFila = "FROM ENTRADAALMACEN WHERE TIPO_=10 AND SERIE_=1 AND NUMEROENTRADA_=" +
                               std::to_string(nota.GetNumero());
  EXPECT_EQ(Cuenta("SELECT COUNT(*) " + notaFila), 1);
  // Received whole, the order's two lines add up to 6 + 5 = 11.
  EXPECT_DOUBLE_EQ(Valor("SELECT SUM(CANT_SERVIDA) FROM LINEAENTRADA WHERE TIPO_=9 AND NUMERO_=1").ToDouble(), 11);
  EXPECT_EQ(Cuenta("SELECT SERVIDO FROM ENTRADAALMACEN WHERE TIPO_=9 AND NUMEROENTRADA_=1"), 1);
  EXPECT_EQ(Cuenta("SELECT ESTADOPEDIDO FROM ENTRADAALMACEN WHERE TIPO_=9 AND NUMEROENTRADA_=1"), 1);
  EXPECT_EQ(Cuenta("SELECT MIN(SERVIDO) FROM LINEAENTRADA WHERE TIPO_=9 AND NUMERO_=1"), 1);
  // Each step linked its lines with the step before: quotation ↔ order ↔ note.
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM REFERENCIASENTRADA WHERE TIPO_=10 AND TIPO_REF=9"), 2);
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM REFERENCIASENTRADA WHERE TIPO_=9 AND TIPO_REF=10"), 2);
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM REFERENCIASENTRADA WHERE TIPO_=9 AND TIPO_REF=8"), 2);
  EXPECT_EQ(Cuenta("SELECT PEDIDO FROM ENTRADAALMACEN WHERE TIPO_=8 AND NUMEROENTRADA_=7"), 1);
}

// An order made out to a prospect whose code a supplier already holds: the service cannot ask for
// another code, so the entry is cancelled (its safe default) and nothing is made.
TEST_F(PedidoCompraTest, AProspectWhoseCodeIsTakenIsNotPromotedWithoutAnAnswer) {
  // Gives a supplier the very code of the prospect, so the prospect cannot become a supplier under
  // its own code.
  tdb.Exec("INSERT INTO PROVEEDOR (PROVEEDOR_, NOMBRE) VALUES ('PP1', 'Otro');");
  TPedidoCompra pedido;
  Cabecera(pedido, "P1");
  pedido.SetNumero(60);
  pedido.PosibleProveedor->SetCodigo("PP1");
  Linea(pedido, 2);
  // Saving an order made out to a prospect succeeds even with the code taken; the clash only shows
  // when the order is received.
  EnTransaccion([&](db::Statement& st, db::Query&) { ASSERT_EQ(pedido.Save(st), 1); });
  auto leido = Leer<TPedidoCompra>(60);
  TAlbaranCompra nota;
  EnTransaccion([&](db::Statement& st, db::Query& q) {
    // The exception is caught inside the function, so the transaction helper itself does not see
    // it and the checks below still run.
    EXPECT_THROW(nota.ServirDocumento(leido.get(), q, st), ECancelado);
  });
  // The attempt leaves the order marked as modified in memory although it failed, so this copy can
  // no longer be taken as equal to its stored row.
  EXPECT_TRUE(leido->GetModificado());
  // The three are P1 and P2 from SetUp and the one added above: no supplier was made from the
  // prospect.
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM PROVEEDOR"), 3);
  EXPECT_TRUE(Valor("SELECT PROVEEDOR_ FROM POSIBLEPROVEEDOR WHERE POSIBLEPROVEEDOR_='PP1'").IsNull());
}

}  // namespace
