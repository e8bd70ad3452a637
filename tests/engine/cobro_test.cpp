// Collecting a table's ticket into a final ticket: its number from the series' counter, the
// document, the stock, the parked ticket gone, the room charge; and that a collection that fails
// anywhere leaves nothing of itself behind.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "catalogue/articulo.h"
#include "catalogue/combinado.h"
#include "catalogue/extra_articulo.h"
#include "catalogue/grupo.h"
#include "catalogue/menu_tpv.h"
#include "engine/hotel_prueba.h"
#include "platform/db/pool.h"
#include "platform/db/query.h"
#include "platform/waits_behind.h"
#include "sales/linea_venta.h"
#include "service/recuerdo_mesas.h"
#include "tills/caja.h"
#include "tills/serie.h"

namespace {

using testing_support::HotelPrueba;

// Article, quantity, price; every line at 10 % VAT.
using Linea = std::tuple<const char*, double, double>;

class Cobro : public HotelPrueba {
 protected:
  // Prices without VAT, so that a line's base is its quantity times its price.
  void SetUp() override {
    HotelPrueba::SetUp();
    working->Exec("INSERT INTO CONFIG (SECTION, OPTIONNAME, OPTIONVALUE) VALUES ('General', 'IvaIncPrecios', 'FALSE');");
    session.Put("IVA_INCLUIDO", "N");
  }

  // A device's ticket of the bar till (series 1, warehouse 001) at table M01 for `cliente`.
  static std::unique_ptr<TTicket> Ticket(std::initializer_list<Linea> lineas, int cliente = 1) {
    auto t = std::make_unique<TTicket>();
    t->Caja().CAJA_ = 1;
    t->Caja().Serie.SERIE_ = 1;
    t->Caja().Almacen.ALMACEN_ = "001";
    t->Turno.TURNO = 1;
    t->Turno.FECHA_APERTURA = TDateTime::Today();
    t->Vendedor.SetVendedor("0001");
    t->Vendedor.Nombre = "Ana";
    t->Localizador.LOCALIZADOR_ = "M01";
    t->Localizador.TIPO = "MESA";
    t->Localizador.NCOMENSALES = 2;
    t->Cliente.CLIENTE_ = cliente;
    t->FechaApertura = TDateTime::Now();
    for (const auto& [articulo, cantidad, precio] : lineas) {
      t->GetListaLineas().push_back(std::make_unique<TLineaVenta>());
      TLineaVenta& l = *t->GetListaLineas().back();
      l.Articulo->SetCodigo(articulo);
      l.Articulo->SetNombre(articulo);
      l.Articulo.iva->IVA_ = 2;
      l.Articulo.iva->IVA = 10;
      l.SetConcepto(articulo);
      l.SetCantidad(cantidad);
      l.SetPrecio(precio);
      l.BASE = cantidad * precio;
      l.IVA = 10;
      l.CUANTIAIVA = l.BASE / 10;
      l.Vendedor.SetVendedor("0001");
    }
    return t;
  }

  // Parks the ticket in a call of its own, as the device did before asking for the bill.
  void Aparcar(TTicket& t) {
    Llamada();
    t.Aparcar(Sesion().SQLTPV(), Sesion().QueryTPV());
    Sesion().TransactionTPV().Commit();
  }

  // A table whose bill was printed as final ticket 7 of series 1 and parked again with it.
  std::unique_ptr<TTicket> Consolidado() {
    auto t = Ticket({{"CANA", 2, 2}});
    t->Numero = 7;
    Llamada();
    t->InsertTicket(Sesion().SQLTPV(), false);
    t->TicketDef = 7;
    t->SerieDef = 1;
    t->Numero = 0;
    t->Aparcar(Sesion().SQLTPV(), Sesion().QueryTPV());
    Sesion().TransactionTPV().Commit();
    return t;
  }

  // The same ticket as another device holds it: same lines, same parked ticket.
  static std::unique_ptr<TTicket> Copia(const TTicket& t, std::initializer_list<Linea> lineas) {
    auto c = Ticket(lineas, t.Cliente.CLIENTE_);
    c->NumeroAparcado = t.NumeroAparcado;
    c->SerieAparcado = t.SerieAparcado;
    c->CajaAparcado = t.CajaAparcado;
    c->Aparcado = true;
    return c;
  }

  struct Resultado {
    std::string devuelto, resultado, error;
    bool repetido = false;
  };
  // What the collection method does before and around the engine: the customer loaded, number 0.
  // Unless `pagado`, what is not left on account is paid in cash.
  Resultado Cobrar(TTicket& t, const std::string& peticion = "{}", bool imprimir = false, bool factura = false,
                   bool pagado = false) {
    TCartovaMethods& motor = Llamada();
    rapidjson::Document d;
    d.Parse(peticion.c_str());
    t.Cliente.Select(Sesion().Query());
    t.Numero = 0;
    if (!pagado) PagarEnEfectivo(motor, t, Sesion().Query());
    Resultado r;
    r.devuelto = motor.CobrarTicket(t, d, r.resultado, r.error, imprimir, factura, &r.repetido);
    return r;
  }
  static void PagarEnEfectivo(TCartovaMethods& motor, TTicket& t, db::Query& q) {
    TCartovaMethods::CompletarIva(t, q);
    motor.CalcularTotales(t);
    t.Contado = t.APagar - t.Cuenta;
  }

  // One call of a device on a connection of its own, as a server worker makes it: a session
  // container with Ana logged in and an engine on it. REQUIRES: made on the thread that uses it.
  struct Dispositivo {
    explicit Dispositivo(rest::Session& session) : scope(&session) {
      sesion.Usuario.SetLogin("ana");
      sesion.Usuario.SetPass("ana1");
      sesion.Usuario.Login(sesion.Query(), false, "");
    }
    // What Cobrar of the fixture does, in this call.
    Resultado Cobrar(TTicket& t, bool factura) {
      t.Cliente.Select(sesion.Query());
      t.Numero = 0;
      PagarEnEfectivo(motor, t, sesion.Query());
      rapidjson::Document d;
      d.Parse("{}");
      Resultado r;
      r.devuelto = motor.CobrarTicket(t, d, r.resultado, r.error, false, factura, &r.repetido);
      return r;
    }
    rest::ScopedCurrentSession scope;
    TMesavantSessionData sesion;
    TCartovaMethods motor{sesion};
  };

  std::string Contador() { return Scalar("SELECT SIGUIENTETICKET FROM SERIE WHERE SERIE_ = 1"); }
  std::string Stock(const std::string& articulo) {
    return Scalar("SELECT CAST(STOCK AS INTEGER) FROM ARTALMACEN WHERE ALMACEN_ = '001' AND ARTICULO_ = '" + articulo +
                  "'");
  }
  std::string Aparcados() { return Scalar("SELECT COUNT(*) FROM TICKET_APARCADO"); }
  std::string Tickets() { return Scalar("SELECT COUNT(*) FROM TICKET"); }

