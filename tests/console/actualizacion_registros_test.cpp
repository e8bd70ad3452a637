// The update records read from the service's replies and the installer download: where it is
// saved, its progress, cancel, refused signatures, hostile names and failures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "console/actualizacion_registros.h"
#include "console/qush_cliente.h"
#include "qush_servidor_prueba.h"
#include "support/leer_fichero.h"

namespace {

using qush_prueba::TServidorQUSHPrueba;
using testing_support::LeerFichero;

// Exercises the parsing of comma text into records, the cleaning of installer names and the
// download itself, against a local test server. The fixture links a program, an HTTP client and an
// update record through plain pointers and gathers the status lines the record writes. A download
// test first puts a body on the server with its address and signature, then changes one thing,
// such as the signature or the size bound, and calls Download. The outcome is judged by the
// returned path, the status lines and what is left on disk.
std::string InstaladorRegistrosQUSH(size_t bytes) {
  std::string datos(bytes, '\0');
  // The pattern starts 7, 38, 69 and repeats only after 251 bytes, which does not divide the piece
  // sizes used below, so a lost or repeated piece changes the content.
  for (size_t k = 0; k < bytes; ++k) datos[k] = static_cast<char>((k * 31 + 7) % 251);
  return datos;
}

TEST(TextoComaActualizacion, ReadsItemsAsTheServiceWritesThem) {
  struct Caso {
    std::string texto;
    std::vector<std::string> items;
  };
  // Blanks separate items as commas do, unless quoted, and a doubled quote inside quotes stands
  // for one. A trailing comma adds an empty item, while an empty text has no items at all.
  const std::vector<Caso> casos = {
      {"codigo=7,\"nombre=Mesavant Server\",descripcion=x", {"codigo=7", "nombre=Mesavant Server", "descripcion=x"}},
      {"a b ,  c", {"a", "b", "c"}},
      {"\"dice \"\"hola\"\"\"", {"dice \"hola\""}},
      {"a,", {"a", ""}},
      {"", {}},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(LeerTextoComa(c.texto), c.items) << c.texto;
    // Compares items rather than text, since the spacing of "a b ,  c" need not survive being
    // written again.
    EXPECT_EQ(LeerTextoComa(EscribirTextoComa(c.items)), c.items) << c.texto;
  }
  EXPECT_EQ(ValorTextoComa({"Nombre=a=b", "nombre=c"}, "NOMBRE"), "a=b") << "first match, any case";
  EXPECT_EQ(ValorTextoComa({"nombre=c"}, "falta"), "");
}

TEST(RegistrosActualizacion, LoadFromReplyReadsInOrderAndStopsAtAMalformedNumber) {
  TActualizacion a;
  // The date is quoted because its blank would otherwise split it into two items.
  a.LoadFromReply(LeerTextoComa(
      "\"fecha=01/03/2026 10:00:00\",urlInstalacion=https://h/Setup.exe,major=9,minor=0,release=4,build=1"));
  EXPECT_EQ(a.Version().ToString(), "9.0.4.1");
  EXPECT_EQ(a.urlInstalacion, "https://h/Setup.exe");
  EXPECT_EQ(a.urlInstruccionesInstalacion, "") << "a missing address stays empty";

  TActualizacion b;
  // The bad build comes last, so what was read before it stays in the record: 9.2.3 is kept and
  // build remains 0.
  EXPECT_THROW(b.LoadFromReply(LeerTextoComa("fecha=01/03/2026,urlInstalacion=https://h/S.exe,urlInstruccionesInstalacion="
                                             "https://h/n.html,major=9,minor=2,release=3,build=x")),
               ErrorConversionActualizacion);
  EXPECT_EQ(b.urlInstalacion, "https://h/S.exe");
  EXPECT_EQ(b.urlInstruccionesInstalacion, "https://h/n.html");
  EXPECT_EQ(b.Version().ToString(), "9.2.3.0");

  TPrograma p;
  EXPECT_THROW(p.LoadFromReply(LeerTextoComa("codigo=abc,nombre=X")), ErrorConversionActualizacion);
  p.LoadFromReply(LeerTextoComa("codigo=12,descripcion=D"));
  EXPECT_EQ(p.Codigo, 12);
  // The name X from the failed load must not show up after the second one, which brings no name.
  EXPECT_EQ(p.Nombre, "");
  EXPECT_EQ(p.Descripcion, "D");
}

TEST(RegistrosActualizacion, InstallerNamesAreCleaned) {
  // The query and fragment go before the last slash is looked for, or the fourth case would give
  // "z". Control characters and colons are dropped, repeated dots shrink to one and a leading dot
  // is lost. The last literal is in two parts because "b" would be read as another hex digit of
  // the escape.
  const std::vector<std::pair<std::string, std::string>> casos = {
      {"https://h/d/Setup.exe", "Setup.exe"},
      {"https://h/d/..\\..\\Ma\tla..exe", "Mala.exe"},
      {"https://h/d/.bashrc", "bashrc"},
      {"https://h/d/b.exe?x=/etc/passwd#/z", "b.exe"},
      {"https://h/d/a\x7f" "b:c.sh", "abc.sh"},
  };
  for (const auto& [url, nombre] : casos) EXPECT_EQ(NombreInstaladorLimpio(url), nombre) << url;
  // Nothing usable is left of these names after cleaning, which must throw rather than give an
  // empty name.
  for (const char* malo : {"https://h/d/", "https://h/d/..", "https://h/d/\x01\x02"}) {
    EXPECT_THROW(NombreInstaladorLimpio(malo), std::runtime_error) << malo;
  }
}

class DescargaActualizacionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qush_prueba::AplicacionQUSH();
    // The process id and test name keep test programs running at the same time out of each other's
    // folders.
    carpeta_ = std::filesystem::temp_directory_path() /
               ("actualizacion_descarga_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(carpeta_);
    servidor_ = std::make_unique<TServidorQUSHPrueba>(carpeta_ / "tls");
    http_ = std::make_unique<TClienteDescarga>(servidor_->Autoridad());
    programa_.ProductCode = "KSRV";
    // The record gets raw pointers, so programa_ and http_ are declared before update_ and outlive
    // it.
    update_.Programa = &programa_;
    update_.Http = http_.get();
    update_.major = 9;
    update_.minor = 0;
    update_.release = 4;
    update_.build = 1;
    update_.CarpetaDatosUsuario = carpeta_ / "usuario";
    update_.ClavePublica = servidor_->ClavePublica();
    // Joins level and text, so level 0 with "Descarga completa" is kept as "0|Descarga completa".
    update_.StatusWriter = [this](const std::string& t, int i) { lineas_.push_back(std::to_string(i) + "|" + t); };
  }
  void TearDown() override {
    // The server goes first because its tls folder lies inside the one being removed.
    servidor_.reset();
    std::filesystem::remove_all(carpeta_);
  }
  // Serves `datos` at `ruta`, signed by the release key.
  void Ofrecer(const std::string& ruta, const std::string& datos, size_t trozo = 0, int pausaMs = 0) {
    servidor_->PonerFichero(ruta, {datos, trozo, pausaMs});
    update_.urlInstalacion = servidor_->Base() + ruta;
    // Signs exactly the bytes served; a test that wants a refusal must replace firma after calling
    // this.
    update_.firma = servidor_->Firmar(datos);
  }
  std::filesystem::path Carpeta() const { return carpeta_ / "usuario" / "Pelkor" / "PKupdates" / "KSRV"; }

