#include "json/json_ticket_valores.h"

#include <stdexcept>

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
  o.AddMember(rapidjson::StringRef(key),
              rapidjson::Value(value.c_str(), static_cast<rapidjson::SizeType>(value.size()), a), a);
}

void Fecha(rapidjson::Value& o, const char* key, TDateTime value, Allocator& a) {
  Texto(o, key, value.FormatDateTime(), a);
}

void Marca(rapidjson::Value& o, const char* key, bool value, Allocator& a) {
  if (value) o.AddMember(rapidjson::StringRef(key), rapidjson::StringRef("S"), a);
}

void Quitar(rapidjson::Value& o, const char* key) {
  auto it = o.FindMember(key);
  if (it != o.MemberEnd()) o.EraseMember(it);
}

bool Tiene(const rapidjson::Value& o, const char* key) { return HasMember(o, key); }
std::string Leer(const rapidjson::Value& o, const char* key) { return MemberText(o, key); }
int LeerEntero(const rapidjson::Value& o, const char* key) { return Integer(MemberText(o, key)); }
double LeerDecimal(const rapidjson::Value& o, const char* key) { return json::Decimal(MemberText(o, key)); }

TDateTime LeerFecha(const rapidjson::Value& o, const char* key) {
  return TJSONTransform::CheckFecha(json::DateTime(MemberText(o, key)));
}

bool LeerMarca(const rapidjson::Value& o, const char* key) { return MemberText(o, key) == "S"; }

// Each takes the member's text once, found once: what Tiene and then the reader would give.
void Si(const rapidjson::Value& o, const char* key, std::string& field) {
  if (const rapidjson::Value* v = rest::FindMemberValue(o, key)) field = rest::ValueText(*v);
}
void Si(const rapidjson::Value& o, const char* key, int& field) {
  if (const rapidjson::Value* v = rest::FindMemberValue(o, key)) field = Integer(rest::ValueText(*v));
}
void Si(const rapidjson::Value& o, const char* key, double& field) {
  if (const rapidjson::Value* v = rest::FindMemberValue(o, key)) field = json::Decimal(rest::ValueText(*v));
}
void Si(const rapidjson::Value& o, const char* key, bool& field) {
  if (const rapidjson::Value* v = rest::FindMemberValue(o, key)) field = rest::ValueText(*v) == "S";
}
void Si(const rapidjson::Value& o, const char* key, TDateTime& field) {
  if (const rapidjson::Value* v = rest::FindMemberValue(o, key))
    field = TJSONTransform::CheckFecha(json::DateTime(rest::ValueText(*v)));
}

void ContenidoExtra(const rapidjson::Value& e, TExtraArticulo& extra, db::Query& q) {
  const std::string codigo = Leer(e, "a"), descripcion = Leer(e, "c");
  if (codigo.empty()) {
    extra.Comentario = std::make_unique<TComentario>();
    extra.Comentario->SetTexto(descripcion);
    return;
  }
  extra.Articulo = std::make_unique<TArticuloPropio>();
  TArticulo& a = **extra.Articulo;
  a.SetCodigo(codigo);
  a.Select(q);
  if (!descripcion.empty()) a.SetNombre(descripcion);
}

TExtraArticulo& AnadirExtra(TArticulo& articulo, std::unique_ptr<TExtraArticulo> extra) {
  extra->SetOrden(static_cast<int>(articulo.Extras.size()) + 1);
  articulo.Extras.push_back(std::move(extra));
  return *articulo.Extras.back();
}

const TValorPropiedad* PrimerValor(const TDesglose& desglose) {
  return desglose.Valores.empty() ? nullptr : desglose.Valores.front().get();
}

bool ValorCoincide(const TValorPropiedad& valor, const std::string& h, const std::string& g) {
  return text::Trim(valor.VALOR, text::Blanks::Control) == h &&
         text::Trim(valor.DESCRIPCION, text::Blanks::Control) == g;
}

const TArticulo* PlatoGuardado(const TGrupo& curso, const std::string& codigo, const std::string& h,
                               const std::string& g, TArticulo& plato) {
  bool primero = true;
  for (const auto& propio : curso.Articulos) {
    const TArticulo& guardado = **propio;
    if (guardado.articulo_ != codigo) continue;
    if (h.empty()) return &guardado;
    const TDesglose* elegido = guardado.Desgloses ? guardado.Desgloses->GetSeleccionado() : nullptr;
    const TValorPropiedad* valor = elegido ? PrimerValor(*elegido) : nullptr;
    if (!valor && primero)
      throw std::runtime_error("El plato " + codigo + " del menú no tiene una variante elegida");
    primero = false;
    if (!valor || !ValorCoincide(*valor, h, g)) continue;
    TDesglose* igual = nullptr;
    for (const auto& d : plato.Desgloses->Lista) {
      d->Seleccionado = false;
      const TValorPropiedad* v = PrimerValor(*d);
      if (!igual && v && ValorCoincide(*v, h, g)) igual = d.get();
    }
    if (!igual) continue;
    igual->Seleccionado = true;
    igual->Nuevo = false;
    return &guardado;
  }
  return nullptr;
}

}  // namespace json::ticket
