/*
 * Runs `file.open` for a person and keeps a queue of questions about paths whose lock has another
 * holder. open_document either runs the command or appends a question to app.open_questions. show
 * draws the front question and hands the chosen button to answer, which takes the question off the
 * queue and then cancels or runs the command with one extra argument. tell_opened works apart from
 * the queue: it turns a command's arguments and result into a status text.
 */
#include "ui/opening.h"

#include <filesystem>

#include <nlohmann/json.hpp>

#include "engine/doc_lock.h"
#include "json/utf8.h"
#include "ui/actions/run_ui.h"
#include "ui/app.h"
#include "ui/i18n.h"
#include "ui/modals.h"

namespace brivane::ui::opening {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view OPEN_CANCELLED = "Open cancelled: the file stays with the other copy";

std::expected<json::Value, std::string> run_open(BrivaneApp& app, const std::string& path, json::Value extra) {
    json::Value args{{"path", path}};
    // Keys in `extra` overwrite equal ones, so a "path" in it would replace the path given.
    if (extra.is_object()) args.update(extra);
    return app.run("file.open", actions::in_view(app, "file.open", std::move(args)));
}

}  // namespace

std::expected<json::Value, std::string> open_document(BrivaneApp& app, const std::string& path) {
    // The lock is looked up only for a path this session does not have open; an open one goes
    // straight to the command.
    if (!app.session.open_index(path))
        if (const auto holder = engine::doc_lock::holder(path)) {
            app.open_questions.push_back({path, app.shown(engine::doc_lock::held_said(path, *holder))});
            return json::Value();
        }
    return run_open(app, path, json::Value::object());
}

void answer(BrivaneApp& app, Answer answer) {
    if (app.open_questions.empty()) return;
    // The path is moved out before pop_front destroys the question that owns it, and the question
    // has left the queue before the command runs.
    const std::string path = std::move(app.open_questions.front().path);
    app.open_questions.pop_front();
    switch (answer) {
    case Answer::ReadOnly: (void)run_open(app, path, {{"readOnly", true}}); return;
    case Answer::Anyway: (void)run_open(app, path, {{"ignoreLock", true}}); return;
    case Answer::Cancel: app.cancelled(std::string(OPEN_CANCELLED)); return;
    }
}

void tell_opened(BrivaneApp& app, const json::Value& args, const json::Value& result) {
    const json::Value* path = actions::member(args, "path");
    if (!path || !path->is_string()) return;
    const std::string name = json::utf8::repair_subparts(fs::path(path->get<std::string>()).filename().string());
    const std::string& language = app.ui_state.language;
    // "alreadyOpen" is tested first, so a result with both flags reports only that the file is
    // open.
    if (const json::Value* open = actions::member(result, "alreadyOpen"); open && *open == true)
        app.status(i18n::fill(language, "{} is already open", name));
    else if (const json::Value* locked = actions::member(result, "readOnly"); locked && *locked == true)
        app.status(i18n::fill(language, "{} opened read-only: another copy of the program holds it", name));
}

std::string question(const BrivaneApp& app) {
    return app.open_questions.empty() ? std::string() : app.open_questions.front().text;
}

void show(BrivaneApp& app) {
    if (app.open_questions.empty()) return;
    // BUTTONS and ANSWERS run in parallel: the index from the modal picks the answer, so 0 is
    // Anyway and 2 is ReadOnly. Reordering one list means reordering the other.
    constexpr std::string_view BUTTONS[] = {ANYWAY, "Cancel", READ_ONLY};
    constexpr Answer ANSWERS[] = {Answer::Anyway, Answer::Cancel, Answer::ReadOnly};
    if (const auto chosen = question_modal("openQuestion", "openQuestion", question(app), BUTTONS, 1))
        answer(app, ANSWERS[*chosen]);
}

}  // namespace brivane::ui::opening
