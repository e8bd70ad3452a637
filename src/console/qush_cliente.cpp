/*
 * Reads the update service's settings, builds its https address and carries the remote calls as
 * JSON posts. Connect creates the proxy once; the proxy's methods go through Invocar, which
 * reports its failures as ErrorQUSH. CheckAlive uses the same channel through Sondear and needs no
 * earlier Connect. Qt's requests are asynchronous, so both paths wait in a nested event loop and
 * look like blocking calls to their callers.
 */
#include "console/qush_cliente.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "platform/ini_file.h"
#include "platform/text.h"

// The maker's release-signing key (public half). A site that signs its own installers names its
// key in qush.ini.
const char* const TParametrosQUSH::kClavePublicaPorDefecto =
    "MCowBQYDK2VwAyEAqcvLW1aXR+7RffkBf4snr2nUGyXUCO69eqPEd/6crv4=";

namespace {

struct RespuestaQUSH {
  bool transferida = false;  // the transfer itself worked (whatever the status)
  int status = 0;
  QByteArray cuerpo;
  QString error;
};

// Runs `reply` to its end. Input is held back meanwhile, as a blocking call would: the operator
// cannot start a second check or close the form under a call that is still on the stack.
RespuestaQUSH EsperarRespuestaQUSH(QNetworkReply* reply) {
  // A finished reply does not emit the signal again, so waiting for it here would never end.
  if (!reply->isFinished()) {
    QEventLoop bucle;
    QObject::connect(reply, &QNetworkReply::finished, &bucle, &QEventLoop::quit);
    bucle.exec(QEventLoop::ExcludeUserInputEvents);
  }
  RespuestaQUSH r;
  r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  r.cuerpo = reply->readAll();
  r.transferida = reply->error() == QNetworkReply::NoError;
  if (!r.transferida) r.error = reply->errorString();
  // Everything needed has been copied into `r` by now; the reply itself goes when control is back
  // in an event loop.
  reply->deleteLater();
  return r;
}

// Zero, negative and unreadable values fall back to the default: "0" with a default of 2000 gives
// 2000.
int MilisegundosQUSH(const std::string& texto, int porDefecto) {
  const auto v = text::ParseInteger<int>(texto, text::kSettingNumber);
  return v && *v > 0 ? *v : porDefecto;
}

}  // namespace

TParametrosQUSH TParametrosQUSH::Leer(const std::filesystem::path& ini) {
  TParametrosQUSH p;
  std::error_code ec;
  // The error_code form does not throw: a file that is absent or cannot be examined leaves the
  // defaults.
  if (!std::filesystem::exists(ini, ec)) return p;
  IniFile f(ini);
  p.HostName = f.ReadString("Server", "HostName", p.HostName);
  p.Port = f.ReadString("Server", "Port", p.Port);
  p.ConnectTimeout = f.ReadString("Server", "ConnectTimeout", p.ConnectTimeout);
  p.CommunicationTimeout = f.ReadString("Server", "CommunicationTimeout", p.CommunicationTimeout);
  p.URL = f.ReadString("Server", "URL", p.URL);
  p.ClavePublica = f.ReadString("Server", "ClavePublica", p.ClavePublica);
  return p;
}

QUrl TParametrosQUSH::Base() const {
  QUrl url;
  url.setScheme("https");
  url.setHost(QString::fromStdString(HostName), QUrl::StrictMode);
  const auto puerto = text::ParseInteger<int>(Port, text::kSettingNumber);
  // -2 lies outside what QUrl accepts and makes the whole URL invalid, whereas -1 would mean "no
  // port" and pass as valid. Port "70000" therefore ends in the address error of Connect.
  url.setPort(puerto && *puerto > 0 && *puerto < 65536 ? *puerto : -2);
  return url;
}

// ---------------------------------------------------------------------------------------------

TQUSHCanalHttps::TQUSHCanalHttps(QList<QSslCertificate> autoridades)
    : autoridades_(std::move(autoridades)), red_(std::make_unique<QNetworkAccessManager>()) {}

TQUSHCanalHttps::~TQUSHCanalHttps() = default;

void TQUSHCanalHttps::Asegurar(QNetworkRequest& request, const QList<QSslCertificate>& autoridades) {
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setProtocol(QSsl::TlsV1_2OrLater);
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  if (!autoridades.isEmpty()) tls.addCaCertificates(autoridades);
  request.setSslConfiguration(tls);
}

