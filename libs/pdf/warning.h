#pragma once
// A warning of the export as its English template and the values that fill it ("{}: can't read
// the placed PDF", {"b.pdf"}), kept beside its text for a caller that shows it in another
// language. The template's placeholders are plain "{}"; the text is exactly the one the export
// lists.

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace brivane::pdf {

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

// The warnings of `from` whose texts are among `texts`, each once, in the order of `texts`.
std::vector<Warning> templates_of(const std::vector<std::string>& texts, const std::vector<Warning>& from);

}  // namespace brivane::pdf
