// Anchored object commands: moving page items into a story's text, changing an anchored
// object's position settings, releasing one onto the page where it shows, and listing them.

#include "engine/cmd/anchored.h"

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "compose/cache.h"
#include "compose/composed.h"
#include "compose/story.h"
#include "doc/item/item.h"
#include "doc/story.h"
#include "engine/cmd/families.h"
#include "engine/cmd/object.h"
#include "engine/cmd/object_handlers.h"
#include "engine/cmd/text.h"
#include "engine/session.h"
#include "json/record.h"

namespace brivane::engine::cmd::anchored {

namespace {

// Ties page items to positions in a story's text through object mark characters, and undoes that
// tie again. The code relies on one pairing throughout: the k-th mark in a story's text belongs to
// entry k of its objects list, so a mark's byte position and an object's index can each be found
// from the other. The editing handlers read their parameters and check them against the current
// document first, and then change the document inside session.edit. Inserting goes through
// position_param, check_item and anchor_items, while changing options and releasing both find
// their object through object_ref.
constexpr std::string_view FAMILY = "anchored";
constexpr std::string_view INSERT = "anchored.insert";
constexpr std::string_view OPTIONS = "anchored.options";
constexpr std::string_view RELEASE = "anchored.release";
constexpr std::string_view LIST = "anchored.list";

constexpr std::string_view NO_OBJECT = "no such anchored object";

std::string_view mark() { return doc::mark_text(doc::OBJECT_MARK); }

// The byte position of the `index`-th object mark of `text`, if it has that many.
std::optional<std::size_t> mark_pos(const doc::StoryText& text, std::size_t index) {
    // Each search resumes after the whole previous mark, so k counts marks and not bytes. With
    // marks at bytes 2 and 9, index 1 gives 9 and index 2 gives nothing.
    std::size_t at = text.find(mark());
    for (std::size_t k = 0; at != doc::StoryText::npos; ++k, at = text.find(mark(), at + mark().size()))
        if (k == index) return at;
    return std::nullopt;
}

// `pos` must not be greater than the text size, because substr throws beyond it. At exactly the
// size the rest is empty and the answer is false.
bool mark_at(std::string_view text, std::size_t pos) { return text.substr(pos).starts_with(mark()); }

std::optional<std::uint8_t> point_param(const json::Value& params, std::string_view key) {
    const std::optional<std::uint64_t> v = id_param(params, key);
    if (!v) return std::nullopt;
    // The limit is applied before narrowing to eight bits. A value of 300 becomes 8, where a bare
    // cast would wrap it to 44.
    return static_cast<std::uint8_t>(std::min<std::uint64_t>(*v, 8));
}

// Leaves `out` untouched when the parameter is absent, which is how position_param keeps the
// settings a caller didn't mention.
void set_number(const json::Value& params, std::string_view key, double& out) {
    if (const auto v = number_param(params, key)) out = *v;
}

// Has three outcomes: an error for a value that can't be read, an empty optional when the key is
// absent, and the value itself. Callers must test both layers before using it.
EngineResult<std::optional<doc::AnchorRelative>> relative_param(const json::Value& params, std::string_view key) {
    const json::Value* v = member(params, key);
    if (!v) return std::nullopt;
    auto read = json::from_value<doc::AnchorRelative>(*v);
    if (!read)
        return std::unexpected(
            bad(FAMILY, said("`{}`: anchor|textFrame|columnEdge|pageMargin|pageEdge", std::string(key))));
    return *read;
}

std::shared_ptr<const compose::ComposedStory> composed(const Session& session, const doc::Document& d,
                                                       doc::StoryId story) {
    // Without a shared cache the story is composed afresh for this one call. Either way the caller
    // holds a shared pointer, so the layout stays alive while it is being read.
    const compose::Cache* cache = session.cache ? session.cache->shared_cache() : nullptr;
    if (cache) return cache->get(d, story);
    return std::make_shared<const compose::ComposedStory>(compose::compose_story(d, story));
}

json::Value entries(const doc::Story& story) {
    json::Value out = json::Value::array();
    std::size_t at = story.text.find(mark());
    // Stops at whichever runs out first, marks or objects, so the objects list is never read past
    // its end.
    for (std::size_t k = 0; at != std::string::npos && k < story.objects.size();
         ++k, at = story.text.find(mark(), at + mark().size())) {
        const doc::AnchoredObject& object = *story.objects[k];
        const geom::Rect b = object.item.bounds();
        // `index` is the number that the options and release commands accept, whereas `pos` is a
        // byte offset into the text. The size comes from the item's bounds.
        out.push_back(json::Value{{"story", story.id.value},
                                  {"index", k},
                                  {"pos", at},
                                  {"position", json::to_value(object.position)},
                                  {"size", json::Value::array({json::Value(b.x1 - b.x0), json::Value(b.y1 - b.y0)})}});
    }
    return out;
}

// ---- handlers

EngineResult<json::Value> insert(Session& session, const json::Value& params) {
    const json::Value* ids = member(params, "ids");
    if (!ids || !ids->is_array()) return std::unexpected(bad(INSERT, "missing ids"));
    const std::vector<std::uint64_t> wanted = index_list(*ids);
    // Inline with its default settings is the base, so a call without `position` anchors the items
    // inline.
    auto position = position_param(params, doc::AnchorPosition::Inline{});
    if (!position) return std::unexpected(position.error());
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const doc::Document& current = *state->doc;

    doc::StoryId story;
    std::size_t pos = 0;
    if (auto given = id_param(params, "story")) {
        story = doc::StoryId{*given};
        // Without `pos` the largest possible offset is passed on. anchor_items cuts it to the
        // text, so the items land at the end of the story.
        pos = static_cast<std::size_t>(id_param(params, "pos").value_or(SIZE_MAX));
    } else {
        const auto& t = state->selection.text;
        if (!t || t->cell) return std::unexpected(bad(INSERT, "give `story` or place the insertion point in story text"));
        story = t->story;
        // With a range selected, the marks go in at its lower end and the selected text stays. An
        // anchor of 12 and a focus of 5 give 5.
        pos = static_cast<std::size_t>(std::min(t->anchor, t->focus));
    }

    std::vector<doc::Item> items;
    items.reserve(wanted.size());
    // This loop only reads the current document, so an unknown id or a text frame is refused
    // before the edit begins. The order of `ids` becomes the order of the marks in the text.
    for (std::uint64_t raw : wanted) {
        const doc::ItemId id{raw};
        const auto at = current.find(id);
        const doc::Item* item = at ? current.item(id) : nullptr;
        if (!item) return std::unexpected(bad(INSERT, said("no item {}", raw)));
        if (!check_item(*item)) return std::unexpected(bad(INSERT, "text frames can't be anchored yet"));
        doc::Item copy = *item;
        // An item inside a group carries a transform relative to its parent. Folding the parent's
        // transform in gives the spread coordinates that anchor_items expects, and it has to
        // happen while the item still has its place in the document.
        copy.xf = current.parent_xf(*at) * copy.xf;
        items.push_back(std::move(copy));
    }

    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        // The originals leave the page before their copies enter the story, so the items are moved
        // and not duplicated.
        for (std::uint64_t raw : wanted)
            if (auto removed = d.remove_item(doc::ItemId{raw}); !removed) return std::unexpected(EngineError::from(removed.error()));
        auto end = anchor_items(d, story, pos, std::move(items), *position);
        if (!end) return std::unexpected(EngineError::from(end.error()));
        const doc::Story* s = d.story(story);
        // anchor_items succeeded, so the story exists and `s` can be used without a check. The
        // loop covers all objects of the story, including those that were anchored earlier.
        for (const auto& object : s->objects)
            if (!object::finite_item(object->item)) return std::unexpected(bad(INSERT, std::string(object::OUT_OF_RANGE)));
        // The old selection may name items that have just left the page, so it is cleared. The
        // insertion point then sits just after the last mark.
        sel = doc::Selection{};
        sel.text = doc::TextSel{.story = story, .anchor = *end, .focus = *end, .frame = std::nullopt, .cell = std::nullopt};
        return json::Value{{"story", story.value}, {"pos", *end}};
    });
}

