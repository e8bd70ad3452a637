// The columns of a business object's table and the members that hold them, declared once per
// class so that select, insert, update, delete, copy, loading, binding and the NULL rules are
// written in one place. A class keeps by hand only what is its own (special SQL, numbering,
// detail rows) and overrides just that operation.
//
//   class TBanco : public TObjetoTabla<TBanco> {
//    public:
//     static constexpr unsigned kLanzan = Errores::Lanzan;   // errors reach the caller
//     ...
//   };
//   const Columnas<TBanco>& TBanco::Definicion() {
//     static const Columnas<TBanco> c = Columnas<TBanco>()
//         .Entero("ENTIDAD", &TBanco::ENTIDAD).Clave()       // two key columns: the key is
//         .Entero("SUCURSAL", &TBanco::SUCURSAL).Clave()     // the text "ENTIDAD;SUCURSAL"
//         .Texto("NOMBREENTIDAD", &TBanco::NOMBREENTIDAD).Descripcion()
//         // a borrowed object stored through its code (NULL when 0; Nulo::Vacio for texts)
//         .Relacion("PROVINCIA_", &TBanco::Provincia, &TProvincia::PROVINCIA_)
//         // a joined name: read-only, read only when present, selected through its expression
//         .Unida("NOMPROV", &TBanco::Provincia, &TProvincia::PROVINCIA)
//             .Expresion("(SELECT P.PROVINCIA FROM PROVINCIA P WHERE P.PROVINCIA_=BANCO.PROVINCIA_)")
//         // a group read only when the dataset has its first column ("IBAN" here)
//         .Grupo().Texto("IBAN", &TBanco::IBAN).Texto("BIC", &TBanco::BIC).FinGrupo();
//     return c;
//   }
//
// Further kinds: Hora (a time of day), Entero16 (int16_t), Letra (a one-letter code held as a char), Numerados("DIA",
// &T::DIA) (an array member as DIA1..DIAn), Calculada(name, f) (written from a function of the
// object, never read). DefectoPropio() leaves the member to the class's own Clear.
// Other modifiers of the column declared last: Opcional() (a group of one), SoloLectura() (not
// written), Escrita() (a joined column the row stores too), Defecto(v) (value after Clear),
// DefectoAhora() (a date that Clear sets to the current moment; the constructor's initialiser
// stands at construction), Alias("NOMFAM") (a joined row's name for it, read in preference),
// AlInsertar("UPPER(:FAMILIA_)") (the value the INSERT stores), Condicion("UPPER(LOGIN) =
// UPPER(:LOGIN)") (how a key column finds its row), AlLeer(f) (what else reading it sets).
// GrupoEscalonado() ... FinGrupo() declares a group read in order up to its first missing column
// (rows of older databases); the declaration's order is then the order of reading.
// SoloAlInsertar() (not rewritten by UPDATE), SinCopia() (left by Assign), ConservaNulo() (a NULL
// read leaves the member).
// A class that writes detail rows with its row overrides Insert / Update / Delete with
// InsertarConDetalle / ActualizarConDetalle / BorrarConDetalle (row and details all or nothing,
// the flags set once all is written), or around InsertarFila / ActualizarFila (the row alone).
// Every class on this frame joins the typed table of row checks (tests/support/tabla_objetos.h)
// with one entry in its folder's tests/<folder>/tabla_objetos_test.cpp (plus a `Preparacion`
// when its row needs other rows).
// The generic select reads the table's row and every column with an expression (expressions may
// refer to the table by the name in Tabla); key values are always bound as parameters.
#pragma once

#include <array>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/columnas_detalle.h"
#include "foundation/objeto_gestion.h"
#include "platform/db/dataset.h"
#include "platform/db/query.h"
#include "platform/db/savepoint.h"

template <class T>
class Columnas {
 public:
  struct Columna {
    std::string nombre;      // column and parameter name
    std::string expresion;   // what the select reads for it (empty: the column itself)
    std::string alias;       // name of the column in a joined row, read first when present
    std::string insercion;   // what the INSERT stores (empty: the parameter)
    std::string condicion;   // how a key column finds its row (empty: NAME=:NAME)
    TipoColumna tipo = TipoColumna::Texto;
    Nulo nulo = Nulo::Nunca;
    bool flag = false;       // a bool stored as "S"/"N"
    bool opcional = false;   // read only when the dataset has the column
    int grupo = -1;          // optional group: read only when the dataset has its first column
    bool escalonado = false; // of a group read column by column up to its first missing one
    bool escribir = true;    // part of INSERT and UPDATE
    bool actualizar = true;  // part of UPDATE too (when written)
    bool conservaNulo = false;  // a NULL read leaves the member as it was
    bool sinCopia = false;      // declared as left by Assign
    bool clave = false;
    bool descripcion = false;
    bool relacion = false;   // the code of a borrowed object
    Variant defecto;         // value after construction and Clear (empty: the type's zero)
    bool ahora = false;      // a date that Clear sets to the current moment
    // The member's access; through a borrowed object, `natural` is unassigned and the setters do
    // nothing while the object is absent.
    std::function<Variant(const T&)> natural;
    std::function<Variant(const T&)> valor;  // as written, the NULL rule applied
    std::function<void(T&, const Variant&)> poner;
    std::function<void(T&, db::Field&)> leer;
    std::function<void(T&, const T&)> copiar;
    std::function<void(T&, const Columna&)> reiniciar;  // to the declared default
    // Sets `reiniciar` to give the member the default as `defecto` now declares it, converted
    // once (a member's own column; empty for the others).
    std::function<void(Columna&)> fijarDefecto;
    std::function<void(T&)> alLeer;                      // what else reading the column sets
  };

