/*
 * Draws number fields, drag values, colour chips, drop-downs, buttons and check boxes over ImGui
 * in immediate mode: a call reserves a rectangle, reads the response, paints over it and returns
 * what the person did. Typed numbers run from NumField::edit through NumRule::commit, which yields
 * a value to store, nothing, or a reason for refusing. Reasons and clamp notes wait in single
 * static slots until a take function empties them. What must outlast a frame (edit text, popup
 * flags, Tab order) lives in the kit's memory or in statics, keyed by ImGui ids, so the id scopes
 * must stay the same from frame to frame.
 */
#include "ui/widgets.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "color/swatch.h"
#include "geom/typed.h"
#include "doc/document.h"
#include "doc/page.h"
#include "engine/cmd/lengths.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/input.h"
#include "ui/kit/input.h"
#include "ui/kit/layout.h"
#include "ui/kit/log.h"
#include "ui/kit/memory.h"
#include "ui/kit/response.h"
#include "ui/kit/text.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"
#include "ui/rtl.h"
#include "ui/theme.h"

namespace brivane::ui::widgets {

namespace {

// Compares plain bytes, without the locale. None of these bytes occurs inside a multi-byte UTF-8
// character, so trimming never splits one, and a non-breaking space is not trimmed.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The result is a view into the caller's text and lives no longer than it; text of nothing but
// white space gives an empty view.
std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// The interface language as `i18n::tr` takes it.
std::string_view interface_language() { return i18n::hook_language(); }

// One slot for the whole program: a second refusal before the first is taken replaces it.
// NumField::edit works around that by setting an earlier one aside.
std::optional<std::string>& pending_refusal() {
    static std::optional<std::string> reason;
    return reason;
}

// Kept apart from the refusal because a clamped number is still used, while a refused one is not.
std::optional<std::string>& pending_clamp() {
    static std::optional<std::string> note;
    return note;
}

kit::FontSelection proportional(float size) { return {std::string(kit::PROPORTIONAL), size}; }

// At least 1, so that a full row still gives the widgets a positive width.
float available_width() { return std::max(1.0f, ImGui::GetContentRegionAvail().x); }

// Text laid out by the right-to-left layer (translated first) and painted.
kit::GalleyRef layout_text(std::string_view text, const kit::FontSelection& font, kit::Rgba colour) {
    return rtl::plain(kit::text_context(), text, font, colour);
}
void paint_galley(kit::Painter& painter, kit::Vec2 at, const kit::GalleyRef& galley) {
    if (galley) kit::text_context().paint(painter, at, *galley);
}

void chevron(kit::Painter& p, kit::Vec2 a, kit::Vec2 b, kit::Vec2 c, kit::Rgba colour) {
    const kit::Segment pieces[] = {{a, b}, {b, c}};
    p.segments(pieces, 1, colour);
}

void show_tooltip(const kit::Response& r, std::string_view text, std::uint64_t salt) {
    if (!kit::tooltip_shows(r, !text.empty(), salt)) return;
    ImGui::BeginTooltip();
    rtl::label(text);
    ImGui::EndTooltip();
}

}  // namespace

kit::GalleyRef fitted_text(std::string_view text, const kit::FontSelection& font, kit::Rgba colour, float width,
                           bool translate) {
    const kit::GalleyRef g = rtl::fitted(kit::text_context(), text, font, colour, width, translate);
    // Only a text that was cut is reported, as the full text the person would have read
    // (translated if `translate` is set) together with the part that is shown.
    if (g && g->elided) kit::shortened(translate ? kit::shown_text(text) : std::string(text), true, g->text());
    return g;
}

// The widget's rectangle: the next item's place, reserved as an invisible button (or an item that
// only senses hovering) with `id`.
kit::Response area(const char* id, float width, float height, bool clicks) {
    // ImGui asserts that an invisible button has a size other than zero, so a collapsed panel must
    // not pass its zero on.
    const ImVec2 size(std::max(width, 1.0f), std::max(height, 1.0f));
    if (clicks) {
        ImGui::InvisibleButton(id, size);
    } else {
        const ImVec2 pos = ImGui::GetCursorScreenPos();
        const ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
        ImGui::ItemSize(bb);
        // Registers the rectangle under the id without any button behaviour: it can be hovered but
        // takes no press. kit::response() then describes the last item, so nothing may be laid out
        // between the two.
        ImGui::ItemAdd(bb, ImGui::GetID(id));
    }
    return kit::response();
}

// ---- numbers

std::string NumKind::format(const NumKind& kind, double value) {
    // In the interface language, as `parse` reads it back ("12,5 pt" in French).
    const std::string_view language = i18n::hook_language();
    // Lengths are held in points. A bare one is divided into its unit and written without the
    // unit's name: 12 points in millimetres is 12 / 2.8346, shown as 4.233, or 4,233 in French.
    if (kind.tag == Tag::Measure && kind.bare)
        return i18n::number(language, value / geom::points_per_unit(kind.unit), 3, i18n::Zeros::Dropped);
    if (kind.tag == Tag::Measure) return i18n::decimals(language, geom::format_measure_prec(kind.unit, 3, value));
    return i18n::number(language, value, kind.decimals, i18n::Zeros::Dropped) + kind.suffix;
}

std::optional<double> NumKind::parse(const NumKind& kind, std::string_view text) {
    // The comma serves as decimal sign if the kind asks for it or the interface is French,
    // whatever the kind; format writes numbers the same way, so a shown value can be typed back.
    const bool comma = kind.comma || i18n::french_flag().load(std::memory_order_relaxed);
    if (kind.tag == Tag::Measure) {
        auto v = geom::parse_measure_typed(text, kind.unit, comma);
        return v ? std::optional(*v) : std::nullopt;
    }
    // The field's own suffix may follow the number ("50 %", "12 pt").
    std::string_view t = trim(text);
    const std::string_view suffix = trim(kind.suffix);
    // The text must be longer than the suffix, so a lone "%" is not emptied here but goes to the
    // expression parser as it stands.
    if (!suffix.empty() && t.size() > suffix.size() && t.ends_with(suffix)) t.remove_suffix(suffix.size());
    return geom::parse_expression(t, comma);
}

// The step is in points for a measure. Inches move by 4.5 points, a sixteenth of an inch; the
// metric units by 72 / 25.4 = 2.835 points, one millimetre, centimetres included. Plain numbers
// and the remaining units move by 1.
double NumKind::default_step() const {
    if (tag == Tag::Plain) return 1;
    switch (unit) {
        case geom::Unit::inches:
        case geom::Unit::inchesDecimal: return 4.5;
        case geom::Unit::millimeters:
        case geom::Unit::centimeters:
        case geom::Unit::q:
        case geom::Unit::ha: return 72 / 25.4;
        default: return 1;
    }
}

// Brings a length's bounds within what the engine takes; other kinds keep theirs. `least` is
// clamped first because it is then the lower end for `most`: std::clamp needs its ends in order,
// and a `most` below `least` is raised to it.
NumRule NumRule::held(NumKind kind, double least, double most) {
    if (kind.tag == NumKind::Tag::Measure) {
        constexpr double LIMIT = engine::cmd::GEOMETRY_LIMIT;
        least = std::clamp(least, -LIMIT, LIMIT);
        most = std::clamp(most, least, LIMIT);
    }
    return {std::move(kind), least, most};
}

NumRule NumRule::length(geom::Unit unit, double least, double most) {
    return held(NumKind::Measure(unit).refusing(), least, most);
}

NumRule NumRule::count(double least, double most) { return {NumKind::Count(), least, most}; }

// The bounds come in millimetres and are stored in points, the unit in which values are compared:
// 10 becomes 28.35.
NumRule NumRule::millimetres(double least, double most) {
    const double mm = geom::points_per_unit(geom::Unit::millimeters);
    // A bound past what a length holds stays unbounded rather than overflowing.
    const auto points = [&](double v) { return std::abs(v) < std::numeric_limits<double>::max() / mm ? v * mm : v; };
    return {NumKind::Millimetres(), points(least), points(most)};
}

// Undoes what num::shown adds: "(12 pt)" loses its parentheses and is parsed as "12 pt". Empty or
// unreadable text gives no value, and commit tells the two apart.
std::optional<double> NumRule::read(std::string_view text) const {
    std::string_view t = trim(text);
    while (!t.empty() && t.front() == '(') t.remove_prefix(1);
    while (!t.empty() && t.back() == ')') t.remove_suffix(1);
    return NumKind::parse(kind, t);
}

// Has three outcomes: a number to store, an empty optional when there is nothing to do (empty
// text, or the value already held), and an error text for the person. It puts a clamp note in its
// slot itself but leaves a refusal to the caller.
std::expected<std::optional<double>, std::string> NumRule::commit(std::string_view text,
                                                                  std::optional<double> value) const {
    const std::optional<double> v = read(text);
    if (!v) {
        if (trim(text).empty()) return std::nullopt;
        return std::unexpected(num::unreadable(text, kind.tag == NumKind::Tag::Measure));
    }
    // `refuse_outside` refuses on both sides, `refuse_above` only over the maximum; without either
    // the number is clamped further down. With a maximum of 100, "120" is an error in the first
    // two cases and becomes 100 with a note in the last.
    if ((kind.refuse_outside && *v < min) || ((kind.refuse_outside || kind.refuse_above) && *v > max))
        return std::unexpected(*v > max ? num::too_large(text, NumKind::format(kind, max))
                                        : num::too_small(text, NumKind::format(kind, min)));
    // Comes after the bounds, so a fraction outside refused bounds is told about the bound. 7.5 is
    // refused here, since trunc gives 7; it is never rounded.
    if (kind.whole && *v != std::trunc(*v))
        return std::unexpected(i18n::fill(interface_language(), "\u201c{}\u201d is not a whole number", trim(text)));
    // An infinite number survives this only where the bound on its side is infinite too, and is
    // then dropped. A clamp is noted even if it changes nothing: "120" over a held 100 with a
    // maximum of 100 sends no value but still leaves the note.
    const double c = num::clamp(*v, min, max);
    if (!std::isfinite(c)) return std::nullopt;
    // A number brought within the range is used, and the person told which.
    if (c != *v) num::note_clamp(text, NumKind::format(kind, *v > max ? max : min), NumKind::format(kind, c), *v > max);
    // The value the field holds already sends nothing.
    if (value && same(*value, c)) return std::nullopt;
    return c;
}

// `b` is the value held and sets the tolerance: for 30 against 30.000001 the difference is
// 0.000001 and the allowance 0.000003, so they match. Near zero the floor of 1e-9 takes over.
bool NumRule::same(double a, double b) const {
    // To the precision a 32-bit store keeps (an opacity of 0.3 shows 30.000001 %, and "30" is
    // that); a length also while it shows alike ("12pt" over the 12 pt shown as "4,233 mm").
    if (std::abs(a - b) <= std::max(1e-9, 1e-7 * std::abs(b))) return true;
    // 4.233 mm is 11.99906 points, too far from 12 for the first test, yet both are written as
    // 4.233; comparing the written forms keeps a retyped value from shifting the stored one.
    return kind.tag == NumKind::Tag::Measure && std::isfinite(a) && std::isfinite(b) &&
           geom::format_measure_prec(kind.unit, 3, a) == geom::format_measure_prec(kind.unit, 3, b);
}

namespace num {

// The parentheses are only for show; NumRule::read strips them before parsing.
std::string shown(const NumKind& kind, double value, bool parenthesised) {
    std::string s = NumKind::format(kind, value);
    return parenthesised ? "(" + s + ")" : s;
}

std::optional<double> read(const NumKind& kind, std::string_view text) { return NumRule{kind}.read(text); }

// NaN has to be caught first, since std::max would hand it through. If the bounds are crossed the
// maximum wins, where std::clamp would be undefined.
double clamp(double value, double min, double max) {
    if (std::isnan(value)) return min;
    return std::min(std::max(value, min), max);
}

// Shift makes the step ten times as large. From 5 with a step of 1, Shift and down gives -5, which
// a minimum of 0 turns into 0. A result that is not finite is dropped, so it never reaches the
// caller's value.
std::optional<double> stepped(double base, double step, bool up, bool shift, double min, double max) {
    const double by = step * (shift ? 10 : 1);
    const double v = clamp(up ? base + by : base - by, min, max);
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

// Moves commit's error into the refusal slot. An empty result therefore means either a refusal or
// nothing to send, and the caller must look at the slot to know which.
std::optional<double> committed(const NumKind& kind, std::string_view text, std::optional<double> value, double min,
                                double max) {
    auto taken = NumRule{kind, min, max}.commit(text, value);
    if (!taken) {
        refuse(std::move(taken.error()));
        return std::nullopt;
    }
    return *taken;
}

std::string not_a_number(std::string_view typed) {
    return i18n::fill(interface_language(), "\u201c{}\u201d is not a number", trim(typed));
}

std::string unreadable(std::string_view typed, bool length) {
    // A number that no length can hold ("1e308" picas) is too large, not "not a number".
    const bool comma = i18n::french_flag().load(std::memory_order_relaxed);
    // Reached when reading has already failed. Parsing the text again as a bare expression shows
    // whether there was a finite number in it, in which case making a length of it is what failed.
    const std::optional<double> bare = geom::parse_expression(trim(typed), comma);
    if (length && bare && std::isfinite(*bare))
        return i18n::fill(interface_language(), "\u201c{}\u201d is too large for a length", trim(typed));
    return not_a_number(typed);
}

std::string too_small(std::string_view typed, std::string_view least) {
    return i18n::fill(interface_language(), "\u201c{}\u201d is too small: at least {}", trim(typed), least);
}

std::string too_large(std::string_view typed, std::string_view most) {
    return i18n::fill(interface_language(), "\u201c{}\u201d is too large: at most {}", trim(typed), most);
}

std::string not_between(std::string_view typed, std::string_view low, std::string_view high) {
    return i18n::fill(interface_language(), "\u201c{}\u201d is not between {} and {}", trim(typed), low, high);
}

// Translates the label before trimming it, because a translation may bring its own colon. "Width:"
// thus gives "Width: reason" with a single colon, and a label with nothing left gives the reason
// alone.
std::string named(std::string_view label, std::string_view why) {
    const std::string_view lang = interface_language();
    std::string name(i18n::tr(lang, label));
    while (!name.empty() && (name.back() == ':' || name.back() == ' ')) name.pop_back();
    // A non-breaking space may stand before a French colon.
    if (name.ends_with("\u00a0")) name.resize(name.size() - 2);
    if (name.empty()) return std::string(why);
    return i18n::fill(lang, "{}: {}", name, why);
}

void refuse(std::string reason) { pending_refusal() = std::move(reason); }

// Empties the slot as it reads it, so a reason is shown once; refusal_pending looks without
// emptying.
std::optional<std::string> take_refusal() { return std::exchange(pending_refusal(), std::nullopt); }

void note_clamp(std::string_view typed, std::string_view limit, std::string_view set, bool above) {
    pending_clamp() = i18n::fill(interface_language(),
                                 above ? "\u201c{}\u201d is more than {}: set to {}"
                                       : "\u201c{}\u201d is less than {}: set to {}",
                                 trim(typed), limit, set);
}

std::optional<std::string> take_clamp_note() { return std::exchange(pending_clamp(), std::nullopt); }

bool refusal_pending() { return pending_refusal().has_value(); }

namespace {

// The last caption laid out, with the context, frame and window it belongs to. The English text is
// kept, since num::named does the translating.
struct Caption {
    const void* context = nullptr;
    int frame = -1;
    ImGuiID window = 0;
    std::string english;
};

Caption& last_caption() {
    static Caption c;
    return c;
}

bool& value_taken() {
    static bool taken = false;
    return taken;
}

}  // namespace

// Records the root window's id, so that a caption still names the field beside it when one of them
// lies in a child window.
void caption(std::string_view english) {
    last_caption() = {ImGui::GetCurrentContext(), ImGui::GetFrameCount(), ImGui::GetCurrentWindow()->RootWindow->ID,
                      std::string(english)};
}

// A caption from another frame, window or context gives an empty string, so a field is not named
// after a label that belongs elsewhere. Only the latest caption is kept: a field must be shown
// before the next caption is drawn.
std::string caption() {
    const Caption& c = last_caption();
    const bool here = c.context == ImGui::GetCurrentContext() && c.frame == ImGui::GetFrameCount() &&
                      c.window == ImGui::GetCurrentWindow()->RootWindow->ID;
    return here ? c.english : std::string();
}

// Set by NumField::edit when a typed entry was accepted, also if it changed nothing; take_took
// reads the flag and clears it.
void took() { value_taken() = true; }

bool take_took() { return std::exchange(value_taken(), false); }

}  // namespace num

namespace guard {

// An empty entry passes through untouched, without a message. Zero, a negative number and NaN all
// fail the comparison and leave a refusal.
std::optional<double> size_above_zero(std::optional<double> entered) {
    if (!entered || *entered > 0) return entered;
    num::refuse(std::string(i18n::tr(interface_language(), "Width and height must be greater than 0")));
    return std::nullopt;
}

// Returns its reason rather than placing it in the refusal slot, unlike size_above_zero, so the
// caller has to show it or pass it to num::refuse.
std::optional<std::string> margins_refusal(double width, double height, double top, double bottom, double inside,
                                           double outside) {
    // The rule every road that sets margins holds to, the engine's commands too.
    if (!doc::margins_leave_no_room(doc::Margins{top, bottom, inside, outside}, width, height)) return std::nullopt;
    return std::string(i18n::tr(interface_language(),
                                "The margins leave no room on the page: top and bottom must be less than the height "
                                "together, inside and outside less than the width"));
}

}  // namespace guard

// The edit buffer: the text of a field that has the focus, kept under the field's id, and whether
// the person typed it. Until they type, the field shows the current value (a commit of the field
// before it may have changed it) and leaving it sends nothing.
struct NumEditBuffer {
    std::string text;
    // An arrow step clears this, since its value has been sent already; leaving the field then
    // does not commit the same text again.
    bool typed = false;
    // An arrow key set the value shown in `text` over this one: the text stays until the caller
    // passes the new value (or another).
    std::optional<double> stepped_from;
};

// Where Tab and Shift+Tab move on to: the enabled number fields of each window (a panel, the
// dock, a dialog) by their text fields' ids, in the order they were laid out this frame and the
// last. The last frame's order is whole, so that Tab finds a field laid out after its own.
namespace tab_stops {

namespace {

// Both maps are keyed by the root window's id, so Tab stays within one panel or dialog and does
// not wander into its neighbour.
struct Order {
    const void* context = nullptr;
    int frame = -1;
    std::unordered_map<ImGuiID, std::vector<ImGuiID>> now, last;
};

Order& order() {
    static Order o;
    return o;
}

ImGuiID group() { return ImGui::GetCurrentWindow()->RootWindow->ID; }

}  // namespace

void note(ImGuiID field) {
    Order& o = order();
    const void* context = ImGui::GetCurrentContext();
    const int frame = ImGui::GetFrameCount();
    if (o.context != context || o.frame != frame) {
        // The first field noted in a frame turns the lists over. The old list counts as the last
        // frame's only if it comes from the frame directly before, in the same context; after a
        // gap it could name fields that are gone.
        if (o.context == context && o.frame + 1 == frame) o.last = std::move(o.now);
        else o.last.clear();
        // A moved-from map holds no promised contents, so it is cleared before it is filled again.
        o.now.clear();
        o.context = context;
        o.frame = frame;
    }
    o.now[group()].push_back(field);
}

namespace {

// The field after `field` in its window (before it with `back`), round the end: the field itself
// when it is alone; none when it was not laid out.
std::optional<ImGuiID> next(ImGuiID field, bool back) {
    const Order& o = order();
    // The last frame comes first because its list is complete. This frame's reaches only as far as
    // the fields laid out so far, and serves for a field that was not there before.
    for (const auto* frames : {&o.last, &o.now}) {
        const auto it = frames->find(group());
        if (it == frames->end()) continue;
        const std::vector<ImGuiID>& ids = it->second;
        const auto at = std::find(ids.begin(), ids.end(), field);
        if (at == ids.end()) continue;
        const std::size_t n = ids.size(), i = static_cast<std::size_t>(at - ids.begin());
        if (n < 2) return field;
        // Adding n before taking 1 away keeps the unsigned index from wrapping below zero: with
        // three fields, back from 0 is (0 + 3 - 1) % 3 = 2, and forward from 2 is 0.
        return ids[back ? (i + n - 1) % n : (i + 1) % n];
    }
    return std::nullopt;
}

}  // namespace

// Hands the keyboard over by id. A lone field gets it back, and a field found in neither list
// leaves the focus alone.
void follow(ImGuiID field, bool back) {
    if (const std::optional<ImGuiID> to = next(field, back)) kit::hand_text_focus(*to);
}

}  // namespace tab_stops

// The bounds are symmetric: a limit of 180 allows -180 to 180.
NumField angle_field(std::string id, std::optional<double> value, float width, double limit) {
    NumField f;
    f.id = std::move(id);
    f.value = value;
    f.kind = NumKind::Angle();
    f.min = -limit;
    f.max = limit;
    f.width = width;
    return f;
}

std::optional<double> NumField::show(const NumField& f) { return edit(f).value; }

// Lays out the spinner, the presets button, the text field and the presets list by hand inside one
// rectangle. Spinner, arrow keys, a committed entry and a preset all write the one result in that
// order, so a later one replaces an earlier one in the same frame. The caller stores the value;
// the field itself remembers only its edit buffer.
NumField::Edit NumField::edit(const NumField& f) {
    const theme::Tokens t = theme::current();
    ImGui::PushID(f.id.data(), f.id.data() + f.id.size());
    const ImGuiID own = ImGui::GetID("num");
    const kit::MemoryKey buffer_key = kit::pane_key(own);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const float width = std::max(f.width, 1.0f);
    const kit::Rect whole{pos.x, pos.y, pos.x + width, pos.y + HEIGHT};
    const double step = f.step.value_or(f.kind.default_step());
    // The field's bounds, a length's within what the engine takes.
    const NumRule rule = f.rule();
    Edit out;
    std::optional<double>& result = out.value;
    kit::DrawListPainter painter;
    // The text field inside: a dialog's field keeps its dialog key, under which the widget log
    // lists it from the dialog's first frame (the field's own item is logged once it is shown).
    const std::string_view inner = f.held ? std::string_view(f.id) : std::string_view("text");
    // Worked out before the text field exists, to ask whether it has the focus. It must come from
    // the same `inner` name and id scope as the field shown below, or editing would never be
    // recognised.
    const ImGuiID text_id = ImGui::GetID(inner.data(), inner.data() + inner.size());
    const bool was_editing = f.enabled && kit::text_focus().id == text_id;

    // Spinner column and its two halves.
    float text_x0 = whole.x0, text_x1 = whole.x1;
    if (f.spinner) {
        text_x0 += 18;
        painter.rect_fill({whole.x0, whole.y0, whole.x0 + 18, whole.y1}, t.field_bg);
        // Up is the upper half, down the lower. The direction is pushed as an id because both
        // buttons are called "b".
        for (int dir : {1, -1}) {
            const float y0 = dir > 0 ? whole.y0 : whole.y0 + HEIGHT / 2;
            const kit::Rect half{whole.x0, y0, whole.x0 + 18, y0 + HEIGHT / 2};
            ImGui::SetCursorScreenPos(ImVec2(half.x0, half.y0));
            ImGui::PushID("spin");
            ImGui::PushID(dir);
            ImGui::InvisibleButton("b", ImVec2(18, HEIGHT / 2), f.enabled ? ImGuiButtonFlags_MouseButtonLeft : 0);
            ImGui::PopID();
            ImGui::PopID();
            const kit::Response r = kit::response();
            kit::log_item("numSpin", f.id + (dir > 0 ? ".up" : ".down"), "", f.enabled);
            if (f.enabled && r.hovered)
                painter.rect_fill({half.x0 + 1, half.y0 + 1, half.x1 - 1, half.y1 - 1}, t.hover_bg);
            const kit::Vec2 c = half.centre();
            const float d = dir > 0 ? 1.5f : -1.5f;
            chevron(painter, {c.x - 4, c.y + d}, {c.x, c.y - d}, {c.x + 4, c.y + d},
                    f.enabled ? t.icon : t.text_disabled);
            // An empty field steps from 0 and still obeys the bounds: with a minimum of 5 and a
            // step of 1, the first click up sends 5.
            if (f.enabled && r.clicked)
                result = num::stepped(f.value.value_or(0), step, dir > 0, r.modifiers.shift, rule.min, rule.max);
        }
    }

    // Preset button.
    bool open_presets = false;
    if (!f.presets.empty()) {
        text_x1 -= 18;
        const kit::Rect b{whole.x1 - 18, whole.y0, whole.x1, whole.y1};
        ImGui::SetCursorScreenPos(ImVec2(b.x0, b.y0));
        ImGui::InvisibleButton("presets", ImVec2(18, HEIGHT));
        const kit::Response r = kit::response();
        kit::log_item("numPresets", f.id + ".presets", "", f.enabled);
        painter.rect_fill(b, r.hovered ? t.hover_bg : t.field_bg);
        const kit::Vec2 c = b.centre();
        chevron(painter, {c.x - 4, c.y - 2}, {c.x, c.y + 2}, {c.x + 4, c.y - 2}, t.icon);
        open_presets = r.clicked;
    }

    // Text area: the kit's text field inset in it, its own background and text colour ours.
    const kit::Rect text_rect{text_x0, whole.y0, text_x1, whole.y1};
    painter.rect_fill(text_rect, was_editing ? kit::Rgba{255, 255, 255, 255} : t.field_bg);
    // Points at the entry kept from the last frame, so all that is needed of it is read before the
    // set or remove further down.
    const NumEditBuffer* buffer = kit::memory().get<NumEditBuffer>(buffer_key);
    const bool typed = buffer && buffer->typed;
    // True while the caller still passes the value the arrow step started from. Without it the old
    // value would flash back in the frames before the caller has stored the new one.
    const bool stepping = buffer && buffer->stepped_from && f.value && *buffer->stepped_from == *f.value;
    const std::string current =
        f.held ? *f.held : f.value ? num::shown(f.kind, *f.value, f.parenthesised) : std::string();
    std::string text = typed || stepping ? buffer->text : current;
    // An untouched field whose value changed while it had the keyboard shows the new value whole.
    const bool refreshed = was_editing && buffer && !typed && !stepping && buffer->text != current;
    // A value wider than the field is shown shortened with "…" while the field is not edited.
    const float text_room = std::max(1.0f, text_rect.width() - 6);
    // From here on `text` may hold the shortened form, and this keeps the full one for the log and
    // the tooltip. A field being edited is never shortened, or the cut text could be committed as
    // its value.
    std::string whole_text;
    if (!was_editing && !text.empty())
        if (const kit::GalleyRef g = rtl::fitted(kit::text_context(), text, proportional(11), t.text, text_room, false);
            g && g->elided)
            whole_text = std::exchange(text, g->text());

    // Up and Down (alone or with Shift) are the field's, never the text field's.
    const std::vector<input::Event> all(kit::frame_events().begin(), kit::frame_events().end());
    // The text field reads the frame's events itself, so the arrows are hidden by giving it a
    // filtered list. `all` is a copy, because the list it came from is replaced and must be put
    // back.
    std::vector<input::Event> passed;
    bool up = false, down = false, shift = false;
    for (const input::Event& e : all) {
        const auto* k = std::get_if<input::KeyEvent>(&e);
        const bool arrow = k && (k->key == input::Key::ArrowUp || k->key == input::Key::ArrowDown) &&
                           !k->modifiers.ctrl && !k->modifiers.alt && !k->modifiers.command;
        // Releases are withheld as well as presses, though only a press steps. Several presses in
        // one frame make one step, and if both arrows were pressed, Up wins.
        if (was_editing && arrow) {
            if (k->pressed) {
                (k->key == input::Key::ArrowUp ? up : down) = true;
                shift = shift || k->modifiers.shift;
            }
            continue;
        }
        passed.push_back(e);
    }
    if (was_editing) kit::set_frame_events(passed);

    ImGui::SetCursorScreenPos(ImVec2(text_rect.x0 + 5, text_rect.y0 + 1));
    ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_NavHighlight, ImVec4(0, 0, 0, 0));
    const kit::Rgba text_colour = !f.enabled ? t.text_disabled : was_editing ? kit::Rgba{20, 20, 20, 255} : t.text;
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(text_colour.r / 255.f, text_colour.g / 255.f, text_colour.b / 255.f, 1));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 2));
    // Disabled fields are not noted, so Tab passes over them. The field is noted before it is
    // shown, so that a Tab handled below already finds it in this frame's list.
    if (f.enabled) tab_stops::note(text_id);
    kit::TextField edit = kit::TextField::singleline(inner);
    edit.width(text_room).font(proportional(11)).enabled(f.enabled).tab_ends();
    if (refreshed) edit.place({text.size(), 0});
    const kit::TextFieldResponse tr = edit.show(text);
    ImGui::PopStyleVar();
    // Must match the five colours pushed above, or ImGui's style stack is left uneven for whatever
    // is drawn next.
    ImGui::PopStyleColor(5);
    // Later widgets in the frame see the arrow keys again.
    if (was_editing) kit::set_frame_events(all);
    // A holder of the text takes every edit, the one of the frame whose Return ended the editing too.
    if (tr.changed && f.held) out.text = text;

    if (tr.has_focus) {
        // Once typed, the text stays typed for as long as the field has the focus, unless an arrow
        // step resets it.
        NumEditBuffer kept{text, typed || tr.changed, stepping ? buffer->stepped_from : std::nullopt};
        if (up || down) {
            // Steps from the text as it stands, not from the stored value: "20" typed over 5 goes
            // to 21 with a step of 1. Unreadable text falls back to the stored value, then to 0.
            const double base = num::read(f.kind, text).value_or(f.value.value_or(0));
            if (auto v = num::stepped(base, step, up, shift, rule.min, rule.max)) {
                // The stepped value is sent at once: the text shows it, and is no longer typed.
                text = num::shown(f.kind, *v, f.parenthesised);
                // Remembers the old value, which the next frames compare with the caller's to
                // decide whether this text still has to stand in for it.
                kept = {text, false, f.value};
                result = v;
                if (f.held) out.text = text;
            }
        }
        kit::memory().set(buffer_key, std::move(kept));
    } else {
        // Return, Tab, Shift+Tab and a click elsewhere commit what was typed; Escape puts the
        // text back, and a field left untouched sends nothing, whatever it shows.
        bool refused = false;
        // `typed` comes from earlier frames and `changed` from this one, so an entry typed and
        // left within a single frame is committed too.
        if (tr.deactivated && !tr.escape_pressed && (typed || tr.changed)) {
            // A field of a dialog names itself in its refusal and keeps the keyboard.
            const std::string name = f.label.empty() ? num::caption() : f.label;
            // Sets aside a refusal left by another widget, so that one found after the commit is
            // surely this field's. It goes back only if this field has none of its own; otherwise
            // the newer reason stands.
            const std::optional<std::string> earlier = num::take_refusal();
            if (auto v = num::committed(f.kind, text, f.value, rule.min, rule.max)) result = v;
            if (std::optional<std::string> why = num::take_refusal()) {
                // Only a field that can be named keeps the keyboard after a refusal; without a
                // label or caption the bare reason is left and the focus moves on.
                refused = !name.empty();
                num::refuse(refused ? num::named(name, *why) : std::move(*why));
            } else {
                num::took();
                if (earlier) num::refuse(*earlier);
            }
        }
        // Dropped after a refusal too, so the field shows the caller's value again rather than the
        // rejected text.
        kit::memory().remove(buffer_key);
        out.left = tr.deactivated;
        // Comes before Tab, so a refused entry holds the focus even if Tab ended the editing.
        if (refused) kit::hand_text_focus(text_id);
        else if (tr.tab_pressed) tab_stops::follow(text_id, tr.tab_back);
    }

    // Border and separators.
    painter.rect_inside(whole, 1, was_editing ? kit::Rgba{0x45, 0xa0, 0xf5, 255} : t.border);
    if (f.spinner) painter.line({whole.x0 + 18, whole.y0}, {whole.x0 + 18, whole.y1}, 1, t.border);
    if (!f.presets.empty()) painter.line({whole.x1 - 18, whole.y0}, {whole.x1 - 18, whole.y1}, 1, t.border);

    // Presets popup.
    if (open_presets) ImGui::OpenPopup("presets-popup");
    ImGui::SetNextWindowPos(ImVec2(whole.x1 - width, whole.y1));
    if (kit::begin_popup("presets-popup", {width, 0}, {std::max(width, 400.0f), 400})) {
        for (std::size_t i = 0; i < f.presets.size(); ++i) {
            const double p = f.presets[i];
            const std::string label = NumKind::format(f.kind, p);
            const bool sel = f.value && std::abs(*f.value - p) <= 1e-9;
            // The index is the id, so two presets that are written alike after rounding remain
            // separate items.
            ImGui::PushID(static_cast<int>(i));
            const bool picked = ImGui::Selectable(label.c_str(), sel);
            kit::log_item("menuItem", label, label, true, sel);
            if (picked) {
                result = p;
                ImGui::CloseCurrentPopup();
            }
            ImGui::PopID();
        }
        kit::end_popup();
    }

    // The whole field as one item for the caller's layout.
    ImGui::SetCursorScreenPos(pos);
    ImGui::Dummy(ImVec2(width, HEIGHT));
    kit::log_item("numField", f.id, text, f.enabled);
    if (!whole_text.empty()) {
        kit::log_cut(whole_text, text);
        kit::log_tooltip(tr.item.id, tr.item.rect);
        if (tr.item.hovered) {
            // The value as the field writes it: already in the interface language.
            const kit::translate::AsIs shown;
            ImGui::BeginTooltip();
            ImGui::TextUnformatted(whole_text.data(), whole_text.data() + whole_text.size());
            kit::log_item("tooltip", whole_text, whole_text);
            ImGui::EndTooltip();
        }
    }
    ImGui::PopID();
    return out;
}

