// A save point inside the caller's transaction: a business object that writes its row and its
// detail rows in several statements uses one so that a failure half-way leaves the transaction
// as it was before the call, without committing or rolling back anything of the caller's.
#pragma once

#include <memory>
#include <string>

namespace db {
class Transaction;
class Statement;
}  // namespace db

class TPuntoGuardado {
 public:
  // Sets the save point on the transaction (starting it when needed). Throws db::Error.
  explicit TPuntoGuardado(db::Transaction& transaction);
  // Without Confirmar, undoes every write made since the save point; never throws.
  ~TPuntoGuardado();
  TPuntoGuardado(const TPuntoGuardado&) = delete;
  TPuntoGuardado& operator=(const TPuntoGuardado&) = delete;

  // Keeps the writes made since the save point and releases it. Throws db::Error.
  void Confirmar();

 private:
  void Run(const std::string& sql);
  db::Transaction& transaction_;
  std::string nombre_;
  bool abierto_ = false;
};
