// Storing the sales delivery note (and the orders and quotations stored like it): the checks of
// its references, its numbering, the header row, its lines and advances, and its invoice's
// collected state.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "customers/cliente.h"
#include "customers/contacto.h"
#include "customers/direccion_envio.h"
#include "customers/posible_cliente.h"
#include "customers/subcuenta.h"
#include "customers/tarjeta_fidelizacion.h"
#include "platform/db/query.h"
#include "platform/db/savepoint.h"
#include "platform/notifier.h"
#include "portfolio/forma_pago.h"
#include "sales/forma_envio.h"
#include "stock/almacen.h"
#include "stock_documents/albaran_venta.h"
#include "stock_documents/nota_almacen.h"
#include "stock_documents/linea_almacen.h"
#include "tickets/tipo_venta.h"
#include "tills/serie.h"
#include "tills/vendedor.h"


namespace {

using nota_almacen::EnBlanco;
using nota_almacen::EnteroONulo;
using nota_almacen::TextoONulo;

}  // namespace

namespace {

// The header row as Save writes it.
std::vector<nota_almacen::Columna> FilaAlbaran(const TAlbaranVenta& a) {
  // Cliente and DireccionEnvio are dereferenced without a test, so both objects must exist even
  // when they hold nothing. The row stores the customer's name, tax number and address as text of
  // its own beside the code CLIENTE_.
  const TCliente& c = *a.Cliente;
  const TDireccionEnvio& e = *a.DireccionEnvio;
  // An empty delivery person code makes both REPARTIDOR and NOMREPARTIDOR null, so a name is not
  // stored without its code. The sale type and its description are tied in the same way.
  const std::string repartidor = a.Repartidor->GetVendedor();
  const std::string tipoVenta = a.TipoVenta->TIPOVENTA_;
  // Without a card number both loyalty columns are null, even if MovPuntos holds a figure. With a
  // card, a movement of 0 is stored as 0.
  const bool conTarjeta = !EnBlanco(a.NumeroTarjeta);
  std::vector<nota_almacen::Columna> fila = {
      {"CLIENTE_", "CLIENTE_", Variant(c.CLIENTE_)},
      {"VENDEDOR_", "VENDEDOR_", Variant(a.CodigoVendedor)},
      {"NOMCLI", "NOMCLI", Variant(c.NOMBRE)},
      {"CAJA_", "CAJA_", Variant(0)},
      {"COMPRADO", "COMPRADO", Variant(0)},
      {"ENVIO_Direccion", "Direccion", Variant(e.Direccion)},
      {"ENVIO_Poblacion", "Poblacion", Variant(e.Poblacion)},
      {"ENVIO_Provincia", "Provincia", Variant(e.ProvinciaTexto)},
      {"ENVIO_CPostal", "CPostal", Variant(e.CPostal)},
      {"ENVIO_Pais", "Pais", Variant(e.PaisTexto)},
      {"ENVIO_Telefono1", "Telefono1", Variant(e.Telefono1)},
      {"ENVIO_Telefono2", "Telefono2", Variant(e.Telefono2)},
      {"ENVIO_Fax", "Fax", Variant(e.Fax)},
      {"ENVIO_Email", "Email", Variant(e.Email)},
      {"ENVIO_Obra", "Obra", Variant(e.Obra)},
      {"FORMAENVIO_", "FORMAENVIO_", TextoONulo(a.FormaEnvio->FORMAENVIO_)},
      {"REPARTIDOR", "REPARTIDOR", TextoONulo(repartidor)},
      {"NOMREPARTIDOR", "NOMREPARTIDOR",
       repartidor.empty() ? Variant::Null() : Variant(a.Repartidor->Nombre)},
      {"TRANSPORTISTA", "TRANSPORTISTA", TextoONulo(a.TRANSPORTISTA)},
      {"CONDUCTOR", "CONDUCTOR", TextoONulo(a.CONDUCTOR)},
      {"MATRICULA", "MATRICULA", TextoONulo(a.MATRICULA)},
      {"NOMCOMERCIALCLI", "NOMCOMERCIALCLI", Variant(c.NOMCOMERCIAL)},
      {"NIFCLI", "NIFCLI", Variant(c.NIF)},
      {"DIRECCIONCLI", "DIRECCIONCLI", Variant(c.DIRECCION)},
      {"POBLACIONCLI", "POBLACIONCLI", Variant(c.POBLACION)},
      {"PROVINCIACLI", "PROVINCIACLI", Variant(c.ProvinciaTexto)},
      {"CPOSTALCLI", "CPOSTALCLI", Variant(c.CPOSTAL)},
      {"SUBCUENTA", "SUBCUENTA", EnteroONulo(a.Subcuenta->NUMERO)},
      {"SA_FIRMA", "SA_FIRMA", Variant::Null()},  // bound by SetFirmaParams
      {"SA_FECHAFIRMA", "SA_FECHAFIRMA", Variant::Null()},
      {"NUMEROCONT_", "NUMEROCONT_", EnteroONulo(a.ContactoCliente->NUMEROCONT_)},
      {"AUTORIZADO_", "AUTORIZADO_", EnteroONulo(a.Autorizado->NUMEROCONT_)},
      {"ID_TERMINAL", "ID_TERMINAL", EnBlanco(a.IdTerminal) ? Variant::Null() : Variant(a.IdTerminal)},
      {"ENVIADO_EMAIL", "ENVIADO_EMAIL", Variant(nota_almacen::SN(a.EnviadoEmail))},
      {"TIPOVENTA_", "TIPOVENTA_", EnBlanco(tipoVenta) ? Variant::Null() : Variant(tipoVenta)},
      {"DESCTIPOVENTA", "DESCTIPOVENTA",
       EnBlanco(tipoVenta) ? Variant::Null() : Variant(a.TipoVenta->DESCTIPOVENTA)},
      {"TFIDE_NUMERO_", "TFIDE_NUMERO_", conTarjeta ? Variant(a.NumeroTarjeta) : Variant::Null()},
      {"TFIDE_MOV_PUNTOS", "TFIDE_MOV_PUNTOS", conTarjeta ? Variant(a.MovPuntos) : Variant::Null()},
      {"SINCRONIZADO", "SINCRONIZADO", Variant(nota_almacen::SN(a.Sincronizado))},
  };
  // The columns both sides store alike.
  const auto comunes = nota_almacen::ColumnasComunes(a);
  // The shared columns follow the note's own in the same list, so a column added to one group must
  // not repeat a name of the other.
  fila.insert(fila.end(), comunes.begin(), comunes.end());
  return fila;
}


}  // namespace

