/*
 * Checks stock document lines and the documents that own them: amounts, copy rules and states in
 * memory, and the stored rows through a test database. A line takes its type, series, number and
 * side from its owning document, so the tests link the two first, then give the line its number,
 * and only then insert, load or update it. Calculation and storage are separate steps: inserting
 * writes the amounts the line holds at that moment. Within one transaction the statement writes
 * and the query reads back; where a second transaction or connection has to see the rows, the
 * first commits before it looks. Expected figures are written out by hand, so a change of rule
 * shows up as a changed number.
 */
#include "stock_documents/linea_almacen.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "catalogue/conjunto_desgloses.h"
#include "catalogue/desglose.h"
#include "catalogue/familia.h"
#include "catalogue/iva.h"
#include "catalogue/magnitud.h"
#include "catalogue/sub_familia.h"
#include "catalogue/tasa.h"
#include "customers/cliente.h"
#include "platform/db/query.h"
#include "purchasing/proveedor.h"
#include "stock/almacen.h"
#include "stock_documents/documento_almacen.h"
#include "support/movimientos_a_la_vez.h"
#include "support/test_database.h"
#include "tills/serie.h"

using testing_support::TestDatabase;

namespace {

// One line of a document of the given side and kind, wine at 21 % VAT (5.2 % surcharge) both
// for sale and purchase.
struct Caso {
  // Declared before the line on purpose: members are destroyed in reverse order, so the line,
  // which holds a plain pointer to this document, goes first. The document is always series 1,
  // number 7, which lets a second Caso of the same side and type address the row that a first one
  // stored.
  std::unique_ptr<TDocumentoAlmacen> doc;
  TLineaAlmacen linea;
  explicit Caso(bool salida, int tipo = tipo_documento::Presupuesto) {
    doc = CrearDocumentoAlmacen(salida ? LadoAlmacen::Salida : LadoAlmacen::Entrada, tipo, 1, 7);
    linea.SetPropietario(doc.get());
    linea.Articulo->articulo_ = "VINO";
    linea.Articulo->Iva->IVA_ = 1;
    linea.Articulo->Iva->IVA = 21;
    linea.Articulo->Iva->REC = 5.2;
    linea.Articulo->IvaCompra->IVA_ = 1;
    linea.Articulo->IvaCompra->IVA = 21;
    linea.Articulo->IvaCompra->REC = 5.2;
  }
  // Valid only when the Caso was built with salida true; the cast is unchecked, so calling it on
  // an entry document is undefined behaviour. The same holds the other way round for proveedor().
  TCliente& cliente() { return *static_cast<TSalidaAlmacen&>(*doc).Cliente; }
  TProveedor& proveedor() { return *static_cast<TEntradaAlmacen&>(*doc).Proveedor; }
};

// One row of the table below: the inputs, an optional last change to the line or its party, and
// the six results expected. The rows are filled by position, so a field added or moved here shifts
// the meaning of each row.
struct Importes {
  const char* caso;
  bool salida;
  int tipo;
  double cantidad, pedida, servida, precio, dto, dto2, porRetencion;
  std::function<void(Caso&)> preparar;
  double base, iva, recargo, retencion, total, cajas;
};

// The net amount never includes VAT or surcharge: it is the base, less the retention where that is
// deducted. A base of 50 with 10.5 of VAT and 2.6 of surcharge therefore still nets 50.
TEST(LineaAlmacenImportes, TableOfTheTradesCases) {
  // Worked rows: the quotation is 10 x 5 = 50, less 10 % = 45, less 10 % of that = 40.5. The order
  // takes 4 x 5 = 20 for its base but 10 % of the whole 50 as discount, giving 20 - 5 = 15. Type
  // 11 has no quantity of its own, so the same discount of 5 is taken from 0 and the base turns
  // negative, with its VAT of -1.05.
  const Importes casos[] = {
      {"quotation with two cascading discounts", true, 8, 10, 0, 0, 5, 10, 10, 0, nullptr,
       40.5, 8.505, 0, 0, 40.5, 0},
      {"order: the base on the ordered quantity, the discounts on the whole", true, 9, 10, 4, 0, 5, 10, 0, 0,
       nullptr, 15, 3.15, 0, 0, 15, 0},
      {"delivery note without served quantity uses the quantity", true, 10, 10, 0, 0, 5, 0, 0, 0, nullptr,
       50, 10.5, 0, 0, 50, 0},
      {"another kind works with no quantity", true, 11, 10, 0, 0, 5, 10, 0, 0, nullptr, -5, -1.05, 0, 0, -5, 0},
      {"sold by boxes: 2.5 boxes of 12 make 30 units and 2 whole boxes", true, 8, 2.5, 0, 0, 1, 0, 0, 0,
       [](Caso& c) {
         // Both settings are needed for boxes: the flag on the magnitude and the factor on the
         // article. Units are 2.5 x 12 = 30, priced at 1 each, while the box count drops the half
         // box and gives 2.
         c.linea.Articulo->Magnitud->PORCAJAS = true;
         c.linea.Articulo->factor = 12;
       },
       30, 6.3, 0, 0, 30, 2},
      {"a box factor of 0 makes no boxes", true, 8, 3, 0, 0, 1, 0, 0, 0,
       [](Caso& c) {
         // A factor of 0 gives 3 x 0 = 0 units, so each amount is 0 as well, and the box count has
         // to come out as 0 instead of the 3 typed in.
         c.linea.Articulo->Magnitud->PORCAJAS = true;
         c.linea.Articulo->factor = 0;
       },
       0, 0, 0, 0, 0, 0},
      {"VAT-exempt customer", true, 8, 10, 0, 0, 5, 0, 0, 0, [](Caso& c) { c.cliente().EXENTOIVA = true; },
       50, 0, 0, 0, 50, 0},
      {"customer with surcharge", true, 8, 10, 0, 0, 5, 0, 0, 0, [](Caso& c) { c.cliente().CONRECARGO = true; },
       50, 10.5, 2.6, 0, 50, 0},
      {"series retention on the amount with VAT", true, 8, 10, 0, 0, 10, 0, 0, 10,
       [](Caso& c) { c.doc->Serie->RetSobreTotal = true; }, 100, 21, 0, 12.1, 87.9, 0},
      {"exit retention on the base", true, 8, 10, 0, 0, 10, 0, 0, 10, nullptr, 100, 21, 0, 10, 90, 0},
      {"supplier of retention kind 5, operation 01: on price times quantity, not deducted", false, 8, 10, 0, 0,
       10, 10, 0, 10,
       [](Caso& c) {
         // The retention is 10 % of 10 x 10 = 100, before the discount, so it is 10 although the
         // base is 90. The net stays at 90 because this kind of retention is reported without
         // being taken off.
         c.proveedor().TIPORETENCION = 5;
         c.proveedor().TIPOOPER = "01";
       },
       90, 18.9, 0, 10, 90, 0},
      {"supplier of retention kind 5: on base, VAT and surcharge, not deducted", false, 8, 10, 0, 0, 10, 0, 0,
       10,
       [](Caso& c) {
         // Here the retention is 10 % of 100 + 21 + 5.2 = 126.2, that is 12.62. The surcharge of
         // 5.2 appears because of TIPOIVA 3; the earlier supplier row leaves TIPOIVA alone and has
         // none.
         c.proveedor().TIPORETENCION = 5;
         c.proveedor().TIPOIVA = 3;
       },
       100, 21, 5.2, 12.62, 100, 0},
      {"supplier without VAT", false, 8, 10, 0, 0, 10, 0, 0, 0, [](Caso& c) { c.proveedor().TIPOIVA = 2; },
       100, 0, 0, 0, 100, 0},
      {"entry retention on the base, deducted", false, 10, 10, 0, 0, 10, 0, 0, 15, nullptr, 100, 21, 0, 15, 85,
       0},
  };
  for (const auto& k : casos) {
    // Names the row in a failure message, since all rows share the same assertions.
    SCOPED_TRACE(k.caso);
    Caso c(k.salida, k.tipo);
    TLineaAlmacen& l = c.linea;
    l.CANTIDAD = k.cantidad;
    l.CANT_PEDIDA = k.pedida;
    l.CANT_SERVIDA = k.servida;
    l.PRECIO = k.precio;
    l.DTO = k.dto;
    l.DTO2 = k.dto2;
    l.PORRETENCION = k.porRetencion;
    // Runs after the plain fields are set and before the calculation, so a row can still override
    // the article, the party or the series. An empty function tests as false, which is why rows
    // without a change pass nullptr.
    if (k.preparar) k.preparar(c);
    l.CalcImportes();
    EXPECT_NEAR(l.BASE, k.base, 1e-9);
    EXPECT_NEAR(l.CUANTIAIVA, k.iva, 1e-9);
    EXPECT_NEAR(l.RECARGO, k.recargo, 1e-9);
    EXPECT_NEAR(l.IMPRETENCION, k.retencion, 1e-9);
    EXPECT_NEAR(l.ImporteNeto, k.total, 1e-9);
    // Compared exactly, unlike the amounts above, because the box count is a whole number.
    EXPECT_EQ(l.CAJAS, k.cajas);
  }
}

// Sale 4 x 5 = 20 and cost 4 x 4 = 16 leave a margin of 4, which is 25 % of the cost. Taken over
// the sale it would be 20 %, so the figures tell the two rules apart.
TEST(LineaAlmacenImportes, ExitMarginIsOverCost) {
  Caso c(true);
  c.linea.CANTIDAD = 4;
  c.linea.PRECIO = 5;
  c.linea.Articulo->preciocoste = 4;
  c.linea.CalcImportes();
  EXPECT_DOUBLE_EQ(c.linea.Margen, 4);
  EXPECT_DOUBLE_EQ(c.linea.PorMargen, 25);
}

// The floating-point rounding direction belongs to the whole thread, so a calculation that changed
// it and did not put it back would alter later arithmetic far from here. Both signs are tried
// because the direction needed can depend on the sign of the quantity.
TEST(LineaAlmacenImportes, RoundingDirectionIsPutBackWhateverTheQuantity) {
  for (double cantidad : {-3.0, 3.0}) {
    Caso c(true);
    c.linea.CANTIDAD = cantidad;
    c.linea.PRECIO = 1.1;
    // Checks the starting point on each pass, so a direction left behind by the first quantity
    // cannot pass for the starting state of the second.
    ASSERT_EQ(std::fegetround(), FE_TONEAREST);
    c.linea.CalcImportes();
    EXPECT_EQ(std::fegetround(), FE_TONEAREST) << cantidad;
  }
}

TEST(LineaAlmacenImportes, UnitsOfBoxesAreRoundedToCentsHalvesAwayFromZero) {
  Caso c(true);
  c.linea.Articulo->Magnitud->PORCAJAS = true;
  // 0.125 is exact in binary, so this is a true half cent and not a value slightly to one side.
  // Half to even would give 0.12, and rounding halves upwards would give -0.12 for the negative
  // quantity; only away from zero gives 0.13 and -0.13.
  c.linea.Articulo->factor = 0.125;
  c.linea.CANTIDAD = 1;
  EXPECT_DOUBLE_EQ(c.linea.GetUnidades(), 0.13);
  c.linea.CANTIDAD = -1;
  EXPECT_DOUBLE_EQ(c.linea.GetUnidades(), -0.13);
}

TEST(LineaAlmacen, NewLineAndCopyRules) {
  TLineaAlmacen nueva;
  EXPECT_EQ(nueva.CANTIDAD, 1.0);
  EXPECT_EQ(nueva.SERVIDO + nueva.PEDIDO + nueva.COMPRADO, 0);
  EXPECT_FALSE(nueva.Tasa);
  EXPECT_TRUE(nueva.Referencias.empty());
  EXPECT_TRUE(nueva.Imagen.Empty());

  // The copy belongs to the source's document, whose kind decides which progress state travels.
  auto referencia = [](const LadoAlmacen& lado) {
    auto r = std::make_unique<TLineaAlmacen>();
    r->PropietarioReferencia = CrearDocumentoAlmacen(lado, tipo_documento::Albaran, 2, 30);
    r->SetPropietario(r->PropietarioReferencia.get());
    return r;
  };
  // Expected progress after the copy, from a source holding SERVIDO 2 and PEDIDO 1: an order
  // passes on only SERVIDO, a quotation only PEDIDO, and a delivery note neither.
  struct {
    int tipo;
    int servido, pedido;
  } origenes[] = {{tipo_documento::Pedido, 2, 0}, {tipo_documento::Presupuesto, 0, 1},
                  {tipo_documento::Albaran, 0, 0}};
  for (const auto& k : origenes) {
    Caso o(true, k.tipo);
    o.linea.SERVIDO = 2;
    o.linea.PEDIDO = 1;
    o.linea.CANT_SERVIDA = 3;
    o.linea.DTO3 = 7;
    TLineaAlmacen copia;
    copia.Assign(o.linea);
    // The copy shares the source's document instead of cloning it, so it must not outlive that
    // document unless it is given another owner.
    EXPECT_EQ(copia.Propietario(), o.doc.get());
    EXPECT_EQ(copia.SERVIDO, k.servido) << k.tipo;
    EXPECT_EQ(copia.PEDIDO, k.pedido) << k.tipo;
    // The served quantity starts again from 0 even where the served state travels, while plain
    // data such as the third discount is copied as it is.
    EXPECT_EQ(copia.CANT_SERVIDA, 0);
    EXPECT_EQ(copia.DTO3, 7);
  }
  Caso origen(true, tipo_documento::Pedido);
  origen.linea.Referencias.push_back(referencia(LadoAlmacen::Salida));
  origen.linea.Referencias.push_back(referencia(LadoAlmacen::Entrada));
  // Only the exit-side reference is cloned into an exit-side copy, with its own owner.
  TLineaAlmacen copia;
  copia.Assign(origen.linea);
  ASSERT_EQ(copia.Referencias.size(), 1u);
  ASSERT_TRUE(copia.Referencias[0]->SalidaAlmacen);
  // The owners are different objects with the same number 30, so the clone stays valid after the
  // source line is gone.
  EXPECT_NE(copia.Referencias[0]->Propietario(), origen.linea.Referencias[0]->Propietario());
  EXPECT_EQ(copia.Referencias[0]->Propietario()->GetNumero(), 30);
}

// A bar's wine sold to a French customer and bought from a French supplier.
class LineaAlmacenBd : public ::testing::Test {
 protected:
  // Returns the first column of the first row as an integer, so it also serves for reading a
  // single value. It opens its own transaction and therefore sees committed rows only; callers
  // must commit before they count. The query has to yield a row.
  int Cuenta(const std::string& sql) {
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    q.SetSql(sql);
    q.Open();
    return q.Fields(0).AsInteger();
  }
  // GoogleTest builds a new fixture object for each test, so one test's committed rows do not
  // reach the next. Passes of a loop inside one test do share the database.
  TestDatabase tdb;
};

// Follows one line through insert, load and update together with the rows it keeps in other
// tables: its breakdown, its declaration and its extension data. The customer's CEE "S" brings the
// declaration row, and a filled PERIOD_FIN is enough to bring the extension row.
TEST_F(LineaAlmacenBd, ExitLineRoundTripWithItsSideRows) {
  Caso c(true, tipo_documento::Albaran);
  c.cliente().CEE = "S";
  c.cliente().INTST_CONDICIONES_ = "EXW";
  c.cliente().INTST_NATURALEZA_ = 11;
  TLineaAlmacen& l = c.linea;
  l.Articulo->intst_cn8 = 22042100;
  l.Articulo->factor = 6;
  l.Almacen->ALMACEN_ = "001";
  l.CONCEPTO = "Vino tinto";
  l.CANTIDAD = 10;
  l.PRECIO = 5;
  l.DTO2 = 10;
  l.TextoAmpliado = "Cosecha 2024\r\nReserva";
  l.PERIOD_FIN = TDateTime(46000);
  l.SetNumLinArt(0);
  auto desglose = std::make_unique<TDesglose>();
  // The breakdown keeps a plain pointer to the article, which the line owns. It is set before the
  // breakdown is moved into the article's own list.
  desglose->Articulo = l.Articulo.articulo.get();
  desglose->DESGLOSE_ = 1;
  desglose->FACTOR = 6;
  desglose->AddValor("COSECHA", "2024", "Año 2024");
  desglose->Seleccionado = true;
  l.Articulo->Desgloses->Add(std::move(desglose));
  // Must come before the insert, which stores the amounts as the line holds them. Here 10 x 5 = 50
  // less the second discount of 10 % gives the base of 45 and the VAT of 9.45 read back further
  // down.
  l.CalcImportes();

  db::Transaction tr(tdb.database());
  db::Statement st(tr);
  db::Query q(tr);
  ASSERT_EQ(l.InsertLinea(st), 1);
  // The query shares the statement's transaction, so it sees the new row without a commit.
  EXPECT_TRUE(l.Exists(q));
  q.SetSql("SELECT * FROM LINEASALIDA");
  q.Open();
  // Values the line never received are stored as NULL, not as empty text. The same goes for the
  // image and, further down, for the extension fields other than the period end.
  EXPECT_TRUE(q.FieldByName("CODBARRAS").IsNull());
  EXPECT_EQ(q.FieldByName("RETO_TIPOPER").AsString(), "");
  EXPECT_EQ(q.FieldByName("FACTORV").AsDouble(), 6);
  EXPECT_TRUE(q.FieldByName("LSIMG").IsNull());
  q.Close();
  // No breakdown was stored beforehand, so this row was created by inserting the line that had it
  // selected.
  q.SetSql("SELECT COUNT(*) FROM DESGLOSE WHERE ARTICULO_='VINO' AND DESGLOSE_=1");
  q.Open();
  EXPECT_EQ(q.Fields(0).AsInteger(), 1);
  q.Close();
  q.SetSql("SELECT CONDICIONES_, NATURALEZA_, CN8_ FROM INTST_DECLARACION WHERE ES='S' AND NUM_LIN=0");
  q.Open();
  ASSERT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(q.FieldByName("CONDICIONES_").AsString(), "EXW");
  EXPECT_EQ(q.FieldByName("CN8_").AsInteger(), 22042100);
  q.Close();
  q.SetSql("SELECT * FROM FACE_AMP_LIN_FAC");
  q.Open();
  ASSERT_EQ(q.RecordCount(), 1);
  EXPECT_TRUE(q.FieldByName("PERIOD_INI").IsNull());
  EXPECT_TRUE(q.FieldByName("INFO_ADICIONAL").IsNull());
  EXPECT_TRUE(q.FieldByName("INDICAR_NUM_ALB").IsNull());
  q.Close();

  // A fresh line with the same document key and line number, so what it shows beyond the
  // constructor's article and tax settings has come from the database.
  Caso leido(true, tipo_documento::Albaran);
  leido.linea.SetNumLinArt(0);
  ASSERT_EQ(leido.linea.LoadLinea(q, false), 1);
  EXPECT_EQ(leido.linea.CONCEPTO, "Vino tinto");
  EXPECT_EQ(leido.linea.Almacen->ALMACEN_, "001");
  EXPECT_DOUBLE_EQ(leido.linea.BASE, 45);
  EXPECT_DOUBLE_EQ(leido.linea.CUANTIAIVA, 9.45);
  EXPECT_EQ(leido.linea.DTO2, 10);
  EXPECT_EQ(leido.linea.TextoAmpliado, "Cosecha 2024\r\nReserva");
  EXPECT_EQ(leido.linea.PERIOD_FIN.DatePart(), TDateTime(46000));
  EXPECT_EQ(leido.linea.Articulo->Iva->IVA, 21);

  // The customer leaves the EU and the line loses its extension data: both side rows go.
  c.cliente().CEE = "N";
  l.PERIOD_FIN = TDateTime();
  EXPECT_EQ(l.UpdateLinea(st), 1);
  // Adds both counts in a single-row query, so 0 proves that both tables are empty.
  q.SetSql("SELECT (SELECT COUNT(*) FROM INTST_DECLARACION) + (SELECT COUNT(*) FROM FACE_AMP_LIN_FAC) "
           "FROM RDB$DATABASE");
  q.Open();
  EXPECT_EQ(q.Fields(0).AsInteger(), 0);
  q.Close();
  // The update that removed the other two side rows must keep the property value of the line, and
  // keep it once: 0 would mean it was lost, 2 that it was written again beside the old one.
  q.SetSql("SELECT COUNT(*) FROM VAL_PROP_LIN_SAL WHERE NUM_LIN=0 AND VALOR_='2024'");
  q.Open();
  EXPECT_EQ(q.Fields(0).AsInteger(), 1);
}

// A stored quotation line of either side, read whole with its document and read alone: both
// readers take the columns of its row alike (the document's reader then gives the line the
// document's warehouse).
TEST_F(LineaAlmacenBd, TheDocumentsReaderAndTheOneLineReaderTakeTheRowAlike) {
  for (bool salida : {true, false}) {
    SCOPED_TRACE(salida ? "exit" : "entry");
    const std::string tabla = salida ? "LINEASALIDA" : "LINEAENTRADA";
    {
      // The row is written with plain SQL and committed in its own block, so neither reader
      // depends on the line's own insert. The article is added only if missing, because the second
      // pass finds the one committed by the first.
      db::Transaction tr(tdb.database());
      db::Statement st(tr);
      st.SetSql("INSERT INTO ARTICULO (ARTICULO_, NOMBRE) SELECT 'VINO', 'Vino' FROM RDB$DATABASE WHERE NOT EXISTS "
                "(SELECT 1 FROM ARTICULO WHERE ARTICULO_='VINO')");
      st.Execute();
      st.Close();
      st.SetSql("INSERT INTO " + tabla +
                " (TIPO_, SERIE_, NUMERO_, NUM_LIN, ARTICULO_, CONCEPTO, SUBFAMILIA_, FAMILIA_, PROVEEDOR_, "
                "ALMACEN_, COMENTARIO, DTO, IMPDTO, IMPORTEDTO, DTO2, IMPDTO2, DTO3, IMPDTO3, DTO4, IMPDTO4, "
                "PORRETENCION, IMPRETENCION, CANTIDAD, PRECIO, PRECIOCOSTE, BASE, IVA, IMPORTEIVA, HORA, RECARGO, "
                "IMPORTERECARGO, IMPORTETOTAL, PEDIDO, SERVIDO, CAJAS, IMPORTETASAS, IVA_TASAS, IMPIVA_TASAS, "
                "RECARGO_TASAS, IMPRECARGO_TASAS, TASA_, DESCRIPCION_TASA, PORCENTAJE_TASA, IMPORTE_TASA, "
                "RETO_TIPOPER, TEXTO_AMP, CODBARRAS) VALUES (8, 1, 7, 0, 'VINO', 'Vino tinto', 'SF', 'F', 'P1', "
                "'001', 'Frio', 10, 1, 2, 5, 0.5, 3, 0.3, 2, 0.2, 15, 1.5, 4, 2.5, 1.25, 9, 21, 1.89, "
                "'2026-03-02 10:30:00', 5.2, 0.47, 11.36, 2, 1, 1, 0.4, 21, 0.08, 5.2, 0.02, 3, 'Envase', 10, "
                "0.4, 'X', 'Cosecha 2024', '8410001')");
      st.Execute();
      tr.Commit();
    }
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    auto documento = CrearDocumentoAlmacen(salida ? LadoAlmacen::Salida : LadoAlmacen::Entrada, 8, 1, 7);
    // The document reads its lines along with itself; the line read alone below uses the same key
    // and the same query object.
    documento->Select(q);
    ASSERT_EQ(documento->Lineas.size(), 1u);
    const TLineaAlmacen& a = *documento->Lineas[0];
    TLineaAlmacen b;
    b.SetPropietario(documento.get());
    b.SetNumLinArt(0);
    ASSERT_EQ(b.LoadLinea(q, false), 1);
    // Flattens a line into one string, so a single comparison covers all the columns and a failure
    // prints both versions. A missing family, subfamily or supplier shows as empty text and a
    // missing levy as -1. The warehouse is left out because the two readers differ there by
    // design.
    auto texto = [](const TLineaAlmacen& l) {
      const TArticulo& x = *l.Articulo;
      std::string t = x.articulo_ + "|" + l.CONCEPTO + "|" + (x.SubFamilia ? x.SubFamilia->SUBFAMILIA_ : "") + "|" +
                      (x.Familia ? x.Familia->FAMILIA_ : "") + "|" + (x.Proveedor ? x.Proveedor->PROVEEDOR_ : "") +
                      "|" + l.COMENTARIO + "|" + l.descripcion_tasa + "|" +
                      l.RETO_TIPOPER + "|" + l.TextoAmpliado + "|" + l.CODBARRAS + "|" +
                      std::to_string(l.Tasa ? l.Tasa->TASA_ : -1);
      for (double v : {l.DTO, l.ImporteDto, l.CUANTIADTO, l.DTO2, l.IMPDTO2, l.DTO3, l.IMPDTO3, l.DTO4, l.IMPDTO4,
                       l.PORRETENCION, l.IMPRETENCION, l.CANTIDAD, l.PRECIO, x.preciocoste, l.BASE, l.IVA,
                       l.CUANTIAIVA, l.HORA.value, l.PorRecargo, l.RECARGO, l.ImporteNeto, l.CAJAS, l.IMPORTETASAS,
                       l.IVA_TASAS, l.IMPIVA_TASAS, l.RECARGO_TASAS, l.IMPRECARGO_TASAS, l.porcentaje_tasa,
                       l.importe_tasa, double(l.NUM_LIN_ART), double(l.PEDIDO), double(l.SERVIDO)})
        t += "|" + std::to_string(v);
      return t;
    };
    EXPECT_EQ(texto(a), texto(b));
    // Equality alone would also hold if both readers skipped the same column, so a text, an amount
    // and a time are checked against the values inserted.
    EXPECT_EQ(b.COMENTARIO, "Frio");
    EXPECT_DOUBLE_EQ(b.IMPDTO4, 0.2);
    EXPECT_EQ(b.HORA, TDateTime::FromParts(2026, 3, 2, 10, 30));
  }
}

// The entry side stores the article's purchase factor in FACTORC and marks its declaration with ES
// 'E'. The period end is filled here too, yet no extension row may appear, since that data is kept
// for exit lines only.
TEST_F(LineaAlmacenBd, EntryLineWritesItsFactorAndIntrastatAndNoExtension) {
  Caso c(false, tipo_documento::Albaran);
  c.proveedor().CEE = "S";
  c.linea.Articulo->intst_cn8 = 22042100;
  c.linea.Articulo->factorcompra = 24;
  c.linea.PERIOD_FIN = TDateTime(46000);
  c.linea.SetNumLinArt(3);
  db::Transaction tr(tdb.database());
  db::Statement st(tr);
  db::Query q(tr);
  ASSERT_EQ(c.linea.InsertLinea(st), 1);
  q.SetSql("SELECT L.FACTORC, (SELECT COUNT(*) FROM INTST_DECLARACION WHERE ES='E' AND NUM_LIN=3) AS I, "
           "(SELECT COUNT(*) FROM FACE_AMP_LIN_FAC) AS F FROM LINEAENTRADA L");
  q.Open();
  EXPECT_EQ(q.FieldByName("FACTORC").AsDouble(), 24);
  EXPECT_EQ(q.FieldByName("I").AsInteger(), 1);
  EXPECT_EQ(q.FieldByName("F").AsInteger(), 0);
  q.Close();
  Caso leido(false, tipo_documento::Albaran);
  leido.linea.SetNumLinArt(3);
  EXPECT_EQ(leido.linea.LoadLinea(q, false), 1);
  EXPECT_EQ(leido.linea.Articulo->articulo_, "VINO");
}

// SERVIDO follows the served quantity against the quantity of 10: 4 is part, 10 all, 0 nothing,
// 12 keeps the state the line had. A delivery-note line takes the served quantity it holds; an
// order line the one stored, which the notes serving it move, whatever its copy holds, and holds
// that afterwards.
TEST_F(LineaAlmacenBd, UpdateDerivesServedStateFromTheQuantities) {
  for (int tipo : {tipo_documento::Albaran, tipo_documento::Pedido}) {
    SCOPED_TRACE(tipo);
    db::Transaction tr(tdb.database());
    db::Statement st(tr);
    Caso c(true, tipo);
    c.linea.SetNumLinArt(0);
    c.linea.CANTIDAD = 10;
    c.linea.SERVIDO = 2;
    ASSERT_EQ(c.linea.InsertLinea(st), 1);
    const struct {
      double servida;
      // The order of the cases matters: 12 exceeds the quantity of 10 and keeps the previous
      // state, which is 0 because the case before it served nothing. Placed after the 10 it would
      // keep 1.
      int servido;
    } casos[] = {{4, 2}, {10, 1}, {0, 0}, {12, 0}};
    double guardada = 0;
    for (const auto& k : casos) {
      SCOPED_TRACE(k.servida);
      if (tipo == tipo_documento::Albaran) {
        c.linea.CANT_SERVIDA = k.servida;
      } else {
        // The call adds to the stored quantity, so it gets the difference from the last total: 4,
        // then 6, then -10, then 12. guardada follows what the row holds.
        c.linea.IncCantServida(st, k.servida - guardada);
        guardada = k.servida;
        c.linea.CANT_SERVIDA = 3;  // as an older copy held it
      }
      EXPECT_EQ(c.linea.UpdateLinea(st), 1);
      EXPECT_EQ(c.linea.SERVIDO, k.servido);
      // For an order line this shows the update replacing the stale 3 in memory with the stored
      // quantity; writing the 3 instead would wipe out what the delivery notes had added.
      EXPECT_DOUBLE_EQ(c.linea.CANT_SERVIDA, k.servida);
      db::Query q(tr);
      q.SetSql("SELECT CANT_SERVIDA, SERVIDO FROM LINEASALIDA WHERE TIPO_=" + std::to_string(tipo));
      q.Open();
      EXPECT_DOUBLE_EQ(q.Fields(0).AsDouble(), k.servida);
      EXPECT_EQ(q.Fields(1).AsInteger(), k.servido);
    }
  }
}

TEST_F(LineaAlmacenBd, ReferencesBetweenAnOrderLineAndItsDeliveryLines) {
  db::Transaction tr(tdb.database());
  db::Statement st(tr);
  db::Query q(tr);
  Caso pedido(true, tipo_documento::Pedido);
  pedido.linea.SetNumLinArt(0);
  pedido.linea.CANTIDAD = 6;
  pedido.linea.InsertLinea(st);
  Caso albaran(true, tipo_documento::Albaran);
  albaran.linea.SetNumLinArt(2);
  albaran.linea.CANTIDAD = 3;
  albaran.linea.InsertLinea(st);
  Caso compra(false, tipo_documento::Pedido);
  compra.linea.SetNumLinArt(1);
  compra.linea.InsertLinea(st);

  // Only a means of calling InsertReferencia, which works on the two lines passed to it. Each link
  // is inserted in both directions, so that either line can find the other, and each row goes to
  // the table of its own side.
  TLineaAlmacen cursor;
  cursor.InsertReferencia(st, &albaran.linea, &pedido.linea);
  cursor.InsertReferencia(st, &pedido.linea, &albaran.linea);
  cursor.InsertReferencia(st, &compra.linea, &pedido.linea);
  cursor.InsertReferencia(st, &pedido.linea, &compra.linea);
  // A null line is accepted and adds nothing: the counts below stay at 2 and 1, and the order
  // still loads just two references.
  cursor.InsertReferencia(st, nullptr, &pedido.linea);
  q.SetSql("SELECT COUNT(*) FROM REFERENCIASSALIDA WHERE ES='S' AND ES_REF='S'");
  q.Open();
  EXPECT_EQ(q.Fields(0).AsInteger(), 2);
  q.Close();
  q.SetSql("SELECT COUNT(*) FROM REFERENCIASENTRADA WHERE ES='E' AND ES_REF='S'");
  q.Open();
  EXPECT_EQ(q.Fields(0).AsInteger(), 1);
  q.Close();

  ASSERT_EQ(pedido.linea.LoadReferencias(q), 2);
  ASSERT_TRUE(pedido.linea.Referencias[0]->EntradaAlmacen);  // the purchase order, line 1
  EXPECT_EQ(pedido.linea.Referencias[0]->Propietario()->GetTipo(), tipo_documento::Pedido);
  ASSERT_TRUE(pedido.linea.Referencias[1]->SalidaAlmacen);  // the delivery note, line 2
  EXPECT_EQ(pedido.linea.Referencias[1]->CANTIDAD, 3);

  // Both additions go to the row, which ends at 2 + 3 = 5, while the line in memory keeps its 0.
  // Code that needs the new total has to read it from the database.
  EXPECT_EQ(pedido.linea.IncCantServida(st, 2), 1);
  EXPECT_EQ(pedido.linea.IncCantServida(st, 3), 1);
  EXPECT_EQ(pedido.linea.CANT_SERVIDA, 0);
  pedido.linea.CANT_COMPRADA = 6;
  pedido.linea.COMPRADO = 1;
  // The quantity stored is the argument 4, not the 6 held by the line, whereas the state is taken
  // from the line. The purchase line on the next line changes no row and reports 0.
  EXPECT_EQ(pedido.linea.UpdateComprado(st, 4), 1);
  EXPECT_EQ(compra.linea.UpdateComprado(st, 4), 0);
  q.SetSql("SELECT CANT_SERVIDA, CANT_COMPRADA, COMPRADO FROM LINEASALIDA WHERE TIPO_=9");
  q.Open();
  EXPECT_EQ(q.FieldByName("CANT_SERVIDA").AsDouble(), 5);
  EXPECT_EQ(q.FieldByName("CANT_COMPRADA").AsDouble(), 4);
  EXPECT_EQ(q.FieldByName("COMPRADO").AsInteger(), 1);
  q.Close();
  // Returns 1 because the row was found, even though it holds no image; the result alone does not
  // say that there is one.
  EXPECT_EQ(pedido.linea.LoadImagen(q), 1);
  EXPECT_TRUE(pedido.linea.Imagen.Empty());

  // An empty list leaves the stored rows; a loaded one writes them again.
  TLineaAlmacen vacia;
  vacia.SetPropietario(pedido.doc.get());
  vacia.UpdateReferencias(st);
  pedido.linea.UpdateReferencias(st);
  q.SetSql("SELECT COUNT(*) FROM REFERENCIASSALIDA WHERE TIPO_=9");
  q.Open();
  // Still two: the loaded references replaced the stored rows instead of being added to them.
  EXPECT_EQ(q.Fields(0).AsInteger(), 2);
}

// Several delivery notes serve one order line at once, through either way of adding to its served
// quantity: every call changes the line's row and the quantity takes every unit once.
TEST_F(LineaAlmacenBd, ServingOneOrderLineFromSeveralConnectionsAtOnceAllCounts) {
  // Both ways are run through the same contest, so neither can slip back to reading the quantity,
  // adding in memory and writing the sum, where two connections starting from 5 would both store
  // 6.
  const struct {
    const char* forma;
    std::function<int(TLineaAlmacen&, db::Statement&)> servir;  // one unit; the rows changed
  } formas[] = {
      {"IncCantServida", [](TLineaAlmacen& l, db::Statement& st) { return l.IncCantServida(st, 1); }},
      {"ServirCantidad", [](TLineaAlmacen& l, db::Statement& st) { return l.ServirCantidad(st, 1); }},
  };
  for (const auto& f : formas) {
    SCOPED_TRACE(f.forma);
    {
      db::Transaction tr(tdb.database());
      db::Statement st(tr);
      // Each way starts with a single order line and nothing served. The commit is needed for the
      // other connections to see it.
      st.SetSql("DELETE FROM LINEASALIDA");
      st.ExecQuery();
      Caso pedido(true, tipo_documento::Pedido);
      pedido.linea.SetNumLinArt(0);
      pedido.linea.CANTIDAD = 1000;
      pedido.linea.InsertLinea(st);
      tr.Commit();
    }
    // Each call builds its own copy of the order line on its own connection, with a served
    // quantity of 0 in memory. The total can only come out right if the addition is made on the
    // stored value. The result tells whether exactly one row changed, and it is given only after
    // the commit.
    const auto r = testing_support::MoverALaVez(tdb, 60, [&](int, db::Database& conexion, int) {
      db::Transaction tr(conexion);
      db::Statement st(tr);
      Caso pedido(true, tipo_documento::Pedido);
      pedido.linea.SetNumLinArt(0);
      const bool conFila = f.servir(pedido.linea, st) == 1;
      tr.Commit();
      return conFila;
    });
    EXPECT_EQ(r.sinFila, 0);
    // A connection starved of its lock wait on an overloaded machine is refused and stores nothing.
    EXPECT_LE(r.fallos, 5) << r.primerFallo;
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    q.SetSql("SELECT CANT_SERVIDA FROM LINEASALIDA WHERE TIPO_=" + std::to_string(tipo_documento::Pedido));
    q.Open();
    // Compared with the number of calls that stored something and not with a fixed figure, because
    // a refused call must add nothing.
    EXPECT_DOUBLE_EQ(q.Fields(0).AsDouble(), r.guardados);
  }
}

// An order line whose served or ordered quantity is stored as NULL (written by another program,
// say): what is served or ordered from it adds from 0 instead of leaving the quantity NULL and
// losing every later addition with it.
TEST_F(LineaAlmacenBd, AQuantityStoredAsNullAddsFromZero) {
  // IncCantServida and IncCantPedida leave SERVIDO at 0, while ServirCantidad also derives it: 4
  // of 10 is part served, hence "4/2". Adding twice shows that the second addition builds on the
  // first, 0 + 2 + 2 = 4.
  const struct {
    const char* regla;
    bool salida;
    const char* columna;
    std::function<int(TLineaAlmacen&, db::Statement&)> sumar;  // adds 2 of 10; the rows changed
    const char* esperado;                                      // the column / SERVIDO, twice added
  } casos[] = {
      {"a customer's order served", true, "CANT_SERVIDA",
       [](TLineaAlmacen& l, db::Statement& st) { return l.IncCantServida(st, 2); }, "4/0"},
      {"a customer's order line served with its state", true, "CANT_SERVIDA",
       [](TLineaAlmacen& l, db::Statement& st) { return l.ServirCantidad(st, 2); }, "4/2"},
      {"a customer's order line ordered from a supplier", true, "CANT_PEDIDA",
       [](TLineaAlmacen& l, db::Statement& st) { return l.IncCantPedida(st, 2); }, "4/0"},
      {"a purchase order received", false, "CANT_SERVIDA",
       [](TLineaAlmacen& l, db::Statement& st) { return l.IncCantServida(st, 2); }, "4/0"},
      {"a purchase order line received with its state", false, "CANT_SERVIDA",
       [](TLineaAlmacen& l, db::Statement& st) { return l.ServirCantidad(st, 2); }, "4/2"},
  };
  for (const auto& k : casos) {
    SCOPED_TRACE(k.regla);
    db::Transaction tr(tdb.database());
    db::Statement st(tr);
    Caso pedido(k.salida, tipo_documento::Pedido);
    pedido.linea.SetNumLinArt(0);
    pedido.linea.CANTIDAD = 10;
    ASSERT_EQ(pedido.linea.InsertLinea(st), 1);
    const std::string tabla = k.salida ? "LINEASALIDA" : "LINEAENTRADA";
    // Needs no condition, because the line just inserted is the only one in the table. SERVIDO is
    // reset too, so the state read at the end comes from the calls under test.
    st.SetSql("UPDATE " + tabla + " SET " + k.columna + " = NULL, SERVIDO = 0");
    st.ExecQuery();
    st.Close();
    EXPECT_EQ(k.sumar(pedido.linea, st), 1);
    EXPECT_EQ(k.sumar(pedido.linea, st), 1);
    db::Query q(tr);
    // Joins both columns into one text to compare. Concatenating NULL gives NULL in SQL, so
    // COALESCE turns a quantity that stayed NULL into "-", which makes the failure readable.
    q.SetSql("SELECT COALESCE(CAST(" + std::string(k.columna) + " AS INTEGER) || '', '-') || '/' || SERVIDO FROM " +
             tabla);
    q.Open();
    EXPECT_EQ(q.Fields(0).AsString(), k.esperado);
    q.Close();
    // Removes the line again, since the next case inserts one with the same key and updates the
    // table without a condition.
    tr.Rollback();
  }
}

// A document of 1,600 lines, saved, then saved again without its middle line.
TEST_F(LineaAlmacenBd, RemovedLineLeavesNothingAndAnyNumberOfLinesSaves) {
  for (bool salida : {true, false}) {
    SCOPED_TRACE(salida ? "exit" : "entry");
    auto doc = CrearDocumentoAlmacen(salida ? LadoAlmacen::Salida : LadoAlmacen::Entrada,
                                     tipo_documento::Albaran, 1, 5);
    doc->Almacen->ALMACEN_ = "001";
    // With the party inside the EU each line also writes a declaration row, so the side table
    // grows to the same size as the lines.
    if (salida) static_cast<TSalidaAlmacen&>(*doc).Cliente->CEE = "S";
    else static_cast<TEntradaAlmacen&>(*doc).Proveedor->CEE = "S";
    // The lines get no number here; saving the document numbers them from 0 by their position.
    // Article A<i> carries the code i + 1, which lets the checks recognise a line after its number
    // has changed.
    for (int i = 0; i < 1600; ++i) {
      auto l = std::make_unique<TLineaAlmacen>();
      l->SetPropietario(doc.get());
      l->Articulo->articulo_ = "A" + std::to_string(i);
      l->Articulo->intst_cn8 = 1 + i;
      if (salida) l->INFO_ADICIONAL = "x";
      doc->Lineas.push_back(std::move(l));
    }
    const std::string lineas = salida ? "LINEASALIDA" : "LINEAENTRADA";
    {
      db::Transaction tr(tdb.database());
      db::Statement st(tr);
      EXPECT_EQ(doc->UpdateLineas(st), 1600);
      tr.Commit();
    }
    // The line at position 800 is article A800. Those behind it move up by one, so A801 has to be
    // stored as number 800.
    doc->Lineas.erase(doc->Lineas.begin() + 800);
    {
      db::Transaction tr(tdb.database());
      db::Statement st(tr);
      EXPECT_EQ(doc->UpdateLineas(st), 1599);
      tr.Commit();
    }
    EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM " + lineas), 1599);
    EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM " + lineas + " WHERE ARTICULO_='A800'"), 0);
    EXPECT_EQ(Cuenta("SELECT NUM_LIN FROM " + lineas + " WHERE ARTICULO_='A801'"), 800);
    EXPECT_EQ(Cuenta(std::string("SELECT COUNT(*) FROM INTST_DECLARACION WHERE ES='") +
                     (salida ? "S" : "E") + "'"),
              1599);
    // The declaration has to move with its line: number 800 now belongs to A801, whose code is 801
    // + 1 = 802. A row left from the first save would still show 801.
    EXPECT_EQ(Cuenta(std::string("SELECT CN8_ FROM INTST_DECLARACION WHERE NUM_LIN=800 AND ES='") +
                     (salida ? "S" : "E") + "'"),
              802);
    if (salida) {
      EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM FACE_AMP_LIN_FAC"), 1599);
    }
  }
}

}  // namespace

