// What every document does the same way: store-or-update, the signature, the TicketBAI id of
// an invoice and the loyalty points a sale earns.
#include "sales/documento.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "customers/tarjeta_fidelizacion.h"
#include "customers/tipo_tarjeta_fidelizacion.h"
#include "platform/db/query.h"
#include "platform/picture.h"
#include "sales/documento_venta.h"
#include "support/documento_vacio.h"
#include "support/test_database.h"
#include "tills/serie.h"

using testing_support::TestDatabase;

namespace {

// A document that records the steps it is asked for and sells what it is given.
class Documento : public testing_support::DocumentoVacio<> {
 public:
  // Nothing reaches the database here: the call is only noted, and 1 is returned as the number of
  // rows stored.
  int Update(db::Statement&) override {
    pasos += "Update;";
    return 1;
  }
  int Save(db::Statement&) override {
    pasos += "Save;";
    return 1;
  }
  void CalcTotales(db::Query&) override { pasos += "CalcTotales;"; }

  std::string pasos;
  // Null stands for a document with no invoice table of its own, which is the case
  // UpdateTicketBaiId has to skip.
  const TTablaTicketBai* tabla = nullptr;
  bool vende = true;
  std::vector<TVentaPuntos> ventas;

 protected:
  const TTablaTicketBai* TablaTicketBai() const override { return tabla; }
  // Hands over the prepared lines and a fixed moment, noon of day 45000. The result tells the
  // points calculation whether the document counts as a sale at all.
  bool VentasPuntos(std::vector<TVentaPuntos>& v, TDateTime& momento) override {
    v = ventas;
    momento = TDateTime(45000.5);
    return vende;
  }
};

class DocumentoTest : public ::testing::Test {
 protected:
  // Built from top to bottom and destroyed in reverse, so the statement and the query are gone
  // before their transaction, and that before the database.
  TestDatabase tdb;
  db::Transaction tr{tdb.database()};
  db::Statement st{tr};
  db::Query q{tr};
};

TEST_F(DocumentoTest, StoringANewDocumentInsertsItAndAStoredOneIsUpdatedBothAfterTheTotals) {
  Documento d;
  // A document starts out as new, so the first call inserts. The totals come first in both cases,
  // because what is written must already include them.
  d.SaveOrUpdate(st);
  EXPECT_EQ(d.pasos, "CalcTotales;Save;");
  d.pasos.clear();
  d.SetNuevo(false);
  d.SaveOrUpdate(st);
  EXPECT_EQ(d.pasos, "CalcTotales;Update;");
}

TEST_F(DocumentoTest, ASalesDocumentWithoutPaymentBreakdownRefusesItsRunningTotal) {
  testing_support::DocumentoVentaVacio v;
  EXPECT_EQ(v.GetTipo(), 0);
  EXPECT_EQ(v.Lineas, nullptr);
  // With no payment breakdown there is nowhere to keep the running total, so the call throws
  // instead of dropping the amount silently.
  EXPECT_THROW(v.SetTotalImportesFP(3), std::logic_error);
}

// The signature of an invoice goes into FV_FIRMA / FV_FECHAFIRMA and comes back unchanged, so
// that loading and storing an invoice again keeps it.
TEST_F(DocumentoTest, TheSignatureIsStoredAndReadBackOnlyWhenThereIsOne) {
  // The row must exist beforehand, since the statement below is an update and would otherwise
  // change nothing.
  tdb.Exec("INSERT INTO FACTURA (SERIE_, FACTURA_) VALUES (1, 57);");
  const std::string guardar =
      "UPDATE FACTURA SET FV_FIRMA = :FV_FIRMA, FV_FECHAFIRMA = :FV_FECHAFIRMA "
      "WHERE SERIE_ = 1 AND FACTURA_ = 57";
  struct Caso {
    const char* regla;
    bool conFirma;
    double fecha;
    bool firmaLeida;
    double fechaLeida;
  };
  // The date depends on the signature: without a picture neither is stored, even though a date was
  // set. A value of 0.5 is noon with no day part, so it reads back as 0.
  const Caso casos[] = {
      {"no signature: both NULL", false, 45000.5, false, 45000.5},
      {"a time without a day is no date", true, 0.5, true, 0},
      {"picture and date", true, 45123.25, true, 45123.25},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.regla);
    Documento d;
    if (c.conFirma) d.Firma = std::make_unique<Picture>(3, 2, ColorType::Rgb);
    d.FechaFirma = TDateTime(c.fecha);
    st.Close();
    st.SetSql(guardar);
    d.SetFirmaParams(st, "FV_FIRMA", "FV_FECHAFIRMA");
    st.ExecQuery();
    st.Close();

    Documento leido;
    // Starts with an old picture of another size, so loading a NULL signature must remove it, and
    // loading a real one must replace 1 x 1 with 3 x 2.
    leido.Firma = std::make_unique<Picture>(1, 1, ColorType::Grey);
    q.Close();
    q.SetSql("SELECT * FROM FACTURA WHERE SERIE_ = 1 AND FACTURA_ = 57");
    q.Open();
    leido.LoadFirma(q, "FV_FIRMA", "FV_FECHAFIRMA");
    q.Close();
    ASSERT_EQ(leido.Firma != nullptr, c.firmaLeida);
    if (c.firmaLeida) {
      EXPECT_EQ(leido.Firma->Width(), 3);
      EXPECT_EQ(leido.Firma->Height(), 2);
    }
    // The date read back is compared only where a signature was stored.
    if (c.conFirma) {
      EXPECT_DOUBLE_EQ(leido.FechaFirma.value, c.fechaLeida);
    }
    leido.ClearFirma();
    EXPECT_EQ(leido.Firma, nullptr);
    EXPECT_EQ(leido.FechaFirma.value, 0);
  }
}

