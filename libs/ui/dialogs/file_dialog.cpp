/*
 * Runs the in-window file picker as a small state machine over State: start or confirm_replace
 * builds one, and show draws it once a frame and turns clicks, keys and typed text into calls that
 * change it. Folder moves go through go_to, which lists first and commits the new folder
 * afterwards, so a failed read leaves the old view in place. Answers travel as an optional Picked:
 * nullopt keeps the dialog open, an empty Picked means cancelled, a filled one holds paths. A save
 * that meets an existing path parks it in s.replace, and show draws the question instead of the
 * listing until replace settles it.
 */
#include "ui/dialogs/file_dialog.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>
#include <imgui.h>

#include "doc/text.h"
#include "ui/dialogs/fields.h"
#include "ui/i18n.h"
#include "ui/kit/input.h"
#include "ui/kit/layout.h"
#include "ui/kit/log.h"
#include "ui/kit/painter.h"
#include "ui/kit/text.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"
#include "ui/rtl.h"
#include "ui/theme.h"

namespace brivane::ui::file_dialog {

namespace fs = std::filesystem;

namespace file_dialog_parts {

constexpr float LIST_WIDTH = 520;
constexpr float LIST_HEIGHT = 280;
constexpr kit::Rgba ERROR_RED{230, 60, 60, 255};

// stat follows links, so a link to a folder counts as a folder. A path that cannot be examined
// gives false, the same as one that is missing.
bool is_folder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat looks at the link itself, so a link whose target is gone still counts as existing and a
// save over it asks first.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool is_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);  // never a pipe or a device
}

std::string home_folder() {
    const char* home = std::getenv("HOME");
    // A relative HOME is refused because parent and join work on absolute paths; the test for null
    // has to come before the look at its first character.
    if (home && *home == '/' && is_folder(home)) return home;
    return "/";
}

bool several(const State& s) { return s.request.mode == PickMode::OpenSeveral; }
bool saving(const State& s) { return s.request.mode == PickMode::Save; }
bool folders_only(const State& s) { return s.request.mode == PickMode::Folder; }

// Reads s.folder again under the current filter. Unlike go_to, a failure here empties the listing,
// since the old entries may not match the filter now chosen.
void relist(State& s) {
    // No filters means a null filter, which lets every file through. The emptiness test must come
    // first, as size() - 1 would wrap on an empty list; the clamp then keeps the index in range,
    // so index 5 with two filters reads filter 1.
    auto listed = list(s.folder, s.filters.empty() ? nullptr : &s.filters[std::min(s.filter, s.filters.size() - 1)],
                       folders_only(s));
    if (listed) {
        s.entries = std::move(*listed);
    } else {
        s.entries.clear();
        s.error = listed.error();
    }
}

std::string title(const State& s) { return pick_title(s.request); }

// A line of text that is not translated (a file or folder name, the system's error).
void plain_line(std::string_view text, kit::Rgba colour) {
    kit::TextFormat format;
    format.font = theme::text_style(theme::TextStyle::Body);
    format.colour = colour;
    rtl::galley_item(rtl::layout(kit::text_context(),
                                 rtl::wrapped_job(text, format, rtl::WrapMode::Wrap, LIST_WIDTH)));
}

// One entry of the listing: a full-width row, the name painted over it; true when clicked.
bool entry_row(const Entry& entry, std::size_t index, bool selected, const theme::Tokens& tokens) {
    // The id comes from the row number, so the file's name plays no part in how ImGui tells rows
    // apart. The leading "##" keeps the label itself from being drawn.
    const std::string id = fmt::format("##file_entry_{}", index);
    const float row = ImGui::GetTextLineHeightWithSpacing();
    // Taken before Selectable moves the cursor down, so that the name is painted on this row and
    // not the next.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::Selectable(id.c_str(), selected, ImGuiSelectableFlags_AllowDoubleClick,
                                           ImVec2(LIST_WIDTH - 16, row - ImGui::GetStyle().ItemSpacing.y));
    kit::log_data(entry.folder ? "folderEntry" : "fileEntry", entry.name, entry.name, true, selected);
    // Rows scrolled out of view skip the costly text layout, but they have already been logged and
    // have taken their height, so scrolling stays right.
    if (ImGui::IsItemVisible()) {
        const std::string shown = entry.folder ? entry.name + "/" : entry.name;
        kit::TextFormat format;
        format.font = theme::text_style(theme::TextStyle::Body);
        format.colour = entry.folder ? tokens.text_strong : tokens.text;
        const kit::GalleyRef galley = rtl::layout(
            kit::text_context(), rtl::wrapped_job(shown, format, rtl::WrapMode::Truncate, LIST_WIDTH - 24));
        kit::DrawListPainter painter;
        if (galley) kit::text_context().paint(painter, {at.x + 4, at.y}, *galley);
    }
    return clicked;
}

