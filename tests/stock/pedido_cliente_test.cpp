#include "stock_documents/pedido_cliente.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "customers/cliente.h"
#include "customers/posible_cliente.h"
#include "platform/db/query.h"
#include "stock/almacen.h"
#include "stock_documents/albaran_venta.h"
#include "stock_documents/linea_almacen.h"
#include "stock_documents/pedido_compra.h"
#include "stock/documentos_almacen_prueba.h"
#include "stock_documents/presupuesto.h"
#include "tills/serie.h"

namespace {

// A wine shop: series 1 numbers quotations from 7 and orders from 1, series 2 is another shop's;
// warehouse 001, customers 1 and 2, prospects 3 and 4 not yet customers. Quotation 7 of series 1
// (for customer 1, delivery promised next week at 15:00) has a line of 10 bottles of which 4 are
// ordered already and a line of 5.
class PedidoClienteTest : public pruebas_almacen::DocumentosAlmacenTest {
 protected:
  void SetUp() override {
    tdb.Exec(
        "INSERT INTO SERIE (SERIE_, DESCRIPCION, SIGPRESUPUESTOVENTA, SIGPEDIDOVENTA) VALUES (1, 'Tienda', 7, 1);"
        "INSERT INTO SERIE (SERIE_, DESCRIPCION) VALUES (2, 'Otra');"
        "INSERT INTO ALMACEN (ALMACEN_, NOMBRE) VALUES ('001', 'Bodega');"
        "INSERT INTO CLIENTE (CLIENTE_, NOMBRE) VALUES (1, 'Bar Central');"
        "INSERT INTO CLIENTE (CLIENTE_, NOMBRE) VALUES (2, 'Casa Pepe');"
        "INSERT INTO POSIBLECLIENTE (POSIBLECLIENTE_, NOMBRE) VALUES (3, 'Hotel Sol');"
        "INSERT INTO POSIBLECLIENTE (POSIBLECLIENTE_, NOMBRE) VALUES (4, 'Pension Mar');"
        "INSERT INTO ARTICULO (ARTICULO_, NOMBRE) VALUES ('VINO', 'Vino');");
    entrega = TDateTime(TDateTime::Today().value + 7 + 15.0 / 24);
    TPresupuesto p;
    Cabecera(p, 1);
    p.SetFechaEntrega(entrega);
    LineaDeVino(p, 10);
    LineaDeVino(p, 5);
    EnTransaccion([&](db::Statement& st, db::Query&) { ASSERT_EQ(p.Save(st), 1); });
    tdb.Exec("UPDATE LINEASALIDA SET CANT_PEDIDA=4 WHERE TIPO_=8 AND NUM_LIN=0;");
  }

  static void Cabecera(TSalidaAlmacen& d, int cliente, int serie = 1) {
    d.Serie->SetSerie(serie);
    d.Almacen->ALMACEN_ = "001";
    d.Cliente->SetCodigo(cliente);
    d.Cliente->NOMBRE = cliente == 1 ? "Bar Central" : "Casa Pepe";
  }

  // Quotation 7 as stored.
  std::unique_ptr<TPresupuesto> Presupuesto7() {
    auto p = std::make_unique<TPresupuesto>();
    p->Serie->SetSerie(1);
    p->SetNumero(7);
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    EXPECT_EQ(p->Select(q), 1);
    return p;
  }
  double Pedida(int linea) {
    return Valor("SELECT CANT_PEDIDA FROM LINEASALIDA WHERE TIPO_=8 AND SERIE_=1 AND NUMERO_=7 AND NUM_LIN=" +
                 std::to_string(linea))
        .ToDouble();
  }

