// Files attached to a business object (an article, a customer, a supplier, a seller) or to a
// stock document, kept in the owner's "FICHERO_" table: read into memory, written back and
// deleted as a whole, never file by file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/date_time.h"
#include "foundation/reciclado.h"

namespace db {
class DataSet;
class Query;
class SqlCommand;
class Statement;
}  // namespace db
class TObjetoGestion;

// One attached file.
struct TFicheroAdjunto {
  std::string Path;                     // where the file was attached from
  std::optional<std::string> Documento;  // the file's bytes; none when the stored blob is NULL
  std::string Descripcion;
  TDateTime Fecha;                      // when it was attached
};

// The attached files of one owner, in list order. Database errors reach the caller.
class TConjuntoFicherosAdjuntos {
 public:
  explicit TConjuntoFicherosAdjuntos(std::string tabla) : Tabla(std::move(tabla)) {}
  virtual ~TConjuntoFicherosAdjuntos() = default;
  TConjuntoFicherosAdjuntos(const TConjuntoFicherosAdjuntos&) = delete;
  TConjuntoFicherosAdjuntos& operator=(const TConjuntoFicherosAdjuntos&) = delete;

  // Inserts one row per file, in list order; deletes nothing first.
  virtual void Save(db::Statement& statement) = 0;
  // Deletes every stored file of the owner.
  virtual void Delete(db::Statement& statement) = 0;
  // Replaces the list with the stored files of the owner; the number read.
  virtual int Load(db::Query& query) = 0;
  // The file at `index`; throws std::out_of_range past the end.
  virtual TFicheroAdjunto& GetItem(int index);

  int GetCount() const { return static_cast<int>(items_.size()); }
  // Appends a new, empty file and returns it.
  TFicheroAdjunto& Add();
  // Appends the file of the current row of a read of the owner's table (PATH, DESCRIPCION,
  // DOCUMENTO, FECHA; a column the read lacks leaves that member as a new file has it).
  TFicheroAdjunto& AddFila(db::DataSet& fila);
  void Clear() { items_.clear(); }
  // The list becomes a copy of the files of `origen`, each copied whole.
  void CopiarFicheros(const TConjuntoFicherosAdjuntos& origen);

  std::string Tabla;

 protected:
  // The shared work of Save and Load: `keyColumns` and `keyParams` name the key in the INSERT,
  // `keyCondition` selects the owner's rows, `bindKey` gives the key parameters their values.
  void SaveRows(db::Statement& statement, const std::string& keyColumns, const std::string& keyParams,
                const std::function<void(db::SqlCommand&)>& bindKey);
  int LoadRows(db::Query& query, const std::string& keyCondition,
               const std::function<void(db::SqlCommand&)>& bindKey);
  void DeleteRows(db::Statement& statement, const std::string& keyCondition,
                  const std::function<void(db::SqlCommand&)>& bindKey);

 private:
  std::vector<std::unique_ptr<TFicheroAdjunto>> items_;
};

// The files of a business object, keyed by the owner's key in a column of the same name.
class TConjuntoFicherosObjeto : public TConjuntoFicherosAdjuntos, public Reciclado<TConjuntoFicherosObjeto> {
 public:
  // `owner` is not owned and must outlive the set; `campoClave` is the owner's key column.
  TConjuntoFicherosObjeto(TObjetoGestion* owner, std::string tabla, std::string campoClave);

  void Save(db::Statement& statement) override;
  void Delete(db::Statement& statement) override;
  int Load(db::Query& query) override;

  TObjetoGestion* Owner;
  std::string CampoClave;

 private:
  void BindKey(db::SqlCommand& command);
};

// What identifies a document's files: its kind, the code of its series and its number.
struct TClaveDocumento {
  int32_t Tipo = 0;
  int32_t Serie = 0;
  int32_t Numero = 0;
};

// The files of a document, keyed by TIPO_, SERIE_ and NUMERO_.
class TConjuntoFicherosDocumento : public TConjuntoFicherosAdjuntos {
 public:
  // `claveDocumento` reads the owner document's kind, series code and number at the moment of
  // each statement (the document builds the set with a reader of its own members).
  TConjuntoFicherosDocumento(std::function<TClaveDocumento()> claveDocumento, std::string tabla);

  void Save(db::Statement& statement) override;
  void Delete(db::Statement& statement) override;
  int Load(db::Query& query) override;

 private:
  void BindKey(db::SqlCommand& command);
  std::function<TClaveDocumento()> clave_;
};
