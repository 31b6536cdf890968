// The interface fonts: the families install_fonts builds, with and without script fonts.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "ui/kit/text.h"
#include "ui/theme_fonts.h"

namespace theme_fonts_test {

namespace kit = brivane::ui::kit;
namespace theme = brivane::ui::theme;
using brivane::fonts::BrivaneFont;
using Names = std::vector<std::string>;

// Returns a reference into the given definitions, so they must outlive it. A name that is not
// there gives one shared empty list, which makes an expectation on a missing family fail as a
// plain mismatch instead of throwing.
const Names& family(const kit::FontDefinitions& defs, std::string_view name) {
    static const Names none;
    auto it = defs.families.find(name);
    return it == defs.families.end() ? none : it->second;
}

TEST(InterfaceFonts, FamiliesWithoutScriptFonts) {
    const kit::FontDefinitions defs = theme::font_definitions("fr");
    for (const char* name : {"ui", "ui-semibold", "mono", "dejavu-sans"}) {
        // Stops the test here when a font is missing, because at() on the next line would throw.
        ASSERT_TRUE(defs.font_data.contains(name)) << name;
        EXPECT_GT(defs.font_data.at(name).size(), 100000u) << name;
    }
    // Exact byte counts pin the two interface fonts, so swapping either font file means updating
    // these numbers.
    EXPECT_EQ(defs.font_data.at("ui").size(), 431196u);
    EXPECT_EQ(defs.font_data.at("ui-semibold").size(), 425904u);
    // Each family as the table says, ending with the toolkit's DejaVu Sans.
    EXPECT_EQ(family(defs, "proportional"), (Names{"ui", "dejavu-sans"}));
    // Lists compare in order as well as content: the monospaced DejaVu has to come before the
    // proportional one.
    EXPECT_EQ(family(defs, "monospace"), (Names{"mono", "dejavu-sans-mono", "dejavu-sans"}));
    EXPECT_EQ(family(defs, "semibold"), (Names{"ui-semibold", "ui", "dejavu-sans"}));
    EXPECT_EQ(family(defs, "arabic"), (Names{"ui", "dejavu-sans"}));
    EXPECT_EQ(family(defs, "arabic-semibold"), (Names{"ui-semibold", "ui", "dejavu-sans"}));
    // The five families checked above are the whole set; one more, even a correct one, fails here.
    EXPECT_EQ(defs.families.size(), 5u);
    // Building twice gives the same definitions: no family grows.
    EXPECT_TRUE(theme::font_definitions("fr") == defs);
    // With no script fonts given, the language makes no difference to the result.
    EXPECT_TRUE(theme::font_definitions("") == defs);
    EXPECT_EQ(theme::semibold(15.0f), (kit::FontSelection{"semibold", 15.0f}));
}

TEST(InterfaceFonts, ScriptFontsTakeTheirPlaces) {
    // Four bytes are enough because this test looks only at names and lists and never lays out
    // text with these fonts.
    static const std::uint8_t bytes[4] = {0, 1, 0, 0};
    static const std::string_view jpan[] = {"Jpan"};
    static const std::string_view hans[] = {"Hans"};
    static const std::string_view arab[] = {"Arab"};
    static const std::string_view both[] = {"Jpan", "Hans"};
    // The order is mixed on purpose: Noto Sans JP stands before BIZ UDPGothic, and Bold before
    // Regular. The lists expected below reverse both, so copying the table's order cannot pass.
    const BrivaneFont table[] = {
        {"Noto Sans JP", "Regular", jpan, bytes},   {"BIZ UDPGothic", "Bold", jpan, bytes},
        {"BIZ UDPGothic", "Regular", jpan, bytes},  {"Noto Sans SC", "Regular", hans, bytes},
        {"Noto Naskh", "Regular", arab, bytes},     {"Sarasa", "Regular", both, bytes},
    };
    // A script font is registered as "brivane-", its family, a dash and its style. Sarasa covers
    // both scripts, so it ends this list and the Chinese one.
    const Names jp = {"brivane-BIZ UDPGothic-Regular", "brivane-BIZ UDPGothic-Bold", "brivane-Noto Sans JP-Regular",
                      "brivane-Sarasa-Regular"};
    // Differs from the regular list only in putting BIZ UDPGothic's Bold before its Regular.
    const Names jp_bold = {"brivane-BIZ UDPGothic-Bold", "brivane-BIZ UDPGothic-Regular",
                           "brivane-Noto Sans JP-Regular", "brivane-Sarasa-Regular"};
    const Names sc = {"brivane-Noto Sans SC-Regular", "brivane-Sarasa-Regular"};
    const std::string ar = "brivane-Noto Naskh-Regular";
    // Chains lists and keeps only the first occurrence of a name. For "fr" Sarasa arrives with the
    // Japanese fonts and is dropped from the Chinese ones; for "zh-Hans" it is the other way
    // round.
    auto join = [](std::initializer_list<Names> parts) {
        Names out;
        for (const Names& p : parts)
            for (const std::string& n : p)
                if (std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
        return out;
    };
    struct Case {
        std::string_view language;
        Names proportional, semibold, arabic, arabic_semibold;
    };
    // DejaVu Sans comes before the script fonts in the proportional family but last in the other
    // three. The Arabic semibold family takes the regular Japanese order, not the bold one.
    const Case cases[] = {
        {"fr", join({{"ui", "dejavu-sans"}, jp, sc, {ar}}), join({{"ui-semibold", "ui"}, jp_bold, sc, {ar}, {"dejavu-sans"}}),
         join({{ar, "ui"}, jp, sc, {"dejavu-sans"}}), join({{ar, "ui-semibold", "ui"}, jp, sc, {"dejavu-sans"}})},
        {"zh-Hans", join({{"ui", "dejavu-sans"}, sc, jp, {ar}}),
         join({{"ui-semibold", "ui"}, sc, jp_bold, {ar}, {"dejavu-sans"}}), join({{ar, "ui"}, sc, jp, {"dejavu-sans"}}),
         join({{ar, "ui-semibold", "ui"}, sc, jp, {"dejavu-sans"}})},
        // One byte is no Chinese code.
        {"z", join({{"ui", "dejavu-sans"}, jp, sc, {ar}}), {}, {}, {}},
    };
    for (const Case& c : cases) {
        const kit::FontDefinitions defs = theme::font_definitions(c.language, table);
        EXPECT_EQ(family(defs, "proportional"), c.proportional) << c.language;
        // An empty semibold list marks a row that checks the proportional family alone; its empty
        // lists are not expectations.
        if (!c.semibold.empty()) {
            EXPECT_EQ(family(defs, "semibold"), c.semibold) << c.language;
            EXPECT_EQ(family(defs, "arabic"), c.arabic) << c.language;
            EXPECT_EQ(family(defs, "arabic-semibold"), c.arabic_semibold) << c.language;
        }
        EXPECT_TRUE(defs.font_data.contains("brivane-BIZ UDPGothic-Bold"));
        EXPECT_TRUE(defs.font_data.contains(ar));
    }
}

TEST(InterfaceFonts, InstallTakesEffectAtTheNextFrame) {
    kit::TextContext ctx;
    ctx.begin_frame(1);
    const std::uint64_t before = ctx.generation();
    theme::install_fonts(ctx, "fr");
    // Installing leaves the current frame's fonts alone: neither the generation nor the
    // definitions change until the next begin_frame.
    EXPECT_EQ(ctx.generation(), before);
    EXPECT_FALSE(ctx.definitions().families.contains("semibold"));
    ctx.begin_frame(1);
    EXPECT_GT(ctx.generation(), before);
    // The first font of a family leads it, so this shows the new definitions are in use and not
    // merely stored.
    EXPECT_EQ(ctx.font_name(ctx.family_fonts("semibold").front()), "ui-semibold");
    // Every size from 6 to 40 points lays out.
    for (int size = 6; size <= 40; ++size) {
        kit::TextFormat f;
        f.font = theme::semibold(static_cast<float>(size));
        const kit::GalleyRef g = ctx.layout(kit::TextJob::single("Aperçu", f));
        EXPECT_GT(g->rect.width(), 0.0f) << size;
        // One line of text should be as tall as one row of its font, give or take a point.
        EXPECT_NEAR(g->rect.height(), ctx.row_height(f.font), 1.0f) << size;
    }
}

}  // namespace theme_fonts_test
