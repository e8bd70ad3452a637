/*
 * Gives business objects their common database work: browsing a dataset, and finding, reading and
 * deleting one row by its key. The SQL is built from Tabla and CamposClave, while the values pass
 * through the virtual GetKey, SetKey and LoadFromDataSet of the concrete class. Exists, Select and
 * Delete catch errors and report them through the Notifier; the navigation methods and the
 * protected helpers let them reach the caller. The life-cycle flags change only after the database
 * step they describe has succeeded.
 */
#include "foundation/objeto_gestion.h"

#include <cstdio>
#include <stdexcept>

#include "foundation/ficheros.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/notifier.h"

TObjetoGestion::TObjetoGestion() = default;

// Defined here because destroying Ficheros needs the complete type, which the header only
// declares.
TObjetoGestion::~TObjetoGestion() = default;

void TObjetoGestion::CopiarEstado(const TObjetoGestion& o) {
  if (&o == this) return;
  Nuevo = o.Nuevo;
  Modificado = o.Modificado;
  Cargado = o.Cargado;
  ModoNumeracion = o.ModoNumeracion;
  DatoAuxiliar = o.DatoAuxiliar;
  TextoAuxiliar = o.TextoAuxiliar;
  // Only the list is replaced. The set keeps its own owner, table and key column, so a later Save
  // stores the copies under this object's key.
  if (Ficheros && o.Ficheros) Ficheros->CopiarFicheros(*o.Ficheros);
}

Notifier& TObjetoGestion::notifier() const { return Notifier::Current(); }

std::string TObjetoGestion::KeyText() { return GetKey().ToString(); }

int TObjetoGestion::EjecutarInsert(db::Statement& statement) {
  statement.ExecQuery();
  const int rows = statement.RowsAffected();
  statement.Close();
  // An error in ExecQuery skips this line, so a failed insert leaves the flags as they were.
  Nuevo = Modificado = Cargado = false;
  return rows;
}

int TObjetoGestion::EjecutarUpdate(db::Statement& statement) {
  statement.ExecQuery();
  const int rows = statement.RowsAffected();
  statement.Close();
  Cargado = true;
  Nuevo = Modificado = false;
  return rows;
}

void TObjetoGestion::TomarClaveNavegacion(db::DataSet& data) {
  SetKey(Variant(data.FieldByName(CamposClave).AsString()));
}

int TObjetoGestion::AbrirYCargar(db::Query& query) {
  query.Open();
  // The count is returned even when LoadFromDataSet answers false, so it tells that a row exists,
  // not that it was fully read.
  const int count = query.RecordCount();
  if (count > 0) {
    query.First();
    LoadFromDataSet(query);
  }
  query.Close();
  return count;
}

namespace {

// The first "%s" takes `a` and each later one takes `b`. Inserted text is not scanned again, so a
// percent sign in an error message comes out unchanged.
std::string Format(const char* pattern, const std::string& a, const std::string& b = {}) {
  std::string out;
  bool first = true;
  for (const char* p = pattern; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      out += first ? a : b;
      first = false;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

}  // namespace

void TObjetoGestion::InformarError(const char* pattern, const std::string& detalle) const {
  notifier().Message(Notifier::Kind::Error, "Error", Format(pattern, NombreEntidad, detalle));
}

db::DataSet& TObjetoGestion::Navegacion() const {
  if (!DataSetNavegacion) throw db::Error("No browse dataset assigned");
  return *DataSetNavegacion;
}

void TObjetoGestion::Locate() { Navegacion().Locate(CamposClave, GetKey()); }

bool TObjetoGestion::FindFirst() {
  db::DataSet& ds = Navegacion();
  if (ds.IsEmpty()) return false;
  ds.First();
  // Unlike First, this loads the whole row and not just its key.
  LoadFromDataSet(ds);
  return true;
}

bool TObjetoGestion::Next() {
  // The dataset may have been moved since, so it is first put back on this object's key. The
  // result is true at either end as well and does not tell whether the record changed.
  Locate();
  db::DataSet& ds = Navegacion();
  ds.Next();
  TomarClaveNavegacion(ds);
  return true;
}

bool TObjetoGestion::Prior() {
  Locate();
  db::DataSet& ds = Navegacion();
  ds.Prior();
  TomarClaveNavegacion(ds);
  return true;
}

bool TObjetoGestion::First() {
  db::DataSet& ds = Navegacion();
  // On an empty dataset the object keeps its key.
  if (ds.IsEmpty()) return false;
  ds.First();
  TomarClaveNavegacion(ds);
  return true;
}

bool TObjetoGestion::Last() {
  db::DataSet& ds = Navegacion();
  if (ds.IsEmpty()) return false;
  ds.Last();
  TomarClaveNavegacion(ds);
  return true;
}

// The generic statements compare the key column with the key text. The text is bound as a
// parameter, so a key holding a quote reads and deletes like any other.

bool TObjetoGestion::Exists(db::Query& query) {
  bool found = false;
  try {
    query.Close();
    query.SetSql("SELECT " + CamposClave + " FROM " + Tabla + " WHERE " + CamposClave + "=:codigo");
    query.SetRepeatable();
    query.ParamByName("codigo").SetString(KeyText());
    query.Open();
    found = query.RecordCount() > 0;
    if (found) {
      query.First();
      SetKey(query.FieldByName(CamposClave).AsVariant());
    }
    query.Close();
  } catch (const std::exception&) {
    // The error stops here, so a false result can mean a failed query as well as a missing key.
    InformarError("Existe - %s\n\n", {});
  }
  return found;
}

int TObjetoGestion::Select(db::Query& query) {
  int count = 0;
  try {
    query.Close();
    query.SetSql("SELECT * FROM " + Tabla + " WHERE " + CamposClave + "=:codigo");
    query.SetRepeatable();
    query.ParamByName("codigo").SetString(KeyText());
    query.Prepare();
    query.Open();
    if (query.RecordCount() > 0) {
      query.First();
      LoadFromDataSet(query);
      // Cargado is not touched here; setting it is the job of LoadFromDataSet.
      SetNuevo(false);
      SetModificado(false);
    }
    // Assigned after the load, so an error while loading returns 0 even though a row was found.
    count = query.RecordCount();
    query.Close();
  } catch (const std::exception&) {
    InformarError("Consulta - %s\n\n", {});
  }
  return count;
}

int TObjetoGestion::Delete(db::Statement& statement) {
  int rows = 0;
  try {
    statement.Close();
    statement.SetSql("DELETE FROM " + Tabla + " WHERE " + CamposClave + "=:codigo");
    statement.ParamByName("codigo").SetString(KeyText());
    statement.Prepare();
    statement.ExecQuery();
    rows = statement.RowsAffected();
    statement.Close();
  } catch (const std::exception& e) {
    InformarError("Eliminar - %s\n\n%s", e.what());
    // Leaves before the flags are reset: after a failed delete the object keeps its state. A
    // delete that matches no row does reset them.
    return rows;
  }
  Nuevo = Modificado = Cargado = false;
  return rows;
}

int TObjetoGestion::Insert(db::Statement&) { return 0; }
int TObjetoGestion::Update(db::Statement&) { return 0; }
// A class that uses the generic statements must override both GetKey and SetKey, since these
// defaults hold no key.
Variant TObjetoGestion::GetKey() { return Variant(); }
void TObjetoGestion::SetKey(const Variant&) {}
std::string TObjetoGestion::GetDescripcion() { return {}; }
std::string TObjetoGestion::GetImagen() { return {}; }
