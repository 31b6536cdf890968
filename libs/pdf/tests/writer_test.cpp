/*
 * Checks the PDF writer from single tokens up to whole files read back by other programs. The
 * Syntax and Objects tests compare serialized bytes exactly, because later passes find and splice
 * text in the finished file. The Document tests mostly build one shared two-page file through
 * settings_for and small_file, then parse it by hand, with QPDF and with command-line readers.
 * Objects are reserved or added first and finish() turns them into bytes, so a mistake made while
 * building shows up only in what finish() returns. The date is fixed, which lets tests expect
 * literal date text and identical bytes.
 */
#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "pdf/writer/document.h"
#include "pdf/writer/syntax.h"
#include "support.h"

namespace brivane::pdf::writer {
namespace writer_test {
namespace {

constexpr std::int64_t DEC_17_0930 = 1797499800;  // 2026-12-17 09:30:00 UTC

// Returns an empty string when serialization fails, since a failed call leaves its output
// untouched. EXPECT is used because gtest's ASSERT macros need a function that returns void.
std::string ser(const Object& o) {
    std::string s;
    EXPECT_TRUE(serialize(s, o));
    return s;
}

// Bytes outside 0x21 to 0x7E, the PDF delimiters and # itself become # and two uppercase hex
// digits, so a space (0x20) gives #20. An empty name is legal and is a lone slash.
TEST(Syntax, Names) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Type", "/Type"},
        {"Spot Red", "/Spot#20Red"},
        {"video/mp4", "/video#2Fmp4"},
        {"a#b", "/a#23b"},
        {"()<>[]{}%", "/#28#29#3C#3E#5B#5D#7B#7D#25"},
        {"\xC3\xA9", "/#C3#A9"},
        {"~!", "/~!"},
        {"\x7F\x20\x21", "/#7F#20!"},
        {"", "/"},
    };
    for (const auto& [in, want] : cases) {
        std::string out;
        ASSERT_TRUE(append_name(out, in));
        EXPECT_EQ(out, want) << in;
    }
    // A zero byte has no spelling in a PDF name, so the call must refuse it and leave the output
    // as it was. The length 3 is passed explicitly because a string_view made from the bare
    // literal would end at the zero.
    std::string out = "x";
    EXPECT_FALSE(append_name(out, std::string_view("a\0b", 3)));
    EXPECT_EQ(out, "x");
}

TEST(Syntax, Strings) {
    // A carriage return has to be escaped because a PDF reader turns a raw one inside a literal
    // string into a line feed. The line feed, zero and 0xFF bytes survive as they are.
    const std::pair<std::string_view, std::string_view> literals[] = {
        {"plain", "(plain)"},
        {"a(b)c\\", "(a\\(b\\)c\\\\)"},
        {"cr\rlf\n", "(cr\\rlf\n)"},
        {std::string_view("\0\xFF", 2), std::string_view("(\0\xFF)", 4)},
    };
    for (const auto& [in, want] : literals) {
        std::string out;
        append_literal(out, in);
        EXPECT_EQ(out, want);
    }
    // Plain ASCII stays a literal string; other text becomes UTF-16BE in hex behind the FEFF mark.
    // For the surrogate pair, U+1F600 minus 0x10000 is 0xF600: its top ten bits (0x3D) give D83D
    // and its low ten (0x200) give DE00. An ill-formed byte turns into U+FFFD rather than failing
    // the call.
    const std::pair<std::string_view, std::string_view> texts[] = {
        {"Report (final)", "(Report \\(final\\))"},
        {"tab\there", "(tab\there)"},
        {"\xC3\xA9t\xC3\xA9", "<FEFF00E9007400E9>"},
        {"\xF0\x9F\x98\x80", "<FEFFD83DDE00>"},  // outside the BMP: a surrogate pair
        {"a\xFF", "<FEFF0061FFFD>"},             // ill-formed UTF-8
        {"\x01", "<FEFF0001>"},
        {"", "()"},
    };
    for (const auto& [in, want] : texts) {
        std::string out;
        append_text_string(out, in);
        EXPECT_EQ(out, want);
    }
    std::string hex;
    append_hex(hex, "\x01\xAB");
    EXPECT_EQ(hex, "<01AB>");
}

// Reals are written with just enough digits to read back as the same float, and never with an
// exponent, which PDF syntax lacks: 1e-7 must come out as 0.0000001. Negative zero loses its sign.
TEST(Syntax, Reals) {
    const std::pair<float, std::string_view> cases[] = {
        {0.5f, "0.5"},
        {-0.0f, "0"},
        {72.0f, "72"},
        {-12.5f, "-12.5"},
        {1.0f / 3, "0.33333334"},
        {595.2756f, "595.2756"},
        {1e-7f, "0.0000001"},
        {0.1f, "0.1"},
        {16777216.0f, "16777216"},
    };
    for (const auto& [v, want] : cases) {
        std::string out;
        ASSERT_TRUE(append_real(out, v));
        EXPECT_EQ(out, want);
    }
    // PDF has no token for NaN or infinity, so the call fails without writing even a partial
    // number.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()}) {
        std::string out;
        EXPECT_FALSE(append_real(out, bad));
        EXPECT_TRUE(out.empty());
    }
}

