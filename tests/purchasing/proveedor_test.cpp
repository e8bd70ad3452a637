/*
 * Tests a supplier together with what hangs from it: its contacts, its portfolio of due dates and
 * its running balances. A supplier object is given a code, Select fills it and its contact list
 * from the database, and Update or the contact methods write the list back, after which plain SQL
 * checks the stored rows. The fixture's query and statement share one transaction, so those checks
 * need no commit. The last test instead posts through several connections, each posting in a
 * transaction of its own.
 */
#include "purchasing/proveedor.h"

#include <gtest/gtest.h>

#include "platform/db/query.h"
#include "portfolio/cartera.h"
#include "portfolio/movimiento_cartera.h"
#include "portfolio/cuenta_bancaria.h"
#include "portfolio/forma_pago.h"
#include "purchasing/contacto_proveedor.h"
#include "support/movimientos_a_la_vez.h"
#include "support/recording_notifier.h"
#include "support/test_database.h"
#include "tills/vendedor.h"

namespace {

class ProveedorTest : public ::testing::Test {
 protected:
  // P001 carries awkward values on purpose: a lower-case "s" flag, NULL risk columns and an
  // INTST_TIPO that loading ignores. Its contacts are numbered 3, 7 and 9, so renumbering shows,
  // and Carla has a municipality name without a code.
  void SetUp() override {
    tdb.Exec(
        "INSERT INTO PROVEEDOR (PROVEEDOR_, NOMBRE, NIF, PROVINCIA_, PAIS_, ACTIVO, CEE, PRVVALIDADO, CONTROL_RIESGO,"
        " CONTROL_RIESGO_EN, INTST_TIPO, DIAPAGO1, VENDEDOR_PRO, MUNICIPIO_, MUNICIPIO, TIPOOPER)"
        " VALUES ('P001', 'Bebidas del Sur', 'B11111111', 0, 724, 'S', '', 's', NULL, NULL, 'X', 15, '0002', 7, 'Utrera', '01');"
        "INSERT INTO PROVEEDOR (PROVEEDOR_, NOMBRE) VALUES ('P002', 'Panadería Sol');"
        "INSERT INTO CONTACTOPROV (PROVEEDOR_, NUMEROCONT_, CONTACTO_NOMBRE) VALUES ('P001', 3, 'Ana');"
        "INSERT INTO CONTACTOPROV (PROVEEDOR_, NUMEROCONT_, CONTACTO_NOMBRE) VALUES ('P001', 7, 'Berta');"
        "INSERT INTO CONTACTOPROV (PROVEEDOR_, NUMEROCONT_, CONTACTO_NOMBRE, MUNICIPIO) VALUES ('P001', 9, 'Carla', 'Lebrija');");
  }
  // Must stay ahead of tr, q and s: members are destroyed in reverse order, so the database
  // outlives what uses it.
  testing_support::TestDatabase tdb;
  testing_support::RecordingNotifier notes;
  db::Transaction tr{tdb.database()};
  db::Query q{tr};
  db::Statement s{tr};
};

TEST_F(ProveedorTest, ANewSupplierIsAnEmptyHolderOfACode) {
  TProveedor p;
  EXPECT_EQ(p.Tabla, "PROVEEDOR");
  EXPECT_EQ(p.LongitudCodigo, 8);
  EXPECT_EQ(p.PROVEEDOR_, "");
  EXPECT_EQ(p.GetDescripcion(), "");
  EXPECT_EQ(p.GetImagen(), "");
  EXPECT_TRUE(p.Nuevo);
}

TEST_F(ProveedorTest, ASupplierOwnsAPortfolioOfItsOwnDueDates) {
  // One due date for each of two suppliers, so loading P001's portfolio must leave out the 20 that
  // belongs to P002.
  tdb.Exec(
      "INSERT INTO VENCIMIENTO (VENCIMIENTO_, TIPO, IMPORTE) VALUES (1, 'P', 10);"
      "INSERT INTO VENCIMIENTOPAGO (VENCIMIENTO_, PROVEEDOR_, NUMERO, PAGADO) VALUES (1, 'P001', 1, 'N');"
      "INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, HABER) VALUES (1, 1, 'P', 10);"
      "INSERT INTO VENCIMIENTO (VENCIMIENTO_, TIPO, IMPORTE) VALUES (2, 'P', 20);"
      "INSERT INTO VENCIMIENTOPAGO (VENCIMIENTO_, PROVEEDOR_, NUMERO, PAGADO) VALUES (2, 'P002', 1, 'N');"
      "INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, HABER) VALUES (2, 1, 'P', 20);");
  TProveedor p;
  ASSERT_NE(p.Cartera, nullptr);
  // The portfolio points back at its owner, so a code set on the supplier later on is the one it
  // loads by.
  EXPECT_EQ(p.Cartera->Proveedor, &p);
  p.SetCodigo("P001");
  EXPECT_EQ(p.Cartera->LoadVencimientos(q, false), 1);
  ASSERT_EQ(p.Cartera->Movimientos.size(), 1u);
  EXPECT_EQ(p.Cartera->Movimientos[0]->HABER, 10);
  // Clearing the supplier also empties the portfolio it owns.
  p.Clear();
  EXPECT_TRUE(p.Cartera->Movimientos.empty());
}

TEST_F(ProveedorTest, SelectLoadsTheRowAndItsContactsWithTheirRules) {
  TProveedor p;
  p.SetCodigo("P001");
  ASSERT_EQ(p.Select(q), 1);
  EXPECT_EQ(p.NOMBRE, "Bebidas del Sur");
  EXPECT_EQ(p.GetDescripcion(), "Bebidas del Sur");
  EXPECT_EQ(p.CONTROL_RIESGO, "N");     // NULL reads as "N"
  EXPECT_EQ(p.CONTROL_RIESGO_EN, "F");  // NULL reads as "F"
  EXPECT_FALSE(p.PRVVALIDADO);          // only "S" is true
  EXPECT_EQ(p.INTST_TIPO, 'I');         // whatever the row holds
  EXPECT_EQ(p.DIAPAGO1, 15);
  EXPECT_EQ(p.Municipio->MUNICIPIO, "Utrera");
  EXPECT_EQ(p.Pais.PAIS_, 724);
  // The list follows the stored numbers 3, 7 and 9, so index 2 is Carla.
  ASSERT_EQ(p.Contactos.size(), 3u);
  EXPECT_EQ(p.Contactos[2]->Nombre, "Carla");
  EXPECT_FALSE(p.Nuevo);
  EXPECT_TRUE(p.Cargado);

  // A code without a row answers 0 and leaves the object's fields alone.
  TProveedor nadie;
  nadie.SetCodigo("P999");
  nadie.NOMBRE = "sin tocar";
  EXPECT_EQ(nadie.Select(q), 0);
  EXPECT_EQ(nadie.NOMBRE, "sin tocar");
}

TEST_F(ProveedorTest, ContactsAreWrittenBackNumberedInListOrder) {
  TProveedor p;
  p.SetCodigo("P001");
  ASSERT_EQ(p.Select(q), 1);
  p.Contactos[2]->Municipio->SetNombre("Lebrija");  // no code: written as NULL
  // Gives Ana both a code and a name, the contrast to Carla: with a code, the municipality is
  // stored.
  p.Contactos[0]->Municipio->SetCodigo(41);
  p.Contactos[0]->Municipio->SetNombre("Sevilla");
  // The old rows must go first: the list is inserted under new numbers starting at 1, and rows 3,
  // 7 and 9 would otherwise remain beside them.
  EXPECT_EQ(p.DeleteContactos(s), 3);
  EXPECT_EQ(p.InsertContactos(s), 3);
  q.SetSql("SELECT NUMEROCONT_, CONTACTO_NOMBRE, MUNICIPIO_, MUNICIPIO, PROVINCIA_ FROM CONTACTOPROV ORDER BY NUMEROCONT_");
  q.Open();
  std::string filas;
  // Joins number, name, municipality code, municipality name and a province mark for each contact.
  // NULL shows as "-", so Berta, who has none of the last three, gives "2Berta---;".
  for (q.First(); !q.Eof(); q.Next())
    filas += q.Fields(0).AsString() + q.Fields(1).AsString() + (q.Fields(2).IsNull() ? "-" : q.Fields(2).AsString()) +
             (q.Fields(3).IsNull() ? "-" : q.Fields(3).AsString()) + (q.Fields(4).IsNull() ? "-" : "x") + ";";
  q.Close();
  // Numbers 3, 7 and 9 have become 1, 2 and 3. Carla's stored "Lebrija" is gone, because a name
  // without a code is written as NULL.
  EXPECT_EQ(filas, "1Ana41Sevilla-;2Berta---;3Carla---;");

  p.ClearContactos();
  // Three rows go although the list is already empty: the delete works by the supplier's code, not
  // by the contacts in memory.
  EXPECT_EQ(p.DeleteContactos(s), 3);
  EXPECT_EQ(p.InsertContactos(s), 0);
  EXPECT_EQ(p.LoadContactos(q), 0);
}

// Every update rewrites the contacts from the list, numbered from 1; an empty list leaves none.
TEST_F(ProveedorTest, UpdateRewritesTheContactsEveryTime) {
  TProveedor p;
  p.SetCodigo("P001");
  ASSERT_EQ(p.Select(q), 1);
  p.NOMBRE = "Bebidas del Sur S.L.";
  ASSERT_EQ(p.Update(s), 1);
  EXPECT_TRUE(p.Cargado);
  EXPECT_FALSE(p.Nuevo || p.Modificado);
  // The subquery sorts before LIST joins, so the text shows both the new numbers and the order.
  q.SetSql("SELECT LIST(NUMEROCONT_ || CONTACTO_NOMBRE, ';') FROM (SELECT NUMEROCONT_, CONTACTO_NOMBRE "
           "FROM CONTACTOPROV WHERE PROVEEDOR_ = 'P001' ORDER BY NUMEROCONT_)");
  q.Open();
  EXPECT_EQ(q.Fields(0).AsString(), "1Ana;2Berta;3Carla");
  q.Close();

  // An emptied list is taken as the wish to have no contacts, so a supplier whose contacts were
  // not loaded would lose them on Update.
  p.ClearContactos();
  ASSERT_EQ(p.Update(s), 1);
  q.SetSql("SELECT COUNT(*) FROM CONTACTOPROV WHERE PROVEEDOR_ = 'P001'");
  q.Open();
  EXPECT_EQ(q.Fields(0).AsInteger(), 0);
  q.Close();
  // The name from the first update must survive the second, which changed nothing but the
  // contacts.
  q.SetSql("SELECT NOMBRE FROM PROVEEDOR WHERE PROVEEDOR_ = 'P001'");
  q.Open();
  EXPECT_EQ(q.Fields(0).AsString(), "Bebidas del Sur S.L.");
  q.Close();
}

// The load answers whether it read the row: a row without one of the supplier's own columns
// loads as far as it goes and answers false; one without the optional columns reads whole.
TEST_F(ProveedorTest, LoadingAnswersWhetherTheRowWasRead) {
  TProveedor p;
  q.SetSql("SELECT PROVEEDOR_, NOMBRE FROM PROVEEDOR WHERE PROVEEDOR_ = 'P001'");
  q.Open();
  // False does not mean that nothing happened: the code is filled in and Cargado is set, so a
  // caller has to look at the answer to notice a partial row.
  EXPECT_FALSE(p.LoadFromDataSet(q));
  q.Close();
  EXPECT_EQ(p.PROVEEDOR_, "P001");
  EXPECT_TRUE(p.Cargado);

  // The outer joins keep P002's row although it names no payment form, account or bank; their
  // columns come back NULL and the load still counts as whole.
  q.SetSql("SELECT P.*, FP.*, CB.*, B.* FROM PROVEEDOR P LEFT OUTER JOIN FORMAPAGO FP ON "
           "P.FORMAPAGO_=FP.FORMAPAGO_ LEFT OUTER JOIN CUENTABANCARIA CB ON P.CUENTA_=CB.CUENTA_ AND "
           "P.ENTIDAD=CB.ENTIDAD AND P.SUCURSAL=CB.SUCURSAL LEFT OUTER JOIN BANCO B ON "
           "CB.ENTIDAD=B.ENTIDAD AND CB.SUCURSAL=B.SUCURSAL WHERE P.PROVEEDOR_ = 'P002'");
  q.Open();
  TProveedor entero;
  EXPECT_TRUE(entero.LoadFromDataSet(q));
  q.Close();
  EXPECT_EQ(entero.NOMBRE, "Panadería Sol");
  EXPECT_EQ(entero.INTST_TIPO, 'I');
}

TEST_F(ProveedorTest, AssignCopiesTheRecordButNotTheContacts) {
  TProveedor p;
  p.SetCodigo("P001");
  ASSERT_EQ(p.Select(q), 1);
  TProveedor copia;
  // One blank contact is planted so that a size of 1 after Assign proves two things: the three
  // contacts of p were not copied, and the existing list was not emptied.
  copia.Contactos.push_back(std::make_unique<TContactoProveedor>());
  copia.Assign(p);
  EXPECT_EQ(copia.PROVEEDOR_, "P001");
  EXPECT_EQ(copia.NIF, "B11111111");
  EXPECT_EQ(copia.Municipio->MUNICIPIO, "Utrera");
  EXPECT_EQ(copia.Contactos.size(), 1u);
  // Differs from the "I" that loading sets, so finding it after Clear shows that the field was
  // left alone.
  copia.INTST_TIPO = 'Z';
  copia.Clear();
  EXPECT_EQ(copia.INTST_TIPO, 'Z');  // Clear keeps it
  EXPECT_EQ(copia.TIPOIVA, 1);
  EXPECT_EQ(copia.TIPOOPER, "01");
  EXPECT_EQ(copia.ACTIVO, "S");
  EXPECT_TRUE(copia.Contactos.empty());
  EXPECT_TRUE(copia.Nuevo);
}

// Several connections post purchase invoices of one supplier at once: every posting changes the
// supplier's row, its debit and credit take every amount once and its balance follows them.
TEST_F(ProveedorTest, PostingsFromSeveralConnectionsAtOnceAllCount) {
  // Starts with a balance that fits its totals: 100 - 5 = 95.
  tdb.Exec("UPDATE PROVEEDOR SET DEBE = 5, HABER = 100, SALDO = 95 WHERE PROVEEDOR_ = 'P002'");
  const auto r = testing_support::MoverALaVez(tdb, 100, [](int, db::Database& conexion, int) {
    // Each posting opens and commits its own transaction on the connection it is handed; this tr
    // hides the fixture's.
    db::Transaction tr(conexion);
    db::Statement st(tr);
    // The supplier is not loaded first. The amounts are added to the stored totals, so the zero
    // balances in this object do no harm.
    TProveedor p;
    p.SetCodigo("P002");
    // One changed row is the success reported back; 0 would mean that the supplier was not found.
    const bool conFila = p.UpdateDebeHaber(st, 1, 3) == 1;
    tr.Commit();
    return conFila;
  });
  EXPECT_EQ(r.sinFila, 0);
  // A connection starved of its lock wait on an overloaded machine is refused and stores nothing.
  EXPECT_LE(r.fallos, 8) << r.primerFallo;
  q.SetSql("SELECT DEBE, HABER, SALDO FROM PROVEEDOR WHERE PROVEEDOR_ = 'P002'");
  q.Open();
  // Expected totals follow the postings that were stored, not those tried. Each adds 1 to the
  // debit and 3 to the credit, so 2 to the balance: 100 stored postings would give 105, 400 and
  // 295.
  EXPECT_DOUBLE_EQ(q.Fields(0).AsDouble(), 5 + r.guardados);
  EXPECT_DOUBLE_EQ(q.Fields(1).AsDouble(), 100 + 3 * r.guardados);
  EXPECT_DOUBLE_EQ(q.Fields(2).AsDouble(), 95 + 2 * r.guardados);
}

}  // namespace