  TDateTime entrega;
};

TEST_F(PedidoClienteTest, QuotationSevenOrderedIntoAnOrderWithItsReferences) {
  EXPECT_EQ(Cuenta("SELECT SIGPRESUPUESTOVENTA FROM SERIE WHERE SERIE_=1"), 8);  // quotation 7, counter 8
  auto presupuesto = Presupuesto7();
  TPedidoCliente pedido;
  EnTransaccion([&](db::Statement& st, db::Query& q) {
    ASSERT_EQ(pedido.CrearDesdeDocumento(*presupuesto, q), 1);
    ASSERT_EQ(pedido.Lineas.size(), 2u);
    EXPECT_DOUBLE_EQ(pedido.Lineas[0]->CANTIDAD, 6);  // what was left of 10 with 4 ordered
    EXPECT_DOUBLE_EQ(pedido.Lineas[0]->CANT_PEDIDA, 6);
    EXPECT_DOUBLE_EQ(pedido.Lineas[1]->CANTIDAD, 5);
    EXPECT_DOUBLE_EQ(presupuesto->Lineas[0]->CANT_PEDIDA, 10);
    EXPECT_EQ(presupuesto->Lineas[0]->PEDIDO, 1);
    EXPECT_EQ(presupuesto->Lineas[1]->PEDIDO, 1);
    EXPECT_EQ(pedido.GetSerieCodigo(), 1);
    EXPECT_EQ(pedido.Cliente->CLIENTE_, 1);
    EXPECT_EQ(pedido.NOMCLI, "Bar Central");
    EXPECT_EQ(pedido.Almacen->ALMACEN_, "001");
    EXPECT_EQ(pedido.GetNumero(), 1);
    EXPECT_EQ(pedido.GetFechaPrevEntrega(), entrega.DatePart());
    EXPECT_TRUE(pedido.GetNuevo());
    pedido.SaveOrUpdate(st);
    EXPECT_FALSE(pedido.GetNuevo());
    presupuesto->SaveOrUpdate(st);
  });
  EXPECT_TRUE(avisos.texts().empty());
  EXPECT_DOUBLE_EQ(Pedida(0), 10);
  EXPECT_DOUBLE_EQ(Pedida(1), 5);
  const std::string orden = "FROM SALIDAALMACEN WHERE TIPO_=9 AND SERIE_=1 AND NUMEROSALIDA_=1";
  EXPECT_EQ(Cuenta("SELECT SERVIDO " + orden), 0);
  EXPECT_EQ(Cuenta("SELECT COMPRADO " + orden), 0);
  EXPECT_EQ(Cuenta("SELECT ESTADOPEDIDO " + orden), 0);
  EXPECT_EQ(Valor("SELECT FECHAPREVENTREGA " + orden).ToDateTime(), entrega.DatePart());
  EXPECT_EQ(Cuenta("SELECT SIGPEDIDOVENTA FROM SERIE WHERE SERIE_=1"), 1);  // numbered, not counted
  const std::string cotizacion = "FROM SALIDAALMACEN WHERE TIPO_=8 AND SERIE_=1 AND NUMEROSALIDA_=7";
  EXPECT_EQ(Cuenta("SELECT PEDIDO " + cotizacion), 1);
  EXPECT_EQ(Cuenta("SELECT ESTADOPRESUPUESTO " + cotizacion), 1);
  for (int linea : {0, 1}) {
    const std::string l = std::to_string(linea);
    EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM REFERENCIASSALIDA WHERE TIPO_=9 AND SERIE_=1 AND NUMERO_=1 AND NUM_LIN=" + l +
                     " AND TIPO_REF=8 AND SERIE_REF=1 AND NUMERO_REF=7 AND NUM_LIN_REF=" + l + " AND ES='S'"),
              1);
    EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM REFERENCIASSALIDA WHERE TIPO_=8 AND NUMERO_=7 AND NUM_LIN=" + l +
                     " AND TIPO_REF=9 AND NUMERO_REF=1 AND NUM_LIN_REF=" + l + " AND ES_REF='S'"),
              1);
  }

  auto leido = Leer<TPedidoCliente>(1);
  ASSERT_EQ(leido->Lineas.size(), 2u);
  EXPECT_DOUBLE_EQ(leido->Lineas[0]->CANTIDAD, 6);
  EXPECT_EQ(leido->GetServido(), 0);
  EXPECT_EQ(leido->GetFechaPrevEntrega(), entrega.DatePart());
  EXPECT_EQ(leido->GetDescripcion(), "Pedido de Venta : 0001/0000001");
  {
    // Reading the lines again gives their count and leaves the query closed.
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    EXPECT_EQ(leido->LoadLineas(q), 2);
    EXPECT_FALSE(q.Active());
    EXPECT_EQ(leido->Lineas.size(), 2u);
  }

  // Everything is ordered now: a second order takes nothing but the expected date.
  auto ordenado = Presupuesto7();
  EXPECT_EQ(ordenado->GetPedido(), 1);
  TPedidoCliente otro;
  EnTransaccion([&](db::Statement&, db::Query& q) { EXPECT_EQ(otro.CrearDesdeDocumento(*ordenado, q), 0); });
  EXPECT_TRUE(otro.Lineas.empty());
  EXPECT_EQ(otro.GetFechaPrevEntrega(), entrega.DatePart());
}

