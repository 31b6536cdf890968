#include "ui/kit/rect_pack.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>

namespace brivane::ui::kit {

namespace rect_pack {

// stb_rect_pack's order: taller first, then wider. Rectangles of the same size keep their order,
// as the C library's qsort (a stable merge sort) leaves them for stb_rect_pack.
bool taller_first(const stbrp_rect& p, const stbrp_rect& q) { return p.h != q.h ? p.h > q.h : p.w > q.w; }

// Sorts stably by one size, largest first, counting: glyph sizes are small numbers.
template <class Size>
void by_size(std::vector<stbrp_rect>& rects, std::vector<stbrp_rect>& spare, int largest, Size size) {
    std::vector<std::size_t> at(static_cast<std::size_t>(largest) + 2, 0);
    for (const stbrp_rect& r : rects) ++at[static_cast<std::size_t>(largest - size(r)) + 1];
    for (std::size_t k = 1; k < at.size(); ++k) at[k] += at[k - 1];
    spare.resize(rects.size());
    for (const stbrp_rect& r : rects) spare[at[static_cast<std::size_t>(largest - size(r))]++] = r;
    rects.swap(spare);
}

// The order of taller_first, as a stable sort gives it: by width, then by height.
void sort_taller_first(std::vector<stbrp_rect>& rects) {
    constexpr int COUNTED = 4096;  // larger sizes are left to the comparison sort
    int widest = 0, tallest = 0;
    bool counted = true;
    for (const stbrp_rect& r : rects) {
        counted = counted && r.w >= 0 && r.h >= 0 && r.w <= COUNTED && r.h <= COUNTED;
        widest = std::max(widest, r.w);
        tallest = std::max(tallest, r.h);
    }
    if (!counted) {
        std::stable_sort(rects.begin(), rects.end(), taller_first);
        return;
    }
    std::vector<stbrp_rect> spare;
    by_size(rects, spare, widest, [](const stbrp_rect& r) { return r.w; });
    by_size(rects, spare, tallest, [](const stbrp_rect& r) { return r.h; });
}

// The skyline: the left edge and height of each segment, left to right, the last being the
// sentinel at the context's width.
struct Skyline {
    std::vector<int> x, y;
    std::size_t capacity = 0;  // the context's nodes, the two of its own included
    // No segment is lower than the floor; floor_count of them stand on it, and once none does the
    // floor is raised.
    int floor = 0;
    std::size_t floor_count = 0;

    explicit Skyline(const stbrp_context& c) : capacity(static_cast<std::size_t>(c.num_nodes) + 2) {
        for (const stbrp_node* n = c.active_head; n; n = n->next) {
            x.push_back(n->x);
            y.push_back(n->y);
        }
        raise_floor();
    }

    void raise_floor() {
        floor = *std::min_element(y.begin(), y.end());
        floor_count = static_cast<std::size_t>(std::count(y.begin(), y.end(), floor));
    }

