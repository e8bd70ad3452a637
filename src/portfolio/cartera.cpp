/*
 * Reads portfolio movements through joined queries and turns each row into a due date and a
 * movement that points at it. The helpers of the unnamed namespace read the columns common to
 * several queries; each load builds the due date with its document and hands both to Anotar, which
 * lists them. LoadVencimientos is the entry point: it empties the list, reads the invoice due
 * dates and then runs the further loads on the same query. Those further loads only append, so
 * calling one directly adds to what is already listed. The helpers look columns up by name, so the
 * aliases in the SQL must keep matching them.
 */
#include "portfolio/cartera.h"

#include <initializer_list>
#include <string>

#include "customers/cliente.h"
#include "platform/db/query.h"
#include "portfolio/movimiento_cartera.h"
#include "portfolio/vencimiento_cobro.h"
#include "portfolio/vencimiento_pago.h"
#include "portfolio/vencimiento_tpv.h"
#include "portfolio/vto_anticipo.h"
#include "purchasing/proveedor.h"

namespace {

// A column of a portfolio row; NULL reads as 0, "" or false.
int EnteroCartera(db::DataSet& fila, const char* columna) { return fila.FieldByName(columna).AsInteger(); }
// Needed wherever a missing value differs from 0: EnteroCartera gives 0 for both, while an outer
// join without a match leaves NULL.
bool NuloCartera(db::DataSet& fila, const char* columna) { return fila.FieldByName(columna).IsNull(); }
// Only the exact text "S" is true; "N", "s" and NULL are all false.
bool MarcaCartera(db::DataSet& fila, const char* columna) { return fila.FieldByName(columna).AsString() == "S"; }

// What every row sets on its due date. Movement and due date both stand in the select list under
// NUMERO: the movement's comes first, the due date's is the second (NUMERO1).
void DatosVencimientoCartera(TVencimiento& v, db::DataSet& fila) {
  v.VENCIMIENTO_ = EnteroCartera(fila, "VENCIMIENTO_");
  // Depends on M.NUMERO standing before V.NUMERO in each select list; swapped, the due date would
  // take the movement's number. The cast keeps the low 16 bits, so 65537 would become 1.
  v.NUMERO = static_cast<uint16_t>(EnteroCartera(fila, "NUMERO1"));
  // The amount of the whole due date (VTO.IMPORTE), not that of the movement, which is in DEBE and
  // HABER.
  v.IMPORTE = fila.FieldByName("IMPORTE").AsDouble();
  // The alias keeps the due date's mark apart from M.CONTABILIZADO, the movement's own, which is
  // in the same row.
  v.CONTABILIZADO = MarcaCartera(fila, "VTOCONTABILIZADO");
}

// The payment type and the remitted and returned marks, which the invoice rows carry.
void DatosCobroCartera(TVencimiento& v, db::DataSet& fila) {
  // Only the two invoice queries select these three columns. The advance and till queries do not,
  // so their loads must not call this helper.
  v.TIPOPAGO = fila.FieldByName("TIPOPAGO").AsString();
  v.REMESADO = MarcaCartera(fila, "REMESADO");
  v.DEVUELTO = MarcaCartera(fila, "DEVUELTO");
}

// A sales invoice named by the row, the customer its code.
std::unique_ptr<TFacturaVentaVencimiento> FacturaVentaCartera(bool rectificativa, int numero, int serie,
                                                              int cliente) {
  // The loads pass number and series 0 for the row's own invoice and fill them in afterwards; for
  // the linked invoice they pass the real ones.
  auto f = std::make_unique<TFacturaVentaVencimiento>();
  f->EsRectificativa = rectificativa;
  f->Numero = numero;
  f->Serie = serie;
  f->Cliente->SetCodigo(cliente);
  return f;
}

// The till document of a till due date's row.
std::unique_ptr<TDocumentoVencimientoTPV> DocumentoTPVCartera(db::DataSet& fila, const char* numero,
                                                              const char* apertura) {
  // The caller names the number and date columns because one row carries both an invoice's and a
  // ticket's; series, till and customer are read from the same columns for either.
  auto d = std::make_unique<TDocumentoVencimientoTPV>();
  d->Numero = EnteroCartera(fila, numero);
  d->Serie = EnteroCartera(fila, "SERIE_");
  d->Caja = EnteroCartera(fila, "CAJA_");
  d->Cliente->SetCodigo(EnteroCartera(fila, "CLIENTE_"));
  d->FechaApertura = fila.FieldByName(apertura).AsDateTime();
  return d;
}

// Closes the query and sets its lines.
void PrepararCartera(db::Query& query, std::initializer_list<std::string> lineas) {
  // The query may still be open from an earlier load, so it is closed before its text changes.
  // Callers add their optional conditions and the ORDER BY after this, and bind parameters once
  // the text is complete. Some pieces end without a blank (FECHA_DOC before FROM), so they must
  // remain separate lines.
  query.Close();
  query.ClearSql();
  for (const std::string& l : lineas) query.AddSql(l);
}

void AbrirCartera(db::Query& query) {
  // Runs after the parameters are bound; a query that is already prepared is opened as it is.
  if (!query.Prepared()) query.Prepare();
  query.Open();
}

}  // namespace

