/*
 * Sends one command to a device as a single UDP datagram and logs the outcome. Enviar checks the
 * address, has Carga build the text and picks its log messages from TextosDeComando. UDP brings no
 * confirmation, so true means the datagram was handed over for sending, not that the device
 * received it.
 */
#include "console/comandos_dispositivo.h"

#include <QHostAddress>
#include <QUdpSocket>

namespace comandos_dispositivo {

namespace {

struct TextosComando {
  const char* exito;
  const char* error;
};

// Enviar appends the address to the success text and the reason to the error text, hence the
// trailing blanks.
TextosComando TextosDeComando(Comando c) {
  switch (c) {
    case Comando::DescargarConfiguracion: return {"Configuración solicitada a la ip ", "Error solicitando configuración "};
    case Comando::EnviarConfiguracion: return {"Configuración enviada a la ip ", "Error enviando configuración "};
    case Comando::Identificar:
      return {"Enviado mensaje de identificación al dispositivo con ip ", "Error identificando dispositivo "};
  }
  return {"", ""};
}

}  // namespace

// Only EnviarConfiguracion uses the configuration: "a=1" gives "MSG_UPDATE_CONFIG|a=1".
std::string Carga(Comando comando, const std::string& configuracion) {
  switch (comando) {
    case Comando::DescargarConfiguracion: return "MSG_DOWNLOAD_CONFIG";
    case Comando::EnviarConfiguracion: return "MSG_UPDATE_CONFIG|" + configuracion;
    case Comando::Identificar: return "MSG_IDENTIFICAR";
  }
  return {};
}

// setAddress parses numeric addresses and does no name lookup, so a host name is refused here.
bool DireccionUnicast(const std::string& direccion) {
  QHostAddress a;
  if (!a.setAddress(QString::fromStdString(direccion))) return false;
  if (a.isNull() || a.isMulticast() || a.isBroadcast()) return false;
  if (a == QHostAddress(QHostAddress::AnyIPv4) || a == QHostAddress(QHostAddress::AnyIPv6)) return false;
  return true;
}

bool Enviar(Comando comando, const std::string& direccion, uint16_t puerto, const LogWriter& log,
            const std::string& configuracion) {
  const TextosComando textos = TextosDeComando(comando);
  auto escribir = [&log](int nivel, const std::string& m) {
    if (log) log(nivel, "Sistema", m);
  };
  try {
    // Handled apart from a malformed address, as a warning that tells the operator how to get the
    // address registered again.
    if (direccion.empty()) {
      escribir(kLogWarning,
               "No se ha podido encontrar la IP del dispositivo seleccionado. Vuelva a iniciar sesión en MesaV@nt en "
               "el dispositivo para actualizar la conexión.");
      return false;
    }
    if (!DireccionUnicast(direccion)) {
      escribir(kLogError, std::string(textos.error) + "la dirección " + direccion + " no es la de un dispositivo.");
      return false;
    }
    const std::string carga = Carga(comando, configuracion);
    QUdpSocket socket;
    const qint64 enviado = socket.writeDatagram(carga.data(), static_cast<qint64>(carga.size()),
                                                QHostAddress(QString::fromStdString(direccion)), puerto);
    // writeDatagram returns -1 on failure, which this comparison covers too.
    if (enviado != static_cast<qint64>(carga.size())) {
      escribir(kLogError, std::string(textos.error) + socket.errorString().toStdString());
      return false;
    }
    escribir(kLogInformation, std::string(textos.exito) + direccion);
    return true;
  } catch (const std::exception& e) {
    escribir(kLogError, std::string(textos.error) + e.what());
  } catch (...) {
    escribir(kLogError, textos.error);
  }
  return false;
}

}  // namespace comandos_dispositivo
