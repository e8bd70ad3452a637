/*
 * Exercises the terminal profile record, table PERFIL_TERM, against a test database: storing,
 * reading, changing and deleting it, deriving its code from a terminal name, and creating it on
 * first use. The fixture's tests write through a Statement and read through a Query on one shared
 * transaction, so a read sees the writes just made without a commit. Recorded notifications tell
 * failures reported on the spot from those that reach the caller as db::Error.
 */
#include <gtest/gtest.h>

#include "foundation/registros_terminal.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "support/recording_notifier.h"
#include "support/test_database.h"
#include "tills/perfil_terminal.h"

using testing_support::RecordingNotifier;
using testing_support::Schema;
using testing_support::TestDatabase;

namespace {

class PerfilesTerminal : public ::testing::Test {
 protected:
  TestDatabase tdb{Schema::Working};
  // Declared after tdb and before q and s: members are built in this order and destroyed in
  // reverse, so the transaction outlives both users of it and ends before the database.
  db::Transaction tr{tdb.database()};
  db::Query q{tr};
  db::Statement s{tr};
  RecordingNotifier notes;
};

TEST_F(PerfilesTerminal, RoundTripUpdateAndDelete) {
  TPerfilTerminal p;
  EXPECT_EQ(p.Tabla, "PERFIL_TERM");
  EXPECT_EQ(p.LongitudCodigo, 10);
  EXPECT_EQ(p.NombreEntidad, "Perfil Terminal");
  EXPECT_EQ(p.CodigoEntidad, "PERTER");
  p.Codigo = "BARRA";
  p.Descripcion = "Barra";
  EXPECT_EQ(p.Insert(s), 1);
  EXPECT_FALSE(p.Nuevo || p.Modificado || p.Cargado);

  TPerfilTerminal r;
  r.SetKey(Variant("BARRA"));
  ASSERT_EQ(r.Select(q), 1);
  EXPECT_EQ(r.GetDescripcion(), "Barra");
  EXPECT_TRUE(r.Cargado);
  EXPECT_FALSE(r.Nuevo);

  r.Descripcion = "Barra del fondo";
  EXPECT_EQ(r.Update(s), 1);
  TPerfilTerminal again;
  again.Codigo = "BARRA";
  again.Select(q);
  EXPECT_EQ(again.Descripcion, "Barra del fondo");

  // Clear after a select: empty and a new row.
  again.Clear();
  EXPECT_EQ(again.Codigo, "");
  EXPECT_EQ(again.Descripcion, "");
  EXPECT_TRUE(again.Nuevo);
  EXPECT_FALSE(again.Modificado || again.Cargado);

  EXPECT_EQ(r.Delete(s), 1);
  // The result counts rows, so deleting what is already gone gives 0 and no error.
  EXPECT_EQ(r.Delete(s), 0);
  EXPECT_TRUE(notes.texts().empty());
}

TEST_F(PerfilesTerminal, MissingRowsChangeNothing) {
  TPerfilTerminal p;
  p.Codigo = "NOHAY";
  p.Descripcion = "kept";
  EXPECT_EQ(p.Update(s), 0);
  EXPECT_EQ(p.Select(q), 0);
  // A Select without a match leaves the fields alone; the count, not the description, tells
  // whether a row was found.
  EXPECT_EQ(p.Descripcion, "kept");
  p.Codigo = "";
  EXPECT_EQ(p.Select(q), 0);
  // An empty code is an ordinary key: Select gave 0 only because no such row existed yet.
  tdb.Exec("INSERT INTO PERFIL_TERM (PERFIL_, DESCPERFIL) VALUES ('', 'sin codigo');");
  EXPECT_EQ(p.Select(q), 1);
  EXPECT_EQ(p.Descripcion, "sin codigo");
}

TEST(PerfilTerminalCodigo, TheTerminalStandsInForABlankCodeAndTenCharactersAreKept) {
  struct Caso {
    const char* codigo;
    const char* terminal;
    const char* esperado;
  };
  // "TERRAZA-" takes eight of the ten characters, so two Ñ still fit. A given code wins over the
  // terminal but is cut as well, and three spaces count as blank.
  for (const Caso& c : {Caso{"", "CAJA-PRINCIPAL-01", "CAJA-PRINC"},
                        Caso{"   ", "TPV1", "TPV1"},
                        Caso{"SALA-PRINCIPAL", "TPV1", "SALA-PRINC"},
                        Caso{"BARRA", "TPV1", "BARRA"},
                        Caso{"", "", ""},
                        Caso{"TERRAZA-ÑÑÑÑ-1", "X", "TERRAZA-ÑÑ"}})  // characters, not bytes
    EXPECT_EQ(CodigoPerfilTerminal(c.codigo, c.terminal), c.esperado) << c.codigo;
}

TEST_F(PerfilesTerminal, AMissingProfileIsCreatedOnceAndFoundAfterwards) {
  TPerfilTerminal p;
  p.Codigo = CodigoPerfilTerminal("", "CAJA-PRINCIPAL-01");
  EXPECT_TRUE(p.CrearSiNoExiste(tdb.database()));
  TPerfilTerminal again;
  again.Codigo = "CAJA-PRINC";
  EXPECT_FALSE(again.CrearSiNoExiste(tdb.database()));

  q.SetSql("SELECT PERFIL_, DESCPERFIL FROM PERFIL_TERM");
  q.Open();
  ASSERT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(q.FieldByName("PERFIL_").AsString(), "CAJA-PRINC");
  // p was given no description, and the row carries the code in its place.
  EXPECT_EQ(q.FieldByName("DESCPERFIL").AsString(), "CAJA-PRINC");
  EXPECT_TRUE(notes.texts().empty());
}

TEST(PerfilesTerminalSinTabla, TheExistenceCheckReportsAndTheInsertFails) {
  TestDatabase empty(Schema::Empty);
  RecordingNotifier notes;
  TPerfilTerminal p;
  p.Codigo = "BARRA";
  // The failed check costs one notification and does not stop the call; it is the insert after it
  // that throws.
  EXPECT_THROW(p.CrearSiNoExiste(empty.database()), db::Error);
  const auto e = notes.entries();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].caption, "Error");
  EXPECT_EQ(e[0].text, "Existe - Perfil Terminal\n\n");

  // The profile's own statements report nothing: their errors reach the caller.
  db::Transaction tr(empty.database());
  db::Statement s(tr);
  db::Query q(tr);
  EXPECT_THROW(p.Delete(s), db::Error);
  EXPECT_THROW(p.Select(q), db::Error);
  EXPECT_THROW(p.Update(s), db::Error);
  EXPECT_EQ(notes.entries().size(), 1u);
}

}  // namespace
