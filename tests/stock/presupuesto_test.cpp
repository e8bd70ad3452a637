/*
 * Checks how a quotation is numbered, stored, updated and read back, comparing the object in
 * memory with its row in SALIDAALMACEN. Tests build an unsaved quotation with Nuevo, store it
 * through Guardar, then read columns one by one with Valor or load a second object by series and
 * number. The rows set up in advance decide the numbers: with 5 and 6 taken, the first quotation
 * saved gets 7, which several tests rely on when they look up its row. Refusals and failures are
 * checked from both sides, by what the caller or the collected notices receive and by what the
 * tables hold afterwards.
 */
#include "stock_documents/presupuesto.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "customers/cliente.h"
#include "customers/posible_cliente.h"
#include "platform/db/query.h"
#include "stock/almacen.h"
#include "stock_documents/linea_almacen.h"
#include "stock/documentos_almacen_prueba.h"
#include "tills/serie.h"

namespace {

// A wine shop's series 1 numbers its quotations from 5 and holds quotations 5 and 6; one
// warehouse, one customer and one prospect.
class PresupuestoTest : public pruebas_almacen::DocumentosAlmacenTest {
 protected:
  // The counter says 5 although rows 5 and 6 exist, so numbering has to skip stored quotations as
  // well as read the counter. Tests that look for row 7 depend on these two rows.
  void SetUp() override {
    tdb.Exec(
        "INSERT INTO SERIE (SERIE_, DESCRIPCION, SIGPRESUPUESTOVENTA) VALUES (1, 'Tienda', 5);"
        "INSERT INTO ALMACEN (ALMACEN_, NOMBRE) VALUES ('001', 'Bodega');"
        "INSERT INTO CLIENTE (CLIENTE_, NOMBRE) VALUES (1, 'Bar Central');"
        "INSERT INTO POSIBLECLIENTE (POSIBLECLIENTE_, NOMBRE) VALUES (3, 'Hotel Sol');"
        "INSERT INTO ARTICULO (ARTICULO_, NOMBRE) VALUES ('VINO', 'Vino');"
        "INSERT INTO SALIDAALMACEN (TIPO_, SERIE_, NUMEROSALIDA_) VALUES (8, 1, 5);"
        "INSERT INTO SALIDAALMACEN (TIPO_, SERIE_, NUMEROSALIDA_) VALUES (8, 1, 6);");
  }

  // A new quotation of series 1 for customer 1 from warehouse 001, with lines of wine of the
  // given quantities (5 each).
  std::unique_ptr<TPresupuesto> Nuevo(const std::vector<double>& cantidades) {
    auto p = std::make_unique<TPresupuesto>();
    p->Serie->SetSerie(1);
    p->Almacen->ALMACEN_ = "001";
    p->Cliente->SetCodigo(1);
    p->Cliente->NOMBRE = "Bar Central";
    for (double c : cantidades) LineaDeVino(*p, c);
    return p;
  }

