#include "stock_documents/vencimientos_con_pago.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/db/fila_de_copia.h"
#include "platform/db/query.h"
#include "platform/db/savepoint.h"
#include "platform/notifier.h"
#include "portfolio/vencimiento_guardado.h"

namespace vencimientos_con_pago {

namespace {

// The invoice's stored due dates.
std::vector<int> ClavesVencimientosFactura(db::Query& query, const LadoFactura& lado, int serie, int numero) {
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
  return vencimientos;
}

}  // namespace

bool HayPago(db::Query& query, const LadoFactura& lado, int serie, int numero) {
  for (const int v : ClavesVencimientosFactura(query, lado, serie, numero))
    if (vencimiento_guardado::Leer(query.transaction(), v).ConDineroMovido()) return true;
  return false;
}

bool PuedenQuitarse(db::Query& query, const LadoFactura& lado, int serie, int numero, Accion accion) {
  // A refusal gives the holds back: a refused store or delete keeps nothing held.
  // Each due date is held and then read under its hold (vencimiento_guardado), so that what is
  // read stays true until the caller has replaced or removed them: a payment booked on one
  // meanwhile waits for the caller's transaction (and then finds the due date gone), and one booked
  // before is waited for and seen.
  db::EscrituraDeCopia retencion(query.transaction());
  bool pago = false;
  for (const int v : ClavesVencimientosFactura(query, lado, serie, numero))
    pago = vencimiento_guardado::Retener(query.transaction(), v).ConDineroMovido() || pago;
  if (!pago) {
    retencion.Hecha();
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
