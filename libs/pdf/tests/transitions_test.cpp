#include "pdf/transitions.h"

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "pdf/writer/document.h"
#include "files.h"
#include "support.h"

namespace brivane::pdf::transitions {
namespace transitions_test {
namespace {

using test::bytes_of;
using test::hand_file;
using test::text_of;

std::string fmt_offset(std::size_t offset) { return test::xref_entry(offset); }

std::string body_text(ByteView bytes, std::uint64_t n) {
    const auto b = object(bytes, n);
    return b ? std::string(as_text(bytes).substr(b->begin, b->end - b->begin)) : "<none>";
}

TEST(Toolkit, FindAndIntAfter) {
    const Bytes b = bytes_of("abcabc");
    EXPECT_EQ(find(b, "bc", 0), 1u);
    EXPECT_EQ(find(b, "bc", 2), 4u);
    EXPECT_EQ(find(b, "bc", 5), std::nullopt);
    EXPECT_EQ(find(b, "bc", 7), std::nullopt);
    EXPECT_EQ(find(b, "abcabcd", 0), std::nullopt);
    EXPECT_EQ(rfind(b, "bc"), 4u);
    EXPECT_EQ(rfind(b, "x"), std::nullopt);

    const std::pair<std::string_view, std::optional<std::uint64_t>> cases[] = {
        {"/Size   42", 42},
        {"/Size +42", std::nullopt},
        {"/Size -1", std::nullopt},
        {"/Size", std::nullopt},
        {"/Size\n\r\t7/Root 1 0 R", 7},
        {"/Size 18446744073709551615", 18446744073709551615ull},
        {"/Size 18446744073709551616", std::nullopt},
        {"/Root 1 0 R", std::nullopt},
        {"/Size 3/Size 4", 3},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(int_after(text, "/Size"), want) << text;
}

TEST(Toolkit, LastTrailer) {
    struct Case {
        std::string bytes;
        std::optional<TrailerValues> want;
    };
    const Case cases[] = {
        {"trailer\n<</Size 12/Root 1 0 R>>\nstartxref\n4711\n%%EOF\n", TrailerValues{12, 1, 4711, {}, {}}},
        {"x\ntrailer\n<</Size 9/Root 3 0 R/Info 8 0 R/ID [ <AB> <CD> ] >>\nstartxref\n99\n%%EOF",
         TrailerValues{9, 3, 99, 8, "/ID [ <AB> <CD> ]"}},
        // The last trailer wins; bytes that are not UTF-8 do not disturb the keys.
        {"trailer<</Size 1/Root 1 0 R>>startxref 1 %%EOF\n\xFF\xFE trailer\n<</Size 5/Root 2 0 R/ID[<01><02>]>>\xC3"
         "startxref\n7\n%%EOF",
         TrailerValues{5, 2, 7, {}, "/ID[<01><02>]"}},
        {"trailer<</Size 5/Root 2 0 R/ID[<01>", TrailerValues{}},  // no startxref: none
        // An ID that would carry a key into the next trailer is not copied.
        {"trailer\n<</Size 4/Root 1 0 R/Prev 12/ID [<0(1/Prev 0> <02>]>>\nstartxref\n127\n%%EOF\n",
         TrailerValues{4, 1, 127, {}, {}}},
        // Nor one holding anything but hexadecimal strings (here an object header).
        {"trailer\n<</Size 4/Root 1 0 R/ID[<01\n4 0 obj02>]>>\nstartxref\n127\n%%EOF\n",
         TrailerValues{4, 1, 127, {}, {}}},
        {"trailer\n<</Root 1 0 R>>\nstartxref\n4\n", std::nullopt},
        {"trailer\n<</Size 1>>\nstartxref\n4\n", std::nullopt},
        {"trailer\n<</Size 1/Root 1 0 R>>\n%%EOF\n", std::nullopt},
        {"trail", std::nullopt},
        // A file ending in a cross-reference stream has no trailer keyword.
        {"%PDF-1.5\n9 0 obj\n<</Type/XRef/Size 10/Root 1 0 R>>stream\nx\nendstream\nendobj\nstartxref\n9\n%%EOF\n",
         std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = last_trailer(bytes_of(c.bytes));
        if (c.want && c.want->size == 0) EXPECT_FALSE(got) << c.bytes;
        else EXPECT_EQ(got, c.want) << c.bytes;
    }
}

TEST(Toolkit, ObjectBodies) {
    const std::string f = hand_file({"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[4 0 R 10 0 R]/Count 2>>"});
    const Bytes b = bytes_of(f);
    EXPECT_EQ(body_text(b, 1), "\n<</Type/Catalog/Pages 2 0 R>>\n");
    EXPECT_EQ(body_text(b, 3), "<none>");
    EXPECT_EQ(page_objects(b, 1), (std::vector<std::uint64_t>{4, 10}));

    // Without a readable chain: the text search, where object 2 never matches object 12.
    const Bytes loose = bytes_of("%PDF\n12 0 obj\n<</A 12>>\nendobj\n2 0 obj <</A 2>> endobj\n");
    EXPECT_EQ(body_text(loose, 12), "\n<</A 12>>\n");
    EXPECT_EQ(body_text(loose, 2), " <</A 2>> ");
    // The last header wins, and without an endobj after it there is no body.
    EXPECT_EQ(body_text(bytes_of("%PDF\n2 0 obj <<>> endobj\n2 0 obj\n<<>>"), 2), "<none>");
}

TEST(Toolkit, PageLists) {
    const std::pair<std::string, std::optional<std::vector<std::uint64_t>>> cases[] = {
        {"<</Type/Pages/Kids[3 0 R 5 0 R 9 0 R]/Count 3>>", std::vector<std::uint64_t>{3, 5, 9}},
        {"<</Type/Pages/Kids [ 4 0 R\n10 0 R ] /Count 2>>", std::vector<std::uint64_t>{4, 10}},
        {"<</Type/Pages/Kids[]/Count 0>>", std::vector<std::uint64_t>{}},
        {"<</Type/Pages/Count 0>>", std::nullopt},
        {"<</Type/Pages/Kids]3 0 R[>>", std::nullopt},
        {"<</Type/Pages/Kids[3 0 R>>", std::nullopt},
    };
    for (const auto& [pages, want] : cases) {
        const Bytes b = bytes_of(hand_file({"<</Type/Catalog/Pages 2 0 R>>", pages}));
        EXPECT_EQ(page_objects(b, 1), want) << pages;
    }
    EXPECT_EQ(page_objects(bytes_of(hand_file({"<</Type/Catalog>>"})), 1), std::nullopt);
    EXPECT_EQ(page_objects(bytes_of(hand_file({"<</Type/Catalog/Pages 7 0 R>>"})), 1), std::nullopt);
}

TEST(Toolkit, Splices) {
    struct Case {
        std::string_view body;
        std::optional<std::string> verbatim;
        std::optional<std::string> trimmed;
    };
    const Case cases[] = {
        {"\n<</Type/Catalog/Pages 2 0 R>>\n", "\n<</Type/Catalog/Pages 2 0 R/X 1>>\n",
         "<</Type/Catalog/Pages 2 0 R/X 1>>"},
        {"\n<</A<</B 1>>>>\n", "\n<</A<</B 1>>/X 1>>\n", "<</A<</B 1>>/X 1>>"},
        {" <</A 1 >> ", " <</A 1 /X 1>> ", "<</A 1/X 1>>"},
        {"\n[1 2]\n", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(splice_verbatim(c.body, "/X 1"), c.verbatim) << c.body;
        EXPECT_EQ(splice_trimmed(c.body, "/X 1"), c.trimmed) << c.body;
    }
}

// The input ends with a line feed and is 1234 bytes long, so the first appended object starts
// at offset 1234.
std::string input_of_length_1234() {
    const std::string tail = "trailer\n<</Size 12/Root 1 0 R>>\nstartxref\n4711\n%%EOF\n";
    return "%PDF-1.7\n%" + std::string(1234 - 10 - tail.size() - 1, 'x') + "\n" + tail;
}

TEST(Update, ExactBytes) {
    const std::string in = input_of_length_1234();
    ASSERT_EQ(in.size(), 1234u);
    const Bytes input = bytes_of(in);
    auto u = Update::begin(input);
    ASSERT_TRUE(u);
    u->append(7, "<</A 1>>");
    const auto out = std::move(*u).finish(XrefOrder::Append);
    ASSERT_TRUE(out);
    const std::string appended = "7 0 obj\n<</A 1>>\nendobj\n";
    EXPECT_EQ(text_of(*out), in + appended + "xref\n7 1\n0000001234 00000 n\r\n" +
                                 "trailer\n<</Size 12/Root 1 0 R/Prev 4711>>\nstartxref\n" +
                                 std::to_string(1234 + appended.size()) + "\n%%EOF\n");
    EXPECT_EQ(text_of(input), in);  // the input never changes
}

TEST(Update, Forms) {
    // Input without a final line feed gets exactly one; /ID and /Info are carried over verbatim;
    // new objects count from /Size; sorted and append orders.
    const std::string in =
        "%PDF-1.7\ntrailer\n<</Size 5/Root 1 0 R/Info 4 0 R/ID [ <AB> <CD> ] >>\nstartxref\n9\n%%EOF";
    const Bytes input = bytes_of(in);
    for (const XrefOrder order : {XrefOrder::Append, XrefOrder::Sorted}) {
        auto u = Update::begin(input);
        ASSERT_TRUE(u);
        EXPECT_EQ(u->length(), in.size() + 1);
        const std::uint64_t fresh = u->new_object();
        EXPECT_EQ(fresh, 5u);
        u->append(fresh, "(new)");
        u->append_verbatim(3, "\n<</B 2>>\n");
        const auto out = std::move(*u).finish(order);
        ASSERT_TRUE(out);
        const std::string o = text_of(*out);
        const std::size_t five = in.size() + 1;
        const std::size_t three = five + std::string("5 0 obj\n(new)\nendobj\n").size();
        EXPECT_EQ(o.substr(0, five), in + "\n");
        EXPECT_EQ(o.substr(three, 25), "3 0 obj\n<</B 2>>\nendobj\nx");
        const std::string e5 = "5 1\n" + fmt_offset(five);
        const std::string e3 = "3 1\n" + fmt_offset(three);
        const std::string table = order == XrefOrder::Sorted ? e3 + e5 : e5 + e3;
        EXPECT_NE(o.find("xref\n" + table + "trailer\n<</Size 6/Root 1 0 R/Info 4 0 R/ID [ <AB> <CD> ]/Prev 9>>\n"),
                  std::string::npos)
            << o;
    }
}

Bytes written_file() {
    auto b = test::written_file();
    EXPECT_FALSE(b.empty());
    return b;
}

// Rewrites a page with extra entries (a trimmed splice), as the page-entry passes do.
std::optional<Bytes> add_to_page(const Bytes& in, std::size_t page, std::string_view entries) {
    auto u = Update::begin(in);
    if (!u) return std::nullopt;
    const auto pages = page_objects(u->index(), u->trailer().root);
    if (!pages || page >= pages->size()) return std::nullopt;
    const auto body = u->body((*pages)[page]);
    if (!body) return std::nullopt;
    const auto spliced = splice_trimmed(*body, entries);
    if (!spliced) return std::nullopt;
    u->append((*pages)[page], *spliced);
    return std::move(*u).finish(XrefOrder::Sorted);
}

TEST(Update, ChainOfTwo) {
    const Bytes original = written_file();
    const auto first = add_to_page(original, 0, "/Rotate 90");
    ASSERT_TRUE(first);
    const auto second = add_to_page(*first, 0, "/UserUnit 2");
    ASSERT_TRUE(second);

    const auto t1 = last_trailer(*first);
    const auto t2 = last_trailer(*second);
    ASSERT_TRUE(t1 && t2);
    const std::string_view s1 = as_text(*first);
    // The second update's /Prev is the first update's table.
    EXPECT_EQ(t1->prev, s1.rfind("\nxref\n") + 1);
    const std::string_view s2 = as_text(*second);
    EXPECT_EQ(int_after(s2.substr(s2.rfind("trailer")), "/Prev"), t1->prev);
    EXPECT_EQ(t1->id_text, t2->id_text);
    ASSERT_TRUE(t1->id_text);
    EXPECT_TRUE(t1->id_text->starts_with("/ID[<"));

    const auto pages = page_objects(*second, t2->root);
    ASSERT_TRUE(pages);
    const std::string newest = body_text(*second, (*pages)[0]);
    EXPECT_NE(newest.find("/Rotate 90/UserUnit 2>>"), std::string::npos) << newest;
    EXPECT_EQ(object(*second, (*pages)[0])->begin, Index(*second).object((*pages)[0])->begin);
    EXPECT_GT(object(*second, (*pages)[0])->begin, s1.size());

    for (const auto& [file, bytes] : {std::pair{"update1.pdf", *first}, std::pair{"update2.pdf", *second}}) {
        const auto check = test::qpdf_check(file, bytes);
        EXPECT_EQ(check.status, 0) << check.output;
        EXPECT_NE(check.output.find("No syntax or stream encoding errors"), std::string::npos) << check.output;
        const auto gs = test::ghostscript(file, bytes);
        EXPECT_EQ(gs.status, 0) << gs.output;
    }
    QPDF q;
    q.setSuppressWarnings(true);
    q.processMemoryFile("second", reinterpret_cast<const char*>(second->data()), second->size());
    auto p = QPDFPageDocumentHelper(q).getAllPages().at(0).getObjectHandle();
    EXPECT_EQ(p.getKey("/Rotate").getIntValue(), 90);
    EXPECT_EQ(p.getKey("/UserUnit").getIntValue(), 2);
    EXPECT_FALSE(q.anyWarnings());
}

TEST(Update, CrossReferenceStreamFailsEveryUpdate) {
    const std::string in(test::XREF_STREAM_FILE);
    const Bytes input = bytes_of(in);
    EXPECT_FALSE(Update::begin(input));
    EXPECT_FALSE(add_to_page(input, 0, "/Rotate 90"));
    EXPECT_EQ(text_of(input), in);
}

TEST(Update, FailuresReturnNothing) {
    const Bytes original = written_file();
    EXPECT_FALSE(add_to_page(original, 5, "/Rotate 90"));  // no such page
    EXPECT_FALSE(add_to_page(bytes_of("short"), 0, "/Rotate 90"));
    const std::string no_close =
        hand_file({"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>", "[/NotADictionary]"});
    EXPECT_FALSE(add_to_page(bytes_of(no_close), 0, "/Rotate 90"));
}

// Stream data (an embedded file, an image, a font program) may hold text that looks like an
// object header. Lookups go through the cross-reference chain, so a later pass still finds the
// real object and never splices into the stream.
TEST(Update, ObjectHeadersInsideStreamDataAreNotObjects) {
    const Bytes original = written_file();
    auto u = Update::begin(original);
    ASSERT_TRUE(u);
    const std::uint64_t root = u->trailer().root;
    const std::string fake = "\n" + std::to_string(root) + " 0 obj\n<</Type/Catalog/Pages 99 0 R>>\nendobj\n";
    const std::uint64_t file = u->new_object();
    u->append(file,
              "<</Type/EmbeddedFile/Length " + std::to_string(fake.size()) + ">>\nstream\n" + fake + "\nendstream");
    const auto with_stream = std::move(*u).finish(XrefOrder::Sorted);
    ASSERT_TRUE(with_stream);

    // The plain backward text search would land in the stream.
    const std::string header = "\n" + std::to_string(root) + " 0 obj";
    EXPECT_GT(as_text(*with_stream).rfind(header), original.size());

    const Index index(*with_stream);
    EXPECT_TRUE(index.chained());
    const auto catalog = index.body(root);
    ASSERT_TRUE(catalog);
    EXPECT_NE(catalog->find("/Pages 2 0 R"), std::string_view::npos) << *catalog;
    EXPECT_EQ(page_objects(*with_stream, root)->size(), 2u);

    const auto updated = add_to_page(*with_stream, 1, "/Rotate 180");
    ASSERT_TRUE(updated);
    const auto check = test::qpdf_check("stream_headers.pdf", *updated);
    EXPECT_EQ(check.status, 0) << check.output;
}

// Damaged files found by fuzzing: an update either refuses them or rewrites exactly the object
// it found, which the next reader then finds (the files' cross-reference chains are broken, so
// lookups search the text). One file's page body holds its own header, the other's trailer ID
// holds an object header.
TEST(Update, DamagedFilesRewriteTheObjectFoundOrNothing) {
    for (const char* name : {"pdf_update-rewritten-object-1.pdf", "pdf_update-rewritten-object-2.pdf"}) {
        std::ifstream in(std::string(BRIVANE_SOURCE_DIR) + "/fuzz/corpus/pdf_update/" + name, std::ios::binary);
        const Bytes input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(input.empty()) << name;
        auto u = Update::begin(input);
        ASSERT_TRUE(u) << name;
        const auto pages = page_objects(u->index(), u->trailer().root);
        ASSERT_TRUE(pages && !pages->empty()) << name;
        const auto body = u->body(pages->front());
        ASSERT_TRUE(body) << name;
        const auto spliced = splice_trimmed(*body, "/Rotate 90");
        ASSERT_TRUE(spliced) << name;
        u->append(pages->front(), *spliced);
        const auto out = std::move(*u).finish(XrefOrder::Sorted);
        if (!out) continue;
        const auto again = Index(*out).body(pages->front());
        ASSERT_TRUE(again) << name;
        EXPECT_EQ(*again, "\n" + *spliced + "\n") << name;
    }
}

TEST(Index, FallsBackWhenTheTableIsWrong) {
    std::string f = hand_file({"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[]/Count 0>>"});
    // Shift every object by one byte and mend startxref: the chain reads, but each entry now
    // points one byte early.
    f.insert(8, " ");
    const std::size_t sx = f.rfind("startxref\n") + 10;
    const std::size_t eol = f.find('\n', sx);
    f.replace(sx, eol - sx, std::to_string(std::stoul(f.substr(sx, eol - sx)) + 1));
    const Bytes b = bytes_of(f);
    EXPECT_TRUE(Index(b).chained());
    EXPECT_EQ(body_text(b, 1), "\n<</Type/Catalog/Pages 2 0 R>>\n");
    // An unreadable chain (startxref points nowhere) uses the text search.
    std::string broken = hand_file({"<</Type/Catalog/Pages 2 0 R>>"});
    broken.replace(broken.rfind("startxref\n") + 10, 1, "9");
    EXPECT_FALSE(Index(bytes_of(broken)).chained());
    EXPECT_EQ(body_text(bytes_of(broken), 1), "\n<</Type/Catalog/Pages 2 0 R>>\n");
}

}  // namespace
}  // namespace transitions_test
}  // namespace brivane::pdf::transitions
