/*
 * Generates the index's paragraphs: build files each reference into a tree of ordered maps, then
 * walks the tree in key order. A key joins the collation bytes, the plain sort key and the shown
 * topic with zero bytes between them, so the map's byte order is already the language's order and
 * nothing is sorted afterwards. The plain part gives the initial for section headings, while emit
 * descends through the children and entry_text writes each topic with its pages and
 * cross-references. One Collator serves a whole build. IndexRange's comparison and JSON form are
 * here too.
 */
#include "doc/index.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include <fmt/format.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/unorm2.h>

#include "doc/language.h"
#include "doc/text.h"
#include "json/record.h"
#include "json/utf8.h"

namespace brivane::doc {

bool operator==(const IndexRange& a, const IndexRange& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case IndexRange::Kind::NextParagraphs: return a.paragraphs == b.paragraphs;
        case IndexRange::Kind::See:
        case IndexRange::Kind::SeeAlso: return a.topic == b.topic;
        default: return true;
    }
}

}  // namespace brivane::doc

namespace brivane::json {

namespace {

using RangeKind = doc::IndexRange::Kind;

// The rows follow the order of IndexRange::Kind, as the row number and the kind are cast to each
// other; true marks the kinds that carry a value. A new kind needs its row at the same place.
constexpr std::array<Variant, 6> range_variants{{
    {"currentPage"},
    {"toEndOfStory"},
    {"nextParagraphs", true},
    {"suppressPageRange"},
    {"see", true},
    {"seeAlso", true},
}};

constexpr Adjacent range_form{"IndexRange", "type", "value", range_variants};

}  // namespace

Status Codec<doc::IndexRange>::read(const Value& v, doc::IndexRange& out, ReadMode m) {
    return read_adjacent(v, range_form, m, [&](size_t index, const Value* data, ReadMode dm) -> Status {
        // Filled apart and moved into out at the end, so a value that fails to read leaves out as
        // it was.
        doc::IndexRange r;
        r.kind = static_cast<RangeKind>(index);
        if (r.kind == RangeKind::NextParagraphs) {
            if (auto st = Codec<uint32_t>::read(*data, r.paragraphs, dm); !st) return st;
        } else if (data) {
            if (auto st = Codec<std::string>::read(*data, r.topic, dm); !st) return st;
        }
        out = std::move(r);
        return {};
    });
}

void Codec<doc::IndexRange>::write(const doc::IndexRange& r, Sink& s) {
    write_adjacent(s, range_form, static_cast<size_t>(r.kind), [&](Sink& sink) {
        if (r.kind == RangeKind::NextParagraphs) sink.uinteger(r.paragraphs);
        else sink.string(r.topic);
    });
}

}  // namespace brivane::json

namespace brivane::doc::index {

namespace utf8 = json::utf8;

namespace {

// Bounds the depth of the tree and so the recursion of emit, and is the highest number a level
// style gets.
constexpr size_t MAX_LEVELS = 4;

template <class Range, class F>
void join(std::string& out, const Range& items, std::string_view between, F&& text) {
    bool first = true;
    for (const auto& item : items) {
        if (!first) out += between;
        out += text(item);
        first = false;
    }
}

// The collator of a language, closed when it goes.
struct Collator {
    // Null when the language gave no collator: key then returns nothing and same_letter says no,
    // so build orders by the plain keys and accented letters keep headings of their own.
    UCollator* c = nullptr;
    explicit Collator(std::string_view tag) {
        char locale[ULOC_FULLNAME_CAPACITY] = {};
        UErrorCode e = U_ZERO_ERROR;
        // The copy also supplies the closing zero that ICU needs and a string_view does not
        // promise.
        const std::string t(tag == "und" ? std::string_view("root") : tag);
        uloc_forLanguageTag(t.c_str(), locale, sizeof locale, nullptr, &e);
        if (U_FAILURE(e)) return;
        e = U_ZERO_ERROR;
        c = ucol_open(locale, &e);
        // Only errors count here. For a language without rules of its own ICU reports a warning
        // and gives a usable fallback collator.
        if (U_FAILURE(e)) c = nullptr;
    }
    Collator(const Collator&) = delete;
    Collator& operator=(const Collator&) = delete;
    ~Collator() {
        if (c) ucol_close(c);
    }

