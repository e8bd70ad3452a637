// A store from a copy that is undone after the copy wrote (the store's scope refused by a later
// check, or the transaction rolled back after keeping it) leaves the copy knowing what it knew
// before: the same copy stored again writes its change, at every door that writes a row from a
// copy (foundation/copia_cargada.h). Were the copy to keep believing the undone values, its next
// store would find nothing changed, write nothing and answer success, the user's edit lost.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "catalogue/articulo.h"
#include "catalogue/articulo_propio.h"
#include "customers/tarjeta_fidelizacion.h"
#include "platform/db/fila_de_copia.h"
#include "platform/db/query.h"
#include "portfolio/movimiento_cartera.h"
#include "portfolio/vencimiento.h"
#include "portfolio/vto_anticipo.h"
#include "stock/almacen.h"
#include "stock_documents/albaran_venta.h"
#include "stock_documents/linea_almacen.h"
#include "stock_documents/pedido_cliente.h"
#include "support/articulo_con_stock.h"
#include "support/consultas.h"
#include "support/recording_notifier.h"
#include "support/test_database.h"
#include "support/vencimientos_prueba.h"

using testing_support::FilaTexto;
using testing_support::TestDatabase;
namespace vp = testing_support::vencimientos_prueba;

namespace {

// A store of a copy loaded and changed; it answers what the store answers.
using Guardar = std::function<int(db::Statement&)>;

// What a door's row prepares on a database of its own: the copy's store and the key of its row
// (%V in the reading).
struct Copia {
  Guardar guardar;
  int clave = 0;
};

void EnTransaccion(TestDatabase& base, const std::function<void(db::Transaction&)>& f) {
  db::Transaction tr(base.database());
  f(tr);
  tr.Commit();
}

// A due date of kind `tipo` with `antes` written after it, stored; then a copy of it loaded with
// its movements.
std::shared_ptr<TVencimiento> VencimientoCargado(TestDatabase& base, char tipo, const char* antes = "") {
  int v = 0;
  EnTransaccion(base, [&](db::Transaction& tr) {
    std::unique_ptr<TVencimiento> nuevo = vp::Nuevo(tipo);
    db::Statement s(tr);
    nuevo->Insert(s);
    vp::Escribir(tr, antes, nuevo->VENCIMIENTO_);
    v = nuevo->VENCIMIENTO_;
  });
  std::shared_ptr<TVencimiento> copia = vp::Nuevo(tipo);
  copia->VENCIMIENTO_ = v;
  db::Transaction tr(base.database());
  db::Query q(tr);
  if (copia->Select(q) < 1) throw std::runtime_error("due date not stored");
  copia->LoadMovimientos(q);
  return copia;
}

TMovimientoCartera& Movimiento2(TVencimiento& v) {
  for (auto& m : v.Movimientos)
    if (m->NUMERO == 2) return *m;
  throw std::out_of_range("no movement 2");
}

// Series 1 with every counter at 1, warehouse 001, customer 1, the wine, one payment method.
constexpr const char* kTienda =
    "INSERT INTO SERIE (SERIE_, DESCRIPCION, SIGUIENTEFACTURA, INIFACTURAVENTA, SIGFACTURACOMPRA, "
    "INIFACTURACOMPRA, SIGALBARANVENTA, SIGALBARANCOMPRA, INIALBARANCOMPRA, SIGPEDIDOVENTA, SIGPEDIDOCOMPRA, "
    "SIGPRESUPUESTOVENTA, SIGPRESUPUESTOCOMPRA) VALUES (1, 'Tienda', 5, 1, 5, 1, 1, 1, 1, 1, 1, 1, 1);"
    "INSERT INTO ALMACEN (ALMACEN_, NOMBRE) VALUES ('001', 'Bodega');"
    "INSERT INTO CLIENTE (CLIENTE_, NOMBRE, DEBE, HABER, SALDO) VALUES (1, 'Bar Central', 0, 0, 0);"
    "INSERT INTO ARTICULO (ARTICULO_, NOMBRE) VALUES ('VINO', 'Vino');"
    "INSERT INTO FORMAPAGO (FORMAPAGO_, DESCRIPCION, NVENCIMIENTOS, TIPOIMPORTES, VTOS_AL_FRA, DIA1) "
    "VALUES (1, 'Giro', 1, 'I', 'A', 30);";

// A new document of the exit side, number 1 of series 1 for customer 1, with a line of 10 wine.
void VentaDeVino(TSalidaAlmacen& d) {
  d.Serie->SetSerie(1);
  d.SetNumero(1);
  d.Almacen->ALMACEN_ = "001";
  d.Cliente->SetCodigo(1);
  d.Cliente->NOMBRE = "Bar Central";
  d.FormaPago->FORMAPAGO_ = 1;
  d.Fecha = TDateTime::FromParts(2026, 12, 1);
  auto l = std::make_unique<TLineaAlmacen>();
  l->SetPropietario(&d);
  l->Articulo->articulo_ = "VINO";
  l->CONCEPTO = "Vino";
  l->CANTIDAD = 10;
  l->PRECIO = 5;
  d.Lineas.push_back(std::move(l));
}

// Document T number 1, built by `preparar` and stored; then a copy of it loaded whole.
template <class T>
std::shared_ptr<T> DocumentoCargado(TestDatabase& base, const std::function<void(T&)>& preparar) {
  EnTransaccion(base, [&](db::Transaction& tr) {
    T d;
    VentaDeVino(d);
    preparar(d);
    db::Statement s(tr);
    if (d.Save(s) != 1) throw std::runtime_error("document not stored");
  });
  auto copia = std::make_shared<T>();
  copia->Serie->SetSerie(1);
  copia->SetNumero(1);
  db::Transaction tr(base.database());
  db::Query q(tr);
  if (copia->Select(q) != 1) throw std::runtime_error("document not loaded");
  return copia;
}

// Each door: what is stored first (a script, then what `preparar` stores), the copy it loads and
// changes, and the reading of the changed column after the copy's second store.
struct Puerta {
  const char* caso;
  const char* base;
  std::function<Copia(TestDatabase&)> preparar;
  const char* lectura;
  const char* esperado;
};

const Puerta kPuertas[] = {
    {"a due date's text", vp::kParteYFacturas,
     [](TestDatabase& base) {
       auto v = VencimientoCargado(base, 'C');
       v->CONCEPTO = "Corregido";
       return Copia{[v](db::Statement& s) { return v->Update(s); }, v->VENCIMIENTO_};
     },
     "SELECT CONCEPTO, IMPORTE FROM VENCIMIENTO WHERE VENCIMIENTO_=%V", "Corregido;60;"},
    {"a payment movement's text", vp::kParteYFacturas,
     [](TestDatabase& base) {
       auto v = VencimientoCargado(base, 'P',
                                   "INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, CONCEPTO, DEBE, HABER) "
                                   "VALUES (%V, 2, 'P', 'Pago', 20, 0)");
       Movimiento2(*v).CONCEPTO = "Corregido";
       return Copia{[v](db::Statement& s) { return Movimiento2(*v).Update(s); }, v->VENCIMIENTO_};
     },
     "SELECT CONCEPTO, DEBE FROM MOVIMIENTOCARTERA WHERE VENCIMIENTO_=%V AND NUMERO=2", "Corregido;20;"},
    {"an advance's amount stored with its delivery note", kTienda,
     [](TestDatabase& base) {
       auto nota = DocumentoCargado<TAlbaranVenta>(base, [](TAlbaranVenta& d) {
         auto anticipo = std::make_unique<TVtoAnticipoCobro>();
         anticipo->FECHA = TDateTime::FromParts(2026, 12, 1);
         anticipo->IMPORTE = 50;
         anticipo->NUMERO = 1;
         d.Anticipos.push_back(std::move(anticipo));
       });
       if (nota->Anticipos.size() != 1) throw std::runtime_error("advance not loaded");
       nota->Anticipos[0]->IMPORTE = 70;
       const int v = nota->Anticipos[0]->VENCIMIENTO_;
       return Copia{[nota](db::Statement& s) {
                      nota->SetModificado(true);
                      return nota->Update(s);
                    },
                    v};
     },
     "SELECT IMPORTE FROM VENCIMIENTO WHERE VENCIMIENTO_=%V", "70;"},
    {"an article's stock row", "",
     [](TestDatabase& base) {
       EnTransaccion(base, [](db::Transaction& tr) { testing_support::ArticuloConStock(tr); });
       auto copia = std::make_shared<TArticuloPropio>();
       (*copia)->articulo_ = "VINO";
       db::Transaction tr(base.database());
       db::Query q(tr);
       if ((*copia)->Select(q) != 1) throw std::runtime_error("article not loaded");
       (*copia)->LoadAlmacenes(q);
       (*copia)->Almacenes.at(0)->SetStock(120);
       return Copia{[copia](db::Statement& s) {
                      db::Query q(s.transaction());
                      return (*copia)->UpdateCompleto(s, q, true);
                    },
                    0};
     },
     "SELECT STOCK FROM ARTALMACEN WHERE ARTICULO_='VINO' AND ALMACEN_='001'", "120;"},
    {"a loyalty card's points", vp::kParteYFacturas,
     [](TestDatabase& base) {
       base.Exec("UPDATE CLIENTE SET TFIDE_NUMERO_='T-1', TFIDE_SALDO=100, TFIDE_ACTIVA='S' WHERE CLIENTE_=5");
       auto copia = std::make_shared<TTarjetaFidelizacion>();
       copia->TFIDE_NUMERO_ = "T-1";
       db::Transaction tr(base.database());
       db::Query q(tr);
       if (copia->Select(q) != 1) throw std::runtime_error("card not loaded");
       copia->TFIDE_SALDO = 110;
       return Copia{[copia](db::Statement& s) { return copia->Update(s); }, 5};
     },
     "SELECT TFIDE_SALDO FROM CLIENTE WHERE CLIENTE_=%V", "110;"},
    {"an order line's bought mark", kTienda,
     [](TestDatabase& base) {
       auto pedido = DocumentoCargado<TPedidoCliente>(base, [](TPedidoCliente& p) { p.SetEstadoPedido(3); });
       pedido->Lineas.at(0)->COMPRADO = 1;
       return Copia{[pedido](db::Statement& s) {
                      pedido->SetModificado(true);
                      return pedido->Update(s);
                    },
                    0};
     },
     "SELECT COMPRADO FROM LINEASALIDA WHERE TIPO_=9 AND SERIE_=1 AND NUMERO_=1", "1;"},
};

// How the copy's first store is undone after the copy wrote.
enum class Deshecha {
  PorSuAmbito,       // the store it is part of refused by a later check: its scope rolled back
  PorLaTransaccion,  // the store kept, the transaction then rolled back
};

TEST(CopiaDeshecha, TheSameCopyStoredAgainAfterItsStoreWasUndoneWritesItsChange) {
  testing_support::RecordingNotifier avisos;
  for (const Puerta& p : kPuertas)
    for (const Deshecha forma : {Deshecha::PorSuAmbito, Deshecha::PorLaTransaccion}) {
      SCOPED_TRACE(std::string(p.caso) +
                   (forma == Deshecha::PorSuAmbito ? ", its store's scope refused" : ", its transaction rolled back"));
      TestDatabase base;
      if (*p.base) base.Exec(p.base);
      const Copia copia = p.preparar(base);
      {
        db::Transaction tr(base.database());
        db::Statement s(tr);
        if (forma == Deshecha::PorSuAmbito) {
          EXPECT_EQ(db::EscribirDesdeCopia(tr,
                                           [&] {
                                             EXPECT_EQ(copia.guardar(s), 1);
                                             return 0;
                                           }),
                    0);
          tr.Commit();
        } else {
          EXPECT_EQ(copia.guardar(s), 1);
          tr.Rollback();
        }
      }
      {
        db::Transaction tr(base.database());
        db::Statement s(tr);
        EXPECT_EQ(copia.guardar(s), 1);
        tr.Commit();
      }
      db::Transaction tr(base.database());
      EXPECT_EQ(FilaTexto(tr, vp::ConClave(p.lectura, copia.clave)), p.esperado);
    }
  EXPECT_TRUE(avisos.texts().empty());
}

}  // namespace
