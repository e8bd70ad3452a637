/*
 * Runs an HTTPS service inside the test process and lets the test script its answers and read back
 * what it was asked. The constructor writes a fresh authority and server certificate, makes two
 * signing keys and starts a Poco server on a free port. Its worker threads create one handler per
 * request, and test and handlers meet in a single Impl guarded by one mutex: setters store
 * replies, handlers record the request, copy what they need and release the lock before sending.
 * Certificates and signing keys are set before the server starts and are then read without the
 * lock.
 */
#include "qush_servidor_prueba.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/Net/SecureServerSocket.h>
#include <Poco/StreamCopier.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace qush_prueba {

namespace {

// One deleter for the three OpenSSL types, so that an exception halfway through building a
// certificate still frees what was made.
struct LiberarOpenSSLQUSH {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(X509* p) const { X509_free(p); }
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
using ClaveQUSHPrueba = std::unique_ptr<EVP_PKEY, LiberarOpenSSLQUSH>;
using CertificadoQUSHPrueba = std::unique_ptr<X509, LiberarOpenSSLQUSH>;

// `valor` uses OpenSSL's configuration syntax. The context gives the extension code the
// certificate and its issuer; "hash" needs it to find the public key, so the key must already be
// set in `cert`.
void ExtensionCertificadoQUSH(X509* cert, X509* emisor, int nid, const char* valor) {
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, emisor, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, valor);
  if (ext == nullptr) throw std::runtime_error("extensión de certificado");
  // The certificate takes its own copy, so the extension is freed here in either case.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// With `emisor` and `claveEmisor` null the certificate is issued and signed by itself, which is
// how the authority is made. The caller keeps ownership of the keys and the issuer.
CertificadoQUSHPrueba CertificadoFirmadoQUSH(EVP_PKEY* clave, const char* cn, X509* emisor, EVP_PKEY* claveEmisor,
                                           bool autoridad, long serie) {
  CertificadoQUSHPrueba cert(X509_new());
  // X.509 counts versions from zero: 2 means version 3, the one that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serie);
  // Valid from an hour ago, which tolerates a small clock difference, until two days from now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400L * 2);
  X509_set_pubkey(cert.get(), clave);
  X509_NAME* nombre = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(nombre, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  X509* firmante = emisor != nullptr ? emisor : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(firmante));
  if (autoridad) {
    ExtensionCertificadoQUSH(cert.get(), firmante, NID_basic_constraints, "critical,CA:TRUE");
    ExtensionCertificadoQUSH(cert.get(), firmante, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    ExtensionCertificadoQUSH(cert.get(), firmante, NID_basic_constraints, "critical,CA:FALSE");
    ExtensionCertificadoQUSH(cert.get(), firmante, NID_ext_key_usage, "serverAuth");
    ExtensionCertificadoQUSH(cert.get(), firmante, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  }
  ExtensionCertificadoQUSH(cert.get(), firmante, NID_subject_key_identifier, "hash");
  // Signing comes last because the signature covers the names, dates, key and extensions set
  // above; a later change would invalidate it.
  X509_sign(cert.get(), claveEmisor != nullptr ? claveEmisor : clave, EVP_sha256());
  return cert;
}

// Either pointer may be null and is then left out, so one function writes both certificate files
// and key files. The key is written without encryption.
void EscribirPemQUSH(const std::filesystem::path& ruta, X509* cert, EVP_PKEY* clave) {
  BIO* bio = BIO_new_file(ruta.c_str(), "w");
  if (bio == nullptr) throw std::runtime_error("no se puede escribir " + ruta.string());
  if (cert != nullptr) PEM_write_bio_X509(bio, cert);
  if (clave != nullptr) PEM_write_bio_PrivateKey(bio, clave, nullptr, nullptr, 0, nullptr, nullptr);
  BIO_free(bio);
}

std::string FirmaBase64QUSH(EVP_PKEY* clave, const std::string& datos) {
  std::unique_ptr<EVP_MD_CTX, LiberarOpenSSLQUSH> ctx(EVP_MD_CTX_new());
  size_t largo = 0;
  // No digest is named because Ed25519 does its own hashing; it also requires the one-shot
  // EVP_DigestSign instead of updates in pieces.
  EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, clave);
  const auto* d = reinterpret_cast<const unsigned char*>(datos.data());
  // A null output buffer asks for the length alone; the second call then fills a string of that
  // size.
  EVP_DigestSign(ctx.get(), nullptr, &largo, d, datos.size());
  std::string firma(largo, '\0');
  EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(firma.data()), &largo, d, datos.size());
  firma.resize(largo);
  return QByteArray::fromStdString(firma).toBase64().toStdString();
}

}  // namespace

// The authority's private key is never written and is freed on return, so no further certificate
// can be signed by this authority. The serial numbers 1 and 2 differ because an issuer must not
// repeat one.
TCertificadosQUSH CrearCertificadosQUSH(const std::filesystem::path& carpeta) {
  std::filesystem::create_directories(carpeta);
  ClaveQUSHPrueba claveCA(EVP_EC_gen("P-256"));
  ClaveQUSHPrueba claveServidor(EVP_EC_gen("P-256"));
  CertificadoQUSHPrueba ca = CertificadoFirmadoQUSH(claveCA.get(), "Autoridad de prueba Q.U.S.H.", nullptr, nullptr, true, 1);
  CertificadoQUSHPrueba servidor =
      CertificadoFirmadoQUSH(claveServidor.get(), "127.0.0.1", ca.get(), claveCA.get(), false, 2);
  TCertificadosQUSH c;
  c.carpeta = carpeta;
  c.autoridadPem = carpeta / "autoridad.pem";
  c.servidorPem = carpeta / "servidor.pem";
  c.servidorClavePem = carpeta / "servidor.key";
  EscribirPemQUSH(c.autoridadPem, ca.get(), nullptr);
  EscribirPemQUSH(c.servidorPem, servidor.get(), nullptr);
  EscribirPemQUSH(c.servidorClavePem, nullptr, claveServidor.get());
  return c;
}

// Lives on the heap so that the handlers' references to it stay valid for as long as the server
// runs.
struct TServidorQUSHPrueba::Impl {
  mutable std::mutex mutex;
  std::string datosApp, actualizaciones, actualizaciones2;
  std::map<std::string, Fichero> ficheros;
  // Null until FicheroPorDefecto is called; then it answers for download paths that have no file
  // of their own.
  std::unique_ptr<Fichero> porDefecto;
  // Counts down by one with each probe answered 503.
  int fallosSondeo = 0;
  std::string metodoFallido;
  int sondeos = 0;
  std::vector<Llamada> llamadas;
  // Holds the path of each request, unknown ones and probes included, while `llamadas` holds just
  // the POSTs to remote methods.
  std::vector<std::string> rutas;
  TCertificadosQUSH certificados;
  ClaveQUSHPrueba firma, otraFirma;
  // Declared last, so it is destroyed first, while the data its handlers use still exists.
  std::unique_ptr<Poco::Net::HTTPServer> servidor;
};

namespace {

class ManejadorQUSHPrueba : public Poco::Net::HTTPRequestHandler {
 public:
  explicit ManejadorQUSHPrueba(TServidorQUSHPrueba::Impl& impl) : impl_(impl) {}

