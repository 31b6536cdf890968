// What a frame holds and how: turning frames into text frames or empty frames, fitting a placed
// graphic (or the frame around it), the fitting options kept for automatic fitting, text-frame
// options, text wrap, and the primary story that smart text reflow follows.

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "compose/composed.h"
#include "compose/story.h"
#include "doc/item/item.h"
#include "doc/story.h"
#include "engine/cmd/object.h"
#include "engine/cmd/object_handlers.h"
#include "engine/cmd/text.h"
#include "engine/session.h"
#include "geom/shapes.h"
#include "json/record.h"
#include "json/write.h"

namespace brivane::engine::cmd::object {

namespace {

std::optional<bool> frame_bool_param(const json::Value& params, std::string_view key) {
    const json::Value* v = member(params, key);
    if (!v || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

// A JSON string naming a value of `E` exactly as the document writes it; none otherwise.
template <class E>
std::optional<E> enum_param(const json::Value& params, std::string_view key) {
    const json::Value* v = member(params, key);
    if (!v || !v->is_string()) return std::nullopt;
    auto read = json::from_value<E>(*v);
    return read ? std::optional<E>(*read) : std::nullopt;
}

// The same for a parameter that must name a value when given: a name of another kind is refused
// with the names it may take, rather than taken as absent.
template <class E>
EngineResult<std::optional<E>> named_param(std::string_view id, const json::Value& params, std::string_view key) {
    const json::Value* v = member(params, key);
    if (!v || v->is_null()) return std::nullopt;
    if (auto read = enum_param<E>(params, key)) return read;
    std::string names;
    for (std::string_view name : json_names(E{})) names.append(names.empty() ? "" : ", ").append(name);
    return std::unexpected(bad(id, said("`{}` must be one of {}", key, names)));
}

// An array of exactly four finite numbers.
std::optional<std::array<double, 4>> four_numbers(const json::Value& v) {
    if (!v.is_array() || v.size() != 4) return std::nullopt;
    std::array<double, 4> out{};
    for (std::size_t k = 0; k < 4; ++k) {
        if (!v[k].is_number()) return std::nullopt;
        out[k] = v[k].get<double>();
        if (!std::isfinite(out[k])) return std::nullopt;
    }
    return out;
}

// A number for all four sides, or exactly four numbers (top, left, bottom, right); none otherwise.
std::optional<std::array<double, 4>> sides_param(const json::Value& params, std::string_view key) {
    if (auto n = number_param(params, key)) return std::array<double, 4>{*n, *n, *n, *n};
    const json::Value* v = member(params, key);
    return v ? four_numbers(*v) : std::nullopt;
}

// The frame rectangle: the box of the item's own path, or the zero box.
geom::Rect frame_rect(const doc::Item& item) { return item.path.bounds().value_or(geom::Rect{}); }

// Places the graphic by `mode` once. When the rule gives nothing although the graphic and the
// fitting area have a size, its result was not finite: the edit fails rather than keep it.
EngineResult<void> fit_once(doc::Graphic& g, const geom::Rect& frame, doc::Fitting mode, std::string_view id) {
    if (mode == doc::Fitting::None) return {};
    if (auto placed = g.fitted(frame, mode)) {
        g.xf = *placed;
        return {};
    }
    const auto [top, left, bottom, right] = g.crop;
    const double w = frame.width() + left + right, h = frame.height() + top + bottom;
    if (g.size[0] > 0 && g.size[1] > 0 && w > 0 && h > 0) return std::unexpected(out_of_range(id));
    return {};
}

std::optional<doc::Fitting> fit_mode(std::string_view word) {
    if (word == "none") return std::nullopt;  // a fitting, but not a way to fit
    return json::enum_from_name<doc::Fitting>(word);
}

}  // namespace

// ---- content

Result content(Session& session, const json::Value& params) {
    auto listed = targets(session, params);
    if (!listed) return std::unexpected(listed.error());
    const json::Value* given = member(params, "type");
    const std::string type = str_param(params, "type").value_or("unassigned");
    if ((given && !given->is_string()) || (type != "graphic" && type != "text" && type != "unassigned"))
        return std::unexpected(bad("object.content", said("`{}` must be one of {}", "type", "graphic, text, unassigned")));
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> Result {
        for (const doc::ItemId target : *listed) {
            // Looked up afresh: an earlier target's change is seen.
            const doc::Item* now = d.item(target);
            if (!now) continue;
            const bool text = now->content.text() != nullptr;
            const bool graphic = now->content.graphic() != nullptr;
            const bool empty = std::holds_alternative<doc::Content::Unassigned>(now->content.value);
            if (type == "text" && (empty || graphic)) {
                const doc::StoryId story{++d.nextId};
                doc::Story made = doc::Story::new_(story);
                made.frames = {target};
                d.stories[story] = std::make_shared<doc::Story>(std::move(made));
                d.item_mut(target)->content = doc::Content(doc::TextFrame{story, doc::TextFrameOptions::default_()});
            } else if ((type == "graphic" || type == "unassigned") && text) {
                const doc::StoryId story = now->content.text()->story;
                if (doc::Story* s = d.story_mut(story)) {
                    const bool only = s->frames.size() == 1 && s->frames.front() == target;
                    s->frames.erase(target);
                    if (only) {
                        d.stories.erase(story);
                        // A caret or text selection in the removed story goes with it.
                        if (sel.text && sel.text->story == story) sel.text.reset();
                    }
                }
                d.item_mut(target)->content = doc::Content();
            } else if (type == "unassigned" && graphic) {
                d.item_mut(target)->content = doc::Content();
            }
        }
        return json::Value();
    });
}

// ---- fitting

Result fit(Session& session, const json::Value& params) {
    constexpr std::string_view id = "object.fit";
    auto listed = frame_targets(session, params);
    if (!listed) return std::unexpected(listed.error());
    const std::string word = str_param(params, "mode").value_or("fitProportionally");
    const auto mode = fit_mode(word);
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        for (const doc::ItemId target : *listed) {
            const doc::Item* now = d.item(target);
            if (!now || !now->content.graphic()) continue;
            doc::Item& item = *d.item_mut(target);
            doc::Graphic& g = *item.content.graphic();
            if (word == "fitFrameToContent") {
                const geom::Rect box = g.xf.transform_rect_bbox(geom::Rect(0, 0, g.size[0], g.size[1]));
                if (!box.is_finite()) return std::unexpected(out_of_range(id));
                item.path = geom::shapes::rectangle(box);
            } else if (mode) {
                if (auto fitted = fit_once(g, frame_rect(item), *mode, id); !fitted)
                    return std::unexpected(fitted.error());
            } else {
                return std::unexpected(bad(id, said("unknown mode `{}`", word)));
            }
        }
        return json::Value();
    });
}

