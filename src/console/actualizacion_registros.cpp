/*
 * Reads the update service's quoted comma text into items, fills the program and update records
 * from them, and fetches, checks and stores an installer. LoadFromReply takes its values by name
 * through ValorTextoComa. Download builds the target name, waits in TClienteDescarga::Get, checks
 * the signature on the bytes in memory and only then writes the file. Http, Programa,
 * CarpetaDatosUsuario and ClavePublica have to be set before Download, which otherwise ends in a
 * reported failure. CancelDownload is meant to run from an event handled while Get waits; the two
 * share Http and Cancelled.
 */
#include "console/actualizacion_registros.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <cstdio>
#include <fstream>
#include <memory>
#include <system_error>
#include <utility>

#include "console/qush_cliente.h"
#include "platform/text.h"

// Each pass reads one quoted or plain item, then the blanks and at most one comma behind it. The
// text a,"b ""c""",,d gives four items: a, then b "c", then an empty one, then d.
std::vector<std::string> LeerTextoComa(const std::string& texto) {
  std::vector<std::string> items;
  size_t i = 0;
  const size_t n = texto.size();
  // False past the end, so the loops that skip blanks stop there. The unsigned cast keeps bytes
  // above 0x7F, as in UTF-8 letters, from counting as blanks.
  auto blanco = [&](size_t k) { return k < n && static_cast<unsigned char>(texto[k]) <= ' '; };
  while (blanco(i)) ++i;
  while (i < n) {
    std::string item;
    if (texto[i] == '"') {
      ++i;
      while (i < n) {
        if (texto[i] == '"') {
          // A doubled quote is one literal quote and the item goes on; a single one closes it.
          // Without a closing quote the item runs to the end of the text.
          if (i + 1 < n && texto[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += texto[i++];
      }
    } else {
      const size_t inicio = i;
      while (i < n && static_cast<unsigned char>(texto[i]) > ' ' && texto[i] != ',') ++i;
      item = texto.substr(inicio, i - inicio);
    }
    items.push_back(std::move(item));
    while (blanco(i)) ++i;
    if (i < n && texto[i] == ',') {
      // A comma as the very last character still announces an item, so "a," gives a and an empty
      // item; the outer loop would end without adding it.
      if (i + 1 == n) items.emplace_back();
      do ++i;
      while (blanco(i));
    }
  }
  return items;
}

// Writes the form LeerTextoComa reads back: the items {a b, empty, c} become "a b","",c with
// quotes only where they are needed.
std::string EscribirTextoComa(const std::vector<std::string>& items) {
  std::string texto;
  for (size_t k = 0; k < items.size(); ++k) {
    if (k > 0) texto += ',';
    const std::string& item = items[k];
    // An empty item is written as "" because a list holding just one empty item would otherwise
    // look the same as an empty list.
    bool comillas = item.empty();
    for (const char c : item) comillas = comillas || static_cast<unsigned char>(c) <= ' ' || c == ',' || c == '"';
    if (!comillas) {
      texto += item;
      continue;
    }
    texto += '"';
    for (const char c : item) {
      if (c == '"') texto += '"';
      texto += c;
    }
    texto += '"';
  }
  return texto;
}

// Splits at the first '=' only, so a base64 value keeps its padding: firma=ab== gives ab==. A
// missing name and an empty value look the same to the caller.
std::string ValorTextoComa(const std::vector<std::string>& items, const std::string& nombre) {
  for (const std::string& item : items) {
    const size_t igual = item.find('=');
    if (igual != std::string::npos && text::SameText(std::string_view(item).substr(0, igual), nombre)) {
      return item.substr(igual + 1);
    }
  }
  return {};
}

namespace {

// A missing item arrives here as empty text, and the exception quotes the text as it was received.
int32_t EnteroActualizacion(const std::vector<std::string>& items, const char* nombre) {
  const std::string valor = ValorTextoComa(items, nombre);
  const auto v = text::ParseInteger<int32_t>(valor, text::NumberRules{text::Blanks::None, true});
  if (!v) throw ErrorConversionActualizacion("'" + valor + "' is not a valid integer value");
  return *v;
}

// One deleter for both OpenSSL handles, chosen by pointer type, so that each early return of
// ComprobarFirmaInstalador frees what it holds.
struct LiberarClaveActualizacion {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};

}  // namespace

// Works on the part before any query or fragment: "files/Setup..exe?v=2" becomes "Setup..exe" and
// then "Setup.exe". CarpetaDescarga also passes the product code through here to get a folder
// name.
std::string NombreInstaladorLimpio(const std::string& url) {
  std::string ruta = url.substr(0, url.find_first_of("?#"));
  const size_t barra = ruta.find_last_of("/\\");
  if (barra != std::string::npos) ruta = ruta.substr(barra + 1);
  std::string limpio;
  for (const char c : ruta) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == ':') continue;
    // Compares with the last character kept, not the last one read, so dots separated only by
    // dropped characters collapse too.
    if (c == '.' && !limpio.empty() && limpio.back() == '.') continue;
    limpio += c;
  }
  // After this step ".." has nothing left and ends in the exception below instead of naming a
  // parent folder.
  const size_t inicio = limpio.find_first_not_of(". ");
  limpio = inicio == std::string::npos ? std::string() : limpio.substr(inicio);
  while (!limpio.empty() && limpio.back() == ' ') limpio.pop_back();
  if (limpio.empty()) throw std::runtime_error("La dirección del instalador no termina en un nombre de fichero válido.");
  return limpio;
}

std::string ComprobarFirmaInstalador(const QByteArray& datos, const std::string& firmaBase64,
                                     const std::string& claveBase64) {
  // Strict decoding: a stray character makes the whole key invalid instead of being skipped.
  const auto clave = QByteArray::fromBase64Encoding(QByteArray::fromStdString(claveBase64),
                                                    QByteArray::AbortOnBase64DecodingErrors);
  // d2i_PUBKEY moves the pointer it is given, so it gets this copy and not the buffer's own.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(clave.decoded.constData());
  std::unique_ptr<EVP_PKEY, LiberarClaveActualizacion> pkey(
      clave ? d2i_PUBKEY(nullptr, &p, static_cast<long>(clave.decoded.size())) : nullptr);
  if (!pkey) return "La clave de firma de las actualizaciones no es válida.";
  if (firmaBase64.empty()) return "La actualización no trae firma.";
  const auto firmaBytes = QByteArray::fromBase64Encoding(QByteArray::fromStdString(firmaBase64),
                                                         QByteArray::AbortOnBase64DecodingErrors);
  if (!firmaBytes) return "La firma de la actualización no es válida.";
  const int tipo = EVP_PKEY_get_base_id(pkey.get());
  // Ed25519 and Ed448 hash internally, and OpenSSL wants a null digest for them; other key types
  // use SHA-256.
  const EVP_MD* resumen = (tipo == EVP_PKEY_ED25519 || tipo == EVP_PKEY_ED448) ? nullptr : EVP_sha256();
  std::unique_ptr<EVP_MD_CTX, LiberarClaveActualizacion> ctx(EVP_MD_CTX_new());
  // Both calls must return exactly 1, since OpenSSL can report errors with negative values, which
  // would pass as true in a plain test.
  const bool valida =
      ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, resumen, nullptr, pkey.get()) == 1 &&
      EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(firmaBytes.decoded.constData()),
                       static_cast<size_t>(firmaBytes.decoded.size()),
                       reinterpret_cast<const unsigned char*>(datos.constData()), static_cast<size_t>(datos.size())) == 1;
  if (!valida) return "La firma del instalador no corresponde a la clave de firma de las actualizaciones.";
  return {};
}

