/*
 * Stores an administrative centre, three coded units plus a list of proposing bodies, in a test
 * database and checks what comes back. The fixture fills one centre in memory; the tests write it
 * through Escribir, which hands a statement to the lambda, then look at the raw rows with Filas or
 * load a second object with Select. The codes of the three units together are the key, so they
 * must be set on an object before it is read. The last test reaches the same data through a
 * customer, whose own row keeps unit codes.
 */
#include "customers/centros_administrativos.h"

#include <gtest/gtest.h>

#include "customers/cliente.h"
#include "platform/db/query.h"
#include "filas.h"
#include "support/test_database.h"

using testing_support::Escribir;
using testing_support::Filas;
using testing_support::TestDatabase;

namespace {

// Gives the places codes but no names, with 0 for none: Organo("OP2", 0, 724) has a country and no
// province.
std::unique_ptr<TOrganoProponente> Organo(const char* codigo, int provincia, int pais) {
  auto o = std::make_unique<TOrganoProponente>();
  o->CODIGO = codigo;
  o->NOMBRE = std::string("Órgano ") + codigo;
  o->Provincia.SetCodigo(provincia);
  o->Pais.SetCodigo(pais);
  return o;
}

// The town hall of Soria: its three units, and Spain with the province of Soria stored.
class CentrosTest : public ::testing::Test {
 protected:
  // Only OC gets a province. The 0 and 724 expected for OG and UT in the first test rely on those
  // two being left at their defaults.
  void SetUp() override {
    // No test sets "España" or "Soria" on an object, so finding them after a read shows that the
    // names were looked up by code.
    tdb.Exec(
        "INSERT INTO PAIS (PAIS_, PAIS) VALUES (724, 'España');"
        "INSERT INTO PROVINCIA (PAIS_, PROVINCIA_, PROVINCIA) VALUES (724, 42, 'Soria');");
    centro.OC.CODIGO = "L01420001";
    centro.OC.NOMBRE = "Intervención";
    centro.OC.Provincia.SetCodigo(42);
    centro.OG.CODIGO = "L01420002";
    centro.UT.CODIGO = "L01420003";
  }
  TestDatabase tdb;
  TCentrosAdministrativos centro;
};

TEST_F(CentrosTest, StoredUnitsAndBodiesComeBackWithTheirPlaces) {
  // Added as OP2, then OP1. The read further down gives OP1 first, so the bodies come back by code
  // and not in the order of this list.
  centro.OrganosProponentes.push_back(Organo("OP2", 0, 724));
  centro.OrganosProponentes.push_back(Organo("OP1", 42, 0));
  // The result counts the centre's row alone: it is 1 although two bodies are written with it.
  ASSERT_EQ(Escribir(tdb, [&](db::Statement& s) { return centro.Insert(s); }), 1);
  EXPECT_FALSE(centro.Nuevo || centro.Cargado);
  // Units without a province store 0 and the default country; bodies store NULL for code 0.
  EXPECT_EQ(Filas(tdb, "SELECT OC_PROVINCIA || '/' || OG_PROVINCIA || '/' || UT_PAIS FROM FACE_CENTROS_ADMINISTRATIVOS"),
            "42/0/724;");
  // A NULL operand would turn the whole concatenation into NULL, hence a COALESCE around each
  // column that may hold one.
  EXPECT_EQ(Filas(tdb, "SELECT COALESCE(OP_PROVINCIA, 'NULL') || '/' || COALESCE(OP_PAIS, 'NULL') "
                  "FROM FACE_ORG_PROPONENTE ORDER BY OP_CODIGO"),
            "42/NULL;NULL/724;");

  TCentrosAdministrativos leido;
  leido.OC.CODIGO = centro.OC.CODIGO;
  leido.OG.CODIGO = centro.OG.CODIGO;
  leido.UT.CODIGO = centro.UT.CODIGO;
  // The query works inside this transaction, so the transaction is declared first and is destroyed
  // last.
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  ASSERT_EQ(leido.Select(q), 1);
  EXPECT_EQ(leido.OC.NOMBRE, "Intervención");
  EXPECT_EQ(leido.OC.Provincia.PROVINCIA, "Soria");
  EXPECT_EQ(leido.UT.Pais.PAIS, "España");
  ASSERT_EQ(leido.OrganosProponentes.size(), 2u);
  EXPECT_EQ(leido.OrganosProponentes[0]->CODIGO, "OP1");
  EXPECT_EQ(leido.OrganosProponentes[0]->Pais.PAIS_, 0);  // stored NULL, read back as none
  EXPECT_TRUE(leido.OrganosProponentes[0]->Pais.PAIS.empty());
  EXPECT_EQ(leido.OrganosProponentes[1]->Pais.PAIS, "España");
  EXPECT_FALSE(leido.Nuevo || leido.Modificado);

  // A triple that is not stored finds nothing and has no bodies.
  leido.UT.CODIGO = "OTRO";
  // A failed read empties the list of bodies but leaves the units' fields as the previous read
  // filled them, so a caller has to go by the count and not by the fields.
  EXPECT_EQ(leido.Select(q), 0);
  EXPECT_TRUE(leido.OrganosProponentes.empty());
  EXPECT_EQ(leido.OC.NOMBRE, "Intervención");
}

TEST_F(CentrosTest, UpdateReplacesTheBodiesAndDeleteTakesThemAlong) {
  centro.OrganosProponentes.push_back(Organo("OP1", 0, 724));
  centro.OrganosProponentes.push_back(Organo("OP2", 0, 724));
  Escribir(tdb, [&](db::Statement& s) { return centro.Insert(s); });
  centro.OC.NOMBRE = "Tesorería";
  EXPECT_EQ(Escribir(tdb, [&](db::Statement& s) { return centro.Update(s); }), 1);
  // The same two bodies are written once more. Rows that were merely added would pile up; the
  // query below finds each code once.
  EXPECT_EQ(Escribir(tdb, [&](db::Statement& s) { return centro.Update(s); }), 1);
  EXPECT_TRUE(centro.Cargado);
  EXPECT_EQ(Filas(tdb, "SELECT OP_CODIGO FROM FACE_ORG_PROPONENTE ORDER BY 1"), "OP1;OP2;");
  EXPECT_EQ(Filas(tdb, "SELECT OC_NOMBRE FROM FACE_CENTROS_ADMINISTRATIVOS"), "Tesorería;");
  // An empty list is a valid content: Update then removes the stored bodies and writes none.
  centro.ClearOrganosProponentes();
  Escribir(tdb, [&](db::Statement& s) { return centro.Update(s); });
  EXPECT_EQ(Filas(tdb, "SELECT OP_CODIGO FROM FACE_ORG_PROPONENTE"), "");

  // A body is stored again first, so that the 0 counted after Delete comes from the deletion and
  // not from the emptied list.
  centro.OrganosProponentes.push_back(Organo("OP3", 0, 724));
  Escribir(tdb, [&](db::Statement& s) { return centro.Update(s); });
  EXPECT_EQ(Escribir(tdb, [&](db::Statement& s) { return centro.Delete(s); }), 1);
  EXPECT_EQ(Filas(tdb, "SELECT COUNT(*) FROM FACE_ORG_PROPONENTE"), "0;");
}

TEST_F(CentrosTest, ACopySharesNothingAndARowWithOnlyCodesSetsOnlyCodes) {
  for (const char* c : {"A", "B", "C"}) centro.OrganosProponentes.push_back(Organo(c, 42, 724));
  TCentrosAdministrativos copia;
  copia.Assign(centro);
  ASSERT_EQ(copia.OrganosProponentes.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NE(copia.OrganosProponentes[i].get(), centro.OrganosProponentes[i].get());
    EXPECT_EQ(copia.OrganosProponentes[i]->CODIGO, centro.OrganosProponentes[i]->CODIGO);
    EXPECT_EQ(copia.OrganosProponentes[i]->Provincia.PROVINCIA_, 42);
  }
  EXPECT_EQ(copia.OC.Provincia.PROVINCIA_, 42);
  EXPECT_EQ(copia.OC.NOMBRE, "Intervención");

  db::Transaction tr(tdb.database());
  db::Query q(tr);
  // One row with just the three codes. LoadFromDataSet leaves a field alone when its column is
  // absent, so the name and province copied from centro survive.
  q.SetSql("SELECT 'X1' AS OC_CODIGO, 'X2' AS OG_CODIGO, 'X3' AS UT_CODIGO FROM RDB$DATABASE");
  q.Open();
  copia.LoadFromDataSet(q);
  EXPECT_EQ(copia.OC.CODIGO + copia.OG.CODIGO + copia.UT.CODIGO, "X1X2X3");
  EXPECT_EQ(copia.OC.NOMBRE, "Intervención");
  EXPECT_EQ(copia.OC.Provincia.PROVINCIA_, 42);
  EXPECT_TRUE(copia.Cargado);
}

TEST_F(CentrosTest, TheCustomerKeepsTheCodesAndLoadsItsCentre) {
  centro.OrganosProponentes.push_back(Organo("OP1", 0, 724));
  Escribir(tdb, [&](db::Statement& s) { return centro.Insert(s); });
  TCliente ayto, bar;
  ayto.Clear();
  ayto.SetCodigo(20);
  ayto.Centros->Assign(centro);
  // This customer's centre is left untouched, and its codes are stored as NULL rather than as
  // empty text.
  bar.Clear();
  bar.SetCodigo(21);
  Escribir(tdb, [&](db::Statement& s) { return ayto.Insert(s) + bar.Insert(s); });
  EXPECT_EQ(Filas(tdb, "SELECT COALESCE(OC_CODIGO, 'NULL') || '/' || COALESCE(UT_CODIGO, 'NULL') "
                  "FROM CLIENTE ORDER BY CLIENTE_"),
            "L01420001/L01420003;NULL/NULL;");
  TCliente leido;
  // The customer's code is all the reader supplies; the centre's name and its body follow from the
  // codes kept in the customer's row.
  leido.SetCodigo(20);
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  ASSERT_EQ(leido.Select(q), 1);
  EXPECT_EQ(leido.Centros->OC.NOMBRE, "Intervención");
  EXPECT_EQ(leido.Centros->OrganosProponentes.size(), 1u);
  TCliente copia;
  copia.Assign(leido);
  EXPECT_EQ(copia.Centros->OrganosProponentes.size(), 1u);
}

}  // namespace