  Columnas& Texto(const char* nombre, std::string T::*m, Nulo n = Nulo::Nunca) {
    return Miembro(nombre, m, TipoColumna::Texto, n);
  }
  Columnas& Entero(const char* nombre, int T::*m, Nulo n = Nulo::Nunca) {
    return Miembro(nombre, m, TipoColumna::Entero, n);
  }
  Columnas& Entero16(const char* nombre, int16_t T::*m, Nulo n = Nulo::Nunca) {
    return Miembro(nombre, m, TipoColumna::Entero, n);
  }
  Columnas& Entero16(const char* nombre, uint16_t T::*m) {
    return Miembro(nombre, m, TipoColumna::Entero, Nulo::Nunca);
  }
  // A one-letter code held as a char: written as its one-letter text ("" for '\0', NULL too
  // with Nulo::Vacio), read as the text's first letter.
  Columnas& Letra(const char* nombre, char T::*m, Nulo n = Nulo::Nunca) {
    return Miembro(nombre, m, TipoColumna::Texto, n);
  }
  // An array member stored as numbered columns: Numerados("DIA", &T::DIA) declares DIA1..DIAn.
  template <class M, size_t N>
  Columnas& Numerados(const char* prefijo, std::array<M, N> T::*m, Nulo n = Nulo::Nunca) {
    for (size_t i = 0; i < N; ++i) {
      const std::string nombre = std::string(prefijo) + std::to_string(i + 1);
      PorReferencia<M>(nombre.c_str(), TipoDe<M>(), n,
                       [m, i](T& o) -> M& { return (o.*m)[i]; });
    }
    return *this;
  }
  // A column whose written value comes from a function of the object (a letter fixed by the
  // subclass, say): written and bound, never read, copied or reset.
  Columnas& Calculada(const char* nombre, std::function<Variant(const T&)> f,
                      TipoColumna tipo = TipoColumna::Texto) {
    Columna& c = Nueva(nombre, tipo, Nulo::Nunca);
    c.natural = f;
    c.valor = f;
    c.poner = [](T&, const Variant&) {};
    c.leer = [](T&, db::Field&) {};
    c.opcional = true;
    return *this;
  }
  Columnas& Entero64(const char* nombre, int64_t T::*m, Nulo n = Nulo::Nunca) {
    return Miembro(nombre, m, TipoColumna::Entero64, n);
  }
  Columnas& Numero(const char* nombre, double T::*m, Nulo n = Nulo::Nunca) {
    return Miembro(nombre, m, TipoColumna::Numero, n);
  }
  Columnas& Fecha(const char* nombre, TDateTime T::*m, Nulo n = Nulo::Cero) {
    return Miembro(nombre, m, TipoColumna::Fecha, n);
  }
  // A time of day (a TIME column): midnight is a time like any other, never NULL.
  Columnas& Hora(const char* nombre, TDateTime T::*m) {
    return Miembro(nombre, m, TipoColumna::Hora, Nulo::Nunca);
  }
  // A truth value stored as "S" or "N"; reads true exactly when the text is "S".
  Columnas& Flag(const char* nombre, bool T::*m) {
    Miembro(nombre, m, TipoColumna::Flag, Nulo::Nunca);
    cols_.back().flag = true;
    return *this;
  }
  // A truth value stored as a number (0 false, anything else true).
  Columnas& Logico(const char* nombre, bool T::*m) {
    return Miembro(nombre, m, TipoColumna::Logico, Nulo::Nunca);
  }

  // A borrowed object (held by value, pointer or unique_ptr) stored through its code: the code is
  // written as NULL when empty or not above 0, loading sets the object's code, Clear clears the
  // object and Assign copies it whole (through their Clear and Assign where it has them).
  template <class H, class M>
  Columnas& Relacion(const char* nombre, H T::*objeto, M columnas_detalle::ObjetoDe<H>::*codigo) {
    constexpr bool texto = std::is_same_v<M, std::string>;
    return Relacion(nombre, objeto, codigo, texto ? Nulo::Vacio : Nulo::NoPositivo);
  }
  // The same with the code's own NULL rule (Nulo::Nunca: NULL only while the object is absent).
  template <class H, class M>
  Columnas& Relacion(const char* nombre, H T::*objeto, M columnas_detalle::ObjetoDe<H>::*codigo, Nulo n) {
    ATraves(nombre, objeto, codigo, TipoDe<M>(), n);
    cols_.back().relacion = true;
    plan_.Olvidar();
    return *this;
  }
  // A further column of a borrowed object that a joined row carries (its name, say): read only
  // when present, never written.
  template <class H, class M>
  Columnas& Unida(const char* nombre, H T::*objeto, M columnas_detalle::ObjetoDe<H>::*miembro) {
    ATraves(nombre, objeto, miembro, TipoDe<M>(), Nulo::Nunca);
    cols_.back().opcional = true;
    cols_.back().escribir = false;
    cols_.back().reiniciar = nullptr;  // the relation's column resets the object
    cols_.back().copiar = nullptr;
    plan_.Olvidar();
    return *this;
  }

  // A column the INSERT and UPDATE carry whose value the class binds itself after Enlazar (its
  // value is computed from several members, or of a type the declaration has not): no member,
  // never read, copied or reset; it binds as NULL until the class binds it.
  Columnas& Propia(const char* nombre) {
    Columna& c = Nueva(nombre, TipoColumna::Texto, Nulo::Nunca);
    c.natural = [](const T&) { return Variant(); };
    c.valor = [](const T&) { return Variant::Null(); };
    c.poner = [](T&, const Variant&) {};
    c.leer = [](T&, db::Field&) {};
    c.opcional = true;
    return *this;
  }

