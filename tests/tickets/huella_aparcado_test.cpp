// The fingerprint of a parked ticket tells whether a read of the ticket still stands: every write
// committed on its header, lines or property values since changes it, and the caller's own lock
// of the header does not.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/db/query.h"
#include "tickets/huella_aparcado.h"
#include "tickets/ticket_aparcado_fixture.h"

namespace {

class HuellaAparcadoTest : public TicketAparcadoTest {
 protected:
  void SetUp() override {
    TicketAparcadoTest::SetUp();
    tdb.Exec(
        "INSERT INTO PROPIEDAD (PROPIEDAD_, NOMBRE) VALUES ('TAM', 'Tamaño');"
        "INSERT INTO ART_PROP (ARTICULO_, PROPIEDAD_) VALUES ('TOSTADA', 'TAM');");
    AparcarMesa();
  }

  // Table M01 parked with a coffee and a large toast (a line with a property value).
  void AparcarMesa() {
    TTicket t;
    Rellenar(t);
    Linea(t, "CAFE", 2);
    // The breakdown is the catalogue's once the first park wrote it.
    Desglosar(Linea(t, "TOSTADA", 1, 2.5), {{"TAM", "G", "Grande"}}, numero == 0);
    t.Aparcar(s, q);
    tr.Commit();
    numero = t.NumeroAparcado;
  }

  // Runs `sql` (with %T for the ticket's number) in a transaction of another attachment, committed.
  void OtraSesion(const std::string& sql) {
    std::string texto = sql;
    for (size_t at; (at = texto.find("%T")) != std::string::npos;) texto.replace(at, 2, std::to_string(numero));
    const std::unique_ptr<db::Database> otra = tdb.AttachAgain();
    db::Transaction t(*otra);
    db::Statement st(t);
    t.Start();
    st.SetSql(texto);
    st.ExecQuery();
    t.Commit();
  }

  THuellaAparcado Tomar() { return THuellaAparcado::Tomar(q, numero, 1); }

  int numero = 0;
};

TEST_F(HuellaAparcadoTest, EveryCommittedWriteOnTheTicketsRowsChangesItAndNothingElseDoes) {
  struct Caso {
    const char* escritura;
    const char* sql;  // empty: nothing written
    bool igual;
    // Once the caller has locked the header, which writes it again, the header counts by what it
    // holds: a header written again as it was still reads the same.
    bool igualTrasBloquear;
  };
  const Caso casos[] = {
      {"nothing", "", true, true},
      {"another ticket's row", "UPDATE TICKET_APARCADO SET NCOMENSALES = 9 WHERE TICKET_ <> %T", true, true},
      {"a line's mark", "UPDATE LINEAVENTA_APARCADO SET COMANDAIMPRESA = 'S' WHERE TICKET_ = %T AND NUM_LIN = 0",
       false, false},
      {"a line written again as it was", "UPDATE LINEAVENTA_APARCADO SET CANTIDAD = CANTIDAD WHERE TICKET_ = %T", false, false},
      {"a line gone", "DELETE FROM LINEAVENTA_APARCADO WHERE TICKET_ = %T AND ARTICULO_ = 'CAFE'", false, false},
      {"a property value", "UPDATE VAL_PROP_LINEAVENTA_APARCADO SET VALOR_ = 'P' WHERE TICKET_ = %T", false, false},
      {"a property value gone", "DELETE FROM VAL_PROP_LINEAVENTA_APARCADO WHERE TICKET_ = %T", false, false},
      {"the header", "UPDATE TICKET_APARCADO SET NCOMENSALES = 6 WHERE TICKET_ = %T", false, false},
      {"the header written again as it was", "UPDATE TICKET_APARCADO SET TICKET_ = TICKET_ WHERE TICKET_ = %T", false, true},
      {"the table's tariff", "UPDATE LOCALIZADOR SET TARIFA = 'T9' WHERE LOCALIZADOR_ = 'M01'", false, false},
      {"the ticket gone", "DELETE FROM TICKET_APARCADO WHERE TICKET_ = %T", false, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.escritura);
    tdb.Exec("UPDATE LOCALIZADOR SET TARIFA = 'T2' WHERE LOCALIZADOR_ = 'M01';");
    AparcarMesa();
    const THuellaAparcado antes = Tomar();
    ASSERT_TRUE(antes.Existe());
    if (*c.sql) OtraSesion(c.sql);
    const THuellaAparcado despues = Tomar();
    EXPECT_EQ(despues.Igual(antes), c.igual);
    EXPECT_EQ(despues.IgualTrasBloquear(antes), c.igualTrasBloquear);
    tr.Commit();
  }
}

TEST_F(HuellaAparcadoTest, TheCallersOwnLockOfTheHeaderLeavesItAsItWasRead) {
  const THuellaAparcado antes = Tomar();
  s.SetSql("UPDATE TICKET_APARCADO SET TICKET_ = TICKET_ WHERE TICKET_ = :T AND SERIE_ = 1");
  s.ParamByName("T").SetInteger(numero);
  s.ExecQuery();
  const THuellaAparcado bloqueado = Tomar();
  EXPECT_TRUE(bloqueado.IgualTrasBloquear(antes));
  EXPECT_FALSE(bloqueado.Igual(antes)) << "the header's version is the caller's now";
  tr.Rollback();
}

TEST_F(HuellaAparcadoTest, ATicketNotParkedHasNoFingerprintEqualToAny) {
  const THuellaAparcado ninguna = THuellaAparcado::Tomar(q, numero + 100, 1);
  EXPECT_FALSE(ninguna.Existe());
  EXPECT_FALSE(ninguna.Igual(ninguna));
  EXPECT_FALSE(Tomar().Igual(ninguna));
}

}  // namespace
