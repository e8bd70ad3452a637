// A sale made at a till: the ticket, the till invoice and the sales invoice. Beside what every
// document holds, it carries the shift (and through it the till, its series and warehouse), the
// waiter, the table, the customer, the global discount, the totals and their split by VAT rate,
// the amounts collected by kind of payment, its lines and its payment breakdown.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "customers/cliente.h"
#include "sales/documento.h"
#include "tills/localizador.h"
#include "tills/turno.h"
#include "tills/vendedor.h"

class TCaja;
class TConjuntoImportesFP;
class TLineaVenta;

// The lines of a sales document in order; an entry may be empty.
using TListaLineas = std::vector<std::unique_ptr<TLineaVenta>>;

// Whether every line of `lineas` carries a line number of its own (NUM_LIN_ART 0 or more) that no
// other line of the list carries: the numbering of the device's copy of a ticket, which a final
// document keeps so that each of its lines stays known by the number the table's ticket gave it,
// also where a part of a split bill leaves lines out. Empty entries are passed over.
bool NumeracionPropia(const TListaLineas& lineas);

class TDocumentoVenta : public TDocumento {
 public:
  TDocumentoVenta();
  ~TDocumentoVenta() override;

  // Reads the header from the current row (optional columns only when the row has them), sets
  // customer, waiter, table, shift and till from their codes, then loads the lines.
  virtual void SetDatos(db::DataSet& fila) = 0;
  // Whether exactly one stored row has the document's number and series.
  virtual bool Exists(db::Query& query) = 0;
  // Back to the start values; nothing in the base.
  virtual void Clear() {}
  // Loads the stored lines; the number of rows read.
  virtual int LoadLineas(db::Query& query) = 0;
  // Deletes the stored lines; rows affected.
  virtual int DeleteLineas(db::Statement& statement) = 0;

  // The till of the document's shift: its code, series and warehouse are the document's.
  TCaja& Caja();
  const TCaja& Caja() const;

  void SetFechaCierre(TDateTime v) { FechaCierre = v; }
  void SetPorComiVendedor(double v) { PorComiVendedor = v; }
  void SetNomCli(const std::string& v) { NomCli = v; }
  void SetPorDto(double v) { PorDto = v; }
  void SetImporteDto(double v) { ImporteDto = v; }
  void SetBase(double v) { Base = v; }
  void SetCuantiaIva(double v) { CuantiaIva = v; }
  void SetCuantiaRecargo(double v) { CuantiaRecargo = v; }
  void SetBase1(double v) { Base1 = v; }
  void SetBase2(double v) { Base2 = v; }
  void SetBase3(double v) { Base3 = v; }
  void SetBaseExenta(double v) { BaseExenta = v; }
  void SetImporteIva1(double v) { ImporteIva1 = v; }
  void SetImporteIva2(double v) { ImporteIva2 = v; }
  void SetImporteIva3(double v) { ImporteIva3 = v; }
  void SetRecargo1(double v) { Recargo1 = v; }
  void SetRecargo2(double v) { Recargo2 = v; }
  void SetRecargo3(double v) { Recargo3 = v; }
  void SetContado(double v) { Contado = v; }
  void SetCambio(double v) { Cambio = v; }
  void SetCuenta(double v) { Cuenta = v; }
  void SetTarjeta(double v) { Tarjeta = v; }
  void SetVale(double v) { Vale = v; }
  // The running total of the payment breakdown. REQUIRES a payment breakdown (tickets and till
  // invoices have one).
  void SetTotalImportesFP(double v);
  void SetReemplaza(bool v) { Reemplaza = v; }
  void SetBonificacion(double v) { Bonificacion = v; }
  void SetAPagar(double v) { APagar = v; }
  void SetObservaciones(const std::string& v) { Observaciones = v; }

  TTurno Turno;              // TURNO, FECHA_APERTURA; owns the till
  TVendedor Vendedor;        // VENDEDOR_, NOMVENDEDOR
  TLocalizador Localizador;  // LOCALIZADOR, TIPOLOCALIZADOR, NCOMENSALES
  TCliente Cliente;          // CLIENTE_
  std::string NomCli;        // NOMCLI
  double Bonificacion = 0;   // BONIFICACION
  double APagar = 0;         // APAGAR
  std::string Observaciones;  // OBSERVACIONES
  // Owned by the subclass that makes them (tickets and till invoices); null in the base.
  TListaLineas* Lineas = nullptr;
  TConjuntoImportesFP* ImportesFP = nullptr;
  TDateTime FechaCierre;          // FECHACIERRE
  double PorComiVendedor = 0;     // PORCOMI_VENDEDOR
  double PorDto = 0;              // PORDTO
  double ImporteDto = 0;          // IMPORTEDTO
  double Base = 0;                // BASE (SUBTOTAL of sales invoices)
  double CuantiaIva = 0;          // CUANTIAIVA
  double CuantiaRecargo = 0;      // CUANTIARECARGO
  double Base1 = 0, Base2 = 0, Base3 = 0, BaseExenta = 0;
  double ImporteIva1 = 0, ImporteIva2 = 0, ImporteIva3 = 0;
  double Recargo1 = 0, Recargo2 = 0, Recargo3 = 0;
  double Contado = 0, Cambio = 0, Cuenta = 0, Tarjeta = 0, Vale = 0;
  // Set only by copying it from another document: an update of the stored ticket then keeps its
  // FECHA_APERTURA, and the engine deletes the stored ticket before collecting it again.
  bool Reemplaza = false;

  // The steps every totals computation of a ticket or till invoice ends with, on the summed
  // BASE, CUANTIAIVA and CUANTIARECARGO: the customer's discount (PORDTO and IMPORTEDTO 0
  // without one), then the total, VAT and surcharge rounded to cents with halves away from zero,
  // the base taking the rounding difference so that the three always add up to the total.
  void CerrarTotales();

 protected:
  // Tickets and till invoices: their non-empty lines other than "^FIDE", each worth its base,
  // VAT and surcharge, looked up at the opening of the shift.
  bool VentasPuntos(std::vector<TVentaPuntos>& ventas, TDateTime& momento) override;
};
