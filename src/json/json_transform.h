// The mapper between the till's business objects and the JSON documents the handheld devices
// send and receive. Made for one call on that call's session container.
#pragma once

#include <string>

#include <rapidjson/document.h>

#include "platform/date_time.h"

class TMesavantSessionData;
class TArticulo;
class TTurno;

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

  TMesavantSessionData& sesion() const { return sesion_; }

 private:
  TMesavantSessionData& sesion_;
};

// Appends the member `key` with the text `value` (a second call with the same key appends a
// second member) and returns the object.
rapidjson::Value& JSONAddPair(rapidjson::Value& object, const std::string& key, const std::string& value,
                              rapidjson::Document::AllocatorType& allocator);

// A date-time as the shift document carries it: dd/mm/yyyy, with " hh:nn:ss" when it has a time.
std::string TextoFechaCorta(TDateTime fecha);