std::vector<nota_almacen::Columna> TAlbaranVenta::FilaCabecera(bool alta) const {
  // Both kinds of write start from the same row and differ in one value: a note whose Sincronizado
  // is true gives "S" on insertion and "N" on rewriting. The object's own flag is not touched
  // here.
  auto fila = FilaAlbaran(*this);
  // A rewritten note is to be synchronised again, whatever its flag says.
  if (!alta)
    for (auto& c : fila)
      if (c.columna == "SINCRONIZADO") c.valor = Variant("N");
  return fila;
}

// Refuses the write by throwing, and returns normally when the references hold. The flag passed in
// is ignored, so the customer is checked whatever the caller asks.
void TAlbaranVenta::ValidarParte(db::Query& q, bool) {
  // A non-null prospect object marks an order or quotation, where either party is enough. A
  // delivery note gets null here and goes to the stricter branch, which demands a customer.
  if (TPosibleCliente* posible = GetPosibleCliente()) {
    // Codes of 0 or less count as not given: customer 0 with prospect 0 stops here, while customer
    // 0 with prospect 15 goes on and only the prospect is looked up.
    if (Cliente->CLIENTE_ <= 0 && posible->POSIBLECLIENTE_ <= 0)
      throw std::runtime_error("¡Indique un cliente/posible cliente!");
    // This check and the prospect's are independent, so when both codes are given both must exist.
    if (Cliente->CLIENTE_ > 0 && !Cliente->Exists(q)) throw std::runtime_error("¡El cliente indicado no existe!");
    if (posible->POSIBLECLIENTE_ > 0 && !posible->Exists(q))
      throw std::runtime_error("¡El posible cliente indicado no existe!");
  } else if (Cliente->CLIENTE_ <= 0 || !Cliente->Exists(q)) {
    // The code is tested first, so a note without a customer is refused without a lookup, with the
    // same message as one whose customer is gone.
    throw std::runtime_error("¡El cliente indicado no existe!");
  }
}

