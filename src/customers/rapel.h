// A rebate agreement: what a customer earns back on what he buys of one article, family or
// subfamily (or of everything) between two days, by tiers of the units, litres, net or gross
// amount he has bought in that window.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/columnas.h"

class TArticulo;
class TCliente;
class TFamilia;
class TSubFamilia;
struct TArticuloPropio;

// One tier of an agreement: the rebate per unit or litre (kinds 1 and 2) or the percentage
// (kinds 3 and 4) that applies while the accumulated measure is above UDS_INICIAL and at most
// UDS_FINAL (0: no upper bound). Bounds are whole numbers: a fraction is cut when stored.
class TRapelTramo : public TObjetoTabla<TRapelTramo> {
 public:
  TRapelTramo();
  ~TRapelTramo() override;
  static const Columnas<TRapelTramo>& Definicion();
  static constexpr unsigned kLanzan = Errores::Lanzan;

  // Reads the columns in order by name; a missing column stops the reading silently, keeping
  // what was read so far.
  bool LoadFromDataSet(db::DataSet& data) override;

  void SetRapel(int v) { RAPEL_ = v; }
  void SetTramo(int v) { TRAMO_ = v; }
  void SetUdsInicial(double v) { UDS_INICIAL = v; }
  void SetUdsFinal(double v) { UDS_FINAL = v; }
  void SetCuantia(double v) { CUANTIA = v; }

  // Whether the measure falls inside the tier: above the lower bound, at most the upper one.
  bool Contiene(double medida) const;

  int RAPEL_ = 0;
  int TRAMO_ = 0;  // 1-based position in the agreement
  double UDS_INICIAL = 0;
  double UDS_FINAL = 0;
  double CUANTIA = 0;
};

class TRapel : public TObjetoTabla<TRapel> {
 public:
  // What the accumulated measure counts, and so how a tier's CUANTIA reads.
  enum Tipo { Unidades = 1, Litros = 2, Neto = 3, Bruto = 4 };

  // Code 0, empty texts, no customer and no scope, both dates 0, kind 0, amounts 0, not closed
  // and no tiers.
  TRapel();
  ~TRapel() override;
  static const Columnas<TRapel>& Definicion();
  static constexpr unsigned kLanzan = Errores::Lanzan;

  // Code 0, the widest window (1/1/1899 to 1/1/2999), customer and scope released, amounts 0,
  // not closed and one tier, all zero, numbered 1.
  void Clear() override;
  // Every column of the row by name (a missing one throws). The customer is always made (code 0
  // for a NULL); the article, family and subfamily only for a code that is not NULL. Tiers are
  // not read here.
  bool LoadFromDataSet(db::DataSet& data) override;
  // The agreement of the code, then its customer, article, subfamily and family each loaded by
  // its own select (their failures ignored), then its tiers; rows found. 0 leaves the object as
  // it was. Errors of the agreement's own queries reach the caller.
  int Select(db::Query& query) override;
  // The row and its tiers, numbered 1..n in list order, all or nothing; rows of RAPEL.
  int Insert(db::Statement& statement) override;
  // The row, then its stored tiers replaced by the list, renumbered 1..n, all or nothing; rows
  // of RAPEL.
  int Update(db::Statement& statement) override;
  // The tiers, then the row; rows of RAPEL.
  int Delete(db::Statement& statement) override;
  std::string GetImagen() override { return {}; }

  // The code of the customer's first agreement (lowest code) whose article, family or subfamily
  // is the given one and whose window holds the day of `momento`; 0 when there is none. With
  // `soloAbiertos`, closed agreements are passed over.
  static int Buscar(db::Query& query, int cliente, const std::string& articulo,
                    const std::string& familia, const std::string& subfamilia, TDateTime momento,
                    bool soloAbiertos = false);

  void SetCodigo(int v) { RAPEL_ = v; }
  void SetImporteGenerado(double v) { IMPORTE_GENERADO = v; }
  void SetCantidadVendida(double v) { CANTIDAD_VENDIDA = v; }

  void ClearTramos() { Tramos.clear(); }
  // Replaces the tiers by the stored ones of `codigo` in tier order, when there is any; rows read.
  int LoadTramos(db::Query& query, int codigo);
  // Stores the tiers under this agreement's code, numbered by their place from 1; tiers written.
  int InsertTramos(db::Statement& statement);
  int DeleteTramos(db::Statement& statement);

  // Recounts the customer's stored sales of the agreement's scope in its window (delivery notes
  // that moved stock, tickets and till invoices), takes the tier the whole measure falls into
  // and stores the measure and the rebate generated with the agreement. True when stored; on any
  // failure nothing of it is written, the generated amount and measure keep their values, the
  // failure is reported and false is answered.
  bool Calcular(db::Query& query);
  // The amount of the first tier, in tier order, that holds the measure; 0 when none does.
  double GetCuantiaTramo(double medida) const;
  // What one stock-document line generates at the tier of the stored measure: by kind, the
  // quantity, the quantity times the article's litres, the base, or the base plus the VAT
  // amount, times the tier's amount (a percentage for the last two).
  double GetImporteLinea(double cantidad, double litrosArticulo, double base, double cuantiaIva) const;

  int RAPEL_ = 0;
  std::string NOMBRE;
  std::unique_ptr<TCliente> Cliente;  // absent until loaded or given
  TDateTime FECHAINI;                 // first day of the window
  TDateTime FECHAFIN;                 // last day of the window
  std::string PERIODICIDAD;           // stored and loaded only
  // The scope: the article (with its own classification objects), else the family, else the
  // subfamily; none counts every line of the customer.
  std::unique_ptr<TArticuloPropio> Articulo;
  std::unique_ptr<TSubFamilia> SubFamilia;
  std::unique_ptr<TFamilia> Familia;
  int TIPO_RAPEL = 0;
  double IMPORTE_GENERADO = 0;  // at the last recount
  double IMPORTE_PAGADO = 0;    // stored and loaded only
  std::string REFERENCIA_PAGO;  // stored and loaded only
  double CANTIDAD_VENDIDA = 0;  // the measure at the last recount
  bool CERRADO = false;
  std::vector<std::unique_ptr<TRapelTramo>> Tramos;

 private:
  // The family a loaded subfamily is read into; released with it.
  std::unique_ptr<TFamilia> familiaSubFamilia_;
  void ReleaseObjetos();
};
