#pragma once
// The compiled-in list of hyphenated US English words. Stored as one raw-DEFLATE blob of
// front-coded entries ("BVHYPH1\n", then per entry a prefix byte, the rest of the hyphenated
// form and a line feed) and expanded once into one text, word offsets and break masks.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brivane::compose {

// A failure to expand a dictionary blob; message() is the full text.
struct DictionaryError {
    std::string text;
    const std::string& message() const noexcept { return text; }
};

class Dictionary {
public:
    static constexpr std::string_view MAGIC{"BVHYPH1\n", 8};
    // Largest expanded size taken, so that a crafted blob cannot inflate without bound.
    static constexpr std::size_t MAX_INFLATED_BYTES = 64u << 20;

    Dictionary() = default;

    // Expands a raw-DEFLATE blob. Errors: "hyphenation dictionary: inflate failed: {}" (also
    // "... inflate failed: more than 67108864 bytes"),
    // "... bad header", "... truncated", "... bad prefix", "... bad utf-8".
    static std::expected<Dictionary, DictionaryError> from_bytes(std::span<const unsigned char> blob);

    // As from_bytes, but a failure is logged (target brivane_compose::hyphen) and gives an
    // empty dictionary.
    static Dictionary from_bytes_or_empty(std::span<const unsigned char> blob);

    // The compiled-in US English word list, expanded on the first call (thread-safe).
    static const Dictionary& en_us();

    std::size_t size() const noexcept { return masks_.size(); }
    bool empty() const noexcept { return masks_.empty(); }

    // Word i without its break marks; i < size().
    std::string_view word(std::size_t i) const noexcept {
        return std::string_view(text_).substr(offsets_[i], offsets_[i + 1] - offsets_[i]);
    }
    // Bit i set: a break is allowed before character i of word i (1 <= i <= 63).
    std::uint64_t mask(std::size_t i) const noexcept { return masks_[i]; }

    // Binary search by bytes; the index of the word when it is listed.
    std::optional<std::size_t> find(std::string_view word) const noexcept;

private:
    std::string text_;
    std::vector<std::uint32_t> offsets_{0};
    std::vector<std::uint64_t> masks_;
};

// Splits a hyphenated form ("ab-cd-ef") into its word ("abcdef") and break mask (bits 2, 4):
// a "-" sets the bit of the number of characters before it when that is in 1..63.
std::pair<std::string, std::uint64_t> parse_hyphenated(std::string_view form);

}  // namespace brivane::compose
