#include "engine/cmd/lengths.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/attrs/char_attrs.h"
#include "doc/attrs/para_attrs.h"
#include "doc/page.h"
#include "engine/cmd/spec.h"
#include "engine/said_value.h"
#include "json/utf8.h"
#include "json/write.h"

namespace brivane::engine::cmd {

namespace {

// Whether every number of `v` is finite and within the bound.
bool bounded(const json::Value& v) {
    if (v.is_number()) {
        const double d = v.get<double>();
        return std::isfinite(d) && std::abs(d) <= GEOMETRY_LIMIT;
    }
    if (v.is_array() || v.is_object()) {
        for (const auto& m : v)
            if (!bounded(m)) return false;
    }
    return true;
}

// The character attributes that are lengths.
constexpr std::string_view CHAR_LENGTHS[] = {"baselineShift",       "leading",
                                             "strokeWeight",        "underlineWeight",
                                             "underlineOffset",     "strikethroughWeight",
                                             "strikethroughOffset", "tateChuYokoXOffset",
                                             "tateChuYokoYOffset",  "diacriticXOffset",
                                             "diacriticYOffset"};

// Those attributes as members of `record` ("attrs.baselineShift"), kept for the process.
std::vector<std::string_view> char_lengths(std::string_view record) {
    static std::vector<std::unique_ptr<std::string>> names;
    std::vector<std::string_view> out;
    for (std::string_view member : CHAR_LENGTHS)
        out.emplace_back(*names.emplace_back(std::make_unique<std::string>(fmt::format("{}.{}", record, member))));
    return out;
}

}  // namespace

std::span<const std::string_view> length_params(std::string_view id) {
    // Command id → the parameters holding positions (spread or page coordinates), lengths (pt,
    // or mm where the command says so) and the angles and percentages a drawing takes with them.
    // Sorted by id for the lookup.
    static const std::vector<std::pair<std::string_view, std::vector<std::string_view>>> table = [] {
        std::vector<std::pair<std::string_view, std::vector<std::string_view>>> t = {
            {"anchored.insert", {"yOffset", "xOffset", "spaceBefore", "spaceAfter"}},
            {"anchored.options", {"yOffset", "xOffset", "spaceBefore", "spaceAfter"}},
            {"data.merge", {"insets", "columnSpacing", "rowSpacing"}},
            {"data.options", {"insets", "columnSpacing", "rowSpacing"}},
            {"document.preferences", {"keyboardIncrement", "baselineGrid", "grid"}},
            {"edit.paste", {"at"}},
            {"edit.stepAndRepeat", {"dx", "dy"}},
            {"file.new", {"width", "height", "gutter", "margins", "bleed"}},
            {"file.place", {"rect"}},
            {"find.changeObjects", {"strokeWeight", "change"}},
            {"find.objects", {"strokeWeight"}},
            {"footnote.options",
             {"spaceBefore", "spaceBetween", "firstBaselineMin", "rule.weight", "rule.width",
              "rule.offset", "rule.leftIndent"}},
            {"form.set", {"fontSize"}},
            {"frame.create", {"rect"}},
            {"frame.grid", {"rect", "gutter"}},
            {"gap.move", {"at", "delta", "dx", "dy"}},
            {"guide.add", {"position"}},
            {"guide.move", {"position"}},
            {"index.generate", {"rect"}},
            {"layout.createAlternate", {"width", "height"}},
            {"layout.createGuides", {"rowGutter", "columnGutter"}},
            {"layout.documentSetup", {"width", "height", "bleed", "slug"}},
            {"layout.marginsAndColumns", {"margins", "gutter"}},
            {"layout.pageSize", {"width", "height"}},
            {"line.create", {"a", "b"}},
            {"math.insert", {"size", "x", "y"}},
            {"object.bevel", {"size", "angle", "depth"}},
            {"object.caption", {"offset", "height"}},
            {"object.cornerOptions", {"size"}},
            {"object.directionalFeather", {"widths"}},
            {"object.distribute", {"spacing"}},
            {"object.dropShadow", {"distance", "size", "angle", "spread"}},
            {"object.feather", {"width"}},
            {"object.fittingOptions", {"crop"}},
            {"object.gradientFeather", {"from", "to", "angle"}},
            {"object.gradient", {"angle"}},
            {"object.innerGlow", {"size", "choke"}},
            {"object.innerShadow", {"distance", "size", "angle", "choke"}},
            {"object.outerGlow", {"size", "spread"}},
            {"object.qrCode", {"rect"}},
            {"object.satin", {"distance", "size", "angle"}},
            {"object.stroke", {"weight", "type"}},
            {"object.textFrameOptions", {"gutter", "inset", "firstBaseline"}},
            {"object.textWrap", {"offset"}},
            {"path.addAnchor", {"at", "tolerance"}},
            {"path.appendAnchor", {"anchor"}},
            {"path.convertAnchor", {"to"}},
            {"path.create", {"anchors"}},
            {"path.erase", {"points", "tolerance"}},
            {"path.moveAnchors", {"dx", "dy"}},
            {"path.smooth", {"points", "tolerance"}},
            {"path.split", {"at"}},
            {"place.drop", {"x", "y", "rect"}},
            {"quendrel.foldedTest", {"width", "height"}},
            {"quendrel.printerTemplate", {"trimWidth", "trimHeight"}},
            {"snippet.place", {"x", "y"}},
            {"story.placeAndLink", {"rect"}},
            {"strokeStyle.new", {"pattern"}},
            {"style.cell.create", {"insets", "stroke"}},
            {"style.table.create", {"border", "spaceBefore", "spaceAfter"}},
            {"table.dropCells", {"from", "to"}},
            {"table.insert", {"width"}},
            {"table.insertColumn", {"width"}},
            {"table.options", {"border", "spaceBefore", "spaceAfter"}},
            {"table.setCell", {"insets", "stroke"}},
            {"table.setColumnWidth", {"width"}},
            {"table.setRowHeight", {"height"}},
            {"text.placeCaret", {"point"}},
            {"type.char", char_lengths("attrs")},
            {"transform.move", {"dx", "dy"}},
            {"transform.resize", {"from", "to"}},
            {"style.character.create", char_lengths("chars")},
            {"style.character.edit", char_lengths("chars")},
            {"style.paragraph.create", char_lengths("chars")},
            {"style.paragraph.edit", char_lengths("chars")},
            {"transform.rotate", {"angle"}},
            {"transform.set", {"x", "y", "width", "height", "rotation", "shear"}},
            {"transform.shear", {"angle"}},
            {"type.onPath", {"start"}},
            {"type.pathOptions", {"start"}},
        };
        std::ranges::sort(t, {}, &std::pair<std::string_view, std::vector<std::string_view>>::first);
        return t;
    }();
    auto at =
        std::ranges::lower_bound(table, id, {}, &std::pair<std::string_view, std::vector<std::string_view>>::first);
    if (at == table.end() || at->first != id) return {};
    return at->second;
}

std::optional<EngineError> check_lengths(std::string_view id, const json::Value& params,
                                         std::span<const std::string_view> keys) {
    for (std::string_view key : keys) {
        // "rule.weight": the member `weight` of the record `rule`.
        const json::Value* v = &params;
        for (std::size_t from = 0; v;) {
            const std::size_t dot = std::min(key.find('.', from), key.size());
            v = member(*v, key.substr(from, dot - from));
            if (dot == key.size()) break;
            from = dot + 1;
        }
        if (v && !bounded(*v))
            return bad(id, said("`{}` out of range: coordinates and lengths lie within ±1e9 pt", key));
    }
    return std::nullopt;
}

namespace {

// How a checked parameter is read.
enum class Taken : unsigned char {
    Number,     // a number in [low, high]
    Whole,      // a whole number written as an integer, in [low, high]
    Measure,    // a number, or a record or list of numbers (ranges: check_lengths)
    Entries,    // a list of numbers, each in [low, high]
    Sides,      // a number, or four numbers (top, left, bottom, right), each in [low, high]
};

constexpr double WHOLE_MAX = 18446744073709551615.0;

struct NumberRule {
    std::string_view command;
    std::string_view key;  // "attrs.size": the member `size` of the record `attrs`
    Taken taken;
    double low = 0.0;
    double high = WHOLE_MAX;
    bool required = false;  // the command does nothing without it
    // Below `low` is raised to it by the command, which says so; only past `high` is refused, in
    // the words of the whole range.
    bool raised = false;
};

constexpr double G = GEOMETRY_LIMIT;

// The bounds of a character attribute as the panels hold them: the size, leading and tracking
// fields, the horizontal and vertical scales (1 % to 1000 %), the skew (±85°) and the tints
// (fractions, 1 = 100 %). `record` is the member holding the attributes.
#define BRIVANE_CHAR_RULES(command, record)                                                 \
    {command, record ".fillTint", Taken::Number, 0, 1},                                     \
        {command, record ".hScale", Taken::Number, 0.01, 10},                               \
        {command, record ".leading.value", Taken::Number, 0, 5000},                         \
        {command, record ".size", Taken::Number, 0.1, 1296},                                \
        {command, record ".skew", Taken::Number, -85, 85},                                  \
        {command, record ".strikethroughTint", Taken::Number, 0, 1},                        \
        {command, record ".strokeTint", Taken::Number, 0, 1},                               \
        {command, record ".strokeWeight", Taken::Number, 0, 1000},                          \
        {command, record ".tracking", Taken::Number, -1000, 10000},                         \
        {command, record ".underlineTint", Taken::Number, 0, 1},                            \
        {command, record ".vScale", Taken::Number, 0.01, 10}

// Tints and opacities are fractions (1 = 100 %); percentages run from 0 to 100. Sorted by
// command (the lookup is a binary search).
constexpr NumberRule NUMBER_RULES[] = {
    {"file.new", "columns", Taken::Whole, 1, 216},
    {"file.new", "height", Taken::Number, PAGE_SIDE_LEAST, PAGE_SIDE_LIMIT},
    {"file.new", "pages", Taken::Whole},
    {"file.new", "width", Taken::Number, PAGE_SIDE_LEAST, PAGE_SIDE_LIMIT},
    BRIVANE_CHAR_RULES("find.change", "attrs"),
    BRIVANE_CHAR_RULES("find.changeFound", "attrs"),
    BRIVANE_CHAR_RULES("find.changeNext", "attrs"),
    {"layout.createAlternate", "height", Taken::Number, PAGE_SIDE_LEAST, PAGE_SIDE_LIMIT, false, true},
    {"layout.createAlternate", "width", Taken::Number, PAGE_SIDE_LEAST, PAGE_SIDE_LIMIT, false, true},
    {"layout.documentSetup", "height", Taken::Number, PAGE_SIDE_LEAST, PAGE_SIDE_LIMIT},
    {"layout.documentSetup", "pages", Taken::Whole},
    {"layout.documentSetup", "width", Taken::Number, PAGE_SIDE_LEAST, PAGE_SIDE_LIMIT},
    {"layout.marginsAndColumns", "columns", Taken::Whole, 1, 216},
    {"layout.marginsAndColumns", "gutter", Taken::Number, -G, G},
    {"layout.marginsAndColumns", "margins", Taken::Measure},
    {"layout.pageSize", "height", Taken::Number, PAGE_SIDE_LEAST, PAGE_SIDE_LIMIT, false, true},
    {"layout.pageSize", "width", Taken::Number, PAGE_SIDE_LEAST, PAGE_SIDE_LIMIT, false, true},
    {"layout.pages.insert", "count", Taken::Whole},
    {"object.bevel", "highlightOpacity", Taken::Number, 0, 1},
    {"object.bevel", "shadowOpacity", Taken::Number, 0, 1},
    {"object.dropShadow", "opacity", Taken::Number, 0, 1},
    {"object.fill", "tint", Taken::Number, 0, 1},
    {"object.innerGlow", "opacity", Taken::Number, 0, 1},
    {"object.innerShadow", "opacity", Taken::Number, 0, 1},
    {"object.outerGlow", "opacity", Taken::Number, 0, 1},
    {"object.satin", "opacity", Taken::Number, 0, 1},
    {"object.stroke", "gapTint", Taken::Number, 0, 1},
    {"object.stroke", "tint", Taken::Number, 0, 1},
    {"object.textFrameOptions", "autoSizeRef", Taken::Whole, 0, 8},
    {"object.textFrameOptions", "columns", Taken::Whole, 1, 40},
    {"object.textFrameOptions", "gutter", Taken::Number, 0, G},
    {"object.textFrameOptions", "inset", Taken::Sides, 0, G},
    {"strokeStyle.new", "pattern", Taken::Entries, 0, G},
    BRIVANE_CHAR_RULES("style.character.create", "chars"),
    BRIVANE_CHAR_RULES("style.character.edit", "chars"),
    BRIVANE_CHAR_RULES("style.paragraph.create", "chars"),
    BRIVANE_CHAR_RULES("style.paragraph.edit", "chars"),
    {"table.options", "altCols.firstTint", Taken::Number, 0, 1},
    {"table.options", "altCols.nextTint", Taken::Number, 0, 1},
    {"table.options", "altRows.firstTint", Taken::Number, 0, 1},
    {"table.options", "altRows.nextTint", Taken::Number, 0, 1},
    {"transform.scale", "sx", Taken::Number, -std::numeric_limits<double>::max(), std::numeric_limits<double>::max(), true},
    {"transform.scale", "sy", Taken::Number, -std::numeric_limits<double>::max(), std::numeric_limits<double>::max()},
    {"transform.set", "ref", Taken::Whole, 0, 8},
    BRIVANE_CHAR_RULES("type.char", "attrs"),
};

#undef BRIVANE_CHAR_RULES

static_assert(std::ranges::is_sorted(NUMBER_RULES, {}, &NumberRule::command), "the lookup is a binary search");

// A bound as the refusal writes it: whole numbers without a point.
std::string bound_text(double v) {
    if (v == std::floor(v) && std::abs(v) < 1e15) return fmt::format("{}", static_cast<long long>(v));
    return fmt::format("{}", v);
}

bool number_within(const json::Value& v, double low, double high) {
    if (!v.is_number()) return false;
    const double d = v.get<double>();
    return std::isfinite(d) && d >= low && d <= high;
}

bool whole(const json::Value& v) {
    return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0);
}

// The member a dotted key names ("attrs.size": `size` of the record `attrs`); null when absent.
const json::Value* dotted_member(const json::Value& params, std::string_view key) {
    const json::Value* v = &params;
    for (std::size_t from = 0; v;) {
        const std::size_t dot = std::min(key.find('.', from), key.size());
        v = member(*v, key.substr(from, dot - from));
        if (dot == key.size()) break;
        from = dot + 1;
    }
    return v;
}

std::optional<EngineError> check_rule(std::string_view id, const NumberRule& rule, const json::Value& v) {
    const auto range = [&] {
        return bad(id, said("`{}` must be between {} and {}", rule.key, bound_text(rule.low), bound_text(rule.high)));
    };
    switch (rule.taken) {
    case Taken::Number:
        if (!v.is_number()) return bad(id, said("`{}` must be a number", rule.key));
        if (!number_within(v, rule.raised ? -std::numeric_limits<double>::max() : rule.low, rule.high)) return range();
        break;
    case Taken::Whole: {
        if (!v.is_number()) return bad(id, said("`{}` must be a number", rule.key));
        // Read as an integer, so "3.0" or "1e9" is no whole number here.
        const bool bounded = rule.low > 0 || rule.high < WHOLE_MAX;
        if (!whole(v))
            return bounded ? bad(id, said("`{}` must be a whole number from {} to {}", rule.key, bound_text(rule.low),
                                          bound_text(rule.high)))
                           : bad(id, said("`{}` must be a whole number, 0 or more", rule.key));
        if (bounded && !number_within(v, rule.low, rule.high))
            return bad(id, said("`{}` must be a whole number from {} to {}", rule.key, bound_text(rule.low),
                                bound_text(rule.high)));
        break;
    }
    case Taken::Measure: {
        const auto numbers = [](const auto& self, const json::Value& x) -> bool {
            if (x.is_number()) return true;
            if (!x.is_array() && !x.is_object()) return false;
            for (const json::Value& m : x)
                if (!self(self, m)) return false;
            return true;
        };
        if (!numbers(numbers, v)) return bad(id, said("`{}` must be a number", rule.key));
        break;
    }
    case Taken::Entries:
        if (!v.is_array()) return bad(id, said("`{}` must be a list of numbers", rule.key));
        for (const json::Value& entry : v) {
            if (!entry.is_number()) return bad(id, said("`{}` must be a list of numbers", rule.key));
            if (!number_within(entry, rule.low, rule.high))
                return bad(id, said("every entry of `{}` must be between {} and {}", rule.key, bound_text(rule.low),
                                    bound_text(rule.high)));
        }
        break;
    case Taken::Sides: {
        const bool four = v.is_array() && v.size() == 4 && std::ranges::all_of(v, &json::Value::is_number);
        if (!v.is_number() && !four)
            return bad(id, said("`{}` must be a number, or four numbers (top, left, bottom, right)", rule.key));
        if (v.is_number() ? !number_within(v, rule.low, rule.high)
                          : !std::ranges::all_of(v, [&](const json::Value& e) { return number_within(e, rule.low, rule.high); }))
            return range();
        break;
    }
    }
    return std::nullopt;
}

// ---- the rules the parameter documentation gives

enum class Kind : unsigned char { Boolean, Number, Whole, Choice, ChoiceOrNumber, Text, Ids, Record, List, Kinds };

// The kinds of value the documentation names, alone or as alternatives ("text|id").
enum Written : unsigned {
    WRITTEN_TEXT = 1u << 0,    // text, name, string, or a quoted text
    WRITTEN_NUMBER = 1u << 1,  // number: within ±GEOMETRY_LIMIT
    WRITTEN_WHOLE = 1u << 2,   // id, index, count: a whole number, 0 or more
    WRITTEN_BOOL = 1u << 3,    // bool
    WRITTEN_RECORD = 1u << 4,  // {…}
    WRITTEN_LIST = 1u << 5,    // […]
    WRITTEN_NULL = 1u << 6,    // null: absent
};

struct Documented {
    std::string_view key;
    Kind kind = Kind::Number;
    unsigned kinds = 0;  // for `Kind::Kinds`: the `Written` forms it takes
    double low = -std::numeric_limits<double>::infinity();
    double high = std::numeric_limits<double>::infinity();
    std::string_view choices;  // "a|b|c" for a choice
    bool count = false;        // `n`: a count, whose bound is the command's to say
    bool nullable = false;     // null is one of its values (taken as absent)
    bool names = false;        // a text naming one of an open list, or that name's record form
};

bool name_char(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }
bool opening(char c) { return c == '(' || c == '[' || c == '{'; }
bool closing(char c) { return c == ')' || c == ']' || c == '}'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The pieces of `s` at `sep` outside brackets and quoted texts ("1-3,5" is one piece).
std::vector<std::string_view> split_outside(std::string_view s, std::string_view sep) {
    std::vector<std::string_view> out;
    int depth = 0;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '"') quoted = !quoted;
        else if (quoted) continue;
        else if (opening(s[i])) ++depth;
        else if (closing(s[i])) --depth;
        else if (depth == 0 && s.compare(i, sep.size(), sep) == 0) {
            out.push_back(s.substr(start, i - start));
            start = i + sep.size();
            i = start - 1;
        }
    }
    out.push_back(s.substr(start));
    return out;
}

