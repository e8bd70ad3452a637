/*
 * Exercises table-backed business objects declared column by column, first in memory and then
 * against a database built for each test. Small sample classes name their table and key and return
 * a static column declaration, which drives resets, copies, loads, inserts, updates, deletes and
 * code proposals. The in-memory tests compare the whole-declaration reset and copy with helpers
 * that apply each column's own step in turn. The database tests share a fixture that creates the
 * tables and holds a recording notifier, and they do most of their work in one transaction, so
 * later queries see rows not yet committed.
 */
#include <array>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "foundation/columnas.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "support/recording_notifier.h"
#include "support/test_database.h"

using testing_support::RecordingNotifier;
using testing_support::Schema;
using testing_support::TestDatabase;

namespace {

// A small business object over a table of its own, as the real ones are declared.
class TEjemplo : public TObjetoTabla<TEjemplo> {
 public:
  // The member initialisers have already run when this body starts. Inicializar comes last, once
  // the names are set, and applies the declared defaults; TDefectos shows this, since its members
  // start at 99 or "?" and leave the constructor with their declared values.
  TEjemplo() {
    Tabla = "EJEMPLO";
    CamposClave = "CODIGO";
    NombreEntidad = "Ejemplo";
    LongitudCodigo = 8;
    Inicializar();
  }
  // Built on first use and shared by all objects of the class, hence the reference. A modifier
  // such as Clave or Defecto applies to the column named just before it, so its place in the chain
  // matters. EXTRA has no counterpart in the test table: it must be optional for a SELECT * to
  // load, and read-only for an insert to work.
  static const Columnas<TEjemplo>& Definicion() {
    static const Columnas<TEjemplo> c = Columnas<TEjemplo>()
                                            .Texto("CODIGO", &TEjemplo::Codigo).Clave()
                                            .Texto("NOMBRE", &TEjemplo::Nombre, Nulo::Vacio).Descripcion()
                                            .Numero("IMPORTE", &TEjemplo::Importe)
                                            .Flag("ACTIVO", &TEjemplo::Activo).Defecto(true)
                                            .Fecha("ALTA", &TEjemplo::Alta)
                                            .Entero("MAXIMO", &TEjemplo::Maximo, Nulo::MenosUno)
                                            .Entero("FAMILIA", &TEjemplo::Familia, Nulo::NoPositivo)
                                            .Texto("EXTRA", &TEjemplo::Extra).Opcional().SoloLectura();
    return c;
  }
  std::string Codigo, Nombre, Extra;
  double Importe = 0;
  bool Activo = true;
  TDateTime Alta;
  int Maximo = -1;
  int Familia = 0;
};

// An object whose key is a number rather than text. CodigoSecuencial selects the sequential way of
// proposing codes, where gaps are not filled once 1 is taken: with 1, 2 and 3 stored the proposal
// is 4.
class TSecuencial : public TObjetoTabla<TSecuencial> {
 public:
  TSecuencial() {
    Tabla = "SECUENCIAL";
    CamposClave = "ID";
    CodigoSecuencial = true;
    NombreEntidad = "Secuencial";
  }
  static const Columnas<TSecuencial>& Definicion() {
    static const Columnas<TSecuencial> c = Columnas<TSecuencial>().Entero("ID", &TSecuencial::Id).Clave();
    return c;
  }
  int Id = 0;
};

// A borrowed object of a relation: a plain class with its own Clear and Assign.
struct TZona {
  // Leaves "?" rather than an empty name, so a test can tell that this Clear ran and not some
  // general reset of text to "".
  void Clear() { Codigo = 0; Nombre = "?"; }
  void Assign(const TZona& o) { Codigo = o.Codigo; Nombre = o.Nombre; }
  int Codigo = 0;
  std::string Nombre = "?";
};

// A composite key, a relation with its joined name, a select expression and an optional group.
class TOficina : public TObjetoTabla<TOficina> {
 public:
  // Chooses the error policy for this class: a database error is thrown to the caller as
  // db::Error, whereas TEjemplo, which declares no policy, has its errors sent to the notifier.
  static constexpr unsigned kLanzan = Errores::Lanzan;
  TOficina() {
    Tabla = "OFICINA";
    CamposClave = "ENTIDAD;SUCURSAL";
    NombreEntidad = "Oficina";
    Inicializar();
  }
  // The two Clave columns follow the order of CamposClave, so the key "7;12" means ENTIDAD 7 and
  // SUCURSAL 12. Each Expresion replaces the plain column when reading: an office without a name
  // reads as "-", and the zone's name comes from a subselect although OFICINA stores only ZONA_.
  // RESP and RESPTEL are not in the table, so they must stay read-only and inside a group that a
  // row may lack.
  static const Columnas<TOficina>& Definicion() {
    static const Columnas<TOficina> c =
        Columnas<TOficina>()
            .Entero("ENTIDAD", &TOficina::Entidad).Clave()
            .Entero("SUCURSAL", &TOficina::Sucursal).Clave()
            .Texto("NOMBRE", &TOficina::Nombre, Nulo::Vacio).Descripcion().Expresion("COALESCE(OFICINA.NOMBRE, '-')")
            .Relacion("ZONA_", &TOficina::Zona, &TZona::Codigo)
            .Unida("NOMZONA", &TOficina::Zona, &TZona::Nombre)
                .Expresion("(SELECT Z.NOMBRE FROM ZONA Z WHERE Z.ZONA_=OFICINA.ZONA_)")
            .Grupo()
            .Texto("RESP", &TOficina::Responsable).SoloLectura()
            .Entero("RESPTEL", &TOficina::Telefono).SoloLectura()
            .FinGrupo();
    return c;
  }
  int Entidad = 0, Sucursal = 0, Telefono = 0;
  std::string Nombre, Responsable;
  TZona Zona;
};

// A row found by a key compared without regard to letter case, with a column written only when
// the row is made, a reference that a NULL and Assign leave as it is, and a group of later
// columns read step by step.
class TCuenta : public TObjetoTabla<TCuenta> {
 public:
  static constexpr unsigned kLanzan = Errores::Lanzan;
  TCuenta() {
    Tabla = "CUENTA";
    CamposClave = "LOGIN";
    NombreEntidad = "Cuenta";
    Inicializar();
  }
  // The condition on LOGIN replaces plain equality wherever the row is looked up, so "ANA" finds
  // "Ana". The AlLeer step runs on loading and sees Nota already filled, which is why NotaLeida
  // ends up with the value just read. A1 to A4 form the group read in steps, in which A2 alone may
  // be missing without ending it.
  static const Columnas<TCuenta>& Definicion() {
    static const Columnas<TCuenta> c =
        Columnas<TCuenta>()
            .Texto("LOGIN", &TCuenta::Login).Clave().Condicion("UPPER(LOGIN) = UPPER(:LOGIN)")
            .Texto("NOTA", &TCuenta::Nota).AlLeer([](TCuenta& c) { c.NotaLeida = c.Nota; })
            .Entero("ALTA", &TCuenta::Alta).SoloAlInsertar()
            .Entero("REF", &TCuenta::Ref, Nulo::NoPositivo).ConservaNulo().SinCopia()
            .GrupoEscalonado()
            .Entero("A1", &TCuenta::A1)
            .Entero("A2", &TCuenta::A2).Opcional()
            .Entero("A3", &TCuenta::A3)
            .Entero("A4", &TCuenta::A4)
            .FinGrupo();
    return c;
  }
  std::string Login, Nota, NotaLeida;
  int Alta = 0, Ref = 0, A1 = 0, A2 = 0, A3 = 0, A4 = 0;
};

// Returns the first field of the first row as text, so the SQL must yield a row. The query runs in
// the caller's transaction and therefore sees changes that have not been committed.
std::string TestDatabaseValue(db::Transaction& tr, const std::string& sql) {
  db::Query v(tr);
  v.SetSql(sql);
  v.Open();
  return v.Fields(0).AsString();
}

class BusinessObjectBase : public ::testing::Test {
 protected:
  // Creates the tables the samples expect, then runs the project's script of database functions.
  // EJEMPLO has no EXTRA column and OFICINA has neither RESP nor RESPTEL, which is what puts the
  // optional and grouped columns to the test. There is no PACK table either, and the test of pack
  // codes relies on that.
  void SetUp() override {
    tdb.Exec(R"(
      CREATE TABLE EJEMPLO (CODIGO VARCHAR(14) NOT NULL PRIMARY KEY, NOMBRE VARCHAR(40),
        IMPORTE DOUBLE PRECISION, ACTIVO CHAR(1), ALTA DATE, MAXIMO INTEGER, FAMILIA INTEGER);
      CREATE TABLE SECUENCIAL (ID INTEGER NOT NULL PRIMARY KEY);
      CREATE TABLE ARTICULO (ARTICULO_ VARCHAR(14) NOT NULL PRIMARY KEY);
      CREATE TABLE BANCOSUC (ENTIDAD VARCHAR(4) NOT NULL, SUCURSAL VARCHAR(4) NOT NULL,
        PRIMARY KEY (ENTIDAD, SUCURSAL));
      CREATE TABLE OFICINA (ENTIDAD INTEGER NOT NULL, SUCURSAL INTEGER NOT NULL, NOMBRE VARCHAR(40),
        ZONA_ INTEGER, PRIMARY KEY (ENTIDAD, SUCURSAL));
      CREATE TABLE ZONA (ZONA_ INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(40));
    )");
    tdb.Exec(testing_support::SchemaFile("working/001_functions.sql"));
  }
  // Inserts one row per code, giving a value to that single column, so the others must accept
  // NULL. The table and column names are joined into the SQL as they are, while the code is bound
  // as a parameter. The commit makes the rows visible to transactions begun afterwards.
  void Seed(const char* table, const char* column, std::initializer_list<const char*> codes) {
    db::Transaction tr(tdb.database());
    db::Statement s(tr);
    s.SetSql(std::string("INSERT INTO ") + table + " (" + column + ") VALUES (:C)");
    for (const char* c : codes) {
      s.ParamByName("C") = c;
      s.ExecQuery();
    }
    tr.Commit();
  }
  // GoogleTest builds a new fixture for each test, so every test, and every parameter of a
  // parameterised one, starts from an empty schema and an empty list of notices.
  TestDatabase tdb{Schema::Empty};
  RecordingNotifier notes;
};

// Defaults declared in another kind of value than the member's, converted once for every reset.
class TDefectos : public TObjetoTabla<TDefectos> {
 public:
  TDefectos() { Inicializar(); }
  // Each default is given in a type other than its member's wherever a conversion is to be
  // checked: the number 5 for a text, "7" for an integer, 2 for a boolean and "xyz" for a single
  // character. VACIO, SINMAXIMO, MENOSUNO and DIA declare no default, so their reset value comes
  // from the NULL rule or the type. PROPIO combines DefectoPropio with a default to show that the
  // former wins.
  static const Columnas<TDefectos>& Definicion() {
    using D = TDefectos;
    static const Columnas<D> c = Columnas<D>()
                                     .Texto("TEXTO", &D::Texto).Defecto(Variant(5))
                                     .Texto("VACIO", &D::Vacio)
                                     .Entero("ENTERO", &D::Entero).Defecto(Variant("7"))
                                     .Entero("SINMAXIMO", &D::SinMaximo, Nulo::MenosUno)
                                     .Numero("NUMERO", &D::Numero).Defecto(Variant(1))
                                     .Numero("MENOSUNO", &D::MenosUno, Nulo::MenosUno)
                                     .Flag("SI", &D::Si).Defecto(Variant("S"))
                                     .Flag("NO", &D::No).Defecto(Variant("N"))
                                     .Logico("LOGICO", &D::Logico).Defecto(Variant(2))
                                     .Letra("LETRA", &D::Letra).Defecto(Variant("xyz"))
                                     .Fecha("FECHA", &D::Fecha).Defecto(Variant(TDateTime(45000.5)))
                                     .Numerados("DIA", &D::Dias)
                                     .Texto("PROPIO", &D::Propio).DefectoPropio().Defecto(Variant("no"));
    return c;
  }
  // The starting values all differ from what the declaration gives, so a member that the
  // constructor's reset missed would show. Propio is the exception: it must keep "suyo".
  std::string Texto = "?", Vacio = "?", Propio = "suyo";
  int Entero = 99, SinMaximo = 99;
  double Numero = 99, MenosUno = 99;
  bool Si = false, No = true, Logico = false;
  char Letra = '?';
  TDateTime Fecha = TDateTime(1);
  std::array<int, 3> Dias{9, 9, 9};
};

TEST(ColumnDefaults, EveryResetGivesTheDeclaredDefaultAsTheMembersType) {
  // The first pass checks the values left by construction, the second those left by Clear after
  // every member has been changed. Both must agree, apart from the "!" added to Texto.
  for (int vez = 0; vez < 2; ++vez) {
    TDefectos d;
    if (vez == 1) {
      d.Texto = d.Vacio = "otro";
      d.Entero = d.SinMaximo = 3;
      d.Numero = d.MenosUno = 3;
      d.Si = d.Logico = false;
      d.No = true;
      d.Letra = 'q';
      d.Fecha = TDateTime(2);
      d.Dias = {1, 2, 3};
      d.Propio = "suyo";
      d.Clear();
      d.Texto += "!";  // a reset's text is the object's own
    }
    SCOPED_TRACE(vez);
    EXPECT_EQ(d.Texto, vez ? "5!" : "5");
    EXPECT_EQ(d.Vacio, "");
    EXPECT_EQ(d.Entero, 7);
    EXPECT_EQ(d.SinMaximo, -1);
    EXPECT_EQ(d.Numero, 1.0);
    EXPECT_EQ(d.MenosUno, -1.0);
    EXPECT_TRUE(d.Si);
    EXPECT_FALSE(d.No);
    EXPECT_TRUE(d.Logico);
    EXPECT_EQ(d.Letra, 'x');
    EXPECT_EQ(d.Fecha, TDateTime(45000.5));
    EXPECT_EQ(d.Dias, (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(d.Propio, "suyo");  // the class's own: no declared default applies
  }
  // Texto was extended in another object, giving "5!". A new object still getting "5" proves that
  // the converted default kept in the declaration was copied and not altered.
  TDefectos otro;
  otro.Clear();
  EXPECT_EQ(otro.Texto, "5");
}

// A column of every kind and modifier, for the reset and the copy of a declaration as a whole.
class TTodas : public TObjetoTabla<TTodas> {
 public:
  TTodas() { Inicializar(); }
  // The declaration's order matters to the tests: Rellenar numbers the columns as it walks them,
  // and ALTA, the sixteenth, is later checked by that number. CALCULADA and PROPIA have no member
  // behind them, and PROPIO has a member but no declared reset, so the loops over columns also
  // meet entries that lack some steps.
  static const Columnas<TTodas>& Definicion() {
    using D = TTodas;
    static const Columnas<D> c =
        Columnas<D>()
            .Texto("CODIGO", &D::Codigo).Clave()
            .Texto("NOMBRE", &D::Nombre, Nulo::Vacio).Defecto(Variant("sin nombre"))
            .Texto("NOTA", &D::Nota).SinCopia()
            .Letra("TIPO", &D::Tipo).Defecto(Variant("B"))
            .Letra("CLASE", &D::Clase, Nulo::Vacio)
            .Flag("ACTIVO", &D::Activo).Defecto(Variant("S"))
            .Logico("VISIBLE", &D::Visible)
            .Entero("MAXIMO", &D::Maximo, Nulo::MenosUno)
            .Entero("ORDEN", &D::Orden).Defecto(Variant(4)).ConservaNulo()
            .Entero16("CORTO", &D::Corto).Defecto(Variant(-3))
            .Entero16("PUESTO", &D::Puesto)
            .Entero64("GRANDE", &D::Grande).Defecto(Variant(int64_t{1} << 40))
            .Numero("PRECIO", &D::Precio).Defecto(Variant(2.5))
            .Numero("TOPE", &D::Tope, Nulo::MenosUno)
            .Fecha("BAJA", &D::Baja)
            .Fecha("ALTA", &D::Alta, Nulo::Nunca).DefectoAhora()
            .Fecha("CAMBIO", &D::Cambio, Nulo::Nunca).DefectoAhora().SinCopia()
            .Hora("HORA", &D::Hora).Defecto(Variant(TDateTime(0.5)))
            .Numerados("DIA", &D::Dias)
            .Relacion("ZONA_", &D::Zona, &TZona::Codigo)
            .Unida("NOMZONA", &D::Zona, &TZona::Nombre)
            .Relacion("RUTA_", &D::Ruta, &TZona::Codigo)
            .Texto("PROPIO", &D::Propio).DefectoPropio()
            .Calculada("CALCULADA", [](const D& d) { return Variant(d.Codigo + "!"); })
            .Propia("PROPIA");
    return c;
  }
  std::string Codigo = "?", Nombre = "?", Nota = "?", Propio = "suyo";
  char Tipo = '?', Clase = '?';
  bool Activo = false, Visible = true;
  int Maximo = 9, Orden = 9;
  int16_t Corto = 9;
  uint16_t Puesto = 9;
  int64_t Grande = 9;
  double Precio = 9, Tope = 9;
  TDateTime Baja{9}, Alta{9}, Cambio{9}, Hora{0.9};
  std::array<int, 3> Dias{9, 9, 9};
  TZona Zona;
  std::unique_ptr<TZona> Ruta;  // absent until given
};
// Adds nothing to its base, so any difference between the two declarations could come only from
// converting one into the other.
class TTodasVista : public TTodas {};

// Every column's value, the borrowed objects' members and the class's own member, as text.
template <class T>
std::string Volcado(const T& t, const Columnas<T>& definicion) {
  // Columns alone would not show everything: the names inside Zona and Ruta and the class's own
  // Propio are added by hand, with "-" for an absent Ruta. Each value carries its column's name,
  // so a failed comparison points to the column that differs.
  std::string out;
  for (const auto& c : definicion.columnas()) out += c.nombre + "=" + c.natural(t).ToString() + ";";
  return out + "ZONA=" + t.Zona.Nombre + ";RUTA=" + (t.Ruta ? t.Ruta->Nombre : "-") + ";PROPIO=" + t.Propio;
}
std::string Volcado(const TTodas& t) { return Volcado(t, TTodas::Definicion()); }

// Every column set to a value of its kind other than its default, different for each `vez`, with
// the borrowed objects named after it (the optional one absent when `ruta` is false).
void Rellenar(TTodas& t, int vez, bool ruta) {
  int i = 0;
  // poner is called without a check, so every column in the declaration must offer one, the
  // calculated ones included.
  for (const auto& c : TTodas::Definicion().columnas()) {
    ++i;
    switch (c.tipo) {
      // With 35 characters before the number, the text exceeds the inline buffer of the common
      // std::string implementations, so resets and copies are exercised on allocated text.
      case TipoColumna::Texto: c.poner(t, Variant("texto bastante largo para no caber " + std::to_string(vez * 100 + i))); break;
      case TipoColumna::Entero:
      case TipoColumna::Entero64: c.poner(t, Variant(vez * 100 + i)); break;
      case TipoColumna::Numero: c.poner(t, Variant(vez * 100 + i + 0.25)); break;
      case TipoColumna::Logico:
      // A boolean has a single value other than its default, so unlike the numbers and dates it is
      // the same for every `vez`.
      case TipoColumna::Flag: c.poner(t, Variant(!c.defecto.ToBool())); break;
      case TipoColumna::Fecha: c.poner(t, Variant(TDateTime(45000.0 + vez * 100 + i))); break;
      // Gives a whole hour as a fraction of a day, from 0 to 22/24. HORA is column 18, so `vez` 1
      // gives 19/24, clear of its default of 0.5.
      case TipoColumna::Hora: c.poner(t, Variant(TDateTime((vez + i) % 23 / 24.0))); break;
    }
  }
  // Set after the loop because the loop has already written to the joined name through its column.
  // From here on the names depend on `vez` alone, which lets the tests expect exact texts such as
  // "zona 1".
  t.Zona.Nombre = "zona " + std::to_string(vez);
  if (ruta) {
    t.Ruta = std::make_unique<TZona>();
    t.Ruta->Codigo = vez;
    t.Ruta->Nombre = "ruta " + std::to_string(vez);
  } else {
    // An explicit reset makes the object absent whatever the loop did with the RUTA_ column.
    t.Ruta.reset();
  }
  t.Propio = "propio " + std::to_string(vez);
}

// The reset and the copy as each column's own reiniciar and copiar give them, one at a time.
template <class T>
void ReinicioPorColumnas(T& t, const Columnas<T>& definicion, bool objetos, TDateTime ahora) {
  for (const auto& c : definicion.columnas()) {
    // Columns without a reset step keep their value. When `objetos` is false, as during
    // construction, relations and "now" dates are left alone too.
    if (!c.reiniciar || (!objetos && (c.relacion || c.ahora))) continue;
    // The moment comes from the caller: reading the clock here would give a time slightly
    // different from the one used by the reset under comparison.
    if (c.ahora) c.poner(t, Variant(ahora));
    else c.reiniciar(t, c);
  }
}
// The reference for Copiar. Columns with no copy step, such as those marked SinCopia, keep the
// target's value, and relations are copied only on request.
template <class T>
void CopiaPorColumnas(T& dst, const T& src, const Columnas<T>& definicion, bool relaciones) {
  for (const auto& c : definicion.columnas())
    if (c.copiar && (relaciones || !c.relacion)) c.copiar(dst, src);
}

// The declaration's reset and copy give every member what the column's own step gives it: each
// kind of member, texts with and without a default, the NULL rules' defaults, the "now" dates
// (one moment for all), columns left by Assign, relations present and absent, columns of the
// class's own, and the construction's reset that leaves borrowed objects and "now" dates.
TEST(ColumnDefaults, ResetAndCopyOfTheWholeDeclarationAsEachColumnGivesThem) {
  const Columnas<TTodas>& d = TTodas::Definicion();
  // Runs four resets, with and without the optional object and in both modes, and eight copies,
  // which also vary whether the source has that object and whether relations are included.
  for (bool ruta : {false, true}) {
    for (bool objetos : {false, true}) {
      SCOPED_TRACE(std::string(ruta ? "with" : "without") + " the optional object, " +
                   (objetos ? "Clear" : "construction"));
      TTodas a, b;
      // Both objects start with identical contents, so any later difference comes from the two
      // ways of resetting them.
      Rellenar(a, 1, ruta);
      Rellenar(b, 1, ruta);
      const TDateTime antes = TDateTime::Now();
      d.Reiniciar(a, objetos);
      const TDateTime despues = TDateTime::Now();
      // The bulk reset must come first, because the moment it stored in Alta is passed on here. In
      // construction mode the argument has no effect, since "now" dates are skipped.
      ReinicioPorColumnas(b, d, objetos, a.Alta);
      EXPECT_EQ(Volcado(a), Volcado(b));
      if (objetos) {
        // The exact moment cannot be known, so it is bracketed by clock readings taken just before
        // and after. Cambio must equal Alta exactly, which shows that the clock was read once for
        // both.
        EXPECT_GE(a.Alta.value, antes.value);
        EXPECT_LE(a.Alta.value, despues.value);
        EXPECT_EQ(a.Cambio, a.Alta);
        EXPECT_EQ(a.Zona.Nombre, "?");
      } else {
        // Still the value from Rellenar: 45000, plus 100 for `vez` 1, plus 16 for the column's
        // position, that is 45116. Adding a column before ALTA in the declaration changes this
        // number.
        EXPECT_EQ(a.Alta, TDateTime(45000.0 + 100 + 16));
        EXPECT_EQ(a.Zona.Nombre, "zona 1");
      }
      EXPECT_EQ(a.Nombre, "sin nombre");
      EXPECT_EQ(a.Nota, "");
      EXPECT_EQ(a.Tipo, 'B');
      EXPECT_EQ(a.Clase, '\0');
      EXPECT_TRUE(a.Activo);
      EXPECT_EQ(a.Maximo, -1);
      EXPECT_EQ(a.Orden, 4);
      EXPECT_EQ(a.Corto, -3);
      EXPECT_EQ(a.Grande, int64_t{1} << 40);
      EXPECT_EQ(a.Tope, -1.0);
      EXPECT_EQ(a.Hora, TDateTime(0.5));
      EXPECT_EQ(a.Propio, "propio 1");
    }
    for (bool relaciones : {false, true}) {
      for (bool rutaOrigen : {false, true}) {
        SCOPED_TRACE(std::string(relaciones ? "with" : "without") + " the borrowed objects, " +
                     (ruta ? "to" : "not to") + " an optional object, " + (rutaOrigen ? "from" : "not from") + " one");
        TTodas origen, a, b;
        // The source is filled with `vez` 1 and both targets with 2, so a member left out of the
        // copy is recognisable. Nota ends in 203 in the target against 103 in the source, and must
        // stay so.
        Rellenar(origen, 1, rutaOrigen);
        Rellenar(a, 2, ruta);
        Rellenar(b, 2, ruta);
        d.Copiar(a, origen, relaciones);
        CopiaPorColumnas(b, origen, d, relaciones);
        EXPECT_EQ(Volcado(a), Volcado(b));
        EXPECT_EQ(a.Nombre, origen.Nombre);
        EXPECT_NE(a.Nota, origen.Nota);
        EXPECT_NE(a.Cambio, origen.Cambio);
        EXPECT_EQ(a.Dias, origen.Dias);
        EXPECT_EQ(a.Zona.Nombre, relaciones ? "zona 1" : "zona 2");
        EXPECT_EQ(a.Propio, "propio 1");  // its reset is the class's own, not its copy
      }
    }
  }
  // The same declaration seen from a subclass resets and copies alike.
  static const Columnas<TTodasVista> vista = Columnas<TTodasVista>::De(d);
  TTodasVista a, b, origen;
  Rellenar(a, 1, true);
  Rellenar(b, 1, true);
  vista.Reiniciar(a);
  ReinicioPorColumnas<TTodasVista>(b, vista, true, a.Alta);
  EXPECT_EQ(Volcado(a, vista), Volcado(b, vista));
  // Here the subclass objects are read through the base declaration, so the check does not depend
  // on the converted one being right.
  EXPECT_EQ(Volcado(a), Volcado(b));
  Rellenar(origen, 3, true);
  vista.Copiar(a, origen);
  // `a` is copied through the converted declaration and `b` through the original, from the same
  // source and after equal resets, so equal dumps mean that both copies do the same.
  d.Copiar(b, origen);
  EXPECT_EQ(Volcado(a), Volcado(b));
}

// A member declared under two names: the later declaration's default wins, as one column after
// the other gives it.
class TDoble : public TObjetoTabla<TDoble> {
 public:
  TDoble() { Inicializar(); }
  // NOMBRE and ALIAS share one member, as do ALTA and DESDE. The second of each pair declares no
  // default, so the reset first gives "uno" or the current moment and then replaces it with "" or
  // the empty date.
  static const Columnas<TDoble>& Definicion() {
    using D = TDoble;
    static const Columnas<D> c = Columnas<D>()
                                     .Texto("NOMBRE", &D::Nombre).Defecto(Variant("uno"))
                                     .Texto("ALIAS", &D::Nombre)
                                     .Fecha("ALTA", &D::Alta, Nulo::Nunca).DefectoAhora()
                                     .Fecha("DESDE", &D::Alta)
                                     .Numero("PRECIO", &D::Precio).Defecto(Variant(2.5));
    return c;
  }
  std::string Nombre = "?";
  TDateTime Alta{9};
  double Precio = 9;
};

TEST(ColumnDefaults, AMemberDeclaredTwiceTakesTheLaterDeclarationsDefault) {
  TDoble a, b;
  a.Nombre = b.Nombre = "otro";
  a.Alta = b.Alta = TDateTime(7);
  a.Precio = b.Precio = 1;
  a.Clear();
  // Goes through the columns one by one: Nombre becomes "uno" and then "". The moment passed in
  // does not reach the result, because DESDE overwrites Alta afterwards.
  ReinicioPorColumnas(b, TDoble::Definicion(), true, TDateTime::Now());
  EXPECT_EQ(a.Nombre, "");
  EXPECT_EQ(a.Alta, TDateTime());
  EXPECT_EQ(a.Precio, 2.5);
  EXPECT_EQ(b.Nombre, a.Nombre);
  EXPECT_EQ(b.Alta, a.Alta);
  TDoble origen;
  origen.Nombre = "copiado";
  origen.Precio = 3;
  // Sharing a member does no harm when copying, as both columns bring over the same source value.
  a.Assign(origen);
  EXPECT_EQ(a.Nombre, "copiado");
  EXPECT_EQ(a.Precio, 3.0);
}

// Follows one row through insert, select, update and a second select, checking both the stored
// columns and the state flags.
TEST_F(BusinessObjectBase, RoundTripAppliesNullRulesAndFlags) {
  db::Transaction tr(tdb.database());
  db::Statement s(tr);
  db::Query q(tr);
  TEjemplo e;
  EXPECT_TRUE(e.Nuevo);
  EXPECT_FALSE(e.Modificado);
  EXPECT_FALSE(e.Cargado);
  e.Codigo = "A1";
  e.Importe = 12.5;
  e.Alta = TDateTime::FromParts(2026, 3, 4);
  EXPECT_EQ(e.Insert(s), 1);
  // Inserting ends the new state but does not count as loading: Cargado becomes true only after a
  // Select, and an Update leaves it so.
  EXPECT_FALSE(e.Nuevo || e.Modificado || e.Cargado);

  q.SetSql("SELECT * FROM EJEMPLO");
  q.Open();
  EXPECT_TRUE(q.FieldByName("NOMBRE").IsNull());   // empty text stored as NULL
  EXPECT_TRUE(q.FieldByName("MAXIMO").IsNull());   // -1 means no maximum
  EXPECT_TRUE(q.FieldByName("FAMILIA").IsNull());  // 0 means no family
  EXPECT_EQ(q.FieldByName("ACTIVO").AsString(), "S");

  TEjemplo r;
  r.SetKey(Variant("A1"));
  ASSERT_EQ(r.Select(q), 1);
  EXPECT_TRUE(r.Cargado);
  EXPECT_FALSE(r.Nuevo);
  EXPECT_EQ(r.Maximo, -1);
  EXPECT_DOUBLE_EQ(r.Importe, 12.5);
  EXPECT_TRUE(r.Activo);
  // The parts are given as year, month and day, while the text puts the day first, so 4 March is
  // told apart from 3 April.
  EXPECT_EQ(r.Alta.FormatDate(), "04/03/2026");
  EXPECT_EQ(r.Extra, "");  // optional column the table lacks

  r.Nombre = "Cambio";
  r.Activo = false;
  r.Maximo = 3;
  EXPECT_EQ(r.Update(s), 1);
  EXPECT_TRUE(r.Cargado);
  TEjemplo u;
  u.SetKey(Variant("A1"));
  u.Select(q);
  EXPECT_EQ(u.GetDescripcion(), "Cambio");
  EXPECT_FALSE(u.Activo);
  EXPECT_EQ(u.Maximo, 3);

  u.Clear();
  EXPECT_TRUE(u.Nuevo);
  EXPECT_FALSE(u.Cargado);
  EXPECT_TRUE(u.Activo);  // declared default
  EXPECT_EQ(u.Maximo, -1);
  EXPECT_TRUE(notes.texts().empty());
}

TEST_F(BusinessObjectBase, GenericOperationsOnKeysPresentAndMissing) {
  // The doubled quote belongs to the SQL literal only. The stored code is O'HARA, and the key set
  // below is written with a single quote.
  tdb.Exec("INSERT INTO SECUENCIAL VALUES (7); INSERT INTO EJEMPLO (CODIGO, NOMBRE) VALUES ('O''HARA', 'Irish');");
  db::Transaction tr(tdb.database());
  db::Statement s(tr);
  db::Query q(tr);

  TSecuencial seq;
  seq.SetKey(Variant("7"));
  EXPECT_TRUE(seq.Exists(q));
  // The key was given as the text "7" and comes back as the number 7, the type of the Id member.
  EXPECT_EQ(seq.GetKey(), Variant(7));  // the key as the database stores it

  // A key holding a quote is read and deleted like any other.
  TEjemplo quoted;
  quoted.SetKey(Variant("O'HARA"));
  EXPECT_TRUE(quoted.Exists(q));
  EXPECT_EQ(quoted.Select(q), 1);
  EXPECT_EQ(quoted.Nombre, "Irish");
  EXPECT_EQ(quoted.Delete(s), 1);
  EXPECT_FALSE(quoted.Exists(q));

  // Select of a missing key returns 0 and leaves fields and flags untouched.
  TEjemplo missing;
  missing.SetKey(Variant("NOPE"));
  missing.Nombre = "kept";
  EXPECT_EQ(missing.Select(q), 0);
  EXPECT_EQ(missing.Nombre, "kept");
  EXPECT_TRUE(missing.Nuevo);
  // Delete of a missing key returns 0 and still clears the flags.
  missing.SetModificado(true);
  EXPECT_EQ(missing.Delete(s), 0);
  EXPECT_FALSE(missing.Nuevo || missing.Modificado || missing.Cargado);
  EXPECT_TRUE(notes.texts().empty());
}

TEST_F(BusinessObjectBase, DatabaseErrorsGoToTheNotifierWithTheExactTexts) {
  db::Transaction tr(tdb.database());
  db::Statement s(tr);
  db::Query q(tr);
  // Keeps TEjemplo's columns but points to a table that has none of them, with a key of two fields
  // for which one value is given. All three operations are expected to fail, and each must leave
  // exactly one notice.
  class TSucursal : public TEjemplo {
   public:
    TSucursal() {
      Tabla = "BANCOSUC";
      CamposClave = "ENTIDAD;SUCURSAL";
      NombreEntidad = "Sucursal";
    }
  } composite;
  composite.SetKey(Variant("0001"));
  composite.SetModificado(true);
  EXPECT_FALSE(composite.Exists(q));
  EXPECT_EQ(composite.Select(q), 0);
  EXPECT_EQ(composite.Delete(s), 0);
  EXPECT_TRUE(composite.Modificado);  // a failed delete leaves the flags
  const auto e = notes.entries();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].caption, "Error");
  // Entries follow the order of the calls. For Exists and Select the text stops after the blank
  // line, with no error message; for Delete the message follows, so only the beginning is compared
  // and the length must be greater.
  EXPECT_EQ(e[0].text, "Existe - Sucursal\n\n");
  EXPECT_EQ(e[1].text, "Consulta - Sucursal\n\n");
  EXPECT_EQ(e[2].text.rfind("Eliminar - Sucursal\n\n", 0), 0u);
  EXPECT_GT(e[2].text.size(), std::string("Eliminar - Sucursal\n\n").size());  // the error's message
}

TEST_F(BusinessObjectBase, CompositeKeyRelationExpressionAndGroup) {
  // The neighbouring row (7, 13) shares the first part of the key with the row under test, so a
  // statement that bound only ENTIDAD would reach both.
  tdb.Exec("INSERT INTO ZONA (ZONA_, NOMBRE) VALUES (3, 'Puerto');"
           "INSERT INTO OFICINA (ENTIDAD, SUCURSAL, NOMBRE) VALUES (7, 13, 'Vecina');");
  db::Transaction tr(tdb.database());
  db::Statement s(tr);
  db::Query q(tr);
  TOficina o;
  o.SetKey(Variant("7;12"));
  EXPECT_EQ(o.Entidad, 7);
  EXPECT_EQ(o.Sucursal, 12);
  EXPECT_EQ(o.GetKey(), Variant("7;12"));
  EXPECT_FALSE(o.Exists(q));
  // Nombre is empty and Zona.Codigo is 0; the relation's 0 is stored as NULL, just like the empty
  // name.
  ASSERT_EQ(o.Insert(s), 1);  // no name, no zone: both stored as NULL
  EXPECT_EQ(TestDatabaseValue(tr, "SELECT COUNT(*) FROM OFICINA WHERE ZONA_ IS NULL AND NOMBRE IS NULL"), "1");
  TOficina sinNombre;
  sinNombre.SetKey(Variant("7;12"));
  ASSERT_EQ(sinNombre.Select(q), 1);
  EXPECT_EQ(sinNombre.Nombre, "-");  // read through its expression

  o.Zona.Codigo = 3;
  o.Nombre = "Centro";
  ASSERT_EQ(o.Update(s), 1);
  TOficina leida;
  leida.SetKey(o.GetKey());
  EXPECT_TRUE(leida.Exists(q));
  ASSERT_EQ(leida.Select(q), 1);
  EXPECT_EQ(leida.GetDescripcion(), "Centro");
  EXPECT_EQ(leida.Zona.Codigo, 3);
  EXPECT_EQ(leida.Zona.Nombre, "Puerto");  // the joined name, through its expression

  TOficina copia;
  copia.Assign(leida);
  EXPECT_EQ(copia.GetKey(), Variant("7;12"));
  EXPECT_EQ(copia.Zona.Nombre, "Puerto");  // the borrowed object copied whole
  copia.Clear();
  EXPECT_EQ(copia.Zona.Nombre, "?");  // and cleared through its own Clear

  // The group is read only when the row has it, and then wholly.
  q.Close();
  // RDB$DATABASE is Firebird's one-row system table, so this yields a single row of constants with
  // exactly the chosen columns. None of these three rows has NOMZONA, and the first two load all
  // the same.
  q.SetSql("SELECT 7 AS ENTIDAD, 12 AS SUCURSAL, 'X' AS NOMBRE, 0 AS ZONA_ FROM RDB$DATABASE");
  q.Open();
  leida.LoadFromDataSet(q);
  EXPECT_EQ(leida.Responsable, "");
  q.Close();
  q.SetSql("SELECT 7 AS ENTIDAD, 12 AS SUCURSAL, 'X' AS NOMBRE, 0 AS ZONA_, 'Ana' AS RESP, 55 AS RESPTEL FROM RDB$DATABASE");
  q.Open();
  leida.LoadFromDataSet(q);
  EXPECT_EQ(leida.Responsable, "Ana");
  EXPECT_EQ(leida.Telefono, 55);
  q.Close();
  // RESP is present, so the group has begun and RESPTEL is required: its absence is an error
  // instead of a group skipped or half filled.
  q.SetSql("SELECT 7 AS ENTIDAD, 12 AS SUCURSAL, 'X' AS NOMBRE, 0 AS ZONA_, 'Ana' AS RESP FROM RDB$DATABASE");
  q.Open();
  EXPECT_THROW(leida.LoadFromDataSet(q), db::Error);
  q.Close();

  // The key reaches the statements bound, both parts: the neighbouring branch stays.
  leida.SetKey(Variant("7;12"));
  EXPECT_EQ(leida.Delete(s), 1);
  EXPECT_EQ(TestDatabaseValue(tr, "SELECT LIST(SUCURSAL) FROM OFICINA"), "13");
  EXPECT_TRUE(notes.texts().empty());

  // Errors reach the caller under this class's policy.
  TOficina rota;
  // The table name is read when the statement is made, so changing it after construction is enough
  // to make the operations fail.
  rota.Tabla = "NO_EXISTE";
  EXPECT_THROW(rota.Select(q), db::Error);
  EXPECT_THROW(rota.Delete(s), db::Error);
}

TEST_F(BusinessObjectBase, NavigationOverTheBrowseDataset) {
  Seed("EJEMPLO", "CODIGO", {"A", "B", "C"});
  db::Transaction tr(tdb.database());
  db::Query browse(tr);
  browse.SetSql("SELECT * FROM EJEMPLO ORDER BY CODIGO");
  browse.Open();
  TEjemplo e;
  // The object only points to the query, which must stay alive and open while it is used for
  // navigation. Moving also loads the row, as Codigo and Cargado show.
  e.DataSetNavegacion = &browse;
  EXPECT_TRUE(e.FindFirst());
  EXPECT_EQ(e.Codigo, "A");
  EXPECT_TRUE(e.Cargado);
  EXPECT_TRUE(e.Next());
  EXPECT_EQ(e.Codigo, "B");
  EXPECT_TRUE(e.Last());
  EXPECT_EQ(e.Codigo, "C");
  EXPECT_TRUE(e.Next());  // already on the last record: true, key unchanged
  EXPECT_EQ(e.Codigo, "C");
  EXPECT_TRUE(e.Prior());
  EXPECT_EQ(e.Codigo, "B");
  EXPECT_TRUE(e.First());
  EXPECT_EQ(e.Codigo, "A");

  db::Query empty(tr);
  empty.SetSql("SELECT * FROM EJEMPLO WHERE 1 = 0");
  empty.Open();
  // On an empty dataset moving returns false and loads nothing, so Codigo keeps the "A" from the
  // earlier one.
  e.DataSetNavegacion = &empty;
  EXPECT_FALSE(e.First());
  EXPECT_FALSE(e.Last());
  EXPECT_FALSE(e.FindFirst());
  EXPECT_EQ(e.Codigo, "A");

  TEjemplo unassigned;
  // This throws even though TEjemplo's database errors otherwise go to the notifier.
  EXPECT_THROW(unassigned.Next(), db::Error);  // no browse dataset: the caller hears of it
}

TEST_F(BusinessObjectBase, BaseInsertAndUpdateStoreNothing) {
  // Derives straight from the base class, with no table or column declaration. Insert and Update
  // must then report 0 rows and leave Nuevo and Modificado as they were, and the key is unassigned
  // since no key columns are named.
  class TNada : public TObjetoGestion {
   public:
    void Clear() override {}
    bool LoadFromDataSet(db::DataSet&) override { return true; }
  } nada;
  db::Transaction tr(tdb.database());
  db::Statement s(tr);
  nada.SetModificado(true);
  EXPECT_EQ(nada.Insert(s), 0);
  EXPECT_EQ(nada.Update(s), 0);
  EXPECT_TRUE(nada.Nuevo);
  EXPECT_TRUE(nada.Modificado);
  EXPECT_TRUE(nada.GetKey().IsUnassigned());
}

// One case of code proposal: the codes already stored, the code the object holds, the maximum
// length and the result. The name becomes part of the test's name, so it must be unique and made
// of letters, digits or underscores.
struct CodeCase {
  const char* name;
  std::vector<const char*> existing;
  const char* current;
  int length;
  const char* expected;
};

class NextFreeCode : public BusinessObjectBase, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(NextFreeCode, ProposesTheLowestFreeCode) {
  const CodeCase& c = GetParam();
  {
    db::Transaction tr(tdb.database());
    db::Statement s(tr);
    s.SetSql("INSERT INTO EJEMPLO (CODIGO) VALUES (:C)");
    for (const char* code : c.existing) {
      s.ParamByName("C") = code;
      s.ExecQuery();
    }
    // The rows have to be committed before the block ends, because the search below runs in a
    // transaction of its own.
    if (tr.InTransaction()) tr.Commit();
  }
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  TEjemplo e;
  e.LongitudCodigo = static_cast<uint16_t>(c.length);
  e.Codigo = c.current;
  EXPECT_EQ(e.GetNextCode(q), Variant(c.expected));
  // The search must leave the caller's query closed and the object unchanged; it only returns a
  // proposal.
  EXPECT_FALSE(q.Active());
  EXPECT_EQ(e.Codigo, c.current);  // the caller stores the result
}

std::vector<const char*> Range(const char* prefix, int from, int to, int width) {
  static std::vector<std::string> storage;
  std::vector<const char*> out;
  // The result holds pointers into these strings, and short strings keep their characters inside
  // the object, so the vector must not reallocate while it is being filled. Room is reserved for
  // 200 codes, the most that one call may add.
  storage.reserve(storage.size() + 200);
  for (int i = from; i <= to; ++i) {
    std::string n = std::to_string(i);
    while (static_cast<int>(n.size()) < width) n.insert(0, "0");
    storage.push_back(prefix + n);
    out.push_back(storage.back().c_str());
  }
  return out;
}

// A numeric code is searched from the current one upwards: from 125, with 126, 127 and 129 taken,
// it gives 128, and 0042 keeps its four digits. With a prefix the search starts at the bottom, so
// A0012 gives the gap A0003, and a full A01 to A99 grows to A100. MESAS fills all 5 characters and
// leaves no room for digits, so the plain number 3 is proposed, "05" counting as 5. Beyond
// 2147483647 the number goes on instead of wrapping.
INSTANTIATE_TEST_SUITE_P(
    Cases, NextFreeCode,
    ::testing::Values(
        CodeCase{"NumericNoCurrentCode", {"1", "2", "3", "5"}, "", 8, "4"},
        CodeCase{"NumericEmptyTable", {}, "", 8, "1"},
        CodeCase{"NumericAboveCurrent", {"126", "127", "129"}, "125", 8, "128"},
        CodeCase{"LeadingZeros", {"0043", "0044"}, "0042", 8, "0045"},
        CodeCase{"PrefixGap", {"A0001", "A0002", "A0004"}, "A0012", 8, "A0003"},
        CodeCase{"PrefixGrowsBeyondWidth", Range("A", 1, 99, 2), "A12", 8, "A100"},
        CodeCase{"PrefixWithoutDigits", {}, "ABC", 8, "ABC1"},
        CodeCase{"PrefixAsLongAsTheCode", {"1", "2", "05"}, "MESAS", 5, "3"},
        CodeCase{"HexLookingCodeIsAPrefix", {"x01"}, "x12", 8, "x02"},
        CodeCase{"MinusOneIsAPrefix", {}, "-1", 8, "-1"},
        CodeCase{"NumericOverflowDoesNotWrap", {"2147483647"}, "2147483646", 14, "2147483648"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BusinessObjectBase, NextCodeOfSequentialAndCompositeKeys) {
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  TSecuencial seq;
  EXPECT_EQ(seq.GetNextCode(q), Variant(1));
  Seed("SECUENCIAL", "ID", {"2", "3"});
  EXPECT_EQ(seq.GetNextCode(q), Variant(1));
  Seed("SECUENCIAL", "ID", {"1"});
  // A new transaction, begun after the commits above, sees all three rows whatever its isolation
  // level. With 1, 2 and 3 taken the next code is 4.
  db::Transaction tr2(tdb.database());
  db::Query q2(tr2);
  EXPECT_EQ(seq.GetNextCode(q2), Variant(4));

  TEjemplo composite;
  // A key of several fields has no single next code, so the answer is NULL, decided before the
  // query is used.
  composite.CamposClave = "ENTIDAD;SUCURSAL";
  q2.SetSql("SELECT 1 FROM RDB$DATABASE");
  EXPECT_TRUE(composite.GetNextCode(q2).IsNull());
  EXPECT_EQ(q2.Sql(), "SELECT 1 FROM RDB$DATABASE");  // the query was not touched
}

TEST_F(BusinessObjectBase, PacksTakeFreeArticleCodes) {
  Seed("ARTICULO", "ARTICULO_", {"P01", "P02"});
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  TEjemplo pack;
  // Although the object names PACK as its table, the codes in use are looked up in ARTICULO: P01
  // and P02 exist there, so P03 is the first free one.
  pack.Tabla = "PACK";
  pack.CamposClave = "PACK_";
  pack.LongitudCodigo = 14;
  pack.Codigo = "P01";
  EXPECT_EQ(pack.GetNextCode(q), Variant("P03"));
}

TEST_F(BusinessObjectBase, KeyConditionInsertOnlyColumnKeptNullsAndStepByStepGroup) {
  tdb.Exec("CREATE TABLE CUENTA (LOGIN VARCHAR(20) NOT NULL PRIMARY KEY, NOTA VARCHAR(20), ALTA INTEGER,"
           " REF INTEGER, A1 INTEGER, A2 INTEGER, A3 INTEGER, A4 INTEGER);");
  db::Transaction tr(tdb.database());
  db::Statement s(tr);
  db::Query q(tr);
  TCuenta c;
  c.Login = "Ana";
  c.Nota = "x";
  c.Alta = 5;
  c.Ref = 9;
  ASSERT_EQ(c.Insert(s), 1);
  c.Login = "ANA";  // the row is found whatever the case of its key
  c.Alta = 6;
  c.Ref = 0;
  ASSERT_EQ(c.Update(s), 1);
  // ALTA stays at 5 although the object held 6, as it is written only on insert. Ref was 0 and is
  // stored as NULL, which COALESCE shows as -1.
  EXPECT_EQ(TestDatabaseValue(tr, "SELECT ALTA || '/' || COALESCE(REF, -1) FROM CUENTA"), "5/-1");

  TCuenta leida;
  leida.Login = "ana";
  leida.Ref = 7;
  ASSERT_EQ(leida.Select(q), 1);
  // The stored spelling replaces the "ana" used for the search, and it also shows that the update
  // made with "ANA" did not rewrite the key.
  EXPECT_EQ(leida.Login, "Ana");
  EXPECT_EQ(leida.Ref, 7);  // the stored NULL leaves it
  EXPECT_EQ(leida.NotaLeida, "x");
  TCuenta copia;
  copia.Ref = 3;
  copia.Assign(leida);
  EXPECT_EQ(copia.Nota, "x");
  EXPECT_EQ(copia.Ref, 3);

  // A1 is read, the optional A2 is skipped, the missing A3 ends the group: A4 keeps its value
  // although the row has it.
  q.Close();
  q.SetSql("SELECT 'B' AS LOGIN, 'y' AS NOTA, 1 AS ALTA, 2 AS REF, 10 AS A1, 40 AS A4 FROM RDB$DATABASE");
  q.Open();
  TCuenta g;
  // Negative marks, unlike both the row's values and the defaults, show which members the load has
  // touched.
  g.A2 = -2;
  g.A3 = -3;
  g.A4 = -4;
  g.LoadFromDataSet(q);
  EXPECT_EQ(g.Ref, 2);
  EXPECT_EQ(g.A1, 10);
  EXPECT_EQ(g.A2, -2);
  EXPECT_EQ(g.A3, -3);
  EXPECT_EQ(g.A4, -4);
  EXPECT_TRUE(g.Cargado);
}

}  // namespace
