// Files attached to a business object or a document, kept in the owner's "FICHERO_" table.
#pragma once

class TConjuntoFicherosObjeto {
 public:
  virtual ~TConjuntoFicherosObjeto() = default;
};
