// Paragraph styles by command: create, edit, delete and apply; the renaming of a style wherever
// it is referred to, style groups and the style list; the ink manager's settings; and the row
// list of the whole style family.

#include "engine/cmd/style.h"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/story.h"
#include "doc/styles/styles.h"
#include "doc/item/item.h"
#include "engine/cmd/lengths.h"
#include "engine/cmd/families.h"
#include "engine/cmd/style_handlers.h"
#include "engine/cmd/text.h"
#include "engine/session.h"

namespace brivane::engine::cmd::style {

namespace {

// These ids serve both the refusals in the handlers and the rows in `specs`, so a message names
// the command under the id it is registered with.
constexpr std::string_view CREATE = "style.paragraph.create";
constexpr std::string_view EDIT = "style.paragraph.edit";
constexpr std::string_view DELETE = "style.paragraph.delete";
constexpr std::string_view APPLY = "style.paragraph.apply";
constexpr std::string_view GROUP = "style.group";

// Reads the object under `key` into a set of overrides, for paragraph or character attributes
// alike. A missing key, or a value that is not an object, gives an empty set, which leaves a style
// unchanged when it is merged. The first attribute refused ends the reading, and nothing read so
// far is returned.
template <class Attrs>
EngineResult<Attrs> read_attrs(std::string_view id, const json::Value& params, std::string_view key) {
    Attrs out;
    const json::Value* v = member(params, key);
    if (!v || !v->is_object()) return out;
    // Tells `check_attr` which kind of attributes the names belong to; it is derived from the
    // template argument so that the two can't disagree.
    constexpr AttrRecord of = std::is_same_v<Attrs, doc::ParaAttrs> ? AttrRecord::Para : AttrRecord::Char;
    for (auto it = v->begin(); it != v->end(); ++it) {
        // Every attribute passes two gates: `check_attr` judges the name and value for this
        // command, then `set_json` stores the value and may refuse it itself.
        if (auto refused = check_attr(id, key, of, it.key(), it.value())) return std::unexpected(std::move(*refused));
        if (auto set = out.set_json(it.key(), it.value()); !set) return std::unexpected(bad(id, set.error().message()));
    }
    return out;
}

bool taken_paragraph(const doc::Styles& styles, std::string_view name) {
    return styles.find_paragraph(name) != nullptr;
}

}  // namespace

// The attributes resolved at the selection, as full overrides under the ones given; anything
// that cannot be read leaves the given ones alone.
void lay_selection_under(Session& session, doc::ParaAttrs& para, doc::CharAttrs& chars) {
    // Asks through the command interface, so the attributes arrive as JSON and have to be read
    // back into properties below. An error or an unexpected shape leaves both arguments alone, and
    // the caller isn't told.
    auto attrs = session.execute("type.selectionAttrs", json::Value::object());
    if (!attrs || !attrs->is_object()) return;
    if (const json::Value* p = member(*attrs, "para")) {
        if (auto props = doc::read_para_props(*p)) {
            // `common` works on a list of properties; over a span of one it turns that single set
            // into overrides.
            doc::ParaAttrs base = doc::ParaProps::common(std::span(&*props, 1));
            // The direction of the merge matters: the given attributes go on top of the
            // selection's. If the selection has a size of 12 and the request gives 10, the result
            // is 10. Merging the other way round would let the selection overwrite the request.
            base.merge(para);
            para = std::move(base);
        }
    }
    // Handled apart from the paragraph part, so if one of the two can't be read the other still
    // takes effect.
    if (const json::Value* c = member(*attrs, "chars")) {
        if (auto props = doc::read_char_props(*c)) {
            doc::CharAttrs base = doc::CharProps::common(std::span(&*props, 1));
            base.merge(chars);
            chars = std::move(base);
        }
    }
}

// The template is local to this source file; this function and the next make its two instances
// callable from other command files.
EngineResult<doc::ParaAttrs> read_para_attrs(std::string_view id, const json::Value& params, std::string_view key) {
    return read_attrs<doc::ParaAttrs>(id, params, key);
}

EngineResult<doc::CharAttrs> read_char_attrs(std::string_view id, const json::Value& params, std::string_view key) {
    return read_attrs<doc::CharAttrs>(id, params, key);
}

// Renames the style itself and then the references to it in other styles and in the stories'
// texts. It checks nothing: callers must have made sure that `from` may be renamed and that `to`
// is free. Neither view may point at a name stored in the document, since those strings are
// overwritten while the loops are still comparing with `from`.
void rename_style(doc::Document& document, Kind kind, std::string_view from, std::string_view to) {
    doc::Styles& styles = document.styles_mut();
    auto swap = [&](std::string& name) {
        if (name == from) name = to;
    };
    // An unset reference stays unset; it is not taken for an empty name.
    auto swap_opt = [&](std::optional<std::string>& name) {
        if (name && *name == from) *name = to;
    };
    // The two kinds have separate name spaces, so a character style of the same name must stay
    // untouched when a paragraph style is renamed, and the reverse.
    if (kind == Kind::Paragraph) {
        for (doc::ParagraphStyle& s : styles.paragraph) {
            swap(s.name);
            swap_opt(s.basedOn);
            swap_opt(s.nextStyle);
        }
        // Object styles can name a paragraph style, so they are visited for that kind alone.
        for (doc::ObjectStyle& s : styles.object) swap_opt(s.paragraphStyle);
    } else {
        for (doc::CharacterStyle& s : styles.character) {
            swap(s.name);
            swap_opt(s.basedOn);
        }
    }
    // Stories refer to styles by name, so a reference left out here would go on naming a style
    // that no longer exists.
    document.stories.for_each_mut([&](doc::Shared<doc::Story>& story) {
        if (!story) return;
        // Goes through the texts inside the story and not just its main one, so references there
        // follow the rename too.
        doc::make_mut(story).for_each_text_mut([&](doc::Story& text) {
            if (kind == Kind::Paragraph) {
                text.paras.for_each_mut([&](doc::ParaFormat& p) { swap(p.style); });
            } else {
                text.chars.for_each_mut([&](doc::CharRun& r) { swap(r.format.style); });
            }
        });
    });
}

// Replaces a swatch name in the fill and stroke of one item and, when the item is a group, of its
// members at every depth. Members are shared pointers, so each is made writable before the call
// goes down into it, and empty ones are skipped.
void rename_in(doc::Item& item, std::string_view from, std::string_view to) {
    if (item.fill.swatch == from) item.fill.swatch = to;
    if (item.stroke.swatch == from) item.stroke.swatch = to;
    if (doc::Content::Group* group = item.content.group())
        for (doc::Shared<doc::Item>& member : group->items)
            if (member) rename_in(doc::make_mut(member), from, to);
}

namespace {

// Whether a name is of the kind kept for built-in styles: a style named so could never be
// renamed or deleted again.
bool reserved_name(std::string_view name) { return name.starts_with('['); }

constexpr std::string_view RESERVED = "names beginning with `[` belong to built-in styles";

}  // namespace

EngineResult<void> check_style_name(std::string_view id, std::string_view name) {
    // Holds for the empty name as well as for one made of spaces and tabs, so both are refused
    // here.
    if (std::ranges::all_of(name, [](char c) { return c == ' ' || c == '\t'; }))
        return std::unexpected(bad(id, "a style needs a name"));
    // Keeps users from making a style that the other commands would then treat as built in, as
    // they judge by the first character.
    if (reserved_name(name)) return std::unexpected(bad(id, std::string(RESERVED)));
    return {};
}

// Decides whether the style `name` may be based on `parent`. Both creating and editing go through
// here before they write.
EngineResult<void> check_style_parent(std::string_view id, Kind kind, const doc::Styles& styles, std::string_view name,
                                      std::string_view parent) {
    const bool paragraph = kind == Kind::Paragraph;
    // Existence comes first, as the chain walked below starts from the parent.
    if (paragraph ? !styles.find_paragraph(parent) : !styles.find_character(parent))
        return std::unexpected(
            bad(id, paragraph ? said("no style `{}`", parent) : said("no character style `{}`", parent)));
    // Looks for the style among its future ancestors. If B is based on A, a request to base A on B
    // finds A in the chain of B and is refused, since following the parents would then go round
    // without end. A style based on itself is caught by the first comparison.
    bool cycle = parent == name;
    if (paragraph)
        for (const doc::ParagraphStyle& s : styles.para_chain(parent)) cycle = cycle || s.name == name;
    else
        for (const doc::CharacterStyle& s : styles.char_chain(parent)) cycle = cycle || s.name == name;
    if (cycle) return std::unexpected(bad(id, "based-on would create a cycle"));
    return {};
}

// Keeps three cases apart: a null pointer when the key is absent, a pointer to a JSON null when
// the parent is to be removed, and a pointer to a string when one is to be set. The pointer leads
// into `params`, so it must not outlive them.
EngineResult<const json::Value*> parent_param(std::string_view id, const json::Value& params) {
    const json::Value* based_on = member(params, "basedOn");
    if (based_on && !based_on->is_string() && !based_on->is_null())
        return std::unexpected(bad(id, "`basedOn` must be a style name, or null for none"));
    return based_on;
}

// Holds all the checks for changing an existing style, of either kind. It writes nothing, so a
// caller that runs it first can refuse a request before any part of it has been applied.
EngineResult<void> check_style_change(std::string_view id, Kind kind, const doc::Styles& styles, const StyleChange& change) {
    const bool paragraph = kind == Kind::Paragraph;
    const auto taken = [&](std::string_view n) {
        return paragraph ? styles.find_paragraph(n) != nullptr : styles.find_character(n) != nullptr;
    };
    // "[None]" is the absence of a character style: its attributes would reach every text.
    if (!paragraph && change.name == doc::NO_CHARACTER_STYLE)
        return std::unexpected(bad(id, said("`{}` stands for no character style and can't be edited", change.name)));
    // A rename to the present name doesn't count as one. A request that repeats the name unchanged
    // is therefore accepted, even for a built-in style, and isn't refused for a name that is taken
    // by the style itself.
    const bool renames = change.rename && *change.rename != change.name;
    // Text and other styles fall back on the built-in names: they stay as they are.
    if (renames && reserved_name(change.name)) return std::unexpected(bad(id, "built-in styles can't be renamed"));
    // Callers build on this: after a success they look the style up by name and use it without
    // another test.
    if (!taken(change.name))
        return std::unexpected(bad(id, paragraph ? said("no style `{}`", change.name) : Said("no such style")));
    // The parent is checked against the style's present name, because the styles still carry that
    // name at this point.
    if (change.basedOn)
        if (auto refused = check_style_parent(id, kind, styles, change.name, *change.basedOn); !refused)
            return refused;
    // Renaming onto another style's name would leave two styles that no name can tell apart.
    if (renames && taken(*change.rename))
        return std::unexpected(bad(id, paragraph ? said("a paragraph style named `{}` already exists", *change.rename)
                                                 : said("a character style named `{}` already exists", *change.rename)));
    // A new name has to meet the same rules as that of a new style, so no rename can move a style
    // among the built-in ones.
    if (renames) return check_style_name(id, *change.rename);
    return {};
}

// Reads and checks what it can from the request first; what depends on the existing styles, the
// final name and the parent, is settled inside the edit.
Result create_para(Session& session, const json::Value& params) {
    const std::string name = str_param(params, "name").value_or("Paragraph Style 1");
    if (auto refused = check_style_name(CREATE, name); !refused) return std::unexpected(refused.error());
    auto para = read_attrs<doc::ParaAttrs>(CREATE, params, "para");
    if (!para) return std::unexpected(para.error());
    auto chars = read_attrs<doc::CharAttrs>(CREATE, params, "chars");
    if (!chars) return std::unexpected(chars.error());
    // Runs after both sets have been read, because the selection's attributes are laid under the
    // given ones.
    if (bool_or(params, "fromSelection", false)) lay_selection_under(session, *para, *chars);
    // Called for its refusal of a wrong type; the parent's name itself is read by `str_param`
    // below.
    const auto parent = parent_param(CREATE, params);
    if (!parent) return std::unexpected(parent.error());
    const auto based_on = str_param(params, "basedOn");
    const auto next_style = str_param(params, "nextStyle");

    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        const doc::Styles& current = *d.styles;
        // A name that is taken is no error: a free one is derived from it, and the answer reports
        // the name that was used. Callers should go by the answer and not by the name they sent.
        std::string final_name =
            doc::Styles::unique_name(name, [&](std::string_view n) { return taken_paragraph(current, n); });
        // Tested with the final name, the one the new style will really have.
        if (based_on)
            if (auto refused = check_style_parent(CREATE, Kind::Paragraph, current, final_name, *based_on); !refused)
                return std::unexpected(refused.error());
        doc::ParagraphStyle style;
        // Copied and not moved, as the same string is needed again for the answer.
        style.name = final_name;
        style.basedOn = based_on;
        style.nextStyle = next_style;
        // Takes the attributes out of the variables captured from outside, so the edit is good for
        // a single run.
        style.para = std::move(*para);
        style.chars = std::move(*chars);
        d.styles_mut().paragraph.push_back(std::move(style));
        json::Value out = json::Value::object();
        out["name"] = std::move(final_name);
        return out;
    });
}

