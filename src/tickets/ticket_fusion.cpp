// Two parked tickets made one: the lines of an origin table join the destination's and the
// kitchen orders already sent for the origin move over to it. And the parked ticket that a
// device's ticket duplicates by its GUID.
#include <algorithm>
#include <cstddef>
#include <string>

#include "platform/db/query.h"
#include "platform/db/rows.h"
#include "sales/linea_venta.h"
#include "tickets/guarda_aparcado.h"
#include "tickets/lineas_pagadas.h"
#include "tickets/ticket.h"
#include "tickets/ticket_columnas.h"
#include "tills/caja.h"

namespace {

struct Traspaso {
  int destino;         // the destination's parked number: its kitchen-order id
  int serie;
  int caja;
  int origen;
  int serieOrigen;
  int desplazamiento;  // the origin's lines come after this many destination lines
};

void EnlazarTraspaso(db::SqlCommand& c, const Traspaso& t) {
  c.ParamByName("ticket_").SetInteger(t.destino);
  c.ParamByName("caja_").SetInteger(t.caja);
  c.ParamByName("serie_").SetInteger(t.serie);
  c.ParamByName("ticket_origen").SetInteger(t.origen);
  c.ParamByName("serie_origen").SetInteger(t.serieOrigen);
}

// Runs `sql` with the hand-over's keys and the shift of the origin's line numbers bound.
void Desplazar(db::Statement& statement, const Traspaso& t, const char* sql) {
  statement.Close();
  statement.SetSql(sql);
  EnlazarTraspaso(statement, t);
  statement.ParamByName("desplazamiento").SetInteger(t.desplazamiento);
  db::ExecuteAndClose(statement);
}

// The origin's kitchen-order rows are keyed as the destination's sends key them: its kitchen-
// order id and the lines' new places in its list. Without it a later send of a moved line would
// add a second row beside the one the monitors already show.
void TraspasarLineasComanda(db::Statement& statement, const Traspaso& t) {
  Desplazar(statement, t,
            "UPDATE LINEACOMANDA SET IDCOMANDA=:ticket_, ticket_aparcado=:ticket_, "
            "caja_aparcado=:caja_, serie_aparcado=:serie_, "
            "NUM_LIN_COMANDA = CASE WHEN NUM_LIN_COMANDA = NUM_LIN THEN NUM_LIN_COMANDA + "
            ":desplazamiento ELSE NUM_LIN_COMANDA END, "
            "NUM_LIN_ART = CASE WHEN NUM_LIN_ART = NUM_LIN THEN NUM_LIN_ART + :desplazamiento "
            "ELSE NUM_LIN_ART END, "
            "NUM_LIN_ANULADA = NUM_LIN_ANULADA + :desplazamiento, "
            "NUM_LIN = NUM_LIN + :desplazamiento "
            "WHERE ticket_aparcado = :ticket_origen AND serie_aparcado = :serie_origen");
  Desplazar(statement, t,
            "UPDATE VAL_PROP_LINEACOMANDA SET TICKET_=:ticket_, CAJA_=:caja_, SERIE_=:serie_, "
            "NUM_LIN = NUM_LIN + :desplazamiento "
            "WHERE TICKET_ = :ticket_origen AND SERIE_ = :serie_origen");
}

// Whether the destination has a kitchen-order header of its own.
bool TieneCabecera(db::Statement& statement, const Traspaso& t) {
  statement.Close();
  statement.SetSql("SELECT FIRST 1 IDCOMANDA FROM COMANDA WHERE IDCOMANDA = :destino");
  statement.ParamByName("destino").SetInteger(t.destino);
  return db::AnyRow(statement);
}

// The origin's header becomes the destination's (its rows follow it, as rows follow their header),
// or, once the rows have moved over to the destination's own header, goes.
void TraspasarCabecera(db::Statement& statement, const Traspaso& t, bool renombrar) {
  statement.Close();
  statement.SetSql(renombrar ? "UPDATE COMANDA SET IDCOMANDA = :destino WHERE IDCOMANDA = :origen AND "
                               "ticket_aparcado = :destino AND serie_aparcado = :serie"
                             : "DELETE FROM COMANDA WHERE IDCOMANDA = :origen AND ticket_aparcado = "
                               ":destino AND serie_aparcado = :serie");
  statement.ParamByName("destino").SetInteger(t.destino);
  statement.ParamByName("origen").SetInteger(t.origen);
  statement.ParamByName("serie").SetInteger(t.serie);
  db::ExecuteAndClose(statement);
}

}  // namespace

