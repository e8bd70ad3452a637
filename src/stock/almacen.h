// A warehouse the business sells from or stocks goods in. The same object is the cursor over the
// stock of one article in this warehouse: point it at an article and read or move that stock.
#pragma once

#include <string>

#include "customers/pais.h"
#include "customers/provincia.h"
#include "foundation/columnas.h"
#include "foundation/copia_cargada.h"

class TArticulo;

class TAlmacen : public TObjetoTabla<TAlmacen> {
 public:
  TAlmacen();
  ~TAlmacen() override;

  // Every column is required; a missing one throws and the load stops there. The province and
  // country names are read into PROVINCIA and PAIS and written from Provincia and Pais.
  static const Columnas<TAlmacen>& Definicion();
  // Select's errors reach the caller; Exists and Delete report them.
  static constexpr unsigned kLanzan = Errores::Consulta;

  // Fields back to empty, stock values 0, province and country cleared; the current article stays.
  void Clear() override;
  bool LoadFromDataSet(db::DataSet& data) override;
  int Select(db::Query& query) override { return TObjetoTabla<TAlmacen>::Select(query); }
  // With `incluirErpMobile` false, a warehouse of the mobile ERP is not found.
  int Select(db::Query& query, bool incluirErpMobile);
  std::string GetImagen() override { return {}; }

  // Copies every field, and the current article's fields into this one's current article when
  // both have one; never the current-article reference itself, nor the state flags.
  TAlmacen& Assign(const TAlmacen& other);

  const std::string& GetCodigo() const { return ALMACEN_; }
  const std::string& GetCodigoAlmacen() const { return ALMACEN_; }
  void SetCodigo(const std::string& codigo) { ALMACEN_ = codigo; }
  void SetCodigoAlmacen(const std::string& codigo) { ALMACEN_ = codigo; }
  void SetNombre(const std::string& v) { NOMBRE = v; }
  void SetDireccion(const std::string& v) { DIRECCION = v; }
  void SetPoblacion(const std::string& v) { POBLACION = v; }
  void SetCPostal(const std::string& v) { CPOSTAL = v; }
  void SetProvincia(const std::string& v) { PROVINCIA = v; }
  void SetPais(const std::string& v) { PAIS = v; }
  void SetTelefono1(const std::string& v) { TELEFONO1 = v; }
  void SetTelefono2(const std::string& v) { TELEFONO2 = v; }
  void SetFax(const std::string& v) { FAX = v; }
  void SetEmail(const std::string& v) { EMAIL = v; }

  // ---- stock of the current article in this warehouse (ARTALMACEN) ----
  void SetStock(double v) { STOCK = v; }
  void SetExMin(double v) { EXMIN = v; }
  void SetExMax(double v) { EXMAX = v; }
  void SetUbicArt(const std::string& v) { UBICART = v; }
  void SetSincronizado(bool v) { SINCRONIZADO_ARTALM = v; }
  void SetArticulo(TArticulo* articulo) { Articulo = articulo; }

  // Creates the row from the stock fields and the article's classification; rows affected. What
  // it wrote is what this copy of the stock row knows from then on, as if loaded, so that its
  // next store writes only what it changed since (never the stock a till sold meanwhile).
  // REQUIRES a current article.
  int InsertStockArticulo(db::Statement& statement);
  // Rewrites the classification (the article's), and minimum, maximum, location and flag, and
  // the stock only when `conStock`. A stock row this object loaded (LoadStockArticulo, or
  // CargarStock from a row the article read) is written as a write from a copy
  // (foundation/copia_cargada.h): of those own columns only what the copy changed, each only
  // where the row still holds what the copy loaded, so that what a till sold meanwhile is never
  // put back; a changed column found otherwise throws ECopiaAntigua, nothing written. Rows
  // affected (0 without a row). REQUIRES a current article.
  int UpdateStockArticulo(db::Statement& statement, bool conStock);
  // Deletes the current article's row in this warehouse as a write from this copy: only while
  // the row holds what the copy loaded or last wrote, so that a warehouse a till sold from since
  // keeps its stock. 1; throws ECopiaAntigua when the row changed or is gone, nothing deleted.
  // REQUIRES a current article and StockConocido.
  int DeleteStockArticulo(db::Statement& statement);
  // Whether this copy knows the current article's stock row, as loaded or last written.
  bool StockConocido() const { return stockCargado_.Conocida(); }
  // Takes the stock fields from `fila`, a row of ARTALMACEN the article read, and keeps them as
  // what this copy of the stock row loaded.
  void CargarStock(db::DataSet& fila);
  // Takes `cantidad` out of the row (a negative quantity puts it back) with one relative update,
  // so concurrent sales of the same article add up. 0 without running anything when there is no
  // current article or it does not move stock; 0 when the row does not exist (none is created).
  // A row held by another transaction is retried for up to two seconds, then the lock conflict
  // reaches the caller.
  int DescontarStock(db::Statement& statement, double cantidad);
  // REQUIRES a current article.
  bool ExistsStockArticulo(db::Query& query);
  // Reads the row into the stock fields; without a row they become 0 and the flag true.
  // The record count. REQUIRES a current article.
  int LoadStockArticulo(db::Query& query);

  std::string ALMACEN_;  // up to 3 characters
  std::string NOMBRE, DIRECCION, POBLACION, CPOSTAL;
  std::string PROVINCIA, PAIS;  // as read; writes take the names of Provincia and Pais
  std::string TELEFONO1, TELEFONO2, FAX, EMAIL;
  double STOCK = 0, EXMIN = 0, EXMAX = 0;
  std::string UBICART;  // where the article lies in the warehouse
  bool SINCRONIZADO_ARTALM = false;
  TProvincia Provincia;
  TPais Pais;
  bool ERPMOBILE = false;
  std::string IDDISPOSITIVO;
  TArticulo* Articulo = nullptr;  // the current article, not owned

 private:
  // Binds the article's classification and the flag, and with `propias` the row's own columns
  // (the stock only with `conStock`).
  void EnlazarStock(db::Statement& statement, bool conStock, bool propias = true) const;
  // The stock row's own columns as this copy writes them (the stock only with `conStock`).
  ValoresDeFila StockEscrito(bool conStock) const;
  // The current article's row in this warehouse, and what a refusal of a write to it names.
  db::Fila FilaStock() const;
  std::string DescripcionStock() const;

  TCopiaCargada stockCargado_;  // the stock row of the current article as loaded or last written
  const TArticulo& ArticuloActual() const;
};
