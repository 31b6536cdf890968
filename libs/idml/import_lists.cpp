// Readers of IDML properties that hold lists: nested, line and GREP styles, mojikumi spacing
// rules, composite font entries, four sides, and numbers or identifiers one after another.

#include <array>
#include <cmath>

#include "idml/import.h"
#include "idml/import_values.h"
#include "idml/names.h"

namespace brivane::idml::import_ {

namespace {

using values::child_trimmed;
using values::first_child;

// A count: the unsigned decimal text, else 1.
std::uint32_t count_of(std::string_view text) { return values::u32_in(text).value_or(1); }

// An optional number divided by 100, `fallback` when absent or not finite.
double percent_or(const El& el, std::string_view key, double fallback) {
    // The fallback is already a ratio, not a percentage: a stated 120 gives 1.2, while a missing
    // or non-finite number gives the fallback as it stands.
    const auto v = values::finite_num(el, key);
    if (!v) return fallback;
    const double r = *v / 100;
    return std::isfinite(r) ? r : fallback;
}

}  // namespace

std::vector<doc::NestedStyle> nested_styles_in(const El& property, const Importer& importer) {
    std::vector<doc::NestedStyle> out;
    for (const El* item : property.find_all("ListItem")) {
        doc::NestedStyle n;
        n.style = importer.char_style_ref(child_trimmed(*item, "AppliedCharacterStyle"));
        // Anything but the exact text "false" counts as inclusive, so an item without this child
        // runs through its delimiter.
        n.through = child_trimmed(*item, "Inclusive") != "false";
        n.count = count_of(child_trimmed(*item, "Repetition"));
        const El* delimiter = first_child(*item, "Delimiter");
        // A missing delimiter and one without a type attribute are both read as an enumeration,
        // the former with empty text.
        const std::string_view type = delimiter ? delimiter->get("type").value_or("enumeration") : "enumeration";
        // The text goes in untrimmed, unlike the other children, because a delimiter can itself be
        // a space or a tab.
        n.until = names::nested_until_in(type, delimiter ? delimiter->text_content() : std::string());
        out.push_back(std::move(n));
    }
    return out;
}

std::vector<doc::NestedLineStyle> nested_line_styles_in(const El& property, const Importer& importer) {
    std::vector<doc::NestedLineStyle> out;
    for (const El* item : property.find_all("ListItem"))
        out.push_back({importer.char_style_ref(child_trimmed(*item, "AppliedCharacterStyle")),
                       count_of(child_trimmed(*item, "LineCount"))});
    return out;
}

std::vector<doc::GrepStyle> grep_styles_in(const El& property, const Importer& importer) {
    std::vector<doc::GrepStyle> out;
    for (const El* item : property.find_all("ListItem")) {
        const El* expression = first_child(*item, "GrepExpression");
        // The pattern is kept untrimmed, since blanks count in an expression. An item without one
        // still gives an entry, with an empty pattern, so the result has one entry per ListItem.
        out.push_back({importer.char_style_ref(child_trimmed(*item, "AppliedCharacterStyle")),
                       expression ? expression->text_content() : std::string()});
    }
    return out;
}

std::vector<doc::MojikumiAki> mojikumi_overrides_in(const El& property) {
    // Turns the number of an attribute into the document's own 16-bit number, with 0 for an absent
    // one. The compression priority goes through it as well as the two classes.
    const auto cls = [](const El& el, std::string_view key) {
        const auto v = el.num(key);
        return v ? cjk::mojikumi_number_from_idml(*v) : std::int16_t{0};
    };
    std::vector<doc::MojikumiAki> out;
    for (const El* rule : property.find_all("OverrideMojikumiAkiType")) {
        doc::MojikumiAki a;
        a.targetClass = cls(*rule, "TargetMojikumiClass");
        a.sideClass = cls(*rule, "SideMojikumiClass");
        a.after = rule->boolean("SideIsAfterTarget").value_or(false);
        // These three are stored as given, without the division by 100 that composite fonts get;
        // an absent or non-finite one becomes 0.
        a.minimum = values::finite_num(*rule, "Minimum").value_or(0.0);
        a.desired = values::finite_num(*rule, "Desired").value_or(0.0);
        a.maximum = values::finite_num(*rule, "Maximum").value_or(0.0);
        a.priority = cls(*rule, "CompressionPriority");
        a.doesNotFloat = rule->boolean("AkiDoesNotFloat").value_or(false);
        out.push_back(a);
    }
    return out;
}

std::vector<doc::CompositeFontEntry> composite_font_entries_in(const El& font) {
    std::vector<doc::CompositeFontEntry> out;
    for (const El* e : font.find_all("CompositeFontEntry")) {
        doc::CompositeFontEntry entry;
        entry.name = std::string(e->get("Name").value_or(""));
        entry.characters = std::string(e->get("CustomCharacters").value_or(""));
        entry.family = e->prop("AppliedFont").value_or("");
        if (const auto style = e->get("FontStyle")) entry.style = cjk::composite_font_style_from_idml(*style);
        entry.relativeSize = percent_or(*e, "RelativeSize", 1.0);
        entry.horizontalScale = percent_or(*e, "HorizontalScale", 1.0);
        entry.verticalScale = percent_or(*e, "VerticalScale", 1.0);
        entry.baselineShift = percent_or(*e, "BaselineShift", 0.0);
        entry.scaleOption = e->boolean("ScaleOption").value_or(true);
        // One size or scale at or below zero drops the whole entry: a RelativeSize of 0 gives 0.0
        // and is skipped, while an absent one has become 1.0 and passes. The baseline shift is not
        // tested, as zero and negative shifts are valid.
        if (entry.relativeSize <= 0 || entry.horizontalScale <= 0 || entry.verticalScale <= 0) continue;
        out.push_back(std::move(entry));
    }
    return out;
}

SideNumbers side_numbers_in(const El& element, std::string_view key_template) {
    static constexpr std::array<std::string_view, 4> SIDES{"Top", "Left", "Bottom", "Right"};
    SideNumbers out;
    // The "{}" in the template marks where the side's name goes: "ParagraphShading{}Offset"
    // becomes "ParagraphShadingTopOffset", then Left, Bottom and Right. A template without it
    // reads the same key four times.
    const std::size_t hole = key_template.find("{}");
    for (std::size_t i = 0; i < SIDES.size(); ++i) {
        std::string key(key_template);
        if (hole != std::string_view::npos) key.replace(hole, 2, SIDES[i]);
        // An absent side stays empty rather than 0, so a caller can tell "not stated" from "stated
        // as zero". The index order is top, left, bottom, right, and callers rely on it.
        out[i] = values::finite_num(element, key);
    }
    return out;
}

SideNumbers cell_insets_in(const El& element) { return side_numbers_in(element, "{}Inset"); }

std::vector<double> numbers_in(std::string_view text) {
    std::vector<double> out;
    values::each_word(text, [&](std::string_view w) {
        // Words that are not finite numbers are left out, not read as 0, so "12 x 30" gives two
        // values. A caller that needs a fixed number of values has to check the size.
        if (const auto v = pkg::parse_number(w); v && std::isfinite(*v)) out.push_back(*v);
    });
    return out;
}

std::vector<std::uint8_t> bytes_in(std::string_view text) {
    std::vector<std::uint8_t> out;
    values::each_word(text, [&](std::string_view w) {
        const auto v = pkg::parse_number(w);
        if (!v) return;
        // NaN is handled apart because clamp would let it through and converting it to an integer
        // is undefined. Other values are clamped, then truncated: 300 gives 255, -4 gives 0 and
        // 12.9 gives 12.
        out.push_back(std::isnan(*v) ? 0 : static_cast<std::uint8_t>(std::clamp(*v, 0.0, 255.0)));
    });
    return out;
}

std::vector<double> list_numbers_in(const El& property) {
    std::vector<double> out;
    // One number is taken per item, and an item that holds none is skipped, which shortens the
    // result instead of leaving a gap.
    for (const El* item : property.find_all("ListItem"))
        if (const auto v = pkg::parse_number(json::utf8::trim(item->text_content())); v && std::isfinite(*v))
            out.push_back(*v);
    return out;
}

std::vector<std::string> names_in(std::string_view text, const std::unordered_map<std::string, std::string>& names) {
    std::vector<std::string> out;
    values::each_word(text, [&](std::string_view w) {
        // Words without an entry in the map are dropped; the order and any repeats of the others
        // are kept.
        if (const auto it = names.find(std::string(w)); it != names.end()) out.push_back(it->second);
    });
    return out;
}

}  // namespace brivane::idml::import_
