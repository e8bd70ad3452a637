// The purchase delivery note: construction, caption and the header loaders.
#include "stock_documents/albaran_compra.h"

#include <cstdio>
#include <stdexcept>

#include "catalogue/iva.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/notifier.h"
#include "portfolio/forma_pago.h"
#include "purchasing/proveedor.h"
#include "sales/forma_envio.h"
#include "stock/almacen.h"
#include "stock_documents/nota_almacen.h"
#include "tills/serie.h"
#include "tills/vendedor.h"

TAlbaranCompra::TAlbaranCompra() : FormaEnvio(std::make_unique<TFormaEnvio>()) {
  NombreDisplay = "Albarán Compra";
  CodigoEntidad = "ALBC";
  NombreClase = "TAlbaranCompra";
  Tipo = tipo_documento::Albaran;
}

TAlbaranCompra::~TAlbaranCompra() = default;

std::string TAlbaranCompra::GetDescripcion() {
  char texto[96];
  std::snprintf(texto, sizeof texto, "Albarán de Compra : %04d/%07d", GetSerieCodigo(), Numero);
  return texto;
}

std::string TAlbaranCompra::PrefijoError(const std::string& operacion) const {
  switch (Tipo) {
    case tipo_documento::Albaran: return operacion + " - Albarán de Compra: \n\n";
    case tipo_documento::Pedido: return operacion + " - Pedido de Compra: \n\n";
    case tipo_documento::Presupuesto:
      return operacion == "SetDatos" ? std::string() : operacion + " - Presupuesto de Compra: \n\n";
    default: return {};
  }
}

int TAlbaranCompra::Select(db::Query& q) {
  using nota_almacen::ParteSelect;
  const std::string columnas = nota_almacen::ListaColumnas(
      q.transaction(), {ParteSelect{"ENTRADAALMACEN", "E", "", ""}, ParteSelect{"FORMAPAGO", "FP", "", ""},
                        ParteSelect{"FORMAENVIO", "FE", "", ""}, ParteSelect{"INTST_DECLARACION", "INTST", "", ""},
                        nota_almacen::kDescripcionFormaEnvio});
  q.Close();
  q.ClearSql();
  q.AddSql("SELECT " + columnas + " FROM entradaalmacen e LEFT OUTER JOIN formapago fp ON e.formapago_=fp.formapago_ ");
  q.AddSql("LEFT OUTER JOIN FORMAENVIO FE ON e.FORMAENVIO_=FE.FORMAENVIO_ ");
  q.AddSql("LEFT OUTER JOIN INTST_DECLARACION INTST ON INTST.ES='E' AND e.TIPO_=INTST.TIPO_ AND "
           "e.SERIE_=INTST.SERIE_ AND e.NUMEROENTRADA_=INTST.NUMERO_ AND INTST.NUM_LIN=0");
  q.AddSql("WHERE e.numeroentrada_ = :NUMEROENTRADA_ AND e.SERIE_ = :SERIE_ AND e.TIPO_ = :TIPO_");
  q.ParamByName("NUMEROENTRADA_").SetInteger(Numero);
  q.ParamByName("SERIE_").SetInteger(GetSerieCodigo());
  q.ParamByName("TIPO_").SetInteger(Tipo);
  if (!q.Prepared()) q.Prepare();
  q.Open();
  const int filas = q.RecordCount();
  if (filas > 0) {
    q.First();
    SetDatos(q);
  }
  LoadLineas(q);
  q.Close();
  Nuevo = false;
  Modificado = false;
  return filas;
}

