// The customers' business objects in the shared table of row checks.
#include <string>

#include "customers/cliente.h"
#include "customers/pais.h"
#include "customers/provincia.h"
#include "support/tabla_objetos.h"

namespace testing_support {

// A copy leaves the province's country as it is, so both sides start in the sample row's
// country; a province reads its country through its region, so both are stored.
template <>
struct Preparacion<TProvincia> {
  static void Objeto(TProvincia& p) {
    TProvincia muestra;
    Rellenar(muestra);
    p.Pais->Assign(*muestra.Pais);
  }
  static void Filas(TestDatabase& tdb, const TProvincia& p) {
    const std::string pais = std::to_string(p.Pais->PAIS_);
    tdb.Exec("INSERT INTO PAIS (PAIS_, PAIS) VALUES (" + pais + ", '" + p.Pais->PAIS + "');"
             "INSERT INTO AUTONOMIA (AUTONOMIA_, AUTONOMIA, PAIS_) VALUES (" +
             std::to_string(p.AUTONOMIA_) + ", 'Algarve', " + pais + ");");
  }
};

using Objetos = ::testing::Types<TCliente, TPais, TProvincia>;
INSTANTIATE_TYPED_TEST_SUITE_P(Clientes, TablaObjetos, Objetos);
}  // namespace testing_support
