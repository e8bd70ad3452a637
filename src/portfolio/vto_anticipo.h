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

// What both advance kinds share: the reference to where the advance was applied, its portfolio
// concept and its document.
class TVtoAnticipo : public TVencimiento {
 public:
  // Nothing to number: the document sets NUMERO.
  int GetNextNumero(db::Query&) override { return 0; }
  // What an advance still owes is not tracked on it: always 0.
  double GetSaldo(db::Query&) override { return 0; }
  void Clear() override {}
  // The common columns, then the reference columns the documents' queries carry (TIPO_REF,
  // SERIE_REF, NUMDOC_REF, IMPORTE_REF, FACTURA_REF; NULL or absent read as 0).
  bool LoadFromDataSet(db::DataSet& data) override;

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
  // The base row and origin movement, then the kind's row naming the document (NULLs without
  // one); the rows of the kind's row.
  int InsertarConFila(db::Statement& statement, const char* tabla, const char* columnaParte,
                      const char* columnaNumero);
  // Runs the kind's select of the key (`sql`, bound to VENCIMIENTO_) and, with a row, loads the
  // first one: the common and reference fields, and the document when the row names its kind
  // (number from `columnaNumero`, party from `columnaParte`, its name from NOMBRE and account
  // from CTACONANTICIPOS). `parte` then receives the party's code, name and account. The record
  // count.
  template <class F>
  int SeleccionarAnticipo(db::Query& query, const std::string& sql, const char* columnaParte,
                          const char* columnaNumero, F&& parte);
};

class TVtoAnticipoCobro : public TVtoAnticipo {
 public:
  TVtoAnticipoCobro();
  ~TVtoAnticipoCobro() override;
  char GetTipo() const override { return 'A'; }
  int Insert(db::Statement& statement) override;
  // The advance of the key with the first of its reference rows (the reference fields 0 without
  // one), its document and its customer, whose accounting account takes the customer's advances
  // account; the record count, one per reference row (0 leaves it as it was).
  int Select(db::Query& query) override;
  std::unique_ptr<TMovimientoCartera> NewMovimientoInicial() override;
  // The later advance movements (SUBTIPO 'A'); the origin stays.
  int DeleteMovimientos(db::Statement& statement) override;

  std::unique_ptr<TCliente> Cliente;  // owned
};

class TVtoAnticipoPago : public TVtoAnticipo {
 public:
  TVtoAnticipoPago();
  ~TVtoAnticipoPago() override;
  char GetTipo() const override { return 'B'; }
  int Insert(db::Statement& statement) override;
  // As the customer's twin, with the supplier's advances account in its own field; an advance
  // whose supplier row is missing is not found.
  int Select(db::Query& query) override;
  std::unique_ptr<TMovimientoCartera> NewMovimientoInicial() override;
  int DeleteMovimientos(db::Statement& statement) override;

  std::unique_ptr<TProveedor> Proveedor;  // owned
};
