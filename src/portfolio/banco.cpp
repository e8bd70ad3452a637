#include "portfolio/banco.h"

#include <cmath>

#include "platform/db/error.h"
#include "platform/db/query.h"
#include "portfolio/cuenta_bancaria.h"

namespace {


void NuloSiCero(db::SqlCommand& cmd, const char* nombre, int valor) {
  if (valor == 0)
    cmd.ParamByName(nombre).SetNull();
  else
    cmd.ParamByName(nombre).SetInteger(valor);
}

}  // namespace

TBanco::TBanco() {
  NombreEntidad = "Banco";
  CodigoEntidad = "BANCO";
  Tabla = "BANCO";
  CamposClave = "ENTIDAD;SUCURSAL";
  CodigoSecuencial = true;
  Pais.Clear();
}

TBanco::~TBanco() { ClearCuentas(); }

void TBanco::LeerClave(db::DataSet& ds) {
  ENTIDAD = ds.FieldByName("entidad").AsInteger();
  SUCURSAL = ds.FieldByName("sucursal").AsInteger();
}

void TBanco::Locate() {
  Navegacion().Locate("ENTIDAD;SUCURSAL", {Variant(ENTIDAD), Variant(SUCURSAL)});
}

void TBanco::TomarClaveNavegacion(db::DataSet& data) { LeerClave(data); }

void TBanco::Clear() {
  ClearCuentas();
  CuentasCargadas = false;
  Nuevo = true;
  Modificado = false;
  Cargado = false;
  ENTIDAD = SUCURSAL = IDCEDENTECUADERNO32 = CODIGO_ABA = 0;
  for (std::string* t :
       {&NOMBREENTIDAD, &NOMBRESUCURSAL, &DIRECCION, &POBLACION, &PROVINCIA, &TELEFONO, &FAX, &EMAIL,
        &NOMBRECONTACTO1, &CARGOCONTACTO1, &TELEFONOCONTACTO1, &EMAILCONTACTO1, &NOMBRECONTACTO2,
        &CARGOCONTACTO2, &TELEFONOCONTACTO2, &EMAILCONTACTO2, &SUFIJOCUADERNO19, &SUFIJOCUADERNO58,
        &CTACONTABLE, &BIC})
    t->clear();
  Provincia.Clear();
  Pais.Clear();
}

void TBanco::ClearCuentas() { Cuentas.clear(); }

Variant TBanco::GetKey() { return Variant(std::to_string(ENTIDAD) + ";" + std::to_string(SUCURSAL)); }

void TBanco::SetKey(const Variant& key) {
  const std::string text = key.ToString();
  const auto sep = text.find(';');
  ENTIDAD = Variant(text.substr(0, sep)).ToInt();
  SUCURSAL = sep == std::string::npos ? ENTIDAD : Variant(text.substr(sep + 1)).ToInt();
}

void TBanco::LoadFromDataSet(db::DataSet& ds) {
  auto texto = [&](const char* col, std::string& dst) {
    if (db::Field* f = ds.FindField(col)) dst = f->AsString();
  };
  auto entero = [&](const char* col, int& dst) {
    if (db::Field* f = ds.FindField(col)) dst = f->AsInteger();
  };
  entero("Entidad", ENTIDAD);
  entero("Sucursal", SUCURSAL);
  texto("NombreEntidad", NOMBREENTIDAD);
  texto("NombreSucursal", NOMBRESUCURSAL);
  texto("Direccion", DIRECCION);
  texto("Poblacion", POBLACION);
  texto("Provincia", PROVINCIA);
  texto("Telefono", TELEFONO);
  texto("Fax", FAX);
  texto("Email", EMAIL);
  texto("nombrecontacto1", NOMBRECONTACTO1);
  texto("cargocontacto1", CARGOCONTACTO1);
  texto("telefonocontacto1", TELEFONOCONTACTO1);
  texto("emailcontacto1", EMAILCONTACTO1);
  texto("nombrecontacto2", NOMBRECONTACTO2);
  texto("cargocontacto2", CARGOCONTACTO2);
  texto("telefonocontacto2", TELEFONOCONTACTO2);
  texto("emailcontacto2", EMAILCONTACTO2);
  entero("idcedentecuaderno32", IDCEDENTECUADERNO32);
  texto("sufijocuaderno19", SUFIJOCUADERNO19);
  texto("sufijocuaderno58", SUFIJOCUADERNO58);
  texto("ctacontable", CTACONTABLE);
  texto("BIC", BIC);
  entero("CODIGO_ABA", CODIGO_ABA);
  if (db::Field* f = ds.FindField("PROVINCIA_")) Provincia.SetCodigo(f->AsInteger());
  if (db::Field* f = ds.FindField("PAIS_")) {
    Provincia.GetPais().SetCodigo(f->AsInteger());
    Pais.SetCodigo(f->AsInteger());
  }
  Cargado = true;
  Nuevo = false;
  Modificado = false;
}

