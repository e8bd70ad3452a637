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

// The FACTURACOMPRA columns in the order of the insert.
const std::vector<std::string>& ColumnasFacturaCompra() {
  static const std::vector<std::string> c = {
      "SERIEFAC_", "FACTURA_", "PROVEEDOR_", "VENDEDOR_", "NOMVENDEDOR", "FECHA", "NUMLINEAS",
      "NOMPROVEEDOR", "PORDTO", "IMPORTEDTO", "PORRECFINANCIERO", "IMPORTERECFINANCIERO", "BASE1",
      "BASE2", "BASE3", "BASEEXENTA", "IVA1", "IVA2", "IVA3", "RECARGO1", "RECARGO2", "RECARGO3",
      "TOTALBASE", "TOTALIVA", "TOTALRECARGO", "TOTAL", "REFERENCIA", "VALIDADO", "SUBTOTAL",
      "PORTES", "CODIVAPORTES", "PAGADO", "ENTIDAD_PAGO", "SUCURSAL_PAGO", "CUENTA_PAGO",
      "PORIVAIMPESPECIAL", "IMPIVAIMPESPECIAL", "RECIMPESPECIAL", "TOTALIMPESPECIAL", "OBSERVACIONES",
      "PORRETENCION", "IMPRETENCION", "TOTALTASAS", "ANTICIPOFAC", "ANTICIPOTOTAL", "CCARTANTICIPO",
      "TOTALIVA_TASAS", "TOTALRECARGO_TASAS", "CRITERIOCAJA", "FECHA_CONTABLE", "FC_FIRMA",
      "FC_FECHAFIRMA", "FDIRECTA", "XMLEFACTURA", "TICKETBAI_ID"};
  return c;
}

// What an update does not write: the key, the paid flag (added on its own), the direct flag, the
// e-invoice text and the TicketBAI id.
bool FijaEnFacturaCompra(const std::string& c) {
  return c == "SERIEFAC_" || c == "FACTURA_" || c == "PAGADO" || c == "FDIRECTA" || c == "XMLEFACTURA" ||
         c == "TICKETBAI_ID";
}

// The money columns, each stored from and read into one field of the invoice.
using ImporteFacturaCompra = double TFacturaEntradaAlmacen::*;
const std::vector<std::pair<std::string, ImporteFacturaCompra>>& ImportesFacturaCompra() {
  using F = TFacturaEntradaAlmacen;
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

bool FirmaFacturaCompra(const std::string& c) { return c == "FC_FIRMA" || c == "FC_FECHAFIRMA"; }

Variant EnteroONuloFacturaCompra(int v) { return v == 0 ? Variant::Null() : Variant(v); }


}  // namespace

TFacturaEntradaAlmacen::TFacturaEntradaAlmacen()
    : TFacturaSobreNotas(LadoFactura::Compra),
      IvaPortes(std::make_unique<TIva>()),
      IvaImpEspecial(std::make_unique<TIva>()),
      FECHA_CONTABLE(TDateTime::Now()),
      BancoPago(std::make_unique<TBanco>()),
      CuentaPago(std::make_unique<TCuentaBancaria>()) {
  NombreDisplay = "Factura Compra";
  CodigoEntidad = "FACTC";
  Cobrado = false;
  Tipo = tipo_documento::Factura;
  NombreClase = "TFacturaEntradaAlmacen";
  CuentaPago->Banco = BancoPago.get();
}

TFacturaEntradaAlmacen::~TFacturaEntradaAlmacen() = default;

std::string TFacturaEntradaAlmacen::GetDescripcion() {
  char texto[64];
  std::snprintf(texto, sizeof texto, "Factura de Compra : %04d/%07d", GetSerieCodigo(), Numero);
  return texto;
}

// ---- binding ----

