// An article sold as one item that stands for several others (a set menu, a pack, a bono, a
// combination): its own row plus a head article of the same code, through which it is priced,
// taxed and shown on the till like any article.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/articulo_propio.h"
#include "foundation/objeto_gestion.h"

namespace db {
class Field;
}

class TKit : public TObjetoGestion {
 public:
  TKit();
  ~TKit() override;

  // Empty code and name, price 0, the flags of a new row. The head article and the parts are
  // the concrete kit's to clear.
  void Clear() override;
  Variant GetKey() override { return Variant(Codigo); }
  // The kit's code only; the head article keeps its own.
  void SetKey(const Variant& key) override { Codigo = key.ToString(); }
  std::string GetDescripcion() override { return Nombre; }

  // Reloads the parts alone; the kit has none to load.
  virtual int LoadComponentes(db::Query&) { return 0; }
  // Code and name from a list row into the kit's own fields; the kit reads nothing.
  virtual void LoadCabecera(db::DataSet&) {}
  // The sum of each part's cost price times its factor, also kept as the head article's cost.
  virtual double CalcPrecioCoste();

  // Code, name and price go to the kit and to its head article alike.
  void SetCodigo(const std::string& codigo);
  void SetNombre(const std::string& nombre);
  void SetPrecio(double precio);
  // The head article's first tariff, which is what the till charges.
  double GetPrecio() const { return Articulo->tarifa1; }
  TArticulo* GetComponente(int index) const { return &**Componentes.at(index); }
  int CountComponentes() const { return static_cast<int>(Componentes.size()); }
  // Appends a part of that code with its units per kit; the new part.
  TArticulo& AddComponente(const std::string& articulo, double factor);
  void ClearComponentes() { Componentes.clear(); }
  // Code, name and price of `origen`, a copy of its head article and of each of its parts.
  void AsignarKit(const TKit& origen);

  // An article with classification objects of its own whose subfamily's family is the
  // article's own family, the way kits build their head article and their parts.
  static std::unique_ptr<TArticuloPropio> NuevoArticulo();
  // The article columns that the kits' joined loads read for each part, after "A." aliases.
  static const char* ColumnasArticulo();

  std::string Codigo;  // also the head article's code, at most 14 characters
  std::string Nombre;
  double Precio = 0;
  TArticuloPropio Articulo;  // the head article
  std::vector<std::unique_ptr<TArticuloPropio>> Componentes;

 protected:
  // The head article's presets of a concrete kit, after the article's own Clear.
  void PresetsCabecera(const std::string& familia, const std::string& subFamilia, int iva,
                       const std::string& magnitud);
  // Stores the head article: inserted when ARTICULO has no row of its code; an existing one is
  // rewritten in full (its stored stock kept) when `reescribir`, else left alone.
  void GuardarArticuloCabecera(db::Statement& statement, bool reescribir);
  // The kit's own row: with `cabecera`, first the cost and the head article (rewritten when
  // `actualizar`); then `sql` with what `enlazar` binds. The rows affected.
  int GuardarFila(db::Statement& statement, bool actualizar, bool cabecera, const std::string& sql,
                  const std::function<void(db::SqlCommand&)>& enlazar);
  // The part rows of `tabla` (columns `clave`, ARTICULO_, FACTOR) replaced by the parts held,
  // and the flags of a saved kit (loaded after an update). Table and column names here and in
  // the deletes below are the kits' own constants; the code is always bound.
  void GuardarPartes(db::Statement& statement, bool actualizar, const std::string& tabla, const std::string& clave);
  // Deletes the rows of `tabla` whose `clave` column holds the kit's code; the rows deleted.
  int BorrarPorCodigo(db::Statement& statement, const std::string& tabla, const std::string& clave);
  // Deletes the kit's part rows of `tablaPartes` (none when empty) and its row; the rows of the
  // row's delete. The parts are freed; the head article stays.
  int BorrarConPartes(db::Statement& statement, const std::string& tablaPartes, const std::string& clave);
  void MarcarGuardado(bool cargado) {
    Nuevo = false;
    Modificado = false;
    Cargado = cargado;
  }
  // Re-reads the head article by its code, with its warehouse rows.
  void RecargarArticuloCabecera(db::Query& query);
  // The head article re-read, then the kit's joined load: `select` (then the part columns of
  // ColumnasArticulo), `desde` and `donde`, bound by `enlazar`. The kit reads the first row; each
  // row whose `parte` column is not NULL (every row without `parte`) adds a part read whole and
  // handed to `leerParte`. The record count.
  int CargarConPartes(db::Query& query, const std::string& select, const std::string& desde,
                      const std::string& donde, const std::function<void(db::SqlCommand&)>& enlazar,
                      const char* parte, const std::function<void(db::DataSet&, TArticulo&)>& leerParte);
  // A part from a parts-only row: its code ("articulo_"), units ("factor") and whether it moves
  // stock ("AFECTA_STOCK" is "S").
  void AddComponenteDeFila(db::DataSet& fila);
  // The column named `alias` when the row has it, else `nombre` (required).
  static db::Field& CampoOAlias(db::DataSet& fila, const char* alias, const char* nombre);
};
