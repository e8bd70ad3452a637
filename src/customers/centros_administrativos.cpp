/*
 * Stores an administrative centre, a row keyed by the codes of its three units (OC, OG and UT),
 * together with its list of proposing bodies, kept in a second table under the same three codes.
 * Select reads the row, the units' provinces and countries, and then the list, all through one
 * query object. Insert and Update write the row first and the list after it, inside a savepoint.
 * EnlazarClave supplies the key to the statements on both tables, so the parameter names must
 * match in them.
 */
#include "customers/centros_administrativos.h"

#include "customers/lectura.h"
#include "platform/db/savepoint.h"

using clientes::LeerSiHay;

namespace {

// In memory 0 stands for no code. A body's province 28 is stored as 28 and 0 as NULL, whereas
// EnlazarLugares stores a unit's 0 as it is.
Variant CodigoONulo(int codigo) { return codigo == 0 ? Variant::Null() : Variant(codigo); }

}  // namespace

TOrganoProponente::TOrganoProponente() { Clear(); }

void TOrganoProponente::Clear() {
  CODIGO.clear();
  NOMBRE.clear();
  DIRECCION.clear();
  CODPOSTAL.clear();
  POBLACION.clear();
  Provincia.Clear();
  Pais.Clear();
}

void TOrganoProponente::Assign(const TOrganoProponente& o) {
  if (&o == this) return;
  CODIGO = o.CODIGO;
  NOMBRE = o.NOMBRE;
  DIRECCION = o.DIRECCION;
  CODPOSTAL = o.CODPOSTAL;
  POBLACION = o.POBLACION;
  Provincia.Assign(o.Provincia);
  Pais.Assign(o.Pais);
}

void TOrganoProponente::LoadFromDataSet(db::DataSet& ds) {
  LeerSiHay(ds, "OP_CODIGO", CODIGO);
  LeerSiHay(ds, "OP_NOMBRE", NOMBRE);
  LeerSiHay(ds, "OP_DIRECCION", DIRECCION);
  LeerSiHay(ds, "OP_POBLACION", POBLACION);
  LeerSiHay(ds, "OP_CODPOSTAL", CODPOSTAL);
  LeerSiHay(ds, "OP_PROVINCIA", Provincia.PROVINCIA_);
  // The names come without the OP_ prefix because they are joined from the PROVINCIA and PAIS
  // tables, not stored with the body.
  LeerSiHay(ds, "PROVINCIA", Provincia.PROVINCIA);
  LeerSiHay(ds, "OP_PAIS", Pais.PAIS_);
  LeerSiHay(ds, "PAIS", Pais.PAIS);
}

TCentrosAdministrativos::TCentrosAdministrativos() {
  Tabla = "FACE_CENTROS_ADMINISTRATIVOS";
  CamposClave = "OC_CODIGO;OG_CODIGO;UT_CODIGO";
  NombreEntidad = "Centros administrativos";
  Inicializar();
}

TCentrosAdministrativos::~TCentrosAdministrativos() = default;

// A unit's province and country codes sit one object deeper than the declaration reaches; they
// are read and bound by hand (always as integers, 0 when none).
const Columnas<TCentrosAdministrativos>& TCentrosAdministrativos::Definicion() {
  using T = TCentrosAdministrativos;
  using O = TOrganoProponente;
  // Declares the same seven columns for one unit, with the prefix giving the names and the member
  // pointer the object: "OG" yields OG_CODIGO to OG_PAIS. The three _CODIGO columns together form
  // the key.
  auto unidad = [](Columnas<T>& c, const char* p, TOrganoProponente T::*u) -> Columnas<T>& {
    const std::string s(p);
    return c.Relacion((s + "_CODIGO").c_str(), u, &O::CODIGO).Clave().Opcional()
        .Unida((s + "_NOMBRE").c_str(), u, &O::NOMBRE).Escrita()
        .Unida((s + "_DIRECCION").c_str(), u, &O::DIRECCION).Escrita()
        .Unida((s + "_POBLACION").c_str(), u, &O::POBLACION).Escrita()
        .Unida((s + "_CODPOSTAL").c_str(), u, &O::CODPOSTAL).Escrita()
        .Propia((s + "_PROVINCIA").c_str())
        .Propia((s + "_PAIS").c_str());
  };
  // Built once, on the first call; later calls return the same declaration.
  static const Columnas<T> c = [&] {
    Columnas<T> d;
    unidad(d, "OC", &T::OC);
    unidad(d, "OG", &T::OG);
    unidad(d, "UT", &T::UT);
    return d;
  }();
  return c;
}

