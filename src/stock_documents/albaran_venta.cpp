// The sales delivery note: construction, caption and the header loaders.
#include "stock_documents/albaran_venta.h"

#include <stdexcept>

#include "customers/cliente.h"
#include "customers/contacto.h"
#include "customers/direccion_envio.h"
#include "customers/subcuenta.h"
#include "platform/db/query.h"
#include "portfolio/forma_pago.h"
#include "sales/forma_envio.h"
#include "stock_documents/nota_almacen.h"
#include "tickets/tipo_venta.h"
#include "tills/vendedor.h"




// Builds the sales note with its related objects and fills its header from the database.
// UnionesCabecera adds the subaccount and vehicle to the header query, and LeerCabecera spreads
// the resulting row over the related objects. LeerDatos reads a row in full and looks up what
// hangs from it, while LeerClave does without lookups. In LeerDatos the customer is selected first
// and then overlaid with the details stored on the note, so an old note keeps showing the customer
// as it was recorded.
TAlbaranVenta::TAlbaranVenta()
    : DireccionEnvio(std::make_unique<TDireccionEnvio>()),
      Subcuenta(std::make_unique<TSubcuenta>()),
      TipoVenta(std::make_unique<TTipoVenta>()),
      Repartidor(std::make_unique<TVendedor>()),
      ContactoCliente(std::make_unique<TContactoCliente>()),
      Autorizado(std::make_unique<TContactoCliente>()) {
  NombreDisplay = "Albarán Venta";
  CodigoEntidad = "ALBV";
  NombreClase = "TAlbaranVenta";
  // A base constructor runs first, so a derived class can put its own kind over this one.
  // PrefijoError and LeerDatos both branch on the value.
  Tipo = tipo_documento::Albaran;
  // The address refers to the note's own customer object and does not own it. Replacing that
  // object, rather than changing its contents, would leave this pointer dangling.
  DireccionEnvio->Cliente = Cliente.get();
}

TAlbaranVenta::~TAlbaranVenta() = default;

std::string TAlbaranVenta::PrefijoError(const std::string& operacion) const {
  // A quotation's update calls it by its short name.
  if (Tipo == tipo_documento::Presupuesto && operacion == "Update") return "Update - Presupuesto: \n\n";
  return TAlbaranAlmacen::PrefijoError(operacion);
}

// Every alias added to the column list needs its join in the second list. The vehicle is joined
// through SC, so its join has to come after the subaccount's. C belongs to the query these pieces
// are added to. Both joins are outer, so a note without subaccount or vehicle is still found.
void TAlbaranVenta::UnionesCabecera(std::vector<nota_almacen::ParteSelect>& partes,
                                    std::vector<std::string>& uniones) const {
  partes.push_back({"SUBCUENTA", "SC", "", ""});
  partes.push_back({"AUTOMOVIL", "AUT", "", ""});
  uniones.push_back("LEFT OUTER JOIN SUBCUENTA SC ON C.CLIENTE_=SC.CLIENTE_ AND C.SUBCUENTA=SC.NUMERO ");
  uniones.push_back("LEFT OUTER JOIN AUTOMOVIL AUT ON SC.CLIENTE_=AUT.CLIENTE_ AND SC.NUMERO = AUT.NUMERO ");
}

void TAlbaranVenta::LeerCabecera(db::Query& q) {
  DireccionEnvio->LoadFromDataSet(q);
  nota_almacen::CargarFormaEnvio(*FormaEnvio, q);
  TipoVenta->LoadFromDataSet(q);
  SetDatos(q);
  // The subaccount is looked up by customer, so the code is copied once SetDatos has run. The
  // Select comes last because it reuses q, and the header row can no longer be read from it
  // afterwards.
  Subcuenta->Cliente->CLIENTE_ = Cliente->CLIENTE_;
  Subcuenta->Select(q);
}

namespace {

// The contact of the customer's list with that number, copied into `destino` (cleared when none).
void CopiarContactoAlbaran(const TCliente& cliente, int numero, TContactoCliente& destino) {
  // Empty entries are skipped and the first contact with the number wins.
  for (const auto& c : cliente.Contactos) {
    if (c && c->NUMEROCONT_ == numero) {
      destino.Assign(*c);
      return;
    }
  }
  // Copying a blank contact keeps one from an earlier load from staying behind when the note
  // object is reused.
  destino.Assign(TContactoCliente());
}

}  // namespace

// As b serves the lookups while r is still being read, the two must not be the same query.
void TAlbaranVenta::LeerDatos(db::DataSet& r, db::Query& b) {
  nota_almacen::LeerImportes(*this, r);
  // The loyalty columns may be missing from the row. FindField then gives null and the member
  // keeps its value, whereas a column that is present but null empties the card number.
  if (db::Field* f = r.FindField("TFIDE_NUMERO_")) NumeroTarjeta = f->IsNull() ? std::string() : f->AsString();
  if (db::Field* f = r.FindField("TFIDE_MOV_PUNTOS")) MovPuntos = f->AsInteger();
  NOMCLI = nota_almacen::Texto(r, "NOMCLI");
  nota_almacen::LeerPortes(*this, r, &b);
  Cliente->CLIENTE_ = nota_almacen::Entero(r, "CLIENTE_");
  Cliente->Select(b);
  // Both contacts are searched in the customer's list, so this has to follow the customer's
  // Select.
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
  nota_almacen::LeerAlmacenVendedor(*this, r, &b);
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
  // The first read that throws ends the whole block: values assigned before it stay, and the
  // remaining ones, the subaccount included, are not read.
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
}

// With nullptr in place of a query, the customer gets its code but is not selected, so its
// contacts and tax details are not to be relied on after this. The delivery address is still
// filled, as it loads from the row itself.
void TAlbaranVenta::LeerClave(db::DataSet& r) {
  nota_almacen::LeerImportes(*this, r);
  NOMCLI = nota_almacen::Texto(r, "NOMCLI");
  nota_almacen::LeerPortes(*this, r, nullptr);
  Cliente->CLIENTE_ = nota_almacen::Entero(r, "CLIENTE_");
  nota_almacen::LeerAlmacenVendedor(*this, r, nullptr);
  DireccionEnvio->LoadFromDataSet(r);
  OBSERVACIONES = nota_almacen::Texto(r, "OBSERVACIONES");
  PORRETENCION = nota_almacen::Doble(r, "PORRETENCION");
  nota_almacen::LeerTasas(*this, r);
  EnviadoEmail = nota_almacen::Marca(r, "ENVIADO_EMAIL");
}
