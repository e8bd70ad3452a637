/*
 * Sends blocking GET requests to the service and turns the outcome into a status code or an error
 * text. ProbeServiceUrl calls Get for the `online` method, then judges the reply in stages: no
 * reply, a status other than 200, a body of the wrong shape, or an answer. Exceptions end inside
 * Get, so callers look at the returned value.
 */
#include "console/sonda_servicio.h"

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <rapidjson/document.h>

#include <istream>

namespace sonda {

int Get(const consola::DireccionServicio& direccion, const std::string& ruta, std::string* cuerpo,
        std::string* error, std::chrono::milliseconds espera) {
  try {
    if (!consola::HostValido(direccion.ip) || !consola::PuertoValido(direccion.puerto)) {
      if (error) *error = "Dirección del servicio no válida: " + direccion.ip + ":" + std::to_string(direccion.puerto);
      return -1;
    }
    Poco::Net::HTTPClientSession sesion(direccion.ip, static_cast<Poco::UInt16>(direccion.puerto));
    // Poco's Timespan takes seconds and microseconds: 2500 ms becomes 2 s and 500000 µs. The same
    // limit applies separately to connecting, sending and receiving.
    const Poco::Timespan plazo(static_cast<long>(espera.count() / 1000), static_cast<long>(espera.count() % 1000) * 1000);
    sesion.setTimeout(plazo, plazo, plazo);
    Poco::Net::HTTPRequest peticion(Poco::Net::HTTPRequest::HTTP_GET, ruta, Poco::Net::HTTPMessage::HTTP_1_1);
    sesion.sendRequest(peticion);
    Poco::Net::HTTPResponse respuesta;
    std::istream& entrada = sesion.receiveResponse(respuesta);
    if (cuerpo) {
      // The service's replies to these calls are a few bytes: a longer one is not read on.
      std::string texto;
      char bloque[4096];
      // The last, short block makes read fail, but gcount still tells its size: a 5000-byte body
      // arrives as 4096 and then 904 bytes.
      while (entrada.read(bloque, sizeof bloque) || entrada.gcount() > 0) {
        texto.append(bloque, static_cast<size_t>(entrada.gcount()));
        if (texto.size() > kMaxRespuesta) {
          if (error) *error = "Respuesta del servicio demasiado larga (más de " + std::to_string(kMaxRespuesta) + " bytes)";
          return -1;
        }
      }
      *cuerpo = std::move(texto);
    }
    return static_cast<int>(respuesta.getStatus());
  } catch (const Poco::Exception& e) {
    if (error) *error = e.displayText();
  } catch (const std::exception& e) {
    if (error) *error = e.what();
  } catch (...) {
    if (error) *error = "error desconocido";
  }
  return -1;
}

ResultadoSonda ProbeServiceUrl(const consola::DireccionServicio& direccion, std::chrono::milliseconds espera) {
  ResultadoSonda r;
  std::string cuerpo;
  const int estado = Get(direccion, "/datasnap/rest/TMesavantServerMethods/online", &cuerpo, &r.error, espera);
  // Without a status the text keeps its initial value and `error` holds the reason.
  if (estado < 0) return r;
  if (estado != 200) {
    r.textoEstado = "Estado del servicio (url): Sin respuesta";
    return r;
  }
  rapidjson::Document doc;
  doc.Parse(cuerpo.c_str(), cuerpo.size());
  // IsObject has to come before HasMember, which rapidjson allows on objects only.
  if (!doc.HasParseError() && doc.IsObject() && doc.HasMember("result")) {
    r.respondido = true;
    r.textoEstado = "Estado del servicio (url): Activo en " + direccion.Base();
  } else {
    r.textoEstado = "Estado del servicio (url): Respuesta errónea";
  }
  return r;
}

}  // namespace sonda
