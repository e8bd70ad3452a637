// The variants of one article: those stored, completed with every combination of property
// values that has none yet; which one a sale line chose, and how a sold quantity is spread over
// the variants that have stock in a warehouse.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalogue/desglose.h"
#include "foundation/reciclado.h"

namespace db {
class Query;
class Statement;
}  // namespace db
class TAlmacen;
class TArticulo;

// An article whose property values combine into more breakdowns than a set builds
// (TConjuntoDesgloses::kMaxCombinaciones): none of them is built.
class EDemasiadasCombinaciones : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the allocation needs of a sale line already on the ticket: its article, the breakdown it
// chose and its quantity.
struct TLineaAsignada {
  std::string articulo;
  int desglose = 0;
  double cantidad = 0;
};

class TConjuntoDesgloses : public Reciclado<TConjuntoDesgloses> {
 public:
  // The most combinations of property values an article's set builds: one beyond makes
  // Generar and GenerarCombinaciones throw EDemasiadasCombinaciones instead of holding them all.
  static constexpr long kMaxCombinaciones = 10000;

  TConjuntoDesgloses();
  ~TConjuntoDesgloses();
  TConjuntoDesgloses(const TConjuntoDesgloses&) = delete;
  TConjuntoDesgloses& operator=(const TConjuntoDesgloses&) = delete;

  // Frees every breakdown; how many.
  int Clear();
  // A deep copy of `other` (each value with a property object of its own); the same article.
  void Assign(const TConjuntoDesgloses& other);
  // Loads the article's stored breakdowns in code order and, unless `soloGuardados`, reloads the
  // values of the article's properties, adds every missing combination of them with the first
  // free code (marking the article modified) and attaches the barcodes. The properties are those
  // the article holds (its LoadPropiedades). The rows read plus the breakdowns added; 0 and an
  // empty set for an article without properties. The combinations are walked one at a time and
  // only the missing ones are built. Errors reach the caller (EDemasiadasCombinaciones with the
  // stored breakdowns kept); the list is left in code order even then.
  int Generar(db::Query& query, bool soloGuardados);
  // Replaces the set by one new breakdown per combination of the properties' values (codes 1 to
  // N, the first property changing slowest); none when the article has no subfamily or a
  // property whose values are typed at sale time. Throws EDemasiadasCombinaciones, the set left
  // empty, when there would be more than kMaxCombinaciones.
  int GenerarCombinaciones();
  // Attaches each CODIGOBARRAS row of the article to the breakdown of its code; rows read.
  int LoadCodigosBarras(db::Query& query);
  // Writes every breakdown; nothing while the article is new.
  int Insert(db::Statement& statement);
  // New and modified breakdowns are inserted, modified ones updated.
  int Update(db::Statement& statement);
  // The first breakdown with the same values (texts and property codes, trimmed), -1 when none.
  int IndexOfValores(const TDesglose& desglose) const;
  int IndexOfCodigo(int codigo) const;
  // Takes ownership and links the breakdown to the set's article.
  void Add(std::unique_ptr<TDesglose> desglose);
  int Count() const { return static_cast<int>(Lista.size()); }
  TDesglose* GetItem(int index) const { return Lista.at(index).get(); }
  TDesglose* GetSeleccionado() const;
  int GetCodigoSeleccionado() const;
  // Selects exactly the breakdown of that code (none for a code no breakdown has).
  void Seleccionar(int codigo);
  void LimpiarSeleccion(bool conCantidades);
  // Spreads `cantidad` over the breakdowns with stock left in the warehouse, net of what parked
  // tickets of that warehouse and `lineas` already hold: mode 1 the earliest expiry (or stock
  // date) first, mode 2 the latest. Marks the breakdowns used and their quantity; the total
  // allocated. The article's stock rows of the warehouse stay locked by the caller's transaction
  // until it ends, so two tills allocating at once never share the same units (a lock held too
  // long reaches the caller as a lock conflict). With `porCajas` and an article sold by boxes the
  // quantities are in boxes; a factor of 0 then throws ECantidadExcepcion.
  double AsignarStock(db::Query& query, const TAlmacen& almacen, double cantidad, int modo,
                      const std::vector<TLineaAsignada>* lineas, bool porCajas);
  static int CompararCodigo(const TDesglose& a, const TDesglose& b);

  std::vector<std::unique_ptr<TDesglose>> Lista;  // ascending code after Generar
  TArticulo* Articulo = nullptr;                  // not owned; null: a detached set

 private:
  void Ordenar();
  void CopiarPropiedades(TDesglose& destino, const TDesglose& origen) const;
  // How many combinations the article's property values give (0 when none is built); throws
  // EDemasiadasCombinaciones above kMaxCombinaciones. REQUIRES Articulo.
  long NumeroCombinaciones() const;
  // The new breakdown of code `codigo` holding, for each property, its value at `indices`.
  std::unique_ptr<TDesglose> Combinacion(const std::vector<size_t>& indices, int codigo) const;
};
