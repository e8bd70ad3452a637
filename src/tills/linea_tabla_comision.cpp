/*
 * Stores and loads one line of a commission table: a rate with its article, subfamily and family.
 * The table number is not kept in the line but read through the Tabla pointer during binding, so
 * attach the line to its table before inserting it.
 */
#include "tills/linea_tabla_comision.h"

#include "catalogue/articulo.h"
#include "catalogue/familia.h"
#include "catalogue/sub_familia.h"
#include "foundation/columnas.h"
#include "platform/db/query.h"
#include "tills/tabla_comision.h"

const Columnas<TLineaTablaComision>& TLineaTablaComision::Definicion() {
  using L = TLineaTablaComision;
  // The two Calculada columns have just a getter over a const line, so loading through the
  // declaration cannot set Tabla or NumLin.
  static const Columnas<L> c =
      Columnas<L>()
          // The number column is 16 bits wide; a line outside a table is stored under 0.
          .Calculada("TABLACOMISION_", [](const L& l) {
            return Variant(l.Tabla ? static_cast<int>(static_cast<int16_t>(l.Tabla->Codigo)) : 0);
          }, TipoColumna::Entero)
          .Calculada("NUM_LIN", [](const L& l) { return Variant(l.NumLin); }, TipoColumna::Entero)
          .Relacion("ARTICULO_", &L::Articulo, &TArticulo::articulo_).Opcional()
          .Relacion("SUBFAMILIA_", &L::SubFamilia, &TSubFamilia::SUBFAMILIA_).Opcional()
          .Relacion("FAMILIA_", &L::Familia, &TFamilia::FAMILIA_).Opcional()
          .Numero("COMISION", &L::Comision).Opcional()
          .Unida("NOMART", &L::Articulo, &TArticulo::nombre)
          .Unida("NOMSUBF", &L::SubFamilia, &TSubFamilia::NOMBRE)
          .Unida("NOMFAM", &L::Familia, &TFamilia::NOMBRE);
  return c;
}

// The three related objects are created at once, so the declaration has objects to read from and
// load into even on a new line.
TLineaTablaComision::TLineaTablaComision()
    : Familia(std::make_unique<TFamilia>()),
      SubFamilia(std::make_unique<TSubFamilia>()),
      Articulo(std::make_unique<TArticulo>()) {}

TLineaTablaComision::~TLineaTablaComision() = default;

void TLineaTablaComision::Assign(const TLineaTablaComision& origen) { Definicion().Copiar(*this, origen); }

int TLineaTablaComision::Insert(db::Statement& statement) {
  statement.Close();
  statement.SetSql(Definicion().SqlInsert("COMISIONVENDEDOR"));
  Definicion().Enlazar(*this, statement);
  statement.ExecQuery();
  // The count is taken before Close and handed back to the caller. If ExecQuery throws, the
  // exception passes through and the final Close is skipped; the Close at the top covers the next
  // use.
  const int rows = statement.RowsAffected();
  statement.Close();
  return rows;
}

// Whoever loads the line must set its table and line number separately.
void TLineaTablaComision::LoadFromDataSet(db::DataSet& data) { Definicion().Cargar(*this, data); }
