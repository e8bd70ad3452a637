// What a sale sold, as every reader of its stored documents tells it: the documents a collection
// compares, the lines a device's copy may not raise, the line numbers a table never used, and
// where a table that left went. One table of cases for all of them, and random sequences of parts,
// bills, their payment and invoices checked against a small model after every step. The reader
// runs while a till's series is held, so it must reach the documents by their GUID and their
// lines by key, never by reading a line table whole, whatever the engine knows of the indexes (on
// a database filled after its indexes were made, it knows nothing).
#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/state.h>

#include <string>
#include <vector>

#include "platform/db/query.h"
#include "support/consultas.h"
#include "support/generado.h"
#include "support/test_database.h"
#include "tickets/vendido.h"
#include "tickets/vendido_prueba.h"

namespace {

using testing_support::Schema;
using testing_support::TestDatabase;

class Vendido : public ::testing::Test {
 protected:
  TestDatabase tdb{Schema::Working};
};

TEST_F(Vendido, TheDocumentsOfASaleAreReadByTheirGUIDAndKeyNeverByWholeLineTables) {
  // Two thousand tickets and two thousand invoices of six lines each, of other sales; then a sale
  // collected as a ticket (paid in cash) and an invoice. A line's set menu rows share its number:
  // only the line's own (the first) counts.
  tdb.Exec(
      "SET TERM ^ ;"
      "EXECUTE BLOCK AS DECLARE N INTEGER = 0; DECLARE K INTEGER; BEGIN WHILE (N < 2000) DO BEGIN"
      "  INSERT INTO TICKET (TICKET_, SERIE_, CAJA_, ID, IMPORTETOTAL) VALUES (:N, 1, 1, 'otra' || :N, 12);"
      "  INSERT INTO FACTURA (FACTURA_, SERIE_, CAJA_, ID, IMPORTETOTAL) VALUES (:N, 1, 1, 'otra' || :N, 12);"
      "  K = 0; WHILE (K < 6) DO BEGIN"
      "    INSERT INTO LINEAVENTA (TICKET_, SERIE_, CAJA_, NUM_LIN, NUM_LIN_ART, CANTIDAD, PRECIO)"
      "      VALUES (:N, 1, 1, :K, :K, 1, 2);"
      "    INSERT INTO LINEAFACTURA (FACTURA_, SERIE_, CAJA_, NUM_LIN, NUM_LIN_ART, CANTIDAD, PRECIO)"
      "      VALUES (:N, 1, 1, :K, :K, 1, 2);"
      "    K = K + 1; END"
      "  N = N + 1; END END^"
      "SET TERM ; ^"
      "INSERT INTO TICKET (TICKET_, SERIE_, CAJA_, ID, IMPORTETOTAL, CONTADO) VALUES (5000, 1, 1, 'mesa7', 4.2, 4.2);"
      "INSERT INTO LINEAVENTA (TICKET_, SERIE_, CAJA_, NUM_LIN, NUM_LIN_ART, CANTIDAD, PRECIO) VALUES (5000, 1, 1, 1, 1, 2, 1.5);"
      "INSERT INTO LINEAVENTA (TICKET_, SERIE_, CAJA_, NUM_LIN, NUM_LIN_ART, CANTIDAD, PRECIO) VALUES (5000, 1, 1, 2, 1, 1, 0);"
      "INSERT INTO LINEAVENTA (TICKET_, SERIE_, CAJA_, NUM_LIN, NUM_LIN_ART, CANTIDAD, PRECIO) VALUES (5000, 1, 1, 3, 2, 1, 1.2);"
      "INSERT INTO FACTURA (FACTURA_, SERIE_, CAJA_, ID, IMPORTETOTAL) VALUES (7000, 2, 1, 'mesa7', 9.9);"
      "INSERT INTO LINEAFACTURA (FACTURA_, SERIE_, CAJA_, NUM_LIN, NUM_LIN_ART, CANTIDAD, PRECIO) VALUES (7000, 2, 1, 1, 3, 1, 9.9);");

  const int64_t antes = testing_support::LecturasEnOrden(tdb.database());
  std::vector<venta::Documento> documentos;
  {
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    documentos = venta::LeerVendido(q, "mesa7").Documentos();
    tr.Commit();
  }
  // Past the monitoring tables' own rows, no table was read in order.
  EXPECT_LT(testing_support::LecturasEnOrden(tdb.database()) - antes, 100);

  ASSERT_EQ(documentos.size(), 2u);
  EXPECT_FALSE(documentos[0].factura);
  EXPECT_EQ(documentos[0].Nombre(), "el ticket 1/5000");
  EXPECT_EQ(documentos[0].total, 420);
  EXPECT_EQ(documentos[0].lineas,
            (std::vector<venta::Linea>{{1, "", 2000, 15000}, {2, "", 1000, 12000}}));
  EXPECT_EQ(documentos[1].Nombre(), "la factura 2/7000");
  EXPECT_EQ(documentos[1].lineas, (std::vector<venta::Linea>{{3, "", 1000, 99000}}));
}

// Each case of the sale's documents, and what each reader answers: while the table is parked (the
// collection's documents, the lines a copy may not raise, the first number never used), and once
// it was merged into another table (where it went, and the document it was collected as).
TEST(VendidoPuertas, EveryReaderTellsTheSaleFromTheTablesBillAlike) {
  using namespace vendido_prueba;
  for (const vendido_prueba::Caso& caso : Casos()) {
    SCOPED_TRACE(caso.nombre);
    TestDatabase tdb{Schema::Working};
    tdb.Exec(caso.filas);
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    const Respuestas r = Preguntar(q);
    EXPECT_EQ(r.documentos, caso.respuestas.documentos);
    EXPECT_EQ(r.pagadas, caso.respuestas.pagadas);
    EXPECT_EQ(r.siguiente, caso.respuestas.siguiente);
    EXPECT_EQ(ParaderoTrasAgrupar(q), caso.paradero);
    const std::string cobrado = venta::LeerVendido(q, kGUID).Cobrado();
    EXPECT_EQ(cobrado.empty() ? cobrado : "cobrado como " + cobrado, caso.cerrada);
  }
}

// A document of the sale as the model keeps it: a part (a final ticket a collection stored, paid,
// of nothing to pay when `gratis`), a bill (a final ticket a consolidation stored for the table,
// a sale once a collection pays it) or a till invoice.
struct DocModelo {
  bool factura = false;
  int numero = 0;
  std::vector<int> lineas;
  bool pagado = true;
  bool gratis = false;
};

struct ModeloVenta {
  std::vector<DocModelo> documentos;
  int cuenta = -1;  // the bill the parked table names (by its place in `documentos`), -1 none
  bool fuera = false;  // the table left: no parked row names a bill any more
  int tickets = 1, facturas = 1;  // the next numbers
  // The bill the table names while no collection has paid it.
  const DocModelo* CuentaPendiente() const {
    return cuenta >= 0 && !documentos[static_cast<size_t>(cuenta)].pagado ? &documentos[static_cast<size_t>(cuenta)]
                                                                          : nullptr;
  }
};

struct SistemaVenta {
  SistemaVenta() { tdb.Exec(vendido_prueba::Mesa(0)); }
  TestDatabase tdb{Schema::Working};
};

using OrdenVenta = rc::state::Command<ModeloVenta, SistemaVenta>;

// The line numbers 0 to 5 whose bit `mascara` sets: the table's four lines and two it deleted.
std::vector<int> LineasDeMascara(int mascara) {
  std::vector<int> lineas;
  for (int k = 0; k < 6; ++k)
    if (mascara & (1 << k)) lineas.push_back(k);
  return lineas;
}

// What every reader must answer of `m`: the sale is its parts, its invoices and its bills once
// paid, tickets before invoices, each kind in the order it was numbered.
void ComprobarVenta(const ModeloVenta& m, SistemaVenta& sis) {
  using namespace vendido_prueba;
  Respuestas esperadas;
  std::vector<const DocModelo*> venta;
  for (const bool factura : {false, true})
    for (const DocModelo& d : m.documentos)
      if (d.factura == factura && d.pagado) venta.push_back(&d);
  std::string lista;
  for (const DocModelo* d : venta) {
    esperadas.documentos.push_back((d->factura ? "la factura 2/" : "el ticket 1/") + std::to_string(d->numero));
    lista += (lista.empty() ? "" : ", ") + esperadas.documentos.back();
  }
  for (int k = 0; k < kLineasMesa; ++k) {
    bool vendida = false;
    for (const DocModelo* d : venta)
      for (const int l : d->lineas) vendida = vendida || l == k;
    if (vendida) esperadas.pagadas += std::to_string(k) + " ";
  }
  esperadas.siguiente = kLineasMesa;
  for (const DocModelo& d : m.documentos)
    for (const int l : d.lineas) esperadas.siguiente = std::max(esperadas.siguiente, l + 1);

  db::Transaction tr(sis.tdb.database());
  db::Query q(tr);
  const Respuestas r = Preguntar(q);
  RC_ASSERT(r.documentos == esperadas.documentos);
  RC_ASSERT(r.pagadas == esperadas.pagadas);
  RC_ASSERT(r.siguiente == esperadas.siguiente);
  RC_ASSERT(ParaderoTrasAgrupar(q) == (lista.empty() ? kOtroDispositivo : Cobrada(lista)));
  RC_ASSERT(venta::LeerVendido(q, kGUID).Cobrado() == (venta.empty() ? std::string() : esperadas.documentos.front()));
  tr.Rollback();
}

// A collection stores a part of the table: the lines of `mascara`, paid in cash (`pago` 0), of
// nothing to pay (1) or charged to a room without the amount noted (2).
struct CobrarParte : OrdenVenta {
  int mascara = *rc::gen::inRange(1, 64);
  int pago = *rc::gen::inRange(0, 3);
  void apply(ModeloVenta& m) const override {
    m.documentos.push_back({false, m.tickets++, LineasDeMascara(mascara), true, pago == 1});
  }
  void run(const ModeloVenta& m, SistemaVenta& sis) const override {
    const std::vector<int> lineas = LineasDeMascara(mascara);
    const double total = pago == 1 ? 0 : static_cast<double>(lineas.size());
    const std::string n = std::to_string(m.tickets);
    sis.tdb.Exec(vendido_prueba::Ticket(m.tickets, total, pago == 0 ? total : 0, lineas) +
                 (pago == 2 ? "UPDATE TICKET SET HABITACION_POSARIN = '102' WHERE TICKET_ = " + n + ";" : ""));
    ModeloVenta despues = m;
    apply(despues);
    ComprobarVenta(despues, sis);
  }
  void show(std::ostream& os) const override { os << "CobrarParte(" << mascara << ", pago " << pago << ")"; }
};

// A consolidation stores the table's bill, unpaid, and the parked table names it; while a bill
// of the table is unpaid, a consolidation updates that one instead (no new document).
struct Consolidar : OrdenVenta {
  bool gratis = *rc::gen::arbitrary<bool>();
  void checkPreconditions(const ModeloVenta& m) const override {
    const bool sinCuenta = !m.fuera && m.CuentaPendiente() == nullptr;
    RC_PRE(sinCuenta);
  }
  void apply(ModeloVenta& m) const override {
    m.cuenta = static_cast<int>(m.documentos.size());
    m.documentos.push_back({false, m.tickets++, {0, 1, 2, 3}, false, gratis});
  }
  void run(const ModeloVenta& m, SistemaVenta& sis) const override {
    sis.tdb.Exec(vendido_prueba::Ticket(m.tickets, gratis ? 0 : 4, 0, {0, 1, 2, 3}) +
                 "UPDATE TICKET_APARCADO SET TICKET_DEF = " + std::to_string(m.tickets) + ", SERIE_DEF = 1;");
    ModeloVenta despues = m;
    apply(despues);
    ComprobarVenta(despues, sis);
  }
  void show(std::ostream& os) const override { os << "Consolidar(" << (gratis ? "gratis)" : ")"); }
};

// A collection pays the table's bill with the lines of `mascara`: the bill becomes the part.
struct CobrarCuenta : OrdenVenta {
  int mascara = *rc::gen::inRange(1, 16);
  void checkPreconditions(const ModeloVenta& m) const override {
    const DocModelo* cuenta = m.CuentaPendiente();
    const bool pagable = !m.fuera && cuenta && !cuenta->gratis;
    RC_PRE(pagable);
  }
  void apply(ModeloVenta& m) const override {
    DocModelo& cuenta = m.documentos[static_cast<size_t>(m.cuenta)];
    cuenta.pagado = true;
    cuenta.lineas = LineasDeMascara(mascara);
  }
  void run(const ModeloVenta& m, SistemaVenta& sis) const override {
    const std::vector<int> lineas = LineasDeMascara(mascara);
    const std::string n = std::to_string(m.CuentaPendiente()->numero), total = std::to_string(lineas.size());
    std::string sql = "DELETE FROM LINEAVENTA WHERE TICKET_ = " + n + " AND SERIE_ = 1;"
                      "UPDATE TICKET SET IMPORTETOTAL = " + total + ", TARJETA = " + total + " WHERE TICKET_ = " + n +
                      " AND SERIE_ = 1;";
    int fila = 0;
    for (const int l : lineas)
      sql += "INSERT INTO LINEAVENTA (TICKET_, SERIE_, CAJA_, NUM_LIN, NUM_LIN_ART, ARTICULO_, CANTIDAD, PRECIO) "
             "VALUES (" + n + ", 1, 1, " + std::to_string(fila++) + ", " + std::to_string(l) + ", '" +
             vendido_prueba::Articulo(l) + "', 1, 1);";
    sis.tdb.Exec(sql);
    ModeloVenta despues = m;
    apply(despues);
    ComprobarVenta(despues, sis);
  }
  void show(std::ostream& os) const override { os << "CobrarCuenta(" << mascara << ")"; }
};

// An invoice takes the table's last units, the lines of `mascara`, while its bill is unpaid: the
// table leaves, and the collection marks the bill (venta::CuentaFacturada), which stays unpaid.
struct FacturarYSalir : OrdenVenta {
  int mascara = *rc::gen::inRange(1, 16);
  void checkPreconditions(const ModeloVenta& m) const override {
    const bool pendiente = !m.fuera && m.CuentaPendiente();
    RC_PRE(pendiente);
  }
  void apply(ModeloVenta& m) const override {
    m.documentos.push_back({true, m.facturas++, LineasDeMascara(mascara), true, false});
    m.cuenta = -1;
    m.fuera = true;
  }
  void run(const ModeloVenta& m, SistemaVenta& sis) const override {
    sis.tdb.Exec(vendido_prueba::Factura(m.facturas, LineasDeMascara(mascara)));
    {
      db::Transaction tr(sis.tdb.database());
      db::Query q(tr);
      venta::CuentaFacturada(q, m.CuentaPendiente()->numero, 1);
      q.SetSql("DELETE FROM TICKET_APARCADO");
      q.ExecSql();
      tr.Commit();
    }
    ModeloVenta despues = m;
    apply(despues);
    ComprobarVenta(despues, sis);
  }
  void show(std::ostream& os) const override { os << "FacturarYSalir(" << mascara << ")"; }
};

// A collection stores a till invoice of the lines of `mascara`.
struct Facturar : OrdenVenta {
  int mascara = *rc::gen::inRange(1, 64);
  void apply(ModeloVenta& m) const override {
    m.documentos.push_back({true, m.facturas++, LineasDeMascara(mascara), true, false});
  }
  void run(const ModeloVenta& m, SistemaVenta& sis) const override {
    sis.tdb.Exec(vendido_prueba::Factura(m.facturas, LineasDeMascara(mascara)));
    ModeloVenta despues = m;
    apply(despues);
    ComprobarVenta(despues, sis);
  }
  void show(std::ostream& os) const override { os << "Facturar(" << mascara << ")"; }
};

TEST(VendidoGenerado, PartsBillsTheirPaymentAndInvoicesAreToldAlikeByEveryReader) {
  testing_support::ComprobarGenerado(
      [] {
        SistemaVenta sis;
        rc::state::check(ModeloVenta{}, sis,
                         rc::state::gen::execOneOfWithArgs<CobrarParte, Consolidar, CobrarCuenta, Facturar,
                                                           FacturarYSalir>());
      },
      testing_support::ParametrosFijos(20, 20));
}

}  // namespace