Result fitting_options(Session& session, const json::Value& params) {
    constexpr std::string_view id = "object.fittingOptions";
    auto listed = frame_targets(session, params);
    if (!listed) return std::unexpected(listed.error());
    std::optional<doc::Fitting> fitting;
    if (auto word = str_param(params, "fitting")) {
        fitting = json::enum_from_name<doc::Fitting>(*word);
        if (!fitting) return std::unexpected(bad(id, said("unknown fitting `{}`", *word)));
    }
    const auto auto_fit = frame_bool_param(params, "autoFit");
    const auto align = id_param(params, "align").transform(
        [](std::uint64_t k) { return static_cast<std::uint8_t>(std::min<std::uint64_t>(k, 8)); });
    std::optional<std::array<double, 4>> crop;
    if (const json::Value* v = member(params, "crop")) {
        if (auto n = number_param(params, "crop")) {
            crop = std::array<double, 4>{*n, *n, *n, *n};
        } else if (v->is_array() && v->size() == 4) {
            crop = std::array<double, 4>{};
            for (std::size_t k = 0; k < 4; ++k) {
                const json::Value& e = (*v)[k];
                const double x = e.is_number() ? e.get<double>() : 0.0;
                (*crop)[k] = std::isfinite(x) ? x : 0.0;
            }
        } else {
            return std::unexpected(bad(id, said("bad `crop`: {} (n or [t, l, b, r])", json::to_compact(*v))));
        }
    }
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        std::size_t changed = 0;
        for (const doc::ItemId target : *listed) {
            const doc::Item* now = d.item(target);
            if (!now || !now->content.graphic()) continue;
            ++changed;
            doc::Item& item = *d.item_mut(target);
            doc::Graphic& g = *item.content.graphic();
            if (align) g.fitAlign = *align;
            if (crop) g.crop = *crop;
            const doc::Fitting was = g.autoFit;
            constexpr auto none = doc::Fitting::None, fill = doc::Fitting::FillProportionally;
            doc::Fitting once = was;
            if (fitting) {
                if (auto_fit == true) g.autoFit = *fitting == none ? fill : *fitting;
                else if (auto_fit == false) g.autoFit = none;
                else g.autoFit = was != none ? *fitting : none;
                once = *fitting;
            } else if (auto_fit == true) {
                g.autoFit = was == none ? fill : was;
            } else if (auto_fit == false) {
                g.autoFit = none;
            }
            // Switching automatic fitting on does not move the graphic now: it is fitted by the
            // mode it had.
            if (auto fitted = fit_once(g, frame_rect(item), once, id); !fitted) return std::unexpected(fitted.error());
        }
        return json::Value{{"changed", changed}};
    });
}

