// The article: the sales item that sale lines, menus, kitchen orders and stock rows refer to.
#pragma once

#include <string>

#include "foundation/objeto_gestion.h"

class TIva;
class TMagnitud;
class TSubFamilia;

class TArticulo : public TObjetoGestion {
 public:
  TArticulo();
  ~TArticulo() override;

  // Code and name emptied; a new article.
  void Clear() override;
  // Code and name of the current row ("articulo_", "nombre").
  void LoadFromDataSet(db::DataSet& data) override;
  Variant GetKey() override { return Variant(articulo_); }
  void SetKey(const Variant& key) override { articulo_ = key.ToString(); }
  std::string GetDescripcion() override { return nombre; }

  // Copies the article's fields; not its state flags.
  void Assign(const TArticulo& origen);
  void SetCodigo(const std::string& v) { articulo_ = v; }
  void SetNombre(const std::string& v) { nombre = v; }
  void SetAfectaStock(bool v) { AFECTA_STOCK = v; }
  // Refreshes AFECTA_STOCK from the stored article (false when there is no row); the new value.
  bool LoadAfectaStock(db::Query& query);

  std::string articulo_;  // the key, at most 14 characters
  std::string nombre;
  bool AFECTA_STOCK = true;  // the article moves stock
  // Borrowed: whoever builds the article attaches them and frees them after it.
  TMagnitud* Magnitud = nullptr;      // unit of measure
  TIva* Iva = nullptr;                // sales VAT
  TSubFamilia* SubFamilia = nullptr;  // its family gives FAMILIA_ on writes
};
