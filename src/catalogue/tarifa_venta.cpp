/*
 * Stores a sales tariff as one TARIFAVENTA row and its lines in TARIFASVENTA, two table names that
 * differ by a single S. Insert and Update share GuardarConLineas, which writes the row and then
 * has SaveLineas renumber, delete and insert the lines inside one save point. Select returns one
 * joined row per line, and LoadFromDataSet rebuilds the list from them. Lines are owned by the
 * tariff and carry a pointer back to it.
 */
#include "catalogue/tarifa_venta.h"

#include "platform/db/savepoint.h"
#include "platform/db/query.h"
#include "platform/db/rows.h"

TTarifaVenta::TTarifaVenta() {
  Tabla = "TARIFAVENTA";
  CamposClave = "TARIFA_";
  CodigoSecuencial = true;
  NombreEntidad = "Tarifa venta";
  CodigoEntidad = "TARVEN";
  Inicializar();
}

TTarifaVenta::~TTarifaVenta() = default;

const Columnas<TTarifaVenta>& TTarifaVenta::Definicion() {
  static const Columnas<TTarifaVenta> c = Columnas<TTarifaVenta>()
                                              .Entero("TARIFA_", &TTarifaVenta::TARIFA_).Clave()
                                              .Texto("DESCTARIFA", &TTarifaVenta::DESCTARIFA).Descripcion();
  return c;
}

void TTarifaVenta::Clear() {
  ClearLineas();
  TObjetoTabla<TTarifaVenta>::Clear();
}

int TTarifaVenta::ClearLineas() {
  const int n = static_cast<int>(Lineas.size());
  Lineas.clear();
  return n;
}

// The tariff keeps ownership of the line returned. The pointer survives further additions, because
// the list holds pointers and not the lines themselves, but not ClearLineas.
TLineaTarifaVenta* TTarifaVenta::AddLinea() {
  Lineas.push_back(std::make_unique<TLineaTarifaVenta>());
  Lineas.back()->Tarifa = this;
  return Lineas.back().get();
}

void TTarifaVenta::Assign(const TTarifaVenta& other) {
  if (&other == this) return;
  TARIFA_ = other.TARIFA_;
  DESCTARIFA = other.DESCTARIFA;
  ClearLineas();
  for (const auto& l : other.Lineas) AddLinea()->Assign(*l);
}

void TTarifaVenta::NumerarLineas() {
  // The number is the position in the list: three lines become 0, 1 and 2, whatever numbers they
  // had before.
  for (size_t i = 0; i < Lineas.size(); ++i) Lineas[i]->SetNumLin(static_cast<int>(i));
}

bool TTarifaVenta::LoadFromDataSet(db::DataSet& d) {
  TARIFA_ = d.FieldByName("TARIFA_").AsInteger();
  DESCTARIFA = d.FieldByName("DESCTARIFA").AsString();
  ClearLineas();
  // The lines are read from the first row on, and the loop moves the data set forward, so the
  // caller finds it past the rows consumed here.
  d.First();
  // A data set with the tariff's columns alone has no NUMLIN_ and loads as a tariff without lines.
  if (d.FindField("NUMLIN_")) {
    // A tariff without lines comes as one row whose line columns are NULL.
    while (!d.Eof() && !d.FieldByName("NUMLIN_").IsNull()) {
      AddLinea()->LoadFromDataSet(d);
      d.Next();
    }
  }
  Cargado = true;
  Nuevo = Modificado = false;
  return true;
}

bool TTarifaVenta::Exists(db::Query& q) {
  q.Close();
  q.ClearSql();
  q.AddSql("SELECT TARIFA_");
  q.AddSql("FROM TARIFAVENTA");
  q.AddSql("WHERE TARIFA_ = :TARIFA_");
  q.ParamByName("TARIFA_").SetInteger(TARIFA_);
  q.Open();
  const bool found = q.RecordCount() != 0;
  q.Close();
  return found;
}

int TTarifaVenta::Select(db::Query& q) {
  q.Close();
  q.ClearSql();
  q.AddSql("SELECT T.*,L.*,I.*");
  q.AddSql(
      "FROM TARIFAVENTA T LEFT OUTER JOIN TARIFASVENTA L ON T.TARIFA_=L.TARIFA_ LEFT OUTER JOIN IVA I "
      "ON L.IVA_=I.IVA_");
  q.AddSql("WHERE T.TARIFA_ = :TARIFA_");
  // Lines are added in the order they arrive, so this order makes the list match the stored
  // numbering.
  q.AddSql("ORDER BY L.NUMLIN_");
  q.ParamByName("TARIFA_").SetInteger(TARIFA_);
  return AbrirYCargar(q);
}

int TTarifaVenta::GuardarConLineas(db::Statement& s, const std::string& sql) {
  // Covers the row and all its lines. Release is reached when every statement has succeeded; an
  // exception on the way skips it and the writes are undone.
  db::Savepoint punto(s.transaction());
  s.Close();
  s.SetSql(sql);
  // Binds by the column names of Definicion, so the SQL passed in must use :TARIFA_ and
  // :DESCTARIFA.
  Definicion().Enlazar(*this, s);
  const int rows = db::ExecuteAndClose(s);
  SaveLineas(s);
  punto.Release();
  return rows;
}

int TTarifaVenta::Insert(db::Statement& s) {
  const int rows =
      GuardarConLineas(s, "INSERT INTO TARIFAVENTA (TARIFA_,DESCTARIFA) VALUES (:TARIFA_,:DESCTARIFA)");
  Nuevo = Modificado = Cargado = false;
  return rows;
}

int TTarifaVenta::Update(db::Statement& s) {
  // puerta-segura: master data stored whole by its editor; no sale, document or other session's mark writes it
  const int rows = GuardarConLineas(s, "UPDATE TARIFAVENTA SET DESCTARIFA = :DESCTARIFA\nWHERE TARIFA_ = :TARIFA_");
  // Set after the save, not before: DeleteLineas, which runs inside it, turns all three flags off.
  Cargado = true;
  Nuevo = Modificado = false;
  return rows;
}

int TTarifaVenta::Delete(db::Statement& s) {
  s.Close();
  // puerta-segura: a delete by key of master data: it puts back nothing a copy loaded
  s.SetSql("DELETE FROM TARIFAVENTA WHERE TARIFA_ = :TARIFA_");
  s.ParamByName("TARIFA_").SetInteger(TARIFA_);
  const int rows = db::ExecuteAndClose(s);
  Nuevo = Modificado = Cargado = false;
  return rows;
}

// Removes the stored lines and leaves Lineas as it is, which lets SaveLineas write them again.
int TTarifaVenta::DeleteLineas(db::Statement& s) {
  s.Close();
  // puerta-segura: one of its owner's own lists, rewritten whole with it by its editor; nothing else writes it
  s.SetSql("DELETE FROM TARIFASVENTA WHERE TARIFA_ = :TARIFA_");
  s.ParamByName("TARIFA_").SetInteger(TARIFA_);
  const int rows = db::ExecuteAndClose(s);
  Nuevo = Modificado = Cargado = false;
  return rows;
}

int TTarifaVenta::SaveLineas(db::Statement& s) {
  NumerarLineas();
  // Deleting first clears numbers that are no longer used: with five lines stored and three in
  // memory, 3 and 4 would otherwise remain.
  DeleteLineas(s);
  for (auto& l : Lineas) {
    // Lineas is public, so a line may have been put there without AddLinea; the pointer is set
    // again before the line is written.
    l->Tarifa = this;
    l->Insert(s);
  }
  return static_cast<int>(Lineas.size());
}
