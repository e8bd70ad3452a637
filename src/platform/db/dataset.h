// A set of rows with a current record, read field by field: what a query returns and what the
// in-memory tables of the business code hold. Navigation follows the old dataset component:
// First, Last, Next, Prior with Bof and Eof flags, an exact record count and Locate.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/variant.h"

namespace db {

class DataSet;

// One column of the current record. Reading a NULL gives the empty text, 0 or the zero date.
class Field {
 public:
  Field(DataSet* owner, int index, std::string name)
      : owner_(owner), index_(index), name_(std::move(name)) {}

  const std::string& name() const { return name_; }
  int index() const { return index_; }

  bool IsNull() const;
  std::string AsString() const;
  int AsInteger() const;
  int64_t AsInt64() const;
  double AsDouble() const;
  double AsFloat() const { return AsDouble(); }
  TDateTime AsDateTime() const;
  bool AsBoolean() const;
  // The value with its natural kind: Null, Integer, Double, Text or DateTime.
  Variant AsVariant() const;
  Variant Value() const { return AsVariant(); }

 private:
  DataSet* owner_;
  int index_;
  std::string name_;
};

class DataSet {
 public:
  virtual ~DataSet() = default;

  virtual bool Active() const = 0;
  virtual int FieldCount() const = 0;
  virtual int RecordCount() const = 0;
  bool IsEmpty() const { return RecordCount() == 0; }

  // Field look-up by name without regard to case. FieldByName throws db::Error when the dataset
  // has no such column; FindField returns null instead.
  Field& FieldByName(std::string_view name);
  Field* FindField(std::string_view name);
  Field& Fields(int index);

  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  void First();
  void Last();
  void Next();
  void Prior();
  // Zero-based index of the current record, -1 when empty.
  int RecNo() const { return RecordCount() ? current_ : -1; }
  // Moves to a record by zero-based index. REQUIRES: 0 <= index < RecordCount().
  void MoveTo(int index);

  // Moves to the first record whose columns (";"-separated names) equal the values exactly.
  // Returns false and stays put when none does.
  bool Locate(std::string_view columns, const std::vector<Variant>& values);
  bool Locate(std::string_view column, const Variant& value) {
    return Locate(column, std::vector<Variant>{value});
  }

  // Typed reads of the current record, for Field. REQUIRES: a current record.
  virtual bool IsNullAt(int column) const = 0;
  virtual std::string StringAt(int column) const = 0;
  virtual int64_t Int64At(int column) const = 0;
  virtual double DoubleAt(int column) const = 0;
  virtual TDateTime DateTimeAt(int column) const = 0;
  virtual Variant VariantAt(int column) const = 0;

 protected:
  // Called by subclasses when rows arrive or go: rebuilds the field list and resets the cursor.
  // `unique`: no two names are the same without regard to case, so that a look-up may start
  // anywhere.
  void ResetFields(const std::vector<std::string>& names, bool unique = false);
  void ResetCursor();
  void RequireRecord() const;

  int current_ = 0;
  bool eof_ = true;
  bool bof_ = true;

 private:
  std::vector<Field> fields_;
  bool unique_ = false;
  size_t next_ = 0;  // where the next look-up starts among unique names: after the last found
};

// An input parameter: set through the typed setters or by assigning a Variant.
class Param {
 public:
  explicit Param(std::string name) : name_(std::move(name)) {}

  const std::string& name() const { return name_; }
  void SetString(std::string v) { Set(Variant(std::move(v))); }
  void SetInteger(int64_t v) { Set(Variant(v)); }
  void SetDouble(double v) { Set(Variant(v)); }
  void SetDateTime(TDateTime v) { Set(Variant(v)); }
  void SetBoolean(bool v) { Set(Variant(v)); }
  void SetNull() { Set(Variant::Null()); }
  // Binary content for a BLOB parameter.
  void SetBlob(std::string bytes) {
    value_ = Variant(std::move(bytes));
    blob_ = true;
  }
  void Set(Variant v) {
    value_ = std::move(v);
    blob_ = false;
  }
  Param& operator=(Variant v) {
    Set(std::move(v));
    return *this;
  }
  bool IsNull() const { return value_.IsEmpty(); }
  const Variant& value() const { return value_; }
  bool IsBlob() const { return blob_; }

 private:
  std::string name_;
  Variant value_;
  bool blob_ = false;
};

}  // namespace db
