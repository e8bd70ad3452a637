// The print copy of a ticket: the rows that kitchen orders, course calls, table-change slips
// and bills are printed from (TICKET_TEMP, LINEAVENTA_TEMP). A copy lives for one print and its
// number is handed out again once the copy is gone.
#include <vector>

#include "platform/db/lock_retry.h"
#include "platform/db/query.h"
#include "platform/db/rows.h"
#include "platform/text.h"
#include "sales/cabecera_venta.h"
#include "sales/linea_venta.h"
#include "tickets/ticket.h"
#include "tickets/ticket_columnas.h"
#include "tills/caja.h"

namespace {

// The TICKET_TEMP columns in the order the insert names them.
const std::vector<std::string_view>& ColumnasTemp() {
  static const std::vector<std::string_view> c = {
      "TICKET_", "CAJA_", "TURNO", "VENDEDOR_", "NOMVENDEDOR", "ALMACEN_", "SERIE_",
      "FECHA_APERTURA", "CLIENTE_", "LOCALIZADOR", "TIPOLOCALIZADOR", "NCOMENSALES",
      "FECHAAPERTURA", "FECHACIERRE", "NUMLINEAS", "NOMCLI", "PORDTO", "IMPORTEDTO",
      "PORCOMI_VENDEDOR", "BASE", "CUANTIAIVA", "CUANTIARECARGO", "IMPORTETOTAL", "CONTADO",
      "CUENTA", "TARJETA", "VALE", "POSARIN", "HABITACION_POSARIN", "BASE1", "BASE2", "BASE3",
      "BASEEXENTA", "IMPORTEIVA1", "IMPORTEIVA2", "IMPORTEIVA3", "RECARGO1", "RECARGO2",
      "RECARGO3", "CAMBIO", "IMPRESO", "VALIDADO", "BONIFICACION", "APAGAR", "NUMCOMANDA",
      "REFERENCIA", "ID_TERMINAL", "HORAIMPCUENTA"};
  return c;
}

}  // namespace

int TTicket::GetSiguienteNumeroTemp(db::Query& query, db::Statement& statement) {
  TSerie::Bloquear(statement, Caja().Serie.SERIE_);

  query.Close();
  // puerta-segura: holds the till's temporary numbers while reading them, one statement over many rows
  query.SetSql(
      "SELECT ticket_ FROM ticket_temp WHERE serie_=:serie_ AND caja_=:caja_ ORDER BY ticket_ "
      "ASC WITH LOCK;");
  query.ParamByName("caja_").SetInteger(Caja().CAJA_);
  query.ParamByName("serie_").SetInteger(Caja().Serie.SERIE_);
  // The first number from 1 that no copy of this till and series holds. A copy another
  // connection is deleting holds its row until it commits; the rows are read again then.
  NumeroTemp = db::RetryIfLocked(query.transaction(), [&] {
    query.Open();
    return cabecera_venta::PrimerNumeroLibre(query);
  });
  // Lines under a number no copy's header holds are what an earlier copy left (a service stopped
  // while it removed them, or another program's): under the series' hold no copy of this till and
  // series is being written, so they go before this copy writes its own lines under that number.
  for (const char* tabla : {"VAL_PROP_LINEAVENTA_TEMP", "LINEAVENTA_TEMP"}) {
    statement.Close();
    statement.SetSql(std::string("DELETE FROM ") + tabla + " WHERE TICKET_ = :TICKET_ AND CAJA_ = :CAJA_ AND SERIE_ = :SERIE_");
    statement.ParamByName("TICKET_").SetInteger(NumeroTemp);
    statement.ParamByName("CAJA_").SetInteger(Caja().CAJA_);
    statement.ParamByName("SERIE_").SetInteger(Caja().Serie.SERIE_);
    db::RetryIfLocked(statement.transaction(), [&] { db::ExecuteAndClose(statement); });
  }
  return NumeroTemp;
}

int TTicket::InsertTemp(db::Statement& statement) {
  ComprobarLimites();
  statement.Close();
  statement.SetSql(ticket_columnas::SqlInsert("TICKET_TEMP", ColumnasTemp()));
  ticket_columnas::Enlazar(*this, statement);
  statement.ParamByName("TICKET_").SetInteger(NumeroTemp);
  // The seller is the ticket's, or the first line's when the ticket has none; with neither the
  // copy names no seller.
  const bool sinVendedor = text::IsBlankText(Vendedor.GetVendedor(), text::Blanks::Space);
  if (sinVendedor && lineas_.empty()) statement.ParamByName("VENDEDOR_").SetNull();
  const int filas = db::ExecuteAndClose(statement);
  InsertLineasTemp(statement);
  return filas;
}

int TTicket::InsertLineasTemp(db::Statement& statement) {
  NumLineas = 0;
  // The copy's rows are numbered by their places in it; the ticket's lines keep the numbers the
  // table knows them by, for what the call writes after the print (a bill parked after it, a
  // course called and parked, the kitchen monitors' rows), however the insert ends.
  std::vector<int> numeros;
  for (const auto& l : lineas_) numeros.push_back(l ? l->NUM_LIN_ART : -1);
  const struct Devolver {
    TListaLineas& lineas;
    const std::vector<int>& numeros;
    ~Devolver() {
      for (size_t i = 0; i < lineas.size() && i < numeros.size(); ++i)
        if (lineas[i]) lineas[i]->SetNumLinArt(numeros[i]);
    }
  } devolver{lineas_, numeros};
  EscribirLineas(statement, "LINEAVENTA_TEMP");
  return static_cast<int>(lineas_.size());
}
