/*
 * Checks the text that `Ex::designmap` writes as the root document of an IDML package, along with
 * two helpers, `topic_self` and `xref_format_el`. A typical test starts from a stripped document,
 * adds the few records it is about, exports, and parses the result into a tree whose elements are
 * compared by attribute or written back to text. State that is not in the document, such as index
 * topics and cross-reference sources, is put on the `Ex` before the export, and its counter and
 * notes are read after it. Numbers in expected `Self` values depend on how many the export has
 * handed out before, so adding a numbered element to a test shifts the later ones.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc/cjk.h"
#include "doc/document.h"
#include "doc/page.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "export_helpers.h"
#include "idml/export.h"

namespace export_designmap_test {

using namespace brivane;
using namespace brivane::idml::export_;
using brivane::idml::xml::parse;
using export_helpers::lint;
using export_helpers::written;

// Strips what a new record brings along, so that expected output holds only what a test adds and
// what the export writes by itself. The tests count on a document made here getting 0x201 (`u201`)
// as the first number the export hands out.
std::shared_ptr<doc::Document> empty_doc() {
    auto d = std::make_shared<doc::Document>();
    d->styles = std::make_shared<doc::Styles>();
    d->xrefFormats.clear();    // a new record comes with the standard formats
    d->textVariables.clear();  // and the default variables
    d->nextId = 0x100;
    return d;
}

// A document with `pages` pages, one spread of one page each (page ids 1, 2, ...).
std::shared_ptr<doc::Document> paged(std::size_t pages) {
    auto d = empty_doc();
    for (std::size_t i = 0; i < pages; ++i) {
        doc::Spread s;
        // Spread ids start at 100, so they stay apart from the page ids 1, 2, ... as long as a
        // test asks for fewer than 100 pages.
        s.id = doc::SpreadId{100 + i};
        doc::Page p;
        p.id = doc::PageId{1 + i};
        s.pages.push_back(p);
        d->spreads.push_back(std::make_shared<doc::Spread>(std::move(s)));
    }
    return d;
}

// The parsed tree without the white space between elements.
El tidy(El e) {
    // Text that is empty or only spaces, tabs and line feeds goes, even inside a leaf element;
    // text with anything else in it, such as `DarkGreen`, is kept with its own spaces. A test
    // about blank content therefore can't use the tidied tree.
    std::erase_if(e.children, [](const Node& n) {
        const auto* t = std::get_if<Node::Text>(&n.value);
        return t && t->text.find_first_not_of(" \t\n") == std::string::npos;
    });
    // Runs after the erase, so it descends only into what is left. The child is moved into the
    // call and the result assigned back into the same node, which keeps the order of siblings.
    for (Node& n : e.children)
        if (auto* c = std::get_if<El>(&n.value)) *c = tidy(std::move(*c));
    return e;
}

// Exports with empty lists of master spreads, spreads and stories. With `use` null a fresh `Ex`
// over `d` does the export; otherwise `use` does it and `d` plays no part, so a caller must have
// built `use` over the same document. Pass one in to preset its fields or to read what the export
// left in it.
El designmap_of(const std::shared_ptr<doc::Document>& d, Ex* use = nullptr) {
    Ex own(d, false);
    Ex& ex = use ? *use : own;
    const std::string text = ex.designmap({}, {}, {});
    EXPECT_EQ(lint(text), "");
    auto root = parse(text);
    EXPECT_TRUE(root.has_value());
    // A failed parse has already been reported above; the empty element lets the caller run on and
    // fail its own checks instead of reading an empty optional.
    return tidy(root.value_or(El{}));
}

// Looks at direct children only, in document order, so a nested `Topic` is not found from the
// root. The pointers lead into `root`, which has to outlive them: keep the tree in a local
// variable rather than passing a temporary.
std::vector<const El*> named(const El& root, std::string_view name) {
    std::vector<const El*> out;
    for (const El* e : root.elements())
        if (e->name == name) out.push_back(e);
    return out;
}

// The marker keeps a missing attribute apart from one written with an empty value; the section
// cases rely on that for `PageNumberStart`.
std::string attr(const El& e, std::string_view key) { return std::string(e.get(key).value_or("(absent)")); }

// Each level of the path adds `Topicn` and the escaped name to `ix`. The percent sign is escaped
// as well as the colon, so `50%:off` gives `50%25%3aoff` and an escape can't be confused with
// literal text. An empty path gives plain `ix`, the `Self` of the index element itself.
TEST(ExportDesignmap, TopicSelf) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"Fruit", "Apple"}, "ixTopicnFruitTopicnApple"},
        {{"x:y"}, "ixTopicnx%3ay"},
        {{"50%:off"}, "ixTopicn50%25%3aoff"},
        {{}, "ix"},
    };
    for (const auto& [path, self] : cases) EXPECT_EQ(topic_self(path), self) << self;
}

// Compares the whole text, so white space, attribute order and element order count too. It pins
// down what is written even with nothing in the document: two languages, the default numbering
// list, the two cross-reference variables and the root colour group. The empty title leaves
// `.indd` as the name, and having no layers gives `n` as the active layer.
TEST(ExportDesignmap, EmptyDocument) {
    auto d = empty_doc();
    Ex ex(d, false);
    EXPECT_EQ(
        ex.designmap({}, {}, {}),
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<?aid style=\"50\" type=\"document\" readerVersion=\"6.0\" featureSet=\"257\" product=\"16.0(1)\" ?>\n"
        "<Document xmlns:idPkg=\"http://ns.adobe.com/AdobeInDesign/idml/1.0/packaging\" DOMVersion=\"16.0\" "
        "Self=\"d\" StoryList=\"\" Name=\".indd\" ZeroPoint=\"0 0\" ActiveLayer=\"n\">\n"
        "\t<Language Self=\"Language/$ID/[No Language]\" Name=\"$ID/[No Language]\" SingleQuotes=\"''\" "
        "DoubleQuotes=\"&quot;&quot;\" PrimaryLanguageName=\"$ID/[No Language]\" SublanguageName=\"$ID/[No "
        "Language]\" Id=\"0\" HyphenationVendor=\"$ID/\" SpellingVendor=\"$ID/\"/>\n"
        "\t<Language Self=\"Language/$ID/English%3a USA\" Name=\"$ID/English: USA\" "
        "SingleQuotes=\"\u2018\u2019\" DoubleQuotes=\"\u201C\u201D\" PrimaryLanguageName=\"$ID/English\" "
        "SublanguageName=\"$ID/USA\" Id=\"269\" HyphenationVendor=\"Hunspell\" SpellingVendor=\"Hunspell\"/>\n"
        "\t<idPkg:Graphic src=\"Resources/Graphic.xml\"/>\n"
        "\t<idPkg:Fonts src=\"Resources/Fonts.xml\"/>\n"
        "\t<idPkg:Styles src=\"Resources/Styles.xml\"/>\n"
        "\t<NumberingList Self=\"NumberingList/$ID/[Default]\" Name=\"$ID/[Default]\" "
        "ContinueNumbersAcrossStories=\"false\" ContinueNumbersAcrossDocuments=\"false\"/>\n"
        "\t<idPkg:Preferences src=\"Resources/Preferences.xml\"/>\n"
        "\t<TextVariable Self=\"dTextVariablen&lt;?AID 001b?&gt;TV XRefChapterNumber\" Name=\"&lt;?AID "
        "001b?&gt;TV XRefChapterNumber\" VariableType=\"XrefChapterNumberType\"/>\n"
        "\t<TextVariable Self=\"dTextVariablen&lt;?AID 001b?&gt;TV XRefPageNumber\" Name=\"&lt;?AID "
        "001b?&gt;TV XRefPageNumber\" VariableType=\"XrefPageNumberType\"/>\n"
        "\t<ColorGroup Self=\"ColorGroup/[Root Color Group]\" Name=\"[Root Color Group]\" "
        "IsRootColorGroup=\"true\"/>\n"
        "</Document>\n");
    EXPECT_EQ(ex.counter, 0x201u);  // the colour group's number, taken even when it stays empty
}

// One row of the table in the `Sections` test. `sections` is the input in the order the document
// stores it, which need not be page order; `want` is in the order of the output.
struct SectionCase {
    std::string label;
    std::size_t pages;
    std::vector<doc::Section> sections;
    // (Length, PageStart, PageNumberStart, PageNumberStyle) per written section
    std::vector<std::array<std::string, 4>> want;
};

// `start` is a page index counted from 0, so 4 means the fifth page, whose id in `paged` is 5.
// Leaving out `number` makes a section that continues the numbering before it.
doc::Section section(std::uint64_t start, std::optional<std::uint32_t> number = std::nullopt,
                     doc::NumberStyle style = doc::NumberStyle::Arabic) {
    doc::Section s;
    s.start = start;
    s.startNumber = number;
    s.style = style;
    return s;
}

// Every text variable is defined with the preference of its kind, under the `Self` its
// instances in stories name; what the package has no place for is said.
TEST(ExportDesignmap, TextVariables) {
    auto d = empty_doc();
    using K = doc::VarKind;
    // Appends to the document, so the order of the calls below is the order in which the variables
    // are expected in the output.
    const auto var = [&](std::string name, K kind, std::string before = {}, std::string after = {}) {
        doc::TextVariable v = doc::TextVariable::new_(std::move(name), std::move(kind));
        v.before = std::move(before);
        v.after = std::move(after);
        d->textVariables.push_back(std::move(v));
    };
    // The last field of `RunningHeader` selects the kind of style: false here gives a paragraph
    // style match, true in the next call a character style match. The slash in the style path
    // comes out as `%3a` in the reference, so `Heads/H1` becomes `ParagraphStyle/Heads%3aH1`.
    var("Titre", K{K::RunningHeader{"Heads/H1", doc::Use::LastOnPage, false}}, "\u00AB ", " \u00BB");
    var("Mot", K{K::RunningHeader{"Emphasis", doc::Use::FirstOnPage, true}});
    // A custom variable is written with a single `Contents` attribute, so the texts around it are
    // folded in: `(`, `ACME` and `)` become `(ACME)`. This is what causes the one note expected at
    // the end.
    var("Client", K{K::Custom{"ACME"}}, "(", ")");
    var("Fin", K{K::LastPageNumber{true}}, "/ ");
    var("Fichier", K{K::FileName{true}});
    var("Sortie", K{K::OutputDate{"dd/MM/yyyy"}});
    Ex ex(d, false);
    const El root = designmap_of(d, &ex);
    // Flattens each variable into one line: its `Self` and type, then the name of each preference
    // element followed by its attributes as written. A change in attribute order fails the
    // comparison as much as a changed value does. The two cross-reference variables come first
    // although the document does not hold them.
    std::vector<std::string> got;
    for (const El* e : named(root, "TextVariable")) {
        std::string line = attr(*e, "Self") + " " + attr(*e, "VariableType");
        for (const El* pref : e->elements()) {
            line += " " + pref->name;
            for (const auto& [key, value] : pref->attrs) line += " " + key + "=" + value;
        }
        got.push_back(line);
    }
    EXPECT_EQ(got, (std::vector<std::string>{
                       "dTextVariablen<?AID 001b?>TV XRefChapterNumber XrefChapterNumberType",
                       "dTextVariablen<?AID 001b?>TV XRefPageNumber XrefPageNumberType",
                       "dTextVariablenTitre MatchParagraphStyleType MatchParagraphStylePreference "
                       "AppliedParagraphStyle=ParagraphStyle/Heads%3aH1 SearchStrategy=LastOnPage ChangeCase=None "
                       "DeleteEndPunctuation=false TextBefore=\u00AB  TextAfter= \u00BB",
                       "dTextVariablenMot MatchCharacterStyleType MatchCharacterStylePreference "
                       "AppliedCharacterStyle=CharacterStyle/Emphasis SearchStrategy=FirstOnPage ChangeCase=None "
                       "DeleteEndPunctuation=false TextBefore= TextAfter=",
                       "dTextVariablenClient CustomTextType CustomTextVariablePreference Contents=(ACME)",
                       "dTextVariablenFin LastPageNumberType PageNumberVariablePreference Format=Current "
                       "Scope=SectionScope TextBefore=/  TextAfter=",
                       "dTextVariablenFichier FileNameType FileNameVariablePreference IncludePath=false "
                       "IncludeExtension=true TextBefore= TextAfter=",
                       "dTextVariablenSortie OutputDateType DateVariablePreference Format=dd/MM/yyyy TextBefore= "
                       "TextAfter=",
                   }));
    // The comparison is with the whole list, so the other kinds must add no note; their
    // surrounding texts have `TextBefore` and `TextAfter` to go to.
    EXPECT_EQ(ex.notes,
              std::vector<std::string>{"the texts before and after custom text variables were joined to their text"});
}

// Sections are written in page order, each reaching up to the next start or the end of the
// document. With 6 pages and starts 4 and 0, the first covers 4 pages from `u1` and the second 2
// pages from `u5`. Pages ahead of the first start get a section of their own numbered from 1:
// starts 3 and 3 in 5 pages give lengths 3 and 2, and of the two only the one numbered 7 survives.
// A start equal to the page count is dropped, and the leading zero style comes out as plain
// `Arabic`.
TEST(ExportDesignmap, Sections) {
    const SectionCase cases[] = {
        {"no pages", 0, {}, {}},
        {"ten pages, no sections", 10, {}, {{{"10", "u1", "1", "Arabic"}}}},
        {"starts 4 and 0", 6, {section(4, 5, doc::NumberStyle::LowerRoman), section(0)},
         {{{"4", "u1", "(absent)", "Arabic"}}, {{"2", "u5", "5", "LowerRoman"}}}},
        {"two on one page: the first only", 5, {section(3, 7), section(3, 9)},
         {{{"3", "u1", "1", "Arabic"}}, {{"2", "u4", "7", "Arabic"}}}},
        {"leading zero", 2, {section(0, 1, doc::NumberStyle::ArabicLeadingZero)}, {{{"2", "u1", "1", "Arabic"}}}},
        {"past the end", 2, {section(0), section(2)}, {{{"2", "u1", "(absent)", "Arabic"}}}},
    };
    for (const SectionCase& c : cases) {
        auto d = paged(c.pages);
        d->sections = c.sections;
        const El root = designmap_of(d);
        const auto got = named(root, "Section");
        // Has to stop the test on a mismatch, because the loop below indexes `want` by the
        // position in `got`.
        ASSERT_EQ(got.size(), c.want.size()) << c.label;
        for (std::size_t i = 0; i < got.size(); ++i) {
            // The export writes ids in hexadecimal, while this builds decimal digits. The two
            // agree from 201 to 209, enough for these cases; a row with ten sections would need
            // `u20a` where this gives `u210`.
            EXPECT_EQ(attr(*got[i], "Self"), "u" + std::to_string(201 + i)) << c.label;
            EXPECT_EQ(attr(*got[i], "Length"), c.want[i][0]) << c.label;
            EXPECT_EQ(attr(*got[i], "PageStart"), c.want[i][1]) << c.label;
            EXPECT_EQ(attr(*got[i], "PageNumberStart"), c.want[i][2]) << c.label;
            // Read with `prop` because the style is a child of the section's `Properties`, not an
            // attribute like the others.
            EXPECT_EQ(got[i]->prop("PageNumberStyle").value_or(""), c.want[i][3]) << c.label;
            // A section either states its first number or continues the count, so the flag must be
            // true exactly when `PageNumberStart` is missing.
            EXPECT_EQ(attr(*got[i], "ContinueNumbering"), c.want[i][2] == "(absent)" ? "true" : "false") << c.label;
        }
    }
}

// Covers both ways a layer colour is written. The value 0, 84, 0 matches a named colour and
// becomes the enumeration `DarkGreen`; 10, 20, 30 has no name and becomes a list of three numbers.
TEST(ExportDesignmap, LayersAndColourGroup) {
    auto d = empty_doc();
    doc::Layer green;
    green.id = doc::LayerId{0x20};
    green.name = "Green";
    green.color = {0, 84, 0};
    doc::Layer other;
    other.id = doc::LayerId{0x21};
    other.name = "Other";
    other.color = {10, 20, 30};
    other.visible = false;
    d->layers = {green, other};
    // The repeated name must give one entry only: three swatches lead to two group members, Red
    // and Blue, in order of first appearance and numbered from 0 without a gap.
    for (const char* name : {"Red", "Blue", "Red"}) {
        color::Swatch s;
        s.name = name;
        s.value = color::SwatchValue::Color{color::Color::rgb(1, 0, 0), color::ColorType::Process};
        d->swatches.push_back(s);
    }
    const El root = designmap_of(d);
    // Layer ids keep their own value, in hexadecimal, so 0x20 is `u20` and takes nothing from the
    // counter; the colour group below still gets `u201`.
    EXPECT_EQ(attr(root, "ActiveLayer"), "u20");
    const auto layers = named(root, "Layer");
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(written(*layers[0]),
              "<Layer Self=\"u20\" Name=\"Green\" Visible=\"true\" Locked=\"false\" IgnoreWrap=\"false\" "
              "ShowGuides=\"true\" LockGuides=\"false\" UI=\"true\" Expendable=\"true\" Printable=\"true\">\n"
              "\t<Properties>\n"
              "\t\t<LayerColor type=\"enumeration\">DarkGreen</LayerColor>\n"
              "\t</Properties>\n"
              "</Layer>\n");
    const El* color = layers[1]->prop_el("LayerColor");
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(written(*color),
              "<LayerColor type=\"list\">\n"
              "\t<ListItem type=\"double\">10</ListItem>\n"
              "\t<ListItem type=\"double\">20</ListItem>\n"
              "\t<ListItem type=\"double\">30</ListItem>\n"
              "</LayerColor>\n");
    const auto group = named(root, "ColorGroup");
    ASSERT_EQ(group.size(), 1u);
    EXPECT_EQ(written(*group[0]),
              "<ColorGroup Self=\"ColorGroup/[Root Color Group]\" Name=\"[Root Color Group]\" "
              "IsRootColorGroup=\"true\">\n"
              "\t<ColorGroupSwatch Self=\"u201ColorGroupSwatch0\" SwatchItemRef=\"Color/Red\"/>\n"
              "\t<ColorGroupSwatch Self=\"u201ColorGroupSwatch1\" SwatchItemRef=\"Color/Blue\"/>\n"
              "</ColorGroup>\n");
}

// Kinsoku sets sit inside paragraph attributes, with no table of their own in the document, so the
// export has to gather them from styles and stories and write one table per name. Mojikumi tables
// are taken from the styles as they stand.
TEST(ExportDesignmap, KinsokuAndMojikumi) {
    auto d = empty_doc();
    auto styles = std::make_shared<doc::Styles>();
    const auto kinsoku = [](std::string name, std::string no_start) {
        doc::Kinsoku k;
        k.name = std::move(name);
        k.noStart = std::move(no_start);
        return k;
    };
    // Two styles carry a set with the same name but different characters, the style's name
    // doubling as the characters. Together with the story paragraph below, that makes three
    // versions of `Hard` for one table.
    for (const char* first : {"style 1", "style 2"}) {
        doc::ParagraphStyle s;
        s.name = first;
        s.para.kinsoku = kinsoku("Hard", first);
        styles->paragraph.push_back(s);
    }
    doc::ParagraphStyle colon;
    colon.name = "colon";
    colon.para.kinsoku = kinsoku("a:b", "x");
    styles->paragraph.push_back(colon);
    doc::ParagraphStyle unnamed;
    unnamed.name = "unnamed";
    // A set without a name gets no table, which is why only two are expected from the three names
    // used here.
    unnamed.para.kinsoku = kinsoku("", "y");
    styles->paragraph.push_back(unnamed);
    doc::MojikumiTable plain;
    plain.name = "M";
    doc::MojikumiTable with;
    with.name = "N";
    // `basedOn` holds the name of the other table and is written as that bare name, not as a
    // `MojikumiTable/M` reference.
    with.basedOn = "M";
    doc::MojikumiAki aki;
    aki.targetClass = 1;
    aki.sideClass = 2;
    aki.after = true;
    aki.minimum = 0.5;
    aki.desired = 1;
    aki.maximum = 2;
    aki.priority = 3;
    with.overrides = {aki};
    styles->mojikumiTables = {plain, with};
    d->styles = styles;
    auto story = std::make_shared<doc::Story>();
    doc::ParaAttrs para;
    // This version of `Hard` is the one expected in the output: a set found in a story paragraph
    // replaces those of the same name found in styles.
    para.kinsoku = kinsoku("Hard", "paragraph");
    story->paras.mut(0).para = para;
    d->stories[doc::StoryId{5}] = story;

    const El root = designmap_of(d);
    // No story files were passed to the export, so this list must come from the stories in the
    // document itself.
    EXPECT_EQ(attr(root, "StoryList"), "u5");
    const auto tables = named(root, "KinsokuTable");
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(attr(*tables[0], "Self"), "KinsokuTable/Hard");
    EXPECT_EQ(attr(*tables[0], "CantBeginLineChars"), "paragraph");
    // The colon is escaped in `Self` only; `Name` keeps the text as the user sees it.
    EXPECT_EQ(attr(*tables[1], "Self"), "KinsokuTable/a%3ab");
    EXPECT_EQ(attr(*tables[1], "Name"), "a:b");
    const auto moji = named(root, "MojikumiTable");
    ASSERT_EQ(moji.size(), 2u);
    // With no overrides the element is closed at once, without an empty `Properties` child.
    EXPECT_EQ(written(*moji[0]), "<MojikumiTable Self=\"MojikumiTable/M\" Name=\"M\"/>\n");
    EXPECT_EQ(written(*moji[1]),
              "<MojikumiTable Self=\"MojikumiTable/N\" Name=\"N\" BasedOnMojikumiSet=\"M\">\n"
              "\t<Properties>\n"
              "\t\t<OverrideMojikumiAkiList>\n"
              "\t\t\t<OverrideMojikumiAkiType TargetMojikumiClass=\"1\" SideMojikumiClass=\"2\" "
              "SideIsAfterTarget=\"true\" Minimum=\"0.5\" Desired=\"1\" Maximum=\"2\" CompressionPriority=\"3\" "
              "AkiDoesNotFloat=\"false\"/>\n"
              "\t\t</OverrideMojikumiAkiList>\n"
              "\t</Properties>\n"
              "</MojikumiTable>\n");
}

TEST(ExportDesignmap, Index) {
    auto d = empty_doc();
    {
        // no markers: no index, and the formats follow the sections directly
        auto one = paged(1);
        // Replaces the cleared list with one format so that the element after the section can be
        // checked.
        one->xrefFormats = {{"F", "x"}};
        const El root = designmap_of(one);
        EXPECT_TRUE(named(root, "Index").empty());
        const auto kids = root.elements();
        // The bound is written as `i + 1` so that an empty list ends the loop at once; `size() -
        // 1` would wrap around to a huge number.
        for (std::size_t i = 0; i + 1 < kids.size(); ++i) {
            if (kids[i]->name == "Section") {
                EXPECT_EQ(kids[i + 1]->name, "CrossReferenceFormat");
            }
        }
    }
    Ex ex(d, false);
    // Given out of order on purpose. The output is sorted by character code at each level,
    // capitals before small letters: A, C, D, a, b, x:y. `A` and `a` remain two topics, and `B` is
    // nested under `A` by its path.
    ex.index_topics = {{"A"}, {"A", "B"}, {"C"}, {"b"}, {"a"}, {"x:y"}};
    // `D` appears only as the target here, not among the topics. The export has to add a topic for
    // it, or `ReferencedTopic` would name an element that does not exist. The reference itself is
    // written inside the topic its path leads to, `A` then `B`.
    ex.index_xrefs = {{{"A", "B"}, "See", "D"}};
    const El root = designmap_of(d, &ex);
    const auto index = named(root, "Index");
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(written(*index[0]),
              "<Index Self=\"ix\">\n"
              "\t<Topic Self=\"ixTopicnA\" SortOrder=\"\" Name=\"A\">\n"
              "\t\t<Topic Self=\"ixTopicnATopicnB\" SortOrder=\"\" Name=\"B\">\n"
              "\t\t\t<CrossReference Self=\"u201\" ReferencedTopic=\"ixTopicnD\" CrossReferenceType=\"See\" "
              "CustomTypeString=\"\"/>\n"
              "\t\t</Topic>\n"
              "\t</Topic>\n"
              "\t<Topic Self=\"ixTopicnC\" SortOrder=\"\" Name=\"C\"/>\n"
              "\t<Topic Self=\"ixTopicnD\" SortOrder=\"\" Name=\"D\"/>\n"
              "\t<Topic Self=\"ixTopicna\" SortOrder=\"\" Name=\"a\"/>\n"
              "\t<Topic Self=\"ixTopicnb\" SortOrder=\"\" Name=\"b\"/>\n"
              "\t<Topic Self=\"ixTopicnx%3ay\" SortOrder=\"\" Name=\"x:y\"/>\n"
              "</Index>\n");
}

// A definition is cut into blocks: a known tag becomes the block of its kind, and anything else
// becomes a custom string block.
TEST(ExportDesignmap, XrefFormats) {
    struct Case {
        std::string definition;
        // (BlockType, CustomText, AppliedDelimiter, IncludeDelimiter) per block
        std::vector<std::array<std::string, 4>> blocks;
    };
    const std::string custom = "CustomStringBuildingBlock";
    // Spaces inside a tag and the order of its attributes don't matter, but the case of its name
    // does, so `<FullPara/>` stays literal text. An unknown tag is kept as a block of its own,
    // which splits `See <bold>here</bold>` into four, and an unclosed `<b` is kept too. Of the
    // `includeDelim` values tried, `true` turns the delimiter on and `yes` does not. Where a block
    // has no text or delimiter, `$ID/` is written, while an empty definition gives no blocks at
    // all.
    const Case cases[] = {
        {"Page <pageNum />", {{custom, "Page ", "$ID/", "false"}, {"PageNumberBuildingBlock", "$ID/", "$ID/", "false"}}},
        {"<fullPara/>", {{"FullParagraphBuildingBlock", "$ID/", "$ID/", "false"}}},
        {"< fullPara   / >", {{"FullParagraphBuildingBlock", "$ID/", "$ID/", "false"}}},
        {R"(<partialPara delim="." includeDelim="true" />)", {{"PartialParagraphBuildingBlock", "$ID/", ".", "true"}}},
        {R"(<partialPara includeDelim="yes" delim=":"/>)", {{"PartialParagraphBuildingBlock", "$ID/", ":", "false"}}},
        {"<partialPara/>", {{"PartialParagraphBuildingBlock", "$ID/", "$ID/", "false"}}},
        {"See <bold>here</bold>",
         {{custom, "See ", "$ID/", "false"},
          {custom, "<bold>", "$ID/", "false"},
          {custom, "here", "$ID/", "false"},
          {custom, "</bold>", "$ID/", "false"}}},
        {"a <b", {{custom, "a ", "$ID/", "false"}, {custom, "<b", "$ID/", "false"}}},
        {"<>", {{custom, "<>", "$ID/", "false"}}},
        {"<FullPara/>", {{custom, "<FullPara/>", "$ID/", "false"}}},
        {"", {}},
        {"<paraNum/><paraText/><chapNum/><fileName/><txtAnchrName/>",
         {{"ParagraphNumberBuildingBlock", "$ID/", "$ID/", "false"},
          {"ParagraphTextBuildingBlock", "$ID/", "$ID/", "false"},
          {"ChapterNumberBuildingBlock", "$ID/", "$ID/", "false"},
          {"FileNameBuildingBlock", "$ID/", "$ID/", "false"},
          {"BookmarkNameBuildingBlock", "$ID/", "$ID/", "false"}}},
    };
    for (const Case& c : cases) {
        // The first argument is the position of the format and ends up in `Self`, here `f1`; the
        // blocks inside are then numbered from 0.
        const El f = xref_format_el(1, "Name", c.definition);
        EXPECT_EQ(attr(f, "Self"), "CrossReferenceFormat/f1") << c.definition;
        EXPECT_EQ(attr(f, "AppliedCharacterStyle"), "n");
        const auto blocks = f.elements();
        ASSERT_EQ(blocks.size(), c.blocks.size()) << c.definition;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            EXPECT_EQ(attr(*blocks[i], "Self"), "CrossReferenceFormat/f1BuildingBlock" + std::to_string(i));
            EXPECT_EQ(attr(*blocks[i], "BlockType"), c.blocks[i][0]) << c.definition;
            EXPECT_EQ(attr(*blocks[i], "AppliedCharacterStyle"), "n");
            EXPECT_EQ(attr(*blocks[i], "CustomText"), c.blocks[i][1]) << c.definition;
            EXPECT_EQ(attr(*blocks[i], "AppliedDelimiter"), c.blocks[i][2]) << c.definition;
            EXPECT_EQ(attr(*blocks[i], "IncludeDelimiter"), c.blocks[i][3]) << c.definition;
        }
    }
}

TEST(ExportDesignmap, FormatsByPositionAndHyperlinks) {
    auto d = empty_doc();
    // The names are out of alphabetical order to show that position decides: `B` stays first and
    // becomes `f0`. Reordering the formats in a document therefore changes their `Self`.
    d->xrefFormats = {{"B", "x"}, {"A", "y"}};
    Ex ex(d, false);
    // The target is above 32 bits to tell its two uses apart. The destination name carries the
    // full value, 4294967296 + 2 = 4294967298, while `DestinationUniqueKey` carries only the low
    // 32 bits, 2. Both sources share the target, which must still give one hyperlink per source.
    ex.xref_sources = {{"u300", (std::uint64_t{1} << 32) + 2}, {"u301", (std::uint64_t{1} << 32) + 2}};
    const El root = designmap_of(d, &ex);
    const auto formats = named(root, "CrossReferenceFormat");
    ASSERT_EQ(formats.size(), 2u);
    EXPECT_EQ(attr(*formats[0], "Self"), "CrossReferenceFormat/f0");
    EXPECT_EQ(attr(*formats[0], "Name"), "B");
    EXPECT_EQ(attr(*formats[1], "Self"), "CrossReferenceFormat/f1");
    const auto links = named(root, "Hyperlink");
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(written(*links[0]),
              "<Hyperlink Self=\"u201\" Name=\"Cross-Reference\" Source=\"u300\" Visible=\"false\" "
              "Highlight=\"None\" Width=\"Thin\" BorderStyle=\"Solid\" Hidden=\"false\" DestinationUniqueKey=\"2\">\n"
              "\t<Properties>\n"
              "\t\t<Destination type=\"object\">HyperlinkTextDestination/a4294967298</Destination>\n"
              "\t</Properties>\n"
              "</Hyperlink>\n");
    EXPECT_EQ(attr(*links[1], "Self"), "u202");
    EXPECT_EQ(attr(*links[1], "Source"), "u301");
    EXPECT_EQ(links[1]->prop("Destination"), links[0]->prop("Destination"));
}

// Puts at least one element of each kind listed below into the document, because only kinds that
// are present can show their place in the order.
TEST(ExportDesignmap, ChildOrder) {
    auto d = paged(1);
    d->title = "Book";
    doc::Condition condition;
    condition.name = "C:1";
    condition.color = {255, 0, 0};
    condition.visible = false;
    d->conditions = {condition};
    doc::Layer layer;
    layer.id = doc::LayerId{9};
    d->layers = {layer};
    d->xrefFormats = {{"F", "<pageNum/>"}};
    Ex ex(d, false);
    ex.index_topics = {{"T"}};
    ex.xref_sources = {{"u1", 1}};
    // Called directly, as `designmap_of` passes empty lists and so would yield no master spread,
    // spread or story references.
    const std::string text = ex.designmap({{"MasterSpreads/MasterSpread_ua.xml", ""}},
                                          {{"Spreads/Spread_ub.xml", ""}}, {{"Stories/Story_uc.xml", ""}});
    const El root = tidy(parse(text).value_or(El{}));
    EXPECT_EQ(attr(root, "Name"), "Book.indd");
    std::vector<std::string> order;
    // Folds neighbours of the same name into one entry, so the two languages count once. A kind
    // that turned up again further down would still add a second entry and fail the comparison.
    for (const El* e : root.elements())
        if (order.empty() || order.back() != e->name) order.push_back(e->name);
    EXPECT_EQ(order, (std::vector<std::string>{"Language", "idPkg:Graphic", "idPkg:Fonts", "idPkg:Styles",
                                               "NumberingList", "idPkg:Preferences", "Condition", "TextVariable",
                                               "Layer", "idPkg:MasterSpread", "idPkg:Spread", "Section", "Index",
                                               "CrossReferenceFormat", "idPkg:Story", "Hyperlink", "ColorGroup"}));
    const auto cond = named(root, "Condition");
    // Guards the `cond[0]` below, which would read past the end of an empty vector.
    ASSERT_EQ(cond.size(), 1u);
    EXPECT_EQ(written(*cond[0]),
              "<Condition Self=\"Condition/C%3a1\" Name=\"C:1\" IndicatorColor=\"255 0 0\" "
              "IndicatorMethod=\"UseUnderline\" UnderlineIndicatorAppearance=\"Solid\" Visible=\"false\"/>\n");
}

}  // namespace export_designmap_test
