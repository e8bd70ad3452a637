/*
 * Computes an article's stock formula with muParser and turns the breakdown's value texts into
 * numbers. CalcularFormulaStock lowers the text, offers p1 to pN as variables, fills only those
 * the formula uses through LeerNumeroValor, then evaluates. Parser errors, unknown variables and
 * results that are not finite leave as EFormulaStock, so a caller gets a finite number or an
 * exception.
 */
#include "catalogue/formula_stock.h"

#include <muParser.h>

#include <cctype>
#include <cmath>
#include <string>

#include "platform/text.h"

namespace {

constexpr int kMaxVariables = 100;

double Tg(double x) { return std::tan(x); }
double Ctg(double x) { return 1.0 / std::tan(x); }
double Sgn(double x) { return x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0); }
// At 0 the division gives infinity, whose arctangent is pi/2, so arcctg(0) is finite; ctg(0), by
// contrast, is infinite.
double ArcCtg(double x) { return std::atan(1.0 / x); }
double Cth(double x) { return 1.0 / std::tanh(x); }
double Heaviside(double x) { return x >= 0 ? 1.0 : 0.0; }

void DefinirFunciones(mu::Parser& p) {
  p.DefineFun("tg", Tg);
  p.DefineFun("ctg", Ctg);
  p.DefineFun("sgn", Sgn);
  p.DefineFun("arcsin", static_cast<double (*)(double)>(std::asin));
  p.DefineFun("arccos", static_cast<double (*)(double)>(std::acos));
  p.DefineFun("arctg", static_cast<double (*)(double)>(std::atan));
  p.DefineFun("arcctg", ArcCtg);
  p.DefineFun("sh", static_cast<double (*)(double)>(std::sinh));
  p.DefineFun("ch", static_cast<double (*)(double)>(std::cosh));
  p.DefineFun("th", static_cast<double (*)(double)>(std::tanh));
  p.DefineFun("cth", Cth);
  p.DefineFun("heaviside", Heaviside);
  p.DefineFun("h", Heaviside);
}

}  // namespace

bool LeerNumeroValor(std::string_view texto, double& out) {
  std::string t(texto);
  const auto coma = t.find(',');
  if (coma != std::string::npos) {
    // A comma counts only as the single decimal mark: "1,5" becomes 1.5, while "1.234,5" and
    // "1,2,3" are refused.
    if (t.find('.') != std::string::npos || t.find(',', coma + 1) != std::string::npos) return false;
    t[coma] = '.';
  }
  const std::optional<double> v = text::ParseDecimal(t, text::kSettingNumber);
  if (v) out = *v;
  return v.has_value();
}

double CalcularFormulaStock(const std::string& formula, int numPropiedades,
                            const std::vector<std::string>& descripciones) {
  std::string texto = formula;
  for (char& c : texto) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (texto.find_first_not_of(" \t\r\n") == std::string::npos) return 1.0;

  const int n = std::min(std::max(numPropiedades, 0), kMaxVariables);
  std::vector<double> valores(n, 0.0);
  try {
    mu::Parser p;
    DefinirFunciones(p);
    // The parser keeps these addresses, so valores must not be resized before Eval.
    for (int i = 0; i < n; ++i) p.DefineVar("p" + std::to_string(i + 1), &valores[i]);
    p.SetExpr(texto);
    // A variable the breakdown has no value for, or whose value is no number, counts as 0.
    for (const auto& [nombre, ptr] : p.GetUsedVar()) {
      // Names the formula uses but the article does not have come back without storage: the
      // formula itself is wrong for the article.
      if (!ptr) throw EFormulaStock("La fórmula de stock usa " + nombre + ", que el artículo no tiene");
      // The digits after the p are 1-based: "p3" reads descripciones[2].
      const size_t i = static_cast<size_t>(std::stoi(nombre.substr(1)) - 1);
      if (i >= descripciones.size() || !LeerNumeroValor(descripciones[i], *ptr)) *ptr = 0;
    }
    // With "p1*p2" and the values "1,5" and "2", this gives 3.
    const double r = p.Eval();
    if (!std::isfinite(r))
      throw EFormulaStock("La fórmula de stock \"" + formula + "\" no da un número");
    return r;
  } catch (const mu::Parser::exception_type& e) {
    throw EFormulaStock("Error en la fórmula de stock \"" + formula + "\": " + e.GetMsg());
  }
}