  // A parked table's collection refused by the till's database, once `ddl` made it refuse them
  // (with `disparador`, the trigger that does, and `motivo`, what the log says): nothing is
  // stored, moved or drawn, and no note says the collection was its device's; once the trigger
  // is dropped, the table is collected under the number the refused collection had drawn.
  void RechazadoYCobradoDespues(const char* ddl, const char* disparador, const char* motivo) {
    working->Exec(ddl);
    // Database triggers are read when a connection attaches.
    llamada.reset();
    db::ConnectionPool::Shared().Clear();
    auto t = Ticket({{"CANA", 2, 2}});
    Aparcar(*t);
    const TDocumentoFinal primero{Sesion().DatabaseName(), false, 1, 1};
    Resultado r = Cobrar(*t);
    EXPECT_EQ(r.resultado, "0");
    EXPECT_EQ(r.error, kTextoErrorBaseDatos);
    EXPECT_TRUE(LogHas(motivo));
    EXPECT_EQ(t->Numero, 0);
    EXPECT_FALSE(Sesion().Recuerdo().CobradorDeParte(primero)) << "a repeat is answered with no document never stored";
    llamada.reset();
    EXPECT_EQ(Tickets(), "0");
    EXPECT_EQ(Contador(), "1");
    EXPECT_EQ(Aparcados(), "1");
    EXPECT_EQ(Stock("CANA"), "48");

    working->Exec(std::string("DROP TRIGGER ") + disparador + ";");
    db::ConnectionPool::Shared().Clear();
    auto otraVez = Copia(*t, {{"CANA", 2, 2}});
    otraVez->NumeroAparcado = std::stoi(Scalar("SELECT TICKET_ FROM TICKET_APARCADO"));
    otraVez->SerieAparcado = 1;
    r = Cobrar(*otraVez);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.resultado, "1/1") << "no number was lost";
    EXPECT_TRUE(Sesion().Recuerdo().CobradorDeParte(primero));
  }
  // A final ticket already stored under `numero` in series 1.
  void TicketGuardado(int numero) {
    working->Exec("INSERT INTO TICKET (TICKET_, CAJA_, SERIE_, IMPORTETOTAL) VALUES (" + std::to_string(numero) +
                  ", 1, 1, 1);");
  }
};

TEST_F(Cobro, ATableIsCollectedIntoTheNextTicketOfItsSeriesWithItsStockAndWithoutItsParkedTicket) {
  auto t = Ticket({{"CANA", 2, 2}, {"JARRA", 1, 3.5}});
  Aparcar(*t);
  ASSERT_EQ(Aparcados(), "1");

  const Resultado r = Cobrar(*t);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.resultado, "1/1");
  EXPECT_EQ(r.devuelto, "1/1");
  EXPECT_EQ(t->Numero, 1);
  EXPECT_EQ(Contador(), "2");
  EXPECT_EQ(Tickets(), "1");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM LINEAVENTA WHERE TICKET_ = 1 AND SERIE_ = 1"), "2");
  EXPECT_EQ(Scalar("SELECT IMPRESO || '/' || SINCRONIZADO || '/' || LOCALIZADOR FROM TICKET"), "N/N/M01");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM TICKET WHERE FECHACIERRE IS NOT NULL"), "1");
  EXPECT_EQ(Aparcados(), "0");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM LINEAVENTA_APARCADO"), "0");
  EXPECT_EQ(Stock("CANA"), "46");
  EXPECT_EQ(Stock("JARRA"), "47");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM VENCIMIENTOTPV"), "0") << "nothing left on account, no due date";
  EXPECT_TRUE(LogHas("Ticket creado correctamente: 1/1"));

  // The next table gets the next number.
  auto otro = Ticket({{"CANA", 1, 2}});
  Aparcar(*otro);
  EXPECT_EQ(Cobrar(*otro).resultado, "1/2");
}

TEST_F(Cobro, WhatIsLeftOnAccountBecomesADueDateOfTheCustomer) {
  auto t = Ticket({{"RIOJA", 1, 20}}, 4);
  t->Cuenta = 22;
  Aparcar(*t);
  const Resultado r = Cobrar(*t);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(Scalar("SELECT CLIENTE_ || '/' || TICKET_ || '/' || SERIE_ FROM VENCIMIENTOTPV"), "4/1/1");
  EXPECT_EQ(Scalar("SELECT CAST(IMPORTE AS INTEGER) FROM VENCIMIENTO"), "22");
  EXPECT_EQ(Scalar("SELECT CAST(SALDO AS INTEGER) || '/' || CAST(DEBE AS INTEGER) FROM CLIENTE WHERE CLIENTE_ = 4"),
            "172/472");
}

TEST_F(Cobro, ANumberAlreadyUsedStopsWithTheMessageStoresNothingAndLeavesTheCounter) {
  TicketGuardado(1);
  auto t = Ticket({{"CANA", 1, 2}});
  Aparcar(*t);
  Resultado r = Cobrar(*t);
  EXPECT_EQ(r.resultado, "0");
  EXPECT_EQ(r.devuelto, "0");
  EXPECT_EQ(r.error, "Número de ticket 1 ya existente para la serie 1.\r\n\r\nRevise contadores en esa serie.");
  EXPECT_EQ(t->Numero, 0);
  llamada.reset();
  EXPECT_EQ(Contador(), "1") << "the counter is not moved";
  EXPECT_EQ(Tickets(), "1");
  EXPECT_EQ(Aparcados(), "1");
  EXPECT_EQ(Stock("CANA"), "48");

  // Once the counter is put right, the table is collected.
  working->Exec("UPDATE SERIE SET SIGUIENTETICKET = 2 WHERE SERIE_ = 1;");
  r = Cobrar(*t);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.resultado, "1/2");
  EXPECT_EQ(Aparcados(), "0");
}

