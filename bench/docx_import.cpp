// Word import against its floor, in the same run: `docx::import` of a document of 150,000 words
// of the benchmark corpus (the test build takes 10,000) next to inflating word/document.xml with
// libzip and reading it with Expat and empty handlers (target: within 3×). The document has the
// shape a Markdown converter writes: one styled paragraph per corpus line, its text in one run.
#include <benchmark/benchmark.h>
#include <expat.h>
#include <zip.h>

#include <span>
#include <string>

#include "corpus.h"
#include "floor.h"
#include "pkg/zip.h"
#include "textimport/docx.h"

namespace bench_docx_import {

using namespace brivane;

namespace {

#ifdef BRIVANE_BENCH_FULL
constexpr std::size_t WORDS = 150'000;
#else
constexpr std::size_t WORDS = 10'000;
#endif

// Quotes stay as they are because the text goes only into element content, never into an
// attribute.
void escape_into(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
}

// Builds the package on the first call and returns the same bytes afterwards. A package that could
// not be finished comes back as an empty string.
const std::string& document() {
    static const std::string bytes = [] {
        std::string body;
        std::size_t words = 0;
        const auto& paras = bench::corpus_paragraphs();
        // Starts the corpus over when it runs out, and stops after the paragraph that reaches
        // WORDS, so the total can exceed it by part of a paragraph.
        for (std::size_t i = 0; words < WORDS; ++i) {
            const std::string& text = paras[i % paras.size()];
            body += i == 0 ? "<w:p><w:pPr><w:pStyle w:val=\"FirstParagraph\"/></w:pPr>"
                           : "<w:p><w:pPr><w:pStyle w:val=\"BodyText\"/></w:pPr>";
            // Without xml:space="preserve", spaces at the ends of a corpus line could be dropped
            // on reading.
            body += "<w:r><w:t xml:space=\"preserve\">";
            escape_into(body, text);
            body += "</w:t></w:r></w:p>";
            // Counts one word plus one per space: "a b c" has two spaces and counts as three. An
            // empty line still counts as one, so the loop advances.
            words += 1;
            for (char c : text) words += c == ' ';
        }
        const std::string ns = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
        pkg::ZipWriter w(pkg::ZipWriter::Options{pkg::ZipWriter::EPOCH, 6});
        // Deflated, so that both the import and the floor have to inflate it.
        w.add_owned("word/document.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<w:document " + ns + "><w:body>" +
                                             body + "<w:sectPr/></w:body></w:document>",
                    pkg::ZipWriter::Method::Deflate);
        // Defines both style ids used in the body. FirstParagraph has no spacing of its own and
        // inherits it from BodyText, whose 180 twentieths of a point are 9 pt before and after.
        w.add_owned("word/styles.xml",
                    "<w:styles " + ns +
                        "><w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
                        "</w:style><w:style w:type=\"paragraph\" w:styleId=\"BodyText\"><w:name w:val=\"Body Text\"/>"
                        "<w:basedOn w:val=\"Normal\"/><w:pPr><w:spacing w:before=\"180\" w:after=\"180\"/></w:pPr>"
                        "</w:style><w:style w:type=\"paragraph\" w:styleId=\"FirstParagraph\"><w:name "
                        "w:val=\"First Paragraph\"/><w:basedOn w:val=\"BodyText\"/></w:style></w:styles>",
                    pkg::ZipWriter::Method::Deflate);
        auto out = w.finish();
        return out ? std::string(out->begin(), out->end()) : std::string();
    }();
    return bytes;
}

// Empty handlers still make Expat tokenize the text and call back for each element, without the
// cost of building anything.
void XMLCALL no_start(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL no_end(void*, const XML_Char*) {}
void XMLCALL no_text(void*, const XML_Char*, int) {}

// Inflating the body part with libzip and reading it with Expat: the floor of any import.
void floor_read(const std::string& bytes) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the buffer with the caller, so the bytes must outlive the archive.
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    // A successful open hands the source to the archive, which is why it is not freed separately
    // here.
    zip_t* archive = zip_open_from_source(src, ZIP_RDONLY, &error);
    zip_file_t* f = zip_fopen(archive, "word/document.xml", 0);
    zip_stat_t st;
    zip_stat(archive, "word/document.xml", 0, &st);
    // The stat size is the uncompressed one, so a single read can take the whole part.
    std::string text(st.size, '\0');
    zip_fread(f, text.data(), st.size);
    zip_fclose(f);
    // Closes the archive without writing anything back and releases its source.
    zip_discard(archive);
    XML_Parser p = XML_ParserCreate("UTF-8");
    XML_SetElementHandler(p, no_start, no_end);
    XML_SetCharacterDataHandler(p, no_text);
    // The whole text goes in as one final chunk, so Expat also checks that the document is
    // complete.
    const XML_Status status = XML_Parse(p, text.data(), static_cast<int>(text.size()), XML_TRUE);
    benchmark::DoNotOptimize(status);
    XML_ParserFree(p);
    zip_error_fini(&error);
}

void BM_DocxImport(benchmark::State& state) {
    // Fetched before the measuring starts, so building the package is not timed.
    const std::string& bytes = document();
    bench::against_floor(
        state,
        [&] {
            auto imported = textimport::docx::import(bytes);
            if (!imported) state.SkipWithError(imported.error().message().c_str());
            benchmark::DoNotOptimize(imported);
        },
        [&] { floor_read(bytes); });
    state.counters["package_kb"] = static_cast<double>(bytes.size()) / 1e3;
}
BENCHMARK(BM_DocxImport)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

}  // namespace bench_docx_import
