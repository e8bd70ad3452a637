// What the tests of orders and quotations of both sides share on top of the stock-document
// fixture: documents read back whole, a second connection, and the test bodies orders of both
// sides run alike.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/query.h"
#include "platform/picture.h"
#include "platform/variant.h"
#include "stock/documento_almacen_bd.h"
#include "stock_documents/documento_almacen.h"
#include "stock_documents/linea_almacen.h"
#include "support/recording_notifier.h"
#include "tills/serie.h"

namespace pruebas_almacen {

// The database fixture of the stock-document tests with what the tests of orders and quotations
// of both sides add to it.
class DocumentosAlmacenTest : public ::DocumentoAlmacenBd {
 protected:
  // The stored document of the class, series and number, loaded whole.
  template <class T>
  std::unique_ptr<T> Leer(int numero, int serie = 1) {
    auto d = std::make_unique<T>();
    d->Serie->SetSerie(serie);
    d->SetNumero(numero);
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    EXPECT_EQ(d->Select(q), 1);
    return d;
  }

  // Adds to `d` a line of `cantidad` bottles of the house wine at 5; the line.
  static TLineaAlmacen& LineaDeVino(TDocumentoAlmacen& d, double cantidad) {
    auto l = std::make_unique<TLineaAlmacen>();
    l->SetPropietario(&d);
    l->Articulo->articulo_ = "VINO";
    l->CONCEPTO = "Vino";
    l->CANTIDAD = cantidad;
    l->PRECIO = 5;
    d.Lineas.push_back(std::move(l));
    return *d.Lineas.back();
  }