TEST_F(PedidoClienteTest, AnOrderedQuantityIsTakenWholeEvenBeyondWhatIsLeft) {
  auto presupuesto = Presupuesto7();
  TLineaAlmacen& linea = *presupuesto->Lineas[0];  // 10, 4 ordered: 6 to order
  TPedidoCliente pedido;
  ComprobarCantidadPedida<TPedidoCliente>(
      pedido, linea, [](TPedidoCliente& p, TLineaAlmacen* l, db::Query& q, double c) { return p.ServirLinea(l, q, c); },
      [&] { return Pedida(0); });
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM REFERENCIASSALIDA WHERE TIPO_=9 AND TIPO_REF=8 AND NUM_LIN_REF=0"), 2);
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM REFERENCIASSALIDA WHERE TIPO_=8 AND TIPO_REF=9"), 2);

  // A line marked ordered is refused whatever is stored.
  TLineaAlmacen& otra = *presupuesto->Lineas[1];
  otra.PEDIDO = 1;
  EnTransaccion([&](db::Statement&, db::Query& q) { EXPECT_EQ(pedido.ServirLinea(&otra, q, 1), 0); });
  EXPECT_DOUBLE_EQ(Pedida(1), 0);
}

TEST_F(PedidoClienteTest, AnOrderOfAnotherCustomerOrSeriesTakesNothing) {
  auto presupuesto = Presupuesto7();
  struct {
    const char* caso;
    int cliente, serie;
  } casos[] = {{"another customer", 2, 1}, {"another series", 1, 2}};
  for (const auto& k : casos) {
    SCOPED_TRACE(k.caso);
    TPedidoCliente pedido;
    Cabecera(pedido, k.cliente, k.serie);
    LineaDeVino(pedido, 1);
    EnTransaccion([&](db::Statement&, db::Query& q) {
      EXPECT_EQ(pedido.ServirLinea(presupuesto->Lineas[0].get(), q, 1), 0);
      EXPECT_EQ(pedido.CrearDesdeDocumento(*presupuesto, q), 0);
    });
    EXPECT_EQ(pedido.Lineas.size(), 1u);
  }
  EXPECT_DOUBLE_EQ(Pedida(0), 4);
  EXPECT_DOUBLE_EQ(Pedida(1), 0);
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM REFERENCIASSALIDA"), 0);
}

TEST_F(PedidoClienteTest, ExpectedDeliveryDateFollowsTheQuotationsWhenStillAhead) {
  const double hoy = TDateTime::Today().value;
  struct {
    const char* caso;
    TDateTime entrega, esperada;
  } casos[] = {
      {"yesterday: none", TDateTime(hoy - 1 + 0.5), TDateTime()},
      {"next week at 15:00: that day", TDateTime(hoy + 7 + 15.0 / 24), TDateTime(hoy + 7)},
      {"today at 00:00 is already past: none", TDateTime(hoy), TDateTime()},
  };
  for (const auto& k : casos) {
    SCOPED_TRACE(k.caso);
    TPresupuesto presupuesto;  // wholly ordered: nothing to add, only the date
    presupuesto.SetPedido(1);
    presupuesto.SetFechaEntrega(k.entrega);
    TPedidoCliente pedido;
    pedido.SetFechaPrevEntrega(TDateTime(hoy + 30));
    EnTransaccion([&](db::Statement&, db::Query& q) { EXPECT_EQ(pedido.CrearDesdeDocumento(presupuesto, q), 0); });
    EXPECT_EQ(pedido.GetFechaPrevEntrega(), k.esperada);
  }
}

