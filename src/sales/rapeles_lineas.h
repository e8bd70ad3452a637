// The customer's rebate agreements on the lines of a sale (a collected ticket, a till invoice):
// when its stock goes out each covered line records the agreement and what it has generated,
// when the stock comes back that record is cleared; either way the agreement is recounted and
// stored. Everything runs in the caller's transaction.
#pragma once

#include <functional>

#include "platform/date_time.h"
#include "sales/documento_venta.h"

namespace db {
class Statement;
}

enum class RegistroRapel { Aplicar, Revertir };

// For every line that one of `cliente`'s agreements covers on `dia` (by article, family or
// subfamily; the lowest code where several do): the agreement is recounted, the line gets its
// code and the whole amount it has generated after the recount (or, reverting, 0 and 0), and
// `guardar` stores that record. An agreement that cannot be loaded gives an amount of 0. Lines
// under no agreement are left alone.
void RegistrarRapeles(TListaLineas& lineas, int cliente, const TDateTime& dia, db::Statement& statement,
                      RegistroRapel registro, const std::function<void(TLineaVenta&)>& guardar);
