/*
 * These tests store and read customers, with their addresses, contacts, notes, loyalty card, bank
 * accounts, portfolio, sub-accounts and vehicles, and check both the record in memory and the rows
 * in the tables. A typical test prepares rows with SQL or fills a record, saves it with Guardar,
 * reads it into a record with Leer and compares single values with Valor. Those helpers open a
 * transaction of their own per call, so what they check has passed through a commit. Other tests
 * hold transactions open themselves, to show what happens to balances moved by several writers and
 * to writes that fail halfway. The last ones turn a prospect into a customer and follow the
 * sub-accounts and vehicles of a haulier.
 */
#include "customers/cliente.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>

#include "customers/municipio.h"
#include "customers/posible_cliente.h"
#include "customers/tipo_tarjeta_fidelizacion.h"
#include "customers/pais.h"
#include "customers/provincia.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "portfolio/banco.h"
#include "portfolio/cartera.h"
#include "portfolio/movimiento_cartera.h"
#include "portfolio/cuenta_bancaria.h"
#include "portfolio/forma_pago.h"
#include "numeracion.h"
#include "support/consultas.h"
#include "support/movimientos_a_la_vez.h"
#include "support/test_database.h"

using testing_support::TestDatabase;

namespace {

// A bar's books: Spain with Soria, and the customers each test stores.
class ClienteTest : public ::testing::Test {
 protected:
  // The rows go in from country to region to province because the later ones name the codes of the
  // earlier ones. The round trip test expects the names of the region and the country to come back
  // with the customer, so these rows are part of what it checks.
  void SetUp() override {
    tdb.Exec(
        "INSERT INTO PAIS (PAIS_, PAIS, ISO3166_2, ISO3166_3) VALUES (724, 'España', 'ES', 'ESP');"
        "INSERT INTO AUTONOMIA (AUTONOMIA_, AUTONOMIA, PAIS_) VALUES (7, 'Castilla y León', 724);"
        "INSERT INTO PROVINCIA (PAIS_, PROVINCIA_, PROVINCIA, AUTONOMIA_) VALUES (724, 42, 'Soria', 7);");
  }

  // Nuevo decides between Insert and Update, and either must report exactly one row. The function
  // returns void because a failed ASSERT returns from it: Commit is then not reached, but the
  // calling test goes on, so later checks may fail as a consequence.
  void Guardar(TCliente& c) {
    db::Transaction tr(tdb.database());
    db::Statement s(tr);
    if (c.Nuevo) ASSERT_EQ(c.Insert(s), 1);
    else ASSERT_EQ(c.Update(s), 1);
    tr.Commit();
  }
  // The code is set first because Select looks the customer up by the code the record holds. The
  // result is 1 when the row was found and 0 when it was not. The record is not cleared here, so a
  // test can see what a read leaves untouched.
  int Leer(TCliente& c, int codigo) {
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    c.SetCodigo(codigo);
    return c.Select(q);
  }
  // Returns the first column of the first row, so the SQL given must yield a row: the callers use
  // aggregates or rows they know to exist. The new transaction does not see work another one has
  // yet to commit.
  Variant Valor(const std::string& sql) {
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    q.SetSql(sql);
    q.Open();
    Variant v = q.Fields(0).Value();
    q.Close();
    return v;
  }

