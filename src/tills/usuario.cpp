#include "tills/usuario.h"

#include "foundation/columnas.h"
#include "platform/db/query.h"
#include "platform/text.h"
#include "tills/perfil.h"
#include "tills/permiso.h"

namespace {

// A leave date that has passed shuts the waiter out; the unset date (30/12/1899) and NULL mean
// the waiter has not left.
bool HaCausadoBaja(db::DataSet& data) {
  db::Field* f = data.FindField("FECHABAJA");
  if (!f || f->IsNull()) return false;
  const TDateTime baja = f->AsDateTime().DatePart();
  return baja.value >= 1.0 && baja < TDateTime::Today();
}

// The database compares texts ignoring blanks at the end, so a login or password typed with
// blanks added matches there; the row found counts only when both are stored exactly as typed.
bool Exacto(db::DataSet& data, const char* columna, const std::string& tecleado) {
  return data.FieldByName(columna).AsString() == tecleado;
}

}  // namespace

TUsuario::TUsuario() : Perfil(std::make_shared<TPerfil>()) { TUsuario::Clear(); }

TUsuario::~TUsuario() = default;

const std::string& TUsuario::GetCodigoPerfil() const { return Perfil->Codigo; }

void TUsuario::Clear() {
  BitsDerechos = {8, 4, 2, 1};
  Perfil->Clear();
  DefValues.Clear();
  usrTagId_.clear();
}

bool TUsuario::LoadFromDataSet(db::DataSet& data) {
  login_ = data.FieldByName("LOGIN").AsString();
  pass_ = data.FieldByName("PASS").AsString();
  pin_ = data.FieldByName("PIN").AsString();
  if (db::Field* f = data.FindField("USRTAGID")) usrTagId_ = f->AsString();
  if (db::Field* f = data.FindField("VENDEDOR_")) vendedor_ = f->AsString();
  Perfil->Clear();
  if (db::Field* f = data.FindField("PERFIL_"); f && !f->IsNull()) Perfil->SetCodigo(f->AsString());
  return true;
}

const Columnas<TUsuario>& TUsuario::FilaAdministrador() {
  static const Columnas<TUsuario> c =
      Columnas<TUsuario>()
          // The row is the administrator account's, whoever this user is.
          .Calculada("LOGIN", [](const TUsuario& u) { return Variant(u.Administrador.Login); })
          .Clave()
          .Condicion("UPPER(LOGIN) = UPPER(CAST(:LOGIN AS VARCHAR(100)))")
          .Texto("PASS", &TUsuario::pass_)
          .Texto("USRTAGID", &TUsuario::usrTagId_, Nulo::Vacio);
  return c;
}

int TUsuario::Select(db::Query& query) {
  const auto& fila = FilaAdministrador();
  query.Close();
  query.SetSql(fila.SqlSelect("USR"));
  query.SetRepeatable();
  fila.EnlazarClave(*this, query);
  query.Prepare();
  query.Open();
  if (query.RecordCount() > 0) {
    query.First();
    fila.Cargar(*this, query);
  }
  const int n = query.RecordCount();
  query.Close();
  return n;
}

int TUsuario::Update(db::Statement& statement) {
  const auto& fila = FilaAdministrador();
  statement.Close();
  statement.SetSql(fila.SqlUpdate("USR"));
  fila.Enlazar(*this, statement);
  statement.ExecQuery();
  const int rows = statement.RowsAffected();
  statement.Close();
  return rows;
}

TUsuario& TUsuario::AssignUsuario(const TUsuario& origen) {
  login_ = origen.login_;
  pass_ = origen.pass_;
  pin_ = origen.pin_;
  vendedor_ = origen.vendedor_;
  usrTagId_ = origen.usrTagId_;
  DefValues = origen.DefValues;
  Perfil = origen.Perfil;
  return *this;
}

