// Bono definitions: a pack on its own tables, with its validity days and a head article
// without family.
#include "catalogue/bono.h"

#include <gtest/gtest.h>

#include "catalogue/familia.h"
#include "catalogue/iva.h"
#include "catalogue/magnitud.h"
#include "catalogue/sub_familia.h"
#include "compuestos_fixture.h"

namespace {

class BonoTest : public CompuestosTest {
 protected:
  // Ten coffees and five juices, valid for ninety days.
  static void BonoDesayunos(TBono& b) {
    b.SetCodigo("BDES");
    b.SetNombre("Bono desayunos");
    b.SetPrecio(15);
    b.SetDiasCaducidad(90);
    // The cost is set on the parts, not on the bono: 10 x 0.3 + 5 x 0.7 = 6.5, the PRECIOCOSTE
    // that the first test reads back from the head article's row.
    b.AddComponente("CAFE", 10).preciocoste = 0.3;
    b.AddComponente("ZUMO", 5).preciocoste = 0.7;
  }
};

TEST_F(BonoTest, StoredReadAndRewritten) {
  TBono b;
  BonoDesayunos(b);
  EXPECT_EQ(b.Insert(s), 1);
  EXPECT_EQ(Ver("SELECT NOMBRE, DIASCADUCIDAD FROM BONO"), "Bono desayunos|90;");
  EXPECT_EQ(Ver("SELECT TARIFA1, PRECIOCOSTE, IVA_ FROM ARTICULO WHERE ARTICULO_='BDES'"), "15|6.5|21;");

  // A second object that starts with nothing but the code, so what it shows below can only have
  // come from the tables.
  TBono leido;
  leido.SetCodigo("BDES");
  EXPECT_TRUE(leido.Exists(q));  // asks BONO, not PACK
  EXPECT_EQ(leido.Select(q), 2);
  EXPECT_EQ(leido.diascaducidad, 90);
  EXPECT_EQ(leido.GetPrecio(), 15);
  ASSERT_EQ(leido.CountComponentes(), 2);

  leido.SetNombre("Bono mañanas");
  leido.SetDiasCaducidad(30);
  // Update stores the parts as they stand in memory, so emptying the list first makes it remove
  // both ARTBONO rows.
  leido.ClearComponentes();
  EXPECT_EQ(leido.Update(s), 1);
  EXPECT_FLAGS(leido, false, false, true);
  EXPECT_EQ(Ver("SELECT NOMBRE, DIASCADUCIDAD FROM BONO"), "Bono mañanas|30;");
  EXPECT_EQ(Ver("SELECT NOMBRE FROM ARTICULO WHERE ARTICULO_='BDES'"), "Bono mañanas;");
  EXPECT_EQ(Ver("SELECT COUNT(*) FROM ARTBONO"), "0;");

  TPack pack;  // a pack of the same code is another thing
  pack.SetCodigo("BDES");
  EXPECT_FALSE(pack.Exists(q));
}

TEST_F(BonoTest, PartsAloneAndDelete) {
  TBono b;
  BonoDesayunos(b);
  b.Insert(s);
  TBono partes;
  partes.SetCodigo("BDES");
  // LoadComponentes answers 0 although two parts arrive, so its result can't serve as a count. It
  // also fills the name and the days without a Select.
  EXPECT_EQ(partes.LoadComponentes(q), 0);
  EXPECT_EQ(partes.Nombre, "Bono desayunos");
  EXPECT_EQ(partes.diascaducidad, 90);
  ASSERT_EQ(partes.CountComponentes(), 2);
  EXPECT_EQ(partes.GetComponente(0)->articulo_, "CAFE");
  EXPECT_EQ(partes.GetComponente(0)->factor, 10);

  EXPECT_EQ(b.Delete(s), 1);  // the bono row alone
  // Three counts in one row: no bono left, while its two part rows and its head article stay
  // behind.
  EXPECT_EQ(Ver("SELECT (SELECT COUNT(*) FROM BONO), (SELECT COUNT(*) FROM ARTBONO), "
                "(SELECT COUNT(*) FROM ARTICULO WHERE ARTICULO_='BDES') FROM RDB$DATABASE"),
            "0|2|1;");
}

TEST_F(BonoTest, ACopyTakesThePacksPartAndTheDays) {
  TBono b;
  BonoDesayunos(b);
  // A value other than 0 on the origin shows that Assign leaves this field out: the copy still
  // holds 0.
  b.SetIdCliBono(7);
  TBono copia;
  copia.Assign(b);
  EXPECT_EQ(copia.Codigo, "BDES");
  EXPECT_EQ(copia.diascaducidad, 90);
  EXPECT_EQ(copia.idclibono_, 0);
  ASSERT_EQ(copia.CountComponentes(), 2);
  // Different pointers: the copy has part objects of its own, so changing one bono's parts can't
  // reach the other's.
  EXPECT_NE(copia.GetComponente(1), b.GetComponente(1));
  EXPECT_EQ(copia.GetComponente(1)->factor, 5);
}

}  // namespace