TEST(Objects, CompactSyntax) {
    Dict replaced{{"Z", 1}, {"A", 2}};
    replaced.set("Z", 3);
    // A space appears only where two tokens would otherwise run together. After an empty name, 1
    // needs one, or "/ 1" would read as the name /1, while a following name brings its own slash.
    // Doubles are narrowed to single precision first, which is why 1e30 prints as the exact value
    // of the nearest float.
    const std::pair<Object, std::string_view> cases[] = {
        {Dict{{"Type", name("Page")}, {"Parent", Ref{2}}, {"MediaBox", rect_array(0, 0, 612, 792)}},
         "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]>>"},
        {Array{1, 2.5, name("x"), true, Null{}, Ref{3}, false}, "[1 2.5/x true null 3 0 R false]"},
        {Array{name(""), 1, name(""), name("a")}, "[/ 1//a]"},
        {Array{literal("a"), hex_string("\x01"), text("b"), -4}, "[(a)<01>(b)-4]"},
        {Dict{{"Size", 12}, {"Root", Ref{1}}, {"ID", Array{hex_string("ab"), hex_string("ab")}}},
         "<</Size 12/Root 1 0 R/ID[<6162><6162>]>>"},
        {replaced, "<</Z 3/A 2>>"},  // insertion order, never sorted; a second set replaces in place
        {Dict{{"A", Dict{}}, {"B", Array{}}}, "<</A<<>>/B[]>>"},
        {Array{0.1, 1e30}, "[0.1 1000000015047466219876688855040]"},
    };
    for (const auto& [o, want] : cases) EXPECT_EQ(ser(o), want);

    // The NaN sits two levels down, after part of the array could already have been written. The
    // output must still be rolled back to what the caller passed in.
    std::string out = "keep";
    EXPECT_FALSE(serialize(out, Array{1, Dict{{"X", std::nan("")}}}));
    EXPECT_EQ(out, "keep");
}

TEST(Objects, TransparencyGroupBytes) {
    const std::pair<Dict, std::string_view> cases[] = {
        {transparency_group(true), "/Group<</Type/Group/S/Transparency/I true/CS/DeviceRGB>>"},
        {transparency_group(false), "/Group<</Type/Group/S/Transparency/CS/DeviceRGB>>"},
        {transparency_group(false, GroupSpace::DeviceGray), "/Group<</Type/Group/S/Transparency/CS/DeviceGray>>"},
    };
    // Dropping two characters at each end removes the outer << and >>, leaving the entry as it
    // would stand inside a page dictionary.
    for (const auto& [g, want] : cases) {
        const std::string s = ser(Dict{{"Group", g}});
        EXPECT_EQ(s.substr(2, s.size() - 4), want);
    }
    // The lengths the in-place colour-space rewrite depends on.
    EXPECT_EQ(std::get<1>(cases[0]).size(), 56u);
    // Seven bytes fewer than the isolated group, which is the length of "/I true". The loop above
    // ties these expected texts to the written bytes, so measuring the texts is enough.
    EXPECT_EQ(std::get<1>(cases[1]).size(), 49u);
}

