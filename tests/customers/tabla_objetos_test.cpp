// The customers' business objects in the shared table of row checks.
#include "customers/cliente.h"
#include "support/tabla_objetos.h"

namespace testing_support {

using Objetos = ::testing::Types<TCliente>;
INSTANTIATE_TYPED_TEST_SUITE_P(Clientes, TablaObjetos, Objetos);
}  // namespace testing_support

