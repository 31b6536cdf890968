#pragma once
// The widget log of test runs (BRIVANE_UI_TEST): one record per widget per frame, so that a
// test can find a control by its English key and click it where it is.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "ui/kit/painter.h"

namespace brivane::ui::kit {

struct WidgetRecord {
    std::uint32_t id = 0;  // the toolkit id
    std::string kind;      // "button", "checkbox", "menuItem" …
    std::string key;       // the English text
    std::string text;      // the text shown
    Rect rect;             // window points
    bool enabled = true;
    bool checked = false;
    bool focused = false;
    bool asIs = false;  // the text is shown as it is (data, or already in the interface language)
    // Where the item can be seen: the clip rectangle of the window (and table cell) holding it,
    // and whether that window scrolls vertically (its items may lie above or below it).
    Rect clip{};
    bool scrolls = false;
    // The whole text when the item shows it shortened with "…" (`cut`); else the shown text.
    std::string full{};
    bool cut = false;
    // The item shows a tooltip on hover; the item lies in a tooltip (is what one shows).
    bool tooltip = false;
    bool inTooltip = false;
    // Another window (a modal's backdrop, a flyout, a popup) lies over the item's centre: it
    // cannot be pointed at.
    bool covered = false;
    const void* window = nullptr;  // the toolkit's root window holding it (not in the JSON)

    // {"asIs", "covered", "inTooltip", "tooltip" (each only when true), "checked", "clip": [x, y, w, h], "cut",
    //  "enabled", "focused", "full", "id", "key", "kind", "rect": [x, y, w, h], "scrolls", "text"}
    json::Value to_value() const;
};

class WidgetLog {
public:
    // A frame's layout begins (what an interrupted frame left is dropped), and ends: what it
    // recorded becomes the last frame's log.
    void begin_frame() {
        current_.clear();
        tipped_.clear();
    }
    void end_frame();
    // A record without a clip rectangle takes the current window's, when there is one.
    void record(WidgetRecord r);
    // This frame's last record of the toolkit item `id` at `rect`; none when it was not recorded.
    WidgetRecord* recorded(std::uint32_t id, const Rect& rect);
    const std::vector<WidgetRecord>& last() const { return last_; }
    const std::vector<WidgetRecord>& current() const { return current_; }
    // The last frame's first widget with this English key that no window covers (else the first
    // covered one); none when absent.
    const WidgetRecord* find(std::string_view key) const;
    // Notes that the toolkit item `id` at `rect` shows a tooltip on hover: its record says so once
    // the frame ends (an item not recorded gets a record of kind "hoverArea", so that it can be
    // found).
    void note_tooltip(std::uint32_t id, const Rect& rect);
    // The last frame's log as a JSON array.
    json::Value to_value() const;

private:
    std::vector<WidgetRecord> last_, current_;
    std::vector<WidgetRecord> tipped_;
};

// The log the kit's widgets write to; none outside test runs.
WidgetLog* active_log();
void set_active_log(WidgetLog* log);

// Records the last item (its id, rectangle and focus from the toolkit) when a log is active.
void log_item(std::string_view kind, std::string_view key, std::string_view text, bool enabled = true,
              bool checked = false);
// Notes on the last item's record that it shows `whole` shortened with "…" as `shown` (when
// given: the record's text is what the item showed).
void log_cut(std::string_view whole, std::string_view shown = {});
// The same for an item that shows data as stored (a swatch, style, layer or font name), marked as
// shown as it is.
void log_data(std::string_view kind, std::string_view key, std::string_view text, bool enabled = true,
              bool checked = false);
// Notes that the item `id` at `rect` (by default the last item) shows a tooltip on hover.
void log_tooltip(std::uint32_t id, const Rect& rect);
void log_tooltip();

}  // namespace brivane::ui::kit
