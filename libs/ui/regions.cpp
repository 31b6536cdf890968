#include "ui/regions.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <imgui.h>

#include "ui/app.h"
#include "ui/dialogs/confirm.h"
#include "ui/canvas/view.h"
#include "ui/i18n.h"
#include "ui/kit/layout.h"
#include "ui/kit/widgets.h"
#include "ui/menus/bar.h"
#include "ui/quendrel/toc.h"
#include "ui/theme.h"

namespace brivane::ui {

namespace quendrel {
// The quick table of contents, then the steps that hand the work to the engine's commands or
// say they cannot yet.
std::expected<json::Value, std::string> quick_toc(BrivaneApp& app) {
    const bool french = !app.ui_state.language.empty();
    auto made = app.run("quendrel.insertToc", {{"page", canvas::current_page(app).value_or(0)},
                                               {"title", french ? "Sommaire" : "Contents"}});
    if (!made) return made;
    const json::Value* entries = made->is_object() && made->contains("entries") ? &(*made)["entries"] : nullptr;
    const bool listed = entries && entries->is_number_integer() && entries->get<std::int64_t>() > 0;
    if (!listed)
        app.status(std::string(i18n::tr(
            app.ui_state.language,
            "No headings yet: apply the Heading 1 / Heading 2 styles, then Layout › Update Table of Contents.")));
    else
        say_toc_made(app, *made);
    return made;
}
}  // namespace quendrel


}  // namespace brivane::ui
