#include "ui/menus/bar.h"

#include <algorithm>

#include <imgui.h>
#include <imgui_internal.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/cmd/spec.h"
#include "doc/item/item.h"
#include "doc/story.h"
#include "engine/session.h"
#include "ui/actions/export.h"
#include "ui/actions/run_ui.h"
#include "ui/app.h"
#include "ui/dialogs/command_form.h"
#include "ui/dialogs/document.h"
#include "ui/dialogs/export_pdf.h"
#include "ui/dialogs/index.h"
#include "ui/dialogs/objects.h"
#include "ui/dialogs/spelling.h"
#include "ui/dialogs/variables.h"
#include "ui/dialogs/window.h"
#include "ui/i18n.h"
#include "ui/kit/log.h"
#include "ui/kit/widgets.h"
#include "ui/menus/shortcuts.h"
#include "ui/menus/table.h"
#include "ui/panels/properties/frame.h"
#include "ui/regions.h"
#include "ui/rtl.h"

namespace brivane::ui::menus {

namespace menus_bar {

bool has_graphic(const doc::Item& item) {
    if (item.content.graphic()) return true;
    if (const doc::Content::Group* group = item.content.group())
        for (const auto& member : group->items)
            if (member && has_graphic(*member)) return true;
    return false;
}

}  // namespace menus_bar

bool selected_graphic(const engine::Session& session) {
    const engine::DocState* state = session.active_state();
    if (!state) return false;
    for (doc::ItemId id : state->selection.items)
        if (const doc::Item* item = state->doc->item(id); item && menus_bar::has_graphic(*item)) return true;
    return false;
}

bool menu_enabled(const engine::Session& session, std::string_view id) {
    if (actions::unavailable(session, id)) return false;
    if (id == "app.editWith" || id == "app.editOriginal") return selected_graphic(session);
    return true;
}

namespace menus_bar {

Check mark(bool on) { return on ? Check::Checked : Check::Unchecked; }

// The args' text under `key`; `fallback` when missing or not a text.
std::string text_arg(const json::Value& args, const char* key, std::string fallback = {}) {
    if (!args.is_object()) return fallback;
    auto it = args.find(key);
    return it != args.end() && it->is_string() ? it->get<std::string>() : fallback;
}

const json::Value* arg(const json::Value& args, const char* key) {
    if (!args.is_object()) return nullptr;
    auto it = args.find(key);
    return it == args.end() ? nullptr : &*it;
}

// The story of the text cursor, else of the first selected item when it is a text frame.
const doc::Story* cursor_story(const engine::DocState& state) {
    if (state.selection.text) return state.doc->story(state.selection.text->story);
    if (state.selection.items.empty()) return nullptr;
    const doc::Item* item = state.doc->item(state.selection.items.front());
    const doc::TextFrame* frame = item ? item->content.text() : nullptr;
    return frame ? state.doc->story(frame->story) : nullptr;
}

}  // namespace menus_bar

Check checked(const BrivaneApp& app, std::string_view id, const json::Value& args) {
    const UiState& s = app.ui_state;
    static constexpr std::pair<std::string_view, bool UiState::*> FLAGS[] = {
        {"view.frameEdges", &UiState::frameEdges},
        {"view.rulers", &UiState::rulers},
        {"view.guides", &UiState::guides},
        {"view.baselineGrid", &UiState::baselineGrid},
        {"view.textThreads", &UiState::textThreads},
        {"view.hiddenCharacters", &UiState::hiddenCharacters},
        {"view.taggedFrames", &UiState::taggedFrames},
        {"view.tagMarkers", &UiState::tagMarkers},
        {"view.flattenerPreview", &UiState::flattener_preview},
        {"view.proofColors", &UiState::proofColors},
        {"view.overprintPreview", &UiState::overprintPreview},
        {"view.smartGuides", &UiState::smartGuides},
        {"view.snapToGuides", &UiState::snapToGuides},
        {"view.snapToDocumentGrid", &UiState::snapToDocumentGrid},
        {"edit.dynamicSpelling", &UiState::dynamicSpelling},
        {"window.controlBar", &UiState::controlBar},
        {"window.taskBar", &UiState::taskBar},
        {"window.toolsDoubleColumn", &UiState::toolsDoubleColumn},
    };
    for (const auto& [name, flag] : FLAGS)
        if (id == name) return menus_bar::mark(s.*flag);
    if (id == "view.fastDisplay") return menus_bar::mark(s.displayQuality == render::DisplayQuality::Fast);
    if (id == "view.typicalDisplay") return menus_bar::mark(s.displayQuality == render::DisplayQuality::Typical);
    if (id == "view.highQualityDisplay") return menus_bar::mark(s.displayQuality == render::DisplayQuality::High);
    if (id == "view.togglePreview") return menus_bar::mark(s.screenMode == ScreenMode::preview);
    if (id == "window.split") return menus_bar::mark(app.split_view);
    if (id == "window.newWindow") return menus_bar::mark(app.second_window);
    if (id == "app.language") return menus_bar::mark(menus_bar::text_arg(args, "lang") == s.language);
    if (id == "app.flattener") return menus_bar::mark(menus_bar::text_arg(args, "preset") == s.flattener);
    if (id == "window.brightness") {
        // The menu's names ("dark", "mediumDark") are read as the theme reads them, so that the
        // current theme shows its mark.
        const json::Value* b = menus_bar::arg(args, "brightness");
        return menus_bar::mark(b && b->is_string() && theme::parse(b->get<std::string>()) == s.brightness);
    }
    // The Separations Preview submenu marks the plate shown ("Off": none).
    if (id == "view.separations") {
        const json::Value* plate = menus_bar::arg(args, "plate");
        if (!plate) return Check::None;
        static constexpr std::string_view PLATES[] = {"cyan", "magenta", "yellow", "black"};
        const std::string_view shown = s.separation_plate && *s.separation_plate < std::size(PLATES)
                                           ? PLATES[*s.separation_plate]
                                           : std::string_view();
        return menus_bar::mark((plate->is_string() ? plate->get<std::string>() : std::string()) == shown);
    }
    if (id == "view.proofSetup") {
        if (const json::Value* t = menus_bar::arg(args, "target"); t && t->is_string())
            return menus_bar::mark(t->get<std::string>() == s.proofSetup.target.id());
        if (menus_bar::arg(args, "simulatePaper")) return menus_bar::mark(s.proofSetup.simulatePaper);
        return Check::None;
    }
    const engine::DocState* state = app.session.active_state();
    if (id == "view.rotateSpread") {
        const json::Value* angle = menus_bar::arg(args, "angle");
        if (!angle || !angle->is_number_integer() || angle->get<std::int64_t>() != 0) return Check::None;
        if (!state) return Check::Unchecked;
        for (const auto& spread : state->doc->spreads)
            if (spread && !spread->pages.empty() && spread->pages.front().viewRotation != 0) return Check::Unchecked;
        return Check::Checked;
    }
    if (id == "changes.track") return menus_bar::mark(state && state->doc->settings->trackChanges);
    if (id == "type.storyDirection") {
        const json::Value* vertical = menus_bar::arg(args, "vertical");
        if (!vertical || !vertical->is_boolean() || !state) return Check::None;
        const doc::Story* story = menus_bar::cursor_story(*state);
        if (!story) return Check::None;
        return menus_bar::mark(story->vertical == vertical->get<bool>());
    }
    return Check::None;
}

namespace menus_bar {

// Whether choosing the command opens its generic form rather than running it at once: it has a
// parameter, and its label ends with "…" or one parameter is required.
bool needs_form(const engine::cmd::CommandSpec& spec) {
    const std::vector<dialogs::CommandField> fields = dialogs::command_fields(spec.params);
    return !fields.empty() && (spec.label.ends_with("\u2026") ||
                               std::ranges::any_of(fields, [](const dialogs::CommandField& f) { return !f.optional; }));
}

}  // namespace menus_bar

bool opens_form(std::string_view id) {
    if (ui_command(id)) return false;
    const engine::cmd::CommandSpec* spec = engine::cmd::find_command(id);
    return spec && menus_bar::needs_form(*spec);
}

std::optional<std::string> refused_without_document(BrivaneApp& app, std::string_view id) {
    if (app.session.active_state()) return std::nullopt;
    std::optional<std::string> why = actions::unavailable(app.session, id);
    if (why) app.refuse(*why);
    return why;
}

namespace menus_bar {

// The engine commands of the menus that answer with a file's bytes when given no path, and the
// extension a save dialog gives the name typed.
struct FileAnswer {
    std::string_view id, extension;
};
constexpr FileAnswer FILE_ANSWERS[] = {{"snippet.export", "idms"}};

const FileAnswer* file_answer(std::string_view id) {
    for (const FileAnswer& f : FILE_ANSWERS)
        if (f.id == id) return &f;
    return nullptr;
}

// An item's English label without the menu's ellipsis: what a picker it opens is titled.
std::string label_of(std::string_view id) {
    const engine::cmd::CommandSpec* spec = engine::cmd::find_command(id);
    std::string label(spec ? spec->label : id);
    if (label.ends_with("\u2026")) label.resize(label.size() - std::string_view("\u2026").size());
    return label;
}

// The queries whose answer a panel lists: the panel opens on it.
constexpr std::pair<std::string_view, std::string_view> LISTED_IN[] = {{"preflight.run", "preflight"}};

// What a command run from a menu answered, shown when it said nothing itself: a list its panel
// shows opens that panel, counted in the status; a query's answer in words. An edit's answer is
// `activate`'s to tell.
void show_answer(BrivaneApp& app, std::string_view id, const json::Value& result) {
    const std::string_view lang = app.ui_state.language;
    for (const auto& [command, panel] : LISTED_IN)
        if (command == id) {
            if (app.ui_state.openPanel != panel &&
                std::ranges::none_of(app.ui_state.floating, [&](const FloatingPanel& f) { return f.first == panel; }))
                (void)app.run("window.panel", {{"panel", panel}});
            const json::Value* listed = result.is_object() ? actions::member(result, "issues") : &result;
            const std::size_t n = listed && listed->is_array() ? listed->size() : 0;
            app.status(n == 0   ? std::string(i18n::tr(lang, "Preflight: no issues"))
                       : n == 1 ? std::string(i18n::tr(lang, "Preflight: 1 issue"))
                                : i18n::fill(lang, "Preflight: {} issues", n));
            return;
        }
    const engine::cmd::CommandSpec* spec = engine::cmd::find_command(id);
    if (!spec || spec->edits || result.is_null() || (result.is_object() && result.empty())) return;
    dialogs::Answer answer = dialogs::told_answer(lang, id, result);
    if (answer.details.empty()) app.status(std::move(answer.line));
    else app.report(std::move(answer.line), std::move(answer.details));
}

// What `activate` does once the item may run. Answers whether it ran the id itself through the
// app's road and that succeeded (not when it opened a dialog or form in its place).
bool carry_out(BrivaneApp& app, std::string_view id, const json::Value& args) {
    if (!args.is_null()) return app.run(id, args).has_value();
    if (closing::asked_by_person(app, id)) return false;
    if (id == "edit.cut" || id == "edit.copy") {
        const engine::DocState* state = app.session.active_state();
        const std::size_t objects = state ? state->selection.items.size() : 0;
        auto result = app.run(id, json::Value::object());
        if (result && result->is_object())
            if (auto it = result->find("text"); it != result->end() && it->is_string())
                app.clipboard_out = it->get<std::string>();
        // What went to the clipboard is said: a copy leaves nothing else to see.
        const std::string_view lang = app.ui_state.language;
        if (result && id == "edit.copy")
            app.status(app.clipboard_out && result->is_object()
                           ? std::string(i18n::tr(lang, "Text copied"))
                       : objects == 1 ? std::string(i18n::tr(lang, "1 object copied"))
                                      : i18n::fill(lang, "{} objects copied", objects));
        return result.has_value();
    }
    if (id == "edit.paste" || id == "edit.pasteWithoutFormatting") {
        json::Value params = json::Value::object();
        if (app.services.clipboard_text)
            if (auto text = app.services.clipboard_text()) params["text"] = *text;
        return app.run(id, actions::in_view(app, id, std::move(params))).has_value();
    }
    if (id == "file.print") {
        dialogs::open_print(app);
        return false;
    }
    // What a print shop needs is asked before the picker.
    if (id == "app.exportPdf") {
        dialogs::open_export_pdf(app, false);
        return false;
    }
    if (id == "layout.documentSetup") {
        dialogs::open_document_setup(app);
        return false;
    }
    if (id == "spelling.check") {
        dialogs::open_check_spelling(app);
        return false;
    }
    if (id == "index.addReference") {
        dialogs::open_index_reference(app);
        return false;
    }
    if (id == "index.generate") {
        dialogs::open_generate_index(app);
        return false;
    }
    if (id == "variables.define") {
        dialogs::open_define_variable(app);
        return false;
    }
    if (id == "object.textFrameOptions") {
        dialogs::open_text_frame_options(app);
        return false;
    }
    if (opens_form(id)) {
        app.ui_state.open_dialog = dialogs::command_form_dialog(app, id);
        return false;
    }
    // A command that answers with a file when given no path asks where to write it first.
    if (const FileAnswer* file = file_answer(id))
        return actions::export_bytes(app, json::Value::object(), file->extension, id, label_of(id)).has_value();
    // What a person asks for takes what the interface gives (names in its language).
    const std::uint64_t said = app.status_serial;
    auto result = app.run(id, actions::as_person_asks(app, id, json::Value::object()));
    // Opening an image in another application says why it could not.
    if (!result && (id == "app.editOriginal" || id == "app.editWith")) app.status(result.error());
    // The answer is heard: a query shows what it found, where its panel lists it or in words.
    if (result && app.status_serial == said) show_answer(app, id, *result);
    return result.has_value();
}

// The label of the menu entry that runs `id` with `args`: an entry that gives its command
// arguments names what it does ("Generate Live Caption" for `object.caption` {live: true});
// empty for an entry without arguments, whose command's label says it.
std::string entry_label(std::string_view id, const json::Value& args) {
    if (args.is_null() || (args.is_object() && args.empty())) return {};
    const auto find = [&](const auto& self, const std::vector<Item>& items) -> std::string {
        for (const Item& item : items) {
            if (const auto* sub = std::get_if<Submenu>(&item.value)) {
                if (std::string found = self(self, sub->items); !found.empty()) return found;
            } else if (const auto* cmd = std::get_if<Command>(&item.value); cmd && cmd->id == id && cmd->args == args) {
                return cmd->label;
            }
        }
        return {};
    };
    for (const auto& [title, items] : menu_tree())
        if (std::string found = find(find, items); !found.empty()) return found;
    return {};
}

}  // namespace menus_bar

void activate(BrivaneApp& app, std::string_view id, const json::Value& args) {
    // Without a document, what the menus grey runs by no other road either (a shortcut, the
    // tools panel, automation's menu and key requests). With one, the engine's own checks
    // answer when the command runs.
    if (refused_without_document(app, id)) return;
    const std::uint64_t said = app.status_serial;
    const bool had_dialog = app.ui_state.open_dialog.has_value();
    const engine::DocState* state = app.session.active_state();
    const std::uint64_t uid = state ? state->uid : 0, version = state ? state->version : 0;
    const void* doc = state ? state->doc.get() : nullptr;
    const bool done = menus_bar::carry_out(app, id, args);
    // An edit chosen from a menu, by its shortcut or from the tools panel never succeeds in
    // silence: one that set no text of its own (a refusal, a save and an export do) and opened
    // nothing says it was done, or that it changed nothing. A selection made is seen on the page.
    if (!done || app.status_serial != said || (!had_dialog && app.ui_state.open_dialog) || app.picking()) return;
    const engine::cmd::CommandSpec* spec = engine::cmd::find_command(id);
    state = app.session.active_state();
    const bool same = state && state->uid == uid;
    const std::string label = menus_bar::entry_label(id, args);
    if (same && state->doc.get() != doc) app.tell_done(id, label);
    else if (spec && (spec->edits || id.starts_with("select.")) && same && state->version == version)
        app.status(dialogs::told_unchanged(app.ui_state.language, id));
    else if (spec && spec->edits && !same) app.tell_done(id, label);
}

// ---- drawing

namespace menus_bar {

// A command item: its mark, its shortcut at the right, greyed when it cannot run.
void command_item(BrivaneApp& app, const Command& item) {
    const std::string label = kit::shown_text(item.label);
    const Check check = checked(app, item.id, item.args);
    std::string shown = check == Check::Checked     ? fmt::format("\u2713 {}", label)
                        : check == Check::Unchecked ? fmt::format("   {}", label)
                                                    : label;
    const std::optional<std::string> shortcut = shortcut_of(app, item.id);
    const std::string keys = shortcut ? shortcut_label(*shortcut, app.ui_state.language) : std::string();
    const bool enabled = menu_enabled(app.session, item.id);
    const std::string imgui_id = fmt::format("{}###{}", shown, item.label);
    const bool chosen = ImGui::MenuItem(imgui_id.c_str(), keys.empty() ? nullptr : keys.c_str(), false, enabled);
    kit::log_item("menuItem", item.label, shown, enabled, check == Check::Checked);
    // The shortcut as shown beside the label (already in the interface language).
    if (shortcut) kit::log_data("shortcut", *shortcut, keys, enabled);
    // The toolkit closes the menus once an item is chosen.
    if (chosen) activate(app, item.id, item.args);
}

// Insert Variable as a submenu of the document's text variables, each inserted by its name; a
// document without any says so in a greyed entry. The list is asked for only while the submenu
// is open.
void variable_items(BrivaneApp& app, const Command& item) {
    if (!kit::begin_menu(item.label, menu_enabled(app.session, item.id))) return;
    const auto listed = app.session.execute("variables.list", json::Value::object());
    std::vector<std::string> names;
    if (listed && listed->is_array())
        for (const json::Value& v : *listed)
            if (v.is_object() && v.contains("name") && v["name"].is_string()) names.push_back(v["name"].get<std::string>());
    if (names.empty()) (void)kit::menu_item("No text variables", false, false);
    for (const std::string& name : names) {
        bool chosen = false;
        {
            // A variable's name is the document's own text: shown as it is.
            const kit::translate::AsIs as_is;
            chosen = kit::menu_item(name);
        }
        if (chosen) activate(app, item.id, {{"name", name}});
    }
    kit::end_menu();
}

}  // namespace menus_bar

std::size_t menu_items(BrivaneApp& app, const std::vector<Item>& items, const std::string& path) {
    std::size_t hidden = 0;
    const auto& hidden_items = app.ui_state.hiddenMenuItems;
    for (const Item& item : items) {
        if (std::holds_alternative<Separator>(item.value)) {
            ImGui::Separator();
        } else if (const auto* sub = std::get_if<Submenu>(&item.value)) {
            if (kit::begin_menu(sub->title)) {
                hidden += menu_items(app, sub->items, fmt::format("{}/{}", path, sub->title));
                kit::end_menu();
            }
        } else {
            const auto& cmd = std::get<Command>(item.value);
            if (!app.ui_state.showFullMenus &&
                std::find(hidden_items.begin(), hidden_items.end(), fmt::format("{}/{}", path, cmd.label)) !=
                    hidden_items.end()) {
                ++hidden;
                continue;
            }
            if (cmd.id == "variables.insert" && cmd.args.is_null()) menus_bar::variable_items(app, cmd);
            else menus_bar::command_item(app, cmd);
        }
    }
    return hidden;
}

void menu_bar(BrivaneApp& app) {
    // Laid out as a menu bar: the buttons side by side, each menu opening below its button.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImGuiLayoutType layout = window->DC.LayoutType;
    window->DC.LayoutType = ImGuiLayoutType_Horizontal;
    bool first = true;
    for (const MenuRow& row : MENUS) {
        if (!first) ImGui::SameLine();
        first = false;
        const std::string title(row.title);
        if (!kit::begin_menu(title)) continue;
        ImGui::Dummy(ImVec2(240, 0));  // every menu at least this wide
        // Only the open menu's items are built, anew every frame.
        const std::size_t hidden = menu_items(app, parse_entries(row.entries), title);
        if (hidden > 0 && !app.ui_state.showFullMenus) {
            ImGui::Separator();
            if (kit::menu_item("Show All Menu Items")) app.ui_state.showFullMenus = true;
        }
        kit::end_menu();
    }
    window->DC.LayoutType = layout;
}

void object_context_menu(BrivaneApp& app) {
    std::vector<Item> edit = {{cmd_item("edit.cut", nullptr)}, {cmd_item("edit.copy", nullptr)},
                              {cmd_item("edit.paste", nullptr)}};
    const engine::DocState* state = app.session.active_state();
    if (state && state->selection.text) edit.push_back({cmd_item("edit.pasteWithoutFormatting", nullptr)});
    edit.push_back({Separator{}});
    menu_items(app, edit, "Edit");
    for (const auto& [title, items] : menu_tree())
        if (title == "Object") {
            menu_items(app, items, "Object");
            break;
        }
}

}  // namespace brivane::ui::menus
