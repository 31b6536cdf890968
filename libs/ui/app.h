#pragma once
// The app object: the engine session, the interface state, the host services, the canvas
// views, and the one road by which every interface action reaches the engine. Each frame runs
// its logic (the toolkit kept in step with the interface state, crash recovery, control
// requests, picked and dropped files, shortcuts) and then its layout (bars, panels, the canvas
// panes, the second window, the overlays), whose regions are drawn by their own modules.

#include <array>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "images/images.h"
#include "engine/session.h"
#include "engine/tooling.h"
#include "geom/units.h"
#include "json/value.h"
#include "render/renderer.h"
#include "ui/closing.h"
#include "ui/opening.h"
#include "ui/input.h"
#include "ui/kit/frame.h"
#include "ui/kit/log.h"
#include "ui/kit/painter.h"
#include "ui/pick.h"
#include "ui/quendrel/links.h"
#include "ui/ui_state.h"

namespace brivane::ui::kit {
class TextureStore;
}
namespace brivane::ui::canvas {
struct CanvasCache;
}
namespace brivane::ui::file_dialog {
struct State;
}

namespace brivane::ui {

// The host's callbacks, filled by the executable. Every member may be absent: callers check.
// All are called on the interface thread. The four picker members answer at once (a host whose
// dialogs block, tests); `pick_async` runs a picker beside the frame loop instead. The interface
// asks for files through `BrivaneApp::pick`, never through these members directly.
struct Services {
    using Bytes = std::vector<std::uint8_t>;
    // Files a host picked without a blocking dialog: (file name, bytes), guarded by `mutex`.
    struct PickedFiles {
        std::mutex mutex;
        std::vector<std::pair<std::string, Bytes>> files;
    };

    std::function<std::optional<std::string>(const std::string& kind)> pick_file;
    std::function<std::vector<std::string>(const std::string& kind)> pick_files;  // empty: cancelled
    std::function<std::optional<std::string>()> pick_folder;
    std::function<std::optional<std::string>(const std::string& suggested_name)> save_file;
    std::function<std::expected<Bytes, std::string>(const std::string& path)> read_file;
    std::function<std::expected<void, std::string>(const std::string& path, std::span<const std::uint8_t> bytes)>
        write_file;
    std::function<void(const std::string& kind)> request_pick;
    // Starts a picker that runs beside the frame loop and returns at once; the picker writes its
    // answer into the mailbox, from any thread, and then calls `answered`, which wakes the loop.
    std::function<void(const PickRequest& request, std::shared_ptr<PickMailbox> mailbox,
                       std::function<void()> answered)>
        pick_async;
    std::function<void(const std::string& name, std::span<const std::uint8_t> bytes)> offer_download;
    std::function<std::optional<std::string>()> clipboard_text;
    std::shared_ptr<PickedFiles> picked_files;
    // The toolkit's open-URL output on this host: opens a web address in the browser.
    std::function<void(const std::string& url)> open_url;
    // Opens a file in `application` when one is given, else in the system's application for it,
    // and returns at once (the child is reaped in the background); the error is the system's
    // text of why it could not start.
    std::function<std::expected<void, std::string>(const std::optional<std::string>& application,
                                                   const std::string& path)>
        open_file;
};

// Whether a queued web address may go to the browser: an "http:" or "https:" address (scheme
// in any case) with something after the colon and no control characters or blanks.
bool web_url(std::string_view url);

// The three parts of a split canvas area: its edges snapped to 1/32 point, pane 0 left of the
// 2-point divider at the middle, pane 1 right of it.
struct SplitPanes {
    kit::Rect pane0, divider, pane1;
};
SplitPanes split_panes(kit::Rect area);

using ::brivane::images::is_image_path;
using ::brivane::images::path_extension;

// The toolkit's zoom for an interface scale: clamped to 0.5 .. 3 (0.5 when not a number).
float interface_zoom(float ui_scale);

// One canvas view of a document in a pane. Never persisted.
struct View {
    double origin_x = -100;
    double origin_y = -100;
    double zoom = 0.5;          // screen points per document point
    std::uint8_t rotation = 0;  // quarter turns
    bool fitted = false;        // fitted to a page, spread, selection or the pasteboard
    // A page asked for before any frame had laid the canvas out: shown by the first one that does.
    std::optional<engine::Session::NamedPage> page_asked;

