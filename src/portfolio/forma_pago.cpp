#include "portfolio/forma_pago.h"

#include "platform/db/query.h"
#include "platform/text.h"
#include "portfolio/banco.h"
#include "portfolio/cuenta_bancaria.h"

namespace {

// One of the two accounts of a method from the columns entidad_X, sucursal_X and cuenta_X.
void LeerCuenta(db::DataSet& ds, const std::string& lado, TCuentaBancaria& cuenta) {
  db::Field* f = ds.FindField("entidad_" + lado);
  if (f && !f->IsNull())
    cuenta.Banco->ENTIDAD = f->AsInteger();
  else
    cuenta.Banco->Clear();
  f = ds.FindField("sucursal_" + lado);
  if (f && !f->IsNull()) cuenta.Banco->SUCURSAL = f->AsInteger();
  f = ds.FindField("cuenta_" + lado);
  if (f && !f->IsNull())
    cuenta.CUENTA_ = f->AsInt64();
  else
    cuenta.Clear();
}

// The account's entity, branch or number as written: NULL when 0.
Variant CeroNulo(int64_t v) { return v == 0 ? Variant::Null() : Variant(v); }

}  // namespace

TFormaPago::TFormaPago()
    : CuentaCobro(std::make_unique<TCuentaBancaria>()),
      CuentaPago(std::make_unique<TCuentaBancaria>()),
      bancoCobro_(std::make_unique<TBanco>()),
      bancoPago_(std::make_unique<TBanco>()) {
  NombreEntidad = "Forma Pago";
  CodigoEntidad = "FRMPAG";
  Tabla = "FORMAPAGO";
  CamposClave = "FORMAPAGO_";
  CodigoSecuencial = true;
  CuentaCobro->Banco = bancoCobro_.get();
  CuentaPago->Banco = bancoPago_.get();
}

const Columnas<TFormaPago>& TFormaPago::Definicion() {
  using F = TFormaPago;
  static const Columnas<F> c = [] {
    Columnas<F> d;
    d.Entero16("FORMAPAGO_", &F::FORMAPAGO_).Clave().Opcional()
        .Texto("DESCRIPCION", &F::DESCRIPCION).Descripcion().Opcional()
        .Entero16("NVENCIMIENTOS", &F::NVENCIMIENTOS).Opcional()
        .Texto("TIPOPAGO", &F::TIPOPAGO).Defecto(Variant("CH")).Opcional()
        .Letra("TIPOIMPORTES", &F::TIPOIMPORTES).Defecto(Variant("I")).Opcional()
        .Letra("VTOS_AL_FRA", &F::VTOS_AL_FRA).Defecto(Variant("F")).Opcional()
        .Letra("ESTADORECIBOS", &F::ESTADORECIBOS).Defecto(Variant("N")).Opcional()
        .Grupo().Numerados("DIA", &F::DIA).Numerados("POR", &F::POR).FinGrupo();
    // Each account two levels deep, read by hand (LeerCuenta has its own NULL rules).
    const std::pair<const char*, std::unique_ptr<TCuentaBancaria> F::*> cuentas[] = {
        {"PAGO", &F::CuentaPago}, {"COBRO", &F::CuentaCobro}};
    for (const auto& [lado, cuenta] : cuentas) {
      const std::string l = lado;
      d.Calculada(("ENTIDAD_" + l).c_str(),
                  [cuenta](const F& o) { return CeroNulo((o.*cuenta)->Banco->ENTIDAD); },
                  TipoColumna::Entero)
          .Calculada(("SUCURSAL_" + l).c_str(),
                     [cuenta](const F& o) { return CeroNulo((o.*cuenta)->Banco->SUCURSAL); },
                     TipoColumna::Entero)
          .Calculada(("CUENTA_" + l).c_str(),
                     [cuenta](const F& o) { return CeroNulo((o.*cuenta)->CUENTA_); },
                     TipoColumna::Entero64);
    }
    // The till flag is never copied (Assign leaves it), so it is read by hand too.
    d.Calculada("TPV", [](const F& o) { return Variant(o.TPV ? 1 : 0); }, TipoColumna::Logico)
        .Texto("CTACONTABLE", &F::CTACONTABLE).Opcional();
    return d;
  }();
  return c;
}

TFormaPago::~TFormaPago() {
  // The accounts point at the banks: drop them first.
  CuentaPago.reset();
  bancoPago_.reset();
  CuentaCobro.reset();
  bancoCobro_.reset();
}

void TFormaPago::Clear() {
  TObjetoTabla<TFormaPago>::Clear();
  CuentaPago->Clear();
  CuentaPago->Banco->Clear();
  CuentaCobro->Clear();
  CuentaCobro->Banco->Clear();
  TPV = false;
}

bool TFormaPago::LoadFromDataSet(db::DataSet& ds) {
  TObjetoTabla<TFormaPago>::LoadFromDataSet(ds);
  LeerCuenta(ds, "pago", *CuentaPago);
  LeerCuenta(ds, "cobro", *CuentaCobro);
  if (db::Field* f = ds.FindField("TPV")) TPV = f->AsInteger() != 0;
  // A method the till offers is paid on the spot: it never generates due dates.
  if (TPV) NVENCIMIENTOS = 0;
  return true;
}

void TFormaPago::EnlazarCuentaContable(db::Statement& s) const {
  if (text::IsBlankText(CTACONTABLE, text::Blanks::Whitespace)) s.ParamByName("CTACONTABLE").SetNull();
}

int TFormaPago::Insert(db::Statement& s) {
  s.Close();
  s.SetSql(Definicion().SqlInsert(Tabla));
  Definicion().Enlazar(*this, s);
  EnlazarCuentaContable(s);
  return EjecutarInsert(s);
}

int TFormaPago::Update(db::Statement& s) {
  s.Close();
  s.SetSql(Definicion().SqlUpdate(Tabla));
  Definicion().Enlazar(*this, s);
  EnlazarCuentaContable(s);
  if (!s.Prepared()) s.Prepare();
  return EjecutarUpdate(s);
}

void TFormaPago::Assign(const TFormaPago& o) {
  TObjetoTabla<TFormaPago>::Assign(o);
  CuentaPago->Assign(*o.CuentaPago);
  CuentaCobro->Assign(*o.CuentaCobro);
}