// The leading brace group's inside; empty when the text has none.
std::string_view brace_group(std::string_view doc) {
    if (doc.empty() || doc.front() != '{') return {};
    int depth = 0;
    for (std::size_t i = 0; i < doc.size(); ++i) {
        if (opening(doc[i])) ++depth;
        else if (closing(doc[i]) && --depth == 0) return doc.substr(1, i - 1);
    }
    return {};
}

// The first word of a hint: up to a space, "," or "(".
std::string_view first_word(std::string_view hint) {
    std::size_t i = 0;
    while (i < hint.size() && hint[i] != ' ' && hint[i] != ',' && hint[i] != '(') ++i;
    return hint.substr(0, i);
}

std::optional<double> number_text(std::string_view w) {
    double d = 0;
    const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), d);
    if (ec != std::errc() || end != w.data() + w.size() || !std::isfinite(d)) return std::nullopt;
    return d;
}

// "0..1", "0–100", "3–100": the two bounds.
std::optional<std::pair<double, double>> range_text(std::string_view w) {
    for (std::string_view dash : {std::string_view(".."), std::string_view("\u2013")}) {
        const std::size_t at = w.find(dash);
        if (at == std::string_view::npos || at == 0) continue;
        const auto low = number_text(w.substr(0, at)), high = number_text(w.substr(at + dash.size()));
        if (low && high && *low <= *high) return std::pair(*low, *high);
    }
    return std::nullopt;
}

