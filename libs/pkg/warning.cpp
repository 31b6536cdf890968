#include "pkg/warning.h"

#include <algorithm>

#include "json/template.h"

namespace brivane::pkg {

std::string Warning::text() const { return json::fill_template(key, args); }

bool any_begins(const std::vector<Warning>& list, std::string_view start) {
    return std::ranges::any_of(list, [&](const Warning& w) { return w.text().starts_with(start); });
}

}  // namespace brivane::pkg
