/*
 * Builds the fonts part: one element for each composite font of the document's styles, then one
 * for each family in the member map `fonts`, with a child for each of its styles. The first loop
 * adds the families and styles used by composite fonts to that map, so it has to run before the
 * second, which lists them. Families used elsewhere must be in the map before fonts_part() is
 * called, or they do not appear.
 */
#include <string>

#include "doc/cjk.h"
#include "doc/document.h"
#include "doc/styles/styles.h"
#include "idml/export.h"
#include "idml/names.h"

namespace brivane::idml::export_ {

namespace {

std::string without_spaces(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != ' ') out += c;
    return out;
}

}  // namespace

El Ex::fonts_part() {
    El root = pkg_root("Fonts");
    if (doc->styles) {
        for (const doc::CompositeFont& font : doc->styles->compositeFonts) {
            const std::string name = esc_id(font.name);
            El e("CompositeFont");
            e.set("Self", "CompositeFont/" + name);
            e.set("Name", font.name);
            for (std::size_t j = 0; j < font.entries.size(); ++j) {
                const doc::CompositeFontEntry& entry = font.entries[j];
                fonts[entry.family].insert(entry.style);
                El child("CompositeFontEntry");
                // The index keeps the identifiers apart even if two entries of a font share a
                // name.
                child.set("Self", "bvComposite" + name + "_" + std::to_string(j));
                child.set("Name", entry.name);
                child.set("CustomCharacters", entry.characters);
                child.set("FontStyle", entry.style);
                // Sizes, scales and the shift are held as fractions and written as percentages, so
                // 0.5 becomes 50.
                child.set("RelativeSize", names::num(entry.relativeSize * 100));
                child.set("HorizontalScale", names::num(entry.horizontalScale * 100));
                child.set("VerticalScale", names::num(entry.verticalScale * 100));
                child.set("BaselineShift", names::num(entry.baselineShift * 100));
                child.set("ScaleOption", entry.scaleOption ? "true" : "false");
                e.children.emplace_back(
                    with_props(std::move(child), {Node(prop_el("AppliedFont", "string", entry.family))}));
            }
            root.children.emplace_back(std::move(e));
        }
    }
    // No font file is read: each face is described from its names alone.
    for (const auto& [family, styles] : fonts) {
        El e("FontFamily");
        // The faces below start their own Self with this one, so the id is taken once per family.
        const std::string self = "di" + uid(next_id()).substr(1);
        e.set("Self", self);
        e.set("Name", family);
        for (const std::string& style : styles) {
            const std::string full = family + " " + style;
            El f("Font");
            f.set("Self", self + "Fontn" + full);
            f.set("FontFamily", family);
            f.set("Name", full);
            // Spaces are removed from both halves: family "My Font" with style "Semi Bold" gives
            // "$ID/MyFont-SemiBold".
            f.set("PostScriptName", "$ID/" + without_spaces(family) + "-" + without_spaces(style));
            f.set("Status", "NotAvailable");
            f.set("FontStyleName", style);
            f.set("FontType", "OpenTypeTT");
            f.set("WritingScript", "0");
            f.set("FullName", full);
            f.set("FullNameNative", full);
            f.set("FontStyleNameNative", style);
            f.set("PlatformName", "$ID/");
            f.set("Version", "$ID/");
            f.set("TypekitID", "$ID/");
            e.children.emplace_back(std::move(f));
        }
        root.children.emplace_back(std::move(e));
    }
    return root;
}

}  // namespace brivane::idml::export_
