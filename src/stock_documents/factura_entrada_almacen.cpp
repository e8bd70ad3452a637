/*
 * Maps a purchase invoice to and from its FACTURACOMPRA row and decides which delivery notes may
 * join it. The shared Save and Update ask Valor for the value of each column they bind, and
 * LoadByKey finds a row and hands it to SetDatos. One table of money columns serves both
 * directions. AddAlbaran takes the series and supplier from the first note and tests later notes
 * against them; loading, linking and releasing notes is left to the shared base. Series and number
 * form the key, so both must be set before loading, validating or deleting.
 */
#include "stock_documents/factura_entrada_almacen.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "catalogue/iva.h"
#include "platform/db/query.h"
#include "platform/db/rows.h"
#include "platform/notifier.h"
#include "portfolio/banco.h"
#include "portfolio/cuenta_bancaria.h"
#include "portfolio/vencimiento_pago.h"
#include "portfolio/vto_anticipo.h"
#include "purchasing/proveedor.h"
#include "stock_documents/documento_almacen.h"
#include "stock_documents/factura_almacen.h"
#include "tills/serie.h"

namespace {

// The money columns, each stored from and read into one field of the invoice.
using ImporteFacturaCompra = double TFacturaEntradaAlmacen::*;
const std::vector<std::pair<std::string, ImporteFacturaCompra>>& ImportesFacturaCompra() {
  using F = TFacturaEntradaAlmacen;
  // Built on the first call and shared by every invoice: it holds pointers to members, not values,
  // so Valor and SetDatos apply it to their own object.
  static const std::vector<std::pair<std::string, ImporteFacturaCompra>> c = {
      {"PORDTO", &F::PORDTO}, {"IMPORTEDTO", &F::IMPORTEDTO}, {"PORRECFINANCIERO", &F::PorRecFinanciero},
      {"IMPORTERECFINANCIERO", &F::ImporteRecFinanciero}, {"BASE1", &F::BASE1}, {"BASE2", &F::BASE2},
      {"BASE3", &F::BASE3}, {"BASEEXENTA", &F::BASEEXENTA}, {"IVA1", &F::IVA1}, {"IVA2", &F::IVA2},
      {"IVA3", &F::IVA3}, {"RECARGO1", &F::RECARGO1}, {"RECARGO2", &F::RECARGO2}, {"RECARGO3", &F::RECARGO3},
      {"TOTALBASE", &F::TOTALBASE}, {"TOTALIVA", &F::TOTALIVA}, {"TOTALRECARGO", &F::TOTALRECARGO},
      {"TOTAL", &F::ImporteTotal}, {"SUBTOTAL", &F::SUBTOTAL}, {"PORTES", &F::PORTES},
      {"IMPIVAIMPESPECIAL", &F::IMPIVAIMPESPECIAL}, {"RECIMPESPECIAL", &F::RECIMPESPECIAL},
      {"TOTALIMPESPECIAL", &F::TOTALIMPESPECIAL}, {"IMPRETENCION", &F::IMPRETENCION},
      {"TOTALTASAS", &F::TOTALTASAS}, {"ANTICIPOFAC", &F::ANTICIPOFAC}, {"ANTICIPOTOTAL", &F::ANTICIPOTOTAL},
      {"TOTALIVA_TASAS", &F::TOTALIVA_TASAS}, {"TOTALRECARGO_TASAS", &F::TOTALRECARGO_TASAS},
      {"PORRETENCION", &F::PORRETENCION}};
  return c;
}

// Stores 0 as NULL, so an invoice without a payment bank leaves its bank columns empty instead of
// pointing at bank 0.
Variant EnteroONuloFacturaCompra(int v) { return v == 0 ? Variant::Null() : Variant(v); }


}  // namespace

