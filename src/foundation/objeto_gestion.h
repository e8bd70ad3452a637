// A business object: one row of one table of the till product's database (an article, a till,
// a series ...), with its life-cycle flags, its browse position and its attached files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/variant.h"

namespace db {
class DataSet;
class Query;
class Statement;
class SqlCommand;
}  // namespace db
class Notifier;
class TConjuntoFicherosObjeto;

class TObjetoGestion {
 public:
  TObjetoGestion();
  virtual ~TObjetoGestion();
  TObjetoGestion(const TObjetoGestion&) = delete;
  TObjetoGestion& operator=(const TObjetoGestion&) = delete;

  // Positions DataSetNavegacion on this object's key (exact match on CamposClave).
  virtual void Locate();
  // Loads the first record of DataSetNavegacion; false when there is none.
  virtual bool FindFirst();
  // Move DataSetNavegacion and take the key of the record reached (the row is not loaded).
  virtual bool Next();
  virtual bool Prior();
  virtual bool First();
  virtual bool Last();
  // Resets every field to its construction value; Nuevo true, Modificado and Cargado false.
  virtual void Clear() = 0;
  // The lowest free code of the table (see next_code.cpp): Null for composite keys, an integer
  // for sequential keys, a text otherwise. Database errors reach the caller.
  virtual Variant GetNextCode(db::Query& query);
  // Copies the current record of `data` into the fields; Cargado true, Nuevo and Modificado false.
  // True when the row was read; classes whose load stops quietly at a column it cannot read
  // answer false then.
  virtual bool LoadFromDataSet(db::DataSet& data) = 0;
  // Whether the key is stored; when found, the key takes the value as the database stores it.
  virtual bool Exists(db::Query& query);
  // Stores the object as a new row; rows affected. The base stores nothing and returns 0.
  virtual int Insert(db::Statement& statement);
  // Reads the row of the key; the number of records found (0 leaves the object untouched).
  virtual int Select(db::Query& query);
  // Deletes the row of the key; rows affected. All three flags end false.
  virtual int Delete(db::Statement& statement);
  // Stores the fields over the existing row; rows affected. The base returns 0.
  virtual int Update(db::Statement& statement);
  virtual Variant GetKey();
  virtual void SetKey(const Variant& key);
  virtual std::string GetDescripcion();
  virtual std::string GetImagen();

  // What a load leaves besides the object's columns, taken from `origen`: the three flags, the
  // numbering mode, the auxiliary value and text and the attached files (copied, when both
  // objects have a set of them). The navigation dataset and the constants stay.
  void CopiarEstado(const TObjetoGestion& origen);

  void SetNuevo(bool v) { Nuevo = v; }
  void SetModificado(bool v) { Modificado = v; }
  void SetCargado(bool v) { Cargado = v; }

  // The dataset the navigation operations move on; not owned.
  db::DataSet* DataSetNavegacion = nullptr;
  bool Nuevo = true;
  bool Modificado = false;
  bool Cargado = false;
  int32_t ModoNumeracion = 0;
  int32_t DatoAuxiliar = 0;
  // Attached files, for the classes that have them (created by their constructors).
  std::unique_ptr<TConjuntoFicherosObjeto> Ficheros;
  std::string Tabla;
  std::string CamposClave;  // ";" separates the columns of a composite key
  bool CodigoSecuencial = false;
  uint16_t LongitudCodigo = 0;
  std::string NombreEntidad;
  std::string CodigoEntidad;
  std::string TextoAuxiliar;

 protected:
  // The browse dataset; throws db::Error when none is assigned.
  db::DataSet& Navegacion() const;
  // Where database errors of the generic operations are reported (see Notifier::Current).
  Notifier& notifier() const;
  // The key as text, the way the generic statements use it.
  std::string KeyText();
  // Opens `query` (its SQL and parameters set by the caller to read this object's row), loads the
  // first record found and returns the record count; the query is left closed. Database errors
  // reach the caller.
  int AbrirYCargar(db::Query& query);
  // Run this object's INSERT or UPDATE, set up and bound on `statement` by the caller, close it
  // and return the rows affected. After an insert the three flags are false; after an update the
  // row counts as loaded (Cargado true, Nuevo and Modificado false).
  int EjecutarInsert(db::Statement& statement);
  int EjecutarUpdate(db::Statement& statement);
  // Reports a failed operation through the Notifier: `pattern` gets NombreEntidad for its first
  // "%s" and `detalle` for its second.
  void InformarError(const char* pattern, const std::string& detalle) const;
  // Takes the key of the browse dataset's current record (Next, Prior, First, Last). The base
  // reads the column CamposClave as text and hands it to SetKey; classes whose key is not one
  // column read theirs.
  virtual void TomarClaveNavegacion(db::DataSet& data);
};

// `destino` made a copy of `origen` with what a load leaves besides the columns (its flags and
// files): both objects built, as a load leaves them.
template <class T>
void CopiarConEstado(T& destino, const T& origen) {
  destino.Assign(origen);
  destino.CopiarEstado(origen);
}
