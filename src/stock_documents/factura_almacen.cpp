#include "stock_documents/factura_almacen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/config_file_storage.h"
#include "platform/db/lock_retry.h"
#include "platform/notifier.h"
#include "tills/serie.h"

double SimpleRound2(double x) {
  const double f = 1.0 / (10 * 10);
  return x >= 0 ? std::trunc(x / f + 0.5) * f : std::trunc(x / f - 0.5) * f;
}

const LadoFactura LadoFactura::Venta{LadoAlmacen::Salida,
                                     "FACTURA",
                                     "SERIE_",
                                     "NUMEROFAC_",
                                     "COBRADO",
                                     ", FINALIZADO='N'",
                                     true,
                                     true,
                                     "VENCIMIENTOCOBRO",
                                     "COBRADO",
                                     "VTOANTICOBRO",
                                     "CLIENTE_",
                                     "HABER",
                                     "(R.TIPODOC_=10 OR R.TIPODOC_=24 OR R.TIPODOC_=40)",
                                     "cobrados",
                                     "Cobro por Anticipo",
                                     "IMPORTETOTAL",
                                     "COBRADO",
                                     "FV_FIRMA",
                                     "FV_FECHAFIRMA",
                                     "SINCRONIZADO",
                                     true,
                                     true,
                                     false,
                                     {"CAJA_", "SERIE_", "FACTURA_", "CLIENTE_", "VENDEDOR_", "NOMVENDEDOR",
                                      "FECHACIERRE", "NUMLINEAS", "NOMCLI", "PORDTO", "IMPORTEDTO",
                                      "PORRECFINANCIERO", "IMPORTERECFINANCIERO", "BASE1", "BASE2", "BASE3",
                                      "BASEEXENTA", "IMPORTEIVA1", "IMPORTEIVA2", "IMPORTEIVA3", "RECARGO1",
                                      "RECARGO2", "RECARGO3", "BASE", "CUANTIAIVA", "CUANTIARECARGO",
                                      "IMPORTETOTAL", "REFERENCIA", "VALIDADO", "SUBTOTAL", "PORTES",
                                      "CODIVAPORTES", "TIPO_FACTURA", "ALMACEN_", "TURNO", "FECHA_APERTURA",
                                      "COBRADO", "OBSERVACIONES", "NOMCOMERCIALCLI", "NIF", "DIRECCIONCLI",
                                      "CPOSTALCLI", "POBLACIONCLI", "PROVINCIACLI", "PORRETENCION",
                                      "IMPRETENCION", "TOTALTASAS", "ANTICIPOFAC", "ANTICIPOTOTAL",
                                      "CCARTANTICIPO", "EFACTURADO", "totaliva_tasas", "totalrecargo_tasas",
                                      "CRITERIOCAJA", "EFAC_ENVIADA", "NUM_REG_FACE", "FECHA_RECEP_FACE",
                                      "ERROR_ENVIO_FACE", "ENTIDAD_COBRO", "SUCURSAL_COBRO", "CUENTA_COBRO",
                                      "FV_FIRMA", "FV_FECHAFIRMA", "NUMEROCONT_", "ID_TERMINAL",
                                      "ENVIADO_EMAIL", "TIPOVENTA_", "DESCTIPOVENTA", "TICKETBAI_ID",
                                      "FDIRECTA", "SINCRONIZADO"},
                                     {"CAJA_", "SERIE_", "FACTURA_", "TICKETBAI_ID", "FDIRECTA", "COBRADO"},
                                     {{"IMPORTEIVA1", "IVA1"},
                                      {"IMPORTEIVA2", "IVA2"},
                                      {"IMPORTEIVA3", "IVA3"},
                                      {"NIF", "NIFCLI"}}};

