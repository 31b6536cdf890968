#pragma once
// Private to the layout module: the rows of `layout::specs()` written beside their handlers,
// outside layout.cpp (the layer commands in layers.cpp, margins and columns in margins.cpp,
// document setup and page sizes in setup.cpp).

#include "engine/cmd/families.h"

namespace brivane::engine::cmd::layout {

// `layout.marginsAndColumns`.
CommandSpec margins_and_columns_row();
// `layout.documentSetup` and `layout.pageSize` (setup.cpp).
CommandSpec document_setup_row();
CommandSpec page_size_row();
// The nine `layer.*` rows, in table order.
Rows layer_rows();

}  // namespace brivane::engine::cmd::layout