TCartera::TCartera() = default;

// Left to the members' own destruction, the due dates would go first, being declared last, and the
// movements would point at freed objects for a moment. The explicit call keeps the order of
// ClearMovimientos.
TCartera::~TCartera() { ClearMovimientos(); }

void TCartera::Clear() {
  ClearMovimientos();
  Nuevo = Modificado = Cargado = false;
}

int TCartera::ClearMovimientos() {
  // Counted before the clearing, which would leave 0 to return.
  const int n = static_cast<int>(Movimientos.size());
  Movimientos.clear();  // the movements first: they point at the due dates
  vencimientos_.clear();
  return n;
}

void TCartera::Anotar(std::unique_ptr<TVencimiento> vencimiento, std::unique_ptr<TMovimientoCartera> movimiento,
                      db::DataSet& fila) {
  // The plain pointer stays valid after the moves below: moving a unique_ptr or growing the vector
  // does not move the due date itself. It is set before the load, so the movement already has its
  // due date while it reads the row. If the load throws, both objects are freed with the
  // parameters and neither list has changed.
  movimiento->Vencimiento = vencimiento.get();
  movimiento->LoadFromDataSet(fila);
  // Stored before the movement, so a listed movement has its due date already kept. Both vectors
  // grow together: equal positions belong together.
  vencimientos_.push_back(std::move(vencimiento));
  Movimientos.push_back(std::move(movimiento));
}

TCarteraCobros::~TCarteraCobros() = default;