const LadoFactura LadoFactura::Compra{LadoAlmacen::Entrada,
                                      "FACTURACOMPRA",
                                      "SERIEFAC_",
                                      "FACTURA_",
                                      "PAGADO",
                                      "",
                                      false,
                                      false,
                                      "VENCIMIENTOPAGO",
                                      "PAGADO",
                                      "VTOANTIPAGO",
                                      "PROVEEDOR_",
                                      "DEBE",
                                      "R.TIPODOC_=10",
                                      "pagados",
                                      "Pago por Anticipo",
                                      "TOTAL",
                                      "PAGADO",
                                      "FC_FIRMA",
                                      "FC_FECHAFIRMA",
                                      nullptr,
                                      false,
                                      false,
                                      true,
                                      {"SERIEFAC_", "FACTURA_", "PROVEEDOR_", "VENDEDOR_", "NOMVENDEDOR",
                                       "FECHA", "NUMLINEAS", "NOMPROVEEDOR", "PORDTO", "IMPORTEDTO",
                                       "PORRECFINANCIERO", "IMPORTERECFINANCIERO", "BASE1", "BASE2", "BASE3",
                                       "BASEEXENTA", "IVA1", "IVA2", "IVA3", "RECARGO1", "RECARGO2",
                                       "RECARGO3", "TOTALBASE", "TOTALIVA", "TOTALRECARGO", "TOTAL",
                                       "REFERENCIA", "VALIDADO", "SUBTOTAL", "PORTES", "CODIVAPORTES",
                                       "PAGADO", "ENTIDAD_PAGO", "SUCURSAL_PAGO", "CUENTA_PAGO",
                                       "PORIVAIMPESPECIAL", "IMPIVAIMPESPECIAL", "RECIMPESPECIAL",
                                       "TOTALIMPESPECIAL", "OBSERVACIONES", "PORRETENCION", "IMPRETENCION",
                                       "TOTALTASAS", "ANTICIPOFAC", "ANTICIPOTOTAL", "CCARTANTICIPO",
                                       "TOTALIVA_TASAS", "TOTALRECARGO_TASAS", "CRITERIOCAJA",
                                       "FECHA_CONTABLE", "FC_FIRMA", "FC_FECHAFIRMA", "FDIRECTA",
                                       "XMLEFACTURA", "TICKETBAI_ID"},
                                      {"SERIEFAC_", "FACTURA_", "PAGADO", "FDIRECTA", "XMLEFACTURA", "TICKETBAI_ID"},
                                      {}};

std::string LadoFactura::Parametro(const std::string& columna) const {
  for (const auto& [c, p] : parametros)
    if (c == columna) return p;
  return columna;
}

bool LadoFactura::Fija(const std::string& columna) const {
  return std::find(fijas.begin(), fijas.end(), columna) != fijas.end();
}

