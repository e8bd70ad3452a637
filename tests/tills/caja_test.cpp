/*
 * Checks how a till record is cleared, loaded, stored, copied and matched with its daily closing,
 * against a test database that holds till 2 before each test. The database tests set the key
 * first, then let Select, Insert, Update or ExisteCierre work through a query or statement of one
 * transaction, and read the result from the object's fields or from the table. State flags such as
 * Nuevo and Cargado are checked beside the data, because each operation leaves them in its own
 * way.
 */
#include "tills/caja.h"

#include <gtest/gtest.h>

#include "platform/db/query.h"
#include "portfolio/conjunto_importes_fp.h"
#include "support/recording_notifier.h"
#include "support/test_database.h"
#include "tills/conjunto_movimientos_caja.h"
#include "tills/movimiento_caja.h"
#include "tills/turno.h"

using testing_support::RecordingNotifier;
using testing_support::TestDatabase;

namespace {

// A bar with its terrace till: till 2 numbers in series 5 and sells from store "BAR".
class CajaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The series has next ticket 40, which differs from the 1 of an unloaded series, so a test can
    // tell whether loading a till also loaded its series.
    tdb.Exec(
        "INSERT INTO SERIE (SERIE_, DESCRIPCION, SIGUIENTETICKET, CRITERIOCAJA) VALUES (5, 'Barra', 40, 'N');"
        "INSERT INTO CAJA (CAJA_, ALMACEN_, SERIE_, NOMBRE, CTACONTABLE, NUMINICIERRE, FmtTicket, FmtCita,"
        " CCContado_Fac, CCContado_Ret, ACTIVO) VALUES (2, 'BAR', 5, 'Terraza', '5700002', 12,"
        " 'ticket.rpt', 'cita.rpt', '4300001', '5700009', 1);");
  }
  TestDatabase tdb;
  RecordingNotifier notes;
};

TEST_F(CajaTest, NewAndClearedTill) {
  TCaja c;
  EXPECT_EQ(c.CAJA_, 0);
  EXPECT_TRUE(c.ACTIVO);
  EXPECT_EQ(c.NUMINICIERRE, 1);
  EXPECT_EQ(c.NOMBRE, "");
  EXPECT_EQ(c.FmtTicket, "");
  EXPECT_EQ(c.Tabla, "CAJA");
  EXPECT_EQ(c.CamposClave, "CAJA_");
  EXPECT_EQ(c.NombreEntidad, "Caja");
  EXPECT_EQ(c.CodigoEntidad, "CAJA");
  EXPECT_TRUE(c.CodigoSecuencial);
  EXPECT_TRUE(c.Nuevo);
  EXPECT_EQ(c.MovimientosCaja->Count(), 0);
  EXPECT_EQ(c.MovimientosCaja->Turno, nullptr);  // a till's movements belong to no shift
  EXPECT_TRUE(c.Turnos.empty());
  for (const auto& importes : c.ImportesFP) EXPECT_EQ(importes->GetCount(), 0);

  // Each field gets a value other than its default, so that a field Clear forgets shows up in the
  // checks after it.
  c.SetCaja(9);
  c.NOMBRE = "Barra";
  c.ACTIVO = false;
  c.NUMINICIERRE = 30;
  c.Serie.SetSerie(4);
  c.Almacen.SetCodigo("X");
  c.CCTarjeta_Ing = "5720000";
  c.VendedorCierre.SetVendedor("V1");
  c.MovimientosCaja->Add(std::make_unique<TMovimientoCaja>());
  c.Turnos.push_back(std::make_unique<TTurno>());
  // Set by hand because nothing was loaded here; otherwise the check that Clear resets it would
  // pass without proving anything.
  c.Cargado = true;
  c.Clear();
  EXPECT_EQ(c.CAJA_, 0);
  EXPECT_EQ(c.NOMBRE, "");
  EXPECT_TRUE(c.ACTIVO);
  EXPECT_EQ(c.NUMINICIERRE, 1);
  EXPECT_EQ(c.Serie.GetSerie(), 0);
  EXPECT_EQ(c.Almacen.GetCodigo(), "");
  EXPECT_EQ(c.CCTarjeta_Ing, "");
  EXPECT_TRUE(c.Nuevo);
  EXPECT_FALSE(c.Cargado);
  // Kept: the closing seller, the movements and the shifts.
  EXPECT_EQ(c.VendedorCierre.GetVendedor(), "V1");
  EXPECT_EQ(c.MovimientosCaja->Count(), 1);
  EXPECT_EQ(c.Turnos.size(), 1u);
}

