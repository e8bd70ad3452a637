#include "engine/cobro_pendiente.h"

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "engine/hotel.h"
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

// Posts the noted charge unless the hotel holds it; logs which. Throws what posting throws.
void PublicarCargo(const TDocumentoFinal& documento, const std::string& detalle, TMesavantServerData& datos) {
  if (hotel::Terminar(hotel::Cargo::DeTexto(detalle), datos))
    RegistrarPendiente(kLogWarning, "Cargo a la habitación del " + Nombre(documento) +
                                        " guardado en el hotel después del cobro, que no llegó a guardarlo.");
  else
    RegistrarPendiente(kLogInformation, "El cargo a la habitación del " + Nombre(documento) + " ya constaba en el hotel.");
}

// What is left of `documento` after the repeat or start: the note cleared, or rewritten with
// only what is left. Never throws.
void Dejar(const TDocumentoFinal& documento, const TCobroPendiente& antes, bool recibo, bool cargo) noexcept {
  try {
    TRecuerdoMesas& recuerdo = TRecuerdoMesas::Servicio();
    if (!recibo && !cargo)
      recuerdo.CobroTerminado(documento);
    else if (recibo != antes.recibo || cargo != antes.cargoHabitacion)
      recuerdo.CobroPendientePrevio(documento, {recibo, cargo, cargo ? antes.detalle : std::string()}).Confirmar();
  } catch (const std::exception& e) {
    RegistrarPendiente(kLogError, "No se ha podido anotar lo que queda del cobro del " + Nombre(documento) + ": " +
                                      e.what());
  }
}

}  // namespace

TCobroPorTerminar::TCobroPorTerminar(TDocumentoFinal documento, bool recibo, const hotel::Cargo* cargo)
    : documento_(std::move(documento)), recibo_(recibo), cargo_(cargo != nullptr), anotado_(recibo_ || cargo_) {
  if (!anotado_) return;
  nota_ = TRecuerdoMesas::Servicio().CobroPendientePrevio(documento_,
                                                          {recibo_, cargo_, cargo ? cargo->Texto() : std::string()});
}

void TCobroPorTerminar::Cerrar() noexcept {
  if (!anotado_ || recibo_ || cargo_) return;
  try {
    TRecuerdoMesas::Servicio().CobroTerminado(documento_);
  } catch (const std::exception& e) {
    RegistrarPendiente(kLogError, "No se ha podido anotar como terminado el cobro del " + Nombre(documento_) + ": " +
                                      e.what());
  }
}

void TerminarAlRepetir(const TDocumentoFinal& documento, const std::function<std::string()>& imprimir,
                       std::string& error) noexcept {
  std::optional<TCobroPendiente> pendiente;
  try {
    pendiente = TRecuerdoMesas::Servicio().CobroPendiente(documento);
  } catch (...) {
  }
  if (!pendiente) return;
  bool cargo = pendiente->cargoHabitacion, recibo = pendiente->recibo;
  if (cargo) {
    try {
      TMesavantServerData* datos = TMesavantServerData::Instance();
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
    std::string fallo;
    try {
      fallo = imprimir();
    } catch (const std::exception& e) {
      fallo = e.what();
    }
    if (fallo.empty()) {
      recibo = false;
      RegistrarPendiente(kLogWarning, "Recibo del " + Nombre(documento) +
                                          " impreso al repetirse el cobro: el cobro no llegó a imprimirlo.");
    } else {
      error = fallo;
    }
  }
  Dejar(documento, *pendiente, recibo, cargo);
}

void TerminarAlArrancar(TMesavantServerData& datos) noexcept {
  std::vector<std::pair<TDocumentoFinal, TCobroPendiente>> pendientes;
  try {
    pendientes = datos.Recuerdo().CobrosPendientes();
  } catch (const std::exception& e) {
    datos.WriteLog(kLogError, "Sistema", std::string("No se han podido leer los cobros por terminar: ") + e.what());
    return;
  }
  for (const auto& [documento, pendiente] : pendientes) {
    bool cargo = pendiente.cargoHabitacion;
    if (cargo) {
      try {
        PublicarCargo(documento, pendiente.detalle, datos);
        cargo = false;
      } catch (const std::exception& e) {
        RegistrarPendiente(kLogError, "El cargo a la habitación del " + Nombre(documento) +
                                          " sigue sin guardarse en el hotel: " + e.what());
      }
    }
    if (pendiente.recibo)
      RegistrarPendiente(kLogWarning, "El recibo del " + Nombre(documento) +
                                          " no consta impreso: se imprime cuando el dispositivo repita el cobro.");
    Dejar(documento, pendiente, pendiente.recibo, cargo);
  }
}
