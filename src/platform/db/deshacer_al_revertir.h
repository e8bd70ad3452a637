// What a process remembers of a write (a copy's memory of the values it stored) follows the write
// itself: it is provisional until the write is kept. A write undone by its save point or by its
// transaction's rollback gives the memory back as it was before the write, so that nothing in the
// process goes on believing a value the database never kept.
#pragma once

#include <functional>
#include <vector>

namespace db {

class Transaction;

// Calls `deshacer` once should the write just made in `transaction` be undone: when the innermost
// save point open on the transaction is rolled back, or, every save point over the write having
// been released, when the transaction ends without committing (rolled back, or destroyed active).
// Dropped uncalled once the write is kept (the transaction committed). Several are called last
// given first. `deshacer` must not throw; it may run after whatever it names is gone, so it holds
// only a weak handle to it.
void AlDeshacer(Transaction& transaction, std::function<void()> deshacer);

// The undo actions of the writes made under one save point, or handed to it by the save points
// released inside it; a transaction keeps those of the writes no open save point holds, until it
// ends. An empty one allocates nothing.
class Deshaceres {
 public:
  void Agregar(std::function<void()> deshacer) { acciones_.push_back(std::move(deshacer)); }
  // Calls every one, last given first, and forgets them.
  void Deshacer() noexcept;
  // Hands every one, in order, to `exterior`: the enclosing save point's, or the transaction's.
  void PasarA(Deshaceres& exterior);
  void Olvidar() { acciones_.clear(); }

 private:
  std::vector<std::function<void()>> acciones_;
};

}  // namespace db
