#pragma once
// The interface every canvas tool implements, and what passes between a tool and the session.
//
// A tool never changes the document: the session hands it pointer and key input with a
// read-only `ToolContext` and carries out the `Action`s it answers, in order. The canvas asks
// it for the overlays to draw and the cursor to show. Positions reaching a tool are canvas
// points (tools/layout.h); commands a tool emits take spread coordinates. Tolerances are given
// in screen pixels and become points by dividing by max(zoom, 1e-9).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "doc/ids.h"
#include "doc/rgb.h"
#include "geom/path.h"
#include "geom/primitives.h"
#include "json/fields.h"
#include "json/nlohmann.h"
#include "json/value.h"
#include "tools/layout.h"

namespace brivane::doc {
struct Document;
struct Selection;
}  // namespace brivane::doc

namespace brivane::compose {
class Cache;
}

namespace brivane::tools {

enum class PointerPhase : std::uint8_t { Press, Drag, Release, Hover, DoubleClick };

// The modifier keys held. JSON (the control server's synthetic input): an object of optional
// booleans "shift", "alt", "cmd", "ctrl", "space" (unknown keys ignored), or an array of up to
// five booleans in that order.
struct Mods {
    bool shift = false;
    bool alt = false;
    bool cmd = false;
    bool ctrl = false;
    bool space = false;

    // From text, refusing a key given twice ("duplicate field `shift`").
    static json::Result<Mods> from_text(std::string_view text);
    // From a parsed tree (where a repeated key has already kept its last value).
    static json::Result<Mods> from_json(const json::Value& v);

    static constexpr auto json_fields() {
        return json::fields<Mods>("Mods", BV_FIELD(Mods, shift), BV_FIELD(Mods, alt), BV_FIELD(Mods, cmd),
                                  BV_FIELD(Mods, ctrl), BV_FIELD(Mods, space));
    }
    bool operator==(const Mods&) const = default;
};

// The keys a tool handles; other keys never reach it.
enum class ToolKey : std::uint8_t {
    Enter,
    Escape,
    Backspace,
    Delete,
    ArrowUp,
    ArrowDown,
    ArrowLeft,
    ArrowRight,
    Home,
    End,
    Tab
};

struct PointerEvent {
    geom::Point pos;  // canvas coordinates
    PointerPhase phase = PointerPhase::Hover;
    Mods mods;
};

// What a tool asks the session to do.
struct Action {
    struct Begin {
        std::string label;  // the undo step's label: "Move", "Resize" ...
    };
    struct Preview {
        std::string id;
        json::Value params;
    };
    struct Commit {};
    struct Cancel {};
    struct Run {
        std::string id;
        json::Value params;
    };
    struct OpenDialog {
        std::string dialog;  // "cmd:" + a command id names that command's parameter form
        json::Value values;
    };
    struct SetTool {
        std::string id;
    };
    struct View {
        json::Value request;  // "pan", "powerZoom", "zoomAt", "factor", "at", "spread"
    };
    using Value = std::variant<Begin, Preview, Commit, Cancel, Run, OpenDialog, SetTool, View>;

    Value value;

    template <class T>
        requires std::is_constructible_v<Value, T&&> Action(T&& v) : value(std::forward<T>(v)) {}
};

// What the canvas draws over the pages for the current tool, in canvas coordinates.
struct Overlay {
    struct Marquee {
        geom::Rect rect;
    };
    struct Path {
        geom::PathData path;
        std::optional<doc::Rgb8> color;  // none: the canvas's own overlay colour
    };
    struct Line {
        geom::Point from;
        geom::Point to;
        doc::Rgb8 color;
        bool dashed = false;
    };
    struct Label {
        std::string text;  // in English; with `values`, a template the canvas translates, then fills
        geom::Point at;
        std::vector<std::string> values{};  // lengths and numbers as the tool writes them, with a point
    };
    struct Guide {
        geom::Point from;
        geom::Point to;
    };
    struct Measure {
        std::string text;
        geom::Point from;
        geom::Point to;
    };
    using Value = std::variant<Marquee, Path, Line, Label, Guide, Measure>;

    Value value;

