// The till's business objects in the shared table of row checks. A permission is left out: its
// Clear keeps every field on purpose (it is only filled by loading or by its profile).
#include "support/tabla_objetos.h"
#include "tills/caja.h"
#include "tills/concepto_movimiento_caja.h"
#include "tills/departamento.h"
#include "tills/perfil.h"
#include "tills/perfil_terminal.h"

namespace testing_support {

using Objetos = ::testing::Types<TCaja, TDepartamento, TPerfil, TPerfilTerminal, TConceptoMovimientoCaja>;
INSTANTIATE_TYPED_TEST_SUITE_P(Cajas, TablaObjetos, Objetos);
}  // namespace testing_support
