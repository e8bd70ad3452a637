// Listens for database events (POST_EVENT) on an attachment of its own and calls back, on a
// thread of its own, once for each posting that a commit delivers. When its attachment is lost
// (the server restarted, the connection dropped) it attaches and registers again as soon as the
// database answers; postings made while it was away are not reported.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/database.h"

namespace db {

class EventListener {
 public:
  // Called with the event's name and how many times it was posted since the last call.
  using Callback = std::function<void(const std::string& name, int count)>;

  // Attaches to `settings.database` and registers `names` (at most 15). Throws db::Error.
  // Every `checkEvery` without an event it checks that its attachment still answers; while the
  // attachment is lost it tries to attach again at that same pace.
  EventListener(const ConnectionSettings& settings, std::vector<std::string> names, Callback callback,
                std::chrono::milliseconds checkEvery = std::chrono::seconds(5));
  // Cancels the registration, waits for a running callback and detaches.
  ~EventListener();
  EventListener(const EventListener&) = delete;
  EventListener& operator=(const EventListener&) = delete;

  const std::vector<std::string>& names() const;
  const std::string& database() const;
  // Whether the events are registered on a live attachment right now (false from the moment
  // the attachment is found lost until it is registered again).
  bool Registered() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace db
