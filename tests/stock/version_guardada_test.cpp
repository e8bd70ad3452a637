// A document stored from a copy older than what is stored is refused, for every kind of note,
// order, quotation and invoice of both sides: the copy remembers the version of its header row it
// was loaded at, and a store compares it under the row's lock. Storing one copy twice is not
// stale; a copy loaded again stores as usual.
#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>
#include <rapidcheck/state.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <iterator>
#include <map>
#include <cstdlib>
#include <deque>
#include <set>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "catalogue/articulo.h"
#include "catalogue/articulo_propio.h"
#include "catalogue/iva.h"
#include "customers/cliente.h"
#include "platform/db/query.h"
#include "platform/db/row_queue.h"
#include "portfolio/numero_vencimiento.h"
#include "portfolio/vto_anticipo.h"
#include "portfolio/movimiento_cartera.h"
#include "portfolio/vencimiento_cobro.h"
#include "portfolio/vencimiento_pago.h"
#include "purchasing/proveedor.h"
#include "sales/factura_directa_venta.h"
#include "sales/factura_rectificativa.h"
#include "sales/factura_salida_almacen.h"
#include "stock/almacen.h"
#include "stock/documentos_almacen_prueba.h"
#include "stock_documents/albaran_compra.h"
#include "stock_documents/albaran_venta.h"
#include "stock_documents/factura_directa_entrada.h"
#include "stock_documents/factura_entrada_almacen.h"
#include "stock_documents/linea_almacen.h"
#include "stock_documents/pedido_cliente.h"
#include "stock_documents/pedido_compra.h"
#include "stock_documents/presupuesto.h"
#include "stock_documents/propuesta_compra.h"
#include "support/consultas.h"
#include "support/generado.h"
#include "support/hasta.h"
#include "support/recording_notifier.h"
#include "support/vencimientos_prueba.h"
#include "tills/serie.h"

namespace {

// What the user reads when a stale copy is refused.
std::string AvisoCopiaAntigua(const std::string& documento) {
  return documento + "\n\nHa sido modificado por otro usuario desde que se cargó. Vuelva a cargarlo: no se ha "
                     "guardado nada.";
}

// A shop that sells and buys wine: series 1 with every counter at 1 (invoices from 5), warehouse
// 001, customer 1, supplier P1, one payment method of one instalment at 30 days.
class VersionGuardadaTest : public pruebas_almacen::DocumentosAlmacenTest {
 public:
  using DocumentosAlmacenTest::avisos;
  using DocumentosAlmacenTest::EnTransaccion;
  using DocumentosAlmacenTest::Leer;
  using DocumentosAlmacenTest::Cuenta;
  using DocumentosAlmacenTest::Numero;
  using DocumentosAlmacenTest::Texto;
  using DocumentosAlmacenTest::tdb;
  using DocumentosAlmacenTest::MientrasOtraConexion;

 protected:
  void SetUp() override {
    tdb.Exec(
        "INSERT INTO SERIE (SERIE_, DESCRIPCION, SIGUIENTEFACTURA, INIFACTURAVENTA, SIGFACTURACOMPRA, "
        "INIFACTURACOMPRA, SIGALBARANVENTA, SIGALBARANCOMPRA, INIALBARANCOMPRA, SIGPEDIDOVENTA, SIGPEDIDOCOMPRA, "
        "SIGPRESUPUESTOVENTA, SIGPRESUPUESTOCOMPRA) VALUES (1, 'Tienda', 5, 1, 5, 1, 1, 1, 1, 1, 1, 1, 1);"
        "INSERT INTO ALMACEN (ALMACEN_, NOMBRE) VALUES ('001', 'Bodega');"
        "INSERT INTO CLIENTE (CLIENTE_, NOMBRE, DEBE, HABER, SALDO) VALUES (1, 'Bar Central', 0, 0, 0);"
        "INSERT INTO PROVEEDOR (PROVEEDOR_, NOMBRE, DEBE, HABER, SALDO) VALUES ('P1', 'Bodegas Norte', 0, 0, 0);"
        "INSERT INTO ARTICULO (ARTICULO_, NOMBRE) VALUES ('VINO', 'Vino');"
        "INSERT INTO FORMAPAGO (FORMAPAGO_, DESCRIPCION, NVENCIMIENTOS, TIPOIMPORTES, VTOS_AL_FRA, DIA1) "
        "VALUES (1, 'Giro', 1, 'I', 'A', 30);");
  }

 public:
  // A new document of the exit side in series 1 for customer 1, with a line of `cantidad` wine.
  static void Venta(TSalidaAlmacen& d, double cantidad = 10) {
    d.Serie->SetSerie(1);
    d.Almacen->ALMACEN_ = "001";
    d.Cliente->SetCodigo(1);
    d.Cliente->NOMBRE = "Bar Central";
    d.FormaPago->FORMAPAGO_ = 1;
    d.Fecha = TDateTime::FromParts(2026, 12, 1);
    LineaDeVino(d, cantidad);
  }
  // The same on the entry side, from supplier P1.
  static void Compra(TEntradaAlmacen& d, double cantidad = 10) {
    d.Serie->SetSerie(1);
    d.Almacen->ALMACEN_ = "001";
    d.Proveedor->SetCodigo("P1");
    d.Proveedor->NOMBRE = "Bodegas Norte";
    d.FormaPago->FORMAPAGO_ = 1;
    d.Fecha = TDateTime::FromParts(2026, 12, 1);
    LineaDeVino(d, cantidad);
  }
};

// One kind of document as the table drives it.
struct Clase {
  const char* nombre;
  // A new document of the kind, stored in the caller's transaction.
  std::function<std::unique_ptr<TDocumento>(db::Statement&, db::Query&)> guardar;
  // A fresh copy of the stored document `d`, loaded whole in the caller's transaction.
  std::function<std::unique_ptr<TDocumento>(const TDocumento& d, db::Query&)> cargar;
  // Sets the remark the test stores and the query that reads it back.
  std::function<void(TDocumento&, const std::string&)> anotar;
  std::function<std::string(const TDocumento&)> leer;
};

// The kinds stored in the stock tables: notes, orders and quotations of both sides.
template <class T, void (*Cabecera)(std::conditional_t<std::is_base_of_v<TSalidaAlmacen, T>, TSalidaAlmacen,
                                                          TEntradaAlmacen>&, double)>
Clase DeAlmacen(const char* nombre) {
  return Clase{
      nombre,
      [](db::Statement& st, db::Query&) -> std::unique_ptr<TDocumento> {
        auto d = std::make_unique<T>();
        Cabecera(*d, 10);
        EXPECT_GE(d->Save(st), 1);
        return d;
      },
      [](const TDocumento& guardado, db::Query& q) -> std::unique_ptr<TDocumento> {
        auto d = std::make_unique<T>();
        d->Serie->SetSerie(1);
        d->SetNumero(guardado.GetNumero());
        EXPECT_EQ(d->Select(q), 1);
        return d;
      },
      [](TDocumento& d, const std::string& texto) { static_cast<T&>(d).SetObservaciones(texto); },
      [](const TDocumento& d) {
        const auto& a = static_cast<const T&>(d);
        return std::string("SELECT OBSERVACIONES FROM ") + a.Lado.tablaCabecera + " WHERE TIPO_=" +
               std::to_string(a.GetTipo()) + " AND SERIE_=1 AND " + a.Lado.columnaNumero + "=" +
               std::to_string(a.GetNumero());
      }};
}

// An invoice over one stored note of its side, stored with its due dates.
template <class F, class N>
Clase DeFacturaSobreNota(const char* nombre, const char* tabla, const char* columnaSerie) {
  // The invoiced notes live as long as the table that made the invoices holding them.
  auto notas = std::make_shared<std::vector<std::unique_ptr<N>>>();
  return Clase{
      nombre,
      [notas](db::Statement& st, db::Query& q) -> std::unique_ptr<TDocumento> {
        auto& nota = notas->emplace_back(std::make_unique<N>());
        if constexpr (std::is_base_of_v<TSalidaAlmacen, N>)
          VersionGuardadaTest::Venta(*nota);
        else
          VersionGuardadaTest::Compra(*nota);
        EXPECT_EQ(nota->Save(st), 1);
        auto f = std::make_unique<F>();
        f->Serie->SERIE_ = 1;
        f->Serie->Select(q);
        if constexpr (std::is_same_v<F, TFacturaSalidaAlmacen>) {
          EXPECT_TRUE(f->AddAlbaran(nota.get(), nullptr, nullptr));
          f->GetPrimerNumeroLibre(q);
          f->SetFechaCierre(TDateTime::FromParts(2026, 12, 10));
        } else {
          EXPECT_TRUE(f->AddAlbaran(nota.get(), &q));
          f->Numero = 5;
          f->SetFecha(TDateTime::FromParts(2026, 12, 10));
        }
        f->CalcTotales(q);
        f->CalcVencimientos(q, true);
        EXPECT_EQ(f->Save(st), 1);
        return f;
      },
      [](const TDocumento& guardado, db::Query& q) -> std::unique_ptr<TDocumento> {
        auto f = std::make_unique<F>();
        f->Serie->SERIE_ = 1;
        f->Numero = guardado.GetNumero();
        EXPECT_EQ(f->Select(q), 1);
        return f;
      },
      [](TDocumento& d, const std::string& texto) { static_cast<F&>(d).SetObservaciones(texto); },
      [tabla, columnaSerie](const TDocumento& d) {
        return std::string("SELECT OBSERVACIONES FROM ") + tabla + " WHERE " + columnaSerie + "=1 AND FACTURA_=" +
               std::to_string(d.GetNumero());
      }};
}

// A rectifying invoice of customer 1 over invoice 12, stored without due dates.
Clase DeRectificativa() {
  auto leer = [](const TDocumento& d) {
    return "SELECT OBSERVACIONES FROM FACTURA WHERE SERIE_=1 AND FACTURA_=" + std::to_string(d.GetNumero());
  };
  return Clase{
      "rectifying invoice",
      [](db::Statement& st, db::Query&) -> std::unique_ptr<TDocumento> {
        testing_support::Ejecutar(st.transaction(),
                                  "INSERT INTO FACTURA (SERIE_, FACTURA_, TIPO_FACTURA, COBRADO) VALUES (1, 12, 2, 'S')");
        auto r = std::make_unique<TFacturaSalidaRectificativa>();
        r->Serie->SERIE_ = 1;
        r->Cliente.SetCodigo(1);
        r->Numero = 20;
        r->FacturaRectificada = std::make_unique<TFacturaSalidaAlmacen>();
        r->FacturaRectificada->Serie->SERIE_ = 1;
        r->FacturaRectificada->Numero = 12;
        EXPECT_EQ(r->Save(st), 1);
        return r;
      },
      [](const TDocumento& guardado, db::Query& q) -> std::unique_ptr<TDocumento> {
        auto r = std::make_unique<TFacturaSalidaRectificativa>();
        r->Serie->SERIE_ = 1;
        r->Numero = guardado.GetNumero();
        EXPECT_EQ(r->Select(q), 1);
        return r;
      },
      [](TDocumento& d, const std::string& texto) { static_cast<TFacturaSalidaRectificativa&>(d).SetObservaciones(texto); },
      leer};
}

// A direct invoice: its note and its invoice stored in one step; the remark is the note's.
template <class D>
Clase DeFacturaDirecta(const char* nombre) {
  return Clase{
      nombre,
      [](db::Statement& st, db::Query& q) -> std::unique_ptr<TDocumento> {
        auto d = std::make_unique<D>();
        if constexpr (std::is_same_v<D, TFacturaDirectaSalida>)
          VersionGuardadaTest::Venta(*d->Albaran, 2);
        else
          VersionGuardadaTest::Compra(*d->Albaran, 2);
        d->CalcTotales(q);
        EXPECT_EQ(d->Save(st), 1);
        return d;
      },
      [](const TDocumento& guardado, db::Query& q) -> std::unique_ptr<TDocumento> {
        const auto& g = static_cast<const D&>(guardado);
        auto d = std::make_unique<D>();
        d->Serie->SERIE_ = 1;
        d->Numero = g.Numero;
        d->Albaran->Serie->SERIE_ = 1;
        d->Albaran->Numero = g.Albaran->Numero;
        d->Factura->Serie->SERIE_ = 1;
        d->Factura->Numero = g.Numero;
        EXPECT_EQ(d->Select(q), 1);
        return d;
      },
      [](TDocumento& d, const std::string& texto) { static_cast<D&>(d).Albaran->SetObservaciones(texto); },
      [](const TDocumento& d) {
        const auto& a = *static_cast<const D&>(d).Albaran;
        return std::string("SELECT OBSERVACIONES FROM ") + a.Lado.tablaCabecera + " WHERE TIPO_=10 AND SERIE_=1 AND " +
               a.Lado.columnaNumero + "=" + std::to_string(a.GetNumero());
      }};
}

// Every kind and side: copies A and B are loaded; A is stored twice (each store passes and the
// second is not taken for stale), and again after a store of it was rolled back; B, older than
// what A stored, is refused with the warning through the notifier, 0 and nothing written; B
// loaded again stores as usual.
TEST_F(VersionGuardadaTest, AStaleCopyIsRefusedAndTheCopyThatStoredStoresAgain) {
  const Clase clases[] = {
      DeAlmacen<TAlbaranVenta, &VersionGuardadaTest::Venta>("delivery note of sale"),
      DeAlmacen<TAlbaranCompra, &VersionGuardadaTest::Compra>("delivery note of purchase"),
      DeAlmacen<TPedidoCliente, &VersionGuardadaTest::Venta>("customer order"),
      DeAlmacen<TPedidoCompra, &VersionGuardadaTest::Compra>("purchase order"),
      DeAlmacen<TPresupuesto, &VersionGuardadaTest::Venta>("sales quotation"),
      DeAlmacen<TPropuestaCompra, &VersionGuardadaTest::Compra>("purchase quotation"),
      DeFacturaSobreNota<TFacturaSalidaAlmacen, TAlbaranVenta>("sales invoice over a note", "FACTURA", "SERIE_"),
      DeFacturaSobreNota<TFacturaEntradaAlmacen, TAlbaranCompra>("purchase invoice over a note", "FACTURACOMPRA",
                                                                 "SERIEFAC_"),
      DeRectificativa(),
      DeFacturaDirecta<TFacturaDirectaSalida>("direct sales invoice"),
      DeFacturaDirecta<TFacturaDirectaEntrada>("direct purchase invoice"),
  };
  for (const Clase& c : clases) {
    SCOPED_TRACE(c.nombre);
    avisos.Clear();
    std::unique_ptr<TDocumento> guardado, a, b;
    EnTransaccion([&](db::Statement& st, db::Query& q) { guardado = c.guardar(st, q); });
    EnTransaccion([&](db::Statement&, db::Query& q) { a = c.cargar(*guardado, q); });
    EnTransaccion([&](db::Statement&, db::Query& q) { b = c.cargar(*guardado, q); });
    const std::string leer = c.leer(*guardado);

    for (const char* texto : {"primera", "segunda"}) {
      c.anotar(*a, texto);
      a->SetModificado(true);
      EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(a->Update(st), 1); });
      EXPECT_EQ(Texto(leer), texto);
    }
    EXPECT_TRUE(avisos.texts().empty());
    // A store whose transaction is rolled back afterwards (a failure after it, a lost reply)
    // leaves the row as it was and the copy still able to store it.
    c.anotar(*a, "deshecha");
    {
      db::Transaction tr(tdb.database());
      db::Statement st(tr);
      EXPECT_EQ(a->Update(st), 1);
      tr.Rollback();
    }
    EXPECT_EQ(Texto(leer), "segunda");
    c.anotar(*a, "segunda");
    a->SetModificado(true);
    EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(a->Update(st), 1); });
    EXPECT_TRUE(avisos.texts().empty());

    c.anotar(*b, "vieja");
    b->SetModificado(true);
    EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(b->Update(st), 0); });
    EXPECT_EQ(Texto(leer), "segunda");
    ASSERT_EQ(avisos.entries().size(), 1u);
    EXPECT_EQ(avisos.entries()[0].kind, Notifier::Kind::Warning);
    EXPECT_EQ(avisos.entries()[0].text, AvisoCopiaAntigua(a->GetDescripcion()));
    EXPECT_TRUE(b->GetModificado()) << "a refused copy still has its changes to store";

    avisos.Clear();
    EnTransaccion([&](db::Statement&, db::Query& q) { b = c.cargar(*guardado, q); });
    c.anotar(*b, "recargada");
    EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(b->Update(st), 1); });
    EXPECT_EQ(Texto(leer), "recargada");
    EXPECT_TRUE(avisos.texts().empty());
  }
}

// Runs `f` on a connection of its own (another session) over a copy of the stored document of
// class T, series 1 and number `numero`, loaded there, and commits.
template <class T>
void EnOtraSesion(VersionGuardadaTest& t, int numero, const std::function<void(T&, db::Statement&, db::Query&)>& f) {
  auto otra = t.tdb.AttachAgain();
  db::Transaction tr2(*otra);
  db::Query q2(tr2);
  db::Statement st2(tr2);
  T copia;
  copia.Serie->SetSerie(1);
  copia.SetNumero(numero);
  ASSERT_EQ(copia.Select(q2), 1);
  f(copia, st2, q2);
  tr2.Commit();
}

// A new delivery note or order of the side of TNota, number `numero`, with a line of 10 bottles.
template <class TNota>
void NotaDeVino(TNota& nota, int numero) {
  if constexpr (std::is_base_of_v<TSalidaAlmacen, TNota>)
    VersionGuardadaTest::Venta(nota, 10);
  else
    VersionGuardadaTest::Compra(nota, 10);
  nota.SetNumero(numero);
}

// Stores NotaDeVino in a transaction of its own.
template <class TNota>
void GuardarNotaDeVino(VersionGuardadaTest& t, int numero) {
  TNota nota;
  NotaDeVino(nota, numero);
  t.EnTransaccion([&](db::Statement& st, db::Query&) { ASSERT_EQ(nota.Save(st), 1); });
}

// A delivery note or order of either side, number `numero`, with a line of 10 and an own advance
// of 50, not stored yet.
template <class TNota, class TAnticipo>
void NotaDeVinoConAnticipo(TNota& nota, int numero) {
  NotaDeVino(nota, numero);
  auto anticipo = std::make_unique<TAnticipo>();
  anticipo->FECHA = TDateTime::FromParts(2026, 12, 1);
  anticipo->IMPORTE = 50;
  anticipo->NUMERO = 1;
  nota.Anticipos.push_back(std::move(anticipo));
}

// A stored delivery note or order of either side, number `numero`, with a line of 10 and an
// advance of 50 paid on it (its due date, origin and payment movement); the advance's due date.
template <class TNota, class TAnticipo>
int NotaConAnticipo(VersionGuardadaTest& t, int numero) {
  TNota nota;
  NotaDeVinoConAnticipo<TNota, TAnticipo>(nota, numero);
  t.EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(nota.Save(st), 1); });
  EXPECT_EQ(nota.GetNumero(), numero);
  return nota.Anticipos.at(0)->VENCIMIENTO_;
}

// Order 1 of either side carries an advance of 50. A copy of the order is loaded; then delivery
// note 1 takes 10 of the advance and is stored; then the copy is stored with a new remark. The
// note's application is the note's: it stays, once, and the note loads it.
template <class TPedido, class TNota, class TParte, class TAnticipo>
void ComprobarAplicacionDeNota(VersionGuardadaTest& t, void (*cabecera)(TParte&, double)) {
  const int vto = NotaConAnticipo<TPedido, TAnticipo>(t, 1);
  auto copia = t.template Leer<TPedido>(1);
  ASSERT_EQ(copia->Anticipos.size(), 1u);

  TNota nota;
  cabecera(nota, 2);
  nota.SetNumero(1);
  auto aplicado = std::make_unique<TAnticipo>();
  aplicado->VENCIMIENTO_ = vto;
  aplicado->SetImporteRef(10);
  aplicado->SetTipoRef(tipo_documento::Albaran);
  aplicado->SetSerieRef(1);
  aplicado->SetNumDocRef(1);
  aplicado->Documento = {true, tipo_documento::Pedido, 1, 1, ""};
  nota.AnticiposAplicados.push_back(std::move(aplicado));
  t.EnTransaccion([&](db::Statement& st, db::Query&) { ASSERT_EQ(nota.Save(st), 1); });

  copia->SetObservaciones("Llamar antes");
  copia->SetModificado(true);
  t.EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(copia->Update(st), 1); });
  const std::string aplicaciones = std::string("FROM REFERENCIASVTO WHERE TIPO_REF=10 AND SERIE_REF=1 AND "
                                               "NUMDOC_REF=1 AND ES='") +
                                   nota.Lado.letra + "' AND VENCIMIENTO_=" + std::to_string(vto);
  EXPECT_EQ(t.Cuenta("SELECT COUNT(*) " + aplicaciones), 1);
  EXPECT_DOUBLE_EQ(t.Numero("SELECT SUM(IMPORTE_REF) " + aplicaciones), 10);
  auto leida = t.template Leer<TNota>(1);
  ASSERT_EQ(leida->AnticiposAplicados.size(), 1u);
  EXPECT_DOUBLE_EQ(leida->AnticiposAplicados[0]->IMPORTE_REF, 10);
  EXPECT_TRUE(t.avisos.texts().empty());
}

TEST_F(VersionGuardadaTest, AnOrderStoredAgainLeavesTheAdvanceItsNoteTookAsTheNoteWroteIt) {
  {
    SCOPED_TRACE("sales");
    ComprobarAplicacionDeNota<TPedidoCliente, TAlbaranVenta, TSalidaAlmacen, TVtoAnticipoCobro>(*this, &Venta);
  }
  {
    SCOPED_TRACE("purchases");
    ComprobarAplicacionDeNota<TPedidoCompra, TAlbaranCompra, TEntradaAlmacen, TVtoAnticipoPago>(*this, &Compra);
  }
}

// Two connections serve into one stored delivery note from their own copies of it. Order 1 has
// a line of 10 and is served once into note N; A loads N and the order; B loads both, serves the
// order into N and stores it; then A, whose copy is older than what B stored, serves into it: the
// serve is refused with the warning, writes nothing (neither on the order nor on the note), and
// so is A's store. What the order has served is what the note holds.
template <class TPedido, class TNota, class TParte>
void ComprobarServirEnDosConexiones(VersionGuardadaTest& t, void (*cabecera)(TParte&, double),
                                    const std::function<int(TNota&, TPedido&, db::Query&)>& servir,
                                    const std::function<double()>& servidaEnPedido,
                                    const std::function<double()>& cantidadEnNotas) {
  {
    TPedido pedido;
    cabecera(pedido, 10);
    pedido.SetNumero(1);
    t.EnTransaccion([&](db::Statement& st, db::Query&) { ASSERT_EQ(pedido.Save(st), 1); });
  }
  int numeroNota = 0;
  {
    auto pedido = t.template Leer<TPedido>(1);
    TNota nota;
    t.EnTransaccion([&](db::Statement& st, db::Query& q) {
      ASSERT_EQ(servir(nota, *pedido, q), 1);
      nota.SaveOrUpdate(st);
    });
    numeroNota = nota.GetNumero();
  }
  ASSERT_GT(numeroNota, 0);
  auto a = t.template Leer<TNota>(numeroNota);
  auto pedidoA = t.template Leer<TPedido>(1);
  const size_t lineasA = a->Lineas.size();
  EnOtraSesion<TNota>(t, numeroNota, [&](TNota& b, db::Statement& st2, db::Query& q2) {
    TPedido pedidoB;
    pedidoB.Serie->SetSerie(1);
    pedidoB.SetNumero(1);
    ASSERT_EQ(pedidoB.Select(q2), 1);
    ASSERT_EQ(servir(b, pedidoB, q2), 1);
    b.SaveOrUpdate(st2);
  });
  const double servida = servidaEnPedido();
  EXPECT_DOUBLE_EQ(servida, cantidadEnNotas());

  t.avisos.Clear();
  t.EnTransaccion([&](db::Statement& st, db::Query& q) {
    EXPECT_EQ(servir(*a, *pedidoA, q), 0);
    EXPECT_EQ(a->Update(st), 0);
  });
  EXPECT_EQ(a->Lineas.size(), lineasA) << "a refused serve adds no line";
  EXPECT_DOUBLE_EQ(servidaEnPedido(), servida);
  EXPECT_DOUBLE_EQ(cantidadEnNotas(), servida);
  EXPECT_EQ(t.avisos.texts(), std::vector<std::string>(2, AvisoCopiaAntigua(a->GetDescripcion())));
}

TEST_F(VersionGuardadaTest, TwoConnectionsServingIntoOneNoteLoseNoServedLine) {
  {
    SCOPED_TRACE("sales: one line served, 2 at a time");
    ComprobarServirEnDosConexiones<TPedidoCliente, TAlbaranVenta, TSalidaAlmacen>(
        *this, &Venta,
        [](TAlbaranVenta& nota, TPedidoCliente& pedido, db::Query& q) {
          return nota.ServirLinea(pedido.Lineas.at(0).get(), q, 2);
        },
        [this] { return Numero("SELECT CANT_SERVIDA FROM LINEASALIDA WHERE TIPO_=9 AND SERIE_=1 AND NUMERO_=1"); },
        [this] { return Numero("SELECT SUM(CANTIDAD) FROM LINEASALIDA WHERE TIPO_=10"); });
  }
  {
    SCOPED_TRACE("purchases: the order received whole");
    ComprobarServirEnDosConexiones<TPedidoCompra, TAlbaranCompra, TEntradaAlmacen>(
        *this, &Compra,
        [](TAlbaranCompra& nota, TPedidoCompra& pedido, db::Query& q) {
          // The first receipt takes 4 of the 10 (from a copy whose line says 4); the rest is
          // received whole afterwards.
          db::Statement st(q.transaction());
          if (nota.Lineas.empty() && nota.GetNumero() == 0) {
            pedido.Lineas.at(0)->CANTIDAD = 4;
            const int r = nota.ServirDocumento(&pedido, q, st);
            pedido.Lineas.at(0)->CANTIDAD = 10;
            return r;
          }
          return nota.ServirDocumento(&pedido, q, st);
        },
        [this] { return Numero("SELECT CANT_SERVIDA FROM LINEAENTRADA WHERE TIPO_=9 AND SERIE_=1 AND NUMERO_=1"); },
        [this] { return Numero("SELECT SUM(CANTIDAD) FROM LINEAENTRADA WHERE TIPO_=10"); });
  }
}

// A document lines are served, ordered or bought from: stored with a line of 10 and a line of 5,
// loaded by A, then loaded by B on another connection, which removes the line of 10 (the line
// of 5 moves to number 0) and stores it. A serves, orders or buys from its own copy's line of 10:
// the copy is older than what is stored, so nothing is taken, from no line, and A is told.
struct ServirDeCopiaAntigua {
  const char* nombre;
  std::function<std::unique_ptr<TDocumentoAlmacen>()> nueva;  // the source, not stored yet
  std::function<int(TDocumentoAlmacen& fuente, db::Query&)> servir;
  const char* tablaLineas;   // of the source
  const char* cantidad;      // what the source line counts as taken
  int tipoFuente, tipoDestino;
  const char* aviso;
  const char* tablaDestino = nullptr;  // of the documents made from it, when not the source's
  int numero = 1;                      // of the source
};

TEST_F(VersionGuardadaTest, ServingFromACopyOlderThanTheStoredSourceIsRefused) {
  const ServirDeCopiaAntigua casos[] = {
      {"a sales note from a customer order",
       [] {
         auto p = std::make_unique<TPedidoCliente>();
         Venta(*p, 10);
         LineaDeVino(*p, 5);
         return std::unique_ptr<TDocumentoAlmacen>(std::move(p));
       },
       [](TDocumentoAlmacen& f, db::Query& q) { return TAlbaranVenta().ServirLinea(f.Lineas.at(0).get(), q, 3); },
       "LINEASALIDA", "CANT_SERVIDA", 9, 10, "Pedido de Venta : 0001/0000001"},
      {"a purchase note from a purchase order",
       [] {
         auto p = std::make_unique<TPedidoCompra>();
         Compra(*p, 10);
         LineaDeVino(*p, 5);
         return std::unique_ptr<TDocumentoAlmacen>(std::move(p));
       },
       [](TDocumentoAlmacen& f, db::Query& q) {
         db::Statement st(q.transaction());
         return TAlbaranCompra().ServirDocumento(&static_cast<TEntradaAlmacen&>(f), q, st);
       },
       "LINEAENTRADA", "CANT_SERVIDA", 9, 10, "Pedido de Compra : 0001/0000001"},
      {"a customer order from a sales quotation",
       [] {
         auto p = std::make_unique<TPresupuesto>();
         Venta(*p, 10);
         LineaDeVino(*p, 5);
         return std::unique_ptr<TDocumentoAlmacen>(std::move(p));
       },
       [](TDocumentoAlmacen& f, db::Query& q) { return TPedidoCliente().ServirLinea(f.Lineas.at(0).get(), q, 3); },
       "LINEASALIDA", "CANT_PEDIDA", 8, 9, "Presupuesto de Venta : 0001/0000001"},
      {"a purchase order from a customer order",
       [] {
         auto p = std::make_unique<TPedidoCliente>();
         Venta(*p, 10);
         LineaDeVino(*p, 5);
         return std::unique_ptr<TDocumentoAlmacen>(std::move(p));
       },
       [](TDocumentoAlmacen& f, db::Query& q) {
         db::Statement st(q.transaction());
         return TPedidoCompra().ComprarLinea(f.Lineas.at(0).get(), q, st, 3);
       },
       "LINEASALIDA", "CANT_COMPRADA", 9, 9, "Pedido de Venta : 0001/0000002", "LINEAENTRADA", 2},
  };
  for (const auto& k : casos) {
    SCOPED_TRACE(k.nombre);
    auto fuente = k.nueva();
    fuente->SetNumero(k.numero);
    EnTransaccion([&](db::Statement& st, db::Query&) { ASSERT_EQ(fuente->Save(st), 1); });
    auto cargar = [&](db::Query& q) {
      auto d = CrearDocumentoAlmacen(fuente->Lado, k.tipoFuente, 1, k.numero);
      EXPECT_EQ(d->Select(q), 1);
      return d;
    };
    std::unique_ptr<TDocumentoAlmacen> a;
    EnTransaccion([&](db::Statement&, db::Query& q) { a = cargar(q); });
    ASSERT_EQ(a->Lineas.size(), 2u);
    {
      auto otra = tdb.AttachAgain();
      db::Transaction tr2(*otra);
      db::Query q2(tr2);
      db::Statement st2(tr2);
      auto b = cargar(q2);
      b->Lineas.erase(b->Lineas.begin());
      b->SetModificado(true);
      ASSERT_GE(b->Update(st2), 1);
      tr2.Commit();
    }
    const std::string destino = std::string("SELECT COUNT(*) FROM ") +
                                (k.tablaDestino ? k.tablaDestino : k.tablaLineas) + " WHERE TIPO_=" +
                                std::to_string(k.tipoDestino);
    const int destinoAntes = Cuenta(destino);
    avisos.Clear();
    EnTransaccion([&](db::Statement&, db::Query& q) { EXPECT_EQ(k.servir(*a, q), 0); });
    const std::string fuenteLineas = std::string("FROM ") + k.tablaLineas + " WHERE TIPO_=" +
                                     std::to_string(k.tipoFuente) + " AND SERIE_=1 AND NUMERO_=" +
                                     std::to_string(k.numero);
    EXPECT_DOUBLE_EQ(Numero(std::string("SELECT SUM(") + k.cantidad + ") " + fuenteLineas), 0);
    EXPECT_EQ(Cuenta("SELECT COUNT(*) " + fuenteLineas), 1);
    EXPECT_EQ(Cuenta(destino), destinoAntes) << "no line taken into a new document";
    EXPECT_EQ(avisos.texts(), std::vector<std::string>{AvisoCopiaAntigua(k.aviso)});
  }
}

// Order 1 has a line of 10. A loads it; B, on another connection, serves from it into a new note,
// stores the note and, when `guardaEstado`, the order's served state (which rewrites the order's
// header; a serve alone moves only the line's row). A, whose copy knows nothing of the serve,
// lowers the line below what was served, or with `quitar` removes it: refused with the warning,
// the line and the order's served state as B left them.
template <class TPedido, class TNota, class TParte>
void ComprobarPedidoRebajadoTrasServir(VersionGuardadaTest& t, void (*cabecera)(TParte&, double),
                                       const std::function<int(TNota&, TPedido&, db::Query&)>& servir,
                                       double servida, bool guardaEstado, bool quitar = false) {
  {
    TPedido pedido;
    cabecera(pedido, 10);
    pedido.SetNumero(1);
    t.EnTransaccion([&](db::Statement& st, db::Query&) { ASSERT_EQ(pedido.Save(st), 1); });
  }
  auto a = t.template Leer<TPedido>(1);
  EnOtraSesion<TPedido>(t, 1, [&](TPedido& b, db::Statement& st2, db::Query& q2) {
    TNota nota;
    ASSERT_EQ(servir(nota, b, q2), 1);
    nota.SaveOrUpdate(st2);
    if (guardaEstado) {
      typename TNota::Lista pedidos;
      nota.LoadReferencias(st2, pedidos);
      ASSERT_EQ(nota.UpdateServido(st2, pedidos), 1);
    }
  });
  const std::string estado = std::string("SELECT SERVIDO FROM ") + a->Lado.tablaCabecera +
                             " WHERE TIPO_=9 AND SERIE_=1 AND " + a->Lado.columnaNumero + "=1";
  const int servido = t.Cuenta(estado);
  t.avisos.Clear();
  if (quitar)
    a->Lineas.clear();
  else
    a->Lineas.at(0)->CANTIDAD = 4;
  a->SetModificado(true);
  t.EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(a->Update(st), 0); });
  EXPECT_EQ(t.avisos.texts(), std::vector<std::string>{AvisoCopiaAntigua(a->GetDescripcion())});
  const std::string linea = std::string("FROM ") + a->Lado.tablaLineas + " WHERE TIPO_=9 AND SERIE_=1 AND NUMERO_=1";
  EXPECT_DOUBLE_EQ(t.Numero("SELECT CANTIDAD " + linea), 10);
  EXPECT_DOUBLE_EQ(t.Numero("SELECT CANT_SERVIDA " + linea), servida);
  EXPECT_EQ(t.Cuenta(estado), servido);
}