// True lets the rewrite go on. Only a delivery note whose customer has a card with a balance under
// 0 leads to the question; a balance of exactly 0 passes without it.
bool TAlbaranVenta::PuedeActualizar(db::Statement& st) {
  // A note that leaves the customer's points below nothing goes on only when the user says so.
  if (Tipo != tipo_documento::Albaran || !Cliente->Tarjeta || Cliente->Tarjeta->TFIDE_SALDO >= 0) return true;
  if (Notifier::Current().Ask(nota_almacen::kTitulo,
                              "El saldo de puntos del cliente quedará en NEGATIVO.\n¿Está seguro de continuar?", false))
    return true;
  {
    // The reload uses a query of its own on the same transaction and replaces the edited values in
    // this object with the stored ones. The inner block ends the query before listeners are told
    // and the message is shown.
    db::Query recarga(st.transaction());
    Select(recarga);
  }
  // Listeners are told only after the reload, so what they read from the note is the stored state
  // and not the cancelled edit.
  Notificar(OnCambio);
  Notifier::Current().Message(Notifier::Kind::Information, nota_almacen::kTitulo, "Edición cancelada");
  return false;
}

// Works from the stored rows in the caller's transaction, so the counts include this note as just
// rewritten, along with the other notes of the invoice.
void TAlbaranVenta::DespuesDeActualizar(db::Statement& st) {
  if (!Facturado) return;
  // The invoice is collected once every note it holds is.
  db::Query cuenta(st.transaction());
  // Runs one count over the notes of this invoice; `condicion` is added to the WHERE as it stands,
  // so it must be fixed text that starts with " AND". The query is shared by both calls, hence the
  // closing and clearing before each.
  auto contar = [&](const std::string& sql, const char* condicion) {
    cuenta.Close();
    cuenta.ClearSql();
    cuenta.AddSql(sql);
    cuenta.AddSql("FROM SALIDAALMACEN S");
    cuenta.AddSql(std::string("WHERE S.SERIEFAC_=:SERIEFAC_ AND S.NUMEROFAC_=:NUMEROFAC_") + condicion);
    // Series and number together identify the invoice, and the same pair keys the update below.
    cuenta.ParamByName("SERIEFAC_").SetInteger(SERIEFAC_);
    cuenta.ParamByName("NUMEROFAC_").SetInteger(NumeroFactura);
    cuenta.Open();
    const int n = cuenta.Fields(0).AsInteger();
    cuenta.Close();
    return n;
  };
  // With three notes on the invoice and two collected the counts are 2 and 3, and the invoice is
  // marked 'N'; once the third is collected they are 3 and 3 and it becomes 'S'. The mark
  // therefore also goes back when a collected note is reopened.
  const int cobrados = contar("SELECT COUNT(*) AS NUMALB_COBRADOS", " AND S.COBRADO='S'");
  const int todos = contar("SELECT COUNT(*) AS NUMALBS_FACTURA", "");
  // The caller's statement is reused, so its earlier text is cleared before the update is built.
  st.Close();
  st.ClearSql();
  // puerta-segura: the invoice's collected mark, counted in SQL from its notes as stored, not from the copy
  st.AddSql(cobrados == todos ? "UPDATE FACTURA SET COBRADO='S' WHERE FACTURA_=:NUMEROFAC_ AND SERIE_=:SERIEFAC_"
                              : "UPDATE FACTURA SET COBRADO='N' WHERE FACTURA_=:NUMEROFAC_ AND SERIE_=:SERIEFAC_");
  st.ParamByName("NUMEROFAC_").SetInteger(NumeroFactura);
  st.ParamByName("SERIEFAC_").SetInteger(SERIEFAC_);
  st.Execute();
  st.Close();
}
