// The columns of a business object's table and the members that hold them, declared once per
// class so that loading, binding and the NULL rules are written in one place:
//
//   const Columnas<TIva>& TIva::Definicion() {
//     static const Columnas<TIva> c = Columnas<TIva>()
//         .Entero("IVA_", &TIva::Codigo).Clave()
//         .Texto("DESCRIPCION", &TIva::Descripcion).Descripcion()
//         .Numero("RECARGO", &TIva::Recargo, Nulo::Cero);
//     return c;
//   }
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "foundation/objeto_gestion.h"
#include "platform/db/dataset.h"
#include "platform/db/query.h"

// When a member's value is written as NULL, and what a NULL reads back as.
enum class Nulo {
  Nunca,       // always the value
  Vacio,       // the empty text is NULL
  NoPositivo,  // a number not above 0 is NULL (codes of optional relations)
  MenosUno,    // -1 is NULL and NULL reads as -1 ("no maximum")
  Cero,        // 0 (a number, or the unset date) is NULL
};

template <class T>
class Columnas {
 public:
  using Miembro = std::variant<std::string T::*, int T::*, int64_t T::*, double T::*, bool T::*,
                               TDateTime T::*>;
  struct Columna {
    std::string nombre;
    Miembro miembro;
    Nulo nulo = Nulo::Nunca;
    bool flag = false;       // a bool stored as "S"/"N"
    bool opcional = false;   // read only when the dataset has the column
    bool escribir = true;    // part of INSERT and UPDATE
    bool clave = false;
    bool descripcion = false;
    Variant defecto;         // value after construction and Clear (empty: the type's zero)
  };

  Columnas& Texto(const char* nombre, std::string T::*m, Nulo n = Nulo::Nunca) { return Add(nombre, m, n); }
  Columnas& Entero(const char* nombre, int T::*m, Nulo n = Nulo::Nunca) { return Add(nombre, m, n); }
  Columnas& Entero64(const char* nombre, int64_t T::*m, Nulo n = Nulo::Nunca) { return Add(nombre, m, n); }
  Columnas& Numero(const char* nombre, double T::*m, Nulo n = Nulo::Nunca) { return Add(nombre, m, n); }
  Columnas& Fecha(const char* nombre, TDateTime T::*m, Nulo n = Nulo::Cero) { return Add(nombre, m, n); }
  // A truth value stored as "S" or "N"; reads true exactly when the text is "S".
  Columnas& Flag(const char* nombre, bool T::*m) {
    Add(nombre, m, Nulo::Nunca);
    cols_.back().flag = true;
    return *this;
  }
  // A truth value stored as a number (0 false, anything else true).
  Columnas& Logico(const char* nombre, bool T::*m) { return Add(nombre, m, Nulo::Nunca); }

  // Modifiers of the column declared last.
  Columnas& Clave() { cols_.back().clave = true; return *this; }
  Columnas& Descripcion() { cols_.back().descripcion = true; return *this; }
  Columnas& Opcional() { cols_.back().opcional = true; return *this; }
  Columnas& SoloLectura() { cols_.back().escribir = false; return *this; }
  Columnas& Defecto(Variant v) { cols_.back().defecto = std::move(v); return *this; }

  const std::vector<Columna>& columnas() const { return cols_; }

  // Copies the current record into the members. A column the dataset lacks throws db::Error,
  // unless it is optional.
  void Cargar(T& obj, db::DataSet& ds) const {
    for (const Columna& c : cols_) {
      db::Field* f = c.opcional ? ds.FindField(c.nombre) : &ds.FieldByName(c.nombre);
      if (!f) continue;
      Leer(obj, c, *f);
    }
  }

  // Binds every writable column whose ":NAME" parameter the command has.
  void Enlazar(const T& obj, db::SqlCommand& cmd) const {
    for (const Columna& c : cols_)
      if (db::Param* p = cmd.FindParam(c.nombre)) p->Set(Valor(obj, c));
  }

  std::string SqlInsert(const std::string& tabla) const {
    std::string cols, vals;
    for (const Columna& c : cols_) {
      if (!c.escribir) continue;
      if (!cols.empty()) {
        cols += ", ";
        vals += ", ";
      }
      cols += c.nombre;
      vals += ":" + c.nombre;
    }
    return "INSERT INTO " + tabla + " (" + cols + ") VALUES (" + vals + ")";
  }

  std::string SqlUpdate(const std::string& tabla) const {
    std::string set, where;
    for (const Columna& c : cols_) {
      if (c.clave) {
        where += (where.empty() ? "" : " AND ") + c.nombre + "=:" + c.nombre;
      } else if (c.escribir) {
        set += (set.empty() ? "" : ", ") + c.nombre + "=:" + c.nombre;
      }
    }
    return "UPDATE " + tabla + " SET " + set + " WHERE " + where;
  }

  void Reiniciar(T& obj) const {
    for (const Columna& c : cols_) Poner(obj, c, c.defecto);
  }

  // The value of the first key column, or unassigned when there is none.
  Variant ValorClave(const T& obj) const {
    for (const Columna& c : cols_)
      if (c.clave) return Natural(obj, c);
    return Variant();
  }
  void PonerClave(T& obj, const Variant& v) const {
    for (const Columna& c : cols_)
      if (c.clave) {
        Poner(obj, c, v);
        return;
      }
  }
  std::string ValorDescripcion(const T& obj) const {
    for (const Columna& c : cols_)
      if (c.descripcion) return Natural(obj, c).ToString();
    return {};
  }

