/*
 * Moves one breakdown between memory and its rows: DESGLOSE for prices, margins and factors,
 * DESG_PROP_VAL for values, DESG_ALMACEN for stock and CODIGOBARRAS for barcodes. Insert and
 * Update bind the main row through EnlazarFila and write the dependent lists under one savepoint.
 * Whatever builds a key needs Articulo set, because the article code comes from there. The lists
 * in memory decide which stored warehouses and barcodes survive an Update. Stock moves take one of
 * two paths: the breakdown's own warehouse entry or, with variable values, the article's stock
 * scaled by a formula.
 */
#include "catalogue/desglose.h"

#include <cmath>
#include <stdexcept>

#include "catalogue/articulo.h"
#include "catalogue/codigo_barras.h"
#include "catalogue/conjunto_propiedades.h"
#include "catalogue/formula_stock.h"
#include "catalogue/propiedad.h"
#include "platform/db/savepoint.h"
#include "catalogue/valor_propiedad.h"
#include "platform/db/query.h"
#include "platform/db/rows.h"
#include "stock/almacen.h"
#include "stock/stock.h"

namespace {

// A date with a whole-day part: the expiry dates stored and shown.
bool TieneFecha(TDateTime f) { return std::trunc(f.value) != 0; }

// Deletes, one bound statement per key, the rows of the breakdown whose key `columna` is stored
// but not among `guardar`: the warehouses or barcodes that were taken off the breakdown.
void BorrarSobrantes(db::Statement& s, const char* tabla, const char* columna,
                     const std::string& articulo, int desglose,
                     const std::vector<std::string>& guardar) {
  db::Query q(s.transaction());
  // Table and column names can't be bound as parameters, so they are joined into the text; both
  // callers pass literals.
  const std::string donde = std::string(" WHERE articulo_ = :articulo_ AND desglose_ = :desglose_");
  q.SetSql(std::string("SELECT ") + columna + " FROM " + tabla + donde);
  q.ParamByName("articulo_").SetString(articulo);
  q.ParamByName("desglose_").SetInteger(desglose);
  q.Open();
  // The leftover keys are collected and the query closed before the first DELETE, so no row is
  // removed under an open cursor. With A, B and C stored and A and C in `guardar`, only B is
  // deleted; an empty `guardar` deletes every row of the breakdown.
  std::vector<std::string> sobran;
  for (q.First(); q.RecordCount() > 0 && !q.Eof(); q.Next()) {
    const std::string clave = q.Fields(0).AsString();
    bool queda = false;
    for (const auto& g : guardar) queda = queda || g == clave;
    if (!queda) sobran.push_back(clave);
  }
  q.Close();
  for (const auto& clave : sobran) {
    s.Close();
    // puerta-segura: one of its owner's own lists, rewritten whole with it by its editor; nothing else writes it
    s.SetSql(std::string("DELETE FROM ") + tabla + donde + " AND " + columna + " = :clave");
    s.ParamByName("articulo_").SetString(articulo);
    s.ParamByName("desglose_").SetInteger(desglose);
    s.ParamByName("clave").SetString(clave);
    db::ExecuteAndClose(s);
  }
}

// The six tariff prices by column name, as every statement of the prices binds and reads them.
constexpr std::pair<const char*, double TDesglose::*> kPrecios[] = {
    {"tarifa1", &TDesglose::TARIFA1}, {"tarifa1s", &TDesglose::TARIFA1S},
    {"tarifa2", &TDesglose::TARIFA2}, {"tarifa2s", &TDesglose::TARIFA2S},
    {"tarifa3", &TDesglose::TARIFA3}, {"tarifa3s", &TDesglose::TARIFA3S}};

}  // namespace

TDesglose::TDesglose() = default;

// Takes the common base of queries and statements so that both bind the key the same way; the SQL
// must already be set and name both parameters.
void TDesglose::EnlazarClave(db::SqlCommand& c) const {
  c.ParamByName("articulo_").SetString(CodigoArticulo());
  c.ParamByName("desglose_").SetInteger(DESGLOSE_);
}

