// The floating-point rounding direction of the calling thread, set for one computation and put
// back as it was on every way out of the scope (a return or an exception), so that a computation
// that rounds towards one side never leaks that direction into later work on the thread.
#pragma once

#include <cfenv>

class ModoRedondeo {
 public:
  // `modo` is one of FE_UPWARD, FE_DOWNWARD, FE_TONEAREST, FE_TOWARDZERO.
  explicit ModoRedondeo(int modo) : previo_(std::fegetround()) { std::fesetround(modo); }
  ~ModoRedondeo() { std::fesetround(previo_); }
  ModoRedondeo(const ModoRedondeo&) = delete;
  ModoRedondeo& operator=(const ModoRedondeo&) = delete;

 private:
  int previo_;
};
