#pragma once
// The toolkit's text field: user text kept as UTF-8 in a `std::string`, shaped and drawn by the
// interface text layer, edited from the frame's own events (`input::Text` for what is typed or
// committed by an input method, `input::KeyEvent` for keys). ImGui's `InputText` stores 16-bit
// characters and would turn every character above U+FFFF into U+FFFD, so no user text goes
// through it; ImGui gives the field its id, hover, clipping and draw list only.
//
// The caret and the selection are byte offsets that always fall on grapheme cluster boundaries:
// Backspace, Delete and the arrows move over an "é" written e + U+0301 or a flag as one.
// Fields show their text in logical order; a right-to-left run is shaped right to left and drawn
// where it falls. Arrows move in logical order.
//
// Bad input: typed text that is not UTF-8 is repaired (U+FFFD); control characters other than
// line breaks and tabs are dropped; a single-line field turns line breaks and tabs into spaces. A
// caret or selection outside the text, or inside a character or cluster, is clamped to the
// nearest boundary before it is used.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/input.h"
#include "ui/kit/response.h"
#include "ui/kit/text.h"

namespace brivane::ui::kit {

// The caret and the other end of the selection, as byte offsets; equal when nothing is selected.
struct TextCursor {
    std::size_t caret = 0;
    std::size_t anchor = 0;
    bool has_selection() const { return caret != anchor; }
    std::size_t start() const { return caret < anchor ? caret : anchor; }
    std::size_t end() const { return caret < anchor ? anchor : caret; }
    bool operator==(const TextCursor&) const = default;
};

// Grapheme cluster steps through UTF-8 text (ICU's character break rules).
namespace graphemes {
// The boundary after `at` (the end of the text at most) and before it (0 at least).
std::size_t next(std::string_view text, std::size_t at);
std::size_t previous(std::string_view text, std::size_t at);
// `at` moved back to the start of the cluster it falls in, within the text.
std::size_t floor(std::string_view text, std::size_t at);
}  // namespace graphemes

// Words (ICU's word break rules): the start of the word before `at`, the end of the word after
// it, and the word (or the run of spaces or punctuation) around it.
namespace words {
std::size_t previous_start(std::string_view text, std::size_t at);
std::size_t next_end(std::string_view text, std::size_t at);
TextCursor around(std::string_view text, std::size_t at);
}  // namespace words

// The field's text laid out: one galley per paragraph (a multi-line field's text split at its
// line breaks), stacked top to bottom. A paragraph's galley is kept for as long as its text,
// width and format stay the same, so an edit lays out the paragraph it touches and no other.
// Positions are in points from the top left of the first paragraph.
class FieldLayout {
public:
    struct Options {
        TextFormat format;
        bool multiline = false;
        float wrap_width = std::numeric_limits<float>::infinity();  // multi-line fields wrap
        bool operator==(const Options&) const = default;
    };

    // Lays `text` out, reusing what an earlier layout of the same options kept.
    void update(TextContext& ctx, std::string_view text, const Options& options);

    // The caret's place: its x and its row's top and bottom.
    struct Caret {
        float x = 0, top = 0, bottom = 0;
    };
    Caret caret(std::size_t at) const;
    // The cluster boundary nearest to a point.
    std::size_t hit(Vec2 at) const;
    // The start and end of the visual row holding the boundary.
    std::pair<std::size_t, std::size_t> row_range(std::size_t at) const;
    // The boundary in the row `rows` rows above (negative) or below the caret's, nearest to `x`;
    // past the first or last row: the text's start or end.
    std::size_t vertical(std::size_t at, int rows, float x) const;
    // The rectangles a selected range covers, one per run of adjacent clusters on a row.
    std::vector<Rect> selection_rects(std::size_t start, std::size_t end) const;

    Vec2 size() const { return size_; }
    float row_height() const { return row_height_; }
    std::size_t row_count() const;
    // Paints the paragraphs that meet `visible` (in layout points), with the layout's top left
    // at `origin`.
    void paint(TextContext& ctx, Painter& painter, Vec2 origin, Rect visible) const;
    // How many paragraphs the last update laid out anew (benchmarks and tests).
    std::size_t relaid() const { return relaid_; }

private:
    struct Span {
        std::size_t start = 0, end = 0;  // bytes of the text
        float left = 0, right = 0;
        bool rtl = false;
    };
    struct RowInfo {
        std::size_t start = 0, end = 0;  // bytes of the text, the line break left out
        float top = 0, bottom = 0, x0 = 0;
        bool newline = false;
        std::vector<Span> spans;  // in logical order
    };
    struct Paragraph {
        std::size_t start = 0, end = 0;  // bytes of the text, the line break left out
        float top = 0;
        GalleyRef galley;
        std::vector<RowInfo> rows;  // offsets relative to the paragraph, tops relative to it
    };
    const RowInfo* row_at(std::size_t at, std::size_t* paragraph = nullptr) const;
    float row_x(const RowInfo& row, std::size_t local) const;
    void lay_paragraph(TextContext& ctx, std::string_view text, Paragraph& p);

