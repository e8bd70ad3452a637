// A bar whose tills 1 and 2 park tickets in series 1: tables M01 and M02, a customer on file,
// coffee and toast sent to the bar and kitchen monitors, water that no monitor shows. Each test
// gets its own database with one open transaction, as a server call hands it to the ticket.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <memory>
#include <string>

#include "catalogue/articulo.h"
#include "catalogue/catalogo_fixture.h"
#include "catalogue/conjunto_desgloses.h"
#include "catalogue/desglose.h"
#include "catalogue/grupo.h"
#include "catalogue/menu_tpv.h"
#include "platform/db/query.h"
#include "sales/linea_venta.h"
#include "tickets/ticket.h"
#include "tills/caja.h"

class TicketAparcadoTest : public CatalogoTest {
 protected:
  void SetUp() override {
    tdb.Exec(
        "INSERT INTO SERIE (SERIE_) VALUES (1);"
        "INSERT INTO CLIENTE (CLIENTE_, NOMBRE, DTO) VALUES (40, 'Ana', 0);"
        "INSERT INTO LOCALIZADOR (LOCALIZADOR_, TIPO, NCOMENSALES, TARIFA) "
        "VALUES ('M01', 'MESA', 4, 'T2');"
        "INSERT INTO LOCALIZADOR (LOCALIZADOR_, TIPO, NCOMENSALES) VALUES ('M02', 'MESA', 2);"
        "INSERT INTO ARTICULO (ARTICULO_, NOMBRE) VALUES ('CAFE', 'Café');"
        "INSERT INTO ARTICULO (ARTICULO_, NOMBRE) VALUES ('TOSTADA', 'Tostada');"
        "INSERT INTO ARTICULO (ARTICULO_, NOMBRE) VALUES ('AGUA', 'Agua');"
        "INSERT INTO MONITORCOCINA (CODMON_, DESCMON) VALUES ('BARRA', 'Barra');"
        "INSERT INTO MONITORCOCINA (CODMON_, DESCMON) VALUES ('COCINA', 'Cocina');"
        "INSERT INTO ARTMONITOR (ARTICULO_, CODMON_) VALUES ('CAFE', 'BARRA');"
        "INSERT INTO ARTMONITOR (ARTICULO_, CODMON_) VALUES ('TOSTADA', 'BARRA');"
        "INSERT INTO ARTMONITOR (ARTICULO_, CODMON_) VALUES ('TOSTADA', 'COCINA');");
  }

  // An open ticket of till `caja` at table `mesa`, customer 40, waiter ANA.
  static void Rellenar(TTicket& t, int caja = 1, const std::string& mesa = "M01") {
    t.Caja().CAJA_ = caja;
    t.Caja().Serie.SERIE_ = 1;
    t.Caja().Almacen.ALMACEN_ = "ALM";
    t.Turno.TURNO = 3;
    t.Turno.FECHA_APERTURA = TDateTime(46368);
    t.Vendedor.SetVendedor("ANA");
    t.Vendedor.Nombre = "Ana G.";
    t.Localizador.LOCALIZADOR_ = mesa;
    t.Localizador.TIPO = "MESA";
    t.Localizador.NCOMENSALES = 4;
    t.Cliente.CLIENTE_ = 40;
    t.Cliente.NOMBRE = "Ana";
    t.NomCli = "Ana";
    t.FechaApertura = TDateTime(46368.5);
    t.ImporteTotal = 12.1;
    t.Impreso = false;
  }

 public:
  // Appends a line of `articulo` with `cantidad` units at `precio`.
  static TLineaVenta& Linea(TTicket& t, const std::string& articulo, double cantidad,
                            double precio = 1.5) {
    auto l = std::make_unique<TLineaVenta>();
    l->Articulo->SetCodigo(articulo);
    l->Articulo->SetNombre(articulo);
    l->SetConcepto(articulo);
    l->SetCantidad(cantidad);
    l->SetPrecio(precio);
    l->Vendedor.SetVendedor("ANA");
    l->Documento = &t;
    TLineaVenta& r = *l;
    t.GetListaLineas().push_back(std::move(l));
    return r;
  }
  // Appends the day's menu at 12: soup as the first course, chicken as the second.
  static TLineaVenta& MenuDelDia(TTicket& t) {
    TLineaVenta& menu = Linea(t, "MDIA", 1, 12);
    menu.EsMenu = true;
    menu.Menu = std::make_unique<TMenuTPV>();
    menu.Menu->SetCodigo("MDIA");
    menu.Menu->AddGrupo("Primeros", 1, 1).AddArticulo("SOPA").SetNombre("Sopa");
    menu.Menu->AddGrupo("Segundos", 1, 1).AddArticulo("POLLO").SetNombre("Pollo");
    return menu;
  }
  // Gives the line's article a chosen breakdown of these values (property, value, text); one
  // not `nuevo` is taken as the catalogue's already and is not written again.
  static void Desglosar(TLineaVenta& l,
                        std::initializer_list<std::array<const char*, 3>> valores,
                        bool nuevo = true) {
    auto d = std::make_unique<TDesglose>();
    d->Articulo = &*l.Articulo;
    d->Seleccionado = true;
    for (const auto& v : valores) d->AddValor(v[0], v[1], v[2]);
    d->SetNuevo(nuevo);
    l.Articulo->Desgloses->Add(std::move(d));
  }

 protected:
  // The parked ticket of that number in series 1, read back as a device's reload reads it.
  std::unique_ptr<TTicket> Recargar(int numero) {
    auto t = std::make_unique<TTicket>();
    t->Numero = numero;
    t->Caja().Serie.SERIE_ = 1;
    t->SelectAparcado(q);
    return t;
  }

  // The stored rows of a parked ticket's lines, set-menu dishes and extras, in their order.
  std::string LineasGuardadas(int numero) {
    return Ver(
        "SELECT NUM_LIN, NUM_LIN_ART, ARTICULO_, CONCEPTO, CANTIDAD, PRECIO, ESEXTRA, "
        "NUM_LIN_REF, CODIGOMENU, PARTEDEMENU, GRUPO, NUM_LIN_COMANDA FROM LINEAVENTA_APARCADO "
        "WHERE TICKET_ = " + std::to_string(numero) + " ORDER BY NUM_LIN");
  }
  int Contar(const std::string& sql) {
    db::Query c(tr);
    c.SetSql(sql);
    c.Open();
    return c.Fields(0).AsInteger();
  }

};
