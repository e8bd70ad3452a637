// Every test program's embedded engine keeps its lock files and its settings in a folder of this
// process's own (db::OwnEngineFolder), named before main (before anything attaches a database) and
// removed at exit. The engine's default, /tmp/firebird, is shared by every embedded process of the
// machine, and the engine keeps mutexes there, shared between processes, that a process killed
// while holding one never frees: a test that kills a process of the engine, or a program ended by
// its time-out, would leave every later test program on the machine waiting for ever. A folder
// inherited from the environment is replaced for the same reason: each test program, and each
// process of a test program that a test starts, has its own. Its engine holds every database it
// opens alone, whatever server mode the machine's settings name.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "platform/db/engine_folder.h"

namespace {

struct MotorPropio {
  MotorPropio() {
    ::unsetenv("FIREBIRD_LOCK");
    try {
      db::OwnEngineFolder();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      std::exit(1);
    }
  }
};

const MotorPropio kMotorPropio;

}  // namespace
