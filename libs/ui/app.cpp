#include "ui/app.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <type_traits>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include "engine/cmd/spec.h"
#include "engine/recovery.h"
#include "engine/said_value.h"
#include "ui/actions/export.h"
#include "ui/actions/run_ui.h"
#include "ui/canvas/view.h"
#include "ui/canvas/worker.h"
#include "ui/control.h"
#include "ui/dialogs/command_form.h"
#include "ui/dialogs/find.h"
#include "ui/i18n.h"
#include "ui/kit/frame.h"
#include "ui/kit/input.h"
#include "ui/kit/layout.h"
#include "ui/kit/response.h"
#include "ui/kit/text.h"
#include "ui/kit/widgets.h"
#include "ui/menus/shortcuts.h"
#include "ui/menus/table.h"
#include "ui/rtl.h"
#include "ui/theme.h"
#include "ui/theme_fonts.h"
#include "ui/quendrel/links.h"
#include "ui/regions.h"
#include "color/cms.h"

namespace brivane::ui {

json::Value View::to_value() const {
    return json::Value{
        {"fitted", fitted}, {"origin", {{"x", origin_x}, {"y", origin_y}}}, {"rotation", rotation}, {"zoom", zoom}};
}

std::uint64_t view_key(std::uint64_t uid, std::uint8_t pane) { return pane == 1 ? uid ^ (1ULL << 63) : uid; }

double now_ms() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const double ms = std::chrono::duration<double, std::milli>(since).count();
    return ms > 0 ? ms : 0;
}

namespace app_parts {

// Whether this frame's input holds a click or a key press: a command a panel runs then is the
// person's doing, not a panel keeping itself up to date.
bool person_acted() {
    for (const input::Event& e : kit::frame_events()) {
        if (const auto* b = std::get_if<input::PointerButton>(&e); b && !b->pressed) return true;
        if (const auto* k = std::get_if<input::KeyEvent>(&e); k && k->pressed) return true;
    }
    return false;
}

// Why recovery data could not be written, in the interface's language: each document that was
// not written named, with its own reason; none when everything was.
std::optional<std::string> recovery_failure(const BrivaneApp& app,
                                            const engine::EngineResult<std::vector<engine::recovery::Failure>>& saved) {
    if (!saved) return app.shown(saved.error().detail_said());
    if (saved->empty()) return std::nullopt;
    std::string out;
    for (const engine::recovery::Failure& f : *saved) {
        if (!out.empty()) out += "; ";
        out += i18n::fill(app.ui_state.language, "{}: {}", f.title, app.shown(f.reason));
    }
    return out;
}

// "Undid Delete Swatch": the step undo (or redo) took, its label translated.
void say_step(BrivaneApp& app, bool redo, const json::Value& result) {
    const json::Value* label = actions::member(result, redo ? "redone" : "undone");
    if (!label || !label->is_string() || label->get_ref<const std::string&>().empty()) return;
    const std::vector<std::string> values{label->get<std::string>()};
    const i18n::ValueForm form = i18n::ValueForm::Translated;
    app.status(i18n::fill_texts(app.ui_state.language, redo ? "Redid {}" : "Undid {}", values,
                                std::span<const i18n::ValueForm>(&form, 1)));
}

// "the endnotes are in a new frame on page {}", after the note the command set (`told`), its
// details kept, or alone.
void say_endnote_frame(BrivaneApp& app, const doc::Document& d, bool told) {
    const doc::Story* notes = d.story(*d.endnoteStory);
    const std::optional<std::uint64_t> page =
        notes && !notes->frames.empty() ? d.page_of_item(notes->frames.front()) : std::nullopt;
    if (!page) return;
    const std::string said =
        i18n::fill(app.ui_state.language, "the endnotes are in a new frame on page {}", d.page_name(*page));
    if (told && app.ui_state.status_kind == StatusKind::Note && !app.ui_state.status_text.empty())
        app.set_status(i18n::fill(app.ui_state.language, "{}; {}", app.ui_state.status_text, said), StatusKind::Note,
                       app.ui_state.status_details);
    else app.status(engine::as_sentence(said));
}

}  // namespace app_parts

