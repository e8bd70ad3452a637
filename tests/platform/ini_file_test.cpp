// IniFile::Update against another writer of the same file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ini_file.h"

namespace fs = std::filesystem;

namespace {

class IniFileUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    carpeta_ = fs::temp_directory_path() /
               ("ini_update_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(carpeta_);
    fs::create_directories(carpeta_);
    path_ = carpeta_ / "KSRV.ini";
    std::ofstream(path_) << "; kept comment\n[Server]\nPort=1\n[Debug]\nLog=0\n";
  }
  void TearDown() override { fs::remove_all(carpeta_); }
  std::string Texto() const {
    std::ifstream f(path_);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }

  fs::path carpeta_;
  fs::path path_;
};

TEST_F(IniFileUpdate, KeysAnotherWriterSavedAfterTheLoadSurvive) {
  IniFile consola(path_);
  {
    IniFile otro(path_);  // the service, after the console loaded the file
    otro.WriteString("Server", "Started", "yes");
    otro.WriteString("Debug", "Log", "1");
    otro.Save();
  }
  consola.Update([](IniFile& ini) {
    EXPECT_EQ(ini.ReadString("Debug", "Log", ""), "1");  // the change sees the file as it is now
    ini.WriteString("Server", "Port", "2");
    return true;
  });
  IniFile leido(path_);
  EXPECT_EQ(leido.ReadString("Server", "Started", ""), "yes");
  EXPECT_EQ(leido.ReadString("Debug", "Log", ""), "1");
  EXPECT_EQ(leido.ReadString("Server", "Port", ""), "2");
  EXPECT_EQ(consola.ReadString("Server", "Started", ""), "yes");
  EXPECT_NE(Texto().find("; kept comment"), std::string::npos);
}

TEST_F(IniFileUpdate, AChangeThatSavesNothingOrFailsLeavesTheFileAndAFailedOneLeavesNoEdits) {
  IniFile consola(path_);
  const std::string antes = Texto();
  consola.Update([](IniFile& ini) {
    ini.WriteString("Server", "Port", "3");
    return false;
  });
  EXPECT_EQ(Texto(), antes);

  EXPECT_THROW(consola.Update([](IniFile& ini) -> bool {
    ini.WriteString("Server", "Port", "4");
    throw std::runtime_error("half way");
  }),
               std::runtime_error);
  EXPECT_EQ(Texto(), antes);
  EXPECT_EQ(consola.ReadString("Server", "Port", ""), "1");  // the half-made edit is gone from memory
}

// The service and the console each raise their own counter in the same file, many times, at
// the same time, from two processes: every raise of both is in the file at the end, and every
// read in between found a whole file.
TEST_F(IniFileUpdate, TwoProcessesUpdatingAtOnceLoseNoWrite) {
  constexpr int kVeces = 300;
  auto escritor = [this](const char* clave) {
    IniFile ini(path_);
    // Two writers in a tight loop may keep the lock from each other for long on a busy machine:
    // here each waits as long as it takes, since what is checked is that no write is lost.
    ini.SetLockWait(std::chrono::minutes(10), [](const std::string&) {});
    for (int i = 0; i < kVeces; ++i) {
      ini.Update([clave](IniFile& f) {
        if (f.ReadString("Server", "Port", "") != "1") throw std::runtime_error("a half-written file");
        f.WriteInteger("Contadores", clave, f.ReadInteger("Contadores", clave, 0) + 1);
        return true;
      });
    }
  };
  pid_t hijos[2];
  const char* claves[2] = {"Servicio", "Consola"};
  for (int h = 0; h < 2; ++h) {
    hijos[h] = ::fork();
    ASSERT_GE(hijos[h], 0);
    if (hijos[h] == 0) {
      int estado = 0;
      try {
        escritor(claves[h]);
      } catch (...) {
        estado = 1;
      }
      ::_exit(estado);
    }
  }
  for (pid_t hijo : hijos) {
    int estado = -1;
    ASSERT_EQ(::waitpid(hijo, &estado, 0), hijo);
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << "a writer failed";
  }
  IniFile leido(path_);
  EXPECT_EQ(leido.ReadInteger("Contadores", "Servicio", 0), kVeces);
  EXPECT_EQ(leido.ReadInteger("Contadores", "Consola", 0), kVeces);
  EXPECT_NE(Texto().find("; kept comment"), std::string::npos);
  // No temporary file is left behind.
  for (const auto& e : fs::directory_iterator(carpeta_)) {
    const std::string nombre = e.path().filename().string();
    EXPECT_TRUE(nombre == "KSRV.ini" || nombre == "KSRV.ini.lock") << nombre;
  }
}

}  // namespace

namespace {

std::string MensajeIni(const std::function<void()>& f) {
  try {
    f();
  } catch (const IniError& e) {
    return e.what();
  }
  return "<nada>";
}

}  // namespace