  void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override {
    const std::string ruta = request.getURI();
    std::string cuerpo;
    // The body is read before the lock is taken, so a slow sender doesn't hold up other requests
    // or the test's own thread.
    Poco::StreamCopier::copyToString(request.stream(), cuerpo);
    const std::string prefijo = "/datasnap/rest/TQUSH/";
    std::unique_lock<std::mutex> cierre(impl_.mutex);
    impl_.rutas.push_back(ruta);
    if (ruta == prefijo + "IsAlive") {
      ++impl_.sondeos;
      const bool falla = impl_.fallosSondeo > 0;
      if (falla) --impl_.fallosSondeo;
      // The outcome was settled under the lock, so two probes at once can't both use up the same
      // remaining failure.
      cierre.unlock();
      response.setStatusAndReason(falla ? Poco::Net::HTTPResponse::HTTP_SERVICE_UNAVAILABLE : Poco::Net::HTTPResponse::HTTP_OK);
      response.send() << (falla ? "" : "true");
      return;
    }
    if (ruta.rfind(prefijo, 0) == 0 && request.getMethod() == "POST") {
      const std::string metodo = ruta.substr(prefijo.size());
      // Recorded before the failure check, so a call answered with 500 still shows up in
      // Llamadas().
      impl_.llamadas.push_back({metodo, cuerpo});
      QJsonValue resultado;
      if (metodo == impl_.metodoFallido) {
        cierre.unlock();
        const std::string json = "{\"error\":\"Fallo de " + metodo + "\"}";
        response.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_INTERNAL_SERVER_ERROR);
        response.setContentType("application/json");
        response.setContentLength(static_cast<std::streamsize>(json.size()));
        response.send() << json;
        return;
      }
      if (metodo == "GetDatosAPP") resultado = QString::fromStdString(impl_.datosApp);
      else if (metodo == "GetActualizaciones") resultado = QString::fromStdString(impl_.actualizaciones);
      else if (metodo == "GetActualizaciones2") resultado = QString::fromStdString(impl_.actualizaciones2);
      else if (metodo == "InsertLOG") resultado = 1;
      cierre.unlock();
      QJsonObject respuesta;
      if (resultado.isUndefined()) respuesta["error"] = "Método desconocido";
      else respuesta["result"] = QJsonArray{resultado};
      const QByteArray json = QJsonDocument(respuesta).toJson(QJsonDocument::Compact);
      response.setContentType("application/json");
      response.setContentLength(json.size());
      response.send().write(json.constData(), json.size());
      return;
    }
    if (ruta.rfind("/descargas/", 0) == 0) {
      TServidorQUSHPrueba::Fichero f;
      bool hay = false;
      if (auto it = impl_.ficheros.find(ruta); it != impl_.ficheros.end()) {
        // The file is copied under the lock. Sending may take long with pauses, and meanwhile the
        // test may replace the entry or ask for counts.
        f = it->second;
        hay = true;
      } else if (impl_.porDefecto) {
        f = *impl_.porDefecto;
        hay = true;
      }
      cierre.unlock();
      if (hay) {
        response.setContentType("application/octet-stream");
        response.setContentLength(static_cast<std::streamsize>(f.datos.size()));
        std::ostream& salida = response.send();
        const size_t trozo = f.trozo == 0 ? f.datos.size() : f.trozo;
        // Ten bytes with `trozo` 4 go out as 4, 4 and 2. An empty file skips the loop, which
        // matters because the step would then be 0. A client that hangs up turns the stream bad
        // and ends the loop early.
        for (size_t k = 0; k < f.datos.size() && salida.good(); k += trozo) {
          salida.write(f.datos.data() + k, static_cast<std::streamsize>(std::min(trozo, f.datos.size() - k)));
          salida.flush();
          if (f.pausaMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(f.pausaMs));
        }
        return;
      }
    }
    // A download path without a file arrives here already unlocked, other paths still locked;
    // unlocking twice would throw.
    if (cierre.owns_lock()) cierre.unlock();
    response.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_NOT_FOUND);
    response.setContentLength(0);
    response.send();
  }