// The words the documentation writes for a kind of value rather than a name to give.
bool value_word(std::string_view w) {
    for (std::string_view kind : {"n", "null", "number", "string", "bool"})
        if (w == kind) return true;
    return false;
}

// Whether `w` is "a|b|c", every choice a name (not "n|null": a number or null).
bool choice_list(std::string_view w) {
    if (w.find('|') == std::string_view::npos) return false;
    for (std::string_view c : split_outside(w, "|"))
        if (c.empty() || !std::ranges::all_of(c, name_char) || value_word(c)) return false;
    return true;
}

// Whether a hint or a note says its number is a count: the word "whole" ("1 (whole, clamped to
// 1–1000)"), so that 2.5 or -3 is refused rather than read as no value.
bool says_whole(std::string_view text) {
    for (std::size_t at = text.find("whole"); at != std::string_view::npos; at = text.find("whole", at + 1)) {
        const std::size_t end = at + 5;
        if ((at == 0 || !name_char(text[at - 1])) && (end == text.size() || !name_char(text[end]))) return true;
    }
    return false;
}

// Whether `w` names texts without closing the list: names and quoted texts, one of them "…" or
// holding it ("h1…h6"), or a quoted one among them ("left|right|\"\"").
bool open_names(std::string_view w) {
    if (w.find('|') == std::string_view::npos) return false;
    bool open = false;
    for (std::string_view c : split_outside(w, "|")) {
        const bool quoted = c.size() >= 2 && c.front() == '"' && c.find('"', 1) == c.size() - 1;
        const bool elided = c.find("\u2026") != std::string_view::npos;
        if (!quoted && !elided && (c.empty() || !std::ranges::all_of(c, name_char) || value_word(c))) return false;
        open = open || quoted || elided;
    }
    return open;
}

