// Listens for database events (POST_EVENT) on an attachment of its own and calls back, on a
// thread of its own, once for each posting that a commit delivers.
#pragma once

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
  EventListener(const ConnectionSettings& settings, std::vector<std::string> names, Callback callback);
  // Cancels the registration, waits for a running callback and detaches.
  ~EventListener();
  EventListener(const EventListener&) = delete;
  EventListener& operator=(const EventListener&) = delete;

  const std::vector<std::string>& names() const;
  const std::string& database() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace db
