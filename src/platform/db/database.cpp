#include "platform/db/database.h"

#include <cctype>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/db/attached_file.h"
#include "platform/db/fb_internal.h"
#include "platform/db/held_alone.h"
#include "platform/db/query.h"
#include "platform/db/savepoint.h"
#include "platform/db/transaction_number.h"
#include "platform/text.h"
#include "platform/waits_behind.h"

namespace db {

namespace fb {

Firebird::IMaster* Master() {
  static Firebird::IMaster* master = Firebird::fb_get_master_interface();
  return master;
}

Firebird::IUtil* Util() { return Master()->getUtilInterface(); }

void Rethrow(const Firebird::FbException& e, const std::string& context) {
  const Firebird::IStatus* st = e.getStatus();
  char buf[2048];
  Util()->formatStatus(buf, sizeof buf, const_cast<Firebird::IStatus*>(st));
  const intptr_t* errors = st->getErrors();
  const long code = errors && errors[0] == isc_arg_gds ? static_cast<long>(errors[1]) : 0;
  const int sqlCode = static_cast<int>(isc_sqlcode(errors));
  std::string message(buf);
  if (!context.empty()) message += "\n" + context;
  throw Error(message, code, sqlCode);
}

Firebird::IAttachment* AttachmentOf(const Database& d) {
  if (!d.handle() || !d.handle()->attachment) throw Error("Database not connected");
  return d.handle()->attachment;
}

std::shared_ptr<StatementCache> StatementsOf(const Database& d) {
  if (!d.handle()) throw Error("Database not connected");
  return d.handle()->statements;
}

void FreeStatement(Firebird::IStatement* statement) noexcept {
  try {
    Status st;
    statement->free(&st);
  } catch (const Firebird::FbException&) {
    statement->release();
  }
}

Firebird::ITransaction* TransactionOf(Transaction& t) {
  t.EnsureStarted();
  return t.handle()->transaction;
}

}  // namespace fb

Firebird::IStatement* StatementCache::Take(const std::string& sql, unsigned& type,
                                           std::shared_ptr<const OutputLayout>& layout) {
  std::lock_guard lock(mutex_);
  const auto it = bySql_.find(sql);
  if (it == bySql_.end()) return nullptr;
  Firebird::IStatement* statement = it->second->second;
  type = it->second->type;
  layout = std::move(it->second->layout);
  order_.erase(it->second);
  bySql_.erase(it);
  return statement;
}

void StatementCache::Give(const std::string& sql, Firebird::IStatement* statement, unsigned type,
                          std::shared_ptr<const OutputLayout> layout) noexcept {
  Firebird::IStatement* oldest = nullptr;
  try {
    std::lock_guard lock(mutex_);
    if (!open_) {
      oldest = statement;
    } else {
      order_.push_front(Entry{sql, statement, type, std::move(layout)});
      bySql_.emplace(sql, order_.begin());
      if (order_.size() > kCapacity) {
        const auto last = std::prev(order_.end());
        const auto [from, to] = bySql_.equal_range(last->first);
        for (auto it = from; it != to; ++it)
          if (it->second == last) {
            bySql_.erase(it);
            break;
          }
        oldest = last->second;
        order_.erase(last);
      }
    }
  } catch (...) {
    oldest = statement;  // no room to keep it
  }
  // Freed outside the lock; the attachment stays open meanwhile, as only its owner closes it.
  if (oldest) fb::FreeStatement(oldest);
}

void StatementCache::Clear() noexcept {
  std::list<Entry> kept;
  {
    std::lock_guard lock(mutex_);
    kept.swap(order_);
    bySql_.clear();
  }
  for (const Entry& e : kept) fb::FreeStatement(e.second);
}

void StatementCache::Close() noexcept {
  {
    std::lock_guard lock(mutex_);
    open_ = false;
  }
  Clear();
}

size_t StatementCache::size() const {
  std::lock_guard lock(mutex_);
  return order_.size();
}

namespace fb {

// Firebird counts dates from 17/11/1858; the platform from 30/12/1899, 15018 days later.
constexpr int kDayOffset = 15018;
constexpr double kTimeUnitsPerDay = 86400.0 * ISC_TIME_SECONDS_PRECISION;

double ToDayCount(ISC_DATE date, ISC_TIME time) {
  const double days = static_cast<double>(date) - kDayOffset;
  const double frac = time / kTimeUnitsPerDay;
  return days >= 0 ? days + frac : days - frac;
}

void FromDayCount(double days, ISC_DATE& date, ISC_TIME& time) {
  double whole = std::trunc(days);
  double units = std::round(std::fabs(days - whole) * kTimeUnitsPerDay / 10.0) * 10.0;  // ms
  if (units >= kTimeUnitsPerDay) {
    units -= kTimeUnitsPerDay;
    whole += days >= 0 ? 1 : -1;
  }
  date = static_cast<ISC_DATE>(whole + kDayOffset);
  time = static_cast<ISC_TIME>(units);
}

}  // namespace fb

bool Error::IsLockConflict() const {
  return code_ == isc_lock_conflict || code_ == isc_update_conflict || code_ == isc_deadlock;
}

bool Error::IsRowPassedOver() const {
  // The engine reports a row erased by a transaction that committed while the statement was
  // changing it as a text of its own, with the generic code.
  return code_ == isc_no_cur_rec ||
         (code_ == isc_random && std::string_view(what()).rfind("cannot update erased record", 0) == 0);
}

bool Error::IsDuplicateKey() const { return code_ == isc_unique_key_violation; }

bool IsRemote(std::string_view database) {
  const auto colon = database.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  const char first = database.front();
  if (first == '/' || first == '.') return false;
  // A one-letter drive ("C:\...") is not a host.
  if (colon == 1 && std::isalpha(static_cast<unsigned char>(first))) return false;
  return true;
}

namespace {

std::vector<unsigned char> BuildDpb(const ConnectionSettings& s, bool create, int pageSize, Database::Writes writes) {
  fb::Status st;
  Firebird::IXpbBuilder* dpb = fb::Util()->getXpbBuilder(&st, Firebird::IXpbBuilder::DPB, nullptr, 0);
  dpb->insertString(&st, isc_dpb_user_name, s.user.c_str());
  dpb->insertString(&st, isc_dpb_password, s.password.c_str());
  if (!s.role.empty()) dpb->insertString(&st, isc_dpb_sql_role_name, s.role.c_str());
  dpb->insertString(&st, isc_dpb_lc_ctype, s.charset.c_str());
  if (!IsRemote(s.database)) {
    // A plain path never reaches a server, even one running on this machine.
    dpb->insertString(&st, isc_dpb_config, "Providers=Engine12");
  }
  if (create) {
    dpb->insertInt(&st, isc_dpb_page_size, pageSize);
    dpb->insertInt(&st, isc_dpb_sql_dialect, 3);
    dpb->insertString(&st, isc_dpb_set_db_charset, s.charset.c_str());
    if (writes == Database::Writes::Buffered) dpb->insertInt(&st, isc_dpb_force_write, 0);
  }
  std::vector<unsigned char> out(dpb->getBuffer(&st), dpb->getBuffer(&st) + dpb->getBufferLength(&st));
  dpb->dispose();
  return out;
}

}  // namespace

namespace {

// The engine's own name for the database `attachment` reached (the first string of
// isc_info_db_id); empty when it gives none.
std::string EngineNameOf(Firebird::IAttachment* attachment) {
  fb::Status st;
  const unsigned char items[] = {isc_info_db_id, isc_info_end};
  unsigned char buffer[1024] = {};
  attachment->getInfo(&st, sizeof items, items, sizeof buffer, buffer);
  if (buffer[0] != isc_info_db_id) return {};
  const unsigned length = buffer[1] | (buffer[2] << 8);
  // count of strings, then the file's name as a counted string
  if (length < 2 || 3 + length > sizeof buffer) return {};
  const unsigned nameLength = buffer[4];
  if (2 + nameLength > length) return {};
  return std::string(reinterpret_cast<const char*>(buffer + 5), nameLength);
}

// Attaches to, or creates, the database of `settings` through the dispatcher.
Firebird::IAttachment* Open(const ConnectionSettings& settings, bool create, int pageSize,
                            Database::Writes writes = Database::Writes::Forced) {
  fb::Status st;
  const auto dpb = BuildDpb(settings, create, pageSize, writes);
  Firebird::IProvider* prov = fb::Master()->getDispatcher();
  Firebird::IAttachment* att = nullptr;
  try {
    const auto length = static_cast<unsigned>(dpb.size());
    att = create ? prov->createDatabase(&st, settings.database.c_str(), length, dpb.data())
                 : prov->attachDatabase(&st, settings.database.c_str(), length, dpb.data());
  } catch (...) {
    prov->release();
    throw;
  }
  prov->release();
  try {
    const std::string reached = EngineNameOf(att);
    if (!create) CheckAttachedFile(settings.database, reached);
    CheckHeldAlone(settings.database, reached);
  } catch (...) {
    fb::Status closing;
    try {
      att->detach(&closing);
    } catch (...) {
      att->release();
    }
    throw;
  }
  return att;
}

}  // namespace

std::unique_ptr<Database> Database::Attach(const ConnectionSettings& settings) {
  return fb::Call([&] { return std::unique_ptr<Database>(new Database(settings, new Handle(Open(settings, false, 0)))); });
}

std::unique_ptr<Database> Database::Create(const ConnectionSettings& settings, int pageSize, Writes writes) {
  return fb::Call(
      [&] { return std::unique_ptr<Database>(new Database(settings, new Handle(Open(settings, true, pageSize, writes)))); });
}

void Connection::Open() {
  if (database_) return;
  if (Params.database.empty()) throw Error("La conexión no tiene base de datos");
  database_ = Database::Attach(Params);
}

Database& Connection::database() const {
  if (!database_) throw Error("La conexión está cerrada");
  return *database_;
}

Database::~Database() {
  try {
    Detach();
  } catch (...) {
    // A failed detach at destruction has nobody to report to; the client frees the handle.
  }
}

void Database::Detach() {
  if (!handle_) return;
  Handle* h = handle_;
  // The transaction kept for committed reads ends first, while the attachment is still there.
  {
    std::lock_guard lock(h->confirmadas.mutex);
    h->confirmadas.transaction.reset();
  }
  handle_ = nullptr;
  // Statements go before their attachment; a command that gives one back later frees it.
  h->statements->Close();
  if (h->attachment) {
    fb::Status st;
    try {
      h->attachment->detach(&st);
      h->attachment = nullptr;
    } catch (const Firebird::FbException& e) {
      h->attachment->release();
      delete h;
      fb::Rethrow(e);
    }
  }
  delete h;
}

size_t Database::KeptStatements() const { return handle_ ? handle_->statements->size() : 0; }

void Database::ForgetStatements() noexcept {
  if (handle_) handle_->statements->Clear();
}

void Database::ExecuteImmediate(std::string_view sql) {
  // A statement prepared before a change of structure would keep the old one (and keep the
  // objects it names in use).
  ForgetStatements();
  Transaction tr(*this);
  fb::Call([&] {
    fb::Status st;
    const std::string text(sql);
    fb::AttachmentOf(*this)->execute(&st, fb::WritableTransactionOf(tr), 0, text.c_str(), 3, nullptr,
                                     nullptr, nullptr, nullptr);
  }, std::string(sql));
  tr.Commit();
}

namespace {

// Splits a script into statements: the terminator (";" unless SET TERM changed it) ends a
// statement outside quotes and comments.
std::vector<std::string> SplitScript(std::string_view s) {
  std::vector<std::string> out;
  std::string term = ";";
  std::string current;
  size_t i = 0;
  auto flush = [&] {
    std::string stmt(text::Trim(current, text::Blanks::Whitespace));
    current.clear();
    if (stmt.empty()) return;
    // SET TERM <new> <old>
    std::string upper;
    for (char c : stmt.substr(0, 9)) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.rfind("SET TERM ", 0) == 0) {
      std::string rest = stmt.substr(9);
      size_t nb = rest.find_first_not_of(" \t");
      size_t ne = rest.find_first_of(" \t", nb);
      term = rest.substr(nb, ne == std::string::npos ? std::string::npos : ne - nb);
      return;
    }
    out.push_back(std::move(stmt));
  };
  while (i < s.size()) {
    if (s.compare(i, 2, "--") == 0) {
      while (i < s.size() && s[i] != '\n') ++i;
      continue;
    }
    if (s.compare(i, 2, "/*") == 0) {
      const size_t e = s.find("*/", i + 2);
      i = e == std::string_view::npos ? s.size() : e + 2;
      current += ' ';
      continue;
    }
    if (s[i] == '\'' || s[i] == '"') {
      const char q = s[i];
      current += s[i++];
      while (i < s.size()) {
        current += s[i];
        if (s[i++] == q) {
          if (i < s.size() && s[i] == q) {
            current += s[i++];
            continue;
          }
          break;
        }
      }
      continue;
    }
    // "SET TERM x ;" ends with the old terminator, which may differ from the new one.
    if (s.compare(i, term.size(), term) == 0) {
      i += term.size();
      flush();
      continue;
    }
    current += s[i++];
  }
  flush();
  return out;
}

}  // namespace