EngineResult<json::Value> options(Session& session, const json::Value& params) {
    const auto ref = object_ref(params, session, OPTIONS);
    if (!ref) return std::unexpected(ref.error());
    const auto [story, index] = *ref;
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const doc::Story* current = state->doc->story(story);
    if (!current || index >= current->objects.size()) return std::unexpected(bad(OPTIONS, std::string(NO_OBJECT)));
    // The object's present settings are the base. Sending only `yOffset` for a custom object
    // changes that offset and keeps its other settings.
    auto position = position_param(params, current->objects[index]->position);
    if (!position) return std::unexpected(position.error());

    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        // The checks are repeated on the document handed to the edit, since `current` belongs to
        // the state that was read before it.
        doc::Story* s = d.story_mut(story);
        if (!s) return std::unexpected(EngineError::from(doc::DocError(doc::DocError::NoSuchStory{story})));
        if (index >= s->objects.size()) return std::unexpected(bad(OPTIONS, std::string(NO_OBJECT)));
        doc::make_mut(s->objects.mut(index)).position = *position;
        // Only the object's settings change here and no text method is called, so the story's
        // revision is raised by hand.
        ++s->rev;
        return json::Value{{"position", json::to_value(*position)}};
    });
}

EngineResult<json::Value> release(Session& session, const json::Value& params) {
    const auto ref = object_ref(params, session, RELEASE);
    if (!ref) return std::unexpected(ref.error());
    const auto [story, index] = *ref;
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const doc::Document& current = *state->doc;
    const doc::Story* s = current.story(story);
    if (!s) return std::unexpected(bad(RELEASE, "no such story"));
    if (index >= s->objects.size()) return std::unexpected(bad(RELEASE, std::string(NO_OBJECT)));
    // The edit below deletes the mark at this byte position, so an object without a mark is
    // refused before anything changes.
    const std::optional<std::size_t> at = mark_pos(s->text, index);
    if (!at) return std::unexpected(bad(RELEASE, "no mark"));

    // Where the object shows now: the first frame that placed it.
    geom::Affine w;
    // If no frame placed the object, this target and the default `w` stay in force, and the object
    // goes to the document spread at index 0.
    doc::SpreadRef target = doc::SpreadRef::doc(0);
    const auto laid = composed(session, current, story);
    bool found = false;
    for (const compose::FrameText& frame : laid->frames) {
        for (const compose::PlacedObject& placed : frame.objects) {
            if (placed.object != index) continue;
            const auto loc = current.find(frame.item);
            const doc::Item* item = loc ? current.item(frame.item) : nullptr;
            if (!item) return std::unexpected(bad(RELEASE, "frame not found"));
            // Read from right to left: the offset at which the object was placed in the frame's
            // text, then the text's transform in the frame item, then the frame's parents up to
            // the spread. A placement of 30, 40 puts an object whose corner is at the origin at
            // 30, 40 in text coordinates before the other two apply.
            w = current.parent_xf(*loc) * current.text_xf(*item) * geom::Affine::translate({placed.x, placed.y});
            target = loc->spread;
            found = true;
            break;
        }
        if (found) break;
    }

    doc::Item copy = s->objects[index]->item;
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        d.nextId += 1;
        // nextId is raised before it is used, so it holds the last id given out. From 41, the
        // released item gets 42 and the counter stays at 42.
        copy.id = doc::ItemId{d.nextId};
        // `w` goes on the left so that the object's own transform, including the shift that
        // anchoring gave it, applies first.
        copy.xf = w * copy.xf;
        if (!object::finite_item(copy)) return std::unexpected(bad(RELEASE, std::string(object::OUT_OF_RANGE)));
        // The layer may have been deleted while the object was in the text. The item then goes to
        // the first layer, or gets layer id 0 if there are none.
        const bool known = std::ranges::any_of(d.layers, [&](const doc::Layer& l) { return l.id == copy.layer; });
        if (!known) copy.layer = d.layers.empty() ? doc::LayerId{0} : d.layers.front().id;
        // The id is saved because the next line moves `copy` away.
        const doc::ItemId id = copy.id;
        if (auto put = d.insert_item(target, std::move(copy)); !put) return std::unexpected(EngineError::from(put.error()));
        doc::Story* edited = d.story_mut(story);
        if (!edited) return std::unexpected(EngineError::from(doc::DocError(doc::DocError::NoSuchStory{story})));
        // `*at` was found before the edit and still fits, because this is the first change the
        // edit makes to the text.
        edited->delete_(*at, *at + mark().size());
        sel = doc::Selection{};
        sel.items = {id};
        return json::Value{{"id", id.value}};
    });
}

