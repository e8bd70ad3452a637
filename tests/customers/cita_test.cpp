/*
 * Checks how an appointment and its booked services travel to and from the tables CITA and
 * ARTCITA. A service is an ordinary article object with some fields reused, so the tests build
 * articles, hand the list to the appointment, and Insert or Update writes one row per service with
 * its place in the list. Select rebuilds that list from the rows, while LoadFromDataSet fills an
 * appointment from a row the caller has queried. What is written through Escribir is visible to
 * transactions opened after it.
 */
#include "customers/cita.h"

#include <gtest/gtest.h>

#include "catalogue/articulo_propio.h"
#include "catalogue/conjunto_desgloses.h"
#include "catalogue/desglose.h"
#include "catalogue/valor_propiedad.h"
#include "platform/db/query.h"
#include "filas.h"
#include "support/test_database.h"

using testing_support::Escribir;
using testing_support::Filas;
using testing_support::TestDatabase;

namespace {

// A service as the diary books it: the article, its concept as its name, its minutes as its
// sales factor and, optionally, a chosen breakdown.
std::unique_ptr<TArticuloPropio> Servicio(const char* articulo, double minutos, int desglose = 0) {
  // Two steps lead to the article: the star undoes the unique_ptr, and the arrow of
  // TArticuloPropio then reaches the TArticulo whose setters are called.
  auto s = std::make_unique<TArticuloPropio>();
  (*s)->SetCodigo(articulo);
  (*s)->SetNombre(std::string("Servicio ") + articulo);
  (*s)->SetFactor(minutos);
  // Code 0 adds nothing. Any other breakdown has to be marked as selected, because it is the
  // selected one whose code goes into DESGLOSE_.
  if (desglose) {
    auto d = std::make_unique<TDesglose>();
    d->SetCodigo(desglose);
    d->Seleccionado = true;
    (*s)->Desgloses->Add(std::move(d));
  }
  return s;
}

// A unique_ptr cannot be copied out of a braced list, so the arguments are moved in one by one.
// The comma fold runs from left to right, which keeps the order that ORDEN records.
template <class... S>
std::vector<std::unique_ptr<TArticuloPropio>> Servicios(S&&... s) {
  std::vector<std::unique_ptr<TArticuloPropio>> v;
  (v.push_back(std::forward<S>(s)), ...);
  return v;
}

// A tasting booked for customer 5 with waiter "W1", in state 2 ("Confirmada", green).
class CitaTest : public ::testing::Test {
 protected:
  // Customer 5 and waiter "W1" are codes without rows of their own here; only the state gets a
  // row, whose colour a later test joins in.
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
  // Minutes are cut toward zero: 45.9 is stored as 45 and -2.5 as -2, where rounding down would
  // give -3.
  cita.Servicios = Servicios(Servicio("VINO", 45.9, 3), Servicio("QUESO", -2.5), Servicio("ACEITE", 10));
  ASSERT_EQ(Escribir(tdb, [&](db::Statement& s) { return cita.Insert(s); }), 1);
  EXPECT_EQ(Filas(tdb, "SELECT ARTICULO_ || '/' || ORDEN || '/' || TIEMPO_MM || '/' || COALESCE(DESGLOSE_, 'NULL') "
                  "FROM ARTCITA ORDER BY ORDEN"),
            "VINO/0/45/3;QUESO/1/-2/NULL;ACEITE/2/10/NULL;");
  // Rewritten: the stored rows follow the list again, numbered from 0.
  cita.Servicios = Servicios(Servicio("QUESO", 30), Servicio("VINO", 20));
  // The new list drops ACEITE, puts QUESO first and gives VINO no breakdown. Reading back exactly
  // two services shows that none of the three earlier rows stays behind.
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
  EXPECT_EQ((*leida.Servicios[0])->articulo_, "QUESO");
  // The test adds no ARTICULO row for QUESO; the service is still read, with its stored concept as
  // the name.
  EXPECT_EQ((*leida.Servicios[0])->nombre, "Servicio QUESO");
  EXPECT_DOUBLE_EQ((*leida.Servicios[0])->factor, 30);
  EXPECT_EQ((*leida.Servicios[1])->Desgloses->GetSeleccionado(), nullptr);
}

// A service reads back as the catalogue's article, named by the service's concept, with the
// breakdown at the stored position selected among those the article builds from its vintages.
TEST_F(CitaTest, AServiceLoadsItsArticleAndSelectsItsBreakdown) {
  // The article's own name differs from both concepts, so the test can tell which one a service
  // takes. Three vintages make three breakdowns, which puts the stored position 9 out of range.
  tdb.Exec(
      "INSERT INTO ARTICULO (ARTICULO_, NOMBRE, TARIFA1) VALUES ('CATA', 'Cata de vinos', 18);"
      "INSERT INTO PROPIEDAD (PROPIEDAD_, NOMBRE) VALUES ('ANADA', 'Añada');"
      "INSERT INTO VALOR_PROP (PROPIEDAD_, VALOR, DESCRIPCION, ORDEN) VALUES ('ANADA', '2019', '2019', 1);"
      "INSERT INTO VALOR_PROP (PROPIEDAD_, VALOR, DESCRIPCION, ORDEN) VALUES ('ANADA', '2020', '2020', 2);"
      "INSERT INTO VALOR_PROP (PROPIEDAD_, VALOR, DESCRIPCION, ORDEN) VALUES ('ANADA', '2021', '2021', 3);"
      "INSERT INTO ART_PROP (ARTICULO_, PROPIEDAD_) VALUES ('CATA', 'ANADA');"
      "INSERT INTO CITA (CITA_, VENDEDOR_, CLIENTE_) VALUES (7, 'W1', 5);"
      "INSERT INTO ARTCITA (CITA_, ARTICULO_, CONCEPTO, ORDEN, TIEMPO_MM, DESGLOSE_) "
      "VALUES (7, 'CATA', 'Cata añada 2020', 0, 90, 2);"
      "INSERT INTO ARTCITA (CITA_, ARTICULO_, CONCEPTO, ORDEN, TIEMPO_MM, DESGLOSE_) "
      "VALUES (7, 'CATA', 'Cata libre', 1, 60, 9);");
  TCita leida;
  leida.CITA_ = 7;
  {
    // The block ends the reading transaction before the Update further down opens another.
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    ASSERT_EQ(leida.Select(q), 1);
  }
  ASSERT_EQ(leida.Servicios.size(), 2u);
  // The price of 18 comes from the catalogue, whereas the name and the 90 minutes come from the
  // service's row.
  const TArticulo& cata = **leida.Servicios[0];
  EXPECT_EQ(cata.nombre, "Cata añada 2020");
  EXPECT_DOUBLE_EQ(cata.tarifa1, 18);
  EXPECT_DOUBLE_EQ(cata.factor, 90);
  ASSERT_EQ(cata.Desgloses->Count(), 3);
  ASSERT_NE(cata.Desgloses->GetSeleccionado(), nullptr);
  // Positions count from 1: among 2019, 2020 and 2021, the stored 2 selects 2020.
  EXPECT_EQ(cata.Desgloses->GetSeleccionado()->Valores[0]->VALOR, "2020");
  EXPECT_EQ((*leida.Servicios[1])->Desgloses->GetSeleccionado(), nullptr) << "a position beyond the breakdowns";

  // Written back: the selected breakdown's code, none for the second.
  ASSERT_EQ(Escribir(tdb, [&](db::Statement& s) { return leida.Update(s); }), 1);
  // The 9 does not survive the round trip. It selected nothing when read, so it is written back as
  // NULL.
  EXPECT_EQ(Filas(tdb, "SELECT CONCEPTO || '/' || TIEMPO_MM || '/' || COALESCE(DESGLOSE_, 'NULL') FROM ARTCITA "
                       "WHERE CITA_ = 7 ORDER BY ORDEN"),
            "Cata añada 2020/90/2;Cata libre/60/NULL;");
}

TEST_F(CitaTest, NoStateIsStoredNullAndTheBrowseColourNeedsAState) {
  cita.Estado->Clear();
  Escribir(tdb, [&](db::Statement& s) { return cita.Insert(s); });
  EXPECT_EQ(Filas(tdb, "SELECT COALESCE(ESTADO_, 'NULL') || '/' || ENVIADA FROM CITA"), "NULL/N;");

  db::Transaction tr(tdb.database());
  db::Query q(tr);
  // The constant makes a row that a join with the states would not give: a colour beside a NULL
  // state.
  q.SetSql("SELECT C.*, 255 AS COLORESTADO FROM CITA C");
  q.Open();
  TCita leida;
  leida.LoadFromDataSet(q);
  EXPECT_EQ(leida.Estado->COLOR, 0);  // no state: the colour is ignored
}

TEST_F(CitaTest, SentFlagAndDeletion) {
  cita.Servicios = Servicios(Servicio("VINO", 45));
  Escribir(tdb, [&](db::Statement& s) { return cita.Insert(s); });
  EXPECT_EQ(Escribir(tdb, [&](db::Statement& s) { return cita.UpdateEnviada(s, true); }), 1);
  EXPECT_FALSE(cita.ENVIADA);  // the object keeps its own flag
  // A lowercase flag is put in the row directly, to show that the comparison on reading respects
  // case.
  tdb.Exec("UPDATE CITA SET ENVIADA='s';");
  {
    TCita leida;
    leida.CITA_ = 1;
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    // State 2 matches and brings its colour under the alias COLORESTADO. With a left join, an
    // appointment without a state would still be listed.
    q.SetSql("SELECT C.*, E.COLOR AS COLORESTADO FROM CITA C LEFT JOIN ESTADOCITA E ON E.ESTADO_=C.ESTADO_");
    q.Open();
    leida.LoadFromDataSet(q);
    EXPECT_FALSE(leida.ENVIADA);  // only "S" is sent
    EXPECT_EQ(leida.Estado->COLOR, 65280);
  }
  // The 1 stands for the appointment; its service row is deleted too but not counted.
  EXPECT_EQ(Escribir(tdb, [&](db::Statement& s) { return cita.Delete(s); }), 1);
  EXPECT_EQ(Filas(tdb, "SELECT COUNT(*) FROM ARTCITA"), "0;");
  EXPECT_EQ(Filas(tdb, "SELECT COUNT(*) FROM CITA"), "0;");
}

TEST_F(CitaTest, NextCodeIsTheFirstGap) {
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  // With no appointments stored, numbering starts at 1.
  EXPECT_EQ(cita.GetNextCode(q).ToInt(), 1);
  tr.Commit();
  for (int c : {1, 2, 4}) {
    // The same object is stored under 1, 2 and 4. The free 3 is proposed, where the highest code
    // plus one would give 5.
    cita.CITA_ = c;
    Escribir(tdb, [&](db::Statement& s) { return cita.Insert(s); });
  }
  // The search runs in a transaction opened after the inserts, which were made in transactions of
  // their own.
  db::Transaction tr2(tdb.database());
  db::Query q2(tr2);
  EXPECT_EQ(cita.GetNextCode(q2).ToInt(), 3);
}

}  // namespace
