// The update service's connection: qush.ini and its defaults, the probe and its 15-minute
// memory, the four remote methods over verified TLS, against a stand-in service on 127.0.0.1.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "console/qush_cliente.h"
#include "qush_servidor_prueba.h"

namespace {

using qush_prueba::TServidorQUSHPrueba;

// Each test gets its own folder and its own running service, so an ini or a probe count left by
// one test can't reach another.
class QUSHClienteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qush_prueba::AplicacionQUSH();
    // The process id and the test name keep parallel runs apart; a folder left by an earlier
    // process with the same id is removed before use.
    carpeta_ = std::filesystem::temp_directory_path() /
               ("qush_cliente_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(carpeta_);
    // The service goes first because its port, known once it is built, is written into the ini two
    // lines below.
    servidor_ = std::make_unique<TServidorQUSHPrueba>(carpeta_ / "tls");
    programa_ = carpeta_ / "programa";
    servidor_->EscribirQushIni(programa_);
  }
  void TearDown() override {
    // The service is stopped before the folder with its key and certificates is deleted.
    servidor_.reset();
    std::filesystem::remove_all(carpeta_);
  }
  // With `confiar` false the test authority is left out of the options, so the module meets a
  // certificate it has no reason to accept. The clock lambda captures the fixture, so a module
  // must not outlive its test.
  std::unique_ptr<TdmQUSHClient> Modulo(bool confiar = true) {
    TdmQUSHClient::Opciones o;
    o.carpetaPrograma = programa_;
    if (confiar) o.autoridades = servidor_->Autoridad();
    o.reloj = [this] { return ahora_; };
    return std::make_unique<TdmQUSHClient>(std::move(o));
  }

  std::filesystem::path carpeta_, programa_;
  std::unique_ptr<TServidorQUSHPrueba> servidor_;
  // Time stands still unless a test moves it. The value counts days, so one minute is 1.0 / (24 *
  // 60).
  TDateTime ahora_ = TDateTime::FromParts(2026, 3, 1, 10, 0, 0);
};

TEST_F(QUSHClienteTest, WithoutIniTheDefaultsApplyAndAMissingKeyKeepsItsDefault) {
  const TParametrosQUSH sinIni = TParametrosQUSH::Leer(carpeta_ / "no_existe" / "qush.ini");
  EXPECT_EQ(sinIni.HostName, TParametrosQUSH::kHostPorDefecto);
  EXPECT_EQ(sinIni.Port, "2112");
  EXPECT_EQ(sinIni.ConnectTimeout, "2000");
  EXPECT_EQ(sinIni.CommunicationTimeout, "3000");
  EXPECT_EQ(sinIni.URL, std::string("https://") + TParametrosQUSH::kHostPorDefecto + ":8081/datasnap/rest/TQUSH/IsAlive");
  EXPECT_EQ(sinIni.ClavePublica, TParametrosQUSH::kClavePublicaPorDefecto);

  // Two keys are given and the others are absent: the defaults fill in key by key, not for the
  // file as a whole.
  std::ofstream(carpeta_ / "parcial.ini") << "[Server]\nHostName=mirror.example\nCommunicationTimeout=9000\n";
  const TParametrosQUSH parcial = TParametrosQUSH::Leer(carpeta_ / "parcial.ini");
  EXPECT_EQ(parcial.HostName, "mirror.example");
  EXPECT_EQ(parcial.CommunicationTimeout, "9000");
  EXPECT_EQ(parcial.Port, "2112");
  EXPECT_EQ(parcial.ConnectTimeout, "2000");
  EXPECT_EQ(parcial.Base().toString().toStdString(), "https://mirror.example:2112");
}

TEST_F(QUSHClienteTest, ProbeDownIsFalseAndRememberedForFifteenMinutes) {
  auto modulo = Modulo();
  // Nothing listens on the probe's port.
  std::ofstream(programa_ / "qush.ini") << "[Server]\nURL=https://127.0.0.1:1/datasnap/rest/TQUSH/IsAlive\n";
  EXPECT_FALSE(modulo->CheckAlive());
  // The ini is good again from here on, so the next false can come only from memory. The later
  // true also shows that the address is read again after the module was built.
  servidor_->EscribirQushIni(programa_);
  ahora_.value += 14.0 / (24 * 60);
  EXPECT_FALSE(modulo->CheckAlive()) << "a failure is remembered as well";
  EXPECT_EQ(servidor_->Sondeos(), 0);
  // 14 + 1 minutes reach the limit exactly, and at the limit the remembered answer no longer
  // counts.
  ahora_.value += 1.0 / (24 * 60);
  EXPECT_TRUE(modulo->CheckAlive());
  EXPECT_EQ(servidor_->Sondeos(), 1);
}

TEST_F(QUSHClienteTest, ProbeThatFailsOnceSucceedsOnTheSecondAttemptAndIsNotRepeated) {
  auto modulo = Modulo();
  // The first probe gets 503 and the second 200, both within one CheckAlive, hence a count of 2.
  servidor_->FallarSondeos(1);
  EXPECT_TRUE(modulo->CheckAlive());
  EXPECT_EQ(servidor_->Sondeos(), 2);
  ahora_.value -= 10.0 / (24 * 60);  // a clock set back counts the same
  EXPECT_TRUE(modulo->CheckAlive());
  EXPECT_EQ(servidor_->Sondeos(), 2);
}

