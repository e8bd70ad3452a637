#include "engine/cobro_pendiente.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>
#include <string>
#include <utility>

#include "engine/hotel.h"
#include "platform/db/query.h"
#include "service/mesavant_server_data.h"

namespace {

void RegistrarPendiente(LogLevel nivel, const std::string& mensaje) noexcept {
  try {
    if (TMesavantServerData* d = TMesavantServerData::Instance()) d->WriteLog(nivel, "Sistema", mensaje);
  } catch (...) {
  }
}

// How the log names a collection's document: "ticket 1/22", "factura 1/5".
std::string Nombre(const TDocumentoFinal& d) {
  return std::string(d.factura ? "factura " : "ticket ") + std::to_string(d.serie) + "/" + std::to_string(d.numero);
}

// The documents whose duties a finisher holds now: one finisher per document in the service.
class TurnosDeCobro {
 public:
  static TurnosDeCobro& Servicio() {
    static TurnosDeCobro turnos;
    return turnos;
  }
  // Takes the turn of `clave`; waits for its holder when `esperar`, else false when it is held.
  bool Tomar(const std::string& clave, bool esperar) {
    std::unique_lock lock(mutex_);
    if (!esperar && tomados_.count(clave)) return false;
    libre_.wait(lock, [&] { return !tomados_.count(clave); });
    tomados_.insert(clave);
    return true;
  }
  void Dejar(const std::string& clave) noexcept {
    {
      std::lock_guard lock(mutex_);
      tomados_.erase(clave);
    }
    libre_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable libre_;
  std::set<std::string> tomados_;
};

std::string ClaveDeCobro(const TDocumentoFinal& d) {
  return d.bd + '\n' + (d.factura ? "F" : "T") + std::to_string(d.serie) + "/" + std::to_string(d.numero);
}

// A finisher's hold on a document's turn while it lives.
class TurnoDeCobro {
 public:
  TurnoDeCobro(const TDocumentoFinal& d, bool esperar)
      : clave_(ClaveDeCobro(d)), tomado_(TurnosDeCobro::Servicio().Tomar(clave_, esperar)) {}
  ~TurnoDeCobro() {
    if (tomado_) TurnosDeCobro::Servicio().Dejar(clave_);
  }
  TurnoDeCobro(const TurnoDeCobro&) = delete;
  TurnoDeCobro& operator=(const TurnoDeCobro&) = delete;
  bool Tomado() const { return tomado_; }

