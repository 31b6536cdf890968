// Placed files traced into clipping paths: any bytes, shown by the one graphic frame of a
// document, go through decoding, sampling and tracing without a fault; the mask stays within
// 400 cells a side, drawn PDF and SVG pages within 3000 pixels, and a traced outline is finite.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "doc/item/item.h"
#include "doc/new_document.h"
#include "engine/cmd/object.h"
#include "engine/cmd/object_clip.h"
#include "engine/session.h"
#include "engine/tests/placed_fixtures.h"
#include "fuzz/check.h"
#include "images/images.h"
#include "render/placed.h"

namespace fuzz_clipping_path {

using brivane::fuzz::check;
namespace doc = brivane::doc;
namespace engine = brivane::engine;
namespace object = brivane::engine::cmd::object;

namespace {

// A one-page document whose only item is a graphic frame showing `bytes`; gives the frame's id.
doc::ItemId one_frame(engine::Session& s, std::vector<std::uint8_t> bytes) {
    doc::Document d = doc::Document::new_(doc::NewDocument{});
    const doc::ItemId id = brivane::engine::testing::add_graphic(d, std::move(bytes), "placed", {0, 0, 200, 100},
                                                                 {200, 100}, brivane::geom::Affine{1.5, 0, 0, 1.5, 12, 8});
    s.add_document(engine::DocState::new_(std::move(d)));
    s.active_state()->selection.items = {id};
    return id;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    if (auto pixmap = brivane::render::decode_pixmap_page(bytes, 0)) {
        const bool vector = brivane::images::mime(bytes) == "application/pdf" || brivane::images::is_svg(bytes);
        if (vector) {
            check(pixmap->width() <= brivane::render::VECTOR_PIXMAP_SIDE &&
                      pixmap->height() <= brivane::render::VECTOR_PIXMAP_SIDE,
                  "a drawn page beyond its bound");
        }
        for (const auto type : {object::ClipType::alpha, object::ClipType::edges}) {
            const auto mask = object::clip_mask(*pixmap, type, 25);
            check(mask.columns >= 1 && mask.rows >= 1 && mask.columns <= object::CLIP_MASK_SIDE &&
                      mask.rows <= object::CLIP_MASK_SIDE,
                  "mask size");
            check(mask.cells.size() == std::size_t(mask.columns) * mask.rows, "mask cell count");
        }
    }
    engine::Session s;
    const doc::ItemId id = one_frame(s, bytes);
    for (const char* type : {"alpha", "edges"}) {
        const auto before = s.active_state()->doc;
        auto r = s.execute("object.clippingPath", {{"type", type}, {"tolerance", 0.5}});
        if (!r) {
            check(s.active_state()->doc == before, "a refused tracing changed the document");
            continue;
        }
        const doc::Item* item = s.active_state()->doc->item(id);
        check(item && item->shape == doc::Shape::Path && !item->path.subpaths.empty(), "no outline");
        check(object::finite_item(*item), "an outline out of range");
        (void)s.execute("edit.undo", nlohmann::json::object());
    }
    return 0;
}

}  // namespace fuzz_clipping_path
