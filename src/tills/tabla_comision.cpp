/*
 * Keeps a commission table as the COMISIONVENDEDOR rows that share one number; there is no
 * separate header row. A table without lines is stored as one marker row with NUM_LIN -1, which
 * Insert writes and LoadFromDataSet skips. Loading and copying both add lines through AddLinea, so
 * position and back pointer are set in one place. Update replaces the stored rows by running
 * Delete and then Insert.
 */
#include "tills/tabla_comision.h"

#include "platform/db/query.h"
#include "tills/linea_tabla_comision.h"

namespace {
constexpr int kMayorNumeroTabla = 32767;  // the table number is a 16-bit column
}

const Columnas<TTablaComision>& TTablaComision::Definicion() {
  static const Columnas<TTablaComision> c =
      Columnas<TTablaComision>().Entero("TABLACOMISION_", &TTablaComision::Codigo).Clave();
  return c;
}

TTablaComision::TTablaComision() {
  Tabla = "COMISIONVENDEDOR";
  CamposClave = "TABLACOMISION_";
  CodigoSecuencial = true;
  NombreEntidad = "Tabla de comisiones";
  CodigoEntidad = "TCOMIS";
  Inicializar();
}

TTablaComision::~TTablaComision() { ClearLineas(); }

void TTablaComision::Clear() {
  TObjetoTabla::Clear();
  ClearLineas();
}

int TTablaComision::ClearLineas() {
  const int n = GetCount();
  Lineas.clear();
  return n;
}

TLineaTablaComision* TTablaComision::AddLinea(std::unique_ptr<TLineaTablaComision> linea) {
  if (!linea) return nullptr;
  linea->Tabla = this;
  // Numbered before the push, while GetCount() still counts only the lines ahead: the first line
  // gets 0, the third gets 2.
  linea->SetNumLin(GetCount());
  Lineas.push_back(std::move(linea));
  return Lineas.back().get();
}

TTablaComision& TTablaComision::Assign(const TTablaComision& origen) {
  TObjetoTabla::Assign(origen);
  ClearLineas();
  for (const auto& l : origen.Lineas) {
    auto copia = std::make_unique<TLineaTablaComision>();
    copia->Assign(*l);
    // AddLinea ties the copy to this table and renumbers it, whatever Assign brought over from the
    // source line.
    AddLinea(std::move(copia));
  }
  return *this;
}

Variant TTablaComision::GetNextCode(db::Query& query) {
  query.Close();
  query.ClearSql();
  // GROUP BY gives one row per table; the loop steps n once per row, so repeated numbers would
  // make it overshoot.
  query.AddSql("SELECT tablacomision_ FROM COMISIONVENDEDOR GROUP BY tablacomision_ ORDER BY tablacomision_ ASC;");
  query.Prepare();
  query.Open();
  int n = 1;
  for (query.First(); query.RecordCount() > 0 && !query.Eof(); query.Next()) {
    if (n >= kMayorNumeroTabla) break;
    // The first stored number above n reveals a gap. With 1, 2 and 4 stored, n reaches 3, 3 < 4
    // stops the loop and 3 is returned; with nothing stored the answer is 1.
    if (n < query.FieldByName("tablacomision_").AsInteger()) break;
    ++n;
  }
  return Variant(n);
}

bool TTablaComision::LoadFromDataSet(db::DataSet& data) {
  Definicion().Cargar(*this, data);
  ClearLineas();
  // Rows without this column, such as a plain list of table numbers, yield a table with its number
  // and no lines.
  if (data.FindField("ARTICULO_")) {
    for (; !data.Eof(); data.Next()) {
      if (data.FieldByName("NUM_LIN").AsInteger() < 0) continue;
      auto linea = std::make_unique<TLineaTablaComision>();
      linea->LoadFromDataSet(data);
      AddLinea(std::move(linea));
    }
  }
  Cargado = true;
  Nuevo = Modificado = false;
  return true;
}

int TTablaComision::Insert(db::Statement& statement) {
  if (Lineas.empty()) {
    statement.Close();
    statement.SetSql("INSERT INTO COMISIONVENDEDOR (TABLACOMISION_, NUM_LIN) VALUES (:TABLACOMISION_, :NUM_LIN)");
    statement.ParamByName("TABLACOMISION_").SetInteger(static_cast<int16_t>(Codigo));
    // Below every number AddLinea gives out, so the marker cannot be taken for a line.
    statement.ParamByName("NUM_LIN").SetInteger(-1);
    statement.ExecQuery();
    statement.Close();
    return 1;
  }
  int n = 0;
  for (const auto& l : Lineas)
    if (l->Insert(statement) > 0) ++n;
  return n;
}

int TTablaComision::Select(db::Query& query) {
  query.Close();
  query.ClearSql();
  query.AddSql("SELECT T.TABLACOMISION_, T.NUM_LIN, T.ARTICULO_, T.SUBFAMILIA_, T.FAMILIA_, T.COMISION, A.NOMBRE AS NOMART, F.NOMBRE AS NOMFAM, S.NOMBRE AS NOMSUBF");
  // Outer joins keep a line that lacks an article, subfamily or family; inner joins would drop it.
  query.AddSql("FROM COMISIONVENDEDOR T LEFT OUTER JOIN ARTICULO A ON T.ARTICULO_=A.ARTICULO_ LEFT OUTER JOIN SUBFAMILIA S ON T.SUBFAMILIA_=S.SUBFAMILIA_ LEFT OUTER JOIN FAMILIA F ON T.FAMILIA_=F.FAMILIA_");
  query.AddSql("WHERE T.TABLACOMISION_=:CODIGO");
  query.AddSql("ORDER BY T.TABLACOMISION_ ASC, T.NUM_LIN ASC;");
  query.ParamByName("CODIGO").SetInteger(Codigo);
  query.Prepare();
  query.Open();
  int n = 0;
  // Without rows the object keeps the number and lines it had, and 0 is returned.
  if (query.RecordCount() > 0) {
    query.First();
    LoadFromDataSet(query);
    n = query.RecordCount();
    Nuevo = Modificado = false;
  }
  query.Close();
  return n;
}

int TTablaComision::Update(db::Statement& statement) {
  Delete(statement);
  const int n = Insert(statement);
  Cargado = true;
  Nuevo = Modificado = false;
  return n;
}
