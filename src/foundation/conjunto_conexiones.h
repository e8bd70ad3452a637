// The working databases listed in the system database, in the order they are offered to the
// devices at login.
#pragma once

#include <memory>
#include <vector>

#include "foundation/conexion_bd.h"
#include "foundation/conjunto_base_class.h"

class TConjuntoConexiones : public TConjuntoBaseClass {
 public:
  TConjuntoConexiones() = default;
  ~TConjuntoConexiones() override { Clear(); }

  // Reads every CONEXIONBD row by ascending ORDEN; the number of rows.
  int Load(db::Query& query) override;
  void Clear() override { items_.clear(); }
  TConexionBD* GetItem(int index) override { return items_.at(static_cast<size_t>(index)).get(); }
  int GetCount() const override { return static_cast<int>(items_.size()); }

 private:
  std::vector<std::unique_ptr<TConexionBD>> items_;
};