void Database::ExecuteScript(std::string_view script) {
  for (const std::string& stmt : SplitScript(script)) ExecuteImmediate(stmt);
}

Transaction::Transaction(Database& database, Options options)
    : database_(database), options_(options) {}

Transaction::~Transaction() {
  fb::ForgetRepeatedReads();
  if (handle_) {
    try {
      Rollback();
    } catch (...) {
      // The attachment may already be gone; the server rolls back what it cannot finish.
    }
  }
  DropHeld();
  Ended(false);
}

// Every end drops what the transaction held beside its row locks (DropHeld) before the callers
// hear of it (Ended): a row's turn in this process lasts no longer than the row's lock, whatever
// the callbacks do (a note of the service's store, with its disk sync), so the next call in the
// row's queue is not kept waiting for them.
void Transaction::Ended(bool committed) noexcept {
  // What the process learnt from writes undone with the transaction is given back first, the
  // writes under save points still open (the newest) before the others.
  if (savepoint_) {
    Savepoint::AlTerminar(savepoint_, committed);
    savepoint_ = nullptr;
  }
  if (committed)
    deshaceres_.Olvidar();
  else
    deshaceres_.Deshacer();
  std::vector<std::function<void(bool)>> ended;
  ended.swap(onEnd_);
  for (auto it = ended.rbegin(); it != ended.rend(); ++it) {
    try {
      (*it)(committed);
    } catch (...) {
    }
  }
}

