#include "portfolio/vencimiento_pago.h"

#include <stdexcept>

#include "purchasing/proveedor.h"
#include "platform/db/query.h"
#include "portfolio/movimiento_cartera.h"

TVencimientoPago::TVencimientoPago() : Proveedor(std::make_unique<TProveedor>()) {}

TVencimientoPago::~TVencimientoPago() = default;

int TVencimientoPago::GetNextNumero(db::Query&) {
  throw std::logic_error("Un vencimiento de factura se numera dentro de su factura");
}

std::unique_ptr<TMovimientoCartera> TVencimientoPago::NewMovimientoInicial() {
  return MovimientoInicial(false);
}

double TVencimientoPago::GetSaldo(db::Query& query) { return SaldoMovimientos(query, false); }

int TVencimientoPago::DeleteMovimientos(db::Statement& statement) {
  return BorrarMovimientos(
      statement, "DELETE FROM MOVIMIENTOCARTERA WHERE TIPO_='P' AND VENCIMIENTO_=:VENCIMIENTO_ AND NUMERO>1");
}

int TVencimientoPago::UpdatePagado(db::Statement& statement) {
  return GuardarMarca(statement, "UPDATE VENCIMIENTOPAGO SET PAGADO=:PAGADO WHERE VENCIMIENTO_=:VENCIMIENTO_",
                      "PAGADO", PAGADO);
}

void TVencimientoPago::MarcarLiquidado(db::Statement& statement) {
  PAGADO = 'S';
  UpdatePagado(statement);
}
