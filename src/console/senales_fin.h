// SIGTERM (a logout, a shutdown) and SIGINT end the console as "Salir" does: a handler writes
// the signal into a pipe that the main loop reads. The database client installs handlers of its
// own when it first attaches; Retomar puts the console's back.
#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

class SenalesFin : public QObject {
  Q_OBJECT

 public:
  // Installs the handlers; only one instance may exist. Throws std::runtime_error when the pipe
  // cannot be made.
  explicit SenalesFin(QObject* parent = nullptr);
  ~SenalesFin() override;

  // Installs the console's handlers again where something else replaced them. Does nothing
  // without an instance. Safe to call at any time on the main thread.
  static void Retomar();

 signals:
  // A SIGTERM or SIGINT arrived; emitted on the main loop.
  void Recibida(int senal);

 private:
  std::unique_ptr<QSocketNotifier> aviso_;
};
