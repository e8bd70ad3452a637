/*
 * Exercises sales delivery notes against a test database: notes are built in memory, saved,
 * updated, served from orders, renumbered and deleted, and their rows are then read back with SQL.
 * One fixture seeds the reference rows and builds notes, and fixtures derived from it add a stored
 * order whose line is passed to ServirLinea. Work usually runs in EnTransaccion callbacks, and
 * messages to the user gather in avisos, which has to be cleared before a step whose messages are
 * counted afresh. In the TIPO_ columns 8 is a quote, 9 an order and 10 a delivery note.
 */
#include "stock_documents/albaran_venta.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "catalogue/articulo.h"
#include "catalogue/conjunto_desgloses.h"
#include "catalogue/desglose.h"
#include "catalogue/propiedad.h"
#include "catalogue/valor_propiedad.h"
#include "catalogue/iva.h"
#include "customers/cliente.h"
#include "customers/contacto.h"
#include "customers/posible_cliente.h"
#include "customers/tarjeta_fidelizacion.h"
#include "platform/db/query.h"
#include "platform/notifier.h"
#include "platform/picture.h"
#include "portfolio/forma_pago.h"
#include "sales/forma_envio.h"
#include "stock/almacen.h"
#include "stock_documents/linea_almacen.h"
#include "stock_documents/nota_almacen.h"
#include "stock_documents/vencimientos_almacen.h"
#include "stock/documento_almacen_bd.h"
#include "support/recording_notifier.h"
#include "support/test_database.h"
#include "tickets/tipo_venta.h"
#include "tills/serie.h"
#include "tills/vendedor.h"

using testing_support::RecordingNotifier;
using testing_support::TestDatabase;

namespace {

// A shop's series 1 (delivery-note counter at 5, notes from 100) and 2, customer 7 with a
// contact, the central warehouse holding 100 of a wine sold by the case of 12 and of water that
// moves no stock, a payment method and a shipping method.
class AlbaranVentaBd : public DocumentoAlmacenBd {
 protected:
  // The refusal tests count on what is absent here: series 9, payment method 8 and warehouse 999
  // must stay out of these rows. Series 1 has its counter (5) below its first number (100), which
  // the numbering test needs; series 2 gets neither value.
  AlbaranVentaBd() {
    tdb.Exec(
        "INSERT INTO SERIE (SERIE_, DESCRIPCION, SIGALBARANVENTA, INIALBARANVENTA) VALUES (1, 'Tienda', 5, 100);"
        "INSERT INTO SERIE (SERIE_, DESCRIPCION) VALUES (2, 'Web');"
        "INSERT INTO CLIENTE (CLIENTE_, NOMBRE, NIF) VALUES (7, 'Bar Pepe', 'B123');"
        "INSERT INTO CONTACTOCLI (CLIENTE_, NUMEROCONT_, CONTACTO_NOMBRE) VALUES (7, 1, 'Ana');"
        "INSERT INTO ALMACEN (ALMACEN_, NOMBRE) VALUES ('001', 'Central');"
        "INSERT INTO IVA (IVA_, IVA, REC) VALUES (1, 21, 5.2);"
        "INSERT INTO ARTICULO (ARTICULO_, NOMBRE, IVA_, FACTOR, PRECIOCOSTE) VALUES ('VINO', 'Vino', 1, 12, 4);"
        "INSERT INTO ARTICULO (ARTICULO_, NOMBRE, IVA_, AFECTA_STOCK) VALUES ('AGUA', 'Agua', 1, 'N');"
        "INSERT INTO ARTALMACEN (ARTICULO_, ALMACEN_, STOCK) VALUES ('VINO', '001', 100);"
        "INSERT INTO ARTALMACEN (ARTICULO_, ALMACEN_, STOCK) VALUES ('AGUA', '001', 100);"
        "INSERT INTO FORMAPAGO (FORMAPAGO_, DESCRIPCION) VALUES (3, 'Contado');"
        "INSERT INTO FORMAENVIO (FORMAENVIO_, DESCRIPCION) VALUES ('MRW', 'Mensajero');");
  }

  // A new note of customer 7 in series 1 and the central warehouse, with `unidades` of wine at 10.
  static std::unique_ptr<TAlbaranVenta> Nota(double unidades = 3) {
    auto a = std::make_unique<TAlbaranVenta>();
    a->Serie->SERIE_ = 1;
    a->Cliente->CLIENTE_ = 7;
    a->Cliente->NOMBRE = "Bar Pepe";
    a->Almacen->ALMACEN_ = "001";
    // The agreements of the rebate test run from 2026-01-01 to 2026-12-31, and this date lies
    // inside them. Keep it there when changing it.
    a->Fecha = TDateTime::FromParts(2026, 3, 2);
    // Zero gives a note without lines, for tests that add their own. The default 3 units at 10
    // come to 30 before VAT, a figure that later expectations are worked out from.
    if (unidades != 0) AnadirLinea(*a, "VINO", unidades, 10);
    return a;
  }
  // Appends a line whose article is filled in by hand, without reading the database: VINO gets
  // factor 12 and moves stock, while another code gets factor 1 and moves none. The line is owned
  // by d.Lineas through a pointer, so the reference returned stays good when more lines are added
  // and ends when this line is removed.
  static TLineaAlmacen& AnadirLinea(TSalidaAlmacen& d, const std::string& articulo, double cantidad, double precio) {
    auto l = std::make_unique<TLineaAlmacen>();
    l->SetPropietario(&d);
    l->Articulo->articulo_ = articulo;
    l->Articulo->factor = articulo == "VINO" ? 12 : 1;
    l->Articulo->AFECTA_STOCK = articulo == "VINO";
    l->Articulo->Iva->IVA_ = 1;
    l->Articulo->Iva->IVA = 21;
    l->CONCEPTO = articulo;
    l->CANTIDAD = cantidad;
    l->PRECIO = precio;
    d.Lineas.push_back(std::move(l));
    return *d.Lineas.back();
  }
};

// The counter's 5 lies below the series' first number, so the search starts at 100: 100 and 101
// are taken and 102 is free. The counter then becomes 103, one past the number given, even though
// 103 itself is already in use.
TEST_F(AlbaranVentaBd, NewNoteTakesTheFirstFreeNumberAndWritesItsRow) {
  tdb.Exec(
      "INSERT INTO SALIDAALMACEN (TIPO_, SERIE_, NUMEROSALIDA_) VALUES (10, 1, 100);"
      "INSERT INTO SALIDAALMACEN (TIPO_, SERIE_, NUMEROSALIDA_) VALUES (10, 1, 101);"
      "INSERT INTO SALIDAALMACEN (TIPO_, SERIE_, NUMEROSALIDA_) VALUES (10, 1, 103);");
  auto a = Nota();
  a->PORRETENCION = 15;
  a->TRANSPORTISTA = "Seur";
  a->FormaEnvio->FORMAENVIO_ = "MRW";
  a->TipoVenta->TIPOVENTA_ = "MAY";
  a->TipoVenta->DESCTIPOVENTA = "Mayorista";
  a->ContactoCliente->NUMEROCONT_ = 1;
  a->Repartidor->SetVendedor("");
  int filas = 0;
  // CalcTotales has to come before Save, which stores the totals the note holds and does not work
  // them out again. The refusal test relies on the same thing when it sets a total by hand.
  EnTransaccion([&](db::Statement& st, db::Query& q) {
    a->CalcTotales(q);
    filas = a->Save(st);
  });
  EXPECT_TRUE(avisos.texts().empty());
  ASSERT_EQ(filas, 1);
  EXPECT_EQ(a->GetNumero(), 102);
  EXPECT_FALSE(a->GetNuevo());
  EXPECT_FALSE(a->GetModificado());
  EXPECT_EQ(Cuenta("SELECT SIGALBARANVENTA FROM SERIE WHERE SERIE_=1"), 103);
  const std::string fila = "FROM SALIDAALMACEN WHERE TIPO_=10 AND SERIE_=1 AND NUMEROSALIDA_=102";
  EXPECT_EQ(Cuenta("SELECT CLIENTE_ " + fila), 7);
  EXPECT_EQ(Texto("SELECT ALMACEN_ " + fila), "001");
  EXPECT_EQ(Texto("SELECT NOMCLI " + fila), "Bar Pepe");
    EXPECT_EQ(Cuenta("SELECT NUMLINEAS " + fila), 1);
  // 3 units at 10 make a base of 30, and 21 % VAT adds 6.3, so the total is 36.3.
  EXPECT_DOUBLE_EQ(Numero("SELECT TOTALBASE " + fila), 30);
  EXPECT_DOUBLE_EQ(Numero("SELECT TOTAL " + fila), 36.3);
  // No payment method was chosen, and that is stored as null, not as key 0. An unset reference
  // therefore passes Save, while one that names a missing row is refused.
  EXPECT_EQ(Texto("SELECT FORMAPAGO_ " + fila), "<NULL>");
  // The carriage VAT's key as the note holds it: -1, none set.
  EXPECT_EQ(Texto("SELECT CODIVAPORTES " + fila), "-1");
  // The 15 set on the note by hand is not what gets stored: its one line carries no retention, and
  // the row holds 0.
  EXPECT_DOUBLE_EQ(Numero("SELECT PORRETENCION " + fila), 0);
  EXPECT_EQ(Texto("SELECT CCARTANTICIPO " + fila), "<NULL>");
  EXPECT_EQ(Texto("SELECT CONDUCTOR " + fila), "<NULL>");
  EXPECT_EQ(Texto("SELECT REPARTIDOR " + fila), "<NULL>");
  EXPECT_EQ(Texto("SELECT TRANSPORTISTA " + fila), "Seur");
  EXPECT_EQ(Texto("SELECT FORMAENVIO_ " + fila), "MRW");
  EXPECT_EQ(Texto("SELECT TIPOVENTA_ || DESCTIPOVENTA " + fila), "MAYMayorista");
  EXPECT_EQ(Cuenta("SELECT NUMEROCONT_ " + fila), 1);
  EXPECT_EQ(Texto("SELECT AUTORIZADO_ " + fila), "<NULL>");
  EXPECT_EQ(Texto("SELECT TFIDE_NUMERO_ " + fila), "<NULL>");
  // In SQL a null joined to a text makes the whole result null, so NNNN also shows that each of
  // the four flags was really written.
  EXPECT_EQ(Texto("SELECT STOCK || FACTURADO || COBRADO || SINCRONIZADO " + fila), "NNNN");
  EXPECT_EQ(Cuenta("SELECT SERVIDO + PEDIDO + COMPRADO + CAJA_ " + fila), 0);
  // Lines are numbered from 0. The line's warehouse was never set by AnadirLinea, so the 001 found
  // here is the note's own.
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM LINEASALIDA WHERE TIPO_=10 AND SERIE_=1 AND NUMERO_=102 AND NUM_LIN=0 "
                   "AND ALMACEN_='001'"),
            1);

  // A note whose number is set keeps it and leaves the counter alone; a card number and a sale
  // type of nothing but blanks and control characters are none.
  auto b = Nota();
  b->SetNumero(57);
  b->SetNumeroTarjeta("\t\v ");
  b->TipoVenta->TIPOVENTA_ = " \f\r\n";
  EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(b->Save(st), 1); });
  EXPECT_EQ(b->GetNumero(), 57);
  EXPECT_EQ(Cuenta("SELECT SIGALBARANVENTA FROM SERIE WHERE SERIE_=1"), 103);
  const std::string filaB = "FROM SALIDAALMACEN WHERE TIPO_=10 AND SERIE_=1 AND NUMEROSALIDA_=57";
  EXPECT_EQ(Texto("SELECT TFIDE_NUMERO_ " + filaB), "<NULL>");
  EXPECT_EQ(Texto("SELECT TIPOVENTA_ " + filaB), "<NULL>");
}

