#pragma once
// A template with plain "{}" placeholders filled with texts: the English text of a message kept
// as its template and values, wherever such messages are made.

#include <string>
#include <string_view>
#include <vector>

namespace brivane::json {

// `key` with each "{}" replaced by the next of `args`; `key` itself when it is not a template
// they fill (a stray brace, too few values).
std::string fill_template(std::string_view key, const std::vector<std::string>& args);

}  // namespace brivane::json
