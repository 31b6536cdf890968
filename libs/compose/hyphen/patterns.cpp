/*
 * Turns Liang pattern text into a hash table of letter sequences and uses it to give every gap of
 * a word a number. Parsing hands out a small code per letter, packs a pattern's codes into one
 * integer key and puts its digits in a shared pool. A lookup codes the word with an edge mark at
 * both ends, then from each start extends the key letter by letter while the table says that a
 * longer pattern exists.
 */
#include "compose/hyphen/patterns.h"

#include <algorithm>
#include <bit>

#include "json/utf8.h"

namespace utf8 = brivane::json::utf8;

namespace brivane::compose {

namespace {

// Nine letters of 6 bits fill bits 0 to 53, so the length in bits 58 and up never meets them.
constexpr unsigned LENGTH_SHIFT = 58;

// The first code ends up highest: codes {2, 3} give 2 * 64 + 3 = 131, plus 2 << 58 for the length.
// `values` builds the same number step by step, so the two layouts must change together.
std::uint64_t pack_key(std::span<const std::uint8_t> codes) noexcept {
    std::uint64_t body = 0;
    for (auto c : codes) body = (body << 6) | c;
    return body | (static_cast<std::uint64_t>(codes.size()) << LENGTH_SHIFT);
}

}  // namespace

// The dot has its code before any letter is given one, so that a pattern's "." matches the 1 that
// `values` puts at both ends of a word.
Patterns::Patterns() { ascii_['.'] = 1; }

std::uint8_t Patterns::code(char32_t c) const noexcept {
    if (c < 128) return ascii_[c];
    for (const auto& [ch, code] : non_ascii_) {
        if (ch == c) return code;
    }
    return 0;
}

Patterns Patterns::parse(std::string_view text) {
    Patterns p;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        const std::u32string chars = utf8::decode(line);
        std::size_t b = 0;
        std::size_t e = chars.size();
        while (b < e && utf8::is_white_space(chars[b])) ++b;
        while (e > b && utf8::is_white_space(chars[e - 1])) --e;
        // Only the first character after the white space is looked at: a "%" further along the
        // line is read as part of a token.
        if (b == e || chars[b] == U'#' || chars[b] == U'%') continue;

        std::span<const char32_t> rest(chars.data() + b, e - b);
        std::size_t i = 0;
        while (i < rest.size()) {
            while (i < rest.size() && utf8::is_white_space(rest[i])) ++i;
            const std::size_t start = i;
            while (i < rest.size() && !utf8::is_white_space(rest[i])) ++i;
            if (i > start) p.insert_chars(rest.subspan(start, i - start));
        }
    }
    return p;
}

bool Patterns::insert(std::string_view token) {
    const std::u32string chars = utf8::decode(token);
    return insert_chars(chars);
}

bool Patterns::insert_chars(std::span<const char32_t> token) {
    // Tested before any code is given out, so a badly encoded token leaves the alphabet as it was.
    if (std::find(token.begin(), token.end(), utf8::INVALID) != token.end()) return false;

    // vals[k] is the digit before letter k, 0 where none is written: "a1b" gives two letters and
    // the values {0, 1, 0}.
    std::array<std::uint8_t, MAX_LETTERS> letters{};
    std::array<std::uint8_t, MAX_LETTERS + 1> vals{};
    std::size_t k = 0;  // letters seen, also counting those beyond MAX_LETTERS
    for (char32_t c : token) {
        if (c >= U'0' && c <= U'9') {
            if (k <= MAX_LETTERS) vals[k] = static_cast<std::uint8_t>(c - U'0');
            continue;
        }
        std::uint8_t cd = code(c);
        if (cd == 0) {
            // Letters coded before a token is dropped, here or for its length, keep their codes.
            if (next_code_ > MAX_CODE) return false;
            cd = next_code_++;
            if (c < 128) {
                ascii_[c] = cd;
            } else {
                non_ascii_.emplace_back(c, cd);
            }
        }
        if (k < MAX_LETTERS) {
            letters[k] = cd;
            vals[k + 1] = 0;
        }
        ++k;
    }
    if (k == 0 || k > MAX_LETTERS) return false;
    longest_ = std::max(longest_, k);
    store(std::span(letters.data(), k), std::span(vals.data(), k + 1));
    return true;
}

