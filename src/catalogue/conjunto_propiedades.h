// The properties of an article, of a subfamily, or of the whole catalogue; the set owns them.
#pragma once

#include <memory>
#include <vector>

#include "catalogue/propiedad.h"
#include "foundation/conjunto_base_class.h"
#include "foundation/reciclado.h"

class TConjuntoPropiedades : public TConjuntoBaseClass, public Reciclado<TConjuntoPropiedades> {
 public:
  TConjuntoPropiedades();
  ~TConjuntoPropiedades() override;

  // Every property of the catalogue in code order, without their values; the row count.
  int Load(db::Query& query) override;
  void Clear() override;
  TPropiedad* GetItem(int index) override { return Lista.at(index).get(); }
  TPropiedad* GetPropiedad(int index) { return GetItem(index); }
  int GetCount() const override { return static_cast<int>(Lista.size()); }

  // Empties the set and fills it with copies (values included) of the other set's properties.
  void Assign(const TConjuntoPropiedades& other);
  // Position of the first property with the code of `propiedad` (codes trimmed of blanks and
  // control characters at both ends, then compared exactly, case included); -1 when absent.
  int IndexOf(const TPropiedad& propiedad) const;
  // Whether some property offers only the values an article's breakdowns use.
  bool TieneValoresDinamicos() const;

  std::vector<std::unique_ptr<TPropiedad>> Lista;
};
