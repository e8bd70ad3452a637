/*
 * Builds the SQL of one table row from a list of columns and runs it on the statement the caller
 * lends. The column setters go through one lookup by name, so a column occurs once and keeps its
 * first position. The writing methods compose their text from that list and all end in
 * EnlazarYEjecutar, which binds the values and answers the rows affected. An empty expression
 * marks a bound column, both when the text is composed and when it is bound. The free functions
 * turn catalogue data and blank values into what the columns store.
 */
#include "sales/linea_venta_fila.h"

#include <cctype>

#include "catalogue/articulo.h"
#include "catalogue/desglose.h"
#include "catalogue/familia.h"
#include "catalogue/propiedad.h"
#include "catalogue/valor_propiedad.h"
#include "foundation/columnas_detalle.h"
#include "platform/db/query.h"
#include "platform/text.h"

// Clearing the expression turns a column set earlier through Expresion back into a bound one.
FilaLinea& FilaLinea::operator()(const char* columna, Variant valor) {
  Columna& c = Buscar(columna);
  c.valor = std::move(valor);
  c.expresion.clear();
  return *this;
}

// The text goes into the statement as it is, so it must never hold user input. An empty text would
// leave the column bound to NULL.
FilaLinea& FilaLinea::Expresion(const char* columna, const char* sql) {
  Columna& c = Buscar(columna);
  c.valor = Variant::Null();
  c.expresion = sql;
  return *this;
}

FilaLinea& FilaLinea::Sin(const char* columna) {
  for (auto c = columnas_.begin(); c != columnas_.end(); ++c)
    if (c->nombre == columna) {
      // The erase invalidates the iterator, so the loop must stop here; names are unique in the
      // list, so one removal is enough.
      columnas_.erase(c);
      break;
    }
  return *this;
}

// Names are compared exactly, case included. The reference holds only until the next column is
// added, since push_back may move the vector.
FilaLinea::Columna& FilaLinea::Buscar(const char* columna) {
  for (auto& c : columnas_)
    if (c.nombre == columna) return c;
  columnas_.push_back({columna, Variant::Null(), {}});
  return columnas_.back();
}

int FilaLinea::Insertar(db::Statement& statement, const char* tabla) const {
  return Ejecutar(statement, std::string("INSERT INTO ") + tabla, "");
}

int FilaLinea::InsertarOActualizar(db::Statement& statement, const char* tabla,
                                   const char* claves) const {
  // puerta-segura: a ticket's kitchen rows, written by the order-taking road under its table's hold
  return Ejecutar(statement, std::string("UPDATE OR INSERT INTO ") + tabla,
                  std::string("MATCHING (") + claves + ")");
}

int FilaLinea::EnlazarYEjecutar(db::Statement& statement) const {
  // Columns given by expression have no parameter of their own in the text, so only the others are
  // bound.
  for (const auto& c : columnas_)
    if (c.expresion.empty()) statement.ParamByName(c.nombre).Set(c.valor);
  statement.Execute();
  const int filas = statement.RowsAffected();
  statement.Close();
  return filas;
}

// With columns NUM_LIN and PRECIO and `donde` "NUM_LIN=:NUM_LIN", the text is "SET PRECIO=:PRECIO
// WHERE NUM_LIN=:NUM_LIN". The row needs at least one column outside the key, or the SET list is
// empty.
int FilaLinea::Actualizar(db::Statement& statement, const char* tabla, const char* donde) const {
  const std::string where = donde;
  auto enClave = [&](const std::string& nombre) {
    const std::string p = ":" + nombre;
    for (size_t at = where.find(p); at != std::string::npos; at = where.find(p, at + 1)) {
      const size_t fin = at + p.size();
      // The parameter must end where the name ends: ":NUM_LIN" inside ":NUM_LIN_ART" is followed
      // by an underscore and does not count, so the search goes on.
      const bool corte = fin == where.size() || !(std::isalnum(static_cast<unsigned char>(where[fin])) || where[fin] == '_');
      if (corte) return true;
    }
    return false;
  };
  std::string set;
  for (const auto& c : columnas_) {
    // A key column stays out of SET but is still bound later for the WHERE clause.
    if (enClave(c.nombre)) continue;
    if (!set.empty()) set += ", ";
    set += c.nombre + "=" + (c.expresion.empty() ? ":" + c.nombre : c.expresion);
  }
  statement.Close();
  statement.ClearSql();
  // puerta-segura: the rows of a line; each caller keeps its own rule (a table's hold, a stock document's VersionAlDia)
  statement.AddSql(std::string("UPDATE ") + tabla + " SET " + set);
  statement.AddSql(std::string("WHERE ") + donde);
  return EnlazarYEjecutar(statement);
}

int FilaLinea::Ejecutar(db::Statement& statement, const std::string& cabecera,
                        const std::string& cola) const {
  std::string nombres, valores;
  // Names and values grow in the same pass, which keeps each value under its column.
  for (const auto& c : columnas_) {
    if (!nombres.empty()) {
      nombres += ", ";
      valores += ", ";
    }
    nombres += c.nombre;
    valores += c.expresion.empty() ? ":" + c.nombre : c.expresion;
  }
  statement.Close();
  statement.ClearSql();
  statement.AddSql(cabecera + " (" + nombres + ")");
  statement.AddSql("VALUES (" + valores + ")");
  if (!cola.empty()) statement.AddSql(cola);
  return EnlazarYEjecutar(statement);
}

Variant TextoONulo(const std::string& v) {
  return text::IsBlankText(v, text::Blanks::Space) ? Variant::Null() : Variant(v);
}

// A value with only a time of day, such as 0.5, has a zero day part and is stored as NULL too.
Variant FechaONulo(TDateTime v) {
  return v.DatePart().IsZero() ? Variant::Null() : Variant(v);
}

std::string CodigoFamilia(const TArticulo& a) {
  if (a.Familia && !a.Familia->FAMILIA_.empty()) return a.Familia->FAMILIA_;
  return a.CodigoFamiliaSubFamilia();
}

Variant CodigoONulo(const std::string& v) {
  return columnas_detalle::Escrito(v, Nulo::Vacio, false);
}

Variant SiNo(bool v) { return columnas_detalle::Escrito(v, Nulo::Nunca, true); }

std::vector<FilaLinea> FilasValores(const TDesglose& desglose, int caja, int serie,
                                    const char* columnaNumero, int numero, int numLin,
                                    const std::string& articulo) {
  const int codigo = desglose.TieneValoresFijos() ? desglose.DESGLOSE_ : 0;
  std::vector<FilaLinea> filas;
  for (const auto& v : desglose.Valores) {
    FilaLinea& f = filas.emplace_back();
    f("CAJA_", caja)
     ("SERIE_", serie)
     (columnaNumero, numero)
     ("NUM_LIN", numLin)
     ("PROPIEDAD_", v->Propiedad ? Variant(v->Propiedad->PROPIEDAD_) : Variant::Null())
     ("DESGLOSE_", codigo)
     ("ARTICULO_", articulo)
     ("VALOR_", v->VALOR)
     ("VALOR_LIN", v->DESCRIPCION);
  }
  return filas;
}
