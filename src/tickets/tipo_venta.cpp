/*
 * Ties sale types to the TIPOVENTA table: the constructor fills the inherited table settings
 * before it calls Inicializar, and Definicion maps the key and the description to their members.
 */
#include "tickets/tipo_venta.h"

#include "platform/text.h"

TTipoVenta::TTipoVenta() {
  Tabla = "TIPOVENTA";
  CamposClave = "TIPOVENTA_";
  NombreEntidad = "Tipo venta";
  CodigoEntidad = "TIPVEN";
  LongitudCodigo = 8;
  Inicializar();
}

// Built on the first call and shared by every object afterwards.
const Columnas<TTipoVenta>& TTipoVenta::Definicion() {
  static const Columnas<TTipoVenta> c =
      Columnas<TTipoVenta>()
          .Texto("TIPOVENTA_", &TTipoVenta::TIPOVENTA_).Clave().AlInsertar("UPPER(:TIPOVENTA_)")
          .Texto("DESCTIPOVENTA", &TTipoVenta::DESCTIPOVENTA).Descripcion();
  return c;
}

bool TTipoVenta::IsDifferent(const TTipoVenta& other) const {
  using text::Blanks;
  return TIPOVENTA_ != other.TIPOVENTA_ ||
         text::Trim(DESCTIPOVENTA, Blanks::Control) != text::Trim(other.DESCTIPOVENTA, Blanks::Control);
}
