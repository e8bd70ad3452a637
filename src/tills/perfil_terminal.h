// A terminal profile: a code under which several till terminals share one set of screen
// settings (button pads, layout).
#pragma once

#include <string>

#include "foundation/columnas.h"

namespace db {
class Database;
}

class TPerfilTerminal : public TObjetoTabla<TPerfilTerminal> {
 public:
  TPerfilTerminal();

  static const Columnas<TPerfilTerminal>& Definicion();
  // Errors of select and delete reach the caller (insert and update always let them through).
  static constexpr unsigned kLanzan = Errores::Consulta | Errores::Borrado;

  // Makes sure the row of Codigo exists in `database`: when missing it is inserted with the code
  // as its description and committed in a transaction of its own. True when it was created.
  // Database errors reach the caller.
  bool CrearSiNoExiste(db::Database& database);

  std::string Codigo;       // PERFIL_, up to 10 characters
  std::string Descripcion;  // DESCPERFIL
};
