/*
 * Turns fields into members of a JSON object and back, and builds extras and finds stored dishes
 * from what was read. Numbers, flags and the Si forms are read through a pointer to the member's
 * value, null when it is absent, so a plain object and an indexed Miembros share the same private
 * converters. The Si forms go through Poner, which does nothing on a null pointer, while the Leer
 * forms convert absence as well. The last functions work on catalogue objects: they fill an extra,
 * append it to its article and match a dish by code and variant.
 */
#include "json/json_ticket_valores.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "catalogue/articulo.h"
#include "catalogue/conjunto_desgloses.h"
#include "catalogue/desglose.h"
#include "catalogue/extra_articulo.h"
#include "catalogue/grupo.h"
#include "catalogue/valor_propiedad.h"
#include "json/json_miembro.h"
#include "json/json_transform.h"
#include "platform/text.h"

namespace json::ticket {

void Entero(rapidjson::Value& o, const char* key, int value, Allocator& a) {
  o.AddMember(rapidjson::StringRef(key), value, a);
}

void Decimal(rapidjson::Value& o, const char* key, double value, Allocator& a) {
  o.AddMember(rapidjson::StringRef(key), value, a);
}

void Texto(rapidjson::Value& o, const char* key, const std::string& value, Allocator& a) {
  // The bytes are copied into the allocator's memory by their size, so `value` may be a temporary
  // and a zero byte inside it does not cut the text.
  o.AddMember(rapidjson::StringRef(key),
              rapidjson::Value(value.c_str(), static_cast<rapidjson::SizeType>(value.size()), a), a);
}

void Fecha(rapidjson::Value& o, const char* key, TDateTime value, Allocator& a) {
  Texto(o, key, value.FormatDateTime(), a);
}

void Marca(rapidjson::Value& o, const char* key, bool value, Allocator& a) {
  // A clear flag leaves no member behind, so reading it back with Si keeps the field's earlier
  // value and does not set it to false.
  if (value) o.AddMember(rapidjson::StringRef(key), rapidjson::StringRef("S"), a);
}

void Quitar(rapidjson::Value& o, const char* key) {
  auto it = o.FindMember(key);
  // EraseMember shifts the later members down; RemoveMember would move the last one into the gap
  // and change the order.
  if (it != o.MemberEnd()) o.EraseMember(it);
}

namespace {

// A member's text: "" when it is absent.
std::string Texto(const rapidjson::Value* v) { return v ? rest::ValueText(*v) : std::string(); }
// CheckFecha swaps a date before 1999 for the current time, so the result can differ from the text
// that was sent.
TDateTime Fecha(const std::string& texto) { return TJSONTransform::CheckFecha(json::DateTime(texto)); }

// Each takes the member's text once, found once: what Tiene and then the reader would give.
void Poner(const rapidjson::Value* v, std::string& field) {
  if (v) field = rest::ValueText(*v);
}
// A JSON integer within int's range reads as itself, which is what its text reads as.
int Entero(const rapidjson::Value* v) {
  // Anything else, an absent member included, goes through its text, so Integer alone decides what
  // is accepted or refused.
  if (v && v->IsInt()) return v->GetInt();
  return Integer(Texto(v));
}
// A JSON decimal's text is its fifteen significant digits (FormatNumber); the same digits are
// written and read back here without building the text, and anything that would not read back
// (an overflow of the rounded digits, a value that is not finite) takes the text's own way, with
// its refusal.
double Decimal(const rapidjson::Value* v) {
  // An int has at most ten digits, so rounding to fifteen could not change it.
  if (v && v->IsInt()) return v->GetInt();
  if (v && v->IsDouble()) {
    const double d = v->GetDouble();
    // Negative zero compares equal to 0 too, so its sign is dropped here.
    if (d == 0) return 0;  // written "0"
    if (std::isfinite(d)) {
      char digitos[40];
      // Rounding happens here: 0.1 + 0.2, held as 0.30000000000000004, is written as 0.3 and read
      // back as exactly the double 0.3.
      const auto escrito = std::to_chars(digitos, digitos + sizeof digitos, d, std::chars_format::general, 15);
      double leido = 0;
      if (escrito.ec == std::errc()) {
        const auto r = std::from_chars(digitos, escrito.ptr, leido, std::chars_format::general);
        // The largest double shows why the read can fail: its digits round up to
        // 1.79769313486232e+308, which is out of range, so the value falls through to the text
        // below.
        if (r.ec == std::errc() && r.ptr == escrito.ptr && std::isfinite(leido)) return leido;
      }
    }
  }
  return json::Decimal(Texto(v));
}
// "S" and nothing else: what a member's text must be to mark (a number's or truth value's text
// never is).
bool Marca(const rapidjson::Value* v) {
  // The length test comes before the first character is looked at, so "" and "SS" are both false,
  // as is a null pointer.
  return v && v->IsString() && v->GetStringLength() == 1 && v->GetString()[0] == 'S';
}

void Poner(const rapidjson::Value* v, int& field) {
  if (v) field = Entero(v);
}
void Poner(const rapidjson::Value* v, double& field) {
  if (v) field = Decimal(v);
}
void Poner(const rapidjson::Value* v, bool& field) {
  if (v) field = Marca(v);
}
void Poner(const rapidjson::Value* v, TDateTime& field) {
  if (v) field = Fecha(rest::ValueText(*v));
}

}  // namespace

bool Tiene(const rapidjson::Value& o, const char* key) { return HasMember(o, key); }
std::string Leer(const rapidjson::Value& o, const char* key) { return MemberText(o, key); }
int LeerEntero(const rapidjson::Value& o, const char* key) { return Entero(rest::FindMemberValue(o, key)); }
double LeerDecimal(const rapidjson::Value& o, const char* key) { return Decimal(rest::FindMemberValue(o, key)); }
TDateTime LeerFecha(const rapidjson::Value& o, const char* key) { return Fecha(MemberText(o, key)); }
bool LeerMarca(const rapidjson::Value& o, const char* key) { return Marca(rest::FindMemberValue(o, key)); }

void Si(const rapidjson::Value& o, const char* key, std::string& field) { Poner(rest::FindMemberValue(o, key), field); }
void Si(const rapidjson::Value& o, const char* key, int& field) { Poner(rest::FindMemberValue(o, key), field); }
void Si(const rapidjson::Value& o, const char* key, double& field) { Poner(rest::FindMemberValue(o, key), field); }
void Si(const rapidjson::Value& o, const char* key, bool& field) { Poner(rest::FindMemberValue(o, key), field); }
void Si(const rapidjson::Value& o, const char* key, TDateTime& field) { Poner(rest::FindMemberValue(o, key), field); }

// FNV-1a over the name's bytes.
unsigned Miembros::Hash(const char* s, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(s[i])) * 16777619u;
  return h;
}

