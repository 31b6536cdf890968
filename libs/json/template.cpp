/*
 * Fills a template through fmt's run-time argument list, as the number of values varies.
 */
#include "json/template.h"

#include <fmt/args.h>
#include <fmt/format.h>

namespace brivane::json {

std::string fill_template(std::string_view key, const std::vector<std::string>& args) {
    fmt::dynamic_format_arg_store<fmt::format_context> store;
    for (const std::string& a : args) store.push_back(a);
    try {
        // Surplus values are ignored without an error, and "{{" comes out as "{".
        return fmt::vformat(key, store);
    } catch (const fmt::format_error&) {
        return std::string(key);
    }
}

}  // namespace brivane::json
