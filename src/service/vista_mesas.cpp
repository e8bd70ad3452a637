#include "service/vista_mesas.h"

#include <cstdlib>

namespace {

// A note tied to its change: "<change>:<version before>:<state before>:<state>". A state
// (THuellaAparcado::Estado) is hexadecimal and never holds the separator.
constexpr char kSeparadorNota = ':';

}  // namespace

std::string TVistaMesas::Nota::Texto() const {
  if (cambio == 0) return estado;
  return std::to_string(cambio) + kSeparadorNota + std::to_string(antes) + kSeparadorNota + previa + kSeparadorNota +
         estado;
}

TVistaMesas::Nota TVistaMesas::Nota::Leer(const std::string& texto) {
  Nota nota;
  const size_t a = texto.find(kSeparadorNota);
  if (a == std::string::npos) {
    nota.estado = texto;
    return nota;
  }
  const size_t b = texto.find(kSeparadorNota, a + 1);
  const size_t c = b == std::string::npos ? b : texto.find(kSeparadorNota, b + 1);
  // A text this version never wrote says nothing known.
  if (c == std::string::npos) return nota;
  nota.cambio = std::strtoll(texto.substr(0, a).c_str(), nullptr, 10);
  nota.antes = std::strtoll(texto.substr(a + 1, b - a - 1).c_str(), nullptr, 10);
  nota.previa = texto.substr(b + 1, c - b - 1);
  nota.estado = texto.substr(c + 1);
  if (nota.cambio == 0) nota = Nota{};
  return nota;
}

std::string TVistaMesas::Nota::Vigente(int64_t confirmada) const {
  if (cambio == 0 || confirmada == cambio) return estado;
  if (confirmada == antes) return previa;
  return {};
}

std::optional<TVistaMesas::Nota> TVistaMesas::NotaDe(const TMesaVista& mesa, const std::string& dispositivo) const {
  if (dispositivo.empty()) return std::nullopt;
  const std::optional<std::string> texto = recuerdo_.Vista(TVistaMesa{mesa, dispositivo});
  if (!texto) return std::nullopt;
  return Nota::Leer(*texto);
}

std::string TVistaMesas::Visto(const TMesaVista& mesa, const std::string& dispositivo,
                               const Confirmada& confirmada) const {
  const std::optional<Nota> nota = NotaDe(mesa, dispositivo);
  if (!nota) return {};
  return nota->cambio == 0 ? nota->estado : nota->Vigente(confirmada());
}

TVistaMesas::Juicio TVistaMesas::Juzgar(const TMesaVista& mesa, const std::string& dispositivo,
                                        const std::string& actual, const Confirmada& confirmada) const {
  const std::string visto = Visto(mesa, dispositivo, confirmada);
  if (visto.empty()) return Juicio::SinNota;
  return visto == actual ? Juicio::AlDia : Juicio::Atrasada;
}

bool TVistaMesas::TieneNota(const TMesaVista& mesa, const std::string& dispositivo) const {
  return NotaDe(mesa, dispositivo).has_value();
}

void TVistaMesas::Anotar(const TMesaVista& mesa, const std::string& dispositivo, const Nota& nota) {
  if (dispositivo.empty()) return;
  // Another device's note still tied to a change is settled by what the header held committed
  // before this change: the state it names, or nothing when that is not known.
  recuerdo_.AnotarVista(TVistaMesa{mesa, dispositivo}, nota.Texto(),
                        [antes = nota.antes](const std::string& otra) -> std::optional<std::string> {
                          const Nota o = Nota::Leer(otra);
                          if (o.cambio == 0 && !o.estado.empty()) return otra;
                          std::string vigente = o.Vigente(antes);
                          if (vigente.empty()) return std::nullopt;
                          return vigente;
                        });
}

void TVistaMesas::Olvidar(const TMesaVista& mesa) { recuerdo_.OlvidarVistas(mesa); }
