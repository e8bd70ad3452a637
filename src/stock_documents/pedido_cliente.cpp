// The customer order: storage, loading, the pending amount and the orders made from quotations.
#include "stock_documents/pedido_cliente.h"

#include <cstdio>
#include <stdexcept>

#include "catalogue/iva.h"
#include "customers/cliente.h"
#include "customers/posible_cliente.h"
#include "customers/subcuenta.h"
#include "platform/db/database.h"
#include "platform/db/lock_retry.h"
#include "platform/db/query.h"
#include "platform/db/row_queue.h"
#include "platform/db/savepoint.h"
#include "platform/notifier.h"
#include "portfolio/forma_pago.h"
#include "stock/almacen.h"
#include "stock_documents/nota_almacen.h"
#include "stock_documents/linea_almacen.h"
#include "stock_documents/pedido_cliente_comun.h"
#include "stock_documents/presupuesto.h"
#include "tills/serie.h"
#include "tills/vendedor.h"

namespace {

// A refusal of the order's own checks, shown with the operation's prefix (other failures of the
// order's own steps are not shown).
struct RechazoPedidoCliente : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace

TPedidoCliente::TPedidoCliente() : PosibleCliente(std::make_unique<TPosibleCliente>()) {
  Tipo = tipo_documento::Pedido;
  NombreDisplay = "Pedido Cliente";
  CodigoEntidad = "PEDV";
  NombreClase = "TPedidoCliente";
  SetActualizaStock(false);
  SetDocumentoAlmacen(false);
  SetCobrado(false);
  SetEsPedido(true);
  SetEsPresupuesto(false);
}

TPedidoCliente::~TPedidoCliente() = default;

std::string TPedidoCliente::GetDescripcion() {
  char texto[96];
  std::snprintf(texto, sizeof texto, "Pedido de Venta : %04d/%07d", GetSerieCodigo(), Numero);
  return texto;
}

// ---- stored form ----

int TPedidoCliente::UpdatePedido(db::Statement& st, bool actualizando) {
  const bool servido = Servido == 1 || Servido == 2;
  st.Close();
  st.ClearSql();
  st.AddSql("UPDATE SALIDAALMACEN SET ");
  st.AddSql("POSIBLECLIENTE_=:POSIBLECLIENTE_, SERVIDO=:SERVIDO, FECHAPREVENTREGA=:FECHAPREVENTREGA, ");
  st.AddSql(actualizando ? "ESTADOPEDIDO=:ESTADOPEDIDO, COMPRADO=:COMPRADO, finalizado=:finalizado"
                         : "ESTADOPEDIDO=:ESTADOPEDIDO, COMPRADO=:COMPRADO, FINALIZADO=:FINALIZADO");
  if (servido) st.AddSql(", FECHAREALENTREGA=:FECHAREALENTREGA");
  st.AddSql("WHERE TIPO_=:TIPO_ AND SERIE_=:SERIE_ AND NUMEROSALIDA_=:NUMEROSALIDA_");
  st.ParamByName("TIPO_").SetInteger(Tipo);
  st.ParamByName("SERIE_").SetInteger(GetSerieCodigo());
  st.ParamByName("NUMEROSALIDA_").SetInteger(Numero);
  st.ParamByName("SERVIDO").SetInteger(Servido);
  st.ParamByName("COMPRADO").SetInteger(COMPRADO);
  // Updating a served or partly served order stores it as state 1; only a fully served one also
  // keeps that state.
  st.ParamByName("ESTADOPEDIDO").SetInteger(actualizando && servido ? 1 : ESTADOPEDIDO);
  st.ParamByName("FINALIZADO").SetString(nota_almacen::SN(FINALIZADO));
  if (servido) st.ParamByName("FECHAREALENTREGA").SetDateTime(FECHAREALENTREGA);
  st.ParamByName("FECHAPREVENTREGA").Set(pedido_cliente_comun::FechaONulo(FECHAPREVENTREGA));
  st.ParamByName("POSIBLECLIENTE_").Set(pedido_cliente_comun::PosibleClienteONulo(*PosibleCliente));
  if (actualizando && Servido == 1) ESTADOPEDIDO = 1;
  st.Execute();
  const int filas = st.RowsAffected();
  st.Close();
  return filas;
}

void TPedidoCliente::GuardarAnticiposPedido(db::Statement& st) {
  DeleteVencimientosAnticipo(st);
  if (!Anticipos.empty()) SaveAnticipos(st);
}

int TPedidoCliente::Save(db::Statement& st) {
  const bool nuevo = Nuevo, modificado = Modificado;
  int filas = 0;
  try {
    pedido_cliente_comun::ComprobarAnticipo(ANTICIPOTOTAL, ImporteTotal);
    // The note's part and the order's own go together or not at all.
    db::Savepoint punto(st.transaction());
    if (TAlbaranVenta::Save(st) == 0) return 0;
    Servido = GetEstadoServido();
    COMPRADO = GetEstadoComprado();
    filas = UpdatePedido(st, false);
    GuardarAnticiposPedido(st);
    punto.Release();
    Nuevo = false;
    Modificado = false;
    Notificar(OnCambio);
  } catch (const std::exception& e) {
    pedido_cliente_comun::AvisarAnticipo(e);
    filas = 0;
    Nuevo = nuevo;
    Modificado = modificado;
  }
  return filas;
}

int TPedidoCliente::Update(db::Statement& st) {
  const bool nuevo = Nuevo, modificado = Modificado;
  int filas = 0;
  try {
    pedido_cliente_comun::ComprobarAnticipo(ANTICIPOTOTAL, ImporteTotal);
    db::Savepoint punto(st.transaction());
    std::vector<PedidoReferencia> antes;
    {
      db::Query q(st.transaction());
      antes = PedidoGuardado(q);
    }
    const TDateTime prevista = FECHAPREVENTREGA, real = FECHAREALENTREGA;
    const int nota = TAlbaranVenta::Update(st);
    FECHAPREVENTREGA = prevista;
    FECHAREALENTREGA = real;
    // A refused update of the note writes nothing of the order either.
    if (nota == 0) return 0;
    // What the lines now order of their quotation lines replaces what they ordered before.
    AjustarPedido(st, antes, false);
    Servido = GetEstadoServido();
    COMPRADO = GetEstadoComprado();
    filas = UpdatePedido(st, true);
    GuardarAnticiposPedido(st);
    punto.Release();
  } catch (const RechazoPedidoCliente& e) {
    Notifier::Current().Message(Notifier::Kind::Error, nota_almacen::kTitulo,
                                std::string("Update - Pedido de Venta: \n\n") + e.what());
    filas = 0;
    Nuevo = nuevo;
    Modificado = modificado;
  } catch (const std::exception& e) {
    pedido_cliente_comun::AvisarAnticipo(e);
    // Nothing was stored: the order keeps its changes to store.
    filas = 0;
    Nuevo = nuevo;
    Modificado = modificado;
  }
  return filas;
}

int TPedidoCliente::DeleteReferenciasYLineas(db::Statement& st) {
  auto borrar = [&](const char* tabla) {
    st.Close();
    st.ClearSql();
    st.AddSql(std::string("DELETE FROM ") + tabla + " ");
    st.AddSql("WHERE (NUMERO_=:NUMERO_ AND SERIE_=:SERIE_ AND TIPO_=:TIPO_ ");
    st.AddSql("AND ES=:ES) ");
    st.AddSql("OR (NUMERO_REF=:NUMERO_ AND SERIE_REF=:SERIE_ AND TIPO_REF=:TIPO_ ");
    st.AddSql("AND ES_REF=:ES_REF) ");
    st.ParamByName("NUMERO_").SetInteger(Numero);
    st.ParamByName("SERIE_").SetInteger(GetSerieCodigo());
    st.ParamByName("TIPO_").SetInteger(Tipo);
    st.ParamByName("ES").SetString("S");
    st.ParamByName("ES_REF").SetString("S");
    if (!st.Prepared()) st.Prepare();
    st.Execute();
    const int filas = st.RowsAffected();
    st.Close();
    return filas;
  };
  borrar("REFERENCIASSALIDA");
  const int filas = borrar("REFERENCIASENTRADA");
  DeleteLineas(st);
  return filas;
}

std::vector<TPedidoCliente::PedidoReferencia> TPedidoCliente::PedidoGuardado(db::Query& q) {
  std::vector<PedidoReferencia> lista;
  q.Close();
  q.ClearSql();
  q.AddSql("SELECT R.NUM_LIN, R.SERIE_REF, R.NUMERO_REF, R.NUM_LIN_REF, L.CANT_PEDIDA, L.CANTIDAD");
  q.AddSql("FROM REFERENCIASSALIDA R JOIN LINEASALIDA L ON L.TIPO_=R.TIPO_ AND L.SERIE_=R.SERIE_ "
           "AND L.NUMERO_=R.NUMERO_ AND L.NUM_LIN=R.NUM_LIN");
  q.AddSql("WHERE R.TIPO_=:TIPO_ AND R.SERIE_=:SERIE_ AND R.NUMERO_=:NUMERO_ AND R.ES='S' AND R.ES_REF='S' "
           "AND R.TIPO_REF=:TIPO_REF");
  q.AddSql("ORDER BY R.NUM_LIN, R.SERIE_REF, R.NUMERO_REF, R.NUM_LIN_REF");
  q.ParamByName("TIPO_").SetInteger(Tipo);
  q.ParamByName("SERIE_").SetInteger(GetSerieCodigo());
  q.ParamByName("NUMERO_").SetInteger(Numero);
  q.ParamByName("TIPO_REF").SetInteger(tipo_documento::Presupuesto);
  q.Open();
  for (q.First(); !q.Eof(); q.Next()) {
    const double pedida = q.Fields(4).AsDouble();
    lista.push_back({q.Fields(0).AsInteger(), q.Fields(1).AsInteger(), q.Fields(2).AsInteger(),
                     q.Fields(3).AsInteger(), pedida > 0 ? pedida : q.Fields(5).AsDouble()});
  }
  q.Close();
  return lista;
}

void TPedidoCliente::AjustarPedido(db::Statement& st, const std::vector<PedidoReferencia>& antes, bool borrado) {
  db::Query q(st.transaction());
  for (const PedidoReferencia& r : antes) {
    double ahora = 0;
    if (!borrado) {
      q.Close();
      q.ClearSql();
      q.AddSql("SELECT CANT_PEDIDA, CANTIDAD FROM LINEASALIDA WHERE TIPO_=:TIPO_ AND SERIE_=:SERIE_ AND "
               "NUMERO_=:NUMERO_ AND NUM_LIN=:NUM_LIN");
      q.ParamByName("TIPO_").SetInteger(Tipo);
      q.ParamByName("SERIE_").SetInteger(GetSerieCodigo());
      q.ParamByName("NUMERO_").SetInteger(Numero);
      q.ParamByName("NUM_LIN").SetInteger(r.numLin);
      q.Open();
      if (q.RecordCount() > 0) ahora = q.Fields(0).AsDouble() > 0 ? q.Fields(0).AsDouble() : q.Fields(1).AsDouble();
      q.Close();
    }
    const double diferencia = ahora - r.pedido;
    if (diferencia == 0) continue;
    q.Close();
    q.ClearSql();
    q.AddSql("SELECT CANTIDAD, CANT_PEDIDA FROM LINEASALIDA WHERE TIPO_=:TIPO_ AND SERIE_=:SERIE_ AND "
             "NUMERO_=:NUMERO_ AND NUM_LIN=:NUM_LIN");
    q.ParamByName("TIPO_").SetInteger(tipo_documento::Presupuesto);
    q.ParamByName("SERIE_").SetInteger(r.serieRef);
    q.ParamByName("NUMERO_").SetInteger(r.numeroRef);
    q.ParamByName("NUM_LIN").SetInteger(r.numLinRef);
    q.Open();
    const bool existe = q.RecordCount() > 0;
    const double cantidad = existe ? q.Fields(0).AsDouble() : 0;
    double pedida = existe ? q.Fields(1).AsDouble() + diferencia : 0;
    q.Close();
    if (!existe) continue;
    if (pedida > cantidad + 1e-9)
      throw RechazoPedidoCliente("La cantidad pedida supera la cantidad pendiente de la línea " +
                                 std::to_string(r.numLinRef + 1) + " del presupuesto");
    if (pedida < 0) pedida = 0;
    st.Close();
    st.ClearSql();
    st.AddSql("UPDATE LINEASALIDA SET CANT_PEDIDA=:CANT_PEDIDA, PEDIDO=:PEDIDO");
    st.AddSql("WHERE TIPO_=:TIPO_ AND SERIE_=:SERIE_ AND NUMERO_=:NUMERO_ AND NUM_LIN=:NUM_LIN");
    st.ParamByName("CANT_PEDIDA").SetDouble(pedida);
    st.ParamByName("PEDIDO").SetInteger(pedida >= cantidad ? 1 : 0);
    st.ParamByName("TIPO_").SetInteger(tipo_documento::Presupuesto);
    st.ParamByName("SERIE_").SetInteger(r.serieRef);
    st.ParamByName("NUMERO_").SetInteger(r.numeroRef);
    st.ParamByName("NUM_LIN").SetInteger(r.numLinRef);
    st.Execute();
    st.Close();
  }
}

int TPedidoCliente::Delete(db::Statement& st) {
  Nuevo = false;
  Modificado = false;
  {
    db::Query q(st.transaction());
    AjustarPedido(st, PedidoGuardado(q), true);
  }
  DeleteReferenciasYLineas(st);
  DeleteVencimientosAnticipo(st);
  DeleteReferenciasVto(st);
  st.Close();
  st.ClearSql();
  st.AddSql("DELETE FROM SALIDAALMACEN WHERE NUMEROSALIDA_ = :NUMEROSALIDA_ AND SERIE_ = :SERIE_ AND TIPO_ = :TIPO_");
  st.ParamByName("NUMEROSALIDA_").SetInteger(Numero);
  st.ParamByName("SERIE_").SetInteger(GetSerieCodigo());
  st.ParamByName("TIPO_").SetInteger(Tipo);
  if (!st.Prepared()) st.Prepare();
  st.Execute();
  const int filas = st.RowsAffected();
  st.Close();
  return filas;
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

int TPedidoCliente::LoadByKey(db::Query& q) {
  const int filas = TAlbaranVenta::LoadByKey(q);
  if (nota_almacen::AbrirPorClave(q, *this, {}) > 0) {
    PosibleCliente->SetCodigo(nota_almacen::Entero(q, "POSIBLECLIENTE_"));
    COMPRADO = nota_almacen::Entero(q, "COMPRADO");
    ESTADOPEDIDO = nota_almacen::Entero(q, "ESTADOPEDIDO");
  }
  q.Close();
  return filas;
}

int TPedidoCliente::LoadLineas(db::Query& q) {
  TAlbaranVenta::LoadLineas(q);
  COMPRADO = GetEstadoComprado();
  const int filas = q.RecordCount();
  q.Close();
  return filas;
}

double TPedidoCliente::GetImportePendiente(db::Query& q) {
  switch (Servido) {
    case 0: return ImporteTotal;
    case 2: break;
    default: return 0;
  }
  q.Close();
  q.ClearSql();
  q.AddSql("SELECT L.CANTIDAD, L.CANT_SERVIDA, L.IMPORTETOTAL, L.IMPORTEIVA, L.IMPORTERECARGO FROM LINEASALIDA L");
  q.AddSql("WHERE L.TIPO_=:TIPO_ AND L.SERIE_=:SERIE_ AND L.NUMERO_=:NUMERO_");
  q.ParamByName("TIPO_").SetInteger(Tipo);
  q.ParamByName("SERIE_").SetInteger(GetSerieCodigo());
  q.ParamByName("NUMERO_").SetInteger(Numero);
  q.Open();
  double pendiente = 0;
  for (q.First(); !q.Eof(); q.Next()) {
    const double cantidad = q.FieldByName("CANTIDAD").AsDouble();
    const double resto = cantidad - q.FieldByName("CANT_SERVIDA").AsDouble();
    if (resto > 0)
      pendiente += resto *
                   (q.FieldByName("IMPORTETOTAL").AsDouble() + q.FieldByName("IMPORTEIVA").AsDouble() +
                    q.FieldByName("IMPORTERECARGO").AsDouble()) /
                   cantidad;
  }
  q.Close();
  return pendiente;
}

// ---- from quotations ----

bool TPedidoCliente::PrepararCabecera(TSalidaAlmacen& o, db::Query& q, bool completa) {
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

TLineaAlmacen& TPedidoCliente::NuevaLinea(TLineaAlmacen& origen) {
  auto nueva = std::make_unique<TLineaAlmacen>();
  nueva->Assign(origen);
  nueva->SetPropietario(this);
  // The quotation line's links to other documents are not the new line's.
  nueva->ClearReferencias();
  nueva->SetNumLinArt(static_cast<int>(Lineas.size()));
  nueva->LineaEnlazada = &origen;
  Lineas.push_back(std::move(nueva));
  return *Lineas.back();
}

void TPedidoCliente::EscribirReferencias(db::Statement& st) {
  for (auto& l : Lineas) {
    TLineaAlmacen* enlazada = l->LineaEnlazada;
    if (!enlazada) continue;
    l->InsertReferencia(st, l.get(), enlazada);
    l->InsertReferencia(st, enlazada, l.get());
    l->LineaEnlazada = nullptr;
  }
}

namespace {

// Holds the stored row of a quotation line until the caller's transaction ends, so that two
// orders taking from the same line take turns and each sees what the other ordered. Calls of
// this process queue for it in arrival order; a holder of another process is waited out as a
// lock conflict.
void BloquearLineaPresupuesto(const TLineaAlmacen& linea, db::Transaction& tr) {
  const TDocumentoAlmacen* d = linea.Propietario();
  db::QueueForRow(tr, "LINEASALIDA " + std::to_string(d->GetTipo()) + " " + std::to_string(d->GetSerieCodigo()) +
                          " " + std::to_string(d->GetNumero()) + " " + std::to_string(linea.NUM_LIN_ART));
  db::Statement st(tr);
  st.SetSql("UPDATE LINEASALIDA SET CANT_PEDIDA=CANT_PEDIDA WHERE TIPO_=:TIPO_ AND SERIE_=:SERIE_ AND "
            "NUMERO_=:NUMERO_ AND NUM_LIN=:NUM_LIN");
  st.ParamByName("TIPO_").SetInteger(d->GetTipo());
  st.ParamByName("SERIE_").SetInteger(d->GetSerieCodigo());
  st.ParamByName("NUMERO_").SetInteger(d->GetNumero());
  st.ParamByName("NUM_LIN").SetInteger(linea.NUM_LIN_ART);
  db::RetryIfLocked(tr, [&] { st.ExecQuery(); });
  st.Close();
}

// What a quotation line has still to order: from its stored row when it has one (held from now
// on), else as it stands in memory. The line's ordered quantity in memory becomes the stored one.
double PendientePedidoVenta(TLineaAlmacen& linea, db::Query& q) {
  BloquearLineaPresupuesto(linea, q.transaction());
  const TDocumentoAlmacen* d = linea.Propietario();
  q.Close();
  q.ClearSql();
  q.AddSql("SELECT CANTIDAD, CANT_PEDIDA FROM LINEASALIDA");
  q.AddSql("WHERE TIPO_=:TIPO_ AND SERIE_=:SERIE_ AND NUMERO_=:NUMERO_ AND NUM_LIN=:NUM_LIN");
  q.ParamByName("TIPO_").SetInteger(d->GetTipo());
  q.ParamByName("SERIE_").SetInteger(d->GetSerieCodigo());
  q.ParamByName("NUMERO_").SetInteger(d->GetNumero());
  q.ParamByName("NUM_LIN").SetInteger(linea.NUM_LIN_ART);
  q.Open();
  if (q.RecordCount() > 0) {
    q.First();
    linea.CANTIDAD = q.FieldByName("CANTIDAD").AsDouble();
    linea.CANT_PEDIDA = q.FieldByName("CANT_PEDIDA").AsDouble();
  }
  q.Close();
  return linea.CANTIDAD - linea.CANT_PEDIDA;
}

}  // namespace

int TPedidoCliente::ServirLinea(TLineaAlmacen* origen, db::Query& q, double cantidad) {
  if (!origen || origen->PEDIDO == 1 || !origen->SalidaAlmacen) return 0;
  q.transaction().EnsureStarted();
  // Only what the quotation line has still to order can be ordered.
  if (!(cantidad > 0) || cantidad > PendientePedidoVenta(*origen, q) + 1e-9) return 0;
  if (!PrepararCabecera(*origen->SalidaAlmacen, q, false)) return 0;
  db::Statement st(q.transaction());
  TLineaAlmacen& nueva = NuevaLinea(*origen);
  nueva.CANTIDAD = cantidad;
  nueva.CANT_PEDIDA = cantidad;
  origen->CANT_PEDIDA += cantidad;
  CalcDescuentosLinea(nueva);
  origen->IncCantPedida(st, cantidad);
  EscribirReferencias(st);
  return 1;
}

int TPedidoCliente::CrearDesdeDocumento(TPresupuesto& origen, db::Query& q) {
  q.transaction().EnsureStarted();
  int resultado = 0;
  if (origen.GetPedido() != 1 && PrepararCabecera(origen, q, true)) {
    db::Statement st(q.transaction());
    for (auto& l : origen.Lineas) {
      if (l->PEDIDO == 1) continue;
      l->LoadImagen(q);
      TLineaAlmacen& nueva = NuevaLinea(*l);
      BloquearLineaPresupuesto(*l, q.transaction());
      l->LoadLinea(q, false);
      const double cantidad = l->CANTIDAD - l->CANT_PEDIDA;
      if (!(cantidad > 0)) {
        // Nothing left to order of this line: it is ordered already.
        Lineas.pop_back();
        l->PEDIDO = 1;
        continue;
      }
      l->CANT_PEDIDA += cantidad;
      if (l->CANTIDAD <= l->CANT_PEDIDA) l->PEDIDO = 1;
      nueva.CANT_PEDIDA = cantidad;
      nueva.CANTIDAD = cantidad;
      l->IncCantPedida(st, cantidad);
    }
    EscribirReferencias(st);
    resultado = 1;
  }
  const TDateTime entrega = origen.FECHAENTREGA;
  FECHAPREVENTREGA = entrega < TDateTime::Now() ? TDateTime() : entrega.DatePart();
  return resultado;
}
