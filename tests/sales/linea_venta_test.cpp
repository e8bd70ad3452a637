// A sale line: its amounts, its copy, the commission and comment look-ups, its extras read back,
// and its rows in the five line tables.
#include "sales/linea_venta.h"
#include "sales/linea_venta_documento.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "catalogue/bono.h"
#include "catalogue/catalogo_fixture.h"
#include "catalogue/combinado.h"
#include "catalogue/conjunto_desgloses.h"
#include "catalogue/desglose.h"
#include "catalogue/extra_articulo.h"
#include "catalogue/grupo.h"
#include "catalogue/menu_tpv.h"
#include "catalogue/oferta.h"
#include "catalogue/pack.h"
#include "catalogue/propiedad.h"
#include "sales/documento_venta.h"
#include "support/documento_vacio.h"
#include "tills/caja.h"
#include "tills/serie.h"
#include "tills/tabla_comision.h"

namespace {

// A sales document of a given class, on till 3 of series 7, that stores nothing itself.
class DocumentoLineas : public testing_support::DocumentoVentaVacio {
 public:
  // The class name is plain text here, and the tests pass different ones to steer code that
  // depends on the kind of document. Number 41, till 3 and series 7 come back in the expected rows
  // of the line tables.
  explicit DocumentoLineas(const char* clase = "TFacturaTPV") {
    NombreClase = clase;
    Caja().SetCaja(3);
    Caja().Serie.SetSerie(7);
    SetNumero(41);
  }
};

// A coffee at 10 % VAT with 1.4 % surcharge, in family BEB and subfamily CAL.
void Cafe(TLineaVenta& l) {
  // Leaves quantity, price and document to the caller. The family is set on the article itself,
  // apart from the one its subfamily can hold.
  TArticulo& a = *l.Articulo;
  a.SetCodigo("CAFE");
  a.SetNombre("Café");
  a.SetPrecioCoste(0.3);
  a.Iva->SetCodigo(2);
  a.Iva->SetIva(10);
  a.Iva->SetRec(1.4);
  a.Magnitud->SetCodigo("U");
  a.SubFamilia->SetCodigo("CAL");
  a.Familia->SetCodigo("BEB");
  a.Proveedor->SetCodigo("PRV1");
  l.SetConcepto("Café");
  l.Vendedor.SetVendedor("V1");
}

// Rows are filled by position, so a field added or moved here shifts every row of the table below.
struct CasoImportes {
  const char* nombre;
  double cantidad, precio, importeDto;
  bool documento, exento, recargoCliente, recargoSerie, porCajas;
  double factorArticulo, factorDesglose;  // a breakdown is selected when its factor is above 0
  // Expected results. Base is quantity x factor x (price - discount) and the discount amount is
  // quantity x factor x discount: 2 x 6 x (10 - 1) = 108 and 2 x 6 x 1 = 12 when selling by boxes
  // of 6. VAT and surcharge are percentages of the base, 108 x 10 / 100 = 10.8. An exempt customer
  // turns both rates to 0 even when customer and series ask for the surcharge. Without a document
  // the rates are still there, but both amounts stay 0.
  double base, cuantiaDto, iva, cuantiaIva, porRecargo, recargo, neto;
};

// The neutral line is 2 x 10 with 1 off per unit; with a document its neto is the base, without
// one it keeps the 99 it had.
const CasoImportes kImportes[] = {
    {"neutral", 2, 10, 1, true, false, false, false, false, 1, 0, 18, 2, 10, 1.8, 0, 0, 18},
    {"cliente con recargo", 2, 10, 1, true, false, true, false, false, 1, 0, 18, 2, 10, 1.8, 1.4,
     18 * 1.4 / 100, 18},
    {"serie con recargo", 2, 10, 1, true, false, false, true, false, 1, 0, 18, 2, 10, 1.8, 1.4,
     18 * 1.4 / 100, 18},
    {"cliente exento", 2, 10, 1, true, true, true, true, false, 1, 0, 18, 2, 0, 0, 0, 0, 18},
    {"por cajas de 6", 2, 10, 1, true, false, false, false, true, 6, 0, 108, 12, 10, 10.8, 0, 0,
     108},
    {"cajas del desglose", 2, 10, 1, true, false, false, false, true, 6, 3, 54, 6, 10, 5.4, 0, 0,
     54},
    {"sin documento", 2, 10, 1, false, false, false, false, false, 1, 0, 18, 2, 10, 0, 1.4, 0, 99},
    {"cantidad negativa", -2, 10, 1, true, false, true, false, false, 1, 0, -18, -2, 10, -1.8, 1.4,
     -18 * 1.4 / 100, -18},
    {"sin redondeo", 1, 1.005, 0, true, false, false, false, false, 1, 0, 1.005, 0, 10,
     1.005 * 10 / 100, 0, 0, 1.005},
};

class Importes : public ::testing::TestWithParam<CasoImportes> {};

// Each row sets the customer, the series, the article and the line, calls CalcImportes once and
// compares all seven results. Nothing is rounded to cents: 1 x 1.005 has to stay 1.005.
TEST_P(Importes, BaseDiscountVatAndSurchargeOfTheLine) {
  const CasoImportes& c = GetParam();
  DocumentoLineas doc;
  doc.Cliente.EXENTOIVA = c.exento;
  doc.Cliente.CONRECARGO = c.recargoCliente;
  doc.Caja().Serie.CONRECARGO = c.recargoSerie;
  TLineaVenta l;
  Cafe(l);
  l.Articulo->Magnitud->SetPorCajas(c.porCajas);
  l.Articulo->SetFactor(c.factorArticulo);
  // The chosen breakdown's factor takes the place of the article's and is not multiplied by it:
  // with 6 on the article and 3 here the base is 2 x 3 x 9 = 54.
  if (c.factorDesglose > 0) {
    auto d = std::make_unique<TDesglose>();
    d->SetFactor(c.factorDesglose);
    d->Seleccionado = true;
    l.Articulo->Desgloses->Add(std::move(d));
  }
  l.SetCantidad(c.cantidad);
  l.SetPrecio(c.precio);
  l.SetImporteDto(c.importeDto);
  l.SetDto(50);  // the percentage takes no part in the amounts
  l.SetImporteNeto(99);
  // The line holds a plain pointer to the document, which is declared earlier in the test and so
  // outlives the line.
  if (c.documento) l.Documento = &doc;

  l.CalcImportes();

  // Compared with a tolerance of a few units in the last place, because products such as 18 x 1.4
  // / 100 have no exact binary value.
  EXPECT_DOUBLE_EQ(l.BASE, c.base);
  EXPECT_DOUBLE_EQ(l.CUANTIADTO, c.cuantiaDto);
  EXPECT_DOUBLE_EQ(l.IVA, c.iva);
  EXPECT_DOUBLE_EQ(l.CUANTIAIVA, c.cuantiaIva);
  EXPECT_DOUBLE_EQ(l.PorRecargo, c.porRecargo);
  EXPECT_DOUBLE_EQ(l.RECARGO, c.recargo);
  EXPECT_DOUBLE_EQ(l.ImporteNeto, c.neto);
}

INSTANTIATE_TEST_SUITE_P(LineaVenta, Importes, ::testing::ValuesIn(kImportes),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores in a test
                           // name, so "por cajas de 6" becomes "por_cajas_de_6". Two rows whose
                           // names differ only in punctuation would clash.
                           std::string n = info.param.nombre;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// The values 7 and 0.7 could not come from 2 x 10, so finding them unchanged shows that the
// calculation was skipped and the amounts were not reset to 0.
TEST(LineaVenta, WithoutArticleCodeTheAmountsStayAsTheyWere) {
  TLineaVenta l;
  l.SetCantidad(2);
  l.SetPrecio(10);
  l.SetBase(7);
  l.SetCuantiaIva(0.7);
  l.CalcImportes();
  EXPECT_EQ(l.BASE, 7);
  EXPECT_EQ(l.CUANTIAIVA, 0.7);
}

// Rebate, offer-applied flag and the offer's weekdays are given values unlike those of a new line,
// so that the checks can tell "not copied" from "copied".
TEST(LineaVenta, AssignCopiesTheLineButNotItsRebateNorTheOfferState) {
  DocumentoLineas doc;
  TLineaVenta anulada;
  TLineaVenta o;
  Cafe(o);
  o.Articulo->SetOrdArt(3);
  o.SetCantidad(2);
  o.SetPrecio(1.5);
  o.SetComentario("sin azúcar");
  o.SetComandaImpresa(true);
  o.SetNumLinArt(4);
  o.SetIdTerminalLin("T1");
  o.SetCodTarifa("2");
  o.PRECIO_TAR = 1.7;
  o.CITA_ = 9;
  // Both this and the document are copied as pointers: original and copy share the same objects,
  // which have to outlive the two lines.
  o.LineaAnulada = &anulada;
  o.Documento = &doc;
  o.SetRapelGenerado(3);
  o.SetRapelCodigo(8);
  o.SetOfertaAplicada(true);
  // The copy must get an offer of the same type, "XY", with its code and promotion code, while the
  // weekday switched off below is back on in the copy.
  o.Oferta = TOferta::Crear("XY");
  o.Oferta->SetCodigo(12);
  o.Oferta->SetCodigoPromocion("VERANO");
  o.Oferta->DiasSemana[0] = false;

  TLineaVenta c;
  c.Assign(o);
  EXPECT_EQ(c.Articulo->articulo_, "CAFE");
  EXPECT_EQ(c.Articulo->ordart, 3);
  EXPECT_EQ(c.Articulo->Iva->IVA, 10);
  EXPECT_EQ(c.Vendedor.GetVendedor(), "V1");
  EXPECT_EQ(c.CANTIDAD, 2);
  EXPECT_EQ(c.PRECIO, 1.5);
  EXPECT_EQ(c.COMENTARIO, "sin azúcar");
  EXPECT_TRUE(c.COMANDAIMPRESA);
  // Nothing above sets this field by name; the 2 is the line's quantity.
  EXPECT_EQ(c.UDS_COMANDA, 2);
  EXPECT_EQ(c.NUM_LIN_ART, 4);
  EXPECT_EQ(c.ID_TERMINAL_LIN, "T1");
  EXPECT_EQ(c.CODTARIFA, "2");
  EXPECT_EQ(c.PRECIO_TAR, 1.7);
  EXPECT_EQ(c.CITA_, 9);
  EXPECT_EQ(c.LineaAnulada, &anulada);
  EXPECT_EQ(c.Documento, &doc);
  EXPECT_EQ(c.RAPEL_GENERADO, 0);
  EXPECT_EQ(c.RAPEL_CODIGO, 0);
  EXPECT_FALSE(c.OfertaAplicada);
  ASSERT_TRUE(c.Oferta);
  EXPECT_EQ(c.Oferta->Tipo(), "XY");
  EXPECT_EQ(c.Oferta->GetCodigo(), 12);
  EXPECT_EQ(c.Oferta->CODIGO_PROMOCION, "VERANO");
  EXPECT_TRUE(c.Oferta->DiasSemana[0]);
  EXPECT_FALSE(c.EsMenu);
}

// Names must match exactly: lower case, a trailing space or added SQL gives no table at all. Each
// accepted name has to convert back to itself, and its table of property values is the same name
// after VAL_PROP_.
TEST(LineaVenta, TheTableNamesAreAClosedSet) {
  for (const char* n : {"LINEAVENTA", "LINEAVENTA_TEMP", "LINEAVENTA_APARCADO",
                        "LINEAVENTA_RESERVADO", "LINEAFACTURA"}) {
    const auto t = TablaLineasDeNombre(n);
    ASSERT_TRUE(t) << n;
    EXPECT_STREQ(NombreTablaLineas(*t), n);
    EXPECT_EQ(std::string(NombreTablaValores(*t)), std::string("VAL_PROP_") + n);
  }
  for (const char* n :
       {"lineaventa", "LINEAVENTA ", "TICKET", "LINEAVENTA; DELETE FROM TICKET", ""})
    EXPECT_FALSE(TablaLineasDeNombre(n)) << n;
}

// Adds the articles to the catalogue fixture. Adding a test line with a new article code means
// adding that code to the list in SetUp first.
class LineaVentaDb : public CatalogoTest {
 protected:
  // The articles the lines below sell, as every line row must name one on file.
  void SetUp() override {
    std::string sql;
    for (const char* a : {"CAFE", "TE", "LECHE", "LAC", "SAL", "MDIA", "ENSAL", "SOPA", "MERLU", "PATAT", "FLAN",
                          "BDES", "CUBA"})
      sql += std::string("INSERT INTO ARTICULO (ARTICULO_, NOMBRE) VALUES ('") + a + "', '" + a + "');";
    tdb.Exec(sql);
  }
  // The columns of one stored row, by table and NUM_LIN.
  std::string Fila(const std::string& tabla, const std::string& columnas, int numLin) {
    // Filters by NUM_LIN alone, so it gives one row only while a single document has stored a line
    // with that number.
    return Ver("SELECT " + columnas + " FROM " + tabla + " WHERE NUM_LIN = " +
               std::to_string(numLin));
  }
};

TEST_F(LineaVentaDb, CommissionComesFromTheMostSpecificRowOfTheSellersTable) {
  // The rows go in from the least to the most specific, so a look-up that just took the first
  // match would return the family's 2 where the article's 4 is expected.
  tdb.Exec(
      "INSERT INTO COMISIONVENDEDOR (TABLACOMISION_, NUM_LIN, ARTICULO_, SUBFAMILIA_, FAMILIA_, "
      "COMISION) VALUES (5, 1, NULL, NULL, 'BEB', 2);"
      "INSERT INTO COMISIONVENDEDOR (TABLACOMISION_, NUM_LIN, ARTICULO_, SUBFAMILIA_, FAMILIA_, "
      "COMISION) VALUES (5, 2, NULL, 'CAL', NULL, 3);"
      "INSERT INTO COMISIONVENDEDOR (TABLACOMISION_, NUM_LIN, ARTICULO_, SUBFAMILIA_, FAMILIA_, "
      "COMISION) VALUES (5, 3, 'CAFE', NULL, NULL, 4);"
      "INSERT INTO COMISIONVENDEDOR (TABLACOMISION_, NUM_LIN, ARTICULO_, SUBFAMILIA_, FAMILIA_, "
      "COMISION) VALUES (6, 1, NULL, NULL, 'BEB', 6);");
  struct Caso {
    const char* articulo;
    const char* subfamilia;
    int tablaLinea;
    const char* clase;  // the document's class
    int tablaDocumento;
    double esperado;
  } casos[] = {
      {"CAFE", "CAL", 5, "TTicket", 0, 4},    // the article's own row beats its family's
      {"TE", "CAL", 5, "TTicket", 0, 3},      // then the subfamily's
      {"TE", "INF", 5, "TTicket", 0, 2},      // then the family's
      {"TE", "INF", 9, "TTicket", 0, 1.5},    // no row: the seller's own percentage
      {"TE", "INF", 9, "TFacturaTPV", 6, 6},  // an invoice counts the invoice's seller
  };
  // In the last case the line's seller has table 9, which has no rows, and the invoice's seller
  // has table 6, whose BEB row gives 6. The same line on a ticket falls back to the 1.5 set on its
  // own seller.
  for (const auto& c : casos) {
    DocumentoLineas doc(c.clase);
    doc.Vendedor.TablaComision->SetCodigo(c.tablaDocumento);
    TLineaVenta l;
    Cafe(l);
    l.Articulo->SetCodigo(c.articulo);
    l.Articulo->SubFamilia->SetCodigo(c.subfamilia);
    l.Vendedor.TablaComision->SetCodigo(c.tablaLinea);
    l.Vendedor.SetComision(1.5);
    l.Documento = &doc;
    EXPECT_EQ(l.GetPorComisionVendedor(q), c.esperado) << c.articulo << " " << c.clase;
  }
}

TEST_F(LineaVentaDb, CommentsOfTheFamilyOrOfEveryFamily) {
  // One document serves all five lines, and each Insert moves its line counter on, so the rows do
  // not collide.
  DocumentoLineas doc("TTicket");
  const char* filas[][2] = {{"BEB", "con hielo"}, {"BEB", "sin azúcar"}, {"BEB", "con hielo"},
                            {"POS", "templado"},  {"BEB", ""}};
  for (const auto& f : filas) {
    TLineaVenta l;
    Cafe(l);
    l.Articulo->Familia->SetCodigo(f[0]);
    l.SetComentario(f[1]);
    l.Documento = &doc;
    l.Insert(s, "LINEAVENTA");
  }
  TLineaVenta l;
  Cafe(l);
  // Repeated and empty comments do not count: of the four BEB rows only "con hielo" and "sin
  // azúcar" remain. The query is left open on the first of them, which is how the next check can
  // read it.
  EXPECT_EQ(l.GetComentarios(q), 2);
  EXPECT_EQ(q.FieldByName("COMENTARIO").AsString(), "con hielo");
  l.Articulo->Familia->SetCodigo("");
  // Cleared as well, so that the line names no family by either route; then "templado" of family
  // POS joins in and the count is 3.
  l.Articulo->SubFamilia->Familia->SetCodigo("");
  EXPECT_EQ(l.GetComentarios(q), 3);
}

// A document that only carries a ticket's class name (a stand-in) has no ticket's fields: its
// print-copy lines take its own number, and it has no parked ticket to send to the kitchen.
TEST_F(LineaVentaDb, ADocumentNamedTicketWithoutBeingOneIsNeverReadAsATicket) {
  DocumentoLineas doc("TTicket");
  TLineaVenta l;
  Cafe(l);
  l.Documento = &doc;
  l.Insert(s, "LINEAVENTA_TEMP");
  // The number 41 is the document's own, followed by its till and series.
  EXPECT_EQ(Ver("SELECT TICKET_, CAJA_, SERIE_ FROM LINEAVENTA_TEMP"), "41|3|7;");
  EXPECT_THROW(AparcadoDocumento(l), std::logic_error);
}

TEST_F(LineaVentaDb, RebateGoesToTheSourceTicketsLine) {
  DocumentoLineas doc("TTicket");
  TLineaVenta l;
  Cafe(l);
  l.Documento = &doc;
  // With the counter and the line number both at 2, the stored row has 2 in NUM_LIN as well as in
  // NUM_LIN_ART.
  doc.SetNumLineas(2);
  l.SetNumLinArt(2);
  l.Insert(s, "LINEAVENTA");
  // The source ticket is named by these two fields of the line. With number 40 no stored row
  // matches, and the update reports 0 rows without failing.
  l.NUM_TICKET = 41;
  l.SERIE_TICKET = 7;
  l.SetRapelGenerado(1.25);
  l.SetRapelCodigo(4);
  EXPECT_EQ(l.UpdateRapel(s), 1);
  EXPECT_EQ(Ver("SELECT RAPEL_GENERADO, RAPEL_CODIGO FROM LINEAVENTA"), "1.25|4;");
  l.NUM_TICKET = 40;
  EXPECT_EQ(l.UpdateRapel(s), 0);
}

TEST_F(LineaVentaDb, LoadExtraReadsAnArticleACommentOrNothing) {
  tdb.Exec(
      "INSERT INTO LINEAVENTA (TICKET_, CAJA_, SERIE_, NUM_LIN, ARTICULO_, CONCEPTO, FACTORV, "
      "INCEXTRA, GRUPOEXTRA_, ESEXTRA) "
      "VALUES (1, 1, 1, 1, 'LECHE', 'Leche fría', 2, 0.2, 'G1', 1);"
      "INSERT INTO LINEAVENTA (TICKET_, CAJA_, SERIE_, NUM_LIN, ARTICULO_, CONCEPTO, FACTORV, "
      "INCEXTRA, GRUPOEXTRA_, ESEXTRA) VALUES (1, 1, 1, 2, NULL, 'muy caliente', 1, 0, NULL, 1);"
      "INSERT INTO LINEAVENTA (TICKET_, CAJA_, SERIE_, NUM_LIN, ARTICULO_, CONCEPTO, FACTORV, "
      "INCEXTRA, GRUPOEXTRA_, ESEXTRA) VALUES (1, 1, 1, 3, NULL, NULL, 1, 0, NULL, 1);");
  q.SetSql("SELECT * FROM LINEAVENTA ORDER BY NUM_LIN");
  q.Open();
  TLineaVenta l;
  // The call returns true for all three rows, even for the one with neither article nor text, so
  // its result does not tell whether an extra was added; the size of the list does.
  for (q.First(); !q.Eof(); q.Next()) EXPECT_TRUE(l.LoadExtra(q, *l.Articulo));
  const auto& extras = l.Articulo->Extras;
  ASSERT_EQ(extras.size(), 2u);
  // An extra is either an article or a comment, and the test checks which part is present before
  // reading it. The extras keep the order of the rows.
  ASSERT_TRUE(extras[0]->Articulo);
  EXPECT_EQ((*extras[0]->Articulo)->articulo_, "LECHE");
  EXPECT_EQ((*extras[0]->Articulo)->nombre, "Leche fría");
  EXPECT_EQ(extras[0]->IncPrecio, 0.2);
  ASSERT_TRUE(extras[1]->Comentario);
  EXPECT_EQ(extras[1]->Comentario->Texto, "muy caliente");
}

// One line of every kind of value, stored in each of the five tables at counter 3.
struct CasoTabla {
  // Describes how the five tables differ, so that a single test can cover them all.
  const char* tabla;
  const char* numero;   // the number column
  bool serie;           // the table has SERIE_
  // The expected text of the column: only the print-copy table LINEAVENTA_TEMP holds the article's
  // code there, the other four hold NULL.
  const char* codbarras;
  const char* cita;     // "" when the table has no CITA_
};

const CasoTabla kTablas[] = {
    {"LINEAVENTA", "TICKET_", true, "<null>", "<null>"},
    {"LINEAFACTURA", "FACTURA_", true, "<null>", "<null>"},
    {"LINEAVENTA_TEMP", "TICKET_", true, "CAFE", ""},
    {"LINEAVENTA_APARCADO", "TICKET_", true, "<null>", ""},
    {"LINEAVENTA_RESERVADO", "TICKET_", false, "<null>", ""},
};

// The database fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class Tablas : public LineaVentaDb, public ::testing::WithParamInterface<CasoTabla> {};

TEST_P(Tablas, TheLinesOwnRowTakesTheNextNumberAndTheNullRules) {
  const CasoTabla& c = GetParam();
  DocumentoLineas doc;
  // The row takes the counter's current value, 3, as NUM_LIN and leaves the counter at 4. The
  // line's own number, 2, goes to NUM_LIN_ART.
  doc.SetNumLineas(3);
  TLineaVenta anulada;
  anulada.SetNumLinArt(1);
  TLineaVenta l;
  Cafe(l);
  l.Documento = &doc;
  l.SetNumLinArt(2);
  l.SetCantidad(-2);
  l.SetPrecio(1.5);
  l.SetBase(-3);
  l.SetPorComision(10);
  l.SetInvitacion(true);
  l.SetLinAnulada(true);
  l.LineaAnulada = &anulada;
  // Texts made only of blanks are stored as NULL, here and in the tariff code below.
  l.SetIdTerminalLin("   ");
  l.SetCodTarifa(" ");
  l.SetHora(TDateTime(46000.5));

  EXPECT_EQ(l.Insert(s, c.tabla), 1);
  EXPECT_EQ(doc.NumLineas, 4);
  // Commission is the base times the seller's percentage, -3 x 10 / 100 = -0.3, so a cancelled
  // line takes commission back.
  EXPECT_EQ(l.COMISION, -0.3);
  const std::string tabla = c.tabla;
  // Flags are not stored alike: INVITACION, ENOFERTA and PARTEDEMENU hold S or N, LIN_ANULADA
  // holds 1. NUM_LIN_ANULADA is the NUM_LIN_ART of the line being cancelled, 1.
  EXPECT_EQ(Fila(tabla, std::string(c.numero) + ", CAJA_, NUM_LIN, NUM_LIN_ART, ARTICULO_, "
                 "MAGNITUD_, IVA_, SUBFAMILIA_, FAMILIA_, PROVEEDOR_, VENDEDOR_, CANTIDAD, "
                 "COMISION, INVITACION, ENOFERTA, PARTEDEMENU, GRUPO, CODIGOMENU, LIN_ANULADA, "
                 "NUM_LIN_ANULADA, ID_TERMINAL_LIN, CODTARIFA, OFERTA_, COMBINADO_, CODBARRAS",
                 3),
            std::string("41|3|3|2|CAFE|U|2|CAL|BEB|PRV1|V1|-2|-0.3|S|N|N|<null>|0|1|1|<null>|"
                        "<null>|<null>|<null>|") + c.codbarras + ";");
  // Asked for only where the column exists, since a query naming a missing column would fail; the
  // same goes for CITA_ below.
  if (c.serie) {
    EXPECT_EQ(Fila(tabla, "SERIE_", 3), "7;");
  }
  if (*c.cita) {
    EXPECT_EQ(Fila(tabla, "CITA_", 3), std::string(c.cita) + ";");
  }
}

INSTANTIATE_TEST_SUITE_P(LineaVenta, Tablas, ::testing::ValuesIn(kTablas),
                         [](const auto& info) { return std::string(info.param.tabla); });

TEST_F(LineaVentaDb, AnUnknownTableIsRefusedBeforeAnythingIsWritten) {
  DocumentoLineas doc;
  TLineaVenta l;
  Cafe(l);
  l.Documento = &doc;
  EXPECT_THROW(l.Insert(s, "LINEAVENTA WHERE 1=1"), std::invalid_argument);
  EXPECT_THROW(l.Insert(s, "lineaventa"), std::invalid_argument);
  // The counter is still 0, so the table name is checked before a line number is taken from the
  // document.
  EXPECT_EQ(doc.NumLineas, 0);
  EXPECT_EQ(Ver("SELECT COUNT(*) FROM LINEAVENTA"), "0;");
}

// A line with a chosen breakdown (one fixed value, or a value typed at sale) and two extras.
TEST_F(LineaVentaDb, ValuesAndExtrasHangFromTheLinesRow) {
  // Both rounds write to the same database, so each uses its own document number, 51 or 52, and
  // reads back only its own rows.
  for (const bool variable : {false, true}) {
    DocumentoLineas doc;
    doc.SetNumero(variable ? 52 : 51);
    doc.SetNumLineas(5);
    TLineaVenta l;
    Cafe(l);
    l.Documento = &doc;
    l.SetNumLinArt(1);
    l.SetCantidad(2);
    l.SetComandaImpresa(true);
    l.Articulo->SetNumLinComanda(7);
    auto d = std::make_unique<TDesglose>();
    d->Articulo = &*l.Articulo;
    d->SetCodigo(4);
    d->Seleccionado = true;
    d->SetNuevo(false);
    // With a fixed value the stored row carries the breakdown's code, 4; when the value is typed
    // at sale it carries 0 and the value is known only by its own columns.
    d->AddValor("TAM", "G", "Grande").Propiedad->SetValoresVariables(variable);
    l.Articulo->Desgloses->Add(std::move(d));
    TExtraArticulo* leche = l.Articulo->AddExtraArticulo();
    (*leche->Articulo)->SetCodigo("LECHE");
    (*leche->Articulo)->SetNombre("Leche");
    (*leche->Articulo)->SubFamilia->SetCodigo("LAC");
    leche->IncPrecio = 0.2;
    l.Articulo->AddExtraComentario()->Comentario->SetTexto("muy caliente");

    l.Insert(s, "LINEAVENTA_APARCADO");
    // The line and its two extras take 5, 6 and 7, which leaves the counter at 8.
    EXPECT_EQ(doc.NumLineas, 8);
    const std::string donde = " WHERE TICKET_ = " + std::to_string(doc.GetNumero());
    // The extras point to their parent through NUM_LIN_REF = 5 and repeat its NUM_LIN_ART,
    // quantity and printed state. The kitchen line number 7 is written on the extras only; the
    // line's own row has NULL.
    EXPECT_EQ(Ver("SELECT NUM_LIN, NUM_LIN_ART, ARTICULO_, SUBFAMILIA_, CONCEPTO, ESEXTRA, "
                  "NUM_LIN_REF, CANTIDAD, INCEXTRA, CODIGOMENU, PARTEDEMENU, COMANDAIMPRESA, "
                  "UDS_COMANDA, NUM_LIN_COMANDA FROM LINEAVENTA_APARCADO" + donde +
                  " ORDER BY NUM_LIN"),
              "5|1|CAFE|CAL|Café|0|<null>|2|0|0|N|S|2|<null>;"
              "6|1|LECHE|LAC|Leche|1|5|2|0.2||N|S|2|7;"
              "7|1|<null>|<null>|muy caliente|1|5|2|0||N|S|2|7;");
    EXPECT_EQ(Ver("SELECT CAJA_, SERIE_, NUM_LIN, PROPIEDAD_, DESGLOSE_, ARTICULO_, VALOR_, "
                  "VALOR_LIN FROM VAL_PROP_LINEAVENTA_APARCADO" + donde),
              std::string("3|7|5|TAM|") + (variable ? "0" : "4") + "|CAFE|G|Grande;");
  }
}

TEST_F(LineaVentaDb, APrintCopyFilesExtrasUnderTheirParent) {
  DocumentoLineas doc("TDocumentoVenta");
  TLineaVenta l;
  Cafe(l);
  l.Documento = &doc;
  // Each extra has a subfamily of its own, yet in this table its row takes the parent's subfamily,
  // family and bar code and keeps only its own article code. CAJAS numbers the extras from 0, and
  // NUM_LIN_REF names the parent's row, 0.
  for (const char* sub : {"LAC", "SAL"}) {
    TExtraArticulo* e = l.Articulo->AddExtraArticulo();
    (*e->Articulo)->SetCodigo(sub);
    (*e->Articulo)->SubFamilia->SetCodigo(sub);
  }
  l.Insert(s, "LINEAVENTA_TEMP");
  EXPECT_EQ(Ver("SELECT NUM_LIN, ARTICULO_, SUBFAMILIA_, FAMILIA_, CODBARRAS, CAJAS, NUM_LIN_REF "
                "FROM LINEAVENTA_TEMP ORDER BY NUM_LIN"),
            "0|CAFE|CAL|BEB|CAFE|0|<null>;"
            "1|LAC|CAL|BEB|CAFE|0|0;"
            "2|SAL|CAL|BEB|CAFE|1|0;");
}

// The menu of the day on a line: two starters chosen, a main with a side, a dessert; the menu
// line itself carries an extra too.
void MenuDelDia(TLineaVenta& l, double cantidad) {
  // Starts from the coffee line and then replaces its code and concept, so VAT, family, supplier
  // and seller remain those of the coffee.
  Cafe(l);
  l.Articulo->SetCodigo("MDIA");
  l.SetConcepto("Menú del día");
  l.SetCantidad(cantidad);
  l.Menu = std::make_unique<TMenuTPV>();
  l.EsMenu = true;
  TGrupo& primeros = l.Menu->AddGrupo("Primeros", 1, 2);
  primeros.AddArticulo("ENSAL").SetNombre("Ensalada");
  TArticulo& sopa = primeros.AddArticulo("SOPA");
  sopa.SetNombre("Sopa");
  // Servings per menu: with a menu quantity of -1 the soup's row holds -1 x 2 = -2.
  sopa.Cantidad = 2;
  sopa.SetComandaImpresa(true);
  TGrupo& segundos = l.Menu->AddGrupo("Segundos", 1, 2);
  TArticulo& merluza = segundos.AddArticulo("MERLU");
  merluza.SetNombre("Merluza");
  merluza.SetComentario("sin espinas");
  (*merluza.AddExtraArticulo()->Articulo)->SetCodigo("PATAT");
  segundos.AddArticulo("FLAN").SetNombre("Flan");
  l.Articulo->AddExtraComentario()->Comentario->SetTexto("para llevar");
}

TEST_F(LineaVentaDb, ASetMenuWritesItsComponentsInCourseOrderWithTheirExtras) {
  DocumentoLineas doc;
  TLineaVenta l;
  MenuDelDia(l, -1);
  l.Documento = &doc;
  l.Insert(s, "LINEAVENTA_APARCADO");
  // One menu row, four dishes, the side of the hake and the comment on the menu line make seven
  // rows.
  EXPECT_EQ(doc.NumLineas, 7);
  // Kitchen numbers are the course times 1000 plus the dish's position from 0: 1000 and 1001 for
  // the starters, 2000 and 2001 for the second course. A dish's extra follows it directly and
  // shares its number, as PATAT does with 2000. The menu line's own extra comes after all the
  // dishes, with -1. The printed state is each dish's own, so only the soup has S.
  EXPECT_EQ(Ver("SELECT NUM_LIN, ARTICULO_, CONCEPTO, CANTIDAD, PARTEDEMENU, GRUPO, CODIGOMENU, "
                "ESEXTRA, NUM_LIN_REF, COMANDAIMPRESA, NUM_LIN_COMANDA, COMENTARIO "
                "FROM LINEAVENTA_APARCADO ORDER BY NUM_LIN"),
            "0|MDIA|Menú del día|-1|N|<null>|MDIA|0|<null>|N|<null>|;"
            "1|ENSAL|Ensalada|-1|S|Primeros|MDIA|0|<null>|N|1000|;"
            "2|SOPA|Sopa|-2|S|Primeros|MDIA|0|<null>|S|1001|;"
            "3|MERLU|Merluza|-1|S|Segundos|MDIA|0|<null>|N|2000|sin espinas;"
            "4|PATAT||-1|N|Segundos|MDIA|1|3|N|2000|<null>;"
            "5|FLAN|Flan|-1|S|Segundos|MDIA|0|<null>|N|2001|;"
            "6|<null>|para llevar|-1|N||MDIA|1|0|N|-1|<null>;");
  // The numbers given to the dishes stay with them for the next store and the kitchen orders.
  EXPECT_EQ(l.Menu->Grupos[1]->GetArticulo(0)->NumLinComanda, 2000);
}

TEST_F(LineaVentaDb, ACopyOfAComposedLineGetsItsOwnPartsOfTheSameKind) {
  TLineaVenta menu;
  MenuDelDia(menu, 1);
  TLineaVenta copiaMenu;
  copiaMenu.Assign(menu);
  ASSERT_TRUE(copiaMenu.Menu);
  // The copy must own a separate menu; sharing one would let a change to a dish in one line alter
  // the other.
  EXPECT_NE(copiaMenu.Menu.get(), menu.Menu.get());
  EXPECT_TRUE(copiaMenu.EsMenu);
  EXPECT_EQ(copiaMenu.Menu->CountGrupos(), 2);
  EXPECT_EQ(copiaMenu.Menu->GetGrupo(1)->GetArticulo(0)->Comentario, "sin espinas");

  // Hands back only the copied kit. The original line is destroyed on return, so a copy that
  // leaned on the original's parts would not survive the checks made by the caller.
  const auto kit = [](std::unique_ptr<TKit> k) {
    TLineaVenta l;
    l.Kit = std::move(k);
    l.EsKit = true;
    TLineaVenta copia;
    copia.Assign(l);
    EXPECT_TRUE(copia.EsKit);
    EXPECT_FALSE(copia.EsMenu);
    // The explicit move is needed because Kit is a member of a local object, which is not moved
    // from implicitly, and a unique_ptr cannot be copied.
    return std::move(copia.Kit);
  };
  auto bono = std::make_unique<TBono>();
  bono->SetDiasCaducidad(30);
  auto copia = kit(std::move(bono));
  ASSERT_TRUE(dynamic_cast<TBono*>(copia.get()));
  EXPECT_EQ(dynamic_cast<TBono&>(*copia).diascaducidad, 30);
  copia = kit(std::make_unique<TPack>());
  EXPECT_TRUE(dynamic_cast<TPack*>(copia.get()));
  // The pack is also checked not to be a bono, so a copy that picked the wrong kind of kit would
  // be caught.
  EXPECT_FALSE(dynamic_cast<TBono*>(copia.get()));
  copia = kit(std::make_unique<TCombinado>());
  EXPECT_TRUE(dynamic_cast<TCombinado*>(copia.get()));
}

TEST_F(LineaVentaDb, ABonoSoldOnANewFinalDocumentBecomesOneCustomerBonoPerUnit) {
  struct Caso {
    const char* tabla;
    const char* clase;
    bool nuevo;
    const char* esperado;  // id, document columns, observations per customer bono
  } casos[] = {
      {"LINEAVENTA", "TTicket", true,
       "1|41|<null>|7|-1|Ticket 7/41|9;2|41|<null>|7|-1|Ticket 7/41|9;"
       "3|41|<null>|7|-1|Ticket 7/41|9;"},
      {"LINEAFACTURA", "TFacturaTPV", true,
       "1|<null>|41|7|-1|Factura 7/41|9;2|<null>|41|7|-1|Factura 7/41|9;"
       "3|<null>|41|7|-1|Factura 7/41|9;"},
      {"LINEAVENTA", "TTicket", false, ""},
      {"LINEAVENTA_APARCADO", "TTicket", true, ""},
      {"LINEAVENTA_TEMP", "TFacturaTPV", true, ""},
  };
  for (const auto& c : casos) {
    // Undoes the rows of the previous case, so that the customer bonos are numbered from 1 again
    // and the cases do not add up.
    tr.Rollback();
    tr.Start();
    DocumentoLineas doc(c.clase);
    doc.Cliente.SetCodigo(9);
    // Only a new document stored in LINEAVENTA or LINEAFACTURA creates customer bonos; a document
    // already stored, a parked line and a print copy create none.
    doc.SetNuevo(c.nuevo);
    TLineaVenta l;
    Cafe(l);
    l.Articulo->SetCodigo("BDES");
    auto bono = std::make_unique<TBono>();
    bono->SetCodigo("BDES");
    bono->SetNombre("Bono desayunos");
    bono->AddComponente("CAFE", 10);
    l.Kit = std::move(bono);
    l.EsKit = true;
    // A quantity of 2.5 yields three bonos. Each names its document in TICKET_ or FACTURA_, with
    // the other left NULL, and the text gives series and number, 7/41.
    l.SetCantidad(2.5);
    l.Documento = &doc;
    l.Insert(s, c.tabla);
    EXPECT_EQ(Ver("SELECT IDCLIBONO_, TICKET_, FACTURA_, SERIE_, DELEGACION, OBSERVACIONES, "
                  "CLIENTE_ FROM CLIBONO ORDER BY IDCLIBONO_"),
              c.esperado)
        << c.tabla << " " << c.clase;
  }
}

TEST_F(LineaVentaDb, ACombinationLineNamesItsCombination) {
  DocumentoLineas doc;
  TLineaVenta l;
  Cafe(l);
  auto combinado = std::make_unique<TCombinado>();
  combinado->SetCodigo("CUBA");
  // EsKit is not set in this test: the combination's code reaches the row from the kit object
  // itself, while the line's article is still the coffee.
  l.Kit = std::move(combinado);
  l.Documento = &doc;
  l.Insert(s, "LINEAVENTA");
  EXPECT_EQ(Ver("SELECT COMBINADO_ FROM LINEAVENTA"), "CUBA;");
}

}  // namespace
