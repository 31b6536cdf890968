// Local formatting: character and paragraph overrides on the format targets, their shortcuts
// (alignment, bold, size steps…), and the attributes read at the selection.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "doc/story.h"
#include "doc/styles/styles.h"
#include "engine/cmd/lengths.h"
#include "engine/cmd/text_common.h"
#include "engine/session.h"
#include "fonts/fontdb.h"

namespace brivane::engine::cmd::text {

namespace {

// Applies local formatting to the current format targets and reads it back. The commands for
// alignment, bold, size and the like build a small attribute object and pass it to format_chars or
// format_paras, which check it completely through read_change before they open an edit, so a
// refused attribute leaves the document untouched. selection_attrs resolves the attributes at the
// first target, and step_size builds on that result.
constexpr std::string_view CHAR_CMD = "type.char";
constexpr std::string_view PARA_CMD = "type.para";

// An attribute object read onto empty overrides, with the keys whose value is null.
template <class Attrs>
struct AttrChange {
    Attrs set;
    // Kept apart from `set`, where an attribute to be cleared looks the same as one that was never
    // mentioned.
    std::vector<std::string> clear;
};

// Stops at the first refused key and returns its error. Attributes that are not an object give an
// empty change, not an error.
template <class Attrs>
EngineResult<AttrChange<Attrs>> read_change(const json::Value& attrs, std::string_view cmd) {
    AttrChange<Attrs> out;
    if (!attrs.is_object()) return out;
    // Picks the record that check_attr tests the key against, so the same loop serves characters
    // and paragraphs.
    constexpr AttrRecord of = std::is_same_v<Attrs, doc::ParaAttrs> ? AttrRecord::Para : AttrRecord::Char;
    for (auto it = attrs.begin(); it != attrs.end(); ++it) {
        if (auto refused = check_attr(cmd, "attrs", of, it.key(), it.value())) return std::unexpected(std::move(*refused));
        if (auto set = out.set.set_json(it.key(), it.value()); !set)
            return std::unexpected(bad(cmd, set.error().message()));
        if (it.value().is_null()) out.clear.push_back(it.key());
    }
    return out;
}

// Merges the given values, then clears the null keys one by one on the target. The results are
// dropped because read_change has already set the same keys to null without an error.
template <class Attrs>
void apply_change(Attrs& target, const AttrChange<Attrs>& change) {
    target.merge(change.set);
    for (const std::string& key : change.clear) (void)target.set_json(key, json::Value(nullptr));
}

// The run a position designates: for a range (`range`), the run of the character at `pos`; for
// a caret, the run to its left (at the start, the first run holding text). Else the last run.
const doc::CharFormat& run_at(const doc::Story& story, std::size_t pos, bool range) {
    const doc::CharFormat* last = nullptr;
    for (const doc::RunSpan r : story.runs()) {
        // With runs 0..5 and 5..9, position 5 gives the first run for a caret and the second for a
        // range. The test on r.start keeps an empty run from being taken as the one to the left.
        if (pos < r.end || (!range && r.start < pos && pos == r.end)) return *r.format;
        last = r.format;
    }
    // The shared empty format stands in when the story has no runs at all.
    return last ? *last : doc::NO_FORMAT();
}

// The style a run takes in `family`: its own `current` when the family has it, else the family's
// regular face (weight 400, upright: "Regular", "Book", "Roman"); `current` for a family the
// document cannot find.
std::string style_in_family(const brivane::fonts::ScopedFonts& fonts, const std::string& family, const std::string& current) {
    // Names are compared in normalized form, but the family's own spelling is returned, so the
    // override holds a name the family really lists.
    const std::string wanted = brivane::fonts::norm(current);
    for (const std::string& style : fonts.styles(family))
        if (brivane::fonts::norm(style) == wanted) return style;
    if (const auto regular = fonts.find(family, "Regular")) return regular->style;
    return current;
}

// The attribute object of `type.char` and `type.para`: `attrs` when the params hold it.
const json::Value& attrs_of(const json::Value& params) {
    // Without an `attrs` member the params themselves are the attribute object. The result refers
    // into `params`, which has to outlive it.
    const json::Value* a = member(params, "attrs");
    return a ? *a : params;
}

EngineResult<json::Value> char_cmd(Session& session, const json::Value& params) {
    return format_chars(session, attrs_of(params));
}
EngineResult<json::Value> para_cmd(Session& session, const json::Value& params) {
    return format_paras(session, attrs_of(params));
}
EngineResult<json::Value> align_cmd(Session& session, const json::Value& params) {
    const json::Value* a = member(params, "align");
    // A missing `align` means left. Any other value is checked in format_paras like every
    // paragraph attribute.
    return format_paras(session, one_attr("align", a ? *a : json::Value("left")));
}

template <const char* Value>
EngineResult<json::Value> align_to(Session& session, const json::Value&) {
    return format_paras(session, one_attr("align", Value));
}
// Named arrays at namespace scope, because a string literal cannot be a template argument for
// align_to.
constexpr char LEFT[] = "left";
constexpr char CENTER[] = "center";
constexpr char RIGHT[] = "right";
constexpr char LEFT_JUSTIFIED[] = "leftJustified";

// Bold and italic are values of the same attribute, so each replaces the other. Since fontStyle is
// given, format_chars does no style matching by family.
EngineResult<json::Value> bold(Session& session, const json::Value&) {
    return format_chars(session, one_attr("fontStyle", "Bold"));
}
EngineResult<json::Value> italic(Session& session, const json::Value&) {
    return format_chars(session, one_attr("fontStyle", "Italic"));
}
EngineResult<json::Value> underline(Session& session, const json::Value&) {
    return format_chars(session, one_attr("underline", true));
}
EngineResult<json::Value> all_caps(Session& session, const json::Value&) {
    return format_chars(session, one_attr("capitalization", "allCaps"));
}
// Steps by two units of the size attribute, and size_down by the same amount the other way.
EngineResult<json::Value> size_up(Session& session, const json::Value&) { return step_size(session, 2); }
EngineResult<json::Value> size_down(Session& session, const json::Value&) { return step_size(session, -2); }
EngineResult<json::Value> selection_attrs_cmd(Session& session, const json::Value&) {
    return selection_attrs(session);
}

// `on` when it is a bool; otherwise the opposite of the local override of the first target's
// first run (a value from a character style does not count).
bool toggled(const Session& session, const json::Value& params, std::optional<bool> doc::CharAttrs::* field) {
    if (const json::Value* on = member(params, "on"); on && on->is_boolean()) return on->get<bool>();
    const DocState* s = session.active_state();
    const std::vector<FormatTarget> targets = format_targets(session);
    // With nothing to read the answer is on, as for a run without an override.
    if (!s || targets.empty()) return true;
    const FormatTarget& t = targets.front();
    const doc::Story* story = s->doc->text_story(t.story, t.cell);
    if (!story) return true;
    const doc::CharFormat& run = run_at(*story, t.start, t.start < t.end);
    // An unset override differs from true just as false does, so both turn the attribute on; only
    // an explicit true turns it off.
    return (*run.over).*field != true;
}

EngineResult<json::Value> tate_chu_yoko(Session& session, const json::Value& params) {
    return format_chars(session, one_attr("tate_chu_yoko", toggled(session, params, &doc::CharAttrs::tateChuYoko)));
}
EngineResult<json::Value> kenten(Session& session, const json::Value& params) {
    return format_chars(session, one_attr("kenten", toggled(session, params, &doc::CharAttrs::kenten)));
}
EngineResult<json::Value> ruby(Session& session, const json::Value& params) {
    // A missing text is passed on as an empty one, which removes the ruby.
    return format_chars(session, one_attr("ruby", str_param(params, "text").value_or("")));
}

}  // namespace

// Formats the characters of each target, and does nothing for a caret in a story that holds text.
// The change and the targets are worked out before the edit; the fonts and paragraph styles come
// from the document being edited.
EngineResult<json::Value> format_chars(Session& session, const json::Value& attrs) {
    auto change = read_change<doc::CharAttrs>(attrs, CHAR_CMD);
    if (!change) return std::unexpected(change.error());
    const std::vector<FormatTarget> targets = format_targets(session);
    // A family chosen without a style: each run keeps its style where the family has it.
    const bool family_only = change->set.fontFamily && !member(attrs, "fontStyle");
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        // Limited to the document's font scope and obtained once for all targets.
        const brivane::fonts::ScopedFonts fonts = brivane::fonts::FontDb::global().scoped(d.fontScope);
        for (const FormatTarget& t : targets) {
            doc::Story* story = d.text_story_mut(t.story, t.cell);
            // A target whose story is not found is skipped, and the others are still formatted.
            if (!story) continue;
            // The character properties that the paragraph supplies at the start of the target. A
            // run without a font style of its own gets one from here when restyle resolves it.
            const doc::CharProps base =
                d.styles->resolve_para(para_format_at(*story, limit_offset(text_of(*story), t.start))).chars;
            // Must run after the new family is in the run. It looks up the style in effect and
            // writes an override only if the family calls for another one: a Bold run stays as it
            // is when the family has Bold, and otherwise takes the regular face if one is found.
            const auto restyle = [&](doc::CharFormat& f) {
                if (!family_only) return;
                const std::string current = d.styles->resolve_char(base, f).fontStyle;
                const std::string style = style_in_family(fonts, *change->set.fontFamily, current);
                if (style != current) f.over.mut().fontStyle = style;
            };
            if (t.start < t.end) {
                story->format_chars(t.start, t.end, [&](doc::CharFormat& f) {
                    apply_change(f.over.mut(), *change);
                    restyle(f);
                });
            } else if (text_of(*story).empty() && !story->chars.empty()) {
                // An empty story has no range to format, so the attributes go onto its first run,
                // where they are kept although there is no text yet.
                doc::CharFormat& f = story->chars.mut(0).format;
                f.over.mut().merge(change->set);
                restyle(f);
                // The run was changed directly, not through a method of the story, so the revision
                // has to be raised by hand.
                ++story->rev;
            }
        }
        return json::Value(nullptr);
    });
}

