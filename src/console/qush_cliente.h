// The console's side of the maker's update service ("Q.U.S.H."): the connection settings of the
// optional client ini file "qush.ini" beside the program, the availability probe with its
// 15-minute memory, and the proxy of the four remote methods the update checks call.
//
// The service is reached over HTTPS only (TLS 1.2 or later, the server's certificate verified
// against the system's authorities and any the caller adds). A remote method is a POST of a JSON
// array of its arguments to <base>/datasnap/rest/TQUSH/<method>; the reply is
// {"result":[<value>]}, or {"error":"<text>"} when the service refuses the call.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QSslCertificate>
#include <QUrl>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/date_time.h"

class QNetworkAccessManager;

// A failure of the update service or of the way to it (the remote calls and Connect).
class ErrorQUSH : public std::runtime_error {
 public:
  explicit ErrorQUSH(const std::string& message, int code = 0) : std::runtime_error(message), code_(code) {}
  int Code() const { return code_; }

 private:
  int code_;
};

// The settings of section "Server" of qush.ini, as text, with their defaults.
struct TParametrosQUSH {
  static constexpr const char* kHostPorDefecto = "qush.pelkor.es";
  std::string HostName = kHostPorDefecto;
  std::string Port = "2112";
  std::string ConnectTimeout = "2000";
  std::string CommunicationTimeout = "3000";
  std::string URL = std::string("https://") + kHostPorDefecto + ":8081/datasnap/rest/TQUSH/IsAlive";
  // The public key that every downloaded installer's signature must check against: the base64
  // of its DER SubjectPublicKeyInfo (Ed25519, or RSA/ECDSA over SHA-256).
  std::string ClavePublica = kClavePublicaPorDefecto;
  static const char* const kClavePublicaPorDefecto;

  // The defaults, replaced key by key by what "Server" of `ini` holds when that file exists.
  static TParametrosQUSH Leer(const std::filesystem::path& ini);
  // The address the remote methods are posted under: https://<HostName>:<Port>.
  QUrl Base() const;
};

// One way of reaching the service: the probe and one remote call. The HTTPS one below is the
// console's; the interface keeps the proxy and the probe apart from the transport.
class TQUSHCanal {
 public:
  virtual ~TQUSHCanal() = default;
  // A GET of `url`; true for a successful reply (the body is not read). Never throws.
  virtual bool Sondear(const QUrl& url, int timeoutMs) = 0;
  // Calls `metodo` with `argumentos` and returns the first value of "result". Throws ErrorQUSH
  // for a failed transfer, an HTTP status other than 2xx, an "error" reply or a malformed one.
  virtual QJsonValue Invocar(const QUrl& base, const QString& metodo, const QJsonArray& argumentos,
                             int timeoutMs) = 0;
};

// Network access of the console's update traffic: TLS 1.2 or later, peers verified, https only.
class TQUSHCanalHttps : public TQUSHCanal {
 public:
  // `autoridades` are trusted besides the system's (a private update server's own authority).
  explicit TQUSHCanalHttps(QList<QSslCertificate> autoridades = {});
  ~TQUSHCanalHttps() override;

  bool Sondear(const QUrl& url, int timeoutMs) override;
  QJsonValue Invocar(const QUrl& base, const QString& metodo, const QJsonArray& argumentos,
                     int timeoutMs) override;

  // The TLS settings every request of the update traffic carries.
  static void Asegurar(class QNetworkRequest& request, const QList<QSslCertificate>& autoridades);
  const QList<QSslCertificate>& Autoridades() const { return autoridades_; }

 private:
  QList<QSslCertificate> autoridades_;
  std::unique_ptr<QNetworkAccessManager> red_;
};

// The proxy of the remote methods on an open connection.
class TQUSHClient {
 public:
  // Throws std::logic_error("Connection cannot be nil.  Make sure the connection has been
  // opened.") without a channel.
  TQUSHClient(TQUSHCanal* canal, QUrl base, int timeoutMs);

  std::string GetActualizaciones(const std::string& productCode);
  std::string GetActualizaciones2(const std::string& productCode, int32_t customerNumber);
  std::string GetDatosAPP(const std::string& productCode);
  int32_t InsertLOG(const std::string& hostName, const std::string& osDescription, const std::string& message,
                    int32_t number);

 private:
  std::string Texto(const QString& metodo, const QJsonArray& argumentos);
  TQUSHCanal* canal_;
  QUrl base_;
  int timeoutMs_;
};

// The console's connection to the update service, made once and kept for the whole run.
class TdmQUSHClient {
 public:
  struct Opciones {
    std::filesystem::path carpetaPrograma;  // where qush.ini is looked for
    // Authorities trusted besides the system's, for the service and the installer downloads.
    QList<QSslCertificate> autoridades;
    TQUSHCanal* canal = nullptr;  // not owned; an HTTPS channel of its own when null
    std::function<TDateTime()> reloj;       // TDateTime::Now when empty
  };
  explicit TdmQUSHClient(Opciones opciones);
  ~TdmQUSHClient();

  // The instance the update checks share; made on first use with the running program's folder.
  static TdmQUSHClient& Global();
  // Replaces the shared instance (REQUIRES: outlives every later use; null to drop it).
  static void SetGlobal(TdmQUSHClient* instancia);

  // Reads qush.ini and opens the connection; an open connection keeps its proxy. Throws ErrorQUSH
  // "Error abriendo conexión remota:\r\n<cause>" when the settings name no usable address.
  bool Connect();
  // The availability probe, remembered for 15 minutes (a failure too). Never throws.
  bool CheckAlive();
  // The proxy of the open connection; null before Connect.
  TQUSHClient* Client() const { return client_.get(); }
  // The settings Connect read last (the defaults before it).
  const TParametrosQUSH& Parametros() const { return parametros_; }
  std::filesystem::path IniPath() const { return opciones_.carpetaPrograma / "qush.ini"; }
  const QList<QSslCertificate>& Autoridades() const { return opciones_.autoridades; }

  TDateTime LastProbeTime;
  bool ServiceAvailable = false;

 private:
  Opciones opciones_;
  std::unique_ptr<TQUSHCanalHttps> propio_;
  TQUSHCanal* canal_;
  TParametrosQUSH parametros_;
  std::unique_ptr<TQUSHClient> client_;
};
