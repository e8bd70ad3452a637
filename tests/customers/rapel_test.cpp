/*
 * Checks an agreement that rewards a customer for what they buy over a period: storing it with its
 * tiers, recounting it and reading it back. The usual path is that Vender or VentasDeMarzo stores
 * sales, Guardar inserts agreement 1, and Recalcular loads it into another object and calls
 * Calcular, which measures the sales, applies a tier and stores the result. The sales must be
 * there before the recount. These helpers commit their own transactions, so later steps read what
 * earlier ones stored. The last two tests use objects in memory only.
 */
#include "customers/rapel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/articulo_propio.h"
#include "catalogue/familia.h"
#include "catalogue/sub_familia.h"
#include "customers/cliente.h"
#include "platform/db/query.h"
#include "support/consultas.h"
#include "support/recording_notifier.h"
#include "support/test_database.h"

using testing_support::Contar;
using testing_support::RecordingNotifier;
using testing_support::TestDatabase;

namespace {

// A wine merchant's customer 7: wine (0.75 l a bottle) and water (1.5 l) of the drinks family,
// in their own subfamilies; customer 8 buys too but never counts for 7.
constexpr int kCliente = 7;
const TDateTime kInicio = TDateTime::FromParts(2026, 3, 1);
const TDateTime kFin = TDateTime::FromParts(2026, 3, 31);

// The kinds of sale the recount adds together; Vender writes each to its own pair of header and
// line tables.
enum class Documento { Albaran, Ticket, Factura };

// A tier as the cases write it: lower bound, upper bound, amount.
struct Tramo {
  // A measure m belongs to the tier when desde < m <= hasta, and a hasta of 0 means no upper
  // limit: in {5, 20, 2}, 5 is out and 20 is in. The cuantia is an amount per unit or per litre,
  // but a percentage when the agreement measures net or gross amounts.
  double desde, hasta, cuantia;
};

// Appends to the tiers r already has and sets no number on them; they are numbered by their
// position in the list when the agreement is stored.
void PonerTramos(TRapel& r, const std::vector<Tramo>& tramos) {
  for (const Tramo& t : tramos) {
    r.Tramos.push_back(std::make_unique<TRapelTramo>());
    r.Tramos.back()->SetUdsInicial(t.desde);
    r.Tramos.back()->SetUdsFinal(t.hasta);
    r.Tramos.back()->SetCuantia(t.cuantia);
  }
}

// A sale of a single line. The base and iva are totals of the line, not prices per unit: 4 bottles
// with base 10 and iva 2.1 add 10 to the net measure and 12.1 to the gross one.
struct Venta {
  Documento doc;
  int cliente;
  TDateTime dia;
  std::string articulo;
  double cantidad, base, iva;
};

// Each test gets its own database, notifier and document numbering. SetUp stores only customers,
// families and articles; sales and agreements are left to the tests.
class RapelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tdb.Exec(
        "INSERT INTO CLIENTE (CLIENTE_, NOMBRE) VALUES (7, 'Bodegas Ruiz');"
        "INSERT INTO CLIENTE (CLIENTE_, NOMBRE) VALUES (8, 'Casa Pepe');"
        "INSERT INTO FAMILIA (FAMILIA_, NOMBRE) VALUES ('BEB', 'Bebidas');"
        "INSERT INTO SUBFAMILIA (SUBFAMILIA_, FAMILIA_, NOMBRE) VALUES ('VIN', 'BEB', 'Vinos');"
        "INSERT INTO SUBFAMILIA (SUBFAMILIA_, FAMILIA_, NOMBRE) VALUES ('AGU', 'BEB', 'Aguas');"
        "INSERT INTO ARTICULO (ARTICULO_, NOMBRE, FAMILIA_, SUBFAMILIA_, LITROS) "
        "VALUES ('VINO', 'Tinto', 'BEB', 'VIN', 0.75);"
        "INSERT INTO ARTICULO (ARTICULO_, NOMBRE, FAMILIA_, SUBFAMILIA_, LITROS) "
        "VALUES ('AGUA', 'Agua', 'BEB', 'AGU', 1.5);");
  }

  // Stores one sale of one line in its document's tables, under a number of its own.
  void Vender(const Venta& v) {
    // One counter serves all kinds of document, so numbers do not repeat within a test. The header
    // and its line share n, which is what ties them together.
    const int n = ++numero_;
    db::Transaction tr(tdb.database());
    db::Statement s(tr);
    // Any article other than VINO is stored under the water subfamily, so a further article would
    // need its own choice here.
    const bool vino = v.articulo == "VINO";
    auto lineas = [&](const char* sql) {
      s.SetSql(sql);
      s.ParamByName("N").SetInteger(n);
      s.ParamByName("A").SetString(v.articulo);
      s.ParamByName("F").SetString("BEB");
      s.ParamByName("S").SetString(vino ? "VIN" : "AGU");
      s.ParamByName("C").SetDouble(v.cantidad);
      s.ParamByName("B").SetDouble(v.base);
      s.ParamByName("I").SetDouble(v.iva);
      s.ExecQuery();
    };
    // The customer and the date are stored only in the header; a line can be matched to them only
    // through its document's key.
    auto cabecera = [&](const char* sql) {
      s.SetSql(sql);
      s.ParamByName("N").SetInteger(n);
      s.ParamByName("CL").SetInteger(v.cliente);
      s.ParamByName("D").SetDateTime(v.dia);
      s.ExecQuery();
    };
    switch (v.doc) {
      case Documento::Albaran:
        // Delivery notes are the only documents here with a stock flag, and it is fixed at 'S',
        // the value that makes the sale count.
        cabecera("INSERT INTO SALIDAALMACEN (TIPO_, SERIE_, NUMEROSALIDA_, CLIENTE_, FECHA, STOCK) "
                 "VALUES (10, 1, :N, :CL, :D, 'S')");
        lineas("INSERT INTO LINEASALIDA (TIPO_, SERIE_, NUMERO_, NUM_LIN, ARTICULO_, FAMILIA_, "
               "SUBFAMILIA_, CANTIDAD, BASE, IMPORTEIVA) VALUES (10, 1, :N, 1, :A, :F, :S, :C, :B, :I)");
        break;
      case Documento::Ticket:
        cabecera("INSERT INTO TICKET (TICKET_, SERIE_, CAJA_, CLIENTE_, FECHA_APERTURA) "
                 "VALUES (:N, 1, 1, :CL, :D)");
        lineas("INSERT INTO LINEAVENTA (TICKET_, CAJA_, SERIE_, NUM_LIN, ARTICULO_, FAMILIA_, "
               "SUBFAMILIA_, CANTIDAD, BASE, CUANTIAIVA) VALUES (:N, 1, 1, 1, :A, :F, :S, :C, :B, :I)");
        break;
      case Documento::Factura:
        cabecera("INSERT INTO FACTURA (FACTURA_, SERIE_, CAJA_, CLIENTE_, FECHA_APERTURA) "
                 "VALUES (:N, 1, 1, :CL, :D)");
        lineas("INSERT INTO LINEAFACTURA (FACTURA_, CAJA_, SERIE_, NUM_LIN, ARTICULO_, FAMILIA_, "
               "SUBFAMILIA_, CANTIDAD, BASE, CUANTIAIVA) VALUES (:N, 1, 1, 1, :A, :F, :S, :C, :B, :I)");
        break;
    }
    tr.Commit();
  }

  // Customer 7's wine in March, in every kind of document, on the window's first and last days,
  // and sales that must not count: outside the window, another customer's, a note that did not
  // move stock. Units 10, litres 7.5, net 20, gross 24.2.
  void VentasDeMarzo() {
    // The first three sales count: units 4 + 3 + 3 = 10, litres 10 x 0.75 = 7.5, net 10 + 6 + 4 =
    // 20, and tax 2.1 + 1.26 + 0.84 = 4.2, which makes the gross 24.2. The others have 50 units
    // each, so a single one counted by mistake would push the measure far from the expected value.
    for (const Venta& v : std::vector<Venta>{
             {Documento::Albaran, kCliente, kInicio, "VINO", 4, 10, 2.1},
             {Documento::Ticket, kCliente, TDateTime::FromParts(2026, 3, 15), "VINO", 3, 6, 1.26},
             {Documento::Factura, kCliente, kFin, "VINO", 3, 4, 0.84},
             {Documento::Ticket, kCliente, TDateTime::FromParts(2026, 2, 28), "VINO", 50, 50, 5},
             {Documento::Factura, kCliente, TDateTime::FromParts(2026, 4, 1), "VINO", 50, 50, 5},
             {Documento::Albaran, 8, kInicio, "VINO", 50, 50, 5},
         })
      Vender(v);
    // Written directly because Vender always stores 'S'. Series 2 keeps its number 1 apart from
    // the numbers Vender gives out in series 1.
    tdb.Exec("INSERT INTO SALIDAALMACEN (TIPO_, SERIE_, NUMEROSALIDA_, CLIENTE_, FECHA, STOCK) "
             "VALUES (10, 2, 1, 7, '2026-03-10', 'N');"
             "INSERT INTO LINEASALIDA (TIPO_, SERIE_, NUMERO_, NUM_LIN, ARTICULO_, CANTIDAD, BASE) "
             "VALUES (10, 2, 1, 1, 'VINO', 50, 50);");
  }

  // An agreement of customer 7 over March on wine, stored with its tiers.
  void Guardar(TRapel& r, int tipo, const std::vector<Tramo>& tramos = {}) {
    // Fills in only what the tests have in common. Figures, scope and payment data that the caller
    // set beforehand are stored as they are.
    r.SetCodigo(1);
    r.NOMBRE = "Vino marzo";
    r.Cliente = std::make_unique<TCliente>();
    r.Cliente->SetCodigo(kCliente);
    r.FECHAINI = kInicio;
    r.FECHAFIN = kFin;
    r.TIPO_RAPEL = tipo;
    // Wine is just the fallback; a scope prepared by the caller is left untouched.
    if (!r.Articulo && !r.Familia && !r.SubFamilia) {
      r.Articulo = std::make_unique<TArticuloPropio>();
      r.Articulo->articulo->SetCodigo("VINO");
    }
    PonerTramos(r, tramos);
    db::Transaction tr(tdb.database());
    db::Statement s(tr);
    // A failed ASSERT_EQ leaves this function before the commit, but the calling test goes on.
    ASSERT_EQ(r.Insert(s), 1);
    tr.Commit();
  }

  // Loads agreement 1 and recounts it in one transaction; what Calcular answered.
  bool Recalcular(TRapel& r) {
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    r.SetCodigo(1);
    // The ASSERT macros need a function that returns void, so this one uses EXPECT. Select has to
    // come before Calcular because a recount without a loaded customer fails.
    EXPECT_EQ(r.Select(q), 1);
    const bool ok = r.Calcular(q);
    tr.Commit();
    return ok;
  }

  TestDatabase tdb;
  // Gathers the notifications raised during the test. The tests look only at how many there are:
  // none after a successful recount, one for each failed one.
  RecordingNotifier notes;

 private:
  int numero_ = 0;
};


