// The reference under which one supplier sells one article (the code on the supplier's
// catalogue and delivery notes).
#pragma once

#include <string>

namespace db {
class Query;
class Statement;
}  // namespace db
class TArticulo;

class TRefProveedor {
 public:
  TRefProveedor() = default;
  TRefProveedor(std::string articulo, std::string proveedor, std::string referencia)
      : ARTICULO_(std::move(articulo)), PROVEEDOR_(std::move(proveedor)), refarticulo_(std::move(referencia)) {}

  void SetArticulo(TArticulo* articulo) { Articulo = articulo; }

  // Writes the row under this record's own article code, with the attached article's unit, VAT,
  // subfamily, family and usual supplier; 0 without running anything when the reference text is
  // empty or no article is attached. Errors reach the caller.
  int Insert(db::Statement& statement);
  // Whether the row of the three key texts is stored (exact match).
  bool Exists(db::Query& query);

  std::string ARTICULO_;
  std::string PROVEEDOR_;
  std::string refarticulo_;
  TArticulo* Articulo = nullptr;  // not owned
};
