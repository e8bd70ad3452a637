/*
 * Checks how TLocalizador finds the next free code and how it is stored, loaded, cleared and
 * copied. The search takes the lowest number not in use, looking at the stored rows and, when a
 * room is attached, at the codes that room holds in memory. Helpers write rows through the shared
 * statement and read them through a query on the same transaction, so nothing needs committing.
 * Several tests pin differences between neighbouring operations, such as how Insert and Update
 * treat letter case and a room code of 0.
 */
#include "tills/localizador.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/excepciones.h"
#include "platform/db/query.h"
#include "support/recording_notifier.h"
#include "support/test_database.h"
#include "tills/salon.h"

using testing_support::RecordingNotifier;
using testing_support::TestDatabase;

namespace {

// The terrace (room 2) with its tables, seen through one open transaction.
class Localizadores : public ::testing::Test {
 protected:
  // Room 2 and picture 3 are the codes used by the round trip; the room's name and its picture 7
  // must come back through the locator's Select.
  void SetUp() override {
    tdb.Exec(
        "INSERT INTO SALON (SALON_, NOMBRE, CODIMAGEN_) VALUES (2, 'Terraza', 7);"
        "INSERT INTO IMAGENES_SALON (CODIMAGEN_, NOMBRE_) VALUES (3, 'mesa redonda');");
  }
  // Returns the first row as one text, with "|" between fields and "<null>" for NULL, for example
  // "M05|2|5|0". No row gives an empty text. It opens its own query, so q is left undisturbed.
  std::string Fila(const std::string& sql) {
    db::Query v(tr);
    v.SetSql(sql);
    v.Open();
    std::string out;
    // The row count is part of the loop condition, so no field is read from an empty result.
    for (int i = 0; v.RecordCount() > 0 && i < v.FieldCount(); ++i)
      out += (i ? "|" : "") + (v.Fields(i).IsNull() ? std::string("<null>") : v.Fields(i).AsString());
    return out;
  }
  // Stores every code with the kind MESA, even B01. Numbering for BARRA still counts that B01,
  // which shows that the letter of the code decides and not the stored kind.
  void Guardar(const std::vector<std::string>& codigos) {
    for (const auto& c : codigos) {
      s.Close();
      s.SetSql("INSERT INTO LOCALIZADOR (LOCALIZADOR_, TIPO) VALUES (:C, 'MESA')");
      s.ParamByName("C").SetString(c);
      s.ExecQuery();
    }
  }
  // Asks a new object each time, so the answer depends on the kind and the room passed in and on
  // the rows stored, not on an earlier call.
  std::string Siguiente(const std::string& tipo, TSalon* salon = nullptr) {
    TLocalizador l;
    l.SetTipo(tipo);
    l.Salon = salon;
    return l.GetNextCode(q).ToString();
  }