// The whole measure is paid at the rate of one tier, not split among them: 10 units over {0, 5, 1}
// and {5, 20, 2} generate 10 x 2 = 20, not 5 x 1 + 5 x 2 = 15. Litres work the same way, 7.5 x 2 =
// 15, while net and gross take a percentage, 24.2 x 10 / 100 = 2.42.
TEST_F(RapelTest, RecountTakesTheTierTheWholeMeasureFallsInto) {
  VentasDeMarzo();
  struct Caso {
    const char* regla;
    int tipo;
    std::vector<Tramo> tramos;
    double medida, generado;
  } casos[] = {
      {"units, inside a tier", TRapel::Unidades, {{0, 5, 1}, {5, 20, 2}}, 10, 20},
      {"units equal to a lower bound fall outside it", TRapel::Unidades,
       {{10, 20, 9}, {0, 10, 1}}, 10, 10},
      {"units equal to an upper bound fall inside it", TRapel::Unidades,
       {{0, 10, 1}, {10, 0, 9}}, 10, 10},
      {"an upper bound 0 has no limit", TRapel::Unidades, {{5, 0, 3}}, 10, 30},
      {"overlapping tiers: the first wins", TRapel::Unidades, {{0, 50, 1}, {5, 0, 3}}, 10, 10},
      {"no tier holds the measure", TRapel::Unidades, {{20, 30, 1}}, 10, 0},
      {"no tiers at all", TRapel::Unidades, {}, 10, 0},
      {"litres", TRapel::Litros, {{7, 8, 2}}, 7.5, 15},
      {"litres below the tier", TRapel::Litros, {{8, 0, 2}}, 7.5, 0},
      {"net amount, a percentage", TRapel::Neto, {{19, 20, 5}}, 20, 1},
      {"net amount past the tier", TRapel::Neto, {{10, 19, 5}}, 20, 0},
      {"gross amount, a percentage", TRapel::Bruto, {{24, 25, 10}}, 24.2, 2.42},
      {"gross amount below the tier", TRapel::Bruto, {{25, 0, 10}}, 24.2, 0},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.regla);
    // Each case stores agreement 1 again, so the previous one has to go first, its tiers before
    // the agreement itself.
    tdb.Exec("DELETE FROM RAPEL_TRAMO; DELETE FROM RAPEL;");
    TRapel nuevo;
    Guardar(nuevo, caso.tipo, caso.tramos);
    TRapel r;
    ASSERT_TRUE(Recalcular(r));
    EXPECT_DOUBLE_EQ(r.CANTIDAD_VENDIDA, caso.medida);
    EXPECT_NEAR(r.IMPORTE_GENERADO, caso.generado, 1e-9);
    // Stored with the agreement, the tiers kept.
    TRapel leido;
    // A third object reads the agreement again, so these figures come from the database and not
    // from what Calcular left in r.
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    leido.SetCodigo(1);
    ASSERT_EQ(leido.Select(q), 1);
    EXPECT_DOUBLE_EQ(leido.CANTIDAD_VENDIDA, caso.medida);
    EXPECT_NEAR(leido.IMPORTE_GENERADO, caso.generado, 1e-9);
    EXPECT_EQ(leido.Tramos.size(), caso.tramos.size());
    tr.Commit();
  }
  // A measure that no tier holds is an ordinary result of 0, not a failure, so it raises no
  // notification either.
  EXPECT_TRUE(notes.texts().empty());
}

