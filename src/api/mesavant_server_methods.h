// The methods that the handheld devices, the console and the serving robot call over HTTP:
// one instance serves every call; each method builds what its call needs and frees it.
#pragma once

namespace rest {
class MethodTable;
}

class TMesavantServerMethods {
 public:
  // Publishes every method in `table` (before the HTTP server starts).
  static void Register(rest::MethodTable& table);
};