const Patterns::Slot* Patterns::find(std::uint64_t key) const noexcept {
    // Needed before the shift: an empty table has shift_ 64, which a 64-bit value cannot be
    // shifted by.
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = FxHasher{}(key) >> shift_;; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (s.key == key) return &s;
        if (s.key == 0) return nullptr;
    }
}

void Patterns::grow() {
    std::vector<Slot> old = std::move(slots_);
    const std::size_t cap = old.empty() ? 64 : old.size() * 2;
    slots_.assign(cap, Slot{});
    // The capacity is a power of two, so the hash's top bits are the index: 64 slots give a shift
    // of 58.
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(cap));
    for (const Slot& s : old) {
        if (s.key == 0) continue;
        for (std::size_t i = FxHasher{}(s.key) >> shift_;; i = (i + 1) & (cap - 1)) {
            if (slots_[i].key == 0) {
                slots_[i] = s;
                break;
            }
        }
    }
}

Patterns::Slot& Patterns::slot_for(std::uint64_t key) {
    // At most half of the slots are filled, so a probe always meets an empty one and ends.
    if ((occupied_ + 1) * 2 > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = FxHasher{}(key) >> shift_;; i = (i + 1) & mask) {
        Slot& s = slots_[i];
        if (s.key == key) return s;
        if (s.key == 0) {
            s.key = key;
            ++occupied_;
            return s;
        }
    }
}

void Patterns::store(std::span<const std::uint8_t> letters, std::span<const std::uint8_t> vals) {
    for (std::size_t j = 1; j < letters.size(); ++j) slot_for(pack_key(letters.first(j))).longer = true;
    // The pattern's own slot is fetched after its prefixes, since each `slot_for` may grow the
    // table and move the slots.
    Slot& s = slot_for(pack_key(letters));
    if (s.len != 0) {  // same letters as an earlier pattern: the new values replace them
        std::copy(vals.begin(), vals.end(), pool_.begin() + s.offset);
        return;
    }
    s.offset = static_cast<std::uint32_t>(pool_.size());
    s.len = static_cast<std::uint8_t>(vals.size());
    pool_.insert(pool_.end(), vals.begin(), vals.end());
    ++count_;
}

std::optional<std::vector<std::uint8_t>> Patterns::values(std::span<const char32_t> word) const {
    const std::size_t n = word.size();
    const std::size_t count = n + 2;
    std::vector<std::uint8_t> codes(count);
    codes[0] = 1;
    codes[count - 1] = 1;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t cd = code(word[i]);
        if (cd == 0) return std::nullopt;
        codes[i + 1] = cd;
    }

    // v[j] is the gap before code j; the result drops the gaps outside the edge markers.
    std::vector<std::uint8_t> v(count + 1, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t kmax = std::min(longest_, count - i);
        std::uint64_t body = 0;
        for (std::size_t k = 1; k <= kmax; ++k) {
            body = (body << 6) | codes[i + k - 1];
            const Slot* s = find(body | (static_cast<std::uint64_t>(k) << LENGTH_SHIFT));
            if (s == nullptr) break;  // no pattern begins with these letters
            if (s->len != 0) {
                const std::uint8_t* pv = pool_.data() + s->offset;
                // Overlapping patterns compete gap by gap and the highest digit wins, whatever the
                // order they are met in.
                for (std::size_t l = 0; l <= k; ++l) v[i + l] = std::max(v[i + l], pv[l]);
            }
            if (!s->longer) break;
        }
    }
    // v has n + 3 entries; without the gaps outside the two edge marks, entry m is the gap before
    // character m.
    v.pop_back();
    v.erase(v.begin());
    return v;
}

std::optional<std::vector<std::size_t>> Patterns::points(std::span<const char32_t> word) const {
    auto v = values(word);
    if (!v) return std::nullopt;
    std::vector<std::size_t> out;
    for (std::size_t i = 1; i < word.size(); ++i) {
        if ((*v)[i] % 2 == 1) out.push_back(i);
    }
    return out;
}

}  // namespace brivane::compose