// ---- drag values

DragField::Moved DragField::show(const DragField& f) {
    const theme::Tokens t = theme::current();
    const float width = std::max(f.width, 1.0f);
    Moved out;
    ImGui::PushID(f.id.data(), f.id.data() + f.id.size());
    // The numeric field that takes a typed value lives under the key, as the field's own id.
    ImGui::PushID(f.key.data(), f.key.data() + f.key.size());
    // Must equal the id NumField::edit gives its text field: f.id, then the key, then "text". The
    // field below is therefore shown within f.id's scope, with the key as its own id and no held
    // text.
    const ImGuiID typed_text = ImGui::GetID("text");
    ImGui::PopID();

    // The self-comparison is false for NaN, so a drag without a value never turns into a text
    // field. This branch returns early and has to pop the id itself.
    if (f.value == f.value && kit::text_focus().id == typed_text) {
        NumField field;
        field.value = f.value;
        field.id = f.key;
        field.kind = f.kind;
        field.min = f.min;
        field.max = f.max;
        field.width = width;
        out.value = NumField::show(field);
        ImGui::PopID();
        return out;
    }

    // The toolkit drags and rounds the value to the kind's decimals (keeping what a slow drag
    // adds below them); its own text, printed with a point, is hidden under ours.
    const int digits = f.kind.tag == NumKind::Tag::Plain ? std::clamp(f.kind.decimals, 0, 9) : 3;
    const std::string format = fmt::format("%.{}f", digits);
    const double lo = f.min, hi = f.max;
    double value = f.value == f.value ? f.value : lo;
    // NoInput turns off ImGui's own text entry on Ctrl+click, which would otherwise compete with
    // the number field opened at the end.
    const ImGuiSliderFlags flags = ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoInput;
    ImGui::SetNextItemWidth(width);
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0, 0, 0, 0));
    const bool moved =
        f.slider ? ImGui::SliderScalar("##drag", ImGuiDataType_Double, &value, &lo, &hi, format.c_str(), flags)
                 : ImGui::DragScalar("##drag", ImGuiDataType_Double, &value, static_cast<float>(f.speed), &lo, &hi,
                                     format.c_str(), flags);
    ImGui::PopStyleColor();
    // This and the response describe the last item, so both are read before anything else is laid
    // out.
    out.held = ImGui::IsItemActive();
    const kit::Response r = kit::response();
    if (moved && std::isfinite(value)) out.value = std::clamp(value, lo, hi);
    const std::string shown = NumKind::format(f.kind, out.value.value_or(value));
    kit::log_item("drag", f.key, shown);
    if (const kit::GalleyRef g = fitted_text(shown, proportional(11), t.text, r.rect.width() - 6, false)) {
        kit::DrawListPainter painter;
        const kit::Vec2 c = r.rect.centre();
        paint_galley(painter, {c.x - g->size().x / 2, c.y - g->size().y / 2}, g);
    }
    // Only gives the focus to the text field's id; the field itself appears when a following call
    // finds that id focused and takes the branch at the top.
    if (r.double_clicked || (r.clicked && r.modifiers.ctrl) || r.key_activated) kit::hand_text_focus(typed_text);
    ImGui::PopID();
    return out;
}