  // What a second connection did: the text of its failure ("" when none) and its messages.
  struct OtraConexion {
    std::string fallo;
    std::vector<std::string> avisos;
  };
  // Runs `segunda` on a second connection, on a thread of its own, while the caller's
  // transaction `primera` is still open; ends `primera` with a commit after a moment and waits
  // for the second, whose transaction is committed when `segunda` returns.
  OtraConexion MientrasOtraConexion(db::Transaction& primera, const std::function<void(db::Query&)>& segunda) {
    auto otra = tdb.AttachAgain();
    OtraConexion resultado;
    std::thread hilo([&] {
      testing_support::RecordingNotifier avisosSegunda;
      try {
        db::Transaction tr2(*otra);
        db::Query q2(tr2);
        segunda(q2);
        tr2.Commit();
      } catch (const std::exception& e) {
        resultado.fallo = e.what();
      }
      resultado.avisos = avisosSegunda.texts();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    primera.Commit();
    hilo.join();
    return resultado;
  }

  // ---- what orders of both sides are tested for alike ----
  // Ordering `linea` (10 units, 4 ordered already: 6 to order) step by step into `pedido` with
  // `pedir`: a quantity not above 0 is refused and fills no header; any other is taken whole,
  // also beyond what the line has still to order, and the stored ordered quantity
  // (`pedidaGuardada`) grows by it.
  template <class TPedido>
  void ComprobarCantidadPedida(TPedido& pedido, TLineaAlmacen& linea,
                               const std::function<int(TPedido&, TLineaAlmacen*, db::Query&, double)>& pedir,
                               const std::function<double()>& pedidaGuardada) {
    struct {
      double cantidad;
      int resultado;
      double pedida;
    } pasos[] = {{0, 0, 4}, {-1, 0, 4}, {3, 1, 7}, {7, 1, 14}};
    for (const auto& k : pasos) {
      SCOPED_TRACE(k.cantidad);
      EnTransaccion([&](db::Statement&, db::Query& q) { EXPECT_EQ(pedir(pedido, &linea, q, k.cantidad), k.resultado); });
      EXPECT_DOUBLE_EQ(pedidaGuardada(), k.pedida);
      if (k.pedida == 4) {
        EXPECT_EQ(pedido.GetNumero(), 0);
      }
    }
    ASSERT_EQ(pedido.Lineas.size(), 2u);
    EXPECT_DOUBLE_EQ(pedido.Lineas[0]->CANTIDAD, 3);
    EXPECT_DOUBLE_EQ(pedido.Lineas[1]->CANTIDAD, 7);  // 4 more than was left
    EXPECT_DOUBLE_EQ(pedido.Lineas[1]->CANT_PEDIDA, 7);
    EXPECT_EQ(pedido.Lineas[1]->NUM_LIN_ART, 1);
    EXPECT_EQ(linea.PEDIDO, 0);  // ordering by quantity leaves the line's flag alone
    EXPECT_DOUBLE_EQ(linea.CANT_PEDIDA, 14);
  }

  // Updating an order of 4 units (held state 3) served by 2, 4 and 0: partly served stores
  // SERVIDO 2 and state 1 but keeps the held state, fully served stores and holds 1, not served
  // stores the held state and no actual date (`columnaFechaReal`, set with `fechaReal`).
  // `preparar` gives the order its header and a line of 4; `comprobar` checks what else the side
  // stores (given the row's FROM clause).
  template <class TPedido>
  void ComprobarActualizacionServida(const std::function<void(TPedido&)>& preparar, const char* columnaFechaReal,
                                     const std::function<void(TPedido&, TDateTime)>& fechaReal,
                                     const std::function<void(const std::string&)>& comprobar) {
    struct {
      const char* caso;
      double servida;  // of 4
      int servido, estadoRetenido;
    } casos[] = {
        {"partly served: stored 1, held state kept", 2, 2, 3},
        {"fully served: stored and held 1", 4, 1, 1},
        {"not served: the held state, no actual date", 0, 0, 3},
    };
    const TDateTime real = TDateTime::FromParts(2027, 1, 5, 10, 30);
    int numero = 20;
    for (const auto& k : casos) {
      SCOPED_TRACE(k.caso);
      TPedido pedido;
      preparar(pedido);
      pedido.SetNumero(++numero);
      pedido.SetEstadoPedido(3);
      EnTransaccion([&](db::Statement& st, db::Query&) { ASSERT_EQ(pedido.Save(st), 1); });
      // What the delivery notes serving the line took of it, added to its stored served quantity.
      EnTransaccion([&](db::Statement& st, db::Query&) { pedido.Lineas[0]->IncCantServida(st, k.servida); });
      fechaReal(pedido, real);
      pedido.SetModificado(true);
      EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(pedido.Update(st), 1); });
      EXPECT_FALSE(pedido.GetModificado());
      const std::string fila = std::string("FROM ") + pedido.Lado.tablaCabecera + " WHERE TIPO_=9 AND " +
                               pedido.Lado.columnaNumero + "=" + std::to_string(numero);
      EXPECT_EQ(Cuenta("SELECT SERVIDO " + fila), k.servido);
      EXPECT_EQ(Cuenta("SELECT ESTADOPEDIDO " + fila), k.servido == 0 ? 3 : 1);
      EXPECT_EQ(pedido.GetEstadoPedido(), k.estadoRetenido);
      const std::string leerFecha = std::string("SELECT ") + columnaFechaReal + " " + fila;
      if (k.servido == 0) {
        EXPECT_TRUE(Valor(leerFecha).IsNull());
      } else {
        EXPECT_EQ(Valor(leerFecha).ToDateTime(), real);
      }
      comprobar(fila);
    }
    EXPECT_TRUE(avisos.texts().empty());
  }

