#pragma once

// Whether AddressSanitizer is built in: its shadow memory leaves no peak to measure, and under it
// a failed allocation ends the process instead of throwing. GCC says so by a macro, clang by a
// feature test.
#if defined(__SANITIZE_ADDRESS__)
#define PANDREL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PANDREL_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef PANDREL_ADDRESS_SANITIZER
#define PANDREL_ADDRESS_SANITIZER 0
#endif

namespace pandrel::testing {
constexpr bool kAddressSanitizer = PANDREL_ADDRESS_SANITIZER != 0;
}  // namespace pandrel::testing
