/*
 * Runs the access checks one after another through a small runner object that turns a refusal or a
 * database exception into an entry of the result. The order matters: the till row brings the
 * series code that the closing check searches by, and the flag set by the open check decides
 * whether the waiter is loaded. Nothing is thrown for a std::exception; the caller reads the
 * outcome from the returned object.
 */
#include "tills/acceso_turno.h"

#include <exception>

#include "platform/db/query.h"
#include "tills/caja.h"
#include "tills/turno.h"

const char* const kCajaNoExistente = "Caja no existente";
const char* const kCajaCerrada = "La caja ha sido cerrada";
const char* const kTurnoYaCerrado = "Ese turno ya ha sido cerrado";
const char* const kTurnoNoAbierto =
    "El turno al que desea acceder esta cerrado.\n Proceda a abrirlo desde el TPV.";

namespace {

class Comprobacion {
 public:
  Comprobacion(TAccesoTurno& r, bool pararEnError) : r_(r), parar_(pararEnError) {}

  // Runs one check unless an earlier database error ended the run. `check` returns the refusal
  // text, or null when the check passes.
  template <class F>
  void Paso(TAccesoTurno::Paso paso, const char* prefijoError, F check) {
    if (terminado_) return;
    try {
      if (const char* rechazo = check()) Fallar(paso, false, rechazo, rechazo);
    } catch (const std::exception& e) {
      // The device gets the bare exception text, while the prefix goes only to the log. A refusal
      // uses one text for both.
      Fallar(paso, true, e.what(), std::string(prefijoError) + e.what());
      if (parar_) terminado_ = true;
    }
  }

 private:
  void Fallar(TAccesoTurno::Paso paso, bool bd, const std::string& error, const std::string& log) {
    r_.fallos.push_back({paso, bd, error, log});
    // Overwritten each time while fallos grows: a missing till followed by a shift that is not
    // open leaves two entries, and kTurnoNoAbierto here.
    r_.error = error;
  }
  TAccesoTurno& r_;
  bool parar_;
  bool terminado_ = false;
};

}  // namespace

TAccesoTurno ComprobarAccesoTurno(TTurno& turno, db::Query& query, bool pararEnError) {
  using P = TAccesoTurno::Paso;
  TAccesoTurno r;
  Comprobacion c(r, pararEnError);
  // The shift must already hold a till, as the pointer is dereferenced untested.
  TCaja& caja = *turno.Caja;
  c.Paso(P::Caja, "Error consultando caja: ",
         [&]() -> const char* { return caja.Select(query) > 0 ? nullptr : kCajaNoExistente; });
  c.Paso(P::CierreCaja, "Error consultando caja de serie: ", [&]() -> const char* {
    caja.Serie.Select(query);
    return caja.ExisteCierre(query, turno.FECHA_APERTURA) ? kCajaCerrada : nullptr;
  });
  c.Paso(P::TurnoCerrado, "Error consultando turno cerrado: ",
         [&]() -> const char* { return turno.EstaCerrado(query) ? kTurnoYaCerrado : nullptr; });
  c.Paso(P::TurnoAbierto, "Error consultando turno abierto: ", [&]() -> const char* {
    // If EstaAbierto throws, this assignment never happens, so abierto stays false and the waiter
    // step is skipped even when the run goes on.
    r.abierto = turno.EstaAbierto(query);
    return r.abierto ? nullptr : kTurnoNoAbierto;
  });
  if (r.abierto) {
    c.Paso(P::VendedorApertura, "Error consultando vendedor turno: ", [&]() -> const char* {
      turno.VendedorApertura.Select(query);
      r.vendedorCargado = true;
      return nullptr;
    });
  }
  return r;
}