// ---- text frames

namespace {

// Tall enough for any story a frame shows, well within the geometry bound.
constexpr double TALL_FRAME = 1e6;
// How close a fitted width or scaled size comes to the least that holds the text, in points.
constexpr double FIT_STEP = 0.1;

const compose::FrameText* text_in(const compose::ComposedStory& c, doc::ItemId frame) {
    const auto it = std::ranges::find(c.frames, frame, &compose::FrameText::item);
    return it == c.frames.end() ? nullptr : &*it;
}

// A frame sized by its text, with trial compositions of its story at other sizes. Made only for
// a frame this sizes: rectangular, not on a path, horizontal, the last of its story's thread,
// with a finite box.
struct SizedFrame {
    const doc::Document& d;
    doc::ItemId id;
    doc::TextFrameOptions options;
    doc::StoryId story;
    geom::Rect box;

    static std::optional<SizedFrame> of(const doc::Document& d, doc::ItemId id) {
        const doc::Item* item = d.item(id);
        const doc::TextFrame* frame = item ? item->content.text() : nullptr;
        if (!frame || item->shape != doc::Shape::Rectangle || frame->options.path) return std::nullopt;
        const doc::Story* story = d.story(frame->story);
        if (!story || story->vertical || story->frames.empty() || story->frames.back() != id) return std::nullopt;
        const std::optional<geom::Rect> box = item->path.bounds();
        if (!box || !box->is_finite()) return std::nullopt;
        return SizedFrame{d, id, frame->options, frame->story, *box};
    }

    // The story composed with this frame at `rect` (its own space), its text set from the top.
    compose::ComposedStory compose_at(const geom::Rect& rect) const {
        doc::Document trial = d.clone();
        doc::Item& t = *trial.item_mut(id);
        t.path = geom::shapes::rectangle(rect);
        t.content.text()->options.verticalJustification = doc::VerticalJustification::Top;
        return compose::compose_story(trial, story);
    }
    bool holds(const geom::Rect& rect) const { return !compose_at(rect).overset; }
    // The number of lines this frame sets at `rect`; none when it sets no text there.
    std::optional<std::size_t> lines_at(const geom::Rect& rect) const {
        const compose::ComposedStory c = compose_at(rect);
        const compose::FrameText* text = text_in(c, id);
        if (!text || text->start >= text->end) return std::nullopt;
        return text->lines.size();
    }

    // The reference point's place across and down the frame: 0, 0.5 or 1 (points above 8 stand
    // for the bottom right).
    double across() const { return std::min<std::uint8_t>(options.autoSizeRef, 8) % 3 / 2.0; }
    double down() const { return std::min<std::uint8_t>(options.autoSizeRef, 8) / 3 / 2.0; }
    // The frame resized to `width` × `height` with its reference point in place.
    geom::Rect resized(double width, double height) const {
        const double x0 = box.x0 + (box.width() - width) * across();
        const double y0 = box.y0 + (box.height() - height) * down();
        return {x0, y0, x0 + width, y0 + height};
    }
    // The frame at `width`, as tall as any text needs, its top in place.
    geom::Rect tall(double width) const {
        const double x0 = box.x0 + (box.width() - width) * across();
        return {x0, box.y0, x0 + width, box.y0 + TALL_FRAME};
    }

