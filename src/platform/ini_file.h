// Ini files as the till product and the service keep them: "[Section]" headers and "Key=Value"
// lines, UTF-8, section and key names without regard to (ASCII) case. Reading never fails on a
// missing file, section or key: the caller's default comes back. Writing keeps the order of
// sections and keys and every comment of the file.
//
// Thread safety: one IniFile may be read and written from several threads; each call is atomic,
// and so is a whole Update(). Save() and Update() of every IniFile on the same file, in any
// process, take a file lock beside it ("<file>.lock") and write through a temporary file of
// their own: no write is lost to another one, and the file is never left half written. A lock
// another program keeps is waited for a bounded while (LockWait), then the write is refused;
// reading never takes it.
//
// The file and its lock are opened as every file of the service's folders is
// (platform/folder_files.h): never through a symbolic link at their name, never a file with a
// second name, and a new one made by root is the folder's user's. A link planted at the
// settings' name is refused, not read through: a program run by another user (root) would
// otherwise read the file it names and write its whole text back here with the next save.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/date_time.h"

class IniError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class IniFile {
 public:
  // A settings file larger than this is refused rather than read.
  static constexpr size_t kMaxBytes = size_t{1} << 20;
  // How long a save waits for the lock another program keeps, by default.
  static constexpr std::chrono::milliseconds kLockWait{3000};
  // Told, in the system's language, when a save starts waiting for the lock and when it gets it.
  using WaitReport = std::function<void(const std::string&)>;

  // Loads `path`. A missing file gives an empty ini (FileExists() false); a file that exists but
  // cannot be read (a link at its name, a second name, no regular file, larger than kMaxBytes)
  // or parsed throws IniError saying why. Nothing is written until Save().
  explicit IniFile(std::filesystem::path path);
  ~IniFile();
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Whether the file existed when it was last loaded.
  bool FileExists() const;
  // Reads the file again, dropping unsaved changes. Same failures as the constructor.
  void Reload();

  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& key) const;
  // Section names, and the keys of one section, in file order.
  std::vector<std::string> ReadSections() const;
  std::vector<std::string> ReadSection(const std::string& section) const;
  // Every "key=value" pair of a section in file order.
  std::vector<std::pair<std::string, std::string>> ReadSectionValues(const std::string& section) const;

  // The value as written (blanks around it and one pair of enclosing quotes removed).
  std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
  // Decimal integer text (an optional sign, digits, blanks around it); anything else gives `def`.
  int ReadInteger(const std::string& section, const std::string& key, int def) const;
  // Read as an integer: 0 false, any other number true; a text that is no number gives `def`.
  bool ReadBool(const std::string& section, const std::string& key, bool def) const;
  // A number with "." for decimals; anything else gives `def`.
  double ReadFloat(const std::string& section, const std::string& key, double def) const;
  // dd/mm/yyyy (optionally with hh:nn[:ss]), ISO yyyy-mm-dd or a day count; else `def`.
  TDateTime ReadDate(const std::string& section, const std::string& key, TDateTime def) const;

  // Changes in memory; Save() writes them.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int value);
  void WriteBool(const std::string& section, const std::string& key, bool value);  // "1" or "0"
  void WriteFloat(const std::string& section, const std::string& key, double value);
  void WriteDate(const std::string& section, const std::string& key, TDateTime value);  // dd/mm/yyyy
  void DeleteKey(const std::string& section, const std::string& key);
  void EraseSection(const std::string& section);

  // Writes the file (through a temporary file renamed over it, so a reader never sees half a
  // file). The file keeps its owner, group and mode, whoever runs the program: one that cannot
  // give it its owner back (another user's file, and not root) writes nothing and throws IniError
  // saying so. Creates the file when it did not exist; a link or a second name planted at its
  // name since it was read is replaced by a file of the folder's user, never written through.
  // The lock is waited for LockWait at most (said through the WaitReport), then IniError says
  // that another program holds it and nothing is written. Throws IniError.
  void Save();

  // Changes the file as it is now, not as it was loaded: under the lock, reads the file again,
  // runs `change` on this ini (which may read and write it) and, when `change` returns true,
  // saves. What another program wrote to the file since it was loaded is kept. When the reading,
  // `change` or the saving fails, the ini holds the file's content again and the error is
  // rethrown. Unsaved changes made before the call are dropped.
  void Update(const std::function<bool(IniFile&)>& change);

  // How long Save() and Update() wait for the lock another program keeps (kLockWait until set),
  // and who is told of the wait (nobody until set).
  void SetLockWait(std::chrono::milliseconds wait, WaitReport report);

 private:
  struct Impl;
  class WriteLock;
  void LoadLocked();
  void SaveLocked();
  std::filesystem::path path_;
  // Recursive: Update() holds it while `change` calls the other members.
  mutable std::recursive_mutex mutex_;
  int writeLockDepth_ = 0;  // guarded by mutex_
  std::chrono::milliseconds lockWait_ = kLockWait;  // guarded by mutex_
  WaitReport lockWaitReport_;                       // guarded by mutex_
  std::unique_ptr<Impl> impl_;
};