 private:
  TServidorQUSHPrueba::Impl& impl_;
};

class FabricaQUSHPrueba : public Poco::Net::HTTPRequestHandlerFactory {
 public:
  explicit FabricaQUSHPrueba(TServidorQUSHPrueba::Impl& impl) : impl_(impl) {}
  Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override {
    // The server takes ownership of the handler and deletes it after the request.
    return new ManejadorQUSHPrueba(impl_);
  }

 private:
  TServidorQUSHPrueba::Impl& impl_;
};

}  // namespace

TServidorQUSHPrueba::TServidorQUSHPrueba(const std::filesystem::path& carpeta) : impl_(std::make_unique<Impl>()) {
  impl_->certificados = CrearCertificadosQUSH(carpeta);
  impl_->firma.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  impl_->otraFirma.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  // Poco's SSL layer must be initialized before a context is created, and the context reads the
  // PEM files, so they are written first.
  Poco::Net::initializeSSL();
  // VERIFY_NONE applies to this side alone: clients are not asked for a certificate, while they
  // still check the server's.
  Poco::Net::Context::Ptr contexto = new Poco::Net::Context(
      Poco::Net::Context::TLS_SERVER_USE, impl_->certificados.servidorClavePem.string(),
      impl_->certificados.servidorPem.string(), "", Poco::Net::Context::VERIFY_NONE, 9, false,
      "ALL:!ADH:!LOW:!EXP:!MD5:@STRENGTH");
  // Port 0 lets the system pick a free one; the real number is read back from the bound socket.
  Poco::Net::SecureServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0), 64, contexto);
  puerto_ = socket.address().port();
  auto* parametros = new Poco::Net::HTTPServerParams;
  parametros->setMaxThreads(8);
  // Each request uses a connection of its own, so no idle connection keeps a worker thread busy.
  parametros->setKeepAlive(false);
  impl_->servidor = std::make_unique<Poco::Net::HTTPServer>(new FabricaQUSHPrueba(*impl_), socket, parametros);
  impl_->servidor->start();
}

