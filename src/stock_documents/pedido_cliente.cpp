// The customer order: what it adds to the order of either side (its customer, prospect, delivery
// dates and purchased state) and the header it takes from a sales quotation.
#include "stock_documents/pedido_cliente.h"

#include "customers/cliente.h"
#include "customers/posible_cliente.h"
#include "customers/subcuenta.h"
#include "platform/db/query.h"
#include "stock_documents/linea_almacen.h"
#include "stock_documents/nota_almacen.h"
#include "stock_documents/pedido_cliente_comun.h"
#include "stock_documents/presupuesto.h"

TPedidoCliente::TPedidoCliente()
    : TPedidoAlmacen("Pedido Cliente", "PEDV", "TPedidoCliente"), PosibleCliente(std::make_unique<TPosibleCliente>()) {}

TPedidoCliente::~TPedidoCliente() = default;

// ---- stored form ----

int TPedidoCliente::Save(db::Statement& st) {
  // The callback's qualified call runs the delivery note's own insert without virtual dispatch; a
  // plain Save(st) there would come back here and recurse.
  return GuardarPedido(st, [&] { return TAlbaranVenta::Save(st); });
}

void TPedidoCliente::CalcEstados() {
  Servido = GetEstadoServido();
  COMPRADO = GetEstadoComprado();
}

std::vector<std::string> TPedidoCliente::ColumnasPedido(bool actualizando) const {
  // The first piece ends in a comma and the second does not, so joined in this order they read as
  // one SET list. A column added here needs its parameter bound too: EnlazarPedido binds only
  // COMPRADO and POSIBLECLIENTE_.
  return {"POSIBLECLIENTE_=:POSIBLECLIENTE_, SERVIDO=:SERVIDO, FECHAPREVENTREGA=:FECHAPREVENTREGA, ",
          actualizando ? "ESTADOPEDIDO=:ESTADOPEDIDO, COMPRADO=:COMPRADO, finalizado=:finalizado"
                       : "ESTADOPEDIDO=:ESTADOPEDIDO, COMPRADO=:COMPRADO, FINALIZADO=:FINALIZADO"};
}

void TPedidoCliente::EnlazarPedido(db::Statement& st) {
  st.ParamByName("COMPRADO").SetInteger(COMPRADO);
  st.ParamByName("POSIBLECLIENTE_").Set(pedido_cliente_comun::CodigoPosibleCliente(*PosibleCliente));
}

// ---- loading ----

void TPedidoCliente::LeerPropiasPedido(db::DataSet& r, db::Query* cargar) {
  PosibleCliente->SetCodigo(nota_almacen::Entero(r, "POSIBLECLIENTE_"));
  // Without a query just the prospect's code is set, and its other data is not read here.
  if (cargar) PosibleCliente->Select(*cargar);
  COMPRADO = nota_almacen::Entero(r, "COMPRADO");
}

int TPedidoCliente::LoadLineas(db::Query& q) {
  const int filas = TAlbaranVenta::LoadLineas(q);
  // Replaces the value LeerPropiasPedido took from the row, so it has to follow the loading of the
  // lines it is worked out from.
  COMPRADO = GetEstadoComprado();
  q.Close();
  return filas;
}

// ---- from quotations ----

bool TPedidoCliente::MismaParte(const TDocumentoAlmacen& origen) const {
  // The cast is unchecked: origen must be a TSalidaAlmacen. The prospect plays no part in the
  // match.
  return Cliente->CLIENTE_ == static_cast<const TSalidaAlmacen&>(origen).Cliente->CLIENTE_;
}

void TPedidoCliente::TomarParte(TDocumentoAlmacen& origen, bool completa) {
  auto& o = static_cast<TSalidaAlmacen&>(origen);
  Cliente->Assign(*o.Cliente);
  NOMCLI = Cliente->NOMBRE;
  // Any other kind of source leaves the prospect and subaccount as they were.
  if (auto* presupuesto = dynamic_cast<TPresupuesto*>(&o)) {
    PosibleCliente->Assign(*presupuesto->PosibleCliente);
    if (completa) Subcuenta->Assign(*presupuesto->Subcuenta);
  }
}

int TPedidoCliente::CrearDesdeDocumento(TPresupuesto& origen, db::Query& q) {
  const int resultado = PedirDocumento(origen, q);
  // Set on the object after the lines are ordered; nothing later in this method stores it.
  FECHAPREVENTREGA = pedido_almacen::FechaPrevistaDesde(origen.FECHAENTREGA);
  return resultado;
}
