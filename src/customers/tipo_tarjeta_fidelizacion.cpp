/*
 * Loads, stores and copies a card type together with its point rules, and picks the one rule that
 * fits a sale. The card type's own row goes through the column table in Definicion, while the
 * rules sit in a second table with SQL written out here. A write sends the row first and then
 * replaces the stored rules with the list in memory; a load reads the row and then fetches the
 * rules by its number. The same statement or query serves each step in turn, so a result the
 * caller had open on it is lost.
 */
#include "customers/tipo_tarjeta_fidelizacion.h"

#include <cmath>

#include "customers/lectura.h"
#include "platform/db/savepoint.h"
#include "platform/text.h"

using clientes::LeerSiHay;

namespace {

// A rule's day as stored: the date alone, or NULL for none.
Variant Dia(TDateTime v) {
  // The whole part of the value is the day and the fraction the time: 45000.75 is stored as 45000,
  // and 0.5, a time without a day, becomes NULL. FindDetalle relies on both, as it compares whole
  // days and recognises a rule without dates by its NULLs.
  const double dia = std::trunc(v.value);
  return dia == 0 ? Variant::Null() : Variant(TDateTime(dia));
}

// LoadFromDataSet skips a NULL code, so an empty one comes back empty. Only the empty string
// counts as none; a code of blanks is stored as it is.
Variant CodigoONulo(const std::string& codigo) {
  return codigo.empty() ? Variant::Null() : Variant(codigo);
}

}  // namespace

void TDetalleTjtaFidelizacion::Assign(const TDetalleTjtaFidelizacion& o) {
  if (&o == this) return;
  // The member-wise copy below overwrites the link as well, so it is set aside and put back. A
  // member added to the class is copied without any change here.
  TTipoTarjetaFidelizacion* tipo = TipoTarjeta;
  *this = o;
  TipoTarjeta = tipo;
}

void TDetalleTjtaFidelizacion::LoadFromDataSet(db::DataSet& ds) {
  // A NULL code leaves both the code and its name untouched instead of emptying them, so the rule
  // being loaded should be a new one, as it is in LoadDetalles and FindDetalle.
  auto leerCodigo = [&ds](const char* columna, const char* nombre, std::string& codigo,
                          std::string& texto) {
    db::Field& f = ds.FieldByName(columna);
    if (f.IsNull()) return;
    codigo = f.AsString();
    LeerSiHay(ds, nombre, texto);
  };
  leerCodigo("FIDE_TT_ARTICULO_", "NOMBRE_ART", FIDE_TT_ARTICULO_, NOMBRE_ART);
  leerCodigo("FIDE_TT_SUBFAMILIA_", "NOMBRE_SUBF", FIDE_TT_SUBFAMILIA_, NOMBRE_SUBF);
  leerCodigo("FIDE_TT_MARCA_", "NOMBRE_MARCA", FIDE_TT_MARCA_, NOMBRE_MARCA);
  FIDE_TT_PTOS_ACUM = ds.FieldByName("FIDE_TT_PTOS_ACUM").AsInteger();
  FIDE_TT_IMP_ACUM = ds.FieldByName("FIDE_TT_IMP_ACUM").AsDouble();
  FIDE_TT_INICIO = ds.FieldByName("FIDE_TT_INICIO").AsDateTime();
  FIDE_TT_FIN = ds.FieldByName("FIDE_TT_FIN").AsDateTime();
}

int TDetalleTjtaFidelizacion::Insert(db::Statement& st) {
  st.Close();
  st.SetSql(
      "INSERT INTO FIDE_DETALLE_TIPO_TARJETA (FIDE_TT_TIPO_, FIDE_TT_ARTICULO_, FIDE_TT_SUBFAMILIA_, "
      "FIDE_TT_MARCA_, FIDE_TT_INICIO, FIDE_TT_FIN, FIDE_TT_PTOS_ACUM, FIDE_TT_IMP_ACUM) "
      "VALUES (:FIDE_TT_TIPO_, :FIDE_TT_ARTICULO_, :FIDE_TT_SUBFAMILIA_, :FIDE_TT_MARCA_, "
      ":FIDE_TT_INICIO, :FIDE_TT_FIN, :FIDE_TT_PTOS_ACUM, :FIDE_TT_IMP_ACUM)");
  // The number is taken through the link, not from the rule itself: a rule with no card type would
  // be stored under 0. InsertDetalles sets the link just before calling this.
  st.ParamByName("FIDE_TT_TIPO_").SetInteger(TipoTarjeta ? TipoTarjeta->FIDE_TT_TIPO_ : 0);
  st.ParamByName("FIDE_TT_ARTICULO_").Set(CodigoONulo(FIDE_TT_ARTICULO_));
  st.ParamByName("FIDE_TT_SUBFAMILIA_").Set(CodigoONulo(FIDE_TT_SUBFAMILIA_));
  st.ParamByName("FIDE_TT_MARCA_").Set(CodigoONulo(FIDE_TT_MARCA_));
  st.ParamByName("FIDE_TT_INICIO").Set(Dia(FIDE_TT_INICIO));
  st.ParamByName("FIDE_TT_FIN").Set(Dia(FIDE_TT_FIN));
  st.ParamByName("FIDE_TT_PTOS_ACUM").SetInteger(FIDE_TT_PTOS_ACUM);
  st.ParamByName("FIDE_TT_IMP_ACUM").SetDouble(FIDE_TT_IMP_ACUM);
  st.ExecQuery();
  const int rows = st.RowsAffected();
  st.Close();
  return rows;
}