EngineResult<json::Value> list(Session& session, const json::Value& params) {
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const doc::Document& d = *state->doc;
    json::Value out = json::Value::array();
    const std::optional<std::uint64_t> only = id_param(params, "story");
    for (const auto& [id, story] : d.stories) {
        // Empty story entries are skipped. A `story` id that matches nothing gives an empty array
        // and not an error.
        if (!story || (only && id.value != *only)) continue;
        for (json::Value& entry : entries(*story)) out.push_back(std::move(entry));
    }
    return out;
}

// Shared by the help text of insert and options, since both read their settings through
// position_param. A new setting there needs a mention here.
constexpr std::string_view POSITION_PARAMS =
    "position?: inline|aboveLine|custom, yOffset?: number, align?: left|center|right, spaceBefore?: number, "
    "spaceAfter?: number, xRelative?: anchor|textFrame|columnEdge|pageMargin|pageEdge, yRelative?: "
    "anchor|textFrame|columnEdge|pageMargin|pageEdge, xOffset?: number, objectPoint?: 0..8, refPoint?: 0..8, "
    "keepWithinColumn?: bool";

}  // namespace

doc::DocResult<std::size_t> anchor_items(doc::Document& d, doc::StoryId story, std::size_t pos,
                                         std::vector<doc::Item> items, const doc::AnchorPosition& position) {
    doc::Story* s = d.story_mut(story);
    if (!s) return std::unexpected(doc::DocError(doc::DocError::NoSuchStory{story}));
    // Snapped once, as the story snaps each insertion, so the end never falls inside a character.
    pos = s->snap(pos);
    for (doc::Item& item : items) {
        // Bounds that aren't finite can't be used for the shift, so such an item keeps its
        // transform. The insert command looks for non-finite items afterwards.
        const geom::Rect b = item.bounds();
        // A box whose top-left corner is at 100, 50 is moved by -100, -50, after the item's own
        // transform.
        if (std::isfinite(b.x0) && std::isfinite(b.y0)) item.xf = geom::Affine::translate({-b.x0, -b.y0}) * item.xf;
        s->insert_object(pos, doc::AnchoredObject{std::move(item), position});
        // Stepping over the new mark keeps the items in their given order. With a mark of m bytes,
        // two items at 10 get their marks at 10 and 10 + m, and the result is 10 + 2m.
        pos += mark().size();
    }
    return pos;
}