// ---- chips

namespace geometry {

// The 10 is the gap that button_pair sets between its buttons. 200 available gives (192 - 10) / 2
// = 91 each; below 68 the width stays at 25.
float pair_button_width(float available) { return (std::max(available - 8, 60.0f) - 10) / 2; }

// Leaves 2 above and below the icon and stops at 17: a height of 16 gives a side of 12, a height
// of 30 gives 17.
kit::Rect icon_square(kit::Rect a) {
    const float side = std::min(a.height() - 4, 17.0f);
    const kit::Vec2 c = a.centre();
    return {c.x - side / 2, c.y - side / 2, c.x + side / 2, c.y + side / 2};
}

// The inset is taken from the width on all four sides. A chip of 20 by 20 gets 6, leaving a hole
// of 8 by 8.
kit::Rect stroke_hole(kit::Rect chip) {
    const float in = 0.3f * chip.width();
    return {chip.x0 + in, chip.y0 + in, chip.x1 - in, chip.y1 - in};
}

// `i` runs from 0, the first colour, to 11, the last. From 0 to 110, band 1 is 110 / 11 = 10. The
// result is opaque whatever the ends' alpha.
kit::Rgba gradient_band(kit::Rgba first, kit::Rgba last, int i) {
    const double f = i / 11.0;
    // The small bias keeps equal ends (100 to 100) from truncating to one less.
    const auto mix = [&](std::uint8_t a, std::uint8_t b) {
        return saturate<std::uint8_t>(a * (1 - f) + b * f + 1e-9);
    };
    return {mix(first.r, last.r), mix(first.g, last.g), mix(first.b, last.b), 255};
}

}  // namespace geometry