void Transaction::DropHeld() noexcept {
  // Last taken, first dropped; dropping a pointer releases what it stands for.
  while (!held_.empty()) held_.pop_back();
}

namespace {

Firebird::ITransaction* StartTransaction(Database& database, Transaction::Options options, bool readOnly) {
  fb::Status st;
  Firebird::IXpbBuilder* tpb = fb::Util()->getXpbBuilder(&st, Firebird::IXpbBuilder::TPB, nullptr, 0);
  tpb->insertTag(&st, readOnly ? isc_tpb_read : isc_tpb_write);
  if (options.isolation == Transaction::Isolation::Snapshot) {
    tpb->insertTag(&st, isc_tpb_concurrency);
  } else {
    tpb->insertTag(&st, isc_tpb_read_committed);
    tpb->insertTag(&st, isc_tpb_rec_version);
  }
  tpb->insertTag(&st, options.wait ? isc_tpb_wait : isc_tpb_nowait);
  Firebird::ITransaction* t = nullptr;
  try {
    t = fb::AttachmentOf(database)->startTransaction(&st, tpb->getBufferLength(&st), tpb->getBuffer(&st));
  } catch (...) {
    tpb->dispose();
    throw;
  }
  tpb->dispose();
  return t;
}

}  // namespace

// A read-committed transaction that may write starts read-only, and becomes a writing one at its
// first statement that writes. Each statement of a read-committed transaction sees what is
// committed when it runs, so no reader sees a difference; but a transaction that only reads then
// never writes the database's header and its commit state, which with forced writes are two
// synchronous disk writes that every writing transaction of the database queues for.
void Transaction::Start() {
  if (handle_) throw Error("Transaction is already active");
  const bool provisional = options_.isolation == Isolation::ReadCommitted && !options_.readOnly;
  fb::Call([&] { handle_ = new Handle{StartTransaction(database_, options_, options_.readOnly || provisional), provisional}; });
}