TTipoTarjetaFidelizacion::TTipoTarjetaFidelizacion() {
  Tabla = "FIDE_TIPO_TARJETA";
  CamposClave = "FIDE_TT_TIPO_";
  NombreEntidad = "Tipo tarjeta fidelización";
  CodigoEntidad = "TTFID";
  CodigoSecuencial = true;
  Inicializar();
  FIDE_TT_CANJE_ART = true;  // a card type never cleared still redeems for articles
}

TTipoTarjetaFidelizacion::~TTipoTarjetaFidelizacion() = default;

// Every column optional: cards and customers load their card type from their own joined rows.
// Amounts and point counts not above 0 are stored as NULL.
const Columnas<TTipoTarjetaFidelizacion>& TTipoTarjetaFidelizacion::Definicion() {
  using T = TTipoTarjetaFidelizacion;
  constexpr Nulo P = Nulo::NoPositivo;
  // Built on the first call and shared by all card types from then on. The same table yields the
  // insert and update SQL and binds their parameters, so a column added here reaches both writes.
  static const Columnas<T> c = Columnas<T>()
      .Entero("FIDE_TT_TIPO_", &T::FIDE_TT_TIPO_).Clave().Opcional()
      .Texto("FIDE_TT_DESCRIPCION", &T::FIDE_TT_DESCRIPCION).Descripcion().Opcional()
      .Texto("FIDE_TT_CTA_CONTABLE", &T::FIDE_TT_CTA_CONTABLE).Opcional()
      .Entero("FIDE_TT_PUNTOS_ACUM", &T::FIDE_TT_PUNTOS_ACUM, P).Opcional()
      .Numero("FIDE_TT_IMPORTE_ACUM", &T::FIDE_TT_IMPORTE_ACUM, P).Opcional()
      .Flag("FIDE_TT_TODOS_ART", &T::FIDE_TT_TODOS_ART).Defecto(true).Opcional()
      .Entero("FIDE_TT_PUNTOS_META", &T::FIDE_TT_PUNTOS_META, P).Opcional()
      .Flag("FIDE_TT_CANJE_DTO", &T::FIDE_TT_CANJE_DTO).Defecto(true).Opcional()
      .Numero("FIDE_TT_IMP_DTO", &T::FIDE_TT_IMP_DTO, P).Opcional()
      .Entero("FIDE_TT_PUNTOS_DTO", &T::FIDE_TT_PUNTOS_DTO, P).Opcional()
      .Flag("FIDE_TT_CANJE_ART", &T::FIDE_TT_CANJE_ART).Opcional()
      .Entero("FIDE_TT_EQUIV_PUNTOS", &T::FIDE_TT_EQUIV_PUNTOS, P).Opcional()
      .Numero("FIDE_TT_EQUIV_IMPORTE", &T::FIDE_TT_EQUIV_IMPORTE, P).Opcional()
      .Texto("FIDE_TT_OBSERVACIONES", &T::FIDE_TT_OBSERVACIONES).Opcional()
      .Flag("FIDE_TT_SINCRONIZADO", &T::FIDE_TT_SINCRONIZADO).Opcional()
      .Flag("FIDE_TT_TODOS_ART_CANJ", &T::FIDE_TT_TODOS_ART_CANJ).Opcional()
      .Flag("FIDE_TT_APLI_COSTE_ART", &T::FIDE_TT_APLI_COSTE_ART).Defecto(true).Opcional()
      .Entero("FIDE_TT_EQUIV_COSTE_PTOS", &T::FIDE_TT_EQUIV_COSTE_PTOS, P).Opcional()
      .Numero("FIDE_TT_EQUIV_COSTE_IMP", &T::FIDE_TT_EQUIV_COSTE_IMP, P).Opcional()
      .Flag("FIDE_TT_SUP_SALDO_CANJE", &T::FIDE_TT_SUP_SALDO_CANJE).Defecto(true).Opcional()
      .Numero("FIDE_TT_IMP_MIN_VENTA", &T::FIDE_TT_IMP_MIN_VENTA, P).Opcional();
  return c;
}

