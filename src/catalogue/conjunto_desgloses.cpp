/*
 * Keeps the breakdowns of an article, one for each combination of its properties' values, and
 * shares out warehouse stock among them. Generar loads the stored ones and, unless told to stop
 * there, adds the missing combinations; GenerarCombinaciones builds the whole set without a
 * database. Both size the work with NumeroCombinaciones, walk it with RecorrerCombinaciones and
 * build each breakdown with Combinacion. Loading, generating, storing and allocating return 0
 * while no Articulo is attached. AsignarStock also needs the list filled beforehand, since it
 * passes over stock rows whose breakdown is not in it.
 */
#include "catalogue/conjunto_desgloses.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <string_view>
#include <unordered_set>

#include "catalogue/articulo.h"
#include "catalogue/codigo_barras.h"
#include "catalogue/conjunto_propiedades.h"
#include "catalogue/magnitud.h"
#include "catalogue/propiedad.h"
#include "catalogue/valor_propiedad.h"
#include "foundation/excepciones.h"
#include "platform/db/query.h"
#include "platform/db/fila_de_copia.h"
#include "stock/almacen.h"
#include "platform/db/lock_retry.h"

namespace {

// The columns of a stored breakdown, its margins falling back to the article's.
constexpr const char* kCabecera[] = {
    "SELECT D.DESGLOSE_,D.ARTICULO_,D.TARIFA1,D.TARIFA1S,D.TARIFA2,D.TARIFA2S,D.TARIFA3,D.TARIFA3S,"
    "D.FACTOR,D.FACTORCOMPRA,D.IMAGEN,",
    "COALESCE(D.MARGENT1,A.MARGENT1) AS MARGENT1,COALESCE(D.MARGENT2,A.MARGENT2) AS MARGENT2,"
    "COALESCE(D.MARGENT3,A.MARGENT3) AS MARGENT3,",
    "COALESCE(D.MARGENT1S,A.MARGENT1S) AS MARGENT1S,COALESCE(D.MARGENT2S,A.MARGENT2S) AS MARGENT2S,"
    "COALESCE(D.MARGENT3S,A.MARGENT3S) AS MARGENT3S,",
    "COALESCE(D.MARGENCOMT1,A.MARGENCOMT1) AS MARGENCOMT1,COALESCE(D.MARGENCOMT2,A.MARGENCOMT2) AS "
    "MARGENCOMT2,COALESCE(D.MARGENCOMT3,A.MARGENCOMT3) AS MARGENCOMT3,",
    "COALESCE(D.MARGENCOMT1S,A.MARGENCOMT1S) AS MARGENCOMT1S,COALESCE(D.MARGENCOMT2S,A.MARGENCOMT2S) AS "
    "MARGENCOMT2S,COALESCE(D.MARGENCOMT3S,A.MARGENCOMT3S) AS MARGENCOMT3S,"};

// Gives one row per property value, so a breakdown with a size and a colour comes back twice. As
// inner joins, they leave out a breakdown that has no values.
constexpr const char* kJoinValores =
    "JOIN DESG_PROP_VAL DPV ON (D.DESGLOSE_=DPV.DESGLOSE_ AND D.ARTICULO_ = DPV.ARTICULO_)\n"
    "JOIN VALOR_PROP VP ON (VP.PROPIEDAD_ = DPV.PROPIEDAD_ AND VP.VALOR = DPV.VALOR_)";

// The quantity that parked tickets of the warehouse hold of the row's breakdown.
std::string Aparcado(const char* sufijo) {
  // The suffix gives each use its own parameters: "1" makes :almacen1_ and :articulo1_, which
  // AsignarStock binds. The text names DA.DESGLOSE_, so the query around it must call DESG_ALMACEN
  // DA. COALESCE gives 0 when nothing is parked; a null would turn the whole subtraction into
  // null.
  return std::string(
             "(SELECT COALESCE(SUM(VPL.CANTIDAD),0) FROM VAL_PROP_LINEAVENTA_APARCADO VPL JOIN "
             "LINEAVENTA_APARCADO L ON VPL.TICKET_=L.TICKET_ AND VPL.CAJA_=L.CAJA_ AND "
             "VPL.SERIE_=L.SERIE_ AND VPL.NUM_LIN=L.NUM_LIN JOIN TICKET_APARCADO T ON L.CAJA_=T.CAJA_ "
             "AND L.SERIE_=T.SERIE_ AND  L.TICKET_=T.TICKET_ WHERE T.ALMACEN_=:almacen") +
         sufijo + "_ AND L.ARTICULO_=:articulo" + sufijo + "_ AND VPL.DESGLOSE_=DA.DESGLOSE_)";
}

// Walks `total` combinations of the properties' values, the first property changing slowest
// and the last fastest, each in list order: `visitar(indices)` gets the position of each
// property's value.
template <class F>
void RecorrerCombinaciones(TConjuntoPropiedades& propiedades, long total, F&& visitar) {
  // The total alone bounds the walk. It must be 0 when some property has no values, as
  // NumeroCombinaciones makes it, or `visitar` would be given a position that does not exist.
  const int n = propiedades.GetCount();
  std::vector<size_t> indices(static_cast<size_t>(n), 0);
  for (long i = 0; i < total; ++i) {
    visitar(indices);
    // Turns like an odometer: the last position advances, and on passing its end goes back to 0
    // and carries to the one before. With 2 and 3 values the visits are 00, 01, 02, 10, 11, 12.
    for (int j = n - 1; j >= 0; --j) {
      if (++indices[j] < propiedades.GetItem(j)->Valores.size()) break;
      indices[j] = 0;
    }
  }
}

// What makes two breakdowns hold the same values: each value's property code and text, trimmed.
void AnadirAClave(std::string& clave, std::string_view propiedad, std::string_view valor) {
  clave.append(TPropiedad::Recortado(propiedad));
  // The two separators keep the pieces apart; without them, code A with value BC and code AB with
  // value C would give the same key.
  clave.push_back('\x1f');
  clave.append(TPropiedad::Recortado(valor));
  clave.push_back('\x1e');
}

// The key follows the order of the values, so two breakdowns match only if they hold their
// properties in the same order.
std::string ClaveValores(const TDesglose& d) {
  std::string clave;
  for (const auto& v : d.Valores) AnadirAClave(clave, v->Propiedad ? v->Propiedad->PROPIEDAD_ : "", v->VALOR);
  return clave;
}

}  // namespace