  // GoogleTest builds a new fixture for each test, so the database is not shared between them;
  // that is why several tests can insert the same customer code, 7 for instance.
  TestDatabase tdb;
};

// The town's code and name go together: a code above 0 gets a name, while 0 leaves the name empty
// and stands for an address without a town.
std::unique_ptr<TDireccionEnvio> Direccion(const std::string& calle, int municipio) {
  auto d = std::make_unique<TDireccionEnvio>();
  d->Direccion = calle;
  d->Provincia->SetCodigo(42);
  d->Provincia->SetNombre("Soria");
  d->Municipio->SetCodigo(municipio);
  d->Municipio->SetNombre(municipio > 0 ? "Almazán" : "");
  return d;
}

std::unique_ptr<TContactoCliente> Contacto(const std::string& nombre, int numero) {
  auto c = std::make_unique<TContactoCliente>();
  c->Nombre = nombre;
  c->NUMEROCONT_ = numero;
  c->Email = nombre + "@bar.es";
  return c;
}

// Goes through two full cycles with customer 10: first an insert read back into another record,
// then an update of lists whose stored numbers have gaps.
TEST_F(ClienteTest, RoundTripWithNotesAddressesAndContactsRenumbered) {
  TCliente c;
  c.Clear();
  c.SetCodigo(10);
  c.SetNombre("Bodegas Soto");
  c.SetNIF("B12345678");
  c.Provincia->SetCodigo(42);
  c.Provincia->SetNombre("Soria");
  c.CONRECARGO = true;
  c.Tarjeta->TFIDE_NUMERO_ = "T-1";
  c.Tarjeta->Tipo->FIDE_TT_TIPO_ = 2;
  c.Tarjeta->TFIDE_SALDO = 30;
  c.Observaciones.push_back(std::make_unique<TObservacionSeguimiento>());
  c.Observaciones.back()->FECHA = TDateTime::FromParts(2026, 5, 1);
  c.Observaciones.back()->OBSERVACIONES = "Pide factura";
  Guardar(c);
  // With Nuevo false after the insert, another Guardar of this same record would take the Update
  // branch.
  EXPECT_FALSE(c.Nuevo || c.Cargado || c.Modificado);
  EXPECT_FALSE(c.FECHAALTA.IsZero());  // stamped when stored

  TCliente leido;
  ASSERT_EQ(Leer(leido, 10), 1);
  EXPECT_EQ(leido.NOMBRE, "Bodegas Soto");
  EXPECT_EQ(leido.ProvinciaTexto, "Soria");
  // Neither the region nor the country was set on the record that was saved, so these names can
  // come only from the tables the select joins.
  EXPECT_EQ(leido.Provincia->AUTONOMIA, "Castilla y León");
  EXPECT_EQ(leido.Pais->PAIS, "España");
  EXPECT_EQ(leido.INTST_TIPO, "E");
  EXPECT_EQ(leido.Tarjeta->TFIDE_SALDO, 30);
  // The card and the notes point back to the customer that holds them, which must be the record
  // just read and not the one that was stored.
  EXPECT_EQ(leido.Tarjeta->Cliente, &leido);
  ASSERT_EQ(leido.Observaciones.size(), 1u);
  EXPECT_EQ(leido.Observaciones[0]->OBSERVACIONES, "Pide factura");
  EXPECT_EQ(leido.Observaciones[0]->Cliente, &leido);

  // Rows numbered with gaps come back in order and are stored again numbered from 1.
  tdb.Exec(
      "INSERT INTO DIRECCIONENVIO (CLIENTE_, NUMERO, ENVIO_DIRECCION) VALUES (10, 2, 'Mayor 1');"
      "INSERT INTO DIRECCIONENVIO (CLIENTE_, NUMERO, ENVIO_DIRECCION) VALUES (10, 5, 'Real 2');"
      "INSERT INTO DIRECCIONENVIO (CLIENTE_, NUMERO, ENVIO_DIRECCION) VALUES (10, 9, 'Ancha 3');"
      "INSERT INTO CONTACTOCLI (CLIENTE_, NUMEROCONT_, CONTACTO_NOMBRE) VALUES (10, 4, 'Ana');"
      "INSERT INTO CONTACTOCLI (CLIENTE_, NUMEROCONT_, CONTACTO_NOMBRE) VALUES (10, 7, 'Luis');");
  ASSERT_EQ(Leer(leido, 10), 1);
  ASSERT_EQ(leido.DireccionesEnvio.size(), 3u);
  EXPECT_EQ(leido.DireccionesEnvio[1]->Direccion, "Real 2");
  ASSERT_EQ(leido.Contactos.size(), 2u);
  // Reading keeps the stored number, 7 here; the renumbering belongs to the save.
  EXPECT_EQ(leido.Contactos[1]->NUMEROCONT_, 7);
  // The new address goes after 2, 5 and 9, which become 1, 2 and 3, and so it gets 4. Among the
  // contacts, Ana (4) is removed, Luis goes from 7 to 1, and Eva's 99 becomes 2.
  leido.DireccionesEnvio.push_back(Direccion("Nueva 4", 12));
  leido.Contactos.erase(leido.Contactos.begin());
  leido.Contactos.push_back(Contacto("Eva", 99));
  // An emptied list must delete the stored rows, not leave them alone; the count of notes further
  // down depends on it.
  leido.Observaciones.clear();
  Guardar(leido);

  // The inner select sorts the rows before LIST joins them, because LIST has no order of its own
  // and the comparison needs a fixed text.
  EXPECT_EQ(Valor("SELECT LIST(NUMERO || ':' || ENVIO_DIRECCION, ',') FROM "
                  "(SELECT NUMERO, ENVIO_DIRECCION FROM DIRECCIONENVIO WHERE CLIENTE_=10 ORDER BY NUMERO)")
                .ToString(),
            "1:Mayor 1,2:Real 2,3:Ancha 3,4:Nueva 4");
  EXPECT_EQ(Valor("SELECT LIST(NUMEROCONT_ || ':' || CONTACTO_NOMBRE, ',') FROM "
                  "(SELECT NUMEROCONT_, CONTACTO_NOMBRE FROM CONTACTOCLI WHERE CLIENTE_=10 ORDER BY 1)")
                .ToString(),
            "1:Luis,2:Eva");
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM OBSERVACIONES WHERE CLIENTE_=10").ToInt64(), 0);
  EXPECT_EQ(Valor("SELECT MUNICIPIO FROM DIRECCIONENVIO WHERE CLIENTE_=10 AND NUMERO=4").ToString(),
            "Almazán");
  // The first address was inserted without a town and has since been read and written again; it
  // must still have none, rather than take a value from the rewrite.
  EXPECT_TRUE(Valor("SELECT MUNICIPIO FROM DIRECCIONENVIO WHERE CLIENTE_=10 AND NUMERO=1").IsEmpty());

  TCliente otra;
  ASSERT_EQ(Leer(otra, 10), 1);
  EXPECT_EQ(otra.Contactos[1]->Email, "Eva@bar.es");
  EXPECT_EQ(otra.DireccionesEnvio[3]->Provincia->PROVINCIA, "Soria");
}

// What the row stores for the values that have a NULL rule of their own.
TEST_F(ClienteTest, StoredNullRules) {
  // A case changes one thing on a cleared record, saves it and reads one SQL expression. Joining
  // with || gives NULL as soon as one part is NULL, so "0/5" proves that both columns hold a
  // value. COALESCE over three columns is NULL only when the three are, which is how the card
  // without a number is checked at once.
  struct Caso {
    const char* regla;
    std::function<void(TCliente&)> preparar;
    const char* consulta;
    const char* esperado;  // nullptr: NULL
  } casos[] = {
      {"a payment method -1 is NULL when inserted", [](TCliente& c) { c.FormaPago->FORMAPAGO_ = -1; }, "FORMAPAGO_", nullptr},
      {"a seller \"0\" is no seller", [](TCliente& c) { c.VENDEDOR_CLI = "0"; }, "VENDEDOR_CLI", nullptr},
      {"entity 0 with branch 5 keeps both", [](TCliente& c) { c.Banco->SUCURSAL = 5; }, "ENTIDAD || '/' || SUCURSAL", "0/5"},
      {"entity and branch 0 are no bank", [](TCliente&) {}, "ENTIDAD", nullptr},
      {"collection entity 0 alone is NULL", [](TCliente& c) { c.BancoCobro->SUCURSAL = 5; }, "COALESCE(ENTIDAD_COBRO, -1) || '/' || SUCURSAL_COBRO", "-1/5"},
      {"the own account's number is its row's CUENTA_", [](TCliente& c) { c.CuentaBancaria->CUENTA_ = 12345678; }, "CUENTA_", "12345678"},
      {"a card without number stores nothing of it",
       [](TCliente& c) { c.Tarjeta->TFIDE_SALDO = 40; c.Tarjeta->Tipo->FIDE_TT_TIPO_ = 3; }, "COALESCE(TFIDE_SALDO, TFIDE_TIPO_, TFIDE_ACTIVA)", nullptr},
      {"a card never consolidated stores no consolidation date", [](TCliente& c) { c.Tarjeta->TFIDE_NUMERO_ = "T-9"; },
       "TFIDE_FECHA_CONSOL", nullptr},
      {"consent not signed is NULL", [](TCliente&) {}, "LOPD_FIRMADO", nullptr},
      {"consent signed is 1", [](TCliente& c) { c.LOPD_FIRMADO = true; }, "LOPD_FIRMADO", "1"},
      {"a consent date inside day 0 is NULL", [](TCliente& c) { c.LOPD_FECFIRMA = TDateTime(0.5); }, "LOPD_FECFIRMA", nullptr},
      {"the Intrastat flow is always E", [](TCliente& c) { c.INTST_TIPO = "S"; }, "INTST_TIPO", "E"},
  };
  // The code is raised before use, so the twelve cases take customers 101 to 112 and do not
  // collide in the shared table.
  int codigo = 100;
  for (const Caso& caso : casos) {
    TCliente c;
    c.Clear();
    c.SetCodigo(++codigo);
    caso.preparar(c);
    Guardar(c);
    // The expression goes into the select list as it stands, so a case can ask for a column or for
    // a calculation over several.
    const Variant v =
        Valor(std::string("SELECT ") + caso.consulta + " FROM CLIENTE WHERE CLIENTE_=" + std::to_string(codigo));
    if (caso.esperado) EXPECT_EQ(v.ToString(), caso.esperado) << caso.regla;
    else EXPECT_TRUE(v.IsEmpty()) << caso.regla << ": " << v.ToString();
  }
}

// The counterpart of the insert rule: the same payment method -1 that an insert stores as NULL is
// written as -1 by an update. The update also empties the two hotel columns although the row had
// values in them; COALESCE is empty only if both are.
TEST_F(ClienteTest, UpdateWritesMinusOnePaymentMethodAndEmptiesHotelColumns) {
  tdb.Exec("INSERT INTO CLIENTE (CLIENTE_, NOMBRE, NOMBREPILA, PASSWEB) VALUES (3, 'Huesped', 'Ana', 'x');");
  TCliente c;
  ASSERT_EQ(Leer(c, 3), 1);
  c.FormaPago->FORMAPAGO_ = -1;
  Guardar(c);
  EXPECT_EQ(Valor("SELECT FORMAPAGO_ FROM CLIENTE WHERE CLIENTE_=3").ToInt64(), -1);
  EXPECT_TRUE(Valor("SELECT COALESCE(NOMBREPILA, PASSWEB) FROM CLIENTE WHERE CLIENTE_=3").IsEmpty());
}

// The customer's select brings its payment method, its own account and that account's bank
// from their tables; an update writes back the IBAN and the BIC it changed.
TEST_F(ClienteTest, PaymentMethodAccountAndBankComeWithTheCustomer) {
  // The collection bank 2100/19 and account 654321 have no rows in their own tables. Their keys
  // must still reach the record, since they are columns of the customer's row.
  tdb.Exec(
      "INSERT INTO FORMAPAGO (FORMAPAGO_, DESCRIPCION, TIPOPAGO) VALUES (4, 'Recibo a 30 días', 'RE');"
      "INSERT INTO BANCO (ENTIDAD, SUCURSAL, NOMBREENTIDAD, BIC) VALUES (2100, 18, 'Caja Soria', 'CAIXESBBXXX');"
      "INSERT INTO CUENTABANCARIA (ENTIDAD, SUCURSAL, CUENTA_, DC, IBAN) VALUES (2100, 18, 123456, 44, "
      "'ES4421000018440000123456');"
      "INSERT INTO CLIENTE (CLIENTE_, NOMBRE, FORMAPAGO_, ENTIDAD, SUCURSAL, CUENTA_, ENTIDAD_COBRO, "
      "SUCURSAL_COBRO, CUENTA_COBRO) VALUES (12, 'Bodega', 4, 2100, 18, 123456, 2100, 19, 654321);");
  TCliente c;
  ASSERT_EQ(Leer(c, 12), 1);
  EXPECT_EQ(c.FormaPago->FORMAPAGO_, 4);
  EXPECT_EQ(c.FormaPago->DESCRIPCION, "Recibo a 30 días");
  EXPECT_EQ(c.FormaPago->TIPOPAGO, "RE");
  EXPECT_EQ(c.CuentaBancaria->CUENTA_, 123456);
  EXPECT_EQ(c.CuentaBancaria->IBAN, "ES4421000018440000123456");
  // The account does not own a second bank: it points to the customer's, so a change made through
  // c.Banco is also the one the account sees.
  EXPECT_EQ(c.CuentaBancaria->Banco, c.Banco.get());
  EXPECT_EQ(c.Banco->ENTIDAD, 2100);
  EXPECT_EQ(c.Banco->SUCURSAL, 18);
  EXPECT_EQ(c.Banco->NOMBREENTIDAD, "Caja Soria");
  EXPECT_EQ(c.Banco->BIC, "CAIXESBBXXX");
  EXPECT_EQ(c.BancoCobro->SUCURSAL, 19);
  EXPECT_EQ(c.CuentaCobro->CUENTA_, 654321);

  // Unchanged account and bank are not rewritten; changed ones are.
  tdb.Exec("UPDATE CUENTABANCARIA SET IBAN = 'otro' WHERE CUENTA_ = 123456;");
  // The record still holds the IBAN it read, while the row now says "otro". If the save wrote an
  // unmarked account, it would put the old IBAN back and the next check would fail.
  Guardar(c);
  EXPECT_EQ(Valor("SELECT IBAN FROM CUENTABANCARIA WHERE CUENTA_ = 123456").ToString(), "otro");
  c.CuentaBancaria->IBAN = "ES9921000018990000123456";
  c.CuentaBancaria->DC = 99;
  // The mark is what makes the save write the account. It is set by hand here because the IBAN and
  // the DC are assigned directly to the fields.
  c.CuentaBancaria->SetModificado(true);
  c.Banco->BIC = "CAIXESBB018";
  c.Banco->SetModificado(true);
  Guardar(c);
  EXPECT_EQ(Valor("SELECT IBAN || '/' || DC FROM CUENTABANCARIA WHERE CUENTA_ = 123456").ToString(),
            "ES9921000018990000123456/99");
  EXPECT_EQ(Valor("SELECT BIC FROM BANCO WHERE ENTIDAD = 2100 AND SUCURSAL = 18").ToString(), "CAIXESBB018");
  // Rewriting the account and the bank must leave the keys that tie the customer to them as they
  // were.
  EXPECT_EQ(Valor("SELECT FORMAPAGO_ || '/' || ENTIDAD || '/' || SUCURSAL || '/' || CUENTA_ FROM CLIENTE "
                  "WHERE CLIENTE_ = 12")
                .ToString(),
            "4/2100/18/123456");
}

// Loads from an open query instead of through Select, first with two columns and then with the
// whole row, to separate what a missing column does from what an odd stored value does.
TEST_F(ClienteTest, LoadingAJoinedRowReadsOnlyItsColumns) {
  tdb.Exec(
      "INSERT INTO CLIENTE (CLIENTE_, NOMBRE, CONRECARGO, EXENTOIVA, ACTIVO, TIPOOPER, CONTROL_RIESGO, "
      "CONTROL_RIESGO_EN, INTST_TIPO) VALUES (4, 'Casa Pepe', 's', '1', '', '  02 ', NULL, 'A', 'X');");
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  q.SetSql("SELECT CLIENTE_, NOMBRE FROM CLIENTE");
  q.Open();
  TCliente parcial;
  // The tax number is not among the columns of the query, so the text set here must survive the
  // load. The same holds for any caller that joins just a few customer columns to another table.
  parcial.SetNIF("sin tocar");
  parcial.LoadFromDataSet(q);
  EXPECT_EQ(parcial.NOMBRE, "Casa Pepe");
  EXPECT_EQ(parcial.NIF, "sin tocar");
  EXPECT_EQ(parcial.INTST_TIPO, "E");
  EXPECT_TRUE(parcial.Cargado);
  // The query is closed before it is given its second text, as the same object is used for both.
  q.Close();

  // The row holds values outside the usual ones to show how they are read: " 02 " loses its
  // blanks, a NULL in CONTROL_RIESGO is read as "N", the "A" in CONTROL_RIESGO_EN as "F", and the
  // Intrastat flow "X" as "E". An empty ACTIVO stays empty.
  q.SetSql("SELECT * FROM CLIENTE");
  q.Open();
  TCliente c;
  c.LoadFromDataSet(q);
  EXPECT_FALSE(c.CONRECARGO);  // only "S" is true
  EXPECT_FALSE(c.EXENTOIVA);
  EXPECT_EQ(c.ACTIVO, "");
  EXPECT_EQ(c.TIPOOPER, "02");
  EXPECT_EQ(c.CONTROL_RIESGO, "N");
  EXPECT_EQ(c.CONTROL_RIESGO_EN, "F");
  EXPECT_EQ(c.INTST_TIPO, "E");
}

// A caller must look at the 0 returned: apart from the code that Leer sets, the record keeps its
// earlier name and addresses and could be mistaken for a customer that was read.
TEST_F(ClienteTest, SelectOfAMissingCodeChangesNothing) {
  TCliente c;
  c.SetNombre("en memoria");
  c.DireccionesEnvio.push_back(Direccion("Mayor 1", 0));
  EXPECT_EQ(Leer(c, 404), 0);
  EXPECT_EQ(c.NOMBRE, "en memoria");
  EXPECT_EQ(c.DireccionesEnvio.size(), 1u);
}

TEST_F(ClienteTest, AFailedInsertIsReportedAndLeavesNothing) {
  TCliente c;
  c.Clear();
  c.SetCodigo(5);
  Guardar(c);
  TCliente otro;
  otro.Clear();
  // The code is already taken by the customer just stored, so the insert breaks the key. The note
  // is there to show whether anything beside the customer's row is left behind.
  otro.SetCodigo(5);
  otro.Observaciones.push_back(std::make_unique<TObservacionSeguimiento>());
  db::Transaction tr(tdb.database());
  db::Statement s(tr);
  EXPECT_THROW(otro.Insert(s), db::Error);
  // Committing after the error is the point of the test: anything the failed insert had left
  // pending would be stored now. The first customer had no notes, so a row in that table could
  // only be this one's.
  tr.Commit();
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM OBSERVACIONES").ToInt64(), 0);
}

TEST_F(ClienteTest, AFailedRewriteLeavesTheStoredSatellitesAsTheyWere) {
  tdb.Exec(
      "INSERT INTO CLIENTE (CLIENTE_, NOMBRE) VALUES (6, 'Antes');"
      "INSERT INTO DIRECCIONENVIO (CLIENTE_, NUMERO, ENVIO_DIRECCION) VALUES (6, 1, 'Mayor 1');");
  TCliente c;
  ASSERT_EQ(Leer(c, 6), 1);
  c.SetNombre("Después");
  c.DireccionesEnvio[0]->Direccion = "Mayor 1";
  // The name is too long for its column, which makes the update fail while the record also carries
  // a new customer name and an emptied address list.
  c.Contactos.push_back(Contacto(std::string(300, 'x'), 1));  // longer than the column
  {
    db::Transaction tr(tdb.database());
    db::Statement s(tr);
    c.DireccionesEnvio.clear();
    // Update has to undo its own partial work before it throws, since the caller may still commit
    // the transaction. The old name and the one address still stored show that it did.
    EXPECT_THROW(c.Update(s), db::Error);
    tr.Commit();
  }
  EXPECT_EQ(Valor("SELECT NOMBRE FROM CLIENTE WHERE CLIENTE_=6").ToString(), "Antes");
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM DIRECCIONENVIO WHERE CLIENTE_=6").ToInt64(), 1);
}

// Two tills leave amounts on account for the same customer, each from the customer it loaded
// before the other wrote: both amounts count, and each record ends holding what is stored.
TEST_F(ClienteTest, BalanceMovesFromTwoAttachmentsBothCount) {
  tdb.Exec("INSERT INTO CLIENTE (CLIENTE_, NOMBRE, SALDO, DEBE, HABER) VALUES (7, 'Soto', 50, 80, 30);");
  auto otra = tdb.AttachAgain();
  db::Transaction tr1(tdb.database()), tr2(*otra);
  db::Query q1(tr1), q2(tr2);
  db::Statement s1(tr1), s2(tr2);
  TCliente a, b;
  a.SetCodigo(7);
  b.SetCodigo(7);
  // Both records are read before either writes, so a and b each hold a debit of 80 and a balance
  // of 50.
  ASSERT_EQ(a.Select(q1), 1);
  ASSERT_EQ(b.Select(q2), 1);

  // The first movement takes the debit from 80 to 90 and the balance from 50 to 60. It is
  // committed before the second one starts, because two open transactions cannot both change the
  // same row.
  EXPECT_EQ(a.UpdateDebeHaber(s1, 10, 0), 1);
  tr1.Commit();
  EXPECT_EQ(b.UpdateDebeHaber(s2, 25, 0), 1);
  // The sum starts from the stored 90, not from the 80 this record read: 90 + 25 = 115, and the
  // balance is 60 + 25 = 85. Adding to the figure in memory would give 105 and lose the first
  // till's amount.
  EXPECT_DOUBLE_EQ(b.DEBE, 115);
  EXPECT_DOUBLE_EQ(b.SALDO, 85);
  tr2.Commit();

  EXPECT_EQ(Valor("SELECT DEBE || '/' || HABER || '/' || SALDO FROM CLIENTE WHERE CLIENTE_=7").ToString(),
            "115.0000000000000/30.00000000000000/85.00000000000000");

  // A collection takes the ticket's amount off the balance alone, from a record read before the
  // other till's; a full save of a record read before that keeps it.
  TCliente viejo;
  ASSERT_EQ(Leer(viejo, 7), 1);
  {
    db::Transaction tr(tdb.database());
    db::Statement s(tr);
    a.RestarSaldo(20);
    // Taking an amount off works on the record's own figure, 60 - 20 = 40. Storing it applies the
    // same 20 to the row's 85, and the record then takes the resulting 65.
    EXPECT_DOUBLE_EQ(a.SALDO, 40);
    EXPECT_EQ(a.UpdateSaldo(s), 1);
    EXPECT_DOUBLE_EQ(a.SALDO, 65);
    EXPECT_EQ(a.UpdateSaldo(s), 0) << "what was taken off is stored once";
    tr.Commit();
  }
  // This record was read when the balance was 85 and has not changed it. The save writes the new
  // name but must not put 85 back over the 65 that the collection left.
  viejo.SetNombre("Bodegas Soto");
  Guardar(viejo);
  EXPECT_DOUBLE_EQ(Valor("SELECT SALDO FROM CLIENTE WHERE CLIENTE_=7").ToDouble(), 65);
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  // LoadSaldo returns the stored balance and also refreshes the debit in the record.
  EXPECT_DOUBLE_EQ(viejo.LoadSaldo(q), 65);
  EXPECT_DOUBLE_EQ(viejo.DEBE, 115);
}

// Several tills move one customer's balances at once, each through a record it loaded: every
// movement changes the customer's row and counts once.
TEST_F(ClienteTest, BalanceMovesFromSeveralTillsAtOnceAllCount) {
  tdb.Exec("INSERT INTO CLIENTE (CLIENTE_, NOMBRE, SALDO, DEBE, HABER) VALUES (7, 'Soto', 50, 80, 30);");
  // The counters are atomic because the function below runs on several connections at once. They
  // tell the expected sums, since a movement that was refused must not be counted.
  std::atomic<int> ventas{0}, pagos{0};
  const auto r = testing_support::MoverALaVez(tdb, 100, [&](int, db::Database& conexion, int n) {
    db::Transaction tr(conexion);
    db::Query q(tr);
    db::Statement s(tr);
    TCliente c;
    c.SetCodigo(7);
    // An exception is used instead of ASSERT because the lambda returns a value, and ASSERT works
    // only in functions that return void.
    if (c.Select(q) != 1) throw std::runtime_error("customer 7 not read");
    // A sale leaves 2 on account, or a payment of 1 is booked against the account.
    const bool venta = n % 2 == 0;
    const bool conFila = c.UpdateDebeHaber(s, venta ? 2 : 0, venta ? 0 : 1) == 1;
    tr.Commit();
    // Counted after the commit, so a movement that throws earlier adds nothing to the expected
    // figures.
    ++(venta ? ventas : pagos);
    // False tells the helper that the update found no row to change, which is checked separately
    // from the movements that failed with an error.
    return conFila;
  });
  EXPECT_EQ(r.sinFila, 0);
  // A till starved of its lock wait on an overloaded machine is refused and stores nothing.
  EXPECT_LE(r.fallos, 8) << r.primerFallo;
  // The expected text is built from the movements that were committed: three sales and two
  // payments, for example, would give 80 + 6 = 86, 30 + 2 = 32 and 50 + 6 - 2 = 54. The casts drop
  // the decimals so that the texts can be compared.
  EXPECT_EQ(Valor("SELECT CAST(DEBE AS INTEGER) || '/' || CAST(HABER AS INTEGER) || '/' || CAST(SALDO AS INTEGER) "
                  "FROM CLIENTE WHERE CLIENTE_=7")
                .ToString(),
            std::to_string(80 + 2 * ventas) + "/" + std::to_string(30 + pagos) + "/" + std::to_string(50 + 2 * ventas - pagos));
}

// Follows one row within a single transaction, so that each figure can be traced: it starts with
// debit 10, credit 5 and balance 5.
TEST_F(ClienteTest, BalanceMovesAreRelativeAndTheRecordTakesWhatIsStored) {
  tdb.Exec("INSERT INTO CLIENTE (CLIENTE_, SALDO, DEBE, HABER) VALUES (8, 5, 10, 5);");
  TCliente c;
  ASSERT_EQ(Leer(c, 8), 1);
  db::Transaction tr(tdb.database());
  db::Statement s(tr);
  // Another program moves the row after the record read it.
  testing_support::Ejecutar(tr, "UPDATE CLIENTE SET DEBE = DEBE + 100, SALDO = SALDO + 100 WHERE CLIENTE_ = 8");
  c.SetSaldo(12);  // in memory only: no movement stores it
  // The row holds debit 110 and balance 105 by now. The movement gives 110 + 40 = 150, 5 + 28 = 33
  // and 105 + 12 = 117. The 12 in that last sum is 40 - 28, not the balance set in memory just
  // before.
  EXPECT_EQ(c.UpdateDebeHaber(s, 40, 28), 1);
  EXPECT_DOUBLE_EQ(c.DEBE, 150);
  EXPECT_DOUBLE_EQ(c.HABER, 33);
  EXPECT_DOUBLE_EQ(c.SALDO, 117);
  // A collection's amount taken off before a movement of the debit is stored after it, once.
  c.RestarSaldo(7);
  EXPECT_EQ(c.UpdateDebeHaber(s, -40, -28), 1);
  // The stored balance is back to 117 - 12 = 105, while the record shows 98 because the 7 taken
  // off is still waiting. UpdateSaldo then stores it.
  EXPECT_DOUBLE_EQ(c.SALDO, 98);
  EXPECT_EQ(c.UpdateSaldo(s), 1);
  db::Query q(tr);
  // A value that is clearly not the stored one, so the 98 that follows must come from the row.
  c.SetSaldo(-1);
  EXPECT_DOUBLE_EQ(c.LoadSaldo(q), 98);
  EXPECT_DOUBLE_EQ(c.DEBE, 110);
  EXPECT_DOUBLE_EQ(c.HABER, 5);
  // No row has this code. The movements report 0 instead of throwing, and the record goes on with
  // its own figures: 3 - 1 = 2, which LoadSaldo returns for want of a stored balance, and then 2 +
  // 2 = 4.
  TCliente nadie;
  nadie.SetCodigo(999);
  nadie.SetSaldo(3);
  EXPECT_EQ(nadie.UpdateSaldo(s), 0);
  EXPECT_EQ(nadie.RestarSaldo(1).UpdateSaldo(s), 0);
  EXPECT_EQ(nadie.UpdateDebeHaber(s, 1, 1), 0);
  EXPECT_DOUBLE_EQ(nadie.LoadSaldo(q), 2);
  EXPECT_DOUBLE_EQ(nadie.RestarSaldo(-2).SALDO, 4);
}

// A customer whose balance columns hold NULL (a row written by another program, say): every
// movement starts from 0 instead of leaving the row NULL and losing the movement.
TEST_F(ClienteTest, ABalanceStoredAsNullMovesFromZero) {
  // The mover functions return nothing, so a case is judged by the row alone. A dash in the
  // expected text stands for a column that is still NULL: moving the balance by itself must not
  // fill in the debit and the credit.
  struct Caso {
    const char* regla;
    std::function<void(TCliente&, db::Statement&)> mover;
    const char* esperado;  // DEBE/HABER/SALDO
  } casos[] = {
      {"debit and credit", [](TCliente& c, db::Statement& s) { c.UpdateDebeHaber(s, 40, 15); }, "40/15/25"},
      {"the balance", [](TCliente& c, db::Statement& s) { c.RestarSaldo(-25).UpdateSaldo(s); }, "-/-/25"},
      {"a full save",
       [](TCliente& c, db::Statement& s) {
         // The three figures are set outright, and the balance agrees with the other two: 7 - 2 =
         // 5.
         c.SetDebe(7);
         c.HABER = 2;
         c.SetSaldo(5);
         c.Update(s);
       },
       "7/2/5"},
  };
  int codigo = 20;
  for (const Caso& caso : casos) {
    ++codigo;
    tdb.Exec("INSERT INTO CLIENTE (CLIENTE_, NOMBRE, SALDO, DEBE, HABER) VALUES (" + std::to_string(codigo) +
             ", 'Nulo', NULL, NULL, NULL);");
    TCliente c;
    ASSERT_EQ(Leer(c, codigo), 1);
    {
      db::Transaction tr(tdb.database());
      db::Statement s(tr);
      caso.mover(c, s);
      tr.Commit();
    }
    // COALESCE is applied to each column by itself, because a single NULL would make the whole
    // joined text NULL. The inner cast drops the decimals and the outer one makes text, so that
    // the dash fits the same type.
    EXPECT_EQ(Valor("SELECT COALESCE(CAST(CAST(DEBE AS INTEGER) AS VARCHAR(9)), '-') || '/' || "
                    "COALESCE(CAST(CAST(HABER AS INTEGER) AS VARCHAR(9)), '-') || '/' || "
                    "COALESCE(CAST(CAST(SALDO AS INTEGER) AS VARCHAR(9)), '-') FROM CLIENTE WHERE CLIENTE_=" +
                    std::to_string(codigo))
                  .ToString(),
              caso.esperado)
        << caso.regla;
  }
}

// A record cleared and reused for another customer moves that customer by the amounts given,
// not by the figures of the customer it held before.
TEST_F(ClienteTest, AClearedRecordForgetsTheBalanceItRead) {
  tdb.Exec(
      "INSERT INTO CLIENTE (CLIENTE_, NOMBRE, SALDO, DEBE, HABER) VALUES (31, 'Primero', 50, 80, 30);"
      "INSERT INTO CLIENTE (CLIENTE_, NOMBRE, SALDO, DEBE, HABER) VALUES (32, 'Segundo', 0, 0, 0);");
  TCliente c;
  ASSERT_EQ(Leer(c, 31), 1);
  // This amount is left waiting on purpose. If Clear did not drop it, the second customer would
  // end with 10 - 4 - 9 = -3 instead of 6.
  c.RestarSaldo(9);
  c.Clear();
  c.SetCodigo(32);
  {
    db::Transaction tr(tdb.database());
    db::Statement s(tr);
    c.UpdateDebeHaber(s, 10, 4);
    EXPECT_EQ(c.UpdateSaldo(s), 0) << "the first customer's collection is not the second's";
    tr.Commit();
  }
  EXPECT_EQ(Valor("SELECT CAST(DEBE AS INTEGER) || '/' || CAST(HABER AS INTEGER) || '/' || CAST(SALDO AS INTEGER) "
                  "FROM CLIENTE WHERE CLIENTE_=32")
                .ToString(),
            "10/4/6");
}

// A due date is made of rows in three tables, and VENCIMIENTOCOBRO is the one that says whose it
// is. The second belongs to customer 32 and must not be loaded for 31.
TEST_F(ClienteTest, ACustomerOwnsAPortfolioOfItsOwnDueDates) {
  tdb.Exec(
      "INSERT INTO CLIENTE (CLIENTE_, NOMBRE) VALUES (31, 'Primero');"
      "INSERT INTO VENCIMIENTO (VENCIMIENTO_, TIPO, IMPORTE) VALUES (1, 'C', 10);"
      "INSERT INTO VENCIMIENTOCOBRO (VENCIMIENTO_, CLIENTE_, NUMERO, COBRADO) VALUES (1, 31, 1, 'N');"
      "INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, DEBE) VALUES (1, 1, 'C', 10);"
      "INSERT INTO VENCIMIENTO (VENCIMIENTO_, TIPO, IMPORTE) VALUES (2, 'C', 20);"
      "INSERT INTO VENCIMIENTOCOBRO (VENCIMIENTO_, CLIENTE_, NUMERO, COBRADO) VALUES (2, 32, 1, 'N');"
      "INSERT INTO MOVIMIENTOCARTERA (VENCIMIENTO_, NUMERO, TIPO_, DEBE) VALUES (2, 1, 'C', 20);");
  TCliente c, copia;
  // The portfolio exists as soon as the customer is constructed, before anything has been read,
  // and already points to its owner.
  ASSERT_NE(c.Cartera, nullptr);
  EXPECT_EQ(c.Cartera->Cliente, &c);
  ASSERT_EQ(Leer(c, 31), 1);
  {
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    EXPECT_EQ(c.Cartera->LoadVencimientos(q, false), 1);
  }
  ASSERT_EQ(c.Cartera->Movimientos.size(), 1u);
  EXPECT_EQ(c.Cartera->Movimientos[0]->DEBE, 10);
  // Assign does not take the portfolio's movements along. The copy's portfolio must point to the
  // copy, so that a later load through it asks for the right customer.
  copia.Assign(c);
  EXPECT_EQ(copia.Cartera->Cliente, &copia) << "a copy keeps a portfolio of its own";
  EXPECT_TRUE(copia.Cartera->Movimientos.empty());
  // Clear empties the portfolio but keeps the object, so c.Cartera can still be used afterwards.
  c.Clear();
  EXPECT_TRUE(c.Cartera->Movimientos.empty());
}

// The proposal is the lowest free code of the range, so {1, 3} gives 2 and {2, 3} gives 1. Codes
// outside the range do not count: with 5 and 6 stored, 1..4 gives 1. When the range is full, the
// result is its last code, as with 1 to 10 in 1..10, which gives 10.
TEST(Cliente, NextCodeInRange) {
  struct Caso {
    std::vector<int> codigos;
    int primero, ultimo, esperado;
  } casos[] = {
      {{}, 1, 999999, 1},     {{1, 2, 3}, 1, 999999, 4},
      {{2, 3}, 1, 999999, 1}, {{1, 3}, 1, 999999, 2},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9}, 1, 10, 10},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1, 10, 10},
      {{5, 6}, 1, 4, 1},      {{5, 6}, 5, 6, 6},
      {{5, 6}, 5, 7, 7},      {{1, 2}, 3, 3, 3},
  };
  for (const Caso& caso : casos) {
    TCliente c;
    EXPECT_EQ(testing_support::CodigoPropuesto("CLIENTE", "CLIENTE_", caso.codigos,
                                               [&](db::Query& q) {
                                                 return c.GetNextCodigoEnRango(q, caso.primero, caso.ultimo);
                                               }),
              caso.esperado)
        << caso.codigos.size() << " codes in " << caso.primero << ".." << caso.ultimo;
  }
}

