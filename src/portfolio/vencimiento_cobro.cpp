#include "portfolio/vencimiento_cobro.h"

#include <stdexcept>

#include "customers/cliente.h"
#include "platform/db/query.h"
#include "portfolio/movimiento_cartera.h"

TVencimientoCobro::TVencimientoCobro() : Cliente(std::make_unique<TCliente>()) {}

TVencimientoCobro::~TVencimientoCobro() = default;

int TVencimientoCobro::GetNextNumero(db::Query&) {
  throw std::logic_error("Un vencimiento de factura se numera dentro de su factura");
}

std::unique_ptr<TMovimientoCartera> TVencimientoCobro::NewMovimientoInicial() {
  return MovimientoInicial(true);
}

double TVencimientoCobro::GetSaldo(db::Query& query) { return SaldoMovimientos(query, true); }

int TVencimientoCobro::DeleteMovimientos(db::Statement& statement) {
  return BorrarMovimientos(
      statement, "DELETE FROM MOVIMIENTOCARTERA WHERE TIPO_='C' AND VENCIMIENTO_=:VENCIMIENTO_ AND NUMERO>1");
}

int TVencimientoCobro::UpdateCobrado(db::Statement& statement) {
  return GuardarMarca(statement, "UPDATE VENCIMIENTOCOBRO SET COBRADO=:COBRADO WHERE VENCIMIENTO_=:VENCIMIENTO_",
                      "COBRADO", COBRADO);
}

void TVencimientoCobro::MarcarLiquidado(db::Statement& statement) {
  COBRADO = 'S';
  UpdateCobrado(statement);
}
