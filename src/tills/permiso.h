// One right of the till (deleting lines, working on printed bills, configuration ...) and the
// value a profile grants for it: a set of the bits 8, 4, 2 and 1, 15 being every right.
#pragma once

#include <string>

#include "foundation/columnas.h"

class TPermiso : public TObjetoTabla<TPermiso> {
 public:
  TPermiso();
  ~TPermiso() override;

  // A profile's permission rows carry the columns aliased "PERM_PERMISO_", "PERM_NOMBRE",
  // "PERM_DESCRIPCION", and "PERM_CATEGORIA", "PERM_VALORACTIVO", "PERM_VALOR", read in
  // preference. The permission's own row has no category, active value or granted value: those
  // come only with a profile's rows, so a permission read by its code keeps the ones it had.
  static const Columnas<TPermiso>& Definicion();
  // Errors of select reach the caller (insert always lets them through).
  static constexpr unsigned kLanzan = Errores::Consulta;

  // A permission keeps its fields: it is only ever filled by loading or by its owner.
  void Clear() override {}
  int Delete(db::Statement&) override { return 0; }
  int Update(db::Statement&) override { return 0; }

  std::string Codigo;
  std::string Nombre;
  std::string Descripcion;
  int Valor = 0;
  std::string Categoria;
  int ValorActivo = 0;
};

// A right the server checks itself: the permission code and the bit of the profile's value for
// it that grants the right.
struct TDerecho {
  const char* permiso;
  int bit;
};

namespace derechos {
// Adding or collecting lines of negative quantity (taking back what was served).
inline constexpr TDerecho kLineasNegativas{"LIN_NEGAT", 1};
// Deleting and overriding tickets: cancelling another waiter's table, moving it, merging it into
// another one or another one into it, parking a device's copy over it (unless the device took it
// and holds it); adding lines to a ticket whose bill was printed; and taking over or deleting a
// parked ticket of another till, series and table that carries the same GUID.
inline constexpr TDerecho kBorrarTickets{"TICK_BORRA", 2};
// Changing the lines of parked tickets.
inline constexpr TDerecho kLineasAparcadas{"LIN_APARC", 2};
}  // namespace derechos
