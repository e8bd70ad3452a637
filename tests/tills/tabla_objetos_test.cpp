// The tills' business objects in the shared table of row checks.
#include "support/tabla_objetos.h"
#include "tills/salon.h"

namespace testing_support {

using Objetos = ::testing::Types<TSalon>;
INSTANTIATE_TYPED_TEST_SUITE_P(Cajas, TablaObjetos, Objetos);
}  // namespace testing_support
