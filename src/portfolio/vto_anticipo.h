// An advance: money a customer pays on account of an order or delivery note (kind 'A'), or the
// business pays a supplier on account of a purchase order or delivery note (kind 'B'), kept as a
// due date of its own with the document it was paid on and where it has been applied.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "portfolio/vencimiento.h"

class TCliente;
class TProveedor;

// The stock document an advance was paid on or refers to, by its key and party; `Asignado`
// false while it has none. A due date read on its own also learns the document's date and its
// party's name and advances account.
struct TDocumentoAnticipo {
  TDocumentoAnticipo() = default;
  TDocumentoAnticipo(bool asignado, int tipo, int serie, int numero, std::string parte, TDateTime fecha = {})
      : Asignado(asignado), Tipo(tipo), Serie(serie), Numero(numero), Parte(std::move(parte)), Fecha(fecha) {}

  bool Asignado = false;
  int Tipo = 0;
  int Serie = 0;
  int Numero = 0;
  std::string Parte;  // the customer's code (as text) or the supplier's code
  TDateTime Fecha;
  std::string NombreParte;
  std::string CuentaAnticipos;  // the party's CTACONANTICIPOS
};

// What tells the two advance kinds apart, as data: their kind row, the party's column and table,
// the stock documents they are paid on, and how the party's row is joined when one is read.
struct LadoAnticipo {
  char tipo;                 // 'A' customer, 'B' supplier
  char tipoMovimientos;      // 'C' / 'P': the TIPO_ of its portfolio movements
  bool deudor;               // the origin movement on DEBE (customer) or HABER (supplier)
  const char* tabla;         // VTOANTICOBRO / VTOANTIPAGO
  const char* columnaParte;  // CLIENTE_ / PROVEEDOR_
  const char* tablaParte;    // CLIENTE / PROVEEDOR
  const char* columnaNumero;   // NUMEROSALIDA_ / NUMEROENTRADA_
  const char* tablaDocumento;  // SALIDAALMACEN / ENTRADAALMACEN
  // The party's row must be there for the advance to be found (supplier); otherwise an advance
  // without one is read without a party (customer).
  bool parteObligatoria;

  static const LadoAnticipo Cobro;
  static const LadoAnticipo Pago;
};

// What both advance kinds share: the reference to where the advance was applied, its portfolio
// concept and its document; storing, reading and the movements run once over the kind's side.
class TVtoAnticipo : public TVencimiento {
 public:
  char GetTipo() const override { return lado_->tipo; }
  // Nothing to number: the document sets NUMERO.
  int GetNextNumero(db::Query&) override { return 0; }
  // What an advance still owes is not tracked on it: always 0.
  double GetSaldo(db::Query&) override { return 0; }
  void Clear() override {}
  // The common columns, then the reference columns the documents' queries carry (TIPO_REF,
  // SERIE_REF, NUMDOC_REF, IMPORTE_REF, FACTURA_REF; NULL or absent read as 0).
  bool LoadFromDataSet(db::DataSet& data) override;
  // The base row and origin movement, then the kind's row naming the document (NULLs without
  // one); the rows of the kind's row.
  int Insert(db::Statement& statement) override;
  // The advance of the key with the first of its reference rows (the reference fields 0 without
  // one), its document and its party (code, name, advances account, where the kind keeps it); the
  // record count, one per reference row (0 leaves it as it was). A supplier advance whose
  // supplier row is missing is not found; a customer advance without one is read without it.
  int Select(db::Query& query) override;
  // The amount on the kind's side of the origin movement.
  std::unique_ptr<TMovimientoCartera> NewMovimientoInicial() override;
  // The later advance movements (SUBTIPO 'A'); the origin stays.
  int DeleteMovimientos(db::Statement& statement) override;

  void SetTipoRef(int v) { TIPO_REF = v; }
  void SetSerieRef(int v) { SERIE_REF = v; }
  void SetNumDocRef(int v) { NUMDOC_REF = v; }
  void SetImporteRef(double v) { IMPORTE_REF = v; }
  void SetFacturaRef(int v) { FACTURA_REF = v; }
  void SetConceptoCartera(int v) { CON_CARTERA = v; }

  int TIPO_REF = 0, SERIE_REF = 0, NUMDOC_REF = 0;
  double IMPORTE_REF = 0;
  int FACTURA_REF = 0;
  int CON_CARTERA = 0;
  TDocumentoAnticipo Documento;

 protected:
  explicit TVtoAnticipo(const LadoAnticipo& lado) : lado_(&lado) {}
  // The advance's own party takes the code (not NULL), name and advances account of its row.
  virtual void PonerParte(const db::Field& codigo, const std::string& nombre, const std::string& cuenta) = 0;

 private:
  const LadoAnticipo* lado_;
};

class TVtoAnticipoCobro : public TVtoAnticipo {
 public:
  TVtoAnticipoCobro();
  ~TVtoAnticipoCobro() override;

  std::unique_ptr<TCliente> Cliente;  // owned

 protected:
  // The advances account goes into the customer's own accounting account.
  void PonerParte(const db::Field& codigo, const std::string& nombre, const std::string& cuenta) override;
};

class TVtoAnticipoPago : public TVtoAnticipo {
 public:
  TVtoAnticipoPago();
  ~TVtoAnticipoPago() override;

  std::unique_ptr<TProveedor> Proveedor;  // owned

 protected:
  // The advances account goes into the supplier's advances account.
  void PonerParte(const db::Field& codigo, const std::string& nombre, const std::string& cuenta) override;
};
