/*
 * Loads and stores a property, one PROPIEDAD row, together with its VALOR_PROP rows, held in
 * Valores. Select goes through SelectArticulo, which fills the columns first and then has
 * LoadValores fetch the values with the same query object. Insert and Update hand the value steps
 * to the base class as callbacks, so that row and values are written as one unit. The values are
 * owned here and point back to their property, which is why loading and copying both set that
 * pointer.
 */
#include "catalogue/propiedad.h"

#include "platform/text.h"

TPropiedad::TPropiedad() {
  Tabla = "PROPIEDAD";
  CamposClave = "PROPIEDAD_";
  LongitudCodigo = 8;
  NombreEntidad = "Propiedad";
  CodigoEntidad = "PROPIE";
  Inicializar();
}

TPropiedad::~TPropiedad() = default;

const Columnas<TPropiedad>& TPropiedad::Definicion() {
  // Built on the first call and shared by every property afterwards. The defaults 1 and 4 repeat
  // the initial values of the fields in the class; keep both places equal.
  static const Columnas<TPropiedad> c =
      Columnas<TPropiedad>()
          .Texto("PROPIEDAD_", &TPropiedad::PROPIEDAD_).Clave()
          .Texto("NOMBRE", &TPropiedad::NOMBRE)
          .Texto("DESCRIPCION", &TPropiedad::DESCRIPCION).Descripcion()
          .Logico("VALORESVARIABLES", &TPropiedad::VALORESVARIABLES)
          .Logico("VALORESNUMERICOS", &TPropiedad::VALORESNUMERICOS)
          .Logico("VALORESDINAMICOS", &TPropiedad::VALORESDINAMICOS)
          .Logico("VALORESFECHA", &TPropiedad::VALORESFECHA)
          .Logico("VALORESFECHACAD", &TPropiedad::VALORESFECHACAD)
          .Texto("IMAGEN", &TPropiedad::IMAGEN)
          .Entero("CONTADOR_GA", &TPropiedad::CONTADOR_GA).Defecto(1)
          .Texto("MASCARA_GA", &TPropiedad::MASCARA_GA)
          .Entero("NUMDIGITCONTADOR", &TPropiedad::NUMDIGITCONTADOR).Defecto(4);
  return c;
}

std::string_view TPropiedad::Recortado(std::string_view texto) {
  return text::Trim(texto, text::Blanks::Control);
}

void TPropiedad::Clear() {
  ClearValores();
  TObjetoTabla<TPropiedad>::Clear();
}

bool TPropiedad::LoadFromDataSet(db::DataSet& data) {
  auto texto = [&](const char* c) { return data.FieldByName(c).AsString(); };
  // A flag column holds 0 or 1; any other number reads as not set.
  auto flag = [&](const char* c) { return data.FieldByName(c).AsInteger() == 1; };
  PROPIEDAD_ = texto("PROPIEDAD_");
  NOMBRE = texto("NOMBRE");
  DESCRIPCION = texto("DESCRIPCION");
  VALORESVARIABLES = flag("VALORESVARIABLES");
  VALORESNUMERICOS = flag("VALORESNUMERICOS");
  VALORESDINAMICOS = flag("VALORESDINAMICOS");
  VALORESFECHA = flag("VALORESFECHA");
  VALORESFECHACAD = flag("VALORESFECHACAD");
  IMAGEN = texto("IMAGEN");
  CONTADOR_GA = data.FieldByName("CONTADOR_GA").AsInteger();
  MASCARA_GA = texto("MASCARA_GA");
  NUMDIGITCONTADOR = data.FieldByName("NUMDIGITCONTADOR").AsInteger();
  // The fields now match the stored row, so the object counts as loaded, neither new nor modified.
  Cargado = true;
  Nuevo = false;
  Modificado = false;
  return true;
}

bool TPropiedad::Exists(db::Query& query) {
  query.Close();
  // Takes the whole row because LoadFromDataSet requires every column. A hit therefore overwrites
  // unsaved changes to the fields, while a miss leaves them alone.
  query.SetSql("SELECT * FROM PROPIEDAD WHERE propiedad_ = :propiedad_");
  query.ParamByName("propiedad_").SetString(PROPIEDAD_);
  query.Open();
  const bool found = query.RecordCount() >= 1;
  if (found) {
    query.First();
    LoadFromDataSet(query);
  }
  query.Close();
  return found;
}

int TPropiedad::Insert(db::Statement& statement) {
  return InsertarConDetalle(statement, [&](db::Statement& s) { InsertValores(s); });
}

int TPropiedad::Select(db::Query& query) { return SelectArticulo(query, std::string()); }

int TPropiedad::Update(db::Statement& statement) {
  // The stored values are deleted before those in memory are written, so a value taken out of
  // Valores also disappears from VALOR_PROP.
  return ActualizarConDetalle(
      statement, [&](db::Statement& s) { DeleteValores(s); }, [&](db::Statement& s) { InsertValores(s); });
}

