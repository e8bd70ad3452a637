// SQL run on a transaction with named parameters (":NAME", a name may repeat). A Query buffers
// every row it returns, so the record count is exact and the cursor moves both ways. A Statement
// runs DML and reports the rows affected; it may also return rows. The memory that a long result's
// rows took is kept, once the command closes, for the next long result to fill (16 MiB at most in
// the whole process).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/database.h"
#include "platform/db/dataset.h"

namespace Firebird {
class ITransaction;
}

namespace db {

// The statements prepared by the engine since the process started, not taken from those an
// attachment kept (fb_internal.h's StatementCache): a count that grows with every call of a road
// says its attachments keep too few of them.
uint64_t StatementsPreparedAfresh();

struct KeptRows;
struct RepeatedReadsState;

class SqlCommand : public DataSet {
 public:
  explicit SqlCommand(Transaction& transaction);
  ~SqlCommand() override;
  SqlCommand(const SqlCommand&) = delete;
  SqlCommand& operator=(const SqlCommand&) = delete;

  // The SQL text, kept as lines like the old components' string list. Changing it closes the
  // command, unprepares it and drops the parameters.
  void ClearSql();
  void AddSql(std::string_view line);
  void SetSql(std::string_view sql);
  const std::string& Sql() const { return sql_; }
  // With false, ":NAME" is passed to the server as written (PSQL bodies); default true.
  void SetParamCheck(bool check);
  // Marks the text as a plain read of tables and views, which a RepeatedReads scope may answer
  // again with the rows of its first run. A select without the mark runs every time, in a scope
  // as outside one: one that names a generator, a sequence or a procedure may give another value
  // or change something at each run. A new text clears the mark.
  void SetRepeatable() { repeatable_ = true; }

  Param& ParamByName(std::string_view name);  // without regard to case; throws db::Error
  Param* FindParam(std::string_view name);
  int ParamCount() const {
    Parse();
    return static_cast<int>(params_.size());
  }
  Param& Params(int index) {
    Parse();
    return params_.at(index);
  }

  void Prepare();
  bool Prepared() const;
  void Unprepare();

  // Runs the statement. Rows it returns are all fetched and the cursor stands on the first.
  void Execute();
  void Close();
  bool Active() const override { return active_; }
  // Rows inserted, updated or deleted by the last run.
  int RowsAffected() const { return rowsAffected_; }

  Transaction& transaction() const { return transaction_; }

  int FieldCount() const override;
  int RecordCount() const override;
  bool IsNullAt(int column) const override;
  std::string StringAt(int column) const override;
  int64_t Int64At(int column) const override;
  double DoubleAt(int column) const override;
  TDateTime DateTimeAt(int column) const override;
  Variant VariantAt(int column) const override;

  struct Impl;

 private:
  // The text is read for its parameters when they or the statement are first needed, so that a
  // statement built line by line is read once, not once a line.
  void Parse() const {
    if (!parsed_) ParseSql();
  }
  // `mayTakeKept` false prepares the text anew even when the attachment keeps a statement of it.
  void Prepare(bool mayTakeKept);
  void ParseSql() const;
  // Runs the prepared statement, of Firebird's statement `type`, in `transaction`.
  void Run(Firebird::ITransaction* transaction, unsigned type);
  const unsigned char* CurrentRow() const;
  // Repeated reads (see RepeatedReads): the key of this run, keeping its rows, taking kept ones.
  std::string RepeatedReadKey() const;
  void Keep(RepeatedReadsState& state, std::string key) const;
  void Reuse(const KeptRows& rows);
  Transaction& transaction_;
  std::string sql_;
  bool paramCheck_ = true;
  bool repeatable_ = false;
  mutable bool parsed_ = true;
  mutable std::vector<Param> params_;
  bool active_ = false;
  int rowsAffected_ = 0;
  std::unique_ptr<Impl> impl_;
};

// A buffered query (rows read on Open) that may also run DML through ExecSql.
class Query : public SqlCommand {
 public:
  using SqlCommand::SqlCommand;
  void Open() { Execute(); }
  void ExecSql() { Execute(); }
};

// While one lives on a thread, a select marked repeatable (SqlCommand::SetRepeatable) that a
// command of that thread runs again with the same SQL text and parameter values on the same
// transaction gets the rows of its first run without reaching the database. Any statement that is
// not a select run meanwhile, and the end (commit, rollback or destruction) of any transaction,
// forgets every row kept. For a reading that names the same rows many times, such as a document
// naming one article on many of its lines. Scopes nest: an inner one shares the rows of the
// outer one.
class RepeatedReads {
 public:
  RepeatedReads();
  ~RepeatedReads();
  RepeatedReads(const RepeatedReads&) = delete;
  RepeatedReads& operator=(const RepeatedReads&) = delete;

 private:
  bool outermost_;
};

// A statement for DML (and single-row selects) with the rows affected.
class Statement : public SqlCommand {
 public:
  using SqlCommand::SqlCommand;
  void ExecQuery() { Execute(); }
};

}  // namespace db
