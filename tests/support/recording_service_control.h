// A service control for tests: records every call in order and stops nothing.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/service_control.h"

namespace testing_support {

class RecordingServiceControl : public ServiceControl {
 public:
  // What the next StopService calls answer, and what QueryStatus reports.
  Result stopResult = Result::Done;
  State state = Running;

  Result StopService() override {
    Record("StopService");
    return stopResult;
  }
  void StopServiceDetached() override { Record("StopServiceDetached"); }
  void TerminateProcess() override { Record("TerminateProcess"); }
  void KillProcessDetached() override { Record("KillProcessDetached"); }
  void EndApplication() override { Record("EndApplication"); }
  State QueryStatus() override {
    Record("QueryStatus");
    return state;
  }

  // The calls so far, by name, in order.
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // The calls so far without the status queries.
  std::vector<std::string> actions() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const std::string& c : calls_)
      if (c != "QueryStatus") out.push_back(c);
    return out;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }

 private:
  void Record(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

}  // namespace testing_support
