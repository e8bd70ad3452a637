// The row statements of a sale line's storage and kitchen orders: a list of columns with their
// values, written as one INSERT or UPDATE OR INSERT with every value bound as a parameter of the
// column's own name. Table names and the few SQL expressions come from the line's fixed texts.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/variant.h"

namespace db {
class Statement;
}
class TArticulo;
class TDesglose;
class TValorPropiedad;

class FilaLinea {
 public:
  // A column with its value (Variant::Null() for NULL); a column named again takes the new one.
  FilaLinea& operator()(const char* columna, Variant valor);
  // A column whose value is a fixed SQL expression of the caller's code (a sub-select).
  FilaLinea& Expresion(const char* columna, const char* sql);
  // The row without the column, so that a statement of it leaves the column alone.
  FilaLinea& Sin(const char* columna);

  // "INSERT INTO <tabla> (...) VALUES (...)"; the rows affected.
  int Insertar(db::Statement& statement, const char* tabla) const;
  // "UPDATE OR INSERT INTO <tabla> (...) VALUES (...) MATCHING (<claves>)"; the rows affected.
  int InsertarOActualizar(db::Statement& statement, const char* tabla, const char* claves) const;
  // "UPDATE <tabla> SET ... WHERE <donde>": every column but those named in `donde`'s parameters
  // is set; `donde` (the caller's fixed text) binds its parameters from the columns of the same
  // names. The rows affected.
  int Actualizar(db::Statement& statement, const char* tabla, const char* donde) const;

 private:
  int Ejecutar(db::Statement& statement, const std::string& cabecera,
               const std::string& cola) const;
  // Binds every column given by value, runs the statement and answers the rows it wrote.
  int EnlazarYEjecutar(db::Statement& statement) const;
  struct Columna {
    std::string nombre;
    Variant valor;
    std::string expresion;  // empty: the bound value
  };
  Columna& Buscar(const char* columna);
  std::vector<Columna> columnas_;
};

// A text stored as NULL when it is blank after trimming blanks; a date-time stored as NULL when
// its day part is 0.
Variant TextoONulo(const std::string& v);
// A code stored as NULL when empty; a flag stored as "S" or "N".
Variant CodigoONulo(const std::string& v);
Variant SiNo(bool v);
Variant FechaONulo(TDateTime v);

// The family code of an article: the family it was loaded with, else its subfamily's family.
std::string CodigoFamilia(const TArticulo& articulo);

// The rows of a breakdown's property values: one FilaLinea per value, keyed by till, series,
// document number (in `columnaNumero`) and row number, each with its property, the breakdown's
// code (0 when a value is typed at sale), the article and the value with its description.
std::vector<FilaLinea> FilasValores(const TDesglose& desglose, int caja, int serie,
                                    const char* columnaNumero, int numero, int numLin,
                                    const std::string& articulo);
