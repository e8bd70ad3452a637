// Offers of a small bar: a happy hour on drinks, a 2x1 on a brand, a volume price on a
// subfamily; how they are stored, numbered, refused when they overlap and timed.
#include <memory>
#include <string>

#include "catalogo_fixture.h"
#include "catalogue/articulo_propio.h"
#include "catalogue/oferta.h"
#include "platform/db/error.h"

namespace {

TDateTime Dia(int y, int m, int d) { return TDateTime::FromParts(y, m, d); }
// Puts the time on 30/12/1899, day zero of TDateTime, so the value is only the fraction of a day.
// That is why the tests below can add it to a date's value: lunes.value + Hora(18).value is 18:00
// on that Monday.
TDateTime Hora(int h, int m = 0, int s = 0) { return TDateTime::FromParts(1899, 12, 30, h, m, s); }

// Stores offers through s, reads them back through q and compares the raw tables with the text
// that Ver returns, one "a|b;" group per row.
class OfertaTest : public CatalogoTest {
 protected:
  void SetUp() override {
    // These rows supply the names that Select attaches to the codes of an offer. Subfamily ZUMO
    // and brand FANTA are not among them, and tests below use both codes.
    tdb.Exec(
        "INSERT INTO FAMILIA (FAMILIA_, NOMBRE) VALUES ('BEB', 'Bebidas');"
        "INSERT INTO SUBFAMILIA (SUBFAMILIA_, FAMILIA_, NOMBRE) VALUES ('REFR', 'BEB', 'Refrescos');"
        "INSERT INTO MARCA (MARCA_, MARCA, DESCRIPCION) VALUES ('COLA', 'Cola', 'Cola de la casa');"
        "INSERT INTO ARTICULO (ARTICULO_, NOMBRE) VALUES ('CANA', 'Caña');");
  }

