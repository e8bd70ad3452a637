// What the print operations of the ticket engine share: the printing flag's hold, the walk over
// a print query's rows printer by printer, and the texts every print operation reports with.
#pragma once

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "service/service_log.h"

class TMesavantServerData;
class TMesavantSessionData;
namespace db {
class Transaction;
}
namespace report {
struct PrintJob;
struct RowSet;
}  // namespace report

namespace impresion {

// The error text of a failure that carries no message.
extern const char* const kCompruebeFormato;
// Level of the record that says a job went to its printer.
constexpr LogLevel kLogTrabajoEnviado = static_cast<LogLevel>(3);

// A seller code that the ticket carries but the database does not know: the print copy cannot
// name it.
class EVendedorDesconocido : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Rolls the transaction back when it is active; a failure to do so is left to the session
// container, which rolls back what is still open when the call ends.
void Deshacer(db::Transaction& transaction) noexcept;

// The data module of the running service. Throws std::logic_error when there is none.
TMesavantServerData& Modulo();

// A failure's text for the log: its message and, for a printer that refused the job, what its
// queue (or the spool folder) answered.
std::string Detalle(const std::exception& e);

// The kitchen-family print's hold on the process-wide printing flag: when another such print
// holds it, logs "Impresión retardada." and waits about a second (once, whatever the other one
// does meanwhile); then sets the flag. The flag is cleared when the hold ends.
class Retardo {
 public:
  // The wait keeps no database place of `sesion` when the call can give it back meanwhile.
  Retardo(TMesavantServerData& datos, TMesavantSessionData& sesion);
  ~Retardo();
  Retardo(const Retardo&) = delete;
  Retardo& operator=(const Retardo&) = delete;

 private:
  TMesavantServerData& datos_;
};

// Walks the rows of a print query once per system printer name, in the order of each name's
// first row: `suyas` receives the rows of that name (in query order) and `imprimir` is called
// with the code of its first row (whose report file and copies the job takes) and the name. Two
// printer codes on one queue thus print one slip. Names that differ only in letter case are one
// queue: their rows print together. Rows with an empty system name are never printed. Stops when
// `imprimir` returns false.
void PorImpresora(const report::RowSet& filas, report::RowSet& suyas,
                  const std::function<bool(const std::string& codigo, const std::string& nombre)>& imprimir);

// The job of one kitchen-family printer: its rows bound as "lineas".
report::PrintJob TrabajoCocina(const std::string& formato, const std::string& impresora, int copias,
                               const report::RowSet& filas);

// Whether an error text names a failure of the report engine itself, after which the remaining
// printers of a kitchen order are not tried (the letters' case does not matter).
bool ErrorDelMotor(std::string_view error);

}  // namespace impresion