// Names as a person reads them: capitals and small letters together, then by bytes.
bool name_order(const Entry& a, const Entry& b) {
    const std::string fa = doc::text::lower(a.name), fb = doc::text::lower(b.name);
    // Names equal once folded fall through to the byte comparison, which gives them a fixed order:
    // "A.txt" comes before "a.txt".
    if (fa != fb) return fa < fb;
    return a.name < b.name;
}

}  // namespace file_dialog_parts

namespace parts = file_dialog_parts;

std::expected<std::vector<Entry>, std::string> list(const std::string& folder, const FileFilter* filter,
                                                    bool folders_only) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // With an error_code the iterator reports failure here instead of throwing, so an unreadable
    // folder becomes an ordinary error value.
    if (ec) return std::unexpected(fmt::format("{}: {}", folder, kit::shown_text(ec.message())));
    std::vector<Entry> folders, files;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        // A link to a folder lists as a folder: entering it is the user's own click.
        std::error_code kind_ec;
        // The kind has its own error code: sharing ec would make one odd entry look like a failure
        // to read the folder. An entry whose kind cannot be read, such as a link with no target,
        // is treated as a file.
        if (it->is_directory(kind_ec)) folders.push_back({name, true});
        else if (!folders_only && (!filter || passes(*filter, name))) files.push_back({name, false});
    }
    // A failed increment leaves the iterator at the end, so the loop can finish with ec set.
    // Testing again here turns a half-read folder into an error instead of a short listing.
    if (ec) return std::unexpected(fmt::format("{}: {}", folder, kit::shown_text(ec.message())));
    std::ranges::sort(folders, parts::name_order);
    std::ranges::sort(files, parts::name_order);
    folders.insert(folders.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
    return folders;
}

std::string parent(std::string_view folder) {
    std::string f(folder);
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    // With trailing slashes gone, "/a/b/" is "/a/b", its last slash is at 2 and the result is
    // "/a". For "/a" the slash is at 0, where substr would give an empty path, hence the "/" case.
    const auto slash = f.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return f.substr(0, slash);
}

std::string join(std::string_view folder, std::string_view name) {
    std::string out(folder);
    // The root already ends in a slash, so "/" and "a" give "/a" and not "//a".
    if (out.empty() || out.back() != '/') out += '/';
    out += name;
    return out;
}

bool valid_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

State start(const PickRequest& request, std::string folder) {
    State s;
    s.request = request;
    // The filters must be in place before relist below, which reads them to decide which files to
    // show.
    s.filters = picker_filters(request);
    if (request.mode == PickMode::Save) s.name = request.suggested;
    // This checks that the path is a folder, not that it can be listed. One that cannot be read
    // gets past here, and relist then leaves the reason in s.error.
    if (folder.empty() || folder[0] != '/' || !parts::is_folder(folder)) folder = parts::home_folder();
    s.folder = folder;
    s.folder_text = folder;
    parts::relist(s);
    return s;
}

void go_to(State& s, std::string folder) {
    s.error.clear();
    // The new folder is listed before the state changes, so the early return below has nothing to
    // undo but the typed text.
    auto listed = list(folder, s.filters.empty() ? nullptr : &s.filters[std::min(s.filter, s.filters.size() - 1)],
                       parts::folders_only(s));
    if (!listed) {
        s.error = listed.error();
        s.folder_text = s.folder;
        return;
    }
    s.folder = std::move(folder);
    // Copied from s.folder because the parameter has just been moved from.
    s.folder_text = s.folder;
    s.entries = std::move(*listed);
    // The chosen entries are bare names that ok joins to s.folder; kept across a move they would
    // point at files in the new folder.
    s.chosen.clear();
}

State confirm_replace(const PickRequest& request, std::string path) {
    State s;
    s.request = request;
    // parent needs the path before it is moved into s.replace below. Entries and filters stay
    // empty, as show returns right after drawing the question.
    s.folder = parent(path);
    s.folder_text = s.folder;
    s.replace = std::move(path);
    s.confirm_only = true;
    return s;
}