TEST_F(Cobro, TwoDevicesCollectingOneTableAtOnceMakeOneTicketAndTheOtherIsToldWhy) {
  auto a = Ticket({{"CANA", 2, 2}});
  Aparcar(*a);
  auto b = Copia(*a, {{"CANA", 2, 2}});
  llamada.reset();

  std::vector<Resultado> resultados(2);
  std::atomic<int> listos{0};
  auto cobrar = [&](TTicket& t, Resultado& r) {
    rest::ScopedCurrentSession scope(&session);
    TMesavantSessionData s;
    s.Usuario.SetLogin("ana");
    s.Usuario.SetPass("ana1");
    s.Usuario.Login(s.Query(), false, "");
    TCartovaMethods motor(s);
    t.Cliente.Select(s.Query());
    t.Numero = 0;
    rapidjson::Document d;
    d.Parse("{}");
    PagarEnEfectivo(motor, t, s.Query());
    ++listos;
    while (listos < 2) std::this_thread::yield();
    motor.CobrarTicket(t, d, r.resultado, r.error, false, false);
  };
  std::thread uno(cobrar, std::ref(*a), std::ref(resultados[0]));
  std::thread dos(cobrar, std::ref(*b), std::ref(resultados[1]));
  uno.join();
  dos.join();

  int ganadores = 0;
  for (const Resultado& r : resultados) {
    if (r.error.empty()) {
      ++ganadores;
      EXPECT_EQ(r.resultado, "1/1");
    } else {
      EXPECT_EQ(r.resultado, "0");
      EXPECT_NE(r.error.find("ya no está en la mesa"), std::string::npos) << r.error;
    }
  }
  EXPECT_EQ(ganadores, 1);
  EXPECT_EQ(Tickets(), "1");
  EXPECT_EQ(Contador(), "2") << "the refused collection gives its number back";
  EXPECT_EQ(Stock("CANA"), "46") << "the stock moves once";
}

// The collection reads the table before it takes the series row every device of the till waits
// for; a dish another device orders on the table meanwhile is not lost with the table: the
// collection of a copy without it is refused and the table keeps it.
namespace esperando_serie {
std::atomic<bool> espera{false};
void Anotar(const std::function<void()>& wait, behind::Kind kind) {
  if (kind == behind::Kind::Row) espera = true;
  wait();
}
}  // namespace esperando_serie

TEST_F(Cobro, ADishOrderedWhileTheCollectionWaitsForTheSeriesRowStaysOnTheTable) {
  auto a = Ticket({{"CANA", 2, 2}});
  Aparcar(*a);
  auto b = Copia(*a, {{"CANA", 2, 2}});
  llamada.reset();

  // Another call holds the series row.
  const std::unique_ptr<db::Database> otra = working->AttachAgain();
  db::Transaction serie(*otra, {.wait = true});
  db::Statement bloqueo(serie);
  serie.Start();
  TSerie::Bloquear(bloqueo, 1);
  esperando_serie::espera = false;
  behind::SetHook(&esperando_serie::Anotar);
  struct Quitar {
    ~Quitar() { behind::SetHook(nullptr); }
  } quitar;

  Resultado r;
  std::thread cobro([&] {
    Dispositivo d(session);
    r = d.Cobrar(*b, false);
  });
  for (int i = 0; !esperando_serie::espera && i < 30000; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const bool espero = esperando_serie::espera;
  // The collection has read the table and waits for the row: a third beer is ordered.
  if (espero)
    working->Exec("UPDATE LINEAVENTA_APARCADO SET CANTIDAD = 3 WHERE TICKET_ = " + std::to_string(a->NumeroAparcado) +
                  ";");
  serie.Commit();
  cobro.join();
  ASSERT_TRUE(espero) << "the collection never waited for the series row";

  EXPECT_NE(r.error.find(TTicket::kMesaCambiada), std::string::npos) << r.error;
  EXPECT_EQ(r.resultado, "0");
  EXPECT_EQ(Tickets(), "0");
  EXPECT_EQ(Aparcados(), "1");
  EXPECT_EQ(Scalar("SELECT CAST(CANTIDAD AS INTEGER) FROM LINEAVENTA_APARCADO"), "3");
  EXPECT_EQ(Stock("CANA"), "48") << "no stock moved";
}

// ---- one sale, however often it is asked for ----

TEST_F(Cobro, ACollectionAskedForAgainAnswersTheDocumentStoredAndStoresNothing) {
  for (const bool aparcado : {false, true}) {
    SCOPED_TRACE(aparcado ? "a parked table" : "a ticket never parked");
    working->Exec("DELETE FROM LINEAVENTA; DELETE FROM TICKET;");
    auto t = Ticket({{"CANA", 2, 2}});
    t->GUID = aparcado ? "guid-aparcado" : "guid-barra";
    if (aparcado) Aparcar(*t);
    const Resultado primero = Cobrar(*t);
    ASSERT_EQ(primero.error, "");
    EXPECT_FALSE(primero.repetido);
    const std::string contador = Contador(), stock = Stock("CANA");

    // The device never got the reply and sends the same collection again.
    const Resultado otraVez = Cobrar(*t);
    EXPECT_EQ(otraVez.error, "");
    EXPECT_EQ(otraVez.resultado, primero.resultado);
    EXPECT_TRUE(otraVez.repetido);
    llamada.reset();
    EXPECT_EQ(Tickets(), "1");
    EXPECT_EQ(Contador(), contador) << "no number is spent";
    EXPECT_EQ(Stock("CANA"), stock) << "the stock moves once";
  }
}

TEST_F(Cobro, AnInvoiceAskedForAgainAnswersTheInvoiceStoredAndMovesNoBalance) {
  auto t = Ticket({{"RIOJA", 1, 20}}, 4);
  t->GUID = "guid-factura";
  t->Cuenta = 22;
  Aparcar(*t);
  const Resultado primero = Cobrar(*t, "{}", false, true);
  ASSERT_EQ(primero.error, "");
  const Resultado otraVez = Cobrar(*t, "{}", false, true);
  EXPECT_EQ(otraVez.error, "");
  EXPECT_EQ(otraVez.resultado, primero.resultado);
  EXPECT_TRUE(otraVez.repetido);
  llamada.reset();
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM FACTURA"), "1");
  EXPECT_EQ(Scalar("SELECT SIGUIENTEFACTURA FROM SERIE WHERE SERIE_ = 1"), "2");
  EXPECT_EQ(Scalar("SELECT CAST(SALDO AS INTEGER) || '/' || CAST(DEBE AS INTEGER) FROM CLIENTE WHERE CLIENTE_ = 4"),
            "150/472");
}

TEST_F(Cobro, TheSameTicketSentByTwoConnectionsAtOnceIsStoredOnce) {
  for (int vuelta = 0; vuelta < 3; ++vuelta) {
    SCOPED_TRACE(vuelta);
    working->Exec("DELETE FROM LINEAVENTA; DELETE FROM TICKET; UPDATE SERIE SET SIGUIENTETICKET = 1;");
    std::vector<std::unique_ptr<TTicket>> tickets;
    for (int i = 0; i < 2; ++i) {
      tickets.push_back(Ticket({{"CANA", 2, 2}}));
      tickets.back()->GUID = "guid-" + std::to_string(vuelta);
    }
    llamada.reset();
    std::vector<Resultado> resultados(2);
    std::atomic<int> listos{0};
    auto cobrar = [&](TTicket& t, Resultado& r) {
      rest::ScopedCurrentSession scope(&session);
      TMesavantSessionData s;
      s.Usuario.SetLogin("ana");
      s.Usuario.SetPass("ana1");
      s.Usuario.Login(s.Query(), false, "");
      TCartovaMethods motor(s);
      t.Cliente.Select(s.Query());
      PagarEnEfectivo(motor, t, s.Query());
      rapidjson::Document d;
      d.Parse("{}");
      ++listos;
      while (listos < 2) std::this_thread::yield();
      motor.CobrarTicket(t, d, r.resultado, r.error, false, false, &r.repetido);
    };
    std::thread uno(cobrar, std::ref(*tickets[0]), std::ref(resultados[0]));
    std::thread dos(cobrar, std::ref(*tickets[1]), std::ref(resultados[1]));
    uno.join();
    dos.join();
    for (const Resultado& r : resultados) {
      EXPECT_EQ(r.error, "");
      EXPECT_EQ(r.resultado, "1/1");
    }
    EXPECT_NE(resultados[0].repetido, resultados[1].repetido);
    EXPECT_EQ(Tickets(), "1");
    EXPECT_EQ(Contador(), "2");
  }
}

// A line's extras and a set menu's dishes are stored as rows of their own beside the line: a
// retry of such a sale still finds the document it stored, as a ticket or as an invoice.
TEST_F(Cobro, ASaleWithExtrasAndSetMenusAskedForAgainIsStoredOnce) {
  const auto venta = [](const std::string& guid) {
    auto t = Ticket({{"CAFE", 2, 1.2}, {"MENUDIA", 1, 14}}, 4);
    t->GUID = guid;
    auto& l = t->GetListaLineas();
    l[0]->Articulo->Extras.push_back(std::make_unique<TExtraArticulo>());
    l[0]->Articulo->Extras.back()->Articulo = std::make_unique<TArticuloPropio>();
    (*l[0]->Articulo->Extras.back()->Articulo)->SetCodigo("AGUAGAS");
    auto m = std::make_unique<TMenuTPV>();
    m->Grupos.push_back(std::make_unique<TGrupo>());
    for (const char* plato : {"AGUA", "TINTOVER"}) {
      m->Grupos.back()->Articulos.push_back(std::make_unique<TArticuloPropio>());
      (**m->Grupos.back()->Articulos.back()).SetCodigo(plato);
    }
    l[1]->Menu = std::move(m);
    l[1]->EsMenu = true;
    return t;
  };
  for (const bool factura : {false, true}) {
    SCOPED_TRACE(factura);
    const std::string guid = factura ? "guid-factura" : "guid-ticket";
    auto primera = venta(guid);
    const Resultado r1 = Cobrar(*primera, "{}", false, factura);
    ASSERT_EQ(r1.error, "");
    llamada.reset();
    auto segunda = venta(guid);
    const Resultado r2 = Cobrar(*segunda, "{}", false, factura);
    EXPECT_EQ(r2.error, "");
    EXPECT_EQ(r2.resultado, r1.resultado);
    EXPECT_TRUE(r2.repetido);
    llamada.reset();
  }
  EXPECT_EQ(Tickets(), "1");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM FACTURA"), "1");
}

// The parts of a split bill carry the GUID of the table's ticket and each line the number the
// ticket gave it: each part is stored once, and a line is never collected in two parts.
TEST_F(Cobro, ThePartsOfASplitBillShareTheGUIDAndAreEachStored) {
  // A part of the table's ticket holding its line `numero`.
  const auto parte = [](const char* articulo, double cantidad, double precio, int numero) {
    auto t = Ticket({{articulo, cantidad, precio}});
    t->GUID = "guid-mesa";
    t->GetListaLineas().front()->SetNumLinArt(numero);
    return t;
  };
  ASSERT_EQ(Cobrar(*parte("CANA", 2, 2, 0)).resultado, "1/1");
  const Resultado r = Cobrar(*parte("JARRA", 1, 3.5, 1));
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.resultado, "1/2");
  EXPECT_FALSE(r.repetido);
  const Resultado otraVez = Cobrar(*parte("CANA", 1, 2, 0));
  EXPECT_EQ(otraVez.resultado, "0");
  EXPECT_EQ(otraVez.error, "La línea 1 (CANA) de este ticket ya se ha cobrado en el ticket 1/1: no se puede cobrar otra vez.");
  llamada.reset();
  EXPECT_EQ(Tickets(), "2");
  EXPECT_EQ(Scalar("SELECT LIST(TICKET_ || ':' || NUM_LIN_ART || ':' || ARTICULO_, ';') FROM LINEAVENTA"),
            "1:0:CANA;2:1:JARRA");
}

