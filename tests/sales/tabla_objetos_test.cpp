// The sales side's business objects in the shared table of row checks.
#include "sales/forma_envio.h"
#include "support/tabla_objetos.h"

namespace testing_support {

using Objetos = ::testing::Types<TFormaEnvio>;
INSTANTIATE_TYPED_TEST_SUITE_P(Ventas, TablaObjetos, Objetos);

}  // namespace testing_support
