// Filling records into a document, the preview and the merge into a new document.

#include "engine/cmd/datamerge_fill.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "compose/cache.h"
#include "compose/story.h"
#include "doc/document.h"
#include "doc/edit.h"
#include "doc/item/item.h"
#include "doc/page_appender.h"
#include "doc/story.h"
#include "engine/cmd/datamerge.h"
#include "engine/cmd/lengths.h"
#include "engine/cmd/preflight.h"
#include "engine/cmd/spec.h"
#include "engine/session.h"
#include "fonts/fontdb.h"
#include "geom/qr.h"
#include "geom/units.h"
#include "json/write.h"
#include "images/images.h"
#include "json/utf8.h"
#include "render/placed.h"

namespace brivane::engine::cmd::datamerge {

namespace datamerge_fill {

// The command names handed to `bad` with a failure, so that the answer says which command refused.
constexpr std::string_view PREVIEW = "data.preview";
constexpr std::string_view MERGE = "data.merge";

// value length − replaced length, saturating.
std::int64_t change_of(const Rep& r) {
    // A reversed range counts as replacing nothing. Both lengths are capped at the largest signed
    // value before the subtraction, so the difference can't overflow. "Anna" over the 8 bytes of
    // `<<Name>>` gives 4 − 8 = −4.
    const std::uint64_t replaced = r.end >= r.start ? r.end - r.start : 0;
    const auto cap = [](std::uint64_t v) {
        return static_cast<std::int64_t>(std::min<std::uint64_t>(v, std::numeric_limits<std::int64_t>::max()));
    };
    return cap(r.value.size()) - cap(replaced);
}

// `index` is written on a match alone, so callers must test the pointer before using it. With two
// fields of one name the first wins. The pointer reaches into `fields` and lives no longer than
// they do.
const doc::DataField* find_field(std::span<const doc::DataField> fields, std::string_view name, std::size_t& index) {
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name == name) {
            index = i;
            return &fields[i];
        }
    return nullptr;
}

// A record may be shorter than the field list; the cells it lacks read as empty instead of
// reaching past its end.
std::string cell(std::span<const std::string> record, std::size_t index) {
    return index < record.size() ? record[index] : std::string();
}

// The shape of a URL scheme: a letter, then letters, digits, '+', '-' or '.'. The casts to
// unsigned char are needed because the character tests are undefined for negative values, which
// bytes above 127 may be.
bool is_scheme(std::string_view s) {
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s.front()))) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

bool has_white_space(std::string_view s) {
    // The loop has no step of its own: `next` decodes one code point and moves `i` past it, so a
    // white space character of several bytes is seen whole.
    for (std::size_t i = 0; i < s.size();)
        if (json::utf8::is_white_space(json::utf8::next(s, i))) return true;
    return false;
}

// The first readable image among the candidates: its path, bytes and natural size.
struct Found {
    std::string path;
    std::vector<std::uint8_t> bytes;
    // In pixels; `place_image` takes it for the graphic's natural size before fitting.
    images::PixelSize size;
};
std::optional<Found> first_image(const std::vector<std::string>& candidates) {
    for (const std::string& path : candidates) {
        auto bytes = read_path(path);
        // A candidate that can't be read, or is empty, passes the search on to the next one, so
        // the order of the candidates decides which file is used.
        if (!bytes || bytes->empty()) continue;
        Found found{path, std::vector<std::uint8_t>(bytes->begin(), bytes->end()), {}};
        const auto size = render::image_size(found.bytes);
        if (!size) return std::nullopt;
        found.size = *size;
        return found;
    }
    return std::nullopt;
}

// Text that matches none of the three names falls back to proportional fitting, so there is no
// failure to handle here.
doc::Fitting fitting_of(std::string_view text) {
    if (text == "none") return doc::Fitting::None;
    if (text == "fillProportionally") return doc::Fitting::FillProportionally;
    if (text == "fitContentToFrame") return doc::Fitting::FitContentToFrame;
    return doc::Fitting::FitProportionally;
}

// The bounds of the item's own path, before its transform, which is the space a frame's content is
// placed in. An item whose path has no bounds gives a default rectangle.
geom::Rect frame_rect(const doc::Item& item) { return item.path.bounds().value_or(geom::Rect{}); }

// Where item `id` lies, looked for from the last document spread back, then on the parent
// spreads: the items a merge fills are the copies it has just put on the last spreads, so a
// search from the front would walk every record before. Identifiers are unique, so this is the
// place `Document::find` gives.
std::optional<doc::ItemLocation> newest_first(const doc::Document& d, doc::ItemId id) {
    doc::ItemLocation at;
    for (std::size_t i = d.spreads.size(); i-- > 0;)
        if (doc::edit::find_in(d.spreads[i]->items, id, at.path)) {
            at.spread = doc::SpreadRef::doc(i);
            return at;
        }
    for (std::size_t i = 0; i < d.parents.size(); ++i)
        if (doc::edit::find_in(d.parents[i]->items, id, at.path)) {
            at.spread = doc::SpreadRef::parent(i);
            return at;
        }
    return std::nullopt;
}

const doc::Item* item_of(const doc::Document& d, doc::ItemId id) {
    const auto at = newest_first(d, id);
    return at ? object::item_at(d, *at) : nullptr;
}

// The frame an image or a code may go into, for changing. A text frame counts as absent:
// replacing its content would leave its story listing a frame that no longer shows it.
doc::Item* usable_frame_mut(doc::Document& d, doc::ItemId id) {
    // The frame is looked at through the const document first, and one for changing is asked for
    // only once it is known to exist and to hold no text.
    const auto at = newest_first(d, id);
    const doc::Item* item = at ? object::item_at(d, *at) : nullptr;
    return item && !item->content.text() ? object::item_mut_at(d, *at) : nullptr;
}

