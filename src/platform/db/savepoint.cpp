#include "platform/db/savepoint.h"

#include <atomic>

#include "platform/db/query.h"

namespace db {

namespace {
std::atomic<unsigned> next{0};
}

Savepoint::Savepoint(Transaction& transaction)
    : transaction_(transaction), name_("MV_SP_" + std::to_string(++next)) {
  Run("SAVEPOINT " + name_);
  open_ = true;
}

Savepoint::~Savepoint() {
  if (!open_) return;
  try {
    Run("ROLLBACK TO SAVEPOINT " + name_);
    Run("RELEASE SAVEPOINT " + name_);
  } catch (...) {
  }
}

void Savepoint::Release() {
  if (!open_) return;
  open_ = false;
  Run("RELEASE SAVEPOINT " + name_);
}

void Savepoint::Run(const std::string& sql) {
  Statement s(transaction_);
  s.SetSql(sql);
  s.ExecQuery();
  s.Close();
}

}  // namespace db
