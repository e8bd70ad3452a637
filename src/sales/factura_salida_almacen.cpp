/*
 * Maps a sales invoice to its FACTURA row and back, together with the optional e-invoicing header
 * kept in FACE_AMP_CABE_FAC. Valor gives the value to write for a column name, and SetDatos is its
 * counterpart for a full row, which LoadByKey fetches by series and number. SetDatosLista fills a
 * lighter version from a list row; both readers share LeerResumen and LeerClienteFactura, so a
 * column added there is needed by both kinds of query. The small marks, validated and e-mailed,
 * have updates of their own that touch a single column. Every statement works on the series and
 * number currently set in the object.
 */
#include "sales/factura_salida_almacen.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

#include "catalogue/iva.h"
#include "customers/contacto.h"
#include "platform/db/query.h"
#include "platform/db/rows.h"
#include "platform/text.h"
#include "portfolio/banco.h"
#include "portfolio/cuenta_bancaria.h"
#include "portfolio/vencimiento_cobro.h"
#include "portfolio/vto_anticipo.h"
#include "stock_documents/factura_almacen.h"
#include "stock_documents/documento_almacen.h"
#include "tills/serie.h"
#include "tills/caja.h"

namespace {

// The whole part of a TDateTime is its day, so a value without one, such as 0 or 0.5, is stored as
// NULL. A value with a day keeps its time: 45000.75 is written unchanged.
Variant FechaFacturaVenta(TDateTime f) {
  return std::trunc(f.value) == 0 ? Variant::Null() : Variant(f);
}
// Same NULL rule, but the time of day is dropped: 45000.75 is written as 45000.
Variant SoloFechaFacturaVenta(TDateTime f) {
  return std::trunc(f.value) == 0 ? Variant::Null() : Variant(TDateTime(std::trunc(f.value)));
}
Variant TextoFacturaVenta(std::string_view s) { return s.empty() ? Variant::Null() : Variant(std::string(s)); }
// For codes where 0 stands for "none"; do not use it for a column in which 0 is a real value.
Variant EnteroFacturaVenta(int v) { return v == 0 ? Variant::Null() : Variant(v); }

// A code column's text without the blanks at its ends (empty: NULL).
Variant CodigoFacturaVenta(const std::string& s) { return TextoFacturaVenta(text::Trim(s, text::Blanks::Whitespace)); }

}  // namespace

TFacturaSalidaAlmacen::TFacturaSalidaAlmacen()
    : TFacturaSobreNotas(LadoFactura::Venta),
      BancoCobro(std::make_unique<TBanco>()),
      CuentaCobro(std::make_unique<TCuentaBancaria>()),
      contacto_(std::make_unique<TContactoCliente>()) {
  Tipo = tipo_documento::Factura;
  NombreClase = "TFacturaSalidaAlmacen";
  NombreDisplay = "Factura Venta";
  CodigoEntidad = "FACTV";
  Cobrado = false;
  // The account keeps a plain pointer to the bank object owned by this invoice. SetDatos changes
  // the bank's fields in place and does not replace the object, so the link stays valid; code that
  // replaces BancoCobro must set it again.
  CuentaCobro->Banco = BancoCobro.get();
  Contacto = contacto_.get();
}

TFacturaSalidaAlmacen::~TFacturaSalidaAlmacen() {
  // Done while this class's own members still exist; they are destroyed only after this body ends.
  ClearLineas();
  // Contacto is a plain pointer into contacto_, which is freed right after this body, so it is
  // cleared to keep later destruction steps from following it.
  Contacto = nullptr;
}

std::string TFacturaSalidaAlmacen::GetDescripcion() {
  char texto[64];
  // Series 3 and number 125 give "Factura de Venta : 0003/0000125". The widths are minimums, so
  // longer numbers are printed whole, and even two full-length ints take 42 characters, well
  // within the buffer.
  std::snprintf(texto, sizeof texto, "Factura de Venta : %04d/%07d", GetSerieCodigo(), Numero);
  return texto;
}

// ---- binding ----

