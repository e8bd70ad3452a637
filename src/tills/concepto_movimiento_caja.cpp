#include "tills/concepto_movimiento_caja.h"

#include "platform/db/error.h"
#include "platform/db/query.h"

namespace {

db::DataSet& Navegacion(db::DataSet* ds) {
  if (!ds) throw db::Error("No browse dataset assigned");
  return *ds;
}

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
  Navegacion(DataSetNavegacion).Locate("Concepto_", Variant(CONCEPTO_));
}

bool TConceptoMovimientoCaja::Next() {
  Locate();
  Navegacion(DataSetNavegacion).Next();
  CONCEPTO_ = DataSetNavegacion->FieldByName("Concepto_").AsInteger();
  return true;
}

bool TConceptoMovimientoCaja::Prior() {
  Locate();
  Navegacion(DataSetNavegacion).Prior();
  CONCEPTO_ = DataSetNavegacion->FieldByName("Concepto_").AsInteger();
  return true;
}

bool TConceptoMovimientoCaja::First() {
  db::DataSet& ds = Navegacion(DataSetNavegacion);
  if (ds.IsEmpty()) return false;
  ds.First();
  CONCEPTO_ = ds.FieldByName("Concepto_").AsInteger();
  return true;
}

bool TConceptoMovimientoCaja::Last() {
  db::DataSet& ds = Navegacion(DataSetNavegacion);
  if (ds.IsEmpty()) return false;
  ds.Last();
  CONCEPTO_ = ds.FieldByName("Concepto_").AsInteger();
  return true;
}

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
  s.ExecQuery();
  const int rows = s.RowsAffected();
  s.Close();
  Nuevo = Modificado = Cargado = false;
  return rows;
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
  s.ExecQuery();
  const int rows = s.RowsAffected();
  s.Close();
  Nuevo = Modificado = Cargado = false;
  return rows;
}

int TConceptoMovimientoCaja::Update(db::Statement& s) {
  s.Close();
  s.SetSql("UPDATE CONCEPTOMOVIMIENTOCAJA SET TIPOMOVIMIENTO=:TIPOMOVIMIENTO, DESCRIPCIONCONCEPTO=:DESCRIPCION, CTACONTABLE=:CTACONTABLE WHERE CONCEPTO_=:CONCEPTO_");
  Enlazar(s);
  s.ExecQuery();
  const int rows = s.RowsAffected();
  s.Close();
  Cargado = true;
  Nuevo = Modificado = false;
  return rows;
}

void TConceptoMovimientoCaja::Assign(const TConceptoMovimientoCaja& other) {
  TIPOMOVIMIENTO = other.TIPOMOVIMIENTO;
  CONCEPTO_ = other.CONCEPTO_;
  DESCRIPCIONCONCEPTO = other.DESCRIPCIONCONCEPTO;
  CTACONTABLE = other.CTACONTABLE;
}