TEST_F(PedidoClienteTest, ServedAndPurchasedStatesFromTheLines) {
  struct Estado {
    int servido, comprado;
  };
  struct {
    const char* caso;
    std::vector<Estado> lineas;
    int servido, comprado;
  } casos[] = {
      {"no lines: nothing served, all bought", {}, 0, 2},
      {"nothing served or bought", {{0, 0}, {0, 2}}, 0, 0},
      {"all served, one line bought through a purchase order", {{1, 1}, {1, 2}}, 1, 1},
      {"partly served, all bought", {{1, 2}, {0, 2}}, 2, 2},
  };
  int numero = 10;
  for (const auto& k : casos) {
    SCOPED_TRACE(k.caso);
    TPedidoCliente pedido;
    Cabecera(pedido, 1);
    pedido.SetNumero(++numero);
    pedido.SetEstadoPedido(3);
    for (const auto& e : k.lineas) {
      TLineaAlmacen& l = LineaDeVino(pedido, 2);
      l.SERVIDO = e.servido;
      l.COMPRADO = e.comprado;
    }
    EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(pedido.Save(st), 1); });
    const std::string fila = "FROM SALIDAALMACEN WHERE TIPO_=9 AND NUMEROSALIDA_=" + std::to_string(numero);
    EXPECT_EQ(Cuenta("SELECT SERVIDO " + fila), k.servido);
    EXPECT_EQ(Cuenta("SELECT COMPRADO " + fila), k.comprado);
    EXPECT_EQ(Cuenta("SELECT ESTADOPEDIDO " + fila), 3);  // Save stores the held state as it is
    EXPECT_EQ(pedido.GetComprado(), k.comprado);
  }
  EXPECT_TRUE(avisos.texts().empty());
}

TEST_F(PedidoClienteTest, UpdatingAServedOrderStoresStateOneAndTheDeliveryDate) {
  ComprobarActualizacionServida<TPedidoCliente>(
      [](TPedidoCliente& p) {
        Cabecera(p, 1);
        p.SetFechaPrevEntrega(TDateTime(0.75));  // no day: none
        LineaDeVino(p, 4);
      },
      "FECHAREALENTREGA", [](TPedidoCliente& p, TDateTime f) { p.SetFechaRealEntrega(f); },
      [&](const std::string& fila) {
        EXPECT_TRUE(Valor("SELECT FECHAPREVENTREGA " + fila).IsNull());
        // An order without a prospect or carriage VAT stores their codes as it holds them: 0 for
        // the prospect, -1 (none set) for the carriage VAT.
        EXPECT_EQ(Texto("SELECT POSIBLECLIENTE_ " + fila), "0");
        EXPECT_EQ(Texto("SELECT CODIVAPORTES " + fila), "-1");
      });
}

TEST_F(PedidoClienteTest, StoringAStaleOrderKeepsWhatAnotherSessionServedAndTheLinesPicture) {
  ComprobarServidoEntreSesiones<TPedidoCliente>(
      [](TPedidoCliente& p) -> TLineaAlmacen& {
        Cabecera(p, 1);
        return LineaDeVino(p, 10);
      },
      [](TPedidoCliente& b, db::Query& q) {
        TAlbaranVenta nota;
        ASSERT_EQ(nota.ServirLinea(b.Lineas[0].get(), q, 3), 1);
        db::Statement st(q.transaction());
        nota.SaveOrUpdate(st);
      },
      3, 2);
}

