// The printer test: one page of the bill report on the terminal's ticket printer, every step
// written to the log, so that an installer can read there why printing does not work.
#include "engine/cartova_methods.h"
#include "engine/impresion_comun.h"
#include "platform/report/report_engine.h"
#include "service/mesavant_server_data.h"
#include "service/mesavant_session_data.h"
#include "service/sesion_dispositivo.h"

void TCartovaMethods::PruebaImpresion() {
  TMesavantServerData& datos = impresion::Modulo();
  const auto log = [&](LogLevel nivel, const std::string& texto) { datos.WriteLog(nivel, "Debug", texto); };
  log(kLogInformation, "**********************************");
  log(kLogInformation, "Iniciando prueba impresión tickets");
  try {
    // Only a terminal that logged in prints: the report and printer are those of its session.
    if (TSesionDispositivo(SessionData.DSSession).Usuario().empty())
      throw std::runtime_error("La prueba de impresión necesita una sesión iniciada");
    const std::shared_ptr<report::ReportEngine> motor = datos.Reports();
    report::PrintJob trabajo;
    trabajo.reportFile = GetOpcion("FORMATO_BORRADOR");
    trabajo.copies = 1;
    log(kLogInformation, "Seleccionando formato " + trabajo.reportFile);
    trabajo.SetParameter("TICKET", 0).SetParameter("CAJA", 0).SetParameter("SERIE", 0);
    motor->Render(trabajo);

    const std::string impresora = GetOpcion("IMPRESORA_TICKETS");
    log(kLogInformation, "Seleccionando impresora: " + impresora);
    // A name the queue system does not know selects its default printer.
    report::PrinterInfo info = motor->FindPrinter(impresora);
    if (const size_t en = info.name.find(" on "); en != std::string::npos) info.name.resize(en);
    log(kLogInformation, "Handler de impresora seleccionado");
    log(kLogInformation, "Impresora detectada");
    log(kLogInformation, "Información de impresora obtenida");
    trabajo.printer = info.name;
    log(kLogInformation, "Impresora seleccionada correctamente: " + info.name);
    ImprimirInforme(trabajo);
    log(kLogInformation, "Prueba enviada a impresión");
  } catch (const std::exception& e) {
    log(kLogError, "Error imprimiendo : " + impresion::Detalle(e));
  }
}
