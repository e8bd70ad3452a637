#include "console/synched_threads.h"

#include <QEventLoop>
#include <QThread>
#include <memory>

namespace {

std::unique_ptr<QThread> HiloDeTrabajo(const TThreadCallback& callback) {
  return std::unique_ptr<QThread>(QThread::create([callback] {
    try {
      callback();
    } catch (...) {
      // The job reports its own errors; the waiting side sees a normal end.
    }
  }));
}

}  // namespace

void RunInWaitThread(const TThreadCallback& callback) {
  std::unique_ptr<QThread> hilo = HiloDeTrabajo(callback);
  hilo->start();
  hilo->wait();
}

void RunInWaitThreadPumping(QThread*& slot, const TThreadCallback& callback) {
  std::unique_ptr<QThread> hilo = HiloDeTrabajo(callback);
  QEventLoop bucle;
  QObject::connect(hilo.get(), &QThread::finished, &bucle, &QEventLoop::quit);
  slot = hilo.get();
  hilo->start();
  // The thread may have ended before the loop runs: its finished signal is then already queued
  // for this thread, so the loop still ends.
  if (!hilo->isFinished()) bucle.exec();
  hilo->wait();
  slot = nullptr;
}
