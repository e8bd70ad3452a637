/*
 * Holds a till shift with the parts it owns and asks CAJATURNO whether it is open or closed. Both
 * questions go through Buscar, which adds their condition to the same search by till, number and
 * opening day. Only a positive answer changes the two flags.
 */
#include "tills/turno.h"

#include "platform/db/query.h"
#include "tills/caja.h"
#include "tills/conjunto_movimientos_caja.h"
#include "tills/recuento_saldo_final.h"

TTurno::TTurno()
    : Caja(std::make_unique<TCaja>()),
      Recuento1(std::make_unique<TRecuentoSaldoFinal>()),
      MovimientosCaja(std::make_unique<TConjuntoMovimientosCaja>()),
      Recuento2(std::make_unique<TRecuentoSaldoFinal>()) {
  MovimientosCaja->Turno = this;
}

TTurno::~TTurno() = default;

TTurno& TTurno::Assign(const TTurno& other) {
  TURNO = other.TURNO;
  VendedorApertura.Assign(other.VendedorApertura);
  VendedorCierre.Assign(other.VendedorCierre);
  FECHA_APERTURA = other.FECHA_APERTURA;
  FechaHora = other.FechaHora;
  // Contents are copied into the objects this shift already owns, so the two shifts share none of
  // them.
  Caja->Assign(*other.Caja);
  Cerrado = other.Cerrado;
  Abierto = other.Abierto;
  Recuento1->Assign(*other.Recuento1);
  Recuento2->Assign(*other.Recuento2);
  MovimientosCaja->Assign(*other.MovimientosCaja);
  return *this;
}

bool TTurno::Buscar(db::Query& query, const char* condicion) {
  query.Close();
  query.ClearSql();
  query.AddSql(
      "SELECT * FROM CAJATURNO WHERE CAJA_ = :CAJA_ AND TURNO = :TURNO AND FECHA_APERTURA = "
      ":FECHA_APERTURA");
  // Joined to the SQL as text, so it must start with AND.
  query.AddSql(condicion);
  query.ParamByName("CAJA_").SetInteger(Caja->CAJA_);
  query.ParamByName("TURNO").SetInteger(TURNO);
  // The time is dropped: a shift opened at 09:30 is searched by its day alone.
  query.ParamByName("FECHA_APERTURA").SetDateTime(FECHA_APERTURA.DatePart());
  query.Open();
  const bool encontrado = query.RecordCount() > 0;
  query.Close();
  return encontrado;
}

bool TTurno::EstaAbierto(db::Query& query) {
  // One empty closing column is enough to count as open. A missing row also gives false, so false
  // does not mean closed.
  if (!Buscar(query, "AND (FECHA_CIERRE IS NULL OR SALDO_CIERRE IS NULL OR VENDEDOR_CIERRE IS NULL)"))
    return false;
  Abierto = true;
  Cerrado = false;
  return true;
}

bool TTurno::EstaCerrado(db::Query& query) {
  if (!Buscar(query,
              "AND (FECHA_CIERRE IS NOT NULL AND SALDO_CIERRE IS NOT NULL AND VENDEDOR_CIERRE IS NOT NULL)"))
    return false;
  Abierto = false;
  Cerrado = true;
  return true;
}
