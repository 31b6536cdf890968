#pragma once
// Liang hyphenation patterns: the compiled-in US English set and the lookup that gives
// every gap of a lower-cased word its value (odd values allow a break).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace brivane::compose {

// Multiplicative hash of a packed pattern key.
struct FxHasher {
    static constexpr std::uint64_t SEED = 0x517cc1b727220a95ULL;
    std::size_t operator()(std::uint64_t key) const noexcept { return static_cast<std::size_t>(key * SEED); }
};

class Patterns {
public:
    // Patterns of up to this many letters are kept; a word edge "." counts as a letter.
    static constexpr std::size_t MAX_LETTERS = 9;
    // Letter codes are 6 bits: 1 is the word edge, 2..62 are given out in order of appearance.
    static constexpr std::uint8_t MAX_CODE = 62;

    Patterns();

    // Parses pattern text: one or more patterns per line separated by white space; blank lines
    // and lines starting with "%" or "#" are skipped. Never fails: unusable tokens are left out.
    static Patterns parse(std::string_view text);

    // Adds one pattern in Liang's notation ("a1b", ".ex3am"); false when the token was dropped
    // (no letter, more than MAX_LETTERS letters, alphabet full, or not valid UTF-8).
    bool insert(std::string_view token);

    // Values of the gaps of a word (lower case, apostrophes as U+0027): n+1 entries for n
    // characters, entry m the gap before character m. Absent when a character has no code.
    std::optional<std::vector<std::uint8_t>> values(std::span<const char32_t> word) const;

    // Break positions: every i in 1..n-1 whose gap value is odd. Absent when values() is.
    std::optional<std::vector<std::size_t>> points(std::span<const char32_t> word) const;

    // The compiled-in US English patterns, parsed on the first call (thread-safe).
    static const Patterns& en_us();

    std::size_t size() const noexcept { return count_; }
    bool empty() const noexcept { return count_ == 0; }
    std::size_t longest() const noexcept { return longest_; }
    // The code of a character, 0 when it is not in the alphabet.
    std::uint8_t code(char32_t c) const noexcept;

private:
    // Open-addressing table from packed key to the pattern's values (stored in one pool). Every
    // proper prefix of a pattern has an entry too, so that a lookup stops extending a match as
    // soon as no pattern begins with the letters seen.
    struct Slot {
        std::uint64_t key = 0;  // 0 marks an empty slot: a real key always has its length bits
        std::uint32_t offset = 0;
        std::uint8_t len = 0;  // number of values; 0 when the key is only a prefix
        bool longer = false;   // some pattern extends these letters
    };

    bool insert_chars(std::span<const char32_t> token);
    void store(std::span<const std::uint8_t> letters, std::span<const std::uint8_t> vals);
    Slot& slot_for(std::uint64_t key);
    const Slot* find(std::uint64_t key) const noexcept;
    void grow();

    std::vector<std::pair<char32_t, std::uint8_t>> non_ascii_;
    std::array<std::uint8_t, 128> ascii_{};
    std::uint8_t next_code_ = 2;
    std::vector<Slot> slots_;
    std::vector<std::uint8_t> pool_;
    std::size_t count_ = 0;     // patterns
    std::size_t occupied_ = 0;  // slots in use: patterns and prefixes
    unsigned shift_ = 64;
    std::size_t longest_ = 0;
};

}  // namespace brivane::compose
