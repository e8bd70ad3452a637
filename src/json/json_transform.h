// The mapper between the till's business objects and the JSON documents the handheld devices
// send and receive. Made for one call on that call's session container.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "platform/date_time.h"

class TCaja;
class TDocumentoVenta;
class TFacturaTPV;
class TLineaVenta;
class TMenuTPV;
class TMesavantSessionData;
class TArticulo;
class TTicket;
class TTurno;
namespace db {
class Query;
}
using TListaLineas = std::vector<std::unique_ptr<TLineaVenta>>;

class TJSONTransform {
 public:
  using Allocator = rapidjson::Document::AllocatorType;

  // Keeps the container; the container outlives the mapper. Never fails.
  explicit TJSONTransform(TMesavantSessionData& sesion);

  // Fills the shift from a shift document: "turno", "caja_" (numbers or texts holding one),
  // "vendedor_" and "fecha_apertura" (dd/mm/yyyy); the shift's FechaHora becomes now. Throws
  // std::runtime_error "Error JSONTransform::ToTurno <cause>"; fields set before the failure keep
  // their new values.
  void ToTurno(const rapidjson::Value& json, TTurno& turno);
  // The shift document of a shift: "caja_", "almacen_", "serie_", "turno", "vendedor_",
  // "fecha_apertura", in this order.
  rapidjson::Value FromTurno(const TTurno& turno, Allocator& allocator);

  // The article document as the catalogue reads send it: codes and names of its unit,
  // subfamily and family, its button (group, positions, colour as held, font size), VAT rates,
  // prices, tax, course order, picture, automatic extras, brand, and "alergenos" (the codes of
  // the allergens loaded into it, in that order). Throws std::runtime_error
  // "Error JSONTransform::FromArticulo <cause>".
  rapidjson::Value FromArticulo(const TArticulo& articulo, Allocator& allocator);

  // A date before 1999 (other than the empty date) is taken as now.
  static TDateTime CheckFecha(TDateTime fecha);

  // ---- the ticket document: a header object with one-letter keys and the entries in "D" ----
  // Look-ups run on the container's main query. Every failure is thrown again as
  // std::runtime_error with the cause's message; nothing half-built is returned.

  // The ticket's header object with its entries. Lines without a line number (-1) take their
  // position in "D" as their number; nothing else of the ticket changes.
  rapidjson::Value FromTicket(TTicket& ticket, Allocator& allocator);
  // The entries of `lineas` appended to the array `d`: each line followed by its set-menu dishes
  // (each followed by its extras) and the extras of its article; `ticket` and `caja` give the
  // number, till and series that each line object repeats. With `numerar`, lines without a line
  // number take their position as their number; without it the lines are left as they are.
  void FromLineas(TListaLineas& lineas, int ticket, const TCaja& caja, rapidjson::Value& d,
                  Allocator& allocator, bool numerar = true);
  // The till invoice as the devices consult it: the ticket document's header without what only a
  // ticket has (its own opening, bill and parking flags, parked and final numbers, courses called,
  // kitchen state, hotel room), the invoice's kitchen-order number, reference, GUID and bill time,
  // and its lines written as a ticket's. Nothing of the invoice changes: lines without a line
  // number are written without one.
  rapidjson::Value FromFacturaTPV(TFacturaTPV& factura, Allocator& allocator);
  // One line object without the keys the ticket writer adds; {"num_linea":"-1"} for no line.
  rapidjson::Value FromLineaVenta(const TLineaVenta* linea, Allocator& allocator);

  // Fills `ticket` from a header object and appends the lines of its "D". The document's shape
  // (an object, "D" an array of objects of bounded size, every header conversion) is checked
  // before anything is set, and the lines are appended only once all of them were read, so a
  // refused document leaves the ticket as it was; only a database failure while reloading the
  // seller, table or customer can leave the header half set. Prices and amounts are taken as
  // sent: recomputing them is the ticket engine's work.
  void ToTicket(const rapidjson::Value& json, TTicket& ticket);
  // The entries of "D" read into lines appended to `lineas`, each with `documento` as its
  // document. Nothing is appended when reading fails.
  void ToLineas(const rapidjson::Value& d, TListaLineas& lineas, TDocumentoVenta* documento);
  // Fills one line from the keys of a line object; "a" is required.
  void ToLineaVenta(const rapidjson::Value& json, TLineaVenta& linea);

  // A set-menu line as a device sends it when a waiter orders a menu (the head, then a run of
  // dishes and dish extras marked "K") into `menu`, checked against the menu as stored now: a
  // dish no longer on it is left out, named in `aviso` (sentences separated by an empty line)
  // and logged; the others take their supplement and units from the stored menu. `impreso`
  // takes the head's "u" when sent. Throws std::runtime_error on a malformed item.
  void ToLineasMenu(const rapidjson::Value& lineas, TMenuTPV& menu, std::string& aviso, bool& impreso);

  // The most entries "D" or a set-menu array may hold.
  static constexpr rapidjson::SizeType kMaxEntradas = 10000;

  TMesavantSessionData& sesion() const { return sesion_; }

 private:
  db::Query& Consulta();

  TMesavantSessionData& sesion_;
};

// Appends the member `key` with the text `value` (a second call with the same key appends a
// second member) and returns the object.
rapidjson::Value& JSONAddPair(rapidjson::Value& object, const std::string& key, const std::string& value,
                              rapidjson::Document::AllocatorType& allocator);

// A date-time as the shift document carries it: dd/mm/yyyy, with " hh:nn:ss" when it has a time.
std::string TextoFechaCorta(TDateTime fecha);
