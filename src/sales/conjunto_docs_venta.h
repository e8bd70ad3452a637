// The sales documents of a table or a call, and the listings through which devices see the open
// tickets of the dining rooms with their kitchen state, and consult past tickets and invoices.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/date_time.h"

namespace db {
class Query;
}
class TCaja;
class TDocumentoVenta;
class TLocalizador;

// Which past documents a listing shows; an empty member does not filter. Every value is bound as
// a parameter.
struct TFiltroDocumentos {
  TDateTime FechaApertura;  // documents of the shift opened that day (its date part)
  TDateTime FechaCierre;    // documents closed that day, at any time of it
  std::string Vendedor;     // documents of that waiter, the code as given
};

class TConjuntoDocsVenta {
 public:
  TConjuntoDocsVenta();
  ~TConjuntoDocsVenta();
  TConjuntoDocsVenta(const TConjuntoDocsVenta&) = delete;
  TConjuntoDocsVenta& operator=(const TConjuntoDocsVenta&) = delete;

  // Frees every document and empties the list; the number of entries visited.
  int Clear();
  std::vector<std::unique_ptr<TDocumentoVenta>>& Documentos() { return documentos_; }

  // Opens on `query` the parked tickets of every till and series in ascending number, each with
  // its table's row and its kitchen state (ESTADO_PREP, ESTADO_PREP_INC, COUNT_ESTADO_FIN); only
  // those of `localizador` when given, only validated ones with `soloValidados`. A parked ticket
  // whose table row is missing is listed too. The record count; the query stays open. The till
  // does not restrict the listing. Errors reach the caller.
  static int GetTicketsAparcados(db::Query& query, const TCaja& caja, const TLocalizador* localizador,
                                 bool soloValidados);
  // Opens on `query` the final tickets that pass the filter, newest number first, with their
  // customer, table, invoice that took them, due-date state and TicketBAI state. The record count;
  // the query stays open. Errors reach the caller.
  static int GetTickets(db::Query& query, const TFiltroDocumentos& filtro);
  // The same for till invoices.
  static int GetFacturas(db::Query& query, const TFiltroDocumentos& filtro);

 private:
  std::vector<std::unique_ptr<TDocumentoVenta>> documentos_;
};
