#include "tills/vendedor.h"

#include <cmath>
#include <stdexcept>

#include "catalogue/magnitud.h"
#include "customers/pais.h"
#include "foundation/ficheros.h"
#include "customers/provincia.h"
#include "platform/db/query.h"
#include "tills/departamento.h"
#include "tills/perfil.h"
#include "tills/tabla_comision.h"

namespace {

Variant TextoONulo(const std::string& s) { return s.empty() ? Variant::Null() : Variant(s); }
Variant CodigoONulo(int codigo) { return codigo <= 0 ? Variant::Null() : Variant(codigo); }

// A unit of the row: its code and switches, when the row names one. The switches come from the
// unit's joined columns, which a plain VENDEDOR row lacks: the unit then keeps only its code.
void CargarMagnitud(TMagnitud& m, db::DataSet& data, const char* codigo, const char* sexagesimal,
                    const char* porCajas) {
  m.Clear();
  try {
    db::Field& f = data.FieldByName(codigo);
    if (f.IsNull()) return;
    m.SetCodigo(f.AsString());
    m.SEXAGESIMAL = data.FieldByName(sexagesimal).AsString() == "S";
    m.PORCAJAS = data.FieldByName(porCajas).AsString() == "S";
  } catch (const std::exception&) {
  }
}

// Completes the unit from its own row; a unit that cannot be read stays as the waiter's row
// left it.
void SelectMagnitud(TMagnitud& m, db::DataSet& data, const char* codigo, db::Query& otra) {
  m.Clear();
  try {
    db::Field& f = data.FieldByName(codigo);
    if (f.IsNull()) return;
    m.SetCodigo(f.AsString());
    m.Select(otra);
  } catch (const std::exception&) {
  }
}

}  // namespace

TVendedor::TVendedor()
    : Provincia(std::make_unique<TProvincia>()),
      Pais(std::make_unique<TPais>()),
      TablaComision(std::make_unique<TTablaComision>()),
      Departamento(std::make_unique<TDepartamento>()),
      Magnitud(std::make_unique<TMagnitud>()),
      Magnitud2(std::make_unique<TMagnitud>()) {
  Tabla = "VENDEDOR";
  CamposClave = "VENDEDOR_";
  LongitudCodigo = 4;
  NombreEntidad = "Vendedor";
  CodigoEntidad = "VEND";
  Ficheros = std::make_unique<TConjuntoFicherosObjeto>(this, "FICHERO_VENDEDOR", "VENDEDOR_");
  Definicion().Reiniciar(*this);
  FechaAlta = TDateTime::Now();
}

TVendedor::~TVendedor() = default;

const Columnas<TVendedor>& TVendedor::Definicion() {
  static const Columnas<TVendedor> c =
      Columnas<TVendedor>()
          .Texto("NOMBRE", &TVendedor::Nombre).Descripcion()
          .Numero("COMISION", &TVendedor::Comision)
          .Texto("IMAGEN", &TVendedor::Imagen)
          .Numero("COSTEMO", &TVendedor::CosteMO)
          .Numero("COSTEMO_2", &TVendedor::CosteMO2)
          .Numero("TARIFAMO_1", &TVendedor::TarifaMO1)
          .Numero("TARIFAMO_2", &TVendedor::TarifaMO2)
          .Texto("CATEGORIA", &TVendedor::Categoria)
          .Texto("NOMBRE_COMPLETO", &TVendedor::NombreCompleto)
          .Texto("NIF", &TVendedor::Nif)
          .Texto("DIRECCION", &TVendedor::Direccion)
          .Texto("POBLACION", &TVendedor::Poblacion)
          .Texto("CPOSTAL", &TVendedor::CPostal)
          .Texto("PROVINCIA", &TVendedor::ProvinciaTexto).SoloLectura()
          .Texto("PAIS", &TVendedor::PaisTexto).SoloLectura()
          .Texto("TLFFIJO", &TVendedor::TlfFijo)
          .Texto("TLFMOVIL", &TVendedor::TlfMovil)
          .Texto("EMAIL", &TVendedor::Email)
          .Texto("PUESTO", &TVendedor::Puesto)
          .Texto("GOOGLE_CALENDAR_ID", &TVendedor::GoogleCalendarId).Opcional()
          .Flag("AVISO_ACCIONES", &TVendedor::AvisoAcciones).Opcional()
          .Entero("AVISO_ANTELACION_MIN", &TVendedor::AvisoAntelacionMin).Opcional()
          .Texto("EMAILCC", &TVendedor::EmailCC).Opcional()
          .Fecha("FECHAALTA", &TVendedor::FechaAlta).Opcional()
          .Fecha("FECHABAJA", &TVendedor::FechaBaja).Opcional()
          .Texto("CTACONTABLE", &TVendedor::CtaContable).Opcional()
          .Logico("REPARTIDOR", &TVendedor::Repartidor).Opcional();
  return c;
}

