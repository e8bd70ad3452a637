// A notifier for tests: keeps every message, question and prompt word for word and answers
// questions and prompts as told.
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
  // Records the question; answers it as AnswerAsks said, else with the safe default.
  bool Ask(const std::string& caption, const std::string& text, bool safeDefault) override;
  // Every question from now on is answered `answer`.
  void AnswerAsks(bool answer);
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
  std::optional<bool> askAnswer_;
  ScopedNotifier scope_;
};

}  // namespace testing_support
