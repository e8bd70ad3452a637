// The places of the calls that work on a database at once. Every such call keeps an attachment
// of the pool while it runs, and every attachment holds megabytes in the engine, so the number
// of these calls is what bounds the service's memory on a busy evening. A call that waits for a
// lock keeps its place; a kitchen print held back about a second behind another one gives its
// place and attachment back for that second when it has nothing uncommitted, so that the held-back
// prints of a busy evening do not leave the other calls waiting. Calls that take no database (the
// probes) never wait here, and a call on a worker never holds back the connections of others.
#pragma once

#include <condition_variable>
#include <mutex>

class TPlazasBD {
 public:
  static constexpr int kPorDefecto = 12;

  explicit TPlazasBD(int plazas = kPorDefecto) : plazas_(plazas < 1 ? 1 : plazas) {}
  TPlazasBD(const TPlazasBD&) = delete;
  TPlazasBD& operator=(const TPlazasBD&) = delete;

  // One place, held while it lives, on the thread that took it. A thread that holds a place already (a container made inside
  // another) takes no second one, so it never waits for itself.
  class Plaza {
   public:
    Plaza() = default;
    explicit Plaza(TPlazasBD* plazas);
    ~Plaza();
    Plaza(Plaza&& other) noexcept : plazas_(other.plazas_), contada_(other.contada_) {
      other.plazas_ = nullptr;
      other.contada_ = false;
    }
    Plaza& operator=(Plaza&&) = delete;
    Plaza(const Plaza&) = delete;

    // Whether this one holds the thread's place and no other holder on the thread counts on it.
    bool Sola() const;
    // Gives the place back and takes one again (waiting for it) when `Sola`.
    void Devolver();
    void Retomar();

   private:
    TPlazasBD* plazas_ = nullptr;  // null when this one took no place
    bool contada_ = false;         // counted among the thread's places
  };

  // Waits for a free place.
  Plaza Tomar() { return Plaza(this); }

  int plazas() const { return plazas_; }
  int ocupadas() const;
  int esperando() const;

 private:
  void Entrar();
  void Salir();

  const int plazas_;
  mutable std::mutex mutex_;
  std::condition_variable libre_;
  int ocupadas_ = 0;
  int esperando_ = 0;
};
