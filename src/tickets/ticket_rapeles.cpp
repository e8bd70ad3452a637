// The customer's rebate agreements on a collected ticket: when its stock goes out, each line an
// agreement of the ticket's customer covers records the agreement and what it has generated;
// when the stock comes back, that record is cleared. Either way the agreement is recounted and
// stored. Everything runs in the caller's transaction.
#include "platform/db/query.h"
#include "platform/db/rows.h"
#include "sales/linea_venta.h"
#include "sales/rapeles_lineas.h"
#include "tickets/ticket.h"
#include "tills/caja.h"

namespace {

// Writes the line's rebate record into its own row of the stored ticket (not its set-menu dishes
// nor its extras, which share its place in the ticket); rows updated.
int AnotarRapel(db::Statement& s, const TTicket& t, const TLineaVenta& l) {
  s.Close();
  s.SetSql(
      "UPDATE LINEAVENTA SET RAPEL_GENERADO = :RAPEL_GENERADO, RAPEL_CODIGO = :RAPEL_CODIGO "
      "WHERE TICKET_ = :TICKET_ AND SERIE_ = :SERIE_ AND NUM_LIN_ART = :NUM_LIN_ART "
      "AND ESEXTRA = 0 AND PARTEDEMENU = 'N'");
  s.ParamByName("RAPEL_GENERADO").SetDouble(l.RAPEL_GENERADO);
  s.ParamByName("RAPEL_CODIGO").SetInteger(l.RAPEL_CODIGO);
  s.ParamByName("TICKET_").SetInteger(t.Numero);
  s.ParamByName("SERIE_").SetInteger(t.Caja().Serie.SERIE_);
  s.ParamByName("NUM_LIN_ART").SetInteger(l.NUM_LIN_ART);
  return db::ExecuteAndClose(s);
}

}  // namespace

void TTicket::ActualizarRapeles(db::Statement& statement) {
  RegistrarRapeles(lineas_, Cliente.CLIENTE_, FechaApertura, statement, RegistroRapel::Aplicar,
                   [&](TLineaVenta& l) { AnotarRapel(statement, *this, l); });
}

void TTicket::RevertirRapeles(db::Statement& statement) {
  RegistrarRapeles(lineas_, Cliente.CLIENTE_, FechaApertura, statement, RegistroRapel::Revertir,
                   [&](TLineaVenta& l) { AnotarRapel(statement, *this, l); });
}
