// The dispatcher over a real engine session.
#include <cfloat>
#include <cmath>
#include <deque>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "format/package.h"
#include "ui/control.h"
#include "ui/menus/ui_commands.h"

namespace control_test {

namespace {

using brivane::json::Value;
using brivane::ui::BrivaneApp;

// A host whose writer replaces files whole.
brivane::ui::Services writer() {
    brivane::ui::Services s;
    // Passes the error on as its message text, the form the service's callers expect. `RenderPage`
    // later removes this function to see what happens on a host that cannot write.
    s.write_file = [](const std::string& path,
                      std::span<const std::uint8_t> bytes) -> std::expected<void, std::string> {
        if (auto r = brivane::format::write_file(path, bytes); !r) return std::unexpected(r.error().message());
        return {};
    };
    return s;
}

// Starts with no document open, so a test that needs one runs `file.new` first. The tests that
// expect "no document" or an empty list rely on this.
BrivaneApp make_app() { return BrivaneApp(brivane::engine::Session(), writer()); }

// The reply of a method answered at once.
Value handle(BrivaneApp& app, std::string_view method, const Value& params) {
    // The dispatcher's outcome can hold something other than a finished reply. That is recorded as
    // a failure and an empty value is returned, so the test goes on to its other checks without
    // `std::get` throwing.
    auto outcome = brivane::ui::control::handle(app, method, params);
    EXPECT_TRUE(std::holds_alternative<Value>(outcome)) << method;
    return std::holds_alternative<Value>(outcome) ? std::get<Value>(outcome) : Value();
}

TEST(Control, CommandParameters) {
    BrivaneApp app = make_app();
    struct Case {
        const char* name;
        Value params;
        Value reply;
    };
    // Anything without a usable string under `command` or `id` gets the same "missing" reply,
    // whether it is an array, a null or a number. When both keys are present `command` wins: the
    // unknown "nope.one" is refused although the id beside it is valid. Null `params` count as
    // none.
    const Case cases[] = {
        {"not an object", Value::array({1}), {{"error", "missing `command`"}, {"ok", false}}},
        {"null", Value(), {{"error", "missing `command`"}, {"ok", false}}},
        {"no id", {{"params", {}}}, {{"error", "missing `command`"}, {"ok", false}}},
        {"id not a string", {{"command", 5}}, {{"error", "missing `command`"}, {"ok", false}}},
        {"command over id",
         {{"command", "nope.one"}, {"id", "document.list"}},
         {{"error", "unknown command `nope.one`"}, {"ok", false}}},
        {"id alone", {{"id", "document.list"}, {"params", nullptr}}, {{"ok", true}, {"result", Value::array()}}},
    };
    for (const Case& c : cases) EXPECT_EQ(handle(app, "command", c.params), c.reply) << c.name;
    // The last case above succeeds and leaves the earlier message in place. The status text sets
    // the name in curly quotes where the reply has backticks.
    EXPECT_EQ(app.ui_state.status_text, "unknown command \u201cnope.one\u201d");  // engine errors reach the status text
    // `engine.execute` with `command` and `command` with `id` are two ways to the same call, so
    // the whole replies must be equal.
    EXPECT_EQ(handle(app, "engine.execute", {{"command", "document.list"}}),
              handle(app, "command", {{"id", "document.list"}}));
}

TEST(Control, UnknownMethodsAndCase) {
    BrivaneApp app = make_app();
    // Method names are matched with their case: "App.quit" is refused as unknown, and the check
    // after the loop confirms that it did not quit.
    for (const char* m : {"App.quit", "ui.Menu.list", "ui.Dialog.open", "nothing"})
        EXPECT_EQ(handle(app, m, Value::object()),
                  (Value{{"error", fmt::format("unknown method `{}`", m)}, {"ok", false}}));
    EXPECT_FALSE(app.quit_requested);
    EXPECT_EQ(handle(app, "app.quit", Value::object()), (Value{{"ok", true}, {"result", nullptr}}));
    EXPECT_TRUE(app.quit_requested);
}

// A key a method does not read is refused by its name, as a command refuses one, and nothing runs.
TEST(Control, KeysAMethodDoesNotReadAreRefusedByName) {
    BrivaneApp app = make_app();
    struct Case {
        const char* method;
        Value params;
        const char* error;
    };
    // A suggestion comes only when a known key is close: `pagee` gets `page`, but `dockTab` gets
    // none. A method without parameters says that it takes none. A key inside a list is named by
    // its path, as in `events[0].xx`, and the suggestion has the same form.
    const Case cases[] = {
        {"ui.render", {{"pagee", 0}}, "`pagee` is not a parameter of `ui.render` (did you mean `page`?)"},
        {"ui.inspect", {{"x", 1}}, "`x` is not a parameter of `ui.inspect`, which takes none"},
        {"ui.set", {{"dockTab", "layers"}}, "`dockTab` is not a parameter of `ui.set`"},
        {"ui.pointer", {{"events", Value::array({{{"kind", "down"}, {"xx", 1}}})}},
         "`events[0].xx` is not a parameter of `ui.pointer` (did you mean `events[0].x`?)"},
        {"command", {{"command", "file.new"}, {"parms", Value::object()}},
         "`parms` is not a parameter of `command` (did you mean `params`?)"},
        {"app.quit", {{"now", true}}, "`now` is not a parameter of `app.quit`, which takes none"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(handle(app, c.method, c.params), (Value{{"error", c.error}, {"ok", false}})) << c.method;
    // A refusal has to come before any effect. The table tried `app.quit` and `file.new` with a
    // wrong key beside a valid request, so a late check would show here as a quit or an open
    // document.
    EXPECT_FALSE(app.quit_requested);
    EXPECT_TRUE(app.session.docs.empty());
    // An engine command's own key, through the method, in the engine's words.
    EXPECT_EQ(handle(app, "command", {{"command", "file.new"}, {"params", {{"bleeed", 9}}}}),
              (Value{{"error", "invalid parameters for `file.new`: `bleeed` is not a parameter of `file.new` (did you "
                               "mean `bleed`?)"},
                     {"ok", false}}));
    EXPECT_TRUE(app.session.docs.empty());
    // The window says it in its language, the keys as they are typed: the suggestion is never a
    // field's label ("Bleed", « Fond perdu »).
    const std::pair<const char*, const char*> shown[] = {
        {"", "\u201cbleeed\u201d is not a parameter of \u201cfile.new\u201d (did you mean \u201cbleed\u201d?)"},
        {"fr", "\u00ab bleeed \u00bb n'est pas un param\u00e8tre de \u00ab file.new \u00bb (vouliez-vous dire \u00ab bleed "
               "\u00bb ?)"},
    };
    // The same refused command runs in each language: only the sentence and its quotation marks
    // change, while the command and key names stay as typed.
    for (const auto& [language, status] : shown) {
        app.ui_state.language = language;
        (void)handle(app, "command", {{"command", "file.new"}, {"params", {{"bleeed", 9}}}});
        EXPECT_EQ(app.ui_state.status_text, status) << language;
    }
}

TEST(Control, DocumentRoundTrip) {
    BrivaneApp app = make_app();
    ASSERT_EQ(handle(app, "command", {{"command", "file.new"}})["ok"], true);
    // A temporary file of its own name, so that this test does not write over the one `RenderPage`
    // uses in the same folder.
    const std::string path = ::testing::TempDir() + "control_roundtrip.qdrl";
    EXPECT_EQ(handle(app, "app.save", {{"path", path}})["ok"], true);
    // Taken after the save, so that both snapshots describe the document as it is once tied to its
    // file. The one taken after closing and opening again must equal it in full.
    const Value before = handle(app, "document.inspect", Value::object());
    ASSERT_EQ(before["ok"], true);
    EXPECT_EQ(handle(app, "command", {{"command", "file.close"}})["ok"], true);
    EXPECT_EQ(handle(app, "app.open", {{"path", path}})["ok"], true);
    EXPECT_EQ(handle(app, "document.inspect", Value::object()), before);
    // A path that is not a string must end in an error reply; its wording is left open here.
    const Value missing = handle(app, "app.open", {{"path", 5}});
    EXPECT_EQ(missing["ok"], false);
}

TEST(Control, SetKeys) {
    BrivaneApp app = make_app();
    // A flyout is opened so that `closePanel` below has something to close.
    app.ui_state.openPanel = "swatches";
    // Same values as the state: nothing runs, the reply is null.
    EXPECT_EQ(handle(app, "ui.set", {{"rulers", true}, {"baselineGrid", false}, {"status", "hi"}}),
              (Value{{"ok", true}, {"result", nullptr}}));
    EXPECT_EQ(app.ui_state.status_text, "hi");
    EXPECT_EQ(handle(app, "ui.set", {{"closePanel", false}, {"controlBar", true}, {"dockExpanded", false}}),
              (Value{{"ok", true}, {"result", nullptr}}));
    // The key closes the flyout by being there: its value was false and the panel still closed.
    // `controlBar` and `dockExpanded` do take the value given.
    EXPECT_FALSE(app.ui_state.openPanel);
    EXPECT_TRUE(app.ui_state.controlBar);
    EXPECT_FALSE(app.ui_state.dockExpanded);
    // The last action run is the reply: the zoom, which needs no document to answer.
    EXPECT_EQ(handle(app, "ui.set", {{"rulers", false}, {"zoom", 2}}), (Value{{"ok", true}, {"result", nullptr}}));
    // Parameters that are not an object count as no keys at all, so nothing is set and the reply
    // is still a success. `command` refuses the same kind of value because it needs a name.
    EXPECT_EQ(handle(app, "ui.set", Value::array()), (Value{{"ok", true}, {"result", nullptr}}));
}

TEST(Control, Inspect) {
    BrivaneApp app = make_app();
    const Value empty = handle(app, "ui.inspect", Value::object())["result"];
    // The number of keys is fixed here, so a key added to the snapshot or dropped from it makes
    // this fail and has to be counted again.
    EXPECT_EQ(empty.size(), 10u);
    EXPECT_EQ(empty["activeDocument"], nullptr);
    EXPECT_EQ(empty["documents"], Value::array());
    EXPECT_EQ(empty["window"], Value::array({1440.0, 900.0}));
    handle(app, "command", {{"command", "file.new"}});
    handle(app, "command", {{"command", "file.new"}});
    // JSON has no way to write NaN, so the width is expected back as null below, beside a height
    // that went through as 700.0.
    handle(app, "ui.resize", {{"width", std::nan("")}, {"height", 700}});
    const Value two = handle(app, "ui.inspect", Value::object())["result"];
    // The active document is given by its index from zero, and the one created last is active: 1
    // is the second, "Untitled-2".
    EXPECT_EQ(two["activeDocument"], 1);
    EXPECT_EQ(two["documents"][1], (Value{{"dirty", false}, {"title", "Untitled-2"}}));
    EXPECT_EQ(two["tool"], "selection");
    EXPECT_EQ(two["window"], (Value::array({nullptr, 700.0})));
}

TEST(Control, RenderPage) {
    BrivaneApp app = make_app();
    // Builds a whole error reply, so the comparisons also confirm that it holds no other key.
    const auto error = [](const char* text) { return Value{{"error", text}, {"ok", false}}; };
    // With no document open, this is the answer even for page 0. Once there is one, pages count
    // from zero, so page 1 of a new one-page document does not exist.
    EXPECT_EQ(handle(app, "ui.render", {{"page", 0}}), error("no document"));
    handle(app, "command", {{"command", "file.new"}});
    EXPECT_EQ(handle(app, "ui.render", {{"page", 1}}), error("no such page"));
    const Value image = handle(app, "ui.render", {{"page", 2.0}, {"scale", 0.25}})["result"];  // 2.0: page 0
    // The size is the page's in points times the scale: 612 × 0.25 = 153 and 792 × 0.25 = 198,
    // which is a US Letter page.
    EXPECT_EQ(image["width"], 153);
    EXPECT_EQ(image["height"], 198);
    EXPECT_EQ(image["pngBase64"].get<std::string>().substr(0, 8), "iVBORw0K");  // the PNG signature
    const std::string path = ::testing::TempDir() + "control_render.png";
    // Given a path, the image goes to the file through the host's writer, and the reply names the
    // path in place of the base64 text.
    EXPECT_EQ(handle(app, "ui.render", {{"path", path}, {"scale", 0.25}}),
              (Value{{"ok", true}, {"result", {{"height", 198}, {"path", path}, {"width", 153}}}}));
    // Without the writer a render to a path fails with a message of its own; the call must not
    // reach the empty function, which would throw.
    app.services.write_file = nullptr;
    EXPECT_EQ(handle(app, "ui.render", {{"path", path}}), error("no writer"));
}

TEST(Control, Resize) {
    BrivaneApp app = make_app();
    handle(app, "ui.resize", {{"width", 800}});
    EXPECT_EQ(app.window_width, 800);
    EXPECT_EQ(app.window_height, 900);
    // A dimension left out goes to its default and not to the present size: the width was 800 and
    // returns to 1440.
    handle(app, "ui.resize", nullptr);
    EXPECT_EQ(app.window_width, 1440);
}

namespace input = brivane::ui::input;

// The reply of the methods that only queue input. It says that the events were accepted, not that
// a frame has handled them.
const Value NULL_OK = {{"ok", true}, {"result", nullptr}};

TEST(Control, Keys) {
    struct Case {
        const char* name;
        Value params;
        std::optional<input::Key> key;  // none: refused
    };
    // Names match whatever their case, and a few have aliases such as "esc" and "RETURN". The F12
    // row counts 11 on from F1, so it relies on the function keys standing in order in the
    // enumeration.
    const Case cases[] = {
        {"toolkit name", {{"key", "Enter"}}, input::Key::Enter},
        {"alias in capitals", {{"key", "RETURN"}}, input::Key::Enter},
        {"alias", {{"key", "esc"}}, input::Key::Escape},
        {"letter", {{"key", "a"}}, input::Key::A},
        {"function key", {{"key", "F12"}}, static_cast<input::Key>(static_cast<int>(input::Key::F1) + 11)},
        {"page down", {{"key", "PageDown"}}, input::Key::PageDown},
        {"unknown", {{"key", "Hyper"}}, std::nullopt},
        {"missing", Value::object(), std::nullopt},
        {"not a string", {{"key", 13}}, std::nullopt},
        {"not an object", Value::array({"Enter"}), std::nullopt},
    };
    for (const Case& c : cases) {
        // Each case gets an app of its own, so the queue holds just the events of that one call.
        BrivaneApp app = make_app();
        const Value reply = handle(app, "ui.key", c.params);
        if (!c.key) {
            EXPECT_EQ(reply, (Value{{"error", "unknown or missing `key`"}, {"ok", false}})) << c.name;
            // A refused key must leave nothing behind: half a key, pressed and not released, would
            // reach the next frame.
            EXPECT_TRUE(app.input_queue.empty()) << c.name;
            continue;
        }
        EXPECT_EQ(reply, NULL_OK) << c.name;
        const std::deque<input::Event> want = {input::KeyEvent{*c.key, true, {}}, input::KeyEvent{*c.key, false, {}}};
        EXPECT_EQ(app.input_queue, want) << c.name;
    }
    BrivaneApp app = make_app();
    // `alt` is the number 1 and not a boolean, so it does not count as held. `cmd` sets both
    // `mac_cmd` and `command`, since shortcuts look at the latter on whichever platform. The text
    // comes last, after the release.
    handle(app, "ui.key", {{"key", "S"}, {"cmd", true}, {"shift", true}, {"alt", 1}, {"text", "s"}});
    const input::Modifiers mods{.alt = false, .ctrl = false, .shift = true, .mac_cmd = true, .command = true};
    const std::deque<input::Event> want = {input::KeyEvent{input::Key::S, true, mods},
                                           input::KeyEvent{input::Key::S, false, mods}, input::Text{"s"}};
    EXPECT_EQ(app.input_queue, want);
    EXPECT_EQ(input::key_name(input::Key::ArrowLeft), "ArrowLeft");
    // Each key's name must lead back to the same key. The loop runs from 0 to F35, so a key placed
    // after F35 would go unchecked until the bound is moved.
    for (int k = 0; k <= static_cast<int>(input::Key::F35); ++k)
        EXPECT_EQ(input::key_from_name(input::key_name(static_cast<input::Key>(k))), static_cast<input::Key>(k)) << k;
}

// Ctrl is the command key, as a real Ctrl is; a test run sees each frame's input, and the
// snapshot holds the interface state from the start.
TEST(Control, CtrlFramesAndTestEvents) {
    BrivaneApp app = make_app();
    EXPECT_EQ(handle(app, "test.events", Value::object()),
              (Value{{"error", "unknown method `test.events`"}, {"ok", false}}));  // not a test run
    EXPECT_EQ(handle(app, "ui.inspect", Value::object())["result"]["ui"]["rulers"], true);
    // Creating the log is what makes this a test run: until then `test.events` is answered as an
    // unknown method, as checked above.
    app.input_log.emplace();
    handle(app, "ui.key", {{"key", "A"}, {"ctrl", true}});
    const input::Modifiers ctrl{.alt = false, .ctrl = true, .shift = false, .mac_cmd = false, .command = true};
    EXPECT_EQ(app.input_queue.front(), input::Event(input::KeyEvent{input::Key::A, true, ctrl}));
    handle(app, "ui.text", {{"text", "a\xF0\x9F\x98\x80"}});
    // The hook hands queued input to the frame and `logic` then handles it. The key's press and
    // release go into the first frame and the text into the second; the third has no input and so
    // adds no entry to the log.
    for (int i = 0; i < 3; ++i) {
        brivane::ui::Frame f;
        app.raw_input_hook(f.events);
        app.logic(f);
    }
    const Value mods = Value::array({"ctrl", "command"});
    EXPECT_EQ(handle(app, "test.events", Value::object())["result"],
              Value::array({Value::array({{{"key", "A"}, {"mods", mods}, {"pressed", true}},
                                          {{"key", "A"}, {"mods", mods}, {"pressed", false}}}),
                            Value::array({{{"text", "a\xF0\x9F\x98\x80"}}})}));
    // Reading the log empties it, so a caller gets the frames since its last call.
    EXPECT_EQ(handle(app, "test.events", Value::object())["result"], Value::array());
    const Value ui = handle(app, "ui.inspect", Value::object())["result"]["ui"];
    // These are the values the interface starts with, as nothing in this test sets them.
    EXPECT_EQ(ui["language"], "fr");
    EXPECT_EQ(ui["units"], "millimeters");
    EXPECT_EQ(ui["openPanel"], nullptr);
}

// The queued pointer events as (kind, x, y): "m" a move, "p"/"r" a press/release of button b.
std::vector<std::string> pointer_events(const BrivaneApp& app) {
    // Writes the events as short strings, so that a failed comparison can be read directly. The
    // digit after "p" or "r" is the button's number in its enumeration: 0 primary, 1 secondary, 2
    // middle. Events that do not come from the pointer are left out.
    std::vector<std::string> out;
    for (const input::Event& e : app.input_queue) {
        if (auto* m = std::get_if<input::PointerMoved>(&e)) out.push_back(fmt::format("m {} {}", m->x, m->y));
        if (auto* b = std::get_if<input::PointerButton>(&e))
            out.push_back(fmt::format("{}{} {} {}", b->pressed ? "p" : "r", static_cast<int>(b->button), b->x, b->y));
    }
    return out;
}

TEST(Control, ClicksAndDrags) {
    using Events = std::vector<std::string>;
    struct Case {
        const char* method;
        Value params;
        Events events;
    };
    // Missing coordinates are 0. A count must be a whole number of at least 1: 0 and 2.0 both give
    // one click. A drag makes at least one move, even with 0 steps. With 2 steps to (4, 8) it
    // passes (2, 4) and ends exactly on the target, where the release follows.
    const Case cases[] = {
        {"ui.click", {{"x", 3}, {"y", 4}}, {"m 3 4", "p0 3 4", "r0 3 4"}},
        {"ui.click", {{"button", "right"}}, {"m 0 0", "p1 0 0", "r1 0 0"}},
        {"ui.click", {{"button", "secondary"}}, {"m 0 0", "p1 0 0", "r1 0 0"}},
        {"ui.click", {{"button", "middle"}}, {"m 0 0", "p2 0 0", "r2 0 0"}},
        {"ui.click", {{"button", "left"}, {"count", 0}}, {"m 0 0", "p0 0 0", "r0 0 0"}},
        {"ui.click", {{"count", 2}}, {"m 0 0", "p0 0 0", "r0 0 0", "p0 0 0", "r0 0 0"}},
        {"ui.click", {{"count", 2.0}}, {"m 0 0", "p0 0 0", "r0 0 0"}},
        {"ui.click", nullptr, {"m 0 0", "p0 0 0", "r0 0 0"}},
        {"ui.drag", {{"x", 10}, {"y", 10}, {"steps", 0}}, {"m 10 10", "p0 10 10", "m 0 0", "r0 0 0"}},
        {"ui.drag", {{"toX", 4}, {"toY", 8}, {"steps", 2}}, {"m 0 0", "p0 0 0", "m 2 4", "m 4 8", "r0 4 8"}},
    };
    for (const Case& c : cases) {
        BrivaneApp app = make_app();
        EXPECT_EQ(handle(app, c.method, c.params), NULL_OK);
        EXPECT_EQ(pointer_events(app), c.events) << c.method << " " << c.params.dump();
    }
    // Steps stop at 10000. A value that is not a whole number, or is negative, falls back to 8,
    // and so does the string "3".
    const std::pair<Value, std::size_t> steps[] = {{100000, 10000}, {2.5, 8}, {-1, 8}, {"3", 8}, {3, 3}};
    for (const auto& [value, moves] : steps) {
        BrivaneApp app = make_app();
        handle(app, "ui.drag", {{"toX", 1}, {"steps", value}});
        // The 3 are the move to the start, the press and the release, which surround the moves of
        // the drag.
        EXPECT_EQ(app.input_queue.size(), moves + 3) << value.dump();
    }
    // The count stops at 100 press-and-release pairs.
    BrivaneApp app = make_app();
    handle(app, "ui.click", {{"count", 1000000}});
    // The pointer moves into place once, before the pairs, which makes 201 events. The calls below
    // add to the same queue, so theirs start at index 201.
    EXPECT_EQ(app.input_queue.size(), 1u + 2 * 100);
    handle(app, "ui.move", {{"x", 1.5}, {"y", "2"}});
    handle(app, "ui.text", {{"text", 5}});
    // A coordinate given as a string reads as 0, and a text that is not a string as empty; neither
    // is refused.
    EXPECT_EQ(app.input_queue[201], input::Event(input::PointerMoved{1.5f, 0}));
    EXPECT_EQ(app.input_queue[202], input::Event(input::Text{""}));
    // Converting a double outside the range of `float` is undefined in C++, so the value has to be
    // limited before the conversion.
    handle(app, "ui.move", {{"x", 1e300}, {"y", -1e300}});  // beyond single precision: its limits
    EXPECT_EQ(app.input_queue[203], input::Event(input::PointerMoved{FLT_MAX, -FLT_MAX}));
}

TEST(Control, Pointer) {
    BrivaneApp app = make_app();
    const auto error = [](std::string text) { return Value{{"error", std::move(text)}, {"ok", false}}; };
    EXPECT_EQ(handle(app, "ui.pointer", Value::object()), error("missing `events`"));
    // An empty list is valid. The error comes from the answer, which is put together with
    // `document.inspect` and so needs an open document.
    EXPECT_EQ(handle(app, "ui.pointer", {{"events", Value::array()}}),
              error("command `document.inspect` is not available right now: no document open"));
    ASSERT_EQ(handle(app, "command", {{"command", "file.new"}})["ok"], true);
    // With a document, an empty list works as a query: it changes nothing and returns the tool and
    // the selection.
    const Value answer = handle(app, "ui.pointer", {{"events", Value::array()}});
    EXPECT_EQ(answer["ok"], true);
    EXPECT_EQ(answer["result"]["tool"], "selection");
    EXPECT_TRUE(answer["result"].contains("selection"));
    // Each accepted kind is sent once, with both spellings of the double click. Coordinates may be
    // left out, and an event may bring its own modifiers.
    const Value kinds = Value::array({{{"kind", "move"}, {"x", 1}},
                                      {{"kind", "down"}},
                                      {{"kind", "drag"}},
                                      {{"kind", "up"}, {"mods", {{"shift", true}}}},
                                      {{"kind", "dblclick"}},
                                      {{"kind", "doubleclick"}}});
    // The modifiers shared by the whole list are an array here where an object is expected; the
    // call still succeeds.
    EXPECT_EQ(handle(app, "ui.pointer", {{"events", kinds}, {"mods", Value::array({true})}})["ok"], true);
    // An event without a kind, and one that is not an object at all, both read as the empty kind,
    // which is why the name in the message is blank.
    EXPECT_EQ(handle(app, "ui.pointer", {{"events", Value::array({{{"x", 1}}})}}), error("unknown pointer kind ``"));
    EXPECT_EQ(handle(app, "ui.pointer", {{"events", Value::array({5})}}), error("unknown pointer kind ``"));
    EXPECT_EQ(handle(app, "ui.pointer", {{"events", Value::array({{{"kind", "hover"}}})}}),
              error("unknown pointer kind `hover`"));
    // Screen positions have to be converted through the canvas, and no frame has been run in this
    // test to lay one out.
    EXPECT_EQ(handle(app, "ui.pointer", {{"events", Value::array({{{"kind", "down"}, {"space", "screen"}}})}}),
              error("no canvas yet"));
}

TEST(Control, ToolsAndCommands) {
    BrivaneApp app = make_app();
    const Value groups = handle(app, "ui.tool.list", Value::object())["result"];
    ASSERT_EQ(groups.size(), 21u);
    std::size_t tools = 0;
    for (const Value& g : groups) tools += g.size();
    EXPECT_EQ(tools, 37u);  // every id of the panel is in the catalogue
    // Separators stay in the list as empty groups, so a group's index here is the same as its
    // slot's in the toolbar.
    for (std::size_t separator : {5, 12, 16}) EXPECT_EQ(groups[separator], Value::array());
    EXPECT_EQ(groups[0][0]["id"], "selection");
    EXPECT_EQ(groups[20][0]["id"], "zoom");
    EXPECT_EQ(groups[0][0].size(), 4u);
    // The engine's rows, then the interface's own.
    const Value commands = handle(app, "engine.commands", Value::object())["result"];
    // Taken from the same session in the same state, so that fields which depend on it, such as
    // `enabled`, agree with the reply.
    const Value engine_rows = app.session.commands_value();
    ASSERT_EQ(commands.size(), engine_rows.size() + std::size(brivane::ui::menus::UI_COMMANDS));
    // The engine's rows come first, unchanged and in their own order, so the interface's rows
    // start at index `engine_rows.size()`.
    EXPECT_EQ(Value(commands.begin(), commands.begin() + engine_rows.size()), engine_rows);
    EXPECT_EQ(commands[engine_rows.size()], (Value{{"enabled", true},
                                                   {"id", "app.newDocumentDialog"},
                                                   {"label", "New Document…"},
                                                   {"params", "{}"},
                                                   {"shortcut", "Cmd+N"},
                                                   {"ui", true}}));
    EXPECT_EQ(commands.back()["ui"], true);
    EXPECT_EQ(handle(app, "ui.tool.select", {{"tool", "rectangle"}})["ok"], true);
    // Read back through `ui.inspect`, so the choice is known to have reached the session and not
    // just been answered.
    EXPECT_EQ(handle(app, "ui.inspect", Value::object())["result"]["tool"], "rectangle");
    // The page export is an interface action: without a document it has nothing to draw.
    EXPECT_EQ(handle(app, "app.export", {{"page", 1}}), (Value{{"error", "no document"}, {"ok", false}}));
}

TEST(Control, InspectView) {
    BrivaneApp app = make_app();
    EXPECT_EQ(handle(app, "ui.inspect", Value::object())["result"]["view"], nullptr);
    handle(app, "command", {{"command", "file.new"}});
    const Value view = handle(app, "ui.inspect", Value::object())["result"]["view"];
    // No frame has run yet, so this is the view a new document starts with, and it can be read
    // before anything is drawn.
    EXPECT_EQ(view["zoom"], 0.5);
    EXPECT_EQ(view["origin"], (Value{{"x", -100.0}, {"y", -100.0}}));
    // A frame rate that is not a number is reported as null, as the window's width is, because
    // JSON cannot hold it.
    app.fps = std::nan("");
    EXPECT_EQ(handle(app, "ui.inspect", Value::object())["result"]["perf"]["fps"], nullptr);
}

}  // namespace

}  // namespace control_test
