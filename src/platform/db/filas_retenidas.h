// The rows that statements of this process wait for while another transaction holds them. A
// statement that meets such a row (RetryIfLocked and its kin) says so here for as long as it waits,
// with the transaction the engine named as the holder. When the service's front stops answering,
// its health thread reads them: a front stuck behind another program's transaction is not mended
// by a restart (the row stays held), one stuck in itself is; and the log names who holds the row.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/database.h"

namespace db {

class Error;

struct FilaEsperada {
  ConnectionSettings database;
  int64_t holder = 0;  // the transaction the engine named (0 when it named none)
  std::chrono::steady_clock::time_point since;
};

// While one lives, the calling thread waits for a row of `database` that another transaction holds;
// `conflict` is the lock conflict the engine answered, which names that transaction.
class EsperandoFila {
 public:
  EsperandoFila(const Database& database, const Error& conflict);
  ~EsperandoFila();
  EsperandoFila(const EsperandoFila&) = delete;
  EsperandoFila& operator=(const EsperandoFila&) = delete;

 private:
  uint64_t id_;
};

// The waits now, the longest first.
std::vector<FilaEsperada> FilasEsperadas();

// The transaction the engine names in a conflict's text ("concurrent transaction number is N"); 0
// when it names none.
int64_t TransaccionQueRetiene(const std::string& conflict);

// Who holds transaction `transaction` of `database`, from the engine's monitoring tables, read on an
// attachment of its own.
struct QuienRetiene {
  bool esteProceso = false;  // an attachment of this process
  std::string programa;      // the client program, when the engine knows it
  int64_t proceso = 0;       // its process id, 0 when unknown
  std::string usuario;
  std::string direccion;     // the client's address; empty for an attachment on this machine's engine
  // "la transacción N de <program> (proceso P, usuario U, desde A)", as the log says it.
  std::string Texto(int64_t transaction) const;
};
// Nothing when the transaction has ended meanwhile. Throws db::Error when the tables cannot be
// read.
std::optional<QuienRetiene> QuienRetieneLaTransaccion(const ConnectionSettings& database, int64_t transaction);

}  // namespace db
