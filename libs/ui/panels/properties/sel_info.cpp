#include "ui/panels/properties/sel_info.h"

namespace brivane::ui::panels {

// Nothing is summarised yet: every reader shows its empty state.
std::optional<SelInfo> sel_info(const BrivaneApp&) { return std::nullopt; }

}  // namespace brivane::ui::panels
