// A set menu: sold at one price, divided into courses from which the diner chooses dishes, each
// possibly a given variant, with a supplement and the course in which the kitchen serves it. On a
// sale line the same object holds the dishes chosen and their kitchen state.
#pragma once

#include <memory>
#include <vector>

#include "catalogue/grupo.h"
#include "catalogue/kit.h"

class TMenuTPV : public TKit {
 public:
  TMenuTPV();
  ~TMenuTPV() override;

  // No dishes count, not fixed nor individual, the head article back to its presets (family
  // "MEN", subfamily "MENU", VAT 10, unit "U"), the courses freed, then the kit's own fields.
  void Clear() override;
  // Code, name and dishes count from the menu load's aliases ("MMENU_", "MNOMBRE", "MNPLATOS")
  // when present, else the table's names; "fijo" and "artindividual" as numbers.
  bool LoadFromDataSet(db::DataSet& data) override;
  bool Exists(db::Query& query) override;
  // The head article (only when ARTICULO lacks it), the menu row and one row per dish, each
  // course stored at its position in the menu (which it takes as its order); a dish's new
  // chosen variant is stored first. The rows of the menu insert; errors reach the caller.
  int Insert(db::Statement& statement) override;
  // The menu with its courses and dishes (withdrawn articles left out), each dish's chosen
  // variant rebuilt, then the head article; the record count, 0 when there is no such menu or
  // all its dishes are withdrawn.
  int Select(db::Query& query) override;
  // What a sale checks a menu against, read from the menu's rows alone: code, name, dishes count
  // and flags, the courses as Select builds them and, for each dish, its code, name, supplement,
  // units per menu, course order and chosen variant (its values in the order Select gives them).
  // No other article column, no dish stock, no head article. The record count, as Select's.
  int SelectPlatos(db::Query& query);
  // The dish rows and the menu row; the head article stays.
  int Delete(db::Statement& statement) override;
  // As Insert, an existing head article rewritten in full and the dish rows replaced.
  int Update(db::Statement& statement) override;
  void LoadCabecera(db::DataSet& data) override;
  // The sum over the courses of the average of cost price × units of the course's dishes, also
  // kept as the head article's cost.
  double CalcPrecioCoste() override;

  // Deep copy: the kit's fields, head article, flags of the menu and every course.
  TMenuTPV& Assign(const TMenuTPV& origen);
  // Bare copies of the courses (order, description, bounds; no dishes, no menu), the caller's.
  std::vector<std::unique_ptr<TGrupo>> GetGrupos() const;
  TGrupo* GetGrupo(int index) const { return Grupos.at(index).get(); }
  int CountGrupos() const { return static_cast<int>(Grupos.size()); }
  // Appends an empty course of this menu.
  TGrupo& AddGrupo(const std::string& descripcion, int minimo, int maximo);
  void ClearGrupos() { Grupos.clear(); }

  void SetNPlatos(int v) { NPLATOS = v; }
  void SetFijo(bool v) { FIJO = v; }
  void SetArtIndividual(bool v) { ARTINDIVIDUAL = v; }

  // ---- the chosen menu of a sale line ----
  // Supplement of the chosen dishes: quantity × increment, plus their chosen extras × quantity.
  double GetImporteArticulos() const;
  // Without `replicar`, every dish's quantity becomes `cantidad`; the number of dishes. With it,
  // every course gets `cantidad` − 1 further copies of the dishes it holds; the copies made.
  int SetCantidad(int cantidad, bool replicar);
  // Marks as sent every printed dish of that course order; the dishes marked.
  int EnviarOrden(int16_t orden);
  // Printed dishes of a course (order above 0) whose course the kitchen has not been told.
  int CountPendientesOrden() const;
  // Every dish printed and unchanged; the number of dishes.
  int MarcarImpresos();
  int CountImpresos() const;
  // Dishes not yet printed or changed since.
  int CountPendientesImprimir() const;
  // The extras groups of every dish; the number of dishes.
  virtual int LoadExtrasArticulos(db::Query& query);

  int NPLATOS = 0;
  bool FIJO = false;
  bool ARTINDIVIDUAL = false;  // chosen dishes go on sale lines of their own
  // As a device orders it: the diner the menu line is for, and 2 when a fixed-price menu ordered
  // several times goes on as many lines of one unit each.
  int PosComensal = 0;
  int Dividir = 0;
  std::vector<std::unique_ptr<TGrupo>> Grupos;

 private:
  void Presets();
  int Guardar(db::Statement& statement, bool actualizar);
  // Rebuilds the chosen variant of `plato` from the rows of its dish (one per value) starting
  // at the current one; leaves the query on the dish's last row.
  void CargarDesglose(db::Query& query, db::Query& auxiliar, TArticulo& plato);
  // Ends the SELECT whose columns `query` holds with the menu's rows (its dishes' lines, articles,
  // `juntas` joined to them, and chosen variant values; courses and dishes in order), opens it
  // and loads the menu from its first row. Answers the rows.
  int AbrirFilas(db::Query& query, const char* juntas);
  // The courses and dishes of the menu's rows, `query` open on its first row: each dish's own
  // columns set by `llenar` from its row, the rest (course, supplement, units, order, chosen
  // variant) alike for every read of the menu.
  template <class F>
  void LeerCursos(db::Query& query, F&& llenar);
  template <class F>
  int ContarPlatos(F condicion) const;
};