// The earlier figures 3 and 9 tell the two outcomes apart: the amount is reset to 0, while the
// measure stays at 3 instead of becoming the 10 units sold. Calcular still answers true.
TEST_F(RapelTest, AKindOutsideTheFourGeneratesNothingAndKeepsTheMeasure) {
  VentasDeMarzo();
  TRapel nuevo;
  nuevo.SetCantidadVendida(3);
  nuevo.SetImporteGenerado(9);
  Guardar(nuevo, 5, {{0, 0, 1}});
  TRapel r;
  ASSERT_TRUE(Recalcular(r));
  EXPECT_EQ(r.IMPORTE_GENERADO, 0);
  EXPECT_EQ(r.CANTIDAD_VENDIDA, 3);
}

// Scopes are not combined; the first one present decides. With family BEB and subfamily AGU the
// measure is 16, all the drinks, where applying both would give only the 6 units of water.
TEST_F(RapelTest, ScopeIsTheArticleElseTheFamilyElseTheSubfamily) {
  // Wine 10 units in March (above); water 6 units in a ticket.
  VentasDeMarzo();
  Vender({Documento::Ticket, kCliente, TDateTime::FromParts(2026, 3, 20), "AGUA", 6, 3, 0.3});
  struct Caso {
    const char* regla;
    const char* articulo;
    const char* familia;
    const char* subfamilia;
    double unidades;
  } casos[] = {
      {"article", "AGUA", nullptr, nullptr, 6},
      {"article before family", "AGUA", "BEB", nullptr, 6},
      {"family", nullptr, "BEB", nullptr, 16},
      {"family before subfamily", nullptr, "BEB", "AGU", 16},
      {"subfamily", nullptr, nullptr, "VIN", 10},
      {"no scope: everything the customer bought", nullptr, nullptr, nullptr, 16},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.regla);
    tdb.Exec("DELETE FROM RAPEL_TRAMO; DELETE FROM RAPEL;");
    TRapel nuevo;
    if (caso.articulo) {
      nuevo.Articulo = std::make_unique<TArticuloPropio>();
      nuevo.Articulo->articulo->SetCodigo(caso.articulo);
    }
    if (caso.familia) {
      nuevo.Familia = std::make_unique<TFamilia>();
      nuevo.Familia->SetCodigo(caso.familia);
    }
    if (caso.subfamilia) {
      nuevo.SubFamilia = std::make_unique<TSubFamilia>();
      nuevo.SubFamilia->SetCodigo(caso.subfamilia);
    }
    const bool sinAlcance = !caso.articulo && !caso.familia && !caso.subfamilia;
    Guardar(nuevo, TRapel::Unidades, {{0, 0, 1}});
    // Guardar falls back to wine when no scope is given, so the stored column is emptied
    // afterwards to get an agreement that covers every article.
    if (sinAlcance) tdb.Exec("UPDATE RAPEL SET ARTICULO_ = NULL;");
    TRapel r;
    ASSERT_TRUE(Recalcular(r));
    EXPECT_DOUBLE_EQ(r.CANTIDAD_VENDIDA, caso.unidades);
  }
}

