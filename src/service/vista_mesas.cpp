#include "service/vista_mesas.h"

#include <utility>

namespace {

TVistaMesa VistaDe(const TMesaVista& mesa, const std::string& dispositivo) {
  return TVistaMesa{TMesaAparcada{mesa.bd, mesa.numero, mesa.serie}, dispositivo};
}

}  // namespace

void TAlmacenVistasRecuerdo::Poner(const TMesaVista& mesa, const std::string& dispositivo, const std::string& estado) {
  // Written now: the note that TVistaMesas::Anotar returns takes it back when its change is not
  // committed.
  recuerdo_.VistaPrevia(VistaDe(mesa, dispositivo), estado).Confirmar();
}

std::string TAlmacenVistasRecuerdo::Leer(const TMesaVista& mesa, const std::string& dispositivo) const {
  return recuerdo_.Vista(VistaDe(mesa, dispositivo)).value_or(std::string());
}

void TAlmacenVistasRecuerdo::OlvidarMesa(const TMesaVista& mesa) {
  recuerdo_.OlvidarVistas(TMesaAparcada{mesa.bd, mesa.numero, mesa.serie});
}

TVistaMesas::Juicio TVistaMesas::Juzgar(const TMesaVista& mesa, const std::string& dispositivo,
                                        const std::string& actual) const {
  if (dispositivo.empty()) return Juicio::SinNota;
  const std::string visto = almacen_.Leer(mesa, dispositivo);
  if (visto.empty()) return Juicio::SinNota;
  return visto == actual ? Juicio::AlDia : Juicio::Atrasada;
}

bool TVistaMesas::TieneNota(const TMesaVista& mesa, const std::string& dispositivo) const {
  return !dispositivo.empty() && !almacen_.Leer(mesa, dispositivo).empty();
}

TNotaPrevia TVistaMesas::Anotar(const TMesaVista& mesa, const std::string& dispositivo, const std::string& estado) {
  if (dispositivo.empty()) return {};
  std::string antes = almacen_.Leer(mesa, dispositivo);
  almacen_.Poner(mesa, dispositivo, estado);
  return TNotaPrevia([this, mesa, dispositivo, antes = std::move(antes)] { almacen_.Poner(mesa, dispositivo, antes); });
}

void TVistaMesas::Olvidar(const TMesaVista& mesa) { almacen_.OlvidarMesa(mesa); }