// Hands every target to the story, a bare caret included, where format_chars passes over a caret
// in text.
EngineResult<json::Value> format_paras(Session& session, const json::Value& attrs) {
    auto change = read_change<doc::ParaAttrs>(attrs, PARA_CMD);
    if (!change) return std::unexpected(change.error());
    const std::vector<FormatTarget> targets = format_targets(session);
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        for (const FormatTarget& t : targets) {
            doc::Story* story = d.text_story_mut(t.story, t.cell);
            if (!story) continue;
            // Each paragraph merges the change into its own overrides, so attributes that were not
            // named keep their values.
            story->format_paras(t.start, t.end, [&](doc::ParaFormat& p) { apply_change(p.para.mut(), *change); });
        }
        return json::Value(nullptr);
    });
}

// Reads the size at the first target and sets the result on all of them. With runs of 10 and 20, a
// step of 2 from the first gives 12 for both.
EngineResult<json::Value> step_size(Session& session, double delta) {
    auto attrs = selection_attrs(session);
    if (!attrs) return attrs;
    // Used when no size can be read, for instance when there are no targets and the attributes are
    // null.
    double current = 12;
    if (const json::Value* chars = member(*attrs, "chars"))
        if (const json::Value* size = member(*chars, "size"); size && size->is_number()) current = size->get<double>();
    // Keeps the size within 0.1 to 1296: 1.5 with a step of -2 would be -0.5 and becomes 0.1, and
    // 1295 with a step of 2 stops at 1296.
    const double size = std::min(1296.0, std::max(0.1, current + delta));
    return format_chars(session, one_attr("size", size));
}

