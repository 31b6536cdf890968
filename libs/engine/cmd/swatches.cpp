// Colour values in commands and the document's swatches and colour groups: a colour read from
// a command's parameters, the name that follows from a colour's value, new swatches, deleting
// them (what used a deleted swatch takes another in its place), and the colour groups that fold
// swatches into folders of the Swatches panel.

#include <algorithm>
#include <array>
#include <cmath>
#include <expected>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "color/swatch.h"
#include "doc/anchored.h"
#include "doc/document.h"
#include "doc/endnotes.h"
#include "doc/item/item.h"
#include "doc/notes.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "doc/table.h"
#include "engine/cmd/spec.h"
#include "engine/cmd/style.h"
#include "engine/cmd/style_handlers.h"
#include "engine/session.h"
#include "json/record.h"
#include "json/utf8.h"

namespace brivane::engine::cmd::style {

namespace {

// `create_swatch` passes this id to `bad` with each refusal, so the error is tied to the command
// that raised it. The other handlers below that call `bad` do the same with their own ids.
constexpr std::string_view CREATE_SWATCH = "swatch.create";
constexpr std::string_view DELETE_SWATCH = "swatch.delete";
constexpr std::string_view SWATCH_USES = "swatch.uses";
constexpr std::string_view NEW_GROUP = "swatch.newColorGroup";
constexpr std::string_view MOVE_TO_GROUP = "swatch.moveToGroup";
constexpr std::string_view UNGROUP = "swatch.ungroupColorGroup";
constexpr std::string_view RENAME_GROUP = "swatch.renameColorGroup";

// A component given as a fraction (at most 1) or on the scale `full` (above 1), in double and
// rounded to single precision once; none when the result is not finite.
std::optional<float> component(const json::Value& v, double full) {
    if (!v.is_number()) return std::nullopt;
    const double given = v.get<double>();
    // The scale applies above 1, not at it: with `full` 255, a given 128 becomes about 0.502, 0.5
    // stays 0.5, and 1 stays 1, which is full strength and not 1/255. Negative numbers pass
    // through unchanged, so `read_color` checks the range itself.
    const float out = static_cast<float>(given > 1.0 ? given / full : given);
    // The test is on the narrowed value because a double such as 1e300 is finite but turns into
    // infinity as a single-precision float.
    if (!std::isfinite(out)) return std::nullopt;
    return out;
}

// The string elements of the array under `key`, in order; nothing for any other value.
std::vector<std::string> names_of(const json::Value& params, std::string_view key) {
    std::vector<std::string> out;
    // A missing key and a value of the wrong type both end as an empty list, so a group command
    // sent without `swatches` runs with no names instead of failing.
    if (const json::Value* list = member(params, key); list && list->is_array())
        for (const json::Value& n : *list)
            if (n.is_string()) out.push_back(n.get<std::string>());
    return out;
}

// Null when no swatch has the name. The pointer leads into the document's own list and holds only
// until that list changes, so callers finish with it, or copy what they need, before they edit
// `d.swatches`.
const color::Swatch* find_swatch(const doc::Document& d, std::string_view name) {
    const auto it = std::ranges::find(d.swatches, name, &color::Swatch::name);
    return it == d.swatches.end() ? nullptr : &*it;
}

doc::ColorGroup* find_group(doc::Document& d, std::string_view name) {
    const auto it = std::ranges::find(d.colorGroups, name, &doc::ColorGroup::name);
    if (it == d.colorGroups.end()) return nullptr;
    // The position is carried over as an index, so the pointer returned leads into the list that
    // `mut()` hands back and not into the one searched.
    const auto at = static_cast<std::size_t>(it - d.colorGroups.begin());
    return &d.colorGroups.mut()[at];
}

// Takes each of `names` out of every colour group.
void ungroup_names(doc::Document& d, const std::vector<std::string>& names) {
    // A group that loses its last swatch stays in the list, empty.
    for (doc::ColorGroup& g : d.colorGroups.mut())
        std::erase_if(g.swatches, [&](const std::string& n) { return std::ranges::find(names, n) != names.end(); });
}

// ---- what names a swatch

// The keys under which the document's records name a swatch: the fills, strokes and gap colours
// of items, cells, text and styles; the colours of effects, paragraph rules, shading, borders,
// underlines, strikethroughs, column rules, note rules and alternating table fills.
constexpr std::array<std::string_view, 12> SWATCH_KEYS{"swatch",          "gapSwatch",   "fill",
                                                       "stroke",          "color",       "underlineColor",
                                                       "shadingColor",    "borderColor", "strikethroughColor",
                                                       "columnRuleColor", "firstColor",  "nextColor"};

// Counts the strings under those keys in `v` that are `from`, and gives them the name `to` when
// there is one. Guides carry colours of their own, not swatches.
std::size_t name_refs(json::Value& v, std::string_view from, const std::string* to) {
    // Only a string held directly by an object under a listed key counts; a bare string in an
    // array does not. With `from` "Red", {"fill": "Red", "name": "Red", "rules": [{"color":
    // "Red"}]} gives 2, because `name` is not a listed key.
    std::size_t n = 0;
    if (v.is_array()) {
        for (json::Value& e : v) n += name_refs(e, from, to);
    } else if (v.is_object()) {
        for (auto& [key, value] : v.items()) {
            if (key == "guides") continue;
            if (!value.is_string()) {
                n += name_refs(value, from, to);
            } else if (value.get_ref<const std::string&>() == from &&
                       std::ranges::find(SWATCH_KEYS, key) != SWATCH_KEYS.end()) {
                ++n;
                // Only the string is overwritten, no key is added or removed, so the walk over
                // `v.items()` stays valid.
                if (to) value = *to;
            }
        }
    }
    return n;
}

// The count is taken from the saved form, so a use is seen only if it is saved under one of
// `SWATCH_KEYS`. A new colour field saved under another key has to be added there, or deleting a
// swatch would leave that field with the old name.
template <class T>
std::size_t uses_in(const T& part, std::string_view name) {
    json::Value v = json::to_value(part);
    return name_refs(v, name, nullptr);
}

// Gives `part` the name `to` wherever it names `from`, read back from its own saved form; false
// when it names no `from`. On failure `part` may be half read: callers work on a copy.
template <class T>
EngineResult<bool> rename_part(T& part, std::string_view from, const std::string& to) {
    json::Value v = json::to_value(part);
    // Leaving before `read_into` keeps a part that has nothing to rename exactly as it was.
    if (name_refs(v, from, &to) == 0) return false;
    if (auto read = json::read_into(v, part); !read) return std::unexpected(EngineError::doc(read.error().message()));
    return true;
}

// The parts of a story that name swatches: its formats, tables, notes and anchored objects.
template <class S, class F>
void each_part(S& s, F&& f) {
    // Counting and renaming both walk this list, and `replace_uses` moves the same members back
    // into the story one by one. A part added here alone would be renamed in the copy and then
    // lost.
    f(s.paras);
    f(s.chars);
    f(s.tables);
    f(s.notes);
    f(s.endnotes);
    f(s.objects);
}

// Empty slots in the spread list and in a spread's items are passed over; they name nothing.
std::size_t count_on(const doc::SpreadList& spreads, std::string_view name) {
    std::size_t n = 0;
    for (const auto& spread : spreads)
        if (spread)
            for (const auto& item : spread->items)
                if (item) n += uses_in(*item, name);
    return n;
}

}  // namespace

// Adds up the uses on document and parent spreads, in stories, in styles and in the note options,
// and the tints built on the swatch. Membership of a colour group is not a use, so a swatch that
// is merely filed in a group gives 0 and `delete_swatch` removes it without a replacement.
std::size_t count_uses(const doc::Document& d, std::string_view name) {
    std::size_t n = count_on(d.spreads, name) + count_on(d.parents, name);
    for (const auto& [id, story] : d.stories)
        if (story) each_part(*story, [&](const auto& part) { n += uses_in(part, name); });
    n += uses_in(*d.styles, name) + uses_in(*d.footnoteOptions, name) + uses_in(*d.endnoteOptions, name);
    // A tint names its base inside the swatch list, which the key search above does not cover.
    // Each such tint adds one, so a swatch used only as a base still needs a replacement when it
    // is deleted.
    for (const color::Swatch& s : d.swatches)
        if (const auto* tint = s.value.get<color::SwatchValue::Tint>(); tint && tint->base == name && s.name != name)
            ++n;
    return n;
}

namespace {

EngineResult<void> replace_on(doc::Document& d, doc::SpreadRef::Kind kind, std::string_view from,
                              const std::string& to) {
    // Reading goes through a const reference, and `spread_mut` is called just for a spread with an
    // item to change, so the other spreads stay shared.
    const doc::SpreadList& spreads = kind == doc::SpreadRef::Kind::Doc ? d.spreads : d.parents;
    for (std::size_t i = 0; i < spreads.size(); ++i) {
        if (!spreads[i]) continue;
        for (std::size_t k = 0; k < spreads[i]->items.size(); ++k) {
            const doc::Shared<doc::Item>& now = spreads[i]->items[k];
            if (!now || uses_in(*now, from) == 0) continue;
            // The item is copied and renamed before `spread_mut` is called, because `now` refers
            // into the spread that the call may replace. `spreads[i]` is read afresh on each pass
            // for the same reason.
            doc::Item item = *now;
            if (auto r = rename_part(item, from, to); !r) return std::unexpected(r.error());
            d.spread_mut({kind, i})->items[k] = std::make_shared<doc::Item>(std::move(item));
        }
    }
    return {};
}

// Gives the document's copy of `part` the name `to` where it names `from`; `set` takes it.
template <class T, class Set>
EngineResult<void> replace_part(const T& part, std::string_view from, const std::string& to, Set&& set) {
    // Without a use `set` is not called, so the caller's `mut()` does not run and the part stays
    // shared.
    if (uses_in(part, from) == 0) return {};
    T copy = part;
    if (auto r = rename_part(copy, from, to); !r) return std::unexpected(r.error());
    set(std::move(copy));
    return {};
}

// Every item, text run, paragraph, table cell, note, style and option that names `from` names
// `to` instead; parts that do not name it stay shared.
std::expected<void, std::string> replace_uses(doc::Document& d, std::string_view from, const std::string& to) {
    if (auto r = replace_on(d, doc::SpreadRef::Kind::Doc, from, to); !r) return std::unexpected(r.error().message());
    if (auto r = replace_on(d, doc::SpreadRef::Kind::Parent, from, to); !r) return std::unexpected(r.error().message());
    std::vector<doc::StoryId> ids;
    // The ids are gathered first, so that no walk over `d.stories` is under way when `story_mut`
    // changes the document.
    for (const auto& [id, story] : d.stories) ids.push_back(id);
    for (const doc::StoryId id : ids) {
        const doc::Story* story = d.story(id);
        if (!story) continue;
        std::size_t uses = 0;
        each_part(*story, [&](const auto& part) { uses += uses_in(part, from); });
        // A story that does not name the swatch is neither copied nor given a new `rev`.
        if (uses == 0) continue;
        doc::Story copy = *story;
        std::optional<std::string> failed;
        each_part(copy, [&](auto& part) {
            // The remaining parts are still visited after a failure, but the first message is the
            // one kept, and the half-read copy is dropped below without reaching the document.
            if (auto r = rename_part(part, from, to); !r && !failed) failed = r.error().message();
        });
        if (failed) return std::unexpected(*failed);
        doc::Story& s = *d.story_mut(id);
        // Only the members that `each_part` visits go back; the story's text was not changed and
        // is left alone.
        s.paras = std::move(copy.paras);
        s.chars = std::move(copy.chars);
        s.tables = std::move(copy.tables);
        s.notes = std::move(copy.notes);
        s.endnotes = std::move(copy.endnotes);
        s.objects = std::move(copy.objects);
        // One step per changed story, however many of its parts were renamed.
        ++s.rev;
    }
    if (auto r = replace_part(*d.styles, from, to, [&](doc::Styles&& back) { d.styles_mut() = std::move(back); }); !r)
        return std::unexpected(r.error().message());
    if (auto r = replace_part(*d.footnoteOptions, from, to,
                              [&](doc::FootnoteOptions&& back) { d.footnoteOptions.mut() = std::move(back); });
        !r)
        return std::unexpected(r.error().message());
    if (auto r = replace_part(*d.endnoteOptions, from, to,
                              [&](doc::EndnoteOptions&& back) { d.endnoteOptions.mut() = std::move(back); });
        !r)
        return std::unexpected(r.error().message());
    return {};
}

// The tints of `from` follow `to`: a tint of a colour, paper or registration becomes a tint of
// it; of a tint, a tint of that tint's base at both tints; of a gradient or no paint, the colour
// it showed, kept as a plain colour.
void rebase_tints(doc::Document& d, std::string_view from, const color::Swatch& replacement) {
    // `resolve` below works on this copy, so the colour a tint showed is found from the list as it
    // stood, even when earlier passes have already changed other swatches.
    const std::vector<color::Swatch> before = d.swatches;
    const color::Swatch to = replacement;  // the list below may move
    const auto* to_tint = to.value.get<color::SwatchValue::Tint>();
    const bool paint = to.value.get<color::SwatchValue::Color>() || to.value.get<color::SwatchValue::Paper>() ||
                       to.value.get<color::SwatchValue::Registration>();
    const std::string to_name = to.name;
    for (color::Swatch& s : d.swatches.mut()) {
        const auto* tint = s.value.get<color::SwatchValue::Tint>();
        if (!tint || tint->base != from || s.name == from) continue;
        if (paint) {
            // The tint keeps its own strength and changes only its base. The new value is complete
            // before the assignment overwrites the one `tint` points into.
            s.value = color::SwatchValue::Tint{to_name, tint->tint};
        } else if (to_tint) {
            // The strengths multiply: if `to` is a 0.5 tint of Cyan, a 0.4 tint of `from` becomes
            // a 0.2 tint of Cyan. This way the result rests on the base directly and not on
            // another tint.
            s.value = color::SwatchValue::Tint{to_tint->base, tint->tint * to_tint->tint};
        } else {
            // Neither a gradient nor no paint can serve as the base of a tint, so the swatch
            // becomes an independent process colour. When its colour can't be resolved,
            // `gray(0.0f)` stands in.
            const auto shown = color::swatch::resolve(before, s.name, 1.0f);
            s.value = color::SwatchValue::Color{shown.value_or(color::Color::gray(0.0f)), color::ColorType::Process};
        }
    }
}

}  // namespace

// Tells the form by the JSON type: a string is hex, an array is RGB and an object is CMYK. The
// error names the offending component where it can, such as `color[1]` or `color.m`; otherwise it
// lists the accepted forms.
std::expected<color::Color, Said> read_color(const json::Value& value, std::string_view key) {
    const auto forms = [&] {
        return said("`{}` must be \"#rrggbb\", [r, g, b] (0–255) or c, m, y and k (0–100)", key);
    };
    // One component on the scale `full`, or why not.
    const auto part = [&](const json::Value* v, std::string name, double full) -> std::expected<float, Said> {
        if (!v) return std::unexpected(forms());
        if (!v->is_number()) return std::unexpected(said("`{}` must be a number", name));
        const double given = v->get<double>();
        const auto read = component(*v, full);
        // The range is checked on the number as given, before scaling: 300 on the 255 scale is
        // refused, not passed on as about 1.18. Both ends, 0 and `full`, are allowed.
        if (!read || !(given >= 0 && given <= full))
            return std::unexpected(said("`{}` must be between 0 and {}", name, full == 255.0 ? "255" : "100"));
        return *read;
    };
    if (value.is_string()) {
        if (auto c = color::Color::from_hex(value.get_ref<const std::string&>())) return *c;
        return std::unexpected(forms());
    }
    if (value.is_array()) {
        // Elements after the third are ignored, so [255, 0, 0, 9] reads as pure red.
        if (value.size() < 3) return std::unexpected(forms());
        float rgb[3];
        for (std::size_t i = 0; i < 3; ++i) {
            auto c = part(&value[i], fmt::format("{}[{}]", key, i), 255.0);
            if (!c) return std::unexpected(c.error());
            rgb[i] = *c;
        }
        return color::Color::rgb(rgb[0], rgb[1], rgb[2]);
    }
    if (value.is_object()) {
        float ink[4];
        const char* keys[4] = {"c", "m", "y", "k"};
        for (int i = 0; i < 4; ++i) {
            // All four inks must be present; a missing one goes to `part` as null. Fractions and
            // percentages can be mixed: c 0.5, m 50, y 0 and k 1 give 0.5, 0.5, 0 and 1.
            const auto it = value.find(keys[i]);
            auto c = part(it == value.end() ? nullptr : &*it, fmt::format("{}.{}", key, keys[i]), 100.0);
            if (!c) return std::unexpected(c.error());
            ink[i] = *c;
        }
        return color::Color::cmyk(ink[0], ink[1], ink[2], ink[3]);
    }
    return std::unexpected(forms());
}

// A CMYK colour gets its name from its inks; any other is converted to RGB and named in bytes. RGB
// 1, 0.5, 0 gives "R=255 G=128 B=0", since 127.5 rounds away from zero.
std::string value_name(const color::Color& colour) {
    if (const color::Color::Cmyk* c = colour.as_cmyk()) return color::swatch::cmyk_name(c->c, c->m, c->y, c->k);
    const color::Vec3 rgb = colour.to_rgb();
    auto byte = [](float v) -> long long {
        const float r = std::round(v * 255.0f);
        // A value far outside 0…1 still gives a name.
        if (!std::isfinite(r)) return 0;
        // Converting a float that `long long` cannot hold is undefined, so the value is clamped
        // before the cast.
        return static_cast<long long>(std::clamp(r, -1e15f, 1e15f));
    };
    return fmt::format("R={} G={} B={}", byte(rgb[0]), byte(rgb[1]), byte(rgb[2]));
}

std::string unique_swatch_name(const doc::Document& document, std::string_view wanted) {
    return doc::Styles::unique_name(wanted, [&](std::string_view n) { return find_swatch(document, n) != nullptr; });
}

Result create_swatch(Session& session, const json::Value& params) {
    const json::Value* given = member(params, "color");
    if (!given) return std::unexpected(bad(CREATE_SWATCH, "missing color"));
    // The colour is read before the edit starts, so a bad value is refused without entering
    // `session.edit`.
    const auto colour = read_color(*given, "color");
    if (!colour) return std::unexpected(bad(CREATE_SWATCH, colour.error()));
    const json::Value* spot = member(params, "spot");
    const bool is_spot = spot && spot->is_boolean() && spot->get<bool>();
    const std::string base = str_param(params, "name").value_or(value_name(*colour));

    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        // A name already taken is altered, not refused, and this happens inside the edit, against
        // the list the swatch joins. The reply therefore has to carry the final name.
        std::string name = unique_swatch_name(d, base);
        json::Value out = json::Value::object();
        // Copied into the reply first, because `name` is moved into the new swatch next.
        out["name"] = name;
        d.swatches.push_back(
            {std::move(name),
             color::SwatchValue::Color{*colour, is_spot ? color::ColorType::Spot : color::ColorType::Process}, false,
             true, false});
        return out;
    });
}