namespace app_status {

// The active document as the status rules see it, (0, 0) without one: for a refusal or a
// cancellation its uid and change counter (a new selection counts); for a note its uid and its
// snapshot, which only an edit, undo or redo replaces.
std::pair<std::uint64_t, std::uint64_t> mark(const engine::Session& session, StatusKind kind) {
    const engine::DocState* state = session.active_state();
    if (!state) return {0, 0};
    if (kind != StatusKind::Note) return {state->uid, state->version};
    return {state->uid, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(state->doc.get()))};
}

// A sentence with its values in code marks as a template and those values ("no such `x`" is
// "no such `{}`" with "x"); no values when it marks none, or holds braces of its own.
engine::Said marked_values(std::string_view sentence) {
    engine::Said out;
    if (sentence.find_first_of("{}") != std::string_view::npos) return out;
    i18n::each_marked(
        sentence, [&](std::string_view run) { out.key.append(run); },
        [&](std::string_view inside) {
            out.key.append("`{}`");
            out.args.emplace_back(inside);
        });
    if (out.args.empty()) out.key.clear();
    return out;
}

}  // namespace app_status

BrivaneApp::BrivaneApp(engine::Session s, Services host) : session(std::move(s)), services(std::move(host)) {}

std::expected<json::Value, std::string> BrivaneApp::run(std::string_view id, json::Value args) {
    if (on_run) on_run(id, args);
    const std::uint64_t said = status_serial;
    if (auto answer = actions::run_ui(*this, id, args)) {
        // A refusal of the interface's own is shown like the engine's, unless the action said
        // something itself (a cancelled pick says so; a nested engine command already did).
        if (!*answer && status_serial == said) refuse(answer->error());
        if (status_serial != said && ui_state.status_kind == StatusKind::Note)
            status_mark = app_status::mark(session, StatusKind::Note);
        return std::move(*answer);
    }
    // Where the text selection was, so that the view can follow a command that moves it.
    const engine::DocState* acting = session.active_state();
    const std::uint64_t acting_uid = acting ? acting->uid : 0;
    const std::optional<doc::TextSel> text_before = acting ? acting->selection.text : std::nullopt;
    const bool had_endnote_frame = acting && acting->doc && acting->doc->endnoteStory;
    auto result = session.execute(id, args);
    done_warnings = json::Value();
    done_warnings_of.clear();
    // Only the warnings given with their templates, which the window shows in its language.
    if (const json::Value* reasons = result ? actions::member(*result, "warningReasons") : nullptr;
        reasons && reasons->is_array() && !reasons->empty()) {
        done_warnings = {{"warnings", json::Value::array()}, {"warningReasons", *reasons}};
        for (const json::Value& r : *reasons)
            if (const auto reason = engine::said_of(r)) done_warnings["warnings"].push_back(reason->text());
        done_warnings_of = std::string(id);
    }
    if (result) {
        const engine::cmd::CommandSpec* spec = engine::cmd::find_command(id);
        if (spec && (spec->logged || spec->edits)) succeeded();
        // A panel's edit that opened nothing and said nothing says what it did.
        if (spec && spec->edits && panel_depth > 0 && status_serial == said && session.ui_requests.empty() &&
            app_parts::person_acted()) {
            if (auto said = dialogs::told_made(*this, id, args, *result)) status(std::move(*said));
            else tell_done(id);
            told_serial = status_serial;
        }
        // A placed text file says what it placed, on which page, and what of it was left out.
        if (id == "file.place" && actions::member(*result, "pagesAdded")) {
            const json::Value* page = actions::member(*result, "page");
            if (page && page->is_string()) {
                const json::Value* path = actions::member(args, "path");
                const json::Value* name = actions::member(args, "name");
                const json::Value* given = path && path->is_string() ? path : name;
                const std::string file =
                    quendrel::file_name(given && given->is_string() ? given->get<std::string>() : std::string());
                actions::say_with_warnings(
                    *this, i18n::fill(ui_state.language, "Placed {} on page {}", file, page->get<std::string>()),
                    *result);
            } else {
                actions::say_read(*this, "Placed {}", args, *result);
            }
        }
        // A frame a command put over others, the page having no room for it, says so; so does a
        // graphic reduced to fit its page.
        if ((actions::member(*result, "over") || (id == "file.place" && actions::member(*result, "warnings"))) &&
            !actions::member(*result, "pagesAdded")) {
            if (id == "file.place") actions::say_read(*this, "Placed {}", args, *result);
            else actions::say_with_warnings(*this, std::string(i18n::tr(ui_state.language, "Placed over another frame")),
                                            *result);
        }
        // A document opened without some of what it holds (a font left out) says so.
        if (id == "file.open") opening::tell_opened(*this, args, *result);
        if (id == "file.open" || id == "file.openBytes") {
            const json::Value* warnings = actions::member(*result, "warnings");
            if (warnings && warnings->is_array() && !warnings->empty())
                actions::say_read(*this, "Opened {}", args, *result);
        }
        // A search step says what it found and on which page, by every road (the dialog, a menu,
        // a script).
        if (id == "find.next" || id == "find.changeNext")
            status(dialogs::text_status(ui_state.language, id, *result, dialogs::found_page(*this, *result)));
        // Typing that pushed a table's rows out of its frames says so in the window's language:
        // the engine tells it once, at the letter that starts the overset.
        if (id == "text.insert" && done_warnings_of == id && status_serial == said) {
            std::vector<std::string> told;
            for (const json::Value& r : done_warnings["warningReasons"])
                if (auto reason = engine::said_of(r)) {
                    reason->key = engine::as_sentence(reason->key);
                    told.push_back(shown(*reason));
                }
            if (!told.empty()) {
                report(told.front(), told);
                typed_overset_serial = status_serial;
            }
        } else if (id == "text.insert" && status_serial == said && typed_overset_serial == status_serial) {
            // Typing on says nothing new: the rows it pushed out are out still (typing only adds),
            // so what it said stays until something else is said or done.
            status_mark = app_status::mark(session, StatusKind::Note);
        }
        // Undo and redo say which step they took back or again: what the note before them said
        // is no longer true.
        if (id == "edit.undo" || id == "edit.redo") app_parts::say_step(*this, id == "edit.redo", *result);
    }
    after_engine();
    if (const engine::DocState* now = session.active_state(); result && now && now->uid == acting_uid) {
        canvas::follow_text_selection(*this, text_before ? &*text_before : nullptr);
        // Endnotes that a command brought in (a placed Word file, a paste) got the endnote frame
        // on a new page: said after what the command said itself.
        if (!had_endnote_frame && now->doc->endnoteStory && id != "endnote.insert" && id != "edit.redo")
            app_parts::say_endnote_frame(*this, *now->doc, status_serial != said);
    }
    // A note this command set tells the document as the command left it.
    if (status_serial != said && ui_state.status_kind == StatusKind::Note)
        status_mark = app_status::mark(session, StatusKind::Note);
    if (!result) {
        return std::unexpected(refuse(result.error()));
    }
    return std::move(*result);
}