TDesglose::~TDesglose() = default;

// Besides giving the code, this is the check for a missing article: some methods call it only for
// its exception, before they dereference Articulo.
const std::string& TDesglose::CodigoArticulo() const {
  if (!Articulo) throw std::logic_error("TDesglose: el desglose no tiene artículo");
  return Articulo->articulo_;
}

// Values, stock entries, prices, factors and the code itself are kept; ClearValores and ClearStock
// empty the two lists.
void TDesglose::Clear() {
  ClearCodigosBarras();
  MARGENT1 = MARGENT2 = MARGENT3 = MARGENT1S = MARGENT2S = MARGENT3S = 0;
  MARGENCOMT1 = MARGENCOMT2 = MARGENCOMT3 = MARGENCOMT1S = MARGENCOMT2S = MARGENCOMT3S = 0;
  FECHACAD = TDateTime();
  VISIBLE = true;
  Nuevo = true;
  Modificado = Cargado = false;
}

void TDesglose::ClearValores() { Valores.clear(); }
void TDesglose::ClearStock() { Stocks.clear(); }
void TDesglose::ClearCodigosBarras() { CodigosBarras.clear(); }

// The value gets a property object of its own, holding just the code and name given here. The
// reference returned survives later additions, since the list stores pointers, but not
// ClearValores.
TValorPropiedad& TDesglose::AddValor(const std::string& propiedad, const std::string& valor,
                                     const std::string& descripcion,
                                     const std::string& nombrePropiedad) {
  auto v = std::make_unique<TValorPropiedad>();
  v->SetValor(valor);
  v->SetDescripcion(descripcion);
  auto p = std::make_unique<TPropiedad>();
  p->SetCodigo(propiedad);
  p->SetNombre(nombrePropiedad);
  v->PoseerPropiedad(std::move(p));
  v->Desglose = this;
  Valores.push_back(std::move(v));
  return *Valores.back();
}

// Changes memory only, without looking for an entry of the same warehouse; the row is written
// later by Insert or Update.
TStock& TDesglose::AddStock(const std::string& almacen, double stock, double exMin, double exMax) {
  auto e = std::make_unique<TStock>();
  e->Almacen->SetCodigo(almacen);
  e->STOCK = stock;
  e->EXMIN = exMin;
  e->EXMAX = exMax;
  e->Desglose = this;
  Stocks.push_back(std::move(e));
  return *Stocks.back();
}

TCodigoBarras& TDesglose::AddCodigoBarras(const std::string& codigo, const std::string& tipo) {
  auto c = std::make_unique<TCodigoBarras>();
  c->SetCodigo(codigo);
  c->SetTipo(tipo);
  c->Desglose = this;
  // Articulo may still be null here; InsertCodigosBarras sets both links again before it writes.
  c->Articulo = Articulo;
  CodigosBarras.push_back(std::move(c));
  return *CodigosBarras.back();
}

