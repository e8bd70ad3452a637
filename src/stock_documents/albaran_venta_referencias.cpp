// The sales delivery note and the documents it was made from: deletion with its references and
// lines, renumbering with every row that hangs from it, its source orders and quotations, the
// serving of one source line into the note, and the copy of another note's lines.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalogue/iva.h"
#include "customers/cliente.h"
#include "customers/contacto.h"
#include "customers/posible_cliente.h"
#include "customers/tarjeta_fidelizacion.h"
#include "platform/db/query.h"
#include "platform/db/savepoint.h"
#include "platform/notifier.h"
#include "stock/almacen.h"
#include "stock_documents/albaran_venta.h"
#include "stock_documents/albaran_venta_comun.h"
#include "stock_documents/linea_almacen.h"
#include "stock_documents/pedido_cliente_comun.h"
#include "tickets/tipo_venta.h"
#include "tills/serie.h"
#include "tills/vendedor.h"

namespace {

// Runs one statement keyed by the note (":TIPO_", ":SERIE_", ":NUMERO_"); rows affected.
int EjecutarAlbaran(db::Statement& st, const std::string& sql, const TAlbaranVenta& a) {
  st.Close();
  st.ClearSql();
  st.AddSql(sql);
  st.ParamByName("TIPO_").SetInteger(a.GetTipo());
  st.ParamByName("SERIE_").SetInteger(a.GetSerieCodigo());
  st.ParamByName("NUMERO_").SetInteger(a.GetNumero());
  st.Execute();
  const int filas = st.RowsAffected();
  st.Close();
  return filas;
}

}  // namespace

int TAlbaranVenta::DeleteReferenciasYLineas(db::Statement& st) {
  st.Close();
  st.ClearSql();
  st.AddSql("DELETE FROM REFERENCIASSALIDA ");
  st.AddSql("WHERE (TIPO_=:TIPO_ AND SERIE_=:SERIE_ AND NUMERO_=:NUMERO_) ");
  st.AddSql("OR (TIPO_REF=:TIPO_ AND SERIE_REF=:SERIE_ AND NUMERO_REF=:NUMERO_)");
  st.ParamByName("TIPO_").SetInteger(Tipo);
  st.ParamByName("SERIE_").SetInteger(GetSerieCodigo());
  st.ParamByName("NUMERO_").SetInteger(Numero);
  st.Execute();
  st.Close();
  // The lines' property values and extension rows go with them, so that nothing is left
  // under the note's key.
  EjecutarAlbaran(st, "DELETE FROM VAL_PROP_LIN_SAL WHERE TIPO_=:TIPO_ AND SERIE_=:SERIE_ AND NUMERO_=:NUMERO_",
                  *this);
  EjecutarAlbaran(st, "DELETE FROM FACE_AMP_LIN_FAC WHERE TIPO_=:TIPO_ AND SERIE_=:SERIE_ AND NUMERO_=:NUMERO_",
                  *this);
  return DeleteLineas(st);
}

int TAlbaranVenta::Delete(db::Statement& st) {
  if (MovPuntos != 0)
    throw std::runtime_error("No se pueden eliminar documentos con movimiento de puntos de fidelización");
  Nuevo = false;
  Modificado = false;
  db::Savepoint punto(st.transaction());
  std::vector<ServidoReferencia> servido;
  {
    db::Query q(st.transaction());
    servido = ServidoGuardado(q);
  }
  DeleteReferenciasYLineas(st);
  AjustarServido(st, servido);
  DeleteVencimientosAnticipo(st);
  DeleteReferenciasVto(st);
  EjecutarAlbaran(st, "DELETE FROM FICHERO_SALIDAALMACEN WHERE TIPO_=:TIPO_ AND SERIE_=:SERIE_ AND NUMERO_=:NUMERO_",
                  *this);
  st.Close();
  st.ClearSql();
  st.AddSql("UPDATE ORDEN_REPARACION SET FINALIZADA='N', FACTURADA='N' WHERE TIPO_ALB_ = :TIPO_ALB_ AND SERIE_ALB_ = "
            ":SERIE_ALB_ AND NUMERO_ALB_ = :NUMERO_ALB_ ");
  st.ParamByName("TIPO_ALB_").SetInteger(Tipo);
  st.ParamByName("SERIE_ALB_").SetInteger(GetSerieCodigo());
  st.ParamByName("NUMERO_ALB_").SetInteger(Numero);
  st.Execute();
  st.Close();
  st.ClearSql();
  st.AddSql("DELETE FROM SALIDAALMACEN WHERE TIPO_ = :TIPO_ AND SERIE_ = :SERIE_ AND NUMEROSALIDA_ = :NUMEROSALIDA_");
  st.ParamByName("TIPO_").SetInteger(Tipo);
  st.ParamByName("SERIE_").SetInteger(GetSerieCodigo());
  st.ParamByName("NUMEROSALIDA_").SetInteger(Numero);
  st.Execute();
  const int filas = st.RowsAffected();
  st.Close();
  punto.Release();
  return filas;
}