std::vector<std::pair<const char*, TOrganoProponente*>> TCentrosAdministrativos::Unidades() {
  // The pointers lead into this object, so loops over the pairs change the units themselves. The
  // pairs must not outlive it.
  return {{"OC", &OC}, {"OG", &OG}, {"UT", &UT}};
}

void TCentrosAdministrativos::Clear() {
  TObjetoTabla<TCentrosAdministrativos>::Clear();
  ClearOrganosProponentes();
}

bool TCentrosAdministrativos::LoadFromDataSet(db::DataSet& data) {
  TObjetoTabla<TCentrosAdministrativos>::LoadFromDataSet(data);
  for (auto [p, u] : Unidades()) {
    LeerSiHay(data, std::string(p) + "_PROVINCIA", u->Provincia.PROVINCIA_);
    LeerSiHay(data, std::string(p) + "_PAIS", u->Pais.PAIS_);
  }
  return true;
}

void TCentrosAdministrativos::EnlazarClave(db::SqlCommand& cmd) const {
  cmd.ParamByName("OC_CODIGO").SetString(OC.CODIGO);
  cmd.ParamByName("OG_CODIGO").SetString(OG.CODIGO);
  cmd.ParamByName("UT_CODIGO").SetString(UT.CODIGO);
}

int TCentrosAdministrativos::Select(db::Query& query) {
  // The old list goes before the query runs, so a centre that is not found ends up with no bodies
  // from an earlier load.
  ClearOrganosProponentes();
  query.Close();
  query.SetSql("SELECT * FROM FACE_CENTROS_ADMINISTRATIVOS WHERE " + Definicion().SqlClave());
  EnlazarClave(query);
  if (!query.Prepared()) query.Prepare();
  const int count = AbrirYCargar(query);
  if (count > 0) {
    for (auto [p, u] : Unidades()) {
      u->Provincia.Select(query);
      u->Pais.Select(query);
    }
    Nuevo = Modificado = false;
    // This comes last because it closes the query and replaces its SQL, ending access to the
    // centre's row.
    LoadOrganosProponentes(query);
  }
  return count;
}

// The unit codes bound as text even when empty (they are the row's key), and each unit's
// province and country codes as integers.
void TCentrosAdministrativos::EnlazarLugares(db::Statement& st) {
  EnlazarClave(st);
  for (auto [p, u] : Unidades()) {
    st.ParamByName(std::string(p) + "_PROVINCIA").SetInteger(u->Provincia.PROVINCIA_);
    st.ParamByName(std::string(p) + "_PAIS").SetInteger(u->Pais.PAIS_);
  }
}

int TCentrosAdministrativos::Insert(db::Statement& statement) {
  // Covers the row and its list together. Release is reached only when both are written; an
  // exception from either leaves the method before it.
  db::Savepoint punto(statement.transaction());
  statement.Close();
  statement.SetSql(Definicion().SqlInsert(Tabla));
  Definicion().Enlazar(*this, statement);
  EnlazarLugares(statement);
  statement.ExecQuery();
  // The count is taken before the statement is reused for the list, so the result refers to the
  // centre's row alone.
  const int rows = statement.RowsAffected();
  statement.Close();
  InsertOrganosProponentes(statement);
  punto.Release();
  Nuevo = Modificado = Cargado = false;
  return rows;
}

int TCentrosAdministrativos::Update(db::Statement& statement) {
  db::Savepoint punto(statement.transaction());
  statement.Close();
  statement.SetSql(Definicion().SqlUpdate(Tabla));
  Definicion().Enlazar(*this, statement);
  EnlazarLugares(statement);
  if (!statement.Prepared()) statement.Prepare();
  statement.ExecQuery();
  const int rows = statement.RowsAffected();
  statement.Close();
  // The list is replaced whole instead of compared: a body removed in memory disappears and the
  // others are written again. Deleting must come first, since it goes by the centre's key and
  // would take the new rows too.
  DeleteOrganosProponentes(statement);
  InsertOrganosProponentes(statement);
  punto.Release();
  Cargado = true;
  Nuevo = Modificado = false;
  return rows;
}