TEST_F(VersionGuardadaTest, AStaleOrderOrQuotationWritesNothingOverWhatWasServedOrOrderedSince) {
  for (int caso = 0; caso < 4; ++caso) {
    const bool quitar = caso >= 2, estado = caso % 2 == 0;
    SCOPED_TRACE(std::string(quitar ? "the line removed; " : "the line lowered; ") +
                 (estado ? "the serving session stored the order's served state"
                         : "the serving session left the order's header as it was"));
    tdb.Exec("DELETE FROM LINEASALIDA; DELETE FROM SALIDAALMACEN; DELETE FROM REFERENCIASSALIDA;"
             "DELETE FROM LINEAENTRADA; DELETE FROM ENTRADAALMACEN; DELETE FROM REFERENCIASENTRADA;");
    {
      SCOPED_TRACE("customer order, 6 served");
      ComprobarPedidoRebajadoTrasServir<TPedidoCliente, TAlbaranVenta, TSalidaAlmacen>(
          *this, &Venta,
          [](TAlbaranVenta& nota, TPedidoCliente& pedido, db::Query& q) {
            return nota.ServirLinea(pedido.Lineas.at(0).get(), q, 6);
          },
          6, estado, quitar);
    }
    {
      SCOPED_TRACE("purchase order, 10 received");
      ComprobarPedidoRebajadoTrasServir<TPedidoCompra, TAlbaranCompra, TEntradaAlmacen>(
          *this, &Compra,
          [](TAlbaranCompra& nota, TPedidoCompra& pedido, db::Query& q) {
            db::Statement st(q.transaction());
            return nota.ServirDocumento(&pedido, q, st);
          },
          10, estado, quitar);
    }
  }
  // Quotation `numero` with a line of 10: A loads it; B, on another connection, orders from it;
  // A stores its change: refused with the warning, the quotation as B left it.
  struct PresupuestoPedido {
    const char* caso;
    int numero;
    std::function<void(TPresupuesto& b, db::Statement&, db::Query&)> pedir;
    std::function<void(TPresupuesto& a)> cambiar;
    std::vector<std::pair<std::string, std::string>> guardado;  // FROM-less columns and what they hold
  };
  const PresupuestoPedido presupuestos[] = {
      {"ordered whole and stored as ordered; A adds a remark", 1,
       [](TPresupuesto& b, db::Statement& st, db::Query& q) {
         TPedidoCliente pedido;
         ASSERT_EQ(pedido.CrearDesdeDocumento(b, q), 1);
         pedido.SaveOrUpdate(st);
         b.SetModificado(true);
         ASSERT_EQ(b.Update(st), 1);
       },
       [](TPresupuesto& a) { a.SetObservaciones("Llamar antes"); },
       {{"SELECT PEDIDO FROM SALIDAALMACEN WHERE TIPO_=8 AND SERIE_=1 AND NUMEROSALIDA_=1", "1"},
        {"SELECT OBSERVACIONES FROM SALIDAALMACEN WHERE TIPO_=8 AND SERIE_=1 AND NUMEROSALIDA_=1", ""}}},
      {"6 of its line ordered, only the order stored (its header as it was); A lowers the line to 4", 2,
       [](TPresupuesto& b, db::Statement& st, db::Query& q) {
         TPedidoCliente pedido;
         ASSERT_EQ(pedido.ServirLinea(b.Lineas.at(0).get(), q, 6), 1);
         pedido.SaveOrUpdate(st);
       },
       [](TPresupuesto& a) { a.Lineas.at(0)->CANTIDAD = 4; },
       {{"SELECT CANTIDAD FROM LINEASALIDA WHERE TIPO_=8 AND SERIE_=1 AND NUMERO_=2", "10"},
        {"SELECT CANT_PEDIDA FROM LINEASALIDA WHERE TIPO_=8 AND SERIE_=1 AND NUMERO_=2", "6"}}},
  };
  for (const auto& k : presupuestos) {
    SCOPED_TRACE(std::string("quotation ") + k.caso);
    TPresupuesto presupuesto;
    Venta(presupuesto, 10);
    presupuesto.SetNumero(k.numero);
    EnTransaccion([&](db::Statement& st, db::Query&) { ASSERT_EQ(presupuesto.Save(st), 1); });
    auto a = Leer<TPresupuesto>(k.numero);
    EnOtraSesion<TPresupuesto>(*this, k.numero, k.pedir);
    avisos.Clear();
    k.cambiar(*a);
    a->SetModificado(true);
    EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(a->Update(st), 0); });
    EXPECT_EQ(avisos.texts(), std::vector<std::string>{AvisoCopiaAntigua(a->GetDescripcion())});
    for (const auto& [sql, valor] : k.guardado) EXPECT_EQ(Texto(sql), valor) << sql;
  }
}

// Delivery note 1 of 10 bottles is stored, not applied; the warehouse holds 100. Each step is a
// copy, what another session did since it was loaded, and the copy's stock move, store or delete
// (or a new note copied from it, stored and applied); the stock moved (out on the sales side, in
// on the purchase side) and note 1's flag are what is stored after: what the stored lines apply
// while the flag says so, nothing once the note is gone.
template <class TNota, class TParte>
void ComprobarStockDesdeCopias(VersionGuardadaTest& t, void (*cabecera)(TParte&, double)) {
  t.tdb.Exec("UPDATE OR INSERT INTO ARTALMACEN (ARTICULO_, ALMACEN_, STOCK) VALUES ('VINO', '001', 100)");
  {
    TNota nota;
    cabecera(nota, 10);
    nota.SetNumero(1);
    t.EnTransaccion([&](db::Statement& st, db::Query&) { ASSERT_EQ(nota.Save(st), 1); });
  }
  const double signo = TNota().Lado.salida ? -1 : 1;
  auto movido = [&] { return signo * (t.Numero("SELECT STOCK FROM ARTALMACEN WHERE ARTICULO_='VINO'") - 100); };
  const std::string estado = std::string("SELECT STOCK FROM ") + TNota().Lado.tablaCabecera + " WHERE TIPO_=10 AND " +
                             TNota().Lado.columnaNumero + "=1";
  struct Paso {
    const char* caso;
    std::function<void()> otraSesion;  // what another session did since the copy was loaded
    bool aplicar;                      // the copy's move: applies, or takes back
    double movido;                     // the stock moved after it
    const char* estado;                // the note's stored flag
    bool refusado;                     // the copy was told it is stale
    double lineaSinGuardar = 0;        // the quantity the copy gives its line without storing it
    double reescrita = 0;              // when above 0, the copy gives its line this quantity and
                                       // is stored instead of moving stock
    bool borrada = false;              // the copy is deleted instead of moving stock
    bool copiada = false;              // instead, a new note 2 copied from the copy is stored and
                                       // applied
    int marca = 0;                     // 1 (-1): the copy's flag is turned on (off) in memory first
  };
  auto aplicarEnOtra = [&] {
    EnOtraSesion<TNota>(t, 1, [](TNota& b, db::Statement& st, db::Query&) { b.ActualizarStock(st); });
  };
  auto rebajarEnOtra = [&] {
    EnOtraSesion<TNota>(t, 1, [](TNota& d, db::Statement& st, db::Query&) {
      d.RevertirStock(st);
      d.Lineas.at(0)->CANTIDAD = 4;
      d.SetModificado(true);
      ASSERT_EQ(d.Update(st), 1);
      d.ActualizarStock(st);
    });
  };
  const Paso pasos[] = {
      {"a copy not applied applies what another session applied since", aplicarEnOtra, true, 10, "S", true},
      {"a copy applied with 10 takes back a note another session took back, lowered to 4 and applied "
       "again",
       rebajarEnOtra, false, 4, "S", true},
      {"a current copy takes back what is stored", [] {}, false, 0, "N", false},
      {"a current copy applies what is stored, not a line it changed without storing", [] {}, true, 4, "S", false,
       1},
      {"a current copy of the applied note rewritten with 7 leaves it applied by what it stores", [] {}, true, 7,
       "S", false, 0, 7},
      {"a current copy takes back what the rewrite applied", [] {}, false, 0, "N", false},
      {"a current copy of the note not applied, its flag turned on in memory, rewritten with 5 moves nothing and "
       "leaves it not applied",
       [] {}, true, 0, "N", false, 0, 5, false, false, 1},
      {"a current copy applies the 5 stored", [] {}, true, 5, "S", false},
      {"a current copy of the applied note, its flag turned off in memory, rewritten with 6 stays applied by what "
       "it stores",
       [] {}, true, 6, "S", false, 0, 6, false, false, -1},
      {"a new note copied from the applied note is stored as not applied, then applies its own 6", [] {}, true, 12,
       "S", false, 0, 0, false, true},
      {"a current copy of the applied note deleted gives back what it applied", [] {}, true, 6, "<NULL>", false, 0,
       0, true},
  };
  for (const Paso& p : pasos) {
    SCOPED_TRACE(p.caso);
    auto copia = t.template Leer<TNota>(1);
    p.otraSesion();
    if (p.lineaSinGuardar != 0) copia->Lineas.at(0)->CANTIDAD = p.lineaSinGuardar;
    if (p.marca != 0) copia->SetStock(p.marca > 0);
    t.avisos.Clear();
    t.EnTransaccion([&](db::Statement& st, db::Query&) {
      if (p.borrada) {
        EXPECT_EQ(copia->Delete(st), 1);
      } else if (p.copiada) {
        TNota nueva;
        nueva.Assign(*copia);
        nueva.SetNumero(2);
        nueva.SetNuevo(true);
        ASSERT_EQ(nueva.Save(st), 1);
        EXPECT_FALSE(nueva.GetStock()) << "a note just stored has applied nothing";
        nueva.ActualizarStock(st);
      } else if (p.reescrita > 0) {
        copia->Lineas.at(0)->CANTIDAD = p.reescrita;
        copia->SetModificado(true);
        EXPECT_EQ(copia->Update(st), 1);
      } else if (p.aplicar) {
        copia->ActualizarStock(st);
      } else {
        copia->RevertirStock(st);
      }
    });
    EXPECT_DOUBLE_EQ(movido(), p.movido);
    EXPECT_EQ(t.Texto(estado), p.estado);
    EXPECT_EQ(t.avisos.texts(), p.refusado ? std::vector<std::string>{AvisoCopiaAntigua(copia->GetDescripcion())}
                                           : std::vector<std::string>{});
  }
}

TEST_F(VersionGuardadaTest, StockMovesByTheStoredNoteAndAStaleCopyMovesNothing) {
  {
    SCOPED_TRACE("sales note");
    ComprobarStockDesdeCopias<TAlbaranVenta, TSalidaAlmacen>(*this, &Venta);
  }
  {
    SCOPED_TRACE("purchase note");
    ComprobarStockDesdeCopias<TAlbaranCompra, TEntradaAlmacen>(*this, &Compra);
  }
}

// A source of 10 bottles (order 1 unless said) is stored; copies A and B of it are loaded. B's
// session serves, orders or buys from it into a new document, stores that document (a note is
// applied too), and commits, without storing the source (its header stays as A loaded it). A does
// the same from its own copy: refused with the warning naming the source, nothing taken twice or
// lost, no second document, the stock moved once (or not at all by an order).
struct ServirEnteroDosVeces {
  const char* nombre;
  std::function<std::unique_ptr<TDocumentoAlmacen>()> pedido;  // the source, not stored yet
  // Takes from copy `pedido` into a new document, stores it and applies it; the answer.
  std::function<int(TDocumentoAlmacen& pedido, db::Statement&, db::Query&)> servir;
  // What B's session does, when not `servir`.
  std::function<int(TDocumentoAlmacen& pedido, db::Statement&, db::Query&)> servirOtra = nullptr;
  int tipoFuente = tipo_documento::Pedido;
  const char* tomada = "CANT_SERVIDA";  // what the source line counts as taken
  double cantidad = 10;                 // stored of it after both
  const char* tablaDestino = nullptr;   // of the new documents' headers, when not the source's
  int tipoDestino = tipo_documento::Albaran;
  bool mueveStock = true;
};

// After a serve into `nota` that answered `servida`: the note stored and, with `aplicar`, applied
// when it took the lines (an order is only stored). The serve's answer.
int GuardarYAplicar(TDocumentoAlmacen& nota, int servida, db::Statement& st, bool aplicar = true) {
  if (servida == 1) {
    nota.SaveOrUpdate(st);
    if (aplicar) nota.ActualizarStock(st);
  }
  return servida;
}

// The source of a row: a new document of class T with one line of 10 bottles, filled by `llenar`.
template <class T, class Parte>
std::function<std::unique_ptr<TDocumentoAlmacen>()> Fuente(void (*llenar)(Parte&, double)) {
  return [llenar] {
    auto p = std::make_unique<T>();
    llenar(*p, 10);
    return std::unique_ptr<TDocumentoAlmacen>(std::move(p));
  };
}

// Buys `cantidad` of the customer order's first line into a new purchase order and stores it.
std::function<int(TDocumentoAlmacen&, db::Statement&, db::Query&)> Comprar(double cantidad) {
  return [cantidad](TDocumentoAlmacen& pedido, db::Statement& st, db::Query& q) {
    TPedidoCompra compra;
    return GuardarYAplicar(compra, compra.ComprarLinea(pedido.Lineas.at(0).get(), q, st, cantidad), st, false);
  };
}

// Empties the stock documents of both sides, puts the wine's stock back at 100 and stores `fuente`
// as number 1 of series 1; what loads a copy of it (of kind `tipo`) on a query's transaction.
std::function<std::unique_ptr<TDocumentoAlmacen>(db::Query&)> GuardarFuenteUno(VersionGuardadaTest& t,
                                                                              TDocumentoAlmacen& fuente, int tipo) {
  t.tdb.Exec("DELETE FROM LINEASALIDA; DELETE FROM SALIDAALMACEN; DELETE FROM REFERENCIASSALIDA;"
             "DELETE FROM LINEAENTRADA; DELETE FROM ENTRADAALMACEN; DELETE FROM REFERENCIASENTRADA;"
             "UPDATE ARTALMACEN SET STOCK=100");
  fuente.SetNumero(1);
  t.EnTransaccion([&](db::Statement& st, db::Query&) { ASSERT_EQ(fuente.Save(st), 1); });
  const LadoAlmacen& lado = fuente.Lado;
  return [&lado, tipo](db::Query& q) {
    auto d = CrearDocumentoAlmacen(lado, tipo, 1, 1);
    EXPECT_EQ(d->Select(q), 1);
    return d;
  };
}

TEST_F(VersionGuardadaTest, WhatAStaleCopyOfASourceServesOrdersOrBuysIsNotTakenTwiceNorLost) {
  tdb.Exec("INSERT INTO ARTALMACEN (ARTICULO_, ALMACEN_, STOCK) VALUES ('VINO', '001', 100)");
  const ServirEnteroDosVeces casos[] = {
      {"customer order served into a sales note",
       Fuente<TPedidoCliente>(&Venta),
       [](TDocumentoAlmacen& pedido, db::Statement& st, db::Query& q) {
         TAlbaranVenta nota;
         return GuardarYAplicar(nota, nota.ServirLinea(pedido.Lineas.at(0).get(), q, 10), st);
       }},
      {"purchase order received whole into a purchase note",
       Fuente<TPedidoCompra>(&Compra),
       [](TDocumentoAlmacen& pedido, db::Statement& st, db::Query& q) {
         TAlbaranCompra nota;
         return GuardarYAplicar(nota, nota.ServirDocumento(&static_cast<TEntradaAlmacen&>(pedido), q, st), st);
       }},
      {"sales quotation ordered whole into a customer order",
       Fuente<TPresupuesto>(&Venta),
       [](TDocumentoAlmacen& presupuesto, db::Statement& st, db::Query& q) {
         TPedidoCliente pedido;
         return GuardarYAplicar(pedido, pedido.CrearDesdeDocumento(static_cast<TPresupuesto&>(presupuesto), q), st,
                                false);
       },
       nullptr, tipo_documento::Presupuesto, "CANT_PEDIDA", 10, nullptr, tipo_documento::Pedido, false},
      {"purchase quotation ordered whole into a purchase order",
       Fuente<TPropuestaCompra>(&Compra),
       [](TDocumentoAlmacen& propuesta, db::Statement& st, db::Query& q) {
         TPedidoCompra pedido;
         return GuardarYAplicar(pedido, pedido.CrearDesdeDocumento(static_cast<TPropuestaCompra&>(propuesta), q),
                                st, false);
       },
       nullptr, tipo_documento::Presupuesto, "CANT_PEDIDA", 10, nullptr, tipo_documento::Pedido, false},
      {"customer-order line bought: B buys 4, A then 6 from its copy, which knows of nothing bought",
       [] {
         auto p = std::make_unique<TPedidoCliente>();
         Venta(*p, 10);
         p->Lineas.at(0)->Articulo->Proveedor->PROVEEDOR_ = "P1";
         return std::unique_ptr<TDocumentoAlmacen>(std::move(p));
       },
       Comprar(6), Comprar(4),
       tipo_documento::Pedido, "CANT_COMPRADA", 4, "ENTRADAALMACEN", tipo_documento::Pedido, false},
  };
  tdb.Exec("UPDATE ARTICULO SET PROVEEDOR_='P1', PRECIOCOSTE=3 WHERE ARTICULO_='VINO'");
  for (const auto& k : casos) {
    SCOPED_TRACE(k.nombre);
    auto pedido = k.pedido();
    const auto cargar = GuardarFuenteUno(*this, *pedido, k.tipoFuente);
    std::unique_ptr<TDocumentoAlmacen> a;
    EnTransaccion([&](db::Statement&, db::Query& q) { a = cargar(q); });
    avisos.Clear();
    {
      auto otra = tdb.AttachAgain();
      db::Transaction tr2(*otra);
      db::Query q2(tr2);
      db::Statement st2(tr2);
      auto b = cargar(q2);
      ASSERT_EQ((k.servirOtra ? k.servirOtra : k.servir)(*b, st2, q2), 1);
      tr2.Commit();
    }
    const LadoAlmacen& lado = pedido->Lado;
    const std::string notas = std::string("SELECT COUNT(*) FROM ") +
                              (k.tablaDestino ? k.tablaDestino : lado.tablaCabecera) +
                              " WHERE TIPO_=" + std::to_string(k.tipoDestino);
    const std::string servida = std::string("SELECT ") + k.tomada + " FROM " + lado.tablaLineas +
                                " WHERE TIPO_=" + std::to_string(k.tipoFuente) + " AND SERIE_=1 AND NUMERO_=1";
    auto movido = [&] {
      return (lado.salida ? -1 : 1) * (Numero("SELECT STOCK FROM ARTALMACEN WHERE ARTICULO_='VINO'") - 100);
    };
    const double mueve = k.mueveStock ? 10 : 0;
    ASSERT_EQ(Cuenta(notas), 1);
    ASSERT_DOUBLE_EQ(movido(), mueve);
    avisos.Clear();
    EnTransaccion([&](db::Statement& st, db::Query& q) { EXPECT_EQ(k.servir(*a, st, q), 0); });
    EXPECT_DOUBLE_EQ(Numero(servida), k.cantidad);
    EXPECT_EQ(Cuenta(notas), 1);
    EXPECT_DOUBLE_EQ(movido(), mueve);
    EXPECT_EQ(avisos.texts(), std::vector<std::string>{AvisoCopiaAntigua(a->GetDescripcion())});
  }
}

// A source of 10 bottles at 5 (order 1 of the row's kind) is stored and copied by A. B's session
// loads it, rewrites it (`reescribir`) and stores it, without committing: B holds the source's line.
// A serves, receives, orders or buys from its copy on a connection of its own and waits for that
// line; once A is waiting in the line's queue, B commits and A goes on. A's copy is then older than
// the source it reads: refused with the warning naming the source, and nothing written (no new
// document, nothing taken from the line, no stock moved): what is stored is what B stored.
struct TomarDuranteReescritura {
  const char* nombre;
  std::function<std::unique_ptr<TDocumentoAlmacen>()> fuente;  // not stored yet
  int tipoFuente;
  std::function<void(TDocumentoAlmacen&)> reescribir;  // B's edit of its copy
  std::function<int(TDocumentoAlmacen& fuente, db::Statement&, db::Query&)> tomar;
};

TEST_F(VersionGuardadaTest, ARewriteOfTheSourceCommittedWhileATakeWaitsForItsLineIsSeen) {
  const auto menos = [](TDocumentoAlmacen& d) {
    d.Lineas.at(0)->CANTIDAD = 6;
    d.Lineas.at(0)->PRECIO = 7;
  };
  const TomarDuranteReescritura casos[] = {
      {"purchase order received whole into a purchase note, rewritten to 6 at 7",
       Fuente<TPedidoCompra>(&Compra), tipo_documento::Pedido, menos,
       [](TDocumentoAlmacen& pedido, db::Statement& st, db::Query& q) {
         TAlbaranCompra nota;
         return GuardarYAplicar(nota, nota.ServirDocumento(&static_cast<TEntradaAlmacen&>(pedido), q, st), st);
       }},
      {"customer order served into a sales note, rewritten with a discount of 10 %",
       Fuente<TPedidoCliente>(&Venta), tipo_documento::Pedido, [](TDocumentoAlmacen& d) { d.PORDTO = 10; },
       [](TDocumentoAlmacen& pedido, db::Statement& st, db::Query& q) {
         TAlbaranVenta nota;
         return GuardarYAplicar(nota, nota.ServirLinea(pedido.Lineas.at(0).get(), q, 10), st);
       }},
      {"sales quotation ordered whole into a customer order, rewritten to 6 at 7",
       Fuente<TPresupuesto>(&Venta), tipo_documento::Presupuesto, menos,
       [](TDocumentoAlmacen& presupuesto, db::Statement& st, db::Query& q) {
         TPedidoCliente pedido;
         return GuardarYAplicar(pedido, pedido.CrearDesdeDocumento(static_cast<TPresupuesto&>(presupuesto), q), st,
                                false);
       }},
      {"3 of a sales quotation's line ordered into a customer order, rewritten to 6 at 7",
       Fuente<TPresupuesto>(&Venta), tipo_documento::Presupuesto, menos,
       [](TDocumentoAlmacen& presupuesto, db::Statement& st, db::Query& q) {
         TPedidoCliente pedido;
         return GuardarYAplicar(pedido, pedido.ServirLinea(presupuesto.Lineas.at(0).get(), q, 3), st, false);
       }},
      {"3 of a customer order's line bought into a purchase order, rewritten to 6 at 7",
       [] {
         auto p = std::make_unique<TPedidoCliente>();
         Venta(*p, 10);
         p->Lineas.at(0)->Articulo->Proveedor->PROVEEDOR_ = "P1";
         return std::unique_ptr<TDocumentoAlmacen>(std::move(p));
       },
       tipo_documento::Pedido, menos, Comprar(3)},
  };
  tdb.Exec("INSERT INTO ARTALMACEN (ARTICULO_, ALMACEN_, STOCK) VALUES ('VINO', '001', 100);"
           "UPDATE ARTICULO SET PROVEEDOR_='P1', PRECIOCOSTE=3 WHERE ARTICULO_='VINO'");
  // Every line of both sides with what was taken of it, every header and the stock, as `tr` reads them.
  const auto guardado = [](db::Transaction& tr) {
    std::string todo;
    for (const char* sql :
         {"SELECT LIST(TIPO_ || '/' || NUMERO_ || '/' || NUM_LIN || ':' || CANTIDAD || '@' || PRECIO || ' ' || "
          "COALESCE(CANT_SERVIDA, 0) || ' ' || COALESCE(CANT_PEDIDA, 0) || ' ' || COALESCE(CANT_COMPRADA, 0)) "
          "FROM LINEASALIDA",
          "SELECT LIST(TIPO_ || '/' || NUMERO_ || '/' || NUM_LIN || ':' || CANTIDAD || '@' || PRECIO || ' ' || "
          "COALESCE(CANT_SERVIDA, 0) || ' ' || COALESCE(CANT_PEDIDA, 0)) FROM LINEAENTRADA",
          "SELECT LIST(TIPO_ || '/' || NUMEROSALIDA_ || ':' || COALESCE(PORDTO, 0)) FROM SALIDAALMACEN",
          "SELECT LIST(TIPO_ || '/' || NUMEROENTRADA_) FROM ENTRADAALMACEN",
          "SELECT STOCK FROM ARTALMACEN WHERE ARTICULO_='VINO'"})
      todo += testing_support::FilaTexto(tr, sql) + "\n";
    return todo;
  };
  for (const auto& k : casos) {
    SCOPED_TRACE(k.nombre);
    auto fuente = k.fuente();
    const auto cargar = GuardarFuenteUno(*this, *fuente, k.tipoFuente);
    std::unique_ptr<TDocumentoAlmacen> a;
    EnTransaccion([&](db::Statement&, db::Query& q) { a = cargar(q); });

    // B's rewrite, stored and held.
    auto conexionB = tdb.AttachAgain();
    db::Transaction trB(*conexionB);
    db::Query qB(trB);
    db::Statement stB(trB);
    auto b = cargar(qB);
    k.reescribir(*b);
    b->SetModificado(true);
    ASSERT_GE(b->Update(stB), 1);
    const std::string comoB = guardado(trB);

    // A, on its own connection, waits for the line B holds.
    auto conexionA = tdb.AttachAgain();
    int tomada = -1;
    std::string fallo;
    std::vector<std::string> avisosA;
    std::thread hiloA([&] {
      testing_support::RecordingNotifier avisosHilo;
      try {
        db::Transaction trA(*conexionA);
        db::Query qA(trA);
        db::Statement stA(trA);
        tomada = k.tomar(*a, stA, qA);
        trA.Commit();
      } catch (const std::exception& e) {
        fallo = e.what();
      }
      avisosA = avisosHilo.texts();
    });
    const std::string linea = std::string(fuente->Lado.tablaLineas) + " " + std::to_string(k.tipoFuente) + " 1 1 0";
    const bool esperando = testing_support::Hasta([&] { return db::WaitingForRow(trB, linea) == 1; });
    trB.Commit();
    hiloA.join();
    ASSERT_TRUE(esperando) << "A never waited for the line B held";

    EXPECT_EQ(fallo, "");
    EXPECT_EQ(tomada, 0);
    EXPECT_EQ(avisosA, std::vector<std::string>{AvisoCopiaAntigua(a->GetDescripcion())});
    db::Transaction despues(tdb.database());
    EXPECT_EQ(guardado(despues), comoB);
  }
}

// Two devices store their copies of one delivery note at the same moment: the second waits for
// the first's lock, and once the first commits it is older than what is stored and is refused.
TEST_F(VersionGuardadaTest, TwoCopiesStoredAtOnceTheSecondWaitsAndIsRefused) {
  TAlbaranVenta nota;
  Venta(nota);
  EnTransaccion([&](db::Statement& st, db::Query&) { ASSERT_EQ(nota.Save(st), 1); });
  auto a = Leer<TAlbaranVenta>(nota.GetNumero());
  auto b = Leer<TAlbaranVenta>(nota.GetNumero());
  a->SetObservaciones("primera");
  b->SetObservaciones("segunda");
  db::Transaction primera(tdb.database());
  db::Statement st(primera);
  ASSERT_EQ(a->Update(st), 1);
  int filas = -1;
  const auto segunda = MientrasOtraConexion(primera, [&](db::Query& q) {
    db::Statement st2(q.transaction());
    filas = b->Update(st2);
  });
  EXPECT_EQ(segunda.fallo, "");
  EXPECT_EQ(filas, 0);
  EXPECT_EQ(segunda.avisos, std::vector<std::string>{AvisoCopiaAntigua(b->GetDescripcion())});
  EXPECT_EQ(Texto("SELECT OBSERVACIONES FROM SALIDAALMACEN WHERE TIPO_=10 AND NUMEROSALIDA_=" +
                  std::to_string(nota.GetNumero())),
            "primera");
}

// A store that is refused or fails writes nothing, its lock included: copies A and B of one note
// are loaded; A's store is refused (its warehouse does not exist) and its transaction committed;
// B, which nothing stored since it was loaded, still stores; A, put right, is then the stale one.
TEST_F(VersionGuardadaTest, ARefusedStoreLeavesOtherCopiesCurrent) {
  for (bool salida : {true, false}) {
    SCOPED_TRACE(salida ? "sales note" : "purchase note");
    std::unique_ptr<TDocumentoAlmacen> nota;
    if (salida) {
      auto n = std::make_unique<TAlbaranVenta>();
      Venta(*n);
      nota = std::move(n);
    } else {
      auto n = std::make_unique<TAlbaranCompra>();
      Compra(*n);
      nota = std::move(n);
    }
    EnTransaccion([&](db::Statement& st, db::Query&) { ASSERT_EQ(nota->Save(st), 1); });
    auto cargar = [&] {
      std::unique_ptr<TDocumentoAlmacen> d;
      EnTransaccion([&](db::Statement&, db::Query& q) {
        d = CrearDocumentoAlmacen(nota->Lado, tipo_documento::Albaran, 1, nota->GetNumero());
        EXPECT_EQ(d->Select(q), 1);
      });
      return d;
    };
    auto a = cargar();
    auto b = cargar();
    avisos.Clear();
    a->Almacen->ALMACEN_ = "999";
    a->SetModificado(true);
    EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(a->Update(st), 0); });
    ASSERT_EQ(avisos.texts().size(), 1u);
    b->SetObservaciones("de B");
    b->SetModificado(true);
    EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(b->Update(st), 1); });
    EXPECT_EQ(Texto(std::string("SELECT OBSERVACIONES FROM ") + nota->Lado.tablaCabecera + " WHERE TIPO_=10 AND " +
                    nota->Lado.columnaNumero + "=" + std::to_string(nota->GetNumero())),
              "de B");
    avisos.Clear();
    a->Almacen->ALMACEN_ = "001";
    EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(a->Update(st), 0); });
    EXPECT_EQ(avisos.texts(), std::vector<std::string>{AvisoCopiaAntigua(a->GetDescripcion())});
  }
}

// ---- the rows a document's store writes beside its header ----

// An invoice of the side of `nota` over a copy of it, numbered `numero`, drawing `anticipo` of
// the note's advance; stored in the caller's transaction. The note is expected to be taken, unless
// `puedeNegarse` (a copy the invoice may refuse: already invoiced, or gone): then 0.
template <class TFactura, class TNota>
int FacturarNota(TNota& nota, int numero, db::Statement& st, db::Query& q, double anticipo = 50,
                 bool puedeNegarse = false) {
  TFactura f;
  f.Serie->SERIE_ = 1;
  f.Serie->Select(q);
  // The note's payment method whole and its amounts: they make the invoice's due dates.
  nota.FormaPago->Select(q);
  nota.CalcTotales(q);
  if constexpr (std::is_same_v<TFactura, TFacturaSalidaAlmacen>) {
    const bool tomada = f.AddAlbaran(&nota, nullptr, nullptr);
    if (!tomada && puedeNegarse) return 0;
    EXPECT_TRUE(tomada);
    f.Numero = numero;
    f.SetFechaCierre(TDateTime::FromParts(2026, 12, 10));
  } else {
    const bool tomada = f.AddAlbaran(&nota, &q);
    if (!tomada && puedeNegarse) return 0;
    EXPECT_TRUE(tomada);
    f.Numero = numero;
    f.SetFecha(TDateTime::FromParts(2026, 12, 10));
  }
  f.SetAnticipoTotal(anticipo);
  f.CalcTotales(q);
  f.CalcVencimientos(q, true);
  return f.Save(st);
}

// One write a document makes on the strength of its copy, as the table drives it: what is
// stored first and the copy loaded; another session's write, committed (on a connection of its
// own, or in the very transaction of the copy's write); then the copy's write, refused with the
// warning naming the stale copy, 0 and nothing written: what `estado` reads is as the other
// session left it.
struct EscrituraDeCopia {
  std::function<int(db::Statement&, db::Query&)> escribir;
  std::string aviso;  // the stale copy the refusal's warning names
  // The refusal's whole text instead, for a current copy refused by what is stored (an advance
  // that carries a payment or that an invoice drew on).
  std::string rechazo = {};
};
struct PuertaGuardada {
  const char* nombre;
  std::function<EscrituraDeCopia(VersionGuardadaTest&)> copia;
  std::function<void(db::Statement&, db::Query&)> otraSesion;
  std::vector<std::string> estado;  // queries of what is stored
  bool mismaTransaccion = false;
};