namespace factura_almacen {
namespace {

// The due dates of the invoice, as the condition of a subquery.
std::string VencimientosDeFactura(const LadoFactura& lado) {
  return std::string("select V.VENCIMIENTO_ FROM VENCIMIENTO V JOIN ") + lado.tablaVencimientos +
         " C ON C.VENCIMIENTO_=V.VENCIMIENTO_ AND C.FACTURA_=:FACTURA_ AND C.SERIE_=:SERIE_";
}

}  // namespace

Variant SN(bool v) { return Variant(v ? "S" : "N"); }

bool AgruparVencimientosFP(db::Transaction& transaction) {
  std::vector<ConfigSnapshot::Fila> filas;
  db::Query q(transaction);
  q.SetSql(
      "SELECT SECTION, OPTIONNAME, OPTIONVALUE FROM CONFIG WHERE UPPER(SECTION) = 'GENERAL' AND "
      "UPPER(OPTIONNAME) = 'AGRUPARVENCIMIENTOSFP'");
  q.Open();
  for (q.First(); !q.Eof(); q.Next())
    filas.push_back({q.Fields(0).AsString(), q.Fields(1).AsString(), q.Fields(2).AsString()});
  q.Close();
  return ConfigSnapshot(std::move(filas)).ReadBoolean("General\\AgruparVencimientosFP", true);
}

int PrimerNumeroLibre(db::Query& query, const LadoFactura& lado, int serie, int inicio) {
  {
    db::Statement bloqueo(query.transaction());
    TSerie::Bloquear(bloqueo, serie);
  }
  query.Close();
  query.SetSql(std::string("select FACTURA_ from ") + lado.tabla + " where " + lado.columnaSerie + "=:SERIE AND " +
               "FACTURA_ >= :NUMEROFACINI order by FACTURA_ ASC;");
  query.ParamByName("SERIE").SetInteger(serie);
  query.ParamByName("NUMEROFACINI").SetInteger(inicio);
  query.Open();
  int candidato = inicio;
  for (query.First(); !query.Eof() && candidato < 2147483647; query.Next()) {
    const int n = query.Fields(0).AsInteger();
    if (n < candidato) continue;  // a till invoice and a sales invoice may share a number
    if (n != candidato) break;
    ++candidato;
  }
  query.Close();
  return candidato;
}

bool ImporteCambiado(db::Query& query, const LadoFactura& lado, int serie, int numero, double total) {
  query.Close();
  query.SetSql(std::string("SELECT F.") + lado.columnaTotal + " AS TOTAL, (SELECT COUNT(*) FROM " +
               lado.tablaVencimientos + " C WHERE C.SERIE_=F." + lado.columnaSerie +
               " AND C.FACTURA_=F.FACTURA_) AS VENCIMIENTOS FROM " + lado.tabla + " F WHERE F." + lado.columnaSerie +
               "=:SERIE AND F.FACTURA_=:FACTURA_");
  query.ParamByName("SERIE").SetInteger(serie);
  query.ParamByName("FACTURA_").SetInteger(numero);
  query.Open();
  bool cambiado = false;
  if (!query.IsEmpty()) {
    query.First();
    cambiado = query.FieldByName("VENCIMIENTOS").AsInteger() > 0 &&
               RoundDecimals(query.FieldByName("TOTAL").AsDouble() - total, 2) != 0;
  }
  query.Close();
  return cambiado;
}

int BorrarFila(db::Statement& statement, const LadoFactura& lado, int serie, int numero) {
  statement.Close();
  // puerta-segura: the invoice's delete, by key once its due dates may go (vencimientos_con_pago): it puts back nothing
  statement.SetSql(std::string("delete from ") + lado.tabla + " where FACTURA_ = :FACTURA_ AND " +
                   lado.columnaSerie + " = :SERIE");
  statement.ParamByName("FACTURA_").SetInteger(numero);
  statement.ParamByName("SERIE").SetInteger(serie);
  return db::ExecuteAndClose(statement);
}

bool PreguntarBorrarNotas() {
  return Notifier::Current().Ask("Eliminar factura directa", "¿Eliminar albarán asociado?", false);
}

int LiberarNotas(db::Statement& statement, const LadoFactura& lado, int serie, int numero) {
  struct NotaLigada {
    int tipo, serie, numero;
  };
  std::vector<NotaLigada> notas;
  {
    db::Query query(statement.transaction());
    query.SetSql(std::string("select TIPO_, SERIE_, ") + lado.notas.columnaNumero + " from " +
                 lado.notas.tablaCabecera + " where " + lado.columnaFacturaNota + "=:FACTURA and SERIEFAC_=:SERIEFAC_");
    query.ParamByName("FACTURA").SetInteger(numero);
    query.ParamByName("SERIEFAC_").SetInteger(serie);
    query.Open();
    for (query.First(); !query.Eof(); query.Next())
      notas.push_back({query.Fields(0).AsInteger(), query.Fields(1).AsInteger(), query.Fields(2).AsInteger()});
    query.Close();
  }
  int filas = 0;
  for (const NotaLigada& n : notas) {
    // Each note is released only while it is still this invoice's; one another connection is
    // storing at this moment is waited out, and past the wait the invoice's knowledge of it is
    // taken for stale rather than failing with the engine's conflict.
    statement.Close();
    statement.ClearSql();
    // puerta-segura: releases a note only while its row still names this invoice (stated in the WHERE)
    statement.AddSql(std::string("update ") + lado.notas.tablaCabecera + " set SERIEFAC_=NULL, " +
                     lado.columnaFacturaNota + "=NULL, FECHAFAC=NULL, FACTURADO=:FACTURADO" + lado.liberarNota);
    statement.AddSql(std::string(" where TIPO_=:TIPO_ and SERIE_=:SERIE_ and ") + lado.notas.columnaNumero +
                     "=:NUMERO and " + lado.columnaFacturaNota + "=:FACTURA and SERIEFAC_=:SERIEFAC_");
    statement.ParamByName("FACTURADO").SetString("N");
    statement.ParamByName("TIPO_").SetInteger(n.tipo);
    statement.ParamByName("SERIE_").SetInteger(n.serie);
    statement.ParamByName("NUMERO").SetInteger(n.numero);
    statement.ParamByName("FACTURA").SetInteger(numero);
    statement.ParamByName("SERIEFAC_").SetInteger(serie);
    try {
      filas += db::RetryIfLocked(statement.transaction(), [&] { return db::ExecuteAndClose(statement); });
    } catch (const db::Error& e) {
      statement.Close();
      if (!e.IsLockConflict()) throw;
      throw ECopiaAntigua(CrearDocumentoAlmacen(lado.notas, n.tipo, n.serie, n.numero)->GetDescripcion());
    }
  }
  return filas;
}

int LigarNota(db::Statement& statement, const LadoFactura& lado, int serie, int numero, TDateTime fecha,
              bool facturaPagada, TDocumentoAlmacen& nota) {
  // The note is linked only while no other invoice holds it: a copy of it taken before another
  // invoice took it is stale, and so is one of a note deleted since.
  const std::string factura = lado.columnaFacturaNota;
  const std::string fila = std::string(lado.notas.columnaNumero) + "=:NUMERO and SERIE_=:SERIE_ and TIPO_=:TIPO_" +
                           " and (COALESCE(" + factura + ", 0)=0 or (SERIEFAC_=:SERIEFAC_ and " + factura +
                           "=:FACTURA))";
  statement.Close();
  statement.ClearSql();
  statement.AddSql(std::string("update ") + lado.notas.tablaCabecera + " set SERIEFAC_=:SERIEFAC_, " +
                   lado.columnaFacturaNota + "=:FACTURA, FECHAFAC=:FECHAFAC, FACTURADO=:FACTURADO, " +
                   lado.columnaPagadoNota + "=:PAGADO" + (lado.ligarConFecha ? ", fecha=:fecha" : ""));
  statement.AddSql(" where " + fila);
  statement.ParamByName("SERIEFAC_").SetInteger(serie);
  statement.ParamByName("FACTURA").SetInteger(numero);
  statement.ParamByName("FECHAFAC").SetDateTime(fecha);
  statement.ParamByName("FACTURADO").SetString("S");
  statement.ParamByName("PAGADO").SetString(facturaPagada || nota.GetCobrado() ? "S" : "N");
  if (lado.ligarConFecha) statement.ParamByName("fecha").SetDateTime(nota.GetFecha());
  statement.ParamByName("NUMERO").SetInteger(nota.Numero);
  statement.ParamByName("SERIE_").SetInteger(nota.GetSerieCodigo());
  statement.ParamByName("TIPO_").SetInteger(nota.GetTipo());
  const std::string descripcion = nota.GetDescripcion();
  return GuardarSiSigue(statement, std::string("select 1 from ") + lado.notas.tablaCabecera + " where " + fila,
                        &descripcion);
}

SumasNota Sumar(const TDocumentoAlmacen& nota, bool recalcular) {
  SumasNota s;
  for (const auto& l : nota.Lineas) {
    if (!l) continue;
    if (recalcular) l->CalcImportes();
    s.neto += SimpleRound2(l->ImporteNeto);
    s.iva += l->CUANTIAIVA;
    s.recargo += l->RECARGO;
    s.retencion += l->IMPRETENCION;
    s.tasas += l->IMPORTETASAS;
  }
  return s;
}

void BorrarReferencias(db::Statement& statement, const LadoFactura& lado, int serie, int numero) {
  statement.Close();
  statement.ClearSql();
  // puerta-segura: the invoice's advance references, by its key, rewritten in its store or gone with its delete
  statement.AddSql("DELETE FROM REFERENCIASVTO ");
  statement.AddSql("WHERE SERIE_REF=:serie and FACTURA_REF=:doc and ES=:ES");
  statement.ParamByName("serie").SetInteger(serie);
  statement.ParamByName("doc").SetInteger(numero);
  statement.ParamByName("ES").SetString(lado.notas.letra);
  statement.ExecQuery();
  statement.Close();
}

int InsertarReferencia(db::Statement& statement, const LadoFactura& lado, int serie, int numero,
                       const TVtoAnticipo& a) {
  statement.Close();
  statement.ClearSql();
  statement.AddSql("INSERT INTO REFERENCIASVTO (VENCIMIENTO_, SERIE_, ");
  statement.AddSql("NUMERODOC_, TIPODOC_, TIPO_REF, SERIE_REF, NUMDOC_REF, ");
  statement.AddSql("FACTURA_REF, IMPORTE_REF, ES) ");
  statement.AddSql("VALUES (:VENCIMIENTO_, :SERIE_, :NUMERODOC_, :TIPODOC_, ");
  statement.AddSql(":TIPO_REF, :SERIE_REF, :NUMDOC_REF, :FACTURA_REF, :IMPORTE_REF, :ES)");
  statement.ParamByName("VENCIMIENTO_").SetInteger(a.VENCIMIENTO_);
  const TDocumentoAnticipo& d = a.Documento;
  auto doc = [&](const char* p, int v) {
    if (d.Asignado) statement.ParamByName(p).SetInteger(v); else statement.ParamByName(p).SetNull();
  };
  doc("SERIE_", d.Serie);
  doc("NUMERODOC_", d.Numero);
  doc("TIPODOC_", d.Tipo);
  statement.ParamByName("TIPO_REF").SetNull();
  statement.ParamByName("SERIE_REF").SetInteger(serie);
  statement.ParamByName("NUMDOC_REF").SetNull();
  statement.ParamByName("FACTURA_REF").SetInteger(numero);
  statement.ParamByName("IMPORTE_REF").SetDouble(a.IMPORTE_REF);
  statement.ParamByName("ES").SetString(lado.notas.letra);
  return db::ExecuteAndClose(statement);
}

void TomarDeAnticipo(db::Statement& statement, int vencimiento, int numero, double importe,
                     const std::string& anticipo) {
  if (!(importe > 0)) {
    TMovimientoCartera::SumarUsado(statement, vencimiento, numero, importe);
    return;
  }
  // The advance's amount is its due date's.
  const std::string fila =
      "VENCIMIENTO_=:VENCIMIENTO_ AND NUMERO=:NUMERO AND COALESCE(USADO, 0)+:IMPORTE<=(SELECT "
      "ABS(COALESCE(V.IMPORTE, 0)) FROM VENCIMIENTO V WHERE V.VENCIMIENTO_=MOVIMIENTOCARTERA.VENCIMIENTO_)+0.005";
  statement.Close();
  statement.ClearSql();
  statement.AddSql("UPDATE MOVIMIENTOCARTERA SET USADO=COALESCE(USADO, 0)+:IMPORTE WHERE " + fila);
  statement.ParamByName("IMPORTE").SetDouble(importe);
  statement.ParamByName("VENCIMIENTO_").SetInteger(vencimiento);
  statement.ParamByName("NUMERO").SetInteger(numero);
  GuardarSiSigue(statement, "SELECT 1 FROM MOVIMIENTOCARTERA WHERE " + fila, &anticipo);
}

AsientoFactura DeshacerVencimientos(db::Statement& statement, const LadoFactura& lado, int serie, int numero,
                                    int& filas) {
  auto enlazar = [&](db::SqlCommand& c) {
    c.ParamByName("FACTURA_").SetInteger(numero);
    c.ParamByName("SERIE_").SetInteger(serie);
  };
  db::Query query(statement.transaction());
  // The advances get back what the invoice's due dates drew on them, in one relative update each.
  query.ClearSql();
  query.AddSql(std::string("SELECT M.VTO_REF, M.NUM_REF, M.") + lado.columnaUsado + " AS USO from MOVIMIENTOCARTERA M");
  query.AddSql("WHERE (M.VENCIMIENTO_ IN (" + VencimientosDeFactura(lado) + ")) ");
  query.AddSql("AND M.NUMERO > 1");
  enlazar(query);
  query.Open();
  struct Uso {
    int vto, num;
    double importe;
  };
  std::vector<Uso> usos;
  for (query.First(); !query.Eof(); query.Next()) {
    if (query.FieldByName("VTO_REF").IsNull()) continue;
    usos.push_back({query.FieldByName("VTO_REF").AsInteger(), query.FieldByName("NUM_REF").AsInteger(),
                    query.FieldByName("USO").AsDouble()});
  }
  query.Close();
  for (const Uso& u : usos) TMovimientoCartera::SumarUsado(statement, u.vto, u.num, -u.importe);

  // What the stored due dates posted to their party's account.
  AsientoFactura asiento;
  query.ClearSql();
  query.AddSql(std::string("SELECT SUM(M.DEBE) AS DEBE, SUM(M.HABER) AS HABER, MAX(C.") + lado.columnaParte +
               ") AS PARTE ");
  query.AddSql(std::string("FROM MOVIMIENTOCARTERA M JOIN ") + lado.tablaVencimientos +
               " C ON C.VENCIMIENTO_=M.VENCIMIENTO_ AND C.FACTURA_=:FACTURA_ AND C.SERIE_=:SERIE_");
  enlazar(query);
  query.Open();
  query.First();
  asiento.hay = !query.FieldByName("PARTE").IsNull();
  asiento.debe = query.FieldByName("DEBE").AsDouble();
  asiento.haber = query.FieldByName("HABER").AsDouble();
  if (asiento.hay) asiento.parte = query.FieldByName("PARTE").AsString();
  query.Close();

  statement.Close();
  // puerta-segura: the invoice's due dates, deleted once PuedenQuitarse held them and found no payment
  statement.SetSql("delete from VENCIMIENTO where VENCIMIENTO_ IN (" + VencimientosDeFactura(lado) + ")");
  enlazar(statement);
  filas = db::ExecuteAndClose(statement);
  return asiento;
}

}  // namespace factura_almacen