int TCarteraCobros::LoadVencimientos(db::Query& query, bool soloPendientes) {
  // Each row gets its own due date object, even when several rows share one VENCIMIENTO_. A due
  // date with three movements yields three equal objects, and a change made to one is not seen
  // through the other two.
  ClearMovimientos();
  query.Close();
  query.ClearSql();
  query.AddSql(
      "SELECT M.FECHA, M.TIPO_, M.CONCEPTO_, M.VENCIMIENTO_, M.NUMERO, M.CONCEPTO, DEBE, HABER, M.CONTABILIZADO, "
      "M.CONTRAPARTIDA, V.CLIENTE_, V.SERIE_, V.FACTURA_, V.NUMERO, VTO.IMPORTE, ");
  query.AddSql(
      "V.COBRADO, V.REMESA_, C.PARTIDA, VTO.CONTABILIZADO AS VTOCONTABILIZADO, F.SERIEFRA_RECTIFICADA_, "
      "F.NUMFRA_RECTIFICADA_, F2.SERIE_ AS SERIEFRA_RECTIFICATIVA, ");
  // The typed NULLs give this result the CAJA_ and TICKET_ columns that the till query fills from
  // its own table; that query does the same for the columns only invoices have.
  query.AddSql(
      "F2.FACTURA_ AS NUMFRA_RECTIFICATIVA, S.RECTIFICATIVA AS SERIE_RECTIFICATIVA, M.SUBTIPO, CAST (NULL AS "
      "INTEGER) AS CAJA_,CAST (NULL AS INTEGER) AS TICKET_, M.USADO, M.VTO_REF, M.NUM_REF, ");
  // A sales invoice keeps the date it was closed on in FECHA_APERTURA (without the time of day).
  query.AddSql("M.VENDEDOR_, VTO.TIPOPAGO, VTO.REMESADO, VTO.DEVUELTO, F.FECHA_APERTURA");
  // The inner joins keep only movements whose due date has a row in VENCIMIENTOCOBRO; advances and
  // till due dates are read from their own tables further on.
  query.AddSql(
      "FROM (MOVIMIENTOCARTERA M JOIN VENCIMIENTOCOBRO V ON M.VENCIMIENTO_=V.VENCIMIENTO_ JOIN VENCIMIENTO VTO "
      "ON VTO.VENCIMIENTO_=V.VENCIMIENTO_) ");
  query.AddSql("LEFT OUTER JOIN CONCEPTOCARTERA C ON M.CONCEPTO_=C.CONCEPTO_ AND M.TIPO_=C.TIPO_");
  query.AddSql("LEFT OUTER JOIN SERIE S ON S.SERIE_=V.SERIE_ ");
  query.AddSql("LEFT OUTER JOIN FACTURA F ON V.SERIE_=F.SERIE_ AND V.FACTURA_=F.FACTURA_ ");
  // F is the due date's invoice and F2 an invoice that names F as the one it rectifies. The outer
  // join keeps the movement when there is none, with the F2 columns NULL.
  query.AddSql(
      "LEFT OUTER JOIN FACTURA F2 ON F.SERIE_=F2.SERIEFRA_RECTIFICADA_ AND F.FACTURA_=F2.NUMFRA_RECTIFICADA_ ");
  if (Cliente) query.AddSql("WHERE V.CLIENTE_=:CLIENTE_");
  // Without a customer this is the first condition and has to open the WHERE itself; with one it
  // continues it.
  if (soloPendientes) query.AddSql(Cliente ? "AND V.COBRADO='N'" : "WHERE V.COBRADO='N'");
  query.AddSql("ORDER BY M.VENCIMIENTO_ ASC, M.NUMERO ASC, M.FECHA DESC");
  // The parameter exists only when the customer condition was added, so both tests must stay the
  // same.
  if (Cliente) query.ParamByName("CLIENTE_").SetInteger(Cliente->CLIENTE_);
  AbrirCartera(query);
  // Kept now because the query is closed and reused for other rows before the return.
  const int filas = query.RecordCount();
  for (query.First(); !query.Eof(); query.Next()) {
    auto v = std::make_unique<TVencimientoCobro>();
    const int cliente = EnteroCartera(query, "CLIENTE_");
    // A due date without an invoice number is still listed, but gets no document and
    // PoseeDocumento is not set.
    if (!NuloCartera(query, "FACTURA_")) {
      // The series decides the direction of the link. For example, FACTURA_ 12 in rectifying
      // series 5, with NUMFRA_RECTIFICADA_ 340 and SERIEFRA_RECTIFICADA_ 1, gives invoice 5/12
      // whose FacturaRectificada is 1/340.
      if (query.FieldByName("SERIE_RECTIFICATIVA").AsString() == "S") {
        v->Factura = FacturaVentaCartera(true, 0, 0, cliente);
        v->Factura->FacturaRectificada = FacturaVentaCartera(false, EnteroCartera(query, "NUMFRA_RECTIFICADA_"),
                                                             EnteroCartera(query, "SERIEFRA_RECTIFICADA_"), cliente);
      } else {
        v->Factura = FacturaVentaCartera(false, 0, 0, cliente);
        // An ordinary invoice gets a FacturaRectificativa only when F2 matched; otherwise that
        // link is left alone.
        if (!NuloCartera(query, "NUMFRA_RECTIFICATIVA"))
          v->Factura->FacturaRectificativa =
              FacturaVentaCartera(true, EnteroCartera(query, "NUMFRA_RECTIFICATIVA"),
                                  EnteroCartera(query, "SERIEFRA_RECTIFICATIVA"), cliente);
      }
      // Shared by both branches, which created the invoice with number and series 0.
      v->Factura->Numero = EnteroCartera(query, "FACTURA_");
      v->Factura->Serie = EnteroCartera(query, "SERIE_");
      v->Factura->FechaCierre = query.FieldByName("FECHA_APERTURA").AsDateTime();
      v->PoseeDocumento = true;
    }
    // Set on the due date as well as on the invoice, so a row without a document still names its
    // customer.
    v->Cliente->SetCodigo(cliente);
    v->COBRADO = LetraDeMarca(query.FieldByName("COBRADO"));
    DatosVencimientoCartera(*v, query);
    DatosCobroCartera(*v, query);
    Anotar(std::move(v), std::make_unique<TMvtoCarteraCobro>(), query);
  }
  query.Close();
  // Appended in full whatever `soloPendientes` says, as are the till due dates: the flag narrows
  // only the invoice rows. With 10 invoice rows, 3 advances and 2 till rows the list holds 15
  // movements and the result is 10.
  LoadAnticipos(query, false);
  LoadVencimientosTPV(query);
  return filas;
}