std::optional<Picked> go_to_typed(State& s) {
    std::string typed = s.folder_text;
    if (typed.empty()) {
        s.folder_text = s.folder;
        return std::nullopt;
    }
    // With "/a" shown, typing "b/../c" gives "/a/b/../c", which the tidying below turns into
    // "/a/c".
    if (typed[0] != '/') typed = join(s.folder, typed);
    // The path as typed, tidied by its text: "." and ".." steps are taken as written.
    typed = fs::path(typed).lexically_normal().string();
    while (typed.size() > 1 && typed.back() == '/') typed.pop_back();
    // In folder mode a typed file falls through to go_to, which fails to list it and shows the
    // system's reason.
    if (parts::is_file(typed) && !parts::folders_only(s)) {
        // A file: opened as it stands, whatever the filter; a save goes to its folder with its
        // name, and OK then asks before replacing it.
        s.error.clear();
        if (!parts::saving(s)) return Picked{typed};
        go_to(s, parent(typed));
        s.name = fs::path(typed).filename().string();
        return std::nullopt;
    }
    go_to(s, typed);
    s.folder_text = s.folder;
    return std::nullopt;
}

// At "/" the parent is "/" again, so this just lists the root afresh.
void up(State& s) { go_to(s, parent(s.folder)); }

void click(State& s, const Entry& entry, bool add) {
    s.error.clear();
    if (entry.folder) {
        go_to(s, join(s.folder, entry.name));
        return;
    }
    // With `add`, a click toggles: a second one on the same name takes it out again. Without it,
    // the selection becomes this one name.
    if (parts::several(s) && add) {
        auto it = std::ranges::find(s.chosen, entry.name);
        if (it == s.chosen.end()) s.chosen.push_back(entry.name);
        else s.chosen.erase(it);
    } else {
        s.chosen = {entry.name};
    }
    if (parts::saving(s)) s.name = entry.name;
}

void set_filter(State& s, std::size_t filter) {
    if (filter >= s.filters.size()) return;
    s.filter = filter;
    // A chosen file may be hidden by the new filter, and ok would still return it if the selection
    // were kept.
    s.chosen.clear();
    parts::relist(s);
}

std::optional<Picked> ok(State& s) {
    s.error.clear();
    switch (s.request.mode) {
    case PickMode::Folder:
        // A folder selected in the listing, else the one shown.
        return Picked{s.chosen.empty() ? s.folder : join(s.folder, s.chosen.front())};
    case PickMode::Save: {
        if (!valid_name(s.name)) {
            s.error = s.name.empty() ? "Type a file name" : "A file name cannot hold \"/\"";
            return std::nullopt;
        }
        // The extension goes on before the question: the question names the file written.
        const std::string path = join(s.folder, with_extension(s.name, s.request.extension));
        // A typed folder name opens that folder and keeps the dialog up. This has to precede the
        // exists test, which is true for folders too and would offer to replace one.
        if (parts::is_folder(path)) {
            go_to(s, path);
            return std::nullopt;
        }
        if (parts::exists(path)) {
            s.replace = path;
            return std::nullopt;
        }
        return Picked{path};
    }
    case PickMode::Open:
    case PickMode::OpenSeveral: {
        if (s.chosen.empty()) {
            s.error = "Choose a file";
            return std::nullopt;
        }
        Picked out;
        // Several files come back in the order they were selected, not in the order listed.
        for (const std::string& name : s.chosen) out.push_back(join(s.folder, name));
        return out;
    }
    }
    return std::nullopt;
}

std::optional<Picked> replace(State& s, bool yes) {
    std::optional<std::string> path = std::move(s.replace);
    // Moving out of an optional leaves it engaged, so without this reset show would go on drawing
    // the question.
    s.replace.reset();
    // With the question alone there is no listing to go back to, so "no" ends in the empty answer
    // that means cancelled.
    if (!yes && s.confirm_only) return Picked{};
    if (!yes || !path) return std::nullopt;
    return Picked{*path};
}

