/*
 * Finds the anchored objects on composed lines and then places them. record_objects notes the
 * anchor's x and the line's ascent while the shaped glyphs are at hand, and position_objects later
 * turns these into x and y from the line's baseline and edges. The second step therefore needs
 * final line geometry.
 */
#include "compose/anchors.h"

#include <variant>

#include "doc/anchored.h"
#include "doc/story.h"

namespace brivane::compose {

void record_objects(FrameText& frame, std::size_t line, std::span<const shape::Glyph> shaped,
                    const std::map<std::size_t, shape::ObjectSpec>& objects, double base_size) {
    if (objects.empty() || line >= frame.lines.size()) return;
    double ascent = 0;
    for (const shape::Glyph& g : shaped)
        if (g.ch != 0xE00E) ascent = std::max(ascent, g.look->ascent);
    // When no other glyph gives a positive ascent, 0.75 of the base size stands in: 12 gives 9.
    if (!(ascent > 0)) ascent = 0.75 * base_size;
    const Line& l = frame.lines[line];
    for (const PlacedGlyph& g : l.glyphs) {
        // A glyph that covers no text bytes could share its position with a neighbour and record
        // the same object twice.
        if (g.byte_len == 0) continue;
        auto it = objects.find(frame.lines.byte_pos(l, g));
        if (it == objects.end()) continue;
        PlacedObject o;
        o.width = it->second.width;
        o.height = it->second.height;
        o.object = it->second.index;
        o.line = line;
        o.anchor_x = g.x;
        o.ascent = ascent;
        frame.objects.push_back(o);
    }
}

void position_objects(FrameText& frame, const FrameSpec& spec, const doc::Story& story) {
    for (PlacedObject& o : frame.objects) {
        // Skipped objects keep the x and y they had.
        if (o.line >= frame.lines.size() || o.object >= story.objects.size() || !story.objects[o.object]) continue;
        const Line& l = frame.lines[o.line];
        const double w = o.width, h = o.height;
        std::visit(
            [&](const auto& p) {
                using P = std::decay_t<decltype(p)>;
                if constexpr (std::is_same_v<P, doc::AnchorPosition::Inline>) {
                    o.x = o.anchor_x;
                    // Y grows downwards, so a positive offset lifts the object, and subtracting h
                    // turns its bottom edge into its top.
                    o.y = l.baseline - p.y_offset - h;
                } else if constexpr (std::is_same_v<P, doc::AnchorPosition::AboveLine>) {
                    switch (p.align) {
                    case doc::AnchorAlign::Left: o.x = l.left; break;
                    case doc::AnchorAlign::Center: o.x = (l.left + l.right - w) * 0.5; break;
                    case doc::AnchorAlign::Right: o.x = l.right - w; break;
                    }
                    // With baseline 200, ascent 9, space 6 and height 40 the top is at 145, so the
                    // object ends 6 above the tallest glyph.
                    o.y = l.baseline - o.ascent - p.space_after - h;
                } else {
                    doc::AnchorAreas areas;
                    areas.mark_x = o.anchor_x;
                    areas.baseline = l.baseline;
                    areas.frame = spec.rect;
                    if (l.column < frame.columns.size()) areas.column = frame.columns[l.column];
                    if (spec.page_area) {
                        areas.page_margin = spec.page_area->margin;
                        areas.page_edge = spec.page_area->page;
                    }
                    const geom::Rect r = doc::place_custom(p, w, h, areas);
                    o.x = r.x0;
                    o.y = r.y0;
                }
            },
            story.objects[o.object]->position.value);
    }
}

}  // namespace brivane::compose