int TBanco::Select(db::Query& query) {
  query.Close();
  query.ClearSql();
  query.AddSql("SELECT ENTIDAD,SUCURSAL,NOMBREENTIDAD,NOMBRESUCURSAL,TELEFONO,FAX,EMAIL,DIRECCION,POBLACION,PROVINCIA,NOMBRECONTACTO1,CARGOCONTACTO1,TELEFONOCONTACTO1,");
  query.AddSql("EMAILCONTACTO1,\tNOMBRECONTACTO2,CARGOCONTACTO2,TELEFONOCONTACTO2,EMAILCONTACTO2,CTACONTABLE,IDCEDENTECUADERNO32,SUFIJOCUADERNO19,SUFIJOCUADERNO58,BIC,");
  query.AddSql("CODIGO_ABA, PAIS, PAIS_, PROVINCIA_");
  query.AddSql("FROM BANCO");
  query.AddSql("WHERE ENTIDAD=:ENTIDAD AND SUCURSAL=:SUCURSAL");
  query.ParamByName("ENTIDAD").SetInteger(ENTIDAD);
  query.ParamByName("SUCURSAL").SetInteger(SUCURSAL);
  if (!query.Prepared()) query.Prepare();
  query.Open();
  int count = 0;
  if (query.RecordCount() > 0) {
    query.First();
    LoadFromDataSet(query);
    count = query.RecordCount();
    LoadCuentas(query, false);
    Provincia.Select(query);
    Pais.Select(query);
    Nuevo = false;
    Modificado = false;
  }
  query.Close();
  return count;
}

void TBanco::Enlazar(db::Statement& s) {
  s.ParamByName("ENTIDAD").SetInteger(ENTIDAD);
  s.ParamByName("SUCURSAL").SetInteger(SUCURSAL);
  const std::pair<const char*, const std::string*> textos[] = {
      {"NOMBREENTIDAD", &NOMBREENTIDAD}, {"NOMBRESUCURSAL", &NOMBRESUCURSAL},
      {"DIRECCION", &DIRECCION},         {"POBLACION", &POBLACION},
      {"PROVINCIA", &PROVINCIA},         {"TELEFONO", &TELEFONO},
      {"FAX", &FAX},                     {"EMAIL", &EMAIL},
      {"NOMBRECONTACTO1", &NOMBRECONTACTO1}, {"CARGOCONTACTO1", &CARGOCONTACTO1},
      {"TELEFONOCONTACTO1", &TELEFONOCONTACTO1}, {"EMAILCONTACTO1", &EMAILCONTACTO1},
      {"NOMBRECONTACTO2", &NOMBRECONTACTO2}, {"CARGOCONTACTO2", &CARGOCONTACTO2},
      {"TELEFONOCONTACTO2", &TELEFONOCONTACTO2}, {"EMAILCONTACTO2", &EMAILCONTACTO2}};
  for (const auto& [nombre, valor] : textos) s.ParamByName(nombre).SetString(*valor);
  s.ParamByName("IDCEDENTECUADERNO32").SetInteger(IDCEDENTECUADERNO32);
  s.ParamByName("SUFIJOCUADERNO19").SetString(SUFIJOCUADERNO19);
  s.ParamByName("SUFIJOCUADERNO58").SetString(SUFIJOCUADERNO58);
  s.ParamByName("CTACONTABLE").SetString(CTACONTABLE);
  s.ParamByName("BIC").SetString(BIC);
  s.ParamByName("CODIGO_ABA").SetInteger(CODIGO_ABA);
  NuloSiCero(s, "PROVINCIA_", Provincia.GetCodigo());
  NuloSiCero(s, "PAIS_", Pais.GetCodigo());
}