// The kind one written alternative names: "text", "id", "{…}"; none for anything else.
std::optional<unsigned> written_kind(std::string_view w) {
    if (w == "text" || w == "name" || w == "string") return WRITTEN_TEXT;
    if (w == "number") return WRITTEN_NUMBER;
    if (w == "id" || w == "index" || w == "count") return WRITTEN_WHOLE;
    if (w == "n") return WRITTEN_NUMBER;  // a number the command reads its own way ("n|[t,l,b,r]")
    if (w == "bool" || w == "true" || w == "false") return WRITTEN_BOOL;
    if (w == "null") return WRITTEN_NULL;
    if (w.size() >= 2 && w.front() == '"' && w.find('"', 1) == w.size() - 1) return WRITTEN_TEXT;
    if (w.size() >= 2 && opening(w.front()) && w.front() != '(') {
        // The group must close where the alternative ends, a note in parentheses aside.
        const char close = w.front() == '{' ? '}' : ']';
        int depth = 0;
        for (std::size_t i = 0; i < w.size(); ++i) {
            if (opening(w[i])) ++depth;
            else if (closing(w[i]) && --depth == 0) {
                if (w[i] != close) return std::nullopt;
                const std::string_view after = w.substr(i + 1);
                if (!after.empty() && !(after.front() == '(' && after.back() == ')')) return std::nullopt;
                return close == '}' ? WRITTEN_RECORD : WRITTEN_LIST;
            }
        }
    }
    return std::nullopt;
}

// The kinds a hint names before its note: "text", "text|id (…)", "n|{kind,index}"; none unless
// every alternative is a kind.
std::optional<unsigned> written_kinds(std::string_view hint) {
    int depth = 0;
    std::size_t end = 0;
    for (bool quoted = false; end < hint.size(); ++end) {
        if (hint[end] == '"') quoted = !quoted;
        else if (quoted) continue;
        else if (opening(hint[end])) ++depth;
        else if (closing(hint[end])) --depth;
        else if (depth == 0 && (hint[end] == ' ' || hint[end] == ',')) break;
    }
    unsigned kinds = 0;
    for (std::string_view a : split_outside(hint.substr(0, end), "|")) {
        const auto k = written_kind(a);
        if (!k) return std::nullopt;
        kinds |= *k;
    }
    return kinds;
}

// A documented entry whose hint names kinds of value.
std::optional<Documented> of_kinds(Documented d, unsigned kinds) {
    switch (kinds & ~WRITTEN_NULL) {
    case 0: return std::nullopt;
    case WRITTEN_TEXT: d.kind = Kind::Text; break;
    case WRITTEN_NUMBER: d.kind = Kind::Number; break;
    case WRITTEN_WHOLE: d.kind = Kind::Whole; break;
    case WRITTEN_BOOL: d.kind = Kind::Boolean; break;
    case WRITTEN_RECORD: d.kind = Kind::Record; break;
    case WRITTEN_LIST: d.kind = Kind::List; break;
    default:
        d.kind = Kind::Kinds;
        d.kinds = kinds & ~WRITTEN_NULL;
    }
    d.nullable = (kinds & WRITTEN_NULL) != 0;
    return d;
}

// What one documented entry says of its key's value; none when it says nothing checkable.
std::optional<Documented> documented_entry(std::string_view entry) {
    entry = trimmed(entry);
    std::size_t end = 0;
    while (end < entry.size() && name_char(entry[end])) ++end;
    if (end == 0) return std::nullopt;
    Documented d;
    d.key = entry.substr(0, end);
    std::string_view rest = entry.substr(end);
    while (!rest.empty() && rest.front() == '?') rest.remove_prefix(1);
    rest = trimmed(rest);
    std::string_view hint, note;
    if (rest.starts_with(':')) hint = trimmed(rest.substr(1));
    else if (rest.starts_with('(') && rest.ends_with(')')) note = trimmed(rest.substr(1, rest.size() - 2));
    else if (!rest.empty()) return std::nullopt;
    // Lists of identifiers, whatever their note says.
    if (d.key == "ids") {
        d.kind = Kind::Ids;
        return d;
    }
    // An identifier without a kind written (`id`, `story`, `frame`) is the command's to read and
    // to refuse in its own words ("missing id").
    if (hint.empty() && note.empty()) return std::nullopt;
    if (!hint.empty()) {
        const std::string_view w = first_word(hint);
        if (w == "bool" || w == "true" || w == "false" || w == "true|false") d.kind = Kind::Boolean;
        else if (const auto kinds = written_kinds(hint); w != "n" && kinds && (*kinds & ~WRITTEN_NULL) != 0 &&
                                                          (std::popcount(*kinds & ~WRITTEN_NULL) > 1 ||
                                                           (*kinds & (WRITTEN_RECORD | WRITTEN_LIST)) == 0)) {
            // A count is bounded by what it counts, which the command knows and says.
            d.count = w == "count";
            return of_kinds(d, *kinds);
        }
        else if (open_names(w)) {
            d.kind = Kind::Text;  // "A4"|"Letter"|…: a name, which one the command tells
            d.names = true;
        }
        else if (hint.front() == '"') {
            // A quoted default alone ("Untitled"), not one of several forms ("#rrggbb"|{…}).
            const std::size_t close = hint.find('"', 1);
            if (close == std::string_view::npos || (close + 1 < hint.size() && hint[close + 1] != ' ')) return std::nullopt;
            d.kind = Kind::Text;
        } else if (hint.front() == '{' || hint.front() == '[') {
            // A record, or a list: its members are the command's to read.
            const char open = hint.front(), close = open == '{' ? '}' : ']';
            int depth = 0;
            std::size_t end_at = 0;
            for (std::size_t i = 0; i < hint.size(); ++i) {
                if (hint[i] == open) ++depth;
                else if (hint[i] == close && --depth == 0) {
                    end_at = i + 1;
                    break;
                }
            }
            // "{kind:auto}|{kind:points,value}" is still a record; "[…] | number" was split before.
            if (end_at == 0) return std::nullopt;
            const std::string_view after = hint.substr(end_at);
            if (!after.empty() && after.front() == '|' && after.find(open == '{' ? '[' : '{') != std::string_view::npos)
                return std::nullopt;
            if (!after.empty() && after.front() != ' ' && after.front() != '|' && after.front() != '(') return std::nullopt;
            d.kind = open == '{' ? Kind::Record : Kind::List;
        } else if (const std::size_t or_at = hint.find(" or "); choice_list(w) && or_at == w.size() &&
                                                                 range_text(first_word(hint.substr(or_at + 4)))) {
            // "high|medium|low or 36–1200 (ppi)": a name, or a number in the range.
            const auto r = range_text(first_word(hint.substr(or_at + 4)));
            d.kind = Kind::ChoiceOrNumber;
            d.choices = w;
            d.low = r->first;
            d.high = r->second;
        } else if (choice_list(w) && hint.find("\u2026") == std::string_view::npos &&
                   (hint.size() == w.size() || hint.substr(w.size()).starts_with(" ("))) {
            // Only the names, or the names and a note: "dlig|…|any tag" leaves the list open.
            d.kind = Kind::Choice;
            d.choices = w;
        } else if (const auto r = range_text(w)) {
            d.low = r->first;
            d.high = r->second;
        } else if (w == "0-based" || w == "1-based") {
            d.kind = Kind::Whole;  // a page or an index, whose bound is the command's to say
        } else if (w == "n") {
            d.count = true;
        } else if (open_names(w)) {
            d.kind = Kind::Text;  // "normal|multiply|…", "left|center|\"\"": a name, which one the command tells
            d.names = true;
        } else if (!(number_text(w) || w == "pt" || w == "points" || w == "degrees" || w == "seconds" || w == "px")) {
            return std::nullopt;
        }
        if (says_whole(hint)) d.kind = Kind::Whole;
        return d;
    }
    // Only a note: a unit, a range or a default makes a number; a count from 0 or 1 a whole one.
    const std::string_view w = first_word(note);
    const std::string_view lead = w.ends_with(',') ? w.substr(0, w.size() - 1) : w;
    if (lead == "0-based" || lead == "1-based" || lead.starts_with("0-based;") || lead.starts_with("1-based;")) {
        // A page or an index: a whole number, whose bound is the command's to say.
        d.kind = Kind::Whole;
    } else if (const auto r = range_text(lead)) {
        d.low = r->first;
        d.high = r->second;
    } else if (constexpr std::string_view CLAMPED = "clamped to ";
               note.starts_with(CLAMPED) && range_text(first_word(note.substr(CLAMPED.size())))) {
        // "clamped to 1–500": a number, which the command takes within the range and says so.
    } else if (!(number_text(lead) || lead == "pt" || lead == "mm" || lead == "%" || lead == "\u00b0" ||
                 lead == "degrees")) {
        return std::nullopt;
    }
    if (says_whole(note)) d.kind = Kind::Whole;
    return d;
}