Result swatch_uses(Session& session, const json::Value& params) {
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const std::string name = str_param(params, "name").value_or("");
    // The inner pair with a string in front makes this an object with one key, not an array.
    return json::Value{{"uses", count_uses(*state->doc, name)}};
}

Result delete_swatch(Session& session, const json::Value& params) {
    const std::string name = str_param(params, "name").value_or("");
    const std::string with = str_param(params, "replaceWith").value_or(doc::SWATCH_BLACK);
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        const color::Swatch* s = find_swatch(d, name);
        if (s && s->locked) return std::unexpected(bad(DELETE_SWATCH, "special swatches can't be deleted"));
        // Deleting a name that no swatch has succeeds with null, so repeating a deletion does no
        // harm.
        if (!s) return json::Value(nullptr);
        // The replacement is looked up only when something uses the swatch; for an unused one
        // `replaceWith` is not even checked.
        if (count_uses(d, name) > 0) {
            const color::Swatch* r = find_swatch(d, with);
            if (!r || with == name)
                return std::unexpected(bad(DELETE_SWATCH, said("no swatch `{}` to take its place", with)));
            // A tint of the deleted swatch cannot replace it, because its own base would
            // disappear: "Red 50%" with base "Red" is refused when "Red" is deleted.
            if (const auto* tint = r->value.get<color::SwatchValue::Tint>(); tint && tint->base == name)
                return std::unexpected(bad(DELETE_SWATCH, said("`{}` is a tint of `{}` and goes with it", with, name)));
            // Tints are rebased while the old swatch is still listed, since `rebase_tints` may
            // have to resolve its colour. `r` is not used after this call, which rewrites the
            // list; `with` carries the name onwards.
            rebase_tints(d, name, *r);
            if (auto replaced = replace_uses(d, name, with); !replaced)
                return std::unexpected(bad(DELETE_SWATCH, replaced.error()));
        }
        std::erase_if(d.swatches.mut(), [&](const color::Swatch& s) { return s.name == name; });
        // Groups hold swatch names, not swatches, so erasing the swatch does not take it out of
        // them.
        ungroup_names(d, {name});
        return json::Value(nullptr);
    });
}