std::expected<json::Value, std::string> BrivaneApp::run_told(
    std::string_view id, json::Value args, const std::function<std::string(const json::Value&)>& note) {
    const std::uint64_t said = status_serial;
    auto result = run(id, std::move(args));
    // Only the command's own text, or the plain one `run` gave it, is replaced.
    if (!result || (status_serial != said && status_serial != told_serial)) return result;
    if (note) status(note(*result));
    else if (status_serial == said) tell_done(id);
    return result;
}

void BrivaneApp::tell_done(std::string_view id, std::string_view entry) {
    const engine::cmd::CommandSpec* spec = engine::cmd::find_command(id);
    const auto ui = spec ? std::nullopt : menus::ui_label(id);
    std::string label(
        i18n::tr(ui_state.language, !entry.empty() ? entry : spec ? spec->label : ui ? ui->first : id));
    // "New Hyperlink…" names what the command opens; what it did ends without the dots.
    if (label.ends_with("\u2026")) label.resize(label.size() - std::string_view("\u2026").size());
    std::string done = i18n::fill(ui_state.language, "{}: done", label);
    if (done_warnings_of == id) return actions::say_with_warnings(*this, std::move(done), done_warnings);
    status(std::move(done));
}

void BrivaneApp::set_status(std::string text, StatusKind kind, std::vector<std::string> details) {
    ui_state.status_text = std::move(text);
    ui_state.status_kind = kind;
    ui_state.status_details = std::move(details);
    ++status_serial;
    status_mark = app_status::mark(session, kind);
}