// Copies A and B of a customer order are loaded; another session buys 4 of its line into a purchase
// order from B and commits, leaving the order's header as both copies loaded it. Then one copy is
// stored with a new remark: the line and the order stay bought, and that copy reads them so.
TEST_F(PedidoClienteTest, StoringAnOrderKeepsWhatAnotherSessionBought) {
  tdb.Exec("INSERT INTO PROVEEDOR (PROVEEDOR_, NOMBRE) VALUES ('P1', 'Bodegas Norte');"
           "UPDATE ARTICULO SET PROVEEDOR_='P1', PRECIOCOSTE=3 WHERE ARTICULO_='VINO'");
  const struct {
    const char* caso;
    int numero;
    bool compradora;  // the copy stored is B, the one the line was bought from
  } casos[] = {{"A, loaded before the purchase, knows nothing of it", 31, false},
               {"B, the copy the line was bought from", 32, true}};
  for (const auto& k : casos) {
    SCOPED_TRACE(k.caso);
    {
      TPedidoCliente pedido;
      Cabecera(pedido, 1);
      LineaDeVino(pedido, 10);
      pedido.SetNumero(k.numero);
      EnTransaccion([&](db::Statement& st, db::Query&) { ASSERT_EQ(pedido.Save(st), 1); });
    }
    auto a = Leer<TPedidoCliente>(k.numero);
    auto b = Leer<TPedidoCliente>(k.numero);
    b->Lineas[0]->Articulo->Proveedor->PROVEEDOR_ = "P1";
    {
      auto otra = tdb.AttachAgain();
      db::Transaction tr2(*otra);
      db::Query q2(tr2);
      db::Statement st2(tr2);
      TPedidoCompra compra;
      ASSERT_EQ(compra.ComprarLinea(b->Lineas[0].get(), q2, st2, 4), 1);
      compra.SaveOrUpdate(st2);
      tr2.Commit();
    }
    TPedidoCliente& copia = k.compradora ? *b : *a;
    copia.SetObservaciones("Llamar antes");
    copia.SetModificado(true);
    EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(copia.Update(st), 1); });
    const std::string cabecera =
        "FROM SALIDAALMACEN WHERE TIPO_=9 AND SERIE_=1 AND NUMEROSALIDA_=" + std::to_string(k.numero);
    const std::string linea =
        "FROM LINEASALIDA WHERE TIPO_=9 AND SERIE_=1 AND NUM_LIN=0 AND NUMERO_=" + std::to_string(k.numero);
    EXPECT_EQ(Cuenta("SELECT COMPRADO " + linea), 1);
    EXPECT_DOUBLE_EQ(Numero("SELECT CANT_COMPRADA " + linea), 4);
    EXPECT_EQ(Cuenta("SELECT COMPRADO " + cabecera), 1);
    EXPECT_EQ(Texto("SELECT OBSERVACIONES " + cabecera), "Llamar antes");
    EXPECT_EQ(copia.Lineas[0]->COMPRADO, 1);
    EXPECT_DOUBLE_EQ(copia.Lineas[0]->CANT_COMPRADA, 4);
    EXPECT_EQ(copia.GetComprado(), 1);
    EXPECT_TRUE(avisos.texts().empty());
  }
}

// Session A holds quotation 7 as loaded; session B, on a connection of its own, orders 3 more of
// its first line and commits; A stores its copy with a new remark: the line keeps what B ordered.
TEST_F(PedidoClienteTest, StoringAStaleQuotationKeepsWhatAnotherSessionOrdered) {
  auto a = Presupuesto7();
  {
    auto otra = tdb.AttachAgain();
    db::Transaction tr2(*otra);
    db::Query q2(tr2);
    TPresupuesto b;
    b.Serie->SetSerie(1);
    b.SetNumero(7);
    ASSERT_EQ(b.Select(q2), 1);
    TPedidoCliente pedido;
    ASSERT_EQ(pedido.ServirLinea(b.Lineas[0].get(), q2, 3), 1);
    db::Statement st2(tr2);
    pedido.SaveOrUpdate(st2);
    tr2.Commit();
  }
  ASSERT_DOUBLE_EQ(Pedida(0), 7);
  a->SetObservaciones("Revisada");
  a->SetModificado(true);
  EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(a->Update(st), 1); });
  EXPECT_EQ(Texto("SELECT OBSERVACIONES FROM SALIDAALMACEN WHERE TIPO_=8 AND NUMEROSALIDA_=7"), "Revisada");
  EXPECT_DOUBLE_EQ(Pedida(0), 7);
  EXPECT_DOUBLE_EQ(a->Lineas[0]->CANT_PEDIDA, 7);
}

