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

// The embedded objects are built the first time they are reached.
TVendedor::TVendedor() {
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
          .Texto("VENDEDOR_", &TVendedor::vendedor_).Clave()
          .Texto("LOGIN", &TVendedor::login_)
          .Texto("PASS", &TVendedor::pass_)
          .Texto("PIN", &TVendedor::pin_)
          .Texto("USRTAGID", &TVendedor::usrTagId_, Nulo::Vacio).Opcional()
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
          .Logico("REPARTIDOR", &TVendedor::Repartidor).Opcional()
          // The embedded objects through their codes, NULL when none; the units and the
          // department are completed by hand when loading.
          .Relacion("TABLACOMISION", &TVendedor::TablaComision, &TTablaComision::Codigo)
          .Relacion("PROVINCIA_", &TVendedor::Provincia, &TProvincia::PROVINCIA_)
          .Relacion("PAIS_", &TVendedor::Pais, &TPais::PAIS_)
          .Relacion("MAGNITUD_", &TVendedor::Magnitud, &TMagnitud::MAGNITUD_).Opcional()
          .Relacion("MAGNITUD2_", &TVendedor::Magnitud2, &TMagnitud::MAGNITUD_).Opcional()
          .Relacion("DEPARTAMENTO_", &TVendedor::Departamento, &TDepartamento::Codigo).Opcional()
          // Bound by Enlazar: the texts of the embedded province and country (the ones read are
          // kept apart above) and the profile's code.
          .Propia("PROVINCIA")
          .Propia("PAIS")
          .Propia("PERFIL_");
  return c;
}

void TVendedor::Clear() {
  const bool aviso = AvisoAcciones;
  Definicion().Reiniciar(*this);
  AvisoAcciones = aviso;
  FechaAlta = TDateTime::Now();
  TUsuario::Clear();
  Nuevo = true;
  Modificado = Cargado = false;
}

bool TVendedor::LoadFromDataSet(db::DataSet& data) {
  TUsuario::LoadFromDataSet(data);
  Definicion().Cargar(*this, data);
  // Only a stored 1 makes a delivery waiter; the declaration reads any non-zero value.
  if (db::Field* f = data.FindField("REPARTIDOR")) Repartidor = f->AsInteger() == 1;
  Provincia->GetPais().SetCodigo(Pais->GetCodigo());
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
  return true;
}

int TVendedor::Select(db::Query& query) {
  db::Query otra(query.transaction());
  query.Close();
  query.SetSql(Definicion().SqlSelect(Tabla));
  query.SetRepeatable();
  Definicion().EnlazarClave(*this, query);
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
  statement.SetSql(Definicion().SqlDelete(Tabla));
  Definicion().EnlazarClave(*this, statement);
  statement.Prepare();
  return EjecutarInsert(statement);
}

void TVendedor::Enlazar(db::Statement& s) const {
  Definicion().Enlazar(*this, s);
  // The texts follow the embedded province and country, whatever the row held before.
  s.ParamByName("PROVINCIA") = Variant(Provincia->GetNombre());
  s.ParamByName("PAIS") = Variant(Pais->GetNombre());
  s.ParamByName("FECHAALTA") = Variant(FechaAlta);
  // A leaving date without a day (nothing, or a time alone) is no leaving date.
  s.ParamByName("FECHABAJA") =
      std::trunc(FechaBaja.value) == 0 ? Variant::Null() : Variant(FechaBaja);
  s.ParamByName("PERFIL_") = TextoONulo(GetCodigoPerfil());
}

int TVendedor::GuardarFila(db::Statement& statement, const std::string& sql) {
  statement.Close();
  statement.SetSql(sql);
  Enlazar(statement);
  statement.ExecQuery();
  const int rows = statement.RowsAffected();
  statement.Close();
  GuardarDefValues(statement);
  return rows;
}

int TVendedor::Insert(db::Statement& statement) {
  const int rows = GuardarFila(statement, Definicion().SqlInsert(Tabla));
  Ficheros->Save(statement);
  Nuevo = Modificado = Cargado = false;
  return rows;
}

int TVendedor::Update(db::Statement& statement) {
  if (GetCodigoPerfil().empty()) throw std::runtime_error("Debe seleccionar un perfil");
  const int rows = GuardarFila(statement, Definicion().SqlUpdate(Tabla));
  Ficheros->Delete(statement);
  Ficheros->Save(statement);
  Cargado = true;
  Nuevo = Modificado = false;
  return rows;
}