Result new_color_group(Session& session, const json::Value& params) {
    const std::vector<std::string> names = names_of(params, "swatches");
    const auto given = str_param(params, "name");
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        // All names are checked before anything changes: one unknown or locked swatch refuses the
        // whole group.
        for (const std::string& n : names) {
            const color::Swatch* s = find_swatch(d, n);
            if (!s || s->locked) return std::unexpected(bad(NEW_GROUP, said("`{}` can't go in a group", n)));
        }
        std::string name;
        if (given) {
            if (find_group(d, *given))
                return std::unexpected(bad(NEW_GROUP, said("a group named `{}` exists", *given)));
            name = *given;
        } else {
            // Takes the lowest free number: with "Color Group 1" and "Color Group 3" present, the
            // new one is "Color Group 2".
            for (std::uint64_t n = 1;; ++n) {
                name = fmt::format("Color Group {}", n);
                if (!find_group(d, name)) break;
            }
        }
        // The swatches leave their old groups before the new group is added, so none is listed in
        // two groups, and the new group does not lose its own names.
        ungroup_names(d, names);
        d.colorGroups.push_back({name, names});
        json::Value out = json::Value::object();
        out["name"] = std::move(name);
        return out;
    });
}

Result move_to_group(Session& session, const json::Value& params) {
    const std::vector<std::string> names = names_of(params, "swatches");
    const auto group = str_param(params, "group");
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        // Checked before the ungrouping, so a wrong group name leaves every swatch where it was.
        // Without `group` the command just takes the swatches out of their groups.
        if (group && !find_group(d, *group))
            return std::unexpected(bad(MOVE_TO_GROUP, said("no color group `{}`", *group)));
        ungroup_names(d, names);
        if (group) {
            // The group is looked up again because `ungroup_names` has gone through `mut()` since
            // the check. A swatch moved to the group it is already in goes to the end: moving Red
            // within [Red, Blue] gives [Blue, Red].
            doc::ColorGroup& target = *find_group(d, *group);
            for (const std::string& n : names)
                if (const color::Swatch* s = find_swatch(d, n); s && !s->locked) target.swatches.push_back(n);
        }
        return json::Value(nullptr);
    });
}

Result ungroup_color_group(Session& session, const json::Value& params) {
    const std::string name = str_param(params, "name").value_or("");
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        // Only the folder goes; its swatches stay in the document, ungrouped.
        if (std::erase_if(d.colorGroups.mut(), [&](const doc::ColorGroup& g) { return g.name == name; }) == 0)
            return std::unexpected(bad(UNGROUP, said("no color group `{}`", name)));
        return json::Value(nullptr);
    });
}

Result rename_color_group(Session& session, const json::Value& params) {
    const std::string name = str_param(params, "name").value_or("");
    const std::string to(json::utf8::trim(str_param(params, "to").value_or("")));
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        // The new name is tested first, after trimming. The group's own present name counts as
        // taken too, so renaming a group to what it is already called is refused.
        if (to.empty() || find_group(d, to))
            return std::unexpected(bad(RENAME_GROUP, said("can't rename to `{}`", to)));
        doc::ColorGroup* group = find_group(d, name);
        if (!group) return std::unexpected(bad(RENAME_GROUP, said("no color group `{}`", name)));
        group->name = to;
        return json::Value(nullptr);
    });
}

}  // namespace brivane::engine::cmd::style