// A gradient goes before a solid colour. With neither, the chip is white with a red diagonal,
// which also stands for a swatch that could not be resolved.
void paint_chip(kit::Painter& painter, kit::Rect r, const ChipPaint& paint) {
    if (paint.gradient) {
        const float w = r.width();
        // Each band runs half a unit into the next, which is painted over it, so fractional edges
        // leave no seams.
        for (int i = 0; i < 12; ++i)
            painter.rect_fill({r.x0 + w * i / 12, r.y0, r.x0 + w * (i + 1) / 12 + 0.5f, r.y1},
                              geometry::gradient_band(paint.gradient->first, paint.gradient->second, i));
    } else if (paint.solid) {
        painter.rect_fill(r, *paint.solid);
    } else {
        painter.rect_fill(r, {255, 255, 255, 255});
        painter.line({r.x0, r.y1}, {r.x1, r.y0}, 1.5f, {0xe6, 0x1e, 0x1e, 255});
    }
}

// The hole is painted over the stroke colour rather than left out, so the caller passes the colour
// that should appear behind it.
void paint_stroke_chip(kit::Painter& painter, kit::Rect r, std::optional<kit::Rgba> stroke, kit::Rgba hole) {
    const kit::Rect inner = geometry::stroke_hole(r);
    if (stroke) {
        painter.rect_fill(r, *stroke);
        painter.rect_fill(inner, hole);
    } else {
        paint_chip(painter, r, {});
        painter.rect_stroke(inner, 1, {0x28, 0x28, 0x28, 255});
    }
}

