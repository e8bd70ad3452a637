// The commands the console sends straight to one handheld device, as one UDP datagram to the
// address the device last connected from: ask it to upload its configuration, restore a stored
// configuration, or identify itself. Commands go to that one address only, never broadcast.
#pragma once

#include <cstdint>
#include <string>

#include "service/service_log.h"

namespace comandos_dispositivo {

enum class Comando { DescargarConfiguracion, EnviarConfiguracion, Identificar };

// The payload of a command: "MSG_DOWNLOAD_CONFIG", "MSG_UPDATE_CONFIG|" + the configuration's
// text (as it is, UTF-8 included), "MSG_IDENTIFICAR".
std::string Carga(Comando comando, const std::string& configuracion = {});

// Whether `direccion` is one host's address (IPv4 or IPv6), not a broadcast, multicast or
// unspecified one.
bool DireccionUnicast(const std::string& direccion);

// Sends the command to `direccion`:`puerto` and logs the outcome (category "Sistema"): level 1
// when the device has no address, level 2 on success, level 0 on an error (an address that is
// not one host's included). True when the datagram was sent. Never throws.
bool Enviar(Comando comando, const std::string& direccion, uint16_t puerto, const LogWriter& log,
            const std::string& configuracion = {});

}  // namespace comandos_dispositivo