// Returns are lines with negative quantity and amounts. Here 4 - 4 = 0 units, counted across a
// ticket and an invoice, and the amount is 0 even though the tier has no upper limit.
TEST_F(RapelTest, ReturnsThatCancelTheSalesGenerateNothing) {
  Vender({Documento::Ticket, kCliente, kInicio, "VINO", 4, 8, 0.8});
  Vender({Documento::Factura, kCliente, kFin, "VINO", -4, -8, -0.8});
  TRapel nuevo;
  Guardar(nuevo, TRapel::Unidades, {{0, 0, 5}});
  TRapel r;
  ASSERT_TRUE(Recalcular(r));
  EXPECT_EQ(r.CANTIDAD_VENDIDA, 0);
  EXPECT_EQ(r.IMPORTE_GENERADO, 0);
}

// The figures 4 and 2 are stored first because a successful recount would replace both with 10: 10
// units at 1 each.
TEST_F(RapelTest, AFailedRecountIsReportedAndLeavesTheStoredFigures) {
  VentasDeMarzo();
  TRapel nuevo;
  nuevo.SetImporteGenerado(4);
  nuevo.SetCantidadVendida(2);
  Guardar(nuevo, TRapel::Unidades, {{0, 0, 1}});
  {
    SCOPED_TRACE("the agreement cannot be written back");
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    TRapel r;
    r.SetCodigo(1);
    ASSERT_EQ(r.Select(q), 1);
    // Set after loading, so the agreement is otherwise complete and it is the writing back that
    // fails. The object must then show its earlier figures again, not the new ones.
    r.NOMBRE = std::string(300, 'x');  // too long for the row
    EXPECT_FALSE(r.Calcular(q));
    EXPECT_EQ(r.IMPORTE_GENERADO, 4);
    EXPECT_EQ(r.CANTIDAD_VENDIDA, 2);
    // Read in the same transaction, after the failure: the row keeps its figure and its tier,
    // although an update replaces the stored tiers.
    EXPECT_EQ(Contar(tr, "SELECT CANTIDAD_VENDIDA FROM RAPEL"), 2);
    EXPECT_EQ(Contar(tr, "SELECT COUNT(*) FROM RAPEL_TRAMO"), 1);
  }
  EXPECT_EQ(notes.texts().size(), 1u);
  {
    SCOPED_TRACE("an agreement without a customer");
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    TRapel r;
    r.SetCodigo(1);
    // Without a Select the object has no customer. The kind is set by hand so that the recount
    // asks for one of the known measures.
    r.TIPO_RAPEL = TRapel::Unidades;
    EXPECT_FALSE(r.Calcular(q));
    EXPECT_EQ(Contar(tr, "SELECT IMPORTE_GENERADO FROM RAPEL"), 4);
  }
  // Notifications accumulate over the test, so 2 means one for each block.
  EXPECT_EQ(notes.texts().size(), 2u);
}

