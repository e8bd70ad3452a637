// A breakdown of an article: one variant (one value per property, e.g. size M in red) with its
// own code within the article, prices, margins, factors and costs, an optional expiry date, its
// stock per warehouse and its barcodes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/objeto_gestion.h"
#include "platform/date_time.h"

class TAlmacen;
class TArticulo;
class TCodigoBarras;
class TStock;
class TValorPropiedad;
namespace db {
class SqlCommand;
}

class TDesglose : public TObjetoGestion {
 public:
  TDesglose();
  ~TDesglose() override;

  // Frees the barcodes; margins and expiry date 0, visible. Code, prices, factors, costs, image,
  // article, values and stock entries stay.
  void Clear() override;
  // Reads the rows of one breakdown from the breakdown set's joined query (one row per value and
  // warehouse, ordered by breakdown, warehouse and property) and leaves the dataset on the first
  // row of the next breakdown, or at its end: the values from the rows of the first warehouse,
  // one stock entry per warehouse. FECHACAD and VISIBLE only when present.
  bool LoadFromDataSet(db::DataSet& data) override;
  // Every database operation requires the article. Errors reach the caller.
  bool Exists(db::Query& query) override;
  // Writes the DESGLOSE row, its values, stock rows and the barcodes no row has yet, all or
  // nothing; 0 and nothing written for a breakdown with variable values.
  int Insert(db::Statement& statement) override;
  // Breakdowns are never deleted one by one: 0, nothing runs.
  int Delete(db::Statement&) override { return 0; }
  // Rewrites the DESGLOSE row, reconciles the stock rows (minimum and maximum only for rows that
  // exist) and the barcodes, all or nothing. The values are not touched.
  int Update(db::Statement& statement) override;
  // The six tariff prices only.
  int UpdateTarifas(db::Statement& statement);

  // Copies everything but the barcodes; each value comes without a property object (the caller
  // attaches copies) and points back here, each stock entry too.
  void Assign(const TDesglose& other);
  // Code, the six prices, sales factor, image, cost, extra tax, the values, gross cost and
  // purchase discount; exact comparison of doubles.
  bool EsDistinto(const TDesglose* other) const;
  bool EsIgual(const TDesglose* other) const { return !EsDistinto(other); }
  // No value belongs to a property whose values are typed at sale time.
  bool TieneValoresFijos() const;
  int LoadTarifas(db::Query& query);
  // "Talla: M, Color: Rojo 31/12/2026": property name and value description per value, then
  // the expiry date when there is one. Empty without values.
  std::string GetDescripcion() override;
  // The descriptions alone, then the expiry date.
  std::string GetDescripcionValores() const;
  bool ExistsStockAlmacen(db::Query& query, const TAlmacen& almacen);

  // ---- stock ----
  // Replaces the stock entries by the breakdown's DESG_ALMACEN rows; the record count.
  int LoadStock(db::Query& query);
  // Position of the stock entry of the warehouse's code, -1 when none.
  int IndexOfStock(const TAlmacen& almacen) const;
  // Moves stock by `cantidad` (positive lowers it): a breakdown with fixed values its own row of
  // the warehouse (false without an entry loaded for it); one with variable values the article's
  // ARTALMACEN row, scaled by the stock formula (false without that row). True and nothing
  // written when the article does not move stock. A formula that cannot be computed throws
  // EFormulaStock and nothing is moved. No row is ever created.
  bool ActualizarStock(db::Statement& statement, TAlmacen& almacen, double cantidad);
  // The article's stock formula on this breakdown's values (1 without a formula), over as many
  // variables as the article has properties. Throws EFormulaStock.
  double CalcFactorStock() const;

  void ClearValores();
  void ClearStock();
  void ClearCodigosBarras();
  // Appends a value that owns a property object with that code and name.
  TValorPropiedad& AddValor(const std::string& propiedad, const std::string& valor,
                            const std::string& descripcion, const std::string& nombrePropiedad = {});
  // Appends a stock entry for the warehouse.
  TStock& AddStock(const std::string& almacen, double stock, double exMin = 0, double exMax = 0);
  // Appends a barcode of this breakdown.
  TCodigoBarras& AddCodigoBarras(const std::string& codigo, const std::string& tipo = {});

  void SetCodigo(int codigo) { DESGLOSE_ = codigo; }
  int GetCodigo() const { return DESGLOSE_; }
  void SetFactor(double v) { FACTOR = v; }
  void SetFactorCompra(double v) { FACTORCOMPRA = v; }
  void SetImpTasa(double v) { IMPTASA = v; }
  void SetPorTasa(double v) { PORTASA = v; }
  void SetDtoCompra(double v) { DTO_COMPRA = v; }
  void SetCosteBruto(double v) { COSTE_BRUTO = v; }

  int DESGLOSE_ = 1;  // counts within the article from 1
  double TARIFA1 = 0, TARIFA2 = 0, TARIFA3 = 0;
  double TARIFA1S = 0, TARIFA2S = 0, TARIFA3S = 0;
  double MARGENT1 = 0, MARGENT2 = 0, MARGENT3 = 0;
  double MARGENT1S = 0, MARGENT2S = 0, MARGENT3S = 0;
  double MARGENCOMT1 = 0, MARGENCOMT2 = 0, MARGENCOMT3 = 0;
  double MARGENCOMT1S = 0, MARGENCOMT2S = 0, MARGENCOMT3S = 0;
  double FACTOR = 1.0;        // stock units per unit sold
  double FACTORCOMPRA = 1.0;  // stock units per unit bought
  bool Generado = false;      // a new combination made by the set
  TArticulo* Articulo = nullptr;  // the owning article, not owned
  bool Seleccionado = false;      // the breakdown chosen for a sale line
  std::string IMAGEN;
  double CantidadAsignada = 0;  // written by the set's stock allocation
  double PRECIOCOSTE = 0;
  double IMPTASA = 0;
  double PORTASA = 0;
  double DTO_COMPRA = 0;
  double COSTE_BRUTO = 0;
  TDateTime FECHACAD;  // 0: no expiry date
  bool VISIBLE = true;
  // Owned; each value owns its property object and points back here.
  std::vector<std::unique_ptr<TValorPropiedad>> Valores;
  // The breakdown's stock row in each warehouse (DESG_ALMACEN), owned.
  std::vector<std::unique_ptr<TStock>> Stocks;
  std::vector<std::unique_ptr<TCodigoBarras>> CodigosBarras;

 private:
  const std::string& CodigoArticulo() const;
  // Binds "articulo_" and "desglose_".
  void EnlazarClave(db::SqlCommand& command) const;
  void EnlazarFila(db::Statement& statement) const;
  void InsertValores(db::Statement& statement);
  void InsertStock(db::Statement& statement);
  void InsertCodigosBarras(db::Statement& statement);
  void UpdateStock(db::Statement& statement);
  void DeleteStockSobrante(db::Statement& statement);
  void DeleteCodigosBarras(db::Statement& statement);
  std::string TextoFecha() const;
};
