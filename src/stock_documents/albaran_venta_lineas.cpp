// The sales delivery note's lines, read in one query with their articles, VAT rows, units,
// property values, breakdowns, e-invoice extensions and offers.
#include <string>
#include <vector>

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
    // What was bought of the line as loaded: a purchase from this copy states it (ComprarLinea).
    l.CANT_COMPRADA = nota_almacen::Doble(r, "CANT_COMPRADA");
    l.LeerOferta(r, segunda);
    l.TFIDE_PUNTOS_CANJEADOS = nota_almacen::Entero(r, "tfide_puntos_canjeados");
    l.LeerColumnasFace(r);
    l.TARIFA = nota_almacen::Texto(r, "tarifa");
  });
}