Variant TFacturaEntradaAlmacen::Valor(const std::string& c) const {
  if (c == "PORRETENCION") return Variant(0.0);  // the withholding percentage is not kept
  for (const auto& [columna, campo] : ImportesFacturaCompra())
    if (columna == c) return Variant(this->*campo);
  if (c == "SERIEFAC_") return Variant(GetSerieCodigo());
  if (c == "FACTURA_") return Variant(Numero);
  if (c == "PROVEEDOR_") return Variant(Proveedor->PROVEEDOR_);
  if (c == "VENDEDOR_") return Variant(Vendedor.GetVendedor());
  if (c == "NOMVENDEDOR") return Variant(Vendedor.Nombre);
  if (c == "FECHA") return Variant(FECHA);
  if (c == "NUMLINEAS") return Variant(static_cast<int>(Albaranes.size()));
  if (c == "NOMPROVEEDOR") return Variant(Proveedor->NOMBRE);
  if (c == "REFERENCIA") return Variant(REFERENCIA);
  if (c == "VALIDADO") return factura_almacen::SN(Validado);
  if (c == "CODIVAPORTES") return Variant(IvaPortes->IVA_);
  if (c == "PAGADO") return factura_almacen::SN(Cobrado);
  if (c == "ENTIDAD_PAGO") return EnteroONuloFacturaCompra(BancoPago->ENTIDAD);
  if (c == "SUCURSAL_PAGO") return EnteroONuloFacturaCompra(BancoPago->SUCURSAL);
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
  throw std::logic_error("unknown purchase invoice column " + c);
}

// ---- store ----

int TFacturaEntradaAlmacen::Save(db::Statement& statement) {
  RecalcularPagado();

  const auto& columnas = ColumnasFacturaCompra();
  std::string sql = "INSERT INTO FACTURACOMPRA (", valores;
  for (size_t i = 0; i < columnas.size(); ++i) {
    sql += (i ? ", " : "") + columnas[i];
    valores += (i ? ", :" : ":") + columnas[i];
  }
  statement.Close();
  statement.SetSql(sql + ") VALUES (" + valores + ")");
  for (const std::string& c : columnas)
    if (!FirmaFacturaCompra(c)) statement.ParamByName(c).Set(Valor(c));
  SetFirmaParams(statement, "FC_FIRMA", "FC_FECHAFIRMA");
  const int filas = db::ExecuteAndClose(statement);

  LinkAlbaranes(statement);
  SaveVencimientos(statement);
  Nuevo = Modificado = false;
  Notificar(OnCambio);
  return filas;
}

int TFacturaEntradaAlmacen::Update(db::Statement& statement) {
  // The stored total and due dates: a changed amount regenerates the due dates, which a paid or
  // remitted one forbids.
  bool regenerar = false;
  {
    db::Query query(statement.transaction());
    query.SetSql(
        "SELECT F.TOTAL, (SELECT COUNT(*) FROM VENCIMIENTOPAGO P WHERE P.SERIE_=F.SERIEFAC_ AND "
        "P.FACTURA_=F.FACTURA_) AS VENCIMIENTOS FROM FACTURACOMPRA F WHERE F.SERIEFAC_=:SERIEFAC_ AND "
        "F.FACTURA_=:FACTURA_");
    query.ParamByName("SERIEFAC_").SetInteger(GetSerieCodigo());
    query.ParamByName("FACTURA_").SetInteger(Numero);
    query.Open();
    if (!query.IsEmpty()) {
      query.First();
      regenerar = query.FieldByName("VENCIMIENTOS").AsInteger() > 0 &&
                  RoundDecimals(query.FieldByName("TOTAL").AsDouble() - ImporteTotal, 2) != 0;
    }
    query.Close();
    if (regenerar && factura_almacen::Liquidada(query, LadoFactura::Compra, GetSerieCodigo(), Numero)) {
      char texto[160];
      std::snprintf(texto, sizeof texto,
                    "No se puede cambiar el importe de la factura %04d/%07d ya que tiene vencimientos pagados "
                    "y/o remesados",
                    GetSerieCodigo(), Numero);
      Notifier::Current().Message(Notifier::Kind::Warning, "Modificar factura", texto);
      return 0;
    }
  }

  Nuevo = Modificado = false;
  const bool conPagado = Vencimientos.empty() && ANTICIPOTOTAL == 0;
  std::string sql = "UPDATE FACTURACOMPRA SET ";
  bool primera = true;
  for (const std::string& c : ColumnasFacturaCompra()) {
    if (FijaEnFacturaCompra(c)) continue;
    sql += (primera ? "" : ", ") + c + "=:" + c;
    primera = false;
  }
  if (conPagado) sql += ",PAGADO=:PAGADO";
  statement.Close();
  statement.SetSql(sql + " WHERE SERIEFAC_=:SERIEFAC_ AND FACTURA_=:FACTURA_");
  for (const std::string& c : ColumnasFacturaCompra()) {
    if (FirmaFacturaCompra(c) || c == "FDIRECTA" || c == "XMLEFACTURA" || c == "TICKETBAI_ID") continue;
    if (c == "PAGADO" && !conPagado) continue;
    statement.ParamByName(c).Set(Valor(c));
  }
  SetFirmaParams(statement, "FC_FIRMA", "FC_FECHAFIRMA");
  const int filas = db::ExecuteAndClose(statement);
  UnlinkAlbaranes(statement);
  LinkAlbaranes(statement);
  if (regenerar) {
    db::Query query(statement.transaction());
    DeleteVencimientos(statement);
    CalcVencimientos(query, factura_almacen::AgruparVencimientosFP(statement.transaction()));
    SaveVencimientos(statement);
  }
  return filas;
}