    // The narrowest width: the insets and one point.
    double narrowest() const { return std::max(options.inset[1] + options.inset[3], 0.0) + 1; }
    // The widest a width mode makes it: what the frame's spread holds about the reference point,
    // so that a frame that grows stays on its spread (a frame already wider keeps its width),
    // never below the narrowest.
    double widest_on_spread() const {
        const std::optional<doc::ItemLocation> at = d.find(id);
        const doc::Spread* spread = at ? d.spread(at->spread) : nullptr;
        double x0 = 0.0, x1 = d.settings->pageWidth;
        if (spread && !spread->pages.empty()) {
            const geom::Rect pages = spread->bounds();
            x0 = pages.x0;
            x1 = pages.x1;
        }
        // The reference point stays where it is: the room on its left and on its right, each in
        // its share of the width.
        double w = 0.0;
        if (across() == 0.0) w = x1 - box.x0;
        else if (across() == 1.0) w = box.x1 - x0;
        else w = 2 * std::min(box.x0 + box.width() * across() - x0, x1 - box.x0 - box.width() * across());
        w = std::max(w, box.width());
        return std::isfinite(w) ? std::max(w, narrowest()) : narrowest();
    }
    // The tallest a height mode makes it, the same way: what the frame's spread holds above and
    // below the reference point (a frame already taller keeps its height), never below the
    // insets and one point.
    double tallest_on_spread() const {
        const std::optional<doc::ItemLocation> at = d.find(id);
        const doc::Spread* spread = at ? d.spread(at->spread) : nullptr;
        double y0 = 0.0, y1 = d.settings->pageHeight;
        if (spread && !spread->pages.empty()) {
            const geom::Rect pages = spread->bounds();
            y0 = pages.y0;
            y1 = pages.y1;
        }
        double h = 0.0;
        if (down() == 0.0) h = y1 - box.y0;
        else if (down() == 1.0) h = box.y1 - y0;
        else h = 2 * std::min(box.y0 + box.height() * down() - y0, y1 - box.y0 - box.height() * down());
        h = std::max(h, box.height());
        const double lowest = std::max(options.inset[0] + options.inset[2], 0.0) + 1;
        return std::isfinite(h) ? std::max(h, lowest) : lowest;
    }
    // The widest a proportional fit makes it: the pasteboard across the frame's spread (the
    // spread's width and, on either side, the larger of that width and the pasteboard margin),
    // never below the narrowest.
    double widest() const {
        const std::optional<doc::ItemLocation> at = d.find(id);
        const doc::Spread* spread = at ? d.spread(at->spread) : nullptr;
        const double pages = spread && !spread->pages.empty() ? spread->bounds().width() : d.settings->pageWidth;
        const double w = pages + 2 * std::max(d.settings->pasteboard[0], pages);
        return std::isfinite(w) ? std::max(w, narrowest()) : narrowest();
    }
};

// The height at which the frame holds the rest of its text: the frame made tall with its text
// set from the top gives the depth of its last line, plus the insets; with columns (or where
// that height does not hold it) the least height that does, by halving. None without text of its
// own or with text that no height holds.
std::optional<double> fitted_height(const SizedFrame& f) {
    const auto at = [&](double height) { return geom::Rect{f.box.x0, f.box.y0, f.box.x1, f.box.y0 + height}; };
    const auto holds = [&](double height) { return f.holds(at(height)); };
    const compose::ComposedStory tall = f.compose_at(at(TALL_FRAME));
    const compose::FrameText* text = text_in(tall, f.id);
    if (tall.overset || !text || text->start >= text->end) return std::nullopt;
    const auto& inset = f.options.inset;
    const double one_column = inset[0] + text->depth + inset[2];
    if (!std::isfinite(one_column) || one_column <= 0) return std::nullopt;
    const std::uint32_t columns = std::max<std::uint32_t>(f.options.columns, 1);
    if (columns == 1 && holds(one_column)) return one_column;
    double lo = columns == 1 ? one_column : one_column / columns, hi = one_column;
    while (!holds(hi)) {
        lo = hi;
        hi = std::min(hi * 2, TALL_FRAME);
        if (lo == TALL_FRAME) return std::nullopt;
    }
    for (int step = 0; step < 40 && hi - lo > 0.25; ++step) {
        const double mid = (lo + hi) / 2;
        (holds(mid) ? hi : lo) = mid;
    }
    return hi;
}

// The least x in [lo, hi] at which `ok` holds, to within `tolerance`, sought from `guess` (the
// size a frame has, so that a small change of its text takes few trials and an unchanged one
// keeps its size): steps from `guess` that grow fourfold find two values either side, then
// halving. None when `ok` does not hold at `hi`.
template <class Ok>
std::optional<double> least_from(double lo, double hi, double guess, double tolerance, Ok ok) {
    double below = std::clamp(guess, lo, hi), above = below;
    if (ok(above)) {
        for (double step = tolerance; below > lo; step *= 4) {
            below = std::max(above - step, lo);
            if (!ok(below)) break;
            above = below;
        }
        if (above == lo) return lo;
    } else {
        for (double step = tolerance; above < hi; step *= 4) {
            above = std::min(below + step, hi);
            if (ok(above)) break;
            below = above;
        }
        if (below == hi) return std::nullopt;
    }
    for (int k = 0; k < 80 && above - below > tolerance; ++k) {
        const double mid = (below + above) / 2;
        (ok(mid) ? above : below) = mid;
    }
    return above;
}

// The width of the frame's widest line set unbroken (each paragraph broken only where its text
// breaks it), plus the insets: the least width at which the frame, made tall, sets as many lines
// as at a width no line reaches. Columns of a fixed width do not follow the frame: the frame takes
// theirs. Within the narrowest and widest widths; none without text of its own.
std::optional<double> fitted_width(const SizedFrame& f) {
    const doc::TextFrameOptions& o = f.options;
    const double lo_bound = f.narrowest(), hi_bound = f.widest_on_spread();
    if (o.columnsKind == doc::ColumnsKind::FixedWidth && o.columnWidth > 0) {
        const std::uint32_t n = std::max<std::uint32_t>(o.columns, 1);
        const double w = n * o.columnWidth + (n - 1) * std::max(o.gutter, 0.0) + o.inset[1] + o.inset[3];
        if (!f.lines_at(f.box)) return std::nullopt;
        return std::clamp(std::isfinite(w) ? w : hi_bound, lo_bound, hi_bound);
    }
    const std::optional<std::size_t> unbroken = f.lines_at(f.tall(TALL_FRAME));
    if (!unbroken) return std::nullopt;
    const auto sets = [&](double width) { return f.lines_at(f.tall(width)).value_or(0) == *unbroken; };
    // A line wider than the spread allows: as wide as the frame may be.
    const double found = least_from(lo_bound, hi_bound, f.box.width(), FIT_STEP, sets).value_or(hi_bound);
    // Columns make the lines a width sets uneven in the width, so that searches from two widths
    // may end a little apart: a frame within a point of what it needs, and holding its lines,
    // keeps its width, so that fitting it again changes nothing.
    const double now = f.box.width();
    if (found < now && now - found <= 1.0 && now <= hi_bound && sets(now)) return now;
    return found;
}

// The least factor by which the frame, scaled about its reference point, holds its text: no
// smaller than makes it the narrowest width, no larger than makes it the widest or too tall for
// any text. None for a frame without width or height (it has no proportions to keep), without
// text of its own, or with text that no such size holds.
std::optional<double> fitted_scale(const SizedFrame& f) {
    const double w = f.box.width(), h = f.box.height();
    if (!(w > 0) || !(h > 0) || !f.lines_at(f.tall(w))) return std::nullopt;
    const auto holds = [&](double s) { return f.holds(f.resized(w * s, h * s)); };
    const double lo = f.narrowest() / w, hi = std::min(f.widest() / w, TALL_FRAME / h);
    if (!(lo <= hi)) return std::nullopt;
    return least_from(lo, hi, 1.0, FIT_STEP / std::max(w, h), holds);
}

// Gives the frame `width` × `height` about its reference point; false when it has that size.
bool resize(doc::Document& d, const SizedFrame& f, double width, double height) {
    if (std::abs(f.box.width() - width) < 1e-6 && std::abs(f.box.height() - height) < 1e-6) return false;
    const geom::Rect to = f.resized(width, height);
    d.item_mut(f.id)->path = geom::shapes::rectangle(to);
    return true;
}

bool sized(const doc::Item* item) {
    return item && item->content.text() && item->content.text()->options.autoSize != doc::AutoSize::Off;
}

}  // namespace

