// The customer's rebate agreements on a collected ticket: when its stock goes out, each line an
// agreement of the ticket's customer covers records the agreement and what the line earns of it;
// when the stock comes back, that record is cleared. Either way the agreement is recounted and
// stored. Everything runs in the caller's transaction.
#include "customers/rapel.h"
#include "platform/db/query.h"
#include "platform/db/rows.h"
#include "sales/linea_venta.h"
#include "sales/linea_venta_fila.h"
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

// For every line an agreement of the customer covers on the ticket's opening day (the lowest
// code where several do, as for till invoices): the agreement recounted, then `anotar` with the
// line and the agreement (null when it could not be loaded), then the line's record stored.
template <class F>
void RecorrerRapeles(TTicket& t, TListaLineas& lineas, db::Statement& statement, F anotar) {
  db::Query busqueda(statement.transaction());
  db::Query carga(statement.transaction());
  for (auto& l : lineas) {
    if (!l) continue;
    const TArticulo& a = *l->Articulo;
    const int codigo = TRapel::Buscar(busqueda, t.Cliente.CLIENTE_, a.articulo_,
                                      CodigoFamilia(a), a.CodigoSubFamilia(), t.FechaApertura);
    if (codigo == 0) continue;
    TRapel rapel;
    rapel.SetCodigo(codigo);
    const bool cargado = rapel.Select(carga) > 0;
    if (cargado) rapel.Calcular(carga);
    anotar(*l, codigo, cargado ? &rapel : nullptr);
    AnotarRapel(statement, t, *l);
  }
}

}  // namespace

// Each line records its own share of the agreement: what its units, litres or amounts earn at
// the tier the customer's whole measure reaches.
void TTicket::ActualizarRapeles(db::Statement& statement) {
  RecorrerRapeles(*this, lineas_, statement,
                  [](TLineaVenta& l, int codigo, const TRapel* rapel) {
                    l.SetRapelCodigo(codigo);
                    l.SetRapelGenerado(rapel ? rapel->GetImporteLinea(l.CANTIDAD,
                                                                      l.Articulo->litros, l.BASE,
                                                                      l.CUANTIAIVA)
                                             : 0);
                  });
}

void TTicket::RevertirRapeles(db::Statement& statement) {
  RecorrerRapeles(*this, lineas_, statement, [](TLineaVenta& l, int, const TRapel*) {
    l.SetRapelCodigo(0);
    l.SetRapelGenerado(0);
  });
}