    // {"fitted", "origin": {"x", "y"}, "rotation", "zoom"}
    json::Value to_value() const;
    bool operator==(const View&) const = default;
};

// A power zoom under way: the zoom it started from and the canvas point it returns to.
struct PowerZoom {
    double zoom = 1;
    double x = 0, y = 0;
};

// The view summary the canvas tools get with every call.
using ViewInfo = engine::ViewSettings;

// The key of a document's view in a pane: its uid, with bit 63 inverted for pane 1.
std::uint64_t view_key(std::uint64_t uid, std::uint8_t pane);

// A window capture, and what one frame hands to the logic step and what the step asks of the
// loop: the toolkit's, shared with the window.
using Capture = kit::Capture;
using Frame = kit::Frame;

// A screenshot request waiting for its frames and its capture.
struct ScreenshotRequest {
    std::uint64_t serial = 0;
    double not_before_ms = 0;
    std::uint32_t frames_waited = 0;
};
struct PendingScreenshot {
    std::uint64_t serial = 0;
    std::optional<std::string> path;
    std::promise<json::Value> reply;
    double deadline_ms = 0;
};

inline constexpr double SCREENSHOT_DELAY_MS = 120;
inline constexpr std::uint32_t SCREENSHOT_FRAMES = 3;
// At most how many frames widget lists and screenshots wait for a layout that keeps settling.
inline constexpr std::uint32_t MOST_SETTLING_FRAMES = 8;
inline constexpr double SCREENSHOT_EXPIRY_MS = 8000;
inline constexpr double SCREENSHOT_REPAINT_MS = 16;

// The English keys of the test runs' buttons: one counts its presses, the other is a text of
// the translation table.
inline constexpr std::string_view TEST_BUTTON = "Test button";
inline constexpr std::string_view TEST_TRANSLATED_BUTTON = "Cancel";
// A right-to-left label of test runs: joined Arabic and ordered runs.
inline constexpr std::string_view TEST_RTL_LABEL =
    "Calque \xD8\xA7\xD9\x84\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\xD8\xA9 (2) \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";

// The English key of the test runs' text field.
inline constexpr std::string_view TEST_FIELD = "Test field";
// The id of the test runs' numeric field, a length in points.
inline constexpr std::string_view TEST_SIZE_FIELD = "Test size";

// The text with its ASCII capitals made small; other bytes unchanged.
std::string ascii_lowercase(std::string_view text);

// The wall clock in milliseconds since 1970; a reading before 1970 is 0.
double now_ms();

class BrivaneApp {
public:
    explicit BrivaneApp(engine::Session session, Services services = {});
    BrivaneApp(BrivaneApp&&) = default;

    engine::Session session;
    UiState ui_state;
    Services services;
    bool quit_requested = false;  // "app.quit": the loop ends after this frame
    double window_width = 1440;  // the window's content area in points, as of the last frame
    double window_height = 900;
    // A content size asked for by automation, carried out by the next frame.
    std::optional<std::array<double, 2>> resize_request;
    // The page renderer of "ui.render", made on first use.
    std::unique_ptr<render::Renderer> renderer;

    // Canvas views and panes. `pane_rect`: the current pane's canvas at the last frame, in
    // window points ([x, y, width, height]); none before a canvas is laid out.
    std::unordered_map<std::uint64_t, View> views;
    // The Export PDF dialog's last choices, by document ("doc:" and its uid) or book ("book:" and
    // its path), while the program runs.
    std::map<std::string, json::Value, std::less<>> pdf_choices;
    std::uint8_t active_pane = 0;
    std::optional<std::array<float, 4>> pane_rect;
    std::optional<std::array<float, 4>> other_pane_rect;  // the pane that is not current
    // The pane last pressed in: current at the end of the layout.
    std::uint8_t requested_pane = 0;
    bool split_view = false;     // pane 0 and pane 1 side by side
    bool second_window = false;  // pane 1 in a window of its own
    std::optional<PowerZoom> power_zoom;  // shared by both panes
    // The render state of the current pane and of the other one, made when first drawn.
    std::shared_ptr<canvas::CanvasCache> canvas_cache;
    std::shared_ptr<canvas::CanvasCache> other_canvas_cache;
    // Where the canvas keeps its page images; set by the executable (none: no page images).
    kit::TextureStore* textures = nullptr;
    // Without a window nobody sees the page images: they are brought up to date only in a frame
    // that answered a report on them (`ui.inspect`), not after every edit. The window draws
    // them every frame.
    bool page_images_on_demand = false;
    bool page_images_asked = false;  // this frame answered such a report
    // Asks the frame loop for a frame soon; any thread may call it (the render worker does).
    std::function<void()> request_repaint;