int TAlbaranCompra::SetDatos(db::DataSet& r) {
  auto* consulta = dynamic_cast<db::SqlCommand*>(&r);
  try {
    if (!consulta) throw std::runtime_error("SetDatos: the row has no database behind it");
    db::Query b(consulta->transaction());
    nota_almacen::LeerImportes(*this, r, "FACTURA_");
    NOMPROVEEDOR = nota_almacen::Texto(r, "NOMPROVEEDOR");
    nota_almacen::LeerPortes(*this, r, &b);
    Cobrado = nota_almacen::Marca(r, "PAGADO");
    Serie->SERIE_ = nota_almacen::Entero(r, "SERIE_");
    Serie->Select(b);
    Proveedor->SetCodigo(nota_almacen::Texto(r, "PROVEEDOR_"));
    Proveedor->Select(b);
    Almacen->ALMACEN_ = nota_almacen::Texto(r, "ALMACEN_");
    Almacen->Select(b);
    CodigoVendedor = nota_almacen::Texto(r, "VENDEDOR_");
    Vendedor->SetVendedor(CodigoVendedor);
    Vendedor->Select(b);
    FormaPago->LoadFromDataSet(r);
    OBSERVACIONES = nota_almacen::Texto(r, "OBSERVACIONES");
    nota_almacen::LeerTasas(*this, r);
    PORIMPESPECIAL = nota_almacen::Doble(r, "PORIMPESPECIAL");
    TOTALIMPESPECIAL = nota_almacen::Doble(r, "TOTALIMPESPECIAL");
    IvaImpEspecial->IVA_ = nota_almacen::Entero(r, "PORIVAIMPESPECIAL");
    if (IvaImpEspecial->IVA_ > 0) IvaImpEspecial->Select(b);
    IMPIVAIMPESPECIAL = nota_almacen::Doble(r, "IMPIVAIMPESPECIAL");
    RECIMPESPECIAL = nota_almacen::Doble(r, "RECIMPESPECIAL");
    if (Tipo == tipo_documento::Albaran) {
      ANTICIPO = nota_almacen::Doble(r, "ANTICIPO");
      ANTICIPOTOTAL = nota_almacen::Doble(r, "ANTICIPOTOTAL");
      LoadAnticipos(b);
    }
    FINALIZADO = nota_almacen::Marca(r, "FINALIZADO");
    Proveedor->SetIntstCondiciones(nota_almacen::Texto(r, "CONDICIONES_"));
    Proveedor->SetIntstNaturaleza(nota_almacen::Entero(r, "NATURALEZA_"));
    Proveedor->SetIntstTransporte(nota_almacen::Entero(r, "TRANSPORTE_"));
    Proveedor->SetIntstPuerto(nota_almacen::Entero(r, "PUERTO_"));
    Proveedor->SetIntstReg(nota_almacen::Entero(r, "REG_"));
    LoadFirma(r, "EA_FIRMA", "EA_FECHAFIRMA");
    nota_almacen::CargarFormaEnvio(*FormaEnvio, r);
  } catch (const std::exception& e) {
    if (Tipo == tipo_documento::Albaran || Tipo == tipo_documento::Pedido)
      Notifier::Current().Message(Notifier::Kind::Error, nota_almacen::kTitulo, PrefijoError("SetDatos") + e.what());
  }
  return 0;
}

int TAlbaranCompra::LoadByKey(db::Query& q) {
  q.Close();
  q.ClearSql();
  q.AddSql("SELECT * FROM entradaalmacen WHERE numeroentrada_ = :NUMEROENTRADA_ AND SERIE_ = :SERIE_ AND TIPO_ = :TIPO_");
  q.ParamByName("NUMEROENTRADA_").SetInteger(Numero);
  q.ParamByName("SERIE_").SetInteger(GetSerieCodigo());
  q.ParamByName("TIPO_").SetInteger(Tipo);
  if (!q.Prepared()) q.Prepare();
  q.Open();
  const int filas = q.RecordCount();
  if (filas > 0) {
    q.First();
    db::DataSet& r = q;
    nota_almacen::LeerImportes(*this, r, "FACTURA_");
    NOMPROVEEDOR = nota_almacen::Texto(r, "NOMPROVEEDOR");
    nota_almacen::LeerPortes(*this, r, nullptr);
    Cobrado = nota_almacen::Marca(r, "PAGADO");
    Servido = nota_almacen::Entero(r, "SERVIDO");
    Pedido = nota_almacen::Entero(r, "PEDIDO");
    Serie->SERIE_ = nota_almacen::Entero(r, "SERIE_");
    Proveedor->SetCodigo(nota_almacen::Texto(r, "PROVEEDOR_"));
    Almacen->ALMACEN_ = nota_almacen::Texto(r, "ALMACEN_");
    CodigoVendedor = nota_almacen::Texto(r, "VENDEDOR_");
    Vendedor->SetVendedor(CodigoVendedor);
    OBSERVACIONES = nota_almacen::Texto(r, "OBSERVACIONES");
    PORRETENCION = nota_almacen::Doble(r, "PORRETENCION");
    nota_almacen::LeerTasas(*this, r);
    IvaImpEspecial->IVA_ = nota_almacen::Entero(r, "PORIVAIMPESPECIAL");
    IMPIVAIMPESPECIAL = nota_almacen::Doble(r, "IMPIVAIMPESPECIAL");
    RECIMPESPECIAL = nota_almacen::Doble(r, "RECIMPESPECIAL");
    PORIMPESPECIAL = nota_almacen::Doble(r, "PORIMPESPECIAL");
    TOTALIMPESPECIAL = nota_almacen::Doble(r, "TOTALIMPESPECIAL");
  }
  q.Close();
  Nuevo = false;
  Modificado = false;
  return filas;
}

bool TAlbaranCompra::Exists(db::Query& q) { return nota_almacen::Existe(q, *this); }

int TAlbaranCompra::LoadLineas(db::Query& q) { return nota_almacen::CargarLineas(q, *this, {}, {}, nullptr); }
