#include "doc/index.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include <fmt/format.h>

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

// The initial a top-level node is filed under: the upper case of a letter, or none (the
// "Symbols" heading) for anything else.
std::optional<char32_t> initial_of(std::string_view key) {
    size_t i = 0;
    const char32_t c = key.empty() ? utf8::INVALID : utf8::next(key, i);
    if (c == utf8::INVALID || !text::is_letter(c)) return std::nullopt;
    return text::upper_initial(c);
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
    if (!rest.empty()) return text::lower(rest);
    return text::lower(source);
}

Node& descend(NodeMap& root, std::span<const std::pair<std::string, std::string>> path) {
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

std::string entry_text(const IndexSpec& spec, const Node& node, const PageLabel& label) {
    std::vector<PageSpan> spans = node.pages;
    std::sort(spans.begin(), spans.end());
    spans.erase(std::unique(spans.begin(), spans.end()), spans.end());

    // A single page inside a range of several pages is dropped. `reach[k]` is the furthest last
    // page among the ranges of the first k + 1 spans (sorted by first page), 0 for none: a range
    // ends on page 1 at the least.
    std::vector<size_t> reach(spans.size());
    for (size_t k = 0; k < spans.size(); ++k) {
        const size_t here = spans[k].first < spans[k].second ? spans[k].second : 0;
        reach[k] = k == 0 ? here : std::max(reach[k - 1], here);
    }
    auto inside_range = [&](size_t page) {
        const auto end = std::upper_bound(spans.begin(), spans.end(), PageSpan{page, SIZE_MAX});
        if (end == spans.begin()) return false;
        const size_t furthest = reach[static_cast<size_t>(end - spans.begin()) - 1];
        return furthest > 0 && furthest >= page;
    };
    std::vector<PageSpan> kept;
    kept.reserve(spans.size());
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
        out += kept.empty() ? spec.followingTopic : spec.beforeCrossRef;
        out += "See ";
        join(out, node.see, spec.betweenEntries, [](const std::string& t) -> const std::string& { return t; });
    }
    if (!node.see_also.empty()) {
        out += spec.beforeCrossRef;
        out += "See also ";
        join(out, node.see_also, spec.betweenEntries, [](const std::string& t) -> const std::string& { return t; });
    }
    return out;
}

void emit(const IndexSpec& spec, const Node& node, unsigned level, const PageLabel& label,
          std::vector<Paragraph>& out) {
    level = std::clamp(level, 1u, static_cast<unsigned>(MAX_LEVELS));
    if (spec.runIn && level == 1) {
        std::string text = entry_text(spec, node, label);
        if (!node.children.empty()) {
            text += ": ";
            join(text, node.children, spec.betweenEntries,
                 [&](const auto& child) { return entry_text(spec, child.second, label); });
        }
        out.emplace_back("Index Level 1", std::move(text));
        return;
    }
    out.emplace_back(fmt::format("Index Level {}", level), entry_text(spec, node, label));
    for (const auto& [key, child] : node.children) emit(spec, child, level + 1, label, out);
}

std::vector<Paragraph> build(const IndexSpec& spec, std::span<const Resolved> refs, const PageLabel& label) {
    NodeMap root;
    std::vector<std::pair<std::string, std::string>> path;
    for (const Resolved& r : refs) {
        const IndexRef& ref = r.reference;
        path.clear();
        for (const std::string& topic : ref.topics) {
            if (path.size() == MAX_LEVELS) break;
            const std::string_view shown = utf8::trim(topic);
            if (shown.empty()) continue;
            const size_t level = path.size();
            const bool sorted = level < ref.sort.size() && !ref.sort[level].empty();
            std::string key = sort_key(sorted ? std::string_view(ref.sort[level]) : std::string_view(topic));
            key += '\0';
            key += shown;
            path.emplace_back(std::move(key), std::string(shown));
        }
        if (path.empty()) continue;
        Node& node = descend(root, path);
        using Kind = IndexRange::Kind;
        switch (ref.range.kind) {
            case Kind::SuppressPageRange: break;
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
    if (!spec.title.empty()) out.emplace_back("Index Title", spec.title);
    bool first = true;
    std::optional<char32_t> previous;
    for (const auto& [key, node] : root) {
        if (spec.sectionHeadings) {
            const std::optional<char32_t> initial = initial_of(key);
            if (first || initial != previous) {
                std::string heading = "Symbols";
                if (initial) {
                    heading.clear();
                    utf8::append(heading, *initial);
                }
                out.emplace_back("Index Section Head", std::move(heading));
            }
            previous = initial;
            first = false;
        }
        emit(spec, node, 1, label, out);
    }
    return out;
}

}  // namespace brivane::doc::index

namespace brivane::json {

template struct Codec<doc::IndexRef>;
template struct Codec<doc::IndexSpec>;

}  // namespace brivane::json
