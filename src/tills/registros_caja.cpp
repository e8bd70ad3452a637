/*
 * Answers a terminal's look-ups through short-lived record objects, so nothing is kept between
 * calls. Creating a profile commits in its own transaction, whereas reading a printer uses the
 * caller's query.
 */
#include "tills/registros_caja.h"

#include "tills/impresora.h"
#include "tills/perfil_terminal.h"

bool TRegistrosCaja::CrearPerfilSiNoExiste(db::Database& database, const std::string& codigo) const {
  TPerfilTerminal perfil;
  perfil.Codigo = codigo;
  return perfil.CrearSiNoExiste(database);
}

std::optional<TRegistrosTerminal::Impresora> TRegistrosCaja::LeerImpresora(db::Query& query,
                                                                           const std::string& codigo) const {
  TImpresora impresora;
  impresora.Codigo = codigo;
  if (impresora.Select(query) == 0) return std::nullopt;
  // Filled by position: the order must follow Impresora's fields.
  return Impresora{impresora.ImpSistema, impresora.FmtTicket, impresora.FmtTicketBorrador,
                   impresora.FmtFactura, impresora.CopiasTicket};
}
