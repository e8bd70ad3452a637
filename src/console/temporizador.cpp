/*
 * Implements the console's timer interface on a QTimer. Interval and enabled flag are kept apart
 * from the QTimer, and Aplicar derives its running state from both after a change.
 */
#include "console/temporizador.h"

namespace {

class TemporizadorQt : public Temporizador {
 public:
  TemporizadorQt(int intervalo, bool activo) : intervalo_(intervalo), activo_(activo) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      // OnTimer is looked up at each timeout, so it may be assigned or replaced after the timer
      // was created.
      if (OnTimer) OnTimer();
    });
    Aplicar();
  }
  void SetInterval(int ms) override {
    if (ms == intervalo_) return;
    intervalo_ = ms;
    Aplicar();
  }
  int Interval() const override { return intervalo_; }
  void SetEnabled(bool on) override {
    if (on == activo_) return;
    activo_ = on;
    Aplicar();
  }
  bool Enabled() const override { return activo_; }

 private:
  void Aplicar() {
    if (activo_ && intervalo_ > 0)
      timer_.start(intervalo_);
    else
      timer_.stop();
  }
  QTimer timer_;
  int intervalo_;
  bool activo_;
};

}  // namespace

std::unique_ptr<Temporizador> RelojQt::Crear(int intervalo, bool activo) {
  return std::make_unique<TemporizadorQt>(intervalo, activo);
}