TConjuntoDesgloses::TConjuntoDesgloses() = default;
TConjuntoDesgloses::~TConjuntoDesgloses() = default;

// Frees the breakdowns, so pointers obtained from the list, such as that of GetSeleccionado, end
// here. The result is how many there were.
int TConjuntoDesgloses::Clear() {
  const int n = Count();
  Lista.clear();
  return n;
}

// Each value of `destino` gets a property object of its own, a copy of its source value's.
void TConjuntoDesgloses::CopiarPropiedades(TDesglose& destino, const TDesglose& origen) const {
  for (size_t i = 0; i < destino.Valores.size() && i < origen.Valores.size(); ++i) {
    const TPropiedad* p = origen.Valores[i]->Propiedad;
    auto copia = std::make_unique<TPropiedad>();
    // A source value without a property still gets an object of its own in the copy, an empty one.
    if (p) {
      copia->SetCodigo(p->PROPIEDAD_);
      copia->SetNombre(p->NOMBRE);
      copia->SetDescripcion(p->DESCRIPCION);
      copia->SetValoresVariables(p->VALORESVARIABLES);
    }
    destino.Valores[i]->PoseerPropiedad(std::move(copia));
  }
}

void TConjuntoDesgloses::Assign(const TConjuntoDesgloses& other) {
  if (&other == this) return;
  Clear();
  for (const auto& d : other.Lista) {
    auto copia = std::make_unique<TDesglose>();
    copia->Assign(*d);
    CopiarPropiedades(*copia, *d);
    Lista.push_back(std::move(copia));
  }
  // Both sets then point to the same article; the breakdowns are what is duplicated.
  Articulo = other.Articulo;
}

