// Article VINO with 100 bottles in warehouse 001, inserted by a copy of it: the stock row an
// article's copy knows from its own insert, for the tests of what such a copy writes again.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>

#include "catalogue/articulo.h"
#include "catalogue/articulo_propio.h"
#include "platform/db/query.h"
#include "stock/almacen.h"
#include "support/vencimientos_prueba.h"

namespace testing_support {

// Stores warehouse 001 and article VINO with 100 bottles in it through `copia`, in the
// transaction it is given; answers 0.
inline std::function<int(db::Transaction&)> ArticuloInsertadoPor(std::shared_ptr<TArticuloPropio> copia) {
  return [copia](db::Transaction& tr) {
    vencimientos_prueba::Escribir(tr, "INSERT INTO ALMACEN (ALMACEN_, NOMBRE) VALUES ('001', 'Bodega')", 0);
    TArticuloPropio& a = *copia;
    a->articulo_ = "VINO";
    a->nombre = "Vino tinto";
    a->Almacenes.emplace_back(std::make_unique<TAlmacen>())->SetCodigo("001");
    a->Almacenes[0]->SetStock(100);
    db::Statement s(tr);
    if (a->Insert(s) != 1) throw std::runtime_error("article not stored");
    return 0;
  };
}

// The same article, stored by a copy of its own that goes with the store.
inline int ArticuloConStock(db::Transaction& tr) { return ArticuloInsertadoPor(std::make_shared<TArticuloPropio>())(tr); }

}  // namespace testing_support