int TBanco::Insert(db::Statement& s) {
  s.Close();
  s.ClearSql();
  s.AddSql("INSERT INTO BANCO (ENTIDAD,SUCURSAL,NOMBREENTIDAD,NOMBRESUCURSAL,TELEFONO,FAX,EMAIL,DIRECCION,");
  s.AddSql("POBLACION,PROVINCIA,NOMBRECONTACTO1,CARGOCONTACTO1,TELEFONOCONTACTO1,EMAILCONTACTO1,\t");
  s.AddSql("NOMBRECONTACTO2,CARGOCONTACTO2,TELEFONOCONTACTO2,EMAILCONTACTO2,CTACONTABLE,IDCEDENTECUADERNO32,");
  s.AddSql("SUFIJOCUADERNO19,SUFIJOCUADERNO58,BIC,CODIGO_ABA, PROVINCIA_, PAIS_)");
  s.AddSql(" VALUES (:ENTIDAD,:SUCURSAL,:NOMBREENTIDAD,:NOMBRESUCURSAL,:TELEFONO,:FAX,:EMAIL,:DIRECCION,");
  s.AddSql(":POBLACION,:PROVINCIA,:NOMBRECONTACTO1,:CARGOCONTACTO1,:TELEFONOCONTACTO1,:EMAILCONTACTO1,\t");
  s.AddSql(":NOMBRECONTACTO2,:CARGOCONTACTO2,:TELEFONOCONTACTO2,:EMAILCONTACTO2,:CTACONTABLE,");
  s.AddSql(":IDCEDENTECUADERNO32,:SUFIJOCUADERNO19,:SUFIJOCUADERNO58, :BIC, :CODIGO_ABA, :PROVINCIA_, :PAIS_)");
  Enlazar(s);
  s.ExecQuery();
  const int rows = s.RowsAffected();
  s.Close();
  SaveCuentas(s);
  Nuevo = Modificado = Cargado = false;
  return rows;
}

int TBanco::Update(db::Statement& s) {
  s.Close();
  s.ClearSql();
  s.AddSql("UPDATE BANCO SET NOMBREENTIDAD=:NOMBREENTIDAD,NOMBRESUCURSAL=:NOMBRESUCURSAL,TELEFONO=:TELEFONO,");
  s.AddSql("FAX=:FAX,EMAIL=:EMAIL,DIRECCION=:DIRECCION,POBLACION=:POBLACION,PROVINCIA=:PROVINCIA,");
  s.AddSql("NOMBRECONTACTO1=:NOMBRECONTACTO1,CARGOCONTACTO1=:CARGOCONTACTO1,TELEFONOCONTACTO1=:TELEFONOCONTACTO1,");
  s.AddSql("EMAILCONTACTO1=:EMAILCONTACTO1,NOMBRECONTACTO2=:NOMBRECONTACTO2,CARGOCONTACTO2=:CARGOCONTACTO2,");
  s.AddSql("TELEFONOCONTACTO2=:TELEFONOCONTACTO2,EMAILCONTACTO2=:EMAILCONTACTO2,CTACONTABLE=:CTACONTABLE,");
  s.AddSql("IDCEDENTECUADERNO32=:IDCEDENTECUADERNO32,SUFIJOCUADERNO19=:SUFIJOCUADERNO19,SUFIJOCUADERNO58=:SUFIJOCUADERNO58,");
  s.AddSql("BIC=:BIC,CODIGO_ABA=:CODIGO_ABA, PROVINCIA_=:PROVINCIA_, PAIS_=:PAIS_");
  s.AddSql("WHERE ENTIDAD=:ENTIDAD AND SUCURSAL=:SUCURSAL");
  Enlazar(s);
  if (!s.Prepared()) s.Prepare();
  s.ExecQuery();
  const int rows = s.RowsAffected();
  s.Close();
  SaveCuentas(s);
  Cargado = true;
  Nuevo = Modificado = false;
  return rows;
}