int TConjuntoDesgloses::CompararCodigo(const TDesglose& a, const TDesglose& b) {
  return a.DESGLOSE_ < b.DESGLOSE_ ? -1 : (a.DESGLOSE_ > b.DESGLOSE_ ? 1 : 0);
}

void TConjuntoDesgloses::Ordenar() {
  std::stable_sort(Lista.begin(), Lista.end(), [](const auto& a, const auto& b) {
    return CompararCodigo(*a, *b) < 0;
  });
}

int TConjuntoDesgloses::Generar(db::Query& q, bool soloGuardados) {
  if (!Articulo) return 0;
  Clear();
  const std::string& articulo = Articulo->articulo_;
  TConjuntoPropiedades& propiedades = *Articulo->Propiedades;
  // The list was cleared before this test, so an article without properties ends with no
  // breakdowns.
  if (propiedades.GetCount() < 1) return 0;

  q.Close();
  q.ClearSql();
  for (const char* linea : kCabecera) q.AddSql(linea);
  q.AddSql(
      "DPV.PROPIEDAD_,DPV.VALOR_,VP.VALOR,VP.DESCRIPCION,VP.ORDEN,VP.VALCOMBINABLE,DA.ALMACEN_ AS "
      "ALMACEN_,CAST(DA.STOCK AS DOUBLE PRECISION) AS STOCK,DA.EXMIN AS EXMIN,DA.EXMAX AS EXMAX, "
      "D.PRECIOCOSTE, D.PORTASA, D.IMPTASA, D.DTO_COMPRA, D.COSTE_BRUTO, D.FECHACAD, D.VISIBLE");
  q.AddSql("FROM DESGLOSE D");
  q.AddSql(kJoinValores);
  q.AddSql("JOIN DESG_ALMACEN DA ON (D.DESGLOSE_=DA.DESGLOSE_ AND D.ARTICULO_ = DA.ARTICULO_)");
  q.AddSql("JOIN ARTICULO A ON A.ARTICULO_=D.ARTICULO_");
  q.AddSql("WHERE D.ARTICULO_ = :articulo_");
  q.AddSql("UNION");
  for (const char* linea : kCabecera) q.AddSql(linea);
  // This half brings the breakdowns with no warehouse row. A UNION pairs columns by position, so
  // the nulls stand where the first half has its warehouse columns, cast to matching types; a
  // column added to one half must go in the same place in the other.
  q.AddSql(
      "DPV.PROPIEDAD_,DPV.VALOR_,VP.VALOR,VP.DESCRIPCION,VP.ORDEN,VP.VALCOMBINABLE,CAST(NULL AS "
      "VARCHAR(3)) AS ALMACEN_,CAST(NULL AS DOUBLE PRECISION) AS STOCK,CAST(NULL AS DOUBLE PRECISION) "
      "AS EXMIN ,CAST(NULL AS DOUBLE PRECISION) AS EXMAX, D.PRECIOCOSTE, D.PORTASA, D.IMPTASA, "
      "D.DTO_COMPRA, D.COSTE_BRUTO, D.FECHACAD, D.VISIBLE");
  q.AddSql("FROM DESGLOSE D");
  q.AddSql(kJoinValores);
  q.AddSql("JOIN ARTICULO A ON A.ARTICULO_=D.ARTICULO_");
  q.AddSql(
      "WHERE D.ARTICULO_ = :articulo_ AND D.DESGLOSE_ NOT IN (SELECT DG.DESGLOSE_ FROM DESGLOSE DG "
      "JOIN DESG_ALMACEN DAL ON (DG.DESGLOSE_=DAL.DESGLOSE_ AND DG.ARTICULO_ = DAL.ARTICULO_) WHERE "
      "DG.ARTICULO_=:articulo_)");
  // The numbers are positions in the select list: breakdown (1), warehouse (30), property (24). A
  // column inserted before any of them shifts these numbers. The order keeps the rows of one
  // breakdown together and leaves the list sorted by code for the search for free codes below.
  q.AddSql("ORDER BY 1 ASC, 30 ASC, 24;");
  q.SetRepeatable();
  q.ParamByName("articulo_").SetString(articulo);
  q.Open();
  const bool dinamicos = Articulo->TieneValoresDinamicos();
  // Counts rows, not breakdowns: one with two values in three warehouses has 6 rows. The new
  // combinations add one each, so the result can exceed the size of the list.
  int count = q.RecordCount();
  if (count > 0) {
    q.First();
    while (!q.Eof()) {
      auto d = std::make_unique<TDesglose>();
      d->Articulo = Articulo;
      // Moves the query past the rows it takes; the loop has no Next of its own.
      d->LoadFromDataSet(q);
      if (dinamicos) {
        // Set after the load so that the article's factors replace those read from the row.
        d->FACTOR = Articulo->factor;
        d->FACTORCOMPRA = Articulo->factorcompra;
      }
      // The values name their property as the article does.
      for (auto& v : d->Valores) {
        const int i = propiedades.IndexOf(*v->Propiedad);
        // A property the article does not have leaves the value with the names it was loaded with.
        if (i >= 0) {
          v->Propiedad->SetNombre(propiedades.GetItem(i)->NOMBRE);
          v->Propiedad->SetDescripcion(propiedades.GetItem(i)->DESCRIPCION);
          v->Propiedad->SetValoresVariables(propiedades.GetItem(i)->VALORESVARIABLES);
        }
      }
      Lista.push_back(std::move(d));
    }
  }
  q.Close();

  if (!soloGuardados) {
    try {
      // Loads the values of each property for this article, with the query closed just above. It
      // has to come before the count and the walk, which both read those lists.
      for (auto& p : propiedades.Lista) p->SelectArticulo(q, articulo);
      const long total = Articulo->SubFamilia ? NumeroCombinaciones() : 0;
      // The stored breakdowns' values, to tell the missing combinations; only those are built.
      std::unordered_set<std::string> guardadas;
      for (const auto& d : Lista)
        if (!d->Valores.empty()) guardadas.insert(ClaveValores(*d));
      // Each new breakdown takes the first free code: the codes before `pos` run from 1 without
      // a gap, so the search goes on from where the last one stopped.
      int codigo = 1;
      size_t pos = 0;
      std::string clave;
      RecorrerCombinaciones(propiedades, total, [&](const std::vector<size_t>& indices) {
        clave.clear();
        for (int j = 0; j < propiedades.GetCount(); ++j) {
          const TPropiedad& p = *propiedades.GetItem(j);
          AnadirAClave(clave, p.PROPIEDAD_, p.Valores[indices[j]]->VALOR);
        }
        if (guardadas.count(clave)) return;
        Articulo->SetModificado(true);
        // With stored codes 1, 2 and 5, the first new breakdown stops at position 2 and takes 3,
        // the next takes 4, and the one after passes 5 and takes 6. Inserting at `pos` keeps the
        // list sorted, which this search depends on.
        while (pos < Lista.size() && Lista[pos]->DESGLOSE_ == codigo && codigo < INT_MAX) {
          ++codigo;
          ++pos;
        }
        Lista.insert(Lista.begin() + static_cast<long>(pos), Combinacion(indices, codigo));
        ++count;
      });
    } catch (...) {
      // Sorts before passing the error on, so a caller that catches it, too many combinations for
      // instance, still has the breakdowns loaded so far in code order.
      Ordenar();
      throw;
    }
  }
  Ordenar();
  // Comes after the new combinations because barcodes are attached by code to breakdowns already
  // in the list.
  if (!soloGuardados) LoadCodigosBarras(q);
  return count;
}

