#include "tills/ticket_bai.h"

TTicketBai::TTicketBai() {
  NombreEntidad = "TicketBai";
  CodigoEntidad = "TICKETBAI";
  Tabla = "TICKETBAI";
  CamposClave = "TICKETBAI_ID";
  CodigoSecuencial = true;
  Inicializar();
}

TTicketBai::~TTicketBai() = default;

const Columnas<TTicketBai>& TTicketBai::Definicion() {
  static const Columnas<TTicketBai> c = Columnas<TTicketBai>()
      .Entero("TICKETBAI_ID", &TTicketBai::TICKETBAI_ID).Clave()
      .Fecha("FECHA_TICKETBAI", &TTicketBai::FECHA_TICKETBAI)
      .Texto("TIPO_DOC", &TTicketBai::TIPO_DOC)
      .Entero("SERIE_", &TTicketBai::SERIE_)
      .Entero("NUMERO_", &TTicketBai::NUMERO_)
      .Fecha("FECHA_DOC", &TTicketBai::FECHA_DOC)
      .Texto("SIGNATURE_VALUE", &TTicketBai::SIGNATURE_VALUE)
      .Texto("QR_DATA", &TTicketBai::QR_DATA)
      .Texto("IDTBAI", &TTicketBai::IDTBAI).Descripcion()
      .Texto("RESULTADO_ENVIO", &TTicketBai::RESULTADO_ENVIO)
      .Texto("ESTADO_ENVIO", &TTicketBai::ESTADO_ENVIO)
      .Fecha("FECHA_ENVIO", &TTicketBai::FECHA_ENVIO)
      .Texto("RESULTADO_VALIDACION", &TTicketBai::RESULTADO_VALIDACION)
      .Fecha("FECHA_VALIDACION", &TTicketBai::FECHA_VALIDACION);
  return c;
}