void TTipoTarjetaFidelizacion::Clear() {
  TObjetoTabla<TTipoTarjetaFidelizacion>::Clear();
  // The rules are not among the columns, so they are dropped separately; otherwise the next write
  // would store the old rules under the new number.
  ClearDetalles();
}

// Texts that hold only blanks are stored as NULL.
void TTipoTarjetaFidelizacion::EnlazarTextos(db::Statement& st) const {
  // The pairs hold pointers, so no text is copied. A text with anything besides blanks keeps the
  // value Enlazar gave it.
  for (auto [columna, valor] : {std::pair{"FIDE_TT_DESCRIPCION", &FIDE_TT_DESCRIPCION},
                                std::pair{"FIDE_TT_CTA_CONTABLE", &FIDE_TT_CTA_CONTABLE},
                                std::pair{"FIDE_TT_OBSERVACIONES", &FIDE_TT_OBSERVACIONES}})
    if (text::IsBlankText(*valor, text::Blanks::Control)) st.ParamByName(columna).SetNull();
}

int TTipoTarjetaFidelizacion::Escribir(db::Statement& statement, const std::string& sql) {
  // Covers the row and its rules alike: if the third of five rules fails to insert, the row, the
  // deletion and the first two rules are undone with it.
  db::Savepoint punto(statement.transaction());
  statement.Close();
  statement.SetSql(sql);
  Definicion().Enlazar(*this, statement);
  // Has to come after Enlazar, which binds these same parameters and would overwrite the NULLs.
  EnlazarTextos(statement);
  statement.ExecQuery();
  const int rows = statement.RowsAffected();
  statement.Close();
  // Runs for an insert too, clearing any rules already stored under this number. The result
  // returned counts the card type's row, not the rules.
  DeleteDetalles(statement);
  InsertDetalles(statement);
  punto.Release();
  return rows;
}

int TTipoTarjetaFidelizacion::Insert(db::Statement& statement) {
  const int rows = Escribir(statement, Definicion().SqlInsert(Tabla));
  // Reached only when the write did not throw, so a failed one leaves the flags alone. Cargado
  // ends false here but true after Update.
  Nuevo = Modificado = Cargado = false;
  return rows;
}

int TTipoTarjetaFidelizacion::Update(db::Statement& statement) {
  const int rows = Escribir(statement, Definicion().SqlUpdate(Tabla));
  Cargado = true;
  Nuevo = Modificado = false;
  return rows;
}

int TTipoTarjetaFidelizacion::Select(db::Query& query) {
  const int count = TObjetoTabla<TTipoTarjetaFidelizacion>::Select(query);
  // Needs the number the base has just read, and reuses its query, which is why the count is kept
  // first.
  if (count > 0) LoadDetalles(query);
  return count;
}

// The rows of the rules with the names of their article, subfamily and brand.
static const char* kReglas =
    "SELECT D.*, A.NOMBRE AS NOMBRE_ART, S.NOMBRE AS NOMBRE_SUBF, M.MARCA AS NOMBRE_MARCA "
    "FROM FIDE_DETALLE_TIPO_TARJETA D "
    "LEFT OUTER JOIN ARTICULO A ON A.ARTICULO_=D.FIDE_TT_ARTICULO_ "
    "LEFT OUTER JOIN MARCA M ON M.MARCA_=D.FIDE_TT_MARCA_ "
    "LEFT OUTER JOIN SUBFAMILIA S ON S.SUBFAMILIA_=D.FIDE_TT_SUBFAMILIA_ ";

// The list is emptied before the query runs, so an error can leave it empty or partly filled. The
// SQL sets no order: the rules come as the database returns them.
int TTipoTarjetaFidelizacion::LoadDetalles(db::Query& query) {
  ClearDetalles();
  query.Close();
  query.SetSql(std::string(kReglas) + "WHERE D.FIDE_TT_TIPO_=:FIDE_TT_TIPO_");
  query.ParamByName("FIDE_TT_TIPO_").SetInteger(FIDE_TT_TIPO_);
  query.Open();
  const int count = query.RecordCount();
  for (query.First(); !query.Eof(); query.Next()) {
    Detalles.push_back(std::make_unique<TDetalleTjtaFidelizacion>());
    Detalles.back()->LoadFromDataSet(query);
    Detalles.back()->TipoTarjeta = this;
  }
  query.Close();
  return count;
}