// Describes the first target only and changes nothing. No targets give null, while a target whose
// story is not found is an error.
EngineResult<json::Value> selection_attrs(const Session& session) {
    const DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    const std::vector<FormatTarget> targets = format_targets(session);
    if (targets.empty()) return json::Value(nullptr);
    const FormatTarget& t = targets.front();
    const doc::Story* story = s->doc->text_story(t.story, t.cell);
    if (!story) return std::unexpected(no_such_story(t.story));
    // The stored offset is brought within the text before the paragraph and the run are looked up
    // with it.
    const std::size_t pos = limit_offset(text_of(*story), t.start);
    const doc::ParaFormat& para = para_format_at(*story, pos);
    const doc::CharFormat& run = run_at(*story, pos, t.start < t.end);
    const doc::Styles& styles = *s->doc->styles;
    // Resolution goes in two steps: the paragraph first, then the run on top of the character
    // properties that the paragraph yields.
    const doc::ResolvedPara resolved = styles.resolve_para(para);
    json::Value out = json::Value::object();
    out["story"] = t.story.value;
    out["paragraphStyle"] = para.style;
    out["characterStyle"] = run.style;
    out["para"] = doc::to_json(resolved.para);
    out["chars"] = doc::to_json(styles.resolve_char(resolved.chars, run));
    // Both counts cover local overrides only, so zero means that the values above come from styles
    // and defaults.
    out["paraOverrides"] = para.para->count();
    out["charOverrides"] = run.over->count();
    return out;
}