  std::filesystem::path carpeta_;
  std::unique_ptr<TServidorQUSHPrueba> servidor_;
  std::unique_ptr<TClienteDescarga> http_;
  TPrograma programa_;
  TActualizacion update_;
  std::vector<std::string> lineas_;
};

TEST_F(DescargaActualizacionTest, DownloadsWithProgressIntoTheProductFolderOfTheUsersData) {
  const std::string datos = InstaladorRegistrosQUSH(300 * 1024);
  // 300 KiB in 16 KiB pieces makes 19 pieces, about 700 ms at 40 ms each, which leaves room for
  // the more than two reports required below.
  Ofrecer("/descargas/Setup.exe", datos, 16 * 1024, 40);  // Qt reports progress every 100 ms at most
  int64_t esperado = -1;
  std::vector<int64_t> avance;
  int finales = 0;
  http_->OnWorkBegin = [&](int64_t e) { esperado = e; };
  http_->OnWork = [&](int64_t r) {
    avance.push_back(r);
    EXPECT_TRUE(http_->Connected());
  };
  http_->OnWorkEnd = [&] { ++finales; };

  std::string ruta = "sin tocar";
  ASSERT_TRUE(update_.Download(ruta)) << ::testing::PrintToString(lineas_);
  EXPECT_EQ(ruta, (Carpeta() / "Setup 9.0.4.1.exe").string());
  EXPECT_EQ(LeerFichero(ruta), datos);
  EXPECT_EQ(lineas_, std::vector<std::string>{"0|Descarga completa"});
  EXPECT_EQ(esperado, static_cast<int64_t>(datos.size()));
  // Must stop the test on failure, because back() on an empty vector is undefined.
  ASSERT_GT(avance.size(), 2u);
  EXPECT_EQ(avance.back(), static_cast<int64_t>(datos.size()));
  EXPECT_TRUE(std::is_sorted(avance.begin(), avance.end()));
  // Checked before the second download, which runs the same callbacks again.
  EXPECT_EQ(finales, 1);
  EXPECT_FALSE(http_->Connected());

  // The same version again replaces the file.
  std::ofstream(ruta, std::ios::trunc) << "viejo";
  ASSERT_TRUE(update_.Download(ruta));
  EXPECT_EQ(LeerFichero(ruta), datos);
}

