#include "ui/story_editor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>

#include "compose/cache.h"
#include "doc/document.h"
#include "engine/session.h"
#include "json/utf8.h"
#include "ui/app.h"
#include "ui/canvas/selection.h"
#include "ui/i18n.h"
#include "ui/kit/input.h"
#include "ui/kit/log.h"
#include "ui/kit/memory.h"
#include "ui/kit/painter.h"
#include "ui/kit/text.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"
#include "ui/rtl.h"
#include "ui/theme.h"

namespace brivane::ui::story_editor {

namespace story_editor_parts {

constexpr kit::Rgba OVERSET_RED{230, 40, 40, 255};

bool inner_byte(std::string_view text, std::size_t at) {
    return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
}

// What the editor shows of one story, worked out once for each version of it.
struct Paragraph {
    std::string style;
    std::size_t start = 0;  // its first byte in the story text
};
struct Memo {
    std::shared_ptr<const doc::Story> story;
    std::string text;
    std::size_t words = 0;
    std::vector<Paragraph> paragraphs;
    std::optional<std::size_t> overset;  // of the last composition seen
    std::size_t overset_chars = 0;
};

Memo& memo_for(const std::shared_ptr<const doc::Story>& story) {
    Memo& m = kit::memory().get_or<Memo>(kit::text_key({"story_editor", "memo"}), Memo{});
    if (m.story == story) return m;
    m = Memo{};
    m.story = story;
    m.text = story->text.str();
    m.words = word_count(m.text);
    const std::vector<doc::ByteRange> ranges = story->para_ranges();
    m.paragraphs.reserve(ranges.size());
    for (std::size_t k = 0; k < ranges.size(); ++k)
        m.paragraphs.push_back({k < story->paras.size() ? story->paras[k].style : std::string("[Basic Paragraph]"),
                                ranges[k].start});
    return m;
}

// The story and the document the editor was opened on: the document is the one active when
// the editor first showed the story.
struct Binding {
    std::optional<std::uint64_t> story;
    std::uint64_t document = 0;
    // Where the caret goes when the text next comes back: after an undo or a redo, at the end of
    // what it changed.
    std::optional<kit::TextCursor> caret;
    // The text area had the keyboard focus at the end of the last frame; kept here rather than
    // with the story's version, so that an undo pressed in the frame after an edit counts.
    bool had_focus = false;
};
kit::MemoryKey binding_key() { return kit::text_key({"story_editor", "document"}); }

void close_editor(BrivaneApp& app) {
    app.ui_state.story_editor.reset();
    kit::memory().set(binding_key(), Binding{});
    kit::memory().set(kit::text_key({"story_editor", "memo"}), Memo{});
}

// The text of the story in the active document, if it is still there.
std::optional<std::string> story_text(const BrivaneApp& app, doc::StoryId id) {
    const engine::DocState* state = app.session.active_state();
    if (!state || !state->doc) return std::nullopt;
    const auto found = state->doc->stories.find(id);
    if (found == state->doc->stories.end() || !found->second) return std::nullopt;
    return found->second->text.str();
}

// A painted one-line text as the next item, recorded in the widget log under `key`.
void painted(const kit::GalleyRef& galley, std::string_view kind, std::string_view key, std::string_view shown,
             float min_width = 0) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const kit::Vec2 size = galley ? galley->size() : kit::Vec2{};
    ImGui::Dummy(ImVec2(std::max({size.x, min_width, 1.0f}), std::max(size.y, 1.0f)));
    if (galley && ImGui::IsItemVisible()) {
        kit::DrawListPainter painter;
        kit::text_context().paint(painter, {at.x, at.y}, *galley);
    }
    kit::log_item(kind, key, shown);
}

kit::GalleyRef line_galley(std::string text, float size, kit::Rgba colour, float max_width) {
    kit::TextFormat format;
    format.font = kit::FontSelection{std::string(kit::PROPORTIONAL), size};
    format.colour = colour;
    kit::TextJob job = rtl::wrapped_job(text, format, std::isfinite(max_width) ? rtl::WrapMode::Truncate
                                                                                : rtl::WrapMode::Extend,
                                        max_width);
    job.break_on_newline = false;
    return rtl::layout(kit::text_context(), job);
}

// The style column: each paragraph's label at the height of the paragraph's first row in the
// text area beside it, as that area laid the text out. `left` is the column's left edge.
void style_column(const Memo& memo, std::string_view language, kit::Rgba muted, float left,
                  const kit::TextFieldResponse& field) {
    if (!field.layout) return;
    const kit::FontSelection font{std::string(kit::PROPORTIONAL), STYLE_LABEL_SIZE};
    const float row = kit::text_context().row_height(font);
    const ImRect clip = ImGui::GetCurrentWindow()->ClipRect;
    for (const Paragraph& p : memo.paragraphs) {
        const float y = field.text_origin.y + field.layout->caret(p.start).top;
        ImGui::SetCursorScreenPos(ImVec2(left, y));
        const std::string label = style_label(language, p.style);
        // Only the labels in view are laid out.
        if (y + row >= clip.Min.y && y <= clip.Max.y) {
            painted(line_galley(label, STYLE_LABEL_SIZE, muted, STYLE_COLUMN_WIDTH), "styleName", p.style, label,
                    STYLE_COLUMN_WIDTH);
        } else {
            ImGui::Dummy(ImVec2(STYLE_COLUMN_WIDTH, row));
            kit::log_item("styleName", p.style, label);
        }
    }
}

// Ctrl+Z and Ctrl+Shift+Z pressed this frame: the document's undo and redo, since the frame's
// shortcuts stand aside while a text field has the focus and the field keeps no history.
std::optional<std::string_view> history_key() {
    for (const input::Event& e : kit::frame_events()) {
        const auto* k = std::get_if<input::KeyEvent>(&e);
        if (!k || !k->pressed || k->key != input::Key::Z) continue;
        const input::Modifiers& m = k->modifiers;
        if (!(m.command || m.ctrl || m.mac_cmd) || m.alt) continue;
        return m.shift ? "edit.redo" : "edit.undo";
    }
    return std::nullopt;
}

// The row under the text of a story that does not fit its frames.
void overset_row(std::size_t characters, kit::Rgba muted) {
    ImGui::Dummy(ImVec2(0, 6));
    const float size = theme::text_style(theme::TextStyle::Body).size;
    const float unlimited = std::numeric_limits<float>::infinity();
    const std::string word = kit::shown_text("OVERSET");
    painted(line_galley(word, size, OVERSET_RED, unlimited), "label", "OVERSET", word);
    ImGui::SameLine();
    constexpr std::string_view COUNT = "{count} characters don't fit";
    const std::string text = i18n::fill(i18n::hook_language(), COUNT, fmt::arg("count", characters));
    painted(line_galley(text, size, muted, unlimited), "label", COUNT, text);
}

// The close button of the toolkit's title bar, recorded for test runs to find.
void log_close_button(ImGuiWindow* window) {
    kit::WidgetLog* log = kit::active_log();
    if (!log) return;
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImRect bar = window->TitleBarRect();
    const float size = ImGui::GetFontSize();
    const float x0 = bar.Max.x - 2 * style.FramePadding.x - size;
    kit::WidgetRecord r;
    r.id = window->GetID("#CLOSE");
    r.kind = "closeButton";
    r.key = std::string(WINDOW_ID);
    r.rect = {x0, bar.Min.y, x0 + size + 2 * style.FramePadding.x, bar.Min.y + size + 2 * style.FramePadding.y};
    log->record(std::move(r));
}

}  // namespace story_editor_parts

