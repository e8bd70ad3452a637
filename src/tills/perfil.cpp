/*
 * Keeps a user profile and the rights it grants in step with the database. The profile's own
 * columns go through Definicion, while its permissions go through GuardarPermisos, which Insert
 * and Update call after writing the PERFIL row. GetValorPermiso does not look at the permission
 * set in memory: it asks PERF_PERM directly, by the profile's code.
 */
#include "tills/perfil.h"

#include "platform/db/error.h"
#include "tills/permiso.h"

TConjuntoPermisos::~TConjuntoPermisos() = default;

TPermiso* TConjuntoPermisos::Add(std::unique_ptr<TPermiso> permiso) {
  Items.push_back(std::move(permiso));
  return Items.back().get();
}

TPerfil::TPerfil() : Permisos(std::make_unique<TConjuntoPermisos>(this)) {
  Tabla = "PERFIL";
  CamposClave = "PERFIL_";
  LongitudCodigo = 8;
  NombreEntidad = "Perfil de usuario";
  CodigoEntidad = "PERUSR";
  Inicializar();
}

TPerfil::~TPerfil() = default;

const Columnas<TPerfil>& TPerfil::Definicion() {
  static const Columnas<TPerfil> c = Columnas<TPerfil>()
                                         .Texto("PERFIL_", &TPerfil::Codigo).Clave()
                                         .Texto("NOMBRE", &TPerfil::Nombre).Descripcion();
  return c;
}

void TPerfil::Clear() {
  TObjetoTabla<TPerfil>::Clear();
  Permisos->Clear();
}

void TPerfil::CopiarComoNuevo(const TPerfil& origen) {
  // Without this, copying a profile onto itself would empty its own permissions.
  if (&origen == this) return;
  Permisos->Clear();
  DataSetNavegacion = nullptr;
  CopiarConEstado(*this, origen);
}

// The flags are set here only once both writes have succeeded; the count returned leaves out the
// permission rows.
int TPerfil::Insert(db::Statement& statement) {
  const int rows = InsertarFila(statement);
  GuardarPermisos(statement);
  Nuevo = Modificado = Cargado = false;
  return rows;
}

int TPerfil::Update(db::Statement& statement) {
  const int rows = ActualizarFila(statement);
  GuardarPermisos(statement);
  Cargado = true;
  Nuevo = Modificado = false;
  return rows;
}

int TPerfil::GetValorPermiso(db::Query& query, const std::string& permiso) {
  int valor = 0;
  try {
    query.Close();
    query.ClearSql();
    query.AddSql("SELECT VALOR");
    query.AddSql("FROM PERF_PERM PP");
    query.AddSql("WHERE PP.PERFIL_=:PERFIL_ AND PP.PERMISO_=:PERMISO_");
    query.ParamByName("PERFIL_").SetString(Codigo);
    query.ParamByName("PERMISO_").SetString(permiso);
    query.Prepare();
    query.Open();
    // The value is a set of bits: 6 is 4 + 2, so it grants a right that asks for bit 2 but not one
    // that asks for bit 8. With no row it stays 0, which has no bit set.
    if (query.RecordCount() > 0) {
      query.First();
      valor = query.FieldByName("VALOR").AsInteger();
    }
    query.Close();
  } catch (const std::exception&) {
    // No answer means no right. The query is left closed for its next user.
    try {
      query.Close();
    } catch (const std::exception&) {
    }
  }
  return valor;
}

namespace {

void BindPermiso(db::Statement& s, const std::string& perfil, const TPermiso& p) {
  s.ParamByName("PERFIL_").SetString(perfil);
  s.ParamByName("PERMISO_").SetString(p.Codigo);
  s.ParamByName("VALOR").SetInteger(p.Valor);
}

}  // namespace

// Rows stored for permissions outside the set are left as they are.
int TPerfil::GuardarPermisos(db::Statement& statement) {
  statement.Close();
  // puerta-segura: one of its owner's own lists, rewritten whole with it by its editor; nothing else writes it
  statement.SetSql(
      "UPDATE OR INSERT INTO PERF_PERM (PERFIL_, PERMISO_, VALOR) VALUES (:PERFIL_, :PERMISO_, :VALOR) "
      "MATCHING (PERFIL_, PERMISO_)");
  int n = 0;
  for (const auto& p : Permisos->Items) {
    BindPermiso(statement, Codigo, *p);
    try {
      statement.ExecQuery();
    } catch (const db::Error& e) {
      // The permission is unknown to PERMISO (its foreign key refuses the row): register it
      // under its own code and store the value again.
      if (std::string(e.what()).find("PERF_PERM_PERMISO") == std::string::npos) throw;
      statement.Close();
      // A second statement keeps the SQL of `statement` for the retry; sharing the transaction
      // makes the new PERMISO row stand or fall with the profile.
      db::Statement alta(statement.transaction());
      alta.SetSql("INSERT INTO PERMISO (PERMISO_, NOMBRE) VALUES (:PERMISO_, :NOMBRE)");
      alta.ParamByName("PERMISO_").SetString(p->Codigo);
      alta.ParamByName("NOMBRE").SetString(p->Codigo);
      alta.ExecQuery();
      alta.Close();
      BindPermiso(statement, Codigo, *p);
      // A failure of this second try reaches the caller.
      statement.ExecQuery();
    }
    statement.Close();
    // Counts permissions, not statements: three permissions with one unknown give 3, after five
    // executions.
    ++n;
  }
  return n;
}