TEST_F(RapelTest, StoredWithCustomerScopeAndTiersAndReadBack) {
  TRapel nuevo;
  nuevo.PERIODICIDAD = "Mensual";
  nuevo.IMPORTE_PAGADO = 12.5;
  nuevo.REFERENCIA_PAGO = "Transf. 44";
  nuevo.CERRADO = true;
  Guardar(nuevo, TRapel::Neto, {{10.7, 20.2, 1.5}, {-3.9, 0, 2}});
  // Insert leaves all three state flags off, while a successful Select turns Cargado on.
  EXPECT_FALSE(nuevo.Nuevo || nuevo.Modificado || nuevo.Cargado);

  db::Transaction tr(tdb.database());
  db::Query q(tr);
  TRapel r;
  r.SetCodigo(1);
  ASSERT_EQ(r.Select(q), 1);
  EXPECT_EQ(r.NOMBRE, "Vino marzo");
  EXPECT_EQ(r.GetDescripcion(), "Vino marzo");
  EXPECT_EQ(r.PERIODICIDAD, "Mensual");
  EXPECT_EQ(r.FECHAINI.value, kInicio.value);
  EXPECT_EQ(r.FECHAFIN.value, kFin.value);
  EXPECT_TRUE(r.CERRADO);
  EXPECT_EQ(r.REFERENCIA_PAGO, "Transf. 44");
  ASSERT_TRUE(r.Cliente);
  EXPECT_EQ(r.Cliente->NOMBRE, "Bodegas Ruiz");  // the customer's own row was loaded
  ASSERT_TRUE(r.Articulo);
  EXPECT_EQ(r.Articulo->articulo->nombre, "Tinto");
  EXPECT_FALSE(r.Familia);
  EXPECT_FALSE(r.SubFamilia);
  EXPECT_TRUE(r.Cargado);
  EXPECT_FALSE(r.Nuevo || r.Modificado);
  // Bounds lose their fraction toward zero; tiers come in their order, numbered from 1.
  ASSERT_EQ(r.Tramos.size(), 2u);
  EXPECT_EQ(r.Tramos[0]->TRAMO_, 1);
  EXPECT_EQ(r.Tramos[0]->UDS_INICIAL, 10);
  EXPECT_EQ(r.Tramos[0]->UDS_FINAL, 20);
  EXPECT_EQ(r.Tramos[0]->CUANTIA, 1.5);
  EXPECT_EQ(r.Tramos[1]->TRAMO_, 2);
  // The fraction is cut off, not rounded down: -3.9 becomes -3, where rounding down would give -4.
  EXPECT_EQ(r.Tramos[1]->UDS_INICIAL, -3);

  // An update replaces the stored tiers by the list, renumbered.
  r.Tramos.erase(r.Tramos.begin());
  PonerTramos(r, {{100, 0, 7}});
  // Works in the same transaction as the counts below, so they see the update and the delete
  // without a commit.
  db::Statement s(tr);
  EXPECT_EQ(r.Update(s), 1);
  EXPECT_EQ(Contar(tr, "SELECT COUNT(*) FROM RAPEL_TRAMO"), 2);
  EXPECT_EQ(Contar(tr, "SELECT UDS_INICIAL FROM RAPEL_TRAMO WHERE TRAMO_ = 2"), 100);
  EXPECT_EQ(Contar(tr, "SELECT UDS_INICIAL FROM RAPEL_TRAMO WHERE TRAMO_ = 1"), -3);

  // Delete takes the tiers with the agreement.
  EXPECT_EQ(r.Delete(s), 1);
  EXPECT_EQ(Contar(tr, "SELECT COUNT(*) FROM RAPEL_TRAMO"), 0);
  EXPECT_EQ(Contar(tr, "SELECT COUNT(*) FROM RAPEL"), 0);
}