// ---------------------------------------------------------------------------------------------

TClienteDescarga::TClienteDescarga(QList<QSslCertificate> autoridades)
    : autoridades_(std::move(autoridades)), red_(std::make_unique<QNetworkAccessManager>()) {}

TClienteDescarga::~TClienteDescarga() { Disconnect(); }

// Looks synchronous to its caller but runs a local event loop until the reply finishes. The
// reply's status, error and body are copied out first and judged afterwards, so that the reply is
// released on each of those outcomes.
QByteArray TClienteDescarga::Get(const QUrl& url) {
  if (!url.isValid() || url.scheme() != "https") {
    throw ErrorQUSH("Solo se descargan instaladores por https: " + url.toString().toStdString());
  }
  QNetworkRequest request(url);
  TQUSHCanalHttps::Asegurar(request, autoridades_);
  // A redirect is not followed; its 3xx status reaches the status check below and is thrown as a
  // failure.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  QNetworkReply* reply = red_->get(request);
  actual_ = reply;
  bool empezada = false;
  bool demasiado = false;
  QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                   [this, reply, &empezada, &demasiado](qint64 recibido, qint64 total) {
    // Tests the announced size as well as the received one, so an oversized body is refused as
    // soon as its length is known.
    if (recibido > MaximoBytes || total > MaximoBytes) {
      demasiado = true;
      reply->abort();
      return;
    }
    if (!empezada) {
      empezada = true;
      // Qt reports -1 for an unknown total; the handler gets 0 instead.
      if (OnWorkBegin) OnWorkBegin(total > 0 ? total : 0);
    }
    if (OnWork) OnWork(recibido);
  });
  // A reply that has already finished would not emit finished again, and the loop would wait
  // forever.
  if (!reply->isFinished()) {
    QEventLoop bucle;
    QObject::connect(reply, &QNetworkReply::finished, &bucle, &QEventLoop::quit);
    bucle.exec();
  }
  // Cleared before any handler or throw below, so a later Disconnect does not touch the finished
  // reply.
  actual_ = nullptr;
  if (empezada && OnWorkEnd) OnWorkEnd();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
  const QNetworkReply::NetworkError error = reply->error();
  const QString textoError = reply->errorString();
  QByteArray cuerpo = reply->isOpen() && !demasiado ? reply->readAll() : QByteArray();
  reply->deleteLater();
  // Comes before the status and error checks, because the abort above also leaves a generic
  // cancellation error that would hide the real reason.
  if (demasiado || cuerpo.size() > MaximoBytes)
    throw ErrorQUSH("La descarga supera los " + std::to_string(MaximoBytes) +
                    " bytes que puede tener y se ha interrumpido: " + url.toString().toStdString());
  // Status 0 means no HTTP answer arrived, so that case falls through to the network error.
  if (status != 0 && status != 200) {
    throw ErrorQUSH("HTTP/1.1 " + std::to_string(status) + " " + reason.toStdString(), status);
  }
  if (error != QNetworkReply::NoError) throw ErrorQUSH(textoError.toStdString());
  return cuerpo;
}

