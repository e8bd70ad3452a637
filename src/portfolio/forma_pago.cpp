#include "portfolio/forma_pago.h"

#include "platform/db/query.h"
#include "platform/text.h"
#include "portfolio/banco.h"
#include "portfolio/cuenta_bancaria.h"

namespace {

char PrimerCaracter(const std::string& s) { return s.empty() ? '\0' : s[0]; }

std::string Caracter(char c) { return c == '\0' ? std::string() : std::string(1, c); }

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

void EnlazarCuenta(db::Statement& s, const std::string& lado, const TCuentaBancaria& cuenta) {
  const int entidad = cuenta.Banco->ENTIDAD, sucursal = cuenta.Banco->SUCURSAL;
  db::Param& e = s.ParamByName("ENTIDAD_" + lado);
  entidad == 0 ? e.SetNull() : e.SetInteger(entidad);
  db::Param& su = s.ParamByName("SUCURSAL_" + lado);
  sucursal == 0 ? su.SetNull() : su.SetInteger(sucursal);
  db::Param& c = s.ParamByName("CUENTA_" + lado);
  if (cuenta.CUENTA_ == 0)
    c.SetNull();
  else
    c.SetInteger(cuenta.CUENTA_);
}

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

TFormaPago::~TFormaPago() {
  // The accounts point at the banks: drop them first.
  CuentaPago.reset();
  bancoPago_.reset();
  CuentaCobro.reset();
  bancoCobro_.reset();
}

void TFormaPago::Clear() {
  FORMAPAGO_ = 0;
  DESCRIPCION.clear();
  NVENCIMIENTOS = 0;
  TIPOPAGO = "CH";
  TIPOIMPORTES = 'I';
  VTOS_AL_FRA = 'F';
  ESTADORECIBOS = 'N';
  DIA.fill(0);
  POR.fill(0);
  CuentaPago->Clear();
  CuentaPago->Banco->Clear();
  CuentaCobro->Clear();
  CuentaCobro->Banco->Clear();
  TPV = false;
  CTACONTABLE.clear();
  Nuevo = true;
  Modificado = false;
  Cargado = false;
}

void TFormaPago::LoadFromDataSet(db::DataSet& ds) {
  if (db::Field* f = ds.FindField("formapago_")) FORMAPAGO_ = static_cast<int16_t>(f->AsInteger());
  if (db::Field* f = ds.FindField("descripcion")) DESCRIPCION = f->AsString();
  if (db::Field* f = ds.FindField("nvencimientos")) NVENCIMIENTOS = static_cast<int16_t>(f->AsInteger());
  if (db::Field* f = ds.FindField("tipopago")) TIPOPAGO = f->AsString();
  if (db::Field* f = ds.FindField("tipoimportes")) TIPOIMPORTES = PrimerCaracter(f->AsString());
  if (db::Field* f = ds.FindField("vtos_al_fra")) VTOS_AL_FRA = PrimerCaracter(f->AsString());
  if (db::Field* f = ds.FindField("estadorecibos")) ESTADORECIBOS = PrimerCaracter(f->AsString());
  for (int i = 0; i < 6; ++i)
    if (db::Field* f = ds.FindField("dia" + std::to_string(i + 1))) DIA[i] = static_cast<int16_t>(f->AsInteger());
  for (int i = 0; i < 6; ++i)
    if (db::Field* f = ds.FindField("por" + std::to_string(i + 1))) POR[i] = static_cast<int16_t>(f->AsInteger());
  LeerCuenta(ds, "pago", *CuentaPago);
  LeerCuenta(ds, "cobro", *CuentaCobro);
  if (db::Field* f = ds.FindField("TPV")) TPV = f->AsInteger() != 0;
  if (db::Field* f = ds.FindField("CTACONTABLE")) CTACONTABLE = f->AsString();
  // A method the till offers is paid on the spot: it never generates due dates.
  if (TPV) NVENCIMIENTOS = 0;
  Cargado = true;
  Nuevo = false;
  Modificado = false;
}

int TFormaPago::Select(db::Query& query) {
  query.Close();
  query.ClearSql();
  query.AddSql("SELECT formapago_,descripcion,nvencimientos,tipopago,tipoimportes,vtos_al_fra,estadorecibos,dia1,dia2,dia3,dia4,dia5,dia6,por1,por2,por3,por4,por5,por6");
  query.AddSql(",entidad_pago,sucursal_pago,cuenta_pago,entidad_cobro,sucursal_cobro,cuenta_cobro,TPV,CTACONTABLE");
  query.AddSql("FROM FORMAPAGO");
  query.AddSql("WHERE formapago_=:formapago_");
  query.ParamByName("formapago_").SetInteger(FORMAPAGO_);
  if (!query.Prepared()) query.Prepare();
  const int count = AbrirYCargar(query);
  if (count > 0) Nuevo = Modificado = false;
  return count;
}

void TFormaPago::Enlazar(db::Statement& s) const {
  s.ParamByName("FORMAPAGO_").SetInteger(FORMAPAGO_);
  s.ParamByName("DESCRIPCION").SetString(DESCRIPCION);
  s.ParamByName("NVENCIMIENTOS").SetInteger(NVENCIMIENTOS);
  s.ParamByName("TIPOPAGO").SetString(TIPOPAGO);
  s.ParamByName("TIPOIMPORTES").SetString(Caracter(TIPOIMPORTES));
  s.ParamByName("VTOS_AL_FRA").SetString(Caracter(VTOS_AL_FRA));
  s.ParamByName("ESTADORECIBOS").SetString(Caracter(ESTADORECIBOS));
  for (int i = 0; i < 6; ++i) {
    s.ParamByName("DIA" + std::to_string(i + 1)).SetInteger(DIA[i]);
    s.ParamByName("POR" + std::to_string(i + 1)).SetInteger(POR[i]);
  }
  EnlazarCuenta(s, "PAGO", *CuentaPago);
  EnlazarCuenta(s, "COBRO", *CuentaCobro);
  s.ParamByName("TPV").SetInteger(TPV ? 1 : 0);
  if (text::IsBlankText(CTACONTABLE, text::Blanks::Whitespace))
    s.ParamByName("CTACONTABLE").SetNull();
  else
    s.ParamByName("CTACONTABLE").SetString(CTACONTABLE);
}

int TFormaPago::Insert(db::Statement& s) {
  s.Close();
  s.ClearSql();
  s.AddSql("INSERT INTO FORMAPAGO ");
  s.AddSql("(FORMAPAGO_,DESCRIPCION,NVENCIMIENTOS,TIPOPAGO,TIPOIMPORTES,VTOS_AL_FRA,ESTADORECIBOS,DIA1,DIA2,DIA3,DIA4,DIA5,DIA6,POR1,POR2,POR3,POR4,POR5,POR6");
  s.AddSql(",entidad_pago,sucursal_pago,cuenta_pago,entidad_cobro,sucursal_cobro,cuenta_cobro,tpv,CTACONTABLE) ");
  s.AddSql("VALUES (:FORMAPAGO_,:DESCRIPCION,:NVENCIMIENTOS,:TIPOPAGO,:TIPOIMPORTES,:VTOS_AL_FRA,:ESTADORECIBOS,:DIA1,:DIA2,:DIA3,:DIA4,:DIA5,:DIA6,:POR1,:POR2,:POR3,");
  s.AddSql(":POR4,:POR5,:POR6, :entidad_pago,:sucursal_pago,:cuenta_pago,:entidad_cobro,:sucursal_cobro,:cuenta_cobro,:tpv,:CTACONTABLE)");
  Enlazar(s);
  return EjecutarInsert(s);
}

int TFormaPago::Update(db::Statement& s) {
  s.Close();
  s.ClearSql();
  s.AddSql("UPDATE FORMAPAGO SET DESCRIPCION=:DESCRIPCION,NVENCIMIENTOS=:NVENCIMIENTOS,TIPOPAGO=:TIPOPAGO,TIPOIMPORTES=:TIPOIMPORTES,VTOS_AL_FRA=:VTOS_AL_FRA,");
  s.AddSql("ESTADORECIBOS=:ESTADORECIBOS,DIA1=:DIA1,DIA2=:DIA2,DIA3=:DIA3,DIA4=:DIA4,DIA5=:DIA5,DIA6=:DIA6,POR1=:POR1,POR2=:POR2,POR3=:POR3,POR4=:POR4,POR5=:POR5,POR6=:POR6");
  s.AddSql(",entidad_pago=:entidad_pago,sucursal_pago=:sucursal_pago,cuenta_pago=:cuenta_pago,entidad_cobro=:entidad_cobro,sucursal_cobro=:sucursal_cobro,cuenta_cobro=:cuenta_cobro,tpv=:tpv,CTACONTABLE=:CTACONTABLE");
  s.AddSql("WHERE FORMAPAGO_=:FORMAPAGO_");
  Enlazar(s);
  if (!s.Prepared()) s.Prepare();
  return EjecutarUpdate(s);
}

void TFormaPago::Assign(const TFormaPago& o) {
  FORMAPAGO_ = o.FORMAPAGO_;
  DESCRIPCION = o.DESCRIPCION;
  NVENCIMIENTOS = o.NVENCIMIENTOS;
  TIPOPAGO = o.TIPOPAGO;
  TIPOIMPORTES = o.TIPOIMPORTES;
  VTOS_AL_FRA = o.VTOS_AL_FRA;
  ESTADORECIBOS = o.ESTADORECIBOS;
  DIA = o.DIA;
  POR = o.POR;
  CuentaPago->Assign(*o.CuentaPago);
  CuentaCobro->Assign(*o.CuentaCobro);
  CTACONTABLE = o.CTACONTABLE;
}
