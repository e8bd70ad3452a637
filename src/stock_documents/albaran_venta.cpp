// The sales delivery note: construction, caption and the header loaders.
#include "stock_documents/albaran_venta.h"

#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>

#include "catalogue/iva.h"
#include "customers/cliente.h"
#include "customers/contacto.h"
#include "customers/direccion_envio.h"
#include "customers/subcuenta.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/notifier.h"
#include "portfolio/forma_pago.h"
#include "sales/forma_envio.h"
#include "stock/almacen.h"
#include "stock_documents/albaran_venta_comun.h"
#include "tickets/tipo_venta.h"
#include "tills/serie.h"
#include "tills/vendedor.h"


namespace albaran_venta {

std::string ListaColumnas(db::Transaction& transaction, const std::vector<ParteSelect>& partes) {
  std::map<std::string, std::vector<std::string>> columnas;
  std::set<std::string> tablas;
  for (const auto& p : partes)
    if (!p.tabla.empty()) tablas.insert(p.tabla);
  if (!tablas.empty()) {
    db::Query meta(transaction);
    std::string lista;
    for (size_t i = 0; i < tablas.size(); ++i) lista += (i ? ", :T" : ":T") + std::to_string(i);
    meta.AddSql("SELECT TRIM(RDB$RELATION_NAME), TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS");
    meta.AddSql("WHERE RDB$RELATION_NAME IN (" + lista + ")");
    meta.AddSql("ORDER BY RDB$RELATION_NAME, RDB$FIELD_POSITION");
    int i = 0;
    for (const auto& t : tablas) meta.ParamByName("T" + std::to_string(i++)).SetString(t);
    meta.Open();
    for (meta.First(); !meta.Eof(); meta.Next())
      columnas[meta.Fields(0).AsString()].push_back(meta.Fields(1).AsString());
    meta.Close();
  }
  std::set<std::string> dados;
  std::string lista;
  auto anadir = [&](const std::string& nombre, const std::string& texto) {
    if (!dados.insert(nombre).second) return;
    if (!lista.empty()) lista += ", ";
    lista += texto;
  };
  for (const auto& p : partes) {
    if (p.tabla.empty()) {
      anadir(p.nombre, p.expresion);
      continue;
    }
    for (const auto& c : columnas[p.tabla]) anadir(c, p.alias + "." + c);
  }
  return lista;
}

}  // namespace albaran_venta

TAlbaranVenta::TAlbaranVenta()
    : DireccionEnvio(std::make_unique<TDireccionEnvio>()),
      FormaEnvio(std::make_unique<TFormaEnvio>()),
      Subcuenta(std::make_unique<TSubcuenta>()),
      TipoVenta(std::make_unique<TTipoVenta>()),
      Repartidor(std::make_unique<TVendedor>()),
      ContactoCliente(std::make_unique<TContactoCliente>()),
      Autorizado(std::make_unique<TContactoCliente>()) {
  NombreDisplay = "Albarán Venta";
  CodigoEntidad = "ALBV";
  NombreClase = "TAlbaranVenta";
  Tipo = tipo_documento::Albaran;
  DireccionEnvio->Cliente = Cliente.get();
}

TAlbaranVenta::~TAlbaranVenta() = default;

std::string TAlbaranVenta::GetDescripcion() {
  char texto[96];
  std::snprintf(texto, sizeof texto, "Albarán de Venta : %04d/%07d", GetSerieCodigo(), Numero);
  return texto;
}

std::string TAlbaranVenta::PrefijoError(const std::string& operacion) const {
  switch (Tipo) {
    case tipo_documento::Albaran: return operacion + " - Albarán de Venta: \n\n";
    case tipo_documento::Pedido: return operacion + " - Pedido de Venta: \n\n";
    case tipo_documento::Presupuesto:
      return operacion + (operacion == "Update" ? " - Presupuesto: \n\n" : " - Presupuesto de Venta: \n\n");
    default: return {};
  }
}

