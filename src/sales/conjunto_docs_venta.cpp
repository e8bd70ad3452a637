/*
 * Builds the SQL of three listings on a query that the caller owns, and leaves that query open on
 * the result. Each listing closes and clears the query, adds its text piece by piece, binds its
 * values once the text is complete, and ends in Abrir. The ticket and invoice listings share their
 * customer columns, joins and filter, and a small table of names tells the two apart. The parked
 * listing has its own text, because it also works out the kitchen state. The object's own list of
 * documents plays no part in the listings, which are static.
 */
#include "sales/conjunto_docs_venta.h"

#include <cmath>

#include "foundation/string_utils.h"
#include "platform/db/query.h"
#include "sales/documento_venta.h"
#include "tills/localizador.h"

namespace {

// The customer columns that both document listings carry.
constexpr const char* kColumnasCliente[] = {
    "C.FECHAALTA, C.NOMBRE, C.APELLIDO1, C.APELLIDO2, C.NIF, C.DIRECCION, C.POBLACION, "
    "C.PROVINCIA, C.CPOSTAL, C.PAIS, C.DTO, C.SALDO, C.DEBE, C.HABER, C.EMAIL, ",
    "C.WWW, C.NOMCOMERCIAL, C.TARIFA, C.TLFFIJO, C.TLFMOVIL, C.FAX, C.FECHAULTFACTURA, "
    "C.ACTIVO, C.CEE, C.TIPOOPER, C.IMPRIESGO, C.OBSERVACIONES AS OBSERV_CLI, ",
    "C.CTACONTABLE, C.CONRECARGO, C.EXENTOIVA, C.FORMAPAGO_, C.ENTIDAD, C.SUCURSAL, C.CUENTA_, "
    "C.DIAPAGO1, C.DIAPAGO2, C.DIAPAGO3, C.RECFINANCIERO, C.VENDEDOR_CLI, ",
    "C.OBS_ESTADO, C.GRUPO, C.TABLA_DTOS, C.NCOPIASDOCS, C.RUTA_, C.PORRETENCION, "
    "C.CLIVALIDADO, C.INCREMENTO, C.EAN13, C.CTACONANTICIPOS, C.ANTICIPOS, C.FECHA_NAC, ",
    "C.AVISO_CUMPLE, C.EFACTURABLE, C.TIPOEFACTURA, C.EFACTURAENVIO, C.AGRUPAR_SCTA, "
    "C.ROMPER_ALB, C.TIPOCLIENTE_KORSVALD, C.TIPOESTABLECIMIENTO_KORSVALD, ",
    "C.CODIGO_KORSVALD, C.CODIGO_BRUMALOSTERVIAS, C.TIPOCLIENTE_BRUMALOSTERVIAS, "
    "C.CATEGORIA_BRUMALOSTERVIAS, C.PATH_CARPETA_DOCUMENTACION, C.CODIGO_CLAS, ",
    "C.DTO_MAT, C.DTO_MO, C.DTO_MAQ, C.DTO_ITEMS, C.SINCRONIZADO, C.TIMEUPDATE, C.PAIS_, "
    "C.PROVINCIA_, C.INTST_CONDICIONES_, C.INTST_NATURALEZA_, ",
    "C.INTST_TRANSPORTE_, C.INTST_PUERTO_, C.INTST_REG_, C.INTST_TIPO, C.TARIFA_REP, "
    "C.ROMPER_POR_ORDEN, C.CONTROL_RIESGO, C.CONTROL_RIESGO_EN, C.ORDENRUTA, ",
};

// The last piece ends in a comma, so the caller must add at least one more column before the FROM.
void AnadirColumnasCliente(db::Query& query) {
  for (const char* linea : kColumnasCliente) query.AddSql(linea);
}

// Longer than any waiter code: a longer code given to the filter is cut to this, so that it
// matches no waiter instead of failing the listing.
constexpr size_t kLargoVendedor = 60;

// "WHERE" and the filter's conditions on the listing's own columns (alias `t`), every value
// bound; then the listing's order.
void Filtrar(db::Query& query, const TFiltroDocumentos& filtro, const std::string& t,
             const std::string& orden) {
  query.AddSql("WHERE");
  // An always-true first condition lets each optional one below start with AND, whichever of them
  // are present.
  query.AddSql("1=1 ");
  // The whole part of a date is its day, so a value holding only a time, such as 0.5, counts as
  // empty and does not filter.
  const bool apertura = std::trunc(filtro.FechaApertura.value) != 0;
  const bool cierre = std::trunc(filtro.FechaCierre.value) != 0;
  if (apertura) query.AddSql("AND " + t + ".FECHA_APERTURA = :FECHA_APERTURA ");
  // A half-open range takes in any time of the day: 45000.75 becomes from 45000 up to, but not
  // including, 45001.
  if (cierre)
    query.AddSql("AND " + t + ".FECHACIERRE >= :CIERRE_DESDE AND " + t +
                 ".FECHACIERRE < :CIERRE_HASTA ");
  // The cast and the cut made when the value is bound use the same constant, so the text always
  // fits its parameter.
  if (!filtro.Vendedor.empty())
    query.AddSql("AND " + t + ".VENDEDOR_ = CAST(:VENDEDOR_ AS VARCHAR(" + std::to_string(kLargoVendedor) + ")) ");
  query.AddSql(orden);
  // The tests that added each condition are repeated here, so a parameter is bound exactly when
  // the text contains it.
  if (apertura)
    query.ParamByName("FECHA_APERTURA")
        .SetDateTime(TDateTime(std::trunc(filtro.FechaApertura.value)));
  if (cierre) {
    const double dia = std::trunc(filtro.FechaCierre.value);
    query.ParamByName("CIERRE_DESDE").SetDateTime(TDateTime(dia));
    query.ParamByName("CIERRE_HASTA").SetDateTime(TDateTime(dia + 1));
  }
  if (!filtro.Vendedor.empty()) query.ParamByName("VENDEDOR_").SetString(Utf8Left(filtro.Vendedor, kLargoVendedor));
}

// What tells the two document listings apart in their joins, conditions and order.
struct Listado {
  // These names are joined into the SQL text rather than bound, so they must stay fixed values of
  // the program. `numero` names the number column in the document's own table, in VENCIMIENTOTPV
  // and in the payments table alike.
  std::string tabla, alias, numero, tablaFP, tipoTicketBai;
};
const Listado kListadoTickets{"TICKET", "T", "TICKET_", "TICKET_FP", "TI"};
const Listado kListadoFacturas{"FACTURA", "F", "FACTURA_", "FACTURA_FP", "FT"};

// The listing's FROM: its customer (only documents of customers on file), table, due date,
// payments and TicketBAI record; then the filter and the newest number first.
void UnirYFiltrar(db::Query& query, const Listado& l, const TFiltroDocumentos& filtro) {
  // Expects the select list to be complete, with no comma at its end. With the tickets' names the
  // due-date join reads T.SERIE_=V.SERIE_ AND T.TICKET_=V.TICKET_.
  const std::string& a = l.alias;
  query.AddSql("FROM " + l.tabla + " " + a + " JOIN CLIENTE C ON " + a +
               ".CLIENTE_=C.CLIENTE_ LEFT OUTER JOIN LOCALIZADOR L ON L.LOCALIZADOR_=" + a +
               ".LOCALIZADOR");
  query.AddSql("LEFT OUTER JOIN VENCIMIENTOTPV V ON " + a + ".SERIE_=V.SERIE_ AND " + a + "." +
               l.numero + "=V." + l.numero);
  // Neither listing selects a payment column, so a document with several payment rows yields
  // identical rows here, which the SELECT DISTINCT of both listings folds into one.
  query.AddSql("LEFT OUTER JOIN " + l.tablaFP + " DFP ON " + a + ".SERIE_=DFP.SERIE_ AND " + a +
               "." + l.numero + "=DFP." + l.numero);
  // The document type is part of the join because a ticket and an invoice may carry the same
  // series and number.
  query.AddSql("LEFT OUTER JOIN TICKETBAI TBAI ON TBAI.TIPO_DOC='" + l.tipoTicketBai +
               "' AND TBAI.SERIE_=" + a + ".SERIE_ AND TBAI.NUMERO_=" + a + "." + l.numero);
  Filtrar(query, filtro, a, "ORDER BY " + a + "." + l.numero + " DESC");
}

// The last step of each listing: text and parameters must be in place by now. The query is not
// closed here, since the caller reads the rows from it.
int Abrir(db::Query& query) {
  if (!query.Prepared()) query.Prepare();
  query.Open();
  return query.RecordCount();
}

}  // namespace

