#include <gtest/gtest.h>

#include "engine/motor_prueba.h"

namespace {

using testing_support::MotorPrueba;

class Motor : public MotorPrueba {};

TEST_F(Motor, OptionsAreReadFromTheCallersSessionAndOnlyAnUpperSTurnsASwitchOn) {
  TCartovaMethods& motor = Llamada();
  const struct {
    const char* valor;
    bool activa;
  } casos[] = {{"S", true}, {"s", false}, {"Y", false}, {"true", false}, {"", false}, {"SI", false}};
  for (const auto& c : casos) {
    session.Put("USAR_OFERTAS", c.valor);
    EXPECT_EQ(motor.OpcionActiva("USAR_OFERTAS"), c.activa) << c.valor;
  }
  EXPECT_EQ(motor.GetOpcion("NO_EXISTE"), "");
}

}  // namespace
