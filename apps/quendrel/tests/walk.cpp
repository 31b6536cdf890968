/*
 * Lists the places of the interface to visit and drives a running program through them: open a
 * place, wait until its widgets hold still, hand them to the caller's check, close it again. A
 * stop is a kind and an id; the kind picks the way of opening and closing, so the list, open and
 * close must agree on the kinds. For pickers, dialogs, the close question and the About window an
 * "ok" reply is not enough: the state read back through "ui.inspect" has to show them. The stops
 * share one program and one document, so a place left open would still be there for the next.
 */
#include "walk.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "ui/chrome/dock.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/preferences/app_sections.h"
#include "ui/dialogs/pso/frame.h"
#include "ui/menus/bar.h"
#include "ui/menus/menu_table.h"
#include "ui/ui_state.h"

namespace quendrel_test::walk {

namespace {

using namespace std::chrono_literals;

// A dialog of the walk: the menu command that opens it as a user does, or, for one opened from a
// panel, a tool or a picker, its id and the fields its opener gives it.
struct DialogStop {
    // Also what the program must report as its open dialog's id before the stop counts as opened.
    std::string_view id;
    std::string_view menu;  // empty: opened by id with `fields`
    // JSON text, parsed when the dialog is opened by id; it has no effect on a stop that has a
    // menu command.
    const char* fields = "{}";
};

// The order here is the order of the walk. The menu column has a second use: a command named in it
// is left out of the generic command forms, so that its dialog is not walked twice.
const DialogStop DIALOGS[] = {
    {"newDocument", "app.newDocumentDialog"},
    {"qdTemplate", "app.templates"},
    {"documentSetup", "layout.documentSetup"},
    {"print", "file.print"},
    {"qdFolded", "app.exportFolded"},
    {"qdBleed", "app.bleedDialog"},
    {"qdBleedReport", "", R"({"gaps": [], "locked": [], "textNearTrim": [], "lowResolution": []})"},
    {"qdToc", "app.tocDialog"},
    {"qdImportImages", "", R"({"paths": ["/tmp/a.png", "/tmp/b.png"]})"},
    {"importOptions", "", R"({"path": "/tmp/a.docx"})"},
    {"pdfImport", "", R"({"path": "/tmp/a.pdf", "pages": 3})"},
    {"preferences", "app.preferences"},
    {"colorSettings", "app.colorSettings"},
    {"keyboardShortcuts", "app.keyboardShortcuts"},
    {"menus", "app.menus"},
    {"newWorkspace", "window.newWorkspace"},
    {"findChange", "app.findChange"},
    {"findFont", "app.findFontDialog"},
    {"userDictionary", "app.userDictionary"},
    {"checkSpelling", "spelling.check"},
    {"indexReference", "index.addReference"},
    {"generateIndex", "index.generate"},
    {"defineVariable", "variables.define"},
    {"goToPage", "view.goToPage"},
    {"qrCode", "app.qrCode"},
    {"insertXref", "app.insertXrefDialog"},
    {"insertTable", "app.insertTableDialog"},
    {"footnoteOptions", "app.footnoteOptionsDialog"},
    {"ruby", "app.rubyDialog"},
    {"textFrameOptions", "object.textFrameOptions"},
    {"fittingOptions", "", "{}"},
    {"layerOptions", "", R"({"layers": []})"},
    {"frameSize", "", R"({"width": 144, "height": 72})"},
    {"polygonSettings", "", R"({"sides": 6, "inset": 0})"},
    {"colorPicker", "", R"({"target": "fill", "hex": "#336699"})"},
    {"paragraphStyleOptions", "", R"({"name": "Body"})"},
};

// Gives a pointer into the table, or null for an id that is not there, as with the "cmd:" forms,
// which come from the menus instead.
const DialogStop* dialog_stop(std::string_view id) {
    for (const DialogStop& d : DIALOGS)
        if (d.id == id) return &d;
    return nullptr;
}

// The section of a dialog stop's id ("preferences:units"), empty when it has none.
std::pair<std::string, std::string> split(const std::string& id) {
    // The colon of "cmd:" belongs to the id, so the search starts after it: "preferences:units"
    // splits into "preferences" and "units", while "cmd:" and a command without a further colon
    // stays whole with an empty section.
    const auto colon = id.find(':', id.starts_with("cmd:") ? 4 : 0);
    if (colon == std::string::npos) return {id, ""};
    return {id.substr(0, colon), id.substr(colon + 1)};
}

Value inspect(Program& app) { return app.call("ui.inspect")["result"]; }
Value dialog_now(Program& app) { return inspect(app)["dialog"]; }

// The centre of the widget with `key` in `widgets`; none when absent.
std::optional<std::array<double, 2>> centre(const Value& widgets, std::string_view key) {
    // The first widget with the key wins if several share it.
    for (const Value& w : widgets)
        if (w["key"] == key) {
            // The rectangle is left, top, width, height: [10, 20, 100, 30] has its centre at (60,
            // 35).
            const Value& r = w["rect"];
            return std::array<double, 2>{r[0].get<double>() + r[2].get<double>() / 2,
                                         r[1].get<double>() + r[3].get<double>() / 2};
        }
    return std::nullopt;
}

}  // namespace

std::vector<Stop> stops() {
    std::vector<Stop> out;
    for (const auto& tab : brivane::ui::dock::tabs()) out.push_back({"tab", std::string(tab.id)});
    for (const auto& panel : brivane::ui::dock::icon_panels()) out.push_back({"flyout", std::string(panel.id)});
    for (const DialogStop& d : DIALOGS) {
        const std::string id(d.id);
        if (id == "preferences") {
            // This dialog lives in the test's own process and serves just to ask for the section
            // list; nothing opens in the running program here.
            const auto dialog = brivane::ui::Dialog::new_("preferences", {{"horizontalUnits", "points"}});
            for (const auto& section : brivane::ui::dialogs::preference_sections(dialog))
                out.push_back({"dialog", id + ":" + std::string(section.id)});
        } else if (id == "paragraphStyleOptions") {
            for (const auto& section : brivane::ui::dialogs::pso::sections())
                out.push_back({"dialog", id + ":" + std::string(section.id)});
        } else {
            out.push_back({"dialog", id});
        }
    }
    // The in-window file dialog (when no outside picker can run), the question before a changed
    // document closes, and the About window's tabs.
    for (const char* picker : {"app.openDialog", "app.saveDialog", "app.placeDialog"})
        out.push_back({"picker", picker});
    // The question comes up for a changed document, so the walk relies on one being open, such as
    // the fixture's. Escape cancels the close, which keeps the document for the stops that follow.
    out.push_back({"question", "file.close"});
    for (const char* tab : {"about", "contributors", "models", "licences"}) out.push_back({"about", tab});
    // The generic forms of the menus' engine commands.
    for (const auto& menu : brivane::ui::menus::MENUS)
        for (std::string_view entry : menu.entries) {
            // Entries without the "cmd:" prefix, and those with a "|" in them, make no stop.
            if (!entry.starts_with("cmd:") || entry.find('|') != std::string_view::npos) continue;
            const std::string_view id = entry.substr(4);
            // Those that open a dialog of their own are among the dialogs above.
            if (std::ranges::any_of(DIALOGS, [&](const DialogStop& d) { return d.menu == id; })) continue;
            // The stop keeps the whole entry, prefix included: open tells a command form by it,
            // and the program reports the form's dialog under that same id.
            if (brivane::ui::menus::opens_form(id)) out.push_back({"dialog", std::string(entry)});
        }
    return out;
}

void fixture(Program& app) {
    app.command("file.new", {{"width", 420}, {"height", 595}, {"pages", 2}});
    // The reply is kept because the selections below need the new frame's id and its story.
    const Value frame = app.command("frame.create", {{"rect", {40, 40, 300, 200}},
                                                     {"content", "text"},
                                                     {"text", "Quendrel walks every panel. Second sentence."},
                                                     {"caret", false}});
    app.command("frame.create", {{"rect", {40, 240, 200, 360}}});
    app.command("selection.set", {{"ids", {frame["id"]}}});
    // Offsets 0 to 8 take in the first eight characters, the word "Quendrel".
    app.command("text.select", {{"story", frame["story"]}, {"anchor", 0}, {"focus", 8}});
}

Value settled(Program& app) {
    Value last = app.call("test.widgets")["result"];
    // The outcome of the wait is dropped: if no two looks agree before it ends, the latest look is
    // returned and no failure is raised here. Looks of A, B, B end at the second B.
    eventually(
        [&] {
            Value now = app.call("test.widgets")["result"];
            // Compared before the move below, which replaces the earlier look and empties the new
            // one.
            const bool same = now == last;
            last = std::move(now);
            return same;
        },
        30ms);
    return last;
}

// Null stands for a stop that did not open; every_stop tells it from a list of widgets by its type
// and reports the failure itself.
Value open(Program& app, const Stop& stop) {
    if (stop.kind == "tab") {
        const Value before = settled(app);
        const auto at = centre(before, stop.id);
        // A tab is opened by a click at the middle of the widget whose key is the tab's id; if no
        // such widget is drawn, the stop fails without a click.
        if (!at || app.call("ui.click", {{"x", (*at)[0]}, {"y", (*at)[1]}})["ok"] != true) return nullptr;
        return settled(app);
    }
    if (stop.kind == "flyout") {
        if (app.call("ui.set", {{"openPanel", stop.id}})["ok"] != true) return nullptr;
        return settled(app);
    }
    if (stop.kind == "picker") {
        if (app.call("ui.menu.invoke", {{"command", stop.id}})["ok"] != true) return nullptr;
        // The picker must also report itself as in the window, since one shown by an outside
        // program would have no widgets to look at.
        if (!eventually(
                [&] { return inspect(app)["picker"].is_object() && inspect(app)["picker"]["inWindow"] == true; }))
            return nullptr;
        return settled(app);
    }
    if (stop.kind == "question") {
        if (app.call("ui.menu.invoke", {{"command", stop.id}})["ok"] != true) return nullptr;
        if (!eventually([&] { return inspect(app)["closeQuestion"].is_string(); })) return nullptr;
        return settled(app);
    }
    if (stop.kind == "about") {
        if (app.call("command", {{"command", "help.about"}, {"params", {{"tab", stop.id}}}})["ok"] != true)
            return nullptr;
        // This waits for the window to be up; which tab it shows is not checked.
        if (!eventually([&] { return inspect(app)["ui"]["about"] == true; })) return nullptr;
        return settled(app);
    }
    // Whatever kind is left is taken as a dialog.
    const auto [id, section] = split(stop.id);
    const DialogStop* known = dialog_stop(id);
    // Stays null for an id that is neither a command form nor in the table, and so fails the "ok"
    // test below.
    Value reply;
    if (id.starts_with("cmd:")) reply = app.call("ui.menu.invoke", {{"command", id.substr(4)}});
    else if (known && !known->menu.empty()) reply = app.call("ui.menu.invoke", {{"command", std::string(known->menu)}});
    else if (known) reply = app.call("ui.dialog.open", {{"id", id}, {"fields", Value::parse(known->fields)}});
    if (reply["ok"] != true) return nullptr;
    // The section is set on whichever dialog is open, so the right one has to be up first.
    if (!eventually([&] { return dialog_now(app)["id"] == id; })) return nullptr;
    if (!section.empty() && app.call("ui.dialog.set", {{"field", "section"}, {"value", section}})["ok"] != true)
        return nullptr;
    return settled(app);
}

// Also called after a failed open, so it has to cope with nothing being open. A docked tab needs
// no closing; the next click on a tab replaces it.
void close(Program& app, const Stop& stop) {
    if (stop.kind == "flyout") app.call("ui.set", {{"openPanel", nullptr}});
    // Escape answers the file dialog with nothing, cancels the close and shuts the About window.
    if (stop.kind == "picker" || stop.kind == "question" || stop.kind == "about") {
        app.call("ui.key", {{"key", "Escape"}});
        // The three states are checked together whichever of them was opened. A failure is
        // recorded and the walk goes on.
        EXPECT_TRUE(eventually([&] {
            const Value now = inspect(app);
            return now["picker"].is_null() && now["closeQuestion"].is_null() && now["ui"]["about"] != true;
        })) << stop.name()
            << " did not close";
    }
    if (stop.kind == "dialog") {
        app.call("ui.dialog.cancel");
        EXPECT_TRUE(eventually([&] { return dialog_now(app).is_null(); })) << stop.name() << " did not close";
    }
}

void every_stop(Program& app, std::array<double, 2> size, const std::string& language,
                const std::function<void(const Stop&, const Value&)>& look) {
    EXPECT_EQ(app.call("ui.resize", {{"width", size[0]}, {"height", size[1]}})["ok"], true);
    // Clearing the open panel as well keeps a flyout from an earlier walk out of the first stops.
    EXPECT_EQ(app.call("ui.set", {{"language", language}, {"openPanel", nullptr}})["ok"], true);
    // The new size may show up later than the reply, and the first stop must not be measured in
    // the old window.
    EXPECT_TRUE(eventually([&] {
        return app.call("ui.inspect")["result"]["window"] == Value::array({size[0], size[1]});
    }));
    for (const Stop& stop : stops()) {
        const Value widgets = open(app, stop);
        if (widgets.is_array()) look(stop, widgets);
        else ADD_FAILURE() << stop.name() << " did not open";
        // Runs after a failure too, so that a dialog that opened but refused its section does not
        // stay over the next stop.
        close(app, stop);
    }
}

}  // namespace quendrel_test::walk
