/*
 * Exercises a prospect row through its life: loading, inserting, updating, deleting and being
 * promoted to a supplier. Each test gets its own database and works mostly in the one transaction
 * of the fixture, so what the statement writes is read back by the query and by Fila before a
 * commit. The promotion tests call TraspasarAProveedor and then compare three things: the supplier
 * object it filled, the rows in both tables and the messages the notifier recorded. The last test
 * adds a second connection, where the order of commits and rollbacks decides what each side sees.
 */
#include "purchasing/posible_proveedor.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/excepciones.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "purchasing/proveedor.h"
#include "support/consultas.h"
#include "support/recording_notifier.h"
#include "support/test_database.h"
#include "tills/vendedor.h"

namespace {

// Compared with the recorded messages character for character, so counting its copies tells how
// many times a code was asked for.
constexpr char kPreguntaCodigo[] =
    "El código del posible proveedor ya existe en la tabla proveedores. Introduzca un código válido:";

class PosibleProveedorTest : public ::testing::Test {
 protected:
  // LUNA has no supplier and a free code. The prospect P001 shares its code with an existing
  // supplier, so promoting it collides. YAES already points at supplier P001.
  void SetUp() override {
    tdb.Exec(
        "INSERT INTO PROVEEDOR (PROVEEDOR_, NOMBRE) VALUES ('P001', 'Bebidas del Sur');"
        "INSERT INTO POSIBLEPROVEEDOR (POSIBLEPROVEEDOR_, NOMBRE, NIF, PROVINCIA, PAIS, PROVINCIA_, PAIS_,"
        " VENDEDOR_PRO, FECHAALTA) VALUES ('LUNA', 'Aceites Luna', 'B22222222', 'Jaén', 'España', 23, 724,"
        " '0003', '2024-05-06');"
        "INSERT INTO POSIBLEPROVEEDOR (POSIBLEPROVEEDOR_, NOMBRE) VALUES ('P001', 'Panadería Sol');"
        "INSERT INTO POSIBLEPROVEEDOR (POSIBLEPROVEEDOR_, NOMBRE, PROVEEDOR_) VALUES ('YAES', 'Quesos', 'P001');");
  }

  // Reads through tr, so it sees what s has written without a commit. Each value is followed by
  // ";" and NULL shows as "-", so a lone NULL gives "-;".
  std::string Fila(const std::string& sql) { return testing_support::FilaTexto(tr, sql); }
  // The inner ORDER BY fixes the order of the joined codes; the list is a single column, hence one
  // closing ";" as in "LUNA,P001;".
  std::string Proveedores() {
    return Fila("SELECT LIST(PROVEEDOR_, ',') FROM (SELECT PROVEEDOR_ FROM PROVEEDOR ORDER BY PROVEEDOR_)");
  }

