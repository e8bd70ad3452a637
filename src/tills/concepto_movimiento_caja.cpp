/*
 * Maps cash-movement concepts to their table and proposes a code for a new one by scanning the
 * stored codes in ascending order.
 */
#include "tills/concepto_movimiento_caja.h"

#include "platform/db/query.h"

namespace {

// The scan ends once the candidate reaches this value, so GetNextCode returns nothing higher.
constexpr int kUltimoConcepto = 99999999;

}  // namespace

TConceptoMovimientoCaja::TConceptoMovimientoCaja() {
  Tabla = "CONCEPTOMOVIMIENTOCAJA";
  CamposClave = "CONCEPTO_";
  CodigoSecuencial = true;
  NombreEntidad = "Concepto Mvto Caja";
  CodigoEntidad = "CMTOCJ";
}

TConceptoMovimientoCaja::~TConceptoMovimientoCaja() = default;

const Columnas<TConceptoMovimientoCaja>& TConceptoMovimientoCaja::Definicion() {
  using T = TConceptoMovimientoCaja;
  static const Columnas<T> c = Columnas<T>()
                                   .Entero("CONCEPTO_", &T::CONCEPTO_).Clave()
                                   .Entero("TIPOMOVIMIENTO", &T::TIPOMOVIMIENTO)
                                   .Texto("DESCRIPCIONCONCEPTO", &T::DESCRIPCIONCONCEPTO).Descripcion()
                                   .Texto("CTACONTABLE", &T::CTACONTABLE);
  return c;
}

Variant TConceptoMovimientoCaja::GetNextCode(db::Query& query) {
  query.Close();
  // The ascending order is essential: a code above the candidate proves a gap only if no smaller
  // code can follow.
  query.SetSql("SELECT CONCEPTO_ FROM CONCEPTOMOVIMIENTOCAJA ORDER BY CONCEPTO_ ASC;");
  if (!query.Prepared()) query.Prepare();
  query.Open();
  int candidato = 1;
  // Each row read moves the candidate on, so over 1, 2, 3 ... the answer is the first gap, or
  // the number of rows plus one.
  for (query.First(); !query.Eof() && candidato < kUltimoConcepto; query.Next()) {
    // With codes 1, 2 and 4 the candidate is 3 when 4 is read, so 3 is returned. An empty table
    // gives 1.
    if (candidato < query.FieldByName("concepto_").AsInteger()) break;
    ++candidato;
  }
  return Variant(candidato);
}
