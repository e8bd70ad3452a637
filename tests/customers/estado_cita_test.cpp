/*
 * Checks that the proposed code is the lowest positive number not yet taken: 1 over an empty
 * table, 4 after 1, 2 and 3, and 2 when only 1 and 3 exist.
 */
#include "customers/estado_cita.h"

#include <gtest/gtest.h>

#include "numeracion.h"

namespace {

TEST(EstadoCita, NextCodeIsTheFirstFree) {
  struct Caso {
    std::vector<int> codigos;
    int esperado;
  } casos[] = {{{}, 1}, {{1, 2, 3}, 4}, {{1, 3}, 2}};
  for (const Caso& caso : casos) {
    TEstadoCita e;
    EXPECT_EQ(testing_support::CodigoPropuesto("ESTADOCITA", "ESTADO_", caso.codigos,
                                               [&](db::Query& q) { return int(e.GetNextCode(q).ToInt64()); }),
              caso.esperado);
  }
}

}  // namespace