void TVendedor::Clear() {
  const bool aviso = AvisoAcciones;
  Definicion().Reiniciar(*this);
  AvisoAcciones = aviso;
  FechaAlta = TDateTime::Now();
  vendedor_.clear();
  login_.clear();
  pass_.clear();
  pin_.clear();
  Provincia->Clear();
  Pais->Clear();
  TablaComision->Clear();
  Departamento->Clear();
  Magnitud->Clear();
  Magnitud2->Clear();
  TUsuario::Clear();
  Nuevo = true;
  Modificado = Cargado = false;
}

void TVendedor::LoadFromDataSet(db::DataSet& data) {
  vendedor_ = data.FieldByName("VENDEDOR_").AsString();
  TUsuario::LoadFromDataSet(data);
  Definicion().Cargar(*this, data);
  if (db::Field* f = data.FindField("REPARTIDOR")) Repartidor = f->AsInteger() == 1;
  TablaComision->SetCodigo(data.FieldByName("TABLACOMISION").AsInteger());
  Provincia->SetCodigo(data.FieldByName("PROVINCIA_").AsInteger());
  Provincia->GetPais().SetCodigo(data.FieldByName("PAIS_").AsInteger());
  Pais->SetCodigo(data.FieldByName("PAIS_").AsInteger());
  // Saving writes the province and country texts from the embedded objects: they take the
  // stored texts here, so that a waiter loaded and saved again keeps them.
  Provincia->SetNombre(ProvinciaTexto);
  Pais->SetNombre(PaisTexto);
  CargarMagnitud(*Magnitud, data, "MAGNITUD_", "sexagesimal", "porcajas");
  CargarMagnitud(*Magnitud2, data, "MAGNITUD2_", "sexagesimal1", "porcajas1");
  Departamento->Clear();
  if (db::Field* f = data.FindField("DEPARTAMENTO_"); f && !f->IsNull()) Departamento->SetCodigo(f->AsString());
  Cargado = true;
  Nuevo = Modificado = false;
}

int TVendedor::Select(db::Query& query) {
  db::Query otra(query.transaction());
  query.Close();
  query.ClearSql();
  query.AddSql("SELECT * FROM VENDEDOR WHERE vendedor_ = :vendedor_");
  query.ParamByName("vendedor_").SetString(vendedor_);
  query.Prepare();
  query.Open();
  const int n = query.RecordCount();
  if (n > 0) {
    query.First();
    LoadFromDataSet(query);
    SelectMagnitud(*Magnitud, query, "MAGNITUD_", otra);
    SelectMagnitud(*Magnitud2, query, "MAGNITUD2_", otra);
    LoadDefValues(otra);
    Ficheros->Load(otra);
    Nuevo = Modificado = false;
  }
  query.Close();
  return n;
}

int TVendedor::Delete(db::Statement& statement) {
  statement.Close();
  statement.SetSql("DELETE FROM VENDEDOR WHERE vendedor_ = :vendedor_");
  statement.ParamByName("vendedor_").SetString(vendedor_);
  statement.Prepare();
  return EjecutarInsert(statement);
}