TEST_F(CajaTest, SelectLoadsTheRowAndOnlyTheCodesOfSeriesAndStore) {
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  TCaja c;
  c.SetCaja(2);
  ASSERT_EQ(c.Select(q), 1);
  EXPECT_EQ(c.NOMBRE, "Terraza");
  EXPECT_EQ(c.GetDescripcion(), "Terraza");
  EXPECT_EQ(c.CTACONTABLE, "5700002");
  EXPECT_EQ(c.NUMINICIERRE, 12);
  EXPECT_EQ(c.FmtTicket, "ticket.rpt");
  EXPECT_EQ(c.FmtCita, "cita.rpt");
  EXPECT_EQ(c.CCContado_Fac, "4300001");
  EXPECT_EQ(c.CCContado_Ret, "5700009");
  EXPECT_EQ(c.Almacen.GetCodigo(), "BAR");
  EXPECT_EQ(c.Serie.GetSerie(), 5);
  // The stored series has 40 here, so 1 is the untouched default.
  EXPECT_EQ(c.Serie.SIGUIENTETICKET, 1);  // the series itself is not loaded
  EXPECT_EQ(c.Serie.DESCRIPCION, "");
  EXPECT_TRUE(c.ACTIVO);
  EXPECT_TRUE(c.Cargado);
  EXPECT_FALSE(c.Nuevo);

  // With no row for the key, Select returns 0, leaves the fields as they were and raises no
  // notification.
  TCaja falta;
  falta.SetCaja(99);
  falta.NOMBRE = "sin tocar";
  EXPECT_EQ(falta.Select(q), 0);
  EXPECT_EQ(falta.NOMBRE, "sin tocar");
  EXPECT_TRUE(notes.texts().empty());
}

// The rule is greater than zero, not different from zero: 2 loads as active, while -1 loads as
// inactive just like 0.
TEST_F(CajaTest, ActiveIsAPositiveStoredValue) {
  struct Case {
    int activo;
    bool esperado;
  } cases[] = {{0, false}, {-1, false}, {1, true}, {2, true}};
  for (const Case& k : cases) {
    tdb.Exec("UPDATE CAJA SET ACTIVO = " + std::to_string(k.activo) + " WHERE CAJA_ = 2;");
    // Transaction and query last for one pass, so each case reads in a transaction begun after its
    // own UPDATE.
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    q.SetSql("SELECT * FROM CAJA WHERE CAJA_ = 2");
    q.Open();
    TCaja c;
    c.LoadFromDataSet(q);
    EXPECT_EQ(c.ACTIVO, k.esperado) << "ACTIVO " << k.activo;
  }
}

