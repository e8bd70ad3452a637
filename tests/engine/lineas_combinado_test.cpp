// Combinations (a red wine with lemonade served as one drink) and breakdowns (the T-shirt in a
// size) added to a table's ticket.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "catalogue/articulo.h"
#include "catalogue/combinado.h"
#include "catalogue/conjunto_desgloses.h"
#include "catalogue/propiedad.h"
#include "catalogue/valor_propiedad.h"
#include "engine/lineas_prueba.h"

namespace {

using testing_support::LineasPrueba;
using testing_support::Resultado;

// Each test starts from the ticket and options that LineasPrueba sets up: tariff 1, no quantity
// limit and no accumulation. A test then switches on only the option it is about.
class LineaCombinado : public LineasPrueba {
 protected:
  // A blank quantity sells one unit: further down, a blank call followed by one of "2" accumulates
  // to 3. Refusals come back as text in the result's error and not as exceptions, so check it
  // before reading the line.
  Resultado Combinado(const std::string& base, const std::string& segundo, const std::string& cantidad = "",
                      const std::string& propiedad = "", const std::string& valor = "") {
    TValorPropiedad v;
    // The property must be in place before its code is set, because the next line goes through
    // v.Propiedad. v owns it from here on, and both outlive the engine call.
    v.PoseerPropiedad(std::make_unique<TPropiedad>());
    v.Propiedad->SetCodigo(propiedad);
    v.SetValor(valor);
    Resultado r;
    r.indice = Llamada().AddLineaTicketCombinado(*ticket, base, segundo, cantidad, r.error, r.pedirPrecio,
                                                 "TAB1", v);
    return r;
  }
};

// The line sells the article its combination row names (the red wine for the summer red), with
// the combination as its kit.
TEST_F(LineaCombinado, TwoArticlesOfACombinationMakeOneLineOfItsArticle) {
  const Resultado r = Combinado("VINOTINTO", "LIMON", "2");
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.indice, 0);
  TLineaVenta& l = Linea(0);
  EXPECT_TRUE(l.EsKit);
  ASSERT_TRUE(l.Kit);
  EXPECT_EQ(l.Kit->Codigo, "TINTOVER");
  EXPECT_EQ(l.Kit->CountComponentes(), 2);
  EXPECT_EQ(l.Articulo->articulo_, "VINOTINTO");
  EXPECT_EQ(l.CONCEPTO, "Copa de vino tinto");
  EXPECT_EQ(l.CANTIDAD, 2);
  EXPECT_NEAR(l.PRECIO, 2.5455, 1e-9);
  EXPECT_EQ(Combinado("LIMON", "VINOTINTO").error, "") << "in either order";
}

TEST_F(LineaCombinado, ArticlesNoCombinationJoinsAreRefused) {
  // This line takes index 0. The refused combination also answers 0, so the index alone can't tell
  // a refusal from a real first line; the error text and the unchanged line count do.
  Articulo("CANA");
  const Resultado r = Combinado("CANA", "LIMON");
  EXPECT_EQ(r.error, "El combinado no esta creado");
  EXPECT_EQ(r.indice, 0);
  EXPECT_EQ(Lineas(), 1);
  EXPECT_EQ(Combinado("VINOTINTO", "").error, "El combinado no esta creado");
}

TEST_F(LineaCombinado, ACombinationIsRefusedLikeAnyLineBeforeItIsLookedUp) {
  ticket->Turno.Cerrado = true;
  // The wine and the lemonade do combine, so these errors can only come from the shift and from
  // the quantity limit.
  EXPECT_EQ(Combinado("VINOTINTO", "LIMON").error, "El turno no esta abierto!");
  // Reopened so that the next call gets as far as the limit, where 4 is above 3.
  ticket->Turno.Cerrado = false;
  session.Put("MAX_CANTIDAD", "3");
  EXPECT_EQ(Combinado("VINOTINTO", "LIMON", "4").error,
            "Ha superado la cantidad maxima permitida por linea!\r\rLa cantidad maxima establecida es 3");
  EXPECT_EQ(Lineas(), 0);
}