bool fit_frame_to_text(doc::Document& d, doc::ItemId id) {
    const doc::Item* item = d.item(id);
    if (!sized(item)) return false;
    const doc::AutoSize mode = item->content.text()->options.autoSize;
    bool changed = false;
    if (mode == doc::AutoSize::WidthOnly || mode == doc::AutoSize::HeightAndWidth)
        if (const auto f = SizedFrame::of(d, id))
            if (const auto width = fitted_width(*f)) changed = resize(d, *f, *width, f->box.height());
    if (mode == doc::AutoSize::HeightOnly || mode == doc::AutoSize::HeightAndWidth)
        if (const auto f = SizedFrame::of(d, id))
            if (const auto height = fitted_height(*f))
                changed = resize(d, *f, f->box.width(), std::min(*height, f->tallest_on_spread())) || changed;
    if (mode == doc::AutoSize::HeightAndWidthProportionally)
        if (const auto f = SizedFrame::of(d, id))
            if (const auto s = fitted_scale(*f)) changed = resize(d, *f, f->box.width() * *s, f->box.height() * *s);
    return changed;
}

bool fit_sized_frames(doc::Document& d, const doc::Document* before) {
    bool changed = false;
    std::vector<doc::ItemId> frames;
    for (const auto& [id, story] : d.stories) {
        if (!story) continue;
        if (before)
            if (const auto was = before->stories.find(id); was != before->stories.end() && was->second == story)
                continue;
        // Only the last frame of a thread is sized by its text.
        if (!story->frames.empty()) frames.push_back(story->frames.back());
    }
    for (const doc::ItemId frame : frames) changed = fit_frame_to_text(d, frame) || changed;
    return changed;
}

