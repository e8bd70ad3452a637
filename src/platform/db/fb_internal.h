// The Firebird client's OO API as the database layer uses it. Included by the layer's own
// sources only.
#pragma once

#include <firebird/Interface.h>

#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/db/database.h"
#include "platform/db/error.h"

namespace db {

struct OutputLayout;

// The prepared statements of one attachment that no command is using, by their SQL, kept for the
// next command that prepares the same text: preparing (and freeing) a statement is most of the
// engine's work for the short statements a call runs. Bounded; the statement given back longest
// ago goes first. Commands hold it weakly and hand their statement back when they let it go; once
// the attachment closes the cache, whatever comes back is freed.
//
// The bound is well above the statements one call of any kind runs: the calls of a table's
// ticket run some 70 texts between them, one after another, over and over on the same few
// attachments. A bound below that (it was 64) keeps nothing: the statement given back longest ago
// is always the next one needed, so every command prepared its statement afresh and the road took
// a third longer. The statements kept cost the engine some tens of kilobytes each per attachment.
class StatementCache {
 public:
  static constexpr size_t kCapacity = Database::kStatementsKept;

  // A statement prepared from `sql`, now the caller's, with its kind of statement (as getType
  // answers it) in `type` and the layout of its output as its runs worked it out (null before a
  // run) in `layout`; null when none waits.
  Firebird::IStatement* Take(const std::string& sql, unsigned& type, std::shared_ptr<const OutputLayout>& layout);
  // Keeps `statement` (no cursor open) of that kind, with its output's layout, for the next Take
  // of `sql`; frees it once closed, and frees the oldest when full.
  void Give(const std::string& sql, Firebird::IStatement* statement, unsigned type,
            std::shared_ptr<const OutputLayout> layout) noexcept;
  // Frees every statement kept (before a change of the database's structure).
  void Clear() noexcept;
  // Frees every statement kept and frees those given back later (the attachment is going).
  void Close() noexcept;
  size_t size() const;

 private:
  struct Entry {
    std::string first;  // the SQL
    Firebird::IStatement* second;
    unsigned type;
    std::shared_ptr<const OutputLayout> layout;
  };
  mutable std::mutex mutex_;
  bool open_ = true;
  std::list<Entry> order_;  // most recently given back first
  std::unordered_multimap<std::string, std::list<Entry>::iterator> bySql_;
};

struct Database::Handle {
  explicit Handle(Firebird::IAttachment* a) : attachment(a) {}
  Firebird::IAttachment* attachment = nullptr;
  std::shared_ptr<StatementCache> statements = std::make_shared<StatementCache>();
  // The read-only read-committed transaction kept for reads of what is committed
  // (lectura_confirmada.h); it ends before the attachment does.
  struct {
    std::mutex mutex;
    std::unique_ptr<Transaction> transaction;
  } confirmadas;
};

struct Transaction::Handle {
  Firebird::ITransaction* transaction = nullptr;
  // Started read-only for a transaction that may write: replaced by a writing one at its first
  // statement that writes (WritableTransactionOf).
  bool provisional = false;
  // The engine's number of `transaction` once read (Transaction::Number); 0 before.
  int64_t number = 0;
};

namespace fb {

Firebird::IMaster* Master();
Firebird::IUtil* Util();

// A status wrapper that throws Firebird::FbException; Rethrow turns that into db::Error.
class Status : public Firebird::ThrowStatusWrapper {
 public:
  Status() : Firebird::ThrowStatusWrapper(Master()->getStatus()) {}
  ~Status() { dispose(); }
};

[[noreturn]] void Rethrow(const Firebird::FbException& e, const std::string& context = {});

// Runs `f`, turning client-library exceptions into db::Error.
template <class F>
auto Call(F&& f, const std::string& context = {}) {
  try {
    return f();
  } catch (const Firebird::FbException& e) {
    Rethrow(e, context);
  }
}

Firebird::IAttachment* AttachmentOf(const Database& d);
// The attachment's cache of prepared statements.
std::shared_ptr<StatementCache> StatementsOf(const Database& d);
// Frees a statement; one the engine cannot free (its attachment gone) is released.
void FreeStatement(Firebird::IStatement* statement) noexcept;
Firebird::ITransaction* TransactionOf(Transaction& t);  // starts it when needed
// The same, able to write: a provisional read-only start is replaced by a writing one first.
Firebird::ITransaction* WritableTransactionOf(Transaction& t);
// Forgets the rows this thread's RepeatedReads keeps (a transaction ended, or a statement wrote).
void ForgetRepeatedReads() noexcept;
// Firebird's code for a write refused in a read-only transaction.
constexpr long kReadOnlyTransaction = 335544361;  // isc_read_only_trans

// Day count of the platform from Firebird's date and time parts, and back.
double ToDayCount(ISC_DATE date, ISC_TIME time);
void FromDayCount(double days, ISC_DATE& date, ISC_TIME& time);

}  // namespace fb
}  // namespace db
