// One working database that a device may choose at login: a row of the system database's
// CONEXIONBD list, with where the database lives and the company logo shown for it.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/objeto_gestion.h"
#include "platform/picture.h"

class TConexionBD : public TObjetoGestion {
 public:
  TConexionBD();

  // Identity and address back to the values of a new connection; the order and the logo stay.
  void Clear() override;
  bool LoadFromDataSet(db::DataSet& data) override;
  // Store the row (Insert writes ORDEN, Update leaves it); rows affected. Database errors reach
  // the caller.
  int Insert(db::Statement& statement) override;
  int Update(db::Statement& statement) override;
  Variant GetKey() override { return Variant(Id); }
  void SetKey(const Variant& key) override { Id = key.ToInt(); }
  std::string GetDescripcion() override { return Descripcion; }

  // The database file path, without double quotes and with doubled backslashes made single.
  std::string GetPath() const { return LimpiarPath(path_); }
  void SetPath(const std::string& path) { path_ = LimpiarPath(path); }
  static std::string LimpiarPath(const std::string& path);
  // How the database is attached (NombreConexionBD), its address trimmed of blanks and tabs.
  std::string GetNombreConexion() const;

  int32_t Id = 0;
  std::string Descripcion;          // the name shown to the user
  std::string IP = "127.0.0.1";     // "0.0.0.0" or empty: a database on this machine
  int32_t Port = 3050;
  int32_t PrefijoCfg = 0;           // names the terminal ini file of this database
  Picture LogoEmpresa;              // empty when there is none
  int32_t Orden = 1;                // position in the list

 private:
  std::string path_;
};

// How a database is attached: the path alone for a database on this machine (`ip` "0.0.0.0" or
// empty), else "ip/port:path". `ip` is used as it stands: each caller trims it by its own rule.
std::string NombreConexionBD(const std::string& ip, int port, const std::string& path);
