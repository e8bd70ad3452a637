/*
 * Loads the CONFIG table of a database into an in-memory snapshot, answers typed settings from it
 * and writes changed settings back. Open fetches the rows through Leer, which runs in a lent
 * transaction or in one of its own, and makes the result the current snapshot. The typed readers
 * go through Find and fall back to the caller's default when a setting is missing or cannot be
 * parsed. Writers store in their own transaction, commit and then call Open again, while holders
 * of an older snapshot keep their unchanged copy.
 */
#include "foundation/config_file_storage.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/text.h"

namespace {

// Folds ASCII letters alone; accented letters and other bytes stay as they are.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string TrimControl(std::string_view s) { return std::string(text::Trim(s, text::Blanks::Control)); }

}  // namespace

// Blanks separate items just as commas do, unless the item is quoted. The text a, "b ""c""", gives
// three items: a, then b "c", then an empty one. Blank text gives no items.
std::vector<std::string> SplitCommaText(const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  const size_t n = text.size();
  auto blank = [&](size_t k) { return static_cast<unsigned char>(text[k]) <= ' '; };
  while (i < n && blank(i)) ++i;
  if (i >= n) return out;
  while (true) {
    std::string item;
    if (i < n && text[i] == '"') {
      ++i;
      while (i < n) {
        if (text[i] == '"') {
          // A doubled quote inside a quoted item stands for one quote character; a single one
          // closes the item.
          if (i + 1 < n && text[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
    } else {
      while (i < n && text[i] != ',' && !blank(i)) item += text[i++];
    }
    out.push_back(item);
    while (i < n && blank(i)) ++i;
    if (i >= n) break;
    if (text[i] == ',') {
      ++i;
      while (i < n && blank(i)) ++i;
      if (i >= n) {
        out.emplace_back();  // a trailing comma ends with an empty item
        break;
      }
    }
  }
  return out;
}

// Inverse of SplitCommaText: an item holding a blank, control character, comma or quote is quoted,
// with its inner quotes doubled.
std::string JoinCommaText(const std::vector<std::string>& items) {
  std::string out;
  for (size_t k = 0; k < items.size(); ++k) {
    if (k) out += ',';
    const std::string& s = items[k];
    // A lone empty item is written as a pair of quotes, since bare empty text would read back as
    // no items. Two empty items need no quotes: the single comma between them already splits into
    // two.
    bool quote = s.empty() && items.size() == 1;
    for (char c : s)
      if (static_cast<unsigned char>(c) <= ' ' || c == ',' || c == '"') quote = true;
    if (!quote) {
      out += s;
      continue;
    }
    out += '"';
    for (char c : s) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  return out;
}

ConfigSnapshot::ConfigSnapshot(std::vector<Fila> filas) : filas_(std::move(filas)) {
  // emplace leaves an existing key alone, so of rows whose names differ only in ASCII case the
  // first one loaded answers look-ups.
  for (size_t i = 0; i < filas_.size(); ++i) indice_.emplace(Clave(filas_[i].Section, filas_[i].OptionName), i);
}

std::string ConfigSnapshot::Clave(const std::string& section, const std::string& name) {
  // The separator keeps section "A" with name "BC" apart from section "AB" with name "C".
  return Upper(section) + '\x1f' + Upper(name);
}

// Cuts at the last delimiter, so a section may itself contain delimiters; a path without one has
// an empty section.
std::pair<std::string, std::string> ConfigSnapshot::Split(const std::string& path) {
  const size_t p = path.rfind(TConfigStorage::PathDelimiter);
  if (p == std::string::npos) return {std::string(), path};
  return {path.substr(0, p), path.substr(p + 1)};
}

// A row with an empty value is still found, so ReadString then returns empty text and not the
// default.
std::optional<std::string> ConfigSnapshot::Find(const std::string& path) const {
  const auto [section, name] = Split(path);
  auto it = indice_.find(Clave(section, name));
  if (it == indice_.end()) return std::nullopt;
  return filas_[it->second].OptionValue;
}

std::string ConfigSnapshot::ReadString(const std::string& path, const std::string& def) const {
  return Find(path).value_or(def);
}

int ConfigSnapshot::ReadInteger(const std::string& path, int def) const {
  auto t = Find(path);
  return t ? text::ParseInteger<int>(*t, text::kSettingNumber).value_or(def) : def;
}

bool ConfigSnapshot::ReadBoolean(const std::string& path, bool def) const {
  auto t = Find(path);
  if (!t) return def;
  const std::string w = Upper(TrimControl(*t));
  if (w == "TRUE" || w == "YES" || w == "Y") return true;
  if (w == "FALSE" || w == "NO" || w == "N") return false;
  // Any non-zero number counts as true, so "2" is true and "0" false; other text gives the
  // default.
  const auto v = text::ParseInteger<int>(w, text::kSettingNumber);
  return v ? *v != 0 : def;
}

double ConfigSnapshot::ReadFloat(const std::string& path, double def) const {
  auto t = Find(path);
  if (!t) return def;
  text::NumberRules rules = text::kSettingNumber;
  rules.exponent = true;
  return text::ParseDecimal(*t, rules).value_or(def);
}

TDateTime ConfigSnapshot::ReadDateTime(const std::string& path, TDateTime def) const {
  auto t = Find(path);
  if (!t) return def;
  const std::string text = TrimControl(*t);
  if (text.empty()) return def;
  // Time of day is tried before a full date, so text that parses as a bare time is taken as one.
  if (auto time = TDateTime::ParseTimeOfDay(text)) return *time;
  if (auto parsed = TDateTime::Parse(text)) return *parsed;
  return def;
}

// Reads Count, then the items numbered from 0: with Count 2 and itemName "Item" these are Item0
// and Item1. No Count row gives nullopt, which lets the caller tell a missing list from an empty
// one. A negative or unreadable Count gives an empty list, and a missing item an empty string.
std::optional<std::vector<std::string>> ConfigSnapshot::ReadStringList(const std::string& path,
                                                                       const std::string& itemName) const {
  const std::string base = path + TConfigStorage::PathDelimiter;
  if (!Exists(base + "Count")) return std::nullopt;
  std::vector<std::string> out;
  const int count = std::max(0, ReadInteger(base + "Count", 0));
  for (int i = 0; i < count; ++i) out.push_back(ReadString(base + itemName + std::to_string(i), ""));
  return out;
}

std::vector<std::pair<std::string, std::string>> ConfigSnapshot::ReadSection(const std::string& section) const {
  std::vector<std::pair<std::string, std::string>> out;
  const std::string s = Upper(section);
  for (const Fila& f : filas_)
    if (Upper(f.Section) == s) out.emplace_back(f.OptionName, f.OptionValue);
  return out;
}

TConfigStorage::TConfigStorage(db::Database& database) : database_(database) {}

// The transaction is borrowed and must outlive its use here; passing null makes Leer start its own
// again.
void TConfigStorage::LeerDentroDe(db::Transaction* lectura) {
  std::lock_guard lock(mutex_);
  lectura_ = lectura;
}

void TConfigStorage::Leer(const std::function<void(db::Transaction&)>& leer) {
  std::lock_guard lock(mutex_);
  if (lectura_) {
    // A lent transaction is left uncommitted, as ending it belongs to its owner.
    leer(*lectura_);
    return;
  }
  db::Transaction tr(database_, {.readOnly = true});
  leer(tr);
  tr.Commit();
}

std::shared_ptr<const ConfigSnapshot> TConfigStorage::Open() {
  // Leer locks mutex_ again on this same thread, so the mutex has to be recursive.
  std::lock_guard lock(mutex_);
  std::vector<ConfigSnapshot::Fila> filas;
  Leer([&](db::Transaction& tr) {
    db::Query q(tr);
    q.SetSql("SELECT SECTION, OPTIONNAME, OPTIONVALUE FROM CONFIG");
    q.Open();
    for (q.First(); !q.Eof(); q.Next())
      filas.push_back({q.FieldByName("SECTION").AsString(), q.FieldByName("OPTIONNAME").AsString(),
                       q.FieldByName("OPTIONVALUE").AsString()});
    q.Close();
  });
  // Reached only after the whole read succeeded; a database error leaves the previous snapshot in
  // place.
  current_ = std::make_shared<const ConfigSnapshot>(std::move(filas));
  return current_;
}

std::shared_ptr<const ConfigSnapshot> TConfigStorage::Current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

namespace {

void Store(db::Transaction& tr, const std::string& path, const std::string& value) {
  const auto [section, name] = ConfigSnapshot::Split(path);
  db::Statement s(tr);
  s.SetSql("UPDATE CONFIG SET OPTIONVALUE = :V WHERE SECTION = :S AND OPTIONNAME = :N");
  s.ParamByName("V").SetString(value);
  s.ParamByName("S").SetString(section);
  s.ParamByName("N").SetString(name);
  s.ExecQuery();
  // No row updated means the setting does not exist yet, so it is inserted.
  if (s.RowsAffected() > 0) return;
  s.SetSql("INSERT INTO CONFIG (SECTION, OPTIONNAME, OPTIONVALUE) VALUES (:S, :N, :V)");
  s.ParamByName("V").SetString(value);
  s.ParamByName("S").SetString(section);
  s.ParamByName("N").SetString(name);
  s.ExecQuery();
}

}  // namespace

void TConfigStorage::WriteString(const std::string& path, const std::string& value) {
  std::lock_guard lock(mutex_);
  db::Transaction tr(database_);
  Store(tr, path, value);
  // Commit must precede Open, which reads through a different transaction and would not see the
  // uncommitted value.
  tr.Commit();
  Open();
}

// Turns the rows of section BalanzaEnabledMagnitudes into one comma-text setting of "name=value"
// items and returns them. A non-empty stored list is returned as it is, and with no old rows
// nothing is written.
std::vector<std::string> TConfigStorage::MigrateMagnitudes() {
  static const std::string kLista = "Balanza\\Magnitudes";
  std::lock_guard lock(mutex_);
  auto rows = Open();  // another load may have migrated meanwhile
  if (const std::string text = rows->ReadString(kLista, ""); !text.empty()) return SplitCommaText(text);
  std::vector<std::string> lines;
  for (const auto& [name, value] : rows->ReadSection("BalanzaEnabledMagnitudes")) lines.push_back(name + "=" + value);
  if (lines.empty()) return {};
  db::Transaction tr(database_);
  // The new list and the removal of the old rows share one transaction, so a failure between them
  // cannot lose the settings.
  Store(tr, kLista, JoinCommaText(lines));
  db::Statement s(tr);
  s.SetSql("DELETE FROM CONFIG WHERE SECTION IN ('BalanzaEnabledMagnitudes','BalanzaDisabledMagnitudes')");
  s.ExecQuery();
  tr.Commit();
  Open();
  return lines;
}
