#include "tickets/guarda_aparcado.h"

#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/db/query.h"
#include "tickets/copia_sin_nota.h"
#include "tickets/lineas_pagadas.h"
#include "tickets/lineas_por_numero.h"
#include "tickets/paradero_mesa.h"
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

TGuardaAparcado::Vista TGuardaAparcado::VistaDeLlamada(int numero, int serie, db::Query& query) {
  return actual ? actual->VistaDe(numero, serie, query) : Vista::SinNota;
}

TGuardaAparcado::Vista TGuardaAparcado::JuzgarVista(int numero, int serie, db::Query& query) {
  const Vista vista = VistaDeLlamada(numero, serie, query);
  if (vista == Vista::Atrasada) throw std::runtime_error(TTicket::kMesaCambiada);
  return vista;
}

void TGuardaAparcado::AnotarVisto(int numero, int serie, db::Query& query) {
  if (actual) actual->Visto(numero, serie, query, {});
}

void TGuardaAparcado::AnotarParte(int numero, int serie, db::Query& query, const std::string& parte) {
  if (actual) actual->Visto(numero, serie, query, parte);
}

std::string TGuardaAparcado::UltimaParteDeLlamada(int numero, int serie, db::Query& query) {
  return actual ? actual->UltimaParte(numero, serie, query) : std::string();
}

void TGuardaAparcado::AnotarSalida(int numero, int serie, db::Transaction& transaction) noexcept {
  if (actual) actual->Salida(numero, serie, transaction);
}

TGuardaAparcado::Vista TGuardaAparcado::ComprobarReemplazo(const TTicket& guardado, TTicket& copia, db::Query& query,
                                                            LugarDeCopia lugar) {
  const Vista vista = JuzgarVista(guardado.NumeroAparcado, guardado.SerieAparcado, query);
  // Which line of the copy is which stored line, told once for every rule below by the numbers the
  // table's lines keep (a copy numbered by its places past lines paid whole read so when the table
  // reads one way); a copy that numbers its lines otherwise is refused, before anything is written,
  // once the guard has refused what the call may not do whatever its lines are.
  std::optional<std::vector<const TLineaVenta*>> parejas;
  const Parejas enCopia = [&]() -> const std::vector<const TLineaVenta*>& {
    if (!parejas) parejas = ParejasPorNumeroOLugar(guardado, copia);
    return *parejas;
  };
  if (TGuardaAparcado* guarda = actual) {
    guarda->AntesDeReemplazar(guardado, copia, enCopia);
    // A device's call the service has no note for may only add to the table: nothing tells which
    // state of it the copy was made from.
    if (vista == Vista::SinNota) ComprobarCopiaSinNota(guardado, copia, lugar);
    copia.ConservarVendedores(guardado, enCopia(),
                              [guarda](const std::string& v) { return guarda->PuedeCambiarVendedor(v); });
  }
  // The final ticket the table's bill was made into is the stored one: a copy taken before the
  // bill was made final names none, and would leave that ticket holding the table's lines while
  // the table's collection stored them again under a new number.
  copia.SetTicketDef(guardado.TicketDef);
  copia.SetSerieDef(guardado.SerieDef);
  JuzgarCopia(guardado, copia, enCopia(), query);
  return vista;
}

std::string TGuardaAparcado::ParaderoDeLlamada(db::Statement& statement, int numero, int serie,
                                               const std::string& guid) {
  if (actual) {
    std::string texto = actual->Paradero(numero, serie, guid, statement.transaction());
    if (!texto.empty()) return texto;
  }
  return ParaderoMesa(statement, numero, serie, guid);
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
