#include "ui/kit/layout.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ui/i18n.h"
#include "ui/kit/frame.h"
#include "ui/kit/input.h"
#include "ui/kit/log.h"
#include "ui/kit/memory.h"
#include "ui/kit/response.h"
#include "ui/kit/text.h"
#include "ui/rtl.h"
#include "ui/theme.h"

namespace brivane::ui::kit {

namespace {

float at_least_zero(float v) { return std::isfinite(v) && v > 0 ? v : 0; }

}  // namespace

Rect EdgeAreas::top(float height) {
    const float h = std::min(at_least_zero(height), left_.height());
    const Rect r{left_.x0, left_.y0, left_.x1, left_.y0 + h};
    left_.y0 += h;
    return r;
}

Rect EdgeAreas::bottom(float height) {
    const float h = std::min(at_least_zero(height), left_.height());
    const Rect r{left_.x0, left_.y1 - h, left_.x1, left_.y1};
    left_.y1 -= h;
    return r;
}

Rect EdgeAreas::left(float width) {
    const float w = std::min(at_least_zero(width), left_.width());
    const Rect r{left_.x0, left_.y0, left_.x0 + w, left_.y1};
    left_.x0 += w;
    return r;
}

Rect EdgeAreas::right(float width) {
    const float w = std::min(at_least_zero(width), left_.width());
    const Rect r{left_.x1 - w, left_.y0, left_.x1, left_.y1};
    left_.x1 -= w;
    return r;
}

float split_width(float width, float delta, float min, float max) {
    if (!std::isfinite(width)) width = min;
    if (std::isfinite(delta)) width += delta;
    return std::clamp(width, min, std::max(min, max));
}

bool WrapRow::next(float width) {
    if (rows_ == 0) {
        rows_ = 1;
        x_ = width;
        return true;
    }
    if (x_ + spacing_ + width <= available_) {
        x_ += spacing_ + width;
        return true;
    }
    ++rows_;
    x_ = width;
    return false;
}

std::vector<float> row_positions(std::span<const float> widths, float spacing, float left, float right, Align align,
                                 bool rtl) {
    float total = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) total += widths[i] + (i ? spacing : 0);
    // Laid out left to right; a right-to-left row is that row mirrored within [left, right].
    float x = align == Align::End ? right - total : left;
    std::vector<float> out;
    out.reserve(widths.size());
    for (float w : widths) {
        out.push_back(rtl ? left + right - (x + w) : x);
        x += w + spacing;
    }
    return out;
}

Rect keep_inside(Rect r, Rect bounds) {
    const float w = r.width(), h = r.height();
    const float x = std::max(std::min(r.x0, bounds.x1 - w), bounds.x0);
    const float y = std::max(std::min(r.y0, bounds.y1 - h), bounds.y0);
    return {x, y, x + w, y + h};
}

std::string shorten(std::string_view text, float width, const std::function<float(std::string_view)>& measure) {
    if (measure(text) <= width) return std::string(text);
    static constexpr std::string_view ELLIPSIS = "\xE2\x80\xA6";
    const std::vector<std::size_t> cuts = text::grapheme_boundaries(text);
    // The last cut whose start with "…" fits: the widths grow with the cut, so halve the range.
    std::size_t lo = 0, hi = cuts.size();  // cuts[lo] fits (the empty start counts as fitting)
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        std::string candidate(text.substr(0, cuts[mid]));
        candidate += ELLIPSIS;
        if (measure(candidate) <= width) lo = mid;
        else hi = mid;
    }
    std::string out(text.substr(0, cuts.empty() ? 0 : cuts[lo]));
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out + std::string(ELLIPSIS);
}

float scroll_area_height(std::optional<float> last_content, float max_height) {
    if (!last_content || !std::isfinite(*last_content)) return max_height;
    return std::clamp(*last_content, 0.0f, max_height);
}

void ModalLayer::open(std::string id, bool closes_on_backdrop) {
    close(id);
    if (open_.size() == MAX_OPEN) open_.pop_back();
    open_.push_back({std::move(id), closes_on_backdrop});
}

