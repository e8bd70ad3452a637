/*
 * Maps a terminal profile to its PERFIL_TERM row and creates that row on demand. Creation looks
 * for the code first, inserts it when absent, and takes a duplicate key to mean that another
 * terminal got there first.
 */
#include "tills/perfil_terminal.h"

#include "platform/db/database.h"
#include "platform/db/error.h"
#include "platform/db/query.h"

const Columnas<TPerfilTerminal>& TPerfilTerminal::Definicion() {
  static const Columnas<TPerfilTerminal> c = Columnas<TPerfilTerminal>()
                                                 .Texto("PERFIL_", &TPerfilTerminal::Codigo).Clave()
                                                 .Texto("DESCPERFIL", &TPerfilTerminal::Descripcion).Descripcion();
  return c;
}

TPerfilTerminal::TPerfilTerminal() {
  Tabla = "PERFIL_TERM";
  CamposClave = "PERFIL_";
  LongitudCodigo = 10;
  NombreEntidad = "Perfil Terminal";
  CodigoEntidad = "PERTER";
  Inicializar();
}

bool TPerfilTerminal::CrearSiNoExiste(db::Database& database) {
  // Waits on a row another terminal is inserting at the same moment, then finds it there.
  db::Transaction::Options options;
  options.wait = true;
  db::Transaction tr(database, options);
  db::Query query(tr);
  db::Statement statement(tr);
  if (Exists(query)) return false;
  Descripcion = Codigo;
  tr.EnsureStarted();
  try {
    Insert(statement);
  } catch (const db::Error& e) {
    // Two terminals can both find the code missing: the one whose insert meets the other's
    // committed row ends here and returns false, with Descripcion already set to the code.
    if (!e.IsDuplicateKey()) throw;
    tr.Rollback();
    return false;
  }
  tr.Commit();
  return true;
}