// The callers check that Articulo is attached; this does not.
long TConjuntoDesgloses::NumeroCombinaciones() const {
  TConjuntoPropiedades& propiedades = *Articulo->Propiedades;
  if (propiedades.GetCount() == 0) return 0;
  for (const auto& p : propiedades.Lista) {
    // One property with variable values, or with none, makes the whole result 0, even if the
    // others have fixed lists.
    if (p->VALORESVARIABLES) return 0;
    if (p->Valores.empty()) return 0;
  }
  long total = 1;
  for (const auto& p : propiedades.Lista) {
    total *= static_cast<long>(p->Valores.size());
    // Tested after each factor rather than at the end: the total is within the limit before every
    // multiplication, and the product stops growing as soon as it passes it.
    if (total > kMaxCombinaciones)
      throw EDemasiadasCombinaciones("El artículo " + Articulo->articulo_ + " combina sus propiedades en más de " +
                                     std::to_string(kMaxCombinaciones) +
                                     " desgloses; no se genera ninguno");
  }
  return total;
}

// `indices` holds one position per property, in the article's order, as RecorrerCombinaciones
// gives them.
std::unique_ptr<TDesglose> TConjuntoDesgloses::Combinacion(const std::vector<size_t>& indices, int codigo) const {
  TConjuntoPropiedades& propiedades = *Articulo->Propiedades;
  auto d = std::make_unique<TDesglose>();
  d->SetCodigo(codigo);
  d->Articulo = Articulo;
  d->FACTOR = Articulo->factor;
  d->FACTORCOMPRA = Articulo->factorcompra;
  d->Generado = true;
  // Update inserts a breakdown marked new, instead of rewriting it, once it is also marked
  // modified.
  d->SetNuevo(true);
  for (int j = 0; j < propiedades.GetCount(); ++j) {
    const TPropiedad& p = *propiedades.GetItem(j);
    const TValorPropiedad& v = *p.Valores[indices[j]];
    // Each value with a property object of its own.
    TValorPropiedad& copia = d->AddValor(p.PROPIEDAD_, v.VALOR, v.DESCRIPCION, p.NOMBRE);
    // AddValor takes just the codes and texts, so the order, the combinable mark and the
    // property's description are copied by hand.
    copia.ORDEN = v.ORDEN;
    copia.VALCOMBINABLE = v.VALCOMBINABLE;
    copia.Propiedad->SetDescripcion(p.DESCRIPCION);
  }
  return d;
}

