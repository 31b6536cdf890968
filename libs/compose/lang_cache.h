#pragma once
// The language tag of a stored language name, remembered per thread for the last name asked:
// neighbouring runs and segments nearly always share their language.

#include <optional>
#include <string>
#include <string_view>

#include "doc/attrs/lang.h"

namespace brivane::compose {

inline std::optional<std::string_view> language_tag_cached(std::string_view name) {
    thread_local std::string last_name;
    thread_local std::optional<std::string_view> last_tag;
    thread_local bool known = false;
    if (!known || name != last_name) {
        last_tag = doc::language_tag(name);  // interned: lives for the whole run
        last_name.assign(name);
        known = true;
    }
    return last_tag;
}

}  // namespace brivane::compose