  // Modifiers of the column declared last.
  Columnas& Clave() { cols_.back().clave = true; return *this; }
  Columnas& Descripcion() { cols_.back().descripcion = true; return *this; }
  Columnas& Opcional() { cols_.back().opcional = true; return *this; }
  Columnas& SoloLectura() { cols_.back().escribir = false; return *this; }
  // Written by the INSERT only; an UPDATE leaves the stored value.
  Columnas& SoloAlInsertar() { cols_.back().actualizar = false; return *this; }
  // Assign leaves the member as it is.
  Columnas& SinCopia() {
    cols_.back().copiar = nullptr;
    cols_.back().sinCopia = true;
    plan_.Olvidar();
    return *this;
  }
  // A NULL in the row leaves the member as it was.
  Columnas& ConservaNulo() { cols_.back().conservaNulo = true; return *this; }
  // A joined column (Unida) that the row also stores: the borrowed object's member is written.
  Columnas& Escrita() { cols_.back().escribir = true; return *this; }
  // The class's own Clear sets the member (its default depends on the object).
  Columnas& DefectoPropio() {
    cols_.back().reiniciar = nullptr;
    cols_.back().fijarDefecto = nullptr;
    plan_.Olvidar();
    return *this;
  }
  Columnas& Defecto(Variant v) {
    Columna& c = cols_.back();
    c.defecto = std::move(v);
    if (c.fijarDefecto) {
      c.fijarDefecto(c);
      DefectoDelPaso(pasos_.back(), c);
      plan_.Olvidar();
    }
    return *this;
  }
  Columnas& DefectoAhora() {
    cols_.back().ahora = true;
    plan_.Olvidar();
    return *this;
  }
  Columnas& Expresion(std::string sql) { cols_.back().expresion = std::move(sql); return *this; }
  Columnas& Alias(std::string nombre) { cols_.back().alias = std::move(nombre); return *this; }
  Columnas& AlInsertar(std::string sql) { cols_.back().insercion = std::move(sql); return *this; }
  // The condition that finds the row by this key column, in place of NAME=:NAME (a comparison
  // that ignores letter case, say); it names the parameter :NAME itself.
  Columnas& Condicion(std::string sql) { cols_.back().condicion = std::move(sql); return *this; }
  // What else a read of this column sets, once the member has its value (a copy of it kept
  // elsewhere in the object, say).
  Columnas& AlLeer(std::function<void(T&)> f) { cols_.back().alLeer = std::move(f); return *this; }
  // The columns declared from here to FinGrupo are read only when the dataset has the first of
  // them; then every one of them is required.
  Columnas& Grupo() { grupoAbierto_ = true; escalonado_ = false; ++grupos_; return *this; }
  // The columns declared from here to FinGrupo are read in order up to the first one the dataset
  // lacks (or that fails to read): those read before keep their new values, the rest of the
  // group keeps what the object had. Optional columns inside it are skipped when absent.
  Columnas& GrupoEscalonado() { Grupo(); escalonado_ = true; return *this; }
  Columnas& FinGrupo() { grupoAbierto_ = false; escalonado_ = false; return *this; }

  const std::vector<Columna>& columnas() const { return cols_; }

  // The columns of a base class B seen from its subclass T (the typed table checks a concrete
  // subclass of a class declared once at its base).
  template <class B>
  static Columnas De(const Columnas<B>& base) {
    Columnas out;
    for (const auto& b : base.columnas()) {
      Columna c;
      c.nombre = b.nombre, c.expresion = b.expresion, c.alias = b.alias, c.insercion = b.insercion;
      c.condicion = b.condicion;
      c.tipo = b.tipo, c.nulo = b.nulo, c.flag = b.flag, c.opcional = b.opcional, c.grupo = b.grupo;
      c.escalonado = b.escalonado, c.actualizar = b.actualizar, c.conservaNulo = b.conservaNulo;
      c.sinCopia = b.sinCopia;
      c.escribir = b.escribir, c.clave = b.clave, c.descripcion = b.descripcion;
      c.relacion = b.relacion, c.defecto = b.defecto;
      c.natural = [f = b.natural](const T& o) { return f(o); };
      c.valor = [f = b.valor](const T& o) { return f(o); };
      c.poner = [f = b.poner](T& o, const Variant& v) { f(o, v); };
      c.leer = [f = b.leer](T& o, db::Field& x) { f(o, x); };
      if (b.copiar) c.copiar = [f = b.copiar](T& o, const T& src) { f(o, src); };
      if (b.reiniciar)
        c.reiniciar = [f = b.reiniciar, b](T& o, const Columna&) { f(o, b); };
      if (b.alLeer) c.alLeer = [f = b.alLeer](T& o) { f(o); };
      out.cols_.push_back(std::move(c));
      out.pasos_.emplace_back();
    }
    return out;
  }

  // Copies the current record into the members, in the order of the declaration. A column the
  // dataset lacks throws db::Error, unless it is optional, its group is absent or its group is
  // read step by step (which then ends there).
  void Cargar(T& obj, db::DataSet& ds) const {
    int grupo = -1;
    bool presente = true;
    for (const Columna& c : cols_) {
      if (c.grupo != grupo) {
        grupo = c.grupo;
        presente = grupo < 0 || c.escalonado || ds.FindField(c.alias.empty() ? c.nombre : c.alias) ||
                   ds.FindField(c.nombre);
      }
      if (!presente) continue;
      db::Field* f = c.alias.empty() ? nullptr : ds.FindField(c.alias);
      if (!f) f = c.opcional || c.escalonado ? ds.FindField(c.nombre) : &ds.FieldByName(c.nombre);
      if (!f) {
        presente = c.opcional;  // a missing column ends a step-by-step group
        continue;
      }
      if (c.conservaNulo && f->IsNull()) continue;
      if (!c.escalonado) {
        c.leer(obj, *f);
      } else {
        try {
          c.leer(obj, *f);
        } catch (const std::exception&) {
          presente = false;
          continue;
        }
      }
      if (c.alLeer) c.alLeer(obj);
    }
  }

