/*
 * Checks how instalments of sales and purchase invoices, and the advances that can cover them, are
 * stored, numbered, refused deletion, settled and read back. The fixture seeds one customer, one
 * supplier and an invoice for each, and its builders return unsaved instalments that a test
 * adjusts and then inserts. Objects write through one shared statement and read through one shared
 * query, both on a single transaction that the tests leave uncommitted. Results are checked with
 * raw SQL on that same transaction, on the objects themselves and through the warnings the
 * notifier recorded. The sales and purchase sides mostly run through the same cases, so a change
 * to one side usually needs its twin.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "customers/cliente.h"
#include "platform/db/query.h"
#include "portfolio/movimiento_cartera.h"
#include "portfolio/vencimiento_cobro.h"
#include "portfolio/vencimiento_pago.h"
#include "portfolio/vto_anticipo.h"
#include "purchasing/proveedor.h"
#include "support/recording_notifier.h"
#include "support/test_database.h"

using testing_support::RecordingNotifier;
using testing_support::TestDatabase;

namespace {

using FilasFactura = std::vector<std::vector<std::string>>;

// A shop's receivables and payables: customer 5 "Ana" and supplier "P01" "Lácteos", each with
// an accounting and an advances account, sales invoice 3/15 of till 2 and purchase invoice 4/20.
class VencimientoFacturaTest : public ::testing::Test {
 protected:
  // The initialisers run before the body, so the transaction object exists before these rows are
  // inserted through the database. The tests read the rows back through that transaction and so
  // depend on it seeing them.
  VencimientoFacturaTest() : tr(tdb.database()), s(tr), q(tr) {
    tdb.Exec(
        "INSERT INTO CLIENTE (CLIENTE_, NOMBRE, CTACONTABLE, CTACONANTICIPOS) VALUES (5, 'Ana', '430000005', "
        "'438000005');"
        "INSERT INTO PROVEEDOR (PROVEEDOR_, NOMBRE, CTACON, CTACONANTICIPOS) VALUES ('P01', 'Lácteos', "
        "'400000001', '407000001');"
        "INSERT INTO FACTURA (SERIE_, FACTURA_, CAJA_, CLIENTE_, FECHACIERRE, FECHA_APERTURA) VALUES (3, 15, 2, 5, "
        "'2026-12-10 20:15:00', '2026-12-01');"
        "INSERT INTO FACTURACOMPRA (SERIEFAC_, FACTURA_, PROVEEDOR_, FECHA, REFERENCIA) VALUES (4, 20, 'P01', "
        "'2026-11-30', 'ALB-778');");
  }

  // Reads through a query of its own on the fixture's transaction, so it sees rows that s has
  // inserted but nobody has committed, and leaves q free for the objects under test. A statement
  // that finds nothing gives an empty vector.
  FilasFactura Filas(const std::string& sql) {
    db::Query r(tr);
    r.SetSql(sql);
    r.Open();
    FilasFactura out;
    for (r.First(); !r.Eof(); r.Next()) {
      std::vector<std::string> fila;
      // NULL gets a marker of its own, because the tests must tell a column left NULL from one
      // that holds 0 or an empty text.
      for (int i = 0; i < r.FieldCount(); ++i) fila.push_back(r.Fields(i).IsNull() ? "<null>" : r.Fields(i).AsString());
      out.push_back(fila);
    }
    return out;
  }
  // Runs inside the fixture's transaction, unlike tdb.Exec, so it can change or delete the
  // uncommitted rows a test has just inserted.
  void Exec(const std::string& sql) {
    db::Statement x(tr);
    x.SetSql(sql);
    x.ExecQuery();
  }
  // Instalment `numero` of 60 that customer 5 owes on sales invoice `serie`/`factura` (none when
  // `factura` is negative).
  std::unique_ptr<TVencimientoCobro> Cobro(int serie = 3, int factura = 15, int numero = 1) {
    auto v = std::make_unique<TVencimientoCobro>();
    v->Cliente->SetCodigo(5);
    // Zero still builds an invoice, with number 0, which is a different case from having none:
    // only a negative number leaves Factura unset, and then the series is ignored too.
    if (factura >= 0) {
      v->Factura = std::make_unique<TFacturaVentaVencimiento>();
      v->Factura->Serie = serie;
      v->Factura->Numero = factura;
    }
    v->FECHA = TDateTime::FromParts(2027, 1, 10);
    v->NUMERO = static_cast<uint16_t>(numero);
    v->IMPORTE = 60;
    v->CONCEPTO = "Vto. factura";
    v->TIPOPAGO = "Recibo";
    return v;
  }
  // The purchase twin of Cobro: 40 owed to supplier P01, with the same rule that a negative
  // invoice number means no invoice.
  std::unique_ptr<TVencimientoPago> Pago(int serie = 4, int factura = 20, int numero = 1) {
    auto v = std::make_unique<TVencimientoPago>();
    v->Proveedor->SetCodigo("P01");
    if (factura >= 0) {
      v->Factura = std::make_unique<TFacturaCompraVencimiento>();
      v->Factura->Serie = serie;
      v->Factura->Numero = factura;
    }
    v->FECHA = TDateTime::FromParts(2027, 1, 15);
    v->NUMERO = static_cast<uint16_t>(numero);
    v->IMPORTE = 40;
    v->CONCEPTO = "Vto. compra";
    return v;
  }

  // The order of these members matters. They are built from top to bottom and destroyed in
  // reverse, so the statement and the query go before their transaction, and the transaction
  // before its database.
  TestDatabase tdb;
  RecordingNotifier notes;
  db::Transaction tr;
  db::Statement s;
  db::Query q;
};

// Stores one instalment per case and reads its kind row directly, so the NULLs are seen as stored
// and not as an object would load them.
TEST_F(VencimientoFacturaTest, TheKindRowNamesThePartyAndTheInvoiceLeavingZerosNull) {
  struct Case {
    bool cobro;
    int serie, factura;
    FilasFactura fila;  // party, SERIE_, FACTURA_, NUMERO, mark
  } cases[] = {
      {true, 3, 15, {{"5", "3", "15", "1", "N"}}},
      {true, 0, 15, {{"5", "<null>", "15", "1", "N"}}},
      {true, 3, -1, {{"5", "<null>", "<null>", "1", "N"}}},  // no invoice
      {false, 4, 20, {{"P01", "4", "20", "1", "N"}}},
      {false, 4, 0, {{"P01", "4", "<null>", "1", "N"}}},
      {false, 0, -1, {{"P01", "<null>", "<null>", "1", "N"}}},
  };
  for (const Case& c : cases) {
    // Emptying the table lets the next insert take key 1 again, which the checks below count on.
    // The movement query further down has no filter and expects a single row, so the delete must
    // also take the previous case's movements with it.
    Exec("DELETE FROM VENCIMIENTO");
    std::unique_ptr<TVencimiento> v;
    if (c.cobro)
      v = Cobro(c.serie, c.factura);
    else
      v = Pago(c.serie, c.factura);
    EXPECT_EQ(v->Insert(s), 1);
    EXPECT_EQ(v->VENCIMIENTO_, 1);
    // Insert clears the new and modified marks but does not count as a load, so Cargado stays
    // false until a Select.
    EXPECT_FALSE(v->Nuevo || v->Modificado || v->Cargado);
    EXPECT_EQ(Filas(c.cobro ? "SELECT CLIENTE_, SERIE_, FACTURA_, NUMERO, COBRADO FROM VENCIMIENTOCOBRO "
                              "WHERE VENCIMIENTO_=1"
                            : "SELECT PROVEEDOR_, SERIE_, FACTURA_, NUMERO, PAGADO FROM VENCIMIENTOPAGO "
                              "WHERE VENCIMIENTO_=1"),
              c.fila)
        << (c.cobro ? "sales " : "purchase ") << c.serie << "/" << c.factura;
    // The opening movement carries the whole amount on the side of its kind: 60 in DEBE for what a
    // customer owes, 40 in HABER for what is owed to a supplier.
    EXPECT_EQ(Filas("SELECT TIPO_, DEBE, HABER FROM MOVIMIENTOCARTERA"),
              (FilasFactura{c.cobro ? std::vector<std::string>{"C", "60", "0"}
                                    : std::vector<std::string>{"P", "0", "40"}}));
  }
}

// The next number is the lowest free one, not the highest plus one: 1 and 3 give 2, and 2 and 3
// give 1.
TEST_F(VencimientoFacturaTest, InstalmentsAreNumberedWithinTheirInvoice) {
  struct Case {
    std::vector<int> numeros;
    int esperado;
  } cases[] = {{{}, 1}, {{1, 2}, 3}, {{2, 3}, 1}, {{1, 3}, 2}};
  for (const Case& c : cases) {
    Exec("DELETE FROM VENCIMIENTO");
    for (int n : c.numeros) {
      Cobro(3, 15, n)->Insert(s);
      Pago(4, 20, n)->Insert(s);
    }
    // These neighbours also hold number 1. If numbering looked at the series alone, the case with
    // no instalments would give 2 instead of 1.
    Cobro(3, 16, 1)->Insert(s);  // another invoice of the series
    Pago(4, 21, 1)->Insert(s);
    EXPECT_EQ(Cobro()->GetNextNumero(q), c.esperado) << ::testing::PrintToString(c.numeros);
    EXPECT_EQ(Pago()->GetNextNumero(q), c.esperado) << ::testing::PrintToString(c.numeros);
  }
  // Without an invoice there is nothing to number within, so the call throws instead of returning
  // a default.
  EXPECT_THROW(Cobro(3, -1)->GetNextNumero(q), std::logic_error);
  EXPECT_THROW(Pago(4, -1)->GetNextNumero(q), std::logic_error);
}

// The cases also fix which refusal wins. An instalment that is collected, remitted and invoiced at
// once gets only the collected warning. The expected texts pad the key and the invoice number to
// seven digits and the series to four, so invoice 3/15 reads 0003/0000015.
TEST_F(VencimientoFacturaTest, CollectedPaidAndInvoicedInstalmentsAreNotDeleted) {
  struct Case {
    bool cobro;
    bool liquidado, remesado, conFactura;
    const char* titulo;
    const char* aviso;  // empty: deleted
  } cases[] = {
      {true, false, false, true, "Eliminar vencimiento de cobro",
       "No se puede eliminar el vencimiento 0000007.\r\nEstá asociado a la factura 0003/0000015"},
      {true, true, true, true, "Eliminar vencimiento de cobro", "No se puede eliminar un vencimiento cobrado (0000007)"},
      {true, false, true, false, "Eliminar vencimiento", "No se puede eliminar un vencimiento remesado (0000007)"},
      {true, false, false, false, "", ""},
      {false, true, false, false, "Eliminar vencimiento de pago", "No se puede eliminar un vencimiento pagado (0000007)"},
      {false, false, false, true, "Eliminar vencimiento de pago",
       "No se puede eliminar el vencimiento 0000007.\r\nEstá asociado a la factura 0004/0000020"},
      {false, false, false, false, "", ""},
  };
  for (const Case& c : cases) {
    notes.Clear();
    Exec("DELETE FROM VENCIMIENTO");
    std::unique_ptr<TVencimiento> v;
    if (c.cobro) {
      auto x = Cobro(3, c.conFactura ? 15 : -1);
      x->COBRADO = c.liquidado ? 'S' : 'N';
      v = std::move(x);
    } else {
      auto x = Pago(4, c.conFactura ? 20 : -1);
      x->PAGADO = c.liquidado ? 'S' : 'N';
      v = std::move(x);
    }
    // A key set beforehand is kept by Insert, which lets the expected warnings name 0000007
    // literally.
    v->VENCIMIENTO_ = 7;
    v->Insert(s);
    // The remitted mark is set on the object and on its row, so the two agree whichever of them
    // Delete consults.
    v->REMESADO = c.remesado;
    Exec(std::string("UPDATE VENCIMIENTO SET REMESADO='") + (c.remesado ? "S" : "N") + "'");
    const bool borra = std::string(c.aviso).empty();
    // A refusal is reported by a 0 and one warning, not by an exception, and the row must still be
    // there afterwards.
    EXPECT_EQ(v->Delete(s), borra ? 1 : 0) << c.aviso;
    EXPECT_EQ(Filas("SELECT COUNT(*) FROM VENCIMIENTO"), (FilasFactura{{borra ? "0" : "1"}})) << c.aviso;
    const auto e = notes.entries();
    if (borra) {
      EXPECT_TRUE(e.empty());
      continue;
    }
    ASSERT_EQ(e.size(), 1u) << c.aviso;
    EXPECT_EQ(e[0].text, c.aviso);
    EXPECT_EQ(e[0].caption, c.titulo);
    EXPECT_EQ(e[0].kind, Notifier::Kind::Warning);
  }
}

// Both kinds: their letter and names, and an advance that covers the instalment settles it and
// stores the collected or paid mark in the kind's own row.
TEST_F(VencimientoFacturaTest, AnInstalmentCoveredByAnAdvanceStoresItsMark) {
  for (bool cobro : {true, false}) {
    SCOPED_TRACE(cobro ? "sales" : "purchase");
    Exec("DELETE FROM VENCIMIENTO");
    std::unique_ptr<TVencimientoFactura> v;
    std::unique_ptr<TVtoAnticipo> adelanto;
    std::unique_ptr<TMovimientoCartera> pagoAnticipo;
    if (cobro) {
      v = Cobro();
      adelanto = std::make_unique<TVtoAnticipoCobro>();
      pagoAnticipo = std::make_unique<TMvtoCarteraCobro>();
    } else {
      v = Pago();
      adelanto = std::make_unique<TVtoAnticipoPago>();
      pagoAnticipo = std::make_unique<TMvtoCarteraPago>();
    }
    EXPECT_EQ(v->GetTipo(), cobro ? 'C' : 'P');
    EXPECT_EQ(v->NombreEntidad, cobro ? "Vencimiento cobro" : "Vencimiento pago");
    EXPECT_EQ(v->CodigoEntidad, cobro ? "VTOCOB" : "VTOPAG");
    v->Insert(s);
    // The advance itself is never inserted here: the instalment learns of it only through the
    // movement that points to it.
    adelanto->VENCIMIENTO_ = 50;
    // The movement gets a plain pointer while adelanto keeps ownership. Being declared earlier,
    // adelanto is destroyed after the movement.
    pagoAnticipo->Vencimiento = adelanto.get();
    pagoAnticipo->NUMERO = 2;
    v->AplicarAnticipo(q, *pagoAnticipo, 25);
    const std::string marca = cobro ? "SELECT COBRADO FROM VENCIMIENTOCOBRO" : "SELECT PAGADO FROM VENCIMIENTOPAGO";
    EXPECT_EQ(Filas(marca), (FilasFactura{{"N"}})) << "a part drawn";
    // The second draw is the remainder, 35 of 60 for the sale or 15 of 40 for the purchase, so the
    // two draws add up to the exact amount and the mark turns from N to S.
    v->AplicarAnticipo(q, *pagoAnticipo, v->IMPORTE - 25);
    EXPECT_EQ(Filas(marca), (FilasFactura{{"S"}})) << "covered";
    // The mark must change in memory as well as in the row, or a later write from this object
    // could disagree with what is stored.
    EXPECT_EQ(cobro ? static_cast<TVencimientoCobro&>(*v).COBRADO : static_cast<TVencimientoPago&>(*v).PAGADO, 'S');
    EXPECT_EQ(v->GetSaldo(q), 0);
  }
}

TEST_F(VencimientoFacturaTest, SelectReadsTheInstalmentWithItsInvoiceAndParty) {
  auto guardado = Cobro();
  guardado->COBRADO = 'S';
  guardado->Insert(s);
  auto pagoGuardado = Pago();
  pagoGuardado->Insert(s);
  auto sinFactura = Cobro(3, -1, 2);
  sinFactura->Insert(s);
  // The builders leave these two columns alone, so they are written straight to the rows to prove
  // that Select reads them.
  Exec("UPDATE VENCIMIENTO SET CID='{V1}', REFERENCIA='ref'");

  TVencimientoCobro c;
  c.VENCIMIENTO_ = guardado->VENCIMIENTO_;
  EXPECT_EQ(c.Select(q), 1);
  EXPECT_EQ(c.IMPORTE, 60);
  EXPECT_EQ(c.TIPOPAGO, "Recibo");
  EXPECT_EQ(c.REFERENCIA, "ref");
  EXPECT_EQ(c.CID, "{V1}");
  EXPECT_EQ(c.COBRADO, 'S');
  EXPECT_TRUE(c.Cargado && !c.Nuevo);
  EXPECT_EQ(c.Cliente->CLIENTE_, 5);
  EXPECT_EQ(c.Cliente->NOMBRE, "Ana");
  EXPECT_EQ(c.Cliente->CTACONTABLE, "430000005");
  ASSERT_TRUE(c.Factura);
  EXPECT_TRUE(c.PoseeDocumento);
  EXPECT_EQ(c.Factura->Numero, 15);
  EXPECT_EQ(c.Factura->Serie, 3);
  // The builder gave the invoice only a series and a number, so the till, the closing date and the
  // customer's name can only come from the stored invoice and customer rows.
  EXPECT_EQ(c.Factura->Caja, 2);
  // The invoice was seeded as closed at 20:15, but the expected value is the day alone.
  EXPECT_EQ(c.Factura->FechaCierre.value, TDateTime::FromParts(2026, 12, 10).value);
  EXPECT_EQ(c.Factura->Cliente->NOMBRE, "Ana");

  TVencimientoCobro suelto;
  suelto.VENCIMIENTO_ = sinFactura->VENCIMIENTO_;
  EXPECT_EQ(suelto.Select(q), 1);
  // A missing invoice does not hide the instalment: the row is still found and Factura stays
  // empty.
  EXPECT_FALSE(suelto.Factura);
  EXPECT_EQ(suelto.NUMERO, 2);

  TVencimientoPago p;
  p.VENCIMIENTO_ = pagoGuardado->VENCIMIENTO_;
  EXPECT_EQ(p.Select(q), 1);
  EXPECT_EQ(p.PAGADO, 'N');
  EXPECT_EQ(p.Proveedor->PROVEEDOR_, "P01");
  EXPECT_EQ(p.Proveedor->NOMBRE, "Lácteos");
  EXPECT_EQ(p.Proveedor->CTACON, "400000001");
  ASSERT_TRUE(p.Factura);
  EXPECT_EQ(p.Factura->Numero, 20);
  EXPECT_EQ(p.Factura->Serie, 4);
  EXPECT_EQ(p.Factura->Referencia, "ALB-778");
  EXPECT_EQ(p.Factura->Fecha.value, TDateTime::FromParts(2026, 11, 30).value);
  EXPECT_EQ(p.Factura->Proveedor->PROVEEDOR_, "P01");

  // A key that does not exist gives 0 and leaves the object as it was, including the amount of 3
  // set beforehand and its new mark.
  TVencimientoCobro falta;
  falta.VENCIMIENTO_ = 99;
  falta.IMPORTE = 3;
  EXPECT_EQ(falta.Select(q), 0);
  EXPECT_EQ(falta.IMPORTE, 3);
  EXPECT_TRUE(falta.Nuevo);
}

TEST_F(VencimientoFacturaTest, AnAdvanceIsReadWithItsDocumentReferencesAndAdvancesAccount) {
  tdb.Exec(
      "INSERT INTO SALIDAALMACEN (TIPO_, SERIE_, NUMEROSALIDA_, CLIENTE_, FECHA) VALUES (9, 3, 41, 5, "
      "'2026-11-02');"
      "INSERT INTO ENTRADAALMACEN (TIPO_, SERIE_, NUMEROENTRADA_, PROVEEDOR_, FECHA) VALUES (10, 4, 42, 'P01', "
      "'2026-11-03');");
  TVtoAnticipoCobro anticipo;
  // The values are, in order, the assigned flag, type, series, number and party code. The
  // document's date, the party's name and the advances account are left for Select to fill.
  anticipo.Documento = {true, 9, 3, 41, "5"};
  anticipo.NUMERO = 1;
  anticipo.IMPORTE = 100;
  anticipo.CONCEPTO = "Anticipo Pedido 0003/0000041";
  anticipo.Insert(s);
  TVtoAnticipoPago anticipoPago;
  anticipoPago.Documento = {true, 10, 4, 42, "P01"};
  anticipoPago.IMPORTE = 70;
  anticipoPago.Insert(s);
  TVtoAnticipoPago huerfano;  // its supplier is not on file
  huerfano.Documento = {true, 10, 4, 42, "P99"};
  huerfano.Insert(s);

  TVtoAnticipoCobro leido;
  leido.VENCIMIENTO_ = anticipo.VENCIMIENTO_;
  EXPECT_EQ(leido.Select(q), 1);
  // With no reference stored, the advance still yields one row and its reference fields read as
  // zero.
  EXPECT_EQ(leido.TIPO_REF + leido.SERIE_REF + leido.NUMDOC_REF + leido.FACTURA_REF, 0);
  EXPECT_EQ(leido.IMPORTE_REF, 0);
  EXPECT_EQ(leido.IMPORTE, 100);
  ASSERT_TRUE(leido.Documento.Asignado);
  EXPECT_EQ(leido.Documento.Tipo, 9);
  EXPECT_EQ(leido.Documento.Serie, 3);
  EXPECT_EQ(leido.Documento.Numero, 41);
  EXPECT_EQ(leido.Documento.Parte, "5");
  EXPECT_EQ(leido.Documento.Fecha.value, TDateTime::FromParts(2026, 11, 2).value);
  EXPECT_EQ(leido.Documento.NombreParte, "Ana");
  EXPECT_EQ(leido.Documento.CuentaAnticipos, "438000005");
  EXPECT_EQ(leido.Cliente->CLIENTE_, 5);
  EXPECT_EQ(leido.Cliente->CTACONTABLE, "438000005") << "the advances account, in the accounting account";

  // Applied three times: one row per reference, the first fills the reference fields.
  for (int i = 1; i <= 3; ++i)
    Exec("INSERT INTO REFERENCIASVTO (VENCIMIENTO_, ES, TIPO_REF, SERIE_REF, NUMDOC_REF, FACTURA_REF, IMPORTE_REF) "
         "VALUES (" + std::to_string(anticipo.VENCIMIENTO_) + ", 'S', 10, 3, " + std::to_string(50 + i) +
         ", 0, " + std::to_string(10 * i) + ")");
  TVtoAnticipoCobro aplicado;
  aplicado.VENCIMIENTO_ = anticipo.VENCIMIENTO_;
  // The result counts joined rows, not advances: one advance with three references gives 3, so a
  // value above 1 does not mean several advances were found.
  EXPECT_EQ(aplicado.Select(q), 3);
  EXPECT_EQ(aplicado.TIPO_REF, 10);
  EXPECT_EQ(aplicado.SERIE_REF, 3);
  EXPECT_EQ(aplicado.NUMDOC_REF, 51);
  EXPECT_EQ(aplicado.IMPORTE_REF, 10);

  TVtoAnticipoPago pago;
  pago.VENCIMIENTO_ = anticipoPago.VENCIMIENTO_;
  EXPECT_EQ(pago.Select(q), 1);
  EXPECT_EQ(pago.Proveedor->PROVEEDOR_, "P01");
  EXPECT_EQ(pago.Proveedor->NOMBRE, "Lácteos");
  // The supplier side keeps the advances account in its own field and leaves CTACON empty, whereas
  // the customer side above delivers it in CTACONTABLE. Code that handles both kinds cannot read
  // the same field.
  EXPECT_EQ(pago.Proveedor->CTACONANTICIPOS, "407000001");
  EXPECT_TRUE(pago.Proveedor->CTACON.empty());
  EXPECT_EQ(pago.Documento.Numero, 42);
  EXPECT_EQ(pago.Documento.Fecha.value, TDateTime::FromParts(2026, 11, 3).value);
  EXPECT_EQ(pago.GetSaldo(q), 0);

  TVtoAnticipoPago sinProveedor;
  sinProveedor.VENCIMIENTO_ = huerfano.VENCIMIENTO_;
  // The advance is stored, yet it counts as not found because its supplier code P99 matches no
  // supplier row. The customer side below is more lenient.
  EXPECT_EQ(sinProveedor.Select(q), 0);

  // A customer advance stored without a document names no customer: it is read without one.
  TVtoAnticipoCobro sinDocumento;
  sinDocumento.IMPORTE = 15;
  sinDocumento.Insert(s);
  TVtoAnticipoCobro sinCliente;
  sinCliente.VENCIMIENTO_ = sinDocumento.VENCIMIENTO_;
  EXPECT_EQ(sinCliente.Select(q), 1);
  EXPECT_FALSE(sinCliente.Documento.Asignado);
  EXPECT_EQ(sinCliente.Cliente->CLIENTE_, 0);
  EXPECT_EQ(sinCliente.IMPORTE, 15);
}

}  // namespace