// A note's advance booked on by another session: a refund of 20 (movement 3) and the due date
// remitted; the party's account takes the refund.
void ReembolsarAnticipo(db::Statement& st, int vencimiento, const char* parte) {
  const std::string v = std::to_string(vencimiento);
  testing_support::Ejecutar(st.transaction(),
                            "INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, FECHA, CONCEPTO, HABER) "
                            "VALUES (" + v + ", 3, 'C', '2026-12-05', 'Devolución anticipo', 20)");
  testing_support::Ejecutar(st.transaction(), "UPDATE VENCIMIENTO SET REMESADO='S' WHERE VENCIMIENTO_=" + v);
  testing_support::Ejecutar(st.transaction(), std::string(parte) + " SET HABER=HABER+20, SALDO=SALDO-20");
}

// The advance's movements and remittance mark, one text.
std::string EstadoAnticipo(const char* tablaAnticipos, const char* numero, int nota) {
  const std::string vto = std::string("(SELECT VENCIMIENTO_ FROM ") + tablaAnticipos + " WHERE SERIE_=1 AND " + numero +
                          "=" + std::to_string(nota) + ")";
  return "SELECT (SELECT LIST(NUMERO || ':' || DEBE || ':' || HABER || ':' || COALESCE(USADO, 0)) FROM "
         "(SELECT * FROM MOVIMIENTOCARTERA WHERE VENCIMIENTO_=" + vto + " ORDER BY NUMERO)), "
         "(SELECT REMESADO FROM VENCIMIENTO WHERE VENCIMIENTO_=" + vto + ") FROM RDB$DATABASE";
}

// The stored document of the class and number in series 1, loaded whole in a transaction of its
// own: a copy as a session holds it.
template <class T>
std::shared_ptr<T> CargarCopia(VersionGuardadaTest& t, int numero) {
  auto d = std::make_shared<T>();
  d->Serie->SetSerie(1);
  d->SetNumero(numero);
  t.EnTransaccion([&](db::Statement&, db::Query& q) { EXPECT_EQ(d->Select(q), 1); });
  return d;
}

// The copy A of note `numero`, stored first by `guardar`, and A's write: its copy put into invoice
// 6, drawing `anticipo` of the note's advance.
template <class TNota, class TFactura>
std::function<EscrituraDeCopia(VersionGuardadaTest&)> CopiaAFacturar(
    int numero, const std::function<void(VersionGuardadaTest&)>& guardar, double anticipo) {
  return [numero, guardar, anticipo](VersionGuardadaTest& t) {
    guardar(t);
    auto a = CargarCopia<TNota>(t, numero);
    return EscrituraDeCopia{
        [a, anticipo](db::Statement& st, db::Query& q) { return FacturarNota<TFactura>(*a, 6, st, q, anticipo); },
        a->GetDescripcion()};
  };
}

// Another session's write: `f` on the stored document of class T and number `numero`, loaded in
// that session's transaction.
template <class T>
std::function<void(db::Statement&, db::Query&)> EnCopiaGuardada(
    int numero, const std::function<void(T&, db::Statement&, db::Query&)>& f) {
  return [numero, f](db::Statement& st, db::Query& q) {
    T b;
    b.Serie->SetSerie(1);
    b.SetNumero(numero);
    ASSERT_EQ(b.Select(q), 1);
    f(b, st, q);
  };
}

// Note `numero` of the side, with its advance of 50, copied by A; another session puts it into
// invoice 5; then A puts its copy into invoice 6. `columnaFactura` is the note's invoice column,
// the other names the side's invoice, advance and party tables.
template <class TNota, class TAnticipo, class TFactura>
PuertaGuardada NotaEnSegundaFactura(const char* nombre, int numero, const char* columnaFactura,
                                    const char* tablaFacturas, const char* tablaAnticipos, const char* tablaParte) {
  const TNota muestra;
  const std::string nota = std::string("FROM ") + muestra.Lado.tablaCabecera + " WHERE TIPO_=10 AND " +
                           muestra.Lado.columnaNumero + "=" + std::to_string(numero);
  return {nombre,
          CopiaAFacturar<TNota, TFactura>(
              numero, [numero](VersionGuardadaTest& t) { NotaConAnticipo<TNota, TAnticipo>(t, numero); }, 50),
          EnCopiaGuardada<TNota>(numero,
                                 [](TNota& b, db::Statement& st, db::Query& q) {
                                   ASSERT_EQ(FacturarNota<TFactura>(b, 5, st, q), 1);
                                 }),
          {std::string("SELECT SERIEFAC_, ") + columnaFactura + ", FACTURADO " + nota,
           std::string("SELECT COUNT(*), MIN(FACTURA_) FROM ") + tablaFacturas,
           EstadoAnticipo(tablaAnticipos, muestra.Lado.columnaNumero, numero),
           std::string("SELECT DEBE, HABER, SALDO FROM ") + tablaParte,
           "SELECT COUNT(*) FROM REFERENCIASVTO WHERE FACTURA_REF IS NOT NULL"}};
}

// Note `numero` of the side, of 10 bottles, copied by A; another session lowers its line to 4 and
// stores it; then A's copy, which still holds 10, goes into invoice 6: an invoice made from it
// would charge 10 over a note that holds 4.
template <class TNota, class TFactura>
PuertaGuardada NotaCambiadaEnFactura(const char* nombre, int numero, const char* tablaFacturas) {
  const TNota muestra;
  const std::string nota = std::string("FROM ") + muestra.Lado.tablaCabecera + " WHERE TIPO_=10 AND " +
                           muestra.Lado.columnaNumero + "=" + std::to_string(numero);
  return {nombre,
          CopiaAFacturar<TNota, TFactura>(
              numero, [numero](VersionGuardadaTest& t) { GuardarNotaDeVino<TNota>(t, numero); }, 0),
          EnCopiaGuardada<TNota>(numero,
                                 [](TNota& b, db::Statement& st, db::Query&) {
                                   b.Lineas.at(0)->CANTIDAD = 4;
                                   b.SetModificado(true);
                                   ASSERT_EQ(b.Update(st), 1);
                                 }),
          {"SELECT SERIEFAC_, FACTURADO " + nota, std::string("SELECT COUNT(*) FROM ") + tablaFacturas,
           std::string("SELECT SUM(CANTIDAD) FROM ") + muestra.Lado.tablaLineas + " WHERE TIPO_=10 AND NUMERO_=" +
               std::to_string(numero)}};
}

// The copy's write that stores `d` with the remark `texto`.
std::function<int(db::Statement&, db::Query&)> Anotar(const std::shared_ptr<TDocumentoAlmacen>& d,
                                                      const char* texto) {
  return [d, texto](db::Statement& st, db::Query&) {
    d->SetObservaciones(texto);
    d->SetModificado(true);
    return d->Update(st);
  };
}

// The copy's write that stores `d` without its own advances.
std::function<int(db::Statement&, db::Query&)> SinAnticipos(const std::shared_ptr<TDocumentoAlmacen>& d) {
  return [d](db::Statement& st, db::Query&) {
    d->ClearAnticipos();
    d->SetModificado(true);
    return d->Update(st);
  };
}

// Document `numero` of the class, with its advance of 50, copied by A; another session books a
// refund on the advance and remits it (ReembolsarAnticipo, on `tablaParte`); then A stores its copy
// without its advances (which the copy knew without the refund). (Stored with a remark only, the
// copy writes nothing of its advance: StoringADocumentAgainKeepsWhatThePortfolioBookedOnItsAdvance.)
template <class TDoc, class TAnticipo>
PuertaGuardada AnticipoReembolsado(const char* nombre, int numero, const char* tablaAnticipos,
                                   const char* tablaParte, bool quitar = false) {
  const TDoc muestra;
  const std::string cabecera = std::string("FROM ") + muestra.Lado.tablaCabecera + " WHERE TIPO_=" +
                               std::to_string(muestra.GetTipo()) + " AND " + muestra.Lado.columnaNumero + "=" +
                               std::to_string(numero);
  const std::string anticipo = std::string("SELECT VENCIMIENTO_ FROM ") + tablaAnticipos + " WHERE TIPO_=" +
                               std::to_string(muestra.GetTipo()) + " AND " + muestra.Lado.columnaNumero + "=" +
                               std::to_string(numero);
  return {nombre,
          [numero, quitar](VersionGuardadaTest& t) {
            NotaConAnticipo<TDoc, TAnticipo>(t, numero);
            std::shared_ptr<TDocumentoAlmacen> a = CargarCopia<TDoc>(t, numero);
            return EscrituraDeCopia{quitar ? SinAnticipos(a) : Anotar(a, "vieja"), a->GetDescripcion()};
          },
          [anticipo, tablaParte](db::Statement& st, db::Query&) {
            ReembolsarAnticipo(st, testing_support::Contar(st.transaction(), anticipo),
                               (std::string("UPDATE ") + tablaParte).c_str());
          },
          {EstadoAnticipo(tablaAnticipos, muestra.Lado.columnaNumero, numero), "SELECT OBSERVACIONES " + cabecera,
           std::string("SELECT DEBE, HABER, SALDO FROM ") + tablaParte}};
}

// The advance's due date of document `numero` (kind `tipo`) in the side's advance table.
std::string VencimientoDeAnticipo(const char* tablaAnticipos, const char* columnaNumero, int tipo, int numero) {
  return std::string("SELECT VENCIMIENTO_ FROM ") + tablaAnticipos + " WHERE TIPO_=" + std::to_string(tipo) +
         " AND SERIE_=1 AND " + columnaNumero + "=" + std::to_string(numero);
}

// Note `numero` of the side with its advance of 50, made ready by `antes` (given the advance's due
// date: it remits it, or an invoice draws on it); then a current copy is loaded and stored without
// its advance: refused with `rechazo` (given the due date), nothing deleted. Nothing else is
// written in between.
template <class TNota, class TAnticipo>
PuertaGuardada AnticipoQuitadoDeCopiaActual(const char* nombre, int numero, const char* tablaAnticipos,
                                            std::function<void(VersionGuardadaTest&, int)> antes,
                                            std::function<std::string(int)> rechazo) {
  const TNota muestra;
  const std::string vto = "(" + VencimientoDeAnticipo(tablaAnticipos, muestra.Lado.columnaNumero, 10, numero) + ")";
  return {nombre,
          [numero, antes, rechazo](VersionGuardadaTest& t) {
            const int v = NotaConAnticipo<TNota, TAnticipo>(t, numero);
            antes(t, v);
            std::shared_ptr<TDocumentoAlmacen> a = CargarCopia<TNota>(t, numero);
            EXPECT_EQ(a->Anticipos.size(), 1u);
            EscrituraDeCopia e{SinAnticipos(a), a->GetDescripcion()};
            e.rechazo = rechazo(v);
            return e;
          },
          // Nothing written by another session: the copy is current.
          [](db::Statement& st, db::Query&) { st.transaction().EnsureStarted(); },
          {EstadoAnticipo(tablaAnticipos, muestra.Lado.columnaNumero, numero),
           "SELECT LIST(VENCIMIENTO_ || ':' || COALESCE(FACTURA_REF, 0) || ':' || IMPORTE_REF) FROM REFERENCIASVTO "
           "WHERE VENCIMIENTO_=" + vto}};
}

// Order `pedido` of the side carries an advance of 50. A makes new note `numero` + 1 applying all
// 50 of it; meanwhile another session stores note `numero` applying all 50; then A stores its
// note: the advance has nothing left to give, so A's knowledge of it is stale and nothing is
// written (the warning names the advance).
template <class TPedido, class TNota, class TParte, class TAnticipo>
PuertaGuardada AnticipoAplicadoDosVeces(const char* nombre, int pedido, int numero, const char* tablaAnticipos,
                                        void (*cabecera)(TParte&, double)) {
  const TNota muestra;
  const std::string vto =
      "(" + VencimientoDeAnticipo(tablaAnticipos, muestra.Lado.columnaNumero, tipo_documento::Pedido, pedido) + ")";
  // A new note `n` applying 50 of the order's advance `v`.
  auto nota = [pedido, cabecera](int n, int v) {
    auto d = std::make_shared<TNota>();
    cabecera(*d, 20);
    d->SetNumero(n);
    auto aplicado = std::make_unique<TAnticipo>();
    aplicado->VENCIMIENTO_ = v;
    aplicado->SetImporteRef(50);
    aplicado->SetTipoRef(tipo_documento::Albaran);
    aplicado->SetSerieRef(1);
    aplicado->SetNumDocRef(n);
    aplicado->Documento = {true, tipo_documento::Pedido, 1, pedido, ""};
    d->AnticiposAplicados.push_back(std::move(aplicado));
    return d;
  };
  char aviso[64];
  std::snprintf(aviso, sizeof aviso, "Anticipo Pedido 0001/%07d", pedido);
  return {nombre,
          [pedido, numero, nota, aviso = std::string(aviso)](VersionGuardadaTest& t) {
            const int v = NotaConAnticipo<TPedido, TAnticipo>(t, pedido);
            auto a = nota(numero + 1, v);
            return EscrituraDeCopia{[a](db::Statement& st, db::Query&) { return a->Save(st); }, aviso};
          },
          [numero, nota, vto](db::Statement& st, db::Query&) {
            auto b = nota(numero, testing_support::Contar(st.transaction(), "SELECT " + vto + " FROM RDB$DATABASE"));
            ASSERT_EQ(b->Save(st), 1);
          },
          {"SELECT COUNT(*), SUM(IMPORTE_REF) FROM REFERENCIASVTO WHERE VENCIMIENTO_=" + vto,
           std::string("SELECT LIST(") + muestra.Lado.columnaNumero + ") FROM " + muestra.Lado.tablaCabecera +
               " WHERE TIPO_=10 AND " + muestra.Lado.columnaNumero + " IN (" + std::to_string(numero) + ", " +
               std::to_string(numero + 1) + ")"}};
}

// Document `numero` of the class, of 10 bottles, copied by A; another session lowers its line to
// 7 and stores it with the remark "de B"; then A moves its copy to number `numero` + 40: the
// renumber compares A's version first, so nothing moves and A does not become current.
template <class TDoc>
PuertaGuardada RenumeradaDeCopiaAntigua(const char* nombre, int numero) {
  const TDoc muestra;
  const std::string donde = std::string(" WHERE TIPO_=") + std::to_string(muestra.GetTipo()) + " AND SERIE_=1 AND " +
                            muestra.Lado.columnaNumero + " IN (" + std::to_string(numero) + ", " +
                            std::to_string(numero + 40) + ")";
  return {nombre,
          [numero](VersionGuardadaTest& t) {
            GuardarNotaDeVino<TDoc>(t, numero);
            auto a = CargarCopia<TDoc>(t, numero);
            return EscrituraDeCopia{[a, numero](db::Statement& st, db::Query&) {
                                      a->SetNumero(numero + 40);
                                      a->SetObservaciones("de A");
                                      return a->UpdateNumeracion(st, 1, numero);
                                    },
                                    a->GetDescripcion()};
          },
          EnCopiaGuardada<TDoc>(numero,
                                [](TDoc& b, db::Statement& st, db::Query&) {
                                  b.Lineas.at(0)->CANTIDAD = 7;
                                  b.SetObservaciones("de B");
                                  b.SetModificado(true);
                                  ASSERT_EQ(b.Update(st), 1);
                                }),
          {std::string("SELECT LIST(") + muestra.Lado.columnaNumero + " || ':' || OBSERVACIONES) FROM " +
               muestra.Lado.tablaCabecera + donde,
           std::string("SELECT LIST(NUMERO_ || ':' || CANTIDAD) FROM ") + muestra.Lado.tablaLineas +
               " WHERE TIPO_=" + std::to_string(muestra.GetTipo()) + " AND SERIE_=1 AND NUMERO_ IN (" +
               std::to_string(numero) + ", " + std::to_string(numero + 40) + ")"}};
}

// Remits the advance's due date `v`.
void Remesar(VersionGuardadaTest& t, int v) {
  t.tdb.Exec("UPDATE VENCIMIENTO SET REMESADO='S' WHERE VENCIMIENTO_=" + std::to_string(v));
}

// Invoice 9 of the side over note `numero`, drawing all 50 of its advance.
template <class TNota, class TFactura>
std::function<void(VersionGuardadaTest&, int)> FacturarConAnticipo(int numero) {
  return [numero](VersionGuardadaTest& t, int) {
    t.EnTransaccion([&](db::Statement& st, db::Query& q) {
      TNota n;
      n.Serie->SetSerie(1);
      n.SetNumero(numero);
      ASSERT_EQ(n.Select(q), 1);
      ASSERT_EQ(FacturarNota<TFactura>(n, 9, st, q, 50), 1);
    });
  };
}

// The refusals of a store that would drop an advance that carries money.
std::string RechazoQuitarAnticipo(int vencimiento, const char* cobrado) {
  char texto[120];
  std::snprintf(texto, sizeof texto, "No se puede quitar un anticipo %s y/o remesado (%07d)", cobrado, vencimiento);
  return texto;
}
std::string RechazoAnticipoTomado(int vencimiento) {
  char texto[120];
  std::snprintf(texto, sizeof texto, "No se puede quitar el anticipo %07d ya que lo ha tomado la factura 0001/0000009",
                vencimiento);
  return texto;
}

// The stored direct sales invoice of number `numero` over note `nota`, loaded whole in a
// transaction of its own.
std::shared_ptr<TFacturaDirectaSalida> CargarCopiaDirecta(VersionGuardadaTest& t, int numero, int nota) {
  auto d = std::make_shared<TFacturaDirectaSalida>();
  d->Serie->SERIE_ = 1;
  d->Numero = numero;
  d->Albaran->Serie->SERIE_ = 1;
  d->Albaran->Numero = nota;
  d->Factura->Serie->SERIE_ = 1;
  d->Factura->Numero = numero;
  t.EnTransaccion([&](db::Statement&, db::Query& q) { EXPECT_EQ(d->Select(q), 1); });
  return d;
}

// The refusal of a write that changes what invoice 0001/`factura` stands on in note `numero`.
std::string RechazoNotaFacturada(int numero, int factura) {
  char texto[120];
  std::snprintf(texto, sizeof texto,
                "No se puede modificar el albarán 0001/%07d.\r\nEstá asociado a la factura 0001/%07d", numero,
                factura);
  return texto;
}

// A's copy of an order gives its line to A's copy of a note: a sales note serves 3 of the order's
// first line, a purchase note receives the order. What was served or received.
template <class TNota, class TPedido>
int ServirEnNota(TNota& nota, TPedido& pedido, db::Statement& st, db::Query& q) {
  if constexpr (std::is_base_of_v<TSalidaAlmacen, TNota>)
    return nota.ServirLinea(pedido.Lineas.at(0).get(), q, 3);
  else
    return nota.ServirDocumento(&pedido, q, st);
}

// Note `numero` of the side, of 10 bottles, put into invoice `numero` - 23, then a current copy of it loaded
// by A, and A's copy of order `numero` + 50 (a line of 10 bottles). A's write serves 3 of the
// order's line into its note and stores it (`servir`: a sales note serves the line, a purchase
// note receives the order), or lowers its line to 4 and stores it: either changes what the invoice
// charges, and is refused with nothing written. Nothing else is written in between.
template <class TNota, class TPedido, class TFactura>
PuertaGuardada LineasDeNotaFacturada(const char* nombre, int numero, bool servir) {
  const TNota muestra;
  const std::string lineas = std::string("SELECT LIST(TIPO_ || ':' || NUMERO_ || ':' || NUM_LIN || ':' || CANTIDAD || ':' "
                                         "|| COALESCE(CANT_SERVIDA, 0)) FROM ") +
                             muestra.Lado.tablaLineas + " WHERE NUMERO_ IN (" + std::to_string(numero) + ", " +
                             std::to_string(numero + 50) + ")";
  return {nombre,
          [numero, servir](VersionGuardadaTest& t) {
            GuardarNotaDeVino<TNota>(t, numero);
            GuardarNotaDeVino<TPedido>(t, numero + 50);
            t.EnTransaccion([&](db::Statement& st, db::Query& q) {
              TNota n;
              n.Serie->SetSerie(1);
              n.SetNumero(numero);
              ASSERT_EQ(n.Select(q), 1);
              ASSERT_EQ(FacturarNota<TFactura>(n, numero - 23, st, q, 0), 1);
            });
            auto a = CargarCopia<TNota>(t, numero);
            EXPECT_TRUE(a->GetFacturado());
            auto pedido = CargarCopia<TPedido>(t, numero + 50);
            EscrituraDeCopia e{[a, pedido, servir](db::Statement& st, db::Query& q) {
                                 if (servir) {
                                   if (ServirEnNota(*a, *pedido, st, q) == 0) return 0;
                                 } else {
                                   a->Lineas.at(0)->CANTIDAD = 4;
                                 }
                                 a->SetModificado(true);
                                 return a->Update(st);
                               },
                               a->GetDescripcion()};
            e.rechazo = RechazoNotaFacturada(numero, numero - 23);
            return e;
          },
          // Nothing written by another session: the copy is current.
          [](db::Statement& st, db::Query&) { st.transaction().EnsureStarted(); },
          {lineas,
           std::string("SELECT COUNT(*) FROM ") + muestra.Lado.tablaReferencias + " WHERE NUMERO_=" +
               std::to_string(numero) + " OR NUMERO_REF=" + std::to_string(numero),
           // The header's version too: a refused write gives back its hold, and every other copy of
           // the note stays current.
           std::string("SELECT FACTURADO, SERIEFAC_, OBSERVACIONES, RDB$RECORD_VERSION FROM ") +
               muestra.Lado.tablaCabecera + " WHERE TIPO_=10 AND " + muestra.Lado.columnaNumero + "=" +
               std::to_string(numero)}};
}

// Customer order `numero` (a line of 10 bottles) and purchase order `numero` + 1, both stored and
// copied by A; another session buys 2 of the customer order's line into a purchase order of its
// own, so A's purchase of 3 from its copy of the line into its copy of the purchase order is
// refused. Nothing is written, the hold on A's purchase order included: its version stays as
// stored, and every other copy of it current.
PuertaGuardada CompraDeLineaCompradaDesde(const char* nombre, int numero) {
  const TPedidoCliente cliente;
  const TPedidoCompra compra;
  const std::string tipo = std::to_string(compra.GetTipo());
  return {nombre,
          [numero](VersionGuardadaTest& t) {
            GuardarNotaDeVino<TPedidoCliente>(t, numero);
            GuardarNotaDeVino<TPedidoCompra>(t, numero + 1);
            auto a = CargarCopia<TPedidoCompra>(t, numero + 1);
            auto pedido = CargarCopia<TPedidoCliente>(t, numero);
            return EscrituraDeCopia{[a, pedido](db::Statement& st, db::Query& q) {
                                      return a->ComprarLinea(pedido->Lineas.at(0).get(), q, st, 3);
                                    },
                                    pedido->GetDescripcion()};
          },
          [numero](db::Statement& st, db::Query& q) {
            TPedidoCliente pedido;
            pedido.Serie->SetSerie(1);
            pedido.SetNumero(numero);
            ASSERT_EQ(pedido.Select(q), 1);
            pedido.Lineas.at(0)->Articulo->Proveedor->PROVEEDOR_ = "P1";
            TPedidoCompra otra;
            ASSERT_EQ(GuardarYAplicar(otra, otra.ComprarLinea(pedido.Lineas.at(0).get(), q, st, 2), st, false), 1);
          },
          {std::string("SELECT LIST(NUM_LIN || ':' || COALESCE(CANT_COMPRADA, 0)) FROM ") + cliente.Lado.tablaLineas +
               " WHERE TIPO_=" + std::to_string(cliente.GetTipo()) + " AND NUMERO_=" + std::to_string(numero),
           std::string("SELECT COUNT(*) FROM ") + compra.Lado.tablaLineas + " WHERE TIPO_=" + tipo +
               " AND NUMERO_=" + std::to_string(numero + 1),
           std::string("SELECT RDB$RECORD_VERSION FROM ") + compra.Lado.tablaCabecera + " WHERE TIPO_=" + tipo +
               " AND " + compra.Lado.columnaNumero + "=" + std::to_string(numero + 1)}};
}

// Note `numero` of the side, of 10 bottles with an advance of 50, and order `numero` + 50, copied
// by A; the portfolio remits the note's advance. A serves its order's copy into its note's copy,
// drops the advance and stores it: refused (the advance is not as the copy knew it) and rolled
// back, the copy keeps the served line. A's write then puts that copy into invoice `numero` - 23: the
// note's version is the one the copy loaded (the refused store wrote nothing), but its lines are
// not those stored, and an invoice charging them would not match its note.
template <class TNota, class TPedido, class TAnticipo, class TFactura>
PuertaGuardada FacturaDeLineasNoGuardadas(const char* nombre, int numero) {
  const TNota muestra;
  const std::string lineas = std::string("SELECT LIST(TIPO_ || ':' || NUMERO_ || ':' || NUM_LIN || ':' || CANTIDAD || ':' "
                                         "|| COALESCE(CANT_SERVIDA, 0)) FROM ") +
                             muestra.Lado.tablaLineas + " WHERE NUMERO_ IN (" + std::to_string(numero) + ", " +
                             std::to_string(numero + 50) + ")";
  const LadoFactura& factura = muestra.Lado.salida ? LadoFactura::Venta : LadoFactura::Compra;
  return {nombre,
          [numero](VersionGuardadaTest& t) {
            const int v = NotaConAnticipo<TNota, TAnticipo>(t, numero);
            GuardarNotaDeVino<TPedido>(t, numero + 50);
            auto a = CargarCopia<TNota>(t, numero);
            auto pedido = CargarCopia<TPedido>(t, numero + 50);
            const std::string vto = std::to_string(v);
            t.EnTransaccion([&](db::Statement& st, db::Query&) {
              testing_support::Ejecutar(st.transaction(),
                                        "UPDATE VENCIMIENTO SET REMESADO='S' WHERE VENCIMIENTO_=" + vto);
            });
            int guardada = -1;
            t.EnTransaccion([&](db::Statement& st, db::Query& q) {
              EXPECT_GT(ServirEnNota(*a, *pedido, st, q), 0);
              a->ClearAnticipos();
              a->SetModificado(true);
              guardada = a->Update(st);
              if (guardada == 0) st.transaction().Rollback();
            });
            EXPECT_EQ(guardada, 0);
            EXPECT_EQ(a->Lineas.size(), 2u);
            return EscrituraDeCopia{[a, numero](db::Statement& st, db::Query& q) {
                                      return FacturarNota<TFactura>(*a, numero - 23, st, q, 0, true);
                                    },
                                    a->GetDescripcion()};
          },
          // Nothing written by another session since the refused store.
          [](db::Statement& st, db::Query&) { st.transaction().EnsureStarted(); },
          {lineas,
           std::string("SELECT COUNT(*) FROM ") + factura.tabla + " WHERE FACTURA_=" + std::to_string(numero - 23),
           std::string("SELECT COALESCE(FACTURADO, 'N'), COALESCE(SERIEFAC_, 0) FROM ") + muestra.Lado.tablaCabecera +
               " WHERE TIPO_=10 AND " + muestra.Lado.columnaNumero + "=" + std::to_string(numero),
           EstadoAnticipo(muestra.Lado.salida ? "VTOANTICOBRO" : "VTOANTIPAGO", muestra.Lado.columnaNumero, numero)}};
}

// What an invoice over note `numero` of the side stands on, and what it wrote: the note's lines,
// carriage and invoice columns, the side's invoices, due dates and party's balances.
template <class TNota>
std::vector<std::string> FacturaYNota(int numero) {
  const TNota muestra;
  const LadoFactura& factura = muestra.Lado.salida ? LadoFactura::Venta : LadoFactura::Compra;
  const std::string nota = std::string("FROM ") + muestra.Lado.tablaCabecera + " WHERE TIPO_=10 AND " +
                           muestra.Lado.columnaNumero + "=" + std::to_string(numero);
  return {std::string("SELECT LIST(NUM_LIN || ':' || CANTIDAD) FROM ") + muestra.Lado.tablaLineas +
              " WHERE TIPO_=10 AND NUMERO_=" + std::to_string(numero),
          "SELECT COALESCE(PORTES, 0), COALESCE(FACTURADO, 'N'), COALESCE(SERIEFAC_, 0) " + nota,
          std::string("SELECT LIST(FACTURA_ || ':' || SUBTOTAL || ':' || COALESCE(PORTES, 0) || ':' || ") +
              factura.columnaTotal + ") FROM " + factura.tabla,
          "SELECT LIST(VENCIMIENTO_ || ':' || IMPORTE) FROM VENCIMIENTO",
          std::string("SELECT DEBE, HABER, SALDO FROM ") + (muestra.Lado.salida ? "CLIENTE" : "PROVEEDOR")};
}

// An edit of an invoice's or a session's copy of a note that changes what an invoice charges.
struct EdicionDeNota {
  const char* nombre;
  void (*editar)(TDocumentoAlmacen&);
};
const EdicionDeNota kEdicionesDeNota[] = {
    {"its line lowered to 8", [](TDocumentoAlmacen& n) { n.Lineas.at(0)->CANTIDAD = 8; }},
    {"a carriage of 10", [](TDocumentoAlmacen& n) { n.PORTES = 10; }},
    {"a discount of 10 %", [](TDocumentoAlmacen& n) { n.PORDTO = 10; }},
    // The sales invoice recomputes the line from its article's rate, the purchase invoice adds up
    // the VAT the line holds: either would charge 5.00 of VAT over a note that stores none.
    {"its VAT at 10 %",
     [](TDocumentoAlmacen& n) {
       TLineaAlmacen& l = *n.Lineas.at(0);
       (n.Lado.salida ? l.Articulo->Iva : l.Articulo->IvaCompra.get())->IVA = 10;
       l.CalcImportes();
     }},
};

// Note `numero` of the side, of 10 bottles, put into invoice `numero` + 100; A loads the invoice,
// edits the invoice's own copy of the note (`edicion`), makes the invoice's totals again from it
// and stores the invoice: its totals would not be its note's, so it is refused as made from a
// stale copy of the note. Nothing else is written in between.
template <class TNota, class TFactura>
PuertaGuardada FacturaReescritaDeNotaEditada(const char* nombre, int numero, const EdicionDeNota& edicion) {
  return {nombre,
          [numero, edicion](VersionGuardadaTest& t) {
            GuardarNotaDeVino<TNota>(t, numero);
            auto nota = CargarCopia<TNota>(t, numero);
            t.EnTransaccion([&](db::Statement& st, db::Query& q) {
              ASSERT_EQ(FacturarNota<TFactura>(*nota, numero + 100, st, q, 0), 1);
            });
            auto a = std::make_shared<TFactura>();
            a->Serie->SERIE_ = 1;
            a->Numero = numero + 100;
            t.EnTransaccion([&](db::Statement&, db::Query& q) { EXPECT_EQ(a->Select(q), 1); });
            EXPECT_EQ(a->Albaranes.size(), 1u);
            return EscrituraDeCopia{[a, edicion](db::Statement& st, db::Query& q) {
                                      edicion.editar(*a->Albaranes.at(0));
                                      a->CalcTotales(q);
                                      a->SetModificado(true);
                                      return a->Update(st);
                                    },
                                    CargarCopia<TNota>(t, numero)->GetDescripcion()};
          },
          [](db::Statement& st, db::Query&) { st.transaction().EnsureStarted(); },
          FacturaYNota<TNota>(numero)};
}

// Note `numero` of the side, of 10 bottles and no carriage, copied by A; A's copy is edited
// (`edicion`) and given a warehouse that does not exist, so its store is refused and writes
// nothing; the warehouse put right, A's write puts that copy into invoice `numero` + 100: the
// note's version is the one the copy loaded, but an invoice made from the copy would charge what
// no note stores.
template <class TNota, class TFactura>
PuertaGuardada FacturaDeCopiaRechazada(const char* nombre, int numero, const EdicionDeNota& edicion) {
  return {nombre,
          [numero, edicion](VersionGuardadaTest& t) {
            GuardarNotaDeVino<TNota>(t, numero);
            auto a = CargarCopia<TNota>(t, numero);
            edicion.editar(*a);
            a->Almacen->ALMACEN_ = "999";
            a->SetModificado(true);
            t.EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(a->Update(st), 0); });
            t.avisos.Clear();
            a->Almacen->ALMACEN_ = "001";
            return EscrituraDeCopia{[a, numero](db::Statement& st, db::Query& q) {
                                      return FacturarNota<TFactura>(*a, numero + 100, st, q, 0, true);
                                    },
                                    a->GetDescripcion()};
          },
          [](db::Statement& st, db::Query&) { st.transaction().EnsureStarted(); },
          FacturaYNota<TNota>(numero)};
}