// Changes what the request mentions and leaves the rest of the style as it is. All checks run
// ahead of the first write, and the rename comes last.
Result edit_para(Session& session, const json::Value& params) {
    const auto name = str_param(params, "name");
    if (!name) return std::unexpected(bad(EDIT, "missing name"));
    auto para = read_attrs<doc::ParaAttrs>(EDIT, params, "para");
    if (!para) return std::unexpected(para.error());
    auto chars = read_attrs<doc::CharAttrs>(EDIT, params, "chars");
    if (!chars) return std::unexpected(chars.error());
    const auto rename = str_param(params, "rename");
    const auto parent = parent_param(EDIT, params);
    if (!parent) return std::unexpected(parent.error());
    const json::Value* based_on = *parent;
    // The parent is filled in only when there is one to check: an absent `basedOn` and a null one
    // both leave it empty, since neither can lead to a missing parent or a cycle.
    const StyleChange change{*name, rename,
                             based_on && based_on->is_string() ? std::optional(based_on->get<std::string>()) : std::nullopt};

    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        if (auto refused = check_style_change(EDIT, Kind::Paragraph, *d.styles, change); !refused)
            return std::unexpected(refused.error());
        std::vector<doc::ParagraphStyle>& list = d.styles_mut().paragraph;
        // The search can't fail, because the check above has refused names that no style bears. It
        // has to run on the writable list, as the iterator is used for the changes below.
        auto style = std::ranges::find_if(list, [&](const doc::ParagraphStyle& s) { return s.name == *name; });
        // Merging lays the given attributes over the stored ones, so attributes the request leaves
        // out keep their values.
        style->para.merge(*para);
        style->chars.merge(*chars);
        // Tells an absent key, which keeps the parent, from a null, which removes it.
        if (based_on) {
            if (based_on->is_null()) style->basedOn.reset();
            else style->basedOn = based_on->get<std::string>();
        }
        // Comes after the other changes because the style was found under its old name. From here
        // on that name no longer leads to it.
        if (rename) rename_style(d, Kind::Paragraph, *name, *rename);
        return json::Value(nullptr);
    });
}

