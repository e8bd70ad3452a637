// The sales delivery note: construction, caption and the header loaders.
#include "stock_documents/albaran_venta.h"

#include <cstdio>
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
#include "stock_documents/nota_almacen.h"
#include "tickets/tipo_venta.h"
#include "tills/serie.h"
#include "tills/vendedor.h"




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
  using nota_almacen::ParteSelect;
  const std::string columnas = nota_almacen::ListaColumnas(
      q.transaction(), {ParteSelect{"SALIDAALMACEN", "S", "", ""}, ParteSelect{"FORMAPAGO", "FP", "", ""},
                        ParteSelect{"FORMAENVIO", "FE", "", ""}, ParteSelect{"SUBCUENTA", "SC", "", ""},
                        ParteSelect{"AUTOMOVIL", "AUT", "", ""}, ParteSelect{"INTST_DECLARACION", "INTST", "", ""},
                        nota_almacen::kDescripcionFormaEnvio});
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
    nota_almacen::CargarFormaEnvio(*FormaEnvio, q);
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
    nota_almacen::LeerImportes(*this, r, "NUMEROFAC_");
    if (db::Field* f = r.FindField("TFIDE_NUMERO_")) NumeroTarjeta = f->IsNull() ? std::string() : f->AsString();
    if (db::Field* f = r.FindField("TFIDE_MOV_PUNTOS")) MovPuntos = f->AsInteger();
    NOMCLI = nota_almacen::Texto(r, "NOMCLI");
    nota_almacen::LeerPortes(*this, r, &b);
    Cobrado = nota_almacen::Marca(r, "COBRADO");
    Serie->SERIE_ = nota_almacen::Entero(r, "SERIE_");
    Serie->Select(b);
    Cliente->CLIENTE_ = nota_almacen::Entero(r, "CLIENTE_");
    Cliente->Select(b);
    CopiarContactoAlbaran(*Cliente, nota_almacen::Entero(r, "NUMEROCONT_"), *ContactoCliente);
    CopiarContactoAlbaran(*Cliente, nota_almacen::Entero(r, "AUTORIZADO_"), *Autorizado);
    // The customer's data as stored on the note stand for the customer's current data.
    Cliente->NIF = nota_almacen::Texto(r, "NIFcli");
    Cliente->NOMBRE = nota_almacen::Texto(r, "nomcli");
    Cliente->NOMCOMERCIAL = nota_almacen::Texto(r, "nomcomercialcli");
    Cliente->DIRECCION = nota_almacen::Texto(r, "direccioncli");
    Cliente->CPOSTAL = nota_almacen::Texto(r, "cpostalcli");
    Cliente->POBLACION = nota_almacen::Texto(r, "poblacioncli");
    Cliente->ProvinciaTexto = nota_almacen::Texto(r, "provinciacli");
    Almacen->ALMACEN_ = nota_almacen::Texto(r, "ALMACEN_");
    Almacen->Select(b);
    CodigoVendedor = nota_almacen::Texto(r, "VENDEDOR_");
    Vendedor->SetVendedor(CodigoVendedor);
    Vendedor->Select(b);
    FormaPago->LoadFromDataSet(r);
    nota_almacen::CargarFormaEnvio(*FormaEnvio, r);
    TRANSPORTISTA = nota_almacen::Texto(r, "TRANSPORTISTA");
    CONDUCTOR = nota_almacen::Texto(r, "CONDUCTOR");
    MATRICULA = nota_almacen::Texto(r, "MATRICULA");
    Repartidor->SetVendedor(nota_almacen::Texto(r, "REPARTIDOR"));
    Repartidor->Nombre = nota_almacen::Texto(r, "NOMREPARTIDOR");
    OBSERVACIONES = nota_almacen::Texto(r, "OBSERVACIONES");
    nota_almacen::LeerTasas(*this, r);
    if (Tipo == tipo_documento::Albaran) {
      ANTICIPO = nota_almacen::Doble(r, "ANTICIPO");
      ANTICIPOTOTAL = nota_almacen::Doble(r, "ANTICIPOTOTAL");
      LoadAnticipos(b);
    }
    FINALIZADO = nota_almacen::Marca(r, "FINALIZADO");
    IdTerminal = nota_almacen::Texto(r, "ID_TERMINAL");
    try {
      Cliente->INTST_CONDICIONES_ = nota_almacen::Texto(r, "CONDICIONES_");
      Cliente->INTST_NATURALEZA_ = nota_almacen::Entero(r, "NATURALEZA_");
      Cliente->INTST_TRANSPORTE_ = nota_almacen::Entero(r, "TRANSPORTE_");
      Cliente->INTST_PUERTO_ = nota_almacen::Entero(r, "PUERTO_");
      Cliente->INTST_REG_ = nota_almacen::Entero(r, "REG_");
      Subcuenta->LoadFromDataSet(r);
    } catch (const std::exception&) {
      // A row without the delivery conditions keeps the customer's own.
    }
    LoadFirma(r, "SA_FIRMA", "SA_FECHAFIRMA");
    EnviadoEmail = nota_almacen::Marca(r, "ENVIADO_EMAIL");
    Sincronizado = nota_almacen::Marca(r, "SINCRONIZADO");
  } catch (const std::exception& e) {
    if (Tipo == tipo_documento::Albaran || Tipo == tipo_documento::Pedido)
      Notifier::Current().Message(Notifier::Kind::Error, nota_almacen::kTitulo,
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
    nota_almacen::LeerImportes(*this, r, "NUMEROFAC_");
    NOMCLI = nota_almacen::Texto(r, "NOMCLI");
    nota_almacen::LeerPortes(*this, r, nullptr);
    Cobrado = nota_almacen::Marca(r, "COBRADO");
    Servido = nota_almacen::Entero(r, "SERVIDO");
    Pedido = nota_almacen::Entero(r, "PEDIDO");
    Serie->SERIE_ = nota_almacen::Entero(r, "SERIE_");
    Cliente->CLIENTE_ = nota_almacen::Entero(r, "CLIENTE_");
    Almacen->ALMACEN_ = nota_almacen::Texto(r, "ALMACEN_");
    CodigoVendedor = nota_almacen::Texto(r, "VENDEDOR_");
    Vendedor->SetVendedor(CodigoVendedor);
    DireccionEnvio->LoadFromDataSet(r);
    OBSERVACIONES = nota_almacen::Texto(r, "OBSERVACIONES");
    PORRETENCION = nota_almacen::Doble(r, "PORRETENCION");
    nota_almacen::LeerTasas(*this, r);
    EnviadoEmail = nota_almacen::Marca(r, "ENVIADO_EMAIL");
  }
  q.Close();
  Nuevo = false;
  Modificado = false;
  return filas;
}