Miembros::Miembros(const rapidjson::Value& o) : o_(o) {
  // A larger object (no entry of a device's document is one) is looked up member by member.
  if (!o.IsObject() || o.MemberCount() > kIndexados) return;
  // Stays false for an object with more than kIndexados members, and Buscar then searches the
  // object itself.
  indexado_ = true;
  for (auto it = o.MemberBegin(); it != o.MemberEnd(); ++it) {
    const char* nombre = it->name.GetString();
    const size_t largo = it->name.GetStringLength();
    // Open addressing: the hash picks a slot and a taken one sends the search to the next, with
    // the mask wrapping 127 round to 0. At most 64 members go into 128 slots, so an empty slot is
    // always met and the loop ends.
    for (unsigned i = Hash(nombre, largo) & (kHuecos - 1);; i = (i + 1) & (kHuecos - 1)) {
      const rapidjson::Value::Member* hueco = huecos_[i];
      if (!hueco) {
        // The slot points into the object's own member storage, so adding or removing members of
        // the object while this index is in use would leave it stale.
        huecos_[i] = &*it;
        break;
      }
      // A repeated name stays with its first member.
      if (hueco->name.GetStringLength() == largo && std::memcmp(hueco->name.GetString(), nombre, largo) == 0) break;
    }
  }
}

const rapidjson::Value* Miembros::Buscar(const char* key) const {
  if (!indexado_) return rest::FindMemberValue(o_, key);
  const size_t largo = std::strlen(key);
  // Walks the same slots in the same order as the constructor. Since slots are never emptied, the
  // first empty one proves that the name is absent.
  for (unsigned i = Hash(key, largo) & (kHuecos - 1);; i = (i + 1) & (kHuecos - 1)) {
    const rapidjson::Value::Member* hueco = huecos_[i];
    if (!hueco) return nullptr;
    if (hueco->name.GetStringLength() == largo && std::memcmp(hueco->name.GetString(), key, largo) == 0)
      return &hueco->value;
  }
}