TEST_F(ClienteTest, CopyOwnsItsAddressesAndLeavesContactsAndNotes) {
  TCliente origen;
  origen.Clear();
  origen.SetCodigo(9);
  origen.Provincia->SetNombre("Soria");
  origen.Municipio->SetCodigo(3);
  origen.DireccionesEnvio.push_back(Direccion("Mayor 1", 12));
  origen.Contactos.push_back(Contacto("Ana", 1));
  origen.Observaciones.push_back(std::make_unique<TObservacionSeguimiento>());
  origen.FormaPago->FORMAPAGO_ = 4;
  origen.CuentaBancaria->CUENTA_ = 123456;
  origen.Banco->SetClave(2100, 18);
  origen.CuentaCobro->CUENTA_ = 654321;
  origen.BancoCobro->SetClave(2100, 19);
  origen.ULT_FELICITACION = TDateTime::FromParts(2026, 3, 1);
  origen.ES_AGENCIA = true;
  auto copia = std::make_unique<TCliente>();
  // The copy has a contact before the assignment, so the test can tell contacts left alone from
  // contacts cleared or replaced.
  copia->Contactos.push_back(Contacto("Luis", 1));
  copia->Assign(origen);
  EXPECT_EQ(copia->FormaPago->FORMAPAGO_, 4);
  EXPECT_EQ(copia->CuentaBancaria->CUENTA_, 123456);
  EXPECT_EQ(copia->CuentaCobro->CUENTA_, 654321);
  // The banks of the two accounts, the last greeting and the agency mark are the copy's own.
  EXPECT_EQ(copia->Banco->ENTIDAD, 0);
  EXPECT_EQ(copia->BancoCobro->SUCURSAL, 0);
  // The copied account must be tied to the copy's own bank. A pointer to the original's bank would
  // be left dangling if the original were destroyed first.
  EXPECT_EQ(copia->CuentaBancaria->Banco, copia->Banco.get());
  EXPECT_TRUE(copia->ULT_FELICITACION.IsZero());
  EXPECT_FALSE(copia->ES_AGENCIA);
  EXPECT_EQ(copia->CLIENTE_, 9);
  EXPECT_EQ(copia->Provincia->PROVINCIA, "Soria");
  EXPECT_EQ(copia->Municipio->MUNICIPIO_, 3);
  ASSERT_EQ(copia->DireccionesEnvio.size(), 1u);
  // The address is a new object whose owner is the copy; sharing it or keeping the old owner would
  // tie the lifetimes of both customers together.
  EXPECT_EQ(copia->DireccionesEnvio[0]->Cliente, copia.get());
  EXPECT_NE(copia->DireccionesEnvio[0].get(), origen.DireccionesEnvio[0].get());
  EXPECT_EQ(copia->Contactos[0]->Nombre, "Luis");
  EXPECT_TRUE(copia->Observaciones.empty());
  // Destroying the copy first shows that the original's address was not freed with it.
  copia.reset();
  EXPECT_EQ(origen.DireccionesEnvio[0]->Direccion, "Mayor 1");
}

