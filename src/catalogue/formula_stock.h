// The stock formula of an article sold by measure (a cheese by weight, fabric by length): how
// many stock units one unit sold of a breakdown takes, computed from the breakdown's values.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A formula that does not parse, names a variable the article does not have or gives no finite
// number. Nothing may be moved by such a formula.
class EFormulaStock : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value's description read as a number: "1.5" and "1,5" alike, blanks around ignored.
bool LeerNumeroValor(std::string_view texto, double& out);

// The formula over p1 ... pN (N = `numPropiedades`, at most 100), pi being the number in the
// i-th description, 0 when that description is missing or not a number. Names are
// case-insensitive; + - * / ^, parentheses and the functions cos, sin, tg, ctg, abs, sgn (sign),
// sqrt, ln, exp, arcsin, arccos, arctg, arcctg, sh, ch, th, cth, heaviside (h). A formula that
// does not parse or names a variable beyond pN throws EFormulaStock, as does a result that is not
// finite (a division by a value that counts as 0, say): no stock may move by it. An empty formula
// gives 1.
double CalcularFormulaStock(const std::string& formula, int numPropiedades,
                            const std::vector<std::string>& descripciones);
