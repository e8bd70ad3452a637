// The embedded engine's own folder: where this process's engine keeps its lock files and reads its
// settings.
//
// The engine keeps mutexes in its lock folder's files (the trace settings, each database's lock
// table), shared between the processes that use that folder, that a process killed while holding
// one never frees: the machine's default folder (/tmp/firebird) once left every later attach of
// every embedded process there waiting for ever. And the engine opens those files by their full
// path, following links, then gives them its own owner and mode 0660 and writes a lock table into
// them: a folder another user can write lets that user point them at any file the process may
// change. So a process names to its engine only a folder no other user can change:
//   - FIREBIRD_LOCK of its environment when it names such a folder (the unit's runtime folder,
//     made anew at each start; a test program's own, which the processes it starts inherit);
//   - else a folder made fresh (mode 0700) in the first of $XDG_RUNTIME_DIR, /run and $HOME that
//     is such a folder, and removed at the process's exit.
// Such a folder is the process's user's, a folder and no link, and neither it nor any folder
// above it (each one reached without a link) can be written by another user or by a group.
//
// The engine holds a database alone only in its Super mode: it then locks the file for itself,
// and another engine is refused it. In the other modes (SuperClassic, Classic) it locks the file
// shared and leaves the rest to the lock table, which an engine with other lock files never sees:
// two such engines open the same file at once, each with a lock table of its own, and can corrupt
// it. The mode is firebird.conf's, a setting of the machine that this process does not choose. So
// the same folder holds the engine's settings (FIREBIRD names it): a firebird.conf that says
// ServerMode = Super before it takes in the machine's own (the engine keeps a setting's first
// value), and a databases.conf and plugins.conf that take in the machine's. The machine's are those
// of the folder FIREBIRD named in the environment, else of the engine's installation. Every attach
// of a local file checks that the engine holds it alone (held_alone.h).
#pragma once

#include <string>
#include <vector>

namespace db {

// Why `folder` is not a folder only this process's user can change (see above): the reason, in
// Spanish, naming the folder at fault; empty when it is one. `folder` must be an absolute path.
std::string WhyNotOwnFolder(const std::string& folder);

struct EngineFolder {
  // The folder named to the engine; empty when none could be had.
  std::string path;
  // Made fresh by this process (removed at its exit), not inherited.
  bool made = false;
  // An inherited FIREBIRD_LOCK that was passed over, and why; empty otherwise.
  std::string passedOver;
  // Why no folder could be had, when `path` is empty.
  std::string problem;
};

// The folder the choice above gives, over these places: `inherited` (FIREBIRD_LOCK of the
// environment, null when unset) when it is a folder only this process's user can change, else a
// folder made fresh, mode 0700, named `<prefix><process id>-XXXXXX`, in the first of `parents` that
// is one; a folder of that prefix that a process no longer running made there is removed first.
// Names nothing to the engine and never throws.
EngineFolder ChooseEngineFolder(const char* inherited, const std::vector<std::string>& parents,
                                const std::string& prefix);

// This process's engine folder, chosen over FIREBIRD_LOCK and $XDG_RUNTIME_DIR, /run, $HOME on the
// first call, given the engine's settings (the machine's, in its Super mode) and named to the
// engine in FIREBIRD_LOCK and FIREBIRD; the same on every later call. A folder it made is removed
// at the process's exit. Throws std::runtime_error, naming nothing to the engine, when no folder
// can be had or its settings cannot be written.
// REQUIRES: the first call comes before the process first uses the engine (the engine reads both
// variables once), while no other thread reads the environment.
const EngineFolder& OwnEngineFolder();

// The server mode the engine of this process runs in, by its own settings ("Super",
// "SuperClassic", "Classic").
std::string EngineServerMode();

}  // namespace db
