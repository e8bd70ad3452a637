#include "portfolio/vencimiento_guardado.h"

#include "platform/db/query.h"
#include "portfolio/vencimiento.h"

namespace vencimiento_guardado {

EstadoVencimiento Leer(db::Transaction& transaction, int vencimiento) {
  // The movements after the origin: a drawing names the advance's due date (VTO_REF), a payment
  // names none.
  const char* posteriores = "SELECT 1 FROM MOVIMIENTOCARTERA M WHERE M.VENCIMIENTO_=V.VENCIMIENTO_ AND M.NUMERO>1 "
                            "AND M.VTO_REF IS ";
  db::Query q(transaction);
  q.SetSql(std::string("SELECT V.REMESADO, V.CONTABILIZADO, COALESCE(C.COBRADO, P.PAGADO, T.COBRADO) AS MARCA, ") +
           "COALESCE(C.SERIE_, P.SERIE_) AS SERIE_, COALESCE(C.FACTURA_, P.FACTURA_) AS FACTURA_, " +
           "CASE WHEN EXISTS (" + posteriores + "NULL) THEN 1 ELSE 0 END AS PAGOS, " +
           "CASE WHEN EXISTS (" + posteriores + "NOT NULL) THEN 1 ELSE 0 END AS ANTICIPOS " +
           "FROM VENCIMIENTO V " +
           "LEFT JOIN VENCIMIENTOCOBRO C ON C.VENCIMIENTO_=V.VENCIMIENTO_ " +
           "LEFT JOIN VENCIMIENTOPAGO P ON P.VENCIMIENTO_=V.VENCIMIENTO_ " +
           "LEFT JOIN VENCIMIENTOTPV T ON T.VENCIMIENTO_=V.VENCIMIENTO_ " +
           "WHERE V.VENCIMIENTO_=:VENCIMIENTO_");
  q.ParamByName("VENCIMIENTO_").SetInteger(vencimiento);
  q.Open();
  EstadoVencimiento e;
  if (!q.IsEmpty()) {
    q.First();
    const auto si = [&](const char* columna) { return q.FieldByName(columna).AsString() == "S"; };
    e.guardado = true;
    e.remesado = si("REMESADO");
    e.contabilizado = si("CONTABILIZADO");
    e.liquidado = si("MARCA");
    e.conPagos = q.FieldByName("PAGOS").AsInteger() != 0;
    e.conAnticipos = q.FieldByName("ANTICIPOS").AsInteger() != 0;
    db::Field& factura = q.FieldByName("FACTURA_");
    if (!factura.IsNull()) {
      e.factura = factura.AsInteger();
      e.serieFactura = q.FieldByName("SERIE_").AsInteger();
    }
  }
  q.Close();
  return e;
}

EstadoVencimiento Retener(db::Transaction& transaction, int vencimiento) {
  if (!TVencimiento::Retener(transaction, vencimiento)) return {};
  return Leer(transaction, vencimiento);
}

}  // namespace vencimiento_guardado
