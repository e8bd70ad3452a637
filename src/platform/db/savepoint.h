// A save point inside the caller's transaction: an operation that writes in several statements
// sets one so that a failure half-way leaves the transaction as it was before the operation,
// without committing or rolling back anything else of the caller's.
#pragma once

#include <string>

namespace db {

class Transaction;

class Savepoint {
 public:
  // Sets a save point of a name unique in the process on `transaction` (starting it when needed).
  // Throws db::Error.
  explicit Savepoint(Transaction& transaction);
  // Unless Release was called, undoes every write made since the save point and drops it. Never
  // throws: a failure here means the transaction is unusable, and the error the caller is already
  // leaving with is the one it must see.
  ~Savepoint();
  Savepoint(const Savepoint&) = delete;
  Savepoint& operator=(const Savepoint&) = delete;

  // Keeps the writes made since the save point and drops it. A second call does nothing.
  // Throws db::Error.
  void Release();

 private:
  void Run(const std::string& sql);
  Transaction& transaction_;
  std::string name_;
  bool open_ = false;
};

}  // namespace db