int TAlbaranVenta::Select(db::Query& q) {
  q.Close();
  q.ClearSql();
    using albaran_venta::ParteSelect;
  const std::string columnas = albaran_venta::ListaColumnas(
      q.transaction(), {ParteSelect{"SALIDAALMACEN", "S", "", ""}, ParteSelect{"FORMAPAGO", "FP", "", ""},
                        ParteSelect{"FORMAENVIO", "FE", "", ""}, ParteSelect{"SUBCUENTA", "SC", "", ""},
                        ParteSelect{"AUTOMOVIL", "AUT", "", ""}, ParteSelect{"INTST_DECLARACION", "INTST", "", ""}});
  q.AddSql("SELECT " + columnas + " FROM SALIDAALMACEN S ");
  q.AddSql("LEFT OUTER JOIN FORMAPAGO FP ON S.FORMAPAGO_=FP.FORMAPAGO_ ");
  q.AddSql("LEFT OUTER JOIN FORMAENVIO FE ON S.FORMAENVIO_=FE.FORMAENVIO_ ");
  q.AddSql("LEFT OUTER JOIN SUBCUENTA SC ON S.CLIENTE_=SC.CLIENTE_ AND S.SUBCUENTA=SC.NUMERO ");
  q.AddSql("LEFT OUTER JOIN AUTOMOVIL AUT ON SC.CLIENTE_=AUT.CLIENTE_ AND SC.NUMERO = AUT.NUMERO ");
  q.AddSql("LEFT OUTER JOIN INTST_DECLARACION INTST ON INTST.ES='S' AND S.TIPO_=INTST.TIPO_ AND "
           "S.SERIE_=INTST.SERIE_ AND S.NUMEROSALIDA_=INTST.NUMERO_ AND INTST.NUM_LIN=0");
  q.AddSql("WHERE S.NUMEROSALIDA_=:NUMEROSALIDA_ AND S.SERIE_=:SERIE_ AND S.TIPO_=:TIPO_");
  q.ParamByName("NUMEROSALIDA_").SetInteger(Numero);
  q.ParamByName("SERIE_").SetInteger(GetSerieCodigo());
  q.ParamByName("TIPO_").SetInteger(Tipo);
  if (!q.Prepared()) q.Prepare();
  q.Open();
  const int filas = q.RecordCount();
  if (filas > 0) {
    q.First();
    DireccionEnvio->LoadFromDataSet(q);
    FormaEnvio->LoadFromDataSet(q);
    TipoVenta->LoadFromDataSet(q);
    SetDatos(q);
    Subcuenta->Cliente->CLIENTE_ = Cliente->CLIENTE_;
    Subcuenta->Select(q);
  }
  LoadLineas(q);
  q.Close();
  Nuevo = false;
  Modificado = false;
  return filas;
}

namespace {

// The contact of the customer's list with that number, copied into `destino` (cleared when none).
void CopiarContactoAlbaran(const TCliente& cliente, int numero, TContactoCliente& destino) {
  for (const auto& c : cliente.Contactos) {
    if (c && c->NUMEROCONT_ == numero) {
      destino.Assign(*c);
      return;
    }
  }
  destino.Assign(TContactoCliente());
}

}  // namespace