int TAlbaranVenta::UpdateNumeracion(db::Statement& st, int serieAnterior, int numeroAnterior) {
  Nuevo = false;
  Modificado = false;
  int filas = 0;
  try {
    const int serie = GetSerieCodigo();
    if (serie == serieAnterior && Numero == numeroAnterior) return 0;
    {
      db::Query q(st.transaction());
      q.AddSql("SELECT NUMEROSALIDA_ FROM SALIDAALMACEN WHERE TIPO_=:TIPO_ AND SERIE_=:SERIE_ AND "
               "NUMEROSALIDA_=:NUMEROSALIDA_");
      q.ParamByName("TIPO_").SetInteger(Tipo);
      q.ParamByName("SERIE_").SetInteger(serie);
      q.ParamByName("NUMEROSALIDA_").SetInteger(Numero);
      q.Open();
      const bool ocupado = q.RecordCount() > 0;
      q.Close();
      if (ocupado) throw std::runtime_error("El número " + std::to_string(Numero) + " de la serie " +
                                            std::to_string(serie) + " ya existe");
    }
    // Every row keyed by the document moves with it, or none does.
    db::Savepoint punto(st.transaction());
    struct Movimiento {
      const char* tabla;
      const char* tipo;
      const char* serie;
      const char* numero;
      const char* extra;
    };
    const Movimiento movimientos[] = {
        {"SALIDAALMACEN", "TIPO_", "SERIE_", "NUMEROSALIDA_", ""},
        {"LINEASALIDA", "TIPO_", "SERIE_", "NUMERO_", ""},
        {"VAL_PROP_LIN_SAL", "TIPO_", "SERIE_", "NUMERO_", ""},
        {"INTST_DECLARACION", "TIPO_", "SERIE_", "NUMERO_", " AND ES='S'"},
        {"FACE_AMP_LIN_FAC", "TIPO_", "SERIE_", "NUMERO_", ""},
        {"REFERENCIASSALIDA", "TIPO_", "SERIE_", "NUMERO_", ""},
        {"REFERENCIASSALIDA", "TIPO_REF", "SERIE_REF", "NUMERO_REF", ""},
        {"REFERENCIASENTRADA", "TIPO_REF", "SERIE_REF", "NUMERO_REF", " AND ES_REF='S'"},
        {"FICHERO_SALIDAALMACEN", "TIPO_", "SERIE_", "NUMERO_", ""},
        {"VTOANTICOBRO", "TIPO_", "SERIE_", "NUMEROSALIDA_", ""},
        {"REFERENCIASVTO", "TIPODOC_", "SERIE_", "NUMERODOC_", " AND ES='S'"},
        {"REFERENCIASVTO", "TIPO_REF", "SERIE_REF", "NUMDOC_REF", " AND ES='S'"},
        {"ORDEN_REPARACION", "TIPO_ALB_", "SERIE_ALB_", "NUMERO_ALB_", ""},
    };
    for (const Movimiento& m : movimientos) {
      st.Close();
      st.ClearSql();
      st.AddSql(std::string("UPDATE ") + m.tabla + " SET ");
      st.AddSql(std::string(m.serie) + "=:NEW_SERIE , " + m.numero + "=:NEW_NUMERO");
      st.AddSql(std::string("WHERE ") + m.numero + "=:OLD_NUMERO AND " + m.serie + "=:OLD_SERIE AND " + m.tipo +
                "=:TIPO_" + m.extra);
      st.ParamByName("NEW_SERIE").SetInteger(serie);
      st.ParamByName("NEW_NUMERO").SetInteger(Numero);
      st.ParamByName("OLD_NUMERO").SetInteger(numeroAnterior);
      st.ParamByName("OLD_SERIE").SetInteger(serieAnterior);
      st.ParamByName("TIPO_").SetInteger(Tipo);
      st.Execute();
      if (std::string(m.tabla) == "SALIDAALMACEN") filas = st.RowsAffected();
      st.Close();
    }
    punto.Release();
  } catch (const std::exception& e) {
    Notifier::Current().Message(Notifier::Kind::Error, albaran_venta::kTitulo,
                                std::string("UpdateNumeración - Albarán de Venta: \n\n") + e.what());
    return 0;
  }
  return filas;
}

