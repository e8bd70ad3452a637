// A user profile of the till: the set of rights a waiter or user works with. Every waiter names
// one; the rights it grants per permission are kept in PERF_PERM.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/columnas.h"
#include "foundation/conjunto_base_class.h"
#include "tills/permiso.h"
#include "foundation/reciclado.h"

class TPerfil;

// The permissions a profile carries, each owned by the set.
class TConjuntoPermisos : public TConjuntoBaseClass, public Reciclado<TConjuntoPermisos> {
 public:
  explicit TConjuntoPermisos(TPerfil* perfil) : Perfil(perfil) {}
  ~TConjuntoPermisos() override;
  TConjuntoPermisos(const TConjuntoPermisos&) = delete;
  TConjuntoPermisos& operator=(const TConjuntoPermisos&) = delete;

  // Nothing is read: permissions enter the set only through Add.
  int Load(db::Query&) override { return 0; }
  // Frees every permission.
  void Clear() override { Items.clear(); }
  // Throws std::out_of_range past the end.
  TPermiso* GetItem(int index) override { return Items.at(index).get(); }
  int GetCount() const override { return static_cast<int>(Items.size()); }
  // Takes ownership of `permiso` and appends it.
  TPermiso* Add(std::unique_ptr<TPermiso> permiso);

  TPerfil* Perfil;
  std::vector<std::unique_ptr<TPermiso>> Items;
};

class TPerfil : public TObjetoTabla<TPerfil> {
 public:
  TPerfil();
  ~TPerfil() override;

  // Select loads the PERFIL row of the code (not its permissions); Delete removes the PERFIL
  // row, the rights stored for it in PERF_PERM stay.
  static const Columnas<TPerfil>& Definicion();
  // Errors of select and delete reach the caller.
  static constexpr unsigned kLanzan = Errores::Consulta | Errores::Borrado;

  // Also empties the permission set.
  void Clear() override;
  // Becomes what a new profile given a copy of `origen` with its load state (CopiarConEstado) is:
  // its permissions emptied and no browse dataset, the columns, flags and auxiliary values of
  // `origen`. For reusing a profile nobody else holds instead of making a new one.
  void CopiarComoNuevo(const TPerfil& origen);
  // Stores the PERFIL row, then the values of its permissions. Errors reach the caller.
  int Insert(db::Statement& statement) override;
  // Rewrites the PERFIL row and the values of its permissions. Errors reach the caller.
  int Update(db::Statement& statement) override;

  // The rights value this profile grants for the permission; 0 when none is stored or the
  // look-up fails for any reason, so a failure never grants a right. Never throws.
  int GetValorPermiso(db::Query& query, const std::string& permiso);
  // Writes the value of every permission of the set to PERF_PERM (one row per profile and
  // permission); a permission code PERMISO lacks is first added there with the code as its name.
  // The number of permissions written. Errors reach the caller.
  int GuardarPermisos(db::Statement& statement);
  void SetCodigo(const std::string& codigo) { Codigo = codigo; }

  std::string Codigo;
  std::string Nombre;
  std::unique_ptr<TConjuntoPermisos> Permisos;
};
