/*
 * Maps a vehicle to its table row and keeps track of its owner, which is either a customer or a
 * sub-account. Definicion declares the plain columns; the two owner columns, CLIENTE_ and NUMERO,
 * stay outside it, so LoadFromDataSet reads them by hand and Insert and Update add them to the
 * generated SQL. EnlazarPropietario then binds them in both cases. A present Subcuenta takes
 * precedence over Cliente.
 */
#include "customers/automovil.h"

#include <cmath>

#include "customers/cliente.h"
#include "customers/lectura.h"
#include "customers/subcuenta.h"

TAutomovil::TAutomovil() : Cliente(std::make_unique<TCliente>()) {
  NombreEntidad = "Automóvil";
  CodigoEntidad = "AUTOM";
  Tabla = "AUTOMOVIL";
  CamposClave = "MATRICULA_";
  LongitudCodigo = 18;
  Inicializar();
}

TAutomovil::~TAutomovil() = default;

const Columnas<TAutomovil>& TAutomovil::Definicion() {
  using A = TAutomovil;
  static const Columnas<A> c = Columnas<A>()
      .Texto("MATRICULA_", &A::MATRICULA_).Clave().Opcional()
      .Texto("MODELO", &A::MODELO).Descripcion().Opcional()
      .Texto("BASTIDOR", &A::BASTIDOR).Opcional()
      .Fecha("FECHACOMPRA", &A::FECHACOMPRA, Nulo::Nunca).Opcional()
      .Fecha("FECHA_INI_GARANTIA", &A::FECHA_INI_GARANTIA, Nulo::Nunca).Opcional()
      .Fecha("FECHA_FIN_GARANTIA", &A::FECHA_FIN_GARANTIA, Nulo::Nunca).Opcional()
      .Texto("TEXTO_GARANTIA", &A::TEXTO_GARANTIA).Opcional()
      .Texto("ASEGURADORA", &A::ASEGURADORA).Opcional()
      .Texto("AGENTE_SEG", &A::AGENTE_SEG).Opcional()
      .Texto("TLF_SEG", &A::TLF_SEG).Opcional()
      .Texto("FAX_SEG", &A::FAX_SEG).Opcional()
      .Texto("EMAIL_SEG", &A::EMAIL_SEG).Opcional()
      .Texto("MARCA", &A::MARCA).Opcional()
      .Texto("CILINDRADA", &A::CILINDRADA).Opcional()
      .Texto("COLOR", &A::COLOR).Opcional()
      .Texto("OBSERVACIONES", &A::OBSERVACIONES).Opcional();
  return c;
}

void TAutomovil::Clear() {
  TObjetoTabla<TAutomovil>::Clear();
  Cliente->Clear();
  Subcuenta.reset();
}

bool TAutomovil::LoadFromDataSet(db::DataSet& data) {
  TObjetoTabla<TAutomovil>::LoadFromDataSet(data);
  Subcuenta.reset();
  db::Field* numero = data.FindField("NUMERO");
  if (numero && !numero->IsNull()) {
    Subcuenta = std::make_unique<TSubcuenta>();
    Subcuenta->LoadFromDataSet(data);
  }
  // The code is reset first so that an object loaded again does not keep the previous row's
  // customer. It stays 0 when a sub-account holds the owner.
  Cliente->SetCodigo(0);
  db::Field* cliente = data.FindField("CLIENTE_");
  if (!Subcuenta && cliente && !cliente->IsNull()) Cliente->SetCodigo(cliente->AsInteger());
  return true;
}

// The customer, or the sub-account and its customer, the vehicle belongs to.
void TAutomovil::EnlazarPropietario(db::Statement& st) const {
  if (Subcuenta) {
    st.ParamByName("CLIENTE_").SetInteger(Subcuenta->Cliente->CLIENTE_);
    st.ParamByName("NUMERO").SetInteger(Subcuenta->NUMERO);
  } else {
    // A customer code of 0 or less means no owner and is stored as NULL. NUMERO is NULL as well,
    // which is how a later load knows there is no sub-account.
    st.ParamByName("CLIENTE_").Set(Cliente->CLIENTE_ > 0 ? Variant(Cliente->CLIENTE_) : Variant::Null());
    st.ParamByName("NUMERO").SetNull();
  }
}

int TAutomovil::Insert(db::Statement& statement) {
  std::string sql = Definicion().SqlInsert(Tabla);
  clientes::AnadirAlInsert(sql, "CLIENTE_, NUMERO", ":CLIENTE_, :NUMERO");
  statement.Close();
  statement.SetSql(sql);
  Definicion().Enlazar(*this, statement);
  EnlazarPropietario(statement);
  // These dates are bound a second time, after Enlazar, so that NULL replaces the value it set.
  // The whole part of a date is its day: 0.75 is a time with no day and becomes NULL, while
  // 45000.75 is kept.
  for (auto [columna, fecha] : {std::pair{"FECHACOMPRA", FECHACOMPRA},
                                std::pair{"FECHA_INI_GARANTIA", FECHA_INI_GARANTIA},
                                std::pair{"FECHA_FIN_GARANTIA", FECHA_FIN_GARANTIA}})
    if (std::trunc(fecha.value) == 0) statement.ParamByName(columna).SetNull();
  return EjecutarInsert(statement);
}

int TAutomovil::Update(db::Statement& statement) {
  std::string sql = Definicion().SqlUpdate(Tabla);
  // The owner assignments must land at the end of the SET list, hence just before the WHERE
  // clause.
  sql.insert(sql.find(" WHERE "), ", CLIENTE_=:CLIENTE_, NUMERO=:NUMERO");
  statement.Close();
  statement.SetSql(sql);
  Definicion().Enlazar(*this, statement);
  EnlazarPropietario(statement);
  return EjecutarUpdate(statement);
}

TAutomovil& TAutomovil::Assign(const TAutomovil& o) {
  if (&o == this) return *this;
  TObjetoTabla<TAutomovil>::Assign(o);
  Cliente->SetCodigo(o.Cliente->CLIENTE_);
  Subcuenta.reset();
  if (o.Subcuenta) {
    // A new object is built because the pointer is uniquely owned; sharing the other vehicle's
    // sub-account is not possible.
    Subcuenta = std::make_unique<TSubcuenta>();
    Subcuenta->Cliente->SetCodigo(o.Subcuenta->Cliente->CLIENTE_);
    Subcuenta->SetNumero(o.Subcuenta->NUMERO);
  }
  return *this;
}