EngineResult<doc::AnchorPosition> position_param(const json::Value& params, const doc::AnchorPosition& base) {
    // The numbers 0, 1 and 2 are the places of Inline, AboveLine and Custom in the variant.
    // Reordering its alternatives would break the comparisons and the std::get calls below.
    std::size_t kind = base.value.index();
    if (const auto name = str_param(params, "position")) {
        if (*name == "inline") kind = 0;
        else if (*name == "aboveLine") kind = 1;
        else if (*name == "custom") kind = 2;
        else return std::unexpected(bad(FAMILY, said("unknown position `{}`", *name)));
    }
    // Settings carry over only when the kind stays. On a change of kind the old ones are dropped,
    // even those with a matching name such as `yOffset`.
    const bool same = kind == base.value.index();
    if (kind == 0) {
        auto p = same ? std::get<doc::AnchorPosition::Inline>(base.value) : doc::AnchorPosition::Inline{};
        set_number(params, "yOffset", p.y_offset);
        return doc::AnchorPosition(p);
    }
    if (kind == 1) {
        auto p = same ? std::get<doc::AnchorPosition::AboveLine>(base.value) : doc::AnchorPosition::AboveLine{};
        // An unknown align name is an error, while parameters of another kind, such as `xOffset`
        // here, are never looked at.
        if (const auto align = str_param(params, "align")) {
            if (*align == "left") p.align = doc::AnchorAlign::Left;
            else if (*align == "center") p.align = doc::AnchorAlign::Center;
            else if (*align == "right") p.align = doc::AnchorAlign::Right;
            else return std::unexpected(bad(FAMILY, said("unknown align `{}`", *align)));
        }
        set_number(params, "spaceBefore", p.space_before);
        set_number(params, "spaceAfter", p.space_after);
        return doc::AnchorPosition(p);
    }
    // A switch to custom from another kind measures x from the text frame unless `xRelative` says
    // otherwise.
    doc::AnchorPosition::Custom p;
    if (same) p = std::get<doc::AnchorPosition::Custom>(base.value);
    else p.x_relative = doc::AnchorRelative::TextFrame;
    // Each key is paired with a pointer to the field it sets, so both go through the same reading
    // and error path. An absent key leaves its field alone.
    for (auto [key, out] : {std::pair{"xRelative", &p.x_relative}, std::pair{"yRelative", &p.y_relative}}) {
        auto v = relative_param(params, key);
        if (!v) return std::unexpected(v.error());
        if (*v) *out = **v;
    }
    set_number(params, "xOffset", p.x_offset);
    set_number(params, "yOffset", p.y_offset);
    if (const auto v = point_param(params, "objectPoint")) p.object_point = *v;
    if (const auto v = point_param(params, "refPoint")) p.ref_point = *v;
    if (const json::Value* v = member(params, "keepWithinColumn"); v && v->is_boolean()) p.keep_within_column = v->get<bool>();
    return doc::AnchorPosition(p);
}