TEST_F(PedidoClienteTest, AnAdvanceAboveTheTotalIsRefusedAndNothingIsWritten) {
  ComprobarAnticipoPedido<TPedidoCliente>([](TPedidoCliente& p) { Cabecera(p, 1); });
}

TEST_F(PedidoClienteTest, PendingAmountByHowFarTheOrderIsServed) { ComprobarImportePendiente<TPedidoCliente>(); }

TEST_F(PedidoClienteTest, DeletingLeavesNoRowOfTheOrderAndTheQuotationAsOrdered) {
  auto presupuesto = Presupuesto7();
  TPedidoCliente pedido;
  EnTransaccion([&](db::Statement& st, db::Query& q) {
    ASSERT_EQ(pedido.CrearDesdeDocumento(*presupuesto, q), 1);
    pedido.SaveOrUpdate(st);
    presupuesto->SaveOrUpdate(st);
  });
  // A purchase-order line bought for the order's first line, and one of another order.
  tdb.Exec(
      "INSERT INTO REFERENCIASENTRADA (TIPO_, SERIE_, NUMERO_, NUM_LIN, ES, TIPO_REF, SERIE_REF, NUMERO_REF, "
      "NUM_LIN_REF, ES_REF) VALUES (9, 1, 3, 0, 'E', 9, 1, 1, 0, 'S');"
      "INSERT INTO REFERENCIASENTRADA (TIPO_, SERIE_, NUMERO_, NUM_LIN, ES, TIPO_REF, SERIE_REF, NUMERO_REF, "
      "NUM_LIN_REF, ES_REF) VALUES (9, 1, 3, 1, 'E', 9, 1, 2, 0, 'S');");
  ASSERT_DOUBLE_EQ(Pedida(0), 10);

  auto leido = Leer<TPedidoCliente>(1);
  EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(leido->Delete(st), 1); });
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM SALIDAALMACEN WHERE TIPO_=9"), 0);
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM LINEASALIDA WHERE TIPO_=9"), 0);
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM REFERENCIASSALIDA"), 0);
  EXPECT_EQ(Cuenta("SELECT NUMERO_REF FROM REFERENCIASENTRADA"), 2);
  // Deleting moves no quantity back: the quotation's lines keep what they have ordered.
  EXPECT_DOUBLE_EQ(Pedida(0), 10);
  EXPECT_DOUBLE_EQ(Pedida(1), 5);
  EXPECT_EQ(Cuenta("SELECT MIN(PEDIDO) FROM LINEASALIDA WHERE TIPO_=8"), 1);
  EXPECT_TRUE(avisos.texts().empty());
}

