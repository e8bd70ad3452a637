// The console's timers behind one small interface, so that the watchdog and the state-change
// follow-up run on Qt's timers in the program and on a clock that tests advance by hand.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

class Temporizador {
 public:
  virtual ~Temporizador() = default;
  // Setting a different interval restarts the countdown; setting the same one changes nothing.
  // An interval of 0 or less never fires.
  virtual void SetInterval(int ms) = 0;
  virtual int Interval() const = 0;
  virtual void SetEnabled(bool on) = 0;
  virtual bool Enabled() const = 0;
  std::function<void()> OnTimer;
};

// Makes the timers of a window.
class RelojConsola {
 public:
  virtual ~RelojConsola() = default;
  virtual std::unique_ptr<Temporizador> Crear(int intervalo, bool activo) = 0;
};

// Qt's timers, on the thread that creates them.
class RelojQt : public RelojConsola {
 public:
  std::unique_ptr<Temporizador> Crear(int intervalo, bool activo) override;
};