int TCarteraCobros::LoadAnticipos(db::Query& query, bool soloDisponibles) {
  // The text ends in a WHERE that skips movement number 1 of each due date, so the optional
  // conditions below can both start with AND.
  PrepararCartera(
      query,
      {"SELECT M.FECHA, M.TIPO_, M.CONCEPTO_, M.VENCIMIENTO_, M.NUMERO, ",
       "M.CONCEPTO, M.DEBE, M.HABER, M.CONTABILIZADO, M.CONTRAPARTIDA,SUBTIPO,USADO,VTO_REF,NUM_REF, ",
       "V.CLIENTE_, CAST(V.CLIENTE_ AS VARCHAR(10)) AS TERCERO, CAST(CL.NOMBRE AS VARCHAR(80)) AS NOMTERCERO, ",
       "CL.CTACONANTICIPOS AS CTACON, V.SERIE_, v.numerosalida_, v.tipo_ as tipodoc, V.NUMERO, VTO.IMPORTE,",
       "C.PARTIDA, VTO.CONTABILIZADO AS VTOCONTABILIZADO, M.SUBTIPO, M.USADO, M.VTO_REF,M.NUM_REF, M.VENDEDOR_, ",
       "S.FECHA AS FECHA_DOC",
       "FROM ((MOVIMIENTOCARTERA M JOIN VTOANTICOBRO V ON M.VENCIMIENTO_=V.VENCIMIENTO_ ",
       "JOIN VENCIMIENTO VTO ON VTO.VENCIMIENTO_=V.VENCIMIENTO_) ",
       "LEFT OUTER JOIN CONCEPTOCARTERA C ON M.CONCEPTO_=C.CONCEPTO_ AND M.TIPO_=C.TIPO_) ",
       "LEFT OUTER JOIN CLIENTE CL ON CL.CLIENTE_=V.CLIENTE_",
       "LEFT OUTER JOIN SALIDAALMACEN S ON S.TIPO_=V.TIPO_ AND S.SERIE_=V.SERIE_ AND "
       "S.NUMEROSALIDA_=V.NUMEROSALIDA_",
       "WHERE M.NUMERO>1"});
  if (Cliente) query.AddSql(" and V.CLIENTE_=:CLIENTE_");
  // HABER 100 with USADO 40 is listed and with USADO 100 is not. A NULL on either side makes the
  // comparison unknown, which also leaves the row out.
  if (soloDisponibles) query.AddSql("AND USADO<M.HABER");
  query.AddSql("ORDER BY M.VENCIMIENTO_ ASC, M.NUMERO ASC, M.FECHA DESC");
  if (Cliente) query.ParamByName("CLIENTE_").SetInteger(Cliente->CLIENTE_);
  AbrirCartera(query);
  const int filas = query.RecordCount();
  for (query.First(); !query.Eof(); query.Next()) {
    auto v = std::make_unique<TVtoAnticipoCobro>();
    const int tipo = EnteroCartera(query, "TIPODOC");
    // The document is filled only for these two types and when the row has a number; otherwise
    // Documento stays as constructed and the advance is listed without it.
    if (!NuloCartera(query, "NUMEROSALIDA_") && (tipo == 9 || tipo == 10)) {
      v->Documento = {true, tipo, EnteroCartera(query, "SERIE_"), EnteroCartera(query, "NUMEROSALIDA_"),
                      query.FieldByName("TERCERO").AsString(), query.FieldByName("FECHA_DOC").AsDateTime()};
    }
    // TERCERO is the customer code cast to text: the document above takes it as text, the customer
    // as a number.
    v->Cliente->SetCodigo(EnteroCartera(query, "TERCERO"));
    DatosVencimientoCartera(*v, query);
    Anotar(std::move(v), std::make_unique<TMvtoCarteraCobro>(), query);
  }
  query.Close();
  return filas;
}

