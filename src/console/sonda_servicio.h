// The HTTP requests the console makes to its own service: the watchdog's probe of the service's
// `online` method, and the notification test. Both run in-process with a time-out, to an address
// and port that are checked first.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "console/reglas_consola.h"

namespace sonda {

inline constexpr std::chrono::milliseconds kEsperaSonda{5000};
// The longest reply body read; a longer one fails the request.
inline constexpr size_t kMaxRespuesta = 64 * 1024;

struct ResultadoSonda {
  bool respondido = false;
  std::string textoEstado = "Control del servicio ";
  std::string error;  // the request's failure, when it failed
};

// GET <service>/online: answered when the reply is 200 and its body a JSON object with a member
// "result". Never throws.
ResultadoSonda ProbeServiceUrl(const consola::DireccionServicio& direccion,
                               std::chrono::milliseconds espera = kEsperaSonda);

// GET of `url` (http only, host and port checked): the status code, or -1 with `error` filled
// when the request could not be made or its body (read only when `cuerpo` is given) is longer
// than kMaxRespuesta. Never throws.
int Get(const consola::DireccionServicio& direccion, const std::string& ruta, std::string* cuerpo,
        std::string* error, std::chrono::milliseconds espera = kEsperaSonda);

}  // namespace sonda