    // The bytes that order `text` by the collation (no zero byte among them); empty without one.
    std::string key(std::string_view text) const {
        if (!c) return {};
        const std::u16string units = utf8::to_utf16(text);
        const auto n = static_cast<int32_t>(units.size());
        // ICU returns the length it needs, closing zero included, even when the buffer is too
        // small. A key of 90 bytes fails to fit the first 64, the buffer grows to 90, and the
        // second try fits and is cut to 89.
        std::string out(64, '\0');
        for (int tries = 0; tries < 2; ++tries) {
            const int32_t len = ucol_getSortKey(c, units.data(), n, reinterpret_cast<uint8_t*>(out.data()),
                                                static_cast<int32_t>(out.size()));
            if (len <= static_cast<int32_t>(out.size())) {
                out.resize(len > 0 ? static_cast<size_t>(len - 1) : 0);  // without the closing zero
                return out;
            }
            out.assign(static_cast<size_t>(len), '\0');
        }
        return {};
    }

    // Whether two characters are the same letter for the language (accents and case aside).
    bool same_letter(char32_t a, char32_t b) const {
        if (!c) return false;
        std::string x, y;
        utf8::append(x, a);
        utf8::append(y, b);
        const std::u16string ux = utf8::to_utf16(x), uy = utf8::to_utf16(y);
        // Primary strength ignores accents and case. It is set on the collator that key also uses,
        // so the old strength has to come back before returning, or later sort keys would lose
        // those differences.
        const UColAttributeValue strength = ucol_getStrength(c);
        ucol_setStrength(c, UCOL_PRIMARY);
        const bool same = ucol_strcoll(c, ux.data(), static_cast<int32_t>(ux.size()), uy.data(),
                                       static_cast<int32_t>(uy.size())) == UCOL_EQUAL;
        ucol_setStrength(c, strength);
        return same;
    }
};

// The letter a character is filed under: its unaccented base letter where the language counts
// them as one letter (É under E in French), else itself.
char32_t base_letter(char32_t c, const Collator& collator) {
    UErrorCode e = U_ZERO_ERROR;
    const UNormalizer2* nfd = unorm2_getNFDInstance(&e);
    if (U_FAILURE(e)) return c;
    // A decomposition longer than this buffer sets an error, and the character then stays as it
    // is; n is negative when there is no decomposition.
    UChar decomposed[8];
    const int32_t n = unorm2_getDecomposition(nfd, static_cast<UChar32>(c), decomposed, 8, &e);
    if (U_FAILURE(e) || n <= 0) return c;
    // The base comes first in a decomposition: É is E and an acute accent. French counts the two
    // as one letter and gives E, while Swedish treats Å as a letter apart from A, so Å stays. A
    // base outside the 16-bit range takes two units, joined below.
    char32_t base = decomposed[0];
    if (n > 1 && U16_IS_LEAD(decomposed[0]) && U16_IS_TRAIL(decomposed[1]))
        base = U16_GET_SUPPLEMENTARY(decomposed[0], decomposed[1]);
    return base != c && collator.same_letter(c, base) ? base : c;
}

// The initial a top-level node is filed under: the upper case of a letter, or none (the
// "Symbols" heading) for anything else.
std::optional<char32_t> initial_of(std::string_view key, const Collator& collator) {
    size_t i = 0;
    const char32_t c = key.empty() ? utf8::INVALID : utf8::next(key, i);
    if (c == utf8::INVALID || !text::is_letter(c)) return std::nullopt;
    // Raising the case before looking for the base brings é and É to the same heading, E.
    return text::upper_initial(base_letter(text::upper_initial(c), collator));
}

// The node key's part the initial is read from: the plain sort key, between the collation
// bytes and the topic.
std::string_view plain_part(std::string_view key) {
    // Collation bytes hold no zero, so the first zero ends them and the second ends the plain key.
    // A key without any zero is returned whole.
    const size_t first = key.find('\0');
    if (first == std::string_view::npos) return key;
    const size_t second = key.find('\0', first + 1);
    return key.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
}

}  // namespace

std::string sort_key(std::string_view source) {
    std::string_view rest = utf8::trim(source);
    while (!rest.empty()) {
        size_t i = 0;
        const char32_t c = utf8::next(rest, i);
        if (c != utf8::INVALID && text::is_alphanumeric(c)) break;
        rest.remove_prefix(i);
    }
    // Only the front is stripped: "(2nd) Edition" gives "2nd) edition". Text with no letter or
    // digit, such as "***", falls through to the line below, so it still has a key.
    if (!rest.empty()) return text::lower(rest);
    return text::lower(source);
}

Node& descend(NodeMap& root, std::span<const std::pair<std::string, std::string>> path) {
    // The pointers stay good while the tree grows, because std::map does not move its nodes on
    // insertion. With an empty path node would stay null, which is why build skips such references
    // before calling.
    NodeMap* level = &root;
    Node* node = nullptr;
    for (const auto& [key, text] : path) {
        auto [it, added] = level->try_emplace(key);
        if (added) it->second.text = text;
        node = &it->second;
        level = &node->children;
    }
    return *node;
}

std::string style_name(std::string_view tag, std::string_view english, unsigned level) {
    const std::string_view name = generated_text(tag, english);
    // The translated name is known only at run time, hence fmt::runtime. Level 0 means a name
    // without a number, returned unformatted.
    return level == 0 ? std::string(name) : fmt::format(fmt::runtime(name), level);
}

std::string entry_text(const IndexSpec& spec, const Node& node, const PageLabel& label, std::string_view tag) {
    // Works on a sorted copy without repeats, since the node holds its spans in the order of the
    // references.
    std::vector<PageSpan> spans = node.pages;
    std::sort(spans.begin(), spans.end());
    spans.erase(std::unique(spans.begin(), spans.end()), spans.end());

    // A single page inside a range of several pages is dropped. `reach[k]` is the furthest last
    // page among the ranges of the first k + 1 spans (sorted by first page), 0 for none: a range
    // ends on page 1 at the least.
    std::vector<size_t> reach(spans.size());
    // For the spans 1, 2–5, 4 and 7 reach is 0, 5, 5, 5. Page 4 looks at the third value, 5, and
    // is dropped; page 7 looks at the fourth, also 5, and stays.
    for (size_t k = 0; k < spans.size(); ++k) {
        const size_t here = spans[k].first < spans[k].second ? spans[k].second : 0;
        reach[k] = k == 0 ? here : std::max(reach[k - 1], here);
    }
    auto inside_range = [&](size_t page) {
        // SIZE_MAX places the bound after every span that starts on this page, so a range 4–6 also
        // swallows a single page 4.
        const auto end = std::upper_bound(spans.begin(), spans.end(), PageSpan{page, SIZE_MAX});
        if (end == spans.begin()) return false;
        const size_t furthest = reach[static_cast<size_t>(end - spans.begin()) - 1];
        return furthest > 0 && furthest >= page;
    };
    std::vector<PageSpan> kept;
    kept.reserve(spans.size());
    // Only single pages are dropped; ranges that overlap or lie inside one another are all kept.
    for (const PageSpan& s : spans)
        if (s.first != s.second || !inside_range(s.first)) kept.push_back(s);

    std::string out = node.text;
    if (!kept.empty()) {
        out += spec.followingTopic;
        join(out, kept, spec.betweenPages, [&](const PageSpan& s) {
            if (s.first == s.second) return label(s.first);
            return label(s.first) + spec.pageRange + label(s.second);
        });
    }
    if (!node.see.empty()) {
        // Without pages "See" directly follows the topic and takes its separator. With the default
        // separators the results are "Apples  See Fruit" and "Apples  3, 5–7. See Fruit".
        out += kept.empty() ? spec.followingTopic : spec.beforeCrossRef;
        out += generated_text(tag, "See ");
        join(out, node.see, spec.betweenEntries, [](const std::string& t) -> const std::string& { return t; });
    }
    if (!node.see_also.empty()) {
        out += spec.beforeCrossRef;
        out += generated_text(tag, "See also ");
        join(out, node.see_also, spec.betweenEntries, [](const std::string& t) -> const std::string& { return t; });
    }
    return out;
}

void emit(const IndexSpec& spec, const Node& node, unsigned level, const PageLabel& label,
          std::vector<Paragraph>& out, std::string_view tag) {
    // Keeps the style number between 1 and 4 even if a caller passes 0 or a deeper level.
    level = std::clamp(level, 1u, static_cast<unsigned>(MAX_LEVELS));
    // The children become text within the topic's own paragraph, each with its pages and
    // cross-references. The return ends the descent, so this layout writes two levels.
    if (spec.runIn && level == 1) {
        std::string text = entry_text(spec, node, label, tag);
        if (!node.children.empty()) {
            text += ": ";
            join(text, node.children, spec.betweenEntries,
                 [&](const auto& child) { return entry_text(spec, child.second, label, tag); });
        }
        out.emplace_back(style_name(tag, "Index Level {}", 1), std::move(text));
        return;
    }
    out.emplace_back(style_name(tag, "Index Level {}", level), entry_text(spec, node, label, tag));
    for (const auto& [key, child] : node.children) emit(spec, child, level + 1, label, out, tag);
}

std::vector<Paragraph> build(const IndexSpec& spec, std::span<const Resolved> refs, const PageLabel& label,
                             std::string_view tag) {
    const Collator collator(tag);
    NodeMap root;
    std::vector<std::pair<std::string, std::string>> path;
    for (const Resolved& r : refs) {
        const IndexRef& ref = r.reference;
        path.clear();
        for (const std::string& topic : ref.topics) {
            // Depth counts the topics kept, so a blank one uses up no level: "A", " ", "B" files B
            // directly under A.
            if (path.size() == MAX_LEVELS) break;
            const std::string_view shown = utf8::trim(topic);
            if (shown.empty()) continue;
            const size_t level = path.size();
            const bool sorted = level < ref.sort.size() && !ref.sort[level].empty();
            // The collation's bytes order the topics; the plain key after them files the initial.
            const std::string plain = sort_key(sorted ? std::string_view(ref.sort[level]) : std::string_view(topic));
            std::string key = collator.key(plain);
            // The plain key stands in for missing collation bytes, so the key keeps its three
            // parts and plain_part still finds the middle one.
            if (key.empty()) key = plain;
            key += '\0';
            key += plain;
            key += '\0';
            // The shown topic makes the key unique to its spelling: "Eau" and "eau" have equal
            // sort keys yet become two neighbouring entries.
            key += shown;
            path.emplace_back(std::move(key), std::string(shown));
        }
        if (path.empty()) continue;
        // Only the innermost topic receives the pages or the cross-reference; its parents are made
        // if needed and may stay without pages.
        Node& node = descend(root, path);
        using Kind = IndexRange::Kind;
        switch (ref.range.kind) {
            // The topic already has its node, so it still appears in the index, just without a
            // page from this reference.
            case Kind::SuppressPageRange: break;
            // A "See" reference adds no page even when it lies on one, unlike "See also" below.
            case Kind::See: node.see.push_back(ref.range.topic); break;
            case Kind::SeeAlso:
                node.see_also.push_back(ref.range.topic);
                if (r.pages) node.pages.push_back(*r.pages);
                break;
            case Kind::CurrentPage:
            case Kind::ToEndOfStory:
            case Kind::NextParagraphs:
                if (r.pages) node.pages.push_back(*r.pages);
                break;
        }
    }

    std::vector<Paragraph> out;
    if (!spec.title.empty()) out.emplace_back(style_name(tag, "Index Title"), spec.title);
    // Needed because previous starts empty, which is also the initial of a symbol: without this
    // flag an index that begins with "3D" would lose its "Symbols" heading.
    bool first = true;
    std::optional<char32_t> previous;
    for (const auto& [key, node] : root) {
        if (spec.sectionHeadings) {
            const std::optional<char32_t> initial = initial_of(plain_part(key), collator);
            if (first || initial != previous) {
                std::string heading(generated_text(tag, "Symbols"));
                if (initial) {
                    heading.clear();
                    utf8::append(heading, *initial);
                }
                out.emplace_back(style_name(tag, "Index Section Head"), std::move(heading));
            }
            previous = initial;
            first = false;
        }
        emit(spec, node, 1, label, out, tag);
    }
    return out;
}

}  // namespace brivane::doc::index

namespace brivane::json {

// The header declares these two extern, so other sources rely on the code made here and would fail
// to link without it.
template struct Codec<doc::IndexRef>;
template struct Codec<doc::IndexSpec>;

}  // namespace brivane::json