// A body larger than the client's bound is cut off as it arrives, keeps nothing and says why.
TEST_F(DescargaActualizacionTest, ADownloadOverItsBoundIsCutOffAndKeepsNothing) {
  const std::string datos = InstaladorRegistrosQUSH(300 * 1024);
  Ofrecer("/descargas/Setup.exe", datos, 16 * 1024);
  // 64 * 1024 is the 65536 quoted in the expected message, well under the 300 KiB offered.
  http_->MaximoBytes = 64 * 1024;
  std::string ruta;
  EXPECT_FALSE(update_.Download(ruta));
  EXPECT_EQ(ruta, "");
  ASSERT_EQ(lineas_.size(), 2u) << ::testing::PrintToString(lineas_);
  EXPECT_EQ(lineas_[0], "1|Error descargando actualización:");
  // Finding the text at position 0 makes this a prefix check; the rest of the message is left
  // open.
  EXPECT_EQ(lineas_[1].rfind("-1|La descarga supera los 65536 bytes que puede tener y se ha interrumpido: ", 0), 0u)
      << lineas_[1];
  EXPECT_FALSE(std::filesystem::exists(Carpeta() / "Setup 9.0.4.1.exe"));
  EXPECT_FALSE(http_->Connected());
}

TEST_F(DescargaActualizacionTest, FileNamesKeepTheirExtensionAndStayInTheDownloadFolder) {
  const std::string datos = InstaladorRegistrosQUSH(1000);
  // One body answers whatever path is asked for, so a single signature serves all the cases.
  servidor_->FicheroPorDefecto({datos, 0, 0});
  update_.firma = servidor_->Firmar(datos);
  const std::vector<std::pair<std::string, std::string>> casos = {
      {"/descargas/Setup", "Setup 9.0.4.1"},
      {"/descargas/Setup.exe.exe", "Setup 9.0.4.1.exe"},
      {"/descargas/..\\..\\..\\Ma\tla..exe", "Mala 9.0.4.1.exe"},
  };
  for (const auto& [ruta, nombre] : casos) {
    update_.urlInstalacion = servidor_->Base() + ruta;
    std::string guardado;
    ASSERT_TRUE(update_.Download(guardado)) << ruta << ::testing::PrintToString(lineas_);
    EXPECT_EQ(guardado, (Carpeta() / nombre).string());
  }
  std::vector<std::string> hechos;
  // Walks the whole user folder, not just the download folder, so a file saved higher up would
  // appear with a ".." path and break the comparison.
  for (const auto& e : std::filesystem::recursive_directory_iterator(carpeta_ / "usuario")) {
    if (e.is_regular_file()) hechos.push_back(std::filesystem::relative(e.path(), Carpeta()).string());
  }
  // Directory iteration has no fixed order.
  std::sort(hechos.begin(), hechos.end());
  EXPECT_EQ(hechos, (std::vector<std::string>{"Mala 9.0.4.1.exe", "Setup 9.0.4.1", "Setup 9.0.4.1.exe"}));
}