namespace fb {

Firebird::ITransaction* WritableTransactionOf(Transaction& t) {
  t.EnsureStarted();
  Transaction::Handle* h = t.handle();
  if (h->provisional) {
    // The writer first: should it fail, the reader stays as it was.
    Firebird::ITransaction* writer = Call([&] { return StartTransaction(t.database(), t.options(), false); });
    try {
      Status st;
      h->transaction->commit(&st);  // it wrote nothing: nothing to keep or lose
    } catch (const Firebird::FbException&) {
      h->transaction->release();
    }
    h->transaction = writer;
    h->provisional = false;
    h->number = 0;
  }
  return h->transaction;
}

}  // namespace fb

namespace {
std::atomic<CommitProbe> commitProbe{nullptr};
}  // namespace

void SetCommitProbe(CommitProbe probe) { commitProbe = probe; }

void Transaction::Commit() {
  if (!handle_) throw Error("Transaction is not active");
  const bool writes = !options_.readOnly && !handle_->provisional;
  behind::BeforeCommit(writes);
  fb::ForgetRepeatedReads();
  const CommitProbe probe = writes ? commitProbe.load() : nullptr;
  if (probe) probe(false);
  fb::Call([&] {
    fb::Status st;
    handle_->transaction->commit(&st);
  });
  delete handle_;
  handle_ = nullptr;
  DropHeld();
  if (probe) {
    try {
      probe(true);
    } catch (...) {
      // Committed, and the caller told otherwise: what a lost reply tells.
      Ended(false);
      throw;
    }
  }
  Ended(true);
}

