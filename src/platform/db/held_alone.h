// A database file this process's embedded engine opens is held by it alone.
//
// Two engines that open one file, each with a lock table of its own, can corrupt it: each reads
// and writes its pages as if the other were not there. The engine keeps others out only in its
// Super mode, where it locks the file for itself; in SuperClassic and Classic it locks the file
// shared, and every engine of the same mode opens it too, whatever lock folder it keeps (see
// engine_folder.h, which sets this process's engine to Super). So every attach and create of a
// local file checks, once the engine has it open, that the file is locked for this engine alone:
// a shared lock asked on the file beside the engine's must be refused. The lock is the engine's
// flock(2), which belongs to its own open of the file: the probe's open, lock and close leave it as
// it is. An attach the engine holds shared is detached and refused; nothing has been read.
//
// Doors, each through `Open` of database.cpp (`Database::Attach`, `Database::Create`), the one
// place the layer attaches: those listed in attached_file.h, and the creates of the tests'
// databases and of the database tool's `create`. Names of a server ("host:path") are the
// server's.
#pragma once

#include <string>

namespace db {

// Throws db::Error unless the file of the database that an attach or create of `asked` reached
// (`reached`, the engine's own name for it, else `asked`) is locked by this process's engine for
// itself. Names of a server pass.
void CheckHeldAlone(const std::string& asked, const std::string& reached);

}  // namespace db