  // Binds every column whose ":NAME" parameter the command has.
  void Enlazar(const T& obj, db::SqlCommand& cmd) const {
    for (const Columna& c : cols_)
      if (c.escribir || c.clave)
        if (db::Param* p = cmd.FindParam(c.nombre)) p->Set(c.valor(obj));
  }
  // Binds the key columns only.
  void EnlazarClave(const T& obj, db::SqlCommand& cmd) const {
    for (const Columna& c : cols_)
      if (c.clave) cmd.ParamByName(c.nombre).Set(c.natural(obj));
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
      vals += c.insercion.empty() ? ":" + c.nombre : c.insercion;
    }
    return "INSERT INTO " + tabla + " (" + cols + ") VALUES (" + vals + ")";
  }

  std::string SqlUpdate(const std::string& tabla) const {
    std::string set;
    for (const Columna& c : cols_)
      if (!c.clave && c.escribir && c.actualizar) set += (set.empty() ? "" : ", ") + c.nombre + "=:" + c.nombre;
    return "UPDATE " + tabla + " SET " + set + " WHERE " + SqlClave();
  }

  // The row of the key: every column of the table and the further columns that have an
  // expression. When a stored column reads through an expression, the columns are listed one by
  // one instead (stored ones and those with an expression).
  std::string SqlSelect(const std::string& tabla) const {
    bool listar = false;
    for (const Columna& c : cols_) listar = listar || (c.escribir && !c.expresion.empty());
    std::string cols = listar ? "" : tabla + ".*";
    for (const Columna& c : cols_) {
      const bool leer = listar ? c.escribir || !c.expresion.empty() : !c.escribir && !c.expresion.empty();
      if (!leer) continue;
      cols += (cols.empty() ? "" : ", ") +
              (c.expresion.empty() ? tabla + "." + c.nombre : c.expresion + " AS " + c.nombre);
    }
    return "SELECT " + cols + " FROM " + tabla + " WHERE " + SqlClave(tabla);
  }

  std::string SqlDelete(const std::string& tabla) const {
    return "DELETE FROM " + tabla + " WHERE " + SqlClave();
  }

  // "K1=:K1 AND K2=:K2", the columns qualified by `tabla` when given (a declared Condicion
  // stands as written).
  std::string SqlClave(const std::string& tabla = {}) const {
    std::string where;
    for (const Columna& c : cols_)
      if (c.clave)
        where += (where.empty() ? "" : " AND ") +
                 (c.condicion.empty() ? (tabla.empty() ? "" : tabla + ".") + c.nombre + "=:" + c.nombre
                                      : c.condicion);
    return where;
  }

  // The key columns as "K1;K2", the form CamposClave and Locate use.
  std::string NombresClave() const {
    std::string out;
    for (const Columna& c : cols_)
      if (c.clave) out += (out.empty() ? "" : ";") + c.nombre;
    return out;
  }

  // Every member to its declared default, the "now" dates to the current moment; the borrowed
  // objects are cleared too. With `objetos` false (at construction) the borrowed objects and the
  // "now" dates are left as their own initialisers leave them.
  void Reiniciar(T& obj, bool objetos = true) const {
    const Plan& plan = plan_.De(*this);
    plan.ReiniciarMiembros(obj);
    // One moment for every "now" date, taken when the first of them is set.
    std::optional<TDateTime> ahora;
    for (size_t i : plan.otrosAlReiniciar) {
      const Columna& c = cols_[i];
      if (!objetos && (c.relacion || c.ahora)) continue;
      if (c.ahora) {
        if (!ahora) ahora = TDateTime::Now();
        c.poner(obj, Variant(*ahora));
      } else {
        c.reiniciar(obj, c);
      }
    }
  }

  // Copies every declared column, and the borrowed objects, from `src`; with `relaciones` false
  // the borrowed objects of relation columns are left for the caller to copy.
  void Copiar(T& dst, const T& src, bool relaciones = true) const {
    if (&dst == &src) return;
    const Plan& plan = plan_.De(*this);
    plan.CopiarMiembros(dst, src);
    for (size_t i : plan.otrosAlCopiar)
      if (relaciones || !cols_[i].relacion) cols_[i].copiar(dst, src);
  }

  // The key: the value of a single key column as it stands, or the values of several joined by
  // ";" as text; unassigned when there is none.
  Variant ValorClave(const T& obj) const {
    std::vector<const Columna*> claves = Claves();
    if (claves.empty()) return Variant();
    if (claves.size() == 1) return claves[0]->natural(obj);
    std::string out;
    for (const Columna* c : claves) out += (out.empty() ? "" : ";") + c->natural(obj).ToString();
    return Variant(out);
  }
  // Takes the key in the form ValorClave gives. With several key columns the text is split at
  // ";"; a column without a part of its own takes the last part given.
  void PonerClave(T& obj, const Variant& v) const {
    std::vector<const Columna*> claves = Claves();
    if (claves.size() == 1) {
      claves[0]->poner(obj, v);
      return;
    }
    const std::string texto = v.ToString();
    size_t inicio = 0;
    std::string parte;
    for (const Columna* c : claves) {
      if (inicio <= texto.size()) {
        const size_t fin = texto.find(';', inicio);
        parte = texto.substr(inicio, fin == std::string::npos ? std::string::npos : fin - inicio);
        inicio = fin == std::string::npos ? texto.size() + 1 : fin + 1;
      }
      c->poner(obj, Variant(parte));
    }
  }
  bool TieneClave() const { return !Claves().empty(); }
  // The key values in key order, for Locate.
  std::vector<Variant> ValoresClave(const T& obj) const {
    std::vector<Variant> out;
    for (const Columna* c : Claves()) out.push_back(c->natural(obj));
    return out;
  }
  // Reads the key columns of the current record.
  void CargarClave(T& obj, db::DataSet& ds) const {
    for (const Columna* c : Claves()) c->leer(obj, ds.FieldByName(c->nombre));
  }

  std::string ValorDescripcion(const T& obj) const {
    for (const Columna& c : cols_)
      if (c.descripcion) return c.natural(obj).ToString();
    return {};
  }

  // The member's value as written to the database, the NULL rule applied.
  Variant Valor(const T& obj, const Columna& c) const { return c.valor(obj); }

 private:
  // What Reiniciar and Copiar know of each column beyond the column itself, in the order of
  // cols_: for a member of the object's own, its kind, the member and its converted default, so
  // that the plan below resets and copies it without a call through the column's functions
  // (objects with scores of columns are built, cleared and copied for every line of a ticket);
  // the others (members reached through a borrowed object or an array, columns with a behaviour
  // of their own) stay Funcion and go through the column's reiniciar and copiar.
  enum class Clase : uint8_t { Funcion, Texto, Letra, Logico, Entero, Entero16, Natural16, Entero64, Numero, Fecha };
  struct Paso {
    Clase clase = Clase::Funcion;
    union Puntero {
      std::string T::*texto;
      char T::*letra;
      bool T::*logico;
      int T::*entero;
      int16_t T::*entero16;
      uint16_t T::*natural16;
      int64_t T::*entero64;
      double T::*numero;
      TDateTime T::*fecha;
    } m{};
    // The default converted to the member's type: a text's, an integer kind's (letters and truth
    // values too) or a number's and a date's.
    std::string texto;
    int64_t entero = 0;
    double numero = 0;
  };

  template <class M>
  static constexpr TipoColumna TipoDe() {
    if constexpr (std::is_same_v<M, std::string> || std::is_same_v<M, char>) return TipoColumna::Texto;
    else if constexpr (std::is_same_v<M, bool>) return TipoColumna::Logico;
    else if constexpr (std::is_same_v<M, TDateTime>) return TipoColumna::Fecha;
    else if constexpr (std::is_same_v<M, double>) return TipoColumna::Numero;
    else if constexpr (std::is_same_v<M, int64_t>) return TipoColumna::Entero64;
    else return TipoColumna::Entero;
  }

  std::vector<const Columna*> Claves() const {
    std::vector<const Columna*> out;
    for (const Columna& c : cols_)
      if (c.clave) out.push_back(&c);
    return out;
  }

  Columna& Nueva(const char* nombre, TipoColumna tipo, Nulo n) {
    Columna c;
    c.nombre = nombre;
    c.tipo = tipo;
    c.nulo = n;
    c.grupo = grupoAbierto_ ? grupos_ : -1;
    c.escalonado = grupoAbierto_ && escalonado_;
    cols_.push_back(std::move(c));
    pasos_.emplace_back();
    plan_.Olvidar();
    return cols_.back();
  }

  // The declared default converted once to the member's type, as Poner converts it.
  template <class M>
  static M Convertido(const Columna& c) {
    M valor{};
    columnas_detalle::Poner(valor, c.defecto, c.nulo, c.tipo == TipoColumna::Flag);
    return valor;
  }
  static void DefectoDelPaso(Paso& p, const Columna& c) {
    switch (p.clase) {
      case Clase::Funcion: break;
      case Clase::Texto: p.texto = Convertido<std::string>(c); break;
      case Clase::Letra: p.entero = Convertido<char>(c); break;
      case Clase::Logico: p.entero = Convertido<bool>(c); break;
      case Clase::Entero: p.entero = Convertido<int>(c); break;
      case Clase::Entero16: p.entero = Convertido<int16_t>(c); break;
      case Clase::Natural16: p.entero = Convertido<uint16_t>(c); break;
      case Clase::Entero64: p.entero = Convertido<int64_t>(c); break;
      case Clase::Numero: p.numero = Convertido<double>(c); break;
      case Clase::Fecha: p.numero = Convertido<TDateTime>(c).value; break;
    }
  }

  // The step of a member of the object's own: its kind and the member.
  template <class M>
  static void Tipar(Paso& p, M T::*m) {
    if constexpr (std::is_same_v<M, std::string>) p.clase = Clase::Texto, p.m.texto = m;
    else if constexpr (std::is_same_v<M, char>) p.clase = Clase::Letra, p.m.letra = m;
    else if constexpr (std::is_same_v<M, bool>) p.clase = Clase::Logico, p.m.logico = m;
    else if constexpr (std::is_same_v<M, int>) p.clase = Clase::Entero, p.m.entero = m;
    else if constexpr (std::is_same_v<M, int16_t>) p.clase = Clase::Entero16, p.m.entero16 = m;
    else if constexpr (std::is_same_v<M, uint16_t>) p.clase = Clase::Natural16, p.m.natural16 = m;
    else if constexpr (std::is_same_v<M, int64_t>) p.clase = Clase::Entero64, p.m.entero64 = m;
    else if constexpr (std::is_same_v<M, double>) p.clase = Clase::Numero, p.m.numero = m;
    else if constexpr (std::is_same_v<M, TDateTime>) p.clase = Clase::Fecha, p.m.fecha = m;
    else static_assert(sizeof(M) == 0, "a member kind without a step");
  }

  template <class M>
  Columnas& Miembro(const char* nombre, M T::*m, TipoColumna tipo, Nulo n) {
    namespace d = columnas_detalle;
    Columna& c = Nueva(nombre, tipo, n);
    const bool flag = tipo == TipoColumna::Flag;
    c.natural = [m](const T& o) { return d::Natural(o.*m); };
    c.valor = [m, n, flag](const T& o) { return d::Escrito(o.*m, n, flag); };
    c.poner = [m, n, flag](T& o, const Variant& v) { d::Poner(o.*m, v, n, flag); };
    c.leer = [m, n, flag](T& o, db::Field& f) { d::Leer(o.*m, f, n, flag); };
    c.copiar = [m](T& o, const T& src) { o.*m = src.*m; };
    // The default converted to the member's type once, as Poner converts it.
    c.fijarDefecto = [m, n, flag](Columna& col) {
      M valor{};
      d::Poner(valor, col.defecto, n, flag);
      col.reiniciar = [m, valor](T& o, const Columna&) { o.*m = valor; };
    };
    c.fijarDefecto(c);
    Tipar(pasos_.back(), m);
    DefectoDelPaso(pasos_.back(), c);
    return *this;
  }

  // A member reached through `ref` (an array element, say); as Miembro otherwise.
  template <class M, class Ref>
  void PorReferencia(const char* nombre, TipoColumna tipo, Nulo n, Ref ref) {
    namespace d = columnas_detalle;
    Columna& c = Nueva(nombre, tipo, n);
    auto cref = [ref](const T& o) -> const M& { return ref(const_cast<T&>(o)); };
    c.natural = [cref](const T& o) { return d::Natural(cref(o)); };
    c.valor = [cref, n](const T& o) { return d::Escrito(cref(o), n, false); };
    c.poner = [ref, n](T& o, const Variant& v) { d::Poner(ref(o), v, n, false); };
    c.leer = [ref, n](T& o, db::Field& f) { d::Leer(ref(o), f, n, false); };
    c.copiar = [ref, cref](T& o, const T& src) { ref(o) = cref(src); };
    c.fijarDefecto = [ref, n](Columna& col) {
      M valor{};
      d::Poner(valor, col.defecto, n, false);
      col.reiniciar = [ref, valor](T& o, const Columna&) { ref(o) = valor; };
    };
    c.fijarDefecto(c);
  }

  template <class H, class M>
  void ATraves(const char* nombre, H T::*h, M columnas_detalle::ObjetoDe<H>::*m, TipoColumna tipo,
         Nulo n) {
    namespace d = columnas_detalle;
    using R = d::ObjetoDe<H>;
    Columna& c = Nueva(nombre, tipo, n);
    auto obj = [h](const T& o) -> R* { return d::Objeto(const_cast<T&>(o).*h); };
    c.natural = [obj, m](const T& o) { R* r = obj(o); return r ? d::Natural(r->*m) : Variant(); };
    c.valor = [obj, m, n](const T& o) {
      R* r = obj(o);
      return r ? d::Escrito(r->*m, n, false) : Variant::Null();
    };
    c.poner = [obj, m, n](T& o, const Variant& v) {
      if (R* r = obj(o)) d::Poner(r->*m, v, n, false);
    };
    c.leer = [obj, m, n](T& o, db::Field& f) {
      if (R* r = obj(o)) d::Leer(r->*m, f, n, false);
    };
    c.copiar = [h, obj, m](T& o, const T& src) {
      // Two objects still to be built alike are copies of each other already.
      const auto* ta = d::TitularDiferido(o.*h);
      const auto* tb = d::TitularDiferido(const_cast<T&>(src).*h);
      if (ta && tb && ta->IgualSinCrear(*tb)) return;
      R* a = obj(o);
      R* b = obj(src);
      if (!a || !b) return;
      if constexpr (d::TieneCopia<R>()) a->Assign(*b);
      else a->*m = b->*m;
    };
    c.reiniciar = [h, obj, m, n](T& o, const Columna&) {
      if constexpr (d::TieneClear<R>()) {
        // One still to be built is cleared when it is built.
        if (auto* t = d::TitularDiferido(o.*h)) {
          t->Reiniciar();
          return;
        }
      }
      R* r = obj(o);
      if (!r) return;
      if constexpr (d::TieneClear<R>()) r->Clear();
      else d::Poner(r->*m, Variant(), n, false);
    };
  }

  // The steps grouped by the member's kind, each group in the order of the declaration, so that
  // a reset or a copy runs a tight loop per kind. Members of the object's own are distinct from
  // each other and from what the other steps reach (borrowed objects, arrays, the "now" dates
  // through their setter), so the grouping changes no result. The other steps run afterwards, in
  // the order of the declaration. A declaration that names a member twice is run step by step in
  // its own order instead.
  template <class M>
  struct DeUnTipo {
    std::vector<M T::*> reiniciar;
    std::vector<M> defectos;
    std::vector<M T::*> copiar;
    void Reiniciar(T& obj) const {
      for (size_t i = 0; i < reiniciar.size(); ++i) obj.*reiniciar[i] = defectos[i];
    }
    void Copiar(T& dst, const T& src) const {
      for (M T::*m : copiar) dst.*m = src.*m;
    }
  };
  struct Plan {
    std::vector<std::string T::*> textosVacios;  // texts whose default is empty: cleared
    DeUnTipo<std::string> textos;
    DeUnTipo<char> letras;
    DeUnTipo<bool> logicos;
    DeUnTipo<int> enteros;
    DeUnTipo<int16_t> enteros16;
    DeUnTipo<uint16_t> naturales16;
    DeUnTipo<int64_t> enteros64;
    DeUnTipo<double> numeros;
    DeUnTipo<TDateTime> fechas;
    std::vector<size_t> otrosAlReiniciar;  // through the column's reiniciar, or a "now" date
    std::vector<size_t> otrosAlCopiar;     // through the column's copiar

    void ReiniciarMiembros(T& obj) const {
      for (std::string T::*m : textosVacios) (obj.*m).clear();
      textos.Reiniciar(obj);
      letras.Reiniciar(obj);
      logicos.Reiniciar(obj);
      enteros.Reiniciar(obj);
      enteros16.Reiniciar(obj);
      naturales16.Reiniciar(obj);
      enteros64.Reiniciar(obj);
      numeros.Reiniciar(obj);
      fechas.Reiniciar(obj);
    }
    void CopiarMiembros(T& dst, const T& src) const {
      textos.Copiar(dst, src);
      letras.Copiar(dst, src);
      logicos.Copiar(dst, src);
      enteros.Copiar(dst, src);
      enteros16.Copiar(dst, src);
      naturales16.Copiar(dst, src);
      enteros64.Copiar(dst, src);
      numeros.Copiar(dst, src);
      fechas.Copiar(dst, src);
    }

    template <class M, class V>
    static void Anadir(DeUnTipo<M>& g, M T::*m, bool reinicia, bool copia, V defecto) {
      if (reinicia) {
        g.reiniciar.push_back(m);
        g.defectos.push_back(static_cast<M>(defecto));
      }
      if (copia) g.copiar.push_back(m);
    }
    // Whether two steps reach the same member (a member declared under two names).
    static bool Mismo(const Paso& a, const Paso& b) {
      if (a.clase != b.clase) return false;
      switch (a.clase) {
        case Clase::Funcion: return false;
        case Clase::Texto: return a.m.texto == b.m.texto;
        case Clase::Letra: return a.m.letra == b.m.letra;
        case Clase::Logico: return a.m.logico == b.m.logico;
        case Clase::Entero: return a.m.entero == b.m.entero;
        case Clase::Entero16: return a.m.entero16 == b.m.entero16;
        case Clase::Natural16: return a.m.natural16 == b.m.natural16;
        case Clase::Entero64: return a.m.entero64 == b.m.entero64;
        case Clase::Numero: return a.m.numero == b.m.numero;
        case Clase::Fecha: return a.m.fecha == b.m.fecha;
      }
      return false;
    }
    // Made from the declaration as it stands: its columns say whether each resets and copies
    // (and whether it is a relation or a "now" date), its steps how a member of its own does.
    Plan(const std::vector<Columna>& cols, const std::vector<Paso>& pasos) {
      // A member declared twice keeps the declaration's order over every step: each goes through
      // its column's own function, one after the other.
      for (size_t i = 0; i < pasos.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
          if (!Mismo(pasos[i], pasos[j])) continue;
          for (size_t k = 0; k < cols.size(); ++k) {
            if (cols[k].reiniciar) otrosAlReiniciar.push_back(k);
            if (cols[k].copiar) otrosAlCopiar.push_back(k);
          }
          return;
        }
      }
      for (size_t i = 0; i < pasos.size(); ++i) {
        const Paso& p = pasos[i];
        const Columna& c = cols[i];
        bool reinicia = static_cast<bool>(c.reiniciar);
        const bool copia = static_cast<bool>(c.copiar);
        if (p.clase == Clase::Funcion) {
          if (reinicia) otrosAlReiniciar.push_back(i);
          if (copia) otrosAlCopiar.push_back(i);
          continue;
        }
        // A "now" date is set through its column at each reset; it copies as any date.
        if (c.ahora && reinicia) {
          otrosAlReiniciar.push_back(i);
          reinicia = false;
        }
        switch (p.clase) {
          case Clase::Funcion: break;
          case Clase::Texto:
            if (reinicia && p.texto.empty()) {
              textosVacios.push_back(p.m.texto);
              reinicia = false;
            }
            Anadir(textos, p.m.texto, reinicia, copia, p.texto);
            break;
          case Clase::Letra: Anadir(letras, p.m.letra, reinicia, copia, p.entero); break;
          case Clase::Logico: Anadir(logicos, p.m.logico, reinicia, copia, p.entero != 0); break;
          case Clase::Entero: Anadir(enteros, p.m.entero, reinicia, copia, p.entero); break;
          case Clase::Entero16: Anadir(enteros16, p.m.entero16, reinicia, copia, p.entero); break;
          case Clase::Natural16: Anadir(naturales16, p.m.natural16, reinicia, copia, p.entero); break;
          case Clase::Entero64: Anadir(enteros64, p.m.entero64, reinicia, copia, p.entero); break;
          case Clase::Numero: Anadir(numeros, p.m.numero, reinicia, copia, p.numero); break;
          case Clase::Fecha: Anadir(fechas, p.m.fecha, reinicia, copia, TDateTime(p.numero)); break;
        }
      }
    }
  };
  // The plan of the declaration as it stands, made at its first use (by whichever thread comes
  // first; the declaration is complete by then) and made again after a change; a copy of the
  // declaration makes its own.
  class PlanPerezoso {
   public:
    PlanPerezoso() = default;
    PlanPerezoso(const PlanPerezoso&) {}
    PlanPerezoso& operator=(const PlanPerezoso&) {
      Olvidar();
      return *this;
    }
    ~PlanPerezoso() { Olvidar(); }
    const Plan& De(const Columnas& c) const {
      if (const Plan* p = p_.load(std::memory_order_acquire)) return *p;
      auto nuevo = std::make_unique<Plan>(c.cols_, c.pasos_);
      const Plan* esperado = nullptr;
      if (p_.compare_exchange_strong(esperado, nuevo.get(), std::memory_order_acq_rel)) return *nuevo.release();
      return *esperado;
    }
    void Olvidar() { delete p_.exchange(nullptr); }

   private:
    mutable std::atomic<const Plan*> p_{nullptr};
  };

  std::vector<Columna> cols_;
  std::vector<Paso> pasos_;
  PlanPerezoso plan_;
  bool grupoAbierto_ = false;
  bool escalonado_ = false;
  int grupos_ = -1;
};

