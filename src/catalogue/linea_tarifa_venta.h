// One special condition of a sales tariff: a price, a discount percentage or amount, an optional
// validity period and a VAT rate for an article (and one of its breakdowns), a family or a
// subfamily.
#pragma once

#include <memory>
#include <string>

#include "platform/date_time.h"

namespace db {
class DataSet;
class Statement;
}  // namespace db
class TArticulo;
class TFamilia;
class TIva;
class TMagnitud;
class TProveedor;
class TSubFamilia;
class TTarifaVenta;

class TLineaTarifaVenta {
 public:
  TLineaTarifaVenta();
  ~TLineaTarifaVenta();
  TLineaTarifaVenta(const TLineaTarifaVenta&) = delete;
  TLineaTarifaVenta& operator=(const TLineaTarifaVenta&) = delete;

  // Writes the TARIFASVENTA row under its tariff's key; empty codes and a VAT key below 1 are
  // NULL, dates are bound as dates (a missing date added is now). Errors reach the caller.
  int Insert(db::Statement& statement);
  // Reads a line row of the tariff's select; the stored breakdown is selected among the
  // article's breakdowns (its properties and breakdowns read through the dataset's transaction
  // when it has one), a breakdown 1 standing alone when the article has none.
  void LoadFromDataSet(db::DataSet& data);
  // Copies everything but the state flags and the tariff that holds the line.
  void Assign(const TLineaTarifaVenta& other);
  void SetNumLin(int v) { NUMLIN_ = v; }

  double PTV = 0;     // price
  double DTO = 0;     // discount percentage
  double IMPDTO = 0;  // discount amount
  TDateTime FECHAALTA, FECHAINICIAL, FECHAFINAL;  // 0: none
  bool PERIODOACTIVO = false;
  std::string CONCEPTO;
  int NUMLIN_ = 0;
  bool Nuevo = true, Cargado = false, Modificado = false;
  TTarifaVenta* Tarifa = nullptr;  // the tariff that holds the line
  // Owned, with the unit, VAT, subfamily, family and supplier the line made for it. The breakdown selected
  // in its set is the line's DESGLOSE_.
  std::unique_ptr<TArticulo> Articulo;
  std::unique_ptr<TIva> Iva;                // key -1: none
  std::unique_ptr<TSubFamilia> SubFamilia;  // with a family of its own
  std::unique_ptr<TFamilia> Familia;

 private:
  std::unique_ptr<TMagnitud> magnitudArticulo_;
  std::unique_ptr<TIva> ivaArticulo_;
  std::unique_ptr<TSubFamilia> subFamiliaArticulo_;
  std::unique_ptr<TFamilia> familiaSubFamiliaArticulo_;
  std::unique_ptr<TFamilia> familiaSubFamilia_;
  std::unique_ptr<TProveedor> proveedorArticulo_;
};
