// The SQLite layer: a database file of the folder's own, opened never through a link or a second
// name, that keeps what a transaction committed.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/state.h>
#include <sqlite3.h>

#include "platform/sqlite_files.h"
#include "platform/sqlite_store.h"
#include "support/generado.h"
#include "support/test_database.h"

namespace {

using testing_support::TempFolder;
namespace fs = std::filesystem;

// What a committed transaction wrote is read after a reopen; one not committed is not.
TEST(SqliteStore, ACommittedTransactionOutlivesTheOpening) {
  TempFolder carpeta;
  const std::string path = (carpeta.path() / "notas.db").string();
  {
    auto db = sqlite::Database::Open(path);
    db->Exec("CREATE TABLE t (k TEXT PRIMARY KEY, v INTEGER)");
    {
      sqlite::Database::Transaction tr(*db);
      db->Prepared("INSERT INTO t VALUES (?1, ?2)").Bind(1, std::string("a")).Bind(2, int64_t{1}).Run();
      tr.Commit();
    }
    {
      sqlite::Database::Transaction tr(*db);
      db->Prepared("INSERT INTO t VALUES (?1, ?2)").Bind(1, std::string("b")).Bind(2, int64_t{2}).Run();
    }
  }
  EXPECT_FALSE(fs::exists(carpeta.path() / "notas.db-wal")) << "folded into the file at the close";
  auto db = sqlite::Database::Open(path);
  auto& s = db->Prepared("SELECT k, v FROM t ORDER BY k");
  ASSERT_TRUE(s.Step());
  EXPECT_EQ(s.Text(0), "a");
  EXPECT_EQ(s.Integer(1), 1);
  EXPECT_FALSE(s.Step());
  auto& modo = db->Prepared("PRAGMA journal_mode");
  ASSERT_TRUE(modo.Step());
  EXPECT_EQ(modo.Text(0), "wal");
}

// What stands at the database's name or its journal's and is not the folder's own regular file
// is refused (Error, never Damaged), and what a link names is left as it was; a file that is no
// database is Damaged, and KeepAside puts it under a name of its own.
TEST(SqliteStore, WhatIsNotTheFoldersOwnFileIsRefused) {
  struct Caso {
    const char* nombre;
    std::function<void(const fs::path&)> preparar;
  };
  const std::vector<Caso> casos = {
      {"enlace", [](const fs::path& c) { fs::create_symlink(c / "ajeno", c / "notas.db"); }},
      {"segundo nombre", [](const fs::path& c) { fs::create_hard_link(c / "ajeno", c / "notas.db"); }},
      {"carpeta", [](const fs::path& c) { fs::create_directory(c / "notas.db"); }},
      {"enlace al diario", [](const fs::path& c) { fs::create_symlink(c / "ajeno", c / "notas.db-wal"); }},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    TempFolder carpeta;
    std::ofstream(carpeta.path() / "ajeno") << "ajeno";
    caso.preparar(carpeta.path());
    try {
      sqlite::Database::Open((carpeta.path() / "notas.db").string());
      ADD_FAILURE() << "opened";
    } catch (const sqlite::Damaged& e) {
      ADD_FAILURE() << "taken as damaged: " << e.what();
    } catch (const sqlite::Error&) {
    }
    std::ifstream in(carpeta.path() / "ajeno");
    std::string texto;
    in >> texto;
    EXPECT_EQ(texto, "ajeno");
  }
  TempFolder carpeta;
  const auto path = carpeta.path() / "notas.db";
  std::ofstream(path) << std::string(4096, 'x');
  EXPECT_THROW(sqlite::Database::Open(path.string()), sqlite::Damaged);
  EXPECT_EQ(sqlite::KeepAside(path.string()), (carpeta.path() / "notas.db.dañado-1").string());
  std::ofstream(path) << "otro";
  EXPECT_EQ(sqlite::KeepAside(path.string()), (carpeta.path() / "notas.db.dañado-2").string()) << "never over one";
  EXPECT_EQ(fs::file_size(carpeta.path() / "notas.db.dañado-1"), 4096u);
}

// Where root runs the store, the folder belongs to the service's user, as a root service's data
// folder does; another user owns what is planted as "another owner's file".
constexpr uid_t kUsuarioCarpeta = 4242;
constexpr uid_t kOtroUsuario = 4343;

std::string LeerTexto(const fs::path& p) {
  std::ifstream in(p);
  std::string texto;
  std::getline(in, texto);
  return texto;
}

// The descriptors of this process open on the file `p`.
int DescriptoresDe(const fs::path& p) {
  int n = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc/self/fd", ec)) {
    std::error_code ec2;
    if (fs::read_symlink(e.path(), ec2) == p) ++n;
  }
  return n;
}

