// The portfolio's business objects in the shared table of row checks. Left out on purpose: a
// portfolio movement, whose Clear keeps its seller and leaves it not new and whose Assign leaves
// its references, and the due dates, whose Clear changes nothing.
#include <deque>
#include <memory>
#include <string>

#include "portfolio/banco.h"
#include "portfolio/concepto_cartera.h"
#include "portfolio/cuenta_bancaria.h"
#include "portfolio/forma_pago.h"
#include "support/tabla_objetos.h"

namespace testing_support {

// A bank reloads its province and country after its row: they must be stored.
template <>
struct Preparacion<TBanco> {
  static void Objeto(TBanco&) {}
  static void Filas(TestDatabase& tdb, const TBanco& b) {
    const std::string pais = std::to_string(b.Pais.GetCodigo());
    tdb.Exec("INSERT INTO PAIS (PAIS_, PAIS) VALUES (" + pais + ", 'Portugal');"
             "INSERT INTO PROVINCIA (PAIS_, PROVINCIA_, PROVINCIA) VALUES (" + pais + ", " +
             std::to_string(b.Provincia.GetCodigo()) + ", 'Faro');");
  }
};

// An account's key is its bank's entity and branch, and a copy leaves the bank as it is: every
// account of the table hangs from one bank.
template <>
struct Preparacion<TCuentaBancaria> {
  static void Objeto(TCuentaBancaria& c) {
    static TBanco banco;
    c.Banco = &banco;
  }
  static void Filas(TestDatabase&, const TCuentaBancaria&) {}
};

// The two sides of a portfolio concept, checked through the columns their base declares.
template <class Lado>
struct ConceptoDe : Lado {
  static const ::Columnas<ConceptoDe>& Definicion() {
    static const auto c = ::Columnas<ConceptoDe>::De(TConceptoCartera::Definicion());
    return c;
  }
};
using ConceptoCliente = ConceptoDe<TConceptoCarteraCliente>;
using ConceptoProveedor = ConceptoDe<TConceptoCarteraProveedor>;

using Objetos = ::testing::Types<TBanco, TCuentaBancaria, ConceptoCliente,
                                 ConceptoProveedor, TFormaPago>;
INSTANTIATE_TYPED_TEST_SUITE_P(Cartera, TablaObjetos, Objetos);
}  // namespace testing_support