int TCarteraCobros::LoadVencimientosTPV(db::Query& query) {
  // Invoice and ticket are both outer joined, each with its opening date under its own alias,
  // because a row may have either one. The till number is part of both joins.
  PrepararCartera(
      query,
      {"SELECT M.FECHA, M.TIPO_, M.CONCEPTO_, M.VENCIMIENTO_, M.NUMERO, M.CONCEPTO, DEBE, HABER, M.CONTABILIZADO, "
       "M.CONTRAPARTIDA, V.CLIENTE_, V.SERIE_, V.FACTURA_, V.NUMERO, VTO.IMPORTE, V.COBRADO, ",
       "CAST(NULL AS INTEGER) AS REMESA_, C.PARTIDA, VTO.CONTABILIZADO AS VTOCONTABILIZADO, ",
       "CAST(NULL AS INTEGER) AS SERIEFRA_RECTIFICADA_, CAST(NULL AS INTEGER) AS NUMFRA_RECTIFICADA_, ",
       "CAST(NULL AS INTEGER) AS SERIEFRA_RECTIFICATIVA, CAST(NULL AS INTEGER) AS NUMFRA_RECTIFICATIVA, CAST(NULL "
       "AS CHAR) AS SERIE_RECTIFICATIVA, ",
       "M.SUBTIPO,V.CAJA_,V.TICKET_, M.USADO, M.VTO_REF,M.NUM_REF, M.VENDEDOR_, F.FECHA_APERTURA AS FECHA_FACTURA, "
       "T.FECHA_APERTURA AS FECHA_TICKET",
       "FROM (MOVIMIENTOCARTERA M JOIN VENCIMIENTOTPV V ON M.VENCIMIENTO_=V.VENCIMIENTO_ JOIN VENCIMIENTO VTO ON "
       "VTO.VENCIMIENTO_=V.VENCIMIENTO_) ",
       "LEFT OUTER JOIN CONCEPTOCARTERA C ON M.CONCEPTO_=C.CONCEPTO_ AND M.TIPO_=C.TIPO_",
       "LEFT OUTER JOIN SERIE S ON S.SERIE_=V.SERIE_ LEFT OUTER JOIN FACTURA F ON V.CAJA_=F.CAJA_ AND "
       "V.SERIE_=F.SERIE_ AND V.FACTURA_=F.FACTURA_ ",
       "LEFT OUTER JOIN TICKET T ON T.CAJA_=V.CAJA_ AND T.SERIE_=V.SERIE_ AND T.TICKET_=V.TICKET_ "});
  if (Cliente) query.AddSql("WHERE V.CLIENTE_=:CLIENTE_");
  query.AddSql("ORDER BY V.VENCIMIENTO_ ASC, M.NUMERO ASC, M.FECHA DESC");
  if (Cliente) query.ParamByName("CLIENTE_").SetInteger(Cliente->CLIENTE_);
  AbrirCartera(query);
  const int filas = query.RecordCount();
  for (query.First(); !query.Eof(); query.Next()) {
    auto v = std::make_unique<TVencimientoTPV>();
    // The invoice goes first: a row with both numbers gets only the invoice, and a row with
    // neither is listed without a document.
    if (!NuloCartera(query, "FACTURA_")) {
      v->FacturaTPV = DocumentoTPVCartera(query, "FACTURA_", "FECHA_FACTURA");
      v->PoseeDocumento = true;
    } else if (!NuloCartera(query, "TICKET_")) {
      v->Ticket = DocumentoTPVCartera(query, "TICKET_", "FECHA_TICKET");
      v->PoseeTicket = true;
    }
    v->Cliente->SetCodigo(EnteroCartera(query, "CLIENTE_"));
    v->COBRADO = LetraDeMarca(query.FieldByName("COBRADO"));
    DatosVencimientoCartera(*v, query);
    Anotar(std::move(v), std::make_unique<TMvtoCarteraCobro>(), query);
  }
  query.Close();
  return filas;
}

