// Whether this program was built with a sanitizer (address, thread or memory). Such a build keeps
// shadow memory and freed blocks aside and runs several times slower, so what a test measures of
// the process's own memory, or of how long calls take, does not hold there.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MESAVANT_BAJO_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define MESAVANT_BAJO_SANITIZER 1
#endif
#endif

namespace testing_support {

#ifdef MESAVANT_BAJO_SANITIZER
inline constexpr bool kBajoSanitizer = true;
#else
inline constexpr bool kBajoSanitizer = false;
#endif

}  // namespace testing_support
