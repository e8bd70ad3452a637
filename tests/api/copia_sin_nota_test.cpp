// Over a real socket: a device's copy of a parked table when the service has no note of what that
// device saw of it (a tablet whose login names no device, logged in again; a tablet with an id
// whose note went with a store put aside) may only add lines, at every door that writes a copy;
// and a note whose change never committed (a change stopped after its note was written, as a
// kill stops it) is read as never written, so that the device's repeat is its own.
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "api/sondas_mesa.h"
#include "platform/rest/json_text.h"
#include "service/mesavant_server_data.h"
#include "tickets/ticket.h"

using testing_support::SondasMesa;

namespace {

using L = SondasMesa::LineaCopia;

class CopiaSinNota : public SondasMesa {
 protected:
  // The tablet without an id logs in again: a new session, which the service has no note of.
  void SinIdEntraDeNuevo() {
    sinId = Cliente();
    Entrar(sinId, "ana", "ana1", "");
  }
  // Parked again by tab1 as it stands, which ends her hold.
  void Soltar(int n, const std::string& mesa, const std::vector<L>& lineas, const std::string& g) {
    ASSERT_EQ(Aparcar(Primera(), Copia(mesa, lineas, n, g, R"("F":0)")), "");
  }
};

// Table M01 [CANA 2, COLA 1] sent by tab1; the tablet without an id takes it and parks it back,
// keeping its copy; tab1 collects a part [CANA 1]; the tablet logs in again and its copy, the beer
// split in two lines added at the same moment, would sell 3 beers for 2 ordered. M02: tab1 added
// a COLA since; M03: tab1 moved it to B04. Each stale copy is refused at park, send and move, and
// nothing is written, sold or printed; a copy that only adds is the waiter's.
TEST_F(CopiaSinNota, AStaleCopyOfATabletWithoutAnIdInANewSessionMayOnlyAdd) {
  const std::string g1 = "g-sin-nota-1", g2 = "g-sin-nota-2", g3 = "g-sin-nota-3";
  const std::vector<L> m01 = {{"CANA", 2, 2, 0}, {"COLA", 1, 2.5, 1}};
  const int n1 = Nueva(Primera(), "M01", m01, g1);
  ASSERT_EQ(Enviar(Primera(), Copia("M01", m01, n1, g1, R"("ap":"S")")), "");
  const int n2 = Nueva(Primera(), "M02", {{"CANA", 1, 2, 0}}, g2);
  const int n3 = Nueva(Primera(), "M03", {{"CANA", 1, 2, 0}}, g3);
  for (const auto& [n, mesa, lineas, g] : {std::tuple{n1, "M01", m01, g1}, std::tuple{n2, "M02", std::vector<L>{{"CANA", 1, 2, 0}}, g2},
                                           std::tuple{n3, "M03", std::vector<L>{{"CANA", 1, 2, 0}}, g3}}) {
    ASSERT_EQ(Tomar(SinId(), n), "");
    ASSERT_EQ(Aparcar(SinId(), Copia(mesa, lineas, n, g, R"("F":0)")), "");
  }
  ASSERT_EQ(Tomar(Primera(), n1), "");
  ASSERT_EQ(Cobrar(Primera(), Copia("M01", {{"CANA", 1, 2, 0}, {"COLA", 0, 2.5, 1}}, n1, g1, R"("F":2)"), true).substr(0, 2),
            "1/");
  Soltar(n1, "M01", {{"CANA", 1, 2, 0}, {"COLA", 1, 2.5, 1}}, g1);
  ASSERT_EQ(Tomar(Primera(), n2), "");
  Soltar(n2, "M02", {{"CANA", 1, 2, 0}, {"COLA", 1, 2.5, 1, "12:10:00"}}, g2);
  ASSERT_EQ(Tomar(Primera(), n3), "");
  ASSERT_EQ(Mover(Primera(), Copia("B04", {{"CANA", 1, 2, 0}}, n3, g3, R"("F":0)")), "");
  Soltar(n3, "B04", {{"CANA", 1, 2, 0}}, g3);
  SinIdEntraDeNuevo();

  const std::string foto = Foto(), impreso = Impreso(), vendido = Vendido();
  const std::vector<L> partida = {{"CANA", 1, 2, 0}, {"COLA", 1, 2.5, 1}, {"CANA", 1, 2, 2}};
  EXPECT_EQ(Aparcar(SinId(), Copia("M01", partida, n1, g1, R"("F":0)")), TTicket::kMesaCambiada);
  EXPECT_EQ(Enviar(SinId(), Copia("M01", partida, n1, g1, R"("ap":"S")")), TTicket::kMesaCambiada);
  EXPECT_EQ(Mover(SinId(), Copia("M05", partida, n1, g1, R"("F":0)")), TTicket::kMesaCambiada);
  EXPECT_EQ(Cuenta(SinId(), Copia("M01", partida, n1, g1, R"("F":0)")), "") << "the bill lists the table as stored";
  EXPECT_EQ(Aparcar(SinId(), Copia("M02", {{"CANA", 1, 2, 0}}, n2, g2, R"("F":0)")), TTicket::kMesaCambiada);
  EXPECT_EQ(Enviar(SinId(), Copia("M02", {{"CANA", 1, 2, 0}}, n2, g2, R"("ap":"S")")), TTicket::kMesaCambiada);
  EXPECT_EQ(Aparcar(SinId(), Copia("M03", {{"CANA", 1, 2, 0}}, n3, g3, R"("F":0)")), TTicket::kMesaCambiada);
  EXPECT_EQ(Enviar(SinId(), Copia("M03", {{"CANA", 1, 2, 0}}, n3, g3, R"("ap":"S")")), TTicket::kMesaCambiada);
  EXPECT_EQ(Foto(), foto);
  EXPECT_EQ(Vendido(), vendido);
  EXPECT_EQ(Unidades(), "CANA|4;COLA|2");

  // What the table holds, with a line of its own: the waiter's, and the take gives a note.
  EXPECT_EQ(Aparcar(SinId(), Copia("M01", {{"CANA", 1, 2, 0}, {"COLA", 1, 2.5, 1}, {"AGUA", 1, 1.5, 2, "12:30:00"}}, n1, g1,
                                   R"("F":0)")),
            "");
  EXPECT_EQ(Mesa(n1), "M01:CANA|1|S;COLA|1|S;AGUA|1|N");
  (void)impreso;
}

// On the floor: the tablet without an id holds M15 across a restart (its hold ends with its
// session), tab1 takes the table and collects a part, and the tablet parks what it still had
// open with a beer more: its copy would sell 3 beers for 2.
TEST_F(CopiaSinNota, AHoldAcrossARestartGivesNoLicence) {
  const std::string g = "g-sin-nota-piso";
  const int n = Nueva(Primera(), "M15", {{"CANA", 2, 2, 0}}, g);
  ASSERT_EQ(Tomar(SinId(), n), "");
  Reiniciar();
  ASSERT_EQ(Tomar(Primera(), n), "");
  ASSERT_EQ(Cobrar(Primera(), Copia("M15", {{"CANA", 1, 2, 0}}, n, g, R"("F":2)"), true).substr(0, 2), "1/");
  Soltar(n, "M15", {{"CANA", 1, 2, 0}}, g);
  const std::string foto = Foto();
  EXPECT_EQ(Aparcar(SinId(), Copia("M15", {{"CANA", 2, 2, 0}, {"CANA", 1, 2, 1, "12:20:00"}}, n, g, R"("F":0)")),
            TTicket::kMesaCambiada);
  EXPECT_EQ(Foto(), foto);
  EXPECT_EQ(Unidades(), "CANA|2");
}

// A tablet with an id whose note went with the store: both "mesas.db" and its journal overwritten
// while the service was down, put aside at the start and a new store made. Its stale copy, the
// beer split after tab1's part, meets the rule without a note.
TEST_F(CopiaSinNota, ATabletWhoseNoteWentWithAStorePutAsideMayOnlyAdd) {
  const std::string g = "g-sin-nota-almacen";
  const int n = Nueva(Primera(), "M01", {{"CANA", 2, 2, 0}, {"COLA", 1, 2.5, 1}}, g);
  ASSERT_EQ(Tomar(Segunda(), n), "");
  ASSERT_EQ(Aparcar(Segunda(), Copia("M01", {{"CANA", 2, 2, 0}, {"COLA", 1, 2.5, 1}}, n, g, R"("F":0)")), "");
  ASSERT_EQ(Tomar(Primera(), n), "");
  ASSERT_EQ(Cobrar(Primera(), Copia("M01", {{"CANA", 1, 2, 0}, {"COLA", 0, 2.5, 1}}, n, g, R"("F":2)"), true).substr(0, 2),
            "1/");
  Soltar(n, "M01", {{"CANA", 1, 2, 0}, {"COLA", 1, 2.5, 1}}, g);
  const std::filesystem::path almacen = dataFolder() / TMesavantServerData::kRecuerdoMesas;
  MesaPrueba::Reiniciar([&] {
    for (const std::string& f : {almacen.string(), almacen.string() + "-wal"})
      std::ofstream(f, std::ios::trunc) << std::string(8192, 'x');
  });
  Conectar();
  ASSERT_FALSE(data->Bloqueos().Vistas().TieneNota({working->path(), n, 1}, "id:tab3|ana")) << "the note went";
  const std::string foto = Foto();
  EXPECT_EQ(Aparcar(Segunda(), Copia("M01", {{"CANA", 1, 2, 0}, {"COLA", 1, 2.5, 1}, {"CANA", 1, 2, 2}}, n, g,
                                     R"("F":0)")),
            TTicket::kMesaCambiada);
  EXPECT_EQ(Foto(), foto);
  EXPECT_EQ(Unidades(), "CANA|2;COLA|1");
}

// A park stopped after its note was written and before its change committed (the commit fails,
// as a kill stops it): the tablet's note names a transaction that never committed. Asked again,
// after a restart, the park is the tablet's own: accepted, and its hold ends with it, so that the
// other waiter takes the table.
TEST_F(CopiaSinNota, ANoteWhoseChangeNeverCommittedIsReadAsNeverWritten) {
  working->Exec(
      "CREATE TABLE FALLO_CAMBIO (X INTEGER);"
      "CREATE EXCEPTION CAMBIO_CORTADO 'cambio cortado';"
      "SET TERM ^ ;"
      "CREATE TRIGGER APARCADO_ESCRITO FOR TICKET_APARCADO AFTER UPDATE AS BEGIN "
      "RDB$SET_CONTEXT('USER_TRANSACTION', 'APARCADO', '1'); END^"
      "CREATE TRIGGER COMMIT_CORTADO ON TRANSACTION COMMIT AS BEGIN "
      "IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'APARCADO') = '1' AND EXISTS (SELECT 1 FROM FALLO_CAMBIO)) THEN "
      "EXCEPTION CAMBIO_CORTADO; END^"
      "SET TERM ; ^");
  // A database trigger is read when a connection attaches.
  db::ConnectionPool::Shared().Clear();
  const std::string g = "g-cortado";
  const int n = Nueva(Primera(), "M01", {{"CANA", 1, 2, 0}}, g);
  ASSERT_EQ(Tomar(Segunda(), n), "");
  const std::string copia = Copia("M01", {{"CANA", 1, 2, 0}, {"COLA", 1, 2.5, 1, "12:10:00"}}, n, g, R"("F":0)");
  working->Exec("INSERT INTO FALLO_CAMBIO VALUES (1)");
  EXPECT_NE(Aparcar(Segunda(), copia), "");
  working->Exec("DELETE FROM FALLO_CAMBIO");
  const auto nota = data->Bloqueos().Vistas().NotaDe({working->path(), n, 1}, "id:tab3|ana");
  ASSERT_TRUE(nota);
  EXPECT_NE(nota->cambio, 0) << "the note was written before its change, tied to it";
  EXPECT_EQ(Mesa(n), "M01:CANA|1|N");
  Reiniciar();
  EXPECT_EQ(Aparcar(Segunda(), copia), "");
  EXPECT_EQ(Mesa(n), "M01:CANA|1|N;COLA|1|N");
  EXPECT_EQ(Tomar(Primera(), n), "") << "the table held against the other waiter";
}

// Ana adds a cola to M01 on tab1 through the service and parks the table; the tablet without an
// id, in a new session, adds a cola of its own to the copy it had from before, at the same second
// and so under the same number. Which of the two its copy's cola is, the service cannot tell from
// the copy alone but by the tablet that added each: the copy is refused, nothing of it written,
// and the tablet's cola is taken once it takes the table again.
TEST_F(CopiaSinNota, ALineAddedTheSameSecondByAnotherTabletIsNotTakenForItsOwn) {
  const std::string g = "g-mismo-segundo";
  const int n = Nueva(Primera(), "M01", {{"CANA", 1, 2, 0}}, g);
  auto tomada = Llamar(tablet, "ana", "tab1", "AparcarYRecuperarTicketJSON",
                       R"({"D":[]},1,)" + std::to_string(n) + R"(,1,1,"",0,0,0,"")");
  ASSERT_EQ(tomada.error(), "");
  auto anadida =
      Llamar(tablet, "ana", "tab1", "AddLineaTicket_v2", rest::ToJsonText(tomada.result()[0]) + R"(,{"art":"COLA"},[],"")");
  ASSERT_EQ(anadida.error(), "");
  ASSERT_EQ(Aparcar(Primera(), rest::ToJsonText(anadida.result()[0])), "");
  ASSERT_EQ(Mesa(n), "M01:CANA|1|N;COLA|1|N");
  // The tablet's cola says the second Ana's was added at.
  const std::string cuando = Scalar(
      "SELECT LPAD(EXTRACT(DAY FROM HORA), 2, '0') || '/' || LPAD(EXTRACT(MONTH FROM HORA), 2, '0') || '/' || "
      "EXTRACT(YEAR FROM HORA) || ' ' || SUBSTRING(CAST(CAST(HORA AS TIME) AS VARCHAR(13)) FROM 1 FOR 8) "
      "FROM LINEAVENTA_APARCADO WHERE TICKET_ = " + std::to_string(n) + " AND ARTICULO_ = 'COLA'");
  const std::string hora = "12:34:56";
  const auto alSegundo = [&](std::string copia) {
    const std::string dicha = TDateTime::Today().FormatDate() + " " + hora;
    copia.replace(copia.find(dicha), dicha.size(), cuando);
    return copia;
  };
  SinIdEntraDeNuevo();
  EXPECT_EQ(Aparcar(SinId(), alSegundo(Copia("M01", {{"CANA", 1, 2, 0}, {"COLA", 1, 2.5, 1, hora}}, n, g, R"("F":0)"))),
            TTicket::kMesaCambiada);
  EXPECT_EQ(Enviar(SinId(), alSegundo(Copia("M01", {{"CANA", 1, 2, 0}, {"COLA", 1, 2.5, 1, hora}}, n, g, R"("ap":"S")"))),
            TTicket::kMesaCambiada);
  EXPECT_EQ(Mesa(n), "M01:CANA|1|N;COLA|1|N");
  EXPECT_EQ(Impreso(), "");
  // Handed the table, the tablet numbers its cola after Ana's.
  ASSERT_EQ(Tomar(SinId(), n), "");
  EXPECT_EQ(Aparcar(SinId(), alSegundo(Copia("M01", {{"CANA", 1, 2, 0}, {"COLA", 1, 2.5, 1, hora}, {"COLA", 1, 2.5, 2, "12:35:00"}},
                                             n, g, R"("F":0)"))),
            "");
  EXPECT_EQ(Mesa(n), "M01:CANA|1|N;COLA|1|N;COLA|1|N");
}

}  // namespace