TCentrosAdministrativos& TCentrosAdministrativos::Assign(const TCentrosAdministrativos& o) {
  if (&o == this) return *this;
  TObjetoTabla<TCentrosAdministrativos>::Assign(o);
  ClearOrganosProponentes();
  // The list owns its bodies, so each one is copied into a new object and later changes to one
  // centre do not reach the other.
  for (const auto& b : o.OrganosProponentes) {
    OrganosProponentes.push_back(std::make_unique<TOrganoProponente>());
    OrganosProponentes.back()->Assign(*b);
  }
  return *this;
}

int TCentrosAdministrativos::LoadOrganosProponentes(db::Query& query) {
  ClearOrganosProponentes();
  query.Close();
  // The outer joins keep a body whose province or country is NULL or unknown; its name is then
  // NULL. A province is matched by its code and its country together, so an equal code in another
  // country does not supply the name.
  query.SetSql(
      "SELECT O.*, P.PAIS, PR.PROVINCIA FROM FACE_ORG_PROPONENTE O "
      "LEFT OUTER JOIN PAIS P ON O.OP_PAIS=P.PAIS_ "
      "LEFT OUTER JOIN PROVINCIA PR ON O.OP_PROVINCIA=PR.PROVINCIA_ AND PR.PAIS_=O.OP_PAIS "
      "WHERE O.OC_CODIGO=:OC_CODIGO AND O.OG_CODIGO=:OG_CODIGO AND O.UT_CODIGO=:UT_CODIGO "
      "ORDER BY O.OP_CODIGO");
  EnlazarClave(query);
  if (!query.Prepared()) query.Prepare();
  query.Open();
  const int count = query.RecordCount();
  for (query.First(); !query.Eof(); query.Next()) {
    OrganosProponentes.push_back(std::make_unique<TOrganoProponente>());
    OrganosProponentes.back()->LoadFromDataSet(query);
  }
  query.Close();
  return count;
}

void TCentrosAdministrativos::InsertOrganosProponentes(db::Statement& st) {
  // One row per body, each repeating the centre's three codes. An empty list executes nothing and
  // just closes the statement.
  for (const auto& b : OrganosProponentes) {
    st.Close();
    st.SetSql(
        "INSERT INTO FACE_ORG_PROPONENTE (OC_CODIGO,OG_CODIGO,UT_CODIGO,OP_CODIGO,OP_NOMBRE,"
        "OP_DIRECCION,OP_POBLACION,OP_CODPOSTAL,OP_PROVINCIA,OP_PAIS) VALUES (:OC_CODIGO,:OG_CODIGO,"
        ":UT_CODIGO,:OP_CODIGO,:OP_NOMBRE,:OP_DIRECCION,:OP_POBLACION,:OP_CODPOSTAL,:OP_PROVINCIA,"
        ":OP_PAIS)");
    EnlazarClave(st);
    st.ParamByName("OP_CODIGO").SetString(b->CODIGO);
    st.ParamByName("OP_NOMBRE").SetString(b->NOMBRE);
    st.ParamByName("OP_DIRECCION").SetString(b->DIRECCION);
    st.ParamByName("OP_POBLACION").SetString(b->POBLACION);
    st.ParamByName("OP_CODPOSTAL").SetString(b->CODPOSTAL);
    st.ParamByName("OP_PROVINCIA").Set(CodigoONulo(b->Provincia.PROVINCIA_));
    st.ParamByName("OP_PAIS").Set(CodigoONulo(b->Pais.PAIS_));
    if (!st.Prepared()) st.Prepare();
    st.ExecQuery();
  }
  st.Close();
}

void TCentrosAdministrativos::DeleteOrganosProponentes(db::Statement& st) {
  st.Close();
  // puerta-segura: one of its owner's own lists, rewritten whole with it by its editor; nothing else writes it
  st.SetSql("DELETE FROM FACE_ORG_PROPONENTE WHERE " + Definicion().SqlClave());
  EnlazarClave(st);
  if (!st.Prepared()) st.Prepare();
  st.ExecQuery();
  st.Close();
}