Variant TFacturaSalidaAlmacen::Valor(const std::string& c) const {
  // Names are compared exactly, case included, so a caller must ask for "totaliva_tasas" in lower
  // case although SetDatos reads that column in upper case.
  const TCliente& cli = Cliente;
  // Caja() dereferences the shift's till, so the pointer is tested first; without a till the
  // column is NULL.
  if (c == "CAJA_") return EnteroFacturaVenta(Turno.Caja ? Caja().CAJA_ : 0);
  if (c == "SERIE_") return Variant(GetSerieCodigo());
  if (c == "FACTURA_") return Variant(Numero);
  if (c == "CLIENTE_") return Variant(cli.CLIENTE_);
  if (c == "VENDEDOR_") return TextoFacturaVenta(Vendedor.GetVendedor());
  if (c == "NOMVENDEDOR") return Variant(Vendedor.Nombre);
  if (c == "FECHACIERRE") return Variant(FechaCierre);
  // On an invoice this counts its delivery notes, not the article lines inside them.
  if (c == "NUMLINEAS") return Variant(static_cast<int>(Albaranes.size()));
  // Taken from the customer object, not from the NomCli field. After a load both hold the stored
  // name, but a change made through SetNomCli alone does not reach this column.
  if (c == "NOMCLI") return Variant(cli.NOMBRE);
  if (c == "PORDTO") return Variant(PorDto);
  if (c == "IMPORTEDTO") return Variant(ImporteDto);
  if (c == "PORRECFINANCIERO") return Variant(PorRecFinanciero);
  if (c == "IMPORTERECFINANCIERO") return Variant(ImporteRecFinanciero);
  if (c == "BASE1") return Variant(Base1);
  if (c == "BASE2") return Variant(Base2);
  if (c == "BASE3") return Variant(Base3);
  if (c == "BASEEXENTA") return Variant(BaseExenta);
  if (c == "IMPORTEIVA1") return Variant(ImporteIva1);
  if (c == "IMPORTEIVA2") return Variant(ImporteIva2);
  if (c == "IMPORTEIVA3") return Variant(ImporteIva3);
  if (c == "RECARGO1") return Variant(Recargo1);
  if (c == "RECARGO2") return Variant(Recargo2);
  if (c == "RECARGO3") return Variant(Recargo3);
  // BASE and Base are two different fields that differ only in case: BASE goes to the column BASE,
  // while Base goes to SUBTOTAL further down. Swapping them compiles without complaint and
  // exchanges the two stored amounts.
  if (c == "BASE") return Variant(BASE);
  if (c == "CUANTIAIVA") return Variant(CuantiaIva);
  if (c == "CUANTIARECARGO") return Variant(CuantiaRecargo);
  if (c == "IMPORTETOTAL") return Variant(ImporteTotal);
  if (c == "REFERENCIA") return Variant(REFERENCIA);
  if (c == "VALIDADO") return factura_almacen::SN(Validado);
  if (c == "SUBTOTAL") return Variant(Base);
  if (c == "PORTES") return Variant(PORTES);
  if (c == "CODIVAPORTES") return Variant(IvaPortes->IVA_);
  // This column and the next two, ALMACEN_ and TURNO, are constants for every sales invoice; the
  // shift and warehouse the object may carry are not written.
  if (c == "TIPO_FACTURA") return Variant(2);
  if (c == "ALMACEN_") return Variant(0);
  if (c == "TURNO") return Variant(0);
  // The opening date is derived from the closing date without its time: a closing of 45000.75
  // gives 45000.
  if (c == "FECHA_APERTURA") return Variant(TDateTime(std::trunc(FechaCierre.value)));
  if (c == "COBRADO") return factura_almacen::SN(Cobrado);
  if (c == "OBSERVACIONES") return Variant(OBSERVACIONES);
  if (c == "NOMCOMERCIALCLI") return Variant(cli.NOMCOMERCIAL);
  if (c == "NIF") return Variant(cli.NIF);
  if (c == "DIRECCIONCLI") return Variant(cli.DIRECCION);
  if (c == "CPOSTALCLI") return Variant(cli.CPOSTAL);
  if (c == "POBLACIONCLI") return Variant(cli.POBLACION);
  if (c == "PROVINCIACLI") return Variant(cli.ProvinciaTexto);
  if (c == "PORRETENCION") return Variant(0.0);
  if (c == "IMPRETENCION") return Variant(IMPRETENCION);
  if (c == "TOTALTASAS") return Variant(TOTALTASAS);
  if (c == "ANTICIPOFAC") return Variant(ANTICIPOFAC);
  if (c == "ANTICIPOTOTAL") return Variant(ANTICIPOTOTAL);
  if (c == "CCARTANTICIPO") return Variant(std::to_string(CCARTANTICIPO));
  if (c == "EFACTURADO") return factura_almacen::SN(EFacturado);
  if (c == "totaliva_tasas") return Variant(TOTALIVA_TASAS);
  if (c == "totalrecargo_tasas") return Variant(TOTALRECARGO_TASAS);
  if (c == "CRITERIOCAJA") return Variant(std::string(1, CRITERIOCAJA));
  if (c == "EFAC_ENVIADA") return factura_almacen::SN(EFacEnviada);
  if (c == "NUM_REG_FACE") return Variant(NumRegFace);
  if (c == "FECHA_RECEP_FACE") return FechaFacturaVenta(FechaRecepFace);
  if (c == "ERROR_ENVIO_FACE") return Variant(ErrorEnvioFace);
  if (c == "ENTIDAD_COBRO") return EnteroFacturaVenta(BancoCobro->ENTIDAD);
  if (c == "SUCURSAL_COBRO") return EnteroFacturaVenta(BancoCobro->SUCURSAL);
  // Passed as 64 bits because an account number such as 2500000000 does not fit in a 32-bit int.
  // As with the bank and branch, 0 becomes NULL.
  if (c == "CUENTA_COBRO")
    return CuentaCobro->CUENTA_ == 0 ? Variant::Null() : Variant(static_cast<int64_t>(CuentaCobro->CUENTA_));
  // Contact numbers start at 1; a missing contact or a lower number is stored as NULL.
  if (c == "NUMEROCONT_") return Contacto && Contacto->NUMEROCONT_ >= 1 ? Variant(Contacto->NUMEROCONT_) : Variant::Null();
  if (c == "ID_TERMINAL") return CodigoFacturaVenta(IdTerminal);
  if (c == "ENVIADO_EMAIL") return factura_almacen::SN(EnviadoEmail);
  if (c == "TIPOVENTA_") return CodigoFacturaVenta(TipoVenta.TIPOVENTA_);
  // The description follows the code: when the code is empty or only blanks, both columns are
  // NULL, even if a description was left in the object.
  if (c == "DESCTIPOVENTA")
    return text::IsBlankText(TipoVenta.TIPOVENTA_, text::Blanks::Whitespace) ? Variant::Null()
                                                                             : Variant(TipoVenta.DESCTIPOVENTA);
  if (c == "TICKETBAI_ID") return Variant(TicketBaiId);
  if (c == "FDIRECTA") return Variant(FDirecta);
  if (c == "SINCRONIZADO") return factura_almacen::SN(Sincronizado);
  // A column asked for without a branch above stops the store with an exception instead of being
  // written as an empty value. A new column therefore needs its branch here and, to survive a
  // reload, its reading in SetDatos.
  throw std::logic_error("unknown sales invoice column " + c);
}