ChipPaint swatch_colors(const doc::Document& document, std::string_view name, float tint) {
    const auto rgb = [](const color::Color& c) {
        const auto v = c.to_rgb();
        const auto ch = [](float x) {
            // std::clamp would let NaN through, so it becomes 0 first. A channel of 0.5 is 127.5
            // and rounds to 128.
            const double clamped = std::isnan(x) ? 0.0 : std::clamp(static_cast<double>(x), 0.0, 1.0);
            return saturate<std::uint8_t>(std::round(clamped * 255));
        };
        return kit::Rgba{ch(v[0]), ch(v[1]), ch(v[2]), 255};
    };
    for (const color::Swatch& s : document.swatches) {
        if (s.name != name) continue;
        // Only the end stops are used, and the tint is not applied to them. A gradient without
        // stops falls through to resolve, like a plain swatch.
        if (const auto* g = s.value.get<color::SwatchValue::Gradient>(); g && !g->gradient.stops.empty())
            return {std::nullopt, std::pair{rgb(g->gradient.stops.front().color), rgb(g->gradient.stops.back().color)}};
        // The first swatch of that name decides; later ones of the same name are not looked at.
        break;
    }
    if (auto c = color::swatch::resolve(document.swatches, name, tint)) return {rgb(*c), std::nullopt};
    return {};
}