namespace {

// `copiar` into one of the waiter's own objects. One still due (the waiter's holders prepare
// nothing when they build) is built new and not cleared first: its copy sets every column, detail
// list and flag a Clear would set (none of these objects has a column a copy leaves and a Clear
// resets, nor a date set to the moment; the province's country is copied with it), so clearing it
// would change nothing.
template <class T>
void CopiarParte(Diferido<T>& destino, const T& origen, typename Diferido<T>::Copia copiar) {
  if (destino.Pendiente()) destino = std::make_unique<T>();
  copiar(*destino, origen);
}

// The province with its country, as a copy of a loaded waiter takes them.
void CopiarProvincia(TProvincia& destino, const TProvincia& origen) {
  CopiarConEstado(destino, origen);
  CopiarConEstado(destino.GetPais(), origen.GetPais());
}

// As CopiarParte, the copy of one still due left for when it is first reached: it is then built
// new and given `copiar(nuevo, origen)`, which is what CopiarParte gives it now. `origen` is a part
// of `dueno`, which the holder keeps until then.
template <class T>
void CompartirParte(Diferido<T>& destino, const std::shared_ptr<const TVendedor>& dueno, const T& origen,
                    typename Diferido<T>::Copia copiar) {
  if (destino.Pendiente())
    destino.CopiaDe(std::shared_ptr<const T>(dueno, &origen), copiar);
  else
    copiar(*destino, origen);
}

// The parts a copy of a loaded waiter takes besides its columns, each with how it is copied (with
// its load state; the province with its country): `paso(part of destino, part of origen, copiar)`.
template <class F>
void PorParte(TVendedor& destino, const TVendedor& origen, F&& paso) {
  paso(destino.Provincia, *origen.Provincia, &CopiarProvincia);
  paso(destino.Pais, *origen.Pais, &CopiarConEstado<TPais>);
  paso(destino.TablaComision, *origen.TablaComision, &CopiarConEstado<TTablaComision>);
  paso(destino.Departamento, *origen.Departamento, &CopiarConEstado<TDepartamento>);
  paso(destino.Magnitud, *origen.Magnitud, &CopiarConEstado<TMagnitud>);
  paso(destino.Magnitud2, *origen.Magnitud2, &CopiarConEstado<TMagnitud>);
}

}  // namespace

void TVendedor::CopiarSalvoPartes(const TVendedor& o) {
  CopiarEstado(o);
  // A profile of its own, as a load gives each waiter: the one it holds when nobody else holds it
  // (a new line's waiter), made what a new profile copied from the origin's is; a new one else.
  std::shared_ptr<TPerfil> perfil = std::move(Perfil);
  AssignUsuario(o);
  BitsDerechos = o.BitsDerechos;
  Administrador = o.Administrador;
  if (perfil && perfil.use_count() == 1 && perfil != o.Perfil) {
    perfil->CopiarComoNuevo(*o.Perfil);
  } else {
    perfil = std::make_shared<TPerfil>();
    CopiarConEstado(*perfil, *o.Perfil);
  }
  Perfil = std::move(perfil);
  // The objects of the relation columns are copied whole, with their flags, by the caller.
  Definicion().Copiar(*this, o, false);
}

TVendedor& TVendedor::CopiarCargado(const TVendedor& o) {
  if (&o == this) return *this;
  CopiarSalvoPartes(o);
  PorParte(*this, o, [](auto& parte, const auto& suya, auto copiar) { CopiarParte(parte, suya, copiar); });
  return *this;
}

std::shared_ptr<const TVendedor> TVendedor::Compartido(const TVendedor& origen) {
  auto compartido = std::make_shared<TVendedor>();
  compartido->CopiarCargado(origen);  // every part built
  return compartido;
}

TVendedor& TVendedor::CopiarCargado(const std::shared_ptr<const TVendedor>& o) {
  if (o.get() == this) return *this;
  CopiarSalvoPartes(*o);
  PorParte(*this, *o, [&o](auto& parte, const auto& suya, auto copiar) { CompartirParte(parte, o, suya, copiar); });
  return *this;
}

int TVendedor::GuardarDefValues(db::Statement& statement) {
  statement.Close();
  // puerta-segura: master data stored whole by its editor; no sale, document or other session's mark writes it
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
  Definicion().Copiar(*this, origen);
  return *this;
}
