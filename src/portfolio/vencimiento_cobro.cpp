#include "portfolio/vencimiento_cobro.h"

TVencimientoCobro::TVencimientoCobro() {
  NombreEntidad = "Vencimiento cobro";
  CodigoEntidad = "VTOCOB";
}
