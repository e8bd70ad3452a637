/*
 * Reads and overwrites the table named in a ticket's COMANDA rows on the caller's query or
 * statement, so what Leer returns is the old table only until Avisada runs.
 */
#include "tickets/mesa_en_cocina.h"

#include "platform/db/query.h"
#include "platform/db/rows.h"

std::optional<TMesaEnCocina::Mesa> TMesaEnCocina::Leer(db::Query& query, int numero, int serie) {
  query.Close();
  // With several orders, as after a merge, the lowest IDCOMANDA that names a table decides.
  query.SetSql(
      "SELECT LOCALIZADOR, TIPOLOCALIZADOR FROM COMANDA WHERE TICKET_APARCADO = :TICKET_ AND "
      "SERIE_APARCADO = :SERIE_ AND LOCALIZADOR IS NOT NULL ORDER BY IDCOMANDA");
  query.ParamByName("TICKET_").SetInteger(numero);
  query.ParamByName("SERIE_").SetInteger(serie);
  query.Open();
  std::optional<Mesa> mesa;
  if (!query.Eof())
    mesa = Mesa{query.FieldByName("LOCALIZADOR").AsString(), query.FieldByName("TIPOLOCALIZADOR").AsString()};
  query.Close();
  return mesa;
}

void TMesaEnCocina::Avisada(db::Statement& sql, int numero, int serie, const Mesa& mesa) {
  sql.Close();
  // Updates all the ticket's orders, even those Leer skips for a null LOCALIZADOR, so they agree
  // afterwards; without an order, nothing is inserted.
  sql.SetSql(
      "UPDATE COMANDA SET LOCALIZADOR = :LOCALIZADOR, TIPOLOCALIZADOR = :TIPOLOCALIZADOR "
      "WHERE TICKET_APARCADO = :TICKET_ AND SERIE_APARCADO = :SERIE_");
  sql.ParamByName("LOCALIZADOR").SetString(mesa.localizador);
  sql.ParamByName("TIPOLOCALIZADOR").SetString(mesa.tipo);
  sql.ParamByName("TICKET_").SetInteger(numero);
  sql.ParamByName("SERIE_").SetInteger(serie);
  db::ExecuteAndClose(sql);
}
