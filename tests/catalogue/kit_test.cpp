// What every composite article shares: its head article's presets on construction and Clear,
// code, name and price kept in step with the head article, and the cost of its parts.
#include "catalogue/kit.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "catalogue/bono.h"
#include "catalogue/combinado.h"
#include "catalogue/familia.h"
#include "catalogue/iva.h"
#include "catalogue/magnitud.h"
#include "catalogue/menu_tpv.h"
#include "catalogue/pack.h"
#include "catalogue/propiedad.h"
#include "catalogue/sub_familia.h"
#include "catalogue/valor_propiedad.h"

namespace {

// One row per composite class: how to build it and the presets its head article should carry, so
// that a single test body covers them all.
struct Clase {
  const char* nombre;
  std::function<std::unique_ptr<TKit>()> crear;
  const char* tabla;
  const char* familia;
  const char* subFamilia;
  // Expected both as the sale rate and as the purchase rate of the head article.
  int iva;
  // What a used kit of the class holds beyond code, name, price and parts; `vacio` checks it is
  // gone.
  std::function<void(TKit&)> usar;
  std::function<bool(TKit&)> vacio;
};

const Clase kClases[] = {
    {"set menu", [] { return std::make_unique<TMenuTPV>(); }, "MENU", "MEN", "MENU", 10,
     [](TKit& k) {
       // The cast is unchecked. It holds because a row's functions receive only kits made by that
       // row's own crear, so the three must be kept matching.
       auto& m = static_cast<TMenuTPV&>(k);
       m.SetFijo(true);
       m.SetArtIndividual(true);
       m.SetNPlatos(3);
       m.AddGrupo("Primeros", 1, 1).AddArticulo("SOPA");
     },
     [](TKit& k) {
       auto& m = static_cast<TMenuTPV&>(k);
       return !m.FIJO && !m.ARTINDIVIDUAL && m.NPLATOS == 0 && m.CountGrupos() == 0;
     }},
    {"pack", [] { return std::make_unique<TPack>(); }, "PACK", "PAC", "PACK", 21, [](TKit&) {},
     [](TKit&) { return true; }},
    {"combination", [] { return std::make_unique<TCombinado>(); }, "COMBINADO", "COM", "COMB", 10,
     [](TKit& k) {
       auto& c = static_cast<TCombinado&>(k);
       c.Propiedad->SetCodigo("TAM");
       c.ValorPropiedad->SetValor("C");
     },
     [](TKit& k) {
       auto& c = static_cast<TCombinado&>(k);
       // Besides being empty, the value must still point at this kit's own property; a Clear that
       // replaced the property without relinking would leave the pointer dangling.
       return c.Propiedad->PROPIEDAD_.empty() && c.ValorPropiedad->VALOR.empty() &&
              c.ValorPropiedad->Propiedad == c.Propiedad.get();
     }},
    {"bono", [] { return std::make_unique<TBono>(); }, "BONO", "", "", 21,
     [](TKit& k) {
       auto& b = static_cast<TBono&>(k);
       b.SetDiasCaducidad(90);
       b.SetIdCliBono(7);
       b.SetFechaCaducidad(TDateTime(46100));
       b.SetCampoDocumento("ticket_");
       b.SetSerie(1);
       b.SetNDoc(2);
       b.SetObservaciones("regalo");
       b.SetDelegacion(3);
       b.CONSUMIDO = true;
       b.fecha = TDateTime(46000);
     },
     [](TKit& k) {
       auto& b = static_cast<TBono&>(k);
       // The numbers set by usar are all positive, so a leftover cannot cancel out in these sums.
       return b.diascaducidad + b.idclibono_ + b.serie_ + b.ndoc_ + b.delegacion == 0 &&
              (b.DocVenta + b.observaciones).empty() && b.fecha.value + b.fechacaducidad.value == 0 && !b.CONSUMIDO;
     }},
};

TEST(KitTest, EveryKitStartsAndClearsWithItsHeadArticlePresets) {
  for (const Clase& c : kClases) {
    SCOPED_TRACE(c.nombre);
    auto k = c.crear();
    // The checks come before the filling and the Clear, so the second pass examines what the first
    // pass's Clear left behind.
    for (int vez = 0; vez < 2; ++vez) {  // new, then cleared after use
      SCOPED_TRACE(vez);
      EXPECT_EQ(k->Tabla, c.tabla);
      EXPECT_EQ(k->LongitudCodigo, 14);
      EXPECT_FALSE(k->CodigoSecuencial);
      EXPECT_EQ(k->Articulo.familia->FAMILIA_, c.familia);
      EXPECT_EQ(k->Articulo.subFamilia->SUBFAMILIA_, c.subFamilia);
      // The subfamily refers to its family by pointer, and it must be the one held by this same
      // head article, after Clear as well.
      EXPECT_EQ(k->Articulo.subFamilia->Familia, k->Articulo.familia.get());
      EXPECT_EQ(k->Articulo.iva->IVA_, c.iva);
      EXPECT_EQ(k->Articulo->IvaCompra->IVA_, c.iva);
      EXPECT_EQ(k->Articulo.magnitud->MAGNITUD_, "U");
      EXPECT_EQ(k->Articulo->articulo_ + k->Articulo->nombre + k->Codigo + k->Nombre, "");
      EXPECT_EQ(k->Articulo->tarifa1 + k->Articulo->tarifa2 + k->Articulo->tarifa3 + k->Articulo->ptp +
                    k->Articulo->puntoverde + k->Precio,
                0);
      EXPECT_EQ(k->CountComponentes(), 0);
      EXPECT_TRUE(c.vacio(*k));
      EXPECT_TRUE(k->Nuevo);
      EXPECT_FALSE(k->Modificado || k->Cargado);
      k->SetCodigo("K1");
      k->SetNombre("Kit");
      k->SetPrecio(9);
      k->Articulo->tarifa2 = 3;
      k->AddComponente("CAFE", 2);
      c.usar(*k);
      // Marking the kit as loaded makes the next pass prove that Clear turns it back into a new
      // one.
      k->SetCargado(true);
      k->Clear();
    }
  }
}

TEST(KitTest, CodeNameAndPriceGoToTheHeadArticleButSetKeyDoesNot) {
  TPack k;
  k.SetCodigo("K1");
  k.SetNombre("Kit");
  k.SetPrecio(9);
  EXPECT_EQ(k.Articulo->articulo_, "K1");
  EXPECT_EQ(k.Articulo->nombre, "Kit");
  EXPECT_EQ(k.Articulo->tarifa1, 9);
  EXPECT_EQ(k.GetKey().ToString(), "K1");
  // SetKey changes the kit's own code alone, so the two codes now differ; SetCodigo is the call
  // that keeps them in step.
  k.SetKey(Variant("K2"));
  EXPECT_EQ(k.Codigo, "K2");
  EXPECT_EQ(k.Articulo->articulo_, "K1");
  EXPECT_EQ(k.GetDescripcion(), "Kit");
  k.Articulo->SetTarifa1(11);  // the till charges the head article's price, as loaded
  // The price is read from the head article's tarifa1, so 11 replaces the 9 given to SetPrecio
  // without the kit being told.
  EXPECT_EQ(k.GetPrecio(), 11);
}

TEST(KitTest, TheCostIsThePartsCostTimesTheirUnits) {
  TPack k;
  k.Articulo->SetPrecioCoste(5);
  EXPECT_EQ(k.CalcPrecioCoste(), 0);  // no parts: no cost
  // The zero is written to the head article too, overwriting the 5 set by hand.
  EXPECT_EQ(k.Articulo->preciocoste, 0);
  // AddComponente hands back the new part, whose cost is set in place. The total is 3 x 2 + 1 x 5
  // = 11.
  k.AddComponente("TOST", 3).preciocoste = 2;
  k.AddComponente("CAFE", 1).preciocoste = 5;
  EXPECT_EQ(k.CalcPrecioCoste(), 11);
  EXPECT_EQ(k.Articulo->preciocoste, 11);
}

}  // namespace
