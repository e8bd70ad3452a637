#include "tills/concepto_movimiento_caja.h"

#include "platform/db/error.h"
#include "platform/db/query.h"

namespace {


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

void TConceptoMovimientoCaja::Locate() {
  Navegacion().Locate("Concepto_", Variant(CONCEPTO_));
}

void TConceptoMovimientoCaja::TomarClaveNavegacion(db::DataSet& data) { CONCEPTO_ = data.FieldByName("Concepto_").AsInteger(); }

void TConceptoMovimientoCaja::Clear() {
  CONCEPTO_ = 0;
  TIPOMOVIMIENTO = 0;
  DESCRIPCIONCONCEPTO.clear();
  CTACONTABLE.clear();
  Nuevo = true;
  Modificado = false;
  Cargado = false;
}

Variant TConceptoMovimientoCaja::GetNextCode(db::Query& query) {
  query.Close();
  query.SetSql("SELECT CONCEPTO_ FROM CONCEPTOMOVIMIENTOCAJA ORDER BY CONCEPTO_ ASC;");
  if (!query.Prepared()) query.Prepare();
  query.Open();
  int candidato = 1;
  // Each row read moves the candidate on, so over 1, 2, 3 ... the answer is the first gap, or
  // the number of rows plus one.
  for (query.First(); !query.Eof() && candidato < kUltimoConcepto; query.Next()) {
    if (candidato < query.FieldByName("concepto_").AsInteger()) break;
    ++candidato;
  }
  return Variant(candidato);
}

void TConceptoMovimientoCaja::LoadFromDataSet(db::DataSet& data) {
  CONCEPTO_ = data.FieldByName("Concepto_").AsInteger();
  TIPOMOVIMIENTO = data.FieldByName("TipoMovimiento").AsInteger();
  DESCRIPCIONCONCEPTO = data.FieldByName("DescripcionConcepto").AsString();
  CTACONTABLE = data.FieldByName("CTACONTABLE").AsString();
  Cargado = true;
  Nuevo = false;
  Modificado = false;
}

void TConceptoMovimientoCaja::Enlazar(db::Statement& s) const {
  s.ParamByName("CONCEPTO_").SetInteger(CONCEPTO_);
  s.ParamByName("TIPOMOVIMIENTO").SetInteger(TIPOMOVIMIENTO);
  s.ParamByName("DESCRIPCION").SetString(DESCRIPCIONCONCEPTO);
  s.ParamByName("CTACONTABLE").SetString(CTACONTABLE);
}

int TConceptoMovimientoCaja::Insert(db::Statement& s) {
  s.Close();
  s.SetSql("INSERT INTO CONCEPTOMOVIMIENTOCAJA (CONCEPTO_, TIPOMOVIMIENTO, DESCRIPCIONCONCEPTO, CTACONTABLE) VALUES (:CONCEPTO_, :TIPOMOVIMIENTO, :DESCRIPCION, :CTACONTABLE)");
  Enlazar(s);
  return EjecutarInsert(s);
}

int TConceptoMovimientoCaja::Select(db::Query& query) {
  query.Close();
  query.SetSql("SELECT * FROM CONCEPTOMOVIMIENTOCAJA WHERE CONCEPTO_ = :CONCEPTO_ ");
  query.ParamByName("CONCEPTO_").SetInteger(CONCEPTO_);
  if (!query.Prepared()) query.Prepare();
  query.Open();
  int result = 0;
  if (query.RecordCount() > 0) {
    query.First();
    LoadFromDataSet(query);
    result = 1;
  }
  query.Close();
  return result;
}

int TConceptoMovimientoCaja::Delete(db::Statement& s) {
  s.Close();
  s.SetSql("DELETE FROM CONCEPTOMOVIMIENTOCAJA WHERE CONCEPTO_ = :CONCEPTO_");
  s.ParamByName("CONCEPTO_").SetInteger(CONCEPTO_);
  if (!s.Prepared()) s.Prepare();
  return EjecutarInsert(s);
}

int TConceptoMovimientoCaja::Update(db::Statement& s) {
  s.Close();
  s.SetSql("UPDATE CONCEPTOMOVIMIENTOCAJA SET TIPOMOVIMIENTO=:TIPOMOVIMIENTO, DESCRIPCIONCONCEPTO=:DESCRIPCION, CTACONTABLE=:CTACONTABLE WHERE CONCEPTO_=:CONCEPTO_");
  Enlazar(s);
  return EjecutarUpdate(s);
}

void TConceptoMovimientoCaja::Assign(const TConceptoMovimientoCaja& other) {
  TIPOMOVIMIENTO = other.TIPOMOVIMIENTO;
  CONCEPTO_ = other.CONCEPTO_;
  DESCRIPCIONCONCEPTO = other.DESCRIPCIONCONCEPTO;
  CTACONTABLE = other.CTACONTABLE;
}
