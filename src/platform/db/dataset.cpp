#include "platform/db/dataset.h"

#include <cmath>
#include <strings.h>

#include "platform/db/error.h"

namespace db {

bool Field::IsNull() const { return owner_->IsNullAt(index_); }
std::string Field::AsString() const { return owner_->StringAt(index_); }
int Field::AsInteger() const { return static_cast<int>(owner_->Int64At(index_)); }
int64_t Field::AsInt64() const { return owner_->Int64At(index_); }
double Field::AsDouble() const { return owner_->DoubleAt(index_); }
TDateTime Field::AsDateTime() const { return owner_->DateTimeAt(index_); }
bool Field::AsBoolean() const { return !IsNull() && owner_->VariantAt(index_).ToBool(); }
Variant Field::AsVariant() const { return owner_->VariantAt(index_); }

Field* DataSet::FindField(std::string_view name) {
  if (unique_) {
    // Rows are mostly read column after column: the field after the last one found is the likely
    // next. With unique names the first match is the only one, wherever the search starts.
    const size_t n = fields_.size();
    for (size_t k = 0, i = next_; k < n; ++k, i = i + 1 == n ? 0 : i + 1) {
      Field& f = fields_[i];
      if (f.name().size() == name.size() && strncasecmp(f.name().data(), name.data(), name.size()) == 0) {
        next_ = i + 1 == n ? 0 : i + 1;
        return &f;
      }
    }
    return nullptr;
  }
  for (Field& f : fields_)
    if (f.name().size() == name.size() &&
        strncasecmp(f.name().data(), name.data(), name.size()) == 0)
      return &f;
  return nullptr;
}

Field& DataSet::FieldByName(std::string_view name) {
  if (Field* f = FindField(name)) return *f;
  throw Error("Field '" + std::string(name) + "' not found");
}

Field& DataSet::Fields(int index) {
  if (index < 0 || index >= static_cast<int>(fields_.size()))
    throw Error("Field index out of range");
  return fields_[index];
}

void DataSet::ResetFields(const std::vector<std::string>& names, bool unique) {
  unique_ = unique;
  next_ = 0;
  fields_.clear();
  fields_.reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i) fields_.emplace_back(this, static_cast<int>(i), names[i]);
}

void DataSet::ResetCursor() {
  current_ = 0;
  bof_ = true;
  eof_ = RecordCount() == 0;
}

void DataSet::RequireRecord() const {
  if (!Active()) throw Error("Dataset not open");
  if (RecordCount() == 0) throw Error("Dataset is empty");
}

void DataSet::First() {
  if (!Active()) throw Error("Dataset not open");
  ResetCursor();
}

void DataSet::Last() {
  if (!Active()) throw Error("Dataset not open");
  const int n = RecordCount();
  current_ = n ? n - 1 : 0;
  eof_ = true;
  bof_ = n == 0;
}

void DataSet::Next() {
  if (!Active()) throw Error("Dataset not open");
  if (current_ + 1 < RecordCount()) {
    ++current_;
    bof_ = false;
    eof_ = false;
  } else {
    eof_ = true;
  }
}

void DataSet::Prior() {
  if (!Active()) throw Error("Dataset not open");
  if (current_ > 0) {
    --current_;
    bof_ = false;
    eof_ = false;
  } else {
    bof_ = true;
  }
}

void DataSet::MoveTo(int index) {
  if (index < 0 || index >= RecordCount()) throw Error("Record index out of range");
  current_ = index;
  bof_ = eof_ = false;
}

namespace {

bool SameValue(const Variant& a, const Variant& b) {
  if (a.IsEmpty() || b.IsEmpty()) return a.IsEmpty() && b.IsEmpty();
  using K = Variant::Kind;
  const bool aNum = a.kind() == K::Integer || a.kind() == K::Double || a.kind() == K::DateTime;
  const bool bNum = b.kind() == K::Integer || b.kind() == K::Double || b.kind() == K::DateTime;
  if (aNum && bNum) return a.ToDouble() == b.ToDouble();
  if (aNum != bNum) {
    try {
      return a.ToDouble() == b.ToDouble();
    } catch (const std::invalid_argument&) {
      return false;
    }
  }
  return a.ToString() == b.ToString();
}

}  // namespace

bool DataSet::Locate(std::string_view columns, const std::vector<Variant>& values) {
  if (!Active()) throw Error("Dataset not open");
  std::vector<Field*> cols;
  size_t start = 0;
  while (start <= columns.size()) {
    size_t end = columns.find(';', start);
    if (end == std::string_view::npos) end = columns.size();
    cols.push_back(&FieldByName(columns.substr(start, end - start)));
    start = end + 1;
  }
  if (cols.size() != values.size()) throw Error("Locate: column and value counts differ");
  const int saved = current_;
  for (int r = 0; r < RecordCount(); ++r) {
    current_ = r;
    bool all = true;
    for (size_t c = 0; c < cols.size() && all; ++c)
      all = SameValue(VariantAt(cols[c]->index()), values[c]);
    if (all) {
      bof_ = eof_ = false;
      return true;
    }
  }
  current_ = saved;
  return false;
}

}  // namespace db
