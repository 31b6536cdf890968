/*
 * Exercises three jobs on whole PDF files held in memory: the update that turns a file into
 * PDF/X-4, the in-place change of transparency groups to CMYK, and the check that lists what keeps
 * a file from being PDF/X-4. Inputs are either typed out object by object, so that object numbers
 * and byte offsets can be worked out in the test, or come from the writer. Results are compared
 * byte for byte or handed to outside readers such as qpdf and Ghostscript. For the check, a small
 * builder assembles files that pass every plain text check, so each case adds just the one use of
 * RGB it is about. The same findings are then compared as templates with values and as finished
 * sentences.
 */
#include "pdf/pdfx.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <qpdf/QPDF.hh>

#include "color/icc_out.h"
#include "files.h"
#include "pdf/transitions.h"
#include "support.h"

namespace brivane::pdf::pdfx {
namespace pdfx_test {
namespace {

using test::bytes_of;
using test::hand_file;
using test::stream_body;
using test::text_of;

// The closing rdf:RDF tag matters: the expected result of the update is this packet with the new
// description put right in front of that tag.
const std::string XMP =
    "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
    "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n</rdf:RDF>\n</x:xmpmeta>\n"
    "<?xpacket end=\"w\"?>";

std::string body_of(ByteView b, std::uint64_t n) {
    const auto body = transitions::Index(b).body(n);
    return body ? std::string(*body) : "<none>";
}

TEST(Pdfx, Literal) {
    // Parentheses and backslashes get a backslash in front, even when the parentheses are
    // balanced; other bytes, such as the two UTF-8 bytes of the accented letter below, pass
    // through as they are.
    EXPECT_EQ(lit("Custom"), "(Custom)");
    EXPECT_EQ(lit("Report (final)"), "(Report \\(final\\))");
    EXPECT_EQ(lit("a\\b"), "(a\\\\b)");
    EXPECT_EQ(lit("caf\xC3\xA9"), "(caf\xC3\xA9)");
    // Pins the length of the text inserted into the XMP, so an edit that makes it longer or
    // shorter fails here.
    EXPECT_EQ(PDFXID_DESCRIPTION.size(), 151u);
}

// A file without Info: profile S, intent S + 1, catalog, new Info S + 2, metadata; the table in
// object-number order; the trailer gains /Info.
TEST(Pdfx, ExactUpdateWithoutInfo) {
    // Three objects make S = 4: the profile becomes object 4, the intent 5 and the new Info 6,
    // while catalog 1 and metadata 3 are written again under their old numbers.
    const std::string in = hand_file({"<</Type/Catalog/Pages 2 0 R/Metadata 3 0 R>>", "<</Type/Pages/Kids[]/Count 0>>",
                                      stream_body("/Type/Metadata/Subtype/XML", XMP + "\n")},
                                     "/ID[<AA><BB>]");
    const Bytes input = bytes_of(in);
    const auto out = make_pdfx4(input, "Report (final)");
    ASSERT_TRUE(out);
    const std::string o = text_of(*out);
    // An incremental update only appends, so the input must be an exact prefix. This has to be an
    // ASSERT: the substr on the next line would throw for an output shorter than the input.
    ASSERT_EQ(o.substr(0, in.size()), in);
    const std::string_view added = std::string_view(o).substr(in.size());

    // The profile is binary, so the view takes an explicit size; building it from a pointer alone
    // would stop at the first zero byte.
    const auto icc = color::icc_out::generic_cmyk_icc();
    const std::string profile = fmt::format("4 0 obj\n<</N 4/Length {}>>\nstream\n{}\nendstream\nendobj\n", icc.size(),
                                            std::string_view(reinterpret_cast<const char*>(icc.data()), icc.size()));
    const std::string intent =
        "5 0 obj\n<</Type/OutputIntent/S/GTS_PDFX/OutputConditionIdentifier(Custom)"
        "/OutputCondition(Brivane Generic CMYK \\(SWOP-like\\))/Info(Brivane Generic CMYK \\(SWOP-like\\))"
        "/RegistryName(http://www.color.org)/DestOutputProfile 4 0 R>>\nendobj\n";
    const std::string catalog = "1 0 obj\n<</Type/Catalog/Pages 2 0 R/Metadata 3 0 R/OutputIntents[5 0 R]>>\nendobj\n";
    const std::string info = "6 0 obj\n<</Title(Report \\(final\\))/GTS_PDFXVersion(PDF/X-4)/Trapped/False>>\nendobj\n";
    // The expected packet differs from the input only by the insertion. The input's stream data
    // also has a line feed after the packet, which the expected data and its Length leave out.
    std::string xmp = XMP;
    xmp.insert(xmp.find("</rdf:RDF>"), PDFXID_DESCRIPTION);
    const std::string metadata = fmt::format(
        "3 0 obj\n<</Type/Metadata/Subtype/XML/Length {}>>\nstream\n{}\nendstream\nendobj\n", xmp.size(), xmp);
    const std::string objects = profile + intent + catalog + info + metadata;
    ASSERT_EQ(added.substr(0, objects.size()), objects);

    // Offsets follow the order of writing, 4, 5, 1, 6, 3, not the order of the numbers: the first
    // object starts where the input ends, and each later one starts where the one before it stops.
    const std::size_t at4 = in.size();
    const std::size_t at5 = at4 + profile.size();
    const std::size_t at1 = at5 + intent.size();
    const std::size_t at6 = at1 + catalog.size();
    const std::size_t at3 = at6 + info.size();
    const std::size_t xref = at3 + metadata.size();
    // Every object gets its own subsection of one entry, even where the numbers run on, as 3 to 6
    // do here.
    auto e = [](int n, std::size_t at) { return fmt::format("{} 1\n{}", n, test::xref_entry(at)); };
    // Size is the highest object number plus one, 6 + 1 = 7. Prev must be the offset of the
    // input's own table: the search includes the line feed before "xref" so that "startxref" can't
    // match, and the + 1 steps over that line feed.
    const std::string tail = "xref\n" + e(1, at1) + e(3, at3) + e(4, at4) + e(5, at5) + e(6, at6) +
                             "trailer\n<</Size 7/Root 1 0 R/Info 6 0 R/ID[<AA><BB>]/Prev " +
                             std::to_string(in.rfind("\nxref\n") + 1) + ">>\nstartxref\n" + std::to_string(xref) +
                             "\n%%EOF\n";
    EXPECT_EQ(added.substr(objects.size()), tail);
    EXPECT_EQ(text_of(input), in);  // untouched

    const auto check = test::qpdf_check("pdfx_hand.pdf", *out);
    EXPECT_EQ(check.status, 0) << check.output;
}

TEST(Pdfx, Variants) {
    // S is 11: the catalog, the pages and nine filler objects.
    std::vector<std::string> bodies = {"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[]/Count 0>>"};
    while (bodies.size() < 10) bodies.push_back("null");
    // The loop stops at ten bodies, so S is 11: profile 11, intent 12, new Info 13. Two-digit
    // numbers also show that the references aren't tied to a single digit.
    const auto eleven = make_pdfx4(bytes_of(hand_file(bodies)), "");
    ASSERT_TRUE(eleven);
    EXPECT_NE(text_of(*eleven).find("/OutputIntents[12 0 R]>>"), std::string::npos);
    // No /Metadata: the output intent only; the empty title is an empty string.
    EXPECT_NE(text_of(*eleven).find("13 0 obj\n<</Title()/GTS_PDFXVersion(PDF/X-4)/Trapped/False>>"),
              std::string::npos);
    EXPECT_EQ(text_of(*eleven).find("pdfxid"), std::string::npos);

    // A title beyond ASCII is a text string in UTF-16 (as the XMP has it, not mojibake).
    const auto cafe = make_pdfx4(bytes_of(hand_file(bodies)), "Caf\xC3\xA9");
    ASSERT_TRUE(cafe);
    // FEFF is the byte order mark, then each character takes four hex digits: 0043 "C", 0061 "a",
    // 0066 "f", 00E9 for the letter that UTF-8 writes as C3 A9.
    EXPECT_NE(text_of(*cafe).find("<</Title<FEFF00430061006600E9>"), std::string::npos);

    // An existing Info keeps its entries and gains the two keys; /Size grows by two.
    const std::string with_info = hand_file(
        {"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[]/Count 0>>", "<< /Title (T) >>"}, "/Info 3 0 R");
    const auto info = make_pdfx4(bytes_of(with_info), "ignored");
    ASSERT_TRUE(info);
    // The Info keeps its number 3 and its own title, so the title passed in has no effect. The new
    // keys follow the last entry directly, and the space that stood before the closing brackets is
    // gone.
    EXPECT_EQ(body_of(*info, 3), "\n<< /Title (T)/GTS_PDFXVersion(PDF/X-4)/Trapped/False>>\n");
    const auto t = transitions::last_trailer(*info);
    ASSERT_TRUE(t);
    // Three objects make the old Size 4; the profile and the intent take 4 and 5, and no number is
    // spent on an Info, which gives 6.
    EXPECT_EQ(t->size, 6u);
    EXPECT_EQ(t->info, 3u);
}

TEST(Pdfx, Failures) {
    const std::string pages = "<</Type/Pages/Kids[]/Count 0>>";
    // Each file has one obstacle, and the update must then give no result at all rather than a
    // file with a part left out. The length in another object is refused although object 4 holds
    // the right number.
    const std::string cases[] = {
        // compressed metadata is never edited
        hand_file({"<</Type/Catalog/Pages 2 0 R/Metadata 3 0 R>>", pages,
                   stream_body("/Type/Metadata/Filter/FlateDecode", "xx")}),
        // a metadata object that is not there, or not a stream
        hand_file({"<</Type/Catalog/Pages 2 0 R/Metadata 7 0 R>>", pages}),
        hand_file({"<</Type/Catalog/Pages 2 0 R/Metadata 3 0 R>>", pages, "<</Length 3>>"}),
        // a length kept in another object
        hand_file({"<</Type/Catalog/Pages 2 0 R/Metadata 3 0 R>>", pages,
                   "<</Length 4 0 R>>\nstream\n" + XMP + "\nendstream", std::to_string(XMP.size())}),
        // a listed Info that is missing, or has no ">>"
        hand_file({"<</Type/Catalog/Pages 2 0 R>>", pages}, "/Info 9 0 R"),
        hand_file({"<</Type/Catalog/Pages 2 0 R>>", pages, "[1]"}, "/Info 3 0 R"),
        // a catalog without ">>"
        hand_file({"[/Catalog]"}),
        "short",
    };
    for (const auto& c : cases) EXPECT_FALSE(make_pdfx4(bytes_of(c), "t")) << c;
}

// Our writer's PDF/X-4 file, made PDF/X-4 by the update: readers accept it and the checks find
// nothing.
TEST(Pdfx, WrittenFileReadsBack) {
    const Bytes written = test::written_file(2, writer::Settings::for_standard(Standard::X4));
    ASSERT_FALSE(written.empty());
    const auto out = make_pdfx4(written, "Chain");
    ASSERT_TRUE(out);
    const auto check = test::qpdf_check("pdfx_written.pdf", *out);
    EXPECT_EQ(check.status, 0) << check.output;
    // Reading the metadata back through pdfinfo shows that a reader reaches the rewritten stream
    // from the catalog, not just that the text is somewhere in the file.
    const auto meta = test::pdfinfo("pdfx_written.pdf", *out, "-meta");
    EXPECT_NE(meta.output.find("<pdfxid:GTS_PDFXVersion>PDF/X-4</pdfxid:GTS_PDFXVersion>"), std::string::npos)
        << meta.output;
    // The description is spliced in as plain text, so xmllint confirms that the packet is still
    // well-formed XML.
    const auto xmp = test::write_temp("pdfx_written.xmp", bytes_of(meta.output));
    const auto lint = test::run("xmllint --noout '" + xmp + "'");
    EXPECT_EQ(lint.status, 0) << lint.output;
    const auto gs = test::ghostscript("pdfx_written.pdf", *out);
    EXPECT_EQ(gs.status, 0) << gs.output;
    EXPECT_EQ(check_pdfx4(*out), std::vector<std::string>{});
    // The file before the update misses what the update adds.
    EXPECT_EQ(check_pdfx4(written),
              (std::vector<std::string>{"no PDF/X output intent", "the output intent has no destination profile",
                                        "the document information doesn't name PDF/X-4",
                                        "the XMP metadata doesn't name PDF/X-4"}));
}

TEST(Pdfx, CmykGroupSpaces) {
    const std::string group = "/Group<</Type/Group/S/Transparency/CS/DeviceRGB>>";
    const std::string isolated = "/Group<</Type/Group/S/Transparency/I true/CS/DeviceRGB>>";
    // The group text stands in four places: in the dictionaries of page 3 and forms 4 and 6, and
    // behind a % in the content stream 5, where it is data and must stay.
    const std::string in = hand_file({
        "<</Type/Catalog/Pages 2 0 R>>",
        "<</Type/Pages/Kids[3 0 R]/Count 1>>",
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 10 10]" + group + "/Resources<</XObject<</F 4 0 R>>>>/Contents 5 0 R>>",
        stream_body("/Type/XObject/Subtype/Form/BBox[0 0 1 1]" + isolated + "/Resources<</XObject<</G 6 0 R>>>>",
                    "/G Do"),
        stream_body("", "/F Do % " + group),
        stream_body("/Type/XObject/Subtype/Form/BBox[0 0 1 1]" + group, "0 0 1 1 re f"),
    });
    Bytes bytes = bytes_of(in);
    // Three groups count: the page's, the isolated one of form 4 and the one of form 6, which is
    // reached only through form 4's resources.
    EXPECT_EQ(cmyk_group_spaces(bytes), 3u);
    const std::string out = text_of(bytes);
    // The rewrite works in place and the size must not change, or the offsets in the
    // cross-reference table would point to the wrong bytes.
    ASSERT_EQ(out.size(), in.size());
    // Dropping "/Type/Group" frees 11 bytes and DeviceCMYK needs one more than DeviceRGB, so 10
    // spaces after the closing brackets make up the old length: 39 + 10 = 49. The isolated form
    // below keeps its "/I true" and needs the same 10.
    const std::string cmyk = "/Group<</S/Transparency/CS/DeviceCMYK>>          ";
    const std::string cmyk_isolated = "/Group<</S/Transparency/I true/CS/DeviceCMYK>>          ";
    EXPECT_NE(out.find("/MediaBox[0 0 10 10]" + cmyk + "/Resources"), std::string::npos);
    EXPECT_NE(out.find("/BBox[0 0 1 1]" + cmyk_isolated + "/Resources"), std::string::npos);
    EXPECT_NE(out.find("/BBox[0 0 1 1]" + cmyk + "/Length"), std::string::npos);
    EXPECT_NE(out.find("/F Do % " + group), std::string::npos);  // stream data untouched
    const auto check = test::qpdf_check("cmyk_groups.pdf", bytes);
    EXPECT_EQ(check.status, 0) << check.output;