// Puts the record's image into frame `id`; false when there is none to put.
bool place_image(doc::Document& d, doc::ItemId id, const std::string& field, const std::string& value,
                 const doc::MergeOptions& options, const std::optional<std::string>& data_dir,
                 const std::optional<std::string>& doc_dir) {
    // The file is looked for before the document is touched, since the outcome decides whether the
    // frame is filled or emptied.
    const auto found = first_image(parse::image_candidates(value, data_dir, doc_dir));
    if (!found) {
        // The frame is emptied so that the template's picture doesn't stay behind and pass for
        // this record's. `record_findings` later goes by the frame still being unassigned.
        if (doc::Item* frame = usable_frame_mut(d, id)) frame->content = doc::Content{};
        return false;
    }
    doc::Item* frame = usable_frame_mut(d, id);
    if (!frame) return false;
    const doc::Fitting mode = fitting_of(options.fitting);
    const geom::Rect rect = frame_rect(*frame);

    doc::Asset asset;
    // `nextId` holds the last number given out, so it is raised before use. Assets, code items and
    // hyperlinks all draw on this one counter, which keeps their numbers apart.
    asset.id = doc::AssetId{++d.nextId};
    const std::string_view name = parse::file_name(found->path);
    // A path without a file name leaves the asset named after the field. File names may hold bytes
    // that are not UTF-8, which are repaired before the name becomes document text.
    asset.name = name.empty() ? field : json::utf8::repair_subparts(name);
    asset.mime = std::string(images::mime(found->bytes));
    // The link is an addition: the image's bytes are stored in the asset below whether or not the
    // path is kept.
    if (options.linkImages) asset.link = found->path;
    asset.pixels = std::array<std::uint32_t, 2>{found->size.width, found->size.height};
    // The bytes are moved out here, so whatever reads them, such as the type lookup above, must
    // come before. The path and the size in `found` stay usable.
    asset.bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(found->bytes));
    const doc::AssetId asset_id = asset.id;
    d.assets[asset_id] = std::make_shared<doc::Asset>(std::move(asset));

    doc::Graphic g;
    g.asset = asset_id;
    // One pixel counts as one unit before fitting: an 800 × 600 image starts out 800 wide and 600
    // high.
    g.size = {static_cast<double>(found->size.width), static_cast<double>(found->size.height)};
    // The starting place is the frame's top left corner at natural size. It stands when `fitted`
    // below has no transform to give.
    g.xf = geom::Affine::translate({rect.x0, rect.y0});
    g.fitAlign = 0;
    g.autoFit = mode;
    if (auto fitted = g.fitted(rect, mode)) g.xf = *fitted;
    // Centering comes after fitting because it needs the size the image ended up with. If fitting
    // left an image at 0 to 50 down a frame running from 0 to 100, its center moves from 25 to 50,
    // a shift of 25. The shift stands on the left of the product, so it acts after the scaling.
    if (options.center && found->size.width != 0 && found->size.height != 0) {
        const geom::Rect placed = g.xf.transform_rect_bbox({0.0, 0.0, g.size[0], g.size[1]});
        const geom::Point from = placed.center(), to = rect.center();
        g.xf = geom::Affine::translate({to.x - from.x, to.y - from.y}) * g.xf;
    }
    frame->content.value = std::move(g);
    return true;
}

// Draws the code of `value` into frame `id`; the warning when it can't.
std::optional<Said> place_qr(doc::Document& d, doc::ItemId id, std::uint32_t number, const std::string& field,
                             const std::string& value) {
    // An empty cell returns before the frame is touched, so the frame keeps what the template put
    // in it.
    if (value.empty()) return said("Record {}, field {}: the QR cell is empty.", number, field);
    // One warning serves the returns below: no such frame, a frame that holds text, and a value
    // for which no code path can be made.
    const Said no_fit = said("Record {}, field {}: the QR content does not fit.", number, field);
    const auto at = newest_first(d, id);
    const doc::Item* frame = at ? object::item_at(d, *at) : nullptr;
    // Text frames are refused for the same reason as in `usable_frame_mut`: their story would go
    // on listing them.
    if (!frame || frame->content.text()) return no_fit;
    auto path = geom::qr::qr_path(value, frame_rect(*frame));
    if (!path) return no_fit;
    // The path and the layer are read from the const item before that item is asked for again for
    // changing. The code is an item of its own, with a new number.
    doc::Item code = doc::Item::new_(doc::ItemId{++d.nextId}, frame->layer, doc::Shape::Path, std::move(*path));
    code.fill = doc::Fill::of_swatch("[Black]");
    code.fill.tint = 1.0f;
    code.name = fmt::format("QR code: {}", value);
    doc::Content::Group group;
    // The code goes inside the frame as a group of one, so the frame keeps its number and path.
    group.items.push_back(doc::make_shared_part<doc::Item>(std::move(code)));
    object::item_mut_at(d, *at)->content.value = std::move(group);
    return std::nullopt;
}

// The registered text ranges of each template story.
using Ranges = std::map<doc::StoryId, std::vector<std::pair<std::uint64_t, std::uint64_t>>>;

// Finds the marks typed by hand into the filled stories and queues a replacement for them. It must
// run before `apply_reps`: the registered ranges are offsets into the template's text, and they
// can be compared with the marks only while the copy still reads like the template.
void add_typed_marks(const doc::Document& d, std::span<const doc::DataField> fields,
                     std::span<const std::string> record, const Maps& maps,
                     std::span<const doc::Placeholder> placeholders, std::vector<Rep>& reps,
                     std::vector<std::string>& unfilled) {
    // Keyed by the template's story, because placeholders name that one; the loop below reaches
    // the copy through `maps`.
    Ranges ranges;
    for (const doc::Placeholder& p : placeholders) {
        if (p.role != doc::PlaceholderRole::Text) continue;
        if (const auto* t = std::get_if<doc::PlaceholderAnchor::Text>(&p.anchor.value))
            ranges[t->story].emplace_back(t->start, t->end);
    }
    for (const auto& [from, to] : maps.stories) {
        const doc::Story* story = d.story(to);
        if (!story) continue;
        const auto registered = ranges.find(from);
        // The marks' names are views into this string, so it has to outlive the loop over them.
        const std::string text = story->text.str();
        for (const TypedMark& mark : typed_marks(text)) {
            // A mark that overlaps a registered text placeholder is left to that placeholder, or
            // the field would be put in twice. Ranges are half open: a mark at 10 to 18 clashes
            // with a placeholder at 12 to 14, but not with one at 18 to 20.
            if (registered != ranges.end() &&
                std::ranges::any_of(registered->second, [&](const auto& r) { return mark.start < r.second && r.first < mark.end; }))
                continue;
            std::size_t index = 0;
            if (!find_field(fields, mark.name, index)) {
                // A mark that names no field stays in the text as typed; its name is collected for
                // a warning.
                unfilled.emplace_back(mark.name);
                continue;
            }
            reps.push_back(Rep{cell(record, index), to, mark.start, mark.end, std::string(mark.name)});
        }
    }
}

// Applies the replacements story by story, from the end of each story back.
void apply_reps(doc::Document& d, const std::vector<Rep>& reps) {
    std::map<doc::StoryId, std::vector<const Rep*>> by_story;
    for (const Rep& r : reps) by_story[r.story].push_back(&r);
    for (auto& [id, list] : by_story) {
        if (!d.story(id)) continue;
        // Working from the back keeps the offsets still to come true. With marks at 5 and 20,
        // replacing the one at 20 first leaves the one at 5 where it was; the other way round, the
        // second offset would be off by the change in length.
        std::ranges::stable_sort(list, [](const Rep* a, const Rep* b) { return a->start > b->start; });
        doc::Story* story = d.story_mut(id);
        for (const Rep* r : list) {
            // Reversed ranges and ranges past the end of the text are passed over instead of being
            // cut to fit.
            if (r->start > r->end || r->end > story->text.size()) continue;
            const auto range = doc::text_range(story->text, r->start, r->end);
            if (!range) continue;
            story->replace(range->start, range->end, r->value);
        }
    }
}

