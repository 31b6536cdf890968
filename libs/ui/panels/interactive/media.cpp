/*
 * Asks the engine for the selected media with "media.get" and draws the header, the playback check
 * boxes and the poster buttons from that one answer. Changes go back through "media.options" with
 * only the member changed, and the next frame's answer shows the result. The poster's file comes
 * from a picker whose callback sends the command.
 */
#include "ui/panels/interactive/media.h"

#include <string>
#include <string_view>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "engine/session.h"
#include "ui/app.h"
#include "ui/i18n.h"
#include "ui/kit/widgets.h"
#include "ui/panels/interactive/rows.h"
#include "ui/panels/label.h"
#include "ui/theme.h"

namespace brivane::ui::panels::interactive {

namespace {

// False when the key is missing or its value is not a boolean. The contains test must come first,
// as reading a missing key of a const JSON object is undefined.
bool flag_of(const json::Value& media, const char* key) {
    return media.contains(key) && media[key].is_boolean() && media[key].get<bool>();
}

// One check box: the key serves both to read the answer and to name the parameter sent.
struct Playback {
    const char* key;
    std::string_view label;
};
constexpr Playback PLAYBACK[] = {
    {"playOnPageLoad", "Play on Page Load"},
    {"loop", "Loop"},
    {"controls", "Show Controls"},
};

}  // namespace

// Kind "video" with name "clip.mp4" gives "video — clip.mp4"; if the name is not text, the dash
// stays with nothing after it.
std::string media_header(const json::Value& media) {
    if (!media.is_object()) return " — ";
    return fmt::format("{} — {}", text_member(media, "kind"), text_member(media, "name"));
}

void media(BrivaneApp& app) {
    auto answer = app.session.execute("media.get", json::Value::object());
    if (!answer || !answer->is_object()) {
        dim_note("Select a placed video or sound (File › Place a .mp4, .mov, .mp3, .wav …).");
        return;
    }
    // The answer is held locally for the whole call, so the controls below keep reading the same
    // values after a command has run.
    const json::Value& got = *answer;
    const theme::Tokens t = theme::current();
    detail::text_label(media_header(got), 12, t.text_strong, false);

    for (const Playback& p : PLAYBACK) {
        bool on = flag_of(got, p.key);
        if (kit::checkbox(p.label, on).clicked) (void)app.run("media.options", {{p.key, on}});
    }

    kit::label("Poster");
    ImGui::SameLine();
    // The callback captures nothing and gets the app as a parameter, so it does not depend on this
    // frame's locals.
    if (kit::button("Choose Image…").clicked)
        (void)app.pick({PickMode::Open, "place", ""},
                       [](BrivaneApp& app, Picked chosen) -> std::expected<json::Value, std::string> {
                           // No file chosen counts as success with a null result, so the poster
                           // stays as it was and no message appears.
                           if (chosen.empty()) return json::Value();
                           // Only the first file chosen is used.
                           auto set = app.run("media.options", {{"poster", {{"path", chosen.front()}}}});
                           if (!set)
                               app.status(i18n::fill(app.ui_state.language, "Media: {}",
                                                     i18n::tr(app.ui_state.language, set.error())));
                           return set;
                       });
    // A missing member and a null both mean no poster; in that case there is nothing to remove and
    // "None" is not drawn.
    const bool poster = got.contains("poster") && !got["poster"].is_null();
    if (poster) {
        ImGui::SameLine();
        // An explicit null takes the poster away.
        if (small_button("None")) (void)app.run("media.options", {{"poster", nullptr}});
    }
    detail::text_label("Plays in EPUB export; print and PDF show the poster.", 10.5f, t.text_dim);
}

}  // namespace brivane::ui::panels::interactive
