// Page transitions, page entries, blend groups and catalog entries on finished bytes.

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "doc/page.h"
#include "doc/settings.h"
#include "files.h"
#include "pdf/pdfx.h"
#include "pdf/transitions.h"
#include "support.h"

namespace brivane::pdf::transitions {
namespace entries_test {
namespace {

using test::bytes_of;
using test::hand_file;
using test::text_of;

// The duration goes in unclamped, so TransDict can pass 75, -1 and NaN and see what trans_dict
// makes of them.
doc::PageTransition transition(doc::TransitionKind kind, double duration, bool horizontal) {
    doc::PageTransition t;
    t.kind = kind;
    t.duration = duration;
    t.horizontal = horizontal;
    return t;
}

std::string body_of(ByteView b, std::uint64_t n) {
    const auto body = Index(b).body(n);
    return body ? std::string(*body) : "<none>";
}

TEST(Entries, TransDict) {
    using K = doc::TransitionKind;
    // The duration is held to 0 through 60 and printed with two decimals: 75 becomes 60.00, while
    // -1 and NaN become 0.00. The horizontal flag picks /Dm for Split and Blinds and /M for Split
    // and Box. ZoomIn and ZoomOut take /M from the kind instead, which is why their flags here are
    // the opposite of what Box would need. Comb is written as Glitter.
    const std::pair<doc::PageTransition, std::string> cases[] = {
        {transition(K::Split, 1.5, true), "/Trans<</Type/Trans/S/Split/Dm/H/M/I/D 1.50>>"},
        {transition(K::Split, 1.5, false), "/Trans<</Type/Trans/S/Split/Dm/V/M/O/D 1.50>>"},
        {transition(K::Box, 1, true), "/Trans<</Type/Trans/S/Box/M/I/D 1.00>>"},
        {transition(K::Blinds, 1, false), "/Trans<</Type/Trans/S/Blinds/Dm/V/D 1.00>>"},
        {transition(K::Comb, 1, true), "/Trans<</Type/Trans/S/Glitter/Di 0/D 1.00>>"},
        {transition(K::Cover, 1, true), "/Trans<</Type/Trans/S/Cover/Di 0/D 1.00>>"},
        {transition(K::Dissolve, 1, true), "/Trans<</Type/Trans/S/Dissolve/D 1.00>>"},
        {transition(K::Fade, 1, true), "/Trans<</Type/Trans/S/Fade/D 1.00>>"},
        {transition(K::Push, 1, true), "/Trans<</Type/Trans/S/Push/Di 0/D 1.00>>"},
        {transition(K::Uncover, 1, true), "/Trans<</Type/Trans/S/Uncover/Di 0/D 1.00>>"},
        {transition(K::Wipe, 1, true), "/Trans<</Type/Trans/S/Wipe/Di 0/D 1.00>>"},
        {transition(K::ZoomIn, 75, false), "/Trans<</Type/Trans/S/Fly/M/I/SS 0.01/D 60.00>>"},
        {transition(K::ZoomOut, -1, true), "/Trans<</Type/Trans/S/Fly/M/O/SS 0.01/D 0.00>>"},
        {transition(K::Fade, std::numeric_limits<double>::quiet_NaN(), true), "/Trans<</Type/Trans/S/Fade/D 0.00>>"},
    };
    for (const auto& [t, want] : cases) EXPECT_EQ(trans_dict(t), want);
}

std::string three_pages() {
    // Objects are numbered from 1 in list order, so the pages are objects 3, 4 and 5. They differ
    // on purpose: the second has a space inside "/Type /Page", and the third ends in a nested
    // dictionary, so a new entry must go before the last ">>" and not the first.
    return hand_file({"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R 4 0 R 5 0 R]/Count 3>>",
                      "<</Type/Page/Parent 2 0 R/MediaBox[0 0 10 10]>>", "<</Type /Page/Parent 2 0 R>>",
                      "<</Type/Page/Parent 2 0 R/Group<</S/Transparency/CS/DeviceRGB>>>>"},
                     "/ID[<01><02>]");
}

TEST(Entries, PageEntries) {
    const std::string in = three_pages();
    const Bytes input = bytes_of(in);
    // Nothing present: the same bytes, no table.
    EXPECT_EQ(add_page_entries(input, {std::nullopt, std::nullopt}), input);
    EXPECT_EQ(add_page_entries(input, {}), input);

    // The second page has no entry and is not rewritten. The fourth entry lies past the last page
    // and is ignored, not treated as an error.
    const auto out = add_page_entries(input, {"/Dur 3.00", std::nullopt, "/Rotate 90", "/Beyond 1"});
    ASSERT_TRUE(out);
    const std::string o = text_of(*out);
    const std::string p1 = "3 0 obj\n<</Type/Page/Parent 2 0 R/MediaBox[0 0 10 10]/Dur 3.00>>\nendobj\n";
    const std::string p3 =
        "5 0 obj\n<</Type/Page/Parent 2 0 R/Group<</S/Transparency/CS/DeviceRGB>>/Rotate 90>>\nendobj\n";
    const std::size_t xref = in.size() + p1.size() + p3.size();
    // The update is appended and the input stays as its prefix. Object 4 is unchanged, so the
    // table needs two sections, "3 1" and "5 1". No object number is new, so /Size stays 6, and
    // /Prev gives the offset of the old "xref" keyword; the +1 steps over the newline matched
    // before it, which keeps "startxref" from matching.
    EXPECT_EQ(o, in + p1 + p3 + "xref\n3 1\n" + test::xref_entry(in.size()) + "5 1\n" +
                     test::xref_entry(in.size() + p1.size()) + "trailer\n<</Size 6/Root 1 0 R/ID[<01><02>]/Prev " +
                     std::to_string(in.rfind("\nxref\n") + 1) + ">>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");

    // A page that is not a page dictionary, or has no ">>", fails the whole update.
    const std::string odd = hand_file({"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R 4 0 R]/Count 2>>",
                                       "<</Type/Page>>", "<</Type/Font>>"});
    // The second kid is a font. It does no harm while only the first page gets an entry, but fails
    // the update once it is given one itself.
    EXPECT_TRUE(add_page_entries(bytes_of(odd), {"/Dur 1.00"}));
    EXPECT_FALSE(add_page_entries(bytes_of(odd), {"/Dur 1.00", "/Dur 1.00"}));
    EXPECT_FALSE(add_page_entries(bytes_of(hand_file({"<</Type/Catalog>>"})), {"/Dur 1.00"}));
}

TEST(Entries, CatalogEntries) {
    const std::string in = three_pages();
    const Bytes input = bytes_of(in);
    // No entries means no update section: the result equals the input, as with pages.
    EXPECT_EQ(add_catalog_entries(input, ""), input);
    const auto out = add_catalog_entries(input, "/PageMode/UseOutlines");
    ASSERT_TRUE(out);
    const std::string cat = "1 0 obj\n<</Type/Catalog/Pages 2 0 R/PageMode/UseOutlines>>\nendobj\n";
    EXPECT_EQ(text_of(*out), in + cat + "xref\n1 1\n" + test::xref_entry(in.size()) +
                                 "trailer\n<</Size 6/Root 1 0 R/ID[<01><02>]/Prev " +
                                 std::to_string(in.rfind("\nxref\n") + 1) + ">>\nstartxref\n" +
                                 std::to_string(in.size() + cat.size()) + "\n%%EOF\n");
    // The root must be a dictionary to extend; an array is refused, and so are bytes too short to
    // be a file.
    EXPECT_FALSE(add_catalog_entries(bytes_of(hand_file({"[/Catalog]"})), "/PageMode/UseOutlines"));
    EXPECT_FALSE(add_catalog_entries(bytes_of("short"), "/PageMode/UseOutlines"));
}

TEST(Entries, BlendSpace) {
    struct Case {
        Standard standard;
        doc::BlendSpace space;
        bool cmyk;
    };
    // Without a standard the document's own space decides. X4 gives CMYK and A2b gives RGB
    // whichever space the document names.
    const Case cases[] = {
        {Standard::None, doc::BlendSpace::Cmyk, true}, {Standard::None, doc::BlendSpace::Rgb, false},
        {Standard::X4, doc::BlendSpace::Rgb, true},    {Standard::X4, doc::BlendSpace::Cmyk, true},
        {Standard::A2b, doc::BlendSpace::Cmyk, false}, {Standard::A2b, doc::BlendSpace::Rgb, false},
    };
    for (const auto& c : cases) EXPECT_EQ(blends_in_cmyk(c.standard, c.space), c.cmyk);

    // The third page already has a group: it keeps it, and gets no second /Group key.
    const Bytes input = bytes_of(three_pages());
    const auto out = add_blend_space(input, {true, false, true}, true);
    ASSERT_TRUE(out);
    EXPECT_EQ(body_of(*out, 3),
              "\n<</Type/Page/Parent 2 0 R/MediaBox[0 0 10 10]/Group<</Type/Group/S/Transparency/CS/DeviceCMYK>>>>\n");
    // An equal start offset shows that no newer copy of object 5 was appended.
    EXPECT_EQ(Index(*out).object(5)->begin, Index(input).object(5)->begin);
    // The list may be shorter than the page count; the third page then counts as not flagged.
    const auto rgb = add_blend_space(input, {false, true}, false);
    ASSERT_TRUE(rgb);
    EXPECT_EQ(body_of(*rgb, 4), "\n<</Type /Page/Parent 2 0 R/Group<</Type/Group/S/Transparency/CS/DeviceRGB>>>>\n");
    // Only pages that have a group already: nothing to write.
    EXPECT_EQ(add_blend_space(input, {false, false, true}, true), input);
}

// The engine's chain on a written file: blend groups, viewer entries, durations, transitions,
// each on the bytes before it; readers accept every step and the newest copy of each page holds
// all three entries.
TEST(Entries, Chain) {
    Bytes bytes = test::written_file(3, writer::Settings::for_standard(Standard::X4));
    ASSERT_FALSE(bytes.empty());
    pdfx::cmyk_group_spaces(bytes);
    const auto x4 = pdfx::make_pdfx4(bytes, "Chain");
    ASSERT_TRUE(x4);
    // The document asks for RGB, but X4 turns that into CMYK, which the /DeviceCMYK check on the
    // first page relies on.
    const auto groups = add_blend_space(*x4, {true, false, true}, blends_in_cmyk(Standard::X4, doc::BlendSpace::Rgb));
    ASSERT_TRUE(groups);
    const auto viewer = add_catalog_entries(*groups, "/PageMode/FullScreen/PageLayout/SinglePage");
    ASSERT_TRUE(viewer);
    const auto durations = add_page_entries(*viewer, {"/Dur 2.00", "/Dur 2.00", "/Dur 2.00"});
    ASSERT_TRUE(durations);
    // Each step must extend the newest copy of a page. Working from an older copy would drop the
    // /Group or /Dur added before it.
    const auto trans = add_transitions(*durations, {transition(doc::TransitionKind::Split, 1.5, true), std::nullopt,
                                                    transition(doc::TransitionKind::Fade, 1, false)});
    ASSERT_TRUE(trans);
    for (const Bytes* step : {&*groups, &*viewer, &*durations, &*trans}) {
        const auto check = test::qpdf_check("chain.pdf", *step);
        EXPECT_EQ(check.status, 0) << check.output;
        // Adding to a dictionary that an earlier step already extended could repeat a key, so the
        // reader's message is searched for as well as the exit status.
        EXPECT_EQ(check.output.find("duplicated key"), std::string::npos) << check.output;
    }
    const auto gs = test::ghostscript("chain.pdf", *trans);
    EXPECT_EQ(gs.status, 0) << gs.output;
    EXPECT_EQ(pdfx::check_pdfx4(*trans), std::vector<std::string>{});

    QPDF q;
    // QPDF reads from this memory without copying it, so trans has to outlive q.
    q.processMemoryFile("chain", reinterpret_cast<const char*>(trans->data()), trans->size());
    auto pages = QPDFPageDocumentHelper(q).getAllPages();
    ASSERT_EQ(pages.size(), 3u);
    auto first = pages[0].getObjectHandle();
    EXPECT_EQ(first.getKey("/Group").getKey("/CS").getName(), "/DeviceCMYK");
    EXPECT_EQ(first.getKey("/Dur").getNumericValue(), 2.0);
    EXPECT_EQ(first.getKey("/Trans").getKey("/S").getName(), "/Split");
    EXPECT_FALSE(pages[1].getObjectHandle().hasKey("/Group"));
    EXPECT_FALSE(pages[1].getObjectHandle().hasKey("/Trans"));
    EXPECT_EQ(q.getRoot().getKey("/PageMode").getName(), "/FullScreen");
    EXPECT_TRUE(q.getRoot().hasKey("/OutputIntents"));
    // QPDF repairs some damage and only warns, so a successful load is not enough. The question
    // comes last because objects are parsed when first used, and that can add warnings.
    EXPECT_FALSE(q.anyWarnings());
}

TEST(Entries, FailuresKeepTheBytes) {
    const std::string xref_stream(test::XREF_STREAM_FILE);
    const Bytes input = bytes_of(xref_stream);
    // A refusal gives an empty result, which a caller can tell apart from "nothing to add", where
    // the input bytes come back.
    EXPECT_FALSE(add_page_entries(input, {"/Dur 1.00"}));
    EXPECT_FALSE(add_catalog_entries(input, "/PageMode/UseOutlines"));
    EXPECT_FALSE(add_blend_space(input, {true}, true));
    EXPECT_FALSE(add_transitions(input, {transition(doc::TransitionKind::Fade, 1, true)}));
    EXPECT_EQ(text_of(input), xref_stream);
}

}  // namespace
}  // namespace entries_test
}  // namespace brivane::pdf::transitions