    std::vector<Paragraph> paragraphs_;
    std::string text_;
    Options options_;
    std::uint64_t generation_ = 0;
    Vec2 size_;
    float row_height_ = 0;
    std::size_t relaid_ = 0;
};

// What editing does with the clipboard: reading for a paste, writing for a copy or cut. The
// defaults go through the toolkit's clipboard (ImGui's, which the window joins to the system
// clipboard; without a window, a text kept in the process). A read that gives nothing pastes
// nothing.
struct ClipboardHooks {
    std::function<std::optional<std::string>()> read;
    std::function<void(const std::string&)> write;
};
ClipboardHooks& clipboard_hooks();

// How one event changes a field.
struct EditRules {
    bool multiline = false;
    bool read_only = false;
    // Rows a page key moves (multi-line fields).
    int page_rows = 10;
};

// What one event did.
struct EditOutcome {
    bool changed = false;       // the text changed
    bool moved = false;         // the caret or selection changed
    bool enter = false;         // Enter was pressed
    bool escape = false;        // Escape was pressed
    bool tab = false;           // Tab was pressed (`shift` on the key: Shift+Tab)
};

// The field's editing state between frames, beside its text.
struct EditState {
    TextCursor cursor;
    std::optional<float> preferred_x;  // where vertical moves aim, from the first of them
};

// Applies one event to the text and its caret. `layout` (of the text as it is before the event)
// places rows for Home/End and vertical moves; without one, a row is a line of the text.
EditOutcome apply_event(std::string& text, EditState& state, const input::Event& event, const EditRules& rules,
                        const FieldLayout* layout = nullptr);

// The caret and selection made valid for `text`: inside it and on cluster boundaries.
TextCursor clamp_cursor(std::string_view text, TextCursor cursor);

// What a text field reports for one frame.
struct TextFieldResponse {
    Response item;                    // hover, clicks, rectangle and id
    bool changed = false;             // the text changed this frame
    bool activated = false;           // the field took the keyboard focus this frame
    bool deactivated = false;         // it gave the focus up this frame
    bool deactivated_after_edit = false;  // … and its text was edited while it had the focus
    bool enter_pressed = false;       // Enter was pressed in it this frame
    bool escape_pressed = false;      // Escape was pressed in it this frame
    // Tab or Shift+Tab (`tab_back`) ended the editing this frame (fields made with `tab_ends`).
    bool tab_pressed = false;
    bool tab_back = false;
    bool has_focus = false;
    // The text as laid out this frame (good until the field is laid out again) and where the
    // layout's top left lies on the screen: what a caller places things beside the text with.
    const FieldLayout* layout = nullptr;
    Vec2 text_origin;
};

// The text field holding the keyboard focus, as the last field laid out recorded it: whether
// there is one, whether it is multi-line, and its id. The menus send the Edit menu's cut, copy
// and paste to a focused field as `Cut`, `Copy` and `Paste` key events; a dialog lets Enter
// insert a line break rather than confirm while a multi-line field has the focus.
struct TextFocus {
    std::uint32_t id = 0;
    bool multiline = false;
    std::uint64_t frame = 0;  // the toolkit frame that recorded it
    bool any() const { return id != 0; }
};
// The record of this frame once a focused field was laid out in it, else of the last frame.
TextFocus text_focus();
bool multiline_text_focused();
// Takes the focus from whichever field has it (a dialog closing, Escape elsewhere).
void clear_text_focus();
// Hands the focus to the field `id` (Tab moving on): it has the keyboard from now on, selects
// its whole text when it is next laid out, and reads no key of the frame that handed it over,
// whether it is laid out before or after the field that gave it up.
void hand_text_focus(std::uint32_t id);

// A text field, set up by its builder calls and laid out by `show`.
class TextField {
public:
    // A field identified by `key` (an English key: the widget log lists it under that key).
    static TextField singleline(std::string_view key);
    static TextField multiline(std::string_view key);

    // Shown dimmed while the text is empty.
    TextField& hint(std::string_view english);
    // Can be focused, selected and copied from, never changed.
    TextField& read_only(bool on = true);
    // A disabled field takes no input and shows its text dimmed.
    TextField& enabled(bool on = true);
    // The field's width in points; the available width when not given.
    TextField& width(float points);
    // A multi-line field's height in rows of text; it scrolls beyond them.
    TextField& rows(int count);
    // A multi-line field that grows with its text instead of scrolling: `rows` is then its least
    // height, and the window around it scrolls to keep the caret in view.
    TextField& grow(bool on = true);
    TextField& font(FontSelection font);
    // Takes the keyboard focus this frame (a dialog's first field).
    TextField& focus();
    // Tab and Shift+Tab end the editing of a single-line field, as Enter does, and are reported
    // (`tab_pressed`, `tab_back`); the keys after them in the frame are left alone.
    TextField& tab_ends(bool on = true);
    // Puts the caret and the selection here this frame, before the frame's keys: a text that
    // came back from an undo shows its caret where the change was.
    TextField& place(TextCursor cursor);

    // Lays the field out at the cursor, edits `text` with the frame's events and draws it.
    TextFieldResponse show(std::string& text);

private:
    TextField(std::string_view key, bool multiline);
    std::string key_;
    std::string hint_;
    bool multiline_ = false;
    bool read_only_ = false;
    bool enabled_ = true;
    bool focus_ = false;
    bool grow_ = false;
    bool tab_ends_ = false;
    std::optional<TextCursor> place_;
    std::optional<float> width_;
    int rows_ = 4;
    std::optional<FontSelection> font_;
};

// The single-line field with its defaults.
TextFieldResponse text_edit(std::string_view key, std::string& text, std::string_view hint = {});
// The multi-line field `rows` rows high.
TextFieldResponse text_edit_multiline(std::string_view key, std::string& text, int rows = 4,
                                      std::string_view hint = {});

// How long the caret shows and hides, seconds.
inline constexpr double CARET_BLINK = 0.5;

}  // namespace brivane::ui::kit