 private:
  std::string clave_;
  bool tomado_;
};

// Whether the till holds `d` committed, read in an attachment of its own. Throws db::Error.
bool CobroGuardadoEnCaja(const TDocumentoFinal& d, TMesavantServerData& datos) {
  const std::unique_ptr<db::Database> bd = db::Database::Attach(datos.Credentials(d.bd));
  db::Transaction tr(*bd, {.readOnly = true});
  tr.Start();
  db::Query q(tr);
  q.SetSql(d.factura ? "SELECT 1 FROM FACTURA WHERE FACTURA_ = :NUMERO AND SERIE_ = :SERIE"
                     : "SELECT 1 FROM TICKET WHERE TICKET_ = :NUMERO AND SERIE_ = :SERIE");
  q.ParamByName("NUMERO").SetInteger(d.numero);
  q.ParamByName("SERIE").SetInteger(d.serie);
  q.Open();
  const bool hay = q.RecordCount() > 0;
  q.Close();
  tr.Commit();
  return hay;
}

// Posts the noted charge unless the hotel holds it; logs which. Throws what posting throws.
void PublicarCargo(const TDocumentoFinal& documento, const std::string& detalle, TMesavantServerData& datos) {
  if (hotel::Terminar(hotel::Cargo::DeTexto(detalle), datos))
    RegistrarPendiente(kLogWarning, "Cargo a la habitación del " + Nombre(documento) +
                                        " guardado en el hotel después del cobro, que no llegó a guardarlo.");
  else
    RegistrarPendiente(kLogInformation, "El cargo a la habitación del " + Nombre(documento) + " ya constaba en el hotel.");
}

// What is left of `documento` after a finisher: the note cleared, or rewritten with only what is
// left. Never throws.
void Dejar(TRecuerdoMesas& recuerdo, const TDocumentoFinal& documento, const TCobroPendiente& antes, bool recibo,
           bool cargo) noexcept {
  try {
    if (!recibo && !cargo)
      recuerdo.CobroTerminado(documento);
    else if (recibo != antes.recibo || cargo != antes.cargoHabitacion)
      recuerdo.CobroPendientePrevio(documento, {recibo, cargo, cargo ? antes.detalle : std::string()}).Confirmar();
  } catch (const std::exception& e) {
    RegistrarPendiente(kLogError, "No se ha podido anotar lo que queda del cobro del " + Nombre(documento) + ": " +
                                      e.what());
  }
}

// The one finisher of `documento`'s duties, REQUIRES: its turn held. Reads the note under the
// turn; a finisher without `imprimir` (the start, the timer) first asks the till whether the
// document is stored, and drops the note of one that is not. Posts the charge, then prints the
// receipt through `imprimir` (or logs it as due when there is none). `error` gets what could not
// be done, which stays noted and is logged.
void TerminarCobro(TRecuerdoMesas& recuerdo, TMesavantServerData* datos, const TDocumentoFinal& documento,
                   const std::function<std::string()>* imprimir, std::string& error) noexcept {
  std::optional<TCobroPendiente> pendiente;
  try {
    pendiente = recuerdo.CobroPendiente(documento);
    if (pendiente && !imprimir && datos && !CobroGuardadoEnCaja(documento, *datos)) {
      RegistrarPendiente(kLogWarning, "El cobro del " + Nombre(documento) +
                                          " no llegó a guardarse: no queda nada suyo por terminar.");
      recuerdo.CobroTerminado(documento);
      return;
    }
  } catch (const std::exception& e) {
    if (pendiente)
      RegistrarPendiente(kLogError, "No se ha podido comprobar el cobro del " + Nombre(documento) + ": " + e.what());
    return;
  }
  if (!pendiente) return;
  bool cargo = pendiente->cargoHabitacion, recibo = pendiente->recibo;
  if (cargo) {
    try {
      if (!datos) throw std::runtime_error("sin servicio");
      PublicarCargo(documento, pendiente->detalle, *datos);
      cargo = false;
    } catch (const std::exception& e) {
      error = "El " + Nombre(documento) + " se ha cobrado pero el cargo a la habitación no se ha podido guardar: " +
              e.what();
      RegistrarPendiente(kLogError, error);
    }
  }
  // The receipt follows the charge, as in the collection itself.
  if (recibo && !cargo) {
    if (!imprimir) {
      RegistrarPendiente(kLogWarning, "El recibo del " + Nombre(documento) +
                                          " no consta impreso: se imprime cuando el dispositivo repita el cobro.");
    } else {
      std::string fallo;
      try {
        fallo = (*imprimir)();
      } catch (const std::exception& e) {
        fallo = e.what();
      }
      if (fallo.empty()) {
        recibo = false;
        RegistrarPendiente(kLogWarning, "Recibo del " + Nombre(documento) +
                                            " impreso al repetirse el cobro: el cobro no llegó a imprimirlo.");
      } else {
        error = fallo;
        RegistrarPendiente(kLogError, "El recibo del " + Nombre(documento) + " sigue sin imprimirse: " + fallo);
      }
    }
  }
  Dejar(recuerdo, documento, *pendiente, recibo, cargo);
}

// Every note on record (only those that name a room charge when `soloCargos`), each finished
// under its turn; `esperar` waits for a turn held elsewhere, else that document is left to its
// holder.
void TerminarTodos(TMesavantServerData& datos, bool esperar, bool soloCargos) noexcept {
  std::vector<std::pair<TDocumentoFinal, TCobroPendiente>> pendientes;
  try {
    pendientes = datos.Recuerdo().CobrosPendientes();
  } catch (const std::exception& e) {
    datos.WriteLog(kLogError, "Sistema", std::string("No se han podido leer los cobros por terminar: ") + e.what());
    return;
  }
  for (const auto& pendiente : pendientes) {
    const TDocumentoFinal& documento = pendiente.first;
    if (soloCargos && !pendiente.second.cargoHabitacion) continue;
    const TurnoDeCobro turno(documento, esperar);
    if (!turno.Tomado()) continue;
    std::string error;
    TerminarCobro(datos.Recuerdo(), &datos, documento, nullptr, error);
  }
}

}  // namespace

TCobroPorTerminar::TCobroPorTerminar(TRecuerdoMesas& recuerdo, TDocumentoFinal documento, bool recibo,
                                     const hotel::Cargo* cargo)
    : recuerdo_(recuerdo), documento_(std::move(documento)), recibo_(recibo), cargo_(cargo != nullptr), anotado_(false) {
  if (!recibo_ && !cargo_) return;
  TurnosDeCobro::Servicio().Tomar(ClaveDeCobro(documento_), true);
  anotado_ = true;
  try {
    nota_ = recuerdo_.CobroPendientePrevio(documento_, {recibo_, cargo_, cargo ? cargo->Texto() : std::string()});
  } catch (...) {
    TurnosDeCobro::Servicio().Dejar(ClaveDeCobro(documento_));
    throw;
  }
}

TCobroPorTerminar::~TCobroPorTerminar() {
  nota_.Retirar();
  if (anotado_) TurnosDeCobro::Servicio().Dejar(ClaveDeCobro(documento_));
}

void TCobroPorTerminar::Cerrar() noexcept {
  if (!anotado_ || recibo_ || cargo_) return;
  try {
    recuerdo_.CobroTerminado(documento_);
  } catch (const std::exception& e) {
    RegistrarPendiente(kLogError, "No se ha podido anotar como terminado el cobro del " + Nombre(documento_) + ": " +
                                      e.what());
  }
}

void TerminarAlRepetir(TRecuerdoMesas& recuerdo, const TDocumentoFinal& documento,
                       const std::function<std::string()>& imprimir, std::string& error) noexcept {
  const TurnoDeCobro turno(documento, true);
  TerminarCobro(recuerdo, TMesavantServerData::Instance(), documento, &imprimir, error);
}

void TerminarAlArrancar(TMesavantServerData& datos) noexcept { TerminarTodos(datos, true, false); }

void TerminarDebidos(TMesavantServerData& datos) noexcept { TerminarTodos(datos, false, true); }
