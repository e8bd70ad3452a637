/*
 * Maps a rate to its IVA row and also reads it from joined rows, where its columns go by other
 * names. The joined loads differ in the column names they pass to LoadColumnas, which fills the
 * fields and marks the rate as loaded. GetNextCode proposes a number for a new rate by looking for
 * a gap among the stored ones.
 */
#include "catalogue/iva.h"

#include <cstdio>

#include "foundation/string_utils.h"

TIva::TIva() {
  Tabla = "IVA";
  CamposClave = "IVA_";
  CodigoSecuencial = true;
  NombreEntidad = "Tipo de Iva";
  CodigoEntidad = "TIVA";
  Inicializar();
  // Stays after Inicializar so that a new object ends up with -1 whatever that call leaves in the
  // key.
  IVA_ = -1;
}

const Columnas<TIva>& TIva::Definicion() {
  static const Columnas<TIva> c = Columnas<TIva>()
                                      .Entero("IVA_", &TIva::IVA_).Clave()
                                      .Numero("IVA", &TIva::IVA).Opcional()
                                      .Numero("REC", &TIva::REC).Opcional();
  return c;
}

// Compares the sorted numbers with a counter and stops at the first mismatch: 1, 2, 4 gives 3, and
// an empty table gives 1.
Variant TIva::GetNextCode(db::Query& query) {
  query.Close();
  query.SetSql("SELECT iva_ FROM iva WHERE iva_>0 ORDER BY iva_ ASC;");
  if (!query.Prepared()) query.Prepare();
  query.Open();
  int i = 1;
  // The cursor stays on the last row once the end is reached, so a full run 1..n ends at n + 1.
  for (; i < 99; ++i) {
    const int actual = query.IsEmpty() ? 0 : query.FieldByName("iva_").AsInteger();
    if (actual != i) break;
    if (query.Eof()) break;
    query.Next();
  }
  query.Close();
  return Variant(i);
}

// A missing optional column leaves its field as it was, yet the flags are set as for a loaded
// rate.
void TIva::LoadColumnas(db::DataSet& data, const char* clave, bool claveRequerida, const char* iva,
                        const char* rec) {
  if (db::Field* f = claveRequerida ? &data.FieldByName(clave) : data.FindField(clave))
    IVA_ = f->AsInteger();
  if (db::Field* f = data.FindField(iva)) IVA = f->AsDouble();
  if (db::Field* f = data.FindField(rec)) REC = f->AsDouble();
  Cargado = true;
  Nuevo = false;
  Modificado = false;
}

void TIva::LoadCompraFromDataSet(db::DataSet& data) {
  LoadColumnas(data, "ivacompra_", true, "iva1", "rec1");
}
void TIva::LoadCompraTasaFromDataSet(db::DataSet& data) {
  LoadColumnas(data, "ivacompra_tasa_", false, "iva2", "rec2");
}
void TIva::LoadVentaTasaFromDataSet(db::DataSet& data) {
  LoadColumnas(data, "ivaventa_tasa_", false, "iva3", "rec3");
}

int TIva::Delete(db::Statement& statement) {
  const int rows = TObjetoTabla<TIva>::Delete(statement);
  Cargado = true;
  return rows;
}

int TIva::Update(db::Statement& statement) {
  const int rows = TObjetoTabla<TIva>::Update(statement);
  Cargado = false;
  return rows;
}

std::string TIva::GetDescripcion() {
  char buf[64];
  // Halves round away from zero, as the percentage pattern does.
  std::snprintf(buf, sizeof buf, "%.2f", RoundDecimals(IVA, 2));
  std::string s = buf;
  // "#0.##": decimals only as far as they are not zero.
  while (!s.empty() && s.back() == '0') s.pop_back();
  // The point stops the stripping of zeros, so 100.00 becomes 100 and not 1, while 10.50 becomes
  // 10.5.
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s + "%";
}