  // A June offer of the kind given, covering what the caller adds.
  template <class T>
  std::unique_ptr<T> Junio(int codigo) {
    // Two June offers of the same scope would refuse each other, so a test that stores a second
    // one on the same article, brand or subfamily must move its dates.
    auto o = std::make_unique<T>();
    o->SetCodigo(codigo);
    o->FECHAINI = Dia(2026, 6, 1);
    o->FECHAFIN = Dia(2026, 6, 30);
    return o;
  }
  template <class T>
  void Guardar(T& o) {
    // Insert returns 1 however many detail rows it writes. A failed ASSERT only leaves this
    // helper, so the calling test still runs on.
    ASSERT_EQ(o.Insert(s), 1);
  }
};

TEST_F(OfertaTest, AHappyHourIsStoredWithItsScopeWindowsAndMaskAndReadBack) {
  auto o = Junio<TOfertaDto>(1);
  o->DTO = 25;
  o->SetCodigoPromocion("HAPPY");
  o->ACUMULA_POR_ART = false;
  o->TEXTO_MAILING = "Happy hour";
  o->SetDiasSemana("1111100");
  o->HORAINI = Hora(17);
  o->AddSubFamilia("REFR");
  o->AddMarca("COLA");
  o->AddArticulo("CANA");
  // The later window goes in first, so that the reads below show the order comes from DESDE and
  // not from the order of insertion.
  o->Horario.push_back({Hora(18), Hora(20)});
  o->Horario.push_back({Hora(12), Hora(13, 30)});
  Guardar(*o);
  // The third flag tells a stored object from a loaded one: it is false after Insert and true
  // after Select, Update and Delete.
  EXPECT_FLAGS(*o, false, false, false);

  EXPECT_EQ(Ver("SELECT OFERTA_, TIPO_, CODIGO_PROMOCION, ACUMULA_POR_ART, TEXTO_MAILING, ENVIADA FROM OFERTA"),
            "1|1|HAPPY|N|Happy hour|N;");
  // HORAFIN was never set, so 23:59:59 is the default end of the day. TIPO_ is written here as
  // well as in the common row.
  EXPECT_EQ(Ver("SELECT FECHAINI, HORAINI, FECHAFIN, HORAFIN, DTO, PRECIO, SINCRONIZADO, TIPO_, DIASEMANA "
                "FROM OFERTA_DTO"),
            "01/06/2026|30/12/1899 17:00:00|30/06/2026|30/12/1899 23:59:59|25|0|N|1|1111100;");
  // Each scope entry takes a row of its own with one of the three code columns filled and the
  // other two NULL. Firebird sorts NULL first, hence CANA, COLA, REFR.
  EXPECT_EQ(Ver("SELECT TIPO, SUBFAMILIA, ARTICULO, MARCA_, TIPO_, APLICADTO, INCOFER FROM OFERTADETALLE "
                "ORDER BY SUBFAMILIA, MARCA_, ARTICULO"),
            "DTO|<null>|CANA|<null>|1|0|0;DTO|<null>|<null>|COLA|1|0|0;DTO|REFR|<null>|<null>|1|0|0;");
  EXPECT_EQ(Ver("SELECT DESDE, HASTA FROM OFERTAHORARIO ORDER BY DESDE"), "30/12/1899 12:00:00|30/12/1899 13:30:00;30/12/1899 18:00:00|30/12/1899 20:00:00;");

  TOfertaDto leida;
  leida.SetCodigo(1);
  // The code is the only input; everything checked after this comes from the tables.
  EXPECT_EQ(leida.Select(q), 3);  // the detail rows read
  EXPECT_FLAGS(leida, false, false, true);
  EXPECT_EQ(leida.DTO, 25);
  EXPECT_EQ(leida.CODIGO_PROMOCION, "HAPPY");
  EXPECT_FALSE(leida.ACUMULA_POR_ART);
  EXPECT_EQ(leida.GetDiasSemana(), "1111100");
  EXPECT_EQ(leida.HORAINI, Hora(17));
  EXPECT_EQ(leida.FECHAFIN, Dia(2026, 6, 30));
  ASSERT_TRUE(leida.GetSubFamilia("REFR"));
  // Only the code was given when the offer was built, so the name must come from the SUBFAMILIA
  // row.
  EXPECT_EQ(leida.GetSubFamilia("REFR")->NOMBRE, "Refrescos");
  ASSERT_TRUE(leida.GetMarca("COLA"));
  EXPECT_EQ(leida.GetMarca("COLA")->MARCA, "Cola");
  ASSERT_TRUE(leida.GetArticulo("CANA"));
  EXPECT_EQ(leida.GetArticulo("CANA")->nombre, "Caña");
  EXPECT_FALSE(leida.ContieneArticulo("cana"));  // codes match exactly
  ASSERT_EQ(leida.Horario.size(), 2u);  // in time order
  EXPECT_EQ(leida.Horario[0].DESDE, Hora(12));
  EXPECT_EQ(leida.Horario[1].HASTA, Hora(20));
}

// An offer without scope still writes one detail row with its kind and three NULL codes. Reading
// it gives 1, which keeps it apart from a missing offer, and the row does not become an entry in
// any of the lists.
TEST_F(OfertaTest, AnOfferListingNothingKeepsOneEmptyDetailRowAndItsWindows) {
  auto o = Junio<TOfertaVol>(7);
  o->Horario.push_back({Hora(9), Hora(11)});
  Guardar(*o);
  EXPECT_EQ(Ver("SELECT CODIGO_PROMOCION FROM OFERTA"), "<null>;");  // an empty code is NULL
  EXPECT_EQ(Ver("SELECT OFERTA_, TIPO, SUBFAMILIA, ARTICULO, MARCA_, TIPO_ FROM OFERTADETALLE"),
            "7|VOL|<null>|<null>|<null>|3;");

  TOfertaVol leida;
  leida.SetCodigo(7);
  // A leftover entry, to show that a Select that finds the offer empties the old lists first.
  leida.AddArticulo("VIEJO");
  EXPECT_EQ(leida.Select(q), 1);
  EXPECT_TRUE(leida.Articulos.empty() && leida.Marcas.empty() && leida.SubFamilias.empty());
  EXPECT_EQ(leida.Horario.size(), 1u);
}

// With no row found, Select returns 0 and leaves the old article and X in place, so a caller must
// check the result before using the object.
TEST_F(OfertaTest, SelectOfAMissingCodeFindsNothingAndKeepsTheObject) {
  TOfertaXY o;
  o.SetCodigo(99);
  o.AddArticulo("CANA");
  o.X = 3;
  EXPECT_EQ(o.Select(q), 0);
  EXPECT_EQ(o.Articulos.size(), 1u);
  EXPECT_EQ(o.X, 3);
}

TEST_F(OfertaTest, AScopeEntryWhoseRowIsGoneKeepsItsCodeWithAnEmptyName) {
  auto o = Junio<TOfertaDto>(2);
  // Insert accepts a code that has no SUBFAMILIA row, and Select must not drop the entry just
  // because there is no name to join.
  o->AddSubFamilia("ZUMO");
  Guardar(*o);
  TOfertaDto leida;
  leida.SetCodigo(2);
  leida.Select(q);
  ASSERT_TRUE(leida.GetSubFamilia("ZUMO"));
  EXPECT_EQ(leida.GetSubFamilia("ZUMO")->NOMBRE, "");
}

TEST_F(OfertaTest, AnXForYOfferKeepsEachEntrysReducedMarkAndPrice) {
  auto o = Junio<TOfertaXY>(3);
  o->X = 3;
  o->Y = 2;
  // The third and fourth arguments end up in APLICADTO and INCOFER; the last one is read back as
  // IncPrecio.
  o->AddArticulo("CANA", "", 1, 0.5);
  o->AddMarca("COLA", "", 0, 0);
  Guardar(*o);
  // With the 2x1 switch at 0 the offer keeps its own X and Y; the switch at 1 is tried further
  // down.
  EXPECT_EQ(Ver("SELECT X, Y, TIPO2X1DTOARTCHECKED, TIPO_ FROM OFERTA_XY"), "3|2|0|2;");
  EXPECT_EQ(Ver("SELECT ARTICULO, MARCA_, APLICADTO, INCOFER FROM OFERTADETALLE ORDER BY ARTICULO"),
            "<null>|COLA|0|0;CANA|<null>|1|0.5;");

  TOfertaXY leida;
  leida.SetCodigo(3);
  leida.Select(q);
  EXPECT_EQ(leida.X, 3);
  EXPECT_EQ(leida.Y, 2);
  EXPECT_EQ(leida.GetArticulo("CANA")->IncPrecio, 0.5);
  // The second argument must equal the entry's reduced mark, so being listed is not enough to
  // match.
  EXPECT_TRUE(leida.ContieneArticulo("CANA", true));
  EXPECT_TRUE(leida.ContieneMarca("COLA", false));
  EXPECT_FALSE(leida.ContieneMarca("COLA", true));  // listed, but not on the reduced side
  EXPECT_FALSE(leida.ContieneSubFamilia("REFR", false));
}

TEST_F(OfertaTest, TheTwoForOneSwitchForcesTwoAndOneWhateverTheRowHolds) {
  // Written by SQL to get a row whose switch contradicts its X and Y. No detail row is added, and
  // Select still returns 1.
  tdb.Exec(
      "INSERT INTO OFERTA (OFERTA_, TIPO_) VALUES (4, 2);"
      "INSERT INTO OFERTA_XY (OFERTA_, X, Y, TIPO2X1DTOARTCHECKED) VALUES (4, 5, 4, 1);");
  TOfertaXY o;
  o.SetCodigo(4);
  ASSERT_EQ(o.Select(q), 1);
  EXPECT_EQ(o.X, 2);
  EXPECT_EQ(o.Y, 1);
  // As a 2x1, 5 units hold two sets and give 2 free. The stored 5 and 4 would make one set and
  // give 1, so this also proves that the forced values are the ones used.
  EXPECT_EQ(o.GetUnidadesGratis(5), 2);
}

// The results follow whole sets of X, each giving X - Y units: 7 units at 3x2 are two sets, so 2
// free, and 3.9 units at 2x1 are one set, so 1 free.
TEST_F(OfertaTest, FreeUnitsOfWholeSetsAndNoneFromAnOfferThatCannotAct) {
  struct Caso {
    const char* regla;
    int x, y;
    double cantidad, gratis;
  };
  // The inactive cases matter because the plain formula would go astray: X 2 with Y -1 would give
  // 3 per set, 6 free units out of 5, and X 2 with Y 3 would give a negative number.
  const Caso casos[] = {
      {"3x2: 7 units hold two sets", 3, 2, 7, 2},
      {"3x2: two units are no set", 3, 2, 2, 0},
      {"2x1: 5 units", 2, 1, 5, 2},
      {"a part of a unit does not complete a set", 2, 1, 3.9, 1},
      {"X of 0 is inactive, never a division by zero", 0, 0, 5, 0},
      {"negative X is inactive", -2, 1, 5, 0},
      {"Y equal to X gives nothing away", 2, 2, 5, 0},
      {"Y above X is inactive", 2, 3, 5, 0},
      {"negative Y is inactive", 2, -1, 5, 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.regla);
    TOfertaXY o;
    o.X = c.x;
    o.Y = c.y;
    // The quantity is a double, since goods may be sold in fractions, and the free units come back
    // as a whole number of them.
    EXPECT_EQ(o.GetUnidadesGratis(c.cantidad), c.gratis);
  }
}

TEST_F(OfertaTest, AVolumeOfferHoldsBetweenItsThresholdsBothIncluded) {
  struct Caso {
    const char* regla;
    double minimo, maximo, cantidad;
    bool vale;
  };
  // A maximum of 0 or less switches off the upper limit only. The minimum still applies, so 2
  // units fail against a minimum of 3 even with no maximum.
  const Caso casos[] = {
      {"just below the minimum", 3, 6, 2.99, false},
      {"at the minimum", 3, 6, 3, true},
      {"at the maximum", 3, 6, 6, true},
      {"just above the maximum", 3, 6, 6.01, false},
      {"a maximum of 0 sets no upper bound", 3, 0, 1000, true},
      {"a negative maximum sets no upper bound", 3, -1, 1000, true},
      {"below the minimum with no upper bound", 3, 0, 2, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.regla);
    TOfertaVol o;
    o.VOLVENTAMIN = c.minimo;
    o.VOLVENTAMAX = c.maximo;
    EXPECT_EQ(o.EnVolumen(c.cantidad), c.vale);
  }
}

TEST_F(OfertaTest, DeletingAnOfferTakesEverythingOfItWithIt) {
  auto o = Junio<TOfertaDto>(5);
  o->AddArticulo("CANA");
  o->Horario.push_back({Hora(18), Hora(20)});
  Guardar(*o);
  // A second offer of another kind, to show that Delete removes by code and leaves other offers'
  // rows alone.
  auto otra = Junio<TOfertaXY>(6);
  otra->AddMarca("COLA");
  otra->FECHAINI = Dia(2026, 8, 1);
  otra->FECHAFIN = Dia(2026, 8, 31);
  Guardar(*otra);
  // The result is 1 although rows go from four tables: the common row, the DTO row, the detail and
  // the window.
  EXPECT_EQ(o->Delete(s), 1);
  EXPECT_FLAGS(*o, false, false, true);
  EXPECT_EQ(Ver("SELECT OFERTA_ FROM OFERTA"), "6;");
  EXPECT_EQ(Ver("SELECT COUNT(*) FROM OFERTA_DTO"), "0;");
  EXPECT_EQ(Ver("SELECT OFERTA_ FROM OFERTADETALLE"), "6;");
  EXPECT_EQ(Ver("SELECT COUNT(*) FROM OFERTAHORARIO"), "0;");
}

// SetEnviada writes the column and does not touch the field, so an object in memory keeps the old
// ENVIADA until it is read again.
TEST_F(OfertaTest, MarkingAnOfferSentChangesTheRowOnly) {
  auto o = Junio<TOfertaDto>(8);
  Guardar(*o);
  EXPECT_EQ(o->SetEnviada(s, true), 1);
  EXPECT_EQ(Ver("SELECT ENVIADA FROM OFERTA"), "S;");
  EXPECT_FALSE(o->ENVIADA);
}

// The next code is the lowest positive number found in none of OFERTA, OFERTA_DTO, OFERTA_XY and
// OFERTA_VOL. It fills gaps instead of adding one to the highest: 1, 2 and 4 give 3.
TEST_F(OfertaTest, TheNextCodeIsTheFirstFreeOneOverEveryKind) {
  struct Caso {
    const char* regla;
    const char* filas;
    int codigo;
  };
  // In the last case four copies of the digits 0 to 9 are crossed to make 0 to 9999, and BETWEEN
  // keeps 1 to 9998, so the first free code is 9999.
  const Caso casos[] = {
      {"no offers", "", 1},
      {"1, 2 and 4 in different kinds", "INSERT INTO OFERTA_DTO (OFERTA_) VALUES (1);"
                                        "INSERT INTO OFERTA_XY (OFERTA_) VALUES (4);"
                                        "INSERT INTO OFERTA_VOL (OFERTA_) VALUES (2);", 3},
      {"a code held only by the common row is taken", "INSERT INTO OFERTA (OFERTA_) VALUES (1);", 2},
      {"codes of 0 and below do not hide code 1", "INSERT INTO OFERTA_DTO (OFERTA_) VALUES (0);"
                                                 "INSERT INTO OFERTA_XY (OFERTA_) VALUES (-3);"
                                                 "INSERT INTO OFERTA_VOL (OFERTA_) VALUES (2);", 1},
      {"1 to 9998 taken", "INSERT INTO OFERTA_DTO (OFERTA_) "
                          "WITH D AS (SELECT 0 AS V FROM RDB$DATABASE UNION ALL SELECT 1 FROM RDB$DATABASE "
                          "UNION ALL SELECT 2 FROM RDB$DATABASE UNION ALL SELECT 3 FROM RDB$DATABASE "
                          "UNION ALL SELECT 4 FROM RDB$DATABASE UNION ALL SELECT 5 FROM RDB$DATABASE "
                          "UNION ALL SELECT 6 FROM RDB$DATABASE UNION ALL SELECT 7 FROM RDB$DATABASE "
                          "UNION ALL SELECT 8 FROM RDB$DATABASE UNION ALL SELECT 9 FROM RDB$DATABASE) "
                          "SELECT A.V * 1000 + B.V * 100 + C.V * 10 + E.V FROM D A, D B, D C, D E "
                          "WHERE A.V * 1000 + B.V * 100 + C.V * 10 + E.V BETWEEN 1 AND 9998;", 9999},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.regla);
    // Each case needs its own database, because the rows of one case would count as taken codes in
    // the next.
    testing_support::TestDatabase base{testing_support::Schema::Working};
    // The first case has no rows to insert, so its empty text is not sent. The others are inserted
    // before the reading transaction starts.
    if (*c.filas) base.Exec(c.filas);
    db::Transaction t(base.database());
    db::Query consulta(t);
    // The question is put to an XY offer, yet codes held by the other kinds count too, since all
    // kinds share one numbering.
    EXPECT_EQ(TOfertaXY().GetNextCode(consulta).ToInt64(), c.codigo);
  }
}