TEST_F(DocumentoTest, OnlyADocumentWithAnInvoiceTableWritesItsTicketBaiId) {
  // Two invoices share number 57 in different series, so an update that ignored the series would
  // change both.
  tdb.Exec("INSERT INTO FACTURA (SERIE_, FACTURA_) VALUES (1, 57);"
           "INSERT INTO FACTURA (SERIE_, FACTURA_) VALUES (2, 57);");
  Documento albaran;
  albaran.Numero = 57;
  albaran.Serie->SERIE_ = 1;
  albaran.TicketBaiId = 57;
  // A harmless statement used as a marker: if its text is still there after the call, the document
  // without a table did not touch the statement.
  st.SetSql("SELECT 1 FROM RDB$DATABASE");
  EXPECT_EQ(albaran.UpdateTicketBaiId(st), 0);
  EXPECT_EQ(st.Sql(), "SELECT 1 FROM RDB$DATABASE");

  Documento factura;
  factura.tabla = &TTablaTicketBai::FacturaVenta;
  factura.Numero = 57;
  factura.Serie->SERIE_ = 1;
  factura.TicketBaiId = 57;
  EXPECT_EQ(factura.UpdateTicketBaiId(st), 1);
  q.SetSql("SELECT SERIE_, TICKETBAI_ID FROM FACTURA ORDER BY SERIE_");
  q.Open();
  // Rows come in series order: series 1 holds the new id, and series 2, which was left alone,
  // reads as 0.
  EXPECT_EQ(q.FieldByName("TICKETBAI_ID").AsInteger(), 57);
  q.Next();
  EXPECT_EQ(q.FieldByName("TICKETBAI_ID").AsInteger(), 0);
}

// A card type giving 2 points per 10.00 of sale, from a sale of 10.00.
class PuntosTest : public DocumentoTest {
 protected:
  void SetUp() override {
    tarjeta.Tipo = std::make_unique<TTipoTarjetaFidelizacion>();
    tipo().FIDE_TT_TIPO_ = 1;
    tipo().FIDE_TT_PUNTOS_ACUM = 2;
    tipo().FIDE_TT_IMPORTE_ACUM = 10;
    tipo().FIDE_TT_IMP_MIN_VENTA = 10;
  }
  TTipoTarjetaFidelizacion& tipo() { return *tarjeta.Tipo; }
  TTarjetaFidelizacion tarjeta;
};

