// The checks every business object declared through Columnas passes: clearing, copying and
// storing its row work column by column as its declaration says. Each test folder instantiates
// them for its own classes:
//
//   using Objetos = ::testing::Types<TIva, TMarca>;
//   INSTANTIATE_TYPED_TEST_SUITE_P(Catalogo, TablaObjetos, Objetos);
//
// A class whose row refers to others' rows specialises `testing_support::Preparacion` before
// that line.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/columnas.h"
#include "platform/db/query.h"
#include "support/recording_notifier.h"
#include "support/test_database.h"

namespace testing_support {

// What a class needs before its sample row can be stored and read back: referred rows, attached
// objects. The default needs nothing.
template <class T>
struct Preparacion {
  static void Objeto(T&) {}
  static void Filas(TestDatabase&, const T&) {}
};

// The class's own rules applied to the filled sample before it is stored, where reading the row
// back fixes some columns from others (a switch that forces two values, say). Default: none.
template <class T>
struct AjusteMuestra {
  static void Aplicar(T&) {}
};

// What the class's Insert sets itself and the row stores in its own way (a registration date
// stamped at the insert and stored as the day, say), applied to the inserted object before the
// row read back is compared with it. Default: none.
template <class T>
struct AjusteInsertado {
  static void Aplicar(T&) {}
};

// A value of the column's kind that differs from its default and fits any column width (texts
// are one capital letter, as short codes and upper-cased keys need).
template <class T>
Variant Muestra(const typename Columnas<T>::Columna& c, int i) {
  switch (c.tipo) {
    case TipoColumna::Texto:
      return Variant(std::string(1, static_cast<char>('B' + i % 24)));
    case TipoColumna::Entero:
    case TipoColumna::Entero64:
      return Variant(100 + i);
    case TipoColumna::Numero:
      return Variant(100.5 + i);
    case TipoColumna::Logico:
    case TipoColumna::Flag:
      return Variant(!c.defecto.ToBool());
    case TipoColumna::Fecha:
      return Variant(TDateTime(45000.0 + i));
    case TipoColumna::Hora:  // whole hours: exact in a TIME column
      return Variant(TDateTime((1 + i % 23) / 24.0));
  }
  return Variant();
}

// Every stored column (key and relations included) set to its sample value.
template <class T>
void Rellenar(T& obj) {
  int i = 0;
  for (const auto& c : T::Definicion().columnas())
    if (c.escribir || c.clave) c.poner(obj, Muestra<T>(c, i++));
}

template <class T>
std::string Columnas(const T& obj) {
  std::string out;
  for (const auto& c : T::Definicion().columnas())
    out += c.nombre + "=" + c.natural(obj).ToString() + ";";
  return out;
}

template <class T>
class TablaObjetos : public ::testing::Test {
 protected:
  RecordingNotifier notes;
};
TYPED_TEST_SUITE_P(TablaObjetos);

TYPED_TEST_P(TablaObjetos, ClearGivesTheDeclaredDefaults) {
  TypeParam obj;
  Preparacion<TypeParam>::Objeto(obj);
  Rellenar(obj);
  obj.SetCargado(true);
  const TDateTime antes = TDateTime::Now();
  obj.Clear();
  const TDateTime despues = TDateTime::Now();
  TypeParam esperado;
  Preparacion<TypeParam>::Objeto(esperado);
  for (const auto& c : TypeParam::Definicion().columnas()) {
    if (c.relacion || !c.reiniciar) continue;
    if (c.ahora) {  // the moment of the Clear
      const double v = c.natural(obj).ToDateTime().value;
      EXPECT_TRUE(v >= antes.value && v <= despues.value) << c.nombre;
      continue;
    }
    c.poner(esperado, c.defecto);
    EXPECT_EQ(c.natural(obj), c.natural(esperado)) << c.nombre;
  }
  EXPECT_TRUE(obj.Nuevo);
  EXPECT_FALSE(obj.Modificado || obj.Cargado);
}

// Every column is copied (a joined column of a borrowed object with its object), except those
// declared as left by Assign (SinCopia), which keep what the copy held.
TYPED_TEST_P(TablaObjetos, AssignCopiesEveryColumn) {
  TypeParam origen, copia;
  Preparacion<TypeParam>::Objeto(origen);
  Preparacion<TypeParam>::Objeto(copia);
  Rellenar(origen);
  std::vector<Variant> antes;
  for (const auto& c : TypeParam::Definicion().columnas()) antes.push_back(c.natural(copia));
  copia.Assign(origen);
  size_t i = 0;
  for (const auto& c : TypeParam::Definicion().columnas()) {
    const Variant esperado = c.sinCopia ? antes[i] : c.natural(origen);
    EXPECT_EQ(c.natural(copia), esperado) << c.nombre;
    ++i;
  }
  EXPECT_TRUE(copia.Nuevo);  // the flags are not copied
}

TYPED_TEST_P(TablaObjetos, InsertThenSelectGivesTheSameRow) {
  TestDatabase tdb;
  TypeParam fila;
  Preparacion<TypeParam>::Objeto(fila);
  Rellenar(fila);
  AjusteMuestra<TypeParam>::Aplicar(fila);
  Preparacion<TypeParam>::Filas(tdb, fila);
  {
    db::Transaction tr(tdb.database());
    db::Statement s(tr);
    ASSERT_EQ(fila.Insert(s), 1);
    tr.Commit();
  }
  AjusteInsertado<TypeParam>::Aplicar(fila);
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  TypeParam leida;
  Preparacion<TypeParam>::Objeto(leida);
  leida.SetKey(fila.GetKey());
  ASSERT_EQ(leida.Select(q), 1);
  for (const auto& c : TypeParam::Definicion().columnas()) {
    if (c.escribir || c.clave) {
      EXPECT_EQ(c.natural(leida), c.natural(fila)) << c.nombre;
    }
  }
  EXPECT_TRUE(this->notes.texts().empty());
}

REGISTER_TYPED_TEST_SUITE_P(TablaObjetos, ClearGivesTheDeclaredDefaults, AssignCopiesEveryColumn,
                            InsertThenSelectGivesTheSameRow);

}  // namespace testing_support
