/*
 * Checks how a loyalty card is loaded, saved, taken off and copied, where the card is a set of
 * TFIDE_ columns in its customer's CLIENTE row and not a row of its own. The fixture stores two
 * customers in a test database, and the cases reach the card either by its number or through the
 * customer that owns it. Writes go through a statement in a transaction that the case commits. The
 * stored columns are then read back as text in another transaction, so a check placed before the
 * commit would still see the old values.
 */
#include "customers/tarjeta_fidelizacion.h"

#include <gtest/gtest.h>

#include "customers/cliente.h"
#include "platform/db/query.h"
#include "support/recording_notifier.h"
#include "support/test_database.h"

using testing_support::TestDatabase;

namespace {

// Two customers of the bar: 7 holds card "C-7" of the "Amigos" type (with one rule), 8 has no
// card.
class TarjetaTest : public ::testing::Test {
 protected:
  // Both customers start with SINCRONIZADO at 'S', so an 'N' found later shows that a write
  // touched that row. Customer 7 gets an explicit NULL in TFIDE_ACTIVA to feed the case of a
  // missing flag.
  void SetUp() override {
    tdb.Exec(
        "INSERT INTO FIDE_TIPO_TARJETA (FIDE_TT_TIPO_, FIDE_TT_DESCRIPCION, FIDE_TT_PUNTOS_ACUM, "
        "FIDE_TT_IMPORTE_ACUM) VALUES (4, 'Amigos', 1, 1);"
        "INSERT INTO FIDE_DETALLE_TIPO_TARJETA (FIDE_TT_TIPO_, FIDE_TT_MARCA_, FIDE_TT_PTOS_ACUM, "
        "FIDE_TT_IMP_ACUM) VALUES (4, 'MAHOU', 2, 1);"
        "INSERT INTO CLIENTE (CLIENTE_, NOMBRE, SINCRONIZADO, TFIDE_NUMERO_, TFIDE_TIPO_, TFIDE_SALDO, "
        "TFIDE_ACTIVA) VALUES (7, 'Marta', 'S', 'C-7', 4, 120, NULL);"
        "INSERT INTO CLIENTE (CLIENTE_, NOMBRE, SINCRONIZADO) VALUES (8, 'Pablo', 'S');");
  }
  // The expression is pasted into the SQL, so it may combine several columns. A NULL result comes
  // back as the text 'NULL', and since || with a NULL operand gives NULL, one empty column empties
  // a whole joined expression.
  std::string Valor(const std::string& expr, int cliente) {
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    q.SetSql("SELECT COALESCE(CAST(" + expr + " AS VARCHAR(40)), 'NULL') FROM CLIENTE WHERE CLIENTE_=:C");
    q.ParamByName("C").SetInteger(cliente);
    q.Open();
    return q.Fields(0).AsString();
  }
  TestDatabase tdb;
};

TEST_F(TarjetaTest, SelectByNumberLoadsTheCardItsTypeAndRules) {
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  TTarjetaFidelizacion t;
  EXPECT_TRUE(t.TFIDE_ACTIVA);  // a new card is active
  // The key of a card is its number, not the code of the customer who holds it.
  t.SetKey(Variant(std::string("C-7")));
  ASSERT_EQ(t.Select(q), 1);
  EXPECT_EQ(t.CLIENTE_, 7);
  EXPECT_EQ(t.TFIDE_SALDO, 120);
  EXPECT_FALSE(t.TFIDE_ACTIVA);  // a NULL active flag reads as inactive
  EXPECT_EQ(t.Tipo->FIDE_TT_TIPO_, 4);
  EXPECT_EQ(t.Tipo->FIDE_TT_DESCRIPCION, "Amigos");
  EXPECT_EQ(t.Tipo->Detalles.size(), 1u);
  EXPECT_FALSE(t.Nuevo || t.Modificado);
  // The select leaves the query closed, which lets the same one serve the next selects below.
  EXPECT_FALSE(q.Active());

  // A number that no row holds gives 0 and leaves the object's fields as they were: the balance of
  // 5 set beforehand survives the failed select.
  TTarjetaFidelizacion otra;
  otra.TFIDE_SALDO = 5;
  otra.SetKey(Variant(std::string("NO-EXISTE")));
  EXPECT_EQ(otra.Select(q), 0);
  EXPECT_EQ(otra.TFIDE_SALDO, 5);
  EXPECT_TRUE(otra.Exists(q) == false);
  EXPECT_TRUE(t.Exists(q));
}

TEST_F(TarjetaTest, ARowWithOnlyTheTypeCodeSetsOnlyTheTypeNumber) {
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  // The row has one single column, so the load must cope with the others being absent. The
  // description and number set by hand below would be overwritten or emptied if it did not skip
  // them.
  q.SetSql("SELECT TFIDE_TIPO_ FROM CLIENTE WHERE CLIENTE_=7");
  q.Open();
  TTarjetaFidelizacion t;
  t.Tipo->FIDE_TT_DESCRIPCION = "sin tocar";
  t.TFIDE_NUMERO_ = "X";
  t.LoadFromDataSet(q);
  EXPECT_EQ(t.Tipo->FIDE_TT_TIPO_, 4);
  EXPECT_EQ(t.Tipo->FIDE_TT_DESCRIPCION, "sin tocar");
  EXPECT_EQ(t.TFIDE_NUMERO_, "X");
  EXPECT_TRUE(t.Cargado);
}

TEST_F(TarjetaTest, UpdateWritesTheOwnersRowMatchingTheNumberOnly) {
  TCliente marta;
  marta.SetCodigo(7);
  {
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    ASSERT_EQ(marta.Select(q), 1);
  }
  // The card belongs to the customer and points back to it. The customer's own select has filled
  // it, so no separate card select is needed before the update.
  TTarjetaFidelizacion& t = *marta.Tarjeta;
  ASSERT_EQ(t.Cliente, &marta);
  ASSERT_EQ(t.TFIDE_NUMERO_, "C-7");
  EXPECT_EQ(t.Tipo->FIDE_TT_DESCRIPCION, "Amigos");  // joined by the customer's select
  t.TFIDE_SALDO = 150;
  t.TFIDE_SALDO_CONSOL = 100;
  t.TFIDE_FECHA_CONSOL = TDateTime(0.75);  // a time without a day is no consolidation
  t.TFIDE_ACTIVA = true;
  {
    db::Transaction tr(tdb.database());
    db::Statement s(tr);
    EXPECT_EQ(t.Update(s), 1);
    tr.Commit();
  }
  EXPECT_TRUE(t.Cargado);
  // The update also turns SINCRONIZADO from the seeded 'S' to 'N', although the case never sets
  // it.
  EXPECT_EQ(Valor("TFIDE_SALDO || '/' || TFIDE_SALDO_CONSOL || '/' || TFIDE_ACTIVA || '/' || SINCRONIZADO", 7),
            "150/100/S/N");
  EXPECT_EQ(Valor("TFIDE_FECHA_CONSOL", 7), "NULL");

  // Another number cannot move the card: nothing matches.
  t.TFIDE_NUMERO_ = "C-99";
  // Lowered by hand so that the check after the update proves something: Update raises the flag
  // even when it matches no row and returns 0.
  t.SetCargado(false);
  db::Transaction tr(tdb.database());
  db::Statement s(tr);
  EXPECT_EQ(t.Update(s), 0);
  EXPECT_TRUE(t.Cargado);
  tr.Commit();
  EXPECT_EQ(Valor("TFIDE_NUMERO_", 7), "C-7");
}

// Taking a card off is an update of the customer's row, which stays in the table. The object keeps
// its number in memory, but counts as neither new nor loaded afterwards.
TEST_F(TarjetaTest, DeleteEmptiesTheCardColumnsAndKeepsTheObject) {
  TCliente marta;
  marta.SetCodigo(7);
  db::Transaction tr(tdb.database());
  {
    db::Query q(tr);
    ASSERT_EQ(marta.Select(q), 1);
  }
  db::Statement s(tr);
  EXPECT_EQ(marta.Tarjeta->Delete(s), 1);
  tr.Commit();
  EXPECT_EQ(marta.Tarjeta->TFIDE_NUMERO_, "C-7");
  EXPECT_FALSE(marta.Tarjeta->Nuevo || marta.Tarjeta->Cargado);
  // COALESCE gives NULL only when all four columns are NULL, so one check covers the whole set.
  EXPECT_EQ(Valor("COALESCE(TFIDE_NUMERO_, TFIDE_TIPO_, TFIDE_SALDO, TFIDE_ACTIVA)", 7), "NULL");
  EXPECT_EQ(Valor("SINCRONIZADO", 7), "N");
  // The other customer's row is still 'S', so the delete reached no row but the owner's.
  EXPECT_EQ(Valor("SINCRONIZADO", 8), "S");
}

// A copy loaded before another session gave the customer another card takes off nothing: the
// new card and its points stay, and the copy is told it is stale. A copy that knows the card as
// stored takes it off.
TEST_F(TarjetaTest, AStaleCopyNeverTakesOffTheCardGivenSince) {
  // Declared ahead of the delete, whose message it has to catch.
  testing_support::RecordingNotifier notes;
  TCliente marta;
  marta.SetCodigo(7);
  {
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    ASSERT_EQ(marta.Select(q), 1);
    tr.Commit();
  }
  // Plays the other session. SINCRONIZADO is written as 'S', so an 'N' in the check further down
  // could only come from the delete that should have changed nothing.
  tdb.Exec("UPDATE CLIENTE SET TFIDE_NUMERO_='C-8', TFIDE_SALDO=3, SINCRONIZADO='S' WHERE CLIENTE_=7");
  {
    db::Transaction tr(tdb.database());
    db::Statement s(tr);
    EXPECT_EQ(marta.Tarjeta->Delete(s), 0);
    tr.Commit();
  }
  EXPECT_EQ(Valor("TFIDE_NUMERO_ || '/' || TFIDE_SALDO || '/' || SINCRONIZADO", 7), "C-8/3/S");
  ASSERT_EQ(notes.texts().size(), 1u);
  // The message names C-7, the number the stale copy holds, and not the stored C-8.
  EXPECT_NE(notes.texts()[0].find("Tarjeta C-7"), std::string::npos) << notes.texts()[0];

  // A fresh load brings C-8 into the object, so number and row agree again and the delete matches
  // one row.
  TCliente deNuevo;
  deNuevo.SetCodigo(7);
  db::Transaction tr(tdb.database());
  {
    db::Query q(tr);
    ASSERT_EQ(deNuevo.Select(q), 1);
  }
  db::Statement s(tr);
  EXPECT_EQ(deNuevo.Tarjeta->Delete(s), 1);
  tr.Commit();
  EXPECT_EQ(Valor("COALESCE(TFIDE_NUMERO_, TFIDE_SALDO)", 7), "NULL");
}

TEST_F(TarjetaTest, ClearAndCopy) {
  TTarjetaFidelizacion t;
  t.TFIDE_NUMERO_ = "C-1";
  t.TFIDE_SALDO = 3;
  t.TFIDE_ACTIVA = false;
  t.CLIENTE_ = 9;
  t.Tipo->FIDE_TT_TIPO_ = 4;
  t.Tipo->Detalles.push_back(std::make_unique<TDetalleTjtaFidelizacion>());
  TCliente dueno;
  t.Cliente = &dueno;

  TTarjetaFidelizacion copia;
  copia.Assign(t);
  EXPECT_EQ(copia.TFIDE_NUMERO_, "C-1");
  EXPECT_EQ(copia.CLIENTE_, 9);
  EXPECT_FALSE(copia.TFIDE_ACTIVA);
  EXPECT_EQ(copia.Tipo->FIDE_TT_TIPO_, 4);
  ASSERT_EQ(copia.Tipo->Detalles.size(), 1u);
  // The rules are copied one by one into new objects. Sharing them is impossible, because each
  // type owns its rules through unique_ptr.
  EXPECT_NE(copia.Tipo->Detalles[0].get(), t.Tipo->Detalles[0].get());
  EXPECT_EQ(copia.Cliente, nullptr);  // the owner is not copied

  t.Clear();
  EXPECT_TRUE(t.TFIDE_NUMERO_.empty());
  EXPECT_TRUE(t.TFIDE_ACTIVA);
  EXPECT_EQ(t.CLIENTE_, 0);
  EXPECT_EQ(t.Tipo->FIDE_TT_TIPO_, 0);
  EXPECT_TRUE(t.Tipo->Detalles.empty());
  // Clear puts the data back to that of a new card, active and without type rules, but leaves the
  // owner in place: the card still belongs to the same customer.
  EXPECT_EQ(t.Cliente, &dueno);
  EXPECT_TRUE(t.Nuevo);
}

}  // namespace
