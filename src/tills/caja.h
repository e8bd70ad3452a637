// A till (point of sale) of the restaurant: its store, the series it numbers tickets and
// invoices in, its report formats and the accounts its takings are booked to. Every shift holds
// the till it belongs to.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "foundation/columnas.h"
#include "stock/almacen.h"
#include "tills/serie.h"
#include "tills/vendedor.h"

class TConjuntoImportesFP;
class TConjuntoMovimientosCaja;
class TTurno;

class TCaja : public TObjetoTabla<TCaja> {
 public:
  TCaja();
  ~TCaja() override;

  // The columns stored as they stand; store, series and the active flag are bound by the class.
  static const Columnas<TCaja>& Definicion();

  // Fields back to a new till; the closing seller, the movements and the shifts stay.
  void Clear() override;
  // The CAJA row: the store and series take only their codes. Every column is required.
  void LoadFromDataSet(db::DataSet& data) override;
  // Errors reach the caller.
  int Insert(db::Statement& statement) override;
  int Update(db::Statement& statement) override;
  Variant GetKey() override { return Variant(CAJA_); }
  void SetKey(const Variant& key) override { CAJA_ = key.ToInt(); }
  std::string GetDescripcion() override { return NOMBRE; }

  void SetCaja(int caja) { CAJA_ = caja; }
  int GetCaja() const { return CAJA_; }
  // Whether the till was closed on `fecha` in its current series (any CAJACIERRE row of till,
  // series and day); the closing seller's code is taken from the first row found. Errors reach
  // the caller.
  bool ExisteCierre(db::Query& query, TDateTime fecha);
  // Copies the till with its series, store, closing seller, movements and amount sets (fresh
  // copies); not its shifts nor the state flags.
  TCaja& Assign(const TCaja& other);
  // Frees every shift of the shift list.
  void ClearTurnos();

  int CAJA_ = 0;
  std::string NOMBRE;
  std::string CTACONTABLE;
  TSerie Serie;      // only its code is loaded with the till
  TAlmacen Almacen;  // only its code is loaded with the till
  bool ACTIVO = true;
  TVendedor VendedorCierre;  // filled by ExisteCierre
  int NUMINICIERRE = 1;
  std::unique_ptr<TConjuntoMovimientosCaja> MovimientosCaja;  // belongs to no shift
  std::string FmtTicket, FmtTicketBorrador, FmtTicketRegalo, FmtResumenTicket, FmtResumenCierre,
      FmtResumenCierreTurno, FmtVale, FmtFactura, FmtComanda, FmtResumenIVA, FmtCita;
  std::string CCContado_Fac, CCTarjeta_Fac, CCContado_Tic, CCTarjeta_Tic, CCContado_Ing,
      CCTarjeta_Ing, CCContado_Ret;
  std::vector<std::unique_ptr<TTurno>> Turnos;
  std::array<std::unique_ptr<TConjuntoImportesFP>, 4> ImportesFP;

 private:
  void EnlazarPropios(db::Statement& statement) const;
};
