// A barcode printed on an article, or on one variant (breakdown) of it: scanning it at the till
// finds the article and the breakdown to sell.
#pragma once

#include <string>

namespace db {
class Query;
class Statement;
class SqlCommand;
}  // namespace db
class TArticulo;
class TDesglose;

class TCodigoBarras {
 public:
  TCodigoBarras() = default;

  void SetCodigo(const std::string& codigo) { codigo_ = codigo; }
  void SetTipo(const std::string& t) { tipo = t; }

  // Writes the row with the classification of the barcode's article; 0 without running anything
  // when the code or the article's code is empty (or there is no article). Errors reach the
  // caller.
  int Insert(db::Statement& statement);
  // Rewrites the row of (article, code), moving it to this barcode's breakdown; rows affected.
  int Update(db::Statement& statement);
  // Whether the row of (article, code, breakdown) is stored; breakdown 0 for an article barcode.
  bool Exists(db::Query& query);
  // The scan: true when exactly one row carries `codigo`; ArticuloEncontrado and
  // DesgloseEncontrado then name its article and breakdown (0: the article itself). With no row
  // or several rows the answer is false, with an empty article and breakdown 0.
  bool BuscarArticulo(db::Query& query, const std::string& codigo);

  // The article the row belongs to: the breakdown's article for a breakdown barcode, else
  // Articulo. Null when neither is attached.
  const TArticulo* ArticuloDeLaFila() const;
  // The breakdown number written: the breakdown's, or 0 for the article itself.
  int DesgloseDeLaFila() const;

  std::string tipo;
  std::string ArticuloEncontrado;
  int DesgloseEncontrado = 0;
  TDesglose* Desglose = nullptr;  // not owned; none for an article barcode
  TArticulo* Articulo = nullptr;  // not owned
  std::string codigo_;

 private:
  void Enlazar(db::SqlCommand& command) const;
};