// Constructor and destructor are defined here because the header only forward-declares
// TDocumentoVenta, and the list of unique_ptr needs the full type to destroy its elements.
TConjuntoDocsVenta::TConjuntoDocsVenta() = default;

TConjuntoDocsVenta::~TConjuntoDocsVenta() { Clear(); }

int TConjuntoDocsVenta::Clear() {
  // Taken before the list is emptied; it counts entries, so a null pointer in the list counts too.
  const int visitados = static_cast<int>(documentos_.size());
  documentos_.clear();
  return visitados;
}

int TConjuntoDocsVenta::GetTicketsAparcados(db::Query& query, const TCaja&,
                                            const TLocalizador* localizador, bool soloValidados) {
  query.Close();
  query.ClearSql();
  // Highest state among the unfinished lines that are not extras, NULL when there are none. A line
  // whose FINALIZADO is NULL enters none of the three kitchen figures, as neither !=1 nor =1 holds
  // for it.
  query.AddSql(
      "select T.*, L.*, (SELECT max(ESTADO_PREP) FROM LINEACOMANDA where "
      "TICKET_APARCADO=T.TICKET_ AND SERIE_APARCADO=T.SERIE_ AND (ESEXTRA=0 OR ESEXTRA IS NULL) "
      "and FINALIZADO!=1) as ESTADO_PREP ");
  // Lowest state among the unfinished lines, this time with extras included and states below -1
  // left out. Unfinished ordinary lines in states 2, 0 and -2 give 2 above and 0 here.
  query.AddSql(
      ", (SELECT min(ESTADO_PREP) FROM LINEACOMANDA where TICKET_APARCADO=T.TICKET_ AND "
      "SERIE_APARCADO=T.SERIE_ AND ESTADO_PREP>=-1 AND FINALIZADO!=1) as ESTADO_PREP_INC ");
  // Being a count, this is 0 rather than NULL when no ordinary line is finished.
  query.AddSql(
      ", (SELECT count(*) FROM LINEACOMANDA where TICKET_APARCADO=T.TICKET_ AND "
      "SERIE_APARCADO=T.SERIE_ AND (ESEXTRA=0 OR ESEXTRA IS NULL) and FINALIZADO=1) as "
      "COUNT_ESTADO_FIN ");
  query.AddSql("from TICKET_APARCADO T LEFT JOIN LOCALIZADOR L ON T.LOCALIZADOR=L.LOCALIZADOR_ ");
  std::string condicion;
  if (localizador) condicion += "WHERE 1=1 AND T.LOCALIZADOR=:LOCALIZADOR ";
  // WHERE is added only if the table condition has not already brought it; with neither condition
  // the text stays empty and all parked tickets are listed.
  if (soloValidados) condicion += (condicion.empty() ? "WHERE 1=1 " : "") + std::string("AND T.VALIDADO='S' ");
  query.AddSql(condicion);
  query.AddSql("ORDER BY T.TICKET_ ASC");
  if (localizador) query.ParamByName("LOCALIZADOR").SetString(localizador->LOCALIZADOR_);
  return Abrir(query);
}

