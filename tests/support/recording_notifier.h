// A notifier for tests: keeps every message word for word and answers questions as told.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/notifier.h"

namespace testing_support {

class RecordingNotifier : public Notifier {
 public:
  struct Entry {
    Kind kind;
    std::string caption;
    std::string text;
  };

  // Installs itself as the current notifier of the constructing thread while it lives.
  RecordingNotifier() : scope_(*this) {}

  void Message(Kind kind, const std::string& caption, const std::string& text) override;
  bool Ask(const std::string& caption, const std::string& text, bool safeDefault) override;
  // Records the prompt and gives the next scripted answer: a text is entered with OK, nullopt
  // cancels; without answers left it cancels, as the service does.
  bool Input(const std::string& caption, const std::string& prompt, std::string& value) override;
  void AnswerInputs(std::vector<std::optional<std::string>> answers);

  std::vector<Entry> entries() const;
  std::vector<std::string> texts() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  std::deque<std::optional<std::string>> inputs_;
  ScopedNotifier scope_;
};

}  // namespace testing_support
