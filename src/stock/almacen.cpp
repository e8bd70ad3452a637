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

// Whether the stock row an update of ARTALMACEN names is there, with the update's parameters.
constexpr const char* kExisteStockArticulo =
    "SELECT 1 FROM ARTALMACEN WHERE almacen_ = :almacen_ AND articulo_ = :articulo_";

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
  Inicializar();
}

TAlmacen::~TAlmacen() = default;

const Columnas<TAlmacen>& TAlmacen::Definicion() {
  static const Columnas<TAlmacen> c = [] {
    Columnas<TAlmacen> d;
    d.Texto("ALMACEN_", &TAlmacen::ALMACEN_).Clave()
        .Texto("NOMBRE", &TAlmacen::NOMBRE).Descripcion();
    const std::pair<const char*, std::string TAlmacen::*> textos[] = {
        {"DIRECCION", &TAlmacen::DIRECCION}, {"POBLACION", &TAlmacen::POBLACION},
        {"CPOSTAL", &TAlmacen::CPOSTAL},     {"TELEFONO1", &TAlmacen::TELEFONO1},
        {"TELEFONO2", &TAlmacen::TELEFONO2}, {"FAX", &TAlmacen::FAX},
        {"EMAIL", &TAlmacen::EMAIL}};
    for (const auto& [nombre, miembro] : textos) d.Texto(nombre, miembro);
    // The names as read stay apart from the province and country the warehouse is written with.
    d.Texto("PROVINCIA", &TAlmacen::PROVINCIA).SoloLectura()
        .Texto("PAIS", &TAlmacen::PAIS).SoloLectura()
        .Relacion("PROVINCIA_", &TAlmacen::Provincia, &TProvincia::PROVINCIA_)
        .Unida("PROVINCIA", &TAlmacen::Provincia, &TProvincia::PROVINCIA).Escrita()
        .Relacion("PAIS_", &TAlmacen::Pais, &TPais::PAIS_)
        .Unida("PAIS", &TAlmacen::Pais, &TPais::PAIS).Escrita()
        .Flag("ERPMOBILE", &TAlmacen::ERPMOBILE)
        .Texto("IDDISPOSITIVO", &TAlmacen::IDDISPOSITIVO);
    return d;
  }();
  return c;
}

void TAlmacen::Clear() {
  // The stock of the current article is no column of the warehouse.
  STOCK = EXMIN = EXMAX = 0;
  UBICART.clear();
  SINCRONIZADO_ARTALM = false;
  stockCargado_.Olvidar();
  TObjetoTabla<TAlmacen>::Clear();
}

bool TAlmacen::LoadFromDataSet(db::DataSet& d) {
  TObjetoTabla<TAlmacen>::LoadFromDataSet(d);
  Provincia.GetPais().SetCodigo(Pais.GetCodigo());
  return true;
}

int TAlmacen::Select(db::Query& query, bool incluirErpMobile) {
  if (incluirErpMobile) return TObjetoTabla<TAlmacen>::Select(query);
  query.Close();
  query.SetSql(Definicion().SqlSelect(Tabla) +
               " AND (ALMACEN.ERPMOBILE IS NULL OR ALMACEN.ERPMOBILE <> 'S')");
  Definicion().EnlazarClave(*this, query);
  if (!query.Prepared()) query.Prepare();
  return AbrirYCargar(query);
}

TAlmacen& TAlmacen::Assign(const TAlmacen& o) {
  TObjetoTabla<TAlmacen>::Assign(o);
  STOCK = o.STOCK;
  EXMAX = o.EXMAX;
  EXMIN = o.EXMIN;
  UBICART = o.UBICART;
  SINCRONIZADO_ARTALM = o.SINCRONIZADO_ARTALM;
  stockCargado_ = o.stockCargado_;
  if (Articulo && o.Articulo && Articulo != o.Articulo) Articulo->Assign(*o.Articulo);
  return *this;
}

// ---- stock rows ---------------------------------------------------------------------------

const TArticulo& TAlmacen::ArticuloActual() const {
  if (!Articulo) throw std::logic_error("TAlmacen: no hay artículo actual");
  return *Articulo;
}

void TAlmacen::EnlazarStock(db::Statement& s, bool conStock, bool propias) const {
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
  if (propias) {
    if (conStock) s.ParamByName("stock").SetDouble(STOCK);
    s.ParamByName("exmax").SetDouble(EXMAX);
    s.ParamByName("exmin").SetDouble(EXMIN);
    s.ParamByName("ubicart").SetString(UBICART);
  }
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
  stockCargado_.Escrita(StockEscrito(true));
  return rows;
}

db::Fila TAlmacen::FilaStock() const {
  return {"ARTALMACEN", {{"ALMACEN_", Variant(ALMACEN_)}, {"ARTICULO_", Variant(ArticuloActual().articulo_)}}};
}