// Each case spoils one thing in an otherwise good note. Save must then return 0, give a single
// message, leave the note marked as new, and store neither header nor line.
TEST_F(AlbaranVentaBd, SaveRefusesMissingReferencesAndAdvancesOverTheTotal) {
  struct Caso {
    const char* caso;
    std::function<void(TAlbaranVenta&)> preparar;
    const char* mensaje;
    Notifier::Kind icono;
  };
  // A missing reference is reported as an error under a heading that names the operation and the
  // document. The advance is a plain notice without that heading, so the text and the kind are
  // both part of a case.
  const Caso casos[] = {
      {"customer 0", [](TAlbaranVenta& a) { a.Cliente->CLIENTE_ = 0; },
       "Save - Albarán de Venta: \n\n¡El cliente indicado no existe!", Notifier::Kind::Error},
      {"unknown series", [](TAlbaranVenta& a) { a.Serie->SERIE_ = 9; },
       "Save - Albarán de Venta: \n\n¡La serie indicada no existe!", Notifier::Kind::Error},
      {"unknown payment method", [](TAlbaranVenta& a) { a.FormaPago->FORMAPAGO_ = 8; },
       "Save - Albarán de Venta: \n\n¡La forma de pago indicada no existe!", Notifier::Kind::Error},
      {"unknown warehouse", [](TAlbaranVenta& a) { a.Almacen->ALMACEN_ = "999"; },
       "Save - Albarán de Venta: \n\n¡El almacén indicado no existe!", Notifier::Kind::Error},
      {"advance over the total",
       [](TAlbaranVenta& a) {
         // The total is set by hand and CalcTotales is not called, so the advance is compared with
         // 100 and not with the 36.3 the line would give. At 100.01 it is a whole cent over.
         a.SetImporteTotal(100);
         a.ANTICIPOTOTAL = 100.01;
       },
       "El anticipo no puede superar el total del documento", Notifier::Kind::Information},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.caso);
    // The notifier keeps its messages from one turn of the loop to the next. Without this the
    // count of one below would fail from the second case on.
    avisos.Clear();
    auto a = Nota();
    c.preparar(*a);
    EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(a->Save(st), 0); });
    ASSERT_EQ(avisos.entries().size(), 1u);
    EXPECT_EQ(avisos.entries()[0].text, c.mensaje);
    EXPECT_EQ(avisos.entries()[0].kind, c.icono);
    EXPECT_TRUE(a->GetNuevo());
    EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM SALIDAALMACEN"), 0);
    EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM LINEASALIDA"), 0);
    // A refused note must use up no number of its series, or the numbering would have gaps: the
    // counter still holds the seeded 5.
    EXPECT_EQ(Cuenta("SELECT SIGALBARANVENTA FROM SERIE WHERE SERIE_=1"), 5);
  }
  // Rounded to cents the advance equals the total: the note is collected.
  avisos.Clear();
  auto a = Nota();
  a->SetImporteTotal(100);
  a->ANTICIPOTOTAL = 100.004;
  EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(a->Save(st), 1); });
  EXPECT_TRUE(avisos.texts().empty());
  EXPECT_EQ(Texto("SELECT COBRADO FROM SALIDAALMACEN"), "S");
}

// Takes one note through a first store and three updates. An update refused by a check keeps the
// changes in memory, so that they can be corrected and tried again; one cancelled at the question
// drops them and loads the row back; the last one goes through.
TEST_F(AlbaranVentaBd, RefusedUpdateStaysUnsavedAndAStoredOneIsNotSynchronised) {
  auto a = Nota();
  // Save writes this flag as the note holds it. Update does not: at the end of the test the same
  // note is stored with N, as a changed note has to be synchronised again.
  a->SetSincronizado(true);
  EnTransaccion([&](db::Statement& st, db::Query&) { ASSERT_EQ(a->Save(st), 1); });
  EXPECT_EQ(Texto("SELECT SINCRONIZADO FROM SALIDAALMACEN"), "S");

  a->REFERENCIA = "cambiada";
  a->SetModificado(true);
  a->Almacen->ALMACEN_ = "999";
  EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(a->Update(st), 0); });
  EXPECT_EQ(avisos.texts().back(), "Update - Albarán de Venta: \n\n¡El almacén indicado no existe!");
  EXPECT_TRUE(a->GetModificado());
  EXPECT_EQ(Texto("SELECT REFERENCIA FROM SALIDAALMACEN"), "");

  // The customer's points would go negative: the question gets its safe answer, No.
  avisos.Clear();
  a->Almacen->ALMACEN_ = "001";
  // The warehouse has been put right first, so that the reference checks pass and the negative
  // balance is what stops this update.
  a->Cliente->Tarjeta->TFIDE_SALDO = -5;
  EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(a->Update(st), 0); });
  ASSERT_EQ(avisos.entries().size(), 2u);
  EXPECT_EQ(avisos.entries()[0].text, "El saldo de puntos del cliente quedará en NEGATIVO.\n¿Está seguro de continuar?");
  EXPECT_EQ(avisos.entries()[1].text, "Edición cancelada");
  EXPECT_EQ(avisos.entries()[1].kind, Notifier::Kind::Information);
  EXPECT_EQ(Texto("SELECT REFERENCIA FROM SALIDAALMACEN"), "");
  EXPECT_EQ(a->REFERENCIA, "");  // reloaded from its row

  avisos.Clear();
  // The cancelled update loaded the note from its row again, so the change to the reference has to
  // be made anew, not just the balance corrected.
  a->Cliente->Tarjeta->TFIDE_SALDO = 0;
  a->REFERENCIA = "cambiada";
  a->SetModificado(true);
  EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(a->Update(st), 1); });
  EXPECT_TRUE(avisos.texts().empty());
  EXPECT_FALSE(a->GetModificado());
  EXPECT_EQ(Texto("SELECT REFERENCIA || SINCRONIZADO FROM SALIDAALMACEN"), "cambiadaN");
}

// Notes 1 and 2 are collected and belong to invoice 4, and note 3 joins them uncollected. The
// invoice must stay at N while one of its notes is uncollected, and turns to S when note 3 is
// updated as collected, because then all three are.
TEST_F(AlbaranVentaBd, UpdatingAnInvoicedNoteKeepsItsInvoicesCollectedState) {
  tdb.Exec(
      "INSERT INTO FACTURA (FACTURA_, SERIE_, COBRADO) VALUES (4, 1, 'N');"
      "INSERT INTO SALIDAALMACEN (TIPO_, SERIE_, NUMEROSALIDA_, SERIEFAC_, NUMEROFAC_, COBRADO) VALUES (10, 1, 1, 1, 4, 'S');"
      "INSERT INTO SALIDAALMACEN (TIPO_, SERIE_, NUMEROSALIDA_, SERIEFAC_, NUMEROFAC_, COBRADO) VALUES (10, 1, 2, 1, 4, 'S');");
  auto a = Nota();
  // The number is set by hand because the UPDATE below finds the row by NUMEROSALIDA_=3. It also
  // keeps clear of notes 1 and 2, inserted above.
  a->SetNumero(3);
  EnTransaccion([&](db::Statement& st, db::Query&) { ASSERT_EQ(a->Save(st), 1); });
  // Invoice 4 takes the note, as an invoice links it: the copy stored before is stale, and the
  // note is loaded again.
  tdb.Exec("UPDATE SALIDAALMACEN SET SERIEFAC_=1, NUMEROFAC_=4, FACTURADO='S' WHERE NUMEROSALIDA_=3");
  EnTransaccion([&](db::Statement&, db::Query& q) { ASSERT_EQ(a->Select(q), 1); });
  EXPECT_EQ(a->NumeroFactura, 4);
  EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(a->Update(st), 1); });
  EXPECT_EQ(Texto("SELECT COBRADO FROM FACTURA"), "N");
  a->SetCobrado(true);
  EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(a->Update(st), 1); });
  EXPECT_EQ(Texto("SELECT COBRADO FROM FACTURA"), "S");
}

// Stores a note, changes its rows with plain SQL and loads them into a fresh object, to show which
// source wins for each field. The later part loads the same object again, updates it, and finally
// asks for a number that does not exist.
TEST_F(AlbaranVentaBd, SelectLoadsHeaderTransportContactsAndLines) {
  auto a = Nota(5);
  a->TRANSPORTISTA = "Seur";
  a->MATRICULA = "1234ABC";
  a->FormaEnvio->FORMAENVIO_ = "MRW";
  a->TipoVenta->TIPOVENTA_ = "MAY";
  a->TipoVenta->DESCTIPOVENTA = "Mayorista";
  a->ContactoCliente->NUMEROCONT_ = 1;
  a->FormaPago->FORMAPAGO_ = 3;
  EnTransaccion([&](db::Statement& st, db::Query& q) {
    a->CalcTotales(q);
    ASSERT_EQ(a->Save(st), 1);
  });
  // The line was served 3 of its 5, and the note keeps another name for the customer.
  tdb.Exec("UPDATE LINEASALIDA SET CANT_SERVIDA=3; UPDATE SALIDAALMACEN SET NOMCLI='Pepe SL'");

  TAlbaranVenta b;
  // A delivery note keeps kind 10 whatever it is told: the 9 of an order is ignored. This is why
  // the order class further down sets Tipo directly.
  b.SetTipo(9);
  EXPECT_EQ(b.GetTipo(), 10);
  b.Serie->SERIE_ = 1;
  b.SetNumero(a->GetNumero());
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  ASSERT_EQ(b.Select(q), 1);
  EXPECT_TRUE(avisos.texts().empty());
  EXPECT_FALSE(b.GetNuevo());
  EXPECT_EQ(b.Cliente->CLIENTE_, 7);
  EXPECT_EQ(b.Cliente->NOMBRE, "Pepe SL");
  EXPECT_EQ(b.TRANSPORTISTA, "Seur");
  EXPECT_EQ(b.MATRICULA, "1234ABC");
  EXPECT_EQ(b.FormaEnvio->FORMAENVIO_, "MRW");
  // The shipping method keeps its own description, not the payment method's.
  EXPECT_EQ(b.FormaEnvio->DESCRIPCION, "Mensajero");
  EXPECT_EQ(b.FormaPago->FORMAPAGO_, 3);
  EXPECT_EQ(b.FormaPago->DESCRIPCION, "Contado");
  EXPECT_EQ(b.TipoVenta->TIPOVENTA_, "MAY");
  EXPECT_EQ(b.ContactoCliente->Nombre, "Ana");
  EXPECT_EQ(b.Almacen->NOMBRE, "Central");
  // The total comes from the header row and is not worked out from the loaded lines: 5 units at 10
  // plus 21 % are 60.5, although the line below comes back with 3 units.
  EXPECT_DOUBLE_EQ(b.ImporteTotal, a->ImporteTotal);
  ASSERT_EQ(b.Lineas.size(), 1u);
  // A line served in part loads with the quantity served, 3, in place of its stored quantity, 5.
  // When nothing has been served the stored quantity is used, as a later test checks.
  EXPECT_DOUBLE_EQ(b.Lineas[0]->CANTIDAD, 3);
  EXPECT_EQ(b.Lineas[0]->Articulo->articulo_, "VINO");
  EXPECT_EQ(b.Lineas[0]->Almacen->ALMACEN_, "001");
  EXPECT_EQ(b.Lineas[0]->PEDIDO, 1);

  // What a line's update writes again comes back with the line: a load and an update keep it.
  tdb.Exec("UPDATE LINEASALIDA SET CODBARRAS='8412345678905', ES_MANO_OBRA='S', VENDEDOR_='V1'");
  ASSERT_EQ(b.Select(q), 1);
  // Loading into an object that already has lines must replace them. Adding to them would give two
  // here, and the next update would store the line twice.
  ASSERT_EQ(b.Lineas.size(), 1u);
  EXPECT_EQ(b.Lineas[0]->CODBARRAS, "8412345678905");
  EXPECT_TRUE(b.Lineas[0]->EsManoObra);
  {
    db::Statement st(tr);
    EXPECT_EQ(b.Update(st), 1);
  }
  // The read goes through tr because the update above has not been committed, and another
  // transaction would not see it.
  EXPECT_EQ(testing_support::FilaTexto(tr, "SELECT CODBARRAS, ES_MANO_OBRA, VENDEDOR_ FROM LINEASALIDA WHERE TIPO_=10"),
            "8412345678905;S;V1;");

  // A number that is not stored: nothing found, the header kept, no lines.
  b.SetNumero(999);
  EXPECT_EQ(b.Select(q), 0);
  EXPECT_EQ(b.TRANSPORTISTA, "Seur");
  EXPECT_TRUE(b.Lineas.empty());
  EXPECT_EQ(b.GetServido(), 0);
}