TFacturaEntradaAlmacen::TFacturaEntradaAlmacen()
    : TFacturaSobreNotas(LadoFactura::Compra),
      IvaImpEspecial(std::make_unique<TIva>()),
      FECHA_CONTABLE(TDateTime::Now()),
      BancoPago(std::make_unique<TBanco>()),
      CuentaPago(std::make_unique<TCuentaBancaria>()) {
  NombreDisplay = "Factura Compra";
  CodigoEntidad = "FACTC";
  Cobrado = false;
  Tipo = tipo_documento::Factura;
  NombreClase = "TFacturaEntradaAlmacen";
  // The account borrows the bank object and does not own it. BancoPago is declared before
  // CuentaPago, so it is destroyed after it; replacing BancoPago means setting this pointer again.
  CuentaPago->Banco = BancoPago.get();
}

std::string TFacturaEntradaAlmacen::GetDescripcion() {
  char texto[64];
  // The widths are minimums: series 12345 prints all five digits. Two full-length integers still
  // fit in the 64 characters.
  std::snprintf(texto, sizeof texto, "Factura de Compra : %04d/%07d", GetSerieCodigo(), Numero);
  return texto;
}

// ---- binding ----

Variant TFacturaEntradaAlmacen::Valor(const std::string& c) const {
  // Must stay ahead of the table lookup, which also lists PORRETENCION and would return the field.
  // A percentage of 15 held in memory is therefore stored as 0 and reads back as 0.
  if (c == "PORRETENCION") return Variant(0.0);  // the withholding percentage is not kept
  for (const auto& [columna, campo] : ImportesFacturaCompra())
    if (columna == c) return Variant(this->*campo);
  if (c == "SERIEFAC_") return Variant(GetSerieCodigo());
  if (c == "FACTURA_") return Variant(Numero);
  if (c == "PROVEEDOR_") return Variant(Proveedor->PROVEEDOR_);
  if (c == "VENDEDOR_") return Variant(Vendedor.GetVendedor());
  if (c == "NOMVENDEDOR") return Variant(Vendedor.Nombre);
  if (c == "FECHA") return Variant(FECHA);
  // Counts the notes held, not the lines inside them: three notes of ten lines each give 3.
  if (c == "NUMLINEAS") return Variant(static_cast<int>(Albaranes.size()));
  if (c == "NOMPROVEEDOR") return Variant(Proveedor->NOMBRE);
  if (c == "REFERENCIA") return Variant(REFERENCIA);
  if (c == "VALIDADO") return factura_almacen::SN(Validado);
  if (c == "CODIVAPORTES") return Variant(IvaPortes->IVA_);
  if (c == "PAGADO") return factura_almacen::SN(Cobrado);
  if (c == "ENTIDAD_PAGO") return EnteroONuloFacturaCompra(BancoPago->ENTIDAD);
  if (c == "SUCURSAL_PAGO") return EnteroONuloFacturaCompra(BancoPago->SUCURSAL);
  // Bound as a 64-bit value because a ten-digit account number does not fit in an int; 0 means no
  // account and goes in as NULL.
  if (c == "CUENTA_PAGO")
    return CuentaPago->CUENTA_ == 0 ? Variant::Null() : Variant(static_cast<int64_t>(CuentaPago->CUENTA_));
  if (c == "PORIVAIMPESPECIAL") return Variant(IvaImpEspecial->IVA_);
  if (c == "OBSERVACIONES") return Variant(OBSERVACIONES);
  if (c == "CCARTANTICIPO") return Variant(std::to_string(CCARTANTICIPO));
  if (c == "CRITERIOCAJA") return Variant(std::string(1, CRITERIOCAJA));
  if (c == "FECHA_CONTABLE") return Variant(FECHA_CONTABLE);
  if (c == "FDIRECTA") return Variant(FDirecta);
  if (c == "XMLEFACTURA") return Variant(XMLEFACTURA);
  if (c == "TICKETBAI_ID") return Variant(TicketBaiId);
  // A column added to the side's list needs a branch above or an entry in the money table,
  // otherwise the first Save that binds it ends here.
  throw std::logic_error("unknown purchase invoice column " + c);
}

