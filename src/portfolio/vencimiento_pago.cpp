#include "portfolio/vencimiento_pago.h"

TVencimientoPago::TVencimientoPago() {
  NombreEntidad = "Vencimiento pago";
  CodigoEntidad = "VTOPAG";
}