    // Nothing is rewritten in a file whose table cannot be followed.
    const std::string unreadable[] = {
        "%PDF-1.5\n1 0 obj\n<<" + group +
            ">>\nendobj\n9 0 obj\n<</Type/XRef/Size 10/W[1 2 1]/Length 4>>stream\nxxxx\n"
            "endstream\nendobj\nstartxref\n" +
            std::to_string(std::string("%PDF-1.5\n1 0 obj\n<<" + group + ">>\nendobj\n").size()) + "\n%%EOF\n",
        "1 0 obj\n<<" + group +
            ">>\nendobj\nxref\n0 2\n0000000000 65535 f\r\nxx 00000 n\r\ntrailer\n<<>>\nstartxref\n" +
            std::to_string(("1 0 obj\n<<" + group + ">>\nendobj\n").size()) + "\n%%EOF\n",
        "1 0 obj\n<<" + group + ">>\nxref\n0 1\n0000000000 00000 n\r\ntrailer\n<<>>\nstartxref\n" +
            std::to_string(("1 0 obj\n<<" + group + ">>\n").size()) + "\n%%EOF\n",
        group,
    };
    for (const auto& u : unreadable) {
        Bytes b = bytes_of(u);
        // A count of zero isn't enough: the bytes are compared too, so a rewrite that gave up
        // halfway would be noticed.
        EXPECT_EQ(cmyk_group_spaces(b), 0u) << u;
        EXPECT_EQ(text_of(b), u);
    }
}

// The writer's own transparency groups are the texts the rewrite knows.
TEST(Pdfx, CmykGroupSpacesOnWrittenGroups) {
    // The rewrite looks for fixed texts, so a change in how the writer spells its groups would
    // make it miss them without an error; this test ties the two together.
    writer::Document d(writer::Settings{});
    writer::Dict isolated{{"Type", writer::name("XObject")},
                          {"Subtype", writer::name("Form")},
                          {"BBox", writer::rect_array(0, 0, 1, 1)},
                          {"Group", writer::transparency_group(true)}};
    // A copy with only the group replaced, so the two forms differ in nothing but isolation.
    writer::Dict plain = isolated;
    plain.set("Group", writer::transparency_group(false));
    const writer::Ref a = d.add_stream(isolated, "0 0 1 1 re f", false);
    const writer::Ref b = d.add_stream(plain, "0 0 1 1 re f", false);
    writer::Page p;
    p.width = 10;
    p.height = 10;
    p.resources = writer::Dict{{"XObject", writer::Dict{{"A", a}, {"B", b}}}};
    p.contents = d.add_stream(writer::Dict{}, "/A Do /B Do", false);
    d.add_page(p);
    auto written = d.finish();
    ASSERT_TRUE(written);
    // The rewrite changes its argument, so it gets a copy and the written bytes stay available for
    // the size comparison.
    Bytes bytes = *written;
    EXPECT_EQ(cmyk_group_spaces(bytes), 2u);
    EXPECT_EQ(bytes.size(), written->size());
    QPDF q;
    // qpdf reads from this buffer without copying it, so the bytes must outlive q and must not be
    // changed from here on.
    q.processMemoryFile("groups", reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (const int n : {static_cast<int>(a.num), static_cast<int>(b.num)}) {
        auto group = q.getObjectByID(n, 0).getDict().getKey("/Group");
        EXPECT_EQ(group.getKey("/CS").getName(), "/DeviceCMYK");
        EXPECT_EQ(group.getKey("/S").getName(), "/Transparency");
    }
    // This comes after the lookups because qpdf resolves objects when they are asked for, and
    // reports damage it can repair as a warning rather than an exception.
    EXPECT_FALSE(q.anyWarnings());
}

// ---------------------------------------------------------------------------------------------
// Conformance checks

// A file that passes the text checks: pages with trim boxes, a PDF/X output intent with a
// profile of `components`, the PDF/X keys in Info and XMP. Objects added with `add` are numbered
// from 6 up; pages are added with `page`.
struct Crafted {
    // Goes into the output profile as /N: 4 stands for CMYK, 3 for RGB, and with 3 the use of
    // DeviceRGB is no longer a finding.
    int components = 4;
    std::vector<std::string> objects;  // from object 6
    // Object numbers of the pages in reading order. Findings name pages by their place in this
    // list, counted from 1, not by these numbers.
    std::vector<int> pages;

    // Returns the number the object will have in the file: objects 1 to 5 are fixed, so the first
    // one added gets 1 + 5 = 6. A body can therefore name the objects added before it.
    int add(std::string body) {
        objects.push_back(std::move(body));
        return static_cast<int>(objects.size()) + 5;
    }
    int stream(std::string dict, std::string data) { return add(stream_body(dict, data)); }
    // A page drawing `content` with the resources dictionary text `resources`.
    int page(const std::string& content, const std::string& resources, const std::string& extra = "") {
        // The content stream comes first because the page refers to it, so each page uses two
        // object numbers. `extra` is pasted into the page dictionary and has to consist of whole
        // entries.
        const int c = stream("", content);
        const int p = add("<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]/TrimBox[0 0 100 100]" + extra +
                          "/Resources" + resources + "/Contents " + std::to_string(c) + " 0 R>>");
        pages.push_back(p);
        return p;
    }
    Bytes file() const {
        std::string kids;
        for (int p : pages) kids += std::to_string(p) + " 0 R ";
        // The order is fixed, as each position is an object number that others name: 2 and 3 in
        // the catalog, 4 in the intent, 5 in the trailer. The XMP key stands in a PDF comment
        // behind the Info dictionary, which is enough for a check that searches the file's text
        // and saves a metadata stream.
        std::vector<std::string> bodies = {
            "<</Type/Catalog/Pages 2 0 R/OutputIntents[3 0 R]>>",
            "<</Type/Pages/Kids[" + kids + "]/Count " + std::to_string(pages.size()) + ">>",
            "<</Type/OutputIntent/S/GTS_PDFX/OutputConditionIdentifier(Custom)/DestOutputProfile 4 0 R>>",
            stream_body("/N " + std::to_string(components), "icc"),
            "<</GTS_PDFXVersion(PDF/X-4)/Trapped/False>>% pdfxid:GTS_PDFXVersion>PDF/X-4<",
        };
        // Must directly follow the five fixed bodies, or the numbers handed out by `add` would be
        // wrong.
        bodies.insert(bodies.end(), objects.begin(), objects.end());
        return bytes_of(hand_file(bodies, "/Info 5 0 R", "%PDF-1.6"));
    }
};

// The images are given empty data: the scan judges them by their dictionary, and the width and
// height here come back in the finding.
const std::string RGB_IMAGE_DICT =
    "/Type/XObject/Subtype/Image/Width 600/Height 400/BitsPerComponent 8/ColorSpace/DeviceRGB";

TEST(Check, TextChecks) {
    // Its "/Type/Pages" begins with the same letters as a page's type, so a plain search for the
    // latter would count one page too many.
    const std::string pages3 = "<</Type/Pages/Kids[3 0 R 4 0 R 5 0 R]/Count 3>>";
    struct Case {
        std::string file;
        std::vector<std::string> want;
    };
    // Holds all four texts a conforming file needs, so a case built on it reports only what that
    // case adds or leaves out.
    const std::string all = "/S/GTS_PDFX/DestOutputProfile/GTS_PDFXVersion(PDF/X-4) pdfxid:GTS_PDFXVersion>PDF/X-4<";
    const std::string trim = "/TrimBox[0 0 1 1]";
    // Findings come in a fixed order, the version first. The last case makes sure that a name has
    // to end where it is expected to: /GTS_PDFXY is not /GTS_PDFX.
    const Case cases[] = {
        {"%PDF-1.6\n" + all, {}},
        {"%PDF-1.7\n" + all, {"the PDF version must be 1.6 or lower"}},
        {"%PDF-2.0\n" + all, {"the PDF version must be 1.6 or lower"}},
        {"%PDF-1.",
         {"the PDF version must be 1.6 or lower", "no PDF/X output intent",
          "the output intent has no destination profile", "the document information doesn't name PDF/X-4",
          "the XMP metadata doesn't name PDF/X-4"}},
        {"%PDF-1.4\n" + all + "/Encrypt 3 0 R/Subtype/Type3", {"the file is encrypted", "Type 3 fonts aren't allowed"}},
        // three page dictionaries, two trim boxes; the page tree node does not count
        {"%PDF-1.6\n" + all + pages3 + "<</Type/Page/A 1" + trim + ">><</Type/Page>><</Type/Page/B 2" + trim + ">>",
         {"every page needs a trim box"}},
        {"%PDF-1.6\n" + all + pages3 + "<</Type/Page/A 1" + trim + ">><</Type/Page/B 2" + trim + ">>", {}},
        // The same entries with white space between key and value, as qpdf writes them.
        {"%PDF-1.6\n/S /GTS_PDFX/DestOutputProfile/GTS_PDFXVersion (PDF/X-4) pdfxid:GTS_PDFXVersion>PDF/X-4<", {}},
        {"%PDF-1.6\n" + all + "<< /Type /Pages /Kids [3 0 R 4 0 R] >><< /Type /Page\n" + trim +
             " >><< /Type\n/Page\n>>",
         {"every page needs a trim box"}},
        {"%PDF-1.6\n" + all + "<< /Type /Pages >><< /Type /Page " + trim + " >><< /Subtype /Type3 >>",
         {"Type 3 fonts aren't allowed"}},
        {"%PDF-1.6\n/S /GTS_PDFXY/DestOutputProfile/GTS_PDFXVersion (PDF/X-4) pdfxid:GTS_PDFXVersion>PDF/X-4<",
         {"no PDF/X output intent"}},
    };
    for (const auto& c : cases) {
        auto got = check_pdfx4(bytes_of(c.file));
        // These texts are no PDF files: the scan's one finding comes last.
        ASSERT_FALSE(got.empty()) << c.file;
        EXPECT_EQ(got.back(), "the file couldn't be read to check its colour spaces") << c.file;
        // With the scan's finding taken off, what remains is what the text checks found. The
        // ASSERT above keeps back() and pop_back() away from an empty list, where both are
        // undefined.
        got.pop_back();
        EXPECT_EQ(got, c.want) << c.file;
    }
}

TEST(Check, DeviceRgbScan) {
    struct Case {
        const char* name;
        Crafted file;
        std::vector<std::string> want;
    };
    std::vector<Case> cases;
    auto add_case = [&](const char* name, Crafted f, std::vector<std::string> want) {
        cases.push_back({name, std::move(f), std::move(want)});
    };
    {
        Crafted f;
        const int image = f.stream(RGB_IMAGE_DICT, "");
        const std::string with = "<</XObject<</Im " + std::to_string(image) + " 0 R>>>>";
        // All ten pages list the image in their resources but only 2, 5 and 9 draw it: being
        // listed doesn't count, being drawn does.
        for (int p = 1; p <= 10; ++p) f.page(p == 2 || p == 5 || p == 9 ? "/Im Do" : "", with);
        add_case("an image on three pages", f,
                 {fmt::format("an RGB image (object {}, 600 \u00D7 400 px) on pages 2, 5, 9", image)});
    }
    {
        Crafted f;
        const int image = f.stream(RGB_IMAGE_DICT, "");
        const std::string with = "<</XObject<</Im " + std::to_string(image) + " 0 R>>>>";
        f.page("", with);
        f.page("", with);
        // Drawn twice here, yet page 3 appears once in the finding.
        f.page("/Im Do /Im Do", with);
        f.page("/Im Do", with);
        add_case("twice on one page", f,
                 {fmt::format("an RGB image (object {}, 600 \u00D7 400 px) on pages 3, 4", image)});
    }
    {
        Crafted f;
        // Twelve pages are affected, but the list stops after ten numbers and ends in an ellipsis.
        for (int p = 0; p < 12; ++p) f.page("1 0 0 rg 0 0 1 1 re f", "<<>>");
        add_case("fills on twelve pages", f, {"RGB fills or strokes on pages 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, \u2026"});
    }
    {
        Crafted f;
        const int image = f.stream(RGB_IMAGE_DICT, "");
        const int shading = f.add(
            "<</ShadingType 2/ColorSpace/DeviceRGB/Coords[0 0 1 0]/Function<</FunctionType 2"
            "/Domain[0 1]/N 1>>>>");
        // The page uses RGB in six ways: a fill, a named colour space, an inline image, an image,
        // a shading and its group. DefaultRGB in the page's resources sends DeviceRGB to the ICC
        // profile, so none of them is reported.
        f.page("1 0 0 rg /DeviceRGB cs BI /W 1 /H 1 /CS /RGB /BPC 8 ID \x01\x02\x03 EI /Im Do /Sh sh",
               "<</ColorSpace<</DefaultRGB[/ICCBased 4 0 R]>>/XObject<</Im " + std::to_string(image) +
                   " 0 R>>/Shading<</Sh " + std::to_string(shading) + " 0 R>>>>",
               "/Group<</S/Transparency/CS/DeviceRGB>>");
        add_case("DefaultRGB silences everything", f, {});
    }
    {
        Crafted f;
        f.components = 3;
        f.page("1 0 0 rg", "<<>>");
        add_case("an RGB output intent", f, {});
    }
    {
        Crafted f;
        // An image mask has no colour space of its own and is painted in the current colour. The
        // three images differ in size, so the expected 3 × 5 can only mean the indexed one.
        const int mask = f.stream("/Type/XObject/Subtype/Image/Width 8/Height 8/ImageMask true/BitsPerComponent 1", "");
        const int icc = f.stream(
            "/Type/XObject/Subtype/Image/Width 2/Height 2/BitsPerComponent 8/ColorSpace[/ICCBased "
            "4 0 R]",
            "");
        const int indexed = f.stream(
            "/Type/XObject/Subtype/Image/Width 3/Height 5/BitsPerComponent 8/ColorSpace[/Indexed"
            "/DeviceRGB 1<000000FFFFFF>]",
            "");
        f.page("/A Do /B Do /C Do", fmt::format("<</XObject<</A {} 0 R/B {} 0 R/C {} 0 R>>>>", mask, icc, indexed));
        add_case("masks and ICC images do not count, Indexed RGB does", f,
                 {fmt::format("an RGB image (object {}, 3 \u00D7 5 px) on page 1", indexed)});
    }
    {
        Crafted f;
        f.page("BI /W 1 /H 1 /CS /RGB /BPC 8 ID \x01\x02\x03 EI", "<<>>");
        // The name /P leads to the page's resources, where the space is written with the short
        // forms /I and /RGB; both have to be understood to find the RGB base of the palette.
        f.page("BI /W 1 /H 1 /ColorSpace /P /BPC 8 ID \x01 EI", "<</ColorSpace<</P[/I/RGB 1<000000FFFFFF>]>>>>");
        f.page("BI /W 1 /H 1 /CS /G /BPC 8 ID \x01 EI", "<<>>");
        add_case("inline images", f, {"an RGB inline image on pages 1, 2"});
    }
    {
        Crafted f;
        // Choosing the space is enough to be reported, with no painting after it. The second page
        // reaches DeviceRGB through a resource name, and the third uses only ICC and CMYK.
        f.page("/DeviceRGB CS", "<<>>");
        f.page("/Cs1 cs", "<</ColorSpace<</Cs1/DeviceRGB>>>>");
        f.page("/Cs2 cs /DeviceCMYK cs 1 0 0 1 k", "<</ColorSpace<</Cs2[/ICCBased 4 0 R]>>>>");
        add_case("colour spaces", f, {"RGB fills or strokes on pages 1, 2"});
    }
    {
        Crafted f;
        const int shading = f.add(
            "<</ShadingType 2/ColorSpace/RGB/Coords[0 0 1 0]/Function<</FunctionType 2"
            "/Domain[0 1]/N 1>>>>");
        // The tiling pattern sets its RGB colour in its own content stream, so page 3 is reported
        // for fills, while the shading used directly and the one inside a pattern both count as
        // gradients.
        const int tiling = f.stream(
            "/PatternType 1/PaintType 1/TilingType 1/BBox[0 0 1 1]/XStep 1/YStep 1"
            "/Resources<<>>",
            "0 1 0 rg 0 0 1 1 re f");
        const std::string sh = "/Shading<</Sh " + std::to_string(shading) + " 0 R>>";
        f.page("/Sh sh", "<<" + sh + ">>");
        f.page("/Pattern cs /P scn",
               "<</Pattern<</P<</PatternType 2/Shading " + std::to_string(shading) + " 0 R>>>>>>");
        f.page("/Pattern cs /T scn", "<</Pattern<</T " + std::to_string(tiling) + " 0 R>>>>");
        add_case("shadings and patterns", f, {"RGB gradients on pages 1, 2", "RGB fills or strokes on page 3"});
    }
    {
        Crafted f;
        // The fill is reached only by way of the graphics state, its soft mask and the mask's
        // form. That form's group is gray, so page 1 is reported for the fill alone; page 2 has no
        // content and is reported for its group.
        const int g =
            f.stream("/Type/XObject/Subtype/Form/BBox[0 0 1 1]/Group<</S/Transparency/CS/DeviceGray>>", "1 0 0 rg");
        f.page("/M gs", "<</ExtGState<</M<</SMask<</S/Luminosity/G " + std::to_string(g) + " 0 R>>>>>>>>");
        f.page("", "<<>>", "/Group<</S/Transparency/CS/DeviceRGB>>");
        add_case("soft masks and groups", f,
                 {"RGB fills or strokes on page 1", "a transparency group blending in RGB on page 2"});
    }
    // Forms nest 16 levels deep and are followed that far, not further.
    for (const int levels : {16, 17}) {
        Crafted f;
        // Built from the inside out, since a form must know the number of the one it draws. The
        // loop adds levels - 1 wrappers, so the fill sits in the 16th or the 17th form counted
        // from the page.
        int inner = f.stream("/Type/XObject/Subtype/Form/BBox[0 0 1 1]", "1 0 0 rg");
        for (int l = 1; l < levels; ++l)
            inner = f.stream("/Type/XObject/Subtype/Form/BBox[0 0 1 1]/Resources<</XObject<</F " +
                                 std::to_string(inner) + " 0 R>>>>",
                             "/F Do");
        f.page("/F Do", "<</XObject<</F " + std::to_string(inner) + " 0 R>>>>");
        add_case(
            levels == 16 ? "sixteen form levels" : "seventeen form levels", f,
            levels == 16 ? std::vector<std::string>{"RGB fills or strokes on page 1"} : std::vector<std::string>{});
    }
    // Comparing keys for digits works because these files pass the text checks: findings such as
    // the one about version 1.6 have digits in the template itself.
    for (const auto& c : cases) {
        const Bytes file = c.file.file();
        EXPECT_EQ(check_pdfx4(file), c.want) << c.name << "\n" << text_of(file);
        // The objects, sizes and pages are values: one template for every file, to translate.
        for (const auto& finding : pdfx4_findings(file))
            EXPECT_EQ(finding.key.find_first_of("0123456789"), std::string::npos) << c.name << ": " << finding.key;
    }
}

// Each finding as its template and values, its text the one `check_pdfx4` gives.
TEST(Check, FindingsAreTemplatesWithTheirValues) {
    Crafted images;
    const int image = images.stream(RGB_IMAGE_DICT, "");
    const std::string with = "<</XObject<</Im " + std::to_string(image) + " 0 R>>>>";
    for (int p = 1; p <= 3; ++p) images.page(p == 1 || p == 3 ? "/Im Do" : "", with);
    Crafted fills;
    // Every page lists the font, but only index 4, which is page 5, selects it with Tf. In a PDF
    // name #7B and #7D stand for braces, so the font's name reads Odd{}Name: a value that looks
    // like a placeholder and must come through as it is.
    for (int p = 0; p < 12; ++p)
        fills.page(p == 4 ? "1 0 0 rg /F1 9 Tf" : "1 0 0 rg",
                   "<</Font<</F1<</Type/Font/Subtype/TrueType/BaseFont/Odd#7B#7DName>>>>>>");
    // One page and several pages have separate templates, "on page {}" and "on pages {}", since
    // the wording differs. Empty input fails the four required texts, the version and the scan,
    // but gives nothing on trim boxes, as there are no pages to need one.
    const struct {
        const char* name;
        Bytes file;
        std::vector<pkg::Warning> want;
    } cases[] = {
        {"an image on two pages",
         images.file(),
         {{"an RGB image (object {}, {} \u00D7 {} px) on pages {}", {std::to_string(image), "600", "400", "1, 3"}}}},
        {"fills on twelve pages, a font on one",
         fills.file(),
         {{"RGB fills or strokes on pages {}", {"1, 2, 3, 4, 5, 6, 7, 8, 9, 10, \u2026"}},
          {"a font that is not embedded ({}) on page {}", {"Odd{}Name", "5"}}}},
        {"no PDF at all",
         Bytes{},
         {{"the PDF version must be 1.6 or lower", {}},
          {"no PDF/X output intent", {}},
          {"the output intent has no destination profile", {}},
          {"the document information doesn't name PDF/X-4", {}},
          {"the XMP metadata doesn't name PDF/X-4", {}},
          {"the file couldn't be read to check its colour spaces", {}}}},
    };
    for (const auto& c : cases) {
        const auto found = pdfx4_findings(c.file);
        EXPECT_EQ(found, c.want) << c.name;
        std::vector<std::string> texts;
        for (const auto& f : found) texts.push_back(f.text());
        // Filling in the templates must give the same sentences in the same order as the plain
        // check.
        EXPECT_EQ(texts, check_pdfx4(c.file)) << c.name;
    }
}

TEST(Check, DamagedFilesNeverFail) {
    Crafted f;
    f.page("1 0 0 rg", "<<>>");
    const Bytes good = f.file();
    // Cuts at a third and at half lose whole objects along with the end of the file; the last one
    // takes off only the final 30 bytes, so nearly all the content is still there.
    for (std::size_t cut : {good.size() / 3, good.size() / 2, good.size() - 30}) {
        const Bytes part(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        (void)check_pdfx4(part);  // findings or not, never a crash
    }
    EXPECT_EQ(check_pdfx4(Bytes{}).back(), "the file couldn't be read to check its colour spaces");
}

}  // namespace
}  // namespace pdfx_test
}  // namespace brivane::pdf::pdfx
