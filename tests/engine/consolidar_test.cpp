// Consolidating a table's ticket: its final ticket is stored once under a number of its series,
// and later consolidations update it.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "engine/mesa_prueba.h"

namespace {

using testing_support::MesaPrueba;

class Consolidar : public MesaPrueba {
 protected:
  std::string Consolidado(TTicket& t) {
    std::string error;
    Llamada().ConsolidarTicket(t, error);
    return error;
  }
  std::string Aparcar(TTicket& t) {
    std::string error;
    Llamada().AparcarTicket(t, error);
    return error;
  }
  int Contador(int serie = 1) {
    return Contar("SELECT SIGUIENTETICKET FROM SERIE WHERE SERIE_ = " + std::to_string(serie));
  }
  int Finales() { return Contar("SELECT COUNT(*) FROM TICKET"); }
  // Stored final tickets 1..n of series 1, as the till leaves them.
  void TicketsGuardados(int n) {
    for (int i = 1; i <= n; ++i)
      working->Exec("INSERT INTO TICKET (TICKET_, CAJA_, SERIE_, VENDEDOR_, ALMACEN_) VALUES (" + std::to_string(i) +
                    ", 1, 1, '0001', '001');");
  }
};

TEST_F(Consolidar, TheFirstCallNumbersTheTicketAndLaterCallsUpdateIt) {
  auto t = Ticket("C-1");
  ASSERT_EQ(Aparcar(*t), "");
  const int aparcado = t->NumeroAparcado;
  ASSERT_EQ(Contador(), 1);

  ASSERT_EQ(Consolidado(*t), "");
  EXPECT_EQ(t->Numero, 1);
  EXPECT_EQ(t->TicketDef, 1);
  EXPECT_EQ(t->SerieDef, 1);
  EXPECT_EQ(Contador(), 2);
  EXPECT_EQ(Filas("SELECT TICKET_, SERIE_, CAJA_, LOCALIZADOR, SINCRONIZADO FROM TICKET"), "1|1|1|M01|N;");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM LINEAVENTA WHERE TICKET_ = 1"), 2);
  // The table keeps working on its parked ticket, which now names its final ticket.
  EXPECT_EQ(Filas("SELECT TICKET_, TICKET_DEF, SERIE_DEF FROM TICKET_APARCADO"),
            std::to_string(aparcado) + "|1|1;");

  Linea(*t, "CAFE", 1, 1.3);
  ASSERT_EQ(Consolidado(*t), "");
  EXPECT_EQ(t->TicketDef, 1);
  EXPECT_EQ(Contador(), 2);
  EXPECT_EQ(Finales(), 1);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM LINEAVENTA WHERE TICKET_ = 1"), 3);

  // A second device that never heard of the final ticket finds it through the parked row.
  auto otroDispositivo = Ticket("C-1");
  otroDispositivo->SetNumeroAparcado(aparcado);
  otroDispositivo->SetSerieAparcado(1);
  otroDispositivo->SetCajaAparcado(1);
  otroDispositivo->SetAparcado(true);
  ASSERT_EQ(Consolidado(*otroDispositivo), "");
  EXPECT_EQ(otroDispositivo->TicketDef, 1);
  EXPECT_EQ(Finales(), 1);
  EXPECT_EQ(Contador(), 2);
}

TEST_F(Consolidar, ANumberAlreadyUsedIsRefusedWithTheMessageAndTheCounterStaysAdvanced) {
  TicketsGuardados(1);
  auto t = Ticket("C-2");
  EXPECT_EQ(Consolidado(*t), "Número de ticket 1 ya existente para la serie 1.\r\n\r\nRevise contadores en esa serie.");
  EXPECT_EQ(t->Numero, 0);
  EXPECT_EQ(t->TicketDef, 0);
  EXPECT_EQ(Contador(), 2) << "one number is drawn, and kept drawn";
  EXPECT_EQ(Finales(), 1);
  EXPECT_TRUE(LogHas("Número de ticket 1 ya existente"));

  // The next attempt draws the next number.
  EXPECT_EQ(Consolidado(*t), "");
  EXPECT_EQ(t->TicketDef, 2);
  EXPECT_EQ(Contador(), 3);
}

TEST_F(Consolidar, AFailureBetweenCounterAndTicketLeavesNeither) {
  working->Exec(
      "SET TERM ^ ;\n"
      "CREATE EXCEPTION SIN_LINEAS 'Disco lleno'^\n"
      "CREATE TRIGGER LINEAVENTA_LLENA FOR LINEAVENTA BEFORE INSERT AS BEGIN EXCEPTION SIN_LINEAS; END^\n"
      "SET TERM ; ^\n");
  auto t = Ticket("C-3");
  ASSERT_EQ(Aparcar(*t), "");
  EXPECT_EQ(Consolidado(*t), kTextoErrorBaseDatos) << "the database's own text goes to the log only";
  EXPECT_EQ(Finales(), 0);
  EXPECT_EQ(Contador(), 1);
  EXPECT_EQ(Filas("SELECT TICKET_DEF FROM TICKET_APARCADO"), "<null>;");
  EXPECT_TRUE(LogHas("Disco lleno"));
}

// Another device cancels the table while its bill is being made final, its cancel committed
// between the consolidation's reading of the table and its writing on it: here from inside the
// consolidation, the moment its final ticket is written (a trigger's autonomous transaction). The
// consolidation holds the table's row from before it reads the table, so such a cancel meets the
// row held, and no final ticket is left holding the lines of a table nobody will collect: the
// table is either still parked, naming its final ticket, or gone with no final ticket.
TEST_F(Consolidar, ATableCancelledWhileItsBillIsMadeFinalLeavesNoFinalTicketBehind) {
  auto t = Ticket("C-6");
  ASSERT_EQ(Aparcar(*t), "");
  const std::string n = std::to_string(t->NumeroAparcado);
  working->Exec(
      "SET TERM ^ ;\n"
      "CREATE TRIGGER TICKET_ANULA_LA_MESA FOR TICKET AFTER INSERT AS BEGIN IN AUTONOMOUS TRANSACTION DO BEGIN "
      "DELETE FROM LINEAVENTA_APARCADO WHERE TICKET_ = " + n + "; DELETE FROM TICKET_APARCADO WHERE TICKET_ = " + n +
      "; END END^\n"
      "SET TERM ; ^\n");
  Consolidado(*t);
  const int aparcados = Contar("SELECT COUNT(*) FROM TICKET_APARCADO WHERE TICKET_ = " + n);
  if (aparcados == 0) {
    EXPECT_EQ(Finales(), 0) << "a final ticket of a table that was cancelled";
  } else {
    EXPECT_EQ(Filas("SELECT COUNT(*) FROM TICKET T JOIN TICKET_APARCADO A ON A.TICKET_DEF = T.TICKET_ AND A.SERIE_DEF = "
                    "T.SERIE_"),
              std::to_string(Finales()) + ";");
  }
}

TEST_F(Consolidar, TwoDevicesConsolidatingOneTableAtOnceMakeOneFinalTicket) {
  auto aparcado = Ticket("C-5");
  ASSERT_EQ(Aparcar(*aparcado), "");
  llamada.reset();
  // Each device holds the parked ticket as it was before either consolidated it.
  std::unique_ptr<TTicket> tickets[2];
  std::string errores[2];
  for (auto& t : tickets) {
    t = Ticket("C-5");
    t->SetNumeroAparcado(aparcado->NumeroAparcado);
    t->SetSerieAparcado(1);
    t->SetCajaAparcado(1);
    t->SetAparcado(true);
  }
  auto dispositivo = [&](int i) {
    rest::ScopedCurrentSession scope(&session);
    Paso paso;
    paso.sesion.Usuario.SetLogin("ana");
    paso.sesion.Usuario.SetPass("ana1");
    paso.sesion.Usuario.Login(paso.sesion.Query(), false, "");
    paso.motor.ConsolidarTicket(*tickets[i], errores[i]);
  };
  std::thread a(dispositivo, 0), b(dispositivo, 1);
  a.join();
  b.join();
  EXPECT_EQ(errores[0], "");
  EXPECT_EQ(errores[1], "");
  EXPECT_EQ(Finales(), 1);
  EXPECT_EQ(Contador(), 2);
  EXPECT_EQ(tickets[0]->TicketDef, 1);
  EXPECT_EQ(tickets[1]->TicketDef, 1);
}

TEST_F(Consolidar, TheMainTillNumbersTicketsOfOtherSeries) {
  session.Put("CAJA_PRINCIPAL", "S");
  session.Put("CAJA", "3");
  auto t = Ticket("C-4");
  ASSERT_EQ(Consolidado(*t), "");
  EXPECT_EQ(t->Caja().CAJA_, 3);
  EXPECT_EQ(t->SerieDef, 2);
  EXPECT_EQ(Filas("SELECT TICKET_, SERIE_, CAJA_ FROM TICKET"), "1|2|3;");
  EXPECT_EQ(Contador(2), 2);
  EXPECT_EQ(Contador(1), 1);
}

}  // namespace