// Builds the note by hand and uses the database just for the query object that CalcTotales takes.
// No row is stored, so the percentages have to be set on the objects themselves.
TEST(AlbaranVenta, TotalsWithADocumentDiscount) {
  TAlbaranVenta a;
  a.PORDTO = 10;
  auto l = std::make_unique<TLineaAlmacen>();
  l->SetPropietario(&a);
  l->Articulo->Iva->IVA = 21;
  l->CANTIDAD = 1;
  l->PRECIO = 100;
  a.Lineas.push_back(std::move(l));
  TestDatabase tdb;
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  a.CalcTotales(q);
  // The document discount is already taken off in the subtotal: 100 less 10 % is 90. VAT is 21 %
  // of that 90, which is 18.9, and the total is 90 + 18.9 = 108.9.
  EXPECT_DOUBLE_EQ(a.SUBTOTAL, 90);
  EXPECT_DOUBLE_EQ(a.IMPORTEDTO, 10);
  EXPECT_DOUBLE_EQ(a.TOTALBASE, 90);
  EXPECT_DOUBLE_EQ(a.TOTALIVA, 18.9);
  EXPECT_DOUBLE_EQ(a.ImporteTotal, 108.9);
  // The margin percentage is measured against cost, as the later totals test shows with 60 over 40
  // giving 150. A cost of 0 cannot be divided by, so it has a result of its own, 100.
  EXPECT_DOUBLE_EQ(a.PorMargen, 100);  // no cost
  EXPECT_EQ(a.NUMBULTOS, 1);           // no packages on the lines: kept

  TLineaAlmacen linea;
  linea.PRECIO = 10;
  linea.CANTIDAD = 2;
  linea.DTO = 10;
  linea.DTO2 = 10;
  linea.DTO4 = 50;
  // Discounts are chained, each taken from what the ones before it left. The line is worth 20: 10
  // % of 20 is 2, 10 % of 18 is 1.8, the third is unset and takes nothing, and 50 % of 16.2 is
  // 8.1. Adding the percentages up first would give other amounts.
  a.CalcDescuentosLinea(linea);
  EXPECT_DOUBLE_EQ(linea.ImporteDto, 2);
  EXPECT_DOUBLE_EQ(linea.IMPDTO2, 1.8);
  EXPECT_DOUBLE_EQ(linea.IMPDTO3, 0);
  EXPECT_DOUBLE_EQ(linea.IMPDTO4, 8.1);
}

// The note's stock flag makes both operations repeatable: ActualizarStock does nothing once the
// stock is out, and RevertirStock does nothing once it is back. Each is called twice in a row to
// prove it.
TEST_F(AlbaranVentaBd, StockGoesOutOnceAndComesBackOnce) {
  auto a = Nota(3);
  AnadirLinea(*a, "AGUA", 5, 1);
  // Not stored yet: nothing moves and the flag stays.
  EnTransaccion([&](db::Statement& st, db::Query&) { a->ActualizarStock(st); });
  EXPECT_FALSE(a->GetStock());
  EnTransaccion([&](db::Statement& st, db::Query&) { ASSERT_EQ(a->Save(st), 1); });
  const std::string stock = "SELECT STOCK FROM ARTALMACEN WHERE ALMACEN_='001' AND ARTICULO_=";
  EnTransaccion([&](db::Statement& st, db::Query&) {
    a->ActualizarStock(st);
    a->ActualizarStock(st);
  });
  // 3 cases of 12 take out 36 bottles, so 100 becomes 64. Had the second call counted too, 28
  // would be left. The water stays at 100 because its article does not affect stock.
  EXPECT_DOUBLE_EQ(Numero(stock + "'VINO'"), 64);
  EXPECT_DOUBLE_EQ(Numero(stock + "'AGUA'"), 100);
  EXPECT_EQ(Texto("SELECT STOCK || SINCRONIZADO FROM SALIDAALMACEN"), "SN");
  EnTransaccion([&](db::Statement& st, db::Query&) {
    a->RevertirStock(st);
    a->RevertirStock(st);
  });
  // The reversal gives back the same 36 bottles, once: 64 + 36 = 100. A second one counted would
  // leave 136.
  EXPECT_DOUBLE_EQ(Numero(stock + "'VINO'"), 100);
  EXPECT_EQ(Texto("SELECT STOCK FROM SALIDAALMACEN"), "N");
}

// An order of series 1 for customer 7 with one line of 5 bottles of wine, stored.
class ServirPedido : public AlbaranVentaBd {
 protected:
  // The order is saved and then loaded again, so the line handed to ServirLinea is one read from
  // its row, with its key and stored quantities, and not the object built here.
  ServirPedido() {
    pedido = CrearDocumentoAlmacen(LadoAlmacen::Salida, tipo_documento::Pedido, 1, 10);
    // The factory returns the type common to both sides of the warehouse. The outgoing side was
    // asked for, and the customer, discount and carriage set below are reached through
    // TSalidaAlmacen.
    auto& p = static_cast<TSalidaAlmacen&>(*pedido);
    p.Cliente->CLIENTE_ = 7;
    p.Almacen->ALMACEN_ = "001";
    // The discount and the carriage have no bearing on the order itself here. They are set so that
    // a test can see them carried over to a note that takes its header from the order.
    p.PORDTO = 5;
    p.PORTES = 12;
    AnadirLinea(p, "VINO", 5, 10);
    EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(pedido->Save(st), 1); });
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    EXPECT_EQ(pedido->Select(q), 1);
  }
  // Looks the line up on each call, so it stays right after the order has been loaded again. A
  // reference kept from before such a load should not be relied on. With no lines, at() throws
  // instead of reading past the end.
  TLineaAlmacen& LineaPedido() { return *pedido->Lineas.at(0); }
  std::unique_ptr<TDocumentoAlmacen> pedido;
};

// An empty note takes its series, customer, discount and carriage from the order of the first line
// served into it. The test then follows the order line through a change and the deletion of the
// note: what was counted as served stays counted.
TEST_F(ServirPedido, ServingIntoAnEmptyNoteStoresItWithReferencesAndServedQuantity) {
  TAlbaranVenta nota;
  {
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    db::Statement st(tr);
    ASSERT_EQ(nota.ServirLinea(&LineaPedido(), q, 3), 1);
    EXPECT_EQ(nota.GetSerieCodigo(), 1);
    EXPECT_EQ(nota.Cliente->CLIENTE_, 7);
    EXPECT_DOUBLE_EQ(nota.PORDTO, 5);
    EXPECT_DOUBLE_EQ(nota.PORTES, 12);
    EXPECT_EQ(nota.GetNumero(), 100);
    ASSERT_EQ(nota.Lineas.size(), 1u);
    EXPECT_DOUBLE_EQ(nota.Lineas[0]->CANTIDAD, 3);
    EXPECT_DOUBLE_EQ(nota.Lineas[0]->CANT_SERVIDA, 3);
    // Nothing is not served.
    EXPECT_EQ(nota.ServirLinea(&LineaPedido(), q, 0), 0);
    // Update and not Save: serving has already given the note its number and stored it, so what
    // remains is to write the line that was added.
    EXPECT_EQ(nota.Update(st), 1);
    tr.Commit();
  }
  EXPECT_TRUE(avisos.texts().empty());
  // The note got number 100 while the line was being served, and the series counter was left at 5.
  // This differs from saving a new note, which moves the counter past the number it takes.
  EXPECT_EQ(Cuenta("SELECT SIGALBARANVENTA FROM SERIE WHERE SERIE_=1"), 5);
  EXPECT_DOUBLE_EQ(Numero("SELECT CANT_SERVIDA FROM LINEASALIDA WHERE TIPO_=9 AND NUMERO_=10"), 3);
  // State 2 is a line served in part, here 3 of 5. A line served in full has 1, and one not served
  // has 0.
  EXPECT_EQ(Cuenta("SELECT SERVIDO FROM LINEASALIDA WHERE TIPO_=9 AND NUMERO_=10"), 2);
  EXPECT_DOUBLE_EQ(Numero("SELECT CANT_SERVIDA FROM LINEASALIDA WHERE TIPO_=10 AND NUMERO_=100"), 3);
  // The link is stored twice, once under the note's key and once under the order's, so that either
  // document can find the other by its own key. Whatever moves or removes a line has to treat both
  // rows.
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM REFERENCIASSALIDA WHERE TIPO_=10 AND SERIE_=1 AND NUMERO_=100 AND "
                   "NUM_LIN=0 AND TIPO_REF=9 AND SERIE_REF=1 AND NUMERO_REF=10 AND NUM_LIN_REF=0"),
            1);
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM REFERENCIASSALIDA WHERE TIPO_=9 AND NUMERO_=10 AND TIPO_REF=10 AND "
                   "NUMERO_REF=100"),
            1);

  TListaDocumentosSalida origenes;
  {
    db::Transaction tr(tdb.database());
    db::Statement st(tr);
    nota.LoadReferencias(st, origenes);
  }
  ASSERT_EQ(origenes.size(), 1u);
  EXPECT_EQ(origenes[0]->GetTipo(), 9);
  EXPECT_EQ(origenes[0]->GetNumero(), 10);

  // Updating the note with 1 unit less leaves the order as it was.
  nota.Lineas[0]->CANT_SERVIDA = 2;
  nota.Lineas[0]->CANTIDAD = 2;
  EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(nota.Update(st), 1); });
  EXPECT_DOUBLE_EQ(Numero("SELECT CANT_SERVIDA FROM LINEASALIDA WHERE TIPO_=9 AND NUMERO_=10"), 3);
  // The order's header still says 0 although its line says 2. Serving a line and updating the note
  // change just the order line; UpdateServido, tested further down, is what brings the header into
  // step.
  EXPECT_EQ(Cuenta("SELECT SERVIDO FROM SALIDAALMACEN WHERE TIPO_=9 AND NUMEROSALIDA_=10"), 0);

  // Deleting the note leaves nothing under its key and the order as it was.
  EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(nota.Delete(st), 1); });
  EXPECT_DOUBLE_EQ(Numero("SELECT CANT_SERVIDA FROM LINEASALIDA WHERE TIPO_=9 AND NUMERO_=10"), 3);
  EXPECT_EQ(Cuenta("SELECT SERVIDO FROM LINEASALIDA WHERE TIPO_=9 AND NUMERO_=10"), 2);
  EXPECT_EQ(Cuenta("SELECT SERVIDO FROM SALIDAALMACEN WHERE TIPO_=9 AND NUMEROSALIDA_=10"), 0);
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM REFERENCIASSALIDA"), 0);
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM LINEASALIDA WHERE TIPO_=10"), 0);
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM SALIDAALMACEN WHERE TIPO_=10"), 0);
}

TEST_F(ServirPedido, ARemovedLineTakesItsReferencesAndTheNextOneMovesWithItsOwn) {
  // A second order line of 4; the note serves 3 of the first and 4 of the second.
  AnadirLinea(static_cast<TSalidaAlmacen&>(*pedido), "VINO", 4, 10);
  EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(pedido->Update(st), 1); });
  TAlbaranVenta nota;
  EnTransaccion([&](db::Statement& st, db::Query& q) {
    // The order is loaded after its update, so that the second line too is passed on as it was
    // stored, with line number 1.
    pedido->Select(q);
    ASSERT_EQ(nota.ServirLinea(pedido->Lineas.at(0).get(), q, 3), 1);
    ASSERT_EQ(nota.ServirLinea(pedido->Lineas.at(1).get(), q, 4), 1);
    EXPECT_EQ(nota.Update(st), 1);
  });
  nota.Lineas.erase(nota.Lineas.begin());
  EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(nota.Update(st), 1); });
  EXPECT_TRUE(avisos.texts().empty());
  // The note's only line is now line 0 and refers to the order's second line, both ways.
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM REFERENCIASSALIDA WHERE TIPO_=10 AND NUMERO_=100"), 1);
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM REFERENCIASSALIDA WHERE TIPO_=10 AND NUMERO_=100 AND NUM_LIN=0 AND "
                   "NUM_LIN_REF=1"),
            1);
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM REFERENCIASSALIDA WHERE TIPO_REF=10 AND NUMERO_REF=100"), 1);
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM REFERENCIASSALIDA WHERE TIPO_REF=10 AND NUMERO_REF=100 AND "
                   "NUM_LIN_REF=0 AND NUM_LIN=1"),
            1);
  // Both order lines keep what they were served.
  EXPECT_DOUBLE_EQ(Numero("SELECT CANT_SERVIDA FROM LINEASALIDA WHERE TIPO_=9 AND NUM_LIN=0"), 3);
  EXPECT_DOUBLE_EQ(Numero("SELECT CANT_SERVIDA FROM LINEASALIDA WHERE TIPO_=9 AND NUM_LIN=1"), 4);
  EXPECT_DOUBLE_EQ(Numero("SELECT CANTIDAD FROM LINEASALIDA WHERE TIPO_=10 AND NUM_LIN=0"), 4);
}

