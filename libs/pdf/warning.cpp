/*
 * Traces texts back to the warnings that produced them: the first match counts, a text without one
 * is skipped, and equal warnings come out once.
 */
#include "pdf/warning.h"

#include <algorithm>

namespace brivane::pdf {

std::vector<Warning> templates_of(const std::vector<std::string>& texts, const std::vector<Warning>& from) {
    std::vector<Warning> out;
    for (const std::string& t : texts) {
        const auto found = std::ranges::find_if(from, [&](const Warning& w) { return w.text() == t; });
        if (found != from.end() && std::ranges::find(out, *found) == out.end()) out.push_back(*found);
    }
    return out;
}

}  // namespace brivane::pdf