// Reads the store of `carpeta` on a connection of the test's own, past the check of the names
// that Database makes before an opening: only the opening's own check stands. SQLite's answer.
int LeerSinComprobarNombres(const fs::path& carpeta) {
  const auto guarda = sqlite::GuardedFolder::Of(carpeta.string());
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(guarda->PathOf("notas.db").c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW,
                           nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "SELECT count(*) FROM t", nullptr, nullptr, nullptr);
  sqlite3_close_v2(db);
  return rc;
}

// A store's folder as the service has it, and a file of someone else's outside it.
struct CarpetaAlmacen {
  TempFolder carpeta, fuera;
  fs::path ajeno = fuera.path() / "ajeno";
  CarpetaAlmacen() {
    std::ofstream(ajeno) << "ajeno";
    ::chmod(ajeno.c_str(), 0600);
    if (::geteuid() == 0) ::chown(carpeta.path().c_str(), kUsuarioCarpeta, kUsuarioCarpeta);
  }
  fs::path Nombre(const std::string& junto) const { return carpeta.path() / ("notas.db" + junto); }
  void Apuntar(sqlite::Database& db, int n) {
    sqlite::Database::Transaction tr(db);
    db.Prepared("INSERT INTO t VALUES (?1)").Bind(1, int64_t{n}).Run();
    tr.Commit();
  }
  // The file outside is as it was, and still its owner's.
  void AjenoIntacto() const {
    EXPECT_EQ(LeerTexto(ajeno), "ajeno");
    struct stat st {};
    ASSERT_EQ(::stat(ajeno.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::geteuid()) << "given away";
  }
};

// A folder the store may not write is told as such when the store cannot be made there, never as a
// file that does not exist (SQLite's read-only retry of the opening finds none).
TEST(SqliteStore, AFolderItMayNotWriteIsToldAsSuch) {
  CarpetaAlmacen c;
  ASSERT_EQ(::chmod(c.carpeta.path().c_str(), 0500), 0);
  try {
    sqlite::Database::Open(c.Nombre("").string());
    ADD_FAILURE() << "a store was made in a folder it may not write";
  } catch (const sqlite::Error& e) {
    const std::string texto = e.what();
    EXPECT_NE(texto.find("(no hay permiso)"), std::string::npos) << texto;
    EXPECT_EQ(texto.find("no existe"), std::string::npos) << texto;
  }
  ::chmod(c.carpeta.path().c_str(), 0700);
}

// Every file SQLite opens for a store (the database, its journal, its index, a rollback journal)
// is the folder's own: a link, a second name of a file outside, or another user's file at its name
// is refused, planted before the start (the opening refuses) or while the store runs (a connection
// opened then refuses, and those open keep their own files); what was planted, and what it names,
// is left as it was and stays its owner's. A root service makes the store's files as the folder's
// user, and each connection holds its journal and index from its opening on.
TEST(SqliteStore, EveryFileItOpensIsTheFoldersOwn) {
  {
    CarpetaAlmacen c;
    auto db = sqlite::Database::Open(c.Nombre("").string());
    db->Exec("CREATE TABLE t (n INTEGER)");
    c.Apuntar(*db, 1);
    auto lector = sqlite::Database::OpenReader(c.Nombre("").string());
    const uid_t dueno = ::geteuid() == 0 ? kUsuarioCarpeta : ::geteuid();
    for (const char* junto : {"", "-wal", "-shm"}) {
      SCOPED_TRACE(junto);
      struct stat st {};
      ASSERT_EQ(::lstat(c.Nombre(junto).c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, dueno);
      EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    // The writer, its checkpointer and the reader.
    EXPECT_EQ(DescriptoresDe(c.Nombre("-wal")), 3);
  }
  struct Plantado {
    const char* nombre;
    bool soloRoot;
    std::function<void(const fs::path& en, const fs::path& ajeno)> plantar;
  };
  const std::vector<Plantado> plantados = {
      {"un enlace", false, [](const fs::path& en, const fs::path& ajeno) { fs::create_symlink(ajeno, en); }},
      {"un segundo nombre", false,
       [](const fs::path& en, const fs::path& ajeno) { fs::create_hard_link(ajeno, en); }},
      {"un fichero de otro usuario", true,
       [](const fs::path& en, const fs::path&) {
         std::ofstream(en) << "";
         ::chown(en.c_str(), kOtroUsuario, kOtroUsuario);
         ::chmod(en.c_str(), 0666);
       }},
  };
  for (const char* junto : {"", "-wal", "-shm", "-journal"}) {
    for (const Plantado& p : plantados) {
      if (p.soloRoot && ::geteuid() != 0) continue;
      SCOPED_TRACE(std::string(p.nombre) + " en notas.db" + junto);
      {
        SCOPED_TRACE("antes de abrir");
        CarpetaAlmacen c;
        if (*junto) {
          // A store closed as a stopped service leaves it.
          auto db = sqlite::Database::Open(c.Nombre("").string());
          db->Exec("CREATE TABLE t (n INTEGER)");
          c.Apuntar(*db, 1);
        }
        std::error_code ec;
        fs::remove(c.Nombre(junto), ec);
        p.plantar(c.Nombre(junto), c.ajeno);
        // The opening's own check, without the names' check before it.
        if (std::string(junto) != "-journal") {
          EXPECT_NE(LeerSinComprobarNombres(c.carpeta.path()), SQLITE_OK);
        }
        try {
          sqlite::Database::Open(c.Nombre("").string());
          ADD_FAILURE() << "opened";
        } catch (const sqlite::Damaged& e) {
          ADD_FAILURE() << "taken as damaged: " << e.what();
        } catch (const sqlite::Error&) {
        }
        c.AjenoIntacto();
      }
      SCOPED_TRACE("mientras está abierto");
      CarpetaAlmacen c;
      {
        auto db = sqlite::Database::Open(c.Nombre("").string());
        db->Exec("CREATE TABLE t (n INTEGER)");
        c.Apuntar(*db, 1);
        auto lector = sqlite::Database::OpenReader(c.Nombre("").string());
        std::error_code ec;
        fs::remove(c.Nombre(junto), ec);
        p.plantar(c.Nombre(junto), c.ajeno);
        EXPECT_THROW(sqlite::Database::OpenReader(c.Nombre("").string()), sqlite::Error);
        // The connections open write and read their own files.
        for (int i = 2; i < 20; ++i) c.Apuntar(*db, i);
        auto& cuenta = lector->Prepared("SELECT count(*) FROM t");
        {
          const sqlite::Database::Reading lectura(*lector);
          ASSERT_TRUE(cuenta.Step());
          EXPECT_EQ(cuenta.Integer(0), 19);
        }
        EXPECT_EQ(db->JournalMoved(), std::string(junto) == "-wal");
        c.AjenoIntacto();
      }
      c.AjenoIntacto();
    }
  }
}

// The guard's doors as a state machine against a small model: things planted at the journal's,
// the index's and the rollback journal's names while the store is closed or runs (the journal's
// or index's own file removed first), taken away, the store opened, written, read and closed.
// The model predicts each answer: an opening is refused exactly while something is planted at one
// of the names; a write moves the journal into the file exactly when the journal was taken from
// under the running store, and the store is then opened anew (refused while something is planted
// at a name the close leaves: SQLite's last close removes what stands at the journal's and the
// index's names); every row acknowledged is read back; what was planted names is never touched.
enum class Planta { kNada, kEnlace, kSegundoNombre, kOtroUsuario };
constexpr std::array<const char*, 3> kJuntos = {"-wal", "-shm", "-journal"};

struct ModeloGuarda {
  std::array<Planta, 3> plantado{};
  bool abierto = false;
  bool diarioPerdido = false;
  int filas = 0;
  bool AlgoPlantado() const {
    for (const Planta p : plantado)
      if (p != Planta::kNada) return true;
    return false;
  }
  // SQLite's last close removes the journal's and the index's names.
  void Cerrar() {
    abierto = false;
    diarioPerdido = false;
    plantado[0] = plantado[1] = Planta::kNada;
  }
  void Abrir() { abierto = !AlgoPlantado(); }
};

struct SistemaGuarda {
  std::unique_ptr<CarpetaAlmacen> c = std::make_unique<CarpetaAlmacen>();
  std::unique_ptr<sqlite::Database> db, lector;
  bool hecho = false;  // the table is made
  void Cerrar() {
    lector.reset();
    db.reset();
  }
  // Opens the writer and the reader; false when refused (Error).
  bool Abrir() {
    try {
      db = sqlite::Database::Open(c->Nombre("").string());
      if (!hecho) db->Exec("CREATE TABLE t (n INTEGER)");
      hecho = true;
      lector = sqlite::Database::OpenReader(c->Nombre("").string());
      return true;
    } catch (const sqlite::Damaged& e) {
      RC_FAIL(std::string("taken as damaged: ") + e.what());
    } catch (const sqlite::Error&) {
      Cerrar();
      return false;
    }
  }
};

void ComprobarAjeno(const SistemaGuarda& s) {
  RC_ASSERT(LeerTexto(s.c->ajeno) == "ajeno");
  struct stat st {};
  RC_ASSERT(::stat(s.c->ajeno.c_str(), &st) == 0);
  RC_ASSERT(st.st_uid == ::geteuid());
}

struct Plantar : rc::state::Command<ModeloGuarda, SistemaGuarda> {
  int donde = *rc::gen::inRange(0, 3);
  Planta que = ::geteuid() == 0 ? *rc::gen::element(Planta::kEnlace, Planta::kSegundoNombre, Planta::kOtroUsuario)
                                : *rc::gen::element(Planta::kEnlace, Planta::kSegundoNombre);
  void checkPreconditions(const ModeloGuarda& m) const override {
    RC_PRE(m.plantado[static_cast<size_t>(donde)] == Planta::kNada);
  }
  void apply(ModeloGuarda& m) const override {
    m.plantado[static_cast<size_t>(donde)] = que;
    if (m.abierto && donde == 0) m.diarioPerdido = true;
  }
  void run(const ModeloGuarda&, SistemaGuarda& s) const override {
    const fs::path en = s.c->Nombre(kJuntos[static_cast<size_t>(donde)]);
    std::error_code ec;
    fs::remove(en, ec);
    if (que == Planta::kEnlace) fs::create_symlink(s.c->ajeno, en);
    if (que == Planta::kSegundoNombre) fs::create_hard_link(s.c->ajeno, en);
    if (que == Planta::kOtroUsuario) {
      std::ofstream(en) << "";
      ::chown(en.c_str(), kOtroUsuario, kOtroUsuario);
      ::chmod(en.c_str(), 0666);
    }
    ComprobarAjeno(s);
  }
  void show(std::ostream& os) const override {
    os << "Plantar(" << kJuntos[static_cast<size_t>(donde)] << ", " << static_cast<int>(que) << ")";
  }
};

struct Retirar : rc::state::Command<ModeloGuarda, SistemaGuarda> {
  int donde = *rc::gen::inRange(0, 3);
  void checkPreconditions(const ModeloGuarda& m) const override {
    RC_PRE(m.plantado[static_cast<size_t>(donde)] != Planta::kNada);
  }
  void apply(ModeloGuarda& m) const override { m.plantado[static_cast<size_t>(donde)] = Planta::kNada; }
  void run(const ModeloGuarda&, SistemaGuarda& s) const override {
    RC_ASSERT(fs::remove(s.c->Nombre(kJuntos[static_cast<size_t>(donde)])));
    ComprobarAjeno(s);
  }
  void show(std::ostream& os) const override { os << "Retirar(" << kJuntos[static_cast<size_t>(donde)] << ")"; }
};

struct AbrirAlmacen : rc::state::Command<ModeloGuarda, SistemaGuarda> {
  void checkPreconditions(const ModeloGuarda& m) const override { RC_PRE(!m.abierto); }
  void apply(ModeloGuarda& m) const override { m.Abrir(); }
  void run(const ModeloGuarda& m, SistemaGuarda& s) const override {
    ModeloGuarda despues = m;
    apply(despues);
    RC_ASSERT(s.Abrir() == despues.abierto);
    ComprobarAjeno(s);
  }
  void show(std::ostream& os) const override { os << "Abrir"; }
};

struct CerrarAlmacen : rc::state::Command<ModeloGuarda, SistemaGuarda> {
  void checkPreconditions(const ModeloGuarda& m) const override { RC_PRE(m.abierto); }
  void apply(ModeloGuarda& m) const override { m.Cerrar(); }
  void run(const ModeloGuarda&, SistemaGuarda& s) const override {
    s.Cerrar();
    ComprobarAjeno(s);
  }
  void show(std::ostream& os) const override { os << "Cerrar"; }
};

struct Escribir : rc::state::Command<ModeloGuarda, SistemaGuarda> {
  void checkPreconditions(const ModeloGuarda& m) const override { RC_PRE(m.abierto); }
  void apply(ModeloGuarda& m) const override {
    ++m.filas;
    if (m.diarioPerdido) {
      m.Cerrar();
      m.Abrir();
    }
  }
  void run(const ModeloGuarda& m, SistemaGuarda& s) const override {
    s.c->Apuntar(*s.db, m.filas + 1);
    RC_ASSERT(s.db->JournalMoved() == m.diarioPerdido);
    if (s.db->JournalMoved()) {
      s.Cerrar();
      ModeloGuarda despues = m;
      apply(despues);
      RC_ASSERT(s.Abrir() == despues.abierto);
    }
    ComprobarAjeno(s);
  }
  void show(std::ostream& os) const override { os << "Escribir"; }
};

struct Leer : rc::state::Command<ModeloGuarda, SistemaGuarda> {
  void checkPreconditions(const ModeloGuarda& m) const override { RC_PRE(m.abierto); }
  void apply(ModeloGuarda&) const override {}
  void run(const ModeloGuarda& m, SistemaGuarda& s) const override {
    const sqlite::Database::Reading lectura(*s.lector);
    auto& cuenta = s.lector->Prepared("SELECT count(*) FROM t");
    RC_ASSERT(cuenta.Step());
    RC_ASSERT(cuenta.Integer(0) == m.filas);
  }
  void show(std::ostream& os) const override { os << "Leer"; }
};

TEST(SqliteStore, TheGuardsDoorsAgreeWithAModel) {
  // A fixed seed and bounded runs in the suite; RC_PARAMS gives longer ones. The parameters are
  // this test's own: the other generated tests of the program keep theirs.
  testing_support::ComprobarGenerado([] {
    SistemaGuarda s;
    rc::state::check(ModeloGuarda{}, s,
                     rc::state::gen::execOneOfWithArgs<Plantar, Retirar, AbrirAlmacen, CerrarAlmacen, Escribir, Leer>());
    s.Cerrar();
  }, testing_support::ParametrosFijos(30, 30, 96));
}

}  // namespace
