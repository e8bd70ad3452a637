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

// Closes a descriptor when it goes.
struct DescriptorSqlite {
  int fd;
  ~DescriptorSqlite() {
    if (fd >= 0) ::close(fd);
  }
};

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

// Opens the database file `path` as the header says, made when `crear`, without any pragma.
std::unique_ptr<sqlite3, int (*)(sqlite3*)> AbrirFichero(const std::string& path, bool crear) {
  namespace fs = std::filesystem;
  const fs::path ruta(path);
  const std::string nombre = ruta.filename().string();
  const files::Folder carpeta(ruta.parent_path().string());
  if (!carpeta.opened()) throw Error(ruta.parent_path().string() + ": " + files::ReasonOf(errno));
  // The journal and index beside it are this folder's files alone, as the database is.
  for (const char* junto : {"-wal", "-shm", "-journal"}) {
    struct stat st;
    if (carpeta.Stat(nombre + junto, st) && (!S_ISREG(st.st_mode) || st.st_nlink > 1))
      throw Error(path + junto + ": " +
                  files::ReasonOf(S_ISLNK(st.st_mode) ? ELOOP : S_ISREG(st.st_mode) ? EMLINK : EINVAL));
  }
  // Made or opened as every file of the folder is; SQLite opens the very file checked here.
  const DescriptorSqlite propio{files::OpenInFolder(path, O_RDWR | (crear ? O_CREAT : 0), 0600)};
  if (propio.fd < 0) throw Error(path + ": " + files::ReasonOf(errno));
  struct stat visto;
  if (::fstat(propio.fd, &visto) != 0) throw Error(path + ": " + files::ReasonOf(errno));
  // SQLite refuses a link anywhere on the path it is given: it gets the folder as it really is.
  std::error_code ec;
  const fs::path real = fs::canonical(ruta.parent_path(), ec) / nombre;
  if (ec) throw Error(path + ": " + ec.message());
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(real.c_str(), &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX |
                                     SQLITE_OPEN_EXRESCODE,
                                 nullptr);
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> abierta(db, sqlite3_close_v2);
  if (rc != SQLITE_OK) {
    const std::string texto = path + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    if (EsDano(rc)) throw Damaged(texto);
    throw Error(texto);
  }
  struct stat ahora;
  if (!carpeta.Stat(nombre, ahora) || ahora.st_ino != visto.st_ino || ahora.st_dev != visto.st_dev)
    throw Error(path + ": " + files::ReasonOf(ELOOP));
  sqlite3_extended_result_codes(db, 1);
  return abierta;
}

}  // namespace

// The writer's checkpoints, on a connection and a thread of their own (see the header).
class Database::Checkpointer {
 public:
  Checkpointer(const std::string& path, std::function<void(const std::string&)> alFallar)
      : path_(path), alFallar_(std::move(alFallar)), conexion_(AbrirFichero(path, false)),
        hilo_([this] { Trabajar(); }) {}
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
      cv_.wait(lock, [this] { return pedido_ || parar_; });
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

  const std::string path_;
  const std::function<void(const std::string&)> alFallar_;
  bool fallando_ = false;  // the last checkpoint failed (the thread's own)
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> conexion_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool pedido_ = false, parar_ = false;
  std::thread hilo_;  // last: it starts once the rest is made
};

Database::Database(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}

std::unique_ptr<Database> Database::OpenReader(const std::string& path) {
  auto abierta = AbrirFichero(path, false);
  return std::unique_ptr<Database>(new Database(abierta.release(), path));
}

std::unique_ptr<Database> Database::Open(const std::string& path,
                                         std::function<void(const std::string&)> checkpointFailed) {
  auto abierta = AbrirFichero(path, true);
  sqlite3* db = abierta.get();
  std::unique_ptr<Database> base(new Database(abierta.release(), path));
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
  return std::unique_ptr<Database>(new Database(db, ":memory:"));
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