int TBanco::Delete(db::Statement& s) {
  s.Close();
  s.ClearSql();
  s.AddSql("DELETE FROM BANCO WHERE entidad=:entidad_ AND sucursal=:sucursal_");
  s.ParamByName("entidad_").SetInteger(ENTIDAD);
  s.ParamByName("sucursal_").SetInteger(SUCURSAL);
  return EjecutarInsert(s);
}

int TBanco::LoadCuentas(db::Query& query, bool soloPropias) {
  ClearCuentas();
  query.Close();
  query.ClearSql();
  query.AddSql("SELECT C.ENTIDAD, C.SUCURSAL, C.CUENTA_, C.DC, C.CTACONTABLE, C.PROPIA, C.IBAN");
  query.AddSql("FROM CUENTABANCARIA C JOIN BANCO B ON C.ENTIDAD=B.ENTIDAD AND C.SUCURSAL=B.SUCURSAL");
  query.AddSql("WHERE C.ENTIDAD=:ENTIDAD AND C.SUCURSAL=:SUCURSAL");
  if (soloPropias) query.AddSql("AND C.PROPIA='S'");
  query.AddSql("ORDER BY C.ENTIDAD ASC, C.SUCURSAL ASC, C.CUENTA_ ASC;");
  query.ParamByName("ENTIDAD").SetInteger(ENTIDAD);
  query.ParamByName("SUCURSAL").SetInteger(SUCURSAL);
  if (!query.Prepared()) query.Prepare();
  query.Open();
  const int count = query.RecordCount();
  for (query.First(); count > 0 && !query.Eof(); query.Next()) {
    auto c = std::make_unique<TCuentaBancaria>();
    c->LoadFromDataSet(query);
    c->Banco = this;
    Cuentas.push_back(std::move(c));
  }
  // Only the full list stands for every stored account; the own-only list leaves others out.
  CuentasCargadas = !soloPropias;
  query.Close();
  return count;
}

void TBanco::SaveCuentas(db::Statement& s) {
  if (CuentasCargadas) {
    // The account numbers are bound as parameters, one per account in the list.
    std::string sql = "DELETE FROM CUENTABANCARIA WHERE entidad=:entidad AND sucursal=:sucursal";
    if (!Cuentas.empty()) {
      sql += " AND cuenta_ NOT IN (";
      for (size_t i = 0; i < Cuentas.size(); ++i) sql += ":C" + std::to_string(i) + ", ";
      sql.resize(sql.size() - 2);
      sql += ");";
    }
    s.Close();
    s.SetSql(sql);
    s.ParamByName("entidad").SetInteger(ENTIDAD);
    s.ParamByName("sucursal").SetInteger(SUCURSAL);
    for (size_t i = 0; i < Cuentas.size(); ++i)
      s.ParamByName("C" + std::to_string(i))
          .SetInteger(static_cast<int64_t>(std::trunc(Cuentas[i]->CUENTA_)));
    if (!s.Prepared()) s.Prepare();
    s.ExecQuery();
    s.Close();
  }
  for (auto& c : Cuentas) {
    if (!c->Banco) c->Banco = this;
    if (c->Nuevo)
      c->Insert(s);
    else if (c->Modificado)
      c->Update(s);
  }
}

int TBanco::UpdateBIC(db::Statement& s) {
  s.Close();
  s.ClearSql();
  s.AddSql("UPDATE BANCO SET BIC=:BIC WHERE ENTIDAD=:ENTIDAD AND SUCURSAL=:SUCURSAL");
  s.ParamByName("ENTIDAD").SetInteger(ENTIDAD);
  s.ParamByName("SUCURSAL").SetInteger(SUCURSAL);
  s.ParamByName("BIC").SetString(BIC);
  if (!s.Prepared()) s.Prepare();
  return EjecutarUpdate(s);
}
