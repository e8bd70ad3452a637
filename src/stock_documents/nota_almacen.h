// The steps that the delivery notes of both sides share (the sales note and the purchase note,
// and the orders and quotations stored like them), run over the document's side description:
// reading a row's columns by name, the select list of a join in which every column name appears
// once, the header row written from a list of columns, the advance rule, the key-driven
// statements (existence, stock state, deletion of references and lines, renumbering), the source
// documents and their served quantities, the discount cascade, the breakdown of a loaded line and
// the stock moves. Each note adds its own columns and rules around them.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/db/dataset.h"
#include "platform/notifier.h"
#include "platform/text.h"
#include "platform/variant.h"

namespace db {
class Query;
class Statement;
class Transaction;
}  // namespace db
class TArticulo;
class TDesglose;
class TDocumentoAlmacen;
struct LadoAlmacen;
class TFormaEnvio;
class TLineaAlmacen;

namespace nota_almacen {

// Caption of the notes' message boxes: the program's name.
inline constexpr const char* kTitulo = kTituloAplicacion;

// One piece of a select list: every column of `tabla` under `alias`, or, with `tabla` empty, the
// fixed expression `expresion` whose result is named `nombre`.
struct ParteSelect {
  std::string tabla;
  std::string alias;
  std::string expresion;
  std::string nombre;
};

// "A.X, A.Y, B.Z, D.F AS G": the columns of the pieces in order, each name once; a name already
// given by an earlier piece is left out, so that it resolves to the first table that has it.
// The columns are read from the database's metadata on `transaction` the first time a table is
// asked for on that database, and kept for the rest of the process.
std::string ListaColumnas(db::Transaction& transaction, const std::vector<ParteSelect>& partes);

// The shipping method's own description in a note's header row, where the payment method's
// DESCRIPCION comes first.
inline const ParteSelect kDescripcionFormaEnvio{"", "", "FE.DESCRIPCION AS FE_DESCRIPCION", "FE_DESCRIPCION"};
// The shipping method from the note's header row, with its own description when the row has it.
void CargarFormaEnvio(TFormaEnvio& forma, db::DataSet& fila);

inline std::string Texto(db::DataSet& r, const char* c) {
  db::Field& f = r.FieldByName(c);
  return f.IsNull() ? std::string() : f.AsString();
}
inline double Doble(db::DataSet& r, const char* c) { return r.FieldByName(c).AsDouble(); }
inline int Entero(db::DataSet& r, const char* c) { return r.FieldByName(c).AsInteger(); }
inline bool Marca(db::DataSet& r, const char* c) { return r.FieldByName(c).AsString() == "S"; }
inline TDateTime FechaONula(db::DataSet& r, const char* c) {
  db::Field& f = r.FieldByName(c);
  return f.IsNull() ? TDateTime() : f.AsDateTime();
}
inline const char* SN(bool v) { return v ? "S" : "N"; }
inline Variant TextoONulo(const std::string& v) { return v.empty() ? Variant::Null() : Variant(v); }
inline Variant EnteroONulo(int v) { return v < 1 ? Variant::Null() : Variant(v); }
// A code or text that is empty once trimmed: every byte up to the space counts as a blank, on both
// sides, so that a code of nothing but tabs, line ends or control characters is no code.
inline bool EnBlanco(const std::string& v) { return text::IsBlankText(v, text::Blanks::Control); }

// ---- the header row ----
// One column of the header row with its parameter and value.
struct Columna {
  std::string columna;
  std::string parametro;
  Variant valor;
};
// The header columns both sides store alike: key, warehouse, seller's name, date, line count,
// flags, carriage, payment method, the served and ordered states (0 on insert), remarks,
// retention (always 0), levies, advances, discount, financial surcharge, the per-rate bases,
// VAT and surcharges and the totals.
std::vector<Columna> ColumnasComunes(const TDocumentoAlmacen& d);
// Inserts the row into the side's header table; the rows inserted. `enlazar` binds what the
// list leaves to the document (the signature).
int InsertarCabecera(db::Statement& statement, const TDocumentoAlmacen& d, const std::vector<Columna>& fila,
                     const std::function<void(db::Statement&)>& enlazar);
// Rewrites the stored row by the document's key with every column but the key and those in
// `fuera`; the rows updated.
int ActualizarCabecera(db::Statement& statement, const TDocumentoAlmacen& d, const std::vector<Columna>& fila,
                       const std::set<std::string>& fuera, const std::function<void(db::Statement&)>& enlazar);
// Sets the query to `sql` (lines; its key parameters are the side's number column, SERIE_ and
// TIPO_), binds the document's key and opens it, on its first row when there is one; the rows
// found. With `sql` empty: every column of the header row by key.
int AbrirPorClave(db::Query& query, const TDocumentoAlmacen& d, const std::vector<std::string>& sql);
// Deletes the header row by the document's key; the rows deleted.
int BorrarCabecera(db::Statement& statement, const TDocumentoAlmacen& d);
// The header columns whose names differ between the sides.
struct ColumnasCabecera {
  const char* factura;  // the invoice's number: NUMEROFAC_ / FACTURA_
  const char* saldado;  // the settled flag: COBRADO / PAGADO
};
ColumnasCabecera ColumnasDe(const LadoAlmacen& lado);
// The figures both sides read alike from a header row, in the row's order: kind and number,
// bases, totals, the invoiced flag and invoice link (from the attached invoice when there is
// one), date, discount, financial surcharge, VAT amounts and total.
void LeerImportes(TDocumentoAlmacen& d, db::DataSet& r);
// The figures after the party's name: packages, lines, discount, carriage and its VAT key (the
// VAT row selected with `busqueda` when given), surcharges, reference, subtotal, stock and
// settled flags, the served and ordered states (only without `busqueda`: the plain row) and
// the series (selected with `busqueda`).
void LeerPortes(TDocumentoAlmacen& d, db::DataSet& r, db::Query* busqueda);
// After the party: warehouse and seller (both selected with `busqueda` when given, which also
// has the payment method read from the row).
void LeerAlmacenVendedor(TDocumentoAlmacen& d, db::DataSet& r, db::Query* busqueda);
// The levy and retention amounts of the end of the header row.
void LeerTasas(TDocumentoAlmacen& d, db::DataSet& r);

// ---- advances and errors ----
// A note cannot take more in advance than its total; one paid in full in advance is settled
// (COBRADO / PAGADO).
void ComprobarAnticipo(TDocumentoAlmacen& d);
// The own advances' due dates replaced, or the applied ones' references written again; what
// invoices wrote on drawing on the advances stays (TDocumentoAlmacen::QuitarAnticiposParaGuardar).
void GuardarAnticipos(db::Statement& statement, TDocumentoAlmacen& d);
// Reports a failure of Save or Update of a note: an advance refusal of a delivery note alone in
// an information box, anything else after `prefijo` (nothing when it is empty).
void InformarError(const TDocumentoAlmacen& d, const std::string& prefijo, const std::string& texto);

// ---- statements keyed by the document ----
// Runs `sql` with ":TIPO_", ":SERIE_" and ":NUMERO_" bound to the document's key; rows affected.
int EjecutarClave(db::Statement& statement, const std::string& sql, const TDocumentoAlmacen& d);
// Whether exactly one header row has the document's key.
bool Existe(db::Query& query, const TDocumentoAlmacen& d);
// Stores STOCK (and SINCRONIZADO, when `sincronizado` is given); rows affected.
int GuardarEstadoStock(db::Statement& statement, const TDocumentoAlmacen& d, const bool* sincronizado);
// Deletes the references made by the document and made to it, the lines' property values (and
// e-invoice extensions on the exit side), then the lines; the lines deleted.
int DeleteReferenciasYLineas(db::Statement& statement, const TDocumentoAlmacen& d);
// A table whose rows hang from the document by kind, series and number columns; `extra` narrows
// the rows (" AND ES='S'").
struct TablaDocumento {
  std::string tabla, tipo, serie, numero, extra;
};
// Moves every row that hangs from the document (the side's tables and `otras`) from the old
// series and number to its current ones, all or nothing; the header rows moved. Refuses a key
// that is taken. Errors reach the caller.
int Renumerar(db::Statement& statement, const TDocumentoAlmacen& d, int serieAnterior, int numeroAnterior,
              const std::vector<TablaDocumento>& otras);

// ---- source documents ----
// The distinct documents of kind `tipo` the document's lines refer to, each as an empty
// document of its side with its key handed to `anadir`; the rows read.
int CargarOrigenes(db::Statement& statement, const TDocumentoAlmacen& d, int tipo,
                   const std::function<void(std::unique_ptr<TDocumentoAlmacen>)>& anadir);
// Reloads the document and stores its served state under kind `tipo`; rows affected.
int ActualizarServido(db::Statement& statement, db::Query& query, TDocumentoAlmacen& origen, int tipo);
template <class Lista>
int ActualizarServidoLista(db::Statement& statement, db::Query& query, Lista& lista, int tipo) {
  int filas = 0;
  for (auto& d : lista)
    if (d) filas = ActualizarServido(statement, query, *d, tipo);
  return filas;
}

// Writes the references between each line linked to a source line and that line, both ways,
// under a number of the line's that no other line's references use
// (TDocumentoAlmacen::NumerarLineasEnlazadas), and drops the links.
void EscribirReferenciasEnlazadas(db::Statement& statement, TDocumentoAlmacen& d);

// ---- lines ----
// Rebuilds the document's lines from its side's line table in one query with their articles,
// VAT rows, units, property values and breakdowns: `partes` and `uniones` add the side's own
// columns and joins, and `leerLado` reads the side's own columns of each line (on the line's
// last row). The quantity is the ordered one for an order and the served one for a note when
// above 0, the stored one for a quotation, and none for another kind; on the entry side the
// served and ordered quantities are rounded to 10 decimals and the article's sales and purchase
// VAT are loaded by their keys. The query is left closed, except for an order, where it stays
// open after its last row. The document's served state follows from the lines. The rows read.
// Errors reach the caller, the lines built so far staying in the document; only the exit side
// passes over a failure of a line's article reading its own columns.
int CargarLineas(db::Query& q, TDocumentoAlmacen& d, const std::vector<ParteSelect>& partes,
                 const std::vector<std::string>& uniones,
                 const std::function<void(TLineaAlmacen&, db::DataSet&, db::Query&)>& leerLado);
// The four cascading discount amounts of a line from its price and quantity, unrounded.
void CalcDescuentosLinea(TLineaAlmacen& linea);
// Adds to `desglose` the property values of the rows of the current row's line, each with its
// property's name, description and variable-values flag from the article's properties, and
// leaves the cursor on the next line's first row.
void LeerValoresDesglose(const TArticulo& articulo, TDesglose& desglose, db::Query& q);
// The line's breakdown from its property-value rows (`columnaFactor` gives the factor stored on
// the line): the article's breakdown with the same values is selected (one with fewer values
// never matches), or the one read is added to the article. Leaves the cursor on the
// line's last row.
void ReconstruirDesglose(TLineaAlmacen& linea, db::Query& q, db::Query& segunda, const char* columnaFactor);
// Applies the lines to stock in their warehouses (`aplicar`) or takes them back: quantity × the
// side's factor (sale factor on the exit side, taken out; purchase factor on the entry side,
// brought in), with the packs' components. Applying an entry document first creates a missing
// stock row of the article and stores a new breakdown and its stock row.
void MoverStock(db::Statement& statement, TDocumentoAlmacen& d, bool aplicar);

}  // namespace nota_almacen
