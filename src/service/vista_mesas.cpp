#include "service/vista_mesas.h"

#include <utility>

void TAlmacenVistasMemoria::Poner(const TMesaVista& mesa, const std::string& dispositivo, const std::string& estado) {
  const Clave clave{mesa.bd, mesa.numero, mesa.serie};
  const auto ahora = TablaPorEdad<Clave, std::map<std::string, std::string>>::Reloj::now();
  std::lock_guard lock(mutex_);
  mesas_.OlvidarAntesDe(ahora - kDuracion);
  std::map<std::string, std::string> vistas;
  if (const auto* e = mesas_.Buscar(clave)) vistas = e->valor;
  if (estado.empty())
    vistas.erase(dispositivo);
  else
    vistas[dispositivo] = estado;
  if (vistas.empty())
    mesas_.Quitar(clave);
  else
    mesas_.Poner(clave, std::move(vistas), ahora, kMaximo);
}

std::string TAlmacenVistasMemoria::Leer(const TMesaVista& mesa, const std::string& dispositivo) const {
  std::lock_guard lock(mutex_);
  const auto* e = mesas_.Buscar(Clave{mesa.bd, mesa.numero, mesa.serie});
  if (!e) return {};
  const auto it = e->valor.find(dispositivo);
  return it == e->valor.end() ? std::string() : it->second;
}

void TAlmacenVistasMemoria::OlvidarMesa(const TMesaVista& mesa) {
  std::lock_guard lock(mutex_);
  mesas_.Quitar(Clave{mesa.bd, mesa.numero, mesa.serie});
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