  // GetNuevo picks the path: the first call for a quotation inserts it through Save, and a later
  // call goes to Update because saving clears the flag. The commit happens whatever the row count,
  // so after a refused update, which gives 0, anything it had written would show in the tables. An
  // exception skips the commit.
  int Guardar(TPresupuesto& p) {
    db::Transaction tr(tdb.database());
    db::Statement st(tr);
    const int filas = p.GetNuevo() ? p.Save(st) : p.Update(st);
    tr.Commit();
    return filas;
  }
};

TEST_F(PresupuestoTest, NumberedPastTheStoredOnesFromTheCounterWithItsOwnColumns) {
  auto p = Nuevo({10});
  const TDateTime entrega = TDateTime::FromParts(2027, 1, 20, 15, 0);
  // 0.75 is a time of day alone, 18:00 on day zero, and the column is expected to be NULL rather
  // than hold that moment.
  p->SetFechaVigencia(TDateTime(0.75));  // no day: none
  p->SetFechaEntrega(entrega);
  p->SetEstadoPresupuesto(3);
  ASSERT_EQ(Guardar(*p), 1);
  // The counter starts at 5, but 5 and 6 are stored, so the quotation takes 7 and the counter
  // moves on to 8.
  EXPECT_EQ(p->GetNumero(), 7);
  EXPECT_FALSE(p->GetNuevo());
  EXPECT_FALSE(p->GetModificado());
  EXPECT_EQ(p->GetDescripcion(), "Presupuesto de Venta : 0001/0000007");
  EXPECT_EQ(Valor("SELECT SIGPRESUPUESTOVENTA FROM SERIE WHERE SERIE_=1").ToInt(), 8);
  const std::string fila = "FROM SALIDAALMACEN WHERE TIPO_=8 AND SERIE_=1 AND NUMEROSALIDA_=7";
  EXPECT_TRUE(Valor("SELECT FECHAVIGENCIA " + fila).IsNull());
  EXPECT_EQ(Valor("SELECT FECHAENTREGA " + fila).ToDateTime(), entrega);
  EXPECT_EQ(Valor("SELECT ESTADOPRESUPUESTO " + fila).ToInt(), 3);  // Save stores the held state
  EXPECT_EQ(Valor("SELECT PEDIDO " + fila).ToInt(), 0);
  EXPECT_EQ(Valor("SELECT POSIBLECLIENTE_ " + fila).ToInt(), 0);
  // Checked apart from the value, so that a stored 0 is told from a NULL column.
  EXPECT_FALSE(Valor("SELECT POSIBLECLIENTE_ " + fila).IsNull());
  EXPECT_EQ(Valor("SELECT FINALIZADO " + fila).ToString(), "N");
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM LINEASALIDA WHERE TIPO_=8 AND NUMERO_=7").ToInt(), 1);

  // A quotation that has its number keeps it and leaves the counter alone.
  auto numerado = Nuevo({});
  numerado->SetNumero(57);
  ASSERT_EQ(Guardar(*numerado), 1);
  EXPECT_EQ(numerado->GetNumero(), 57);
  // Still 8 from the first save: 57 lies past the counter and yet does not pull it forward.
  EXPECT_EQ(Valor("SELECT SIGPRESUPUESTOVENTA FROM SERIE WHERE SERIE_=1").ToInt(), 8);
  EXPECT_EQ(Valor("SELECT PEDIDO FROM SALIDAALMACEN WHERE TIPO_=8 AND NUMEROSALIDA_=57").ToInt(), 0);
  EXPECT_TRUE(avisos.texts().empty());
}

TEST_F(PresupuestoTest, AMissingWarehouseReachesTheCallerBeforeAnythingIsNumbered) {
  auto p = Nuevo({10});
  p->Almacen->ALMACEN_ = "999";
  db::Transaction tr(tdb.database());
  db::Statement st(tr);
  try {
    p->Save(st);
    // FAIL records the failure and returns from the test, so the handler below sees only what Save
    // throws.
    FAIL() << "saved without a warehouse";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "¡El almacén indicado no existe!");
  }
  // Committing instead of rolling back keeps whatever Save might have written before it threw, so
  // the checks below would reveal a used number or a stray row.
  tr.Commit();
  EXPECT_EQ(p->GetNumero(), 0);
  EXPECT_EQ(Valor("SELECT SIGPRESUPUESTOVENTA FROM SERIE WHERE SERIE_=1").ToInt(), 5);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM SALIDAALMACEN WHERE TIPO_=8").ToInt(), 2);
}

TEST_F(PresupuestoTest, UpdateStoresHowFarItIsOrdered) {
  struct {
    const char* caso;
    std::vector<int> pedidas;  // PEDIDO of each line
    // pedido sums up the lines: 0 for none ordered, 1 for all, 2 for some. estadoGuardado is the
    // state in the row and estadoRetenido the one left in the object. They part when only some
    // lines are ordered: with {1, 0} the row gets state 1 while the object keeps 4.
    int pedido, estadoGuardado, estadoRetenido;
  } casos[] = {
      {"every line ordered: stored and held state 1", {1, 1}, 1, 1, 1},
      {"some lines ordered: stored state 1, held state kept", {1, 0}, 2, 1, 4},
      {"nothing ordered: the held state", {0, 0}, 0, 4, 4},
      {"no lines: nothing ordered", {}, 0, 4, 4},
  };
  for (const auto& k : casos) {
    SCOPED_TRACE(k.caso);
    auto p = Nuevo(std::vector<double>(k.pedidas.size(), 10));
    // With no number of its own, each case is saved as a further quotation in the same database,
    // which is why its row is looked up by GetNumero below.
    p->SetNumero(0);
    p->SetEstadoPresupuesto(4);
    ASSERT_EQ(Guardar(*p), 1);
    // The lines are marked after the first save, so it is the second call, now an Update, that has
    // to work out the summary from them.
    for (size_t i = 0; i < k.pedidas.size(); ++i) p->Lineas[i]->PEDIDO = k.pedidas[i];
    // Raised by hand so that the last check of the loop shows Update clearing it.
    p->SetModificado(true);
    ASSERT_EQ(Guardar(*p), 1);
    const std::string fila = "FROM SALIDAALMACEN WHERE TIPO_=8 AND SERIE_=1 AND NUMEROSALIDA_=" +
                             std::to_string(p->GetNumero());
    EXPECT_EQ(Valor("SELECT PEDIDO " + fila).ToInt(), k.pedido);
    EXPECT_EQ(Valor("SELECT ESTADOPRESUPUESTO " + fila).ToInt(), k.estadoGuardado);
    EXPECT_EQ(p->GetEstadoPresupuesto(), k.estadoRetenido);
    EXPECT_FALSE(p->GetModificado());
  }
}

