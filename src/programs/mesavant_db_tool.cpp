// MesavantDbTool: creates a database from DDL and data scripts, for the demo and installers.
//   MesavantDbTool create <database> <script.sql>...
//   MesavantDbTool run <database> <script.sql>...
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/db/database.h"
#include "platform/db/engine_folder.h"
#include "platform/db/error.h"

namespace {

void Uso(std::FILE* salida, const char* programa) {
  std::fprintf(salida,
               "usage: %s create|run <database> <script.sql>...\n"
               "  create  makes <database> (a file path, or host/port:path on a server) and runs each script in it\n"
               "  run     runs each script in the existing <database>\n"
               "The login is MESAVANT_DB_USER and MESAVANT_DB_PASSWORD when set, else the default one.\n",
               programa);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    Uso(stdout, argv[0]);
    return 0;
  }
  if (argc < 3 || (std::strcmp(argv[1], "create") != 0 && std::strcmp(argv[1], "run") != 0)) {
    Uso(stderr, argv[0]);
    return 2;
  }
  // The embedded engine's folder of this process, before anything attaches: never the machine's
  // nor one another user can change, and the engine holds the database alone.
  try {
    db::OwnEngineFolder();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  db::ConnectionSettings cs;
  cs.database = argv[2];
  if (const char* user = std::getenv("MESAVANT_DB_USER")) cs.user = user;
  if (const char* password = std::getenv("MESAVANT_DB_PASSWORD")) cs.password = password;
  try {
    auto d = std::strcmp(argv[1], "create") == 0 ? db::Database::Create(cs) : db::Database::Attach(cs);
    for (int i = 3; i < argc; ++i) {
      std::ifstream in(argv[i]);
      if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[i]);
        return 1;
      }
      std::stringstream ss;
      ss << in.rdbuf();
      d->ExecuteScript(ss.str());
    }
  } catch (const db::Error& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
