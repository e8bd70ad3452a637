// Printing a table's bill: the draft bill from a print copy that does not outlive the print, or,
// with "CONSOLIDAR_TICKET_AL_IMPRIMIR" on, the ticket consolidated and printed as a final ticket.
#include <gtest/gtest.h>

#include <string>

#include "engine/impresion_prueba.h"

namespace {

using testing_support::ImpresionPrueba;
using testing_support::Veces;

class Cuenta : public ImpresionPrueba {
 protected:
  void SetUp() override {
    ImpresionPrueba::SetUp();
    session.Put("FORMATO_BORRADOR", "cuenta.rpt");
    session.Put("FORMATO_TICKET", "ticket.rpt");
    session.Put("IMPRESORA_TICKETS", "caja");
    session.Put("COPIAS_TICKET", "1");
  }
  std::unique_ptr<TTicket> Mesa() {
    auto t = Ticket("M01");
    Linea(*t, "CANA", "Caña", 2);
    Linea(*t, "CROQUETAS", "Croquetas de jamón", 1);
    return t;
  }
  std::string Imprimir(TTicket& t) {
    std::string error;
    Llamada().ImprimirCuentaOConsolidar(t, error);
    return error;
  }
  // Every job the till's printer got, one after the other.
  std::string Caja() {
    const auto impresos = Impresos();
    std::string todo;
    if (auto caja = impresos.find("caja"); caja != impresos.end())
      for (const std::string& j : caja->second) todo += j;
    return todo;
  }
};

TEST_F(Cuenta, TheDraftBillLeavesNoCopyBehindAndKeepsItsFirstTime) {
  auto t = Mesa();
  t->SetNumero(5);
  ASSERT_EQ(Imprimir(*t), "");
  EXPECT_EQ(Veces(Caja(), "CUENTA   Mesa M01"), 1);
  EXPECT_EQ(CopiasSinBorrar(), 0);
  EXPECT_EQ(Filas("TICKET"), 0);
  EXPECT_TRUE(t->ImpresoBorrador);
  EXPECT_EQ(t->Numero, 0);
  const TDateTime primera = t->HoraImpCuenta;
  EXPECT_FALSE(primera.IsZero());

  ASSERT_EQ(Imprimir(*t), "");
  EXPECT_EQ(Veces(Caja(), "CUENTA   Mesa M01"), 2);
  EXPECT_EQ(t->HoraImpCuenta, primera);
  EXPECT_EQ(CopiasSinBorrar(), 0);
}

TEST_F(Cuenta, WithConsolidationOnTheBillIsTheFinalTicketOnce) {
  session.Put("CONSOLIDAR_TICKET_AL_IMPRIMIR", "S");
  auto t = Mesa();
  ASSERT_EQ(Imprimir(*t), "");
  EXPECT_EQ(t->TicketDef, 1);
  EXPECT_EQ(t->SerieDef, 1);
  EXPECT_TRUE(t->ImpresoBorrador);
  EXPECT_EQ(Filas("TICKET"), 1);
  EXPECT_EQ(Veces(Caja(), "Ticket 1/1"), 1);
  EXPECT_EQ(CopiasSinBorrar(), 0);

  // Printed again, the same final ticket is updated and printed; no number is drawn.
  ASSERT_EQ(Imprimir(*t), "");
  EXPECT_EQ(t->TicketDef, 1);
  EXPECT_EQ(Filas("TICKET"), 1);
  EXPECT_EQ(Scalar("SELECT SIGUIENTETICKET FROM SERIE WHERE SERIE_ = 1"), "2");
  EXPECT_EQ(Veces(Caja(), "Ticket 1/1"), 2);
}

TEST_F(Cuenta, ARefusedNumberPrintsNothing) {
  session.Put("CONSOLIDAR_TICKET_AL_IMPRIMIR", "S");
  working->Exec("INSERT INTO TICKET (TICKET_, CAJA_, SERIE_) VALUES (1, 1, 1);");
  auto t = Mesa();
  EXPECT_EQ(Imprimir(*t), "Número de ticket 1 ya existente para la serie 1.\r\n\r\nRevise contadores en esa serie.");
  EXPECT_EQ(t->TicketDef, 0);
  EXPECT_TRUE(Impresos().empty());
  EXPECT_EQ(Filas("TICKET"), 1);
}

}  // namespace