// The cursor must stand on the breakdown's first row, with the rows grouped by breakdown and then
// by warehouse. On return it is already on the next breakdown's first row or at the end, so a
// caller that also calls Next skips a row. Values and stock entries are appended to whatever the
// lists hold.
bool TDesglose::LoadFromDataSet(db::DataSet& d) {
  auto num = [&](const char* c) { return d.FieldByName(c).AsDouble(); };
  DESGLOSE_ = d.FieldByName("DESGLOSE_").AsInteger();
  for (const auto& [nombre, precio] : kPrecios) this->*precio = num(nombre);
  FACTOR = num("FACTOR");
  // A result set without this column leaves the member as it was, and the same goes for FECHACAD
  // and VISIBLE below.
  if (db::Field* f = d.FindField("FACTORCOMPRA")) FACTORCOMPRA = f->AsDouble();
  IMAGEN = d.FieldByName("IMAGEN").AsString();
  PRECIOCOSTE = num("PRECIOCOSTE");
  DTO_COMPRA = num("DTO_COMPRA");
  COSTE_BRUTO = num("COSTE_BRUTO");
  PORTASA = num("PORTASA");
  IMPTASA = num("IMPTASA");
  MARGENT1 = num("MARGENT1");
  MARGENT2 = num("MARGENT2");
  MARGENT3 = num("MARGENT3");
  MARGENT1S = num("MARGENT1S");
  MARGENT2S = num("MARGENT2S");
  MARGENT3S = num("MARGENT3S");
  MARGENCOMT1 = num("MARGENCOMT1");
  MARGENCOMT2 = num("MARGENCOMT2");
  MARGENCOMT3 = num("MARGENCOMT3");
  MARGENCOMT1S = num("MARGENCOMT1S");
  MARGENCOMT2S = num("MARGENCOMT2S");
  MARGENCOMT3S = num("MARGENCOMT3S");
  if (db::Field* f = d.FindField("FECHACAD")) FECHACAD = f->AsDateTime();
  if (db::Field* f = d.FindField("VISIBLE")) VISIBLE = f->AsInteger() != 0;

  // The values come from the rows of the first warehouse (in property order); every warehouse
  // gives one stock entry.
  db::Field& almacen = d.FieldByName("ALMACEN_");
  // This must be a copy: `almacen` refers to the live field, whose content changes with each Next.
  const std::string almacenValores = almacen.AsString();
  std::string ultimoAlmacen;
  bool conStock = false;
  // The rows are the product of values and warehouses. Two properties in three warehouses give six
  // rows: the two of the first warehouse yield the values, and each change of warehouse yields one
  // stock entry, so three in all.
  while (!d.Eof() && d.FieldByName("DESGLOSE_").AsInteger() == DESGLOSE_) {
    const std::string codAlmacen = almacen.AsString();
    if (codAlmacen == almacenValores) {
      auto v = std::make_unique<TValorPropiedad>();
      v->LoadFromDataSet(d);
      auto p = std::make_unique<TPropiedad>();
      p->SetCodigo(d.FieldByName("PROPIEDAD_").AsString());
      v->PoseerPropiedad(std::move(p));
      v->Desglose = this;
      Valores.push_back(std::move(v));
    }
    // A null warehouse means no stock entry, though the row's value has been kept. Only the
    // previous warehouse is compared, so ungrouped rows would create duplicate entries; `conStock`
    // lets the first one in before there is a previous code.
    if (!almacen.IsNull() && (!conStock || codAlmacen != ultimoAlmacen)) {
      AddStock(codAlmacen, d.FieldByName("STOCK").AsDouble(), d.FieldByName("EXMIN").AsDouble(),
               d.FieldByName("EXMAX").AsDouble());
      ultimoAlmacen = codAlmacen;
      conStock = true;
    }
    d.Next();
  }
  Cargado = true;
  Nuevo = Modificado = false;
  return true;
}

bool TDesglose::Exists(db::Query& q) {
  q.Close();
  q.SetSql(
      "SELECT articulo_,desglose_ FROM DESGLOSE WHERE articulo_=:articulo_ and desglose_=:desglose_");
  EnlazarClave(q);
  if (!q.Prepared()) q.Prepare();
  return db::AnyRow(q);
}

// A single value of a variable property makes this false; a breakdown without values, or a value
// without a property object, counts as fixed. Insert uses the answer to decide whether to write
// rows, and ActualizarStock to choose whose stock moves.
bool TDesglose::TieneValoresFijos() const {
  for (const auto& v : Valores)
    if (v->Propiedad && v->Propiedad->VALORESVARIABLES) return false;
  return true;
}