int TAlbaranVenta::SetDatos(db::DataSet& r) {
  auto* consulta = dynamic_cast<db::SqlCommand*>(&r);
  std::unique_ptr<db::Query> busqueda;
  try {
    if (!consulta) throw std::runtime_error("SetDatos: the row has no database behind it");
    busqueda = std::make_unique<db::Query>(consulta->transaction());
    db::Query& b = *busqueda;
    Tipo = albaran_venta::Entero(r, "TIPO_");
    Numero = albaran_venta::Entero(r, "NUMEROSALIDA_");
    BASE1 = albaran_venta::Doble(r, "BASE1");
    BASE2 = albaran_venta::Doble(r, "BASE2");
    BASE3 = albaran_venta::Doble(r, "BASE3");
    BASEEXENTA = albaran_venta::Doble(r, "BASEEXENTA");
    TOTALIVA = albaran_venta::Doble(r, "TOTALIVA");
    TOTALRECARGO = albaran_venta::Doble(r, "TOTALRECARGO");
    TOTALBASE = albaran_venta::Doble(r, "TOTALBASE");
    Facturado = albaran_venta::Marca(r, "FACTURADO");
    if (db::Field* f = r.FindField("TFIDE_NUMERO_")) NumeroTarjeta = f->IsNull() ? std::string() : f->AsString();
    if (db::Field* f = r.FindField("TFIDE_MOV_PUNTOS")) MovPuntos = f->AsInteger();
    if (Facturado) {
      if (Factura) {
        SERIEFAC_ = Factura->Serie;
        NumeroFactura = Factura->Numero;
        FECHAFAC = Factura->Fecha;
      } else {
        SERIEFAC_ = albaran_venta::Entero(r, "SERIEFAC_");
        NumeroFactura = albaran_venta::Entero(r, "NUMEROFAC_");
        FECHAFAC = r.FieldByName("FECHAFAC").AsDateTime();
      }
    }
    Fecha = r.FieldByName("FECHA").AsDateTime();
    IMPORTEDTO = albaran_venta::Doble(r, "IMPORTEDTO");
    ImporteRecFinanciero = albaran_venta::Doble(r, "IMPORTERECFINANCIERO");
    IVA1 = albaran_venta::Doble(r, "IVA1");
    IVA2 = albaran_venta::Doble(r, "IVA2");
    IVA3 = albaran_venta::Doble(r, "IVA3");
    ImporteTotal = albaran_venta::Doble(r, "TOTAL");
    NOMCLI = albaran_venta::Texto(r, "NOMCLI");
    NUMBULTOS = albaran_venta::Entero(r, "NUMBULTOS");
    NumLineas = albaran_venta::Entero(r, "NUMLINEAS");
    PORDTO = albaran_venta::Doble(r, "PORDTO");
    PorRecFinanciero = albaran_venta::Doble(r, "PORRECFINANCIERO");
    IvaPortes->IVA_ = albaran_venta::Entero(r, "CODIVAPORTES");
    if (IvaPortes->IVA_ > 0) IvaPortes->Select(b);
    PORTES = albaran_venta::Doble(r, "PORTES");
    IVAPORTES = albaran_venta::Doble(r, "IVAPORTES");
    RECPORTES = albaran_venta::Doble(r, "RECPORTES");
    RECARGO1 = albaran_venta::Doble(r, "RECARGO1");
    RECARGO2 = albaran_venta::Doble(r, "RECARGO2");
    RECARGO3 = albaran_venta::Doble(r, "RECARGO3");
    REFERENCIA = albaran_venta::Texto(r, "REFERENCIA");
    SUBTOTAL = albaran_venta::Doble(r, "SUBTOTAL");
    Stock = albaran_venta::Marca(r, "STOCK");
    Cobrado = albaran_venta::Marca(r, "COBRADO");
    Serie->SERIE_ = albaran_venta::Entero(r, "SERIE_");
    Serie->Select(b);
    Cliente->CLIENTE_ = albaran_venta::Entero(r, "CLIENTE_");
    Cliente->Select(b);
    CopiarContactoAlbaran(*Cliente, albaran_venta::Entero(r, "NUMEROCONT_"), *ContactoCliente);
    CopiarContactoAlbaran(*Cliente, albaran_venta::Entero(r, "AUTORIZADO_"), *Autorizado);
    // The customer's data as stored on the note stand for the customer's current data.
    Cliente->NIF = albaran_venta::Texto(r, "NIFcli");
    Cliente->NOMBRE = albaran_venta::Texto(r, "nomcli");
    Cliente->NOMCOMERCIAL = albaran_venta::Texto(r, "nomcomercialcli");
    Cliente->DIRECCION = albaran_venta::Texto(r, "direccioncli");
    Cliente->CPOSTAL = albaran_venta::Texto(r, "cpostalcli");
    Cliente->POBLACION = albaran_venta::Texto(r, "poblacioncli");
    Cliente->ProvinciaTexto = albaran_venta::Texto(r, "provinciacli");
    Almacen->ALMACEN_ = albaran_venta::Texto(r, "ALMACEN_");
    Almacen->Select(b);
    CodigoVendedor = albaran_venta::Texto(r, "VENDEDOR_");
    Vendedor->SetVendedor(CodigoVendedor);
    Vendedor->Select(b);
    FormaPago->LoadFromDataSet(r);
    FormaEnvio->LoadFromDataSet(r);
    TRANSPORTISTA = albaran_venta::Texto(r, "TRANSPORTISTA");
    CONDUCTOR = albaran_venta::Texto(r, "CONDUCTOR");
    MATRICULA = albaran_venta::Texto(r, "MATRICULA");
    Repartidor->SetVendedor(albaran_venta::Texto(r, "REPARTIDOR"));
    Repartidor->Nombre = albaran_venta::Texto(r, "NOMREPARTIDOR");
    OBSERVACIONES = albaran_venta::Texto(r, "OBSERVACIONES");
    IMPRETENCION = albaran_venta::Doble(r, "IMPRETENCION");
    TOTALTASAS = albaran_venta::Doble(r, "TOTALTASAS");
    TOTALIVA_TASAS = albaran_venta::Doble(r, "TOTALIVA_TASAS");
    TOTALRECARGO_TASAS = albaran_venta::Doble(r, "TOTALRECARGO_TASAS");
    if (Tipo == tipo_documento::Albaran) {
      ANTICIPO = albaran_venta::Doble(r, "ANTICIPO");
      ANTICIPOTOTAL = albaran_venta::Doble(r, "ANTICIPOTOTAL");
      LoadAnticipos(b);
    }
    FINALIZADO = albaran_venta::Marca(r, "FINALIZADO");
    IdTerminal = albaran_venta::Texto(r, "ID_TERMINAL");
    try {
      Cliente->INTST_CONDICIONES_ = albaran_venta::Texto(r, "CONDICIONES_");
      Cliente->INTST_NATURALEZA_ = albaran_venta::Entero(r, "NATURALEZA_");
      Cliente->INTST_TRANSPORTE_ = albaran_venta::Entero(r, "TRANSPORTE_");
      Cliente->INTST_PUERTO_ = albaran_venta::Entero(r, "PUERTO_");
      Cliente->INTST_REG_ = albaran_venta::Entero(r, "REG_");
      Subcuenta->LoadFromDataSet(r);
    } catch (const std::exception&) {
      // A row without the delivery conditions keeps the customer's own.
    }
    LoadFirma(r, "SA_FIRMA", "SA_FECHAFIRMA");
    EnviadoEmail = albaran_venta::Marca(r, "ENVIADO_EMAIL");
    Sincronizado = albaran_venta::Marca(r, "SINCRONIZADO");
  } catch (const std::exception& e) {
    if (Tipo == tipo_documento::Albaran || Tipo == tipo_documento::Pedido)
      Notifier::Current().Message(Notifier::Kind::Error, albaran_venta::kTitulo,
                                  PrefijoError("SetDatos") + e.what());
  }
  return 0;
}

