#include "pkg/warning.h"

#include <algorithm>

#include <fmt/args.h>

namespace brivane::pkg {

std::string Warning::text() const {
    if (args.empty()) return key;
    fmt::dynamic_format_arg_store<fmt::format_context> store;
    for (const std::string& a : args) store.push_back(a);
    try {
        return fmt::vformat(key, store);
    } catch (const fmt::format_error&) {
        return key;
    }
}

bool any_begins(const std::vector<Warning>& list, std::string_view start) {
    return std::ranges::any_of(list, [&](const Warning& w) { return w.text().starts_with(start); });
}

}  // namespace brivane::pkg