// A stored text range carried through the replacements of its story.
std::pair<std::uint64_t, std::uint64_t> carried(const doc::HyperlinkSource::Text& at, const std::vector<Rep>& reps) {
    // Maps offsets of the unfilled text to where they lie once the replacements are in. In "Dear
    // <<First>> <<Last>>" the second mark is at 15 to 23. "Anna" for the first changes the length
    // by −5, giving 10 to 18, and "Berg" for the second sets the end to 14: "Berg" lies at 10 to
    // 14.
    std::vector<const Rep*> list;
    for (const Rep& r : reps)
        if (r.story == at.story) list.push_back(&r);
    // Ascending order matters, because the exact match below sets the end from a start that must
    // already include the changes of the replacements before it.
    std::ranges::stable_sort(list, [](const Rep* a, const Rep* b) { return a->start < b->start; });
    std::uint64_t start = at.start, end = at.end;
    for (const Rep* r : list) {
        const std::int64_t change = change_of(*r);
        // Comparisons use the range as it was stored, not the moved `start` and `end`, because the
        // replacements are in stored offsets too. One that ends at or before the range shifts both
        // of its ends.
        if (at.start >= r->end) {
            start = moved_by(start, change);
            end = moved_by(end, change);
        } else if (at.start == r->start && at.end == r->end) {
            // The range is the replaced mark itself, so it now covers the new value and nothing
            // else: its end is the moved start plus the value's length.
            end = moved_by(start, static_cast<std::int64_t>(std::min<std::uint64_t>(
                                   r->value.size(), std::numeric_limits<std::int64_t>::max())));
        } else if (r->end <= at.end && r->start < at.end) {
            // A replacement inside a longer range changes its end alone. For a link over 0 to 30,
            // an 8-byte mark at 10 to 18 that becomes 3 bytes leaves 0 to 25.
            end = moved_by(end, change);
        }
    }
    return {start, end};
}

// Runs after `apply_reps`, because the carried offsets are measured in the filled text and are
// tested against it here.
void make_links(doc::Document& d, const std::vector<PendingLink>& links, const std::vector<Rep>& reps,
                std::uint32_t number, std::vector<Said>& warnings) {
    for (const PendingLink& link : links) {
        std::optional<doc::HyperlinkSource> source;
        if (const auto* item = std::get_if<doc::HyperlinkSource::Item>(&link.source.value)) {
            // A link on an item needs no moving, just the certainty that the item is still in the
            // document.
            if (item_of(d, item->id)) source = link.source;
        } else {
            const auto& text = std::get<doc::HyperlinkSource::Text>(link.source.value);
            const auto [start, end] = carried(text, reps);
            const doc::Story* story = d.story(text.story);
            // Offsets that don't fit the filled text leave `source` empty, which becomes the
            // warning below instead of a link to the wrong words.
            if (story && start <= end && end <= story->text.size())
                if (const auto range = doc::text_range(story->text, start, end))
                    source = doc::HyperlinkSource{doc::HyperlinkSource::Text{text.story, range->start, range->end}};
        }
        if (!source) {
            warnings.push_back(said("Record {}, field {}: the hyperlink could not be created.", number, link.field));
            continue;
        }
        // The link gets a number from the shared counter and a name derived from its destination.
        d.hyperlinks.push_back(doc::Hyperlink{++d.nextId, doc::default_hyperlink_name(link.dest), std::move(*source), link.dest});
    }
}

// Where a document page index lies: spread and page within it.
std::optional<std::pair<std::size_t, std::size_t>> locate_page(const doc::SpreadList& spreads,
                                                               std::uint64_t index) {
    // Takes the page count of each spread passed off the index. With spreads of 1, 2 and 2 pages,
    // index 3 becomes 2, then 0, and is the first page of the third spread.
    for (std::size_t s = 0; s < spreads.size(); ++s) {
        const std::size_t n = spreads[s]->pages.size();
        if (index < n) return std::pair{s, static_cast<std::size_t>(index)};
        index -= n;
    }
    return std::nullopt;
}

// The same, counted from the end of spreads holding `total` pages: the pages a merge has just
// added are the last ones.
std::optional<std::pair<std::size_t, std::size_t>> locate_last_page(
    const doc::SpreadList& spreads, std::uint64_t index, std::uint64_t total) {
    // `total` has to be the page count of `spreads`; with another number the answer would name the
    // wrong page.
    if (index >= total) return std::nullopt;
    for (std::size_t s = spreads.size(); s-- > 0;) {
        // `begin` is the index of the spread's first page. With spreads of 1, 2 and 2 pages,
        // `total` is 5, so the last spread begins at 3 and index 3 is its first page. The minimum
        // keeps the subtraction from going below 0.
        const std::uint64_t begin = total - std::min<std::uint64_t>(total, spreads[s]->pages.size());
        if (index >= begin) return std::pair{s, static_cast<std::size_t>(index - begin)};
        total = begin;
    }
    return std::nullopt;
}

// Where every document page lies, by page index: one walk over the spreads for a merge that
// visits its pages in turn.
std::vector<std::pair<std::size_t, std::size_t>> page_places(const doc::SpreadList& spreads) {
    // The result describes the spreads as they are now; adding or removing a page makes it out of
    // date.
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (std::size_t s = 0; s < spreads.size(); ++s)
        for (std::size_t p = 0; p < spreads[s]->pages.size(); ++p) out.emplace_back(s, p);
    return out;
}

// Gives the page at `at` the settings of `from` (see `assign_page`).
void assign_at(doc::SpreadList& spreads, std::pair<std::size_t, std::size_t> at,
               const doc::Page& from) {
    doc::Spread& spread = doc::make_mut(spreads.mut(at.first));
    doc::Page& page = spread.pages[at.second];
    // Compared before the sizes are overwritten below. Differences up to 0.01 don't count as a new
    // size, and the spread's pages are then not placed again.
    const bool resized = std::abs(page.width - from.width) > 0.01 || std::abs(page.height - from.height) > 0.01;
    page.width = from.width;
    page.height = from.height;
    page.margins = from.margins;
    page.columns = from.columns;
    page.guides = from.guides;
    page.parent = from.parent;
    if (resized) doc::page::place(spread.pages);
}

// Pages are counted rather than spreads, since a spread may hold several or none.
std::uint64_t page_count(const doc::Document& d) {
    std::uint64_t n = 0;
    for (const auto& s : d.spreads) n += s->pages.size();
    return n;
}

// The first page of the first spread that has pages.
const doc::Page* first_page(const doc::Document& d) {
    for (const auto& s : d.spreads)
        if (!s->pages.empty()) return &s->pages.front();
    return nullptr;
}

// The test subtracts from the maximum instead of adding, because the sum itself could wrap round
// to a small number and look valid.
std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) {
    return a > std::numeric_limits<std::uint32_t>::max() - b ? std::numeric_limits<std::uint32_t>::max() : a + b;
}

json::Value missing_value(const std::vector<MissingImage>& list) {
    json::Value out = json::Value::array();
    // The frame's id is not part of the answer; `path` is the cell's text as the data gave it, not
    // a resolved file.
    for (const MissingImage& m : list) out.push_back({{"field", m.field}, {"path", m.path}, {"record", m.record}});
    return out;
}

std::string path_text(const std::filesystem::path& p) { return json::utf8::repair_subparts(p.native()); }

}  // namespace datamerge_fill

// ---- filling one record

