// The till due date of what a ticket or a till invoice leaves on the customer's account, and
// how it moves the customer's debit, credit and balance. Both documents keep at most one, in
// VENCIMIENTO with its VENCIMIENTOTPV row naming the document (TICKET_ or FACTURA_ by kind).
#pragma once

#include <memory>

namespace db {
class Query;
class Statement;
}  // namespace db
class TDocumentoVenta;
class TVencimientoTPV;

namespace vencimiento_documento {

// A new due date of `importe` for the document (a ticket or a till invoice, told by its kind):
// dated at its closing, number 1, a copy of its customer, its text naming till, series and
// number.
std::unique_ptr<TVencimientoTPV> Crear(const TDocumentoVenta& documento, double importe);
// Writes `vencimiento` when there is one, then adds its amount to the stored DEBE and SALDO of
// the document's customer in one relative update, so that what other tills posted meanwhile
// stays; the customer then holds the stored balances. The due date's insert count, 0 without one.
int Insertar(TDocumentoVenta& documento, TVencimientoTPV* vencimiento,
             db::Statement& statement);
// Deletes the document's stored due dates after taking their movements back off the debit,
// credit and balance of their customer, the due-date drawers' lock taken first (a rewrite draws
// its new due date next: numero_vencimiento.h); a document without movements changes no balance.
void Borrar(const TDocumentoVenta& documento, db::Statement& statement);
// The stored due date of the document (its first by number) with its customer's code, or none;
// `filas` gets the number of rows found.
std::unique_ptr<TVencimientoTPV> Cargar(const TDocumentoVenta& documento, db::Query& query,
                                        int& filas);

}  // namespace vencimiento_documento