  // The member's value as written to the database, the NULL rule applied.
  Variant Valor(const T& obj, const Columna& c) const {
    return std::visit(
        [&](auto m) -> Variant {
          const auto& v = obj.*m;
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, std::string>) {
            if (c.nulo == Nulo::Vacio && v.empty()) return Variant::Null();
            return Variant(v);
          } else if constexpr (std::is_same_v<V, bool>) {
            if (c.flag) return Variant(v ? "S" : "N");
            return Variant(v ? 1 : 0);
          } else if constexpr (std::is_same_v<V, TDateTime>) {
            if ((c.nulo == Nulo::Cero || c.nulo == Nulo::NoPositivo) && v.IsZero()) return Variant::Null();
            return Variant(v);
          } else {
            if ((c.nulo == Nulo::Cero && v == 0) || (c.nulo == Nulo::NoPositivo && v <= 0) ||
                (c.nulo == Nulo::MenosUno && v == -1))
              return Variant::Null();
            return Variant(v);
          }
        },
        c.miembro);
  }

 private:
  template <class M>
  Columnas& Add(const char* nombre, M m, Nulo n) {
    Columna c;
    c.nombre = nombre;
    c.miembro = m;
    c.nulo = n;
    cols_.push_back(std::move(c));
    return *this;
  }

  // The member's value as it stands (no NULL rule), for keys and descriptions.
  static Variant Natural(const T& obj, const Columna& c) {
    return std::visit([&](auto m) -> Variant { return Variant(obj.*m); }, c.miembro);
  }

  static void Poner(T& obj, const Columna& c, const Variant& v) {
    std::visit(
        [&](auto m) {
          auto& dst = obj.*m;
          using V = std::decay_t<decltype(dst)>;
          if constexpr (std::is_same_v<V, std::string>) {
            dst = v.ToString();
          } else if constexpr (std::is_same_v<V, bool>) {
            dst = c.flag && v.kind() == Variant::Kind::Text ? v.ToString() == "S" : v.ToBool();
          } else if constexpr (std::is_same_v<V, TDateTime>) {
            dst = v.IsEmpty() ? TDateTime() : v.ToDateTime();
          } else if constexpr (std::is_same_v<V, double>) {
            dst = v.IsEmpty() ? (c.nulo == Nulo::MenosUno ? -1.0 : 0.0) : v.ToDouble();
          } else {
            dst = v.IsEmpty() ? (c.nulo == Nulo::MenosUno ? -1 : 0) : static_cast<V>(v.ToInt64());
          }
        },
        c.miembro);
  }

  static void Leer(T& obj, const Columna& c, db::Field& f) {
    std::visit(
        [&](auto m) {
          auto& dst = obj.*m;
          using V = std::decay_t<decltype(dst)>;
          const bool nulo = f.IsNull();
          if constexpr (std::is_same_v<V, std::string>) {
            dst = f.AsString();
          } else if constexpr (std::is_same_v<V, bool>) {
            dst = c.flag ? f.AsString() == "S" : (!nulo && f.AsInteger() != 0);
          } else if constexpr (std::is_same_v<V, TDateTime>) {
            dst = f.AsDateTime();
          } else if constexpr (std::is_same_v<V, double>) {
            dst = nulo && c.nulo == Nulo::MenosUno ? -1.0 : f.AsDouble();
          } else if constexpr (std::is_same_v<V, int64_t>) {
            dst = nulo && c.nulo == Nulo::MenosUno ? -1 : f.AsInt64();
          } else {
            dst = nulo && c.nulo == Nulo::MenosUno ? -1 : f.AsInteger();
          }
        },
        c.miembro);
  }

  std::vector<Columna> cols_;
};

// A business object whose row is described by `Columnas<T>`: T provides
// `static const Columnas<T>& Definicion();` and gets the generic Clear, LoadFromDataSet, Insert,
// Update, GetKey, SetKey and GetDescripcion. T overrides any of them for its special cases.
template <class T>
class TObjetoTabla : public TObjetoGestion {
 public:
  void Clear() override {
    T::Definicion().Reiniciar(self());
    Nuevo = true;
    Modificado = false;
    Cargado = false;
  }
  void LoadFromDataSet(db::DataSet& data) override {
    T::Definicion().Cargar(self(), data);
    Cargado = true;
    Nuevo = false;
    Modificado = false;
  }
  int Insert(db::Statement& statement) override {
    statement.Close();
    statement.SetSql(T::Definicion().SqlInsert(Tabla));
    T::Definicion().Enlazar(self(), statement);
    return EjecutarInsert(statement);
  }
  int Update(db::Statement& statement) override {
    statement.Close();
    statement.SetSql(T::Definicion().SqlUpdate(Tabla));
    T::Definicion().Enlazar(self(), statement);
    return EjecutarUpdate(statement);
  }
  Variant GetKey() override { return T::Definicion().ValorClave(self()); }
  void SetKey(const Variant& key) override { T::Definicion().PonerClave(self(), key); }
  std::string GetDescripcion() override { return T::Definicion().ValorDescripcion(self()); }

 protected:
  // Subclass constructors call this after setting Tabla and the like, so fields take their
  // declared defaults.
  void Inicializar() { T::Definicion().Reiniciar(self()); }

 private:
  T& self() { return static_cast<T&>(*this); }
  const T& self() const { return static_cast<const T&>(*this); }
};
