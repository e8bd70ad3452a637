/*
 * Tests the numbered booking concepts of the customer and supplier sides, which share the table
 * CONCEPTOCARTERA and differ in TIPO_, 'C' or 'P'. One number can exist on both sides, so saving,
 * deleting and numbering stay within the object's own side. Select first fills the object by
 * number alone and then looks for its own side, so its return value, not the fields, tells whether
 * the concept was found.
 */
#include "portfolio/concepto_cartera.h"

#include <gtest/gtest.h>

#include "platform/db/query.h"
#include "support/recording_notifier.h"
#include "support/test_database.h"

using testing_support::RecordingNotifier;
using testing_support::TestDatabase;

namespace {

class PortfolioConcepts : public ::testing::Test {
 protected:
  void Seed(const std::string& rows) { tdb.Exec(rows); }
  TestDatabase tdb;
  RecordingNotifier notes;
};

TEST_F(PortfolioConcepts, NewConceptsBookOnTheirSidesDefault) {
  TConceptoCarteraCliente cliente;
  TConceptoCarteraProveedor proveedor;
  EXPECT_EQ(cliente.Codigo, 0);
  EXPECT_EQ(cliente.Partida, 'H');
  EXPECT_EQ(proveedor.Partida, 'D');
  EXPECT_EQ(cliente.NombreEntidad, "Concepto Cartera Cliente");
  EXPECT_EQ(proveedor.CodigoEntidad, "CCARPR");
  EXPECT_EQ(cliente.Tabla, "CONCEPTOCARTERA");
  EXPECT_TRUE(cliente.CodigoSecuencial);

  cliente.Codigo = 4;
  cliente.Partida = 'D';
  cliente.Descripcion = "x";
  cliente.Clear();
  EXPECT_EQ(cliente.Codigo, 0);
  EXPECT_EQ(cliente.Partida, 'H');
  EXPECT_EQ(cliente.Descripcion, "");
  EXPECT_TRUE(cliente.Nuevo);
}

TEST_F(PortfolioConcepts, NextNumberIsTheFirstGapOfItsOwnSide) {
  // The lowest free number wins, not the highest plus one: "2,3" gives 1 and "1,3,4" gives 2,
  // while an unbroken "1,2,3" gives 4.
  struct Case {
    const char* numeros;
    int esperado;
  } cases[] = {{"", 1}, {"1,2,3", 4}, {"2,3", 1}, {"1,3,4", 2}};
  for (const Case& c : cases) {
    // A database per case, so that the numbers of one case do not fill the gaps of the next.
    TestDatabase db;
    std::string sql;
    std::string s = c.numeros;
    size_t pos = 0;
    // Cuts the list at its commas: for "1,3,4" pos goes 0, 2, 4 and then npos after the last
    // number. The empty list has to skip the loop, or it would insert a row without a number.
    while (!s.empty() && pos != std::string::npos) {
      const size_t comma = s.find(',', pos);
      const std::string n = s.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
      sql += "INSERT INTO CONCEPTOCARTERA (CONCEPTO_, TIPO_) VALUES (" + n + ", 'C');";
      pos = comma == std::string::npos ? comma : comma + 1;
    }
    // The supplier side's numbers never count for the customer side.
    sql += "INSERT INTO CONCEPTOCARTERA (CONCEPTO_, TIPO_) VALUES (1, 'P');";
    // With supplier numbers 1 and 2 present, the empty customer case would yield 3 instead of 1 if
    // the sides were mixed.
    sql += "INSERT INTO CONCEPTOCARTERA (CONCEPTO_, TIPO_) VALUES (2, 'P');";
    db.Exec(sql);
    db::Transaction tr(db.database());
    db::Query q(tr);
    TConceptoCarteraCliente concepto;
    EXPECT_EQ(concepto.GetNextCode(q), Variant(c.esperado)) << "numbers " << c.numeros;
  }
}

TEST_F(PortfolioConcepts, NextNumberStopsAt9999) {
  // The terminator is switched to ^ so that the semicolons inside the block do not end the
  // statement early.
  tdb.Exec(R"(
    SET TERM ^ ;
    EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN
      WHILE (i <= 9999) DO BEGIN
        INSERT INTO CONCEPTOCARTERA (CONCEPTO_, TIPO_) VALUES (:i, 'P'); i = i + 1; END
    END^
    SET TERM ; ^
  )");
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  TConceptoCarteraProveedor concepto;
  // Every number is taken, and the answer is still 9999: getting a number back does not prove that
  // it is free.
  EXPECT_EQ(concepto.GetNextCode(q), Variant(9999));
}

TEST_F(PortfolioConcepts, BothSidesKeepTheirOwnRowsUnderOneNumber) {
  db::Transaction tr(tdb.database());
  db::Statement s(tr);
  db::Query q(tr);
  TConceptoCarteraCliente cliente;
  cliente.Codigo = 5;
  cliente.Descripcion = "Cobro";
  cliente.Contrapartida = "4300000";
  EXPECT_EQ(cliente.Insert(s), 1);
  // Insert leaves all three flags off, whereas Update further down leaves Cargado set.
  EXPECT_FALSE(cliente.Nuevo || cliente.Modificado || cliente.Cargado);
  TConceptoCarteraProveedor proveedor;
  proveedor.Codigo = 5;
  proveedor.Descripcion = "Pago";
  EXPECT_EQ(proveedor.Insert(s), 1);

  proveedor.Descripcion = "Pago cambiado";
  proveedor.Partida = 'H';
  EXPECT_EQ(proveedor.Update(s), 1);
  EXPECT_TRUE(proveedor.Cargado);

  TConceptoCarteraCliente leido;
  leido.SetKey(Variant("5"));
  ASSERT_EQ(leido.Select(q), 1);
  // The supplier's row 5 now reads "Pago cambiado", so this text shows that neither the update nor
  // the load crossed sides.
  EXPECT_EQ(leido.Descripcion, "Cobro");
  EXPECT_EQ(leido.Partida, 'H');
  EXPECT_EQ(leido.Contrapartida, "4300000");
  EXPECT_TRUE(leido.Cargado);

  EXPECT_EQ(proveedor.Delete(s), 1);
  EXPECT_FALSE(proveedor.Nuevo || proveedor.Modificado || proveedor.Cargado);
  TConceptoCarteraCliente otra;
  otra.SetCodigo(5);
  // Deleting supplier concept 5 took one row and left the customer's in place.
  EXPECT_EQ(otra.Select(q), 1);
  EXPECT_EQ(otra.Descripcion, "Cobro");
  EXPECT_TRUE(notes.texts().empty());
}

TEST_F(PortfolioConcepts, SelectOfAMissingSideKeepsWhatTheGenericLookUpFound) {
  tdb.Exec(
      "INSERT INTO CONCEPTOCARTERA VALUES (7, 'P', 'Solo proveedor', 'D', '4000000');"
      "INSERT INTO CONCEPTOCARTERA VALUES (8, 'C', 'Sin lado', '', NULL);");
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  TConceptoCarteraCliente cliente;
  cliente.SetCodigo(7);
  // No customer concept 7 exists, hence 0, but the fields already hold the supplier's row. Callers
  // must check the count before using them.
  EXPECT_EQ(cliente.Select(q), 0);
  EXPECT_EQ(cliente.Descripcion, "Solo proveedor");
  EXPECT_EQ(cliente.Partida, 'D');
  EXPECT_EQ(cliente.Contrapartida, "4000000");
  // The generic existence test looks at the number alone.
  EXPECT_TRUE(cliente.Exists(q));

  TConceptoCarteraCliente sinLado;
  sinLado.SetCodigo(8);
  EXPECT_EQ(sinLado.Select(q), 1);
  // An empty PARTIDA loads as the null character and does not fall back to the customer default
  // 'H'.
  EXPECT_EQ(sinLado.Partida, '\0');
}

TEST_F(PortfolioConcepts, AssignCopiesTheFourFieldsAndNotTheFlags) {
  TConceptoCarteraProveedor origen;
  origen.SetCodigo(3);
  origen.SetDescripcion("Anticipo");
  origen.SetPartida('H');
  origen.Contrapartida = "4070000";
  origen.SetNuevo(false);
  TConceptoCarteraCliente destino;
  // Source and target may be of opposite sides; the target keeps its own flags, so Nuevo stays
  // true although the source's is false.
  destino.Assign(origen);
  EXPECT_EQ(destino.Codigo, 3);
  EXPECT_EQ(destino.Descripcion, "Anticipo");
  EXPECT_EQ(destino.Partida, 'H');
  EXPECT_EQ(destino.Contrapartida, "4070000");
  EXPECT_TRUE(destino.Nuevo);
  EXPECT_EQ(destino.GetKey(), Variant(3));
  EXPECT_EQ(destino.GetDescripcion(), "Anticipo");
}

}  // namespace
