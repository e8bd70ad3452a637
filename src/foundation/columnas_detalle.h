// How a declared column reaches its member: the typed readers and writers that Columnas<T> keeps
// per column, so that the declaration itself stays a plain list. Included by columnas.h only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "foundation/diferido.h"
#include "platform/db/dataset.h"
#include "platform/variant.h"

// When a member's value is written as NULL, and what a NULL reads back as.
enum class Nulo {
  Nunca,       // always the value
  Vacio,       // the empty text is NULL
  NoPositivo,  // a number not above 0 is NULL (codes of optional relations)
  MenosUno,    // -1 is NULL and NULL reads as -1 ("no maximum")
  Cero,        // 0 (a number, or the unset date) is NULL
};

// The kind of value a column holds, as the declaration gave it.
// Hora: a time of day held as a date-time value whose date part plays no part.
enum class TipoColumna { Texto, Entero, Entero64, Numero, Logico, Flag, Fecha, Hora };

namespace columnas_detalle {

// The object a relation member stands for: held by value, borrowed through a pointer, or owned.
template <class H>
struct Relacionado {
  using Tipo = H;
  static H* Objeto(H& h) { return &h; }
};
template <class R>
struct Relacionado<R*> {
  using Tipo = R;
  static R* Objeto(R* h) { return h; }
};
template <class R>
struct Relacionado<std::unique_ptr<R>> {
  using Tipo = R;
  static R* Objeto(const std::unique_ptr<R>& h) { return h.get(); }
};
template <class R>
struct Relacionado<Diferido<R>> {
  using Tipo = R;
  static R* Objeto(const Diferido<R>& h) { return h.get(); }
};
template <class R>
struct Relacionado<Enlace<R>> {
  using Tipo = R;
  static R* Objeto(const Enlace<R>& h) { return h.get(); }
};

template <class H>
using ObjetoDe = typename Relacionado<H>::Tipo;

// The holder of an object built on first use that the member is, or that it links to; nullptr
// for every other member. A reset or a copy of such an object need not build it.
template <class H>
Diferido<ObjetoDe<H>>* TitularDiferido(H&) { return nullptr; }
template <class R>
Diferido<R>* TitularDiferido(Diferido<R>& h) { return &h; }
template <class R>
Diferido<R>* TitularDiferido(Enlace<R>& h) { return h.Titular(); }

template <class H>
ObjetoDe<H>* Objeto(H& h) { return Relacionado<H>::Objeto(h); }

// The member's value as it stands.
template <class M>
Variant Natural(const M& v) { return Variant(v); }
// A one-letter column reads as its text ("" for '\0').
inline Variant Natural(const char& v) { return Variant(v ? std::string(1, v) : std::string()); }
inline char PrimeraLetra(const std::string& s) { return s.empty() ? '\0' : s[0]; }

// The member's value as written to the database, the NULL rule applied.
template <class M>
Variant Escrito(const M& v, Nulo nulo, bool flag) {
  if constexpr (std::is_same_v<M, std::string>) {
    if (nulo == Nulo::Vacio && v.empty()) return Variant::Null();
    return Variant(v);
  } else if constexpr (std::is_same_v<M, char>) {
    if (nulo == Nulo::Vacio && v == '\0') return Variant::Null();
    return Natural(v);
  } else if constexpr (std::is_same_v<M, bool>) {
    if (flag) return Variant(v ? "S" : "N");
    return Variant(v ? 1 : 0);
  } else if constexpr (std::is_same_v<M, TDateTime>) {
    if ((nulo == Nulo::Cero || nulo == Nulo::NoPositivo) && v.IsZero()) return Variant::Null();
    return Variant(v);
  } else {
    if ((nulo == Nulo::Cero && v == 0) || (nulo == Nulo::NoPositivo && v <= 0) ||
        (nulo == Nulo::MenosUno && v == -1))
      return Variant::Null();
    return Variant(v);
  }
}

// Sets the member from a loose value (defaults, keys given as text, samples).
template <class M>
void Poner(M& dst, const Variant& v, Nulo nulo, bool flag) {
  if constexpr (std::is_same_v<M, std::string>) {
    dst = v.ToString();
  } else if constexpr (std::is_same_v<M, char>) {
    dst = PrimeraLetra(v.ToString());
  } else if constexpr (std::is_same_v<M, bool>) {
    dst = flag && v.kind() == Variant::Kind::Text ? v.ToString() == "S" : v.ToBool();
  } else if constexpr (std::is_same_v<M, TDateTime>) {
    dst = v.IsEmpty() ? TDateTime() : v.ToDateTime();
  } else if constexpr (std::is_same_v<M, double>) {
    dst = v.IsEmpty() ? (nulo == Nulo::MenosUno ? -1.0 : 0.0) : v.ToDouble();
  } else {
    dst = v.IsEmpty() ? (nulo == Nulo::MenosUno ? -1 : 0) : static_cast<M>(v.ToInt64());
  }
}

// Sets the member from a field of the current record.
template <class M>
void Leer(M& dst, db::Field& f, Nulo nulo, bool flag) {
  const bool esNulo = f.IsNull();
  if constexpr (std::is_same_v<M, std::string>) {
    dst = f.AsString();
  } else if constexpr (std::is_same_v<M, char>) {
    dst = PrimeraLetra(f.AsString());
  } else if constexpr (std::is_same_v<M, bool>) {
    dst = flag ? f.AsString() == "S" : (!esNulo && f.AsInteger() != 0);
  } else if constexpr (std::is_same_v<M, TDateTime>) {
    dst = f.AsDateTime();
  } else if constexpr (std::is_same_v<M, double>) {
    dst = esNulo && nulo == Nulo::MenosUno ? -1.0 : f.AsDouble();
  } else if constexpr (std::is_same_v<M, int64_t>) {
    dst = esNulo && nulo == Nulo::MenosUno ? -1 : f.AsInt64();
  } else {
    dst = static_cast<M>(esNulo && nulo == Nulo::MenosUno ? -1 : f.AsInteger());
  }
}

// A borrowed object's whole copy and reset, where its class offers them.
template <class R>
void Copiar(R& dst, const R& src) {
  if constexpr (requires { dst.Assign(src); }) dst.Assign(src);
}
template <class R>
constexpr bool TieneCopia() { return requires(R& a, const R& b) { a.Assign(b); }; }
template <class R>
constexpr bool TieneClear() { return requires(R& a) { a.Clear(); }; }

}  // namespace columnas_detalle