// ---- what a final ticket must be ----

TEST_F(Cobro, APaymentThatDoesNotAddUpToTheTotalIsRefused) {
  // A ticket of 4.40 (two beers at 2 plus 10 % VAT); a return of the same is -4.40.
  const struct {
    const char* caso;
    double cantidad, contado, tarjeta, cuenta, cambio, bonificacion;
    const char* error;  // empty: accepted
  } casos[] = {
      {"exact cash", 2, 4.4, 0, 0, 0, 0, ""},
      {"cash with change", 2, 5, 0, 0, 0.6, 0, ""},
      {"card and account", 2, 0, 2.4, 2, 0, 0, ""},
      {"a bonus", 2, 3.4, 0, 0, 0, 1, ""},
      {"a return paid back in cash", -2, -4.4, 0, 0, 0, 0, ""},
      {"short", 2, 1, 0, 0, 0, 0, "El cobro no cuadra: se ha pagado 1.00 y el ticket es de 4.40."},
      {"nothing", 2, 0, 0, 0, 0, 0, "El cobro no cuadra: se ha pagado 0.00 y el ticket es de 4.40."},
      {"negative cash", 2, -100, 0, 0, 0, 0, "El importe de efectivo del cobro no puede ser negativo."},
      {"change that does not match", 2, 5, 0, 0, 0.5, 0,
       "El cobro no cuadra: se ha pagado 4.50 y el ticket es de 4.40."},
      {"more on account than the total", 2, 0, 0, 10, 5.6, 0,
       "El cambio (5.60) no puede ser mayor que lo pagado en efectivo (0.00)."},
      {"a bonus above the total", 2, 0, 0, 0, 0, 5, "La bonificación no puede ser mayor que el total del ticket."},
      {"a return paid in", -2, 4.4, 0, 0, 0, 0, "El importe de efectivo del cobro no puede ser positivo en una devolución."},
      {"one cent short", 2, 4.39, 0, 0, 0, 0, "El cobro no cuadra: se ha pagado 4.39 y el ticket es de 4.40."},
  };
  int guardados = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    auto t = Ticket({{"CANA", c.cantidad, 2}});
    t->Contado = c.contado;
    t->Tarjeta = c.tarjeta;
    t->Cuenta = c.cuenta;
    t->Cambio = c.cambio;
    t->Bonificacion = c.bonificacion;
    const Resultado r = Cobrar(*t, "{}", false, false, true);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.resultado == "0", *c.error != 0);
    guardados += r.error.empty();
    llamada.reset();
    EXPECT_EQ(Tickets(), std::to_string(guardados));
  }
}

