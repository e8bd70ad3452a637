#include "portfolio/vencimiento_guardado.h"

#include "platform/db/lock_retry.h"
#include "platform/db/query.h"
#include "portfolio/vencimiento.h"

namespace vencimiento_guardado {

EstadoVencimiento Leer(db::Transaction& transaction, int vencimiento) {
  // The movements after the origin: a drawing names the advance's due date (VTO_REF), a payment
  // names none.
  const char* posteriores = "SELECT 1 FROM MOVIMIENTOCARTERA M WHERE M.VENCIMIENTO_=V.VENCIMIENTO_ AND M.NUMERO>1 "
                            "AND M.VTO_REF IS ";
  db::Query q(transaction);
  q.SetSql(std::string("SELECT V.TIPO, V.REMESADO, V.CONTABILIZADO, COALESCE(C.COBRADO, P.PAGADO, T.COBRADO) AS MARCA, ") +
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
    const std::string tipo = q.FieldByName("TIPO").AsString();
    e.tipo = tipo.empty() ? '\0' : tipo[0];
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

EstadoVencimiento Retener(db::Transaction& transaction, int vencimiento, int64_t vista) {
  if (vista == 0) {
    if (!TVencimiento::Retener(transaction, vencimiento)) return {};
    return Leer(transaction, vencimiento);
  }
  // The hold is a write of the row that changes nothing, allowed only over the version the copy
  // knew: one committed by another transaction meanwhile leaves nothing to hold.
  const std::string donde = " WHERE VENCIMIENTO_=:VENCIMIENTO_ AND RDB$RECORD_VERSION=:VISTA";
  db::Statement st(transaction);
  st.SetSql("UPDATE VENCIMIENTO SET VENCIMIENTO_=VENCIMIENTO_" + donde);
  st.ParamByName("VENCIMIENTO_").SetInteger(vencimiento);
  st.ParamByName("VISTA").SetInteger(vista);
  const int filas = db::ExecuteOnExistingRow(st, "SELECT 1 FROM VENCIMIENTO" + donde);
  st.Close();
  EstadoVencimiento e = Leer(transaction, vencimiento);
  e.otraVersion = filas == 0 && e.guardado;
  return e;
}

int64_t Version(db::Transaction& transaction, int vencimiento) {
  db::Query q(transaction);
  q.SetSql("SELECT RDB$RECORD_VERSION FROM VENCIMIENTO WHERE VENCIMIENTO_=:VENCIMIENTO_");
  q.ParamByName("VENCIMIENTO_").SetInteger(vencimiento);
  q.Open();
  const int64_t version = q.Eof() || q.Fields(0).IsNull() ? 0 : q.Fields(0).AsInt64();
  q.Close();
  return version;
}

EstadoMovimiento LeerMovimiento(db::Transaction& transaction, int vencimiento, int numero) {
  db::Query q(transaction);
  q.SetSql("SELECT CONTABILIZADO, CONCEPTO_ FROM MOVIMIENTOCARTERA WHERE VENCIMIENTO_=:VENCIMIENTO_ AND "
           "NUMERO=:NUMERO");
  q.ParamByName("VENCIMIENTO_").SetInteger(vencimiento);
  q.ParamByName("NUMERO").SetInteger(numero);
  q.Open();
  EstadoMovimiento e;
  if (!q.Eof()) {
    e.guardado = true;
    e.contabilizado = q.FieldByName("CONTABILIZADO").AsString() == "S";
    db::Field& concepto = q.FieldByName("CONCEPTO_");
    e.concepto = concepto.IsNull() ? 0 : concepto.AsInteger();
  }
  q.Close();
  return e;
}

}  // namespace vencimiento_guardado
