/*
 * Checks how countries and provinces are loaded from a database, and what clearing and copying
 * them keeps. The database tests share a fixture that stores a small territory; they open a
 * transaction and a query, set a code on an object and call Select, which searches by that code
 * and answers 0 when nothing matches. One test drives LoadFromDataSet over a query it opens
 * itself. The other tests work on objects in memory only.
 */
#include "customers/pais.h"

#include <gtest/gtest.h>

#include "customers/municipio.h"
#include "customers/provincia.h"
#include "platform/db/query.h"
#include "support/test_database.h"

using testing_support::TestDatabase;

namespace {

// The defaults are the same values as the stored row of Spain, so the checks serve for a new
// country, a cleared one, a failed search and a loaded Spain.
void EsElPaisPorDefecto(const TPais& p) {
  EXPECT_EQ(p.PAIS_, 724);
  EXPECT_EQ(p.PAIS, "España");
  EXPECT_EQ(p.ISO3166_2, "ES");
  EXPECT_EQ(p.ISO3166_3, "ESP");
}

// Spain with two regions and three provinces, Portugal with none, and a province whose region is
// missing.
class TerritorioTest : public ::testing::Test {
 protected:
  // Region 9 has no country and region 99 has no row, which gives Ceuta and Zaragoza the two ways
  // of reaching no country through the region. Soria is inserted before Burgos, so the code order
  // 9, 42, 50, 51 differs from the insertion order.
  void SetUp() override {
    tdb.Exec(
        "INSERT INTO PAIS (PAIS_, PAIS, ISO3166_2, ISO3166_3) VALUES (724, 'España', 'ES', 'ESP');"
        "INSERT INTO PAIS (PAIS_, PAIS, ISO3166_2, ISO3166_3) VALUES (620, 'Portugal', 'PT', 'PRT');"
        "INSERT INTO AUTONOMIA (AUTONOMIA_, AUTONOMIA, PAIS_) VALUES (7, 'Castilla y León', 724);"
        "INSERT INTO AUTONOMIA (AUTONOMIA_, AUTONOMIA, PAIS_) VALUES (9, 'Sin país', NULL);"
        "INSERT INTO PROVINCIA (PAIS_, PROVINCIA_, PROVINCIA, AUTONOMIA_, NUT_III) VALUES (724, 42, 'Soria', 7, 'ES417');"
        "INSERT INTO PROVINCIA (PAIS_, PROVINCIA_, PROVINCIA, AUTONOMIA_, NUT_III) VALUES (724, 9, 'Burgos', 7, 'ES412');"
        "INSERT INTO PROVINCIA (PAIS_, PROVINCIA_, PROVINCIA, AUTONOMIA_, NUT_III) VALUES (724, 50, 'Zaragoza', 99, 'ES243');"
        "INSERT INTO PROVINCIA (PAIS_, PROVINCIA_, PROVINCIA, AUTONOMIA_, NUT_III) VALUES (724, 51, 'Ceuta', 9, NULL);");
  }
  // The framework builds a new fixture object for each test, so SetUp fills an instance that
  // belongs to that test alone.
  TestDatabase tdb;
};

// The fields get other values first so that Clear has something to restore. Clear empties the
// province list too, whereas a Select that finds nothing leaves it alone.
TEST(Pais, NewAndClearedCountryIsSpainWithoutProvinces) {
  TPais p;
  EsElPaisPorDefecto(p);
  EXPECT_TRUE(p.Provincias.empty());
  p.SetCodigo(620);
  p.SetNombre("Portugal");
  p.ISO3166_2 = "PT";
  p.Provincias.push_back(std::make_unique<TProvincia>());
  p.Clear();
  EsElPaisPorDefecto(p);
  EXPECT_TRUE(p.Provincias.empty());
}

TEST_F(TerritorioTest, CountryLoadsWithItsProvincesInCodeOrder) {
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  TPais p;
  p.SetCodigo(724);
  // The answer is 4 because Spain has four provinces.
  EXPECT_EQ(p.Select(q), 4);
  EsElPaisPorDefecto(p);
  // Asserted, not just expected, because the indexed reads below would run past the end of a
  // shorter list.
  ASSERT_EQ(p.Provincias.size(), 4u);
  EXPECT_EQ(p.Provincias[0]->PROVINCIA, "Burgos");
  EXPECT_EQ(p.Provincias[0]->AUTONOMIA, "Castilla y León");
  EXPECT_EQ(p.Provincias[0]->NUT_III, "ES412");
  EXPECT_EQ(p.Provincias[1]->PROVINCIA_, 42);
  EXPECT_EQ(p.Provincias[2]->AUTONOMIA_, 99);
  EXPECT_EQ(p.Provincias[2]->AUTONOMIA, "");  // its region row is missing
  EXPECT_EQ(p.Provincias[0]->GetPais().GetCodigo(), 724);
  EXPECT_EQ(p.Provincias[0]->GetPais().GetNombre(), "España");
  EXPECT_FALSE(q.Active());
}

TEST_F(TerritorioTest, CountryWithoutProvincesAndMissingCountry) {
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  TPais p;
  p.SetCodigo(620);
  // The answer 1 means the country was found even though it has no provinces; 0 is left for a code
  // that is not stored.
  EXPECT_EQ(p.Select(q), 1);
  EXPECT_EQ(p.PAIS, "Portugal");
  EXPECT_EQ(p.ISO3166_3, "PRT");
  EXPECT_TRUE(p.Provincias.empty());

  // A code that does not exist takes the default country's values; the provinces stay.
  p.Provincias.push_back(std::make_unique<TProvincia>());
  p.SetCodigo(999);
  EXPECT_EQ(p.Select(q), 0);
  // The code searched for is lost as well: the object goes from 999 back to 724.
  EsElPaisPorDefecto(p);
  EXPECT_EQ(p.Provincias.size(), 1u);
}

// In descending code order Spain's four rows come before Portugal's single one. LoadFromDataSet
// takes the rows of one country and stops at the first row of the next, so successive calls on one
// open query load successive countries. This needs the rows of a country to be contiguous.
TEST_F(TerritorioTest, LoadingStopsAtTheNextCountry) {
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  q.SetSql(
      "SELECT P.PAIS_, P.ISO3166_3, P.ISO3166_2, PAIS, R.PROVINCIA_, R.PROVINCIA, R.AUTONOMIA_, R.NUT_III, A.AUTONOMIA "
      "FROM PAIS P LEFT OUTER JOIN PROVINCIA R ON P.PAIS_=R.PAIS_ "
      "LEFT OUTER JOIN AUTONOMIA A ON A.AUTONOMIA_=R.AUTONOMIA_ ORDER BY P.PAIS_ DESC, R.PROVINCIA_");
  q.Open();
  TPais espana;
  espana.LoadFromDataSet(q);
  EXPECT_EQ(espana.PAIS_, 724);
  EXPECT_EQ(espana.Provincias.size(), 4u);
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.FieldByName("PAIS_").AsInteger(), 620);  // left on the next country's first row
  TPais portugal;
  // The outer join gives Portugal one row whose province columns are NULL; it is consumed without
  // adding a province.
  portugal.LoadFromDataSet(q);
  EXPECT_EQ(portugal.PAIS, "Portugal");
  EXPECT_TRUE(portugal.Provincias.empty());
  EXPECT_TRUE(q.Eof());
}