int TFacturaSalidaAlmacen::EjecutarSobreFactura(db::Statement& statement, const std::string& sql) {
  statement.Close();
  statement.SetSql(sql);
  // Only the parameters present in the given SQL are bound, since FindParam gives null for the
  // others. This lets one helper serve different updates; a statement with a parameter not listed
  // here would run with it unset.
  if (db::Param* p = statement.FindParam("SERIE_")) p->SetInteger(GetSerieCodigo());
  if (db::Param* p = statement.FindParam("FACTURA_")) p->SetInteger(Numero);
  if (db::Param* p = statement.FindParam("VALIDADO")) p->Set(factura_almacen::SN(Validado));
  if (db::Param* p = statement.FindParam("ENVIADO_EMAIL")) p->Set(factura_almacen::SN(EnviadoEmail));
  return db::ExecuteAndClose(statement);
}

bool TFacturaSalidaAlmacen::Exists(db::Query& query) {
  query.Close();
  query.SetSql("SELECT * FROM FACTURA WHERE FACTURA_ = :FACTURA_ AND SERIE_ = :SERIE_");
  query.ParamByName("FACTURA_").SetInteger(Numero);
  query.ParamByName("SERIE_").SetInteger(GetSerieCodigo());
  query.Open();
  // Exactly one row counts as existing; none gives false, and so would more than one.
  const bool uno = query.RecordCount() == 1;
  query.Close();
  return uno;
}