int TFacturaEntradaAlmacen::Validar(db::Statement& statement) {
  statement.Close();
  statement.SetSql("UPDATE FACTURACOMPRA SET VALIDADO = :VALIDADO WHERE FACTURA_ = :FACTURA_ AND SERIEFAC_ = :SERIE_");
  statement.ParamByName("VALIDADO").Set(factura_almacen::SN(Validado));
  statement.ParamByName("FACTURA_").SetInteger(Numero);
  statement.ParamByName("SERIE_").SetInteger(GetSerieCodigo());
  return db::ExecuteAndClose(statement);
}

Variant TFacturaEntradaAlmacen::GetSiguienteNumero(db::Query& query) {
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
  db::Query aux(db::TransactionOf(fila));
  auto campo = [&](const char* n) -> db::Field& { return fila.FieldByName(n); };
  auto opcional = [&](const char* n) { return fila.FindField(n); };
  auto cadena = [&](const char* n) { return campo(n).IsNull() ? std::string() : campo(n).AsString(); };
  if (db::Field* f = opcional("FDIRECTA")) FDirecta = f->AsInteger();
  Serie->SERIE_ = campo("SERIEFAC_").AsInteger();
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
  CuentaPago->CUENTA_ = static_cast<int64_t>(campo("cuenta_pago").AsDouble());
  if (IvaPortes->IVA_ > 0) IvaPortes->Select(aux);
  OBSERVACIONES = cadena("OBSERVACIONES");
  IvaImpEspecial->IVA_ = campo("PORIVAIMPESPECIAL").AsInteger();
  if (IvaImpEspecial->IVA_ > 0) IvaImpEspecial->Select(aux);
  LoadAnticipos(aux);
  const std::string criterio = cadena("CRITERIOCAJA");
  CRITERIOCAJA = criterio.empty() ? '\0' : criterio[0];
  FECHA_CONTABLE = campo("FECHA_CONTABLE").AsDateTime();
  if (db::Field* f = opcional("XMLEFACTURA"); f && !f->IsNull()) XMLEFACTURA = f->AsString();
  LeerTicketBai(fila, aux);
}

// ---- delete ----

int TFacturaEntradaAlmacen::Delete(db::Statement& statement) { return Eliminar(statement, false, true); }

// ---- the delivery notes ----

bool TFacturaEntradaAlmacen::AddAlbaran(TEntradaAlmacen* albaran, db::Query*) {
  if (!albaran || albaran->GetFacturado()) return false;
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
    if (IvaPortes->IVA_ >= 0 && IvaPortes->IVA_ != ivaNota) return false;
  }
  Tomar(*albaran, *IvaPortes);
  if (albaran->IvaImpEspecial) IvaImpEspecial->Assign(*albaran->IvaImpEspecial);
  return true;
}

int TFacturaEntradaAlmacen::LoadAlbaranes(db::Query& query) { return CargarNotas(query); }

int TFacturaEntradaAlmacen::UnlinkAlbaranes(db::Statement& statement) { return LiberarNotas(statement); }

int TFacturaEntradaAlmacen::LinkAlbaranes(db::Statement& statement) { return LigarNotas(statement); }
