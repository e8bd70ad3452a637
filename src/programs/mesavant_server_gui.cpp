// MesavantServerGUI: the desktop console of the order server. It starts, stops and watches the
// service MesavantServerSvc, shows its log and the devices that have connected, sends commands
// to a device, edits the service's settings and shows the connection QR code.

#include <QApplication>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/actualizacion_busqueda.h"
#include "console/arranque_consola.h"
#include "console/fmesavant_interface.h"
#include "console/gestor_servicio.h"
#include "console/instancia_unica.h"
#include "console/notificador_qt.h"
#include "console/recursos_consola.h"
#include "console/senales_fin.h"
#include "console/traducciones_qt.h"
#include "platform/db/engine_folder.h"
#include "service/app_version_info.h"
#include "service/mesavant_server_data.h"

namespace fs = std::filesystem;

namespace {

fs::path CarpetaPrograma() {
  const std::string programa = TAppVersionInfo::GetCurrentModuleFileName();
  return programa.empty() ? fs::current_path() : fs::path(programa).parent_path();
}

constexpr const char* kUsoConsola = R"(Usage: MesavantServerGUI [-gi] [--help]

The desktop console of the order server, for the machine the service MesavantServerSvc runs on:
starts, stops and watches the service, shows its log and the devices that have connected, sends
commands to a device, edits the service's settings (KSRV.ini) and shows the connection QR code.
Run it in the machine's desktop session; a second start brings the running console to the front.

  -gi     save a picture of the splash window as Splash.bmp in the working folder each time it
          is shown
  --help  print this text
)";

}  // namespace

int main(int argc, char** argv) {
  // Asked for its usage, the console says it and opens nothing.
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
      std::fputs(kUsoConsola, stdout);
      return 0;
    }
  // The embedded engine's folder of this process, before any thread starts or anything attaches
  // (db::OwnEngineFolder): the console looks at the system database too.
  try {
    db::OwnEngineFolder();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  TAppVersionInfo::SetOwnVersionBlock(ConsoleVersionBlock());
  QApplication app(argc, argv);
  QApplication::setApplicationName("Mesavant Server");
  QApplication::setQuitOnLastWindowClosed(false);
  traducciones_qt::Instalar();
  recursos_consola::Inicializar();
  QApplication::setWindowIcon(recursos_consola::IconoPrograma());

  InstanciaUnica instancia;
  if (!instancia.Reclamar()) return 0;

  NotificadorQt notificador;
  Notifier::SetDefault(&notificador);
  std::vector<std::string> argumentos(argv + 1, argv + argc);

  GestorServicioSystemd gestor;
  ContextoConsola contexto;
  contexto.gestor = &gestor;
  contexto.puertoDispositivos = 18083;
  contexto.argumentos = argumentos;
  ConsolaArrancada consola = ArrancarConsola(CarpetaPrograma(), contexto);
  if (!consola.ventana) {
    Notifier::SetDefault(nullptr);
    return 1;
  }
  std::unique_ptr<TFMesavantInterface>& ventana = consola.ventana;
  instancia.OnMostrar = [&ventana] { ventana->Restaurar(); };
  // The online update search: the menu action and the one-shot timer of the window run it.
  TMesavantServerData& datos = *consola.datos;
  ventana->SetBusquedaActualizaciones([&ventana, &datos](bool silencioso) {
    BuscarActualizaciones(ventana.get(), silencioso, OpcionesActualizacionConsola(datos));
  });
  // A logout or a shutdown ends the console as "Salir" does.
  SenalesFin senales;
  QObject::connect(&senales, &SenalesFin::Recibida, ventana.get(), [&ventana] { ventana->acSalirExecute(); });
  ventana->showMinimized();
  const int resultado = QApplication::exec();
  consola.ventana.reset();
  Notifier::SetDefault(nullptr);
  return resultado;
}