TEST_F(Cobro, QuantitiesPricesAndDiscountsOutsideWhatATillHandlesAreRefused) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* caso;
    double cantidad, precio, dto;
    const char* error;
  } casos[] = {
      {"a huge quantity", 1e308, 2, 0, "La cantidad de la línea 1 (CANA) no es válida: 1E+308."},
      {"a huge price", 1, 1e308, 0, "El precio de la línea 1 (CANA) no es válido: 1E+308."},
      {"a price that is no number", 1, nan, 0, "El precio de la línea 1 (CANA) no es válido: NAN."},
      {"an endless quantity", -inf, 2, 0, "La cantidad de la línea 1 (CANA) no es válida: -INF."},
      {"a discount above 100", 1, 2, 150, "El descuento de la línea 1 (CANA) debe estar entre 0 y 100."},
      {"a negative discount", 1, 2, -5, "El descuento de la línea 1 (CANA) debe estar entre 0 y 100."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    auto t = Ticket({{"CANA", 1, 2}});
    TLineaVenta& l = *t->GetListaLineas()[0];
    l.CANTIDAD = c.cantidad;
    l.PRECIO = c.precio;
    l.DTO = c.dto;
    const Resultado r = Cobrar(*t);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.resultado, "0");
  }
  llamada.reset();
  EXPECT_EQ(Tickets(), "0");
  EXPECT_EQ(Contador(), "1");
}

TEST_F(Cobro, ATicketWithoutLinesIsNotNumbered) {
  auto t = Ticket({});
  const Resultado r = Cobrar(*t);
  EXPECT_EQ(r.error, "El ticket no tiene líneas: no se puede cerrar un ticket vacío.");
  EXPECT_EQ(r.resultado, "0");
  llamada.reset();
  EXPECT_EQ(Tickets(), "0");
  EXPECT_EQ(Contador(), "1");
}

TEST_F(Cobro, ALineThatCameWithoutItsVATCodeIsSoldAtItsArticlesRate) {
  auto t = Ticket({{"CANA", 2, 2}});
  TLineaVenta& l = *t->GetListaLineas()[0];
  l.Articulo.iva->IVA_ = -1;
  l.Articulo.iva->IVA = 0;
  const Resultado r = Cobrar(*t);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(Scalar("SELECT IVA_ || '/' || CAST(IVA AS INTEGER) || '/' || CAST(CUANTIAIVA * 10 AS INTEGER) FROM "
                   "LINEAVENTA"),
            "2/10/4");
  EXPECT_EQ(Scalar("SELECT CAST(IMPORTETOTAL * 10 AS INTEGER) FROM TICKET"), "44");
}

TEST_F(Cobro, ACommitThatFailsLeavesNeitherDocumentNorCounterNorStockMoved) {
  // The connection is lost when a transaction that moved the ticket counter commits.
  RechazadoYCobradoDespues(R"(
    CREATE EXCEPTION E_CONEXION_PERDIDA 'conexión perdida';
    SET TERM ^ ;
    CREATE TRIGGER SERIE_MOVIDA FOR SERIE AFTER UPDATE AS
    BEGIN
      IF (NEW.SIGUIENTETICKET <> OLD.SIGUIENTETICKET) THEN
        RDB$SET_CONTEXT('USER_TRANSACTION', 'CONTADOR_MOVIDO', '1');
    END^
    CREATE TRIGGER CORTE_AL_CONFIRMAR ON TRANSACTION COMMIT AS
    BEGIN
      IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'CONTADOR_MOVIDO') = '1') THEN EXCEPTION E_CONEXION_PERDIDA;
    END^
    SET TERM ; ^
  )",
                           "CORTE_AL_CONFIRMAR", "conexión perdida");
}

TEST_F(Cobro, AConsolidatedTicketIsBroughtUpToDateUnderItsOwnNumberAndDrawsNone) {
  auto t = Consolidado();
  t->GetListaLineas().push_back(std::make_unique<TLineaVenta>());
  TLineaVenta& mas = *t->GetListaLineas().back();
  mas.Articulo->SetCodigo("JARRA");
  mas.SetConcepto("JARRA");
  mas.SetCantidad(1);

  const Resultado r = Cobrar(*t);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.resultado, "1/7");
  EXPECT_EQ(Contador(), "1");
  EXPECT_EQ(Tickets(), "1");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM LINEAVENTA WHERE TICKET_ = 7"), "2");
  EXPECT_EQ(Aparcados(), "0");
  EXPECT_TRUE(Sesion().Recuerdo().CobradorDeParte({Sesion().DatabaseName(), false, 1, 7}))
      << "the collection of the table is noted as its device's";
}

TEST_F(Cobro, AConsolidatedTicketThatIsGoneStopsTheCollection) {
  auto t = Consolidado();
  working->Exec("DELETE FROM LINEAVENTA; DELETE FROM TICKET;");

  const Resultado r = Cobrar(*t);
  EXPECT_EQ(r.resultado, "0");
  EXPECT_EQ(r.error, "No existe el ticket 7 de la serie 1 que se consolidó de esta mesa.");
  EXPECT_EQ(Aparcados(), "1");
  EXPECT_EQ(Stock("CANA"), "48");
}

// The note that the collection is its device's is written while the document is stored, from the
// moment its number is known: a collection refused after that (here the till's database refuses
// the ticket's row) takes its note with it, and no repeat is answered with a document never
// stored.
TEST_F(Cobro, ACollectionRefusedOnceItsNumberWasDrawnLeavesNoNoteOfIt) {
  RechazadoYCobradoDespues(R"(
    CREATE EXCEPTION E_TICKET_RECHAZADO 'ticket rechazado';
    SET TERM ^ ;
    CREATE TRIGGER RECHAZAR_TICKET FOR TICKET BEFORE INSERT AS
    BEGIN
      EXCEPTION E_TICKET_RECHAZADO;
    END^
    SET TERM ; ^
  )",
                           "RECHAZAR_TICKET", "ticket rechazado");
}

