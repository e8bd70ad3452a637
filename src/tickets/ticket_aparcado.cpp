#include <stdexcept>

#include "platform/db/query.h"
#include "tickets/ticket.h"
#include "tills/caja.h"

void TTicket::Aparcar(db::Statement&, db::Query&) { throw std::logic_error("not built yet"); }
int TTicket::InsertAparcado(db::Statement&) { throw std::logic_error("not built yet"); }
int TTicket::UpdateAparcado(db::Statement&) { throw std::logic_error("not built yet"); }
int TTicket::SelectAparcado(db::Query&) { throw std::logic_error("not built yet"); }
int TTicket::GetIdAparcado(db::Query&) { throw std::logic_error("not built yet"); }
void TTicket::SetDatosAparcado(db::DataSet&) { throw std::logic_error("not built yet"); }
int TTicket::LoadLineasAparcado(db::Query&) { throw std::logic_error("not built yet"); }
void TTicket::InsertLineasAparcado(db::Statement&) { throw std::logic_error("not built yet"); }
int TTicket::ValidarAparcado(db::Statement&, bool) { throw std::logic_error("not built yet"); }
bool TTicket::ExisteTicketDef(db::Statement&) { throw std::logic_error("not built yet"); }

namespace {

// Runs `sql` on the parked ticket's key: its parked number and series, or, without
// `porAparcado`, the ticket's own number and its till's series.
int EjecutarAparcado(const TTicket& t, db::Statement& statement, bool porAparcado,
                     const char* sql) {
  statement.Close();
  statement.SetSql(sql);
  statement.ParamByName("ticket_").SetInteger(porAparcado ? t.NumeroAparcado : t.Numero);
  statement.ParamByName("serie_").SetInteger(porAparcado ? t.SerieAparcado
                                                         : t.Caja().Serie.SERIE_);
  statement.ExecQuery();
  const int rows = statement.RowsAffected();
  statement.Close();
  return rows;
}

}  // namespace

// The lines go with their property values.
int TTicket::DeleteLineasAparcado(db::Statement& statement, bool porAparcado) {
  EjecutarAparcado(*this, statement, porAparcado,
                   "DELETE FROM VAL_PROP_LINEAVENTA_APARCADO WHERE ticket_ = :ticket_ AND "
                   "serie_ = :serie_");
  return EjecutarAparcado(
      *this, statement, porAparcado,
      "DELETE FROM LINEAVENTA_APARCADO WHERE ticket_ = :ticket_ AND serie_ = :serie_");
}

int TTicket::DeleteAparcado(db::Statement& statement, bool porAparcado) {
  DeleteLineasAparcado(statement, porAparcado);
  const int filas = EjecutarAparcado(
      *this, statement, porAparcado,
      "DELETE FROM TICKET_APARCADO WHERE ticket_ = :ticket_ AND serie_ = :serie_");
  if (EliminarComandaCerrarVenta)
    EjecutarAparcado(*this, statement, porAparcado,
                     "DELETE FROM COMANDA WHERE ticket_aparcado = :ticket_ AND serie_aparcado = "
                     ":serie_");
  Aparcado = false;
  if (!porAparcado) Numero = 0;
  NumeroAparcado = SerieAparcado = CajaAparcado = 0;
  return filas;
}