TEST(Metadata, Dates) {
    struct Case {
        std::int64_t seconds;
        DateTime want;
    };
    // -1 must round down into the previous day, not toward zero. 2024 has a 29 February, while
    // 1900 is no leap year, so noon on 1 March is 59.5 days after its start. Month 0 marks the two
    // extreme inputs, where only the clamped year is compared exactly.
    const Case cases[] = {
        {0, {1970, 1, 1, 0, 0, 0}},
        {-1, {1969, 12, 31, 23, 59, 59}},
        {DEC_17_0930, {2026, 12, 17, 9, 30, 0}},
        {1709251199, {2024, 2, 29, 23, 59, 59}},
        {-2203848000, {1900, 3, 1, 12, 0, 0}},
        {std::numeric_limits<std::int64_t>::max(), {9999, 0, 0, 0, 0, 0}},
        {std::numeric_limits<std::int64_t>::min(), {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const DateTime t = DateTime::from_unix(c.seconds);
        EXPECT_EQ(t.year, c.want.year) << c.seconds;
        if (c.want.month == 0) {  // clamped: every field in range
            EXPECT_TRUE(t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 && t.hour <= 23);
            continue;
        }
        EXPECT_EQ(t, c.want) << c.seconds;
    }
    const DateTime t = DateTime::from_unix(DEC_17_0930);
    EXPECT_EQ(t.pdf(), "D:20261217093000+00'00'");
    EXPECT_EQ(t.xmp(), "2026-12-17T09:30:00+00:00");
}

// The author's name holds a non-ASCII letter on purpose, so each file made here exercises UTF-16
// in the Info dictionary and UTF-8 in the XMP packet.
Settings settings_for(Standard standard, std::string title = "Quarterly Report (draft)") {
    Settings s = Settings::for_standard(standard);
    s.meta.title = std::move(title);
    s.meta.authors = {"Anna M\xC3\xBCller"};
    s.meta.creator = "Brivane";
    s.meta.producer = "Brivane";
    s.meta.date = DateTime::from_unix(DEC_17_0930);
    return s;
}

// The name Fm1 must match the XObject key that small_file puts in the page's resources.
// ReadBackByQpdf compares the decoded stream's size with this text's length.
constexpr const char* PAGE1_CONTENT = "q 1 0 0 RG 10 10 100 50 re S /Fm1 Do Q";

// Two pages with content, a named colour space, an annotation and a group form.
Bytes small_file(Settings settings) {
    Document doc(std::move(settings));
    // The link on the first page points at the second, so the second page's number is needed
    // before its contents exist. put_page must fill it later, or finish() reports an object
    // reserved but never written.
    const Ref second = doc.reserve();
    const Ref form = doc.add_stream(Dict{{"Type", name("XObject")},
                                         {"Subtype", name("Form")},
                                         {"BBox", rect_array(0, 0, 10, 10)},
                                         {"Group", transparency_group(true)}},
                                    "0 0 10 10 re f", true);
    const Ref content = doc.add_stream(Dict{}, PAGE1_CONTENT, true);
    Page p;
    p.width = 595.2756;
    p.height = 841.8898;
    // Boxes are given with y running down from the top edge and written with y running up. This
    // trim box has equal margins of 20 above and below, so it reads the same either way. The bleed
    // box is the one that shows the flip: 841.8898 - 840 = 1.8898 and 841.8898 - 2 = 839.8898.
    p.trim = geom::Rect{10, 20, 585.2756, 821.8898};
    p.bleed = geom::Rect{1, 2, 594, 840};
    p.resources = Dict{{"XObject", Dict{{"Fm1", form}}}};
    p.contents = content;
    p.annots = Array{Dict{{"Type", name("Annot")},
                          {"Subtype", name("Link")},
                          {"Rect", rect_array(10, 10, 50, 30)},
                          {"Border", Array{0, 0, 0}},
                          {"Dest", Array{second, name("XYZ"), 0, 800, Null{}}}}};
    doc.add_page(p);
    Page q;
    q.width = 300;
    q.height = 400;
    q.resources = Dict{{"ColorSpace", Dict{{"Spot Red", name("DeviceRGB")}}}};
    // The explicit length keeps the embedded zero, and its 16 bytes take in the literal's own
    // terminating zero. The CR LF pair and 0xFF would expose any newline or text conversion on the
    // way to the file.
    q.contents = doc.add_stream(Dict{}, std::string("binary\0\xFF\r\n data", 16), false);
    q.extra.set("Tabs", name("S"));
    doc.put_page(second, q);
    auto bytes = doc.finish();
    // gtest evaluates the streamed error() only when the check fails, so it is not called on a
    // successful result. After a failure the caller gets empty bytes and its own checks fail too.
    EXPECT_TRUE(bytes) << bytes.error();
    return bytes ? *bytes : Bytes{};
}

TEST(Document, FileLayout) {
    const Bytes bytes = small_file(settings_for(Standard::None));
    const std::string_view t = as_text(bytes);
    ASSERT_TRUE(t.starts_with("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"));
    ASSERT_TRUE(t.ends_with("%%EOF\n"));

    const std::size_t sx = t.rfind("startxref\n");
    // Skips the ten characters of "startxref\n"; stoul then stops at the line feed after the
    // number.
    const std::size_t xref = std::stoul(std::string(t.substr(sx + 10)));
    ASSERT_EQ(t.substr(xref, 5), "xref\n");
    const std::size_t trailer = t.find("trailer\n", xref);
    std::string_view table = t.substr(xref + 5, trailer - xref - 5);
    const std::size_t header_end = table.find('\n');
    // The subsection header reads "0 N", so two characters are skipped to reach N. N counts the
    // free entry 0 as well, which is why the loop below starts at 1.
    const std::size_t size = std::stoul(std::string(table.substr(2, header_end - 2)));
    table.remove_prefix(header_end + 1);
    // Readers find entry n by multiplying, so each must be exactly 20 bytes: ten offset digits, a
    // space, five generation digits, a space, the type letter and a two-byte line end.
    ASSERT_EQ(table.size(), 20 * size);
    EXPECT_EQ(table.substr(0, 20), "0000000000 65535 f\r\n");
    for (std::size_t n = 1; n < size; ++n) {
        const std::string_view entry = table.substr(20 * n, 20);
        ASSERT_EQ(entry.substr(10), " 00000 n\r\n");
        const std::size_t at = std::stoul(std::string(entry.substr(0, 10)));
        const std::string header = std::to_string(n) + " 0 obj\n";
        // An object header has to begin a line. A text search for "\n2 0 obj" then cannot stop
        // inside "12 0 obj".
        EXPECT_EQ(t[at - 1], '\n');
        EXPECT_EQ(t.substr(at, header.size()), header);
        EXPECT_NE(t.find("endobj\n", at), std::string_view::npos);
    }
    // trailer\n<</Size N/Root 1 0 R/Info I 0 R/ID[<32 hex><32 hex>]>>\nstartxref\nX\n%%EOF\n
    std::string_view tail = t.substr(trailer);
    // The catalog is object 1 and the page tree object 2, so both can be spelled out. The Info
    // number depends on how many objects came before it, so its digits are skipped instead.
    const std::string head = "trailer\n<</Size " + std::to_string(size) + "/Root 1 0 R/Info ";
    ASSERT_TRUE(tail.starts_with(head)) << tail;
    tail.remove_prefix(head.size());
    const std::size_t info_digits = tail.find_first_not_of("0123456789");
    ASSERT_GT(info_digits, 0u);
    tail.remove_prefix(info_digits);
    ASSERT_TRUE(tail.starts_with(" 0 R/ID[<")) << tail;
    tail.remove_prefix(9);
    const std::string_view id = tail.substr(0, 32);
    EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string_view::npos);
    // A new file carries the same identifier twice. Comparing the whole remainder also proves that
    // nothing stands between the trailer and the end of the file.
    EXPECT_EQ(tail.substr(32),
              std::string("><") + std::string(id) + ">]>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");

    // Fixed texts the later passes search for.
    for (std::string_view needle :
         {"<</Type/Page/Parent 2 0 R/MediaBox[0 0 595.2756 841.8898]",
          "/Group<</Type/Group/S/Transparency/I true/CS/DeviceRGB>>", "/Annots[<</Type/Annot/Subtype/Link/",
          "/Spot#20Red", "/Length ", "<</Type/Pages/Kids[", "</rdf:RDF>", "/Title(Quarterly Report \\(draft\\))",
          "/CreationDate(D:20261217093000+00'00')/ModDate(D:20261217093000+00'00')"})
        EXPECT_NE(t.find(needle), std::string_view::npos) << needle;
    // /XRef and /ObjStm matter most here: in-place updates need a classic table and trailer, and
    // refuse a file that ends in a cross-reference stream.
    for (std::string_view absent : {"/Encrypt", "/Type3", "/PageMode", "/OpenAction", "/ObjStm", "/XRef"})
        EXPECT_EQ(t.find(absent), std::string_view::npos) << absent;

    const Bytes x4 = small_file(settings_for(Standard::X4));
    EXPECT_TRUE(as_text(x4).starts_with("%PDF-1.6\n%\xE2\xE3\xCF\xD3\n"));
}

TEST(Document, ReadBackByQpdf) {
    const Bytes bytes = small_file(settings_for(Standard::None, "\xC3\x89t\xC3\xA9 (draft)"));
    QPDF q;
    // This only silences printing; anyWarnings() still reports them.
    q.setSuppressWarnings(true);
    q.processMemoryFile("small", reinterpret_cast<const char*>(bytes.data()), bytes.size());
    EXPECT_FALSE(q.anyWarnings());
    auto pages = QPDFPageDocumentHelper(q).getAllPages();
    ASSERT_EQ(pages.size(), 2u);
    auto box = [](QPDFObjectHandle page, const char* key) {
        std::vector<double> v;
        for (auto& n : page.getKey(key).getArrayAsVector()) v.push_back(n.getNumericValue());
        return v;
    };
    // The ASSERT returns from the lambda alone, so a box of the wrong length is recorded and the
    // test goes on. The tolerance of 1e-3 used here absorbs the narrowing of coordinates to single
    // precision.
    auto near = [](std::vector<double> got, std::vector<double> want) {
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-3);
    };
    auto p1 = pages[0].getObjectHandle();
    near(box(p1, "/MediaBox"), {0, 0, 595.2756, 841.8898});
    near(box(p1, "/TrimBox"), {10, 20, 585.2756, 821.8898});  // y flipped from the top-left boxes
    near(box(p1, "/BleedBox"), {1, 1.8898, 594, 839.8898});
    // getStreamData undoes the stream's filters, so this is the length of the plain content and
    // not of the bytes stored in the file.
    EXPECT_EQ(p1.getKey("/Contents").getStreamData()->getSize(), std::string_view(PAGE1_CONTENT).size());
    auto p2 = pages[1].getObjectHandle();
    EXPECT_TRUE(p2.getKey("/Resources").getKey("/ColorSpace").hasKey("/Spot Red"));
    auto raw = p2.getKey("/Contents").getStreamData();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize()),
              std::string("binary\0\xFF\r\n data", 16));
    auto dest = p1.getKey("/Annots").getArrayItem(0).getKey("/Dest").getArrayItem(0);
    // Compares object numbers, not contents: the link must refer to the page object itself,
    // through the number reserved before the page was written.
    EXPECT_EQ(dest.getObjGen(), p2.getObjGen());

    auto info = q.getTrailer().getKey("/Info");
    EXPECT_EQ(info.getKey("/Title").getUTF8Value(), "\xC3\x89t\xC3\xA9 (draft)");
    EXPECT_EQ(info.getKey("/Author").getUTF8Value(), "Anna M\xC3\xBCller");
    EXPECT_EQ(info.getKey("/Producer").getUTF8Value(), "Brivane");
    auto id = q.getTrailer().getKey("/ID");
    ASSERT_EQ(id.getArrayNItems(), 2);
    EXPECT_EQ(id.getArrayItem(0).getStringValue().size(), 16u);
    auto meta = q.getRoot().getKey("/Metadata");
    // The XMP packet stays unfiltered so that it can be found by searching the raw bytes, as
    // FileLayout does with </rdf:RDF>.
    EXPECT_FALSE(meta.getDict().hasKey("/Filter"));
    const std::string xmp = meta.getStreamData()->getSize()
                                ? std::string(reinterpret_cast<const char*>(meta.getStreamData()->getBuffer()),
                                              meta.getStreamData()->getSize())
                                : "";
    for (std::string_view needle :
         {"<rdf:li xml:lang=\"x-default\">\xC3\x89t\xC3\xA9 (draft)</rdf:li>", "<rdf:li>Anna M\xC3\xBCller</rdf:li>",
          "<xmp:CreatorTool>Brivane</xmp:CreatorTool>", "<pdf:Producer>Brivane</pdf:Producer>",
          "<xmp:CreateDate>2026-12-17T09:30:00+00:00</xmp:CreateDate>",
          "<xmp:ModifyDate>2026-12-17T09:30:00+00:00</xmp:ModifyDate>",
          "<xmpMM:DocumentID>uuid:", "<xmpMM:InstanceID>uuid:", "<xmpMM:VersionID>1</xmpMM:VersionID>",
          "<xmpMM:RenditionClass>default</xmpMM:RenditionClass>"})
        EXPECT_NE(xmp.find(needle), std::string::npos) << needle;
    // These markers belong to the conformance modes, so a plain file must not claim them.
    EXPECT_EQ(xmp.find("pdfaid"), std::string::npos);
    EXPECT_EQ(xmp.find("pdf:Trapped"), std::string::npos);
}

