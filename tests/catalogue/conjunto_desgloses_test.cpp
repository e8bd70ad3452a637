/*
 * Exercises TConjuntoDesgloses, the set of breakdowns of one article, against a real database.
 * Generar reads the stored breakdowns and, unless told to load those alone, adds the missing
 * combinations of property values; Insert and Update then write the entries, and AsignarStock
 * spreads a quantity over them. The first fixture attaches the set to the T-shirt and renders its
 * state as short strings, so that a whole list is compared at once. The second stores two
 * breakdowns with stock and a parked ticket before loading the set, since allocation works on what
 * is already loaded.
 */
#include "catalogue/conjunto_desgloses.h"

#include <gtest/gtest.h>

#include "catalogue/articulo_propio.h"
#include "catalogue/codigo_barras.h"
#include "catalogue/desgloses_fixture.h"
#include "catalogue/magnitud.h"
#include "catalogue/propiedad.h"
#include "catalogue/sub_familia.h"
#include "catalogue/valor_propiedad.h"
#include "foundation/excepciones.h"
#include "platform/db/error.h"
#include "stock/stock.h"

namespace {

// Helpers write through the statement s and tests load through the query q. The set points at the
// fixture's own camiseta, so a change to that article, such as another factor or no subfamily, is
// seen by the next call on the set.
class ConjuntoDesgloses : public DesglosesTest {
 protected:
  void SetUp() override {
    DesglosesTest::SetUp();
    // Without a subfamily on the article Generar builds no combinations, so this link is what
    // makes the building tests possible. The base SetUp runs first because it loads the article's
    // properties.
    camiseta.SubFamilia = &subfamilia;
    set.Articulo = &camiseta;
  }
  // A stored T-shirt breakdown with its two values (colour, size).
  void Guardar(int codigo, const char* color, const char* talla, const char* fechaCad = nullptr) {
    // The value codes double as descriptions here, yet a loaded breakdown shows the descriptions
    // of VALOR_PROP: VERDE comes back as Verde. The ASSERT leaves this helper only, so after a
    // failure the calling test goes on.
    TDesglose d;
    d.Articulo = &camiseta;
    d.SetCodigo(codigo);
    // The parsed result is dereferenced unchecked, so the text must be a date that
    // TDateTime::Parse accepts.
    if (fechaCad) d.FECHACAD = *TDateTime::Parse(fechaCad);
    d.AddValor("COLOR", color, color);
    d.AddValor("TALLA", talla, talla);
    ASSERT_EQ(d.Insert(s), 1);
  }
  // Writes the stock row directly instead of through a TDesglose, which lets a test give stock to
  // a breakdown code that the set does not hold. Each warehouse and breakdown pair is inserted,
  // not updated.
  void Stock(int desglose, const char* almacen, double stock) {
    s.Close();
    s.SetSql("INSERT INTO DESG_ALMACEN (ALMACEN_, DESGLOSE_, ARTICULO_, STOCK, DESGFECHAALTA) "
             "VALUES (:A, :D, 'CAMI', :S, CURRENT_TIMESTAMP)");
    s.ParamByName("A").SetString(almacen);
    s.ParamByName("D").SetInteger(desglose);
    s.ParamByName("S").SetDouble(stock);
    s.ExecQuery();
  }
  // One parked ticket of the bar holding `cantidad` of a breakdown.
  void Aparcar(db::Statement& st, int ticket, int desglose, double cantidad) {
    // Three rows share the ticket, till, series and line numbers: the ticket names the warehouse,
    // the line names the article, and the value row names the breakdown held. The statement is a
    // parameter so that a test can park inside a transaction of its own. Ticket numbers must
    // differ between calls that see each other's rows.
    st.Close();
    st.SetSql("INSERT INTO TICKET_APARCADO (TICKET_, CAJA_, SERIE_, ALMACEN_) VALUES (:T, 1, 1, '001')");
    st.ParamByName("T").SetInteger(ticket);
    st.ExecQuery();
    st.SetSql("INSERT INTO LINEAVENTA_APARCADO (TICKET_, CAJA_, SERIE_, NUM_LIN, ARTICULO_, CANTIDAD) "
              "VALUES (:T, 1, 1, 1, 'CAMI', :C)");
    st.ParamByName("T").SetInteger(ticket);
    st.ParamByName("C").SetDouble(cantidad);
    st.ExecQuery();
    st.SetSql("INSERT INTO VAL_PROP_LINEAVENTA_APARCADO (TICKET_, CAJA_, SERIE_, NUM_LIN, PROPIEDAD_, "
              "DESGLOSE_, CANTIDAD) VALUES (:T, 1, 1, 1, 'COLOR', :D, :C)");
    st.ParamByName("T").SetInteger(ticket);
    st.ParamByName("D").SetInteger(desglose);
    st.ParamByName("C").SetDouble(cantidad);
    st.ExecQuery();
  }
  // "code:colour/size" per breakdown, in list order; "+" marks a new one.
  std::string Lista() const {
    std::string out;
    for (const auto& d : set.Lista) {
      out += std::to_string(d->DESGLOSE_) + ":";
      for (size_t i = 0; i < d->Valores.size(); ++i) out += (i ? "/" : "") + d->Valores[i]->VALOR;
      // A space follows every entry, the last one too, so expected strings end with a space.
      out += d->Nuevo ? "+ " : " ";
    }
    return out;
  }
  // Lists the selected breakdowns in list order, not in the order they were allocated: "1=3 2=2 "
  // means 3 from breakdown 1 and 2 from breakdown 2. An empty string means nothing is selected.
  std::string Asignado() const {
    std::string out;
    for (const auto& d : set.Lista)
      if (d->Seleccionado) out += std::to_string(d->DESGLOSE_) + "=" + FormatNumber(d->CantidadAsignada) + " ";
    return out;
  }