// The rows of both invoices, of both sides, over every edit of a note copy: a rewrite from the
// invoice's own edited copy of its note, and a new invoice from a copy whose store was refused.
std::vector<PuertaGuardada> FacturasDeNotasEditadas() {
  std::vector<PuertaGuardada> puertas;
  static std::deque<std::string> nombres;  // the rows' names live as long as the program
  int numero = 60;
  for (const EdicionDeNota& e : kEdicionesDeNota) {
    auto nombre = [&](const char* que) { return nombres.emplace_back(std::string(que) + e.nombre).c_str(); };
    puertas.push_back(FacturaReescritaDeNotaEditada<TAlbaranVenta, TFacturaSalidaAlmacen>(
        nombre("a sales invoice rewritten from its own copy of its note with "), ++numero, e));
    puertas.push_back(FacturaReescritaDeNotaEditada<TAlbaranCompra, TFacturaEntradaAlmacen>(
        nombre("a purchase invoice rewritten from its own copy of its note with "), ++numero, e));
    puertas.push_back(FacturaDeCopiaRechazada<TAlbaranVenta, TFacturaSalidaAlmacen>(
        nombre("a sales note's copy whose refused store had "), ++numero, e));
    puertas.push_back(FacturaDeCopiaRechazada<TAlbaranCompra, TFacturaEntradaAlmacen>(
        nombre("a purchase note's copy whose refused store had "), ++numero, e));
  }
  return puertas;
}

TEST_F(VersionGuardadaTest, EveryWriteFromAStaleCopyIsRefusedWithNothingWritten) {
  using Guardada = std::shared_ptr<TDocumentoAlmacen>;
  std::vector<PuertaGuardada> puertas = {
      NotaEnSegundaFactura<TAlbaranCompra, TVtoAnticipoPago, TFacturaEntradaAlmacen>(
          "a purchase note's copy taken before another invoice took it goes into a second invoice", 11, "FACTURA_",
          "FACTURACOMPRA", "VTOANTIPAGO", "PROVEEDOR"),
      NotaEnSegundaFactura<TAlbaranVenta, TVtoAnticipoCobro, TFacturaSalidaAlmacen>(
          "a sales note's copy taken before another invoice took it goes into a second invoice", 11, "NUMEROFAC_",
          "FACTURA", "VTOANTICOBRO", "CLIENTE"),
      NotaCambiadaEnFactura<TAlbaranCompra, TFacturaEntradaAlmacen>(
          "a purchase note's copy taken before another session lowered its line goes into an invoice", 16,
          "FACTURACOMPRA"),
      NotaCambiadaEnFactura<TAlbaranVenta, TFacturaSalidaAlmacen>(
          "a sales note's copy taken before another session lowered its line goes into an invoice", 17, "FACTURA"),
      {"an invoice over a note whose advance another session drew whole since",
       [&](VersionGuardadaTest& t) {
         NotaConAnticipo<TAlbaranCompra, TVtoAnticipoPago>(t, 12);
         auto a = CargarCopia<TAlbaranCompra>(t, 12);
         return EscrituraDeCopia{
             [a](db::Statement& st, db::Query& q) { return FacturarNota<TFacturaEntradaAlmacen>(*a, 7, st, q); },
             "Anticipo Albarán 0001/0000012"};
       },
       [&](db::Statement& st, db::Query&) {
         testing_support::Ejecutar(st.transaction(),
                                   "UPDATE MOVIMIENTOCARTERA SET USADO=50 WHERE NUMERO=2 AND VENCIMIENTO_=(SELECT "
                                   "VENCIMIENTO_ FROM VTOANTIPAGO WHERE NUMEROENTRADA_=12)");
       },
       {"SELECT SERIEFAC_, FACTURA_, FACTURADO FROM ENTRADAALMACEN WHERE TIPO_=10 AND NUMEROENTRADA_=12",
        "SELECT COUNT(*) FROM FACTURACOMPRA WHERE FACTURA_=7", EstadoAnticipo("VTOANTIPAGO", "NUMEROENTRADA_", 12),
        "SELECT DEBE, HABER, SALDO FROM PROVEEDOR"}},
      AnticipoReembolsado<TAlbaranVenta, TVtoAnticipoCobro>(
          "a sales note's copy drops its advance after another session booked a refund on it and remitted it", 21,
          "VTOANTICOBRO", "CLIENTE", true),
      AnticipoReembolsado<TAlbaranCompra, TVtoAnticipoPago>(
          "a purchase note's copy drops its advance after another session booked a refund on it and remitted it", 22,
          "VTOANTIPAGO", "PROVEEDOR", true),
      AnticipoReembolsado<TPedidoCliente, TVtoAnticipoCobro>(
          "a customer order's copy drops its advance after another session booked a refund on it and remitted it",
          23, "VTOANTICOBRO", "CLIENTE", true),
      AnticipoReembolsado<TPedidoCompra, TVtoAnticipoPago>(
          "a purchase order's copy drops its advance after another session booked a refund on it and remitted it",
          24, "VTOANTIPAGO", "PROVEEDOR", true),
      AnticipoQuitadoDeCopiaActual<TAlbaranVenta, TVtoAnticipoCobro>(
          "a current copy of a sales note drops its remitted advance", 25, "VTOANTICOBRO", Remesar,
          [](int v) { return RechazoQuitarAnticipo(v, "cobrado"); }),
      AnticipoQuitadoDeCopiaActual<TAlbaranCompra, TVtoAnticipoPago>(
          "a current copy of a purchase note drops its remitted advance", 26, "VTOANTIPAGO", Remesar,
          [](int v) { return RechazoQuitarAnticipo(v, "pagado"); }),
      AnticipoQuitadoDeCopiaActual<TAlbaranVenta, TVtoAnticipoCobro>(
          "a current copy of an invoiced sales note drops the advance its invoice drew", 27, "VTOANTICOBRO",
          FacturarConAnticipo<TAlbaranVenta, TFacturaSalidaAlmacen>(27),
          [](int v) { return RechazoAnticipoTomado(v); }),
      AnticipoQuitadoDeCopiaActual<TAlbaranCompra, TVtoAnticipoPago>(
          "a current copy of an invoiced purchase note drops the advance its invoice drew", 28, "VTOANTIPAGO",
          FacturarConAnticipo<TAlbaranCompra, TFacturaEntradaAlmacen>(28),
          [](int v) { return RechazoAnticipoTomado(v); }),
      AnticipoAplicadoDosVeces<TPedidoCliente, TAlbaranVenta, TSalidaAlmacen, TVtoAnticipoCobro>(
          "a new sales note applies the whole of an order's advance another note took meanwhile", 31, 31,
          "VTOANTICOBRO", &Venta),
      AnticipoAplicadoDosVeces<TPedidoCompra, TAlbaranCompra, TEntradaAlmacen, TVtoAnticipoPago>(
          "a new purchase note applies the whole of an order's advance another note took meanwhile", 32, 33,
          "VTOANTIPAGO", &Compra),
      RenumeradaDeCopiaAntigua<TAlbaranVenta>("a sales note's copy renumbered after another session stored it", 35),
      RenumeradaDeCopiaAntigua<TAlbaranCompra>("a purchase note's copy renumbered after another session stored it",
                                               36),
      RenumeradaDeCopiaAntigua<TPedidoCompra>("a purchase order's copy renumbered after another session stored it",
                                              37),
      {"a direct sales invoice rewritten through its caller's query after another session stored its invoice",
       [&](VersionGuardadaTest& t) {
         std::shared_ptr<TFacturaDirectaSalida> a;
         t.EnTransaccion([&](db::Statement& st, db::Query& q) {
           auto d = DeFacturaDirecta<TFacturaDirectaSalida>("").guardar(st, q);
           a.reset(static_cast<TFacturaDirectaSalida*>(d.release()));
         });
         a = CargarCopiaDirecta(t, a->Numero, a->Albaran->GetNumero());
         t.tdb.Exec("UPDATE OR INSERT INTO ARTALMACEN (ARTICULO_, ALMACEN_, STOCK) VALUES ('VINO', '001', 100)");
         return EscrituraDeCopia{[a](db::Statement& st, db::Query& q) {
                                   a->Albaran->Lineas.at(0)->CANTIDAD = 7;
                                   a->SetModificado(true);
                                   a->UpdateConQuery(st, q);
                                   return a->GetModificado() ? 0 : 1;
                                 },
                                 a->GetDescripcion()};
       },
       [&](db::Statement& st, db::Query&) {
         testing_support::Ejecutar(st.transaction(), "UPDATE FACTURA SET OBSERVACIONES='de B' WHERE FDIRECTA=1");
       },
       {"SELECT LIST(CANTIDAD) FROM LINEASALIDA WHERE TIPO_=10", "SELECT STOCK FROM ARTALMACEN",
        "SELECT COUNT(*), MAX(OBSERVACIONES) FROM FACTURA WHERE FDIRECTA=1"}},
      {"two copies of a note stored in one transaction",
       [&](VersionGuardadaTest& t) {
         TAlbaranVenta nota;
         Venta(nota);
         nota.SetNumero(15);
         t.EnTransaccion([&](db::Statement& st, db::Query&) { ASSERT_EQ(nota.Save(st), 1); });
         Guardada a = CargarCopia<TAlbaranVenta>(t, 15);
         return EscrituraDeCopia{Anotar(a, "de A"), a->GetDescripcion()};
       },
       [&](db::Statement& st, db::Query& q) {
         TAlbaranVenta b;
         b.Serie->SetSerie(1);
         b.SetNumero(15);
         ASSERT_EQ(b.Select(q), 1);
         b.SetObservaciones("de B");
         ASSERT_EQ(b.Update(st), 1);
       },
       {"SELECT OBSERVACIONES FROM SALIDAALMACEN WHERE TIPO_=10 AND NUMEROSALIDA_=15"},
       true},
      LineasDeNotaFacturada<TAlbaranVenta, TPedidoCliente, TFacturaSalidaAlmacen>(
          "a current copy of an invoiced sales note serves an order's line into it and stores it", 41, true),
      LineasDeNotaFacturada<TAlbaranCompra, TPedidoCompra, TFacturaEntradaAlmacen>(
          "a current copy of an invoiced purchase note receives an order into it and stores it", 42, true),
      LineasDeNotaFacturada<TAlbaranVenta, TPedidoCliente, TFacturaSalidaAlmacen>(
          "a current copy of an invoiced sales note lowers its line and stores it", 43, false),
      LineasDeNotaFacturada<TAlbaranCompra, TPedidoCompra, TFacturaEntradaAlmacen>(
          "a current copy of an invoiced purchase note lowers its line and stores it", 44, false),
      CompraDeLineaCompradaDesde(
          "a current copy of a purchase order buys a customer order's line another session bought from since", 57),
      FacturaDeLineasNoGuardadas<TAlbaranVenta, TPedidoCliente, TVtoAnticipoCobro, TFacturaSalidaAlmacen>(
          "a sales note's copy holding a line its refused store did not write goes into an invoice", 46),
      FacturaDeLineasNoGuardadas<TAlbaranCompra, TPedidoCompra, TVtoAnticipoPago, TFacturaEntradaAlmacen>(
          "a purchase note's copy holding a line its refused store did not write goes into an invoice", 47),
  };
  for (PuertaGuardada& p : FacturasDeNotasEditadas()) puertas.push_back(std::move(p));
  for (const PuertaGuardada& p : puertas) {
    SCOPED_TRACE(p.nombre);
    const EscrituraDeCopia copia = p.copia(*this);
    auto leerEn = [&](db::Transaction& tr) {
      std::string texto;
      for (const std::string& sql : p.estado) texto += testing_support::FilaTexto(tr, sql) + "|";
      return texto;
    };
    auto leerEstado = [&] {
      db::Transaction tr(tdb.database());
      return leerEn(tr);
    };
    avisos.Clear();
    int respuesta = -1;
    std::string estado;
    if (p.mismaTransaccion) {
      EnTransaccion([&](db::Statement& st, db::Query& q) {
        p.otraSesion(st, q);
        estado = leerEn(st.transaction());
        respuesta = copia.escribir(st, q);
      });
    } else {
      {
        auto otra = tdb.AttachAgain();
        db::Transaction tr2(*otra);
        db::Statement st2(tr2);
        db::Query q2(tr2);
        p.otraSesion(st2, q2);
        tr2.Commit();
      }
      estado = leerEstado();
      EnTransaccion([&](db::Statement& st, db::Query& q) { respuesta = copia.escribir(st, q); });
    }
    EXPECT_EQ(respuesta, 0);
    EXPECT_EQ(avisos.texts(),
              std::vector<std::string>{copia.rechazo.empty() ? AvisoCopiaAntigua(copia.aviso) : copia.rechazo});
    EXPECT_EQ(leerEstado(), estado);
  }
}

// Note 45 of the side, of 10 bottles, put into invoice 22; a current copy of it stores a new
// remark and its lines as they are: what the invoice stands on is unchanged, so it is stored.
template <class TNota, class TFactura>
void AnotarNotaFacturada(VersionGuardadaTest& t) {
  GuardarNotaDeVino<TNota>(t, 45);
  t.EnTransaccion([&](db::Statement& st, db::Query& q) {
    TNota n;
    n.Serie->SetSerie(1);
    n.SetNumero(45);
    ASSERT_EQ(n.Select(q), 1);
    ASSERT_EQ(FacturarNota<TFactura>(n, 22, st, q, 0), 1);
  });
  auto a = CargarCopia<TNota>(t, 45);
  int respuesta = 0;
  t.EnTransaccion([&](db::Statement& st, db::Query&) {
    a->SetObservaciones("Entregar por la tarde");
    a->SetModificado(true);
    respuesta = a->Update(st);
  });
  EXPECT_EQ(respuesta, 1);
  EXPECT_TRUE(t.avisos.texts().empty());
  EXPECT_EQ(t.Texto(std::string("SELECT OBSERVACIONES FROM ") + a->Lado.tablaCabecera + " WHERE TIPO_=10 AND " +
                    a->Lado.columnaNumero + "=45"),
            "Entregar por la tarde");
}

// ---- a due date written or removed from a copy, door by door ----

// A payment of 10 booked on the due date `v` points at, as the portfolio books one (its movement
// inserted after the last), in `tr`; the movement joins the due date's list.
void PagarVencimiento(db::Transaction& tr, TVencimiento& v) {
  auto m = std::make_unique<TMvtoCarteraCobro>();
  m->Vencimiento = &v;
  db::Query q(tr);
  m->NUMERO = static_cast<uint16_t>(m->GetNextNumero(q));
  m->FECHA = TDateTime::FromParts(2026, 12, 5);
  m->CONCEPTO = "Pago";
  m->HABER = 10;
  db::Statement st(tr);
  m->Insert(st);
  v.Movimientos.push_back(std::move(m));
}

// The own advance of 50 of sales note `nota`, due date `v`, as another session's new advance of
// the note that takes the number `v` freed.
void AnticipoBajoElMismoNumero(db::Transaction& tr, int v, int nota) {
  TVtoAnticipoCobro a;
  a.VENCIMIENTO_ = v;
  a.Documento = {true, tipo_documento::Albaran, 1, nota, "1"};
  a.FECHA = TDateTime::FromParts(2026, 12, 3);
  a.IMPORTE = 50;
  a.NUMERO = 1;
  a.CONCEPTO = "Anticipo de otra sesión";
  db::Statement st(tr);
  a.Insert(st);
}

// Each door that writes or removes a due date from a copy (its update, its delete, its collected
// mark, and the drop of an own advance by a store of its note's copy) against each way the copy
// goes stale between its load and the door: another session remits the due date, posts it, books
// a payment on it as the portfolio does, or deletes it and a new due date takes its number; or
// nothing happens; or another copy corrects one of its movements; or the copy's own session books
// a payment from the copy first. Each cell says
// whether the door stores (1, no warning) or is refused (0, the warning, nothing written). The
// subject of the first three doors is a sales due date of 60 on no invoice; the drop's is the own
// advance of a sales note, its collection removed so that it carries nothing the drop refuses.
TEST_F(VersionGuardadaTest, EveryDoorOfADueDateWritesOnlyOverTheVersionItsCopyKnew) {
  namespace vp = testing_support::vencimientos_prueba;
  tdb.Exec(vp::kParteYFacturas);
  enum Puerta { kActualizar, kBorrar, kMarcar, kQuitar, kPuertas };
  const char* const kNombres[kPuertas] = {"its update", "its delete", "its collected mark", "its drop by its note"};
  // A cell: "" stored; "antigua" refused as a stale copy; "-" not a case; else the refusal's text.
  using Fila = std::array<const char*, kPuertas>;
  struct Via {
    const char* caso;
    // Another session's write on due date `v` of kind `tipo` (of note `nota`, for the advance).
    std::function<void(db::Transaction&, int v, char tipo, int nota)> otra;
    bool propia;  // the copy's own session books a payment from the copy before the door
    Fila previsto;
  };
  const auto ejecutar = [](const char* sql) {
    return [sql](db::Transaction& tr, int v, char, int) { vp::Escribir(tr, sql, v); };
  };
  const Via vias[] = {
      {"nothing written since", nullptr, false, {"", "", "", ""}},
      {"remitted since", ejecutar(vp::kRemesar), false,
       {"antigua", "No se puede eliminar un vencimiento remesado", "antigua", "antigua"}},
      {"posted since", ejecutar(vp::kContabilizar), false,
       {"antigua", "No se puede eliminar un vencimiento contabilizado", "antigua", "antigua"}},
      {"a payment booked since",
       [](db::Transaction& tr, int v, char tipo, int) {
         std::unique_ptr<TVencimiento> otro = vp::Nuevo(tipo);
         otro->VENCIMIENTO_ = v;
         PagarVencimiento(tr, *otro);
       },
       false, {"antigua", "antigua", "antigua", "antigua"}},
      {"deleted, its number taken by another due date since",
       [](db::Transaction& tr, int v, char tipo, int nota) {
         vp::Escribir(tr, "DELETE FROM VENCIMIENTO WHERE VENCIMIENTO_=%V", v);
         if (tipo == 'A') {
           AnticipoBajoElMismoNumero(tr, v, nota);
           return;
         }
         std::unique_ptr<TVencimiento> nuevo = vp::Nuevo(tipo);
         nuevo->VENCIMIENTO_ = v;
         db::Statement st(tr);
         nuevo->Insert(st);
         if (nuevo->VENCIMIENTO_ != v) throw std::runtime_error("the number was not taken again");
       },
       false, {"antigua", "antigua", "antigua", "antigua"}},
      {"a movement of it corrected since from another copy",
       [](db::Transaction& tr, int v, char tipo, int) {
         std::unique_ptr<TVencimiento> otro = vp::Nuevo(tipo);
         otro->VENCIMIENTO_ = v;
         db::Query q(tr);
         if (otro->Select(q) < 1 || otro->LoadMovimientos(q) < 1) throw std::runtime_error("due date not stored");
         otro->Movimientos.at(0)->CONCEPTO = "Corregido";
         db::Statement st(tr);
         if (otro->Movimientos.at(0)->Update(st) != 1) throw std::runtime_error("movement not stored");
       },
       false, {"antigua", "antigua", "antigua", "antigua"}},
      {"a payment its own copy booked since", nullptr, true, {"", "", "", "-"}},
  };
  int nota = 60;
  for (const Via& via : vias) {
    for (int puerta = 0; puerta < kPuertas; ++puerta) {
      const std::string previsto = via.previsto[puerta];
      if (previsto == "-") continue;
      SCOPED_TRACE(std::string(kNombres[puerta]) + ", " + via.caso);
      const char tipo = puerta == kQuitar ? 'A' : 'C';
      ++nota;
      // The subject, stored; then its copy (or its note's), loaded.
      int v = 0;
      std::shared_ptr<TVencimiento> copia;
      std::shared_ptr<TDocumentoAlmacen> documento;
      if (puerta == kQuitar) {
        v = NotaConAnticipo<TAlbaranVenta, TVtoAnticipoCobro>(*this, nota);
        tdb.Exec("DELETE FROM MOVIMIENTOCARTERA WHERE NUMERO>1 AND VENCIMIENTO_=" + std::to_string(v));
        documento = CargarCopia<TAlbaranVenta>(*this, nota);
        ASSERT_EQ(documento->Anticipos.size(), 1u);
      } else {
        EnTransaccion([&](db::Statement& st, db::Query&) {
          std::unique_ptr<TVencimiento> nuevo = vp::Nuevo(tipo);
          nuevo->Insert(st);
          v = nuevo->VENCIMIENTO_;
        });
        copia = vp::Nuevo(tipo);
        copia->VENCIMIENTO_ = v;
        EnTransaccion([&](db::Statement&, db::Query& q) {
          ASSERT_EQ(copia->Select(q), 1);
          copia->LoadMovimientos(q);
        });
      }
      if (via.otra) {
        auto otra = tdb.AttachAgain();
        db::Transaction tr(*otra);
        via.otra(tr, v, tipo, nota);
        tr.Commit();
      }
      if (via.propia) EnTransaccion([&](db::Statement& st, db::Query&) { PagarVencimiento(st.transaction(), *copia); });
      const auto guardado = [&] {
        db::Transaction tr(tdb.database());
        return vp::Guardado(tr, v) + "|" +
               testing_support::FilaTexto(tr, "SELECT CONCEPTO, REFERENCIA FROM VENCIMIENTO WHERE VENCIMIENTO_=" +
                                                  std::to_string(v));
      };
      const std::string antes = guardado();
      // The door.
      avisos.Clear();
      int filas = -1;
      EnTransaccion([&](db::Statement& st, db::Query&) {
        switch (puerta) {
          case kActualizar:
            copia->REFERENCIA = "Corregida";
            filas = copia->Update(st);
            break;
          case kBorrar:
            filas = copia->Delete(st);
            break;
          case kMarcar:
            static_cast<TVencimientoCobro&>(*copia).COBRADO = 'S';
            filas = static_cast<TVencimientoCobro&>(*copia).UpdateCobrado(st);
            break;
          default:
            documento->ClearAnticipos();
            documento->SetModificado(true);
            filas = documento->Update(st);
        }
      });
      const std::string despues = guardado();
      if (previsto.empty()) {
        EXPECT_EQ(filas, 1);
        EXPECT_TRUE(avisos.texts().empty());
        const std::string clave = std::to_string(v);
        switch (puerta) {
          case kActualizar:
            EXPECT_EQ(Texto("SELECT REFERENCIA FROM VENCIMIENTO WHERE VENCIMIENTO_=" + clave), "Corregida");
            break;
          case kMarcar:
            EXPECT_EQ(Texto("SELECT COBRADO FROM VENCIMIENTOCOBRO WHERE VENCIMIENTO_=" + clave), "S");
            break;
          default:
            EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM VENCIMIENTO WHERE VENCIMIENTO_=" + clave), 0);
        }
        // The copy knows the row as its own write left it: it writes again.
        if (puerta == kActualizar || puerta == kMarcar) {
          copia->REFERENCIA = "Otra vez";
          EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(copia->Update(st), 1); });
          EXPECT_EQ(Texto("SELECT REFERENCIA FROM VENCIMIENTO WHERE VENCIMIENTO_=" + clave), "Otra vez");
        }
        continue;
      }
      EXPECT_EQ(filas, 0);
      EXPECT_EQ(despues, antes);
      std::string aviso = previsto;
      if (previsto == "antigua")
        aviso = puerta == kBorrar ? "El vencimiento " + SieteDigitos(v) +
                                        " ha sido modificado por otro usuario desde que se cargó. Vuelva a cargarlo: "
                                        "no se ha eliminado nada."
                : puerta == kQuitar ? AvisoCopiaAntigua(documento->GetDescripcion())
                                    : AvisoCopiaAntigua("Vencimiento " + SieteDigitos(v));
      const auto textos = avisos.texts();
      EXPECT_EQ(textos.size(), 1u);
      if (!textos.empty()) {
        EXPECT_NE(textos[0].find(aviso), std::string::npos) << textos[0];
      }
    }
  }
}

// A sales note invoiced (no advance drawn), the invoice loaded with its due date; then, between
// the load and the mark, another session remits that due date, or the invoice's own copy is
// stored again with a new total (its due dates made and stored again), or nothing happens; then the
// mark is stored from the invoice's copy of its due date. A due date loaded with its invoice is
// held at the version the invoice loaded, as one loaded alone is: a remittance since refuses the
// mark, nothing written; what the invoice's own copy wrote does not; stored, the copy writes
// again after it.
TEST_F(VersionGuardadaTest, AnInvoicesDueDateMarkedFromTheInvoicesCopyIsHeldAtTheVersionItWasLoadedAt) {
  enum Antes { kNada, kRemesada, kReescrita };
  for (const Antes antes : {kNada, kRemesada, kReescrita}) {
    SCOPED_TRACE(antes == kRemesada    ? "remitted since the invoice was loaded"
                 : antes == kReescrita ? "the invoice's copy stored again since"
                                       : "nothing written since");
    const bool remesada = antes == kRemesada;
    const int numero = 81 + antes, factura = 9 + antes;
    GuardarNotaDeVino<TAlbaranVenta>(*this, numero);
    EnTransaccion([&](db::Statement& st, db::Query& q) {
      TAlbaranVenta n;
      n.Serie->SetSerie(1);
      n.SetNumero(numero);
      ASSERT_EQ(n.Select(q), 1);
      ASSERT_EQ(FacturarNota<TFacturaSalidaAlmacen>(n, factura, st, q, 0), 1);
    });
    TFacturaSalidaAlmacen f;
    f.Serie->SERIE_ = 1;
    f.Numero = factura;
    EnTransaccion([&](db::Statement&, db::Query& q) { ASSERT_EQ(f.Select(q), 1); });
    ASSERT_EQ(f.Vencimientos.size(), 1u);
    if (antes == kReescrita) {
      // Carriage of 5 changes its total: its due dates are made and stored again.
      f.SetPortes(5);
      f.SetModificado(true);
      EnTransaccion([&](db::Statement& st, db::Query& q) {
        f.CalcTotales(q);
        ASSERT_EQ(f.Update(st), 1);
      });
      EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM VENCIMIENTO WHERE IMPORTE=" + std::to_string(f.ImporteTotal) +
                       " AND VENCIMIENTO_=" + std::to_string(f.Vencimientos.at(0)->VENCIMIENTO_)),
                1);
    }
    ASSERT_EQ(f.Vencimientos.size(), 1u);
    TVencimientoCobro& v = *f.Vencimientos.at(0);
    const std::string fila = "FROM VENCIMIENTOCOBRO WHERE VENCIMIENTO_=" + std::to_string(v.VENCIMIENTO_);
    if (remesada) {
      auto otra = tdb.AttachAgain();
      db::Transaction tr(*otra);
      testing_support::Ejecutar(tr, "UPDATE VENCIMIENTO SET REMESADO='S' WHERE VENCIMIENTO_=" +
                                        std::to_string(v.VENCIMIENTO_));
      tr.Commit();
    }
    avisos.Clear();
    v.COBRADO = 'S';
    EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(v.UpdateCobrado(st), remesada ? 0 : 1); });
    EXPECT_EQ(Texto("SELECT COBRADO " + fila), remesada ? "N" : "S");
    if (remesada) {
      EXPECT_EQ(avisos.texts(),
                std::vector<std::string>{AvisoCopiaAntigua("Vencimiento " + SieteDigitos(v.VENCIMIENTO_))});
      continue;
    }
    EXPECT_TRUE(avisos.texts().empty());
    v.REFERENCIA = "Cobrado en caja";
    EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(v.Update(st), 1); });
    EXPECT_EQ(Texto("SELECT REFERENCIA FROM VENCIMIENTO WHERE VENCIMIENTO_=" + std::to_string(v.VENCIMIENTO_)),
              "Cobrado en caja");
  }
}

TEST_F(VersionGuardadaTest, AnInvoicedNotesCurrentCopyStoresANewRemark) {
  {
    SCOPED_TRACE("sales");
    AnotarNotaFacturada<TAlbaranVenta, TFacturaSalidaAlmacen>(*this);
  }
  {
    SCOPED_TRACE("purchases");
    AnotarNotaFacturada<TAlbaranCompra, TFacturaEntradaAlmacen>(*this);
  }
}

// An invoice is deleted while a payment is booked on its due date by another connection, in
// either order: the one that comes second waits for the first and then finds what it left. A
// payment booked on a due date the delete removed takes nothing; a delete after a payment is
// refused with the payment rule's warning. No payment is ever left on no due date.
TEST_F(VersionGuardadaTest, AnInvoiceDeleteAndAPaymentOnItsDueDateAtOnceLeaveNoPaymentOnNoDueDate) {
  struct Caso {
    const char* nombre;
    int nota, factura;
    bool borrarPrimero;
  } casos[] = {{"the delete first", 31, 8, true}, {"the payment first", 32, 9, false}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    TAlbaranCompra nota;
    Compra(nota, 10);
    nota.SetNumero(c.nota);
    EnTransaccion([&](db::Statement& st, db::Query& q) {
      ASSERT_EQ(nota.Save(st), 1);
      ASSERT_EQ(FacturarNota<TFacturaEntradaAlmacen>(nota, c.factura, st, q, 0), 1);
    });
    const std::string factura = std::to_string(c.factura);
    const int vto = Cuenta("SELECT VENCIMIENTO_ FROM VENCIMIENTOPAGO WHERE SERIE_=1 AND FACTURA_=" + factura);
    auto borrar = [&](db::Statement& st, db::Query& q) {
      TFacturaEntradaAlmacen f;
      f.Serie->SERIE_ = 1;
      f.Numero = c.factura;
      EXPECT_EQ(f.Select(q), 1);
      return f.Delete(st);
    };
    auto pagar = [&](db::Statement& st) {
      TVencimientoPago v;
      v.VENCIMIENTO_ = vto;
      TMvtoCarteraPago m;
      m.Vencimiento = &v;
      m.NUMERO = 2;
      m.FECHA = TDateTime::FromParts(2026, 12, 20);
      m.CONCEPTO = "Pago";
      m.SetImporte(20);
      m.Insert(st);
    };
    const std::string movimientos = "SELECT COUNT(*) FROM MOVIMIENTOCARTERA WHERE VENCIMIENTO_=" + std::to_string(vto);
    const std::string facturas = "SELECT COUNT(*) FROM FACTURACOMPRA WHERE SERIEFAC_=1 AND FACTURA_=" + factura;
    avisos.Clear();
    db::Transaction primera(tdb.database());
    db::Statement st(primera);
    db::Query q(primera);
    if (c.borrarPrimero) {
      ASSERT_EQ(borrar(st, q), 1);
      const auto segunda = MientrasOtraConexion(primera, [&](db::Query& q2) {
        db::Statement st2(q2.transaction());
        pagar(st2);
      });
      char fallo[100];
      std::snprintf(fallo, sizeof fallo, "El vencimiento %07d ya no existe: no se ha anotado el movimiento", vto);
      EXPECT_EQ(segunda.fallo, fallo);
      EXPECT_EQ(Cuenta(facturas), 0);
      EXPECT_EQ(Cuenta(movimientos), 0) << "no payment on no due date";
    } else {
      pagar(st);
      int filas = -1;
      const auto segunda = MientrasOtraConexion(primera, [&](db::Query& q2) {
        db::Statement st2(q2.transaction());
        filas = borrar(st2, q2);
      });
      EXPECT_EQ(segunda.fallo, "");
      EXPECT_EQ(filas, 0);
      EXPECT_EQ(segunda.avisos, std::vector<std::string>{"No se puede eliminar la factura 0001/0000009 ya que tiene "
                                                         "vencimientos pagados y/o remesados"});
      EXPECT_EQ(Cuenta(facturas), 1);
      EXPECT_EQ(Cuenta(movimientos), 2);
    }
  }
}

// A delivery note is deleted while an invoice over it is stored on another connection, in either
// order: the one that comes second waits for the first and then finds what it left. A delete
// after the invoice took the note is refused with the invoiced note's warning, nothing deleted;
// an invoice after the delete is refused as made from a stale copy of the note. The note is
// never gone from under an invoice that names it.
template <class TNota, class TFactura>
void ComprobarNotaBorradaMientrasSeFactura(VersionGuardadaTest& t, int numero, int factura, bool borrarPrimero,
                                           const char* facturas) {
  GuardarNotaDeVino<TNota>(t, numero);
  auto copia = CargarCopia<TNota>(t, numero);
  auto borrar = [&](db::Statement& st, db::Query& q) {
    TNota b;
    b.Serie->SetSerie(1);
    b.SetNumero(numero);
    EXPECT_EQ(b.Select(q), 1);
    return b.Delete(st);
  };
  const TNota muestra;
  const std::string notas = std::string("SELECT COUNT(*) FROM ") + muestra.Lado.tablaCabecera +
                            " WHERE TIPO_=10 AND " + muestra.Lado.columnaNumero + "=" + std::to_string(numero);
  const std::string lineas = std::string("SELECT COUNT(*) FROM ") + muestra.Lado.tablaLineas +
                             " WHERE TIPO_=10 AND NUMERO_=" + std::to_string(numero);
  const std::string facturada = std::string("SELECT COUNT(*) FROM ") + facturas + " WHERE FACTURA_=" +
                                std::to_string(factura);
  t.avisos.Clear();
  db::Transaction primera(t.tdb.database());
  db::Statement st(primera);
  db::Query q(primera);
  if (borrarPrimero) {
    ASSERT_EQ(borrar(st, q), 1);
    int filas = -1;
    const auto segunda = t.MientrasOtraConexion(primera, [&](db::Query& q2) {
      db::Statement st2(q2.transaction());
      filas = FacturarNota<TFactura>(*copia, factura, st2, q2, 0);
    });
    EXPECT_EQ(segunda.fallo, "");
    EXPECT_EQ(filas, 0);
    EXPECT_EQ(segunda.avisos, std::vector<std::string>{AvisoCopiaAntigua(copia->GetDescripcion())});
    EXPECT_EQ(t.Cuenta(notas), 0);
    EXPECT_EQ(t.Cuenta(facturada), 0);
  } else {
    ASSERT_EQ(FacturarNota<TFactura>(*copia, factura, st, q, 0), 1);
    int filas = -1;
    const auto segunda = t.MientrasOtraConexion(primera, [&](db::Query& q2) {
      db::Statement st2(q2.transaction());
      filas = borrar(st2, q2);
    });
    EXPECT_EQ(segunda.fallo, "");
    EXPECT_EQ(filas, 0);
    char aviso[160];
    std::snprintf(aviso, sizeof aviso,
                  "No se puede eliminar el albarán 0001/%07d.\r\nEstá asociado a la factura 0001/%07d", numero,
                  factura);
    EXPECT_EQ(segunda.avisos, std::vector<std::string>{aviso});
    EXPECT_EQ(t.Cuenta(notas), 1);
    EXPECT_EQ(t.Cuenta(lineas), 1);
    EXPECT_EQ(t.Cuenta(facturada), 1);
  }
}