int TConjuntoDesgloses::GenerarCombinaciones() {
  if (!Articulo || !Articulo->SubFamilia) return 0;
  // Clearing comes before the count, so when there are too many combinations the exception leaves
  // an empty list.
  Clear();
  const long total = NumeroCombinaciones();
  Lista.reserve(static_cast<size_t>(total));
  RecorrerCombinaciones(*Articulo->Propiedades, total, [&](const std::vector<size_t>& indices) {
    // The count is taken before the breakdown goes in, so codes run from 1 to the total without
    // gaps and no sorting is needed.
    Lista.push_back(Combinacion(indices, Count() + 1));
  });
  return Count();
}

int TConjuntoDesgloses::LoadCodigosBarras(db::Query& q) {
  if (!Articulo) return 0;
  q.Close();
  q.ClearSql();
  q.AddSql("SELECT D.DESGLOSE_,D.ARTICULO_,CB.CODIGO_, CB.TIPO");
  q.AddSql(
      "FROM DESGLOSE D LEFT JOIN CODIGOBARRAS CB ON (D.DESGLOSE_=CB.DESGLOSE_ AND D.ARTICULO_ = "
      "CB.ARTICULO_)");
  q.AddSql("WHERE D.ARTICULO_ = :articulo_");
  q.AddSql("ORDER BY D.DESGLOSE_ ASC;");
  q.SetRepeatable();
  q.ParamByName("articulo_").SetString(Articulo->articulo_);
  q.Open();
  const int count = q.RecordCount();
  for (q.First(); count > 0 && !q.Eof(); q.Next()) {
    const int codigo = q.FieldByName("DESGLOSE_").AsInteger();
    // The left join also gives a row for a breakdown without barcodes, with a null code. Those
    // rows are skipped here but do count in the result.
    if (q.FieldByName("CODIGO_").IsNull() || codigo <= 0) continue;
    const int i = IndexOfCodigo(codigo);
    if (i < 0) continue;
    Lista[i]->AddCodigoBarras(q.FieldByName("CODIGO_").AsString(), q.FieldByName("TIPO").AsString());
  }
  q.Close();
  return count;
}