// true also cuts connections in progress, so a slow download doesn't delay the end of a test.
TServidorQUSHPrueba::~TServidorQUSHPrueba() { impl_->servidor->stopAll(true); }

QList<QSslCertificate> TServidorQUSHPrueba::Autoridad() const {
  return QSslCertificate::fromPath(QString::fromStdString(impl_->certificados.autoridadPem.string()));
}

std::string TServidorQUSHPrueba::ClavePublica() const {
  unsigned char* der = nullptr;
  // With a null pointer OpenSSL allocates the buffer itself, and OPENSSL_free must release it.
  const int largo = i2d_PUBKEY(impl_->firma.get(), &der);
  const std::string texto = QByteArray(reinterpret_cast<const char*>(der), largo).toBase64().toStdString();
  OPENSSL_free(der);
  return texto;
}

std::string TServidorQUSHPrueba::Firmar(const std::string& datos) const {
  return FirmaBase64QUSH(impl_->firma.get(), datos);
}

std::string TServidorQUSHPrueba::FirmarConOtraClave(const std::string& datos) const {
  return FirmaBase64QUSH(impl_->otraFirma.get(), datos);
}

// Replaces an existing ini as a whole, which tests use to return to a working address after
// writing a bad one.
void TServidorQUSHPrueba::EscribirQushIni(const std::filesystem::path& carpeta) const {
  std::filesystem::create_directories(carpeta);
  std::ofstream ini(carpeta / "qush.ini");
  ini << "[Server]\nHostName=127.0.0.1\nPort=" << puerto_ << "\nURL=" << Base()
      << "/datasnap/rest/TQUSH/IsAlive\nClavePublica=" << ClavePublica() << "\n";
}

void TServidorQUSHPrueba::SetDatosAPP(std::string r) {
  std::lock_guard<std::mutex> l(impl_->mutex);
  impl_->datosApp = std::move(r);
}
void TServidorQUSHPrueba::SetActualizaciones(std::string r) {
  std::lock_guard<std::mutex> l(impl_->mutex);
  impl_->actualizaciones = std::move(r);
}
void TServidorQUSHPrueba::SetActualizaciones2(std::string r) {
  std::lock_guard<std::mutex> l(impl_->mutex);
  impl_->actualizaciones2 = std::move(r);
}
void TServidorQUSHPrueba::PonerFichero(const std::string& ruta, Fichero f) {
  std::lock_guard<std::mutex> l(impl_->mutex);
  impl_->ficheros[ruta] = std::move(f);
}
void TServidorQUSHPrueba::FicheroPorDefecto(Fichero f) {
  std::lock_guard<std::mutex> l(impl_->mutex);
  impl_->porDefecto = std::make_unique<Fichero>(std::move(f));
}
// Sets the remaining failures and doesn't add to them: 1 after 3 leaves one.
void TServidorQUSHPrueba::FallarSondeos(int veces) {
  std::lock_guard<std::mutex> l(impl_->mutex);
  impl_->fallosSondeo = veces;
}
void TServidorQUSHPrueba::FallarMetodo(std::string metodo) {
  std::lock_guard<std::mutex> l(impl_->mutex);
  impl_->metodoFallido = std::move(metodo);
}
int TServidorQUSHPrueba::Sondeos() const {
  std::lock_guard<std::mutex> l(impl_->mutex);
  return impl_->sondeos;
}
// Returns a copy, so the caller can walk through it while new requests arrive.
std::vector<TServidorQUSHPrueba::Llamada> TServidorQUSHPrueba::Llamadas() const {
  std::lock_guard<std::mutex> l(impl_->mutex);
  return impl_->llamadas;
}
std::vector<std::string> TServidorQUSHPrueba::RutasPedidas() const {
  std::lock_guard<std::mutex> l(impl_->mutex);
  return impl_->rutas;
}

}  // namespace qush_prueba
