// The customer order: what it adds to the order of either side (its customer, prospect, delivery
// dates and purchased state) and the header it takes from a sales quotation.
#include "stock_documents/pedido_cliente.h"

#include <stdexcept>

#include "catalogue/iva.h"
#include "customers/cliente.h"
#include "customers/posible_cliente.h"
#include "customers/subcuenta.h"
#include "platform/db/query.h"
#include "portfolio/forma_pago.h"
#include "stock/almacen.h"
#include "stock_documents/nota_almacen.h"
#include "stock_documents/linea_almacen.h"
#include "stock_documents/pedido_cliente_comun.h"
#include "stock_documents/presupuesto.h"
#include "tills/serie.h"
#include "tills/vendedor.h"

TPedidoCliente::TPedidoCliente()
    : TPedidoAlmacen("Pedido Cliente", "PEDV", "TPedidoCliente"), PosibleCliente(std::make_unique<TPosibleCliente>()) {}

TPedidoCliente::~TPedidoCliente() = default;

// ---- stored form ----

int TPedidoCliente::Save(db::Statement& st) {
  return GuardarPedido(st, [&] { return TAlbaranVenta::Save(st); });
}

void TPedidoCliente::CalcEstados() {
  Servido = GetEstadoServido();
  COMPRADO = GetEstadoComprado();
}

std::vector<std::string> TPedidoCliente::ColumnasPedido(bool actualizando) const {
  return {"POSIBLECLIENTE_=:POSIBLECLIENTE_, SERVIDO=:SERVIDO, FECHAPREVENTREGA=:FECHAPREVENTREGA, ",
          actualizando ? "ESTADOPEDIDO=:ESTADOPEDIDO, COMPRADO=:COMPRADO, finalizado=:finalizado"
                       : "ESTADOPEDIDO=:ESTADOPEDIDO, COMPRADO=:COMPRADO, FINALIZADO=:FINALIZADO"};
}

void TPedidoCliente::EnlazarPedido(db::Statement& st) {
  st.ParamByName("COMPRADO").SetInteger(COMPRADO);
  st.ParamByName("FECHAPREVENTREGA").Set(pedido_almacen::FechaONulo(FECHAPREVENTREGA));
  st.ParamByName("POSIBLECLIENTE_").Set(pedido_cliente_comun::PosibleClienteONulo(*PosibleCliente));
}

// ---- loading ----

int TPedidoCliente::SetDatos(db::DataSet& r) {
  TAlbaranVenta::SetDatos(r);
  auto* consulta = dynamic_cast<db::SqlCommand*>(&r);
  if (!consulta) throw std::runtime_error("SetDatos: the row has no database behind it");
  db::Query propia(consulta->transaction());
  FECHAPREVENTREGA = r.FieldByName("FECHAPREVENTREGA").AsDateTime();
  FECHAREALENTREGA = r.FieldByName("FECHAREALENTREGA").AsDateTime();
  Servido = nota_almacen::Entero(r, "SERVIDO");
  PosibleCliente->SetCodigo(nota_almacen::Entero(r, "POSIBLECLIENTE_"));
  PosibleCliente->Select(propia);
  COMPRADO = nota_almacen::Entero(r, "COMPRADO");
  ESTADOPEDIDO = nota_almacen::Entero(r, "ESTADOPEDIDO");
  ANTICIPO = nota_almacen::Doble(r, "ANTICIPO");
  ANTICIPOTOTAL = nota_almacen::Doble(r, "ANTICIPOTOTAL");
  LoadAnticipos(propia);
  FINALIZADO = nota_almacen::Marca(r, "FINALIZADO");
  return 0;
}

void TPedidoCliente::LeerClavePedido(db::Query& q) {
  PosibleCliente->SetCodigo(nota_almacen::Entero(q, "POSIBLECLIENTE_"));
  COMPRADO = nota_almacen::Entero(q, "COMPRADO");
}

int TPedidoCliente::LoadLineas(db::Query& q) {
  TAlbaranVenta::LoadLineas(q);
  COMPRADO = GetEstadoComprado();
  const int filas = q.RecordCount();
  q.Close();
  return filas;
}

// ---- from quotations ----

bool TPedidoCliente::PrepararCabecera(TDocumentoAlmacen& origen, db::Query& q, bool completa) {
  auto& o = static_cast<TSalidaAlmacen&>(origen);
  if (!Lineas.empty())
    return GetSerieCodigo() == o.GetSerieCodigo() && Cliente->CLIENTE_ == o.Cliente->CLIENTE_;
  Nuevo = true;
  Modificado = true;
  Serie->SetSerie(o.GetSerieCodigo());
  Serie->Select(q);
  Fecha = TDateTime::Now();
  Vendedor->Assign(*o.Vendedor);
  CodigoVendedor = o.CodigoVendedor;
  Cliente->Assign(*o.Cliente);
  auto* presupuesto = dynamic_cast<TPresupuesto*>(&o);
  if (presupuesto) PosibleCliente->Assign(*presupuesto->PosibleCliente);
  if (completa && presupuesto) Subcuenta->Assign(*presupuesto->Subcuenta);
  NOMCLI = Cliente->NOMBRE;
  Almacen->Assign(*o.Almacen);
  PORDTO = o.PORDTO;
  IvaPortes->Assign(*o.IvaPortes);
  if (completa) {
    NUMBULTOS = o.NUMBULTOS;
    PORTES = o.PORTES;
    FormaPago->Assign(*o.FormaPago);
    PorRecFinanciero = o.PorRecFinanciero;
  }
  GetSiguienteNumero(q);
  return true;
}

int TPedidoCliente::CrearDesdeDocumento(TPresupuesto& origen, db::Query& q) {
  const int resultado = PedirDocumento(origen, q);
  FECHAPREVENTREGA = pedido_almacen::FechaPrevistaDesde(origen.FECHAENTREGA);
  return resultado;
}