namespace {

FillReport fill_from(doc::Document& d, std::span<const doc::Placeholder> placeholders,
                     std::span<const doc::DataField> fields, std::span<const std::string> record, std::uint32_t number,
                     const doc::MergeOptions& options, const Maps& maps, const std::optional<std::string>& data_dir,
                     const std::optional<std::string>& doc_dir) {
    namespace f = datamerge_fill;
    // Images and codes are placed during the loop, while text and links are just collected. Text
    // offsets refer to the unfilled story, so they must be gathered before the first replacement
    // changes it.
    FillReport report;
    std::vector<Rep> reps;
    std::vector<PendingLink> links;
    bool parent_left = false;
    std::vector<std::string> unfilled;
    for (const doc::Placeholder& p : placeholders) {
        std::size_t index = 0;
        if (!f::find_field(fields, p.field, index)) {
            // The names collected here join those of the typed marks and are told as marks left
            // unfilled.
            if (p.role == doc::PlaceholderRole::Text) unfilled.push_back(p.field);
            continue;
        }
        const std::string value = f::cell(record, index);
        const auto* text = std::get_if<doc::PlaceholderAnchor::Text>(&p.anchor.value);
        const auto* item = std::get_if<doc::PlaceholderAnchor::Item>(&p.anchor.value);
        std::optional<doc::StoryId> story;
        std::optional<doc::ItemId> target;
        if (text) {
            // The placeholders name the template's stories and items; `maps` says which ones stand
            // for them in the place being filled. A text anchor can set `story` alone and an item
            // anchor `target` alone.
            if (auto it = maps.stories.find(text->story); it != maps.stories.end()) story = it->second;
        } else if (auto it = maps.items.find(item->id); it != maps.items.end()) {
            target = it->second;
        }
        // An anchor without a counterpart isn't part of what is being filled and is passed over.
        // The caller hears of it only when it lies on a parent spread.
        if (!story && !target) {
            if (anchor_is_parent(d, p.anchor)) parent_left = true;
            continue;
        }
        switch (p.role) {
        case doc::PlaceholderRole::Text:
            // A story is set for text anchors alone, so testing it also guarantees that `text` is
            // not null. The hyperlink case below relies on the same.
            if (story) reps.push_back(Rep{value, *story, text->start, text->end, p.field});
            break;
        case doc::PlaceholderRole::Hyperlink:
            // A cell that is empty or has an unsupported scheme makes no link and gives no
            // warning.
            if (auto dest = classify_link(value)) {
                // A text source keeps the unfilled offsets for now; `make_links` carries them
                // through the replacements.
                doc::HyperlinkSource source = story ? doc::HyperlinkSource{doc::HyperlinkSource::Text{*story, text->start, text->end}}
                                                    : doc::HyperlinkSource{doc::HyperlinkSource::Item{*target}};
                links.push_back(PendingLink{std::move(source), std::move(*dest), p.field});
            }
            break;
        case doc::PlaceholderRole::Image:
            if (target && !f::place_image(d, *target, p.field, value, options, data_dir, doc_dir)) {
                report.missing.push_back(MissingImage{p.field, value, number, *target});
                report.warnings.push_back(missing_image_said(report.missing.back()));
            }
            break;
        case doc::PlaceholderRole::Qr:
            if (target)
                if (auto warning = f::place_qr(d, *target, number, p.field, value))
                    report.warnings.push_back(std::move(*warning));
            break;
        }
    }
    // The order of these steps is fixed: typed marks are read from the unfilled text, then the
    // text is replaced, and after that the places of fields and links are worked out.
    f::add_typed_marks(d, fields, record, maps, placeholders, reps, unfilled);
    f::apply_reps(d, reps);
    for (const Rep& r : reps) {
        // Gives the place of the field's own value in the finished text, which `field_findings`
        // needs to tell which field oversets or lacks glyphs.
        const auto [start, end] = f::carried(doc::HyperlinkSource::Text{r.story, r.start, r.end}, reps);
        report.texts.push_back(FieldText{number, r.field, r.story, start, end});
    }
    f::make_links(d, links, reps, number, report.warnings);
    if (parent_left) report.warnings.push_back(Said{std::string(PARENT_LEFT), {}});
    // A name met several times in one record is told once. Equal warnings have the same key and
    // values, so a plain search finds the earlier one.
    for (std::string& name : unfilled)
        if (Said w{std::string(MARK_UNFILLED), {std::move(name)}}; std::ranges::find(report.warnings, w) == report.warnings.end())
            report.warnings.push_back(std::move(w));
    return report;
}

}  // namespace

FillReport fill_row(doc::Document& d, std::span<const doc::DataField> fields, std::span<const std::string> record,
                    std::uint32_t number, const doc::MergeOptions& options, const Maps& maps,
                    const std::optional<std::string>& data_dir, const std::optional<std::string>& doc_dir) {
    // Copied because filling changes `d`, while the list must stay as it is for the whole run.
    const std::vector<doc::Placeholder> placeholders = d.dataMerge->placeholders;
    return fill_from(d, placeholders, fields, record, number, options, maps, data_dir, doc_dir);
}

// Gives the marks in text order and without overlap. In "Hi <<Name>>" the mark runs from 3 to 11
// and the name is the 4 bytes from 5. The names are views into `text`, so the text must outlive
// the result.
std::vector<TypedMark> typed_marks(std::string_view text) {
    std::vector<TypedMark> out;
    constexpr std::size_t NONE = std::string_view::npos;
    // The next ">>" and the next byte a name may not hold, both at or after the name's start;
    // each only moves forward, so the scan stays linear however many "<" the text holds.
    std::size_t close = 0, bad = 0;
    bool close_known = false, bad_known = false;
    // Written as `i + 1 < size` because `size - 1` would wrap round for an empty text.
    for (std::size_t i = 0; i + 1 < text.size();) {
        if (text[i] != '<' || text[i + 1] != '<') {
            ++i;
            continue;
        }
        const std::size_t from = i + 2;
        // The position found earlier is used again until the scan has passed it. "None found" also
        // stays true, as nothing further on can change it.
        if (!close_known || (close != NONE && close < from)) {
            close = text.find(">>", from);
            close_known = true;
        }
        // Without a closing ">>" ahead, no later "<<" can be a mark either, so the scan ends.
        if (close == NONE) break;
        if (!bad_known || (bad != NONE && bad < from)) {
            bad = text.find_first_of("\n<>", from);
            bad_known = true;
        }
        // The name must not be empty, which rules out "<<>>". The first forbidden byte may be the
        // '>' of the closing pair itself, hence `bad >= close` and not just greater.
        if (close > from && (bad == NONE || bad >= close)) {
            out.push_back(TypedMark{i, close + 2, text.substr(from, close - from)});
            i = close + 2;
            continue;
        }
        // One byte forward, not two, so that in "<<<Name>>" the mark starting at the second '<' is
        // still found: the try at 0 fails on the '<' at 2, and the one at 1 gives 1 to 9.
        ++i;
    }
    return out;
}

// For filling a document where it stands: items and stories map to themselves. Parent spreads are
// not visited, so placeholders on them find no counterpart and lead to the warning about parents
// in `fill_from`.
Maps identity_map(const doc::Document& d) {
    Maps maps;
    const auto visit = [&](auto& self, const std::vector<doc::Shared<doc::Item>>& items) -> void {
        for (const auto& item : items) {
            maps.items[item->id] = item->id;
            if (const doc::TextFrame* t = item->content.text()) maps.stories[t->story] = t->story;
            // Items inside groups can carry placeholders too. The lambda gets itself as `self`
            // because it can't call itself by name.
            if (const auto* g = item->content.group()) self(self, g->items);
        }
    };
    for (const auto& spread : d.spreads) visit(visit, spread->items);
    return maps;
}

EngineResult<void> copy_item(doc::Document& target, const doc::Document& source, const doc::Item& item,
                             doc::SpreadRef spread, double dx, double dy, Maps& maps) {
    // The copies' ids are entered in `maps`. One `Maps` has to serve all the items of a record,
    // and the next record needs a new one, or its placeholders would lead to the earlier copies.
    auto made = object::copy_one(target, source, item, spread, {dx, dy}, maps.stories, &maps.items);
    if (!made) return std::unexpected(made.error());
    return {};
}

