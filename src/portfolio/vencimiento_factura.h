// What an instalment of an invoice is on either side: owed by a customer on a sales invoice
// (collected when paid) or owed to a supplier on a purchase invoice (paid). Both sides run the
// same steps; the side's description carries what differs as data: tables, columns, texts.
#pragma once

#include <memory>
#include <string>

#include "portfolio/vencimiento.h"

struct LadoVencimiento {
  char tipo;                          // 'C' customer, 'P' supplier
  bool deudor;                        // the amount owed on DEBE (customer) or on HABER (supplier)
  const char* columnaParte;           // CLIENTE_ / PROVEEDOR_
  const char* columnaMarca;           // COBRADO / PAGADO
  const char* insertarFila;           // the kind row's INSERT
  const char* columnasSelect;         // Select's column line
  const char* desdeSelect;            // Select's FROM line: the view joined with the invoice table
  const char* numerosFactura;         // the instalment numbers of an invoice
  const char* borrarMovimientos;      // the movements but the origin
  const char* guardarMarca;           // the UPDATE of the collected or paid mark
  const char* tituloBorrar;           // caption of a refused delete
  const char* textoLiquidado;         // a refused delete of a collected or paid one, before the key
  const char* sinFactura;             // numbering without an invoice
  const char* nombreEntidad;          // "Vencimiento cobro" / "Vencimiento pago"
  const char* codigoEntidad;          // "VTOCOB" / "VTOPAG"

  static const LadoVencimiento Cobro;
  static const LadoVencimiento Pago;
};

// The number and series of the invoice an instalment belongs to, as both sides keep them.
struct TFacturaDeVencimiento {
  int Numero = 0;
  int Serie = 0;
};

class TVencimientoFactura : public TVencimiento {
 public:
  void Clear() override {}
  char GetTipo() const override { return lado_->tipo; }
  // The common row and origin movement, then the kind's row: the due date's party, the
  // invoice's series and number (each NULL when not above 0, both NULL without an invoice), the
  // instalment number and the mark. The rows of the latter.
  int Insert(db::Statement& statement) override;
  // The due date of the key with its mark, its party (code, name, account) and, when it belongs
  // to one, its invoice (owned); the record count (0 leaves it as it was).
  int Select(db::Query& query) override;
  // The next free instalment number within the invoice; throws std::logic_error without one.
  int GetNextNumero(db::Query& query) override;
  // The amount owed on the side's column.
  std::unique_ptr<TMovimientoCartera> NewMovimientoInicial() override;
  double GetSaldo(db::Query& query) override;
  // Every movement of the side but the origin.
  int DeleteMovimientos(db::Statement& statement) override;

 protected:
  // The side's due date, named as the side names it.
  explicit TVencimientoFactura(const LadoVencimiento& lado) : lado_(&lado) {
    NombreEntidad = lado.nombreEntidad;
    CodigoEntidad = lado.codigoEntidad;
  }
  // Stores the collected or paid mark.
  int GuardarMarcaFactura(db::Statement& statement);
  void MarcarLiquidado(db::Statement& statement) override;
  // The delete guards, on the stored rows: a collected or paid instalment (the side's text with
  // the key), then one tied to an invoice (the invoice removes its own), are refused with a warning
  // under the side's caption; then the common guards.
  bool RechazaBorrar(const EstadoVencimiento& guardado) override;

  // What the two kinds keep under their own names: the mark, the party's code, the invoice.
  virtual char& Marca() = 0;
  virtual Variant CodigoParte() const = 0;
  virtual TFacturaDeVencimiento* FacturaVencimiento() = 0;
  // From Select's row: the party's code (TERCERO_), name and account to the due date's own party
  // and, with `conFactura`, a new owned invoice with its own columns (the base then sets its
  // number and series).
  virtual void LeerTercero(db::Query& fila, const db::Field& codigo, const std::string& nombre,
                           const std::string& cuenta, bool conFactura) = 0;

 private:
  // The side's kind row of this instalment: the party, SERIE_ and FACTURA_ of its invoice (each
  // NULL when not above 0; both NULL without an invoice), NUMERO, VENCIMIENTO_ and the mark. The
  // rows inserted.
  int InsertarFilaFactura(db::Statement& statement);
  // The first free instalment number within `factura`.
  int NumeroEnFactura(db::Query& query, const TFacturaDeVencimiento& factura);

  const LadoVencimiento* lado_;
};
