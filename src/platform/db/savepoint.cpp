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
  exterior_ = transaction_.savepoint_;
  transaction_.savepoint_ = this;
}

Savepoint::~Savepoint() {
  if (!open_) return;
  Desapilar();
  try {
    Run("ROLLBACK TO SAVEPOINT " + name_);
    Run("RELEASE SAVEPOINT " + name_);
  } catch (...) {
  }
  // Given back even when the engine failed to: a transaction that cannot roll back to its save
  // point cannot commit what was written after it either.
  deshaceres_.Deshacer();
}

void Savepoint::Release() {
  if (!open_) return;
  open_ = false;
  Desapilar();
  deshaceres_.PasarA(exterior_ ? exterior_->deshaceres_ : transaction_.deshaceres_);
  Run("RELEASE SAVEPOINT " + name_);
}

void Savepoint::Desapilar() noexcept {
  // Save points are scoped, so this one is the innermost; one the transaction's end already took
  // off the stack is found on it no more.
  for (Savepoint** p = &transaction_.savepoint_; *p; p = &(*p)->exterior_)
    if (*p == this) {
      *p = exterior_;
      return;
    }
  exterior_ = nullptr;
}

void Savepoint::AlTerminar(Savepoint* interior, bool committed) noexcept {
  for (Savepoint* p = interior; p;) {
    if (committed)
      p->deshaceres_.Olvidar();
    else
      p->deshaceres_.Deshacer();
    // It ended with its transaction: leaving its scope later has nothing to roll back to.
    p->open_ = false;
    Savepoint* exterior = p->exterior_;
    p->exterior_ = nullptr;
    p = exterior;
  }
}

void Savepoint::Run(const std::string& sql) {
  Statement s(transaction_);
  s.SetSql(sql);
  s.ExecQuery();
  s.Close();
}

}  // namespace db
