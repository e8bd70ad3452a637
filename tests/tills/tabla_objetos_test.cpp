// The till's business objects in the shared table of row checks. Left out on purpose: a
// permission, whose Clear keeps every field (it is only filled by loading or by its profile); a
// series, whose Assign keeps its own cash-movement counter and customer-unit formats; a cash
// movement, whose Clear keeps its cash and card amounts and its customer and whose row is placed
// through its shift; a commission table's line, a plain record stored by its table (its own
// tests cover it); a TicketBAI record, whose Clear leaves the flags and three columns that only a
// load changes, and whose insert stamps its own moment and number (its own tests cover it).
#include "support/tabla_objetos.h"
#include "tills/caja.h"
#include "tills/concepto_movimiento_caja.h"
#include "tills/departamento.h"
#include "tills/perfil.h"
#include "tills/perfil_terminal.h"
#include "tills/salon.h"
#include "tills/tabla_comision.h"

namespace testing_support {

using Objetos = ::testing::Types<TCaja, TDepartamento, TPerfil, TPerfilTerminal, TConceptoMovimientoCaja,
                                 TSalon, TTablaComision>;
INSTANTIATE_TYPED_TEST_SUITE_P(Cajas, TablaObjetos, Objetos);
}  // namespace testing_support