namespace parts = story_editor_parts;

std::optional<Edit> edit_between(std::string_view before, std::string_view after) {
    if (before == after) return std::nullopt;
    const std::size_t shorter = std::min(before.size(), after.size());
    std::size_t p = 0;
    while (p < shorter && before[p] == after[p]) ++p;
    while (p > 0 && (parts::inner_byte(before, p) || parts::inner_byte(after, p))) --p;
    std::size_t s = 0;
    while (s < shorter - p && before[before.size() - 1 - s] == after[after.size() - 1 - s]) ++s;
    // The suffix's bytes are the same in both texts, so a boundary in one is one in the other.
    while (s > 0 && parts::inner_byte(before, before.size() - s)) --s;
    return Edit{p, before.size() - s, std::string(after.substr(p, after.size() - s - p))};
}

std::size_t word_count(std::string_view text) {
    std::size_t words = 0;
    bool in_word = false;
    for (std::size_t i = 0; i < text.size();) {
        const bool space = json::utf8::is_white_space(json::utf8::next(text, i));
        if (!space && !in_word) ++words;
        in_word = !space;
    }
    return words;
}

float text_size(float size) { return std::isnan(size) ? 14.0f : std::clamp(size, 8.0f, 36.0f); }

std::string style_label(std::string_view language, std::string_view style) {
    if (style == "[None]" || style == "[Basic Paragraph]" || style == "[No Paragraph Style]")
        return std::string(i18n::tr(language, style));
    return std::string(style);
}

std::string title(std::size_t words) { return i18n::fill(i18n::hook_language(), TITLE, fmt::arg("count", words)); }

std::size_t overset_characters(std::string_view text, std::size_t overset) {
    std::size_t n = 0;
    for (std::size_t i = std::min(overset, text.size()); i < text.size(); ++i)
        if (!parts::inner_byte(text, i)) ++n;
    return n;
}

