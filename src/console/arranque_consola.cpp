/*
 * Builds the data module and then the window that uses it, turning an exception from either into
 * an error report and a null window.
 */
#include "console/arranque_consola.h"

#include <cstdio>

#include "platform/notifier.h"
#include "service/mesavant_server_data.h"

namespace {

void InformarErrorArranque(TMesavantServerData* datos, const std::string& texto) {
  if (datos) datos->WriteLog(kLogError, "Mesavant GUI", "Error iniciando la consola: " + texto);
  std::fprintf(stderr, "MesavantServerGUI: %s\n", texto.c_str());
  Notifier::Current().Message(Notifier::Kind::Error, "Mesavant Server",
                              "No se ha podido iniciar la consola:\n\n" + texto);
}

}  // namespace

ConsolaArrancada ArrancarConsola(const std::filesystem::path& carpetaPrograma, ContextoConsola contexto) {
  ConsolaArrancada c;
  try {
    TMesavantServerData::Options o;
    o.executableFolder = carpetaPrograma;
    o.console = true;
    o.startTimers = false;
    c.datos = std::make_unique<TMesavantServerData>(o);
    // The window works on a module owned by the result, where datos is declared first and so is
    // destroyed last.
    contexto.datos = c.datos.get();
    c.ventana = std::make_unique<TFMesavantInterface>(std::move(contexto));
  } catch (const std::exception& e) {
    // The module is null here if its own constructor threw; the log entry is then skipped.
    InformarErrorArranque(c.datos.get(), e.what());
    c.ventana.reset();
  } catch (...) {
    InformarErrorArranque(c.datos.get(), "error desconocido");
    c.ventana.reset();
  }
  return c;
}
