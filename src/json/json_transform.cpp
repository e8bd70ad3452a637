/*
 * Converts a till shift between its JSON object and TTurno, and holds date and member helpers that
 * other JSON code can call. Reading is strict: each field goes through Miembro, which throws when
 * it is missing, and ToTurno rewraps any failure with its own prefix. Writing goes through
 * JSONAddPair for texts, which are copied into the allocator's memory.
 */
#include "json/json_transform.h"

#include <stdexcept>

#include "platform/variant.h"
#include "json/json_miembro.h"
#include "tills/caja.h"
#include "tills/turno.h"

namespace {

const rapidjson::Value& Miembro(const rapidjson::Value& json, const char* name) {
  if (!json.IsObject()) throw std::runtime_error("El turno no es un objeto JSON");
  auto it = json.FindMember(name);
  if (it == json.MemberEnd()) throw std::runtime_error(std::string("Falta el campo ") + name);
  return it->value;
}

std::string Texto(const rapidjson::Value& json, const char* name) {
  // Called only for its checks: it throws for a missing field, where MemberText would give an
  // empty text.
  Miembro(json, name);
  // The leading :: is needed because the parameter `json` hides the namespace of that name.
  return ::json::MemberText(json, name);
}

// Exactly the digits with an optional "-": no blanks, no "+".
int Entero(const rapidjson::Value& json, const char* name) { return ::json::Integer(Texto(json, name)); }

}  // namespace

TJSONTransform::TJSONTransform(TMesavantSessionData& sesion) : sesion_(sesion) {}

void TJSONTransform::ToTurno(const rapidjson::Value& json, TTurno& turno) {
  // Fields are set one by one, so a failure midway leaves the earlier ones changed: a bad
  // "vendedor_" comes after the shift and till numbers are already set.
  try {
    turno.SetTurno(Entero(json, "turno"));
    turno.Caja->SetCaja(Entero(json, "caja_"));
    turno.VendedorApertura.SetVendedor(Texto(json, "vendedor_"));
    turno.SetFechaApertura(::json::DateTime(Texto(json, "fecha_apertura")));
    turno.SetFechaHora(TDateTime::Now());
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("Error JSONTransform::ToTurno ") + e.what());
  }
}

rapidjson::Value TJSONTransform::FromTurno(const TTurno& turno, Allocator& a) {
  // The texts live in the memory of `a`, so the allocator must outlive the returned value.
  rapidjson::Value o(rapidjson::kObjectType);
  o.AddMember("caja_", turno.Caja->CAJA_, a);
  JSONAddPair(o, "almacen_", turno.Caja->Almacen.GetCodigo(), a);
  o.AddMember("serie_", turno.Caja->Serie.GetSerie(), a);
  o.AddMember("turno", turno.TURNO, a);
  JSONAddPair(o, "vendedor_", turno.VendedorApertura.GetVendedor(), a);
  JSONAddPair(o, "fecha_apertura", TextoFechaCorta(turno.FECHA_APERTURA), a);
  return o;
}

TDateTime TJSONTransform::CheckFecha(TDateTime fecha) {
  // A value whose whole-day part is zero, such as 0.5, is kept as it is; any other date before
  // 1999 becomes the current time.
  if (static_cast<long long>(fecha.value) != 0 && fecha.Decode().year < 1999) return TDateTime::Now();
  return fecha;
}

rapidjson::Value& JSONAddPair(rapidjson::Value& object, const std::string& key, const std::string& value,
                              rapidjson::Document::AllocatorType& a) {
  // No look-up for an existing key is made: adding the same key twice gives two members, and
  // FindMember returns the first.
  object.AddMember(rapidjson::Value(key.c_str(), static_cast<rapidjson::SizeType>(key.size()), a),
                   rapidjson::Value(value.c_str(), static_cast<rapidjson::SizeType>(value.size()), a), a);
  return object;
}

std::string TextoFechaCorta(TDateTime fecha) {
  // A time of exactly midnight equals its own date part, so it is written as a date alone.
  return fecha.DatePart() == fecha ? fecha.FormatDate() : fecha.FormatDateTime();
}
