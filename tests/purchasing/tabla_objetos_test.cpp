// The purchasing side's business objects in the shared table of row checks.
#include "purchasing/posible_proveedor.h"
#include "purchasing/proveedor.h"
#include "support/tabla_objetos.h"

namespace testing_support {

// Both stamp their registration date at the insert and store its day.
template <>
struct AjusteInsertado<TProveedor> {
  static void Aplicar(TProveedor& p) { p.FECHAALTA = p.FECHAALTA.DatePart(); }
};
template <>
struct AjusteInsertado<TPosibleProveedor> {
  static void Aplicar(TPosibleProveedor& p) { p.FECHAALTA = p.FECHAALTA.DatePart(); }
};

using Objetos = ::testing::Types<TProveedor, TPosibleProveedor>;
INSTANTIATE_TYPED_TEST_SUITE_P(Compras, TablaObjetos, Objetos);

}  // namespace testing_support
