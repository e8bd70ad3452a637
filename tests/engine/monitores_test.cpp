// The kitchen-monitor half of a kitchen send: parking, kitchen rows, "sent" marks and the lock of
// the parked ticket, stored together or not at all.
#include <gtest/gtest.h>

#include <string>

#include "engine/mesa_prueba.h"

namespace {

using testing_support::MesaPrueba;

class Monitores : public MesaPrueba {
 protected:
  std::string Enviar(TTicket& t, bool modo) {
    std::string error;
    Llamada().enviarMonitoresCocina(t, modo, error);
    return error;
  }
  std::string Aparcar(TTicket& t) {
    std::string error;
    Llamada().AparcarTicket(t, error);
    return error;
  }
  std::string Aparcado(int numero) {
    return Filas("SELECT VALIDADO FROM TICKET_APARCADO WHERE TICKET_ = " + std::to_string(numero));
  }
  std::string Marcas(int numero) {
    return Filas("SELECT ARTICULO_, COMANDAIMPRESA, UDS_COMANDA FROM LINEAVENTA_APARCADO WHERE TICKET_ = " +
                 std::to_string(numero) + " ORDER BY NUM_LIN");
  }
};

TEST_F(Monitores, TheSwitchAndTheModeDecideWhichStepsRun) {
  const struct {
    bool envioMonitores, modo;
    bool aparcadoAntes;
    const char* validado;
    int filasCocina;  // rows for the croquettes on monitor M1
  } casos[] = {
      {false, false, true, "S;", 0},
      {false, true, false, "N;", 0},
      {false, true, true, "N;", 0},
      {true, false, false, "S;", 1},
      {true, false, true, "S;", 1},
      {true, true, false, "N;", 1},
  };
  int i = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(::testing::Message() << "switch " << c.envioMonitores << ", mode " << c.modo << ", parked before "
                                      << c.aparcadoAntes);
    data->EnvioMonitores = c.envioMonitores;
    auto t = Ticket("M-" + std::to_string(++i));
    if (c.aparcadoAntes) {
      ASSERT_EQ(Aparcar(*t), "");
    }
    ASSERT_EQ(Enviar(*t, c.modo), "");
    ASSERT_GT(t->NumeroAparcado, 0);
    const int n = t->NumeroAparcado;
    EXPECT_EQ(Aparcado(n), c.validado);
    EXPECT_EQ(t->GetValidadoAparcado(), std::string(c.validado) == "S;");
    EXPECT_EQ(Marcas(n), "CANA|S|2;CROQUETAS|S|1;");
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM LINEACOMANDA WHERE TICKET_APARCADO = " + std::to_string(n)),
              c.filasCocina);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM COMANDA WHERE IDCOMANDA = " + std::to_string(n)), c.filasCocina);
  }
}

// Without the monitors a plain send marks and holds the parked copy the ticket names; a ticket
// that was never parked has none, and the send still succeeds.
TEST_F(Monitores, APlainSendOfATicketNeverParkedStoresNothingAndSucceeds) {
  auto t = Ticket("M-10");
  EXPECT_EQ(Enviar(*t, false), "");
  EXPECT_EQ(Aparcados(), 0);
  EXPECT_FALSE(t->Aparcado);
  EXPECT_FALSE(t->GetValidadoAparcado());
  EXPECT_FALSE(LogHas("enviarMonitoresCocina::Error"));
}

TEST_F(Monitores, AFailedKitchenRowUndoesTheParkingOfTheSameSend) {
  data->EnvioMonitores = true;
  working->Exec(
      "SET TERM ^ ;\n"
      "CREATE EXCEPTION COCINA_CERRADA 'Cocina cerrada'^\n"
      "CREATE TRIGGER LINEACOMANDA_CERRADA FOR LINEACOMANDA BEFORE INSERT AS BEGIN EXCEPTION COCINA_CERRADA; END^\n"
      "SET TERM ; ^\n");
  auto t = Ticket("M-11");
  const std::string error = Enviar(*t, true);
  EXPECT_EQ(error.rfind("Error enviarMonitoresCocina::EnviarComandaMonitores: ", 0), 0u) << error;
  EXPECT_NE(error.find("Cocina cerrada"), std::string::npos) << error;
  EXPECT_EQ(Aparcados(), 0);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM COMANDA"), 0);
  // The ticket is as it came: not parked, nothing sent; the device can send it again.
  EXPECT_FALSE(t->Aparcado);
  EXPECT_EQ(t->NumeroAparcado, 0);
  EXPECT_FALSE(t->GetLinea(1)->COMANDAIMPRESA);
}

}  // namespace
