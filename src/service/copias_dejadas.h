// The print copies (a TICKET_TEMP header with its LINEAVENTA_TEMP lines and their property
// values) that could not be removed when their print ended: another transaction held one of their
// rows ("update conflicts with concurrent update"), as a service killed while it printed leaves
// its transactions to the engine, which ends them some seconds after the next start. Each is
// removed once the conflict has passed, by the next print on the same working database.
//
// Doors, every removal of a print copy:
// - the end of a print: TCartovaMethods::QuitarCopia (the kitchen order, the course call, the
//   table change, and the bill's and the consolidation's copies through EliminarTicketTemp): a
//   copy it cannot remove is noted here, and once its own is removed it removes those noted of its
//   database (TCartovaMethods::QuitarCopiasDejadas);
// - the start: TMesavantServerData::BorrarCopiasDeImpresion removes every copy a stopped service
//   left; when a held row stops it, it notes every copy there is, none of them a running print's.
// The list lives with the service's data module; a restart's sweep finds again whatever it held.
#pragma once

#include <compare>
#include <cstddef>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class TCopiasDejadas {
 public:
  // More than this many copies left means the database refuses every removal: the first in
  // order go from the list (the next start's sweep finds them).
  static constexpr size_t kMaximo = 1000;

  struct Copia {
    std::string bd;  // the working database's connection name
    int numero = 0;
    int caja = 0;
    int serie = 0;
    auto operator<=>(const Copia&) const = default;
  };

  // The running data module's list (TMesavantServerData::CopiasDejadas).
  static TCopiasDejadas& Servicio();

  void Anotar(const Copia& copia);
  // Those noted of working database `bd`, in order.
  std::vector<Copia> De(const std::string& bd) const;
  void Quitada(const Copia& copia);
  size_t Cuantas() const;

 private:
  mutable std::mutex mutex_;
  std::set<Copia> copias_;
};