// A moment is inside when DESDE <= time <= HASTA for some window, and the date plays no part. From
// 22:00 to 02:00 nothing can satisfy both limits, so a night offer has to be entered as two
// windows, one up to 23:59:59 and one from 00:00.
TEST_F(OfertaTest, TimeWindowsIncludeBothLimitsAndNeverWrapPastMidnight) {
  struct Caso {
    const char* regla;
    std::vector<THorarioOferta> ventanas;
    TDateTime momento;
    bool dentro;
  };
  const TDateTime lunes = Dia(2026, 6, 1);
  // The cases at the exact limits also guard against rounding: 20:00 is 5/6 of a day, which has no
  // exact binary form, and adding it to a day number can shift it slightly. The comparison must
  // still count it as the limit.
  const Caso casos[] = {
      {"no windows: any time", {}, TDateTime(lunes.value + Hora(3).value), true},
      {"exactly at the start", {{Hora(18), Hora(20)}}, TDateTime(lunes.value + Hora(18).value), true},
      {"exactly at the end", {{Hora(18), Hora(20)}}, TDateTime(lunes.value + Hora(20).value), true},
      {"a second after the end", {{Hora(18), Hora(20)}}, TDateTime(lunes.value + Hora(20, 0, 1).value), false},
      {"the second window holds", {{Hora(12), Hora(13)}, {Hora(18), Hora(20)}},
       TDateTime(lunes.value + Hora(19).value), true},
      {"a window from 22:00 to 02:00 matches no time, late", {{Hora(22), Hora(2)}},
       TDateTime(lunes.value + Hora(23).value), false},
      {"a window from 22:00 to 02:00 matches no time, early", {{Hora(22), Hora(2)}},
       TDateTime(lunes.value + Hora(1).value), false},
      {"across midnight as two windows: late", {{Hora(22), Hora(23, 59, 59)}, {Hora(0), Hora(2)}},
       TDateTime(lunes.value + Hora(23, 30).value), true},
      {"across midnight as two windows: early", {{Hora(22), Hora(23, 59, 59)}, {Hora(0), Hora(2)}},
       TDateTime(lunes.value + 1 + Hora(1, 59).value), true},
      {"across midnight as two windows: midday", {{Hora(22), Hora(23, 59, 59)}, {Hora(0), Hora(2)}},
       TDateTime(lunes.value + Hora(12).value), false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.regla);
    TOfertaDto o;
    o.Horario = c.ventanas;
    EXPECT_EQ(o.EnHorario(c.momento), c.dentro);
  }
}

