// The console's notifier: messages and questions as Qt message boxes on the main thread.
#pragma once

#include "platform/notifier.h"

class NotificadorQt : public Notifier {
 public:
  void Message(Kind kind, const std::string& caption, const std::string& text) override;
  // Yes and No with the question icon.
  bool Ask(const std::string& caption, const std::string& text, bool safeDefault) override;
};
