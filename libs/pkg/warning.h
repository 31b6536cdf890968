#pragma once
// A warning of a reader or writer as its English template and the values that fill it
// ("{} formatting tag(s) not kept", {"3"}), kept beside its text for a caller that shows it in
// another language. The template's placeholders are plain "{}"; `text()` is exactly the text
// the reader or writer lists.

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace brivane::pkg {

struct Warning {
    std::string key;
    std::vector<std::string> args;

    // The template filled: the warning's text.
    std::string text() const;
    bool operator==(const Warning&) const = default;
};

// A warning made from a template, each value written as "{}" writes it.
template <class... Args>
Warning warning(std::string_view key, const Args&... args) {
    return {std::string(key), {fmt::format("{}", args)...}};
}

// A text made elsewhere (a library's own message) as a template of its own; one with braces in
// it is a value, so that its text stays exactly as it was.
Warning plain(std::string text);

// `head` followed by `tail` as one template, their values in order: a told opening ("invalid Zip
// archive: ") before a reason made elsewhere, which the interface translates whole.
Warning joined(Warning head, const Warning& tail);

// Whether a warning whose text begins with `start` is already among `list`.
bool any_begins(const std::vector<Warning>& list, std::string_view start);

}  // namespace brivane::pkg