// The mask is overwritten from the left: "10" replaces two characters of "1111111" and gives
// "1011111". Characters after the seventh are ignored.
TEST_F(OfertaTest, WeekdayMaskTakesTheCharactersGivenAndKeepsTheRest) {
  TOfertaDto o;
  EXPECT_EQ(o.GetDiasSemana(), "1111111");
  o.SetDiasSemana("10");
  EXPECT_EQ(o.GetDiasSemana(), "1011111");
  o.SetDiasSemana("0000011xyz");
  EXPECT_EQ(o.GetDiasSemana(), "0000011");
  // Clear returns the mask and HORAFIN to their defaults, but the object stays of kind 1.
  o.Clear();
  EXPECT_EQ(o.GetDiasSemana(), "1111111");
  EXPECT_EQ(o.TIPO_, 1);
  EXPECT_EQ(o.HORAFIN, Hora(23, 59, 59));
}

// The stored offer 10 (a 2x1 of brand COLA, 10/06/2026 to 20/06/2026, of the kind given), and a
// new offer of the same scope tried against it.
struct CasoConflicto {
  // Shown by SCOPED_TRACE when the case fails. In these texts "the other" is the stored offer and
  // "this one" the new one.
  const char* regla;
  int tipoGuardada;  // kind of the stored offer
  const char* ambito;  // "A" article CANA, "M" brand COLA, "S" subfamily REFR
  TDateTime inicio, fin;
  // Code 10 is the stored offer's own, which the search must leave out; otherwise an offer could
  // not be updated without clashing with itself.
  int codigo;  // the new offer's code
  bool conflicto;
};

