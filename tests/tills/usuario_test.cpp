/*
 * Logs users in against the rows of USR and VENDEDOR, checks what the user object holds after an
 * accepted or a refused login, and checks which rights value its profile gives. The fixtures fill
 * a test database first; a database test then opens a transaction and a query on it, and hands
 * that query to the user object. The login name and the password or PIN have to be set before
 * Login, which answers 1 for accepted, 0 for refused and 2 when two waiters match. Two further
 * tests need no database and cover the starting values, Clear and AssignUsuario.
 */
#include "tills/usuario.h"

#include <gtest/gtest.h>

#include "platform/db/query.h"
#include "support/test_database.h"
#include "tills/perfil.h"
#include "tills/vendedor.h"

using testing_support::Schema;
using testing_support::TestDatabase;

namespace {

// A small bar: the administrator account, one other till account, and the waiters Ana (password
// and PIN), Luis (badge), Marta (left the bar last year), two waiters sharing one login, and one
// without a password.
class LoginTest : public ::testing::Test {
 protected:
  // Several rows collide: 'jefe' with 'clave' is both a USR account and waiter 0008, and 0005 and
  // 0006 share login and password but not profile, so the code and the profile show which one was
  // loaded. The leaving dates are counted from CURRENT_DATE, 400 days back and 30 ahead, so the
  // outcomes do not change with the day of the run.
  void SetUp() override {
    tdb.Exec(
        "INSERT INTO USR (LOGIN, PASS, USRTAGID) VALUES ('zorel', 'secreto', 'TAG-ADM');"
        "INSERT INTO USR (LOGIN, PASS) VALUES ('Zorel', 'mayus');"
        "INSERT INTO USR (LOGIN, PASS) VALUES ('jefe', 'clave');"
        "INSERT INTO VENDEDOR (VENDEDOR_, NOMBRE, LOGIN, PASS, PIN, PERFIL_, USRTAGID) VALUES ('0001', 'Ana', 'ana', 'pw-ana', '1234', 'CAM', NULL);"
        "INSERT INTO VENDEDOR (VENDEDOR_, NOMBRE, LOGIN, PASS, PIN, PERFIL_, USRTAGID) VALUES ('0002', 'Luis', 'luis', 'pw-luis', '9999', NULL, 'B-77');"
        "INSERT INTO VENDEDOR (VENDEDOR_, NOMBRE, LOGIN, PASS, PIN, PERFIL_, FECHABAJA) VALUES ('0003', 'Marta', 'marta', 'pw-marta', '5555', 'CAM', DATEADD(-400 DAY TO CURRENT_DATE));"
        "INSERT INTO VENDEDOR (VENDEDOR_, NOMBRE, LOGIN, PASS, PIN, PERFIL_, FECHABAJA) VALUES ('0004', 'Pedro', 'pedro', 'pw-pedro', '4444', 'CAM', DATEADD(30 DAY TO CURRENT_DATE));"
        "INSERT INTO VENDEDOR (VENDEDOR_, NOMBRE, LOGIN, PASS, PIN, PERFIL_) VALUES ('0005', 'Turno A', 'turno', 'x', '0', 'CAM');"
        "INSERT INTO VENDEDOR (VENDEDOR_, NOMBRE, LOGIN, PASS, PIN, PERFIL_) VALUES ('0006', 'Turno B', 'turno', 'x', '0', 'SUP');"
        "INSERT INTO VENDEDOR (VENDEDOR_, NOMBRE, LOGIN, PASS, PIN, PERFIL_, USRTAGID) VALUES ('0007', 'Sin clave', 'libre', '', NULL, 'CAM', '');"
        "INSERT INTO VENDEDOR (VENDEDOR_, NOMBRE, LOGIN, PASS, PIN, PERFIL_) VALUES ('0008', 'Jefe', 'jefe', 'clave', '1', 'CAM');"
        "INSERT INTO VENDEDOR (VENDEDOR_, NOMBRE, LOGIN, PASS, PIN, PERFIL_) VALUES ('0009', 'Sin PIN', 'nopin', 'p', NULL, 'CAM');"
        "INSERT INTO VEND_DEFVAL (VENDEDOR_, SERIE_, ALMACEN_) VALUES ('0001', 3, 'A01');");
  }
  TestDatabase tdb;
};

// One login attempt and the state expected after it. The final login is kept apart from the typed
// one because a badge fills it in: nothing typed with badge B-77 ends as 'luis', while a refused
// attempt keeps what was typed, added blanks included.
struct CasoLogin {
  const char* caso;
  const char* login;
  const char* clave;  // the password, or the PIN in PIN mode
  bool usarPin;
  const char* tarjeta;
  // 1 accepted, 0 refused, 2 when two waiter rows match; with 2 a waiter is loaded all the same.
  int resultado;
  const char* loginFinal;
  const char* vendedor;  // waiter loaded (empty: none)
  // Code expected from GetCodigoPerfil. It is 'ADM' for the administrator, whose USR row is
  // inserted without any profile, and empty after a refusal or for a waiter whose PERFIL_ is NULL.
  const char* perfil;
};

// The rows with an added blank matter because Firebird's = pads the shorter text, so 'ana' = 'ana
// ' is true in SQL; a lookup that relied on that comparison alone would accept them. The same goes
// for ' ' against the empty password stored for 'libre'.
const CasoLogin kCasos[] = {
    {"administrator with its password", "zorel", "secreto", false, "", 1, "zorel", "", "ADM"},
    {"administrator by its badge alone", "", "", false, "TAG-ADM", 1, "zorel", "", "ADM"},
    {"administrator name typed in capitals is not the administrator", "ZOREL", "secreto", false, "", 0, "ZOREL", "", ""},
    {"a USR account whose name differs in case only", "Zorel", "mayus", false, "", 0, "Zorel", "", ""},
    {"another USR account stops the login before the waiters", "jefe", "clave", false, "", 0, "jefe", "", ""},
    {"administrator with PIN mode and a stored password", "zorel", "secreto", true, "", 0, "zorel", "", ""},
    {"waiter with password", "ana", "pw-ana", false, "", 1, "ana", "0001", "CAM"},
    {"waiter with wrong password", "ana", "mal", false, "", 0, "ana", "", ""},
    {"waiter with the PIN in password mode", "ana", "1234", false, "", 0, "ana", "", ""},
    {"waiter with PIN", "ana", "1234", true, "", 1, "ana", "0001", "CAM"},
    {"waiter with wrong PIN", "ana", "1235", true, "", 0, "ana", "", ""},
    {"waiter with empty PIN when none is stored", "nopin", "", true, "", 0, "nopin", "", ""},
    {"waiter by badge alone", "", "", false, "B-77", 1, "luis", "0002", ""},
    {"unknown badge", "", "", false, "B-00", 0, "", "", ""},
    {"a badge of blanks is no badge", "", "", false, "   ", 0, "", "", ""},
    {"waiter whose leave date has passed", "marta", "pw-marta", false, "", 0, "marta", "", ""},
    {"waiter leaving next month still works", "pedro", "pw-pedro", false, "", 1, "pedro", "0004", "CAM"},
    {"two waiters with the same login: the first is loaded", "turno", "x", false, "", 2, "turno", "0005", "CAM"},
    {"waiter stored without a password, empty password typed", "libre", "", false, "", 1, "libre", "0007", "CAM"},
    {"administrator password with a blank added", "zorel", "secreto ", false, "", 0, "zorel", "", ""},
    {"administrator login with a blank added", "zorel ", "secreto", false, "", 0, "zorel ", "", ""},
    {"waiter password with a blank added", "ana", "pw-ana ", false, "", 0, "ana", "", ""},
    {"waiter login with a blank added", "ana ", "pw-ana", false, "", 0, "ana ", "", ""},
    {"waiter PIN with a blank added", "ana", "1234 ", true, "", 0, "ana", "", ""},
    {"a blank for the empty stored password", "libre", " ", false, "", 0, "libre", "", ""},
};

TEST_F(LoginTest, TableOfLoginCases) {
  db::Transaction tr(tdb.database());
  // One query serves the whole table, so each case after the first also shows that the Login
  // before it left the query fit for use.
  db::Query q(tr);
  for (const CasoLogin& c : kCasos) {
    SCOPED_TRACE(c.caso);
    // A new object for each row, so that no code, profile or login loaded by the previous case can
    // satisfy the checks of this one.
    TVendedor u;
    u.SetLogin(c.login);
    // Only the secret of the mode under test is filled in and the other stays empty. The text
    // '1234' for 'ana' is therefore tried once as a password, giving 0, and once as a PIN, giving
    // 1.
    u.SetPass(c.usarPin ? "" : c.clave);
    u.SetPin(c.usarPin ? c.clave : "");
    EXPECT_EQ(u.Login(q, c.usarPin, c.tarjeta), c.resultado);
    EXPECT_EQ(u.GetLogin(), c.loginFinal);
    EXPECT_EQ(u.GetVendedor(), c.vendedor);
    EXPECT_EQ(u.GetCodigoPerfil(), c.perfil);
  }
}

// The administrator's name belongs to each user object, not to the database. The same login 'caja'
// with an empty PIN gives 1 on an object whose Administrador.Login is 'caja' and 0 on one that
// keeps the default.
TEST_F(LoginTest, AdministratorLoginIsASetting) {
  // An installation whose administrator account is called "caja" and has no password.
  tdb.Exec("INSERT INTO USR (LOGIN, PASS) VALUES ('caja', '');");
  db::Transaction tr(tdb.database());
  db::Query q(tr);

  TUsuario u;
  u.Administrador.Login = "caja";
  u.SetLogin("caja");
  u.SetPin("");
  EXPECT_EQ(u.Login(q, true, ""), 1);  // PIN mode: the empty stored password matches
  EXPECT_EQ(u.GetCodigoPerfil(), "ADM");

  TUsuario conPin;  // it has no PIN: a PIN typed is held against its empty password
  conPin.Administrador.Login = "caja";
  conPin.SetLogin("caja");
  conPin.SetPin("12");
  EXPECT_EQ(conPin.Login(q, true, ""), 0);

  TUsuario porDefecto;  // "zorel" is the administrator; "caja" is just another USR account
  porDefecto.SetLogin("caja");
  EXPECT_EQ(porDefecto.Login(q, true, ""), 0);
}

// A plain TUsuario can log a waiter in too, but it takes over less than a TVendedor does: the
// waiter's code, PIN and default values arrive, while Cargado stays false.
TEST_F(LoginTest, WhatThePlainUserHoldsAfterwards) {
  db::Transaction tr(tdb.database());
  db::Query q(tr);

  TUsuario admin;
  admin.SetLogin("zorel");
  admin.SetPass("secreto");
  // In password mode the PIN plays no part in the decision, and for the administrator it is still
  // there afterwards.
  admin.SetPin("77");
  // A value other than 0, so that the 0 expected below proves a reset; the administrator has no
  // row in VEND_DEFVAL to read a series from.
  admin.DefValues.Serie = 9;
  ASSERT_EQ(admin.Login(q, false, ""), 1);
  EXPECT_EQ(admin.GetPass(), "secreto");
  EXPECT_EQ(admin.GetPin(), "77");
  EXPECT_EQ(admin.DefValues.Serie, 0);  // cleared
  EXPECT_TRUE(admin.Nuevo);             // a plain user keeps its flags
  EXPECT_FALSE(admin.Cargado);

  TUsuario ana;
  ana.SetLogin("ana");
  ana.SetPass("pw-ana");
  ASSERT_EQ(ana.Login(q, false, ""), 1);
  EXPECT_EQ(ana.GetVendedor(), "0001");
  // No PIN was set on this object, so the value can only come from row 0001.
  EXPECT_EQ(ana.GetPin(), "1234");
  EXPECT_EQ(ana.DefValues.Serie, 3);
  EXPECT_EQ(ana.DefValues.Almacen, "A01");
  EXPECT_FALSE(ana.Cargado);

  // A refused login still reloads the default values of the typed login.
  TUsuario fallo;
  fallo.SetLogin("ana");
  fallo.SetPass("mal");
  // A stale warehouse that must be overwritten. The login 'ana' leads to waiter 0001 and its
  // series 3 and warehouse A01 although the password is wrong, so filled default values are no
  // sign that a login was accepted; only the result is.
  fallo.DefValues.Almacen = "ZZZ";
  EXPECT_EQ(fallo.Login(q, false, ""), 0);
  EXPECT_EQ(fallo.DefValues.Serie, 3);
  EXPECT_EQ(fallo.DefValues.Almacen, "A01");

  // A waiter without default values gets none.
  TUsuario luis;
  luis.SetLogin("luis");
  luis.SetPass("pw-luis");
  luis.DefValues.Serie = 4;
  ASSERT_EQ(luis.Login(q, false, ""), 1);
  EXPECT_EQ(luis.DefValues.Serie, 0);
  EXPECT_EQ(luis.DefValues.Almacen, "");
}

// Only login and password are set, so the name and the badge checked below come from the row.
// Unlike the plain user above, a TVendedor changes its flags here: loaded, and no longer new.
TEST_F(LoginTest, WaiterLoginLoadsTheWholeRow) {
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  TVendedor v;
  v.SetLogin("luis");
  v.SetPass("pw-luis");
  ASSERT_EQ(v.Login(q, false, ""), 1);
  EXPECT_EQ(v.Nombre, "Luis");
  EXPECT_EQ(v.GetUsrTagId(), "B-77");
  EXPECT_EQ(v.GetCodigoPerfil(), "");  // NULL profile
  EXPECT_TRUE(v.Cargado);
  EXPECT_FALSE(v.Nuevo);
}

TEST_F(LoginTest, AdministratorPasswordAndBadgeAreReadAndStored) {
  // Leaves just 'jefe' and 'zorel', whose order is the same in any usual collation. With 'Zorel'
  // present, a binary order would put the capital first and the row-by-row checks below would read
  // other rows.
  tdb.Exec("DELETE FROM USR WHERE LOGIN = 'Zorel';");
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  db::Statement s(tr);
  TUsuario u;
  // No login is set on the object, yet the row of 'zorel' is found, the name its
  // Administrador.Login starts with.
  ASSERT_EQ(u.Select(q), 1);
  EXPECT_EQ(u.GetPass(), "secreto");
  EXPECT_EQ(u.GetUsrTagId(), "TAG-ADM");
  EXPECT_EQ(u.GetLogin(), "");  // not read

  u.SetPass("nueva");
  // An emptied badge has to reach the table as NULL, not as an empty text; the IsNull check below
  // holds it to that.
  u.SetUsrTagId("");
  // Only the administrator's row changes.
  EXPECT_EQ(u.Update(s), 1);
  // Runs in the same transaction as the update, so it sees the change without a commit.
  q.SetSql("SELECT LOGIN, PASS, USRTAGID FROM USR ORDER BY LOGIN");
  q.Open();
  EXPECT_EQ(q.FieldByName("LOGIN").AsString(), "jefe");
  EXPECT_EQ(q.FieldByName("PASS").AsString(), "clave");
  q.Next();
  EXPECT_EQ(q.FieldByName("PASS").AsString(), "nueva");
  EXPECT_TRUE(q.FieldByName("USRTAGID").IsNull());
  q.Close();

  // A plain user answers 0 to both calls, whereas Update just answered 1 for the administrator's
  // row.
  EXPECT_EQ(u.Insert(s), 0);
  EXPECT_EQ(u.Delete(s), 0);
}

// On a plain user Clear keeps login, password, PIN and waiter code, and resets badge, rights bits,
// profile and default values. The Clear of TVendedor differs: it empties those four as well.
TEST(Usuario, StartsWithItsDefaultsAndClearKeepsCredentials) {
  TUsuario u;
  // The extra parentheses are needed: without them the preprocessor would split the braced list at
  // its commas into further macro arguments.
  EXPECT_EQ(u.BitsDerechos, (std::array<int, 4>{8, 4, 2, 1}));
  EXPECT_EQ(u.GetLogin(), "");
  EXPECT_EQ(u.GetCodigoPerfil(), "");
  EXPECT_EQ(u.DefValues.Serie, 0);
  EXPECT_EQ(u.Administrador.Login, "zorel");

  u.SetLogin("ana");
  u.SetPass("p");
  u.SetPin("1");
  u.SetVendedor("0001");
  u.SetUsrTagId("B");
  u.BitsDerechos = {0, 0, 0, 0};
  u.Perfil->SetCodigo("CAM");
  u.DefValues.Almacen = "A01";
  u.Nuevo = false;
  u.Clear();
  EXPECT_EQ(u.GetLogin(), "ana");
  EXPECT_EQ(u.GetPass(), "p");
  EXPECT_EQ(u.GetPin(), "1");
  EXPECT_EQ(u.GetVendedor(), "0001");
  EXPECT_EQ(u.GetUsrTagId(), "");
  EXPECT_EQ(u.BitsDerechos, (std::array<int, 4>{8, 4, 2, 1}));
  EXPECT_EQ(u.GetCodigoPerfil(), "");
  EXPECT_EQ(u.DefValues.Almacen, "");
  EXPECT_FALSE(u.Nuevo);  // the flags are not the user's to reset
}

// AssignUsuario copies the values but passes on the profile object itself, so source and copy hold
// the same one. The source's rights bits are all 0 here, which shows that the target keeps its
// own.
TEST(Usuario, AssignSharesTheProfile) {
  TUsuario origen;
  origen.SetLogin("ana");
  origen.SetPass("p");
  origen.SetPin("1");
  origen.SetVendedor("0001");
  origen.SetUsrTagId("B");
  origen.DefValues = {3, "A01"};
  origen.Perfil->SetCodigo("CAM");
  origen.BitsDerechos = {0, 0, 0, 0};

  TUsuario copia;
  copia.AssignUsuario(origen);
  EXPECT_EQ(copia.GetLogin(), "ana");
  EXPECT_EQ(copia.GetPass(), "p");
  EXPECT_EQ(copia.GetPin(), "1");
  EXPECT_EQ(copia.GetVendedor(), "0001");
  EXPECT_EQ(copia.GetUsrTagId(), "B");
  EXPECT_EQ(copia.DefValues.Serie, 3);
  EXPECT_EQ(copia.DefValues.Almacen, "A01");
  EXPECT_EQ(copia.BitsDerechos, (std::array<int, 4>{8, 4, 2, 1}));  // not copied
  EXPECT_EQ(copia.GetCodigoPerfil(), "CAM");

  // One profile for both: reloading the copy changes what the source sees.
  copia.Perfil->SetCodigo("SUP");
  EXPECT_EQ(origen.GetCodigoPerfil(), "SUP");
}

// Rights values of a profile per permission, as the ticket engine and the devices read them.
class PermisoTest : public ::testing::Test {
 protected:
  // There is no row for 'ADM', so a 15 for that profile cannot come from the table. LIN_NEGAT
  // exists as a permission but no profile has a value for it.
  void SetUp() override {
    tdb.Exec(
        "INSERT INTO PERMISO (PERMISO_, NOMBRE) VALUES ('TICK_BORRA', 'Modificar ticket borrador');"
        "INSERT INTO PERMISO (PERMISO_, NOMBRE) VALUES ('CONFIG', 'Configuracion');"
        "INSERT INTO PERMISO (PERMISO_, NOMBRE) VALUES ('LIN_NEGAT', 'Lineas negativas');"
        "INSERT INTO PERF_PERM (PERFIL_, PERMISO_, VALOR) VALUES ('CAM', 'TICK_BORRA', 2);"
        "INSERT INTO PERF_PERM (PERFIL_, PERMISO_, VALOR) VALUES ('CAM', 'CONFIG', 0);"
        "INSERT INTO PERF_PERM (PERFIL_, PERMISO_, VALOR) VALUES ('SUP', 'TICK_BORRA', 15);"
        "INSERT INTO PERF_PERM (PERFIL_, PERMISO_, VALOR) VALUES ('SUP', 'CONFIG', 8);"
        "INSERT INTO PERF_PERM (PERFIL_, PERMISO_, VALOR) VALUES ('adm', 'TICK_BORRA', 1);"
        "INSERT INTO PERF_PERM (PERFIL_, PERMISO_, VALOR) VALUES ('', 'TICK_BORRA', 4);");
  }
  TestDatabase tdb;
};

// A stored 0 and a missing row give the same answer: 'CAM' gets 0 for CONFIG, which has a row, and
// for LIN_NEGAT, which has none.
TEST_F(PermisoTest, ValuePerProfileAndCode) {
  struct Caso {
    const char* perfil;
    const char* permiso;
    int valor;
  } casos[] = {
      {"ADM", "TICK_BORRA", 15},   // the administrator profile has every right
      {"ADM", "NO_EXISTE", 15},    // ... for any code, without reading the table
      {"adm", "TICK_BORRA", 1},    // only "ADM" exactly is the administrator profile
      {"adm", "CONFIG", 0},
      {"CAM", "TICK_BORRA", 2},
      {"CAM", "CONFIG", 0},
      {"CAM", "LIN_NEGAT", 0},     // no row: no right
      {"cam", "TICK_BORRA", 0},    // another letter case is another profile
      {"SUP", "TICK_BORRA", 15},
      {"SUP", "CONFIG", 8},
      {"", "TICK_BORRA", 4},       // a waiter without a profile reads the empty code's rows
      {"", "CONFIG", 0},
  };
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  for (const Caso& c : casos) {
    // The std::string comes first so that + joins text; two plain char pointers cannot be added.
    SCOPED_TRACE(std::string(c.perfil) + "/" + c.permiso);
    TVendedor v;
    // No login takes place: the look-up needs nothing but the code held by the profile.
    v.Perfil->SetCodigo(c.perfil);
    EXPECT_EQ(v.GetValorPermiso(q, c.permiso), c.valor);
  }
}

TEST(PermisoSinTablas, AFailedLookUpIsNoRight) {
  // A database without the rights tables: the look-up fails inside and answers 0.
  TestDatabase vacia(Schema::Empty);
  db::Transaction tr(vacia.database());
  db::Query q(tr);
  TUsuario u;
  u.Perfil->SetCodigo("CAM");
  // Starts at a value the look-up must replace, so that the 0 checked below is really its answer.
  int valor = -1;
  EXPECT_NO_THROW(valor = u.GetValorPermiso(q, "TICK_BORRA"));
  EXPECT_EQ(valor, 0);
  EXPECT_FALSE(q.Active());
  // The query is usable afterwards.
  q.SetSql("SELECT 1 AS UNO FROM RDB$DATABASE");
  q.Open();
  EXPECT_EQ(q.FieldByName("UNO").AsInteger(), 1);
}

}  // namespace
