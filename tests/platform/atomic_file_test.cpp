// Replacing a file through a temporary one keeps who the file belongs to: the service's settings,
// rewritten by a console run as root or as another user, stay the service's.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "platform/atomic_file.h"
#include "platform/ini_file.h"

namespace fs = std::filesystem;

namespace {

struct Usuario {
  uid_t uid;
  gid_t gid;
};

std::optional<Usuario> BuscarUsuario(const char* nombre) {
  const passwd* p = ::getpwnam(nombre);
  if (!p) return std::nullopt;
  return Usuario{p->pw_uid, p->pw_gid};
}

std::string Texto(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

struct Estado {
  uid_t uid;
  gid_t gid;
  mode_t modo;
};

Estado EstadoDe(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return {st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777)};
}

// Runs `escribir` in a child process as `quien` (root stays root) and gives its exit status: 0
// written, 2 refused with the text that says the file was left as it was, 1 any other failure.
int ComoUsuario(const Usuario& quien, const std::function<void()>& escribir) {
  const pid_t hijo = ::fork();
  if (hijo == 0) {
    if (quien.uid != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(quien.gid) != 0 || ::setuid(quien.uid) != 0))
      ::_exit(3);
    int estado = 0;
    try {
      escribir();
    } catch (const std::exception& e) {
      const std::string texto = e.what();
      estado = texto.find("se ha dejado como estaba") != std::string::npos ? 2 : 1;
    }
    ::_exit(estado);
  }
  int estado = -1;
  EXPECT_EQ(::waitpid(hijo, &estado, 0), hijo);
  return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
}

// Root may give a file to anyone; another user can give it to no one but himself. Every writer
// of the service's files: the settings (the service and the console share them) and the files
// replaced whole (device registry, device configurations).
TEST(FileReplacement, TheNewFileKeepsOwnerGroupAndModeOrNothingIsWritten) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: the files belong to other users";
  const auto servicio = BuscarUsuario("daemon");
  const auto otro = BuscarUsuario("nobody");
  if (!servicio || !otro) GTEST_SKIP() << "needs the users daemon and nobody";
  const Usuario root{0, 0};

  struct Escritor {
    const char* nombre;
    std::function<void(const fs::path&)> escribir;
  } escritores[] = {
      {"ajustes", [](const fs::path& p) { IniFile(p).Update([](IniFile& ini) {
                                            ini.WriteString("DataSnap Server", "HttpIp", "10.0.0.9");
                                            return true;
                                          }); }},
      {"fichero entero",
       [](const fs::path& p) { files::WriteAtomically(p.string(), "[DataSnap Server]\nHttpIp=10.0.0.9\n", p.string() + ".tmp"); }},
  };
  struct Caso {
    const char* quien;
    Usuario usuario;
    gid_t grupo;  // of the file, whose user is the service's
    mode_t modo;
    bool escribe;
  } casos[] = {
      {"root on the service's file", root, servicio->gid, 0600, true},
      {"the service's own user", *servicio, servicio->gid, 0640, true},
      {"another user who may write the folder and the file", *otro, servicio->gid, 0666, false},
      {"the service's user on a file of a group he is not in", *servicio, 0, 0664, false},
  };
  for (const Escritor& w : escritores) {
    for (const Caso& c : casos) {
      const std::string nombre = std::string(w.nombre) + ", " + c.quien;
      const fs::path carpeta = fs::temp_directory_path() / ("replace_owner_" + std::to_string(::getpid()));
      fs::remove_all(carpeta);
      fs::create_directories(carpeta);
      // Anyone may create files there: only the file's owner is in the way.
      fs::permissions(carpeta, fs::perms::all);
      const fs::path fichero = carpeta / "KSRV.ini";
      std::ofstream(fichero) << "[DataSnap Server]\nHttpIp=auto\n";
      ASSERT_EQ(::chown(fichero.c_str(), servicio->uid, c.grupo), 0);
      ASSERT_EQ(::chmod(fichero.c_str(), c.modo), 0);
      const std::string antes = Texto(fichero);

      const int estado = ComoUsuario(c.usuario, [&] { w.escribir(fichero); });
      EXPECT_EQ(estado, c.escribe ? 0 : 2) << nombre;
      EXPECT_EQ(Texto(fichero).find("10.0.0.9") != std::string::npos, c.escribe) << nombre;
      if (!c.escribe) {
        EXPECT_EQ(Texto(fichero), antes) << nombre;
      }
      const Estado despues = EstadoDe(fichero);
      EXPECT_EQ(despues.uid, servicio->uid) << nombre;
      EXPECT_EQ(despues.gid, c.grupo) << nombre;
      EXPECT_EQ(despues.modo, c.modo) << nombre;
      // The settings' lock, made by whoever wrote first, can be taken by the service's user.
      if (fs::exists(fichero.string() + ".lock") && c.escribe) {
        EXPECT_EQ(EstadoDe(fichero.string() + ".lock").uid, servicio->uid) << nombre;
      }
      for (const auto& e : fs::directory_iterator(carpeta)) {
        const std::string f = e.path().filename().string();
        EXPECT_TRUE(f == "KSRV.ini" || f == "KSRV.ini.lock") << nombre << ": " << f << " left behind";
      }
      fs::remove_all(carpeta);
    }
  }
}

}  // namespace
