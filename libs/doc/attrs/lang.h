#pragma once
// Language names to language tags, and digit substitution for shaping.

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doc/attrs/char_values.h"

namespace brivane::doc {

// The language tag for a stored language name ("English: USA", "$ID/German: Swiss", "pt-br"),
// or nothing when the name is not recognised. The returned text lives until the process ends,
// so callers may hold it without copying.
std::optional<std::string_view> language_tag(std::string_view name);

// The primary subtag of a tag: the part before the first "-" (a slice of `tag`).
std::string_view language_subtag(std::string_view tag);

// The character drawn in place of `c` for a run with digit setting `digits` and language
// attribute `language` (the stored name). Characters other than European, Arabic-Indic and
// Extended Arabic-Indic digits are returned unchanged.
char32_t digits_map(Digits digits, char32_t c, std::string_view language);

// A bounded, append-only list of tags built at run time. Entries are never released, so views
// handed out stay valid for the interner's lifetime (the process, for the shared one).
class TagInterner {
public:
    static constexpr std::size_t capacity = 512;

    // The stored entry equal to `tag`, adding it when new; nothing when the list is full.
    std::optional<std::string_view> intern(std::string_view tag);
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<const std::string>> entries_;
};

// The process-wide interner used by `language_tag`.
std::optional<std::string_view> intern_tag(std::string_view tag);

}  // namespace brivane::doc
