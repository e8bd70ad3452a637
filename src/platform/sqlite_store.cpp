#include "platform/sqlite_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/folder_files.h"
#include "platform/sqlite_files.h"

namespace sqlite {

namespace {

bool EsDano(int rc) { return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB; }

[[noreturn]] void Lanzar(sqlite3* db, int rc, const std::string& donde) {
  const std::string texto = donde + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
  if (EsDano(rc)) throw Damaged(texto);
  throw Error(texto);
}

std::string DondeDe(sqlite3* db) {
  const char* nombre = sqlite3_db_filename(db, "main");
  return nombre && *nombre ? nombre : ":memory:";
}

// Moves all the journal of `db` holds into the file (a truncating checkpoint), waiting for
// readers and a checkpoint under way to let go of it. A checkpoint another connection has under
// way is answered SQLITE_BUSY at once, without the busy handler: it ends soon, so the move is asked
// again for a while. SQLITE_OK once all of it is in the file; else the last code (SQLITE_BUSY for
// a journal that could not be moved whole).
int MoverDiario(sqlite3* db) {
  sqlite3_busy_timeout(db, 10000);
  int registro = -1, pasadas = -1, rc = SQLITE_BUSY;
  for (int intento = 0; intento < 500; ++intento) {
    rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &registro, &pasadas);
    if (rc != SQLITE_BUSY && (rc != SQLITE_OK || registro == pasadas)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  sqlite3_busy_timeout(db, 0);
  return rc == SQLITE_OK && registro != pasadas ? SQLITE_BUSY : rc;
}

}  // namespace

Statement::Statement(sqlite3* db, const std::string& sql) : db_(db) {
  const int rc = sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                    &stmt_, nullptr);
  if (rc != SQLITE_OK) Lanzar(db, rc, DondeDe(db));
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::Reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  return *this;
}

Statement& Statement::Bind(int index, int64_t value) {
  const int rc = sqlite3_bind_int64(stmt_, index, value);
  if (rc != SQLITE_OK) Lanzar(db_, rc, DondeDe(db_));
  return *this;
}

Statement& Statement::Bind(int index, const std::string& value) {
  const int rc = sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) Lanzar(db_, rc, DondeDe(db_));
  return *this;
}

bool Statement::Step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  sqlite3_reset(stmt_);
  Lanzar(db_, rc, DondeDe(db_));
}

void Statement::Run() {
  while (Step()) {
  }
}