    // Images opened in an external editor, oldest first, at most `quendrel::MAX_WATCHED_LINKS`.
    std::vector<quendrel::WatchedLink> watched_links;

    // Synthetic input waiting for delivery, one batch a frame.
    std::deque<input::Event> input_queue;
    // How many of the events of `input_queue` this frame took, and whether the toolkit applies input
    // it held back or holds some for the next frame: input this frame's layout has still to
    // handle, or a later one's.
    std::size_t input_in_frame = 0;
    bool input_held = false;
    // Test runs only (BRIVANE_UI_TEST): each frame's input since the last look, one list a
    // frame that had any.
    std::optional<std::vector<std::vector<input::Event>>> input_log;
    // Test runs only: the widgets each frame laid out, and how often the test button was
    // pressed.
    std::optional<kit::WidgetLog> widget_log;
    // Test runs only: "test.widgets" replies, answered with the log of the layout that follows
    // the frame logic which took them, so that they show what every earlier reply changed.
    std::vector<std::promise<json::Value>> widget_replies;
    std::uint32_t widget_reply_waits = 0;  // frames the replies waited in a row for the layout to settle
    // Whether the last frame's layout was still settling (`kit::layout_settling`).
    bool layout_settling = false;
    // Control requests held, in the order they came, until a frame has laid the canvas out: a
    // zoom or a fit asked of a document just made has no pane to measure before that. How many
    // frames the first of them has waited.
    struct HeldRequest {
        std::string method;
        json::Value params;
        std::promise<json::Value> reply;
    };
    std::deque<HeldRequest> held_requests;
    int held_frames = 0;
    void answer_widget_replies();
    std::uint64_t test_button_presses = 0;
    std::string test_field_text;  // what the test runs' text field holds
    double test_size = 12;        // what the test runs' numeric field holds, points
    // The language the interface fonts were last installed for.
    std::string fonts_language;
    // Text for the system clipboard, handed over at the start of the next layout.
    std::optional<std::string> clipboard_out;
    // Paths dropped through the toolkit's drop hook rather than the window (automation, tests):
    // handled with the window's drops of the next frame.
    std::vector<std::string> injected_drops;
    // Set by the executable: the content is drawn under the title bar; a system menu bar
    // carries the menus (never on this host).
    bool content_under_title_bar = false;
    bool native_menu_bar = false;
    // Tests: told of every id and its parameters that `run` receives, and of each step of the
    // frame logic and each region of the layout as it runs.
    std::function<void(std::string_view id, const json::Value& args)> on_run;
    std::function<void(std::string_view step)> trace;
    void note(std::string_view step) const {
        if (trace) trace(step);
    }

    // Screenshots: the number of the last request, the requests still to capture and the
    // replies waiting for a capture.
    std::uint64_t screenshot_serial = 0;
    std::vector<ScreenshotRequest> screenshot_requests;
    std::vector<PendingScreenshot> pending_screenshots;

    // Frame statistics and the frame clock's marks, in seconds of frame time.
    double fps = 0;
    double frame_ms = 0;
    double render_ms = 0;
    double last_frame_time = 0;
    double last_recovery_time = 0;
    // The frame loop's flags: the colour settings handed to the colour engine, the translation
    // hook and fonts installed, the theme still to apply, the interface ready to draw.
    bool colors_applied = false;
    bool fonts_ready = false;
    bool theme_pending = false;
    bool ui_ready = false;

    // Answers the control requests queued since the last frame; installed by the executable
    // when the control server runs.
    std::function<void(BrivaneApp&)> control_requests;
    // Answers the held requests, then `control_requests`, and follows the language and theme
    // they set; whether this frame has done so.
    void answer_requests();
    bool requests_answered = false;
    // What a frame starts from, before any of its requests is answered: whether widget replies an
    // earlier layout left are waiting, and no report has asked for the page images yet.
    void frame_begins();
    bool replies_left = false;
    // The language flag and fonts of the interface's language, and a pending theme: followed at
    // the start of the logic and again after the control requests, so that the layout of the
    // frame that answered a change of language or theme already shows it.
    void follow_language();
    void follow_theme();
    // The wall clock of the screenshot deadlines; tests replace it.
    std::function<double()> clock = &now_ms;

