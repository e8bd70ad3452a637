// The brake on password guessing: a device (its network address) may fail a login a few times
// freely; past that each further attempt must wait longer than the last, and after many failures
// the device and login are locked for a while. An attempt that comes too early is refused
// without looking at the password, so guessing goes no faster by trying more often.
//
// A device that fails with more than `maxLoginsPorDireccion` different logins is guessing logins,
// not passwords: the device itself is locked for a while, whatever login it tries, so trying
// made-up logins can never push a locked pair out of memory.
//
// Thread-safe. The state lives in memory only and holds at most `maxEntradas` device-and-login
// pairs (and as many locked devices): when full, a pair with no wait or lock under way is
// forgotten first (the one whose last failure is oldest), then a waiting one; a locked pair is
// never forgotten before its lock runs out, and a failure that finds no room is not remembered.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

class FrenoLogin {
 public:
  using Clock = std::chrono::steady_clock;

  struct Ajustes {
    int fallosLibres = 3;                           // failures before any wait
    std::chrono::milliseconds primeraEspera{1000};  // the first wait; each further failure doubles it
    std::chrono::milliseconds esperaMaxima{60000};
    int fallosBloqueo = 10;                         // failures that lock the pair
    std::chrono::milliseconds bloqueo{15 * 60 * 1000};
    size_t maxEntradas = 10000;
    size_t maxLoginsPorDireccion = 20;
    std::function<Clock::time_point()> reloj;       // Clock::now when empty
  };

  enum class Veredicto {
    Permitido,  // the credentials may be checked
    Espera,     // too soon after the last failure
    Bloqueado,  // locked after too many failures
  };

  FrenoLogin();
  explicit FrenoLogin(Ajustes ajustes);

  // Whether an attempt of `login` from `direccion` may be checked now.
  Veredicto Consultar(const std::string& direccion, const std::string& login);
  // Records a failed attempt. Returns true when this failure locks the pair.
  bool Fallo(const std::string& direccion, const std::string& login);
  // A successful login forgets the pair's failures.
  void Exito(const std::string& direccion, const std::string& login);

  // The pairs remembered.
  size_t size() const;
  // The devices remembered (those with pairs, and those locked as a whole).
  size_t direcciones() const;
  const Ajustes& ajustes() const { return ajustes_; }

 private:
  struct Entrada {
    std::string clave;
    std::string direccion;
    int fallos = 0;
    Clock::time_point noAntesDe;  // attempts before this are refused
    bool bloqueada = false;
  };
  // What a device has failed with: how many pairs are remembered, and its own lock.
  struct Direccion {
    size_t pares = 0;
    Clock::time_point bloqueadaHasta{};
  };
  Clock::time_point Ahora() const;
  static std::string Clave(const std::string& direccion, const std::string& login);
  // Whether the device is locked as a whole now. REQUIRES: mutex_ held.
  bool DireccionBloqueada(const std::string& direccion, Clock::time_point ahora);
  // Forgets a pair. REQUIRES: mutex_ held.
  void Quitar(std::list<Entrada>::iterator it);
  // Makes room for one more pair; false when every pair remembered is locked. REQUIRES: mutex_ held.
  bool HacerSitio(Clock::time_point ahora);

  Ajustes ajustes_;
  mutable std::mutex mutex_;
  std::list<Entrada> orden_;  // most recent failure first
  std::unordered_map<std::string, std::list<Entrada>::iterator> indice_;
  std::unordered_map<std::string, Direccion> direcciones_;
};