int64_t Statement::Integer(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Statement::Text(int column) const {
  const auto* texto = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return texto ? std::string(texto, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
}

namespace {

// Opens the database file `path` as the header says, made when `crear`, without any pragma, its
// journal and index opened at once when it has them; `guarda` is its folder's guard.
std::unique_ptr<sqlite3, int (*)(sqlite3*)> AbrirFichero(const std::string& path, bool crear,
                                                         std::shared_ptr<GuardedFolder>& guarda) {
  namespace fs = std::filesystem;
  const fs::path ruta(path);
  const std::string nombre = ruta.filename().string();
  guarda = GuardedFolder::Of(ruta.parent_path().string());
  // Said by name first, for a clear message; the opening checks each file again as it opens it.
  for (const char* junto : {"", "-wal", "-shm", "-journal"})
    if (const int razon = guarda->Refusal(nombre + junto)) throw Error(path + junto + ": " + files::ReasonOf(razon));
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(guarda->PathOf(nombre).c_str(), &db,
                           SQLITE_OPEN_READWRITE | (crear ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOFOLLOW |
                               SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
                           nullptr);
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> abierta(db, sqlite3_close_v2);
  // The journal and index, when the file has them, are opened now, right after their check, and
  // kept for the connection's life: never later by name, when something else may stand there.
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    std::string texto = path + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    if (const int razon = GuardedFolder::LastRefusal()) texto += " (" + files::ReasonOf(razon) + ")";
    if (EsDano(rc)) throw Damaged(texto);
    throw Error(texto);
  }
  sqlite3_extended_result_codes(db, 1);
  return abierta;
}

}  // namespace

// The writer's checkpoints, on a connection and a thread of their own (see the header).
class Database::Checkpointer {
 public:
  Checkpointer(const std::string& path, std::function<void(const std::string&)> alFallar)
      : path_(path), nombre_(std::filesystem::path(path).filename().string()), alFallar_(std::move(alFallar)),
        conexion_(AbrirFichero(path, false, guarda_)), hilo_([this] { Trabajar(); }) {}
  ~Checkpointer() {
    {
      std::lock_guard lock(mutex_);
      parar_ = true;
    }
    cv_.notify_one();
    hilo_.join();
  }
  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;

  // The writer's wal hook: called after each of its commits with the pages in the journal.
  static int TrasCommit(void* yo, sqlite3*, const char*, int paginas) {
    if (paginas >= kCheckpointPages) static_cast<Checkpointer*>(yo)->Pedir();
    return SQLITE_OK;
  }

 private:
  void Pedir() {
    {
      std::lock_guard lock(mutex_);
      pedido_ = true;
    }
    cv_.notify_one();
  }
  void Trabajar() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (!cv_.wait_for(lock, kJournalLook, [this] { return pedido_ || parar_; })) {
        lock.unlock();
        MirarDiario();
        lock.lock();
        continue;
      }
      if (parar_) return;
      pedido_ = false;
      lock.unlock();
      // Run as a statement, which opens the connection on the file's journal first when it has
      // not read the file yet (sqlite3_wal_checkpoint alone finds no journal then). A failure (a
      // disk error) leaves the journal as it is: the next commit past the bound asks again.
      char* error = nullptr;
      const int rc = sqlite3_exec(conexion_.get(), "PRAGMA wal_checkpoint(PASSIVE)", nullptr, nullptr, &error);
      const std::string razon = rc == SQLITE_OK ? std::string() : error ? error : sqlite3_errstr(rc);
      sqlite3_free(error);
      // Said once when they start failing and once when they work again, not at every commit.
      if ((rc != SQLITE_OK) != fallando_ && alFallar_) {
        try {
          alFallar_(rc != SQLITE_OK ? "No se puede pasar el diario " + path_ + "-wal al almacén " + path_ + ": " + razon +
                                          ". Las notas siguen en el diario, que crece hasta que se pueda."
                                    : "El diario " + path_ + "-wal vuelve a pasar al almacén " + path_ + ".");
        } catch (...) {
        }
      }
      fallando_ = rc != SQLITE_OK;
      lock.lock();
    }
  }

  // A journal that lost its name between commits holds what they committed only as long as this
  // process lives: it is moved into the file now, not at a next commit that may never come before
  // a kill, and said once. The writer's next commit still finds the journal lost, moves what it
  // wrote there and has the store opened anew (JournalMoved).
  void MirarDiario() {
    const std::string destino = guarda_->JournalLost(nombre_);
    if (destino.empty() || diarioAvisado_) return;
    diarioAvisado_ = true;
    const int rc = MoverDiario(conexion_.get());
    if (!alFallar_) return;
    try {
      alFallar_(rc == SQLITE_OK
                    ? "El diario " + path_ + "-wal " + destino +
                          " mientras el servicio lo usaba: lo que guardaba se ha pasado al almacén."
                    : "El diario " + path_ + "-wal " + destino + " mientras el servicio lo usaba y no se ha podido "
                          "pasar al almacén: " + sqlite3_errstr(rc) + ". Se intentará en la próxima nota.");
    } catch (...) {
    }
  }

  const std::string path_;
  const std::string nombre_;  // the file's name in its folder
  bool diarioAvisado_ = false;  // the journal's loss was told (the thread's own)
  const std::function<void(const std::string&)> alFallar_;
  bool fallando_ = false;  // the last checkpoint failed (the thread's own)
  std::shared_ptr<GuardedFolder> guarda_;  // outlives the connection
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> conexion_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool pedido_ = false, parar_ = false;
  std::thread hilo_;  // last: it starts once the rest is made
};

Database::Database(sqlite3* db, std::string path, std::shared_ptr<GuardedFolder> guarda)
    : guarda_(std::move(guarda)), db_(db), path_(std::move(path)) {}

std::unique_ptr<Database> Database::OpenReader(const std::string& path) {
  std::shared_ptr<GuardedFolder> guarda;
  auto abierta = AbrirFichero(path, false, guarda);
  return std::unique_ptr<Database>(new Database(abierta.release(), path, std::move(guarda)));
}

