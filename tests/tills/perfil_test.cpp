/*
 * Checks a user profile and its permissions against a test database. Saving a profile writes its
 * PERFIL row and a PERF_PERM row for each entry in Permisos, and adds to PERMISO the codes it
 * lacks. Reading one back fetches the profile's own row, while a right is asked for by code
 * through GetValorPermiso. Row counts are taken from a separate transaction, so the tests commit
 * before counting.
 */
#include "tills/perfil.h"

#include <gtest/gtest.h>

#include "platform/db/query.h"
#include "support/test_database.h"
#include "tills/permiso.h"

using testing_support::TestDatabase;

namespace {

class PerfilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Makes TICK_BORRA the permission already known, against which a code absent from PERMISO can
    // be compared.
    tdb.Exec("INSERT INTO PERMISO (PERMISO_, NOMBRE, DESCRIPCION) VALUES ('TICK_BORRA', 'Borrador', 'Modificar tickets con borrador impreso');");
  }
  static std::unique_ptr<TPermiso> Permiso(const char* codigo, int valor) {
    auto p = std::make_unique<TPermiso>();
    p->Codigo = codigo;
    p->Valor = valor;
    return p;
  }
  int Contar(const std::string& sql) {
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    q.SetSql(sql);
    q.Open();
    // Reads column N of the first row, so the SQL passed in must name its value N and yield a row.
    return q.FieldByName("N").AsInteger();
  }
  TestDatabase tdb;
};

TEST_F(PerfilTest, SavingWritesRowAndRightsAndRegistersUnknownPermissions) {
  db::Transaction tr(tdb.database());
  db::Statement s(tr);
  db::Query q(tr);
  TPerfil p;
  EXPECT_EQ(p.Tabla, "PERFIL");
  EXPECT_EQ(p.LongitudCodigo, 8);
  p.Codigo = "CAM";
  p.Nombre = "Camarero";
  p.Permisos->Add(Permiso("TICK_BORRA", 2));
  p.Permisos->Add(Permiso("ACTUALIZAR", 4));  // PERMISO does not know it yet
  EXPECT_EQ(p.Insert(s), 1);
  EXPECT_FALSE(p.Nuevo || p.Modificado || p.Cargado);
  tr.Commit();

  // A permission registered by a save has nothing but its code to go by, so the code doubles as
  // its name.
  EXPECT_EQ(Contar("SELECT COUNT(*) AS N FROM PERMISO WHERE PERMISO_ = 'ACTUALIZAR' AND NOMBRE = 'ACTUALIZAR'"), 1);
  db::Transaction tr2(tdb.database());
  db::Query q2(tr2);
  EXPECT_EQ(p.GetValorPermiso(q2, "TICK_BORRA"), 2);
  EXPECT_EQ(p.GetValorPermiso(q2, "ACTUALIZAR"), 4);

  // Saving again updates the same rows instead of adding new ones.
  db::Statement s2(tr2);
  // Item 0 is the first one added, TICK_BORRA, whose stored right goes from 2 to 15.
  p.Permisos->GetItem(0)->Valor = 15;
  p.Nombre = "Camarero senior";
  EXPECT_EQ(p.Update(s2), 1);
  EXPECT_TRUE(p.Cargado);
  // A second Update straight after the first must still leave two PERF_PERM rows, one per
  // permission.
  EXPECT_EQ(p.Update(s2), 1);
  tr2.Commit();
  EXPECT_EQ(Contar("SELECT COUNT(*) AS N FROM PERF_PERM WHERE PERFIL_ = 'CAM'"), 2);
  EXPECT_EQ(Contar("SELECT VALOR AS N FROM PERF_PERM WHERE PERFIL_ = 'CAM' AND PERMISO_ = 'TICK_BORRA'"), 15);

  TPerfil leido;
  leido.SetCodigo("CAM");
  db::Transaction tr3(tdb.database());
  db::Query q3(tr3);
  db::Statement s3(tr3);
  ASSERT_EQ(leido.Select(q3), 1);
  EXPECT_EQ(leido.GetDescripcion(), "Camarero senior");
  EXPECT_EQ(leido.Permisos->GetCount(), 0);  // the rights are looked up, not loaded
  EXPECT_TRUE(leido.Cargado);

  // Deleting the profile leaves its rights rows.
  EXPECT_EQ(leido.Delete(s3), 1);
  tr3.Commit();
  EXPECT_EQ(Contar("SELECT COUNT(*) AS N FROM PERFIL"), 0);
  EXPECT_EQ(Contar("SELECT COUNT(*) AS N FROM PERF_PERM WHERE PERFIL_ = 'CAM'"), 2);
}

TEST_F(PerfilTest, ClearEmptiesCodeNameAndPermissions) {
  TPerfil p;
  p.Codigo = "X";
  p.Nombre = "Y";
  p.Permisos->Add(Permiso("A", 1));
  p.Cargado = true;
  p.Clear();
  EXPECT_EQ(p.Codigo, "");
  EXPECT_EQ(p.Nombre, "");
  EXPECT_EQ(p.Permisos->GetCount(), 0);
  EXPECT_TRUE(p.Nuevo);
  EXPECT_FALSE(p.Cargado);
  // Asking for an item of an emptied list throws instead of giving a null pointer.
  EXPECT_THROW(p.Permisos->GetItem(0), std::out_of_range);
}

TEST_F(PerfilTest, PermissionReadByItsCodeKeepsWhatItsRowLacks) {
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  db::Statement s(tr);
  TPermiso p;
  p.Codigo = "TICK_BORRA";
  // Category and active value are set beforehand because Select fills in only what the row
  // supplies; both must come through unchanged.
  p.Categoria = "Tickets";
  p.ValorActivo = 2;
  ASSERT_EQ(p.Select(q), 1);
  EXPECT_EQ(p.Nombre, "Borrador");
  EXPECT_EQ(p.Descripcion, "Modificar tickets con borrador impreso");
  EXPECT_EQ(p.Categoria, "Tickets");
  EXPECT_EQ(p.ValorActivo, 2);
  EXPECT_TRUE(p.Cargado);

  TPermiso nuevo;
  nuevo.Codigo = "CONFIG";
  nuevo.Nombre = "Configurar";
  EXPECT_EQ(nuevo.Insert(s), 1);
  TPermiso otro;
  otro.Codigo = "CONFIG";
  EXPECT_EQ(otro.Select(q), 1);
  EXPECT_EQ(otro.Nombre, "Configurar");
  otro.Codigo = "NINGUNO";
  EXPECT_EQ(otro.Select(q), 0);
}

TEST_F(PerfilTest, OtherDatabaseErrorsOfSavingReachTheCaller) {
  db::Transaction tr(tdb.database());
  db::Statement s(tr);
  TPerfil p;
  p.Codigo = "CAM";
  // The temporary string lives to the end of the statement, so its c_str() stays valid throughout
  // the call.
  p.Permisos->Add(Permiso(std::string(30, 'X').c_str(), 1));  // longer than the column
  EXPECT_ANY_THROW(p.GuardarPermisos(s));
}

}  // namespace
