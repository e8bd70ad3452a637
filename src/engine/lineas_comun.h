// What the engine's add-line operations share: the line being added while it sits in the
// ticket, the extras a device chose, and the texts of the refusals.
#pragma once

#include <string>

#include <rapidjson/document.h>

#include "engine/cartova_methods.h"

class TArticulo;
class TDesglose;
namespace db {
class Query;
}

// Refusals of a quantity over the limit; the limit follows the text.
inline constexpr const char* kMaximoArticulo =
    "Ha superado la cantidad máxima permitida por l&iacute;nea!\r\rLa cantidad maxima establecida es ";
inline constexpr const char* kMaximoLinea =
    "Ha superado la cantidad maxima permitida por linea!\r\rLa cantidad maxima establecida es ";
inline constexpr const char* kTurnoCerrado = "El turno no esta abierto!";
inline constexpr const char* kSinLocalizador = "Seleccione un Localizador!";

struct TCartovaMethods::LineaEnCurso {
  explicit LineaEnCurso(TTicket& t) : ticket(t) {}

  // Appends a new line of `cantidad` linked to the ticket: now as its time, not an invitation,
  // made by the device `idTerminal` and sold by the ticket's seller; left out of the bill when
  // the bill was printed already. Its index becomes `indice`; `primera` tells whether the ticket
  // had no line before it.
  TLineaVenta& Anadir(const std::string& idTerminal, double cantidad);
  // Takes the appended line out of the ticket and frees it; nothing when there is none.
  void Quitar();

  TTicket& ticket;
  TLineaVenta* linea = nullptr;
  int indice = 0;
  bool primera = false;
};

// Appends to `articulo` the extras of the device's array (objects with "a" article code, "c"
// comment or display name, "T" price increment, "U" quantity factor, "J" extras group). An extra
// whose article cannot be loaded is kept with its code; an element that is no object or whose
// "T" or "U" is no number ends the reading there, keeping the extras before it.
void LeerExtras(TArticulo& articulo, const rapidjson::Value* extras, db::Query& query);

// The article's name without trailing blanks and control characters.
std::string NombreLimpio(const TArticulo& articulo);

bool TienePropiedades(const TArticulo& articulo);
// The breakdown chosen for the article; null when none is.
TDesglose* DesgloseElegido(const TArticulo& articulo);
// Whether a line may take the quantity of a new plain line of `articulo` (code `codigo`): it is
// no set menu, neither line has extras, it sells the same code and it neither cancels nor is given
// away; with properties, both lines chose the same breakdown (lines without one stand apart).
bool AcumulaLineaSencilla(const TLineaVenta& otra, const TArticulo& articulo, const std::string& codigo);