TEST_F(TerritorioTest, ProvinceTakesTheCountryOfItsRegion) {
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  TProvincia soria;
  // Only the province code is set; the country keeps its default 724, which is the one Soria is
  // stored under.
  soria.SetCodigo(42);
  ASSERT_EQ(soria.Select(q), 1);
  EXPECT_EQ(soria.PROVINCIA, "Soria");
  EXPECT_EQ(soria.AUTONOMIA_, 7);
  EXPECT_EQ(soria.AUTONOMIA, "Castilla y León");
  EXPECT_EQ(soria.NUT_III, "ES417");
  EXPECT_EQ(soria.GetPais().GetCodigo(), 724);
  EXPECT_EQ(soria.GetPais().GetNombre(), "España");

  // Without a region, or with a region without a country, the country is left empty.
  for (int codigo : {50, 51}) {
    SCOPED_TRACE(codigo);
    TProvincia p;
    p.SetCodigo(codigo);
    ASSERT_EQ(p.Select(q), 1);
    // Both rows are stored with PAIS_ 724 and still come back with country 0, so the country is
    // taken from the region and not from the province's own column.
    EXPECT_EQ(p.GetPais().GetCodigo(), 0);
    EXPECT_EQ(p.GetPais().GetNombre(), "");
  }

  // A province looked up under another country is not found; its fields are emptied, the
  // country stays.
  TProvincia otra;
  otra.SetCodigo(42);
  otra.SetNombre("Soria");
  // The country's code is part of the search key, and 42 is stored only under 724.
  otra.GetPais().SetCodigo(620);
  EXPECT_EQ(otra.Select(q), 0);
  EXPECT_EQ(otra.PROVINCIA_, 0);
  EXPECT_EQ(otra.PROVINCIA, "");
  EXPECT_EQ(otra.GetPais().GetCodigo(), 620);
}