int TConjuntoDesgloses::Insert(db::Statement& s) {
  // Nothing is stored while the article itself is still marked new.
  if (!Articulo || Articulo->Nuevo) return 0;
  int total = 0;
  for (auto& d : Lista) total += d->Insert(s);
  return total;
}

int TConjuntoDesgloses::Update(db::Statement& s) {
  if (!Articulo) return 0;
  int total = 0;
  for (auto& d : Lista) {
    // A breakdown that is new but not modified is passed over, so a generated combination that
    // nobody marked as modified is not stored.
    if (d->Nuevo && d->Modificado) total += d->Insert(s);
    else if (d->Modificado) total += d->Update(s);
  }
  return total;
}

int TConjuntoDesgloses::IndexOfValores(const TDesglose& d) const {
  auto codigo = [](const TValorPropiedad& v) {
    return v.Propiedad ? TPropiedad::Recortado(v.Propiedad->PROPIEDAD_) : std::string_view();
  };
  for (size_t i = 0; i < Lista.size(); ++i) {
    const TDesglose& o = *Lista[i];
    // Values are compared place by place: size M then red does not match red then size M. A
    // breakdown without values matches nothing.
    if (o.Valores.size() != d.Valores.size() || d.Valores.empty()) continue;
    bool iguales = true;
    for (size_t k = 0; k < d.Valores.size() && iguales; ++k)
      iguales = !o.Valores[k]->EsDistinto(*d.Valores[k]) &&
                codigo(*o.Valores[k]) == codigo(*d.Valores[k]);
    if (iguales) return static_cast<int>(i);
  }
  return -1;
}

int TConjuntoDesgloses::IndexOfCodigo(int codigo) const {
  for (size_t i = 0; i < Lista.size(); ++i)
    if (Lista[i]->DESGLOSE_ == codigo) return static_cast<int>(i);
  return -1;
}

// The new breakdown takes this set's article, whatever it had, and goes last; the list is not
// sorted again here.
void TConjuntoDesgloses::Add(std::unique_ptr<TDesglose> d) {
  d->Articulo = Articulo;
  Lista.push_back(std::move(d));
}

// Several can be selected after AsignarStock; this gives the first in list order.
TDesglose* TConjuntoDesgloses::GetSeleccionado() const {
  for (const auto& d : Lista)
    if (d->Seleccionado) return d.get();
  return nullptr;
}

int TConjuntoDesgloses::GetCodigoSeleccionado() const {
  const TDesglose* d = GetSeleccionado();
  return d ? d->DESGLOSE_ : 0;
}

// Unselects the others in the same pass; a code that is not in the list leaves none selected.
void TConjuntoDesgloses::Seleccionar(int codigo) {
  for (auto& d : Lista) d->Seleccionado = d->DESGLOSE_ == codigo;
}

// AsignarStock only adds selections and quantities, so a fresh allocation starts from here with
// `conCantidades` true.
void TConjuntoDesgloses::LimpiarSeleccion(bool conCantidades) {
  for (auto& d : Lista) {
    d->Seleccionado = false;
    if (conCantidades) d->CantidadAsignada = 0;
  }
}