TEST_F(CajaTest, InsertAndUpdateStoreEveryColumn) {
  db::Transaction tr(tdb.database());
  db::Statement s(tr);
  db::Query q(tr);
  TCaja c;
  // Only till 2 exists, so the first free code is 1; taking the highest code plus one would give
  // 3.
  EXPECT_EQ(c.GetNextCode(q), Variant(1));
  c.SetCaja(3);
  c.NOMBRE = "Comedor";
  c.CTACONTABLE = "5700003";
  c.Serie.SetSerie(5);
  c.Almacen.SetCodigo("COC");
  c.NUMINICIERRE = 7;
  c.ACTIVO = false;
  // Gathers the text columns by address so that each gets its own value, from t0 to t17. With
  // equal texts, two columns swapped in the SQL would go unnoticed.
  std::string* textos[] = {&c.FmtTicket, &c.FmtTicketBorrador, &c.FmtTicketRegalo, &c.FmtResumenTicket,
                           &c.FmtResumenCierre, &c.FmtResumenCierreTurno, &c.FmtVale, &c.FmtFactura,
                           &c.FmtComanda, &c.FmtResumenIVA, &c.FmtCita, &c.CCContado_Fac, &c.CCTarjeta_Fac,
                           &c.CCContado_Tic, &c.CCTarjeta_Tic, &c.CCContado_Ing, &c.CCTarjeta_Ing,
                           &c.CCContado_Ret};
  for (size_t i = 0; i < std::size(textos); ++i) *textos[i] = "t" + std::to_string(i);
  EXPECT_EQ(c.Insert(s), 1);
  // Insert ends the new state but does not count as a load, so Cargado stays false too.
  EXPECT_FALSE(c.Nuevo || c.Modificado || c.Cargado);

  TCaja leida;
  // SetKey converts the text "3" to the integer code 3, so the Select that follows finds the row
  // just inserted.
  leida.SetKey(Variant("3"));  // a key given as text
  EXPECT_EQ(leida.CAJA_, 3);
  ASSERT_EQ(leida.Select(q), 1);
  EXPECT_EQ(leida.NOMBRE, "Comedor");
  EXPECT_EQ(leida.Almacen.GetCodigo(), "COC");
  EXPECT_EQ(leida.Serie.GetSerie(), 5);
  EXPECT_EQ(leida.NUMINICIERRE, 7);
  EXPECT_FALSE(leida.ACTIVO);
  // Must keep the order of textos, since the loop below expects t plus the position: FmtVale is at
  // index 6 in both lists and must read t6.
  std::string* leidos[] = {&leida.FmtTicket, &leida.FmtTicketBorrador, &leida.FmtTicketRegalo,
                           &leida.FmtResumenTicket, &leida.FmtResumenCierre, &leida.FmtResumenCierreTurno,
                           &leida.FmtVale, &leida.FmtFactura, &leida.FmtComanda, &leida.FmtResumenIVA,
                           &leida.FmtCita, &leida.CCContado_Fac, &leida.CCTarjeta_Fac, &leida.CCContado_Tic,
                           &leida.CCTarjeta_Tic, &leida.CCContado_Ing, &leida.CCTarjeta_Ing,
                           &leida.CCContado_Ret};
  for (size_t i = 0; i < std::size(leidos); ++i) EXPECT_EQ(*leidos[i], "t" + std::to_string(i));

  leida.NOMBRE = "Comedor grande";
  leida.ACTIVO = true;
  leida.CCContado_Ret = "nueva";
  EXPECT_EQ(leida.Update(s), 1);
  // Select had set Cargado, and Update keeps it, unlike Insert, which leaves it false.
  EXPECT_TRUE(leida.Cargado);
  // Reads the columns directly instead of through TCaja, so a mistake shared by its load and its
  // update can't hide. The query uses the same transaction as the update, so it sees the change
  // without a commit.
  q.SetSql("SELECT NOMBRE, ACTIVO, CCCONTADO_RET FROM CAJA WHERE CAJA_ = 3");
  q.Open();
  EXPECT_EQ(q.FieldByName("NOMBRE").AsString(), "Comedor grande");
  EXPECT_EQ(q.FieldByName("ACTIVO").AsInteger(), 1);
  EXPECT_EQ(q.FieldByName("CCCONTADO_RET").AsString(), "nueva");
  q.Close();
  // Tills 2 and 3 are now stored and code 1 is still free, so the answer has not moved.
  EXPECT_EQ(c.GetNextCode(q), Variant(1));
}

// ExisteCierre looks for a closing with the till's own code, its series and the given day, and on
// success puts the closing's seller into VendedorCierre. That is why both the code and the series
// are set before each call.
TEST_F(CajaTest, ClosingOfTheDayInTheTillsSeries) {
  tdb.Exec(
      "INSERT INTO CAJACIERRE (CAJA_, SERIE_, NUMERO, FECHA, VENDEDOR_CIERRE) VALUES (2, 5, 1, '2026-05-12', 'ANA');"
      "INSERT INTO CAJACIERRE (CAJA_, SERIE_, NUMERO, FECHA, VENDEDOR_CIERRE) VALUES (2, 5, 2, '2026-05-12', 'LUIS');"
      "INSERT INTO CAJACIERRE (CAJA_, SERIE_, NUMERO, FECHA, VENDEDOR_CIERRE) VALUES (2, 6, 3, '2026-05-13', 'EVA');");
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  TCaja c;
  c.SetCaja(2);
  c.Serie.SetSerie(5);
  // A time of day in the date does not matter: the closing is per day.
  EXPECT_TRUE(c.ExisteCierre(q, TDateTime::FromParts(2026, 5, 12, 18, 30)));
  // Two closings match 12 May, number 1 by ANA and number 2 by LUIS; the seller of number 1 is the
  // one expected.
  EXPECT_EQ(c.VendedorCierre.GetVendedor(), "ANA");

  TCaja otroDia;
  otroDia.SetCaja(2);
  otroDia.Serie.SetSerie(5);
  // A seller set beforehand shows that a failed search leaves VendedorCierre alone instead of
  // emptying it.
  otroDia.VendedorCierre.SetVendedor("PREVIO");
  EXPECT_FALSE(otroDia.ExisteCierre(q, TDateTime::FromParts(2026, 5, 13)));  // closed in another series
  EXPECT_EQ(otroDia.VendedorCierre.GetVendedor(), "PREVIO");
}

