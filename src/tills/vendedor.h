// A waiter (seller) of the till: one VENDEDOR row with its default series and warehouse and its
// attached files. A waiter is also a user: it logs in and works under a profile.
#pragma once

#include <memory>
#include <string>

#include "foundation/columnas.h"
#include "foundation/diferido.h"
#include "tills/usuario.h"

class TDepartamento;
class TMagnitud;
class TPais;
class TProvincia;
class TTablaComision;

class TVendedor : public TUsuario {
 public:
  TVendedor();
  ~TVendedor() override;

  // The whole row; the class binds the province and country texts, the profile and the two
  // dates by hand (their values come from other objects or follow rules of their own).
  static const Columnas<TVendedor>& Definicion();

  // Every field back to its start (joining date: now), credentials and waiter code emptied; the
  // actions-notice switch is kept. A new waiter.
  void Clear() override;
  // The whole row: the columns of the row's first part are required, the later additions
  // (badge, calendar, notices, dates, account, delivery) are read when the row has them.
  bool LoadFromDataSet(db::DataSet& data) override;
  // Stores the VENDEDOR row, the default values and the attached files. Errors reach the caller.
  int Insert(db::Statement& statement) override;
  // Loads the waiter of the code with its units, default values and attached files; the record
  // count (0 leaves the object as it was). Errors reach the caller.
  int Select(db::Query& query) override;
  // Deletes the VENDEDOR row; its default values and attached files stay. Errors reach the caller.
  int Delete(db::Statement& statement) override;
  // Rewrites the VENDEDOR row, the default values and the attached files. A waiter without a
  // profile is refused with "Debe seleccionar un perfil" before anything is written.
  int Update(db::Statement& statement) override;
  Variant GetKey() override { return Variant(vendedor_); }
  void SetKey(const Variant& key) override { vendedor_ = key.ToString(); }
  std::string GetDescripcion() override { return Nombre; }
  std::string GetImagen() override { return Imagen; }

  // Copies the whole waiter (sharing the profile, see AssignUsuario); not the attached files.
  TVendedor& Assign(const TVendedor& origen);
  // Becomes what a load of the waiter `origen` is, part for part: its columns, credentials,
  // default values, rights bits, flags and attached files, a profile of its own equal to the
  // origin's, and the province (with its country), country, commission table, department and
  // units copied whole with their flags. For handing a waiter read once to many sale lines, each
  // as if it had read it.
  TVendedor& CopiarCargado(const TVendedor& origen);
  // A copy of the loaded waiter `origen` as CopiarCargado makes it, every part built, for handing
  // to many waiters through the CopiarCargado below. Nobody changes it afterwards.
  static std::shared_ptr<const TVendedor> Compartido(const TVendedor& origen);
  // What CopiarCargado(*origen) makes, the parts this waiter still has to build (a new waiter's)
  // left so: each is built as its copy of `origen`'s when first reached, which gives what
  // CopiarCargado gives now (`origen` is kept until then). `origen` comes from Compartido.
  TVendedor& CopiarCargado(const std::shared_ptr<const TVendedor>& origen);
  // Stores the default series and warehouse (one VEND_DEFVAL row per waiter); rows affected.
  int GuardarDefValues(db::Statement& statement);

  void SetNombre(const std::string& v) { Nombre = v; }
  void SetComision(double v) { Comision = v; }
  void SetImagen(const std::string& v) { Imagen = v; }
  void SetCosteMO(double v) { CosteMO = v; }
  void SetCosteMO2(double v) { CosteMO2 = v; }
  void SetTarifaMO1(double v) { TarifaMO1 = v; }
  void SetTarifaMO2(double v) { TarifaMO2 = v; }

  std::string Nombre;
  double Comision = 0;
  std::string Imagen;
  double CosteMO = 0;
  std::string Categoria;
  std::string Nif;
  std::string NombreCompleto;
  std::string Direccion;
  std::string Poblacion;
  std::string ProvinciaTexto;  // PROVINCIA as read; writes take the embedded province's name
  std::string CPostal;
  std::string PaisTexto;  // PAIS as read; writes take the embedded country's name
  std::string TlfFijo;
  std::string TlfMovil;
  std::string Email;
  std::string Puesto;
  double CosteMO2 = 0;
  double TarifaMO1 = 0;
  double TarifaMO2 = 0;
  Diferido<TProvincia> Provincia;
  Diferido<TPais> Pais;
  std::string GoogleCalendarId;
  bool AvisoAcciones = false;
  int AvisoAntelacionMin = 0;
  std::string EmailCC;
  TDateTime FechaAlta;
  TDateTime FechaBaja;  // 0: has not left
  std::string CtaContable;
  bool Repartidor = false;
  Diferido<TTablaComision> TablaComision;  // only its number is used by the waiter
  Diferido<TDepartamento> Departamento;
  Diferido<TMagnitud> Magnitud;
  Diferido<TMagnitud> Magnitud2;

 private:
  // What CopiarCargado copies besides the province, country, commission table, department and
  // units: the state, credentials, rights, a profile of its own and the columns.
  void CopiarSalvoPartes(const TVendedor& origen);
  void Enlazar(db::Statement& statement) const;
  // Runs the row's INSERT or UPDATE `sql`, then stores the default values; rows affected by the
  // row's statement.
  int GuardarFila(db::Statement& statement, const std::string& sql);
};
