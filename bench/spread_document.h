#pragma once
// The generated document of the document and package benchmarks: letter-size spreads of 50 items
// each (5 text frames with a story each, 35 ovals and stars, two groups of four), then 100 assets.
// Seeded, so every run and both benchmarks see the same document.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "geom/shapes.h"

namespace brivane::bench {

// A filled oval (even ids) or star of 5 to 120 points somewhere in [0, extent)².
inline doc::Item leaf(std::uint64_t id, std::mt19937_64& rng, double extent) {
    std::uniform_real_distribution<double> pos(0.0, extent), size(5.0, 120.0);
    const double x = pos(rng), y = pos(rng), w = size(rng), h = size(rng);
    const bool oval = id % 2 == 0;
    doc::Item it = doc::Item::new_(
        doc::ItemId(id), doc::LayerId(1), oval ? doc::Shape::Oval : doc::Shape::Polygon,
        oval ? geom::shapes::ellipse(geom::Rect(0, 0, w, h)) : geom::shapes::star(5, w / 2, h / 2, w / 2, w / 4, 0.0));
    it.xf = geom::Affine::translate({x, y});
    it.fill = doc::Fill::of_swatch("[Black]");
    return it;
}

inline doc::Shared<doc::Item> shared(doc::Item it) { return doc::make_shared_part<doc::Item>(std::move(it)); }

// `spreads` spreads, then 100 assets of `asset_bytes` random bytes each (no bytes when 0). The
// items name layer 1; the document holds no layer.
inline doc::Document spread_document(int spreads, std::size_t asset_bytes) {
    doc::Document doc;
    doc.styles = doc::make_shared_part<doc::Styles>(doc::Styles::default_());
    std::mt19937_64 rng(3);
    std::uint64_t id = 1;
    const std::string words = "The quick brown fox jumps over the lazy dog. ";
    for (int s = 0; s < spreads; ++s) {
        auto spread = doc::make_shared_part<doc::Spread>();
        spread->id = doc::SpreadId(id++);
        doc::Page page;
        page.id = doc::PageId(id++);
        page.width = 612;
        page.height = 792;
        spread->pages.push_back(page);
        for (int f = 0; f < 5; ++f) {
            doc::Item frame = leaf(id, rng, 500);
            const doc::StoryId story(id + 1);
            frame.content = doc::TextFrame{story, doc::TextFrameOptions::default_()};
            auto st = doc::make_shared_part<doc::Story>(doc::Story::with_text(story, words + words + "\n" + words, {}));
            st->frames.push_back(frame.id);
            doc.stories.emplace(story, std::move(st));
            spread->items.push_back(shared(std::move(frame)));
            id += 2;
        }
        for (int i = 0; i < 35; ++i) spread->items.push_back(shared(leaf(id++, rng, 500)));
        for (int g = 0; g < 2; ++g) {
            doc::Item group = doc::Item::new_(doc::ItemId(id++), doc::LayerId(1), doc::Shape::Group, {});
            doc::Content::Group members;
            for (int m = 0; m < 4; ++m) members.items.push_back(shared(leaf(id++, rng, 200)));
            group.content = std::move(members);
            spread->items.push_back(shared(std::move(group)));
        }
        doc.spreads.push_back(std::move(spread));
    }
    std::vector<std::uint8_t> bytes(asset_bytes);
    for (int a = 0; a < 100; ++a) {
        auto asset = doc::make_shared_part<doc::Asset>();
        asset->id = doc::AssetId(id++);
        asset->name = "image" + std::to_string(a) + ".png";
        asset->mime = "image/png";
        if (asset_bytes > 0) {
            for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
            asset->bytes = std::make_shared<const std::vector<std::uint8_t>>(bytes);
        }
        doc.assets.emplace(asset->id, std::move(asset));
    }
    doc.nextId = id;
    return doc;
}

}  // namespace brivane::bench
