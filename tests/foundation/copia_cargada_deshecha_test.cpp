// What a copy learns from a write of its own follows the write: undone with it by its save point
// or its transaction's rollback, kept once the transaction commits, and never brought back into a
// copy that is gone or that loaded its row again since.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "foundation/copia_cargada.h"
#include "platform/db/query.h"
#include "platform/db/savepoint.h"
#include "support/test_database.h"

using testing_support::TestDatabase;

namespace {

constexpr const char* kBodegaGuardada = "INSERT INTO ALMACEN (ALMACEN_, NOMBRE) VALUES ('001', 'Bodega')";
const db::Fila kBodega{"ALMACEN", {{"ALMACEN_", Variant("001")}}};

ValoresDeFila Nombre(const char* nombre) { return {{"NOMBRE", Variant(nombre)}}; }

// `copia` loads warehouse 001 as `tr` reads it, its name to be written as `nombre`.
void Cargar(TCopiaCargada& copia, db::Transaction& tr, const char* nombre = "Bodega") {
  db::Query q(tr);
  q.SetSql("SELECT NOMBRE FROM ALMACEN WHERE ALMACEN_='001'");
  q.Open();
  copia.Cargar(Nombre(nombre), q);
  q.Close();
}

void Escribir(TCopiaCargada& copia, db::Transaction& tr, const char* nombre) {
  ASSERT_EQ(copia.Escribir(tr, kBodega, Nombre(nombre), "Almacén 001"), 1);
}

std::string NombreGuardado(db::Transaction& tr) {
  db::Query q(tr);
  q.SetSql("SELECT NOMBRE FROM ALMACEN WHERE ALMACEN_='001'");
  q.Open();
  std::string nombre = q.FieldByName("NOMBRE").AsString();
  q.Close();
  return nombre;
}

// Warehouse 001 "Bodega" stored.
class CopiaCargadaDeshechaTest : public ::testing::Test {
 protected:
  void SetUp() override { base.Exec(kBodegaGuardada); }
  TestDatabase base;
};

// Each row, on a database of its own: what happens to a copy loaded with the name "Bodega" in a
// transaction, and what the copy then knows the row stores of the name; then the same copy stores
// the name "Terraza" (in the same transaction while it is active) and the row must hold it.
TEST(CopiaCargadaDeshecha, WhatACopyLearnsFromAWriteFollowsWhetherTheWriteWasKept) {
  struct Caso {
    const char* caso;
    std::function<void(TCopiaCargada&, db::Transaction&)> pasos;
    const char* sabido;
    bool guardaDespues = true;
  };
  const Caso casos[] = {
      {"a write whose save point is rolled back", [](TCopiaCargada& c, db::Transaction& tr) {
         db::Savepoint punto(tr);
         Escribir(c, tr, "Terraza");
       }, "Bodega"},
      {"a write released by its save point, the enclosing one rolled back", [](TCopiaCargada& c, db::Transaction& tr) {
         db::Savepoint fuera(tr);
         db::Savepoint punto(tr);
         Escribir(c, tr, "Terraza");
         punto.Release();
       }, "Bodega"},
      {"a write released by its save point, the transaction rolled back", [](TCopiaCargada& c, db::Transaction& tr) {
         {
           db::Savepoint punto(tr);
           Escribir(c, tr, "Terraza");
           punto.Release();
         }
         tr.Rollback();
       }, "Bodega"},
      {"a write outside any save point, the transaction rolled back", [](TCopiaCargada& c, db::Transaction& tr) {
         Escribir(c, tr, "Terraza");
         tr.Rollback();
       }, "Bodega"},
      {"a write released by its save points, the transaction committed", [](TCopiaCargada& c, db::Transaction& tr) {
         {
           db::Savepoint fuera(tr);
           db::Savepoint punto(tr);
           Escribir(c, tr, "Terraza");
           punto.Release();
           fuera.Release();
         }
         tr.Commit();
       }, "Terraza"},
      {"a write whose transaction committed with its save point still open", [](TCopiaCargada& c, db::Transaction& tr) {
         db::Savepoint punto(tr);
         Escribir(c, tr, "Terraza");
         tr.Commit();
       }, "Terraza"},
      {"a kept write and a later one rolled back by its save point", [](TCopiaCargada& c, db::Transaction& tr) {
         Escribir(c, tr, "Terraza");
         db::Savepoint punto(tr);
         Escribir(c, tr, "Sótano");
       }, "Terraza"},
      {"two writes, the transaction rolled back, gives back both, last first", [](TCopiaCargada& c, db::Transaction& tr) {
         {
           db::Savepoint punto(tr);
           Escribir(c, tr, "Terraza");
           punto.Release();
         }
         Escribir(c, tr, "Sótano");
         tr.Rollback();
       }, "Bodega"},
      {"a write the copy loaded its row again after, as the write left it, the transaction rolled back",
       [](TCopiaCargada& c, db::Transaction& tr) {
         Escribir(c, tr, "Terraza");
         Cargar(c, tr, "Terraza");
         tr.Rollback();
       }, "Bodega"},
      {"a write the copy loaded its row again after, as another statement left it, the transaction rolled back",
       [](TCopiaCargada& c, db::Transaction& tr) {
         Escribir(c, tr, "Terraza");
         db::Statement s(tr);
         s.SetSql("UPDATE ALMACEN SET NOMBRE='Patio' WHERE ALMACEN_='001'");
         s.ExecQuery();
         s.Close();
         Cargar(c, tr, "Patio");
         tr.Rollback();
       }, "Patio", false},
      {"a delete whose save point is rolled back", [](TCopiaCargada& c, db::Transaction& tr) {
         db::Savepoint punto(tr);
         ASSERT_EQ(c.Borrar(tr, kBodega, "Almacén 001"), 1);
       }, "Bodega"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.caso);
    TestDatabase propia;
    propia.Exec(kBodegaGuardada);
    TCopiaCargada copia;
    db::Transaction tr(propia.database());
    Cargar(copia, tr);
    c.pasos(copia, tr);
    EXPECT_EQ(copia.Guardado("NOMBRE").ToString(), c.sabido);
    // A copy that loaded what was rolled back after is stale: its next store is refused.
    if (!c.guardaDespues) continue;
    EXPECT_EQ(copia.Escribir(tr, kBodega, Nombre("Terraza"), "Almacén 001"), 1);
    EXPECT_EQ(NombreGuardado(tr), "Terraza");
  }
}

// The undo of a write reaches neither a copy destroyed before its transaction ended nor another
// copy made since in the same place.
TEST_F(CopiaCargadaDeshechaTest, AnUndoNeverReachesACopyThatIsGone) {
  std::optional<TCopiaCargada> copia;
  db::Transaction tr(base.database());
  copia.emplace();
  Cargar(*copia, tr);
  Escribir(*copia, tr, "Terraza");
  copia.reset();
  copia.emplace();
  Cargar(*copia, tr, "Terraza");
  tr.Rollback();
  EXPECT_EQ(copia->Guardado("NOMBRE").ToString(), "Terraza");
}

// A copy of a copy's memory is its own: the original's write, undone, gives back nothing to it.
TEST_F(CopiaCargadaDeshechaTest, AnUndoReachesOnlyTheCopyThatWrote) {
  TCopiaCargada copia;
  db::Transaction tr(base.database());
  Cargar(copia, tr);
  Escribir(copia, tr, "Terraza");
  TCopiaCargada otra = copia;
  tr.Rollback();
  EXPECT_EQ(copia.Guardado("NOMBRE").ToString(), "Bodega");
  EXPECT_EQ(otra.Guardado("NOMBRE").ToString(), "Terraza");
}

}  // namespace