// A stored note of three lines of water has one line removed in memory, then serves 3 bottles of
// the order's wine and is stored: the wine line, and only it, is linked with the order line, both
// ways, whichever line was removed, whatever references it had, and also when the first try to
// store the note failed.
TEST_F(ServirPedido, ALineServedAfterAnotherWasRemovedIsTheOneLinkedWithItsSource) {
  struct {
    const char* caso;
    // Place of the removed line among the note's three, counted from 0.
    size_t quitada;
    bool quitadaServida;  // the removed line was served from the order line too
    bool fallaPrimero;    // the first store fails on the wine line's concept, and is tried again
  } casos[] = {
      {"the first line removed", 0, false, false},
      {"the last line, served from the order, removed", 2, true, false},
      {"the first line removed, stored again after a failed try", 0, false, true},
  };
  for (const auto& k : casos) {
    SCOPED_TRACE(k.caso);
    // The cases share one database, so the notes and links of the case before are cleared first.
    // The order, of kind 9, is kept, and what it was served goes on adding up, which is why the
    // checks below look at the links and not at that quantity.
    tdb.Exec("DELETE FROM REFERENCIASSALIDA; DELETE FROM LINEASALIDA WHERE TIPO_=10; "
             "DELETE FROM SALIDAALMACEN WHERE TIPO_=10");
    auto nota = Nota(0);
    for (int i = 0; i < 2; ++i) AnadirLinea(*nota, "AGUA", 1, 1);
    EnTransaccion([&](db::Statement& st, db::Query& q) {
      ASSERT_EQ(nota->Save(st), 1);
      // The note needs a third line in either case. When it is the one to be removed it is served
      // from the order, so that it has links of its own which must go with it and not pass to the
      // wine line that takes its place.
      if (k.quitadaServida) {
        ASSERT_EQ(nota->ServirLinea(&LineaPedido(), q, 1), 1);
      } else {
        AnadirLinea(*nota, "AGUA", 1, 1);
      }
      ASSERT_EQ(nota->Update(st), 1);
    });
    ASSERT_EQ(nota->Lineas.size(), 3u);
    nota->Lineas.erase(nota->Lineas.begin() + static_cast<std::ptrdiff_t>(k.quitada));
    EnTransaccion([&](db::Statement&, db::Query& q) { ASSERT_EQ(nota->ServirLinea(&LineaPedido(), q, 3), 1); });
    if (k.fallaPrimero) {
      nota->Lineas.back()->CONCEPTO = std::string(300, 'x');
      // The text of 300 characters does not fit the column, so nothing of this update may stay.
      // The note must also still know which stored row each of its lines came from, or the second
      // try would renumber from the wrong places.
      EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(nota->Update(st), 0); });
      EXPECT_EQ(avisos.texts().size(), 1u);
      avisos.Clear();
      nota->Lineas.back()->CONCEPTO = "VINO";
    }
    EnTransaccion([&](db::Statement& st, db::Query&) { ASSERT_EQ(nota->Update(st), 1); });
    EXPECT_TRUE(avisos.texts().empty());
    // The number is read from the note because each turn of the loop stores a new one from the
    // series.
    const std::string n = std::to_string(nota->GetNumero());
    EXPECT_EQ(Texto("SELECT LIST(ARTICULO_, ' ') FROM (SELECT ARTICULO_ FROM LINEASALIDA WHERE TIPO_=10 AND "
                    "NUMERO_=" + n + " ORDER BY NUM_LIN)"),
              "AGUA AGUA VINO");
    EXPECT_EQ(Texto("SELECT LIST(NUM_LIN || '>' || NUM_LIN_REF) FROM REFERENCIASSALIDA WHERE TIPO_=10 AND NUMERO_=" +
                    n),
              "2>0");
    EXPECT_EQ(Texto("SELECT LIST(NUM_LIN || '<' || NUM_LIN_REF) FROM REFERENCIASSALIDA WHERE TIPO_REF=10 AND "
                    "NUMERO_REF=" + n),
              "0<2");
  }
}

TEST_F(AlbaranVentaBd, ReorderedLinesTakeTheirReferencesAndUnchangedOnesKeepThem) {
  // A stored note of 30 lines, line i referring to line 100+i of an order, both ways.
  auto nota = Nota(0);
  // The concept names the line by its first place, so a line can still be recognised after it has
  // moved.
  for (int i = 0; i < 30; ++i) AnadirLinea(*nota, "AGUA", 1, 1).CONCEPTO = "L" + std::to_string(i);
  EnTransaccion([&](db::Statement& st, db::Query&) { ASSERT_EQ(nota->Save(st), 1); });
  const int numero = nota->GetNumero();
  std::string referencias;
  // The links are written straight into the table and point to an order 77 that has no rows of its
  // own. Just the links are being tested, and numbers from 100 up cannot be mistaken for places in
  // the note.
  for (int i = 0; i < 30; ++i)
    referencias += "INSERT INTO REFERENCIASSALIDA (TIPO_, SERIE_, NUMERO_, NUM_LIN, TIPO_REF, SERIE_REF, NUMERO_REF, "
                   "NUM_LIN_REF, ES, ES_REF) VALUES (10, 1, " + std::to_string(numero) + ", " + std::to_string(i) +
                   ", 9, 1, 77, " + std::to_string(100 + i) + ", 'S', 'S');"
                   "INSERT INTO REFERENCIASSALIDA (TIPO_, SERIE_, NUMERO_, NUM_LIN, TIPO_REF, SERIE_REF, NUMERO_REF, "
                   "NUM_LIN_REF, ES, ES_REF) VALUES (9, 1, 77, " + std::to_string(100 + i) + ", 10, 1, " +
                   std::to_string(numero) + ", " + std::to_string(i) + ", 'S', 'S');";
  tdb.Exec(referencias);
  // Every line keeps its place: the references stay as they are.
  EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(nota->Update(st), 1); });
  auto comprobar = [&](const std::vector<int>& orden) {
    for (size_t p = 0; p < orden.size(); ++p) {
      const std::string i = std::to_string(orden[p]), pos = std::to_string(p);
      EXPECT_EQ(Cuenta("SELECT NUM_LIN_REF FROM REFERENCIASSALIDA WHERE TIPO_=10 AND NUM_LIN=" + pos), 100 + orden[p])
          << "line " << p;
      EXPECT_EQ(Cuenta("SELECT NUM_LIN_REF FROM REFERENCIASSALIDA WHERE TIPO_=9 AND NUM_LIN=" + std::to_string(100 + orden[p])),
                static_cast<int>(p))
          << "line " << p;
    }
    EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM REFERENCIASSALIDA"), 2 * static_cast<int>(orden.size()));
  };
  std::vector<int> orden(30);
  for (int i = 0; i < 30; ++i) orden[i] = i;
  comprobar(orden);
  // Pairs swapped all along (ten runs of lines that keep their number) and the last two lines
  // removed: each line's references follow it, the removed lines' go.
  for (int i = 1; i + 1 < 28; i += 3) {
    std::swap(nota->Lineas[i], nota->Lineas[i + 1]);
    std::swap(orden[i], orden[i + 1]);
  }
  nota->Lineas.resize(28);
  orden.resize(28);
  EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(nota->Update(st), 1); });
  EXPECT_TRUE(avisos.texts().empty());
  comprobar(orden);
  EXPECT_EQ(Texto("SELECT CONCEPTO FROM LINEASALIDA WHERE TIPO_=10 AND NUM_LIN=1"), "L2");
  // One line removed in the middle: the lines after it move, those before stay.
  nota->Lineas.erase(nota->Lineas.begin() + 5);
  orden.erase(orden.begin() + 5);
  EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(nota->Update(st), 1); });
  comprobar(orden);
}

// These rows hang from the order's line by its key alone, so Delete has to remove them by kind,
// series and number. The row of order 11 differs from the first one in its number and its value,
// and shows that the deletion does not reach too far.
TEST_F(ServirPedido, DeletingAnOrderLeavesNoPropertyValuesOrExtensionsOfItsLines) {
  tdb.Exec(
      "INSERT INTO PROPIEDAD (PROPIEDAD_, NOMBRE) VALUES ('COSECHA', 'Cosecha');"
      "INSERT INTO VAL_PROP_LIN_SAL (TIPO_, SERIE_, NUMERO_, NUM_LIN, PROPIEDAD_, ARTICULO_, VALOR_) "
      "VALUES (9, 1, 10, 0, 'COSECHA', 'VINO', '2024');"
      "INSERT INTO FACE_AMP_LIN_FAC (TIPO_, SERIE_, NUMERO_, NUM_LIN, REF_OPE_EMI) VALUES (9, 1, 10, 0, 'X');"
      "INSERT INTO VAL_PROP_LIN_SAL (TIPO_, SERIE_, NUMERO_, NUM_LIN, PROPIEDAD_, ARTICULO_, VALOR_) "
      "VALUES (9, 1, 11, 0, 'COSECHA', 'VINO', '2023');");
  EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(pedido->Delete(st), 1); });
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM LINEASALIDA WHERE TIPO_=9 AND NUMERO_=10"), 0);
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM VAL_PROP_LIN_SAL WHERE NUMERO_=10"), 0);
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM FACE_AMP_LIN_FAC"), 0);
  // Another order's values stay.
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM VAL_PROP_LIN_SAL WHERE NUMERO_=11"), 1);
}

TEST_F(ServirPedido, ANoteOfAnotherSeriesOrCustomerTakesNoLine) {
  auto nota = Nota();
  nota->Serie->SERIE_ = 2;
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  // The note and the order have the same customer, so the series, 2 against 1, is what makes this
  // return 0. The note keeps the one line it had.
  EXPECT_EQ(nota->ServirLinea(&LineaPedido(), q, 1), 0);
  EXPECT_EQ(nota->Lineas.size(), 1u);
  // State 1 marks the order line as served in full, and it is set in memory without storing it. An
  // empty note would take its series and customer from the order, so the state of the line is the
  // one reason left to refuse it.
  LineaPedido().SERVIDO = 1;
  TAlbaranVenta vacia;
  EXPECT_EQ(vacia.ServirLinea(&LineaPedido(), q, 1), 0);
  EXPECT_TRUE(vacia.Lineas.empty());
}

TEST_F(AlbaranVentaBd, ASelectListNamesEachColumnOnceAndReadsATablesColumnsOncePerDatabase) {
  // A part is either a table with its alias, which stands for the table's columns, or an
  // expression written out with the name it yields. The payment table comes last and has a
  // DESCRIPCION too, but that name is already in the list, so its column is left out.
  const std::vector<nota_almacen::ParteSelect> partes = {
      {"FORMAENVIO", "FE", "", ""}, {"", "", "FE.DESCRIPCION AS OTRA", "OTRA"}, {"FORMAPAGO", "FP", "", ""}};
  std::string lista;
  {
    db::Transaction tr(tdb.database());
    lista = nota_almacen::ListaColumnas(tr, partes);
  }
  // Searching backwards from position 0 can match just at the start, so this asks whether the list
  // begins with the text.
  EXPECT_EQ(lista.rfind("FE.FORMAENVIO_, FE.DESCRIPCION", 0), 0u) << lista;
  EXPECT_NE(lista.find("FE.DESCRIPCION AS OTRA, FP.FORMAPAGO_"), std::string::npos) << lista;
  EXPECT_EQ(lista.find("FP.DESCRIPCION"), std::string::npos) << lista;
  // A column added later is not seen on another attachment of the same database: the columns
  // were read once.
  tdb.Exec("ALTER TABLE FORMAPAGO ADD NUEVA_COLUMNA INTEGER;");
  auto otra = tdb.AttachAgain();
  db::Transaction tr(*otra);
  EXPECT_EQ(nota_almacen::ListaColumnas(tr, partes), lista);
}

// Delete throws here and does not return 0 with a message, so a caller has to be ready for the
// exception. The 12 points moved are what makes the note one that cannot be deleted.
TEST_F(AlbaranVentaBd, DeletingANoteWithLoyaltyPointsIsRefused) {
  auto a = Nota();
  a->SetNumeroTarjeta("T1");
  a->SetMovPuntos(12);
  EnTransaccion([&](db::Statement& st, db::Query&) { ASSERT_EQ(a->Save(st), 1); });
  db::Transaction tr(tdb.database());
  db::Statement st(tr);
  try {
    a->Delete(st);
    FAIL() << "deleted";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "No se pueden eliminar documentos con movimiento de puntos de fidelización");
  }
  // The commit is tried just while the transaction is still open, as Delete may have ended it
  // before throwing. Committing and then counting shows that nothing had been deleted before the
  // refusal: one header and one line make 2.
  if (tr.InTransaction()) tr.Commit();
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM SALIDAALMACEN") + Cuenta("SELECT COUNT(*) FROM LINEASALIDA"), 2);
}