TEST_F(LineaCombinado, WithAccumulationOnlyTheLineJustBeforeTakesTheQuantity) {
  session.Put("FIEACUMULAR_CANTIDADES_LINEAD_HUELLA_CLI", "S");
  Combinado("VINOTINTO", "LIMON");
  Linea(0).SetComandaImpresa(true);  // sent or not makes no difference here
  // The line just before is the same combination, so its quantity grows from 1 to 1 + 2 = 3 and
  // its index, 0, is returned.
  Resultado r = Combinado("VINOTINTO", "LIMON", "2");
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.indice, 0);
  EXPECT_EQ(Lineas(), 1);
  EXPECT_EQ(Linea(0).CANTIDAD, 3);
  Articulo("CANA");
  r = Combinado("VINOTINTO", "LIMON");
  EXPECT_EQ(r.indice, 2) << "after another line it is a line of its own";
  EXPECT_EQ(Lineas(), 3);
  Linea(2).INVITACION = true;
  r = Combinado("VINOTINTO", "LIMON");
  EXPECT_EQ(r.indice, 3) << "an invitation takes nothing";
}

// The summer red also comes in a large glass: a combination of its own for the size value "G",
// sold as the summer red's own article, which comes in sizes.
class LineaCombinadoTamano : public LineaCombinado {
 protected:
  void SetUp() override {
    LineaCombinado::SetUp();
    // TINTOVERG joins the same two articles as TINTOVER, so the pair alone can't tell them apart
    // and the size value has to. P is a valid size with no combination of its own, which gives the
    // tests a value that falls back to the plain one.
    working->Exec(R"(
      INSERT INTO PROPIEDAD (PROPIEDAD_, NOMBRE) VALUES ('TAM', 'Tamaño');
      INSERT INTO VALOR_PROP (PROPIEDAD_, VALOR, DESCRIPCION, ORDEN, VALCOMBINABLE) VALUES ('TAM', 'G', 'Grande', 1, 1);
      INSERT INTO VALOR_PROP (PROPIEDAD_, VALOR, DESCRIPCION, ORDEN, VALCOMBINABLE) VALUES ('TAM', 'P', 'Pequeño', 2, 1);
      INSERT INTO ART_PROP (ARTICULO_, PROPIEDAD_) VALUES ('TINTOVER', 'TAM');
      INSERT INTO COMBINADO (COMBINADO_, ARTICULO_, NOMBRE, PROPIEDAD_, VALOR_PROP) VALUES ('TINTOVERG', 'TINTOVER', 'Tinto de verano grande', 'TAM', 'G');
      INSERT INTO ARTCOMBINADO (COMBINADO_, ARTICULO_, FACTOR) VALUES ('TINTOVERG', 'VINOTINTO', 1.5);
      INSERT INTO ARTCOMBINADO (COMBINADO_, ARTICULO_, FACTOR) VALUES ('TINTOVERG', 'LIMON', 1.5);
    )");
  }
};

TEST_F(LineaCombinadoTamano, TheValueChoosesTheCombinationAndTheBreakdown) {
  const struct {
    const char* caso;
    const char* valor;
    const char* combinado;
    const char* concepto;
    // For G the text is the combination's name, "Tinto de verano grande", followed by the value's
    // description, "Grande". A blank concepto stands for the name of the line's article.
    int desglose;  // -1: none chosen
  } casos[] = {
      {"a combination of its own for the value", "G", "TINTOVERG", "Tinto de verano grande Grande", 1},
      {"no combination for the value: the one without, whose wine has no sizes", "P", "TINTOVER", "", -1},
      {"no value at all", "", "TINTOVER", "", -1},
  };
  for (const auto& c : casos) {
    const Resultado r = Combinado("VINOTINTO", "LIMON", "", *c.valor ? "TAM" : "", c.valor);
    ASSERT_EQ(r.error, "") << c.caso;
    // Accumulation is off, so each case adds its own line to the shared ticket and must be read at
    // the index it got back.
    TLineaVenta& l = Linea(r.indice);
    EXPECT_EQ(l.Kit->Codigo, c.combinado) << c.caso;
    EXPECT_EQ(l.CONCEPTO, *c.concepto ? std::string(c.concepto) : l.Articulo->nombre) << c.caso;
    // GetSeleccionado gives null when no breakdown is chosen, which the next line turns into the
    // table's -1.
    const TDesglose* d = l.Articulo->Desgloses->GetSeleccionado();
    EXPECT_EQ(d ? d->GetCodigo() : -1, c.desglose) << c.caso;
  }
}

