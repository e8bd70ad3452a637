// A customer's rebate agreements on a collected ticket: which agreement each line falls under,
// that the line records in its stored row the whole amount the agreement has generated at that
// moment, and that giving the stock back clears it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "catalogue/articulo_propio.h"
#include "catalogue/extra_articulo.h"
#include "catalogue/familia.h"
#include "catalogue/sub_familia.h"
#include "platform/db/query.h"
#include "sales/linea_venta.h"
#include "support/consultas.h"
#include "support/test_database.h"
#include "tickets/ticket.h"
#include "tills/caja.h"

using testing_support::TestDatabase;

namespace {

// Customer 40 earns 0.10 a coffee and 5 % of his drinks (family BEB) in December 2026; water
// had its own agreement until November; customer 41 has one on coffee too. Ticket 4 of the
// same customer, already collected, holds 2 coffees.
class TicketRapelesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tdb.Exec(
        "INSERT INTO CLIENTE (CLIENTE_, NOMBRE) VALUES (40, 'Ana');"
        "INSERT INTO CLIENTE (CLIENTE_, NOMBRE) VALUES (41, 'Luis');"
        "INSERT INTO ARTICULO (ARTICULO_, NOMBRE) SELECT 'CAFE', 'Café' FROM RDB$DATABASE UNION ALL "
        "SELECT 'LECHE', 'Leche' FROM RDB$DATABASE UNION ALL SELECT 'TE', 'Té' FROM RDB$DATABASE UNION ALL "
        "SELECT 'AGUA', 'Agua' FROM RDB$DATABASE UNION ALL SELECT 'PAN', 'Pan' FROM RDB$DATABASE;"
        "INSERT INTO RAPEL (RAPEL_, CLIENTE_, FECHAINI, FECHAFIN, ARTICULO_, TIPO_RAPEL) "
        "VALUES (1, 40, '2026-12-01', '2026-12-31', 'CAFE', 1);"
        "INSERT INTO RAPEL_TRAMO (RAPEL_, TRAMO_, UDS_INICIAL, UDS_FINAL, CUANTIA) "
        "VALUES (1, 1, 0, 0, 0.10);"
        "INSERT INTO RAPEL (RAPEL_, CLIENTE_, FECHAINI, FECHAFIN, FAMILIA_, TIPO_RAPEL) "
        "VALUES (2, 40, '2026-12-01', '2026-12-31', 'BEB', 3);"
        "INSERT INTO RAPEL_TRAMO (RAPEL_, TRAMO_, UDS_INICIAL, UDS_FINAL, CUANTIA) "
        "VALUES (2, 1, 0, 0, 5);"
        "INSERT INTO RAPEL (RAPEL_, CLIENTE_, FECHAINI, FECHAFIN, ARTICULO_, TIPO_RAPEL) "
        "VALUES (3, 40, '2026-11-01', '2026-11-30', 'AGUA', 1);"
        "INSERT INTO RAPEL (RAPEL_, CLIENTE_, FECHAINI, FECHAFIN, ARTICULO_, TIPO_RAPEL) "
        "VALUES (4, 41, '2026-12-01', '2026-12-31', 'CAFE', 1);"
        "INSERT INTO TICKET (TICKET_, SERIE_, CAJA_, CLIENTE_, FECHA_APERTURA) "
        "VALUES (4, 1, 1, 40, '2026-12-12');"
        "INSERT INTO LINEAVENTA (TICKET_, SERIE_, CAJA_, NUM_LIN, NUM_LIN_ART, ARTICULO_, "
        "FAMILIA_, CANTIDAD, BASE) VALUES (4, 1, 1, 0, 0, 'CAFE', 'BEB', 2, 2.4);");
    t.Numero = 5;
    t.Caja().CAJA_ = 1;
    t.Caja().Serie.SERIE_ = 1;
    t.Caja().Almacen.ALMACEN_ = "ALM";
    t.Turno.FECHA_APERTURA = TDateTime(46368);  // 12/12/2026
    t.FechaApertura = TDateTime(46368.5);
    t.Cliente.CLIENTE_ = 40;
  }
  TLineaVenta& Linea(const char* articulo, const char* familia, double cantidad, double base) {
    t.GetListaLineas().push_back(std::make_unique<TLineaVenta>());
    TLineaVenta& l = *t.GetListaLineas().back();
    l.Documento = &t;
    l.Articulo->SetCodigo(articulo);
    l.Articulo.familia->SetCodigo(familia);
    l.CANTIDAD = cantidad;
    l.BASE = base;
    return l;
  }
  // Per stored row of ticket 5: its place, article, agreement and rebate in cents.
  std::string Filas() {
    return CatalogoFilas(
        "SELECT NUM_LIN_ART, ARTICULO_, RAPEL_CODIGO, CAST(RAPEL_GENERADO * 100 AS INTEGER) "
        "FROM LINEAVENTA WHERE TICKET_ = 5 ORDER BY NUM_LIN");
  }
  std::string CatalogoFilas(const std::string& sql) {
    db::Query v(tr);
    v.SetSql(sql);
    v.Open();
    std::string out;
    for (v.First(); v.RecordCount() > 0 && !v.Eof(); v.Next()) {
      for (int i = 0; i < v.FieldCount(); ++i)
        out += (i ? "|" : "") + (v.Fields(i).IsNull() ? std::string("-") : v.Fields(i).AsString());
      out += ";";
    }
    return out;
  }

  TestDatabase tdb;
  db::Transaction tr{tdb.database()};
  db::Statement st{tr};
  TTicket t;
};

