// The open ticket of a table while it is served: its TICKET_APARCADO row, its lines in
// LINEAVENTA_APARCADO (with their property values in VAL_PROP_LINEAVENTA_APARCADO). Every
// statement runs in the caller's transaction; nothing here commits.
#include <stdexcept>
#include <vector>

#include "platform/db/error.h"
#include "platform/db/lock_retry.h"
#include "platform/db/query.h"
#include "platform/db/rows.h"
#include "sales/linea_venta.h"
#include "tickets/guarda_aparcado.h"
#include "tickets/ticket.h"
#include "tickets/ticket_columnas.h"
#include "tills/caja.h"

namespace {

// The TICKET_APARCADO columns in the order the insert names them.
const std::vector<std::string_view>& ColumnasAparcado() {
  static const std::vector<std::string_view> c = {
      "TICKET_", "CAJA_", "TURNO", "VENDEDOR_", "NOMVENDEDOR", "ALMACEN_", "SERIE_",
      "FECHA_APERTURA", "CLIENTE_", "LOCALIZADOR", "TIPOLOCALIZADOR", "NCOMENSALES",
      "FECHAAPERTURA", "FECHACIERRE", "NUMLINEAS", "NOMCLI", "PORDTO", "IMPORTEDTO",
      "PORCOMI_VENDEDOR", "BASE", "CUANTIAIVA", "CUANTIARECARGO", "IMPORTETOTAL", "CONTADO",
      "CUENTA", "TARJETA", "VALE", "POSARIN", "HABITACION_POSARIN", "BASE1", "BASE2", "BASE3",
      "BASEEXENTA", "IMPORTEIVA1", "IMPORTEIVA2", "IMPORTEIVA3", "RECARGO1", "RECARGO2",
      "RECARGO3", "CAMBIO", "IMPRESO", "VALIDADO", "IMPRESOBORRADOR", "NUMCOMANDA", "SERIE_DEF",
      "TICKET_DEF", "MAXORDENVIADO", "REFERENCIA", "ID_TERMINAL", "HORAIMPCUENTA", "HORAENVORDEN",
      "ID", "TFIDE_NUMERO_", "TFIDE_MOV_PUNTOS"};
  return c;
}

// Everything but the key, the GUID and the terminal, which a parked row keeps from its first park.
constexpr const char* kUpdateAparcado =
    "UPDATE TICKET_APARCADO SET TURNO = :TURNO, VENDEDOR_ = :VENDEDOR_, "
    "NOMVENDEDOR = :NOMVENDEDOR, ALMACEN_ = :ALMACEN_, FECHA_APERTURA = :FECHA_APERTURA, "
    "CLIENTE_ = :CLIENTE_, LOCALIZADOR = :LOCALIZADOR, CAJA_=:CAJA_, "
    "TIPOLOCALIZADOR = :TIPOLOCALIZADOR, NCOMENSALES = :NCOMENSALES, "
    "FECHAAPERTURA = :FECHAAPERTURA, FECHACIERRE = :FECHACIERRE, NUMLINEAS = :NUMLINEAS, "
    "NOMCLI = :NOMCLI, PORDTO = :PORDTO, IMPORTEDTO = :IMPORTEDTO, "
    "PORCOMI_VENDEDOR = :PORCOMI_VENDEDOR, BASE = :BASE, CUANTIAIVA = :CUANTIAIVA, "
    "CUANTIARECARGO = :CUANTIARECARGO, IMPORTETOTAL = :IMPORTETOTAL, CONTADO = :CONTADO, "
    "CUENTA = :CUENTA, TARJETA = :TARJETA, VALE = :VALE, POSARIN = :POSARIN, "
    "HABITACION_POSARIN = :HABITACION_POSARIN, BASE1 = :BASE1, BASE2 = :BASE2, BASE3 = :BASE3, "
    "BASEEXENTA = :BASEEXENTA, IMPORTEIVA1 = :IMPORTEIVA1, IMPORTEIVA2 = :IMPORTEIVA2, "
    "IMPORTEIVA3 = :IMPORTEIVA3, RECARGO1 = :RECARGO1, RECARGO2 = :RECARGO2, "
    "RECARGO3 = :RECARGO3, CAMBIO = :CAMBIO, IMPRESO = :IMPRESO, "
    "IMPRESOBORRADOR = :IMPRESOBORRADOR, VALIDADO = :VALIDADO, NUMCOMANDA=:NUMCOMANDA, "
    "SERIE_DEF=:SERIE_DEF, TICKET_DEF=:TICKET_DEF, MAXORDENVIADO=:MAXORDENVIADO, "
    "REFERENCIA=:REFERENCIA, HORAIMPCUENTA=:HORAIMPCUENTA, HORAENVORDEN=:HORAENVORDEN, "
    "TFIDE_NUMERO_=:TFIDE_NUMERO_, TFIDE_MOV_PUNTOS=:TFIDE_MOV_PUNTOS "
    "WHERE TICKET_ = :TICKET_ AND SERIE_ = :SERIE_";

// Runs `sql` on the parked ticket's key: its parked number and series, or, without
// `porAparcado`, the ticket's own number and its till's series.
int EjecutarAparcado(const TTicket& t, db::Statement& statement, bool porAparcado,
                     const char* sql) {
  statement.Close();
  statement.SetSql(sql);
  statement.ParamByName("ticket_").SetInteger(porAparcado ? t.NumeroAparcado : t.Numero);
  statement.ParamByName("serie_").SetInteger(porAparcado ? t.SerieAparcado
                                                         : t.Caja().Serie.SERIE_);
  return db::ExecuteAndClose(statement);
}

bool EsS(db::Field& f) { return f.AsString() == "S"; }

}  // namespace

