// The console's search for a newer version of itself: silent (20 seconds after start, the form
// shown only when an update exists and the operator accepts it) or interactive (the form at
// once). A downloaded installer is never run: once its signature has checked, its folder is
// opened for the operator.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "console/actualizacion_dialogo.h"
#include "foundation/version.h"
#include "platform/date_time.h"
#include "service/service_log.h"

class IniFile;
class QWidget;
class TdmQUSHClient;
class TMesavantServerData;

struct TOpcionesActualizacion {
  IniFile* ini = nullptr;  // the service ini: the check-on-start choice, "Lastcheck"
  std::string productCode = "KSRV";
  TVersion version;
  int32_t customerNumber = 0;
  // Whether the console reached the system database; no search runs without it.
  std::function<bool()> sistemaConectado;
  LogWriter log;
  std::filesystem::path carpetaDatosUsuario;  // downloads go below it, to Pelkor/PKupdates/<code>
  TAbridorActualizacion abrir;                // the desktop's opener (folders, release notes)
  TdmQUSHClient* servicio = nullptr;          // TdmQUSHClient::Global() when null
  std::function<TDateTime()> reloj;           // TDateTime::Now when empty
};

// The whole update search, silent or not, whatever the "check on start" choice holds (it only
// presets the form's check box). Every error ends in the log as "Error buscando actualización:
// <why>".
void BuscarActualizaciones(QWidget* ventana, bool silencioso, const TOpcionesActualizacion& opciones);

// The options for the console's own data module: its service ini, product code and version,
// log writer and system database; the customer number is "<code>"/"NumeroCliente" of the
// service ini (0 when missing); downloads go to the user's application-data folder.
TOpcionesActualizacion OpcionesActualizacionConsola(TMesavantServerData& data);