std::optional<doc::HyperlinkDest> classify_link(std::string_view cell_text) {
    const std::string_view text = json::utf8::trim(cell_text);
    // A cell holding nothing but white space means no link; this is not a failure.
    if (text.empty()) return std::nullopt;
    if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
        const std::string_view scheme = text.substr(0, colon);
        // Text before a colon that can't be a scheme doesn't decide anything, and the tests below
        // go on with the whole text.
        if (datamerge_fill::is_scheme(scheme)) {
            const std::string lower = json::utf8::ascii_lower(scheme);
            if (lower == "http" || lower == "https" || lower == "ftp" || lower == "mailto")
                return doc::HyperlinkDest{doc::HyperlinkDest::Url{std::string(text)}};
            // Other schemes, such as "file:", make no link at all rather than being taken for an
            // address without a scheme.
            return std::nullopt;
        }
    }
    // A mail address here is text with exactly one '@', no white space and no colon. What fails
    // this goes on as a URL.
    if (text.find("://") == std::string_view::npos && !datamerge_fill::has_white_space(text) &&
        std::ranges::count(text, '@') == 1 && text.find(':') == std::string_view::npos)
        return doc::HyperlinkDest{doc::HyperlinkDest::Email{std::string(text)}};
    return doc::HyperlinkDest{doc::HyperlinkDest::Url{std::string(text)}};
}

bool anchor_is_parent(const doc::Document& d, const doc::PlaceholderAnchor& anchor) {
    // Empty when the item isn't in the document; both uses below count that as not on a parent.
    const auto on_parent = [&](doc::ItemId id) -> std::optional<bool> {
        const auto at = d.find(id);
        if (!at) return std::nullopt;
        return at->spread.kind == doc::SpreadRef::Kind::Parent;
    };
    if (const auto* item = std::get_if<doc::PlaceholderAnchor::Item>(&anchor.value))
        return on_parent(item->id).value_or(false);
    const auto& text = std::get<doc::PlaceholderAnchor::Text>(anchor.value);
    const doc::Story* story = d.story(text.story);
    // The test for no frames is needed because `all_of` is true for an empty list, which would
    // make a story without frames count as lying on a parent.
    if (!story || story->frames.empty()) return false;
    // One frame on a document spread is enough for the story not to belong to the parents.
    return std::ranges::all_of(story->frames, [&](doc::ItemId id) { return on_parent(id).value_or(false); });
}

// ---- merging

TilePlan tile(const TileSpec& s) {
    // Works in offsets from where the template's items stand, not in page positions. The insets
    // are read as top, right, bottom and left, at 0 to 3.
    TilePlan plan;
    if (s.records == 0) return plan;
    // The step from one tile to the next is the tile's size plus the spacing.
    const double across = (s.x1 - s.x0) + s.columnSpacing;
    const double down = (s.y1 - s.y0) + s.rowSpacing;
    // A step of almost nothing, as with an empty footprint and no spacing, would let any number of
    // tiles fit on top of one another, so such a direction holds a single tile.
    const bool can_across = across > 0.01, can_down = down > 0.01;
    // The tiles stay inside the insets on every side: the first record stays where the template
    // has it unless that is nearer the top or left edge than the inset, and then moves in.
    const double dx0 = std::max(0.0, s.insets[3] - s.x0);
    const double dy0 = std::max(0.0, s.insets[0] - s.y0);
    // The 0.01 lets a tile that ends right at the inset fit in spite of rounding.
    const double right = s.width - s.insets[1] + 0.01;
    const double bottom = s.height - s.insets[2] + 0.01;
    const auto column_fits = [&](std::uint32_t c) {
        // Column 0 fits even when the footprint is too wide, so a record is placed in any case.
        // With a tile from 10 to 60, spacing 10, a 200 wide page and insets of 10, the limit is
        // 190.01: column 2 ends at 180 and fits, column 3 would end at 240, so three go across.
        return c == 0 || (can_across && s.x1 + dx0 + static_cast<double>(c) * across <= right);
    };
    const auto row_fits = [&](std::uint32_t r) {
        return r == 0 || (can_down && s.y1 + dy0 + static_cast<double>(r) * down <= bottom);
    };
    while (plan.across < s.records && column_fits(plan.across)) ++plan.across;
    while (plan.down < s.records && row_fits(plan.down)) ++plan.down;
    plan.cells.reserve(s.records);
    // With a single record this branch isn't taken, so `onePerPage` is set only when there was a
    // second record that found no room beside or below the first.
    if (s.records > 1 && !column_fits(1) && !row_fits(1)) {
        for (std::uint32_t i = 0; i < s.records; ++i) plan.cells.push_back(TileCell{i, i, dx0, dy0, 0, 0});
        plan.pages = s.records;
        plan.onePerPage = true;
        return plan;
    }
    using datamerge_fill::saturating_add;
    std::uint32_t page = 0, column = 0, row = 0;
    for (std::uint32_t i = 0; i < s.records; ++i) {
        if (i > 0) {
            // By rows, the tiles go across before they go down; otherwise down before across. On a
            // page of 3 across and 2 down, the fifth record is at column 1, row 1 by rows, and at
            // column 2, row 0 by columns.
            if (s.byRows) {
                if (column_fits(saturating_add(column, 1))) {
                    column = saturating_add(column, 1);
                } else if (row_fits(saturating_add(row, 1))) {
                    column = 0;
                    row = saturating_add(row, 1);
                } else {
                    // Neither direction has room, so the next page starts again at its first tile.
                    page = saturating_add(page, 1);
                    column = row = 0;
                }
            } else if (row_fits(saturating_add(row, 1))) {
                row = saturating_add(row, 1);
            } else if (column_fits(saturating_add(column, 1))) {
                row = 0;
                column = saturating_add(column, 1);
            } else {
                page = saturating_add(page, 1);
                column = row = 0;
            }
        }
        // The offset includes the move inside the insets, so it applies to an item copied from its
        // place in the template.
        plan.cells.push_back(TileCell{i, page, dx0 + column * across, dy0 + row * down, column, row});
    }
    // `page` is the index of the last page used, one less than the count.
    plan.pages = saturating_add(page, 1);
    return plan;
}

void assign_page(doc::SpreadList& spreads, std::size_t index, const doc::Page& from) {
    // An index past the last page changes nothing.
    if (const auto at = datamerge_fill::locate_page(spreads, index)) datamerge_fill::assign_at(spreads, *at, from);
}

void fill_at(doc::Document& d, const MergeData& data, std::size_t row, const doc::MergeOptions& options,
             const Maps& maps, const Folders& folders, MergeReport& report) {
    if (row >= data.rows.size()) return;
    // Rows count from 0, while the record numbers shown to people count from 1. The row is capped
    // at one below the maximum, so that adding 1 can't wrap round to 0.
    const auto number = static_cast<std::uint32_t>(std::min<std::size_t>(row, std::numeric_limits<std::uint32_t>::max() - 1) + 1);
    FillReport filled =
        fill_from(d, data.placeholders, data.fields, data.rows[row], number, options, maps, folders.data, folders.document);
    for (MissingImage& m : filled.missing) report.missing.push_back(std::move(m));
    for (FieldText& t : filled.texts) report.texts.push_back(std::move(t));
    for (Said& w : filled.warnings) {
        // Parent placeholders are the same for each record, so the first warning stands for the
        // whole merge.
        if (w.key == PARENT_LEFT) {
            if (report.parentWarned) continue;
            report.parentWarned = true;
        }
        // An unfilled mark is likewise told once in a merge. Warnings that carry a record number
        // are kept as they come.
        if (w.key == MARK_UNFILLED && std::ranges::find(report.warnings, w) != report.warnings.end()) continue;
        report.warnings.push_back(std::move(w));
    }
}