// The columns of Insert and Update, bound by name; the extra tax follows the article's kind of
// tax (a percentage or an amount, never both).
void TDesglose::EnlazarFila(db::Statement& s) const {
  EnlazarClave(s);
  // No null test is needed, because EnlazarClave has already thrown when there is no article.
  const TArticulo& art = *Articulo;
  for (const auto& [nombre, precio] : kPrecios) s.ParamByName(nombre).SetDouble(this->*precio);
  const std::pair<const char*, double> numeros[] = {
      {"factor", FACTOR},
      {"factorcompra", FACTORCOMPRA}, {"preciocoste", PRECIOCOSTE}, {"dto_compra", DTO_COMPRA},
      {"coste_bruto", COSTE_BRUTO}, {"MARGENT1", MARGENT1}, {"MARGENT2", MARGENT2},
      {"MARGENT3", MARGENT3}, {"MARGENT1S", MARGENT1S}, {"MARGENT2S", MARGENT2S},
      {"MARGENT3S", MARGENT3S}, {"MARGENCOMT1", MARGENCOMT1}, {"MARGENCOMT2", MARGENCOMT2},
      {"MARGENCOMT3", MARGENCOMT3}, {"MARGENCOMT1S", MARGENCOMT1S},
      {"MARGENCOMT2S", MARGENCOMT2S}, {"MARGENCOMT3S", MARGENCOMT3S}};
  for (const auto& [nombre, valor] : numeros) s.ParamByName(nombre).SetDouble(valor);
  s.ParamByName("imagen").SetString(IMAGEN);
  // The article's percentage wins when it has both kinds. With 5 percent and an amount of 2 on the
  // article, the breakdown's PORTASA is written and imptasa becomes 0; with neither, both columns
  // are 0 whatever the breakdown holds.
  s.ParamByName("portasa").SetDouble(art.portasa != 0 ? PORTASA : 0);
  s.ParamByName("imptasa").SetDouble(art.portasa == 0 && art.imptasa != 0 ? IMPTASA : 0);
  // The time of day is dropped, and a value such as 0.5, which has no whole day, is stored as
  // null.
  if (TieneFecha(FECHACAD)) s.ParamByName("FECHACAD").SetDateTime(FECHACAD.DatePart());
  else s.ParamByName("FECHACAD").SetNull();
  s.ParamByName("VISIBLE").SetInteger(VISIBLE ? 1 : 0);
}

int TDesglose::Insert(db::Statement& s) {
  int rows = 0;
  // A breakdown with variable values gets no rows at all: the result is 0, yet the flags below are
  // still reset, so it no longer counts as new.
  if (TieneValoresFijos()) {
    db::Savepoint punto(s.transaction());
    s.Close();
    s.ClearSql();
    s.AddSql(
        "INSERT INTO DESGLOSE (desglose_, articulo_, tarifa1, tarifa1s, tarifa2, tarifa2s, tarifa3, "
        "tarifa3s, factor, factorcompra, imagen, preciocoste, portasa, imptasa, dto_compra, coste_bruto");
    s.AddSql(
        ",MARGENT1,MARGENT2,MARGENT3,MARGENT1S,MARGENT2S,MARGENT3S,MARGENCOMT1,MARGENCOMT2,"
        "MARGENCOMT3,MARGENCOMT1S,MARGENCOMT2S,MARGENCOMT3S,FECHACAD,VISIBLE)");
    s.AddSql(
        "VALUES (:desglose_, :articulo_, :tarifa1, :tarifa1s, :tarifa2, :tarifa2s, :tarifa3, "
        ":tarifa3s, :factor, :factorcompra, :imagen, :preciocoste, :portasa, :imptasa, :dto_compra, "
        ":coste_bruto");
    s.AddSql(
        ",:MARGENT1,:MARGENT2,:MARGENT3,:MARGENT1S,:MARGENT2S,:MARGENT3S,:MARGENCOMT1,:MARGENCOMT2,"
        ":MARGENCOMT3,:MARGENCOMT1S,:MARGENCOMT2S,:MARGENCOMT3S,:FECHACAD,:VISIBLE)");
    EnlazarFila(s);
    rows = db::ExecuteAndClose(s);
    InsertValores(s);
    InsertStock(s);
    InsertCodigosBarras(s);
    // Reached only once the main row and its three lists are written; an exception on the way
    // leaves the savepoint unreleased.
    punto.Release();
  }
  Nuevo = Modificado = Cargado = false;
  return rows;
}