bool TQUSHCanalHttps::Sondear(const QUrl& url, int timeoutMs) {
  if (!url.isValid() || url.scheme() != "https") return false;
  QNetworkRequest request(url);
  Asegurar(request, autoridades_);
  // Redirects are followed, but not from https down to http.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setTransferTimeout(timeoutMs);
  const RespuestaQUSH r = EsperarRespuestaQUSH(red_->get(request));
  return r.transferida && r.status >= 200 && r.status < 300;
}

QJsonValue TQUSHCanalHttps::Invocar(const QUrl& base, const QString& metodo, const QJsonArray& argumentos,
                                    int timeoutMs) {
  if (!base.isValid() || base.scheme() != "https" || base.host().isEmpty() || base.port() < 0) {
    throw ErrorQUSH("Dirección del servicio de actualizaciones no válida: " + base.toString().toStdString());
  }
  QUrl url = base;
  url.setPath("/datasnap/rest/TQUSH/" + metodo);
  QNetworkRequest request(url);
  Asegurar(request, autoridades_);
  // Redirects are not followed for remote calls: a 302 comes back as a status and is thrown below
  // as an error.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  request.setTransferTimeout(timeoutMs);
  const RespuestaQUSH r =
      EsperarRespuestaQUSH(red_->post(request, QJsonDocument(argumentos).toJson(QJsonDocument::Compact)));
  const QJsonObject cuerpo = QJsonDocument::fromJson(r.cuerpo).object();
  // The service's own text comes first, because a refusal can arrive with a 4xx or 5xx status and
  // the general message would hide its cause.
  if (cuerpo.value("error").isString()) throw ErrorQUSH(cuerpo.value("error").toString().toStdString(), r.status);
  // Status 0 means that no HTTP reply arrived, so that case passes on to the transfer error below.
  // Qt also reports HTTP error statuses as failed transfers, which is why the status is tested
  // before `transferida`.
  if (r.status != 0 && (r.status < 200 || r.status >= 300)) {
    throw ErrorQUSH("El servicio de actualizaciones ha respondido " + std::to_string(r.status) + " a " +
                        metodo.toStdString(),
                    r.status);
  }
  if (!r.transferida) throw ErrorQUSH(r.error.toStdString());
  const QJsonValue resultado = cuerpo.value("result");
  if (!resultado.isArray() || resultado.toArray().isEmpty()) {
    throw ErrorQUSH("Respuesta no válida del servicio de actualizaciones a " + metodo.toStdString());
  }
  // The transport unwraps only the first value; checking its type is left to the proxy.
  return resultado.toArray().at(0);
}

// ---------------------------------------------------------------------------------------------

TQUSHClient::TQUSHClient(TQUSHCanal* canal, QUrl base, int timeoutMs)
    : canal_(canal), base_(std::move(base)), timeoutMs_(timeoutMs) {
  if (canal_ == nullptr) throw std::logic_error("Connection cannot be nil.  Make sure the connection has been opened.");
}

std::string TQUSHClient::Texto(const QString& metodo, const QJsonArray& argumentos) {
  const QJsonValue v = canal_->Invocar(base_, metodo, argumentos, timeoutMs_);
  if (!v.isString()) throw ErrorQUSH("Respuesta no válida del servicio de actualizaciones a " + metodo.toStdString());
  return v.toString().toStdString();
}

std::string TQUSHClient::GetActualizaciones(const std::string& productCode) {
  return Texto("GetActualizaciones", QJsonArray{QString::fromStdString(productCode)});
}

std::string TQUSHClient::GetActualizaciones2(const std::string& productCode, int32_t customerNumber) {
  return Texto("GetActualizaciones2", QJsonArray{QString::fromStdString(productCode), customerNumber});
}

std::string TQUSHClient::GetDatosAPP(const std::string& productCode) {
  return Texto("GetDatosAPP", QJsonArray{QString::fromStdString(productCode)});
}