int TConjuntoDocsVenta::GetTickets(db::Query& query, const TFiltroDocumentos& filtro) {
  query.Close();
  query.ClearSql();
  // Takes the invoice from one of the invoice lines that name this ticket: series 3 and number 45
  // give 0003/0000045, which fills the 12 characters. NULL when no invoice line names it.
  query.AddSql(
      "SELECT DISTINCT (select first 1 CAST(LPAD(SERIE_,4,'0')||'/'||LPAD(FACTURA_,7,'0') AS "
      "CHAR(12)) AS FACTURATICKET from lineafactura lf where lf.SERIE_TICKET=t.serie_ and "
      "lf.NUM_TICKET=t.ticket_),");
  query.AddSql(
      "T.TICKET_, T.CAJA_, T.SERIE_, T.VENDEDOR_, T.NOMVENDEDOR, T.TURNO, T.ALMACEN_, "
      "T.FECHA_APERTURA, T.CLIENTE_, T.LOCALIZADOR, T.TIPOLOCALIZADOR, L.DESCLOC,");
  query.AddSql(
      "T.NCOMENSALES, T.FECHAAPERTURA, T.FECHACIERRE, T.NUMLINEAS, T.NOMCLI, T.PORDTO, "
      "T.IMPORTEDTO, T.PORCOMI_VENDEDOR, T.BASE, T.CUANTIAIVA, T.CUANTIARECARGO, ");
  query.AddSql(
      "T.IMPORTETOTAL, T.CONTADO, T.CUENTA, T.TARJETA, T.VALE, T.OTRASFP, T.POSARIN, "
      "T.HABITACION_POSARIN, T.BASE1, T.BASE2, T.BASE3, T.BASEEXENTA, T.IMPORTEIVA1, ");
  // COBRADO falls back to 'S' when the ticket has no due-date row, so such a ticket is listed as
  // collected.
  query.AddSql(
      "T.IMPORTEIVA2, T.IMPORTEIVA3, T.RECARGO1, T.RECARGO2, T.RECARGO3, T.CAMBIO, T.IMPRESO, "
      "T.VALIDADO, T.FACTURADO, T.BONIFICACION, T.APAGAR, CAST(coalesce(V.COBRADO, 'S', "
      "V.COBRADO) AS CHAR(1)) AS COBRADO, T.OBSERVACIONES, T.SINCRONIZADO, ");
  // TICKETRECT is NULL for a ticket that rectifies no other, since joining text with a NULL gives
  // NULL.
  query.AddSql(
      "T.TFIDE_NUMERO_, T.TFIDE_MOV_PUNTOS, T.SERIE_TICKET_RECT, T.NUMERO_TICKET_RECT, "
      "CAST(LPAD(T.SERIE_TICKET_RECT,4,'0')||'/'||LPAD(T.NUMERO_TICKET_RECT,7,'0') AS CHAR(12)) "
      "AS TICKETRECT, T.TICKETBAI_ID, TBAI.ESTADO_ENVIO AS TICKETBAI_ESTADO, T.REFERENCIA, ");
  AnadirColumnasCliente(query);
  query.AddSql("C.AGRUPAR_POR_MATRICULA, C.LONGITUD, C.LATITUD, C.CLIENTE_ORIGEN");
  UnirYFiltrar(query, kListadoTickets, filtro);
  return Abrir(query);
}

