/*
 * Draws the find-and-change dialog and turns its fields into commands for the app. What the dialog
 * remembers between frames sits in dialog.fields under string keys: the mode row sets "grep" and
 * "objectMode", which pick the text or the object body, and the buttons build JSON arguments from
 * the other fields. The result of app.run is then worded into the "status" field, which the body
 * shows under its buttons. confirm_find_change runs the same replacement as the text body's Change
 * All, and changes nothing in object mode.
 */
#include "ui/dialogs/find.h"

#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "engine/session.h"
#include "tools/tool.h"
#include "ui/app.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/fields.h"
#include "ui/i18n.h"
#include "ui/kit/widgets.h"
#include "ui/theme.h"

namespace brivane::ui::dialogs {

namespace dialogs_find {

// The first string of a pair is the value stored in the field and sent to the command; the second
// is the label on screen.
const Option SCOPES[] = {{"document", "Document"}, {"story", "Story"}, {"selection", "Selection"}};
// The object kinds, the empty one meaning any.
const Option KINDS[] = {{"", "(any)"},      {"text", "text"}, {"graphic", "graphic"},
                        {"shape", "shape"}, {"line", "line"}, {"group", "group"}};

// A pointer click on a button (the keys belong to the window's OK and Cancel).
bool clicked(std::string_view english) {
    // A button can also report a click that came from the keyboard. Dropping those keeps one key
    // press from both running a search and answering the dialog.
    const kit::Response r = kit::button(english);
    return r.clicked && !r.key_activated;
}

std::string counted(std::string_view language, std::string_view english, const std::string& count) {
    return i18n::fill(language, english, count);
}

// The names of the active document's swatches that are not hidden, in document order.
std::vector<std::string> fill_names(const BrivaneApp& app) {
    std::vector<std::string> names;
    // With no active document the list stays empty, and the fill menus offer just their first
    // choice.
    if (const engine::DocState* state = app.session.active_state())
        for (const auto& swatch : state->doc->swatches)
            if (!swatch.hidden) names.push_back(swatch.name);
    return names;
}

// A fill drop-down: first the empty choice shown as `none` (translated), then the names as
// they are.
void fill_combo(Dialog& dialog, std::string_view key, std::string_view none, const std::vector<std::string>& names) {
    // The empty value stands for no choice: object_query leaves it out, and the object body's
    // Change All does nothing while it is set.
    std::vector<Option> options{{"", kit::shown_text(none)}};
    for (const std::string& n : names) options.push_back({n, n});
    combo(dialog, key, options, 180);
}

void mode_row(Dialog& dialog) {
    // Both flags are read before the row is drawn, so the three buttons agree on one mode for the
    // whole frame even when one of them is clicked.
    const bool objects = object_mode(dialog), grep = dialog.b("grep");
    if (selectable("Text", !objects && !grep)) {
        dialog.fields.insert_or_assign("grep", false);
        dialog.fields.insert_or_assign("objectMode", false);
    }
    ImGui::SameLine();
    if (selectable("GREP", !objects && grep)) {
        dialog.fields.insert_or_assign("grep", true);
        dialog.fields.insert_or_assign("objectMode", false);
    }
    ImGui::SameLine();
    // "grep" keeps its value here, so object_mode has to be asked before it: bad_pattern can still
    // be true for a pattern left over from the GREP mode.
    if (selectable("Object", objects)) dialog.fields.insert_or_assign("objectMode", true);
}

void object_body(BrivaneApp& app, Dialog& dialog) {
    const std::vector<std::string> names = fill_names(app);
    if (begin_grid("fco", 2)) {
        cell();
        label("Find fill:");
        cell();
        fill_combo(dialog, "objFill", "(any)", names);
        cell();
        label("Change fill to:");
        cell();
        fill_combo(dialog, "objChangeFill", "(unchanged)", names);
        cell();
        label("Kind:");
        cell();
        translated_combo(dialog, "objKind", KINDS);
        end_grid();
    }
    const std::string& lang = app.ui_state.language;
    if (clicked("Find All")) {
        const Confirmed r = app.run("find.objects", object_query(dialog));
        dialog.fields.insert_or_assign("status", object_status(lang, "find.objects", r));
    }
    ImGui::SameLine();
    // Without a fill to change to there is nothing to apply, so the click is ignored and the old
    // status stays.
    if (clicked("Change All") && !dialog.s("objChangeFill").empty()) {
        json::Value args = object_query(dialog);
        // The conditions stay at the top level and the new value goes under "change", as in
        // {"fill":"Red","kind":"text","change":{"fill":"Blue"}}.
        args["change"] = {{"fill", dialog.s("objChangeFill")}};
        const Confirmed r = app.run("find.changeObjects", std::move(args));
        dialog.fields.insert_or_assign("status", object_status(lang, "find.changeObjects", r));
    }
    label(dialog.s("status"));
}

// A text search with nothing to find is refused by the field's label, and that field takes the
// keyboard back, as every dialog's refused field does.
const engine::Said NOTHING_TO_FIND{"{} is required", {"Find what"}, {engine::Said::Form::Text}};

// Spaces are not trimmed, so a single space counts as something to find.
bool nothing_to_find(const Dialog& dialog) { return dialog.s("find").empty(); }

void text_body(BrivaneApp& app, Dialog& dialog) {
    if (begin_grid("fc", 2)) {
        cell();
        label("Find what:");
        cell();
        // Worked out once before the field is drawn: typing may make the pattern valid within this
        // frame, and the colour push and pop must still match.
        const bool bad = bad_pattern(dialog);
        if (bad) ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(229, 75, 75, 255));
        text_field(dialog, "find", 260);
        if (bad) ImGui::PopStyleColor();
        field_cells(dialog, "Change to:", "change", 260);
        cell();
        label("Search:");
        cell();
        const std::string id = "fcscope";
        ImGui::PushID(id.c_str());
        translated_combo(dialog, "scope", SCOPES);
        ImGui::PopID();
        end_grid();
    }
    check(dialog, "caseSensitive", "Case sensitive");
    ImGui::SameLine();
    check(dialog, "wholeWord", "Whole word");
    const std::string& lang = app.ui_state.language;
    // Shared by the text buttons: it refuses an empty search, sends the command and words the
    // outcome into the status field.
    const auto run = [&](std::string_view command) {
        if (nothing_to_find(dialog)) {
            keyboard_to(dialog, "find");
            app.refuse(NOTHING_TO_FIND);
            // Copied after the refusal, so that the dialog repeats the words of the status bar.
            dialog.fields.insert_or_assign("status", app.ui_state.status_text);
            return;
        }
        // A search alone takes no replacement.
        json::Value args = search_args(dialog);
        if (command == "find.find" || command == "find.next") args.erase("change");
        const Confirmed r = app.run(command, std::move(args));
        // A refusal as the status bar tells it, in the interface language; a match as the status
        // bar tells it too, with its page.
        dialog.fields.insert_or_assign("status", r ? text_status(lang, command, r, found_page(app, *r))
                                                   : app.ui_state.status_text);
        // A match found is text to edit: the Type tool holds it, so that once the dialog closes
        // the next letters go into the text, not to the tools' shortcuts.
        if (command != "find.change" && command != "find.find" && r && r->is_object()) {
            // Reached when a single-match command returned an object; a search with no match gives
            // null and leaves the tool alone. With no tool set, "selection" stands in and the Type
            // tool is picked. Vertical type also edits text, so it is not swapped out.
            const std::string_view tool = app.session.tool ? app.session.tool->id() : std::string_view("selection");
            if (tool != "type" && tool != "verticalType") app.select_tool("type");
        }
    };
    // The searches, then the changes: one row each, so that the French labels fit the dialog.
    if (clicked("Find Next")) run("find.next");
    ImGui::SameLine();
    if (clicked("Count")) run("find.find");
    // The three change buttons do nothing while the GREP pattern is invalid. Find Next and Count
    // have no such test and pass the pattern on to the command.
    if (clicked("Change") && !bad_pattern(dialog)) run("find.changeFound");
    ImGui::SameLine();
    if (clicked("Change/Find") && !bad_pattern(dialog)) run("find.changeNext");
    ImGui::SameLine();
    if (clicked("Change All") && !bad_pattern(dialog)) run("find.change");
    status_line(dialog);
}

}  // namespace dialogs_find

