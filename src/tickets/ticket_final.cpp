// The final ticket: its TICKET row, its lines in LINEAVENTA (with their property values in
// VAL_PROP_LINEAVENTA), its payment rows and its due date.
#include <memory>

#include "customers/cliente.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/db/rows.h"
#include "portfolio/conjunto_importes_fp.h"
#include "sales/cabecera_venta.h"
#include "sales/linea_venta.h"
#include "tickets/ticket.h"
#include "tickets/vendido.h"
#include "tickets/ticket_columnas.h"
#include "tills/caja.h"
#include "tills/ticket_bai.h"

namespace {

// The TICKET columns in the order the insert names them.
const std::vector<std::string_view>& ColumnasTicket() {
  // Update walks this list as well and takes its columns from TIPOLOCALIZADOR onwards. Moving a
  // column across that point changes what Update writes, and a column placed before it is updated
  // only if Update names it by hand.
  static const std::vector<std::string_view> c = {
      "TICKET_", "CAJA_", "TURNO", "VENDEDOR_", "NOMVENDEDOR", "ALMACEN_", "SERIE_",
      "FECHA_APERTURA", "CLIENTE_", "LOCALIZADOR", "TIPOLOCALIZADOR", "NCOMENSALES",
      "FECHAAPERTURA", "FECHACIERRE", "NUMLINEAS", "NOMCLI", "PORDTO", "IMPORTEDTO",
      "PORCOMI_VENDEDOR", "BASE", "CUANTIAIVA", "CUANTIARECARGO", "IMPORTETOTAL", "CONTADO",
      "CUENTA", "TARJETA", "VALE", "OTRASFP", "POSARIN", "HABITACION_POSARIN", "BASE1", "BASE2",
      "BASE3", "BASEEXENTA", "IMPORTEIVA1", "IMPORTEIVA2", "IMPORTEIVA3", "RECARGO1", "RECARGO2",
      "RECARGO3", "CAMBIO", "IMPRESO", "VALIDADO", "BONIFICACION", "APAGAR", "SINCRONIZADO",
      "OBSERVACIONES", "NUMCOMANDA", "REFERENCIA", "ID_TERMINAL", "HORAIMPCUENTA", "ID",
      "TFIDE_NUMERO_", "TFIDE_MOV_PUNTOS", "TPVPC_CECABANK", "TPVPC_REDSYS", "TICKETBAI_ID",
      "SERIE_TICKET_RECT", "NUMERO_TICKET_RECT", "ENVIADO_EMAIL"};
  return c;
}

// The key of the stored ticket: its number and its till's series.
void EnlazarClave(const TTicket& t, db::SqlCommand& cmd) {
  cmd.ParamByName("TICKET_").SetInteger(t.Numero);
  cmd.ParamByName("SERIE_").SetInteger(t.Caja().Serie.SERIE_);
}

int Ejecutar(db::Statement& statement) {
  statement.ExecQuery();
  // The count is taken while the statement is still open, since it belongs to the execution just
  // done.
  const int rows = statement.RowsAffected();
  statement.Close();
  return rows;
}

// One statement on the stored ticket: its key, and the till when the text names CAJA_.
int EjecutarSobreTicket(const TTicket& t, db::Statement& statement, const std::string& sql) {
  statement.Close();
  statement.SetSql(sql);
  EnlazarClave(t, statement);
  if (db::Param* caja = statement.FindParam("CAJA_")) caja->SetInteger(t.Caja().CAJA_);
  return Ejecutar(statement);
}

// A statement on the stored header, every parameter bound from the ticket; rows affected.
int ActualizarCabecera(const TTicket& t, db::Statement& statement, const std::string& sql) {
  statement.Close();
  statement.SetSql(sql);
  ticket_columnas::Enlazar(t, statement);
  return Ejecutar(statement);
}

}  // namespace

bool TTicket::Exists(db::Query& query) {
  query.Close();
  query.SetSql("SELECT TICKET_ FROM TICKET WHERE TICKET_ = :TICKET_ AND SERIE_ = :SERIE_");
  EnlazarClave(*this, query);
  query.Open();
  // Exactly one row counts as stored; no row, or more than one, answers false.
  const bool uno = query.RecordCount() == 1;
  query.Close();
  return uno;
}

