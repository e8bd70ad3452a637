// A person who works at the till: the administrator (a row of USR) or a waiter (a row of
// VENDEDOR). Carries the credentials a device logs in with, the profile whose rights apply and
// the waiter's default series and warehouse.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "foundation/objeto_gestion.h"

template <class T>
class Columnas;
class TPerfil;
struct TDerecho;

// The administrator account of USR. Its login name is a setting; the default is the till
// product's own.
struct TAjustesAdministrador {
  std::string Login = "zorel";
};

// A waiter's default series and warehouse (VEND_DEFVAL).
struct TUsrDefValues {
  int Serie = 0;        // 0: no series
  std::string Almacen;  // empty: no warehouse
  void Clear() {
    Serie = 0;
    Almacen.clear();
  }
};

class TUsuario : public TObjetoGestion {
 public:
  // The profile code that stands for every right; the administrator is given it.
  static constexpr const char* kPerfilAdministrador = "ADM";
  // The value of a permission that grants every right.
  static constexpr int kTodosLosDerechos = 15;

  TUsuario();
  ~TUsuario() override;

  // Rights bits, profile, default values and badge back to their start; the credentials, the
  // waiter code and the state flags stay.
  void Clear() override;
  // Credentials, badge and waiter code (these two when the row has them) and profile code of the
  // current row. The state flags are not touched.
  bool LoadFromDataSet(db::DataSet& data) override;
  int Insert(db::Statement&) override { return 0; }
  // The administrator's row of USR: its password and badge (NULL when empty), found by the
  // administrator's login without regard to letter case.
  static const Columnas<TUsuario>& FilaAdministrador();
  // Reads the administrator's password and badge from USR; the record count.
  int Select(db::Query& query) override;
  int Delete(db::Statement&) override { return 0; }
  // Stores the administrator's password and badge in USR; rows affected.
  int Update(db::Statement& statement) override;
  // Copies credentials, waiter code, badge and default values from `origen`, and from then on
  // shares its profile object (a change through either user is seen by both).
  virtual TUsuario& AssignUsuario(const TUsuario& origen);

  // Logs in with the login and password (or PIN, with `usarPin`) set beforehand, or with a badge
  // alone when `tarjeta` is not blank. The administrator row of USR is tried first, then the
  // waiters of VENDEDOR; a waiter whose leave date has passed is not let in. The number of rows
  // matched: 1 or more is a successful login, 0 a refused one (not an error). The login and the
  // password or PIN count only when stored exactly as typed (blanks at the end included). The
  // typed credentials are only bound as parameters, never written anywhere. Database errors
  // reach the caller.
  int Login(db::Query& query, bool usarPin, const std::string& tarjeta);
  // Loads the user a session logged in as, by login alone (the password was checked at login):
  // the administrator gets its profile, a waiter still in service its row. The number of rows
  // matched (0: nobody of that login, the user then has no rights). Database errors reach the
  // caller.
  int LoadSesion(db::Query& query, const std::string& login);
  // The rights value of this user for a permission: 15 for the administrator profile, else what
  // the profile grants; 0 when nothing is granted or the look-up fails. Never throws.
  int GetValorPermiso(db::Query& query, const std::string& permiso);
  // Whether this user's profile grants `derecho` (its bit in the permission's value; the
  // administrator has every right). Never throws.
  bool TieneDerecho(db::Query& query, const TDerecho& derecho);
  // Reloads the default series and warehouse of the waiter with this login; the record count.
  int LoadDefValues(db::Query& query);

  void SetLogin(const std::string& v) { login_ = v; }
  void SetPass(const std::string& v) { pass_ = v; }
  void SetPin(const std::string& v) { pin_ = v; }
  void SetVendedor(const std::string& v) { vendedor_ = v; }
  void SetUsrTagId(const std::string& v) { usrTagId_ = v; }
  const std::string& GetLogin() const { return login_; }
  const std::string& GetPass() const { return pass_; }
  const std::string& GetPin() const { return pin_; }
  const std::string& GetVendedor() const { return vendedor_; }
  const std::string& GetUsrTagId() const { return usrTagId_; }
  // The profile; shared with the users this one was assigned from or to.
  TPerfil& GetPerfil() const { return *Perfil; }
  // The profile's code (empty when none).
  const std::string& GetCodigoPerfil() const;

  // Rights bits 8, 4, 2, 1: nothing reads them, they are kept as the till product keeps them.
  std::array<int, 4> BitsDerechos{8, 4, 2, 1};
  std::shared_ptr<TPerfil> Perfil;
  TUsrDefValues DefValues;
  // Which USR account is the administrator (see TAjustesAdministrador).
  TAjustesAdministrador Administrador;

 protected:
  std::string login_;
  std::string pass_;
  std::string pin_;
  std::string vendedor_;
  std::string usrTagId_;
};
