#include "compose/hyphen/dict.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "json/log.h"
#include "json/utf8.h"

namespace utf8 = brivane::json::utf8;

namespace brivane::compose {

namespace {

constexpr const char* LOGGER = "brivane_compose::hyphen";

std::shared_ptr<spdlog::logger> logger() { return json::module_logger(LOGGER); }

DictionaryError error(std::string_view what) {
    return DictionaryError{std::string("hyphenation dictionary: ") + std::string(what)};
}

// Inflates raw DEFLATE (no zlib or gzip wrapper); bytes after the end of the stream are ignored.
std::expected<std::string, std::string> inflate_raw(std::span<const unsigned char> blob) {
    z_stream zs{};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return std::unexpected(std::string("out of memory"));
    std::string out;
    // Word lists inflate to about six times their size: room for that at once spares the
    // copies of growing step by step (the bytes are touched only as they are written).
    out.reserve(std::min(std::max<std::size_t>(blob.size(), 1 << 13) * 8, Dictionary::MAX_INFLATED_BYTES));
    std::size_t in_pos = 0;
    std::string diag;
    for (;;) {
        if (zs.avail_in == 0 && in_pos < blob.size()) {
            const std::size_t chunk = std::min<std::size_t>(blob.size() - in_pos, UINT_MAX);
            zs.next_in = const_cast<Bytef*>(blob.data() + in_pos);
            zs.avail_in = static_cast<uInt>(chunk);
            in_pos += chunk;
        }
        if (out.size() >= Dictionary::MAX_INFLATED_BYTES) {
            diag = fmt::format("more than {} bytes", Dictionary::MAX_INFLATED_BYTES);
            break;
        }
        if (out.capacity() - out.size() < 4096) {
            out.reserve(std::min(std::max<std::size_t>(out.capacity() * 2, 1 << 16), Dictionary::MAX_INFLATED_BYTES));
        }
        const std::size_t before = out.size();
        // Filled a window at a time, so that the reserve is not written over before inflating.
        // Never past the limit, whatever the string's growth rounds its capacity up to.
        const std::size_t room =
            std::min({out.capacity() - before, std::size_t{1} << 18, Dictionary::MAX_INFLATED_BYTES - before});
        out.resize(before + room);
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + before);
        zs.avail_out = static_cast<uInt>(room);
        const int ret = inflate(&zs, Z_NO_FLUSH);
        out.resize(before + (room - zs.avail_out));
        if (ret == Z_STREAM_END) break;
        if (ret == Z_OK) continue;
        if (ret == Z_BUF_ERROR && zs.avail_in == 0 && in_pos == blob.size()) {
            diag = "unexpected end of stream";
        } else if (ret == Z_MEM_ERROR) {
            diag = "out of memory";
        } else if (ret == Z_BUF_ERROR) {
            continue;  // no room was the cause; more is reserved above
        } else {
            diag = zs.msg != nullptr ? zs.msg : zError(ret);
        }
        break;
    }
    inflateEnd(&zs);
    if (!diag.empty()) return std::unexpected(diag);
    return out;
}

// Appends the word of a hyphenated form to text and returns its break mask.
std::uint64_t append_word(std::string_view form, std::string& text) {
    std::uint64_t mask = 0;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < form.size();) {
        if (form[i] == '-') {
            if (chars > 0 && chars < 64) mask |= std::uint64_t{1} << chars;
            ++i;
            continue;
        }
        const std::size_t start = i;
        utf8::next(form, i);
        text.append(form.substr(start, i - start));
        ++chars;
    }
    return mask;
}

}  // namespace

std::pair<std::string, std::uint64_t> parse_hyphenated(std::string_view form) {
    std::string word;
    const std::uint64_t mask = append_word(form, word);
    return {std::move(word), mask};
}

std::expected<Dictionary, DictionaryError> Dictionary::from_bytes(std::span<const unsigned char> blob) {
    auto inflated = inflate_raw(blob);
    if (!inflated) return std::unexpected(error("inflate failed: " + inflated.error()));
    const std::string_view data = *inflated;
    if (data.size() < MAGIC.size() || !data.starts_with(MAGIC)) return std::unexpected(error("bad header"));

    auto e = std::make_shared<Expanded>();
    // A word a line: sized once, rather than grown (and copied) step by step.
    const auto words = static_cast<std::size_t>(std::count(data.begin() + MAGIC.size(), data.end(), '\n'));
    e->masks.reserve(words);
    e->offsets.reserve(words + 1);
    // The words' letters are written straight into the text; it grows only when the shared
    // prefixes make the words longer than the blob.
    std::string& text = e->text;
    text.resize(data.size());
    std::size_t len = 0;
    std::string form;  // the entry before, then this one: only its tail after the prefix changes
    std::size_t pos = MAGIC.size();
    while (pos < data.size()) {
        if (data.size() - pos == 1) return std::unexpected(error("truncated"));
        const std::size_t p = static_cast<unsigned char>(data[pos]);
        const std::size_t nl = data.find('\n', pos + 1);
        if (nl == std::string_view::npos) return std::unexpected(error("truncated"));
        if (p > form.size()) return std::unexpected(error("bad prefix"));
        // The shared prefix was checked with the entry it came from, up to the character it may
        // cut: the check starts there.
        const std::size_t check = utf8::char_start(form, p);
        form.resize(p);
        form.append(data.data() + pos + 1, nl - pos - 1);
        if (!utf8::valid(std::string_view(form).substr(check))) return std::unexpected(error("bad utf-8"));
        if (text.size() - len < form.size()) text.resize(std::max(text.size() * 2, len + form.size()));
        char* out = text.data();
        e->masks.push_back(form_letters(form, [&](char c) { out[len++] = c; }));
        e->offsets.push_back(static_cast<std::uint32_t>(len));
        pos = nl + 1;
    }
    text.resize(len);
    text.shrink_to_fit();
    Dictionary d;
    d.text_ = e->text;
    d.offsets_ = e->offsets;
    d.masks_ = e->masks;
    d.expanded_ = std::move(e);
    return d;
}

std::expected<Dictionary, DictionaryError> Dictionary::from_arrays(std::string_view text,
                                                                   std::span<const std::uint32_t> offsets,
                                                                   std::span<const std::uint64_t> masks) {
    // word() reads offsets i and i + 1 into the text: they must rise from 0 to its end.
    if (offsets.size() != masks.size() + 1 || offsets.front() != 0 || offsets.back() != text.size() ||
        std::ranges::adjacent_find(offsets, std::greater<>{}) != offsets.end()) {
        return std::unexpected(error("bad index"));
    }
    Dictionary d;
    d.text_ = text;
    d.offsets_ = offsets;
    d.masks_ = masks;
    return d;
}

Dictionary Dictionary::from_bytes_or_empty(std::span<const unsigned char> blob) { return or_empty(from_bytes(blob)); }

Dictionary Dictionary::or_empty(std::expected<Dictionary, DictionaryError> d) {
    if (d) return std::move(*d);
    logger()->error("{}", d.error().message());
    return Dictionary{};
}

std::optional<std::size_t> Dictionary::find(std::string_view w) const noexcept {
    std::size_t lo = 0;
    std::size_t hi = size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        const int c = word(mid).compare(w);
        if (c == 0) return mid;
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return std::nullopt;
}

}  // namespace brivane::compose