namespace {

// The distinct source documents of the note of one kind, appended to `lista`; the rows read.
int CargarOrigenesAlbaran(const TAlbaranVenta& a, db::Statement& st, TListaDocumentosSalida& lista, int tipo) {
  st.Close();
  st.ClearSql();
  st.AddSql("SELECT DISTINCT TIPO_REF, SERIE_REF, NUMERO_REF ");
  st.AddSql("FROM REFERENCIASSALIDA ");
  st.AddSql("WHERE NUMERO_=:NUMERO_ AND SERIE_=:SERIE_ AND TIPO_=:TIPO_");
  st.ParamByName("NUMERO_").SetInteger(a.GetNumero());
  st.ParamByName("SERIE_").SetInteger(a.GetSerieCodigo());
  st.ParamByName("TIPO_").SetInteger(a.GetTipo());
  st.Execute();
  const int filas = st.RecordCount();
  for (st.First(); !st.Eof(); st.Next()) {
    if (st.FieldByName("TIPO_REF").AsInteger() != tipo) continue;
    auto d = CrearDocumentoAlmacen(LadoAlmacen::Salida, tipo, st.FieldByName("SERIE_REF").AsInteger(),
                                   st.FieldByName("NUMERO_REF").AsInteger());
    lista.emplace_back(static_cast<TSalidaAlmacen*>(d.release()));
  }
  st.Close();
  return filas;
}

}  // namespace

int TAlbaranVenta::LoadReferencias(db::Statement& st, TListaDocumentosSalida& lista) {
  try {
    return CargarOrigenesAlbaran(*this, st, lista, tipo_documento::Pedido);
  } catch (const std::exception& e) {
    Notifier::Current().Message(Notifier::Kind::Error, albaran_venta::kTitulo,
                                std::string("Update - Albarán de Venta: \n\n") + e.what());
    return 0;
  }
}

int TAlbaranVenta::LoadPresupuestos(db::Statement& st, TListaDocumentosSalida& lista) {
  try {
    return CargarOrigenesAlbaran(*this, st, lista, tipo_documento::Presupuesto);
  } catch (const std::exception& e) {
    Notifier::Current().Message(Notifier::Kind::Error, albaran_venta::kTitulo,
                                std::string("Presupuestos - Cargar: \n\n") + e.what());
    return 0;
  }
}

int TAlbaranVenta::UpdateServido(db::Statement& st, TListaDocumentosSalida& lista) {
  int filas = 0;
  try {
    db::Query q(st.transaction());
    for (auto& d : lista) {
      if (!d) continue;
      d->Select(q);
      st.Close();
      st.ClearSql();
      st.AddSql("UPDATE SALIDAALMACEN SET ");
      st.AddSql("SERVIDO =:SERVIDO");
      st.AddSql("WHERE NUMEROSALIDA_ =:NUMEROSALIDA_ AND SERIE_ =:SERIE_ AND TIPO_ =:TIPO_");
      st.ParamByName("SERVIDO").SetInteger(d->GetServido());
      st.ParamByName("NUMEROSALIDA_").SetInteger(d->GetNumero());
      st.ParamByName("SERIE_").SetInteger(d->GetSerieCodigo());
      st.ParamByName("TIPO_").SetInteger(tipo_documento::Pedido);
      st.Execute();
      filas = st.RowsAffected();
      st.Close();
    }
  } catch (const std::exception& e) {
    Notifier::Current().Message(Notifier::Kind::Error, albaran_venta::kTitulo,
                                std::string("Update - Albarán de Venta: \n\n") + e.what());
  }
  return filas;
}

