/*
 * Draws the control bar each frame in one of two forms: character and paragraph controls for a
 * type tool or a text selection, object controls otherwise, and a bare background when no document
 * is active. Values are read from the session anew each time, as `SelInfo`, the answer to
 * `transform.info`, or attribute JSON that `text_shown` turns into plain optionals, where an empty
 * one means the value is not known. Controls are built as cells, a size with a closure, and laid
 * out in grids inside the groups of a row. A committed edit leaves through its closure as a
 * command to the app, whose result is dropped.
 */
#include "ui/chrome/control_bar.h"

#include <algorithm>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "engine/cmd/lengths.h"
#include "engine/session.h"
#include "ui/app.h"
#include "ui/chrome/draw.h"
#include "ui/chrome/status_bar.h"
#include "ui/icons.h"
#include "ui/kit/log.h"
#include "ui/kit/widgets.h"
#include "ui/panels/font_menu.h"
#include "ui/panels/properties/sel_info.h"
#include "ui/panels/properties/stroke.h"
#include "ui/panels/swatch_picker.h"
#include "ui/panels/text_attrs.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace brivane::ui::chrome {

namespace control_bar_parts {

using draw::Cell;
using widgets::NumField;
using widgets::NumKind;

constexpr float GROUP_SPACING = 4;
constexpr float GROUP_HEIGHT = 46;  // two rows of 21-point fields 4 points apart
// Bounds of the character size field, in points.
constexpr double MIN_SIZE = 0.1, MAX_SIZE = 1296;

// Takes null and non-objects and answers null, so lookups can be chained without checks:
// `member(member(attrs, "chars"), "size")` is null when any step is missing. The result points
// into the given object and is valid only while that stays alive and unchanged.
const json::Value* member(const json::Value* object, const char* key) {
    if (!object || !object->is_object()) return nullptr;
    const auto it = object->find(key);
    return it == object->end() ? nullptr : &*it;
}

// Integers and fractions both come back as a double. A number written as a string, such as "12",
// is not converted and gives none.
std::optional<double> number(const json::Value* v) {
    if (!v || !v->is_number()) return std::nullopt;
    return v->get<double>();
}

// Missing and non-string values both become the empty string, which `mode_rows` later reads as
// "nothing selected".
std::string text(const json::Value* v) { return v && v->is_string() ? v->get<std::string>() : std::string(); }

// A count as the overrides flag reads it: a non-negative integer, anything else 0.
std::uint64_t count(const json::Value* v) {
    if (!v) return 0;
    // The JSON library keeps signed and unsigned integers apart, so a 3 stored as a signed integer
    // fails this test and is taken by the next. A -1 or a 2.0 passes neither and ends as 0.
    if (v->is_number_unsigned()) return v->get<std::uint64_t>();
    if (v->is_number_integer() && v->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v->get<std::int64_t>());
    return 0;
}

// Leaves `min` and `max` at the field's defaults; a caller that needs bounds sets them on the
// result before making a cell of it.
NumField field(const char* id, std::optional<double> value, NumKind kind, float width) {
    NumField f;
    f.id = id;
    f.value = value;
    f.kind = std::move(kind);
    f.width = width;
    return f;
}

// A field as a grid cell; `send` gets the value committed in this frame.
Cell field_cell(NumField f, std::function<void(double)> send) {
    // Read before `f` is moved into the closure, which owns the field from then on because the
    // cell is drawn after this function has returned.
    const float w = f.width;
    return {w, NumField::HEIGHT, [f = std::move(f), send = std::move(send)] {
                if (const std::optional<double> v = NumField::show(f)) send(*v);
            }};
}

// The closure keeps the bare pointers, not copies of the text, so both must outlive the cell.
// String literals do; a temporary string's `c_str()` would not.
Cell icon_cell(const char* icon, const char* caption) {
    return {16, 16, [icon, caption] { icon_caption(icon, caption); }};
}

// As with `icon_cell`, the texts are kept as pointers. `selected` is fixed when the cell is built
// and does not follow a click until the next frame builds it again.
Cell button_cell(const char* icon, bool selected, const char* tooltip, std::function<void()> clicked) {
    return {20, 20, [=] {
                if (icons::button(icon, selected, kit::shown_text(tooltip), 20).clicked) clicked();
            }};
}

// A compact text button: the glyph painted over a hover background, its tooltip as its key.
Cell small_button(const char* glyph, const char* tooltip, std::function<void()> clicked) {
    // Laid out here and not in the closure, because the cell has to state its width before it is
    // drawn. The 8 extra points leave 4 on each side of the centred glyph.
    const kit::GalleyRef g = draw::text(glyph, false, 13, theme::current().text);
    const float w = draw::width(g) + 8, h = 18;
    return {w, h, [=] {
                // Every small button uses the id "small", so the tooltip is what tells them apart.
                // Two with the same tooltip in one id scope would clash.
                ImGui::PushID(tooltip);
                const kit::Response r = widgets::area("small", w, h);
                ImGui::PopID();
                draw::log("button", tooltip, glyph);
                kit::DrawListPainter painter;
                // Painted before the glyph, which would otherwise be covered by the hover
                // background.
                if (r.hovered) painter.rect_fill(r.rect, theme::current().hover_bg, 2);
                draw::paint_centred(painter, r.rect.centre(), g);
                draw::tooltip(r, tooltip);
                if (r.clicked) clicked();
            }};
}

// `current` is none when there is no selection to read a swatch from. The chosen name goes to
// `command` as {"swatch": name}, so one cell serves both fill and stroke.
Cell swatch_cell(BrivaneApp& app, const char* id, std::optional<std::string> current, const char* command) {
    return {30, 18, [&app, id, current, command] {
                panels::swatch_picker(app, id, current,
                                      [&app, command](std::string name) { (void)app.run(command, {{"swatch", name}}); });
            }};
}

// Sends one property per command: editing the width sends `width` alone, and the other values on
// show are not written back with it.
void set(BrivaneApp& app, const char* key, double v) { (void)app.run("transform.set", {{key, v}}); }
// The nested braces build an object within an object: `size` and 12 become {"attrs": {"size":
// 12}}. The JSON library makes an object of a list when each element is a pair starting with a
// string.
void char_attr(BrivaneApp& app, const char* key, json::Value v) { (void)app.run("type.char", {{"attrs", {{key, std::move(v)}}}}); }
void para_attr(BrivaneApp& app, const char* key, json::Value v) { (void)app.run("type.para", {{"attrs", {{key, std::move(v)}}}}); }

// Points when no document is open. The horizontal unit serves the vertical measures as well, Y, H
// and the paragraph spacing included.
geom::Unit document_unit(const BrivaneApp& app) {
    const engine::DocState* state = app.session.active_state();
    return state && state->doc ? state->doc->settings->horizontalUnits : geom::Unit::points;
}

// One button of a group. `mode` is both the value sent to the command and the one compared with
// the current setting to light the button. The members are pointers to literals, so a copy
// captured in a closure stays valid.
struct Mode {
    const char* icon;
    const char* tooltip;
    const char* mode;
};
// The order matters in this table and the next two: `mode_rows` puts the first three entries in
// the upper row and the rest in the lower.
constexpr Mode FITS[] = {{"fit-fill", "Fill Frame Proportionally", "fillProportionally"},
                         {"fit-prop", "Fit Content Proportionally", "fitProportionally"},
                         {"fit-content", "Fit Content to Frame", "fitContentToFrame"},
                         {"fit-frame", "Fit Frame to Content", "fitFrameToContent"},
                         {"fit-center", "Center Content", "centerContent"}};
constexpr Mode WRAPS[] = {{"wrap-none", "No Text Wrap", "none"},
                          {"wrap-bbox", "Wrap Around Bounding Box", "boundingBox"},
                          {"wrap-contour", "Wrap Around Object Shape", "contour"},
                          {"wrap-jump", "Jump Object", "jumpObject"},
                          {"wrap-next", "Jump to Next Column", "jumpToNextColumn"}};
// Covers five of the nine alignments `text_shown` lets through. For another, such as
// `centerJustified`, no button is lit.
constexpr Mode ALIGNS[] = {{"align-left", "Align left", "left"},
                           {"align-center", "Align center", "center"},
                           {"align-right", "Align right", "right"},
                           {"align-justify", "Justify with last line aligned left", "leftJustified"},
                           {"align-justify-all", "Justify all lines", "fullyJustified"}};

// Rows of icon buttons from `modes`, three then the rest; a click runs `command` {key: mode}.
std::vector<std::vector<Cell>> mode_rows(BrivaneApp& app, std::span<const Mode> modes, const char* command,
                                         const char* key, std::string_view selected, bool wrap_attrs) {
    // Both rows always exist, even if the second stays empty; five modes split into three and two.
    std::vector<std::vector<Cell>> rows(2);
    for (std::size_t i = 0; i < modes.size(); ++i) {
        const Mode& m = modes[i];
        // `selected` is compared now and not captured, so the view need not outlive this call. `m`
        // is captured as a copy. An empty `selected` lights no button.
        rows[i < 3 ? 0 : 1].push_back(button_cell(m.icon, !selected.empty() && selected == m.mode, m.tooltip,
                                                  [&app, command, key, m, wrap_attrs] {
                                                      // With `wrap_attrs`, `align` and `center` are sent
                                                      // as {"attrs": {"align": "center"}}, the form
                                                      // `type.para` takes. Without it the plain pair is
                                                      // sent, as in {"mode": "none"}.
                                                      json::Value one{{key, m.mode}};
                                                      (void)app.run(command, wrap_attrs ? json::Value{{"attrs", one}} : one);
                                                  }));
    }
    return rows;
}

void vsep_item(draw::Row& row) {
    row.item(46, [] { vsep(); });
}

}  // namespace control_bar_parts