  // Order 30 of series 1, stored with its header and a line of 10 (`preparar`) that carries a
  // picture: session A loads it; session B, on a connection of its own, loads it too, serves the
  // line (`servir`, which leaves `servida` served and the line in state `servido`) and commits;
  // then A stores its copy with a new remark. The line keeps what B served and the state that
  // follows from it, the order reads as served that far, and the line keeps its picture.
  template <class TPedido>
  void ComprobarServidoEntreSesiones(const std::function<TLineaAlmacen&(TPedido&)>& preparar,
                                     const std::function<void(TPedido&, db::Query&)>& servir, double servida,
                                     int servido) {
    const int numero = 30;
    {
      TPedido pedido;
      preparar(pedido).Imagen = Picture(2, 2, ColorType::Rgb);
      pedido.SetNumero(numero);
      EnTransaccion([&](db::Statement& st, db::Query&) { ASSERT_EQ(pedido.Save(st), 1); });
    }
    auto a = Leer<TPedido>(numero);
    ASSERT_EQ(a->Lineas.size(), 1u);
    ASSERT_FALSE(a->Lineas[0]->Imagen.Empty()) << "the picture loads with the line";
    {
      auto otra = tdb.AttachAgain();
      db::Transaction tr2(*otra);
      db::Query q2(tr2);
      TPedido b;
      b.Serie->SetSerie(1);
      b.SetNumero(numero);
      ASSERT_EQ(b.Select(q2), 1);
      servir(b, q2);
      tr2.Commit();
    }
    a->SetObservaciones("Llamar antes");
    a->SetModificado(true);
    EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(a->Update(st), 1); });
    const std::string linea = std::string("FROM ") + a->Lado.tablaLineas + " WHERE TIPO_=9 AND SERIE_=1 AND NUMERO_=" +
                              std::to_string(numero) + " AND NUM_LIN=0";
    const std::string cabecera = std::string("FROM ") + a->Lado.tablaCabecera + " WHERE TIPO_=9 AND SERIE_=1 AND " +
                                 a->Lado.columnaNumero + "=" + std::to_string(numero);
    EXPECT_DOUBLE_EQ(Numero("SELECT CANT_SERVIDA " + linea), servida);
    EXPECT_EQ(Cuenta("SELECT SERVIDO " + linea), servido);
    EXPECT_FALSE(Valor("SELECT LSIMG " + linea).IsNull());
    EXPECT_EQ(Cuenta("SELECT SERVIDO " + cabecera), servido);
    EXPECT_EQ(Texto("SELECT OBSERVACIONES " + cabecera), "Llamar antes");
    EXPECT_DOUBLE_EQ(a->Lineas[0]->CANT_SERVIDA, servida);
    EXPECT_EQ(a->GetServido(), servido);
  }

  // An advance of 100.004 over a total of 100 is taken (both round to 100.00); one of 100.01 is
  // refused with its message alone, nothing written and the order still new. `cabecera` gives a
  // new order its series, warehouse and party.
  template <class TPedido>
  void ComprobarAnticipoPedido(const std::function<void(TPedido&)>& cabecera) {
    struct {
      double anticipo;
      int filas;
    } casos[] = {{100.004, 1}, {100.01, 0}};
    int numero = 40;
    for (const auto& k : casos) {
      SCOPED_TRACE(k.anticipo);
      avisos.Clear();
      TPedido pedido;
      cabecera(pedido);
      pedido.SetNumero(++numero);
      pedido.SetImporteTotal(100);
      pedido.SetAnticipoTotal(k.anticipo);
      EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(pedido.Save(st), k.filas); });
      EXPECT_EQ(Cuenta(std::string("SELECT COUNT(*) FROM ") + pedido.Lado.tablaCabecera + " WHERE TIPO_=9 AND " +
                       pedido.Lado.columnaNumero + "=" + std::to_string(numero)),
                k.filas);
      EXPECT_EQ(pedido.GetNuevo(), k.filas == 0);
      if (k.filas == 0) {
        ASSERT_EQ(avisos.entries().size(), 1u);
        EXPECT_EQ(avisos.entries()[0].kind, Notifier::Kind::Information);
        EXPECT_EQ(avisos.entries()[0].text, "El anticipo no puede superar el total del documento");
      } else {
        EXPECT_TRUE(avisos.texts().empty());
      }
    }
  }

  // Order 50 of series 1 has a line of 10 units with 4 served (amounts 100 + 21 + 0) and a line
  // served whole: nothing served leaves the total pending, partly served 6 × 121 ÷ 10, all
  // served nothing.
  template <class TPedido>
  void ComprobarImportePendiente() {
    TPedido pedido;
    const std::string tabla = pedido.Lado.tablaLineas;
    tdb.Exec("INSERT INTO " + tabla +
             " (TIPO_, SERIE_, NUMERO_, NUM_LIN, ARTICULO_, CANTIDAD, CANT_SERVIDA, IMPORTETOTAL, IMPORTEIVA, "
             "IMPORTERECARGO) VALUES (9, 1, 50, 0, 'VINO', 10, 4, 100, 21, 0);"
             "INSERT INTO " + tabla +
             " (TIPO_, SERIE_, NUMERO_, NUM_LIN, ARTICULO_, CANTIDAD, CANT_SERVIDA, IMPORTETOTAL, IMPORTEIVA, "
             "IMPORTERECARGO) VALUES (9, 1, 50, 1, 'VINO', 2, 2, 10, 2.1, 0);");
    pedido.Serie->SetSerie(1);
    pedido.SetNumero(50);
    pedido.SetImporteTotal(133.1);
    struct {
      int servido;
      double pendiente;
    } casos[] = {{0, 133.1}, {2, 72.6}, {1, 0}};
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    for (const auto& k : casos) {
      pedido.SetServido(k.servido);
      EXPECT_NEAR(pedido.GetImportePendiente(q), k.pendiente, 1e-9) << k.servido;
    }
  }

};

}  // namespace pruebas_almacen
