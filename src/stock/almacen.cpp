#include "stock/almacen.h"

#include <stdexcept>

#include "catalogue/articulo.h"
#include "catalogue/familia.h"
#include "catalogue/iva.h"
#include "catalogue/magnitud.h"
#include "catalogue/sub_familia.h"
#include "platform/db/query.h"
#include "platform/db/lock_retry.h"

namespace {

void TextoONulo(db::SqlCommand& cmd, const char* nombre, const std::string& v) {
  if (v.empty())
    cmd.ParamByName(nombre).SetNull();
  else
    cmd.ParamByName(nombre).SetString(v);
}

void EnteroONulo(db::SqlCommand& cmd, const char* nombre, int v) {
  if (v == 0)
    cmd.ParamByName(nombre).SetNull();
  else
    cmd.ParamByName(nombre).SetInteger(v);
}

void Ejecutar(db::Statement& s) {
  if (!s.Prepared()) s.Prepare();
  s.ExecQuery();
}

}  // namespace

TAlmacen::TAlmacen() {
  Tabla = "ALMACEN";
  CamposClave = "ALMACEN_";
  NombreEntidad = "Álmacén";
  CodigoEntidad = "ALMA";
  LongitudCodigo = 3;
}

TAlmacen::~TAlmacen() = default;

void TAlmacen::Clear() {
  for (std::string* t : {&ALMACEN_, &NOMBRE, &DIRECCION, &POBLACION, &CPOSTAL, &PROVINCIA, &PAIS,
                         &TELEFONO1, &TELEFONO2, &FAX, &EMAIL, &UBICART, &IDDISPOSITIVO})
    t->clear();
  STOCK = EXMIN = EXMAX = 0;
  SINCRONIZADO_ARTALM = false;
  ERPMOBILE = false;
  Provincia.Clear();
  Pais.Clear();
  Nuevo = true;
  Modificado = false;
  Cargado = false;
}

void TAlmacen::LoadFromDataSet(db::DataSet& d) {
  ALMACEN_ = d.FieldByName("almacen_").AsString();
  NOMBRE = d.FieldByName("nombre").AsString();
  DIRECCION = d.FieldByName("direccion").AsString();
  POBLACION = d.FieldByName("poblacion").AsString();
  CPOSTAL = d.FieldByName("cpostal").AsString();
  PROVINCIA = d.FieldByName("provincia").AsString();
  PAIS = d.FieldByName("pais").AsString();
  Provincia.SetCodigo(d.FieldByName("PROVINCIA_").AsInteger());
  Provincia.GetPais().SetCodigo(d.FieldByName("PAIS_").AsInteger());
  Pais.SetCodigo(d.FieldByName("PAIS_").AsInteger());
  TELEFONO1 = d.FieldByName("telefono1").AsString();
  TELEFONO2 = d.FieldByName("telefono2").AsString();
  FAX = d.FieldByName("fax").AsString();
  EMAIL = d.FieldByName("email").AsString();
  ERPMOBILE = d.FieldByName("ERPMOBILE").AsString() == "S";
  IDDISPOSITIVO = d.FieldByName("IDDISPOSITIVO").AsString();
  Cargado = true;
  Nuevo = false;
  Modificado = false;
}

void TAlmacen::Enlazar(db::Statement& s) const {
  s.ParamByName("almacen_").SetString(ALMACEN_);
  s.ParamByName("nombre").SetString(NOMBRE);
  s.ParamByName("direccion").SetString(DIRECCION);
  s.ParamByName("poblacion").SetString(POBLACION);
  s.ParamByName("cpostal").SetString(CPOSTAL);
  s.ParamByName("provincia").SetString(Provincia.GetNombre());
  s.ParamByName("pais").SetString(Pais.GetNombre());
  s.ParamByName("telefono1").SetString(TELEFONO1);
  s.ParamByName("telefono2").SetString(TELEFONO2);
  s.ParamByName("fax").SetString(FAX);
  s.ParamByName("email").SetString(EMAIL);
  EnteroONulo(s, "provincia_", Provincia.GetCodigo());
  EnteroONulo(s, "pais_", Pais.GetCodigo());
  s.ParamByName("ERPMOBILE").SetString(ERPMOBILE ? "S" : "N");
  s.ParamByName("IDDISPOSITIVO").SetString(IDDISPOSITIVO);
}