TEST_F(Cobro, PrintedFromADeviceTheTicketIsNumberedAtTheMainTillAndSellsFromItsWarehouse) {
  working->Exec(
      "INSERT INTO ALMACEN (ALMACEN_, NOMBRE) VALUES ('002', 'Almacén central');"
      "INSERT INTO SERIE (SERIE_, DESCRIPCION) VALUES (2, 'Serie central');"
      "INSERT INTO CAJA (CAJA_, ALMACEN_, SERIE_, NOMBRE) VALUES (3, '002', 2, 'Caja central');"
      "INSERT INTO ARTALMACEN (ARTICULO_, ALMACEN_, STOCK) VALUES ('CANA', '002', 10);");
  session.Put("CAJA_PRINCIPAL", "S");
  session.Put("CAJA", "3");
  const struct {
    bool imprimir;
    const char *resultado, *caja, *barra, *central;
  } casos[] = {
      {false, "1/1", "1", "47", "10"},  // not printed: numbered at its own till
      {true, "2/1", "3", "47", "9"},    // printed: the main till's series and warehouse
  };
  for (const auto& c : casos) {
    auto t = Ticket({{"CANA", 1, 2}});
    Aparcar(*t);
    const Resultado r = Cobrar(*t, "{}", c.imprimir);
    EXPECT_EQ(r.resultado, c.resultado) << c.imprimir;
    EXPECT_EQ(Scalar("SELECT CAJA_ || '/' || IMPRESO FROM TICKET WHERE SERIE_ || '/' || TICKET_ = '" +
                     std::string(c.resultado) + "'"),
              std::string(c.caja) + (c.imprimir ? "/S" : "/N"));
    EXPECT_EQ(Stock("CANA"), c.barra);
    EXPECT_EQ(Scalar("SELECT CAST(STOCK AS INTEGER) FROM ARTALMACEN WHERE ALMACEN_ = '002'"), c.central);
  }
}

// ---- till invoices ----

TEST_F(Cobro, ATableIsInvoicedToItsCustomerUnderTheSeriesInvoiceCounter) {
  auto t = Ticket({{"RIOJA", 1, 20}, {"CANA", 2, 2}}, 4);
  t->Cuenta = 22;
  Aparcar(*t);
  const Resultado r = Cobrar(*t, "{}", false, true);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.resultado, "1/1");
  EXPECT_EQ(Scalar("SELECT SIGUIENTEFACTURA FROM SERIE WHERE SERIE_ = 1"), "2");
  EXPECT_EQ(Contador(), "1") << "no ticket number is drawn";
  EXPECT_EQ(Tickets(), "0");
  EXPECT_EQ(Scalar("SELECT CLIENTE_ FROM FACTURA WHERE FACTURA_ = 1 AND SERIE_ = 1"), "4");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM LINEAFACTURA WHERE FACTURA_ = 1 AND SERIE_ = 1"), "2");
  EXPECT_EQ(Aparcados(), "0");
  EXPECT_EQ(Stock("CANA"), "46");
  EXPECT_EQ(Stock("RIOJA"), "47");
  EXPECT_EQ(Scalar("SELECT FACTURA_ FROM VENCIMIENTOTPV"), "1");
  EXPECT_EQ(Scalar("SELECT CAST(SALDO AS INTEGER) || '/' || CAST(DEBE AS INTEGER) FROM CLIENTE WHERE CLIENTE_ = 4"),
            "150/472")
      << "the due date adds what is left on account to the debit, and the invoice takes it off the balance";
  EXPECT_TRUE(LogHas("Factura creada correctamente: 1/1"));
  for (const auto& l : t->GetListaLineas()) EXPECT_EQ(l->Documento, t.get()) << "the lines go back to the ticket";
}

// Devices collect tables of one customer at once, each call on a connection of its own, as tickets
// or as till invoices. What a collection leaves on account is added to the customer's debit and the
// balance is brought to debit less credit; a till invoice then takes its amount on account off the
// balance. However many devices collect, the customer ends exactly where the same collections made
// one after another leave it.
TEST_F(Cobro, CollectionsOnAccountOfOneCustomerFromSeveralDevicesAtOnceAllCount) {
  const struct {
    int dispositivos, porDispositivo;
    bool factura;
  } casos[] = {{1, 6, true}, {8, 6, true}, {8, 6, false}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(std::to_string(caso.dispositivos) + (caso.factura ? " devices invoicing" : " devices ticketing"));
    llamada.reset();
    working->Exec("UPDATE CLIENTE SET DEBE = 450, HABER = 300, SALDO = 150 WHERE CLIENTE_ = 4;");
    const int vencimientos = std::stoi(Scalar("SELECT COUNT(*) FROM VENCIMIENTOTPV WHERE CLIENTE_ = 4"));
    std::atomic<int> listos{0};
    std::atomic<int> facturas{0}, tickets{0}, fallos{0};
    std::mutex m;
    std::string primerFallo;
    auto dispositivo = [&](int d) {
      ++listos;
      while (listos < caso.dispositivos) std::this_thread::yield();
      for (int n = 0; n < caso.porDispositivo; ++n) {
        const bool factura = caso.factura;
        auto t = Ticket({{"CANA", 1, 2}}, 4);
        t->Cuenta = factura ? 2 : 0.5;
        const Resultado r = Dispositivo(session).Cobrar(*t, factura);
        if (r.error.empty()) {
          ++(factura ? facturas : tickets);
        } else {
          ++fallos;
          std::lock_guard lock(m);
          if (primerFallo.empty()) primerFallo = r.error;
        }
      }
    };
    std::vector<std::thread> hilos;
    for (int d = 0; d < caso.dispositivos; ++d) hilos.emplace_back(dispositivo, d);
    for (auto& h : hilos) h.join();

    // A device starved of its lock wait on an overloaded machine is refused and stores nothing.
    EXPECT_LE(fallos, caso.dispositivos) << primerFallo;
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM VENCIMIENTOTPV WHERE CLIENTE_ = 4"),
              std::to_string(vencimientos + facturas + tickets));
    // In cents: DEBE / HABER / SALDO.
    EXPECT_EQ(Scalar("SELECT CAST(DEBE * 100 AS INTEGER) || '/' || CAST(HABER * 100 AS INTEGER) || '/' || "
                     "CAST(SALDO * 100 AS INTEGER) FROM CLIENTE WHERE CLIENTE_ = 4"),
              std::to_string(45000 + 200 * facturas + 50 * tickets) + "/30000/" +
                  std::to_string(15000 + 200 * facturas + 50 * tickets - (caso.factura ? 200 : 0)))
        << facturas << " invoices, " << tickets << " tickets";
  }
}