  // Declared before the transaction, and the transaction before q and s: members are destroyed in
  // reverse order, so the database goes last.
  testing_support::TestDatabase tdb;
  testing_support::RecordingNotifier notes;
  db::Transaction tr{tdb.database()};
  db::Query q{tr};
  db::Statement s{tr};
};

TEST_F(PosibleProveedorTest, SelectLoadsTheRowWithTheSupplierItBecame) {
  TPosibleProveedor p;
  EXPECT_EQ(p.Tabla, "POSIBLEPROVEEDOR");
  EXPECT_EQ(p.NombreEntidad, "Posible Proveedor");
  EXPECT_EQ(p.CodigoEntidad, "POSPRV");
  EXPECT_EQ(p.LongitudCodigo, 8);
  p.SetCodigo("LUNA");
  ASSERT_EQ(p.Select(q), 1);
  EXPECT_EQ(p.GetDescripcion(), "Aceites Luna");
  EXPECT_EQ(p.PROVINCIA, "Jaén");
  EXPECT_EQ(p.Provincia.PROVINCIA_, 23);
  EXPECT_EQ(p.Provincia.GetPais().PAIS_, 724);
  EXPECT_EQ(p.Vendedor->GetKey().ToString(), "0003");
  EXPECT_EQ(p.FECHAALTA.FormatDate(), "06/05/2024");
  // The row holds NULL here, which reads as an empty code.
  EXPECT_EQ(p.Proveedor->PROVEEDOR_, "");
  EXPECT_TRUE(p.Cargado);
  EXPECT_FALSE(p.Nuevo || p.Modificado);
  EXPECT_TRUE(p.Exists(q));

  // A row without a supplier leaves the one loaded before, unless Select clears it first.
  TPosibleProveedor otro;
  otro.SetCodigo("YAES");
  ASSERT_EQ(otro.Select(q), 1);
  EXPECT_EQ(otro.Proveedor->PROVEEDOR_, "P001");
  q.SetSql("SELECT * FROM POSIBLEPROVEEDOR WHERE POSIBLEPROVEEDOR_ = 'LUNA'");
  q.Open();
  // Loads straight from the open row, bypassing the clearing that Select does first; LUNA's NULL
  // supplier therefore leaves P001 in place.
  otro.LoadFromDataSet(q);
  q.Close();
  EXPECT_EQ(otro.Proveedor->PROVEEDOR_, "P001");
  otro.SetCodigo("LUNA");
  ASSERT_EQ(otro.Select(q), 1);
  EXPECT_EQ(otro.Proveedor->PROVEEDOR_, "");

  // Without a matching row Select answers 0 and leaves the fields as they were.
  TPosibleProveedor nadie;
  nadie.SetCodigo("NADIE");
  nadie.NOMBRE = "sin tocar";
  EXPECT_EQ(nadie.Select(q), 0);
  EXPECT_EQ(nadie.NOMBRE, "sin tocar");
  EXPECT_FALSE(nadie.Exists(q));
  // Raised by hand so that finding it false below shows that Delete resets the flags even when it
  // removes no row.
  nadie.SetCargado(true);
  EXPECT_EQ(nadie.Delete(s), 0);
  EXPECT_FALSE(nadie.Nuevo || nadie.Modificado || nadie.Cargado);
  EXPECT_TRUE(notes.texts().empty());
}

// Insert stamps the date and stores NULL for what names nothing; Update keeps the date held.
TEST_F(PosibleProveedorTest, InsertAndUpdateWriteTheRowByItsRules) {
  const char* columnas =
      "SELECT VENDEDOR_PRO, PROVEEDOR_, PROVINCIA_, PAIS_, PROVINCIA, CAST(FECHAALTA AS DATE) FROM POSIBLEPROVEEDOR "
      "WHERE POSIBLEPROVEEDOR_ = ";
  // An empty seller key and "0" both count as no seller and end as NULL; the rows get the codes N
  // and N0.
  for (const char* vendedor : {"", "0"}) {
    TPosibleProveedor p;
    p.Clear();
    p.SetCodigo(std::string("N") + vendedor);
    p.Vendedor->SetKey(Variant(vendedor));
    p.Pais.SetCodigo(0);
    p.PROVINCIA = "Cádiz";
    // A day long past, so finding today's date afterwards proves that Insert replaced it.
    p.SetFechaAlta(TDateTime(1000.0));
    ASSERT_EQ(p.Insert(s), 1);
    EXPECT_EQ(p.FECHAALTA.DatePart().value, TDateTime::Today().value);
    EXPECT_FALSE(p.Nuevo || p.Modificado || p.Cargado);
    // The province name is stored although its code is NULL: the text does not depend on the code.
    EXPECT_EQ(Fila(std::string(columnas) + "'N" + vendedor + "'"),
              "-;-;-;-;Cádiz;" + TDateTime::Today().FormatDate() + ";");
  }

  TPosibleProveedor p;
  p.SetCodigo("LUNA");
  ASSERT_EQ(p.Select(q), 1);
  // Update must store this day, not today's; the cast to DATE in the query drops the 10:30.
  p.SetFechaAlta(TDateTime::FromParts(2023, 1, 2, 10, 30));
  p.Proveedor->SetCodigo("P001");
  ASSERT_EQ(p.Update(s), 1);
  EXPECT_TRUE(p.Cargado);
  EXPECT_EQ(Fila(std::string(columnas) + "'LUNA'"), "0003;P001;23;724;Jaén;02/01/2023;");
  EXPECT_EQ(p.Delete(s), 1);
  EXPECT_FALSE(p.Exists(q));
}

// A prospect whose code no supplier holds becomes a supplier of that code without a question.
TEST_F(PosibleProveedorTest, AFreeCodeIsPromotedWithoutAQuestion) {
  // Just the code is set and Select is not called: the promotion has to read the name, tax number
  // and address from the table itself.
  TPosibleProveedor p;
  p.SetCodigo("LUNA");
  TProveedor proveedor;
  ASSERT_TRUE(p.TraspasarAProveedor(s, proveedor));
  EXPECT_EQ(proveedor.PROVEEDOR_, "LUNA");
  EXPECT_EQ(proveedor.NOMBRE, "Aceites Luna");
  EXPECT_EQ(Proveedores(), "LUNA,P001;");
  EXPECT_EQ(Fila("SELECT NOMBRE, NIF, PROVINCIA, PROVINCIA_, PAIS_, VENDEDOR_PRO FROM PROVEEDOR "
                 "WHERE PROVEEDOR_ = 'LUNA'"),
            "Aceites Luna;B22222222;Jaén;23;724;0003;");
  // The prospect stays in its table and now names the supplier it became, which the second
  // promotion below relies on.
  EXPECT_EQ(Fila("SELECT PROVEEDOR_ FROM POSIBLEPROVEEDOR WHERE POSIBLEPROVEEDOR_ = 'LUNA'"), "LUNA;");
  // One message means that the confirmation was shown and no question came before it.
  ASSERT_EQ(notes.texts().size(), 1u);
  EXPECT_EQ(notes.texts()[0],
            "El posible proveedor Aceites Luna\nha sido traspasado a la tabla proveedores \ncon código 'LUNA'");
  EXPECT_EQ(notes.entries()[0].caption, "MesavantServerSvc");  // the program's name, as every message box

  // Promoted once, it gives that supplier from then on.
  notes.Clear();
  TPosibleProveedor otra;
  otra.SetCodigo("LUNA");
  TProveedor mismo;
  // False means that no supplier was created; the argument is still filled from the existing one,
  // as the NIF shows.
  EXPECT_FALSE(otra.TraspasarAProveedor(s, mismo));
  EXPECT_EQ(mismo.PROVEEDOR_, "LUNA");
  EXPECT_EQ(mismo.NIF, "B22222222");
  EXPECT_EQ(Proveedores(), "LUNA,P001;");
  EXPECT_TRUE(notes.texts().empty());
}

// A taken code asks until a free, non-blank code is entered; each answer is tried.
TEST_F(PosibleProveedorTest, ATakenCodeAsksUntilAFreeOneIsEntered) {
  // Blank, taken and free, in that order: the first two lead to another question and SOL ends the
  // loop.
  notes.AnswerInputs({std::string("  "), std::string("P001"), std::string("SOL")});
  TPosibleProveedor p;
  p.SetCodigo("P001");
  TProveedor proveedor;
  ASSERT_TRUE(p.TraspasarAProveedor(s, proveedor));
  EXPECT_EQ(proveedor.PROVEEDOR_, "SOL");
  EXPECT_EQ(Proveedores(), "P001,SOL;");
  EXPECT_EQ(Fila("SELECT NOMBRE FROM PROVEEDOR WHERE PROVEEDOR_ = 'SOL'"), "Panadería Sol;");
  // The link holds the code that was entered, not the prospect's own code P001.
  EXPECT_EQ(Fila("SELECT PROVEEDOR_ FROM POSIBLEPROVEEDOR WHERE POSIBLEPROVEEDOR_ = 'P001'"), "SOL;");
  const auto dichos = notes.texts();
  // Three questions, one for each answer, plus the final confirmation.
  ASSERT_EQ(dichos.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(dichos[i], kPreguntaCodigo);
}

// The service cannot ask: it answers Cancel, which stops the promotion with a reason and writes
// nothing.
TEST_F(PosibleProveedorTest, ACancelledQuestionWritesNothingAndSaysWhy) {
  // No answers are queued, so the first question is the one that gets cancelled.
  TPosibleProveedor p;
  p.SetCodigo("P001");
  TProveedor proveedor;
  try {
    p.TraspasarAProveedor(s, proveedor);
    FAIL() << "no error";
  } catch (const ECancelado& e) {
    EXPECT_NE(std::string(e.what()), "");
  }
  EXPECT_EQ(Proveedores(), "P001;");
  // The link is still NULL, so the prospect can be promoted later.
  EXPECT_EQ(Fila("SELECT PROVEEDOR_ FROM POSIBLEPROVEEDOR WHERE POSIBLEPROVEEDOR_ = 'P001'"), "-;");
  EXPECT_EQ(proveedor.PROVEEDOR_, "");
  ASSERT_EQ(notes.texts().size(), 1u);
  EXPECT_EQ(notes.texts()[0], kPreguntaCodigo);
}

// Two connections promote at once: one prospect never makes two suppliers, and a code that the
// other connection is taking counts as taken.
TEST_F(PosibleProveedorTest, TwoConnectionsNeverMakeADuplicateSupplier) {
  auto otra = tdb.AttachAgain();
  db::Transaction tr2(*otra);
  db::Query q2(tr2);
  db::Statement s2(tr2);

  TPosibleProveedor primera, segunda;
  primera.SetCodigo("LUNA");
  segunda.SetCodigo("LUNA");
  TProveedor p1, p2;
  // Left uncommitted on purpose: the second connection has to run into this pending change.
  ASSERT_TRUE(primera.TraspasarAProveedor(s, p1));
  try {
    segunda.TraspasarAProveedor(s2, p2);
    FAIL() << "the second connection promoted the same prospect";
  } catch (const db::Error& e) {
    EXPECT_TRUE(e.IsLockConflict()) << e.what();
  }
  // Ends the failed attempt so that s2 can work in tr2 again.
  tr2.Rollback();

  // The other prospect asks for a code and is given the one the first connection is taking.
  notes.AnswerInputs({std::string("LUNA"), std::string("SOL")});
  TPosibleProveedor panaderia;
  panaderia.SetCodigo("P001");
  TProveedor p3;
  // Drops the texts recorded so far but keeps the queued answers, since SOL still arrives below.
  notes.Clear();
  ASSERT_TRUE(panaderia.TraspasarAProveedor(s2, p3));
  EXPECT_EQ(p3.PROVEEDOR_, "SOL");
  const auto dichos = notes.texts();
  // The first question comes from its own code P001, held by a supplier; the second from LUNA,
  // which tr has written but not yet committed. SOL is free.
  EXPECT_EQ(std::count(dichos.begin(), dichos.end(), std::string(kPreguntaCodigo)), 2);
  tr.Commit();
  tr2.Commit();

  // Once the first has committed, the same prospect gives its supplier.
  db::Transaction tr3(*otra);
  db::Statement s3(tr3);
  TPosibleProveedor tercera;
  tercera.SetCodigo("LUNA");
  TProveedor p4;
  // The link is now committed, so the call finds the supplier and creates none, where the attempt
  // during the open transaction ended in a lock conflict.
  EXPECT_FALSE(tercera.TraspasarAProveedor(s3, p4));
  EXPECT_EQ(p4.PROVEEDOR_, "LUNA");
  tr3.Commit();

  // A fresh transaction on the first connection, begun after the commits, reads the final state:
  // one LUNA, despite three attempts to promote that prospect.
  db::Transaction lectura(tdb.database());
  EXPECT_EQ(testing_support::FilaTexto(lectura, "SELECT LIST(PROVEEDOR_, ',') FROM (SELECT PROVEEDOR_ FROM PROVEEDOR ORDER BY PROVEEDOR_)"),
            "LUNA,P001,SOL;");
}

}  // namespace