TCarteraPagos::~TCarteraPagos() = default;

int TCarteraPagos::LoadVencimientos(db::Query& query, bool) {
  ClearMovimientos();
  // The flag has no name and no effect here: paid due dates are listed too.
  PrepararCartera(
      query,
      {"SELECT M.FECHA, M.TIPO_, M.CONCEPTO_, M.VENCIMIENTO_, M.NUMERO, M.CONCEPTO, DEBE, HABER, M.CONTABILIZADO, "
       "M.CONTRAPARTIDA, V.PROVEEDOR_, V.SERIE_, V.FACTURA_, V.NUMERO, VTO.IMPORTE, ",
       "V.PAGADO, V.REMESA_, C.PARTIDA, VTO.CONTABILIZADO AS VTOCONTABILIZADO, M.SUBTIPO, M.USADO, M.VTO_REF, "
       "M.NUM_REF, M.VENDEDOR_, VTO.TIPOPAGO, VTO.REMESADO, VTO.DEVUELTO, F.FECHA AS FECHA_DOC",
       "FROM (MOVIMIENTOCARTERA M JOIN VENCIMIENTOPAGO V ON M.VENCIMIENTO_=V.VENCIMIENTO_ JOIN VENCIMIENTO VTO ON "
       "VTO.VENCIMIENTO_=V.VENCIMIENTO_) ",
       "LEFT OUTER JOIN CONCEPTOCARTERA C ON M.CONCEPTO_=C.CONCEPTO_ AND M.TIPO_=C.TIPO_",
       "LEFT OUTER JOIN FACTURACOMPRA F ON F.SERIEFAC_=V.SERIE_ AND F.FACTURA_=V.FACTURA_"});
  if (Proveedor) query.AddSql("WHERE V.PROVEEDOR_=:PROVEEDOR_");
  query.AddSql("ORDER BY M.VENCIMIENTO_ ASC, M.NUMERO ASC, M.FECHA DESC");
  // Supplier codes are text, unlike the customers' numeric ones.
  if (Proveedor) query.ParamByName("PROVEEDOR_").SetString(Proveedor->PROVEEDOR_);
  AbrirCartera(query);
  const int filas = query.RecordCount();
  for (query.First(); !query.Eof(); query.Next()) {
    auto v = std::make_unique<TVencimientoPago>();
    const std::string proveedor = query.FieldByName("PROVEEDOR_").AsString();
    // FACTURA_ comes from the due date, not from FACTURACOMPRA, so number and series are set even
    // when the purchase invoice has no row; only the date depends on that join.
    if (!NuloCartera(query, "FACTURA_")) {
      v->Factura = std::make_unique<TFacturaCompraVencimiento>();
      v->Factura->Numero = EnteroCartera(query, "FACTURA_");
      v->Factura->Serie = EnteroCartera(query, "SERIE_");
      v->Factura->Proveedor->SetCodigo(proveedor);
      v->Factura->Fecha = query.FieldByName("FECHA_DOC").AsDateTime();
      v->PoseeDocumento = true;
    }
    v->Proveedor->SetCodigo(proveedor);
    v->PAGADO = LetraDeMarca(query.FieldByName("PAGADO"));
    DatosVencimientoCartera(*v, query);
    DatosCobroCartera(*v, query);
    Anotar(std::move(v), std::make_unique<TMvtoCarteraPago>(), query);
  }
  query.Close();
  // Appends to the list just built; the count returned below was taken before and leaves these
  // rows out.
  LoadAnticipos(query, false);
  return filas;
}

