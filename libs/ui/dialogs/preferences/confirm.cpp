/*
 * Applies the Preferences dialog on OK, as a fixed sequence of commands. What can be checked
 * beforehand, the autocorrect text and the user's words, is checked before the first command, so a
 * mistake there changes nothing. After that each step takes effect by itself: a failure stops the
 * sequence, opens the dialog again and names the step, while the earlier steps stay applied.
 * Document settings come last, and their numeric values are mostly sent only if the user touched
 * them, so that rounding for display doesn't alter what is stored.
 */
#include "ui/dialogs/preferences/confirm.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/text.h"
#include "geom/units.h"
#include "json/utf8.h"
#include "ui/actions/run_ui.h"
#include "ui/app.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/dictionary.h"

namespace brivane::ui::dialogs {

namespace preferences_confirm {

// The engine preferences OK writes as booleans, under their own keys.
constexpr const char* BOOLEANS[] = {
    "scaleStrokes",        "dimensionsIncludeStroke", "transformationsAreTotals", "absolutePageNumbers",
    "highlightHj",         "highlightKeeps",          "highlightCustomTracking",  "highlightSubstitutedFonts",
    "richBlackOutput",     "typographersQuotes",      "showFontNamesInEnglish",   "smartTextReflow",
    "autocorrect",         "showAddedText",           "showNoteAnchors",
};

// JSON has no way to write infinity or NaN, so such a value becomes null.
json::Value number(double x) { return std::isfinite(x) ? json::Value(x) : json::Value(); }

std::expected<json::Value, std::string> prefs_args(const Dialog& d) {
    json::Value args = json::Value::object();
    // Each key is sent on every OK, changed or not; these are plain on/off values with no rounding
    // to lose.
    for (const char* key : BOOLEANS) args[key] = d.b(key);
    args["recoveryMinutes"] = number(d.n("recoveryMinutes").value_or(0.5));
    // A line that can't be read refuses the whole set, so the error is returned before any
    // arguments are handed on.
    auto pairs = autocorrect_pairs(d.s("autocorrectText"));
    if (!pairs) return std::unexpected(pairs.error());
    json::Value list = json::Value::array();
    // Each entry is an array of two texts: the line "teh → the" becomes ["teh", "the"]. The order
    // of the lines is kept.
    for (auto& [word, correction] : *pairs) list.push_back(json::Value::array({std::move(word), std::move(correction)}));
    args["autocorrectList"] = std::move(list);
    return args;
}

// A step that failed: its refusal stays as the road told it, in the interface's language, and
// the dialog opens again as it was, for the person to mend the value; the answer says which step
// failed and that the later ones were not applied.
Confirmed failed(BrivaneApp& app, const Dialog& d, std::string_view step, const std::string& error) {
    (void)kept_on_failure(app, d, std::unexpected(error));
    // The answer is built here because it also names the step; `kept_on_failure` is called just
    // for bringing the dialog back, and its result is dropped.
    return std::unexpected(
        fmt::format("Preferences: {} failed, the settings after it were not applied: {}", step, error));
}

// A number or a length the user changed: a value shown rounded and left as it was is not sent
// back, so that it keeps its stored value.
std::optional<double> changed_n(const Dialog& d, std::string_view key) {
    // An untouched field and one that doesn't read both give nothing, and the callers then leave
    // the key out of the command.
    return d.touched(key) ? d.n(key) : std::nullopt;
}
std::optional<double> changed_m(const Dialog& d, std::string_view key) {
    return d.touched(key) ? d.m(key) : std::nullopt;
}

// A raw field: a copy, or `fallback` when absent.
json::Value raw(const Dialog& d, std::string_view key, json::Value fallback) {
    const auto it = d.fields.find(key);
    return it == d.fields.end() ? fallback : it->second;
}

}  // namespace preferences_confirm

// Splits at "\n" and drops the "\r" of a "\r\n" pair. A final line break adds no empty line, but
// empty lines in the middle are kept: "a\n\nb\n" gives "a", "" and "b". An empty text gives no
// lines.
std::vector<std::string> text_lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // A "\r" is dropped only where a "\n" follows; at the very end of the text it belongs to
        // the line.
        if (line.ends_with('\r') && nl != std::string_view::npos) line.remove_suffix(1);
        lines.emplace_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

std::expected<std::vector<std::pair<std::string, std::string>>, std::string> autocorrect_pairs(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t number = 0;
    for (const std::string& line : text_lines(text)) {
        // Blank lines are counted too, so the number in a refusal matches the line the user sees
        // in the editor.
        ++number;
        // The arrow is looked for first and "->" only when there is none. `width` is the
        // separator's length in bytes, which differs between the two and sets where the correction
        // starts.
        std::size_t at = line.find("\u2192");
        std::size_t width = std::string_view("\u2192").size();
        if (at == std::string::npos) {
            at = line.find("->");
            width = 2;
        }
        if (at == std::string::npos) {
            // A blank line is harmless and skipped, while text without a separator stops the
            // reading with an error.
            if (json::utf8::is_blank(line)) continue;
            return std::unexpected(fmt::format("Autocorrect line {} has no \u2192 between the word and its correction: {}",
                                               number, line));
        }
        // The word is stored in lower case and the correction as typed: " Teh -> The " gives "teh"
        // and "The".
        const std::string word = doc::text::lower(json::utf8::trim(std::string_view(line).substr(0, at)));
        const std::string_view correction = json::utf8::trim(std::string_view(line).substr(at + width));
        // A line with a separator but one side empty is skipped without an error. Repeated words
        // are all kept, in the order typed.
        if (word.empty() || correction.empty()) continue;
        pairs.emplace_back(word, std::string(correction));
    }
    return pairs;
}

// With no current settings given, an untouched pasteboard side falls back to the value shown in
// the dialog.
json::Value document_preference_args(const Dialog& d) { return document_preference_args(d, json::Value()); }

json::Value document_preference_args(const Dialog& d, const json::Value& current) {
    using preferences_confirm::changed_m;
    using preferences_confirm::changed_n;
    using preferences_confirm::number;
    using preferences_confirm::raw;
    json::Value args = json::Value::object();
    args["horizontalUnits"] = raw(d, "horizontalUnits", json::Value());
    args["verticalUnits"] = raw(d, "verticalUnits", json::Value());

    json::Value bg = json::Value::object();
    bg["relativeTo"] = d.s("bg.relativeTo");
    bg["color"] = raw(d, "bg.color", json::Value::array({140, 205, 230}));
    // A negative start is raised to 0, whereas an increment that isn't above 0 is left out below,
    // so the stored one remains.
    if (auto start = changed_m(d, "bg.start")) bg["start"] = number(std::max(*start, 0.0));
    if (auto increment = changed_m(d, "bg.increment"); increment && *increment > 0)
        bg["increment"] = number(*increment);
    // The field is a percentage and the setting a factor. 75 becomes 0.75, 2 becomes 0.02 and is
    // raised to 0.05, and 5000 becomes 50 and is lowered to 40.
    if (auto threshold = changed_n(d, "bg.viewThreshold"))
        bg["viewThreshold"] = number(std::clamp(*threshold / 100, 0.05, 40.0));
    args["baselineGrid"] = std::move(bg);

    json::Value grid = json::Value::object();
    grid["inBack"] = d.b("grid.inBack");
    grid["color"] = raw(d, "grid.color", json::Value::array({200, 200, 200}));
    // A spacing of 0 or less can't make a grid, so it isn't sent and the stored spacing stays.
    if (auto h = changed_m(d, "grid.horizontal"); h && *h > 0) grid["horizontal"] = number(*h);
    if (auto v = changed_m(d, "grid.vertical"); v && *v > 0) grid["vertical"] = number(*v);
    if (auto sub = changed_n(d, "grid.subdivisions"))
        grid["subdivisions"] = whole(std::clamp(*sub, 1.0, 100.0), 1, 1, 100);
    args["grid"] = std::move(grid);

    // A colour the dialog wasn't given is left out; sending it would mean sending null.
    for (const char* key : {"marginColor", "columnColor", "bleedColor", "slugColor"})
        if (d.fields.contains(key)) args[key] = raw(d, key, json::Value());
    // The pasteboard is sent whole: a side left as shown keeps its stored value.
    const auto side = [&](const char* key, std::size_t i) -> std::optional<double> {
        // A touched side counts as typed, even when that gives no value. An untouched one is taken
        // from the current settings first, as the field may hold a rounded number.
        if (d.touched(key)) return d.m(key);
        const json::Value* board =
            current.is_object() && current.contains("pasteboard") ? &current["pasteboard"] : nullptr;
        if (board && board->is_array() && board->size() > i && (*board)[i].is_number())
            return (*board)[i].get<double>();
        return d.m(key);
    };
    // Both sides must have a value and at least one must have been touched. If the stored pair is
    // [10, 12.345] and only the first is changed to 20, [20, 12.345] is sent.
    const auto h = side("pasteboard.h", 0), v = side("pasteboard.v", 1);
    if (h && v && (d.touched("pasteboard.h") || d.touched("pasteboard.v")))
        args["pasteboard"] = json::Value::array({number(std::max(*h, 0.0)), number(std::max(*v, 0.0))});
    // The increment's bare numbers are points, unlike the other lengths' picas.
    if (const auto it = d.fields.find("keyboardIncrement");
        it != d.fields.end() && it->second.is_string() && d.touched("keyboardIncrement"))
        if (auto inc = parse_points(it->second.get<std::string>()))
            args["keyboardIncrement"] = number(std::max(*inc, 0.001));

    json::Value adv = json::Value::object();
    for (const char* key : {"superscriptSize", "superscriptPosition", "subscriptSize", "subscriptPosition"}) {
        const std::string name(key);
        const auto value = changed_n(d, "adv." + name);
        if (!value) continue;
        // The end of the key picks the limits: sizes stay within 1 to 200, positions within -500
        // to 500. A size of 250 is sent as 200, a position of -600 as -500.
        adv[key] = number(name.ends_with("Size") ? std::clamp(*value, 1.0, 200.0) : std::clamp(*value, -500.0, 500.0));
    }
    // Sent even when nothing was changed, as an empty object.
    args["advancedType"] = std::move(adv);
    args["overprintBlack"] = d.b("overprintBlack");
    args["glyphFallback"] = d.b("glyphFallback");
    return args;
}

Confirmed confirm_preferences(BrivaneApp& app, const Dialog& d) {
    using preferences_confirm::failed;
    // 1-2. The engine preferences. An autocorrect text that does not read sends nothing: the
    // dialog opens again as typed, for the user to mend the line.
    auto prefs = preferences_confirm::prefs_args(d);
    // The words are checked ahead of the first command, although they are sent in a later step.
    // With several refused words, the reason for the last one is reported.
    if (prefs)
        for (const std::string& w : text_lines(d.s("userWords")))
            if (auto why = word_refusal(w)) prefs = std::unexpected(*why);
    if (!prefs) {
        app.refuse(prefs.error());
        // The dialog is stored again as a copy, so everything typed in its other sections comes
        // back too.
        app.ui_state.open_dialog = d;
        return std::unexpected(prefs.error());
    }
    // The arguments are moved out here, so `prefs` must not be read after this line.
    if (auto r = app.run("prefs.set", std::move(*prefs)); !r) return failed(app, d, "prefs.set", r.error());
    // 3. Spelling as the interface shows it.
    app.ui_state.dynamicSpelling = d.b("dynamicSpelling");
    // 4. The document's user dictionary, when changed.
    if (d.fields.contains("userWords") && d.touched("userWords")) {
        // The command gets the full list and not the difference, so words the user deleted are
        // simply absent from it.
        json::Value words = json::Value::array();
        for (std::string& w : text_lines(d.s("userWords"))) words.push_back(std::move(w));
        if (auto r = app.run("spelling.setWords", {{"words", std::move(words)}}); !r)
            return failed(app, d, "spelling.setWords", r.error());
    }
    // 5. The story editor's size; the pages are drawn again.
    app.ui_state.storyEditorSize = static_cast<float>(d.n("storyEditorSize").value_or(14));
    actions::redraw(app);
    // 6-9. Display quality, black, scale and smart guides, as their actions set them.
    const std::string quality = d.s("displayQuality");
    // Anything but "typical" or "fast" means high quality, as the drop-down shows it.
    const char* display = quality == "typical" ? "view.typicalDisplay"
                          : quality == "fast"  ? "view.fastDisplay"
                                               : "view.highQualityDisplay";
    if (auto r = app.run(display, json::Value::object()); !r) return failed(app, d, display, r.error());
    if (auto r = app.run("window.richBlack", {{"on", d.b("richBlack")}}); !r)
        return failed(app, d, "window.richBlack", r.error());
    // A scale that doesn't read skips the step and leaves the current one; otherwise the
    // percentage becomes a factor, 125 giving 1.25.
    if (auto scale = d.n("uiScale"))
        if (auto r = app.run("window.uiScale", {{"scale", preferences_confirm::number(*scale / 100)}}); !r)
            return failed(app, d, "window.uiScale", r.error());
    // One field stands for the whole group: when it is absent the snap settings aren't sent, since
    // the missing boxes would be read as choices the user never made.
    if (d.fields.contains("snap.alignEdges")) {
        json::Value snap = {{"alignEdges", d.b("snap.alignEdges")},
                            {"alignCenters", d.b("snap.alignCenters")},
                            {"smartDimensions", d.b("snap.dimensions")},
                            {"smartSpacing", d.b("snap.spacing")}};
        // The zone is added only when it reads as a number; the four switches go out regardless.
        if (auto zone = d.n("snap.zone")) snap["zone"] = *zone;
        if (auto r = app.run("view.snapPreferences", std::move(snap)); !r)
            return failed(app, d, "view.snapPreferences", r.error());
    }
    // 10-11. The document's settings, when the dialog was opened with one.
    if (!d.fields.contains("horizontalUnits")) return json::Value();
    // Read just before writing, so that an untouched pasteboard side can be sent back at its
    // stored value. If the read fails, null is passed and the values shown in the dialog are used
    // instead.
    const auto current = app.session.execute("document.preferences", json::Value::object());
    auto r = app.run("document.preferences", document_preference_args(d, current ? *current : json::Value()));
    if (!r) return failed(app, d, "document.preferences", r.error());
    return r;
}

}  // namespace brivane::ui::dialogs