TEST_F(VersionGuardadaTest, ANoteDeletedWhileAnInvoiceTakesItIsNeverGoneFromUnderTheInvoice) {
  {
    SCOPED_TRACE("purchases, the invoice first");
    ComprobarNotaBorradaMientrasSeFactura<TAlbaranCompra, TFacturaEntradaAlmacen>(*this, 61, 21, false,
                                                                                   "FACTURACOMPRA");
  }
  {
    SCOPED_TRACE("purchases, the delete first");
    ComprobarNotaBorradaMientrasSeFactura<TAlbaranCompra, TFacturaEntradaAlmacen>(*this, 62, 22, true,
                                                                                   "FACTURACOMPRA");
  }
  {
    SCOPED_TRACE("sales, the invoice first");
    ComprobarNotaBorradaMientrasSeFactura<TAlbaranVenta, TFacturaSalidaAlmacen>(*this, 63, 23, false, "FACTURA");
  }
  {
    SCOPED_TRACE("sales, the delete first");
    ComprobarNotaBorradaMientrasSeFactura<TAlbaranVenta, TFacturaSalidaAlmacen>(*this, 64, 24, true, "FACTURA");
  }
}

// Note 1 of 10 bottles is stored and invoiced by invoice 5; a new note 2 copied from it is stored:
// no invoice holds the new note, so it is stored as not invoiced, and an invoice then takes it.
template <class TNota, class TFactura>
void ComprobarCopiaDeNotaFacturada(VersionGuardadaTest& t, void (*cabecera)(
    std::conditional_t<std::is_base_of_v<TSalidaAlmacen, TNota>, TSalidaAlmacen, TEntradaAlmacen>&, double)) {
  {
    TNota nota;
    cabecera(nota, 10);
    nota.SetNumero(1);
    t.EnTransaccion([&](db::Statement& st, db::Query& q) {
      ASSERT_EQ(nota.Save(st), 1);
      ASSERT_EQ(FacturarNota<TFactura>(nota, 5, st, q, 0), 1);
    });
  }
  auto facturada = t.template Leer<TNota>(1);
  ASSERT_TRUE(facturada->GetFacturado());
  TNota nueva;
  nueva.Assign(*facturada);
  nueva.SetNumero(2);
  nueva.SetNuevo(true);
  t.EnTransaccion([&](db::Statement& st, db::Query&) { ASSERT_EQ(nueva.Save(st), 1); });
  const std::string fila = std::string("FROM ") + nueva.Lado.tablaCabecera + " WHERE TIPO_=10 AND " +
                           nueva.Lado.columnaNumero + "=2";
  EXPECT_EQ(t.Texto("SELECT FACTURADO " + fila), "N");
  EXPECT_FALSE(nueva.GetFacturado());
  t.EnTransaccion([&](db::Statement& st, db::Query& q) { EXPECT_EQ(FacturarNota<TFactura>(nueva, 6, st, q, 0), 1); });
  EXPECT_EQ(t.Texto("SELECT FACTURADO " + fila), "S");
}

TEST_F(VersionGuardadaTest, ANewNoteCopiedFromAnInvoicedOneIsStoredNotInvoiced) {
  {
    SCOPED_TRACE("sales note");
    ComprobarCopiaDeNotaFacturada<TAlbaranVenta, TFacturaSalidaAlmacen>(*this, &Venta);
  }
  {
    SCOPED_TRACE("purchase note");
    ComprobarCopiaDeNotaFacturada<TAlbaranCompra, TFacturaEntradaAlmacen>(*this, &Compra);
  }
}

// Deletes the stored document of the class and number in series 1, loaded in the caller's
// transaction; what its Delete answers.
template <class T>
std::function<int(db::Statement&, db::Query&)> BorrarCopia(int numero) {
  return [numero](db::Statement& st, db::Query& q) {
    T d;
    d.Serie->SetSerie(1);
    d.SetNumero(numero);
    EXPECT_EQ(d.Select(q), 1);
    return d.Delete(st);
  };
}

// A source is deleted while a line of it is served or ordered into a new document on another
// connection, from a copy loaded before: the serve waits for the delete and then finds the line
// gone, so it is refused as made from a stale copy, and no line claims to come from the deleted
// document.
template <class TFuente, class TDestino>
void ComprobarFuenteBorradaMientrasSeSirve(VersionGuardadaTest& t, int numero, const char* aviso,
                                           const std::function<int(TDestino&, TFuente&, db::Query&)>& servir) {
  TFuente fuente;
  NotaDeVino(fuente, numero);
  t.EnTransaccion([&](db::Statement& st, db::Query&) { ASSERT_EQ(fuente.Save(st), 1); });
  auto copia = CargarCopia<TFuente>(t, numero);
  t.avisos.Clear();
  db::Transaction primera(t.tdb.database());
  db::Statement st(primera);
  db::Query q(primera);
  ASSERT_EQ(BorrarCopia<TFuente>(numero)(st, q), 1);
  int servida = -1;
  const auto segunda = t.MientrasOtraConexion(primera, [&](db::Query& q2) {
    db::Statement st2(q2.transaction());
    TDestino destino;
    servida = servir(destino, *copia, q2);
    if (servida == 1) destino.SaveOrUpdate(st2);
  });
  EXPECT_EQ(segunda.fallo, "");
  EXPECT_EQ(servida, 0);
  EXPECT_EQ(segunda.avisos, std::vector<std::string>{AvisoCopiaAntigua(aviso)});
  EXPECT_EQ(t.Cuenta("SELECT (SELECT COUNT(*) FROM SALIDAALMACEN) + (SELECT COUNT(*) FROM ENTRADAALMACEN) FROM "
                     "RDB$DATABASE"),
            0);
  EXPECT_EQ(t.Cuenta("SELECT (SELECT COUNT(*) FROM REFERENCIASSALIDA) + (SELECT COUNT(*) FROM REFERENCIASENTRADA) "
                     "FROM RDB$DATABASE"),
            0);
}

TEST_F(VersionGuardadaTest, ASourceDeletedWhileALineIsServedFromItServesNothing) {
  // The wine is bought from supplier P1.
  tdb.Exec("UPDATE ARTICULO SET PROVEEDOR_='P1' WHERE ARTICULO_='VINO'");
  auto servirLinea = [](auto& destino, TDocumentoAlmacen& fuente, db::Query& q) {
    return destino.ServirLinea(fuente.Lineas.at(0).get(), q, 4);
  };
  {
    SCOPED_TRACE("a customer order's line served into a delivery note");
    ComprobarFuenteBorradaMientrasSeSirve<TPedidoCliente, TAlbaranVenta>(*this, 81, "Pedido de Venta : 0001/0000081",
                                                                         servirLinea);
  }
  {
    SCOPED_TRACE("a sales quotation's line ordered into a customer order");
    ComprobarFuenteBorradaMientrasSeSirve<TPresupuesto, TPedidoCliente>(
        *this, 82, "Presupuesto de Venta : 0001/0000082", servirLinea);
  }
  {
    SCOPED_TRACE("a purchase order received whole into a purchase note");
    ComprobarFuenteBorradaMientrasSeSirve<TPedidoCompra, TAlbaranCompra>(
        *this, 84, "Pedido de Compra : 0001/0000084", [](TAlbaranCompra& nota, TPedidoCompra& pedido, db::Query& q) {
          db::Statement st(q.transaction());
          return nota.ServirDocumento(&pedido, q, st);
        });
  }
  {
    SCOPED_TRACE("a customer order's line bought into a purchase order");
    ComprobarFuenteBorradaMientrasSeSirve<TPedidoCliente, TPedidoCompra>(
        *this, 85, "Pedido de Venta : 0001/0000085", [](TPedidoCompra& compra, TPedidoCliente& pedido, db::Query& q) {
          db::Statement st(q.transaction());
          return compra.ComprarLinea(pedido.Lineas.at(0).get(), q, st, 4);
        });
  }
  {
    SCOPED_TRACE("a sales quotation ordered whole into a customer order");
    ComprobarFuenteBorradaMientrasSeSirve<TPresupuesto, TPedidoCliente>(
        *this, 83, "Presupuesto de Venta : 0001/0000083",
        [](TPedidoCliente& pedido, TPresupuesto& presupuesto, db::Query& q) {
          return pedido.CrearDesdeDocumento(presupuesto, q);
        });
  }
}

// A delete never takes back a payment: a document whose own advance carries one (its payment,
// booked when the advance is stored, or a remittance) is refused with a warning, 0 and nothing
// deleted, its advance and movements as they were. An invoice whose notes go with it is refused
// likewise before anything is written.
// A delivery note or order deleted from a copy loaded before another session rewrote it (a line
// of 10 raised to 12) is refused as stale: it keeps its header and the line the other stored. A
// copy loaded after that rewrite deletes it.
template <class TNota>
void ComprobarBorradoDeCopiaAntigua(VersionGuardadaTest& t, int numero) {
  GuardarNotaDeVino<TNota>(t, numero);
  auto antigua = CargarCopia<TNota>(t, numero);
  EnOtraSesion<TNota>(t, numero, [](TNota& b, db::Statement& st, db::Query&) {
    b.Lineas.at(0)->CANTIDAD = 12;
    b.SetModificado(true);
    ASSERT_EQ(b.Update(st), 1);
  });
  const TNota muestra;
  const std::string tipo = std::to_string(muestra.GetTipo());
  const std::string notas = std::string("SELECT COUNT(*) FROM ") + muestra.Lado.tablaCabecera + " WHERE TIPO_=" +
                            tipo + " AND " + muestra.Lado.columnaNumero + "=" + std::to_string(numero);
  const std::string doce = std::string("SELECT COUNT(*) FROM ") + muestra.Lado.tablaLineas + " WHERE TIPO_=" + tipo +
                           " AND CANTIDAD=12 AND NUMERO_=" + std::to_string(numero);
  t.avisos.Clear();
  t.EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(antigua->Delete(st), 0); });
  EXPECT_EQ(t.avisos.texts(), std::vector<std::string>{AvisoCopiaAntigua(antigua->GetDescripcion())});
  EXPECT_EQ(t.Cuenta(notas), 1);
  EXPECT_EQ(t.Cuenta(doce), 1);

  auto vigente = CargarCopia<TNota>(t, numero);
  t.avisos.Clear();
  t.EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(vigente->Delete(st), 1); });
  EXPECT_TRUE(t.avisos.texts().empty());
  EXPECT_EQ(t.Cuenta(notas), 0);
}

TEST_F(VersionGuardadaTest, ADocumentDeletedFromACopyOlderThanItsRewriteIsRefusedAsStale) {
  {
    SCOPED_TRACE("sales note");
    ComprobarBorradoDeCopiaAntigua<TAlbaranVenta>(*this, 71);
  }
  {
    SCOPED_TRACE("purchase note");
    ComprobarBorradoDeCopiaAntigua<TAlbaranCompra>(*this, 72);
  }
  {
    SCOPED_TRACE("customer order");
    ComprobarBorradoDeCopiaAntigua<TPedidoCliente>(*this, 73);
  }
  {
    SCOPED_TRACE("purchase order");
    ComprobarBorradoDeCopiaAntigua<TPedidoCompra>(*this, 74);
  }
}

TEST_F(VersionGuardadaTest, ADeleteNeverTakesBackThePaymentOfItsOwnAdvance) {
  struct Caso {
    const char* nombre;
    std::function<int()> guardar;  // the document stored; its advance's due date
    std::function<int(db::Statement&, db::Query&)> borrar;
    const char* aviso;
    const char* titulo;
    std::string fila;  // the document's row
  };
  const Caso casos[] = {
      {"a sales note", [this] { return NotaConAnticipo<TAlbaranVenta, TVtoAnticipoCobro>(*this, 41); },
       BorrarCopia<TAlbaranVenta>(41),
       "No se puede eliminar el albarán 0001/0000041 ya que tiene anticipos cobrados y/o remesados", "Eliminar albarán",
       "SELECT COUNT(*) FROM SALIDAALMACEN WHERE TIPO_=10 AND NUMEROSALIDA_=41"},
      {"a purchase note", [this] { return NotaConAnticipo<TAlbaranCompra, TVtoAnticipoPago>(*this, 42); },
       BorrarCopia<TAlbaranCompra>(42),
       "No se puede eliminar el albarán 0001/0000042 ya que tiene anticipos pagados y/o remesados", "Eliminar albarán",
       "SELECT COUNT(*) FROM ENTRADAALMACEN WHERE TIPO_=10 AND NUMEROENTRADA_=42"},
      {"a purchase order",
       [this] { return NotaConAnticipo<TPedidoCompra, TVtoAnticipoPago>(*this, 43); },
       BorrarCopia<TPedidoCompra>(43),
       "No se puede eliminar el pedido 0001/0000043 ya que tiene anticipos pagados y/o remesados", "Eliminar pedido",
       "SELECT COUNT(*) FROM ENTRADAALMACEN WHERE TIPO_=9 AND NUMEROENTRADA_=43"},
      {"a purchase invoice deleted with its note (the user says so)",
       [this] {
         const int vto = NotaConAnticipo<TAlbaranCompra, TVtoAnticipoPago>(*this, 44);
         EnTransaccion([&](db::Statement& st, db::Query& q) {
           TAlbaranCompra n;
           n.Serie->SetSerie(1);
           n.SetNumero(44);
           ASSERT_EQ(n.Select(q), 1);
           ASSERT_EQ(FacturarNota<TFacturaEntradaAlmacen>(n, 12, st, q, 0), 1);
         });
         return vto;
       },
       [this](db::Statement& st, db::Query& q) {
         TFacturaEntradaAlmacen f;
         f.Serie->SERIE_ = 1;
         f.Numero = 12;
         EXPECT_EQ(f.Select(q), 1);
         f.FDirecta = 1;
         avisos.AnswerAsks(true);
         return f.Delete(st);
       },
       "No se puede eliminar el albarán 0001/0000044 ya que tiene anticipos pagados y/o remesados", "Eliminar factura",
       "SELECT COUNT(*) FROM FACTURACOMPRA WHERE SERIEFAC_=1 AND FACTURA_=12 AND EXISTS (SELECT 1 FROM ENTRADAALMACEN "
       "WHERE TIPO_=10 AND NUMEROENTRADA_=44 AND FACTURA_=12)"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    const int vto = c.guardar();
    const std::string anticipo = "SELECT (SELECT LIST(NUMERO || ':' || DEBE || ':' || HABER) FROM MOVIMIENTOCARTERA "
                                 "WHERE VENCIMIENTO_=" + std::to_string(vto) + ") FROM RDB$DATABASE";
    const std::string movimientos = Texto(anticipo);
    ASSERT_NE(movimientos, "<NULL>");
    avisos.Clear();
    EnTransaccion([&](db::Statement& st, db::Query& q) { EXPECT_EQ(c.borrar(st, q), 0); });
    // The refusal is the last thing said (after the question whether the notes go too).
    ASSERT_FALSE(avisos.entries().empty());
    EXPECT_EQ(avisos.entries().back().kind, Notifier::Kind::Warning);
    EXPECT_EQ(avisos.entries().back().caption, c.titulo);
    EXPECT_EQ(avisos.entries().back().text, c.aviso);
    EXPECT_EQ(Texto(anticipo), movimientos);
    EXPECT_EQ(Cuenta(c.fila), 1);
  }
}

// A store that is refused writes nothing, its lock on the header included: copies A and B of an
// invoice are loaded, one of its due dates carrying a payment; A's new total is refused by the
// payment rule and its transaction committed; B, which nothing stored since it was loaded, still
// stores its remark.
TEST_F(VersionGuardadaTest, ARefusedInvoiceStoreLeavesOtherCopiesCurrent) {
  struct Caso {
    const char* nombre;
    std::function<std::unique_ptr<TDocumento>(db::Statement&, db::Query&)> guardar;
    std::function<std::unique_ptr<TDocumento>(const TDocumento&, db::Query&)> cargar;
    std::function<void(TDocumento&)> cambiarTotal;
    std::function<void(TDocumento&, const std::string&)> anotar;
    std::function<std::string(const TDocumento&)> leer;
  };
  const Clase sobreNota =
      DeFacturaSobreNota<TFacturaEntradaAlmacen, TAlbaranCompra>("", "FACTURACOMPRA", "SERIEFAC_");
  const Clase directa = DeFacturaDirecta<TFacturaDirectaEntrada>("");
  const Caso casos[] = {
      {"purchase invoice over a note",
       [](db::Statement& st, db::Query& q) -> std::unique_ptr<TDocumento> {
         TAlbaranCompra nota;
         Compra(nota, 10);
         nota.SetNumero(51);
         EXPECT_EQ(nota.Save(st), 1);
         EXPECT_EQ(FacturarNota<TFacturaEntradaAlmacen>(nota, 11, st, q, 0), 1);
         auto f = std::make_unique<TFacturaEntradaAlmacen>();
         f->Numero = 11;
         return f;
       },
       sobreNota.cargar, [](TDocumento& d) { static_cast<TFacturaEntradaAlmacen&>(d).SetImporteTotal(999); },
       sobreNota.anotar, sobreNota.leer},
      {"direct purchase invoice",
       [](db::Statement& st, db::Query& q) -> std::unique_ptr<TDocumento> {
         auto d = std::make_unique<TFacturaDirectaEntrada>();
         Compra(*d->Albaran, 2);
         d->Albaran->FormaPago->Select(q);
         d->CalcTotales(q);
         EXPECT_EQ(d->Save(st), 1);
         return d;
       },
       directa.cargar,
       [](TDocumento& d) { static_cast<TFacturaDirectaEntrada&>(d).Albaran->Lineas.at(0)->CANTIDAD = 7; },
       directa.anotar, directa.leer},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    std::unique_ptr<TDocumento> guardado, a, b;
    EnTransaccion([&](db::Statement& st, db::Query& q) { guardado = c.guardar(st, q); });
    ASSERT_EQ(Cuenta("SELECT COUNT(*) FROM VENCIMIENTOPAGO WHERE SERIE_=1 AND FACTURA_=" +
                     std::to_string(guardado->GetNumero())),
              1);
    tdb.Exec("INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, DEBE, HABER) SELECT VENCIMIENTO_, 2, 'P', "
             "5, 0 FROM VENCIMIENTOPAGO WHERE SERIE_=1 AND FACTURA_=" + std::to_string(guardado->GetNumero()));
    EnTransaccion([&](db::Statement&, db::Query& q) { a = c.cargar(*guardado, q); });
    EnTransaccion([&](db::Statement&, db::Query& q) { b = c.cargar(*guardado, q); });
    avisos.Clear();
    c.cambiarTotal(*a);
    a->SetModificado(true);
    EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(a->Update(st), 0); });
    char rechazo[120];
    std::snprintf(rechazo, sizeof rechazo,
                  "No se puede modificar la factura 0001/%07d ya que tiene vencimientos pagados y/o remesados",
                  guardado->GetNumero());
    EXPECT_EQ(avisos.texts(), std::vector<std::string>{rechazo});
    avisos.Clear();
    c.anotar(*b, "de B");
    b->SetModificado(true);
    EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(b->Update(st), 1); });
    EXPECT_EQ(Texto(c.leer(*guardado)), "de B");
    EXPECT_TRUE(avisos.texts().empty());
  }
}

// An invoice whose due date carries a payment refuses its delete, and a new invoice stored under
// its number is refused too; a refusal holds nothing: while the refusing transaction is still
// open, another connection may write the due date at once (a payment booked on it does not wait).
TEST_F(VersionGuardadaTest, ARefusedInvoiceDeleteOrStoreHoldsNoDueDate) {
  GuardarNotaDeVino<TAlbaranCompra>(*this, 71);
  auto nota = CargarCopia<TAlbaranCompra>(*this, 71);
  EnTransaccion([&](db::Statement& st, db::Query& q) {
    ASSERT_EQ(FacturarNota<TFacturaEntradaAlmacen>(*nota, 31, st, q, 0), 1);
  });
  const int vto = Cuenta("SELECT VENCIMIENTO_ FROM VENCIMIENTOPAGO WHERE SERIE_=1 AND FACTURA_=31");
  tdb.Exec("INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, DEBE, HABER) VALUES (" + std::to_string(vto) +
           ", 2, 'P', 5, 0)");
  GuardarNotaDeVino<TAlbaranCompra>(*this, 72);
  auto otraNota = CargarCopia<TAlbaranCompra>(*this, 72);
  const struct {
    const char* nombre;
    std::function<int(db::Statement&, db::Query&)> rechazada;
  } casos[] = {
      {"the delete", BorrarCopia<TFacturaEntradaAlmacen>(31)},
      {"a new invoice under its number",
       [&](db::Statement& st, db::Query& q) { return FacturarNota<TFacturaEntradaAlmacen>(*otraNota, 31, st, q, 0); }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    avisos.Clear();
    db::Transaction primera(tdb.database());
    db::Statement st(primera);
    db::Query q(primera);
    EXPECT_EQ(c.rechazada(st, q), 0);
    EXPECT_EQ(avisos.texts().size(), 1u);
    auto otra = tdb.AttachAgain();
    db::Transaction tr2(*otra);
    EXPECT_NO_THROW(testing_support::Ejecutar(
        tr2, "UPDATE VENCIMIENTO SET VENCIMIENTO_=VENCIMIENTO_ WHERE VENCIMIENTO_=" + std::to_string(vto)));
    tr2.Rollback();
    primera.Commit();
  }
}


// ---- an own advance stored again with its document is updated in place ----

// Document `numero` of the class, with its advance of 50, copied by A; another session books a refund on
// the advance and remits it; A stores its copy with a remark: it is stored, and writes nothing of
// the advance it did not change (the refund and the remittance stay, and the party's account).
template <class TDoc, class TAnticipo>
void ComprobarReembolsoSeQueda(VersionGuardadaTest& t, int numero, const char* tablaAnticipos, const char* tablaParte) {
  NotaConAnticipo<TDoc, TAnticipo>(t, numero);
  auto a = CargarCopia<TDoc>(t, numero);
  const TDoc muestra;
  t.EnTransaccion([&](db::Statement& st, db::Query&) {
    ReembolsarAnticipo(st,
                       testing_support::Contar(st.transaction(),
                                               VencimientoDeAnticipo(tablaAnticipos, muestra.Lado.columnaNumero,
                                                                     muestra.GetTipo(), numero)),
                       (std::string("UPDATE ") + tablaParte).c_str());
  });
  const std::string anticipo = EstadoAnticipo(tablaAnticipos, muestra.Lado.columnaNumero, numero);
  const std::string parte = std::string("SELECT DEBE, HABER, SALDO FROM ") + tablaParte;
  const auto leer = [&] {
    db::Transaction tr(t.tdb.database());
    return testing_support::FilaTexto(tr, anticipo) + "|" + testing_support::FilaTexto(tr, parte);
  };
  const std::string antes = leer();
  t.avisos.Clear();
  t.EnTransaccion([&](db::Statement& st, db::Query& q) { EXPECT_EQ(Anotar(a, "vieja")(st, q), 1); });
  EXPECT_EQ(leer(), antes);
  EXPECT_TRUE(t.avisos.texts().empty());
}


TEST_F(VersionGuardadaTest, StoringADocumentAgainKeepsWhatThePortfolioBookedOnItsAdvance) {
  {
    SCOPED_TRACE("sales note");
    ComprobarReembolsoSeQueda<TAlbaranVenta, TVtoAnticipoCobro>(*this, 13, "VTOANTICOBRO", "CLIENTE");
  }
  {
    SCOPED_TRACE("customer order");
    ComprobarReembolsoSeQueda<TPedidoCliente, TVtoAnticipoCobro>(*this, 14, "VTOANTICOBRO", "CLIENTE");
  }
  {
    SCOPED_TRACE("purchase note");
    ComprobarReembolsoSeQueda<TAlbaranCompra, TVtoAnticipoPago>(*this, 15, "VTOANTIPAGO", "PROVEEDOR");
  }
  {
    SCOPED_TRACE("purchase order");
    ComprobarReembolsoSeQueda<TPedidoCompra, TVtoAnticipoPago>(*this, 16, "VTOANTIPAGO", "PROVEEDOR");
  }
}

// Whether the advance's due date is posted, and how many of its movements are.
std::string Contabilizado(VersionGuardadaTest& t, int v) {
  const std::string clave = std::to_string(v);
  return t.Texto("SELECT CONTABILIZADO FROM VENCIMIENTO WHERE VENCIMIENTO_=" + clave) + " " +
         std::to_string(t.Cuenta("SELECT COUNT(*) FROM MOVIMIENTOCARTERA WHERE CONTABILIZADO='S' AND VENCIMIENTO_=" +
                                 clave)) +
         "/" + std::to_string(t.Cuenta("SELECT COUNT(*) FROM MOVIMIENTOCARTERA WHERE VENCIMIENTO_=" + clave));
}

// Document 31 of the class stored with its paid advance of 50; the export posts the due date and
// both movements; a copy loaded before the posting, or after it, changes only its remark and is
// stored: it is stored, and the advance keeps its posted marks (the next export does not post it
// again). Nothing is warned.
template <class TDoc, class TAnticipo>
void ComprobarAnticipoContabilizado(VersionGuardadaTest& t) {
  for (const bool antes : {true, false}) {
    SCOPED_TRACE(antes ? "copy loaded before the posting" : "copy loaded after the posting");
    const int numero = antes ? 31 : 32;
    const int v = NotaConAnticipo<TDoc, TAnticipo>(t, numero);
    std::unique_ptr<TDoc> copia;
    if (antes) copia = t.template Leer<TDoc>(numero);
    t.tdb.Exec("UPDATE VENCIMIENTO SET CONTABILIZADO='S' WHERE VENCIMIENTO_=" + std::to_string(v) +
               ";UPDATE MOVIMIENTOCARTERA SET CONTABILIZADO='S' WHERE VENCIMIENTO_=" + std::to_string(v));
    if (!antes) copia = t.template Leer<TDoc>(numero);
    copia->SetObservaciones("Llamar antes");
    copia->SetModificado(true);
    t.avisos.Clear();
    t.EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(copia->Update(st), 1); });
    EXPECT_EQ(Contabilizado(t, v), "S 2/2");
    EXPECT_EQ(copia->Anticipos.at(0)->VENCIMIENTO_, v);
    EXPECT_TRUE(t.avisos.texts().empty());
  }
}

TEST_F(VersionGuardadaTest, StoringADocumentAgainKeepsThePostedMarksOfItsOwnAdvance) {
  {
    SCOPED_TRACE("sales note");
    ComprobarAnticipoContabilizado<TAlbaranVenta, TVtoAnticipoCobro>(*this);
  }
  {
    SCOPED_TRACE("customer order");
    ComprobarAnticipoContabilizado<TPedidoCliente, TVtoAnticipoCobro>(*this);
  }
  {
    SCOPED_TRACE("purchase note");
    ComprobarAnticipoContabilizado<TAlbaranCompra, TVtoAnticipoPago>(*this);
  }
  {
    SCOPED_TRACE("purchase order");
    ComprobarAnticipoContabilizado<TPedidoCompra, TVtoAnticipoPago>(*this);
  }
}

// Stores note `numero` of the side (a line of 2 bottles) applying `importe` of the advance `v` of
// order `numero`.
template <class TNota, class TAnticipo, class TParte>
void NotaQueAplica(VersionGuardadaTest& t, void (*cabecera)(TParte&, double), int numero, int v, double importe) {
  TNota nota;
  cabecera(nota, 2);
  nota.SetNumero(numero);
  auto aplicado = std::make_unique<TAnticipo>();
  aplicado->VENCIMIENTO_ = v;
  aplicado->SetImporteRef(importe);
  aplicado->SetTipoRef(tipo_documento::Albaran);
  aplicado->SetSerieRef(1);
  aplicado->SetNumDocRef(numero);
  aplicado->Documento = {true, tipo_documento::Pedido, 1, numero, ""};
  nota.AnticiposAplicados.push_back(std::move(aplicado));
  t.EnTransaccion([&](db::Statement& st, db::Query&) { ASSERT_EQ(nota.Save(st), 1); });
}

// The advance's amount and its origin's and collection's amounts, one text.
std::string ImportesAnticipo(VersionGuardadaTest& t, int v) {
  const std::string clave = std::to_string(v);
  return t.Texto("SELECT IMPORTE FROM VENCIMIENTO WHERE VENCIMIENTO_=" + clave) + " " +
         t.Texto("SELECT LIST(CAST(DEBE + HABER AS INTEGER), ' ') FROM (SELECT DEBE, HABER FROM MOVIMIENTOCARTERA "
                 "WHERE VENCIMIENTO_=" + clave + " ORDER BY NUMERO)");
}

// An own advance's amount set from a current copy: never below what it has given, applied to a
// note or drawn by an invoice, as applying or drawing past it is refused. Each row: what the
// advance of 50 of document `numero` has given, the amount the copy sets, whether the store is
// taken, and the amounts stored after (advance, origin, collection).
template <class TNota, class TPedido, class TFactura, class TAnticipo, class TParte>
void ComprobarImporteAnticipo(VersionGuardadaTest& t, void (*cabecera)(TParte&, double)) {
  struct Caso {
    const char* caso;
    bool pedido;   // the order's advance, 40 of it applied to a note; else the note's, drawn whole
    double nuevo;
    int filas;
    const char* guardado;
  } casos[] = {
      {"a note's advance drawn whole by an invoice is not lowered", false, 20, 0, "50 50 50"},
      {"an order's advance applied 40 to a note is not lowered below 40", true, 20, 0, "50 50 50"},
      {"an order's advance applied 40 to a note is lowered to 45", true, 45, 1, "45 45 45"},
      {"an order's advance applied 40 to a note is raised to 60", true, 60, 1, "60 60 60"},
  };
  int numero = 40;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.caso);
    numero += 2;
    int v = 0;
    if (c.pedido) {
      v = NotaConAnticipo<TPedido, TAnticipo>(t, numero);
      NotaQueAplica<TNota, TAnticipo>(t, cabecera, numero, v, 40);
    } else {
      v = NotaConAnticipo<TNota, TAnticipo>(t, numero);
      FacturarConAnticipo<TNota, TFactura>(numero)(t, v);
    }
    t.avisos.Clear();
    int filas = -1;
    if (c.pedido) {
      auto copia = t.template Leer<TPedido>(numero);
      copia->Anticipos.at(0)->IMPORTE = c.nuevo;
      copia->SetModificado(true);
      t.EnTransaccion([&](db::Statement& st, db::Query&) { filas = copia->Update(st); });
    } else {
      auto copia = t.template Leer<TNota>(numero);
      copia->Anticipos.at(0)->IMPORTE = c.nuevo;
      copia->SetModificado(true);
      t.EnTransaccion([&](db::Statement& st, db::Query&) { filas = copia->Update(st); });
    }
    EXPECT_EQ(filas, c.filas);
    EXPECT_EQ(ImportesAnticipo(t, v), c.guardado);
    if (c.filas == 0) {
      const auto textos = t.avisos.texts();
      ASSERT_EQ(textos.size(), 1u);
      EXPECT_NE(textos[0].find("No se puede bajar el anticipo " + SieteDigitos(v)), std::string::npos) << textos[0];
    } else {
      EXPECT_TRUE(t.avisos.texts().empty());
    }
  }
}

TEST_F(VersionGuardadaTest, AnOwnAdvanceIsNeverLoweredBelowWhatItHasGiven) {
  {
    SCOPED_TRACE("sales");
    ComprobarImporteAnticipo<TAlbaranVenta, TPedidoCliente, TFacturaSalidaAlmacen, TVtoAnticipoCobro, TSalidaAlmacen>(
        *this, &Venta);
  }
  {
    SCOPED_TRACE("purchases");
    ComprobarImporteAnticipo<TAlbaranCompra, TPedidoCompra, TFacturaEntradaAlmacen, TVtoAnticipoPago, TEntradaAlmacen>(
        *this, &Compra);
  }
}

