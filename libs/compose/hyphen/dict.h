#pragma once
// Lists of hyphenated words. A list is read from one raw-DEFLATE blob of front-coded entries
// ("BVHYPH1\n", then per entry a prefix byte, the rest of the hyphenated form and a line feed),
// expanded into one text, word offsets and break masks. The compiled-in US English list is
// expanded that way at build time, so that the program only checks and views its arrays.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brivane::compose {

// The letters of a hyphenated form as a list keeps it ("hy-phen-ate"), every byte but the hyphens
// handed to `letter` in order, and its break mask: bit k set for a hyphen before character k
// (0 < k < 64). The build's expansion of the compiled-in list and `from_bytes` both read forms
// with it, so that the two agree.
template <class Letter>
std::uint64_t form_letters(std::string_view form, Letter&& letter) {
    std::uint64_t mask = 0;
    std::size_t chars = 0;
    for (const char c : form) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '-') {
            if (chars > 0 && chars < 64) mask |= std::uint64_t{1} << chars;
        } else {
            letter(c);
            chars += (byte & 0xC0) != 0x80;  // a character's first byte
        }
    }
    return mask;
}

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

    // A list already expanded (text, offsets and masks as word(), mask() read them), viewed
    // where it lies, not copied: the arrays must outlive the dictionary. Error: "hyphenation
    // dictionary: bad index" when the offsets do not run from 0 up to the text's end, one more
    // than the masks.
    static std::expected<Dictionary, DictionaryError> from_arrays(std::string_view text,
                                                                  std::span<const std::uint32_t> offsets,
                                                                  std::span<const std::uint64_t> masks);

    // The compiled-in US English word list (thread-safe); a damaged one is logged as from
    // from_bytes_or_empty and gives an empty dictionary.
    static const Dictionary& en_us();
    // The compressed file the compiled-in list was expanded from.
    static std::span<const unsigned char> en_us_blob();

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
    // The dictionary, or an empty one with the error logged.
    static Dictionary or_empty(std::expected<Dictionary, DictionaryError> d);

    struct Expanded {
        std::string text;
        std::vector<std::uint32_t> offsets{0};
        std::vector<std::uint64_t> masks;
    };

    std::string_view text_;
    std::span<const std::uint32_t> offsets_;
    std::span<const std::uint64_t> masks_;
    // The arrays the views show when the list was expanded at run time; shared by copies.
    std::shared_ptr<const Expanded> expanded_;
};

// Splits a hyphenated form ("ab-cd-ef") into its word ("abcdef") and break mask (bits 2, 4):
// a "-" sets the bit of the number of characters before it when that is in 1..63.
std::pair<std::string, std::uint64_t> parse_hyphenated(std::string_view form);

}  // namespace brivane::compose
