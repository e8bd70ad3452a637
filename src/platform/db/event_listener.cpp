#include "platform/db/event_listener.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/db/fb_internal.h"

namespace db {

namespace {

// Event parameter block: version byte, then per name its length, the name and a 4-byte count.
std::vector<unsigned char> BuildEventBlock(const std::vector<std::string>& names) {
  std::vector<unsigned char> b{1};
  for (const std::string& n : names) {
    b.push_back(static_cast<unsigned char>(n.size()));
    b.insert(b.end(), n.begin(), n.end());
    b.insert(b.end(), 4, 0);
  }
  return b;
}

uint32_t CountAt(const std::vector<unsigned char>& b, size_t pos) {
  return b[pos] | (b[pos + 1] << 8) | (b[pos + 2] << 16) | (static_cast<uint32_t>(b[pos + 3]) << 24);
}

}  // namespace

struct EventListener::Impl final : public Firebird::IEventCallbackImpl<Impl, Firebird::ThrowStatusWrapper> {
  ConnectionSettings settings;
  std::vector<std::string> names;
  Callback callback;
  std::chrono::milliseconds checkEvery{5000};
  std::unique_ptr<Database> database;
  Firebird::IEvents* events = nullptr;
  std::vector<unsigned char> baseline;  // counts as last seen, queued with the next registration

  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::vector<unsigned char>> arrived;  // copies of the engine's buffers
  bool stopping = false;
  bool first = true;
  std::atomic<bool> registered{false};
  std::thread worker;

  // Reference counting is ours: the object lives as long as the listener.
  void addRef() {}
  int release() { return 1; }

  // Runs on the client library's thread: copy and hand over, never re-queue here.
  void eventCallbackFunction(unsigned length, const unsigned char* data) {
    if (length == 0 || data == nullptr) return;
    std::lock_guard lock(mutex);
    if (stopping) return;
    arrived.emplace_back(data, data + length);
    wake.notify_one();
  }

  void Queue() {
    fb::Status st;
    Firebird::IEvents* old = events;
    events = fb::AttachmentOf(*database)->queEvents(&st, this, static_cast<unsigned>(baseline.size()),
                                                    baseline.data());
    if (old) old->release();
  }

  // A fresh attachment with the events registered from zero; its first delivery sets the
  // baseline again. Throws db::Error or Firebird::FbException.
  void Register() {
    database = Database::Attach(settings);
    baseline = BuildEventBlock(names);
    first = true;
    fb::Call([&] { Queue(); });
    registered = true;
  }

  // Lets go of a lost attachment, then attaches and registers again once the database answers.
  // False when the listener is stopped first.
  bool Recover() {
    registered = false;
    if (events) {
      events->release();
      events = nullptr;
    }
    database.reset();
    for (;;) {
      {
        std::unique_lock lock(mutex);
        if (wake.wait_for(lock, checkEvery, [&] { return stopping; })) return false;
        arrived.clear();  // deliveries of the lost registration mean nothing now
      }
      try {
        Register();
        return true;
      } catch (...) {
        if (events) {
          events->release();
          events = nullptr;
        }
        database.reset();
      }
    }
  }

  bool Answers() {
    try {
      fb::Status st;
      fb::AttachmentOf(*database)->ping(&st);
      return true;
    } catch (...) {
      return false;
    }
  }

  void Run() {
    for (;;) {
      std::vector<unsigned char> buf;
      {
        std::unique_lock lock(mutex);
        const bool woken = wake.wait_for(lock, checkEvery, [&] { return stopping || !arrived.empty(); });
        if (stopping) return;
        if (woken) {
          buf = std::move(arrived.front());
          arrived.pop_front();
        }
      }
      if (buf.empty()) {
        // Nothing arrived for a while: a lost attachment delivers nothing, so ask it.
        if (!Answers() && !Recover()) return;
        continue;
      }
      if (buf.size() != baseline.size()) continue;
      if (first) {
        // The first delivery reports every count: it only sets the baseline.
        first = false;
      } else {
        size_t pos = 1;
        for (const std::string& n : names) {
          pos += 1 + n.size();
          const uint32_t now = CountAt(buf, pos), before = CountAt(baseline, pos);
          if (now > before && callback) {
            try {
              callback(n, static_cast<int>(now - before));
            } catch (...) {
              // A failing receiver must not end the listening.
            }
          }
          pos += 4;
        }
      }
      baseline = std::move(buf);
      try {
        Queue();
      } catch (const Firebird::FbException&) {
        if (!Recover()) return;  // the attachment is gone: wait for the database to come back
      }
    }
  }
};

EventListener::EventListener(const ConnectionSettings& settings, std::vector<std::string> names,
                             Callback callback, std::chrono::milliseconds checkEvery)
    : impl_(std::make_unique<Impl>()) {
  if (names.empty() || names.size() > 15) throw Error("An event listener takes 1 to 15 event names");
  for (const std::string& n : names)
    if (n.empty() || n.size() > 255) throw Error("Invalid event name");
  impl_->settings = settings;
  impl_->names = std::move(names);
  impl_->callback = std::move(callback);
  impl_->checkEvery = checkEvery;
  impl_->Register();
  impl_->worker = std::thread([this] { impl_->Run(); });
}

EventListener::~EventListener() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
    impl_->wake.notify_all();
  }
  if (impl_->worker.joinable()) impl_->worker.join();
  if (impl_->events) {
    try {
      fb::Status st;
      impl_->events->cancel(&st);
    } catch (const Firebird::FbException&) {
      impl_->events->release();
    }
    impl_->events = nullptr;
  }
  impl_->database.reset();
}

const std::vector<std::string>& EventListener::names() const { return impl_->names; }
const std::string& EventListener::database() const { return impl_->settings.database; }
bool EventListener::Registered() const { return impl_->registered; }

}  // namespace db