void TTicket::Aparcar(db::Statement& statement, db::Query& query) {
  // What its collection would refuse is refused before the row is taken or a number drawn.
  ComprobarLimites();
  TGuardaAparcado::ComprobarAparcar(*this, query);
  ValidadoAparcado = false;
  if (Aparcado) {
    // The call's guard says whether this call may replace the stored ticket (another waiter's
    // table), and the sellers stored stay unless it may change them; a copy parked over a table
    // its device does not hold must keep what the kitchen has of it (ComprobarReemplazo). A
    // device's copy may lack the sent marks of lines already printed (the reply of a send kept
    // open carries none): it takes them from the stored ticket, so that parking it never makes a
    // printed line look unsent for the next send to print again; and a line a part of its bill
    // paid whole stays at 0 in its place (JuzgarCopia). The row is taken first, so that what is
    // read is what this park replaces.
    TGuardaAparcado::ComprobarEscritura(statement, NumeroAparcado, SerieAparcado);
    TTicket guardado;
    guardado.Numero = NumeroAparcado;
    guardado.Caja().Serie.SERIE_ = SerieAparcado;
    if (guardado.SelectAparcado(query) > 0) {
      TGuardaAparcado::ComprobarReemplazo(guardado, *this, query);
    }
    UpdateAparcado(statement);
    TGuardaAparcado::AnotarVisto(NumeroAparcado, SerieAparcado, query);
    return;
  }
  // A new ticket is stored under the row of its till's series, which every device of the till
  // waits for: the row is taken last, once the ticket and the note of what its device saw are
  // written (no other transaction sees either before the commit, and the number comes from a
  // generator), so that the row is held only for the commit. When the row is busy the park runs
  // again from the head of its queue first, so that it writes once, while the call before it
  // finishes.
  TSerie::LlegarAlTurno(statement.transaction(), Caja().Serie.SERIE_);
  const int numero = GetIdAparcado(query);
  NumeroAparcado = numero;
  SerieAparcado = Caja().Serie.SERIE_;
  CajaAparcado = Caja().CAJA_;
  InsertAparcado(statement);
  // The device that parked a new table saw it as it left it.
  TGuardaAparcado::AnotarVisto(NumeroAparcado, SerieAparcado, query);
  TSerie::Bloquear(statement, SerieAparcado);
}

int TTicket::GetIdAparcado(db::Query& query) {
  query.Close();
  query.SetSql("SELECT NEXT VALUE FOR ID_TICKETAPARCADO AS NUMERO FROM RDB$DATABASE;");
  query.Open();
  Numero = query.FieldByName("NUMERO").AsInteger();
  query.Close();
  return Numero;
}

// A final ticket that no longer exists is forgotten, so the header never names a missing one.
static void OlvidarTicketDefPerdido(TTicket& t, db::Statement& statement) {
  if (t.TicketDef > 0 && !t.ExisteTicketDef(statement)) t.TicketDef = t.SerieDef = 0;
}

int TTicket::InsertAparcado(db::Statement& statement) {
  ComprobarLimites();
  OlvidarTicketDefPerdido(*this, statement);
  statement.Close();
  statement.SetSql(ticket_columnas::SqlInsert("TICKET_APARCADO", ColumnasAparcado()));
  ticket_columnas::EnlazarAbierto(*this, statement);
  const int filas = db::ExecuteAndClose(statement);
  InsertLineasAparcado(statement);
  Aparcado = true;
  return filas;
}

