// The device registry and the logins list beside it: bounded whatever a device sends, read again
// when another program changes the file, and written without holding up the logins.
#include "service/device_registry.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "support/leer_fichero.h"
#include "support/test_database.h"

namespace fs = std::filesystem;
using testing_support::LeerFichero;

namespace {

rapidjson::Document Json(const std::string& text) {
  rapidjson::Document d;
  d.Parse(text.c_str(), text.size());
  return d;
}

// Holds every opening of a file of `folder` whose name ends with `suffix` until Rechazar(),
// which refuses it (the open fails); every other opening goes on at once. Needs root.
class AperturaRetenida {
 public:
  AperturaRetenida(const fs::path& folder, std::string suffix) : suffix_(std::move(suffix)) {
    fd_ = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_NONBLOCK, O_RDONLY | O_LARGEFILE);
    activa_ = fd_ >= 0 && ::fanotify_mark(fd_, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD,
                                          folder.c_str()) == 0;
    if (activa_) hilo_ = std::thread([this] { Atender(); });
  }
  ~AperturaRetenida() {
    Rechazar();
    parar_ = true;
    if (hilo_.joinable()) hilo_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  bool Activa() const { return activa_; }
  bool EsperarRetenida(std::chrono::seconds plazo) {
    const auto hasta = std::chrono::steady_clock::now() + plazo;
    while (retenidas_ == 0 && std::chrono::steady_clock::now() < hasta)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return retenidas_ > 0;
  }
  void Rechazar() { rechazar_ = true; }

 private:
  void Responder(int fd, uint32_t respuesta) {
    fanotify_response r{fd, respuesta};
    (void)!::write(fd_, &r, sizeof r);
    ::close(fd);
  }
  void Atender() {
    std::vector<int> retenidas;
    alignas(fanotify_event_metadata) char buffer[4096];
    while (!parar_ || !retenidas.empty()) {
      if (rechazar_) {
        for (int fd : retenidas) Responder(fd, FAN_DENY);
        retenidas.clear();
      }
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 5) <= 0) continue;
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) continue;
      auto* e = reinterpret_cast<fanotify_event_metadata*>(buffer);
      for (ssize_t left = n; FAN_EVENT_OK(e, left); e = FAN_EVENT_NEXT(e, left)) {
        if (e->fd < 0) continue;
        char ruta[4096] = {};
        (void)!::readlink(("/proc/self/fd/" + std::to_string(e->fd)).c_str(), ruta, sizeof ruta - 1);
        const std::string nombre(ruta);
        if (!rechazar_ && nombre.size() >= suffix_.size() &&
            nombre.compare(nombre.size() - suffix_.size(), suffix_.size(), suffix_) == 0) {
          retenidas.push_back(e->fd);
          ++retenidas_;
        } else {
          Responder(e->fd, FAN_ALLOW);
        }
      }
    }
  }
  std::string suffix_;
  int fd_ = -1;
  bool activa_ = false;
  std::atomic<bool> parar_{false}, rechazar_{false};
  std::atomic<int> retenidas_{0};
  std::thread hilo_;
};

class DeviceRegistry : public ::testing::Test {
 protected:
  testing_support::TempFolder temp;
  std::string file = (temp.path() / "OrdConfig" / "sessions.dat").string();
  std::string logins = (temp.path() / "OrdConfig" / "logins.dat").string();
  void SetUp() override { fs::create_directories(temp.path() / "OrdConfig"); }
};

TEST_F(DeviceRegistry, MembersAndEntriesAreBoundedWhateverADeviceSends) {
  const std::string huge(1'000'000, 'a');
  device_registry::SaveDevice(file, Json(R"({"id":"tab1","alias":")" + huge + R"(","marca":"ñ)" +
                                         std::string(200, 'b') + "\"}"),
                              false, "");
  rapidjson::Document d = Json(LeerFichero(file));
  ASSERT_EQ(d.Size(), 1u);
  EXPECT_EQ(d[0]["alias"].GetStringLength(), device_registry::kMaxMemberBytes);
  EXPECT_LE(d[0]["marca"].GetStringLength(), device_registry::kMaxMemberBytes);

  // A flood of new ids keeps the list at its cap; the devices seen longest ago make way.
  const size_t extra = 30;
  for (size_t i = 0; i < device_registry::kMaxEntries + extra; ++i)
    device_registry::SaveDevice(file, Json(R"({"id":"d)" + std::to_string(i) + "\"}"), false, "");
  d = Json(LeerFichero(file));
  ASSERT_EQ(d.Size(), device_registry::kMaxEntries);
  EXPECT_STREQ(d[0]["id"].GetString(), ("d" + std::to_string(extra)).c_str());
  EXPECT_LT(fs::file_size(file), 200'000u);

  // Logins too: a value longer than any kept one is never a known login.
  device_registry::RecordLogin(file, "tab1", "10.0.0.5", huge);
  EXPECT_FALSE(device_registry::KnownLogin(file, "tab1", "10.0.0.5", huge));
  EXPECT_LT(fs::file_size(logins), 1000u);
}

