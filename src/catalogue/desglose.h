// A breakdown of an article: one variant (one value per property, e.g. size M in red) with its
// own code within the article and its own stock per warehouse.
#pragma once

#include <memory>
#include <vector>

#include "foundation/objeto_gestion.h"

class TArticulo;
class TStock;

class TDesglose : public TObjetoGestion {
 public:
  TDesglose();
  ~TDesglose() override;

  void Clear() override;
  // The code of the current row ("DESGLOSE_").
  void LoadFromDataSet(db::DataSet& data) override;

  void SetCodigo(int codigo) { DESGLOSE_ = codigo; }
  int GetCodigo() const { return DESGLOSE_; }

  int DESGLOSE_ = 1;  // counts within the article from 1
  TArticulo* Articulo = nullptr;  // the owning article, not owned
  // The breakdown's stock row in each warehouse (DESG_ALMACEN), owned. Held so that whoever adds
  // a row gives the way to free it: the stock class lives in a later library than this one.
  std::vector<std::shared_ptr<TStock>> Stocks;
};