int TTicket::UpdateAparcado(db::Statement& statement) {
  ComprobarLimites();
  TGuardaAparcado::ComprobarEscritura(statement, NumeroAparcado, SerieAparcado);
  OlvidarTicketDefPerdido(*this, statement);
  statement.Close();
  statement.SetSql(kUpdateAparcado);
  ticket_columnas::EnlazarAbierto(*this, statement);
  statement.ParamByName("TICKET_").SetInteger(NumeroAparcado);
  statement.ParamByName("SERIE_").SetInteger(SerieAparcado);
  statement.ParamByName("CAJA_").SetInteger(CajaAparcado);
  const int filas = db::ExecuteAndClose(statement);
  // Lines written under a key with no header would be orphans no device could ever reload; the
  // device is told what became of its table.
  if (filas == 0) throw db::Error(TGuardaAparcado::ParaderoDeLlamada(statement, NumeroAparcado, SerieAparcado, GUID));
  DeleteLineasAparcado(statement, true);
  InsertLineasAparcado(statement);
  Aparcado = true;
  return filas;
}

void TTicket::InsertLineasAparcado(db::Statement& statement) {
  NumLineas = 0;
  // The lines take the parked key while they are written; the ticket gets its own back after.
  struct Restaurar {
    TTicket& t;
    int numero, serie, caja;
    ~Restaurar() {
      t.Numero = numero;
      t.Caja().Serie.SERIE_ = serie;
      t.Caja().CAJA_ = caja;
    }
  } restaurar{*this, Numero, Caja().Serie.SERIE_, Caja().CAJA_};
  Numero = NumeroAparcado;
  Caja().Serie.SERIE_ = SerieAparcado;
  Caja().CAJA_ = CajaAparcado;
  // A parked line keeps the number it was first stored with (tickets/lineas_pagadas.h).
  EscribirLineas(statement, "LINEAVENTA_APARCADO", true);
}

// The lines go with their property values.
int TTicket::DeleteLineasAparcado(db::Statement& statement, bool porAparcado) {
  EjecutarAparcado(*this, statement, porAparcado,
                   "DELETE FROM VAL_PROP_LINEAVENTA_APARCADO WHERE ticket_ = :ticket_ AND "
                   "serie_ = :serie_");
  return EjecutarAparcado(
      *this, statement, porAparcado,
      "DELETE FROM LINEAVENTA_APARCADO WHERE ticket_ = :ticket_ AND serie_ = :serie_;");
}

int TTicket::DeleteAparcado(db::Statement& statement, bool porAparcado) {
  TGuardaAparcado::ComprobarEscritura(statement, porAparcado ? NumeroAparcado : Numero,
                                      porAparcado ? SerieAparcado : Caja().Serie.SERIE_);
  TGuardaAparcado::AnotarSalida(porAparcado ? NumeroAparcado : Numero,
                                porAparcado ? SerieAparcado : Caja().Serie.SERIE_, statement.transaction());
  DeleteLineasAparcado(statement, porAparcado);
  const int filas = EjecutarAparcado(
      *this, statement, porAparcado,
      "DELETE FROM TICKET_APARCADO WHERE ticket_ = :ticket_ AND serie_ = :serie_");
  if (EliminarComandaCerrarVenta)
    EjecutarAparcado(*this, statement, porAparcado,
                     "DELETE FROM COMANDA WHERE ticket_aparcado = :ticket_ AND "
                     "serie_aparcado = :serie_");
  Aparcado = false;
  if (!porAparcado) Numero = 0;
  NumeroAparcado = SerieAparcado = CajaAparcado = 0;
  return filas;
}

int TTicket::ValidarAparcado(db::Statement& statement, bool porAparcado) {
  const int numero = porAparcado ? NumeroAparcado : Numero;
  const int serie = porAparcado ? SerieAparcado : Caja().Serie.SERIE_;
  TGuardaAparcado::ComprobarEscritura(statement, numero, serie);
  const int filas = EjecutarAparcado(
      *this, statement, porAparcado,
      "UPDATE TICKET_APARCADO SET VALIDADO='S' WHERE TICKET_=:TICKET_ AND SERIE_=:SERIE_");
  if (filas > 0) {
    ValidadoAparcado = true;
    TGuardaAparcado::AnotarRetenido(numero, serie);
  }
  return filas;
}

bool TTicket::ExisteTicketDef(db::Statement& statement) {
  statement.Close();
  statement.SetSql("SELECT FIRST 1 TICKET_ FROM TICKET WHERE TICKET_ = :TICKET_ AND SERIE_ = :SERIE_");
  statement.ParamByName("TICKET_").SetInteger(TicketDef);
  statement.ParamByName("SERIE_").SetInteger(SerieDef);
  return db::AnyRow(statement);
}

using ticket_columnas::kSelectAparcado;

