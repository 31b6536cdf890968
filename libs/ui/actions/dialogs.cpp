// The actions that open a dialog, the palette or the story editor, their fields prefilled from
// the document, the selection, the engine or the interface state.
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/story.h"
#include "geom/units.h"
#include "ui/actions/run_ui.h"
#include "ui/app.h"
#include "ui/dialogs/footnotes.h"

namespace brivane::ui::actions {

namespace actions_dialogs {

// Replaces any dialog that is already open. The null value means success with nothing to report,
// as in the other actions here.
Answer open(BrivaneApp& app, std::string id, json::Value fields) {
    app.ui_state.open_dialog = Dialog::new_(std::move(id), fields);
    return json::Value();
}

// A dialog of settings the document or the session holds, filled with them: its OK sends only
// what the user changed.
Answer open_prefilled(BrivaneApp& app, std::string id, json::Value fields) {
    app.ui_state.open_dialog = Dialog::prefilled(std::move(id), fields);
    return json::Value();
}

// The first selected item of the active document, if it is in the document.
const doc::Item* first_selected(const engine::DocState& state) {
    if (state.selection.items.empty()) return nullptr;
    return state.doc->item(state.selection.items.front());
}

// The fallback stands in whenever `number` finds no value under the key, so the preference fields
// can be filled from an incomplete answer.
double number_or(const json::Value& from, std::string_view key, double fallback) {
    return number(from, key).value_or(fallback);
}

// The ruby of the run at the text selection, to prefill the dialog. It is empty without a text
// selection, when the story is not found, when no run holds the offset, or when the run sets no
// ruby itself.
std::string ruby_text(const engine::DocState& state) {
    const auto& sel = state.selection.text;
    if (!sel) return {};
    const doc::Story* story = state.doc->text_story(sel->story, sel->cell);
    if (!story) return {};
    const std::uint64_t offset = std::min(sel->anchor, sel->focus) + (sel->anchor != sel->focus ? 1 : 0);
    for (const doc::RunSpan run : story->runs())
        if (offset >= run.start && offset < run.end) return run.format->over->ruby.value_or("");
    return {};
}

// The fields of the fitting dialog from a placed graphic. The crop array runs top, left, bottom,
// right, and its amounts are written as text in points, whatever units the document uses.
json::Value fitting_fields(const doc::Graphic& g) {
    const auto measure = [](double v) { return dialogs::length_text(geom::Unit::points, v); };
    // The enum's value is the index into its list of names, so that list must keep the enum's
    // order.
    return json::Value{{"autoFit", g.autoFit != doc::Fitting::None},
                       {"fitting", std::string(json_names(doc::Fitting{})[static_cast<std::size_t>(g.autoFit)])},
                       {"align", g.fitAlign},
                       {"cropTop", measure(g.crop[0])},
                       {"cropLeft", measure(g.crop[1])},
                       {"cropBottom", measure(g.crop[2])},
                       {"cropRight", measure(g.crop[3])}};
}

// Gathers one flat object from three sources: the session's preferences, then the active
// document's settings if there is one, then the interface state. Later writes win where a name
// occurs twice. Nested settings get dotted keys such as `grid.color`, and without a document those
// fields are simply absent.
json::Value preference_fields(BrivaneApp& app) {
    engine::Session& session = app.session;
    const UiState& s = app.ui_state;
    // Called with no settings, so it serves as a read: its answer is the base that the other
    // fields are added to. If it fails or gives no object, the base is empty and the rest is still
    // filled in.
    auto base = session.execute("prefs.set", json::Value::object());
    json::Value fields = base && base->is_object() ? *base : json::Value::object();
    if (session.active_state()) {
        auto got = session.execute("document.preferences", json::Value::object());
        const json::Value dp = got && got->is_object() ? *got : json::Value::object();
        for (const char* key : {"horizontalUnits", "overprintBlack", "glyphFallback", "verticalUnits"})
            fields[key] = copied(dp, key);
        // The four sizes and positions sit in a nested object; they become text under keys such as
        // `adv.subscriptSize`, with 0 for a missing one.
        const json::Value adv = copied(dp, "advancedType");
        for (const char* key : {"superscriptSize", "superscriptPosition", "subscriptSize", "subscriptPosition"})
            fields[fmt::format("adv.{}", key)] = dialogs::number_text(number_or(adv, key, 0));
        auto words = session.execute("spelling.words", json::Value::object());
        // One word a line, with the line break put before each word but the first, so the text has
        // none at its end. Entries that are not strings are skipped, and a failed command leaves
        // the text empty.
        std::string joined;
        if (words && words->is_array())
            for (const json::Value& w : *words)
                if (w.is_string()) joined += (joined.empty() ? "" : "\n") + w.get<std::string>();
        fields["userWords"] = joined;
        // The unit in which the baseline grid, the document grid and the pasteboard are written
        // below. A missing or unknown name falls back to points, so the lengths can always be
        // formatted.
        const auto unit = text(dp, "horizontalUnits")
                              .and_then([](const std::string& name) {
                                  return json::value_named<geom::Unit>(json_names(geom::Unit{}), name);
                              })
                              .value_or(geom::Unit::points);
        const auto measure = [](geom::Unit u, double v) { return dialogs::length_text(u, v); };
        // Always in points, unlike the lengths that follow; 1 when the document gives none.
        fields["keyboardIncrement"] = measure(geom::Unit::points, number_or(dp, "keyboardIncrement", 1));
        const json::Value bg = copied(dp, "baselineGrid");
        fields["bg.start"] = measure(unit, number_or(bg, "start", 0));
        fields["bg.increment"] = measure(unit, number_or(bg, "increment", 0));
        fields["bg.relativeTo"] = copied(bg, "relativeTo");
        fields["bg.color"] = copied(bg, "color");
        // Stored as a ratio and shown as a whole percentage: 0.75 becomes 75.
        fields["bg.viewThreshold"] = std::round(number_or(bg, "viewThreshold", 0.75) * 100);
        const json::Value grid = copied(dp, "grid");
        fields["grid.horizontal"] = measure(unit, number_or(grid, "horizontal", 0));
        fields["grid.vertical"] = measure(unit, number_or(grid, "vertical", 0));
        for (const char* key : {"subdivisions", "inBack", "color"}) fields[fmt::format("grid.{}", key)] = copied(grid, key);
        for (const char* key : {"marginColor", "columnColor", "bleedColor", "slugColor"}) fields[key] = copied(dp, key);
        const json::Value board = copied(dp, "pasteboard");
        // One number of the pasteboard pair, 0 the horizontal and 1 the vertical. It gives 0 when
        // the value is no array, is too short or holds something other than a number there.
        const auto side = [&](std::size_t i) {
            return board.is_array() && board.size() > i && board[i].is_number() ? board[i].get<double>() : 0.0;
        };
        fields["pasteboard.h"] = measure(unit, side(0));
        fields["pasteboard.v"] = measure(unit, side(1));
    }
    // From here on the fields come from the interface and the session, so they are present without
    // a document too.
    fields["snap.alignEdges"] = s.alignEdges;
    fields["snap.alignCenters"] = s.alignCenters;
    fields["snap.dimensions"] = s.smartDimensions;
    fields["snap.spacing"] = s.smartSpacing;
    // JSON has no infinity or NaN, so a zone that is not finite is passed as null.
    fields["snap.zone"] = std::isfinite(s.snapZone) ? json::Value(s.snapZone) : json::Value();
    fields["displayQuality"] = std::string(json_names(render::DisplayQuality{})[static_cast<std::size_t>(s.displayQuality)]);
    // A scale of 1.25 becomes 125. Rounding drops the float's error: 1.1 held as a float would
    // otherwise give slightly more than 110.
    fields["uiScale"] = std::round(double(s.uiScale) * 100);
    fields["richBlack"] = s.richBlack;
    fields["dynamicSpelling"] = s.dynamicSpelling;
    fields["storyEditorSize"] = s.storyEditorSize;
    // One replacement a line, as in "teh → the", in the order of the session's list.
    std::string autocorrect;
    for (const auto& [from, to] : session.prefs.autocorrectList)
        autocorrect += fmt::format("{}{} \u2192 {}", autocorrect.empty() ? "" : "\n", from, to);
    fields["autocorrectText"] = autocorrect;
    fields["section"] = "general";
    return fields;
}

// Shows a story in the story editor or hides it again. The story is the one named in the
// arguments, else the one holding the text selection, else that of the first selected item with
// text.
Answer story_editor(BrivaneApp& app, Args args) {
    std::optional<std::uint64_t> story = page_index(args, "story");
    // Skipped when the caller named a story. Without a document `story` stays empty and the
    // refusal below answers.
    if (const engine::DocState* state = app.session.active_state(); !story && state) {
        if (state->selection.text) {
            story = state->selection.text->story.value;
        } else {
            // Selected ids that are not in the document and items without text are passed over, so
            // a picture selected before a text frame does not get in the way.
            for (doc::ItemId id : state->selection.items)
                if (const doc::Item* item = state->doc->item(id); item && item->content.text()) {
                    story = item->content.text()->story.value;
                    break;
                }
        }
    }
    if (!story) return std::unexpected(std::string("select a text frame or place the cursor in text"));
    std::optional<std::uint64_t>& shown = app.ui_state.story_editor;
    // A toggle: with story 4 shown, asking for 4 closes the editor, while asking for 7 switches to
    // 7.
    shown = shown == story ? std::nullopt : story;
    return json::Value();
}

Answer keyboard_shortcuts(BrivaneApp& app, Args) {
    // What the keys were as it opened, for OK to say what changed.
    return open(app, "keyboardShortcuts", {{"query", ""}, {"recording", ""}, {"was", app.ui_state.shortcuts}});
}

// The dialogs that need a document, text or a graphic say so when there is none.
Answer find_font(BrivaneApp& app, Args) {
    if (!app.session.active_state()) return std::unexpected(std::string("no document open"));
    return open(app, "findFont", json::Value::object());
}

// The null check comes first because there may be no active document; both cases get the same
// message, as they need the same thing of the user.
Answer insert_xref(BrivaneApp& app, Args) {
    const engine::DocState* state = app.session.active_state();
    if (!state || !state->selection.text)
        return std::unexpected(std::string("place the insertion point in text to insert a cross-reference"));
    return open(app, "insertXref", json::Value::object());
}

Answer insert_table(BrivaneApp& app, Args args) {
    const engine::DocState* state = app.session.active_state();
    if (!state || !state->selection.text)
        return std::unexpected(std::string("place the insertion point in a text frame to create a table"));
    // The caller's arguments become the dialog's fields, so a caller can preset them; anything but
    // an object counts as none.
    return open(app, "insertTable", args.is_object() ? args : json::Value::object());
}

// The only action here that leaves building the dialog to another module; it just checks for a
// document first.
Answer footnote_options(BrivaneApp& app, Args) {
    if (!app.session.active_state()) return std::unexpected(std::string("no document open"));
    ::brivane::ui::dialogs::open_footnote_options(app);
    return json::Value();
}

// Needs a document but no text selection: without one the dialog opens with its text field empty.
Answer ruby(BrivaneApp& app, Args) {
    const engine::DocState* state = app.session.active_state();
    if (!state) return std::unexpected(std::string("no document open"));
    return open(app, "ruby", {{"text", ruby_text(*state)}});
}

Answer fitting_options(BrivaneApp& app, Args) {
    const engine::DocState* state = app.session.active_state();
    const doc::Item* item = state ? first_selected(*state) : nullptr;
    // A null item covers no document, nothing selected and a selected id no longer in the
    // document. Only the first selected item counts, so a graphic later in the selection is not
    // found.
    if (!item || !item->content.graphic()) return std::unexpected(std::string("select a frame with a placed graphic"));
    return open_prefilled(app, "fittingOptions", fitting_fields(*item->content.graphic()));
}

Answer layer_options(BrivaneApp& app, Args) {
    auto layers = app.session.execute("object.pdfLayers", json::Value::object());
    // Without the layers there is nothing to choose from, so a failed command refuses the action
    // and the dialog stays shut.
    if (!layers) return std::unexpected(app.refuse(layers.error()));
    return open_prefilled(app, "layerOptions", {{"layers", *layers}});
}

Answer color_settings(BrivaneApp& app, Args) {
    auto settings = app.session.execute("color.settings", json::Value::object());
    // Unlike the layers, a failed read does not stop this dialog: it opens with a null value for
    // its fields.
    return open_prefilled(app, "colorSettings", settings ? *settings : json::Value());
}

// The palette is not a dialog: it has its own query in the interface state, and an open dialog is
// left alone.
Answer palette(BrivaneApp& app, Args) {
    app.ui_state.palette_query = std::string();
    return json::Value();
}

// Maps each action's name to its handler. Handlers that only open a dialog are written in place,
// and these lambdas capture nothing, taking all they need from `app`; those that check or gather
// something first are the functions above.
constexpr Action ACTIONS[] = {
    {"app.newDocumentDialog", [](BrivaneApp& app, Args) { return open(app, "newDocument", json::Value::object()); }},
    {"app.findChange", [](BrivaneApp& app, Args) { return open(app, "findChange", json::Value::object()); }},
    {"app.qrCode", [](BrivaneApp& app, Args) { return open(app, "qrCode", json::Value::object()); }},
    {"app.userDictionary", [](BrivaneApp& app, Args) { return open(app, "userDictionary", {{"word", ""}}); }},
    {"app.menus", [](BrivaneApp& app, Args) { return open(app, "menus", {{"query", ""}, {"was", app.ui_state.hiddenMenuItems}}); }},
    {"app.keyboardShortcuts", keyboard_shortcuts},
    {"app.findFontDialog", find_font},
    {"app.insertXrefDialog", insert_xref},
    {"app.insertTableDialog", insert_table},
    {"app.footnoteOptionsDialog", footnote_options},
    {"app.rubyDialog", ruby},
    {"app.fittingOptions", fitting_options},
    {"app.layerOptions", layer_options},
    {"app.colorSettings", color_settings},
    {"app.preferences", [](BrivaneApp& app, Args) { return open_prefilled(app, "preferences", preference_fields(app)); }},
    {"app.palette", palette},
    {"app.storyEditor", story_editor},
};

}  // namespace actions_dialogs

// The span views a constant table that lives as long as the program, so callers may keep it.
std::span<const Action> dialogs_actions() { return actions_dialogs::ACTIONS; }

}  // namespace brivane::ui::actions