TEST(Document, IndependentReaders) {
    struct Case {
        const char* file;
        Standard standard;
    };
    for (const Case c :
         {Case{"plain.pdf", Standard::None}, Case{"x4.pdf", Standard::X4}, Case{"a2b.pdf", Standard::A2b}}) {
        // The title needs three treatments at once: UTF-16 for its accent in the Info dictionary,
        // and escapes for <, > and & in the XMP, where it must not open a tag.
        const Bytes bytes = small_file(settings_for(c.standard, "Caf\xC3\xA9 <notes> & more"));
        const auto check = test::qpdf_check(c.file, bytes);
        EXPECT_EQ(check.status, 0) << c.file << "\n" << check.output;
        EXPECT_NE(check.output.find("No syntax or stream encoding errors"), std::string::npos) << check.output;
        const auto gs = test::ghostscript(c.file, bytes);
        EXPECT_EQ(gs.status, 0) << c.file << "\n" << gs.output;
        // Leaving out the first letter matches both "Error" and "error", since Ghostscript can
        // report problems and still exit with status 0.
        EXPECT_EQ(gs.output.find("rror"), std::string::npos) << gs.output;
        const auto info = test::pdfinfo(c.file, bytes);
        ASSERT_EQ(info.status, 0) << info.output;
        const auto xmp = test::pdfinfo(c.file, bytes, "-meta");
        ASSERT_EQ(xmp.status, 0) << xmp.output;
        EXPECT_NE(info.output.find("Pages:           2"), std::string::npos) << info.output;
        EXPECT_NE(info.output.find("Title:           Caf\xC3\xA9 <notes> & more"), std::string::npos) << info.output;
        EXPECT_NE(info.output.find("Author:          Anna M\xC3\xBCller"), std::string::npos) << info.output;
        EXPECT_NE(info.output.find("CreationDate:    Thu Dec 17 09:30:00 2026 UTC"), std::string::npos) << info.output;
        EXPECT_NE(xmp.output.find("Caf\xC3\xA9 &lt;notes&gt; &amp; more"), std::string::npos) << xmp.output;
    }
}