// Order 91 of the side with its advance of 50, its collection taken away so that it carries
// nothing, and note 91 applying 10 of it. A copy of the order is loaded (then the advance may not
// be dropped: a note applies it); the note is stored again without its application; then the
// order's copy is stored without its advance. Removing an application holds the advance it named,
// as writing one does, so the copy, which knew the advance applied, is stale: refused, the advance
// stays. A copy loaded after the removal drops it.
template <class TPedido, class TNota, class TAnticipo, class TParte>
void ComprobarAplicacionQuitada(VersionGuardadaTest& t, void (*cabecera)(TParte&, double), const char* tablaAnticipos) {
  const int v = NotaConAnticipo<TPedido, TAnticipo>(t, 91);
  t.tdb.Exec("DELETE FROM MOVIMIENTOCARTERA WHERE NUMERO>1 AND VENCIMIENTO_=" + std::to_string(v));
  NotaQueAplica<TNota, TAnticipo>(t, cabecera, 91, v, 10);
  auto pedido = CargarCopia<TPedido>(t, 91);
  ASSERT_EQ(pedido->Anticipos.size(), 1u);
  auto nota = CargarCopia<TNota>(t, 91);
  ASSERT_EQ(nota->AnticiposAplicados.size(), 1u);
  nota->ClearAnticiposAplicados();
  nota->SetModificado(true);
  t.EnTransaccion([&](db::Statement& st, db::Query&) { ASSERT_EQ(nota->Update(st), 1); });
  const std::string guardado = std::string("SELECT COUNT(*) FROM ") + tablaAnticipos + " WHERE VENCIMIENTO_=" +
                               std::to_string(v);
  t.avisos.Clear();
  t.EnTransaccion([&](db::Statement& st, db::Query& q) { EXPECT_EQ(SinAnticipos(pedido)(st, q), 0); });
  EXPECT_EQ(t.avisos.texts(), std::vector<std::string>{AvisoCopiaAntigua(pedido->GetDescripcion())});
  EXPECT_EQ(t.Cuenta(guardado), 1);
  auto actual = CargarCopia<TPedido>(t, 91);
  t.avisos.Clear();
  t.EnTransaccion([&](db::Statement& st, db::Query& q) { EXPECT_EQ(SinAnticipos(actual)(st, q), 1); });
  EXPECT_TRUE(t.avisos.texts().empty());
  EXPECT_EQ(t.Cuenta(guardado), 0);
}

TEST_F(VersionGuardadaTest, AnAdvanceWhoseApplicationWasRemovedSinceIsNotDroppedByACopyThatKnewItApplied) {
  {
    SCOPED_TRACE("sales");
    ComprobarAplicacionQuitada<TPedidoCliente, TAlbaranVenta, TVtoAnticipoCobro, TSalidaAlmacen>(*this, &Venta,
                                                                                                 "VTOANTICOBRO");
  }
  {
    SCOPED_TRACE("purchases");
    ComprobarAplicacionQuitada<TPedidoCompra, TAlbaranCompra, TVtoAnticipoPago, TEntradaAlmacen>(*this, &Compra,
                                                                                                 "VTOANTIPAGO");
  }
}

// Order 51 with a line, copies A and B loaded; A orders a line of another party's quotation into
// its copy, or the whole quotation: refused (0) as the parties differ. The refusal gives back its
// hold on the order: B, which nothing stored since it was loaded, stores a new remark.
template <class TPedido, class TFuente, class TParte>
void ComprobarPedidoRechazado(VersionGuardadaTest& t, void (*cabecera)(TParte&, double), const char* otraParte) {
  for (const bool entero : {false, true}) {
    SCOPED_TRACE(entero ? "the whole quotation" : "one line");
    const int numero = entero ? 52 : 51;
    GuardarNotaDeVino<TPedido>(t, numero);
    TFuente fuente;
    cabecera(fuente, 4);
    fuente.SetNumero(numero);
    if constexpr (std::is_base_of_v<TSalidaAlmacen, TFuente>)
      fuente.Cliente->SetCodigo(2);
    else
      fuente.Proveedor->SetCodigo(otraParte);
    t.EnTransaccion([&](db::Statement& st, db::Query&) { ASSERT_EQ(fuente.Save(st), 1); });
    auto a = t.template Leer<TPedido>(numero);
    auto b = t.template Leer<TPedido>(numero);
    auto presupuesto = t.template Leer<TFuente>(numero);
    t.EnTransaccion([&](db::Statement&, db::Query& q) {
      TLineaAlmacen* linea = presupuesto->Lineas.at(0).get();
      if (entero)
        EXPECT_EQ(a->CrearDesdeDocumento(*presupuesto, q), 0);
      else if constexpr (std::is_same_v<TPedido, TPedidoCompra>)
        EXPECT_EQ(a->PedirLinea(linea, q, 1), 0);
      else
        EXPECT_EQ(a->ServirLinea(linea, q, 1), 0);
    });
    t.avisos.Clear();
    b->SetObservaciones("Llamar antes");
    b->SetModificado(true);
    t.EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(b->Update(st), 1); });
    EXPECT_TRUE(t.avisos.texts().empty());
  }
}

TEST_F(VersionGuardadaTest, ARefusedOrderingIntoAnOrderLeavesItsOtherCopiesCurrent) {
  tdb.Exec("INSERT INTO CLIENTE (CLIENTE_, NOMBRE, DEBE, HABER, SALDO) VALUES (2, 'Bar Sur', 0, 0, 0);"
           "INSERT INTO PROVEEDOR (PROVEEDOR_, NOMBRE, DEBE, HABER, SALDO) VALUES ('P2', 'Bodegas Sur', 0, 0, 0);");
  {
    SCOPED_TRACE("customer order");
    ComprobarPedidoRechazado<TPedidoCliente, TPresupuesto, TSalidaAlmacen>(*this, &Venta, "");
  }
  {
    SCOPED_TRACE("purchase order");
    ComprobarPedidoRechazado<TPedidoCompra, TPropuestaCompra, TEntradaAlmacen>(*this, &Compra, "P2");
  }
}

// Order 61 of the side carries an advance of 50 and note 61 applies 30 of it; current copies of
// both are loaded. An invoice over the note draws the 30 on one connection while the order's copy
// stores a new remark on another, the invoice first: the order waits for the invoice and is then
// stored, the invoice's drawing untouched, and nobody is told anything.
template <class TNota, class TPedido, class TFactura, class TAnticipo, class TParte>
void ComprobarPedidoMientrasFactura(VersionGuardadaTest& t, void (*cabecera)(TParte&, double)) {
  const int numero = 61;
  const int v = NotaConAnticipo<TPedido, TAnticipo>(t, numero);
  NotaQueAplica<TNota, TAnticipo>(t, cabecera, numero, v, 30);
  auto pedido = t.template Leer<TPedido>(numero);
  auto nota = t.template Leer<TNota>(numero);
  t.avisos.Clear();
  db::Transaction primera(t.tdb.database());
  {
    db::Statement st(primera);
    db::Query q(primera);
    ASSERT_EQ(FacturarNota<TFactura>(*nota, 8, st, q, 30), 1);
  }
  int filas = -1;
  const auto otra = t.MientrasOtraConexion(primera, [&](db::Query& q) {
    db::Statement st(q.transaction());
    pedido->SetObservaciones("Llamar antes");
    pedido->SetModificado(true);
    filas = pedido->Update(st);
  });
  EXPECT_EQ(otra.fallo, "");
  EXPECT_EQ(filas, 1);
  EXPECT_TRUE(otra.avisos.empty()) << (otra.avisos.empty() ? "" : otra.avisos[0]);
  EXPECT_TRUE(t.avisos.texts().empty());
  EXPECT_EQ(ImportesAnticipo(t, v), "50 50 50");
  EXPECT_DOUBLE_EQ(t.Numero("SELECT SUM(IMPORTE_REF) FROM REFERENCIASVTO WHERE FACTURA_REF>0 AND VENCIMIENTO_=" +
                            std::to_string(v)),
                   30);
}

TEST_F(VersionGuardadaTest, AnOrderStoredWhileAnInvoiceDrawsItsAdvanceIsStoredAfterTheInvoice) {
  {
    SCOPED_TRACE("sales");
    ComprobarPedidoMientrasFactura<TAlbaranVenta, TPedidoCliente, TFacturaSalidaAlmacen, TVtoAnticipoCobro,
                                   TSalidaAlmacen>(*this, &Venta);
  }
  {
    SCOPED_TRACE("purchases");
    ComprobarPedidoMientrasFactura<TAlbaranCompra, TPedidoCompra, TFacturaEntradaAlmacen, TVtoAnticipoPago,
                                   TEntradaAlmacen>(*this, &Compra);
  }
}

// Invoice `numero` + 100 of the side over notes `numero` and `numero` + 1 (10 bottles each),
// stored with its due dates; the invoice's copy, loaded whole in a transaction of its own.
template <class TNota, class TFactura>
std::shared_ptr<TFactura> FacturaDeDosNotas(VersionGuardadaTest& t, int numero) {
  GuardarNotaDeVino<TNota>(t, numero);
  GuardarNotaDeVino<TNota>(t, numero + 1);
  auto primera = CargarCopia<TNota>(t, numero);
  auto segunda = CargarCopia<TNota>(t, numero + 1);
  t.EnTransaccion([&](db::Statement& st, db::Query& q) {
    TFactura f;
    f.Serie->SERIE_ = 1;
    f.Serie->Select(q);
    for (TNota* n : {primera.get(), segunda.get()}) {
      n->FormaPago->Select(q);
      n->CalcTotales(q);
      if constexpr (std::is_same_v<TFactura, TFacturaSalidaAlmacen>)
        ASSERT_TRUE(f.AddAlbaran(n, nullptr, nullptr));
      else
        ASSERT_TRUE(f.AddAlbaran(n, &q));
    }
    f.Numero = numero + 100;
    f.CalcTotales(q);
    f.CalcVencimientos(q, true);
    ASSERT_EQ(f.Save(st), 1);
  });
  auto a = std::make_shared<TFactura>();
  a->Serie->SERIE_ = 1;
  a->Numero = numero + 100;
  t.EnTransaccion([&](db::Statement&, db::Query& q) { EXPECT_EQ(a->Select(q), 1); });
  return a;
}

// The invoice's copy drops its second note and is stored; its answer, or the text of what it threw.
template <class TFactura>
std::string SoltarSegundaNota(TFactura& f, VersionGuardadaTest& t) {
  std::string respuesta;
  try {
    t.EnTransaccion([&](db::Statement& st, db::Query& q) {
      f.Albaranes.pop_back();
      f.CalcTotales(q);
      f.SetModificado(true);
      respuesta = std::to_string(f.Update(st));
    });
  } catch (const std::exception& e) {
    respuesta = e.what();
  }
  return respuesta;
}

// An invoice over two notes drops the second while another connection stores that note's remark
// (on the sales side that store also writes the invoice's collected mark, so it holds the
// invoice's own row too). While that store holds its rows to its end, the invoice waits and is
// then refused as a stale copy: 0, the warning naming what was held, nothing written; the remark
// is stored. When the store ends while the invoice waits, the invoice either waits it out (1: the
// note released, its remark kept) or is refused the same way (past its wait; or, on the sales
// side, because its own row was stored since). Never the engine's conflict, never a 0 that says
// nothing.
template <class TNota, class TFactura>
void SoltarNotaQueOtraConexionGuarda(VersionGuardadaTest& t, int numero) {
  const TNota muestra;
  const LadoFactura& lado = muestra.Lado.salida ? LadoFactura::Venta : LadoFactura::Compra;
  const std::string nota = std::string("FROM ") + muestra.Lado.tablaCabecera + " WHERE TIPO_=10 AND " +
                           muestra.Lado.columnaNumero + "=" + std::to_string(numero + 1);
  const std::string factura = std::string("FROM ") + lado.tabla + " WHERE FACTURA_=" + std::to_string(numero + 100);
  const std::string estado = "SELECT COALESCE(SERIEFAC_, 0), COALESCE(FACTURADO, 'N') " + nota;
  // What the store held by the other connection names: a sales note's store writes its invoice's
  // collected mark too, so the invoice's own row is the one held, and then stored since.
  auto aviso = [&](TFactura& f, int n) {
    return AvisoCopiaAntigua(muestra.Lado.salida ? f.GetDescripcion() : CargarCopia<TNota>(t, n)->GetDescripcion());
  };
  // The other connection's store of the note's remark, left open.
  auto anotar = [&](db::Transaction& tr) {
    db::Statement st(tr);
    db::Query q(tr);
    TNota x;
    x.Serie->SetSerie(1);
    x.SetNumero(numero + 1);
    ASSERT_EQ(x.Select(q), 1);
    x.SetObservaciones("de X");
    x.SetModificado(true);
    ASSERT_EQ(x.Update(st), 1);
  };
  {
    SCOPED_TRACE("the note held to the end");
    auto a = FacturaDeDosNotas<TNota, TFactura>(t, numero);
    const std::string antes = t.Texto(estado) + "|" + t.Texto("SELECT SUBTOTAL " + factura);
    auto otra = t.tdb.AttachAgain();
    db::Transaction x(*otra);
    anotar(x);
    t.avisos.Clear();
    const std::string respuesta = SoltarSegundaNota(*a, t);
    x.Commit();
    EXPECT_EQ(respuesta, "0");
    EXPECT_EQ(t.avisos.texts(), std::vector<std::string>{aviso(*a, numero + 1)});
    EXPECT_EQ(t.Texto(estado) + "|" + t.Texto("SELECT SUBTOTAL " + factura), antes);
    EXPECT_EQ(t.Texto("SELECT OBSERVACIONES " + nota), "de X");
  }
  {
    SCOPED_TRACE("the note's store ends while the invoice waits");
    numero += 2;
    auto a = FacturaDeDosNotas<TNota, TFactura>(t, numero);
    auto otra = t.tdb.AttachAgain();
    db::Transaction x(*otra);
    anotar(x);
    std::string respuesta;
    std::vector<std::string> avisos;
    std::atomic<bool> terminada{false};
    std::thread factura([&] {
      testing_support::RecordingNotifier propios;
      respuesta = SoltarSegundaNota(*a, t);
      avisos = propios.texts();
      terminada = true;
    });
    // The invoice holds its row once its store has begun: a write of that row fails at once then.
    auto sonda = t.tdb.AttachAgain();
    EXPECT_TRUE(testing_support::Hasta([&] {
      db::Transaction tr(*sonda);
      try {
        testing_support::Ejecutar(tr, "UPDATE " + std::string(lado.tabla) + " SET FACTURA_=FACTURA_ WHERE FACTURA_=" +
                                          std::to_string(numero + 100));
        tr.Rollback();
        return terminada.load();
      } catch (const db::Error&) {
        return true;
      }
    }));
    x.Commit();
    factura.join();
    const std::string nota2 = std::string("FROM ") + muestra.Lado.tablaCabecera + " WHERE TIPO_=10 AND " +
                              muestra.Lado.columnaNumero + "=" + std::to_string(numero + 1);
    EXPECT_EQ(t.Texto("SELECT OBSERVACIONES " + nota2), "de X");
    if (respuesta == "1") {
      EXPECT_TRUE(avisos.empty());
      EXPECT_EQ(t.Texto("SELECT COALESCE(SERIEFAC_, 0) || COALESCE(FACTURADO, 'N') " + nota2), "0N");
    } else {
      EXPECT_EQ(respuesta, "0");
      EXPECT_EQ(avisos, std::vector<std::string>{aviso(*a, numero + 1)});
      EXPECT_EQ(t.Texto("SELECT COALESCE(SERIEFAC_, 0) || COALESCE(FACTURADO, 'N') " + nota2), "1S");
    }
  }
}

TEST_F(VersionGuardadaTest, AnInvoiceDroppingANoteAnotherConnectionIsStoringWaitsItOutOrSaysTheCopyIsStale) {
  {
    SCOPED_TRACE("sales");
    SoltarNotaQueOtraConexionGuarda<TAlbaranVenta, TFacturaSalidaAlmacen>(*this, 81);
  }
  {
    SCOPED_TRACE("purchases");
    SoltarNotaQueOtraConexionGuarda<TAlbaranCompra, TFacturaEntradaAlmacen>(*this, 91);
  }
}

// Two stores of one party that both draw due-date numbers and move the party's balance. The
// first, A, in one transaction, stores note `numero` with an advance of its own (drawing its due
// date, so it holds the numbering until it ends) and then an invoice over it, numbered `numero` +
// 100; the other, B, on a connection of its own, is `b`, a rewrite that makes the party's due dates
// again, started once A holds the numbering and let go once it waits for it. Both end, B after A,
// and both are stored: the party's balance moves by what each stores.
template <class TNota, class TAnticipo, class TFactura>
void DosGuardadosDeUnaParte(VersionGuardadaTest& t, int numero, const std::function<int(db::Statement&, db::Query&)>& b) {
  std::string falloB;
  int respuestaB = -1;
  std::atomic<bool> terminadaB{false};
  db::Transaction tr(t.tdb.database());
  db::Statement st(tr);
  db::Query q(tr);
  TNota nota;
  NotaDeVinoConAnticipo<TNota, TAnticipo>(nota, numero);
  ASSERT_EQ(nota.Save(st), 1);
  std::thread otra([&] {
    testing_support::RecordingNotifier propios;
    try {
      auto base = t.tdb.AttachAgain();
      db::Transaction tr2(*base);
      db::Statement st2(tr2);
      db::Query q2(tr2);
      respuestaB = b(st2, q2);
      tr2.Commit();
    } catch (const std::exception& e) {
      falloB = e.what();
    }
    terminadaB = true;
  });
  // B waits for the numbering A holds.
  EXPECT_TRUE(testing_support::Hasta([&] {
    return db::WaitingForRow(tr, numero_vencimiento::kFilaNumeroVencimiento) == 1 || terminadaB.load();
  }));
  std::string falloA;
  int respuestaA = -1;
  try {
    respuestaA = FacturarNota<TFactura>(nota, numero + 100, st, q, 0);
    tr.Commit();
  } catch (const std::exception& e) {
    falloA = e.what();
    tr.Rollback();
  }
  otra.join();
  EXPECT_EQ(falloA, "");
  EXPECT_EQ(respuestaA, 1);
  EXPECT_EQ(falloB, "");
  EXPECT_EQ(respuestaB, 1);
  const LadoFactura& lado = nota.Lado.salida ? LadoFactura::Venta : LadoFactura::Compra;
  EXPECT_EQ(t.Cuenta(std::string("SELECT COUNT(*) FROM ") + lado.tabla + " WHERE FACTURA_=" +
                     std::to_string(numero + 100)),
            1);
  // The party's balance is what its invoices' due dates charge.
  EXPECT_NEAR(t.Numero(nota.Lado.salida
                           ? "SELECT (SELECT SUM(V.IMPORTE) FROM VENCIMIENTO V JOIN VENCIMIENTOCOBRO C ON "
                             "C.VENCIMIENTO_=V.VENCIMIENTO_) - DEBE FROM CLIENTE"
                           : "SELECT (SELECT SUM(V.IMPORTE) FROM VENCIMIENTO V JOIN VENCIMIENTOPAGO C ON "
                             "C.VENCIMIENTO_=V.VENCIMIENTO_) - HABER FROM PROVEEDOR"),
              0, 0.005);
}

// A store draws its due-date numbers before it moves a party's balance, or takes the numbering
// first: a rewrite that takes the party's old due dates back off its balance and then draws new
// ones never holds the party while another store that holds the numbering waits for it.
TEST_F(VersionGuardadaTest, TwoStoresOfOnePartyNumberingDueDatesBothEndAndAreStored) {
  {
    SCOPED_TRACE("a purchase invoice rewritten with a new total");
    GuardarNotaDeVino<TAlbaranCompra>(*this, 71);
    auto nota = CargarCopia<TAlbaranCompra>(*this, 71);
    EnTransaccion([&](db::Statement& st, db::Query& q) {
      ASSERT_EQ(FacturarNota<TFacturaEntradaAlmacen>(*nota, 7, st, q, 0), 1);
    });
    auto b = std::make_shared<TFacturaEntradaAlmacen>();
    b->Serie->SERIE_ = 1;
    b->Numero = 7;
    EnTransaccion([&](db::Statement&, db::Query& q) { ASSERT_EQ(b->Select(q), 1); });
    DosGuardadosDeUnaParte<TAlbaranCompra, TVtoAnticipoPago, TFacturaEntradaAlmacen>(
        *this, 72, [&](db::Statement& st, db::Query&) {
          b->SetImporteTotal(90);
          b->SetModificado(true);
          return b->Update(st);
        });
    EXPECT_DOUBLE_EQ(Numero("SELECT TOTAL FROM FACTURACOMPRA WHERE FACTURA_=7"), 90);
  }
  {
    SCOPED_TRACE("a direct sales invoice rewritten with a new quantity");
    std::shared_ptr<TFacturaDirectaSalida> b;
    EnTransaccion([&](db::Statement& st, db::Query& q) {
      auto d = DeFacturaDirecta<TFacturaDirectaSalida>("").guardar(st, q);
      b.reset(static_cast<TFacturaDirectaSalida*>(d.release()));
    });
    b = CargarCopiaDirecta(*this, b->Numero, b->Albaran->GetNumero());
    DosGuardadosDeUnaParte<TAlbaranVenta, TVtoAnticipoCobro, TFacturaSalidaAlmacen>(
        *this, 73, [&](db::Statement& st, db::Query&) {
          b->Albaran->Lineas.at(0)->CANTIDAD = 7;
          b->SetModificado(true);
          return b->Update(st);
        });
    EXPECT_DOUBLE_EQ(Numero("SELECT SUM(CANTIDAD) FROM LINEASALIDA WHERE TIPO_=10 AND NUMERO_=" +
                            std::to_string(b->Albaran->GetNumero())),
                     7);
  }
}

// ---- the generated test: random sequences of two sessions' writes from their copies ----

// The side a generated sequence runs on: its note, order, advance, invoice and portfolio classes,
// the tables the invariants read beside the side's own (LadoAlmacen), how a stored applied note
// moves the stock, and how a note takes an order's line: a sales note serves up to 3 of it, never
// more than its copy of the order says is left (the quantity the user delivers: a delivery may
// bring more than the line still has pending, as a stale copy's does); a purchase note receives
// what is left of it, read under the line's lock, so it never receives past the line's quantity.
struct LadoVentaGenerado {
  using Nota = TAlbaranVenta;
  using Pedido = TPedidoCliente;
  using Anticipo = TVtoAnticipoCobro;
  using Factura = TFacturaSalidaAlmacen;
  using Vencimiento = TVencimientoCobro;
  using Movimiento = TMvtoCarteraCobro;
  static constexpr const char* kAnticipos = "VTOANTICOBRO";
  static constexpr const char* kFacturas = "FACTURA";
  static constexpr const char* kSerieFactura = "SERIE_";    // of the invoice's row
  static constexpr const char* kFacturaDeNota = "NUMEROFAC_";  // the note's invoice column
  static constexpr const char* kParte = "CLIENTE";
  static constexpr int kSigno = -1;  // a stored applied note takes its lines out of the warehouse
  static constexpr bool kTomaLoPendiente = false;  // a note serves what it is asked to
  static int Servir(Nota& nota, Pedido& pedido, db::Statement&, db::Query& q) {
    const TLineaAlmacen& linea = *pedido.Lineas.at(0);
    const double queda = std::min(3.0, linea.CANTIDAD - linea.CANT_SERVIDA);
    return queda > 0 ? nota.ServirLinea(pedido.Lineas.at(0).get(), q, queda) : 0;
  }
};
struct LadoCompraGenerado {
  using Nota = TAlbaranCompra;
  using Pedido = TPedidoCompra;
  using Anticipo = TVtoAnticipoPago;
  using Factura = TFacturaEntradaAlmacen;
  using Vencimiento = TVencimientoPago;
  using Movimiento = TMvtoCarteraPago;
  static constexpr const char* kAnticipos = "VTOANTIPAGO";
  static constexpr const char* kFacturas = "FACTURACOMPRA";
  static constexpr const char* kSerieFactura = "SERIEFAC_";
  static constexpr const char* kFacturaDeNota = "FACTURA_";
  static constexpr const char* kParte = "PROVEEDOR";
  static constexpr int kSigno = 1;  // a stored applied note brings its lines into the warehouse
  static constexpr bool kTomaLoPendiente = true;  // a note receives what is left to receive
  static int Servir(Nota& nota, Pedido& pedido, db::Statement& st, db::Query& q) {
    return nota.ServirDocumento(&pedido, q, st);
  }
};

// A database of its own per generated case: the shop of VersionGuardadaTest, set up anew.
struct TiendaGenerada : VersionGuardadaTest {
  TiendaGenerada() { SetUp(); }
  void TestBody() override {}
};

// ---- the model: what is stored, and what each session's copies stand for ----

// An advance on the side's portfolio: order 1's (nota -1) or a note's own. Every advance stored
// with its document books its collection (movement 2) beside its origin (movement 1), so it
// carries money from then on: no store drops it.
struct AnticipoModelo {
  int nota = -1;
  int importe = 50;
  bool remesado = false, contabilizado = false;
  std::set<int> movimientos = {1, 2};
  std::set<int> movimientosContabilizados;
  // The writes of its due date's row, holds included (a remittance, a posting, a payment booked or
  // removed, a store of its note): what a copy that writes or drops it compares. A copy that never
  // knew it at this count is stale.
  int version = 0;
};

// An advance as a session's copy of a note holds it: a stored one (id) with the amount the copy
// sets, or one the copy added (id -1) and has not stored.
struct AnticipoEnCopia {
  int id = -1;
  int importe = 10;
};

// A stored delivery note: its header's writes (every store, stock move, invoice's link or
// release, and hold), and what the rows hold.
struct NotaModelo {
  bool guardada = true;
  int version = 0;
  std::string observaciones;
  int factura = 0;  // the invoice's number that holds it, 0 for none
  bool stock = false;
  std::vector<int> lineas = {10};  // the quantity of each line, in order
  std::vector<int> anticipos;      // its own advances, by id
  int aplicado = 0;                // of order 1's advance
};

// A session's copy of a note: the version it stands for and what it holds, stored or not.
struct CopiaNotaModelo {
  int version = 0;
  bool stock = false;
  bool facturada = false;
  std::string observaciones;
  std::vector<int> lineas;
  std::vector<AnticipoEnCopia> anticipos;
  int aplicado = 0;
  // What the copy knows of each own advance: every version of it the copy loaded, or its stores
  // held or wrote while it knew the advance.
  std::map<int, std::set<int>> versiones;
};

// Order 1's header and line, as stored; and a session's copy of it.
struct PedidoModelo {
  int version = 0;
  std::string observaciones;
  int cantidad = 10;
  int servida = 0;
  int servido = 0;  // the line's served state: 0 nothing, 2 part, 1 exactly all
};
// The served state of a line of `cantidad` of which `servida` was served, as any write that
// serves from it or rewrites it stores it: 0 nothing, 2 part, 1 all; past it, as it was.
inline int EstadoServido(int servida, int cantidad, int antes) {
  return servida == 0 ? 0 : servida < cantidad ? 2 : servida == cantidad ? 1 : antes;
}
struct CopiaPedidoModelo {
  int version = 0;
  std::string observaciones;
  int cantidad = 10;
  int servida = 0;
  int servido = 0;
  // The order's own served state in the copy: its lines' as loaded, or as its last store left them.
  int cabecera = 0;
};

// An invoice over one note, with its one due date.
struct FacturaModelo {
  int numero = 0;
  int nota = 0;
  bool guardada = true;
  int versionVto = 0;  // the writes of its due date's row
  bool marcada = false;
  std::string referencia = {};  // what a copy of its due date stored as its reference; empty: none did
};
// A session's copy of an invoice's due date: the invoice, and the version of its row it knew.
struct CopiaVtoModelo {
  int factura = -1;
  int version = 0;
};

// A payment the portfolio booked: the advance and the movement's number.
using PagoModelo = std::pair<int, int>;

struct ModeloDocumentos {
  static constexpr int kNotas = 3;
  NotaModelo notas[kNotas];
  CopiaNotaModelo copias[2][kNotas];
  PedidoModelo pedido;
  CopiaPedidoModelo pedidos[2];
  std::vector<AnticipoModelo> anticipos;  // id 0: order 1's
  std::vector<FacturaModelo> facturas;
  CopiaVtoModelo vtos[2];
  std::vector<PagoModelo> pagos;
  int siguienteFactura = 5;
  int referencias = 0;  // the references due dates' copies were given, each new
  int vendidas = 0;
  int minimoGuardado = 0;
  int minimoCopia[2] = {};

  ModeloDocumentos() {
    anticipos.push_back(AnticipoModelo{});
    for (int n = 0; n < 2; ++n) {
      AnticipoModelo propio;
      propio.nota = n;
      anticipos.push_back(propio);
      notas[n].anticipos.push_back(n + 1);
    }
    for (int s = 0; s < 2; ++s) {
      for (int n = 0; n < kNotas; ++n) Cargar(s, n);
      CargarPedido(s);
    }
  }

  void Cargar(int s, int n) {
    const NotaModelo& nota = notas[n];
    CopiaNotaModelo c;
    c.version = nota.version;
    c.stock = nota.stock;
    c.facturada = nota.factura != 0;
    c.observaciones = nota.observaciones;
    c.lineas = nota.lineas;
    for (const int id : nota.anticipos) {
      c.anticipos.push_back({id, anticipos[id].importe});
      c.versiones[id].insert(anticipos[id].version);
    }
    c.aplicado = nota.aplicado;
    copias[s][n] = c;
  }
  void CargarPedido(int s) {
    pedidos[s] = {pedido.version, pedido.observaciones, pedido.cantidad, pedido.servida, pedido.servido, pedido.servido};
  }
  bool Vigente(int s, int n) const { return notas[n].guardada && copias[s][n].version == notas[n].version; }
  // What the others apply of order 1's advance, besides note `n`.
  int AplicadoPorOtras(int n) const {
    int suma = 0;
    for (int o = 0; o < kNotas; ++o)
      if (o != n && notas[o].guardada) suma += notas[o].aplicado;
    return suma;
  }
  int Stock(int signo) const {
    int aplicado = 0;
    for (const NotaModelo& nota : notas)
      if (nota.guardada && nota.stock)
        for (const int q : nota.lineas) aplicado += q;
    return 100 - vendidas + signo * aplicado;
  }
  // The stored invoices, by their place in `facturas`.
  std::vector<int> FacturasGuardadas() const {
    std::vector<int> out;
    for (size_t i = 0; i < facturas.size(); ++i)
      if (facturas[i].guardada) out.push_back(static_cast<int>(i));
    return out;
  }
  // The stored advances, by id.
  std::vector<int> AnticiposGuardados() const {
    std::vector<int> out;
    for (size_t id = 0; id < anticipos.size(); ++id) {
      const int nota = anticipos[id].nota;
      const bool guardado =
          nota < 0 || (notas[nota].guardada &&
                       std::count(notas[nota].anticipos.begin(), notas[nota].anticipos.end(), static_cast<int>(id)));
      if (guardado) out.push_back(static_cast<int>(id));
    }
    return out;
  }
};

// What a write answers: its rows, and the messages the user reads, word for word.
struct Respuesta {
  int filas = 0;
  std::vector<std::string> avisos;
  bool operator==(const Respuesta& o) const { return filas == o.filas && avisos == o.avisos; }
};
std::ostream& operator<<(std::ostream& os, const Respuesta& r) {
  os << r.filas;
  for (const auto& a : r.avisos) os << " [" << a << "]";
  return os;
}

// The names the messages give: documents by side, kind and number, due dates by number.
template <class L>
struct Nombres {
  static std::string Nota(int n) {
    typename L::Nota d;
    d.Serie->SetSerie(1);
    d.SetNumero(n + 1);
    return d.GetDescripcion();
  }
  static std::string Pedido() {
    typename L::Pedido d;
    d.Serie->SetSerie(1);
    d.SetNumero(1);
    return d.GetDescripcion();
  }
  static constexpr bool kSalida = std::is_base_of_v<TSalidaAlmacen, typename L::Nota>;
};

// The refusal of a write of invoice `numero` whose due date was marked collected or paid.
template <class L>
std::string RechazoFactura(const char* accion, int numero) {
  char texto[160];
  std::snprintf(texto, sizeof texto, "No se puede %s la factura 0001/%07d ya que tiene vencimientos %s y/o remesados",
                accion, numero, Nombres<L>::kSalida ? "cobrados" : "pagados");
  return texto;
}

// ---- the system: the database and the sessions' copies ----

// The two sessions' copies of notes 1..3 (1 and 2 carry an advance of their own, 3 none), of
// order 1 (a line of 10 that notes take, and an advance of 50 that notes may apply), of article
// VINO and of an invoice's due date; and the numbers the database gave the model's advances and
// invoices' due dates.
template <class L>
struct DocumentosDeSesiones {
  using Nota = typename L::Nota;
  explicit DocumentosDeSesiones(VersionGuardadaTest& t) : t(t) {}
  VersionGuardadaTest& t;
  const LadoAlmacen& lado = Nota().Lado;
  static constexpr int kNotas = ModeloDocumentos::kNotas;
  std::shared_ptr<Nota> copias[2][kNotas];
  std::shared_ptr<typename L::Pedido> pedidos[2];
  std::shared_ptr<TArticuloPropio> articulos[2];
  std::shared_ptr<typename L::Vencimiento> vtos[2];
  std::vector<int> numerosAnticipo;  // by the model's id
  std::vector<int> numerosVto;       // of each invoice's due date, by the model's place