void TVendedor::Enlazar(db::Statement& s) const {
  Definicion().Enlazar(*this, s);
  s.ParamByName("VENDEDOR_") = Variant(vendedor_);
  s.ParamByName("LOGIN") = Variant(login_);
  s.ParamByName("PASS") = Variant(pass_);
  s.ParamByName("PIN") = Variant(pin_);
  s.ParamByName("MAGNITUD_") = TextoONulo(Magnitud->MAGNITUD_);
  s.ParamByName("MAGNITUD2_") = TextoONulo(Magnitud2->MAGNITUD_);
  s.ParamByName("TABLACOMISION") = CodigoONulo(TablaComision->Codigo);
  // The texts follow the embedded province and country, whatever the row held before.
  s.ParamByName("PROVINCIA") = Variant(Provincia->GetNombre());
  s.ParamByName("PAIS") = Variant(Pais->GetNombre());
  s.ParamByName("PROVINCIA_") = CodigoONulo(Provincia->GetCodigo());
  s.ParamByName("PAIS_") = Pais->GetCodigo() == 0 ? Variant::Null() : Variant(Pais->GetCodigo());
  s.ParamByName("USRTAGID") = TextoONulo(usrTagId_);
  s.ParamByName("DEPARTAMENTO_") = TextoONulo(Departamento->Codigo);
  s.ParamByName("FECHAALTA") = Variant(FechaAlta);
  // A leaving date without a day (nothing, or a time alone) is no leaving date.
  s.ParamByName("FECHABAJA") =
      std::trunc(FechaBaja.value) == 0 ? Variant::Null() : Variant(FechaBaja);
  s.ParamByName("PERFIL_") = TextoONulo(GetCodigoPerfil());
}

int TVendedor::Insert(db::Statement& statement) {
  statement.Close();
  statement.ClearSql();
  statement.AddSql(
      "INSERT INTO VENDEDOR (VENDEDOR_, NOMBRE, COMISION, LOGIN, PASS, PIN, MAGNITUD_, COSTEMO, IMAGEN, "
      "TABLACOMISION, CATEGORIA, NIF, NOMBRE_COMPLETO, DIRECCION, POBLACION, PROVINCIA, CPOSTAL, PAIS, "
      "TLFFIJO, TLFMOVIL, EMAIL, PUESTO, COSTEMO_2, TARIFAMO_1, TARIFAMO_2, MAGNITUD2_, PROVINCIA_, PAIS_, "
      "USRTAGID, DEPARTAMENTO_, GOOGLE_CALENDAR_ID, AVISO_ACCIONES, AVISO_ANTELACION_MIN, EMAILCC, "
      "FECHAALTA, FECHABAJA, CTACONTABLE, PERFIL_,REPARTIDOR)");
  statement.AddSql(
      "VALUES (:VENDEDOR_, :NOMBRE, :COMISION, :LOGIN, :PASS, :PIN, :MAGNITUD_, :COSTEMO, :IMAGEN, "
      ":TABLACOMISION, :CATEGORIA, :NIF, :NOMBRE_COMPLETO, :DIRECCION, :POBLACION, :PROVINCIA, :CPOSTAL, "
      ":PAIS, :TLFFIJO, :TLFMOVIL, :EMAIL, :PUESTO, :COSTEMO_2, :TARIFAMO_1, :TARIFAMO_2, :MAGNITUD2_, "
      ":PROVINCIA_, :PAIS_, :USRTAGID, :DEPARTAMENTO_, :GOOGLE_CALENDAR_ID, :AVISO_ACCIONES, "
      ":AVISO_ANTELACION_MIN, :EMAILCC, :FECHAALTA, :FECHABAJA, :CTACONTABLE, :PERFIL_,:REPARTIDOR)");
  Enlazar(statement);
  statement.ExecQuery();
  const int rows = statement.RowsAffected();
  statement.Close();
  GuardarDefValues(statement);
  Ficheros->Save(statement);
  Nuevo = Modificado = Cargado = false;
  return rows;
}

