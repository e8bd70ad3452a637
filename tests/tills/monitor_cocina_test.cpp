/*
 * Exercises TMonitorCocina against a test database: defaults, storing and reading back, clearing,
 * copying, look-up and the link between articles and monitors. Loading does more than copy
 * columns, since it replaces a final hour below 1 and ignores a font without a name. The tests
 * compare fonts as whole values with a default one. They also pin which members Clear, Assign and
 * the table leave out, because these three sets differ.
 */
#include <gtest/gtest.h>

#include "platform/db/error.h"
#include "platform/db/query.h"
#include "support/recording_notifier.h"
#include "support/test_database.h"
#include "tills/monitor_cocina.h"

using testing_support::RecordingNotifier;
using testing_support::Schema;
using testing_support::TestDatabase;

namespace {

class MonitoresCocina : public ::testing::Test {
 protected:
  // Same chain as in the database itself: the transaction hangs on tdb, and q and s hang on the
  // transaction, so this order of declaration must be kept.
  TestDatabase tdb{Schema::Working};
  db::Transaction tr{tdb.database()};
  db::Query q{tr};
  db::Statement s{tr};
  RecordingNotifier notes;
};

// A font as its constructor leaves it. Comparing with it checks name, colour, size and style in
// one go.
const TMonitorCocina::Fuente kPorDefecto{};

// Values differ from the defaults so that a lost column is noticed. The header font carries style
// 1, which the round trip needs in order to show that the style is not stored.
void Llenar(TMonitorCocina& m) {
  m.Codigo = "PLANCHA";
  m.Nombre = "Plancha";
  m.Modo = 3;
  m.AnchoComanda = 300;
  m.TipoAviso = 2;
  m.PathSonidoAviso = "/sonidos/campana.wav";
  m.TextoTtsAviso = "Nueva comanda";
  m.MaxTiempoPreparacion = 20;
  m.IdxVoice = 2;
  m.UltHoraFinal = 6;
  // The order is name, colour, size, style, as the checks of the round trip show.
  m.HeaderFont = {"Verdana", 255, 14, 1};
  m.ContentFont = {"Tahoma", 0x00FF00, 9, 0};
  m.Salon = 3;
}

TEST_F(MonitoresCocina, ANewMonitorHasTheDefaults) {
  TMonitorCocina m;
  EXPECT_EQ(m.Modo, 0);
  EXPECT_EQ(m.TipoAviso, 1);
  EXPECT_EQ(m.UltHoraFinal, 4);
  EXPECT_EQ(m.AnchoComanda, 270);
  EXPECT_EQ(m.MaxTiempoPreparacion, 0);
  EXPECT_EQ(m.IdxVoice, 0);
  EXPECT_EQ(m.Salon, 0);
  EXPECT_EQ(m.HeaderFont.Nombre, "Arial");
  EXPECT_EQ(m.HeaderFont.Tamano, 11);
  // The cast compares the bit pattern; read as a signed 32-bit number the same bits are -16777208.
  EXPECT_EQ(static_cast<uint32_t>(m.HeaderFont.Color), 0xFF000008u);
  EXPECT_EQ(m.HeaderFont.Estilo, 0);
  EXPECT_EQ(m.ContentFont, kPorDefecto);
  EXPECT_TRUE(m.Nuevo);
  EXPECT_EQ(m.Tabla, "MONITORCOCINA");
  EXPECT_EQ(m.CamposClave, "CODMON_");
  EXPECT_EQ(m.TablaArticulos, "ARTMONITOR");
  EXPECT_EQ(m.NombreEntidad, "Monitor Cocina");
  EXPECT_EQ(m.CodigoEntidad, "MONCOC");
  // The positions are pinned one by one, so putting a new name in the middle of the array would
  // fail here.
  EXPECT_STREQ(NombresModoMonitor[0], "Modo Restaurante");
  EXPECT_STREQ(NombresModoMonitor[1], "Modo Fastfood");
  EXPECT_STREQ(NombresModoMonitor[2], "Modo Comanda sin Orden");
  EXPECT_STREQ(NombresModoMonitor[3], "Modo Comanda con Orden");
}

TEST_F(MonitoresCocina, RoundTripKeepsEveryColumnButTheFontStyle) {
  TMonitorCocina m;
  Llenar(m);
  EXPECT_EQ(m.Insert(s), 1);
  EXPECT_FALSE(m.Nuevo || m.Modificado || m.Cargado);

  TMonitorCocina r;
  r.Codigo = "PLANCHA";
  ASSERT_EQ(r.Select(q), 1);
  EXPECT_EQ(r.Nombre, "Plancha");
  EXPECT_EQ(r.Modo, 3);
  EXPECT_EQ(r.AnchoComanda, 300);
  EXPECT_EQ(r.TipoAviso, 2);
  EXPECT_EQ(r.PathSonidoAviso, "/sonidos/campana.wav");
  EXPECT_EQ(r.TextoTtsAviso, "Nueva comanda");
  EXPECT_EQ(r.MaxTiempoPreparacion, 20);
  EXPECT_EQ(r.IdxVoice, 2);
  EXPECT_EQ(r.UltHoraFinal, 6);
  EXPECT_EQ(r.HeaderFont.Nombre, "Verdana");
  EXPECT_EQ(r.HeaderFont.Color, 255);
  EXPECT_EQ(r.HeaderFont.Tamano, 14);
  EXPECT_EQ(r.HeaderFont.Estilo, 0);  // the style is not stored
  EXPECT_EQ(r.ContentFont.Nombre, "Tahoma");
  EXPECT_EQ(r.ContentFont.Color, 0x00FF00);
  EXPECT_EQ(r.Salon, 3);
  EXPECT_TRUE(r.Cargado);

  // The default colour survives as the same 32-bit value, and no room is NULL.
  r.HeaderFont.Reset();
  // Takes the room and the final hour back from 3 and 6, so the second read proves that Update
  // wrote over them.
  r.Salon = 0;
  r.UltHoraFinal = 4;
  EXPECT_EQ(r.Update(s), 1);
  q.SetSql("SELECT SALON_, HEADERFONTCOLOR FROM MONITORCOCINA");
  q.Open();
  EXPECT_TRUE(q.FieldByName("SALON_").IsNull());
  q.Close();
  TMonitorCocina again;
  again.Codigo = "PLANCHA";
  again.Select(q);
  // The comparison includes the style, which is 0 on both sides after Reset.
  EXPECT_EQ(again.HeaderFont, kPorDefecto);
  EXPECT_EQ(again.Salon, 0);
  EXPECT_EQ(again.UltHoraFinal, 4);
  EXPECT_TRUE(notes.texts().empty());
}

// Row M0 has final hour 0 and two empty font names with colours and sizes beside them; row MN has
// final hour -2, a NULL header name and a named content font. Both hours load as 4. A font without
// a name loads as the default one, so the 123 and 40 next to the empty header name are dropped.
TEST_F(MonitoresCocina, LoadingNormalisesFinalHourAndEmptyFontNames) {
  tdb.Exec(
      "INSERT INTO MONITORCOCINA (CODMON_, DESCMON, MODO, ANCHOCOMANDA, TIPOAVISO, MAXTIEMPOPREPARACION, IDXVOICE, "
      "ULTHORAFINAL, HEADERFONTNAME, HEADERFONTCOLOR, HEADERFONTSIZE, CONTENTFONTNAME, CONTENTFONTCOLOR, CONTENTFONTSIZE) "
      "VALUES ('M0', 'Cero', 1, 200, 1, 0, 0, 0, '', 123, 40, '', 456, 50);"
      "INSERT INTO MONITORCOCINA (CODMON_, DESCMON, MODO, ANCHOCOMANDA, TIPOAVISO, MAXTIEMPOPREPARACION, IDXVOICE, "
      "ULTHORAFINAL, HEADERFONTNAME, HEADERFONTCOLOR, HEADERFONTSIZE, CONTENTFONTNAME, CONTENTFONTCOLOR, CONTENTFONTSIZE) "
      "VALUES ('MN', 'Negativa', 1, 200, 1, 0, 0, -2, NULL, NULL, NULL, 'Courier', 7, 12);");
  struct Caso {
    const char* codigo;
    int horaFinal;
  };
  for (const Caso& c : {Caso{"M0", 4}, Caso{"MN", 4}}) {
    TMonitorCocina m;
    m.Codigo = c.codigo;
    ASSERT_EQ(m.Select(q), 1) << c.codigo;
    EXPECT_EQ(m.UltHoraFinal, c.horaFinal) << c.codigo;
    EXPECT_EQ(m.HeaderFont, kPorDefecto) << c.codigo;  // empty name: colour and size ignored
  }
  TMonitorCocina m;
  m.Codigo = "M0";
  m.Select(q);
  EXPECT_EQ(m.ContentFont, kPorDefecto);
  // The object that has just loaded M0 loads MN. This time the content font has a name, so its own
  // colour 7 and size 12 are taken with it.
  m.Codigo = "MN";
  m.Select(q);
  EXPECT_EQ(m.ContentFont.Nombre, "Courier");
  EXPECT_EQ(m.ContentFont.Color, 7);
  EXPECT_EQ(m.ContentFont.Tamano, 12);
}

// A cleared monitor is not equal to a new one: width 300, preparation time 20 and voice 2 stay,
// where a new object has 270, 0 and 0. Code that reuses an object has to set these itself.
TEST_F(MonitoresCocina, ClearKeepsWidthPreparationTimeAndVoice) {
  TMonitorCocina m;
  Llenar(m);
  m.Clear();
  EXPECT_EQ(m.AnchoComanda, 300);
  EXPECT_EQ(m.MaxTiempoPreparacion, 20);
  EXPECT_EQ(m.IdxVoice, 2);
  EXPECT_EQ(m.Modo, 0);
  EXPECT_EQ(m.TipoAviso, 1);
  EXPECT_EQ(m.UltHoraFinal, 4);
  EXPECT_EQ(m.PathSonidoAviso, "");
  EXPECT_EQ(m.HeaderFont, kPorDefecto);
  EXPECT_EQ(m.ContentFont, kPorDefecto);
  EXPECT_EQ(m.Salon, 0);
  EXPECT_EQ(m.Codigo, "");
  EXPECT_TRUE(m.Nuevo);
}

// Assign copies neither the preparation time nor the voice, so the target keeps its own 0 and 0
// against 20 and 2 in the source. The width is copied, although Clear treats it like those two.
TEST_F(MonitoresCocina, AssignLeavesPreparationTimeAndVoiceOfTheTarget) {
  TMonitorCocina source;
  Llenar(source);
  TMonitorCocina target;
  target.Assign(source);
  EXPECT_EQ(target.MaxTiempoPreparacion, 0);
  EXPECT_EQ(target.IdxVoice, 0);
  EXPECT_EQ(target.Codigo, "PLANCHA");
  EXPECT_EQ(target.Nombre, "Plancha");
  EXPECT_EQ(target.Modo, 3);
  EXPECT_EQ(target.AnchoComanda, 300);
  EXPECT_EQ(target.TipoAviso, 2);
  EXPECT_EQ(target.PathSonidoAviso, source.PathSonidoAviso);
  EXPECT_EQ(target.TextoTtsAviso, source.TextoTtsAviso);
  EXPECT_EQ(target.UltHoraFinal, 6);
  // In memory the style 1 is copied along; it is lost only by going through the table.
  EXPECT_EQ(target.HeaderFont, source.HeaderFont);  // style included
  EXPECT_EQ(target.ContentFont, source.ContentFont);
  EXPECT_EQ(target.Salon, 3);
  EXPECT_TRUE(target.Articulos.empty());
}

TEST_F(MonitoresCocina, AnArticleLoadsItsMonitorsThroughTheLinkTable) {
  TMonitorCocina plancha;
  Llenar(plancha);
  plancha.Insert(s);
  TMonitorCocina frio;
  frio.Codigo = "FRIO";
  frio.Nombre = "Cocina fría";
  frio.Insert(s);
  // FRIO is linked to both articles, so the query for HAMBURGUESA has to return it once and leave
  // the ENSALADA link out.
  for (const char* fila : {"('ENSALADA', 'FRIO')", "('HAMBURGUESA', 'PLANCHA')", "('HAMBURGUESA', 'FRIO')"}) {
    s.SetSql("INSERT INTO " + plancha.TablaArticulos + " (ARTICULO_, CODMON_) VALUES " + fila);
    s.ExecQuery();
  }

  // Empties the text first, because AddSql adds to what is there. The parameter is given its value
  // after the text is complete.
  q.ClearSql();
  q.AddSql("SELECT M.*");
  q.AddSql("FROM ARTMONITOR AM JOIN MONITORCOCINA M ON AM.CODMON_=M.CODMON_");
  q.AddSql("WHERE AM.ARTICULO_ = :ARTICULO_");
  q.AddSql("ORDER BY M.CODMON_ ASC;");
  q.ParamByName("ARTICULO_").SetString("HAMBURGUESA");
  q.Open();
  std::vector<std::string> codigos;
  for (q.First(); !q.Eof(); q.Next()) {
    TMonitorCocina m;
    m.LoadFromDataSet(q);
    codigos.push_back(m.Codigo);
    // Both monitors pass through this loop, but PLANCHA alone was given Verdana.
    if (m.Codigo == "PLANCHA") {
      EXPECT_EQ(m.HeaderFont.Nombre, "Verdana");
    }
  }
  q.Close();
  EXPECT_EQ(codigos, (std::vector<std::string>{"FRIO", "PLANCHA"}));
}

TEST_F(MonitoresCocina, LookUpByNameOrCodeAndDelete) {
  TMonitorCocina m;
  Llenar(m);
  m.Insert(s);
  TMonitorCocina f;
  // Starts with a name and no code. The search by name supplies the code, and the search by code
  // and Delete then work with it. The miss for "Horno" in between must leave PLANCHA in place, or
  // the calls after it would have nothing to find.
  f.Nombre = "Plancha";
  EXPECT_TRUE(f.BuscarCodigo(q, true));
  EXPECT_EQ(f.Codigo, "PLANCHA");
  f.Nombre = "Horno";
  EXPECT_FALSE(f.BuscarCodigo(q, true));
  EXPECT_EQ(f.Codigo, "PLANCHA");
  EXPECT_TRUE(f.BuscarCodigo(q, false));

  EXPECT_EQ(f.Delete(s), 1);
  EXPECT_EQ(s.Sql(), "DELETE FROM MONITORCOCINA WHERE +CODMON_ = :COD_");
  EXPECT_EQ(f.Delete(s), 0);
  EXPECT_EQ(f.Select(q), 0);
}

}  // namespace