TEST_F(DescargaActualizacionTest, ARefusedSignatureKeepsNothingAndSaysWhy) {
  const std::string datos = InstaladorRegistrosQUSH(5000);
  struct Caso {
    std::string firma;
    std::string motivo;
  };
  const std::vector<Caso> casos = {
      {servidor_->FirmarConOtraClave(datos),
       "La firma del instalador no corresponde a la clave de firma de las actualizaciones."},
      {"", "La actualización no trae firma."},
      {"no es base64 !", "La firma de la actualización no es válida."},
  };
  for (const Caso& c : casos) {
    Ofrecer("/descargas/Setup.exe", datos);
    // Has to follow Ofrecer, which has just set a good signature.
    update_.firma = c.firma;
    // create_directories returns false once the folder exists, from the second round on, so both
    // branches name the same file; the call is there to have the folder ready before the stream
    // opens.
    std::ofstream(std::filesystem::create_directories(Carpeta()) ? Carpeta() / "Setup 9.0.4.1.exe"
                                                                 : Carpeta() / "Setup 9.0.4.1.exe")
        << "anterior";
    lineas_.clear();
    std::string ruta;
    EXPECT_FALSE(update_.Download(ruta));
    EXPECT_EQ(ruta, "");
    // The completion line comes first because the signature is checked once the body has arrived.
    // The refusal also removes the earlier file of the same name.
    EXPECT_EQ(lineas_, (std::vector<std::string>{"0|Descarga completa", "1|Instalador rechazado y eliminado:",
                                                 "-1|" + c.motivo}));
    EXPECT_FALSE(std::filesystem::exists(Carpeta() / "Setup 9.0.4.1.exe"));
  }
  // Restores a good signature, leaving the malformed public key as the only cause of refusal.
  Ofrecer("/descargas/Setup.exe", datos);
  update_.ClavePublica = "MCow";
  lineas_.clear();
  std::string ruta;
  EXPECT_FALSE(update_.Download(ruta));
  EXPECT_EQ(lineas_.back(), "-1|La clave de firma de las actualizaciones no es válida.");
}

TEST_F(DescargaActualizacionTest, FailuresAreReportedAsErrors) {
  struct Caso {
    std::string url;
    std::string motivo;
  };
  const std::vector<Caso> casos = {
      {servidor_->Base() + "/descargas/falta.exe", "HTTP/1.1 404 Not Found"},
      {"http://127.0.0.1:" + std::to_string(servidor_->Puerto()) + "/descargas/Setup.exe",
       "Solo se descargan instaladores por https: http://127.0.0.1:" + std::to_string(servidor_->Puerto()) +
           "/descargas/Setup.exe"},
      {servidor_->Base() + "/descargas/", "La dirección del instalador no termina en un nombre de fichero válido."},
  };
  for (const Caso& c : casos) {
    update_.urlInstalacion = c.url;
    lineas_.clear();
    std::string ruta = "antes";
    EXPECT_FALSE(update_.Download(ruta)) << c.url;
    // A failed download leaves the caller's path as it was.
    EXPECT_EQ(ruta, "antes");
    EXPECT_EQ(lineas_, (std::vector<std::string>{"1|Error descargando actualización:", "-1|" + c.motivo})) << c.url;
  }
  EXPECT_FALSE(std::filesystem::exists(Carpeta() / "falta 9.0.4.1.exe"));
}

TEST_F(DescargaActualizacionTest, ACancelDuringTheTransferIsReportedAsACancel) {
  // 4 MiB in 8 KiB pieces is 512 pieces, about 1.5 s at 3 ms each, so the first progress report
  // comes with most of the body still to arrive.
  Ofrecer("/descargas/Setup.exe", InstaladorRegistrosQUSH(4 * 1024 * 1024), 8 * 1024, 3);
  int avisos = 0;
  http_->OnWork = [&](int64_t recibido) {
    // Reports of zero bytes are skipped without being counted, and the cancel is sent just once,
    // from inside the progress callback.
    if (recibido > 0 && avisos++ == 0) update_.CancelDownload();
  };
  std::string ruta;
  EXPECT_FALSE(update_.Download(ruta));
  EXPECT_TRUE(update_.Cancelled);
  // A cancel writes a single line, without the "-1|" reason that follows an error.
  EXPECT_EQ(lineas_, std::vector<std::string>{"1|Descarga cancelada"});
  EXPECT_FALSE(std::filesystem::exists(Carpeta() / "Setup 9.0.4.1.exe"));
  EXPECT_FALSE(http_->Connected());
}

}  // namespace