void BrivaneApp::status(std::string text) {
    // A caller that shows the road's refusal again, or names itself before it ("Table: …"),
    // still shows that refusal, told as the road told it.
    if (ui_state.status_kind == StatusKind::Refusal && !refused_raw.empty())
        if (const std::size_t at = text.find(refused_raw); at != std::string::npos) {
            text.replace(at, refused_raw.size(), ui_state.status_text);
            return set_status(engine::told(text), StatusKind::Refusal);
        }
    set_status(engine::told(text), StatusKind::Note);
}

void BrivaneApp::refuse(std::string text) {
    std::string sentence = engine::as_sentence(text);
    // A value in code marks ("unknown proof target `x`") is a value of the template it was
    // filled into, told as every reason is.
    if (engine::Said marked = app_status::marked_values(sentence); !marked.args.empty()) {
        refused_raw = std::move(text);
        set_status(shown(marked), StatusKind::Refusal);
        return;
    }
    refused_raw = std::move(text);
    set_status(std::move(sentence), StatusKind::Refusal);
}

std::string BrivaneApp::refuse(const engine::EngineError& error) {
    std::string message = error.message();
    engine::Said reason = error.reason();
    // A parameter the reason names is said as its field's label, as the command's form shows it.
    if (const engine::cmd::CommandSpec* spec = engine::cmd::find_command(error.command()))
        if (auto named = dialogs::said_with_labels(reason, dialogs::command_fields(spec->params)))
            reason = std::move(*named);
    // A reason without values is the message told as a sentence, unless it is told in words of
    // its own (a story named by its identifier is said to be gone).
    if (reason.args.empty() && reason.key == error.sentence()) {
        refuse(message);
    } else {
        refused_raw = message;
        set_status(shown(reason), StatusKind::Refusal);
    }
    return message;
}

void BrivaneApp::refuse(const engine::Said& reason, std::string raw) {
    refused_raw = raw.empty() ? reason.text() : std::move(raw);
    set_status(shown(reason), StatusKind::Refusal);
}

std::string BrivaneApp::shown(const engine::Said& text) const {
    std::vector<i18n::ValueForm> forms;
    for (const engine::Said::Form f : text.forms)
        forms.push_back(f == engine::Said::Form::Decimal ? i18n::ValueForm::Decimal
                        : f == engine::Said::Form::Text  ? i18n::ValueForm::Translated
                                                         : i18n::ValueForm::AsGiven);
    return i18n::fill_reason(ui_state.language, text.key, text.args, forms);
}

void BrivaneApp::cancelled(std::string text) { set_status(std::move(text), StatusKind::Cancel); }

void BrivaneApp::report(std::string text, std::vector<std::string> details) {
    set_status(std::move(text), StatusKind::Note, std::move(details));
}

void BrivaneApp::succeeded() {
    if (ui_state.status_kind == StatusKind::Note) return;
    // Not a text of its own: a step that fails after a nested success still shows its refusal.
    refused_raw.clear();
    ui_state.status_text.clear();
    ui_state.status_kind = StatusKind::Note;
    ui_state.status_details.clear();
}

void BrivaneApp::follow_status() {
    if (app_status::mark(session, ui_state.status_kind) == status_mark) return;
    // A note told what the document was; once it moved on (an edit, undo or redo by any road, or
    // another document) the note is no longer true and goes, as a refusal or a cancellation does.
    if (ui_state.status_kind == StatusKind::Note && !ui_state.status_text.empty()) {
        ui_state.status_text.clear();
        ui_state.status_details.clear();
    }
    succeeded();
}

void BrivaneApp::after_engine() {
    // Requests that a nested command queues while these run (a pick runs `run` again) are
    // carried out by that nested call.
    std::vector<engine::UiRequest> requests = std::move(session.ui_requests);
    session.ui_requests.clear();
    for (engine::UiRequest& request : requests) {
        if (auto* dialog = std::get_if<engine::UiRequest::OpenDialog>(&request.value)) {
            ui_state.open_dialog = Dialog::new_(std::move(dialog->dialog), dialog->values);
        } else if (auto* pick = std::get_if<engine::UiRequest::PickFile>(&request.value)) {
            (void)pick_and_open(pick->command);
        } else if (auto* view = std::get_if<engine::UiRequest::View>(&request.value)) {
            canvas::apply_view_request(*this, view->request);
        }
    }
    if (const engine::DocState* state = session.active_state()) views.try_emplace(view_key(state->uid, 0));
}

