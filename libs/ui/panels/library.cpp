/*
 * Draws the library, book and script panels afresh on each call, from the session and the
 * interface state. Library and book changes go out as engine commands, while the script list is
 * edited in place and only running a script is a command. File picks finish in callbacks that may
 * be answered at once or later, so these own their strings and use the app handed to them. The
 * selected script, the name being typed and the book listing outlive a frame in the toolkit's
 * memory. Listing members are read by helpers that fall back to a default, so a missing or
 * mistyped member still gives a row.
 */
#include "ui/panels/library.h"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/cmd/book.h"
#include "engine/said_value.h"
#include "engine/session.h"
#include "json/utf8.h"
#include "json/write.h"
#include "ui/app.h"
#include "ui/dialogs/export_pdf.h"
#include "ui/chrome/draw.h"
#include "ui/i18n.h"
#include "ui/kit/layout.h"
#include "ui/kit/log.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"
#include "ui/panels/action_buttons.h"
#include "ui/panels/label.h"
#include "ui/panels/memo.h"
#include "ui/pick.h"
#include "ui/rtl.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace brivane::ui::panels::library {

namespace {

namespace draw = chrome::draw;
using Answer = std::expected<json::Value, std::string>;

// A name or number shown as it is.
void plain(std::string_view text, float size, kit::Rgba colour, std::string_view key = {}) {
    // Without a key the log entry is filed under the text itself; callers with changing text pass
    // a fixed key such as "entry/0".
    rtl::galley_item(detail::name_text(text, size, colour));
    kit::log_item("label", key.empty() ? text : key, text);
}

// A push button, greyed out and inert unless `enabled`.
bool button(std::string_view english, bool enabled = true) {
    // BeginDisabled and EndDisabled must stay paired on the same condition, or ImGui's disabled
    // stack goes out of balance for the widgets that follow.
    if (!enabled) ImGui::BeginDisabled();
    const bool clicked = kit::button(english).clicked && enabled;
    if (!enabled) ImGui::EndDisabled();
    return clicked;
}

// Push buttons side by side that wrap to a new row when the next would pass the panel's edge.
class ButtonRow {
public:
    // The room is measured on construction, so build the object where its row starts, and a new
    // one in every frame.
    ButtonRow() : row_(ImGui::GetContentRegionAvail().x, ImGui::GetStyle().ItemSpacing.x) {}
    bool operator()(std::string_view english, bool enabled = true) {
        // The width is that of the text as shown, not of the English source, since a translation
        // may be longer or shorter. With 60 points of text and a horizontal padding of 4, the
        // button counts as 68.
        const std::string shown = kit::shown_text(english);
        const float w = ImGui::CalcTextSize(shown.data(), shown.data() + shown.size()).x +
                        2 * ImGui::GetStyle().FramePadding.x;
        // `next` stands first in the condition so that the first button's width is counted too.
        // `first_` then keeps that button from joining the line of whatever was drawn before the
        // row.
        if (row_.next(w) && !first_) ImGui::SameLine();
        first_ = false;
        return button(english, enabled);
    }

private:
    kit::WrapRow row_;
    bool first_ = true;
};

// Runs a command whose failure the panel reports under its own prefix.
void run_or_say(BrivaneApp& app, std::string_view prefix, std::string_view id, json::Value args) {
    // Success says nothing here. On failure the prefix and the error are translated separately and
    // joined, as in "Library: <message>".
    if (auto r = app.run(id, std::move(args)); !r)
        app.status(i18n::fill(app.ui_state.language, "{}: {}", i18n::tr(app.ui_state.language, prefix),
                              i18n::tr(app.ui_state.language, r.error())));
}

// Picks one file of `kind` and runs `id` {"path"} with it; a cancelled pick does nothing.
void open_with(BrivaneApp& app, std::string kind, std::string prefix, std::string id) {
    (void)app.pick({PickMode::Open, std::move(kind), ""},
                   [prefix = std::move(prefix), id = std::move(id)](BrivaneApp& app, Picked paths) -> Answer {
                       // Only the first path is used. `run_or_say` has already reported a failed
                       // command, so the pick itself is answered with a null value either way.
                       if (!paths.empty()) run_or_say(app, prefix, id, {{"path", paths.front()}});
                       return json::Value();
                   });
}

// The same through a save dialog starting at `suggested`.
void save_with(BrivaneApp& app, std::string suggested, std::string prefix, std::string id, std::string title) {
    (void)app.pick({PickMode::Save, "", std::move(suggested), "", std::move(title)},
                   [prefix = std::move(prefix), id = std::move(id)](BrivaneApp& app, Picked paths) -> Answer {
                       if (!paths.empty()) run_or_say(app, prefix, id, {{"path", paths.front()}});
                       return json::Value();
                   });
}

// The string under `key`, or an empty one when `object` is no object, lacks the key or holds
// another type there; the type is checked first because `get<std::string>` throws on a mismatch.
std::string text_member(const json::Value& object, std::string_view key) {
    if (!object.is_object()) return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A whole file as UTF-8 text, through the host's reader when it has one.
std::expected<std::string, std::string> read_text(BrivaneApp& app, const std::string& path) {
    std::string text;
    if (app.services.read_file) {
        auto bytes = app.services.read_file(path);
        // The host's own message is passed on as it is; the stream branch below words its errors
        // itself.
        if (!bytes) return std::unexpected(bytes.error());
        text.assign(bytes->begin(), bytes->end());
    } else {
        std::ifstream in(path, std::ios::binary);
        // `errno` is read right after the failed open, before another call can overwrite it.
        if (!in) return std::unexpected(fmt::format("cannot open {}: {}", path, std::strerror(errno)));
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // The iterators end in the same way at the end of the file and on a read error; `bad()`
        // tells them apart, so a partly read file is not returned as whole.
        if (in.bad()) return std::unexpected(fmt::format("cannot read {}", path));
    }
    // The check covers both ways of reading, so callers can put the result into JSON and text
    // fields without testing it again.
    if (!json::utf8::valid(text)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
    return text;
}

// The selected script's name field: an edit buffer kept while the typed text is no name.
struct NameEdit {
    // The largest value matches no script, so the first call to `name_field` always loads the
    // buffer from the list.
    std::size_t index = std::numeric_limits<std::size_t>::max();
    std::string text;
};
// One buffer serves all scripts; `NameEdit::index` tells whose name it holds.
kit::MemoryKey name_key() { return kit::text_key({"scripts_name"}); }

// Edits `name` through the buffer. Text that is not blank is written back at once, spaces at its
// ends included; blank text stays in the buffer only, and the script keeps its last good name.
void name_field(BrivaneApp& app, std::size_t index, std::string& name, float width) {
    NameEdit& edit = kit::memory().get_or(name_key(), NameEdit{});
    // The buffer is reloaded when another script is selected, or when the name changed elsewhere,
    // as when a deletion moves the next script to this index. A blank buffer is exempt: otherwise
    // clearing "Script 1" to type a new name would bring "Script 1" back in the next frame.
    if (edit.index != index || (!json::utf8::trim(edit.text).empty() && edit.text != name)) edit = {index, name};
    const kit::TextFieldResponse r = kit::TextField::singleline("Script name").hint("Script name").width(width).show(edit.text);
    if (!r.changed) return;
    if (json::utf8::trim(edit.text).empty()) app.refuse("Scripts: a script needs a name that is not only spaces");
    else name = edit.text;
}

// The book's listing reads every member file: it is asked again only when the open book or one
// of its files has changed, not every frame.
struct BookKey {
    // Held by value, so the key still describes the book as it was listed after the session's book
    // changes. Without an open book it is empty, and so are the stamps.
    std::optional<engine::cmd::book::Book> book;
    std::vector<std::int64_t> stamps;  // each member's modification time; -1 when unreadable
    bool operator==(const BookKey&) const = default;
};

// The first function builds the key and the second asks the engine. The error is part of `Answer`,
// so "no book" comes back in the same way as a listing.
const Answer& book_listing(BrivaneApp& app) {
    return detail::once_a_frame<BookKey, Answer>(
        kit::text_key({"book_listing"}),
        [&] {
            BookKey key{app.session.book, {}};
            if (key.book) {
                for (const std::string& path : key.book->documents) {
                    std::error_code ec;
                    // The overload with an error code does not throw for a missing file. Its -1
                    // differs from the earlier stamp, so a member that disappears or returns
                    // changes the key.
                    const auto time = std::filesystem::last_write_time(path, ec);
                    key.stamps.push_back(ec ? -1 : static_cast<std::int64_t>(time.time_since_epoch().count()));
                }
            }
            return key;
        },
        [&]() -> Answer {
            auto listing = app.session.execute("book.list", json::Value::object());
            if (!listing) return std::unexpected(listing.error().message());
            return std::move(*listing);
        });
}

}  // namespace

// The last component of a path without its final extension: "/x/a.tar.gz/" gives "a.tar", and
// ".profile" stays whole because its only dot comes first. Empty when the path names nothing, so
// callers need a fallback.
std::string file_stem(std::string_view path) {
    while (true) {
        while (!path.empty() && path.back() == '/') path.remove_suffix(1);
        const std::size_t slash = path.rfind('/');
        const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
        // "a/." names "a"; "a/.." and the root name nothing.
        if (name == "." && slash != std::string_view::npos) {
            // Drops the "/." and starts again, as what is left may end in slashes or in another
            // "/.". The path gets shorter each time, so the loop ends.
            path = path.substr(0, slash);
            continue;
        }
        if (name.empty() || name == "." || name == "..") return {};
        const std::size_t dot = name.rfind('.');
        const std::string_view stem = dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
        // Paths need not be valid UTF-8, while the stem is drawn and may become a script's name;
        // broken sequences are repaired here.
        return json::utf8::repair_subparts(stem);
    }
}

// First and last page joined by an en dash: 9 and 4 give "9–12". No pages give the first page
// twice, as in "1–1".
std::string page_range(std::uint64_t first_page, std::uint64_t pages) {
    std::uint64_t last = first_page;
    if (pages > 0) {
        // The sum is compared with the room left before it is formed, since unsigned addition
        // would wrap round to a small page number. A last page past the limit is shown as the
        // limit.
        const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - first_page;
        last = pages - 1 > room ? std::numeric_limits<std::uint64_t>::max() : first_page + (pages - 1);
    }
    return fmt::format("{}\xE2\x80\x93{}", first_page, last);
}

// A count from a listing, or `fallback` when it is absent, not a number, negative or not finite.
std::uint64_t count_member(const json::Value& object, std::string_view key, std::uint64_t fallback) {
    if (!object.is_object()) return fallback;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return fallback;
    // Unsigned values are taken directly, because a double cannot hold every integer above 2^53.
    // The other numbers pass through a double and are saturated to the range.
    if (it->is_number_unsigned()) return it->get<std::uint64_t>();
    const double v = it->get<double>();
    if (!std::isfinite(v) || v < 0) return fallback;
    return widgets::saturate<std::uint64_t>(v);
}

// The name and the starting text of a script added to a list of `count`: the first is "Script 1".
// Scripts are told apart by their index, not by this name.
std::pair<std::string, std::string> new_script(std::size_t count) {
    return {fmt::format("Script {}", count + 1), "# command.id {json} per line\n"};
}

// The status line after a run, such as "Script 1: 3 step(s) done", or the name followed by the
// error.
std::string run_status(std::string_view name, const std::expected<json::Value, std::string>& outcome,
                       std::string_view language) {
    if (!outcome) return i18n::fill(language, "{}: {}", name, outcome.error());
    const json::Value& r = *outcome;
    // `contains` is asked first because `[]` on a constant JSON object requires the key to exist.
    // Without it the count is null.
    const json::Value steps = r.is_object() && r.contains("steps") ? r["steps"] : json::Value();
    return i18n::fill(language, "{}: {} step(s) done", name, json::to_compact(steps));
}

// Holds the index of the selected script, read as 0 when unset. The panel and the answer to a load
// both write it.
kit::MemoryKey selection_key() { return kit::text_key({"scripts_sel"}); }

// The conveyor and the two opening buttons are drawn in any case; the rest depends on whether
// `library.list` answers and has entries.
void show(BrivaneApp& app) {
    const theme::Tokens t = theme::current();
    // The conveyor.
    const auto& conveyor = app.session.conveyor;
    const std::string heading = i18n::fill(app.ui_state.language, "Conveyor ({})", conveyor.size());
    rtl::galley_item(draw::text(heading, true, 12, t.text_strong));
    kit::log_item("label", "Conveyor", heading);
    if (!conveyor.empty()) {
        std::string names;
        for (const auto& entry : conveyor) names += (names.empty() ? "" : ", ") + entry.name;
        plain(names, 10.5f, t.text, "conveyorNames");
        if (button("Clear")) (void)app.run("conveyor.clear", json::Value::object());
    } else {
        detail::wrapped_hint("Collect objects with the Content Collector (B); place them with the Content Placer.", 10.5f);
    }
    ImGui::Separator();

    // New and open.
    ButtonRow head;
    if (head("New Library\xE2\x80\xA6")) {
        (void)app.pick({PickMode::Save, "", "Library.bvlib", "", "New Library"}, [](BrivaneApp& app, Picked paths) -> Answer {
            // Without a path the engine makes a library that is not saved yet.
            (void)app.run("library.new",
                          {{"path", paths.empty() ? json::Value() : json::Value(paths.front())}});
            return json::Value();
        });
    }
    if (head("Open\xE2\x80\xA6")) open_with(app, "library", "Library", "library.open");

    // The list.
    const auto listing = app.session.execute("library.list", json::Value::object());
    if (!listing) {
        detail::wrapped_hint("No library open.", 11);
        return;
    }
    const engine::DocState* state = app.session.active_state();
    // There may be no active document, hence the null test; the button is then greyed out, as with
    // an empty selection.
    const bool selection = state && !state->selection.items.empty();
    if (button("Add Selection", selection)) run_or_say(app, "Library", "library.add", json::Value::object());
    ImGui::Separator();
    if (!listing->is_array() || listing->empty()) {
        detail::wrapped_hint("The library is empty. Select objects and Add Selection.", 11);
        return;
    }
    const json::Value entries = *listing;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const json::Value& entry = entries[i];
        // The row buttons get the index the engine reported, which need not be the row's position
        // `i`; an entry without one passes null.
        const json::Value index = entry.is_object() && entry.contains("index") ? entry["index"] : json::Value();
        // The buttons have the same labels in every row, so the row number goes into their ImGui
        // ids to keep them apart.
        ImGui::PushID(static_cast<int>(i));
        ImGui::AlignTextToFramePadding();
        plain(text_member(entry, "name"), 12, t.text, fmt::format("entry/{}", i));
        ImGui::SameLine();
        library_row_buttons(app, index);
        ImGui::PopID();
    }
}

void book(BrivaneApp& app) {
    const theme::Tokens t = theme::current();
    ButtonRow head;
    if (head("New Book\xE2\x80\xA6")) save_with(app, "Book.bvbook", "Book", "book.new", "New Book");
    if (head("Open\xE2\x80\xA6")) open_with(app, "book", "Book", "book.open");

    // A copy, so that the rows do not depend on the remembered listing while commands run inside
    // the loop.
    const Answer listing = book_listing(app);
    if (!listing) {
        detail::wrapped_hint("No book open.", 11);
        return;
    }
    ImGui::Separator();
    const json::Value list = *listing;
    // Counted from 0 like the rows; a listing that does not name the source marks the first
    // document.
    const std::uint64_t source = count_member(list, "styleSource", 0);
    const json::Value documents =
        list.is_object() && list.contains("documents") && list["documents"].is_array() ? list["documents"]
                                                                                       : json::Value::array();
    for (std::size_t i = 0; i < documents.size(); ++i) {
        const json::Value& d = documents[i];
        const std::string path = text_member(d, "path");
        ImGui::PushID(static_cast<int>(i));
        const bool is_source = i == source;
        const std::string_view diamond = is_source ? "\xE2\x97\x86" : "\xE2\x97\x87";
        const kit::Response mark = detail::name_button(diamond, is_source, 20);
        kit::log_item("button", fmt::format("styleSource/{}", i), diamond, true, is_source);
        draw::tooltip(mark, "Style source");
        ImGui::SameLine();
        const std::string stem = file_stem(path);
        const float stem_width = draw::width(detail::name_text(stem, 12, t.text)) + 12;
        // The 12 points are room around the text, and the minimum of 20 keeps a button to click
        // when the stem is empty or very short.
        const kit::Response open = detail::name_button(stem, false, std::max(stem_width, 20.0f));
        kit::log_item("button", fmt::format("bookDoc/{}", i), stem);
        draw::tooltip(open, "Open");
        ImGui::SameLine();
        ImGui::AlignTextToFramePadding();
        // A member that cannot be read is marked, and says why below its row.
        std::optional<std::string> why;
        if (const auto problem = d.find("problem"); problem != d.end()) {
            const bool missing = d.contains("missing") && d["missing"] == true;
            // Hides the diamond's response of the same name within this branch only;
            // `mark.clicked` below is the diamond's.
            const std::string_view mark = missing ? "Missing" : "Unreadable";
            plain(fmt::format("\xE2\x9A\xA0 {}", i18n::tr(app.ui_state.language, mark)), 10.5f, t.text_strong,
                  fmt::format("problem/{}", i));
            if (const auto said = engine::said_of(*problem)) why = app.shown(*said);
        } else {
            plain(page_range(count_member(d, "firstPage", 1), count_member(d, "pages", 0)), 10.5f, t.text_dim,
                  fmt::format("pages/{}", i));
        }
        ImGui::SameLine();
        book_row_button(app, i);
        if (why)
            rtl::wrapped_text_item(fmt::format("problemText/{}", i), *why, {std::string(kit::PROPORTIONAL), 10.5f},
                                   t.text_dim, std::max(1.0f, ImGui::GetContentRegionAvail().x));
        ImGui::PopID();
        // Commands wait until the row is drawn and its id popped, so the ImGui id stack is
        // balanced when they run. One row starts at most one of the two.
        if (mark.clicked) (void)app.run("book.styleSource", {{"index", i}});
        else if (open.clicked) (void)opening::open_document(app, path);
    }
    ImGui::Separator();

    ButtonRow row;
    if (row("Add Document\xE2\x80\xA6")) open_with(app, "open", "Book", "book.add");
    if (row("Update Numbering")) (void)app.run("book.paginate", json::Value::object());
    if (row("Synchronize")) (void)app.run("book.syncStyles", json::Value::object());
    if (row("Export PDF\xE2\x80\xA6")) dialogs::open_export_pdf(app, true);
}

void scripts(BrivaneApp& app) {
    auto& list = app.ui_state.scripts;
    // Set by a double click or by Run and acted on at the end, so both take the same path and the
    // run sees text edited in this frame.
    std::optional<std::size_t> run;
    // The list.
    std::size_t sel = kit::memory().get_or<std::size_t>(selection_key(), 0);
    if (list.empty()) detail::wrapped_hint("No scripts. Add one below.", 11);
    const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    for (std::size_t i = 0; i < list.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        const kit::Response r = detail::name_button(list[i].first, i == sel, width);
        ImGui::PopID();
        if (r.clicked || r.double_clicked) sel = i;
        if (r.double_clicked) run = i;
    }
    ImGui::Separator();

    // The buttons.
    const bool any = !list.empty();
    ButtonRow row;
    // `sel` may lie past the end if the list shrank elsewhere; it is checked before each use as an
    // index.
    if (row("Run", any)) run = sel;
    if (row("New")) {
        list.push_back(new_script(list.size()));
        sel = list.size() - 1;
    }
    const bool load = row("Load\xE2\x80\xA6");
    if (row("Delete", any) && sel < list.size()) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(sel));
        // Selects the script before the deleted one: deleting index 2 of three leaves 1 selected.
        // At index 0 the selection stays, and the next script moves into its place.
        if (sel > 0) --sel;
    }
    // Stored before the pick below, which may be answered within the call and store a new
    // selection; stored afterwards, the old index would overwrite it.
    kit::memory().set(selection_key(), sel);
    if (load) {
        (void)app.pick({PickMode::Open, "script", ""}, [](BrivaneApp& app, Picked paths) -> Answer {
            if (paths.empty()) return json::Value();
            auto text = read_text(app, paths.front());
            if (!text) {
                app.status(i18n::fill(app.ui_state.language, "Scripts: {}", text.error()));
                return json::Value();
            }
            const std::string stem = file_stem(paths.front());
            // Appended only once the text has been read, so a failed load leaves the list and the
            // selection as they were.
            app.ui_state.scripts.emplace_back(stem.empty() ? std::string("Script") : stem, std::move(*text));
            kit::memory().set(selection_key(), app.ui_state.scripts.size() - 1);
            return json::Value();
        });
        // A pick answered at once has selected the new script already.
        sel = kit::memory().get_or<std::size_t>(selection_key(), 0);
    }

    // The selected script's name and text.
    if (sel < list.size()) {
        name_field(app, sel, list[sel].first, width);
        (void)kit::TextField::multiline("Script text")
            .width(width)
            .rows(12)
            .font({std::string(kit::MONOSPACE), 11.5f})
            .show(list[sel].second);
    }

    // The run asked for in this frame.
    if (run && *run < list.size()) {
        // Copied before the run, so the status names the script that was started whatever the
        // commands do to the list.
        const std::string name = list[*run].first;
        const auto outcome = app.run("script.run", {{"text", list[*run].second}});
        app.status(run_status(name, outcome, app.ui_state.language));
    }
}

}  // namespace brivane::ui::panels::library