TEST_F(TicketRapelesTest, EachCoveredLineRecordsItsAgreementAndWhatItHasGeneratedUntilTheStockComesBack) {
  // The coffee's extra stores a row of its own at the coffee's place, before the later lines.
  TLineaVenta& cafe = Linea("CAFE", "BEB", 3, 3.6);
  cafe.Articulo->AddExtraArticulo();
  (*cafe.Articulo->Extras.back()->Articulo)->SetCodigo("LECHE");
  TLineaVenta& te = Linea("TE", "BEB", 2, 3);
  TLineaVenta& agua = Linea("AGUA", "BEB", 1, 1);
  TLineaVenta& pan = Linea("PAN", "PAN", 1, 0.8);
  t.InsertTicket(st, false);

  t.ActualizarStock(st);
  // Coffee: its article's agreement, the lower code of the two that cover it; 5 coffees at 0.10
  // have generated 0.50, not a share of the line. Tea and water (its agreement ended in
  // November): the family's agreement, 5 % of 10.00, each line recording the whole 0.50. Bread:
  // no agreement, no record.
  EXPECT_EQ(cafe.RAPEL_CODIGO, 1);
  EXPECT_NEAR(cafe.RAPEL_GENERADO, 0.5, 1e-9);
  EXPECT_EQ(te.RAPEL_CODIGO, 2);
  EXPECT_NEAR(te.RAPEL_GENERADO, 0.5, 1e-9);
  EXPECT_EQ(agua.RAPEL_CODIGO, 2);
  EXPECT_NEAR(agua.RAPEL_GENERADO, 0.5, 1e-9);
  EXPECT_EQ(pan.RAPEL_CODIGO, 0);
  EXPECT_EQ(Filas(), "0|CAFE|1|50;0|LECHE|-|0;1|TE|2|50;2|AGUA|2|50;3|PAN|-|0;");
  // The agreements were recounted and stored with the whole measure.
  EXPECT_EQ(CatalogoFilas("SELECT RAPEL_, CAST(CANTIDAD_VENDIDA * 100 AS INTEGER), "
                          "CAST(IMPORTE_GENERADO * 100 AS INTEGER) FROM RAPEL WHERE RAPEL_ < 3 "
                          "ORDER BY RAPEL_"),
            "1|500|50;2|1000|50;");

  t.RevertirStock(st);
  EXPECT_EQ(cafe.RAPEL_CODIGO, 0);
  EXPECT_EQ(cafe.RAPEL_GENERADO, 0);
  EXPECT_EQ(te.RAPEL_CODIGO, 0);
  EXPECT_EQ(Filas(), "0|CAFE|0|0;0|LECHE|-|0;1|TE|0|0;2|AGUA|0|0;3|PAN|-|0;");
}

TEST_F(TicketRapelesTest, ATicketWithoutAgreementsChangesNoRow) {
  t.Cliente.CLIENTE_ = 0;
  Linea("CAFE", "BEB", 1, 1.2);
  t.InsertTicket(st, false);
  t.ActualizarStock(st);
  EXPECT_EQ(Filas(), "0|CAFE|-|0;");
  EXPECT_EQ(CatalogoFilas("SELECT IMPORTE_GENERADO FROM RAPEL WHERE RAPEL_ = 1"), "0;");
}

}  // namespace