class ConflictoTest : public OfertaTest {
 protected:
  // An offer of kind `tipo` with its code, dates and scope: 'A' article CANA, 'M' brand COLA,
  // 'S' subfamily REFR.
  static std::unique_ptr<TOferta> Oferta(int tipo, int codigo, TDateTime inicio, TDateTime fin, char ambito) {
    // CrearTipo builds the class that belongs to the number: 1 is the DTO kind, 2 the XY kind and
    // 3 the VOL kind.
    auto o = TOferta::CrearTipo(tipo);
    o->SetCodigo(codigo);
    o->FECHAINI = inicio;
    o->FECHAFIN = fin;
    if (ambito == 'A') o->AddArticulo("CANA");
    if (ambito == 'M') o->AddMarca("COLA");
    if (ambito == 'S') o->AddSubFamilia("REFR");
    return o;
  }
  // The stored offer 10, from 10/06/2026 to 20/06/2026.
  static void GuardarDiez(db::Statement& st, int tipo, char ambito) {
    // The object is a temporary; only its rows remain, and these are what the new offer is
    // compared with.
    ASSERT_EQ(Oferta(tipo, 10, Dia(2026, 6, 10), Dia(2026, 6, 20), ambito)->Insert(st), 1);
  }
};

TEST_F(ConflictoTest, AnOverlapOnTheSameArticleBrandOrSubfamilyIsRefusedAtTheInclusiveEdges) {
  // The two edges differ. A new offer that starts on 20/06, the stored offer's last day, is
  // accepted, while one that ends on 10/06, its first day, is refused. Keep both cases when the
  // date condition is changed.
  const CasoConflicto casos[] = {
      {"the other ends exactly on this one's start", 1, "A", Dia(2026, 6, 20), Dia(2026, 6, 25), 11, false},
      {"the other starts exactly on this one's end", 3, "A", Dia(2026, 6, 1), Dia(2026, 6, 10), 11, true},
      {"the other started before and ends after this one's start", 2, "M", Dia(2026, 6, 15), Dia(2026, 6, 30), 11,
       true},
      {"the other starts inside this one", 1, "S", Dia(2026, 6, 1), Dia(2026, 6, 12), 11, true},
      {"this one lies inside the other", 2, "S", Dia(2026, 6, 12), Dia(2026, 6, 14), 11, true},
      {"the other starts after this one ends", 3, "M", Dia(2026, 6, 1), Dia(2026, 6, 9), 11, false},
      {"an offer is never its own conflict", 1, "A", Dia(2026, 6, 10), Dia(2026, 6, 20), 10, false},
  };
  for (const CasoConflicto& c : casos) {
    SCOPED_TRACE(c.regla);
    // Offer 10 is stored again with another kind and scope in each case, so each needs an empty
    // database. The rows of SetUp are in tdb, not in this one.
    testing_support::TestDatabase base{testing_support::Schema::Working};
    db::Transaction t(base.database());
    db::Statement st(t);
    GuardarDiez(st, c.tipoGuardada, c.ambito[0]);
    db::Query consulta(t);
    // The new offer is of kind 1 whatever the stored kind, so the cases also show that offers of
    // different kinds clash. It is only compared, never stored.
    EXPECT_EQ(Oferta(1, c.codigo, c.inicio, c.fin, c.ambito[0])->EntraEnConflicto(consulta), c.conflicto);
  }
}