// The rows that write are marked as logged and as edits. Selection Attributes only reads, so it
// carries neither mark, and an open document is enough for it because it answers null without a
// target.
Rows format_rows() {
    return {
        {.id = "type.char",
         .label = "Character Formatting",
         .params = "{attrs: {fontFamily?, fontStyle?, size?, leading?: {kind:auto}|{kind:points,value}, tracking?, "
                   "kerning?, hScale?, vScale?, baselineShift?, fill?, capitalization?, underline?, …}}",
         .enabled = has_text_or_frames,
         .run = char_cmd,
         .logged = true,
         .edits = true},
        {.id = "type.para",
         .label = "Paragraph Formatting",
         .params = "{attrs: {align?, leftIndent?, firstLineIndent?, spaceBefore?, spaceAfter?, dropCapLines?, "
                   "hyphenate?, composer?, tabs?, …}}",
         .enabled = has_text_or_frames,
         .run = para_cmd,
         .logged = true,
         .edits = true},
        {.id = "type.align",
         .label = "Align",
         .params = "{align: left|center|right|leftJustified|…}",
         .enabled = has_text_or_frames,
         .run = align_cmd,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+Shift+L",
         .id = "type.alignLeft",
         .label = "Align Left",
         .params = "{}",
         .enabled = has_text_or_frames,
         .run = align_to<LEFT>,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+Shift+C",
         .id = "type.alignCenter",
         .label = "Align Center",
         .params = "{}",
         .enabled = has_text_or_frames,
         .run = align_to<CENTER>,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+Shift+R",
         .id = "type.alignRight",
         .label = "Align Right",
         .params = "{}",
         .enabled = has_text_or_frames,
         .run = align_to<RIGHT>,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+Shift+J",
         .id = "type.justify",
         .label = "Justify Left",
         .params = "{}",
         .enabled = has_text_or_frames,
         .run = align_to<LEFT_JUSTIFIED>,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+Shift+B",
         .id = "type.bold",
         .label = "Bold",
         .params = "{}",
         .enabled = has_text_or_frames,
         .run = bold,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+Shift+I",
         .id = "type.italic",
         .label = "Italic",
         .params = "{}",
         .enabled = has_text_or_frames,
         .run = italic,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+Shift+U",
         .id = "type.underline",
         .label = "Underline",
         .params = "{}",
         .enabled = has_text_or_frames,
         .run = underline,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+Shift+K",
         .id = "type.allCaps",
         .label = "All Caps",
         .params = "{}",
         .enabled = has_text_or_frames,
         .run = all_caps,
         .logged = true,
         .edits = true},
        {.id = "type.tateChuYoko",
         .label = "Tate-Chu-Yoko",
         .params = "{on?: bool} — set the selected text horizontally within one em of a vertical line (toggles by "
                   "default)",
         .enabled = has_text_or_frames,
         .run = tate_chu_yoko,
         .logged = true,
         .edits = true},
        {.id = "type.ruby",
         .label = "Ruby",
         .params = "{text: text} — the reading set over the selected text (one group); empty removes it",
         .enabled = has_text_or_frames,
         .run = ruby,
         .logged = true,
         .edits = true},
        {.id = "type.kenten",
         .label = "Kenten",
         .params = "{on?: bool} — emphasis dots over the selected characters (toggles by default)",
         .enabled = has_text_or_frames,
         .run = kenten,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+Shift+.",
         .id = "type.sizeUp",
         .label = "Increase Point Size",
         .params = "{}",
         .enabled = has_text_or_frames,
         .run = size_up,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+Shift+,",
         .id = "type.sizeDown",
         .label = "Decrease Point Size",
         .params = "{}",
         .enabled = has_text_or_frames,
         .run = size_down,
         .logged = true,
         .edits = true},
        {.id = "type.selectionAttrs",
         .label = "Selection Attributes",
         .params = "{} → resolved character/paragraph attributes at the text selection",
         .enabled = has_doc,
         .run = selection_attrs_cmd},
    };
}

}  // namespace brivane::engine::cmd::text