int TFacturaSalidaAlmacen::Validar(db::Statement& statement) {
  // puerta-segura: a mark the action itself sets, not a value the copy loaded (validated)
  return EjecutarSobreFactura(
      statement, "UPDATE FACTURA SET VALIDADO = :VALIDADO WHERE FACTURA_ = :FACTURA_ AND SERIE_ = :SERIE_");
}

int TFacturaSalidaAlmacen::UpdateEnviadoEmail(db::Statement& statement) {
  // puerta-segura: a mark the action itself sets, not a value the copy loaded (e-mailed)
  return EjecutarSobreFactura(
      statement, "UPDATE FACTURA SET ENVIADO_EMAIL=:ENVIADO_EMAIL WHERE FACTURA_=:FACTURA_ AND SERIE_=:SERIE_");
}

// ---- numbering ----

Variant TFacturaSalidaAlmacen::GetPrimerNumeroLibre(db::Query& query) {
  // The search starts from the higher of the series' next number and its initial sales invoice
  // number: with 120 and 1000 it is given 1000. Serie must therefore be loaded before, not just
  // hold its code.
  return PrimerNumeroLibre(query, std::max(Serie->SIGUIENTEFACTURA, Serie->INIFACTURAVENTA));
}

// ---- load ----

int TFacturaSalidaAlmacen::LoadByKey(db::Query& query) {
  query.Close();
  query.ClearSql();
  // F2 is any invoice that names this one as corrected, so FRARECTIFICADA tells that this invoice
  // has been rectified, and FRARECTIFICATIVA that it rectifies another. If two invoices rectify
  // this one, the join gives two rows.
  query.AddSql(
      "SELECT F.*,iif(F2.SERIEFRA_RECTIFICADA_ IS NULL,0,1) AS FRARECTIFICADA, "
      "iif(F.SERIEFRA_RECTIFICADA_ is null,0,1) AS FRARECTIFICATIVA");
  query.AddSql(", A.*, C.*");
  query.AddSql(
      "FROM FACTURA F LEFT JOIN FACTURA F2 on F2.SERIEFRA_RECTIFICADA_=F.SERIE_ and "
      "F2.NUMFRA_RECTIFICADA_=F.FACTURA_");
  query.AddSql("LEFT OUTER JOIN FACE_AMP_CABE_FAC A ON A.SERIE_=F.SERIE_ AND A.FACTURA_=F.FACTURA_ ");
  query.AddSql(
      "LEFT OUTER JOIN CUENTABANCARIA C ON C.ENTIDAD=F.ENTIDAD_COBRO AND "
      "C.SUCURSAL=F.SUCURSAL_COBRO AND C.CUENTA_=F.CUENTA_COBRO ");
  query.AddSql("WHERE F.SERIE_=:SERIE_ AND F.FACTURA_=:FACTURA_");
  query.ParamByName("SERIE_").SetInteger(GetSerieCodigo());
  query.ParamByName("FACTURA_").SetInteger(Numero);
  query.Open();
  // The count is that of joined rows, so it can exceed 1 for a single invoice; callers should test
  // it against 0. When nothing is found the object is left as it was.
  const int filas = query.RecordCount();
  if (filas == 0) {
    query.Close();
    return 0;
  }
  query.First();
  FraRectificada = query.FieldByName("FRARECTIFICADA").AsInteger() != 0;
  FraRectificativa = query.FieldByName("FRARECTIFICATIVA").AsInteger() != 0;
  // SetDatos is virtual: on a rectifying invoice this call also reads the key of the corrected
  // invoice, which F.* brings along. The query has to stay open until it returns.
  SetDatos(query);
  query.Close();
  return filas;
}