// ---- laid-out widgets

kit::Response dropdown_h(std::string_view label, float width, float height, std::optional<float> text_size) {
    // No wider than what is left of its row.
    width = std::min(width, std::max(kit::text_room(), 40.0f));
    const theme::Tokens t = theme::current();
    ImGui::PushID(label.data(), label.data() + label.size());
    const kit::Response r = area("dropdown", width, height);
    ImGui::PopID();
    kit::log_data("dropdown", label, label);  // its text is painted as given
    kit::DrawListPainter p;
    kit::dropdown_face(p, r.rect, r.hovered);
    // The closed value as the kit's drop-downs show theirs: the caller's translated text, or data
    // (a name) that is never translated.
    kit::closed_value(p, label, kit::face_value_box(r.rect), t.text, text_size);
    return r;
}

std::optional<std::size_t> dropdown_list(std::string_view label, const std::vector<std::string>& items,
                                         std::optional<std::size_t> selected, float width,
                                         std::optional<float> text_size) {
    std::optional<std::size_t> chosen;
    // A dialog's drop-down is as wide as its widest value at the size its face shows it, so that
    // no value it can show is cut.
    // The values are measured as the face paints them: as given, never translated.
    if (kit::inside_modal()) {
        kit::FontSelection font = theme::text_style(theme::TextStyle::Body);
        font.size = text_size.value_or(kit::face_size());
        for (const std::string& item : items)
            if (const kit::GalleyRef g = rtl::fitted(kit::text_context(), item, font, theme::current().text, 1e6f, false))
                width = std::max(width, g->size().x + 28);
    }
    ImGui::PushID(label.data(), label.data() + label.size());
    const kit::Response r = dropdown_h(label, width, 21, text_size);
    // dropdown_h may have narrowed the face to fit its row, so the list takes its width from the
    // rectangle actually laid out.
    width = r.rect.width();
    popup_toggle(r, "list");
    ImGui::SetNextWindowPos(ImVec2(r.rect.x0, r.rect.y1));
    // As wide as its widest item (the items lie in a scroll area, which does not widen the list).
    const ImGuiStyle& style = ImGui::GetStyle();
    // Counts the padding on both sides, the scroll bar and one spacing: with 8, 14 and 8, a text
    // of 150 asks for 16 + 14 + 8 more, 188. CalcTextSize leaves out whatever follows "##", as
    // Selectable does.
    float widest = width;
    for (const std::string& item : items)
        widest = std::max(widest, ImGui::CalcTextSize(item.c_str(), nullptr, true).x + 2 * style.WindowPadding.x +
                                      style.ScrollbarSize + style.ItemSpacing.x);
    // The list grows to 600 at most, unless the face itself is wider.
    const float most = std::max(width, 600.0f);
    if (kit::begin_popup("list", {std::min(widest, most), 0}, {most, 400})) {
        if (kit::begin_scroll_area("items", 320)) {
            // An empty list says so rather than opening as an empty box.
            if (items.empty()) {
                ImGui::BeginDisabled();
                kit::label("Nothing to choose");
                ImGui::EndDisabled();
            }
            for (std::size_t i = 0; i < items.size(); ++i) {
                ImGui::PushID(static_cast<int>(i));
                const bool picked = ImGui::Selectable(items[i].c_str(), selected && *selected == i);
                kit::log_data("menuItem", items[i], items[i], true, selected && *selected == i);
                if (picked) {
                    chosen = i;
                    ImGui::CloseCurrentPopup();
                }
                ImGui::PopID();
            }
        }
        // Called whether or not the area began, while end_popup runs only for an open popup.
        kit::end_scroll_area();
        kit::end_popup();
    }
    // Runs after the list has been handled, so a choice that closed it in this frame is recorded
    // as closed.
    popup_seen("list");
    ImGui::PopID();
    return chosen;
}

