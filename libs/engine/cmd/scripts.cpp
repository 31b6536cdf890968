// `script.run`: a script's steps run one by one through `Session::execute`, undone as one step.

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/cmd/families.h"
#include "engine/prefixed.h"
#include "engine/script.h"
#include "engine/session.h"

namespace brivane::engine {

std::expected<std::vector<json::Value>, script::Failure> Session::run_script(const std::vector<script::Step>& steps) {
    return script::run(
        steps,
        [this](const std::string& command, const json::Value& params) -> std::expected<json::Value, Said> {
            auto result = execute(command, params);
            if (!result) return std::unexpected(result.error().said_message());
            return std::move(*result);
        });
}

namespace cmd::scripts {

EngineResult<json::Value> run(Session& session, const json::Value& params) {
    constexpr std::string_view id = "script.run";
    const auto text = str_param(params, "text");
    if (!text) return std::unexpected(bad(id, "`text` required"));
    auto steps = script::parse(*text);
    if (!steps) return std::unexpected(bad(id, steps.error()));

    // The active document as the script finds it: its undo entries from here on are the steps'.
    struct Mark {
        std::uint64_t uid;
        std::uint64_t pushed;
        DocPtr doc;
    };
    std::optional<Mark> mark;
    if (const DocState* s = session.active_state()) mark = Mark{s->uid, s->history.pushed, s->doc};
    auto same_document = [&]() -> DocState* {
        DocState* s = session.active_state();
        return mark && s && s->uid == mark->uid ? s : nullptr;
    };

    auto ran = session.run_script(*steps);
    if (!ran) {
        // The steps that ran stay done, undone together as the script's one entry.
        if (DocState* s = same_document()) {
            drop_undo_after(*s, mark->pushed);
            if (s->doc != mark->doc) push_undo(*s, HistoryEntry{"Run Script", s->selection, mark->doc});
        }
        const script::Failure& f = ran.error();
        return std::unexpected(bad(id, prefixed(said("step {} ({}): ", f.step, f.command), f.reason)));
    }
    if (DocState* s = same_document()) drop_undo_after(*s, mark->pushed);
    json::Value out = json::Value::object();
    out["results"] = json::Value(std::move(*ran));
    out["steps"] = steps->size();
    return out;
}

}  // namespace cmd::scripts

}  // namespace brivane::engine