void ModalLayer::close(std::string_view id) {
    std::erase_if(open_, [&](const Modal& m) { return m.id == id; });
}

bool ModalLayer::is_open(std::string_view id) const {
    return std::ranges::any_of(open_, [&](const Modal& m) { return m.id == id; });
}

std::string_view ModalLayer::top() const { return open_.empty() ? std::string_view() : open_.back().id; }

bool ModalLayer::backdrop_clicked() {
    if (open_.empty() || !open_.back().closes_on_backdrop) return false;
    open_.pop_back();
    return true;
}

// ---- over ImGui

namespace {

// Areas paint their own backgrounds (bars in their theme colours), so ImGui draws none.
constexpr ImGuiWindowFlags AREA_FLAGS = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                        ImGuiWindowFlags_NoBackground;

// The ids of the scroll areas open now, for their end to store the content height.
std::vector<ImGuiID>& scroll_stack() {
    static std::vector<ImGuiID> stack;
    return stack;
}

}  // namespace

bool begin_area(const char* id, Rect r, bool foreground) {
    ImGui::SetNextWindowPos(ImVec2(r.x0, r.y0));
    ImGui::SetNextWindowSize(ImVec2(std::max(r.width(), 0.0f), std::max(r.height(), 0.0f)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
    ImGuiWindowFlags flags = AREA_FLAGS;
    if (!foreground) flags |= ImGuiWindowFlags_NoBringToFrontOnFocus;
    const bool shown = ImGui::Begin(id, nullptr, flags);
    ImGui::PopStyleVar(3);
    if (foreground) ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    return shown;
}

void end_area() { ImGui::End(); }

float splitter(const char* id, Rect handle, float width, float min, float max, bool grows_left) {
    ImGui::SetCursorScreenPos(ImVec2(handle.x0, handle.y0));
    ImGui::InvisibleButton(id, ImVec2(std::max(handle.width(), 1.0f), std::max(handle.height(), 1.0f)));
    const Response r = response();
    if (r.hovered || r.dragged) set_cursor(Cursor::ResizeHorizontal);
    if (!r.dragged) return split_width(width, 0, min, max);
    return split_width(width, grows_left ? -r.drag_delta.x : r.drag_delta.x, min, max);
}

bool begin_scroll_area(const char* id, float max_height, float width) {
    const ImGuiID key = ImGui::GetID(id);
    const float* last = memory().get<float>(pane_key(key));
    const float height = scroll_area_height(last ? std::optional<float>(*last) : std::nullopt, max_height);
    scroll_stack().push_back(key);
    return ImGui::BeginChild(id, ImVec2(width, std::max(height, 1.0f)), false);
}

void end_scroll_area() {
    // The content's height: where the cursor ended, in the area's own coordinates.
    const float content = ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y;
    ImGui::EndChild();
    if (scroll_stack().empty()) return;
    memory().set(pane_key(scroll_stack().back()), std::max(content, 0.0f));
    scroll_stack().pop_back();
}

bool begin_field_grid(const char* id, float label_width) {
    if (!ImGui::BeginTable(id, 2, ImGuiTableFlags_SizingFixedFit)) return false;
    ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed, label_width);
    ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch);
    return true;
}

void field(std::string_view label) {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label.data(), label.data() + label.size());
    ImGui::TableSetColumnIndex(1);
}

void end_field_grid() { ImGui::EndTable(); }

float text_room() {
    const ImGuiWindow* window = ImGui::GetCurrentWindowRead();
    if (!window || (window->Flags & (ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_Tooltip)))
        return std::numeric_limits<float>::infinity();
    // A table column that takes the width of its content grows up to the table's right edge.
    if (const ImGuiTable* table = GImGui->CurrentTable;
        table && table->InnerWindow == window && table->CurrentColumn >= 0 &&
        !(table->Columns[table->CurrentColumn].Flags & ImGuiTableColumnFlags_WidthStretch))
        return (table->Flags & ImGuiTableFlags_ScrollX)
                   ? std::numeric_limits<float>::infinity()  // its columns scroll sideways
                   : table->OuterRect.Max.x - table->CellPaddingX - ImGui::GetCursorScreenPos().x;
    return ImGui::GetContentRegionAvail().x;
}

