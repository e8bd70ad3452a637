// The option table CONFIG of the system and working databases: one row per setting, SECTION,
// OPTIONNAME and OPTIONVALUE, all text. A setting is addressed by a backslash path whose last
// element is the option name and whose leading elements form the section ("General\NDecimales",
// "Botonera\CAJA01\NumColBotonesArticulo"). Names match without regard to (ASCII) case.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/date_time.h"

namespace db {
class Database;
class Transaction;
}  // namespace db

// Comma text as the till product writes string lists into one value: items separated by commas;
// an item holding a blank, a comma or a double quote is enclosed in double quotes, inner quotes
// doubled. Reading also ends an unquoted item at a blank.
std::vector<std::string> SplitCommaText(const std::string& text);
std::string JoinCommaText(const std::vector<std::string>& items);

// The rows of one CONFIG table as read at one moment. Immutable once made, so concurrent
// readers share it freely.
class ConfigSnapshot {
 public:
  struct Fila {
    std::string Section, OptionName, OptionValue;
  };
  explicit ConfigSnapshot(std::vector<Fila> filas);

  // The stored text of a path, when the row exists.
  std::optional<std::string> Find(const std::string& path) const;
  bool Exists(const std::string& path) const { return Find(path).has_value(); }

  // Typed reads: the default when the row is missing or its text does not parse.
  std::string ReadString(const std::string& path, const std::string& def) const;
  // Decimal integer text.
  int ReadInteger(const std::string& path, int def) const;
  // TRUE, YES, Y and FALSE, NO, N (any case); an integer text reads as 0 false, else true.
  bool ReadBoolean(const std::string& path, bool def) const;
  // Floating-point text with "." for decimals.
  double ReadFloat(const std::string& path, double def) const;
  // A day count ("0.375"), dd/mm/yyyy [hh:nn[:ss]], ISO, or a time of day hh:nn[:ss].
  TDateTime ReadDateTime(const std::string& path, TDateTime def) const;
  // A list stored the way the till product stores lists: the row "<path>\Count" holds the number
  // of items and "<path>\<itemName><i>" (i from 0) each item. Empty optional when there is no
  // Count row.
  std::optional<std::vector<std::string>> ReadStringList(const std::string& path, const std::string& itemName) const;
  // Every row of a section as (OPTIONNAME, OPTIONVALUE), in table order.
  std::vector<std::pair<std::string, std::string>> ReadSection(const std::string& section) const;

  const std::vector<Fila>& filas() const { return filas_; }

  // "Section\Key" split at its last backslash; a path without one has an empty section.
  static std::pair<std::string, std::string> Split(const std::string& path);

 private:
  static std::string Clave(const std::string& section, const std::string& name);
  std::vector<Fila> filas_;
  std::map<std::string, size_t> indice_;  // first row of each (section, name)
};

// One database's CONFIG table. Several threads may share one storage (the system database's is
// shared by every call): every use of its attachment goes through Mutex(), which the owner also
// takes for its own uses of the same attachment.
class TConfigStorage {
 public:
  static constexpr char PathDelimiter = '\\';

  // `database` is borrowed and must outlive the storage.
  explicit TConfigStorage(db::Database& database);

  // Reads the whole table again and makes it the current snapshot, which it returns.
  // Throws db::Error (missing table, lost connection).
  std::shared_ptr<const ConfigSnapshot> Open();

  // Makes the storage's reads (Open, Leer) go inside `lectura`, a read-committed transaction on
  // this storage's database that the caller owns and keeps open, instead of each starting and
  // committing one of its own: a call that reads several things from one database then starts
  // one transaction for them.
  // Writes keep their own transactions. Null: each read starts its own again.
  // REQUIRES: `lectura` outlives its use here (set null before it ends).
  void LeerDentroDe(db::Transaction* lectura);
  // Runs `leer` under the storage's lock with the transaction its reads go inside: the one given
  // to LeerDentroDe (left open), or a read-only one of its own, committed afterwards. What
  // `leer` throws reaches the caller.
  void Leer(const std::function<void(db::Transaction&)>& leer);
  // The snapshot of the last Open, or null before the first.
  std::shared_ptr<const ConfigSnapshot> Current() const;

  // Stores one setting (updates the row, or inserts it when missing) and commits.
  void WriteString(const std::string& path, const std::string& value);

  // The scale magnitudes, moved from their old storage when needed: when "Balanza\Magnitudes"
  // is empty and the section "BalanzaEnabledMagnitudes" has rows, their "name=value" lines are
  // written to it as comma text and both old sections ("BalanzaEnabledMagnitudes",
  // "BalanzaDisabledMagnitudes") are deleted, in one transaction under the storage's lock, so
  // concurrent loads migrate once. Returns the list as it stands afterwards (re-read from the
  // table). Throws db::Error.
  std::vector<std::string> MigrateMagnitudes();

  db::Database& database() const { return database_; }
  std::recursive_mutex& Mutex() const { return mutex_; }

 private:
  db::Database& database_;
  mutable std::recursive_mutex mutex_;
  std::shared_ptr<const ConfigSnapshot> current_;
  db::Transaction* lectura_ = nullptr;
};
