// A barcode printed on an article or on one of its variants: the code a scanner reads at the
// till, and the article and breakdown it stands for.
#pragma once

#include <string>

namespace db {
class Query;
class Statement;
}  // namespace db
class TArticulo;
class TDesglose;

class TCodigoBarras {
 public:
  // Rows inserted; 0 without running anything when the code or the article's code is empty.
  // The row's article is the breakdown's when the barcode has one; its unit, VAT, subfamily and
  // family are written as NULL when absent or empty. Errors reach the caller.
  int Insert(db::Statement& statement);
  // Rewrites unit, VAT, classification, type and breakdown of the (article, code) row.
  int Update(db::Statement& statement);
  // Whether the (article, code, breakdown) row is stored.
  bool Exists(db::Query& query);
  // True when exactly one row has `codigo`; ArticuloEncontrado and DesgloseEncontrado then name
  // it (breakdown 0: the article itself). Otherwise false, with both emptied.
  bool BuscarArticulo(db::Query& query, const std::string& codigo);

  void SetCodigo(const std::string& v) { codigo_ = v; }
  void SetTipo(const std::string& v) { tipo = v; }

  std::string tipo;
  std::string ArticuloEncontrado;
  int DesgloseEncontrado = 0;
  TDesglose* Desglose = nullptr;  // borrowed; none for an article's own barcode
  TArticulo* Articulo = nullptr;  // borrowed
  std::string codigo_;

 private:
  const TArticulo* ArticuloFila() const;
  void Enlazar(db::Statement& statement) const;
};