Result delete_para(Session& session, const json::Value& params) {
    const std::string name = str_param(params, "name").value_or("");
    // Paragraphs need some style to fall back on, so without a replacement they take the basic
    // paragraph style.
    const std::string replace_with = str_param(params, "replaceWith").value_or(std::string(doc::BASIC_PARAGRAPH));
    // Refused by the form of the name alone, before the edit and whether or not such a style
    // exists.
    if (reserved_name(name)) return std::unexpected(bad(DELETE, "built-in styles can't be deleted"));

    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        // The list is opened for writing only when there is something to remove. A name without a
        // style is not an error, and paragraphs that still carry it are given the replacement all
        // the same.
        if (taken_paragraph(*d.styles, name))
            std::erase_if(d.styles_mut().paragraph, [&](const doc::ParagraphStyle& s) { return s.name == name; });
        // Only the stories' own paragraphs take the replacement; their revisions stay, as
        // the text and its layout are unchanged but for the style's values.
        d.stories.update_if(
            [&](const doc::Shared<doc::Story>& story) {
                // The test comes apart from the change so that stories without such a paragraph
                // are not made writable.
                return story && std::ranges::any_of(story->paras, [&](const doc::ParaFormat& p) { return p.style == name; });
            },
            [&](doc::Shared<doc::Story>& story) {
                doc::make_mut(story).paras.for_each_mut([&](doc::ParaFormat& p) {
                    // Overrides on the paragraph are kept; just the name of the style changes.
                    if (p.style == name) p.style = replace_with;
                });
            });
        return json::Value(nullptr);
    });
}