std::vector<TAlbaranVenta::ServidoReferencia> TAlbaranVenta::ServidoGuardado(db::Query& q) {
  std::vector<ServidoReferencia> lista;
  if (Tipo != tipo_documento::Albaran) return lista;
  q.Close();
  q.ClearSql();
  q.AddSql("SELECT R.NUM_LIN, R.TIPO_REF, R.SERIE_REF, R.NUMERO_REF, R.NUM_LIN_REF, L.CANTIDAD, L.CANT_SERVIDA");
  q.AddSql("FROM REFERENCIASSALIDA R JOIN LINEASALIDA L ON L.TIPO_=R.TIPO_ AND L.SERIE_=R.SERIE_ AND "
           "L.NUMERO_=R.NUMERO_ AND L.NUM_LIN=R.NUM_LIN");
  q.AddSql("WHERE R.TIPO_=:TIPO_ AND R.SERIE_=:SERIE_ AND R.NUMERO_=:NUMERO_ AND R.TIPO_REF IN (8, 9) AND "
           "R.ES_REF='S'");
  q.AddSql("ORDER BY R.NUM_LIN, R.TIPO_REF, R.SERIE_REF, R.NUMERO_REF, R.NUM_LIN_REF");
  q.ParamByName("TIPO_").SetInteger(Tipo);
  q.ParamByName("SERIE_").SetInteger(GetSerieCodigo());
  q.ParamByName("NUMERO_").SetInteger(Numero);
  q.Open();
  for (q.First(); !q.Eof(); q.Next()) {
    ServidoReferencia r;
    r.numLin = q.Fields(0).AsInteger();
    r.tipoRef = q.Fields(1).AsInteger();
    r.serieRef = q.Fields(2).AsInteger();
    r.numeroRef = q.Fields(3).AsInteger();
    r.numLinRef = q.Fields(4).AsInteger();
    const double cantidad = q.Fields(5).AsDouble(), servida = q.Fields(6).AsDouble();
    r.servido = servida > 0 ? servida : cantidad;
    lista.push_back(r);
  }
  q.Close();
  return lista;
}

