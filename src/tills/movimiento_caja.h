// Money put into a till's drawer or taken out of it during a shift, outside a sale, with the
// concept that says why: a change float, a payment to a supplier, a customer settling what he
// owed (then with the portfolio movements it paid). Numbered per document series.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/objeto_gestion.h"

template <class T>
class Columnas;
class TCliente;
class TConceptoMovimientoCaja;
class TConjuntoImportesFP;
class TConjuntoMovimientosCaja;
class TMovimientoCartera;
class TRecuentoSaldoFinal;
class TTurno;
class TVencimiento;

class TMovimientoCaja : public TObjetoGestion {
 public:
  TMovimientoCaja();
  ~TMovimientoCaja() override;

  // The MOVIMIENTOCAJA row. The placement columns (till, shift, store, series, opening date)
  // come from the shift whose set holds the movement and, with the number, find the row an
  // update writes; the customer's code is NULL without a customer; the cash count is copied and
  // cleared whole. The customer and the detail rows are the class's own.
  static const Columnas<TMovimientoCaja>& Definicion();

  // Navigation over a browse dataset of movements, by "movimiento_".
  void Locate() override;
  // Fields back to a new movement dated now; cash and card amounts, customer and set stay. The
  // state flags are not touched.
  void Clear() override;
  void TomarClaveNavegacion(db::DataSet& data) override;
  // The lowest free number of the series (leaves the query open).
  Variant GetNextCode(db::Query& query) override;
  // A MOVIMIENTOCAJA row joined with its concept and customer; the state flags are not touched.
  bool LoadFromDataSet(db::DataSet& data) override;
  // Numbers and stores a new movement with its portfolio movements and amounts per payment
  // method, all or nothing: on any failure nothing of it stays in the caller's transaction. The
  // series row is locked before the number is sought, so movements saved at once in one series
  // never share a number; a lock held by another transaction is waited for up to two seconds and
  // then reported as db::Error. Rows affected by the movement's own insert.
  int Insert(db::Statement& statement) override;
  // The movement of the series and number with its portfolio movements and amounts; 1 or 0.
  int Select(db::Query& query) override;
  // Stores the changed movement and rewrites its amounts per payment method (not its portfolio
  // movements); rows affected by the movement's update.
  int Update(db::Statement& statement) override;

  // Copies the movement with its concept, count, portfolio movements, customer and amounts;
  // not its set nor its state flags.
  void Assign(const TMovimientoCaja& other);
  void ClearMovimientosCartera();
  // Replaces the portfolio movements by those stored for this movement in series `serie`.
  int LoadMovimientosCartera(db::Query& query, int serie);
  // Numbers each portfolio movement within its due date and stores it; sum of rows affected.
  int InsertMovimientosCartera(db::Statement& statement);
  int LoadImportesFP(db::Query& query);
  int InsertImportesFP(db::Statement& statement);
  void DeleteImportesFP(db::Statement& statement);
  void SetTotalFP(double total);

  // The shift whose set holds this movement, or none.
  TTurno* GetTurno() const;

  int MOVIMIENTO_ = -1;
  TDateTime FECHAHORA;
  std::unique_ptr<TConceptoMovimientoCaja> Concepto;
  std::string DESCRIPCION;
  std::string REFERENCIA;
  double IMPORTE = 0;
  int TipoMovimiento = 0;  // the concept's, copied on load
  double CONTADO = 0;
  double TARJETA = 0;
  std::string CTACONTABLE;
  bool CONTABILIZADO = false;
  std::string TPVPC_CECABANK;
  std::string TPVPC_REDSYS;
  TConjuntoMovimientosCaja* Conjunto = nullptr;  // not owned; set by the set's Add
  std::unique_ptr<TCliente> Cliente;             // none: no customer
  std::unique_ptr<TRecuentoSaldoFinal> Recuento;
  std::vector<std::unique_ptr<TMovimientoCartera>> MovimientosCartera;
  std::unique_ptr<TConjuntoImportesFP> ImportesFP;

 private:
  // Till, shift, store and series of the movement; throws when it belongs to no shift.
  struct Situacion;
  Situacion Situar() const;
  int InsertarEnSerie(db::Statement& statement);
  // The due dates made when loading portfolio movements that came without one.
  std::vector<std::unique_ptr<TVencimiento>> vencimientos_;
};
