// What the lines of a ticket or till invoice take out of (or put back into) the warehouse of
// their till: the article (by boxes or times its factor), its breakdown's own stock, the
// articles of its extras, the parts of its kit and the dishes of its set menu with their
// breakdowns, combination parts and extras.
#pragma once

#include <string>

#include "sales/documento_venta.h"

namespace db {
class Statement;
}

// Takes out of warehouse `almacen` what `lineas` sold, times `signo` (-1 puts it back); empty
// entries are skipped. A set menu's dishes go out by their own whole units, the line's quantity
// giving only the direction. Taking out and putting back are exact opposites. Stock rows move by
// relative updates inside the caller's transaction; database errors reach the caller.
void MoverStockLineas(const TListaLineas& lineas, const std::string& almacen,
                      db::Statement& statement, double signo);
