// The TicketBAI record of one document: its signature value, QR text, TicketBAI identifier and
// the state of its submission. Tickets and invoices point to it through their TICKETBAI_ID; the
// order server only reads it.
#pragma once

#include <string>

#include "foundation/columnas.h"

class TTicketBai : public TObjetoTabla<TTicketBai> {
 public:
  TTicketBai();
  ~TTicketBai() override;

  // Every column is required. Errors of Select reach the caller.
  static const Columnas<TTicketBai>& Definicion();
  static constexpr unsigned kLanzan = Errores::Consulta;

  std::string GetImagen() override { return {}; }

  int TICKETBAI_ID = 0;  // numbered by the database
  TDateTime FECHA_TICKETBAI;
  std::string TIPO_DOC;  // "TI" tickets, "FT" till invoices
  int SERIE_ = 0;
  int NUMERO_ = 0;
  TDateTime FECHA_DOC;
  std::string SIGNATURE_VALUE;
  std::string QR_DATA;
  std::string IDTBAI;
  std::string RESULTADO_ENVIO;
  std::string ESTADO_ENVIO;
  TDateTime FECHA_ENVIO;
  std::string RESULTADO_VALIDACION;
  TDateTime FECHA_VALIDACION;
};