bool object_mode(const Dialog& dialog) { return dialog.b("objectMode"); }

// Outside GREP mode the text is taken literally, so a lone "(" is not an error there.
bool bad_pattern(const Dialog& dialog) { return dialog.b("grep") && !regex_ok(dialog.s("find")); }

// The full set of arguments, replacement included; the searches drop "change" from it before they
// run.
json::Value search_args(const Dialog& d) {
    return {{"find", d.s("find")},           {"change", d.s("change")},       {"grep", d.b("grep")},
            {"caseSensitive", d.b("caseSensitive")}, {"wholeWord", d.b("wholeWord")}, {"scope", d.s("scope")}};
}

json::Value object_query(const Dialog& d) {
    // Made an object from the start because a default value would be null: with neither field set
    // the query is {}, which holds no conditions.
    json::Value q = json::Value::object();
    if (const std::string fill = d.s("objFill"); !fill.empty()) q["fill"] = fill;
    if (const std::string kind = d.s("objKind"); !kind.empty()) q["kind"] = kind;
    return q;
}

std::string text_status(std::string_view language, std::string_view command, const Confirmed& result,
                        std::string_view page) {
    // On failure the error text is returned as it stands; the code below may then read the result
    // freely.
    if (!result) return result.error();
    const json::Value& r = *result;
    // Where the match is, when the page is known.
    const auto on_page = [&](std::string_view without, std::string_view with) {
        // Two complete sentences are passed in, so a missing page picks the shorter one instead of
        // leaving a gap in the longer.
        return page.empty() ? std::string(i18n::tr(language, without)) : i18n::fill(language, with, std::string(page));
    };
    if (command == "find.next") {
        if (r.is_null()) return std::string(i18n::tr(language, "No matches"));
        // A missing "wrapped" reads as false, which gives the plain "Found" wording below.
        if (r.is_object() && r.value("wrapped", false))
            return on_page("Search continued from the start", "Search continued from the start: found on page {}");
        return on_page("Found", "Found on page {}");
    }
    if (command == "find.changeFound") return std::string(i18n::tr(language, "Match changed"));
    if (command == "find.changeNext") {
        // A missing "next" becomes null and falls through to the "no other match" wording. With
        // {"next":{"wrapped":true}} and page "4" the result is "Match changed; search continued
        // from the start: next found on page 4", before translation.
        const json::Value next = r.is_object() && r.contains("next") ? r["next"] : json::Value();
        std::string_view said = "Match changed; no other match";
        if (next.is_object())
            return next.value("wrapped", false)
                       ? on_page("Match changed; search continued from the start",
                                 "Match changed; search continued from the start: next found on page {}")
                       : on_page("Match changed; next found", "Match changed; next found on page {}");
        // Looked at once there is no next match: the search ended early, so claiming that no other
        // match exists would be wrong.
        if (r.is_object() && r.contains("stopped"))
            said = "Match changed; the search stopped";
        return std::string(i18n::tr(language, said));
    }
    if (command == "find.change") {
        const json::Value count = r.is_object() && r.contains("count") ? r["count"] : json::Value();
        // In English, {"count":3,"liveCaptions":2} reads "3 replacement(s) made; 2 live captions
        // were not changed: they follow their pictures". The second part is left out when that
        // number is absent or zero.
        std::string said = dialogs_find::counted(language, "{} replacement(s) made", count.dump());
        // What was found and left as it was is named, never counted.
        if (r.is_object())
            if (auto left = r.find("liveCaptions"); left != r.end() && left->is_number_integer() && *left > 0)
                said += "; " + dialogs_find::counted(language, "{} live captions were not changed: they follow their pictures",
                                                    left->dump());
        return said;
    }
    // What remains is the count of matches. The array test matters because size() on an object
    // would count its keys.
    return dialogs_find::counted(language, "{} match(es)", std::to_string(r.is_array() ? r.size() : 0));
}