TEST_F(PedidoClienteTest, UpdatingTheOrderedQuantitiesLeavesTheQuotationAsOrdered) {
  auto presupuesto = Presupuesto7();
  TPedidoCliente pedido;
  EnTransaccion([&](db::Statement& st, db::Query& q) {
    ASSERT_EQ(pedido.CrearDesdeDocumento(*presupuesto, q), 1);
    pedido.SaveOrUpdate(st);
  });
  ASSERT_DOUBLE_EQ(Pedida(0), 10);
  ASSERT_DOUBLE_EQ(Pedida(1), 5);
  auto cambiar = [&](double cantidad) {
    pedido.Lineas[0]->CANTIDAD = cantidad;
    pedido.Lineas[0]->CANT_PEDIDA = cantidad;
    pedido.SetModificado(true);
    int filas = -1;
    EnTransaccion([&](db::Statement& st, db::Query&) { filas = pedido.Update(st); });
    return filas;
  };
  // 6 ordered become 2, then 9 (more than the quotation line holds): the order stores each,
  // the quotation line keeps what it had ordered.
  for (double cantidad : {2.0, 9.0}) {
    SCOPED_TRACE(cantidad);
    EXPECT_EQ(cambiar(cantidad), 1);
    EXPECT_FALSE(pedido.GetModificado());
    EXPECT_DOUBLE_EQ(Valor("SELECT CANT_PEDIDA FROM LINEASALIDA WHERE TIPO_=9 AND NUM_LIN=0").ToDouble(), cantidad);
    EXPECT_DOUBLE_EQ(Pedida(0), 10);
    EXPECT_EQ(Cuenta("SELECT PEDIDO FROM LINEASALIDA WHERE TIPO_=8 AND NUM_LIN=0"), 0);  // as the quotation stored it
  }
  EXPECT_TRUE(avisos.texts().empty());
  // Without the second line, which was also bought through purchase order 3: the second line's
  // links go on both sides, the first's stay; the quotation lines keep what they had ordered.
  tdb.Exec(
      "INSERT INTO REFERENCIASENTRADA (TIPO_, SERIE_, NUMERO_, NUM_LIN, ES, TIPO_REF, SERIE_REF, NUMERO_REF, "
      "NUM_LIN_REF, ES_REF) VALUES (9, 1, 3, 0, 'E', 9, 1, 1, 1, 'S');"
      "INSERT INTO REFERENCIASSALIDA (TIPO_, SERIE_, NUMERO_, NUM_LIN, ES, TIPO_REF, SERIE_REF, NUMERO_REF, "
      "NUM_LIN_REF, ES_REF) VALUES (9, 1, 1, 1, 'S', 9, 1, 3, 0, 'E');");
  pedido.Lineas.pop_back();
  EXPECT_EQ(cambiar(6), 1);
  EXPECT_DOUBLE_EQ(Pedida(0), 10);
  EXPECT_DOUBLE_EQ(Pedida(1), 5);
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM REFERENCIASSALIDA WHERE (TIPO_=9 AND NUM_LIN=1) OR (TIPO_REF=9 AND "
                   "NUM_LIN_REF=1)"),
            0);
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM REFERENCIASENTRADA"), 0);
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM REFERENCIASSALIDA WHERE (TIPO_=9 AND NUM_LIN=0) OR (TIPO_REF=9 AND "
                   "NUM_LIN_REF=0)"),
            2);
}

TEST_F(PedidoClienteTest, ASaveRefusedByTheNoteStaysNewAndWritesNothing) {
  TPedidoCliente pedido;
  Cabecera(pedido, 1, 9);  // a series without row
  LineaDeVino(pedido, 2);
  EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(pedido.Save(st), 0); });
  EXPECT_TRUE(pedido.GetNuevo());
  EXPECT_EQ(avisos.texts(), std::vector<std::string>{"Save - Pedido de Venta: \n\n¡La serie indicada no existe!"});
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM SALIDAALMACEN WHERE TIPO_=9"), 0);
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM LINEASALIDA WHERE TIPO_=9"), 0);
}

TEST_F(PedidoClienteTest, ARefusedUpdateStaysUnsavedAndWritesNothingOfItsOwn) {
  TPedidoCliente pedido;
  Cabecera(pedido, 1);
  pedido.SetNumero(60);
  LineaDeVino(pedido, 2);
  EnTransaccion([&](db::Statement& st, db::Query&) { ASSERT_EQ(pedido.Save(st), 1); });
  pedido.Cliente->SetCodigo(0);  // neither customer nor prospect
  pedido.SetEstadoPedido(5);
  pedido.Lineas[0]->CANT_SERVIDA = 2;
  pedido.SetModificado(true);
  EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(pedido.Update(st), 0); });
  EXPECT_TRUE(pedido.GetModificado());
  EXPECT_EQ(avisos.texts(), std::vector<std::string>{"Update - Pedido de Venta: \n\n¡Indique un cliente/posible cliente!"});
  const std::string fila = "FROM SALIDAALMACEN WHERE TIPO_=9 AND SERIE_=1 AND NUMEROSALIDA_=60";
  EXPECT_EQ(Cuenta("SELECT CLIENTE_ " + fila), 1);
  EXPECT_EQ(Cuenta("SELECT ESTADOPEDIDO " + fila), 0);
  EXPECT_EQ(Cuenta("SELECT SERVIDO " + fila), 0);
}

