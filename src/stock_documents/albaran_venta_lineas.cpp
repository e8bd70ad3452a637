// The sales delivery note's lines, read in one query with their articles, VAT rows, units,
// property values, breakdowns, e-invoice extensions and offers.
#include <string>
#include <vector>

#include "catalogue/oferta.h"
#include "platform/db/query.h"
#include "stock_documents/albaran_venta.h"
#include "stock_documents/nota_almacen.h"
#include "stock_documents/linea_almacen.h"



int TAlbaranVenta::LoadLineas(db::Query& q) {
  using nota_almacen::ParteSelect;
  const std::vector<ParteSelect> partes = {ParteSelect{"FACE_AMP_LIN_FAC", "F", "", ""},
                                           ParteSelect{"", "", "O.TIPO_ AS TIPO_OFERTA", "TIPO_OFERTA"}};
  const std::vector<std::string> uniones = {
      "LEFT OUTER JOIN FACE_AMP_LIN_FAC F ON (L.TIPO_=F.TIPO_ AND L.SERIE_=F.SERIE_ AND L.NUMERO_=F.NUMERO_ "
      "AND L.NUM_LIN=F.NUM_LIN)",
      "LEFT OUTER JOIN OFERTA O ON O.OFERTA_=L.OFERTA_"};
  return nota_almacen::CargarLineas(q, *this, partes, uniones, [this](TLineaAlmacen& l, db::DataSet& r, db::Query& segunda) {
    l.PORCOMISION = nota_almacen::Doble(r, "PORCOMI");
    l.PEDIDO = Tipo == tipo_documento::Presupuesto ? nota_almacen::Entero(r, "PEDIDO") : 1;
    l.COMPRADO = nota_almacen::Entero(r, "COMPRADO");
    l.Oferta.reset();
    db::Field& oferta = r.FieldByName("oferta_");
    db::Field& tipoOferta = r.FieldByName("tipo_oferta");
    if (!oferta.IsNull() && !tipoOferta.IsNull()) {
      const int tipo = tipoOferta.AsInteger();
      if (tipo >= 1 && tipo <= 3) {
        l.Oferta = TOferta::CrearTipo(tipo);
        if (l.Oferta) {
          l.Oferta->SetCodigo(oferta.AsInteger());
          l.Oferta->Select(segunda);
        }
      }
    }
    l.TFIDE_PUNTOS_CANJEADOS = nota_almacen::Entero(r, "tfide_puntos_canjeados");
    l.INFO_ADICIONAL = nota_almacen::Texto(r, "INFO_ADICIONAL");
    l.REF_CONTRATO_EMI = nota_almacen::Texto(r, "REF_CONTRATO_EMI");
    l.REF_OPE_EMI = nota_almacen::Texto(r, "REF_OPE_EMI");
    l.REF_CONTRATO_REC = nota_almacen::Texto(r, "REF_CONTRATO_REC");
    l.REF_OPE_REC = nota_almacen::Texto(r, "REF_OPE_REC");
    l.REF_EXPEDIENTE = nota_almacen::Texto(r, "REF_EXPEDIENTE");
    l.FECHA_CONTRATO_EMI = nota_almacen::FechaONula(r, "FECHA_CONTRATO_EMI");
    l.FECHA_OPE_EMI = nota_almacen::FechaONula(r, "FECHA_OPE_EMI");
    l.FECHA_CONTRATO_REC = nota_almacen::FechaONula(r, "FECHA_CONTRATO_REC");
    l.FECHA_OPE_REC = nota_almacen::FechaONula(r, "FECHA_OPE_REC");
    l.FECHA_EXPEDIENTE = nota_almacen::FechaONula(r, "FECHA_EXPEDIENTE");
    l.NumLinPedido = r.FieldByName("num_lin_pedido").IsNull() ? 0 : nota_almacen::Doble(r, "num_lin_pedido");
    l.INDICAR_SERNUM_ALB = !r.FieldByName("indicar_sernum_alb").IsNull();
    l.INDICAR_NUM_ALB = !r.FieldByName("indicar_num_alb").IsNull();
    l.INDICAR_REF_ALB = !r.FieldByName("indicar_ref_alb").IsNull();
    l.PERIOD_INI = nota_almacen::FechaONula(r, "PERIOD_INI");
    l.PERIOD_FIN = nota_almacen::FechaONula(r, "PERIOD_FIN");
    l.TARIFA = nota_almacen::Texto(r, "tarifa");
  });
}
