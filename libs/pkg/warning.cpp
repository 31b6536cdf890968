/*
 * Builds, joins and searches warnings, whose values stay apart from the template until text()
 * fills it.
 */
#include "pkg/warning.h"

#include <algorithm>

#include "json/template.h"

namespace brivane::pkg {

std::string Warning::text() const { return json::fill_template(key, args); }

Warning plain(std::string text) {
    // A single brace is enough: "a}" becomes the template "{}" with the value "a}".
    if (text.find_first_of("{}") != std::string::npos) return {"{}", {std::move(text)}};
    return {std::move(text), {}};
}

Warning joined(Warning head, const Warning& tail) {
    head.key += tail.key;
    // Appending in the same order as the keys keeps each value with its placeholder.
    head.args.insert(head.args.end(), tail.args.begin(), tail.args.end());
    return head;
}

bool any_begins(const std::vector<Warning>& list, std::string_view start) {
    return std::ranges::any_of(list, [&](const Warning& w) { return w.text().starts_with(start); });
}

}  // namespace brivane::pkg