TEST_F(ConflictoTest, OffersOnDifferentScopesNeverConflict) {
  GuardarDiez(s, 2, 'M');
  // The dates equal those of offer 10, so only the scope can keep the two apart. FANTA shows that
  // two offers with brands clash only when the brand is the same.
  auto nueva = Oferta(1, 11, Dia(2026, 6, 10), Dia(2026, 6, 20), 'A');
  nueva->AddSubFamilia("REFR");
  nueva->AddMarca("FANTA");
  EXPECT_FALSE(nueva->EntraEnConflicto(q));
}

TEST_F(ConflictoTest, ARefusedInsertWritesNothing) {
  GuardarDiez(s, 1, 'A');
  auto nueva = Oferta(2, 11, Dia(2026, 6, 15), Dia(2026, 6, 16), 'A');
  nueva->Horario.push_back({Hora(18), Hora(20)});
  try {
    nueva->Insert(s);
    // Reached only when Insert does not throw, which would mean that the overlap was accepted.
    FAIL() << "an overlapping offer was stored";
  } catch (const EOfertaConflicto& e) {
    EXPECT_STREQ(e.what(), TOferta::kMensajeConflicto);
  }
  // Read with no rollback in between, so Insert itself must leave no trace, neither the common row
  // nor the window.
  EXPECT_EQ(Ver("SELECT OFERTA_ FROM OFERTA"), "10;");
  EXPECT_EQ(Ver("SELECT COUNT(*) FROM OFERTAHORARIO"), "0;");
  // A refused offer still counts as new.
  EXPECT_TRUE(nueva->Nuevo);
}

// Stores a row of `tabla` that refers to offer `oferta`. A table the database lacks is made with
// that one column; every other required column of one it has gets the offer's code, or a fixed date or time.
void LineaCon(testing_support::TestDatabase& base, const std::string& tabla, int oferta) {
  std::string columnas = "OFERTA_", valores = std::to_string(oferta);
  bool existe = false;
  {
    // The inner block ends this transaction before base.Exec creates or fills the tables.
    db::Transaction t(base.database());
    db::Query c(t);
    // Firebird keeps unquoted names in capitals and this comparison is exact, so tabla must be
    // given in capitals.
    c.SetSql("SELECT COUNT(*) AS N FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :T");
    c.ParamByName("T").SetString(tabla);
    c.Open();
    existe = c.FieldByName("N").AsInteger() > 0;
    c.Close();
    // A column is required when either the column itself or its domain forbids NULL. OFERTA_ is
    // left out because the list already starts with it.
    c.SetSql(
        "SELECT TRIM(RF.RDB$FIELD_NAME) AS NOMBRE, F.RDB$FIELD_TYPE AS TIPO FROM RDB$RELATION_FIELDS RF "
        "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE WHERE RF.RDB$RELATION_NAME = :T "
        "AND (RF.RDB$NULL_FLAG = 1 OR F.RDB$NULL_FLAG = 1) AND RF.RDB$FIELD_NAME <> 'OFERTA_'");
    c.ParamByName("T").SetString(tabla);
    c.Open();
    for (c.First(); c.RecordCount() > 0 && !c.Eof(); c.Next()) {
      const int tipo = c.FieldByName("TIPO").AsInteger();
      columnas += ", " + c.FieldByName("NOMBRE").AsString();
      // The Firebird type number decides the literal: 14 and 37 are text, 12 a date, 13 a time, 35
      // both together, and the rest take the bare number. For offer 21 a text column gets '21' and
      // an integer column 21.
      valores += tipo == 14 || tipo == 37 ? ", '" + std::to_string(oferta) + "'"
                 : tipo == 12             ? ", '2026-06-01'"
                 : tipo == 13             ? ", '00:00'"
                 : tipo == 35             ? ", '2026-06-01 00:00'"
                                          : ", " + std::to_string(oferta);  // keys differ per offer
    }
  }
  if (!existe) base.Exec("CREATE TABLE " + tabla + " (OFERTA_ INTEGER);");
  // A kitchen-order row belongs to its kitchen order, keyed like the row.
  if (tabla == "LINEACOMANDA")
    base.Exec("UPDATE OR INSERT INTO COMANDA (IDCOMANDA) VALUES (" + std::to_string(oferta) + ") MATCHING (IDCOMANDA);");
  base.Exec("INSERT INTO " + tabla + " (" + columnas + ") VALUES (" + valores + ");");
}