    template <class T>
        requires std::is_constructible_v<Value, T&&> Overlay(T&& v) : value(std::forward<T>(v)) {}
};

// The cursor codes the canvas turns into system cursors.
namespace cursor {
inline constexpr std::uint8_t ARROW = 0;
inline constexpr std::uint8_t DIRECT = 1;
inline constexpr std::uint8_t MOVE = 2;
inline constexpr std::uint8_t CROSSHAIR = 3;
inline constexpr std::uint8_t RESIZE_EW = 4;
inline constexpr std::uint8_t RESIZE_NS = 5;
inline constexpr std::uint8_t RESIZE_NWSE = 6;
inline constexpr std::uint8_t RESIZE_NESW = 7;
inline constexpr std::uint8_t ROTATE = 8;
inline constexpr std::uint8_t PEN = 9;
inline constexpr std::uint8_t IBEAM = 10;
inline constexpr std::uint8_t HAND_OPEN = 11;
inline constexpr std::uint8_t HAND_CLOSED = 12;
inline constexpr std::uint8_t ZOOM_IN = 13;
inline constexpr std::uint8_t ZOOM_OUT = 14;
inline constexpr std::uint8_t EYEDROPPER = 15;
inline constexpr std::uint8_t COPY = 16;
inline constexpr std::uint8_t PLACE = 17;
inline constexpr std::uint8_t NOT_ALLOWED = 18;
}  // namespace cursor

// Screen-pixel tolerances.
inline constexpr double HIT_TOLERANCE_PX = 4.0;

// The canvas view's settings a tool sees: zoom, snapping and smart guides.
struct ViewSettings {
    double zoom = 1.0;       // screen pixels per point
    double snap_zone = 4.0;  // screen pixels; snapping is off unless positive and finite
    bool snapToGuides = true;
    bool snapToDocumentGrid = false;
    bool guides = true;
    bool smartGuides = true;
    bool alignEdges = true;
    bool alignCenters = true;
    bool smartDimensions = true;
    bool smartSpacing = true;
    std::uint8_t units = 0;
};

// The read-only view of the active document a tool gets with every call.
struct ToolContext {
    ViewSettings view{};
    std::optional<doc::LayerId> layer{};  // where new items go
    const doc::Document& doc;
    const doc::Selection& selection;
    const compose::Cache* cache = nullptr;  // null when the session composes without one
    const CanvasLayout& layout;

    // Screen pixels as canvas points at this zoom.
    double points(double pixels) const;

    // The topmost item under a canvas point, within 4 pixels.
    std::optional<std::pair<doc::SpreadRef, doc::ItemId>> hit(geom::Point p) const;
    // The parent-spread item showing on the document page under the point and not overridden
    // there: (document page index, item).
    std::optional<std::pair<std::uint64_t, doc::ItemId>> hit_parent_on_page(geom::Point p) const;
    // The canvas box of the selected items that still exist.
    std::optional<geom::Rect> selection_bounds() const;
    // The same box as snapping sees the items: groups by their shown members, strokes included.
    std::optional<geom::Rect> selection_visible_bounds() const;
    // Maps the space an item's own transform is expressed in (its spread's, or its group's) to
    // canvas coordinates; the item's own transform is not included.
    std::optional<geom::Affine> item_canvas_xf(doc::ItemId id) const;
};

class Tool {
public:
    virtual ~Tool() = default;
    // The tool's id, living as long as the tool.
    virtual std::string_view id() const = 0;
    virtual std::vector<Action> pointer(const ToolContext&, const PointerEvent&) { return {}; }
    virtual std::vector<Action> key(const ToolContext&, ToolKey, Mods) { return {}; }
    virtual std::vector<Overlay> overlays(const ToolContext&) const { return {}; }
    virtual std::uint8_t cursor(const ToolContext&, Mods, geom::Point) const { return cursor::ARROW; }
    // A gesture of this tool is in progress.
    virtual bool busy() const { return false; }
    // Typed characters go to the tool's text.
    virtual bool wants_text(const ToolContext&) const { return false; }
};

// The inert tool: only its id.
class NoopTool final : public Tool {
public:
    explicit NoopTool(std::string id) : id_(std::move(id)) {}
    std::string_view id() const override { return id_; }

private:
    std::string id_;
};

// A new idle tool of that id. Catalogue ids and "placeGun" keep their id; any other id gives
// the inert "selection".
std::unique_ptr<Tool> create(std::string_view id);

// {"index": n, "kind": "doc" or "parent"}.
json::Value spread_json(doc::SpreadRef spread);
// [x0, y0, x1, y1], a component that is not finite written as null.
json::Value rect_json(const geom::Rect& rect);
// The number, or null when it is not finite.
json::Value number_json(double v);
// [x, y], a component that is not finite written as null.
json::Value point_json(geom::Point p);

}  // namespace brivane::tools

namespace brivane::json {

// Compiled once, in tools/tool.cpp.
extern template struct Codec<tools::Mods>;

}  // namespace brivane::json
