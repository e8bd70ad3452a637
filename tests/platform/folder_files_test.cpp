// A folder that the service's user owns may hold links that user planted: opening, making,
// reading and narrowing there never reaches the file a link names, and what root makes there
// belongs to the folder's user.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/atomic_file.h"
#include "platform/folder_files.h"
#include "platform/ini_file.h"
#include "platform/report/report_output.h"
#include "support/test_database.h"

namespace fs = std::filesystem;

namespace {

std::string ContenidoEnlazado(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

mode_t ModoEnlazado(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 07777;
}

// A folder of the service and a file outside it that a link in the folder may name.
class CarpetaConEnlaces : public ::testing::Test {
 public:
  void SetUp() override {
    fs::create_directories(carpeta());
    fs::create_directories(fuera());
    std::ofstream(ajeno()) << "de otro";
    fs::permissions(ajeno(), fs::perms(0644), fs::perm_options::replace);
  }
  fs::path carpeta() const { return tmp.path() / "Datos"; }
  fs::path fuera() const { return tmp.path() / "fuera"; }
  fs::path ajeno() const { return fuera() / "ajeno.txt"; }
  // The file outside is as it was: content and mode.
  void AjenoIntacto() const {
    EXPECT_EQ(ContenidoEnlazado(ajeno()), "de otro");
    EXPECT_EQ(ModoEnlazado(ajeno()), 0644u);
  }
  testing_support::TempFolder tmp;
};

TEST_F(CarpetaConEnlaces, AnOpenNeverGoesThroughALinkAtTheFileOrItsFolder) {
  struct Caso {
    const char* que;
    std::function<void(const CarpetaConEnlaces&)> plantar;
    const char* abrir;  // below the folder
    int flags;
  };
  const fs::path noExiste = fuera() / "creado.txt";
  const Caso casos[] = {
      {"a link to a file, appended to",
       [](const CarpetaConEnlaces& t) { fs::create_symlink(t.ajeno(), t.carpeta() / "KSRV.log"); }, "KSRV.log",
       O_WRONLY | O_APPEND | O_CREAT},
      {"a link to a file, emptied",
       [](const CarpetaConEnlaces& t) { fs::create_symlink(t.ajeno(), t.carpeta() / "sessions.dat"); },
       "sessions.dat", O_WRONLY | O_TRUNC | O_CREAT},
      {"a link to a file, read", [](const CarpetaConEnlaces& t) { fs::create_symlink(t.ajeno(), t.carpeta() / "x"); },
       "x", O_RDONLY},
      {"a dangling link, made through",
       [&](const CarpetaConEnlaces& t) { fs::create_symlink(noExiste, t.carpeta() / "sessions.dat"); }, "sessions.dat",
       O_WRONLY | O_CREAT},
      {"a folder that is a link",
       [](const CarpetaConEnlaces& t) { fs::create_directory_symlink(t.fuera(), t.carpeta() / "Log"); },
       "Log/ajeno.txt", O_WRONLY | O_APPEND | O_CREAT},
      {"a folder that is a link, new file",
       [](const CarpetaConEnlaces& t) { fs::create_directory_symlink(t.fuera(), t.carpeta() / "Log"); },
       "Log/creado.txt", O_WRONLY | O_CREAT},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    fs::remove_all(carpeta());
    fs::create_directories(carpeta());
    c.plantar(*this);
    errno = 0;
    const int fd = files::OpenInFolder((carpeta() / c.abrir).string(), c.flags);
    EXPECT_LT(fd, 0);
    if (fd >= 0) ::close(fd);
    EXPECT_NE(errno, 0);
    AjenoIntacto();
    EXPECT_FALSE(fs::exists(noExiste));
    EXPECT_FALSE(fs::exists(fuera() / "creado.txt"));
  }
}

TEST_F(CarpetaConEnlaces, OnlyRegularFilesAreOpenedAndAPipeNeverHoldsTheCaller) {
  ASSERT_EQ(::mkfifo((carpeta() / "tubo").c_str(), 0600), 0);
  const int fd = files::OpenInFolder((carpeta() / "tubo").string(), O_RDONLY);
  EXPECT_LT(fd, 0);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_THROW(files::ReadInFolder((carpeta() / "tubo").string(), 100), std::runtime_error);
  std::ofstream(carpeta() / "grande") << std::string(1000, 'x');
  EXPECT_THROW(files::ReadInFolder((carpeta() / "grande").string(), 999), std::runtime_error);
  EXPECT_EQ(files::ReadInFolder((carpeta() / "grande").string(), 1000)->size(), 1000u);
  EXPECT_FALSE(files::ReadInFolder((carpeta() / "no_esta").string(), 1000).has_value());
}

TEST_F(CarpetaConEnlaces, MakingAndNarrowingLeaveALinkAsItIs) {
  fs::create_directory_symlink(fuera(), carpeta() / "Log");
  EXPECT_FALSE(files::MakeFolder((carpeta() / "Log").string()));
  EXPECT_TRUE(fs::is_symlink(carpeta() / "Log"));
  fs::create_symlink(fuera() / "nueva", carpeta() / "OrdConfig");
  EXPECT_FALSE(files::MakeFolder((carpeta() / "OrdConfig").string()));
  EXPECT_FALSE(fs::exists(fuera() / "nueva"));

  fs::permissions(fuera(), fs::perms(0755), fs::perm_options::replace);
  EXPECT_FALSE(files::NarrowMode((carpeta() / "Log").string(), 0700));
  EXPECT_EQ(ModoEnlazado(fuera()), 0755u);
  fs::create_symlink(ajeno(), carpeta() / "KSRV.ini");
  EXPECT_FALSE(files::NarrowMode((carpeta() / "KSRV.ini").string(), 0600));
  AjenoIntacto();

  ASSERT_TRUE(files::MakeFolder((carpeta() / "Propia").string()));
  EXPECT_TRUE(files::MakeFolder((carpeta() / "Propia").string()));  // already there
  EXPECT_TRUE(files::NarrowMode((carpeta() / "Propia").string(), 0700));
  EXPECT_EQ(ModoEnlazado(carpeta() / "Propia"), 0700u);
}

// A link higher up the path is followed only where nobody but root or this process's user could
// have put it: a folder of our own holding a link to the data is fine, a folder of another user
// holding one is not (run as root, as CI runs, for the second).
TEST_F(CarpetaConEnlaces, ALinkHigherUpIsFollowedOnlyFromAFolderNoOneElseControls) {
  fs::create_directories(fuera() / "Log");
  fs::create_directory_symlink(fuera(), carpeta() / "Cartova");
  const std::string log = (carpeta() / "Cartova" / "Log" / "KSRV.log").string();
  const int propio = files::OpenInFolder(log, O_WRONLY | O_APPEND | O_CREAT);
  EXPECT_GE(propio, 0) << "a link in a folder of this process's own user";
  if (propio >= 0) ::close(propio);
  EXPECT_TRUE(fs::exists(fuera() / "Log" / "KSRV.log"));
  fs::remove(fuera() / "Log" / "KSRV.log");

  if (::geteuid() != 0) return;
  ASSERT_EQ(::chown(carpeta().c_str(), 65534, 65534), 0);
  errno = 0;
  const int ajenoFd = files::OpenInFolder(log, O_WRONLY | O_APPEND | O_CREAT);
  EXPECT_LT(ajenoFd, 0) << "a link in a folder of another user";
  if (ajenoFd >= 0) ::close(ajenoFd);
  EXPECT_EQ(errno, ELOOP);
  EXPECT_FALSE(fs::exists(fuera() / "Log" / "KSRV.log"));
  EXPECT_FALSE(files::NarrowMode((carpeta() / "Cartova" / "Log").string(), 0700));
  ASSERT_EQ(::chown(carpeta().c_str(), 0, 0), 0);
  fs::permissions(carpeta(), fs::perms(0777), fs::perm_options::replace);
  EXPECT_LT(files::OpenInFolder(log, O_WRONLY | O_APPEND | O_CREAT), 0) << "a folder anyone may write to";
}

// A temporary name another user planted (a link, or a second name of a file elsewhere) is
// removed and made anew, never written through.
TEST_F(CarpetaConEnlaces, AReplacedFilesTemporaryIsAlwaysMadeAnew) {
  const fs::path fichero = carpeta() / "sessions.dat";
  std::ofstream(fichero) << "[]";
  fs::create_hard_link(ajeno(), fichero.string() + ".tmp");
  files::WriteAtomically(fichero.string(), "[1]", fichero.string() + ".tmp");
  EXPECT_EQ(ContenidoEnlazado(fichero), "[1]");
  AjenoIntacto();

  fs::create_symlink(ajeno(), fichero.string() + ".tmp");
  files::WriteAtomically(fichero.string(), "[2]", fichero.string() + ".tmp");
  EXPECT_EQ(ContenidoEnlazado(fichero), "[2]");
  AjenoIntacto();
}

// Run as root (as CI runs): what root makes in a folder of another user is that user's.
TEST_F(CarpetaConEnlaces, WhatRootMakesInAUsersFolderIsThatUsers) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give files away";
  const uid_t usuario = 65534;
  const gid_t grupo = 65534;
  ASSERT_EQ(::chown(carpeta().c_str(), usuario, grupo), 0);
  auto duenoDe = [](const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return std::make_pair(st.st_uid, st.st_gid);
  };
  ASSERT_TRUE(files::MakeFolder((carpeta() / "OrdConfig").string()));
  EXPECT_EQ(duenoDe(carpeta() / "OrdConfig"), std::make_pair(usuario, grupo));
  const int fd = files::OpenInFolder((carpeta() / "OrdConfig" / "sessions.dat").string(), O_WRONLY | O_CREAT);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(duenoDe(carpeta() / "OrdConfig" / "sessions.dat"), std::make_pair(usuario, grupo));
  files::WriteAtomically((carpeta() / "paradas.dat").string(), "1\n");
  EXPECT_EQ(duenoDe(carpeta() / "paradas.dat"), std::make_pair(usuario, grupo));
}

// Every door of the data folder, each with a link or a second name planted where it works: the
// file outside is never changed, emptied, narrowed, read out, removed or made through it. Run as
// root, as CI runs: root may write the file outside, so only the door keeps it.
TEST_F(CarpetaConEnlaces, NoDoorReachesAFileOutsideThroughALinkOrASecondName) {
  enum Plantado { kEnlace, kSegundoNombre, kCarpetaEnlazada };
  struct Caso {
    const char* que;
    Plantado plantado;
    const char* nombre;  // below the folder: the name planted
    std::function<bool(const fs::path&)> puerta;  // true when the door went through
  };
  auto abre = [](int flags) {
    return [flags](const fs::path& p) {
      const int fd = files::OpenInFolder(p.string(), flags);
      if (fd < 0) return false;
      ::close(fd);
      return true;
    };
  };
  auto lanza = [](const std::function<void()>& hacer) {
    try {
      hacer();
      return true;
    } catch (const std::exception&) {
      return false;
    }
  };
  const Caso casos[] = {
      {"the log appended to", kSegundoNombre, "KSRV.log", abre(O_WRONLY | O_APPEND | O_CREAT)},
      {"the device list emptied", kSegundoNombre, "sessions.dat", abre(O_WRONLY | O_TRUNC | O_CREAT)},
      {"a file opened for reading and writing", kSegundoNombre, "nucom.dat", abre(O_RDWR)},
      {"a file narrowed", kSegundoNombre, "KSRV.ini", [](const fs::path& p) { return files::NarrowMode(p.string(), 0600); }},
      {"a configuration sent", kSegundoNombre, "disp.conf",
       [&](const fs::path& p) { return lanza([&] { files::ReadSoleInFolder(p.string(), 1000); }); }},
      {"a configuration sent", kEnlace, "disp.conf",
       [&](const fs::path& p) { return lanza([&] { files::ReadSoleInFolder(p.string(), 1000); }); }},
      {"the log copied at rotation", kSegundoNombre, "KSRV.log",
       [](const fs::path& p) {
         const int fd = files::OpenSoleInFolder(p.string(), O_RDONLY);
         if (fd < 0) return false;
         ::close(fd);
         return true;
       }},
      {"a temporary file left at a fixed name, in a folder that is a link", kCarpetaEnlazada, "OrdConfig/ajeno.txt",
       [&](const fs::path& p) {
         return lanza([&] { files::WriteAtomically((p.parent_path() / "sessions.dat").string(), "[]", p.string()); });
       }},
      {"a file written whole, in a folder that is a link", kCarpetaEnlazada, "OrdConfig/ajeno.txt",
       [&](const fs::path& p) { return lanza([&] { files::WriteAtomically(p.string(), "[]"); }); }},
      {"a file removed, in a folder that is a link", kCarpetaEnlazada, "Log/ajeno.txt",
       [](const fs::path& p) { return files::Folder(p.parent_path().string()).Remove(p.filename().string()); }},
      {"a folder listed, in a folder that is a link", kCarpetaEnlazada, "Log/ajeno.txt",
       [](const fs::path& p) { return !files::Folder(p.parent_path().string()).Entries().empty(); }},
      {"a folder made, in a folder that is a link", kCarpetaEnlazada, "Log/ajeno.txt",
       [](const fs::path& p) { return files::MakeFolders((p.parent_path() / "nueva").string()); }},
      {"a print job spooled, in a folder that is a link", kCarpetaEnlazada, "Spool/ajeno.txt",
       [&](const fs::path& p) {
         return lanza([&] { report::detail::WriteSpoolFile(p.parent_path().string(), "cocina", "comanda"); });
       }},
      {"the settings written, their lock a link", kEnlace, "KSRV.ini.lock",
       [&](const fs::path& p) {
         return lanza([&] {
           IniFile ini(p.parent_path() / "KSRV.ini");
           ini.WriteString("DataSnap Server", "HttpPort", "8080");
           ini.Save();
         });
       }},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    fs::remove_all(carpeta());
    fs::remove_all(fuera());
    fs::create_directories(carpeta());
    fs::create_directories(fuera());
    std::ofstream(ajeno()) << "de otro";
    fs::permissions(ajeno(), fs::perms(0644), fs::perm_options::replace);
    const fs::path plantado = carpeta() / c.nombre;
    switch (c.plantado) {
      case kEnlace: fs::create_symlink(ajeno(), plantado); break;
      case kSegundoNombre: fs::create_hard_link(ajeno(), plantado); break;
      case kCarpetaEnlazada: fs::create_directory_symlink(fuera(), plantado.parent_path()); break;
    }
    EXPECT_FALSE(c.puerta(plantado));
    AjenoIntacto();
    EXPECT_EQ(std::distance(fs::directory_iterator(fuera()), fs::directory_iterator()), 1) << "made outside";
  }
}

// A link root trusts (in a folder of root's) may lead into folders of another user: each folder
// on the way there is judged on its own, so that user cannot swap the way on for a link.
TEST_F(CarpetaConEnlaces, ATrustedLinksWayIsJudgedFolderByFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "a folder of another user needs root to make";
  const fs::path raiz = tmp.path() / "raiz";
  const fs::path usuario = tmp.path() / "usuario";
  fs::create_directories(raiz);
  fs::create_directories(usuario / "datos" / "Log");
  fs::permissions(raiz, fs::perms(0755), fs::perm_options::replace);
  fs::permissions(tmp.path(), fs::perms(0755), fs::perm_options::replace);
  ASSERT_EQ(::chown(usuario.c_str(), 65534, 65534), 0);
  fs::create_directory_symlink(usuario / "datos", raiz / "datos");
  const std::string log = (raiz / "datos" / "Log" / "KSRV.log").string();

  int fd = files::OpenInFolder(log, O_WRONLY | O_APPEND | O_CREAT);
  EXPECT_GE(fd, 0) << "the way is all folders";
  if (fd >= 0) ::close(fd);
  EXPECT_TRUE(fs::exists(usuario / "datos" / "Log" / "KSRV.log"));

  // The user moves the data folder away and leaves a link to another folder in its place.
  fs::rename(usuario / "datos", usuario / "antes");
  fs::create_directories(fuera() / "Log");
  fs::create_directory_symlink(fuera(), usuario / "datos");
  errno = 0;
  fd = files::OpenInFolder(log, O_WRONLY | O_APPEND | O_CREAT);
  EXPECT_LT(fd, 0);
  if (fd >= 0) ::close(fd);
  EXPECT_EQ(errno, ELOOP);
  EXPECT_FALSE(fs::exists(fuera() / "Log" / "KSRV.log"));
  EXPECT_FALSE(files::Folder((raiz / "datos" / "Log").string()).opened());
}

// Folders made one at a time by root are each the user's of the folder they are made in.
TEST_F(CarpetaConEnlaces, FoldersMadeOnTheWayByRootAreTheirFoldersUsers) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give files away";
  ASSERT_EQ(::chown(carpeta().c_str(), 65534, 65534), 0);
  ASSERT_TRUE(files::MakeFolders((carpeta() / "Pelkor" / "Cartova" / "Log").string(), 0755));
  for (const fs::path& p : {carpeta() / "Pelkor", carpeta() / "Pelkor" / "Cartova", carpeta() / "Pelkor" / "Cartova" / "Log"}) {
    struct stat st {};
    ASSERT_EQ(::lstat(p.c_str(), &st), 0) << p;
    EXPECT_EQ(st.st_uid, 65534u) << p;
    EXPECT_EQ(st.st_gid, 65534u) << p;
  }
  EXPECT_TRUE(files::MakeFolders((carpeta() / "Pelkor" / "Cartova").string())) << "already there";
}

}  // namespace