// A plain TEST, without the fixture's rows for Spain and Soria, so the demo script has to stand on
// its own. The four records are read by fixed codes, which the script must keep.
TEST(ClientesDemo, TheDemoCustomersLoad) {
  TestDatabase tdb;
  tdb.Exec(testing_support::SchemaFile("demo/working_clientes.sql"));
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  TCliente contado, exento, tarjeta, cuenta;
  contado.SetCodigo(1);
  exento.SetCodigo(2);
  tarjeta.SetCodigo(3);
  cuenta.SetCodigo(4);
  ASSERT_EQ(contado.Select(q), 1);
  ASSERT_EQ(exento.Select(q), 1);
  ASSERT_EQ(tarjeta.Select(q), 1);
  ASSERT_EQ(cuenta.Select(q), 1);
  EXPECT_TRUE(exento.EXENTOIVA);
  EXPECT_EQ(tarjeta.Tarjeta->TFIDE_NUMERO_, "9000000001");
  // The customer's select joins the card type's row; its rules come with the card's own select.
  EXPECT_FALSE(tarjeta.Tarjeta->Tipo->FIDE_TT_DESCRIPCION.empty());
  TTarjetaFidelizacion sola;
  // The key of a card is its number, so it can be read without knowing the customer; the select
  // then gives the customer's code, 3.
  sola.SetKey(Variant(std::string("9000000001")));
  ASSERT_EQ(sola.Select(q), 1);
  EXPECT_EQ(sola.CLIENTE_, 3);
  EXPECT_EQ(sola.Tipo->Detalles.size(), 1u);
  // The balance in the demo data must agree with its debit and credit, the same relation that the
  // movements keep.
  EXPECT_DOUBLE_EQ(cuenta.SALDO, cuenta.DEBE - cuenta.HABER);
  EXPECT_EQ(cuenta.DireccionesEnvio.size(), 1u);
  EXPECT_EQ(cuenta.Contactos.size(), 1u);
  EXPECT_EQ(cuenta.Observaciones.size(), 1u);
}

}  // namespace

