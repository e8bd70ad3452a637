// The file an attachment reached is the file its name asked for.
//
// The embedded engine can hand an attach a database other than the one named. Once an attachment
// that came in while its file was being put in place outlives that file's removal, an attach of
// another name (one with no file behind it among them) has been seen to reach the removed
// database: a start then reported a system database it never opened, and a working database whose
// file is missing would have been read from another one. So every attach of a local file checks
// that the name asked has a file, and that the database the engine attached is that file: its own
// name for it is the same file by device and inode, or, when that name has no file any more (the
// engine answers to the name it first opened a file by, and the file may have been renamed since),
// the file asked is one this process holds open.
//
// Doors, each through `Database::Attach` (database.cpp), the one place the layer attaches:
//   - the attachment pool, `ConnectionPool::Acquire` and `AcquireFresh` (every call of the
//     service, the start's probe of the system database, the working databases' checks);
//   - `Connection::Open` (the business objects' own connections);
//   - the change notices' own attachment (`EventListener`);
//   - the hotel database of a session (`TMesavantSessionData`, rooms and charges);
//   - the console's look at the system database (`TMesavantServerData::ConnectSystemDB`);
//   - the database tool's `attach` (`MesavantDbTool`).
// A database being created is not checked: the engine makes its file under the name asked.
// Names of a server ("host:path") and aliases (no folder in the name) are the server's to resolve
// and are not checked.
#pragma once

#include <string>

namespace db {

// Throws db::Error (the engine's "I/O error" code, 335544344) unless `reached`, the engine's own
// name for the database an attach of `asked` reached, is the file `asked` names. Names that are
// not a local file's path pass.
void CheckAttachedFile(const std::string& asked, const std::string& reached);

}  // namespace db
