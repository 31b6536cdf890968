// The command table and the refreshes after edits: the command families add their rows and hooks
// here as they are written.

#include "engine/cmd/inspect.h"
#include "engine/cmd/spec.h"
#include "engine/session.h"

namespace brivane::engine {

namespace cmd {

std::span<const CommandSpec> command_specs() {
    static const std::vector<CommandSpec> rows = [] {
        std::vector<CommandSpec> out;
        const auto add = [&out](std::span<const CommandSpec> family) { out.insert(out.end(), family.begin(), family.end()); };
        add(inspect::specs());
        return out;
    }();
    return rows;
}

}  // namespace cmd

EditHooks default_edit_hooks() { return {}; }

}  // namespace brivane::engine