namespace {

// Served and ordered states follow one rule: 1 if all lines are 1, 0 if all are 0 or there are
// none, and 2 for a mixture or any 2. The bought state differs: {1, 0} gives 1, {2, 0} gives 0,
// and it is 2 when all lines are 2, which an empty document also satisfies.
TEST(DocumentoAlmacen, StatesFromTheLines) {
  struct {
    std::vector<int> valores;
    int estado, comprado;
  } casos[] = {{{}, 0, 2}, {{0, 0}, 0, 0}, {{1, 1}, 1, 1}, {{1, 0}, 2, 1}, {{2, 0}, 2, 0}, {{2, 2}, 2, 2}};
  for (const auto& k : casos) {
    TSalidaAlmacen doc;
    for (int v : k.valores) {
      auto l = std::make_unique<TLineaAlmacen>();
      l->SERVIDO = l->PEDIDO = l->COMPRADO = v;
      doc.Lineas.push_back(std::move(l));
    }
    EXPECT_EQ(doc.GetEstadoServido(), k.estado);
    EXPECT_EQ(doc.GetEstadoPedido(), k.estado);
    EXPECT_EQ(doc.GetEstadoComprado(), k.comprado);
  }
}

// The target starts with a line and an advance of its own. The line must disappear, leaving 2 and
// not 3, while the advance of 5 stays because Assign does not carry that field over.
TEST(DocumentoAlmacen, AssignReplacesTheLinesWithCopiesThatBelongToTheCopy) {
  TEntradaAlmacen origen, copia;
  origen.SetTipo(tipo_documento::Albaran);
  origen.SetNumero(12);
  origen.Proveedor->PROVEEDOR_ = "P1";
  origen.PORIMPESPECIAL = 4;
  for (const char* a : {"A", "B"}) {
    auto l = std::make_unique<TLineaAlmacen>();
    l->SetPropietario(&origen);
    l->Articulo->articulo_ = a;
    origen.Lineas.push_back(std::move(l));
  }
  copia.Lineas.push_back(std::make_unique<TLineaAlmacen>());
  copia.SetAnticipo(5);
  copia.Assign(origen);
  ASSERT_EQ(copia.Lineas.size(), 2u);
  EXPECT_EQ(copia.Lineas[1]->Articulo->articulo_, "B");
  // The copied lines point at the new document, and only through the pointer for its side. Were
  // they still tied to the source, they would dangle once it was destroyed.
  EXPECT_EQ(copia.Lineas[0]->EntradaAlmacen, &copia);
  EXPECT_EQ(copia.Lineas[0]->SalidaAlmacen, nullptr);
  EXPECT_EQ(copia.Proveedor->PROVEEDOR_, "P1");
  EXPECT_EQ(copia.PORIMPESPECIAL, 4);
  EXPECT_EQ(copia.ANTICIPO, 5);
  // The series is padded to four digits and the number to seven; the series here is the unset 0.
  EXPECT_EQ(copia.GetDescripcion(), "Albarán de Compra : 0000/0000012");
}

class DocumentoAlmacenBd : public ::testing::Test {
 protected:
  void SetUp() override {
    // The stored orders leave a gap on purpose: 4 is free among the sales orders and 3 among the
    // purchase orders. No delivery notes are stored, so their numbering depends on the series
    // alone.
    tdb.Exec("INSERT INTO SERIE (SERIE_, DESCRIPCION) VALUES (1, 'Tienda');"
             "INSERT INTO SALIDAALMACEN (TIPO_, SERIE_, NUMEROSALIDA_) VALUES (9, 1, 1);"
             "INSERT INTO SALIDAALMACEN (TIPO_, SERIE_, NUMEROSALIDA_) VALUES (9, 1, 2);"
             "INSERT INTO SALIDAALMACEN (TIPO_, SERIE_, NUMEROSALIDA_) VALUES (9, 1, 3);"
             "INSERT INTO SALIDAALMACEN (TIPO_, SERIE_, NUMEROSALIDA_) VALUES (9, 1, 5);"
             "INSERT INTO ENTRADAALMACEN (TIPO_, SERIE_, NUMEROENTRADA_) VALUES (9, 1, 1);"
             "INSERT INTO ENTRADAALMACEN (TIPO_, SERIE_, NUMEROENTRADA_) VALUES (9, 1, 2);"
             "INSERT INTO ENTRADAALMACEN (TIPO_, SERIE_, NUMEROENTRADA_) VALUES (9, 1, 4);");
  }
  TestDatabase tdb;
};

// The search begins at the start value of the series and takes the first number not in use. From 1
// the sales orders give the gap 4; from 6 they give 6, since lower gaps are not reused. Delivery
// notes with next number 7 and initial number 100 give 100. Type 15 ignores the values of 9 and
// starts at 1.
TEST_F(DocumentoAlmacenBd, FirstFreeNumberFromTheSeriesStartValue) {
  struct {
    bool salida;
    int tipo, sigPedido, sigAlbaran, iniAlbaran, esperado;
  } casos[] = {{true, 9, 1, 1, 1, 4}, {true, 9, 6, 1, 1, 6}, {true, 10, 1, 7, 100, 100},
               {true, 15, 9, 9, 9, 1}, {false, 9, 1, 1, 1, 3}, {false, 10, 1, 3, 50, 50}};
  for (const auto& k : casos) {
    auto doc = CrearDocumentoAlmacen(k.salida ? LadoAlmacen::Salida : LadoAlmacen::Entrada, k.tipo, 1, 0);
    doc->Serie->SIGPEDIDOVENTA = doc->Serie->SIGPEDIDOCOMPRA = k.sigPedido;
    doc->Serie->SIGALBARANVENTA = doc->Serie->SIGALBARANCOMPRA = k.sigAlbaran;
    doc->Serie->INIALBARANVENTA = doc->Serie->INIALBARANCOMPRA = k.iniAlbaran;
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    EXPECT_EQ(doc->GetSiguienteNumero(q).ToInt(), k.esperado);
    // The number is not only returned but also set on the document.
    EXPECT_EQ(doc->GetNumero(), k.esperado);
  }
}

// The first connection takes 4 and inserts it without committing. The second must not be given 4
// as well: it has to end with 6, because 4 is taken by then and 5 was stored from the start.
TEST_F(DocumentoAlmacenBd, TwoConnectionsNumberingAtOnceNeverTakeOneNumber) {
  auto otra = tdb.AttachAgain();
  db::Transaction tr1(tdb.database());
  db::Query q1(tr1);
  TSalidaAlmacen a;
  a.SetTipo(tipo_documento::Pedido);
  a.Serie->SetSerie(1);
  ASSERT_EQ(a.GetSiguienteNumero(q1).ToInt(), 4);
  db::Statement st1(tr1);
  st1.SetSql("INSERT INTO SALIDAALMACEN (TIPO_, SERIE_, NUMEROSALIDA_) VALUES (9, 1, 4)");
  st1.ExecQuery();

  int segundo = 0;
  std::thread t([&] {
    db::Transaction tr2(*otra);
    db::Query q2(tr2);
    TSalidaAlmacen b;
    b.SetTipo(tipo_documento::Pedido);
    b.Serie->SetSerie(1);
    segundo = b.GetSiguienteNumero(q2).ToInt();
  });
  // Gives the thread time to reach its numbering while the first transaction is still open. A slow
  // start does no harm to the result, as the second connection then simply finds 4 committed.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  tr1.Commit();
  t.join();
  // Read only after the join, so the thread has finished writing the variable it shares with this
  // one.
  EXPECT_EQ(segundo, 6);
}

TEST_F(DocumentoAlmacenBd, LinesDeletedAndEmailFlagStored) {
  db::Transaction tr(tdb.database());
  db::Statement st(tr);
  TSalidaAlmacen doc;
  doc.SetTipo(tipo_documento::Pedido);
  doc.Serie->SetSerie(1);
  doc.SetNumero(5);
  doc.Cliente->CEE = "S";
  for (int i = 0; i < 3; ++i) {
    auto l = std::make_unique<TLineaAlmacen>();
    l->SetPropietario(&doc);
    l->Articulo->intst_cn8 = 7;
    doc.Lineas.push_back(std::move(l));
  }
  EXPECT_EQ(doc.InsertLineas(st), 3);
  // Deleting the lines must also take their declaration rows, which the customer's CEE "S" brought
  // in; the count further down has to be 0.
  EXPECT_EQ(doc.DeleteLineas(st), 3);
  doc.SetEnviadoEmail(true);
  EXPECT_EQ(doc.UpdateEnviadoEmail(st), 1);
  // No document 99 exists, so the update changes no row and says so with 0, leaving the flag
  // stored for document 5.
  doc.SetNumero(99);
  EXPECT_EQ(doc.UpdateEnviadoEmail(st), 0);
  db::Query q(tr);
  q.SetSql("SELECT (SELECT COUNT(*) FROM INTST_DECLARACION) AS I, "
           "(SELECT ENVIADO_EMAIL FROM SALIDAALMACEN WHERE NUMEROSALIDA_=5 AND TIPO_=9) AS E FROM RDB$DATABASE");
  q.Open();
  EXPECT_EQ(q.FieldByName("I").AsInteger(), 0);
  EXPECT_EQ(q.FieldByName("E").AsString(), "S");
  q.Close();
  // A document without lines keeps none stored.
  doc.SetNumero(5);
  doc.InsertLineas(st);
  // Empties the list in memory only; the three rows just inserted are removed by the save that
  // follows.
  doc.ClearLineas();
  EXPECT_EQ(doc.UpdateLineas(st), 0);
  q.SetSql("SELECT COUNT(*) FROM LINEASALIDA");
  q.Open();
  EXPECT_EQ(q.Fields(0).AsInteger(), 0);
}

}  // namespace