  TestDatabase tdb;
  RecordingNotifier notes;
  db::Transaction tr{tdb.database()};
  db::Query q{tr};
  db::Statement s{tr};
};

// Both ends are included and numbers below 10 get a zero: Serie('M', 1, 9) runs from M01 to M09.
std::vector<std::string> Serie(char letra, int desde, int hasta) {
  std::vector<std::string> out;
  for (int i = desde; i <= hasta; ++i)
    out.push_back(std::string(1, letra) + (i < 10 ? "0" : "") + std::to_string(i));
  return out;
}

TEST_F(Localizadores, NextFreeCodeOfTheKind) {
  struct Caso {
    const char* que;
    std::vector<std::string> guardados;
    const char* tipo;
    const char* esperado;
  } casos[] = {
      {"no table yet", {}, "MESA", "M01"},
      {"a gap", {"M01", "M02", "M04"}, "MESA", "M03"},
      {"after M09 comes M10", Serie('M', 1, 9), "MESA", "M10"},
      {"tables do not count for the bar", {"M01", "M02", "B01"}, "BARRA", "B02"},
      {"non-numbered codes are skipped", {"M01", "MX2", "M0", "BAR"}, "MESA", "M02"},
      {"the kind is matched exactly", {"M01"}, "mesa", ""},
      {"any other kind has no numbering", {"M01"}, "TERRAZA", ""},
  };
  // The cases share one transaction, so the table is emptied before each of them. In the gap case
  // 1, 2 and 4 are taken and the answer is M03; in the case with MX2, M0 and BAR those codes are
  // passed over and M01 alone counts, giving M02.
  for (const auto& c : casos) {
    s.Close();
    s.SetSql("DELETE FROM LOCALIZADOR");
    s.ExecQuery();
    Guardar(c.guardados);
    EXPECT_EQ(Siguiente(c.tipo), c.esperado) << c.que;
  }
}

// With M01 to M99 taken the next number is 100, and M100 has four characters. The call must throw,
// and its message has to name the code that did not fit.
TEST_F(Localizadores, AFullRangeIsAClearErrorNotACodeThatDoesNotFit) {
  Guardar(Serie('M', 1, 99));
  try {
    Siguiente("MESA");
    FAIL() << "M100 does not fit a three-character code";
  } catch (const ELocalizadorException& e) {
    EXPECT_NE(std::string(e.what()).find("M100"), std::string::npos) << e.what();
  }
}

TEST_F(Localizadores, CodesHeldByTheRoomInMemoryAreTaken) {
  // The room's locators are never stored. Numbers 1 and 3 are taken in memory, so 2 is free; once
  // M02 is in the table, the two sources together hold 1 to 3 and the answer becomes M04.
  TSalon terraza;
  for (const char* c : {"M01", "M03"}) {
    terraza.Localizadores.push_back(std::make_unique<TLocalizador>());
    terraza.Localizadores.back()->SetLocalizador(c);
  }
  EXPECT_EQ(Siguiente("MESA", &terraza), "M02") << "nothing stored: the room's M01 is skipped";
  Guardar({"M02"});
  EXPECT_EQ(Siguiente("MESA", &terraza), "M04");
}

TEST_F(Localizadores, NumberingMode1TakesTheGenericCode) {
  Guardar({"M01"});
  TLocalizador l;
  l.SetTipo("MESA");
  l.SetLocalizador("M01");
  l.ModoNumeracion = 1;
  EXPECT_EQ(l.GetNextCode(q).ToString(), "M02");
}

TEST_F(Localizadores, RoundTripKeepsEveryColumnAndTheFontStyleBits) {
  TSalon terraza;
  terraza.SetCodigo(2);
  TLocalizador l;
  // Lower case on purpose: Insert stores the code as M05, as the row read below shows.
  l.SetLocalizador("m05");
  l.SetTipo("MESA");
  l.SetDescLoc("Junto a la fuente");
  l.SetTarifa("2");
  l.SetNComensales(4);
  l.SetPixelsLeft(10);
  l.SetPixelsTop(20);
  l.SetPixelsWidth(64);
  l.SetPixelsHeight(48);
  l.SetCodImagen(3);
  // Two style flags joined in one number, which is the 5 expected in FONT_STYLE.
  l.Fuente = {"Arial", 255, 12, TLocalizador::kNegrita | TLocalizador::kSubrayado};
  l.LOCVISIBLE = false;
  l.LOCANGLE = 90;
  l.Salon = &terraza;
  ASSERT_EQ(l.Insert(s), 1);
  EXPECT_EQ(Fila("SELECT LOCALIZADOR_, SALON, FONT_STYLE, LOCVISIBLE FROM LOCALIZADOR"), "M05|2|5|0");

  // An empty room attached before Select. The load fills it with the code, name and picture of
  // room 2, so the caller supplies the object and the locator writes into it.
  TSalon otra;
  TLocalizador leido;
  leido.Salon = &otra;
  leido.SetLocalizador("M05");
  ASSERT_EQ(leido.Select(q), 1);
  EXPECT_EQ(leido.TIPO, "MESA");
  EXPECT_EQ(leido.DESCLOC, "Junto a la fuente");
  EXPECT_EQ(leido.TARIFA, "2");
  EXPECT_EQ(leido.NCOMENSALES, 4);
  // One sum for four columns: 10 + 20 + 64 + 48 = 142.
  EXPECT_EQ(leido.PIXELS_LEFT + leido.PIXELS_TOP + leido.PIXELS_WIDTH + leido.PIXELS_HEIGHT, 142);
  EXPECT_EQ(leido.CODIMAGEN_, 3);
  EXPECT_EQ(leido.Fuente.Name, "Arial");
  EXPECT_EQ(leido.Fuente.Color, 255);
  EXPECT_EQ(leido.Fuente.Size, 12);
  EXPECT_EQ(leido.Fuente.Style, TLocalizador::kNegrita | TLocalizador::kSubrayado);
  EXPECT_FALSE(leido.LOCVISIBLE);
  EXPECT_EQ(leido.LOCANGLE, 90);
  EXPECT_EQ(otra.SALON_, 2);
  EXPECT_EQ(otra.NOMBRE, "Terraza");
  EXPECT_EQ(otra.CODIMAGEN_, 7);
  EXPECT_TRUE(leido.Cargado);

  // Sets a style of no bits, to show that Update writes 0 over the earlier 5.
  leido.Fuente.Style = 0;
  leido.SetNComensales(6);
  ASSERT_EQ(leido.Update(s), 1);
  EXPECT_EQ(Fila("SELECT NCOMENSALES, FONT_STYLE FROM LOCALIZADOR"), "6|0");
}

// The same room with code 0 is written as 0 by Insert and as NULL by Update. Without a room,
// Insert writes NULL too.
TEST_F(Localizadores, RoomCodeRulesOfInsertAndUpdate) {
  TSalon sinCodigo;  // a room whose code is 0
  TLocalizador l;
  l.SetLocalizador("B01");
  l.SetTipo("BARRA");
  l.Salon = &sinCodigo;
  l.Insert(s);
  EXPECT_EQ(Fila("SELECT SALON FROM LOCALIZADOR"), "0");
  l.Update(s);
  EXPECT_EQ(Fila("SELECT SALON FROM LOCALIZADOR"), "<null>");
  l.Salon = nullptr;
  // The row has to go before the second Insert, because the code is already stored and Fila looks
  // at the first row only.
  l.Delete(s);
  l.Insert(s);
  EXPECT_EQ(Fila("SELECT SALON FROM LOCALIZADOR"), "<null>");
}

// Insert changes the case of what it stores but not of the member, so the object still holds
// "m05". Update and Exists search with that text and find nothing until the code is set to "M05".
TEST_F(Localizadores, UpdateAndDeleteUseTheCodeAsHeld) {
  TLocalizador l;
  l.SetLocalizador("m05");
  l.SetTipo("MESA");
  l.Insert(s);
  EXPECT_EQ(l.Update(s), 0) << "m05 does not find M05";
  EXPECT_FALSE(l.Exists(q));
  l.SetLocalizador("M05");
  EXPECT_TRUE(l.Exists(q));
  EXPECT_EQ(l.Delete(s), 1);
  // After Delete the object still counts as loaded although its row is gone, so Cargado does not
  // prove that the row exists.
  EXPECT_TRUE(l.Cargado);
  EXPECT_FALSE(l.Nuevo || l.Modificado);
  EXPECT_EQ(l.Select(q), 0);
}

// The code and kind survive, while the rest returns to its defaults: tariff "1", picture 0,
// visible. The pointer to the room is dropped.
TEST_F(Localizadores, ClearKeepsCodeAndKind) {
  TSalon terraza;
  TLocalizador l;
  l.SetLocalizador("M07");
  l.SetTipo("MESA");
  l.SetTarifa("3");
  l.SetCodImagen(4);
  l.LOCVISIBLE = false;
  l.Salon = &terraza;
  l.Clear();
  EXPECT_EQ(l.LOCALIZADOR_, "M07");
  EXPECT_EQ(l.TIPO, "MESA");
  EXPECT_EQ(l.TARIFA, "1");
  EXPECT_EQ(l.CODIMAGEN_, 0);
  EXPECT_TRUE(l.LOCVISIBLE);
  EXPECT_EQ(l.Salon, nullptr);
  EXPECT_EQ(l.GetDescripcion(), "M07");
  EXPECT_EQ(l.GetImagen(), "0");
}

// The source has no description, and the target receives its code M02 as DESCLOC. Both objects
// then point to the same room, which must outlive them.
TEST_F(Localizadores, AssignTakesTheSourceNameAsDescriptionAndSharesTheRoom) {
  TSalon terraza;
  TLocalizador a, b;
  a.SetLocalizador("M02");
  a.SetTipo("MESA");
  a.Salon = &terraza;
  a.Fuente.Style = TLocalizador::kCursiva;
  b.Assign(a);
  EXPECT_EQ(b.DESCLOC, "M02");
  EXPECT_EQ(b.Salon, &terraza);
  EXPECT_EQ(b.Fuente.Style, TLocalizador::kCursiva);
  EXPECT_TRUE(b.Nuevo);
}

// A plain SELECT on LOCALIZADOR does not deliver the picture code. The load accepts that and keeps
// the 9 already held, so an object reused for another row can carry an old picture.
TEST_F(Localizadores, LoadWithoutThePictureColumnKeepsThePictureCode) {
  Guardar({"M01"});
  TLocalizador l;
  l.SetCodImagen(9);
  q.SetSql("SELECT * FROM LOCALIZADOR");
  q.Open();
  l.LoadFromDataSet(q);
  EXPECT_EQ(l.CODIMAGEN_, 9);
  EXPECT_EQ(l.LOCALIZADOR_, "M01");
}

}  // namespace
