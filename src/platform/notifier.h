// Where business objects send what the till program would show in a message box. The service
// logs it (no dialog may ever block a worker thread), the console shows a dialog, tests record it.
#pragma once

#include <string>

// Caption of the message boxes business objects raise: the program's name.
inline constexpr const char* kTituloAplicacion = "MesavantServerSvc";

class Notifier {
 public:
  enum class Kind { Error, Warning, Information };

  virtual ~Notifier() = default;

  // A message with its caption, shown or recorded word for word.
  virtual void Message(Kind kind, const std::string& caption, const std::string& text) = 0;
  // A yes/no question. Implementations that cannot ask answer `safeDefault`.
  virtual bool Ask(const std::string& caption, const std::string& text, bool safeDefault) = 0;
  // A one-line entry: `value` comes with the text proposed and leaves with the text entered;
  // true for OK. Implementations that cannot ask pass the prompt on as a warning and answer
  // Cancel (false), `value` untouched: the safe default of every entry.
  virtual bool Input(const std::string& caption, const std::string& prompt, std::string& value);

  // The notifier in force on this thread: the innermost ScopedNotifier, else the process default.
  static Notifier& Current();
  // Replaces the process default (the service installs its logging one at start).
  // REQUIRES: `n` outlives every later use; called before worker threads start.
  static void SetDefault(Notifier* n);
};

// Makes `n` the current notifier of this thread while in scope (one call of the service, a test).
class ScopedNotifier {
 public:
  explicit ScopedNotifier(Notifier& n);
  ~ScopedNotifier();
  ScopedNotifier(const ScopedNotifier&) = delete;
  ScopedNotifier& operator=(const ScopedNotifier&) = delete;

 private:
  Notifier* previous_;
};

// Writes messages to standard error and answers every question with its safe default.
class StderrNotifier : public Notifier {
 public:
  void Message(Kind kind, const std::string& caption, const std::string& text) override;
  bool Ask(const std::string& caption, const std::string& text, bool safeDefault) override;
};
