// What a device's HTTP session keeps between its calls: the working database it chose at login,
// the user who logged in, and the options of that database's terminal configuration. Every key
// of the session is read and written here, by name, and nowhere else.
#pragma once

#include <string>
#include <vector>

class TConexionBD;
class TConfigFile;
namespace rest {
class Session;
}

class TSesionDispositivo {
 public:
  // `session` may be null (no HTTP call): reads then give empty values and writes do nothing.
  explicit TSesionDispositivo(rest::Session* session) : s_(session) {}

  // The working database chosen at login: its CONEXIONBD id, its description and where it is.
  bool TieneBD() const;
  // The id; 0 when there is none or it is not a number.
  int BD() const;
  std::string NombreBD() const;
  struct Direccion {
    std::string ip, port, path;  // as cached at login; path empty when none
  };
  Direccion DireccionBD() const;
  // Removes the database keys, then writes those of `entrada`.
  void EscribirBD(const TConexionBD& entrada);
  // Forgets the chosen database (id and description); its address stays cached.
  void QuitarBD();

  // The login of the user logged in on this session; empty when none.
  std::string Usuario() const;
  void SetUsuario(const std::string& login);
  void QuitarUsuario();
  // The session key the user is kept under: a session holding it counts as logged in.
  static const char* ClaveUsuario();
  // A session of the service's own (a receipt it prints itself), not a device's: no user logs in
  // on it, and its log records are no anonymous caller's.
  void MarcarDelServicio();
  bool DelServicio() const;

  // The terminal options, written at login from the database's terminal configuration. Returns
  // false when hotel charges are asked for but the hotel product is too old for them (they
  // stay off).
  bool EscribirOpciones(TConfigFile& config);
  bool UsarPin() const;
  bool LogActivo() const;
  std::string LogOperaciones() const;  // comma list of operation codes
  std::string LogObjetos() const;      // comma list of object codes
  bool CajaPrincipal() const;
  std::string Caja() const;
  struct Hotel {
    std::string ip, port, rutaBD;  // empty when hotel charges are off
  };
  Hotel DireccionHotel() const;
  // The configuration prefix of the chosen database, as the session holds it (decimal text).
  std::string ConfigBD() const;
  // The cash customer's code and the default table, as written at login; empty when none.
  std::string ClienteContado() const;
  std::string LocalizadorDefecto() const;
  // The options a device reads back after login, as (member of the reply, text the session
  // holds), in the order the device expects them.
  struct OpcionDispositivo {
    const char* miembro;
    std::string valor;
  };
  std::vector<OpcionDispositivo> OpcionesDispositivo() const;

  rest::Session* session() const { return s_; }

 private:
  std::string Get(const char* key) const;
  rest::Session* s_;
};
