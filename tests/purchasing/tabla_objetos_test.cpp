// The purchasing side's business objects in the shared table of row checks.
#include "purchasing/proveedor.h"
#include "support/tabla_objetos.h"

namespace testing_support {

using Objetos = ::testing::Types<TProveedor>;
INSTANTIATE_TYPED_TEST_SUITE_P(Compras, TablaObjetos, Objetos);

}  // namespace testing_support
