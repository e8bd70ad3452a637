// The base of every set of business objects (the working-database list, the properties of an
// article, the permissions of a user ...). A set owns its members and frees them in Clear.
#pragma once

namespace db {
class Query;
}
class TObjetoGestion;

class TConjuntoBaseClass {
 public:
  virtual ~TConjuntoBaseClass() = default;
  // Fills the set from the database through `query`; the number of rows read.
  virtual int Load(db::Query& query) = 0;
  // Frees every member and empties the set.
  virtual void Clear() = 0;
  // The member at `index`; throws std::out_of_range past the end.
  virtual TObjetoGestion* GetItem(int index) = 0;
  virtual int GetCount() const = 0;
};