// What the generic Exists, Select and Delete do with a database error: report it through the
// Notifier and answer 0 / false (the default), or let it reach the caller. A class names the
// operations whose errors reach its callers once, e.g.
//   static constexpr unsigned kLanzan = Errores::Consulta | Errores::Borrado;
struct Errores {
  static constexpr unsigned Informan = 0;
  static constexpr unsigned Existe = 1;
  static constexpr unsigned Consulta = 2;
  static constexpr unsigned Borrado = 4;
  static constexpr unsigned Lanzan = Existe | Consulta | Borrado;
};

// A business object whose row is described by `Columnas<T>`: T provides
// `static const Columnas<T>& Definicion();` and gets the generic Clear, LoadFromDataSet, Exists,
// Select, Insert, Update, Delete, Locate, Assign, GetKey, SetKey and GetDescripcion. T overrides
// only what is its own.
template <class T>
class TObjetoTabla : public TObjetoGestion {
 public:
  static constexpr unsigned Politica() {
    if constexpr (requires { T::kLanzan; }) return T::kLanzan;
    else return Errores::Informan;
  }

  void Clear() override {
    T::Definicion().Reiniciar(self());
    Nuevo = true;
    Modificado = false;
    Cargado = false;
  }
  bool LoadFromDataSet(db::DataSet& data) override {
    T::Definicion().Cargar(self(), data);
    Cargado = true;
    Nuevo = false;
    Modificado = false;
    return true;
  }
  // Without a declared key column, Exists, Select, Delete and the browse key are the base's.
  bool Exists(db::Query& query) override {
    if (!T::Definicion().TieneClave()) return TObjetoGestion::Exists(query);
    return Proteger<Errores::Existe>("Existe - %s\n\n", false, [&] {
      const auto& d = T::Definicion();
      query.Close();
      query.SetSql("SELECT " + Comas(d.NombresClave()) + " FROM " + Tabla + " WHERE " + d.SqlClave());
      query.SetRepeatable();
      d.EnlazarClave(self(), query);
      query.Open();
      const bool found = query.RecordCount() > 0;
      if (found) {
        query.First();
        d.CargarClave(self(), query);
      }
      query.Close();
      return found;
    });
  }
  int Select(db::Query& query) override {
    if (!T::Definicion().TieneClave()) return TObjetoGestion::Select(query);
    return Proteger<Errores::Consulta>("Consulta - %s\n\n", 0, [&] {
      query.Close();
      query.SetSql(T::Definicion().SqlSelect(Tabla));
      query.SetRepeatable();
      T::Definicion().EnlazarClave(self(), query);
      if (!query.Prepared()) query.Prepare();
      return AbrirYCargar(query);
    });
  }
  // Afterwards all three flags are false.
  int Insert(db::Statement& statement) override {
    const int rows = InsertarFila(statement);
    Nuevo = Modificado = Cargado = false;
    return rows;
  }
  // Afterwards the row counts as loaded (Cargado true, Nuevo and Modificado false).
  int Update(db::Statement& statement) override {
    const int rows = ActualizarFila(statement);
    Cargado = true;
    Nuevo = Modificado = false;
    return rows;
  }
  // Rows affected; afterwards all three flags are false.
  int Delete(db::Statement& statement) override {
    if (!T::Definicion().TieneClave()) return TObjetoGestion::Delete(statement);
    return Proteger<Errores::Borrado>("Eliminar - %s\n\n%s", 0, [&] {
      statement.Close();
      statement.SetSql(T::Definicion().SqlDelete(Tabla));
      T::Definicion().EnlazarClave(self(), statement);
      return EjecutarInsert(statement);
    });
  }
  void Locate() override {
    if (!T::Definicion().TieneClave()) return TObjetoGestion::Locate();
    Navegacion().Locate(T::Definicion().NombresClave(), T::Definicion().ValoresClave(self()));
  }
  Variant GetKey() override { return T::Definicion().ValorClave(self()); }
  void SetKey(const Variant& key) override { T::Definicion().PonerClave(self(), key); }
  std::string GetDescripcion() override { return T::Definicion().ValorDescripcion(self()); }

