#include "tills/vendedor.h"

#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "catalogue/magnitud.h"
#include "customers/pais.h"
#include "customers/provincia.h"
#include "foundation/ficheros.h"
#include "platform/db/query.h"
#include "support/test_database.h"
#include "tills/departamento.h"
#include "tills/perfil.h"
#include "tills/permiso.h"
#include "tills/tabla_comision.h"

using testing_support::TestDatabase;

namespace {

// GoogleTest builds a new fixture object for each test, so each one starts with a TestDatabase of
// its own.
class VendedorTest : public ::testing::Test {
 protected:
  // A waiter with every field set, as the back office would save one.
  static void Rellenar(TVendedor& v) {
    // Paired fields get different values, such as units 'H' and 'D', costs 12.25 and 13.5, and
    // rates 20 and 25, so that two swapped columns show up in the round trip.
    v.SetVendedor("0007");
    v.SetNombre("Ana");
    v.SetComision(2.5);
    v.SetLogin("ana");
    v.SetPass("pw");
    v.SetPin("1234");
    v.SetUsrTagId("B-77");
    v.Perfil->SetCodigo("CAM");
    v.Magnitud->SetCodigo("H");
    v.Magnitud2->SetCodigo("D");
    v.SetCosteMO(12.25);
    v.SetImagen("ana.png");
    v.TablaComision->SetCodigo(3);
    v.Categoria = "Jefe de sala";
    v.Nif = "12345678Z";
    v.NombreCompleto = "Ana Pérez";
    v.Direccion = "Calle Mayor 1";
    v.Poblacion = "Burgos";
    v.CPostal = "09001";
    v.TlfFijo = "947000000";
    v.TlfMovil = "600000000";
    v.Email = "ana@bar.es";
    v.Puesto = "Sala";
    v.SetCosteMO2(13.5);
    v.SetTarifaMO1(20);
    v.SetTarifaMO2(25);
    v.Provincia->SetCodigo(9);
    v.Provincia->SetNombre("Burgos");
    // Differs from the 724 that a new waiter starts with; a country that was not saved or not read
    // would otherwise go unnoticed.
    v.Pais->SetCodigo(250);
    v.Pais->SetNombre("Francia");
    v.Departamento->SetCodigo("SALA");
    v.GoogleCalendarId = "cal-ana";
    v.AvisoAcciones = true;
    v.AvisoAntelacionMin = 15;
    v.EmailCC = "jefe@bar.es";
    v.FechaAlta = TDateTime::FromParts(2024, 3, 1, 10, 30, 0);
    v.FechaBaja = TDateTime::FromParts(2027, 1, 31);
    v.CtaContable = "6400001";
    v.Repartidor = true;
    v.DefValues = {4, "A01"};
  }
  TestDatabase tdb;
};

// Writes a full waiter, reads it into a second object, changes that one, saves it and reads it
// into a third. Rellenar and the checks here go together: a column is covered only when it has a
// value there and a check here.
TEST_F(VendedorTest, RoundTripOfEveryColumn) {
  db::Transaction tr(tdb.database());
  db::Statement s(tr);
  db::Query q(tr);
  TVendedor v;
  Rellenar(v);
  v.Ficheros->Add().Path = "/docs/contrato.pdf";
  EXPECT_EQ(v.Insert(s), 1);
  // Insert leaves all three flags off: the object is no longer new, but it does not count as
  // loaded either. Select is what sets Cargado.
  EXPECT_FALSE(v.Nuevo || v.Modificado || v.Cargado);

  TVendedor r;
  r.SetVendedor("0007");
  // Stops the test when the row is not found, since each check below would then fail for the same
  // reason.
  ASSERT_EQ(r.Select(q), 1);
  EXPECT_TRUE(r.Cargado);
  EXPECT_FALSE(r.Nuevo);
  EXPECT_EQ(r.GetVendedor(), "0007");
  EXPECT_EQ(r.GetKey(), Variant("0007"));
  EXPECT_EQ(r.GetDescripcion(), "Ana");
  EXPECT_EQ(r.GetImagen(), "ana.png");
  EXPECT_DOUBLE_EQ(r.Comision, 2.5);
  EXPECT_EQ(r.GetLogin(), "ana");
  EXPECT_EQ(r.GetPass(), "pw");
  EXPECT_EQ(r.GetPin(), "1234");
  EXPECT_EQ(r.GetUsrTagId(), "B-77");
  EXPECT_EQ(r.GetCodigoPerfil(), "CAM");
  EXPECT_EQ(r.Magnitud->MAGNITUD_, "H");
  EXPECT_EQ(r.Magnitud2->MAGNITUD_, "D");
  EXPECT_DOUBLE_EQ(r.CosteMO, 12.25);
  EXPECT_EQ(r.TablaComision->Codigo, 3);
  EXPECT_EQ(r.Categoria, "Jefe de sala");
  EXPECT_EQ(r.Nif, "12345678Z");
  EXPECT_EQ(r.NombreCompleto, "Ana Pérez");
  EXPECT_EQ(r.Direccion, "Calle Mayor 1");
  EXPECT_EQ(r.Poblacion, "Burgos");
  EXPECT_EQ(r.CPostal, "09001");
  EXPECT_EQ(r.ProvinciaTexto, "Burgos");
  EXPECT_EQ(r.PaisTexto, "Francia");
  EXPECT_EQ(r.TlfFijo, "947000000");
  EXPECT_EQ(r.TlfMovil, "600000000");
  EXPECT_EQ(r.Email, "ana@bar.es");
  EXPECT_EQ(r.Puesto, "Sala");
  EXPECT_DOUBLE_EQ(r.CosteMO2, 13.5);
  EXPECT_DOUBLE_EQ(r.TarifaMO1, 20);
  EXPECT_DOUBLE_EQ(r.TarifaMO2, 25);
  EXPECT_EQ(r.Provincia->GetCodigo(), 9);
  // Rellenar gives 250 only to the waiter's own country, and the province's country starts at 724,
  // so the load has to hand the waiter's country on to the province.
  EXPECT_EQ(r.Provincia->GetPais().GetCodigo(), 250);
  EXPECT_EQ(r.Pais->GetCodigo(), 250);
  EXPECT_EQ(r.Departamento->Codigo, "SALA");
  EXPECT_EQ(r.GoogleCalendarId, "cal-ana");
  EXPECT_TRUE(r.AvisoAcciones);
  EXPECT_EQ(r.AvisoAntelacionMin, 15);
  EXPECT_EQ(r.EmailCC, "jefe@bar.es");
  EXPECT_EQ(r.FechaAlta.FormatDateTime(), "01/03/2024 10:30:00");
  EXPECT_EQ(r.FechaBaja.FormatDate(), "31/01/2027");
  EXPECT_EQ(r.CtaContable, "6400001");
  EXPECT_TRUE(r.Repartidor);
  EXPECT_EQ(r.DefValues.Serie, 4);
  EXPECT_EQ(r.DefValues.Almacen, "A01");
  ASSERT_EQ(r.Ficheros->GetCount(), 1);
  EXPECT_EQ(r.Ficheros->GetItem(0).Path, "/docs/contrato.pdf");

  // Update rewrites the row and the attached files (not doubled).
  r.SetNombre("Ana María");
  // Both flags were saved as true, so reading them back as false proves that Update writes them.
  r.Repartidor = false;
  r.AvisoAcciones = false;
  EXPECT_EQ(r.Update(s), 1);
  EXPECT_TRUE(r.Cargado);
  TVendedor u;
  u.SetVendedor("0007");
  ASSERT_EQ(u.Select(q), 1);
  EXPECT_EQ(u.Nombre, "Ana María");
  EXPECT_FALSE(u.Repartidor);
  EXPECT_FALSE(u.AvisoAcciones);
  EXPECT_EQ(u.Ficheros->GetCount(), 1);

  // The two flags are stored in different forms, AVISO_ACCIONES as a letter and REPARTIDOR as a
  // number, so the raw columns are checked as well. No WHERE is needed because the table holds
  // this one waiter.
  q.SetSql("SELECT AVISO_ACCIONES, REPARTIDOR FROM VENDEDOR");
  q.Open();
  EXPECT_EQ(q.FieldByName("AVISO_ACCIONES").AsString(), "N");
  EXPECT_EQ(q.FieldByName("REPARTIDOR").AsInteger(), 0);
}

// Empty or zero codes go in as NULL, while the province's text goes in as an empty string. Insert
// accepts a waiter without a profile and stores NULL; Update refuses one, as
// UpdateWithoutProfileWritesNothing shows.
TEST_F(VendedorTest, EmptyFieldsAreStoredAsTheTillProductExpects) {
  db::Transaction tr(tdb.database());
  db::Statement s(tr);
  db::Query q(tr);
  TVendedor v;
  v.SetVendedor("0001");
  v.SetNombre("Luis");
  // A TDateTime counts days, so 0.75 is 18:00 with a day part of 0, and FECHABAJA has to end up
  // NULL.
  v.FechaBaja = TDateTime(0.75);      // a time alone is no leaving date
  v.DefValues = {0, "   "};           // no series, a warehouse of blanks
  ASSERT_EQ(v.Insert(s), 1);

  q.SetSql("SELECT * FROM VENDEDOR");
  q.Open();
  for (const char* nulo : {"MAGNITUD_", "MAGNITUD2_", "TABLACOMISION", "PROVINCIA_", "USRTAGID",
                           "DEPARTAMENTO_", "FECHABAJA", "PERFIL_"}) {
    SCOPED_TRACE(nulo);
    EXPECT_TRUE(q.FieldByName(nulo).IsNull());
  }
  EXPECT_EQ(q.FieldByName("PAIS_").AsInteger(), 724);  // the default country
  EXPECT_EQ(q.FieldByName("PAIS").AsString(), "España");
  EXPECT_EQ(q.FieldByName("PROVINCIA").AsString(), "");
  // Tells an empty text from NULL, which the comparison with "" does not settle by itself.
  EXPECT_FALSE(q.FieldByName("PROVINCIA").IsNull());
  EXPECT_EQ(q.FieldByName("AVISO_ACCIONES").AsString(), "N");
  // The test sets no joining date; the value is the current time that a new waiter starts with.
  EXPECT_FALSE(q.FieldByName("FECHAALTA").IsNull());
  q.Close();
  q.SetSql("SELECT * FROM VEND_DEFVAL");
  q.Open();
  // The row of default values is written even when there is nothing to keep: series 0 and a
  // warehouse of blanks both turn into NULL inside it.
  ASSERT_EQ(q.RecordCount(), 1);
  EXPECT_TRUE(q.FieldByName("SERIE_").IsNull());
  EXPECT_TRUE(q.FieldByName("ALMACEN_").IsNull());
}

TEST_F(VendedorTest, SavingTakesProvinceAndCountryTextsFromTheEmbeddedObjects) {
  // The row is inserted by SQL, so the load is tested on data that no TVendedor has written.
  tdb.Exec(
      "INSERT INTO VENDEDOR (VENDEDOR_, NOMBRE, LOGIN, PASS, PIN, PERFIL_, PROVINCIA, PROVINCIA_, PAIS, PAIS_)"
      " VALUES ('0002', 'Eva', 'eva', 'e', '2', 'CAM', 'Soria', 42, 'Francia', 250);");
  db::Transaction tr(tdb.database());
  db::Statement s(tr);
  db::Query q(tr);
  TVendedor v;
  v.SetVendedor("0002");
  ASSERT_EQ(v.Select(q), 1);
  // The province and the country each live twice in a loaded waiter, as a plain text and as an
  // embedded object. Saving writes from the object, so Select has to fill its name too, or the
  // unchanged save below would lose 'Soria'.
  EXPECT_EQ(v.ProvinciaTexto, "Soria");
  EXPECT_EQ(v.PaisTexto, "Francia");

  // Loaded and saved unchanged: nothing of the address is lost.
  ASSERT_EQ(v.Update(s), 1);
  q.SetSql("SELECT PROVINCIA, PROVINCIA_, PAIS, PAIS_ FROM VENDEDOR");
  q.Open();
  EXPECT_EQ(q.FieldByName("PROVINCIA").AsString(), "Soria");
  EXPECT_EQ(q.FieldByName("PROVINCIA_").AsInteger(), 42);
  EXPECT_EQ(q.FieldByName("PAIS").AsString(), "Francia");
  EXPECT_EQ(q.FieldByName("PAIS_").AsInteger(), 250);
  q.Close();

  // A province chosen for the waiter is written with its own name, not the old text.
  v.Provincia->SetCodigo(9);
  v.Provincia->SetNombre("Burgos");
  ASSERT_EQ(v.Update(s), 1);
  // Runs the SQL set earlier once more: Close ended the previous result but kept the text, and the
  // query must be opened again to see the second update.
  q.Open();
  EXPECT_EQ(q.FieldByName("PROVINCIA").AsString(), "Burgos");
  EXPECT_EQ(q.FieldByName("PROVINCIA_").AsInteger(), 9);
}

// The object is not loaded and its profile has no code, so Update has to throw before its first
// write. The name in VENDEDOR and the empty VEND_DEFVAL both show that nothing got through.
TEST_F(VendedorTest, UpdateWithoutProfileWritesNothing) {
  tdb.Exec("INSERT INTO VENDEDOR (VENDEDOR_, NOMBRE, PERFIL_) VALUES ('0003', 'Sin perfil', NULL);");
  db::Transaction tr(tdb.database());
  db::Statement s(tr);
  db::Query q(tr);
  TVendedor v;
  v.SetVendedor("0003");
  v.SetNombre("Cambiado");
  // Caught by hand because EXPECT_THROW checks only the type of the exception, and here the
  // message counts too. FAIL does not throw; it records the failure and leaves the test.
  try {
    v.Update(s);
    FAIL() << "an update without profile must be refused";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Debe seleccionar un perfil");
  }
  q.SetSql("SELECT NOMBRE FROM VENDEDOR");
  q.Open();
  EXPECT_EQ(q.FieldByName("NOMBRE").AsString(), "Sin perfil");
  q.Close();
  q.SetSql("SELECT COUNT(*) AS N FROM VEND_DEFVAL");
  q.Open();
  EXPECT_EQ(q.FieldByName("N").AsInteger(), 0);
}

// Delete removes the VENDEDOR row only. The rows for default values and attached files stay, one
// of each here.
TEST_F(VendedorTest, DeleteLeavesDefaultValuesAndFiles) {
  db::Transaction tr(tdb.database());
  db::Statement s(tr);
  db::Query q(tr);
  TVendedor v;
  Rellenar(v);
  v.Ficheros->Add().Path = "a.txt";
  v.Insert(s);
  EXPECT_EQ(v.Delete(s), 1);
  EXPECT_FALSE(v.Nuevo || v.Cargado);
  TVendedor r;
  r.SetVendedor("0007");
  // A Select that finds no row answers 0 rather than throwing, and leaves the object's fields
  // alone.
  EXPECT_EQ(r.Select(q), 0);
  EXPECT_EQ(r.Nombre, "");  // unchanged
  q.SetSql("SELECT (SELECT COUNT(*) FROM VEND_DEFVAL) AS D, (SELECT COUNT(*) FROM FICHERO_VENDEDOR) AS F FROM RDB$DATABASE");
  q.Open();
  EXPECT_EQ(q.FieldByName("D").AsInteger(), 1);
  EXPECT_EQ(q.FieldByName("F").AsInteger(), 1);
}

// The waiter's row holds only the unit's code; description and flags come from MAGNITUD, where 'S'
// is read as true. RoundTripOfEveryColumn inserts no such row and still gets the codes back, so a
// missing unit does not lose its code.
TEST_F(VendedorTest, UnitsAreLoadedFromTheirOwnRows) {
  tdb.Exec(
      "INSERT INTO MAGNITUD VALUES ('H', 'Horas', 'S', 'N', NULL);"
      "INSERT INTO VENDEDOR (VENDEDOR_, NOMBRE, MAGNITUD_, MAGNITUD2_, PERFIL_) VALUES ('0004', 'Rosa', 'H', NULL, 'CAM');");
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  TVendedor v;
  // Gives the second unit something to lose: its column is NULL, and the load has to clear the 'X'
  // instead of leaving it.
  v.Magnitud2->SetCodigo("X");
  v.SetVendedor("0004");
  ASSERT_EQ(v.Select(q), 1);
  EXPECT_EQ(v.Magnitud->MAGNITUD_, "H");
  EXPECT_EQ(v.Magnitud->DESCRIPCION, "Horas");
  EXPECT_TRUE(v.Magnitud->SEXAGESIMAL);
  EXPECT_EQ(v.Magnitud2->MAGNITUD_, "");  // NULL: a cleared unit
}

TEST(Vendedor, NewAndClearedWaiter) {
  TVendedor v;
  EXPECT_EQ(v.Tabla, "VENDEDOR");
  EXPECT_EQ(v.CamposClave, "VENDEDOR_");
  EXPECT_EQ(v.LongitudCodigo, 4);
  EXPECT_EQ(v.NombreEntidad, "Vendedor");
  EXPECT_EQ(v.CodigoEntidad, "VEND");
  EXPECT_EQ(v.Pais->GetCodigo(), 724);
  EXPECT_EQ(v.Pais->GetNombre(), "España");
  EXPECT_EQ(v.Provincia->GetCodigo(), 0);
  EXPECT_TRUE(v.Nuevo);
  // Dates count in days, so 1.0 / 24 allows one hour between the two readings of the clock.
  EXPECT_NEAR(v.FechaAlta.value, TDateTime::Now().value, 1.0 / 24);
  EXPECT_TRUE(v.FechaBaja.IsZero());

  v.SetVendedor("0001");
  v.SetLogin("a");
  v.SetPass("b");
  v.SetPin("c");
  v.SetNombre("Ana");
  v.AvisoAcciones = true;
  v.Repartidor = true;
  v.Pais->SetCodigo(250);
  v.TablaComision->SetCodigo(3);
  v.Departamento->SetCodigo("SALA");
  v.Magnitud->SetCodigo("H");
  v.Perfil->SetCodigo("CAM");
  v.FechaBaja = TDateTime(100);
  v.Cargado = true;
  v.Nuevo = false;
  // For a waiter, Clear empties the credentials and the code too and puts the flags back to those
  // of a new object; on a plain TUsuario both are left as they are.
  v.Clear();
  EXPECT_EQ(v.GetVendedor(), "");
  EXPECT_EQ(v.GetLogin(), "");
  EXPECT_EQ(v.GetPass(), "");
  EXPECT_EQ(v.GetPin(), "");
  EXPECT_EQ(v.Nombre, "");
  EXPECT_TRUE(v.AvisoAcciones);  // the one field Clear keeps
  EXPECT_FALSE(v.Repartidor);
  EXPECT_EQ(v.Pais->GetCodigo(), 724);
  EXPECT_EQ(v.TablaComision->Codigo, 0);
  EXPECT_EQ(v.Departamento->Codigo, "");
  EXPECT_EQ(v.Magnitud->MAGNITUD_, "");
  EXPECT_EQ(v.GetCodigoPerfil(), "");
  EXPECT_TRUE(v.FechaBaja.IsZero());
  EXPECT_TRUE(v.Nuevo);
  EXPECT_FALSE(v.Cargado);
}

TEST(Vendedor, AssignCopiesTheWaiterAndSharesTheProfile) {
  TVendedor a;
  a.SetVendedor("0001");
  a.SetLogin("ana");
  a.SetNombre("Ana");
  a.SetComision(3);
  a.Perfil->SetCodigo("CAM");
  a.TablaComision->SetCodigo(5);
  a.Magnitud->SetCodigo("H");
  a.Magnitud2->SetCodigo("D");
  a.Provincia->SetCodigo(9);
  // A value other than the 724 of a new waiter, so the check on the copy can tell whether the
  // province's country came along.
  a.Provincia->GetPais().SetCodigo(1);
  a.Pais->SetCodigo(250);
  a.Departamento->SetCodigo("SALA");
  a.Puesto = "Sala";
  a.EmailCC = "x@y";
  a.Repartidor = true;
  a.FechaBaja = TDateTime(50000);
  a.DefValues = {2, "A02"};

  TVendedor b;
  b.Assign(a);
  EXPECT_EQ(b.GetVendedor(), "0001");
  EXPECT_EQ(b.GetLogin(), "ana");
  EXPECT_EQ(b.Nombre, "Ana");
  EXPECT_DOUBLE_EQ(b.Comision, 3);
  EXPECT_EQ(b.TablaComision->Codigo, 5);
  EXPECT_EQ(b.Magnitud->MAGNITUD_, "H");
  EXPECT_EQ(b.Magnitud2->MAGNITUD_, "D");
  EXPECT_EQ(b.Provincia->GetCodigo(), 9);
  EXPECT_EQ(b.Provincia->GetPais().GetCodigo(), 724);  // the province's own country is not copied
  EXPECT_EQ(b.Pais->GetCodigo(), 250);
  EXPECT_EQ(b.Departamento->Codigo, "SALA");
  EXPECT_EQ(b.Puesto, "Sala");
  EXPECT_EQ(b.EmailCC, "x@y");
  EXPECT_TRUE(b.Repartidor);
  EXPECT_EQ(b.FechaBaja, TDateTime(50000));
  EXPECT_EQ(b.DefValues.Almacen, "A02");
  // Compares addresses, not contents: after Assign both waiters hold the same profile object, so a
  // change through one is seen by the other. CopiarCargado gives the copy a separate one.
  EXPECT_EQ(&b.GetPerfil(), &a.GetPerfil());
}

// The waiter's department.
TEST(Departamento, RoundTrip) {
  TestDatabase tdb;
  db::Transaction tr(tdb.database());
  db::Statement s(tr);
  db::Query q(tr);
  TDepartamento d;
  EXPECT_EQ(d.CodigoEntidad, "DPTO");
  d.SetCodigo("COC");
  d.SetDescripcion("Cocina");
  d.SetObservaciones("Turno de noche");
  EXPECT_EQ(d.Insert(s), 1);
  TDepartamento r;
  r.SetCodigo("COC");
  ASSERT_EQ(r.Select(q), 1);
  EXPECT_EQ(r.GetDescripcion(), "Cocina");
  EXPECT_EQ(r.Observaciones, "Turno de noche");
  r.SetDescripcion("Cocina caliente");
  EXPECT_EQ(r.Update(s), 1);
  TDepartamento copia;
  copia.Assign(r);
  EXPECT_EQ(copia.Descripcion, "Cocina caliente");
  EXPECT_EQ(copia.GetKey(), Variant("COC"));
  EXPECT_EQ(r.Delete(s), 1);
  // Assign copied the key 'COC' as well, so this looks for the row just deleted. It finds none,
  // and the description copied earlier stays.
  EXPECT_EQ(copia.Select(q), 0);
  EXPECT_EQ(copia.Descripcion, "Cocina caliente");
}

// Everything a load of a waiter sets, as text: the columns as they would be written, the texts
// read only, the credentials, profile, default values and rights, the embedded objects with their
// flags, the flags and the attached files.
std::string TodoLoCargado(const TVendedor& v, db::Transaction& tr) {
  // The insert statement is prepared and bound but never executed: only its parameters are read,
  // and nothing is written. Going through Definicion means that a column added there appears in
  // the text without a change here.
  db::Statement s(tr);
  s.SetSql(TVendedor::Definicion().SqlInsert("VENDEDOR"));
  TVendedor::Definicion().Enlazar(v, s);
  std::string out;
  for (int i = 0; i < s.ParamCount(); ++i)
    out += s.Params(i).name() + (s.Params(i).IsNull() ? "=NULL" : "=" + s.Params(i).value().ToString()) + "\n";
  // One letter for each flag that is on, or a dash, followed by the three auxiliary values. An
  // object that is only loaded, with zeros and an empty text, gives "--C0/0/".
  auto flags = [](const TObjetoGestion& o) {
    return std::string(o.Nuevo ? "N" : "-") + (o.Modificado ? "M" : "-") + (o.Cargado ? "C" : "-") +
           std::to_string(o.ModoNumeracion) + "/" + std::to_string(o.DatoAuxiliar) + "/" + o.TextoAuxiliar;
  };
  out += "vendedor " + flags(v) + " " + v.GetLogin() + "|" + v.GetPass() + "|" + v.GetPin() + "|" + v.GetUsrTagId() +
         "|" + v.ProvinciaTexto + "|" + v.PaisTexto + "\n";
  out += "perfil " + flags(*v.Perfil) + " " + v.Perfil->Codigo + "|" + v.Perfil->Nombre + "|" +
         std::to_string(v.Perfil->Permisos->GetCount()) + "\n";
  out += "defvalues " + std::to_string(v.DefValues.Serie) + "|" + v.DefValues.Almacen + "\n";
  for (int b : v.BitsDerechos) out += std::to_string(b) + " ";
  out += "\nadministrador " + v.Administrador.Login + "\n";
  // Following the embedded objects builds those that are still pending, so a check on Pendiente
  // has to come before a call to this function.
  const TProvincia& p = *v.Provincia;
  out += "provincia " + flags(p) + " " + std::to_string(p.PROVINCIA_) + "|" + p.PROVINCIA + "|" +
         std::to_string(p.AUTONOMIA_) + "|" + p.AUTONOMIA + "|" + p.NUT_III + "|" + flags(p.GetPais()) + " " +
         std::to_string(p.GetPais().PAIS_) + "|" + p.GetPais().PAIS + "|" + p.GetPais().ISO3166_2 + "\n";
  out += "pais " + flags(*v.Pais) + " " + std::to_string(v.Pais->PAIS_) + "|" + v.Pais->PAIS + "|" +
         v.Pais->ISO3166_2 + "|" + v.Pais->ISO3166_3 + "\n";
  // Both units get the same label, and their order tells them apart: if the two were swapped, the
  // text would differ.
  for (const TMagnitud* m : {v.Magnitud.get(), v.Magnitud2.get()})
    out += "magnitud " + flags(*m) + " " + m->MAGNITUD_ + "|" + m->DESCRIPCION + "|" + (m->SEXAGESIMAL ? "S" : "N") +
           (m->PORCAJAS ? "S" : "N") + "|" + m->RETO_CODUD + "\n";
  out += "departamento " + flags(*v.Departamento) + " " + v.Departamento->Codigo + "|" + v.Departamento->Descripcion +
         "\n";
  out += "tabla " + flags(*v.TablaComision) + " " + std::to_string(v.TablaComision->Codigo) + "|" +
         std::to_string(v.TablaComision->GetCount()) + "\n";
  for (int i = 0; i < v.Ficheros->GetCount(); ++i) {
    TFicheroAdjunto& f = v.Ficheros->GetItem(i);
    // "(null)" marks a file that has no document, so it does not read the same as one whose
    // document is empty.
    out += "fichero " + f.Path + "|" + f.Descripcion + "|" + f.Documento.value_or("(null)") + "|" +
           f.Fecha.FormatDateTime() + "\n";
  }
  return out;
}

// A waiter read once and copied to others (a document naming one waiter on many lines): each copy
// is what its own load gives, down to the units' and province's details, the flags and the
// attached files, and has a profile of its own.
TEST_F(VendedorTest, ACopyOfALoadedWaiterIsWhatALoadGives) {
  // The two units are opposites in their flags, S/N against N/S, and only 'D' has a value in the
  // last column, so details taken from the wrong unit are noticed.
  tdb.Exec(
      "INSERT INTO MAGNITUD VALUES ('H', 'Horas', 'S', 'N', NULL);"
      "INSERT INTO MAGNITUD VALUES ('D', 'Días', 'N', 'S', 'DD');");
  db::Transaction tr(tdb.database());
  db::Statement s(tr);
  db::Query q(tr);
  {
    TVendedor v;
    Rellenar(v);
    v.Ficheros->Add().Path = "/docs/contrato.pdf";
    TFicheroAdjunto& f = v.Ficheros->Add();
    f.Path = "/docs/foto.png";
    f.Descripcion = "Foto";
    // The length is given because the content holds a zero byte: 3 + 1 + 5 = 9 characters. Without
    // it the string would end after "PNG", and a copy that cut documents at a zero byte would
    // pass.
    f.Documento = std::string("PNG\0bytes", 9);
    f.Fecha = TDateTime::FromParts(2026, 5, 4, 3, 2, 1);
    ASSERT_EQ(v.Insert(s), 1);
  }
  TVendedor cargado;
  cargado.SetVendedor("0007");
  ASSERT_EQ(cargado.Select(q), 1);
  const std::string esperado = TodoLoCargado(cargado, tr);
  // Makes sure that the reference text really holds the unit's details: 'N' for SEXAGESIMAL, 'S'
  // for PORCAJAS, then DD. If they were absent from both sides, the comparisons below would agree
  // without proving anything.
  ASSERT_NE(esperado.find("magnitud --C0/0/ D|Días|NS|DD"), std::string::npos) << esperado;
  ASSERT_NE(esperado.find("fichero /docs/foto.png|Foto|"), std::string::npos) << esperado;

  // A second load of the same row, so that the copies are made from a waiter whose parts no
  // earlier dump has reached.
  TVendedor leido;
  leido.SetVendedor("0007");
  ASSERT_EQ(leido.Select(q), 1);
  // Two rounds, because the first ends by changing the copy's profile and file path. If either
  // were shared with the origin, the second copy would no longer match.
  for (int vez = 0; vez < 2; ++vez) {
    TVendedor copia;
    copia.CopiarCargado(leido);
    EXPECT_EQ(TodoLoCargado(copia, tr), esperado);
    EXPECT_NE(copia.Perfil.get(), leido.Perfil.get());
    copia.Perfil->SetCodigo("OTRO");
    copia.Ficheros->GetItem(0).Path = "cambiado";
  }
  // Copied into a waiter that is not new, whatever its objects hold or still have to build: it
  // keeps nothing of what it was.
  const std::function<void(TVendedor&)> antes[] = {
      [](TVendedor& v) { v.Clear(); },
      [](TVendedor& v) {
        // Leaves details in the embedded objects that a copy of the codes alone would not remove,
        // such as the flag of the unit and the country inside the province.
        v.Magnitud->SetCodigo("H");
        v.Magnitud->SEXAGESIMAL = true;
        v.Provincia->SetNombre("Otra");
        v.Provincia->GetPais().SetCodigo(99);
        v.TablaComision->Codigo = 42;
        v.Departamento->SetCodigo("ZZ");
        v.Pais->SetNombre("Otro");
      },
      [&](TVendedor& v) {
        v.SetVendedor("0007");
        // ASSERT_EQ works here because the lambda returns nothing; on a failure it leaves the
        // lambda only, and the test goes on.
        ASSERT_EQ(v.Select(q), 1);
        v.Magnitud2->SetCodigo("H");
        v.Provincia->SetNombre("Otra");
        v.Pais->SetModificado(true);
        v.Departamento->SetCodigo("ZZ");
      },
      [](TVendedor& v) {
        v.Magnitud->SetCodigo("H");
        v.Clear();
      },
  };
  for (const auto& preparar : antes) {
    TVendedor copia;
    preparar(copia);
    copia.CopiarCargado(leido);
    EXPECT_EQ(TodoLoCargado(copia, tr), esperado);
  }
  EXPECT_EQ(TodoLoCargado(leido, tr), esperado);  // the origin is left as it was read

  // The copy's own profile, held by nobody else, is taken for the copied one with nothing left
  // of what it had (its permissions included); one it shares, with another waiter or with the
  // origin, stays as it is for them and the copy gets a new one.
  {
    TVendedor copia;
    copia.Perfil->SetCodigo("VIEJO");
    copia.Perfil->Permisos->Add(std::make_unique<TPermiso>());
    copia.Perfil->SetModificado(true);
    // Remembers the address, to tell a profile reused in place from one that was replaced by an
    // equal one.
    const TPerfil* propio = copia.Perfil.get();
    copia.CopiarCargado(leido);
    EXPECT_EQ(TodoLoCargado(copia, tr), esperado);
    EXPECT_EQ(copia.Perfil.get(), propio);
    // The list of permissions points back to its profile. After the copy it has to name this
    // waiter's profile, not that of the origin.
    EXPECT_EQ(copia.Perfil->Permisos->Perfil, propio);
  }
  {
    TVendedor otro, copia;
    otro.Perfil->SetCodigo("OTRO");
    otro.Perfil->Permisos->Add(std::make_unique<TPermiso>());
    copia.Assign(otro);
    // Confirms the starting point: Assign has made both waiters share one profile, the case in
    // which CopiarCargado must not write into it.
    ASSERT_EQ(copia.Perfil, otro.Perfil);
    copia.CopiarCargado(leido);
    EXPECT_EQ(TodoLoCargado(copia, tr), esperado);
    EXPECT_NE(copia.Perfil, otro.Perfil);
    EXPECT_EQ(otro.Perfil->Codigo, "OTRO");
    EXPECT_EQ(otro.Perfil->Permisos->GetCount(), 1);
  }
  {
    TVendedor copia;
    copia.Assign(leido);
    ASSERT_EQ(copia.Perfil, leido.Perfil);
    copia.CopiarCargado(leido);
    EXPECT_EQ(TodoLoCargado(copia, tr), esperado);
    EXPECT_NE(copia.Perfil, leido.Perfil);
  }

  // Through a shared copy: each waiter builds its parts only when it reaches them, and is then
  // what the copy above gives, also once the shared copy is let go by everybody else.
  std::shared_ptr<const TVendedor> compartido = TVendedor::Compartido(leido);
  EXPECT_EQ(TodoLoCargado(*compartido, tr), esperado);
  {
    TVendedor copia;
    copia.CopiarCargado(compartido);
    // Has to be checked before the dump below, which reaches each part and so ends the pending
    // state. The profile is a separate matter: the copy must have one of its own.
    EXPECT_TRUE(copia.Provincia.Pendiente());
    EXPECT_TRUE(copia.Magnitud2.Pendiente());
    EXPECT_EQ(TodoLoCargado(copia, tr), esperado);
    EXPECT_NE(copia.Perfil.get(), compartido->Perfil.get());
    // Changes two parts of this copy, one of them nested in the province. The loop that follows
    // copies from the same shared waiter and still expects the loaded values, so the changes must
    // not get through to it.
    copia.Magnitud->SetCodigo("H");
    copia.Provincia->GetPais().SetCodigo(99);
  }
  for (const auto& preparar : antes) {
    TVendedor copia;
    preparar(copia);
    copia.CopiarCargado(compartido);
    EXPECT_EQ(TodoLoCargado(copia, tr), esperado);
  }
  // Cleared or assigned before its parts are reached, a waiter's parts are what they are after
  // the same step on a waiter that copied them at once.
  const auto partes = [&](const TVendedor& v) {
    // Keeps only the lines of the embedded objects; rfind with position 0 matches at the start of
    // the line only. The rest of the text is left out, since this comparison is about the parts
    // alone.
    std::string out;
    std::istringstream lineas(TodoLoCargado(v, tr));
    for (std::string l; std::getline(lineas, l);)
      for (const char* parte : {"provincia ", "pais ", "magnitud ", "departamento ", "tabla "})
        if (l.rfind(parte, 0) == 0) out += l + "\n";
    return out;
  };
  // A waiter with only its starting values: assigning it must replace the loaded parts, also those
  // that have not been built yet.
  TVendedor nueva;
  const std::function<void(TVendedor&)> despues[] = {
      [](TVendedor& v) { v.Clear(); },
      [&](TVendedor& v) { v.Assign(nueva); },
  };
  TVendedor suelta;
  suelta.CopiarCargado(compartido);
  for (const auto& paso : despues) {
    // The same step runs on a copy that has its parts already and on one that still has to build
    // them, and both must end alike.
    TVendedor enSeguida, alLlegar;
    enSeguida.CopiarCargado(leido);
    alLlegar.CopiarCargado(compartido);
    paso(enSeguida);
    paso(alLlegar);
    EXPECT_EQ(partes(alLlegar), partes(enSeguida));
    // Guards against an empty agreement: the parts must also differ from those of an untouched
    // copy, so the step really changed them.
    EXPECT_NE(partes(alLlegar), partes(suelta));
  }
  // Gives up the test's own hold on the shared waiter; what is compared next has to rest on what
  // the copy itself keeps.
  compartido.reset();
  EXPECT_EQ(TodoLoCargado(suelta, tr), esperado);
}

}  // namespace