// After a successful Select, Cliente exists even when the column is NULL, with code 0, whereas
// each scope pointer stays null when its column is. A caller has to test the scopes before using
// them.
TEST_F(RapelTest, ARowWithoutCustomerOrScopeLoadsACustomerOfCodeZeroAndNoScope) {
  tdb.Exec("INSERT INTO RAPEL (RAPEL_, NOMBRE, TIPO_RAPEL) VALUES (3, 'Todo', 1);"
           "INSERT INTO RAPEL (RAPEL_, NOMBRE, SUBFAMILIA_, FAMILIA_) VALUES (4, 'Aguas', 'AGU', 'BEB');");
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  TRapel r;
  r.SetCodigo(3);
  ASSERT_EQ(r.Select(q), 1);
  ASSERT_TRUE(r.Cliente);
  EXPECT_EQ(r.Cliente->CLIENTE_, 0);
  EXPECT_FALSE(r.Articulo || r.Familia || r.SubFamilia);
  EXPECT_TRUE(r.Tramos.empty());

  // Reuses r, so loading row 4 has to replace what row 3 left. The family can be reached directly
  // and through the subfamily.
  r.SetCodigo(4);
  ASSERT_EQ(r.Select(q), 1);
  ASSERT_TRUE(r.SubFamilia && r.Familia);
  EXPECT_EQ(r.SubFamilia->NOMBRE, "Aguas");
  ASSERT_TRUE(r.SubFamilia->Familia);
  EXPECT_EQ(r.SubFamilia->Familia->FAMILIA_, "BEB");
  EXPECT_EQ(r.Familia->NOMBRE, "Bebidas");

  // A code that is not stored loads nothing and leaves the agreement as it was.
  r.SetCodigo(99);
  EXPECT_EQ(r.Select(q), 0);
  EXPECT_EQ(r.NOMBRE, "Aguas");
  // The object now pairs code 99 with the data of agreement 4, so the answer of Select must be
  // checked before the object is used.
  EXPECT_EQ(r.RAPEL_, 99);
}