  std::string Leer(const std::string& sql) {
    db::Transaction tr(t.tdb.database());
    return testing_support::FilaTexto(tr, sql);
  }
  // `sql` with the side's names put in: %H header, %L lines, %N number column, %R references,
  // %A advances, %F invoices, %S the invoice's series column, %f the note's invoice column.
  std::string Lado(std::string sql) const {
    const std::pair<const char*, const char*> nombres[] = {
        {"%H", lado.tablaCabecera}, {"%L", lado.tablaLineas},   {"%N", lado.columnaNumero},
        {"%R", lado.tablaReferencias}, {"%A", L::kAnticipos}, {"%F", L::kFacturas},
        {"%S", L::kSerieFactura},   {"%f", L::kFacturaDeNota}};
    for (const auto& [marca, nombre] : nombres)
      for (auto at = sql.find(marca); at != std::string::npos; at = sql.find(marca, at)) sql.replace(at, 2, nombre);
    return sql;
  }
  int Contar(db::Transaction& tr, const std::string& sql) { return testing_support::Contar(tr, Lado(sql)); }
  // Everything a refused write must leave as it was.
  std::string Todo() {
    std::string texto;
    for (const char* sql :
         {"SELECT LIST(F) FROM (SELECT VENCIMIENTO_ || TIPO || IMPORTE || REMESADO AS F FROM VENCIMIENTO ORDER BY 1)",
          "SELECT LIST(F) FROM (SELECT VENCIMIENTO_ || ':' || NUMERO || ':' || COALESCE(DEBE, 0) || ':' || "
          "COALESCE(HABER, 0) || ':' || COALESCE(USADO, 0) AS F FROM MOVIMIENTOCARTERA ORDER BY VENCIMIENTO_, NUMERO)",
          "SELECT LIST(F) FROM (SELECT VENCIMIENTO_ || ':' || COALESCE(NUMERODOC_, 0) || ':' || COALESCE(NUMDOC_REF, 0) "
          "|| ':' || COALESCE(FACTURA_REF, 0) || ':' || IMPORTE_REF AS F FROM REFERENCIASVTO ORDER BY 1)",
          "SELECT LIST(F) FROM (SELECT VENCIMIENTO_ || ':' || TIPO_ || ':' || %N AS F FROM %A ORDER BY 1)",
          "SELECT LIST(F) FROM (SELECT TIPO_ || ':' || %N || ':' || COALESCE(OBSERVACIONES, '') || ':' || "
          "FACTURADO || ':' || COALESCE(%f, 0) AS F FROM %H ORDER BY 1)",
          "SELECT LIST(F) FROM (SELECT TIPO_ || ':' || NUMERO_ || ':' || NUM_LIN || ':' || CANTIDAD || ':' || "
          "COALESCE(CANT_SERVIDA, 0) AS F FROM %L ORDER BY 1)",
          "SELECT LIST(F) FROM (SELECT NUMERO_ || ':' || NUM_LIN || ':' || NUMERO_REF || ':' || NUM_LIN_REF AS F "
          "FROM %R ORDER BY 1)",
          "SELECT COUNT(*) FROM %F"})
      texto += Leer(Lado(sql)) + "|";
    return texto;
  }
  // The copy of note `n` + 1 that session `s` loads now.
  void Cargar(int s, int n) {
    auto d = std::make_shared<Nota>();
    d->Serie->SetSerie(1);
    d->SetNumero(n + 1);
    t.EnTransaccion([&](db::Statement&, db::Query& q) { d->Select(q); });
    copias[s][n] = d;
  }
  // The copy of order 1 that session `s` loads now.
  void CargarPedido(int s) {
    auto d = std::make_shared<typename L::Pedido>();
    d->Serie->SetSerie(1);
    d->SetNumero(1);
    t.EnTransaccion([&](db::Statement&, db::Query& q) { RC_ASSERT(d->Select(q) == 1); });
    pedidos[s] = d;
  }
  // The copy of article VINO, with its stock rows, that session `s` loads now.
  void CargarArticulo(int s) {
    auto a = std::make_shared<TArticuloPropio>();
    (*a)->articulo_ = "VINO";
    t.EnTransaccion([&](db::Statement&, db::Query& q) {
      RC_ASSERT((*a)->Select(q) == 1);
      (*a)->LoadAlmacenes(q);
    });
    RC_ASSERT((*a)->Almacenes.size() == 1u);
    articulos[s] = a;
  }
  // Names the advances note `n` + 1 stores that the model has not named yet (`ids`, in the
  // order they were added) by the numbers their due dates took, in increasing order: an advance's
  // number is never freed, as no store drops an advance.
  void NombrarAnticipos(int n, const std::vector<int>& ids) {
    if (ids.empty()) return;
    db::Transaction tr(t.tdb.database());
    db::Query q(tr);
    q.SetSql(Lado("SELECT VENCIMIENTO_ FROM %A WHERE TIPO_=10 AND SERIE_=1 AND %N=") + std::to_string(n + 1) +
             " ORDER BY VENCIMIENTO_");
    q.Open();
    std::vector<int> nuevos;
    for (q.First(); !q.Eof(); q.Next()) {
      const int v = q.Fields(0).AsInteger();
      if (std::find(numerosAnticipo.begin(), numerosAnticipo.end(), v) == numerosAnticipo.end()) nuevos.push_back(v);
    }
    q.Close();
    RC_ASSERT(nuevos.size() == ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
      if (numerosAnticipo.size() <= static_cast<size_t>(ids[i])) numerosAnticipo.resize(ids[i] + 1, 0);
      numerosAnticipo[ids[i]] = nuevos[i];
    }
  }
  // Names invoice `i`'s due date by the number it took.
  void NombrarVto(size_t i, int numero) {
    db::Transaction tr(t.tdb.database());
    const int v = testing_support::Contar(
        tr, std::string("SELECT COALESCE(MAX(VENCIMIENTO_), 0) FROM ") +
                (Nombres<L>::kSalida ? "VENCIMIENTOCOBRO" : "VENCIMIENTOPAGO") + " WHERE SERIE_=1 AND FACTURA_=" +
                std::to_string(numero));
    RC_ASSERT(v > 0);
    if (numerosVto.size() <= i) numerosVto.resize(i + 1, 0);
    numerosVto[i] = v;
  }

  // What is stored, as the model says it is: every note, order 1, the advances, the invoices,
  // the payments and postings, the stock and the minimum; then what must hold of the rows
  // whatever the model says.
  void Comprobar(const ModeloDocumentos& m) {
    db::Transaction tr(t.tdb.database());
    for (int n = 0; n < kNotas; ++n) {
      const NotaModelo& nota = m.notas[n];
      const std::string numero = std::to_string(n + 1);
      std::string esperado;
      if (nota.guardada) {
        esperado = nota.observaciones + ";" + (nota.factura ? "S" : "N") + ";" + std::to_string(nota.factura) + ";" +
                   (nota.stock ? "S" : "N") + ";";
      }
      RC_ASSERT(testing_support::FilaTexto(tr, Lado("SELECT COALESCE(OBSERVACIONES, ''), COALESCE(FACTURADO, 'N'), "
                                                    "COALESCE(%f, 0), COALESCE(STOCK, 'N') FROM %H WHERE TIPO_=10 "
                                                    "AND SERIE_=1 AND %N=") +
                                                   numero) == esperado);
      std::string lineas;
      if (nota.guardada)
        for (const int q : nota.lineas) lineas += (lineas.empty() ? "" : ",") + std::to_string(q);
      RC_ASSERT(testing_support::FilaTexto(
                    tr, Lado("SELECT COALESCE(LIST(F), '') FROM (SELECT CAST(CANTIDAD AS INTEGER) AS F FROM %L WHERE "
                             "TIPO_=10 AND SERIE_=1 AND NUMERO_=") +
                            numero + " ORDER BY NUM_LIN)") == lineas + ";");
      // Its own advances, and what it applies of order 1's.
      std::vector<int> propios;
      for (size_t id = 0; id < numerosAnticipo.size() && nota.guardada; ++id)
        if (std::count(nota.anticipos.begin(), nota.anticipos.end(), static_cast<int>(id))) propios.push_back(numerosAnticipo[id]);
      std::sort(propios.begin(), propios.end());
      std::string esperados;
      for (const int v : propios) esperados += (esperados.empty() ? "" : ",") + std::to_string(v);
      RC_ASSERT(testing_support::FilaTexto(tr, Lado("SELECT COALESCE(LIST(V), '') FROM (SELECT VENCIMIENTO_ AS V FROM "
                                                    "%A WHERE TIPO_=10 AND SERIE_=1 AND %N=") +
                                                   numero + " ORDER BY 1)") == esperados + ";");
      RC_ASSERT(Contar(tr, "SELECT CAST(COALESCE(SUM(IMPORTE_REF), 0) AS INTEGER) FROM REFERENCIASVTO WHERE "
                           "VENCIMIENTO_=" + std::to_string(numerosAnticipo.at(0)) +
                               " AND COALESCE(FACTURA_REF, 0)<=0 AND NUMDOC_REF=" + numero) ==
                (nota.guardada ? nota.aplicado : 0));
    }
    // Order 1: its remark, its line's quantity and what was served of it.
    RC_ASSERT(testing_support::FilaTexto(
                  tr, Lado("SELECT COALESCE(S.OBSERVACIONES, ''), CAST(L.CANTIDAD AS INTEGER), "
                           "CAST(COALESCE(L.CANT_SERVIDA, 0) AS INTEGER), COALESCE(L.SERVIDO, 0) FROM %H S JOIN %L L ON "
                           "L.TIPO_=S.TIPO_ AND L.SERIE_=S.SERIE_ AND L.NUMERO_=S.%N WHERE S.TIPO_=9 AND S.SERIE_=1 "
                           "AND S.%N=1")) ==
              m.pedido.observaciones + ";" + std::to_string(m.pedido.cantidad) + ";" +
                  std::to_string(m.pedido.servida) + ";" + std::to_string(m.pedido.servido) + ";");
    // Every stored advance with its amount, marks and movements.
    for (const int id : m.AnticiposGuardados()) {
      const AnticipoModelo& a = m.anticipos[id];
      const std::string v = std::to_string(numerosAnticipo.at(id));
      std::string movimientos;
      for (const int numero : a.movimientos) movimientos += (movimientos.empty() ? "" : ",") + std::to_string(numero);
      RC_ASSERT(testing_support::FilaTexto(
                    tr, "SELECT CAST(V.IMPORTE AS INTEGER), V.REMESADO, COALESCE(V.CONTABILIZADO, 'N'), (SELECT "
                        "LIST(N) FROM (SELECT NUMERO AS N FROM MOVIMIENTOCARTERA WHERE VENCIMIENTO_=" + v +
                        " ORDER BY 1)) FROM VENCIMIENTO V WHERE V.VENCIMIENTO_=" + v) ==
                std::to_string(a.importe) + ";" + (a.remesado ? "S" : "N") + ";" + (a.contabilizado ? "S" : "N") +
                    ";" + movimientos + ";");
      for (const int numero : a.movimientosContabilizados)
        RC_ASSERT(Contar(tr, "SELECT COUNT(*) FROM MOVIMIENTOCARTERA WHERE VENCIMIENTO_=" + v + " AND NUMERO=" +
                                 std::to_string(numero) + " AND CONTABILIZADO='S'") == 1);
    }
    // The invoices stored, each over its note, with its due date and its mark.
    std::string facturas;
    for (const int i : m.FacturasGuardadas()) {
      const FacturaModelo& f = m.facturas[i];
      facturas += (facturas.empty() ? "" : ",") + std::to_string(f.numero) + ":" + std::to_string(numerosVto.at(i)) +
                  ":" + (f.marcada ? "S" : "N");
    }
    const std::string tablaVto = Nombres<L>::kSalida ? "VENCIMIENTOCOBRO" : "VENCIMIENTOPAGO";
    const std::string marca = Nombres<L>::kSalida ? "COBRADO" : "PAGADO";
    RC_ASSERT(testing_support::FilaTexto(
                  tr, Lado("SELECT COALESCE(LIST(F), '') FROM (SELECT F.FACTURA_ || ':' || V.VENCIMIENTO_ || ':' || "
                           "COALESCE(V." + marca + ", 'N') AS F FROM %F F JOIN " + tablaVto +
                           " V ON V.SERIE_=F.%S AND V.FACTURA_=F.FACTURA_ ORDER BY F.FACTURA_)")) == facturas + ";");
    RC_ASSERT(Contar(tr, "SELECT COUNT(*) FROM %F") == static_cast<int>(m.FacturasGuardadas().size()));
    // The reference a copy of an invoice's due date stored.
    for (const int i : m.FacturasGuardadas())
      if (!m.facturas[i].referencia.empty())
        RC_ASSERT(testing_support::FilaTexto(tr, "SELECT REFERENCIA FROM VENCIMIENTO WHERE VENCIMIENTO_=" +
                                                     std::to_string(numerosVto.at(i))) ==
                  m.facturas[i].referencia + ";");
    // The stock is what the stored applied notes apply, less what the till sold: the warehouse
    // held 100 before any was. The minimum is the last one an article's store wrote.
    RC_ASSERT(Contar(tr, "SELECT CAST(STOCK AS INTEGER) FROM ARTALMACEN WHERE ARTICULO_='VINO' AND ALMACEN_='001'") ==
              m.Stock(L::kSigno));
    RC_ASSERT(Contar(tr, "SELECT CAST(COALESCE(EXMIN, 0) AS INTEGER) FROM ARTALMACEN WHERE ARTICULO_='VINO' AND "
                         "ALMACEN_='001'") == m.minimoGuardado);
    // Whatever the model says: no advance applied or drawn past its amount, and no reference to a
    // due date that is gone.
    RC_ASSERT(Contar(tr, "SELECT COUNT(*) FROM VENCIMIENTO V JOIN %A A ON A.VENCIMIENTO_=V.VENCIMIENTO_ WHERE "
                         "(SELECT COALESCE(SUM(IMPORTE_REF), 0) FROM REFERENCIASVTO R WHERE "
                         "R.VENCIMIENTO_=V.VENCIMIENTO_ AND COALESCE(R.FACTURA_REF, 0)<=0)>V.IMPORTE+0.005 OR "
                         "(SELECT COALESCE(SUM(USADO), 0) FROM MOVIMIENTOCARTERA M WHERE "
                         "M.VENCIMIENTO_=V.VENCIMIENTO_)>V.IMPORTE+0.005") == 0);
    RC_ASSERT(Contar(tr, "SELECT COUNT(*) FROM REFERENCIASVTO R WHERE NOT EXISTS (SELECT 1 FROM VENCIMIENTO V "
                         "WHERE V.VENCIMIENTO_=R.VENCIMIENTO_)") == 0);
    // What an invoice charges is its note's lines (at 5 a bottle, no discount), and a note is
    // marked invoiced exactly when it names a stored invoice.
    const std::string notasDe = " FROM %H N WHERE N.TIPO_=10 AND N.SERIEFAC_=F.%S AND N.%f=F.FACTURA_";
    RC_ASSERT(Contar(tr, "SELECT COUNT(*) FROM %F F WHERE NOT EXISTS (SELECT 1" + notasDe +
                             ") OR ABS(F.SUBTOTAL - (SELECT COALESCE(SUM(L.CANTIDAD * L.PRECIO), 0) FROM %L L JOIN %H N ON "
                             "N.TIPO_=L.TIPO_ AND N.SERIE_=L.SERIE_ AND N.%N=L.NUMERO_ WHERE N.TIPO_=10 AND "
                             "N.SERIEFAC_=F.%S AND N.%f=F.FACTURA_))>0.005") == 0);
    // Every note line that says it was served from a line stands on a stored one.
    RC_ASSERT(Contar(tr, "SELECT COUNT(*) FROM %R R WHERE R.TIPO_=10 AND R.TIPO_REF=9 AND (NOT EXISTS (SELECT 1 "
                         "FROM %L P WHERE P.TIPO_=9 AND P.SERIE_=R.SERIE_REF AND P.NUMERO_=R.NUMERO_REF AND "
                         "P.NUM_LIN=R.NUM_LIN_REF) OR NOT EXISTS (SELECT 1 FROM %L L WHERE L.TIPO_=R.TIPO_ AND "
                         "L.SERIE_=R.SERIE_ AND L.NUMERO_=R.NUMERO_ AND L.NUM_LIN=R.NUM_LIN))") == 0);
  }
  // Loads the stored `documento` (its key set) and deletes it in a transaction of its own, as a
  // session that loads a document and deletes it at once; the answer must be `esperada`, and the
  // stored rows then those of `siguiente`.
  template <class T>
  void BorrarRecienCargado(T& documento, const Respuesta& esperada, const ModeloDocumentos& siguiente) {
    t.EnTransaccion([&](db::Statement&, db::Query& q) { RC_ASSERT(documento.Select(q) == 1); });
    const Respuesta r = Escribir([&](db::Statement& st, db::Query&) { return documento.Delete(st); });
    RC_ASSERT(r == esperada);
    Comprobar(siguiente);
  }
  // Runs `f` in one transaction, which a refusal rolls back as its caller does, and answers
  // what it answered and the messages it gave; a refusal must have written nothing.
  Respuesta Escribir(const std::function<int(db::Statement&, db::Query&)>& f) {
    const std::string antes = Todo();
    t.avisos.Clear();
    Respuesta r;
    t.EnTransaccion([&](db::Statement& st, db::Query& q) { r.filas = f(st, q); });
    r.avisos = t.avisos.texts();
    if (r.filas == 0) RC_ASSERT(Todo() == antes);
    return r;
  }
  // Session `s` changes its copy of note `n` by `cambiar` and stores it.
  Respuesta Guardar(int s, int n, const std::function<void(Nota&)>& cambiar) {
    return Escribir([&](db::Statement& st, db::Query&) {
      Nota& a = *copias[s][n];
      cambiar(a);
      a.SetModificado(true);
      return a.Update(st);
    });
  }
};

// ---- what the model predicts of each write ----

// The model's side of a generated sequence: the names its messages give.
template <class L>
struct Prevision {
  using N = Nombres<L>;
  static std::string Antigua(const std::string& documento) { return AvisoCopiaAntigua(documento); }

  // Session `s` stores its copy of note `n` as it holds it: the stale copy is refused first; then
  // a note invoiced as stored whose lines the copy changes; then an own advance the copy leaves
  // out (stale when the copy knew no version it carries, else refused as it carries money); then
  // an own advance whose amount the copy changed and whose version it did not know (stale, named
  // by its due date); then an application of order 1's advance past what the others left of it.
  // Otherwise the note becomes what the copy holds, the copy current, and every own advance it
  // keeps held (the copy goes on knowing those it knew).
  static Respuesta Guardar(ModeloDocumentos& m, const std::vector<int>& numeros, int s, int n) {
    NotaModelo& nota = m.notas[n];
    CopiaNotaModelo& c = m.copias[s][n];
    if (!m.Vigente(s, n)) return {0, {Antigua(N::Nota(n))}};
    if (nota.factura != 0 && c.lineas != nota.lineas)
      return {0, {RechazoNotaFacturada(n + 1, nota.factura)}};
    std::vector<int> quitados;
    for (const int id : nota.anticipos) {
      bool sigue = false;
      for (const AnticipoEnCopia& a : c.anticipos) sigue = sigue || a.id == id;
      if (!sigue) quitados.push_back(id);
    }
    // The stored advances are held, and checked, in the order of their due dates' numbers.
    const auto numero = [&](int id) { return id < static_cast<int>(numeros.size()) ? numeros[id] : 0; };
    std::sort(quitados.begin(), quitados.end(), [&](int a, int b) { return numero(a) < numero(b); });
    for (const int id : quitados) {
      if (!c.versiones[id].count(m.anticipos[id].version)) return {0, {Antigua(N::Nota(n))}};
      return {0, {RechazoQuitarAnticipo(numero(id), N::kSalida ? "cobrado" : "pagado")}};
    }
    // An own advance whose amount the copy changed is written only over a version the copy knew.
    for (const AnticipoEnCopia& a : c.anticipos)
      if (a.id >= 0 && m.anticipos[a.id].importe != a.importe && !c.versiones[a.id].count(m.anticipos[a.id].version))
        return {0, {Antigua("Vencimiento " + SieteDigitos(numero(a.id)))}};
    if (c.aplicado > 50 - m.AplicadoPorOtras(n)) return {0, {Antigua("Anticipo Pedido 0001/0000001")}};
    // Stored.
    ++nota.version;
    c.version = nota.version;
    nota.observaciones = c.observaciones;
    nota.lineas = c.lineas;
    nota.aplicado = c.aplicado;
    std::vector<int> anticipos;
    for (AnticipoEnCopia& a : c.anticipos) {
      if (a.id < 0) {
        a.id = static_cast<int>(m.anticipos.size());
        AnticipoModelo nuevo;
        nuevo.nota = n;
        nuevo.importe = a.importe;
        m.anticipos.push_back(nuevo);
        c.versiones[a.id].insert(nuevo.version);
      } else {
        // Held by the store, as the copy's when it knew it; written when its amount changed.
        AnticipoModelo& guardado = m.anticipos[a.id];
        const bool conocido = c.versiones[a.id].count(guardado.version) > 0;
        ++guardado.version;
        if (conocido) c.versiones[a.id].insert(guardado.version);
        guardado.importe = a.importe;
      }
      anticipos.push_back(a.id);
    }
    nota.anticipos = anticipos;
    c.stock = nota.stock;
    return {1, {}};
  }
};

// The ids of the advances the model's store of note `n` added: those past `antes`.
inline std::vector<int> AnticiposNuevos(const ModeloDocumentos& m, size_t antes) {
  std::vector<int> ids;
  for (size_t id = antes; id < m.anticipos.size(); ++id) ids.push_back(static_cast<int>(id));
  return ids;
}

template <class L>
using Paso = rc::state::Command<ModeloDocumentos, DocumentosDeSesiones<L>>;

// A step whose model's change and prediction are one function, `Prever`: apply runs it on the
// model, run on the model's next state, and compares the system's answer with what it predicted.
template <class L, class Yo>
struct PasoPrevisto : Paso<L> {
  void apply(ModeloDocumentos& m) const override { static_cast<const Yo*>(this)->Prever(m); }
};

// A session and one of its copies.
template <class L, class Yo>
struct DeCopia : PasoPrevisto<L, Yo> {
  int s = *rc::gen::inRange(0, 2);
  int n = *rc::gen::inRange(0, ModeloDocumentos::kNotas);
};

// Session `s` loads its copy of note `n` again.
template <class L>
struct RecargarCopia : DeCopia<L, RecargarCopia<L>> {
  using DeCopia<L, RecargarCopia<L>>::s, DeCopia<L, RecargarCopia<L>>::n;
  Respuesta Prever(ModeloDocumentos& m) const {
    m.Cargar(s, n);
    return {};
  }
  void run(const ModeloDocumentos& m, DocumentosDeSesiones<L>& d) const override {
    ModeloDocumentos siguiente = m;
    Prever(siguiente);
    d.Cargar(s, n);
    d.Comprobar(siguiente);
  }
  void show(std::ostream& os) const override { os << "session " << s << " loads note " << n + 1; }
};

// A session loads its copy of the order, or of the article, again.
template <class L>
struct RecargarPedido : PasoPrevisto<L, RecargarPedido<L>> {
  int s = *rc::gen::inRange(0, 2);
  bool articulo = *rc::gen::arbitrary<bool>();
  Respuesta Prever(ModeloDocumentos& m) const {
    if (articulo)
      m.minimoCopia[s] = m.minimoGuardado;
    else
      m.CargarPedido(s);
    return {};
  }
  void run(const ModeloDocumentos& m, DocumentosDeSesiones<L>& d) const override {
    ModeloDocumentos siguiente = m;
    Prever(siguiente);
    if (articulo)
      d.CargarArticulo(s);
    else
      d.CargarPedido(s);
    d.Comprobar(siguiente);
  }
  void show(std::ostream& os) const override {
    os << "session " << s << (articulo ? " loads the article" : " loads the order");
  }
};

// A store of session `s`'s copy of note `n`, changed as `Cambiar` (model) and `Aplicar`
// (system) say: its answer is the model's.
template <class L, class Yo>
struct GuardarCopia : DeCopia<L, Yo> {
  using DeCopia<L, Yo>::s, DeCopia<L, Yo>::n;
  Respuesta Prever(ModeloDocumentos& m) const {
    static_cast<const Yo*>(this)->Cambiar(m.copias[s][n]);
    return Prevision<L>::Guardar(m, numeros_, s, n);
  }
  void run(const ModeloDocumentos& m, DocumentosDeSesiones<L>& d) const override {
    ModeloDocumentos siguiente = m;
    numeros_ = d.numerosAnticipo;
    const Respuesta esperada = Prever(siguiente);
    const Respuesta r = d.Guardar(s, n, [&](auto& a) { static_cast<const Yo*>(this)->Aplicar(a, d); });
    RC_ASSERT(r == esperada);
    if (r.filas > 0) d.NombrarAnticipos(n, AnticiposNuevos(siguiente, m.anticipos.size()));
    d.Comprobar(siguiente);
  }
  // The due dates' numbers, by the model's id, for the messages that name them.
  mutable std::vector<int> numeros_;
};

// A current copy's store is stored, a stale one's refused; the remark is the session's.
template <class L>
struct GuardarObservacion : GuardarCopia<L, GuardarObservacion<L>> {
  using GuardarCopia<L, GuardarObservacion<L>>::s, GuardarCopia<L, GuardarObservacion<L>>::n;
  void Cambiar(CopiaNotaModelo& c) const { c.observaciones = "de " + std::to_string(s); }
  void Aplicar(typename L::Nota& a, DocumentosDeSesiones<L>&) const { a.SetObservaciones("de " + std::to_string(s)); }
  void show(std::ostream& os) const override { os << "session " << s << " stores note " << n + 1; }
};

template <class L>
struct QuitarAnticipos : GuardarCopia<L, QuitarAnticipos<L>> {
  using GuardarCopia<L, QuitarAnticipos<L>>::s, GuardarCopia<L, QuitarAnticipos<L>>::n;
  void Cambiar(CopiaNotaModelo& c) const { c.anticipos.clear(); }
  void Aplicar(typename L::Nota& a, DocumentosDeSesiones<L>&) const { a.ClearAnticipos(); }
  void show(std::ostream& os) const override { os << "session " << s << " drops note " << n + 1 << "'s advances"; }
};

template <class L>
struct AnadirAnticipo : GuardarCopia<L, AnadirAnticipo<L>> {
  using GuardarCopia<L, AnadirAnticipo<L>>::s, GuardarCopia<L, AnadirAnticipo<L>>::n;
  void Cambiar(CopiaNotaModelo& c) const { c.anticipos.push_back({-1, 10}); }
  void Aplicar(typename L::Nota& a, DocumentosDeSesiones<L>&) const {
    auto anticipo = std::make_unique<typename L::Anticipo>();
    anticipo->FECHA = TDateTime::FromParts(2026, 12, 2);
    anticipo->IMPORTE = 10;
    anticipo->NUMERO = static_cast<uint16_t>(a.Anticipos.size() + 1);
    a.Anticipos.push_back(std::move(anticipo));
  }
  void show(std::ostream& os) const override { os << "session " << s << " adds an advance to note " << n + 1; }
};

// The copy applies `importe` of order 1's advance to its note, instead of what it applied.
template <class L>
struct AplicarAnticipoPedido : GuardarCopia<L, AplicarAnticipoPedido<L>> {
  using GuardarCopia<L, AplicarAnticipoPedido<L>>::s, GuardarCopia<L, AplicarAnticipoPedido<L>>::n;
  int importe = *rc::gen::element(10, 20, 30, 40, 50);
  void Cambiar(CopiaNotaModelo& c) const { c.aplicado = importe; }
  void Aplicar(typename L::Nota& a, DocumentosDeSesiones<L>& d) const {
    auto aplicado = std::make_unique<typename L::Anticipo>();
    aplicado->VENCIMIENTO_ = d.numerosAnticipo.at(0);
    aplicado->SetImporteRef(importe);
    aplicado->SetTipoRef(tipo_documento::Albaran);
    aplicado->SetSerieRef(1);
    aplicado->SetNumDocRef(a.GetNumero());
    aplicado->Documento = {true, tipo_documento::Pedido, 1, 1, ""};
    a.ClearAnticiposAplicados();
    a.AnticiposAplicados.push_back(std::move(aplicado));
  }
  void show(std::ostream& os) const override {
    os << "session " << s << " applies " << importe << " of the order's advance to note " << n + 1;
  }
};

// The copy raises or lowers its note's first own advance and stores it. No note's own advance
// has given anything here (invoices draw nothing, only the order's advance is applied), so the
// amount is never refused.
template <class L>
struct CambiarAnticipo : GuardarCopia<L, CambiarAnticipo<L>> {
  using GuardarCopia<L, CambiarAnticipo<L>>::s, GuardarCopia<L, CambiarAnticipo<L>>::n;
  int importe = *rc::gen::element(10, 30, 50, 70);
  Respuesta Prever(ModeloDocumentos& m) const {
    if (m.copias[s][n].anticipos.empty()) return {};
    return GuardarCopia<L, CambiarAnticipo<L>>::Prever(m);
  }
  void apply(ModeloDocumentos& m) const override { Prever(m); }
  void run(const ModeloDocumentos& m, DocumentosDeSesiones<L>& d) const override {
    if (m.copias[s][n].anticipos.empty()) {
      RC_ASSERT(d.copias[s][n]->Anticipos.empty());
      return;
    }
    GuardarCopia<L, CambiarAnticipo<L>>::run(m, d);
  }
  void Cambiar(CopiaNotaModelo& c) const { c.anticipos.at(0).importe = importe; }
  void Aplicar(typename L::Nota& a, DocumentosDeSesiones<L>&) const { a.Anticipos.at(0)->IMPORTE = importe; }
  void show(std::ostream& os) const override {
    os << "session " << s << " sets note " << n + 1 << "'s advance to " << importe;
  }
};

// A session deletes note `n` from its copy: refused while an invoice holds it, while it has an
// own advance (each carries its collection), or as stale when another session stored it since
// the copy was loaded; otherwise it goes with its lines, advances' applications and what it
// applied to stock.
template <class L>
struct BorrarNota : DeCopia<L, BorrarNota<L>> {
  using DeCopia<L, BorrarNota<L>>::s, DeCopia<L, BorrarNota<L>>::n;
  Respuesta Prever(ModeloDocumentos& m) const {
    NotaModelo& nota = m.notas[n];
    if (!nota.guardada) return {};
    if (nota.factura != 0) return {0, {RechazoBorrarFacturada(n + 1, nota.factura)}};
    if (!nota.anticipos.empty()) {
      char texto[200];
      std::snprintf(texto, sizeof texto, "No se puede eliminar el albarán 0001/%07d ya que tiene anticipos %s y/o remesados",
                    n + 1, Nombres<L>::kSalida ? "cobrados" : "pagados");
      return {0, {texto}};
    }
    // A stale copy deletes nothing another session stored since.
    if (!m.Vigente(s, n)) return {0, {Prevision<L>::Antigua(Nombres<L>::Nota(n))}};
    nota = NotaModelo{};
    nota.guardada = false;
    nota.anticipos.clear();
    nota.lineas.clear();
    return {1, {}};
  }
  static std::string RechazoBorrarFacturada(int numero, int factura) {
    char texto[160];
    std::snprintf(texto, sizeof texto, "No se puede eliminar el albarán 0001/%07d.\r\nEstá asociado a la factura 0001/%07d",
                  numero, factura);
    return texto;
  }
  void run(const ModeloDocumentos& m, DocumentosDeSesiones<L>& d) const override {
    ModeloDocumentos siguiente = m;
    const Respuesta esperada = Prever(siguiente);
    const Respuesta r = d.Escribir([&](db::Statement& st, db::Query&) { return d.copias[s][n]->Delete(st); });
    RC_ASSERT(r == esperada);
    d.Comprobar(siguiente);
  }
  void show(std::ostream& os) const override { os << "session " << s << " deletes note " << n + 1; }
};

