#include "tickets/guarda_aparcado.h"

#include <vector>

#include "tickets/lineas_pagadas.h"
#include "tickets/ticket.h"

namespace {
thread_local TGuardaAparcado* actual = nullptr;
}

TGuardaAparcado* TGuardaAparcado::Actual() { return actual; }

void TGuardaAparcado::ComprobarEscritura(db::Statement& statement, int numero, int serie) {
  if (actual) actual->AntesDeEscribir(statement, numero, serie);
}

void TGuardaAparcado::AnotarRetenido(int numero, int serie) {
  if (actual) actual->Retenido(numero, serie);
}

void TGuardaAparcado::ComprobarReemplazo(const TTicket& guardado, TTicket& copia, db::Query& query) {
  // Which line of the copy is which stored line, told once for every rule below.
  const std::vector<const TLineaVenta*> enCopia = copia.LineasEnCopia(guardado);
  if (TGuardaAparcado* guarda = actual) {
    guarda->AntesDeReemplazar(guardado, copia);
    copia.ConservarVendedores(guardado, enCopia,
                              [guarda](const std::string& v) { return guarda->PuedeCambiarVendedor(v); });
  }
  // The final ticket the table's bill was made into is the stored one: a copy taken before the
  // bill was made final names none, and would leave that ticket holding the table's lines while
  // the table's collection stored them again under a new number.
  copia.SetTicketDef(guardado.TicketDef);
  copia.SetSerieDef(guardado.SerieDef);
  // A device that holds the table wrote it last: its copy is the table as the waiter left it.
  if (!(guardado.GetValidadoAparcado() && RetenidoPorLlamada(guardado.NumeroAparcado, guardado.SerieAparcado)))
    copia.ComprobarAlDia(guardado, enCopia);
  JuzgarCopia(guardado, copia, enCopia, query);
}

void TGuardaAparcado::ComprobarCobro(const TTicket& guardado, const TTicket& copia) {
  if (actual) actual->AntesDeCobrar(guardado, copia);
}

bool TGuardaAparcado::RetenidoPorLlamada(int numero, int serie) noexcept {
  return actual && actual->Retiene(numero, serie);
}

void TGuardaAparcado::ComprobarAparcar(const TTicket& ticket, db::Query& query) {
  if (actual) actual->AntesDeAparcar(ticket, query);
}

TGuardaAparcado::Ambito::Ambito(TGuardaAparcado* guarda) : anterior_(actual) { actual = guarda; }

TGuardaAparcado::Ambito::~Ambito() { actual = anterior_; }
