#pragma once
// Layout over ImGui's windows: edge areas around a central area, a splitter with limits,
// borderless and foreground areas, wrapping rows, rows aligned to the end (mirrored for
// right-to-left), scroll areas sized from the last frame, grids of labelled fields, popups with
// size limits, and a modal layer that holds two modals at once. The arithmetic is in free
// functions and small classes that tests use without a frame.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/kit/memory.h"
#include "ui/kit/painter.h"

namespace brivane::ui::kit {

// The window cut into bars along its edges, in the order they are taken; what is left is the
// central area. A bar never takes more than is left.
class EdgeAreas {
public:
    explicit EdgeAreas(Rect whole) : left_(whole) {}
    Rect top(float height);
    Rect bottom(float height);
    Rect left(float width);
    Rect right(float width);
    Rect central() const { return left_; }

private:
    Rect left_;
};

// The panel dock's width limits.
inline constexpr float DOCK_MIN_WIDTH = 220;
inline constexpr float DOCK_MAX_WIDTH = 420;

// A width after a splitter drag of `delta` points, within the limits; a width not yet valid
// comes back to the nearest limit.
float split_width(float width, float delta, float min, float max);

// Places items of given widths left to right and wraps to a new row when the next would pass
// the available width; the first item of a row always stays on it.
class WrapRow {
public:
    WrapRow(float available, float spacing) : available_(available), spacing_(spacing) {}
    // Whether the item goes on the current row (else it starts a new one).
    bool next(float width);
    int rows() const { return rows_; }

private:
    float available_, spacing_;
    float x_ = 0;
    int rows_ = 0;
};

enum class Align { Start, End };

// The left edges of a row of items in [left, right] with `spacing` between them, the first
// item at the start. Right-to-left mirrors the row: the start is the right edge and the first
// item is the rightmost.
std::vector<float> row_positions(std::span<const float> widths, float spacing, float left, float right, Align align,
                                 bool rtl);

// `r` moved as little as puts it inside `bounds`: a popup that would open past an edge of the
// window comes back in. One wider or taller than `bounds` starts at its left or top edge.
Rect keep_inside(Rect r, Rect bounds);

// A scroll area's height: what its content took last frame, at most `max_height`; `max_height`
// before the first frame.
float scroll_area_height(std::optional<float> last_content, float max_height);

// The modals open at once, lowest first: at most two (a dialog, and About above it).
class ModalLayer {
public:
    static constexpr std::size_t MAX_OPEN = 2;
    struct Modal {
        std::string id;
        bool closes_on_backdrop = true;
    };
    // Opens a modal above the others; one already open moves to the top. With two open the
    // upper is replaced.
    void open(std::string id, bool closes_on_backdrop = true);
    void close(std::string_view id);
    bool is_open(std::string_view id) const;
    // The upper modal's id; empty when none is open.
    std::string_view top() const;
    // A click on the backdrop closes the upper modal when it allows that; true when it closed.
    bool backdrop_clicked();
    const std::vector<Modal>& open_modals() const { return open_; }

private:
    std::vector<Modal> open_;
};

// The longest start of `text`, cut between grapheme clusters, that fits `width` with "…" after
// it, by `measure` (the width of a text); `text` itself when it fits. An empty start gives "…".
std::string shorten(std::string_view text, float width, const std::function<float(std::string_view)>& measure);

// ---- over ImGui (need a frame)

// The room a text has on the rest of the current row: none (infinite) in a window that takes the
// size of its content (a dialog, a popup, a tooltip: those grow instead).
float text_room();
// `shown` as it fits `width` in the current font, by `shorten`.
std::string fit_text(std::string_view shown, float width);

// The rule for texts that do not fit their place, for the item just laid out: when `cut`, it shows
// `whole` shortened with "…": hovering it shows the whole text, and the widget log notes it.
// `shown`: what the item shows, when its record holds the whole text.
void shortened(std::string_view whole, bool cut, std::string_view shown = {});

// Rows that wrap: the next item, `width` wide, follows the last one on its row when it fits in
// what is left of the row (`spacing` between them), else it starts the next row.
void next_in_row(float width, float spacing);

// A borderless window over `r` with no padding and no background of its own (its caller
// paints one); `end_area` must follow, whatever this returns. A foreground area stays above
// the others.
bool begin_area(const char* id, Rect r, bool foreground = false);
void end_area();

// A vertical splitter handle over `handle`; returns the width after this frame's drag.
// `grows_left`: dragging left makes the width larger (a dock on the right).
float splitter(const char* id, Rect handle, float width, float min, float max, bool grows_left);

// A scroll area at most `max_height` high, sized to its content of the last frame.
bool begin_scroll_area(const char* id, float max_height, float width = 0);
void end_scroll_area();

// A grid of labelled fields: `field` starts a row with its label and leaves the cursor in the
// value column.
bool begin_field_grid(const char* id, float label_width);
void field(std::string_view label);
void end_field_grid();

// A popup whose size stays within `min` and `max`; `end_popup` only when this returned true.
// Popups the kit begins (these, menus) have the shadow `popup_shadow_key` holds in the kit's
// memory under them; the theme puts it there. They lie inside the window: one that would pass
// an edge is moved back in, one taller or wider than the window scrolls; Escape closes the
// uppermost.
bool begin_popup(const char* id, Vec2 min, Vec2 max);
bool begin_popup(const char* id);
void end_popup();
MemoryKey popup_shadow_key();
// For popups begun by ImGui calls of their own: `before_popup` just before the call with the
// popup's id, `after_popup` with what it returned just after it was begun. `placed`: the popup's
// place is left to the kit (false for menus, which ImGui keeps inside the window itself).
// `below`: the popup opens below this line (a menu of a bar, below its title) and is no taller
// than the room under it; what does not fit scrolls.
bool before_popup(unsigned int imgui_id, bool placed = true, std::optional<float> below = std::nullopt);
void after_popup(bool shadowed);

// The value a closed drop-down shows on its face, in `box` (the face left of its arrow), for the
// drop-down item just laid out and logged: in the body font at `size` (that of the labels beside
// it; the body size when none), laid out by the interface's text layer as given (every character
// kept: the caller's translated text, or data that is never translated), one line centred on the
// box, shortened with "…" when wider than the box by the fitting rule (`shortened`). `painter`
// paints into the drop-down's window.
void closed_value(Painter& painter, std::string_view value, Rect box, Rgba colour,
                  std::optional<float> size = std::nullopt);
// The face of a closed drop-down over `box`, the one every drop-down shows: the field's fill (the
// hover fill when `hot`), its border, and the chevron in a cell of its own at the right end,
// dimmed by `alpha` with the rest of a disabled item. Its value goes in `face_value_box(box)`.
void dropdown_face(Painter& painter, Rect box, bool hot, float alpha = 1);
Rect face_value_box(Rect box);
// The size a window's labels are drawn at (ImGui's text, in the kit's points), and the size a
// closed drop-down shows its value at when given none: a dialog's (inside a modal) at its labels'
// size, a panel's at the body size.
float label_size();
float face_size();
// Whether a modal's content is being drawn.
bool inside_modal();

// ImGui's drop-down under the popup rule: its list no larger than the window, shadowed, closed
// by Escape (ImGui opens it below or above its box, inside the window). Its face is
// `dropdown_face`, showing `preview` as `closed_value` does, and is logged as a "combo" under
// `key`. `end_combo` only when this returned true.
bool begin_combo(const char* label, std::string_view preview, std::string_view key);
void end_combo();

// Draws the layer's modals over `screen`, each over a backdrop of `dim`; `content` draws a
// modal's inside by its id. A click on the upper backdrop closes the upper modal when it allows.
void show_modals(ModalLayer& layer, Rect screen, Rgba dim, const std::function<void(const std::string&)>& content);
// The same for the one modal `id` (nothing when it is not open), for layers whose modals are
// drawn by different modules: each modal's windows are named by its id, so a modal keeps them
// when one below it opens or closes. True when its backdrop was clicked while it was the upper
// modal and allows that: it is closed then. `content_key` names what the modal shows (a
// dialog's id): each content has a window of its own, so that it takes its own size rather than
// the last one's. A modal is not drawn in a frame whose content would give it another size in the
// next (a first frame, a table settling its columns): that frame is laid out unseen and another
// follows at once.
bool show_modal(ModalLayer& layer, std::string_view id, Rect screen, Rgba dim, const std::function<void()>& content,
                std::string_view content_key = {});

}  // namespace brivane::ui::kit
