/*
 * Carries SIGTERM and SIGINT from a signal handler to Qt's event loop through a non-blocking pipe.
 * AlRecibir writes the signal number as one byte; the notifier on the read end wakes the loop,
 * which drains the pipe and emits Recibida. The descriptors are file-level because a handler
 * receives no object. The pipe must exist before the handlers go in, and they must be gone before
 * it closes.
 */
#include "console/senales_fin.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace {

int gTuberia[2] = {-1, -1};
std::atomic<bool> gInstalada{false};

void AlRecibir(int senal) {
  // The interrupted code may be about to read errno, so the write must not change it.
  const int guardado = errno;
  const unsigned char byte = static_cast<unsigned char>(senal);
  [[maybe_unused]] const ssize_t n = ::write(gTuberia[1], &byte, 1);
  errno = guardado;
}

void Instalar() {
  struct sigaction accion = {};
  accion.sa_handler = AlRecibir;
  sigemptyset(&accion.sa_mask);
  accion.sa_flags = SA_RESTART;
  for (int senal : {SIGTERM, SIGINT}) {
    struct sigaction actual = {};
    // sa_handler may share storage with sa_sigaction, so the flag must also show that the plain
    // handler is in use.
    if (sigaction(senal, nullptr, &actual) == 0 && actual.sa_handler == AlRecibir &&
        !(actual.sa_flags & SA_SIGINFO))
      continue;
    sigaction(senal, &accion, nullptr);
  }
  // Signals that a library blocked in this thread would never reach the handler.
  sigset_t senales;
  sigemptyset(&senales);
  sigaddset(&senales, SIGTERM);
  sigaddset(&senales, SIGINT);
  pthread_sigmask(SIG_UNBLOCK, &senales, nullptr);
}

}  // namespace

SenalesFin::SenalesFin(QObject* parent) : QObject(parent) {
  if (gInstalada.exchange(true)) throw std::logic_error("SenalesFin: ya hay una instancia");
  if (::pipe2(gTuberia, O_CLOEXEC | O_NONBLOCK) != 0) {
    gInstalada = false;
    throw std::runtime_error("No se puede crear la tubería de señales.");
  }
  aviso_ = std::make_unique<QSocketNotifier>(gTuberia[0], QSocketNotifier::Read);
  connect(aviso_.get(), &QSocketNotifier::activated, this, [this] {
    unsigned char byte = 0;
    int ultima = 0;
    while (::read(gTuberia[0], &byte, 1) == 1) ultima = byte;
    // Pending signals collapse into one emission: SIGINT (2) followed by SIGTERM (15) emits 15
    // once.
    if (ultima != 0) emit Recibida(ultima);
  });
  Instalar();
}

SenalesFin::~SenalesFin() {
  for (int senal : {SIGTERM, SIGINT}) std::signal(senal, SIG_DFL);
  aviso_.reset();
  ::close(gTuberia[0]);
  ::close(gTuberia[1]);
  gTuberia[0] = gTuberia[1] = -1;
  gInstalada = false;
}

void SenalesFin::Retomar() {
  if (gInstalada) Instalar();
}
