// Waiting, boundedly, for a state a test expects: what another thread or the server does comes at
// its own speed, so a test looks for its outcome until it holds, never after a fixed delay.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace testing_support {

// Whether `hecho` held within `limite`, looked at every few milliseconds. The bound only keeps a
// state that never comes from hanging the suite; it is far above any machine's time.
inline bool Hasta(const std::function<bool()>& hecho, std::chrono::milliseconds limite = std::chrono::minutes(2)) {
  const auto fin = std::chrono::steady_clock::now() + limite;
  while (!hecho()) {
    if (std::chrono::steady_clock::now() >= fin) return hecho();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace testing_support
