/*
 * Runs a callback on a worker thread, sleeping on a condition variable between runs so that
 * destruction can cut the wait short.
 */
#include "service/tarea_periodica.h"

#include <utility>

TTareaPeriodica::TTareaPeriodica(std::function<std::chrono::seconds()> intervalo, std::function<void()> tarea)
    : intervalo_(std::move(intervalo)), tarea_(std::move(tarea)), hilo_([this] { Bucle(); }) {}

TTareaPeriodica::~TTareaPeriodica() {
  {
    std::lock_guard lock(mutex_);
    parando_ = true;
  }
  despertar_.notify_all();
  if (hilo_.joinable()) hilo_.join();
}

void TTareaPeriodica::Bucle() {
  std::unique_lock lock(mutex_);
  for (;;) {
    const std::chrono::seconds cada = intervalo_();
    if (despertar_.wait_for(lock, cada.count() > 0 ? cada : std::chrono::minutes(1), [&] { return parando_; }))
      return;
    if (cada.count() <= 0 || intervalo_().count() <= 0) continue;
    // The task runs unlocked, so the destructor can set parando_ meanwhile; the next wait_for then
    // returns at once.
    lock.unlock();
    tarea_();
    lock.lock();
  }
}