// A type tool is enough even with no text selected, and a text selection is enough under any tool.
// `text_controls` must therefore cope with having no attributes.
bool shows_text_controls(std::string_view tool, bool text_part) {
    return tool == "type" || tool == "verticalType" || text_part;
}

// The order is x, y, width, height, and `object_controls` picks from it by index. Bounds from (10,
// 20) to (110, 70) give 10, 20, 100, 50. Without a selection all four are none.
std::array<std::optional<double>, 4> position_fields(const panels::SelInfo* sel) {
    if (!sel) return {};
    const geom::Rect& b = sel->bounds;
    return {b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0};
}

// At least one column is sent: 0 and -3 become 1, and so does NaN, since its comparison is false.
// Larger entries are fitted to the integer type by `saturate`.
std::uint32_t columns_sent(double entered) { return widgets::saturate<std::uint32_t>(entered >= 1 ? entered : 1); }

// Accepts null and reads each value on its own, so a missing or wrongly typed one leaves just its
// own field at the default and the rest are still shown.
TextShown text_shown(const json::Value* attrs) {
    using namespace control_bar_parts;
    TextShown out;
    const json::Value* chars = member(attrs, "chars");
    const json::Value* para = member(attrs, "para");
    out.family = text(member(chars, "fontFamily"));
    out.style = text(member(chars, "fontStyle"));
    out.paragraph_style = text(member(attrs, "paragraphStyle"));
    out.size = number(member(chars, "size"));
    out.tracking = number(member(chars, "tracking"));
    // Stored as a fraction and shown as a percentage, 0.9 as 90; `text_controls` divides by 100
    // again on the way back.
    if (const std::optional<double> h = number(member(chars, "hScale"))) out.hscale = *h * 100;
    const json::Value* leading = member(chars, "leading");
    // A leading in points is shown as stored. For any other kind, or none, the figure is worked
    // out from the size, and without a size it stays unknown.
    if (const json::Value* kind = member(leading, "kind"); kind && *kind == "points") {
        out.leading = number(member(leading, "value"));
    } else if (out.size) {
        // Size 10 with no `autoLeading` shows 12; with an `autoLeading` of 1.5 it shows 15.
        out.leading = *out.size * number(member(para, "autoLeading")).value_or(1.2);
    }
    static constexpr std::string_view NAMES[] = {"left",          "center",          "right",
                                                 "leftJustified", "centerJustified", "rightJustified",
                                                 "fullyJustified", "towardsSpine",   "awayFromSpine"};
    const std::string align = text(member(para, "align"));
    // A name outside the list leaves `align` at its default, so unexpected data does not travel on
    // to the alignment buttons.
    if (std::ranges::find(NAMES, align) != std::end(NAMES)) out.align = align;
    out.left_indent = number(member(para, "leftIndent"));
    out.first_indent = number(member(para, "firstLineIndent"));
    out.space_before = number(member(para, "spaceBefore"));
    out.space_after = number(member(para, "spaceAfter"));
    if (const json::Value* h = member(para, "hyphenate"); h && h->is_boolean()) out.hyphenate = h->get<bool>();
    // One override of either sort is enough. A negative count has already become 0 in `count`, so
    // it cannot cancel a positive one.
    out.overridden = count(member(attrs, "paraOverrides")) + count(member(attrs, "charOverrides")) != 0;
    return out;
}