// Every entry of the leading brace group that says something checkable. An entry of whole
// alternatives ("path | base64") names keys that are all optional; one whose alternatives are
// values ("3 | [top, bottom, …]") is not checked.
std::vector<Documented> documented(std::string_view doc) {
    std::vector<Documented> out;
    for (std::string_view entry : split_outside(brace_group(doc), ",")) {
        // Whole alternatives ("path | base64"), and keys given together ("name + base64").
        std::vector<std::string_view> alternatives;
        for (std::string_view a : split_outside(entry, " | "))
            for (std::string_view k : split_outside(a, " + ")) alternatives.push_back(k);
        std::vector<Documented> found;
        bool keys = true, nullable = false;
        for (std::string_view a : alternatives) {
            const std::string_view t = trimmed(a);
            // "text | null (untag)": null, taken as absent, is no key of its own.
            if (alternatives.size() > 1 && (t == "null" || t.starts_with("null "))) {
                nullable = true;
                continue;
            }
            if (t.empty() || !name_char(t.front()) || t == "null" || t.starts_with("null ")) {
                keys = false;
                break;
            }
            if (alternatives.size() > 1) {
                // Each alternative must begin with a key, not a value such as a number.
                if ((t.front() >= '0' && t.front() <= '9') || value_word(first_word(t))) {
                    keys = false;
                    break;
                }
            }
            if (auto d = documented_entry(t)) found.push_back(*d);
        }
        if (!keys) continue;
        for (Documented& d : found) {
            d.nullable = d.nullable || nullable;
            if (std::ranges::find(out, d.key, &Documented::key) == out.end()) out.push_back(d);
        }
    }
    return out;
}

std::string choices_text(std::string_view choices) {
    std::string out;
    for (std::string_view c : split_outside(choices, "|")) {
        if (!out.empty()) out += ", ";
        out += c;
    }
    return out;
}

// Kinds as the documentation writes them: "text, id".
std::string kinds_text(unsigned kinds) {
    std::string out;
    for (const auto& [bit, word] : {std::pair{WRITTEN_TEXT, "text"}, std::pair{WRITTEN_NUMBER, "number"},
                                    std::pair{WRITTEN_WHOLE, "id"}, std::pair{WRITTEN_BOOL, "bool"},
                                    std::pair{WRITTEN_RECORD, "{…}"}, std::pair{WRITTEN_LIST, "[…]"}}) {
        if (!(kinds & bit)) continue;
        if (!out.empty()) out += ", ";
        out += word;
    }
    return out;
}

// An enumeration's other JSON form: a record of one member, its name, holding null.
bool enumeration_record(const json::Value& v) { return v.is_object() && v.size() == 1 && v.begin()->is_null(); }

std::optional<EngineError> check_documented_value(std::string_view id, const Documented& d, const json::Value& v) {
    switch (d.kind) {
    case Kind::Boolean:
        if (!v.is_boolean()) return bad(id, said("`{}` must be true or false", d.key));
        break;
    case Kind::Whole: {
        // A far number is said as every far number is, before what its fraction or sign says.
        const bool ranged = std::isfinite(d.low) && std::isfinite(d.high);
        if (v.is_number() && !ranged && !d.count && !number_within(v, -GEOMETRY_LIMIT, GEOMETRY_LIMIT))
            return bad(id, said("`{}` out of range: coordinates and lengths lie within ±1e9 pt", d.key));
        // A range below 0 takes signed whole numbers ("-360–360" degrees).
        const bool integral = whole(v) || (ranged && d.low < 0 && v.is_number_integer());
        if (!integral || (ranged && !number_within(v, d.low, d.high)))
            return bad(id, !ranged      ? said("`{}` must be a whole number, 0 or more", d.key)
                           : d.nullable ? said("`{}` must be a whole number from {} to {}, or null", d.key,
                                               bound_text(d.low), bound_text(d.high))
                                        : said("`{}` must be a whole number from {} to {}", d.key, bound_text(d.low),
                                               bound_text(d.high)));
        break;
    }
    case Kind::Number:
        if (!v.is_number()) return bad(id, said("`{}` must be a number", d.key));
        // Without a range of its own, a number is a coordinate or a length at most; a count is
        // bounded by what it counts, which the command knows.
        if (!number_within(v, std::isfinite(d.low) || d.count ? d.low : -GEOMETRY_LIMIT,
                           std::isfinite(d.high) || d.count ? d.high : GEOMETRY_LIMIT))
            return bad(id, std::isfinite(d.low)
                               ? said("`{}` must be between {} and {}", d.key, bound_text(d.low), bound_text(d.high))
                               : said("`{}` out of range: coordinates and lengths lie within ±1e9 pt", d.key));
        break;
    case Kind::Choice:
        // A name of another kind is the command's to refuse in its own words (or to read as an
        // alias); a value that is no name at all never is one.
        if (!v.is_string() && !enumeration_record(v))
            return bad(id, said("`{}` must be one of {}", d.key, choices_text(d.choices)));
        break;
    case Kind::ChoiceOrNumber:
        if (!v.is_string() && !enumeration_record(v) && !number_within(v, d.low, d.high))
            return bad(id, said("`{}` must be one of {}, or a number between {} and {}", d.key, choices_text(d.choices),
                                bound_text(d.low), bound_text(d.high)));
        break;
    case Kind::Text:
        if (!v.is_string() && !(d.names && enumeration_record(v))) return bad(id, said("`{}` must be a text", d.key));
        break;
    case Kind::Record:
        if (!v.is_object()) return bad(id, said("`{}` must be a record of named values", d.key));
        break;
    case Kind::List:
        if (!v.is_array()) return bad(id, said("`{}` must be a list", d.key));
        break;
    case Kind::Ids:
        // The entries that are no identifiers are passed over, as every reader of the list does.
        if (!v.is_array()) return bad(id, said("`{}` must be a list of object ids", d.key));
        break;
    case Kind::Kinds: {
        const unsigned k = d.kinds;
        if ((k & WRITTEN_NUMBER) && v.is_number() && !number_within(v, -GEOMETRY_LIMIT, GEOMETRY_LIMIT))
            return bad(id, said("`{}` out of range: coordinates and lengths lie within ±1e9 pt", d.key));
        const bool fits = ((k & WRITTEN_TEXT) && v.is_string()) || ((k & WRITTEN_NUMBER) && v.is_number()) ||
                          ((k & WRITTEN_WHOLE) && whole(v)) || ((k & WRITTEN_BOOL) && v.is_boolean()) ||
                          ((k & WRITTEN_RECORD) && v.is_object()) || ((k & WRITTEN_LIST) && v.is_array());
        if (!fits) return bad(id, said("`{}` must be one of the kinds {}", d.key, kinds_text(k)));
        break;
    }
    }
    return std::nullopt;
}

}  // namespace

std::optional<EngineError> check_numbers(std::string_view id, const json::Value& params) {
    const auto first = std::ranges::lower_bound(NUMBER_RULES, id, {}, &NumberRule::command);
    for (auto rule = first; rule != std::end(NUMBER_RULES) && rule->command == id; ++rule) {
        const json::Value* v = dotted_member(params, rule->key);
        if (!v || v->is_null()) {
            if (rule->required) return bad(id, said("`{}` is required", rule->key));
            continue;
        }
        if (auto refused = check_rule(id, *rule, *v)) return refused;
    }
    return std::nullopt;
}

