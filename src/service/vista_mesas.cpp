#include "service/vista_mesas.h"


TVistaMesas::Juicio TVistaMesas::Juzgar(const TMesaVista& mesa, const std::string& dispositivo,
                                        const std::string& actual) const {
  if (dispositivo.empty()) return Juicio::SinNota;
  const std::string visto = Visto(mesa, dispositivo);
  if (visto.empty()) return Juicio::SinNota;
  return visto == actual ? Juicio::AlDia : Juicio::Atrasada;
}

bool TVistaMesas::TieneNota(const TMesaVista& mesa, const std::string& dispositivo) const {
  return !dispositivo.empty() && !Visto(mesa, dispositivo).empty();
}

TNotaPrevia TVistaMesas::Anotar(const TMesaVista& mesa, const std::string& dispositivo, const std::string& estado) {
  if (dispositivo.empty()) return {};
  return recuerdo_.VistaPrevia(TVistaMesa{mesa, dispositivo}, estado);
}

void TVistaMesas::Olvidar(const TMesaVista& mesa) { recuerdo_.OlvidarVistas(mesa); }

std::string TVistaMesas::Visto(const TMesaVista& mesa, const std::string& dispositivo) const {
  return recuerdo_.Vista(TVistaMesa{mesa, dispositivo}).value_or(std::string());
}