TTicket::EstadoFinal TTicket::EstadoTicketFinal(db::Query& query, int numero, int serie) {
  // Works on the number and series passed in, not on a loaded ticket. Whatever is neither
  // NoGuardado nor Cuenta ends up as Cobrado.
  switch (venta::LeerFinal(query, numero, serie)) {
    case venta::Final::NoGuardado:
      return EstadoFinal::NoGuardado;
    case venta::Final::Cuenta:
      return EstadoFinal::SinCobrar;
    case venta::Final::Venta:
      break;
  }
  return EstadoFinal::Cobrado;
}

int TTicket::Select(db::Query& query) {
  // Done before the search, so a ticket that is not found ends without the lines of the previous
  // one. Its other header fields are left as they were.
  ClearLineas();
  query.Close();
  query.SetSql("SELECT * FROM TICKET WHERE TICKET_ = :TICKET_ AND SERIE_ = :SERIE_");
  EnlazarClave(*this, query);
  query.Open();
  const int filas = query.RecordCount();
  if (filas > 0) {
    query.First();
    SetDatos(query);
  }
  // Reuses the query that held the header row, so it has to wait until SetDatos has read
  // everything it needs from that row.
  LoadFormasPago(query);
  query.Close();
  return filas;
}

void TTicket::SetDatos(db::DataSet& fila) {
  // A second query in the row's own transaction. The customer, lines and due date are read through
  // it while fila stays on its record, and they see the same data as the header.
  db::Query aux(db::TransactionOf(fila));
  auto campo = [&](const char* n) -> db::Field& { return fila.FieldByName(n); };
  // Gives null when the row lacks the column. Each field read this way then keeps its earlier
  // value, so a ticket object used again can carry one over from the ticket before.
  auto opcional = [&](const char* n) { return fila.FindField(n); };
  Numero = campo("TICKET_").AsInteger();
  Turno.TURNO = campo("TURNO").AsInteger();
  Vendedor.SetVendedor(campo("VENDEDOR_").AsString());
  Vendedor.Nombre = campo("NOMVENDEDOR").AsString();
  Caja().CAJA_ = campo("CAJA_").AsInteger();
  Caja().Almacen.ALMACEN_ = campo("ALMACEN_").AsString();
  Caja().Serie.SERIE_ = campo("SERIE_").AsInteger();
  Turno.FECHA_APERTURA = campo("FECHA_APERTURA").AsDateTime();
  if (db::Field* f = opcional("CID")) CID = f->AsString();
  Cliente.CLIENTE_ = campo("CLIENTE_").AsInteger();
  // Needs the code set just above. It comes before the name and discount are assigned from the
  // ticket row, so that the values stored with the sale have the last word over the customer's
  // present ones.
  Cliente.Select(aux);
  Localizador.LOCALIZADOR_ = campo("LOCALIZADOR").AsString();
  Localizador.TIPO = campo("TIPOLOCALIZADOR").AsString();
  Localizador.NCOMENSALES = campo("NCOMENSALES").AsInteger();
  FechaApertura = campo("FECHAAPERTURA").AsDateTime();
  FechaCierre = campo("FECHACIERRE").AsDateTime();
  Cliente.NOMBRE = NomCli = campo("NOMCLI").AsString();
  ticket_columnas::LeerImportes(*this, fila);
  // PorDto comes from the row through LeerImportes, so this has to follow that call.
  Cliente.SetDto(PorDto);
  Bonificacion = campo("BONIFICACION").AsDouble();
  APagar = campo("APAGAR").AsDouble();
  Sincronizado = campo("SINCRONIZADO").AsString() == "S";
  Observaciones = campo("OBSERVACIONES").AsString();
  if (db::Field* f = opcional("NUMCOMANDA")) NumComanda = f->AsInteger();
  if (db::Field* f = opcional("REFERENCIA")) Referencia = f->AsString();
  if (db::Field* f = opcional("ID_TERMINAL")) IdTerminal = f->AsString();
  if (db::Field* f = opcional("HORAIMPCUENTA")) HoraImpCuenta = f->AsDateTime();
  if (db::Field* f = opcional("ID")) GUID = f->AsString();
  if (db::Field* f = opcional("TFIDE_NUMERO_")) NumeroTarjeta = f->AsString();
  if (db::Field* f = opcional("TFIDE_MOV_PUNTOS")) MovPuntos = f->AsInteger();
  if (db::Field* f = opcional("TPVPC_CECABANK")) TpvpcCecabank = f->AsString();
  if (db::Field* f = opcional("TPVPC_REDSYS")) TpvpcRedsys = f->AsString();
  if (db::Field* f = opcional("SERIE_TICKET_RECT")) SerieTicketRect = f->AsInteger();
  if (db::Field* f = opcional("NUMERO_TICKET_RECT")) NumeroTicketRect = f->AsInteger();
  if (db::Field* f = opcional("ENVIADO_EMAIL")) EnviadoEmail = f->AsString() == "S";
  // Select has already cleared the lines, but SetDatos can also be called directly on a ticket
  // that has some. The load below finds its rows by the Numero and series set from this row, so it
  // cannot move above them.
  ClearLineas();
  LoadLineas(aux);
  LoadVencimiento(aux);
  if (db::Field* f = opcional("TICKETBAI_ID")) TicketBaiId = f->AsInteger();
  TicketBai = TTicketBai::DeDocumento(TicketBaiId, aux);
}