// The session's copy of the order gives its line to its copy of the note (served or received,
// as the side does), and the note is stored: one write, taken back whole when refused. A refused
// store leaves the served line in the note's copy, and what the serve read in the order's.
template <class L>
struct ServirPedido : DeCopia<L, ServirPedido<L>> {
  using DeCopia<L, ServirPedido<L>>::s, DeCopia<L, ServirPedido<L>>::n;
  using N = Nombres<L>;
  Respuesta Prever(ModeloDocumentos& m) const {
    NotaModelo& nota = m.notas[n];
    CopiaNotaModelo& c = m.copias[s][n];
    CopiaPedidoModelo& p = m.pedidos[s];
    PedidoModelo& pedido = m.pedido;
    int cantidad = 0;
    if (!L::kTomaLoPendiente) {
      // A sales note serves up to 3, as its copy of the order says is left.
      if (p.servido == 1) return {};
      cantidad = std::min(3, p.cantidad - p.servida);
      if (cantidad <= 0) return {};
      if (!m.Vigente(s, n)) return {0, {Prevision<L>::Antigua(N::Nota(n))}};
      if (nota.factura != 0) return {0, {RechazoNotaFacturada(n + 1, nota.factura)}};
      if (p.version != pedido.version) return {0, {Prevision<L>::Antigua(N::Pedido())}};
      // The order's line is read as stored into the copy, under its lock: one served in full
      // since is the copy's staleness.
      p.cantidad = pedido.cantidad;
      p.servida = pedido.servida;
      p.servido = pedido.servido;
      if (pedido.servido == 1) return {0, {Prevision<L>::Antigua(N::Pedido())}};
    } else {
      // A purchase note receives what is left of the line as stored, read under the line's lock
      // into the order's copy before the copy's version is compared; a line the copy knows
      // received in full is passed over, and with nothing left the copy takes nothing; nor does
      // a copy of an order that says it was all served.
      if (p.cabecera == 1) return {};
      if (!m.Vigente(s, n)) return {0, {Prevision<L>::Antigua(N::Nota(n))}};
      if (nota.factura != 0) return {0, {RechazoNotaFacturada(n + 1, nota.factura)}};
      bool recibida = false, queda = false;
      if (p.servido != 1) {
        queda = true;
        if (p.servida != pedido.servida) {
          p.servida = pedido.servida;
          if (!(p.cantidad - p.servida > 0)) {
            p.servido = 1;
            recibida = true;
            queda = false;
          }
        }
      }
      if (p.version != pedido.version) return {0, {Prevision<L>::Antigua(N::Pedido())}};
      if (!queda) return recibida ? Respuesta{0, {Prevision<L>::Antigua(N::Pedido())}} : Respuesta{};
      cantidad = p.cantidad - p.servida;
    }
    // Taken: the copies hold the served (received) line whatever the store answers.
    const PedidoModelo antes = pedido;
    pedido.servida += cantidad;
    pedido.servido = EstadoServido(pedido.servida, pedido.cantidad, pedido.servido);
    p.servida = pedido.servida;
    p.servido = pedido.servido;
    c.lineas.push_back(cantidad);
    // A refused store takes the serve (receipt) back; the copies keep what it gave them.
    Respuesta r = Prevision<L>::Guardar(m, numeros_, s, n);
    if (r.filas == 0) pedido = antes;
    return r;
  }
  void run(const ModeloDocumentos& m, DocumentosDeSesiones<L>& d) const override {
    ModeloDocumentos siguiente = m;
    numeros_ = d.numerosAnticipo;
    const Respuesta esperada = Prever(siguiente);
    const Respuesta r = d.Escribir([&](db::Statement& st, db::Query& q) {
      if (L::Servir(*d.copias[s][n], *d.pedidos[s], st, q) == 0) return 0;
      if (d.copias[s][n]->Update(st) > 0) return 1;
      st.transaction().Rollback();
      return 0;
    });
    RC_ASSERT(r == esperada);
    if (r.filas > 0) d.NombrarAnticipos(n, AnticiposNuevos(siguiente, m.anticipos.size()));
    d.Comprobar(siguiente);
  }
  mutable std::vector<int> numeros_;
  void show(std::ostream& os) const override {
    os << "session " << s << " serves its copy of the order into its copy of note " << n + 1;
  }
};

// A session's copy of order 1 is stored with a remark, or with its line's quantity set to 12 (or
// back to 10), while the other session may be serving from its own copy. A stale copy is refused,
// and so is one that sets the quantity of a line another copy served from since it was loaded;
// a stored rewrite makes every other copy of the order stale, and writes nothing of what was
// served from its line.
template <class L>
struct ReescribirPedido : PasoPrevisto<L, ReescribirPedido<L>> {
  int s = *rc::gen::inRange(0, 2);
  bool cantidad = *rc::gen::arbitrary<bool>();
  Respuesta Prever(ModeloDocumentos& m) const {
    CopiaPedidoModelo& p = m.pedidos[s];
    PedidoModelo& pedido = m.pedido;
    p.observaciones = "pedido de " + std::to_string(s);
    if (cantidad) p.cantidad = p.cantidad == 10 ? 12 : 10;
    if (p.version != pedido.version) return {0, {Prevision<L>::Antigua(Nombres<L>::Pedido())}};
    if (p.cantidad != pedido.cantidad && p.servida != pedido.servida)
      return {0, {Prevision<L>::Antigua(Nombres<L>::Pedido())}};
    ++pedido.version;
    p.version = pedido.version;
    pedido.observaciones = p.observaciones;
    pedido.cantidad = p.cantidad;
    // What was served stays as stored, its state made from it; the copy reads both back.
    pedido.servido = EstadoServido(pedido.servida, pedido.cantidad, pedido.servido);
    p.servida = pedido.servida;
    p.servido = pedido.servido;
    p.cabecera = p.servido;
    return {1, {}};
  }
  void run(const ModeloDocumentos& m, DocumentosDeSesiones<L>& d) const override {
    ModeloDocumentos siguiente = m;
    const Respuesta esperada = Prever(siguiente);
    const Respuesta r = d.Escribir([&](db::Statement& st, db::Query&) {
      auto& p = *d.pedidos[s];
      p.SetObservaciones("pedido de " + std::to_string(s));
      if (cantidad) p.Lineas.at(0)->CANTIDAD = p.Lineas.at(0)->CANTIDAD == 10 ? 12 : 10;
      p.SetModificado(true);
      return p.Update(st);
    });
    RC_ASSERT(r == esperada);
    d.Comprobar(siguiente);
  }
  void show(std::ostream& os) const override {
    os << "session " << s << " stores its copy of the order" << (cantidad ? " with another quantity" : "");
  }
};

// The copy applies its note's stock, or takes it back: nothing when the copy's flag says so
// already; a stale copy moves nothing; a current one moves the stored lines by the stored flag,
// holds the header (a write of the note) and becomes current with it.
template <class L>
struct MoverStock : DeCopia<L, MoverStock<L>> {
  using DeCopia<L, MoverStock<L>>::s, DeCopia<L, MoverStock<L>>::n;
  bool aplicar = *rc::gen::arbitrary<bool>();
  Respuesta Prever(ModeloDocumentos& m) const {
    NotaModelo& nota = m.notas[n];
    CopiaNotaModelo& c = m.copias[s][n];
    if (c.stock == aplicar || !nota.guardada) return {};
    if (!m.Vigente(s, n)) return {0, {Prevision<L>::Antigua(Nombres<L>::Nota(n))}};
    nota.stock = aplicar;
    ++nota.version;
    c.version = nota.version;
    c.stock = aplicar;
    return {};
  }
  void run(const ModeloDocumentos& m, DocumentosDeSesiones<L>& d) const override {
    ModeloDocumentos siguiente = m;
    const Respuesta esperada = Prever(siguiente);
    const Respuesta r = d.Escribir([&](db::Statement& st, db::Query&) {
      if (aplicar)
        d.copias[s][n]->ActualizarStock(st);
      else
        d.copias[s][n]->RevertirStock(st);
      return 0;
    });
    RC_ASSERT(r.avisos == esperada.avisos);
    d.Comprobar(siguiente);
  }
  void show(std::ostream& os) const override {
    os << "session " << s << (aplicar ? " applies" : " takes back") << " note " << n + 1 << "'s stock";
  }
};

// An invoice over the copy, drawing nothing of its advances. A copy that says its note is
// invoiced is not taken; one that is stale, or holds lines its note does not store, is refused
// (and says it is invoiced all the same, as the invoice took it); otherwise the note is linked to
// the invoice (a write of its header: every copy of it is then stale) and the invoice stored with
// one due date.
template <class L>
struct FacturarCopia : DeCopia<L, FacturarCopia<L>> {
  using DeCopia<L, FacturarCopia<L>>::s, DeCopia<L, FacturarCopia<L>>::n;
  Respuesta Prever(ModeloDocumentos& m) const {
    NotaModelo& nota = m.notas[n];
    CopiaNotaModelo& c = m.copias[s][n];
    const int numero = m.siguienteFactura++;
    if (c.facturada) return {};
    // The invoice takes the copy in memory before it is stored: the copy says it is invoiced from
    // then on, whatever the store answers.
    c.facturada = true;
    if (!m.Vigente(s, n)) return {0, {Prevision<L>::Antigua(Nombres<L>::Nota(n))}};
    if (c.lineas != nota.lineas) return {0, {Prevision<L>::Antigua(Nombres<L>::Nota(n))}};
    ++nota.version;
    nota.factura = numero;
    m.facturas.push_back({numero, n});
    return {1, {}};
  }
  void run(const ModeloDocumentos& m, DocumentosDeSesiones<L>& d) const override {
    ModeloDocumentos siguiente = m;
    const Respuesta esperada = Prever(siguiente);
    const int numero = m.siguienteFactura;
    const Respuesta r = d.Escribir([&](db::Statement& st, db::Query& q) {
      return FacturarNota<typename L::Factura>(*d.copias[s][n], numero, st, q, 0, true);
    });
    RC_ASSERT(r == esperada);
    if (r.filas > 0) d.NombrarVto(siguiente.facturas.size() - 1, numero);
    d.Comprobar(siguiente);
  }
  void show(std::ostream& os) const override { os << "session " << s << " invoices its copy of note " << n + 1; }
};

// A session loads the `k`-th invoice stored and stores it again. With the invoice's own copy of
// its note edited (its line lowered by 2, the totals made again from it) it is refused: its
// totals would not be its note's. With only a new remark it is stored, and its note's row is
// written (held, released and linked again), so every copy of the note is older than it.
template <class L>
struct ReescribirFactura : PasoPrevisto<L, ReescribirFactura<L>> {
  int k = *rc::gen::inRange(0, 8);
  bool editar = *rc::gen::arbitrary<bool>();
  // The invoice's place in the model's list, -1 for none.
  static int Cual(const ModeloDocumentos& m, int k) {
    const std::vector<int> guardadas = m.FacturasGuardadas();
    return guardadas.empty() ? -1 : guardadas[k % guardadas.size()];
  }
  Respuesta Prever(ModeloDocumentos& m) const {
    const int i = Cual(m, k);
    if (i < 0) return {};
    const FacturaModelo& f = m.facturas[i];
    if (editar) {
      // The invoice's copy of its note is not the note as stored. (On the purchase side, when the
      // total made from the note's stored amounts differs from the invoice's, a due date marked
      // paid refuses the new due dates first: see run.)
      return {0, {Prevision<L>::Antigua(Nombres<L>::Nota(f.nota))}};
    }
    ++m.notas[f.nota].version;
    return {1, {}};
  }
  void run(const ModeloDocumentos& m, DocumentosDeSesiones<L>& d) const override {
    ModeloDocumentos siguiente = m;
    const Respuesta esperada = Prever(siguiente);
    const int i = Cual(m, k);
    if (i < 0) return;
    typename L::Factura f;
    f.Serie->SERIE_ = 1;
    f.Numero = m.facturas[i].numero;
    d.t.EnTransaccion([&](db::Statement&, db::Query& q) { RC_ASSERT(f.Select(q) == 1); });
    RC_ASSERT(f.Albaranes.size() == 1u);
    RC_ASSERT(!f.Albaranes.at(0)->Lineas.empty());
    const Respuesta r = d.Escribir([&](db::Statement& st, db::Query& q) {
      if (editar) {
        f.Albaranes.at(0)->Lineas.at(0)->CANTIDAD -= 2;
        f.CalcTotales(q);
      } else {
        f.SetObservaciones("reescrita");
      }
      f.SetModificado(true);
      return f.Update(st);
    });
    // A paid purchase invoice rewritten from an edited copy: its total is made from the note's
    // lines' amounts as stored, which the model does not keep; when it differs from the invoice's,
    // the paid due date refuses the new ones before the note is compared. Either way nothing is
    // written (Escribir) and the refusal is one of the two.
    if (editar && !Nombres<L>::kSalida && m.facturas[i].marcada) {
      RC_ASSERT(r.filas == 0);
      const bool conocida = r.avisos == esperada.avisos ||
                            r.avisos == std::vector<std::string>{RechazoFactura<L>("modificar", m.facturas[i].numero)};
      RC_ASSERT(conocida);
    } else {
      RC_ASSERT(r == esperada);
    }
    d.Comprobar(siguiente);
  }
  void show(std::ostream& os) const override {
    os << "a session rewrites invoice #" << k << (editar ? " from an edited copy of its note" : " with a remark");
  }
};

// A session deletes the `k`-th invoice stored, from a copy loaded now: refused while its due date
// is marked collected or paid; otherwise its due date goes (its number free for the next one
// drawn) and its note is released (a write of the note's header).
template <class L>
struct BorrarFactura : PasoPrevisto<L, BorrarFactura<L>> {
  int k = *rc::gen::inRange(0, 8);
  Respuesta Prever(ModeloDocumentos& m) const {
    const int i = ReescribirFactura<L>::Cual(m, k);
    if (i < 0) return {};
    FacturaModelo& f = m.facturas[i];
    if (f.marcada) return {0, {RechazoFactura<L>("eliminar", f.numero)}};
    f.guardada = false;
    NotaModelo& nota = m.notas[f.nota];
    ++nota.version;
    nota.factura = 0;
    return {1, {}};
  }
  void run(const ModeloDocumentos& m, DocumentosDeSesiones<L>& d) const override {
    ModeloDocumentos siguiente = m;
    const Respuesta esperada = Prever(siguiente);
    const int i = ReescribirFactura<L>::Cual(m, k);
    if (i < 0) return;
    typename L::Factura f;
    f.Serie->SERIE_ = 1;
    f.Numero = m.facturas[i].numero;
    d.BorrarRecienCargado(f, esperada, siguiente);
  }
  void show(std::ostream& os) const override { os << "a session deletes invoice #" << k; }
};

// Session `s` loads a copy of the `k`-th stored invoice's due date; with `ambas`, the other
// session loads one too.
template <class L>
struct CargarVencimiento : PasoPrevisto<L, CargarVencimiento<L>> {
  int s = *rc::gen::inRange(0, 2);
  int k = *rc::gen::inRange(0, 8);
  bool ambas = *rc::gen::arbitrary<bool>();
  Respuesta Prever(ModeloDocumentos& m) const {
    const int i = ReescribirFactura<L>::Cual(m, k);
    if (i < 0) return {};
    for (int sesion = 0; sesion < 2; ++sesion)
      if (sesion == s || ambas) m.vtos[sesion] = {i, m.facturas[i].versionVto};
    return {};
  }
  void run(const ModeloDocumentos& m, DocumentosDeSesiones<L>& d) const override {
    ModeloDocumentos siguiente = m;
    Prever(siguiente);
    const int i = ReescribirFactura<L>::Cual(m, k);
    if (i < 0) return;
    for (int sesion = 0; sesion < 2; ++sesion) {
      if (sesion != s && !ambas) continue;
      auto v = std::make_shared<typename L::Vencimiento>();
      v->VENCIMIENTO_ = d.numerosVto.at(i);
      d.t.EnTransaccion([&](db::Statement&, db::Query& q) { RC_ASSERT(v->Select(q) == 1); });
      d.vtos[sesion] = v;
    }
    d.Comprobar(siguiente);
  }
  void show(std::ostream& os) const override {
    os << (ambas ? "both sessions load" : "session " + std::to_string(s) + " loads") << " invoice #" << k
       << "'s due date";
  }
};

// How the stale-copy warning names the due date of the `i`-th invoice, its number in `numeros`.
inline std::string DescripcionVto(const std::vector<int>& numeros, int i) {
  char texto[64];
  std::snprintf(texto, sizeof texto, "Vencimiento %07d", i < static_cast<int>(numeros.size()) ? numeros[i] : 0);
  return texto;
}

// Runs step `paso` of session `s` on its due date's copy: `escribir(copy, statement)` stores it, and
// the reply and the stored rows are what the step predicts from the model.
template <class L, class P, class F>
void EscribirVencimiento(const P& paso, int s, const ModeloDocumentos& m, DocumentosDeSesiones<L>& d, F&& escribir) {
  ModeloDocumentos siguiente = m;
  paso.numeros_ = d.numerosVto;
  const Respuesta esperada = paso.Prever(siguiente);
  if (m.vtos[s].factura < 0) return;
  const Respuesta r = d.Escribir([&](db::Statement& st, db::Query&) { return escribir(*d.vtos[s], st); });
  RC_ASSERT(r == esperada);
  d.Comprobar(siguiente);
}

// Session `s` marks its copy of a due date collected (or paid) and stores the mark: stored while
// the row is the one the copy loaded or last wrote; refused as stale when it was written since,
// is gone, or another due date took its number.
template <class L>
struct MarcarVencimiento : PasoPrevisto<L, MarcarVencimiento<L>> {
  int s = *rc::gen::inRange(0, 2);
  Respuesta Prever(ModeloDocumentos& m) const {
    CopiaVtoModelo& c = m.vtos[s];
    if (c.factura < 0) return {};
    FacturaModelo& f = m.facturas[c.factura];
    if (!f.guardada || c.version != f.versionVto) return {0, {Prevision<L>::Antigua(Descripcion(c.factura))}};
    ++f.versionVto;
    c.version = f.versionVto;
    f.marcada = true;
    return {1, {}};
  }
  mutable std::vector<int> numeros_;  // the invoices' due dates' numbers, for the warning
  std::string Descripcion(int i) const { return DescripcionVto(numeros_, i); }
  void run(const ModeloDocumentos& m, DocumentosDeSesiones<L>& d) const override {
    EscribirVencimiento(*this, s, m, d, [](auto& v, db::Statement& st) {
      if constexpr (Nombres<L>::kSalida) {
        v.COBRADO = 'S';
        return v.UpdateCobrado(st);
      } else {
        v.PAGADO = 'S';
        return v.UpdatePagado(st);
      }
    });
  }
  void show(std::ostream& os) const override { os << "session " << s << " marks its due date's copy"; }
};

// Session `s` gives its copy of a due date a new reference and stores it (an update from the
// copy): stored while the row carries the version the copy loaded or last wrote, whatever it
// writes (only the reference); refused as stale when the row was written since (a mark), is gone,
// or another due date took its number. Stored, the copy knows the row as it wrote it.
template <class L>
struct GuardarVencimiento : PasoPrevisto<L, GuardarVencimiento<L>> {
  int s = *rc::gen::inRange(0, 2);
  Respuesta Prever(ModeloDocumentos& m) const {
    CopiaVtoModelo& c = m.vtos[s];
    if (c.factura < 0) return {};
    const std::string referencia = Referencia(++m.referencias);
    FacturaModelo& f = m.facturas[c.factura];
    if (!f.guardada || c.version != f.versionVto)
      return {0, {Prevision<L>::Antigua(DescripcionVto(numeros_, c.factura))}};
    ++f.versionVto;
    c.version = f.versionVto;
    f.referencia = referencia;
    return {1, {}};
  }
  static std::string Referencia(int n) { return "Ref. " + std::to_string(n); }
  mutable std::vector<int> numeros_;  // the invoices' due dates' numbers, for the warning
  void run(const ModeloDocumentos& m, DocumentosDeSesiones<L>& d) const override {
    EscribirVencimiento(*this, s, m, d, [&](auto& v, db::Statement& st) {
      v.REFERENCIA = Referencia(m.referencias + 1);
      return v.Update(st);
    });
  }
  void show(std::ostream& os) const override {
    os << "session " << s << " stores a new reference on its due date's copy";
  }
};

// Steps run back to back as one, related as the joint says: each is predicted from the model
// as the steps before it left it.
template <class L, class... Pasos>
struct Junta : Paso<L> {
  std::tuple<Pasos...> pasos;
  void apply(ModeloDocumentos& m) const override {
    std::apply([&](const auto&... p) { (p.apply(m), ...); }, pasos);
  }
  void run(const ModeloDocumentos& m, DocumentosDeSesiones<L>& d) const override {
    ModeloDocumentos actual = m;
    std::apply([&](const auto&... p) { ((p.run(actual, d), p.apply(actual)), ...); }, pasos);
  }
  void show(std::ostream& os) const override {
    os << "at once: ";
    std::apply([&](const auto&... p) { ((p.show(os), os << "; "), ...); }, pasos);
  }
};

// Session `s` loads the `k`-th invoice's due date; the other session deletes that invoice, loads
// note `n` afresh and invoices it, its due date drawing the number the deleted one freed; then `s`
// writes from its copy (`Ultimo`: a mark or an update), which stands for a due date that is gone.
template <class L, template <class> class Ultimo>
struct TrasReusarNumero
    : Junta<L, CargarVencimiento<L>, BorrarFactura<L>, RecargarCopia<L>, FacturarCopia<L>, Ultimo<L>> {
  TrasReusarNumero() {
    auto& [cargar, borrar, recargar, facturar, ultimo] = this->pasos;
    cargar.ambas = false;
    borrar.k = cargar.k;
    recargar.s = facturar.s = 1 - cargar.s;
    facturar.n = recargar.n;
    ultimo.s = cargar.s;
  }
};
template <class L>
using MarcaTrasReusarNumero = TrasReusarNumero<L, MarcarVencimiento>;
// The same for an update of the copy: its due date's number taken again, the copy writes nothing.
template <class L>
using ActualizacionTrasReusarNumero = TrasReusarNumero<L, GuardarVencimiento>;

// One session rewrites order 1 from its copy while the other serves (or receives) from its own
// copy of it into its copy of note `n`: the serve comes second and its copy of the order is
// older than what the rewrite stored, unless the rewrite was refused.
template <class L>
struct ServirDeUnPedidoReescrito : Junta<L, ReescribirPedido<L>, ServirPedido<L>> {
  ServirDeUnPedidoReescrito() {
    auto& [reescribir, servir] = this->pasos;
    reescribir.s = 1 - servir.s;
  }
};

// Both sessions load the `k`-th invoice's due date and mark it, one after the other: the second
// copy is older than what the first stored.
template <class L>
struct DosMarcasDeUnVencimiento : Junta<L, CargarVencimiento<L>, MarcarVencimiento<L>, MarcarVencimiento<L>> {
  DosMarcasDeUnVencimiento() {
    auto& [cargar, primera, segunda] = this->pasos;
    cargar.ambas = true;
    primera.s = cargar.s;
    segunda.s = 1 - cargar.s;
  }
};

// The `k`-th stored advance, by the model's id; -1 when there is none.
inline int AnticipoElegido(const ModeloDocumentos& m, int k) {
  const std::vector<int> guardados = m.AnticiposGuardados();
  return guardados.empty() ? -1 : guardados[k % guardados.size()];
}

// Runs step `paso` of the portfolio on the `paso.k`-th advance stored, when there is one:
// `escribir(siguiente, vencimiento)` writes on its due date, numbered `vencimiento`, and the stored
// rows are then what the step's model `siguiente` predicts.
template <class L, class P, class F>
void EnAnticipoElegido(const P& paso, const ModeloDocumentos& m, DocumentosDeSesiones<L>& d, F&& escribir) {
  ModeloDocumentos siguiente = m;
  paso.Prever(siguiente);
  const int id = AnticipoElegido(m, paso.k);
  if (id < 0) return;
  escribir(siguiente, d.numerosAnticipo.at(id));
  d.Comprobar(siguiente);
}

// The portfolio books a payment of 5 on, or remits, the `k`-th advance stored: either writes (or
// holds) the advance's due date, so every copy that knew it is stale for it. A note's store writes
// of its advance only what its copy changed: a copy that knew nothing of what the portfolio booked
// and changes nothing of its advance stores as before; one that changes its amount is refused.
template <class L>
struct EnCartera : PasoPrevisto<L, EnCartera<L>> {
  int k = *rc::gen::inRange(0, 8);
  bool remesar = *rc::gen::arbitrary<bool>();
  Respuesta Prever(ModeloDocumentos& m) const {
    const int id = AnticipoElegido(m, k);
    if (id < 0) return {};
    AnticipoModelo& a = m.anticipos[id];
    ++a.version;
    if (remesar) {
      a.remesado = true;
    } else {
      const int numero = *a.movimientos.rbegin() + 1;
      a.movimientos.insert(numero);
      m.pagos.push_back({id, numero});
    }
    return {};
  }
  void run(const ModeloDocumentos& m, DocumentosDeSesiones<L>& d) const override {
    EnAnticipoElegido(*this, m, d, [&](const ModeloDocumentos& siguiente, int numero) {
      db::Transaction tr(d.t.tdb.database());
      if (remesar) {
        testing_support::Ejecutar(tr, "UPDATE VENCIMIENTO SET REMESADO='S' WHERE VENCIMIENTO_=" + std::to_string(numero));
      } else {
        // As the portfolio books it: the movement holds its due date first.
        typename L::Anticipo vencimiento;
        vencimiento.VENCIMIENTO_ = numero;
        typename L::Movimiento pago;
        pago.Vencimiento = &vencimiento;
        pago.NUMERO = static_cast<uint16_t>(siguiente.pagos.back().second);
        pago.FECHA = TDateTime::FromParts(2026, 12, 5);
        pago.CONCEPTO = "Pago";
        pago.HABER = 5;
        db::Statement st(tr);
        pago.Insert(st);
      }
      tr.Commit();
    });
  }
  void show(std::ostream& os) const override {
    os << (remesar ? "the portfolio remits advance #" : "the portfolio books a payment on advance #") << k;
  }
};

// A session deletes the `k`-th payment the portfolio booked, from a copy of it loaded now: the
// one write that may take a booked payment away. Refused (a remitted due date keeps a payment
// without concept, a posted movement stays), it stands and nothing is written.
template <class L>
struct BorrarPago : PasoPrevisto<L, BorrarPago<L>> {
  int k = *rc::gen::inRange(0, 8);
  static int Cual(const ModeloDocumentos& m, int k) {
    return m.pagos.empty() ? -1 : k % static_cast<int>(m.pagos.size());
  }
  Respuesta Prever(ModeloDocumentos& m) const {
    const int i = Cual(m, k);
    if (i < 0) return {};
    const auto [id, numero] = m.pagos[i];
    AnticipoModelo& a = m.anticipos[id];
    if (a.remesado) return {0, {"No se puede eliminar un movimiento de un vencimiento remesado (" + numero_ + ")"}};
    if (a.movimientosContabilizados.count(numero)) return {0, {"No se puede eliminar un movimiento contabilizado"}};
    ++a.version;
    a.movimientos.erase(numero);
    m.pagos.erase(m.pagos.begin() + i);
    return {1, {}};
  }
  // The due date's number, as the refusal names it.
  mutable std::string numero_;
  void run(const ModeloDocumentos& m, DocumentosDeSesiones<L>& d) const override {
    ModeloDocumentos siguiente = m;
    const int i = Cual(m, k);
    if (i >= 0) {
      char texto[16];
      std::snprintf(texto, sizeof texto, "%07d", d.numerosAnticipo.at(m.pagos[i].first));
      numero_ = texto;
    }
    const Respuesta esperada = Prever(siguiente);
    if (i < 0) return;
    typename L::Vencimiento vencimiento;
    vencimiento.VENCIMIENTO_ = d.numerosAnticipo.at(m.pagos[i].first);
    typename L::Movimiento movimiento;
    movimiento.Vencimiento = &vencimiento;
    movimiento.NUMERO = static_cast<uint16_t>(m.pagos[i].second);
    d.BorrarRecienCargado(movimiento, esperada, siguiente);
  }
  void show(std::ostream& os) const override { os << "a session deletes booked payment #" << k; }
};

// The export posts the `k`-th advance stored, its due date and every movement it has, and marks
// the due date returned.
template <class L>
struct Contabilizar : PasoPrevisto<L, Contabilizar<L>> {
  int k = *rc::gen::inRange(0, 8);
  Respuesta Prever(ModeloDocumentos& m) const {
    const int id = AnticipoElegido(m, k);
    if (id < 0) return {};
    AnticipoModelo& a = m.anticipos[id];
    ++a.version;
    a.contabilizado = true;
    a.movimientosContabilizados.insert(a.movimientos.begin(), a.movimientos.end());
    return {};
  }
  void run(const ModeloDocumentos& m, DocumentosDeSesiones<L>& d) const override {
    EnAnticipoElegido(*this, m, d, [&](const ModeloDocumentos&, int numero) {
      const std::string vto = std::to_string(numero);
      auto otra = d.t.tdb.AttachAgain();
      db::Transaction tr(*otra);
      testing_support::Ejecutar(tr, "UPDATE VENCIMIENTO SET CONTABILIZADO='S', DEVUELTO='S' WHERE VENCIMIENTO_=" + vto);
      testing_support::Ejecutar(tr, "UPDATE MOVIMIENTOCARTERA SET CONTABILIZADO='S' WHERE VENCIMIENTO_=" + vto);
      tr.Commit();
    });
  }
  void show(std::ostream& os) const override { os << "the export posts advance #" << k; }
};

// The till sells a bottle from the warehouse.
template <class L>
struct VenderEnCaja : PasoPrevisto<L, VenderEnCaja<L>> {
  Respuesta Prever(ModeloDocumentos& m) const {
    ++m.vendidas;
    return {};
  }
  void run(const ModeloDocumentos& m, DocumentosDeSesiones<L>& d) const override {
    ModeloDocumentos siguiente = m;
    Prever(siguiente);
    auto otra = d.t.tdb.AttachAgain();
    db::Transaction tr(*otra);
    testing_support::Ejecutar(tr, "UPDATE ARTALMACEN SET STOCK=STOCK-1 WHERE ARTICULO_='VINO' AND ALMACEN_='001'");
    tr.Commit();
    d.Comprobar(siguiente);
  }
  void show(std::ostream& os) const override { os << "the till sells a bottle"; }
};

// A session's copy of the article sets the warehouse's minimum and is stored with its stock: it
// never writes the stock it did not change, whatever the till sold; its minimum is stored unless
// another copy's store changed it since this copy loaded it.
template <class L>
struct GuardarArticulo : PasoPrevisto<L, GuardarArticulo<L>> {
  int s = *rc::gen::inRange(0, 2);
  int minimo = *rc::gen::inRange(0, 3);
  Respuesta Prever(ModeloDocumentos& m) const {
    const bool cambia = minimo != m.minimoCopia[s];
    const bool aceptada = !cambia || m.minimoGuardado == m.minimoCopia[s];
    if (aceptada && cambia) {
      m.minimoGuardado = minimo;
      m.minimoCopia[s] = minimo;
    }
    return {aceptada ? 1 : 0, {}};
  }
  void run(const ModeloDocumentos& m, DocumentosDeSesiones<L>& d) const override {
    ModeloDocumentos siguiente = m;
    const Respuesta esperada = Prever(siguiente);
    int r = -1;
    d.t.EnTransaccion([&](db::Statement& st, db::Query& q) {
      (*d.articulos[s])->Almacenes.at(0)->SetExMin(minimo);
      r = (*d.articulos[s])->UpdateCompleto(st, q, true);
    });
    RC_ASSERT(r == esperada.filas);
    d.Comprobar(siguiente);
  }
  void show(std::ostream& os) const override {
    os << "session " << s << " stores the article with minimum " << minimo;
  }
};

// Two sessions, each with copies of every note and of the order loaded at the start, run a
// sequence of the documents' writes on the side; every answer is the model's, and after every
// step the stored rows are what the model says.
template <class L>
void SesionesGeneradas() {
  testing_support::ComprobarGenerado(
      [] {
        TiendaGenerada t;
        DocumentosDeSesiones<L> d(t);
        t.tdb.Exec("UPDATE OR INSERT INTO ARTALMACEN (ARTICULO_, ALMACEN_, STOCK) VALUES ('VINO', '001', 100)");
        d.numerosAnticipo.push_back(NotaConAnticipo<typename L::Pedido, typename L::Anticipo>(t, 1));
        d.numerosAnticipo.push_back(NotaConAnticipo<typename L::Nota, typename L::Anticipo>(t, 1));
        d.numerosAnticipo.push_back(NotaConAnticipo<typename L::Nota, typename L::Anticipo>(t, 2));
        GuardarNotaDeVino<typename L::Nota>(t, 3);
        for (int s = 0; s < 2; ++s) {
          for (int n = 0; n < DocumentosDeSesiones<L>::kNotas; ++n) d.Cargar(s, n);
          d.CargarPedido(s);
          d.CargarArticulo(s);
        }
        const ModeloDocumentos inicial;
        d.Comprobar(inicial);
        rc::state::check(inicial, d,
                         rc::state::gen::execOneOfWithArgs<
                             RecargarCopia<L>, RecargarPedido<L>, GuardarObservacion<L>, QuitarAnticipos<L>,
                             AnadirAnticipo<L>, AplicarAnticipoPedido<L>, BorrarNota<L>, ServirPedido<L>,
                             ReescribirPedido<L>, FacturarCopia<L>, EnCartera<L>, BorrarPago<L>, MoverStock<L>,
                             Contabilizar<L>, CambiarAnticipo<L>, VenderEnCaja<L>, GuardarArticulo<L>,
                             ReescribirFactura<L>, BorrarFactura<L>, CargarVencimiento<L>, MarcarVencimiento<L>,
                             GuardarVencimiento<L>,
                             // The joints of a due date's copy and of the order's made stale,
                             // and more often the steps that invoice and rewrite the order.
                             MarcaTrasReusarNumero<L>, ActualizacionTrasReusarNumero<L>,
                             DosMarcasDeUnVencimiento<L>, ServirDeUnPedidoReescrito<L>,
                             FacturarCopia<L>, ReescribirPedido<L>>());
      },
      testing_support::ParametrosFijos(30, 40));
}

TEST(VersionGuardadaGenerada, TwoSessionsSellingFromTheirCopiesLoseNoPaymentOverdrawNoAdvanceNorServeTwice) {
  SesionesGeneradas<LadoVentaGenerado>();
}

TEST(VersionGuardadaGenerada, TwoSessionsBuyingFromTheirCopiesLoseNoPaymentOverdrawNoAdvanceNorReceiveTwice) {
  SesionesGeneradas<LadoCompraGenerado>();
}

}  // namespace