// The note's key is repeated in many tables, so a new number has to be written to all of them or
// to none. One row is placed in each such table, and the test counts what remains under the old
// key.
TEST_F(AlbaranVentaBd, RenumberingMovesEveryRowOfTheNoteOrNone) {
  auto a = Nota();
  a->SetNumero(20);
  EnTransaccion([&](db::Statement& st, db::Query&) { ASSERT_EQ(a->Save(st), 1); });
  tdb.Exec(
      "INSERT INTO VAL_PROP_LIN_SAL (TIPO_, SERIE_, NUMERO_, NUM_LIN, PROPIEDAD_, VALOR_) VALUES (10, 1, 20, 0, 'C', '1');"
      "INSERT INTO FACE_AMP_LIN_FAC (TIPO_, SERIE_, NUMERO_, NUM_LIN, REF_OPE_EMI) VALUES (10, 1, 20, 0, 'X');"
      "INSERT INTO INTST_DECLARACION (ES, TIPO_, SERIE_, NUMERO_, NUM_LIN) VALUES ('S', 10, 1, 20, 0);"
      "INSERT INTO REFERENCIASSALIDA (TIPO_, SERIE_, NUMERO_, NUM_LIN, TIPO_REF, SERIE_REF, NUMERO_REF, NUM_LIN_REF, ES, ES_REF) "
      "VALUES (10, 1, 20, 0, 9, 1, 3, 0, 'S', 'S');"
      "INSERT INTO REFERENCIASSALIDA (TIPO_, SERIE_, NUMERO_, NUM_LIN, TIPO_REF, SERIE_REF, NUMERO_REF, NUM_LIN_REF, ES, ES_REF) "
      "VALUES (9, 1, 3, 0, 10, 1, 20, 0, 'S', 'S');"
      "INSERT INTO FICHERO_SALIDAALMACEN (TIPO_, SERIE_, NUMERO_, DESCRIPCION) VALUES (10, 1, 20, 'firma');"
      "INSERT INTO VTOANTICOBRO (VENCIMIENTO_, CLIENTE_, SERIE_, NUMEROSALIDA_, TIPO_, NUMERO) VALUES (1, 7, 1, 20, 10, 1);"
      "INSERT INTO REFERENCIASVTO (VENCIMIENTO_, ES, TIPO_REF, SERIE_REF, NUMDOC_REF) VALUES (2, 'S', 10, 1, 20);"
      "INSERT INTO ORDEN_REPARACION (ORDEN_REPARACION_, TIPO_ALB_, SERIE_ALB_, NUMERO_ALB_) VALUES (1, 10, 1, 20);"
      // An order of the same series and number, which must not move.
      "INSERT INTO SALIDAALMACEN (TIPO_, SERIE_, NUMEROSALIDA_) VALUES (9, 1, 20);");
  // Counts the rows still under 1/20 in ten tables: one in each, and two among the references,
  // where the note stands once on either side of a link, so 11 in all. The header is limited to
  // kind 10 because the order 9/1/20 has to stay. RDB$DATABASE is Firebird's table of a single
  // row, used here to return one sum.
  const char* viejas =
      "SELECT (SELECT COUNT(*) FROM SALIDAALMACEN WHERE TIPO_=10 AND SERIE_=1 AND NUMEROSALIDA_=20)"
      " + (SELECT COUNT(*) FROM LINEASALIDA WHERE SERIE_=1 AND NUMERO_=20)"
      " + (SELECT COUNT(*) FROM VAL_PROP_LIN_SAL WHERE SERIE_=1 AND NUMERO_=20)"
      " + (SELECT COUNT(*) FROM FACE_AMP_LIN_FAC WHERE SERIE_=1 AND NUMERO_=20)"
      " + (SELECT COUNT(*) FROM INTST_DECLARACION WHERE SERIE_=1 AND NUMERO_=20)"
      " + (SELECT COUNT(*) FROM REFERENCIASSALIDA WHERE (SERIE_=1 AND NUMERO_=20) OR (SERIE_REF=1 AND NUMERO_REF=20))"
      " + (SELECT COUNT(*) FROM FICHERO_SALIDAALMACEN WHERE SERIE_=1 AND NUMERO_=20)"
      " + (SELECT COUNT(*) FROM VTOANTICOBRO WHERE SERIE_=1 AND NUMEROSALIDA_=20)"
      " + (SELECT COUNT(*) FROM REFERENCIASVTO WHERE SERIE_REF=1 AND NUMDOC_REF=20)"
      " + (SELECT COUNT(*) FROM ORDEN_REPARACION WHERE SERIE_ALB_=1 AND NUMERO_ALB_=20) FROM RDB$DATABASE";
  ASSERT_EQ(Cuenta(viejas), 11);

  // Onto a number the series already holds: refused, nothing moves.
  tdb.Exec("INSERT INTO SALIDAALMACEN (TIPO_, SERIE_, NUMEROSALIDA_) VALUES (10, 2, 6)");
  a->Serie->SERIE_ = 2;
  a->SetNumero(6);
  // The note already holds the key it is to get, 2/6, and the old one, 1/20, is passed as
  // arguments. Calling this before setting the new series and number would move nothing.
  EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(a->UpdateNumeracion(st, 1, 20), 0); });
  ASSERT_EQ(avisos.texts().size(), 1u);
  EXPECT_EQ(avisos.texts()[0].rfind("UpdateNumeración - Albarán de Venta: \n\n", 0), 0u);
  EXPECT_EQ(Cuenta(viejas), 11);

  a->SetNumero(5);
  EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(a->UpdateNumeracion(st, 1, 20), 1); });
  EXPECT_EQ(Cuenta(viejas), 0);
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM SALIDAALMACEN WHERE TIPO_=9 AND SERIE_=1 AND NUMEROSALIDA_=20"), 1);
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM LINEASALIDA WHERE TIPO_=10 AND SERIE_=2 AND NUMERO_=5"), 1);
  // The link stored under the order's key must follow as well: it is found by the order's own kind
  // and now names 2/5.
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM REFERENCIASSALIDA WHERE TIPO_=9 AND NUMERO_REF=5 AND SERIE_REF=2"), 1);
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM VTOANTICOBRO WHERE SERIE_=2 AND NUMEROSALIDA_=5"), 1);
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM ORDEN_REPARACION WHERE SERIE_ALB_=2 AND NUMERO_ALB_=5"), 1);

  // The same operation on an order moves the order, under its own kind.
  auto pedido = CrearDocumentoAlmacen(LadoAlmacen::Salida, tipo_documento::Pedido, 1, 7);
  EnTransaccion([&](db::Statement& st, db::Query&) {
    EXPECT_EQ(static_cast<TAlbaranVenta&>(*pedido).UpdateNumeracion(st, 1, 20), 1);
  });
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM SALIDAALMACEN WHERE TIPO_=9 AND SERIE_=1 AND NUMEROSALIDA_=7"), 1);
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM SALIDAALMACEN WHERE TIPO_=10 AND SERIE_=2 AND NUMEROSALIDA_=5"), 1);
}


// A stored note 1/1 of customer 7 with two lines: wine of vintage 2024 in a 75 cl bottle (two
// property values, breakdown 4) kept in another warehouse, and water with an offer of an unknown
// kind.
TEST_F(AlbaranVentaBd, LinesComeInOneQueryWithTheirBreakdownsAndTheNotesWarehouse) {
  tdb.Exec(
      "INSERT INTO ALMACEN (ALMACEN_, NOMBRE) VALUES ('002', 'Furgoneta');"
      "INSERT INTO PROPIEDAD (PROPIEDAD_, NOMBRE) VALUES ('COSECHA', 'Cosecha');"
      "INSERT INTO PROPIEDAD (PROPIEDAD_, NOMBRE) VALUES ('FORMATO', 'Formato');"
      "INSERT INTO ART_PROP (ARTICULO_, PROPIEDAD_) VALUES ('VINO', 'COSECHA');"
      "INSERT INTO ART_PROP (ARTICULO_, PROPIEDAD_) VALUES ('VINO', 'FORMATO');"
      "INSERT INTO DESGLOSE (DESGLOSE_, ARTICULO_, FACTOR, FACTORCOMPRA) VALUES (4, 'VINO', 6, 12);"
      "INSERT INTO OFERTA (OFERTA_, TIPO_) VALUES (1, 4);"
      "INSERT INTO SALIDAALMACEN (TIPO_, SERIE_, NUMEROSALIDA_, CLIENTE_, ALMACEN_) VALUES (10, 1, 1, 7, '001');"
      "INSERT INTO LINEASALIDA (TIPO_, SERIE_, NUMERO_, NUM_LIN, ARTICULO_, CANTIDAD, CANT_SERVIDA, ALMACEN_, "
      "FACTORV) VALUES (10, 1, 1, 0, 'VINO', 5, 0, '002', 6);"
      "INSERT INTO VAL_PROP_LIN_SAL (TIPO_, SERIE_, NUMERO_, NUM_LIN, PROPIEDAD_, DESGLOSE_, ARTICULO_, VALOR_) "
      "VALUES (10, 1, 1, 0, 'COSECHA', 4, 'VINO', '2024');"
      "INSERT INTO VAL_PROP_LIN_SAL (TIPO_, SERIE_, NUMERO_, NUM_LIN, PROPIEDAD_, DESGLOSE_, ARTICULO_, VALOR_) "
      "VALUES (10, 1, 1, 0, 'FORMATO', 4, 'VINO', '75cl');"
      "INSERT INTO LINEASALIDA (TIPO_, SERIE_, NUMERO_, NUM_LIN, ARTICULO_, CANTIDAD, OFERTA_) "
      "VALUES (10, 1, 1, 1, 'AGUA', 2, 1);"
      "INSERT INTO FACE_AMP_LIN_FAC (TIPO_, SERIE_, NUMERO_, NUM_LIN, REF_OPE_EMI, FECHA_OPE_EMI, NUM_LIN_PEDIDO, "
      "INDICAR_NUM_ALB, PERIOD_FIN) VALUES (10, 1, 1, 0, 'OP-7', '2026-03-01', 3, 'S', '2026-03-31');");
  TAlbaranVenta a;
  a.Serie->SERIE_ = 1;
  a.SetNumero(1);
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  ASSERT_EQ(a.Select(q), 1);
  EXPECT_TRUE(avisos.texts().empty());
  // The wine line has two property values, and a query joined with them returns the line once for
  // each. The rows must be folded into one line, leaving two lines and not three.
  ASSERT_EQ(a.Lineas.size(), 2u);
  const TLineaAlmacen& vino = *a.Lineas[0];
  EXPECT_DOUBLE_EQ(vino.CANTIDAD, 5);  // nothing served: the quantity
  // The line's own row says 002. Loading the note gives its lines the warehouse of the note, 001.
  EXPECT_EQ(vino.Almacen->ALMACEN_, "001");
  // The 6 is the factor of the line and of its breakdown. The article's own row says 12, which
  // would move twice the stock.
  EXPECT_DOUBLE_EQ(vino.Articulo->factor, 6);
  const TDesglose* d = vino.Articulo->Desgloses->GetSeleccionado();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->DESGLOSE_, 4);
  EXPECT_DOUBLE_EQ(d->FACTORCOMPRA, 12);
  ASSERT_EQ(d->Valores.size(), 2u);
  EXPECT_EQ(d->Valores[0]->VALOR, "2024");
  EXPECT_EQ(d->Valores[1]->VALOR, "75cl");
  EXPECT_EQ(d->Valores[1]->Propiedad->NOMBRE, "Formato");
  // The e-invoice extension comes with the line, as the line's own load reads it.
  TLineaAlmacen sola;
  sola.SetPropietario(&a);
  // A line is found by the key of its document plus its own number, so both the owner and the
  // number have to be set before LoadLinea is called.
  sola.SetNumLinArt(0);
  ASSERT_GT(sola.LoadLinea(q, false), 0);
  // The note's query and the line's own load are two ways to the same fields, so the same checks
  // run on both. The cast gives the two entries of the list one type, without which it would not
  // compile.
  for (const TLineaAlmacen* l : {&vino, static_cast<const TLineaAlmacen*>(&sola)}) {
    EXPECT_EQ(l->REF_OPE_EMI, "OP-7");
    EXPECT_EQ(l->FECHA_OPE_EMI.DatePart(), TDateTime::FromParts(2026, 3, 1));
    EXPECT_TRUE(l->FECHA_CONTRATO_EMI.IsZero());
    EXPECT_DOUBLE_EQ(l->NumLinPedido, 3);
    EXPECT_TRUE(l->INDICAR_NUM_ALB);
    EXPECT_FALSE(l->INDICAR_REF_ALB);
    EXPECT_EQ(l->PERIOD_FIN.DatePart(), TDateTime::FromParts(2026, 3, 31));
    EXPECT_EQ(l->INFO_ADICIONAL, "");
  }
  const TLineaAlmacen& agua = *a.Lineas[1];
  EXPECT_EQ(agua.NUM_LIN_ART, 1);
  EXPECT_EQ(agua.Articulo->articulo_, "AGUA");
  // The offer's kind is not one the line builds an object for. The pointer is left empty, and the
  // line still loads with the rest of its data.
  EXPECT_FALSE(agua.Oferta);
  EXPECT_FALSE(agua.Articulo->Desgloses->GetSeleccionado());
}