std::unique_ptr<Database> Database::Open(const std::string& path,
                                         std::function<void(const std::string&)> checkpointFailed) {
  std::shared_ptr<GuardedFolder> guarda;
  auto abierta = AbrirFichero(path, true, guarda);
  sqlite3* db = abierta.get();
  std::unique_ptr<Database> base(new Database(abierta.release(), path, std::move(guarda)));
  {
    Statement modo(db, "PRAGMA journal_mode=WAL");
    if (!modo.Step() || modo.Text(0) != "wal") throw Error(path + ": no se puede poner en modo WAL");
  }
  base->Exec("PRAGMA synchronous=FULL");
  {
    Statement prueba(db, "PRAGMA quick_check");
    if (!prueba.Step() || prueba.Text(0) != "ok") throw Damaged(path + ": " + prueba.Text(0));
  }
  // What a killed run left in the journal is in the file now, and the journal empty.
  base->Exec("PRAGMA wal_checkpoint(TRUNCATE)");
  // From now on the checkpointer moves the journal; the hook takes the place of the checkpoints a
  // commit would run itself.
  base->checkpointer_ = std::make_unique<Checkpointer>(path, std::move(checkpointFailed));
  sqlite3_wal_hook(db, &Checkpointer::TrasCommit, base->checkpointer_.get());
  return base;
}

std::unique_ptr<Database> Database::InMemory() {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_close_v2(db);
    throw Error(std::string(":memory: ") + sqlite3_errstr(rc));
  }
  return std::unique_ptr<Database>(new Database(db, ":memory:", nullptr));
}

Database::~Database() {
  statements_.clear();
  if (checkpointer_) sqlite3_wal_hook(db_, nullptr, nullptr);
  checkpointer_.reset();
  sqlite3_close_v2(db_);
}

void Database::Exec(const std::string& sql) {
  char* error = nullptr;
  const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    const std::string texto = path_ + ": " + (error ? error : sqlite3_errstr(rc));
    sqlite3_free(error);
    if (EsDano(rc)) throw Damaged(texto);
    throw Error(texto);
  }
}

Statement& Database::Prepared(const std::string& sql) {
  auto& statement = statements_[sql];
  if (!statement) {
    try {
      statement = std::make_unique<Statement>(db_, sql);
    } catch (...) {
      statements_.erase(sql);
      throw;
    }
  }
  return statement->Reset();
}

int64_t Database::Changes() const { return sqlite3_changes64(db_); }

void Database::EndStatements() noexcept {
  for (sqlite3_stmt* s = sqlite3_next_stmt(db_, nullptr); s != nullptr; s = sqlite3_next_stmt(db_, s))
    if (sqlite3_stmt_busy(s)) sqlite3_reset(s);
}

Database::Transaction::Transaction(Database& db) : db_(db) { db_.Exec("BEGIN IMMEDIATE"); }

Database::Transaction::~Transaction() {
  if (!open_) return;
  db_.EndStatements();
  try {
    db_.Exec("ROLLBACK");
  } catch (...) {
    // A failed commit may have rolled it back already.
  }
}

void Database::Transaction::Commit() {
  db_.EndStatements();
  db_.Exec("COMMIT");
  open_ = false;
  db_.KeepJournal();
}

void Database::KeepJournal() {
  if (!guarda_ || journalMoved_) return;
  std::string destino = guarda_->JournalLost(std::filesystem::path(path_).filename().string());
  if (destino.empty()) return;
  if (const int rc = MoverDiario(db_); rc != SQLITE_OK)
    Lanzar(db_, rc, path_ + "-wal " + destino + " y no se ha podido pasar al almacén");
  journalFate_ = std::move(destino);
  journalMoved_ = true;
}

void Database::MoveJournalIntoFile() {
  if (const int rc = MoverDiario(db_); rc != SQLITE_OK) Lanzar(db_, rc, path_ + "-wal no se ha podido pasar al almacén");
}

std::string KeepAside(const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path ruta(path);
  const std::string nombre = ruta.filename().string();
  const files::Folder carpeta(ruta.parent_path().string());
  if (!carpeta.opened()) throw Error(ruta.parent_path().string() + ": " + files::ReasonOf(errno));
  for (int n = 1; n < 10000; ++n) {
    const std::string aparte = nombre + ".dañado-" + std::to_string(n);
    struct stat st;
    if (carpeta.Stat(aparte, st) || carpeta.Stat(aparte + "-wal", st)) continue;
    if (!carpeta.Rename(nombre, aparte)) throw Error(path + ": " + files::ReasonOf(errno));
    if (carpeta.Stat(nombre + "-wal", st)) carpeta.Rename(nombre + "-wal", aparte + "-wal");
    return (ruta.parent_path() / aparte).string();
  }
  throw Error(path + ": no queda ningún nombre libre para apartarlo");
}

}  // namespace sqlite
