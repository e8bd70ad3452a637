#include "customers/cita.h"

#include <gtest/gtest.h>

#include "platform/db/query.h"
#include "filas.h"
#include "support/test_database.h"

using testing_support::Escribir;
using testing_support::Filas;
using testing_support::TestDatabase;

namespace {

TServicioCita Servicio(const char* articulo, double minutos, int desglose = 0) {
  TServicioCita s;
  s.ARTICULO_ = articulo;
  s.CONCEPTO = std::string("Servicio ") + articulo;
  s.TIEMPO_MM = minutos;
  s.DESGLOSE_ = desglose;
  return s;
}

// A tasting booked for customer 5 with waiter "W1", in state 2 ("Confirmada", green).
class CitaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tdb.Exec("INSERT INTO ESTADOCITA (ESTADO_, NOMBRE, DESCRIPCION, COLOR) VALUES (2, 'Conf', 'Confirmada', 65280);");
    cita.CITA_ = 1;
    cita.VENDEDOR_ = "W1";
    cita.Cliente->SetCodigo(5);
    cita.Estado->SetEstado(2);
    cita.FECHA_INI = TDateTime::FromParts(2026, 6, 1, 20, 0, 0);
    cita.FECHA_FIN = TDateTime::FromParts(2026, 6, 1, 22, 0, 0);
    cita.FIANZA = 25;
  }
  TestDatabase tdb;
  TCita cita;
};

TEST_F(CitaTest, ServicesAreStoredInListOrderWithWholeMinutes) {
  cita.Servicios = {Servicio("VINO", 45.9, 3), Servicio("QUESO", -2.5), Servicio("ACEITE", 10)};
  ASSERT_EQ(Escribir(tdb, [&](db::Statement& s) { return cita.Insert(s); }), 1);
  EXPECT_EQ(Filas(tdb, "SELECT ARTICULO_ || '/' || ORDEN || '/' || TIEMPO_MM || '/' || COALESCE(DESGLOSE_, 'NULL') "
                  "FROM ARTCITA ORDER BY ORDEN"),
            "VINO/0/45/3;QUESO/1/-2/NULL;ACEITE/2/10/NULL;");
  // Rewritten: the stored rows follow the list again, numbered from 0.
  cita.Servicios = {Servicio("QUESO", 30), Servicio("VINO", 20)};
  ASSERT_EQ(Escribir(tdb, [&](db::Statement& s) { return cita.Update(s); }), 1);
  EXPECT_TRUE(cita.Cargado);

  TCita leida;
  leida.CITA_ = 1;
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  ASSERT_EQ(leida.Select(q), 1);
  EXPECT_EQ(leida.VENDEDOR_, "W1");
  EXPECT_EQ(leida.Cliente->CLIENTE_, 5);
  EXPECT_EQ(leida.Estado->ESTADO_, 2);
  EXPECT_DOUBLE_EQ(leida.FIANZA, 25);
  ASSERT_EQ(leida.Servicios.size(), 2u);
  EXPECT_EQ(leida.Servicios[0].ARTICULO_, "QUESO");
  EXPECT_DOUBLE_EQ(leida.Servicios[0].TIEMPO_MM, 30);
  EXPECT_EQ(leida.Servicios[1].DESGLOSE_, 0);
}

TEST_F(CitaTest, NoStateIsStoredNullAndTheBrowseColourNeedsAState) {
  cita.Estado->Clear();
  Escribir(tdb, [&](db::Statement& s) { return cita.Insert(s); });
  EXPECT_EQ(Filas(tdb, "SELECT COALESCE(ESTADO_, 'NULL') || '/' || ENVIADA FROM CITA"), "NULL/N;");

  db::Transaction tr(tdb.database());
  db::Query q(tr);
  q.SetSql("SELECT C.*, 255 AS COLORESTADO FROM CITA C");
  q.Open();
  TCita leida;
  leida.LoadFromDataSet(q);
  EXPECT_EQ(leida.Estado->COLOR, 0);  // no state: the colour is ignored
}

TEST_F(CitaTest, SentFlagAndDeletion) {
  cita.Servicios = {Servicio("VINO", 45)};
  Escribir(tdb, [&](db::Statement& s) { return cita.Insert(s); });
  EXPECT_EQ(Escribir(tdb, [&](db::Statement& s) { return cita.UpdateEnviada(s, true); }), 1);
  EXPECT_FALSE(cita.ENVIADA);  // the object keeps its own flag
  tdb.Exec("UPDATE CITA SET ENVIADA='s';");
  {
    TCita leida;
    leida.CITA_ = 1;
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    q.SetSql("SELECT C.*, E.COLOR AS COLORESTADO FROM CITA C LEFT JOIN ESTADOCITA E ON E.ESTADO_=C.ESTADO_");
    q.Open();
    leida.LoadFromDataSet(q);
    EXPECT_FALSE(leida.ENVIADA);  // only "S" is sent
    EXPECT_EQ(leida.Estado->COLOR, 65280);
  }
  EXPECT_EQ(Escribir(tdb, [&](db::Statement& s) { return cita.Delete(s); }), 1);
  EXPECT_EQ(Filas(tdb, "SELECT COUNT(*) FROM ARTCITA"), "0;");
  EXPECT_EQ(Filas(tdb, "SELECT COUNT(*) FROM CITA"), "0;");
}

TEST_F(CitaTest, NextCodeIsTheFirstGap) {
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  EXPECT_EQ(cita.GetNextCode(q).ToInt(), 1);
  tr.Commit();
  for (int c : {1, 2, 4}) {
    cita.CITA_ = c;
    Escribir(tdb, [&](db::Statement& s) { return cita.Insert(s); });
  }
  db::Transaction tr2(tdb.database());
  db::Query q2(tr2);
  EXPECT_EQ(cita.GetNextCode(q2).ToInt(), 3);
}

}  // namespace
