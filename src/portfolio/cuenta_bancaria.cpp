#include "portfolio/cuenta_bancaria.h"

#include <cmath>
#include <stdexcept>

#include "platform/db/error.h"
#include "platform/db/query.h"
#include "portfolio/banco.h"

TCuentaBancaria::TCuentaBancaria() {
  NombreEntidad = "Cuenta Bancaria";
  CodigoEntidad = "CTABAN";
}

TCuentaBancaria::~TCuentaBancaria() = default;

void TCuentaBancaria::EnlazarClave(db::SqlCommand& cmd) const {
  if (!Banco) throw std::logic_error("TCuentaBancaria: la cuenta no tiene banco");
  cmd.ParamByName("ENTIDAD").SetInteger(Banco->ENTIDAD);
  cmd.ParamByName("SUCURSAL").SetInteger(Banco->SUCURSAL);
  cmd.ParamByName("CUENTA_").SetInteger(static_cast<int64_t>(std::trunc(CUENTA_)));
}

void TCuentaBancaria::Locate() {
  if (!Banco) throw std::logic_error("TCuentaBancaria: la cuenta no tiene banco");
  Navegacion()
      .Locate("entidad;sucursal;cuenta_",
              {Variant(Banco->ENTIDAD), Variant(Banco->SUCURSAL),
               Variant(static_cast<int64_t>(std::trunc(CUENTA_)))});
}

void TCuentaBancaria::LeerCuenta(db::DataSet& ds) {
  CUENTA_ = static_cast<double>(ds.FieldByName("cuenta_").AsInt64());
}

void TCuentaBancaria::TomarClaveNavegacion(db::DataSet& data) { LeerCuenta(data); }

void TCuentaBancaria::Clear() {
  Nuevo = true;
  Modificado = false;
  Cargado = false;
  DC = 0;
  CUENTA_ = 0;
  CTACONTABLE.clear();
  PROPIA = false;
  IBAN.clear();
}

void TCuentaBancaria::LoadFromDataSet(db::DataSet& ds) {
  if (db::Field* f = ds.FindField("cuenta_")) CUENTA_ = static_cast<double>(f->AsInt64());
  if (db::Field* f = ds.FindField("DC")) DC = f->AsInteger();
  if (db::Field* f = ds.FindField("ctacontable1"))
    CTACONTABLE = f->AsString();
  else if (db::Field* g = ds.FindField("ctacontable"))
    CTACONTABLE = g->AsString();
  if (db::Field* f = ds.FindField("Propia")) PROPIA = f->AsString() == "S";
  if (db::Field* f = ds.FindField("IBAN")) IBAN = f->AsString();
  Cargado = true;
  Nuevo = false;
  Modificado = false;
}

int TCuentaBancaria::Select(db::Query& query) {
  query.Close();
  query.ClearSql();
  query.AddSql("SELECT ENTIDAD, SUCURSAL, CUENTA_, DC, CTACONTABLE, PROPIA, IBAN");
  query.AddSql("FROM CUENTABANCARIA");
  query.AddSql("WHERE ENTIDAD=:ENTIDAD AND SUCURSAL=:SUCURSAL AND CUENTA_=:CUENTA_");
  EnlazarClave(query);
  if (!query.Prepared()) query.Prepare();
  const int count = AbrirYCargar(query);
  if (count > 0) Nuevo = Modificado = false;
  return count;
}

int TCuentaBancaria::Insert(db::Statement& s) {
  s.Close();
  s.ClearSql();
  s.AddSql("INSERT INTO CUENTABANCARIA (ENTIDAD, SUCURSAL, CUENTA_, DC, CTACONTABLE, PROPIA, IBAN) ");
  s.AddSql("VALUES (:ENTIDAD, :SUCURSAL, :CUENTA_, :DC, :CTACONTABLE, :PROPIA, :IBAN)");
  EnlazarClave(s);
  s.ParamByName("DC").SetInteger(static_cast<int16_t>(DC));
  s.ParamByName("CTACONTABLE").SetString(CTACONTABLE);
  s.ParamByName("PROPIA").SetString(PROPIA ? "S" : "N");
  s.ParamByName("IBAN").SetString(IBAN);
  return EjecutarInsert(s);
}

int TCuentaBancaria::Update(db::Statement& s) {
  s.Close();
  s.ClearSql();
  s.AddSql("UPDATE CUENTABANCARIA SET DC=:DC, CTACONTABLE=:CTACONTABLE, PROPIA=:PROPIA, IBAN=:IBAN ");
  s.AddSql("WHERE ENTIDAD=:ENTIDAD AND SUCURSAL=:SUCURSAL AND CUENTA_=:CUENTA_");
  EnlazarClave(s);
  s.ParamByName("DC").SetInteger(static_cast<int16_t>(DC));
  s.ParamByName("CTACONTABLE").SetString(CTACONTABLE);
  s.ParamByName("PROPIA").SetString(PROPIA ? "S" : "N");
  s.ParamByName("IBAN").SetString(IBAN);
  if (!s.Prepared()) s.Prepare();
  return EjecutarUpdate(s);
}

int TCuentaBancaria::Delete(db::Statement& s) {
  s.Close();
  s.ClearSql();
  s.AddSql("DELETE FROM CUENTABANCARIA WHERE ENTIDAD=:ENTIDAD AND SUCURSAL=:SUCURSAL AND CUENTA_=:CUENTA_");
  EnlazarClave(s);
  return EjecutarInsert(s);
}

int TCuentaBancaria::UpdateIBAN(db::Statement& s) {
  s.Close();
  s.ClearSql();
  s.AddSql("UPDATE CUENTABANCARIA SET IBAN=:IBAN, DC=:DC ");
  s.AddSql("WHERE ENTIDAD=:ENTIDAD AND SUCURSAL=:SUCURSAL AND CUENTA_=:CUENTA_");
  EnlazarClave(s);
  s.ParamByName("IBAN").SetString(IBAN);
  s.ParamByName("DC").SetInteger(DC);
  if (!s.Prepared()) s.Prepare();
  return EjecutarUpdate(s);
}

void TCuentaBancaria::Assign(const TCuentaBancaria& other) {
  CUENTA_ = other.CUENTA_;
  DC = other.DC;
  CTACONTABLE = other.CTACONTABLE;
  PROPIA = other.PROPIA;
  IBAN = other.IBAN;
}
