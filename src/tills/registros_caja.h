// The till's records that a terminal's settings look up: the terminal profile's row and the
// ticket and invoice printers.
#pragma once

#include "foundation/registros_terminal.h"

class TRegistrosCaja : public TRegistrosTerminal {
 public:
  bool CrearPerfilSiNoExiste(db::Database& database, const std::string& codigo) const override;
  std::optional<Impresora> LeerImpresora(db::Query& query, const std::string& codigo) const override;
};