int TAlmacen::Insert(db::Statement& s) {
  s.Close();
  s.ClearSql();
  s.AddSql("INSERT INTO ALMACEN (almacen_, nombre, direccion, poblacion, cpostal, provincia, pais, telefono1, telefono2, fax, email, provincia_, pais_, ERPMOBILE, IDDISPOSITIVO)");
  s.AddSql("VALUES (:almacen_, :nombre, :direccion, :poblacion, :cpostal, :provincia, :pais, :telefono1, :telefono2, :fax, :email, :provincia_, :pais_, :ERPMOBILE, :IDDISPOSITIVO)");
  Enlazar(s);
  return EjecutarInsert(s);
}

int TAlmacen::Update(db::Statement& s) {
  s.Close();
  s.ClearSql();
  s.AddSql("UPDATE ALMACEN SET nombre = :nombre, direccion = :direccion, poblacion = :poblacion, cpostal = :cpostal, provincia = :provincia, pais = :pais, telefono1 = :telefono1, telefono2 = :telefono2, fax = :fax, email = :email, provincia_=:provincia_, pais_=:pais_, erpmobile=:erpmobile, iddispositivo=:iddispositivo WHERE almacen_ = :almacen_");
  Enlazar(s);
  Ejecutar(s);
  const int rows = s.RowsAffected();
  s.Close();
  Cargado = true;
  Nuevo = Modificado = false;
  return rows;
}

int TAlmacen::Select(db::Query& query, bool incluirErpMobile) {
  query.Close();
  query.ClearSql();
  query.AddSql("SELECT * FROM ALMACEN WHERE almacen_ = :almacen_");
  if (!incluirErpMobile) query.AddSql("AND (ERPMobile is null or ERPMobile != 'S')");
  query.ParamByName("almacen_").SetString(ALMACEN_);
  if (!query.Prepared()) query.Prepare();
  query.Open();
  if (query.RecordCount() > 0) {
    query.First();
    LoadFromDataSet(query);
    Nuevo = false;
    Modificado = false;
  }
  const int count = query.RecordCount();
  query.Close();
  return count;
}

void TAlmacen::Assign(const TAlmacen& o) {
  ALMACEN_ = o.ALMACEN_;
  NOMBRE = o.NOMBRE;
  DIRECCION = o.DIRECCION;
  POBLACION = o.POBLACION;
  CPOSTAL = o.CPOSTAL;
  PROVINCIA = o.PROVINCIA;
  PAIS = o.PAIS;
  TELEFONO1 = o.TELEFONO1;
  TELEFONO2 = o.TELEFONO2;
  FAX = o.FAX;
  EMAIL = o.EMAIL;
  STOCK = o.STOCK;
  EXMAX = o.EXMAX;
  EXMIN = o.EXMIN;
  UBICART = o.UBICART;
  SINCRONIZADO_ARTALM = o.SINCRONIZADO_ARTALM;
  Provincia.Assign(o.Provincia);
  Pais.Assign(o.Pais);
  IDDISPOSITIVO = o.IDDISPOSITIVO;
  ERPMOBILE = o.ERPMOBILE;
  if (Articulo && o.Articulo && Articulo != o.Articulo) Articulo->Assign(*o.Articulo);
}

// ---- stock rows ---------------------------------------------------------------------------

const TArticulo& TAlmacen::ArticuloActual() const {
  if (!Articulo) throw std::logic_error("TAlmacen: no hay artículo actual");
  return *Articulo;
}

void TAlmacen::EnlazarStock(db::Statement& s, bool conStock) const {
  const TArticulo& a = ArticuloActual();
  s.ParamByName("articulo_").SetString(a.articulo_);
  s.ParamByName("almacen_").SetString(ALMACEN_);
  // A missing classification object is written as no classification.
  TextoONulo(s, "subfamilia_", a.SubFamilia ? a.SubFamilia->SUBFAMILIA_ : std::string());
  TextoONulo(s, "familia_",
             a.SubFamilia && a.SubFamilia->Familia ? a.SubFamilia->Familia->FAMILIA_ : std::string());
  if (a.Iva && a.Iva->IVA_ > 0)
    s.ParamByName("iva_").SetInteger(a.Iva->IVA_);
  else
    s.ParamByName("iva_").SetNull();
  TextoONulo(s, "magnitud_", a.Magnitud ? a.Magnitud->MAGNITUD_ : std::string());
  if (conStock) s.ParamByName("stock").SetDouble(STOCK);
  s.ParamByName("exmax").SetDouble(EXMAX);
  s.ParamByName("exmin").SetDouble(EXMIN);
  s.ParamByName("ubicart").SetString(UBICART);
  s.ParamByName("sincronizado").SetString(SINCRONIZADO_ARTALM ? "S" : "N");
}