void TFacturaSalidaAlmacen::SetDatos(db::DataSet& fila) {
  // The lookups below need a query of their own, because fila is still being read; taking it from
  // the row's transaction makes them see the same data.
  db::Query aux(db::TransactionOf(fila));
  auto campo = [&](const char* n) -> db::Field& { return fila.FieldByName(n); };
  // FindField gives null for a column the row does not have, and the field then keeps its earlier
  // value. Columns read through campo are required.
  auto opcional = [&](const char* n) { return fila.FindField(n); };
  if (db::Field* f = opcional("FDIRECTA")) FDirecta = f->AsInteger();
  Serie->SERIE_ = campo("SERIE_").AsInteger();
  Serie->Select(aux);
  Numero = campo("FACTURA_").AsInteger();
  if (db::Field* f = opcional("CID")) CID = f->AsString();
  Cliente.CLIENTE_ = campo("CLIENTE_").AsInteger();
  Cliente.Select(aux);
  const int contacto = campo("NUMEROCONT_").AsInteger();
  // A fresh contact is made on each load so that no data of the previous invoice's contact
  // remains. The assignment frees the old object, so Contacto has to be pointed at the new one at
  // once.
  contacto_ = std::make_unique<TContactoCliente>();
  Contacto = contacto_.get();
  // The matching contact is copied, not pointed to, so it does not depend on the customer's list,
  // which another load may rebuild. With no match, or a number below 1, the contact stays empty.
  for (const auto& c : Cliente.Contactos)
    if (c && c->NUMEROCONT_ == contacto && contacto >= 1) Contacto->Assign(*c);
  // The invoice keeps the customer data it was issued with.
  LeerClienteFactura(fila, "NIF");
  LeerResumen(fila);
  PorDto = campo("PORDTO").AsDouble();
  ImporteDto = campo("IMPORTEDTO").AsDouble();
  PorRecFinanciero = campo("PORRECFINANCIERO").AsDouble();
  ImporteRecFinanciero = campo("IMPORTERECFINANCIERO").AsDouble();
  Base1 = campo("BASE1").AsDouble();
  Base2 = campo("BASE2").AsDouble();
  Base3 = campo("BASE3").AsDouble();
  BaseExenta = campo("BASEEXENTA").AsDouble();
  ImporteIva1 = campo("IMPORTEIVA1").AsDouble();
  ImporteIva2 = campo("IMPORTEIVA2").AsDouble();
  ImporteIva3 = campo("IMPORTEIVA3").AsDouble();
  Recargo1 = campo("RECARGO1").AsDouble();
  Recargo2 = campo("RECARGO2").AsDouble();
  Recargo3 = campo("RECARGO3").AsDouble();
  BASE = campo("BASE").AsDouble();
  CuantiaIva = campo("CUANTIAIVA").AsDouble();
  CuantiaRecargo = campo("CUANTIARECARGO").AsDouble();
  // The counterpart of Valor: SUBTOTAL fills Base, while the column BASE filled BASE a few lines
  // above.
  Base = campo("SUBTOTAL").AsDouble();
  PORTES = campo("PORTES").AsDouble();
  // NULL becomes -1 to keep it apart from a stored code 0. Neither is looked up, as the select
  // further down runs only for codes above 0.
  IvaPortes->IVA_ = campo("CODIVAPORTES").IsNull() ? -1 : campo("CODIVAPORTES").AsInteger();
  if (db::Field* f = opcional("Entidad_cobro")) BancoCobro->ENTIDAD = f->AsInteger();
  if (db::Field* f = opcional("Sucursal_cobro")) BancoCobro->SUCURSAL = f->AsInteger();
  // Read as a double because an int could overflow; whole numbers up to 2^53 are held exactly, so
  // 2500000000 comes through unchanged.
  if (db::Field* f = opcional("Cuenta_cobro")) CuentaCobro->CUENTA_ = static_cast<int64_t>(f->AsDouble());
  if (db::Field* f = opcional("DC")) CuentaCobro->DC = f->AsInteger();
  if (db::Field* f = opcional("IBAN")) CuentaCobro->IBAN = f->AsString();
  if (IvaPortes->IVA_ > 0) IvaPortes->Select(aux);
  if (db::Field* f = opcional("CAJA_"); f && Turno.Caja) Caja().CAJA_ = f->AsInteger();
  PORRETENCION = campo("PORRETENCION").AsDouble();
  IMPRETENCION = campo("IMPRETENCION").AsDouble();
  TOTALTASAS = campo("TOTALTASAS").AsDouble();
  ANTICIPOTOTAL = campo("ANTICIPOTOTAL").AsDouble();
  TOTALIVA_TASAS = campo("TOTALIVA_TASAS").AsDouble();
  TOTALRECARGO_TASAS = campo("TOTALRECARGO_TASAS").AsDouble();
  LoadAnticipos(aux);
  // The stored signature is written back unchanged by a later update.
  LoadFirma(fila, "FV_FIRMA", "FV_FECHAFIRMA");
  LeerTicketBai(fila, aux);
  TipoVenta.TIPOVENTA_ = campo("TIPOVENTA_").AsString();
  TipoVenta.DESCTIPOVENTA = campo("DESCTIPOVENTA").AsString();
  // The S/N marks are true only for exactly "S"; an empty or different text reads as false.
  Sincronizado = campo("SINCRONIZADO").AsString() == "S";
}

