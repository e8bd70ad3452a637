#include "stock_documents/nota_facturada.h"

#include <cstdio>
#include <string>

#include "platform/db/lock_retry.h"
#include "platform/db/query.h"
#include "platform/notifier.h"
#include "stock_documents/documento_almacen.h"
#include "stock_documents/factura_almacen.h"

namespace nota_facturada {

bool PuedeBorrarse(db::Query& query, const TDocumentoAlmacen& documento) {
  const LadoAlmacen& lado = documento.Lado;
  const LadoFactura& factura = lado.salida ? LadoFactura::Venta : LadoFactura::Compra;
  const std::string clave = std::string(" WHERE TIPO_=:TIPO_ AND SERIE_=:SERIE_ AND ") + lado.columnaNumero + "=:NUMERO";
  {
    // The row is held first: an invoice taking the document at this moment is waited for and then
    // read, and none takes it until the caller's transaction ends.
    db::Statement retener(query.transaction());
    retener.SetSql(std::string("UPDATE ") + lado.tablaCabecera + " SET TIPO_=TIPO_" + clave);
    retener.ParamByName("TIPO_").SetInteger(documento.GetTipo());
    retener.ParamByName("SERIE_").SetInteger(documento.GetSerieCodigo());
    retener.ParamByName("NUMERO").SetInteger(documento.GetNumero());
    db::ExecuteOnExistingRow(retener, std::string("SELECT 1 FROM ") + lado.tablaCabecera + clave);
    retener.Close();
  }
  query.Close();
  query.SetSql(std::string("SELECT SERIEFAC_, ") + factura.columnaFacturaNota + " AS FACTURA FROM " +
               lado.tablaCabecera + clave);
  query.ParamByName("TIPO_").SetInteger(documento.GetTipo());
  query.ParamByName("SERIE_").SetInteger(documento.GetSerieCodigo());
  query.ParamByName("NUMERO").SetInteger(documento.GetNumero());
  query.Open();
  int serie = 0, numero = 0;
  if (!query.IsEmpty()) {
    query.First();
    db::Field& f = query.FieldByName("FACTURA");
    if (!f.IsNull()) {
      numero = f.AsInteger();
      serie = query.FieldByName("SERIEFAC_").IsNull() ? 0 : query.FieldByName("SERIEFAC_").AsInteger();
    }
  }
  query.Close();
  if (numero <= 0) return true;
  char texto[200];
  std::snprintf(texto, sizeof texto, "No se puede eliminar %s %04d/%07d.\r\nEstá asociado a la factura %04d/%07d",
                documento.GetTipo() == tipo_documento::Albaran ? "el albarán" : "el documento",
                documento.GetSerieCodigo(), documento.GetNumero(), serie, numero);
  Notifier::Current().Message(Notifier::Kind::Warning, "Eliminar albarán", texto);
  return false;
}

}  // namespace nota_facturada
