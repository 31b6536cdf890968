/*
 * Hands the text panels one shared, immutable JSON snapshot of the selection's formatting.
 * `text_attrs` gives the memo helper two callbacks, one building a key from the active document's
 * state and one running the engine command, and `attr_text` then reads single strings out of the
 * snapshot without copying. The views it returns point into that snapshot, so a caller must hold
 * the shared pointer for as long as it uses them.
 */
#include "ui/panels/text_attrs.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "doc/selection.h"
#include "engine/session.h"
#include "ui/panels/memo.h"

namespace brivane::ui::panels {

namespace detail {

int frame_count() {
    // Between frames, or without an ImGui context, the result is -1, which no real frame number
    // equals, since ImGui counts up from 0.
    const ImGuiContext* ctx = ImGui::GetCurrentContext();
    return ctx && ctx->WithinFrameScope ? ctx->FrameCount : -1;
}

}  // namespace detail

namespace {

// What the answer depends on. The selection has no counter of its own (selecting moves no
// version), so it is compared by value.
struct AttrsKey {
    std::uint64_t uid = 0;
    std::uint64_t version = 0;
    const doc::Document* doc = nullptr;
    doc::Selection selection;
    bool operator==(const AttrsKey&) const = default;
};

using Attrs = std::shared_ptr<const json::Value>;

}  // namespace

std::shared_ptr<const json::Value> text_attrs(engine::Session& session) {
    static const kit::MemoryKey slot = kit::text_key({"panels", "text_attrs"});
    return detail::once_a_frame<AttrsKey, Attrs>(
        slot,
        [&] {
            const engine::DocState* state = session.active_state();
            if (!state) return AttrsKey{};
            return AttrsKey{state->uid, state->version, state->doc.get(), state->selection};
        },
        [&]() -> Attrs {
            if (!session.active_state()) return nullptr;
            auto r = session.execute("type.selectionAttrs", json::Value::object());
            if (!r || !r->is_object()) return nullptr;
            return std::make_shared<const json::Value>(std::move(*r));
        });
}

std::string_view attr_text(const json::Value* attrs, std::string_view group, std::string_view key) {
    if (!attrs || !attrs->is_object()) return {};
    const auto g = attrs->find(group);
    if (g == attrs->end() || !g->is_object()) return {};
    const auto v = g->find(key);
    if (v == g->end() || !v->is_string()) return {};
    return v->get_ref<const std::string&>();
}

}  // namespace brivane::ui::panels