namespace {

// An order for a prospect is served: the prospect becomes a customer with the first free code
// and keeps that code.
TEST_F(ClienteTest, ProspectBecomesACustomer) {
  // Codes 1 and 2 are taken so that the first free one is 3, different both from the prospect's
  // own code 1 and from the 77 used below.
  tdb.Exec("INSERT INTO CLIENTE (CLIENTE_) VALUES (1);INSERT INTO CLIENTE (CLIENTE_) VALUES (2);");
  TPosibleCliente p;
  p.Clear();
  p.SetCodigo(1);
  p.NOMBRE = "Hostal Duero";
  p.NIF = "B42999999";
  p.OBSERVACIONES = "Viene por recomendación";
  p.VENDEDOR_CLI = "0";
  p.Provincia->SetCodigo(42);
  p.Provincia->SetNombre("Soria");
  p.TIPODOCUMENTO = "NIF";
  {
    db::Transaction tr(tdb.database());
    db::Statement s(tr);
    ASSERT_EQ(p.Insert(s), 1);
    tr.Commit();
  }
  EXPECT_FALSE(p.FECHAALTA.IsZero());
  EXPECT_TRUE(Valor("SELECT VENDEDOR_CLI FROM POSIBLECLIENTE").IsEmpty());

  db::Transaction tr(tdb.database());
  db::Query q(tr);
  db::Statement s(tr);
  TPosibleCliente leido;
  leido.SetCodigo(1);
  ASSERT_EQ(leido.Select(q), 1);
  EXPECT_EQ(leido.ProvinciaTexto, "Soria");
  TCliente c;
  c.Clear();
  c.SetCodigo(77);
  // The assignment copies the prospect's data but leaves the customer's code alone, so the caller
  // has to choose one before inserting.
  c.AssignPosibleCliente(leido);
  EXPECT_EQ(c.CLIENTE_, 77);
  c.SetCodigo(c.GetNextCodigoEnRango(q, 1, 999999));
  EXPECT_EQ(c.CLIENTE_, 3);
  EXPECT_EQ(c.FECHAALTA.value, TDateTime::Today().value);  // no time of day
  EXPECT_EQ(c.NOMBRE, "Hostal Duero");
  EXPECT_EQ(c.OBSERVACIONES, "Viene por recomendación");
  EXPECT_EQ(c.Provincia->PROVINCIA_, 42);
  // The customer is inserted before the prospect is updated to name its code. Both share one
  // transaction, so a prospect is not left pointing to a customer that was not stored.
  ASSERT_EQ(c.Insert(s), 1);
  leido.Cliente->SetCodigo(c.CLIENTE_);
  ASSERT_EQ(leido.Update(s), 1);
  tr.Commit();
  EXPECT_EQ(Valor("SELECT CLIENTE_ FROM POSIBLECLIENTE WHERE POSIBLECLIENTE_=1").ToInt64(), 3);
  EXPECT_EQ(Valor("SELECT PROVINCIA || '/' || NOMBRE FROM CLIENTE WHERE CLIENTE_=3").ToString(),
            "Soria/Hostal Duero");
}

TEST(PosibleCliente, NextCodeSkipsNoFreeCodeItCannotSee) {
  struct Caso {
    std::vector<int> codigos;
    int esperado;
  } casos[] = {{{}, 1}, {{1, 2, 3}, 4}, {{1, 3}, 2}, {{2, 3}, 1}, {{0, 1, 2}, 4}};
  for (const Caso& caso : casos) {
    TPosibleCliente p;
    // GetNextCode returns a Variant, unlike the customer's function, so the result is converted to
    // int for the comparison. A gap is filled first: {1, 3} proposes 2.
    EXPECT_EQ(testing_support::CodigoPropuesto("POSIBLECLIENTE", "POSIBLECLIENTE_", caso.codigos,
                                               [&](db::Query& q) { return int(p.GetNextCode(q).ToInt64()); }),
              caso.esperado);
  }
}

}  // namespace