std::optional<EngineError> check_documented(std::string_view id, std::string_view doc, const json::Value& params) {
    if (!params.is_object()) return std::nullopt;
    const auto ruled = [&](std::string_view key) {
        const auto first = std::ranges::lower_bound(NUMBER_RULES, id, {}, &NumberRule::command);
        for (auto rule = first; rule != std::end(NUMBER_RULES) && rule->command == id; ++rule)
            if (rule->key == key) return true;
        return false;
    };
    const std::vector<Documented> all = documented(doc);
    for (const Documented& d : all) {
        const json::Value* v = member(params, d.key);
        if (!v || v->is_null() || ruled(d.key)) continue;
        if (auto refused = check_documented_value(id, d, *v)) return refused;
    }
    // Lengths are numbers, or records and lists of them; never a text or a yes or no (unless the
    // documentation names the texts they take).
    for (std::string_view key : length_params(id)) {
        if (key.find('.') != std::string_view::npos || std::ranges::find(all, key, &Documented::key) != all.end())
            continue;
        const json::Value* v = member(params, key);
        if (v && (v->is_string() || v->is_boolean())) return bad(id, said("`{}` must be a number", key));
    }
    return std::nullopt;
}

std::optional<EngineError> check_ids(std::string_view id, std::string_view doc, const json::Value& params) {
    const json::Value* v = member(params, "ids");
    if (!v || v->is_null() || !documents_ids(doc)) return std::nullopt;
    // The entries that are no identifiers are passed over, as every reader of the list does.
    if (!v->is_array()) return bad(id, said("`{}` must be a list of object ids", "ids"));
    return std::nullopt;
}