Result apply_para(Session& session, const json::Value& params) {
    const auto name = str_param(params, "name");
    if (!name) return std::unexpected(bad(APPLY, "missing name"));
    const bool clear = bool_or(params, "clearOverrides", false);
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    // Tested ahead of the edit, since a paragraph refers to its style by name and any string could
    // be stored there.
    if (!taken_paragraph(*state->doc->styles, *name))
        return std::unexpected(bad(APPLY, said("no paragraph style `{}`", *name)));
    // Gathered from the session before the edit, whose function is given the document and the
    // selection but works from this list. A target may lie in a table cell, which is why it
    // carries a cell next to its story.
    const std::vector<text::FormatTarget> targets = text::format_targets(session);

    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        for (const text::FormatTarget& t : targets) {
            doc::Story* story = d.text_story_mut(t.story, t.cell);
            // A target whose text can't be found is passed over, and the others are still
            // formatted.
            if (!story) continue;
            const std::size_t start = t.start;
            // Makes the range empty when a target's end lies before its start.
            const std::size_t end = std::max(t.start, t.end);
            story->format_paras(start, end, [&](doc::ParaFormat& p) {
                p.style = *name;
                // Without `clearOverrides` the local formatting stays and goes on covering the
                // values of the new style.
                if (clear) {
                    p.para.reset();
                    p.chars.reset();
                }
            });
            if (!clear) continue;
            // The characters of the touched paragraphs, up to the end of the last one's text:
            // its closing line feed keeps its overrides.
            const std::vector<doc::ByteRange> ranges = story->para_ranges();
            // Offsets are limited to the text's length before the paragraphs are looked up, and
            // the indexes are tested once more below, because they are used directly on the list
            // of ranges.
            const std::size_t first = story->para_at(std::min(start, story->text.size()));
            const std::size_t last = story->para_at(std::min(end, story->text.size()));
            if (first >= ranges.size() || last >= ranges.size()) continue;
            // Works on whole paragraphs even when the selection covers parts of them. In `ab`,
            // line feed, `cd`, a selection from 1 to 4 touches both paragraphs and clears bytes 0
            // to 5, the line feed between them included. Just the overrides go; a character style
            // on the run stays.
            story->format_chars(ranges[first].start, ranges[last].end, [](doc::CharFormat& run) { run.over.reset(); });
        }
        return json::Value(nullptr);
    });
}