TEST_F(QUSHClienteTest, UntrustedCertificatesAndPlainHttpAreRefused) {
  auto sinAutoridad = Modulo(false);
  EXPECT_FALSE(sinAutoridad->CheckAlive()) << "the test authority is not the system's";
  // Connect succeeds even without trust; the peer is verified when the first remote method is
  // called, and that is where the error appears.
  ASSERT_TRUE(sinAutoridad->Connect());
  EXPECT_THROW(sinAutoridad->Client()->GetDatosAPP("KSRV"), ErrorQUSH);
  EXPECT_TRUE(servidor_->Llamadas().empty()) << "nothing is sent before the peer is verified";

  // Opening the stream empties the ini, so the plain http address is the one entry left in it.
  std::ofstream(programa_ / "qush.ini") << "[Server]\nURL=http://127.0.0.1:" << servidor_->Puerto()
                                         << "/datasnap/rest/TQUSH/IsAlive\n";
  auto plano = Modulo();
  EXPECT_FALSE(plano->CheckAlive());
  EXPECT_EQ(servidor_->Sondeos(), 0);
}

TEST_F(QUSHClienteTest, TheFourMethodsSendTheirArgumentsInOrderAndReturnTheReplies) {
  auto modulo = Modulo();
  servidor_->SetDatosAPP("codigo=7,\"nombre=Mesavant Server\"");
  servidor_->SetActualizaciones("major=9");
  servidor_->SetActualizaciones2("major=10");
  ASSERT_TRUE(modulo->Connect());
  TQUSHClient* proxy = modulo->Client();
  ASSERT_NE(proxy, nullptr);
  EXPECT_TRUE(modulo->Connect());
  EXPECT_EQ(modulo->Client(), proxy) << "an open connection keeps its proxy";

  EXPECT_EQ(proxy->GetDatosAPP("KSRV"), "codigo=7,\"nombre=Mesavant Server\"");
  EXPECT_EQ(proxy->GetActualizaciones("KSRV"), "major=9");
  EXPECT_EQ(proxy->GetActualizaciones2("KSRV", 4321), "major=10");
  EXPECT_EQ(proxy->InsertLOG("caja1", "Debian GNU/Linux 12", "sendUpdate::x", 0), 1);

  const auto llamadas = servidor_->Llamadas();
  // Probes are not in this list. Index 1 is GetActualizaciones, whose reply was compared above.
  ASSERT_EQ(llamadas.size(), 4u);
  EXPECT_EQ(llamadas[0].metodo, "GetDatosAPP");
  EXPECT_EQ(llamadas[0].cuerpo, "[\"KSRV\"]");
  EXPECT_EQ(llamadas[2].metodo, "GetActualizaciones2");
  EXPECT_EQ(llamadas[2].cuerpo, "[\"KSRV\",4321]");
  EXPECT_EQ(llamadas[3].metodo, "InsertLOG");
  EXPECT_EQ(llamadas[3].cuerpo, "[\"caja1\",\"Debian GNU/Linux 12\",\"sendUpdate::x\",0]");
}

TEST_F(QUSHClienteTest, ConnectWithAnUnusableAddressAndAProxyWithoutConnectionFail) {
  // "abc" can't be a port, so no valid address can be formed and Connect throws before any proxy
  // exists.
  std::ofstream(programa_ / "qush.ini") << "[Server]\nHostName=127.0.0.1\nPort=abc\n";
  auto modulo = Modulo();
  try {
    modulo->Connect();
    FAIL() << "Connect should fail";
  } catch (const ErrorQUSH& e) {
    // rfind from position 0 tests for a prefix; the detail after the line break is left open.
    EXPECT_EQ(std::string(e.what()).rfind("Error abriendo conexión remota:\r\n", 0), 0u) << e.what();
  }
  EXPECT_EQ(modulo->Client(), nullptr);
  try {
    TQUSHClient sinCanal(nullptr, QUrl("https://127.0.0.1:1"), 1000);
    FAIL() << "a proxy needs a connection";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Connection cannot be nil.  Make sure the connection has been opened.");
  }
}

}  // namespace

namespace {

TEST(QUSHClienteGlobal, TheSharedInstanceReadsQushIniBesideTheProgramAndCanBeReplaced) {
  qush_prueba::AplicacionQUSH();
  EXPECT_EQ(TdmQUSHClient::Global().IniPath(),
            std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "qush.ini");
  {
    TdmQUSHClient::Opciones opciones;
    // A folder unlike the program's own lets the last check tell this instance from a newly made
    // one.
    opciones.carpetaPrograma = "/srv/otra";
    TdmQUSHClient propio(opciones);
    // The shared instance is lent as a plain pointer to a local object, so its end at the closing
    // brace must also clear the pointer.
    TdmQUSHClient::SetGlobal(&propio);
    EXPECT_EQ(&TdmQUSHClient::Global(), &propio);
  }
  EXPECT_EQ(TdmQUSHClient::Global().IniPath(),
            std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "qush.ini")
      << "a shared instance that goes is made again on the next use";
}

}  // namespace