EngineResult<void> copy_records(doc::Document& out, const doc::Document& tpl, const MergeData& data,
                                std::span<const std::uint32_t> selected, const doc::MergeOptions& options,
                                const Folders& folders, MergeReport& report) {
    namespace f = datamerge_fill;
    if (selected.empty()) return {};
    // `out` starts as a copy of the template, so the first record is filled in place. The later
    // ones are copied from `tpl`, which still has its marks; copying from `out` would repeat the
    // first record's values.
    fill_at(out, data, selected.front(), options, identity_map(out), folders, report);
    const doc::Page* first = f::first_page(tpl);
    const std::optional<doc::SpreadId> parent = first ? first->parent : std::nullopt;
    // The number of pages a record takes; at least one is added even if the template has none.
    const std::uint64_t k = std::max<std::uint64_t>(f::page_count(tpl), 1);
    std::uint64_t total = f::page_count(out);
    // Each record's pages go after the last page; the spreads earlier records filled are not
    // laid out again for every record.
    doc::PageAppender pages(out);
    for (const std::uint32_t row : selected.subspan(1)) {
        // The index of this record's first page, taken before `total` grows.
        const std::uint64_t n = total;
        auto inserted = pages.append(k, parent);
        if (!inserted) return std::unexpected(EngineError::from(inserted.error()));
        total += inserted->size();
        for (std::uint64_t j = 0; j < k; ++j)
            if (const auto from = f::locate_page(tpl.spreads, j))
                if (const auto at = f::locate_last_page(out.spreads, n + j, total))
                    f::assign_at(out.spreads, *at, tpl.spreads[from->first]->pages[from->second]);
        // New for each record, so that its placeholders lead to its own copies.
        Maps maps;
        std::uint64_t before = 0;  // pages of the template spreads before this one
        for (const auto& spread : tpl.spreads) {
            for (const auto& item : spread->items) {
                const geom::Rect box = item->bounds();
                // An item belongs to the page under the middle of its width. One whose middle lies
                // on no page is not copied for the further records.
                const auto local = spread->page_at_x((box.x0 + box.x1) / 2.0);
                if (!local) continue;
                // With 3 pages a record, the second record starts at page 3. An item on the second
                // page of a template spread that has one page before it lands on 3 + 1 + 1 = 5.
                const auto to = f::locate_last_page(out.spreads, before + *local + n, total);
                if (!to) continue;
                // The copy keeps its place relative to its page. A page may stand elsewhere in its
                // new spread: from x = 0 to x = 600 the item moves by 600. There is no vertical
                // move.
                const double dx = out.spreads[to->first]->pages[to->second].x - spread->pages[*local].x;
                if (auto copied = copy_item(out, tpl, *item, doc::SpreadRef::doc(to->first), dx, 0.0, maps); !copied)
                    return copied;
            }
            before += spread->pages.size();
        }
        // Filling waits until the items of all template spreads are copied, because a placeholder
        // can find its target only through a complete map.
        fill_at(out, data, row, options, maps, folders, report);
    }
    // Closes the run of appends once the last record is in. An early return above leaves `out`
    // half built, and `merge_cmd` then drops it.
    pages.finish();
    return {};
}

namespace {

// How many records a page holds when they take more than one, and what stops another across.
Said tiles_said(const TilePlan& plan, double page_width, geom::Unit unit) {
    // Widened before multiplying, so that the product of two 32-bit counts can't overflow. For 3 ×
    // 2 the text names 6 records a page, and 4 as the number that doesn't fit across.
    const std::uint64_t per_page = std::uint64_t{plan.across} * plan.down;
    return said("{} records a page ({} × {}): {} across do not fit in {}", per_page, plan.across, plan.down,
                std::uint64_t{plan.across} + 1, geom::format_measure_prec(unit, 1, page_width));
}

}  // namespace

EngineResult<void> tile_records(doc::Document& out, const doc::Document& tpl, const MergeData& data,
                                std::span<const std::uint32_t> selected, const doc::MergeOptions& options,
                                const Folders& folders, MergeReport& report) {
    namespace f = datamerge_fill;
    const doc::Page* first = f::first_page(tpl);
    if (!first) return {};
    const geom::Rect page{first->x, 0.0, first->x + first->width, first->height};
    std::vector<const doc::Item*> items;
    std::optional<geom::Rect> footprint;
    for (const auto& spread : tpl.spreads)
        for (const auto& item : spread->items) {
            const geom::Rect b = item->bounds();
            // Strict comparisons leave out an item that merely touches the page's edge from
            // outside. What lies beside the page is neither tiled nor counted in the footprint.
            if (b.x0 < page.x1 && b.x1 > page.x0 && b.y0 < page.y1 && b.y1 > page.y0) {
                items.push_back(item.get());
                footprint = footprint ? footprint->union_with(b) : b;
            }
        }
    // Without items on the page the footprint is an empty rectangle, and the spacing alone makes
    // up the step.
    const geom::Rect fp = footprint.value_or(geom::Rect{});
    TileSpec spec{fp.x0, fp.y0, fp.x1, fp.y1, first->width, first->height, options.insets, options.columnSpacing,
                  options.rowSpacing, static_cast<std::uint32_t>(selected.size()), options.arrange != "columns"};
    const TilePlan plan = tile(spec);
    if (plan.onePerPage)
        report.warnings.push_back(said("Only one record fits on the page, so each record has its own page."));
    else if (plan.pages > 1)
        report.warnings.push_back(tiles_said(plan, first->width, tpl.settings->horizontalUnits));
    if (plan.pages > 1) {
        // The plan counts the template's own page, which is already there, so one page fewer is
        // added.
        auto inserted = out.insert_pages(0, plan.pages - 1, first->parent);
        if (!inserted) return std::unexpected(EngineError::from(inserted.error()));
    }
    // Assigning and copying change no spread's page count, so the places stay right.
    const auto places = f::page_places(out.spreads);
    // Starts at 1 because the first page is the template's and has these settings already.
    for (std::size_t p = 1; p < places.size() && p < plan.pages; ++p) f::assign_at(out.spreads, places[p], *first);
    for (const TileCell& c : plan.cells) {
        const std::uint32_t row = selected[c.record];
        if (c.record == 0 && c.page == 0 && c.column == 0 && c.row == 0) {
            // The template's own items are the first record, moved inside the insets.
            if (c.dx != 0.0 || c.dy != 0.0)
                for (const doc::Item* item : items)
                    if (doc::Item* moved = out.item_mut(item->id))
                        moved->xf = moved->xf.with_translation(moved->xf.translation() + geom::Vec2{c.dx, c.dy});
            // The items keep the template's ids in its copy, so the identity map leads the
            // placeholders to them after the move.
            fill_at(out, data, row, options, identity_map(out), folders, report);
            continue;
        }
        if (c.page >= places.size()) continue;
        // One map for each tile; the items come from `tpl`, where they were not moved, so the
        // cell's offset is right for them.
        Maps maps;
        for (const doc::Item* item : items)
            if (auto copied = copy_item(out, tpl, *item, doc::SpreadRef::doc(places[c.page].first), c.dx, c.dy, maps);
                !copied)
                return copied;
        fill_at(out, data, row, options, maps, folders, report);
    }
    return {};
}