    // The one road to the engine: interface-only actions first, then the engine. Every error,
    // the engine's or an interface-only action's, is the error result unchanged and is shown in
    // the status bar as a refusal (an action that set a status text of its own keeps it); a
    // logged engine command's success clears a refusal or cancellation shown before.
    std::expected<json::Value, std::string> run(std::string_view id, json::Value args);
    // `run` for a panel's button or entry, which must never succeed in silence: when the command
    // succeeds and set no status text of its own, `note` of its result is shown as what it did
    // (in the interface language); without a note, "{label}: done" with the command's label.
    std::expected<json::Value, std::string> run_told(
        std::string_view id, json::Value args, const std::function<std::string(const json::Value&)>& note = {});
    // Shows "{label}: done" for the command, its label translated; `label`, when given, is the
    // label of the entry that ran it with arguments of its own ("Generate Live Caption"). The
    // warnings of the command's last answer through `run` (rows it pushed out of the frames)
    // follow it, one click away.
    void tell_done(std::string_view id, std::string_view label = {});
    // Carries out the interface requests the engine queued, then makes sure the active document
    // has its pane-0 view.
    void after_engine();
    // The status text. `status` shows a note of what was done, told for people (an engine
    // message in it loses its command name); a text that restates the refusal shown (a panel's
    // name before it) stays that refusal. `refuse` shows a refusal as a sentence, `cancelled` a
    // cancellation: both go at the next success (a logged command through `run`, or a change of
    // the active document by any road). `report` shows a note with the full list behind it (an
    // export's warnings), which a click on the status text opens.
    void status(std::string text);
    void refuse(std::string text);
    // An engine error as a refusal: its reason's template translated, then filled with its
    // values, which are shown as they are (file names, numbers). Answers the error's exact
    // message, what an action that ran the engine itself answers.
    std::string refuse(const engine::EngineError& error);
    // A refusal made as a template and its values, shown as `shown` tells it; `raw` is what was
    // refused as it was given (the English text when empty).
    void refuse(const engine::Said& reason, std::string raw = {});
    // An engine text with values in it, in the interface language: the template translated,
    // then filled.
    std::string shown(const engine::Said& text) const;
    void cancelled(std::string text);
    void report(std::string text, std::vector<std::string> details);
    // Something succeeded since: a refusal or a cancellation shown goes.
    void succeeded();
    // Clears a refusal or a cancellation once the active document changed (another document, or
    // an edit by any road: the canvas, a panel, the engine); called every frame.
    void follow_status();
    // How many status texts were set: a caller tells whether a step set its own.
    std::uint64_t status_serial = 0;
    // The status that typing set when it pushed a table's rows out of its frames: it stays while
    // the person types on.
    std::optional<std::uint64_t> typed_overset_serial;
    // The status a field's refusal set (its serial) and the dialog open then, if any: the refusal
    // goes once a field takes a typed value or that dialog closes.
    std::uint64_t field_refusal_serial = 0;
    std::optional<std::string> field_refusal_dialog;
    // Above 0 while the dock draws a panel or a bar is drawn (`Telling`): an edit a person's
    // click or key in it runs through `run` that says nothing itself is told as "{label}: done"
    // (a panel's own text after it wins), so that no panel or bar command succeeds in silence.
    // `told_serial` is that text's serial.
    std::uint32_t panel_depth = 0;
    std::uint64_t told_serial = 0;
    // The warnings given with their templates ("warnings", "warningReasons") by the last engine
    // command `run` carried out, and its id: "{label}: done" for that command lists them after it.
    json::Value done_warnings;
    std::string done_warnings_of;
    // Selects a canvas tool; an engine error has already reached the status text.
    void select_tool(std::string_view id);
    // Makes pane 0 or 1 current.
    void switch_pane(std::uint8_t pane);

    // The active document's view in the current pane: none when there is no document or no
    // view yet; `view_mut` creates the default view first.
    const View* view() const;
    View* view_mut();
    ViewInfo view_info() const;

    // Before the frame takes its input (`held`: the toolkit still holds input back), once the
    // interface is up: the control requests (`answer_requests`).
    void before_input(bool held);
    // Appends one batch of queued synthetic input to the frame's events: a pointer event alone,
    // preceded by a move to its position; else the events up to the first key release.
    void raw_input_hook(std::vector<input::Event>& events);
    void take_queued_input(std::vector<input::Event>& events);