void TAlbaranVenta::AjustarServido(db::Statement& st, const std::vector<ServidoReferencia>& antes) {
  if (Tipo != tipo_documento::Albaran) return;
  db::Query q(st.transaction());
  TListaDocumentosSalida pedidos;
  for (const ServidoReferencia& r : antes) {
    q.Close();
    q.ClearSql();
    q.AddSql("SELECT CANTIDAD, CANT_SERVIDA FROM LINEASALIDA WHERE TIPO_=:TIPO_ AND SERIE_=:SERIE_ AND "
             "NUMERO_=:NUMERO_ AND NUM_LIN=:NUM_LIN");
    q.ParamByName("TIPO_").SetInteger(Tipo);
    q.ParamByName("SERIE_").SetInteger(GetSerieCodigo());
    q.ParamByName("NUMERO_").SetInteger(Numero);
    q.ParamByName("NUM_LIN").SetInteger(r.numLin);
    q.Open();
    double ahora = 0;
    if (q.RecordCount() > 0 && r.numLin < static_cast<int>(Lineas.size())) {
      const double cantidad = q.Fields(0).AsDouble(), servida = q.Fields(1).AsDouble();
      ahora = servida > 0 ? servida : cantidad;
    }
    q.Close();
    const double diferencia = ahora - r.servido;
    if (diferencia == 0) continue;
    auto documento = CrearDocumentoAlmacen(LadoAlmacen::Salida, r.tipoRef, r.serieRef, r.numeroRef);
    TLineaAlmacen origen;
    origen.SetPropietario(documento.get());
    origen.SetNumLinArt(r.numLinRef);
    if (origen.LoadLinea(q, false) == 0) continue;
    const double servida = origen.CANT_SERVIDA + diferencia;
    if (servida > origen.CANTIDAD + 1e-9)
      throw std::runtime_error("La cantidad servida supera la cantidad pendiente de la línea " +
                               std::to_string(r.numLinRef + 1) + " del documento de origen");
    origen.CANT_SERVIDA = servida < 0 ? 0 : servida;
    origen.UpdateLinea(st);
    if (r.tipoRef == tipo_documento::Pedido) {
      bool ya = false;
      for (auto& p : pedidos)
        ya = ya || (p->GetSerieCodigo() == r.serieRef && p->GetNumero() == r.numeroRef);
      if (!ya) {
        auto p = CrearDocumentoAlmacen(LadoAlmacen::Salida, r.tipoRef, r.serieRef, r.numeroRef);
        pedidos.emplace_back(static_cast<TSalidaAlmacen*>(p.release()));
      }
    }
  }
  // References of lines that are no longer in the note.
  st.Close();
  st.ClearSql();
  st.AddSql("DELETE FROM REFERENCIASSALIDA ");
  st.AddSql("WHERE (TIPO_=:TIPO_ AND SERIE_=:SERIE_ AND NUMERO_=:NUMERO_ AND NUM_LIN>=:DESDE) ");
  st.AddSql("OR (TIPO_REF=:TIPO_ AND SERIE_REF=:SERIE_ AND NUMERO_REF=:NUMERO_ AND NUM_LIN_REF>=:DESDE)");
  st.ParamByName("TIPO_").SetInteger(Tipo);
  st.ParamByName("SERIE_").SetInteger(GetSerieCodigo());
  st.ParamByName("NUMERO_").SetInteger(Numero);
  st.ParamByName("DESDE").SetInteger(static_cast<int>(Lineas.size()));
  st.Execute();
  st.Close();
  if (!pedidos.empty()) {
    // The orders' served state follows their lines; an error here is the caller's.
    db::Query recarga(st.transaction());
    for (auto& p : pedidos) {
      p->Select(recarga);
      st.Close();
      st.ClearSql();
      st.AddSql("UPDATE SALIDAALMACEN SET SERVIDO =:SERVIDO WHERE NUMEROSALIDA_ =:NUMEROSALIDA_ AND SERIE_ =:SERIE_ "
                "AND TIPO_ =:TIPO_");
      st.ParamByName("SERVIDO").SetInteger(p->GetServido());
      st.ParamByName("NUMEROSALIDA_").SetInteger(p->GetNumero());
      st.ParamByName("SERIE_").SetInteger(p->GetSerieCodigo());
      st.ParamByName("TIPO_").SetInteger(tipo_documento::Pedido);
      st.Execute();
      st.Close();
    }
  }
}

void TAlbaranVenta::CalcDescuentosLinea(TLineaAlmacen& l) {
  const double bruto = l.PRECIO * l.CANTIDAD;
  l.ImporteDto = bruto * l.DTO / 100;
  l.IMPDTO2 = (bruto - l.ImporteDto) * l.DTO2 / 100;
  l.IMPDTO3 = (bruto - l.ImporteDto - l.IMPDTO2) * l.DTO3 / 100;
  l.IMPDTO4 = (bruto - l.ImporteDto - l.IMPDTO2 - l.IMPDTO3) * l.DTO4 / 100;
}