int TTicket::LoadLineas(db::Query& query) {
  query.Close();
  query.ClearSql();
  // The join with ARTGRUPOEXTRA repeats a line once for each matching row, yet only the article
  // code is taken from it, so DISTINCT folds the copies: an article with three extras groups gives
  // three equal rows and comes back as one. Selecting a further AGE column could undo this.
  query.AddSql(
      "SELECT DISTINCT L.*, V.*, A.*, M.*, AGE.ARTICULO_ AS TIENEEXTRAS, EMP.NOMBRE AS "
      "NOMVENDEDOR, O.TIPO_ AS TIPO_OFERTA");
  query.AddSql("FROM LINEAVENTA L ");
  // The joins are outer ones so that a sold line is still read when its article, seller or offer
  // no longer exists; the joined columns are then NULL.
  query.AddSql("LEFT OUTER JOIN ARTICULO A ON L.ARTICULO_=A.ARTICULO_ ");
  query.AddSql("LEFT OUTER JOIN MAGNITUD M ON M.MAGNITUD_=A.MAGNITUD_ ");
  query.AddSql("LEFT OUTER JOIN ARTGRUPOEXTRA AGE ON AGE.ARTICULO_=A.ARTICULO_ ");
  query.AddSql(
      "LEFT OUTER JOIN VAL_PROP_LINEAVENTA V ON (L.CAJA_=V.CAJA_ AND L.SERIE_=V.SERIE_ AND "
      "L.TICKET_=V.TICKET_ AND L.NUM_LIN=V.NUM_LIN)");
  query.AddSql("LEFT OUTER JOIN VENDEDOR EMP ON L.VENDEDOR_=EMP.VENDEDOR_");
  query.AddSql("LEFT OUTER JOIN OFERTA O ON O.OFERTA_=L.OFERTA_");
  query.AddSql("WHERE L.TICKET_ = :TICKET_ AND L.SERIE_ = :SERIE_");
  query.AddSql("ORDER BY L.NUM_LIN ASC;");
  EnlazarClave(*this, query);
  // This second text repeats the main query's line filter with the same alias and parameters, so a
  // change to one WHERE belongs in both. The call also takes the place of Open: LeerLineas reads
  // from the query straight afterwards.
  AbrirLineasGuardadas(query, "FROM LINEAVENTA L WHERE L.TICKET_ = :TICKET_ AND L.SERIE_ = :SERIE_");
  const int filas = LeerLineas(query, FormaLineas::Final);
  query.Close();
  return filas;
}

// Storing a ticket this way also removes its parked form. Call InsertTicket with false to keep
// that form.
int TTicket::Save(db::Statement& statement) { return InsertTicket(statement, true); }

int TTicket::InsertTicket(db::Statement& statement, bool borrarAparcado) {
  // Comes before the first write, so if it throws, the database has not been touched.
  ComprobarLimites();
  // Uses the same statement as the inserts, so the removal of the parked form and the new final
  // ticket belong to one transaction, which the caller ends.
  if (borrarAparcado) DeleteAparcado(statement, true);
  statement.Close();
  statement.SetSql(ticket_columnas::SqlInsert("TICKET", ColumnasTicket()));
  ticket_columnas::Enlazar(*this, statement);
  const int filas = Ejecutar(statement);
  InsertLineas(statement);
  InsertVencimiento(statement);
  InsertFormasPago(statement);
  // Reached only when the header, lines, due date and payments have been written. An exception in
  // one of them leaves both flags as they were and OnCambio unnotified. The result counts header
  // rows, not lines.
  Nuevo = Modificado = false;
  Notificar(OnCambio);
  return filas;
}