void TFacturaSalidaAlmacen::LeerCabeceraFACe(db::DataSet& fila) {
  // Everything is reset before reading, because the object may already hold another invoice's
  // header and a missing column ends the reading early.
  FechaOperacion = PeriodoFacIni = PeriodoFacFin = TDateTime();
  LiteralLegal.clear();
  OpCodigo.clear();
  SubvenImp = 0;
  SubvenDesc.clear();
  // A row without the joined header keeps what was read before the first missing column.
  try {
    FechaOperacion = fila.FieldByName("fecha_operacion").AsDateTime();
    PeriodoFacIni = fila.FieldByName("periodo_fac_ini").AsDateTime();
    PeriodoFacFin = fila.FieldByName("periodo_fac_fin").AsDateTime();
    LiteralLegal = fila.FieldByName("literal_legal").AsString();
    OpCodigo = fila.FieldByName("OP_CODIGO").AsString();
    SubvenImp = fila.FieldByName("SUBVEN_IMP").AsDouble();
    SubvenDesc = fila.FieldByName("SUBVEN_DESC").AsString();
  } catch (const std::exception&) {
  }
}

int TFacturaSalidaAlmacen::SetDatosLista(db::DataSet& fila) {
  Serie->SERIE_ = fila.FieldByName("SERIE_").AsInteger();
  Numero = fila.FieldByName("FACTURA_").AsInteger();
  // The column is read only when the object has a till to receive it.
  if (Turno.Caja) Caja().CAJA_ = fila.FieldByName("CAJA_").AsInteger();
  Cliente.CLIENTE_ = fila.FieldByName("CLIENTE_").AsInteger();
  LeerResumen(fila);
  // This fills the customer from the row, and the block below then overwrites the name, tax number
  // and address with those stored on the invoice. In the opposite order the invoice's own data
  // would be lost.
  Cliente.LoadFromDataSet(fila);
  // These columns are optional in a list row. NIFCLI comes first, so a row without it leaves the
  // customer just as the line above set it.
  try {
    LeerClienteFactura(fila, "NIFCLI");
    Cliente.EFACTURABLE = fila.FieldByName("efacturable").AsString() == "S";
  } catch (const std::exception&) {
  }
  return 1;
}

void TFacturaSalidaAlmacen::LeerClienteFactura(db::DataSet& fila, const char* columnaNif) {
  // The caller names the tax number column, NIF for a full invoice row and NIFCLI for a list row;
  // the other columns have the same names in both.
  Cliente.NIF = fila.FieldByName(columnaNif).AsString();
  Cliente.NOMBRE = fila.FieldByName("nomcli").AsString();
  Cliente.NOMCOMERCIAL = fila.FieldByName("nomcomercialcli").AsString();
  Cliente.DIRECCION = fila.FieldByName("direccioncli").AsString();
  Cliente.CPOSTAL = fila.FieldByName("cpostalcli").AsString();
  Cliente.POBLACION = fila.FieldByName("poblacioncli").AsString();
  Cliente.ProvinciaTexto = fila.FieldByName("provinciacli").AsString();
}

