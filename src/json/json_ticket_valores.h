// The building blocks of the ticket document: writing members under the document's conditions
// (flags as "S" or left out, dates as dd/mm/yyyy hh:nn:ss, numbers as JSON numbers) and reading
// them back through their text, where an absent member leaves its field as it was.
#pragma once

#include <memory>
#include <string>

#include <rapidjson/document.h>

#include "platform/date_time.h"

class TArticulo;
class TDesglose;
class TExtraArticulo;
class TGrupo;
namespace db {
class Query;
}
class TValorPropiedad;

namespace json::ticket {

using Allocator = rapidjson::Document::AllocatorType;

// ---- writing; `key` must outlive the document (the documents' keys are literals) ----
void Entero(rapidjson::Value& o, const char* key, int value, Allocator& a);
void Decimal(rapidjson::Value& o, const char* key, double value, Allocator& a);
void Texto(rapidjson::Value& o, const char* key, const std::string& value, Allocator& a);
void Fecha(rapidjson::Value& o, const char* key, TDateTime value, Allocator& a);
// "S" when set; nothing when clear.
void Marca(rapidjson::Value& o, const char* key, bool value, Allocator& a);
// Removes the first member `key`, keeping the order of the others.
void Quitar(rapidjson::Value& o, const char* key);

// ---- reading; conversions throw std::invalid_argument naming the bad value ----

// The members of one object found by name at once, each name standing for its first member as
// the object's own look-up finds it: the reader asks each entry for some forty keys, most of them
// absent. Built on anything else, it finds nothing. The object must outlive it.
class Miembros {
 public:
  explicit Miembros(const rapidjson::Value& o);
  Miembros(const Miembros&) = delete;
  Miembros& operator=(const Miembros&) = delete;
  // The value of the first member named `key`; null when there is none.
  const rapidjson::Value* Buscar(const char* key) const;

 private:
  static constexpr unsigned kHuecos = 128;  // a power of two, above the members indexed
  static constexpr unsigned kIndexados = 64;
  static unsigned Hash(const char* s, size_t n);
  const rapidjson::Value& o_;
  bool indexado_ = false;
  const rapidjson::Value::Member* huecos_[kHuecos] = {};
};

bool Tiene(const rapidjson::Value& o, const char* key);
// The member's text ("" when absent).
std::string Leer(const rapidjson::Value& o, const char* key);
int LeerEntero(const rapidjson::Value& o, const char* key);
double LeerDecimal(const rapidjson::Value& o, const char* key);
// dd/mm/yyyy hh:nn:ss (or another form TDateTime reads), through the readers' date guard.
TDateTime LeerFecha(const rapidjson::Value& o, const char* key);
// Set only when the text is exactly "S".
bool LeerMarca(const rapidjson::Value& o, const char* key);

// When the member is there, `field` takes its value; otherwise it is left as it was.
void Si(const rapidjson::Value& o, const char* key, std::string& field);
void Si(const rapidjson::Value& o, const char* key, int& field);
void Si(const rapidjson::Value& o, const char* key, double& field);
void Si(const rapidjson::Value& o, const char* key, bool& field);
void Si(const rapidjson::Value& o, const char* key, TDateTime& field);

// The same readings through the members found at once: each gives what its form above gives.
bool Tiene(const Miembros& m, const char* key);
std::string Leer(const Miembros& m, const char* key);
int LeerEntero(const Miembros& m, const char* key);
double LeerDecimal(const Miembros& m, const char* key);
TDateTime LeerFecha(const Miembros& m, const char* key);
bool LeerMarca(const Miembros& m, const char* key);
void Si(const Miembros& m, const char* key, std::string& field);
void Si(const Miembros& m, const char* key, int& field);
void Si(const Miembros& m, const char* key, double& field);
void Si(const Miembros& m, const char* key, bool& field);
void Si(const Miembros& m, const char* key, TDateTime& field);

// ---- extras ----
// Gives `extra` what entry `e` names: the article of code "a" loaded from the database (and named
// "c" when "c" is sent), or, with "a" empty, a comment whose text is "c".
void ContenidoExtra(const rapidjson::Value& e, TExtraArticulo& extra, db::Query& q);
// Appends `extra` as the last extra of `articulo`, numbered in order; the extra appended.
TExtraArticulo& AnadirExtra(TArticulo& articulo, std::unique_ptr<TExtraArticulo> extra);

// ---- breakdowns named by a property value's description ("G") and value ("H") ----
// The first value of the breakdown, or null when it has none.
const TValorPropiedad* PrimerValor(const TDesglose& desglose);
// Whether `valor`, trimmed of blanks and control characters at both ends, has exactly that value
// and description (case counts; the texts sent are not trimmed).
bool ValorCoincide(const TValorPropiedad& valor, const std::string& h, const std::string& g);

// The stored dish of course `curso` that a chosen dish of code `codigo` stands for, the first in
// course order; null when the course no longer offers it. With a variant (`h` not empty) a stored
// dish matches only when its chosen variant's first value matches (h, g) and `plato`, the dish as
// just loaded, has a variant whose first value matches too; that variant becomes `plato`'s only
// selected one. Throws std::runtime_error when the first stored dish of that code has no chosen
// variant with values to compare.
const TArticulo* PlatoGuardado(const TGrupo& curso, const std::string& codigo, const std::string& h,
                               const std::string& g, TArticulo& plato);

}  // namespace json::ticket
