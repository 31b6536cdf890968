#pragma once
// Private to the object module: the handlers its row list names, spread over object.cpp,
// object_transform.cpp, object_arrange.cpp, object_appearance.cpp, object_frame.cpp,
// object_align.cpp and object_clip.cpp, and the small helpers they share.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "doc/ids.h"
#include "engine/error.h"
#include "json/value.h"

namespace brivane::doc {
struct Document;
}

namespace brivane::engine {
class Session;
}

namespace brivane::engine::cmd::object {

using Result = EngineResult<json::Value>;

// The text of the guard every edit passes: a number that would not be finite.
inline constexpr std::string_view OUT_OF_RANGE = "result out of range";
inline constexpr std::string_view NOT_INVERTIBLE = "the object's transform can't be inverted";

// "no such item i{}" as a document error.
EngineError no_item(doc::ItemId id);
EngineError not_invertible();
EngineError out_of_range(std::string_view id);

// Undo for an edit that failed part way: when the active document (still `uid`) differs from
// `before`, one undo entry labelled `label` takes it back to `before`, as a command that
// succeeded would have left.
void keep_partial(Session& session, std::uint64_t uid, const std::shared_ptr<const doc::Document>& before,
                  std::string_view label);

// ---- object.cpp
Result step_and_repeat(Session& session, const json::Value& params);

// ---- object_transform.cpp
Result transform_move(Session& session, const json::Value& params);
Result transform_resize(Session& session, const json::Value& params);
Result transform_rotate(Session& session, const json::Value& params);
Result transform_scale(Session& session, const json::Value& params);
Result transform_again(Session& session, const json::Value& params);
Result transform_clear(Session& session, const json::Value& params);
Result transform_shear(Session& session, const json::Value& params);
Result transform_flip(Session& session, const json::Value& params);
Result transform_set(Session& session, const json::Value& params);
Result transform_info(Session& session, const json::Value& params);

// ---- object_arrange.cpp
Result arrange(Session& session, const json::Value& params);
Result bring_to_front(Session& session, const json::Value& params);
Result bring_forward(Session& session, const json::Value& params);
Result send_backward(Session& session, const json::Value& params);
Result send_to_back(Session& session, const json::Value& params);
Result group(Session& session, const json::Value& params);
Result ungroup(Session& session, const json::Value& params);
Result lock(Session& session, const json::Value& params);
Result unlock_all(Session& session, const json::Value& params);
Result hide(Session& session, const json::Value& params);
Result show_all(Session& session, const json::Value& params);
Result set_flags(Session& session, const json::Value& params);
Result rename(Session& session, const json::Value& params);
Result label(Session& session, const json::Value& params);
Result find_by_label(Session& session, const json::Value& params);
Result set_layer(Session& session, const json::Value& params);

// ---- object_appearance.cpp
Result fill(Session& session, const json::Value& params);
Result stroke(Session& session, const json::Value& params);
Result opacity(Session& session, const json::Value& params);
Result corner_options(Session& session, const json::Value& params);
Result attributes(Session& session, const json::Value& params);
Result transparency_group(Session& session, const json::Value& params);
Result export_options(Session& session, const json::Value& params);
Result alt_text(Session& session, const json::Value& params);
Result match_attributes(Session& session, const json::Value& params);
Result drop_shadow(Session& session, const json::Value& params);
Result inner_shadow(Session& session, const json::Value& params);
Result outer_glow(Session& session, const json::Value& params);
Result inner_glow(Session& session, const json::Value& params);
Result bevel(Session& session, const json::Value& params);
Result satin(Session& session, const json::Value& params);
Result directional_feather(Session& session, const json::Value& params);
Result feather(Session& session, const json::Value& params);
Result global_light(Session& session, const json::Value& params);

// ---- object_frame.cpp
Result content(Session& session, const json::Value& params);
Result fit(Session& session, const json::Value& params);
Result fitting_options(Session& session, const json::Value& params);
Result text_frame_options(Session& session, const json::Value& params);
Result text_wrap(Session& session, const json::Value& params);
Result primary_text_frame(Session& session, const json::Value& params);

// ---- object_clip.cpp
Result clipping_path(Session& session, const json::Value& params);

// ---- object_align.cpp
Result align(Session& session, const json::Value& params);
Result distribute(Session& session, const json::Value& params);
Result gap_move(Session& session, const json::Value& params);

}  // namespace brivane::engine::cmd::object
