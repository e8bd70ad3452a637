// Where a table went once its parked ticket is no longer there: collected into final documents,
// or taken off its place by another device (merged into another table, or cancelled). A device
// that still names the table is told so in plain words.
#pragma once

#include <string>

namespace db {
class SqlCommand;
}

// The text for a device that names parked ticket `numero` of series `serie` (GUID `guid`), which
// is no longer parked: "El ticket aparcado <serie>/<numero> ya no está en la mesa: " and what
// became of it: `salida` when the caller knows ("agrupado en la mesa M02 (ticket aparcado 1/8)",
// "anulado": what this service saw it leave as), else what the sale's documents say
// (tickets/vendido.h: "la mesa ya se ha cobrado (el ticket 1/5, la factura 1/2) y no queda nada
// por cobrar."), read on `sql` (closed afterwards, its text replaced). Database errors reach the
// caller.
std::string ParaderoMesa(db::SqlCommand& sql, int numero, int serie, const std::string& guid,
                         const std::string& salida = {});