std::size_t overset_count(const doc::Document& d) {
    // One index of where the items lie serves all the stories, instead of being built again for
    // each. It describes `d` as it is, so the document must not change while it is in use.
    const compose::ItemLocations index(d);
    std::size_t n = 0;
    for (const auto& [id, story] : d.stories) n += compose::compose_story(d, id, {}, &index).overset.has_value();
    return n;
}

Said missing_image_said(const MissingImage& missing) {
    // Used during the merge and again by `record_findings`, so that both tell a missing image in
    // the same words.
    return said("Record {}, field {}: missing image {}.", missing.record, missing.field, missing.path);
}

std::vector<RecordFinding> field_findings(const doc::Document& d, std::span<const FieldText> texts) {
    std::map<doc::StoryId, std::vector<const FieldText*>> by_story;
    // Fields are grouped by story so that a story is composed once however many fields it holds.
    // Empty values have no text to overset or to lack glyphs and are left out.
    for (const FieldText& t : texts)
        if (t.end > t.start) by_story[t.story].push_back(&t);
    std::vector<std::pair<std::uint32_t, RecordFinding>> found;
    const compose::ItemLocations index(d);
    for (const auto& [id, list] : by_story) {
        const doc::Story* story = d.story(id);
        if (!story) continue;
        const compose::ComposedStory composed = compose::compose_story(d, id, {}, &index);
        const std::string text = story->text.str();
        // The frame a finding is in, and its page.
        const auto in = [&](Said said, bool last) {
            RecordFinding f;
            f.said = std::move(said);
            if (!story->frames.empty()) {
                // Overset text is reported at the story's last frame, where it runs out; missing
                // glyphs at the first one.
                f.frame = last ? story->frames.back() : story->frames.front();
                f.page = d.page_of_item(*f.frame);
            }
            return f;
        };
        for (const FieldText* t : list) {
            // `overset` is where the text stops fitting. If that is 120, a field at 110 to 125 is
            // reported and one ending at 120 is not.
            if (composed.overset && t->end > *composed.overset) {
                RecordFinding over = in(said("Record {}, field {}: the text oversets its frame.", t->record, t->field), true);
                over.overset = true;
                found.emplace_back(t->record, std::move(over));
            }
            std::vector<preflight::FaceGlyphs> lacking;
            // Looks at the field's own range, so characters lacking in the fixed text around it
            // aren't blamed on the record. The result comes grouped by font face.
            preflight::missing_glyphs(composed, text, t->start, t->end, lacking);
            for (const preflight::FaceGlyphs& face : lacking) {
                std::string chars;
                for (const char32_t c : face.chars) {
                    if (!chars.empty()) chars += ' ';
                    json::utf8::append(chars, c);
                }
                // The face may be null; family and style are then empty.
                RecordFinding glyphs = in(said("Record {}, field {}: {} {} has no glyph for {}.", t->record, t->field,
                                               face.face ? face.face->family : std::string(),
                                               face.face ? face.face->style : std::string(), chars),
                                          false);
                glyphs.family = face.face ? face.face->family : std::string();
                glyphs.style = face.face ? face.face->style : std::string();
                glyphs.chars = face.chars;
                found.emplace_back(t->record, std::move(glyphs));
            }
        }
    }
    // In record order, as the merge met them.
    std::ranges::stable_sort(found, {}, &std::pair<std::uint32_t, RecordFinding>::first);
    std::vector<RecordFinding> out;
    out.reserve(found.size());
    for (auto& [record, f] : found) out.push_back(std::move(f));
    return out;
}

// The findings' texts without frame and page, for the preview and the merge, which put them in
// their answers.
std::vector<Said> field_warnings(const doc::Document& d, std::span<const FieldText> texts) {
    std::vector<Said> out;
    for (RecordFinding& f : field_findings(d, texts)) out.push_back(std::move(f.said));
    return out;
}

std::vector<RecordFinding> record_findings(const doc::Document& d, const MergedRecords& merged) {
    // A field's place holds while its story reads as the merge wrote it.
    const auto as_made = [&](doc::StoryId id) {
        const doc::Story* now = d.story(id);
        const doc::Story* made = merged.made ? merged.made->story(id) : nullptr;
        // The same story object can't have been edited, which spares the comparison; otherwise the
        // texts are compared. After an edit the stored offsets could point at other words, so the
        // story's fields are no longer reported.
        return now && made && (now == made || now->text == made->text);
    };
    std::vector<FieldText> standing;
    for (const FieldText& t : merged.texts)
        if (as_made(t.story)) standing.push_back(t);
    std::vector<std::pair<std::uint32_t, RecordFinding>> found;
    for (const MissingImage& m : merged.missing) {
        const doc::Item* frame = d.item(m.item);
        // A frame that has since been deleted, or given some content, no longer prints empty, so
        // its missing image is dropped.
        if (!frame || !std::holds_alternative<doc::Content::Unassigned>(frame->content.value)) continue;
        RecordFinding empty;
        empty.said = missing_image_said(m);
        empty.frame = m.item;
        empty.page = d.page_of_item(m.item);
        found.emplace_back(m.record, std::move(empty));
    }
    // The record number is read back from the message's first value. Messages made in
    // `field_findings` must therefore keep the record number first, or `stoull` throws or gives a
    // wrong order.
    for (RecordFinding& f : field_findings(d, standing))
        found.emplace_back(static_cast<std::uint32_t>(std::stoull(f.said.args.front())), std::move(f));
    // The sort is stable, so within one record the missing images stay ahead of the text findings.
    std::ranges::stable_sort(found, {}, &std::pair<std::uint32_t, RecordFinding>::first);
    std::vector<RecordFinding> out;
    out.reserve(found.size());
    for (auto& [record, f] : found) out.push_back(std::move(f));
    return out;
}

// ---- commands