int TVendedor::Update(db::Statement& statement) {
  if (GetCodigoPerfil().empty()) throw std::runtime_error("Debe seleccionar un perfil");
  statement.Close();
  statement.SetSql(
      "UPDATE VENDEDOR SET NOMBRE = :NOMBRE, COMISION = :COMISION, LOGIN = :LOGIN, PASS = :PASS, PIN=:PIN, "
      "MAGNITUD_=:MAGNITUD_, COSTEMO=:COSTEMO, IMAGEN=:IMAGEN, TABLACOMISION=:TABLACOMISION, "
      "CATEGORIA=:CATEGORIA, NIF=:NIF, NOMBRE_COMPLETO=:NOMBRE_COMPLETO, DIRECCION=:DIRECCION, "
      "POBLACION=:POBLACION, PROVINCIA=:PROVINCIA, CPOSTAL=:CPOSTAL, PAIS=:PAIS, TLFFIJO=:TLFFIJO, "
      "TLFMOVIL=:TLFMOVIL, EMAIL=:EMAIL, PUESTO=:PUESTO, COSTEMO_2=:COSTEMO_2, TARIFAMO_1=:TARIFAMO_1, "
      "TARIFAMO_2=:TARIFAMO_2, MAGNITUD2_=:MAGNITUD2_, PROVINCIA_=:PROVINCIA_, PAIS_=:PAIS_, "
      "USRTAGID=:USRTAGID, DEPARTAMENTO_=:DEPARTAMENTO_, GOOGLE_CALENDAR_ID=:GOOGLE_CALENDAR_ID, "
      "AVISO_ACCIONES=:AVISO_ACCIONES, AVISO_ANTELACION_MIN=:AVISO_ANTELACION_MIN, EMAILCC=:EMAILCC, "
      "FECHAALTA=:FECHAALTA, FECHABAJA=:FECHABAJA, CTACONTABLE=:CTACONTABLE, PERFIL_=:PERFIL_, "
      "REPARTIDOR = :REPARTIDOR WHERE VENDEDOR_ = :VENDEDOR_");
  Enlazar(statement);
  statement.ExecQuery();
  const int rows = statement.RowsAffected();
  statement.Close();
  GuardarDefValues(statement);
  Ficheros->Delete(statement);
  Ficheros->Save(statement);
  Cargado = true;
  Nuevo = Modificado = false;
  return rows;
}

int TVendedor::GuardarDefValues(db::Statement& statement) {
  statement.Close();
  statement.SetSql(
      "UPDATE OR INSERT INTO VEND_DEFVAL (VENDEDOR_, SERIE_, ALMACEN_) VALUES (:VENDEDOR_, :SERIE_, :ALMACEN_);");
  statement.ParamByName("VENDEDOR_").SetString(vendedor_);
  statement.ParamByName("SERIE_") = CodigoONulo(DefValues.Serie);
  const bool sinAlmacen = DefValues.Almacen.find_first_not_of(' ') == std::string::npos;
  statement.ParamByName("ALMACEN_") = sinAlmacen ? Variant::Null() : Variant(DefValues.Almacen);
  statement.ExecQuery();
  const int rows = statement.RowsAffected();
  statement.Close();
  return rows;
}

TVendedor& TVendedor::Assign(const TVendedor& origen) {
  AssignUsuario(origen);
  SetVendedor(origen.GetVendedor());
  Nombre = origen.Nombre;
  FechaAlta = origen.FechaAlta;
  FechaBaja = origen.FechaBaja;
  Comision = origen.Comision;
  Imagen = origen.Imagen;
  CosteMO = origen.CosteMO;
  TablaComision->Assign(*origen.TablaComision);
  Magnitud->Assign(*origen.Magnitud);
  Categoria = origen.Categoria;
  Nif = origen.Nif;
  NombreCompleto = origen.NombreCompleto;
  Direccion = origen.Direccion;
  Poblacion = origen.Poblacion;
  ProvinciaTexto = origen.ProvinciaTexto;
  CPostal = origen.CPostal;
  PaisTexto = origen.PaisTexto;
  TlfFijo = origen.TlfFijo;
  TlfMovil = origen.TlfMovil;
  Email = origen.Email;
  Puesto = origen.Puesto;
  CosteMO2 = origen.CosteMO2;
  TarifaMO1 = origen.TarifaMO1;
  TarifaMO2 = origen.TarifaMO2;
  Provincia->Assign(*origen.Provincia);
  Pais->Assign(*origen.Pais);
  Magnitud2->Assign(*origen.Magnitud2);
  Departamento->Assign(*origen.Departamento);
  GoogleCalendarId = origen.GoogleCalendarId;
  AvisoAcciones = origen.AvisoAcciones;
  AvisoAntelacionMin = origen.AvisoAntelacionMin;
  EmailCC = origen.EmailCC;
  Repartidor = origen.Repartidor;
  CtaContable = origen.CtaContable;
  return *this;
}
