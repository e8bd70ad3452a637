// What a terminal's settings need of the till's records in the working database: the row of the
// terminal profile it works under, and the printers its tickets and invoices go to. The settings
// hold only codes; the till's records implement this and are handed to them.
#pragma once

#include <optional>
#include <string>

namespace db {
class Database;
class Query;
}  // namespace db

// The profile code a terminal works under: its configured code, or the terminal identifier when
// that is blank (spaces and tabs), cut to the first 10 characters.
std::string CodigoPerfilTerminal(const std::string& codigo, const std::string& idTerminal);

class TRegistrosTerminal {
 public:
  // What the settings read of a printer.
  struct Impresora {
    std::string ImpSistema;  // the operating-system printer
    std::string FmtTicket, FmtTicketBorrador, FmtFactura;
    int CopiasTicket = 0;
  };

  virtual ~TRegistrosTerminal() = default;

  // Makes sure the terminal profile `codigo` has its row in `database`: when missing it is
  // inserted with the code as its description and committed in a transaction of its own. True
  // when it was created. db::Error reaches the caller.
  virtual bool CrearPerfilSiNoExiste(db::Database& database, const std::string& codigo) const = 0;
  // The printer of code `codigo`, read through `query`; nothing when there is none. db::Error
  // reaches the caller.
  virtual std::optional<Impresora> LeerImpresora(db::Query& query, const std::string& codigo) const = 0;
};
