// The ticket side's business objects in the shared table of row checks.
#include "support/tabla_objetos.h"
#include "tickets/tipo_venta.h"

namespace testing_support {

using Objetos = ::testing::Types<TTipoVenta>;
INSTANTIATE_TYPED_TEST_SUITE_P(Tickets, TablaObjetos, Objetos);

}  // namespace testing_support