TEST_F(LineaCombinadoTamano, WithAccumulationTheSameSizeIsSummedAndAnotherStandsApart) {
  session.Put("FIEACUMULAR_CANTIDADES_LINEAD_HUELLA_CLI", "S");
  Combinado("VINOTINTO", "LIMON", "", "TAM", "G");
  EXPECT_EQ(Combinado("VINOTINTO", "LIMON", "", "TAM", "G").indice, 0);
  EXPECT_EQ(Linea(0).CANTIDAD, 2);
  EXPECT_EQ(Combinado("VINOTINTO", "LIMON", "", "TAM", "P").indice, 1) << "another article";
  EXPECT_EQ(Combinado("VINOTINTO", "LIMON").indice, 1) << "the same article, without sizes";
  EXPECT_EQ(Lineas(), 2);
  Linea(1).Articulo->SetCodigo("TINTOVER");
  Linea(1).Articulo->Desgloses->Seleccionar(-1);
  EXPECT_EQ(Combinado("VINOTINTO", "LIMON", "", "TAM", "G").indice, 2)
      << "a size against a line that has none chosen stands apart";
}

class LineaDesglose : public LineasPrueba {
 protected:
  void SetUp() override {
    LineasPrueba::SetUp();
    // A breakdown is found by code and description together, so the stored descriptions must be
    // the ones the tests send.
    working->Exec(R"(
      UPDATE VALOR_PROP SET DESCRIPCION = 'Mediana' WHERE PROPIEDAD_ = 'TALLA' AND VALOR = 'M';
      UPDATE VALOR_PROP SET DESCRIPCION = 'Grande' WHERE PROPIEDAD_ = 'TALLA' AND VALOR = 'L';
    )");
  }
  // The description comes before the value's code. Both are strings, so swapping them compiles and
  // simply finds no breakdown.
  Resultado Desglose(const std::string& articulo, const std::string& descripcion, const std::string& valor,
                     const std::string& cantidad = "", const std::string& extrasJson = "") {
    Resultado r;
    r.indice = Llamada().AddLineaTicketDesglose(*ticket, articulo, descripcion, valor, cantidad,
                                                Extras(extrasJson), r.error, r.pedirPrecio, "TAB1");
    return r;
  }
  int Elegido(int linea) {
    const TDesglose* d = Linea(linea).Articulo->Desgloses->GetSeleccionado();
    return d ? d->GetCodigo() : -1;
  }
};

TEST_F(LineaDesglose, TheBreakdownIsChosenByTheValuesCodeAndDescription) {
  const struct {
    const char* caso;
    const char* descripcion;
    const char* valor;
    const char* concepto;
    int desglose;
  } casos[] = {
      {"medium", "Mediana", "M", "Camiseta de la casa Mediana", 1},
      {"large", "Grande", "L", "Camiseta de la casa Grande", 2},
      {"blanks around the device's texts", " Grande ", "L ", "Camiseta de la casa  Grande ", 2},
      {"a value no breakdown has", "Enorme", "XL", "Camiseta de la casa Enorme", -1},
      {"the right code with another description", "Pequeña", "M", "Camiseta de la casa Pequeña", -1},
  };
  for (const auto& c : casos) {
    const Resultado r = Desglose("CAMISETA", c.descripcion, c.valor, "2");
    ASSERT_EQ(r.error, "") << c.caso;
    EXPECT_EQ(Linea(r.indice).CONCEPTO, c.concepto) << c.caso;
    EXPECT_EQ(Elegido(r.indice), c.desglose) << c.caso;
    EXPECT_EQ(Linea(r.indice).CANTIDAD, 2) << c.caso;
    EXPECT_NEAR(Linea(r.indice).PRECIO, 12.3967, 1e-9) << c.caso << ": a breakdown without a price sells at its article's";
  }
}