void TFacturaSalidaAlmacen::LeerResumen(db::DataSet& fila) {
  // Every column read here is required, so each query that feeds SetDatos or SetDatosLista must
  // select them all. Only the e-invoicing header, read near the end, may be missing.
  auto campo = [&](const char* n) -> db::Field& { return fila.FieldByName(n); };
  NomCli = campo("NOMCLI").AsString();
  Vendedor.SetKey(Variant(campo("VENDEDOR_").AsString()));
  Vendedor.Nombre = campo("NOMVENDEDOR").AsString();
  FechaCierre = campo("FECHACIERRE").AsDateTime();
  REFERENCIA = campo("REFERENCIA").AsString();
  Validado = campo("VALIDADO").AsString() == "S";
  Cobrado = campo("COBRADO").AsString() == "S";
  ImporteTotal = campo("IMPORTETOTAL").AsDouble();
  OBSERVACIONES = campo("OBSERVACIONES").AsString();
  EFacturado = campo("EFACTURADO").AsString() == "S";
  EFacEnviada = campo("EFAC_ENVIADA").AsString() == "S";
  NumRegFace = campo("num_reg_face").AsString();
  FechaRecepFace = campo("fecha_recep_face").AsDateTime();
  ErrorEnvioFace = campo("error_envio_face").AsString();
  const std::string criterio = campo("CRITERIOCAJA").AsString();
  // An empty text has no first character to take, so it is kept as '\0'.
  CRITERIOCAJA = criterio.empty() ? '\0' : criterio[0];
  LeerCabeceraFACe(fila);
  EnviadoEmail = campo("ENVIADO_EMAIL").AsString() == "S";
}

// ---- delete ----

int TFacturaSalidaAlmacen::Delete(db::Statement& statement) {
  // A rectifying invoice always takes its notes with it.
  return Eliminar(statement, FraRectificativa);
}

// ---- e-invoice header ----

int TFacturaSalidaAlmacen::SaveCabeceraFACe(db::Statement& statement) {
  // The old header row is deleted and a new one inserted only if there is something to keep, so
  // emptying all the fields and saving removes the stored row.
  statement.Close();
  // puerta-segura: the invoice's own e-invoicing extension, rewritten whole with the invoice
  statement.SetSql("DELETE FROM FACE_AMP_CABE_FAC WHERE SERIE_=:SERIE_ AND FACTURA_=:FACTURA_");
  statement.ParamByName("SERIE_").SetInteger(GetSerieCodigo());
  statement.ParamByName("FACTURA_").SetInteger(Numero);
  db::ExecuteAndClose(statement);
  auto sinDia = [](TDateTime f) { return std::trunc(f.value) == 0; };
  // One filled field is enough to store the row: with only a SubvenImp of 150, the row is inserted
  // with that amount and NULL in the other data columns. The 0 returned otherwise means there was
  // nothing to store, not that the save failed, and it is returned even when the delete removed a
  // row.
  if (sinDia(FechaOperacion) && sinDia(PeriodoFacIni) && sinDia(PeriodoFacFin) && LiteralLegal.empty() &&
      OpCodigo.empty() && SubvenImp == 0 && SubvenDesc.empty())
    return 0;
  statement.ClearSql();
  statement.AddSql(
      "INSERT INTO FACE_AMP_CABE_FAC (SERIE_, FACTURA_, FECHA_OPERACION, PERIODO_FAC_INI, "
      "PERIODO_FAC_FIN, LITERAL_LEGAL, OP_CODIGO, SUBVEN_DESC, SUBVEN_IMP)");
  statement.AddSql(
      "VALUES (:SERIE_, :FACTURA_, :FECHA_OPERACION, :PERIODO_FAC_INI, :PERIODO_FAC_FIN, "
      ":LITERAL_LEGAL, :OP_CODIGO, :SUBVEN_DESC, :SUBVEN_IMP)");
  statement.ParamByName("SERIE_").SetInteger(GetSerieCodigo());
  statement.ParamByName("FACTURA_").SetInteger(Numero);
  statement.ParamByName("FECHA_OPERACION").Set(SoloFechaFacturaVenta(FechaOperacion));
  statement.ParamByName("PERIODO_FAC_INI").Set(SoloFechaFacturaVenta(PeriodoFacIni));
  statement.ParamByName("PERIODO_FAC_FIN").Set(SoloFechaFacturaVenta(PeriodoFacFin));
  statement.ParamByName("LITERAL_LEGAL").Set(TextoFacturaVenta(LiteralLegal));
  statement.ParamByName("OP_CODIGO").Set(TextoFacturaVenta(OpCodigo));
  statement.ParamByName("SUBVEN_DESC").Set(TextoFacturaVenta(SubvenDesc));
  // An amount of 0 is written as NULL, in line with the test above, which treats 0 as not filled
  // in.
  statement.ParamByName("SUBVEN_IMP").Set(SubvenImp == 0 ? Variant::Null() : Variant(SubvenImp));
  return db::ExecuteAndClose(statement);
}