  // Copies every declared column and the borrowed objects; not the flags.
  T& Assign(const T& other) {
    T::Definicion().Copiar(self(), other);
    return self();
  }

 protected:
  // Subclass constructors call this after setting Tabla and the like, so fields take their
  // declared defaults.
  void Inicializar() { T::Definicion().Reiniciar(self(), false); }
  void TomarClaveNavegacion(db::DataSet& data) override {
    if (!T::Definicion().TieneClave()) return TObjetoGestion::TomarClaveNavegacion(data);
    T::Definicion().CargarClave(self(), data);
  }

  // The row's INSERT or UPDATE alone, the flags untouched: for classes that write detail rows
  // after it and mark the object saved only once everything is written.
  int InsertarFila(db::Statement& statement) {
    statement.Close();
    statement.SetSql(T::Definicion().SqlInsert(Tabla));
    T::Definicion().Enlazar(self(), statement);
    return EjecutarFila(statement);
  }
  int ActualizarFila(db::Statement& statement) {
    statement.Close();
    statement.SetSql(T::Definicion().SqlUpdate(Tabla));
    T::Definicion().Enlazar(self(), statement);
    return EjecutarFila(statement);
  }

  // The row, then its detail rows written by `escribir(statement)`, all or nothing: a failure
  // undoes both and reaches the caller. The flags as Insert sets them.
  template <class F>
  int InsertarConDetalle(db::Statement& statement, F&& escribir) {
    db::Savepoint punto(statement.transaction());
    const int rows = InsertarFila(statement);
    escribir(statement);
    punto.Release();
    Nuevo = Modificado = Cargado = false;
    return rows;
  }
  // The row, then its stored detail rows deleted by `borrar` and written again by `escribir`,
  // all or nothing (a half-way failure would otherwise lose them). The flags as Update sets them.
  template <class B, class F>
  int ActualizarConDetalle(db::Statement& statement, B&& borrar, F&& escribir) {
    db::Savepoint punto(statement.transaction());
    const int rows = ActualizarFila(statement);
    borrar(statement);
    escribir(statement);
    punto.Release();
    Cargado = true;
    Nuevo = Modificado = false;
    return rows;
  }
  // The detail rows deleted by `borrar`, then the row, all or nothing; rows of the row's table.
  template <class B>
  int BorrarConDetalle(db::Statement& statement, B&& borrar) {
    db::Savepoint punto(statement.transaction());
    borrar(statement);
    const int rows = TObjetoTabla<T>::Delete(statement);
    punto.Release();
    return rows;
  }

  // Runs the operation `op` under the class's error policy; a reported error answers `siFalla`.
  template <unsigned Operacion, class R, class F>
  R Proteger(const char* texto, R siFalla, F&& op) {
    if constexpr ((Politica() & Operacion) != 0) {
      return op();
    } else {
      try {
        return op();
      } catch (const std::exception& e) {
        this->InformarError(texto, e.what());
        return siFalla;
      }
    }
  }

 private:
  static int EjecutarFila(db::Statement& statement) {
    statement.ExecQuery();
    const int rows = statement.RowsAffected();
    statement.Close();
    return rows;
  }
  static std::string Comas(std::string s) {
    for (char& ch : s)
      if (ch == ';') ch = ',';
    return s;
  }
  T& self() { return static_cast<T&>(*this); }
  const T& self() const { return static_cast<const T&>(*this); }
};