TEST(Document, ConformanceModes) {
    const Bytes a2b = small_file(settings_for(Standard::A2b));
    QPDF q;
    q.setSuppressWarnings(true);
    q.processMemoryFile("a2b", reinterpret_cast<const char*>(a2b.data()), a2b.size());
    auto intents = q.getRoot().getKey("/OutputIntents");
    ASSERT_EQ(intents.getArrayNItems(), 1);
    auto intent = intents.getArrayItem(0);
    EXPECT_EQ(intent.getKey("/S").getName(), "/GTS_PDFA1");
    auto profile = intent.getKey("/DestOutputProfile");
    // Three components, to agree with the RGB signature read from the profile below.
    EXPECT_EQ(profile.getDict().getKey("/N").getIntValue(), 3);
    auto icc = profile.getStreamData();  // decoded
    // An ICC header is 128 bytes long, so this must hold before byte 8 and bytes 16 to 19 are
    // read.
    ASSERT_GT(icc->getSize(), 128u);
    EXPECT_EQ(icc->getBuffer()[8], 2);  // ICC major version 2
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(icc->getBuffer()) + 16, 4), "RGB ");
    const std::string_view t = as_text(a2b);
    EXPECT_NE(t.find("<pdfaid:part>2</pdfaid:part>"), std::string_view::npos);
    EXPECT_NE(t.find("<pdfaid:conformance>B</pdfaid:conformance>"), std::string_view::npos);

    const Bytes x4 = small_file(settings_for(Standard::X4));
    EXPECT_NE(as_text(x4).find("<pdf:Trapped>False</pdf:Trapped>"), std::string_view::npos);
    EXPECT_EQ(as_text(x4).find("/Trapped"), std::string_view::npos);  // Info gains it with the output intent
    EXPECT_EQ(as_text(x4).find("/OutputIntents"), std::string_view::npos);
}