TEST_F(PresupuestoTest, LoadsItsDatesStateAndProspect) {
  auto p = Nuevo({10, 4});
  // Leaves prospect 3 as the only addressee; with neither of the two, a quotation is refused, as
  // the refused update below shows.
  p->Cliente->SetCodigo(0);
  p->PosibleCliente->SetCodigo(3);
  p->SetFechaVigencia(TDateTime::FromParts(2027, 2, 1));
  p->SetFechaEntrega(TDateTime::FromParts(2027, 1, 20, 15, 0));
  p->SetEstadoPresupuesto(2);
  p->SetFinalizado(true);
  p->Lineas[0]->PEDIDO = 1;
  ASSERT_EQ(Guardar(*p), 1);

  TPresupuesto leido;
  leido.Serie->SetSerie(1);
  leido.SetNumero(7);
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  // Select finds the row by the series and number set beforehand, and brings the lines and the
  // prospect's name with it.
  ASSERT_EQ(leido.Select(q), 1);
  EXPECT_EQ(leido.GetFechaVigencia(), TDateTime::FromParts(2027, 2, 1));
  EXPECT_EQ(leido.GetFechaEntrega(), TDateTime::FromParts(2027, 1, 20, 15, 0));
  EXPECT_EQ(leido.GetEstadoPresupuesto(), 2);
  EXPECT_EQ(leido.PosibleCliente->NOMBRE, "Hotel Sol");
  EXPECT_TRUE(leido.FINALIZADO);
  ASSERT_EQ(leido.Lineas.size(), 2u);
  // One of the two lines was saved with PEDIDO 1 and the other was left alone, so the summary is
  // 2, some ordered.
  EXPECT_EQ(leido.GetPedido(), 2);  // from the lines' PEDIDO columns
  EXPECT_FALSE(leido.GetNuevo());

  TPresupuesto clave;
  clave.Serie->SetSerie(1);
  clave.SetNumero(7);
  ASSERT_EQ(clave.LoadByKey(q), 1);
  EXPECT_EQ(clave.PosibleCliente->POSIBLECLIENTE_, 3);
  EXPECT_EQ(clave.GetEstadoPresupuesto(), 2);
  EXPECT_TRUE(clave.PosibleCliente->NOMBRE.empty());  // the code only
  EXPECT_TRUE(avisos.texts().empty());
}

TEST_F(PresupuestoTest, ARefusedUpdateStaysUnsavedAndWritesNothingOfItsOwn) {
  auto p = Nuevo({10});
  // Stored as 0 so that the 2 set later would be noticed if the refused update let it through.
  p->SetEstadoPresupuesto(0);
  ASSERT_EQ(Guardar(*p), 1);
  p->Cliente->SetCodigo(0);  // neither customer nor prospect
  p->SetEstadoPresupuesto(2);
  p->SetFechaEntrega(TDateTime::FromParts(2027, 3, 1));
  p->Lineas[0]->PEDIDO = 1;
  p->SetModificado(true);
  // Guardar commits even this refusal, so the old values read below show that Update left those
  // columns alone, not that a rollback undid them.
  EXPECT_EQ(Guardar(*p), 0);
  EXPECT_TRUE(p->GetModificado());
  EXPECT_EQ(avisos.texts(), std::vector<std::string>{"Update - Presupuesto: \n\n¡Indique un cliente/posible cliente!"});
  const std::string fila = "FROM SALIDAALMACEN WHERE TIPO_=8 AND SERIE_=1 AND NUMEROSALIDA_=7";
  EXPECT_EQ(Valor("SELECT CLIENTE_ " + fila).ToInt(), 1);
  EXPECT_EQ(Valor("SELECT PEDIDO " + fila).ToInt(), 0);
  EXPECT_EQ(Valor("SELECT ESTADOPRESUPUESTO " + fila).ToInt(), 0);
  EXPECT_TRUE(Valor("SELECT FECHAENTREGA " + fila).IsNull());
}

TEST_F(PresupuestoTest, AFailureWhileCopyingItsOwnColumnsIsReportedAndEndsTheCopy) {
  auto p = Nuevo({10});
  p->SetFechaEntrega(TDateTime::FromParts(2027, 1, 20));
  p->SetEstadoPresupuesto(2);
  ASSERT_EQ(Guardar(*p), 1);
  // The column goes after the quotation is stored, so saving works and only the copy from the
  // query into the object meets the gap.
  tdb.Exec("ALTER TABLE SALIDAALMACEN DROP FECHAVIGENCIA;");

  TPresupuesto leido;
  leido.Serie->SetSerie(1);
  leido.SetNumero(7);
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  // The failure stays inside the copy: Select still answers 1 and the lines are loaded, with one
  // notice as the only sign.
  EXPECT_EQ(leido.Select(q), 1);
  EXPECT_EQ(leido.GetFechaEntrega(), TDateTime::FromParts(2027, 1, 20));  // read before the failure
  EXPECT_EQ(leido.GetEstadoPresupuesto(), 0);                               // not read
  EXPECT_EQ(leido.Lineas.size(), 1u);
  ASSERT_EQ(avisos.texts().size(), 1u);
  // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
  // rest of the message free.
  EXPECT_EQ(avisos.texts()[0].rfind("SetDatos - Presupuesto de Venta: \n\n", 0), 0u) << avisos.texts()[0];
}

}  // namespace
