#include <gtest/gtest.h>

#include "foundation/conexion_bd.h"
#include "foundation/conjunto_conexiones.h"
#include "platform/db/query.h"
#include "support/test_database.h"

using testing_support::Schema;
using testing_support::TestDatabase;

namespace {

class ConexionesTest : public ::testing::Test {
 protected:
  TestDatabase tdb{Schema::System};
  db::Transaction tr{tdb.database()};
  db::Statement st{tr};
  db::Query qry{tr};
};

TEST(LimpiarPath, RemovesQuotesAndHalvesDoubledBackslashes) {
  const struct {
    std::string in, out;
  } cases[] = {
      {R"("C:\\Datos\\BARCENTRO.FDB")", R"(C:\Datos\BARCENTRO.FDB)"},
      {R"(C:\Datos\uno.fdb)", R"(C:\Datos\uno.fdb)"},
      {R"(\\\\servidor\\bd)", R"(\\servidor\bd)"},
      {R"(\\\)", R"(\\)"},
      {"/var/lib/cartova/\"bar\".fdb", "/var/lib/cartova/bar.fdb"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TConexionBD::LimpiarPath(c.in), c.out) << c.in;
  TConexionBD c;
  c.SetPath(R"("D:\\BD\\x.fdb")");
  EXPECT_EQ(c.GetPath(), R"(D:\BD\x.fdb)");
}

TEST(NombreConexion, PathAloneOnThisMachineElseAddressPortAndPath) {
  const struct {
    std::string ip;
    int port;
    std::string nombre;
  } cases[] = {
      {"0.0.0.0", 3050, "/bd/casa.fdb"},
      {"", 3050, "/bd/casa.fdb"},
      {" \t0.0.0.0 ", 3050, "/bd/casa.fdb"},
      {"\t", 3050, "/bd/casa.fdb"},
      {"192.168.1.10", 3051, "192.168.1.10/3051:/bd/casa.fdb"},
      {" servidor\t", 3050, "servidor/3050:/bd/casa.fdb"},
      {"127.0.0.1", 3050, "127.0.0.1/3050:/bd/casa.fdb"},
  };
  for (const auto& c : cases) {
    TConexionBD conexion;
    conexion.IP = c.ip;
    conexion.Port = c.port;
    conexion.SetPath("\"/bd/casa.fdb\"");
    EXPECT_EQ(conexion.GetNombreConexion(), c.nombre) << "[" << c.ip << "]";
  }
}

TEST_F(ConexionesTest, ListComesInOrdenOrderWithCleanPaths) {
  tdb.Exec(R"(
    INSERT INTO CONEXIONBD (ID, DESCRIPCION, IP, PORT, PATH, PREFIJOCFG, ORDEN)
      VALUES (1, 'Terraza', '192.0.2.5', 3051, '"C:\\Cartova\\terraza.fdb"', 2, 3);
    INSERT INTO CONEXIONBD (ID, DESCRIPCION, IP, PORT, PATH, PREFIJOCFG, ORDEN)
      VALUES (2, 'Barra', '0.0.0.0', 3050, '/var/lib/cartova/barra.fdb', 0, 1);
    INSERT INTO CONEXIONBD (ID, DESCRIPCION, IP, PORT, PATH, PREFIJOCFG, ORDEN)
      VALUES (3, 'Comedor', '', 3050, 'comedor.fdb', 1, 2);
  )");
  TConjuntoConexiones lista;
  ASSERT_EQ(lista.Load(qry), 3);
  ASSERT_EQ(lista.GetCount(), 3);
  EXPECT_EQ(lista.GetItem(0)->Descripcion, "Barra");
  EXPECT_EQ(lista.GetItem(1)->Descripcion, "Comedor");
  EXPECT_EQ(lista.GetItem(2)->Descripcion, "Terraza");
  const TConexionBD& t = *lista.GetItem(2);
  EXPECT_EQ(t.Id, 1);
  EXPECT_EQ(t.IP, "192.0.2.5");
  EXPECT_EQ(t.Port, 3051);
  EXPECT_EQ(t.GetPath(), R"(C:\Cartova\terraza.fdb)");
  EXPECT_EQ(t.PrefijoCfg, 2);
  EXPECT_EQ(t.Orden, 3);
  EXPECT_TRUE(t.LogoEmpresa.Empty()) << "a NULL logo loads as none";
  EXPECT_TRUE(t.Cargado);
  EXPECT_FALSE(t.Nuevo);

  EXPECT_EQ(lista.Load(qry), 3) << "a second load clears first";
  EXPECT_EQ(lista.GetCount(), 3);
  EXPECT_THROW(lista.GetItem(3), std::out_of_range);
}

TEST_F(ConexionesTest, EmptyTableGivesAnEmptyList) {
  TConjuntoConexiones lista;
  EXPECT_EQ(lista.Load(qry), 0);
  EXPECT_EQ(lista.GetCount(), 0);
}

TEST_F(ConexionesTest, InsertWritesOrdenAndLogoUpdateLeavesOrden) {
  TConexionBD c;
  EXPECT_EQ(c.IP, "127.0.0.1");
  EXPECT_EQ(c.Port, 3050);
  EXPECT_EQ(c.Orden, 1);
  c.Id = 7;
  c.Descripcion = "Cafetería";
  c.SetPath(R"("E:\\bd.fdb")");
  c.Orden = 5;
  Picture logo(3, 2, ColorType::RgbAlpha);
  logo.Row(1)[4] = 200;
  c.LogoEmpresa = logo;
  EXPECT_EQ(c.Insert(st), 1);
  EXPECT_FALSE(c.Nuevo);
  EXPECT_FALSE(c.Cargado);

  c.Orden = 9;
  c.Descripcion = "Cafetería nueva";
  c.LogoEmpresa = Picture();
  EXPECT_EQ(c.Update(st), 1);
  EXPECT_TRUE(c.Cargado);

  TConjuntoConexiones lista;
  ASSERT_EQ(lista.Load(qry), 1);
  const TConexionBD& r = *lista.GetItem(0);
  EXPECT_EQ(r.Orden, 5) << "update never writes the order";
  EXPECT_EQ(r.Descripcion, "Cafetería nueva");
  EXPECT_EQ(r.GetPath(), R"(E:\bd.fdb)");
  EXPECT_TRUE(r.LogoEmpresa.Empty()) << "an empty logo is stored as NULL";

  // The logo round trip.
  c.LogoEmpresa = logo;
  c.Update(st);
  TConexionBD leido;
  leido.SetKey(7);
  ASSERT_EQ(leido.Select(qry), 1);
  ASSERT_FALSE(leido.LogoEmpresa.Empty());
  EXPECT_EQ(leido.LogoEmpresa.Width(), 3);
  EXPECT_EQ(leido.LogoEmpresa.ColorAt(1, 1).r, 200);
  EXPECT_EQ(leido.GetDescripcion(), "Cafetería nueva");

  // Clear resets identity and address but keeps the order and the logo.
  leido.Clear();
  EXPECT_EQ(leido.Id, 0);
  EXPECT_EQ(leido.Descripcion, "");
  EXPECT_EQ(leido.IP, "127.0.0.1");
  EXPECT_EQ(leido.Port, 3050);
  EXPECT_EQ(leido.GetPath(), "");
  EXPECT_EQ(leido.Orden, 5);
  EXPECT_FALSE(leido.LogoEmpresa.Empty());
}

TEST_F(ConexionesTest, UnreadableLogoLeavesTheLogoAsItWas) {
  db::Statement s(tr);
  s.SetSql("INSERT INTO CONEXIONBD (ID, DESCRIPCION, PATH, LOGOEMPRESA, ORDEN) VALUES (1, 'X', 'x.fdb', :L, 1)");
  s.ParamByName("L").SetBlob("not a picture");
  s.ExecQuery();
  TConjuntoConexiones lista;
  ASSERT_EQ(lista.Load(qry), 1);
  EXPECT_TRUE(lista.GetItem(0)->LogoEmpresa.Empty());
  EXPECT_EQ(lista.GetItem(0)->Descripcion, "X");
}

TEST_F(ConexionesTest, DatasetWithoutLogoColumnLoads) {
  tdb.Exec("INSERT INTO CONEXIONBD (ID, DESCRIPCION, PATH, ORDEN) VALUES (4, 'Sin logo', 'a.fdb', 2);");
  qry.SetSql("SELECT ID, DESCRIPCION, IP, PORT, PATH, PREFIJOCFG, ORDEN FROM CONEXIONBD");
  qry.Open();
  TConexionBD c;
  c.LoadFromDataSet(qry);
  EXPECT_EQ(c.Id, 4);
  EXPECT_EQ(c.IP, "127.0.0.1") << "the column default";
  EXPECT_TRUE(c.LogoEmpresa.Empty());
}

TEST_F(ConexionesTest, InsertErrorsReachTheCaller) {
  TConexionBD c;
  c.Id = 1;
  c.Insert(st);
  EXPECT_THROW(c.Insert(st), std::exception) << "duplicate key";
}

}  // namespace
