/*
 * Keeps messages, questions and prompts in one list, in the order the calls take the lock, and
 * answers from what the test set beforehand. One mutex guards the list and the prepared answers,
 * and the readers return copies, so a test can look while other threads notify.
 */
#include "support/recording_notifier.h"

namespace testing_support {

void RecordingNotifier::Message(Kind kind, const std::string& caption, const std::string& text) {
  std::lock_guard lock(mutex_);
  entries_.push_back({kind, caption, text});
}

bool RecordingNotifier::Ask(const std::string& caption, const std::string& text, bool safeDefault) {
  std::lock_guard lock(mutex_);
  entries_.push_back({Kind::Information, caption, text});
  return askAnswer_.value_or(safeDefault);
}

void RecordingNotifier::AnswerAsks(bool answer) {
  std::lock_guard lock(mutex_);
  askAnswer_ = answer;
}

bool RecordingNotifier::Input(const std::string& caption, const std::string& prompt, std::string& value) {
  std::lock_guard lock(mutex_);
  entries_.push_back({Kind::Information, caption, prompt});
  if (inputs_.empty()) return false;
  std::optional<std::string> answer = inputs_.front();
  inputs_.pop_front();
  // A scripted cancel is used up like any answer: after {nullopt, "7"} the first prompt is
  // cancelled and the second gets "7". On a cancel `value` keeps the caller's text.
  if (!answer) return false;
  value = *answer;
  return true;
}

void RecordingNotifier::AnswerInputs(std::vector<std::optional<std::string>> answers) {
  std::lock_guard lock(mutex_);
  inputs_.assign(answers.begin(), answers.end());
}

std::vector<RecordingNotifier::Entry> RecordingNotifier::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

std::vector<std::string> RecordingNotifier::texts() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const Entry& e : entries_) out.push_back(e.text);
  return out;
}

void RecordingNotifier::Clear() {
  std::lock_guard lock(mutex_);
  // Only the entries go; answers set for questions and prompts stay in force.
  entries_.clear();
}

}  // namespace testing_support