int TAlbaranVenta::LoadByKey(db::Query& q) {
  q.Close();
  q.ClearSql();
  q.AddSql("SELECT * FROM salidaalmacen WHERE numerosalida_ = :NUMEROSALIDA_ AND SERIE_ = :SERIE_ AND TIPO_ = :TIPO_");
  q.ParamByName("NUMEROSALIDA_").SetInteger(Numero);
  q.ParamByName("SERIE_").SetInteger(GetSerieCodigo());
  q.ParamByName("TIPO_").SetInteger(Tipo);
  if (!q.Prepared()) q.Prepare();
  q.Open();
  const int filas = q.RecordCount();
  if (filas > 0) {
    q.First();
    db::DataSet& r = q;
    Tipo = albaran_venta::Entero(r, "TIPO_");
    Numero = albaran_venta::Entero(r, "NUMEROSALIDA_");
    BASE1 = albaran_venta::Doble(r, "BASE1");
    BASE2 = albaran_venta::Doble(r, "BASE2");
    BASE3 = albaran_venta::Doble(r, "BASE3");
    BASEEXENTA = albaran_venta::Doble(r, "BASEEXENTA");
    TOTALIVA = albaran_venta::Doble(r, "TOTALIVA");
    TOTALRECARGO = albaran_venta::Doble(r, "TOTALRECARGO");
    TOTALBASE = albaran_venta::Doble(r, "TOTALBASE");
    Facturado = albaran_venta::Marca(r, "FACTURADO");
    if (Facturado) {
      if (Factura) {
        SERIEFAC_ = Factura->Serie;
        NumeroFactura = Factura->Numero;
        FECHAFAC = Factura->Fecha;
      } else {
        SERIEFAC_ = albaran_venta::Entero(r, "SERIEFAC_");
        NumeroFactura = albaran_venta::Entero(r, "NUMEROFAC_");
        FECHAFAC = r.FieldByName("FECHAFAC").AsDateTime();
      }
    }
    Fecha = r.FieldByName("FECHA").AsDateTime();
    IMPORTEDTO = albaran_venta::Doble(r, "IMPORTEDTO");
    ImporteRecFinanciero = albaran_venta::Doble(r, "IMPORTERECFINANCIERO");
    IVA1 = albaran_venta::Doble(r, "IVA1");
    IVA2 = albaran_venta::Doble(r, "IVA2");
    IVA3 = albaran_venta::Doble(r, "IVA3");
    ImporteTotal = albaran_venta::Doble(r, "TOTAL");
    NOMCLI = albaran_venta::Texto(r, "NOMCLI");
    NUMBULTOS = albaran_venta::Entero(r, "NUMBULTOS");
    NumLineas = albaran_venta::Entero(r, "NUMLINEAS");
    PORDTO = albaran_venta::Doble(r, "PORDTO");
    PorRecFinanciero = albaran_venta::Doble(r, "PORRECFINANCIERO");
    IvaPortes->IVA_ = albaran_venta::Entero(r, "CODIVAPORTES");
    PORTES = albaran_venta::Doble(r, "PORTES");
    IVAPORTES = albaran_venta::Doble(r, "IVAPORTES");
    RECPORTES = albaran_venta::Doble(r, "RECPORTES");
    RECARGO1 = albaran_venta::Doble(r, "RECARGO1");
    RECARGO2 = albaran_venta::Doble(r, "RECARGO2");
    RECARGO3 = albaran_venta::Doble(r, "RECARGO3");
    REFERENCIA = albaran_venta::Texto(r, "REFERENCIA");
    SUBTOTAL = albaran_venta::Doble(r, "SUBTOTAL");
    Stock = albaran_venta::Marca(r, "STOCK");
    Cobrado = albaran_venta::Marca(r, "COBRADO");
    Servido = albaran_venta::Entero(r, "SERVIDO");
    Pedido = albaran_venta::Entero(r, "PEDIDO");
    Serie->SERIE_ = albaran_venta::Entero(r, "SERIE_");
    Cliente->CLIENTE_ = albaran_venta::Entero(r, "CLIENTE_");
    Almacen->ALMACEN_ = albaran_venta::Texto(r, "ALMACEN_");
    CodigoVendedor = albaran_venta::Texto(r, "VENDEDOR_");
    Vendedor->SetVendedor(CodigoVendedor);
    DireccionEnvio->LoadFromDataSet(r);
    OBSERVACIONES = albaran_venta::Texto(r, "OBSERVACIONES");
    PORRETENCION = albaran_venta::Doble(r, "PORRETENCION");
    IMPRETENCION = albaran_venta::Doble(r, "IMPRETENCION");
    TOTALTASAS = albaran_venta::Doble(r, "TOTALTASAS");
    TOTALIVA_TASAS = albaran_venta::Doble(r, "TOTALIVA_TASAS");
    TOTALRECARGO_TASAS = albaran_venta::Doble(r, "TOTALRECARGO_TASAS");
    EnviadoEmail = albaran_venta::Marca(r, "ENVIADO_EMAIL");
  }
  q.Close();
  Nuevo = false;
  Modificado = false;
  return filas;
}