TEST_F(PuntosTest, OverTheWholeSaleTheTotalMustReachTheMinimumAndPointsAccumulate) {
  struct Caso {
    const char* regla;
    double total;
    std::vector<double> lineas;
    int antes;
    int despues;
  };
  // The minimum is tested against the document total rounded to cents, while the points come from
  // the sum of the lines. In the first case 12.40 + 7.59 = 19.99 holds one full step of 10, so 2
  // points. In the second 9.996 rounds to 10.00 and passes, and lines of 20 give two steps, so 4.
  const Caso casos[] = {
      {"19.99 of sale earns one step of 2", 14.99, {12.40, 7.59}, 0, 2},
      {"a total of 9.996 rounds up to the minimum", 9.996, {20}, 0, 4},
      {"a total of 9.994 stays below it", 9.994, {20}, 0, 0},
      {"points add to those already moved", 14.99, {12.40, 7.59}, 3, 5},
      {"a sale below one step earns nothing", 10, {9.99}, 0, 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.regla);
    Documento d;
    d.ImporteTotal = c.total;
    d.MovPuntos = c.antes;
    for (double l : c.lineas) d.ventas.push_back({"CAFE", "BEB", "", l});
    // The return value is 0 even when points are earned; the result is added to MovPuntos.
    EXPECT_EQ(d.CalcPuntosFidelizacion(q, tarjeta), 0);
    EXPECT_EQ(d.MovPuntos, c.despues);
  }
}

TEST_F(PuntosTest, NothingIsEarnedWithoutACardTypeAnAmountPerPointsOrASale) {
  Documento d;
  d.ImporteTotal = 50;
  d.ventas.push_back({"CAFE", "", "", 50});
  // An amount of 0 per step cannot be divided by, so it has to mean that no points are given.
  tipo().FIDE_TT_IMPORTE_ACUM = 0;
  d.CalcPuntosFidelizacion(q, tarjeta);
  EXPECT_EQ(d.MovPuntos, 0);
  d.vende = false;
  tipo().FIDE_TT_IMPORTE_ACUM = 10;
  d.CalcPuntosFidelizacion(q, tarjeta);
  EXPECT_EQ(d.MovPuntos, 0);
  TTarjetaFidelizacion sinTipo;
  // A card can have no type at all, and the calculation must cope with the null pointer before it
  // looks at any rate.
  sinTipo.Tipo.reset();
  d.vende = true;
  d.CalcPuntosFidelizacion(q, sinTipo);
  EXPECT_EQ(d.MovPuntos, 0);
}

TEST_F(PuntosTest, LineByLineEachLineEarnsByItsOwnRuleOrTheGeneralRate) {
  tdb.Exec(
      "INSERT INTO FIDE_DETALLE_TIPO_TARJETA (FIDE_TT_TIPO_, FIDE_TT_ARTICULO_, FIDE_TT_PTOS_ACUM,"
      " FIDE_TT_IMP_ACUM) VALUES (1, 'VINO', 5, 4);"
      "INSERT INTO FIDE_DETALLE_TIPO_TARJETA (FIDE_TT_TIPO_, FIDE_TT_ARTICULO_, FIDE_TT_PTOS_ACUM,"
      " FIDE_TT_IMP_ACUM) VALUES (1, 'AGUA', 0, 4);");
  // Switches from the whole sale to line by line, where an article needs a rule of its own to earn
  // anything.
  tipo().FIDE_TT_TODOS_ART = false;
  struct Caso {
    const char* regla;
    const char* articulo;
    double importe;
    int puntos;
  };
  // VINO has 12 / 4 = 3 steps of 5 points, 15 in all. AGUA has a rule with 0 points, so the
  // general rate applies: 25 holds two steps of 10, giving 4. PAN has no rule and earns 0 even at
  // 50.
  const Caso casos[] = {
      {"its own rule: 5 points per 4.00", "VINO", 12, 15},
      {"a rule without points falls back to 2 per 10.00", "AGUA", 25, 4},
      {"no rule earns nothing, whatever the general rate", "PAN", 50, 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.regla);
    Documento d;
    // Well above the minimum sale of 10, so only the line rules decide the outcome.
    d.ImporteTotal = 100;
    d.ventas.push_back({c.articulo, "", "", c.importe});
    d.CalcPuntosFidelizacion(q, tarjeta);
    EXPECT_EQ(d.MovPuntos, c.puntos);
  }
}

}  // namespace
