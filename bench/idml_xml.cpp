// The IDML element tree against raw Expat, in the same run, on a story part of 20 MB made from
// the benchmark corpus (the test build takes 1 MB): `xml::parse` next to Expat with empty handlers
// over the same bytes (target: within 3×), and `El::write` of the parsed tree next to Expat with
// empty handlers over the written text (target: within 2×).
#include <benchmark/benchmark.h>
#include <expat.h>

#include <string>

#include "corpus.h"
#include "floor.h"
#include "idml/xml.h"

namespace bench_idml_xml {

using namespace brivane;
using idml::xml::El;

namespace {

#ifdef BRIVANE_BENCH_FULL
constexpr std::size_t PART_BYTES = 20'000'000;
#else
constexpr std::size_t PART_BYTES = 1'000'000;
#endif

// A story as the exporter writes one: a paragraph style range per paragraph, its text in
// character style ranges of a few hundred bytes with line breaks between them.
const std::string& story_part() {
    static const std::string part = [] {
        El story("Story");
        story.set("Self", "u1f");
        story.set("AppliedTOCStyle", "n");
        const auto& paras = bench::corpus_paragraphs();
        std::size_t bytes = 0;
        for (std::size_t i = 0; bytes < PART_BYTES; ++i) {
            const std::string& text = paras[i % paras.size()];
            El range("ParagraphStyleRange");
            range.set("AppliedParagraphStyle", "ParagraphStyle/$ID/NormalParagraphStyle");
            for (std::size_t at = 0; at < text.size(); at += 300) {
                El chars("CharacterStyleRange");
                chars.set("AppliedCharacterStyle", "CharacterStyle/$ID/[No character style]");
                chars.set("PointSize", "12");
                chars.children.emplace_back(El("Content").text(text.substr(at, 300)));
                range.children.emplace_back(std::move(chars));
            }
            range.children.emplace_back(El("Br"));
            std::string written;
            range.write(written, 2);
            bytes += written.size();
            story.children.emplace_back(std::move(range));
        }
        El root("idPkg:Story");
        root.set("xmlns:idPkg", "http://ns.adobe.com/AdobeInDesign/idml/1.0/packaging");
        root.set("DOMVersion", "18.0");
        root.children.emplace_back(std::move(story));
        return idml::xml::document_with_pi(root, "");
    }();
    return part;
}

void XMLCALL no_start(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL no_end(void*, const XML_Char*) {}
void XMLCALL no_text(void*, const XML_Char*, int) {}

// Expat over the text with handlers that do nothing: the floor of any tree built from it.
void raw_expat(const std::string& text) {
    XML_Parser p = XML_ParserCreate("UTF-8");
    XML_SetElementHandler(p, no_start, no_end);
    XML_SetCharacterDataHandler(p, no_text);
    const XML_Status status = XML_Parse(p, text.data(), static_cast<int>(text.size()), XML_TRUE);
    benchmark::DoNotOptimize(status);
    XML_ParserFree(p);
}

void BM_Parse(benchmark::State& state) {
    const std::string& part = story_part();
    bench::against_floor(
        state,
        [&] {
            auto tree = idml::xml::parse(part);
            if (!tree) state.SkipWithError(tree.error().c_str());
            benchmark::DoNotOptimize(tree);
        },
        [&] { raw_expat(part); });
    state.counters["part_mb"] = static_cast<double>(part.size()) / 1e6;
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

void BM_Write(benchmark::State& state) {
    const auto tree = idml::xml::parse(story_part());
    std::string out;
    tree->write(out, 0);
    const std::string written = out;
    bench::against_floor(
        state,
        [&] {
            out.clear();
            tree->write(out, 0);
            benchmark::DoNotOptimize(out.data());
        },
        [&] { raw_expat(written); });
}
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

}  // namespace bench_idml_xml
