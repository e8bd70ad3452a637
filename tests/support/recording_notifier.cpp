#include "support/recording_notifier.h"

namespace testing_support {

void RecordingNotifier::Message(Kind kind, const std::string& caption, const std::string& text) {
  std::lock_guard lock(mutex_);
  entries_.push_back({kind, caption, text});
}

bool RecordingNotifier::Ask(const std::string& caption, const std::string& text, bool safeDefault) {
  std::lock_guard lock(mutex_);
  entries_.push_back({Kind::Information, caption, text});
  return safeDefault;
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
  entries_.clear();
}

}  // namespace testing_support
