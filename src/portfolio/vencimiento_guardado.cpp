#include "portfolio/vencimiento_guardado.h"

#include "platform/db/fila_de_copia.h"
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

namespace {

db::Fila FilaVencimiento(int vencimiento) { return {"VENCIMIENTO", {{"VENCIMIENTO_", Variant(vencimiento)}}}; }

}  // namespace

db::Retencion RetenerEnVersion(db::Transaction& transaction, int vencimiento, const std::vector<int64_t>& vistas) {
  if (vistas.empty()) return db::Retener(transaction, FilaVencimiento(vencimiento));
  // The latest first: the one the copy last held or wrote is the one the row most likely carries.
  for (auto v = vistas.rbegin(); v != vistas.rend(); ++v) {
    const db::Retencion r = db::Retener(transaction, FilaVencimiento(vencimiento), *v);
    if (r != db::Retencion::OtraVersion) return r;
  }
  return db::Retencion::OtraVersion;
}

EstadoVencimiento Retener(db::Transaction& transaction, int vencimiento, const std::vector<int64_t>& vistas) {
  const db::Retencion r = RetenerEnVersion(transaction, vencimiento, vistas);
  if (r == db::Retencion::NoGuardada) return {};
  EstadoVencimiento e = Leer(transaction, vencimiento);
  e.otraVersion = r == db::Retencion::OtraVersion && e.guardado;
  return e;
}

int64_t Version(db::Transaction& transaction, int vencimiento) {
  return db::Version(transaction, FilaVencimiento(vencimiento));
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