namespace {

// A haulier with a depot as sub-account: one lorry is the customer's, the van is the depot's.
TEST_F(ClienteTest, SubAccountsAndVehiclesAreRewrittenOnlyWhenChanged) {
  tdb.Exec("INSERT INTO CLIENTE (CLIENTE_, NOMBRE, LONGITUD, LATITUD) VALUES (20, 'Transportes Soto', -2.46, 41.76);");
  TCliente c;
  ASSERT_EQ(Leer(c, 20), 1);
  // The depot gets no coordinates of its own, and its number 7 has to be stored as given, unlike
  // the numbers of addresses and contacts.
  auto depot = std::make_unique<TSubcuenta>();
  depot->SetNumero(7);
  depot->DESCRIPCION = "Almacén Almazán";
  depot->Ruta->SetCodigo("R1");
  c.Subcuentas.push_back(std::move(depot));
  auto camion = std::make_unique<TAutomovil>();
  camion->MATRICULA_ = "1234ABC";
  camion->Cliente->SetCodigo(20);
  auto furgoneta = std::make_unique<TAutomovil>();
  furgoneta->MATRICULA_ = "5678DEF";
  furgoneta->FECHACOMPRA = TDateTime(0.5);  // no day: stored as none
  // The van names its sub-account through a separate object that carries just the customer's code
  // and the number, not the depot held in the list.
  furgoneta->Subcuenta = std::make_unique<TSubcuenta>();
  furgoneta->Subcuenta->Cliente->SetCodigo(20);
  furgoneta->Subcuenta->SetNumero(7);
  c.Automoviles.push_back(std::move(camion));
  c.Automoviles.push_back(std::move(furgoneta));

  // A customer read without these lists has them empty, so a save that rewrote them regardless
  // would delete the stored rows. That is why unmarked lists are skipped, even when they hold
  // something as here.
  Guardar(c);  // neither list is marked changed
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM SUBCUENTA").ToInt64(), 0);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM AUTOMOVIL").ToInt64(), 0);

  c.SubcuentasModificadas = c.AutomovilesModificados = true;
  Guardar(c);
  // The latitude was not set on the depot: 41.76 is the customer's own, taken over when the
  // sub-account is stored.
  EXPECT_EQ(Valor("SELECT NUMERO || '/' || RUTA_ || '/' || SCLATITUD FROM SUBCUENTA WHERE CLIENTE_=20").ToString(),
            "7/R1/41.76000000000000");
  EXPECT_EQ(Valor("SELECT COALESCE(NUMERO, 0) || '/' || COALESCE(FECHACOMPRA, 'ninguna') FROM AUTOMOVIL "
                  "WHERE MATRICULA_='5678DEF'").ToString(),
            "7/ninguna");
  // The lorry belongs to the customer directly, so its row has no sub-account number.
  EXPECT_TRUE(Valor("SELECT NUMERO FROM AUTOMOVIL WHERE MATRICULA_='1234ABC'").IsEmpty());

  db::Transaction tr(tdb.database());
  db::Query q(tr);
  TAutomovil leida;
  leida.SetKey(Variant("5678DEF"));
  ASSERT_EQ(leida.Select(q), 1);
  ASSERT_TRUE(leida.Subcuenta);
  EXPECT_EQ(leida.Subcuenta->NUMERO, 7);
  EXPECT_EQ(leida.Subcuenta->Cliente->CLIENTE_, 20);
  // A vehicle of a sub-account reaches its customer through that sub-account; its own customer
  // stays at 0.
  EXPECT_EQ(leida.Cliente->CLIENTE_, 0);
  ASSERT_EQ(leida.Subcuenta->Select(q), 1);
  EXPECT_EQ(leida.Subcuenta->DESCRIPCION, "Almacén Almazán");
  EXPECT_EQ(leida.Subcuenta->Cliente->NOMBRE, "Transportes Soto");

  TAutomovil copia;
  // The copy gets a sub-account with the number but without the description, even though the
  // source had just read it. Code that needs the description has to select the sub-account again.
  copia.Assign(leida);
  ASSERT_TRUE(copia.Subcuenta);
  EXPECT_EQ(copia.Subcuenta->NUMERO, 7);
  EXPECT_TRUE(copia.Subcuenta->DESCRIPCION.empty());

  TAutomovil delCliente;
  delCliente.SetKey(Variant("1234ABC"));
  ASSERT_EQ(delCliente.Select(q), 1);
  EXPECT_FALSE(delCliente.Subcuenta);
  EXPECT_EQ(delCliente.Cliente->CLIENTE_, 20);

  // A customer read again has no sub-accounts nor vehicles loaded, and its copy keeps the lists.
  TCliente otra;
  // The empty list here means that it was not loaded, not that customer 20 has no sub-accounts:
  // the depot is stored.
  ASSERT_EQ(Leer(otra, 20), 1);
  EXPECT_TRUE(otra.Subcuentas.empty());
  TCliente copiaCliente;
  copiaCliente.Assign(c);
  ASSERT_EQ(copiaCliente.Subcuentas.size(), 1u);
  EXPECT_EQ(copiaCliente.Automoviles.size(), 2u);
  // The copy is marked as changed as well, so saving it would write the sub-accounts it took over.
  EXPECT_TRUE(copiaCliente.SubcuentasModificadas);
}

}  // namespace