void BrivaneApp::select_tool(std::string_view id) {
    (void)run("tool.select", {{"tool", std::string(id)}});
    ui_state.tool_flyout.reset();
}

void BrivaneApp::switch_pane(std::uint8_t pane) {
    if (pane == active_pane) return;
    // Each pane keeps its own canvas state; the views follow `active_pane` through their keys.
    std::swap(pane_rect, other_pane_rect);
    std::swap(canvas_cache, other_canvas_cache);
    active_pane = pane;
}

const View* BrivaneApp::view() const {
    const engine::DocState* state = session.active_state();
    if (!state) return nullptr;
    auto it = views.find(view_key(state->uid, active_pane));
    return it == views.end() ? nullptr : &it->second;
}

View* BrivaneApp::view_mut() {
    const engine::DocState* state = session.active_state();
    if (!state) return nullptr;
    return &views.try_emplace(view_key(state->uid, active_pane)).first->second;
}

ViewInfo BrivaneApp::view_info() const {
    ViewInfo info;
    const View* v = view();
    info.zoom = v ? v->zoom : 1.0;
    info.snap_zone = ui_state.snapZone;
    info.snapToGuides = ui_state.snapToGuides;
    info.snapToDocumentGrid = ui_state.snapToDocumentGrid;
    info.guides = ui_state.guides;
    info.smartGuides = ui_state.smartGuides;
    info.alignEdges = ui_state.alignEdges;
    info.alignCenters = ui_state.alignCenters;
    info.smartDimensions = ui_state.smartDimensions;
    info.smartSpacing = ui_state.smartSpacing;
    info.units = static_cast<std::uint8_t>(ui_state.units);
    return info;
}

void BrivaneApp::before_input(bool held) {
    // The control requests come first once the interface is up, so that the input a request
    // queues (a key, a click) reaches this frame rather than waiting a whole frame for the next.
    // The input the last frame took has been laid out: only what the toolkit holds back waits.
    requests_answered = false;
    if (!ui_ready) return;
    frame_begins();
    input_in_frame = 0;
    input_held = held;
    answer_requests();
}

void BrivaneApp::frame_begins() {
    replies_left = !widget_replies.empty();
    page_images_asked = false;
}

void BrivaneApp::raw_input_hook(std::vector<input::Event>& events) {
    const std::size_t queued = input_queue.size();
    take_queued_input(events);
    input_in_frame = queued - input_queue.size();
}

void BrivaneApp::take_queued_input(std::vector<input::Event>& events) {
    // While a picker of its own window is open, what reaches the main window is dropped, so that
    // keys typed into the picker never run as commands here; synthetic input waits for it.
    if (pending_pick && pending_pick->mailbox) {
        std::erase_if(events, [](const input::Event& e) { return !std::holds_alternative<input::PointerMoved>(e); });
        return;
    }
    if (input_queue.empty()) return;
    const input::Event& first = input_queue.front();
    if (const auto* move = std::get_if<input::PointerMoved>(&first)) {
        events.push_back(input::PointerMoved{move->x, move->y});
        events.push_back(first);
        input_queue.pop_front();
        return;
    }
    if (const auto* button = std::get_if<input::PointerButton>(&first)) {
        events.push_back(input::PointerMoved{button->x, button->y});
        events.push_back(first);
        input_queue.pop_front();
        return;
    }
    while (!input_queue.empty()) {
        input::Event e = std::move(input_queue.front());
        input_queue.pop_front();
        const auto* key = std::get_if<input::KeyEvent>(&e);
        const bool release = key && !key->pressed;
        events.push_back(std::move(e));
        if (release) break;
    }
}

float interface_zoom(float ui_scale) {
    if (!(ui_scale >= 0.5f)) return 0.5f;  // also when not a number
    return ui_scale > 3.0f ? 3.0f : ui_scale;
}