void TDesglose::InsertValores(db::Statement& s) {
  for (const auto& v : Valores) {
    s.Close();
    s.SetSql(
        "INSERT INTO DESG_PROP_VAL (propiedad_, valor_, desglose_, articulo_) VALUES (:propiedad_, "
        ":valor_, :desglose_, :articulo_)");
    // A value without a property object is stored under an empty property code.
    s.ParamByName("propiedad_").SetString(v->Propiedad ? v->Propiedad->PROPIEDAD_ : std::string());
    s.ParamByName("valor_").SetString(v->VALOR);
    s.ParamByName("desglose_").SetInteger(DESGLOSE_);
    s.ParamByName("articulo_").SetString(CodigoArticulo());
    db::ExecuteAndClose(s);
  }
}

void TDesglose::InsertStock(db::Statement& s) {
  for (const auto& e : Stocks) {
    e->Desglose = this;
    e->Insert(s);
  }
}

void TDesglose::InsertCodigosBarras(db::Statement& s) {
  db::Query q(s.transaction());
  for (const auto& c : CodigosBarras) {
    c->Desglose = this;
    c->Articulo = Articulo;
    // A code that already stands for exactly one article or breakdown is left where it is.
    TCodigoBarras buscador;
    // Exists is asked only when BuscarArticulo gives false. A skipped barcode is not reported to
    // the caller.
    if (buscador.BuscarArticulo(q, c->codigo_) || c->Exists(q)) continue;
    c->Insert(s);
  }
}

// The property values are not rewritten: a value changed in memory doesn't reach DESG_PROP_VAL
// this way. The result counts only the DESGLOSE row, not the stock or barcode rows.
int TDesglose::Update(db::Statement& s) {
  db::Savepoint punto(s.transaction());
  s.Close();
  s.ClearSql();
  // puerta-segura: the breakdown's own row, stored by its article's editor; its stock is DESG_ALMACEN's
  s.AddSql(
      "UPDATE DESGLOSE SET tarifa1=:tarifa1, tarifa1s=:tarifa1s, tarifa2=:tarifa2, tarifa2s=:tarifa2s, "
      "tarifa3=:tarifa3, tarifa3s=:tarifa3s, factor=:factor, factorcompra=:factorcompra, "
      "Imagen=:Imagen, preciocoste=:preciocoste, portasa=:portasa, imptasa=:imptasa, "
      "dto_compra=:dto_compra, coste_bruto=:coste_bruto");
  s.AddSql(
      ",MARGENT1=:MARGENT1,MARGENT2=:MARGENT2,MARGENT3=:MARGENT3,MARGENT1S=:MARGENT1S,"
      "MARGENT2S=:MARGENT2S,MARGENT3S=:MARGENT3S,MARGENCOMT1=:MARGENCOMT1,MARGENCOMT2=:MARGENCOMT2,"
      "MARGENCOMT3=:MARGENCOMT3,MARGENCOMT1S=:MARGENCOMT1S,MARGENCOMT2S=:MARGENCOMT2S,"
      "MARGENCOMT3S=:MARGENCOMT3S,FECHACAD=:FECHACAD,VISIBLE=:VISIBLE");
  s.AddSql("WHERE (desglose_=:desglose_ AND articulo_=:articulo_)");
  EnlazarFila(s);
  const int rows = db::ExecuteAndClose(s);
  UpdateStock(s);
  // InsertCodigosBarras only adds, so barcodes taken off the list need this separate deletion.
  DeleteCodigosBarras(s);
  InsertCodigosBarras(s);
  punto.Release();
  Cargado = true;
  Nuevo = Modificado = false;
  return rows;
}