namespace {

TEST(LineaAlmacenImportes, SecondCalculationTakesDiscountAmountsPerUnit) {
  Caso c(true, tipo_documento::Albaran);
  TLineaAlmacen& l = c.linea;
  l.CANTIDAD = 10;
  l.PRECIO = 5;
  l.ImporteDto = 1;  // per unit
  l.DTO2 = 10;
  // The retention is an amount given by hand and is used as it stands, so the net is 35 - 2 = 33.
  l.IMPRETENCION = 2;
  l.RecalcImportes(false);
  // 50 gross: the first discount is 10 per-unit, the second 10 % of the gross, not cascading.
  EXPECT_DOUBLE_EQ(l.ImporteDto, 10);
  EXPECT_DOUBLE_EQ(l.IMPDTO2, 5);
  EXPECT_DOUBLE_EQ(l.BASE, 35);
  EXPECT_DOUBLE_EQ(l.CUANTIAIVA, 7.35);
  EXPECT_DOUBLE_EQ(l.ImporteNeto, 33);
  // With true, the first discount is taken as the amount for the whole line and is no longer
  // multiplied by 10. The second is worked out again from its 10 % despite the 0 written here, so
  // the base is 50 - 3 - 5 = 42.
  l.ImporteDto = 3;
  l.IMPDTO2 = 0;
  l.RecalcImportes(true);
  EXPECT_DOUBLE_EQ(l.ImporteDto, 3);
  EXPECT_DOUBLE_EQ(l.BASE, 42);
}

TEST(LineaAlmacenImportes, SecondCalculationLeavesTheLevyPercentages) {
  // Neither side's party or series takes a surcharge here, or the party pays no VAT: the
  // line's own percentages follow, the levy's stay.
  for (bool salida : {true, false}) {
    for (bool exento : {false, true}) {
      SCOPED_TRACE(std::string(salida ? "exit" : "entry") + (exento ? ", exempt" : ""));
      Caso c(salida, tipo_documento::Albaran);
      if (exento && salida) c.cliente().EXENTOIVA = true;
      if (exento && !salida) c.proveedor().TIPOIVA = 2;
      TLineaAlmacen& l = c.linea;
      l.CANTIDAD = 2;
      l.PRECIO = 5;
      // Both levy percentages are non-zero so that a reset would show. In the exempt passes the
      // line's own VAT does not apply, and that must not spread to these two.
      l.IVA_TASAS = 21;
      l.RECARGO_TASAS = 5.2;
      l.RecalcImportes(false);
      EXPECT_DOUBLE_EQ(l.IVA_TASAS, 21);
      EXPECT_DOUBLE_EQ(l.RECARGO_TASAS, 5.2);
    }
  }
}

// No calculation is run before the insert, so the amounts are arbitrary and the 88 read back can
// only come from the row. That also shows LoadDescuentos bringing the net amount along with the
// discounts.
TEST_F(LineaAlmacenBd, DiscountsReadBackFromTheStoredLine) {
  db::Transaction tr(tdb.database());
  db::Statement st(tr);
  db::Query q(tr);
  Caso c(false, tipo_documento::Albaran);
  c.linea.SetNumLinArt(0);
  c.linea.DTO = 5;
  c.linea.DTO4 = 3;
  c.linea.IMPDTO4 = 1.5;
  c.linea.ImporteNeto = 88;
  c.linea.InsertLinea(st);
  Caso otra(false, tipo_documento::Albaran);
  otra.linea.SetNumLinArt(0);
  EXPECT_EQ(otra.linea.LoadDescuentos(q), 1);
  EXPECT_EQ(otra.linea.DTO, 5);
  EXPECT_EQ(otra.linea.IMPDTO4, 1.5);
  EXPECT_EQ(otra.linea.ImporteNeto, 88);
  // Number 1 was never stored, and both readers report that with 0 instead of failing.
  otra.linea.SetNumLinArt(1);
  EXPECT_EQ(otra.linea.LoadDescuentos(q), 0);
  EXPECT_EQ(otra.linea.LoadLinea(q, false), 0);
}

}  // namespace