// A settings file that is no regular file (a device behind a link gives bytes without end) or
// that is huge is refused at once, saying why in the system's language; so is one that cannot be
// written.
TEST_F(IniFileUpdate, AnIniThatCannotBeReadOrWrittenSaysWhyAndNeverGrowsWithoutBound) {
  struct Caso {
    const char* que;
    std::function<void(const fs::path&)> plantar;
    const char* motivo;
  };
  const Caso casos[] = {
      {"a link to a device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       "es un enlace simbólico, que no se sigue"},
      {"a pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "no es un fichero normal"},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "es una carpeta"},
      {"a huge file", [](const fs::path& p) { std::ofstream(p) << std::string(IniFile::kMaxBytes + 1, ';'); },
       "ocupa más de"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    fs::remove_all(path_);
    c.plantar(path_);
    const std::string mensaje = MensajeIni([&] { IniFile ini(path_); });
    EXPECT_NE(mensaje.find("No se puede leer el fichero de configuración " + path_.string()), std::string::npos)
        << mensaje;
    EXPECT_NE(mensaje.find(c.motivo), std::string::npos) << mensaje;
  }
  fs::remove_all(path_);
  std::ofstream(path_) << "[Server]\nPort=1\n";
  fs::permissions(path_, fs::perms(0644), fs::perm_options::replace);
  IniFile ini(path_);
  ini.WriteInteger("Server", "Port", 2);
  // A folder that is not there: the reason, not only the name.
  IniFile otro(carpeta_ / "no_hay" / "KSRV.ini");
  otro.WriteInteger("Server", "Port", 3);
  const std::string mensaje = MensajeIni([&] { otro.Save(); });
  EXPECT_NE(mensaje.find("No se puede escribir el fichero " + (carpeta_ / "no_hay").string()), std::string::npos)
      << mensaje;
  EXPECT_NE(mensaje.find(": no existe"), std::string::npos) << mensaje;
  ini.Save();
  EXPECT_EQ(IniFile(path_).ReadInteger("Server", "Port", 0), 2);
}

namespace {

// Another program holding the settings' lock: a child process that takes an flock on its own
// open of "<ini>.lock" and keeps it until told to go.
class OtroConBloqueo {
 public:
  explicit OtroConBloqueo(const fs::path& ini) {
    int listo[2], irse[2];
    if (::pipe(listo) != 0 || ::pipe(irse) != 0) throw std::runtime_error("pipe");
    hijo_ = ::fork();
    if (hijo_ < 0) throw std::runtime_error("fork");
    if (hijo_ == 0) {
      ::close(listo[0]);
      ::close(irse[1]);  // the end that tells it to go is the parent's alone
      const int fd = ::open((ini.string() + ".lock").c_str(), O_RDONLY | O_CREAT, 0644);
      const char si = (fd >= 0 && ::flock(fd, LOCK_EX) == 0) ? '1' : '0';
      if (::write(listo[1], &si, 1) != 1) ::_exit(1);
      char c;
      while (::read(irse[0], &c, 1) < 0 && errno == EINTR) {
      }
      ::_exit(0);
    }
    ::close(listo[1]);
    ::close(irse[0]);
    irse_ = irse[1];
    char si = '0';
    while (::read(listo[0], &si, 1) < 0 && errno == EINTR) {
    }
    ::close(listo[0]);
    if (si != '1') throw std::runtime_error("the other program could not take the lock");
  }
  // The other program ends, and its lock goes with it.
  void Soltar() {
    if (hijo_ <= 0) return;
    ::close(irse_);
    int estado = 0;
    ::waitpid(hijo_, &estado, 0);
    hijo_ = -1;
  }
  ~OtroConBloqueo() { Soltar(); }

 private:
  pid_t hijo_ = -1;
  int irse_ = -1;
};

}  // namespace

// A lock that another program keeps is waited for a bounded while, and the wait is told; past
// it the write is refused with why and nothing is written, while reading goes on without the
// lock. A lock let go during the wait lets the write through.
TEST_F(IniFileUpdate, ALockAnotherProgramKeepsIsWaitedForABoundedWhileThenTheWriteIsRefused) {
  const std::string antes = Texto();
  std::mutex m;
  std::vector<std::string> dicho;
  IniFile ini(path_);
  ini.SetLockWait(std::chrono::milliseconds(200), [&](const std::string& t) {
    std::lock_guard l(m);
    dicho.push_back(t);
  });
  {
    OtroConBloqueo otro(path_);
    ini.WriteString("Server", "Port", "5");
    const std::string guardar = MensajeIni([&] { ini.Save(); });
    EXPECT_NE(guardar.find("No se puede escribir el fichero " + path_.string() + ": otro programa tiene su bloqueo"),
              std::string::npos)
        << guardar;
    const std::string cambiar = MensajeIni([&] {
      ini.Update([](IniFile& f) {
        f.WriteString("Server", "Port", "6");
        return true;
      });
    });
    EXPECT_NE(cambiar.find("otro programa tiene su bloqueo"), std::string::npos) << cambiar;
    EXPECT_EQ(Texto(), antes);
    EXPECT_EQ(IniFile(path_).ReadString("Server", "Port", ""), "1");  // reading takes no lock
    {
      std::lock_guard l(m);
      ASSERT_EQ(dicho.size(), 2u);
      EXPECT_NE(dicho[0].find("lo tiene otro programa: se espera hasta"), std::string::npos) << dicho[0];
      dicho.clear();
    }

    // A long wait, and the other program lets the lock go while it lasts.
    ini.SetLockWait(std::chrono::minutes(10), [&](const std::string& t) {
      std::lock_guard l(m);
      dicho.push_back(t);
    });
    std::atomic<bool> hecho{false};
    std::thread escritor([&] {
      ini.Update([](IniFile& f) {
        f.WriteString("Server", "Port", "7");
        return true;
      });
      hecho = true;
    });
    bool espera = false;
    for (int i = 0; i < 60000 && !espera; ++i) {
      {
        std::lock_guard l(m);
        espera = !dicho.empty();
      }
      if (!espera) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(espera) << "the wait was never told";
    EXPECT_FALSE(hecho.load());
    otro.Soltar();
    escritor.join();
  }
  EXPECT_EQ(IniFile(path_).ReadString("Server", "Port", ""), "7");
  std::lock_guard l(m);
  ASSERT_EQ(dicho.size(), 2u);
  EXPECT_NE(dicho[1].find("obtenido tras la espera"), std::string::npos) << dicho[1];
}
