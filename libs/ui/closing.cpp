#include "ui/closing.h"

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "ui/actions/export.h"
#include "ui/app.h"
#include "ui/i18n.h"
#include "ui/kit/input.h"
#include "ui/kit/layout.h"
#include "ui/kit/log.h"
#include "ui/kit/text.h"
#include "ui/kit/widgets.h"
#include "ui/modals.h"
#include "ui/rtl.h"
#include "ui/theme.h"

namespace brivane::ui::closing {

namespace closing_parts {

constexpr std::string_view QUIT_CANCELLED = "Quit cancelled: the program stays open";
constexpr std::string_view CLOSE_CANCELLED = "Close cancelled: the document stays open";

std::optional<std::size_t> index_of(const BrivaneApp& app, std::uint64_t uid) {
    for (std::size_t i = 0; i < app.session.docs.size(); ++i)
        if (app.session.docs[i]->uid == uid) return i;
    return std::nullopt;
}

// The close ends here: nothing more is closed, and the status bar says so unless an error is
// already there.
void cancel(BrivaneApp& app, bool say) {
    if (!app.closing) return;
    const bool quitting = app.closing->quit;
    app.closing.reset();
    if (say) app.cancelled(std::string(quitting ? QUIT_CANCELLED : CLOSE_CANCELLED));
}

// Goes on with the documents left: closes each one without changes, stops at the first with
// some to ask about it; once none is left, a quit ends the program.
void advance(BrivaneApp& app) {
    while (app.closing && !app.closing->uids.empty()) {
        CloseRequest& c = *app.closing;
        const std::uint64_t uid = c.uids.front();
        const std::optional<std::size_t> index = index_of(app, uid);
        if (index && app.session.docs[*index]->unsaved()) {
            c.asking = uid;
            return;
        }
        c.uids.erase(c.uids.begin());
        // Quitting leaves the documents without changes to the exit.
        if (index && !c.quit) (void)app.run("file.close", {{"index", *index}});
    }
    if (!app.closing) return;
    const bool quitting = app.closing->quit;
    app.closing.reset();
    if (quitting) app.quit_requested = true;
}

// The document asked about is dealt with (saved or let go): it closes, and the next is taken.
void close_asked(BrivaneApp& app) {
    if (!app.closing || !app.closing->asking) return;
    const std::uint64_t uid = *app.closing->asking;
    app.closing->asking.reset();
    app.closing->saving = false;
    if (!app.closing->uids.empty() && app.closing->uids.front() == uid)
        app.closing->uids.erase(app.closing->uids.begin());
    if (const auto index = index_of(app, uid)) (void)app.run("file.close", {{"index", *index}});
    advance(app);
}

bool is_idml(const std::filesystem::path& path) { return ascii_lowercase(path.string()).ends_with(".idml"); }

// Save: in place when the document has a file of its own, else through the save picker.
void save_asked(BrivaneApp& app) {
    const std::uint64_t uid = *app.closing->asking;
    const auto index = index_of(app, uid);
    if (!index) {
        close_asked(app);
        return;
    }
    if (auto active = app.run("file.activate", {{"index", *index}}); !active) {
        cancel(app, false);
        return;
    }
    const engine::DocState& state = *app.session.docs[*index];
    if (state.path && !is_idml(*state.path)) {
        if (auto saved = app.run("file.save", json::Value::object()); !saved) {
            cancel(app, false);  // the save's error is in the status bar
            return;
        }
        close_asked(app);
        return;
    }
    app.closing->saving = true;
    const std::string suggested = fmt::format("{}.{}", actions::doc_stem(app), actions::DOC_EXT);
    auto asked = app.pick({PickMode::Save, "", suggested, std::string(actions::DOC_EXT)},
                          [uid](BrivaneApp& app, Picked paths) -> std::expected<json::Value, std::string> {
                              if (!app.closing || app.closing->asking != uid) return json::Value();
                              app.closing->saving = false;
                              if (paths.empty()) {
                                  cancel(app, true);
                                  return json::Value();
                              }
                              const auto index = index_of(app, uid);
                              if (!index) {
                                  close_asked(app);
                                  return json::Value();
                              }
                              auto saved = app.run("file.activate", {{"index", *index}});
                              if (saved)
                                  saved = app.run("file.saveAs", {{"path", actions::with_doc_ext(paths.front())}});
                              if (!saved) {
                                  cancel(app, false);
                                  return saved;
                              }
                              close_asked(app);
                              return saved;
                          });
    if (!asked) cancel(app, false);
}

std::vector<std::uint64_t> all_documents(const BrivaneApp& app) {
    std::vector<std::uint64_t> uids;
    for (const auto& state : app.session.docs) uids.push_back(state->uid);
    return uids;
}

}  // namespace closing_parts

namespace parts = closing_parts;

void close_document(BrivaneApp& app, std::optional<std::size_t> index) {
    if (app.closing) return;  // one close at a time: the question shown answers first
    if (!index) index = app.session.active;
    if (!index || *index >= app.session.docs.size()) {
        // Nothing to ask about: the engine says what is wrong.
        (void)app.run("file.close", index ? json::Value{{"index", *index}} : json::Value::object());
        return;
    }
    app.closing = std::make_shared<CloseRequest>();
    app.closing->uids = {app.session.docs[*index]->uid};
    parts::advance(app);
}

void quit(BrivaneApp& app) {
    if (app.closing) {
        // Asked again while a close is under way: the same question stays; a plain close
        // becomes the quit.
        app.closing->quit = true;
        app.closing->uids = parts::all_documents(app);
        if (app.closing->asking) {
            std::erase(app.closing->uids, *app.closing->asking);
            app.closing->uids.insert(app.closing->uids.begin(), *app.closing->asking);
        }
        return;
    }
    app.closing = std::make_shared<CloseRequest>();
    app.closing->quit = true;
    app.closing->uids = parts::all_documents(app);
    parts::advance(app);
}

bool asked_by_person(BrivaneApp& app, std::string_view id) {
    if (id == "file.close") close_document(app);
    else if (id == "app.quit") quit(app);
    else return false;
    return true;
}

void answer(BrivaneApp& app, Answer answer) {
    if (!app.closing || !app.closing->asking || app.closing->saving) return;
    switch (answer) {
    case Answer::Save: parts::save_asked(app); return;
    case Answer::DontSave: parts::close_asked(app); return;
    case Answer::Cancel: parts::cancel(app, true); return;
    }
}

std::string question(const BrivaneApp& app) {
    if (!app.closing || !app.closing->asking || app.closing->saving) return std::string();
    const auto index = parts::index_of(app, *app.closing->asking);
    const std::string title = index ? app.session.docs[*index]->title() : std::string();
    return i18n::fill(i18n::hook_language(), QUESTION, fmt::arg("title", rtl::isolate(title)));
}

void show(BrivaneApp& app) {
    if (!app.closing || !app.closing->asking || app.closing->saving) return;
    constexpr std::string_view BUTTONS[] = {DONT_SAVE, "Cancel", "Save"};
    constexpr Answer ANSWERS[] = {Answer::DontSave, Answer::Cancel, Answer::Save};
    if (const auto chosen = question_modal("closeQuestion", QUESTION, question(app), BUTTONS, 1))
        answer(app, ANSWERS[*chosen]);
}

}  // namespace brivane::ui::closing