void TTicket::InsertLineas(db::Statement& statement) {
  NumLineas = 0;
  // A reference on purpose: the ticket's own till is changed for the time the lines are written
  // and then put back from the copy below.
  int& cajaTicket = Caja().CAJA_;
  const int caja = cajaTicket;
  // A ticket collected again from a stored final ticket keeps the till its lines were sold at.
  if (TicketDef > 0) {
    // Runs in the statement's transaction, so it sees what was just written there. Update does not
    // write CAJA_, so the stored header still names its first till. A ticket stored at till 2 and
    // collected again at till 5 gets its lines written with 2, and the ticket is back at 5
    // afterwards.
    db::Query q(statement.transaction());
    q.SetSql("SELECT CAJA_ FROM TICKET WHERE TICKET_=:TICKET_ AND SERIE_=:SERIE_");
    EnlazarClave(*this, q);
    q.Open();
    // Without a stored row, or with a till of 0 or less in it, the lines take the ticket's current
    // till.
    if (q.RecordCount() > 0 && q.FieldByName("CAJA_").AsInteger() > 0)
      cajaTicket = q.FieldByName("CAJA_").AsInteger();
    q.Close();
  }
  struct Restaurar {
    int& destino;
    int valor;
    // Runs when the function is left, also when EscribirLineas throws, so the ticket does not stay
    // on the other till.
    ~Restaurar() { destino = valor; }
  } restaurar{cajaTicket, caja};
  EscribirLineas(statement, "LINEAVENTA", true);
}

int TTicket::Update(db::Statement& statement) {
  ComprobarLimites();
  std::string sql =
      "UPDATE TICKET SET TURNO = :TURNO, VENDEDOR_ = :VENDEDOR_, NOMVENDEDOR = :NOMVENDEDOR, "
      "ALMACEN_ = :ALMACEN_, ";
  // A ticket that replaces a stored one keeps the stored shift day.
  if (!Reemplaza) sql += "FECHA_APERTURA = :FECHA_APERTURA, ";
  // A ticket collected from a final one keeps the stored printed mark.
  if (TicketDef < 1) sql += "IMPRESO = :IMPRESO, ";
  // These two are named by hand because the loop below starts after them in the list.
  sql += "CLIENTE_ = :CLIENTE_, LOCALIZADOR = :LOCALIZADOR";
  bool enCola = false;
  for (std::string_view c : ColumnasTicket()) {
    // Turns on at TIPOLOCALIZADOR and stays on. What comes earlier in the list, such as the key
    // and CAJA_, is left out unless named above.
    if (c == "TIPOLOCALIZADOR") enCola = true;
    // The terminal, GUID and TicketBAI id keep their stored values. IMPRESO was decided above, and
    // adding it again would assign one column twice in the same UPDATE.
    if (!enCola || c == "ID_TERMINAL" || c == "ID" || c == "TICKETBAI_ID" || c == "IMPRESO")
      continue;
    sql += ", " + std::string(c) + " = :" + std::string(c);
  }
  sql += " WHERE TICKET_ = :TICKET_ AND SERIE_ = :SERIE_";
  statement.Close();
  statement.SetSql(sql);
  ticket_columnas::Enlazar(*this, statement);
  // Has to follow Enlazar, which falls back to the first line's seller. An update stores the
  // ticket's own seller even when blank, whereas InsertTicket keeps the fallback.
  statement.ParamByName("VENDEDOR_").SetString(Vendedor.GetVendedor());
  const int filas = Ejecutar(statement);
  // Without its stored header there is nothing to rewrite: no lines, payments or due dates are
  // written for a ticket that is not there.
  if (filas == 0) return 0;
  // Lines and payments are replaced as a whole rather than compared, so a line taken off the
  // ticket disappears from the table too.
  DeleteLineas(statement);
  InsertLineas(statement);
  DeleteFormasPago(statement);
  InsertFormasPago(statement);
  DeleteVencimientos(statement);
  // The old due dates are gone by now, and new ones are made only for an amount on account,
  // negative ones included. A ticket stored with 50 on account and now paid in cash has Cuenta 0
  // and ends with none.
  if (Cuenta != 0) {
    db::Query q(statement.transaction());
    CrearVencimiento(Cuenta);
    Cliente.Select(q);
    InsertVencimiento(statement);
  }
  return filas;
}

int TTicket::Delete(db::Statement& statement) {
  // The dependent rows go before the header, so no step leaves them without their ticket. The
  // result counts the header alone: 0 means there was none, even if dependent rows were removed.
  DeleteLineas(statement);
  DeleteVencimientos(statement);
  DeleteFormasPago(statement);
  return EjecutarSobreTicket(*this, statement,
                             "DELETE FROM TICKET WHERE ticket_ = :ticket_ AND serie_ = :serie_");
}

