// A write from a copy writes only what the copy changed, and only where the row still holds what
// the copy loaded (foundation/copia_cargada.h), at every door of the business records: due dates,
// portfolio movements, an article's stock rows and a customer's loyalty card. What another session
// set meanwhile (a posting, a return, what an invoice drew on an advance, what a till sold, points
// the card was given) is never written back, and a copy whose changed column was changed since,
// or whose row is another one now, is refused with the stale-copy warning, nothing written.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <memory>
#include <string>

#include "catalogue/articulo.h"
#include "catalogue/articulo_propio.h"
#include "customers/cliente.h"
#include "customers/tarjeta_fidelizacion.h"
#include "platform/db/query.h"
#include "portfolio/movimiento_cartera.h"
#include "stock/almacen.h"
#include "portfolio/vencimiento.h"
#include "support/articulo_con_stock.h"
#include "support/consultas.h"
#include "support/recording_notifier.h"
#include "support/test_database.h"
#include "support/vencimientos_prueba.h"

using testing_support::ArticuloConStock;
using testing_support::ArticuloInsertadoPor;
using testing_support::FilaTexto;
using testing_support::RecordingNotifier;
using testing_support::TestDatabase;
namespace vp = testing_support::vencimientos_prueba;

namespace {

// Each row runs on a fresh database of its own: the customer and supplier of the due dates.
class CopiaCargadaTest : public ::testing::Test {
 protected:
  RecordingNotifier notes;
};

// The movement `numero` of the copy's list.
TMovimientoCartera& Mov(TVencimiento& v, int numero) {
  for (auto& m : v.Movimientos)
    if (m->NUMERO == numero) return *m;
  throw std::out_of_range("no such movement");
}

constexpr const char* kComun = "SELECT CONCEPTO, IMPORTE, CONTABILIZADO, DEVUELTO FROM VENCIMIENTO WHERE VENCIMIENTO_=%V";
constexpr const char* kMovimiento2 =
    "SELECT CONCEPTO, DEBE, HABER, USADO, CONTABILIZADO FROM MOVIMIENTOCARTERA WHERE VENCIMIENTO_=%V AND NUMERO=2";

// What a row of the table stores first (in the transaction given; the number it names, %V in the
// other session's write and the reading), the copy it loads (in the transaction given), and that
// copy's change and write.
using Escritura = std::function<int(db::Statement&)>;
struct Puerta {
  const char* caso;
  std::function<int(db::Transaction&)> guardar;
  std::function<Escritura(db::Transaction&, int)> cargar;
  const char* otra;
  int respuesta;
  bool aviso;
  const char* lectura;
  const char* esperado;
};

// A due date of kind `tipo`, with `antes` written after it.
std::function<int(db::Transaction&)> VencimientoGuardado(char tipo, const char* antes = "") {
  return [tipo, antes](db::Transaction& tr) {
    std::unique_ptr<TVencimiento> v = vp::Nuevo(tipo);
    db::Statement s(tr);
    v->Insert(s);
    vp::Escribir(tr, antes, v->VENCIMIENTO_);
    return v->VENCIMIENTO_;
  };
}

// A copy of due date `v` of kind `tipo` and its movements, then `escribir` on it.
std::function<Escritura(db::Transaction&, int)> CopiaVencimiento(char tipo,
                                                                 std::function<int(TVencimiento&, db::Statement&)> escribir) {
  return [tipo, escribir](db::Transaction& tr, int v) -> Escritura {
    std::shared_ptr<TVencimiento> copia = vp::Nuevo(tipo);
    copia->VENCIMIENTO_ = v;
    db::Query q(tr);
    if (copia->Select(q) < 1) throw std::runtime_error("due date not stored");
    copia->LoadMovimientos(q);
    return [copia, escribir](db::Statement& s) { return escribir(*copia, s); };
  };
}


// The copy `copia` edited by `cambiar` and stored with its stock.
Escritura GuardarArticulo(std::shared_ptr<TArticuloPropio> copia, std::function<void(TArticulo&)> cambiar) {
  return [copia, cambiar](db::Statement& s) {
    cambiar(**copia);
    db::Query q(s.transaction());
    return (*copia)->UpdateCompleto(s, q, true);
  };
}

// A copy of article VINO loaded with its warehouses; `cambiar` edits it, and it is stored with
// its stock.
std::function<Escritura(db::Transaction&, int)> CopiaArticulo(std::function<void(TArticulo&)> cambiar) {
  return [cambiar](db::Transaction& tr, int) -> Escritura {
    auto copia = std::make_shared<TArticuloPropio>();
    (*copia)->articulo_ = "VINO";
    db::Query q(tr);
    if ((*copia)->Select(q) != 1) throw std::runtime_error("article not stored");
    (*copia)->LoadAlmacenes(q);
    return GuardarArticulo(copia, cambiar);
  };
}

// The same, `cambiar` editing the copy's stock row in warehouse 001.
std::function<Escritura(db::Transaction&, int)> CopiaStock(std::function<void(TAlmacen&)> cambiar) {
  return CopiaArticulo([cambiar](TArticulo& a) { cambiar(*a.Almacenes.at(0)); });
}

// The copy that inserted the article (ArticuloInsertadoPor), edited by `cambiar` and stored
// again with its stock, never loaded in between.
std::function<Escritura(db::Transaction&, int)> ArticuloDeSuCopia(std::shared_ptr<TArticuloPropio> copia,
                                                                  std::function<void(TArticulo&)> cambiar) {
  return [copia, cambiar](db::Transaction&, int) { return GuardarArticulo(copia, cambiar); };
}

// Customer 5 without a card.
int ClienteSinTarjeta(db::Transaction& tr) {
  vp::Escribir(tr, "UPDATE CLIENTE SET TFIDE_NUMERO_=NULL, TFIDE_SALDO=NULL WHERE CLIENTE_=5", 0);
  return 5;
}

// Customer 5 with loyalty card T-1 of 100 points.
int ClienteConTarjeta(db::Transaction& tr) {
  vp::Escribir(tr, "UPDATE CLIENTE SET TFIDE_NUMERO_='T-1', TFIDE_SALDO=100, TFIDE_ACTIVA='S' WHERE CLIENTE_=5", 0);
  return 5;
}

// A copy of customer 5 loaded with its card; `cambiar` edits it, and it is stored.
std::function<Escritura(db::Transaction&, int)> CopiaCliente(std::function<void(TCliente&)> cambiar) {
  return [cambiar](db::Transaction& tr, int) -> Escritura {
    auto copia = std::make_shared<TCliente>();
    copia->SetCodigo(5);
    db::Query q(tr);
    if (copia->Select(q) != 1) throw std::runtime_error("customer not stored");
    return [copia, cambiar](db::Statement& s) {
      cambiar(*copia);
      return copia->Update(s);
    };
  };
}

// A copy of card T-1 loaded on its own screen; `cambiar` edits it, and it is stored.
std::function<Escritura(db::Transaction&, int)> CopiaTarjeta(std::function<void(TTarjetaFidelizacion&)> cambiar) {
  return [cambiar](db::Transaction& tr, int) -> Escritura {
    auto copia = std::make_shared<TTarjetaFidelizacion>();
    copia->TFIDE_NUMERO_ = "T-1";
    db::Query q(tr);
    if (copia->Select(q) != 1) throw std::runtime_error("card not stored");
    return [copia, cambiar](db::Statement& s) {
      cambiar(*copia);
      return copia->Update(s);
    };
  };
}

// Customer 6 "Luis" with loyalty card T-6 of 30 points, never consolidated, inserted by `copia`.
std::function<int(db::Transaction&)> ClienteInsertadoPor(std::shared_ptr<TCliente> copia) {
  return [copia](db::Transaction& tr) {
    copia->Clear();
    copia->SetCodigo(6);
    copia->SetNombre("Luis");
    copia->Tarjeta->TFIDE_NUMERO_ = "T-6";
    copia->Tarjeta->TFIDE_SALDO = 30;
    db::Statement s(tr);
    if (copia->Insert(s) != 1) throw std::runtime_error("customer not stored");
    return 6;
  };
}

// The copy that inserted the customer (ClienteInsertadoPor), edited by `cambiar` and stored
// again, never loaded in between.
std::function<Escritura(db::Transaction&, int)> ClienteDeSuCopia(std::shared_ptr<TCliente> copia,
                                                                 std::function<void(TCliente&)> cambiar) {
  return [copia, cambiar](db::Transaction&, int) -> Escritura {
    return [copia, cambiar](db::Statement& s) {
      cambiar(*copia);
      return copia->Update(s);
    };
  };
}

constexpr const char* kStock = "SELECT STOCK, EXMIN FROM ARTALMACEN WHERE ARTICULO_='VINO' AND ALMACEN_='001'";
constexpr const char* kCliente = "SELECT NOMBRE, TFIDE_SALDO, TFIDE_ACTIVA FROM CLIENTE WHERE CLIENTE_=%V";
constexpr const char* kStocks = "SELECT LIST(ALMACEN_ || ':' || CAST(STOCK AS INTEGER), ' ') FROM "
                                "(SELECT ALMACEN_, STOCK FROM ARTALMACEN WHERE ARTICULO_='VINO' ORDER BY ALMACEN_)";
constexpr const char* kTarjeta = "SELECT NOMBRE, TFIDE_NUMERO_, TFIDE_SALDO FROM CLIENTE WHERE CLIENTE_=%V";
constexpr const char* kConsolidacion =
    "SELECT TFIDE_SALDO_CONSOL, CAST(TFIDE_FECHA_CONSOL AS DATE) FROM CLIENTE WHERE CLIENTE_=%V";

// Each row: what is stored first and the copy loaded; another session's write, committed; then
// the copy's change and write: its answer, whether the stale-copy warning was given, and the row
// as the reading finds it after.
TEST_F(CopiaCargadaTest, ACopyWritesOnlyWhatItChangedAndOnlyWhereTheRowStillHoldsWhatItLoaded) {
  const auto texto = [](const char* nuevo) {
    return [nuevo](TVencimiento& v, db::Statement& s) {
      v.CONCEPTO = nuevo;
      return v.Update(s);
    };
  };
  const auto textoMovimiento = [](const char* nuevo) {
    return [nuevo](TVencimiento& v, db::Statement& s) {
      Mov(v, 2).CONCEPTO = nuevo;
      return Mov(v, 2).Update(s);
    };
  };
  const auto borrarMovimiento = [](TVencimiento& v, db::Statement& s) { return Mov(v, 2).Delete(s); };
  // The supplier's payment of 20 as movement 2; the advance's collection of 50 as movement 2.
  const char* pago20 = "INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, CONCEPTO, DEBE, HABER) "
                       "VALUES (%V, 2, 'P', 'Pago', 20, 0)";
  const char* cobro50 = "INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, CONCEPTO, DEBE, HABER, "
                        "SUBTIPO, USADO) VALUES (%V, 2, 'C', 'Cobro', 0, 50, 'A', 0)";
  const char* vendeTres = "UPDATE ARTALMACEN SET STOCK=STOCK-3 WHERE ARTICULO_='VINO' AND ALMACEN_='001'";
  const char* dan50 = "UPDATE CLIENTE SET TFIDE_SALDO=TFIDE_SALDO+50 WHERE CLIENTE_=%V";
  const char* recibe24 = "INSERT INTO ALMACEN (ALMACEN_, NOMBRE) VALUES ('002', 'Terraza');"
                         "INSERT INTO ARTALMACEN (ARTICULO_, ALMACEN_, STOCK) VALUES ('VINO', '002', 24)";
  const char* daTarjeta = "UPDATE CLIENTE SET TFIDE_NUMERO_='T-2', TFIDE_SALDO=50, TFIDE_ACTIVA='S' WHERE CLIENTE_=%V";
  // The copies that insert their rows and store them again.
  const auto articuloInsertado = std::make_shared<TArticuloPropio>();
  const auto clienteInsertado = std::make_shared<TCliente>();
  const Puerta puertas[] = {
      // TVencimiento::Update
      // A due date's row written since the copy was loaded refuses its update whatever columns
      // the write touched: the version the copy knew is gone.
      {"a due date's text corrected over another session's posting and return is refused", VencimientoGuardado('P'),
       CopiaVencimiento('P', texto("Corregido")), "UPDATE VENCIMIENTO SET CONTABILIZADO='S', DEVUELTO='S' WHERE "
       "VENCIMIENTO_=%V", 0, true, kComun, "Vto. prueba;40;S;S;"},
      {"a due date's text corrected over another session's new amount is refused", VencimientoGuardado('C'),
       CopiaVencimiento('C', texto("Corregido")), "UPDATE VENCIMIENTO SET IMPORTE=65 WHERE VENCIMIENTO_=%V", 0, true,
       kComun, "Vto. prueba;65;N;N;"},
      {"a due date's text corrected, nobody having written it since, is stored", VencimientoGuardado('C'),
       CopiaVencimiento('C', texto("Corregido")), "", 1, false, kComun, "Corregido;60;N;N;"},
      {"a due date's text changed by another session since is refused", VencimientoGuardado('P'),
       CopiaVencimiento('P', texto("Corregido")), "UPDATE VENCIMIENTO SET CONCEPTO='De otro' WHERE VENCIMIENTO_=%V", 0,
       true, kComun, "De otro;40;N;N;"},
      {"a due date's copy that changed nothing writes nothing over a posting", VencimientoGuardado('T'),
       CopiaVencimiento('T', [](TVencimiento& v, db::Statement& s) { return v.Update(s); }),
       "UPDATE VENCIMIENTO SET CONTABILIZADO='S' WHERE VENCIMIENTO_=%V", 1, false, kComun, "Vto. prueba;80;S;N;"},
      {"a copy of a due date deleted since is refused", VencimientoGuardado('C'), CopiaVencimiento('C', texto("Corregido")),
       "DELETE FROM VENCIMIENTO WHERE VENCIMIENTO_=%V", 0, true, kComun, ""},
      // TMovimientoCartera::Update
      {"a collection's text corrected after an invoice drew on it keeps what was drawn", VencimientoGuardado('A', cobro50),
       CopiaVencimiento('A', textoMovimiento("Corregido")),
       "UPDATE MOVIMIENTOCARTERA SET USADO=50 WHERE VENCIMIENTO_=%V AND NUMERO=2", 1, false, kMovimiento2,
       "Corregido;0;50;50;N;"},
      {"a movement's text corrected over another session's posting keeps the posting", VencimientoGuardado('P', pago20),
       CopiaVencimiento('P', textoMovimiento("Corregido")),
       "UPDATE MOVIMIENTOCARTERA SET CONTABILIZADO='S' WHERE VENCIMIENTO_=%V AND NUMERO=2", 1, false, kMovimiento2,
       "Corregido;20;0;0;S;"},
      {"a movement's amount changed by another session since is refused", VencimientoGuardado('P', pago20),
       CopiaVencimiento('P',
                        [](TVencimiento& v, db::Statement& s) {
                          Mov(v, 2).DEBE = 30;
                          return Mov(v, 2).Update(s);
                        }),
       "UPDATE MOVIMIENTOCARTERA SET DEBE=25 WHERE VENCIMIENTO_=%V AND NUMERO=2", 0, true, kMovimiento2,
       "Pago;25;0;0;N;"},
      // TMovimientoCartera::Delete
      {"a stale payment's delete never deletes the payment that took its number", VencimientoGuardado('P', pago20),
       CopiaVencimiento('P', borrarMovimiento),
       "DELETE FROM MOVIMIENTOCARTERA WHERE VENCIMIENTO_=%V AND NUMERO=2;"
       "INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, CONCEPTO, DEBE, HABER) VALUES (%V, 2, 'P', "
       "'Pago', 30, 0)",
       0, true, kMovimiento2, "Pago;30;0;0;N;"},
      {"a payment nobody touched is deleted", VencimientoGuardado('P', pago20), CopiaVencimiento('P', borrarMovimiento), "", 1,
       false, kMovimiento2, ""},
      {"a collection drawn on since is not deleted from a copy that knew nothing of it", VencimientoGuardado('A', cobro50),
       CopiaVencimiento('A', borrarMovimiento), "UPDATE MOVIMIENTOCARTERA SET USADO=50 WHERE VENCIMIENTO_=%V AND NUMERO=2",
       0, true, kMovimiento2, "Cobro;0;50;50;N;"},
      // TAlmacen::UpdateStockArticulo, through TArticulo::UpdateCompleto(..., true)
      {"an article stored with its stock, only its minimum changed, keeps what a till sold", ArticuloConStock,
       CopiaStock([](TAlmacen& a) { a.SetExMin(5); }), vendeTres, 1, false, kStock, "97;5;"},
      {"an article whose stock the copy changed is refused over a till's sale since", ArticuloConStock,
       CopiaStock([](TAlmacen& a) { a.SetStock(120); }), vendeTres, 0, true, kStock, "97;0;"},
      {"an article whose stock the copy changed, nothing sold since, stores it", ArticuloConStock,
       CopiaStock([](TAlmacen& a) { a.SetStock(120); }), "", 1, false, kStock, "120;0;"},
      {"an article stored again by the copy that inserted it keeps what a till sold since",
       ArticuloInsertadoPor(articuloInsertado), ArticuloDeSuCopia(articuloInsertado, [](TArticulo& a) { a.Almacenes.at(0)->SetExMin(5); }),
       vendeTres, 1, false, kStock, "97;5;"},
      // TArticulo::UpdateCompleto: the stock rows the copy left out
      {"an article's copy keeps the stock of a warehouse that received it since", ArticuloConStock,
       CopiaStock([](TAlmacen& a) { a.SetExMin(5); }), recibe24, 1, false, kStocks, "001:100 002:24;"},
      {"an article's copy that drops a warehouse deletes its stock row", ArticuloConStock,
       CopiaArticulo([](TArticulo& a) { a.Almacenes.clear(); }), "", 1, false, kStocks, "-;"},
      {"an article's copy that drops a warehouse a till sold from since is refused", ArticuloConStock,
       CopiaArticulo([](TArticulo& a) { a.Almacenes.clear(); }), vendeTres, 0, true, kStocks, "001:97;"},
      // TTarjetaFidelizacion::Update, and through TCliente::Update
      {"a customer's new name leaves the points its card was given since", ClienteConTarjeta,
       CopiaCliente([](TCliente& c) { c.SetNombre("Ana María"); }), dan50, 1, false, kCliente, "Ana María;150;S;"},
      {"a customer whose card points the copy changed is refused over points given since", ClienteConTarjeta,
       CopiaCliente([](TCliente& c) { c.Tarjeta->TFIDE_SALDO = 120; }), dan50, 0, true, kCliente, "Ana;150;S;"},
      {"a card's copy that only closes it leaves the points given since", ClienteConTarjeta,
       CopiaTarjeta([](TTarjetaFidelizacion& t) { t.TFIDE_ACTIVA = false; }), dan50, 1, false, kCliente, "Ana;150;N;"},
      {"a card's points changed by its copy over points given since are refused", ClienteConTarjeta,
       CopiaTarjeta([](TTarjetaFidelizacion& t) { t.TFIDE_SALDO += 10; }), dan50, 0, true, kCliente, "Ana;150;S;"},
      {"a customer's copy loaded without a card keeps the card another copy gave it since", ClienteSinTarjeta,
       CopiaCliente([](TCliente& c) { c.SetNombre("Ana María"); }), daTarjeta, 1, false, kTarjeta, "Ana María;T-2;50;"},
      {"a customer's copy giving a card is refused over the card another copy gave it since",
       ClienteSinTarjeta, CopiaCliente([](TCliente& c) { c.Tarjeta->TFIDE_NUMERO_ = "T-3"; }),
       daTarjeta, 0, true, kTarjeta, "Ana;T-2;50;"},
      {"a customer inserted with a card stores its first consolidation from the same copy",
       ClienteInsertadoPor(clienteInsertado), ClienteDeSuCopia(clienteInsertado, [](TCliente& c) {
         c.Tarjeta->TFIDE_SALDO_CONSOL = 30;
         c.Tarjeta->TFIDE_FECHA_CONSOL = TDateTime::FromParts(2026, 12, 1);
       }),
       "", 1, false, kConsolidacion, "30;01/12/2026;"},
  };
  for (const Puerta& p : puertas) {
    SCOPED_TRACE(p.caso);
    TestDatabase base;
    base.Exec(vp::kParteYFacturas);
    int v = 0;
    {
      db::Transaction tr(base.database());
      v = p.guardar(tr);
      tr.Commit();
    }
    Escritura escribir;
    {
      db::Transaction tr(base.database());
      escribir = p.cargar(tr, v);
    }
    if (*p.otra) {
      auto otra = base.AttachAgain();
      db::Transaction tr(*otra);
      vp::Escribir(tr, p.otra, v);
      tr.Commit();
    }
    notes.Clear();
    {
      db::Transaction tr(base.database());
      db::Statement s(tr);
      EXPECT_EQ(escribir(s), p.respuesta);
      tr.Commit();
    }
    {
      db::Transaction tr(base.database());
      EXPECT_EQ(FilaTexto(tr, vp::ConClave(p.lectura, v)), p.esperado);
    }
    const auto e = notes.entries();
    ASSERT_EQ(e.size(), p.aviso ? 1u : 0u);
    if (p.aviso) {
      EXPECT_NE(e[0].text.find("Ha sido modificado por otro usuario desde que se cargó"), std::string::npos) << e[0].text;
      EXPECT_EQ(e[0].kind, Notifier::Kind::Warning);
    }
  }
}

}  // namespace
