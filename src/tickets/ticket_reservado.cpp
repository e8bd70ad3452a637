// A ticket set aside under a number of its own: its TICKET_RESERVADO row, named by the number
// alone, and its lines in LINEAVENTA_RESERVADO (with their property values in
// VAL_PROP_LINEAVENTA_RESERVADO). The till program creates the header rows; here they are
// numbered, read, rewritten and deleted. Every statement runs in the caller's transaction.
#include <string>
#include <vector>

#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/db/rows.h"
#include "sales/cabecera_venta.h"
#include "sales/linea_venta.h"
#include "tickets/ticket.h"
#include "tickets/ticket_columnas.h"

namespace {

// The TICKET_RESERVADO columns an update rewrites: all but the key and the terminal that made it.
const std::vector<std::string_view>& ColumnasReservado() {
  static const std::vector<std::string_view> c = {
      "CAJA_", "TURNO", "VENDEDOR_", "NOMVENDEDOR", "ALMACEN_", "FECHA_APERTURA", "CLIENTE_",
      "LOCALIZADOR", "TIPOLOCALIZADOR", "NCOMENSALES", "FECHAAPERTURA", "FECHACIERRE",
      "NUMLINEAS", "NOMCLI", "PORDTO", "IMPORTEDTO", "PORCOMI_VENDEDOR", "BASE", "CUANTIAIVA",
      "CUANTIARECARGO", "IMPORTETOTAL", "CONTADO", "CUENTA", "TARJETA", "VALE", "POSARIN",
      "HABITACION_POSARIN", "BASE1", "BASE2", "BASE3", "BASEEXENTA", "IMPORTEIVA1",
      "IMPORTEIVA2", "IMPORTEIVA3", "RECARGO1", "RECARGO2", "RECARGO3", "REFERENCIA"};
  return c;
}

// Runs `sql` with the reserved number bound as its ":ticket_"; rows affected.
int EjecutarReservado(const TTicket& t, db::Statement& statement, const char* sql) {
  statement.Close();
  statement.SetSql(sql);
  statement.ParamByName("ticket_").SetInteger(t.Numero);
  return db::ExecuteAndClose(statement);
}

}  // namespace

int TTicket::GetNumeroReservado(db::Query& query) {
  query.Close();
  query.SetSql("SELECT ticket_ FROM ticket_reservado ORDER BY ticket_ ASC;");
  query.Open();
  Numero = cabecera_venta::PrimerNumeroLibre(query);
  return Numero;
}

int TTicket::SelectReservado(db::Query& query) {
  query.Close();
  query.SetSql("SELECT * FROM TICKET_RESERVADO WHERE TICKET_ = :TICKET_");
  query.ParamByName("TICKET_").SetInteger(Numero);
  query.Open();
  const int filas = query.RecordCount();
  if (filas > 0) {
    query.First();
    SetDatosReservado(query);
  }
  query.Close();
  return filas;
}

// A row that cannot be read whole throws: the ticket is then not to be used.
void TTicket::SetDatosReservado(db::DataSet& fila) {
  ticket_columnas::LeerCabecera(*this, fila);
  ticket_columnas::LeerTotales(*this, fila);
  ClearLineas();
  db::Query lineas(db::TransactionOf(fila));
  LoadLineasReservado(lineas);
}

int TTicket::LoadLineasReservado(db::Query& query) {
  query.Close();
  query.ClearSql();
  query.AddSql("SELECT DISTINCT L.*, V.*, A.*, AGE.ARTICULO_ AS TIENEEXTRAS");
  query.AddSql("FROM LINEAVENTA_RESERVADO L LEFT OUTER JOIN ARTICULO A ON L.ARTICULO_=A.ARTICULO_");
  query.AddSql("LEFT OUTER JOIN ARTGRUPOEXTRA AGE ON AGE.ARTICULO_=A.ARTICULO_");
  query.AddSql(
      "LEFT OUTER JOIN VAL_PROP_LINEAVENTA_RESERVADO V ON (L.TICKET_=V.TICKET_ AND "
      "L.NUM_LIN=V.NUM_LIN)");
  query.AddSql("WHERE L.TICKET_ = :TICKET_");
  query.AddSql("ORDER BY L.NUM_LIN ASC;");
  query.ParamByName("TICKET_").SetInteger(Numero);
  AbrirLineasGuardadas(query, "FROM LINEAVENTA_RESERVADO L WHERE L.TICKET_ = :TICKET_");
  const int filas = LeerLineas(query, FormaLineas::Reservado);
  query.Close();
  return filas;
}

// The rows take their NUM_LIN on from the ticket's line counter as it stands.
int TTicket::InsertLineasReservado(db::Statement& statement) {
  return EscribirLineas(statement, "LINEAVENTA_RESERVADO");
}

// The lines go with their property values, so rewritten lines never meet stale ones.
int TTicket::DeleteLineasReservado(db::Statement& statement) {
  EjecutarReservado(*this, statement,
                    "DELETE FROM VAL_PROP_LINEAVENTA_RESERVADO WHERE ticket_ = :ticket_");
  return EjecutarReservado(*this, statement,
                           "DELETE FROM LINEAVENTA_RESERVADO WHERE ticket_ = :ticket_");
}

int TTicket::DeleteReservado(db::Statement& statement) {
  DeleteLineasReservado(statement);
  return EjecutarReservado(*this, statement,
                           "DELETE FROM TICKET_RESERVADO WHERE ticket_ = :ticket_");
}

int TTicket::UpdateReservado(db::Statement& statement) {
  ComprobarLimites();
  statement.Close();
  statement.SetSql(ticket_columnas::SqlUpdate("TICKET_RESERVADO", ColumnasReservado(), "TICKET_"));
  ticket_columnas::EnlazarAbierto(*this, statement);
  const int filas = db::ExecuteAndClose(statement);
  // Lines written under a number with no header would be orphans nobody could read back.
  if (filas == 0)
    throw db::Error("El ticket reservado " + std::to_string(Numero) + " no existe");
  DeleteLineasReservado(statement);
  InsertLineasReservado(statement);
  return filas;
}