EngineResult<json::Value> preview_cmd(Session& session, const json::Value& params) {
    namespace f = datamerge_fill;
    DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    // While a preview is shown, `doc` holds a filled copy without its marks. The next record is
    // therefore filled from the template kept aside.
    const DocPtr tpl = state->preview_template ? state->preview_template : state->doc;
    const auto& sources = tpl->dataMerge->sources;
    if (sources.empty()) return std::unexpected(bad(f::PREVIEW, "select a data source"));
    const doc::DataSource& source = sources.front();
    if (source.rows.empty()) return std::unexpected(bad(f::PREVIEW, "no records"));
    std::uint64_t number = 1;
    std::optional<Said> clamped;
    if (const json::Value* v = member(params, "record")) {
        // Stays empty for a negative number or a fraction, and record 1 is then shown.
        std::optional<std::uint64_t> n;
        if (v->is_number_unsigned()) n = v->get<std::uint64_t>();
        else if (v->is_number_integer() && v->get<std::int64_t>() >= 0) n = static_cast<std::uint64_t>(v->get<std::int64_t>());
        // With 10 rows, a `record` of 12 shows record 10 and the answer says so; 0 shows record 1.
        if (n) number = std::clamp<std::uint64_t>(*n, 1, source.rows.size());
        // Past the records the nearest one is shown, and the answer says which.
        if (v->is_number() && (!n || *n != number))
            clamped = said("`record` {} taken as {} (the records run from 1 to {})", json::to_compact(*v), number,
                           source.rows.size());
    }
    // Image paths in the data can be relative, so the folders of the data file and of the document
    // go along to be searched. A source without a file or an unsaved document has none.
    const std::optional<std::string> data_dir = source.path ? parse::parent_dir(*source.path) : std::nullopt;
    const std::optional<std::string> doc_dir = state->path ? parse::parent_dir(f::path_text(*state->path)) : std::nullopt;
    // The filling is done on a copy; the session's state changes only after it is finished.
    doc::Document copy = tpl->clone();
    const Maps maps = identity_map(copy);
    const auto record = static_cast<std::uint32_t>(std::min<std::uint64_t>(number, std::numeric_limits<std::uint32_t>::max()));
    FillReport filled =
        fill_row(copy, source.fields, source.rows[number - 1], record, tpl->dataMerge->options, maps, data_dir, doc_dir);
    // What of this record will print wrong, as the merge will say it.
    std::vector<Said> warnings;
    if (clamped) warnings.push_back(std::move(*clamped));
    for (Said& w : filled.warnings) warnings.push_back(std::move(w));
    // Measured on the filled copy, since overset and missing glyphs depend on the record's values.
    for (Said& w : field_warnings(copy, filled.texts)) warnings.push_back(std::move(w));
    // Must come before `doc` is replaced, or the template would be lost. It is set for the first
    // preview alone; later ones would store a filled copy in its place.
    if (!state->preview_template) state->preview_template = state->doc;
    state->doc = std::make_shared<const doc::Document>(std::move(copy));
    state->preview_record = record;
    state->bump();
    json::Value out{{"record", record}};
    if (!warnings.empty()) put_warnings(out, warnings);
    return out;
}

EngineResult<json::Value> merge_cmd(Session& session, const json::Value& params) {
    namespace f = datamerge_fill;
    // Refused instead of ignored, so that a caller still passing it learns that it has no effect.
    if (member(params, "spread")) return std::unexpected(bad(f::MERGE, "the spread parameter has been removed"));
    DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const DocPtr tpl = state->doc;
    // The new document's title as the caller words it (the interface, in its language), else
    // "{} merged".
    const json::Value* given_title = member(params, "title");
    if (given_title && !given_title->is_string()) return std::unexpected(bad(f::MERGE, said("title must be a string")));

    // The data: inline from the parameters, else the document's first source as stored.
    std::vector<doc::DataField> fields;
    std::vector<std::vector<std::string>> rows;
    MergeReport report;
    Folders folders;
    std::optional<doc::SourceStatus> status;
    const auto text_member = [&](const char* key) {
        const json::Value* v = member(params, key);
        return v && v->is_string();
    };
    // Data given with the command goes before the document's source. "bytes", "base64" and "path"
    // count only when they are strings, so a null there still means the stored source.
    if (member(params, "rows") || member(params, "csv") || text_member("bytes") || text_member("base64") ||
        text_member("path")) {
        auto loaded = load_inline(params);
        if (!loaded) return std::unexpected(bad(f::MERGE, loaded.error()));
        fields = std::move(loaded->table.fields);
        rows = std::move(loaded->table.rows);
        report.warnings = std::move(loaded->table.warnings);
        folders.data = std::move(loaded->folder);
    } else {
        if (tpl->dataMerge->sources.empty())
            return std::unexpected(bad(f::MERGE, "select a data source or pass csv or rows"));
        const doc::DataSource& source = tpl->dataMerge->sources.front();
        if (source.path) {
            // `status` stays empty for a source without a path and for inline data, and then
            // nothing is recorded at the end. A missing or changed file doesn't stop the merge,
            // because the stored rows are used.
            status = parse::status_of(*source.path, source.fingerprint);
            if (*status == doc::SourceStatus::Missing)
                report.warnings.push_back(said("The data file is missing. This merge used the cached rows."));
            else if (*status == doc::SourceStatus::Modified)
                report.warnings.push_back(
                    said("The data file changed since it was read. This merge used the cached rows."));
            folders.data = parse::parent_dir(*source.path);
        }
        fields = source.fields;
        rows = source.rows;
        // Kept with the document as texts: each told again by the template reading gave it.
        for (const std::string& w : source.warnings) report.warnings.push_back(parse::stored_warning(w));
    }

    // A copy: options given with the command hold for this merge and leave the document's own as
    // they were.
    doc::MergeOptions options = tpl->dataMerge->options;
    if (auto applied = apply_options(options, params); !applied) return std::unexpected(bad(f::MERGE, applied.error()));
    if (auto checked = validate(options); !checked) return std::unexpected(bad(f::MERGE, checked.error()));
    // Uses the options after the parameters are laid over them. It comes before the template is
    // copied, so a bad range costs little.
    auto selected = parse::select_records(rows.size(), options.records, options.one, options.range, options.limit);
    if (!selected) return std::unexpected(bad(f::MERGE, selected.error()));
    const bool multiple = options.perPage == "multiple";
    // `tile_records` takes its items and page size from the first page alone, so a template with
    // more pages would lose the rest.
    if (multiple && (tpl->settings->facingPages || f::page_count(*tpl) != 1))
        return std::unexpected(bad(f::MERGE, "multiple records on a page need one page with facing pages off"));
    if (state->path) folders.document = parse::parent_dir(f::path_text(*state->path));

    doc::Document out = tpl->clone();
    // The placeholders are the template's, which doesn't change while `out` is being filled.
    const MergeData data{fields, rows, tpl->dataMerge->placeholders};
    auto built = multiple ? tile_records(out, *tpl, data, *selected, options, folders, report)
                          : copy_records(out, *tpl, data, *selected, options, folders, report);
    if (!built) return std::unexpected(built.error());

    if (status) {
        // Recorded only now that the records are in place, so a merge that fails leaves the
        // session as it was.
        remember_source_status(session, *status);
        if (!out.dataMerge->sources.empty()) out.dataMerge.mut().sources.front().status = *status;
    }
    // Cleared after the filling, which needed them. The ranges point into text that has since been
    // replaced and would bind the result to fields it no longer shows.
    if (!out.dataMerge->placeholders.empty()) out.dataMerge.mut().placeholders.clear();
    out.title = given_title ? given_title->get<std::string>() : fmt::format("{} merged", tpl->title);
    const std::uint64_t pages = f::page_count(out);
    const std::size_t overset = overset_count(out);
    // Reads `report.texts`, which is moved away further down, so the order of the two matters.
    for (Said& w : field_warnings(out, report.texts)) report.warnings.push_back(std::move(w));
    json::Value result{{"missingImages", f::missing_value(report.missing)},
                       {"oversetStories", overset},
                       {"pages", pages},
                       {"records", selected->size()}};
    put_warnings(result, report.warnings);
    DocState made = DocState::new_(std::move(out));
    // The merged document's exports name what prints wrong by record and field.
    made.merged = std::make_shared<const MergedRecords>(MergedRecords{made.doc, std::move(report.texts),
                                                                      std::move(report.missing)});
    session.add_document(std::move(made));
    return result;
}

}  // namespace brivane::engine::cmd::datamerge
