/*
 * Checks which points rule a card type applies to an article at a given moment, and that the type
 * is stored and read back together with its rules. Rules are built in memory, saved through the
 * type, and then looked up by article, subfamily, brand and day. The fixture keeps one type object
 * for the whole case, so saving inserts it the first time and updates it from then on. The lookup
 * runs in a transaction of its own and needs the rules committed first.
 */
#include "customers/tipo_tarjeta_fidelizacion.h"

#include <gtest/gtest.h>

#include "platform/db/query.h"
#include "support/test_database.h"

using testing_support::TestDatabase;

namespace {

// A day of June 2026 at midnight, so the argument runs from 1 to 30.
TDateTime Dia(int d) { return TDateTime::FromParts(2026, 6, d); }

// An empty code means the rule does not name that article, subfamily or brand. A 0 for either day
// leaves that date unset, which is how the half-dated rules are made.
std::unique_ptr<TDetalleTjtaFidelizacion> Regla(const char* art, const char* subf, const char* marca,
                                                int puntos, int desde = 0, int hasta = 0) {
  auto r = std::make_unique<TDetalleTjtaFidelizacion>();
  r->FIDE_TT_ARTICULO_ = art;
  r->FIDE_TT_SUBFAMILIA_ = subf;
  r->FIDE_TT_MARCA_ = marca;
  r->SetPuntosAcum(puntos);
  r->SetImporteAcum(1);
  if (desde) r->SetInicio(Dia(desde));
  if (hasta) r->SetFin(Dia(hasta));
  return r;
}

// A card type "Amigos del bar" whose rules the cases fill; the article CAÑA is of brand MAHOU
// and subfamily CERV.
class PuntosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tdb.Exec(
        "INSERT INTO MARCA (MARCA_, MARCA) VALUES ('MAHOU', 'Mahou');"
        "INSERT INTO SUBFAMILIA (SUBFAMILIA_, NOMBRE) VALUES ('CERV', 'Cervezas');"
        "INSERT INTO ARTICULO (ARTICULO_, NOMBRE) VALUES ('CAÑA', 'Caña de barril');");
    tipo.FIDE_TT_TIPO_ = 1;
    tipo.FIDE_TT_DESCRIPCION = "Amigos del bar";
  }
  // Insert must leave the type no longer new, or the second save of a case would insert the same
  // key again. A failed ASSERT returns from this method only, and the calling case goes on.
  void Guardar() {
    db::Transaction tr(tdb.database());
    db::Statement s(tr);
    if (tipo.Nuevo) ASSERT_EQ(tipo.Insert(s), 1);
    else ASSERT_EQ(tipo.Update(s), 1);
    tr.Commit();
  }
  // Returns 0 when no rule applies. The rules in the cases all give more than 0 points, so 0
  // cannot be mistaken for a match.
  int Puntos(TDateTime momento) {
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    auto r = tipo.FindDetalle(q, "CAÑA", "CERV", "MAHOU", momento);
    EXPECT_FALSE(q.Active());
    if (r && !r->FIDE_TT_ARTICULO_.empty()) {
      EXPECT_EQ(r->NOMBRE_ART, "Caña de barril");
    }
    return r ? r->FIDE_TT_PTOS_ACUM : 0;
  }
  TestDatabase tdb;
  TTipoTarjetaFidelizacion tipo;
};