TEST_F(Cobro, AnInvoiceIsRefusedToTheCashCustomerAndAnUnknownOne) {
  session.Put("CLIENTE_CONTADO", "1");
  const struct {
    const char* caso;
    int cliente;
    const char* error;
  } casos[] = {
      {"the cash customer", 1, "Seleccione un cliente distinto del de contado"},
      {"a customer not on file", 99, "Seleccione un cliente distinto del de contado"},
  };
  for (const auto& c : casos) {
    auto t = Ticket({{"CANA", 2, 2}}, c.cliente);
    Aparcar(*t);
    const Resultado r = Cobrar(*t, "{}", false, true);
    EXPECT_EQ(r.resultado, "0") << c.caso;
    EXPECT_EQ(r.error, c.error) << c.caso;
    llamada.reset();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM FACTURA"), "0") << c.caso;
    EXPECT_EQ(Scalar("SELECT SIGUIENTEFACTURA FROM SERIE WHERE SERIE_ = 1"), "1") << c.caso;
    EXPECT_EQ(Aparcados(), "1") << c.caso;
    EXPECT_EQ(Stock("CANA"), "48") << c.caso;
    working->Exec("DELETE FROM LINEAVENTA_APARCADO; DELETE FROM TICKET_APARCADO;");
  }
}

// An invoice does not look at the final ticket consolidated earlier from the table: that ticket
// stays stored as it was, and the invoice is numbered and stored besides it.
TEST_F(Cobro, AConsolidatedTableCollectedAsAnInvoiceKeepsItsFinalTicket) {
  auto t = Consolidado();
  t->Cliente.CLIENTE_ = 4;
  const Resultado r = Cobrar(*t, "{}", false, true);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.resultado, "1/1");
  llamada.reset();
  EXPECT_EQ(Scalar("SELECT LIST(TICKET_ || '/' || SERIE_) FROM TICKET"), "7/1");
  EXPECT_EQ(Scalar("SELECT LIST(FACTURA_ || '/' || SERIE_ || '/' || CLIENTE_) FROM FACTURA"), "1/1/4");
  EXPECT_EQ(Scalar("SELECT SIGUIENTETICKET || '/' || SIGUIENTEFACTURA FROM SERIE WHERE SERIE_ = 1"), "1/2");
  EXPECT_EQ(Aparcados(), "0");
}

TEST_F(Cobro, AnInvoiceNumberAlreadyUsedStopsWithTheMessageAndLeavesTheCounter) {
  working->Exec("INSERT INTO FACTURA (FACTURA_, CAJA_, SERIE_, CLIENTE_) VALUES (1, 1, 1, 4);");
  auto t = Ticket({{"CANA", 1, 2}}, 4);
  t->Cuenta = 2.2;
  Aparcar(*t);
  const Resultado r = Cobrar(*t, "{}", false, true);
  EXPECT_EQ(r.resultado, "0");
  EXPECT_EQ(r.error, "Número de factura 1 ya existente para la serie 1.\r\n\r\nRevise contadores en esa serie.");
  llamada.reset();
  EXPECT_EQ(Scalar("SELECT SIGUIENTEFACTURA FROM SERIE WHERE SERIE_ = 1"), "1");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM FACTURA"), "1");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM VENCIMIENTOTPV"), "0");
  EXPECT_EQ(Scalar("SELECT CAST(SALDO AS INTEGER) || '/' || CAST(DEBE AS INTEGER) FROM CLIENTE WHERE CLIENTE_ = 4"),
            "150/450");
  EXPECT_EQ(Aparcados(), "1");
}

// ---- stock ----

TEST_F(Cobro, StockLeavesTheTillsWarehouseForArticlesCombinationsExtrasAndSetMenus) {
  auto t = Ticket({{"CANA", 2, 2}, {"JARRA", 1, 3.5}, {"TINTOVER", 2, 3.5}, {"CAFE", 2, 1.2}, {"COLA", 1, 2},
                   {"MENUDIA", 3, 14}, {"MENUDIA", -1, 14}});
  auto& l = t->GetListaLineas();
  l[1]->Articulo->SetFactor(2);               // a jug is two units of stock
  auto combinado = std::make_unique<TCombinado>();  // red wine with lemonade, one of each
  combinado->AddComponente("VINOTINTO", 1);
  combinado->AddComponente("LIMON", 1);
  l[2]->Kit = std::move(combinado);
  l[3]->Articulo->Extras.push_back(std::make_unique<TExtraArticulo>());  // half a sparkling water
  l[3]->Articulo->Extras.back()->Articulo = std::make_unique<TArticuloPropio>();
  (*l[3]->Articulo->Extras.back()->Articulo)->SetCodigo("AGUAGAS");
  l[3]->Articulo->Extras.back()->SetFactor(0.5);
  l[4]->Articulo->SetAfectaStock(false);  // the stored article says it does move stock
  auto menu = [](std::initializer_list<const char*> platos) {
    auto m = std::make_unique<TMenuTPV>();
    m->Grupos.push_back(std::make_unique<TGrupo>());
    for (const char* p : platos) {
      m->Grupos.back()->Articulos.push_back(std::make_unique<TArticuloPropio>());
      (**m->Grupos.back()->Articulos.back()).SetCodigo(p);
    }
    return m;
  };
  // Three menus: each dish by its own whole units, the line's quantity giving only the direction
  // (as the ticket's own stock walk and the till invoice move them).
  l[5]->Menu = menu({"AGUA", "TINTOVER"});
  (**l[5]->Menu->Grupos.back()->Articulos.front()).Cantidad = 2.5;  // two whole waters
  l[6]->Menu = menu({"TONICA"});  // a menu given back: its dish comes back once

  TCartovaMethods& motor = Llamada();
  motor.ActualizarStock(*t, Sesion().SQLTPV());
  Sesion().TransactionTPV().Commit();
  const std::pair<const char*, const char*> esperado[] = {
      {"CANA", "46"},      {"JARRA", "46"}, {"VINOTINTO", "45"}, {"LIMON", "45"}, {"CAFE", "46"},
      {"AGUAGAS", "47"},   {"COLA", "47"},  {"AGUA", "46"},      {"TONICA", "49"}, {"TERCIO", "48"},
  };
  for (const auto& [articulo, stock] : esperado) EXPECT_EQ(Stock(articulo), stock) << articulo;
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ARTALMACEN WHERE SINCRONIZADO_ARTALM = 'S'"), "0");
}