bool Tiene(const Miembros& m, const char* key) { return m.Buscar(key) != nullptr; }
std::string Leer(const Miembros& m, const char* key) { return Texto(m.Buscar(key)); }
int LeerEntero(const Miembros& m, const char* key) { return Entero(m.Buscar(key)); }
double LeerDecimal(const Miembros& m, const char* key) { return Decimal(m.Buscar(key)); }
TDateTime LeerFecha(const Miembros& m, const char* key) { return Fecha(Texto(m.Buscar(key))); }
bool LeerMarca(const Miembros& m, const char* key) { return Marca(m.Buscar(key)); }
void Si(const Miembros& m, const char* key, std::string& field) { Poner(m.Buscar(key), field); }
void Si(const Miembros& m, const char* key, int& field) { Poner(m.Buscar(key), field); }
void Si(const Miembros& m, const char* key, double& field) { Poner(m.Buscar(key), field); }
void Si(const Miembros& m, const char* key, bool& field) { Poner(m.Buscar(key), field); }
void Si(const Miembros& m, const char* key, TDateTime& field) { Poner(m.Buscar(key), field); }

void ContenidoExtra(const rapidjson::Value& e, TExtraArticulo& extra, db::Query& q) {
  const std::string codigo = Leer(e, "a"), descripcion = Leer(e, "c");
  if (codigo.empty()) {
    extra.Comentario = std::make_unique<TComentario>();
    extra.Comentario->SetTexto(descripcion);
    return;
  }
  // The article is attached to the extra before it is loaded, so if Select throws, the extra still
  // holds an article with its code set. ToLineasMenu's helper relies on this when it keeps such an
  // extra.
  extra.Articulo = std::make_unique<TArticuloPropio>();
  TArticulo& a = **extra.Articulo;
  a.SetCodigo(codigo);
  a.Select(q);
  // Done after the load, so the name that was sent is the one that stays.
  if (!descripcion.empty()) a.SetNombre(descripcion);
}

TExtraArticulo& AnadirExtra(TArticulo& articulo, std::unique_ptr<TExtraArticulo> extra) {
  // Numbering starts at 1 and is taken before the push: with two extras already there, the new one
  // gets 3.
  extra->SetOrden(static_cast<int>(articulo.Extras.size()) + 1);
  articulo.Extras.push_back(std::move(extra));
  return *articulo.Extras.back();
}

const TValorPropiedad* PrimerValor(const TDesglose& desglose) {
  return desglose.Valores.empty() ? nullptr : desglose.Valores.front().get();
}

bool ValorCoincide(const TValorPropiedad& valor, const std::string& h, const std::string& g) {
  // Only the stored side is trimmed: a stored " Grande " matches a sent "Grande", but a sent
  // "Grande " matches nothing.
  return text::Trim(valor.VALOR, text::Blanks::Control) == h &&
         text::Trim(valor.DESCRIPCION, text::Blanks::Control) == g;
}

const TArticulo* PlatoGuardado(const TGrupo& curso, const std::string& codigo, const std::string& h,
                               const std::string& g, TArticulo& plato) {
  // True until the first stored dish of this code has been examined; later ones without a variant
  // value are skipped and do not throw.
  bool primero = true;
  for (const auto& propio : curso.Articulos) {
    const TArticulo& guardado = **propio;
    if (guardado.articulo_ != codigo) continue;
    // Without a variant the code alone decides, and `plato` is left untouched.
    if (h.empty()) return &guardado;
    const TDesglose* elegido = guardado.Desgloses ? guardado.Desgloses->GetSeleccionado() : nullptr;
    const TValorPropiedad* valor = elegido ? PrimerValor(*elegido) : nullptr;
    if (!valor && primero)
      throw std::runtime_error("El plato " + codigo + " del menú no tiene una variante elegida");
    primero = false;
    if (!valor || !ValorCoincide(*valor, h, g)) continue;
    TDesglose* igual = nullptr;
    for (const auto& d : plato.Desgloses->Lista) {
      // Every variant is cleared, even after a match, so that just one can end up selected. When
      // nothing matches, `plato` is left with none selected; ToLineasMenu drops the dish in that
      // case.
      d->Seleccionado = false;
      const TValorPropiedad* v = PrimerValor(*d);
      if (!igual && v && ValorCoincide(*v, h, g)) igual = d.get();
    }
    // The stored dish fits but the loaded one lacks the variant, so the search goes on to the next
    // stored dish of the same code.
    if (!igual) continue;
    igual->Seleccionado = true;
    igual->Nuevo = false;
    // Points into `curso`, so it is valid only while the course keeps that dish.
    return &guardado;
  }
  return nullptr;
}

}  // namespace json::ticket