// A group is nothing but a prefix in the style's name, so moving a style means renaming it,
// together with its uses, through `rename_style`.
Result group_styles(Session& session, const json::Value& params) {
    Kind kind = Kind::Paragraph;
    if (const auto k = str_param(params, "kind")) {
        if (*k == "character") kind = Kind::Character;
        else if (*k != "paragraph") return std::unexpected(bad(GROUP, said("unknown kind `{}`", *k)));
    }
    std::vector<std::string> names;
    if (const json::Value* list = member(params, "names"); list && list->is_array())
        for (const json::Value& n : *list)
            if (n.is_string()) names.push_back(n.get<std::string>());
    // Stays empty when no group is given, which means the same as an empty one: the styles leave
    // their group.
    std::string_view group = "";
    const auto group_param = str_param(params, "group");
    if (group_param) {
        // A view into `group_param`, which therefore has to live until the edit is done. Outer
        // slashes are dropped, so `/Heads/` becomes `Heads`, and a group made of slashes alone
        // counts as none.
        group = *group_param;
        while (group.starts_with('/')) group.remove_prefix(1);
        while (group.ends_with('/')) group.remove_suffix(1);
    }

    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        // Looks into the document's current styles at each call, so names given out earlier in the
        // loop below count as taken.
        auto taken = [&](std::string_view n) {
            return kind == Kind::Paragraph ? d.styles->find_paragraph(n) != nullptr
                                           : d.styles->find_character(n) != nullptr;
        };
        json::Value renamed = json::Value::object();
        for (const std::string& name : names) {
            if (!name.empty() && name.front() == '[')
                return std::unexpected(bad(GROUP, said("`{}` is built in", name)));
            // Because earlier renames are in effect already, a name listed twice is refused the
            // second time if the first pass has renamed it.
            if (!taken(name)) return std::unexpected(bad(GROUP, said("no style `{}`", name)));
            // Only the leaf travels: whatever group the style was in is dropped.
            const std::size_t slash = name.rfind('/');
            // With the group `Body`, the name `Heads/Display/Big` has the leaf `Big` and becomes
            // `Body/Big`. A name without a slash is its own leaf.
            const std::string_view leaf =
                slash == std::string::npos ? std::string_view(name) : std::string_view(name).substr(slash + 1);
            const std::string wanted = group.empty() ? std::string(leaf) : fmt::format("{}/{}", group, leaf);
            // A style that is in place already has to be skipped: its own name would count as
            // taken, and it would be given a different one for no reason.
            if (wanted == name) continue;
            // Two styles with the same leaf can meet in one group: after `A/Title` has become
            // `Heads/Title`, moving `B/Title` there yields another free name.
            std::string to = doc::Styles::unique_name(wanted, taken);
            rename_style(d, kind, name, to);
            // Holds just the styles whose name has changed, the old name leading to the new, so a
            // caller can update names it keeps itself.
            renamed[name] = std::move(to);
        }
        json::Value out = json::Value::object();
        out["renamed"] = std::move(renamed);
        return out;
    });
}

