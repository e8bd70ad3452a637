// One course of a set menu (starters, mains, desserts): the dishes offered in it and how many of
// them a diner takes. On a sale line it holds the dishes the diner chose.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "catalogue/articulo_propio.h"

namespace db {
class Query;
}
class TMenuTPV;

class TGrupo {
 public:
  TGrupo();
  virtual ~TGrupo();
  TGrupo(const TGrupo&) = delete;
  TGrupo& operator=(const TGrupo&) = delete;

  // The dishes of this course of the owning menu as stored, each with its units, price
  // increment and course order; the record count (0 and nothing read without a menu).
  virtual int Load(db::Query& query);
  // Order, description and bounds, and a copy of every dish with its increment, units, course
  // order and sent mark, each pointing to this course.
  TGrupo& Assign(const TGrupo& origen);
  void ClearArticulos() { Articulos.clear(); }
  TArticulo* GetArticulo(int index) const { return &**Articulos.at(index); }
  int CountArticulos() const { return static_cast<int>(Articulos.size()); }
  // Appends a dish of this course (an article of that code with its own classification objects).
  TArticulo& AddArticulo(const std::string& articulo);

  // The lowest kitchen-order line number of the block of the course at `posicion` in its menu
  // (1000 × (posicion + 1) onwards) that no dish of the course holds. A course cannot number
  // more than a block: asking past it throws EMaxCantidadException.
  int GetNumeroLibre(int posicion) const;
  // Position of the first dish holding that kitchen-order line number; -1 when none.
  int IndexOfNumLinComanda(int numero) const;

  void SetOrden(int v) { Orden = v; }
  void SetDescripcion(const std::string& v) { Descripcion = v; }

  int Orden = 0;  // ORDGRUPO: its position in the menu once saved
  std::string Descripcion;
  int MinPlatos = 0;
  int MaxPlatos = 1;
  TMenuTPV* Menu = nullptr;  // the owning menu, not owned
  std::vector<std::unique_ptr<TArticuloPropio>> Articulos;
};