TEST_F(LineaDesglose, AnUnknownArticleStillMakesALine) {
  const Resultado r = Desglose("NOEXISTE", "Mediana", "M");
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(Lineas(), 1);
  EXPECT_EQ(Linea(0).Articulo->articulo_, "NOEXISTE");
  // The unknown article has no name, so only the joining space and the description are left.
  EXPECT_EQ(Linea(0).CONCEPTO, " Mediana");
}

TEST_F(LineaDesglose, ExtrasAreReadAsForArticleLines) {
  // Only the first entry becomes an extra, and its 1 raises the price from 12.3967 to 13.3967. The
  // second is dropped without an error.
  const Resultado r = Desglose("CAMISETA", "Mediana", "M", "", R"([{"c":"Para regalo","T":"1"},{"T":"x"}])");
  ASSERT_EQ(r.error, "");
  ASSERT_EQ(Linea(0).Articulo->Extras.size(), 1u);
  EXPECT_NEAR(Linea(0).PRECIO, 13.3967, 1e-9);
}

TEST_F(LineaDesglose, WithAccumulationTheSameBreakdownIsSummedEvenAfterTheKitchenHasIt) {
  session.Put("FIEACUMULAR_CANTIDADES_LINEAD_HUELLA_CLI", "S");
  Desglose("CAMISETA", "Mediana", "M");
  Linea(0).SetComandaImpresa(true);
  Articulo("CANA");
  // Unlike a combination, a breakdown looks past the last line: the beer is at index 1, yet these
  // 2 units join the shirt at index 0.
  Resultado r = Desglose("CAMISETA", "Mediana", "M", "2");
  EXPECT_EQ(r.indice, 0);
  EXPECT_EQ(Linea(0).CANTIDAD, 3);
  r = Desglose("CAMISETA", "Grande", "L");
  EXPECT_EQ(r.indice, 2) << "another size is another line";
  r = Desglose("CAMISETA", "Enorme", "XL");
  EXPECT_EQ(r.indice, 3) << "no size chosen is kept apart";
  // The line just before has the same article and text, but with no breakdown chosen on either
  // side nothing is summed.
  r = Desglose("CAMISETA", "Enorme", "XL");
  EXPECT_EQ(r.indice, 4);
}

TEST_F(LineaDesglose, TheFirstLineDrawsTheKitchenOrderNumber) {
  session.Put("GENERAR_NUM_COMANDA", "S");
  Desglose("CAMISETA", "Mediana", "M");
  EXPECT_EQ(ticket->NumComanda, 1);
  // Accumulation is off, so this is a second line. It keeps the ticket's number 1, and the series
  // has moved on only once, to 2.
  Desglose("CAMISETA", "Mediana", "M");
  EXPECT_EQ(ticket->NumComanda, 1);
  EXPECT_EQ(Leer("SELECT SIGNUMCOMANDA FROM SERIE WHERE SERIE_ = 1"), "2");
}

// The number is drawn once the ticket's amounts are recomputed: a line whose recomputation fails
// (here the offers cannot be read) leaves the series' counter where it was.
TEST_F(LineaDesglose, ALineWhoseAmountsFailDrawsNoKitchenOrderNumber) {
  session.Put("GENERAR_NUM_COMANDA", "S");
  // LineasPrueba switches offers off. Without this the renamed column would not be read and
  // nothing would fail.
  session.Put("USAR_OFERTAS", "S");
  working->Exec("ALTER TABLE OFERTA_XY ALTER COLUMN DIASEMANA TO DIASEMANA_FUERA;");
  EXPECT_ANY_THROW(Desglose("CAMISETA", "Mediana", "M"));
  EXPECT_EQ(ticket->NumComanda, 0);
  EXPECT_EQ(Leer("SELECT SIGNUMCOMANDA FROM SERIE WHERE SERIE_ = 1"), "1");
}

}  // namespace
