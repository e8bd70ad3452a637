// A save point inside the caller's transaction: an operation that writes in several statements
// sets one so that a failure half-way leaves the transaction as it was before the operation,
// without committing or rolling back anything else of the caller's. What the process remembers
// of those writes follows them (platform/db/deshacer_al_revertir.h): the save point keeps their
// undo actions while it is the innermost one open, runs them when it is rolled back, and hands
// them on, to the save point it sits in or to the transaction's end, when it is released.
#pragma once

#include <string>

#include "platform/db/deshacer_al_revertir.h"

namespace db {

class Transaction;

class Savepoint {
 public:
  // Sets a save point of a name unique in the process on `transaction` (starting it when needed).
  // Throws db::Error.
  explicit Savepoint(Transaction& transaction);
  // Unless Release was called, undoes every write made since the save point and drops it, and
  // calls the undo actions given for them (AlDeshacer). Never
  // throws: a failure here means the transaction is unusable, and the error the caller is already
  // leaving with is the one it must see.
  ~Savepoint();
  Savepoint(const Savepoint&) = delete;
  Savepoint& operator=(const Savepoint&) = delete;

  // Keeps the writes made since the save point and drops it; their undo actions now wait on the
  // enclosing save point, or on the transaction's end. A second call does nothing.
  // Throws db::Error.
  void Release();

 private:
  friend class Transaction;
  friend void AlDeshacer(Transaction& transaction, std::function<void()> deshacer);
  void Run(const std::string& sql);
  // Takes the save point off its transaction's stack of open ones.
  void Desapilar() noexcept;
  // The transaction ended with the save points from `interior` outwards still open: their undo
  // actions run when it did not commit, and are dropped when it did; each is closed, and the
  // stack is left empty.
  static void AlTerminar(Savepoint* interior, bool committed) noexcept;
  Transaction& transaction_;
  std::string name_;
  bool open_ = false;
  Savepoint* exterior_ = nullptr;  // the save point open on the transaction when this one was set
  Deshaceres deshaceres_;
};

}  // namespace db
