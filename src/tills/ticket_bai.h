// The TicketBAI record of one document: its signature value, QR code (text and picture), TicketBAI
// identifier and the state of its submission and validation. Tickets and invoices point to it
// through their TICKETBAI_ID; the order server only reads it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "foundation/columnas.h"

class TTicketBai : public TObjetoTabla<TTicketBai> {
 public:
  TTicketBai();
  ~TTicketBai() override;

  // Every column is required when loading. The submission and validation columns are only read:
  // Insert leaves them to whoever submits the document. Errors of Select reach the caller.
  static const Columnas<TTicketBai>& Definicion();
  static constexpr unsigned kLanzan = Errores::Consulta;

  // The document fields, the QR picture, ESTADO_ENVIO and RESULTADO_ENVIO back to empty; the
  // submission and validation dates and the validation result change only by a load. The flags
  // are left as they are.
  void Clear() override;
  // Reads every column of the row (each one required); the state flags are left as they were,
  // and so they are by Select and SelectDocumento.
  bool LoadFromDataSet(db::DataSet& data) override;
  // Stores the record as a new row numbered by the database (GEN_TICKETBAI_ID) and takes that
  // number as its key; the texts are written up to their first 254 characters, the record keeps
  // them whole. A record without a QR picture is refused (std::invalid_argument) before anything
  // is written. Afterwards all three flags are false. Database errors reach the caller.
  int Insert(db::Statement& statement) override;
  // Records are never changed or removed here: nothing is run and the answer is 0.
  int Update(db::Statement&) override { return 0; }
  int Delete(db::Statement&) override { return 0; }
  // The record of the document TIPO_DOC, SERIE_, NUMERO_; the record count (0 leaves the record
  // as it was). Errors reach the caller.
  int SelectDocumento(db::Query& query);
  std::string GetImagen() override { return {}; }

  // The record a document points to, for loading the document: null when `id` is below 1 or
  // when the record cannot be read (the document then loads without it). A key without a row
  // gives a record holding only its key.
  static std::unique_ptr<TTicketBai> DeDocumento(int id, db::Query& query);

  int TICKETBAI_ID = 0;  // numbered by the database
  TDateTime FECHA_TICKETBAI;
  std::string TIPO_DOC;  // "TI" tickets, "FT" till invoices
  int SERIE_ = 0;
  int NUMERO_ = 0;
  TDateTime FECHA_DOC;
  std::string SIGNATURE_VALUE;
  // The QR code as a picture, in the bytes of its own format (PNG, JPEG or BMP); empty: none. A
  // stored row without one leaves the picture a record held.
  std::string QR;
  std::string QR_DATA;
  std::string IDTBAI;
  std::string RESULTADO_ENVIO;
  std::string ESTADO_ENVIO;
  TDateTime FECHA_ENVIO;
  std::string RESULTADO_VALIDACION;
  TDateTime FECHA_VALIDACION;
};

// The CRC-8 check value of TicketBAI identifiers (polynomial 0x07, initial value 0, no reflection,
// no final XOR) of the text's UTF-8 bytes, as three decimal digits: "000" to "255".
std::string Calculate_CRC8(std::string_view texto);