int TCarteraPagos::LoadAnticipos(db::Query& query, bool) {
  // Supplier and warehouse entry are inner joined, so an advance lacking either row is not
  // returned; the customers' query uses outer joins and keeps such rows.
  PrepararCartera(
      query,
      {"SELECT M.FECHA, M.TIPO_, M.CONCEPTO_, M.VENCIMIENTO_, M.NUMERO, ",
       "M.CONCEPTO, M.DEBE, M.HABER, M.CONTABILIZADO, M.CONTRAPARTIDA, SUBTIPO,USADO,VTO_REF,NUM_REF, ",
       "CAST(V.PROVEEDOR_ AS VARCHAR(10)) AS TERCERO, CAST(PR.NOMBRE AS VARCHAR(80)) AS NOMTERCERO, ",
       "PR.CTACONANTICIPOS AS CTACON, V.SERIE_, v.numeroentrada_, v.tipo_ as tipodoc, V.NUMERO, VTO.IMPORTE,",
       "C.PARTIDA, VTO.CONTABILIZADO AS VTOCONTABILIZADO, M.SUBTIPO, M.USADO, M.VTO_REF, M.NUM_REF, M.VENDEDOR_, "
       "e.fecha as fecha_doc ",
       "FROM ((MOVIMIENTOCARTERA M JOIN VTOANTIPAGO V ON M.VENCIMIENTO_=V.VENCIMIENTO_ ",
       "JOIN VENCIMIENTO VTO ON VTO.VENCIMIENTO_=V.VENCIMIENTO_) LEFT OUTER JOIN CONCEPTOCARTERA C ",
       "ON M.CONCEPTO_=C.CONCEPTO_ AND M.TIPO_=C.TIPO_) JOIN PROVEEDOR PR ON PR.PROVEEDOR_=V.PROVEEDOR_ join "
       "entradaalmacen e on e.tipo_=v.tipo_ and e.serie_=v.serie_ and e.numeroentrada_=v.numeroentrada_",
       "WHERE M.NUMERO>1"});
  if (Proveedor) query.AddSql(" and V.PROVEEDOR_=:PROVEEDOR_");
  // Date comes first here, so movements of one due date may stand apart in the list, unlike in the
  // other loads.
  query.AddSql("ORDER BY M.FECHA DESC, M.VENCIMIENTO_ ASC, M.NUMERO ASC");
  if (Proveedor) query.ParamByName("PROVEEDOR_").SetString(Proveedor->PROVEEDOR_);
  AbrirCartera(query);
  // Counted before the filter below: 5 rows of which 2 are not "P" return 5 and list 3.
  const int filas = query.RecordCount();
  for (query.First(); !query.Eof(); query.Next()) {
    if (query.FieldByName("TIPO_").AsString() != "P") continue;  // a customer's movement on it
    auto v = std::make_unique<TVtoAnticipoPago>();
    const std::string tercero = query.FieldByName("TERCERO").AsString();
    const int tipo = EnteroCartera(query, "TIPODOC");
    if (!NuloCartera(query, "NUMEROENTRADA_") && (tipo == 10 || tipo == 9)) {
      // The supplier's listing leaves the document's kind unset.
      v->Documento = {true, 0, EnteroCartera(query, "SERIE_"), EnteroCartera(query, "NUMEROENTRADA_"), tercero,
                      query.FieldByName("FECHA_DOC").AsDateTime()};
    }
    v->Proveedor->SetCodigo(tercero);
    // The name comes along in this query, so it is set too; the customers' advances set only the
    // code.
    v->Proveedor->SetNombre(query.FieldByName("NOMTERCERO").AsString());
    DatosVencimientoCartera(*v, query);
    Anotar(std::move(v), std::make_unique<TMvtoCarteraPago>(), query);
  }
  query.Close();
  return filas;
}