int TConjuntoDocsVenta::GetFacturas(db::Query& query, const TFiltroDocumentos& filtro) {
  query.Close();
  query.ClearSql();
  // An invoice is not taken by another invoice, but the column is kept, empty, in the same first
  // position as in the ticket listing.
  query.AddSql("SELECT DISTINCT NULL AS FACTURATICKET,");
  query.AddSql(
      "F.FACTURA_, F.CAJA_, F.SERIE_, F.VENDEDOR_, F.ALMACEN_, F.CLIENTE_, F.NOMVENDEDOR, "
      "F.TURNO, F.FECHA_APERTURA, F.LOCALIZADOR, F.TIPOLOCALIZADOR, L.DESCLOC,");
  query.AddSql(
      "F.NCOMENSALES, F.FECHACIERRE, F.NUMLINEAS, F.NOMCLI, F.APELLIDOSCLI, F.PORDTO, "
      "F.IMPORTEDTO, F.PORCOMI_VENDEDOR, F.BASE, F.CUANTIAIVA, F.CUANTIARECARGO, ");
  // Invoices show a constant zero under the ticket listing's POSARIN name, cast so that the column
  // is a floating-point number.
  query.AddSql(
      "F.IMPORTETOTAL, F.CONTADO, F.CUENTA, F.TARJETA, F.VALE, F.OTRASFP, CAST(0 AS DOUBLE "
      "PRECISION) AS POSARIN, F.BASE1, F.BASE2, F.BASE3, F.BASEEXENTA, F.IMPORTEIVA1, "
      "F.IMPORTEIVA2, F.IMPORTEIVA3, ");
  query.AddSql(
      "F.RECARGO1, F.RECARGO2, F.RECARGO3, F.CAMBIO, F.VALIDADO, NULL AS FACTURADO, "
      "F.TIPO_FACTURA, F.REFERENCIA, F.SUBTOTAL, F.PORTES, F.CODIVAPORTES, ");
  query.AddSql(
      "F.BONIFICACION, F.APAGAR, CAST(coalesce(V.COBRADO, 'S', V.COBRADO) AS CHAR(1)) AS "
      "COBRADO, F.PORRECFINANCIERO, F.IMPORTERECFINANCIERO, F.SERIEFRA_RECTIFICADA_, "
      "F.NUMFRA_RECTIFICADA_, F.OBSERVACIONES, F.NOMCOMERCIALCLI, ");
  query.AddSql(
      "F.DIRECCIONCLI, F.CPOSTALCLI, F.POBLACIONCLI, F.PROVINCIACLI, F.PORRETENCION, "
      "F.IMPRETENCION, F.TOTALTASAS, F.ANTICIPOTOTAL, F.ANTICIPOFAC, F.CCARTANTICIPO, ");
  query.AddSql(
      "F.EFACTURADO, F.SINCRONIZADO, F.TOTALIVA_TASAS, F.TOTALRECARGO_TASAS, F.CRITERIOCAJA, "
      "F.FECHACOBRO, F.IMPORTECOBRADO, ");
  query.AddSql(
      "F.TFIDE_NUMERO_, F.TFIDE_MOV_PUNTOS, F.TICKETBAI_ID, TBAI.ESTADO_ENVIO AS "
      "TICKETBAI_ESTADO, ");
  AnadirColumnasCliente(query);
  query.AddSql("C.AGRUPAR_POR_MATRICULA, C.LONGITUD, C.LATITUD, C.CLIENTE_ORIGEN, F.EFAC_ENVIADA");
  // Starts with a comma because the piece before it ends without one; the last column here must
  // not be followed by one, as the FROM comes next.
  query.AddSql(
      ",F.ENTIDAD_COBRO, F.SUCURSAL_COBRO, F.CUENTA_COBRO, F.NUM_REG_FACE, F.FECHA_RECEP_FACE, "
      "F.ERROR_ENVIO_FACE");
  UnirYFiltrar(query, kListadoFacturas, filtro);
  return Abrir(query);
}