void TDesglose::UpdateStock(db::Statement& s) {
  // With A and B in memory and B and C stored, C is deleted here, then A is inserted and B goes
  // through UpdateMinMax.
  DeleteStockSobrante(s);
  db::Query q(s.transaction());
  for (const auto& e : Stocks) {
    e->Desglose = this;
    if (ExistsStockAlmacen(q, *e->Almacen)) e->UpdateMinMax(s);
    else e->Insert(s);
  }
}

// Stocks must be complete before an Update: each stored warehouse missing from it loses its row,
// quantity included, and an empty list removes them all.
void TDesglose::DeleteStockSobrante(db::Statement& s) {
  std::vector<std::string> almacenes;
  for (const auto& e : Stocks) almacenes.push_back(e->Almacen->GetCodigo());
  BorrarSobrantes(s, "DESG_ALMACEN", "almacen_", CodigoArticulo(), DESGLOSE_, almacenes);
}

// The same rule holds for barcodes. LoadFromDataSet doesn't fill CodigosBarras, so they have to be
// attached before an Update or the stored ones are deleted.
void TDesglose::DeleteCodigosBarras(db::Statement& s) {
  std::vector<std::string> codigos;
  for (const auto& c : CodigosBarras) codigos.push_back(c->codigo_);
  BorrarSobrantes(s, "CODIGOBARRAS", "codigo_", CodigoArticulo(), DESGLOSE_, codigos);
}

// Writes the six prices and nothing else; Nuevo and Modificado keep their state, so other pending
// changes still need Update.
int TDesglose::UpdateTarifas(db::Statement& s) {
  s.Close();
  // puerta-segura: the breakdown's prices, from a copy whose prices the user changed; no sale writes them
  s.SetSql(
      "UPDATE DESGLOSE SET tarifa1=:tarifa1, tarifa1s=:tarifa1s, tarifa2=:tarifa2, tarifa2s=:tarifa2s, "
      "tarifa3=:tarifa3, tarifa3s=:tarifa3s WHERE (desglose_=:desglose_ AND articulo_=:articulo_)");
  for (const auto& [nombre, precio] : kPrecios) s.ParamByName(nombre).SetDouble(this->*precio);
  EnlazarClave(s);
  return EjecutarUpdate(s);
}

int TDesglose::LoadTarifas(db::Query& q) {
  q.Close();
  q.SetSql(
      "SELECT TARIFA1, TARIFA1S, TARIFA2, TARIFA2S, TARIFA3, TARIFA3S FROM DESGLOSE WHERE "
      "articulo_=:articulo_ and desglose_=:desglose_");
  EnlazarClave(q);
  q.Open();
  const int count = q.RecordCount();
  // Without a stored row the prices in memory stay as they are and the result is 0.
  if (count > 0) {
    q.First();
    for (const auto& [nombre, precio] : kPrecios) this->*precio = q.FieldByName(nombre).AsDouble();
  }
  q.Close();
  return count;
}