std::string fit_text(std::string_view shown, float width) {
    if (!std::isfinite(width)) return std::string(shown);
    return shorten(shown, std::max(width, 0.0f),
                   [](std::string_view t) { return ImGui::CalcTextSize(t.data(), t.data() + t.size()).x; });
}

void shortened(std::string_view whole, bool cut, std::string_view shown) {
    if (!cut) return;
    log_cut(whole, shown);
    if (!item_tooltip_shows()) return;
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 30);
    ImGui::TextUnformatted(whole.data(), whole.data() + whole.size());
    log_item("tooltip", whole, whole);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

void next_in_row(float width, float spacing) {
    // A window that takes the size of its content grows to hold the row.
    const ImGuiWindow* window = ImGui::GetCurrentWindowRead();
    if (window && (window->Flags & ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::SameLine(0, spacing);
        return;
    }
    const float right = ImGui::GetContentRegionMaxAbs().x;
    if (ImGui::GetItemRectMax().x + spacing + width <= right + 0.5f) ImGui::SameLine(0, spacing);
}

MemoryKey popup_shadow_key() { return text_key({"kit", "popupShadow"}); }

namespace {

Rect window_rect() {
    const ImGuiViewport* v = ImGui::GetMainViewport();
    return {v->Pos.x, v->Pos.y, v->Pos.x + v->Size.x, v->Pos.y + v->Size.y};
}

// The popup `id` no larger than the window, or than the room below `below` when given (what does
// not fit scrolls), and, when `placed`, where its caller or ImGui put it, moved back inside the
// window. ImGui hides a popup in the frame it opens while it measures its content.
void fit_popup(ImGuiID id, bool placed, std::optional<float> below) {
    ImGuiContext& g = *GImGui;
    const Rect screen = window_rect();
    // A menu of a bar taller than the room under its title would be moved up over the bar, its
    // first entry under the pointer that opened it. ImGui keeps a popup it places the safe
    // area's padding from the window's edges.
    const float top = below ? std::clamp(*below, screen.y0, screen.y1) + g.Style.DisplaySafeAreaPadding.y : screen.y0;
    const ImVec2 most(std::max(screen.width(), 1.0f), std::max(screen.y1 - top, 1.0f));
    ImVec2 lo(0, 0), hi = most;
    if (g.NextWindowData.Flags & ImGuiNextWindowDataFlags_HasSizeConstraint) {
        lo = ImMin(g.NextWindowData.SizeConstraintRect.Min, most);
        hi = ImMin(ImMax(g.NextWindowData.SizeConstraintRect.Max, lo), most);
    }
    ImGui::SetNextWindowSizeConstraints(lo, hi);
    const int level = g.BeginPopupStack.Size;
    if (!placed || level >= g.OpenPopupStack.Size || g.OpenPopupStack[level].PopupId != id) return;
    const ImGuiWindow* window = g.OpenPopupStack[level].Window;
    if (!window || !window->WasActive) return;
    const bool given = g.NextWindowData.Flags & ImGuiNextWindowDataFlags_HasPos;
    // In the frame after its hidden one ImGui places a popup it positions itself inside the window.
    if (!given && window->HiddenFramesCannotSkipItems > 0) return;
    // The size ImGui fits it to this frame, from what its content took last frame.
    const ImGuiWindowTempData& dc = window->DC;
    const ImVec2 fitted(
        std::max(dc.CursorMaxPos.x, dc.IdealMaxPos.x) - dc.CursorStartPos.x + window->WindowPadding.x * 2,
        std::max(dc.CursorMaxPos.y, dc.IdealMaxPos.y) - dc.CursorStartPos.y + window->WindowPadding.y * 2);
    const ImVec2 size = ImClamp((window->Flags & ImGuiWindowFlags_AlwaysAutoResize) ? fitted : window->Size, lo, hi);
    ImVec2 at = window->Pos;
    if (given)
        at = ImVec2(g.NextWindowData.PosVal.x - size.x * g.NextWindowData.PosPivotVal.x,
                    g.NextWindowData.PosVal.y - size.y * g.NextWindowData.PosPivotVal.y);
    const Rect inside = keep_inside({at.x, at.y, at.x + size.x, at.y + size.y}, screen);
    ImGui::SetNextWindowPos(ImVec2(inside.x0, inside.y0), ImGuiCond_Always);
}

// Escape closes the uppermost open popup (the one being drawn when none is open above it), one
// level at a time.
// A frame whose keys were routed had its Escape answered by the routing already, before any
// widget read it.
void close_on_escape() {
    ImGuiContext& g = *GImGui;
    if (g.OpenPopupStack.Size != g.BeginPopupStack.Size || g.BeginPopupStack.Size == 0) return;
    if (key_route() || !ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) return;
    ImGui::ClosePopupToLevel(g.BeginPopupStack.Size - 1, true);
}

}  // namespace

// ImGui draws a window's background before anything its caller can add, so a popup that gets a
// shadow is begun without one and its background is drawn again above the shadow.
bool before_popup(unsigned int imgui_id, bool placed, std::optional<float> below) {
    fit_popup(imgui_id, placed, below);
    if (!memory().get<Shadow>(popup_shadow_key()) || !ImGui::IsPopupOpen(imgui_id, ImGuiPopupFlags_None)) return false;
    ImGui::SetNextWindowBgAlpha(0);
    return true;
}

void after_popup(bool shadowed) {
    close_on_escape();
    const Shadow* shadow = memory().get<Shadow>(popup_shadow_key());
    if (!shadowed || !shadow) return;
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 at = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    const ImVec2 end{at.x + size.x, at.y + size.y};
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->PushClipRectFullScreen();
    DrawListPainter painter;
    painter.shadow({at.x - shadow->spread, at.y - shadow->spread, end.x + shadow->spread, end.y + shadow->spread},
                   shadow->blur, shadow->colour, shadow->offset);
    list->AddRectFilled(at, end, ImGui::GetColorU32(ImGuiCol_PopupBg), style.PopupRounding);
    if (style.PopupBorderSize > 0)
        list->AddRect(at, end, ImGui::GetColorU32(ImGuiCol_Border), style.PopupRounding, 0, style.PopupBorderSize);
    list->PopClipRect();
}

bool begin_popup(const char* id) {
    const bool shadowed = before_popup(ImGui::GetID(id));
    const bool open = ImGui::BeginPopup(id);
    if (open) {
        // Above the window it opened from, also when that one keeps itself in front each frame
        // (a foreground area): ImGui raises a popup only in the frame it opens.
        ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
        after_popup(shadowed);
    }
    return open;
}

bool begin_popup(const char* id, Vec2 min, Vec2 max) {
    ImGui::SetNextWindowSizeConstraints(ImVec2(min.x, min.y), ImVec2(std::max(min.x, max.x), std::max(min.y, max.y)));
    return begin_popup(id);
}

void end_popup() { ImGui::EndPopup(); }

namespace {

constexpr int MAX_UNSEEN_FRAMES = 4;

// Whether the current auto-sized window's content, as laid out so far this frame, asks for
// another size than the one it was given: ImGui sizes such a window from the last frame's content.
bool size_unsettled() {
    const ImGuiWindow* w = ImGui::GetCurrentWindow();
    const ImVec2 ideal{std::floor(std::max(w->DC.CursorMaxPos.x, w->DC.IdealMaxPos.x) - w->DC.CursorStartPos.x),
                       std::floor(std::max(w->DC.CursorMaxPos.y, w->DC.IdealMaxPos.y) - w->DC.CursorStartPos.y)};
    return std::fabs(ideal.x - w->ContentSizeIdeal.x) >= 1 || std::fabs(ideal.y - w->ContentSizeIdeal.y) >= 1;
}

}  // namespace

namespace {

// How deep the modals being drawn are: inside one, closed drop-downs are a dialog's.
int& modal_depth() {
    static int depth = 0;
    return depth;
}

}  // namespace

float label_size() { return DEFAULT_TEXT_SIZE * std::max(ImGui::GetCurrentWindow()->FontWindowScale, 0.01f); }

bool inside_modal() { return modal_depth() > 0; }

float face_size() { return inside_modal() ? label_size() : theme::text_style(theme::TextStyle::Body).size; }

void dropdown_face(Painter& painter, Rect box, bool hot, float alpha) {
    const theme::Tokens t = theme::current();
    // Premultiplied: every channel goes with the alpha.
    const float k = std::clamp(alpha, 0.0f, 1.0f);
    const auto dim = [k](Rgba c) {
        const auto channel = [k](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(v * k)); };
        return Rgba{channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
    };
    painter.rect_fill(box, dim(hot ? t.hover_bg : t.field_bg));
    painter.rect_inside(box, 1, dim(t.border));
    painter.line({box.x1 - 18, box.y0}, {box.x1 - 18, box.y1}, 1, dim(t.border));
    const float cy = box.centre().y;
    const Segment chevron[] = {{{box.x1 - 13, cy - 2}, {box.x1 - 9, cy + 2}}, {{box.x1 - 9, cy + 2}, {box.x1 - 5, cy - 2}}};
    painter.segments(chevron, 1, dim(t.icon));
}

Rect face_value_box(Rect box) { return {box.x0 + 7, box.y0, box.x1 - 20, box.y1}; }

void closed_value(Painter& painter, std::string_view value, Rect box, Rgba colour, std::optional<float> size) {
    if (value.empty()) return;
    FontSelection font = theme::text_style(theme::TextStyle::Body);
    font.size = size.value_or(face_size());
    const GalleyRef g = rtl::fitted(text_context(), value, font, colour, std::max(box.width(), 1.0f), false);
    if (!g) return;
    painter.push_clip(box);
    text_context().paint(painter, {box.x0, std::round(box.centre().y - g->size().y / 2)}, *g);
    painter.pop_clip();
    // The value is painted as given (in the interface language already, or data): so is the whole
    // of it that a cut face shows on hover.
    const translate::AsIs as_given;
    shortened(value, g->elided, g->text());
}

namespace {

// A drop-down whose face is shown and logged once its list is ended: while the list is open the
// current window is the list's.
struct ComboFace {
    Rect box;
    std::string preview, key;
    bool hot = false;  // hovered or open
};

// Those of the drop-downs whose lists are open, innermost last; none for one not laid out.
std::vector<std::optional<ComboFace>>& open_faces() {
    static std::vector<std::optional<ComboFace>> faces;
    return faces;
}

// The face over ImGui's frame, its value in ImGui's text colour (dimmed with the rest of a
// disabled drop-down), logged.
void show_face(const ComboFace& face) {
    const ImVec4 c = ImGui::GetStyleColorVec4(ImGuiCol_Text);
    const float a = std::clamp(c.w * ImGui::GetStyle().Alpha, 0.0f, 1.0f);
    const auto channel = [a](float v) {
        return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * a * 255));
    };
    log_item("combo", face.key, face.preview);
    DrawListPainter painter;
    dropdown_face(painter, face.box, face.hot, ImGui::GetStyle().Alpha);
    closed_value(painter, face.preview, face_value_box(face.box),
                 {channel(c.x), channel(c.y), channel(c.z), static_cast<std::uint8_t>(std::lround(a * 255))});
}

}  // namespace

