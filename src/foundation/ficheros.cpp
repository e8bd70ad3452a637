/*
 * Keeps the attached files of one owner in memory and moves them to and from its table as whole
 * sets. The base class holds the list and runs the INSERT, DELETE and SELECT; the two derived
 * classes supply the key columns, the key condition and a callback that binds the key values. The
 * key is read from the owner each time a statement is bound, so it must be final before Save,
 * Delete or Load runs. Save only inserts, so replacing a stored set takes a Delete first.
 */
#include "foundation/ficheros.h"

#include "foundation/objeto_gestion.h"
#include "platform/db/query.h"

// A negative index turns into a huge size_t, so at() rejects it like one past the end.
TFicheroAdjunto& TConjuntoFicherosAdjuntos::GetItem(int index) { return *items_.at(static_cast<size_t>(index)); }

void TConjuntoFicherosAdjuntos::CopiarFicheros(const TConjuntoFicherosAdjuntos& origen) {
  // Without this check, clearing the list would empty the source before it is copied.
  if (&origen == this) return;
  items_.clear();
  for (const auto& f : origen.items_) items_.push_back(std::make_unique<TFicheroAdjunto>(*f));
}

// Each file has its own heap allocation, so the reference stays valid while the list grows; Clear,
// Load or CopiarFicheros on this set ends it.
TFicheroAdjunto& TConjuntoFicherosAdjuntos::Add() {
  items_.push_back(std::make_unique<TFicheroAdjunto>());
  return *items_.back();
}

void TConjuntoFicherosAdjuntos::SaveRows(db::Statement& statement, const std::string& keyColumns,
                                         const std::string& keyParams,
                                         const std::function<void(db::SqlCommand&)>& bindKey) {
  // An empty list runs no INSERT. An error part way leaves the earlier rows already executed, and
  // undoing them is up to the caller.
  for (const auto& item : items_) {
    statement.ClearSql();
    statement.AddSql("INSERT INTO " + Tabla + " (" + keyColumns + ",DESCRIPCION,PATH,DOCUMENTO,FECHA)");
    statement.AddSql("VALUES (" + keyParams + ",:DESCRIPCION,:PATH,:DOCUMENTO,:FECHA)");
    bindKey(statement);
    statement.ParamByName("DESCRIPCION").SetString(item->Descripcion);
    statement.ParamByName("PATH").SetString(item->Path);
    // Only absent bytes are written as NULL; a present but empty content still goes through
    // SetBlob.
    if (item->Documento) {
      statement.ParamByName("DOCUMENTO").SetBlob(*item->Documento);
    } else {
      statement.ParamByName("DOCUMENTO").SetNull();
    }
    statement.ParamByName("FECHA").SetDateTime(item->Fecha);
    statement.ExecQuery();
  }
  statement.Close();
}

void TConjuntoFicherosAdjuntos::DeleteRows(db::Statement& statement, const std::string& keyCondition,
                                           const std::function<void(db::SqlCommand&)>& bindKey) {
  statement.ClearSql();
  statement.AddSql("DELETE FROM " + Tabla + " WHERE " + keyCondition);
  bindKey(statement);
  statement.ExecQuery();
  statement.Close();
}

int TConjuntoFicherosAdjuntos::LoadRows(db::Query& query, const std::string& keyCondition,
                                        const std::function<void(db::SqlCommand&)>& bindKey) {
  // The old list goes before the query runs, so an error leaves it empty or partly filled, not as
  // it was.
  Clear();
  query.ClearSql();
  // The alias F is what the key conditions passed by both Load methods refer to.
  query.AddSql("SELECT PATH,DESCRIPCION, DOCUMENTO, FECHA FROM " + Tabla + " F");
  query.AddSql("WHERE " + keyCondition);
  query.SetRepeatable();
  bindKey(query);
  if (!query.Prepared()) query.Prepare();
  query.Open();
  int count = 0;
  for (query.First(); !query.Eof(); query.Next()) {
    AddFila(query);
    ++count;
  }
  query.Close();
  return count;
}

TFicheroAdjunto& TConjuntoFicherosAdjuntos::AddFila(db::DataSet& fila) {
  TFicheroAdjunto& item = Add();
  if (db::Field* descripcion = fila.FindField("DESCRIPCION")) item.Descripcion = descripcion->AsString();
  if (db::Field* path = fila.FindField("PATH")) item.Path = path->AsString();
  // A NULL blob leaves Documento without a value, which SaveRows writes back as NULL.
  if (db::Field* documento = fila.FindField("DOCUMENTO"); documento && !documento->IsNull())
    item.Documento = documento->AsString();
  if (db::Field* fecha = fila.FindField("FECHA")) item.Fecha = fecha->AsDateTime();
  return item;
}

// ---- files of a business object ----

TConjuntoFicherosObjeto::TConjuntoFicherosObjeto(TObjetoGestion* owner, std::string tabla, std::string campoClave)
    : TConjuntoFicherosAdjuntos(std::move(tabla)), Owner(owner), CampoClave(std::move(campoClave)) {}

void TConjuntoFicherosObjeto::BindKey(db::SqlCommand& command) {
  // The key keeps its kind: an integer key is bound as an integer.
  command.ParamByName("KEYVALUE") = Owner->GetKey();
}

void TConjuntoFicherosObjeto::Save(db::Statement& statement) {
  SaveRows(statement, CampoClave, ":KEYVALUE", [this](db::SqlCommand& c) { BindKey(c); });
}

void TConjuntoFicherosObjeto::Delete(db::Statement& statement) {
  // This condition has no "F." because the DELETE gives its table no alias.
  DeleteRows(statement, CampoClave + "=:KEYVALUE", [this](db::SqlCommand& c) { BindKey(c); });
}

int TConjuntoFicherosObjeto::Load(db::Query& query) {
  return LoadRows(query, "F." + CampoClave + "=:KEYVALUE", [this](db::SqlCommand& c) { BindKey(c); });
}

// ---- files of a document ----

TConjuntoFicherosDocumento::TConjuntoFicherosDocumento(std::function<TClaveDocumento()> claveDocumento,
                                                       std::string tabla)
    : TConjuntoFicherosAdjuntos(std::move(tabla)), clave_(std::move(claveDocumento)) {}

void TConjuntoFicherosDocumento::BindKey(db::SqlCommand& command) {
  // Save binds once per file, so the reader is called for each row; the document key must not
  // change between them.
  const TClaveDocumento k = clave_();
  command.ParamByName("TIPO_").SetInteger(k.Tipo);
  command.ParamByName("SERIE_").SetInteger(k.Serie);
  command.ParamByName("NUMERO_").SetInteger(k.Numero);
}

void TConjuntoFicherosDocumento::Save(db::Statement& statement) {
  SaveRows(statement, "TIPO_,SERIE_,NUMERO_", ":TIPO_,:SERIE_,:NUMERO_", [this](db::SqlCommand& c) { BindKey(c); });
}

void TConjuntoFicherosDocumento::Delete(db::Statement& statement) {
  DeleteRows(statement, "TIPO_=:TIPO_ AND SERIE_=:SERIE_ AND NUMERO_=:NUMERO_",
             [this](db::SqlCommand& c) { BindKey(c); });
}

int TConjuntoFicherosDocumento::Load(db::Query& query) {
  return LoadRows(query, "F.TIPO_=:TIPO_ AND F.SERIE_=:SERIE_ AND F.NUMERO_=:NUMERO_",
                  [this](db::SqlCommand& c) { BindKey(c); });
}