  // Left without code or data: building combinations needs the article to have a subfamily, not
  // one with any particular content.
  TSubFamilia subfamilia;
  TConjuntoDesgloses set;
};

// Both ways of having nothing to combine give 0 without an error: an article with no properties
// loaded, and a set with no article at all.
TEST_F(ConjuntoDesgloses, AnArticleWithoutPropertiesHasNoBreakdowns) {
  TArticulo agua;
  agua.SetCodigo("AGUA");
  set.Articulo = &agua;
  EXPECT_EQ(set.Generar(q, false), 0);
  EXPECT_EQ(set.Count(), 0);
  TConjuntoDesgloses suelto;
  EXPECT_EQ(suelto.Generar(q, false), 0);
}

// Three colours by two sizes give six. The last property varies fastest and values follow their
// ORDEN, which is why AZUL comes after ROJO. Building also marks the article as modified, since it
// now has breakdowns to save.
TEST_F(ConjuntoDesgloses, CombinationsFirstPropertySlowest) {
  EXPECT_EQ(set.Generar(q, false), 6);
  EXPECT_EQ(Lista(), "1:ROJO/S+ 2:ROJO/M+ 3:AZUL/S+ 4:AZUL/M+ 5:VERDE/S+ 6:VERDE/M+ ");
  EXPECT_TRUE(camiseta.Modificado);
  EXPECT_EQ(set.GetItem(3)->GetDescripcion(), "Color: Azul, Talla: Mediana");
  EXPECT_TRUE(set.GetItem(0)->Generado);
}

// Codes already stored are kept, and new combinations fill the gaps from 1 upwards. With 2 and 3
// stored, the four missing ones take 1, 4, 5 and 6; with only 7 stored, the five missing ones take
// 1 to 5 and 6 stays free.
TEST_F(ConjuntoDesgloses, MissingCombinationsTakeTheFirstFreeCodes) {
  struct Caso {
    std::vector<std::tuple<int, const char*, const char*>> guardados;
    const char* esperado;
  } casos[] = {
      {{{1, "ROJO", "S"}, {2, "ROJO", "M"}, {4, "AZUL", "M"}},
       "1:ROJO/S 2:ROJO/M 3:AZUL/S+ 4:AZUL/M 5:VERDE/S+ 6:VERDE/M+ "},
      {{{2, "ROJO", "M"}, {3, "AZUL", "S"}},
       "1:ROJO/S+ 2:ROJO/M 3:AZUL/S 4:AZUL/M+ 5:VERDE/S+ 6:VERDE/M+ "},
      {{{7, "VERDE", "M"}}, "1:ROJO/S+ 2:ROJO/M+ 3:AZUL/S+ 4:AZUL/M+ 5:VERDE/S+ 7:VERDE/M "},
  };
  for (const auto& c : casos) {
    s.Close();
    // Value rows go before the breakdown rows they refer to. Each case must start from empty
    // tables, or codes left by the previous one would count as taken.
    s.SetSql("DELETE FROM DESG_PROP_VAL");
    s.ExecQuery();
    s.SetSql("DELETE FROM DESGLOSE");
    s.ExecQuery();
    for (const auto& [codigo, color, talla] : c.guardados) Guardar(codigo, color, talla);
    set.Generar(q, false);
    EXPECT_EQ(Lista(), c.esperado);
  }
  // The second argument asks for stored breakdowns only. The last case left just code 7 in the
  // table, so the five combinations built before disappear from the list.
  set.Generar(q, true);
  EXPECT_EQ(Lista(), "7:VERDE/M ") << "only the stored ones";
}

TEST_F(ConjuntoDesgloses, StoredBreakdownsComeBackWithValuesStockAndBarcodes) {
  {
    // The block ends this object's life before the load, so what is checked below can have come
    // only from the database.
    TDesglose d;
    d.Articulo = &camiseta;
    d.SetCodigo(4);
    d.TARIFA1 = 15;
    d.AddValor("COLOR", "AZUL", "Azul");
    d.AddValor("TALLA", "M", "Mediana");
    d.AddStock("001", 7, 1, 9);
    d.AddStock("002", 3);
    d.AddCodigoBarras("8400000000040", "EAN13");
    ASSERT_EQ(d.Insert(s), 1);
  }
  Guardar(5, "VERDE", "S");  // no stock rows anywhere
  set.Generar(q, false);
  const TDesglose* d = set.GetItem(set.IndexOfCodigo(4));
  EXPECT_FALSE(d->Nuevo);
  EXPECT_EQ(d->TARIFA1, 15);
  // Two values and two warehouses would give four rows if joined together, so this guards against
  // a value being repeated for each stock row.
  ASSERT_EQ(d->Valores.size(), 2u) << "values once, however many warehouses";
  EXPECT_EQ(d->Valores[0]->DESCRIPCION, "Azul");
  ASSERT_EQ(d->Stocks.size(), 2u);
  EXPECT_EQ(d->Stocks[0]->Almacen->GetCodigo(), "001");
  EXPECT_EQ(d->Stocks[0]->STOCK, 7);
  EXPECT_EQ(d->Stocks[0]->EXMAX, 9);
  EXPECT_EQ(d->Stocks[1]->Almacen->GetCodigo(), "002");
  ASSERT_EQ(d->CodigosBarras.size(), 1u);
  EXPECT_EQ(d->CodigosBarras[0]->codigo_, "8400000000040");
  EXPECT_EQ(d->CodigosBarras[0]->Desglose, d);
  // A breakdown with no stock rows must still load with its values; an inner join on the stock
  // table would drop it.
  TDesglose* sinStock = set.GetItem(set.IndexOfCodigo(5));
  EXPECT_EQ(sinStock->Valores.size(), 2u);
  EXPECT_TRUE(sinStock->Stocks.empty());
  EXPECT_EQ(sinStock->GetDescripcion(), "Color: Verde, Talla: Pequeña");
}

// Two separate conditions stop the building, and in both the stored breakdown still loads. One
// property with values typed at the sale is enough, even though the colours remain a fixed list.
TEST_F(ConjuntoDesgloses, NoCombinationsWithoutSubfamilyOrWithValuesTypedAtSale) {
  Guardar(2, "ROJO", "M");
  camiseta.SubFamilia = nullptr;
  set.Generar(q, false);
  EXPECT_EQ(Lista(), "2:ROJO/M ");
  camiseta.SubFamilia = &subfamilia;
  tdb.Exec("UPDATE PROPIEDAD SET VALORESVARIABLES = 1 WHERE PROPIEDAD_ = 'TALLA'");
  // The flag is read from the properties held by the article, so they must be reloaded after the
  // table changes.
  camiseta.LoadPropiedades(q);
  set.Generar(q, false);
  EXPECT_EQ(Lista(), "2:ROJO/M ");
}

// Up to the ceiling every missing combination is built; beyond it none is, the stored ones stay
// and the reason is given; the article still loads with what is stored.
TEST_F(ConjuntoDesgloses, ACeilingBoundsTheCombinationsBuilt) {
  // The counts are chosen so that sizes times colours is exactly the ceiling, which requires
  // kMaxCombinaciones to be a multiple of 100.
  const long tallas = 100;
  const long colores = TConjuntoDesgloses::kMaxCombinaciones / tallas;
  // Inserts the values numbered desde to hasta, both included. The block has semicolons inside, so
  // the script switches its terminator to ^ while it runs.
  auto valores = [&](const char* propiedad, long desde, long hasta) {
    tdb.Exec(std::string("SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE i INTEGER = ") + std::to_string(desde) +
             "; BEGIN WHILE (i <= " + std::to_string(hasta) + ") DO BEGIN INSERT INTO VALOR_PROP (PROPIEDAD_, "
             "VALOR, DESCRIPCION, ORDEN) VALUES ('" + propiedad + "', 'V' || :i, 'V' || :i, :i); i = i + 1; END "
             "END^\nSET TERM ; ^\n");
  };
  // The fixture already has two sizes and three colours, so numbering starts at 3 and 4 to end
  // with exactly 100 and colores values.
  valores("TALLA", 3, tallas);
  valores("COLOR", 4, colores);
  Guardar(2, "ROJO", "M");

  // The result counts rows read plus combinations built, not breakdowns: the stored one is read as
  // two rows, one per value, while the list holds one entry for it.
  EXPECT_EQ(set.Generar(q, false), 2 + TConjuntoDesgloses::kMaxCombinaciones - 1)
      << "the stored one's two rows and every other combination";
  ASSERT_EQ(set.Count(), TConjuntoDesgloses::kMaxCombinaciones);
  EXPECT_EQ(set.GetItem(1)->DESGLOSE_, 2);
  EXPECT_FALSE(set.GetItem(1)->Nuevo) << "the stored one";
  EXPECT_EQ(set.GetItem(set.Count() - 1)->DESGLOSE_, TConjuntoDesgloses::kMaxCombinaciones);

  // One more colour adds a combination for each of the 100 sizes, which takes the product past the
  // ceiling.
  valores("COLOR", colores + 1, colores + 1);
  // The earlier successful build marked the article as modified. Resetting the flag lets the check
  // below show that a refused build leaves it alone.
  camiseta.SetModificado(false);
  EXPECT_THROW(set.Generar(q, false), EDemasiadasCombinaciones);
  EXPECT_EQ(Lista(), "2:ROJO/M ");
  EXPECT_FALSE(camiseta.Modificado);
  try {
    // Called directly, the building step leaves the set empty when it refuses, whereas Generar
    // refused above with the stored breakdown still in the list.
    set.GenerarCombinaciones();
    ADD_FAILURE() << "more combinations than the ceiling were built";
  } catch (const EDemasiadasCombinaciones& e) {
    EXPECT_EQ(std::string(e.what()), "El artículo CAMI combina sus propiedades en más de " +
                                         std::to_string(TConjuntoDesgloses::kMaxCombinaciones) +
                                         " desgloses; no se genera ninguno");
  }
  EXPECT_EQ(set.Count(), 0);

  // Loading an article absorbs the refusal: Select still returns 1, and the article carries its
  // one stored breakdown.
  TArticuloPropio leido;
  leido->SetCodigo("CAMI");
  ASSERT_EQ(leido->Select(q), 1);
  ASSERT_EQ(leido->Desgloses->Count(), 1);
  EXPECT_EQ(leido->GetDesglose(0)->DESGLOSE_, 2);
}

// Update looks at each entry's flags: a new one is written only if also modified, so five of the
// six built here are skipped. Once inserted, the same entry is no longer new, and the next change
// to it becomes an UPDATE of its row. An article still marked as new blocks the saving altogether.
TEST_F(ConjuntoDesgloses, SavingInsertsNewAndModifiedUpdatesModified) {
  set.Generar(q, false);
  camiseta.SetNuevo(true);
  EXPECT_EQ(set.Insert(s), 0) << "the article is not stored yet";
  camiseta.SetNuevo(false);
  set.GetItem(0)->SetModificado(true);  // new and modified: inserted
  EXPECT_EQ(set.Update(s), 1);
  EXPECT_EQ(Ver("SELECT DESGLOSE_ FROM DESGLOSE"), "1;");
  set.GetItem(0)->TARIFA1 = 9;
  set.GetItem(0)->SetModificado(true);  // now stored: updated
  EXPECT_EQ(set.Update(s), 1);
  EXPECT_EQ(Ver("SELECT TARIFA1 FROM DESGLOSE"), "9;");
}

// The copy shares the article pointer but has its own breakdowns, values and properties, and it
// keeps the selection. IndexOfValores finds an entry by its values, so one taken from the original
// is found in the copy. Selecting -1 clears the selection, which then reads as code 0.
TEST_F(ConjuntoDesgloses, SelectionAndCopy) {
  set.Generar(q, false);
  set.Seleccionar(4);
  EXPECT_EQ(set.GetCodigoSeleccionado(), 4);
  TConjuntoDesgloses copia;
  copia.Assign(set);
  EXPECT_EQ(copia.Articulo, &camiseta);
  EXPECT_EQ(copia.GetCodigoSeleccionado(), 4);
  EXPECT_EQ(copia.GetItem(3)->Valores[0]->Propiedad->NOMBRE, "Color");
  EXPECT_NE(copia.GetItem(3)->Valores[0]->Propiedad, set.GetItem(3)->Valores[0]->Propiedad);
  EXPECT_EQ(copia.IndexOfValores(*set.GetItem(2)), 2);
  set.Seleccionar(-1);
  EXPECT_EQ(set.GetSeleccionado(), nullptr);
  EXPECT_EQ(set.GetCodigoSeleccionado(), 0);
}

// Leaves 3 free units in breakdown 1, its 5 less the 2 parked, and 10 in breakdown 2: 13 in all.
// The quantities expected by the tests below follow from these.
class Asignacion : public ConjuntoDesgloses {
 protected:
  void SetUp() override {
    ConjuntoDesgloses::SetUp();
    // A expires first and has 5, of which a parked ticket holds 2; B expires later with 10.
    Guardar(1, "ROJO", "S", "01/01/2027");
    Guardar(2, "AZUL", "S", "01/06/2027");
    Stock(1, "001", 5);
    Stock(2, "001", 10);
    Aparcar(s, 100, 1, 2);
    set.Generar(q, true);
  }
};

// Of the 5 wanted, breakdown 1 gives its 3 free units and breakdown 2 the other 2.
TEST_F(Asignacion, ModeOneTakesTheEarliestExpiryFirst) {
  EXPECT_EQ(set.AsignarStock(q, bar, 5, 1, nullptr, false), 5);
  EXPECT_EQ(Asignado(), "1=3 2=2 ");
}

// Breakdown 2 covers the whole quantity from its 10, so breakdown 1 is not selected at all.
TEST_F(Asignacion, ModeTwoTakesTheLatestExpiryFirst) {
  EXPECT_EQ(set.AsignarStock(q, bar, 5, 2, nullptr, false), 5);
  EXPECT_EQ(Asignado(), "2=5 ");
}

TEST_F(Asignacion, LinesOfTheTicketHoldStockToo) {
  // The T-shirt line takes 8 of the 10 in breakdown 2 and leaves 2. With the 3 of breakdown 1,
  // only 5 of the 9 wanted are allocated, and the result says so instead of raising an error. The
  // 50 of the other article do not count.
  const std::vector<TLineaAsignada> lineas = {{"CAMI", 2, 8}, {"OTRO", 1, 50}};
  EXPECT_EQ(set.AsignarStock(q, bar, 9, 1, &lineas, false), 5);
  EXPECT_EQ(Asignado(), "1=3 2=2 ");
}

// Zero quantity, a warehouse without a code and a warehouse without stock rows all return 0 and
// select nothing.
TEST_F(Asignacion, NothingToAllocate) {
  EXPECT_EQ(set.AsignarStock(q, bar, 0, 1, nullptr, false), 0);
  TAlmacen sinCodigo;
  EXPECT_EQ(set.AsignarStock(q, sinCodigo, 3, 1, nullptr, false), 0);
  EXPECT_EQ(set.AsignarStock(q, bodega, 3, 1, nullptr, false), 0);
  EXPECT_EQ(Asignado(), "");
}

// The return value stays in units while each entry records boxes: 24 units at 12 per box return 24
// and store 2.
TEST_F(Asignacion, BoxesDivideTheAllocatedQuantityByTheFactor) {
  TMagnitud cajas;
  cajas.SetPorCajas(true);
  camiseta.Magnitud = &cajas;
  camiseta.SetFactor(12);
  Stock(3, "001", 30);  // not a breakdown of the set: passed over
  s.Close();
  // The 10 units from SetUp could not cover 24, so the stock is raised to let a single breakdown
  // take them all.
  s.SetSql("UPDATE DESG_ALMACEN SET STOCK = 30 WHERE DESGLOSE_ = 2");
  s.ExecQuery();
  EXPECT_EQ(set.AsignarStock(q, bar, 24, 2, nullptr, true), 24);
  EXPECT_EQ(Asignado(), "2=2 ");
  // With a factor of 0 the division has no result, so the call throws. The selection is cleared
  // first, so the empty string below shows that the failed call selected nothing.
  camiseta.SetFactor(0);
  set.LimpiarSeleccion(true);
  EXPECT_THROW(set.AsignarStock(q, bar, 24, 2, nullptr, true), ECantidadExcepcion);
  EXPECT_EQ(Asignado(), "");
}

// What parked tickets hold of an article's breakdowns counts only the lines of that article,
// among thousands of parked lines of another.
TEST_F(Asignacion, ParkedTicketsOfOtherArticlesHoldNothingOfItsBreakdowns) {
  // Two thousand parked tickets of the bar, each with three lines of cheese and their values.
  tdb.Exec(
      "SET TERM ^ ;"
      "EXECUTE BLOCK AS DECLARE N INTEGER = 1000; DECLARE K INTEGER; BEGIN WHILE (N < 3000) DO BEGIN"
      "  INSERT INTO TICKET_APARCADO (TICKET_, CAJA_, SERIE_, ALMACEN_) VALUES (:N, 1, 1, '001');"
      "  K = 1; WHILE (K <= 3) DO BEGIN"
      "    INSERT INTO LINEAVENTA_APARCADO (TICKET_, CAJA_, SERIE_, NUM_LIN, ARTICULO_, CANTIDAD)"
      "      VALUES (:N, 1, 1, :K, 'QUESO', 1);"
      "    INSERT INTO VAL_PROP_LINEAVENTA_APARCADO (TICKET_, CAJA_, SERIE_, NUM_LIN, PROPIEDAD_, DESGLOSE_, CANTIDAD)"
      "      VALUES (:N, 1, 1, :K, 'PESO', 1, 1);"
      "    K = K + 1; END"
      "  N = N + 1; END END^"
      "SET TERM ; ^");
  // The cheese lines use breakdown code 1, the same number as one of the T-shirts. Counted by code
  // alone, their 6000 units would leave breakdown 1 with nothing free, and the result would no
  // longer be 3 and 2.
  EXPECT_EQ(set.AsignarStock(q, bar, 5, 1, nullptr, false), 5);
  EXPECT_EQ(Asignado(), "1=3 2=2 ") << "the cheese's lines hold none of the T-shirts";
}

TEST_F(Asignacion, TwoTillsAllocatingAtOnceNeverShareUnits) {
  // The other transactions see only committed rows, so the fixture's articles, stock and parked
  // ticket must be committed first.
  tr.Commit();
  // The first till allocates all 13 free units and has not parked its ticket yet.
  db::Transaction primera(tdb.database());
  db::Query q1(primera);
  TConjuntoDesgloses suyo;
  suyo.Articulo = &camiseta;
  suyo.Generar(q1, true);
  EXPECT_EQ(suyo.AsignarStock(q1, bar, 13, 1, nullptr, false), 13);

  // A second connection to the same database stands for the other till.
  auto otra = tdb.AttachAgain();
  {
    // The inner scope ends this failed transaction, so that the later attempt starts afresh and
    // can see what the first till commits.
    db::Transaction segunda(*otra);
    db::Query q2(segunda);
    EXPECT_THROW(set.AsignarStock(q2, bar, 1, 1, nullptr, false), db::Error)
        << "the second till must not take units the first has allocated";
  }
  db::Statement s1(primera);
  // Parks exactly what was allocated, 3 and 10, under ticket numbers that SetUp has not used. From
  // the commit on, these rows are what keeps the units taken.
  Aparcar(s1, 101, 1, 3);
  Aparcar(s1, 102, 2, 10);
  primera.Commit();

  db::Transaction segunda(*otra);
  db::Query q2(segunda);
  // Clears what the refused attempt may have left selected before asking again.
  set.LimpiarSeleccion(true);
  EXPECT_EQ(set.AsignarStock(q2, bar, 1, 1, nullptr, false), 0) << "everything is parked now";
}

}  // namespace