// EstaAplicada has to look in every one of these tables; the test below takes them one at a time,
// so a table left out of its search fails under its own name.
constexpr const char* kTablasLinea[] = {"LINEASALIDA",         "LINEAVENTA",           "LINEAFACTURA",
                                        "LINEAVENTA_APARCADO", "LINEAVENTA_RESERVADO", "LINEAVENTA_TEMP",
                                        "LINEACOMANDA"};

TEST_F(OfertaTest, ALineOfAnyKindPutsTheOfferInUse) {
  for (const char* tabla : kTablasLinea) {
    SCOPED_TRACE(tabla);
    testing_support::TestDatabase base{testing_support::Schema::Working};
    TOfertaDto o;
    o.SetCodigo(20);
    {
      // Closed before the lines are added, so the second check reads in a new transaction that can
      // see them.
      db::Transaction t(base.database());
      db::Query c(t);
      EXPECT_FALSE(o.EstaAplicada(c));
    }
    LineaCon(base, tabla, 21);  // another offer's line
    LineaCon(base, tabla, 20);
    db::Transaction t(base.database());
    db::Query c(t);
    EXPECT_TRUE(o.EstaAplicada(c));
  }
}

// Offer 20, a June discount on CANA from 18:00 to 20:00, stored and committed.
class UpdateTest : public OfertaTest {
 protected:
  void SetUp() override {
    // The base rows go in first, since the offer built here names CANA.
    OfertaTest::SetUp();
    o = Junio<TOfertaDto>(20);
    o->DTO = 10;
    o->AddArticulo("CANA");
    o->Horario.push_back({Hora(18), Hora(20)});
    Guardar(*o);
    // Committed so that a test's Rollback undoes only its own changes and offer 20 stays stored.
    tr.Commit();
  }
  // Joins what is stored into one text to compare before and after. The first query shows only DTO
  // offers, but the other two take the detail rows and windows of all offers.
  std::string Guardada() {
    return Ver("SELECT O.TIPO_, K.DTO, K.FECHAINI, K.FECHAFIN FROM OFERTA O JOIN OFERTA_DTO K ON K.OFERTA_ = O.OFERTA_") +
           Ver("SELECT TIPO, SUBFAMILIA, ARTICULO, TIPO_ FROM OFERTADETALLE ORDER BY ARTICULO") +
           Ver("SELECT DESDE, HASTA FROM OFERTAHORARIO ORDER BY DESDE");
  }
  std::unique_ptr<TOfertaDto> o;
};

TEST_F(UpdateTest, AnOfferInUseOrNotEndsWithTheObjectsRows) {
  // The two passes take different routes, rewriting an unused offer and changing a used one in
  // place, but must end with the same rows. The line is added on the second pass only.
  for (const bool enUso : {false, true}) {
    SCOPED_TRACE(enUso ? "a kitchen-order line refers to it: changed in place" : "unused: written again");
    if (enUso) LineaCon(tdb, "LINEACOMANDA", 20);
    // enUso counts as 0 or 1, giving 15 and then 16, so the second pass has a real change to
    // write.
    o->DTO = 15 + enUso;
    o->ClearArticulos();
    // Without this the second pass would add REFR to a list that already holds it from the first.
    o->ClearSubFamilias();
    o->AddSubFamilia("REFR");
    o->Horario = {{Hora(12), Hora(13)}, {Hora(19), Hora(21)}};
    EXPECT_EQ(o->Update(s), 1);
    EXPECT_FLAGS(*o, false, false, true);
    EXPECT_EQ(Guardada(), std::string("1|") + (enUso ? "16" : "15") +
                              "|01/06/2026|30/06/2026;DTO|REFR|<null>|1;30/12/1899 12:00:00|30/12/1899 13:00:00;"
                              "30/12/1899 19:00:00|30/12/1899 21:00:00;");
    // Makes the first pass permanent before the next one adds its line through tdb.
    tr.Commit();
  }
}

