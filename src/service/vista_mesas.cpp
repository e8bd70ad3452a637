#include "service/vista_mesas.h"

#include <cstdlib>

namespace {

// A note tied to its change: "<change>:<version before>:<state before>:<state>"; a settled note is
// its state alone. Each state may be followed by "@<part>" (Parte), the part that was the device's
// last write. A state (THuellaAparcado::Estado) is hexadecimal and a part a letter, digits and a
// slash: neither holds a separator. Notes written before parts were noted carry none.
constexpr char kSeparadorNota = ':';
constexpr char kSeparadorParte = '@';

std::string ConParte(const std::string& estado, const std::string& parte) {
  return parte.empty() ? estado : estado + kSeparadorParte + parte;
}

// A state with its part, as ConParte wrote them.
void SinParte(const std::string& texto, std::string& estado, std::string& parte) {
  const size_t p = texto.find(kSeparadorParte);
  estado = texto.substr(0, p);
  parte = p == std::string::npos ? std::string() : texto.substr(p + 1);
}

}  // namespace

std::string TVistaMesas::Parte(bool factura, int serie, int numero) {
  return (factura ? "F" : "T") + std::to_string(serie) + "/" + std::to_string(numero);
}

std::string TVistaMesas::Nota::Texto() const {
  if (cambio == 0) return ConParte(estado, parte);
  return std::to_string(cambio) + kSeparadorNota + std::to_string(antes) + kSeparadorNota +
         ConParte(previa, partePrevia) + kSeparadorNota + ConParte(estado, parte);
}

TVistaMesas::Nota TVistaMesas::Nota::Leer(const std::string& texto) {
  Nota nota;
  const size_t a = texto.find(kSeparadorNota);
  if (a == std::string::npos) {
    SinParte(texto, nota.estado, nota.parte);
    return nota;
  }
  const size_t b = texto.find(kSeparadorNota, a + 1);
  const size_t c = b == std::string::npos ? b : texto.find(kSeparadorNota, b + 1);
  // A text this version never wrote says nothing known.
  if (c == std::string::npos) return nota;
  nota.cambio = std::strtoll(texto.substr(0, a).c_str(), nullptr, 10);
  nota.antes = std::strtoll(texto.substr(a + 1, b - a - 1).c_str(), nullptr, 10);
  SinParte(texto.substr(b + 1, c - b - 1), nota.previa, nota.partePrevia);
  SinParte(texto.substr(c + 1), nota.estado, nota.parte);
  if (nota.cambio == 0) nota = Nota{};
  return nota;
}

// The note's change ended as the table's header tells (service/nota_de_cambio.h).
std::string TVistaMesas::Nota::Vigente(int64_t confirmada) const {
  if (cambio == 0) return estado;
  switch (FinPorVersion(cambio, antes, confirmada)) {
    case FinCambio::Hecho: return estado;
    case FinCambio::NoHecho: return previa;
    case FinCambio::NoSe: break;
  }
  return {};
}

std::string TVistaMesas::Nota::ParteVigente(int64_t confirmada) const {
  if (cambio != 0 && FinPorVersion(cambio, antes, confirmada) == FinCambio::NoHecho) return partePrevia;
  return parte;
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

std::string TVistaMesas::UltimaParte(const TMesaVista& mesa, const std::string& dispositivo,
                                     const Confirmada& confirmada) const {
  const std::optional<Nota> nota = NotaDe(mesa, dispositivo);
  if (!nota) return {};
  return nota->cambio == 0 ? nota->parte : nota->ParteVigente(confirmada());
}

bool TVistaMesas::TieneNota(const TMesaVista& mesa, const std::string& dispositivo) const {
  return NotaDe(mesa, dispositivo).has_value();
}

void TVistaMesas::Anotar(const TMesaVista& mesa, const std::string& dispositivo, const Nota& nota) {
  if (dispositivo.empty()) return;
  // Another device's note still tied to a change is settled by what the header held committed
  // before this change: the state and part it names, or nothing when that is not known (but its
  // own part, which its document tells).
  recuerdo_.AnotarVista(TVistaMesa{mesa, dispositivo}, nota.Texto(),
                        [antes = nota.antes](const std::string& otra) -> std::optional<std::string> {
                          const Nota o = Nota::Leer(otra);
                          if (o.cambio == 0) {
                            if (o.estado.empty() && o.parte.empty()) return std::nullopt;
                            return otra;
                          }
                          const Nota asentada{o.Vigente(antes), 0, 0, {}, o.ParteVigente(antes), {}};
                          if (asentada.estado.empty() && asentada.parte.empty()) return std::nullopt;
                          return asentada.Texto();
                        });
}

void TVistaMesas::Olvidar(const TMesaVista& mesa) { recuerdo_.OlvidarVistas(mesa); }