void TTicket::AgruparTicket(db::Query& query, db::Statement& statement, int numeroOrigen,
                            int /*cajaOrigen*/, int serieOrigen) {
  int& serieTicket = Caja().Serie.SERIE_;
  // The origin's lines are numbered after every number the destination ever used, which no line
  // of the destination moves from and no part's document of it names another line by.
  const int desplazamiento = std::max(static_cast<int>(lineas_.size()), PrimerNumeroNuncaUsado(*this, query));
  const size_t primeraOrigen = lineas_.size();
  const Traspaso t{Numero, serieTicket, Caja().CAJA_, numeroOrigen, serieOrigen, desplazamiento};
  struct Restaurar {
    int& numero;
    int& serie;
    int n, s;
    ~Restaurar() {
      numero = n;
      serie = s;
    }
  } restaurar{Numero, serieTicket, Numero, serieTicket};
  // The origin's kitchen orders change hands here: a table another device holds keeps them.
  TGuardaAparcado::ComprobarEscritura(statement, numeroOrigen, serieOrigen);
  Numero = numeroOrigen;
  serieTicket = serieOrigen;
  LoadLineasAparcado(query);
  for (size_t i = primeraOrigen; i < lineas_.size(); ++i)
    if (lineas_[i]) lineas_[i]->SetNumLinArt(lineas_[i]->NUM_LIN_ART + desplazamiento);

  statement.Close();
  statement.SetSql(
      "UPDATE COMANDA SET LOCALIZADOR=:LOCALIZADOR, TIPOLOCALIZADOR=:TIPOLOCALIZADOR, "
      "NCOMENSALES=:NCOMENSALES, ticket_aparcado=:ticket_, caja_aparcado=:caja_, "
      "serie_aparcado=:serie_ WHERE ticket_aparcado = :ticket_origen AND serie_aparcado = "
      ":serie_origen");
  statement.ParamByName("LOCALIZADOR").SetString(Localizador.LOCALIZADOR_);
  statement.ParamByName("TIPOLOCALIZADOR").SetString(Localizador.TIPO);
  statement.ParamByName("NCOMENSALES").SetInteger(Localizador.NCOMENSALES);
  EnlazarTraspaso(statement, t);
  db::ExecuteAndClose(statement);
  // The rows hang from the destination's kitchen-order id from now on: the origin's header takes
  // it when the destination has none yet, and is dropped when it has one.
  const bool tieneCabecera = TieneCabecera(statement, t);
  if (!tieneCabecera) TraspasarCabecera(statement, t, true);
  TraspasarLineasComanda(statement, t);
  if (tieneCabecera) TraspasarCabecera(statement, t, false);
}

bool TTicket::ExisteGUIDAparcado(db::Statement& statement) {
  if (GUID.empty()) return false;
  statement.Close();
  statement.SetSql(
      "SELECT FIRST 1 TICKET_ FROM TICKET_APARCADO WHERE ID = :GUID AND "
      "(TICKET_ != :TICKET_ OR SERIE_ != :SERIE_)");
  statement.ParamByName("GUID").SetString(GUID);
  statement.ParamByName("TICKET_").SetInteger(NumeroAparcado);
  statement.ParamByName("SERIE_").SetInteger(SerieAparcado);
  return db::AnyRow(statement);
}

int TTicket::SelectAparcadoPorGUID(db::Query& query) { return CargarAparcado(query, true); }

bool TTicket::IdentidadAparcadoPorGUID(db::Query& query) {
  // The header's read of CargarAparcado, so that the row found is the one it finds.
  query.Close();
  query.SetSql(std::string(ticket_columnas::kSelectAparcado).append("WHERE TA.ID = :GUID"));
  query.ParamByName("GUID").SetString(GUID);
  query.Open();
  const bool hay = query.RecordCount() > 0;
  if (hay) {
    query.First();
    SetNumeroAparcado(query.FieldByName("TICKET_").AsInteger());
    SetSerieAparcado(query.FieldByName("SERIE_").AsInteger());
    SetCajaAparcado(query.FieldByName("CAJA_").AsInteger());
  }
  query.Close();
  return hay;
}