int TAlbaranVenta::ServirLinea(TLineaAlmacen* origen, db::Query& q, double cantidad) {
  if (!origen || !origen->SalidaAlmacen) return 0;
  TSalidaAlmacen& fuente = *origen->SalidaAlmacen;
  db::Statement st(q.transaction());
  q.transaction().EnsureStarted();
  if (origen->SERVIDO == 1) return 0;
  // The source line as stored: what it still has to serve bounds the quantity.
  if (origen->LoadLinea(q, true) == 0) return 0;
  const double pendiente = origen->CANTIDAD - origen->CANT_SERVIDA;
  if (!(cantidad > 0) || cantidad > pendiente + 1e-9) return 0;
  auto* pedido = dynamic_cast<TAlbaranVenta*>(&fuente);
  TPosibleCliente* posible =
      pedido && fuente.GetTipo() == tipo_documento::Pedido ? pedido->GetPosibleCliente() : nullptr;
  if (Lineas.empty()) {
    Nuevo = true;
    Modificado = true;
    Serie->SERIE_ = fuente.GetSerieCodigo();
    Serie->Select(q);
    Fecha = TDateTime::Now();
    Vendedor->Assign(*fuente.Vendedor);
    CodigoVendedor = fuente.CodigoVendedor;
    Cliente->Assign(*fuente.Cliente);
    NOMCLI = Cliente->NOMBRE;
    NumeroTarjeta = Cliente->Tarjeta ? Cliente->Tarjeta->TFIDE_NUMERO_ : std::string();
    Almacen->Assign(*fuente.Almacen);
    PORDTO = fuente.PORDTO;
    PORTES = fuente.PORTES;
    IvaPortes->Assign(*fuente.IvaPortes);
    GetSiguienteNumero(q);
    if (posible && posible->POSIBLECLIENTE_ != 0) {
      const int codigo = posible->Cliente ? posible->Cliente->CLIENTE_ : 0;
      if (codigo != 0) {
        Cliente->AssignPosibleCliente(*posible);
        Cliente->CLIENTE_ = codigo;
      } else {
        TCliente nuevo;
        nuevo.Clear();
        nuevo.AssignPosibleCliente(*posible);
        pedido_cliente_comun::InsertarClienteConCodigoLibre(nuevo, st, q, 1, 999999);
        if (posible->Cliente) posible->Cliente->CLIENTE_ = nuevo.CLIENTE_;
        posible->Update(st);
        Cliente->Assign(nuevo);
        Notifier::Current().Message(Notifier::Kind::Information, albaran_venta::kTitulo,
                                    "El posible cliente " + nuevo.NOMBRE +
                                        "\nha sido traspasado a la tabla clientes \ncon código '" +
                                        std::to_string(nuevo.CLIENTE_) + "'");
      }
    }
    // A note that could not be stored takes no line.
    if (Save(st) == 0) return 0;
  } else {
    const bool mismaSerie = GetSerieCodigo() == fuente.GetSerieCodigo();
    const bool mismoCliente =
        Cliente->CLIENTE_ == fuente.Cliente->CLIENTE_ ||
        (posible && posible->Cliente && posible->Cliente->CLIENTE_ == Cliente->CLIENTE_);
    if (!mismaSerie || !mismoCliente) return 0;
  }
  Modificado = true;
  auto linea = std::make_unique<TLineaAlmacen>();
  linea->Assign(*origen);
  linea->SetPropietario(this);
  linea->ClearReferencias();
  linea->SetNumLinArt(static_cast<int>(Lineas.size()));
  linea->LineaEnlazada = origen;
  origen->LineaEnlazada = linea.get();
  linea->CANTIDAD = cantidad;
  linea->CANT_SERVIDA = cantidad;
  CalcDescuentosLinea(*linea);
  Lineas.push_back(std::move(linea));
  origen->CANT_SERVIDA += cantidad;
  origen->UpdateLinea(st);
  for (auto& l : Lineas) {
    if (!l->LineaEnlazada) continue;
    TLineaAlmacen* otra = l->LineaEnlazada;
    l->InsertReferencia(st, l.get(), otra);
    l->InsertReferencia(st, otra, l.get());
    otra->LineaEnlazada = nullptr;
    l->LineaEnlazada = nullptr;
  }
  return 1;
}

void TAlbaranVenta::AssignLineas(const TAlbaranVenta& o) {
  for (const auto& origen : o.Lineas) {
    auto l = std::make_unique<TLineaAlmacen>();
    l->Assign(*origen);
    l->PEDIDO = 0;
    l->SERVIDO = 0;
    l->SetPropietario(this);
    l->ClearReferencias();
    Lineas.push_back(std::move(l));
  }
  Almacen->Assign(*o.Almacen);
  PORTES = o.PORTES;
  IvaPortes->Assign(*o.IvaPortes);
  ContactoCliente->Assign(*o.ContactoCliente);
  Autorizado->Assign(*o.Autorizado);
  TipoVenta->Assign(*o.TipoVenta);
}