// `sel` is null when nothing is selected. The position, scale and angle fields are then empty and
// the weight, opacity and column fields are left out, while the buttons remain and still run their
// commands.
void object_controls(BrivaneApp& app, const panels::SelInfo* sel) {
    using namespace control_bar_parts;
    const theme::Tokens t = theme::current();
    const ImVec2 start = ImGui::GetCursorScreenPos();
    draw::Row row{start.x, start.y, CONTROL_BAR_HEIGHT - 8, GROUP_SPACING};
    // 1. The reference point: the engine's default, top left, never changed here.
    row.item(44, [&] {
        const kit::Response r = widgets::area("##refpoint", 30, 44, false);
        kit::DrawListPainter painter;
        const kit::Vec2 c = r.rect.centre();
        icons::paint(painter, {c.x - 13, c.y - 13, c.x + 13, c.y + 13}, "ref-point", t.icon);
        // A square 4 points wide, centred 7.8 points left of and above the icon's middle, which
        // marks the top left point.
        painter.rect_fill({c.x - 7.8f - 2, c.y - 7.8f - 2, c.x - 7.8f + 2, c.y - 7.8f + 2}, t.text_strong);
    });
    // 2. Position and size.
    const NumKind measure = NumKind::Measure(document_unit(app));
    const auto xywh = position_fields(sel);
    // `i` picks the value to show and also tells positions (0 and 1) from sizes (2 and 3). An X of
    // -5 is sent as it is, while a width of 0 stops at the guard.
    const auto pos = [&](const char* id, std::size_t i, const char* key) {
        return field_cell(field(id, xywh[i], measure, 64), [&app, i, key](double v) {
            // A box of no size or less cannot be made.
            if (i < 2 || widgets::guard::size_above_zero(v)) set(app, key, v);
        });
    };
    row.item(GROUP_HEIGHT, [&] {
        ImGui::PushID("ctl_xywh");
        draw::grid({{draw::label_cell("X:", t.text), pos("cx", 0, "x"), draw::label_cell("W:", t.text), pos("cw", 2, "width")},
                    {draw::label_cell("Y:", t.text), pos("cy", 1, "y"), draw::label_cell("H:", t.text), pos("ch", 3, "height")}},
                   4, 4);
        ImGui::PopID();
    });
    vsep_item(row);
    // 3. and 4. Scale, rotation and shear, as the engine reports them.
    json::Value info;
    // With no selection, or when the command fails, `info` stays null. `member` then finds nothing
    // in it and the fields come out empty, so no separate error path is needed.
    if (sel)
        if (auto answer = app.session.execute("transform.info", json::Value::object())) info = std::move(*answer);
    // The same `key` reads the value from `info` and names the property in `transform.set`, so the
    // two must agree. The number is shown as reported, without the factor of 100 that opacity
    // needs.
    const auto srs = [&](const char* id, const char* key, const char* suffix, float width) {
        return field_cell(field(id, number(member(&info, key)), NumKind::Plain(suffix, 1), width),
                          [&app, key](double v) { set(app, key, v); });
    };
    // Angles are refused by the field itself beyond a turn, a shear beyond the steepest one.
    const auto angle = [&](const char* id, const char* key, float width, double limit = widgets::ANGLE_LIMIT) {
        return field_cell(widgets::angle_field(id, number(member(&info, key)), width, limit),
                          [&app, key](double v) { set(app, key, v); });
    };
    row.item(GROUP_HEIGHT, [&] {
        ImGui::PushID("ctl_srs");
        draw::grid({{icon_cell("tool-scale", "Scale X Percentage"), srs("csx", "scaleX", "%", 56),
                     icon_cell("tool-rotate", "Rotation Angle"), angle("crot", "rotation", 50)},
                    {icon_cell("tool-scale", "Scale Y Percentage"), srs("csy", "scaleY", "%", 56),
                     icon_cell("tool-shear", "Shear X Angle"), angle("cshr", "shear", 50, engine::cmd::SHEAR_LIMIT)}},
                   4, 4);
        ImGui::PopID();
    });
    // 5. Quarter turns and flips.
    vsep_item(row);
    // Returns a closure for one axis. The inner lambda copies the `axis` pointer, because the
    // parameter itself is gone by the time the button is clicked.
    const auto flip = [&app](const char* axis) { return [&app, axis] { (void)app.run("transform.flip", {{"axis", axis}}); }; };
    // The angle sent is positive for a counterclockwise turn: 90 for the first button, -90 for the
    // clockwise one.
    row.item(GROUP_HEIGHT, [&] {
        draw::grid({{button_cell("tool-rotate", false, "Rotate 90\xC2\xB0 Counterclockwise",
                                 [&app] { (void)app.run("transform.rotate", {{"angle", 90}}); }),
                     small_button("\xE2\x87\x8B", "Flip Horizontal", flip("horizontal"))},
                    {small_button("\xE2\x86\xBB", "Rotate 90\xC2\xB0 Clockwise",
                                  [&app] { (void)app.run("transform.rotate", {{"angle", -90}}); }),
                     small_button("\xE2\x87\xB5", "Flip Vertical", flip("vertical"))}},
                   4, 4);
    });
    // 6. Fill, stroke and its weight.
    vsep_item(row);
    row.item(GROUP_HEIGHT, [&] {
        // Built as a vector first because the row's length varies: the weight cell is added only
        // when there is a selection to take the weight from.
        std::vector<Cell> stroke_row{draw::label_cell("Stroke", t.text),
                                     swatch_cell(app, "ctlstroke", sel ? std::optional(sel->stroke) : std::nullopt,
                                                 "object.stroke")};
        if (sel) {
            // The panels' bound on a weight: a negative one is brought to 0 here, and said.
            NumField weight = field("csw", sel->stroke_weight, NumKind::Plain(" pt", 3), 46);
            weight.min = 0;
            weight.max = panels::properties::STROKE_WEIGHT_MAX;
            // The same command as the stroke swatch, told apart by its key: `weight` here,
            // `swatch` there.
            stroke_row.push_back(field_cell(std::move(weight),
                                            [&app](double v) { (void)app.run("object.stroke", {{"weight", v}}); }));
        }
        draw::grid({{draw::label_cell("Fill", t.text),
                     swatch_cell(app, "ctlfill", sel ? std::optional(sel->fill) : std::nullopt, "object.fill")},
                    std::move(stroke_row)},
                   4, 4);
    });
    // 7. Opacity and drop shadow.
    vsep_item(row);
    row.item(GROUP_HEIGHT, [&] {
        std::vector<Cell> first{draw::label_cell("Opacity", t.text)};
        if (sel) {
            // Within 0–100 %, as the panels' opacity fields: a value past it is brought to the
            // bound, and one that is the opacity already sends nothing.
            NumField opacity = field("cop", sel->opacity * 100, NumKind::Plain("%", 0), 42);
            opacity.min = 0;
            opacity.max = 100;
            // The field works in percent and the command in fractions: an opacity of 0.35 is shown
            // as 35, and an entered 50 is sent as 0.5.
            first.push_back(field_cell(std::move(opacity),
                                       [&app](double v) { (void)app.run("object.opacity", {{"opacity", v / 100}}); }));
        }
        // The button is lit while the selection has a shadow, but a click sends an empty object
        // either way and does not say which state is wanted.
        draw::grid({std::move(first),
                    {button_cell("panel-effects", sel && sel->drop_shadow, "Drop Shadow",
                                 [&app] { (void)app.run("object.dropShadow", json::Value::object()); })}},
                   4, 4);
    });
    // 8. Content fitting.
    vsep_item(row);
    // No current mode is passed, so none of the fitting buttons is ever lit; they act as plain
    // actions.
    row.item(GROUP_HEIGHT, [&] { draw::grid(mode_rows(app, FITS, "object.fit", "mode", {}, false), 4, 4); });
    // 9. Text wrap.
    vsep_item(row);
    row.item(GROUP_HEIGHT, [&] {
        // Here the selection's own mode lights its button. The empty view used without a selection
        // lights none, not even "No Text Wrap".
        draw::grid(mode_rows(app, WRAPS, "object.textWrap", "mode", sel ? sel->wrap_mode : std::string_view(), false),
                   4, 4);
    });
    // 10. A text frame's columns.
    if (sel && sel->is_text) {
        // Drawn inside the condition, so that no separator is left hanging at the end of the row
        // for other objects.
        vsep_item(row);
        const std::optional<double> columns =
            sel->text_columns ? std::optional<double>(*sel->text_columns) : std::nullopt;
        row.item(GROUP_HEIGHT, [&] {
            draw::grid({{draw::label_cell("Columns", t.text)},
                        {field_cell(field("ccols", columns, NumKind::Plain("", 0), 36), [&app](double v) {
                            (void)app.run("object.textFrameOptions", {{"columns", columns_sent(v)}});
                        })}},
                       4, 4);
        });
    }
}

