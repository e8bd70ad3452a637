// What a sale line reads and sets of an extra beyond the article or comment it holds.
#pragma once

#include <string>

class TExtraArticulo;

double FactorExtra(const TExtraArticulo& extra);
std::string GrupoExtra(const TExtraArticulo& extra);
// The extra's article name, else its comment, else empty.
std::string DescripcionExtra(const TExtraArticulo& extra);
void PonerExtra(TExtraArticulo& extra, double factor, double incremento, const std::string& grupo);