Result text_frame_options(Session& session, const json::Value& params) {
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    auto listed = targets(session, params);
    if (!listed) return std::unexpected(listed.error());
    // With nothing else named, the frames of the story holding the caret or text selection.
    if (listed->empty() && state->selection.text)
        if (const doc::Story* story = state->doc->story(state->selection.text->story)) *listed = story->frames;
    const auto columns = id_param(params, "columns").transform(
        [](std::uint64_t n) { return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(n, 1, 40)); });
    const auto gutter = number_param(params, "gutter").transform([](double g) { return std::max(g, 0.0); });
    const auto inset = sides_param(params, "inset");
    constexpr std::string_view id = "object.textFrameOptions";
    const auto vj = named_param<doc::VerticalJustification>(id, params, "verticalJustification");
    if (!vj) return std::unexpected(vj.error());
    const auto baseline = named_param<doc::FirstBaseline>(id, params, "firstBaseline");
    if (!baseline) return std::unexpected(baseline.error());
    const auto auto_size = named_param<doc::AutoSize>(id, params, "autoSize");
    if (!auto_size) return std::unexpected(auto_size.error());
    // The point of the frame that stays put as its text sizes it: 0 top left … 8 bottom right.
    std::optional<std::uint8_t> auto_size_ref;
    if (const json::Value* ref = member(params, "autoSizeRef"); ref && !ref->is_null()) {
        const auto n = id_param(params, "autoSizeRef");
        if (!n || *n > 8)
            return std::unexpected(bad("object.textFrameOptions", "`autoSizeRef` must be a whole number from 0 to 8"));
        auto_size_ref = static_cast<std::uint8_t>(*n);
    }
    const auto kind = named_param<doc::ColumnsKind>(id, params, "columnsKind");
    if (!kind) return std::unexpected(kind.error());
    // A switch given as anything but true or false is refused, not taken as absent.
    for (std::string_view key : {"ignoreWrap", "balanceColumns", "columnRule", "vertical"})
        if (const json::Value* v = member(params, key); v && !v->is_null() && !v->is_boolean())
            return std::unexpected(bad(id, said("`{}` must be true or false", key)));
    const auto ignore_wrap = frame_bool_param(params, "ignoreWrap");
    const auto balance = frame_bool_param(params, "balanceColumns");
    const auto rule = frame_bool_param(params, "columnRule");
    const auto vertical = frame_bool_param(params, "vertical");
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        std::vector<doc::StoryId> stories;
        for (const doc::ItemId target : *listed) {
            const doc::Item* now = d.item(target);
            if (!now || !now->content.text()) continue;
            doc::TextFrame& frame = *d.item_mut(target)->content.text();
            stories.push_back(frame.story);
            doc::TextFrameOptions& o = frame.options;
            if (columns) o.columns = *columns;
            if (gutter) o.gutter = *gutter;
            if (inset) o.inset = *inset;
            if (*vj) o.verticalJustification = **vj;
            if (*baseline) o.firstBaseline = **baseline;
            if (*auto_size) o.autoSize = **auto_size;
            if (auto_size_ref) o.autoSizeRef = *auto_size_ref;
            if (*kind) o.columnsKind = **kind;
            if (ignore_wrap) o.ignoreWrap = *ignore_wrap;
            if (balance) o.balanceColumns = *balance;
            if (rule) o.columnRule = *rule;
        }
        if (vertical) text::set_story_direction(d, stories, *vertical);
        // Frames sized by their text take the size their text needs now; the answer tells
        // whether one still cannot hold its text (held to its spread, say).
        bool overset = false;
        for (const doc::ItemId target : *listed) {
            (void)fit_frame_to_text(d, target);
            if (const doc::Item* item = d.item(target); item && item->content.text() &&
                                                        item->content.text()->options.autoSize != doc::AutoSize::Off) {
                const doc::StoryId story = item->content.text()->story;
                const compose::ComposedStory c = compose::compose_story(d, story);
                const doc::Story* text = d.story(story);
                overset = overset || (c.overset && text && !text->frames.empty() && text->frames.back() == target);
            }
        }
        json::Value out{{"changed", listed->size()}};
        if (overset) out["overset"] = true;
        return out;
    });
}

