#include "pdf/warning.h"

#include <algorithm>

#include <fmt/args.h>

namespace brivane::pdf {

std::string Warning::text() const {
    fmt::dynamic_format_arg_store<fmt::format_context> store;
    for (const std::string& a : args) store.push_back(a);
    try {
        return fmt::vformat(key, store);
    } catch (const fmt::format_error&) {
        return key;
    }
}

std::vector<Warning> templates_of(const std::vector<std::string>& texts, const std::vector<Warning>& from) {
    std::vector<Warning> out;
    for (const std::string& t : texts) {
        const auto found = std::ranges::find_if(from, [&](const Warning& w) { return w.text() == t; });
        if (found != from.end() && std::ranges::find(out, *found) == out.end()) out.push_back(*found);
    }
    return out;
}

}  // namespace brivane::pdf
