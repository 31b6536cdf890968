// The reflowable EPUB export of the corpus (150,000 words in one story) with 100 pictures of
// 100 KB, against its floor in the same run: zlib's deflate of the same content document at the
// writer's level plus a copy of the pictures' bytes. Target: within 2× ("ratio").
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "corpus.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/new_document.h"
#include "doc/story.h"
#include "epub/package.h"
#include "floor.h"
#include "geom/shapes.h"
#include "pkg/zip.h"

namespace bench_epub {

using namespace brivane;

namespace {

#ifdef BRIVANE_EPUB_FULL
constexpr std::size_t PICTURES = 100;
// No paragraph count reaches SIZE_MAX, so the test in book() never stops the loop and the whole
// corpus goes in.
constexpr std::size_t PARAGRAPHS = SIZE_MAX;
#else
constexpr std::size_t PICTURES = 4;
constexpr std::size_t PARAGRAPHS = 40;
#endif
constexpr std::size_t PICTURE_BYTES = 100 * 1024;

// One page: the corpus in one frame, the pictures in frames below it. The pictures are PNG by
// their signature and random after it, so the writer stores them as they are.
const doc::Document& book() {
    // Built on the first call and kept for the whole run, so the export and the floor work on the
    // same document and building it is never timed.
    static const doc::Document d = [] {
        doc::NewDocument n;
        n.facingPages = false;
        doc::Document out = doc::Document::new_(n);
        std::string text;
        std::size_t count = 0;
        for (const std::string& p : bench::corpus_paragraphs()) {
            // The count is compared before it is raised: with PARAGRAPHS at 40, paragraphs 0 to 39
            // are added and the loop ends on the next one.
            if (count++ == PARAGRAPHS) break;
            text += (text.empty() ? "" : "\n") + p;
        }
        const doc::LayerId layer = out.layers.front().id;
        if (!out.add_text_frame(doc::SpreadRef::doc(0), {36, 36, 576, 400}, layer, text, doc::ParaFormat{}))
            std::abort();
        // A fixed seed gives the same picture bytes on every run, which keeps results comparable.
        std::mt19937 random(7);
        for (std::size_t i = 0; i < PICTURES; ++i) {
            std::vector<std::uint8_t> bytes(PICTURE_BYTES);
            for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
            static constexpr std::uint8_t SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
            // Overwrites the first eight random bytes, so the picture keeps its size of
            // PICTURE_BYTES.
            std::memcpy(bytes.data(), SIGNATURE, sizeof SIGNATURE);
            auto asset = std::make_shared<doc::Asset>();
            // Assets and frames draw their ids from the same counter, raised before use, so no two
            // of them here share one.
            asset->id = doc::AssetId{++out.nextId};
            asset->name = "picture.png";
            asset->mime = "image/png";
            asset->bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
            // Each frame sits one unit further along than the last: for i = 3 the second and
            // fourth numbers are 423 and 483.
            doc::Item frame = doc::Item::new_(doc::ItemId{++out.nextId}, layer, doc::Shape::Rectangle,
                                              geom::shapes::rectangle({36, 420.0 + i, 100, 480.0 + i}));
            doc::Graphic g;
            // The graphic names its picture by id alone, so the asset must be stored in out.assets
            // under that same id. The id is taken here, before asset is moved away.
            g.asset = asset->id;
            frame.content = std::move(g);
            out.assets[asset->id] = std::move(asset);
            doc::make_mut(out.spreads.mut(0)).items.push_back(std::make_shared<doc::Item>(std::move(frame)));
        }
        return out;
    }();
    return d;
}

void BM_ExportEpubAgainstDeflate(benchmark::State& state) {
    const doc::Document& d = book();
    // One untimed export supplies the content document that the floor compresses, so both sides
    // handle the same XHTML.
    auto first = epub::export_epub(d, {});
    if (!first) {
        state.SkipWithError("export failed");
        return;
    }
    auto reader = pkg::ZipReader::open(*first);
    if (!reader) {
        state.SkipWithError("export unreadable");
        return;
    }
    auto content = reader->read("OEBPS/content.xhtml");
    if (!content) {
        state.SkipWithError("no content document");
        return;
    }
    std::vector<std::span<const std::uint8_t>> pictures;
    std::size_t picture_bytes = 0;
    for (const auto& [id, asset] : d.assets) {
        pictures.push_back(asset->data());
        picture_bytes += asset->data().size();
    }
    // compressBound gives zlib's worst-case size, so compress2 cannot run out of room even if the
    // text does not shrink. Both buffers are allocated once, outside the floor's timing.
    std::vector<std::uint8_t> deflated(compressBound(content->size()));
    std::vector<std::uint8_t> copied(picture_bytes);
    bench::against_floor(
        state,
        [&] {
            auto bytes = epub::export_epub(d, {});
            if (!bytes) state.SkipWithError("export failed");
            benchmark::DoNotOptimize(bytes);
        },
        [&] {
            // compress2 reads size as the buffer's capacity and overwrites it with the compressed
            // length, so it must be set afresh on each run.
            uLongf size = deflated.size();
            compress2(deflated.data(), &size, reinterpret_cast<const Bytef*>(content->data()), content->size(),
                      static_cast<int>(epub::DEFLATE_LEVEL));
            std::size_t at = 0;
            for (const auto& p : pictures) {
                std::memcpy(copied.data() + at, p.data(), p.size());
                at += p.size();
            }
            // Marks the results as used, so the optimizer cannot drop the work being timed.
            benchmark::DoNotOptimize(deflated.data());
            benchmark::DoNotOptimize(copied.data());
        });
}
BENCHMARK(BM_ExportEpubAgainstDeflate)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

}  // namespace bench_epub