// Rows that lack columns: the loyalty card is optional, the delivery conditions end their own
// block, a missing package count stops the copy with the note's message.
TEST_F(AlbaranVentaBd, SetDatosReadsWhatTheRowHas) {
  auto a = Nota();
  a->SetNumero(1);
  a->ANTICIPOTOTAL = 0;
  a->SetEnviadoEmail(true);
  EnTransaccion([&](db::Statement& st, db::Query&) { ASSERT_EQ(a->Save(st), 1); });
  tdb.Exec("UPDATE SALIDAALMACEN SET FACTURADO='S', SERIEFAC_=3, NUMEROFAC_=30");
  // Builds a query that names the note's columns one by one, taken from Firebird's system table,
  // and leaves out the one given, so that the row really lacks it. extra adds columns the table
  // does not have. The names in that table are padded with blanks, and without TRIM the comparison
  // would not match.
  auto fila = [&](const std::string& sinColumna, const std::string& extra) {
    db::Transaction tr(tdb.database());
    db::Query meta(tr);
    meta.SetSql("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME='SALIDAALMACEN'");
    meta.Open();
    std::string columnas;
    for (meta.First(); !meta.Eof(); meta.Next())
      if (meta.Fields(0).AsString() != sinColumna)
        columnas += (columnas.empty() ? "S." : ", S.") + meta.Fields(0).AsString();
    // The payment and shipping methods read their own columns from the row.
    return "SELECT " + columnas + extra +
           ", FP.*, FE.* FROM SALIDAALMACEN S LEFT JOIN FORMAPAGO FP ON S.FORMAPAGO_=FP.FORMAPAGO_ "
           "LEFT JOIN FORMAENVIO FE ON S.FORMAENVIO_=FE.FORMAENVIO_";
  };
  struct Caso {
    const char* caso;
    std::string sql;
    bool factura;
    std::string mensaje;
    std::string almacen;
    int serieFactura;
    std::string condiciones;
  };
  const std::string conCondiciones =
      ", 'FOB' AS CONDICIONES_, 1 AS NATURALEZA_, 2 AS TRANSPORTE_, 3 AS PUERTO_, 4 AS REG_";
  // In the last case the fields show how far the copy got before it met the missing package count:
  // the invoice series 3 had been read, while the warehouse, the conditions and the e-mail flag
  // had not. Moving the reading of a field inside SetDatos can change these expectations.
  const Caso casos[] = {
      {"no card number column", fila("TFIDE_NUMERO_", conCondiciones), false, "", "001", 3, "FOB"},
      {"no delivery conditions", fila("", ""), false, "", "001", 3, ""},
      {"an invoice object attached", fila("", ""), true, "", "001", 8, ""},
      {"no package count", fila("NUMBULTOS", conCondiciones), false, "SetDatos - Albarán de Venta: \n\n", "", 3, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.caso);
    avisos.Clear();
    TAlbaranVenta b;
    TFacturaDocumento factura{TDateTime::FromParts(2026, 4, 1), 8, 80};
    // The row names invoice series 3. With an invoice object attached its series, 8, wins over the
    // row.
    if (c.factura) b.Factura = &factura;
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    q.SetSql(c.sql);
    q.Open();
    // SetDatos returns 0 in every case here, whether the copy was completed or stopped. The
    // outcome has to be told from the messages and from the fields that were filled.
    EXPECT_EQ(b.SetDatos(q), 0);
    if (c.mensaje.empty()) {
      EXPECT_TRUE(avisos.texts().empty()) << (avisos.texts().empty() ? "" : avisos.texts()[0]);
      EXPECT_TRUE(b.GetEnviadoEmail());
    } else {
      ASSERT_EQ(avisos.texts().size(), 1u);
      EXPECT_EQ(avisos.texts()[0].rfind(c.mensaje, 0), 0u);
      EXPECT_FALSE(b.GetEnviadoEmail());
    }
    EXPECT_EQ(b.Almacen->ALMACEN_, c.almacen);
    EXPECT_EQ(b.SERIEFAC_, c.serieFactura);
    EXPECT_EQ(b.Cliente->INTST_CONDICIONES_, c.condiciones);
  }
}

// Agreements 5 and 8 both cover the wine on the note's date, and the line gets the lower code. The
// code is written when the stock goes out and is cleared when the stock comes back, so the rebate
// follows the goods and not the saving of the note.
TEST_F(AlbaranVentaBd, RebatesFollowTheStockAndTheLowestAgreement) {
  tdb.Exec(
      "INSERT INTO RAPEL (RAPEL_, CLIENTE_, ARTICULO_, FECHAINI, FECHAFIN, CERRADO) "
      "VALUES (5, 7, 'VINO', '2026-01-01', '2026-12-31', 'N');"
      "INSERT INTO RAPEL (RAPEL_, CLIENTE_, ARTICULO_, FECHAINI, FECHAFIN, CERRADO) "
      "VALUES (8, 7, 'VINO', '2026-01-01', '2026-12-31', 'N');"
      // A closed agreement is neither found nor recomputed, however low its code.
      "INSERT INTO RAPEL (RAPEL_, CLIENTE_, ARTICULO_, FECHAINI, FECHAFIN, CERRADO, IMPORTE_GENERADO, "
      "CANTIDAD_VENDIDA) VALUES (2, 7, 'VINO', '2026-01-01', '2026-12-31', 'S', 77, 9);");
  auto a = Nota(3);
  AnadirLinea(*a, "AGUA", 1, 1);
  EnTransaccion([&](db::Statement& st, db::Query&) {
    ASSERT_EQ(a->Save(st), 1);
    a->ActualizarStock(st);
  });
  EXPECT_EQ(Cuenta("SELECT RAPEL_CODIGO FROM LINEASALIDA WHERE NUM_LIN=0"), 5);
  EXPECT_EQ(Texto("SELECT RAPEL_CODIGO FROM LINEASALIDA WHERE NUM_LIN=1"), "<NULL>");
  // 77 generated plus 9 sold make 86, the figures the closed agreement was inserted with: it has
  // not been worked out again.
  EXPECT_DOUBLE_EQ(Numero("SELECT IMPORTE_GENERADO + CANTIDAD_VENDIDA FROM RAPEL WHERE RAPEL_=2"), 86);
  EnTransaccion([&](db::Statement& st, db::Query&) { a->RevertirStock(st); });
  EXPECT_EQ(Texto("SELECT RAPEL_CODIGO FROM LINEASALIDA WHERE NUM_LIN=0"), "<NULL>");
  EXPECT_DOUBLE_EQ(Numero("SELECT RAPEL_GENERADO FROM LINEASALIDA WHERE NUM_LIN=0"), 0);
}


TEST(AlbaranVenta, TotalsOfTheTradesCases) {
  // Ten units at 10 (cost 4) with 21 % VAT.
  struct Caso {
    const char* caso;
    bool exento;
    double portes, porRetencion;
    int bultos;
    double totalBase, ivaPortes, totalIva, total, margen, porMargen;
    int numBultos;
  };
  // In the first case ten units at 10 make 100, and carriage raises the base to 110. VAT is 21 on
  // the goods and 2.1 on the carriage, 23.1 together, for a total of 133.1. The margin leaves
  // carriage out: 100 less a cost of 40 is 60, and 60 over 40 is 150 %. The note takes the line's
  // 2 packages and keeps its own 1 where the line has none.
  const Caso casos[] = {
      {"carriage with its VAT", false, 10, 0, 0, 110, 2.1, 23.1, 133.1, 60, 150, 1},
      {"exempt customer: no carriage VAT", true, 10, 0, 2, 110, 0, 0, 110, 60, 150, 2},
      // The line's net amount (85) is after its retention; the note adds it back.
      {"retention: added to the base, not taken from the total", false, 0, 15, 0, 100, 0, 21, 121, 60, 150, 1},
  };
  TestDatabase tdb;
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.caso);
    TAlbaranVenta a;
    a.Cliente->EXENTOIVA = c.exento;
    a.PORTES = c.portes;
    a.IvaPortes->IVA = 21;
    auto l = std::make_unique<TLineaAlmacen>();
    l->SetPropietario(&a);
    l->Articulo->Iva->IVA = 21;
    l->Articulo->preciocoste = 4;
    l->CANTIDAD = 10;
    l->PRECIO = 10;
    l->PORRETENCION = c.porRetencion;
    l->BULTOSLIN = c.bultos;
    a.Lineas.push_back(std::move(l));
    a.CalcTotales(q);
    EXPECT_DOUBLE_EQ(a.TOTALBASE, c.totalBase);
    EXPECT_DOUBLE_EQ(a.IVAPORTES, c.ivaPortes);
    EXPECT_DOUBLE_EQ(a.TOTALIVA, c.totalIva);
    EXPECT_DOUBLE_EQ(a.ImporteTotal, c.total);
    EXPECT_DOUBLE_EQ(a.Margen, c.margen);
    EXPECT_DOUBLE_EQ(a.PorMargen, c.porMargen);
    EXPECT_EQ(a.NUMBULTOS, c.numBultos);
    // The goods come to 100 in each case, so the amount retained equals the percentage: 15 % of
    // 100 is 15.
    EXPECT_DOUBLE_EQ(a.IMPRETENCION, c.porRetencion);
  }
}

// The stock leaves twice over, for the pack and for what it contains. 2 packs take LOTE from 50 to
// 48, and with 3 wines in each they take 6 from VINO, from 100 to 94. The wine's own factor of 12
// plays no part, or 72 would have gone.
TEST_F(AlbaranVentaBd, APackLineTakesOutItsPartsToo) {
  tdb.Exec(
      "INSERT INTO ARTICULO (ARTICULO_, NOMBRE, IVA_, FACTOR) VALUES ('LOTE', 'Lote', 1, 1);"
      "INSERT INTO ARTALMACEN (ARTICULO_, ALMACEN_, STOCK) VALUES ('LOTE', '001', 50);"
      "INSERT INTO PACK (PACK_, NOMBRE) VALUES ('LOTE', 'Lote');"
      "INSERT INTO ARTPACK (PACK_, ARTICULO_, FACTOR) VALUES ('LOTE', 'VINO', 3);"
      "INSERT INTO SALIDAALMACEN (TIPO_, SERIE_, NUMEROSALIDA_, CLIENTE_, ALMACEN_) VALUES (10, 1, 1, 7, '001');"
      "INSERT INTO LINEASALIDA (TIPO_, SERIE_, NUMERO_, NUM_LIN, ARTICULO_, CANTIDAD, FACTORV) "
      "VALUES (10, 1, 1, 0, 'LOTE', 2, 1);");
  TAlbaranVenta a;
  a.Serie->SERIE_ = 1;
  a.SetNumero(1);
  EnTransaccion([&](db::Statement& st, db::Query& q) {
    // The note is loaded and not built by hand, because the load is what finds the article among
    // the packs and marks the line as one.
    ASSERT_EQ(a.Select(q), 1);
    ASSERT_EQ(a.Lineas.size(), 1u);
    EXPECT_TRUE(a.Lineas[0]->EsKit);
    a.ActualizarStock(st);
  });
  EXPECT_DOUBLE_EQ(Numero("SELECT STOCK FROM ARTALMACEN WHERE ARTICULO_='LOTE'"), 48);
  EXPECT_DOUBLE_EQ(Numero("SELECT STOCK FROM ARTALMACEN WHERE ARTICULO_='VINO'"), 94);
}

// An order whose customer is still a prospect.
class PedidoDePosibleCliente : public TAlbaranVenta {
 public:
  // Order 4 of series 1 in warehouse 001, for prospect 3.
  PedidoDePosibleCliente() {
    // Tipo is set directly, since SetTipo leaves a delivery note's kind at 10. With kind 9 the
    // object is stored and loaded as an order.
    Tipo = tipo_documento::Pedido;
    Serie->SERIE_ = 1;
    SetNumero(4);
    Almacen->ALMACEN_ = "001";
    posible->POSIBLECLIENTE_ = 3;
  }
  // This is the way the document tells others about its prospect. The object stays owned by the
  // order, so the pointer must not be deleted or kept after the order is gone.
  TPosibleCliente* GetPosibleCliente() const override { return posible.get(); }
  // Created here so that it exists before the body of the constructor runs, which already writes
  // the prospect's code into it.
  std::unique_ptr<TPosibleCliente> posible = std::make_unique<TPosibleCliente>();
};

