// The stock folder's business objects in the shared table of row checks.
#include "stock/almacen.h"
#include "support/tabla_objetos.h"

namespace testing_support {

using Objetos = ::testing::Types<TAlmacen>;
INSTANTIATE_TYPED_TEST_SUITE_P(Existencias, TablaObjetos, Objetos);
}  // namespace testing_support