// Among dated rules the order is article, brand, subfamily; among undated ones it is article,
// subfamily, brand. A dated brand rule also beats an undated article rule. Competing rules carry
// different points, so the number returned tells which one won: with 4 for the undated article and
// 2 for the dated brand, day 15 gives 2.
TEST_F(PuntosTest, RulePriority) {
  struct Caso {
    const char* regla;
    // Holds functions that make the rules, because a unique_ptr cannot be copied out of a braced
    // list.
    std::vector<std::function<std::unique_ptr<TDetalleTjtaFidelizacion>()>> reglas;
    int momento;
    int puntos;
  } casos[] = {
      {"a dated brand rule beats an undated article rule",
       {[] { return Regla("CAÑA", "", "", 4); }, [] { return Regla("", "", "MAHOU", 2, 1, 30); }}, 15, 2},
      {"a dated article rule beats a dated brand rule",
       {[] { return Regla("", "", "MAHOU", 2, 1, 30); }, [] { return Regla("CAÑA", "", "", 7, 10, 20); }}, 15, 7},
      {"dated: the brand beats the subfamily",
       {[] { return Regla("", "CERV", "", 3, 1, 30); }, [] { return Regla("", "", "MAHOU", 2, 1, 30); }}, 15, 2},
      {"undated: the subfamily beats the brand",
       {[] { return Regla("", "", "MAHOU", 2); }, [] { return Regla("", "CERV", "", 3); }}, 15, 3},
      {"undated: the article beats the subfamily",
       {[] { return Regla("", "CERV", "", 3); }, [] { return Regla("CAÑA", "", "", 4); }}, 15, 4},
      {"a dated rule applies on its first day", {[] { return Regla("CAÑA", "", "", 5, 15, 20); }}, 15, 5},
      {"a dated rule applies on its last day", {[] { return Regla("CAÑA", "", "", 5, 10, 15); }}, 15, 5},
      {"a dated rule does not apply the day after", {[] { return Regla("CAÑA", "", "", 5, 10, 14); }}, 15, 0},
      {"a rule with a start and no end never applies", {[] { return Regla("CAÑA", "", "", 5, 1, 0); }}, 15, 0},
      {"a rule with an end and no start never applies", {[] { return Regla("CAÑA", "", "", 5, 0, 30); }}, 15, 0},
      {"no rule for the article", {[] { return Regla("TINTO", "", "", 5); }}, 15, 0},
  };
  for (const Caso& caso : casos) {
    // Without this the rules of the previous case would stay in the type and compete with the new
    // ones.
    tipo.ClearDetalles();
    for (const auto& hacer : caso.reglas) tipo.Detalles.push_back(hacer());
    Guardar();
    // Late in the day: the day counts, not the hour.
    const TDateTime momento(Dia(caso.momento).value + 0.9);
    EXPECT_EQ(Puntos(momento), caso.puntos) << caso.regla;
  }
}

TEST_F(PuntosTest, StoredAndReadBackWithItsRules) {
  // An account of blanks and a negative number of points are both stored as NULL. The points then
  // read back as 0, not as the -3 set here.
  tipo.FIDE_TT_CTA_CONTABLE = "   ";
  tipo.FIDE_TT_PUNTOS_ACUM = -3;
  tipo.FIDE_TT_IMPORTE_ACUM = 10;
  tipo.Detalles.push_back(Regla("", "CERV", "", 3, 1, 30));
  tipo.Detalles.back()->SetInicio(TDateTime(0.25));  // a time of day without a day: none
  tipo.Detalles.push_back(Regla("", "", "MAHOU", 2));
  tipo.Detalles.push_back(Regla("CAÑA", "", "", 4));
  Guardar();

  db::Transaction tr(tdb.database());
  db::Query q(tr);
  q.SetSql("SELECT COALESCE(FIDE_TT_CTA_CONTABLE, 'nulo') || '/' || COALESCE(FIDE_TT_PUNTOS_ACUM, -1) FROM FIDE_TIPO_TARJETA");
  q.Open();
  EXPECT_EQ(q.Fields(0).AsString(), "nulo/-1");
  q.Close();

  TTipoTarjetaFidelizacion leido;
  leido.SetKey(Variant(1));
  ASSERT_EQ(leido.Select(q), 1);
  EXPECT_EQ(leido.FIDE_TT_PUNTOS_ACUM, 0);
  EXPECT_EQ(leido.FIDE_TT_DESCRIPCION, "Amigos del bar");
  ASSERT_EQ(leido.Detalles.size(), 3u);
  // The rules are told apart by their codes, since nothing here fixes the order in which they are
  // read.
  for (const auto& d : leido.Detalles) {
    EXPECT_EQ(d->TipoTarjeta, &leido);
    if (d->FIDE_TT_SUBFAMILIA_ == "CERV") {
      EXPECT_EQ(d->NOMBRE_SUBF, "Cervezas");
      EXPECT_TRUE(d->FIDE_TT_INICIO.IsZero());
      EXPECT_EQ(d->FIDE_TT_FIN.value, Dia(30).value);
    } else if (d->FIDE_TT_ARTICULO_ == "CAÑA") {
      EXPECT_EQ(d->NOMBRE_ART, "Caña de barril");
    } else {
      EXPECT_EQ(d->NOMBRE_MARCA, "Mahou");
    }
  }

  TTipoTarjetaFidelizacion copia;
  copia.Assign(leido);
  ASSERT_EQ(copia.Detalles.size(), 3u);
  // The copied rules point to the copy. If they still pointed to the source, they would dangle
  // once it was gone.
  EXPECT_EQ(copia.Detalles[0]->TipoTarjeta, &copia);

  TTipoTarjetaFidelizacion nuevo;
  // Construction and Clear differ on this flag: a new type starts with it on, a cleared one has it
  // off.
  EXPECT_TRUE(nuevo.FIDE_TT_CANJE_ART);
  nuevo.Clear();
  EXPECT_FALSE(nuevo.FIDE_TT_CANJE_ART);
}

}  // namespace