// Removes the stored rules only; Detalles stays as it is, which lets Escribir insert from it
// straight afterwards.
int TTipoTarjetaFidelizacion::DeleteDetalles(db::Statement& st) {
  st.Close();
  // puerta-segura: one of its owner's own lists, rewritten whole with it by its editor; nothing else writes it
  st.SetSql("DELETE FROM FIDE_DETALLE_TIPO_TARJETA WHERE FIDE_TT_TIPO_=:FIDE_TT_TIPO_");
  st.ParamByName("FIDE_TT_TIPO_").SetInteger(FIDE_TT_TIPO_);
  st.ExecQuery();
  const int rows = st.RowsAffected();
  st.Close();
  return rows;
}

int TTipoTarjetaFidelizacion::InsertDetalles(db::Statement& st) {
  int rows = 0;
  for (const auto& d : Detalles) {
    d->TipoTarjeta = this;
    rows += d->Insert(st);
  }
  return rows;
}

TTipoTarjetaFidelizacion& TTipoTarjetaFidelizacion::Assign(const TTipoTarjetaFidelizacion& o) {
  // Without this check, assigning a card type to itself would empty its rules before they were
  // copied.
  if (&o == this) return *this;
  TObjetoTabla<TTipoTarjetaFidelizacion>::Assign(o);
  ClearDetalles();
  for (const auto& d : o.Detalles) {
    Detalles.push_back(std::make_unique<TDetalleTjtaFidelizacion>());
    Detalles.back()->Assign(*d);
    Detalles.back()->TipoTarjeta = this;
  }
  return *this;
}

std::unique_ptr<TDetalleTjtaFidelizacion> TTipoTarjetaFidelizacion::FindDetalle(
    db::Query& query, const std::string& articulo, const std::string& subfamilia,
    const std::string& marca, TDateTime momento) {
  // The position in this array is the priority. A brand rule valid that day (2) therefore beats an
  // undated rule for the article itself (4). A rule with only one of its two days set meets none
  // of the conditions.
  static const char* kCondiciones[] = {
      "D.FIDE_TT_ARTICULO_=:ART AND :HORA_LINEA BETWEEN D.FIDE_TT_INICIO AND D.FIDE_TT_FIN",
      "D.FIDE_TT_MARCA_=:MARCA AND :HORA_LINEA BETWEEN D.FIDE_TT_INICIO AND D.FIDE_TT_FIN",
      "D.FIDE_TT_SUBFAMILIA_=:SUBF AND :HORA_LINEA BETWEEN D.FIDE_TT_INICIO AND D.FIDE_TT_FIN",
      "D.FIDE_TT_ARTICULO_=:ART AND D.FIDE_TT_INICIO IS NULL AND D.FIDE_TT_FIN IS NULL",
      "D.FIDE_TT_SUBFAMILIA_=:SUBF AND D.FIDE_TT_INICIO IS NULL AND D.FIDE_TT_FIN IS NULL",
      "D.FIDE_TT_MARCA_=:MARCA AND D.FIDE_TT_INICIO IS NULL AND D.FIDE_TT_FIN IS NULL",
  };
  std::string sql;
  int prioridad = 0;
  for (const char* condicion : kCondiciones) {
    if (prioridad) sql += " UNION ALL ";
    const std::string reglas = kReglas;
    // Skips the 7 characters of "SELECT " at the start of kReglas so that the priority becomes the
    // first column, the one ORDER BY 1 sorts on. A change to how kReglas begins must be matched
    // here.
    sql += "SELECT " + std::to_string(++prioridad) + " AS PRIORIDAD, " + reglas.substr(7) +
           "WHERE D.FIDE_TT_TIPO_=:TIPO_ AND " + condicion;
  }
  sql += " ORDER BY 1";
  query.Close();
  query.SetSql(sql);
  query.ParamByName("TIPO_").SetInteger(FIDE_TT_TIPO_);
  query.ParamByName("ART").SetString(articulo);
  query.ParamByName("SUBF").SetString(subfamilia);
  query.ParamByName("MARCA").SetString(marca);
  // Dropping the time keeps the last day valid to its end: a sale at 45010.8 is compared as 45010
  // and still falls within a rule that ends on 45010.
  query.ParamByName("HORA_LINEA").SetDateTime(TDateTime(std::trunc(momento.value)));
  query.Open();
  std::unique_ptr<TDetalleTjtaFidelizacion> regla;
  if (query.RecordCount() > 0) {
    // Only the best-placed row is used. Between two rules of equal priority the SQL sets no order,
    // so either may come first.
    query.First();
    regla = std::make_unique<TDetalleTjtaFidelizacion>();
    regla->LoadFromDataSet(query);
  }
  query.Close();
  return regla;
}