int32_t TQUSHClient::InsertLOG(const std::string& hostName, const std::string& osDescription,
                               const std::string& message, int32_t number) {
  const QJsonValue v = canal_->Invocar(base_, "InsertLOG",
                                       QJsonArray{QString::fromStdString(hostName), QString::fromStdString(osDescription),
                                                  QString::fromStdString(message), number},
                                       timeoutMs_);
  // Unlike Texto, this does not throw on a value of another type: toInt gives 0 for it.
  return v.toInt();
}

// ---------------------------------------------------------------------------------------------

namespace {
// Points either to an instance lent through SetGlobal, which its caller owns, or to the one held
// by gQUSHClientPropio.
TdmQUSHClient* gQUSHClient = nullptr;
std::unique_ptr<TdmQUSHClient> gQUSHClientPropio;
}  // namespace

TdmQUSHClient::TdmQUSHClient(Opciones opciones) : opciones_(std::move(opciones)), canal_(opciones_.canal) {
  if (canal_ == nullptr) {
    propio_ = std::make_unique<TQUSHCanalHttps>(opciones_.autoridades);
    canal_ = propio_.get();
  }
}

TdmQUSHClient::~TdmQUSHClient() {
  // The proxy holds a bare pointer to the channel, so it goes before propio_.
  client_.reset();
  // Otherwise Global would keep handing out a destroyed instance.
  if (gQUSHClient == this) gQUSHClient = nullptr;
}

TdmQUSHClient& TdmQUSHClient::Global() {
  if (gQUSHClient == nullptr) {
    Opciones o;
    o.carpetaPrograma = QCoreApplication::applicationDirPath().toStdString();
    gQUSHClientPropio = std::make_unique<TdmQUSHClient>(std::move(o));
    gQUSHClient = gQUSHClientPropio.get();
    // Its network objects go with the application, not after it.
    qAddPostRoutine([] { gQUSHClientPropio.reset(); });
  }
  return *gQUSHClient;
}

void TdmQUSHClient::SetGlobal(TdmQUSHClient* instancia) { gQUSHClient = instancia; }

bool TdmQUSHClient::Connect() {
  // qush.ini is not read again once the proxy exists, so later changes to host, port or timeouts
  // do not reach it.
  if (client_) return true;
  try {
    parametros_ = TParametrosQUSH::Leer(IniPath());
  } catch (const std::exception& e) {
    throw ErrorQUSH(std::string("Error abriendo conexión remota:\r\n") + e.what());
  }
  const QUrl base = parametros_.Base();
  if (!base.isValid() || base.host().isEmpty() || base.port() < 0) {
    throw ErrorQUSH("Error abriendo conexión remota:\r\nDirección no válida: " + parametros_.HostName + ":" +
                    parametros_.Port);
  }
  // A request takes a single transfer timeout, so the two settings are added: the defaults give
  // 2000 + 3000 = 5000 ms.
  const int timeout = MilisegundosQUSH(parametros_.ConnectTimeout, 2000) +
                      MilisegundosQUSH(parametros_.CommunicationTimeout, 3000);
  client_ = std::make_unique<TQUSHClient>(canal_, base, timeout);
  return true;
}

bool TdmQUSHClient::CheckAlive() {
  try {
    const TDateTime ahora = opciones_.reloj ? opciones_.reloj() : TDateTime::Now();
    // Date values count days, hence the factor 24 * 60. The absolute value makes a clock set back
    // by 20 minutes lead to a new probe too, instead of keeping the old answer until the clock
    // catches up.
    const double minutos = std::fabs(ahora.value - LastProbeTime.value) * 24.0 * 60.0;
    if (std::floor(minutos + 1e-9) < 15.0) return ServiceAvailable;
    // Read afresh for each new probe, so a changed URL counts here even while Connect keeps its
    // settings.
    const std::string url = TParametrosQUSH::Leer(IniPath()).URL;
    // The second attempt is made only when the first fails. The time is noted after each one, so a
    // failure is remembered like a success.
    for (int intento = 0; intento < 2; ++intento) {
      ServiceAvailable = canal_->Sondear(QUrl(QString::fromStdString(url)), 2000);
      LastProbeTime = opciones_.reloj ? opciones_.reloj() : TDateTime::Now();
      if (ServiceAvailable) break;
    }
  } catch (...) {
    // When reading qush.ini throws, LastProbeTime stays as it was, so the next call can try again
    // at once.
    ServiceAvailable = false;
  }
  return ServiceAvailable;
}