int TUsuario::Login(db::Query& query, bool usarPin, const std::string& tarjeta) {
  // A badge of blanks only is no badge: it would otherwise match an account whose badge is stored
  // as an empty text.
  const bool conTarjeta = !text::IsBlankText(tarjeta, text::Blanks::Whitespace);

  query.Close();
  query.ClearSql();
  if (conTarjeta) {
    query.AddSql("SELECT * FROM USR WHERE USRTAGID = :USRTAGID");
    query.ParamByName("USRTAGID").SetString(tarjeta);
  } else {
    // In PIN mode the password is empty, so the administrator gets in this way only when the
    // stored password is empty too.
    query.AddSql("SELECT * FROM USR WHERE login = :login AND pass = :pass");
    query.ParamByName("login").SetString(login_);
    query.ParamByName("pass").SetString(pass_);
  }
  query.Prepare();
  query.Open();
  const int usuarios = query.RecordCount();
  if (usuarios >= 1) {
    query.First();
    // Only the administrator account logs in through USR, and its login must match exactly;
    // any other USR account is refused without trying the waiters.
    // Without a badge the typed login and secret must be the stored ones exactly; the
    // administrator has no PIN, so in PIN mode what was typed is held against its password.
    const bool exacto = conTarjeta || (login_ == Administrador.Login &&
                                       Exacto(query, "PASS", usarPin ? pin_ : pass_));
    if (query.FieldByName("LOGIN").AsString() != Administrador.Login || !exacto) {
      query.Close();
      return 0;
    }
    Clear();
    SetLogin(Administrador.Login);
    Perfil->SetCodigo(kPerfilAdministrador);
    return usuarios;
  }

  query.Close();
  query.ClearSql();
  if (conTarjeta) {
    query.AddSql("SELECT * FROM VENDEDOR WHERE USRTAGID = :USRTAGID");
    query.ParamByName("USRTAGID").SetString(tarjeta);
  } else {
    query.AddSql("SELECT * FROM VENDEDOR WHERE login = :login");
    if (usarPin) {
      query.AddSql("AND pin=:pin");
      query.ParamByName("pin").SetString(pin_);
    } else {
      query.AddSql("AND pass = :pass");
      query.ParamByName("pass").SetString(pass_);
    }
    query.ParamByName("login").SetString(login_);
  }
  query.Prepare();
  query.Open();
  int vendedores = 0;
  bool cargado = false;
  for (query.First(); query.RecordCount() > 0 && !query.Eof(); query.Next()) {
    if (HaCausadoBaja(query)) continue;
    if (!conTarjeta &&
        !(Exacto(query, "LOGIN", login_) && Exacto(query, usarPin ? "PIN" : "PASS", usarPin ? pin_ : pass_)))
      continue;
    ++vendedores;
    if (!cargado) {
      LoadFromDataSet(query);
      cargado = true;
    }
  }
  query.Close();
  LoadDefValues(query);
  return vendedores;
}

int TUsuario::LoadSesion(db::Query& query, const std::string& login) {
  Clear();
  SetLogin(login);
  if (login == Administrador.Login) {
    Perfil->SetCodigo(kPerfilAdministrador);
    return 1;
  }
  query.Close();
  query.ClearSql();
  query.AddSql("SELECT * FROM VENDEDOR WHERE login = :login");
  query.ParamByName("login").SetString(login);
  query.Prepare();
  query.Open();
  int vendedores = 0;
  for (query.First(); query.RecordCount() > 0 && !query.Eof(); query.Next()) {
    if (HaCausadoBaja(query) || !Exacto(query, "LOGIN", login)) continue;
    if (vendedores++ == 0) LoadFromDataSet(query);
  }
  query.Close();
  return vendedores;
}

int TUsuario::GetValorPermiso(db::Query& query, const std::string& permiso) {
  if (Perfil->Codigo == kPerfilAdministrador) return kTodosLosDerechos;
  return Perfil->GetValorPermiso(query, permiso);
}

bool TUsuario::TieneDerecho(db::Query& query, const TDerecho& derecho) {
  return (GetValorPermiso(query, derecho.permiso) & derecho.bit) != 0;
}

int TUsuario::LoadDefValues(db::Query& query) {
  DefValues.Clear();
  query.Close();
  query.ClearSql();
  query.AddSql("SELECT DV.SERIE_, DV.ALMACEN_");
  query.AddSql("FROM VEND_DEFVAL DV JOIN VENDEDOR V ON V.VENDEDOR_=DV.VENDEDOR_");
  query.AddSql("WHERE V.LOGIN = :LOGIN");
  query.SetRepeatable();
  query.ParamByName("LOGIN").SetString(login_);
  query.Prepare();
  query.Open();
  if (query.RecordCount() > 0) {
    query.First();
    DefValues.Serie = query.FieldByName("SERIE_").AsInteger();
    DefValues.Almacen = query.FieldByName("ALMACEN_").AsString();
  }
  const int n = query.RecordCount();
  query.Close();
  return n;
}
