// Editing placed images externally: the launch asks the engine for the graphic's file (an
// embedded or missing graphic is first written out and linked to the copy), opens it in the
// application remembered for its kind (or chosen, or the system's), and watches the file; the
// watcher reloads the graphic once a change has settled. Its status texts are French as stored.
#include "ui/quendrel/links.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "engine/error.h"
#include "fonts/group.h"
#include "json/utf8.h"
#include "ui/app.h"
#include "ui/i18n.h"
#include "ui/kit/frame.h"
#include "ui/kit/memory.h"
#include "ui/regions.h"

namespace brivane::ui::quendrel {

namespace quendrel_links {

const json::Value* member(const json::Value& value, const char* key) {
    if (!value.is_object()) return nullptr;
    const auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
}

std::uint64_t active_doc(const BrivaneApp& app) {
    const engine::DocState* state = app.session.active_state();
    return state ? state->uid : 0;
}

// The last normal component of a path: "." components and empty ones (repeated or trailing
// separators) are passed over; none when there is none or it is "..".
std::optional<std::string_view> last_name(std::string_view path) {
    std::optional<std::string_view> last;
    std::size_t at = 0;
    while (at <= path.size()) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        const std::string_view part = path.substr(at, slash - at);
        if (!part.empty() && part != ".") last = part;
        at = slash + 1;
    }
    if (!last || *last == "..") return std::nullopt;
    return last;
}

// Remembers `application` for the kind in "imageEditors" and gives it back, or, for the empty text,
// forgets the kind's application and gives none.
std::optional<std::string> remember(BrivaneApp& app, const std::string& kind, const std::string& application) {
    if (application.empty()) {
        app.ui_state.imageEditors.erase(kind);
        return std::nullopt;
    }
    app.ui_state.imageEditors[kind] = application;
    return application;
}

// Steps 3 to 5 below: opens the file, watches it and says so.
std::expected<json::Value, std::string> launch(BrivaneApp& app, const json::Value& target, const std::string& path,
                                               std::uint64_t asset, const std::optional<std::string>& application);

}  // namespace quendrel_links

std::optional<Stamp> file_stamp(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return std::nullopt;
    const unsigned __int128 ns =
        static_cast<unsigned __int128>(st.st_mtim.tv_sec) * 1'000'000'000u + static_cast<unsigned>(st.st_mtim.tv_nsec);
    return Stamp{ns, static_cast<std::uint64_t>(st.st_size)};
}

std::string file_name(std::string_view path) {
    if (const auto name = quendrel_links::last_name(path)) return json::utf8::repair_subparts(*name);
    return json::utf8::repair_subparts(path);
}

std::string extension_key(std::string_view path) {
    const auto name = quendrel_links::last_name(path);
    if (!name) return {};
    const std::size_t dot = name->rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return fonts::group::lower(json::utf8::repair_subparts(name->substr(dot + 1)));
}

std::string application_label(std::string_view application) {
    std::string name = file_name(application);
    while (name.ends_with(".app")) name.resize(name.size() - 4);
    while (name.ends_with(".exe")) name.resize(name.size() - 4);
    return name;
}

void poll_links(BrivaneApp& app, double now) {
    if (app.watched_links.empty()) return;
    double& last =
        kit::memory().get_or<double>(kit::text_key({"qd-watch-links"}), -std::numeric_limits<double>::infinity());
    if (now - last < 1.0) return;
    last = now;
    const engine::DocState* state = app.session.active_state();
    std::vector<std::pair<std::uint64_t, std::string>> due;
    for (WatchedLink& link : app.watched_links) {
        std::optional<Stamp> stamp = file_stamp(link.path);
        if (stamp != link.stamp) {
            link.pending = stamp.has_value();
            link.stamp = stamp;
        } else if (link.pending && state && state->uid == link.doc) {
            link.pending = false;
            due.emplace_back(link.asset, file_name(link.path));
        }
    }
    for (const auto& [asset, name] : due) {
        const auto updated = app.run("links.update", {{"asset", asset}});
        if (!updated) {
            app.status(i18n::fill(app.ui_state.language, "{} could not be reloaded: {}", name, updated.error()));
            continue;
        }
        const json::Value* count = quendrel_links::member(*updated, "updated");
        if (count && count->is_number_unsigned() && count->get<std::uint64_t>() > 0)
            app.status(i18n::fill(app.ui_state.language, "{}: changed image reloaded.", name));
    }
}