int TTicket::CargarAparcado(db::Query& query, bool porGUID) {
  Aparcado = false;
  ClearLineas();
  query.Close();
  query.SetSql(std::string(kSelectAparcado) +
               (porGUID ? "WHERE TA.ID = :GUID" : "WHERE TA.TICKET_ = :TICKET_ AND TA.SERIE_ = :SERIE_"));
  if (porGUID) {
    query.ParamByName("GUID").SetString(GUID);
  } else {
    query.ParamByName("TICKET_").SetInteger(Numero);
    query.ParamByName("SERIE_").SetInteger(Caja().Serie.SERIE_);
  }
  query.Open();
  int resultado = 0;
  if (query.RecordCount() > 0) {
    query.First();
    SetDatosAparcado(query);
    Validado = false;
    ValidadoAparcado = EsS(query.FieldByName("VALIDADO"));
    NumeroAparcado = query.FieldByName("TICKET_").AsInteger();
    SerieAparcado = query.FieldByName("SERIE_").AsInteger();
    CajaAparcado = query.FieldByName("CAJA_").AsInteger();
    MaxOrdenEnviado = query.FieldByName("MAXORDENVIADO").AsInteger();
    TicketDef = query.FieldByName("TICKET_DEF").AsInteger();
    SerieDef = query.FieldByName("SERIE_DEF").AsInteger();
    ImpresoBorrador = EsS(query.FieldByName("IMPRESOBORRADOR"));
    db::Field& estado = query.FieldByName("ESTADO_PREP");
    EstadoPrep = estado.IsNull() ? "0" : estado.AsString();
    resultado = LoadLineasAparcado(query);
  }
  query.Close();
  if (resultado > 0) Aparcado = true;
  return resultado;
}

int TTicket::SelectAparcado(db::Query& query) { return CargarAparcado(query, false); }

void TTicket::SetDatosAparcado(db::DataSet& fila) {
  auto opcional = [&](const char* n) { return fila.FindField(n); };
  ticket_columnas::LeerCabecera(*this, fila);
  Caja().Serie.SetSerie(fila.FieldByName("SERIE_").AsInteger());
  if (db::Field* f = opcional("TARLOC")) Localizador.SetTarifa(f->AsString());
  ticket_columnas::LeerImportes(*this, fila);
  if (db::Field* f = opcional("SINCRONIZADO")) Sincronizado = EsS(*f);
  if (db::Field* f = opcional("IMPRESOBORRADOR")) ImpresoBorrador = EsS(*f);
  if (db::Field* f = opcional("NUMCOMANDA")) NumComanda = f->AsInteger();
  if (db::Field* f = opcional("HORAIMPCUENTA")) HoraImpCuenta = f->AsDateTime();
  if (db::Field* f = opcional("ID")) GUID = f->AsString();
  if (db::Field* f = opcional("TFIDE_NUMERO_")) NumeroTarjeta = f->AsString();
  if (db::Field* f = opcional("TFIDE_MOV_PUNTOS")) MovPuntos = f->AsInteger();
  if (db::Field* f = opcional("ENVIADO_EMAIL")) EnviadoEmail = EsS(*f);
}

int TTicket::LoadLineasAparcado(db::Query& query) {
  query.Close();
  query.ClearSql();
  query.AddSql(
      "SELECT DISTINCT L.*, V.*, A.*, AGE.ARTICULO_ AS TIENEEXTRAS, EMP.NOMBRE AS NOMVENDEDORLIN, "
      "O.TIPO_ AS TIPO_OFERTA, M.FIJO AS MENUFIJO");
  query.AddSql("FROM LINEAVENTA_APARCADO L LEFT OUTER JOIN ARTICULO A ON L.ARTICULO_=A.ARTICULO_");
  query.AddSql("LEFT OUTER JOIN MENU M ON M.MENU_=L.ARTICULO_");
  query.AddSql("LEFT OUTER JOIN VENDEDOR EMP ON EMP.VENDEDOR_=L.VENDEDOR_");
  query.AddSql("LEFT OUTER JOIN ARTGRUPOEXTRA AGE ON AGE.ARTICULO_=A.ARTICULO_");
  query.AddSql(
      "LEFT OUTER JOIN VAL_PROP_LINEAVENTA_APARCADO V ON (L.SERIE_=V.SERIE_ AND "
      "L.TICKET_=V.TICKET_ AND L.NUM_LIN=V.NUM_LIN)");
  query.AddSql("LEFT OUTER JOIN OFERTA O ON O.OFERTA_=L.OFERTA_");
  query.AddSql("WHERE L.TICKET_ = :TICKET_ AND L.SERIE_ = :SERIE_");
  query.AddSql("ORDER BY L.NUM_LIN_ART ASC, L.NUM_LIN_COMANDA ASC, L.NUM_LIN ASC;");
  query.ParamByName("TICKET_").SetInteger(Numero);
  query.ParamByName("SERIE_").SetInteger(Caja().Serie.SERIE_);
  AbrirLineasGuardadas(query, "FROM LINEAVENTA_APARCADO L WHERE L.TICKET_ = :TICKET_ AND L.SERIE_ = :SERIE_");
  const int filas = LeerLineas(query, FormaLineas::Aparcado);
  query.Close();
  return filas;
}