void text_controls(BrivaneApp& app, const json::Value* attrs) {
    using namespace control_bar_parts;
    const theme::Tokens t = theme::current();
    // Read once per frame, so every group shows the same state; an edit sent by one of them
    // appears when the next frame reads the attributes again.
    const TextShown shown = text_shown(attrs);
    const ImVec2 start = ImGui::GetCursorScreenPos();
    draw::Row row{start.x, start.y, CONTROL_BAR_HEIGHT - 8, GROUP_SPACING};
    // 1. The character and paragraph marks.
    row.item(GROUP_HEIGHT, [&] {
        const auto mark = [](const char* glyph, kit::Rgba colour) {
            const kit::GalleyRef g = draw::text(glyph, true, 15, colour);
            return Cell{draw::width(g), 21, [g] {
                            // At least 1 point wide, so a glyph laid out with no width does not
                            // ask for an empty area.
                            const kit::Response r = widgets::area("##mark", std::max(draw::width(g), 1.0f), 21, false);
                            kit::DrawListPainter painter;
                            draw::paint_left(painter, r.rect.x0, r.rect.centre().y, g);
                        }};
        };
        draw::grid({{mark("A", t.text_strong)}, {mark("\xC2\xB6", t.text_dim)}}, 4, 4);
    });
    vsep_item(row);
    // 2. Family and style.
    row.item(GROUP_HEIGHT, [&] {
        draw::grid({{Cell{170, 21, [&] { panels::font_family_picker(app, shown.family, 170); }}},
                    {Cell{170, 21, [&] { panels::font_style_picker(app, shown.family, shown.style, 170); }}}},
                   4, 4);
    });
    vsep_item(row);
    // 3. Size, tracking, leading and horizontal scale.
    NumField size = field("csize", shown.size, NumKind::Plain(" pt", 2), 54);
    // The size is the one field in this function given explicit bounds; the others keep the
    // defaults from `field`.
    size.min = MIN_SIZE;
    size.max = MAX_SIZE;
    row.item(GROUP_HEIGHT, [&] {
        ImGui::PushID("ctl_char");
        // A leading entered here is always sent with the kind `points`. Typing over an automatic
        // 12 thus fixes the leading, and it no longer follows the size. Horizontal scale is turned
        // back into a fraction, 90 into 0.9, and tracking is sent as entered.
        draw::grid(
            {{draw::label_cell("\xF0\x9D\x90\x93", t.text),
              field_cell(size, [&app](double v) { char_attr(app, "size", v); }), draw::label_cell("VA", t.text),
              field_cell(field("ctrack", shown.tracking, NumKind::Plain("", 0), 48),
                         [&app](double v) { char_attr(app, "tracking", v); })},
             {draw::label_cell("\xC4\x80", t.text),
              field_cell(field("clead", shown.leading, NumKind::Plain(" pt", 2), 54),
                         [&app](double v) { char_attr(app, "leading", {{"kind", "points"}, {"value", v}}); }),
              draw::label_cell("IT", t.text),
              field_cell(field("chs", shown.hscale, NumKind::Plain("%", 0), 48),
                         [&app](double v) { char_attr(app, "hScale", v / 100); })}},
            4, 3);
        ImGui::PopID();
    });
    vsep_item(row);
    // 4. Alignment.
    row.item(GROUP_HEIGHT, [&] { draw::grid(mode_rows(app, ALIGNS, "type.para", "align", shown.align, true), 4, 4); });
    vsep_item(row);
    // 5. Indents and spacing, in the document's unit.
    const NumKind measure = NumKind::Measure(document_unit(app));
    // Serves both indents and both spacings, which differ only in id, value and key. All share the
    // unit worked out above, so the four fields read alike.
    const auto para = [&](const char* id, std::optional<double> value, const char* key) {
        return field_cell(field(id, value, measure, 54), [&app, key](double v) { para_attr(app, key, v); });
    };
    row.item(GROUP_HEIGHT, [&] {
        ImGui::PushID("ctl_para");
        draw::grid({{draw::label_cell("\xE2\x86\x92|", t.text), para("cli", shown.left_indent, "leftIndent"),
                     draw::label_cell("\xE2\x86\x91\xC2\xB6", t.text), para("csb", shown.space_before, "spaceBefore")},
                    {draw::label_cell("\xE2\x86\x92\xC2\xB6", t.text), para("cfi", shown.first_indent, "firstLineIndent"),
                     draw::label_cell("\xE2\x86\x93\xC2\xB6", t.text), para("csa", shown.space_after, "spaceAfter")}},
                   4, 3);
        ImGui::PopID();
    });
    vsep_item(row);
    // 6. Paragraph style and hyphenation.
    row.item(GROUP_HEIGHT, [&] {
        draw::grid({{Cell{170, 21, [&] { panels::para_style_picker(app, shown.paragraph_style, shown.overridden, 170); }}},
                    {Cell{90, 21, [&] {
                         // A copy for the checkbox to write to. `shown` keeps the old value, and
                         // the command is sent only when a click has really changed it.
                         bool hyphenate = shown.hyphenate;
                         if (widgets::checkbox(hyphenate, "Hyphenate").clicked && hyphenate != shown.hyphenate)
                             para_attr(app, "hyphenate", hyphenate);
                     }}}},
                   4, 4);
    });
}

