#include "platform/db/deshacer_al_revertir.h"

#include "platform/db/database.h"
#include "platform/db/savepoint.h"

namespace db {

void AlDeshacer(Transaction& transaction, std::function<void()> deshacer) {
  if (Savepoint* punto = transaction.savepoint_)
    punto->deshaceres_.Agregar(std::move(deshacer));
  else
    transaction.deshaceres_.Agregar(std::move(deshacer));
}

void Deshaceres::Deshacer() noexcept {
  std::vector<std::function<void()>> acciones;
  acciones.swap(acciones_);
  for (auto it = acciones.rbegin(); it != acciones.rend(); ++it) {
    try {
      (*it)();
    } catch (...) {
    }
  }
}

void Deshaceres::PasarA(Deshaceres& exterior) {
  if (acciones_.empty()) return;
  for (auto& a : acciones_) exterior.acciones_.push_back(std::move(a));
  acciones_.clear();
}

}  // namespace db
