// Packs: the head article kept in step with the pack, its cost from the parts, and the parts
// stored, replaced and read back.
#include "catalogue/pack.h"

#include <gtest/gtest.h>

#include "catalogue/familia.h"
#include "catalogue/iva.h"
#include "catalogue/magnitud.h"
#include "catalogue/sub_familia.h"
#include "compuestos_fixture.h"

namespace {

class PackTest : public CompuestosTest {
 protected:
  // A breakfast: three toasts (cost 0.5 each) and a coffee... the rows as a caller builds them.
  static void Desayuno(TPack& p) {
    p.SetCodigo("DESAY");
    p.SetNombre("Desayuno");
    p.SetPrecio(3.5);
    // AddComponente returns the new part, so its cost is set on the spot. The total is 0.7 + 3 x
    // 0.5 + 0.3 = 2.5, for 5 units in 3 parts.
    p.AddComponente("ZUMO", 1).preciocoste = 0.7;
    p.AddComponente("TOST", 3).preciocoste = 0.5;
    p.AddComponente("CAFE", 1).preciocoste = 0.3;
  }
};

TEST_F(PackTest, SavingStoresTheHeadArticleWithTheCostOfTheParts) {
  TPack p;
  p.SetCodigo("P2");
  p.SetNombre("Dos");
  p.AddComponente("TOST", 3).preciocoste = 2;
  p.AddComponente("CAFE", 1).preciocoste = 5;
  EXPECT_EQ(p.Insert(s), 1);
  EXPECT_FLAGS(p, false, false, false);
  // The cost is 3 x 2 + 1 x 5 = 11. The family, subfamily, tax and unit were not set here; the
  // pack supplies them.
  EXPECT_EQ(Ver("SELECT NOMBRE, FAMILIA_, SUBFAMILIA_, IVA_, MAGNITUD_, PRECIOCOSTE FROM ARTICULO WHERE ARTICULO_='P2'"),
            "Dos|PAC|PACK|21|U|11;");
  EXPECT_EQ(Ver("SELECT ARTICULO_, FACTOR FROM ARTPACK ORDER BY ARTICULO_"), "CAFE|1;TOST|3;");
}

TEST_F(PackTest, RenameAndNewPriceReachTheHeadArticleAndThePartsAreReplaced) {
  TPack p;
  Desayuno(p);
  p.Insert(s);
  p.SetNombre("Desayuno completo");
  p.SetPrecio(4.2);
  // Update stores the list as it stands, so the old parts must be cleared for their rows to
  // disappear. The new cost is 2 x 0.3 = 0.6.
  p.ClearComponentes();
  p.AddComponente("CAFE", 2).preciocoste = 0.3;
  EXPECT_EQ(p.Update(s), 1);
  EXPECT_FLAGS(p, false, false, true);
  EXPECT_EQ(Ver("SELECT NOMBRE, TARIFA1, PRECIOCOSTE FROM ARTICULO WHERE ARTICULO_='DESAY'"),
            "Desayuno completo|4.2|0.6;");
  EXPECT_EQ(Ver("SELECT NOMBRE FROM PACK"), "Desayuno completo;");
  EXPECT_EQ(Ver("SELECT ARTICULO_, FACTOR FROM ARTPACK"), "CAFE|2;");
  // Update must change the existing head article and not add another.
  EXPECT_EQ(Ver("SELECT COUNT(*) FROM ARTICULO WHERE ARTICULO_='DESAY'"), "1;");
}

TEST_F(PackTest, LoadingThePackItsPartsAndItsHeader) {
  TPack p;
  Desayuno(p);
  p.Insert(s);

  TPack leido;
  leido.SetCodigo("DESAY");
  EXPECT_TRUE(leido.Exists(q));
  // Counts the parts, not their units, which add up to 5.
  EXPECT_EQ(leido.Select(q), 3);
  EXPECT_FLAGS(leido, false, false, true);
  EXPECT_EQ(leido.Nombre, "Desayuno");
  EXPECT_EQ(leido.GetPrecio(), 3.5);
  ASSERT_EQ(leido.CountComponentes(), 3);
  double unidades = 0;
  for (int i = 0; i < 3; ++i) unidades += leido.GetComponente(i)->factor;
  EXPECT_EQ(unidades, 5);
  // Familia only points to the object that familia owns in the same part.
  EXPECT_EQ(leido.GetComponente(0)->Familia, leido.Componentes[0]->familia.get());

  // Replaces the list instead of adding to it, so the count stays at 3. In code order TOST comes
  // second, with its factor of 3.
  leido.LoadComponentes(q);  // the parts alone, by article code
  ASSERT_EQ(leido.CountComponentes(), 3);
  EXPECT_EQ(leido.GetComponente(0)->articulo_, "CAFE");
  EXPECT_EQ(leido.GetComponente(2)->articulo_, "ZUMO");
  EXPECT_EQ(leido.GetComponente(1)->factor, 3);
  EXPECT_TRUE(leido.GetComponente(1)->AFECTA_STOCK);

  TPack vacio;
  vacio.SetCodigo("NADA");
  EXPECT_FALSE(vacio.Exists(q));
  EXPECT_EQ(vacio.Select(q), 0);

  q.SetSql("SELECT PACK_, NOMBRE FROM PACK");
  q.Open();
  TPack cabecera;
  // Reads the current row of a query that the caller has opened, and fills only the code and name;
  // the head article stays blank.
  cabecera.LoadCabecera(q);
  q.Close();
  EXPECT_EQ(cabecera.Codigo, "DESAY");
  EXPECT_EQ(cabecera.Nombre, "Desayuno");
  EXPECT_EQ(cabecera.Articulo->articulo_, "");
}

TEST_F(PackTest, DeleteLeavesTheHeadArticle) {
  TPack p;
  Desayuno(p);
  p.Insert(s);
  // Delete also empties the parts in memory, while the ARTICULO row of the head stays.
  EXPECT_EQ(p.Delete(s), 1);
  EXPECT_EQ(p.CountComponentes(), 0);
  EXPECT_EQ(Ver("SELECT (SELECT COUNT(*) FROM PACK), (SELECT COUNT(*) FROM ARTPACK), "
                "(SELECT COUNT(*) FROM ARTICULO WHERE ARTICULO_='DESAY') FROM RDB$DATABASE"),
            "0|0|1;");
}

TEST_F(PackTest, ACopyIsDeep) {
  TPack p;
  Desayuno(p);
  TPack copia(p);
  EXPECT_EQ(copia.Codigo, "DESAY");
  EXPECT_EQ(copia.GetPrecio(), 3.5);
  ASSERT_EQ(copia.CountComponentes(), 3);
  EXPECT_NE(copia.GetComponente(1), p.GetComponente(1));
  EXPECT_EQ(copia.GetComponente(1)->factor, 3);
  // Changing the original after the copy shows that the parts are not shared.
  p.GetComponente(1)->SetFactor(9);
  EXPECT_EQ(copia.GetComponente(1)->factor, 3);
}

}  // namespace