double BrivaneApp::recovery_interval() const {
    // Below a tenth of a minute (0, negative, not a number) counts as a tenth, as the field allows.
    const double minutes = session.prefs.recoveryMinutes;
    return (minutes > 0.1 ? minutes : 0.1) * 60.0;
}

std::optional<double> BrivaneApp::next_recovery_time() const {
    if (!session.recovery_dir) return std::nullopt;
    return last_recovery_time + recovery_interval();
}

void BrivaneApp::logic(Frame& frame) {
    const double time = frame.time;
    window_width = frame.window[0];
    window_height = frame.window[1];
    input_held = frame.input_held;
    if (input_log && !frame.events.empty()) input_log->push_back(frame.events);
    if (!requests_answered) frame_begins();

    // 1. The stored colour settings, on the first frame; a failure keeps the previous engine.
    note("colors");
    if (!colors_applied) {
        colors_applied = true;
        if (ui_state.colorSettings) (void)color::cms::set_active(*ui_state.colorSettings);
    }
    // 2. The interface scale, clamped; the toolkit's zoom follows only a real change.
    note("scale");
    const float scale = interface_zoom(ui_state.uiScale);
    if (std::fabs(frame.zoom - scale) > 0.001f) frame.zoom = scale;
    // 3. The language of this frame's texts.
    note("language");
    follow_language();
    // 4. Translation hook and fonts on the first frame (the fonts again when the language
    // changes), the theme when pending. The first frame draws nothing.
    note("fonts");
    if (!fonts_ready) {
        kit::translate::install(&i18n::translate);
        theme::install_fonts(kit::text_context(), ui_state.language);
        fonts_language = ui_state.language;
        fonts_ready = true;
        theme_pending = true;
    } else {
        ui_ready = true;
    }
    follow_theme();
    if (!ui_ready) frame.repaint = true;
    // 5. Crash recovery: once per interval, only while a document has unsaved changes; the
    // call goes to the engine directly, so it leaves no status text of its own.
    note("recovery");
    if (session.recovery_dir && time - last_recovery_time > recovery_interval()) {
        last_recovery_time = time;
        const bool unsaved = std::ranges::any_of(session.docs, [](const auto& d) { return d->unsaved(); });
        if (unsaved) {
            // Straight to the writer, not the logged command: that would end a merge preview
            // and grow the command log every time.
            const auto saved = brivane::engine::recovery::save_each(session, *session.recovery_dir);
            if (auto why = app_parts::recovery_failure(*this, saved))
                status(i18n::fill(ui_state.language, "Couldn't write recovery data: {}", *why));
        }
    }
    // 6. The frame rate.
    note("fps");
    const double dt = time - last_frame_time;
    if (dt > 0) fps = 0.9 * fps + 0.1 * std::min(1.0 / dt, 240.0);
    last_frame_time = time;
    // 7. Control requests, unless this frame's input step answered them.
    if (!requests_answered) answer_requests();
    if (resize_request) {
        frame.resize = resize_request;
        resize_request.reset();
    }
    // 8. Files a host picked without a blocking dialog, and the answer of a picker beside the
    // loop.
    note("picked");
    if (ui_ready && services.picked_files) open_picked();
    poll_pick();
    // 9. Synthetic input still queued needs another frame.
    note("input");
    if (!input_queue.empty()) frame.repaint = true;
    // Widget replies a failed layout left: the next frame answers them.
    if (replies_left || !held_requests.empty()) frame.repaint = true;
    // 10. Screenshots.
    note("screenshots");
    if (!pending_screenshots.empty()) collect_screenshots(frame.captures);
    issue_screenshots(frame.capture_requests);
    if (!pending_screenshots.empty() || !screenshot_requests.empty()) frame.repaint_after_ms = SCREENSHOT_REPAINT_MS;
    // 11. Keyboard shortcuts, once the frame's keys are routed: the shortcuts, the canvas and
    // the text fields all read the events the toolkit takes this frame.
    if (menus::route_keys(*this) == kit::KeyRoute::Canvas && ui_ready) menus::shortcuts(*this, kit::frame_events());
    // 12. Dropped files, on every frame.
    note("drops");
    if (!injected_drops.empty()) {
        frame.dropped.insert(frame.dropped.end(), injected_drops.begin(), injected_drops.end());
        injected_drops.clear();
    }
    if (!frame.dropped.empty()) open_dropped(frame.dropped);
    // A refusal or cancellation shown goes once the document has changed since.
    follow_status();
}

