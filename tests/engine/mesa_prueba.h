// A table's ticket in the demo restaurant: the bar till (1, series 1) serving table M01 with a
// beer and a plate of croquettes (which the kitchen monitor M1 shows), and what the tests read
// back of the working database. A third till in a series of its own (till 3, series 2) stands
// for another part of the house.
#pragma once

#include <memory>
#include <string>

#include "engine/motor_prueba.h"
#include "tickets/ticket_aparcado_fixture.h"
#include "sales/linea_venta.h"
#include "tickets/ticket.h"
#include "tills/caja.h"

namespace testing_support {

class MesaPrueba : public MotorPrueba {
 protected:
  void SetUp() override {
    MotorPrueba::SetUp();
    working->Exec(
        "INSERT INTO SERIE (SERIE_, DESCRIPCION) VALUES (2, 'Salón');"
        "INSERT INTO CAJA (CAJA_, ALMACEN_, SERIE_, NOMBRE) VALUES (3, '001', 2, 'Salón');");
  }

  // A device's ticket of till `caja` (series `serie`) at `mesa`, with GUID `guid`, served by Ana.
  static std::unique_ptr<TTicket> Ticket(const std::string& guid, int caja = 1, int serie = 1,
                                         const std::string& mesa = "M01") {
    auto t = std::make_unique<TTicket>();
    t->Caja().CAJA_ = caja;
    t->Caja().Serie.SERIE_ = serie;
    t->Caja().Almacen.ALMACEN_ = "001";
    t->Turno.TURNO = 1;
    t->Turno.FECHA_APERTURA = TDateTime::Today();
    t->Vendedor.SetVendedor("0001");
    t->Vendedor.Nombre = "Ana";
    t->Localizador.LOCALIZADOR_ = mesa;
    t->Localizador.TIPO = "MESA";
    t->Localizador.NCOMENSALES = 4;
    t->FechaApertura = TDateTime::Now();
    t->SetGUID(guid);
    Linea(*t, "CANA", 2, 2.2);
    Linea(*t, "CROQUETAS", 1, 7.5);
    return t;
  }

  // Appends a line of `articulo`, served by the ticket's waiter.
  static TLineaVenta& Linea(TTicket& t, const std::string& articulo, double cantidad, double precio) {
    TLineaVenta& l = TicketAparcadoTest::Linea(t, articulo, cantidad, precio);
    l.Vendedor.SetVendedor(t.Vendedor.GetVendedor());
    return l;
  }

  int Contar(const std::string& sql) { return std::stoi(Scalar(sql)); }
  // The rows of a query as "a|b;c|d;" (NULL as <null>), read on a fresh attachment.
  std::string Filas(const std::string& sql) {
    auto d = working->AttachAgain();
    db::Transaction tr(*d);
    return CatalogoTest::Filas(tr, sql);
  }
  int Aparcados() { return Contar("SELECT COUNT(*) FROM TICKET_APARCADO"); }
};

}  // namespace testing_support
