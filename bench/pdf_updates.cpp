// The passes over finished PDF bytes, on an export of the benchmark corpus (about 240 pages of
// text, Flate-compressed, trim boxes, Info and XMP, as the writer finishes a PDF/X-4 export).
//
// `updates`: the engine's four-update chain after an export (blend groups on every page, the
// catalog's viewer entries, page durations, page transitions), each on the bytes before it.
// Its floor is copying the file four times, which every update must do at least.
// `check`: `check_pdfx4` on the file made PDF/X-4, against libqpdf opening the same bytes and
// walking every page's content with callbacks that do nothing.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "corpus.h"
#include "doc/page.h"
#include "pdf/pdfx.h"
#include "pdf/transitions.h"
#include "pdf/writer/document.h"
#include "ratio.h"

namespace {

namespace pdf = brivane::pdf;
namespace w = brivane::pdf::writer;

// Builds one PDF from the corpus text, then times the passes that update or check it beside a
// simpler peer for each. `corpus_export` writes the pages, and `files` keeps that export, its
// PDF/X-4 form and the page count for all four benchmarks, which fetch them before their timed
// loops. `chain` runs the updates for `BM_Updates`. `main` looks up the collected times by
// benchmark name and prints each pass over its peer, so a renamed benchmark must be renamed there
// too.
constexpr std::size_t WORDS_PER_LINE = 12;
constexpr std::size_t LINES_PER_PAGE = 52;

// The corpus as pages of Helvetica lines, written by our writer.
pdf::Bytes corpus_export() {
    std::vector<std::string> words;
    for (const auto& para : brivane::bench::corpus_paragraphs()) {
        std::size_t p = 0;
        while (p < para.size()) {
            // `find` gives npos after the last space, and `min` turns that into the end of the
            // paragraph. In "ab  cd", e is 2, then 3 with p also 3 (an empty word, skipped), then
            // 6, which gives "ab" and "cd".
            const std::size_t e = std::min(para.find(' ', p), para.size());
            if (e > p) words.push_back(para.substr(p, e - p));
            p = e + 1;
        }
    }
    w::Settings s = w::Settings::for_standard(pdf::Standard::X4);
    s.meta.title = "The King James Bible";
    // A fixed time, so the date in the file does not depend on when the benchmark runs.
    s.meta.date = w::DateTime::from_unix(1797499800);
    w::Document d(s);
    const w::Ref font = d.add(w::Dict{{"Type", w::name("Font")},
                                      {"Subtype", w::name("Type1")},
                                      {"BaseFont", w::name("Helvetica")},
                                      {"Encoding", w::name("WinAnsiEncoding")}});
    // Added once and referred to by each page; the key F1 has to match the `/F1` selected in the
    // page content.
    const w::Ref resources = d.add(w::Dict{{"Font", w::Dict{{"F1", font}}}});
    std::size_t at = 0;
    // Each pass takes at least one word, so the loop ends and writes no empty page; a full page
    // holds 12 × 52 = 624 words and the last may hold fewer.
    while (at < words.size()) {
        // A light grey box, then black text with a leading of 12. The `'` operator moves down one
        // line before it shows its string, so the first baseline is 780 - 12 = 768 and the 52nd is
        // 780 - 624 = 156.
        std::string content = "0 0 0 0.1 k 20 20 556 752 re f 0 0 0 1 k BT /F1 10 Tf 12 TL 36 780 Td\n";
        for (std::size_t l = 0; l < LINES_PER_PAGE && at < words.size(); ++l) {
            std::string line;
            for (std::size_t k = 0; k < WORDS_PER_LINE && at < words.size(); ++k, ++at) {
                if (!line.empty()) line += ' ';
                line += words[at];
            }
            content += '(';
            for (char c : line) {
                // Parentheses and the backslash delimit or escape inside a PDF string, so each
                // gets a backslash: "(a)" is written as "\(a\)".
                if (c == '(' || c == ')' || c == '\\') content += '\\';
                content += c;
            }
            content += ") '\n";
        }
        content += "ET\n";
        w::Page p;
        p.width = 612;
        p.height = 792;
        p.trim = brivane::geom::Rect{0, 0, 612, 792};
        p.resources = resources;
        p.contents = d.add_stream(w::Dict{}, content, true);
        d.add_page(p);
    }
    auto bytes = d.finish();
    return bytes ? *bytes : pdf::Bytes{};
}

// `exported` is the input of the update chain and the copies, `x4` that of the checker and
// libqpdf. `pages` stays 0 if the trailer or the page tree cannot be read, and `x4` stays empty if
// the conversion fails.
struct Files {
    pdf::Bytes exported;
    pdf::Bytes x4;
    std::size_t pages = 0;
};

const Files& files() {
    static const Files f = [] {
        Files out;
        out.exported = corpus_export();
        auto x4 = pdf::pdfx::make_pdfx4(out.exported, "The King James Bible");
        if (x4) out.x4 = std::move(*x4);
        const auto t = pdf::transitions::last_trailer(out.exported);
        if (t) {
            // Counted from the file itself, starting at the trailer's root, because `chain` needs
            // lists with one entry for each page.
            const auto pages = pdf::transitions::page_objects(out.exported, t->root);
            if (pages) out.pages = pages->size();
        }
        return out;
    }();
    return f;
}

// Runs the four updates in order, each on the result of the one before, and stops with nullopt at
// the first that fails. `in` is left unchanged, so each timed iteration starts from the same
// export.
std::optional<pdf::Bytes> chain(const pdf::Bytes& in, std::size_t pages) {
    namespace t = pdf::transitions;
    const auto groups = t::add_blend_space(in, std::vector<bool>(pages, true), true);
    if (!groups) return std::nullopt;
    const auto viewer = t::add_catalog_entries(*groups, "/PageMode/UseOutlines/PageLayout/SinglePage");
    if (!viewer) return std::nullopt;
    const auto timed = t::add_page_entries(*viewer, t::PageEntries(pages, std::string("/Dur 5.00")));
    if (!timed) return std::nullopt;
    brivane::doc::PageTransition fade;
    fade.kind = brivane::doc::TransitionKind::Fade;
    return t::add_transitions(*timed, std::vector<std::optional<brivane::doc::PageTransition>>(pages, fade));
}

void BM_Updates(benchmark::State& state) {
    const Files& f = files();
    std::size_t size = 0;
    for (auto _ : state) {
        const auto out = chain(f.exported, f.pages);
        if (!out) {
            state.SkipWithError("the chain failed");
            break;
        }
        size = out->size();
        benchmark::DoNotOptimize(out->data());
    }
    state.counters["pages"] = static_cast<double>(f.pages);
    state.counters["file_MB"] = static_cast<double>(f.exported.size()) / 1e6;
    // The growth from all four updates together, taken from the last iteration's output.
    state.counters["grown_kB"] = static_cast<double>(size - f.exported.size()) / 1e3;
}
BENCHMARK(BM_Updates)->Unit(benchmark::kMillisecond);

void BM_CopyFourTimes(benchmark::State& state) {
    const Files& f = files();
    for (auto _ : state) {
        for (int i = 0; i < 4; ++i) {
            pdf::Bytes copy(f.exported.begin(), f.exported.end());
            benchmark::DoNotOptimize(copy.data());
            // Together with the line above, this makes the compiler treat the copied bytes as
            // used, so the copy is not optimised away. The time also covers allocating and freeing
            // each buffer.
            benchmark::ClobberMemory();
        }
    }
}
BENCHMARK(BM_CopyFourTimes)->Unit(benchmark::kMillisecond);

void BM_Check(benchmark::State& state) {
    const Files& f = files();
    std::size_t findings = 0;
    for (auto _ : state) {
        const auto out = pdf::pdfx::check_pdfx4(f.x4);
        findings = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["findings"] = static_cast<double>(findings);
}
BENCHMARK(BM_Check)->Unit(benchmark::kMillisecond);

// Empty callbacks, so the walk costs only libqpdf's own reading and parsing.
class Nothing : public QPDFObjectHandle::ParserCallbacks {
public:
    void handleObject(QPDFObjectHandle) override {}
    void handleEOF() override {}
};

void BM_QpdfWalk(benchmark::State& state) {
    const Files& f = files();
    for (auto _ : state) {
        // A new QPDF for each iteration keeps the opening of the file inside the timing.
        QPDF q;
        q.setSuppressWarnings(true);
        // libqpdf reads from this memory for as long as `q` lives; the bytes belong to the static
        // `Files`, which outlasts it.
        q.processMemoryFile("x4", reinterpret_cast<const char*>(f.x4.data()), f.x4.size());
        Nothing nothing;
        for (auto& page : QPDFPageDocumentHelper(q).getAllPages()) {
            QPDFObjectHandle contents = page.getObjectHandle().getKey("/Contents");
            QPDFObjectHandle::parseContentStream(contents, &nothing);
        }
    }
}
BENCHMARK(BM_QpdfWalk)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    brivane::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Prints nothing when either time is absent, as when a filter on the command line left a
    // benchmark out, or when the peer's time is zero. The times come in each benchmark's own unit,
    // so the two of a pair must be registered with the same one: 30 ms against 12 ms prints 2.50x.
    auto ratio = [&](const char* ours, const char* peer, const char* what, double target) {
        const auto a = reporter.times.find(ours);
        const auto b = reporter.times.find(peer);
        if (a == reporter.times.end() || b == reporter.times.end() || b->second <= 0) return;
        std::printf("%s: %.2fx (target: at most %.1fx)\n", what, a->second / b->second, target);
    };
    ratio("BM_Updates", "BM_CopyFourTimes", "updates: the four-update chain against copying the file four times", 3.0);
    ratio("BM_Check", "BM_QpdfWalk", "check: check_pdfx4 against libqpdf walking the same content", 1.5);
    benchmark::Shutdown();
    return 0;
}