void BrivaneApp::answer_requests() {
    // Those held for the canvas first, then all that are queued; the language and theme they
    // set hold from this frame's layout on.
    note("control");
    requests_answered = true;
    control::answer_held(*this);
    if (!control_requests) return;
    auto take = std::move(control_requests);
    take(*this);
    if (!control_requests) control_requests = std::move(take);
    follow_language();
    follow_theme();
}

void BrivaneApp::follow_language() {
    i18n::french_flag() = !ui_state.language.empty();
    if (fonts_ready && fonts_language != ui_state.language) {
        theme::install_fonts(kit::text_context(), ui_state.language);
        fonts_language = ui_state.language;
    }
}

void BrivaneApp::follow_theme() {
    if (!theme_pending) return;
    note("theme");
    theme::apply(theme::Tokens::for_brightness(ui_state.brightness));
    theme_pending = false;
}

void BrivaneApp::queue_screenshot(std::promise<json::Value> reply, std::optional<std::string> path) {
    const double now = clock();
    const std::uint64_t n = ++screenshot_serial;
    screenshot_requests.push_back({n, now + SCREENSHOT_DELAY_MS, 0});
    pending_screenshots.push_back({n, std::move(path), std::move(reply), now + SCREENSHOT_EXPIRY_MS});
}

namespace app {

// The client may have given up: a reply nobody waits for is dropped.
void send(std::promise<json::Value>& reply, json::Value value) {
    try {
        reply.set_value(std::move(value));
    } catch (const std::future_error&) {
    }
}

}  // namespace app

void BrivaneApp::answer_widget_replies() {
    if (!widget_log) return;
    // A layout still settling (a dialog's section measured in its first frame, a grid's columns
    // taking their texts' widths) is not what the screen keeps: the replies wait for a frame
    // that lays out what the last one did, a few frames at most, so that content that keeps
    // changing is still answered.
    if (widget_replies.empty()) return;
    if (layout_settling && ++widget_reply_waits <= MOST_SETTLING_FRAMES) {
        kit::request_repaint_after(0);
        return;
    }
    widget_reply_waits = 0;
    const json::Value widgets = control::ok(widget_log->to_value());
    for (std::promise<json::Value>& reply : widget_replies) app::send(reply, widgets);
    widget_replies.clear();
}

void BrivaneApp::collect_screenshots(std::vector<Capture>& captures) {
    for (Capture& capture : captures) {
        auto it = std::ranges::find(pending_screenshots, capture.request, &PendingScreenshot::serial);
        if (it == pending_screenshots.end()) continue;
        PendingScreenshot entry = std::move(*it);
        pending_screenshots.erase(it);
        app::send(entry.reply, control::save_screenshot(*this, entry.path, capture));
    }
    captures.clear();
    const double now = clock();
    std::erase_if(pending_screenshots, [&](PendingScreenshot& p) {
        if (p.deadline_ms > now) return false;
        app::send(p.reply, control::err("no frame was presented (screen locked or window hidden); use ui.render"));
        return true;
    });
}

void BrivaneApp::issue_screenshots(std::vector<std::uint64_t>& capture_requests) {
    const double now = clock();
    // A page image still being rendered: the screenshot waits for it rather than show the old one.
    const auto rendering = [](const std::shared_ptr<canvas::CanvasCache>& c) { return c && c->pending; };
    const bool wait = rendering(canvas_cache) || rendering(other_canvas_cache);
    std::erase_if(screenshot_requests, [&](ScreenshotRequest& r) {
        ++r.frames_waited;
        // A layout still settling is waited for too, a few frames at most, as widget lists are.
        const bool settling = layout_settling && r.frames_waited < SCREENSHOT_FRAMES + MOST_SETTLING_FRAMES;
        if (wait || settling || r.frames_waited < SCREENSHOT_FRAMES || now < r.not_before_ms) return false;
        capture_requests.push_back(r.serial);
        return true;
    });
}

}  // namespace brivane::ui