std::string found_page(const BrivaneApp& app, const json::Value& result) {
    const json::Value* found = &result;
    // Change/Find nests the following match under "next", while Find Next returns the match
    // itself. A null "next" fails the object test below and gives no page.
    if (result.is_object() && result.contains("next")) found = &result["next"];
    const engine::DocState* state = app.session.active_state();
    // The order of these tests matters: indexing a const JSON object by a key it lacks is
    // undefined, so contains has to come first. A page held as a signed integer also fails and
    // gives an empty name.
    if (!state || !state->doc || !found->is_object() || !found->contains("page") || !(*found)["page"].is_number_unsigned())
        return {};
    return state->doc->page_name((*found)["page"].get<std::uint64_t>());
}

std::string object_status(std::string_view language, std::string_view command, const Confirmed& result) {
    // Stays 0 when the result is an error or lacks the expected list or number.
    std::uint64_t count = 0;
    if (result && result->is_object()) {
        const json::Value& r = *result;
        if (command == "find.objects") {
            if (r.contains("ids") && r["ids"].is_array()) count = r["ids"].size();
        } else if (r.contains("changed") && (r["changed"].is_number_unsigned() ||
                                             (r["changed"].is_number_integer() && r["changed"].get<std::int64_t>() >= 0))) {
            // The value is known to be non-negative by now; a -1 converted here would read as
            // 18446744073709551615.
            count = r["changed"].get<std::uint64_t>();
        }
    }
    return dialogs_find::counted(language, command == "find.objects" ? "{} found" : "{} changed", std::to_string(count));
}

Confirmed confirm_find_change(BrivaneApp& app, const Dialog& dialog) {
    // Object changes run from their own button, so confirming in this mode succeeds with a null
    // value and touches nothing.
    if (object_mode(dialog)) return json::Value();
    // Tested before the pattern, so that an empty field is reported as required and takes the
    // keyboard, whatever the mode says of its syntax.
    if (dialogs_find::nothing_to_find(dialog)) {
        keyboard_to(dialog, "find");
        return kept_on_failure(app, dialog, dialogs_find::NOTHING_TO_FIND);
    }
    if (bad_pattern(dialog))
        return kept_on_failure(app, dialog,
                               std::unexpected(std::string(i18n::tr(app.ui_state.language, "The GREP pattern is not valid."))));
    return kept_on_failure(app, dialog, app.run("find.change", search_args(dialog)));
}

void find_change(BrivaneApp& app, Dialog& dialog) {
    // The mode row comes first: object_mode is read again after it, so a click there shows the
    // matching body in the same frame.
    dialogs_find::mode_row(dialog);
    if (object_mode(dialog)) dialogs_find::object_body(app, dialog);
    else dialogs_find::text_body(app, dialog);
}

}  // namespace brivane::ui::dialogs