// Aborting makes the reply finish, which ends the event loop in Get; Get then throws the abort as
// an error.
void TClienteDescarga::Disconnect() {
  if (actual_ != nullptr) actual_->abort();
}

// ---------------------------------------------------------------------------------------------

TActualizacion::TActualizacion() : fecha(TDateTime::Now()) {}

// The date is checked before any field is assigned, so a bad one leaves the record untouched. A
// bad "minor" comes later: date, addresses and major are then already replaced.
void TActualizacion::LoadFromReply(const std::vector<std::string>& items) {
  const std::string textoFecha = ValorTextoComa(items, "fecha");
  const auto f = TDateTime::Parse(textoFecha);
  if (!f) throw ErrorConversionActualizacion("'" + textoFecha + "' is not a valid date and time");
  fecha = *f;
  urlActualizacion = ValorTextoComa(items, "urlActualizacion");
  urlInstruccionesActualizacion = ValorTextoComa(items, "urlInstruccionesActualizacion");
  urlInstalacion = ValorTextoComa(items, "urlInstalacion");
  urlInstruccionesInstalacion = ValorTextoComa(items, "urlInstruccionesInstalacion");
  major = EnteroActualizacion(items, "major");
  minor = EnteroActualizacion(items, "minor");
  release = EnteroActualizacion(items, "release");
  build = EnteroActualizacion(items, "build");
  firma = ValorTextoComa(items, "firma");
}

