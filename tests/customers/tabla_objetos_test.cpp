// The customers' business objects in the shared table of row checks.
#include <cmath>
#include <memory>
#include <string>

#include "catalogue/articulo_propio.h"
#include "catalogue/familia.h"
#include "catalogue/sub_familia.h"
#include "customers/automovil.h"
#include "customers/centros_administrativos.h"
#include "customers/cita.h"
#include "customers/cliente.h"
#include "customers/estado_cita.h"
#include "customers/grupo_cliente.h"
#include "customers/pais.h"
#include "customers/posible_cliente.h"
#include "customers/provincia.h"
#include "customers/rapel.h"
#include "customers/ruta.h"
#include "customers/tipo_tarjeta_fidelizacion.h"
#include "customers/vale.h"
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

// A customer's select reloads its province and country and joins its group and route: their
// rows must be there.
template <>
struct Preparacion<TCliente> {
  static void Objeto(TCliente&) {}
  static void Filas(TestDatabase& tdb, const TCliente& c) {
    db::Transaction tr(tdb.database());
    db::Statement s(tr);
    s.SetSql("INSERT INTO PAIS (PAIS_, PAIS) VALUES (:PAIS_, :PAIS)");
    s.ParamByName("PAIS_").SetInteger(c.Pais->PAIS_);
    s.ParamByName("PAIS").SetString(c.Pais->PAIS);
    s.ExecQuery();
    s.SetSql("INSERT INTO PROVINCIA (PAIS_, PROVINCIA_, PROVINCIA) VALUES (:PAIS_, :PROVINCIA_, :PROVINCIA)");
    s.ParamByName("PAIS_").SetInteger(c.Pais->PAIS_);
    s.ParamByName("PROVINCIA_").SetInteger(c.Provincia->PROVINCIA_);
    s.ParamByName("PROVINCIA").SetString(c.Provincia->PROVINCIA);
    s.ExecQuery();
    s.SetSql("INSERT INTO GRUPO_CLIENTE (GRUPO_CLIENTE_) VALUES (:G)");
    s.ParamByName("G").SetString(c.Grupo->GRUPO_CLIENTE_);
    s.ExecQuery();
    s.SetSql("INSERT INTO RUTA (RUTA_) VALUES (:R)");
    s.ParamByName("R").SetString(c.Ruta->RUTA_);
    s.ExecQuery();
    tr.Commit();
  }
};

// An appointment's state must be stored.
template <>
struct Preparacion<TCita> {
  static void Objeto(TCita&) {}
  static void Filas(TestDatabase& tdb, const TCita& c) {
    tdb.Exec("INSERT INTO ESTADOCITA (ESTADO_, NOMBRE) VALUES (" + std::to_string(c.Estado->ESTADO_) +
             ", 'Reservada');");
  }
};

// An agreement's customer and scope are its own objects, made when it loads a row: the sample
// holds all four so that their codes are filled and read back.
template <>
struct Preparacion<TRapel> {
  static void Objeto(TRapel& r) {
    r.Cliente = std::make_unique<TCliente>();
    r.Articulo = std::make_unique<TArticuloPropio>();
    r.SubFamilia = std::make_unique<TSubFamilia>();
    r.Familia = std::make_unique<TFamilia>();
  }
  static void Filas(TestDatabase&, const TRapel&) {}
};

// A tier's bounds are whole numbers in the table.
template <>
struct AjusteMuestra<TRapelTramo> {
  static void Aplicar(TRapelTramo& t) {
    t.UDS_INICIAL = std::trunc(t.UDS_INICIAL);
    t.UDS_FINAL = std::trunc(t.UDS_FINAL);
  }
};

using Objetos = ::testing::Types<TCliente, TPais, TProvincia, TGrupoCliente, TRuta,
                                 TTipoTarjetaFidelizacion, TPosibleCliente, TAutomovil, TVale,
                                 TEstadoCita, TCentrosAdministrativos, TCita, TRapel,
                                 TRapelTramo>;
INSTANTIATE_TYPED_TEST_SUITE_P(Clientes, TablaObjetos, Objetos);
}  // namespace testing_support