void TDesglose::Assign(const TDesglose& o) {
  // Assigning to itself would otherwise clear the values and stock it is about to copy.
  if (&o == this) return;
  ClearValores();
  ClearStock();
  DESGLOSE_ = o.DESGLOSE_;
  TARIFA1 = o.TARIFA1;
  TARIFA2 = o.TARIFA2;
  TARIFA3 = o.TARIFA3;
  TARIFA1S = o.TARIFA1S;
  TARIFA2S = o.TARIFA2S;
  TARIFA3S = o.TARIFA3S;
  FACTOR = o.FACTOR;
  FACTORCOMPRA = o.FACTORCOMPRA;
  IMAGEN = o.IMAGEN;
  Generado = o.Generado;
  Seleccionado = o.Seleccionado;
  PRECIOCOSTE = o.PRECIOCOSTE;
  PORTASA = o.PORTASA;
  IMPTASA = o.IMPTASA;
  MARGENT1 = o.MARGENT1;
  MARGENT2 = o.MARGENT2;
  MARGENT3 = o.MARGENT3;
  MARGENT1S = o.MARGENT1S;
  MARGENT2S = o.MARGENT2S;
  MARGENT3S = o.MARGENT3S;
  MARGENCOMT1 = o.MARGENCOMT1;
  MARGENCOMT2 = o.MARGENCOMT2;
  MARGENCOMT3 = o.MARGENCOMT3;
  MARGENCOMT1S = o.MARGENCOMT1S;
  MARGENCOMT2S = o.MARGENCOMT2S;
  MARGENCOMT3S = o.MARGENCOMT3S;
  for (const auto& v : o.Valores) {
    auto copia = std::make_unique<TValorPropiedad>();
    copia->Assign(*v);
    // The copy has to point at this breakdown, since the source may be freed first.
    copia->Desglose = this;
    Valores.push_back(std::move(copia));
  }
  for (const auto& e : o.Stocks) {
    auto copia = std::make_unique<TStock>();
    copia->Assign(*e);
    copia->Desglose = this;
    Stocks.push_back(std::move(copia));
  }
  Articulo = o.Articulo;
  CantidadAsignada = o.CantidadAsignada;
  DTO_COMPRA = o.DTO_COMPRA;
  COSTE_BRUTO = o.COSTE_BRUTO;
  FECHACAD = o.FECHACAD;
  VISIBLE = o.VISIBLE;
  Nuevo = o.Nuevo;
  Modificado = o.Modificado;
  Cargado = o.Cargado;
}

// A null argument counts as different. Prices are compared exactly, so the smallest rounding
// difference shows. Stock, margins, expiry, visibility and the purchase factor take no part in the
// answer.
bool TDesglose::EsDistinto(const TDesglose* o) const {
  if (!o) return true;
  if (DESGLOSE_ != o->DESGLOSE_ || TARIFA1 != o->TARIFA1 || TARIFA2 != o->TARIFA2 ||
      TARIFA3 != o->TARIFA3 || TARIFA1S != o->TARIFA1S || TARIFA2S != o->TARIFA2S ||
      TARIFA3S != o->TARIFA3S || FACTOR != o->FACTOR || IMAGEN != o->IMAGEN ||
      PRECIOCOSTE != o->PRECIOCOSTE || PORTASA != o->PORTASA || IMPTASA != o->IMPTASA ||
      Valores.size() != o->Valores.size())
    return true;
  // Values are compared by position, which the size test above makes possible without running past
  // the other list.
  for (size_t i = 0; i < Valores.size(); ++i)
    if (Valores[i]->EsDistinto(*o->Valores[i])) return true;
  return COSTE_BRUTO != o->COSTE_BRUTO || DTO_COMPRA != o->DTO_COMPRA;
}

std::string TDesglose::TextoFecha() const {
  // TieneFecha accepts negative dates, so the sign is tested as well: -2 is stored by EnlazarFila
  // but gives no text. The leading blank lets callers append the result directly.
  return TieneFecha(FECHACAD) && FECHACAD.value > 0 ? " " + FECHACAD.FormatDate() : std::string();
}

std::string TDesglose::GetDescripcion() {
  // Without values the text is empty, even when there is an expiry date.
  if (Valores.empty()) return {};
  std::string out;
  // Each value is named by the article's property at its position, or else by its own.
  const int propiedades = Articulo ? Articulo->Propiedades->GetCount() : 0;
  for (size_t k = 0; k < Valores.size(); ++k) {
    const TValorPropiedad* v = Valores[k].get();
    // Names and values are paired by position, so Valores must follow the order of the article's
    // properties. Names Color and Talla with values Rojo and 42 give "Color: Rojo, Talla: 42"; an
    // empty name leaves just the description.
    const std::string nombre = static_cast<int>(k) < propiedades
                                   ? Articulo->Propiedades->GetItem(static_cast<int>(k))->NOMBRE
                                   : v->Propiedad ? v->Propiedad->NOMBRE : std::string();
    if (!out.empty()) out += ", ";
    out += nombre.empty() ? v->DESCRIPCION : nombre + ": " + v->DESCRIPCION;
  }
  return out + TextoFecha();
}