// `begin_area` and `end_area` enclose everything, and the choice between the two forms is made
// anew each frame, so a change of tool or selection needs no notice here.
void control_bar(BrivaneApp& app, kit::EdgeAreas& area) {
    app.note("chrome::control_bar");
    // Its controls' edits that succeed in silence are told, as a panel's are.
    const Telling telling(app);
    const theme::Tokens t = theme::current();
    const kit::Rect bar = area.top(CONTROL_BAR_HEIGHT);
    kit::begin_area("control_bar", bar);
    if (kit::WidgetLog* log = kit::active_log())
        log->record({.kind = "area", .key = "control_bar", .text = {}, .rect = bar});
    {
        // Painted before any control, so that the background lies beneath them.
        kit::DrawListPainter painter;
        painter.rect_fill(bar, t.panel_bg);
        painter.rect_inside(bar, 1, t.bar_border);
    }
    // Both control functions take the cursor as the start of their row, so it has to be set before
    // either is called.
    ImGui::SetCursorScreenPos(ImVec2(bar.x0 + 8, bar.y0 + 5));
    const engine::DocState* state = app.session.active_state();
    // With no tool set, "selection" stands in; it is not a type tool, so only a text selection can
    // then bring up the text controls.
    const std::string tool = app.session.tool ? std::string(app.session.tool->id()) : std::string("selection");
    if (state && shows_text_controls(tool, state->selection.text.has_value())) {
        // This shared pointer keeps the attributes alive while `text_controls` works with a raw
        // pointer into them. Anything but an object is passed on as null.
        const std::shared_ptr<const json::Value> attrs = panels::text_attrs(app.session);
        text_controls(app, attrs && attrs->is_object() ? attrs.get() : nullptr);
    } else if (state) {
        // Held here for the length of the call, since `object_controls` gets a pointer into it, or
        // null when there is no selection to describe.
        const std::optional<panels::SelInfo> sel = panels::sel_info(app);
        object_controls(app, sel ? &*sel : nullptr);
    }
    kit::end_area();
}

}  // namespace brivane::ui::chrome
