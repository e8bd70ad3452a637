// Database failures as the business code sees them: Firebird's error code and its message text.
#pragma once

#include <stdexcept>
#include <string>

namespace db {

class Error : public std::runtime_error {
 public:
  // `code` is Firebird's first error code (isc_...), 0 when the failure is our own;
  // `sqlCode` the matching SQLCODE.
  Error(const std::string& message, long code = 0, int sqlCode = 0)
      : std::runtime_error(message), code_(code), sqlCode_(sqlCode) {}

  long code() const { return code_; }
  int sqlCode() const { return sqlCode_; }
  // Another transaction holds the row (update conflict or lock conflict under no wait).
  bool IsLockConflict() const;
  // The engine lost the row a statement was changing while another transaction changed or erased
  // it ("no current record for fetch operation", "cannot update erased record"): the statement
  // changed nothing and may run again.
  bool IsRowPassedOver() const;
  // A unique or primary key already holds the value.
  bool IsDuplicateKey() const;
  // The engine itself failed (an internal consistency check, a corrupt database, memory the
  // operating system refused), as opposed to a refused statement or value: a fault of the
  // installation that no request text can produce.
  bool IsEngineFault() const {
    // isc_bug_check, isc_db_corrupt, isc_virmemexh
    return code_ == 335544333 || code_ == 335544335 || code_ == 335544430;
  }

 private:
  long code_;
  int sqlCode_;
};

}  // namespace db