void show(BrivaneApp& app) {
    app.note("story_editor::show");
    std::optional<std::uint64_t>& slot = app.ui_state.story_editor;
    if (!slot) {
        // What the editor kept goes once it is closed from outside.
        const parts::Binding* was = kit::memory().get<parts::Binding>(parts::binding_key());
        if (was && was->story) parts::close_editor(app);
        return;
    }
    const engine::DocState* state = app.session.active_state();
    if (!state || !state->doc) return;

    // The document the editor belongs to: the one active when it first showed this story.
    parts::Binding& bound = kit::memory().get_or<parts::Binding>(parts::binding_key(), parts::Binding{});
    if (bound.story != slot) bound = {slot, state->uid, std::nullopt, false};
    if (bound.document != state->uid) return parts::close_editor(app);
    const doc::StoryId id{*slot};
    const auto found = state->doc->stories.find(id);
    if (found == state->doc->stories.end() || !found->second) return parts::close_editor(app);

    parts::Memo& memo = parts::memo_for(found->second);
    const std::shared_ptr<const compose::ComposedStory> composed = canvas::composition_cache(app).get(*state->doc, id);
    const std::optional<std::size_t> overset = composed ? composed->overset : std::nullopt;
    if (overset != memo.overset) {
        memo.overset = overset;
        memo.overset_chars = overset ? overset_characters(memo.text, *overset) : 0;
    }
    const theme::Tokens tokens = theme::current();
    const std::string window_title = title(memo.words);

    std::optional<Edit> edit;
    std::optional<std::string> undo;
    bool open = true;
    // First shown in the middle of the window; the toolkit remembers where the user puts it.
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(display.x / 2, display.y / 2), ImGuiCond_FirstUseEver, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(560, 520), ImGuiCond_FirstUseEver);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, kit::straight(tokens.panel_bg));
    const std::string name = window_title + "###" + std::string(WINDOW_ID);
    const bool shown = ImGui::Begin(name.c_str(), &open, ImGuiWindowFlags_NoSavedSettings);
    ImGui::PopStyleColor();
    kit::log_item("window", WINDOW_ID, window_title);
    parts::log_close_button(ImGui::GetCurrentWindow());
    if (shown) {
        ImGui::BeginChild("##story_editor_scroll", ImVec2(0, 0), false);
        ImGui::PushID(static_cast<int>(id.value & 0x7fffffff));
        const float top = ImGui::GetCursorScreenPos().y;
        const float column_left = ImGui::GetCursorScreenPos().x;
        // The text area first, the column's width to its left, so that the labels can be put
        // where the area laid each paragraph out.
        ImGui::Dummy(ImVec2(STYLE_COLUMN_WIDTH, 1));
        ImGui::SameLine();
        const float separator_x = ImGui::GetCursorScreenPos().x;
        ImGui::Dummy(ImVec2(1, 1));
        ImGui::SameLine();
        // Undo and redo while the text area has the keyboard focus; the text then follows the
        // story the engine gives back, next frame.
        if (bound.had_focus)
            if (const auto command = parts::history_key()) undo = std::string(*command);
        std::string text = memo.text;
        kit::TextField field =
            kit::TextField::multiline(TEXT_KEY)
                .rows(20)
                .grow()
                .width(std::max(ImGui::GetContentRegionAvail().x, 40.0f))
                .font(kit::FontSelection{std::string(kit::PROPORTIONAL), text_size(app.ui_state.storyEditorSize)});
        if (bound.caret) field.place(*bound.caret);
        bound.caret.reset();
        const kit::TextFieldResponse r = field.show(text);
        bound.had_focus = r.has_focus;
        const float field_bottom = ImGui::GetItemRectMax().y;
        parts::style_column(memo, app.ui_state.language, tokens.text_dim, column_left, r);
        const float bottom = std::max(field_bottom, ImGui::GetItemRectMax().y);
        ImGui::SetCursorScreenPos(ImVec2(column_left, bottom));
        ImGui::Dummy(ImVec2(1, 0));
        {
            kit::DrawListPainter painter;
            painter.line({separator_x + 0.5f, top}, {separator_x + 0.5f, bottom}, 1, tokens.chip_border);
        }
        if (r.changed) edit = edit_between(memo.text, text);
        if (memo.overset) parts::overset_row(memo.overset_chars, tokens.text_dim);
        ImGui::PopID();
        ImGui::EndChild();
    }
    ImGui::End();

    if (undo) {
        const std::string before = memo.text;
        (void)app.run(*undo, json::Value::object());
        if (const std::optional<std::string> after = parts::story_text(app, id))
            if (const std::optional<Edit> changed = edit_between(before, *after))
                if (parts::Binding* b = kit::memory().get<parts::Binding>(parts::binding_key())) {
                    const std::size_t at = changed->start + changed->text.size();
                    b->caret = kit::TextCursor{at, at};
                }
    } else if (edit)
        (void)app.run("story.replaceRange", {{"story", id.value},
                                             {"start", edit->start},
                                             {"end", edit->end},
                                             {"text", std::move(edit->text)}});
    if (!open) parts::close_editor(app);
}

}  // namespace brivane::ui::story_editor