std::string TAlmacen::DescripcionStock() const {
  return "Stock de " + ArticuloActual().articulo_ + " en el almacén " + ALMACEN_;
}

int TAlmacen::DeleteStockArticulo(db::Statement& s) {
  s.Close();
  return stockCargado_.Borrar(s.transaction(), FilaStock(), DescripcionStock());
}

ValoresDeFila TAlmacen::StockEscrito(bool conStock) const {
  ValoresDeFila v{{"EXMAX", Variant(EXMAX)}, {"EXMIN", Variant(EXMIN)}, {"UBICART", Variant(UBICART)}};
  if (conStock) v.emplace_back("STOCK", Variant(STOCK));
  return v;
}

void TAlmacen::CargarStock(db::DataSet& r) {
  STOCK = r.FieldByName("stock").AsDouble();
  EXMIN = r.FieldByName("exmin").AsDouble();
  EXMAX = r.FieldByName("exmax").AsDouble();
  UBICART = r.FieldByName("ubicart").AsString();
  stockCargado_.Cargar(StockEscrito(true), r);
}

int TAlmacen::UpdateStockArticulo(db::Statement& s, bool conStock) {
  const bool copia = stockCargado_.Conocida();
  s.Close();
  s.ClearSql();
  // puerta-segura: the row's classification, which no sale writes; its stock and limits go through TCopiaCargada
  if (copia)
    s.AddSql("UPDATE ARTALMACEN SET subfamilia_ = :subfamilia_, familia_ = :familia_, iva_ = :iva_, magnitud_ = :magnitud_, sincronizado_artalm=:sincronizado WHERE (almacen_ = :almacen_ AND articulo_ = :articulo_);");
  else if (conStock)
    // puerta-segura: a copy built by hand knows nothing to compare and writes as it stands (foundation/copia_cargada.h)
    s.AddSql("UPDATE ARTALMACEN SET subfamilia_ = :subfamilia_, familia_ = :familia_, iva_ = :iva_, exmax = :exmax, exmin = :exmin, stock = :stock, magnitud_ = :magnitud_, ubicart=:ubicart, sincronizado_artalm=:sincronizado WHERE (almacen_ = :almacen_ AND articulo_ = :articulo_);");
  else
    // puerta-segura: a copy built by hand knows nothing to compare and writes as it stands (foundation/copia_cargada.h)
    s.AddSql("UPDATE ARTALMACEN SET subfamilia_ = :subfamilia_, familia_ = :familia_, iva_ = :iva_, exmax = :exmax, exmin = :exmin, magnitud_ = :magnitud_, ubicart=:ubicart, sincronizado_artalm=:sincronizado WHERE (almacen_ = :almacen_ AND articulo_ = :articulo_);");
  EnlazarStock(s, conStock, !copia);
  if (!s.Prepared()) s.Prepare();
  // A till selling the article holds its row until its ticket is stored, and another store may
  // remove it meanwhile: the update waits for the one and answers 0 for the other
  // (db::ExecuteOnExistingRow), never the engine's failure.
  const int rows = db::ExecuteOnExistingRow(s, kExisteStockArticulo);
  s.Close();
  if (rows == 0 || !copia) return rows;
  // The row is held by the update above: the copy's own columns are compared under that hold.
  return stockCargado_.Escribir(s.transaction(), FilaStock(), StockEscrito(conStock), DescripcionStock());
}

int TAlmacen::DescontarStock(db::Statement& s, double cantidad) {
  if (!Articulo || !Articulo->AFECTA_STOCK) return 0;
  s.Close();
  s.ClearSql();
  // Relative in the database: nothing is read and written back, so two tills selling the same
  // article at once both count. A stock never counted (NULL) counts from 0.
  // puerta-segura: relative: the stock moves by the quantity sold; the synchronisation flag is a mark
  s.AddSql("UPDATE ARTALMACEN SET stock = COALESCE(stock, 0) - :cantidad, sincronizado_artalm=:sincronizado WHERE (almacen_ = :almacen_ AND articulo_ = :articulo_);");
  s.ParamByName("cantidad").SetDouble(cantidad);
  s.ParamByName("sincronizado").SetString(SINCRONIZADO_ARTALM ? "S" : "N");
  s.ParamByName("almacen_").SetString(ALMACEN_);
  s.ParamByName("articulo_").SetString(Articulo->articulo_);
  // Another till selling the same article holds the row only until its ticket is stored; a sale
  // that found nothing to change while the row is there runs again, so that it always counts.
  const int rows = db::UpdateExistingRow(
      s.transaction(),
      [&] {
        Ejecutar(s);
        return s.RowsAffected();
      },
      [&] {
        db::Query q(s.transaction());
        return ExistsStockArticulo(q);
      });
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
    stockCargado_.Olvidar();
  } else {
    query.First();
    CargarStock(query);
    SINCRONIZADO_ARTALM = query.FieldByName("sincronizado_artalm").AsString() == "S";
  }
  query.Close();
  return count;
}
