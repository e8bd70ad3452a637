/*
 * Exercises TFormaEnvio against one stored row, 'MRW', which the fixture inserts before every
 * test. Objects are filled by hand or by Select, written with Insert, Update or Delete, and the
 * stored columns are then read back as text through Fila, so what the object believes and what the
 * table holds are checked apart. The flags Nuevo, Modificado and Cargado are checked along the
 * way, since each operation leaves them in a different state. Reads go through the query and
 * writes through the statement, both on one shared transaction, which is why a write shows up in
 * the next read.
 */
#include "sales/forma_envio.h"

#include <gtest/gtest.h>

#include "customers/municipio.h"
#include "customers/pais.h"
#include "customers/provincia.h"
#include "platform/db/query.h"
#include "support/consultas.h"
#include "support/recording_notifier.h"
#include "support/test_database.h"

namespace {

class FormaEnvioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The codes 41, 724 and 91 and the names beside them are what the tests expect back, so
    // changing a value here means changing the expected strings below.
    tdb.Exec(
        "INSERT INTO FORMAENVIO (FORMAENVIO_, DESCRIPCION, RAZONSOCIAL, NIF, DIRECCION, POBLACION, PROVINCIA,"
        " CPOSTAL, PAIS, TLF1, TLF2, FAX, EMAIL, PROVINCIA_, PAIS_, MUNICIPIO_, MUNICIPIO, ROPO)"
        " VALUES ('MRW', 'Mensajería', 'Mensajeros S.A.', 'A41000000', 'Calle Feria 3', 'Sevilla', 'Sevilla',"
        " '41003', 'España', '954000001', '954000002', '954000003', 'mrw@example.com', 41, 724, 91, 'Sevilla', 'R-12');");
  }

  // The stored values of the row, each followed by ";" (NULL as "-"); empty without the row.
  std::string Fila(const std::string& codigo) {
    // The column order fixes the order of the fields in every expected string: description,
    // province and country names, their codes, the town's code and name, the two phones and ROPO.
    return testing_support::FilaTexto(
        tr, "SELECT DESCRIPCION, PROVINCIA, PAIS, PROVINCIA_, PAIS_, MUNICIPIO_, MUNICIPIO, TLF1, TLF2, ROPO"
            " FROM FORMAENVIO WHERE FORMAENVIO_ = '" + codigo + "'");
  }

  // Declaration order matters: members are built from top to bottom, the transaction needs the
  // database, and the query and statement need the transaction. They are destroyed in reverse, so
  // the database goes last.
  testing_support::TestDatabase tdb;
  testing_support::RecordingNotifier notes;
  db::Transaction tr{tdb.database()};
  db::Query q{tr};
  db::Statement s{tr};
};

TEST_F(FormaEnvioTest, ANewShippingMethodIsEmptyAndNew) {
  TFormaEnvio f;
  EXPECT_EQ(f.Tabla, "FORMAENVIO");
  EXPECT_EQ(f.CamposClave, "FORMAENVIO_");
  EXPECT_EQ(f.NombreEntidad, "Forma Envío");
  EXPECT_EQ(f.CodigoEntidad, "FRMENV");
  EXPECT_EQ(f.LongitudCodigo, 8);
  EXPECT_EQ(f.GetCodigo(), "");
  EXPECT_EQ(f.Provincia->PROVINCIA_, 0);
  EXPECT_EQ(f.Municipio->MUNICIPIO_, 0);
  EXPECT_TRUE(f.Nuevo);
  EXPECT_FALSE(f.Modificado || f.Cargado);
}