int TAlmacen::InsertStockArticulo(db::Statement& s) {
  s.Close();
  s.ClearSql();
  s.AddSql("INSERT INTO ARTALMACEN (articulo_, almacen_, subfamilia_, familia_, iva_, stock, exmax, exmin, magnitud_, ubicart, SINCRONIZADO_ARTALM) VALUES (:articulo_, :almacen_, :subfamilia_, :familia_, :iva_, :stock, :exmax, :exmin, :magnitud_, :ubicart, :sincronizado)");
  EnlazarStock(s, true);
  s.ExecQuery();
  const int rows = s.RowsAffected();
  s.Close();
  return rows;
}

int TAlmacen::UpdateStockArticulo(db::Statement& s, bool conStock) {
  s.Close();
  s.ClearSql();
  if (conStock)
    s.AddSql("UPDATE ARTALMACEN SET subfamilia_ = :subfamilia_, familia_ = :familia_, iva_ = :iva_, exmax = :exmax, exmin = :exmin, stock = :stock, magnitud_ = :magnitud_, ubicart=:ubicart, sincronizado_artalm=:sincronizado WHERE (almacen_ = :almacen_ AND articulo_ = :articulo_);");
  else
    s.AddSql("UPDATE ARTALMACEN SET subfamilia_ = :subfamilia_, familia_ = :familia_, iva_ = :iva_, exmax = :exmax, exmin = :exmin, magnitud_ = :magnitud_, ubicart=:ubicart, sincronizado_artalm=:sincronizado WHERE (almacen_ = :almacen_ AND articulo_ = :articulo_);");
  EnlazarStock(s, conStock);
  Ejecutar(s);
  const int rows = s.RowsAffected();
  s.Close();
  return rows;
}

int TAlmacen::DescontarStock(db::Statement& s, double cantidad) {
  if (!Articulo || !Articulo->AFECTA_STOCK) return 0;
  s.Close();
  s.ClearSql();
  // Relative in the database: nothing is read and written back, so two tills selling the same
  // article at once both count.
  s.AddSql("UPDATE ARTALMACEN SET stock = stock - :cantidad, sincronizado_artalm=:sincronizado WHERE (almacen_ = :almacen_ AND articulo_ = :articulo_);");
  s.ParamByName("cantidad").SetDouble(cantidad);
  s.ParamByName("sincronizado").SetString(SINCRONIZADO_ARTALM ? "S" : "N");
  s.ParamByName("almacen_").SetString(ALMACEN_);
  s.ParamByName("articulo_").SetString(Articulo->articulo_);
  // Another till selling the same article holds the row only until its ticket is stored.
  db::RetryIfLocked(s.transaction(), [&] { Ejecutar(s); });
  const int rows = s.RowsAffected();
  s.Close();
  return rows;
}

bool TAlmacen::ExistsStockArticulo(db::Query& query) {
  query.Close();
  query.ClearSql();
  query.AddSql("SELECT * FROM ARTALMACEN WHERE (almacen_ = :almacen_ AND articulo_ = :articulo_);");
  query.ParamByName("almacen_").SetString(ALMACEN_);
  query.ParamByName("articulo_").SetString(ArticuloActual().articulo_);
  if (!query.Prepared()) query.Prepare();
  query.Open();
  const bool found = query.RecordCount() > 0;
  query.Close();
  return found;
}

int TAlmacen::LoadStockArticulo(db::Query& query) {
  query.Close();
  query.ClearSql();
  query.AddSql("SELECT * FROM ARTALMACEN WHERE (almacen_ = :almacen_ AND articulo_ = :articulo_);");
  query.ParamByName("almacen_").SetString(ALMACEN_);
  query.ParamByName("articulo_").SetString(ArticuloActual().articulo_);
  if (!query.Prepared()) query.Prepare();
  query.Open();
  const int count = query.RecordCount();
  if (count < 1) {
    STOCK = EXMIN = EXMAX = 0;
    UBICART.clear();
    SINCRONIZADO_ARTALM = true;
  } else {
    query.First();
    STOCK = query.FieldByName("stock").AsDouble();
    EXMIN = query.FieldByName("exmin").AsDouble();
    EXMAX = query.FieldByName("exmax").AsDouble();
    UBICART = query.FieldByName("ubicart").AsString();
    SINCRONIZADO_ARTALM = query.FieldByName("sincronizado_artalm").AsString() == "S";
  }
  query.Close();
  return count;
}
