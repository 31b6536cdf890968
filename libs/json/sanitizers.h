#pragma once
// Whether this build runs under AddressSanitizer: g++ says so by a macro, clang (the fuzzing
// build) by a feature. Defines BRIVANE_ADDRESS_SANITIZER when it does.

#if defined(__SANITIZE_ADDRESS__)
#define BRIVANE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRIVANE_ADDRESS_SANITIZER 1
#endif
#endif
