#pragma once
// What a fuzz target uses to report a broken promise (a round trip that changes a value): print
// and abort, which both libFuzzer and the corpus runner report as a finding.

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace brivane::fuzz {

[[noreturn]] inline void fail(std::string_view what, std::string_view detail = {}) {
    std::fprintf(stderr, "fuzz check failed: %.*s\n%.*s\n", static_cast<int>(what.size()), what.data(),
                 static_cast<int>(detail.size()), detail.data());
    std::abort();
}

inline void check(bool ok, std::string_view what, std::string_view detail = {}) {
    if (!ok) fail(what, detail);
}

}  // namespace brivane::fuzz