// Assign copies the plain fields, the whole series object, the store, the closing seller and the
// movements. Shifts and state flags stay those of the target.
TEST_F(CajaTest, AssignCopiesTheTillButNotItsShiftsOrFlags) {
  TCaja origen;
  origen.SetCaja(4);
  origen.NOMBRE = "Barra";
  origen.CTACONTABLE = "570";
  origen.ACTIVO = false;
  origen.NUMINICIERRE = 8;
  origen.FmtComanda = "comanda.rpt";
  origen.CCTarjeta_Tic = "5720001";
  origen.Serie.SetSerie(5);
  origen.Serie.SIGUIENTETICKET = 77;
  origen.Almacen.SetCodigo("BAR");
  origen.VendedorCierre.SetVendedor("ANA");
  origen.MovimientosCaja->Add(std::make_unique<TMovimientoCaja>()).DESCRIPCION = "cambio";
  origen.Turnos.push_back(std::make_unique<TTurno>());
  // Makes the source's flag differ from the target's default of true; otherwise the check on
  // destino.Nuevo could not tell a copied flag from a kept one.
  origen.SetNuevo(false);

  TCaja destino;
  // Two shifts against the source's one: replacing them would leave 1 and appending would give 3,
  // so a final count of 2 proves they were not touched.
  destino.Turnos.push_back(std::make_unique<TTurno>());
  destino.Turnos.push_back(std::make_unique<TTurno>());
  destino.Assign(origen);
  EXPECT_EQ(destino.CAJA_, 4);
  EXPECT_EQ(destino.NOMBRE, "Barra");
  EXPECT_EQ(destino.CTACONTABLE, "570");
  EXPECT_FALSE(destino.ACTIVO);
  EXPECT_EQ(destino.NUMINICIERRE, 8);
  EXPECT_EQ(destino.FmtComanda, "comanda.rpt");
  EXPECT_EQ(destino.CCTarjeta_Tic, "5720001");
  EXPECT_EQ(destino.Serie.GetSerie(), 5);
  EXPECT_EQ(destino.Serie.SIGUIENTETICKET, 77);
  EXPECT_EQ(destino.Almacen.GetCodigo(), "BAR");
  EXPECT_EQ(destino.VendedorCierre.GetVendedor(), "ANA");
  ASSERT_EQ(destino.MovimientosCaja->Count(), 1);
  EXPECT_EQ(destino.MovimientosCaja->GetItem(0).DESCRIPCION, "cambio");
  // Different addresses mean that the movement itself was duplicated, not shared between the two
  // lists.
  EXPECT_NE(&destino.MovimientosCaja->GetItem(0), &origen.MovimientosCaja->GetItem(0));
  EXPECT_EQ(destino.Turnos.size(), 2u);  // its own shifts stay
  EXPECT_TRUE(destino.Nuevo);            // the flags are not copied

  // The copies are the target's own: changing the source leaves them.
  origen.Serie.SetSerie(6);
  origen.Almacen.SetCodigo("OTRO");
  origen.VendedorCierre.SetVendedor("LUIS");
  // If the lists shared their items or the container, emptying the source would also empty or
  // break the target.
  origen.MovimientosCaja->Clear();
  EXPECT_EQ(destino.Serie.GetSerie(), 5);
  EXPECT_EQ(destino.Almacen.GetCodigo(), "BAR");
  EXPECT_EQ(destino.VendedorCierre.GetVendedor(), "ANA");
  EXPECT_EQ(destino.MovimientosCaja->Count(), 1);
}

}  // namespace
