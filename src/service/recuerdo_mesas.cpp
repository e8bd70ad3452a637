#include "service/recuerdo_mesas.h"

#include <algorithm>
#include <stdexcept>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "platform/atomic_file.h"
#include "platform/folder_files.h"
#include "service/mesavant_server_data.h"

namespace {

using Reloj = TRecuerdoMesas::Reloj;

long long Milisegundos(Reloj::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

Reloj::time_point Momento(long long ms) {
  return Reloj::time_point(std::chrono::duration_cast<Reloj::duration>(std::chrono::milliseconds(ms)));
}

// The members of one entry of the file, each checked for its kind.
struct Miembros {
  const rapidjson::Value& v;
  std::string Texto(const char* nombre) const {
    const auto it = v.FindMember(nombre);
    if (it == v.MemberEnd() || !it->value.IsString()) throw std::runtime_error(std::string("falta ") + nombre);
    return {it->value.GetString(), it->value.GetStringLength()};
  }
  long long Entero(const char* nombre) const {
    const auto it = v.FindMember(nombre);
    if (it == v.MemberEnd() || !it->value.IsInt64()) throw std::runtime_error(std::string("falta ") + nombre);
    return it->value.GetInt64();
  }
};

// The entry at `clave`, copied; none when there is none.
template <class Clave, class Valor>
std::optional<typename TablaPorEdad<Clave, Valor>::Entrada> Copia(const TablaPorEdad<Clave, Valor>& tabla,
                                                                const Clave& clave) {
  if (const auto* e = tabla.Buscar(clave)) return *e;
  return std::nullopt;
}

// Takes back the note put at `clave` at `puesta`: what `antes` held comes back (or the entry goes
// when it held nothing). An entry put again since, or gone, is left as it is. False then.
template <class Clave, class Valor>
bool Devolver(TablaPorEdad<Clave, Valor>& tabla, const Clave& clave,
              const std::optional<typename TablaPorEdad<Clave, Valor>::Entrada>& antes, Reloj::time_point puesta) {
  const auto* ahora = tabla.Buscar(clave);
  if (!ahora || ahora->cuando != puesta) return false;
  tabla.Quitar(clave);
  if (antes) tabla.Poner(clave, antes->valor, antes->cuando, TRecuerdoMesas::kMaximo);
  return true;
}

const rapidjson::Value& Lista(const rapidjson::Document& d, const char* nombre) {
  static const rapidjson::Value vacia(rapidjson::kArrayType);
  const auto it = d.FindMember(nombre);
  if (it == d.MemberEnd()) return vacia;
  if (!it->value.IsArray()) throw std::runtime_error(std::string(nombre) + " no es una lista");
  return it->value;
}

}  // namespace

TRecuerdoMesas::TRecuerdoMesas() {
  // A table's GUID names what became of it while its entry lasts.
  salidas_.alQuitar = [this](const PorNumero& clave, const SalidaGuardada& s) {
    if (s.guid.empty()) return;
    const auto it = salidasPorGUID_.find({std::get<0>(clave), s.guid});
    if (it != salidasPorGUID_.end() && it->second == clave) salidasPorGUID_.erase(it);
  };
}

TRecuerdoMesas::~TRecuerdoMesas() {
  {
    std::lock_guard lock(mutex_);
    acabar_ = true;
  }
  despertar_.notify_all();
  escrito_cv_.notify_all();
  if (escritor_.joinable()) escritor_.join();
}

uint64_t TRecuerdoMesas::GuardarLuego() {
  if (fichero_.empty()) return 0;
  pendiente_ = true;
  if (!escritor_.joinable()) escritor_ = std::thread([this] { Escritor(); });
  despertar_.notify_one();
  return ++pedidos_;
}

void TRecuerdoMesas::EsperarEscrito(std::unique_lock<std::mutex>& lock, uint64_t numero) {
  escrito_cv_.wait(lock, [&] { return hechos_ >= numero || acabar_; });
}

void TRecuerdoMesas::Escritor() noexcept {
  std::unique_lock lock(mutex_);
  for (;;) {
    despertar_.wait(lock, [&] { return pendiente_ || acabar_; });
    // What is pending is written before the end.
    if (pendiente_) {
      pendiente_ = false;
      const uint64_t hasta = pedidos_;
      Guardar(lock);
      if (!lock.owns_lock()) lock.lock();
      hechos_ = std::max(hechos_, hasta);
      escrito_cv_.notify_all();
      continue;
    }
    return;
  }
}

TRecuerdoMesas& TRecuerdoMesas::Servicio() {
  if (TMesavantServerData* datos = TMesavantServerData::Instance()) return datos->Recuerdo();
  static TRecuerdoMesas enMemoria;
  return enMemoria;
}

void TRecuerdoMesas::Abrir(const std::string& fichero, std::function<void(const std::string&)> registro) noexcept {
  const auto avisar = [&](const std::string& texto) {
    try {
      if (registro) registro(texto);
    } catch (...) {
    }
  };
  std::optional<std::string> texto;
  try {
    texto = files::ReadInFolder(fichero, kMaximoFichero);
  } catch (const std::exception& e) {
    avisar("No se puede leer " + fichero + ": " + e.what());
  }
  std::lock_guard lock(mutex_);
  try {
    if (texto) Leer(*texto, Reloj::now());
  } catch (const std::exception& e) {
    avisar("El fichero " + fichero + " no se ha podido leer entero: " + e.what());
  }
  fichero_ = fichero;
  registro_ = std::move(registro);
}

void TRecuerdoMesas::Leer(const std::string& texto, Reloj::time_point ahora) {
  rapidjson::Document d;
  d.Parse(texto.c_str(), texto.size());
  if (d.HasParseError() || !d.IsObject()) throw std::runtime_error("no es un documento JSON");
  const Reloj::time_point limite = ahora - kDuracion;
  for (const auto& v : Lista(d, "retenidas").GetArray()) {
    const Miembros m{v};
    const PorNumero clave{m.Texto("bd"), static_cast<int>(m.Entero("n")), static_cast<int>(m.Entero("s"))};
    const Reloj::time_point desde = Momento(m.Entero("t"));
    if (desde < limite || retenidas_.Buscar(clave)) continue;
    Titular t{{}, m.Texto("login"), m.Texto("dispositivo"), desde, true};
    retenidas_.Poner(clave, Retenida{std::move(t), desde}, desde, kMaximo);
  }
  for (const auto& v : Lista(d, "salidas").GetArray()) {
    const Miembros m{v};
    const PorNumero clave{m.Texto("bd"), static_cast<int>(m.Entero("n")), static_cast<int>(m.Entero("s"))};
    const Reloj::time_point cuando = Momento(m.Entero("t"));
    if (cuando < limite || salidas_.Buscar(clave)) continue;
    SalidaGuardada s;
    s.guid = m.Texto("guid");
    s.salida.destino = m.Entero("agrupada") ? Destino::Agrupada : Destino::Anulada;
    s.salida.numero = static_cast<int>(m.Entero("destino_n"));
    s.salida.serie = static_cast<int>(m.Entero("destino_s"));
    s.salida.localizador = m.Texto("localizador");
    const std::string guid = s.guid;
    salidas_.Poner(clave, std::move(s), cuando, kMaximo);
    if (!guid.empty()) salidasPorGUID_[{std::get<0>(clave), guid}] = clave;
  }
  for (const auto& v : Lista(d, "fallidos").GetArray()) {
    const Miembros m{v};
    const PorGUID clave{m.Texto("bd"), m.Texto("guid")};
    const Reloj::time_point cuando = Momento(m.Entero("t"));
    if (cuando < limite || clave.second.empty() || fallidos_.Buscar(clave)) continue;
    fallidos_.Poner(clave, true, cuando, kMaximo);
  }
  for (const auto& v : Lista(d, "partes").GetArray()) {
    const Miembros m{v};
    const PorDocumento clave{m.Texto("bd"), m.Entero("factura") != 0, static_cast<int>(m.Entero("s")),
                             static_cast<int>(m.Entero("n"))};
    const Reloj::time_point cuando = Momento(m.Entero("t"));
    std::string dispositivo = m.Texto("dispositivo");
    if (cuando < limite || dispositivo.empty() || partes_.Buscar(clave)) continue;
    partes_.Poner(clave, std::move(dispositivo), cuando, kMaximo);
  }
}

std::string TRecuerdoMesas::Texto() const {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  const auto texto = [&](const char* nombre, const std::string& valor) {
    w.Key(nombre);
    w.String(valor.data(), static_cast<rapidjson::SizeType>(valor.size()));
  };
  const auto entero = [&](const char* nombre, long long valor) {
    w.Key(nombre);
    w.Int64(valor);
  };
  const auto numero = [&](const PorNumero& clave) {
    texto("bd", std::get<0>(clave));
    entero("n", std::get<1>(clave));
    entero("s", std::get<2>(clave));
  };
  // Each table as a list of one object per entry, oldest first.
  const auto lista = [&](const char* nombre, const auto& tabla, const auto& entrada) {
    w.Key(nombre);
    w.StartArray();
    tabla.ParaCada([&](const auto& clave, const auto& e) {
      w.StartObject();
      entrada(clave, e);
      w.EndObject();
    });
    w.EndArray();
  };
  w.StartObject();
  lista("retenidas", retenidas_, [&](const PorNumero& clave, const auto& e) {
    numero(clave);
    texto("login", e.valor.titular.login);
    texto("dispositivo", e.valor.titular.dispositivo);
    entero("t", Milisegundos(e.valor.titular.desde));
  });
  lista("salidas", salidas_, [&](const PorNumero& clave, const auto& e) {
    numero(clave);
    texto("guid", e.valor.guid);
    entero("agrupada", e.valor.salida.destino == Destino::Agrupada ? 1 : 0);
    entero("destino_n", e.valor.salida.numero);
    entero("destino_s", e.valor.salida.serie);
    texto("localizador", e.valor.salida.localizador);
    entero("t", Milisegundos(e.cuando));
  });
  lista("fallidos", fallidos_, [&](const PorGUID& clave, const auto& e) {
    texto("bd", clave.first);
    texto("guid", clave.second);
    entero("t", Milisegundos(e.cuando));
  });
  lista("partes", partes_, [&](const PorDocumento& clave, const auto& e) {
    texto("bd", std::get<0>(clave));
    entero("factura", std::get<1>(clave) ? 1 : 0);
    entero("s", std::get<2>(clave));
    entero("n", std::get<3>(clave));
    texto("dispositivo", e.valor);
    entero("t", Milisegundos(e.cuando));
  });
  w.EndObject();
  return {buffer.GetString(), buffer.GetSize()};
}

void TRecuerdoMesas::Guardar(std::unique_lock<std::mutex>& lock) noexcept {
  if (fichero_.empty()) return;
  try {
    const uint64_t picture = ++cambios_;
    const std::string texto = Texto();
    const std::string fichero = fichero_;
    const auto registro = registro_;
    lock.unlock();
    std::lock_guard escritura(escritura_);
    // A newer picture, written already, holds this one's changes too.
    if (picture <= escrito_) return;
    try {
      files::WriteAtomically(fichero, texto);
      escrito_ = picture;
    } catch (const std::exception& e) {
      if (registro) registro("No se ha podido guardar " + fichero + ": " + e.what());
    }
  } catch (...) {
  }
}

bool TRecuerdoMesas::OlvidarViejos(Reloj::time_point ahora) {
  const Reloj::time_point limite = ahora - kDuracion;
  bool alguno = retenidas_.OlvidarAntesDe(limite);
  alguno |= salidas_.OlvidarAntesDe(limite);
  alguno |= fallidos_.OlvidarAntesDe(limite);
  alguno |= partes_.OlvidarAntesDe(limite);
  return alguno;
}

void TRecuerdoMesas::Retener(const std::string& bd, int numero, int serie, Titular titular,
                             std::chrono::milliseconds duracion) {
  const Reloj::time_point ahora = Reloj::now();
  titular.desde = ahora;
  titular.deAntes = false;
  std::unique_lock lock(mutex_);
  OlvidarViejos(ahora);
  retenidas_.OlvidarAntesDe(ahora - duracion);
  const PorNumero clave{bd, numero, serie};
  Reloj::time_point escrita = ahora;
  bool escribir = true;
  if (const auto* e = retenidas_.Buscar(clave)) {
    const Titular& antes = e->valor.titular;
    // The same holder again: the file learns its new time only now and then.
    if (antes.login == titular.login && antes.dispositivo == titular.dispositivo &&
        ahora - e->valor.escrita < kRefrescoRetencion) {
      escrita = e->valor.escrita;
      escribir = false;
    }
  }
  retenidas_.Poner(clave, Retenida{std::move(titular), escrita}, ahora, kMaximo);
  if (escribir) GuardarLuego();
}

std::optional<TRecuerdoMesas::Titular> TRecuerdoMesas::Retencion(const std::string& bd, int numero,
                                                                  int serie) const {
  std::lock_guard lock(mutex_);
  const auto* e = retenidas_.Buscar({bd, numero, serie});
  if (!e) return std::nullopt;
  return e->valor.titular;
}

void TRecuerdoMesas::AnotarSalida(const std::string& bd, int numero, int serie, const std::string& guid,
                                  const Salida& salida) {
  SalidaPrevia(bd, numero, serie, guid, salida).Confirmar();
}

TNotaPrevia TRecuerdoMesas::SalidaPrevia(const std::string& bd, int numero, int serie, const std::string& guid,
                                         const Salida& salida) {
  const Reloj::time_point ahora = Reloj::now();
  std::unique_lock lock(mutex_);
  OlvidarViejos(ahora);
  const PorNumero clave{bd, numero, serie};
  auto antes = Copia(salidas_, clave);
  std::optional<PorNumero> antesGUID;
  if (const auto it = salidasPorGUID_.find({bd, guid}); !guid.empty() && it != salidasPorGUID_.end())
    antesGUID = it->second;
  salidas_.Poner(clave, SalidaGuardada{salida, guid}, ahora, kMaximo);
  if (!guid.empty()) salidasPorGUID_[{bd, guid}] = clave;
  Guardar(lock);
  return TNotaPrevia([this, bd, guid, clave, ahora, antes = std::move(antes), antesGUID] {
    std::unique_lock lock(mutex_);
    if (!Devolver(salidas_, clave, antes, ahora)) return;
    if (antes && !antes->valor.guid.empty()) salidasPorGUID_[{bd, antes->valor.guid}] = clave;
    if (antesGUID && salidas_.Buscar(*antesGUID)) salidasPorGUID_[{bd, guid}] = *antesGUID;
    Guardar(lock);
  });
}

std::optional<TRecuerdoMesas::Salida> TRecuerdoMesas::SalidaPorNumero(const std::string& bd, int numero,
                                                                      int serie) const {
  std::lock_guard lock(mutex_);
  const auto* e = salidas_.Buscar({bd, numero, serie});
  if (!e || Reloj::now() - e->cuando >= kDuracion) return std::nullopt;
  return e->valor.salida;
}

std::optional<TRecuerdoMesas::Salida> TRecuerdoMesas::SalidaPorGUID(const std::string& bd,
                                                                    const std::string& guid) const {
  if (guid.empty()) return std::nullopt;
  std::lock_guard lock(mutex_);
  const auto it = salidasPorGUID_.find({bd, guid});
  if (it == salidasPorGUID_.end()) return std::nullopt;
  const auto* e = salidas_.Buscar(it->second);
  if (!e || Reloj::now() - e->cuando >= kDuracion) return std::nullopt;
  return e->valor.salida;
}

template <class Clave, class Valor>
TNotaPrevia TRecuerdoMesas::Previa(TablaPorEdad<Clave, Valor>& tabla, const Clave& clave, Valor valor) {
  const Reloj::time_point ahora = Reloj::now();
  std::unique_lock lock(mutex_);
  OlvidarViejos(ahora);
  auto antes = Copia(tabla, clave);
  tabla.Poner(clave, std::move(valor), ahora, kMaximo);
  if (const uint64_t cambio = GuardarLuego()) EsperarEscrito(lock, cambio);
  return TNotaPrevia([this, &tabla, clave, ahora, antes = std::move(antes)] {
    std::unique_lock lock(mutex_);
    if (Devolver(tabla, clave, antes, ahora)) GuardarLuego();
  });
}

void TRecuerdoMesas::AnotarEnvio(const std::string& bd, const std::string& guid, bool fallido) {
  if (guid.empty()) return;
  const Reloj::time_point ahora = Reloj::now();
  std::unique_lock lock(mutex_);
  // A send that went through changes nothing unless it ends a failure on record; forgetting it
  // late only warns a collection for nothing.
  if (!fallido) {
    if (fallidos_.Quitar({bd, guid})) GuardarLuego();
    return;
  }
  OlvidarViejos(ahora);
  fallidos_.Poner({bd, guid}, true, ahora, kMaximo);
  Guardar(lock);
}

TNotaPrevia TRecuerdoMesas::EnvioEnCursoPrevio(const std::string& bd, const std::string& guid) {
  if (guid.empty()) return {};
  return Previa(fallidos_, PorGUID{bd, guid}, true);
}

bool TRecuerdoMesas::EnvioFallido(const std::string& bd, const std::string& guid) const {
  if (guid.empty()) return false;
  std::lock_guard lock(mutex_);
  const auto* e = fallidos_.Buscar({bd, guid});
  return e && Reloj::now() - e->cuando < kDuracion;
}

void TRecuerdoMesas::AnotarParte(const std::string& bd, bool factura, int serie, int numero,
                                 const std::string& dispositivo) {
  PartePrevia(bd, factura, serie, numero, dispositivo).Confirmar();
}

TNotaPrevia TRecuerdoMesas::PartePrevia(const std::string& bd, bool factura, int serie, int numero,
                                        const std::string& dispositivo) {
  if (dispositivo.empty()) return {};
  return Previa(partes_, PorDocumento{bd, factura, serie, numero}, dispositivo);
}

std::optional<std::string> TRecuerdoMesas::CobradorDeParte(const std::string& bd, bool factura, int serie,
                                                           int numero) const {
  std::lock_guard lock(mutex_);
  const auto* e = partes_.Buscar({bd, factura, serie, numero});
  if (!e || Reloj::now() - e->cuando >= kDuracion) return std::nullopt;
  return e->valor;
}