void watch_links(BrivaneApp& app) {
    app.note("quendrel::watch_links");
    if (app.watched_links.empty()) return;
    // Polling goes on without input.
    kit::request_repaint_after(1000);
    poll_links(app, ImGui::GetTime());
}

std::expected<json::Value, std::string> edit_original(BrivaneApp& app, const json::Value& params, bool choose) {
    using quendrel_links::member;
    // 1. The file to open, as the engine gives it.
    json::Value target_args = json::Value::object();
    if (const json::Value* asset = member(params, "asset")) target_args["asset"] = *asset;
    auto target = app.run("links.editTarget", std::move(target_args));
    if (!target) return target;
    const json::Value* path_value = member(*target, "path");
    if (!path_value || !path_value->is_string())
        return std::unexpected(std::string("The image's file cannot be found"));
    const json::Value* asset_value = member(*target, "asset");
    if (!asset_value || !asset_value->is_number_unsigned())
        return std::unexpected(std::string("The image cannot be found"));
    const std::string path = path_value->get<std::string>();
    const std::uint64_t asset = asset_value->get<std::uint64_t>();

    // 2. The application: given, chosen now, remembered for the kind, or the system's.
    const std::string kind = extension_key(path);
    std::optional<std::string> application;
    if (const json::Value* given = member(params, "app"); given && given->is_string()) {
        application = quendrel_links::remember(app, kind, given->get<std::string>());
    } else if (choose) {
        return app.pick({PickMode::Open, "application", ""},
                        [target = std::move(*target), path, asset, kind](BrivaneApp& app, Picked chosen)
                            -> std::expected<json::Value, std::string> {
                            if (chosen.empty()) {
                                app.cancelled("No application was chosen: the image was not opened");
                                return json::Value();
                            }
                            const std::optional<std::string> application = quendrel_links::remember(app, kind, chosen.front());
                            return quendrel_links::launch(app, target, path, asset, application);
                        });
    } else if (const auto it = app.ui_state.imageEditors.find(kind); it != app.ui_state.imageEditors.end()) {
        application = it->second;
    }
    return quendrel_links::launch(app, *target, path, asset, application);
}

namespace quendrel_links {

std::expected<json::Value, std::string> launch(BrivaneApp& app, const json::Value& target, const std::string& path,
                                               std::uint64_t asset, const std::optional<std::string>& application) {
    // 3. The launch; the host reaps the child on a thread of its own.
    // The host's reason is the system's message, shown in the interface language as well.
    const auto refused = [&](std::string why) {
        return std::unexpected(
            app.shown(engine::said("The image cannot be opened: {}", engine::SystemText{std::move(why)})));
    };
    if (!app.services.open_file) return refused(std::strerror(ENOSYS));
    if (auto opened = app.services.open_file(application, path); !opened) return refused(opened.error());

    // 4. The watch list: this graphic of this document once, the oldest dropped beyond the limit.
    const std::uint64_t doc = quendrel_links::active_doc(app);
    std::erase_if(app.watched_links, [&](const WatchedLink& l) { return l.doc == doc && l.asset == asset; });
    if (app.watched_links.size() >= MAX_WATCHED_LINKS) app.watched_links.erase(app.watched_links.begin());
    app.watched_links.push_back(WatchedLink{file_stamp(path), path, doc, asset, false});

    // 5. What happened, and the answer.
    const std::string& language = app.ui_state.language;
    const std::string with =
        application ? i18n::fill(language, " with {}", application_label(*application)) : std::string();
    const json::Value* extracted = member(target, "extracted");
    if (extracted && extracted->is_boolean() && extracted->get<bool>())
        app.status(i18n::fill(language, "Embedded image: a copy ({}) is open{}. Save it: Tamsivo reloads it.",
                              file_name(path), with));
    else app.status(i18n::fill(language, "{} is open{}. Save the image: Tamsivo reloads it.", file_name(path), with));
    return json::Value{{"path", path},
                       {"asset", asset},
                       {"app", application ? json::Value(*application) : json::Value()},
                       {"extracted", extracted ? *extracted : json::Value()}};
}

}  // namespace quendrel_links

}  // namespace brivane::ui::quendrel
