// The demo restaurant "Casa Demo" (articles, rooms and tables, compound articles, offers) behind
// a logged-in HTTP session on database 1, so that the ticket engine can be made per step the way
// a server call makes it: a fresh session container, an engine on it, a ticket the test owns.
#pragma once

#include <memory>
#include <string>

#include "engine/cartova_methods.h"
#include "foundation/conexion_bd.h"
#include "platform/rest/session.h"
#include "service/instalacion_prueba.h"
#include "service/mesavant_session_data.h"
#include "tickets/ticket.h"
#include "tills/caja.h"

namespace testing_support {

class MotorPrueba : public InstalacionPrueba {
 protected:
  void SetUp() override {
    InstalacionPrueba::SetUp();
    for (const char* f : {"demo/working_articulos.sql", "demo/working_salones.sql", "demo/working_clientes.sql",
                          "demo/working_compuestos.sql", "demo/working_botonera.sql", "demo/working_ofertas.sql"})
      working->Exec(SchemaFile(f));
    scope = std::make_unique<rest::ScopedCurrentSession>(&session);
    TMesavantSessionData login;
    auto entrada = login.setMesavantBD(1, true);
    ASSERT_TRUE(entrada);
    login.setSessionBD(*entrada);
  }

  void TearDown() override {
    llamada.reset();
    scope.reset();
    InstalacionPrueba::TearDown();
  }

  // A new call: a fresh container with its user ("ana", in charge, by default) and an engine on
  // it. The previous call's container is released first (rolling back what it left open).
  TCartovaMethods& Llamada(const std::string& usuario = "ana", const std::string& pass = "ana1") {
    llamada.reset();
    llamada = std::make_unique<Paso>();
    TUsuario& u = llamada->sesion.Usuario;
    u.SetLogin(usuario);
    u.SetPass(pass);
    EXPECT_GT(u.Login(llamada->sesion.Query(), false, ""), 0) << usuario;
    return llamada->motor;
  }
  TMesavantSessionData& Sesion() { return llamada->sesion; }

  // A new ticket at table `mesa` of the bar till (till 1, series 1, warehouse "001"), served by
  // Ana ("0001"), the way a device's JSON builds it.
  static std::unique_ptr<TTicket> TicketMesa(const std::string& mesa = "M01") {
    auto t = std::make_unique<TTicket>();
    t->Caja().CAJA_ = 1;
    t->Caja().Serie.SERIE_ = 1;
    t->Caja().Almacen.ALMACEN_ = "001";
    t->Localizador.SetLocalizador(mesa);
    t->Vendedor.SetVendedor("0001");
    return t;
  }

  struct Paso {
    TMesavantSessionData sesion;
    TCartovaMethods motor{sesion};
  };

  rest::Session session{"motor"};
  std::unique_ptr<rest::ScopedCurrentSession> scope;
  std::unique_ptr<Paso> llamada;
};

}  // namespace testing_support