namespace {

// What a popup's anchor remembers: whether the popup was open at the end of the last frame, and
// whether it was open when the press on the anchor began.
bool& popup_open_last(ImGuiID popup) {
    // The constants differ between the two functions, which keeps the two flags of one popup under
    // separate keys.
    return kit::memory().get_or(kit::MemoryKey{kit::pane_key(popup).value ^ (4ULL << 40)}, false);
}
bool& popup_open_at_press(ImGuiID popup) {
    return kit::memory().get_or(kit::MemoryKey{kit::pane_key(popup).value ^ (5ULL << 40)}, false);
}

}  // namespace

// Has to be called right after the anchor is laid out, because it asks ImGui about the last item,
// and in the id scope in which the popup is begun.
bool popup_toggle(const kit::Response& anchor, const char* popup) {
    // A press outside an open popup closes it before the anchor sees the press, so the anchor
    // toggles by whether the popup was open when the press began.
    const ImGuiID id = ImGui::GetID(popup);
    bool& at_press = popup_open_at_press(id);
    // With the list open, the press closes it but last frame's flag is still true, so the click
    // that follows opens nothing. At the next press the flag is false and the click opens the
    // list.
    if (ImGui::IsItemActivated()) at_press = popup_open_last(id);
    const bool opens = anchor.clicked && !at_press;
    if (opens) ImGui::OpenPopup(popup);
    if (anchor.clicked) at_press = false;
    return opens;
}

// Needed in each frame the anchor is shown, after the popup's own code and in the same id scope;
// popup_toggle relies on the state stored here.
void popup_seen(const char* popup) { popup_open_last(ImGui::GetID(popup)) = ImGui::IsPopupOpen(popup); }

kit::Response link_label(std::string_view text, float width) {
    const theme::Tokens t = theme::current();
    ImGui::PushID(text.data(), text.data() + text.size());
    const kit::Response r = area("link", width, 21);
    ImGui::PopID();
    kit::log_item("link", text, kit::shown_text(text));
    const kit::GalleyRef g = fitted_text(text, proportional(11), t.text, r.rect.width());
    kit::DrawListPainter p;
    // The underline is as long as the text, not as the area; with no galley its length is zero.
    const kit::Vec2 size = g ? g->size() : kit::Vec2{};
    const kit::Vec2 at{r.rect.x0, r.rect.centre().y - size.y / 2};
    paint_galley(p, at, g);
    p.line({at.x, r.rect.y1 - 0.5f}, {at.x + size.x, r.rect.y1 - 0.5f}, 1, r.hovered ? t.text_strong : t.text_dim);
    if (r.hovered) kit::set_cursor(kit::Cursor::Hand);
    return r;
}

// The id is fixed, so several chips in one window each need an id pushed by the caller.
kit::Response swatch_chip(const ChipPaint& paint, float size) {
    const theme::Tokens t = theme::current();
    const kit::Response r = area("swatch-chip", size, size);
    kit::DrawListPainter p;
    paint_chip(p, r.rect, paint);
    p.rect_inside(r.rect, 1, t.chip_border);
    return r;
}

kit::Response outline_button(std::string_view label, float width) {
    const theme::Tokens t = theme::current();
    // The untranslated label is the id: it stays the same when the language changes, but two equal
    // labels in one scope would share it.
    ImGui::PushID(label.data(), label.data() + label.size());
    const kit::Response r = area("outline", width, 20);
    const bool held = ImGui::IsItemActive();
    ImGui::PopID();
    kit::log_item("button", label, kit::shown_text(label));
    kit::DrawListPainter p;
    if (held) p.rect_fill(r.rect, t.toggle_on_bg, 2);
    else if (r.hovered) p.rect_fill(r.rect, t.hover_bg, 2);
    p.rect_inside(r.rect, 1, t.border, 2);
    const kit::GalleyRef g = fitted_text(label, proportional(11), t.text, r.rect.width() - 8);
    if (g) {
        const kit::Vec2 c = r.rect.centre();
        paint_galley(p, {c.x - g->size().x / 2, c.y - g->size().y / 2}, g);
    }
    return r;
}

std::pair<bool, bool> button_pair(std::string_view first, std::string_view second) {
    const float w = geometry::pair_button_width(ImGui::GetContentRegionAvail().x);
    // Fixes the gap at the 10 that pair_button_width has subtracted and keeps the vertical
    // spacing.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10, ImGui::GetStyle().ItemSpacing.y));
    const bool a = outline_button(first, w).clicked;
    ImGui::SameLine();
    const bool b = outline_button(second, w).clicked;
    ImGui::PopStyleVar();
    return {a, b};
}

kit::Response more_options(std::string_view language) {
    const theme::Tokens t = theme::current();
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const float w = available_width();
    area("more-row", w, 14, false);
    const kit::Rect row{pos.x, pos.y, pos.x + w, pos.y + 14};
    ImGui::SetCursorScreenPos(ImVec2(row.x1 - 26, row.y0));
    ImGui::PushID("more");
    // The row's height on the screen is part of the id, so that several such rows in one window
    // are told apart.
    ImGui::PushID(saturate<int>(row.y0));
    const kit::Response r = area("dots", 22, 14);
    ImGui::PopID();
    ImGui::PopID();
    kit::log_item("button", "More Options", i18n::tr(language, "More Options"));
    kit::DrawListPainter p;
    const float cy = row.centre().y;
    for (float x : {row.x1 - 22, row.x1 - 15, row.x1 - 8})
        p.circle({x, cy}, 1.9f, r.hovered ? t.text_strong : t.icon, true);
    show_tooltip(r, i18n::tr(language, "More Options"), 2);
    // The dots were placed by moving the cursor, so it is set below the row again, and the empty
    // item makes that position count for the layout.
    ImGui::SetCursorScreenPos(ImVec2(row.x0, row.y1));
    ImGui::Dummy(ImVec2(0, 0));
    return r;
}

