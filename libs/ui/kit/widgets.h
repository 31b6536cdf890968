#pragma once
// The kit's widgets: each lays out one control, records it in the widget log of test runs and
// answers with its `Response`.

#include <string_view>

#include "ui/kit/response.h"

namespace brivane::ui::kit {

// A push button showing `english`; its toolkit id comes from the English text alone.
Response button(std::string_view english);

}  // namespace brivane::ui::kit