// A set menu's line of quantity 3 holds three menus: its dishes carry the menus ordered (a fixed
// menu's each at 3), and each moves its factor per unit it carries, so that every dish served
// leaves the stock once: 3 menus of a dish of factor 2 are 6 units.
TEST_F(Cobro, EachDishOfASetMenuMovesItsFactorPerUnitServed) {
  const struct {
    double menus;   // the line's quantity, and each dish's
    double factor;  // units of stock per dish
    int sale;       // units that leave the warehouse
  } casos[] = {{1, 1, 1}, {1, 2, 2}, {3, 1, 3}, {3, 2, 6}, {-1, 2, -2}};
  for (const auto& c : casos) {
    SCOPED_TRACE(std::to_string(c.menus) + " menus, factor " + std::to_string(c.factor));
    auto t = Ticket({{"MENUDIA", c.menus, 14}});
    auto m = std::make_unique<TMenuTPV>();
    m->Grupos.push_back(std::make_unique<TGrupo>());
    m->Grupos.back()->Articulos.push_back(std::make_unique<TArticuloPropio>());
    TArticulo& plato = **m->Grupos.back()->Articulos.back();
    plato.SetCodigo("AGUA");
    plato.SetFactor(c.factor);
    plato.Cantidad = std::fabs(c.menus);
    t->GetListaLineas()[0]->Menu = std::move(m);
    t->GetListaLineas()[0]->EsMenu = true;
    const int antes = std::stoi(Stock("AGUA"));
    Llamada().ActualizarStock(*t, Sesion().SQLTPV());
    Sesion().TransactionTPV().Commit();
    EXPECT_EQ(antes - std::stoi(Stock("AGUA")), c.sale);
  }
}

// ---- hotel room charges ----

class CobroHotel : public Cobro {
 protected:
  void SetUp() override {
    Cobro::SetUp();
    // The restaurant charges the hotel's expense B999999 for its cash customer, with the mask
    // naming till and ticket.
    working->Exec("INSERT INTO CONFIG (SECTION, OPTIONNAME, OPTIONVALUE) VALUES ('Posarin', 'RutaBD', '" +
                  hotel->path() +
                  "');"
                  "INSERT INTO CONFIG (SECTION, OPTIONNAME, OPTIONVALUE) VALUES ('Posarin', 'IPServidorBD', '0.0.0.0');"
                  "INSERT INTO CONFIG (SECTION, OPTIONNAME, OPTIONVALUE) VALUES ('Posarin', 'CargosHotel_V5', 'TRUE');"
                  "INSERT INTO CONFIG (SECTION, OPTIONNAME, OPTIONVALUE) VALUES ('Posarin', 'Mascara_Cargo', "
                  "'Bar <CAJA>/<SERIE>-<TICKET> <NOMCLI>');"
                  "INSERT INTO CONFIG (SECTION, OPTIONNAME, OPTIONVALUE) VALUES ('Posarin_CliGasto', '1', 'B999999');");
    session.Put("POSARIN_RUTA_BD", "");  // the collection reads the hotel settings again itself
  }
  static constexpr const char* kHabitacion = R"({"hot_res":"1","hot_hab":"102","hot_ser":"2026","hot_det":"2"})";
};

TEST_F(CobroHotel, ATicketChargedToARoomIsStoredAndItsRoomAndReservationCarryIt) {
  auto t = Ticket({{"CANA", 2, 2}, {"JARRA", 1, 6}});
  Aparcar(*t);
  const Resultado r = Cobrar(*t, kHabitacion);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.resultado, "1/1");
  EXPECT_EQ(EnHotel("SELECT COUNT(*) FROM DETALLERESERVA_GASTO"), "1");
  EXPECT_EQ(EnHotel("SELECT TIPOGASTO FROM DETALLERESERVA_GASTO"), "Bar 1/1-1 Clientes contado");
  EXPECT_EQ(NumerosEnHotel("SELECT BASE_GASTOS, IMPIVA_GASTOS FROM DETALLERESERVA_HOTEL WHERE RESERVAHOTEL_ = 1 "
                           "AND NUMERO_DETALLE_ = 2"),
            (std::vector<double>{10, 1}));
  EXPECT_EQ(Tickets(), "1");
  EXPECT_EQ(Aparcados(), "0");
}

TEST_F(CobroHotel, LinesOfDifferentRatesAreChargedOneByOneASecondApart) {
  auto t = Ticket({{"CANA", 2, 2}, {"CAMISETA", 1, 10}});
  t->GetListaLineas()[1]->Articulo.iva->IVA = 21;
  Aparcar(*t);
  const Resultado r = Cobrar(*t, kHabitacion);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(EnHotel("SELECT LIST(TIPOGASTO, '|') FROM (SELECT TIPOGASTO FROM DETALLERESERVA_GASTO ORDER BY GASTO_)"),
            "CANA - Bar 1/1-1 Clientes contado|CAMISETA - Bar 1/1-1 Clientes contado");
  EXPECT_EQ(EnHotel("SELECT LIST(IVA_, '|') FROM (SELECT IVA_ FROM DETALLERESERVA_GASTO ORDER BY GASTO_)"), "2|1");
  EXPECT_EQ(EnHotel("SELECT DATEDIFF(SECOND FROM MIN(FECHA) TO MAX(FECHA)) FROM DETALLERESERVA_GASTO"), "1");
}

TEST_F(CobroHotel, AChargeTheHotelRefusesUndoesTheWholeCollection) {
  // A line at a rate the hotel lacks adds that rate to the hotel's: undone with the rest.
  auto t = Ticket({{"CANA", 2, 2}});
  t->GetListaLineas()[0]->Articulo.iva->IVA = 7.5;
  Aparcar(*t);
  const Resultado r = Cobrar(*t, R"({"hot_res":"1","hot_hab":"109","hot_ser":"2026","hot_det":"9"})");
  EXPECT_EQ(r.resultado, "0");
  EXPECT_EQ(r.error, "Error cargando ticket a Posarin");
  llamada.reset();
  EXPECT_EQ(Tickets(), "0");
  EXPECT_EQ(Contador(), "1");
  EXPECT_EQ(Stock("CANA"), "48");
  EXPECT_EQ(EnHotel("SELECT COUNT(*) FROM DETALLERESERVA_GASTO"), "0");
  EXPECT_EQ(EnHotel("SELECT COUNT(*) FROM IVA"), "3");
  EXPECT_EQ(NumeroEnHotel("SELECT TOTAL FROM RESERVA_HOTEL WHERE RESERVAHOTEL_ = 1"), 0);
}

TEST_F(CobroHotel, ALineAtARateTheHotelLacksAddsThatRateToTheHotel) {
  auto t = Ticket({{"CANA", 2, 2}});
  t->GetListaLineas()[0]->Articulo.iva->IVA = 7.5;
  Aparcar(*t);
  const Resultado r = Cobrar(*t, kHabitacion);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.resultado, "1/1");
  EXPECT_EQ(EnHotel("SELECT IVA_ || '/' || CAST(IVA * 10 AS INTEGER) FROM IVA WHERE IVA_ = 7"), "7/75");
  EXPECT_EQ(EnHotel("SELECT IVA_ FROM DETALLERESERVA_GASTO"), "7");
}

}  // namespace