TEST(Document, FixedTimeGivesSameBytes) {
    const Bytes a = small_file(settings_for(Standard::A2b));
    const Bytes b = small_file(settings_for(Standard::A2b));
    // Equality holds only if the identifiers come from the input and not from a clock or random
    // source. The different title below shows that they still depend on the document.
    EXPECT_EQ(a, b);
    const Bytes c = small_file(settings_for(Standard::A2b, "Another title"));
    auto id = [](const Bytes& x) {
        const std::string_view t = as_text(x);
        return std::string(t.substr(t.rfind("/ID[")));
    };
    EXPECT_NE(id(a), id(c));
    const auto document_id = [](const Bytes& x) {
        const std::string_view t = as_text(x);
        // Sixty characters cover the 18 of the tag, the 5 of "uuid:" and a UUID in its usual
        // 36-character form.
        return std::string(t.substr(t.find("<xmpMM:DocumentID>"), 60));
    };
    EXPECT_EQ(document_id(a), document_id(b));
    EXPECT_NE(document_id(a), document_id(c));
}

TEST(Document, Errors) {
    struct Case {
        const char* what;
        std::function<void(Document&)> steps;
        std::string_view message;
    };
    // The steps themselves report nothing; the document keeps the first error and finish() returns
    // it. Each case gets a new document, whose first free number is 3. The size 1e39 is finite as
    // a double but exceeds the largest float, about 3.4e38. In the last case object 3 is also left
    // unwritten, yet the misuse of 99 is reported because it is noticed first.
    const Case cases[] = {
        {"non-finite",
         [](Document& d) {
             d.add(Array{1.0, std::nan("")});
         },
         "object 3 holds a value PDF cannot write"},
        {"never written", [](Document& d) { d.reserve(); }, "object 3 was reserved but never written"},
        {"written twice",
         [](Document& d) {
             const Ref r = d.add(1);
             d.put(r, 2);
         },
         "object 3 is written twice"},
        {"unreserved", [](Document& d) { d.put(Ref{40}, 1); }, "object 40 was never reserved"},
        {"page group",
         [](Document& d) {
             Page p;
             p.width = p.height = 10;
             p.extra.set("Group", transparency_group(false));
             d.add_page(p);
         },
         "/Group is added to the finished file, not written with the page"},
        {"page size",
         [](Document& d) {
             Page p;
             p.width = 1e39;  // beyond single precision
             p.height = 10;
             d.add_page(p);
         },
         "page size 1e+39 × 10 cannot be written"},
        {"open action", [](Document& d) { d.set_catalog("OpenAction", Array{}); },
         "/OpenAction is added to the finished file, not written with the catalog"},
        {"filter twice",
         [](Document& d) {
             d.add_stream(Dict{{"Filter", name("DCTDecode")}}, "x", true);
         },
         "stream 3 already names a filter"},
        {"first wins",
         [](Document& d) {
             d.reserve();
             d.put(Ref{99}, 1);
         },
         "object 99 was never reserved"},
    };
    for (const auto& c : cases) {
        Document d(Settings{});
        c.steps(d);
        const auto r = d.finish();
        ASSERT_FALSE(r) << c.what;
        EXPECT_EQ(r.error(), c.message) << c.what;
    }
}

TEST(Document, DegenerateBoxesLeftOut) {
    Document d(Settings{});
    Page p;
    p.width = 100;
    p.height = 100;
    // This box has no width, as both x values are 10, and the next has an edge that is not a
    // number. Neither is an error: optional boxes that make no rectangle are dropped and finish()
    // succeeds, unlike a bad page size.
    p.trim = geom::Rect{10, 10, 10, 50};
    p.bleed = geom::Rect{0, 0, std::nan(""), 10};
    d.add_page(p);
    const auto bytes = d.finish();
    ASSERT_TRUE(bytes);
    // "/Media" is six characters, so the match must be the MediaBox itself with /Resources
    // directly after it. That leaves no room for a trim or bleed box between them.
    EXPECT_EQ(as_text(*bytes).find("Box[0 0 100 100]/Resources"), as_text(*bytes).find("/MediaBox") + 6);
    EXPECT_EQ(as_text(*bytes).find("/TrimBox"), std::string_view::npos);
}

}  // namespace
}  // namespace writer_test
}  // namespace brivane::pdf::writer