void selection_band(std::string_view text) {
    const theme::Tokens t = theme::current();
    const kit::Response r = area("selection-band", available_width(), 33, false);
    // Laid out whole, not shortened to the width as other labels here are.
    const kit::GalleyRef g = layout_text(text, {std::string(rtl::SEMIBOLD), 11.5f}, t.text_strong);
    kit::DrawListPainter p;
    if (g) paint_galley(p, {r.rect.x0, r.rect.centre().y + 1 - g->size().y / 2}, g);
    rule();
}

// Only draws the state it is given; a click comes back in the response and the caller changes the
// state. The icon's name serves as the id.
kit::Response icon_toggle_sized(std::string_view icon, bool selected, std::string_view tooltip, float width,
                                float height) {
    const theme::Tokens t = theme::current();
    ImGui::PushID(icon.data(), icon.data() + icon.size());
    const kit::Response r = area("toggle", width, height);
    ImGui::PopID();
    kit::log_item("iconToggle", icon, tooltip, true, selected);
    kit::DrawListPainter p;
    kit::Rgba colour = t.icon;
    if (selected) {
        p.rect_fill(r.rect, t.toggle_on_bg, 2);
        p.rect_inside(r.rect, 1, t.toggle_on_border, 2);
        colour = t.text_strong;
    } else if (r.hovered) {
        p.rect_fill(r.rect, t.hover_bg, 2);
    }
    icons::paint(p, geometry::icon_square(r.rect), icon, colour);
    show_tooltip(r, tooltip, 3);
    return r;
}

void rule() {
    const theme::Tokens t = theme::current();
    const kit::Response r = area("rule", available_width(), 1.5f, false);
    kit::DrawListPainter p;
    const ImVec2 cmin = ImGui::GetWindowDrawList()->GetClipRectMin();
    const ImVec2 cmax = ImGui::GetWindowDrawList()->GetClipRectMax();
    // Widened sideways only, so the line can reach 12 past the content at both ends while the
    // window's top and bottom still cut it off when scrolled.
    p.push_clip({cmin.x - 12, cmin.y, cmax.x + 12, cmax.y});
    p.rect_fill({r.rect.x0 - 12, r.rect.y0, r.rect.x1 + 12, r.rect.y1}, t.rule);
    p.pop_clip();
}

// Returns true in every case, so a caller that tests the result always shows the section's
// contents.
bool section(std::string_view title) {
    const theme::Tokens t = theme::current();
    ImGui::Dummy(ImVec2(0, 7));
    const kit::Response r = area("section", available_width(), 16, false);
    kit::log_item("section", title, kit::shown_text(title));
    const kit::GalleyRef g = fitted_text(title, proportional(11.5f), t.text_strong, r.rect.width());
    kit::DrawListPainter p;
    if (g) paint_galley(p, {r.rect.x0, r.rect.centre().y - g->size().y / 2}, g);
    ImGui::Dummy(ImVec2(0, 3));
    return true;
}

kit::Response checkbox(bool& flag, std::string_view label) {
    const theme::Tokens t = theme::current();
    const std::string shown = kit::shown_text(label);
    const kit::GalleyRef whole = layout_text(label, proportional(11), t.text);  // translates it
    // The 18 is the box and its gap. The label gets what the row has left, and the clickable area
    // covers both.
    const float label_w = std::min(whole ? whole->size().x : 0, std::max(kit::text_room() - 18, 1.0f));
    ImGui::PushID(label.data(), label.data() + label.size());
    kit::Response r = area("check", label_w + 18, 21);
    ImGui::PopID();
    if (r.clicked && !r.key_activated) flag = !flag;
    // Logged after the flip, so the log carries the new state.
    kit::log_item("checkbox", label, shown, true, flag);
    // The half unit of slack keeps a label that exactly fits its measured width from being
    // shortened.
    const kit::GalleyRef g = fitted_text(label, proportional(11), t.text, label_w + 0.5f);
    kit::DrawListPainter p;
    const float x0 = r.rect.x0, cy = r.rect.centre().y;
    const kit::Rect box{x0 + 0.5f, cy - 6, x0 + 12.5f, cy + 6};
    if (flag) {
        p.rect_fill(box, t.icon, 2);
        const kit::Segment mark[] = {{{x0 + 3, cy}, {x0 + 5.5f, cy + 2.5f}}, {{x0 + 5.5f, cy + 2.5f}, {x0 + 10, cy - 2.5f}}};
        p.segments(mark, 1.5f, t.panel_bg);
    } else {
        p.rect_inside(box, 1, t.border, 2);
    }
    if (g) paint_galley(p, {x0 + 18, cy - g->size().y / 2}, g);
    return r;
}

void caption_w(std::string_view text, float width) {
    const theme::Tokens t = theme::current();
    const kit::Response r = area("caption", width, 21, false);
    kit::log_item("label", text, kit::shown_text(text));
    const kit::GalleyRef g = fitted_text(text, proportional(11.5f), t.text, width - 2);
    kit::DrawListPainter p;
    // Sets the text against the right edge, 2 short of it, next to the field that follows.
    if (g) paint_galley(p, {r.rect.x1 - 2 - g->size().x, r.rect.centre().y - g->size().y / 2}, g);
}

// The index in the result means something only when the first member is true. The highlight
// follows `selected`, so it moves once the caller passes the new index; one past the end
// highlights nothing.
std::pair<bool, std::size_t> segmented(const std::vector<std::string>& labels, std::size_t selected, float width) {
    const theme::Tokens t = theme::current();
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const kit::Rect whole{pos.x, pos.y, pos.x + width, pos.y + 20};
    std::pair<bool, std::size_t> result{false, 0};
    kit::DrawListPainter p;
    // An empty list is tested first to avoid dividing by zero; only the frame is drawn then.
    const float seg = labels.empty() ? width : width / static_cast<float>(labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const kit::Rect s{whole.x0 + seg * i, whole.y0, whole.x0 + seg * (i + 1), whole.y1};
        ImGui::SetCursorScreenPos(ImVec2(s.x0, s.y0));
        ImGui::PushID(labels[i].c_str());
        const kit::Response r = area("segment", seg, 20);
        ImGui::PopID();
        kit::log_item("segment", labels[i], kit::shown_text(labels[i]), true, i == selected);
        kit::Rgba colour = t.text;
        if (i == selected) {
            p.rect_fill(s, t.toggle_on_bg);
            colour = t.accent;
        } else if (r.hovered) {
            p.rect_fill(s, t.hover_bg);
        }
        if (const kit::GalleyRef g = fitted_text(labels[i], proportional(11), colour, seg - 6)) {
            const kit::Vec2 c = s.centre();
            paint_galley(p, {c.x - g->size().x / 2, c.y - g->size().y / 2}, g);
        }
        if (i > 0) p.line({s.x0, s.y0}, {s.x0, s.y1}, 1, t.border);
        if (r.clicked) result = {true, i};
    }
    // Drawn after the segments, whose fills would otherwise cover it.
    p.rect_inside(whole, 1, t.border);
    ImGui::SetCursorScreenPos(pos);
    ImGui::Dummy(ImVec2(width, 20));
    return result;
}

}  // namespace brivane::ui::widgets