std::optional<Picked> show(State& s) {
    const theme::Tokens tokens = theme::current();
    std::optional<Picked> answer;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    kit::ModalLayer layer;
    layer.open("fileDialog", false);
    kit::show_modals(layer, {0, 0, display.x, display.y}, kit::Rgba{0, 0, 0, 100}, [&](const std::string&) {
        ImGui::BeginGroup();
        ImGui::Dummy(ImVec2(parts::LIST_WIDTH, 0));
        rtl::galley_item(rtl::plain(kit::text_context(), parts::title(s), theme::semibold(16), tokens.text_strong));
        kit::log_item("heading", parts::title(s), kit::shown_text(parts::title(s)));
        ImGui::Dummy(ImVec2(0, 6));
        if (s.replace) {
            // The question before a save replaces a file.
            const std::string name = fs::path(*s.replace).filename().string();
            const std::string question =
                i18n::fill(i18n::hook_language(), "\u201C{name}\u201D already exists. Do you want to replace it?",
                           fmt::arg("name", name));
            parts::plain_line(question, tokens.text);
            ImGui::Dummy(ImVec2(0, 10));
            const bool no = kit::button("Cancel").clicked || kit::key_pressed(input::Key::Escape);
            ImGui::SameLine();
            const bool yes = kit::button("Replace").clicked;
            // Calling replace clears s.replace, so after a plain "no" the next frame draws the
            // listing again with the typed name intact.
            if (yes || no) answer = replace(s, yes);
            // The early return still has to close the group opened above, as ImGui needs its begin
            // and end calls paired.
            ImGui::EndGroup();
            return;
        }
        // The folder: typed (Enter goes there) or one step up.
        kit::label("Folder:");
        ImGui::SameLine();
        const kit::TextFieldResponse typed =
            kit::TextField::singleline(FOLDER_KEY).width(parts::LIST_WIDTH - 110).show(s.folder_text);
        if (typed.enter_pressed)
            if (auto opened = go_to_typed(s)) answer = std::move(opened);
        ImGui::SameLine();
        if (kit::button("Up").clicked) up(s);
        // A single filter offers nothing to choose, so the menu appears from two upwards.
        if (s.filters.size() > 1) {
            const std::string combo_id = "##file_filter";
            const std::string current = kit::shown_text(s.filters[std::min(s.filter, s.filters.size() - 1)].name);
            ImGui::SetNextItemWidth(parts::LIST_WIDTH);
            if (kit::begin_combo(combo_id.c_str(), current, "File type")) {
                for (std::size_t i = 0; i < s.filters.size(); ++i) {
                    ImGui::PushID(static_cast<int>(i));
                    // A new filter relists at once, before the entries are copied below, so the
                    // listing follows it in this same frame.
                    if (dialogs::selectable(s.filters[i].name, i == s.filter)) set_filter(s, i);
                    ImGui::PopID();
                }
                kit::end_combo();
            }
        }
        // The listing; a double click on a file is OK.
        ImGui::BeginChild("##file_entries", ImVec2(parts::LIST_WIDTH, parts::LIST_HEIGHT), true);
        const std::vector<Entry> entries = s.entries;  // a click may list another folder
        bool double_clicked_file = false;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            const bool selected = !e.folder && std::ranges::find(s.chosen, e.name) != s.chosen.end();
            if (parts::entry_row(e, i, selected, tokens)) {
                // Ctrl and Shift do the same here: they add or remove one file, and Shift does not
                // select a range.
                const bool add = ImGui::GetIO().KeyCtrl || ImGui::GetIO().KeyShift;
                click(s, e, add);
                if (!e.folder && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) double_clicked_file = true;
                // The remaining rows belong to the folder just left; a click taken from them would
                // be joined to the new one.
                if (e.folder) break;
            }
        }
        ImGui::EndChild();
        if (parts::saving(s)) {
            kit::label("Name:");
            ImGui::SameLine();
            kit::TextField::singleline(NAME_KEY).width(parts::LIST_WIDTH - 60).show(s.name);
        }
        // The dialog's own refusals are translated; a folder's error says the system's reason in
        // the interface language.
        if (!s.error.empty()) parts::plain_line(kit::shown_text(s.error), parts::ERROR_RED);
        ImGui::Dummy(ImVec2(0, 10));
        const bool cancel = kit::button("Cancel").clicked || kit::key_pressed(input::Key::Escape);
        ImGui::SameLine();
        ImGui::PushStyleColor(ImGuiCol_Button, kit::straight(tokens.accent));
        ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 255, 255, 255));
        const bool pressed_ok = kit::button("OK").clicked;
        ImGui::PopStyleColor(2);
        // Enter in the folder field has already gone to the typed path, so it must not also press
        // OK. Focus in the name field is not tested here.
        const bool enter = kit::key_pressed(input::Key::Enter) && !typed.enter_pressed && !typed.has_focus;
        // Cancel wins even over a file opened by typing its path in this frame. Otherwise that
        // answer stands and ok is not run on top of it.
        if (cancel) answer = Picked{};
        else if (!answer && (pressed_ok || enter || double_clicked_file)) answer = ok(s);
        ImGui::EndGroup();
    });
    // An empty Picked still counts as an answer, so text focus is let go on cancel as well.
    if (answer) kit::clear_text_focus();
    return answer;
}

}  // namespace brivane::ui::file_dialog