int64_t TransactionNumber(Transaction& transaction) {
  Firebird::ITransaction* t = fb::WritableTransactionOf(transaction);
  Transaction::Handle* h = transaction.handle();
  if (h->number != 0) return h->number;
  fb::Call([&] {
    fb::Status st;
    const unsigned char items[] = {isc_info_tra_id, isc_info_end};
    unsigned char buffer[32] = {};
    t->getInfo(&st, sizeof items, items, sizeof buffer, buffer);
    const unsigned length = buffer[1] | (buffer[2] << 8);
    if (buffer[0] != isc_info_tra_id || length == 0 || length > 8)
      throw Error("The engine gave no transaction number");
    uint64_t numero = 0;
    for (unsigned i = 0; i < length; ++i) numero |= uint64_t{buffer[3 + i]} << (8 * i);
    h->number = static_cast<int64_t>(numero);
  });
  return h->number;
}

bool Transaction::MayHoldWork() const {
  if (!handle_) return false;
  if (!held_.empty() || options_.isolation == Isolation::Snapshot) return true;
  return !options_.readOnly && !handle_->provisional;
}

void Transaction::CommitRetaining() {
  if (!handle_) throw Error("Transaction is not active");
  behind::BeforeCommit(!options_.readOnly && !handle_->provisional);
  fb::ForgetRepeatedReads();
  fb::Call([&] {
    fb::Status st;
    handle_->transaction->commitRetaining(&st);
  });
  handle_->number = 0;  // it goes on under a new number
  DropHeld();
  Ended(true);
}

void Transaction::Rollback() {
  fb::ForgetRepeatedReads();
  if (!handle_) {
    DropHeld();
    Ended(false);
    return;
  }
  Handle* h = handle_;
  handle_ = nullptr;
  try {
    fb::Status st;
    h->transaction->rollback(&st);
  } catch (const Firebird::FbException& e) {
    h->transaction->release();
    delete h;
    DropHeld();
    Ended(false);
    fb::Rethrow(e);
  }
  delete h;
  DropHeld();
  Ended(false);
}

int64_t GeneratorValue(Transaction& tr, std::string_view generator, int64_t increment) {
  if (generator.empty()) throw Error("Generator name is empty");
  for (char c : generator)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'))
      throw Error("Invalid generator name: " + std::string(generator));
  Query q(tr);
  q.SetSql("SELECT GEN_ID(" + std::string(generator) + ", " + std::to_string(increment) +
           ") FROM RDB$DATABASE");
  q.Open();
  return q.Fields(0).AsInt64();
}

}  // namespace db
