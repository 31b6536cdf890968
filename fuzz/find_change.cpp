// Find/change patterns from requests: the first byte holds the flags (caseless, multiline, plain
// text escaped, whole word), then a pattern line, a change line and the subject. Building never
// fails loudly, both iteration modes stay bounded and give ordered ranges on character
// boundaries, and every expansion is valid UTF-8.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "compose/regex.h"
#include "fuzz/check.h"
#include "json/utf8.h"

namespace fuzz_find_change {

using brivane::fuzz::check;
namespace regex = brivane::compose::regex;
namespace utf8 = brivane::json::utf8;

namespace {

std::string_view line(std::string_view& rest) {
    const std::size_t cut = std::min(rest.find('\n'), rest.size());
    const std::string_view out = rest.substr(0, cut);
    rest.remove_prefix(std::min(cut + 1, rest.size()));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const unsigned flags = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string pattern(line(rest));
    const std::string change = utf8::repair(line(rest));      // requests carry valid UTF-8
    const std::string subject = utf8::repair(rest);           // story text is valid
    if (flags & 4) pattern = regex::escape(utf8::repair(pattern));
    if (flags & 8) pattern = "\\b(?:" + pattern + ")\\b";
    auto built = regex::Pattern::build(pattern, {.caseless = (flags & 1) != 0, .multiline = (flags & 2) != 0, .deadline = true});
    if (!built) {
        check(!built.error().empty(), "a refusal without a reason");
        return 0;
    }
    const regex::Limits limits;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    for (const regex::Mode mode : {regex::Mode::Find, regex::Mode::Styles}) {
        std::size_t last_end = 0;
        bool first = true;
        std::size_t count = 0;
        (void)(*built)->each(subject, (flags >> 4) % (subject.size() + 1), mode, limits, deadline,
                             [&](const regex::Groups& g) {
            const regex::Match m = g.whole();
            check(m.start <= m.end && m.end <= subject.size(), "a match outside the subject");
            check(utf8::char_start(subject, m.start) == m.start && utf8::char_start(subject, m.end) == m.end,
                  "a match off a character boundary");
            check(first || m.start >= last_end, "matches out of order or overlapping");
            if (mode == regex::Mode::Find)
                check(first || !(m.start == m.end && m.end == last_end), "an empty match where the last one ended");
            first = false;
            last_end = m.end;
            check(utf8::valid(regex::expand(change, subject, g)), "an expansion that is not UTF-8");
            return ++count < 10'000;
        });
    }
    return 0;
}

}  // namespace fuzz_find_change