Result text_wrap(Session& session, const json::Value& params) {
    const doc::WrapMode mode = enum_param<doc::WrapMode>(params, "mode").value_or(doc::WrapMode::BoundingBox);
    const auto offsets = sides_param(params, "offset");
    const auto invert = frame_bool_param(params, "invert");
    auto listed = frame_targets(session, params);
    if (!listed) return std::unexpected(listed.error());
    return set_flag(
        session, *listed,
        [&](doc::Item& item) {
            item.wrap.mode = mode;
            if (offsets) item.wrap.offsets = *offsets;
            if (invert) item.wrap.invert = *invert;
        },
        false);
}

Result primary_text_frame(Session& session, const json::Value& params) {
    auto listed = frame_targets(session, params);
    if (!listed) return std::unexpected(listed.error());
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    std::optional<doc::StoryId> story;
    for (const doc::ItemId target : *listed) {
        const doc::Item* item = state->doc->item(target);
        if (item && item->content.text()) {
            story = item->content.text()->story;
            break;
        }
    }
    if (!story) return std::unexpected(bad("object.primaryTextFrame", "select a text frame"));
    const bool on = frame_bool_param(params, "on").value_or(state->doc->settings->primaryStory != story);
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        if (on) d.settings.mut().primaryStory = story;
        else if (d.settings->primaryStory == story) d.settings.mut().primaryStory.reset();
        return json::Value{{"primary", on}, {"story", story->value}};
    });
}

}  // namespace brivane::engine::cmd::object
