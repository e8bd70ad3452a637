// A piece of the service's own work repeated on a timer, on a thread of its own, so that a slow
// or unreachable database it waits for never delays the health checks: what the store says is
// still due (the collections' duties) is retried by the service itself, not only when a device
// asks again.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class TTareaPeriodica {
 public:
  // Runs `tarea` every `intervalo()` (asked again before each wait; zero or less runs nothing and
  // asks again a minute later) until destroyed. `tarea` must not throw.
  TTareaPeriodica(std::function<std::chrono::seconds()> intervalo, std::function<void()> tarea);
  // Stops the timer and waits for a running task to end.
  ~TTareaPeriodica();
  TTareaPeriodica(const TTareaPeriodica&) = delete;
  TTareaPeriodica& operator=(const TTareaPeriodica&) = delete;

 private:
  void Bucle();

  std::function<std::chrono::seconds()> intervalo_;
  std::function<void()> tarea_;
  std::mutex mutex_;
  std::condition_variable despertar_;
  bool parando_ = false;
  std::thread hilo_;
};
