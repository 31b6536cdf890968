// The most heap a Word or Excel import holds at once, on inputs a few kilobytes long that expand
// to a lot: an Excel sheet whose two used cells span a 100,000-cell grid, Word documents of
// millions of empty paragraphs packed into a few dozen KB, and a real long Word document
// (several hundred thousand elements) that must still import; the Excel sheet also as placing
// leaves it, in a text frame and composed, beside a sheet whose far cell is the last one a sheet
// can have. Each prints its package size and the peak heap in MB (target for all but the last:
// at most 64 MB).
#include <benchmark/benchmark.h>

#include <span>
#include <string>

#include "compose/cache.h"
#include "compose/story.h"
#include "doc/document.h"
#include "doc/new_document.h"
#include "doc/shared.h"
#include "engine/session.h"
#include "heap_counter.h"
#include "pkg/base64.h"
#include "pkg/zip.h"
#include "textimport/docx.h"
#include "textimport/xlsx.h"

namespace bench_import_peak {

using namespace brivane;

namespace {

std::string zipped(std::initializer_list<std::pair<const char*, std::string>> parts) {
    pkg::ZipWriter w(pkg::ZipWriter::Options{pkg::ZipWriter::EPOCH, 9});
    for (const auto& [name, text] : parts) w.add_owned(name, text, pkg::ZipWriter::Method::Deflate);
    auto out = w.finish();
    return out ? std::string(out->begin(), out->end()) : std::string();
}

const std::string W = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

// A1 and CV1000: 1,000 rows of 100 columns, all but two cells empty.
const std::string& far_cell_sheet() {
    static const std::string bytes = zipped({{"xl/worksheets/sheet1.xml",
                                              "<worksheet><dimension ref=\"A1:CV1000\"/><sheetData>"
                                              "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a</t></is></c></row>"
                                              "<row r=\"1000\"><c r=\"CV1000\"><v>1</v></c></row>"
                                              "</sheetData></worksheet>"}});
    return bytes;
}

// A1 and XFD1048576: the last cell a sheet can have, cut to the first 1,000 columns of 100 rows.
const std::string& far_corner_sheet() {
    static const std::string bytes = zipped({{"xl/worksheets/sheet1.xml",
                                              "<worksheet><sheetData>"
                                              "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a</t></is></c></row>"
                                              "<row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row>"
                                              "</sheetData></worksheet>"}});
    return bytes;
}

// Empty paragraphs up to just below the part size bound, or to just below the largest part the
// memory budget lets the reader inflate.
std::string flood(std::uint64_t part_bytes) {
    std::string body = "<w:document " + W + "><w:body>";
    const std::string p = "<w:p/>";
    const std::size_t n = (part_bytes - 4096) / p.size();
    body.reserve(n * p.size() + 64);
    for (std::size_t i = 0; i < n; ++i) body += p;
    body += "</w:body></w:document>";
    return zipped({{"word/document.xml", std::move(body)}});
}

const std::string& flood_document() {
    static const std::string bytes = flood(textimport::docx::PART_LIMIT);
    return bytes;
}

const std::string& half_flood_document() {
    static const std::string bytes = flood(textimport::docx::TREE_BYTES / 2);
    return bytes;
}

// Half a million empty paragraphs in under 5 KB: the story made from them.
const std::string& under_budget_document() {
    static const std::string bytes = [] {
        std::string body = "<w:document " + W + "><w:body>";
        for (int i = 0; i < 500'000; ++i) body += "<w:p/>";
        body += "</w:body></w:document>";
        return zipped({{"word/document.xml", std::move(body)}});
    }();
    return bytes;
}

// Paragraphs as a word processor writes them: a style, two runs with properties, some text.
const std::string& long_document() {
    static const std::string bytes = [] {
        std::string body = "<w:document " + W + "><w:body>";
        for (int i = 0; i < 25'000; ++i)
            body += "<w:p><w:pPr><w:pStyle w:val=\"BodyText\"/><w:spacing w:after=\"120\"/></w:pPr>"
                    "<w:r><w:rPr><w:b/></w:rPr><w:t>Paragraph " + std::to_string(i) + "</w:t></w:r>"
                    "<w:r><w:t xml:space=\"preserve\"> holds a sentence of ordinary length, with its words.</w:t>"
                    "</w:r></w:p>";
        body += "<w:sectPr/></w:body></w:document>";
        return zipped({{"word/document.xml", std::move(body)}});
    }();
    return bytes;
}

template <class F>
void peak_of(benchmark::State& state, const std::string& bytes, F&& run) {
    double peak = 0;
    for (auto _ : state) {
        const long long before = HEAP.load();
        PEAK.store(before);
        run();
        peak = static_cast<double>(PEAK.load() - before) / 1e6;
    }
    state.counters["package_kb"] = static_cast<double>(bytes.size()) / 1e3;
    state.counters["peak_mb"] = peak;
}

void BM_XlsxFarCell(benchmark::State& state) {
    const std::string& bytes = far_cell_sheet();
    peak_of(state, bytes, [&] {
        auto r = textimport::xlsx::import(bytes);
        if (!r) state.SkipWithError(r.error().message().c_str());
        benchmark::DoNotOptimize(r);
    });
}
BENCHMARK(BM_XlsxFarCell)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same sheet placed: the table's story in a page-sized text frame of a new document, then
// composed as the program's composition cache composes it, keeping the trail (the rows that
// fit the frame placed, the rest overset).
void xlsx_placed_peak(benchmark::State& state, const std::string& (*sheet)()) {
    const std::string& bytes = sheet();
    doc::NewDocument settings;
    settings.pages = 1;
    peak_of(state, bytes, [&] {
        doc::Document d = doc::Document::new_(settings);
        auto added =
            d.add_text_frame(doc::SpreadRef::doc(0), {36, 36, 576, 756}, d.layers.front().id, "", doc::ParaFormat{});
        auto r = textimport::xlsx::import(bytes);
        if (!added || !r) return state.SkipWithError("the sheet was not placed");
        const doc::StoryId id = added->second;
        doc::Story story = std::move(r->story);
        story.id = id;
        story.frames = d.stories.at(id)->frames;
        d.stories[id] = doc::make_shared_part<doc::Story>(std::move(story));
        auto composed = compose::compose_traced(d, id, {}, nullptr);
        benchmark::DoNotOptimize(composed);
    });
}
BENCHMARK_CAPTURE(xlsx_placed_peak, XlsxFarCellPlaced, far_cell_sheet)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(xlsx_placed_peak, XlsxFarCornerPlaced, far_corner_sheet)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The same sheets placed as a person places them: `file.place` in the engine's session into a
// new one-page document (with the checks and the undo step after the command), then the story
// composed through the session's cache, as the canvas first draws it.
void xlsx_session_peak(benchmark::State& state, const std::string& (*sheet)()) {
    const std::string& bytes = sheet();
    const std::string encoded = pkg::base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    peak_of(state, bytes, [&] {
        engine::Session session;
        doc::NewDocument settings;
        settings.pages = 1;
        session.add_document(engine::DocState::new_(doc::Document::new_(settings)));
        auto r = session.execute("file.place", {{"name", "far.xlsx"}, {"base64", encoded}});
        if (!r) return state.SkipWithError(r.error().message().c_str());
        const doc::StoryId id{(*r)["story"].get<std::uint64_t>()};
        benchmark::DoNotOptimize(session.cache->shared_cache()->get(*session.active_state()->doc, id));
    });
}
BENCHMARK_CAPTURE(xlsx_session_peak, XlsxFarCellInSession, far_cell_sheet)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(xlsx_session_peak, XlsxFarCornerInSession, far_corner_sheet)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A Word import's peak; a hostile input is refused, and the measure is what the import held
// before refusing. The label says whether it was refused.
void docx_peak(benchmark::State& state, const std::string& (*input)()) {
    const std::string& bytes = input();
    bool refused = false;
    peak_of(state, bytes, [&] {
        auto r = textimport::docx::import(bytes);
        refused = !r;
        benchmark::DoNotOptimize(r);
    });
    state.SetLabel(refused ? "refused" : "imported");
}
BENCHMARK_CAPTURE(docx_peak, flood, flood_document)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(docx_peak, half_flood, half_flood_document)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(docx_peak, empty_paragraphs, under_budget_document)->Unit(benchmark::kMillisecond)->Iterations(1);

// Also the tree of its body part alone: the bytes the reader's budget counted for it next to
// the heap it holds.
void BM_DocxLong(benchmark::State& state) {
    docx_peak(state, long_document);
    const std::string& bytes = long_document();
    auto archive = pkg::ZipReader::open(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    auto text = archive ? archive->read("word/document.xml") : pkg::ZipResult<std::string>("");
    pkg::xml::NodeBudget budget;
    const long long before = HEAP.load();
    PEAK.store(before);
    auto tree = textimport::docx::parse(text.value_or(""), budget);
    state.counters["tree_mb"] = static_cast<double>(HEAP.load() - before) / 1e6;
    state.counters["tree_peak_mb"] = static_cast<double>(PEAK.load() - before) / 1e6;
    state.counters["counted_mb"] = static_cast<double>(budget.bytes) / 1e6;
    state.counters["nodes"] = static_cast<double>(budget.used);
    benchmark::DoNotOptimize(tree);
}
BENCHMARK(BM_DocxLong)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

}  // namespace bench_import_peak
