#include "ui/panels/properties/preflight.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "engine/cmd/links.h"
#include "engine/session.h"
#include "ui/app.h"
#include "ui/canvas/view.h"
#include "ui/chrome/draw.h"
#include "ui/i18n.h"
#include "ui/kit/painter.h"
#include "ui/kit/widgets.h"
#include "ui/panels/memo.h"
#include "ui/rtl.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace brivane::ui::panels {

namespace preflight_parts {

constexpr double MIN_PPI = 150;

struct Memo {
    std::mutex mutex;
    // The document and its revision, and the state of its linked files: a file moved away or
    // changed on disk changes the findings without an edit.
    std::uint64_t uid = 0, version = 0, files = 0;
    std::shared_ptr<const Findings> findings;
};

Memo& memo() {
    static Memo m;
    return m;
}

std::uint64_t errors_in(const Findings& f) {
    std::uint64_t n = 0;
    for (const auto& issue : f) n += issue.severity == "error";
    return n;
}

// The summary's template: each count with its word in the singular for one ("1 error, 2 warnings").
std::string_view counts_template(std::uint64_t errors, std::uint64_t warnings) {
    if (errors == 1) return warnings == 1 ? "{} error, {} warning" : "{} error, {} warnings";
    return warnings == 1 ? "{} errors, {} warning" : "{} errors, {} warnings";
}

}  // namespace preflight_parts

std::shared_ptr<const Findings> preflight_findings(const engine::Session& session) {
    const engine::DocState* state = session.active_state();
    if (!state) return nullptr;
    preflight_parts::Memo& m = preflight_parts::memo();
    // The mutex guards a plain record: a holder that failed left it whole.
    const std::lock_guard lock(m.mutex);
    const std::uint64_t files = state->doc ? engine::cmd::links::link_files_digest(*state->doc) : 0;
    if (m.findings && m.uid == state->uid && m.version == state->version && m.files == files) return m.findings;
    m.findings = std::make_shared<const Findings>(engine::cmd::preflight::check(session, preflight_parts::MIN_PPI));
    m.uid = state->uid;
    m.version = state->version;
    m.files = files;
    return m.findings;
}

std::uint64_t preflight_errors(const BrivaneApp& app) {
    const auto f = preflight_findings(app.session);
    return f ? preflight_parts::errors_in(*f) : 0;
}

namespace properties {

void preflight_panel(BrivaneApp& app) {
    const std::string& lang = app.ui_state.language;
    const theme::Tokens t = theme::current();
    const std::shared_ptr<const Findings> findings = preflight_findings(app.session);
    const Findings none;
    const Findings& list = findings ? *findings : none;
    const std::uint64_t errors = preflight_parts::errors_in(list);
    const std::uint64_t warnings = list.size() - errors;
    {
        const kit::Response dot = widgets::area("preflight-dot", 10, 10, false);
        kit::DrawListPainter p;
        p.circle(dot.rect.centre(), 4.5f, errors > 0 ? kit::Rgba{235, 50, 50, 255} : kit::Rgba{60, 200, 90, 255}, true);
        chrome::draw::log("preflightDot", "preflight-dot", errors > 0 ? "red" : "green");
    }
    ImGui::SameLine();
    if (list.empty()) rtl::label("No errors");
    else rtl::label(i18n::fill(lang, preflight_parts::counts_template(errors, warnings), errors, warnings));
    ImGui::Dummy(ImVec2(0, 8));
    widgets::rule();

    const engine::DocState* state = app.session.active_state();
    // Kept for the frame: a click below may replace the snapshot.
    const auto doc = state ? state->doc : nullptr;
    std::optional<std::size_t> clicked;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& issue = list[i];
        // An error is marked with U+2716 (the interface fonts have no U+26D4), a warning with U+26A0.
        // The finding in the interface language, its values (file, font and swatch names) as stored.
        const std::string text = i18n::fill(lang, "{}  {}", issue.severity == "error" ? "\xE2\x9C\x96" : "\xE2\x9A\xA0",
                                            app.shown(issue.reason));
        ImGui::PushID(static_cast<int>(i));
        if (panels::detail::name_button(text, false, std::max(1.0f, ImGui::GetContentRegionAvail().x)).clicked)
            clicked = i;
        ImGui::PopID();
        if (issue.page && doc) {
            const std::string name = app.session.prefs.absolutePageNumbers ? std::to_string(*issue.page + 1)
                                                                             : doc->page_name(*issue.page);
            ImGui::PushStyleColor(ImGuiCol_Text, kit::straight(t.text_dim));
            rtl::label(i18n::fill(lang, "   page {}", name));
            ImGui::PopStyleColor();
        }
    }
    if (clicked) go_to_finding(app, list[*clicked]);
}

void go_to_finding(BrivaneApp& app, const engine::cmd::preflight::Issue& issue) {
    const engine::DocState* state = app.session.active_state();
    if (issue.item) {
        if (state && state->doc && state->doc->item(*issue.item))
            (void)app.run("selection.set", {{"ids", {issue.item->value}}});
        else
            app.refuse(std::string(i18n::tr(app.ui_state.language, "The object of this finding no longer exists.")));
    }
    if (issue.page) canvas::go_to_page(app, *issue.page);
}

}  // namespace properties

}  // namespace brivane::ui::panels