Result list_styles(Session& session, const json::Value&) {
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const doc::Styles& styles = *state->doc->styles;
    // Generic over the element type, as the five lists hold different kinds of style that share a
    // `name`. The order of the document's lists is kept.
    auto names = [](const auto& list) {
        json::Value out = json::Value::array();
        for (const auto& style : list) out.push_back(style.name);
        return out;
    };
    json::Value out = json::Value::object();
    out["paragraph"] = names(styles.paragraph);
    out["character"] = names(styles.character);
    out["object"] = names(styles.object);
    out["cell"] = names(styles.cell);
    out["table"] = names(styles.table);
    return out;
}

namespace {

constexpr std::string_view INK_OPTIONS = "ink.options";

// The first swatch of that name, when it is a spot colour (tints and process colours are not inks).
bool is_spot_ink(const doc::Document& d, std::string_view name) {
    const auto it = std::ranges::find(d.swatches, name, &color::Swatch::name);
    if (it == d.swatches.end()) return false;
    // Null for a swatch whose value is of another kind, which is why the pointer is tested before
    // the colour type is read.
    const auto* c = it->value.get<color::SwatchValue::Color>();
    return c && c->color_type == color::ColorType::Spot;
}

EngineResult<json::Value> list_inks(Session& session, const json::Value&) {
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const doc::Document& d = *state->doc;
    json::Value inks = json::Value::array();
    for (const color::Swatch& s : d.swatches) {
        const auto* c = s.value.get<color::SwatchValue::Color>();
        if (!c || c->color_type != color::ColorType::Spot) continue;
        // An alias is a pair: the ink at 0 and the ink that stands in for it at 1.
        const auto alias = std::ranges::find(d.inks->aliases, s.name, [](const doc::InkAlias& a) { return a[0]; });
        // `process` comes from `resolve` and not from a look into the `toProcess` list, so it
        // reports the outcome for the ink. The alias is null when the ink has none.
        inks.push_back({{"name", s.name},
                        {"process", d.inks->resolve(s.name).second},
                        {"alias", alias == d.inks->aliases.end() ? json::Value(nullptr) : json::Value((*alias)[1])}});
    }
    return json::Value{{"allToProcess", d.inks->allToProcess}, {"inks", std::move(inks)}};
}

// Applies any mix of settings in one request. `allToProcess` concerns the whole document and needs
// no ink; `toProcess` and `alias` belong to the ink named by `ink`, and without one they are
// ignored.
EngineResult<json::Value> ink_options(Session& session, const json::Value& params) {
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        doc::InkManager& inks = d.inks.mut();
        if (const json::Value* all = member(params, "allToProcess"); all && all->is_boolean())
            inks.allToProcess = all->get<bool>();
        const json::Value* ink_v = member(params, "ink");
        if (!ink_v || !ink_v->is_string()) return json::Value(nullptr);
        const std::string ink = ink_v->get<std::string>();
        if (!is_spot_ink(d, ink)) return std::unexpected(bad(INK_OPTIONS, said("`{}` isn't a spot ink", ink)));
        const json::Value* alias = member(params, "alias");
        // The target is checked before the ink's own settings are written, so a bad alias doesn't
        // leave a changed `toProcess` behind in the list. An ink can't stand for itself, and the
        // target has to be a spot ink too.
        if (alias && alias->is_string()) {
            const std::string to = alias->get<std::string>();
            if (to == ink || !is_spot_ink(d, to))
                return std::unexpected(bad(INK_OPTIONS, said("can't alias to `{}`", to)));
        }
        if (const json::Value* process = member(params, "toProcess"); process && process->is_boolean()) {
            // Taking the name out first serves both values: false ends here, and true adds it back
            // once, so repeated requests don't pile up entries.
            std::erase(inks.toProcess, ink);
            if (process->get<bool>()) inks.toProcess.push_back(ink);
        }
        // A null removes the alias, a string replaces it, and an absent key leaves it alone. The
        // old pair is erased in both of the first two cases, so an ink aliased to B and then to C
        // keeps the pair with C alone.
        if (alias && (alias->is_null() || alias->is_string())) {
            std::erase_if(inks.aliases, [&](const doc::InkAlias& a) { return a[0] == ink; });
            if (alias->is_string()) inks.aliases.push_back({ink, alias->get<std::string>()});
        }
        return json::Value(nullptr);
    });
}

}  // namespace

