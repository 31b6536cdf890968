/*
 * Builds the font families that the interface's text is drawn with. Each family is an ordered list
 * of font names, and a character missing from one font is looked for in the next.
 * `font_definitions` starts from the toolkit's defaults, puts the interface fonts in front, adds
 * the script fonts in an order that depends on the language, and ends every list with the
 * toolkit's own fonts. `install_fonts` hands the result to the text context.
 */
#include "ui/theme_fonts.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

namespace brivane::ui::theme {

namespace {

// Matches the exact file name and returns an empty span when no compiled-in font has it;
// `font_definitions` registers that span unchecked, so these names must match the compiled-in
// table.
std::span<const std::uint8_t> compiled(std::string_view file) {
    for (const fonts::CompiledFont& f : fonts::compiled_in_fonts())
        if (f.file == file) return f.bytes;
    return {};
}

// Used both to register a font and to list it in a family, so the two cannot drift apart.
std::string script_name(const fonts::BrivaneFont& f) { return fmt::format("brivane-{}-{}", f.family, f.style); }

// Returns pointers into `table`, which must outlive them, in table order. A font that covers two
// scripts appears in both lists; `extend` later drops the repeated name.
std::vector<const fonts::BrivaneFont*> covering(std::span<const fonts::BrivaneFont> table, std::string_view script) {
    std::vector<const fonts::BrivaneFont*> out;
    for (const fonts::BrivaneFont& f : table)
        if (std::find(f.scripts.begin(), f.scripts.end(), script) != f.scripts.end()) out.push_back(&f);
    return out;
}

// "BIZ UDPGothic" first and, among equals, the given style first; otherwise as they were.
void prefer(std::vector<const fonts::BrivaneFont*>& list, std::string_view style) {
    // For "Bold", a list of X Regular, BIZ UDPGothic Regular, BIZ UDPGothic Bold becomes BIZ
    // UDPGothic Bold, BIZ UDPGothic Regular, X Regular. The stable sort keeps the table's order
    // among equals.
    std::stable_sort(list.begin(), list.end(), [&](const fonts::BrivaneFont* a, const fonts::BrivaneFont* b) {
        const bool ga = a->family == "BIZ UDPGothic", gb = b->family == "BIZ UDPGothic";
        if (ga != gb) return ga;
        return (a->style == style) > (b->style == style);
    });
}

// Appends the names, each only where it is not already.
void extend(std::vector<std::string>& family, const std::vector<std::string>& names) {
    for (const std::string& n : names)
        if (std::find(family.begin(), family.end(), n) == family.end()) family.push_back(n);
}

std::vector<std::string> names(const std::vector<const fonts::BrivaneFont*>& list) {
    std::vector<std::string> out;
    for (const fonts::BrivaneFont* f : list) out.push_back(script_name(*f));
    return out;
}

}  // namespace

// A name that is already registered gets the new bytes, so registering a font twice is harmless.
void register_font(kit::FontDefinitions& defs, const std::string& name, std::span<const std::uint8_t> bytes) {
    defs.font_data.insert_or_assign(name, bytes);
}

kit::FontDefinitions font_definitions(std::string_view language, std::span<const fonts::BrivaneFont> script_fonts) {
    // 1. The toolkit's own fonts and families.
    kit::FontDefinitions defs = kit::FontDefinitions::defaults();
    // Copied before our fonts are inserted, so it holds only the toolkit's names for the last
    // step.
    const std::vector<std::string> toolkit_fallback = defs.families[std::string(kit::PROPORTIONAL)];

    // 2. Our three fonts at the front.
    register_font(defs, "ui", compiled("SourceSans3-Regular.ttf"));
    register_font(defs, "ui-semibold", compiled("SourceSans3-Semibold.ttf"));
    register_font(defs, "mono", compiled("JetBrainsMono-Regular.ttf"));
    auto& proportional = defs.families[std::string(kit::PROPORTIONAL)];
    proportional.insert(proportional.begin(), "ui");
    auto& monospace = defs.families[std::string(kit::MONOSPACE)];
    monospace.insert(monospace.begin(), "mono");
    defs.families["semibold"] = {"ui-semibold", "ui"};

    // 3. Script fonts.
    std::vector<const fonts::BrivaneFont*> japanese = covering(script_fonts, "Jpan");
    const std::vector<const fonts::BrivaneFont*> chinese = covering(script_fonts, "Hans");
    const std::vector<const fonts::BrivaneFont*> arabic = covering(script_fonts, "Arab");
    for (const auto& list : {japanese, chinese, arabic})
        for (const fonts::BrivaneFont* f : list) register_font(defs, script_name(*f), f->data);
    // Copied so that each weight can have its own order; the sort changes the list in place.
    std::vector<const fonts::BrivaneFont*> japanese_bold = japanese;
    prefer(japanese, "Regular");
    prefer(japanese_bold, "Bold");

    // 4. Appended to every family defined so far.
    const bool chinese_first = language.size() >= 2 && language.starts_with("zh");
    // Chinese and Japanese share many code points drawn differently, and the first font that has
    // one wins. A language such as "zh-TW" therefore puts the Chinese fonts first, and any other
    // the Japanese.
    auto cjk = [&](const std::vector<const fonts::BrivaneFont*>& jp) {
        std::vector<std::string> out = names(chinese_first ? chinese : jp);
        extend(out, names(chinese_first ? jp : chinese));
        return out;
    };
    // Runs before the Arabic families exist, because those need their script fonts ahead of "ui"
    // and not after it.
    for (auto& [family, list] : defs.families) {
        extend(list, cjk(family == "semibold" ? japanese_bold : japanese));
        extend(list, names(arabic));
    }

    // 5. The right-to-left families.
    std::vector<std::string> arabic_family = names(arabic);
    extend(arabic_family, {"ui"});
    extend(arabic_family, cjk(japanese));
    std::vector<std::string> arabic_semibold = names(arabic);
    extend(arabic_semibold, {"ui-semibold", "ui"});
    extend(arabic_semibold, cjk(japanese));
    defs.families["arabic"] = std::move(arabic_family);
    defs.families["arabic-semibold"] = std::move(arabic_semibold);

    // Every family ends with the toolkit's fonts: symbols, Arabic and Hebrew that the
    // interface fonts lack come from DejaVu Sans, never as "?".
    for (auto& [family, list] : defs.families) extend(list, toolkit_fallback);
    return defs;
}

// Rebuilds the complete set, so a change of language replaces the earlier order instead of adding
// to it.
void install_fonts(kit::TextContext& ctx, std::string_view language) { ctx.set_definitions(font_definitions(language)); }

// The name must match the family defined in `font_definitions`.
kit::FontSelection semibold(float size) { return {"semibold", size}; }

}  // namespace brivane::ui::theme
