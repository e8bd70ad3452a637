#include "catalogue/punto_guardado.h"

#include <atomic>

#include "platform/db/query.h"

namespace {
std::atomic<unsigned> siguiente{0};
}

TPuntoGuardado::TPuntoGuardado(db::Transaction& transaction)
    : transaction_(transaction), nombre_("MV_PG_" + std::to_string(++siguiente)) {
  Run("SAVEPOINT " + nombre_);
  abierto_ = true;
}

TPuntoGuardado::~TPuntoGuardado() {
  if (!abierto_) return;
  try {
    Run("ROLLBACK TO SAVEPOINT " + nombre_);
    Run("RELEASE SAVEPOINT " + nombre_);
  } catch (...) {
    // The caller is already leaving with the original error; that one is what it must see.
  }
}

void TPuntoGuardado::Confirmar() {
  if (!abierto_) return;
  abierto_ = false;
  Run("RELEASE SAVEPOINT " + nombre_);
}

void TPuntoGuardado::Run(const std::string& sql) {
  db::Statement s(transaction_);
  s.SetSql(sql);
  s.ExecQuery();
  s.Close();
}