// Select reads the row, the stored names with it; PAIS_ is also the province's country.
TEST_F(FormaEnvioTest, SelectLoadsTheRowAndItsFlags) {
  TFormaEnvio f;
  f.SetKey(Variant("MRW"));
  ASSERT_EQ(f.Select(q), 1);
  EXPECT_EQ(f.GetDescripcion(), "Mensajería");
  EXPECT_EQ(f.RAZONSOCIAL, "Mensajeros S.A.");
  EXPECT_EQ(f.TLF1, "954000001");
  EXPECT_EQ(f.TLF2, "954000002");
  EXPECT_EQ(f.ROPO, "R-12");
  EXPECT_EQ(f.Provincia->PROVINCIA_, 41);
  EXPECT_EQ(f.Provincia->PROVINCIA, "Sevilla");
  EXPECT_EQ(f.Pais->PAIS_, 724);
  EXPECT_EQ(f.Provincia->GetPais().PAIS_, 724);
  EXPECT_EQ(f.Municipio->MUNICIPIO_, 91);
  EXPECT_EQ(f.Municipio->MUNICIPIO, "Sevilla");
  EXPECT_FALSE(f.Nuevo || f.Modificado);
  EXPECT_TRUE(f.Cargado);

  TFormaEnvio nadie;
  nadie.SetCodigo("NADA");
  // Set before the failed Select so that a blanked description would be noticed; finding no row
  // must leave both fields and flags alone.
  nadie.DESCRIPCION = "sin tocar";
  EXPECT_EQ(nadie.Select(q), 0);
  EXPECT_EQ(nadie.DESCRIPCION, "sin tocar");
  EXPECT_TRUE(nadie.Nuevo);
  EXPECT_FALSE(nadie.Cargado);
}

// A row with only the code and the description changes only those two (and the flags).
TEST_F(FormaEnvioTest, ARowOfCodeAndDescriptionLoadsOnlyThose) {
  TFormaEnvio f;
  f.RAZONSOCIAL = "antes";
  f.Provincia->SetCodigo(8);
  f.Municipio->SetCodigo(5);
  // The fields given values above are missing from this result set, so the loader has to cope with
  // absent columns and not treat them as empty.
  q.SetSql("SELECT FORMAENVIO_, DESCRIPCION FROM FORMAENVIO WHERE FORMAENVIO_ = 'MRW'");
  q.Open();
  f.LoadFromDataSet(q);
  q.Close();
  EXPECT_EQ(f.FORMAENVIO_, "MRW");
  EXPECT_EQ(f.DESCRIPCION, "Mensajería");
  EXPECT_EQ(f.RAZONSOCIAL, "antes");
  EXPECT_EQ(f.Provincia->PROVINCIA_, 8);
  EXPECT_EQ(f.Municipio->MUNICIPIO_, 5);
  EXPECT_TRUE(f.Cargado);
  EXPECT_FALSE(f.Nuevo);
}

// Codes of 0 are stored as NULL; a town is stored only with a code above 0, its name with it.
TEST_F(FormaEnvioTest, InsertWritesNullForCodesThatNameNothing) {
  // The empty fields between semicolons are empty strings, while "-" is NULL. In the row "NEG" the
  // town code -3 is not above 0, so its name "Lebrija" is dropped along with it. The country name
  // España is written even when the country code is 0.
  struct Caso {
    const char* codigo;
    int provincia, pais, municipio;
    const char* nombreMunicipio;
    const char* fila;
  } casos[] = {
      {"CERO", 0, 0, 0, "", ";;España;-;-;-;-;;;;"},
      {"NEG", 0, 0, -3, "Lebrija", ";;España;-;-;-;-;;;;"},
      {"SOLONOM", 0, 0, 0, "Utrera", ";;España;-;-;-;-;;;;"},
      {"TODO", 41, 724, 7, "Utrera", ";;España;41;724;7;Utrera;;;;"},
  };
  for (const Caso& c : casos) {
    TFormaEnvio f;
    f.SetCodigo(c.codigo);
    f.Provincia->SetCodigo(c.provincia);
    f.Pais->SetCodigo(c.pais);
    f.Municipio->SetCodigo(c.municipio);
    f.Municipio->SetNombre(c.nombreMunicipio);
    // Raised by hand so that the check after Insert proves the flag is cleared, and not just that
    // it was never set.
    f.SetCargado(true);
    ASSERT_EQ(f.Insert(s), 1) << c.codigo;
    EXPECT_FALSE(f.Nuevo || f.Modificado || f.Cargado) << c.codigo;
    EXPECT_EQ(Fila(c.codigo), c.fila) << c.codigo;
  }
}