    // The frame's logic, in this order: colour settings (first frame), interface scale,
    // language flag, translation hook, fonts and theme, crash-recovery timer, frame rate,
    // control requests (unless `before_input` answered them), picked files, input repaint,
    // screenshots, shortcuts, dropped files.
    void logic(Frame& frame);
    // The frame's layout: clipboard hand-off; nothing on the first frame; the bars, tools panel
    // and dock (none in presentation mode); the central area with one or two canvas panes; the
    // second window; the overlays; queued web links; `frame_ms`.
    void ui();

    // Lets the user pick a file of `kind` ("place" places into the active document, any other
    // kind opens a document) and runs the command for it: null when nothing was run (cancelled,
    // refused, a dialog opened instead, or the pick handed to the host), else the command's
    // result. A command's error has already become the status text.
    std::expected<json::Value, std::string> pick_and_open(std::string_view kind);
    // What `pick_and_open` does with the chosen path.
    std::expected<json::Value, std::string> open_picked_path(std::string_view kind, const std::string& path);
    // Asks the user for paths and runs `then` with them (empty when cancelled) on this thread: at
    // once when the answer is at hand (a test's queued answer, a host's blocking picker), and the
    // answer is then `then`'s; else later, once the picker beside the frame loop or the in-window
    // file dialog answers, and the answer now is null. One pick at a time: asking while one is
    // open is an error.
    using PickThen = std::function<std::expected<json::Value, std::string>(BrivaneApp&, Picked)>;
    std::expected<json::Value, std::string> pick(PickRequest request, PickThen then);
    // Whether a picker is open, or the question before a close: while one is, shortcuts do
    // nothing and the canvas takes no input, and the main window's input is dropped as long as
    // the picker is a window of its own.
    bool picking() const { return pending_pick != nullptr || closing != nullptr || !open_questions.empty(); }
    // A close or quit asked by the user, while it waits for answers (`closing::quit`).
    std::shared_ptr<CloseRequest> closing;
    // Files another copy of the program holds, each waiting for the person's word before it opens
    // (`opening::open_document`), oldest first.
    std::deque<OpenQuestion> open_questions;
    // Test runs only: the answers of the next picks, oldest first ("test.pick").
    std::deque<Picked> queued_picks;
    struct PendingPick {
        PickRequest request;
        PickThen then;
        std::shared_ptr<PickMailbox> mailbox;          // an outside picker's; none for the in-window dialog
        std::shared_ptr<file_dialog::State> dialog;  // the in-window dialog's
    };
    std::shared_ptr<PendingPick> pending_pick;
    // The folder the in-window dialog was last left in.
    std::string pick_folder_hint;
    // Where the in-window dialog starts: the active document's folder, else the folder it was
    // last left in, else the home folder.
    std::string pick_start_folder() const;
    // Takes an outside picker's answer, once it is there, and runs what waited for it.
    void poll_pick();
    // Draws the in-window file dialog while it is open, and runs what waited for its answer.
    void show_file_dialog();
    // Runs the waiting step with the answer; its error becomes the status text.
    void finish_pick(Picked answer);

    // The files dropped on the window this frame, in drop order.
    void open_dropped(const std::vector<std::string>& paths);
    // The files a host without a blocking dialog picked: (name, bytes), taken from its queue.
    void open_picked();
    // When the recovery timer fires next, in frame time; none without a recovery folder.
    std::optional<double> next_recovery_time() const;
    // The recovery interval in seconds: `recoveryMinutes`, at least a tenth of a minute.
    double recovery_interval() const;

    // The refusal shown, as it was given (an engine message), and the active document (its uid
    // and change counter) when a refusal or cancellation was shown.
    std::string refused_raw;
    std::pair<std::uint64_t, std::uint64_t> status_mark{0, 0};
    void set_status(std::string text, StatusKind kind, std::vector<std::string> details = {});

    // A "ui.screenshot" request: numbered, waits its frames, answered by its capture or expiry.
    void queue_screenshot(std::promise<json::Value> reply, std::optional<std::string> path);
    void collect_screenshots(std::vector<Capture>& captures);
    void issue_screenshots(std::vector<std::uint64_t>& capture_requests);
};

// For as long as it lives, a panel or a bar (the control bar, the task bar) is being drawn: the
// edits a person's click or key in it runs that say nothing themselves are told
// (`BrivaneApp::panel_depth`).
class Telling {
public:
    explicit Telling(BrivaneApp& app) : app_(app) { ++app_.panel_depth; }
    ~Telling() { --app_.panel_depth; }
    Telling(const Telling&) = delete;
    Telling& operator=(const Telling&) = delete;

private:
    BrivaneApp& app_;
};

}  // namespace brivane::ui