int TTicket::DeleteLineas(db::Statement& statement) {
  // Property values belong to the lines, so they go first. Their count is dropped; the result is
  // the number of lines deleted.
  EjecutarSobreTicket(
      *this, statement,
      "DELETE FROM VAL_PROP_LINEAVENTA WHERE ticket_ = :ticket_ AND serie_ = :serie_");
  return EjecutarSobreTicket(*this, statement,
                             "DELETE FROM LINEAVENTA WHERE ticket_ = :ticket_ AND serie_ = :serie_");
}

int TTicket::Validar(db::Statement& statement) {
  // Stores Validado as it stands in memory, so set it before calling. The till is part of the
  // WHERE here: if the ticket object holds another till than the stored row, nothing changes and
  // the result is 0.
  return ActualizarCabecera(
      *this, statement,
      "UPDATE TICKET SET VALIDADO = :VALIDADO WHERE TICKET_ = :TICKET_ AND CAJA_ = :CAJA_ AND "
      "SERIE_ = :SERIE_");
}

int TTicket::UpdateImpreso(db::Statement& statement) {
  // Like Validar, writes the flag already set on the ticket and needs the till to match.
  return ActualizarCabecera(
      *this, statement,
      "UPDATE TICKET SET IMPRESO = :IMPRESO WHERE TICKET_ = :TICKET_ AND CAJA_ = :CAJA_ AND "
      "SERIE_ = :SERIE_");
}

int TTicket::UpdateContado(db::Statement& statement) {
  return ActualizarCabecera(
      *this, statement,
      "UPDATE TICKET SET CONTADO = :CONTADO WHERE TICKET_ = :TICKET_ AND SERIE_ = :SERIE_");
}

int TTicket::UpdateCambio(db::Statement& statement) {
  // The change and the remarks are written together, so load the stored remarks before calling or
  // they are replaced by what the ticket holds.
  return ActualizarCabecera(*this, statement,
                            "UPDATE TICKET SET CAMBIO = :CAMBIO, OBSERVACIONES = :OBSERVACIONES "
                            "WHERE TICKET_ = :TICKET_ AND SERIE_ = :SERIE_");
}

int TTicket::UpdateTicketBaiId(db::Statement& statement) {
  // Stores the id the ticket already holds, and the till must match. Update skips this column, so
  // a new id has to be written through here.
  return ActualizarCabecera(
      *this, statement,
      "UPDATE TICKET SET TICKETBAI_ID = :TICKETBAI_ID WHERE TICKET_ = :TICKET_ AND CAJA_ = "
      ":CAJA_ AND SERIE_ = :SERIE_");
}

int TTicket::UpdateEnviadoEmail(db::Statement& statement) {
  return ActualizarCabecera(
      *this, statement,
      "UPDATE TICKET SET ENVIADO_EMAIL=:ENVIADO_EMAIL WHERE TICKET_=:TICKET_ AND SERIE_=:SERIE_");
}

Variant TTicket::GetPrimerNumeroLibre(db::Query& query) {
  query.Close();
  // Takes the numbers of the whole series, whichever till sold them, in ascending order and
  // without repeats.
  query.SetSql("SELECT DISTINCT ticket_ FROM ticket WHERE serie_=:serie_ ORDER BY ticket_ ASC;");
  query.ParamByName("serie_").SetInteger(Caja().Serie.SERIE_);
  query.Open();
  const int n = cabecera_venta::PrimerNumeroLibre(query);
  // The ticket takes the number as well as returning it. Nothing is stored here, so the number is
  // not reserved until the ticket is inserted.
  Numero = n;
  return Variant(n);
}

int TTicket::GetUltimoNumero(db::Query& query) {
  query.Close();
  // Looks at one till within the series, so another till may hold a higher number: with 8 as the
  // last at till 1 and 9 at till 2, till 1 gets 8. Unlike GetPrimerNumeroLibre, it leaves Numero
  // alone.
  query.SetSql(
      "SELECT MAX(ticket_) as LASTTICKET FROM ticket WHERE serie_=:serie_ AND caja_=:caja_;");
  query.ParamByName("serie_").SetInteger(Caja().Serie.SERIE_);
  query.ParamByName("caja_").SetInteger(Caja().CAJA_);
  query.Open();
  // MAX without grouping returns a row even when no ticket matches, with NULL in it, so an empty
  // till is answered by reading that NULL as an integer.
  const int ultimo = query.RecordCount() > 0 ? query.FieldByName("LASTTICKET").AsInteger() : 0;
  query.Close();
  return ultimo;
}