std::string TDesglose::GetDescripcionValores() const {
  if (Valores.empty()) return {};
  std::string out;
  for (const auto& v : Valores) out += (out.empty() ? "" : ", ") + v->DESCRIPCION;
  return out + TextoFecha();
}

bool TDesglose::ExistsStockAlmacen(db::Query& q, const TAlmacen& almacen) {
  q.Close();
  q.SetSql(
      "SELECT articulo_,desglose_ FROM DESG_ALMACEN WHERE articulo_=:articulo_ AND "
      "desglose_=:desglose_ AND almacen_=:almacen_");
  EnlazarClave(q);
  q.ParamByName("almacen_").SetString(almacen.GetCodigo());
  return db::AnyRow(q);
}

int TDesglose::LoadStock(db::Query& q) {
  // The old entries go before the key is bound, so a missing article throws with the list already
  // empty.
  ClearStock();
  q.Close();
  q.SetSql(
      "SELECT almacen_, stock, exmin, exmax FROM DESG_ALMACEN WHERE articulo_=:articulo_ AND "
      "desglose_=:desglose_");
  EnlazarClave(q);
  q.Open();
  const int count = q.RecordCount();
  for (q.First(); count > 0 && !q.Eof(); q.Next())
    AddStock(q.FieldByName("almacen_").AsString(), q.FieldByName("stock").AsDouble(),
             q.FieldByName("exmin").AsDouble(), q.FieldByName("exmax").AsDouble());
  q.Close();
  return count;
}

int TDesglose::IndexOfStock(const TAlmacen& almacen) const {
  // Codes are compared rather than addresses, because each entry holds a warehouse object of its
  // own.
  for (size_t i = 0; i < Stocks.size(); ++i)
    if (Stocks[i]->Almacen->GetCodigo() == almacen.GetCodigo()) return static_cast<int>(i);
  return -1;
}

// An article without a formula gives 1, so the quantity goes through unchanged. Otherwise the
// formula receives the value descriptions in list order, together with the article's number of
// properties.
double TDesglose::CalcFactorStock() const {
  CodigoArticulo();  // requires the article
  if (Articulo->formulastock.empty()) return 1.0;
  std::vector<std::string> descripciones;
  for (const auto& v : Valores) descripciones.push_back(v->DESCRIPCION);
  return CalcularFormulaStock(Articulo->formulastock, Articulo->Propiedades->GetCount(), descripciones);
}

// False means there was no stock record to discount from. True doesn't prove that stock moved: an
// article that doesn't affect stock also gives true, with nothing written.
bool TDesglose::ActualizarStock(db::Statement& s, TAlmacen& almacen, double cantidad) {
  CodigoArticulo();  // requires the article
  if (!Articulo->AFECTA_STOCK) return true;
  if (TieneValoresFijos()) {
    // Looks only at the entries in memory, so Stocks must be loaded first; a warehouse that is
    // stored but not loaded gives false.
    const int i = IndexOfStock(almacen);
    if (i < 0) return false;
    Stocks[i]->Desglose = this;
    Stocks[i]->DescontarStock(s, cantidad);
    return true;
  }
  db::Query q(s.transaction());
  // The warehouse works on the breakdown's article for this move only, whatever happens.
  almacen.SetArticulo(Articulo);
  // The destructor runs on each return below and on an exception. It leaves the warehouse with no
  // article, even if it had one before the call.
  struct SinArticulo {
    TAlmacen& a;
    ~SinArticulo() { a.SetArticulo(nullptr); }
  } fin{almacen};
  if (!almacen.ExistsStockArticulo(q)) return false;
  // The factor is computed before anything is written: a formula that fails moves nothing.
  const double factor = CalcFactorStock();
  // With a factor of 1.5 and a quantity of 4, the article's stock in this warehouse is asked to
  // drop by 6.
  almacen.DescontarStock(s, factor * cantidad);
  return true;
}