// The family's rows in table order.
Rows specs() {
    // The rows that just report, such as `style.list` and `ink.list`, set neither `logged` nor
    // `edits`. `swatch.save` is logged without being an edit, as it hands out swatches and leaves
    // the document as it is. A new row that changes the document needs both flags, like its
    // neighbours.
    return {
        {.id = "style.compositeFont.list",
         .label = "List Composite Fonts",
         .params = "{} → composite font definitions",
         .enabled = has_doc,
         .run = list_composite_fonts},
        {.id = "style.compositeFont.set",
         .label = "Set Composite Font",
         .params = "{name: text, entries: [{name?, characters?, family, style?, relativeSize?, horizontalScale?, "
                   "verticalScale?, baselineShift?, scaleOption?}]} — replaces a composite font definition; empty "
                   "characters selects the base entry",
         .enabled = has_doc,
         .run = set_composite_font,
         .logged = true,
         .edits = true},
        {.id = "style.exportTag",
         .label = "Export Tagging",
         .params = "{style: text, character?: bool, tag?: p|h1…h6|blockquote|pre|li|… (span|em|strong|code|sup|sub… "
                   "for characters; \"\" = automatic), class?: text} → the tagging",
         .enabled = has_doc,
         .run = export_tag,
         .logged = true,
         .edits = true},
        {.id = APPLY,
         .label = "Apply Paragraph Style",
         .params = "{name: text, clearOverrides?: bool}",
         .enabled = has_text_or_frames,
         .run = apply_para,
         .logged = true,
         .edits = true},
        {.id = "style.character.apply",
         .label = "Apply Character Style",
         .params = "{name: text}",
         .enabled = has_text_or_frames,
         .run = apply_char,
         .logged = true,
         .edits = true},
        {.id = CREATE,
         .label = "New Paragraph Style…",
         .params = "{name: text, basedOn?, nextStyle?: text, para?: {…}, chars?: {…}, fromSelection?: bool}",
         .enabled = has_doc,
         .run = create_para,
         .logged = true,
         .edits = true},
        {.id = EDIT,
         .label = "Paragraph Style Options…",
         .params = "{name: text, rename?: text, basedOn?, nextStyle?: text, para?: {…}, chars?: {…}}",
         .enabled = has_doc,
         .run = edit_para,
         .logged = true,
         .edits = true},
        {.id = DELETE,
         .label = "Delete Paragraph Style",
         .params = "{name: text, replaceWith?: text}",
         .enabled = has_doc,
         .run = delete_para,
         .logged = true,
         .edits = true},
        {.id = "style.character.create",
         .label = "New Character Style…",
         .params = "{name: text, basedOn?, chars?: {…}, fromSelection?: bool}",
         .enabled = has_doc,
         .run = create_char,
         .logged = true,
         .edits = true},
        {.id = "style.character.edit",
         .label = "Character Style Options…",
         .params = "{name: text, rename?: text, basedOn?, chars?: {…}}",
         .enabled = has_doc,
         .run = edit_char,
         .logged = true,
         .edits = true},
        {.id = "style.list",
         .label = "List Styles",
         .params = "{} → paragraph and character style names",
         .enabled = has_doc,
         .run = list_styles},
        {.id = "style.object.apply",
         .label = "Apply Object Style",
         .params = "{name: text, ids?}",
         .enabled = has_selection,
         .run = apply_object,
         .logged = true,
         .edits = true},
        {.id = "style.object.create",
         .label = "New Object Style…",
         .params = "{name: text, fromSelection?: true, fill?: name, paragraphStyle?: name}",
         .enabled = has_doc,
         .run = create_object,
         .logged = true,
         .edits = true},
        {.id = "swatch.create",
         .label = "New Color Swatch…",
         .params = "{name?: text, color: \"#rrggbb\"|{c,m,y,k}(0..100)|[r,g,b], spot?: bool}",
         .enabled = has_doc,
         .run = create_swatch,
         .logged = true,
         .edits = true},
        {.id = "object.gradient",
         .label = "Gradient",
         .params =
             "{kind?: linear|radial, stops?: [{location: 0–100, color: \"#rrggbb\"|{c,m,y,k}|[r,g,b], opacity?: "
             "0–100, midpoint?: 13–87}], reverse?: bool, angle?: degrees, from?: [x,y], to?: [x,y] (spread coords: "
             "the Gradient Swatch tool's drag), ids?} → {swatch, kind, stops} — edits the fill's gradient (an "
             "unnamed gradient unless it equals a gradient swatch)",
         .enabled = has_selection,
         .run = apply_gradient,
         .logged = true,
         .edits = true},
        {.id = GROUP,
         .label = "Move to Group",
         .params = "{kind: paragraph|character, names: [style names], group: text (\"Heads\", \"Heads/Display\", or "
                   "\"\" for out of any group)} — styles are named Group/Name; every use is renamed → {renamed: {old: "
                   "new}}",
         .enabled = has_doc,
         .run = group_styles,
         .logged = true,
         .edits = true},
        {.id = "swatch.load",
         .label = "Load Swatches…",
         .params = "{path?: text | base64?: text, replace?: bool} — colour swatches from a swatch exchange (.ase) "
                   "file; names already in the document are kept unless `replace` → {added, replaced}",
         .enabled = has_doc,
         .run = load_swatches,
         .logged = true,
         .edits = true},
        {.id = "swatch.save",
         .label = "Save Swatches for Exchange…",
         .params = "{path?: text, names?: [swatch names] (default: all colour swatches)} → {base64} or writes `path` "
                   "(.ase)",
         .enabled = has_doc,
         .run = save_swatches,
         .logged = true},
        {.id = "object.color",
         .label = "Apply Color",
         .params = "{color: \"#rrggbb\"|{c,m,y,k}(0..100)|[r,g,b](0..255), target?: fill|stroke, ids?} — an unnamed "
                   "colour (not in the Swatches panel until Add to Swatches) on the selection",
         .enabled = has_selection,
         .run = apply_color,
         .logged = true,
         .edits = true},
        {.id = "swatch.addToSwatches",
         .label = "Add to Swatches",
         .params = "{swatch?: name (default: the selection's fill), target?: fill|stroke, name?: text (new name)} — "
                   "makes an unnamed colour a swatch",
         .enabled = has_doc,
         .run = add_to_swatches,
         .logged = true,
         .edits = true},
        {.id = "swatch.addUnnamed",
         .label = "Add Unnamed Colors",
         .params = "{} — every unnamed colour used becomes a swatch",
         .enabled = has_doc,
         .run = add_unnamed,
         .logged = true,
         .edits = true},
        {.id = "swatch.delete",
         .label = "Delete Swatch",
         .params = "{name: text, replaceWith?: name (default \"[Black]\")} — what used the swatch takes replaceWith",
         .enabled = has_doc,
         .run = delete_swatch,
         .logged = true,
         .edits = true},
        {.id = "swatch.uses",
         .label = "Swatch Uses",
         .params = "{name: text} → {uses} — how many items, texts, styles, cells and tints name the swatch",
         .enabled = has_doc,
         .run = swatch_uses},
        {.id = "ink.list",
         .label = "Ink Manager",
         .params = "{} → {allToProcess, inks: [{name, process: bool (printed as process), alias?}]} — the spot inks",
         .enabled = has_doc,
         .run = list_inks},
        {.id = INK_OPTIONS,
         .label = "Ink Manager",
         .params = "{allToProcess?: bool, ink?: name (spot swatch), toProcess?: bool, alias?: name (spot swatch) | "
                   "null} — output: spots to process, ink aliases",
         .enabled = has_doc,
         .run = ink_options,
         .logged = true,
         .edits = true},
        {.id = "swatch.newColorGroup",
         .label = "New Color Group",
         .params = "{name?: text, swatches?: [names]} — a Swatches panel folder (the swatches move into it) → {name}",
         .enabled = has_doc,
         .run = new_color_group,
         .logged = true,
         .edits = true},
        {.id = "swatch.moveToGroup",
         .label = "Move to Color Group",
         .params = "{swatches: [names], group: name | null (top level)}",
         .enabled = has_doc,
         .run = move_to_group,
         .logged = true,
         .edits = true},
        {.id = "swatch.ungroupColorGroup",
         .label = "Ungroup Color Group",
         .params = "{name: text} — its swatches go back to the top level",
         .enabled = has_doc,
         .run = ungroup_color_group,
         .logged = true,
         .edits = true},
        {.id = "swatch.renameColorGroup",
         .label = "Color Group Options",
         .params = "{name: text, to: text}",
         .enabled = has_doc,
         .run = rename_color_group,
         .logged = true,
         .edits = true},
    };
}

}  // namespace brivane::engine::cmd::style
