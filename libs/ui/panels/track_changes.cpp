#include "ui/panels/track_changes.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <string>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "engine/session.h"
#include "json/utf8.h"
#include "ui/app.h"
#include "ui/chrome/draw.h"
#include "ui/kit/layout.h"
#include "ui/kit/log.h"
#include "ui/kit/painter.h"
#include "ui/kit/response.h"
#include "ui/kit/text.h"
#include "ui/kit/widgets.h"
#include "ui/panels/action_buttons.h"
#include "ui/panels/interactive/rows.h"
#include "ui/rtl.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace brivane::ui::panels::track_changes {

namespace {

namespace utf8 = json::utf8;

constexpr std::string_view PILCROW = "\xC2\xB6";
constexpr std::string_view OPEN_QUOTE = "\xE2\x80\x9C";
constexpr std::string_view CLOSE_QUOTE = "\xE2\x80\x9D";

bool line_break(char32_t c) {
    return c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The excerpt's characters without the quotation marks.
std::string inner_excerpt(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    char32_t last = 0;
    for (std::size_t n = 0; i < text.size() && n < SHOWN_CHARS; ++n) {
        const char32_t c = utf8::next_or_replacement(text, i);
        if (c == U'\n' && last == U'\r') {
            last = c;
            continue;  // the LF of a CR LF: one break, shown once
        }
        last = c;
        if (line_break(c)) out += PILCROW;
        else utf8::append(out, c);
    }
    return out;
}

// The English key of a change's kind label.
std::string_view kind_key(const json::Value& change) {
    return change.is_object() && change.contains("kind") && change["kind"] == "inserted" ? "Added" : "Deleted";
}

std::string kind_label(const json::Value& change) { return kit::shown_text(kind_key(change)); }

// The row text's frameless button: hover background, the text clipped to the button, a line
// through it for a deletion. The text is laid out by the interface's text layer, so characters
// past U+FFFF and right-to-left runs are shown whole and in order.
kit::Response text_button(const json::Value& change, float width, const theme::Tokens& t) {
    const std::string text = interactive::text_member(change, "text");
    const std::string shown = row_text(change);
    // Logged under the English label, so that the row is found in any interface language.
    const std::string key = std::string(kind_key(change)) + " " + excerpt(text);
    // The change's own text is isolated from the label, so that a right-to-left excerpt keeps
    // the label at its left.
    const std::string laid = kind_label(change) + " " + std::string(OPEN_QUOTE) + rtl::isolate(inner_excerpt(text)) +
                             std::string(CLOSE_QUOTE);
    kit::TextFormat format;
    format.font = {std::string(kit::PROPORTIONAL), 11};
    format.colour = t.text;
    const kit::GalleyRef g = rtl::layout(kit::text_context(), kit::TextJob::single(laid, format));
    const float text_h = g ? g->size().y : 11;
    const float height = std::max(text_h + 4, ImGui::GetFontSize());
    const kit::Response r = widgets::area("change", width, height);
    kit::log_item("button", key, shown);
    chrome::draw::tooltip(r, "Show in the text");
    if (!ImGui::IsItemVisible()) return r;
    kit::DrawListPainter p;
    if (r.hovered) p.rect_fill(r.rect, t.hover_bg, 2);
    p.push_clip(r.rect);
    const kit::Vec2 at{r.rect.x0 + 4, r.rect.centre().y - text_h / 2};
    if (g) kit::text_context().paint(p, at, *g);
    if (g && struck(change)) {
        const float y = r.rect.centre().y;
        p.line({at.x, y}, {std::min(at.x + g->size().x, r.rect.x1), y}, 1, t.text);
    }
    p.pop_clip();
    return r;
}

}  // namespace

std::string excerpt(std::string_view text) {
    return std::string(OPEN_QUOTE) + inner_excerpt(text) + std::string(CLOSE_QUOTE);
}

std::string row_text(const json::Value& change) {
    return kind_label(change) + " " + excerpt(interactive::text_member(change, "text"));
}

bool struck(const json::Value& change) {
    return change.is_object() && change.contains("kind") && change["kind"] == "deleted";
}

void show(BrivaneApp& app) {
    const engine::DocState* state = app.session.active_state();
    if (!state || !state->doc) return;
    bool tracking = state->doc->settings->trackChanges;
    if (kit::checkbox("Track Changes in All Stories", tracking).clicked)
        (void)app.run("changes.track", {{"on", tracking}});
    const json::Value& list = interactive::engine_list(app, "changes.list");
    ImGui::Separator();
    if (list.empty()) {
        interactive::dim_note("No changes.");
        return;
    }
    const theme::Tokens t = theme::current();
    // What a row asked for; run after the list is drawn, from the values the list gave.
    std::optional<std::pair<const char*, json::Value>> asked;
    if (kit::begin_scroll_area("changes", LIST_MAX_HEIGHT)) {
        const float spacing = ImGui::GetStyle().ItemSpacing.x;
        const float buttons = right_buttons_width({"Reject", "Accept"});
        // The rows are one line each: only those in view are laid out.
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(std::min<std::size_t>(list.size(), INT_MAX)));
        while (clipper.Step())
            for (std::size_t i = static_cast<std::size_t>(clipper.DisplayStart);
                 i < static_cast<std::size_t>(clipper.DisplayEnd); ++i) {
                const json::Value& change = list[i];
                ImGui::PushID(static_cast<int>(i));
                const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x - buttons - spacing);
                const kit::Response r = text_button(change, width, t);
                ImGui::SameLine();
                const std::optional<std::size_t> clicked = right_buttons({"Reject", "Accept"});
                ImGui::PopID();
                const json::Value story = interactive::member_or_null(change, "story"),
                                  start = interactive::member_or_null(change, "start");
                if (r.clicked)
                    asked = {
                        "text.select",
                        {{"story", story}, {"anchor", start}, {"focus", interactive::member_or_null(change, "end")}}};
                else if (clicked == 0u) asked = {"changes.reject", {{"story", story}, {"start", start}}};
                else if (clicked == 1u) asked = {"changes.accept", {{"story", story}, {"start", start}}};
            }
    }
    kit::end_scroll_area();
    ImGui::Separator();
    const bool accept_all = kit::button("Accept All").clicked;
    ImGui::SameLine();
    const bool reject_all = kit::button("Reject All").clicked;
    if (asked) (void)app.run(asked->first, std::move(asked->second));
    if (accept_all) (void)app.run("changes.acceptAll", json::Value::object());
    if (reject_all) (void)app.run("changes.rejectAll", json::Value::object());
}

}  // namespace brivane::ui::panels::track_changes
