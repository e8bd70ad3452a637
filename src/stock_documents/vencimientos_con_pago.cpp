#include "stock_documents/vencimientos_con_pago.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "platform/db/savepoint.h"
#include "platform/notifier.h"
#include "portfolio/vencimiento.h"

namespace vencimientos_con_pago {

bool HayPago(db::Query& query, const LadoFactura& lado, int serie, int numero) {
  // A movement after a due date's origin is either a drawing on an advance (it names the
  // advance's movement) or a payment of the due date.
  const std::string movimientos =
      "SELECT 1 FROM MOVIMIENTOCARTERA M WHERE M.VENCIMIENTO_=C.VENCIMIENTO_ AND M.NUMERO>1 AND M.VTO_REF IS ";
  query.Close();
  query.ClearSql();
  query.AddSql("SELECT C.VENCIMIENTO_");
  query.AddSql(std::string("FROM ") + lado.tablaVencimientos + " C");
  query.AddSql("JOIN VENCIMIENTO V ON V.VENCIMIENTO_=C.VENCIMIENTO_");
  query.AddSql("WHERE (C.SERIE_=:SERIE_ AND C.FACTURA_=:FACTURA_) AND (V.REMESADO='S' OR EXISTS (" + movimientos +
               "NULL) OR (C." + lado.columnaLiquidado + "='S' AND NOT EXISTS (" + movimientos + "NOT NULL)))");
  query.ParamByName("SERIE_").SetInteger(serie);
  query.ParamByName("FACTURA_").SetInteger(numero);
  query.Open();
  const bool pago = !query.IsEmpty();
  query.Close();
  return pago;
}

namespace {

// Holds every stored due date of the invoice until the caller's transaction ends, so that what
// HayPago reads of them stays true until the caller has replaced or removed them: a payment booked
// on one meanwhile waits for that transaction (and then finds the due date gone), and one booked
// before is waited for and seen.
void RetenerVencimientos(db::Query& query, const LadoFactura& lado, int serie, int numero) {
  query.Close();
  query.ClearSql();
  query.AddSql(std::string("SELECT VENCIMIENTO_ FROM ") + lado.tablaVencimientos +
               " WHERE SERIE_=:SERIE_ AND FACTURA_=:FACTURA_");
  query.ParamByName("SERIE_").SetInteger(serie);
  query.ParamByName("FACTURA_").SetInteger(numero);
  query.Open();
  std::vector<int> vencimientos;
  for (query.First(); !query.Eof(); query.Next()) vencimientos.push_back(query.Fields(0).AsInteger());
  query.Close();
  for (const int v : vencimientos) TVencimiento::Retener(query.transaction(), v);
}

}  // namespace

bool PuedenQuitarse(db::Query& query, const LadoFactura& lado, int serie, int numero, Accion accion) {
  // A refusal gives the holds back: a refused store or delete keeps nothing held.
  db::Savepoint retencion(query.transaction());
  RetenerVencimientos(query, lado, serie, numero);
  if (!HayPago(query, lado, serie, numero)) {
    retencion.Release();
    return true;
  }
  const bool eliminar = accion == Accion::Eliminar;
  char texto[160];
  std::snprintf(texto, sizeof texto, "No se puede %s la factura %04d/%07d ya que tiene vencimientos %s y/o remesados",
                eliminar ? "eliminar" : "modificar", serie, numero, lado.liquidados);
  Notifier::Current().Message(Notifier::Kind::Warning, eliminar ? "Eliminar factura" : "Modificar factura", texto);
  return false;
}

}  // namespace vencimientos_con_pago
