#include "portfolio/cuenta_bancaria.h"

#include "platform/db/query.h"

TCuentaBancaria::TCuentaBancaria() {
  NombreEntidad = "Cuenta Bancaria";
  CodigoEntidad = "CTABAN";
  Tabla = "CUENTABANCARIA";
  Inicializar();
}

TCuentaBancaria::~TCuentaBancaria() = default;

const Columnas<TCuentaBancaria>& TCuentaBancaria::Definicion() {
  static const Columnas<TCuentaBancaria> c = Columnas<TCuentaBancaria>()
      .Unida("ENTIDAD", &TCuentaBancaria::Banco, &TBanco::ENTIDAD).Clave().Escrita()
      .Unida("SUCURSAL", &TCuentaBancaria::Banco, &TBanco::SUCURSAL).Clave().Escrita()
      .Entero64("CUENTA_", &TCuentaBancaria::CUENTA_).Clave().Opcional()
      .Entero("DC", &TCuentaBancaria::DC).Opcional()
      .Texto("CTACONTABLE", &TCuentaBancaria::CTACONTABLE).Alias("CTACONTABLE1").Opcional()
      .Flag("PROPIA", &TCuentaBancaria::PROPIA).Opcional()
      .Texto("IBAN", &TCuentaBancaria::IBAN).Opcional();
  return c;
}

int TCuentaBancaria::UpdateIBAN(db::Statement& s) {
  s.Close();
  // puerta-segura: master data stored whole by its editor; no sale, document or other session's mark writes it
  s.SetSql("UPDATE CUENTABANCARIA SET IBAN=:IBAN, DC=:DC WHERE " + Definicion().SqlClave());
  Definicion().EnlazarClave(*this, s);
  s.ParamByName("IBAN").SetString(IBAN);
  s.ParamByName("DC").SetInteger(DC);
  if (!s.Prepared()) s.Prepare();
  return EjecutarUpdate(s);
}