// Writes the mark alone, from Validado as the caller left it, and touches no other column. The
// result is 0 when the series and number match no row.
int TFacturaEntradaAlmacen::Validar(db::Statement& statement) {
  statement.Close();
  // puerta-segura: a mark the action itself sets, not a value the copy loaded (validated)
  statement.SetSql("UPDATE FACTURACOMPRA SET VALIDADO = :VALIDADO WHERE FACTURA_ = :FACTURA_ AND SERIEFAC_ = :SERIE_");
  statement.ParamByName("VALIDADO").Set(factura_almacen::SN(Validado));
  statement.ParamByName("FACTURA_").SetInteger(Numero);
  statement.ParamByName("SERIE_").SetInteger(GetSerieCodigo());
  return db::ExecuteAndClose(statement);
}

Variant TFacturaEntradaAlmacen::GetSiguienteNumero(db::Query& query) {
  // The search starts at the larger counter: with SIGFACTURACOMPRA 5 and INIFACTURACOMPRA 1000 it
  // starts at 1000, with 1200 and 1000 at 1200. Both are read from Serie in memory, so the series
  // must be loaded beforehand.
  return PrimerNumeroLibre(query, std::max(Serie->SIGFACTURACOMPRA, Serie->INIFACTURACOMPRA));
}

// ---- load ----

int TFacturaEntradaAlmacen::LoadByKey(db::Query& query) {
  query.Close();
  query.SetSql("select * from FACTURACOMPRA where SERIEFAC_=:SERIEFAC_ AND FACTURA_=:FACTURA_");
  query.ParamByName("SERIEFAC_").SetInteger(GetSerieCodigo());
  query.ParamByName("FACTURA_").SetInteger(Numero);
  query.Open();
  const int filas = query.RecordCount();
  if (filas > 0) {
    query.First();
    // SetDatos makes its lookups on a query of its own, which leaves this one on the invoice's row
    // for the signature to be read next.
    SetDatos(query);
  }
  // The stored signature is written back unchanged by a later update; an invoice not found has
  // none.
  if (filas > 0)
    LoadFirma(query, "FC_FIRMA", "FC_FECHAFIRMA");
  else
    ClearFirma();
  query.Close();
  return filas;
}

void TFacturaEntradaAlmacen::SetDatos(db::DataSet& fila) {
  // A second query in the row's own transaction: running the lookups on the row's query would lose
  // the row halfway through.
  db::Query aux(db::TransactionOf(fila));
  auto campo = [&](const char* n) -> db::Field& { return fila.FieldByName(n); };
  // Gives null when the result has no such column, so a row selected without it can still be
  // loaded and the field keeps its earlier value.
  auto opcional = [&](const char* n) { return fila.FindField(n); };
  auto cadena = [&](const char* n) { return campo(n).IsNull() ? std::string() : campo(n).AsString(); };
  if (db::Field* f = opcional("FDIRECTA")) FDirecta = f->AsInteger();
  Serie->SERIE_ = campo("SERIEFAC_").AsInteger();
  // The key is set first because Select looks the series up by it; the supplier below follows the
  // same order.
  Serie->Select(aux);
  Numero = campo("FACTURA_").AsInteger();
  if (db::Field* f = opcional("CID"); f && !f->IsNull()) CID = f->AsString();
  Proveedor->SetCodigo(cadena("PROVEEDOR_"));
  Proveedor->Select(aux);
  NOMPROVEEDOR = cadena("NOMPROVEEDOR");
  Vendedor.SetKey(Variant(cadena("VENDEDOR_")));
  Vendedor.SetNombre(cadena("NOMVENDEDOR"));
  FECHA = campo("FECHA").AsDateTime();
  for (const auto& [columna, importe] : ImportesFacturaCompra())
    if (columna != "ANTICIPOFAC") this->*importe = campo(columna.c_str()).AsDouble();
  REFERENCIA = cadena("REFERENCIA");
  Validado = cadena("VALIDADO") == "S";
  // A NULL code reads as 0, like any stored code: no rate is loaded for it.
  IvaPortes->IVA_ = campo("CODIVAPORTES").AsInteger();
  Cobrado = cadena("PAGADO") == "S";
  BancoPago->ENTIDAD = campo("Entidad_pago").AsInteger();
  BancoPago->SUCURSAL = campo("Sucursal_pago").AsInteger();
  // Read through a double, which is exact for whole numbers up to 2^53, far beyond a ten-digit
  // account.
  CuentaPago->CUENTA_ = static_cast<int64_t>(campo("cuenta_pago").AsDouble());
  if (IvaPortes->IVA_ > 0) IvaPortes->Select(aux);
  OBSERVACIONES = cadena("OBSERVACIONES");
  IvaImpEspecial->IVA_ = campo("PORIVAIMPESPECIAL").AsInteger();
  if (IvaImpEspecial->IVA_ > 0) IvaImpEspecial->Select(aux);
  // Looks the advances up by series and number, so it has to come after both were taken from the
  // row.
  LoadAnticipos(aux);
  const std::string criterio = cadena("CRITERIOCAJA");
  CRITERIOCAJA = criterio.empty() ? '\0' : criterio[0];
  FECHA_CONTABLE = campo("FECHA_CONTABLE").AsDateTime();
  if (db::Field* f = opcional("XMLEFACTURA"); f && !f->IsNull()) XMLEFACTURA = f->AsString();
  LeerTicketBai(fila, aux);
}