namespace {

// The keys a value takes, as the documentation spells them: a record whose members it names
// (`closed`), a list whose entries are such records, or neither, whose keys are its reader's.
struct KeyShape {
    // A named member; a struct of its own, since a pair may not hold the shape it is part of.
    struct Member;
    bool closed = false;
    std::vector<Member> members;
    std::vector<KeyShape> entries;  // one shape, for a list of records
    const KeyShape* member(std::string_view key) const;
};

struct KeyShape::Member {
    std::string first;
    KeyShape second;
};

const KeyShape* KeyShape::member(std::string_view key) const {
    for (const auto& [name, shape] : members)
        if (name == key) return &shape;
    return nullptr;
}

constexpr std::string_view ELLIPSIS = "\u2026";

// The documented form of a value that is a record, "{a, b?: …}": its inside parsed as keys.
KeyShape record_shape(std::string_view inside, int depth);

// What the hint after a key ("bool|{crop, bleed}", "[{name, level}]", "[x, y]") says of the keys
// its value takes: the union of the records it writes; a list of records; or nothing said.
KeyShape hint_shape(std::string_view hint, int depth) {
    KeyShape out;
    bool record = false, open = false;
    for (std::string_view alt : split_outside(trimmed(hint), "|")) {
        alt = trimmed(alt);
        if (alt.empty()) continue;
        const char open_at = alt.front();
        if (open_at != '{' && open_at != '[') continue;
        // The bracket's inside, up to its closing one.
        const char close_at = open_at == '{' ? '}' : ']';
        int level = 0;
        std::size_t end = std::string_view::npos;
        for (std::size_t i = 0; i < alt.size(); ++i) {
            if (opening(alt[i])) ++level;
            else if (closing(alt[i]) && --level == 0) {
                end = i;
                break;
            }
        }
        if (end == std::string_view::npos || alt[end] != close_at) {
            open = true;
            continue;
        }
        const std::string_view inside = trimmed(alt.substr(1, end - 1));
        if (open_at == '{') {
            record = true;
            KeyShape r = record_shape(inside, depth + 1);
            if (!r.closed) open = true;
            for (auto& m : r.members)
                if (!out.member(m.first)) out.members.push_back(std::move(m));
        } else if (inside.starts_with('{') && inside.ends_with('}') && out.entries.empty()) {
            // A list of records: "[{name, level}]".
            KeyShape r = hint_shape(inside, depth + 1);
            if (r.closed) out.entries.push_back(std::move(r));
        }
    }
    out.closed = record && !open;
    if (!out.closed) out.members.clear();
    return out;
}

// A word that stands for a value, not a key: an alternative "null", "true" or "false".
bool literal_word(std::string_view w) { return w == "null" || w == "true" || w == "false"; }

// The command another command's documentation takes its keys from: "…find.objects criteria",
// "…same as style.cell.create", "…find.changeFound's parameters".
const CommandSpec* referred_command(std::string_view entry) {
    for (std::size_t i = 0; i < entry.size();) {
        while (i < entry.size() && !name_char(entry[i])) ++i;
        std::size_t j = i;
        while (j < entry.size() && (name_char(entry[j]) || entry[j] == '.')) ++j;
        std::string_view word = entry.substr(i, j - i);
        while (word.ends_with('.')) word.remove_suffix(1);
        if (word.find('.') != std::string_view::npos)
            if (const CommandSpec* row = find_command(word)) return row;
        i = j;
    }
    return nullptr;
}

KeyShape record_shape(std::string_view inside, int depth) {
    KeyShape out;
    out.closed = true;
    // A documentation that refers to itself, or too deeply, is taken as saying nothing.
    if (depth > 8) return {};
    for (std::string_view entry : split_outside(inside, ",")) {
        // Whole alternatives ("path | base64") and keys given together ("name + base64").
        std::vector<std::string_view> alts;
        for (std::string_view alt : split_outside(entry, " | "))
            for (std::string_view part : split_outside(alt, " + ")) alts.push_back(part);
        for (std::string_view alt : alts) {
            alt = trimmed(alt);
            if (alt.empty()) continue;
            if (alt.starts_with(ELLIPSIS)) {
                // Another command's keys, or any key.
                const CommandSpec* row = referred_command(alt.substr(ELLIPSIS.size()));
                const KeyShape theirs = row ? record_shape(brace_group(row->params), depth + 1) : KeyShape{};
                if (!theirs.closed) return {};
                for (const auto& m : theirs.members)
                    if (!out.member(m.first)) out.members.push_back(m);
                continue;
            }
            if (!name_char(alt.front()) || (alt.front() >= '0' && alt.front() <= '9')) continue;  // a value
            std::size_t end = 0;
            while (end < alt.size() && name_char(alt[end])) ++end;
            const std::string_view key = alt.substr(0, end);
            std::string_view rest = alt.substr(end);
            while (rest.starts_with('?')) rest.remove_prefix(1);
            const std::string_view after = trimmed(rest);
            if (literal_word(key) && (after.empty() || after.starts_with('('))) continue;
            // Words, not a key: the record is described, its members are its reader's.
            if (!after.empty() && !after.starts_with(':') && !after.starts_with('(')) return {};
            KeyShape shape;
            if (after.starts_with(':')) {
                const std::string_view hint = trimmed(after.substr(1));
                // "{kind:…}": the key's value is left open, and so the record it stands in.
                if (hint == ELLIPSIS) return {};
                shape = hint_shape(hint, depth);
            }
            if (!out.member(key)) out.members.push_back({std::string(key), std::move(shape)});
        }
    }
    return out;
}

// The keys a reader that a family shares takes beside each row's own documentation, written once
// here: the cells a table command works on, which every command on a table's cells reads through
// the one target reader (`table.select` and `table.get` name them as their own).
constexpr std::string_view TABLE_TARGET_KEYS[] = {"story", "table", "rows", "cols", "row", "col"};
constexpr std::string_view TABLE_TARGET_COMMANDS[] = {
    "style.cell.apply",      "style.cell.create",      "style.cell.edit",       "style.table.apply",
    "table.convertToText",   "table.delete",           "table.deleteColumn",    "table.deleteRow",
    "table.distributeColumns", "table.get",            "table.insertColumn",    "table.insertColumnLeft",
    "table.insertColumnRight", "table.insertRow",      "table.insertRowAbove",  "table.insertRowBelow",
    "table.merge",           "table.moveColumn",       "table.moveRow",         "table.options",
    "table.placeGraphic",    "table.select",           "table.selectColumn",    "table.selectRow",
    "table.selectTable",     "table.setCell",          "table.setColumnWidth",  "table.setRowHeight",
    "table.sortRows",        "table.splitHorizontally", "table.splitVertically", "table.textCell",
    "table.unmerge",
};

// The commands whose readers name the keys they take and refuse the others by name themselves:
// `type.char` and `type.para`, whose parameters without `attrs` are the attributes, and
// `prefs.set`, `document.preferences` and `endnote.options`, which take every preference or option
// ("unknown preference x", "unknown option x").
constexpr std::string_view ATTRIBUTE_COMMANDS[] = {"document.preferences", "endnote.options", "prefs.set", "type.char",
                                                   "type.para"};

// Keys a row's handler reads that its documentation gives only in words, each with where.
struct WordedKey {
    std::string_view command, key, where;
};
constexpr WordedKey WORDED_KEYS[] = {
    {"math.insert", "id", "its second form, {id, latex}, typesets a maths item again"},
};

// The keys command `id`'s documentation names at its top level and below, with those its
// family's shared readers take: a row of no leading brace group says nothing checkable.
KeyShape documented_shape(std::string_view id, std::string_view doc) {
    if (!doc.starts_with('{') || std::ranges::find(ATTRIBUTE_COMMANDS, id) != std::end(ATTRIBUTE_COMMANDS)) return {};
    KeyShape shape = record_shape(brace_group(doc), 0);
    if (shape.closed && std::ranges::find(TABLE_TARGET_COMMANDS, id) != std::end(TABLE_TARGET_COMMANDS))
        for (std::string_view key : TABLE_TARGET_KEYS)
            if (!shape.member(key)) shape.members.push_back({std::string(key), KeyShape{}});
    // The objects a command works on, read by the one reader of them: `ids`, or one `id`.
    if (shape.closed && shape.member("ids") && !shape.member("id")) shape.members.push_back({"id", KeyShape{}});
    for (const WordedKey& w : WORDED_KEYS)
        if (shape.closed && w.command == id && !shape.member(w.key)) shape.members.push_back({std::string(w.key), KeyShape{}});
    return shape;
}

// How many edits (a letter added, dropped, changed, or two swapped) turn `a` into `b`, letter
// case aside.
std::size_t edits_between(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

std::optional<EngineError> keys_within(std::string_view id, const KeyShape& shape, const json::Value& value,
                                       const std::string& at) {
    if (!value.is_object()) return std::nullopt;
    for (const auto& [key, member] : value.items()) {
        const KeyShape* known = shape.member(key);
        if (!known) {
            std::vector<std::string_view> named;
            for (const auto& m : shape.members) named.push_back(m.first);
            return bad(id, not_a_parameter(at + key, id, named));
        }
        if (member.is_object() && known->closed) {
            if (auto refused = keys_within(id, *known, member, at + key + ".")) return refused;
        } else if (member.is_array() && !known->entries.empty()) {
            for (std::size_t i = 0; i < member.size(); ++i)
                if (auto refused = keys_within(id, known->entries.front(), member[i], fmt::format("{}{}[{}].", at, key, i)))
                    return refused;
        }
    }
    return std::nullopt;
}

}  // namespace

Said not_a_parameter(std::string_view key, std::string_view of, std::span<const std::string_view> named) {
    // The key as given, its last part (`margins.topp`: `topp`) set beside the names of its record.
    std::string_view last = key;
    if (const std::size_t dot = last.rfind('.'); dot != std::string_view::npos) last.remove_prefix(dot + 1);
    const std::string_view record = key.substr(0, key.size() - last.size());
    std::optional<std::string_view> nearest;
    std::size_t best = std::numeric_limits<std::size_t>::max();
    for (std::string_view name : named) {
        const std::size_t d = edits_between(last, name);
        if (d < best) {
            best = d;
            nearest = name;
        }
    }
    // Near enough to be the one meant: a letter or two off, not a different word.
    if (nearest && best <= std::max<std::size_t>(1, std::min(last.size(), nearest->size()) / 3))
        return said("`{}` is not a parameter of `{}` (did you mean `{}`?)", CodeText{std::string(key)},
                    CodeText{std::string(of)}, CodeText{fmt::format("{}{}", record, *nearest)});
    if (named.empty() && record.empty())
        return said("`{}` is not a parameter of `{}`, which takes none", CodeText{std::string(key)},
                    CodeText{std::string(of)});
    return said("`{}` is not a parameter of `{}`", CodeText{std::string(key)}, CodeText{std::string(of)});
}

std::vector<std::string> documented_keys(std::string_view id, std::string_view doc) {
    std::vector<std::string> out;
    const auto walk = [&](const auto& self, const KeyShape& shape, const std::string& at) -> void {
        if (!shape.closed) return;
        for (const auto& [name, member] : shape.members) {
            out.push_back(at + name);
            self(self, member, at + name + ".");
            if (!member.entries.empty()) self(self, member.entries.front(), at + name + "[].");
        }
    };
    walk(walk, documented_shape(id, doc), "");
    return out;
}

bool documents_every_key(std::string_view id, std::string_view doc) { return documented_shape(id, doc).closed; }

namespace {

// `documented_shape`, read once a command: every command run is checked (each typed letter, each
// step of a drag), and its documentation does not change while the program runs.
std::shared_ptr<const KeyShape> documented_shape_once(std::string_view id, std::string_view doc) {
    struct Read {
        std::string doc;
        std::shared_ptr<const KeyShape> shape;
    };
    static std::mutex lock;
    static std::map<std::string, Read, std::less<>> read;
    {
        const std::lock_guard held(lock);
        if (const auto it = read.find(id); it != read.end() && it->second.doc == doc) return it->second.shape;
    }
    auto shape = std::make_shared<const KeyShape>(documented_shape(id, doc));
    const std::lock_guard held(lock);
    read.insert_or_assign(std::string(id), Read{std::string(doc), shape});
    return shape;
}

}  // namespace

std::optional<EngineError> check_keys(std::string_view id, std::string_view doc, const json::Value& params) {
    if (!params.is_object() || params.empty()) return std::nullopt;
    const std::shared_ptr<const KeyShape> shape = documented_shape_once(id, doc);
    if (!shape->closed) return std::nullopt;
    return keys_within(id, *shape, params, "");
}

std::optional<EngineError> check_params(std::string_view id, std::string_view doc, const json::Value& params) {
    // A key the command does not take is never passed over: a typo in a script or a caller's
    // stray key never changes what is made without a word.
    if (auto refused = check_keys(id, doc, params)) return refused;
    // Coordinates and lengths past the one geometry bound never reach the handler.
    if (auto refused = check_lengths(id, params, length_params(id))) return refused;
    // And every other number a command takes has its type and its range.
    if (auto refused = check_numbers(id, params)) return refused;
    // And the objects it is told to work on are a list of them, never the selection instead.
    if (auto refused = check_ids(id, doc, params)) return refused;
    // And every other parameter its documentation types is of that type, within its range.
    return check_documented(id, doc, params);
}

namespace {

// An attribute key as the records match it: underscores dropped, ASCII letters lowered.
std::string attr_match(std::string_view key) {
    std::string out;
    for (char c : key)
        if (c != '_') out += c;
    return json::utf8::ascii_lower(out);
}

// Each attribute of a record by its matched key: its resolved default, which gives the kind its
// value takes (null for the three-state ones, whose reader says what they take).
using AttrDefaults = std::map<std::string, json::Value, std::less<>>;

AttrDefaults attr_defaults(const json::Value& all) {
    AttrDefaults out;
    for (const auto& [key, value] : all.items()) out.emplace(attr_match(key), value);
    return out;
}

const AttrDefaults& defaults_of(AttrRecord of) {
    static const AttrDefaults para = attr_defaults(doc::to_json(doc::ParaProps::defaults()));
    static const AttrDefaults chars = attr_defaults(doc::to_json(doc::CharProps::defaults()));
    return of == AttrRecord::Para ? para : chars;
}

// The paragraph attributes that are lengths, by matched key, with the least each takes: indents
// and spaces either way, the hyphenation zone and the borders' and shadings' sides from 0. None
// passes a page's longest side.
constexpr std::pair<std::string_view, double> PARA_LENGTHS[] = {
    {"leftindent", -PAGE_SIDE_LIMIT},      {"rightindent", -PAGE_SIDE_LIMIT}, {"firstlineindent", -PAGE_SIDE_LIMIT},
    {"lastlineindent", -PAGE_SIDE_LIMIT},  {"spacebefore", -PAGE_SIDE_LIMIT}, {"spaceafter", -PAGE_SIDE_LIMIT},
    {"hyphzone", 0},                       {"borderweights", 0},              {"borderoffsets", -PAGE_SIDE_LIMIT},
    {"shadingoffsets", -PAGE_SIDE_LIMIT},
};

}  // namespace

std::optional<EngineError> check_attr(std::string_view id, std::string_view record, AttrRecord of,
                                      std::string_view key, const json::Value& value) {
    if (value.is_null()) return std::nullopt;
    const std::string matched = attr_match(key);
    const AttrDefaults& defaults = defaults_of(of);
    const auto known = defaults.find(matched);
    if (known == defaults.end()) return std::nullopt;
    const std::string name = record.empty() ? std::string(key) : fmt::format("{}.{}", record, key);
    const json::Value& def = known->second;
    // The kind of value the attribute holds, in the words every parameter is refused in.
    if (def.is_number_float() && !value.is_number()) return bad(id, said("`{}` must be a number", name));
    if (def.is_number_integer() && !whole(value)) return bad(id, said("`{}` must be a whole number, 0 or more", name));
    if (def.is_boolean() && !value.is_boolean()) return bad(id, said("`{}` must be true or false", name));
    if (def.is_string() && (value.is_number() || value.is_boolean() || value.is_array()))
        return bad(id, said("`{}` must be a text", name));
    // A list or a record is its reader's to say, which may take other forms of it too.
    if (of != AttrRecord::Para) return std::nullopt;
    for (const auto& [length, lowest] : PARA_LENGTHS) {
        if (matched != length) continue;
        const double least = lowest;
        const auto within = [least](const json::Value& v) {
            return !v.is_number() || number_within(v, least, PAGE_SIDE_LIMIT);
        };
        if (!within(value) || (value.is_array() && !std::ranges::all_of(value, within)))
            return bad(id, value.is_array() ? said("every entry of `{}` must be between {} and {}", name,
                                                   bound_text(least), bound_text(PAGE_SIDE_LIMIT))
                                            : said("`{}` must be between {} and {}", name, bound_text(least),
                                                   bound_text(PAGE_SIDE_LIMIT)));
    }
    return std::nullopt;
}

std::optional<std::pair<double, double>> attr_range(AttrRecord of, std::string_view key) {
    const std::string matched = attr_match(key);
    if (of == AttrRecord::Para) {
        for (const auto& [length, lowest] : PARA_LENGTHS)
            if (matched == length) return std::pair(lowest, PAGE_SIDE_LIMIT);
        return std::nullopt;
    }
    // The character rules as `type.char` holds its record "attrs" ("attrs.leading.value": the
    // leading in points).
    constexpr std::string_view CHAR_COMMAND = "type.char", RECORD = "attrs.", VALUE = ".value";
    for (auto rule = std::ranges::lower_bound(NUMBER_RULES, CHAR_COMMAND, {}, &NumberRule::command);
         rule != std::end(NUMBER_RULES) && rule->command == CHAR_COMMAND; ++rule) {
        std::string_view member = rule->key.substr(RECORD.size());
        if (member.ends_with(VALUE)) member.remove_suffix(VALUE.size());
        if (attr_match(member) == matched) return std::pair(rule->low, rule->high);
    }
    for (std::string_view length : CHAR_LENGTHS)
        if (attr_match(length) == matched) return std::pair(-GEOMETRY_LIMIT, GEOMETRY_LIMIT);
    return std::nullopt;
}

bool documents_checked(std::string_view doc, std::string_view key) {
    const std::vector<Documented> all = documented(doc);
    return std::ranges::find(all, key, &Documented::key) != all.end();
}

std::optional<Said> clamp_warning(std::string_view key, const json::Value& params, double low, double high) {
    const json::Value* v = dotted_member(params, key);
    if (!v || !v->is_number() || number_within(*v, low, high)) return std::nullopt;
    const double taken = v->get<double>() < low ? low : high;
    if (std::isinf(high))
        return said("`{}` {} taken as {} (at least {})", key, json::to_compact(*v), bound_text(taken), bound_text(low));
    return said("`{}` {} taken as {} (from {} to {})", key, json::to_compact(*v), bound_text(taken), bound_text(low),
                bound_text(high));
}

std::optional<Said> side_left_no_room(const doc::Margins& m, double width, double height) {
    const std::optional<doc::NoRoom> why = doc::margins_leave_no_room(m, width, height);
    if (!why) return std::nullopt;
    return no_room(why->fault == doc::MarginsFault::Width ? "width" : "height", m, width, height);
}

std::optional<Said> no_room(std::string_view key, const doc::Margins& m, double width, double height) {
    const std::optional<doc::NoRoom> why = doc::margins_leave_no_room(m, width, height);
    if (!why) return std::nullopt;
    // Points to the hundredth, in their shortest form.
    const auto pt = [](double v) { return decimal(std::round(v * 100) / 100); };
    const std::string k(key);
    switch (why->fault) {
        case doc::MarginsFault::Negative: {
            const double v = why->side == "top"      ? m.top
                             : why->side == "bottom" ? m.bottom
                             : why->side == "inside" ? m.inside
                                                     : m.outside;
            const std::string named = key == "margins" ? fmt::format("{}.{}", key, why->side) : k;
            if (!std::isfinite(v)) return said("`{}` is not a number: a margin is a length of 0 or more", named);
            return said("`{}` is {} pt: a margin is never negative", named, pt(v));
        }
        case doc::MarginsFault::Height:
            return said("`{}`: top and bottom together ({} pt) leave no room on a page {} pt high", k, pt(m.top + m.bottom),
                        pt(height));
        case doc::MarginsFault::Width:
            return said("`{}`: inside and outside together ({} pt) leave no room on a page {} pt wide", k,
                        pt(m.inside + m.outside), pt(width));
    }
    return std::nullopt;
}

void put_warning(json::Value& out, std::optional<std::string> warning) {
    if (!warning) return;
    if (out.is_null()) out = json::Value::object();
    if (!out.is_object()) return;
    json::Value& list = out["warnings"];
    if (!list.is_array()) list = json::Value::array();
    list.push_back(std::move(*warning));
}

void put_warning(json::Value& out, const std::optional<Said>& warning) {
    if (!warning) return;
    put_warning(out, std::optional<std::string>(warning->text()));
    if (!out.is_object()) return;
    json::Value& reasons = out["warningReasons"];
    if (!reasons.is_array()) reasons = json::Value::array();
    reasons.push_back(said_value(*warning));
}

}  // namespace brivane::engine::cmd