double TConjuntoDesgloses::AsignarStock(db::Query& q, const TAlmacen& almacen, double cantidad,
                                        int modo, const std::vector<TLineaAsignada>* lineas,
                                        bool porCajas) {
  if (almacen.GetCodigo().empty() || !(cantidad > 0) || !Articulo) return 0;
  const std::string& articulo = Articulo->articulo_;
  const bool enCajas = porCajas && Articulo->Magnitud && Articulo->Magnitud->PORCAJAS;
  const double factor = enCajas ? Articulo->factor : 1.0;
  if (enCajas) {
    // Refused before any row is locked, since the factor divides the quantities further down.
    if (factor == 0)
      throw ECantidadExcepcion("El artículo " + articulo + " se vende por cajas y su factor es 0");
  }

  // Locks the article's stock rows of the warehouse for the caller's transaction: a second
  // allocation waits for it and then sees the units this one parks.
  // Taken again when it met the rows while another till was changing them and locked none.
  db::Retener(q.transaction(),
              {"DESG_ALMACEN", {{"ARTICULO_", Variant(articulo)}, {"ALMACEN_", Variant(almacen.GetCodigo())}}});

  q.Close();
  q.ClearSql();
  q.AddSql("SELECT DA.DESGLOSE_, CAST(CAST(DA.STOCK-" + Aparcado("1") +
           "AS DECIMAL(12,10)) AS DOUBLE PRECISION) AS STOCK, DA.DESGFECHAALTA, D.FECHACAD");
  q.AddSql("FROM DESG_ALMACEN DA");
  q.AddSql(
      "JOIN DESGLOSE D ON DA.DESGLOSE_=D.DESGLOSE_ AND DA.ARTICULO_=D.ARTICULO_ JOIN DESG_PROP_VAL DPV "
      "ON D.DESGLOSE_=DPV.DESGLOSE_ AND D.ARTICULO_=DPV.ARTICULO_ JOIN VALOR_PROP VP ON "
      "VP.PROPIEDAD_=DPV.PROPIEDAD_ AND VP.VALOR=DPV.VALOR_");
  q.AddSql("WHERE DA.ARTICULO_ = :articulo_ AND DA.ALMACEN_=:almacen_");
  // The subtraction is written again, under its own suffix, because a WHERE cannot use the STOCK
  // alias of the select list.
  q.AddSql("AND (DA.STOCK-" + Aparcado("2") + ">0)");
  // Sorted by expiry date, or by the day the stock row was created when there is none. Mode 1
  // takes the earliest first and mode 2 the latest; any other adds no direction, which SQL reads
  // as ascending.
  q.AddSql("ORDER BY COALESCE(D.FECHACAD,CAST(DA.DESGFECHAALTA AS DATE))");
  if (modo == 1) q.AddSql("ASC;");
  else if (modo == 2) q.AddSql("DESC;");
  for (const char* p : {"articulo_", "articulo1_", "articulo2_"}) q.ParamByName(p).SetString(articulo);
  for (const char* p : {"almacen_", "almacen1_", "almacen2_"})
    q.ParamByName(p).SetString(almacen.GetCodigo());
  q.Open();

  double resto = cantidad;
  double total = 0;
  std::vector<int> vistos;
  for (q.First(); q.RecordCount() > 0 && !q.Eof() && resto > 0; q.Next()) {
    const int codigo = q.FieldByName("DESGLOSE_").AsInteger();
    const int i = IndexOfCodigo(codigo);
    // The join with the values repeats a breakdown once per property, so `vistos` stops its stock
    // from being handed out twice.
    if (i < 0 || std::find(vistos.begin(), vistos.end(), codigo) != vistos.end()) continue;
    vistos.push_back(codigo);
    double disponible = q.FieldByName("STOCK").AsDouble();
    // Takes off what the given lines already use of this breakdown, which the query does not
    // count.
    if (lineas)
      for (const auto& l : *lineas)
        if (l.articulo == articulo && l.desglose == codigo) disponible -= l.cantidad;
    if (!(disponible > 0)) continue;
    TDesglose& d = *Lista[i];
    d.Seleccionado = true;
    d.CantidadAsignada = std::min(resto, disponible);
    // Asking for 5 with 3 and 4 available assigns 3, then 2; the rest becomes -2, which ends the
    // loop, and the total is 5. With only the 3, the result is 3 and shows the shortfall.
    resto -= disponible;
    total += d.CantidadAsignada;
    // The breakdown's quantity turns into boxes while the total stays in units: 12 units with
    // factor 6 assign 2 and return 12.
    if (enCajas) d.CantidadAsignada /= factor;
  }
  q.Close();
  return total;
}
