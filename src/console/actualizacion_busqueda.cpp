/*
 * Carries one update search from the first log line to the opened download folder, leaving the
 * check itself to the update form. Errors derived from std::exception end in the log instead of
 * reaching the caller. The options built for the console hold callbacks that refer to its data
 * module, so that module must outlive them.
 */
#include "console/actualizacion_busqueda.h"

#include <QCoreApplication>
#include <QString>
#include <system_error>

#include "console/actualizacion_formulario.h"
#include "foundation/vista_paths.h"
#include "platform/ini_file.h"
#include "service/mesavant_server_data.h"

namespace {
constexpr const char* kCategoriaBusquedaActualizacion = "Mesavant GUI";
}

void BuscarActualizaciones(QWidget* ventana, bool silencioso, const TOpcionesActualizacion& opciones) {
  auto escribir = [&](const std::string& mensaje) {
    // Calling an empty std::function would throw, so without a writer the message is dropped.
    if (opciones.log) opciones.log(kLogInformation, kCategoriaBusquedaActualizacion, mensaje);
  };
  // The silent search runs whatever "check on start" holds: that choice only presets the form's
  // check box.
  escribir("Buscando actualizaciones...");
  QCoreApplication::processEvents();
  try {
    // An empty callback counts as not connected: the search is skipped and the closing line is
    // still logged.
    if (opciones.sistemaConectado && opciones.sistemaConectado()) {
      TProgramaInstalado instalado{opciones.productCode, opciones.version};
      TEntornoActualizar entorno;
      entorno.servicio = opciones.servicio;
      entorno.carpetaDatosUsuario = opciones.carpetaDatosUsuario;
      entorno.abrir = opciones.abrir;
      entorno.reloj = opciones.reloj;
      const std::string ruta =
          RunUpdateForm(ventana, opciones.customerNumber, instalado, silencioso, opciones.ini, entorno);
      std::error_code ec;
      // With the error_code overload a path that cannot be examined gives false instead of an
      // exception.
      if (!ruta.empty() && std::filesystem::is_regular_file(ruta, ec)) {
        const QString carpeta = QString::fromStdString(std::filesystem::path(ruta).parent_path().string());
        // If the folder cannot be opened, the log keeps the path of the download.
        if (!opciones.abrir || !opciones.abrir("xdg-open", {carpeta})) {
          escribir("Actualización descargada en " + ruta);
        }
        return;
      }
    }
    escribir("Búsqueda de actualizaciones finalizada.");
  } catch (const std::exception& e) {
    escribir(std::string("Error buscando actualización: ") + e.what());
  }
}

TOpcionesActualizacion OpcionesActualizacionConsola(TMesavantServerData& data) {
  TOpcionesActualizacion o;
  o.ini = data.ServiceIni();
  o.productCode = data.ProductCode;
  o.version = data.OwnVersion;
  // Without an ini the number stays at the 0 set by the struct.
  if (o.ini != nullptr) o.customerNumber = o.ini->ReadInteger(data.ProductCode, "NumeroCliente", 0);
  o.sistemaConectado = [&data] { return data.SystemDBReachable(); };
  o.log = [&data](int level, std::string_view category, std::string_view message) {
    data.WriteLog(static_cast<LogLevel>(level), category, message);
  };
  o.carpetaDatosUsuario = TVistaPaths::GetInstance().UserAppDataPath;
  o.abrir = AbridorEscritorio();
  return o;
}