TEST(Provincia, ClearAndAssign) {
  TProvincia p;
  EXPECT_EQ(p.PROVINCIA_, 0);
  EsElPaisPorDefecto(p.GetPais());
  p.SetCodigo(42);
  p.SetNombre("Soria");
  p.SetCodigoAutonomia(7);
  p.SetAutonomia("Castilla y León");
  p.NUT_III = "ES417";
  // A code that is neither the default 724 nor the target's 620 would show up in q if Assign
  // copied the country, and in p if Clear did not restore it.
  p.GetPais().SetCodigo(1);

  TProvincia q;
  q.GetPais().SetCodigo(620);
  q.Assign(p);
  EXPECT_EQ(q.PROVINCIA_, 42);
  EXPECT_EQ(q.PROVINCIA, "Soria");
  EXPECT_EQ(q.AUTONOMIA_, 7);
  EXPECT_EQ(q.AUTONOMIA, "Castilla y León");
  EXPECT_EQ(q.NUT_III, "ES417");
  EXPECT_EQ(q.GetPais().GetCodigo(), 620);  // the country is not copied

  p.Municipios.push_back(std::make_unique<TMunicipio>());
  p.Clear();
  EXPECT_EQ(p.PROVINCIA_, 0);
  EXPECT_EQ(p.PROVINCIA, "");
  EXPECT_EQ(p.AUTONOMIA_, 0);
  EXPECT_EQ(p.NUT_III, "");
  EsElPaisPorDefecto(p.GetPais());
  EXPECT_EQ(p.Municipios.size(), 1u);  // Clear leaves the municipalities
  // Emptying a province completely takes both calls, Clear for its fields and ClearMunicipios for
  // its list.
  p.ClearMunicipios();
  EXPECT_TRUE(p.Municipios.empty());
}

// The list owns its provinces through unique_ptr; copying the country's fields leaves them with
// the original.
TEST(Pais, AssignCopiesCodesNotProvinces) {
  TPais origen;
  origen.SetCodigo(620);
  origen.SetNombre("Portugal");
  origen.ISO3166_2 = "PT";
  origen.ISO3166_3 = "PRT";
  origen.Provincias.push_back(std::make_unique<TProvincia>());
  TPais copia;
  copia.Assign(origen);
  EXPECT_EQ(copia.PAIS_, 620);
  EXPECT_EQ(copia.PAIS, "Portugal");
  EXPECT_EQ(copia.ISO3166_2, "PT");
  EXPECT_EQ(copia.ISO3166_3, "PRT");
  EXPECT_TRUE(copia.Provincias.empty());
}

// A cleared municipality returns to code 0 and an empty name, unlike a country, whose cleared
// values are those of Spain.
TEST(Municipio, NewClearedAndCopied) {
  TMunicipio m;
  EXPECT_EQ(m.MUNICIPIO_, 0);
  EXPECT_EQ(m.MUNICIPIO, "");
  m.SetCodigo(42173);
  m.SetNombre("Soria");
  TMunicipio c;
  c.Assign(m);
  EXPECT_EQ(c.GetCodigo(), 42173);
  EXPECT_EQ(c.GetNombre(), "Soria");
  m.Clear();
  EXPECT_EQ(m.MUNICIPIO_, 0);
  EXPECT_EQ(m.MUNICIPIO, "");
}

}  // namespace