// The first serving turns the prospect into a customer and says so. The second, from the same
// order, must find that customer and not make another: one message in all, and 2 + 1 = 3 units
// served on the order line.
TEST_F(AlbaranVentaBd, ServingAProspectsOrderMakesTheCustomerOnce) {
  tdb.Exec("INSERT INTO POSIBLECLIENTE (POSIBLECLIENTE_, NOMBRE) VALUES (3, 'Hotel Sol')");
  PedidoDePosibleCliente pedido;
  AnadirLinea(pedido, "VINO", 5, 10);
  TAlbaranVenta nota;
  EnTransaccion([&](db::Statement& st, db::Query& q) {
    ASSERT_EQ(pedido.Save(st), 1);
    ASSERT_EQ(pedido.posible->Select(q), 1);
    ASSERT_EQ(pedido.Select(q), 1);
    ASSERT_EQ(nota.ServirLinea(pedido.Lineas[0].get(), q, 2), 1);
    ASSERT_EQ(nota.ServirLinea(pedido.Lineas[0].get(), q, 1), 1);
  });
  // The new customer gets code 1 although 7 is already in use, so the code is not simply one more
  // than the highest.
  EXPECT_EQ(nota.Cliente->CLIENTE_, 1);
  EXPECT_EQ(nota.Lineas.size(), 2u);
  ASSERT_EQ(avisos.texts().size(), 1u);
  EXPECT_EQ(avisos.texts()[0], "El posible cliente Hotel Sol\nha sido traspasado a la tabla clientes \ncon código '1'");
  EXPECT_EQ(Texto("SELECT NOMBRE FROM CLIENTE WHERE CLIENTE_=1"), "Hotel Sol");
  EXPECT_EQ(Cuenta("SELECT CLIENTE_ FROM POSIBLECLIENTE WHERE POSIBLECLIENTE_=3"), 1);
  EXPECT_DOUBLE_EQ(Numero("SELECT CANT_SERVIDA FROM LINEASALIDA WHERE TIPO_=9"), 3);
}

TEST_F(ServirPedido, TwoLinesServingOneOrderLineCountTogether) {
  // An order line of 10, served as 4 and then 6 into one note, each stored as it comes.
  LineaPedido().CANTIDAD = 10;
  EnTransaccion([&](db::Statement& st, db::Query& q) {
    EXPECT_EQ(pedido->Update(st), 1);
    pedido->Select(q);
  });
  const std::string servida = "SELECT CANT_SERVIDA FROM LINEASALIDA WHERE TIPO_=9";
  TAlbaranVenta nota;
  EnTransaccion([&](db::Statement& st, db::Query& q) {
    ASSERT_EQ(nota.ServirLinea(&LineaPedido(), q, 4), 1);
    EXPECT_EQ(nota.Update(st), 1);
  });
  EXPECT_DOUBLE_EQ(Numero(servida), 4);
  // The second line is served while the first is stored already: the order line takes 6, once.
  EnTransaccion([&](db::Statement& st, db::Query& q) {
    ASSERT_EQ(nota.ServirLinea(&LineaPedido(), q, 6), 1);
    EXPECT_EQ(nota.Update(st), 1);
  });
  // 4 + 6 = 10. Updating the note writes its first line again, and the 4 already counted must not
  // be added once more, which would give 14.
  EXPECT_DOUBLE_EQ(Numero(servida), 10);
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM LINEASALIDA WHERE TIPO_=10"), 2);

  // Updating the note unchanged, twice, leaves the order line as it is.
  for (int vez = 0; vez < 2; ++vez)
    EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(nota.Update(st), 1); });
  EXPECT_DOUBLE_EQ(Numero(servida), 10);
  // 10 of 10 are served, so the state is 1, served in full. The deletion of the note further down
  // does not take it back.
  EXPECT_EQ(Cuenta("SELECT SERVIDO FROM LINEASALIDA WHERE TIPO_=9"), 1);

  // One unit less on the second line, or the note deleted, leaves the order line as it is.
  nota.Lineas[1]->CANTIDAD = 5;
  nota.Lineas[1]->CANT_SERVIDA = 5;
  EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(nota.Update(st), 1); });
  EXPECT_DOUBLE_EQ(Numero(servida), 10);
  EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(nota.Delete(st), 1); });
  EXPECT_DOUBLE_EQ(Numero(servida), 10);
  EXPECT_EQ(Cuenta("SELECT SERVIDO FROM LINEASALIDA WHERE TIPO_=9"), 1);
  EXPECT_TRUE(avisos.texts().empty());
}

TEST_F(ServirPedido, DeletingANoteKeepsWhatItsStoredAndUnstoredLinesServed) {
  TAlbaranVenta nota;
  EnTransaccion([&](db::Statement& st, db::Query& q) {
    ASSERT_EQ(nota.ServirLinea(&LineaPedido(), q, 2), 1);
    EXPECT_EQ(nota.Update(st), 1);
    // No Update follows this serving, yet the order line counts it at once: 2 + 1 = 3. The
    // deletion below thus meets one line stored by an update and one that was not, and must leave
    // the count alone for both.
    ASSERT_EQ(nota.ServirLinea(&LineaPedido(), q, 1), 1);
  });
  EXPECT_DOUBLE_EQ(Numero("SELECT CANT_SERVIDA FROM LINEASALIDA WHERE TIPO_=9"), 3);
  EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(nota.Delete(st), 1); });
  EXPECT_DOUBLE_EQ(Numero("SELECT CANT_SERVIDA FROM LINEASALIDA WHERE TIPO_=9"), 3);
}

TEST_F(ServirPedido, SourcesAreTheOrdersAndANoteMayServeMoreThanIsPending) {
  TAlbaranVenta nota;
  EnTransaccion([&](db::Statement& st, db::Query& q) {
    ASSERT_EQ(nota.ServirLinea(&LineaPedido(), q, 4), 1);
    EXPECT_EQ(nota.Update(st), 1);
  });
  // A link to a quote, 8/1/2, is added beside the one to the order. LoadReferencias must then list
  // just the order, and LoadPresupuestos just the quote, although both links belong to the same
  // line of the note.
  tdb.Exec(
      "INSERT INTO REFERENCIASSALIDA (TIPO_, SERIE_, NUMERO_, NUM_LIN, TIPO_REF, SERIE_REF, NUMERO_REF, NUM_LIN_REF, "
      "ES, ES_REF) VALUES (10, 1, 100, 0, 8, 1, 2, 0, 'S', 'S');");
  TListaDocumentosSalida pedidos, presupuestos;
  {
    db::Transaction tr(tdb.database());
    db::Statement st(tr);
    nota.LoadReferencias(st, pedidos);
    nota.LoadPresupuestos(st, presupuestos);
  }
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_EQ(pedidos[0]->GetTipo(), 9);
  ASSERT_EQ(presupuestos.size(), 1u);
  EXPECT_EQ(presupuestos[0]->GetTipo(), 8);
  EXPECT_EQ(presupuestos[0]->GetNumero(), 2);

  // The note's line may be changed to serve more than the order line holds: the order line
  // keeps what it was served.
  nota.Lineas[0]->CANT_SERVIDA = 6;
  nota.REFERENCIA = "seis";
  EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(nota.Update(st), 1); });
  EXPECT_TRUE(avisos.texts().empty());
  // The order line keeps the 4 it was served out of 5, and with it state 2, while the note's own
  // line stores 6. A change made on the note after serving is not passed on to the order.
  EXPECT_DOUBLE_EQ(Numero("SELECT CANT_SERVIDA FROM LINEASALIDA WHERE TIPO_=9"), 4);
  EXPECT_EQ(Cuenta("SELECT SERVIDO FROM LINEASALIDA WHERE TIPO_=9"), 2);
  EXPECT_DOUBLE_EQ(Numero("SELECT CANT_SERVIDA FROM LINEASALIDA WHERE TIPO_=10"), 6);
  EXPECT_EQ(Texto("SELECT REFERENCIA FROM SALIDAALMACEN WHERE TIPO_=10"), "seis");

  // The order's served state as its lines say.
  tdb.Exec("UPDATE SALIDAALMACEN SET SERVIDO=0 WHERE TIPO_=9");
  {
    db::Transaction tr(tdb.database());
    db::Statement st(tr);
    // The header's state was just set to 0 in the table, so the right value can come only from the
    // order's lines: 4 of 5 served gives 2. The list filled by LoadReferencias says which orders
    // to bring up to date.
    EXPECT_EQ(nota.UpdateServido(st, pedidos), 1);
    tr.Commit();
  }
  EXPECT_EQ(Cuenta("SELECT SERVIDO FROM SALIDAALMACEN WHERE TIPO_=9"), 2);

  // Copied lines are neither served nor ordered and belong to the copy.
  TAlbaranVenta copia;
  copia.AssignLineas(nota);
  ASSERT_EQ(copia.Lineas.size(), 1u);
  EXPECT_EQ(copia.Lineas[0]->SERVIDO, 0);
  EXPECT_EQ(copia.Lineas[0]->PEDIDO, 0);
  // The copied line has to point at its new document. If it still pointed at nota, it would go by
  // the key of another document and could outlive it.
  EXPECT_EQ(copia.Lineas[0]->SalidaAlmacen, &copia);
  EXPECT_TRUE(copia.Lineas[0]->Referencias.empty());
}

}  // namespace

namespace {

// The stored order line 9/1/10 line 0 as the tests of serving read it back.
struct FilaPedido {
  double factor, servida;
  int bultos, servido, intrastat;
  bool imagen;
};

class ServirPedidoGuardado : public ServirPedido {
 protected:
  // The values are given in the order in which the fields are declared, so a field added to
  // FilaPedido needs its query at the same place here. The picture is read just as present or not,
  // since losing it is what the test is after.
  FilaPedido LeerFilaPedido() {
    const std::string fila = "FROM LINEASALIDA WHERE TIPO_=9 AND SERIE_=1 AND NUMERO_=10 AND NUM_LIN=0";
    return {Numero("SELECT FACTORV " + fila), Numero("SELECT CANT_SERVIDA " + fila),
            Cuenta("SELECT BULTOSLIN " + fila), Cuenta("SELECT SERVIDO " + fila),
            Cuenta("SELECT COUNT(*) FROM INTST_DECLARACION WHERE ES='S' AND TIPO_=9 AND NUMERO_=10 AND NUM_LIN=0"),
            !Valor("SELECT LSIMG " + fila).IsNull()};
  }
};

TEST_F(ServirPedidoGuardado, ServingUpdatingAndDeletingANoteLeaveTheRestOfTheOrderLineAsStored) {
  // The order line is sold by the case of 12, in 3 packages, with a picture, to a customer
  // trading inside the EU: it has its Intrastat row.
  tdb.Exec("UPDATE CLIENTE SET CEE='S' WHERE CLIENTE_=7");
  auto& p = static_cast<TSalidaAlmacen&>(*pedido);
  // The order was loaded before the customer's row was changed, so the object has to be told as
  // well. Otherwise it would be updated as that of a customer outside the EU.
  p.Cliente->CEE = "S";
  LineaPedido().BULTOSLIN = 3;
  LineaPedido().Articulo->intst_cn8 = 22042100;
  LineaPedido().Imagen = Picture(2, 2, ColorType::Rgb);
  EnTransaccion([&](db::Statement& st, db::Query& q) {
    ASSERT_EQ(pedido->Update(st), 1);
    ASSERT_EQ(pedido->Select(q), 1);
  });
  // Makes sure that the factor, packages, Intrastat row and picture are there to begin with.
  // Without this the checks after each step could not tell kept values from ones that were never
  // stored.
  const FilaPedido antes = LeerFilaPedido();
  ASSERT_DOUBLE_EQ(antes.factor, 12);
  ASSERT_EQ(antes.bultos, 3);
  ASSERT_EQ(antes.intrastat, 1);
  ASSERT_TRUE(antes.imagen);

  TAlbaranVenta nota;
  EnTransaccion([&](db::Statement& st, db::Query& q) {
    ASSERT_EQ(nota.ServirLinea(&LineaPedido(), q, 3), 1);
    EXPECT_EQ(nota.Update(st), 1);
  });
  // The steps run in this order on the same note, each starting from what the one before left. The
  // first does nothing, since the serving has just been done and its effect is to be checked.
  // After each the order line must read the same, with 3 served, even when the note's line drops
  // to 1 or the note is gone.
  struct {
    const char* paso;
    std::function<void()> hacer;
  } pasos[] = {
      {"served 3", [] {}},
      {"the note's line changed",
       [&] {
         nota.Lineas[0]->CANTIDAD = nota.Lineas[0]->CANT_SERVIDA = 1;
         EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(nota.Update(st), 1); });
       }},
      {"the note deleted",
       [&] { EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(nota.Delete(st), 1); }); }},
  };
  for (const auto& k : pasos) {
    SCOPED_TRACE(k.paso);
    k.hacer();
    const FilaPedido f = LeerFilaPedido();
    EXPECT_DOUBLE_EQ(f.factor, 12);
    EXPECT_EQ(f.bultos, 3);
    EXPECT_EQ(f.intrastat, 1);
    EXPECT_TRUE(f.imagen);
    EXPECT_DOUBLE_EQ(f.servida, 3);
    EXPECT_EQ(f.servido, 2);
  }
  EXPECT_TRUE(avisos.texts().empty());
}