TEST_F(DeviceRegistry, AStaleTemporaryFileGoesAtStartAndFilesAreTheServicesAlone) {
  std::ofstream(file + ".tmp") << "[{\"id\":\"a medias";
  std::ofstream(logins + ".tmp") << "[";
  device_registry::Open(file);
  EXPECT_FALSE(fs::exists(file + ".tmp"));
  EXPECT_FALSE(fs::exists(logins + ".tmp"));
  device_registry::SaveDevice(file, Json(R"({"id":"tab1"})"), false, "");
  device_registry::RecordLogin(file, "tab1", "10.0.0.5", "ana");
  for (const std::string& f : {file, logins}) {
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << f;
  }
}

TEST_F(DeviceRegistry, ALoginIsNotHeldUpByARegistryWrite) {
  device_registry::Open(file);
  device_registry::RecordLogin(file, "tab1", "10.0.0.5", "ana");
  // A registry write that cannot end until let go: the opening of its temporary file is held.
  AperturaRetenida retenida(temp.path() / "OrdConfig", "sessions.dat.tmp");
  if (!retenida.Activa()) GTEST_SKIP() << "holding an open needs root";
  auto writer = std::async(std::launch::async, [&] {
    device_registry::SaveDevice(file, Json(R"({"id":"tab2"})"), false, "");
  });
  ASSERT_TRUE(retenida.EsperarRetenida(std::chrono::seconds(120)));
  auto login = std::async(std::launch::async, [&] {
    device_registry::RecordLogin(file, "tab3", "10.0.0.7", "luis");
    return device_registry::KnownLogin(file, "tab1", "10.0.0.5", "ana") &&
           device_registry::KnownLogin(file, "tab3", "10.0.0.7", "luis");
  });
  // The write stays held until let go below: a login that waits for it never ends meanwhile.
  const bool done = login.wait_for(std::chrono::seconds(120)) == std::future_status::ready;
  EXPECT_TRUE(done) << "the login waited for the registry write";
  // Letting the open go as refused: the write fails.
  retenida.Rechazar();
  EXPECT_THROW(writer.get(), std::runtime_error);
  EXPECT_TRUE(login.get());
  // The next write takes the whole list, the device of the failed one included.
  device_registry::SaveDevice(file, Json(R"({"id":"tab4"})"), false, "");
  EXPECT_EQ(Json(LeerFichero(file)).Size(), 2u);
}

TEST_F(DeviceRegistry, ADeviceAskingAgainWithNothingNewLeavesTheFileAsItWas) {
  device_registry::Open(file);
  auto inodo = [&] {
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0);
    return st.st_ino;
  };
  // The entry keeps the minute of the last call: two calls within one minute change nothing.
  bool comprobado = false;
  for (int intento = 0; intento < 3 && !comprobado; ++intento) {
    device_registry::SaveDevice(file, Json(R"({"id":"tab1","alias":"barra"})"), false, "");
    const std::string antes = LeerFichero(file);
    const auto inodoAntes = inodo();
    device_registry::SaveDevice(file, Json(R"({"id":"tab1","alias":"barra"})"), false, "");
    if (LeerFichero(file) != antes) continue;  // the minute turned between the calls
    EXPECT_EQ(inodo(), inodoAntes) << "the same list was written again";
    comprobado = true;
  }
  EXPECT_TRUE(comprobado);
  // Anything new is written.
  device_registry::SaveDevice(file, Json(R"({"id":"tab1","alias":"terraza"})"), false, "");
  EXPECT_NE(LeerFichero(file).find("terraza"), std::string::npos);
}

TEST_F(DeviceRegistry, EveryChangeIsOnDiskWhenItsCallReturnsUnderConcurrentWriters) {
  device_registry::Open(file);
  // Writers that queue behind one write share the next one; none may return before a write that
  // holds its own change has ended.
  std::vector<std::thread> writers;
  std::atomic<int> missing{0};
  for (int t = 0; t < 8; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < 15; ++i) {
        const std::string id = "w" + std::to_string(t) + "_" + std::to_string(i);
        device_registry::SaveDevice(file, Json(R"({"id":")" + id + "\"}"), false, "");
        if (LeerFichero(file).find("\"" + id + "\"") == std::string::npos) ++missing;
      }
    });
  for (auto& w : writers) w.join();
  EXPECT_EQ(missing.load(), 0);
  EXPECT_EQ(Json(LeerFichero(file)).Size(), 8u * 15u);
}

}  // namespace
