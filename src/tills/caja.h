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

  // Store and series are stored through their codes (NULL when none) and load only them.
  static const Columnas<TCaja>& Definicion();

  // Fields back to a new till; the closing seller, the movements and the shifts stay.
  void Clear() override;
  // The CAJA row; every column is required.
  bool LoadFromDataSet(db::DataSet& data) override;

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
};
