// What the update service says about the console's product (TPrograma) and about its newest
// version (TActualizacion), and the download of that version's installer into the user's data
// folder, PKupdates/<product code>/<base> <version><ext>. Nothing downloaded is ever run: an
// installer is kept only when its signature checks against the console's release key.
#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QUrl>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/version.h"
#include "platform/date_time.h"

class QNetworkAccessManager;
class QNetworkReply;

// Where the update steps report: a text and an image index (0 step, 1 error, 4 newest version,
// 5 download; -1 a continuation line without image and time).
using TEscritorEstado = std::function<void(const std::string& texto, int imagen)>;

// A reply item that is not the number or date it should be.
class ErrorConversionActualizacion : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The comma text of the service's replies: items separated by commas or blanks unless enclosed
// in double quotes, inner double quotes doubled.
std::vector<std::string> LeerTextoComa(const std::string& texto);
std::string EscribirTextoComa(const std::vector<std::string>& items);
// The value of the first "name=value" item whose name matches without regard to case; empty
// when there is none.
std::string ValorTextoComa(const std::vector<std::string>& items, const std::string& nombre);

// The file name an installer address ends in, made safe to create in the download folder: no
// folder separators, control characters or runs of dots, no leading dot or blank. Throws
// std::runtime_error when nothing usable is left.
std::string NombreInstaladorLimpio(const std::string& url);

// Checks an installer against the release key: empty when `firmaBase64` is a valid signature of
// `datos` by `claveBase64` (base64 DER public key; Ed25519, or RSA/ECDSA over SHA-256), else why not.
std::string ComprobarFirmaInstalador(const QByteArray& datos, const std::string& firmaBase64,
                                     const std::string& claveBase64);

// The HTTPS client of the installer downloads (TLS 1.2 or later, peers verified, no redirects),
// with the progress events the update form shows.
class TClienteDescarga {
 public:
  explicit TClienteDescarga(QList<QSslCertificate> autoridades = {});
  ~TClienteDescarga();
  TClienteDescarga(const TClienteDescarga&) = delete;
  TClienteDescarga& operator=(const TClienteDescarga&) = delete;

  // Runs while the transfer goes on; the transfer stays on the caller's stack meanwhile and the
  // application's events are processed, so a cancel button can be clicked.
  std::function<void(int64_t esperado)> OnWorkBegin;
  std::function<void(int64_t recibido)> OnWork;
  std::function<void()> OnWorkEnd;

  // The most bytes a body may have: a larger one is cut off as it arrives, so that a server
  // cannot fill the memory or the disk.
  int64_t MaximoBytes = int64_t{1} << 30;

  // The body of an https `url`. Throws ErrorQUSH (qush_cliente.h) for any failure: transfer,
  // status other than 200, a refused certificate, a body over MaximoBytes, or Disconnect during
  // the transfer.
  QByteArray Get(const QUrl& url);
  // Ends a running transfer.
  void Disconnect();
  bool Connected() const { return actual_ != nullptr; }

 private:
  QList<QSslCertificate> autoridades_;
  std::unique_ptr<QNetworkAccessManager> red_;
  QNetworkReply* actual_ = nullptr;
};

class TPrograma;

class TActualizacion {
 public:
  TActualizacion();

  // Reads "fecha", the four addresses, "major", "minor", "release", "build" and "firma", in this
  // order. Throws ErrorConversionActualizacion at a malformed number or date; the items before
  // it stay read.
  void LoadFromReply(const std::vector<std::string>& items);

  // Downloads the installer to <CarpetaDatosUsuario>/Pelkor/PKupdates/<code>/<base> <version><ext>
  // and keeps it only when its signature checks against ClavePublica; on success `ruta` receives
  // the file's path. Every outcome is written to StatusWriter; false for a cancel or a failure.
  bool Download(std::string& ruta);
  // Ends a running download; it then reports "Descarga cancelada".
  void CancelDownload();

  TVersion Version() const { return TVersion(major, minor, release, build); }
  // The folder a download of this update goes to.
  std::filesystem::path CarpetaDescarga() const;

  std::string urlActualizacion;
  std::string urlInstruccionesActualizacion;
  std::string urlInstalacion;
  std::string urlInstruccionesInstalacion;
  std::string firma;  // base64 signature of the installer by the release key
  int32_t major = 1;
  int32_t minor = 0;
  int32_t release = 0;
  int32_t build = 0;
  TDateTime fecha;
  TClienteDescarga* Http = nullptr;  // not owned
  bool Cancelled = false;
  TEscritorEstado StatusWriter;
  TPrograma* Programa = nullptr;  // not owned
  // The user's application-data folder, given by the caller (never a process-wide setting).
  std::filesystem::path CarpetaDatosUsuario;
  std::string ClavePublica;  // base64 DER of the release key
};

class TPrograma {
 public:
  // Reads "codigo" (a 16-bit integer), "nombre" and "descripcion". Throws
  // ErrorConversionActualizacion for a "codigo" that is not an integer.
  void LoadFromReply(const std::vector<std::string>& items);

  std::string ProductCode;
  int16_t Codigo = 0;
  std::string Nombre;
  std::string Descripcion;
  std::vector<std::unique_ptr<TActualizacion>> Actualizaciones;
};
