/*
 * Routes messages to the notifier that the calling thread set through ScopedNotifier, else to the
 * atomic process default, which starts as the standard-error one.
 */
#include "platform/notifier.h"

#include <atomic>
#include <cstdio>

namespace {
StderrNotifier gStderr;
std::atomic<Notifier*> gDefault{&gStderr};
thread_local Notifier* tCurrent = nullptr;
}  // namespace

Notifier& Notifier::Current() { return tCurrent ? *tCurrent : *gDefault.load(); }

bool Notifier::Input(const std::string& caption, const std::string& prompt, std::string&) {
  Message(Kind::Warning, caption, prompt);
  return false;
}

// Null puts the standard-error notifier back, so Current() has an object to return.
void Notifier::SetDefault(Notifier* n) { gDefault.store(n ? n : &gStderr); }

ScopedNotifier::ScopedNotifier(Notifier& n) : previous_(tCurrent) { tCurrent = &n; }

// Nested scopes must end in reverse order on their own thread.
ScopedNotifier::~ScopedNotifier() { tCurrent = previous_; }

void StderrNotifier::Message(Kind, const std::string& caption, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

bool StderrNotifier::Ask(const std::string& caption, const std::string& text, bool safeDefault) {
  std::fprintf(stderr, "%s: %s -> %s\n", caption.c_str(), text.c_str(), safeDefault ? "yes" : "no");
  return safeDefault;
}
