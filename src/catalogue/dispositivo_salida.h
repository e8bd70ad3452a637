// Something of the till that articles are routed to: a printer, a kitchen monitor (and the
// catalogue's allergens). Each has a code, a name and the articles sent to it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/objeto_gestion.h"

class TArticulo;

class TDispositivoSalida : public TObjetoGestion {
 public:
  // An article routed to the device. Whoever adds it gives the deleter, because only that code
  // knows which of the article's attached objects (subfamily, family, unit, VAT, supplier) it
  // created and must free with it.
  using ArticuloRuteado = std::unique_ptr<TArticulo, void (*)(TArticulo*)>;

  TDispositivoSalida();
  ~TDispositivoSalida() override;

  // Code and name empty, routed articles freed; a new row.
  void Clear() override;
  // Loads the row of Codigo from the subclass's table; the record count. The routed articles are
  // freed first; without a row every other field keeps its value. Errors reach the caller.
  int Select(db::Query& query) override;
  // Deletes the row of Codigo; rows affected (0 when there is none). Errors reach the caller.
  int Delete(db::Statement& statement) override;
  Variant GetKey() override { return Variant(Codigo); }
  void SetKey(const Variant& key) override { Codigo = key.ToString(); }
  std::string GetDescripcion() override { return Nombre; }

  // Looks the device up by its code, or by the subclass's second identifying column when
  // `porNombre`; when found the code takes the stored value. Nothing else is loaded.
  virtual bool BuscarCodigo(db::Query& query, bool porNombre) = 0;

  void ClearArticulos();
  TArticulo* GetArticulo(int index) const { return Articulos.at(index).get(); }

  std::string Codigo;
  std::string Nombre;
  std::vector<ArticuloRuteado> Articulos;
  // The table that routes articles to this kind of device ("ARTIMPRE", "ARTMONITOR", "ARTALER").
  std::string TablaArticulos;
};