// The demo's wine merchant buys wines under a net-amount agreement of two tiers.
TEST(Rapel, TheDemoWineMerchantsAgreementLoads) {
  // Does without the fixture, so its customers and articles are not mixed with those of the demo
  // scripts.
  TestDatabase tdb;
  tdb.Exec(testing_support::SchemaFile("demo/working_clientes.sql"));
  tdb.Exec(testing_support::SchemaFile("demo/working_rapeles.sql"));
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  TRapel r;
  r.SetCodigo(1);
  ASSERT_EQ(r.Select(q), 1);
  EXPECT_EQ(r.Cliente->NOMBRE, "Vinos del Duero S.L.");
  ASSERT_TRUE(r.SubFamilia);
  EXPECT_EQ(r.SubFamilia->SUBFAMILIA_, "VINO");
  EXPECT_EQ(r.TIPO_RAPEL, TRapel::Neto);
  EXPECT_EQ(r.Tramos.size(), 2u);
  // This is the rate of the tier and not the money generated: for a net agreement 4 is a
  // percentage, so 1500 would generate 60.
  EXPECT_EQ(r.GetCuantiaTramo(1500), 4);
}

// Clear does not bring back the state of a new agreement. A new one has zero dates and no tiers; a
// cleared one has a period from 1899 to 2999 and a single tier, already numbered 1.
TEST(Rapel, ANewAgreementHasNoTiersAndAClearedOneHasOneOfZeros) {
  TRapel r;
  EXPECT_TRUE(r.Tramos.empty());
  EXPECT_TRUE(r.FECHAINI.IsZero());
  EXPECT_TRUE(r.FECHAFIN.IsZero());
  EXPECT_FALSE(r.Cliente);
  r.Cliente = std::make_unique<TCliente>();
  r.Clear();
  EXPECT_FALSE(r.Cliente);
  ASSERT_EQ(r.Tramos.size(), 1u);
  EXPECT_EQ(r.Tramos[0]->TRAMO_, 1);
  EXPECT_EQ(r.Tramos[0]->UDS_INICIAL + r.Tramos[0]->UDS_FINAL + r.Tramos[0]->CUANTIA, 0);
  EXPECT_EQ(r.FECHAINI.value, TDateTime::FromParts(1899, 1, 1).value);
  EXPECT_EQ(r.FECHAFIN.value, TDateTime::FromParts(2999, 1, 1).value);
}

// The tier is found with the stored 15, which lies in {10, 0, 2}; the line's 4 units would lie in
// {0, 10, 1}. The rate 2 is then applied to the line alone: units 4 x 2 = 8, litres 4 x 0.75 x 2 =
// 6, net 20 x 2 / 100 = 0.4, gross 24.2 x 2 / 100 = 0.484. Kinds 0 and 9 give 0.
TEST(Rapel, WhatOneLineGeneratesAtTheStoredMeasuresTier) {
  // quantity 4, article litres 0.75, base 20, VAT 4.2; the stored measure 15 is in the second
  // tier (amount 2), whatever the line's own quantity.
  struct Caso {
    int tipo;
    double importe;
  } casos[] = {{TRapel::Unidades, 8}, {TRapel::Litros, 6}, {TRapel::Neto, 0.4},
               {TRapel::Bruto, 0.484}, {0, 0}, {9, 0}};
  for (const Caso& caso : casos) {
    TRapel r;
    r.TIPO_RAPEL = caso.tipo;
    r.SetCantidadVendida(15);
    PonerTramos(r, {{0, 10, 1}, {10, 0, 2}});
    EXPECT_NEAR(r.GetImporteLinea(4, 0.75, 20, 4.2), caso.importe, 1e-12) << caso.tipo;
  }
}

}  // namespace