EngineResult<std::pair<doc::StoryId, std::size_t>> object_ref(const json::Value& params, const Session& session,
                                                              std::string_view id) {
    const auto story = id_param(params, "story");
    const auto index = id_param(params, "index");
    // Both parameters are needed for this path, and with just one of them the selection decides.
    // Nothing is looked up here, so callers must check that the story and the index exist.
    if (story && index) return std::pair{doc::StoryId{*story}, static_cast<std::size_t>(*index)};
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const auto& t = state->selection.text;
    if (!t || t->cell)
        return std::unexpected(bad(id, "give `story` and `index`, or put the insertion point next to an anchored object"));
    const doc::Story* s = state->doc->story(t->story);
    if (!s) return std::unexpected(bad(id, "no such story"));
    // `text` is only a view, so the flattened copy has to live as long as the searches below.
    const std::string flat = s->text.str();
    const std::string_view text = flat;
    const std::size_t a = text::limit_offset(text, t->anchor);
    const std::size_t b = text::limit_offset(text, t->focus);
    const std::size_t lo = std::min(a, b);
    const std::size_t hi = std::max(a, b);
    std::optional<std::size_t> chosen;
    // Three places are tried in order: a mark starting at the lower end of the selection, a mark
    // ending there, and the first mark inside the range. With a bare insertion point the range is
    // empty, so only the first two can match. Near the start of the text the second try falls back
    // to byte 0, which avoids an unsigned underflow.
    if (mark_at(text, lo)) chosen = lo;
    else if (const std::size_t before = lo >= mark().size() ? lo - mark().size() : 0; mark_at(text, before))
        chosen = before;
    else if (const std::size_t inside = text.find(mark(), lo); inside != std::string_view::npos && inside < hi)
        chosen = inside;
    if (!chosen) return std::unexpected(bad(id, "no anchored object at the insertion point"));
    // The number of marks before the chosen one is its index in the objects list, so the third
    // mark gives 2.
    return std::pair{t->story, s->marks_before(doc::OBJECT_MARK, *chosen)};
}

bool check_item(const doc::Item& item) {
    if (item.content.text()) return false;
    // Groups are searched recursively, and one text frame inside is enough to refuse the whole
    // group.
    if (const auto* group = item.content.group())
        for (const auto& member : group->items)
            if (!check_item(*member)) return false;
    return true;
}

Rows specs() {
    // Built once and kept for the rest of the program, so the text outlives the rows returned
    // here.
    static const std::string insert_params =
        "{ids, story?: id, pos?: index (default: the text insertion point), " + std::string(POSITION_PARAMS) +
        "} — moves the items into the text";
    static const std::string options_params =
        "{story?: id, index?: index (default: the object at the insertion point), " + std::string(POSITION_PARAMS) + "}";
    // The listing row sets neither `logged` nor `edits`, since its handler only reads.
    return {
        {.id = INSERT,
         .label = "Insert Anchored Object…",
         .menu = {"Object", "Anchored Object"},
         .params = insert_params,
         .enabled = has_doc,
         .run = insert,
         .logged = true,
         .edits = true},
        {.id = OPTIONS,
         .label = "Anchored Object Options…",
         .menu = {"Object", "Anchored Object"},
         .params = options_params,
         .enabled = has_doc,
         .run = options,
         .logged = true,
         .edits = true},
        {.id = RELEASE,
         .label = "Release",
         .menu = {"Object", "Anchored Object"},
         .params = "{story?: id, index?: index (default: the object at the insertion point)} — puts the object back on "
                   "the page where it is now and removes it from the text",
         .enabled = has_doc,
         .run = release,
         .logged = true,
         .edits = true},
        {.id = LIST,
         .label = "Anchored Objects",
         .params = "{story?: id} → [{story, index, pos, position, size}]",
         .enabled = has_doc,
         .run = list},
    };
}

}  // namespace brivane::engine::cmd::anchored