// A loaded shipping method written back keeps the province and country names it was stored with,
// and a changed province writes the name its object holds.
TEST_F(FormaEnvioTest, UpdateAfterSelectKeepsTheStoredNames) {
  TFormaEnvio f;
  f.SetCodigo("MRW");
  ASSERT_EQ(f.Select(q), 1);
  f.DESCRIPCION = "Mensajería urgente";
  ASSERT_EQ(f.Update(s), 1);
  EXPECT_TRUE(f.Cargado);
  EXPECT_FALSE(f.Nuevo || f.Modificado);
  EXPECT_EQ(Fila("MRW"), "Mensajería urgente;Sevilla;España;41;724;91;Sevilla;954000001;954000002;R-12;");

  f.Provincia->SetCodigo(11);
  f.Provincia->SetNombre("Cádiz");
  // Only the code is reset here, yet the row must lose the town's name as well.
  f.Municipio->SetCodigo(0);
  ASSERT_EQ(f.Update(s), 1);
  EXPECT_EQ(Fila("MRW"), "Mensajería urgente;Cádiz;España;11;724;-;-;954000001;954000002;R-12;");
}

TEST_F(FormaEnvioTest, DeleteRemovesTheRowAndClearsTheFlags) {
  TFormaEnvio f;
  f.SetCodigo("MRW");
  ASSERT_EQ(f.Select(q), 1);
  EXPECT_EQ(f.Delete(s), 1);
  EXPECT_FALSE(f.Nuevo || f.Modificado || f.Cargado);
  // The row is already gone, so the second call reports 0 affected rows and does not fail.
  EXPECT_EQ(f.Delete(s), 0);
  EXPECT_EQ(Fila("MRW"), "");
}

// The province's own country stays as it was in the copy; the shipping method's country is
// copied whole.
TEST_F(FormaEnvioTest, AssignCopiesTheProvinceButNotItsCountry) {
  TFormaEnvio origen;
  origen.SetCodigo("SEUR");
  origen.TLF2 = "900";
  origen.Provincia->SetCodigo(64);
  origen.Provincia->SetNombre("Gironde");
  origen.Provincia->NUT_III = "FRI12";
  // Differs from the 724 that a new object's province starts with, so a copied country would show
  // in the check below.
  origen.Provincia->GetPais().SetCodigo(250);
  origen.Pais->SetCodigo(250);
  origen.Pais->SetNombre("France");
  origen.Pais->ISO3166_2 = "FR";
  origen.Municipio->SetCodigo(3);
  origen.Municipio->SetNombre("Bordeaux");
  // The copy must still come out as new and not loaded: Assign carries the data, not the state
  // towards the database.
  origen.SetCargado(true);

  TFormaEnvio copia;
  copia.Assign(origen);
  EXPECT_EQ(copia.FORMAENVIO_, "SEUR");
  EXPECT_EQ(copia.TLF2, "900");
  EXPECT_EQ(copia.Provincia->PROVINCIA_, 64);
  EXPECT_EQ(copia.Provincia->PROVINCIA, "Gironde");
  EXPECT_EQ(copia.Provincia->NUT_III, "FRI12");
  EXPECT_EQ(copia.Provincia->GetPais().PAIS_, 724);
  EXPECT_EQ(copia.Pais->PAIS_, 250);
  EXPECT_EQ(copia.Pais->PAIS, "France");
  EXPECT_EQ(copia.Pais->ISO3166_2, "FR");
  EXPECT_EQ(copia.Municipio->MUNICIPIO, "Bordeaux");
  EXPECT_TRUE(copia.Nuevo);
  EXPECT_FALSE(copia.Cargado);
}

}  // namespace