namespace {

// Wine of two vintages stored as breakdowns 1 (2024) and 2 (2025); water without properties.
TEST_F(LineaAlmacenBd, LoadingSelectsTheArticlesBreakdownOfTheSameValues) {
  // Parent rows come before the rows that refer to them. Only the wine is linked to a property,
  // which is what makes the water line load without a breakdown.
  tdb.Exec(
      "INSERT INTO ARTICULO (ARTICULO_, NOMBRE) VALUES ('VINO', 'Vino');"
      "INSERT INTO ARTICULO (ARTICULO_, NOMBRE) VALUES ('AGUA', 'Agua');"
      "INSERT INTO PROPIEDAD (PROPIEDAD_, NOMBRE) VALUES ('COSECHA', 'Cosecha');"
      "INSERT INTO VALOR_PROP (PROPIEDAD_, VALOR, DESCRIPCION) VALUES ('COSECHA', '2024', 'Año 2024');"
      "INSERT INTO VALOR_PROP (PROPIEDAD_, VALOR, DESCRIPCION) VALUES ('COSECHA', '2025', 'Año 2025');"
      "INSERT INTO ART_PROP (ARTICULO_, PROPIEDAD_) VALUES ('VINO', 'COSECHA');"
      "INSERT INTO DESGLOSE (DESGLOSE_, ARTICULO_) VALUES (1, 'VINO');"
      "INSERT INTO DESGLOSE (DESGLOSE_, ARTICULO_) VALUES (2, 'VINO');"
      "INSERT INTO DESG_PROP_VAL (PROPIEDAD_, VALOR_, DESGLOSE_, ARTICULO_) VALUES ('COSECHA', '2024', 1, 'VINO');"
      "INSERT INTO DESG_PROP_VAL (PROPIEDAD_, VALOR_, DESGLOSE_, ARTICULO_) VALUES ('COSECHA', '2025', 2, 'VINO');");
  db::Transaction tr(tdb.database());
  db::Statement st(tr);
  db::Query q(tr);
  Caso vino(true, tipo_documento::Albaran);
  vino.linea.SetNumLinArt(0);
  auto d = std::make_unique<TDesglose>();
  d->Articulo = vino.linea.Articulo.articulo.get();
  // The second breakdown is chosen deliberately, because a load that simply selected the first one
  // would otherwise pass.
  d->DESGLOSE_ = 2;
  d->AddValor("COSECHA", "2025", "Año 2025");
  d->Seleccionado = true;
  // Marks the breakdown as already stored, since number 2 is among the rows written above and
  // inserting the line must not create it again.
  d->SetNuevo(false);
  vino.linea.Articulo->Desgloses->Add(std::move(d));
  vino.linea.InsertLinea(st);
  Caso agua(true, tipo_documento::Albaran);
  agua.linea.Articulo->articulo_ = "AGUA";
  agua.linea.SetNumLinArt(1);
  agua.linea.InsertLinea(st);

  Caso leido(true, tipo_documento::Albaran);
  leido.linea.SetNumLinArt(0);
  ASSERT_EQ(leido.linea.LoadLinea(q, false), 1);
  const TDesglose* sel = leido.linea.Articulo->Desgloses->GetSeleccionado();
  ASSERT_TRUE(sel);
  EXPECT_EQ(sel->DESGLOSE_, 2);
  // Loading brings in all the article's breakdowns and selects one of them, so the unused vintage
  // of 2024 is still in the list.
  EXPECT_EQ(leido.linea.Articulo->Desgloses->Count(), 2);

  Caso leidaAgua(true, tipo_documento::Albaran);
  leidaAgua.linea.SetNumLinArt(1);
  ASSERT_EQ(leidaAgua.linea.LoadLinea(q, false), 1);
  EXPECT_FALSE(leidaAgua.linea.Articulo->Desgloses->GetSeleccionado());
}

}  // namespace