// ---- delete ----

int TFacturaEntradaAlmacen::Delete(db::Statement& statement) { return Eliminar(statement, false); }

// ---- the delivery notes ----

bool TFacturaEntradaAlmacen::AddAlbaran(TEntradaAlmacen* albaran, db::Query*) {
  // Every refusal in this method comes before the first change, so a rejected note leaves the
  // invoice as it was.
  if (!albaran || albaran->GetFacturado()) return false;
  // The first note sets the terms and is not compared with anything; whatever series or supplier
  // the invoice had before is replaced.
  if (Albaranes.empty()) {
    Nuevo = Modificado = true;
    Serie->SERIE_ = albaran->GetSerieCodigo();
    FECHA = TDateTime::Now();
    if (albaran->Vendedor) Vendedor.Assign(*albaran->Vendedor);
    Proveedor->Assign(*albaran->Proveedor);
    NOMPROVEEDOR = albaran->Proveedor->NOMBRE;
  } else {
    if (albaran->GetSerieCodigo() != GetSerieCodigo()) return false;
    if (albaran->Proveedor->PROVEEDOR_ != Proveedor->PROVEEDOR_) return false;
    const int ivaNota = albaran->IvaPortes ? albaran->IvaPortes->IVA_ : -1;
    // Key -1 means no carriage VAT yet and accepts any note; 0 already counts as set. With 2 on
    // the invoice, a note with 3 is refused, and so is a note without carriage VAT, which counts
    // as -1.
    if (IvaPortes->IVA_ >= 0 && IvaPortes->IVA_ != ivaNota) return false;
  }
  Tomar(*albaran, *IvaPortes);
  // Not compared between notes: the last note added that carries this rate decides it.
  if (albaran->IvaImpEspecial) IvaImpEspecial->Assign(*albaran->IvaImpEspecial);
  return true;
}

int TFacturaEntradaAlmacen::LoadAlbaranes(db::Query& query) { return CargarNotas(query); }

// Works on the stored rows that point at this series and number, whatever notes are held in
// memory.
int TFacturaEntradaAlmacen::UnlinkAlbaranes(db::Statement& statement) { return LiberarNotas(statement); }

// Compares each held copy with its stored row before linking, unlike Update, which has already
// done so and skips the comparison.
int TFacturaEntradaAlmacen::LinkAlbaranes(db::Statement& statement) { return LigarNotas(statement); }
