// The due date a ticket or till invoice leaves when it is collected on account: what the
// customer still owes for it.
#pragma once

#include <memory>

#include "portfolio/vencimiento.h"

class TCliente;

// What a till due date keeps of its ticket or till invoice: the number, closing date, till,
// series and customer that the document hands it, or that its stored row names.
struct TDocumentoVencimientoTPV {
  TDocumentoVencimientoTPV();
  ~TDocumentoVencimientoTPV();
  // The number, till, series and a copy of the customer; not the closing date.
  TDocumentoVencimientoTPV& Assign(const TDocumentoVencimientoTPV& other);

  int Numero = 0;
  TDateTime FechaCierre;
  TDateTime FechaApertura;  // the opening date of its shift, as a portfolio lists it
  int Caja = 0;
  int Serie = 0;
  std::unique_ptr<TCliente> Cliente;
};

class TVencimientoTPV : public TVencimiento {
 public:
  TVencimientoTPV();
  ~TVencimientoTPV() override;

  void Clear() override {}
  char GetTipo() const override { return 'T'; }
  // The key, date, number, text, amount and CID; the rest keeps its values.
  bool LoadFromDataSet(db::DataSet& data) override;
  // The common row and origin movement, then the till row naming the document's customer, till,
  // series and number (the till invoice when there is one, else the ticket). A due date with
  // neither throws db::Error after the common row: the caller's transaction decides.
  int Insert(db::Statement& statement) override;
  // Reads the due date of the key with its document (owned afterwards) and its customer: 2 when
  // found, 0 when not (the object is then left as it was).
  int Select(db::Query& query) override;
  // The next number within the till invoice; throws std::logic_error without one.
  int GetNextNumero(db::Query& query) override;
  std::unique_ptr<TMovimientoCartera> NewMovimientoInicial() override;
  double GetSaldo(db::Query& query) override;
  // Keeps the origin movement and every movement not written by a till.
  int DeleteMovimientos(db::Statement& statement) override;

  // Makes this due date a copy of `other` for keeping inside a document: its fields, a copy of
  // its document and of its customer. COBRADO, the seller, CID and the movements are not copied.
  TVencimientoTPV& Assign(const TVencimientoTPV& other);
  // Stores COBRADO on the due date this copy loaded or last wrote, refused as a stale copy when
  // the row was written since or another due date took its number (GuardarMarca).
  int UpdateCobrado(db::Statement& statement);

  // The text of the due date of a ticket ("Vto. Ticket: 001/0002/0000345") or of a till invoice
  // ("Vto. Fac TPV: ..."): till, series and number zero-filled to 3, 4 and 7 digits.
  static std::string ConceptoDocumento(bool facturaTPV, int caja, int serie, int numero);

  char COBRADO = 'N';  // 'S' once collected
  std::unique_ptr<TCliente> Cliente;
  // The document it belongs to; the till invoice wins when both are set.
  std::unique_ptr<TDocumentoVencimientoTPV> Ticket;
  std::unique_ptr<TDocumentoVencimientoTPV> FacturaTPV;

 protected:
  void MarcarLiquidado(db::Statement& statement) override;
};
