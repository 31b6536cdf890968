/*
 * Checks the element tree an export builds for its fonts, through lint and against exact written
 * text. Each test fills the export's map from family to style names, calls fonts_part once and
 * reads the returned tree. Family identifiers come from the export's running counter, so the
 * expected ones depend on its value before the call.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc/cjk.h"
#include "doc/document.h"
#include "doc/styles/styles.h"
#include "export_helpers.h"
#include "idml/export.h"

namespace export_fonts_test {

using namespace brivane;
using namespace brivane::idml::export_;
using export_helpers::lint;
using export_helpers::written;

// Gives "(absent)" for a missing attribute, so a comparison can tell it from one written with an
// empty value.
std::string attr(const El& e, std::string_view key) { return std::string(e.get(key).value_or("(absent)")); }

TEST(ExportFonts, OneFace) {
    auto d = std::make_shared<doc::Document>();
    // The export counts from 256 above this, at 0x200. The next_id call below takes 0x201, which
    // leaves 0x202 for the family, hence di202.
    d->nextId = 0x100;
    Ex ex(d, false);
    ex.next_id();  // what the parts before took
    ex.fonts["Source Serif"].insert("Semi Bold");
    const El root = ex.fonts_part();
    EXPECT_EQ(lint(part_text(root)), "");
    ASSERT_EQ(root.children.size(), 1u);
    EXPECT_EQ(
        written(std::get<El>(root.children[0].value)),
        "<FontFamily Self=\"di202\" Name=\"Source Serif\">\n"
        "\t<Font Self=\"di202FontnSource Serif Semi Bold\" FontFamily=\"Source Serif\" Name=\"Source Serif Semi Bold\" "
        "PostScriptName=\"$ID/SourceSerif-SemiBold\" Status=\"NotAvailable\" FontStyleName=\"Semi Bold\" "
        "FontType=\"OpenTypeTT\" WritingScript=\"0\" FullName=\"Source Serif Semi Bold\" "
        "FullNameNative=\"Source Serif Semi Bold\" FontStyleNameNative=\"Semi Bold\" PlatformName=\"$ID/\" "
        "Version=\"$ID/\" TypekitID=\"$ID/\"/>\n"
        "</FontFamily>\n");
    // Still the family's own number, so the face inside it took none from the counter.
    EXPECT_EQ(ex.counter, 0x202u);
}

TEST(ExportFonts, OrderAndCompositeFonts) {
    auto d = std::make_shared<doc::Document>();
    auto styles = std::make_shared<doc::Styles>();
    doc::CompositeFont composite;
    composite.name = "CJK:Main";
    doc::CompositeFontEntry base;
    base.name = "Kanji";
    base.family = "Noto Sans CJK";
    base.style = "Medium";
    // Fractions come out as percentages: 1.5 is written as 150 and the shift of -0.1 as -10.
    base.relativeSize = 1.5;
    base.baselineShift = -0.1;
    base.scaleOption = false;
    doc::CompositeFontEntry latin;
    latin.name = "Latin";
    latin.characters = "ab<";
    latin.family = "Arial";
    composite.entries = {base, latin};
    styles->compositeFonts = {composite};
    d->styles = styles;
    Ex ex(d, false);
    ex.fonts["Arial"] = {"Regular", "Italic", "Bold"};
    ex.fonts["Zapf"] = {"Regular"};
    // Must be read before fonts_part, which moves the counter on.
    const std::uint64_t before = ex.counter;
    const El root = ex.fonts_part();
    EXPECT_EQ(lint(part_text(root)), "");
    const auto els = root.elements();
    ASSERT_EQ(els.size(), 4u);
    ASSERT_EQ(els[0]->elements().size(), 2u);
    EXPECT_EQ(written(*els[0]->elements()[0]),
              "<CompositeFontEntry Self=\"bvCompositeCJK%3aMain_0\" Name=\"Kanji\" CustomCharacters=\"\" "
              "FontStyle=\"Medium\" "
              "RelativeSize=\"150\" HorizontalScale=\"100\" VerticalScale=\"100\" BaselineShift=\"-10\" "
              "ScaleOption=\"false\">\n"
              "\t<Properties>\n"
              "\t\t<AppliedFont type=\"string\">Noto Sans CJK</AppliedFont>\n"
              "\t</Properties>\n"
              "</CompositeFontEntry>\n");
    EXPECT_EQ(attr(*els[0], "Self"), "CompositeFont/CJK%3aMain");
    EXPECT_EQ(attr(*els[0]->elements()[1], "Self"), "bvCompositeCJK%3aMain_1");
    // families in byte order, the one only a composite entry uses among them; styles in byte order
    std::vector<std::string> families, arial;
    // Element 0 is the composite font, so the families start at 1.
    for (std::size_t i = 1; i < els.size(); ++i)
        families.push_back(attr(*els[i], "Name") + " " + attr(*els[i], "Self"));
    for (const El* f : els[1]->elements()) arial.push_back(attr(*f, "FontStyleName"));
    // substr(1) drops the leading u of uid so that di can replace it. The first family gets before
    // + 1, so the composite font ahead of it used no number.
    EXPECT_EQ(families, (std::vector<std::string>{"Arial di" + uid(before + 1).substr(1),
                                                  "Noto Sans CJK di" + uid(before + 2).substr(1),
                                                  "Zapf di" + uid(before + 3).substr(1)}));
    EXPECT_EQ(arial, (std::vector<std::string>{"Bold", "Italic", "Regular"}));
    // The test set only Arial and Zapf; fonts_part itself added this family from the composite
    // entry.
    EXPECT_EQ(ex.fonts.at("Noto Sans CJK"), std::set<std::string>{"Medium"});
}

}  // namespace export_fonts_test
