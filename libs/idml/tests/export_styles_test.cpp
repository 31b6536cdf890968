/*
 * Exports a document's styles part, parses the text back and checks the resulting tree. Most tests
 * fill a doc::Styles value and hand it to styles_of, which lints the text before parsing it; tests
 * that also need swatches, lists or the id counter build the document themselves with with_styles.
 * The parsed tree is stripped of white space, then searched by element name and compared as
 * written XML or by single attributes. The search helpers return pointers into that tree, so it
 * must stay alive while they are used.
 */
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc/document.h"
#include "doc/styles/styles.h"
#include "export_helpers.h"
#include "idml/export.h"

namespace export_styles_test {

using namespace brivane;
using namespace brivane::idml::export_;
using brivane::idml::xml::parse;
using export_helpers::lint;
using export_helpers::written;

// The fixed next id keeps the generated ids predictable: with 0x100 the root groups come out as
// u201 to u205, which the golden strings below rely on.
std::shared_ptr<doc::Document> with_styles(doc::Styles styles) {
    auto d = std::make_shared<doc::Document>();
    d->styles = std::make_shared<doc::Styles>(std::move(styles));
    d->nextId = 0x100;
    return d;
}

// The parsed tree without the white space between elements.
El tidy(El e) {
    // Text made of nothing but spaces, tabs and line breaks goes, and so does empty text, because
    // the search finds no other character in it. Text such as "CharacterStyle/A" stays whole.
    std::erase_if(e.children, [](const Node& n) {
        const auto* t = std::get_if<Node::Text>(&n.value);
        return t && t->text.find_first_not_of(" \t\n") == std::string::npos;
    });
    // The recursion hands each child element over by move and stores the tidied result in the same
    // place, so the order of the children is kept.
    for (Node& n : e.children)
        if (auto* c = std::get_if<El>(&n.value)) *c = tidy(std::move(*c));
    return e;
}

// Text that cannot be parsed gives a default element, so the test goes on to fail on its
// comparisons and not on reading an empty result.
El parsed(const std::string& text) { return tidy(parse(text).value_or(El{})); }

// Lint sees the raw text, before parsing and tidying change anything. It is an EXPECT because the
// ASSERT macros return without a value and cannot be used in a function that returns one.
El styles_of(doc::Styles styles) {
    auto d = with_styles(std::move(styles));
    Ex ex(d, false);
    const std::string text = ex.styles_part();
    EXPECT_EQ(lint(text), "");
    return parsed(text);
}

// Finds the first direct child of that name and does not search deeper. The pointer refers into
// the given tree; without a match it is null, which callers check with ASSERT_NE before using it.
const El* child(const El& e, std::string_view name) {
    for (const El* c : e.elements())
        if (c->name == name) return c;
    return nullptr;
}

// A missing attribute reads as "(absent)", which keeps it apart from an attribute that is present
// but empty, such as the Name of a nameless group.
std::string attr(const El& e, std::string_view key) { return std::string(e.get(key).value_or("(absent)")); }

using Opt = std::optional<std::string>;

doc::CharacterStyle char_style(std::string name, Opt based_on = std::nullopt) {
    doc::CharacterStyle s;
    s.name = std::move(name);
    s.basedOn = std::move(based_on);
    return s;
}

doc::ParagraphStyle para_style(std::string name, Opt based_on, Opt next) {
    doc::ParagraphStyle s;
    s.name = std::move(name);
    s.basedOn = std::move(based_on);
    s.nextStyle = std::move(next);
    return s;
}

// "Self" of every element below `e`, depth first, each with its element name.
void selves(const El& e, std::vector<std::string>& out) {
    for (const El* c : e.elements()) {
        // Properties is left out with everything below it, since it is a container for settings
        // and carries no Self.
        if (c->name == "Properties") continue;
        // An element without Self is still listed, as "(absent)"; TextFramePreference shows up
        // that way in the object style test.
        out.push_back(c->name + " " + attr(*c, "Self"));
        selves(*c, out);
    }
}

// A document without styles still yields the five root groups and the built-in cell, table and
// object styles. The character and paragraph groups stay empty.
TEST(ExportStyles, EmptyListsGiveTheFixedSkeleton) {
    auto d = with_styles({});
    Ex ex(d, false);
    // Read before styles_part runs, because writing the part advances the counter.
    const std::uint64_t before = ex.counter;
    const El root = parsed(ex.styles_part());
    // One id for each of the five root groups. The built-in styles are identified by name and use
    // up none.
    EXPECT_EQ(ex.counter, before + 5);
    std::vector<std::string> got;
    selves(root, got);
    EXPECT_EQ(got, (std::vector<std::string>{
                       "RootCharacterStyleGroup u201",
                       "RootParagraphStyleGroup u202",
                       "RootCellStyleGroup u203",
                       "CellStyle CellStyle/$ID/[None]",
                       "RootTableStyleGroup u204",
                       "TableStyle TableStyle/$ID/[No table style]",
                       "TableStyle TableStyle/$ID/[Basic Table]",
                       "RootObjectStyleGroup u205",
                       "ObjectStyle ObjectStyle/$ID/[None]",
                       "ObjectStyle ObjectStyle/$ID/[Normal Graphics Frame]",
                       "ObjectStyle ObjectStyle/$ID/[Normal Text Frame]",
                   }));
    // The groups carry Self and nothing else.
    for (const El* group : root.elements()) EXPECT_EQ(group->attrs.size(), 1u) << group->name;
}

// Follows the built-in root style, two styles chained by basedOn and one without a base. The root
// is renamed to "$ID/[No character style]" both in its own element and where others refer to it.
TEST(ExportStyles, CharacterStyles) {
    doc::Styles s;
    doc::CharacterStyle none = char_style("[None]");
    // This value must not reach the output: the root style is written with its name alone, as the
    // first golden string shows.
    none.chars.tracking = 20;
    // A base of "[None]" is written as a string with the built-in name, whereas the base of B, an
    // ordinary style, is written as an object reference, CharacterStyle/A.
    doc::CharacterStyle a = char_style("A", "[None]");
    doc::CharacterStyle b = char_style("B", "A");
    b.chars.tracking = 10;
    // Without a base the style is still written as based on the root, which the last check of this
    // test confirms.
    doc::CharacterStyle c = char_style("C");
    s.character = {none, a, b, c};
    const El root = styles_of(s);
    const El* group = child(root, "RootCharacterStyleGroup");
    ASSERT_NE(group, nullptr);
    const auto styles = group->elements();
    ASSERT_EQ(styles.size(), 4u);
    EXPECT_EQ(written(*styles[0]),
              "<CharacterStyle Self=\"CharacterStyle/$ID/[No character style]\" Imported=\"false\" "
              "Name=\"$ID/[No character style]\"/>\n");
    EXPECT_EQ(written(*styles[1]),
              "<CharacterStyle Self=\"CharacterStyle/A\" Imported=\"false\" Name=\"A\">\n"
              "\t<Properties>\n"
              "\t\t<BasedOn type=\"string\">$ID/[No character style]</BasedOn>\n"
              "\t</Properties>\n"
              "</CharacterStyle>\n");
    EXPECT_EQ(written(*styles[2]),
              "<CharacterStyle Self=\"CharacterStyle/B\" Imported=\"false\" Name=\"B\" Tracking=\"10\">\n"
              "\t<Properties>\n"
              "\t\t<BasedOn type=\"object\">CharacterStyle/A</BasedOn>\n"
              "\t</Properties>\n"
              "</CharacterStyle>\n");
    EXPECT_EQ(styles[3]->prop("BasedOn"), "$ID/[No character style]");
}

// Three kinds of paragraph style behave differently: the root writes all defaults and no base,
// "[Basic Paragraph]" gets the built-in name NormalParagraphStyle, and an ordinary style writes
// just what it sets itself.
TEST(ExportStyles, ParagraphStyles) {
    doc::Styles s;
    // The next style "X" is given to show that the root drops it: NextStyle is expected to be
    // absent.
    doc::ParagraphStyle root_style = para_style("[No Paragraph Style]", std::nullopt, "X");
    root_style.para.spaceBefore = 3;
    // No next style is set here, and the output names the style itself as the next one.
    doc::ParagraphStyle basic = para_style("[Basic Paragraph]", "[No Paragraph Style]", std::nullopt);
    doc::ParagraphStyle body = para_style("Body", "[Basic Paragraph]", "Next");
    body.para.spaceBefore = 6;
    body.chars.tracking = 5;
    s.paragraph = {root_style, basic, body};
    const El root = styles_of(s);
    const El* group = child(root, "RootParagraphStyleGroup");
    ASSERT_NE(group, nullptr);
    const auto styles = group->elements();
    ASSERT_EQ(styles.size(), 3u);

    EXPECT_EQ(attr(*styles[0], "Self"), "ParagraphStyle/$ID/[No paragraph style]");
    EXPECT_EQ(attr(*styles[0], "NextStyle"), "(absent)");
    // The root is the end of the chain, so it has no BasedOn at all, not even an empty one.
    EXPECT_EQ(styles[0]->prop_el("BasedOn"), nullptr);
    EXPECT_EQ(attr(*styles[0], "SpaceBefore"), "3");  // its own value over the defaults
    EXPECT_EQ(attr(*styles[0], "SpaceAfter"), "0");   // a default, written all the same
    EXPECT_EQ(attr(*styles[0], "Tracking"), "0");

    EXPECT_EQ(attr(*styles[1], "Self"), "ParagraphStyle/$ID/NormalParagraphStyle");
    EXPECT_EQ(attr(*styles[1], "Name"), "$ID/NormalParagraphStyle");
    EXPECT_EQ(attr(*styles[1], "NextStyle"), "ParagraphStyle/$ID/NormalParagraphStyle");
    EXPECT_EQ(styles[1]->prop("BasedOn"), "$ID/[No paragraph style]");
    // Unlike the root, this style does not write defaults: a value it leaves unset is absent, so
    // that it can come from the base.
    EXPECT_EQ(attr(*styles[1], "SpaceAfter"), "(absent)");

    // No style called "Next" exists in this document, yet the reference is written from the name
    // as it stands.
    EXPECT_EQ(written(*styles[2]),
              "<ParagraphStyle Self=\"ParagraphStyle/Body\" Name=\"Body\" Imported=\"false\" "
              "NextStyle=\"ParagraphStyle/Next\" SpaceBefore=\"6\" Tracking=\"5\">\n"
              "\t<Properties>\n"
              "\t\t<BasedOn type=\"object\">ParagraphStyle/$ID/NormalParagraphStyle</BasedOn>\n"
              "\t</Properties>\n"
              "</ParagraphStyle>\n");
}

// A slash in a style name opens a group. Styles outside groups come first, then the groups in the
// order in which they first appear, so "top" precedes G although it is listed last, and G collects
// both x and z.
TEST(ExportStyles, Groups) {
    struct Case {
        std::vector<std::string> names;
        std::string want;  // the written content of the root paragraph group
    };
    // Slashes become colons in Name, and in Self a colon is written %3a and a percent sign %25.
    // "A/B/C" thus lands in group A, then in a group with Self A%3aB but Name B, as a style named
    // "A:B:C". An empty segment makes a nameless group, as in "/A" and "A//B". A name in brackets
    // is not split, and a colon already in the name opens no group: "50%:x/y" has the single group
    // "50%:x".
    const Case cases[] = {
        {{"G/x", "H/y", "G/z", "top"},
         "<RootParagraphStyleGroup Self=\"u202\">\n"
         "\t<ParagraphStyle Self=\"ParagraphStyle/top\" Name=\"top\"/>\n"
         "\t<ParagraphStyleGroup Self=\"ParagraphStyleGroup/G\" Name=\"G\">\n"
         "\t\t<ParagraphStyle Self=\"ParagraphStyle/G%3ax\" Name=\"G:x\"/>\n"
         "\t\t<ParagraphStyle Self=\"ParagraphStyle/G%3az\" Name=\"G:z\"/>\n"
         "\t</ParagraphStyleGroup>\n"
         "\t<ParagraphStyleGroup Self=\"ParagraphStyleGroup/H\" Name=\"H\">\n"
         "\t\t<ParagraphStyle Self=\"ParagraphStyle/H%3ay\" Name=\"H:y\"/>\n"
         "\t</ParagraphStyleGroup>\n"
         "</RootParagraphStyleGroup>\n"},
        {{"/A", "A//B", "[x/y]", "A/B/C"},
         "<RootParagraphStyleGroup Self=\"u202\">\n"
         "\t<ParagraphStyle Self=\"ParagraphStyle/[x%3ay]\" Name=\"[x:y]\"/>\n"
         "\t<ParagraphStyleGroup Self=\"ParagraphStyleGroup/\" Name=\"\">\n"
         "\t\t<ParagraphStyle Self=\"ParagraphStyle/%3aA\" Name=\":A\"/>\n"
         "\t</ParagraphStyleGroup>\n"
         "\t<ParagraphStyleGroup Self=\"ParagraphStyleGroup/A\" Name=\"A\">\n"
         "\t\t<ParagraphStyleGroup Self=\"ParagraphStyleGroup/A%3a\" Name=\"\">\n"
         "\t\t\t<ParagraphStyle Self=\"ParagraphStyle/A%3a%3aB\" Name=\"A::B\"/>\n"
         "\t\t</ParagraphStyleGroup>\n"
         "\t\t<ParagraphStyleGroup Self=\"ParagraphStyleGroup/A%3aB\" Name=\"B\">\n"
         "\t\t\t<ParagraphStyle Self=\"ParagraphStyle/A%3aB%3aC\" Name=\"A:B:C\"/>\n"
         "\t\t</ParagraphStyleGroup>\n"
         "\t</ParagraphStyleGroup>\n"
         "</RootParagraphStyleGroup>\n"},
        {{"50%:x/y"},
         "<RootParagraphStyleGroup Self=\"u202\">\n"
         "\t<ParagraphStyleGroup Self=\"ParagraphStyleGroup/50%25%3ax\" Name=\"50%:x\">\n"
         "\t\t<ParagraphStyle Self=\"ParagraphStyle/50%25%3ax%3ay\" Name=\"50%:x:y\"/>\n"
         "\t</ParagraphStyleGroup>\n"
         "</RootParagraphStyleGroup>\n"},
    };
    for (const Case& c : cases) {
        // Paragraph styles with no attributes: strip what is common to all of them.
        doc::Styles s;
        for (const std::string& n : c.names) s.paragraph.push_back(para_style(n, std::nullopt, n));
        El root = styles_of(s);
        El* group = nullptr;
        // The child helper returns a const pointer, but the group is edited below, so it is looked
        // up by hand in the mutable tree.
        for (Node& n : root.children)
            if (auto* e = std::get_if<El>(&n.value); e && e->name == "RootParagraphStyleGroup") group = e;
        ASSERT_NE(group, nullptr);
        // Leave each style with only Self and Name, to compare the tree.
        std::function<void(El&)> strip = [&](El& e) {
            // Once Properties is gone a style has no children left and is written as a single
            // closed tag, which keeps the golden strings short.
            std::erase_if(e.children, [](const Node& n) {
                const auto* el = std::get_if<El>(&n.value);
                return el && el->name == "Properties";
            });
            // Just the styles lose attributes. Groups keep theirs, so an unexpected attribute on a
            // group would still show.
            if (e.name == "ParagraphStyle")
                std::erase_if(e.attrs, [](const auto& a) { return a.first != "Self" && a.first != "Name"; });
            for (Node& n : e.children)
                if (auto* el = std::get_if<El>(&n.value)) strip(*el);
        };
        strip(*group);
        EXPECT_EQ(written(*group), c.want);
    }
}

// Checks one ordinary cell style and one ordinary table style in full, next to built-in ones that
// the document defines itself. References to styles are written from the name, without looking the
// style up.
TEST(ExportStyles, CellAndTableStyles) {
    doc::Styles s;
    doc::CellStyle none;
    none.name = "[None]";
    none.fill = "Red";
    doc::CellStyle head;
    head.name = "Head";
    head.fill = "Red";
    head.fillTint = 0.5f;
    // The sides are given as top, left, bottom, right, as the golden string shows: TopInset 1,
    // LeftInset 2, BottomInset 3, RightInset 4.
    head.insets = doc::Sides{1, 2, 3, 4};
    head.vj = doc::VerticalJustification::Center;
    head.paragraphStyle = "Body";
    doc::TableStyle basic;
    basic.name = "[Basic Table]";
    basic.spaceBefore = 9;
    doc::TableStyle t;
    t.name = "T";
    t.header = "Head";
    // There is no cell style of this name, and the reference still comes out as CellStyle/Missing,
    // not as a fallback.
    t.body = "Missing";
    t.spaceBefore = 1;
    t.spaceAfter = 2;
    // Default fills are written out: one row of Color/Black, then one of Swatch/None at tint 100.
    // The first tint reads 20.000000298 because the float 0.2f is slightly above 0.2.
    t.altRows = doc::AltFills{};
    s.cell = {none, head};
    s.table = {basic, t};
    auto d = with_styles(s);
    color::Swatch red;
    red.name = "Red";
    red.value = color::SwatchValue::Color{color::Color::rgb(1, 0, 0), color::ColorType::Process};
    // The assignment leaves Red as the one swatch in the list. Color/Black in the table style
    // below is expected all the same.
    d->swatches = {red};
    Ex ex(d, false);
    const El root = parsed(ex.styles_part());
    const El* cells = child(root, "RootCellStyleGroup");
    ASSERT_NE(cells, nullptr);
    // The document's own "[None]" takes the place of the built-in one, so there are two cell
    // styles and not three.
    ASSERT_EQ(cells->elements().size(), 2u);
    EXPECT_EQ(written(*cells->elements()[1]),
              "<CellStyle Self=\"CellStyle/Head\" Name=\"Head\" FillColor=\"Color/Red\" FillTint=\"50\" "
              "TopInset=\"1\" LeftInset=\"2\" BottomInset=\"3\" RightInset=\"4\" "
              "VerticalJustification=\"CenterAlign\" AppliedParagraphStyle=\"ParagraphStyle/Body\">\n"
              "\t<Properties>\n"
              "\t\t<BasedOn type=\"string\">$ID/[None]</BasedOn>\n"
              "\t</Properties>\n"
              "</CellStyle>\n");
    const El* tables = child(root, "RootTableStyleGroup");
    ASSERT_NE(tables, nullptr);
    // The order is "[No table style]", "[Basic Table]" and then T, which is why T is read at index
    // 2. The document's "[Basic Table]" does not add a second entry.
    ASSERT_EQ(tables->elements().size(), 3u);
    EXPECT_EQ(written(*tables->elements()[2]),
              "<TableStyle Self=\"TableStyle/T\" Name=\"T\" HeaderRegionCellStyle=\"CellStyle/Head\" "
              "BodyRegionCellStyle=\"CellStyle/Missing\" StartRowFillColor=\"Color/Black\" StartRowFillCount=\"1\" "
              "StartRowFillTint=\"20.000000298\" EndRowFillColor=\"Swatch/None\" EndRowFillCount=\"1\" EndRowFillTint=\"100\" "
              "SpaceBefore=\"1\" SpaceAfter=\"2\">\n"
              "\t<Properties>\n"
              "\t\t<BasedOn type=\"string\">$ID/[Basic Table]</BasedOn>\n"
              "\t</Properties>\n"
              "</TableStyle>\n");
}

// Combines a renamed built-in object style, a grouped style based on it and a numbered list.
// "[Basic Text Frame]" is written as "$ID/[Normal Text Frame]", and references to it are changed
// in the same way.
TEST(ExportStyles, ObjectStylesAndLists) {
    doc::Styles s;
    doc::ObjectStyle text;
    text.name = "[Basic Text Frame]";
    text.basedOn = "[None]";
    doc::ObjectStyle framed;
    framed.name = "Frames/Boxed";
    framed.basedOn = "[Basic Text Frame]";
    framed.paragraphStyle = "Body";
    // Default options are enough: their mere presence adds the TextFramePreference child and turns
    // EnableTextFrameGeneralOptions on.
    framed.textFrame = doc::TextFrameOptions{};
    s.object = {text, framed};
    auto d = with_styles(s);
    doc::NumberedList steps;
    // The colon in the name shows the escaping: Self has Steps%3a1 while Name keeps "Steps:1".
    steps.name = "Steps:1";
    steps.continueAcrossStories = false;
    d->settings.mut().lists = {steps};
    Ex ex(d, false);
    const El root = parsed(ex.styles_part());
    const auto lists = root.find_all("NumberingList");
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(written(*lists[0]),
              "<NumberingList Self=\"NumberingList/Steps%3a1\" Name=\"Steps:1\" ContinueNumbersAcrossStories=\"false\" "
              "ContinueNumbersAcrossDocuments=\"false\"/>\n");
    const El* objects = child(root, "RootObjectStyleGroup");
    ASSERT_NE(objects, nullptr);
    std::vector<std::string> got;
    selves(*objects, got);
    // The document's own style comes first, then the built-in styles it does not define, then the
    // groups. "[Normal Text Frame]" appears once, because the document's style already stands for
    // it.
    EXPECT_EQ(got, (std::vector<std::string>{
                       "ObjectStyle ObjectStyle/$ID/[Normal Text Frame]",
                       "ObjectStyle ObjectStyle/$ID/[None]",
                       "ObjectStyle ObjectStyle/$ID/[Normal Graphics Frame]",
                       "ObjectStyleGroup ObjectStyleGroup/Frames",
                       "ObjectStyle ObjectStyle/Frames%3aBoxed",
                       "TextFramePreference (absent)",
                   }));
    // The indexes below follow the list above: 0 is the text frame style, 1 is "[None]" and 3 is
    // the Frames group.
    const auto top = objects->elements();
    EXPECT_EQ(top[0]->prop("BasedOn"), "$ID/[None]");
    EXPECT_EQ(top[1]->prop_el("BasedOn"), nullptr);  // "[None]" itself
    const El* boxed = top[3]->elements()[0];
    // Properties has to come before the preference element, so the two are checked by position.
    EXPECT_EQ(boxed->elements()[0]->name, "Properties");
    EXPECT_EQ(boxed->elements()[1]->name, "TextFramePreference");
    EXPECT_EQ(boxed->prop("BasedOn"), "ObjectStyle/$ID/[Normal Text Frame]");
    // The Enable flags tell which parts the style sets: it has no fill, so that flag is false,
    // while the paragraph style and the text frame options are present and give true.
    EXPECT_EQ(attr(*boxed, "EnableFill"), "false");
    EXPECT_EQ(attr(*boxed, "EnableParagraphStyle"), "true");
    EXPECT_EQ(attr(*boxed, "EnableTextFrameGeneralOptions"), "true");
    EXPECT_EQ(attr(*boxed, "AppliedParagraphStyle"), "ParagraphStyle/Body");
}

}  // namespace export_styles_test