// Two tills order 6 bottles each of the same quotation line at the same moment, into two orders:
// the second waits for the first to end instead of failing, and the line's stored ordered
// quantity counts both.
TEST_F(PedidoClienteTest, TwoConnectionsOrderingOneLineBothCount) {
  auto presupuestoA = Presupuesto7();
  auto presupuestoB = Presupuesto7();
  db::Transaction tr1(tdb.database());
  db::Query q1(tr1);
  TPedidoCliente pedidoA;
  ASSERT_EQ(pedidoA.ServirLinea(presupuestoA->Lineas[0].get(), q1, 6), 1);

  int resultadoB = -1;
  const OtraConexion b = MientrasOtraConexion(tr1, [&](db::Query& q2) {
    TPedidoCliente pedidoB;  // an order of the same customer that holds a line already
    Cabecera(pedidoB, 1);
    pedidoB.SetNumero(2);
    LineaDeVino(pedidoB, 1);
    resultadoB = pedidoB.ServirLinea(presupuestoB->Lineas[0].get(), q2, 6);
  });
  EXPECT_EQ(b.fallo, "");
  EXPECT_EQ(resultadoB, 1);
  EXPECT_DOUBLE_EQ(Pedida(0), 16);
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM REFERENCIASSALIDA WHERE TIPO_=9"), 2);
}

// Two tills serve, at the same moment, orders of two series made out to two prospects: each
// prospect becomes a customer of its own code, the second waiting for the first to end instead of
// taking its code.
TEST_F(PedidoClienteTest, TwoConnectionsPromotingProspectsNeverShareACode) {
  for (int posible : {3, 4}) {
    TPedidoCliente pedido;
    Cabecera(pedido, 0, posible - 2);
    pedido.PosibleCliente->SetCodigo(posible);
    pedido.SetNumero(70 + posible);
    LineaDeVino(pedido, 5);
    EnTransaccion([&](db::Statement& st, db::Query&) { ASSERT_EQ(pedido.Save(st), 1); });
  }
  auto pedidoA = Leer<TPedidoCliente>(73);
  auto pedidoB = Leer<TPedidoCliente>(74, 2);
  ASSERT_EQ(pedidoA->PosibleCliente->NOMBRE, "Hotel Sol");

  db::Transaction tr1(tdb.database());
  db::Query q1(tr1);
  TAlbaranVenta notaA;
  ASSERT_EQ(notaA.ServirLinea(pedidoA->Lineas[0].get(), q1, 1), 1);
  EXPECT_EQ(notaA.Cliente->CLIENTE_, 3);

  int codigoB = 0;
  const OtraConexion b = MientrasOtraConexion(tr1, [&](db::Query& q2) {
    TAlbaranVenta notaB;
    if (notaB.ServirLinea(pedidoB->Lineas[0].get(), q2, 1) == 1) codigoB = notaB.Cliente->CLIENTE_;
  });
  EXPECT_EQ(b.fallo, "");
  EXPECT_EQ(codigoB, 4);
  EXPECT_EQ(Valor("SELECT NOMBRE FROM CLIENTE WHERE CLIENTE_=3").ToString(), "Hotel Sol");
  EXPECT_EQ(Valor("SELECT NOMBRE FROM CLIENTE WHERE CLIENTE_=4").ToString(), "Pension Mar");
  EXPECT_EQ(Cuenta("SELECT CLIENTE_ FROM POSIBLECLIENTE WHERE POSIBLECLIENTE_=3"), 3);
  EXPECT_EQ(Cuenta("SELECT CLIENTE_ FROM POSIBLECLIENTE WHERE POSIBLECLIENTE_=4"), 4);
  EXPECT_EQ(avisos.texts(), std::vector<std::string>{"El posible cliente Hotel Sol\nha sido traspasado a la tabla "
                                                     "clientes \ncon código '3'"});
  EXPECT_EQ(b.avisos, std::vector<std::string>{"El posible cliente Pension Mar\nha sido traspasado a la tabla "
                                              "clientes \ncon código '4'"});
}

}  // namespace