TEST_F(UpdateTest, AFailedUpdateLeavesTheStoredOfferAsItWas) {
  const std::string antes = Guardada();
  ASSERT_EQ(antes, "1|10|01/06/2026|30/06/2026;DTO|<null>|CANA|1;30/12/1899 18:00:00|30/12/1899 20:00:00;");
  // Offer 21 holds CANA in July.
  auto julio = Junio<TOfertaXY>(21);
  julio->FECHAINI = Dia(2026, 7, 1);
  julio->FECHAFIN = Dia(2026, 7, 31);
  julio->AddArticulo("CANA");
  Guardar(*julio);
  // Without this commit the Rollback at the end of the first pass would remove offer 21, and the
  // second pass would have nothing to clash with.
  tr.Commit();
  // Taken again because Guardada also shows offer 21's detail row; antes would no longer match.
  const std::string conJulio = Guardada();
  for (const bool enUso : {false, true}) {
    if (enUso) LineaCon(tdb, "LINEAVENTA_TEMP", 20);
    {
      SCOPED_TRACE(enUso ? "in use, moved onto July's offer" : "unused, moved onto July's offer");
      // An end of 05/07 reaches into offer 21, which starts on 01/07 with the same article.
      o->FECHAFIN = Dia(2026, 7, 5);
      o->DTO = 50;
      EXPECT_THROW(o->Update(s), EOfertaConflicto);
      // Compared before any Rollback, so Update itself must undo what it had already written.
      EXPECT_EQ(Guardada(), conJulio);
    }
    {
      SCOPED_TRACE(enUso ? "in use, an article code too long to store" : "unused, an article code too long");
      // Back to June, so that the failure comes from the article code and not from the clash with
      // July.
      o->FECHAFIN = Dia(2026, 6, 30);
      o->AddArticulo(std::string(20, 'X'));
      o->Horario.push_back({Hora(9), Hora(10)});
      EXPECT_THROW(o->Update(s), db::Error);
      EXPECT_EQ(Guardada(), conJulio);
      // Takes the long code out again, so that the next pass fails on the clash first. The DTO of
      // 50 and the extra window stay in the object and must never reach the tables.
      o->ClearArticulos();
      o->AddArticulo("CANA");
    }
    tr.Rollback();
  }
}

}  // namespace

namespace {

// The demo restaurant's offers reach its articles at the moments they run; the happy hour runs
// on working days and the 2x1 at weekends of the database server's calendar.
TEST(OfertasDemoTest, EachDemoOfferReachesItsArticlesWhenItRuns) {
  testing_support::TestDatabase tdb;
  tdb.Exec(testing_support::SchemaFile("demo/working.sql"));
  tdb.Exec(testing_support::SchemaFile("demo/working_articulos.sql"));
  tdb.Exec(testing_support::SchemaFile("demo/working_ofertas.sql"));
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  // Firebird counts weekdays from Sunday as 0. Adding 6 modulo 7 makes Monday 0, Saturday 5 and
  // Sunday 6, so 5 and above is the weekend.
  q.SetSql("SELECT MOD(EXTRACT(WEEKDAY FROM CURRENT_DATE) + 6, 7) FROM RDB$DATABASE");
  q.Open();
  const bool finde = q.Fields(0).AsInteger() >= 5;
  q.Close();
  struct Caso {
    const char* regla;
    const char* articulo;
    TDateTime momento;
    const char* ofertas;  // kind and code of each offer found and running at that time of day
  };
  const TDateTime lunes19 = TDateTime::FromParts(2026, 6, 1, 19, 0);
  // 06/06/2026 is a Saturday, yet the beer still gets the happy hour when the server's today is a
  // working day. The expected texts therefore depend on finde and not on the date of the moment.
  const Caso casos[] = {
      {"a beer at 19:00 is in the happy hour on a working day", "CANA", lunes19, finde ? "" : "DTO1 "},
      {"a beer at 21:00 is not", "CANA", TDateTime::FromParts(2026, 6, 1, 21, 0), ""},
      {"the moment's own weekday does not count", "CANA", TDateTime::FromParts(2026, 6, 6, 19, 0),
       finde ? "" : "DTO1 "},
      {"a bottled beer at 12:00: the 2x1 at weekends", "TERCIO", TDateTime::FromParts(2026, 6, 6, 12, 0),
       finde ? "XY2 " : ""},
      {"a bottled beer at 19:00: the happy hour or the 2x1", "TERCIO", lunes19, finde ? "XY2 " : "DTO1 "},
      {"water: 3x2 every day", "AGUA", lunes19, "XY3 "},
      {"coffee: the volume price", "CAFE", lunes19, "VOL4 "},
      {"a soft drink has none", "COLA", lunes19, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.regla);
    TArticuloPropio a;
    a->articulo_ = c.articulo;
    ASSERT_EQ(a->Select(q), 1);
    a->LoadOfertas(q, c.momento);
    std::string out;
    // The windows are checked here, on the loaded offers, so only those running at that time of
    // day enter the text, each as kind, code and a space.
    for (const auto& o : a->Ofertas)
      if (o->EnHorario(c.momento)) out += o->Tipo() + std::to_string(o->GetCodigo()) + " ";
    EXPECT_EQ(out, c.ofertas);
  }
  TOfertaXY dosPorUno;
  dosPorUno.SetCodigo(2);
  ASSERT_EQ(dosPorUno.Select(q), 1);
  // Two whole pairs in 5 units, so 2 free.
  EXPECT_EQ(dosPorUno.GetUnidadesGratis(5), 2);
  EXPECT_TRUE(dosPorUno.ContieneArticulo("TERCIO"));
}

}  // namespace