    // Where a rectangle goes, as stbrp__skyline_pack_rectangle places it; false when it fits
    // nowhere (or the context has no node left).
    bool place(const stbrp_context& c, int w, int h, int& out_x, int& out_y) {
        int width = w + c.align - 1;
        width -= width % c.align;
        if (width > c.width || h > c.height) return false;
        // Bottom-left: the leftmost segment on which the rectangle rests lowest. It rests at least
        // as high as the segment it starts on, so a segment no lower than the best is passed over,
        // and a span stops being measured once it is no lower, with the starts that reach as far.
        const std::size_t starts =  // the segments the rectangle can start on
            static_cast<std::size_t>(std::upper_bound(x.begin(), x.end(), c.width - width) - x.begin());
        int best_y = 1 << 30;
        std::size_t best = x.size();
        // The first segment that cannot be started on stands lowest while the starts are passed
        // over, ending that loop without a bound of its own; spans see its own height.
        const int kept = y[starts];
        for (std::size_t i = 0; i < starts;) {
            y[starts] = std::numeric_limits<int>::min();
            while (y[i] >= best_y) ++i;
            y[starts] = kept;
            if (i == starts) break;
            const int end = x[i] + width;
            int top = y[i];
            std::size_t j = i + 1;
            for (; x[j] < end && top < best_y; ++j) top = std::max(top, y[j]);
            if (top >= best_y) {
                // Segment j - 1 is no lower than the best, and every start up to it reaches it.
                i = j;
                continue;
            }
            best_y = top;
            best = i;
            if (best_y <= floor) break;  // on the floor: nothing further right rests lower
            ++i;
        }
        if (best == x.size() || best_y + h > c.height || x.size() >= capacity) return false;
        // The new segment takes the place of those it covers whole; the last one it reaches, which
        // goes on past it (or is the sentinel), now starts where it ends. As in stb_rect_pack, the
        // search takes the width rounded up to the alignment, the skyline the width itself.
        const int end = x[best] + w;
        std::size_t last = best;
        while (last + 1 < x.size() && x[last + 1] <= end) ++last;
        out_x = x[best];
        out_y = best_y;
        for (std::size_t i = best; i < last; ++i) floor_count -= y[i] == floor;
        const int after_x = std::max(x[last], end), after_y = y[last];
        // best .. last become the new segment and the one after it.
        x[best] = out_x;
        y[best] = best_y + h;
        const auto from = static_cast<std::ptrdiff_t>(best) + 1;
        if (last == best) {
            x.insert(x.begin() + from, after_x);
            y.insert(y.begin() + from, after_y);
        } else {
            x[best + 1] = after_x;
            y[best + 1] = after_y;
            const auto to = static_cast<std::ptrdiff_t>(last) + 1;
            x.erase(x.begin() + from + 1, x.begin() + to);
            y.erase(y.begin() + from + 1, y.begin() + to);
        }
        if (floor_count == 0) raise_floor();
        return true;
    }

    // Writes the skyline back into the context's nodes, the rest on its free list.
    void store(stbrp_context& c) const {
        std::vector<stbrp_node*> nodes;
        nodes.reserve(capacity);
        for (stbrp_node* n = c.active_head; n; n = n->next) nodes.push_back(n);
        for (stbrp_node* n = c.free_head; n; n = n->next) nodes.push_back(n);
        for (std::size_t i = 0; i < x.size(); ++i) {
            nodes[i]->x = x[i];
            nodes[i]->y = y[i];
            nodes[i]->next = i + 1 < x.size() ? nodes[i + 1] : nullptr;
        }
        c.active_head = nodes[0];
        for (std::size_t i = x.size(); i < nodes.size(); ++i)
            nodes[i]->next = i + 1 < nodes.size() ? nodes[i + 1] : nullptr;
        c.free_head = x.size() < nodes.size() ? nodes[x.size()] : nullptr;
    }
};

}  // namespace rect_pack

bool pack_rects(stbrp_context& context, std::span<stbrp_rect> rects) {
    if (context.heuristic != STBRP_HEURISTIC_Skyline_BL_sortHeight)
        return stbrp_pack_rects(&context, rects.data(), static_cast<int>(rects.size())) != 0;
    std::vector<stbrp_rect> sorted(rects.begin(), rects.end());
    for (std::size_t i = 0; i < sorted.size(); ++i) sorted[i].was_packed = static_cast<int>(i);
    // The same sequence as that qsort: an atlas packs thousands of glyphs.
    rect_pack::sort_taller_first(sorted);
    rect_pack::Skyline skyline(context);
    bool all = true;
    for (stbrp_rect& r : sorted) {
        stbrp_rect& out = rects[static_cast<std::size_t>(r.was_packed)];
        out = r;
        if (r.w == 0 || r.h == 0) {
            out.x = out.y = 0;  // an empty rectangle takes no room
        } else if (!skyline.place(context, r.w, r.h, out.x, out.y)) {
            out.x = out.y = STBRP__MAXVAL;
        }
        out.was_packed = !(out.x == STBRP__MAXVAL && out.y == STBRP__MAXVAL);
        all = all && out.was_packed;
    }
    skyline.store(context);
    return all;
}

}  // namespace brivane::ui::kit
