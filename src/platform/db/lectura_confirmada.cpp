#include "platform/db/lectura_confirmada.h"

#include <memory>
#include <mutex>

#include "platform/db/error.h"
#include "platform/db/fb_internal.h"

namespace db {

void LeerConfirmado(Database& database, const std::function<void(Transaction&)>& leer) {
  Database::Handle* const h = database.handle();
  if (!h) throw Error("Database is not attached");
  std::lock_guard lock(h->confirmadas.mutex);
  std::unique_ptr<Transaction>& tr = h->confirmadas.transaction;
  if (!tr) tr = std::make_unique<Transaction>(database, Transaction::Options{.readOnly = true});
  try {
    leer(*tr);
  } catch (const Error&) {
    tr.reset();
    throw;
  }
}

}  // namespace db
