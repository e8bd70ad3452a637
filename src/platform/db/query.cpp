#include "platform/db/query.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>
#include <mutex>
#include <strings.h>

#include <unordered_map>
#include <unordered_set>

#include "platform/db/fb_internal.h"

namespace db {

namespace {

struct Column {
  std::string name;
  unsigned type = 0;  // SQL_* without the nullable bit
  int scale = 0;
  unsigned length = 0;
  unsigned charset = 0;
  int subType = 0;
  unsigned offset = 0;
  unsigned nullOffset = 0;
  // Where the stored (compact) row keeps the column: its value and its NULL indicator. A stored
  // row is the output message without the unused room of its VARCHARs, whose texts follow it in
  // column order.
  unsigned at = 0;
  unsigned nullAt = 0;
  int varIndex = -1;  // position among the VARCHAR columns
};

constexpr unsigned kCharsetOctets = 1;
constexpr unsigned kCharsetUtf8 = 4;

double Pow10(int n) {
  static const double table[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9,
                                 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
  return n >= 0 && n <= 18 ? table[n] : std::pow(10.0, n);
}

template <class T>
T Load(const unsigned char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class T>
void Store(unsigned char* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// Length in characters of UTF-8 text.
size_t Utf8Length(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

std::string Upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

}  // namespace

// Fetched rows, each the output message as the client library wrote it, kept in large blocks
// so that growing never copies rows already fetched.
class RowStore {
 public:
  RowStore() = default;
  RowStore(const RowStore&) = delete;
  RowStore& operator=(const RowStore&) = delete;
  ~RowStore() { Clear(); }
  void Reset() { Clear(); }
  void Clear() {
    for (Block& b : blocks_) Spares::Process().Give(std::move(b));
    blocks_.clear();
    rows_.clear();
    used_ = capacity_ = 0;
  }
  // Room for one more row of `size` bytes, uninitialised.
  unsigned char* Append(size_t size) {
    if (used_ + size > capacity_) {
      // Blocks grow with the result, so a row or two costs little and a long result few blocks.
      const size_t next = blocks_.empty() ? kFirstBlock : std::min(capacity_ * 2, kLargestBlock);
      blocks_.push_back(Block::Make(std::max(next, size)));
      capacity_ = blocks_.back().size;
      used_ = 0;
    }
    unsigned char* p = blocks_.back().data + used_;
    used_ += size;
    rows_.push_back(p);
    return p;
  }
  const unsigned char* Row(int r) const { return rows_[static_cast<size_t>(r)]; }
  int Count() const { return static_cast<int>(rows_.size()); }

 private:
  static constexpr size_t kFirstBlock = 16 << 10;
  static constexpr size_t kLargestBlock = 8 << 20;
  static constexpr size_t kMappedFrom = 256 << 10;

  // Large blocks are mapped with their pages in place at once: one system call instead of a page
  // fault for every 4 KiB the rows fill.
  struct Block {
    unsigned char* data = nullptr;
    size_t size = 0;
    bool mapped = false;
    static Block Make(size_t size);
    Block() = default;
    Block(Block&& o) noexcept : data(o.data), size(o.size), mapped(o.mapped) { o.data = nullptr; }
    Block& operator=(Block&& o) noexcept {
      std::swap(data, o.data);
      std::swap(size, o.size);
      std::swap(mapped, o.mapped);
      return *this;
    }
    ~Block() {
      if (!data) return;
      if (mapped) ::munmap(data, size);
      else delete[] data;
    }
  };

  // The large blocks that stores let go, for the next stores to fill. A block freshly mapped pays
  // at the first write to each of its pages (a page fault, and on a virtual machine the host's own
  // fault behind it), which for a long result costs about a sixth of the fetch itself; a block
  // filled before does not. Shared by every thread and bounded: past kKept bytes in all, a block
  // goes back to the system.
  class Spares {
   public:
    static constexpr size_t kKept = 16 << 20;
    static Spares& Process() {
      static Spares* const spares = new Spares;  // never destroyed: stores may outlive statics
      return *spares;
    }
    // The smallest block kept of `size` bytes up to twice that; an empty block when none is.
    Block Take(size_t size) {
      std::lock_guard lock(mutex_);
      size_t best = blocks_.size();
      for (size_t i = 0; i < blocks_.size(); ++i)
        if (blocks_[i].size >= size && blocks_[i].size < 2 * size &&
            (best == blocks_.size() || blocks_[i].size < blocks_[best].size))
          best = i;
      if (best == blocks_.size()) return Block();
      Block b(std::move(blocks_[best]));
      blocks_[best] = std::move(blocks_.back());
      blocks_.pop_back();
      bytes_ -= b.size;
      return b;
    }
    // Keeps a mapped block while the blocks kept stay within kKept; frees it otherwise.
    void Give(Block&& b) noexcept {
      if (!b.data || !b.mapped) return;
      Block freed;  // unmapped once the lock is let go
      std::lock_guard lock(mutex_);
      if (bytes_ + b.size > kKept) {
        freed = std::move(b);
        return;
      }
      try {
        blocks_.push_back(std::move(b));
        bytes_ += blocks_.back().size;
      } catch (const std::bad_alloc&) {
        freed = std::move(b);  // no room to list it
      }
    }

   private:
    std::mutex mutex_;
    std::vector<Block> blocks_;
    size_t bytes_ = 0;
  };

  std::vector<Block> blocks_;
  std::vector<unsigned char*> rows_;
  size_t used_ = 0, capacity_ = 0;
};

RowStore::Block RowStore::Block::Make(size_t size) {
  if (size >= kMappedFrom) {
    if (Block kept = Spares::Process().Take(size); kept.data) return kept;
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p != MAP_FAILED) {
      Block b;
      b.data = static_cast<unsigned char*>(p);
      b.size = size;
      b.mapped = true;
      return b;
    }
  }
  Block b;
  b.data = new unsigned char[size];
  b.size = size;
  return b;
}

// One form of a statement's input message: the type, length and character set each parameter
// is bound with (its described ones where the value needs no other), with the places the message
// gives each parameter.
struct InputFormat {
  struct Place {
    unsigned offset = 0, nullOffset = 0, type = 0, length = 0;
    int scale = 0;
  };
  std::vector<unsigned> form;  // type, length and character set of each parameter, one after the other
  Firebird::IMessageMetadata* meta = nullptr;
  unsigned length = 0;
  std::vector<Place> places;
  InputFormat() = default;
  InputFormat(const InputFormat&) = delete;
  InputFormat& operator=(const InputFormat&) = delete;
  ~InputFormat() {
    if (meta) meta->release();
  }
};

// The input messages of one prepared statement: its parameters as it describes them, read at its
// first run, and the message forms its runs have built. A statement's parameters do not change
// while it stays prepared, and a statement run again and again (an article's load, a seller's
// read) binds values of the same form each time, so the form built for one run serves the next
// without asking the client library for the message again, as a statement's output layout does.
struct InputFormats {
  static constexpr size_t kMost = 8;  // forms kept; a statement past them builds its message each run
  bool described = false;
  std::vector<unsigned> types, charsets, lengths;
  // Reached only by the command that holds the statement: one at a time, as the statement itself.
  std::vector<std::unique_ptr<InputFormat>> forms;
};

struct SqlCommand::Impl {
  Firebird::IStatement* statement = nullptr;
  Firebird::IAttachment* attachment = nullptr;  // the attachment the statement was prepared on
  std::weak_ptr<StatementCache> cache;           // its cache, for a statement that may be kept
  // The layout of the statement's output, worked out at its first run and kept with it.
  std::shared_ptr<const OutputLayout> layout;
  // The input messages its runs have built, kept with it as the layout is.
  std::shared_ptr<InputFormats> inputs;
  unsigned type = 0;                            // the statement's kind, as getType answers it
  std::string serverSql;                        // the SQL with "?" in place of ":NAME"
  std::vector<int> paramAt;                     // for each "?", the index into params_
  std::vector<Column> columns;
  unsigned rowLength = 0;
  RowStore rows;
  unsigned fixedLength = 0;  // a stored row without its VARCHAR texts, which follow it
  std::vector<const Column*> varying;  // the VARCHAR columns, in message order
  struct Span {
    unsigned from, length, to;
  };
  std::vector<Span> spans;  // the parts of the message a stored row keeps
  int rowCount = 0;
  std::vector<std::string> blobs;  // contents of the blob columns; the row holds an index
  // Prepared for the run under way, rather than kept from an earlier run or taken from the cache.
  bool fresh = false;

  ~Impl() { Free(); }
  // Lets the statement go: back to its attachment's cache when it may be kept, else freed.
  void Free() {
    if (statement) {
      if (const auto kept = cache.lock())
        kept->Give(serverSql, statement, type, std::move(layout));
      else
        fb::FreeStatement(statement);
      statement = nullptr;
    }
    Forget();
  }
  // Frees the statement without keeping it: it was prepared on a format its table no longer has.
  void Discard() {
    if (statement) fb::FreeStatement(statement);
    statement = nullptr;
    Forget();
  }
  void Forget() {
    layout.reset();
    inputs.reset();
    cache.reset();
    attachment = nullptr;
    fresh = false;
  }
  const unsigned char* Row(int r) const { return rows.Row(r); }

  // Takes a layout worked out before (by a run of the same prepared statement, or with kept
  // rows): the columns with their places, and the VARCHAR columns found again among them.
  void Adopt(const OutputLayout& layout);
  std::vector<std::string> ColumnNames() const {
    std::vector<std::string> n;
    n.reserve(columns.size());
    for (const Column& c : columns) n.push_back(c.name);
    return n;
  }
  void Layout() {
    varying.clear();
    spans.clear();
    std::vector<Column*> byOffset;
    for (Column& c : columns)
      if (c.type == SQL_VARYING) byOffset.push_back(&c);
    std::sort(byOffset.begin(), byOffset.end(),
              [](const Column* a, const Column* b) { return a->offset < b->offset; });
    // Bytes of unused VARCHAR room before a message offset: the room of every VARCHAR whose
    // length word ends before it, summed once in message order and found by a binary search.
    std::vector<unsigned> roomUpTo(byOffset.size() + 1, 0);
    for (size_t i = 0; i < byOffset.size(); ++i) roomUpTo[i + 1] = roomUpTo[i] + byOffset[i]->length;
    auto skippedBefore = [&](unsigned offset) {
      const auto first = std::partition_point(byOffset.begin(), byOffset.end(),
                                              [&](const Column* v) { return v->offset + 2 < offset; });
      return roomUpTo[static_cast<size_t>(first - byOffset.begin())];
    };
    unsigned from = 0, to = 0;
    for (Column* v : byOffset) {
      const unsigned end = v->offset + 2;  // the length word stays, the text room goes
      spans.push_back({from, end - from, to});
      to += end - from;
      from = end + v->length;
    }
    spans.push_back({from, rowLength - from, to});
    fixedLength = to + (rowLength - from);
    for (Column& c : columns) {
      c.at = c.offset - skippedBefore(c.offset);
      c.nullAt = c.nullOffset - skippedBefore(c.nullOffset);
    }
    for (size_t i = 0; i < byOffset.size(); ++i) {
      byOffset[i]->varIndex = static_cast<int>(i);
      varying.push_back(byOffset[i]);
    }
  }

  // Stores one output message as a compact row: VARCHAR texts take only their own length.
  unsigned char* Keep(const unsigned char* msg) {
    size_t size = fixedLength;
    for (const Column* c : varying)
      if (Load<short>(msg + c->nullOffset) == 0) size += Load<unsigned short>(msg + c->offset);
    unsigned char* row = rows.Append(size);
    for (const Span& sp : spans) std::memcpy(row + sp.to, msg + sp.from, sp.length);
    size_t tail = fixedLength;
    for (const Column* c : varying) {
      if (Load<short>(msg + c->nullOffset) != 0) {
        Store<uint16_t>(row + c->at, 0);
        continue;
      }
      const unsigned short len = Load<unsigned short>(msg + c->offset);
      std::memcpy(row + tail, msg + c->offset + 2, len);
      tail += len;
    }
    return row;
  }

  // The text of a VARCHAR column of a stored row.
  std::string_view Varying(const unsigned char* row, const Column& c) const {
    size_t tail = fixedLength;
    for (int j = 0; j < c.varIndex; ++j) tail += Load<uint16_t>(row + varying[j]->at);
    return std::string_view(reinterpret_cast<const char*>(row + tail), Load<uint16_t>(row + c.at));
  }
};

// What a prepared statement's output looks like, as its first run worked it out: the columns
// with their names made unique and their places in a stored row, and the row's layout. A
// statement's output does not change while it stays prepared, so the statement keeps it for every
// later run (also through the statement cache) instead of asking the engine for each column again.
struct OutputLayout {
  std::vector<Column> columns;
  std::vector<std::string> names;  // the columns' names, for the fields
  unsigned rowLength = 0;
  unsigned fixedLength = 0;
  std::vector<SqlCommand::Impl::Span> spans;
  size_t varyingCount = 0;  // VARCHAR columns
  std::shared_ptr<InputFormats> inputs;  // the statement's input messages, kept with it likewise
  Firebird::IMessageMetadata* outMeta = nullptr;  // the output message's description, held
  OutputLayout() = default;
  OutputLayout(const OutputLayout&) = delete;
  OutputLayout& operator=(const OutputLayout&) = delete;
  ~OutputLayout() {
    if (outMeta) outMeta->release();
  }
};

void SqlCommand::Impl::Adopt(const OutputLayout& layout) {
  columns = layout.columns;
  rowLength = layout.rowLength;
  fixedLength = layout.fixedLength;
  spans = layout.spans;
  varying.assign(layout.varyingCount, nullptr);
  for (Column& c : columns)
    if (c.type == SQL_VARYING) varying[static_cast<size_t>(c.varIndex)] = &c;
}

// The rows of one select as a repeated read hands them out again: the columns, the stored rows
// one after the other, and the blobs they refer to.
struct KeptRows {
  std::shared_ptr<const OutputLayout> layout;  // the statement's, the rows stored as it places them
  std::vector<unsigned char> bytes;
  std::vector<size_t> ends;  // where each row ends in `bytes`
  std::vector<std::string> blobs;
};

// The rows kept by this thread's outermost RepeatedReads, by transaction, SQL and parameters.
// Bounded: a result past kLargest bytes, or once kBudget bytes are kept, is not kept (it is read
// again each time, as without the scope).
struct RepeatedReadsState {
  static constexpr size_t kLargest = 64 << 10;
  static constexpr size_t kBudget = 4 << 20;
  std::unordered_map<std::string, std::shared_ptr<const KeptRows>> rows;
  size_t bytes = 0;
  void Forget() {
    rows.clear();
    bytes = 0;
  }
};

namespace {

thread_local RepeatedReadsState* tRepeatedReads = nullptr;

template <class T>
void AppendBytes(std::string& key, const T& v) {
  key.append(reinterpret_cast<const char*>(&v), sizeof v);
}

}  // namespace

RepeatedReads::RepeatedReads() : outermost_(tRepeatedReads == nullptr) {
  if (outermost_) tRepeatedReads = new RepeatedReadsState;
}

RepeatedReads::~RepeatedReads() {
  if (!outermost_) return;
  delete tRepeatedReads;
  tRepeatedReads = nullptr;
}

namespace fb {
void ForgetRepeatedReads() noexcept {
  if (tRepeatedReads) tRepeatedReads->Forget();
}
}  // namespace fb

SqlCommand::SqlCommand(Transaction& transaction)
    : transaction_(transaction), impl_(std::make_unique<Impl>()) {}

SqlCommand::~SqlCommand() = default;

void SqlCommand::ClearSql() { SetSql(""); }

void SqlCommand::AddSql(std::string_view line) {
  std::string sql = sql_;
  if (!sql.empty()) sql += '\n';
  sql += line;
  SetSql(sql);
}

void SqlCommand::SetSql(std::string_view sql) {
  Close();
  Unprepare();
  sql_ = std::string(sql);
  parsed_ = false;
  repeatable_ = false;
}

void SqlCommand::SetParamCheck(bool check) {
  paramCheck_ = check;
  const bool repeatable = repeatable_;
  SetSql(std::string(sql_));
  repeatable_ = repeatable;
}

namespace {

// An SQL text as the server gets it: "?" in place of each ":NAME", the distinct names in order of
// first use, and for each "?" the index of its name.
struct ParsedSql {
  std::string serverSql;
  std::vector<std::string> names;
  std::vector<int> paramAt;
};

// Replaces each ":NAME" outside quotes and comments by "?" (with `paramCheck`; else the text
// stands as written).
ParsedSql ParseSqlText(const std::string& s, bool paramCheck) {
  ParsedSql parsed;
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '\'' || c == '"') {
      out += s[i++];
      while (i < s.size()) {
        out += s[i];
        if (s[i++] == c) {
          if (i < s.size() && s[i] == c) {
            out += s[i++];
            continue;
          }
          break;
        }
      }
      continue;
    }
    const char next = i + 1 < s.size() ? s[i + 1] : '\0';
    if (c == '-' && next == '-') {
      while (i < s.size() && s[i] != '\n') out += s[i++];
      continue;
    }
    if (c == '/' && next == '*') {
      const size_t e = s.find("*/", i + 2);
      const size_t stop = e == std::string::npos ? s.size() : e + 2;
      out.append(s, i, stop - i);
      i = stop;
      continue;
    }
    if (paramCheck && c == ':' && i + 1 < s.size() &&
        (std::isalpha(static_cast<unsigned char>(s[i + 1])) || s[i + 1] == '_')) {
      size_t j = i + 1;
      while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_' || s[j] == '$'))
        ++j;
      const std::string name = Upper(std::string_view(s).substr(i + 1, j - i - 1));
      int index = -1;
      for (size_t p = 0; p < parsed.names.size(); ++p)
        if (parsed.names[p] == name) index = static_cast<int>(p);
      if (index < 0) {
        parsed.names.push_back(name);
        index = static_cast<int>(parsed.names.size()) - 1;
      }
      parsed.paramAt.push_back(index);
      out += '?';
      i = j;
      continue;
    }
    out += s[i++];
  }
  parsed.serverSql = std::move(out);
  return parsed;
}

// The parse of a text: each text is parsed once by a thread, as the same statements are set again
// and again. Bounded: when full, the texts kept are forgotten.
const ParsedSql& ParsedSqlOf(const std::string& sql, bool paramCheck) {
  constexpr size_t kKept = 512;
  thread_local std::unordered_map<std::string, ParsedSql> parsed;
  std::string key;
  key.reserve(sql.size() + 1);
  key.push_back(paramCheck ? '1' : '0');
  key += sql;
  if (const auto it = parsed.find(key); it != parsed.end()) return it->second;
  if (parsed.size() >= kKept) parsed.clear();
  ParsedSql p = ParseSqlText(sql, paramCheck);
  return parsed.emplace(std::move(key), std::move(p)).first->second;
}

}  // namespace

// Keeps one Param per distinct ":NAME" of the text, and the text the server gets.
void SqlCommand::ParseSql() const {
  const ParsedSql& parsed = ParsedSqlOf(sql_, paramCheck_);
  std::vector<Param> kept;
  kept.swap(params_);
  params_.reserve(parsed.names.size());
  for (const std::string& name : parsed.names) params_.emplace_back(name);
  impl_->paramAt = parsed.paramAt;
  impl_->serverSql = parsed.serverSql;
  // Values set before the text changed are kept for the names that remain.
  for (Param& p : params_)
    for (Param& old : kept)
      if (old.name() == p.name()) p = std::move(old);
  parsed_ = true;
}

Param* SqlCommand::FindParam(std::string_view name) {
  Parse();
  for (Param& p : params_)
    if (p.name().size() == name.size() && strncasecmp(p.name().data(), name.data(), name.size()) == 0)
      return &p;
  return nullptr;
}

Param& SqlCommand::ParamByName(std::string_view name) {
  if (Param* p = FindParam(name)) return *p;
  throw Error("Parameter '" + std::string(name) + "' not found");
}

bool SqlCommand::Prepared() const { return impl_->statement != nullptr; }

void SqlCommand::Unprepare() {
  Close();
  impl_->Free();
}

namespace {
std::atomic<uint64_t> gPreparedAfresh{0};
}  // namespace

uint64_t StatementsPreparedAfresh() { return gPreparedAfresh.load(std::memory_order_relaxed); }

void SqlCommand::Prepare() { Prepare(true); }

void SqlCommand::Prepare(bool mayTakeKept) {
  if (Prepared()) return;
  Parse();
  if (sql_.find_first_not_of(" \t\r\n") == std::string::npos) throw Error("Empty query");
  Firebird::IAttachment* att = fb::AttachmentOf(transaction_.database());
  const std::shared_ptr<StatementCache> cache = fb::StatementsOf(transaction_.database());
  if (mayTakeKept) {
    if (Firebird::IStatement* kept = cache->Take(impl_->serverSql, impl_->type, impl_->layout)) {
      impl_->statement = kept;
      impl_->attachment = att;
      impl_->cache = cache;
      return;
    }
  }
  Firebird::ITransaction* tra = fb::TransactionOf(transaction_);
  impl_->fresh = true;
  gPreparedAfresh.fetch_add(1, std::memory_order_relaxed);
  fb::Call([&] {
    fb::Status st;
    impl_->statement = att->prepare(&st, tra, 0, impl_->serverSql.c_str(), 3,
                                    Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    impl_->attachment = att;
    // Only data statements are kept: one that changes the database's structure or runs
    // transaction control is prepared each time.
    impl_->type = impl_->statement->getType(&st);
    switch (impl_->type) {
      case isc_info_sql_stmt_select:
      case isc_info_sql_stmt_insert:
      case isc_info_sql_stmt_update:
      case isc_info_sql_stmt_delete:
      case isc_info_sql_stmt_exec_procedure:
      case isc_info_sql_stmt_select_for_upd:
        impl_->cache = cache;
        break;
      default:
        break;
    }
  }, sql_);
}

namespace {

// One run's input message: its form's description and the values placed as the form places them.
struct InputMessage {
  Firebird::IMessageMetadata* meta = nullptr;  // the form's
  std::vector<unsigned char> buffer;
};

// The parameters as the statement describes them.
void Describe(Firebird::IStatement* stmt, InputFormats& inputs) {
  fb::Status st;
  Firebird::IMessageMetadata* described = stmt->getInputMetadata(&st);
  try {
    const unsigned count = described->getCount(&st);
    for (unsigned i = 0; i < count; ++i) {
      inputs.types.push_back(described->getType(&st, i) & ~1u);
      inputs.charsets.push_back(described->getCharSet(&st, i));
      inputs.lengths.push_back(described->getLength(&st, i));
    }
  } catch (...) {
    described->release();
    inputs.types.clear();
    inputs.charsets.clear();
    inputs.lengths.clear();
    throw;
  }
  described->release();
  inputs.described = true;
}

// The room a text is bound with: the parameter's own when the text fits it (so that every text
// of a key binds in one form), else the text's length.
unsigned TextRoom(size_t size, unsigned described) {
  constexpr unsigned kLargestShared = 4096;
  const unsigned length = static_cast<unsigned>(std::max<size_t>(size, 1));
  return length <= described && described <= kLargestShared ? described : length;
}

// Parameter i's type, length and character set for value v (all 0: as described), appended to
// `form`. Where the engine converts (texts, numbers, moments) the value's own type is bound, so
// that a text key binds to an integer column.
void AppendForm(std::vector<unsigned>& form, const Variant& v, const InputFormats& inputs, unsigned i) {
  using K = Variant::Kind;
  const unsigned dtype = inputs.types[i];
  unsigned type = 0, length = 0, charset = 0;
  if (!v.IsEmpty() && dtype != SQL_BLOB) {
    switch (v.kind()) {
      case K::Integer:
      case K::Boolean:
        if (dtype != SQL_BOOLEAN) type = SQL_INT64 + 1, length = sizeof(ISC_INT64);
        break;
      case K::Double: type = SQL_DOUBLE + 1, length = sizeof(double); break;
      case K::Text:
        if (dtype != SQL_BOOLEAN) {
          type = SQL_VARYING + 1;
          length = TextRoom(v.AsTextPtr()->size(), inputs.lengths[i]);
          charset = inputs.charsets[i] == kCharsetOctets ? kCharsetOctets : kCharsetUtf8;
        }
        break;
      case K::DateTime:
        if (dtype != SQL_TYPE_DATE && dtype != SQL_TYPE_TIME) type = SQL_TIMESTAMP + 1, length = sizeof(ISC_TIMESTAMP);
        break;
      default: break;
    }
  }
  form.push_back(type);
  form.push_back(length);
  form.push_back(charset);
}

// The message of that form, with each parameter's place in it.
std::unique_ptr<InputFormat> BuildForm(Firebird::IStatement* stmt, std::vector<unsigned> form) {
  fb::Status st;
  auto f = std::make_unique<InputFormat>();
  f->form = std::move(form);
  Firebird::IMessageMetadata* described = stmt->getInputMetadata(&st);
  Firebird::IMetadataBuilder* b = nullptr;
  try {
    b = described->getBuilder(&st);
    const unsigned count = static_cast<unsigned>(f->form.size() / 3);
    for (unsigned i = 0; i < count; ++i) {
      const unsigned type = f->form[3 * i];
      if (type == 0) continue;
      b->setType(&st, i, type);
      b->setLength(&st, i, f->form[3 * i + 1]);
      if (type == SQL_VARYING + 1) b->setCharSet(&st, i, f->form[3 * i + 2]);
      b->setScale(&st, i, 0);
    }
    f->meta = b->getMetadata(&st);
    b->release();
    b = nullptr;
    described->release();
    described = nullptr;
    f->length = f->meta->getMessageLength(&st);
    f->places.resize(count);
    for (unsigned i = 0; i < count; ++i) {
      InputFormat::Place& p = f->places[i];
      p.offset = f->meta->getOffset(&st, i);
      p.nullOffset = f->meta->getNullOffset(&st, i);
      p.type = f->meta->getType(&st, i) & ~1u;
      p.length = f->meta->getLength(&st, i);
      p.scale = f->meta->getScale(&st, i);
    }
  } catch (...) {
    if (b) b->release();
    if (described) described->release();
    throw;
  }
  return f;
}

void CreateBlob(Firebird::IAttachment* att, Firebird::ITransaction* tra, const std::string& bytes,
                ISC_QUAD* id) {
  fb::Status st;
  Firebird::IBlob* blob = att->createBlob(&st, tra, id, 0, nullptr);
  try {
    size_t pos = 0;
    while (pos < bytes.size()) {
      const unsigned chunk = static_cast<unsigned>(std::min<size_t>(bytes.size() - pos, 32768));
      blob->putSegment(&st, chunk, bytes.data() + pos);
      pos += chunk;
    }
    blob->close(&st);
  } catch (...) {
    blob->release();
    throw;
  }
}

std::string ReadBlob(Firebird::IAttachment* att, Firebird::ITransaction* tra, ISC_QUAD id) {
  fb::Status st;
  Firebird::IBlob* blob = att->openBlob(&st, tra, &id, 0, nullptr);
  std::string out;
  try {
    char buf[32768];
    for (;;) {
      unsigned got = 0;
      const int r = blob->getSegment(&st, sizeof buf, buf, &got);
      if (r == Firebird::IStatus::RESULT_OK || r == Firebird::IStatus::RESULT_SEGMENT)
        out.append(buf, got);
      else
        break;
    }
    blob->close(&st);
  } catch (...) {
    blob->release();
    throw;
  }
  return out;
}

}  // namespace

namespace {

// A failure that a statement prepared before a change of its table's format meets on the new one:
// a text or number longer than the old column (isc_arith_except), a value that no longer converts
// (isc_convert_error).
bool MayBeOldFormat(const Error& e) { return e.code() == 335544321 || e.code() == 335544334; }

}  // namespace

void SqlCommand::Execute() {
  Close();
  Prepare();
  Impl& im = *impl_;
  const bool fresh = im.fresh;
  im.fresh = false;
  // A plain select runs in whatever its transaction is so far; anything else (a write, a select
  // that locks rows, a procedure, a savepoint) needs a transaction able to write.
  const unsigned type = im.type;
  const bool reads = type == isc_info_sql_stmt_select;
  RepeatedReadsState* const kept = tRepeatedReads;
  const bool repeats = kept && reads && repeatable_;
  std::string key;
  if (kept && !reads) kept->Forget();
  if (repeats) {
    key = RepeatedReadKey();
    if (const auto it = kept->rows.find(key); it != kept->rows.end()) {
      transaction_.EnsureStarted();  // as a run would leave it
      Reuse(*it->second);
      return;
    }
  }
  // Whether the rows may be kept: false after a select that turned out to write.
  const auto run = [&] {
    try {
      Run(reads ? fb::TransactionOf(transaction_) : fb::WritableTransactionOf(transaction_), type);
    } catch (const Error& e) {
      // A select whose procedure writes: again, in a transaction that may.
      if (!reads || e.code() != fb::kReadOnlyTransaction || !transaction_.handle()->provisional) throw;
      if (kept) kept->Forget();
      Run(fb::WritableTransactionOf(transaction_), type);
      return false;
    }
    return true;
  };
  bool keep;
  try {
    keep = run();
  } catch (const Error& e) {
    // A statement prepared before another attachment changed its table reads and writes the
    // table's old format: prepared again, it runs on the new one. A failed run changed nothing.
    if (fresh || !MayBeOldFormat(e)) throw;
    im.Discard();
    Prepare(false);
    im.fresh = false;
    if (im.type != type) throw;
    keep = run();
    // The change it met stands: the attachment's other kept statements may predate it too.
    fb::StatementsOf(transaction_.database())->Clear();
  }
  if (repeats && keep) Keep(*kept, std::move(key));
}

// The transaction, the SQL as the server gets it and every parameter's kind and value.
std::string SqlCommand::RepeatedReadKey() const {
  std::string key;
  AppendBytes(key, &transaction_);
  AppendBytes(key, impl_->serverSql.size());
  key += impl_->serverSql;
  for (const Param& p : params_) {
    const Variant& v = p.value();
    key.push_back(static_cast<char>(v.kind()));
    switch (v.kind()) {
      case Variant::Kind::Integer: AppendBytes(key, v.ToInt64()); break;
      case Variant::Kind::Double: AppendBytes(key, v.ToDouble()); break;
      case Variant::Kind::DateTime: AppendBytes(key, v.ToDateTime().value); break;
      case Variant::Kind::Boolean: key.push_back(v.ToBool() ? 1 : 0); break;
      case Variant::Kind::Text: {
        const std::string* t = v.AsTextPtr();
        AppendBytes(key, t->size());
        key += *t;
        break;
      }
      default: break;
    }
  }
  return key;
}

void SqlCommand::Keep(RepeatedReadsState& state, std::string key) const {
  const Impl& im = *impl_;
  auto k = std::make_shared<KeptRows>();
  k->layout = im.layout;
  for (int r = 0; r < im.rowCount; ++r) {
    const unsigned char* row = im.Row(r);
    size_t size = im.fixedLength;
    for (const Column* c : im.varying) size += Load<uint16_t>(row + c->at);
    k->bytes.insert(k->bytes.end(), row, row + size);
    k->ends.push_back(k->bytes.size());
    if (k->bytes.size() > RepeatedReadsState::kLargest) return;
  }
  k->blobs = im.blobs;
  size_t size = k->bytes.size() + key.size();
  for (const std::string& b : k->blobs) size += b.size();
  if (size > RepeatedReadsState::kLargest || state.bytes + size > RepeatedReadsState::kBudget) return;
  state.bytes += size;
  state.rows.emplace(std::move(key), std::move(k));
}

void SqlCommand::Reuse(const KeptRows& k) {
  Impl& im = *impl_;
  // The layout the rows were kept with: each column knows its place and VARCHAR position.
  im.Adopt(*k.layout);
  im.rows.Reset();
  size_t from = 0;
  for (const size_t end : k.ends) {
    std::memcpy(im.rows.Append(end - from), k.bytes.data() + from, end - from);
    from = end;
  }
  im.rowCount = static_cast<int>(k.ends.size());
  im.blobs = k.blobs;
  rowsAffected_ = 0;
  ResetFields(k.layout->names, true);  // names made unique when the columns were read
  active_ = true;
  ResetCursor();
}

void SqlCommand::Run(Firebird::ITransaction* tra, unsigned type) {
  Firebird::IAttachment* att = impl_->attachment;
  Impl& im = *impl_;
  fb::Call([&] {
    fb::Status st;
    Firebird::IStatement* stmt = im.statement;

    // Input: the message in the form these values need, built at the first run that needed it.
    if (!im.inputs) im.inputs = im.layout && im.layout->inputs ? im.layout->inputs : std::make_shared<InputFormats>();
    InputFormats& inputs = *im.inputs;
    std::unique_ptr<InputFormat> unkept;  // a form built for this run only
    const InputFormat* format = nullptr;
    if (!inputs.described) Describe(stmt, inputs);
    if (inputs.types.size() != im.paramAt.size()) throw Error("Parameter count mismatch");
    if (!inputs.types.empty()) {
      std::vector<unsigned> form;
      form.reserve(inputs.types.size() * 3);
      for (unsigned i = 0; i < inputs.types.size(); ++i) AppendForm(form, params_[im.paramAt[i]].value(), inputs, i);
      for (const auto& f : inputs.forms)
        if (f->form == form) {
          format = f.get();
          break;
        }
      if (!format) {
        std::unique_ptr<InputFormat> built = BuildForm(stmt, std::move(form));
        format = built.get();
        if (inputs.forms.size() < InputFormats::kMost)
          inputs.forms.push_back(std::move(built));
        else
          unkept = std::move(built);
      }
    }
    InputMessage in;
    if (format) {
      in.meta = format->meta;
      in.buffer.assign(format->length, 0);
      const unsigned inCount = static_cast<unsigned>(format->places.size());
      for (unsigned i = 0; i < inCount; ++i) {
        const InputFormat::Place& place = format->places[i];
        const Param& p = params_[im.paramAt[i]];
        const Variant& v = p.value();
        unsigned char* data = in.buffer.data() + place.offset;
        Store<short>(in.buffer.data() + place.nullOffset, v.IsEmpty() ? -1 : 0);
        if (v.IsEmpty()) continue;
        const unsigned type = place.type;
        const int scale = place.scale;
        switch (type) {
          case SQL_VARYING: {
            const std::string s = v.ToString();
            Store<unsigned short>(data, static_cast<unsigned short>(s.size()));
            std::memcpy(data + 2, s.data(), s.size());
            break;
          }
          case SQL_TEXT: {
            const std::string s = v.ToString();
            const unsigned len = place.length;
            std::memset(data, ' ', len);
            std::memcpy(data, s.data(), std::min<size_t>(len, s.size()));
            break;
          }
          case SQL_SHORT: Store<short>(data, static_cast<short>(std::llround(v.ToDouble() * Pow10(-scale)))); break;
          case SQL_LONG: Store<int>(data, static_cast<int>(std::llround(v.ToDouble() * Pow10(-scale)))); break;
          case SQL_INT64:
            if (scale == 0 && v.kind() != Variant::Kind::Double)
              Store<ISC_INT64>(data, v.kind() == Variant::Kind::Boolean ? (v.ToBool() ? 1 : 0) : v.ToInt64());
            else
              Store<ISC_INT64>(data, std::llround(v.ToDouble() * Pow10(-scale)));
            break;
          case SQL_FLOAT: Store<float>(data, static_cast<float>(v.ToDouble())); break;
          case SQL_DOUBLE: case SQL_D_FLOAT: Store<double>(data, v.ToDouble()); break;
          case SQL_BOOLEAN: Store<FB_BOOLEAN>(data, v.ToBool() ? FB_TRUE : FB_FALSE); break;
          case SQL_TIMESTAMP: {
            ISC_TIMESTAMP ts;
            fb::FromDayCount(v.ToDateTime().value, ts.timestamp_date, ts.timestamp_time);
            Store(data, ts);
            break;
          }
          case SQL_TYPE_DATE: {
            ISC_DATE d; ISC_TIME t;
            fb::FromDayCount(v.ToDateTime().value, d, t);
            Store(data, d);
            break;
          }
          case SQL_TYPE_TIME: {
            ISC_DATE d; ISC_TIME t;
            fb::FromDayCount(v.ToDateTime().value, d, t);
            Store(data, t);
            break;
          }
          case SQL_BLOB: {
            ISC_QUAD id;
            CreateBlob(att, tra, v.ToString(), &id);
            Store(data, id);
            break;
          }
          default: throw Error("Unsupported parameter type for " + p.name());
        }
      }
    }

    // Output: described at the statement's first run, taken as it was at the later ones.
    // The layout keeps the output message's description; a run that makes the layout hands it
    // the one it asked for.
    const bool kept = im.layout && im.layout->outMeta;
    Firebird::IMessageMetadata* outMeta = kept ? im.layout->outMeta : stmt->getOutputMetadata(&st);
    auto releaseOut = [&] {
      if (!kept) outMeta->release();
    };
    if (!im.layout) {
      const unsigned outCount = outMeta->getCount(&st);
      im.columns.clear();
      im.rowLength = outMeta->getMessageLength(&st);
      // The names taken so far, upper-cased: a wide row (a joined article has hundreds of columns)
      // checks each name once instead of against every name before it.
      std::unordered_set<std::string> names;
      names.reserve(outCount);
      for (unsigned i = 0; i < outCount; ++i) {
        Column c;
        c.name = outMeta->getAlias(&st, i);
        c.type = outMeta->getType(&st, i) & ~1u;
        c.scale = outMeta->getScale(&st, i);
        c.length = outMeta->getLength(&st, i);
        c.charset = outMeta->getCharSet(&st, i);
        c.subType = outMeta->getSubType(&st, i);
        c.offset = outMeta->getOffset(&st, i);
        c.nullOffset = outMeta->getNullOffset(&st, i);
        // A name met before gets the suffix 1, 2 ... in order of appearance.
        std::string name = c.name;
        for (int n = 1; !names.insert(Upper(name)).second; ++n) name = c.name + std::to_string(n);
        c.name = name;
        im.columns.push_back(c);
      }
      im.Layout();
      auto layout = std::make_shared<OutputLayout>();
      layout->columns = im.columns;
      layout->names = im.ColumnNames();
      layout->rowLength = im.rowLength;
      layout->fixedLength = im.fixedLength;
      layout->spans = im.spans;
      layout->varyingCount = im.varying.size();
      layout->inputs = im.inputs;
      layout->outMeta = outMeta;
      outMeta->addRef();
      im.layout = std::move(layout);
    } else {
      im.Adopt(*im.layout);
    }
    const unsigned outCount = static_cast<unsigned>(im.columns.size());
    im.rows.Reset();
    im.blobs.clear();
    im.rowCount = 0;
    rowsAffected_ = 0;

    const bool returnsRows = type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
    if (returnsRows) {
      Firebird::IResultSet* rs = nullptr;
      try {
        rs = stmt->openCursor(&st, tra, in.meta, in.meta ? in.buffer.data() : nullptr, outMeta, 0);
        bool hasBlobs = false;
        for (const Column& c : im.columns) hasBlobs = hasBlobs || c.type == SQL_BLOB;
        std::vector<unsigned char> msg(im.rowLength);
        while (rs->fetchNext(&st, msg.data()) == Firebird::IStatus::RESULT_OK) {
          unsigned char* row = im.Keep(msg.data());
          ++im.rowCount;
          if (hasBlobs)
            for (const Column& c : im.columns)
              if (c.type == SQL_BLOB && Load<short>(row + c.nullAt) == 0) {
                im.blobs.push_back(ReadBlob(att, tra, Load<ISC_QUAD>(msg.data() + c.offset)));
                Store<uint64_t>(row + c.at, im.blobs.size() - 1);
              }
        }
        rs->close(&st);
        rs = nullptr;
      } catch (...) {
        if (rs) rs->release();
        releaseOut();
        throw;
      }
    } else {
      std::vector<unsigned char> outBuf(im.rowLength);
      try {
        stmt->execute(&st, tra, in.meta, in.meta ? in.buffer.data() : nullptr,
                      outCount ? outMeta : nullptr, outCount ? outBuf.data() : nullptr);
      } catch (...) {
        releaseOut();
        throw;
      }
      if (outCount) {  // EXECUTE PROCEDURE or a RETURNING clause: one row
        unsigned char* row = im.Keep(outBuf.data());
        im.rowCount = 1;
        for (const Column& c : im.columns)
          if (c.type == SQL_BLOB && Load<short>(row + c.nullAt) == 0) {
            im.blobs.push_back(ReadBlob(att, tra, Load<ISC_QUAD>(outBuf.data() + c.offset)));
            Store<uint64_t>(row + c.at, im.blobs.size() - 1);
          }
      }
      rowsAffected_ = static_cast<int>(stmt->getAffectedRecords(&st));
    }
    releaseOut();
  }, sql_);
  ResetFields(im.layout->names, true);  // names made unique when the columns were read
  active_ = true;
  ResetCursor();
}

void SqlCommand::Close() {
  active_ = false;
  impl_->rows.Clear();
  impl_->blobs.clear();
  impl_->rowCount = 0;
  current_ = 0;
  eof_ = bof_ = true;
}

int SqlCommand::FieldCount() const { return static_cast<int>(impl_->columns.size()); }
int SqlCommand::RecordCount() const { return active_ ? impl_->rowCount : 0; }

namespace {

const Column& ColumnAt(const SqlCommand::Impl& im, int column) {
  if (column < 0 || column >= static_cast<int>(im.columns.size())) throw Error("Field index out of range");
  return im.columns[column];
}

// CHAR text: the declared characters, trailing padding of the byte buffer dropped.
std::string FixedText(const unsigned char* p, const Column& c) {
  std::string s(reinterpret_cast<const char*>(p), c.length);
  if (c.charset == kCharsetOctets) return s;
  const size_t chars = c.charset == kCharsetUtf8 ? c.length / 4 : c.length;
  const size_t end = s.find_last_not_of(' ');
  s.resize(end == std::string::npos ? 0 : end + 1);
  const size_t have = Utf8Length(s);
  if (have < chars) s.append(chars - have, ' ');
  return s;
}


}  // namespace

// The current row's bytes. Throws db::Error when the command is closed or has no rows.
const unsigned char* SqlCommand::CurrentRow() const {
  if (!active_) throw Error("Dataset not open");
  if (impl_->rowCount == 0) throw Error("Dataset is empty");
  return impl_->Row(current_);
}

bool SqlCommand::IsNullAt(int column) const {
  const unsigned char* row = CurrentRow();
  const Column& c = ColumnAt(*impl_, column);
  return Load<short>(row + c.nullAt) != 0;
}

Variant SqlCommand::VariantAt(int column) const {
  const unsigned char* row = CurrentRow();
  const Column& c = ColumnAt(*impl_, column);
  if (Load<short>(row + c.nullAt) != 0) return Variant::Null();
  const unsigned char* p = row + c.at;
  switch (c.type) {
    case SQL_TEXT: return Variant(FixedText(p, c));
    case SQL_VARYING: return Variant(std::string(impl_->Varying(row, c)));
    case SQL_SHORT:
      return c.scale ? Variant(Load<short>(p) / Pow10(-c.scale)) : Variant(static_cast<int64_t>(Load<short>(p)));
    case SQL_LONG:
      return c.scale ? Variant(Load<int>(p) / Pow10(-c.scale)) : Variant(static_cast<int64_t>(Load<int>(p)));
    case SQL_INT64:
      return c.scale ? Variant(Load<ISC_INT64>(p) / Pow10(-c.scale))
                     : Variant(static_cast<int64_t>(Load<ISC_INT64>(p)));
    case SQL_FLOAT: return Variant(static_cast<double>(Load<float>(p)));
    case SQL_DOUBLE: case SQL_D_FLOAT: return Variant(Load<double>(p));
    case SQL_BOOLEAN: return Variant(Load<FB_BOOLEAN>(p) != 0);
    case SQL_TIMESTAMP: {
      const ISC_TIMESTAMP ts = Load<ISC_TIMESTAMP>(p);
      return Variant(TDateTime(fb::ToDayCount(ts.timestamp_date, ts.timestamp_time)));
    }
    case SQL_TYPE_DATE: return Variant(TDateTime(fb::ToDayCount(Load<ISC_DATE>(p), 0)));
    case SQL_TYPE_TIME: return Variant(TDateTime(fb::ToDayCount(15018, Load<ISC_TIME>(p))));
    case SQL_BLOB: return Variant(impl_->blobs[Load<uint64_t>(p)]);
    default: throw Error("Unsupported column type in " + c.name);
  }
}

std::string SqlCommand::StringAt(int column) const {
  const unsigned char* row = CurrentRow();
  const Column& c = ColumnAt(*impl_, column);
  if (Load<short>(row + c.nullAt) != 0) return {};
  if (c.type == SQL_VARYING) return std::string(impl_->Varying(row, c));
  if (c.type == SQL_TEXT) return FixedText(row + c.at, c);
  if (c.type == SQL_BLOB) return impl_->blobs[Load<uint64_t>(row + c.at)];
  return VariantAt(column).ToString();
}

int64_t SqlCommand::Int64At(int column) const {
  const unsigned char* row = CurrentRow();
  const Column& c = ColumnAt(*impl_, column);
  if (Load<short>(row + c.nullAt) != 0) return 0;
  const unsigned char* p = row + c.at;
  if (c.scale == 0) {
    if (c.type == SQL_LONG) return Load<int>(p);
    if (c.type == SQL_INT64) return Load<ISC_INT64>(p);
    if (c.type == SQL_SHORT) return Load<short>(p);
  }
  const Variant v = VariantAt(column);
  if (v.kind() == Variant::Kind::Text) {
    // A text column read as a number: whole numbers only, with surrounding blanks allowed.
    return v.ToInt64();
  }
  return static_cast<int64_t>(std::llround(v.ToDouble()));
}

double SqlCommand::DoubleAt(int column) const {
  const unsigned char* row = CurrentRow();
  const Column& c = ColumnAt(*impl_, column);
  if (Load<short>(row + c.nullAt) != 0) return 0;
  const unsigned char* p = row + c.at;
  if (c.type == SQL_DOUBLE) return Load<double>(p);
  if (c.type == SQL_INT64) return Load<ISC_INT64>(p) / Pow10(-c.scale);
  if (c.type == SQL_LONG) return Load<int>(p) / Pow10(-c.scale);
  return VariantAt(column).ToDouble();
}

TDateTime SqlCommand::DateTimeAt(int column) const {
  const unsigned char* row = CurrentRow();
  const Column& c = ColumnAt(*impl_, column);
  if (Load<short>(row + c.nullAt) != 0) return TDateTime();
  if (c.type == SQL_TIMESTAMP) {
    const ISC_TIMESTAMP ts = Load<ISC_TIMESTAMP>(row + c.at);
    return TDateTime(fb::ToDayCount(ts.timestamp_date, ts.timestamp_time));
  }
  const Variant v = VariantAt(column);
  if (v.IsNull()) return TDateTime();
  return v.ToDateTime();
}

}  // namespace db