bool begin_combo(const char* label, std::string_view preview, std::string_view key) {
    // No wider than what is left of its row: a drop-down past its cell or pane can't be read. A
    // window that takes its size from its content grows to hold it instead.
    ImGuiNextItemData& next = GImGui->NextItemData;
    const bool sized_by_content = ImGui::GetCurrentWindow()->Flags & ImGuiWindowFlags_AlwaysAutoResize;
    if (!sized_by_content && next.Flags & ImGuiNextItemDataFlags_HasWidth && next.Width > 0)
        next.Width = std::max(1.0f, std::min(next.Width, ImGui::GetContentRegionAvail().x));
    // ImGui names a combo's list by "##ComboPopup" under the combo's own id.
    const ImGuiID popup = ImHashStr("##ComboPopup", 0, ImGui::GetID(label));
    const bool shadowed = before_popup(popup, false);
    // ImGui lays the drop-down out and opens its list; its face is ours, drawn over ImGui's frame,
    // the face every drop-down has (ImGui would draw the value in its atlas font). With no arrow
    // of ImGui's, the preview's place is the whole frame, known only once it was laid out (not
    // when it was skipped).
    ImRect& face = GImGui->ComboPreviewData.PreviewRect;
    face = ImRect(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
    const ImGuiComboFlags flags = static_cast<ImGuiComboFlags>(ImGuiComboFlags_CustomPreview) |
                                  static_cast<ImGuiComboFlags>(ImGuiComboFlags_NoArrowButton);
    const bool open = ImGui::BeginCombo(label, nullptr, flags);
    std::optional<ComboFace> shown;
    if (face.Min.x <= face.Max.x)
        shown = ComboFace{{face.Min.x, face.Min.y, face.Max.x, face.Max.y},
                          std::string(preview),
                          std::string(key),
                          open || ImGui::IsItemHovered()};
    if (open) {
        after_popup(shadowed);
        open_faces().push_back(std::move(shown));
    } else if (shown) {
        show_face(*shown);
    }
    return open;
}

void end_combo() {
    ImGui::EndCombo();
    // The drop-down is the last item again.
    if (open_faces().empty()) return;
    const std::optional<ComboFace> face = std::move(open_faces().back());
    open_faces().pop_back();
    if (face) show_face(*face);
}

bool show_modal(ModalLayer& layer, std::string_view id, Rect screen, Rgba dim, const std::function<void()>& content,
                std::string_view content_key) {
    if (!layer.is_open(id)) return false;
    const std::string name(id);
    const std::string backdrop = "##modal-backdrop-" + name;
    begin_area(backdrop.c_str(), screen, true);
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(screen.x0, screen.y0), ImVec2(screen.x1, screen.y1),
                                              straight(dim));
    ImGui::SetCursorScreenPos(ImVec2(screen.x0, screen.y0));
    ImGui::InvisibleButton("backdrop", ImVec2(std::max(screen.width(), 1.0f), std::max(screen.height(), 1.0f)));
    const bool clicked = response().clicked;
    end_area();

    std::string window = name + "###modal-" + name;
    if (!content_key.empty()) window.append("-").append(content_key);
    ImGui::SetNextWindowPos(ImVec2(screen.centre().x, screen.centre().y), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::Begin(window.c_str(), nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoMove);
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    ++modal_depth();
    content();
    --modal_depth();
    // Laid out, not shown, while its size is still moving (a few frames at most, so that a
    // content that never settles is still seen); the next frame comes at once.
    ImGuiWindow* shown = ImGui::GetCurrentWindow();
    int& unseen = memory().get_or(MemoryKey{pane_key(shown->ID).value ^ (6ULL << 40)}, 0);
    if (!size_unsettled()) {
        unseen = 0;
    } else if (unseen < MAX_UNSEEN_FRAMES) {  // past the last, shown until it settles once
        ++unseen;
        shown->Hidden = true;
        request_repaint_after(0);
    }
    ImGui::End();
    // The popups a modal opened (its drop-downs' lists) stay above it.
    for (ImGuiPopupData& popup : ImGui::GetCurrentContext()->OpenPopupStack)
        if (popup.Window) ImGui::BringWindowToDisplayFront(popup.Window);
    // Its content may have closed it, or opened another above it.
    return clicked && layer.top() == id && layer.backdrop_clicked();
}

void show_modals(ModalLayer& layer, Rect screen, Rgba dim, const std::function<void(const std::string&)>& content) {
    // Copied: a modal's content may open or close modals.
    const std::vector<ModalLayer::Modal> open = layer.open_modals();
    for (const ModalLayer::Modal& m : open) (void)show_modal(layer, m.id, screen, dim, [&] { content(m.id); });
}

}  // namespace brivane::ui::kit