TPropiedad& TPropiedad::Assign(const TPropiedad& other) {
  // Without this test, assigning a property to itself would empty the very list it is about to
  // copy.
  if (&other == this) return *this;
  TObjetoTabla<TPropiedad>::Assign(other);
  ClearValores();
  for (const auto& v : other.Valores) {
    auto copia = std::make_unique<TValorPropiedad>();
    copia->Assign(*v);
    // The copy must point to this property, not to the one it was copied from, which may be
    // destroyed earlier.
    copia->Propiedad = this;
    Valores.push_back(std::move(copia));
  }
  return *this;
}

bool TPropiedad::EsDistinto(const TPropiedad& other) const {
  // "COLOR " and "COLOR" are the same property; "color" and "COLOR" are two.
  return Recortado(PROPIEDAD_) != Recortado(other.PROPIEDAD_);
}

int TPropiedad::SelectArticulo(db::Query& query, const std::string& articulo) {
  query.Close();
  query.ClearSql();
  query.AddSql(
      "SELECT PROPIEDAD_, NOMBRE, DESCRIPCION, VALORESVARIABLES, VALORESNUMERICOS, "
      "VALORESDINAMICOS, VALORESFECHA, VALORESFECHACAD, IMAGEN, CONTADOR_GA, MASCARA_GA, "
      "NUMDIGITCONTADOR");
  query.AddSql("FROM PROPIEDAD");
  query.AddSql("WHERE PROPIEDAD_ = :PROPIEDAD_");
  query.SetRepeatable();
  query.ParamByName("PROPIEDAD_").SetString(PROPIEDAD_);
  query.Open();
  int count = 0;
  if (query.RecordCount() > 0) {
    query.First();
    LoadFromDataSet(query);
    // Taken before LoadValores, which reuses the query and replaces its result; the count is that
    // of the property row, not of its values.
    count = query.RecordCount();
    // Has to follow LoadFromDataSet, since the choice of values depends on the VALORESDINAMICOS
    // flag just read.
    LoadValores(query, articulo);
    Nuevo = false;
    Modificado = false;
  }
  query.Close();
  return count;
}

int TPropiedad::LoadValores(db::Query& query, const std::string& articulo) {
  ClearValores();
  query.Close();
  query.ClearSql();
  // Both conditions are needed: a property without dynamic values ignores the article, and a
  // dynamic one without an article gets the full list.
  const bool porArticulo = VALORESDINAMICOS && !articulo.empty();
  if (porArticulo) {
    // The join gives one row per matching breakdown row: a value that the article uses in three
    // breakdowns is loaded three times.
    query.AddSql("SELECT VP.PROPIEDAD_, VP.VALOR, VP.DESCRIPCION, VP.ORDEN, VP.VALCOMBINABLE");
    query.AddSql(
        "FROM VALOR_PROP VP JOIN DESG_PROP_VAL DPV ON VP.PROPIEDAD_=DPV.PROPIEDAD_ AND "
        "VP.VALOR=DPV.VALOR_");
    query.AddSql("WHERE VP.PROPIEDAD_=:PROPIEDAD_ AND DPV.ARTICULO_=:ARTICULO_");
  } else {
    query.AddSql("SELECT PROPIEDAD_, VALOR, DESCRIPCION, ORDEN, VALCOMBINABLE");
    query.AddSql("FROM VALOR_PROP");
    query.AddSql("WHERE PROPIEDAD_=:PROPIEDAD_");
  }
  query.AddSql("ORDER BY ORDEN ASC;");
  query.SetRepeatable();
  query.ParamByName("PROPIEDAD_").SetString(PROPIEDAD_);
  // The article parameter exists just in the joined text, so it is bound under the same condition
  // that chose that text.
  if (porArticulo) query.ParamByName("ARTICULO_").SetString(articulo);
  query.Open();
  const int count = query.RecordCount();
  if (count > 0) {
    for (query.First(); !query.Eof(); query.Next()) {
      auto valor = std::make_unique<TValorPropiedad>();
      valor->LoadFromDataSet(query);
      valor->Propiedad = this;
      Valores.push_back(std::move(valor));
    }
  }
  query.Close();
  return count;
}

// Destroys the values, so a raw pointer taken from Valores earlier is no longer valid after this.
void TPropiedad::ClearValores() { Valores.clear(); }

// Adds rows without removing those already stored; Update runs DeleteValores first for that
// reason.
void TPropiedad::InsertValores(db::Statement& statement) {
  for (const auto& v : Valores) v->Insert(statement);
}

int TPropiedad::DeleteValores(db::Statement& statement) {
  statement.Close();
  // puerta-segura: one of its owner's own lists, rewritten whole with it by its editor; nothing else writes it
  statement.SetSql("DELETE FROM VALOR_PROP WHERE TRIM(propiedad_) = :propiedad_");
  statement.ParamByName("propiedad_").SetString(PROPIEDAD_);
  statement.ExecQuery();
  // Read before Close, while the statement still holds the result of the delete.
  const int rows = statement.RowsAffected();
  statement.Close();
  return rows;
}
