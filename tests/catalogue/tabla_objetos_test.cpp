// The catalogue's business objects in the shared table of row checks.
#include <deque>
#include <memory>
#include <string>

#include "catalogue/articulo.h"
#include "catalogue/familia.h"
#include "catalogue/grupo_extra_articulo.h"
#include "catalogue/iva.h"
#include "catalogue/magnitud.h"
#include "catalogue/marca.h"
#include "catalogue/oferta.h"
#include "catalogue/propiedad.h"
#include "catalogue/sub_familia.h"
#include "catalogue/tarifa_venta.h"
#include "catalogue/tasa.h"
#include "support/tabla_objetos.h"

namespace testing_support {

// A subfamily is written with its family's code and read joined with the family's row.
template <>
struct Preparacion<TSubFamilia> {
  static void Objeto(TSubFamilia& sf) {
    static std::deque<std::unique_ptr<TFamilia>> familias;
    sf.Familia = familias.emplace_back(std::make_unique<TFamilia>()).get();
  }
  static void Filas(TestDatabase& tdb, const TSubFamilia& sf) {
    tdb.Exec("INSERT INTO FAMILIA (FAMILIA_, NOMBRE) VALUES ('" + sf.Familia->FAMILIA_ + "', 'Bebidas');");
  }
};

// The 2x1 switch makes a loaded X-for-Y offer take X 2 and Y 1 whatever its row holds.
template <>
struct AjusteMuestra<TOfertaXY> {
  static void Aplicar(TOfertaXY& o) {
    if (o.TIPO2X1DTOARTCHECKED) o.X = 2, o.Y = 1;
  }
};

using Objetos = ::testing::Types<TIva, TTasa, TMarca, TMagnitud, TFamilia, TSubFamilia, TPropiedad, TTarifaVenta,
                                 TArticulo, TGrupoExtraArticulo, TOfertaDto, TOfertaVol, TOfertaXY>;
INSTANTIATE_TYPED_TEST_SUITE_P(Catalogo, TablaObjetos, Objetos);
}  // namespace testing_support