// Throws when Programa is null or its code has no usable characters; Download turns that into a
// reported failure.
std::filesystem::path TActualizacion::CarpetaDescarga() const {
  const std::string codigo = NombreInstaladorLimpio(Programa != nullptr ? Programa->ProductCode : std::string());
  return CarpetaDatosUsuario / "Pelkor" / "PKupdates" / codigo;
}

bool TActualizacion::Download(std::string& ruta) {
  auto escribir = [this](const std::string& texto, int imagen) {
    if (StatusWriter) StatusWriter(texto, imagen);
  };
  try {
    const std::string nombre = NombreInstaladorLimpio(urlInstalacion);
    const size_t punto = nombre.rfind('.');
    const std::string extension = punto == std::string::npos ? std::string() : nombre.substr(punto);
    std::string base = nombre;
    if (!extension.empty()) {
      // Removes each occurrence of the extension, searching again from the same position:
      // "inst.exe.exe" becomes "inst.exe" and then "inst", and the extension is added back once
      // after the version.
      for (size_t k = base.find(extension); k != std::string::npos; k = base.find(extension, k)) {
        base.erase(k, extension.size());
      }
    }
    if (CarpetaDatosUsuario.empty()) throw std::runtime_error("No hay carpeta de datos del usuario.");
    const std::filesystem::path carpeta = CarpetaDescarga();
    std::filesystem::create_directories(carpeta);
    const std::filesystem::path destino = carpeta / (base + " " + Version().ToString() + extension);

    // Reset right before the transfer, so that a cancel of an earlier download does not count for
    // this one.
    Cancelled = false;
    if (Http == nullptr) throw std::runtime_error("No hay cliente de descarga.");
    QByteArray datos;
    try {
      datos = Http->Get(QUrl(QString::fromStdString(urlInstalacion), QUrl::TolerantMode));
    } catch (...) {
      // A cancel makes Get throw because of the abort; that exception is dropped here and reported
      // as a cancel, while others go to the outer handler.
      if (!Cancelled) throw;
    }
    Http->Disconnect();
    if (Cancelled) {
      escribir("Descarga cancelada", 1);
      return false;
    }
    escribir("Descarga completa", 0);
    std::error_code ec;
    // The error_code overload keeps a missing earlier file from throwing.
    std::filesystem::remove(destino, ec);
    const std::string motivo = ComprobarFirmaInstalador(datos, firma, ClavePublica);
    if (!motivo.empty()) {
      escribir("Instalador rechazado y eliminado:", 1);
      escribir(motivo, -1);
      return false;
    }
    {
      std::ofstream salida(destino, std::ios::binary | std::ios::trunc);
      salida.write(datos.constData(), datos.size());
      salida.close();
      // Tested after close, which flushes, so a write error that shows up only then is still
      // caught and the partial file removed.
      if (!salida) {
        std::filesystem::remove(destino, ec);
        throw std::runtime_error("No se puede escribir " + destino.string());
      }
    }
    ruta = destino.string();
    return true;
  } catch (const std::exception& e) {
    escribir("Error descargando actualización:", 1);
    escribir(e.what(), -1);
    return false;
  }
}

// The flag may be set after Disconnect: when this runs from Get's event loop, Get can go on only
// once this call has returned, so Download then sees Cancelled as true.
void TActualizacion::CancelDownload() {
  try {
    if (Http != nullptr) Http->Disconnect();
  } catch (const std::exception& e) {
    if (StatusWriter) {
      StatusWriter("Error cerrando conexión:", 1);
      StatusWriter(e.what(), -1);
    }
  }
  Cancelled = true;
}

// ---------------------------------------------------------------------------------------------

void TPrograma::LoadFromReply(const std::vector<std::string>& items) {
  // Checked before any assignment, so a "codigo" that does not parse leaves the program as it was.
  const std::string codigo = ValorTextoComa(items, "codigo");
  const auto v = text::ParseInteger<int32_t>(codigo, text::NumberRules{text::Blanks::None, true});
  if (!v) throw ErrorConversionActualizacion("'" + codigo + "' is not a valid integer value");
  Codigo = static_cast<int16_t>(*v);
  Nombre = ValorTextoComa(items, "nombre");
  Descripcion = ValorTextoComa(items, "descripcion");
}