TEST_F(AlbaranVentaBd, TwoConnectionsServingOneOrderLineAtOnceBothCount) {
  // Order 1/4 of a prospect, one line of 10; note 1/200 of customer 7, whom the prospect became
  // for the first connection, already has a line.
  tdb.Exec("INSERT INTO POSIBLECLIENTE (POSIBLECLIENTE_, NOMBRE) VALUES (3, 'Hotel Sol')");
  // Loads the order on the connection given and says which customer its prospect has become there:
  // 7 on the first, and 0, none yet, on the second, which has to make one. It uses EXPECT because
  // googletest's ASSERT macros need a function that returns nothing.
  auto pedidoDe = [&](db::Query& q, int cliente) {
    auto p = std::make_unique<PedidoDePosibleCliente>();
    EXPECT_EQ(p->Select(q), 1);
    p->posible->Cliente->CLIENTE_ = cliente;
    return p;
  };
  {
    PedidoDePosibleCliente pedido;
    AnadirLinea(pedido, "VINO", 10, 10);
    auto nota = Nota(1);
    nota->SetNumero(200);
    EnTransaccion([&](db::Statement& st, db::Query&) {
      ASSERT_EQ(pedido.Save(st), 1);
      ASSERT_EQ(nota->Save(st), 1);
    });
  }
  // The first connection serves 3 into note 200 and has not committed yet.
  db::Transaction primera(tdb.database());
  db::Query q1(primera);
  auto pedido1 = pedidoDe(q1, 7);
  TAlbaranVenta nota1;
  nota1.Serie->SetSerie(1);
  nota1.SetNumero(200);
  ASSERT_EQ(nota1.Select(q1), 1);
  ASSERT_EQ(nota1.ServirLinea(pedido1->Lineas[0].get(), q1, 3), 1);
  // The second serves 2 into a new note on a thread of its own, the prospect becoming a customer
  // on the way; it waits for the order line the first holds, and the first commits a moment later.
  auto otra = tdb.AttachAgain();
  // Starts at -1 so that a thread that never got an answer can be told from a line refused with 0.
  // The thread writes it and it is read after the join, so it needs no lock.
  int servida = -1;
  std::thread hilo([&] {
    testing_support::RecordingNotifier avisosSegunda;
    db::Transaction segunda(*otra);
    db::Query q2(segunda);
    auto pedido2 = pedidoDe(q2, 0);
    TAlbaranVenta nota2;
    servida = nota2.ServirLinea(pedido2->Lineas[0].get(), q2, 2);
    segunda.Commit();
  });
  // Gives the thread time to reach the order line while the first transaction still holds it. On a
  // slow machine the thread may arrive later; the expected 5 is the same, but then the waiting is
  // not put to the test.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The commit has to come before the join. The thread waits for the row this transaction holds,
  // so joining first would leave each waiting for the other.
  primera.Commit();
  hilo.join();
  ASSERT_EQ(servida, 1);
  // 3 + 2 = 5. If the second connection had added to the quantity it saw before the wait, the 3 of
  // the first would have been lost and 2 would be stored.
  EXPECT_DOUBLE_EQ(Numero("SELECT CANT_SERVIDA FROM LINEASALIDA WHERE TIPO_=9 AND NUMERO_=4"), 5);
  EXPECT_EQ(Cuenta("SELECT SERVIDO FROM LINEASALIDA WHERE TIPO_=9 AND NUMERO_=4"), 2);
}

}  // namespace

namespace {

TEST_F(AlbaranVentaBd, RemovedOrReorderedLinesKeepWhatOtherDocumentsWroteOnThem) {
  // Lines L0..L3, each bought and rebated by its own figures.
  auto nota = Nota(0);
  for (int i = 0; i < 4; ++i) AnadirLinea(*nota, "AGUA", 1, 1).CONCEPTO = "L" + std::to_string(i);
  EnTransaccion([&](db::Statement& st, db::Query&) { ASSERT_EQ(nota->Save(st), 1); });
  const std::string clave = "TIPO_=10 AND SERIE_=1 AND NUMERO_=" + std::to_string(nota->GetNumero());
  tdb.Exec("UPDATE LINEASALIDA SET CANT_COMPRADA=10+NUM_LIN, RAPEL_GENERADO=20+NUM_LIN, RAPEL_CODIGO=30+NUM_LIN WHERE " +
           clave);
  auto comprobar = [&](const std::vector<int>& orden) {
    EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM LINEASALIDA WHERE " + clave), static_cast<int>(orden.size()));
    for (size_t p = 0; p < orden.size(); ++p) {
      SCOPED_TRACE("line " + std::to_string(p));
      const std::string fila = "FROM LINEASALIDA WHERE " + clave + " AND NUM_LIN=" + std::to_string(p);
      const int i = orden[p];
      EXPECT_EQ(Texto("SELECT CONCEPTO " + fila), "L" + std::to_string(i));
      // 9 stands for the line added in the last case. It must not take over the figures of the row
      // that had its place before.
      if (i == 9) {
        // The new line has nothing bought or rebated.
        EXPECT_DOUBLE_EQ(Numero("SELECT CANT_COMPRADA " + fila), 0);
        EXPECT_EQ(Texto("SELECT RAPEL_CODIGO " + fila), "<NULL>");
        continue;
      }
      EXPECT_DOUBLE_EQ(Numero("SELECT CANT_COMPRADA " + fila), 10 + i);
      EXPECT_DOUBLE_EQ(Numero("SELECT RAPEL_GENERADO " + fila), 20 + i);
      EXPECT_EQ(Cuenta("SELECT RAPEL_CODIGO " + fila), 30 + i);
    }
  };
  // The changes add up on one note, so each order listed is the result of every change so far: 1,
  // 2, 3 after the removal, then 1, 3, 2, then 9, 1, 3, 2. A case cannot be moved or taken out
  // without working out the later ones again.
  struct {
    const char* caso;
    std::function<void(TAlbaranVenta&)> cambiar;
    std::vector<int> orden;
  } casos[] = {
      {"the first line removed", [](TAlbaranVenta& a) { a.Lineas.erase(a.Lineas.begin()); }, {1, 2, 3}},
      {"the last two swapped", [](TAlbaranVenta& a) { std::swap(a.Lineas[1], a.Lineas[2]); }, {1, 3, 2}},
      {"a new line in front",
       [](TAlbaranVenta& a) {
         AnadirLinea(a, "AGUA", 1, 1).CONCEPTO = "L9";
         // Brings the last line to the front and moves the others one place down, so 1, 3, 2, 9
         // becomes 9, 1, 3, 2. All the stored lines have to be renumbered at once.
         std::rotate(a.Lineas.begin(), a.Lineas.end() - 1, a.Lineas.end());
       },
       {9, 1, 3, 2}},
  };
  for (const auto& k : casos) {
    SCOPED_TRACE(k.caso);
    k.cambiar(*nota);
    EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(nota->Update(st), 1); });
    comprobar(k.orden);
  }
  EXPECT_TRUE(avisos.texts().empty());
}

TEST_F(AlbaranVentaBd, AnUpdateThatFailedAndIsTriedAgainKeepsEachLinesReferences) {
  // A stored note of lines L0..L2, line i referring to line 100+i of an order, both ways.
  auto nota = Nota(0);
  for (int i = 0; i < 3; ++i) AnadirLinea(*nota, "AGUA", 1, 1).CONCEPTO = "L" + std::to_string(i);
  EnTransaccion([&](db::Statement& st, db::Query&) { ASSERT_EQ(nota->Save(st), 1); });
  const std::string numero = std::to_string(nota->GetNumero());
  for (int i = 0; i < 3; ++i)
    tdb.Exec("INSERT INTO REFERENCIASSALIDA (TIPO_, SERIE_, NUMERO_, NUM_LIN, TIPO_REF, SERIE_REF, NUMERO_REF, "
             "NUM_LIN_REF, ES, ES_REF) VALUES (10, 1, " + numero + ", " + std::to_string(i) + ", 9, 1, 77, " +
             std::to_string(100 + i) + ", 'S', 'S');"
             "INSERT INTO REFERENCIASSALIDA (TIPO_, SERIE_, NUMERO_, NUM_LIN, TIPO_REF, SERIE_REF, NUMERO_REF, "
             "NUM_LIN_REF, ES, ES_REF) VALUES (9, 1, 77, " + std::to_string(100 + i) + ", 10, 1, " + numero + ", " +
             std::to_string(i) + ", 'S', 'S');");
  // The first line removed; the last one's concept is too long to store, so the update fails
  // and nothing of it stays.
  nota->Lineas.erase(nota->Lineas.begin());
  nota->Lineas[1]->CONCEPTO = std::string(300, 'x');
  EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(nota->Update(st), 0); });
  EXPECT_EQ(avisos.texts().size(), 1u);
  // Tried again with a concept that fits.
  nota->Lineas[1]->CONCEPTO = "L2";
  // After the failure L1 is still stored as row 1, and the note must still know it. If the failed
  // try had already marked it as row 0, this one would give it the links of the removed line, to
  // 100.
  EnTransaccion([&](db::Statement& st, db::Query&) { EXPECT_EQ(nota->Update(st), 1); });
  // With the first line gone, place p holds what was line p + 1, so it refers to 101 + p, and that
  // line of the order refers back to p.
  for (int p = 0; p < 2; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(Cuenta("SELECT NUM_LIN_REF FROM REFERENCIASSALIDA WHERE TIPO_=10 AND NUM_LIN=" + std::to_string(p)),
              101 + p);
    EXPECT_EQ(Cuenta("SELECT NUM_LIN_REF FROM REFERENCIASSALIDA WHERE TIPO_=9 AND NUM_LIN=" + std::to_string(101 + p)),
              p);
  }
  // Two lines with a link each way make 4 rows. The removed line's two are gone.
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM REFERENCIASSALIDA"), 4);
}

TEST_F(AlbaranVentaBd, ALineOfAnArticleWithTooManyCombinationsStillLoads) {
  // 101 sizes by 100 colours: more combinations than are ever built.
  tdb.Exec(
      "INSERT INTO PROPIEDAD (PROPIEDAD_, NOMBRE) VALUES ('TALLA', 'Talla');"
      "INSERT INTO PROPIEDAD (PROPIEDAD_, NOMBRE) VALUES ('COLOR', 'Color');"
      "INSERT INTO ART_PROP (ARTICULO_, PROPIEDAD_) VALUES ('VINO', 'COLOR');"
      "INSERT INTO ART_PROP (ARTICULO_, PROPIEDAD_) VALUES ('VINO', 'TALLA');");
  // The block contains semicolons of its own, so the script's terminator is changed to ^ around it
  // and then put back. Each turn adds the values V1 to Vn of one property, and 101 by 100 gives
  // 10100 combinations.
  for (const auto& [propiedad, n] : {std::pair<const char*, int>{"TALLA", 101}, {"COLOR", 100}})
    tdb.Exec(std::string("SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= ") +
             std::to_string(n) + ") DO BEGIN INSERT INTO VALOR_PROP (PROPIEDAD_, VALOR, DESCRIPCION, ORDEN) VALUES ('" +
             propiedad + "', 'V' || :i, 'V' || :i, :i); i = i + 1; END END^\nSET TERM ; ^\n");
  auto nota = Nota(2);
  nota->SetNumero(300);
  EnTransaccion([&](db::Statement& st, db::Query&) { ASSERT_EQ(nota->Save(st), 1); });
  tdb.Exec(
      "INSERT INTO VAL_PROP_LIN_SAL (TIPO_, SERIE_, NUMERO_, NUM_LIN, PROPIEDAD_, ARTICULO_, VALOR_, DESGLOSE_) "
      "VALUES (10, 1, 300, 0, 'COLOR', 'VINO', 'V7', 0);"
      "INSERT INTO VAL_PROP_LIN_SAL (TIPO_, SERIE_, NUMERO_, NUM_LIN, PROPIEDAD_, ARTICULO_, VALOR_, DESGLOSE_) "
      "VALUES (10, 1, 300, 0, 'TALLA', 'VINO', 'V9', 0);");
  // This note is never loaded. It just lends its series and number to the line, which has to find
  // its row alone.
  TAlbaranVenta a;
  a.Serie->SetSerie(1);
  a.SetNumero(300);
  TLineaAlmacen l;
  l.SetPropietario(&a);
  l.SetNumLinArt(0);
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  // One row of the line query per property value.
  ASSERT_EQ(l.LoadLinea(q, true), 2);
  EXPECT_DOUBLE_EQ(l.CANTIDAD, 2);
  // The selected breakdown has to come from the two values stored with the line, V7 and V9, as it
  // cannot be looked up in a list of combinations that is never built.
  TDesglose* d = l.Articulo->Desgloses->GetSeleccionado();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->Valores.size(), 2u);
  EXPECT_EQ(d->Valores[0]->VALOR + "/" + d->Valores[1]->VALOR, "V7/V9");
}

}  // namespace
