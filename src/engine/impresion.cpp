// What every print of the ticket engine shares: the report job, the print copy that the kitchen
// family prints from, the printing flag, the walk printer by printer, and the report engine's
// error numbers as log texts.
#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <thread>

#include "engine/cartova_methods.h"
#include "engine/impresion_comun.h"
#include "platform/date_time.h"
#include "platform/db/lock_retry.h"
#include "platform/db/query.h"
#include "platform/db/rows.h"
#include "platform/report/report_engine.h"
#include "platform/text.h"
#include "service/copias_dejadas.h"
#include "service/mesavant_server_data.h"
#include "service/mesavant_session_data.h"
#include "tickets/ticket.h"
#include "tills/caja.h"

namespace impresion {

const char* const kCompruebeFormato =
    "Compruebe que el formato de impresión sea correcto y que desde Cartova funciona correctamente";

TMesavantServerData& Modulo() {
  TMesavantServerData* datos = TMesavantServerData::Instance();
  if (!datos) throw std::logic_error("No data module");
  return *datos;
}

std::string Detalle(const std::exception& e) {
  if (const auto* impresora = dynamic_cast<const report::PrinterError*>(&e))
    return std::string(e.what()) + " (" + impresora->detail() + ")";
  return e.what();
}

Retardo::Retardo(TMesavantServerData& datos, TMesavantSessionData& sesion) : datos_(datos) {
  if (datos_.Printing.load()) {
    datos_.WriteLog(kLogWarning, "Sistema", "Impresión retardada.");
    datos_.PrintsDelayed.fetch_add(1);
    sesion.EsperarSinPlaza([] {
      for (int i = 0; i < 99; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
  }
  datos_.Printing.store(true);
}

Retardo::~Retardo() { datos_.Printing.store(false); }

namespace {

int Columna(const report::RowSet& filas, std::string_view nombre) {
  for (size_t i = 0; i < filas.columns.size(); ++i)
    if (text::SameText(filas.columns[i], nombre)) return static_cast<int>(i);
  return -1;
}

std::string Valor(const std::vector<Variant>& fila, int columna) {
  return columna < 0 || columna >= static_cast<int>(fila.size()) ? std::string() : fila[columna].ToString();
}

}  // namespace

void PorImpresora(const report::RowSet& filas, report::RowSet& suyas,
                  const std::function<bool(const std::string&, const std::string&)>& imprimir) {
  const int colCodigo = Columna(filas, "CODIMPRE_");
  const int colNombre = Columna(filas, "IMPRESORA");
  std::vector<std::string> hechas;
  const auto mismo = [](const std::string& nombre) {
    return [&nombre](const std::string& otro) { return text::SameText(otro, nombre); };
  };
  for (const auto& fila : filas.rows) {
    const std::string nombre = Valor(fila, colNombre);
    if (nombre.empty() || std::any_of(hechas.begin(), hechas.end(), mismo(nombre))) continue;
    hechas.push_back(nombre);
    suyas.name = filas.name;
    suyas.columns = filas.columns;
    suyas.rows.clear();
    for (const auto& otra : filas.rows)
      if (text::SameText(Valor(otra, colNombre), nombre)) suyas.rows.push_back(otra);
    if (!imprimir(Valor(fila, colCodigo), nombre)) return;
  }
}

report::PrintJob TrabajoCocina(const std::string& formato, const std::string& impresora, int copias,
                               const report::RowSet& filas) {
  report::PrintJob trabajo;
  trabajo.reportFile = formato;
  trabajo.printer = impresora;
  trabajo.copies = copias;
  trabajo.rowSets.push_back(filas);
  trabajo.rowSets.front().name = "lineas";
  return trabajo;
}

void Deshacer(db::Transaction& transaction) noexcept {
  try {
    if (transaction.InTransaction()) transaction.Rollback();
  } catch (...) {
  }
}

bool ErrorDelMotor(std::string_view error) {
  static constexpr std::array<std::string_view, 6> kTextos = {
      "failed to obtain version information", "no hay suficientes recursos",
      "access violation at address",          "failed to retrieve error message from print engine",
      "no se puede conectar",                 "error:536 error en archivo"};
  std::string minusculas(error);
  for (char& c : minusculas) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return std::any_of(kTextos.begin(), kTextos.end(),
                     [&](std::string_view t) { return minusculas.find(t) != std::string::npos; });
}

}  // namespace impresion

bool TCartovaMethods::EsFormatoRPT(const std::string& fichero) {
  if (fichero.size() < 3) return false;
  std::string fin = fichero.substr(fichero.size() - 3);
  for (char& c : fin)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return fin == "RPT";
}

void TCartovaMethods::RegistrarErrorInforme(int32_t numero) {
  struct Texto {
    uint32_t numero;
    const char* texto;
  };
  static constexpr Texto kTextos[] = {
      {0x80047E5D, "Fallo al abrir la conexión con el servidor de base de datos"},
      {0x80047E48, "Logon failed"},
      {0x80047E4C, "Failed to load database information"},
      {0x800478EC, "Error in file"},
      {0x8004768C, "Error in creating new data source"},
      {0x80047784, "Failed to Export the Report"},
      {0x800473CE, "Field name is not known"},
      {0x80047482, "Division by zero"},
      {0x80047682, "Page Header plus Page Footer is too large for the page"},
      {0x80047E44, "Table could not be found"},
  };
  // A print failure never stops the service from a request: every number is only logged.
  std::string texto = std::to_string(numero);
  for (const Texto& t : kTextos)
    if (static_cast<int32_t>(t.numero) == numero) texto = t.texto;
  impresion::Modulo().WriteLog(kLogError, "Sistema", texto);
}

void TCartovaMethods::ImprimirInforme(const report::PrintJob& trabajo) {
  // The report reads nothing by itself: its rows come through this call's own connection, so
  // binding the job to the caller's database is all that is left of the data source.
  SessionData.CreateODBCDataSource();
  impresion::Modulo().Reports()->Print(trabajo);
}

void TCartovaMethods::ComprobarVendedor(TTicket& ticket) {
  const auto recargar = [&] {
    return !ticket.Vendedor.GetVendedor().empty() && ticket.Vendedor.Select(SessionData.Query()) > 0;
  };
  bool encontrado = recargar();
  if (ticket.Vendedor.GetVendedor().empty()) {
    ticket.Vendedor.Assign(ticket.Turno.VendedorApertura);
    encontrado = recargar();
  }
  if (ticket.Vendedor.GetVendedor().empty()) throw std::runtime_error("Debe seleccionar un camarero!");
  if (!encontrado)
    throw impresion::EVendedorDesconocido("El vendedor " + ticket.Vendedor.GetVendedor() + " no existe");
}

void TCartovaMethods::PrepararCopia(TTicket& ticket, db::Query& query, db::Statement& statement) {
  ticket.SetFechaCierre(TDateTime::Now());
  // The seller is checked before the copy is numbered: numbering holds the till's series row,
  // which every device of the till waits for, and a missing seller fails the copy either way.
  ComprobarVendedor(ticket);

  db::Transaction& tr = statement.transaction();
  if (!tr.InTransaction()) tr.Start();
  ticket.GetSiguienteNumeroTemp(query, statement);
  query.Close();
  ticket.InsertTemp(statement);
  tr.Commit();
}

void TCartovaMethods::BorrarCopia(db::Statement& statement, int numero, int caja, int serie, bool esperar) {
  const std::chrono::milliseconds espera = esperar ? db::kLockWait : std::chrono::milliseconds(0);
  db::Transaction& tr = statement.transaction();
  if (!tr.InTransaction()) tr.Start();
  static constexpr const char* kTablas[] = {"VAL_PROP_LINEAVENTA_TEMP", "LINEAVENTA_TEMP", "TICKET_TEMP"};
  const auto filtrar = [&](db::SqlCommand& c, const std::string& sql) {
    c.SetSql(sql);
    c.ParamByName("ticket_").SetInteger(numero);
    c.ParamByName("caja_").SetInteger(caja);
    c.ParamByName("serie_").SetInteger(serie);
  };
  const std::string donde = " WHERE ticket_ = :ticket_ AND caja_ = :caja_ AND serie_ = :serie_";
  const auto quedaAlgo = [&] {
    db::Query q(tr);
    std::string sql;
    for (const char* tabla : kTablas) sql += std::string(sql.empty() ? "" : " UNION ALL ") + "SELECT 1 FROM " + tabla + donde;
    filtrar(q, sql);
    return db::AnyRow(q);
  };
  // Numbering another copy of the till locks every copy (WITH LOCK) until it commits, a matter of
  // milliseconds: a delete meanwhile waits that out rather than leave this copy behind for good,
  // and deletes again what the engine passed over while the numbering held it.
  const auto borrar = [&] {
    for (const char* tabla : kTablas) {
      statement.Close();
      filtrar(statement, std::string("DELETE FROM ") + tabla + donde);
      db::RetryIfLocked(tr, [&] { db::ExecuteAndClose(statement); }, espera);
    }
  };
  if (!db::RemoveUntilNoneLeft(borrar, quedaAlgo, espera))
    throw db::Error("La copia temporal " + std::to_string(numero) + " del ticket sigue en la base de datos");
  tr.Commit();
}

void TCartovaMethods::QuitarCopia(db::Statement& statement, int numero, int caja, int serie) {
  try {
    BorrarCopia(statement, numero, caja, serie);
  } catch (const std::exception&) {
    impresion::Deshacer(statement.transaction());
    TCopiasDejadas::Servicio().Anotar({SessionData.DatabaseName(), numero, caja, serie});
    throw;
  }
  QuitarCopiasDejadas(statement);
}

void TCartovaMethods::QuitarCopiasDejadas(db::Statement& statement) noexcept {
  TCopiasDejadas& dejadas = TCopiasDejadas::Servicio();
  for (const TCopiasDejadas::Copia& c : dejadas.De(SessionData.DatabaseName())) {
    // A copy still held stays noted for the next print, which does not wait for it either.
    try {
      BorrarCopia(statement, c.numero, c.caja, c.serie, false);
      dejadas.Quitada(c);
    } catch (const std::exception&) {
      impresion::Deshacer(statement.transaction());
    }
  }
}

bool TCartovaMethods::EliminarTicketTemp(int numero, int caja, db::Statement& statement, int serie) {
  try {
    QuitarCopia(statement, numero, caja, serie);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}
