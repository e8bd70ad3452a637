// MesavantServerGUI: the desktop console of the order server. It starts, stops and watches the
// service MesavantServerSvc, shows its log and the devices that have connected, sends commands
// to a device, edits the service's settings and shows the connection QR code.

#include <QApplication>
#include <QMessageBox>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "console/fmesavant_interface.h"
#include "console/gestor_servicio.h"
#include "console/instancia_unica.h"
#include "console/notificador_qt.h"
#include "console/recursos_consola.h"
#include "service/app_version_info.h"
#include "service/mesavant_server_data.h"

namespace fs = std::filesystem;

namespace {

fs::path CarpetaPrograma() {
  std::error_code ec;
  const fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() : p.parent_path();
}

// What ends the start-up goes to the log (when there is one) and to the screen.
void InformarErrorArranque(TMesavantServerData* datos, const std::string& texto) {
  if (datos) datos->WriteLog(kLogError, "Mesavant GUI", "Error iniciando la consola: " + texto);
  std::fprintf(stderr, "MesavantServerGUI: %s\n", texto.c_str());
  QMessageBox::critical(nullptr, "Mesavant Server", QString::fromStdString("No se ha podido iniciar la consola:\n\n" + texto));
}

}  // namespace

int main(int argc, char** argv) {
  TAppVersionInfo::SetOwnVersionBlock(ConsoleVersionBlock());
  QApplication app(argc, argv);
  QApplication::setApplicationName("Mesavant Server");
  QApplication::setApplicationDisplayName("Mesavant Server");
  QApplication::setQuitOnLastWindowClosed(false);
  recursos_consola::Inicializar();
  QApplication::setWindowIcon(recursos_consola::IconoPrograma());

  InstanciaUnica instancia;
  if (!instancia.Reclamar()) return 0;

  NotificadorQt notificador;
  Notifier::SetDefault(&notificador);
  std::vector<std::string> argumentos(argv + 1, argv + argc);

  std::unique_ptr<TMesavantServerData> datos;
  std::unique_ptr<TFMesavantInterface> ventana;
  GestorServicioSystemd gestor;
  try {
    TMesavantServerData::Options o;
    o.executableFolder = CarpetaPrograma();
    o.console = true;
    o.startTimers = false;
    datos = std::make_unique<TMesavantServerData>(o);
    ContextoConsola c;
    c.datos = datos.get();
    c.gestor = &gestor;
    c.puertoDispositivos = 18083;
    c.argumentos = argumentos;
    ventana = std::make_unique<TFMesavantInterface>(c);
  } catch (const std::exception& e) {
    InformarErrorArranque(datos.get(), e.what());
    Notifier::SetDefault(nullptr);
    return 1;
  }
  instancia.OnMostrar = [&ventana] { ventana->Restaurar(); };
  // The online update search is joined to the window here when the program has one.
  ventana->showMinimized();
  const int resultado = QApplication::exec();
  ventana.reset();
  Notifier::SetDefault(nullptr);
  return resultado;
}
